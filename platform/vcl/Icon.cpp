// TIcon: reading and writing ICO files and drawing their images with alpha.
#include "platform/vcl/Icon.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/GraphicsInternal.h"

namespace {

// Turns the entries of an icon file into a list of surfaces and writes such a list back, with each
// image as a 32-bit DIB plus mask, even if it was read from PNG. FCurrent selects the image that
// gives the size, is drawn and is copied to bitmaps; loading and adding choose it anew through
// ChooseCurrent. Loading decodes all entries before it replaces FImages, so a bad file leaves the
// icon unchanged.
constexpr char16_t SInvalidIcon[] = u"Symbol ist ungültig";
constexpr int kIconDirSize = 6;
constexpr int kIconEntrySize = 16;
constexpr int kPreferredSize = 32;
constexpr WORD kIconType = 1;

std::uint32_t Get16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t Get32(const std::uint8_t* p) {
  // The top byte is widened to unsigned before the shift, as a value of 0x80 or more would reach
  // the sign bit of an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// One image of the file: a PNG datastream or a DIB whose height counts the
// colour rows and the AND mask rows together.
TSurface DecodeIconImage(const std::uint8_t* data, std::size_t size) {
  if (DetectImageFormat(data, size) == TImageFormat::Png) return DecodePng(data, size).surface;
  if (size < sizeof(BITMAPINFOHEADER)) throw EInvalidGraphic(SInvalidIcon);
  // A copy, because the height in the header is changed before decoding.
  std::vector<std::uint8_t> dib(data, data + size);
  const auto fullHeight = static_cast<std::int32_t>(Get32(dib.data() + 8));
  const auto width = static_cast<std::int32_t>(Get32(dib.data() + 4));
  // Heights count colour and mask rows; images wider or higher than this are not icons.
  constexpr std::int32_t kMaxSide = 4096;
  if (width <= 0 || width > kMaxSide || fullHeight <= 0 || fullHeight > 2 * kMaxSide)
    throw EInvalidGraphic(SInvalidIcon);
  // A stored height of 64 means 32 rows of colour and 32 of mask. The halved value goes into the
  // header, or the decoder would take the mask for pixels.
  const int w = width, h = fullHeight / 2;
  const int bpp = static_cast<int>(Get16(dib.data() + 14));
  if (h <= 0) throw EInvalidGraphic(SInvalidIcon);
  const std::uint32_t halfHeight = static_cast<std::uint32_t>(h);
  std::memcpy(dib.data() + 8, &halfHeight, 4);
  TDecodedImage image = DecodeDib(dib.data(), dib.size());
  TSurface pixels = std::move(image.surface);
  // The AND mask follows the colour rows: 1 bit per pixel, bottom-up, rows of whole 32-bit words.
  const std::uint32_t headerSize = Get32(dib.data());
  std::uint32_t colors = Get32(dib.data() + 32);
  // A count of 0 stands for the full palette, 16 colours at 4 bits per pixel.
  if (bpp <= 8 && colors == 0) colors = 1u << bpp;
  // Rows are padded to 4 bytes: 20 pixels at 4 bits make 80 bits, so 12 bytes for colour, and 4
  // bytes for the mask.
  const std::size_t colorStride = static_cast<std::size_t>(((w * bpp + 31) / 32) * 4);
  const std::size_t maskStride = static_cast<std::size_t>(((w + 31) / 32) * 4);
  // For a 32 x 32 image with 4 bits, 16 colours and a 40-byte header: 40 + 64 + 16 * 32 = 616.
  const std::size_t maskOffset = headerSize + (bpp <= 8 ? colors * 4 : 0) + colorStride * h;
  // Real alpha values win over the mask. Without them the mask decides, and if the data ends
  // before the mask does, every pixel becomes opaque.
  const bool alphaUsed = bpp == 32 && image.hasAlpha;
  const bool haveMask = maskOffset + maskStride * h <= dib.size();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t& p = pixels.Row(y)[x];
      if (alphaUsed) continue;
      bool transparent = false;
      if (haveMask) {
        const std::uint8_t* row = dib.data() + maskOffset + static_cast<std::size_t>(h - 1 - y) * maskStride;
        // The highest bit is the leftmost pixel: x = 10 is byte 1, shifted right by 5.
        transparent = (row[x >> 3] >> (7 - (x & 7))) & 1;
      }
      p = transparent ? (p & 0x00FFFFFFu) : (p | 0xFF000000u);
    }
  return pixels;
}

std::vector<std::uint8_t> EncodeIconImage(const TSurface& s) {
  std::vector<std::uint8_t> out;
  const int w = s.width, h = s.height;
  Put32(out, sizeof(BITMAPINFOHEADER));
  Put32(out, static_cast<std::uint32_t>(w));
  // Doubled to count the mask rows, which DecodeIconImage halves again.
  Put32(out, static_cast<std::uint32_t>(h * 2));
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, BI_RGB);
  const std::size_t maskStride = static_cast<std::size_t>(((w + 31) / 32) * 4);
  Put32(out, static_cast<std::uint32_t>(w * 4 * h + maskStride * h));
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) Put32(out, s.Row(y)[x]);
  for (int y = h - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(maskStride, 0);
    // Only pixels with alpha 0 get a mask bit; partly transparent ones count as opaque in the
    // mask.
    for (int x = 0; x < w; ++x)
      if ((s.Row(y)[x] >> 24) == 0) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

ORV_CLASS_IMPL_FACTORY(TIcon, TGraphic, [](TObject*) -> TObject* { return new TIcon; })

int TIcon::GetWidth() const { return FImages.empty() ? 0 : FImages[FCurrent].width; }

int TIcon::GetHeight() const { return FImages.empty() ? 0 : FImages[FCurrent].height; }

const TSurface& TIcon::GetImage(int Index) const {
  // Also catches an empty icon, where FCurrent is 0 and there is no image 0.
  if (Index < 0 || Index >= GetImageCount()) throw EInvalidGraphicOperation(SInvalidIcon);
  return FImages[static_cast<std::size_t>(Index)];
}

const TSurface& TIcon::GetCurrentImage() const { return GetImage(FCurrent); }

// Takes the first 32 x 32 image, or the first image of all if there is none.
void TIcon::ChooseCurrent() {
  FCurrent = 0;
  for (std::size_t i = 0; i < FImages.size(); ++i)
    if (FImages[i].width == kPreferredSize && FImages[i].height == kPreferredSize) {
      FCurrent = static_cast<int>(i);
      break;
    }
}

void TIcon::SetSize(int AWidth, int AHeight) {
  // An unchanged size keeps the images. Any other size replaces them all with one fully
  // transparent image, or with none if a side is not positive.
  if (AWidth == GetWidth() && AHeight == GetHeight()) return;
  FImages.clear();
  if (AWidth > 0 && AHeight > 0) FImages.emplace_back(AWidth, AHeight, 0u);
  FCurrent = 0;
  Changed(this);
}

void TIcon::SetImage(const TSurface& Pixels) {
  FImages.clear();
  AddImage(Pixels);
}

void TIcon::AddImage(const TSurface& Pixels) {
  // An empty surface is ignored, so SetImage with one leaves the icon without images.
  if (Pixels.width > 0 && Pixels.height > 0) FImages.push_back(Pixels);
  ChooseCurrent();
  Changed(this);
}

void TIcon::Assign(const TPersistent* Source) {
  if (!Source) {
    FImages.clear();
    FCurrent = 0;
    Changed(this);
  } else if (const auto* icon = dynamic_cast<const TIcon*>(Source)) {
    if (icon == this) return;
    FImages = icon->FImages;
    FCurrent = icon->FCurrent;
    Changed(this);
  } else {
    inherited::Assign(Source);
  }
}

void TIcon::AssignTo(TPersistent* Dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    if (FImages.empty()) {
      bitmap->Assign(nullptr);
      return;
    }
    bitmap->FromSurface(GetCurrentImage(), pf32bit);
    bitmap->SetAlphaFormat(afDefined);
    return;
  }
  inherited::AssignTo(Dest);
}

void TIcon::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (!FImages.empty()) orv::detail::DrawAlphaSurface(ACanvas, Rect, GetCurrentImage());
}

void TIcon::LoadFromStream(TStream* Stream) {
  // Offsets in the directory count from here, and reading the rest moves the stream beyond the
  // icon.
  const Int64 start = Stream->GetPosition();
  const std::vector<std::uint8_t> bytes = orv::detail::ReadRest(Stream);
  if (bytes.size() < kIconDirSize || Get16(bytes.data()) != 0 || Get16(bytes.data() + 2) != kIconType)
    throw EInvalidGraphic(SInvalidIcon);
  const std::size_t count = Get16(bytes.data() + 4);
  if (count == 0 || bytes.size() < kIconDirSize + count * kIconEntrySize) throw EInvalidGraphic(SInvalidIcon);
  std::vector<TSurface> images;
  std::size_t end = kIconDirSize + count * kIconEntrySize;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = bytes.data() + kIconDirSize + i * kIconEntrySize;
    const std::size_t size = Get32(e + 8), offset = Get32(e + 12);
    // Written as a subtraction because offset + size could wrap around where size_t has 32 bits.
    if (offset > bytes.size() || size > bytes.size() - offset) throw EInvalidGraphic(SInvalidIcon);
    images.push_back(DecodeIconImage(bytes.data() + offset, size));
    // Entries may lie in any order, so the end is the furthest one, not the last.
    end = std::max(end, offset + size);
  }
  // Leave the stream just after the icon.
  Stream->SetPosition(start + static_cast<Int64>(end));
  FImages = std::move(images);
  ChooseCurrent();
  Changed(this);
}

void TIcon::SaveToStream(TStream* Stream) {
  if (FImages.empty()) return;
  std::vector<std::vector<std::uint8_t>> data;
  // Encoded first, since the directory ahead of the images needs their sizes.
  for (const TSurface& s : FImages) data.push_back(EncodeIconImage(s));
  std::vector<std::uint8_t> out;
  Put16(out, 0);
  Put16(out, kIconType);
  Put16(out, static_cast<std::uint32_t>(FImages.size()));
  // With two images the first starts at 6 + 2 * 16 = 38. At 32 x 32 it takes 40 + 4096 + 128 =
  // 4264 bytes, so the second starts at 4302.
  std::size_t offset = kIconDirSize + FImages.size() * kIconEntrySize;
  for (std::size_t i = 0; i < FImages.size(); ++i) {
    // A side of 256 is written as 0.
    out.push_back(static_cast<std::uint8_t>(FImages[i].width & 0xFF));
    out.push_back(static_cast<std::uint8_t>(FImages[i].height & 0xFF));
    out.push_back(0);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, static_cast<std::uint32_t>(data[i].size()));
    Put32(out, static_cast<std::uint32_t>(offset));
    offset += data[i].size();
  }
  for (const auto& d : data) out.insert(out.end(), d.begin(), d.end());
  Stream->WriteBuffer(out.data(), static_cast<Integer>(out.size()));
}
