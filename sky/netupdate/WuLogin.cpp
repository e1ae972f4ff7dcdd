// The login form of the updater, laid out in code.
#include "sky/netupdate/WuLogin.h"

#include <memory>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

// Builds a fixed-size dialog wholly in its constructor: a painted banner, a name row, a password
// row and two buttons below them. The form checks and stores nothing itself. The buttons only set
// a modal result, and the typed texts stay in Edit1 and Edit2.
ORV_CLASS_IMPL(TSKYLoginForm, TForm)

namespace {
constexpr int kClientWidth = 320;
constexpr int kClientHeight = 189;
constexpr int kBannerHeight = 60;
constexpr int kUserTop = 80;
constexpr int kPasswordTop = 112;
constexpr int kButtonTop = 152;
constexpr int kLabelLeft = 16;
constexpr int kEditLeft = 112;
constexpr int kEditWidth = 192;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 8;

// The banner: a band in the dialog's title colours.
void PaintBanner(TPicture* Picture) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(kClientWidth, kBannerHeight);
  TCanvas* canvas = bitmap->GetCanvas();
  for (int y = 0; y < kBannerHeight; ++y) {
    // t runs from 0 to 59 * 96 / 60 = 94, so the colour goes from (40, 80, 170) to (134, 174, 217)
    // and no channel passes 255.
    const int t = y * 96 / kBannerHeight;
    canvas->GetBrush()->SetColor(static_cast<TColor>(RGB(40 + t, 80 + t, 170 + t / 2)));
    canvas->FillRect(TRect{0, y, kClientWidth, y + 1});
  }
  Picture->Assign(bitmap.get());
}
}  // namespace

TSKYLoginForm::TSKYLoginForm(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);

  Banner = CreateComponent<TImage>(this);
  Banner->SetParent(this);
  Banner->SetBounds(0, 0, kClientWidth, kBannerHeight);
  PaintBanner(Banner->GetPicture());

  // The label sits 3 pixels below the edit's top, which puts its 17 pixels inside the edit's 22.
  auto label = [this](const char16_t* text, int top) {
    TLabel* l = CreateComponent<TLabel>(this);
    l->SetAutoSize(false);
    l->SetParent(this);
    l->SetBounds(kLabelLeft, top + 3, kEditLeft - kLabelLeft, 17);
    l->SetCaption(text);
    return l;
  };
  auto edit = [this](int top) {
    TEdit* e = CreateComponent<TEdit>(this);
    e->SetParent(this);
    e->SetBounds(kEditLeft, top, kEditWidth, 22);
    return e;
  };
  Label1 = label(u"&User name: ", kUserTop);
  Edit1 = edit(kUserTop);
  // The & in a label's caption makes a shortcut key, which needs this link to move the focus to
  // the edit.
  Label1->SetFocusControl(Edit1);
  Label2 = label(u"&Password:", kPasswordTop);
  Edit2 = edit(kPasswordTop);
  Edit2->SetPasswordChar(u'*');
  Label2->SetFocusControl(Edit2);

  auto button = [this](const char16_t* text, int left, TModalResult result) {
    TButton* b = CreateComponent<TButton>(this);
    b->SetParent(this);
    b->SetBounds(left, kButtonTop, kButtonWidth, kButtonHeight);
    b->SetCaption(text);
    b->SetModalResult(result);
    return b;
  };
  // Laid out from the right, so that Cancel ends flush with the edits: 112 + 192 - 75 = 229, and
  // OK starts at 229 - 8 - 75 = 146.
  const int cancelLeft = kEditLeft + kEditWidth - kButtonWidth;
  OKButton = button(u"OK", cancelLeft - kButtonGap - kButtonWidth, mrOk);
  OKButton->SetDefault(true);
  CancelButton = button(u"Cancel", cancelLeft, mrCancel);
  CancelButton->SetCancel(true);
  // The user name edit comes first in the tab order, so it has the focus when the form shows.
}
