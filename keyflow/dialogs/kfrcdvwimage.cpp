// TkfDBImage: the record view's control for a graphic field. The blob is
// read through the platform's picture codecs, which know the format by the
// data's first bytes, and drawn over the control's colour. It takes the focus
// by a click or Tab and shows it; Delete clears the picture, and the usual
// keys cut, copy and paste it through the clipboard, whose PNG or BMP data
// goes into the field byte for byte.
#include <algorithm>
#include <cstring>

#include "keyflow/dialogs/kfrcdvw.h"
#include "platform/data/DB.h"
#include "platform/data/DBFields.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"

ORV_COMPONENT_IMPL_PUBLISHED(TkfDBImage, TCustomControl) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("ParentColor", &TkfDBImage::GetParentColor, &TkfDBImage::SetParentColor, false)
      .Bool("TabStop", &TkfDBImage::GetTabStop, &TkfDBImage::SetTabStop, true);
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

// The clipboard formats of the desktop's picture types.
UINT PngFormat() {
  static const UINT format = RegisterClipboardFormat(u"image/png");
  return format;
}
UINT BmpFormat() {
  static const UINT format = RegisterClipboardFormat(u"image/bmp");
  return format;
}

HGLOBAL BlockOf(const std::vector<std::uint8_t>& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (void* p = GlobalLock(block)) {
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  return block;
}

// The clipboard's data of one format; empty when it has none.
std::vector<std::uint8_t> ClipboardBytes(UINT format) {
  std::vector<std::uint8_t> bytes;
  HANDLE block = GetClipboardData(format);
  if (!block) return bytes;
  if (const void* p = GlobalLock(block)) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes.assign(b, b + GlobalSize(block));
    GlobalUnlock(block);
  }
  return bytes;
}

bool IsPicture(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return false;
  try {
    DecodeImage(bytes.data(), bytes.size());
    return true;
  } catch (const Exception&) {
    return false;
  }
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
  FBytes.clear();
  if (field && !field->IsNull()) {
    const TBytes bytes = field->GetAsBytes();
    FBytes.assign(bytes.begin(), bytes.end());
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
  if (!FPixels.pixels.empty()) {
    const TRect r = PictureRect();
    if (r.Width() == FPixels.width && r.Height() == FPixels.height)
      canvas->Draw(r.left, r.top, GetPicture());
    else
      canvas->StretchDraw(r, GetPicture());
  }
  if (Focused()) {
    TRect r = GetClientRect();
    r = TRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    canvas->GetBrush()->SetColor(GetColor());
    canvas->GetFont()->SetColor(clWindowText);
    canvas->DrawFocusRect(r);
  }
}

void TkfDBImage::DoEnter() {
  Invalidate();
  TCustomControl::DoEnter();
}

void TkfDBImage::DoExit() {
  Invalidate();
  TCustomControl::DoExit();
}

void TkfDBImage::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && GetTabStop() && CanFocus()) SetFocus();
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TkfDBImage::KeyDown(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0) return;  // taken by the OnKeyDown handler
  // AltGr arrives with Ctrl and Alt: a chord with Alt is none of these.
  if (Shift.Contains(ssAlt)) return;
  const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  bool handled = true;
  if (Key == VK_DELETE && !ctrl)
    shift ? CutToClipboard() : ClearPicture();
  else if (Key == VK_INSERT && ctrl && !shift)
    CopyToClipboard();
  else if (Key == VK_INSERT && shift && !ctrl)
    PasteFromClipboard();
  else if (ctrl && !shift && Key == 'X')
    CutToClipboard();
  else if (ctrl && !shift && Key == 'C')
    CopyToClipboard();
  else if (ctrl && !shift && Key == 'V')
    PasteFromClipboard();
  else
    handled = false;
  if (handled) Key = 0;
}

bool TkfDBImage::CanModifyPicture() const { return GetField() && FDataLink->GetCanModify() && GetEnabled(); }

bool TkfDBImage::StoreBytes(const std::vector<std::uint8_t>* Bytes) {
  if (!CanModifyPicture() || !FDataLink->Edit()) {
    MessageBeep(0);
    return false;
  }
  TField* field = GetField();
  if (Bytes)
    field->SetAsBytes(TBytes(Bytes->begin(), Bytes->end()));
  else
    field->Clear();
  return true;
}

bool TkfDBImage::CopyToClipboard() {
  if (FBytes.empty() || FPixels.pixels.empty()) return false;
  const TImageFormat format = DetectImageFormat(FBytes.data(), FBytes.size());
  bool alpha = false;
  for (const std::uint32_t p : FPixels.pixels)
    if ((p >> 24) != 0xFF) {
      alpha = true;
      break;
    }
  const std::vector<std::uint8_t> png = format == TImageFormat::Png ? FBytes : EncodePng(FPixels);
  const std::vector<std::uint8_t> bmp = format == TImageFormat::Bmp ? FBytes : EncodeBmp(FPixels, alpha ? 32 : 24);
  if (!OpenClipboard(HandleAllocated() ? GetHandle() : nullptr)) return false;
  EmptyClipboard();
  SetClipboardData(PngFormat(), BlockOf(png));
  SetClipboardData(BmpFormat(), BlockOf(bmp));
  CloseClipboard();
  return true;
}

bool TkfDBImage::CutToClipboard() {
  if (!CanModifyPicture()) {
    MessageBeep(0);
    return false;
  }
  return CopyToClipboard() && StoreBytes(nullptr);
}

bool TkfDBImage::PasteFromClipboard() {
  if (!CanModifyPicture()) {
    MessageBeep(0);
    return false;
  }
  std::vector<std::uint8_t> bytes;
  if (OpenClipboard(HandleAllocated() ? GetHandle() : nullptr)) {
    for (const UINT format : {PngFormat(), BmpFormat()}) {
      bytes = ClipboardBytes(format);
      if (IsPicture(bytes)) break;
      bytes.clear();
    }
    CloseClipboard();
  }
  if (bytes.empty()) {
    MessageBeep(0);
    return false;
  }
  return StoreBytes(&bytes);
}

bool TkfDBImage::ClearPicture() {
  // An empty field stays as it is: the record is not edited for nothing.
  TField* field = GetField();
  if (!field || field->IsNull()) return false;
  return StoreBytes(nullptr);
}
