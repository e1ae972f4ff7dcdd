// Message dialogs and message boxes: the form with icon, text and buttons,
// the German texts, placement, and the answerer of tests.
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/DialogsInternal.h"

#include <algorithm>
#include <vector>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/StdCtrls.h"

using namespace orv::detail;

// Builds message forms in code and runs them modally, or takes an answer from the modal answerer
// instead. CreateMessageDialog lays out icon, text and buttons; MessageDlgPosHelp and MessageBox
// place the form and pass it to ShowDialogModal, which asks the answerer before showing it.
// PutOkCancel and ShowCheckedDialog give other dialogs a button row and an OK that must pass a
// check. Several tables are indexed by TMsgDlgType or TMsgDlgBtn, so their order must follow the
// enumerators. The unit's start-up code registers the common dialog classes and installs
// MessageBox in Application.
ORV_ENUM_TYPEINFO(TMsgDlgType, u"mtWarning", u"mtError", u"mtInformation", u"mtConfirmation", u"mtCustom")

namespace {

// Layout of a message form.
constexpr int kDialogMargin = 8;
constexpr int kIconSize = 32;
constexpr int kIconTextGap = 12;
constexpr int kTextButtonGap = 16;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;
// The text wraps at this part of the screen's width.
constexpr int kMaxTextWidthDivisor = 2;

// The picture of a message form: a coloured disc with the type's sign.
class TDialogIcon : public TGraphicControl {
 public:
  TDialogIcon(TComponent* AOwner, TMsgDlgType DlgType) : TGraphicControl(AOwner), FType(DlgType) {
    FWidth = kIconSize;
    FHeight = kIconSize;
  }

 protected:
  void Paint() override {
    // Both tables end at mtConfirmation, so the return for mtCustom must come before they are
    // indexed.
    static constexpr TColor kDisc[] = {clYellow, clRed, clBlue, clBlue};
    static constexpr const Char* kSign[] = {u"!", u"X", u"i", u"?"};
    if (FType == mtCustom) return;
    TCanvas* canvas = GetCanvas();
    canvas->GetPen()->SetColor(clBlack);
    canvas->GetBrush()->SetColor(kDisc[FType]);
    canvas->Ellipse(0, 0, kIconSize, kIconSize);
    canvas->GetFont()->SetStyle(TFontStyles{fsBold});
    // A negative height sets the size of the characters themselves, without the internal leading.
    canvas->GetFont()->SetHeight(-20);
    canvas->GetFont()->SetColor(FType == mtWarning ? clBlack : clWhite);
    // Cleared only after the disc is filled, so that the sign is drawn without a background box
    // over it.
    canvas->GetBrush()->SetStyle(bsClear);
    RECT r{0, 0, kIconSize, kIconSize};
    DrawText(canvas->GetHandle(), kSign[FType], 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }

 private:
  TMsgDlgType FType;
};

String AppTitle() { return Application ? Application->GetTitle() : String(); }

}  // namespace

String MsgDlgCaption(TMsgDlgType DlgType) {
  switch (DlgType) {
    case mtWarning: return u"Warnung";
    case mtError: return u"Fehler";
    case mtInformation: return u"Information";
    case mtConfirmation: return u"Bestätigen";
    // mtCustom has no word of its own and shows the application's title, which is empty without an
    // Application.
    default: return AppTitle();
  }
}

String MsgDlgButtonText(TMsgDlgBtn Button) {
  // Indexed by TMsgDlgBtn: mbCancel is 3 and gives "Abbrechen" without an accelerator, mbAbort is
  // 4 and gives the one with it.
  static const Char* const kTexts[] = {u"&Ja",       u"&Nein",       u"OK",         u"Abbrechen",
                                       u"&Abbrechen", u"&Wiederholen", u"&Ignorieren", u"&Alle",
                                       u"N&ein für alle", u"Ja für &alle", u"&Hilfe"};
  return kTexts[Button];
}

TModalResult MsgDlgButtonResult(TMsgDlgBtn Button) {
  // mbHelp maps to mrNone, which does not end a modal form, so the dialog stays open after that
  // button.
  static constexpr TModalResult kResults[] = {mrYes,   mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                                              mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone};
  return kResults[Button];
}

UINT MsgDlgButtonBits(TMsgDlgButtons Buttons) {
  UINT bits = 0;
  // Walks the enumerators from first to last. mbYesNoCancel has members 0, 1 and 3 and gives 1 + 2
  // + 8 = 11.
  for (int b = mbYes; b <= mbHelp; ++b)
    if (Buttons.Contains(static_cast<TMsgDlgBtn>(b))) bits |= 1u << b;
  return bits;
}

TForm* CreateMessageDialog(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
  // Guarantees at least one button, which order.front() and the row width below rely on.
  if (Buttons.Empty()) Buttons = TMsgDlgButtons{mbOK};
  auto* form = CreateComponent<TForm>(Application);
  try {
    form->SetBorderStyle(bsDialog);
    form->SetPosition(poScreenCenter);
    form->SetText(MsgDlgCaption(DlgType));
    form->SetName(u"MessageDlg");
    // icon
    int textLeft = kDialogMargin;
    // With an icon the text starts at 8 + 32 + 12 = 52, without one at the margin of 8.
    if (DlgType != mtCustom) {
      auto* icon = CreateComponent<TDialogIcon>(form, DlgType);
      icon->SetName(u"Image");
      icon->SetBounds(kDialogMargin, kDialogMargin, kIconSize, kIconSize);
      icon->SetParent(form);
      textLeft += kIconSize + kIconTextGap;
    }
    // text
    auto* label = CreateComponent<TLabel>(form);
    label->SetName(u"Message");
    // An ampersand in the message is shown as it is; DT_NOPREFIX below makes the measurement
    // agree.
    label->SetShowAccelChar(false);
    // Sized below from the measured text: no auto size on the way, which
    // would draw into the hidden form to measure.
    label->SetAutoSize(false);
    label->SetParent(form);
    // A screen 1920 wide lets the text run to 960 before it wraps; without a Screen the limit is
    // 512.
    const int maxText = (Screen ? Screen->GetWidth() : 1024) / kMaxTextWidthDivisor;
    label->SetWordWrap(true);
    label->SetCaption(Msg);
    label->SetWidth(maxText);
    {
      // Measures on the screen's device context with the label's font, so the form needs no window
      // yet.
      HDC dc = GetDC(nullptr);
      TCanvas canvas;
      canvas.SetHandle(dc);
      canvas.SetFont(label->GetFont());
      const TRect r = MeasureText(&canvas, Msg, maxText, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
      // The canvas lets go of the context before it is released, so it holds no dead handle when
      // it is destroyed.
      canvas.SetHandle(nullptr);
      ReleaseDC(nullptr, dc);
      // Shrinks the label to the measured text. An empty message still gets a size of at least 1
      // by 1.
      label->SetBounds(textLeft, kDialogMargin, std::max<int>(1, r.Width()), std::max<int>(1, r.Height()));
    }
    // buttons, centred in a row below
    std::vector<TMsgDlgBtn> order;
    // Buttons stand in enumerator order, whatever order the caller named them in.
    for (int b = mbYes; b <= mbHelp; ++b)
      if (Buttons.Contains(static_cast<TMsgDlgBtn>(b))) order.push_back(static_cast<TMsgDlgBtn>(b));
    // Three buttons need 3 * 75 + 2 * 6 = 237.
    const int rowWidth = static_cast<int>(order.size()) * kButtonWidth + (static_cast<int>(order.size()) - 1) * kButtonGap;
    // A short text beside an icon must not pull the buttons up into it, so the row starts below
    // whichever reaches lower.
    const int textBottom = std::max(label->GetTop() + label->GetHeight(),
                                    DlgType != mtCustom ? kDialogMargin + kIconSize : 0);
    const int clientWidth = std::max(label->GetLeft() + label->GetWidth(), rowWidth) + 2 * kDialogMargin;
    const int buttonTop = textBottom + kTextButtonGap;
    // The cancel button is Cancel, else No, else OK (Escape closes with it).
    const TMsgDlgBtn cancel = Buttons.Contains(mbCancel) ? mbCancel : Buttons.Contains(mbNo) ? mbNo : mbOK;
    // OK wins over Yes, and a set with neither takes its first button: Abort for
    // mbAbortRetryIgnore.
    const TMsgDlgBtn def = Buttons.Contains(mbOK) ? mbOK : Buttons.Contains(mbYes) ? mbYes : order.front();
    // Two buttons are 156 wide, so in a client width of 300 the row starts at 72.
    int x = (clientWidth - rowWidth) / 2;
    // Component names, indexed by TMsgDlgBtn like the captions but independent of their language.
    static const Char* const kNames[] = {u"Yes", u"No",    u"OK",      u"Cancel",   u"Abort", u"Retry",
                                         u"Ignore", u"All", u"NoToAll", u"YesToAll", u"Help"};
    for (TMsgDlgBtn b : order) {
      auto* button = CreateComponent<TButton>(form);
      button->SetName(kNames[b]);
      button->SetParent(form);
      button->SetCaption(MsgDlgButtonText(b));
      button->SetModalResult(MsgDlgButtonResult(b));
      button->SetBounds(x, buttonTop, kButtonWidth, kButtonHeight);
      if (b == def) {
        button->SetDefault(true);
        form->SetActiveControl(button);
      }
      if (b == cancel && Buttons.Contains(cancel)) button->SetCancel(true);
      x += kButtonWidth + kButtonGap;
    }
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(buttonTop + kButtonHeight + kDialogMargin);
  } catch (...) {
    // The caller has no pointer yet, so a half-built form is freed here before the exception goes
    // on.
    delete form;
    throw;
  }
  return form;
}

namespace orv::detail {

TButton* PutOkCancel(TForm* form, int width, int top) {
  constexpr int margin = 8;
  // At a width of 300 OK starts at 300 - 2 * 83 = 134 and Cancel at 217, which leaves 8 between
  // them and 8 at the right edge.
  auto* ok = Put<TButton>(form, u"OKButton", width - 2 * (kButtonWidth + margin), top, kButtonWidth, kButtonHeight);
  ok->SetCaption(u"OK");
  // Gets no modal result here, unlike Cancel: the caller decides what OK does, as
  // ShowCheckedDialog does with OnClick.
  ok->SetDefault(true);
  auto* cancel = Put<TButton>(form, u"CancelButton", width - kButtonWidth - margin, top, kButtonWidth, kButtonHeight);
  cancel->SetCaption(u"Abbrechen");
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  form->SetClientWidth(width);
  form->SetClientHeight(top + kButtonHeight + margin);
  const int sw = Screen ? Screen->GetWidth() : form->GetWidth();
  const int sh = Screen ? Screen->GetHeight() : form->GetHeight();
  // Centring comes after the client size is set, since that changes the form's outer size.
  form->SetBounds((sw - form->GetWidth()) / 2, (sh - form->GetHeight()) / 2, form->GetWidth(), form->GetHeight());
  return ok;
}

bool ShowCheckedDialog(TCommonDialog* dialog, TCustomForm* form, TButton* okButton, const std::function<bool()>& accept) {
  bool accepted = false;
  // A failed check leaves the modal result unset, so the dialog stays open for a correction.
  okButton->OnClick = [&](TObject*) {
    accepted = accept();
    if (accepted) form->SetModalResult(mrOk);
  };
  if (dialog->OnShow) dialog->OnShow(dialog);
  TModalResult result = ShowDialogModal(form, String(), 0);
  // An mrOk from the answerer may come without a click, so the check runs here and a failure turns
  // into mrCancel. After a successful click accepted is true and the check is not repeated.
  if (result == mrOk && !accepted && !accept()) result = mrCancel;
  if (dialog->OnClose) dialog->OnClose(dialog);
  return result == mrOk;
}

}  // namespace orv::detail

TModalResult ShowDialogModal(TCustomForm* Form, const String& Text, UINT Buttons) {
  TModalRequest request;
  request.Caption = Form->GetText();
  request.Text = Text;
  request.Buttons = Buttons;
  // Taking the handle creates the window before the answerer is asked, so the request can point to
  // it.
  request.Window = Form->GetHandle();
  int result = mrNone;
  // Both an answerer that declines and one that answers mrNone lead on to the real dialog.
  if (AskModalAnswerer(request, result) && result != mrNone) return result;
  return Form->ShowModal();
}

int MessageDlgPosHelp(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int X, int Y,
                      const String& HelpFileName) {
  std::unique_ptr<TForm> form(CreateMessageDialog(Msg, DlgType, Buttons));
  // One coordinate is enough to come here; the other is centred. With Y = -1, a screen 1080 high
  // and a form of 200, the top is 440.
  if (X >= 0 || Y >= 0) {
    // Replaces the poScreenCenter set at creation, which would move the form again when it is
    // shown.
    form->SetPosition(poDesigned);
    const int w = form->GetWidth();
    const int h = form->GetHeight();
    const int sw = Screen ? Screen->GetWidth() : w;
    const int sh = Screen ? Screen->GetHeight() : h;
    form->SetBounds(X >= 0 ? X : (sw - w) / 2, Y >= 0 ? Y : (sh - h) / 2, w, h);
  } else {
    // Placed before the answerer sees it, so that it can aim at the buttons.
    form->SetPosition(poDesigned);
    const int sw = Screen ? Screen->GetWidth() : form->GetWidth();
    const int sh = Screen ? Screen->GetHeight() : form->GetHeight();
    form->SetBounds((sw - form->GetWidth()) / 2, (sh - form->GetHeight()) / 2, form->GetWidth(), form->GetHeight());
  }
  // CreateMessageDialog fills an empty set in its own copy, so the same substitution is repeated
  // here to make the request match the form.
  return ShowDialogModal(form.get(), Msg, MsgDlgButtonBits(Buttons.Empty() ? TMsgDlgButtons{mbOK} : Buttons));
}

int MessageDlgPos(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int X, int Y) {
  return MessageDlgPosHelp(Msg, DlgType, Buttons, HelpCtx, X, Y, String());
}

int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
  return MessageDlgPosHelp(Msg, DlgType, Buttons, HelpCtx, -1, -1, String());
}

// mtCustom gives a form without an icon, captioned with the application's title.
void ShowMessage(const String& Msg) { MessageDlgPos(Msg, mtCustom, TMsgDlgButtons{mbOK}, 0, -1, -1); }

void ShowMessageFmt(const String& Msg, std::initializer_list<TVarRec> Params) { ShowMessage(Format(Msg, Params)); }

void ShowMessagePos(const String& Msg, int X, int Y) { MessageDlgPos(Msg, mtCustom, TMsgDlgButtons{mbOK}, 0, X, Y); }

int MessageBox(HWND Owner, const String& Text, const String& Caption, UINT Flags) {
  // Each mask picks one hexadecimal digit of Flags. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is
  // 0x124: 4 for the buttons, 0x20 for the icon, and 1 as the index of the default button.
  static constexpr UINT kTypeMask = 0x0F;
  static constexpr UINT kIconMask = 0xF0;
  static constexpr UINT kDefMask = 0xF00;
  TMsgDlgButtons buttons;
  switch (Flags & kTypeMask) {
    case MB_OKCANCEL: buttons = mbOKCancel; break;
    case MB_ABORTRETRYIGNORE: buttons = mbAbortRetryIgnore; break;
    case MB_YESNOCANCEL: buttons = mbYesNoCancel; break;
    case MB_YESNO: buttons = mbYesNo; break;
    case MB_RETRYCANCEL: buttons = TMsgDlgButtons{mbRetry, mbCancel}; break;
    default: buttons = TMsgDlgButtons{mbOK}; break;
  }
  TMsgDlgType type = mtCustom;
  switch (Flags & kIconMask) {
    case MB_ICONHAND: type = mtError; break;
    case MB_ICONQUESTION: type = mtConfirmation; break;
    case MB_ICONEXCLAMATION: type = mtWarning; break;
    case MB_ICONASTERISK: type = mtInformation; break;
    default: break;
  }
  std::unique_ptr<TForm> form(CreateMessageDialog(Text, type, buttons));
  // Replaces the caption of the type before ShowDialogModal copies it into the request.
  form->SetText(Caption);
  // MB_DEFBUTTONn makes the n-th button the default one.
  const int defIndex = static_cast<int>((Flags & kDefMask) >> 8);
  std::vector<TButton*> row;
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TButton*>(form->Components(i))) row.push_back(b);
  // Sorted by position, so that the default index counts from the left as the user sees the row.
  std::sort(row.begin(), row.end(), [](TButton* a, TButton* b) { return a->GetLeft() < b->GetLeft(); });
  // A message box puts Retry before Cancel.
  if ((Flags & kTypeMask) == MB_RETRYCANCEL && row.size() == 2) {
    // Enumerator order put Cancel on the left. The positions and the entries of row are both
    // exchanged, so index 0 means Retry again.
    const int left = row[0]->GetLeft();
    row[0]->SetLeft(row[1]->GetLeft());
    row[1]->SetLeft(left);
    std::swap(row[0], row[1]);
  }
  // Index 0, which is also what flags without MB_DEFBUTTONn give, replaces the default chosen by
  // CreateMessageDialog. An index past the row, such as the fourth of two buttons, leaves that
  // choice standing.
  if (defIndex >= 0 && defIndex < static_cast<int>(row.size())) {
    // Cleared on all buttons first, so that a single default remains.
    for (TButton* b : row) b->SetDefault(false);
    row[static_cast<std::size_t>(defIndex)]->SetDefault(true);
    form->SetActiveControl(row[static_cast<std::size_t>(defIndex)]);
  }
  form->SetPosition(poDesigned);
  const int sw = Screen ? Screen->GetWidth() : form->GetWidth();
  const int sh = Screen ? Screen->GetHeight() : form->GetHeight();
  form->SetBounds((sw - form->GetWidth()) / 2, (sh - form->GetHeight()) / 2, form->GetWidth(), form->GetHeight());
  // The button results are the ID numbers (IDOK = mrOk ... IDNO = mrNo).
  const TModalResult result = ShowDialogModal(form.get(), Text, Flags);
  // A dialog that ends without a result counts as cancelled.
  return result == mrNone ? IDCANCEL : result;
}

namespace {
// The common dialogs, which form data creates by their class names.
std::vector<TClass> DialogClasses() {
  // One list serves both registering and unregistering, so a class added here is covered at start
  // and at shutdown.
  return {TOpenDialog::StaticClass(), TSaveDialog::StaticClass(),    TPrintDialog::StaticClass(),
          TFindDialog::StaticClass(), TReplaceDialog::StaticClass(), TFontDialog::StaticClass()};
}
}  // namespace

ORV_UNIT(VclDialogs, UnitLevel::Vcl, 21,
         [] {
           for (TClass c : DialogClasses()) RegisterClass(c);
           // Application may be absent, in which case the classes are registered without a message
           // box hook.
           if (Application)
             Application->SetMessageBoxProc([](const String& Text, const String& Caption, UINT Flags) {
               return MessageBox(nullptr, Text, Caption, Flags);
             });
         },
         [] {
           // Takes the hook back first, then undoes the registrations.
           if (Application) Application->SetMessageBoxProc(nullptr);
           for (TClass c : DialogClasses()) UnRegisterClass(c);
         });
