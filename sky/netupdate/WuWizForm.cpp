// The update wizard's form: its components laid out in code, the page flow
// from the check to the restart, and the download's progress and cancel.
#include "sky/netupdate/WuWizForm.h"

#include <stdlib.h>

#include <cmath>
#include <memory>
#include <type_traits>

#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdatePaths.h"

// Runs an update as a chain of button handlers over one borrowed TNetUpdate: connect and check,
// show the news and the licence, offer the files, download, then restart or exit. With AutoRun a
// handler pauses and calls the next one directly, so the handlers nest instead of returning to the
// message loop. Calls that may wait run under a TWizardStep, whose count in FStepsRunning tells
// the closing code whether to cancel or to disconnect, and StepEnded is asked after them before
// the pages go on. SetNetUpdate has to come before the first step, since the steps use FNetUpdate
// directly.
ORV_CLASS_IMPL(TWUWIZ, TForm)

namespace {
constexpr int kClientWidth = 474;
constexpr int kClientHeight = 284;
// Every page's main button.
constexpr int kButtonLeft = 224;
constexpr int kButtonTop = 224;
constexpr int kButtonWidth = 91;
constexpr int kButtonHeight = 25;
// Room FitButtonToCaption leaves around a caption.
constexpr int kButtonCaptionMargin = 16;
constexpr int kVersionLabelWidth = 300;
// How long an automatic step stays on its page, and the slice messages are handled in.
constexpr std::uint32_t kPauseMs = 350;
constexpr std::uint32_t kPauseSliceMs = 10;
// The page texts' layout inside a page (329 by 265).
constexpr int kMargin = 8;
constexpr int kTextWidth = 305;
constexpr int kTextTop = 32;
// The text area ends at 32 + 180 = 212, which leaves 12 pixels above the page's button at 224.
constexpr int kTextHeight = 180;
// Room for two lines of a word-wrapped label.
constexpr int kLabelHeight = 34;
// A date of 1 January 1980 means no update was recorded yet.
constexpr int kNoDateYear = 1980;
constexpr const char16_t* kDefaultDescription = u"Application";

// Form becomes the owner of the control while Parent shows it, so Left and Top count from the
// parent's corner: for a page's controls, from the page and not from the form.
template <typename T>
T* Make(TWUWIZ* Form, TWinControl* Parent, const char16_t* Name, int Left, int Top, int Width, int Height) {
  T* control = CreateComponent<T>(Form);
  control->SetName(Name);
  // The page texts keep the places and sizes given here.
  if constexpr (std::is_base_of_v<TCustomLabel, T>) control->SetAutoSize(false);
  control->SetParent(Parent);
  control->SetBounds(Left, Top, Width, Height);
  return control;
}

TLabel* MakeLabel(TWUWIZ* Form, TWinControl* Parent, const char16_t* Name, int Left, int Top, int Width = kTextWidth) {
  TLabel* label = Make<TLabel>(Form, Parent, Name, Left, Top, Width, kLabelHeight);
  label->SetWordWrap(true);
  return label;
}

TButton* MakeButton(TWUWIZ* Form, TWinControl* Parent, const char16_t* Name) {
  return Make<TButton>(Form, Parent, Name, kButtonLeft, kButtonTop, kButtonWidth, kButtonHeight);
}

TMemo* MakeTextMemo(TWUWIZ* Form, TWinControl* Parent, const char16_t* Name, int Height) {
  TMemo* memo = Make<TMemo>(Form, Parent, Name, kMargin, kTextTop, kTextWidth, Height);
  memo->SetReadOnly(true);
  memo->SetScrollBars(ssBoth);
  memo->SetWordWrap(false);
  return memo;
}

// The built-in billboard: a calm blue band that fades downwards.
void PaintBuiltInBillboard(TPicture* Picture, int Width, int Height) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(Width, Height);
  TCanvas* canvas = bitmap->GetCanvas();
  for (int y = 0; y < Height; ++y) {
    // t goes from 0 in the first row to 255 in the last. With a height of 201, row 100 gives 100 *
    // 255 / 200 = 127 and the colour (63, 106, 191). A height of 1 would divide by zero without
    // the test.
    const int t = Height > 1 ? y * 255 / (Height - 1) : 0;
    canvas->GetBrush()->SetColor(static_cast<TColor>(RGB(32 + t / 4, 64 + t / 3, 160 + t / 4)));
    canvas->FillRect(TRect{0, y, Width, y + 1});
  }
  Picture->Assign(bitmap.get());
}

String ShortDate(TDateTime Value) { return FormatDateTime(FormatSettings.ShortDateFormat, Value); }
}  // namespace

// A step of the update runs while this lives: closing the form cancels it
// rather than closing the connection under it. The connection closes once
// the outermost step is over and the form closed meanwhile.
class TWizardStep {
 public:
  // A count and not a flag, because steps nest: in an automatic run the step of StartButtonClick
  // still lives while ControlButtonClick opens its own, which takes the count from 1 to 2.
  explicit TWizardStep(TWUWIZ* Form) : FForm(Form) { ++FForm->FStepsRunning; }
  ~TWizardStep() {
    if (--FForm->FStepsRunning == 0 && FForm->Closing() && FForm->FNetUpdate) FForm->FNetUpdate->StopConnection();
  }
  // A copy would count down at its end without having counted up, and the connection could close
  // under a step that still runs.
  TWizardStep(const TWizardStep&) = delete;
  TWizardStep& operator=(const TWizardStep&) = delete;

 private:
  TWUWIZ* FForm;
};

TWUWIZ::TWUWIZ(TComponent* AOwner) : TForm(AOwner) {
  // The controls have to exist before the events are set, as FormCreate and FormActivate use them.
  BuildComponents();
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnActivate = [this](TObject* Sender) { FormActivate(Sender); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
}

// FNetUpdate is not deleted here: the form only borrows it.
TWUWIZ::~TWUWIZ() = default;

// No caption is set here; the handlers set those that depend on how the update goes. The click
// handlers are connected last, when every control they use exists.
void TWUWIZ::BuildComponents() {
  SetBorderStyle(bsDialog);
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);
  GetFont()->SetName(u"Verdana");

  Shape1 = Make<TShape>(this, this, u"Shape1", 2, 1, 471, 281);
  Billboard = Make<TImage>(this, this, u"Billboard", 9, 27, 116, 201);
  Billboard->SetStretch(true);
  PaintBuiltInBillboard(Billboard->GetPicture(), 116, 201);
  PageControl1 = Make<TPageControl>(this, this, u"PageControl1", 136, 8, 329, 265);
  PageControl1->SetStyle(tsFlatButtons);
  PageControl1->SetTabStop(false);

  // The tabs are hidden so that the user cannot jump between pages: the order of the steps is kept
  // by the handlers, which change pages through ShowPage.
  auto page = [this](const char16_t* name) {
    TTabSheet* sheet = CreateComponent<TTabSheet>(this);
    sheet->SetName(name);
    sheet->SetPageControl(PageControl1);
    sheet->SetTabVisible(false);
    return sheet;
  };
  TabSheet1 = page(u"TabSheet1");
  WelcomeLabel = MakeLabel(this, TabSheet1, u"WelcomeLabel", kMargin, kMargin);
  StartButton = MakeButton(this, TabSheet1, u"StartButton");
  StartButton->SetDefault(true);

  TabSheet2 = page(u"TabSheet2");
  VersionInfoLabel = Make<TLabel>(this, TabSheet2, u"VersionInfoLabel", kMargin, kMargin, kTextWidth, 85);
  VersionInfoLabel->SetWordWrap(true);
  ControlButton = MakeButton(this, TabSheet2, u"ControlButton");
  // Stays off until StartButtonClick has a result to act on.
  ControlButton->SetEnabled(false);

  TabSheet3 = page(u"TabSheet3");
  Label1 = MakeLabel(this, TabSheet3, u"Label1", kMargin, kMargin);
  WhatsNewMemo = MakeTextMemo(this, TabSheet3, u"WhatsNewMemo", kTextHeight);
  // Lies exactly over the memo, so only one of the two may be visible at a time; LoadTextPage sets
  // both.
  WhatsNewRichEdit = Make<TRichEdit>(this, TabSheet3, u"WhatsNewRichEdit", kMargin, kTextTop, kTextWidth, kTextHeight);
  WhatsNewRichEdit->SetVisible(false);
  NewButton = MakeButton(this, TabSheet3, u"NewButton");
  PopupMenu1 = CreateComponent<TPopupMenu>(this);
  PopupMenu1->SetName(u"PopupMenu1");
  ViewinNotepad1 = CreateComponent<TMenuItem>(this);
  ViewinNotepad1->SetName(u"ViewinNotepad1");
  PopupMenu1->GetItems()->Add(ViewinNotepad1);
  WhatsNewMemo->SetPopupMenu(PopupMenu1);

  TabSheet4 = page(u"TabSheet4");
  Label2 = MakeLabel(this, TabSheet4, u"Label2", kMargin, kMargin);
  // 40 pixels shorter than the other text page to make room for the two choices: the memo ends at
  // 172, and the radio buttons start at 176 and 194.
  EULAMemo = MakeTextMemo(this, TabSheet4, u"EULAMemo", kTextHeight - 40);
  EULARichEdit = Make<TRichEdit>(this, TabSheet4, u"EULARichEdit", kMargin, kTextTop, kTextWidth, kTextHeight - 40);
  EULARichEdit->SetVisible(false);
  RAccept = Make<TRadioButton>(this, TabSheet4, u"RAccept", kMargin, kTextTop + kTextHeight - 36, kTextWidth, 17);
  RNoAccept = Make<TRadioButton>(this, TabSheet4, u"RNoAccept", kMargin, kTextTop + kTextHeight - 18, kTextWidth, 17);
  EULAButton = MakeButton(this, TabSheet4, u"EULAButton");
  EULAButton->SetEnabled(false);
  PopupMenu2 = CreateComponent<TPopupMenu>(this);
  PopupMenu2->SetName(u"PopupMenu2");
  ViewinNotepad2 = CreateComponent<TMenuItem>(this);
  ViewinNotepad2->SetName(u"ViewinNotepad2");
  PopupMenu2->GetItems()->Add(ViewinNotepad2);
  EULAMemo->SetPopupMenu(PopupMenu2);

  TabSheet5 = page(u"TabSheet5");
  Label3 = MakeLabel(this, TabSheet5, u"Label3", kMargin, kMargin);
  CheckListBox1 = Make<TCheckListBox>(this, TabSheet5, u"CheckListBox1", kMargin, kTextTop, kTextWidth, kTextHeight);
  FilesButton = MakeButton(this, TabSheet5, u"FilesButton");

  TabSheet6 = page(u"TabSheet6");
  Label4 = MakeLabel(this, TabSheet6, u"Label4", kMargin, kMargin);
  Label5 = Make<TLabel>(this, TabSheet6, u"Label5", kMargin, 56, 130, 17);
  FileLabel = Make<TLabel>(this, TabSheet6, u"FileLabel", kMargin + 135, 56, kTextWidth - 135, 17);
  FileProgress = Make<TProgressBar>(this, TabSheet6, u"FileProgress", kMargin, 76, kTextWidth, 16);
  Label6 = MakeLabel(this, TabSheet6, u"Label6", kMargin, 112);
  TotalProgress = Make<TProgressBar>(this, TabSheet6, u"TotalProgress", kMargin, 132, kTextWidth, 16);
  CancelButton = MakeButton(this, TabSheet6, u"CancelButton");

  TabSheet7 = page(u"TabSheet7");
  Label7 = MakeLabel(this, TabSheet7, u"Label7", kMargin, kMargin);
  Label8 = MakeLabel(this, TabSheet7, u"Label8", kMargin, 56);
  Label8->SetHeight(2 * kLabelHeight);
  RestartButton = MakeButton(this, TabSheet7, u"RestartButton");

  StartButton->OnClick = [this](TObject* s) { StartButtonClick(s); };
  ControlButton->OnClick = [this](TObject* s) { ControlButtonClick(s); };
  NewButton->OnClick = [this](TObject* s) { NewButtonClick(s); };
  EULAButton->OnClick = [this](TObject* s) { EULAButtonClick(s); };
  RAccept->OnClick = [this](TObject* s) { RAcceptClick(s); };
  // Both choices share one handler, which reads the state of RAccept instead of looking at the
  // sender.
  RNoAccept->OnClick = [this](TObject* s) { RAcceptClick(s); };
  FilesButton->OnClick = [this](TObject* s) { FilesButtonClick(s); };
  CancelButton->OnClick = [this](TObject* s) { CancelButtonClick(s); };
  RestartButton->OnClick = [this](TObject* s) { RestartButtonClick(s); };
  ViewinNotepad1->OnClick = [this](TObject* s) { ViewinNotepad1Click(s); };
  ViewinNotepad2->OnClick = [this](TObject* s) { ViewinNotepad2Click(s); };
}

void TWUWIZ::SetNetUpdate(TNetUpdate* Value) {
  FNetUpdate = Value;
  Cancelled = false;
  if (!FNetUpdate) return;
  FNetUpdate->OnFileProgress = [this](TObject* Sender, const String& FileName, int Pos, int Size) {
    NetUpdateFileProgress(Sender, FileName, Pos, Size);
  };
  FNetUpdate->OnProgressCancel = [this](TObject* Sender, bool& Cancel) { NetUpdateCancel(Sender, Cancel); };
}

// A modal form that closes gets a modal result, and one shown without a modal loop is hidden. The
// answer is therefore also true before the form is shown, so automatic steps can begin no earlier
// than FormActivate.
bool TWUWIZ::Closing() const { return GetModalResult() != mrNone || !GetVisible(); }

void TWUWIZ::ShowPage(TTabSheet* Page) { PageControl1->SetActivePage(Page); }

// Handling messages keeps the form painted but also lets the user close it during the pause, so
// the callers here test Closing() before they start the next step.
void TWUWIZ::WizardPause() {
  const std::uint64_t start = GetTickCount64();
  while (GetTickCount64() - start < kPauseMs) {
    if (Application) Application->ProcessMessages();
    Sleep(kPauseSliceMs);
  }
}

void TWUWIZ::FitButtonToCaption(TButton* Button) {
  TCanvas* canvas = GetCanvas();
  canvas->SetFont(Button->GetFont());
  // The & of a shortcut is not drawn and so not measured. For a button 91 wide at 224, a caption
  // of 100 pixels gives a width of 116 and a new left of 315 - 116 = 199. The present width is the
  // lower bound, so a button once widened does not shrink again for a shorter caption.
  const int width = std::max(Button->GetWidth(), canvas->TextWidth(StripHotkey(Button->GetCaption())) + kButtonCaptionMargin);
  const int right = Button->GetLeft() + Button->GetWidth();
  Button->SetBounds(right - width, Button->GetTop(), width, Button->GetHeight());
}

// ---- page flow

void TWUWIZ::FormCreate(TObject*) { ShowPage(TabSheet1); }

void TWUWIZ::FormActivate(TObject*) {
  if (StartButton->CanFocus()) StartButton->SetFocus();
  // The form is activated again after each message box; the automatic start
  // happens once.
  if (AutoStart) {
    // Cleared before the pause, because the messages handled there may activate the form again and
    // would start a second run.
    AutoStart = false;
    ShowPage(TabSheet2);
    WizardPause();
    if (!Closing()) StartButtonClick(StartButton);
  }
}

// The closing itself is never refused: CanClose is left as it came.
void TWUWIZ::FormCloseQuery(TObject*, bool&) {
  // Every way of closing ends the connection; while a step runs (its waits
  // handle window messages) it ends the step first, which then ends the
  // connection.
  if (!FNetUpdate) return;
  if (FStepsRunning > 0)
    FNetUpdate->Cancel();
  else
    FNetUpdate->StopConnection();
}

// Close leads to FormCloseQuery, which stops the connection once more, or cancels if an outer step
// still runs. StopConnection therefore has to accept repeated calls.
void TWUWIZ::UpdateDone() {
  if (FNetUpdate) FNetUpdate->StopConnection();
  Close();
}

// To be asked right after a call that may wait, while its TWizardStep still lives. Close then
// finds a running step and cancels, and the connection is left to the destructor of the outermost
// step. On true the caller must return at once.
bool TWUWIZ::StepEnded() {
  // Closed or cancelled while the step ran: the wizard ends.
  if (!Closing() && !Cancelled && !FNetUpdate->Cancelled) return false;
  // The cause may be just the closed form or the wizard's own flag, so the component is told in
  // any case.
  FNetUpdate->Cancel();
  Close();
  return true;
}

void TWUWIZ::StartButtonClick(TObject*) {
  Screen->SetCursor(crHourGlass);
  StartButton->SetEnabled(false);
  ControlButton->SetEnabled(false);
  ViewinNotepad1->SetCaption(StrWhatsNewPopup);
  ViewinNotepad2->SetCaption(StrLicensePopup);
  if (FNetUpdate->StartConnection() != 0) {
    Screen->SetCursor(crDefault);
    UpdateDone();
    StartButton->SetEnabled(true);
    return;
  }
  Screen->SetCursor(crDefault);
  if (FNetUpdate->UpdateType == ftpUpdate) FNetUpdate->FTPConnect();
  FNetUpdate->UpdateUpdate = wuuSilent;
  // Lives to the end of the handler and not just around the waits. In an automatic run the rest of
  // the chain runs inside it, so a form closed during a later page cancels first, and the
  // connection is stopped when this object goes.
  const TWizardStep step(this);
  const int read = FNetUpdate->GetControlFile();
  if (StepEnded()) return;
  if (read != cfrRead) {
    ShowPage(TabSheet2);
    VersionInfoLabel->SetCaption(StrCannotConnect + u"\r" + StrNoUpdate);
    VersionInfoLabel->SetWidth(kVersionLabelWidth);
    // This caption is also a signal: ControlButtonClick compares it and ends the wizard on
    // StrExit.
    ControlButton->SetCaption(StrExit);
  } else {
    StartButton->SetEnabled(true);
    ShowPage(TabSheet2);
    ControlButton->SetEnabled(true);
    const int code = FNetUpdate->DoVersionCheck();
    if (StepEnded()) return;
    String text;
    switch (code) {
      case vcrDateUpdate: {
        text = StrNewFound + u" :";
        if (FNetUpdate->CurVersionDate != EncodeDate(kNoDateYear, 1, 1))
          text += u"\r" + StrCurVersion + u" : " + ShortDate(FNetUpdate->CurVersionDate);
        const TDateTime d = FNetUpdate->NewVersionDate;
        text += u"\r" + StrNewVersion + u" : " + ShortDate(d);
        // A TDateTime counts days, with the time of day as the fraction: .75 is 18:00. A version
        // dated with a whole number has no time to show, so only its date appears.
        if (d - std::floor(d) != 0) text += u" " + FormatDateTime(FormatSettings.LongTimeFormat, d);
        text += u"\r\r" + FNetUpdate->UpdateDescription;
        break;
      }
      case vcrNoUpdate: text = StrNoNewVersion; break;
      case vcrVersionUpdate:
        text = StrNewFound + u" :\r" + StrCurVersion + u" : " + FNetUpdate->CurVersionInfo + u"\r" + StrNewVersion +
               u" : " + FNetUpdate->NewVersionInfo + u"\r\r" + FNetUpdate->UpdateDescription;
        break;
      default: text = StrUCNewVersion; break;
    }
    VersionInfoLabel->SetCaption(text);
    VersionInfoLabel->SetWidth(kVersionLabelWidth);
    // Only vcrNoUpdate leads to the exit. A code that falls into the default branch above still
    // offers the download.
    ControlButton->SetCaption(code == vcrNoUpdate ? StrExit : StrGetUpdate);
  }
  FitButtonToCaption(ControlButton);
  ControlButton->SetEnabled(true);
  if (ControlButton->CanFocus()) ControlButton->SetFocus();
  // The button is pressed whatever its caption, so an automatic run that cannot read the control
  // file or finds nothing new closes the wizard by itself.
  if (AutoRun) {
    WizardPause();
    if (!Closing()) ControlButtonClick(ControlButton);
  }
}

void TWUWIZ::LoadTextPage(TStream* Stream, TMemo* Memo, TRichEdit* RichEdit, bool CallHandler, bool Licence) {
  // The stream comes at whatever position its filling left it, and the format test and the loading
  // need its start.
  Stream->SetPosition(0);
  if (IsRtfStream(Stream)) {
    // The rich edit shows plain text for now, so the memo shows its text and
    // the rich edit stays hidden.
    RichEdit->GetLines()->LoadFromStream(Stream);
    Memo->SetText(RichEdit->GetText());
    RichEdit->SetVisible(false);
    Memo->SetVisible(true);
    return;
  }
  TStringList list;
  list.LoadFromStream(Stream);
  // The handler gets the lines before the memo does, so its changes to the list are what the page
  // shows; the value it leaves in res is not used. Rich text has returned above and does not reach
  // a handler.
  if (CallHandler) {
    int res = 0;
    const auto& handler = Licence ? FNetUpdate->OnDownloadedEULA : FNetUpdate->OnDownloadedWhatsNew;
    if (handler) handler(FNetUpdate, &list, res);
  }
  Memo->GetLines()->Assign(&list);
  Memo->SetVisible(true);
  RichEdit->SetVisible(false);
}

void TWUWIZ::ShowLicencePage(TStream* Stream, bool CallHandler) {
  LoadTextPage(Stream, EULAMemo, EULARichEdit, CallHandler, true);
  ShowPage(TabSheet4);
  if (AutoRun) {
    // Sets by hand what RAcceptClick would, so the page does not depend on SetChecked raising a
    // click. EULAButtonClick then finds the licence accepted and goes on to the files.
    RAccept->SetChecked(true);
    EULAButton->SetEnabled(true);
    EULAButton->SetCaption(StrNext);
    FitButtonToCaption(EULAButton);
    WizardPause();
    if (!Closing()) EULAButtonClick(EULAButton);
  }
}

void TWUWIZ::FillFileList(bool CheckByPreselect) {
  CheckListBox1->GetItems()->Clear();
  TFileList* files = FNetUpdate->GetFileList();
  for (int i = 0; i < files->Count(); ++i) {
    TFileDescription* file = files->Items(i);
    // A hidden file gets no row, so rows and file indices drift apart: with file 1 hidden, row 1
    // stands for file 2. This is why a row carries the index of its file.
    if (file->Hidden) continue;
    const String text = file->Description.empty() ? String(kDefaultDescription) : file->Description;
    // The item's object is the file's index.
    const int item = CheckListBox1->GetItems()->AddObject(text, reinterpret_cast<TObject*>(static_cast<std::intptr_t>(i)));
    // EULAButtonClick asks for the files' own preselection; the ways that had no licence page tick
    // every row.
    CheckListBox1->SetChecked(item, CheckByPreselect ? file->Preselect : true);
    // A mandatory file is always downloaded.
    if (file->Mandatory) {
      CheckListBox1->SetChecked(item, true);
      CheckListBox1->SetItemEnabled(item, false);
    }
  }
}

void TWUWIZ::OfferFiles(bool CheckByPreselect) {
  {
    // The files' own looks at local paths.
    const TWizardStep step(this);
    // The step ends with this block, before the page waits for the user. Unless an outer step
    // runs, closing the form on the file page then stops the connection directly.
    FNetUpdate->GetFileDetails();
    FNetUpdate->ProcessFileDetails();
    if (StepEnded()) return;
  }
  FillFileList(CheckByPreselect);
  if (!CheckFileCount()) return;
  // CheckFileCount has passed, so there are files but all of them are hidden. FilesButtonClick is
  // skipped and the list goes to the download whole.
  if (CheckListBox1->GetCount() == 0) {
    DownloadSelectedFiles();
    return;
  }
  ShowPage(TabSheet5);
  FilesButton->SetEnabled(true);
  if (FilesButton->CanFocus()) FilesButton->SetFocus();
  if (AutoRun) {
    WizardPause();
    if (!Closing()) FilesButtonClick(FilesButton);
  }
}

void TWUWIZ::ControlButtonClick(TObject*) {
  ControlButton->SetEnabled(false);
  // The caption carries the decision StartButtonClick made, so StrExit and StrGetUpdate must be
  // different texts: if they were equal, asking for the update would end the wizard.
  if (ControlButton->GetCaption() == StrExit) {
    UpdateDone();
    return;
  }
  if (FNetUpdate->HandleActions() != 0) {
    UpdateDone();
    return;
  }
  std::unique_ptr<TMemoryStream> whatsNew;
  {
    const TWizardStep step(this);
    // The wizard owns the stream and deletes it when the handler ends, after the page has taken
    // its text. A null or empty stream means there is no such page, and the next one is tried.
    whatsNew.reset(FNetUpdate->GetWhatsNewStream());
    if (StepEnded()) return;
  }
  if (whatsNew && whatsNew->GetSize() > 0) {
    LoadTextPage(whatsNew.get(), WhatsNewMemo, WhatsNewRichEdit, true, false);
    ShowPage(TabSheet3);
    NewButton->SetEnabled(true);
    if (NewButton->CanFocus()) NewButton->SetFocus();
    if (AutoRun) {
      WizardPause();
      if (!Closing()) NewButtonClick(NewButton);
    }
    return;
  }
  std::unique_ptr<TMemoryStream> eula;
  {
    const TWizardStep step(this);
    eula.reset(FNetUpdate->GetEULAStream());
    if (StepEnded()) return;
  }
  if (eula && eula->GetSize() > 0) {
    ShowLicencePage(eula.get(), true);
    return;
  }
  OfferFiles(false);
}

void TWUWIZ::NewButtonClick(TObject*) {
  std::unique_ptr<TMemoryStream> eula;
  {
    const TWizardStep step(this);
    eula.reset(FNetUpdate->GetEULAStream());
    if (StepEnded()) return;
  }
  // Without a licence text the page is skipped and the files are offered straight away.
  if (eula && eula->GetSize() > 0) {
    ShowLicencePage(eula.get(), false);
    return;
  }
  OfferFiles(false);
}

void TWUWIZ::RAcceptClick(TObject*) {
  EULAButton->SetEnabled(true);
  EULAButton->SetCaption(RAccept->GetChecked() ? StrNext : StrExit);
  FitButtonToCaption(EULAButton);
}

// With neither choice made nothing happens; the button is off until RAcceptClick enables it.
void TWUWIZ::EULAButtonClick(TObject*) {
  if (RAccept->GetChecked()) OfferFiles(true);
  else if (RNoAccept->GetChecked()) UpdateDone();
}

void TWUWIZ::FilesButtonClick(TObject*) {
  TFileList* files = FNetUpdate->GetFileList();
  // Everything starts selected and only unticked rows are taken out again. Hidden files have no
  // row, so they stay selected and are downloaded along with the visible choice.
  for (int i = 0; i < files->Count(); ++i) files->Items(i)->Selected = true;
  for (int item = 0; item < CheckListBox1->GetCount(); ++item) {
    if (CheckListBox1->GetChecked(item)) continue;
    const auto index = static_cast<int>(reinterpret_cast<std::intptr_t>(CheckListBox1->GetItems()->GetObject(item)));
    if (index >= 0 && index < files->Count()) files->Items(index)->Selected = false;
  }
  // Back to front, because a deletion moves the later files down: going forwards, deleting file 1
  // would turn file 2 into file 1 and pass it by. Afterwards the indices kept in CheckListBox1 no
  // longer fit, so FillFileList has to run before the rows are read again.
  for (int i = files->Count() - 1; i >= 0; --i)
    if (!files->Items(i)->Selected) files->Delete(i);
  if (CheckFileCount()) DownloadSelectedFiles();
}

// More than a test: on an empty list it tells the user and ends the wizard, so a caller that gets
// false has only to return.
bool TWUWIZ::CheckFileCount() {
  if (FNetUpdate->GetFileList()->Count() > 0) return true;
  ShowMessage(StrNoNewFiles);
  UpdateDone();
  return false;
}

void TWUWIZ::DownloadSelectedFiles() {
  FileLabel->SetCaption(String());
  FileProgress->SetPosition(FileProgress->GetMin());
  TotalProgress->SetPosition(TotalProgress->GetMin());
  ShowPage(TabSheet6);
  CancelButton->SetEnabled(true);
  if (CancelButton->CanFocus()) CancelButton->SetFocus();
  // An automatic run offers no Cancel button, but closing the form still cancels the download
  // through NetUpdateCancel.
  if (AutoRun) CancelButton->SetEnabled(false);
  Screen->SetCursor(crHourGlass);
  {
    const TWizardStep step(this);
    const int got = FNetUpdate->GetFileUpdates();
    // Set back before the early return and the message box, which would otherwise leave or show
    // the hourglass.
    Screen->SetCursor(crDefault);
    // Closed or cancelled while the files came: nothing more is asked.
    if (StepEnded()) return;
    if (got == -1) {
      FNetUpdate->Cancel();
      ShowMessage(StrFailedDownload);
    }
    FNetUpdate->UpdateActions();
  }
  Screen->SetCursor(crDefault);
  // Asked again, because a cancel during the message box or UpdateActions comes after StepEnded
  // has answered.
  if (FNetUpdate->Cancelled) {
    UpdateDone();
    return;
  }
  FNetUpdate->StopConnection();
  FNetUpdate->DoSuccess();
  const bool restart = FNetUpdate->AppNeedsRestart();
  const bool silent = FNetUpdate->GetAppSilentRestart();
  // There are three endings: without a restart the last page offers the exit, with an ordinary
  // restart it offers that, and a silent restart shows no last page but goes straight to
  // RestartButtonClick below, without a pause.
  if (!restart) {
    ShowPage(TabSheet7);
    RestartButton->SetCaption(StrExit);
    FitButtonToCaption(RestartButton);
    Label8->SetCaption(String());
    RestartButton->SetEnabled(true);
    if (RestartButton->CanFocus()) RestartButton->SetFocus();
  } else if (!silent) {
    ShowPage(TabSheet7);
    RestartButton->SetEnabled(true);
    if (RestartButton->CanFocus()) RestartButton->SetFocus();
  }
  if (AutoRun || (silent && restart)) {
    if (!silent) WizardPause();
    if (!Closing()) RestartButtonClick(RestartButton);
  }
}

void TWUWIZ::RestartButtonClick(TObject*) {
  // Asks the component and not the caption, so the silent restart, which sets no caption, takes
  // the same way.
  if (FNetUpdate->AppNeedsRestart()) FNetUpdate->DoRestart();
  else Close();
}

// Does not close the form: the click arrives through messages handled inside the running download.
// The flag ends that step, and StepEnded closes the form once the call has come back.
void TWUWIZ::CancelButtonClick(TObject*) {
  Cancelled = true;
  if (FStepsRunning > 0 && FNetUpdate) FNetUpdate->Cancel();
}

// ---- progress and viewing

void TWUWIZ::NetUpdateFileProgress(TObject*, const String& FileName, int Pos, int Size) {
  FileLabel->SetCaption(ExtractFileName(FileName));
  // The maximum goes first: after a file of 100 bytes, a position of 500 in the next one could be
  // cut to the old range.
  FileProgress->SetMax(Size);
  FileProgress->SetPosition(Pos);
  TFileList* files = FNetUpdate->GetFileList();
  // The bar's range is an int; large totals are scaled down together with the position.
  const Int64 total = files->TotalSize();
  // The files already finished plus the part of the current one.
  const Int64 done = files->CompletedSize() + Pos;
  // For a total of 6,000,000,000 the shift ends at 2, as 3,000,000,000 is still above the int
  // range and 1,500,000,000 is not. A position of 3,000,000,000 becomes 750,000,000, which is
  // still half of the bar.
  int shift = 0;
  while ((total >> shift) > INT32_MAX) ++shift;
  TotalProgress->SetMax(static_cast<int>(total >> shift));
  TotalProgress->SetPosition(static_cast<int>(done >> shift));
  // Lets the bars repaint and the Cancel button and the closing work while GetFileUpdates is busy.
  // Handlers of the form can therefore run in the middle of a download.
  if (Application) Application->ProcessMessages();
}

// Writes Cancel in both cases, whatever it held before. Closing() is also true for a form not yet
// shown, so it counts only while a step runs.
void TWUWIZ::NetUpdateCancel(TObject*, bool& Cancel) {
  // A wizard closed while a step runs (its modal loop ends it afterwards)
  // cancels the step.
  Cancel = Cancelled || (FStepsRunning > 0 && Closing());
}

void TWUWIZ::SaveAndOpen(TMemo* Memo, const String& FileName) {
  // Into a folder of our own that outlives the update run: a file of that
  // name in the shared temp folder may be another user's, or a link to one
  // of ours, and the editor reads the file after we return.
  String base = FNetUpdate->TempBase();
  while (base.size() > 1 && base.back() == u'/') base.pop_back();
  // An empty base means the current folder. Trailing slashes were cut above, so "/tmp//" gives
  // "/tmp/nupdate-view-" plus the suffix, while a lone "/" is kept and gets no second slash.
  if (base.empty()) base = u".";
  std::string folder = StringToUtf8(base) + (base == u"/" ? "" : "/") + "nupdate-view-XXXXXX";
  // mkdtemp writes the unique suffix over the X's in place, so folder holds the real name
  // afterwards, and the new folder is open to its owner only. Each view makes another one, so a
  // copy still open in an editor is not overwritten.
  if (!::mkdtemp(folder.data())) throw EFCreateError(u"Cannot create a folder in " + base + u" for " + FileName);
  const String path = Utf8ToString(folder) + u"/" + FileName;
  // UTF-8, as editors here read text: the page may hold any script.
  Memo->GetLines()->SaveToFile(path, TEncoding::UTF8);
  orv::detail::ShellOpen(path, String());
}

// Saves the memo's lines and not the downloaded bytes: changes made by a handler are included, and
// rich text comes out as plain text.
void TWUWIZ::ViewinNotepad1Click(TObject*) { SaveAndOpen(WhatsNewMemo, u"whatsnew.txt"); }
void TWUWIZ::ViewinNotepad2Click(TObject*) { SaveAndOpen(EULAMemo, u"eula.txt"); }
