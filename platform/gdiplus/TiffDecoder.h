// TIFF pictures read with libtiff: the first image of the file, in whatever
// photometric interpretation, sample layout and compression libtiff reads
// (RGB, palette, grey, bilevel, with or without alpha; none, LZW, Deflate,
// PackBits, JPEG), turned upright by its orientation.
//
// Corrupt or truncated data raises EInvalidGraphic. The pixels are taken only
// once the data can hold the picture the header claims (kMaxTiffPixels at
// most, and no more than kTiffMaxRatio times the bytes of the file).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gdi/Surface.h"

struct TTiffPicture {
  TSurface surface;       // 0xAARRGGBB, premultiplied by alpha, top row first
  bool hasAlpha = false;  // the file carries an alpha channel
  int bitsPerPixel = 24;  // as stored: bits per sample times samples per pixel
};

inline constexpr std::int64_t kMaxTiffPixels = std::int64_t{1} << 26;
// LZW packs a run of equal bytes at most about 2,730 to 1; the bound leaves room above that.
inline constexpr std::int64_t kTiffMaxRatio = 4096;

bool IsTiffData(const void* data, std::size_t size);
TTiffPicture DecodeTiff(const void* data, std::size_t size);
