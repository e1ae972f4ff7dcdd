// GIF pictures as the HTML pictures read their frames: DecodeGif walks the
// block structure and composes every frame. Every frame it gives shows the
// whole logical screen.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/gdiplus/GifDecoder.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TGifPicture gif;
  try {
    gif = DecodeGif(data, size);
  } catch (const EInvalidGraphic&) {
    return 0;  // a damaged or oversized picture is refused with a message
  }
  if (gif.frames.empty()) std::abort();
  for (const TGifFrame& f : gif.frames)
    if (f.screen.width != gif.screenWidth || f.screen.height != gif.screenHeight) std::abort();
  return 0;
}
