// TJPEGImage: JPEG data through the picture codecs, drawn through a bitmap.
#include "platform/vcl/JpegImage.h"

#include <algorithm>

#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/GraphicsInternal.h"

namespace {

constexpr char16_t SChangeJPGSize[] = u"Die Größe eines JPEG-Bildes kann nicht geändert werden";
constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 100;

}  // namespace

ORV_CLASS_IMPL_FACTORY(TJPEGImage, TGraphic, [](TObject*) -> TObject* { return new TJPEGImage; })

void TJPEGImage::SetWidth(int) { throw EInvalidGraphicOperation(SChangeJPGSize); }

void TJPEGImage::SetHeight(int) { throw EInvalidGraphicOperation(SChangeJPGSize); }

// Values outside the range are pulled to its nearest end, so 0 becomes 1 and 250 becomes 100. The
// pixels stay as they are; the new quality counts at the next SaveToStream.
void TJPEGImage::SetCompressionQuality(TJPEGQualityRange Value) {
  FQuality = std::clamp(Value, kMinQuality, kMaxQuality);
}

void TJPEGImage::Assign(const TPersistent* Source) {
  if (!Source) {
    FPixels = TSurface();
    Changed(this);
  } else if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(Source)) {
    // Assigning a picture to itself leaves before Changed, so no change is reported.
    if (jpeg == this) return;
    FPixels = jpeg->FPixels;
    FQuality = jpeg->FQuality;
    Changed(this);
  } else if (const auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
    FPixels = const_cast<TBitmap*>(bitmap)->ToSurface();
    // Sets the top byte of each pixel to opaque, whatever the bitmap held there: 0x00123456
    // becomes 0xFF123456. FQuality keeps its value here, since a bitmap brings none.
    for (std::uint32_t& p : FPixels.pixels) p |= 0xFF000000u;
    Changed(this);
  } else {
    inherited::Assign(Source);
  }
}

void TJPEGImage::AssignTo(TPersistent* Dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    if (GetEmpty())
      bitmap->Assign(nullptr);
    else
      bitmap->FromSurface(FPixels, pf24bit);
    return;
  }
  inherited::AssignTo(Dest);
}

void TJPEGImage::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (GetEmpty()) return;
  TBitmap bitmap;
  bitmap.FromSurface(FPixels, pf24bit);
  ACanvas->StretchDraw(Rect, &bitmap);
}

void TJPEGImage::LoadFromStream(TStream* Stream) {
  const std::vector<std::uint8_t> bytes = orv::detail::ReadRest(Stream);
  TDecodedImage image = DecodeJpeg(bytes.data(), bytes.size());
  // FPixels is replaced after decoding has finished, so an exception from DecodeJpeg leaves the
  // old picture in place.
  FPixels = std::move(image.surface);
  Changed(this);
}

void TJPEGImage::SaveToStream(TStream* Stream) {
  // An empty picture writes no bytes at all, not even a header.
  if (GetEmpty()) return;
  const std::vector<std::uint8_t> bytes = EncodeJpeg(FPixels, FQuality);
  Stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}
