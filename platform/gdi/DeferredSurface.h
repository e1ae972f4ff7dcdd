// Contexts whose surface is made only when something draws on them: the
// screen's, which most callers take only to measure text or read its size.
#pragma once
#include "platform/gdi/GdiTypes.h"

struct TSurface;

// A surface context whose surface is made only when something draws on it or
// reads its pixels: `make` is asked then (once per context) and gives a surface
// of the size named here, which the caller keeps. Until then the context
// measures text and answers its size and device caps without any pixels.
using TSurfaceMaker = TSurface* (*)();
HDC CreateDeferredSurfaceDC(int width, int height, TSurfaceMaker make);
