// Bitmaps whose pixel data is a PNG or JPEG file, as TBitmap reads them from
// a stream. The first byte chooses what the header says: the kind of picture
// (bit 0: PNG, else JPEG), the image size field (bits 1-2: none, the picture's
// length, one byte short of it, far past it) and whether the header's size is
// the picture's own (bit 3) or taken from the next four bytes. The rest is the
// picture. A bitmap that loads must save as a plain bitmap that loads again
// with the same size.
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"

namespace {

void Put16(std::vector<std::uint8_t>& o, std::uint32_t v) {
  o.push_back(static_cast<std::uint8_t>(v));
  o.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::uint8_t mode = data[0];
  const std::uint8_t* picture = data + 5;
  const std::size_t length = size - 5;
  std::int32_t width = data[1] | (data[2] << 8), height = data[3] | (data[4] << 8);
  if (mode & 8) {
    // The picture's own size, when it has one: the decoder then goes past the header checks.
    try {
      const TDecodedImage own = DecodeImage(picture, length);
      width = own.surface.width;
      height = own.surface.height;
    } catch (const Exception&) {
    }
  }
  const std::uint32_t sizeFields[4] = {0, static_cast<std::uint32_t>(length),
                                       static_cast<std::uint32_t>(length ? length - 1 : 0), 0x7FFFFFF0u};
  std::vector<std::uint8_t> file = {'B', 'M'};
  Put32(file, static_cast<std::uint32_t>(14 + 40 + length));
  Put32(file, 0);
  Put32(file, 14 + 40);
  Put32(file, 40);
  Put32(file, static_cast<std::uint32_t>(width));
  Put32(file, static_cast<std::uint32_t>(height));
  Put16(file, 1);
  Put16(file, 0);
  Put32(file, (mode & 1) ? 5 : 4);
  Put32(file, sizeFields[(mode >> 1) & 3]);
  for (int i = 0; i < 4; ++i) Put32(file, 0);
  file.insert(file.end(), picture, picture + length);

  orv::fuzz::TInputStream input(file.data(), file.size());
  TBitmap bitmap;
  try {
    bitmap.LoadFromStream(&input);
  } catch (const Exception&) {
    return 0;  // a damaged picture, or one its header does not describe
  }
  const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
  if (w != width || h != height) std::abort();
  if (static_cast<std::int64_t>(w) * h > orv::fuzz::kLargestFuzzedPicture) return 0;
  TMemoryStream saved;
  bitmap.SaveToStream(&saved);
  saved.SetPosition(0);
  TBitmap reloaded;
  reloaded.LoadFromStream(&saved);
  if (reloaded.GetWidth() != w || reloaded.GetHeight() != h) std::abort();
  return 0;
}
