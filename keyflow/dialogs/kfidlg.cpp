/*
 * Runs a modal lookup dialog over a dataset, with a grid, an incremental search edit and, by
 * option, a sort combo, a status line and extra buttons. A dialog component checks its one or two
 * datasets, lines them up and passes its properties to a function that builds the form, shows it
 * and reports whether it closed with mrOk. As the form shows, it binds the dataset, takes the
 * search field and column order from the current sort order and then sizes itself; a pick in the
 * combo repeats the sorting and the column part of the layout. Settings have to be on the form
 * before ShowModal, because DoShow reads them.
 */
#include "keyflow/dialogs/kfidlg.h"

#include <algorithm>

#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/data/DBTables.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"

ORV_ENUM_TYPEINFO(TkfDBLookupDlgOption, u"opShowOKCancel", u"opShowSearchBy", u"opGroupControls", u"opFixFirstColumn",
                  u"opShowStatusBar", u"opDisableReorderColumns")
ORV_SET_TYPEINFO(TkfDBLookupDlgOptions, TkfDBLookupDlgOption)

namespace {

constexpr int kDesignPPI = 96;
// The screen margins the form keeps: beside the grid, and above and below it.
constexpr int kScreenMarginX = 40;
constexpr int kScreenMarginY = 200;
// Vertical stack and gaps of the layout.
constexpr int kSearchLabelTop = 8;
constexpr int kLabelToEdit = 3;
constexpr int kLabelHeight = 13;
constexpr int kGap = 8;
constexpr int kGroupGap = 20;
constexpr int kUserPanelGap = 5;
constexpr int kUserButton1Left = 10;
constexpr int kUserButtonGap = 15;
constexpr int kOKGap = 13;

// Null when there is no TkfIntl component, which makes Text use its built-in fallback.
const TkfSearchDialogIntl* Texts() {
  const TkfIntl* intl = kfGlobalIntl();
  return intl ? intl->GetSearchDialog() : nullptr;
}

// The string is named by a pointer to member, so that the null test on the texts stands in one
// place.
String Text(String TkfSearchDialogIntl::*member, const char16_t* fallback) {
  const TkfSearchDialogIntl* texts = Texts();
  return texts ? texts->*member : String(fallback);
}

// ChooseDefaultSearchField and ApplySortOrder cast to TTable* on the strength of this test, so it
// must stay limited to TTable and its descendants.
bool IsTable(const TObject* ds) { return kfObjectInheritsFrom(ds, u"TTable"); }
bool IsClientDataSet(const TObject* ds) { return kfObjectInheritsFrom(ds, u"TClientDataSet"); }
// Looks the property up by name in the type information, which lets dataset classes unknown to
// this unit take part in sorting.
bool HasIndexDefs(const TObject* ds) { return ds && GetPropInfo(ds, u"IndexDefs") != nullptr; }

void Warn(const String& text) { MessageDlg(text, mtWarning, TMsgDlgButtons{mbOK}); }

// Falls back to the whole screen if the system call fails; without a Screen object as well, the
// rectangle stays all zero.
TRect WorkArea() {
  RECT r{};
  if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0) && Screen)
    r = RECT{0, 0, Screen->GetWidth(), Screen->GetHeight()};
  return TRect{r.left, r.top, r.right, r.bottom};
}

int ScreenWidth() { return Screen ? Screen->GetWidth() : 1024; }
int ScreenHeight() { return Screen ? Screen->GetHeight() : 768; }

}  // namespace

// ---- kfExecuteLookupDlg

bool kfExecuteLookupDlg(TForm* CallingForm, TComponent* CallingComponent, TStrings* Selected,
                        bool PictureMaskFromField, bool UseTFields, const String& SearchText,
                        TNotifyEvent OnSortChange, TkfOnInitDialogEvent OnCloseDialog,
                        TkfOnInitDialogEvent OnInitDialog, TkfUserButtonEvent OnUserButton2Click,
                        TkfUserButtonEvent OnUserButton1Click, const String& UserButton2Caption,
                        const String& UserButton1Caption, TEditCharCase CharCase, int MaxHeight, int MaxWidth,
                        const String& Caption, TAlignment TitleAlignment, TColor GridColor,
                        TkfDBGridOptions GridOptions, TkfDBLookupDlgOptions Options, TDataSet* DataSet) {
  // Application is the form's owner, but the unique_ptr deletes it when the function is left,
  // normally or by an exception.
  std::unique_ptr<TkfLookupDlg> form(new TkfLookupDlg(Application));
  // Declared after the form and so destroyed before it: the caller's dataset is unhooked from
  // DataSource1 while the form still exists, also when ShowModal throws.
  struct TDetach {
    TkfLookupDlg* Form;
    ~TDetach() { Form->DataSource1->SetDataSet(nullptr); }
  } detach{form.get()};
  form->SetCaption(Caption);
  // A caller that stays on top would otherwise cover its own modal dialog.
  if (CallingForm && CallingForm->GetFormStyle() == fsStayOnTop) form->SetFormStyle(fsStayOnTop);
  TkfDBGrid* grid = form->kfDBGrid1;
  // An empty list counts as none: the columns then come from the dataset's visible fields, and the
  // kfApplySelectedToFields call below is skipped.
  if (Selected && Selected->GetCount() == 0) Selected = nullptr;
  if (Selected) {
    grid->GetSelected()->Assign(Selected);
  } else if (DataSet && DataSet->GetActive()) {
    TStringList lines;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
      const TField* field = DataSet->Fields()[i];
      if (!field->GetVisible()) continue;
      // One tab-separated line per visible field. A field CustNo, 10 wide and labelled Customer,
      // gives CustNo, 10, Customer and F.
      lines.Add(field->GetFieldName() + u"\t" + IntToStr(field->GetDisplayWidth()) + u"\t" +
                field->GetDisplayLabel() + u"\tF");
    }
    grid->GetSelected()->Assign(&lines);
  } else {
    // The run goes on after this message, with an empty column list.
    MessageDlg(u"DataSet for this component must be active.", mtInformation, TMsgDlgButtons{mbOK});
    grid->GetSelected()->Clear();
  }
  form->PictureMaskFromField = PictureMaskFromField;
  form->CallingComponent = CallingComponent;
  // The masks, and the control types after them, are optional: a null from either helper leaves
  // the grid's setting as it is.
  if (TObject* masks = kfGetPictureMaskComponent(CallingComponent, DataSet))
    if (TStrings* lines = kfGetPictureMasks(masks)) grid->SetPictureMasks(lines);
  if (TObject* types = kfGetControlTypeComponent(CallingComponent, DataSet))
    if (TStrings* lines = kfGetControlType(types)) grid->SetControlType(lines);
  grid->SetUseTFields(UseTFields);
  grid->SetOptions(GridOptions);
  if (GridOptions.Contains(dgMultiSelect))
    grid->SetMultiSelectOptions(TkfMultiSelectOptions{msoAutoUnselect, msoShiftSelect});
  grid->SetColor(GridColor);
  grid->SetTitleAlignment(TitleAlignment);
  // Only stored here. DoShow connects it to DataSource1 once OnInitDialog has had its chance to
  // change the settings.
  form->ThisDataSet = DataSet;
  if (Selected && UseTFields && DataSet) kfApplySelectedToFields(DataSet, Selected);
  form->Options = Options;
  form->MaxWidth = MaxWidth;
  form->MaxHeight = MaxHeight;
  form->kfIncrementalSearch1->SetCharCase(CharCase);
  form->FSearchText = SearchText;
  grid->SetFixedCols(Options.Contains(opFixFirstColumn) ? 1 : 0);
  form->FOnSortChange = OnSortChange;
  form->FOnCloseDialog = OnCloseDialog;
  form->FOnInitDialog = OnInitDialog;
  form->FUserButton1Click = OnUserButton1Click;
  form->FUserButton2Click = OnUserButton2Click;
  form->UserButton1->SetCaption(UserButton1Caption);
  form->UserButton2->SetCaption(UserButton2Caption);
  // The result tells only how the dialog closed; the chosen record is the one the dataset's cursor
  // is left on.
  return form->ShowModal() == mrOk;
}

// ---- TkfCustomLookupDialog

ORV_COMPONENT_IMPL(TkfCustomLookupDialog, TkfCustomDialog)

ORV_COMPONENT_IMPL_PUBLISHED(TkfSearchDialog, TkfCustomLookupDialog) {
  using E = TkfSearchDialog;
  // As with other published properties, a value equal to the default given here is not stored, so
  // each default has to match what a new component starts with.
  p.Object("SearchTable", &E::GetSearchTable, &E::SetSearchTable)
      .Object("ShadowSearchTable", &E::GetShadowSearchTable, &E::SetShadowSearchTable)
      .Object("Selected", &E::GetSelected, &E::SetSelected)
      .Object("PictureMasks", &E::GetPictureMasks, &E::SetPictureMasks)
      .Object("ControlType", &E::GetControlType, &E::SetControlType)
      .Event("OnPerformCustomSearch", &E::OnPerformCustomSearch)
      .Event("OnInitDialog", &E::OnInitDialog)
      .Event("OnCloseDialog", &E::OnCloseDialog)
      .Event("OnSyncDataSets", &E::OnSyncDataSets)
      .Str("Caption", &E::Caption, &E::Caption)
      .StoredUnless(u"Search")
      .Enum("CharCase", &E::CharCase, &E::CharCase, ecNormal)
      .Bool("ControlInfoInDataset", &E::ControlInfoInDataset, &E::ControlInfoInDataset, true)
      .Int("GridColor", &E::GridColor, &E::GridColor, NoDefault, TypeInfoColor())
      .Set("GridOptions", &E::GridOptions, &E::GridOptions, kfDefaultLookupGridOptions)
      .Enum("GridTitleAlignment", &E::GridTitleAlignment, &E::GridTitleAlignment, taLeftJustify)
      .Int("MaxWidth", &E::MaxWidth, &E::MaxWidth, 0)
      .Int("MaxHeight", &E::MaxHeight, &E::MaxHeight, 209)
      .Set("Options", &E::Options, &E::Options, kfDefaultLookupDlgOptions)
      .Bool("PictureMaskFromDataset", &E::PictureMaskFromDataset, &E::PictureMaskFromDataset, true)
      .Bool("PictureMaskFromField", &E::PictureMaskFromField, &E::PictureMaskFromField, false)
      .Bool("UseTFields", &E::UseTFields, &E::UseTFields, true)
      .Str("UserButton1Caption", &E::UserButton1Caption, &E::UserButton1Caption)
      .Str("UserButton2Caption", &E::UserButton2Caption, &E::UserButton2Caption)
      .Event("OnUserButton1Click", &E::OnUserButton1Click)
      .Event("OnUserButton2Click", &E::OnUserButton2Click)
      .Event("OnSortChange", &E::OnSortChange);
}

TkfCustomLookupDialog::TkfCustomLookupDialog(TComponent* AOwner)
    : TkfCustomDialog(AOwner),
      FControlType(std::make_unique<TStringList>()),
      FPictureMasks(std::make_unique<TStringList>()),
      FSelected(std::make_unique<TStringList>()) {}

// The setters withdraw the free notifications. If both properties name one dataset, the first call
// sees it still in use as FSyncTable and leaves the notification alone; the second then withdraws
// it.
TkfCustomLookupDialog::~TkfCustomLookupDialog() {
  SetShadowSearchTable(nullptr);
  SetSearchTable(nullptr);
}

// This setter and the two below copy the lines into lists the component owns, so the caller keeps
// its own list and may free it.
void TkfCustomLookupDialog::SetControlType(TStrings* value) { FControlType->Assign(value); }
void TkfCustomLookupDialog::SetPictureMasks(TStrings* value) { FPictureMasks->Assign(value); }
void TkfCustomLookupDialog::SetSelected(TStrings* value) { FSelected->Assign(value); }

// Both table properties share one free notification per dataset. It is withdrawn only if the other
// property doesn't hold the same dataset; otherwise that one would be left dangling when the
// dataset is destroyed.
void TkfCustomLookupDialog::SetShadowSearchTable(TDataSet* value) {
  if (FLookupTable && FLookupTable != FSyncTable) FLookupTable->RemoveFreeNotification(this);
  FLookupTable = value;
  if (value) value->FreeNotification(this);
}

void TkfCustomLookupDialog::SetSearchTable(TDataSet* value) {
  if (FSyncTable && FSyncTable != FLookupTable) FSyncTable->RemoveFreeNotification(this);
  FSyncTable = value;
  if (value) value->FreeNotification(this);
}

void TkfCustomLookupDialog::Notification(TComponent* AComponent, TOperation Operation) {
  TkfCustomDialog::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Two separate tests, since the dataset being destroyed may sit in both members.
  if (AComponent == FLookupTable) FLookupTable = nullptr;
  if (AComponent == FSyncTable) FSyncTable = nullptr;
}

TDataSet* TkfCustomLookupDialog::GetPrimaryDataSet() {
  throw EInvalidOperation(
      u"Derived classes of \"TkfCustomLookupDialog\" must implement function \"GetPrimaryDataSet\"");
}

TDataSet* TkfSearchDialog::GetPrimaryDataSet() { return GetSearchTable(); }

void TkfCustomLookupDialog::DoSyncDataSets(TDataSet* MoveDataSet, TDataSet* BaseDataSet) {
  if (OnSyncDataSets) OnSyncDataSets(this, MoveDataSet, BaseDataSet);
}

// Puts moveDataSet on the record baseDataSet stands on. Two TkfTable objects do it through the
// GoToCurrent property; any other pair depends on the OnSyncDataSets handler, and without one
// nothing moves.
void TkfCustomLookupDialog::BringTo(TDataSet* moveDataSet, TDataSet* baseDataSet) {
  if (kfObjectInheritsFrom(moveDataSet, u"TkfTable") && kfObjectInheritsFrom(baseDataSet, u"TkfTable"))
    kfSetVariableObject(moveDataSet, u"GoToCurrent", baseDataSet);
  else
    DoSyncDataSets(moveDataSet, baseDataSet);
}

// Without a shadow table the dialog browses SearchTable itself, whose cursor follows the user even
// if the dialog is cancelled. With one, the dialog browses the shadow, which first goes to
// SearchTable's record, and SearchTable moves only after an OK.
bool TkfCustomLookupDialog::Execute() {
  TDataSet* s = FSyncTable;
  TDataSet* l = FLookupTable;
  TForm* active = Screen ? Screen->GetActiveForm() : nullptr;
  auto run = [&](TDataSet* dataSet) {
    return kfExecuteLookupDlg(active, this, FSelected.get(), PictureMaskFromField, UseTFields, String(), OnSortChange,
                              OnCloseDialog, OnInitDialog, OnUserButton2Click, OnUserButton1Click,
                              UserButton2Caption, UserButton1Caption, CharCase, MaxHeight, MaxWidth, Caption,
                              GridTitleAlignment, GridColor, GridOptions, Options, dataSet);
  };
  if (!l) {
    if (!s) {
      Warn(u"You must define a searchTable.");
      return false;
    }
    return run(s);
  }
  if (l == s) {
    Warn(u"Your SearchTable and ShadowSearchTable must reference two distinct TDataSet objects, but each must "
         u"reference the same physical table.");
    return false;
  }
  // Names are compared without regard to case. A shadow table with no SearchTable passes this test
  // and the next one on its own; the dialog then runs on it and there is nothing to sync.
  if (s && (!SameText(kfGetDatabaseName(l), kfGetDatabaseName(s)) || !SameText(kfGetTableName(l), kfGetTableName(s)))) {
    Warn(u"Your SearchTable and ShadowSearchTable must reference two distinct TDataSet objects, and each must "
         u"reference the same physical table.");
    return false;
  }
  if (!l->GetActive() || (s && !s->GetActive())) {
    Warn(u"Search Table is not active.");
    return false;
  }
  const bool lKeyflow = kfObjectInheritsFrom(l, u"TkfTable");
  const bool sKeyflow = s && kfObjectInheritsFrom(s, u"TkfTable");
  // The properties are read by name, and a value that can't be taken as a Boolean counts as false.
  auto flag = [](TDataSet* ds, const char16_t* name) { return VarToBoolDef(kfGetVariable(ds, name), false); };
  if (s) {
    try {
      // This has to come before BringTo: the two SQL tables are linked, or a range left by a
      // narrowed search is cancelled, since a range could keep the wanted record out of reach.
      if (lKeyflow) {
        if (flag(l, u"IsSQLBased") && flag(l, u"SyncSQLByRange") && sKeyflow)
          kfSetVariableObject(l, u"SyncSQLTable", s);
        else if (flag(l, u"NarrowSearch"))
          kfSetVariable(l, u"CancelRange", Variant());
      }
      BringTo(l, s);
    } catch (const Exception&) {
      // The shadow table then starts where it stands.
    }
  }
  // Taken before the dialog runs, because a handler may add records meanwhile. If the table was
  // empty and still is, there is no record to go to; if it was empty and gained one, the sync
  // below does run.
  const bool wasEmpty = l->IsEmpty();
  const bool result = run(l);
  if (result && s) {
    // The same link in the other direction. Unlike the sync before the dialog, an exception raised
    // here reaches the caller.
    if (sKeyflow && flag(s, u"IsSQLBased") && flag(s, u"SyncSQLByRange") && lKeyflow)
      kfSetVariableObject(s, u"SyncSQLTable", l);
    if (!(wasEmpty && l->IsEmpty())) BringTo(s, l);
  }
  return result;
}

// ---- TkfTempKeyCombo

ORV_COMPONENT_IMPL(TkfTempKeyCombo, TkfKeyCombo)
// Registered by class name, so that the navigator's search button finds and
// creates it without linking to it.
ORV_UNIT(kfidlg, UnitLevel::KeyflowRichEdit, 51, [] { RegisterClass(TkfSearchDialog::StaticClass()); },
         [] { UnRegisterClass(TkfSearchDialog::StaticClass()); });

TkfTempKeyCombo::TkfTempKeyCombo(TComponent* AOwner) : TkfKeyCombo(AOwner) {}

// Down on a closed combo opens the list instead of stepping to the next entry, which would change
// the sort order at once. Alt+Down, and any key while the list is open, go to the base class.
// Clearing Key ends the handling of the press.
void TkfTempKeyCombo::KeyDown(WORD& Key, TShiftState Shift) {
  if (Key == VK_DOWN && !Shift.Contains(ssAlt) && !GetDroppedDown()) {
    SetFocus();
    SetDroppedDown(true);
    Key = 0;
    return;
  }
  TkfKeyCombo::KeyDown(Key, Shift);
}

void TkfTempKeyCombo::Change() {
  // Read before the base call, which may alter that state. While the user is still moving through
  // the list, the form isn't sorted and laid out again for each entry passed.
  const bool picked = !Selecting();
  TkfKeyCombo::Change();
  // LookupDlg is null before the form sets it and again once the form's destructor has run.
  if (picked && LookupDlg) LookupDlg->ComboChange();
}

// ---- TkfLookupDlg

ORV_CLASS_IMPL(TkfLookupDlg, TForm)

TkfLookupDlg::TkfLookupDlg(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsDialog);
  SetCaption(u"Lookup");
  GetFont()->SetName(u"MS Sans Serif");
  GetFont()->SetSize(8);
  GetFont()->SetStyle(TFontStyles{fsBold});
  // The form's KeyDown and KeyUp rely on this: they have to see a key before the focused control
  // does.
  SetKeyPreview(true);
  // The sizes and positions in this constructor are provisional; LayoutForm works out the final
  // ones from the options and columns.
  SetClientWidth(344);
  SetClientHeight(343);

  DataSource1 = CreateComponent<TDataSource>(this);
  // StatusHeader is created further down. DataSource1 has no dataset until DoShow, so there is no
  // record to report before then.
  DataSource1->OnDataChange = [this](TObject*, TField*) {
    if (StatusHeader->GetVisible()) UpdateStatusLine();
  };

  SearchCharacterLabel = CreateComponent<TLabel>(this);
  SearchCharacterLabel->SetParent(this);
  SearchCharacterLabel->SetBounds(8, 8, 106, 13);
  SearchCharacterLabel->SetCaption(u"&Search Characters");

  SortByLabel = CreateComponent<TLabel>(this);
  SortByLabel->SetParent(this);
  SortByLabel->SetBounds(8, 48, 59, 13);
  SortByLabel->SetCaption(u"Search &By");
  SortByLabel->SetVisible(false);

  kfDBGrid1 = CreateComponent<TkfDBGrid>(this);
  kfDBGrid1->SetParent(this);
  kfDBGrid1->SetBounds(8, 84, 329, 209);
  kfDBGrid1->SetDataSource(DataSource1);
  kfDBGrid1->SetOptions(TkfDBGridOptions{dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines,
                                         dgTabs, dgAlwaysShowSelection, dgConfirmDelete, dgPerfectRowFit});
  kfDBGrid1->SetTitleColor(clBtnFace);
  kfDBGrid1->SetTitleLines(1);
  kfDBGrid1->SetTitleButtons(false);
  kfDBGrid1->SetFixedCols(0);
  kfDBGrid1->SetTabOrder(1);
  kfDBGrid1->OnDblClick = [this](TObject* sender) { GridDblClick(sender); };
  kfDBGrid1->OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    GridMouseDown(sender, button, shift, x, y);
  };
  // When the user drags columns, the search may have to follow the new first column.
  kfDBGrid1->OnColumnMoved = [this](TObject*, int, int) { ChooseDefaultSearchField(); };

  kfIncrementalSearch1 = CreateComponent<TkfIncrementalSearch>(this);
  kfIncrementalSearch1->SetParent(this);
  kfIncrementalSearch1->SetBounds(8, 24, 329, 20);
  kfIncrementalSearch1->SetDataSource(DataSource1);
  kfIncrementalSearch1->SetHint(u"Enter characters for incremental search");
  kfIncrementalSearch1->SetTabOrder(0);
  SearchCharacterLabel->SetFocusControl(kfIncrementalSearch1);

  StatusHeader = CreateComponent<THeaderControl>(this);
  StatusHeader->SetParent(this);
  StatusHeader->SetBounds(56, 252, 185, 21);
  StatusHeader->GetSections()->Add();
  StatusHeader->GetSections()->Add();
  StatusHeader->SetHint(u"Table Name and current record position");
  StatusHeader->SetVisible(false);
  StatusHeader->SetTabOrder(3);

  UserButtonPanel = CreateComponent<TPanel>(this);
  UserButtonPanel->SetParent(this);
  UserButtonPanel->SetBounds(8, 300, 329, 40);
  UserButtonPanel->SetBevelInner(bvRaised);
  UserButtonPanel->SetBevelOuter(bvLowered);
  UserButtonPanel->SetVisible(false);
  UserButtonPanel->SetTabOrder(2);
  // Takes the event as a pointer to member because the handlers are assigned after construction;
  // the click looks up whatever is set by then. The handler gets the grid's current dataset, or
  // null if there is none.
  auto userButton = [this](int left, TkfUserButtonEvent TkfLookupDlg::*event) {
    auto* b = CreateComponent<TButton>(this);
    b->SetParent(UserButtonPanel);
    b->SetBounds(left, 8, 89, 26);
    b->SetVisible(false);
    b->OnClick = [this, event](TObject*) {
      TDataSource* source = kfDBGrid1->GetDataSource();
      if (this->*event) (this->*event)(this, source ? source->GetDataSet() : nullptr);
    };
    return b;
  };
  UserButton1 = userButton(12, &TkfLookupDlg::FUserButton1Click);
  UserButton2 = userButton(124, &TkfLookupDlg::FUserButton2Click);

  OKBtn = CreateIntlDialogButton(this, kfbkOK);
  OKBtn->SetTabOrder(4);
  OKBtn->SetDefault(true);
  // Far below the client height of 343, which keeps both buttons out of view until LayoutForm
  // places them.
  OKBtn->SetTop(600);
  CancelBtn = CreateIntlDialogButton(this, kfbkCancel);
  CancelBtn->SetTabOrder(5);
  CancelBtn->SetTop(600);

  kfKeyCombo1 = CreateComponent<TkfTempKeyCombo>(this);
  kfKeyCombo1->LookupDlg = this;
  kfKeyCombo1->SetParent(this);
  kfKeyCombo1->SetVisible(false);
  kfKeyCombo1->SetDataSource(DataSource1);
  kfKeyCombo1->SetShowHint(true);
  SortByLabel->SetFocusControl(kfKeyCombo1);
}

// The combo is destroyed later, by the base class. Clearing its pointer keeps a late Change from
// calling into a form that is already half gone.
TkfLookupDlg::~TkfLookupDlg() { kfKeyCombo1->LookupDlg = nullptr; }

// If this is false, DoShow drops the Search By combo and ApplySortOrder leaves the column order
// alone.
bool TkfLookupDlg::HasOrderInformation() const {
  TDataSet* ds = ThisDataSet;
  return ds && (IsTable(ds) || IsClientDataSet(ds) || HasIndexDefs(ds) || kfKeyCombo1->UseAllFields(ds));
}

void TkfLookupDlg::Dispatch(TMessage& M) {
  if (M.Msg == CM_SHOWINGCHANGED && !FShowingChanged && HandleAllocated()) {
    // The window made while the form was being built is replaced as it
    // first shows: the new one takes the form's settings as they are now
    // and runs the showing itself. Later changes show and hide as usual.
    FShowingChanged = true;
    // The flag is already set, so the CM_SHOWINGCHANGED for the new window goes on to TForm
    // instead of recreating it again.
    RecreateWnd();
    return;
  }
  TForm::Dispatch(M);
}

void TkfLookupDlg::DoShow() {
  // While this is set, ComboChange keeps the search text. The catch block resets it, as a flag
  // left on would stop later picks from clearing the edit.
  InShow = true;
  try {
    if (!HasOrderInformation()) Options.Exclude(opShowSearchBy);
    // Zero means no limit of its own: on a screen 1920 wide it becomes 1880, while a value of 400
    // stays. The same goes for the height.
    MaxWidth = MaxWidth ? std::min(MaxWidth, ScreenWidth() - kScreenMarginX) : ScreenWidth() - kScreenMarginX;
    MaxHeight = MaxHeight ? std::min(MaxHeight, ScreenHeight() - kScreenMarginY) : ScreenHeight() - kScreenMarginY;
    const TRect work = WorkArea();
    // The form's real height isn't known yet, so the grid's limit plus the margin stands in for
    // it. With a work area from 0 to 1040 and MaxHeight 209, the top is (1040 - 209 - 200) / 2 =
    // 315. The lower bound of 0 keeps the title bar on screen. Both lambdas read the limits at the
    // time of the call, so they give new results after OnInitDialog.
    auto centredTop = [&] { return std::max(0, (work.top + work.bottom - MaxHeight - kScreenMarginY) / 2); };
    auto centredLeft = [&] { return (work.left + work.right - MaxWidth - kScreenMarginX) / 2; };
    SetTop(centredTop());
    SetLeft(centredLeft());
    OrigLeft = GetLeft();
    if (CallingComponent && kfObjectInheritsFrom(CallingComponent, u"TkfDBLookupComboDlg"))
      kfIncrementalSearch1->SetSearchDelay(static_cast<int>(kfGetOrdPropByName(CallingComponent, u"SearchDelay")));
    const TMethod search = kfGetOnPerformCustomSearch(CallingComponent);
    // The pointer form of any_cast gives null for a handler of another type, which is then left
    // unused instead of raising an exception.
    if (const auto* handler = search.Assigned() ? std::any_cast<TkfPerformSearchEvent>(&search.Code) : nullptr)
      kfIncrementalSearch1->OnPerformCustomSearch = *handler;
    if (!FOnInitDialog || initialized) {
      // A negative value tells LayoutForm to centre the form by its final width.
      OrigLeft = -1;
    } else {
      // The handler may change the limits, the position or both. A position it set is kept; one it
      // left alone is centred again for the new limit. OrigLeft then holds a value only if the
      // form stands away from the centred place.
      const int width = MaxWidth, height = MaxHeight, left = GetLeft(), top = GetTop();
      FOnInitDialog(this);
      if (MaxWidth != width && GetLeft() == left) SetLeft(centredLeft());
      if (MaxHeight != height && GetTop() == top) SetTop(centredTop());
      OrigLeft = GetLeft() == centredLeft() ? -1 : GetLeft();
    }
    // Done before DataSource1 gets its dataset, so that a combo that won't be shown isn't fed by
    // it.
    if (!Options.Contains(opShowSearchBy)) kfKeyCombo1->SetDataSource(nullptr);
    DataSource1->SetDataSet(ThisDataSet);
    if (const TkfIntl* intl = kfGlobalIntl()) GetFont()->SetStyle(intl->DialogFontStyle);
    // Set on each showing, which also brings back the long caption where LayoutForm had put in the
    // short one.
    SearchCharacterLabel->SetCaption(Text(&TkfSearchDialogIntl::SearchCharLabel, u"&Search Characters"));
    SortByLabel->SetCaption(Text(&TkfSearchDialogIntl::SearchByLabel, u"Search &By"));
    kfIncrementalSearch1->SetHint(Text(&TkfSearchDialogIntl::SearchCharHint, u""));
    kfKeyCombo1->SetHint(Text(&TkfSearchDialogIntl::SearchByHint, u""));
    // Has to come before LayoutForm, which measures the grid's columns as they finally stand.
    ApplySortOrder();
    kfIncrementalSearch1->SetPictureMaskFromField(PictureMaskFromField);
    LayoutForm(false);
    if (Options.Contains(opShowSearchBy)) kfKeyCombo1->InitComboWithGrid(kfDBGrid1);
    TForm::DoShow();
  } catch (...) {
    InShow = false;
    throw;
  }
  InShow = false;
}

void TkfLookupDlg::Activate() {
  // First activation only. Focus can't be set in DoShow, as the window isn't visible yet. The flag
  // also keeps DoShow from calling OnInitDialog a second time.
  if (!initialized) {
    if (kfIncrementalSearch1->GetVisible()) kfIncrementalSearch1->SetFocus();
    UpdateStatusLine();
    initialized = true;
    if (!FSearchText.empty()) kfIncrementalSearch1->SetText(FSearchText);
    // The text may also come from an OnInitDialog handler. It is either searched for at once or
    // gets the caret at its end, so that typing adds to it.
    if (!kfIncrementalSearch1->GetText().empty()) {
      if (kfIncrementalSearch1->GetShowMatchText())
        kfIncrementalSearch1->FindValue();
      else
        kfIncrementalSearch1->SetSelStart(static_cast<int>(kfIncrementalSearch1->GetText().size()));
    }
  }
  TForm::Activate();
}

void TkfLookupDlg::KeyDown(WORD& Key, TShiftState Shift) {
  // The combo keeps its keys; the grid's own keys, and those handed to it, are its.
  if (GetActiveControl() == kfKeyCombo1 || GetActiveControl() == kfDBGrid1 || FForwardingKey) {
    TForm::KeyDown(Key, Shift);
    return;
  }
  switch (Key) {
    case VK_RETURN:
      // Moving the focus off the search edit first lets its exit handling run. Enter accepts the
      // record even when the OK button is hidden.
      if (OKBtn->GetVisible() && OKBtn->CanFocus()) OKBtn->SetFocus();
      SetModalResult(mrOk);
      Key = 0;
      return;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
      // The grid moves while the focus stays in the search edit.
      if (kfDBGrid1->HandleAllocated()) {
        // With KeyPreview on, the message sent to the grid comes back through this method while
        // the search edit is still the active control. Without the flag it would be forwarded
        // again without end.
        FForwardingKey = true;
        try {
          SendMessage(kfDBGrid1->GetHandle(), WM_KEYDOWN, Key, 0);
        } catch (...) {
          FForwardingKey = false;
          throw;
        }
        FForwardingKey = false;
      }
      // Otherwise the edit would move its caret on the same key.
      Key = 0;
      return;
    default:
      TForm::KeyDown(Key, Shift);
  }
}

// Enter closes the open list with true, Escape with false. The focus moves only on release, when
// the combo has already handled the press.
void TkfLookupDlg::KeyUp(WORD& Key, TShiftState Shift) {
  if (GetActiveControl() == kfKeyCombo1 && (Key == VK_RETURN || Key == VK_ESCAPE)) {
    if (kfKeyCombo1->GetDroppedDown()) kfKeyCombo1->CloseUp(Key == VK_RETURN);
    kfIncrementalSearch1->SetFocus();
  }
  TForm::KeyUp(Key, Shift);
}

bool TkfLookupDlg::CloseQuery() {
  // Keeps a key meant for the open list, such as Enter or Escape, from ending the dialog.
  if (kfKeyCombo1->GetDroppedDown()) return false;
  if (!TForm::CloseQuery()) return false;
  // A search still waiting for its delay runs before the form answers.
  kfIncrementalSearch1->OnEditTimerEvent(this);
  // Comes after the pending search, so the handler sees the record the search ends on. The modal
  // result isn't looked at, so a cancelled dialog calls it as well.
  if (FOnCloseDialog) FOnCloseDialog(this);
  return true;
}

// The mouse-down arrives before the double click it belongs to, which carries no position; the
// cell is therefore remembered here for GridDblClick.
void TkfLookupDlg::GridMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
  const TGridCoord cell = kfDBGrid1->MouseCoord(X, Y);
  ClickedMemoField = kfDBGrid1->IsMemoField(cell.X, cell.Y);
}

void TkfLookupDlg::GridDblClick(TObject*) {
  // In an editable grid a double click belongs to editing. In a memo cell it accepts the record
  // only if the grid's memo dialog is disabled.
  if (kfDBGrid1->CanEditGrid()) return;
  if (!ClickedMemoField || kfDBGrid1->GetMemoAttributes().Contains(mDisableDialog)) SetModalResult(mrOk);
}

// Text typed for the old sort order has no use in the new one, so it is cleared, except while the
// form is being shown. The focus returns to the edit only once the list is closed, and
// OnSortChange comes last to see the finished state.
void TkfLookupDlg::ComboChange() {
  if (!InShow) kfIncrementalSearch1->Clear();
  ApplySortOrder();
  LayoutForm(true);
  if (!kfKeyCombo1->GetDroppedDown() && kfIncrementalSearch1->CanFocus()) kfIncrementalSearch1->SetFocus();
  if (FOnSortChange) FOnSortChange(this);
}

// Makes the first column the search field, but only if the grid keeps its own column list and no
// table index dictates the field. Otherwise the search field stays as it was.
void TkfLookupDlg::ChooseDefaultSearchField() {
  TDataSet* ds = ThisDataSet;
  const bool indexedTable = ds && IsTable(ds) && static_cast<TTable*>(ds)->GetIndexFieldCount() > 0;
  if (!kfDBGrid1->GetUseTFields() && !indexedTable && kfDBGrid1->GetFieldCount() > 0)
    if (TField* field = kfDBGrid1->GetFields(0)) kfIncrementalSearch1->SetSearchField(field->GetFieldName());
}

// Finds the fields the data is sorted by, searches on the first of them that the grid shows and,
// unless opDisableReorderColumns is set, moves them to the front of the grid. Without an active
// dataset or order information, only the default search field is chosen.
void TkfLookupDlg::ApplySortOrder() {
  ChooseDefaultSearchField();
  TDataSet* ds = ThisDataSet;
  if (!ds || !ds->GetActive() || !HasOrderInformation()) return;
  // Emptied so that the loops below can tell whether a field has been picked yet; the first match
  // fills it and later ones leave it.
  kfIncrementalSearch1->SetSearchField(String());
  std::vector<TField*> sortFields;
  if (IsTable(ds)) {
    auto* table = static_cast<TTable*>(ds);
    for (int i = 0; i < table->GetIndexFieldCount(); ++i) sortFields.push_back(table->GetIndexField(i));
  } else if (IsClientDataSet(ds) || !HasIndexDefs(ds) || kfKeyCombo1->UseAllFields(ds)) {
    // The combo shows display labels, so its text is turned back into a field name. If no field
    // matches, the list stays empty and no column moves.
    if (TField* field = ds->FindField(kfFieldNameOfDisplayLabel(ds, kfKeyCombo1->GetText())))
      sortFields.push_back(field);
  } else {
    TObject* defsObject = nullptr;
    // The current index is looked up by name in the dataset's own definitions. Names in it that
    // match no field are skipped.
    kfGetIndexDefs(ds, defsObject);
    if (auto* defs = dynamic_cast<TIndexDefs*>(defsObject))
      if (const TIndexDef* def = defs->Find(kfGetIndexName(ds)))
        for (const String& name : SplitFieldNames(def->Fields))
          if (TField* field = ds->FindField(name)) sortFields.push_back(field);
  }
  const bool reorder = !Options.Contains(opDisableReorderColumns);
  // Keeps bound controls from redrawing at each move. The calls are counted, so the catch block
  // has to match this one before rethrowing, or the controls would stay frozen.
  ds->DisableControls();
  try {
    TStrings* selected = kfDBGrid1->GetSelected();
    if (kfDBGrid1->GetUseTFields()) {
      if (!sortFields.empty() && selected->GetCount() > 0) kfApplySelectedToFields(ds, selected);
      int position = 0;
      for (TField* field : sortFields) {
        // A hidden field can't be searched on and takes no position: with A hidden and B and C
        // visible, B goes to 0 and C to 1.
        if (!field->GetVisible()) continue;
        if (kfIncrementalSearch1->GetSearchField().empty()) kfIncrementalSearch1->SetSearchField(field->GetFieldName());
        if (reorder) field->SetIndex(position++);
      }
    } else {
      // Sorted by LastName and FirstName, the entries CustNo, FirstName, LastName first become
      // LastName, CustNo, FirstName and then LastName, FirstName, CustNo.
      for (std::size_t i = 0; i < sortFields.size(); ++i) {
        int entry;
        if (!kfFindFieldEntry(selected, sortFields[i]->GetFieldName(), entry)) continue;
        if (kfIncrementalSearch1->GetSearchField().empty())
          kfIncrementalSearch1->SetSearchField(sortFields[i]->GetFieldName());
        // Held to the last entry, as an index may have more fields than the list has lines.
        const int target = std::min(static_cast<int>(i), selected->GetCount() - 1);
        if (reorder && entry != target) selected->Move(entry, target);
      }
      // Has the grid take up the rearranged list.
      kfDBGrid1->ApplySelected();
    }
  } catch (...) {
    ds->EnableControls();
    throw;
  }
  ds->EnableControls();
}

void TkfLookupDlg::UpdateStatusLine() {
  TDataSet* ds = DataSource1->GetDataSet();
  // Without a sequence, record numbers mean nothing. Here and at the negative counts below, the
  // old text stays in place.
  if (!ds || !ds->GetActive() || !ds->IsSequenced()) return;
  const int recNo = ds->GetRecNo();
  const int count = ds->GetRecordCount();
  if (recNo < 0 || count < 0) return;
  if (Showing()) Repaint();
  THeaderSections* sections = StatusHeader->GetSections();
  sections->Items(0)->SetText(TrimRight(kfGetTableName(ds)));
  sections->Items(1)->SetText(Text(&TkfSearchDialogIntl::StatusRecLabel, u"Rec #") + u" " + IntToStr(recNo) + u" " +
                              Text(&TkfSearchDialogIntl::StatusOfLabel, u"of") + u" " + IntToStr(count));
}

// Works out the least width the buttons need, widens the columns to it, and then sizes the grid
// and stacks the other controls around it. With columnsOnly it stops after the columns, so a new
// sort order doesn't resize or move the form.
void TkfLookupDlg::LayoutForm(bool columnsOnly) {
  const bool okCancel = Options.Contains(opShowOKCancel);
  const bool button1 = !UserButton1->GetCaption().empty();
  const bool button2 = !UserButton2->GetCaption().empty();
  // The narrowest the grid may be for the buttons below it.
  int minWidth;
  if (okCancel) {
    // Each user button, 89 wide as created, adds 119. Without OK and Cancel, two user buttons need
    // 2 * 89 + 35 = 213.
    minWidth = OKBtn->GetWidth() + CancelBtn->GetWidth() + 18;
    if (button1) minWidth += UserButton1->GetWidth() + 30;
    if (button2) minWidth += UserButton2->GetWidth() + 30;
  } else {
    minWidth = SortByLabel->GetLeft() + SortByLabel->GetWidth() + 3;
    int buttons = (button1 ? UserButton1->GetWidth() : 0) + (button2 ? UserButton2->GetWidth() : 0);
    if (button1 || button2) minWidth = std::max(minWidth, buttons + 35);
  }
  if (Options.Contains(opShowStatusBar)) minWidth = std::max(minWidth, StatusHeader->GetWidth());

  // The columns' width; the last column takes up what the buttons need beyond it.
  int columns = GetSystemMetrics(SM_CXHTHUMB) + 4;
  for (int c = 0; c < kfDBGrid1->GetColCount(); ++c)
    columns += kfDBGrid1->GetColWidths(c) + kfDBGrid1->GetGridLineWidth();
  // With minWidth 213 and columns of 180, the last column grows by 33 and no empty strip is left
  // beside it.
  if (columns < minWidth && kfDBGrid1->GetColCount() > 0) {
    const int last = kfDBGrid1->GetColCount() - 1;
    kfDBGrid1->SetColWidths(last, kfDBGrid1->GetColWidths(last) + minWidth - columns);
    columns = minWidth;
  }
  if (columnsOnly) return;

  // Limited again because an OnInitDialog handler may have changed the values since DoShow did
  // this.
  MaxWidth = MaxWidth ? std::min(MaxWidth, ScreenWidth() - kScreenMarginX) : ScreenWidth() - kScreenMarginX;
  MaxHeight = MaxHeight ? std::min(MaxHeight, ScreenHeight() - kScreenMarginY) : ScreenHeight() - kScreenMarginY;
  kfDBGrid1->SetHeight(MaxHeight);
  const int oldWidth = kfDBGrid1->GetWidth();
  // The buttons' need wins over MaxWidth. With minWidth 213 and MaxWidth 400, columns of 500 give
  // 400 and may need the scroll bar; columns of 300 give 300 and don't.
  const int gridWidth = std::max(std::min(columns, MaxWidth), minWidth);
  kfDBGrid1->SetWidth(gridWidth);
  if (gridWidth >= columns) kfDBGrid1->SetShowHorzScrollBar(false);
  // May alter the grid's size, which is why the code below reads its width and height back instead
  // of using gridWidth and MaxHeight.
  kfDBGrid1->DoPerfectFit();
  // The client area changes by as much as the grid did: from 329 in 344, a grid of 400 gives 415,
  // and the side margins stay the same.
  SetClientWidth(GetClientWidth() + kfDBGrid1->GetWidth() - oldWidth);
  SetLeft(OrigLeft >= 0 ? OrigLeft : (ScreenWidth() - GetWidth()) / 2);

  // From the top: the search label, the edit, the grid.
  const int ppi = Screen && Screen->GetPixelsPerInch() > 0 ? Screen->GetPixelsPerInch() : kDesignPPI;
  SearchCharacterLabel->SetTop(kSearchLabelTop);
  // Only the label's height is scaled. At 96 pixels per inch the edit's top is 8 + 3 + 13 = 24; at
  // 120 the label counts as 16 and the top is 27.
  kfIncrementalSearch1->SetTop(SearchCharacterLabel->GetTop() + kLabelToEdit + kLabelHeight * ppi / kDesignPPI);
  kfDBGrid1->SetTop(kfIncrementalSearch1->GetTop() + kfIncrementalSearch1->GetHeight() + kGap);
  // The running lower edge: each block stacked below the grid starts from it and moves it down for
  // the next.
  int bottom = kfDBGrid1->GetTop() + kfDBGrid1->GetHeight();
  TDataSet* ds = ThisDataSet;
  if (Options.Contains(opShowStatusBar) && ds && IsTable(ds))
    StatusHeader->SetVisible(kfHasDatabaseProp(ds) && ds->IsSequenced());
  if (StatusHeader->GetVisible()) {
    const bool buttonsBelow = okCancel || button1 || button2;
    // With buttons below, the header overlaps the grid's edge by one pixel so the two look joined;
    // otherwise it stands 10 pixels clear.
    StatusHeader->SetBounds(kfDBGrid1->GetLeft(), buttonsBelow ? bottom - 1 : bottom + 10, kfDBGrid1->GetWidth(),
                            StatusHeader->GetHeight());
    bottom = StatusHeader->GetTop() + StatusHeader->GetHeight();
  }

  const bool searchBy = Options.Contains(opShowSearchBy);
  SortByLabel->SetVisible(searchBy);
  kfKeyCombo1->SetVisible(searchBy);
  if (!searchBy) {
    kfIncrementalSearch1->SetWidth(kfDBGrid1->GetWidth());
  } else if (Options.Contains(opGroupControls)) {
    // A grid 329 wide gives (329 - 20) / 2 = 154 for each of the two controls.
    const int half = (kfDBGrid1->GetWidth() - kGroupGap) / 2;
    kfIncrementalSearch1->SetWidth(half);
    kfKeyCombo1->SetBounds(kfIncrementalSearch1->GetLeft() + half + kGroupGap, kfIncrementalSearch1->GetTop(), half,
                           kfKeyCombo1->GetHeight());
    SortByLabel->SetLeft(kfKeyCombo1->GetLeft());
    SortByLabel->SetTop(SearchCharacterLabel->GetTop());
    // The combo now stands beside the edit, so Tab should reach it before the grid.
    kfKeyCombo1->SetTabOrder(1);
  } else {
    kfIncrementalSearch1->SetWidth(kfDBGrid1->GetWidth());
    SortByLabel->SetLeft(SearchCharacterLabel->GetLeft());
    SortByLabel->SetTop(bottom + kGap);
    kfKeyCombo1->SetBounds(kfDBGrid1->GetLeft(), SortByLabel->GetTop() + SortByLabel->GetHeight() + kLabelToEdit,
                           kfDBGrid1->GetWidth(), kfKeyCombo1->GetHeight());
    bottom = kfKeyCombo1->GetTop() + kfKeyCombo1->GetHeight();
  }

  UserButtonPanel->SetVisible(button1 || button2);
  if (UserButtonPanel->GetVisible()) {
    UserButton1->SetVisible(button1);
    UserButton2->SetVisible(button2);
    UserButton1->SetLeft(kUserButton1Left);
    // Beside the first button the second one starts at 10 + 89 + 15 = 114; alone it starts at 15.
    UserButton2->SetLeft((button1 ? UserButton1->GetLeft() + UserButton1->GetWidth() : 0) + kUserButtonGap);
    const TButton* last = button2 ? UserButton2 : UserButton1;
    // With OK and Cancel present, the panel ends 10 pixels past its last button and leaves the
    // rest of the row to them. That is also why bottom isn't moved here.
    UserButtonPanel->SetBounds(kfDBGrid1->GetLeft(), bottom + kUserPanelGap,
                               okCancel ? last->GetLeft() + last->GetWidth() + 10 : kfDBGrid1->GetWidth(),
                               UserButtonPanel->GetHeight());
  }

  // What the form's outer height needs beyond the lowest control: the title bar, both borders and
  // a small margin.
  const int frame = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME) + 9;
  OKBtn->SetVisible(okCancel);
  CancelBtn->SetVisible(okCancel);
  if (okCancel) {
    OKBtn->SetTabStop(true);
    CancelBtn->SetTabStop(true);
    // The gap of 13 equals the panel's gap of 5 plus the 8 at which its buttons sit, so all the
    // buttons line up in one row.
    const int top = bottom + kOKGap;
    const int nudge = gridWidth == minWidth ? 5 : 0;
    OKBtn->SetTop(top);
    CancelBtn->SetTop(top);
    // Both are measured from the form's right edge, which leaves 36 - 23 = 13 pixels between them.
    // At the minimum width both shift right by 5, away from the user buttons.
    OKBtn->SetLeft(GetWidth() - 2 * OKBtn->GetWidth() - 36 + nudge);
    CancelBtn->SetLeft(GetWidth() - OKBtn->GetWidth() - 23 + nudge);
    SetHeight(OKBtn->GetTop() + OKBtn->GetHeight() + frame);
  } else if (UserButtonPanel->GetVisible()) {
    SetHeight(UserButtonPanel->GetTop() + UserButtonPanel->GetHeight() + frame);
  } else {
    SetHeight(bottom + frame);
  }
  // Beside the combo the edit may be narrower than its label, which would then run towards the
  // Search By label. This can be judged only now that the edit has its final width.
  if (searchBy && Options.Contains(opGroupControls) &&
      kfIncrementalSearch1->GetWidth() < SearchCharacterLabel->GetWidth())
    SearchCharacterLabel->SetCaption(Text(&TkfSearchDialogIntl::SearchCharShortLabel, u"&Search Char"));
}
