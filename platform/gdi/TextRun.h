// Text drawn and measured in one step: what ExtTextOut draws (no opaque or
// clipping rectangle, the font's own spacing) and the extent
// GetTextExtentPoint32 reports for it, from one pass over the characters'
// advances. A canvas moves its pen to the end of each text it writes.
#pragma once
#include "platform/gdi/GdiTypes.h"

// The extent is zero where nothing could be drawn (no context).
BOOL TextOutMeasured(HDC hdc, int x, int y, UINT options, LPCWSTR text, UINT count, SIZE* extent);
