// The Metro message dialog.
#include "sky/visual/SkyMetroDlgs.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/classes/Resources.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ScrollBox.h"
#include "platform/gdi/Gdi.h"
#include "sky/visual/SkyGDIPPicture.h"
#include "sky/visual/SkyGDIPPictureControl.h"
#include "sky/visual/SkyGlowButton.h"
#include "sky/visual/SkyHTMLabel.h"
#include "sky/visual/SkyMetroDialogParts.h"
#include "sky/visual/SkyMetroForm.h"
#include "sky/visual/SkyMetroResources.h"

namespace {

// Builds a themed message box in code and runs it modally. The label and buttons are created and
// measured first; width, wrapped text height, button rows and form height follow in that order,
// since each depends on earlier results. A click stores its result in the form's Tag and closes
// the form, and the modal call returns that Tag. The help event is shared by the dialogs and
// exists only between unit start and stop.
constexpr int kPadding = 20;
constexpr int kIconAllowance = 48;
constexpr int kMinWidth = 200;
constexpr int kScreenMargin = 40;
constexpr int kHeightAllowance = 104;  // band, paddings, gap and button row
constexpr int kButtonWidth = 60;       // at least
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 10;
constexpr int kCaptionPadding = 16;    // beside a measured caption
constexpr int kIconGap = 12;           // between the icon and the text
constexpr int kMaxTextWidth = 480;     // a longer text wraps (unless the buttons need more room)

// MetroDialogHelp dereferences this pointer, so it may be called only after StartMetroDlgs has run
// and before StopMetroDlgs.
TMetroHelpEvent* gHelp = nullptr;

void StartMetroDlgs() { gHelp = new TMetroHelpEvent(); }
void StopMetroDlgs() {
  delete gHelp;
  gHelp = nullptr;
}

// One row of the button table. The bit is tested against the caller's mask, and the name becomes
// the component name, by which BtnClick recognises "Help"; renaming that row would turn Help into
// a closing button.
struct TButtonKind {
  UINT bit;
  const char16_t* caption;
  TModalResult result;
  const char16_t* name;
};

// The buttons in the order they stand from left to right.
constexpr TButtonKind kButtons[] = {
    {1u << mbYes, u"&Ja", mrYes, u"Yes"},
    {1u << mbNo, u"&Nein", mrNo, u"No"},
    {1u << mbOK, u"OK", mrOk, u"OK"},
    {1u << mbCancel, u"Abbrechen", mrCancel, u"Cancel"},
    {1u << mbAbort, u"&Abbrechen", mrAbort, u"Abort"},
    {1u << mbRetry, u"&Wiederholen", mrRetry, u"Retry"},
    {1u << mbIgnore, u"&Ignorieren", mrIgnore, u"Ignore"},
    {1u << mbAll, u"&Alle", mrAll, u"All"},
    {1u << mbNoToAll, u"&Alle Nein", mrNoToAll, u"NoToAll"},
    {1u << mbYesToAll, u"A&lle Ja", mrYesToAll, u"YesToAll"},
    {kMetroButtonClose, u"&Schließen", mrMetroClose, u"Close"},
    {1u << mbHelp, u"&Hilfe", mrNone, u"Help"},
};

String CaptionOf(TMsgDlgType t) {
  switch (t) {
    case mtWarning: return u"Warnung";
    case mtError: return u"Fehler";
    case mtInformation: return u"Informationen";
    case mtConfirmation: return u"Bestätigen";
    default: return String();
  }
}

// Null means no icon, and the caller then sets no window caption either.
const char16_t* IconOf(TMsgDlgType t) {
  switch (t) {
    case mtWarning: return u"METRO_EXCLAMATION";
    case mtError: return u"METRO_ERROR";
    case mtInformation: return u"METRO_INFO";
    case mtConfirmation: return u"METRO_QUESTION";
    default: return nullptr;
  }
}

using skydlg::WithoutAccel;

}  // namespace

ORV_UNIT(SkyMetroDlgs, UnitLevel::SkyVisual, 13, StartMetroDlgs, StopMetroDlgs);

ORV_CLASS_IMPL(TBtnHandler, TObject)

TMetroHelpEvent& MetroDialogHelp() { return *gHelp; }

// Finds the dialog through the clicked button, so one handler serves the whole row; it carries
// only the help context.
void TBtnHandler::BtnClick(TObject* Sender) {
  auto* button = dynamic_cast<TSkyGlowButton*>(Sender);
  if (!button) return;
  TCustomForm* form = GetParentForm(button);
  if (!form) return;
  if (button->GetName() == u"Help") {
    // Help keeps the dialog open.
    form->SetModalResult(mrNone);
    if (gHelp && *gHelp) (*gHelp)(FHelpCtx);
    return;
  }
  // The result travels in Tag because MetroMessageDlg reads Tag, not the modal result, once the
  // dialog has closed.
  form->SetTag(button->GetModalResult());
  form->Close();
}

// Returns a finished but unshown form that the caller must delete, as MetroMessageDlg does through
// its unique_ptr. If a step throws, the half-built form is deleted here and the exception passes
// on.
TSkyMetroForm* CreateMetroMessageDialog(const String& Msg, TMsgDlgType DlgType, UINT ButtonBits, int HelpCtx) {
  MetroResourcesRegistered();
  GlowFadeInterval() = 0;
  // Fills the shared tones only when they are empty, so colours set earlier survive. This must
  // come before the form, label and buttons read them.
  if (IsEmptyColorTones(MetroFormTones())) InitDefaultColorTones(MetroFormTones());
  auto* form = CreateComponent<TSkyMetroForm>(Application);
  try {
    form->SetHeight(250);
    form->SetWidth(300);
    form->SetLeft(500);
    form->SetSizeGrip(false);
    form->SetBorderIcons(TBorderIcons{biSystemMenu});
    form->SetColorTones(MetroFormTones());
    form->SetBorderStyle(bsNone);

    auto* label = CreateComponent<TSkyHTMLabel>(form);
    label->SetName(u"Message");
    label->SetParent(form);
    label->GetFont()->SetColor(MetroFormTones().Background.TextColor);
    label->GetFont()->SetName(GetDefaultUIFontName());
    auto* lines = new TStringList();
    std::unique_ptr<TStringList> own(lines);
    // The message is read as mini-HTML, and the label joins its lines with a space, so a visible
    // line break needs a <br> in Msg.
    lines->SetText(u"<br>" + Msg);
    label->SetHTMLText(lines);
    label->SetAutoSizeType(asBoth);
    // The layout below sets the label's bounds itself.
    label->SetAutoSizing(false);

    const int allowance = DlgType == mtCustom ? 0 : kIconAllowance + kIconGap;
    const TRect work = skydlg::WorkArea();
    const int screenLimit = work.Width() - kScreenMargin;
    TSize html = label->GetHTMLSize();
    // A 300 wide text with an icon gives 300 + 60 + 40 = 400; a 900 wide one is cut to 480 and
    // gives 580. The inner max keeps the upper bound from falling below the lower one on a narrow
    // screen, which std::clamp requires.
    int width = std::clamp(std::min(html.cx, kMaxTextWidth) + allowance + 2 * kPadding, kMinWidth,
                           std::max(kMinWidth, screenLimit));

    // The buttons, measured in their own font so that no caption is cut.
    auto handler = std::make_shared<TBtnHandler>(HelpCtx);
    std::vector<TSkyGlowButton*> buttons;
    for (const TButtonKind& kind : kButtons) {
      if (!(ButtonBits & kind.bit)) continue;
      auto* b = CreateComponent<TSkyGlowButton>(form);
      b->SetName(kind.name);
      b->SetCaption(kind.caption);
      b->SetParent(form);
      // Each closure holds a share of the handler, which therefore lives as long as a button can
      // still call it.
      b->OnClick = [handler](TObject* s) { handler->BtnClick(s); };
      b->SetModalResult(kind.result);
      b->GetFont()->SetName(GetDefaultUIFontName());
      b->SetTabStop(true);
      buttons.push_back(b);
    }
    // Enter answers with the default button and Escape with the cancel one.
    auto find = [&](UINT bit) -> TSkyGlowButton* {
      // k counts only the kinds in the mask and so indexes buttons, which was filled in the same
      // order. With No and Cancel chosen, Cancel is found at i = 3 and k = 1.
      for (std::size_t i = 0, k = 0; i < std::size(kButtons); ++i) {
        if (!(ButtonBits & kButtons[i].bit)) continue;
        if (kButtons[i].bit == bit) return buttons[k];
        ++k;
      }
      return nullptr;
    };
    TSkyGlowButton* def = find(1u << mbOK);
    if (!def) def = find(1u << mbYes);
    // Abort, Retry and Ignore contain neither OK nor Yes, so Abort, first in table order, becomes
    // the default.
    if (!def && !buttons.empty()) def = buttons.front();
    // Escape answers with the button that backs out; without one it closes
    // the dialog with the cancel result, as the platform's message box does.
    TSkyGlowButton* cancel = nullptr;
    // The order is the preference. OK comes last, so Escape gives OK only when nothing else backs
    // out; Yes, Retry or Ignore alone leave cancel null.
    for (UINT bit : {1u << mbCancel, 1u << mbNo, 1u << mbAbort, 1u << mbNoToAll, kMetroButtonClose, 1u << mbOK})
      if (!cancel) cancel = find(bit);
    if (def) {
      def->SetDefault(true);
      form->SetActiveControl(def);
    }
    if (cancel) cancel->SetCancel(true);
    form->SetKeyPreview(true);
    form->OnKeyDown = [form, cancel](TObject*, WORD& key, TShiftState shift) {
      // Handled here only when no button has the cancel role; Escape with a modifier key is left
      // alone.
      if (key == VK_ESCAPE && !cancel && shift.Empty()) {
        key = 0;
        form->SetTag(mrCancel);
        form->Close();
      }
    };
    // A plain letter answers with the button it marks, as Alt and the letter does.
    std::vector<TControl*> pressable(buttons.begin(), buttons.end());
    form->OnKeyPress = [pressable](TObject*, Char& key) {
      // Control characters and the space are left to the focused control. Abort, All and NoToAll
      // all mark A, and the leftmost one present wins. Clearing the key stops it from being
      // handled a second time.
      if (key > u' ' && skydlg::ClickAccelButton(pressable, key)) key = 0;
    };

    std::vector<int> widths;
    TBitmap measure(1, 1);
    int row = 0;
    for (TSkyGlowButton* b : buttons) {
      measure.GetCanvas()->SetFont(b->GetFont());
      // Measured without the marks, which take no room on screen: a 50 wide caption gives 66, a 30
      // wide one the minimum of 60.
      const int w = std::max(kButtonWidth, measure.GetCanvas()->TextWidth(WithoutAccel(b->GetCaption())) +
                                                 kCaptionPadding);
      widths.push_back(w);
      // The gap is added from the second button on, so three buttons of 60 make 200.
      row += w + (row ? kButtonGap : 0);
    }
    // A row wider than the form widens it, up to the screen; beyond that the
    // buttons wrap onto further rows.
    width = std::max(width, std::min(row + 2 * kPadding, std::max(kMinWidth, screenLimit)));
    form->SetWidth(width);

    const int textLeft = kPadding + allowance;
    const int textTop = TSkyMetroForm::kBandHeight + kPadding;
    int textWidth = std::max(1, width - textLeft - kPadding);
    // Measured again because the final width decides where the text wraps and so how high it is.
    html = label->GetSizeWithMaxWidth(textWidth);

    // Rows from the right edge, filled right to left.
    const int rowLimit = width - 2 * kPadding;
    std::vector<std::vector<std::size_t>> rows(1);
    int used = 0;
    // Counts down without the unsigned index wrapping below zero. With a limit of 260 and three
    // buttons of 100, indexes 2 and 1 use 210 and index 0 starts a new row. A button wider than
    // the limit still gets a row, because an empty row accepts it.
    for (std::size_t i = buttons.size(); i-- > 0;) {
      const int need = widths[i] + (rows.back().empty() ? 0 : kButtonGap);
      if (!rows.back().empty() && used + need > rowLimit) {
        rows.emplace_back();
        used = 0;
      }
      used += widths[i] + (rows.back().empty() ? 0 : kButtonGap);
      rows.back().push_back(i);
    }
    // The first buttons stand on the top row.
    std::reverse(rows.begin(), rows.end());
    const int rowCount = std::max<int>(1, static_cast<int>(rows.size()));
    // Two rows take 2 * 26 + 10 = 62.
    const int buttonsHeight = buttons.empty() ? 0 : rowCount * kButtonHeight + (rowCount - 1) * kButtonGap;
    // The text takes what the work area leaves beside the band, the paddings
    // and the buttons; a longer one scrolls. The icon's height counts too.
    const int maxTextHeight =
        std::max(kIconAllowance, work.Height() - textTop - 2 * kPadding - buttonsHeight - kPadding / 2);
    const int iconHeight = DlgType == mtCustom ? 0 : kIconAllowance;
    int textHeight = std::max(html.cy, 1);
    if (html.cy > maxTextHeight) {
      auto* box = CreateComponent<TScrollBox>(form);
      box->SetName(u"MessageBox");
      box->SetParent(form);
      box->SetBorderStyle(bsNone);
      box->SetBounds(textLeft, textTop, textWidth, maxTextHeight);
      // The scroll bar takes part of the box, so the text is narrowed and measured once more; it
      // may now wrap into more lines. The label's bounds are then relative to the box.
      textWidth = std::max(1, textWidth - GetSystemMetrics(SM_CXVSCROLL));
      html = label->GetSizeWithMaxWidth(textWidth);
      label->SetParent(box);
      label->SetBounds(0, 0, textWidth, std::max(1, html.cy));
      textHeight = maxTextHeight;
    } else {
      label->SetBounds(textLeft, textTop, textWidth, textHeight);
    }
    // A short text beside an icon still reserves the icon's 48, so the buttons stay below it.
    const int contentHeight = std::max(textHeight, iconHeight);
    int top = textTop + contentHeight + kPadding;
    for (const auto& r : rows) {
      // Indexes in a row run from high to low, so placing leftwards from the right edge restores
      // table order. In a 300 wide form two buttons of 60 start at 220 and 150.
      int x = width - kPadding;
      for (std::size_t i : r) {
        x -= widths[i];
        buttons[i]->SetBounds(x, top, widths[i], kButtonHeight);
        buttons[i]->SetColorTones(MetroFormTones());
        x -= kButtonGap;
      }
      // Without buttons there is still one row, an empty one, and it takes no height.
      if (!r.empty()) top += kButtonHeight + kButtonGap;
    }
    // The height allowance already includes one button row, so only further rows add 36 each: a
    // content height of 48 gives 152 with one row and 188 with two.
    const int extraRows = rows.empty() ? 0 : static_cast<int>(rows.size()) - 1;
    form->SetHeight(std::min(contentHeight + kHeightAllowance + extraRows * (kButtonHeight + kButtonGap),
                             work.Height()));

    if (const char16_t* icon = IconOf(DlgType)) {
      form->SetText(CaptionOf(DlgType));
      auto* picture = CreateComponent<TSkyGDIPPicture>(form);
      picture->SetName(u"Image");
      picture->SetParent(form);
      picture->SetAutoSize(true);
      picture->GetPicture()->LoadFromResourceName(MainInstance(), icon);
      picture->SetBounds(kPadding, textTop, kIconAllowance, kIconAllowance);
    }

    form->SetPosition(poScreenCenter);
    // Centres in the work area, whose origin need not be zero: 400 in a width of 1920 starts 760
    // from its left edge.
    form->SetBounds(work.left + std::max(0, (work.Width() - form->GetWidth()) / 2),
                    work.top + std::max(0, (work.Height() - form->GetHeight()) / 2), form->GetWidth(),
                    form->GetHeight());
    // Closing by a way that sets no Tag therefore returns 0.
    form->SetTag(0);
  } catch (...) {
    delete form;
    throw;
  }
  return form;
}

int MetroMessageDlg(const String& Msg, TMsgDlgType DlgType, UINT ButtonBits, int HelpCtx, BYTE) {
  // The form is built even when an answerer replies, since the request carries its caption and
  // window handle; the early return then frees it unshown.
  std::unique_ptr<TSkyMetroForm> form(CreateMetroMessageDialog(Msg, DlgType, ButtonBits, HelpCtx));
  TModalRequest request;
  request.Caption = form->GetText();
  request.Text = Msg;
  request.Buttons = ButtonBits;
  request.Window = form->GetHandle();
  int answer = mrNone;
  // An answer of mrNone counts as no answer, and the dialog is shown.
  if (AskModalAnswerer(request, answer) && answer != mrNone) return answer;
  form->ShowModal();
  return static_cast<int>(form->GetTag());
}

// Turns the button set into the bit mask that the other overload takes.
int MetroMessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, BYTE Reserved) {
  return MetroMessageDlg(Msg, DlgType, MsgDlgButtonBits(Buttons), HelpCtx, Reserved);
}
