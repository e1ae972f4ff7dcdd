// The base clip of a surface context (SetDCBaseClip) given as rectangles:
// the window layer works out what of a window shows as rectangles and makes
// a context for every paint, without a region handle in between. And the
// controls' exclusion of their windowless children from a paint's clip.
#pragma once
#include "platform/gdi/GdiTypes.h"

// The base clip as the union of `count` rectangles in device coordinates.
BOOL SetDCBaseClipRects(HDC hdc, const RECT* rects, int count);

// Takes `count` rectangles (logical units) out of the context's clip in one
// step, as as many ExcludeClipRect calls would. The clip drawing uses is made
// when something is drawn: a context that draws nothing more never makes it.
BOOL ExcludeClipRectList(HDC hdc, const RECT* rects, int count);
