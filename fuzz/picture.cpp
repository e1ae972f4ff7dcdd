// Picture files as a picture property loads them: the graphic class of the
// format (chosen at build time, one fuzz target per class) reads the bytes
// with LoadFromStream. A picture that loads must also save, and what it saves
// must load again with the same size. Every header goes to the decoder, also
// one that claims far more pixels than its data can hold: the decoder must
// refuse it from the data before it takes memory for it (the fuzzer's memory
// limit catches one that does not). Saving and loading again is left to
// pictures of up to kLargestFuzzedPicture pixels, which check it as well.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Icon.h"
#include "platform/vcl/JpegImage.h"
#include "platform/vcl/PngImage.h"

#ifndef ORV_FUZZ_GRAPHIC
#error "ORV_FUZZ_GRAPHIC names the graphic class under test"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::fuzz::TInputStream input(data, size);
  ORV_FUZZ_GRAPHIC picture;
  try {
    picture.LoadFromStream(&input);
  } catch (const Exception&) {
    return 0;  // a damaged or oversized picture is refused with a message
  }
  const int width = picture.GetWidth(), height = picture.GetHeight();
  // An icon's images carry their own headers; large ones are only loaded.
  if (static_cast<std::int64_t>(width) * height > orv::fuzz::kLargestFuzzedPicture) return 0;
  TMemoryStream saved;
  picture.SaveToStream(&saved);
  saved.SetPosition(0);
  ORV_FUZZ_GRAPHIC reloaded;
  reloaded.LoadFromStream(&saved);
  if (reloaded.GetWidth() != width || reloaded.GetHeight() != height) std::abort();
  return 0;
}
