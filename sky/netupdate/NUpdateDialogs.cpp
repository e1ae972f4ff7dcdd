// The progress window, the built-in text dialogs and the dialog host of the
// updater.
#include "sky/netupdate/NUpdateDialogs.h"

#include "platform/rtl/RtlString.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/TextBytes.h"
#include "sky/netupdate/NUpdatePaths.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "sky/netupdate/WuLogin.h"

// Implements the updater's user interface: a progress window, a modal page for licence or news
// text, and a host object through which the updater asks, informs and reports. The host forwards
// text pages to ShowNetUpdateTextPage and owns the progress form between ShowProgress(true) and
// ShowProgress(false). Progress updates outside that span are ignored. The progress calls also
// pump the application's messages, so the window repaints while the updater is working.
ORV_CLASS_IMPL(TProgressForm, TForm)

namespace {
constexpr int kProgressWidth = 300;
constexpr int kProgressHeight = 110;
constexpr int kProgressMargin = 10;
constexpr int kProgressBarTop = 40;
constexpr int kProgressBarHeight = 16;
constexpr int kTextPageSize = 400;
constexpr int kViewerMargin = 10;
// Room below the viewer for the buttons.
constexpr int kViewerBottomRoom = 60;
constexpr int kTextButtonWidth = 75;
constexpr int kTextButtonHeight = 25;
constexpr int kRadioWidth = 150;
}  // namespace

TProgressForm::TProgressForm(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsDialog);
  // No border icons, so the window offers no close button of its own while a transfer runs.
  SetBorderIcons(TBorderIcons{});
  SetPosition(poScreenCenter);
  SetBounds(0, 0, kProgressWidth, kProgressHeight);
  SetCaption(NetUpdateMessage(978));
  FileLabel = CreateComponent<TLabel>(this);
  // Fixed size: with automatic sizing a long file name would stretch the label beyond the window.
  FileLabel->SetAutoSize(false);
  FileLabel->SetParent(this);
  FileLabel->SetBounds(kProgressMargin, kProgressMargin, GetClientWidth() - 2 * kProgressMargin, 17);
  ProgressBar = CreateComponent<TProgressBar>(this);
  ProgressBar->SetParent(this);
  ProgressBar->SetBounds(kProgressMargin, kProgressBarTop, GetClientWidth() - 2 * kProgressMargin, kProgressBarHeight);
}

// Texts holds the caption, the OK button's text, then the Cancel button's text or, for a licence,
// those of the accept and decline choices. Returns true for OK or an accepted licence.
bool ShowNetUpdateTextPage(bool Licence, const std::vector<String>& Texts, const std::string& Content, bool Rtf) {
  // A text that was not supplied becomes an empty caption instead of an access past the end of the
  // vector.
  auto text = [&](std::size_t i) { return i < Texts.size() ? Texts[i] : String(); };
  auto form = std::unique_ptr<TForm>(CreateComponent<TForm>(Application));
  form->SetBorderStyle(bsDialog);
  form->SetBorderIcons(TBorderIcons{biSystemMenu});
  form->SetPosition(poScreenCenter);
  form->SetBounds(0, 0, kTextPageSize, kTextPageSize);
  form->SetCaption(text(0));

  TWinControl* viewer = nullptr;
  if (Rtf) {
    auto* rich = CreateComponent<TRichEdit>(form.get());
    rich->SetParent(form.get());
    rich->SetReadOnly(true);
    rich->SetScrollBars(ssVertical);
    TStringStream stream(Content);
    rich->GetLines()->LoadFromStream(&stream);
    viewer = rich;
  } else {
    auto* memo = CreateComponent<TMemo>(form.get());
    memo->SetParent(form.get());
    memo->SetReadOnly(true);
    memo->SetWordWrap(true);
    memo->SetScrollBars(ssVertical);
    // Plain text arrives as raw bytes and has to be decoded first; the RTF branch hands its bytes
    // to the control's own loader.
    memo->SetText(DecodeTextBytes(Content));
    viewer = memo;
  }
  viewer->SetBounds(kViewerMargin, kViewerMargin, form->GetClientWidth() - 2 * kViewerMargin,
                    form->GetClientHeight() - kViewerBottomRoom);
  const int right = viewer->GetLeft() + viewer->GetWidth();
  // The viewer ends 50 above the bottom of the client area, so after the margin the buttons start
  // 40 above it and, being 25 high, leave 15 free.
  const int top = viewer->GetTop() + viewer->GetHeight() + kViewerMargin;

  // The r argument is the right edge of the button, so buttons are laid out from the right.
  // Setting a modal result makes a click close the form with that value.
  auto button = [&](const String& caption, int r, TModalResult result) {
    TButton* b = CreateComponent<TButton>(form.get());
    b->SetParent(form.get());
    b->SetBounds(r - kTextButtonWidth, top, kTextButtonWidth, kTextButtonHeight);
    b->SetCaption(caption);
    b->SetModalResult(result);
    return b;
  };
  if (!Licence) {
    // Leaves room for Cancel plus one margin: OK ends 85 to the left of the viewer's right edge.
    TButton* ok = button(text(1), right - kTextButtonWidth - kViewerMargin, mrOk);
    TButton* cancel = button(text(2), right, mrCancel);
    ok->SetTabOrder(0);
    cancel->SetTabOrder(1);
    cancel->SetCancel(true);
    return form->ShowModal() == mrOk;
  }
  TButton* ok = button(text(1), right, mrOk);
  ok->SetTabOrder(0);
  auto radio = [&](const String& caption, int left) {
    TRadioButton* r = CreateComponent<TRadioButton>(form.get());
    r->SetParent(form.get());
    r->SetBounds(left, top + 4, kRadioWidth, 17);
    r->SetCaption(caption);
    return r;
  };
  TRadioButton* accept = radio(text(2), kViewerMargin);
  TRadioButton* notAccept = radio(text(3), 2 * kViewerMargin + accept->GetWidth());
  accept->SetTabOrder(1);
  notAccept->SetTabOrder(2);
  // Declined is preset, so accepting takes a deliberate choice by the user.
  notAccept->SetChecked(true);
  form->ShowModal();
  // The answer is the state of the radio button; the modal result is not consulted, as OK only
  // closes the page.
  return accept->GetChecked();
}

TNetUpdateDialogHost::TNetUpdateDialogHost() = default;
TNetUpdateDialogHost::~TNetUpdateDialogHost() = default;

// Only an explicit Yes confirms; closing the box in another way counts as No.
bool TNetUpdateDialogHost::Confirm(const String& text) {
  return MessageDlg(text, mtConfirmation, mbYesNo) == mrYes;
}

void TNetUpdateDialogHost::Inform(const String& text) { MessageDlg(text, mtInformation, TMsgDlgButtons{mbOK}); }

void TNetUpdateDialogHost::ShowError(const String& text) { MessageDlg(text, mtError, TMsgDlgButtons{mbOK}); }

// Both output strings are written only after OK, so a cancelled login leaves the caller's values
// as they were.
bool TNetUpdateDialogHost::PromptLogin(const String& caption, String& userName, String& password) {
  std::unique_ptr<TSKYLoginForm> form(CreateComponent<TSKYLoginForm>(Application));
  form->SetCaption(caption);
  if (form->ShowModal() != mrOk) return false;
  userName = form->Edit1->GetText();
  password = form->Edit2->GetText();
  return true;
}

bool TNetUpdateDialogHost::ShowTextPage(bool licence, const std::vector<String>& texts, const std::string& content,
                                        bool rtf) {
  return ShowNetUpdateTextPage(licence, texts, content, rtf);
}

void TNetUpdateDialogHost::ShowHtmlPage(const String& url) {
  // The page opens in the desktop's browser.
  orv::detail::ShellOpen(url, String());
}

// Hiding destroys the form, and the next show builds a new one. Showing it again while it exists
// reuses the same form.
void TNetUpdateDialogHost::ShowProgress(bool visible) {
  if (!visible) {
    FProgress.reset();
    return;
  }
  if (!FProgress) FProgress.reset(CreateComponent<TProgressForm>(Application));
  FProgress->Show();
  // The window is not modal, so messages are pumped here to get it painted before the work goes
  // on.
  if (Application) Application->ProcessMessages();
}

void TNetUpdateDialogHost::UpdateProgress(const String& caption, const String& label, int pos, int size) {
  if (!FProgress) return;
  FProgress->SetCaption(caption);
  FProgress->FileLabel->SetCaption(label);
  // The range is set before the position, so the new position is not measured against the previous
  // file's size.
  FProgress->ProgressBar->SetRange(0, size);
  FProgress->ProgressBar->SetPosition(pos);
  if (Application) Application->ProcessMessages();
}

void TNetUpdateDialogHost::ProcessMessages() {
  if (Application) Application->ProcessMessages();
}

void TNetUpdateDialogHost::TerminateApplication() {
  if (Application) Application->Terminate();
}
