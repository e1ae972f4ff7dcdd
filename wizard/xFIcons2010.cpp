// The icon form and its pictures: simple drawn signs at the indexes the
// wizard's buttons use, blank pictures in between.
#include "wizard/xFIcons2010.h"

#include <functional>
#include <map>
#include <memory>

#include "klx/controls/KLXPNGImageList.h"
#include "platform/classes/ClassRegistry.h"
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

// A disc in Disc with a short sign on it in Ink.
TPainter Sign(TColor Disc, const char16_t* Text, TColor Ink = clWhite) {
  return [Disc, Text, Ink](TCanvas* c, int size) {
    const int m = size / 8;
    c->GetPen()->SetColor(Disc);
    c->GetBrush()->SetColor(Disc);
    c->Ellipse(m, m, size - m, size - m);
    c->GetBrush()->SetStyle(bsClear);
    c->GetFont()->SetColor(Ink);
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
  // The classic pictures are coloured discs; the white ones (for dark bars)
  // are white discs with the sign in its colour, the black ones (for light
  // pages) black discs with a white sign.
  enum class Look { Classic, White, Black };
  const auto buttons = [](Look look) {
    const auto sign = [look](TColor colour, const char16_t* text) {
      switch (look) {
        case Look::White: return Sign(clWhite, text, colour);
        case Look::Black: return Sign(clBlack, text);
        default: return Sign(colour, text);
      }
    };
    return std::map<int, TPainter>{
        {kConfirm, sign(clGreen, u"OK")},        {kCancel, sign(clRed, u"X")},
        {kRefresh, sign(clTeal, u"\u21BB")},     {kSearch, sign(clNavy, u"?")},
        {kForward, sign(clNavy, u">")},          {kBack, sign(clNavy, u"<")},
        {kConnectionTest, sign(clOlive, u"DB")}, {kPrinters, sign(clGray, u"P")},
        {kStopSearch, sign(clMaroon, u"\u25A0")},
    };
  };
  const std::map<int, TPainter> menu = {
      {kMenuFinish, Sign(clGreen, u"OK")}, {kMenu, Sign(clNavy, u"\u2261")},
      {kMenuIni, Sign(clTeal, u"INI")},    {kMenuDirectories, Sign(clOlive, u"D")},
      {kMenuDatabase, Sign(clBlue, u"DB")}, {kMenuCrystal, Sign(clPurple, u"CR")},
      {kMenuScanner, Sign(clMaroon, u"S")}, {kMenuAssistant, Sign(clGreen, u"A")},
  };
  Fill(pngImageListWhite32, buttons(Look::White));
  Fill(pngImageListBlack32, buttons(Look::Black));
  Fill(pngImageListClassic, buttons(Look::Classic));
  Fill(ImageListMenu32, menu);
  Fill(IListButtons, {{kHelp, Sign(clBlue, u"?")}});
}

TxFrmIcons2010* xFrmIcons2010() {
  // Found as form data finds it: the screen's form of that name.
  return dynamic_cast<TxFrmIcons2010*>(FindGlobalComponent(u"xFrmIcons2010"));
}
