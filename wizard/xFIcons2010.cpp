// The icon form and its pictures: simple drawn signs at the indexes the
// wizard's buttons use, blank pictures in between.
#include "wizard/xFIcons2010.h"

#include <functional>
#include <map>
#include <memory>

#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"

ORV_CLASS_IMPL(TxFrmIcons2010, TForm)

namespace {

constexpr int kSmall = 16, kMedium = 24, kLarge = 32, kHuge = 48;
constexpr int kLogoWidth = 256, kLogoHeight = 64;
// Transparent parts of the drawn pictures.
constexpr TColor kMaskColor = clFuchsia;

using TPainter = std::function<void(TCanvas*, int)>;

// A disc in Colour with a short sign on it.
TPainter Sign(TColor Colour, const char16_t* Text) {
  return [Colour, Text](TCanvas* c, int size) {
    const int m = size / 8;
    c->GetPen()->SetColor(Colour);
    c->GetBrush()->SetColor(Colour);
    c->Ellipse(m, m, size - m, size - m);
    c->GetBrush()->SetStyle(bsClear);
    c->GetFont()->SetColor(clWhite);
    c->GetFont()->SetStyle(TFontStyles{fsBold});
    c->GetFont()->SetHeight(-(size / 2));
    RECT r{0, 0, size, size};
    const String text(Text);
    DrawText(c->GetHandle(), text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  };
}

TImageList* MakeList(TComponent* Owner, const char16_t* Name, int Width, int Height,
                     const std::map<int, TPainter>& Pictures) {
  auto* list = new TImageList(Owner);
  list->SetName(Name);
  list->SetSize(Width, Height);
  list->SetDrawingStyle(dsTransparent);
  const int count = Pictures.empty() ? 0 : Pictures.rbegin()->first + 1;
  for (int i = 0; i < count; ++i) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(Width, Height);
    TCanvas* c = bitmap->GetCanvas();
    c->GetBrush()->SetColor(kMaskColor);
    c->FillRect(TRect{0, 0, Width, Height});
    if (auto it = Pictures.find(i); it != Pictures.end()) it->second(c, std::min(Width, Height));
    list->AddMasked(bitmap.get(), kMaskColor);
  }
  return list;
}

}  // namespace

TxFrmIcons2010::TxFrmIcons2010(TComponent* AOwner) : TForm(AOwner) {
  SetName(u"xFrmIcons2010");
  using namespace IconIndex;
  const std::map<int, TPainter> buttons = {
      {kConfirm, Sign(clGreen, u"OK")},      {kCancel, Sign(clRed, u"X")},
      {kRefresh, Sign(clTeal, u"\u21BB")},       {kSearch, Sign(clNavy, u"?")},
      {kForward, Sign(clNavy, u">")},            {kBack, Sign(clNavy, u"<")},
      {kConnectionTest, Sign(clOlive, u"DB")},   {kPrinters, Sign(clGray, u"P")},
      {kStopSearch, Sign(clMaroon, u"\u25A0")},
  };
  const std::map<int, TPainter> menu = {
      {kMenuFinish, Sign(clGreen, u"OK")}, {kMenu, Sign(clNavy, u"\u2261")},
      {kMenuIni, Sign(clTeal, u"INI")},        {kMenuDirectories, Sign(clOlive, u"D")},
      {kMenuDatabase, Sign(clBlue, u"DB")},    {kMenuCrystal, Sign(clPurple, u"CR")},
      {kMenuScanner, Sign(clMaroon, u"S")},    {kMenuAssistant, Sign(clGreen, u"A")},
  };
  pngImageListWhite32 = MakeList(this, u"pngImageListWhite32", kLarge, kLarge, buttons);
  pngImageListBlack32 = MakeList(this, u"pngImageListBlack32", kLarge, kLarge, buttons);
  pngImageListClassic = MakeList(this, u"pngImageListClassic", kLarge, kLarge, buttons);
  pngImageListWhite = MakeList(this, u"pngImageListWhite", kHuge, kHuge, {});
  pngImageListBlack = MakeList(this, u"pngImageListBlack", kHuge, kHuge, {});
  pngImageListSoftwareLogos = MakeList(this, u"pngImageListSoftwareLogos", kLogoWidth, kLogoHeight, {});
  ImageListMenu32 = MakeList(this, u"ImageListMenu32", kLarge, kLarge, menu);
  ImageListMenu32->SetBkColor(clBlack);
  iListMenu24 = MakeList(this, u"iListMenu24", kMedium, kMedium, {});
  IListButtons = MakeList(this, u"IListButtons", kSmall, kSmall, {{kHelp, Sign(clBlue, u"?")}});
}

TxFrmIcons2010* xFrmIcons2010() {
  if (!Screen) return nullptr;
  for (int i = 0; i < Screen->CustomFormCount(); ++i)
    if (auto* form = dynamic_cast<TxFrmIcons2010*>(Screen->CustomForms(i))) return form;
  return nullptr;
}
