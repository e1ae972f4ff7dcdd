// Helpers shared by the picture classes of this folder.
#pragma once
#include "platform/gdi/Surface.h"
#include <cstdint>
#include <vector>

#include "platform/rtl/WinDef.h"

class TCanvas;
class TStream;

namespace orv::detail {

// Draws pixels with straight (not premultiplied) alpha into Rect of the
// canvas, scaled to it and blended over what is there.
void DrawAlphaSurface(TCanvas* Canvas, const TRect& Rect, const TSurface& Pixels);
// True when some pixel is not fully opaque.
bool HasTranslucentPixels(const TSurface& Pixels);
// The rest of a stream, from its position to its end.
std::vector<std::uint8_t> ReadRest(TStream* Stream);

}  // namespace orv::detail
