// A picture of the mini-HTML engine as it is loaded from stored data
// (THTMLPicture::LoadFromStream, any format), then shown frame by frame and
// animated. The stored bytes come back unchanged.
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "sky/visual/SkyPictureContainer.h"

namespace {
constexpr int kFramesShown = 8;
constexpr int kTicks = 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::fuzz::TInputStream input(data, size);
  THTMLPicture picture;
  try {
    picture.LoadFromStream(&input);
  } catch (const Exception&) {
    return 0;  // bytes that do not decode are refused with a message
  }
  const int frames = picture.FrameCount();
  for (int i = 1; i <= frames && i <= kFramesShown; ++i) picture.SetFrame(i);
  for (int i = 0; i < kTicks; ++i) picture.Step();
  if (picture.GetWidth() < 0 || picture.GetHeight() < 0) std::abort();
  TMemoryStream saved;
  picture.SaveToStream(&saved);
  if (static_cast<std::size_t>(saved.GetSize()) != size || std::memcmp(saved.GetMemory(), data, size) != 0)
    std::abort();
  return 0;
}
