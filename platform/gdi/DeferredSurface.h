// Contexts whose surface is made only when something draws on them: the
// screen's, and a window's before its first paint, which most callers take
// only to measure text or read its size.
#pragma once
#include "platform/gdi/GdiTypes.h"

struct TSurface;

// A surface context whose surface is made only when something draws on it or
// reads its pixels: `make(context)` is asked then (once per context) and gives
// a surface of the size named here, which the caller keeps. Until then the
// context measures text and answers its size and device caps without any
// pixels.
using TSurfaceMaker = TSurface* (*)(void* context);
HDC CreateDeferredSurfaceDC(int width, int height, TSurfaceMaker make, void* context = nullptr);

// The surface a surface context draws on was replaced (its window resized):
// a context on `from` draws on `to` from now on, clipped to its size.
void RetargetSurfaceDC(HDC hdc, const TSurface* from, TSurface* to);

// The surface of a surface context goes (its window is destroyed): from now on
// the context has no pixels and a size of nothing, and draws nowhere.
void DetachSurfaceDC(HDC hdc);
