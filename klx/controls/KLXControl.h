// The private window messages by which the KLX controls tell each other that
// transparency, background, focus, bevel or theme changed. WParam and LParam
// are 0 and the result is unused.
#pragma once
#include "klx/core/KLXClass.h"
#include "platform/rtl/WinDef.h"

inline constexpr UINT CM_KLXTRANSPARENTCHANGED = 0xB0CD;
inline constexpr UINT CM_KLXBACKGROUNDCHANGED = 0xB0CE;
inline constexpr UINT CM_KLXAFTERENTER = 0xB0CF;
inline constexpr UINT CM_KLXAFTEREXIT = 0xB0D0;
inline constexpr UINT CM_KLXBEVELCHANGED = 0xB0D1;
inline constexpr UINT CM_KLXPARENTSCROLLED = 0xB0D4;
// CM_KLXTHEMECHANGED (0xB0D6) comes with the application object.
inline constexpr UINT CM_KLXBOUNDLABELCHANGED = 0xB0D9;
