// The base clip of a surface context (SetDCBaseClip) given as rectangles:
// the window layer works out what of a window shows as rectangles and makes
// a context for every paint, without a region handle in between.
#pragma once
#include "platform/gdi/GdiTypes.h"

// The base clip as the union of `count` rectangles in device coordinates.
BOOL SetDCBaseClipRects(HDC hdc, const RECT* rects, int count);
