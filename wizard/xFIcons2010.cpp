// The icon form and its pictures: simple drawn signs at the indexes the
// wizard's buttons use, blank pictures in between.
#include "wizard/xFIcons2010.h"

#include <functional>
#include <map>
#include <memory>

#include "klx/controls/KLXPNGImageList.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "wizard/xFormData.h"

std::string_view xFIcons2010FormText();

namespace {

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

// Fills List with the pictures up to the highest index given, blank ones
// in between.
void Fill(TCustomImageList* List, const std::map<int, TPainter>& Pictures) {
  const int width = List->GetWidth(), height = List->GetHeight();
  const int count = Pictures.empty() ? 0 : Pictures.rbegin()->first + 1;
  for (int i = 0; i < count; ++i) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(width, height);
    TCanvas* c = bitmap->GetCanvas();
    c->GetBrush()->SetColor(kMaskColor);
    c->FillRect(TRect{0, 0, width, height});
    if (auto it = Pictures.find(i); it != Pictures.end()) it->second(c, std::min(width, height));
    List->AddMasked(bitmap.get(), kMaskColor);
  }
}

}  // namespace

ORV_CLASS_IMPL_PUBLISHED(TxFrmIcons2010, TForm) {
  using F = TxFrmIcons2010;
  p.Field("pngImageListWhite32", &F::pngImageListWhite32)
      .Field("pngImageListBlack32", &F::pngImageListBlack32)
      .Field("pngImageListClassic", &F::pngImageListClassic)
      .Field("pngImageListWhite", &F::pngImageListWhite)
      .Field("pngImageListBlack", &F::pngImageListBlack)
      .Field("pngImageListSoftwareLogos", &F::pngImageListSoftwareLogos)
      .Field("ImageListMenu32", &F::ImageListMenu32)
      .Field("iListMenu24", &F::iListMenu24)
      .Field("IListButtons", &F::IListButtons);
}

TxFrmIcons2010::TxFrmIcons2010(TComponent* AOwner) : TForm(AOwner) {
  ReadWizardForm(this, xFIcons2010FormText());
  using namespace IconIndex;
  const std::map<int, TPainter> buttons = {
      {kConfirm, Sign(clGreen, u"OK")},        {kCancel, Sign(clRed, u"X")},
      {kRefresh, Sign(clTeal, u"\u21BB")},     {kSearch, Sign(clNavy, u"?")},
      {kForward, Sign(clNavy, u">")},          {kBack, Sign(clNavy, u"<")},
      {kConnectionTest, Sign(clOlive, u"DB")}, {kPrinters, Sign(clGray, u"P")},
      {kStopSearch, Sign(clMaroon, u"\u25A0")},
  };
  const std::map<int, TPainter> menu = {
      {kMenuFinish, Sign(clGreen, u"OK")}, {kMenu, Sign(clNavy, u"\u2261")},
      {kMenuIni, Sign(clTeal, u"INI")},    {kMenuDirectories, Sign(clOlive, u"D")},
      {kMenuDatabase, Sign(clBlue, u"DB")}, {kMenuCrystal, Sign(clPurple, u"CR")},
      {kMenuScanner, Sign(clMaroon, u"S")}, {kMenuAssistant, Sign(clGreen, u"A")},
  };
  Fill(pngImageListWhite32, buttons);
  Fill(pngImageListBlack32, buttons);
  Fill(pngImageListClassic, buttons);
  Fill(ImageListMenu32, menu);
  Fill(IListButtons, {{kHelp, Sign(clBlue, u"?")}});
}

TxFrmIcons2010* xFrmIcons2010() {
  if (!Screen) return nullptr;
  for (int i = 0; i < Screen->CustomFormCount(); ++i)
    if (auto* form = dynamic_cast<TxFrmIcons2010*>(Screen->CustomForms(i))) return form;
  return nullptr;
}
