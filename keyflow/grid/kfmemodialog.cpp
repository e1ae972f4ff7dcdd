// The memo dialog component and its form. The form is built here in code as
// its design describes it (96 dpi); ResizeControls then places the memo and
// the buttons from the window's size on every resize.
#include "keyflow/grid/kfmemodialog.h"

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/data/DB.h"
#include "platform/data/DBFields.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"

// Shows a field's text, or the component's own Lines when no field is linked, in a modal memo and
// writes the edited text back after OK. Execute creates the form, loads the memo and parks font,
// title and bounds in form members; ShowModal then runs FormShow, which applies them, fires the
// init event and starts watching for changes. FormCloseQuery decides whether the window may close,
// and only then does Execute fire the close event and store the text. The form's Memo carries the
// text throughout, so a cancelled dialog stores nothing. The hooks at the end let a grid create,
// run and free the same component for its memo cells.
ORV_COMPONENT_IMPL_PUBLISHED(TkfMemoDialog, TComponent) {
  p.Str("Caption", &TkfMemoDialog::GetCaption, &TkfMemoDialog::SetCaption)
      .Object("DataSource", &TkfMemoDialog::GetDataSource, &TkfMemoDialog::SetDataSource)
      .Str("DataField", &TkfMemoDialog::GetDataField, &TkfMemoDialog::SetDataField)
      .Int("DlgLeft", &TkfMemoDialog::GetDlgLeft, &TkfMemoDialog::SetDlgLeft, 0)
      .Int("DlgTop", &TkfMemoDialog::GetDlgTop, &TkfMemoDialog::SetDlgTop, 0)
      .Int("DlgWidth", &TkfMemoDialog::GetDlgWidth, &TkfMemoDialog::SetDlgWidth, 561)
      .Int("DlgHeight", &TkfMemoDialog::GetDlgHeight, &TkfMemoDialog::SetDlgHeight, 396)
      .Str("UserButton1Caption", &TkfMemoDialog::GetUserButton1Caption, &TkfMemoDialog::SetUserButton1Caption)
      .Str("UserButton2Caption", &TkfMemoDialog::GetUserButton2Caption, &TkfMemoDialog::SetUserButton2Caption)
      .Object("Font", &TkfMemoDialog::GetFont, &TkfMemoDialog::SetFont)
      .Set("MemoAttributes", &TkfMemoDialog::GetMemoAttributes, &TkfMemoDialog::SetMemoAttributes,
           TkfMemoAttributes{mSizeable, mWordWrap})
      .Object("Lines", &TkfMemoDialog::GetLines, &TkfMemoDialog::SetLines)
      .Event("OnUserButton1Click", &TkfMemoDialog::OnUserButton1Click)
      .Event("OnUserButton2Click", &TkfMemoDialog::OnUserButton2Click)
      .Event("OnInitDialog", &TkfMemoDialog::OnInitDialog)
      .Event("OnCloseDialog", &TkfMemoDialog::OnCloseDialog);
}
// Form data creates it by its class name.
ORV_UNIT(TkfMemoDialogClass, UnitLevel::KeyflowGrid, 5, [] { RegisterClass(TkfMemoDialog::StaticClass()); },
         [] { UnRegisterClass(TkfMemoDialog::StaticClass()); });
ORV_CLASS_IMPL(TkfMemoDlg, TForm)

namespace {

// The form's design.
constexpr int kClientWidth = 553;
constexpr int kClientHeight = 361;
// Rectangles are corners, not sizes: the user panel is 237 wide and 363 - 322 = 41 high. That
// height lasts, while FormShow and ResizeControls replace the panel's position and width.
constexpr TRect kMemoBounds{0, 0, 545, 321};
constexpr TRect kUserPanelBounds{0, 322, 237, 363};
constexpr int kUserButtonWidth = 89;
constexpr int kUserButtonHeight = 26;
// Holds only until FormShow, which moves a captioned button to kUserButton1Left or next to its
// neighbour.
constexpr int kUserButton1DesignLeft = 16;
constexpr int kUserButton2DesignLeft = 128;
constexpr int kUserButtonTop = 8;

// ResizeControls: the memo's inset, what the window keeps below it for the
// buttons, and the buttons' gaps.
constexpr int kMemoInset = 6;
constexpr int kMemoSideAllowance = 20;
constexpr int kButtonRowAllowance = 53;
// Counted from the memo's height, not its bottom edge: with the memo's top at 6, the visible gap
// is 17 - 6 = 11 pixels.
constexpr int kButtonsBelowMemo = 17;
constexpr int kButtonGap = 20;
constexpr int kViewerOKRightGap = 25;
// The user-button panel: its gap below the memo, the buttons' insets and gap.
constexpr int kUserPanelBelowMemo = 2;
constexpr int kUserButton1Left = 10;
constexpr int kUserButtonGap = 15;
constexpr int kUserPanelRightInset = 10;

constexpr Char kEscapeChar = u'\x1b';

String MemoChangesWarning() {
  // The fixed English text serves as fallback when there is no global intl component or it has no
  // user messages.
  const TkfIntl* intl = kfGlobalIntl();
  if (intl && intl->GetUserMessages()) return intl->GetUserMessages()->MemoChangesWarning;
  return u"Changes have been made!  Are you sure you wish to cancel?";
}

// The form owns the button but the panel is its parent, so UserButtonPanel must exist before this
// is called and `left` counts from the panel's edge. The button stays hidden until FormShow finds
// a caption for it.
TButton* CreateUserButton(TkfMemoDlg* form, const char16_t* caption, int left) {
  auto* button = CreateComponent<TButton>(form);
  button->SetParent(form->UserButtonPanel);
  button->SetBounds(left, kUserButtonTop, kUserButtonWidth, kUserButtonHeight);
  button->SetCaption(caption);
  button->SetVisible(false);
  return button;
}

int RightEdge(const TControl* control) { return control->GetLeft() + control->GetWidth(); }

// The field a dialog shows, or nullptr when it shows its own Lines.
TField* DialogField(TFieldDataLink* link) {
  TDataSource* source = link->GetDataSource();
  TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
  // An empty field name is no error: the result is nullptr and Execute falls back to Lines, just
  // as with no data source or no data set.
  if (!dataSet || link->GetFieldName().empty()) return nullptr;
  return dataSet->FieldByName(link->GetFieldName());
}

}  // namespace

// ---- TkfMemoDialog

TkfMemoDialog::TkfMemoDialog(TComponent* AOwner)
    : TComponent(AOwner),
      FFont(std::make_unique<TFont>()),
      FDataLink(std::make_unique<TFieldDataLink>()),
      FLines(std::make_unique<TStringList>()) {}

TkfMemoDialog::~TkfMemoDialog() = default;

void TkfMemoDialog::SetFont(TFont* Value) { FFont->Assign(Value); }
TDataSource* TkfMemoDialog::GetDataSource() const { return FDataLink->GetDataSource(); }
void TkfMemoDialog::SetDataSource(TDataSource* Value) { FDataLink->SetDataSource(Value); }
String TkfMemoDialog::GetDataField() const { return FDataLink->GetFieldName(); }
void TkfMemoDialog::SetDataField(const String& Value) { FDataLink->SetFieldName(Value); }

void TkfMemoDialog::SetLines(TStrings* Value) {
  // The text is copied into the dialog's own list, so the caller keeps Value. Handing the list to
  // itself changes nothing.
  if (Value != FLines.get()) FLines->Assign(Value);
}

void TkfMemoDialog::DoInitDialog() {
  // Form is set by FormShow just before this call, so the handler can reach the live form and its
  // memo.
  if (OnInitDialog) OnInitDialog(Form);
}

void TkfMemoDialog::DoCloseDialog() {
  // Runs after OK and cancel alike, before Execute reads the memo, so text the handler changes is
  // still what gets stored on OK.
  if (OnCloseDialog) OnCloseDialog(Form);
}

// True means the dialog was closed with OK, which a viewer also reports although nothing was
// written. The data set is put in edit state but not posted; that is left to the caller.
bool TkfMemoDialog::Execute() {
  bool editable = !FMemoAttributes.Contains(mViewOnly);
  auto form = std::unique_ptr<TkfMemoDlg>(new TkfMemoDlg(Application));
  const TForm* active = Screen ? Screen->GetActiveForm() : nullptr;
  if (active && active->GetFormStyle() == fsStayOnTop) form->SetFormStyle(fsStayOnTop);
  form->CallingComponent = this;
  // Declared after `form`, so it is destroyed first: the dialog's Form pointer is cleared before
  // the form is freed, also when an exception leaves Execute.
  struct TFormReset {
    TkfMemoDialog* dialog;
    ~TFormReset() { dialog->Form = nullptr; }
  } formReset{this};

  TMemo* memo = form->Memo;
  TField* field = DialogField(FDataLink.get());
  if (auto* blob = dynamic_cast<TBlobField*>(field)) {
    // A wide memo travels as one string, other blobs as lines. The write-back below makes the same
    // choice; change the two together.
    if (blob->GetBlobType() == ftWideMemo) {
      memo->SetText(blob->GetAsString());
      memo->SetSelStart(0);
    } else {
      blob->AssignToStrings(memo->GetLines());
    }
  } else if (field) {
    memo->SetText(field->GetAsString());
  } else {
    memo->GetLines()->Assign(FLines.get());
  }
  // A field that cannot take a value turns the dialog into a viewer, whatever
  // its kind: writing it back on OK would only fail.
  if (field && field->GetReadOnly()) editable = false;

  memo->SetWordWrap(FMemoAttributes.Contains(mWordWrap));
  form->SetBorderStyle(FMemoAttributes.Contains(mSizeable) ? bsSizeable : bsDialog);
  // Font and title only wait here; FormShow applies them when the window is first shown.
  form->TempFont->Assign(FFont.get());
  form->TempTitle = FCaption;
  if (!editable) {
    form->CancelBtn->SetVisible(false);
    memo->SetReadOnly(true);
  }
  // Stored as corners, from which FormShow takes the size back: left 100 and width 561 give right
  // 661, and 661 - 100 = 561.
  form->posRect = TRect{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
  // The constructor asks for screen centring. A given position has to switch that off, or it would
  // compete with the bounds FormShow sets.
  if (FLeft > 0 || FTop > 0) form->SetPosition(poDefault);
  form->UserButton1->SetCaption(FUserButton1Caption);
  form->UserButton2->SetCaption(FUserButton2Caption);
  // Nothing to save yet; MemoChange enables the button at the first edit. A viewer keeps OK
  // enabled because it is its only button for closing.
  if (editable) form->OKBtn->SetEnabled(false);

  const TModalResult result = form->ShowModal();
  DoCloseDialog();
  if (result == mrOk && editable) {
    if (field) {
      // The field takes a value only while its data set is in edit state, so this must precede the
      // assignments.
      field->GetDataSet()->Edit();
      if (auto* blob = dynamic_cast<TBlobField*>(field)) {
        if (blob->GetBlobType() == ftWideMemo) blob->SetAsString(memo->GetText());
        else blob->AssignStrings(memo->GetLines());
      } else {
        field->SetAsString(memo->GetText());
      }
    } else {
      FLines->Assign(memo->GetLines());
    }
  }
  return result == mrOk;
}

// ---- TkfMemoDlg

TkfMemoDlg::TkfMemoDlg(TComponent* AOwner) : TForm(AOwner), TempFont(std::make_unique<TFont>()) {
  SetCaption(u"Dialog");
  GetFont()->SetName(u"MS Sans Serif");
  GetFont()->SetHeight(-11);
  GetFont()->SetStyle(TFontStyles{fsBold});
  SetColor(clBtnFace);
  SetPosition(poScreenCenter);
  // The size is set before OnResize is installed, because ResizeControls uses the memo and buttons
  // without a null test and none of them exists yet.
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);

  PopupMenu1 = CreateComponent<TPopupMenu>(this);
  Memo = CreateComponent<TMemo>(this);
  Memo->SetParent(this);
  Memo->SetBounds(kMemoBounds.left, kMemoBounds.top, kMemoBounds.Width(), kMemoBounds.Height());
  Memo->SetScrollBars(ssVertical);
  Memo->SetWantTabs(true);
  Memo->SetPopupMenu(PopupMenu1);
  Memo->SetText(u"Memo");
  Memo->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { MemoKeyDown(s, k, sh); };

  UserButtonPanel = CreateComponent<TPanel>(this);
  UserButtonPanel->SetParent(this);
  UserButtonPanel->SetBounds(kUserPanelBounds.left, kUserPanelBounds.top, kUserPanelBounds.Width(),
                             kUserPanelBounds.Height());
  UserButtonPanel->SetBevelInner(bvRaised);
  UserButtonPanel->SetBevelOuter(bvLowered);
  UserButtonPanel->SetCaption(String());
  UserButtonPanel->SetVisible(false);
  UserButtonPanel->SetTabStop(true);
  UserButton1 = CreateUserButton(this, u"UserButton1", kUserButton1DesignLeft);
  UserButton1->OnClick = [this](TObject* s) { UserButton1Click(s); };
  UserButton2 = CreateUserButton(this, u"UserButton2", kUserButton2DesignLeft);
  UserButton2->OnClick = [this](TObject* s) { UserButton2Click(s); };

  OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
  // From here a resize reaches ResizeControls, which needs OKBtn and CancelBtn too. Nothing may
  // change the form's size until both are created below.
  OnResize = [this](TObject* s) { ResizeControls(s); };
  OnShow = [this](TObject* s) { FormShow(s); };

  OKBtn = CreateIntlDialogButton(this, kfbkOK);
  OKBtn->SetTabOrder(1);
  OKBtn->OnClick = [this](TObject* s) { OKBtnClick(s); };
  CancelBtn = CreateIntlDialogButton(this, kfbkCancel);
  CancelBtn->SetTabOrder(2);
}

// Needs CallingComponent, which Execute sets before ShowModal. The order matters: the user panel
// is made visible before ResizeControls, which skips a hidden one, and change tracking starts
// last.
void TkfMemoDlg::FormShow(TObject*) {
  // A form hidden and shown again keeps its size, its text state and its handlers; the setup runs
  // once.
  if (init) return;
  changed = false;
  init = true;
  SetKeyPreview(true);
  Memo->GetFont()->Assign(TempFont.get());
  SetCaption(TempTitle);
  const int width = posRect.right - posRect.left;
  const int height = posRect.bottom - posRect.top;
  // Left and top both 0 mean "no position given": only the size is applied and the form stays
  // centred.
  if (posRect.left == 0 && posRect.top == 0) {
    SetWidth(width);
    SetHeight(height);
  } else if (posRect.left > 0 || posRect.top > 0) {
    SetBounds(posRect.left, posRect.top, width, height);
  }
  if (!UserButton1->GetCaption().empty() || !UserButton2->GetCaption().empty()) {
    UserButtonPanel->SetTop(Memo->GetTop() + Memo->GetHeight() + kUserPanelBelowMemo);
    UserButtonPanel->SetLeft(Memo->GetLeft() - 1);
    UserButtonPanel->SetVisible(true);
    // The enclosing test guarantees at least one caption, so `last` is set by the time the panel's
    // width is taken from it.
    TButton* last = nullptr;
    if (!UserButton1->GetCaption().empty()) {
      UserButton1->SetLeft(kUserButton1Left);
      UserButton1->SetVisible(true);
      last = UserButton1;
    }
    if (!UserButton2->GetCaption().empty()) {
      // With both buttons the second starts at 10 + 89 + 15 = 114 and the panel becomes 114 + 89 +
      // 10 = 213 wide. Alone it starts at 15, for a panel width of 114.
      UserButton2->SetLeft((UserButton1->GetVisible() ? RightEdge(UserButton1) : 0) + kUserButtonGap);
      UserButton2->SetVisible(true);
      last = UserButton2;
    }
    UserButtonPanel->SetWidth(RightEdge(last) + kUserPanelRightInset);
  }
  const TkfIntl* intl = kfGlobalIntl();
  GetFont()->SetStyle(intl ? intl->DialogFontStyle : TFontStyles{});
  // The buttons are placed (and shown) now: the form need not change its
  // size on the way to the screen, which is what places them otherwise.
  ResizeControls(this);
  CallingComponent->Form = this;
  CallingComponent->DoInitDialog();
  // Text put in by the init handler counts as the starting state: it neither triggers the cancel
  // warning nor, as OnChange is attached only afterwards, enables OK.
  Memo->SetModified(false);
  Memo->OnChange = [this](TObject* s) { MemoChange(s); };
}

void TkfMemoDlg::ResizeControls(TObject*) {
  // GetHeight is the outer window height, so caption and borders come off along with the button
  // row. With a dialog frame of 3 and a caption of 19 this is 6 + 19 + 53 = 78, and a window 396
  // high leaves 318 before the Vista deduction.
  const int frame = 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION) + kButtonRowAllowance;
  if (kfIsVistaOrLater()) {
    const int sizing = GetSystemMetrics(SM_CXFRAME);
    Memo->SetWidth(GetWidth() - sizing - kMemoSideAllowance);
    Memo->SetHeight(GetHeight() - frame - GetSystemMetrics(SM_CYFRAME));
  } else {
    Memo->SetWidth(GetWidth() - kMemoSideAllowance);
    Memo->SetHeight(GetHeight() - frame);
  }
  Memo->SetLeft(kMemoInset);
  Memo->SetTop(kMemoInset);
  OKBtn->SetTop(Memo->GetHeight() + kButtonsBelowMemo);
  CancelBtn->SetTop(Memo->GetHeight() + kButtonsBelowMemo);
  if (UserButtonPanel->GetVisible()) UserButtonPanel->SetTop(Memo->GetTop() + Memo->GetHeight() + kUserPanelBelowMemo);
  // Read-only marks the viewer, whose Cancel button Execute has hidden. OK moves to the right when
  // user buttons take the left side, otherwise it is centred under the memo.
  if (Memo->GetReadOnly()) {
    const bool userButtons = !UserButton1->GetCaption().empty() || !UserButton2->GetCaption().empty();
    if (userButtons) OKBtn->SetLeft(RightEdge(Memo) - OKBtn->GetWidth() - kViewerOKRightGap);
    else OKBtn->SetLeft(Memo->GetLeft() + Memo->GetWidth() / 2 - OKBtn->GetWidth() / 2);
  } else {
    // Both positions use OK's width, so the buttons are taken to be equally wide. For a memo 541
    // wide and buttons of 80, OK starts at 341 and Cancel at 441, which leaves the gap of 20
    // between them.
    OKBtn->SetLeft(Memo->GetWidth() - 2 * (OKBtn->GetWidth() + kButtonGap));
    CancelBtn->SetLeft(Memo->GetWidth() - OKBtn->GetWidth() - kButtonGap);
    CancelBtn->SetVisible(true);
  }
  OKBtn->SetVisible(true);
}

void TkfMemoDlg::MemoChange(TObject*) { OKBtn->SetEnabled(true); }

void TkfMemoDlg::MemoKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  // The shortcut bypasses the button, so it must call OKBtnClick itself; without those flags
  // FormCloseQuery would ask about discarding the changes. It also works while OK is still
  // disabled.
  if ((Key == VK_RETURN && Shift.Contains(ssCtrl)) || Key == VK_F2) {
    SetModalResult(mrOk);
    OKBtnClick(this);
  } else if (Key == VK_ESCAPE) {
    // Closing still goes through FormCloseQuery, so Esc after an edit brings up the warning.
    SetModalResult(mrCancel);
  }
}

void TkfMemoDlg::KeyPress(Char& Key) {
  if (Key == kEscapeChar) {
    // The key-down has done the work; the character that follows it is dropped before the memo or
    // the inherited handling sees it. This relies on the key preview set in FormShow.
    Key = 0;
    return;
  }
  TForm::KeyPress(Key);
}

void TkfMemoDlg::OKBtnClick(TObject*) {
  allowClose = true;
  OKBtnpressed = true;
}

void TkfMemoDlg::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = true;
  // Every way out other than OK, including the window's close box, asks first when the text was
  // edited. Answering No keeps the form open.
  if (Memo->GetModified() && !OKBtnpressed) {
    if (MessageDlg(MemoChangesWarning(), mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes)
      SetModalResult(mrCancel);
    else
      CanClose = false;
  } else if (OKBtnpressed && !allowClose) {
    CanClose = false;
  }
  // Each attempt to close is judged anew: an OK press that did not close the form must not silence
  // the warning next time.
  OKBtnpressed = false;
}

void TkfMemoDlg::UserButton1Click(TObject*) {
  // The handler gets the form and the memo. The click itself sets no modal result, so the dialog
  // stays open unless the handler closes it.
  if (CallingComponent && CallingComponent->OnUserButton1Click) CallingComponent->OnUserButton1Click(this, Memo);
}

void TkfMemoDlg::UserButton2Click(TObject*) {
  if (CallingComponent && CallingComponent->OnUserButton2Click) CallingComponent->OnUserButton2Click(this, Memo);
}

// ---- the grid's memo cells

TkfGridMemoDialogHooks kfMemoDialogHooks() {
  TkfGridMemoDialogHooks hooks;
  hooks.Create = [](const TkfGridMemoDialogRequest& request) -> TkfMemoDialog* {
    // Created without an owner, so nothing else frees it: whoever calls Create must hand the
    // dialog to Free when done.
    auto* dialog = new TkfMemoDialog(nullptr);
    dialog->SetDataSource(request.DataSource);
    dialog->SetDataField(request.DataField);
    dialog->SetMemoAttributes(request.MemoAttributes);
    dialog->SetCaption(request.Caption);
    // The font is optional in a request; without one the dialog keeps the font it was constructed
    // with.
    if (request.Font) dialog->SetFont(request.Font);
    dialog->SetDlgLeft(request.DlgLeft);
    return dialog;
  };
  hooks.Execute = [](TkfMemoDialog* dialog) { return dialog->Execute(); };
  hooks.Free = [](TkfMemoDialog* dialog) { delete dialog; };
  return hooks;
}

void kfRegisterMemoDialogWithGrid() { kfRegisterGridMemoDialog(kfMemoDialogHooks()); }
