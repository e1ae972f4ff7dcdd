/*
 * Lets a user build search criteria in a modal form, one per field, each either a value with a
 * search type or a range. The form edits its own copy of the criteria, FieldInfo, and the runner
 * class at the end hands the result and the changed flag to the caller. SelectField is the hub: it
 * saves the controls under the field being left, which LastItemIndex names, and then loads them
 * for the selected field. It returns false when a value is invalid, and the handlers then stay
 * where they are. Code that rebuilds the field list must reset or move LastItemIndex, or the
 * controls would be saved under another field.
 */
#include "keyflow/grid/kffilterdlg.h"

#include <algorithm>
#include <memory>

#include "keyflow/common/KFDateScan.h"
#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DB.h"
#include "platform/data/DBFields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"

ORV_CLASS_IMPL(TkfFilterDlg, TForm)

namespace {

// Sizes passed through Scaled are pixels at this density.
constexpr int kDesignPPI = 96;
constexpr int kClientWidth = 506;
constexpr int kClientHeight = 291;
constexpr int kMinWidth = 460;
constexpr int kMinHeight = 274;
constexpr int kCriteriaPanelWidth = 207;
constexpr int kOKCancelPanelWidth = 88;
// The OK and Cancel buttons in their panel.
constexpr int kOKTop = 22;
constexpr int kCancelTop = 62;
constexpr int kOKCancelLeft = 7;
// Without OK and Cancel: the buttons go out of sight, the panel keeps a margin.
constexpr int kOutOfSight = 1000;
constexpr int kNarrowGap = 8;
constexpr int kNarrowPanelWidth = 10;
// The page control ends this far above the button panel.
constexpr int kNotebookGap = 5;
// The search types lose this much height with their third item.
constexpr int kThirdTypeHeight = 10;
// The panel of the two check boxes: with both, with one, and the one's top.
constexpr int kPanelBothHeight = 41;
constexpr int kPanelOneHeight = 26;
constexpr int kNonmatchingAloneTop = 5;

// The search types in MatchTypeGroup.
constexpr int kTypeExact = 0;
constexpr int kTypeStart = 1;
// Being the last item, it can be deleted in FormShow without shifting the other two indices.
constexpr int kTypeAny = 2;

// Without a Screen object the design density is used, so sizes are scaled as for a 96 PPI display.
int ScreenPPI() { return Screen ? Screen->GetPixelsPerInch() : kDesignPPI; }
int Scaled(int value) { return kfScaleByPPI(value, ScreenPPI()); }

// The list shows labels with tildes turned into blanks, and lookups compare them the same way, so
// "Last~Name" and "Last Name" name the same field.
String Blanked(const String& label) { return kfReplaceChar(label, u'~', u' '); }

// Returns -1 for a match type without a radio item, such as fdMatchRange or fdMatchNone.
// SelectField relies on this to choose a substitute item and to remember the type it replaced.
int TypeIndexOf(TkfFilterMatchType type) {
  switch (type) {
    case fdMatchExact: return kTypeExact;
    case fdMatchStart: return kTypeStart;
    case fdMatchAny: return kTypeAny;
    default: return -1;
  }
}

// An index outside the three items, such as -1 for nothing chosen, gives fdMatchStart.
TkfFilterMatchType MatchTypeOfIndex(int index) {
  switch (index) {
    case kTypeExact: return fdMatchExact;
    case kTypeAny: return fdMatchAny;
    default: return fdMatchStart;
  }
}

// Tells whether a bound may carry a time. A plain ftDate is left out, so its bounds are written as
// dates alone.
bool IsDateTimeType(TFieldType type) { return type == ftDateTime || type == ftTimeStamp; }

String NoCriteriaMessage() {
  const TkfIntl* intl = kfGlobalIntl();
  return intl && intl->GetUserMessages() ? intl->GetUserMessages()->FilterDlgNoCriteria
                                         : String(u"You have not selected any search criteria");
}

// Bounds are used as given, without scaling; a caller that wants them to follow the screen passes
// them through Scaled. The owner frees the control, so callers keep plain pointers.
template <typename T>
T* Place(TComponent* owner, TWinControl* parent, const char16_t* name, int left, int top, int width, int height) {
  T* control = CreateComponent<T>(owner);
  control->SetName(name);
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  return control;
}

// The one size serves as width and height because the alignment decides which counts: alRight
// keeps the width, alBottom keeps the height, and alClient replaces both, so 0 will do there.
TPanel* PlainPanel(TComponent* owner, TWinControl* parent, const char16_t* name, TAlign align, int size) {
  auto* panel = Place<TPanel>(owner, parent, name, 0, 0, size, size);
  panel->SetAlign(align);
  panel->SetBevelOuter(bvNone);
  // In VCL, naming a new panel also makes the name its caption, so the caption is emptied after
  // SetName.
  panel->SetCaption(String());
  return panel;
}

// Focuses a control with its text selected. While the form is being shown
// the control only becomes the active one: the form gives it the focus once
// its window is on the screen.
void Focus(TWinControl* control) {
  // VCL raises an exception when focus is set to a hidden or disabled control, so such a control
  // is skipped.
  if (!control || !control->CanFocus()) return;
  TCustomForm* form = GetParentForm(control);
  if (form && form->GetFormState().Contains(fsShowing))
    form->SetActiveControl(control);
  else
    control->SetFocus();
  if (auto* edit = dynamic_cast<TCustomEdit*>(control)) edit->SelectAll();
}

// Takes the base type so that UpdateButtons need not know which of the two bound editors is in
// use. A control that is no TCustomEdit counts as empty.
String ControlText(TWinControl* control) {
  auto* edit = dynamic_cast<TCustomEdit*>(control);
  return edit ? edit->GetText() : String();
}

}  // namespace

// ---- Building the form

TkfFilterDlg::TkfFilterDlg(TComponent* owner, TkfFilterDialog* dlgComponent)
    : TForm(owner), DlgComponent(dlgComponent) {
  SetCaption(u"Super Search");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  // The form sees keys before the active control does, which lets FormKeyDown move through the
  // fields while an edit has the focus.
  SetKeyPreview(true);
  GetFont()->SetName(u"MS Sans Serif");
  GetFont()->SetSize(8);
  GetFont()->SetStyle(TFontStyles{fsBold});
  SetClientWidth(Scaled(kClientWidth));
  SetClientHeight(Scaled(kClientHeight));
  GetConstraints()->SetMinWidth(Scaled(kMinWidth));
  GetConstraints()->SetMinHeight(Scaled(kMinHeight));

  // Right: OK and Cancel; then the criterion; the rest: the field list.
  OKCancelPanel = PlainPanel(this, this, u"OKCancelPanel", alRight, Scaled(kOKCancelPanelWidth));
  FieldCriteriaPanel = PlainPanel(this, this, u"FieldCriteriaPanel", alRight, Scaled(kCriteriaPanelWidth));
  FieldListPanel = PlainPanel(this, this, u"FieldListPanel", alClient, 0);
  FieldListPanel->SetTabOrder(0);
  FieldCriteriaPanel->SetTabOrder(1);
  OKCancelPanel->SetTabOrder(2);

  // The field list.
  FieldsLbl = Place<TLabel>(this, FieldListPanel, u"FieldsLbl", 6, 0, 100, 18);
  FieldsLbl->SetAlign(alTop);
  FieldsLbl->SetCaption(u"Fields");
  FieldOrderPanel = PlainPanel(this, FieldListPanel, u"FieldOrderPanel", alBottom, 46);
  FieldOrder = Place<TRadioGroup>(this, FieldOrderPanel, u"FieldOrder", 4, 2, 180, 40);
  FieldOrder->SetAlign(alClient);
  FieldOrder->SetCaption(u"Field Order");
  FieldOrder->SetColumns(2);
  // Item 0 must stay the alphabetic one: RefreshFieldList and FormShow sort the list box when the
  // index is 0.
  FieldOrder->GetItems()->Add(u"Alpha&betic");
  FieldOrder->GetItems()->Add(u"&Logical");
  FieldTabSet = Place<TTabControl>(this, FieldListPanel, u"FieldTabSet", 0, 18, 200, 200);
  FieldTabSet->SetAlign(alClient);
  FieldTabSet->SetTabPosition(tpBottom);
  // The tab order is relied on elsewhere: tab 0 lists all fields, tab 1 just those that have a
  // criterion.
  FieldTabSet->GetTabs()->Add(u"&All");
  FieldTabSet->GetTabs()->Add(u"&Searched");
  FieldTabSet->SetTabIndex(0);
  FieldTabSet->SetTabOrder(1);
  // A TTabControl has no pages of its own, so this one list box serves both tabs and
  // AdjustFieldTabSet refills it after a tab change.
  FieldsListBox = Place<TListBox>(this, FieldTabSet, u"FieldsListBox", 0, 0, 190, 150);
  FieldsListBox->SetAlign(alClient);
  FieldsLbl->SetFocusControl(FieldsListBox);

  // The criterion.
  FieldCriteria = Place<TLabel>(this, FieldCriteriaPanel, u"FieldCriteria", 4, 3, Scaled(kCriteriaPanelWidth) - 8, 16);
  FieldCriteria->SetCaption(u"Field Criteria");
  ButtonPanel = PlainPanel(this, FieldCriteriaPanel, u"ButtonPanel", alBottom, 32);
  ViewButton = Place<TButton>(this, ButtonPanel, u"ViewButton", 2, 4, 102, 25);
  ViewButton->SetCaption(u"View Su&mmary");
  ClearSearchButton = Place<TButton>(this, ButtonPanel, u"ClearSearchButton", 107, 4, 96, 25);
  ClearSearchButton->SetCaption(u"&New Search");
  ClearSearchButton->SetEnabled(false);
  SelectNotebook = Place<TPageControl>(this, FieldCriteriaPanel, u"SelectNotebook", 0, 20, Scaled(kCriteriaPanelWidth), 180);
  SelectNotebook->SetTabPosition(tpBottom);
  SelectNotebook->SetTabOrder(0);
  ButtonPanel->SetTabOrder(1);
  TabSheet1 = CreateComponent<TTabSheet>(this);
  TabSheet1->SetName(u"TabSheet1");
  TabSheet1->SetPageControl(SelectNotebook);
  TabSheet1->SetCaption(u"By &Value");
  TabSheet2 = CreateComponent<TTabSheet>(this);
  TabSheet2->SetName(u"TabSheet2");
  TabSheet2->SetPageControl(SelectNotebook);
  TabSheet2->SetCaption(u"By &Range");
  SelectNotebook->SetActivePage(TabSheet1);

  // The value page.
  FieldValueLbl = Place<TLabel>(this, TabSheet1, u"FieldValueLbl", 4, 2, 120, 14);
  FieldValueLbl->SetCaption(u"Field &Value");
  FilterValueEdit = Place<TkfDBEdit>(this, TabSheet1, u"FilterValueEdit", 4, 16, 130, 21);
  FilterValueEdit->SetTabOrder(0);
  // Lies exactly over FilterValueEdit. UpdateValueEditor keeps one of the two visible and points
  // FilterValueControl at it.
  FilterValueCombo = Place<TkfDBComboBox>(this, TabSheet1, u"FilterValueCombo", 4, 16, 130, 21);
  FilterValueCombo->SetStyle(csDropDown);
  // SelectField turns the button on once DoSelectField has supplied choices.
  FilterValueCombo->SetShowButton(false);
  FilterValueCombo->SetVisible(false);
  FilterValueCombo->SetTabOrder(1);
  FilterValueClearButton = Place<TBitBtn>(this, TabSheet1, u"FilterValueClearButton", 138, 15, 55, 23);
  FilterValueClearButton->SetCaption(u"&Clear");
  FilterValueClearButton->SetEnabled(false);
  FilterValueClearButton->SetTabOrder(2);
  MatchTypeGroup = Place<TRadioGroup>(this, TabSheet1, u"MatchTypeGroup", 4, 42, 189, 72);
  MatchTypeGroup->SetCaption(u"Search Type");
  MatchTypeGroup->GetItems()->Add(u"&Exact Match");
  MatchTypeGroup->GetItems()->Add(u"&Partial Match at Beginning");
  MatchTypeGroup->GetItems()->Add(u"Partial Match Any&where");
  MatchTypeGroup->SetItemIndex(kTypeStart);
  MatchTypeGroup->SetTabOrder(3);
  Panel1 = Place<TPanel>(this, TabSheet1, u"Panel1", 4, 116, 189, kPanelBothHeight);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetCaption(String());
  Panel1->SetTabOrder(4);
  CaseSensitive = Place<TCheckBox>(this, Panel1, u"CaseSensitive", 4, 3, 180, 17);
  CaseSensitive->SetCaption(u"Case Sensi&tive");
  Nonmatching = Place<TCheckBox>(this, Panel1, u"Nonmatching", 4, 21, 180, 17);
  Nonmatching->SetCaption(u"N&on-matching records");

  // The range page.
  StartingRangeLbl = Place<TLabel>(this, TabSheet2, u"StartingRangeLbl", 4, 2, 120, 14);
  StartingRangeLbl->SetCaption(u"&Starting Range");
  MinValueEdit = Place<TEdit>(this, TabSheet2, u"MinValueEdit", 4, 16, 130, 21);
  MinValueEdit->SetTabOrder(0);
  // Shares its place with MinValueEdit, as MaxDateEdit does with MaxValueEdit. SelectField shows
  // one of each pair according to the field's type.
  MinDateEdit = Place<TkfDBDateTimePicker>(this, TabSheet2, u"MinDateEdit", 4, 16, 130, 21);
  MinDateEdit->SetEpoch(1950);
  MinDateEdit->SetVisible(false);
  MinDateEdit->SetTabOrder(1);
  MinValueClearButton = Place<TBitBtn>(this, TabSheet2, u"MinValueClearButton", 138, 15, 55, 23);
  MinValueClearButton->SetCaption(u"&Clear");
  MinValueClearButton->SetEnabled(false);
  MinValueClearButton->SetTabOrder(2);
  EndingRangeLbl = Place<TLabel>(this, TabSheet2, u"EndingRangeLbl", 4, 46, 120, 14);
  EndingRangeLbl->SetCaption(u"En&ding Range");
  MaxValueEdit = Place<TEdit>(this, TabSheet2, u"MaxValueEdit", 4, 60, 130, 21);
  MaxValueEdit->SetTabOrder(3);
  MaxDateEdit = Place<TkfDBDateTimePicker>(this, TabSheet2, u"MaxDateEdit", 4, 60, 130, 21);
  MaxDateEdit->SetEpoch(1950);
  MaxDateEdit->SetVisible(false);
  MaxDateEdit->SetTabOrder(4);
  MaxValueClearButton = Place<TBitBtn>(this, TabSheet2, u"MaxValueClearButton", 138, 59, 55, 23);
  // The accelerator differs from that of the other Clear button on this page, so each button has
  // its own key.
  MaxValueClearButton->SetCaption(u"Cl&ear");
  MaxValueClearButton->SetEnabled(false);
  MaxValueClearButton->SetTabOrder(5);
  StartingRangeLbl->SetFocusControl(MinValueEdit);
  EndingRangeLbl->SetFocusControl(MaxValueEdit);

  // The events.
  OnShow = [this](TObject* sender) { FormShow(sender); };
  OnActivate = [this](TObject* sender) { FormActivate(sender); };
  OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
  OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
  FieldsListBox->OnClick = [this](TObject* sender) { FieldsListBoxClick(sender); };
  FieldTabSet->OnChanging = [this](TObject* sender, bool& allow) { FieldTabSetChanging(sender, allow); };
  FieldTabSet->OnChange = [this](TObject* sender) { FieldTabSetChange(sender); };
  FieldOrder->OnClick = [this](TObject* sender) { FieldOrderClick(sender); };
  FieldCriteriaPanel->OnResize = [this](TObject* sender) { FieldCriteriaPanelResize(sender); };
  MatchTypeGroup->OnClick = [this](TObject* sender) { MatchTypeGroupClick(sender); };
  ViewButton->OnClick = [this](TObject* sender) { ViewButtonClick(sender); };
  ClearSearchButton->OnClick = [this](TObject* sender) { ClearSearchButtonClick(sender); };
  // One handler serves all six editors, so typing in whichever is shown updates the Clear buttons
  // and enables OK.
  auto changed = [this](TObject* sender) { FilterValueComboChange(sender); };
  FilterValueEdit->OnChange = changed;
  FilterValueCombo->OnChange = changed;
  MinValueEdit->OnChange = changed;
  MaxValueEdit->OnChange = changed;
  MinDateEdit->OnChange = changed;
  MaxDateEdit->OnChange = changed;
  FilterValueClearButton->OnClick = [this](TObject* sender) { FilterValueClearButtonClick(sender); };
  MinValueClearButton->OnClick = [this](TObject* sender) { MinValueClearButtonClick(sender); };
  MaxValueClearButton->OnClick = [this](TObject* sender) { MaxValueClearButtonClick(sender); };

  // Must agree with the visibility set above, where the combo box starts hidden. SelectField and
  // UpdateButtons use this pointer without a null check.
  FilterValueControl = FilterValueEdit;
  FieldValueLbl->SetFocusControl(FilterValueEdit);

  // The copy of the criteria, the fields, OK and Cancel.
  if (DlgComponent) {
    // Stays null when the component has no data source; field lookups then rely on the component's
    // own field information.
    DlgDataSet = DlgComponent->GetDataSource() ? DlgComponent->GetDataSource()->GetDataSet() : nullptr;
    // Working on a copy means that Cancel leaves the component's criteria as they were.
    CopyList(DlgComponent->FieldInfo, FieldInfo, DlgDataSet);
    DlgComponent->InitFields();
  }
  OKBtn = CreateIntlDialogButton(this, kfbkOK);
  OKBtn->SetParent(OKCancelPanel);
  OKBtn->SetDefault(true);
  OKBtn->SetTabOrder(2);
  OKBtn->SetTop(Scaled(kOKTop));
  OKBtn->SetLeft(Scaled(kOKCancelLeft));
  // OK starts disabled; FilterValueComboChange enables it when an editor reports a change.
  OKBtn->SetEnabled(false);
  OKBtn->SetVisible(true);
  CancelBtn = CreateIntlDialogButton(this, kfbkCancel);
  CancelBtn->SetParent(OKCancelPanel);
  CancelBtn->SetTabOrder(3);
  CancelBtn->SetTop(Scaled(kCancelTop));
  CancelBtn->SetLeft(Scaled(kOKCancelLeft));
  CancelBtn->SetVisible(true);
  // The page control is sized by code and not by alignment, so the first layout has to be asked
  // for.
  FieldCriteriaPanelResize(this);
}

TkfFilterDlg::~TkfFilterDlg() = default;

// Used in both directions: into the form when it is built and out of it in Criteria. The result is
// built in a local vector and moved at the end, so both arguments may even be the same vector.
void TkfFilterDlg::CopyList(const std::vector<TkfFieldInfo>& from, std::vector<TkfFieldInfo>& to,
                            const TDataSet* dataSet) {
  std::vector<TkfFieldInfo> copies;
  copies.reserve(from.size());
  for (const TkfFieldInfo& source : from) {
    TkfFieldInfo copy;
    // The label is the key by which the form finds a criterion, so it must not stay empty: a
    // source with just the field name "CustNo" gets the label "CustNo".
    copy.DisplayLabel = source.DisplayLabel.empty() ? source.FieldName : source.DisplayLabel;
    copy.MatchType = source.MatchType;
    copy.FilterValue = source.FilterValue;
    copy.MinValue = source.MinValue;
    copy.MaxValue = source.MaxValue;
    // Strict bounds come from the title menu ("Less Than"); the form keeps them.
    copy.MinExclusive = source.MinExclusive;
    copy.MaxExclusive = source.MaxExclusive;
    copy.CaseSensitive = source.CaseSensitive;
    copy.NonMatching = source.NonMatching;
    copy.Tag = source.Tag;
    // The name is looked up again from the label and not copied. It can come out empty when the
    // data set does not know the label; Criteria fills that gap.
    copy.FieldName = kfFieldNameOfDisplayLabel(dataSet, copy.DisplayLabel);
    copies.push_back(std::move(copy));
  }
  to = std::move(copies);
}

// ---- Fields and criteria

String TkfFilterDlg::FieldNameOfLabel(const String& label) {
  // The data set's own labels come first. The component's field list is the second source and is
  // compared without regard to case or tildes, so "cust no" finds "Cust~No". An empty result means
  // that neither knows the label.
  String name = kfFieldNameOfDisplayLabel(DlgDataSet, label);
  if (!name.empty() || !DlgComponent) return name;
  const String wanted = Blanked(label);
  for (const TkfDBFieldInfo& info : DlgComponent->AllFields())
    if (kfEqualIgnoreCase(Blanked(info.DisplayLabel), wanted)) return info.LogicalFieldName;
  return String();
}

// Tries the data set, then the component's information for the field, then the entries of the
// selected fields. ftUnknown means that none of them knew the label.
TFieldType TkfFilterDlg::GetFilterFieldType(const String& label) {
  String name = FieldNameOfLabel(label);
  // An unknown label is tried as a field name itself, which covers fields listed under their plain
  // names.
  if (name.empty()) name = label;
  if (DlgDataSet)
    if (TField* field = DlgDataSet->FindField(name)) return field->GetDataType();
  if (DlgComponent) {
    if (TkfDBFieldInfo* info = DlgComponent->GetDBInfoForField(name)) return info->FieldType;
    TStrings* selected = DlgComponent->GetSelectedFields();
    for (int i = 0; i < selected->GetCount(); ++i) {
      const String entry = selected->Get(i);
      const std::size_t semicolon = entry.find(u';');
      // An entry has the form name;label. For "CustNo;Customer" the semicolon is at 6, so the name
      // is the first 6 characters and the label starts at 7. Entries without a label of their own
      // cannot match here.
      if (semicolon == String::npos || entry.substr(semicolon + 1) != label) continue;
      if (TkfDBFieldInfo* info = DlgComponent->GetDBInfoForField(entry.substr(0, semicolon))) return info->FieldType;
      // The first entry with this label settles the search, even if its name has no field
      // information; the result is then ftUnknown.
      break;
    }
  }
  return ftUnknown;
}

// These types get their typed values checked in SelectField, open on the range page under
// fdSmartFilter, Boolean excepted, and may be locked to exact matching.
bool TkfFilterDlg::IsRangeFieldType(TFieldType type) const {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftDateTime:
    case ftAutoInc:
    case ftLargeint:
    case ftTimeStamp:
    case ftFMTBcd: return true;
    // A time field counts as a range type just when the component filters by changing the query.
    case ftTime: return DlgComponent && DlgComponent->GetFilterMethod() == fdByQueryModify;
    default: return false;
  }
}

// ftTime is not among these types: even where it counts as a range type, its bounds are typed into
// the plain edits.
bool TkfFilterDlg::UsesDatePickers(TFieldType type) const {
  const bool disabled = DlgComponent && DlgComponent->Options.Contains(fdDisableDateTimePicker);
  return !disabled && (type == ftDate || IsDateTimeType(type));
}

// On success fldInfo points into the FieldInfo vector, so it must not be used after an element has
// been added or erased. On failure it is null.
bool TkfFilterDlg::GetFilterField(const String& displayLabel, TkfFieldInfo*& fldInfo) {
  const String wanted = Blanked(displayLabel);
  for (TkfFieldInfo& info : FieldInfo)
    if (kfEqualIgnoreCase(Blanked(info.DisplayLabel), wanted)) {
      fldInfo = &info;
      return true;
    }
  fldInfo = nullptr;
  return false;
}

// Refills the list but restores no selection. Clearing the items drops it, so callers must set the
// item index again and correct LastItemIndex, whose old value may now mean another field.
void TkfFilterDlg::RefreshFieldList(bool showAll) {
  TStrings* items = FieldsListBox->GetItems();
  items->BeginUpdate();
  items->Clear();
  // Set before the items go in, so that they are added in the order chosen.
  FieldsListBox->SetSorted(FieldOrder->GetItemIndex() == 0);
  auto add = [&](const String& label) {
    const String shown = Blanked(label);
    TkfFieldInfo* info = nullptr;
    // The criterion is looked up just when showAll is false. A label already listed is skipped, so
    // two fields that share a label appear as one line.
    if ((showAll || GetFilterField(shown, info)) && items->IndexOf(shown) < 0) items->Add(shown);
  };
  if (DlgComponent) {
    TStrings* selected = DlgComponent->GetSelectedFields();
    if (selected->GetCount() > 0) {
      for (int i = 0; i < selected->GetCount(); ++i) {
        const String entry = selected->Get(i);
        const std::size_t semicolon = entry.find(u';');
        // Without a semicolon the position is npos, and substr then returns the whole entry as the
        // name.
        TkfDBFieldInfo* info = DlgComponent->GetDBInfoForField(entry.substr(0, semicolon));
        if (!info) continue;
        // The label is written into the field information itself and not just into the list, so it
        // outlasts this refresh.
        if (semicolon != String::npos) info->DisplayLabel = entry.substr(semicolon + 1);
        add(info->DisplayLabel);
      }
    } else {
      // With no fields selected in the component, the fields of a filterable type are offered
      // instead.
      for (const TkfDBFieldInfo& info : DlgComponent->AllFields())
        if (kfIsFilterableFieldType(info.FieldType)) add(info.DisplayLabel);
    }
  }
  items->EndUpdate();
}

// Updates, adds or removes the criterion of one field. FilterChanged is set just when something
// really differs, so visiting a field without editing it leaves the flag alone.
void TkfFilterDlg::SetFilterfield(const String& displayLabel, TkfFilterMatchType matchType, const String& filterValue,
                                  const String& minValue, const String& maxValue, bool caseSensitive,
                                  bool nonMatching) {
  TkfFieldInfo* info = nullptr;
  if (GetFilterField(displayLabel, info)) {
    // A range is empty when both bounds are: "10" with no upper bound stays, two empty bounds
    // remove the criterion. The other match types look at the value alone.
    const bool emptied = matchType == fdMatchRange ? minValue.empty() && maxValue.empty() : filterValue.empty();
    if (emptied) {
      // The pointer is turned into an index by subtraction, so the third element gives 2. The
      // erase makes info invalid, hence the return right after it.
      FieldInfo.erase(FieldInfo.begin() + (info - FieldInfo.data()));
      FilterChanged = true;
      return;
    }
    if (info->MatchType != matchType) FilterChanged = true;
    // After a change between value and range, the texts of the former kind stay stored; MatchType
    // tells SelectField which of them to load.
    info->MatchType = matchType;
    if (matchType == fdMatchRange) {
      // A bound typed anew is one the range includes.
      if (info->MinValue != minValue) {
        FilterChanged = true;
        info->MinExclusive = false;
      }
      // A "Less Than 10" criterion stays strict while the text is still "10"; changing it to "20"
      // makes the bound inclusive.
      if (info->MaxValue != maxValue) {
        FilterChanged = true;
        info->MaxExclusive = false;
      }
      info->MinValue = minValue;
      info->MaxValue = maxValue;
    } else {
      if (info->FilterValue != filterValue || info->CaseSensitive != caseSensitive ||
          info->NonMatching != nonMatching)
        FilterChanged = true;
      info->FilterValue = filterValue;
      info->CaseSensitive = caseSensitive;
      info->NonMatching = nonMatching;
    }
    return;
  }
  // Leaving a field with nothing entered must not create a criterion for it.
  if (filterValue.empty() && minValue.empty() && maxValue.empty()) return;
  TkfFieldInfo added;
  added.DisplayLabel = displayLabel;
  added.MatchType = matchType;
  if (matchType == fdMatchRange) {
    added.MinValue = minValue;
    added.MaxValue = maxValue;
  } else {
    added.FilterValue = filterValue;
    added.CaseSensitive = caseSensitive;
    added.NonMatching = nonMatching;
  }
  FieldInfo.push_back(added);
  FilterChanged = true;
}

// ---- Checks

bool TkfFilterDlg::IsValidValue(const String& label, const String& text) {
  // With no text or no field selected there is nothing to check, which counts as valid.
  if (text.empty() || FieldsListBox->GetItemIndex() < 0) return true;
  const TFieldType type = GetFilterFieldType(label);
  // Because one branch is a temporary, the whole expression yields a temporary; binding it to the
  // const reference keeps it alive until the method ends.
  const TkfFieldOperators& ops = DlgComponent ? DlgComponent->FieldOperators : TkfFieldOperators();
  int pos = 1;
  do {
    // A value may list alternatives, each checked by itself. If the separator is "|", an integer
    // field accepts "10|20" and refuses "10|x". kfNextToken moves pos forward, and the loop ends
    // once pos is no longer positive.
    String part = kfNextToken(text, ops.GetOrChar(), pos);
    kfTrimBlanks(part);
    // The null operator is accepted for any type, though it is no valid number or date.
    if (!kfEqualIgnoreCase(part, ops.GetNullChar()) && !kfIsValidTextForFieldType(type, part)) return false;
  } while (pos > 0);
  return true;
}

// A bound is a single value, so it is not split at the OR operator. The data set's own field does
// the check where there is one; otherwise the type does, and an unknown type accepts any text.
bool TkfFilterDlg::IsValidBound(const String& label, const String& text) {
  if (text.empty()) return true;
  if (FieldsListBox->GetItemIndex() >= 0 && DlgDataSet)
    if (const TField* field = DlgDataSet->FindField(FieldNameOfLabel(label)))
      return kfIsValidTextForField(field, text);
  const TFieldType type = GetFilterFieldType(label);
  return type == ftUnknown || kfIsValidTextForFieldType(type, text);
}

// ---- Bounds

TWinControl* TkfFilterDlg::LowerControl() {
  // The picker's visible flag is the one record of which pair of editors is in use. SelectField
  // sets it from UsesDatePickers.
  return MinDateEdit->GetVisible() ? static_cast<TWinControl*>(MinDateEdit) : MinValueEdit;
}

TWinControl* TkfFilterDlg::UpperControl() {
  return MaxDateEdit->GetVisible() ? static_cast<TWinControl*>(MaxDateEdit) : MaxValueEdit;
}

// Returns the lower bound as criterion text. A picker set to 14:30 gives date and time for a
// date-time field but the date alone for ftDate; at midnight it gives the date alone for both.
String TkfFilterDlg::LowerBound(TFieldType type) {
  if (!MinDateEdit->GetVisible()) return MinValueEdit->GetText();
  if (MinDateEdit->GetText().empty()) return String();
  if (MinDateEdit->GetTime() != 0 && IsDateTimeType(type)) return DateTimeToStr(MinDateEdit->GetDateTime());
  return DateToStr(MinDateEdit->GetDate());
}

String TkfFilterDlg::UpperBound(TFieldType type) {
  if (!MaxDateEdit->GetVisible()) return MaxValueEdit->GetText();
  const String text = MaxDateEdit->GetText();
  if (text.empty()) return String();
  // Unlike the lower bound, a midnight that is visible in the text counts as entered. Without a
  // time separator in the text the user gave a date alone, and just the date is returned.
  if (MaxDateEdit->GetTime() == 0 && text.find(FormatSettings.TimeSeparator) == String::npos)
    return DateToStr(MaxDateEdit->GetDate());
  // Date and time are joined by hand because DateTimeToStr leaves the time out at midnight, which
  // would lose a time the user typed.
  if (IsDateTimeType(type)) return DateToStr(MaxDateEdit->GetDate()) + u" " + TimeToStr(MaxDateEdit->GetTime());
  return DateToStr(MaxDateEdit->GetDate());
}

// ---- Selecting a field

bool TkfFilterDlg::ValuePageShown() const { return SelectNotebook->GetActivePage() != TabSheet2; }

String TkfFilterDlg::SelectedLabel() const {
  const int index = FieldsListBox->GetItemIndex();
  return index >= 0 ? FieldsListBox->GetItems()->Get(index) : String();
}

// Takes the user back to the invalid entry. The page must be changed first, since a control on a
// hidden page cannot get the focus.
void TkfFilterDlg::Refuse(TTabSheet* page, TWinControl* control) {
  SelectNotebook->SetActivePage(page);
  Focus(control);
  // The list had already moved on. Putting it back makes the selection agree again with the field
  // whose values the controls hold.
  FieldsListBox->SetItemIndex(LastItemIndex);
}

// True for a TQuery and for a data set that publishes a property of the name the component gives.
bool TkfFilterDlg::HasSQLProperty() const {
  if (!DlgComponent || !DlgDataSet) return false;
  String name;
  DlgComponent->GetSQLPropertyName(name);
  return kfObjectInheritsFrom(DlgDataSet, u"TQuery") || IsPublishedProp(DlgDataSet, name);
}

// Saves the field left, then loads the selected one. With fieldChanged true the handler is asked
// for mask and choices, and the page that the criterion does not use is emptied; with false that
// page keeps its text. A false result means that an entry was refused and nothing was saved or
// loaded.
bool TkfFilterDlg::SelectField(bool fieldChanged) {
  const TkfFilterDialogOptions options = DlgComponent ? DlgComponent->Options : TkfFilterDialogOptions();
  // Save the field left.
  if (LastItemIndex >= 0 && LastItemIndex < FieldsListBox->GetCount()) {
    const String left = FieldsListBox->GetItems()->Get(LastItemIndex);
    const TFieldType leftType = GetFilterFieldType(left);
    // A mapped combo box shows display texts while the criterion stores the values behind them, so
    // checking the visible text against the field type would refuse good entries.
    const bool mappedCombo = FormActivated && ValuePageShown() && FilterValueControl == FilterValueCombo &&
                             FilterValueCombo->GetMapList();
    if (!mappedCombo && IsRangeFieldType(leftType) && !IsValidValue(left, FilterValueControl->GetText())) {
      Refuse(TabSheet1, FilterValueControl);
      return false;
    }
    // The bounds are read with the type of the field being left, because the editors still belong
    // to that field. Both are checked even while the value page is shown.
    const String lower = LowerBound(leftType);
    const String upper = UpperBound(leftType);
    if (!IsValidBound(left, lower)) {
      Refuse(TabSheet2, LowerControl());
      return false;
    }
    if (!IsValidBound(left, upper)) {
      Refuse(TabSheet2, UpperControl());
      return false;
    }
    // Until FormActivate has run, the controls hold what FormShow loaded and not user input, so
    // nothing is saved.
    if (FormActivated) {
      TkfFilterMatchType matchType = fdMatchRange;
      String value = FilterValueControl->GetText();
      if (ValuePageShown()) {
        const int typeIndex = MatchTypeGroup->GetItemIndex();
        // A criterion the search types cannot show keeps its match type while its search type is untouched.
        matchType = typeIndex == FLoadedGroupIndex && FLoadedMatchType != fdMatchNone ? FLoadedMatchType
                                                                                       : MatchTypeOfIndex(typeIndex);
        // The display text is turned back into the stored value; loading does the reverse with
        // GetComboDisplay.
        if (FilterValueControl == FilterValueCombo && FilterValueCombo->GetMapList())
          value = FilterValueCombo->GetComboValue(FilterValueCombo->GetText());
      }
      SetFilterfield(left, matchType, value, lower, upper, CaseSensitive->GetChecked(), Nonmatching->GetChecked());
    }
    ClearSearchButton->SetEnabled(!FieldInfo.empty());
  }

  // Show the selected field.
  const int index = FieldsListBox->GetItemIndex();
  if (index >= 0) LastItemIndex = index;
  const String label = SelectedLabel();
  const TFieldType type = GetFilterFieldType(label);

  const bool pickers = UsesDatePickers(type);
  // LowerControl and UpperControl go by these flags, so they are set before the focus labels and
  // the bounds are dealt with.
  MinDateEdit->SetVisible(pickers);
  MaxDateEdit->SetVisible(pickers);
  MinValueEdit->SetVisible(!pickers);
  MaxValueEdit->SetVisible(!pickers);
  if (pickers) {
    MinDateEdit->SetUnboundDataType(type == ftDate ? kfDTEdtDate : kfDTEdtDateTime);
    // The upper picker accepts a time even for a ftDate field; UpperBound then leaves it out of
    // the criterion.
    MaxDateEdit->SetUnboundDataType(kfDTEdtDateTime);
  }
  StartingRangeLbl->SetFocusControl(LowerControl());
  EndingRangeLbl->SetFocusControl(UpperControl());

  TkfFieldInfo* info = nullptr;
  TkfFilterMatchType matchType = fdMatchNone;
  String value, minValue, maxValue;
  if (GetFilterField(label, info)) {
    matchType = info->MatchType;
    value = info->FilterValue;
    minValue = info->MinValue;
    maxValue = info->MaxValue;
    CaseSensitive->SetChecked(info->CaseSensitive);
    Nonmatching->SetChecked(info->NonMatching);
  } else {
    // A field without a criterion starts from the component's default for case and never as
    // non-matching.
    CaseSensitive->SetChecked(options.Contains(fdCaseSensitive));
    Nonmatching->SetChecked(false);
  }

  // The handler runs just on a real change of field. Saving for a tab change or the summary keeps
  // the present mask and choices.
  if (fieldChanged && DlgComponent && DlgComponent->OnSelectField) {
    String name = FieldNameOfLabel(label);
    if (name.empty()) name = label;
    String mask;
    TStringList choices;
    DlgComponent->DoSelectField(name, mask, &choices);
    FilterValueEdit->GetPicture()->SetPictureMask(mask);
    FilterValueCombo->GetPicture()->SetPictureMask(mask);
    // The previous field's choices must go even when the new field has none, because
    // UpdateValueEditor picks the combo box by its item count.
    FilterValueCombo->GetItems()->Clear();
    if (choices.GetCount() > 0) {
      FilterValueCombo->GetItems()->Assign(&choices);
      FilterValueCombo->SetShowButton(true);
      FilterValueCombo->SetShowMatchText(true);
    }
    FilterValueCombo->Invalidate();
  }
  // The choices may have changed, so the editor is picked anew here, still under the old search
  // type. The call further down repeats this once the new type is set.
  UpdateValueEditor();

  int typeIndex = TypeIndexOf(matchType);
  const bool shownAsIs = typeIndex >= 0;
  if (!shownAsIs) typeIndex = TypeIndexOf(DlgComponent ? DlgComponent->DefaultMatchType : fdMatchStart);
  // With the third item deleted, a default of fdMatchAny gives index 2 against a count of 2, so
  // the choice falls back to index 1.
  if (typeIndex < 0 || typeIndex >= MatchTypeGroup->GetItems()->GetCount()) typeIndex = kTypeStart;
  MatchTypeGroup->SetItemIndex(typeIndex);
  const bool hiddenType = !shownAsIs && matchType != fdMatchNone && matchType != fdMatchRange;
  // A match type without a radio item is remembered along with the item shown in its place. If
  // that item is 1, saving with 1 still chosen writes the old type back, while choosing 0 saves
  // fdMatchExact.
  FLoadedMatchType = hiddenType ? matchType : fdMatchNone;
  // -1 could equal the index of a group with nothing chosen, which is why saving also tests
  // FLoadedMatchType against fdMatchNone.
  FLoadedGroupIndex = hiddenType ? typeIndex : -1;
  UpdateValueEditor();

  auto setPicker = [](TkfDBDateTimePicker* picker, const String& bound) {
    if (bound.empty()) {
      picker->ClearDateTime();
      return;
    }
    try {
      // A text that is not a full date and time is read as a date alone. One that cannot be
      // converted leaves the picker empty instead of stopping the form with an exception.
      picker->SetDateTime(IsValidDateTimeText(bound) ? StrToDateTime(bound) : StrToDate(bound));
    } catch (const EConvertError&) {
      picker->ClearDateTime();
    }
  };
  auto clearBounds = [&] {
    MinValueEdit->SetText(String());
    MaxValueEdit->SetText(String());
    MinDateEdit->ClearDateTime();
    MaxDateEdit->ClearDateTime();
  };
  auto clearValues = [&] {
    FilterValueEdit->SetText(String());
    FilterValueCombo->SetText(String());
  };
  if (matchType == fdMatchNone) {
    clearValues();
    clearBounds();
  } else if (matchType == fdMatchRange) {
    if (pickers) {
      setPicker(MinDateEdit, minValue);
      setPicker(MaxDateEdit, maxValue);
    } else {
      MinValueEdit->SetText(minValue);
      MaxValueEdit->SetText(maxValue);
    }
    // The value page may still hold the previous field's text. Without a change of field that text
    // is the user's own and is kept.
    if (fieldChanged) clearValues();
  } else {
    if (FilterValueControl == FilterValueCombo && FilterValueCombo->GetMapList())
      FilterValueCombo->SetText(FilterValueCombo->GetComboDisplay(value));
    else
      FilterValueControl->SetText(value);
    if (fieldChanged) clearBounds();
  }

  FieldCriteria->SetCaption(label);
  const bool tabs = options.Contains(fdShowValueRangeTab);
  TabSheet1->SetTabVisible(tabs);
  TabSheet2->SetTabVisible(tabs);

  // Numbers and dates that the filter text or the SQL must handle compare only exactly.
  const TkfFilterPropertyOptions filterOptions =
      DlgComponent ? DlgComponent->FilterPropertyOptions : TkfFilterPropertyOptions();
  const TkfFilterMethod method = DlgComponent ? DlgComponent->GetFilterMethod() : fdByFilter;
  // The search types stay free for a TTable, for types outside IsRangeFieldType, and when records
  // are filtered in OnFilter. An integer field filtered by filter text on another kind of data set
  // goes to the other branch and is locked to an exact match.
  if (kfObjectInheritsFrom(DlgDataSet, u"TTable") || !IsRangeFieldType(type) ||
      (method == fdByFilter && filterOptions.DatasetFilterType == fdUseOnFilter)) {
    // Memo and blob fields searched by changing the query are case sensitive, so the box is ticked
    // and locked to show it.
    const bool sqlMemo = HasSQLProperty() && method == fdByQueryModify &&
                         (type == ftBlob || type == ftMemo || type == ftOraBlob || type == ftOraClob ||
                          type == ftWideMemo);
    if (sqlMemo) CaseSensitive->SetChecked(true);
    CaseSensitive->SetEnabled(!sqlMemo);
    MatchTypeGroup->SetEnabled(true);
  } else {
    MatchTypeGroup->SetItemIndex(kTypeExact);
    MatchTypeGroup->SetEnabled(false);
    CaseSensitive->SetEnabled(false);
    // If "anywhere" was chosen before, the plain edit was in use; the forced exact match may bring
    // the list of choices back.
    UpdateValueEditor();
  }
  UpdateButtons();
  return true;
}

// Uses the combo box when there are choices and the plain edit otherwise. A search anywhere in the
// text also takes the plain edit and drops the mask, because a fragment need not fit a mask made
// for whole values.
void TkfFilterDlg::UpdateValueEditor() {
  const bool anywhere = MatchTypeGroup->GetItemIndex() == kTypeAny;
  FilterValueEdit->SetUsePictureMask(!anywhere);
  FilterValueCombo->SetUsePictureMask(!anywhere);
  TkfDBCustomEdit* use = !anywhere && FilterValueCombo->GetItems()->GetCount() > 0
                             ? static_cast<TkfDBCustomEdit*>(FilterValueCombo)
                             : static_cast<TkfDBCustomEdit*>(FilterValueEdit);
  if (use != FilterValueControl) {
    // The text moves to the new editor, so switching the search type does not lose what was typed.
    use->SetText(FilterValueControl ? FilterValueControl->GetText() : String());
    use->SetVisible(true);
    if (FilterValueControl) FilterValueControl->SetVisible(false);
    FilterValueControl = use;
  }
  FieldValueLbl->SetFocusControl(use);
}

void TkfFilterDlg::SelectPage() {
  if (FieldsListBox->GetCount() == 0) return;
  if (FieldsListBox->GetItemIndex() < 0) FieldsListBox->SetItemIndex(0);
  const TkfDefaultFilterBy filterBy = DlgComponent ? DlgComponent->DefaultFilterBy : fdSmartFilter;
  // Without tabs the user cannot change the page, so DefaultFilterBy alone decides, even for a
  // field that has a criterion.
  if (DlgComponent && !DlgComponent->Options.Contains(fdShowValueRangeTab)) {
    SelectNotebook->SetActivePage(filterBy == fdFilterByRange ? TabSheet2 : TabSheet1);
    return;
  }
  const String label = SelectedLabel();
  TkfFieldInfo* info = nullptr;
  bool range;
  // An existing criterion must be visible, so its kind overrides the default page.
  if (GetFilterField(label, info)) {
    range = info->MatchType == fdMatchRange;
  } else if (filterBy == fdSmartFilter) {
    const TFieldType type = GetFilterFieldType(label);
    // Boolean passes IsRangeFieldType but goes to the value page, as a range over two values has
    // little use.
    range = IsRangeFieldType(type) && type != ftBoolean;
  } else {
    range = filterBy == fdFilterByRange;
  }
  SelectNotebook->SetActivePage(range ? TabSheet2 : TabSheet1);
}

void TkfFilterDlg::SelectFocus() {
  if (!FilterValueControl) FilterValueControl = FilterValueEdit;
  Focus(ValuePageShown() ? static_cast<TWinControl*>(FilterValueControl) : LowerControl());
}

// Rebuilds the list for the current tab. The controls must have been saved or cleared beforehand,
// since nothing in them is saved from here on.
void TkfFilterDlg::AdjustFieldTabSet() {
  const String label = SelectedLabel();
  RefreshFieldList(FieldTabSet->GetTabIndex() == 0);
  const int index = FieldsListBox->GetItems()->IndexOf(label);
  // The selected field stays selected if it is still listed; otherwise the first one is taken, or
  // none in an empty list.
  FieldsListBox->SetItemIndex(index >= 0 ? index : (FieldsListBox->GetCount() > 0 ? 0 : -1));
  // The old index belongs to the old list. At -1 SelectField skips saving, so the controls cannot
  // end up under whichever field now stands there.
  LastItemIndex = -1;
  SelectPage();
  SelectField(true);
  Focus(FieldsListBox);
}

// Looks at what the editors hold now, so New Search is available for text that has not yet been
// saved as a criterion.
void TkfFilterDlg::UpdateButtons() {
  const bool value = !FilterValueControl->GetText().empty();
  const bool lower = !ControlText(LowerControl()).empty();
  const bool upper = !ControlText(UpperControl()).empty();
  FilterValueClearButton->SetEnabled(value);
  MinValueClearButton->SetEnabled(lower);
  MaxValueClearButton->SetEnabled(upper);
  ClearSearchButton->SetEnabled(!FieldInfo.empty() || value || lower || upper);
}

// ---- Showing the form

void TkfFilterDlg::FormShow(TObject*) {
  // The options are applied before a field is loaded, because SelectField checks its search type
  // against the number of items left in MatchTypeGroup.
  const TkfFilterDialogOptions options = DlgComponent ? DlgComponent->Options : TkfFilterDialogOptions();
  const TkfFilterPropertyOptions filterOptions =
      DlgComponent ? DlgComponent->FilterPropertyOptions : TkfFilterPropertyOptions();
  if (!options.Contains(fdShowOKCancel)) {
    // The buttons are moved and not hidden: a hidden VCL button does not answer its key, while OK
    // out of sight still takes Enter once it is enabled.
    OKBtn->SetTop(kOutOfSight);
    CancelBtn->SetTop(kOutOfSight);
    SetWidth(GetWidth() - OKBtn->GetWidth() - kNarrowGap);
    OKCancelPanel->SetWidth(kNarrowPanelWidth);
  }
  const bool byFilterProp = DlgComponent && DlgComponent->GetFilterMethod() == fdByFilter &&
                            !filterOptions.UseLikeOperator && filterOptions.DatasetFilterType == fdUseFilterProp;
  // Filtering by the filter property without LIKE has the same effect as fdHidePartialAnywhere.
  // The count test lets the item go just once: 3 is greater than 2, but after the deletion 2 is
  // not.
  if ((options.Contains(fdHidePartialAnywhere) || byFilterProp) && MatchTypeGroup->GetItems()->GetCount() > kTypeAny) {
    MatchTypeGroup->GetItems()->Delete(kTypeAny);
    MatchTypeGroup->SetHeight(MatchTypeGroup->GetHeight() - Scaled(kThirdTypeHeight));
  }
  if (!options.Contains(fdShowFieldOrder)) {
    FieldOrder->SetVisible(false);
    FieldOrderPanel->SetVisible(false);
  }
  if (!options.Contains(fdShowViewSummary)) {
    ViewButton->SetVisible(false);
    // New Search moves into the place of the hidden button, so no gap is left.
    ClearSearchButton->SetLeft(ViewButton->GetLeft());
  }
  const bool tabs = options.Contains(fdShowValueRangeTab);
  TabSheet1->SetTabVisible(tabs);
  TabSheet2->SetTabVisible(tabs);
  const bool filterText = filterOptions.DatasetFilterType == fdUseFilterProp ||
                          filterOptions.DatasetFilterType == fdUseBothFilterTypes;
  // Where filter text is in use, the box appears only if LIKE is used and also supports the UPPER
  // keyword.
  CaseSensitive->SetVisible(options.Contains(fdShowCaseSensitive) &&
                            !(filterText && (!filterOptions.UseLikeOperator || !filterOptions.LikeSupportsUpperKeyword)));
  // Both boxes take a panel 41 high, a single one 26. Non-matching alone also moves up to 5, since
  // its normal top of 21 would leave it cut off; with neither box the panel is hidden.
  if (!options.Contains(fdShowNonMatching)) {
    Nonmatching->SetVisible(false);
    if (CaseSensitive->GetVisible())
      Panel1->SetHeight(Scaled(kPanelOneHeight));
    else
      Panel1->SetVisible(false);
  } else if (CaseSensitive->GetVisible()) {
    Panel1->SetHeight(Scaled(kPanelBothHeight));
  } else {
    Panel1->SetHeight(Scaled(kPanelOneHeight));
    Nonmatching->SetTop(Scaled(kNonmatchingAloneTop));
  }
  if (DlgComponent) SetHeight(Scaled(DlgComponent->GetDlgHeight()));
  FieldCriteriaPanelResize(this);
  FieldOrder->SetItemIndex(DlgComponent && DlgComponent->SortBy == fdSortByFieldName ? 0 : 1);
  // The list follows the order chosen.
  FieldsListBox->SetSorted(FieldOrder->GetItemIndex() == 0);

  if (FieldInfo.empty()) {
    String wanted = DlgComponent ? DlgComponent->DefaultField : String();
    // DefaultField may be a field name while the list holds labels. For a field labelled "Cust~No"
    // the search is for "Cust No"; a name the data set does not know is looked up as it stands.
    if (DlgDataSet)
      if (TField* field = DlgDataSet->FindField(wanted)) wanted = Blanked(field->GetDisplayLabel());
    const int index = kfIndexOfText(FieldsListBox->GetItems(), wanted);
    FieldsListBox->SetItemIndex(index >= 0 ? index : (FieldsListBox->GetCount() > 0 ? 0 : -1));
  } else {
    // With criteria present the form opens on the searched fields, and the list filled before the
    // form was shown is replaced.
    FieldTabSet->SetTabIndex(1);
    RefreshFieldList(false);
    FieldsListBox->SetItemIndex(FieldsListBox->GetCount() > 0 ? 0 : -1);
  }
  SelectField(true);
  SelectPage();
  if (options.Contains(fdTabsAtTop)) {
    FieldTabSet->SetTabPosition(tpTop);
    SelectNotebook->SetTabPosition(tpTop);
  }
  SelectFocus();
  if (Screen) Screen->SetCursor(crDefault);
  ApplyIntlSettings();
  if (DlgComponent) {
    // Set before DoInitDialog, so that code run from there can reach the form.
    DlgComponent->Form = this;
    DlgComponent->DoInitDialog();
  }
  // Set last, so that nothing done while opening counts as a change. A closed data set starts as
  // changed, so confirming the same criteria still counts.
  FilterChanged = DlgDataSet && !DlgDataSet->GetActive();
}

// Without international settings, or without texts for this dialog, the captions from the
// constructor stay. The font style applies even when the texts are missing.
void TkfFilterDlg::ApplyIntlSettings() {
  const TkfIntl* intl = kfGlobalIntl();
  if (!intl) return;
  GetFont()->SetStyle(intl->DialogFontStyle);
  FieldTabSet->GetFont()->SetStyle(intl->DialogFontStyle);
  const TkfFilterDialogIntl* t = intl->GetFilterDialog();
  if (!t) return;
  ViewButton->SetCaption(t->BtnViewSummary);
  ViewButton->SetHint(t->BtnViewSummaryHint);
  ClearSearchButton->SetCaption(t->BtnNewSearch);
  ClearSearchButton->SetHint(t->BtnNewSearchHint);
  FieldOrder->SetCaption(t->FieldOrderLabel);
  FieldOrder->SetHint(t->FieldOrderHint);
  // Replacing the strings in place keeps the number and order of the items, on which the index
  // tests depend.
  FieldOrder->GetItems()->SetStrings(0, t->AlphabeticLabel);
  FieldOrder->GetItems()->SetStrings(1, t->LogicalLabel);
  FieldTabSet->GetTabs()->SetStrings(0, t->AllFieldsLabel);
  FieldTabSet->GetTabs()->SetStrings(1, t->SearchedFieldsLabel);
  StartingRangeLbl->SetCaption(t->StartingRangeLabel);
  MinValueEdit->SetHint(t->StartingRangeHint);
  MinDateEdit->SetHint(t->StartingRangeHint);
  EndingRangeLbl->SetCaption(t->EndingRangeLabel);
  MaxValueEdit->SetHint(t->EndingRangeHint);
  MaxDateEdit->SetHint(t->EndingRangeHint);
  MinValueClearButton->SetCaption(t->BtnClearMin);
  MinValueClearButton->SetHint(t->BtnClearMinHint);
  MaxValueClearButton->SetCaption(t->BtnClearMax);
  MaxValueClearButton->SetHint(t->BtnClearMaxHint);
  FilterValueClearButton->SetCaption(t->BtnClearFilterValue);
  FilterValueClearButton->SetHint(t->BtnClearFilterValueHint);
  TabSheet1->SetCaption(t->ByValueLabel);
  TabSheet2->SetCaption(t->ByRangeLabel);
  FieldValueLbl->SetCaption(t->FieldValueLabel);
  FilterValueEdit->SetHint(t->FieldValueHint);
  FilterValueCombo->SetHint(t->FieldValueHint);
  MatchTypeGroup->SetCaption(t->SearchTypeLabel);
  MatchTypeGroup->SetHint(t->SearchTypeHint);
  MatchTypeGroup->GetItems()->SetStrings(kTypeExact, t->MatchExactLabel);
  MatchTypeGroup->GetItems()->SetStrings(kTypeStart, t->MatchStartLabel);
  // FormShow may have deleted the third item before it calls this method.
  if (MatchTypeGroup->GetItems()->GetCount() > kTypeAny) MatchTypeGroup->GetItems()->SetStrings(kTypeAny, t->MatchAnyLabel);
  CaseSensitive->SetCaption(t->CaseSensitiveLabel);
  CaseSensitive->SetHint(t->CaseSensitiveHint);
  Nonmatching->SetCaption(t->NonMatchingLabel);
  Nonmatching->SetHint(t->NonMatchingHint);
  FieldsLbl->SetCaption(t->FieldsLabel);
  FieldTabSet->SetHint(t->AllSearchedTabHint);
  // VCL shows a control's hint only while its ShowHint is on, so setting the texts alone would not
  // be enough.
  for (TControl* control : std::initializer_list<TControl*>{
           ViewButton, ClearSearchButton, FieldOrder, MinValueEdit, MinDateEdit, MaxValueEdit, MaxDateEdit,
           MinValueClearButton, MaxValueClearButton, FilterValueClearButton, FilterValueEdit, FilterValueCombo,
           MatchTypeGroup, CaseSensitive, Nonmatching, FieldTabSet})
    control->SetShowHint(true);
}

// ---- Handlers

void TkfFilterDlg::FormActivate(TObject*) { FormActivated = true; }

void TkfFilterDlg::FormCloseQuery(TObject*, bool& canClose) {
  // OK saves the current field first, and an invalid entry keeps the form open. Any other way of
  // closing saves nothing and is not held up.
  if (GetModalResult() == mrOk) canClose = SelectField(true);
}

// Does two jobs: Delete in the searched list removes a criterion, and the arrow and page keys
// pressed in another control move the field selection.
void TkfFilterDlg::FormKeyDown(TObject*, WORD& key, TShiftState shift) {
  TWinControl* active = GetActiveControl();
  if (active == FieldsListBox) {
    // The list box handles its other keys itself.
    if (key != VK_DELETE || FieldTabSet->GetTabIndex() != 1) return;
    // Empty texts make SetFilterfield erase the criterion, whichever kind it was.
    SetFilterfield(SelectedLabel(), fdMatchNone, String(), String(), String(), false, false);
    RefreshFieldList(false);
    // The controls still show the removed criterion. With the old index SelectField would save it
    // under the field that has moved into its place.
    LastItemIndex = -1;
    FieldsListBox->SetItemIndex(FieldsListBox->GetCount() > 0 ? 0 : -1);
    SelectField(true);
    SelectPage();
    Focus(FieldsListBox);
    // A key set to 0 is used up and does not reach the active control.
    key = 0;
    return;
  }
  const bool upDown = key == VK_UP || key == VK_DOWN;
  if (!upDown && key != VK_PRIOR && key != VK_NEXT) return;
  // Alt with an arrow is the Windows key for opening a drop-down, so it is left to the control.
  if (upDown && shift.Contains(ssAlt)) return;
  if (upDown)
    if (auto* picker = dynamic_cast<TkfDBCustomDateTimePicker*>(active); picker && !picker->GetText().empty()) return;
  // The open list of choices takes its own keys.
  if (active == FilterValueCombo && FilterValueCombo->GetDroppedDown()) return;
  const int count = FieldsListBox->GetCount();
  if (count == 0) return;
  // One page is the number of rows in view: a height of 130 with rows of 13 gives 10. The inner
  // max avoids a division by zero, the outer one a step of 0 in a very low list.
  const int page = std::max(1, FieldsListBox->GetClientHeight() / std::max(1, FieldsListBox->GetItemHeight()));
  const int step = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -page : page;
  const int old = FieldsListBox->GetItemIndex();
  // From row 3 of 8 a page of 10 aims at 13 and stops at 7. With nothing selected, Up aims at -2
  // and lands on 0.
  const int target = std::clamp(old + step, 0, count - 1);
  key = 0;
  if (target == old) return;
  FieldsListBox->SetItemIndex(target);
  // Setting the index in code does not raise a click in VCL, so the field is loaded here. If the
  // entry is refused, Refuse has already put the old selection back.
  if (SelectField(true)) {
    SelectPage();
    SelectFocus();
  }
}

void TkfFilterDlg::FieldsListBoxClick(TObject*) {
  // After a refusal the focus must stay on the invalid entry, so nothing more is done.
  if (!SelectField(true)) return;
  SelectPage();
  Focus(FieldsListBox);
}

// Runs while the old list is still in place, the last moment at which LastItemIndex fits it. An
// invalid entry keeps the tab from changing.
void TkfFilterDlg::FieldTabSetChanging(TObject*, bool& allowChange) { allowChange = SelectField(false); }

void TkfFilterDlg::FieldTabSetChange(TObject*) {
  // The searched tab would be empty without criteria, so the user is told and sent back to all
  // fields; the list is refilled in either case.
  if (FieldTabSet->GetTabIndex() == 1 && FieldInfo.empty()) {
    MessageDlg(NoCriteriaMessage(), mtInformation, TMsgDlgButtons{mbOK});
    FieldTabSet->SetTabIndex(0);
  }
  AdjustFieldTabSet();
}

// Reorders the list without saving. If "Name" is the loaded field at 0 in Name, City, sorting
// gives City, Name, and both the selection and LastItemIndex move to 1. The labels must be read
// before the refresh.
void TkfFilterDlg::FieldOrderClick(TObject*) {
  const String label = SelectedLabel();
  const String left = LastItemIndex >= 0 && LastItemIndex < FieldsListBox->GetCount()
                          ? FieldsListBox->GetItems()->Get(LastItemIndex)
                          : String();
  RefreshFieldList(FieldTabSet->GetTabIndex() == 0);
  FieldsListBox->SetItemIndex(FieldsListBox->GetItems()->IndexOf(label));
  // The field whose controls are shown moves with its label, so that they are saved under it.
  if (!left.empty()) LastItemIndex = FieldsListBox->GetItems()->IndexOf(left);
}

void TkfFilterDlg::FieldCriteriaPanelResize(TObject*) {
  if (!SelectNotebook || !ButtonPanel) return;
  // With a panel 291 high, a top of 20, a button panel of 32 and the gap of 5, the pages get 234.
  // A panel too low for this gives 0 and not a negative height.
  const int height = FieldCriteriaPanel->GetHeight() - SelectNotebook->GetTop() - ButtonPanel->GetHeight() - kNotebookGap;
  SelectNotebook->SetHeight(std::max(0, height));
  SelectNotebook->SetWidth(FieldCriteriaPanel->GetWidth());
}

void TkfFilterDlg::MatchTypeGroupClick(TObject*) { UpdateValueEditor(); }

void TkfFilterDlg::ViewButtonClick(TObject*) {
  // Saving first puts the field being edited into the summary, and an invalid entry stops here
  // with the focus on it.
  if (!SelectField(false)) return;
  if (FieldInfo.empty()) {
    MessageDlg(NoCriteriaMessage(), mtInformation, TMsgDlgButtons{mbOK});
    return;
  }
  if (DlgComponent) DlgComponent->DoDialogSummary(FieldInfo);
  SelectFocus();
}

// Clears the criteria before the list is refilled. AdjustFieldTabSet then loads a field without
// saving, so no old text returns as a criterion.
void TkfFilterDlg::ClearSearchButtonClick(TObject*) {
  FieldInfo.clear();
  FilterChanged = true;
  FilterValueControl->SetText(String());
  MinValueEdit->SetText(String());
  MaxValueEdit->SetText(String());
  MinDateEdit->ClearDateTime();
  MaxDateEdit->ClearDateTime();
  ClearSearchButton->SetEnabled(false);
  MatchTypeGroup->SetItemIndex(kTypeStart);
  // The searched tab has nothing left to show, so the full list is chosen before the refill.
  FieldTabSet->SetTabIndex(0);
  AdjustFieldTabSet();
}

void TkfFilterDlg::FilterValueComboChange(TObject*) {
  // The handlers are connected before the constructor sets FilterValueControl, which UpdateButtons
  // needs.
  if (!FilterValueControl) return;
  UpdateButtons();
  OKBtn->SetEnabled(true);
}

// Empties the editor alone. The stored criterion goes later, when SelectField saves and
// SetFilterfield finds the value empty.
void TkfFilterDlg::FilterValueClearButtonClick(TObject*) {
  FilterValueControl->SetText(String());
  FilterValueClearButton->SetEnabled(false);
}

// Both editors of the pair are emptied, so it does not matter which one the field type shows.
void TkfFilterDlg::MinValueClearButtonClick(TObject*) {
  MinValueEdit->SetText(String());
  MinDateEdit->ClearDateTime();
  MinValueClearButton->SetEnabled(false);
}

void TkfFilterDlg::MaxValueClearButtonClick(TObject*) {
  MaxValueEdit->SetText(String());
  MaxDateEdit->ClearDateTime();
  MaxValueClearButton->SetEnabled(false);
}

// ---- The dialog's form

namespace {

// Stands between the dialog component and the form, which it owns. The component is not owned and
// must outlive the runner, because the destructor still writes to it.
class TFilterDlgRunner : public TkfFilterDlgBase {
 public:
  // The form has Application as its VCL owner but is freed by the unique_ptr. A component leaves
  // its owner's list when it is destroyed, so it is not freed twice.
  explicit TFilterDlgRunner(TkfFilterDialog* dialog) : FDialog(dialog), FForm(new TkfFilterDlg(Application, dialog)) {}
  // Clears the pointer even if ShowModal was left by an exception.
  ~TFilterDlgRunner() override { FDialog->Form = nullptr; }

  bool ShowModal() override {
    FDialog->Form = FForm.get();
    // Must come before the form is shown: without criteria, FormShow picks the default field from
    // the list as it finds it and does not fill it.
    FForm->RefreshFieldList(true);
    const bool ok = FForm->ShowModal() == mrOk;
    FDialog->Form = nullptr;
    return ok;
  }
  bool FilterChanged() const override { return FForm->FilterChanged; }
  // Returns a copy, so the result stays usable after the form is gone.
  std::vector<TkfFieldInfo> Criteria() const override {
    std::vector<TkfFieldInfo> criteria;
    TkfFilterDlg::CopyList(FForm->FieldInfo, criteria, FForm->DlgDataSet);
    // A field listed under a label of its own is found through its listing.
    for (TkfFieldInfo& info : criteria)
      if (info.FieldName.empty()) info.FieldName = FForm->FieldNameOfLabel(info.DisplayLabel);
    return criteria;
  }
  // The form keeps its own caption while the dialog names none.
  void SetCaption(const String& caption) override {
    if (!caption.empty()) FForm->SetCaption(caption);
  }
  void SetSizeable(bool sizeable) override { FForm->SetBorderStyle(sizeable ? bsSizeable : bsDialog); }

 private:
  TkfFilterDialog* FDialog;
  std::unique_ptr<TkfFilterDlg> FForm;
};

}  // namespace

// The factory returns the base class, so its callers need not know the form or the runner.
void kfRegisterFilterDlg() {
  kfRegisterFilterDlgFactory([](TkfFilterDialog* dialog) -> std::unique_ptr<TkfFilterDlgBase> {
    return std::make_unique<TFilterDlgRunner>(dialog);
  });
}

// The closing function registers a null factory, so that none pointing into this unit remains.
ORV_UNIT(kffilterdlg, UnitLevel::KeyflowGrid, 40, kfRegisterFilterDlg, [] { kfRegisterFilterDlgFactory(nullptr); });
