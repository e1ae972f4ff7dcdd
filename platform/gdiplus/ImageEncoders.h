// GIF and TIFF files of a picture, for the image encoders of those formats.
// Both take straight (not premultiplied) 0xAARRGGBB pixels.
//
// GIF holds at most 256 colours: a picture of no more keeps them exactly,
// any other is reduced to 256 by giflib's median cut. Pixels less than half
// opaque become the transparent colour (a GIF pixel is opaque or not).
// TIFF keeps every pixel: 8-bit RGB, with an unassociated alpha channel when
// `alpha` is set, LZW-compressed with the horizontal predictor.
//
// A picture the format cannot hold (GIF sides beyond 65,535) or a library
// failure raises EInvalidGraphic.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gdi/Surface.h"

std::vector<std::uint8_t> EncodeGif(const TSurface& surface);
std::vector<std::uint8_t> EncodeTiff(const TSurface& surface, bool alpha);
