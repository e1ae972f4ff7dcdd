// TkfDBImage: the record view's control for a graphic field. The blob is
// read through the platform's picture codecs, which know the format by the
// data's first bytes, and drawn over the control's colour.
#include <algorithm>

#include "keyflow/dialogs/kfrcdvw.h"
#include "platform/data/DB.h"
#include "platform/data/DBFields.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Graphics.h"

ORV_COMPONENT_IMPL_PUBLISHED(TkfDBImage, TCustomControl) {
  p.Object("DataSource", &TkfDBImage::GetDataSource, &TkfDBImage::SetDataSource)
      .Str("DataField", &TkfDBImage::GetDataField, &TkfDBImage::SetDataField);
}

namespace {

constexpr int kDefaultWidth = 105;
constexpr int kDefaultHeight = 105;

// A pixel with its transparency laid over an opaque background.
std::uint32_t Over(std::uint32_t pixel, std::uint32_t background) {
  const std::uint32_t a = pixel >> 24;
  if (a == 0xFF) return pixel;
  std::uint32_t out = 0xFF000000u;
  for (int shift : {0, 8, 16}) {
    const std::uint32_t f = (pixel >> shift) & 0xFF, b = (background >> shift) & 0xFF;
    out |= ((f * a + b * (0xFF - a) + 127) / 0xFF) << shift;
  }
  return out;
}

}  // namespace

TkfDBImage::TkfDBImage(TComponent* AOwner)
    : TCustomControl(AOwner), FDataLink(std::make_unique<TFieldDataLink>()), FPicture(std::make_unique<TBitmap>()) {
  SetBounds(GetLeft(), GetTop(), kDefaultWidth, kDefaultHeight);
  SetParentColor(false);
  SetColor(clWindow);
  SetTabStop(true);
  FDataLink->SetControl(this);
  FDataLink->OnDataChange = [this](TObject* s) { DataChange(s); };
}

TkfDBImage::~TkfDBImage() { FDataLink->OnDataChange = nullptr; }

TDataSource* TkfDBImage::GetDataSource() const { return FDataLink->GetDataSource(); }
void TkfDBImage::SetDataSource(TDataSource* Value) { FDataLink->SetDataSource(Value); }
String TkfDBImage::GetDataField() const { return FDataLink->GetFieldName(); }
void TkfDBImage::SetDataField(const String& Value) { FDataLink->SetFieldName(Value); }
TField* TkfDBImage::GetField() const { return FDataLink->GetField(); }

void TkfDBImage::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TkfDBImage::DataChange(TObject*) {
  TField* field = GetField();
  FPixels = TSurface();
  if (field && !field->IsNull()) {
    const TBytes bytes = field->GetAsBytes();
    try {
      FPixels = DecodeImage(bytes.data(), bytes.size()).surface;
    } catch (const Exception&) {
      // Not a picture the codecs read: nothing to show.
      FPixels = TSurface();
    }
  }
  FPictureColor = clNone;
  Invalidate();
}

TBitmap* TkfDBImage::GetPicture() {
  if (FPictureColor == GetColor()) return FPicture.get();
  // Transparent parts show the control's colour.
  const auto rgb = static_cast<std::uint32_t>(ColorToRGB(GetColor()));
  const std::uint32_t background = 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  TSurface shown = FPixels;
  for (std::uint32_t& p : shown.pixels) p = Over(p, background);
  FPicture->FromSurface(shown, pf32bit);
  FPictureColor = GetColor();
  return FPicture.get();
}

TRect TkfDBImage::PictureRect() {
  const TRect client = GetClientRect();
  int w = FPixels.width, h = FPixels.height;
  const int cw = client.Width(), ch = client.Height();
  if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return TRect{0, 0, 0, 0};
  if (w > cw || h > ch) {
    // Shrink to fit, keeping the proportions.
    if (static_cast<Int64>(w) * ch > static_cast<Int64>(h) * cw) {
      h = std::max(1, static_cast<int>(static_cast<Int64>(h) * cw / w));
      w = cw;
    } else {
      w = std::max(1, static_cast<int>(static_cast<Int64>(w) * ch / h));
      h = ch;
    }
  }
  const int left = (cw - w) / 2, top = (ch - h) / 2;
  return TRect{left, top, left + w, top + h};
}

void TkfDBImage::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetColor(GetColor());
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->FillRect(GetClientRect());
  if (FPixels.pixels.empty()) return;
  const TRect r = PictureRect();
  if (r.Width() == FPixels.width && r.Height() == FPixels.height)
    canvas->Draw(r.left, r.top, GetPicture());
  else
    canvas->StretchDraw(r, GetPicture());
}
