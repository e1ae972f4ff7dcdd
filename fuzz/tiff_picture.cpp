// TIFF pictures as the picture loader reads them: DecodeTiff through
// libtiff from the bytes in memory. A picture it gives has the size its
// header claims, within the bounds, and opaque pixels when it has no alpha.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/gdiplus/TiffDecoder.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TTiffPicture tiff;
  try {
    tiff = DecodeTiff(data, size);
  } catch (const EInvalidGraphic&) {
    return 0;  // damaged, cut short or oversized: refused with a message
  }
  const TSurface& s = tiff.surface;
  if (s.width <= 0 || s.height <= 0 || std::int64_t{s.width} * s.height > kMaxTiffPixels) std::abort();
  if (s.pixels.size() != static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height)) std::abort();
  if (!tiff.hasAlpha)
    for (std::uint32_t p : s.pixels)
      if ((p >> 24) != 0xFF) std::abort();
  return 0;
}
