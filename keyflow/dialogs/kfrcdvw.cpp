// The record view dialog: its settings, Execute (the form's panels, the
// navigator, OK and Cancel; the fields are placed by kfrcdvwlayout.cpp), the
// form's handlers (keys, close rules, giving borrowed controls back), and the
// small classes of the form.
#include "keyflow/dialogs/kfrcdvw.h"

#include <algorithm>

#include "keyflow/common/KFEditFrame.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/lookup/kfdblook.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DB.h"
#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ScrollBox.h"
#include "platform/win/WinUser.h"

// Shows the current record of a dataset as a form of edit controls and settles what happens to
// that record when the form closes. Execute checks the dataset, builds the form from panels,
// navigator, buttons and scroll box, has a layout method place the field controls, then shows the
// form modally or not. The buttons and keys record in CloseAction how the form is closing;
// FormCloseQuery turns that into a modal result, and FormClose posts or cancels by it.
// RecordViewForm, FControlList, FLabelList and CustomControlList are shared by these steps.
// Controls borrowed from the program must go back before FormGone forgets the form and before the
// form is deleted.
ORV_ENUM_TYPEINFO(TNavigateBtn, u"nbFirst", u"nbPrior", u"nbNext", u"nbLast", u"nbInsert", u"nbDelete", u"nbEdit",
                  u"nbPost", u"nbCancel", u"nbRefresh")
ORV_SET_TYPEINFO(TNavButtonSet, TNavigateBtn)
ORV_ENUM_TYPEINFO(TkfRecordViewStyle, u"rvsVertical", u"rvsHorizontal")
ORV_ENUM_TYPEINFO(TkfRecordViewOption, u"rvoHideReadOnly", u"rvoHideCalculated", u"rvoHideNavigator",
                  u"rvoUseCustomControls", u"rvoShortenEditBox", u"rvoModalForm", u"rvoStayOnTopForm",
                  u"rvoConsistentEditWidth", u"rvoEnterToTab", u"rvoConfirmCancel", u"rvoCloseIsCancel",
                  u"rvoMaximizeMemoWidth", u"rvoSetControlMinWidth", u"rvoUseDateTimePicker",
                  u"rvoLabelsBeneathControl")
ORV_SET_TYPEINFO(TkfRecordViewOptions, TkfRecordViewOption)
ORV_ENUM_TYPEINFO(TkfRecordViewControlOption, u"rvcTransparentLabels", u"rvcTransparentButtons", u"rvcFlatButtons")
ORV_SET_TYPEINFO(TkfRecordViewControlOptions, TkfRecordViewControlOption)
ORV_ENUM_TYPEINFO(TkfRecordViewOKCancelOption, u"rvokShowOKCancel", u"rvokAutoPostRec", u"rvokAutoCancelRec")
ORV_SET_TYPEINFO(TkfRecordViewOKCancelOptions, TkfRecordViewOKCancelOption)

ORV_CLASS_IMPL_PUBLISHED(TkfMargin, TPersistent) {
  p.Int("BottomOffset", &TkfMargin::GetBottomOffset, &TkfMargin::SetBottomOffset, 5)
      .Int("TopOffset", &TkfMargin::GetTopOffset, &TkfMargin::SetTopOffset, 5)
      .Int("LeftOffset", &TkfMargin::GetLeftOffset, &TkfMargin::SetLeftOffset, 5)
      .Int("RightOffset", &TkfMargin::GetRightOffset, &TkfMargin::SetRightOffset, 5);
}
ORV_CLASS_IMPL_PUBLISHED(TkfVertEditSpacing, TPersistent) {
  p.Int("BetweenLabelEdit", &TkfVertEditSpacing::GetBetweenLabelEdit, &TkfVertEditSpacing::SetBetweenLabelEdit, 5)
      .Int("BetweenRow", &TkfVertEditSpacing::GetBetweenRow, &TkfVertEditSpacing::SetBetweenRow, 2);
}
ORV_CLASS_IMPL_PUBLISHED(TkfHorzEditSpacing, TPersistent) {
  p.Int("BetweenLabelEdit", &TkfHorzEditSpacing::GetBetweenLabelEdit, &TkfHorzEditSpacing::SetBetweenLabelEdit, 1)
      .Int("BetweenEditsInRow", &TkfHorzEditSpacing::GetBetweenEditsInRow, &TkfHorzEditSpacing::SetBetweenEditsInRow,
           5)
      .Int("BetweenRow", &TkfHorzEditSpacing::GetBetweenRow, &TkfHorzEditSpacing::SetBetweenRow, 2)
      .Int("LabelIndent", &TkfHorzEditSpacing::GetLabelIndent, &TkfHorzEditSpacing::SetLabelIndent, 1);
}
ORV_CLASS_IMPL_PUBLISHED(TkfEditSpacing, TPersistent) {
  // With no setter the two groups can be changed member by member but not replaced. The dialog
  // publishes EditSpacing, Margin and FormPosition the same way.
  p.Object("HorizontalView", &TkfEditSpacing::GetHorizontalView, nullptr)
      .Object("VerticalView", &TkfEditSpacing::GetVerticalView, nullptr);
}
ORV_COMPONENT_IMPL_PUBLISHED(TkfRecordViewDialog, TkfCustomDialog) {
  using D = TkfRecordViewDialog;
  p.Str("Caption", &D::GetCaption, &D::SetCaption)
      .StoredUnless(u"Record View")
      .Object("DataSource", &D::GetDataSource, &D::SetDataSource)
      .Object("Controller", &D::GetController, &D::SetController)
      .Object("Selected", &D::GetSelected, &D::SetSelected)
      .Object("EditSpacing", &D::GetEditSpacing, nullptr)
      .Object("Margin", &D::GetMargin, nullptr)
      .Object("FormPosition", &D::GetFormPosition, nullptr)
      .Enum("BorderStyle", &D::GetBorderStyle, &D::SetBorderStyle, bsSizeable)
      .Set("Options", &D::GetOptions, &D::SetOptions,
           TkfRecordViewOptions{rvoUseCustomControls, rvoShortenEditBox, rvoModalForm, rvoConfirmCancel,
                                rvoCloseIsCancel, rvoMaximizeMemoWidth, rvoUseDateTimePicker})
      .Set("ControlOptions", &D::GetControlOptions, &D::SetControlOptions, TkfRecordViewControlOptions{})
      .Set("OKCancelOptions", &D::GetOKCancelOptions, &D::SetOKCancelOptions,
           TkfRecordViewOKCancelOptions{rvokShowOKCancel, rvokAutoPostRec, rvokAutoCancelRec})
      .Object("Font", &D::GetFont, &D::SetFont)
      .Object("LabelFont", &D::GetLabelFont, &D::SetLabelFont)
      .Int("ReadOnlyColor", &D::GetReadOnlyColor, &D::SetReadOnlyColor, clInactiveCaptionText, TypeInfoColor())
      .Enum("Style", &D::GetStyle, &D::SetStyle, rvsVertical)
      .Object("Menu", &D::GetMenu, &D::SetMenu)
      .Set("NavigatorButtons", &D::GetNavigatorButtons, &D::SetNavigatorButtons,
           TkfNavButtonNavStylesEx{nbsFirst, nbsPrior, nbsNext, nbsLast, nbsInsert, nbsDelete, nbsEdit, nbsPost,
                                   nbsCancel, nbsRefresh, nbsPriorPage, nbsNextPage, nbsSaveBookmark,
                                   nbsRestoreBookmark})
      .Bool("NavigatorFlat", &D::GetNavigatorFlat, &D::SetNavigatorFlat, true)
      .Object("Navigator", &D::GetNavigator, &D::SetNavigator)
      .Object("ControlType", &D::GetControlType, &D::SetControlType)
      .Object("PictureMasks", &D::GetPictureMasks, &D::SetPictureMasks)
      .Bool("ControlInfoInDataSet", &D::GetControlInfoInDataSet, &D::SetControlInfoInDataSet, true)
      .Bool("PictureMaskFromDataSet", &D::GetPictureMaskFromDataSet, &D::SetPictureMaskFromDataSet, true)
      .Int("LinesPerMemoControl", &D::GetLinesPerMemoControl, &D::SetLinesPerMemoControl, 2)
      .Set("NavigatorVisibleButtons", &D::GetNavigatorVisibleButtons, &D::SetNavigatorVisibleButtons,
           TNavButtonSet{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh})
      .Object("EditFrame", &D::GetEditFrame, &D::SetEditFrame)
      .Event("OnBeforeCreateControl", &D::OnBeforeCreateControl)
      .Event("OnAfterCreateControl", &D::OnAfterCreateControl)
      .Event("OnSetControlEffects", &D::OnSetControlEffects)
      .Event("OnInitDialog", &D::OnInitDialog)
      .Event("OnCloseDialog", &D::OnCloseDialog)
      .Event("OnResizeDialog", &D::OnResizeDialog)
      .Event("OnCancelWarning", &D::OnCancelWarning);
}
// Registered by class name, so that the navigator finds and creates it without linking to it.
// The dialog's check box and picture control are registered too: a form may
// hold them as any data-aware control.
ORV_UNIT(kfrcdvw, UnitLevel::KeyflowRichEdit, 50,
         [] {
           RegisterClasses(
               {TkfRecordViewDialog::StaticClass(), TkfDBCheckBox::StaticClass(), TkfDBImage::StaticClass()});
         },
         [] {
           // Unregisters in the reverse order of the registration above.
           UnRegisterClass(TkfDBImage::StaticClass());
           UnRegisterClass(TkfDBCheckBox::StaticClass());
           UnRegisterClass(TkfRecordViewDialog::StaticClass());
         });
ORV_CLASS_IMPL(TkfRecordViewForm, TForm)
ORV_COMPONENT_IMPL_PUBLISHED(TkfDBCheckBox, TCheckBox) {
  p.Object("DataSource", &TkfDBCheckBox::GetDataSource, &TkfDBCheckBox::SetDataSource)
      .Str("DataField", &TkfDBCheckBox::GetDataField, &TkfDBCheckBox::SetDataField)
      .Str("ValueChecked", &TkfDBCheckBox::GetValueChecked, &TkfDBCheckBox::SetValueChecked)
      .StoredUnless(u"True")
      .Str("ValueUnchecked", &TkfDBCheckBox::GetValueUnchecked, &TkfDBCheckBox::SetValueUnchecked)
      .StoredUnless(u"False");
}
ORV_CLASS_IMPL(TkfLabel, TLabel)
ORV_CLASS_IMPL(TkfDBEditMemo, TkfDBCustomEdit)
ORV_CLASS_IMPL(TkfMemoDialogPopup, TkfMemoDialog)

namespace {

// The form's design, and the places of the navigator and the buttons.
constexpr int kFormClientWidth = 334;
constexpr int kFormClientHeight = 328;
constexpr int kNavigatorLeft = 8;
constexpr int kNavigatorTop = 8;
constexpr int kNavigatorHeight = 25;
// A flat navigator sits at top 1 in a panel of 25 + 2 = 27 pixels; a raised one sits at 8 in a
// panel of 8 + 25 + 8 = 41.
constexpr int kFlatNavigatorTop = 1;
constexpr int kFlatNavigatorPanelExtra = 2;
// Taken off the panel's width for the navigator: it starts at 8, so 2 pixels stay free at its
// right.
constexpr int kNavigatorWidthInset = 10;
constexpr int kRecordPanelBorder = 4;
constexpr int kScrollBoxInset = 6;
constexpr int kButtonPanelExtra = 10;
constexpr int kButtonTopExtra = 5;
// OK and Cancel from the right edge, and side by side at the left when the
// form is too narrow for that.
constexpr int kOKRightGap = 36;
// These gaps fit together. With buttons of equal width, 36 - 23 leaves 13 pixels between OK and
// Cancel, and the narrow placement leaves the same 13 through 18 - 5.
constexpr int kCancelRightGap = 23;
constexpr int kButtonsMinGap = 31;
constexpr int kNarrowOKLeft = 5;
constexpr int kNarrowCancelGap = 18;

// The text comes from the global international settings when they exist and hold user messages;
// otherwise the English sentence below is used.
String ExitWarning() {
  const TkfIntl* intl = kfGlobalIntl();
  if (intl && intl->GetUserMessages()) return intl->GetUserMessages()->RecordViewExitWarning;
  return u"Changes have been made!  Do you wish to save your changes?";
}

// Reads an object property by its published name, so callers need not know the control's class.
// The result is null when the object is null, has no such property, or holds something there that
// is not a T.
template <typename T>
T* ObjectProp(TObject* obj, const char16_t* name) {
  if (!obj || !GetPropInfo(obj, name)) return nullptr;
  return dynamic_cast<T*>(GetObjectProp(obj, name));
}

// Whether a control takes Enter or Tab itself: its published flag, else the memo classes' own.
bool Wants(TWinControl* control, bool returns) {
  if (!control) return false;
  const char16_t* name = returns ? u"WantReturns" : u"WantTabs";
  // A published flag decides alone, even when it is false; the casts below serve classes that do
  // not publish one.
  if (GetPropInfo(control, name)) return GetOrdProp(control, name) != 0;
  if (auto* memo = dynamic_cast<TCustomMemo*>(control)) return returns ? memo->GetWantReturns() : memo->GetWantTabs();
  // A mask edit can ask for Enter here but not for Tab, so a question about tabs gets false.
  if (auto* edit = dynamic_cast<TkfCustomMaskEdit*>(control)) return returns && edit->GetWantReturns();
  return false;
}

// Asks the window itself for its modify flag. A control that is not windowed, or whose window has
// not been created yet, counts as unchanged.
bool HoldsChange(TControl* control) {
  auto* win = dynamic_cast<TWinControl*>(control);
  return win && win->HandleAllocated() && SendMessage(win->GetHandle(), EM_GETMODIFY, 0, 0) != 0;
}

}  // namespace

// ---- settings objects

namespace {
// Makes a form in the designer lay itself out again by sending it a size message with its present
// size. Nothing is sent at run time, while the owner is loading, while it is not showing, or when
// there is no owner.
void Resize(TWinControl* owner) {
  if (owner && owner->ComponentState().Contains(csDesigning) && !owner->ComponentState().Contains(csLoading) &&
      owner->Showing())
    SendMessage(owner->GetHandle(), WM_SIZE, 0, MAKELPARAM(owner->GetWidth(), owner->GetHeight()));
}
}  // namespace

// The field is written before Resize, because SendMessage returns only after the size message is
// handled and the handler must find the new value.
void TkfMargin::Store(int& field, int value) {
  field = value;
  Resize(Owner);
}
void TkfVertEditSpacing::Store(int& field, int value) {
  field = value;
  Resize(Owner);
}
void TkfHorzEditSpacing::Store(int& field, int value) {
  field = value;
  Resize(Owner);
}

TkfEditSpacing::TkfEditSpacing()
    : FHorizontalView(std::make_unique<TkfHorzEditSpacing>()), FVerticalView(std::make_unique<TkfVertEditSpacing>()) {}
TkfEditSpacing::~TkfEditSpacing() = default;

// ---- TkfRecordViewDialog

TkfRecordViewDialog::TkfRecordViewDialog(TComponent* AOwner)
    : TkfCustomDialog(AOwner),
      FSelected(std::make_unique<TStringList>()),
      FEditSpacing(std::make_unique<TkfEditSpacing>()),
      FMargin(std::make_unique<TkfMargin>()),
      FFormPosition(std::make_unique<TkfFormPosition>()),
      FDataLink(std::make_unique<TDataLink>()),
      FFont(std::make_unique<TFont>()),
      FLabelFont(std::make_unique<TFont>()),
      FControlType(std::make_unique<TStringList>()),
      FPictureMasks(std::make_unique<TStringList>()),
      FDefaultEditFrame(std::make_unique<TkfEditFrame>(nullptr)) {}

// Runs the clean-up for a form that is still open when the dialog goes. The form's handlers
// capture this dialog, so the form may not outlive it. When the application itself is being
// destroyed the form is left alone, since Application owns it.
TkfRecordViewDialog::~TkfRecordViewDialog() {
  if (RecordViewForm && !(Application && Application->ComponentState().Contains(csDestroying))) {
    // A copy is needed because FormGone clears RecordViewForm before the form is deleted.
    TkfRecordViewForm* form = RecordViewForm;
    // Activate and Deactivate of the form look at DlgComponent, and must not reach a dialog that
    // is being destroyed.
    form->DlgComponent = nullptr;
    ReturnBorrowedNavigator();
    ReturnCustomControls();
    FormGone();
    delete form;
  }
}

TDataSource* TkfRecordViewDialog::GetDataSource() const { return FDataLink->GetDataSource(); }
void TkfRecordViewDialog::SetDataSource(TDataSource* Value) {
  FDataLink->SetDataSource(Value);
  // Asks for notice of the source's end, on which Notification clears the link.
  if (Value) Value->FreeNotification(this);
}
TDataSet* TkfRecordViewDialog::GetPrimaryDataSet() {
  TDataSource* source = GetDataSource();
  return source ? source->GetDataSet() : nullptr;
}

void TkfRecordViewDialog::SetSelected(TStrings* Value) { FSelected->Assign(Value); }
void TkfRecordViewDialog::SetFont(TFont* Value) { FFont->Assign(Value); }
void TkfRecordViewDialog::SetLabelFont(TFont* Value) { FLabelFont->Assign(Value); }
void TkfRecordViewDialog::SetControlType(TStrings* Value) { FControlType->Assign(Value); }
void TkfRecordViewDialog::SetPictureMasks(TStrings* Value) { FPictureMasks->Assign(Value); }
void TkfRecordViewDialog::SetEditFrame(TkfEditFrame* Value) { FDefaultEditFrame->Assign(Value); }

// A navigator given here is hidden in its own place; Execute shows it inside the form, and
// ReturnBorrowedNavigator hides it again.
void TkfRecordViewDialog::SetNavigator(TWinControl* Value) {
  if (Value == FNavigator) return;
  FNavigator = Value;
  if (FNavigator) {
    FNavigator->FreeNotification(this);
    FNavigator->SetVisible(false);
  }
}

void TkfRecordViewDialog::SetMenu(TMainMenu* Value) {
  if (Value == FMenu) return;
  FMenu = Value;
  if (FMenu) FMenu->FreeNotification(this);
}

// Copies the controller's frame settings into the default edit frame. Setting null drops the
// controller but leaves the frame settings copied earlier.
void TkfRecordViewDialog::SetController(TkfController* Value) {
  FController = Value;
  if (FController) {
    FController->FreeNotification(this);
    FDefaultEditFrame->Assign(FController->GetFrame());
  }
}

// Clears the pointers to components that are being destroyed, so that later steps do not use them.
void TkfRecordViewDialog::Notification(TComponent* AComponent, TOperation Operation) {
  TkfCustomDialog::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == GetDataSource()) FDataLink->SetDataSource(nullptr);
  if (AComponent == FNavigator) FNavigator = nullptr;
  if (AComponent == FController) FController = nullptr;
  if (AComponent == FMenu) FMenu = nullptr;
  // Entries are blanked but stay in the list. ReturnCustomControls passes over an entry without a
  // control, and gives a control whose old parent is gone a null parent.
  for (auto& item : CustomControlList)
    if (item->OldParent == AComponent) item->OldParent = nullptr;
  for (auto& item : CustomControlList)
    if (item->control == AComponent) item->control = nullptr;
}

bool TkfRecordViewDialog::IsSingleLineEdit(TControl* Control) {
  return dynamic_cast<TkfDBEdit*>(Control) || dynamic_cast<TkfDBDateTimePicker*>(Control);
}

// Without a handler Accept keeps the value the caller gave it.
void TkfRecordViewDialog::DoBeforeCreateControl(TkfRecordViewForm* Form, TField* Field, bool& Accept) {
  if (OnBeforeCreateControl) OnBeforeCreateControl(Form, Field, Accept);
}

// Runs for labels as well as for field controls. It applies the dialog's button and frame settings
// first and calls OnAfterCreateControl afterwards, so a handler can override them.
void TkfRecordViewDialog::DoAfterCreateControl(TkfRecordViewForm* Form, TField* Field, TControl* Control) {
  const bool isLabel = dynamic_cast<TLabel*>(Control) != nullptr;
  // One entry goes in for each control that is not a label, null included when CurLabel is null,
  // because FormShow pairs this list with FControlList by index.
  if (!isLabel) FLabelList.push_back(CurLabel);
  auto* effects = ObjectProp<TkfButtonEffects>(Control, u"ButtonEffects");
  if (effects) {
    effects->SetTransparent(FControlOptions.Contains(rvcTransparentButtons));
    effects->SetFlat(FControlOptions.Contains(rvcFlatButtons));
  }
  if (auto* frame = ObjectProp<TkfEditFrame>(Control, u"Frame")) {
    frame->Assign(FDefaultEditFrame.get());
    // The effects argument is null for a control that has a frame but no ButtonEffects property,
    // so handlers have to allow for that.
    DoSetControlEffects(Form, Field, Control, frame, effects);
  }
  if (OnAfterCreateControl) OnAfterCreateControl(Form, Field, Control);
  if (!isLabel && CurLabel && FStyle == rvsHorizontal && FOptions.Contains(rvoLabelsBeneathControl)) {
    // The control takes the label's place and the label goes under it. With a label at 40, a
    // control 21 high and a spacing of 1, the control moves to 40 and the label to 40 + 21 + 1 - 1
    // = 61. The control has to move first, since the label's top is worked out from it.
    Control->SetTop(CurLabel->GetTop());
    CurLabel->SetTop(Control->GetTop() + Control->GetHeight() +
                     FEditSpacing->GetHorizontalView()->GetBetweenLabelEdit() - 1);
  }
}

void TkfRecordViewDialog::DoSetControlEffects(TkfRecordViewForm* Form, TField* Field, TControl* Control,
                                              TkfEditFrame* Frame, TkfButtonEffects* ButtonEffects) {
  if (OnSetControlEffects) OnSetControlEffects(Form, Field, Control, Frame, ButtonEffects);
}

void TkfRecordViewDialog::DoInitDialog(TkfRecordViewForm* Form) {
  if (OnInitDialog) OnInitDialog(Form);
}

void TkfRecordViewDialog::DoCloseDialog(TkfRecordViewForm* Form) {
  if (OnCloseDialog) OnCloseDialog(Form);
}

void TkfRecordViewDialog::DoCancelWarning(bool& CanClose) {
  if (OnCancelWarning) OnCancelWarning(RecordViewForm, CanClose);
}

void TkfRecordViewDialog::OKBtnClick(TObject*) {
  // Must be set before Close: FormCloseQuery reads CloseAction and sets the modal result from it
  // again.
  CloseAction = rvcOK;
  RecordViewForm->SetModalResult(mrOk);
  RecordViewForm->Close();
}

void TkfRecordViewDialog::CancelBtnClick(TObject*) {
  // As for OK, this comes before Close; FormCloseQuery may still ask the user and keep the form
  // open.
  CloseAction = rvcCancel;
  RecordViewForm->SetModalResult(mrCancel);
  RecordViewForm->Close();
}

TkfDBEdit* TkfRecordViewDialog::CreateEditControl(TComponent* AOwner) { return CreateComponent<TkfDBEdit>(AOwner); }

// For a modal form the result is true when it closed with OK. A form shown without waiting gives
// true at once, whatever the user does later. False also comes back when there is no active
// dataset, or when the form was already open and is just shown again.
bool TkfRecordViewDialog::Execute() {
  TDataSource* source = GetDataSource();
  TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
  if (!dataSet) {
    MessageDlg(u"DataSource or DataSource.DataSet not defined.", mtWarning, TMsgDlgButtons{mbOK});
    return false;
  }
  if (!dataSet->GetActive()) {
    MessageDlg(u"DataSet must be active.", mtWarning, TMsgDlgButtons{mbOK});
    return false;
  }
  // The part of the form's outer width that edits cannot use: both side frames and 12 pixels more.
  // A frame of 4 gives 2 * 4 + 12 = 20; FormResize subtracts it.
  FixedEditWidthConst = 2 * GetSystemMetrics(SM_CXFRAME) + 12;
  // The value for a close that comes through neither button. It is set before the test for an open
  // form, so a form shown again starts with it too.
  CloseAction = rvcControlMenuClose;
  if (RecordViewForm) {
    RecordViewForm->Show();
    return false;
  }

  auto* form = new TkfRecordViewForm(Application);
  // Set before the form is filled, because the clean-up in the catch block below finds the form
  // through this member.
  RecordViewForm = form;
  form->SetBorderStyle(FBorderStyle);
  form->DlgComponent = this;
  form->SetCaption(FCaption);
  form->GetFont()->Assign(FFont.get());
  // Key preview lets FormKeyDown see Enter, Tab and Escape before the active control does.
  form->SetKeyPreview(true);
  form->OnShow = [this](TObject* s) { FormShow(s); };
  form->OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  form->OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
  form->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  FControlList.clear();
  FLabelList.clear();

  try {
    // The menu's bar stands in the client area above everything else, so the
    // record panel's top, and with it the form's height, includes it.
    if (FMenu && FMenu->GetItems()->Count() > 0) {
      form->MenuBar = CreateComponent<TMenuBar>(form);
      form->MenuBar->SetParent(form);
      form->MenuBar->SetAlign(alTop);
      form->MenuBar->SetMenu(FMenu);
    }
    if (!FOptions.Contains(rvoHideNavigator)) {
      form->NavigatorPanel = CreateComponent<TPanel>(form);
      form->NavigatorPanel->SetParent(form);
      // Below the menu's bar: top-aligned controls keep the order of their tops.
      if (form->MenuBar) form->NavigatorPanel->SetTop(form->MenuBar->GetTop() + form->MenuBar->GetHeight());
      form->NavigatorPanel->SetAlign(alTop);
      form->NavigatorPanel->SetCaption(String());
      form->NavigatorPanel->SetTabOrder(0);
      TWinControl* navigator = FNavigator;
      if (navigator) {
        // Kept so that ReturnBorrowedNavigator can put the navigator back under its own parent.
        FOldNavParent = navigator->GetParent();
        navigator->SetVisible(true);
      } else {
        // This one is owned by the form and goes with it. It is not FNavigator, which is how
        // ReturnBorrowedNavigator knows to leave it alone.
        navigator = kfCreateRecordViewNavigator(form, this);
      }
      form->Navigator = navigator;
      navigator->SetParent(form->NavigatorPanel);
      navigator->SetBounds(kNavigatorLeft, kNavigatorTop, navigator->GetWidth(), kNavigatorHeight);
      kfSetControlDataSource(navigator, source);
      navigator->SetTabOrder(0);
      // Flat is read by its published name, since the navigator is known here as no more than a
      // TWinControl.
      const bool flat = GetPropInfo(navigator, u"Flat") && GetOrdProp(navigator, u"Flat") != 0;
      if (flat) {
        navigator->SetTop(kFlatNavigatorTop);
        form->NavigatorPanel->SetHeight(navigator->GetHeight() + kFlatNavigatorPanelExtra);
      } else {
        form->NavigatorPanel->SetHeight(navigator->GetTop() + navigator->GetHeight() + kNavigatorTop);
      }
    }
    form->RecordPanel = CreateComponent<TPanel>(form);
    form->RecordPanel->SetName(u"RecordPanel");
    form->RecordPanel->SetParent(form);
    form->RecordPanel->SetAlign(alClient);
    form->RecordPanel->SetBevelInner(bvLowered);
    form->RecordPanel->SetBorderWidth(kRecordPanelBorder);
    form->RecordPanel->SetCaption(String());
    form->RecordPanel->SetTabOrder(1);
    if (FOKCancelOptions.Contains(rvokShowOKCancel)) {
      form->ButtonPanel = CreateComponent<TPanel>(form);
      form->ButtonPanel->SetName(u"UserPanel");
      form->ButtonPanel->SetParent(form);
      form->ButtonPanel->SetAlign(alBottom);
      form->ButtonPanel->SetCaption(String());
      OKBtn = CreateIntlDialogButton(form, kfbkOK);
      CancelBtn = CreateIntlDialogButton(form, kfbkCancel);
      for (TButton* button : {OKBtn, CancelBtn}) {
        button->SetParent(form->ButtonPanel);
        button->SetTabStop(false);
        // With a modal result of its own a button would end the form by itself; closing has to go
        // through the click handlers, which set CloseAction.
        button->SetModalResult(mrNone);
        button->SetTop(GetSystemMetrics(SM_CYDLGFRAME) + kButtonTopExtra);
        button->SetVisible(true);
      }
      // When Enter is meant to move between fields, OK must not be the default button, or it would
      // take the key.
      OKBtn->SetDefault(!FOptions.Contains(rvoEnterToTab));
      // Escape is left to FormKeyDown, which first lets a control with an unsaved change have the
      // key. A cancel button would take it regardless.
      CancelBtn->SetCancel(false);
      OKBtn->OnClick = [this](TObject* s) { OKBtnClick(s); };
      CancelBtn->OnClick = [this](TObject* s) { CancelBtnClick(s); };
      // With a dialog frame of 3 and a button 25 high the panel is 6 + 25 + 10 = 41. The button's
      // top is 3 + 5 = 8, which leaves 8 pixels below it as well.
      form->ButtonPanel->SetHeight(2 * GetSystemMetrics(SM_CYDLGFRAME) + OKBtn->GetHeight() + kButtonPanelExtra);
    }
    form->ScrollBox = CreateComponent<TScrollBox>(form);
    form->ScrollBox->SetParent(form->RecordPanel);
    form->ScrollBox->SetBounds(kScrollBoxInset, kScrollBoxInset, form->RecordPanel->GetClientWidth(),
                               form->RecordPanel->GetClientHeight());
    form->ScrollBox->SetAlign(alClient);
    form->ScrollBox->SetAutoScroll(false);
    form->ScrollBox->SetBorderStyle(bsNone);
    form->ScrollBox->SetTabOrder(0);

    // The scroll box has to exist by now: ReturnCustomControls recognises a borrowed control by
    // finding it there.
    if (FStyle == rvsVertical) LayoutVertical();
    else LayoutHorizontal();
    // Clears the modify flags left over from filling the controls, so that AnyControlModified
    // reports changes made from here on. Otherwise closing an untouched form could bring up the
    // save question.
    for (TControl* control : FControlList) {
      if (auto* edit = dynamic_cast<TCustomEdit*>(control)) edit->SetModified(false);
      else if (auto* win = dynamic_cast<TWinControl*>(control); win && win->HandleAllocated())
        SendMessage(win->GetHandle(), EM_SETMODIFY, 0, 0);
    }

    const TRect work = Screen->GetWorkAreaRect();
    form->SetPosition(poDesigned);
    // A stored position counts from 1 upwards; 0 or less centres the form in the work area. For a
    // form 334 wide in a work area of 1920 starting at 0, left becomes (1920 - 334) / 2 = 793.
    form->SetLeft(FFormPosition->GetLeft() >= 1 ? FFormPosition->GetLeft()
                                                : work.left + (work.Width() - form->GetWidth()) / 2);
    form->SetTop(FFormPosition->GetTop() >= 1 ? FFormPosition->GetTop()
                                              : work.top + (work.Height() - form->GetHeight()) / 2);
    if (form->Navigator && form->NavigatorPanel)
      form->Navigator->SetWidth(form->NavigatorPanel->GetWidth() - kNavigatorWidthInset);
    // Attached last, so that sizing the form during the layout does not run FormResize on a
    // half-built form.
    form->OnResize = [this](TObject* s) { FormResize(s); };
  } catch (...) {
    // The layout may have failed with borrowed controls already inside the form. They go back
    // first, because deleting the form destroys the controls it still contains; then the exception
    // goes on to the caller.
    ReturnBorrowedNavigator();
    ReturnCustomControls();
    FormGone();
    delete form;
    throw;
  }

  // Without modal mode Execute does not wait. FormClose then gives everything back and has the
  // form freed, so nothing is cleaned up here.
  if (!FOptions.Contains(rvoModalForm)) {
    form->Show();
    form->SetModalResult(mrCancel);
    return true;
  }
  TModalResult result = mrCancel;
  try {
    result = form->ShowModal();
  } catch (...) {
    ReturnBorrowedNavigator();
    ReturnCustomControls();
    FormGone();
    delete form;
    throw;
  }
  // FormClose has already returned the custom controls of a modal form; the navigator, the
  // dialog's pointers and the form itself are left for this place.
  ReturnBorrowedNavigator();
  FormGone();
  delete form;
  return result == mrOk;
}

// The wide placement runs into the narrow one without a jump. With 75-pixel buttons the limit is
// 75 + 75 + 31 + 10 = 191: at that width OK lands at 191 - 150 - 36 = 5 and Cancel at 191 - 75 -
// 23 = 93, the same places the narrow branch gives.
void TkfRecordViewDialog::PlaceButtons(int panelWidth) {
  // There are no buttons when rvokShowOKCancel is off.
  if (!OKBtn || !CancelBtn) return;
  const int okWidth = OKBtn->GetWidth();
  if (panelWidth - 10 < okWidth + CancelBtn->GetWidth() + kButtonsMinGap) {
    OKBtn->SetLeft(kNarrowOKLeft);
    CancelBtn->SetLeft(okWidth + kNarrowCancelGap);
  } else {
    OKBtn->SetLeft(panelWidth - 2 * okWidth - kOKRightGap);
    CancelBtn->SetLeft(panelWidth - okWidth - kCancelRightGap);
  }
}

// Does nothing when the form made its own navigator or the borrowed one has gone back already, so
// several closing paths may call it. It needs RecordViewForm, hence the call before FormGone.
void TkfRecordViewDialog::ReturnBorrowedNavigator() {
  TkfRecordViewForm* form = RecordViewForm;
  if (!form || !FNavigator || form->Navigator != FNavigator) return;
  FNavigator->SetVisible(false);
  FNavigator->SetParent(FOldNavParent);
  form->Navigator = nullptr;
}

// Puts the program's own controls back where they were before the layout took them. It must run
// before FormGone, since it compares their parent with the form's scroll box.
void TkfRecordViewDialog::ReturnCustomControls() {
  for (auto& item : CustomControlList) {
    auto* control = dynamic_cast<TWinControl*>(item->control);
    if (!control) continue;
    // A control that is no longer in the scroll box is left where it is.
    if (RecordViewForm && control->GetParent() == RecordViewForm->ScrollBox) {
      // Hidden during the move, so that it does not appear in the old parent at its place from the
      // form. The bounds follow the parent because they are relative to it.
      control->SetVisible(false);
      control->SetParent(item->OldParent);
      control->SetBounds(item->Left, item->Top, item->Width, item->Height);
      control->SetVisible(item->OldVisible);
      // A control that came from a grid gets its look for the grid back: no 3D edge, no border,
      // and the button settings saved when it was taken. DoAfterCreateControl may have changed the
      // latter.
      if (!control->ComponentState().Contains(csDesigning) && item->OldParent &&
          kfObjectInheritsFrom(item->OldParent, u"TkfDBGrid")) {
        control->SetCtl3D(false);
        kfSetBorderStyle(control, false);
        if (auto* effects = ObjectProp<TkfButtonEffects>(control, u"ButtonEffects")) {
          effects->SetTransparent(item->ButtonTransparent);
          effects->SetFlat(item->ButtonFlat);
        }
      }
    }
  }
  // Emptied so that a second call finds nothing to move.
  CustomControlList.clear();
}

// Forgets the form and the controls on it but deletes nothing. Callers keep their own pointer to
// the form, or let the close action free it.
void TkfRecordViewDialog::FormGone() {
  RecordViewForm = nullptr;
  CurLabel = nullptr;
  OKBtn = nullptr;
  CancelBtn = nullptr;
  FControlList.clear();
  FLabelList.clear();
}

bool TkfRecordViewDialog::AnyControlModified() const {
  return std::any_of(FControlList.begin(), FControlList.end(), HoldsChange);
}

// ---- form handlers

void TkfRecordViewDialog::FormShow(TObject*) {
  // Places the labels under their controls once more, from the tops and heights the controls have
  // at showing. The shorter list sets the limit, and a control without a label is passed over.
  if (FStyle == rvsHorizontal && FOptions.Contains(rvoLabelsBeneathControl)) {
    const int gap = FEditSpacing->GetHorizontalView()->GetBetweenLabelEdit() - 1;
    for (std::size_t i = 0; i < FLabelList.size() && i < FControlList.size(); ++i)
      if (FLabelList[i]) FLabelList[i]->SetTop(FControlList[i]->GetTop() + FControlList[i]->GetHeight() + gap);
  }
  // Comes after the labels are placed, so an OnInitDialog handler sees them in position and can
  // move them.
  DoInitDialog(RecordViewForm);
  if (Screen) Screen->SetCursor(crDefault);
}

// Handles Ctrl+Enter as OK, Escape as Cancel, and Enter or Tab as a move between controls. Keys
// pressed with Alt pass through untouched.
void TkfRecordViewDialog::FormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  TkfRecordViewForm* form = RecordViewForm;
  if (!form || Shift.Contains(ssAlt)) return;
  // Ctrl+Enter works as OK in a modal form alone, and not when Enter is used to move between
  // fields.
  if (Key == VK_RETURN && Shift.Contains(ssCtrl) && FOptions.Contains(rvoModalForm) &&
      !FOptions.Contains(rvoEnterToTab)) {
    Key = 0;
    OKBtnClick(form);
    return;
  }
  TWinControl* active = form->GetActiveControl();
  if (!active) return;
  if (Key == VK_ESCAPE) {
    // A control holding an unsaved change takes Escape itself (an edit
    // undoes its text); only an unchanged one lets it close the form.
    if (HoldsChange(active)) return;
    Key = 0;
    CancelBtnClick(form);
    return;
  }
  // A control that wants the key for its own text keeps it, so Enter in such a memo adds a line
  // even with rvoEnterToTab.
  const bool enterToTab = Key == VK_RETURN && FOptions.Contains(rvoEnterToTab) && !Wants(active, true);
  const bool tab = Key == VK_TAB && !Wants(active, false);
  if (enterToTab || tab) {
    Key = 0;
    // Posted and not sent, so the focus moves after this key has been dealt with. A first
    // parameter of 1 goes to the previous control, 0 to the next, which gives Shift+Tab its
    // direction.
    PostMessage(form->GetHandle(), WM_NEXTDLGCTL, Shift.Contains(ssShift) ? 1 : 0, 0);
  }
}

// Decides whether the form may close and with which result. OK passes without a question; other
// ways of closing may ask first.
void TkfRecordViewDialog::FormCloseQuery(TObject*, bool& CanClose) {
  TkfRecordViewForm* form = RecordViewForm;
  CanClose = true;
  if (CloseAction == rvcOK) {
    form->SetModalResult(mrOk);
    return;
  }
  if (CloseAction == rvcControlMenuClose) {
    // Closing by the window's own means counts as Cancel with rvoCloseIsCancel and as OK without
    // it; as OK it skips the question.
    form->SetModalResult(FOptions.Contains(rvoCloseIsCancel) ? mrCancel : mrOk);
    if (form->GetModalResult() == mrOk) return;
  }
  TDataSet* dataSet = GetPrimaryDataSet();
  // A missing dataset counts as browsing, as there is no record to lose.
  const bool inBrowse = !dataSet || dataSet->GetState() == dsBrowse;
  // The question needs rvoConfirmCancel and something to lose: a modified control, or, with
  // rvokAutoCancelRec, a dataset not in browse state. For example, a record in edit state whose
  // controls are all unmodified still brings the question with rvokAutoCancelRec, because
  // FormClose would cancel it; without that option the form just closes.
  if ((!AnyControlModified() && (!FOKCancelOptions.Contains(rvokAutoCancelRec) || inBrowse)) ||
      !FOptions.Contains(rvoConfirmCancel)) {
    form->SetModalResult(mrCancel);
    return;
  }
  // A handler takes the place of the built-in message. CanClose is true when it is called, so it
  // has to set false to keep the form open.
  if (OnCancelWarning) {
    DoCancelWarning(CanClose);
    if (CanClose) form->SetModalResult(mrCancel);
    return;
  }
  switch (MessageDlg(ExitWarning(), mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbCancel})) {
    // Yes turns the cancel into an OK, so FormClose goes on to post the record when
    // rvokAutoPostRec is set.
    case mrYes: form->SetModalResult(mrOk); break;
    case mrNo: form->SetModalResult(mrCancel); break;
    default: CanClose = false; break;
  }
  // A closed form that is neither OK nor Cancel would leave the modal loop
  // waiting for a result that never comes.
  if (!CanClose) CloseAction = rvcControlMenuClose;
}

// Settles the record by the modal result, then gives borrowed controls back. Who frees the form
// depends on how it was shown: Execute after a modal run, the close action otherwise.
void TkfRecordViewDialog::FormClose(TObject*, TCloseAction& Action) {
  TkfRecordViewForm* form = RecordViewForm;
  try {
    DoCloseDialog(form);
  } catch (...) {
    // An exception from the OnCloseDialog handler keeps the form open, with the record untouched
    // and CloseAction back at its starting value.
    Action = caNone;
    CloseAction = rvcControlMenuClose;
    return;
  }
  TDataSet* dataSet = GetPrimaryDataSet();
  const bool ok = form->GetModalResult() == mrOk;
  if (FOKCancelOptions.Contains(rvokAutoCancelRec) && !ok) {
    if (dataSet) dataSet->Cancel();
  } else {
    // The active control still has the focus, so it is told to leave first; that gives it the
    // chance to write its text to the field before the record is posted.
    if (TWinControl* active = form->GetActiveControl()) active->Perform(CM_EXIT, 0, 0);
    // CheckBrowseMode posts a record under edit that was changed and cancels one that was not.
    if (FOKCancelOptions.Contains(rvokAutoPostRec) && ok && dataSet) dataSet->CheckBrowseMode();
  }
  const bool modal = form->GetFormState().Contains(fsModal);
  if (!modal) {
    // Must come before the form is freed, or the program's navigator would go with it.
    ReturnBorrowedNavigator();
    Action = caFree;
  }
  ReturnCustomControls();
  if (!modal) FormGone();
}

void TkfRecordViewDialog::FormResize(TObject*) {
  TkfRecordViewForm* form = RecordViewForm;
  if (!form) return;
  if (FOptions.Contains(rvoConsistentEditWidth) && FStyle == rvsVertical) {
    // Works from the form's outer width. With a form of 400, edits starting at 100, a fixed part
    // of 20 and a right offset of 5, every edit becomes 400 - 100 - 20 - 5 = 275 wide.
    int width = form->GetWidth() - EditStartOffset - FixedEditWidthConst - FMargin->GetRightOffset();
    // A form lower than FormHeight keeps a strip free at the right, as wide as a scroll bar thumb;
    // a thumb of 17 makes the 275 above 258.
    if (form->GetHeight() < FormHeight) width -= GetSystemMetrics(SM_CXHTHUMB);
    for (TControl* control : FControlList) control->SetWidth(width);
  }
  // The outer width is passed here, so the right-hand gaps in PlaceButtons include the form's
  // frame.
  if (OKBtn) PlaceButtons(form->GetWidth());
  if (form->Navigator && form->NavigatorPanel)
    form->Navigator->SetWidth(form->NavigatorPanel->GetWidth() - kNavigatorWidthInset);
  // Last, so that a handler finds the new sizes and may change them.
  if (OnResizeDialog) OnResizeDialog(form);
}

// ---- TkfRecordViewForm

TkfRecordViewForm::TkfRecordViewForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption(u"kfRecordViewForm");
  SetClientWidth(kFormClientWidth);
  SetClientHeight(kFormClientHeight);
  SetColor(clBtnFace);
  GetFont()->SetName(u"MS Sans Serif");
  GetFont()->SetSize(8);
}

void TkfRecordViewForm::Activate() {
  TForm::Activate();
  // Takes back the topmost state that Deactivate gave the form. The flag keeps this from running
  // on an activation with no such step before it.
  if (DlgComponent && DlgComponent->GetOptions().Contains(rvoStayOnTopForm) && Deactivated) {
    SetWindowPos(GetHandle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Deactivated = false;
  }
}

void TkfRecordViewForm::Deactivate() {
  TForm::Deactivate();
  // The form is made topmost when it loses activation, which keeps it above the window the user
  // goes to. The handle is tested so that a form without a window is left alone.
  if (DlgComponent && DlgComponent->GetOptions().Contains(rvoStayOnTopForm) && HandleAllocated()) {
    SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Redraws the active control in its state without the focus.
    if (TWinControl* active = GetActiveControl()) active->Invalidate();
    Deactivated = true;
  }
}

// ---- TkfDBCheckBox

TkfDBCheckBox::TkfDBCheckBox(TComponent* AOwner)
    : TCheckBox(AOwner), FDataLink(std::make_unique<TFieldDataLink>()) {
  FDataLink->SetControl(this);
  FDataLink->OnDataChange = [this](TObject* s) { DataChange(s); };
  FDataLink->OnUpdateData = [this](TObject* s) { UpdateData(s); };
}

TkfDBCheckBox::~TkfDBCheckBox() {
  // The handlers capture this control, so they are detached before the link is torn down and could
  // call into it.
  FDataLink->OnDataChange = nullptr;
  FDataLink->OnUpdateData = nullptr;
}

TDataSource* TkfDBCheckBox::GetDataSource() const { return FDataLink->GetDataSource(); }
void TkfDBCheckBox::SetDataSource(TDataSource* Value) { FDataLink->SetDataSource(Value); }
String TkfDBCheckBox::GetDataField() const { return FDataLink->GetFieldName(); }
void TkfDBCheckBox::SetDataField(const String& Value) { FDataLink->SetFieldName(Value); }
TField* TkfDBCheckBox::GetField() const { return FDataLink->GetField(); }

void TkfDBCheckBox::SetValueChecked(const String& Value) {
  FValueChecked = Value;
  // The state depends on this text, so the box is worked out again from the field.
  DataChange(this);
}

void TkfDBCheckBox::SetValueUnchecked(const String& Value) {
  FValueUnchecked = Value;
  DataChange(this);
}

// Shows the field in the box. No field or a null value gives unchecked. Other types are compared
// by text without regard to case, so with ValueChecked "True" a field reading "TRUE" checks the
// box, and text matching neither value leaves it unchecked.
void TkfDBCheckBox::DataChange(TObject*) {
  TField* field = GetField();
  // While this is set, Toggle neither starts an edit nor writes to the field, so showing a value
  // cannot count as a change by the user.
  FShowingField = true;
  if (!field || field->IsNull()) SetState(cbUnchecked);
  else if (field->GetDataType() == ftBoolean) SetState(field->GetAsBoolean() ? cbChecked : cbUnchecked);
  else SetState(SameText(field->GetText(), FValueChecked) ? cbChecked : cbUnchecked);
  FShowingField = false;
}

// Writes the box back: a Boolean field takes the state itself, other types take the checked or
// unchecked text.
void TkfDBCheckBox::UpdateData(TObject*) {
  TField* field = GetField();
  if (!field) return;
  if (field->GetDataType() == ftBoolean) field->SetAsBoolean(GetChecked());
  else field->SetText(GetChecked() ? FValueChecked : FValueUnchecked);
}

void TkfDBCheckBox::Toggle() {
  // The dataset has to accept an edit before the box flips. If it refuses, the box stays as it is
  // and keeps agreeing with the field.
  if (!FShowingField && GetField() && !FDataLink->Edit()) return;
  TCheckBox::Toggle();
  if (!FShowingField && GetField()) {
    // The change is marked first because the link passes on marked changes alone. UpdateRecord
    // then calls UpdateData at once, so the field does not wait for the focus to leave.
    FDataLink->Modified();
    FDataLink->UpdateRecord();
  }
}

void TkfDBCheckBox::DoEnter() {
  TCheckBox::DoEnter();
  // TkfLabel draws its frame according to where the focus is, so the label has to be painted again
  // on entering and on leaving.
  RepaintLabel();
}

void TkfDBCheckBox::DoExit() {
  TCheckBox::DoExit();
  RepaintLabel();
}

void TkfDBCheckBox::RepaintLabel() {
  if (LabelControl) LabelControl->Invalidate();
}

// ---- TkfLabel

void TkfLabel::Paint() {
  // The text is painted first and the frame drawn over it, and just while the control the label
  // belongs to has the focus.
  TLabel::Paint();
  TWinControl* focus = GetFocusControl();
  if (!focus || !focus->Focused()) return;
  TCanvas* canvas = GetCanvas();
  const TRect r = GetClientRect();
  canvas->GetPen()->SetColor(static_cast<TColor>(RGB(128, 128, 128)));
  canvas->GetPen()->SetStyle(psDot);
  // GDI draws the dotted style with pens one pixel wide.
  canvas->GetPen()->SetWidth(1);
  canvas->MoveTo(r.left, r.top);
  // The right and bottom of the client rectangle lie outside it, hence the - 1. For a label of 60
  // by 13 the frame runs through column 59 and row 12.
  canvas->LineTo(r.left, r.bottom - 1);
  canvas->LineTo(r.right - 1, r.bottom - 1);
  canvas->LineTo(r.right - 1, r.top);
  canvas->LineTo(r.left, r.top);
}

// ---- TkfDBEditMemo and its memo dialog

TkfDBEditMemo::TkfDBEditMemo(TComponent* AOwner) : TkfDBCustomEdit(AOwner) {
  // Set up for text of several lines: the height stays as given, Enter goes into the text, lines
  // wrap, and entering does not select everything.
  SetAutoSize(false);
  SetWantReturns(true);
  SetWordWrap(true);
  SetAutoSelect(false);
}

// F2 opens the field in a memo dialog, after the inherited handling of the key. Without a field to
// show, the key passes on unchanged.
void TkfDBEditMemo::KeyDown(WORD& Key, TShiftState Shift) {
  TkfDBCustomEdit::KeyDown(Key, Shift);
  if (Key != VK_F2) return;
  TDataSource* source = GetDataSource();
  TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
  TField* field = dataSet ? dataSet->FindField(GetDataField()) : nullptr;
  if (!field) return;
  auto popup = std::unique_ptr<TkfMemoDialogPopup>(new TkfMemoDialogPopup(this));
  popup->SetDataSource(source);
  popup->SetDataField(field->GetFieldName());
  popup->SetCaption(field->GetFieldName());
  popup->MemoControl = this;
  popup->Field = field;
  // The set is read, extended and stored back, so the dialog's other attributes are kept.
  TkfMemoAttributes attributes = popup->GetMemoAttributes();
  // A dataset is asked for its read-only state when it descends from TTable and publishes
  // ReadOnly; for others the field's own flag decides.
  const bool tableReadOnly =
      kfObjectInheritsFrom(dataSet, u"TTable") && GetPropInfo(dataSet, u"ReadOnly") && kfGetReadOnly(dataSet);
  if (field->GetReadOnly() || tableReadOnly) attributes.Include(mViewOnly);
  popup->SetMemoAttributes(attributes);
  // Text typed but not yet stored goes to the field first, since the dialog is bound to the field
  // and not to this control.
  if (GetModified()) UpdateRecord();
  popup->Execute();
  Key = 0;
}

// Opens the dialog with the cursor position and font of the memo it came from, and replaces the
// field name in the caption with the display label. The inherited step runs last, on the form as
// set up here.
void TkfMemoDialogPopup::DoInitDialog() {
  if (Form && MemoControl) {
    Form->Memo->SetSelStart(MemoControl->GetSelStart());
    Form->Memo->GetFont()->Assign(MemoControl->GetFont());
  }
  if (Form && Field) Form->SetCaption(Field->GetDisplayLabel());
  TkfMemoDialog::DoInitDialog();
}

// ---- stand-ins the navigator and lookup units replace

TWinControl* kfCreateRecordViewNavigator(TComponent* AOwner, TkfRecordViewDialog* Dialog) {
  // The caller owns the result through AOwner. Parent, place and data source are still unset;
  // Execute supplies them.
  auto* navigator = CreateComponent<TkfDBNavigator>(AOwner);
  navigator->SetAutosizeStyle(asNone);
  navigator->SetShowHint(true);
  navigator->SetFlat(Dialog->GetNavigatorFlat());
  navigator->SetVisibleButtons(Dialog->GetNavigatorButtons());
  return navigator;
}

void kfRefreshLookupComboDisplay(TControl* Control) {
  // Controls that are not lookup combos are left as they are.
  if (auto* combo = dynamic_cast<TkfDBCustomLookupCombo*>(Control)) combo->RefreshDisplay();
}
