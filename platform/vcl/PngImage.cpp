// TPngImage: PNG datastreams through the picture codecs, drawing with alpha
// blending, and conversion to and from bitmaps.
#include "platform/vcl/PngImage.h"

#include <cstring>

#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/GraphicsInternal.h"

namespace {

// Turns PNG datastreams into pixels and back, and exchanges pictures with bitmaps. Loading cuts
// one datastream out of the stream, decodes it and then replaces pixels, alpha flag, palette,
// indices and texts together. Palette and indices describe the same picture as the pixels, so code
// that replaces the pixels must replace or clear them too. Saving picks the PNG colour type from
// what is left: palette, RGBA or RGB.
constexpr char16_t SInvalidPng[] = u"Ungültige PNG-Daten";
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kChunkOverhead = 12;  // length, type and CRC

}  // namespace

ORV_CLASS_IMPL_FACTORY(TPngImage, TGraphic, [](TObject*) -> TObject* { return new TPngImage; })

void TPngImage::SetSize(int AWidth, int AHeight) {
  // An unchanged size returns before the pixels are touched, so setting the same size does not
  // clear the picture.
  if (AWidth == GetWidth() && AHeight == GetHeight()) return;
  FPixels = AWidth > 0 && AHeight > 0 ? TSurface(AWidth, AHeight, 0u) : TSurface();
  FHasAlpha = true;
  FPalette.clear();
  FIndices.clear();
  Changed(this);
}

void TPngImage::SetPixels(const TSurface& Pixels) {
  FPixels = Pixels;
  // The flag comes from the pixels themselves, so a fully opaque surface is later saved as RGB.
  // The texts stay.
  FHasAlpha = orv::detail::HasTranslucentPixels(Pixels);
  FPalette.clear();
  FIndices.clear();
  Changed(this);
}

void TPngImage::AddText(const std::string& Keyword, const std::string& Text) {
  // A keyword that is already present gets a second entry; nothing is replaced.
  FTexts.emplace_back(Keyword, Text);
  Changed(this);
}

void TPngImage::Assign(const TPersistent* Source) {
  if (!Source) {
    FPixels = TSurface();
    FHasAlpha = false;
    FPalette.clear();
    FIndices.clear();
    FTexts.clear();
    Changed(this);
  } else if (const auto* png = dynamic_cast<const TPngImage*>(Source)) {
    if (png == this) return;
    FPixels = png->FPixels;
    FHasAlpha = png->FHasAlpha;
    FPalette = png->FPalette;
    FIndices = png->FIndices;
    FTexts = png->FTexts;
    Changed(this);
  } else if (const auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
    auto* bm = const_cast<TBitmap*>(bitmap);
    TSurface pixels = bm->ToSurface();
    if (bm->GetPixelFormat() == pf32bit && bm->GetAlphaFormat() != afIgnored) {
      if (bm->GetAlphaFormat() == afPremultiplied)
        for (std::uint32_t& p : pixels.pixels) {
          const std::uint32_t a = p >> 24;
          // Undoes premultiplication with rounding: colour 64 at alpha 128 gives (64 * 255 + 64) /
          // 128 = 128. Alpha 0 gives 0 instead of a division by zero, and a colour above its alpha
          // is capped at 255.
          auto un = [a](std::uint32_t c) { return a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
          p = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
        }
    } else if (bm->GetTransparent()) {
      // The transparent colour of the bitmap becomes transparent pixels.
      const auto key = static_cast<std::uint32_t>(ColorToRGB(bm->GetTransparentColor()));
      // A TColor holds red in the low byte, the surface holds blue there, so red and blue swap:
      // 0x0000FF becomes 0xFF0000.
      const std::uint32_t px = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
      for (std::uint32_t& p : pixels.pixels) p = (p & 0xFFFFFF) == px ? (p & 0xFFFFFF) : (p | 0xFF000000u);
    } else {
      for (std::uint32_t& p : pixels.pixels) p |= 0xFF000000u;
    }
    // SetPixels keeps the texts, so those of the previous picture must be dropped here. It also
    // calls Changed.
    FTexts.clear();
    SetPixels(pixels);
  } else {
    inherited::Assign(Source);
  }
}

void TPngImage::AssignTo(TPersistent* Dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    if (GetEmpty()) {
      bitmap->Assign(nullptr);
      return;
    }
    bitmap->FromSurface(FPixels, FHasAlpha ? pf32bit : pf24bit);
    bitmap->SetAlphaFormat(FHasAlpha ? afDefined : afIgnored);
    return;
  }
  inherited::AssignTo(Dest);
}

void TPngImage::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (GetEmpty()) return;
  orv::detail::DrawAlphaSurface(ACanvas, Rect, FPixels);
}

void TPngImage::LoadFromStream(TStream* Stream) {
  const Int64 start = Stream->GetPosition();
  const std::vector<std::uint8_t> rest = orv::detail::ReadRest(Stream);
  if (rest.size() < sizeof kSignature || std::memcmp(rest.data(), kSignature, sizeof kSignature) != 0)
    throw EInvalidGraphic(SInvalidPng);
  // Find the end of the datastream, so that data after it stays in the stream.
  std::size_t pos = sizeof kSignature;
  bool ended = false;
  // A whole empty chunk must still fit. This keeps the reads of length and type inside the buffer
  // and the subtraction below from wrapping.
  while (!ended && pos + kChunkOverhead <= rest.size()) {
    const std::uint32_t len =
        (std::uint32_t(rest[pos]) << 24) | (rest[pos + 1] << 16) | (rest[pos + 2] << 8) | rest[pos + 3];
    if (len > rest.size() - pos - kChunkOverhead) throw EInvalidGraphic(SInvalidPng);
    ended = std::memcmp(rest.data() + pos + 4, "IEND", 4) == 0;
    // With 13 bytes of data in the first chunk, pos goes from 8 to 8 + 12 + 13 = 33.
    pos += kChunkOverhead + len;
  }
  if (!ended) throw EInvalidGraphic(SInvalidPng);
  // Decoding comes before the first assignment to a field, so an exception up to here leaves the
  // old picture in place.
  TDecodedImage image = DecodePng(rest.data(), pos);
  Stream->SetPosition(start + static_cast<Int64>(pos));
  FPixels = std::move(image.surface);
  FHasAlpha = image.hasAlpha;
  FPalette = std::move(image.palette);
  FIndices = std::move(image.indices);
  FTexts = std::move(image.texts);
  Changed(this);
}

void TPngImage::SaveToStream(TStream* Stream) {
  if (GetEmpty()) return;
  std::vector<std::uint8_t> bytes;
  // The palette form needs exactly one index per pixel; otherwise the picture is written from its
  // 32-bit pixels.
  if (!FPalette.empty() && FIndices.size() == FPixels.pixels.size())
    bytes = EncodePng(FPixels, TPngColorType::Palette, FPalette, FIndices, FTexts);
  else
    bytes = EncodePng(FPixels, FHasAlpha ? TPngColorType::Rgba : TPngColorType::Rgb, {}, {}, FTexts);
  Stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}
