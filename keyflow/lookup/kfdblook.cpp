// The lookup combo's values and its data side: what the edit shows, what
// the data field receives, and the key fields of a linked lookup field.
#include "keyflow/lookup/kfdblook.h"

#include <algorithm>

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/edits/kfdropdownhook.h"
#include "platform/data/DBFields.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

constexpr char16_t kDuplicateSource[] = u"Unable to use duplicate DataSource and LookupSource";

// A missing field reads as empty text, so comparisons need no null test of their own.
String FieldText(const TField* field) { return field ? field->GetText() : String(); }

std::vector<String> Items(const String& text) {
  std::vector<String> items;
  // Positions count from 1, and kfNextToken moves pos on by reference. An empty text gives no
  // items.
  int pos = 1;
  while (pos > 0 && pos <= static_cast<int>(text.size())) items.push_back(Trim(kfNextToken(text, u";", pos)));
  return items;
}

// Sets a flag of the control for the guarded work.
struct TFlagGuard {
  bool& flag;
  explicit TFlagGuard(bool& f) : flag(f) { flag = true; }
  // Also runs when the guarded work throws. It writes false whatever the flag held before, so two
  // guards on one flag must not nest.
  ~TFlagGuard() { flag = false; }
};

}  // namespace

// ---- button host and button --------------------------------------------------------------------

ORV_COMPONENT_IMPL(TkfLookupBtnHost, TWinControl)

TkfLookupBtnHost::TkfLookupBtnHost(TComponent* AOwner)
    : TWinControl(AOwner), EditControl(dynamic_cast<TkfDBCustomLookupCombo*>(AOwner)) {
  FControlStyle.Include(csReplicatable);
}

ORV_COMPONENT_IMPL(TkfLookupComboButton, TkfComboButton)

TkfLookupComboButton::TkfLookupComboButton(TComponent* AOwner) : TkfComboButton(AOwner) {
  FControlStyle.Include(csReplicatable);
}

// Goes from the button to its host and from there to the combo. Until the button is placed on a
// host the answer is null, which ParentDroppedDown treats as closed.
TkfDBCustomLookupCombo* TkfLookupComboButton::Combo() const {
  auto* host = dynamic_cast<TkfLookupBtnHost*>(GetParent());
  return host ? host->EditControl : nullptr;
}

bool TkfLookupComboButton::ParentDroppedDown() {
  TkfDBCustomLookupCombo* combo = Combo();
  return combo && combo->GetDroppedDown();
}

// ---- TkfDBCustomLookupCombo ---------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TkfDBCustomLookupCombo, TCustomEdit) {
  p.Object("Picture", &TkfDBCustomLookupCombo::GetPicture, &TkfDBCustomLookupCombo::SetPicture);
}

TkfDBCustomLookupCombo::TkfDBCustomLookupCombo(TComponent* AOwner) : TCustomEdit(AOwner) {
  // Keys reach the text only after the key handlers had their say.
  FTypeAfterKeyPress = true;
  FDropDownGridOptions = std::make_unique<TkfDropDownGridOptions>(this);
  FPicture = std::make_unique<TkfDBPicture>();
  FControlStyle.Include(csReplicatable);
  FFieldLink = std::make_unique<TFieldDataLink>();
  // From here the link reports record, editing and activity changes to this control; the four
  // handlers below carry the whole traffic from the data side.
  FFieldLink->SetControl(this);
  FFieldLink->OnDataChange = [this](TObject* s) { DataChange(s); };
  FFieldLink->OnEditingChange = [this](TObject* s) { EditingChange(s); };
  FFieldLink->OnUpdateData = [this](TObject* s) { UpdateData(s); };
  FFieldLink->OnActiveChange = [this](TObject* s) { ActiveChange(s); };

  FBtnControl = new TkfLookupBtnHost(this);
  // Room for a scroll bar arrow plus 4 pixels, but at least 17: a scroll bar of 17 gives 21.
  FBtnControl->SetWidth(std::max(GetSystemMetrics(SM_CXVSCROLL) + 4, 17));
  FBtnControl->SetHeight(17);
  FBtnControl->SetVisible(true);
  FBtnControl->SetParent(this);
  FButton = new TkfLookupComboButton(this);
  FButton->SetBounds(0, 0, FBtnControl->GetWidth(), FBtnControl->GetHeight());
  FButton->SetWidth(AutoButtonWidth());
  FButton->SetVisible(true);
  // The combo owns the button, but the host is its parent, and Combo() relies on that parent to
  // find its way back.
  FButton->SetParent(FBtnControl);
  FFrame = std::make_unique<TkfEditFrame>(this);
  FButtonEffects = std::make_unique<TkfComboButtonEffects>(this, FButton, [this] {
    UpdateButtonGlyph();
    Invalidate();
  });

  // The list exists from the start, hidden and without height. Its visibility is the dropped-down
  // state, and it also holds the lookup value while closed.
  FGrid = new TkfPopupGrid(this);
  FGrid->SetHeight(0);
  FGrid->SetParent(this);
  FGrid->SetVisible(false);
  FGrid->OnListClick = [this](TObject* s) { ApplyListChoice(s); };
  FGrid->SetCtl3D(GetCtl3D());
  FGrid->SetPadColumnStyle(pcsPlain);
  FGrid->SetListOptions({});

  SetHeight(25);
  FDropDownCount = 8;
  FTimer = new TTimer(this);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(200);
  FTimer->SetOnTimer([this](TObject* s) { SearchTimerFired(s); });
  FSeqSearchOptions = TkfSeqSearchOptions{ssoEnabled};
}

TkfDBCustomLookupCombo::~TkfDBCustomLookupCombo() {
  if (FController) kfSetController(FController, nullptr, this);
  // The effects refer to the button and call back into this control, so they go before the rest is
  // taken apart.
  FButtonEffects.reset();
  FTimer->SetEnabled(false);
  if (FDropDownHookOpen) kfDropDownHook::Close(this);
  // Handlers are cleared before the source is detached, so the detaching cannot call into a
  // half-destroyed combo.
  FFieldLink->OnDataChange = nullptr;
  FFieldLink->OnEditingChange = nullptr;
  FFieldLink->OnUpdateData = nullptr;
  FFieldLink->OnActiveChange = nullptr;
  FFieldLink->SetDataSource(nullptr);
  delete FGrid;
  // GetDroppedDown and CreateWnd test this pointer, so it must not keep the address of the deleted
  // list.
  FGrid = nullptr;
}

void TkfDBCustomLookupCombo::Loaded() {
  TCustomEdit::Loaded();
  UpdateButtonBounds();
  // While loading, DataChange only blanks the text, so the field's value is fetched now that the
  // properties are in place.
  DataChange(this);
}

void TkfDBCustomLookupCombo::CreateWnd() {
  TCustomEdit::CreateWnd();
  UpdateButtonBounds();
  if (FGrid) FGrid->FieldLinkDataChange(this);
}

void TkfDBCustomLookupCombo::WMSize(TMessage& M) {
  TCustomEdit::WMSize(M);
  UpdateButtonBounds();
}

void TkfDBCustomLookupCombo::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomEdit::Notification(AComponent, Operation);
  // The link is tested because it is created only after the base constructor has run.
  if (Operation == opRemove && FFieldLink && AComponent == FFieldLink->GetDataSource()) SetDataSource(nullptr);
  if (Operation == opRemove && AComponent == FController) FController = nullptr;
}

bool TkfDBCustomLookupCombo::GetDroppedDown() const { return FGrid && FGrid->GetVisible(); }

// ---- data side and lookup side

void TkfDBCustomLookupCombo::SetDataSource(TDataSource* Value) {
  // One dataset may not serve both sides, since every lookup would move the record being edited.
  // SetLookupTable makes the same test from the other side.
  if (Value && Value->GetDataSet() && Value->GetDataSet() == GetLookupTable())
    throw EInvalidOperation(kDuplicateSource);
  FFieldLink->SetDataSource(Value);
  if (Value) Value->FreeNotification(this);
}

void TkfDBCustomLookupCombo::SetLookupTable(TDataSet* Value) {
  // The record being edited must never move with the lookup.
  if (Value && GetDataSource() && GetDataSource()->GetDataSet() == Value) throw EInvalidOperation(kDuplicateSource);
  FGrid->SetLookupTable(Value);
}

void TkfDBCustomLookupCombo::SetDataField(const String& Value) {
  FFieldLink->SetFieldName(Value);
  // A new data field may bring its own lookup keys, so LookupField is worked out again.
  ResolveLookupField();
}

void TkfDBCustomLookupCombo::SetLookupField(const String& Value) {
  FGrid->SetLookupField(Value);
  // The list must know its new key fields before DataChange looks the value up with them.
  FGrid->ResolveLookupFields(true);
  DataChange(this);
}

// Derives LookupField from the data field's definition. A lookup field names its keys itself; for
// another field the link text holds pairs, own field first.
void TkfDBCustomLookupCombo::ResolveLookupField() {
  TField* field = GetField();
  if (GetDataField().empty() || !field) return;
  String lookupField;
  if (field->GetLookup()) {
    lookupField = field->GetLookupKeyFields();
  } else {
    const std::vector<String> pairs = Items(kfGetLookupLinkOfField(field->GetDataSet(), GetDataField()));
    // Odd positions are the lookup side: "CustNo;Id;Town;City" gives "Id;City". WriteLinkedFields
    // takes the even ones, "CustNo" and "Town".
    for (std::size_t i = 1; i < pairs.size(); i += 2) lookupField += (lookupField.empty() ? u"" : u";") + pairs[i];
  }
  // No link found leaves a LookupField set by hand as it is.
  if (lookupField.empty()) return;
  SetLookupField(lookupField);
}

void TkfDBCustomLookupCombo::SetUseTFields(bool Value) {
  FUseTFields = Value;
  FGrid->SetUseTFields(Value);
}

void TkfDBCustomLookupCombo::SetNavigator(bool Value) {
  FNavigator = Value;
  FGrid->NavigatorChanged(Value);
}

void TkfDBCustomLookupCombo::SetReadOnly(bool Value) {
  FFieldLink->SetReadOnly(Value);
  UpdateEditReadOnly();
}

// The edit's own read-only state is derived, not set directly. It depends on editing state, style
// and drop-down, so it has to be computed again when one of them changes.
void TkfDBCustomLookupCombo::UpdateEditReadOnly() { TCustomEdit::SetReadOnly(!CanEditValue()); }

// ---- field tests

bool TkfDBCustomLookupCombo::IsLookupDataField() {
  TField* field = GetField();
  return field && field->GetLookup();
}

bool TkfDBCustomLookupCombo::IsLinkedLookupField() {
  TDataSource* source = GetDataSource();
  TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
  if (!dataSet || GetDataField().empty() || !kfHasField(dataSet, GetDataField())) return false;
  TField* field = dataSet->FindField(GetDataField());
  // Such a field is not stored itself; UpdateData writes the key fields behind it instead.
  return field && (field->GetCalculated() || field->GetLookup());
}

bool TkfDBCustomLookupCombo::HasMasterSource() {
  TDataSet* table = GetLookupTable();
  return table && kfObjectInheritsFrom(table, u"TkfTable") && kfGetMasterSource(table);
}

TDataSet* TkfDBCustomLookupCombo::GetLookupTkfTable() {
  TDataSet* table = GetLookupTable();
  return table && kfObjectInheritsFrom(table, u"TkfTable") ? table : nullptr;
}

bool TkfDBCustomLookupCombo::AllowsTyping() { return GetDroppedDown() || FStyle == csDropDown || FAutoDropDown; }

// Leaves out FAutoDropDown, unlike AllowsTyping: a closed list-style combo may then accept keys
// while a click does not edit its text.
bool TkfDBCustomLookupCombo::ClickEditsText() { return GetDroppedDown() || FStyle == csDropDown; }

// Without a data field the text is free. A plain field must already be in edit mode and the combo
// must accept typing, while a linked field needs only a source that is editing, inserting or set
// to AutoEdit.
bool TkfDBCustomLookupCombo::CanEditValue() {
  if (GetReadOnly()) return false;
  bool result = true;
  if (TDataSource* source = GetDataSource()) {
    if (GetDataField().empty()) result = true;
    else if (FFieldLink->GetEditing() && AllowsTyping()) result = true;
    else if (IsLinkedLookupField())
      result = source->GetState() == dsEdit || source->GetState() == dsInsert || source->GetAutoEdit();
    else result = false;
  }
  // A closed list-style combo is editable only if typing opens the list.
  if (!GetDroppedDown() && FStyle == csDropDownList) result = result && FAutoDropDown;
  return result;
}

void TkfDBCustomLookupCombo::EditField() {
  // Entering edit mode can raise a data change, which would overwrite the edit with the field's
  // old text.
  SkipDataChange = true;
  auto* grid = kfObjectInheritsFrom(GetParent(), u"TkfDBGrid") ? dynamic_cast<TkfCustomDBGrid*>(GetParent()) : nullptr;
  if (grid) grid->SkipHideControls = true;
  try {
    FFieldLink->Edit();
  } catch (...) {
    // Both flags are cleared before the error goes on; left set, the combo would ignore later data
    // changes.
    SkipDataChange = false;
    if (grid) grid->SkipHideControls = false;
    throw;
  }
  SkipDataChange = false;
  if (grid) grid->SkipHideControls = false;
}

void TkfDBCustomLookupCombo::SelectAllIfTyping() {
  if (AllowsTyping()) SelectAll();
}

void TkfDBCustomLookupCombo::Change() {
  if (FFieldLink->GetEditing()) {
    // Marks the link as changed so that it later asks UpdateData for the value. Outside edit mode
    // nothing is marked.
    FFieldLink->Modified();
    if (SetModifiedInChangeEvent) SetModified(true);
  }
  TCustomEdit::Change();
}

void TkfDBCustomLookupCombo::EditingChange(TObject*) { UpdateEditReadOnly(); }

// ---- values

String TkfDBCustomLookupCombo::GetValue() { return AllowsTyping() ? GetText() : GetLookupValue(); }

// Brings the field's value into the edit and the list. Linked fields under a master source show
// the field's own text; other cases go through SetValue, which looks up the display text. Ends
// early while this control itself is writing.
void TkfDBCustomLookupCombo::DataChange(TObject*) {
  if (SkipDataChange) return;
  TField* field = GetField();
  const bool loading = ComponentState().Contains(csLoading);
  if (!field || loading) {
    // An unbound combo that is not loading keeps its text, and so does one with a custom search
    // handler.
    if (!OnPerformCustomSearch && (loading || GetDataSource())) SetText(String());
    return;
  }
  const bool linked = IsLinkedLookupField();
  if (HasMasterSource() && FGrid->inDataChanged == 0 && linked) {
    SetText(field->GetText());
    return;
  }
  TDataSet* table = GetLookupTable();
  if (FGrid->inDataChanged == 0 && table && table->GetActive() && HasMasterSource() &&
      GetDataSource() == kfGetMasterSource(table)) {
    // The lookup table hangs on the same source as this combo. If the first master field differs
    // from the table's first index field, the table stands on another master value, and a lookup
    // for a non-null field would search the wrong group.
    int pos = 1;
    const String masterField = kfNextToken(VarToStr(kfGetVariable(table, u"MASTERFIELDS")), u";", pos);
    TField* dataSetField = GetDataSource()->GetDataSet()->FindField(masterField);
    if (FieldText(dataSetField) != FieldText(GetIndexField(0)) && !field->IsNull()) return;
  }
  {
    // A counter, not a flag, because data changes can nest. Lower takes the step back even when a
    // lookup throws.
    ++FGrid->inDataChanged;
    struct Lower {
      int& n;
      ~Lower() { --n; }
    } lower{FGrid->inDataChanged};
    if (FGrid->GetValueFld2() || FGrid->GetValueFld3()) {
      // With a second or third key field the record is looked up first, so the display text comes
      // from the record that matches all keys.
      FGrid->DoLookup(false);
      const String display = FieldText(FGrid->GetDisplayFld());
      SetText(display);
      FGrid->FDisplayValue = display;
    }
    SetValue(field->GetText());
    if (FGrid->GetValueFld2()) GetLinkedValue2();
    if (FGrid->GetValueFld3()) GetLinkedValue3();
    if (GetDataSource()->GetState() == dsBrowse) {
      // In browse state the shown pair is the stored one, so it is kept as the old value; while
      // editing, the earlier pair stays.
      OldDisplayValue = GetText();
      OldLookupValue = GetLookupValue();
    }
    // At depth zero this case has already returned above. A nested call arrives here and puts the
    // field's own text back over what SetValue showed.
    if (HasMasterSource() && linked) SetText(field->GetText());
  }
  if (Focused()) SelectAllIfTyping();
}

String TkfDBCustomLookupCombo::GetLinkedValue2() {
  TDataSet* dataSet = GetDataSource() ? GetDataSource()->GetDataSet() : nullptr;
  TField* own = FGrid->GetValueFld2() && dataSet ? dataSet->FindField(FGrid->GetValueFld2()->GetFieldName()) : nullptr;
  // Works only when the data record's value differs from the one the list remembers. The display
  // text is read from the lookup record as it stands, so DataChange calls DoLookup beforehand.
  if (own && own->GetText() != FGrid->FValue2) {
    if (FGrid->GetDisplayFld()) {
      SetText(FGrid->GetDisplayFld()->GetText());
      FGrid->FDisplayValue = GetText();
    }
    FGrid->FValue2 = own->GetText();
  }
  return FGrid->FValue2;
}

String TkfDBCustomLookupCombo::GetLinkedValue3() {
  TDataSet* dataSet = GetDataSource() ? GetDataSource()->GetDataSet() : nullptr;
  TField* own = FGrid->GetValueFld3() && dataSet ? dataSet->FindField(FGrid->GetValueFld3()->GetFieldName()) : nullptr;
  // The same step for the third key field, with FValue3 as the remembered value.
  if (own && own->GetText() != FGrid->FValue3) {
    if (FGrid->GetDisplayFld()) {
      SetText(FGrid->GetDisplayFld()->GetText());
      FGrid->FDisplayValue = GetText();
    }
    FGrid->FValue3 = own->GetText();
  }
  return FGrid->FValue3;
}

void TkfDBCustomLookupCombo::SetValue(const String& Value) {
  const bool listActive = FGrid->GetDataLink()->GetActive();
  if (listActive && FFieldLink->GetActive()) {
    TDataSet* dataSet = GetDataSource()->GetDataSet();
    // Tested again here because a source can receive its dataset after it was assigned to the
    // combo.
    if (dataSet && dataSet == GetLookupTable()) throw EInvalidOperation(kDuplicateSource);
  }
  const bool valueIsDisplay = FGrid->GetValueFld() && FGrid->GetValueFld() == FGrid->GetDisplayFld();
  const String text = GetText();
  // Work is needed for a new value, for an empty edit with a value to show, or when value and
  // display are one field and the text differs. Otherwise the lookup is spared.
  if (!(FGrid->GetValue() != Value || (text.empty() && !Value.empty()) || (valueIsDisplay && text != Value))) return;
  if (listActive) {
    // While WriteLinkedFields is storing the chosen keys, the list must stay on the chosen record.
    if (!ChangingFromLink) FGrid->SetValue(Value);
    if (valueIsDisplay) {
      SetText(Value);
      if (FNavigator) FGrid->SetDisplayValue(Value);
      else FGrid->FDisplayValue = Value;
    } else {
      SetText(FGrid->GetDisplayValue());
    }
    return;
  }
  TDataSet* table = GetLookupTable();
  if (GetLookupField().empty() && !table) {
    // Without lookup field and table the combo acts as a plain edit.
    SetText(Value);
  } else if (!table || !table->GetActive()) {
    if (OnPerformCustomSearch) {
      bool found = false;
      {
        // The handler may open or move datasets. SkipDataChange holds off DataChange,
        // InCustomSearch holds off the refresh in ActiveChange, and both end with this block.
        TFlagGuard skip(SkipDataChange);
        TFlagGuard custom(InCustomSearch);
        DoPerformCustomSearch(GetLookupField(), Value, true, found);
      }
      if (found && FGrid->GetDisplayFld()) FGrid->FDisplayValue = FGrid->GetDisplayFld()->GetText();
    } else {
      SetText(Value);
    }
  }
}

void TkfDBCustomLookupCombo::SetDisplayValue(const String& Value) {
  if (FGrid->GetDisplayValue() == Value || !FGrid->GetDataLink()->GetActive()) return;
  FGrid->SetDisplayValue(Value);
  // Read back from the list, so the edit shows what the list accepted and not simply Value.
  SetText(FGrid->GetDisplayValue());
}

void TkfDBCustomLookupCombo::RefreshDisplay() {
  const String kept = GetLookupValue();
  SetValue(String());
  FGrid->DoLookup(false);
  if (FGrid->GetFoundValue() && FGrid->GetDisplayFld()) {
    FGrid->FDisplayValue = FGrid->GetDisplayFld()->GetText();
    SetText(FGrid->FDisplayValue);
  } else {
    FGrid->FDisplayValue.clear();
    SetText(String());
  }
  // Written straight to the field, so the key comes back without another lookup and survives even
  // when no record was found.
  FGrid->FValue = kept;
}

// Moves the chosen value into the record. Linked fields go through WriteLinkedFields; otherwise
// the field gets the typed text when value and display are the same field, or else the list's key.
void TkfDBCustomLookupCombo::UpdateData(TObject*) {
  TField* field = GetField();
  if (!field) return;
  // Typed text is settled against the list before the value is read. The flag keeps this from
  // starting again while a missing entry is being handled.
  if (!ProcessingNotInList && !GetText().empty() && !GetDroppedDown()) CloseUp(true);
  if (IsLinkedLookupField()) {
    // A negative row means nothing is chosen in the list, so the linked keys stay untouched.
    if (FGrid->GetHiliteRow() >= 0) {
      bool modified = false;
      WriteLinkedFields(GetLookupTable(), modified);
    }
    return;
  }
  TField* valueFld = FGrid->GetValueFld();
  if (valueFld && valueFld == FGrid->GetDisplayFld()) {
    // Written only on a difference, so an unchanged value is not assigned again.
    if (field->GetText() != GetText()) field->SetText(GetText());
    if (FGrid->GetValue() != GetText() && !InAutoDropDown) FGrid->FValue = GetText();
  } else if (field->GetAsString() != FGrid->GetValue()) {
    field->SetAsString(FGrid->GetValue());
  }
  if (FGrid->GetHiliteRow() >= 0 || IsDialogLookup()) {
    TDataSet* dataSet = field->GetDataSet();
    // Further key fields are copied from the current lookup record. That record is the chosen one
    // only after a pick in the list or the dialog, hence the test above.
    for (TField* lookupField : {FGrid->GetValueFld2(), FGrid->GetValueFld3()}) {
      if (!lookupField) continue;
      if (TField* own = dataSet->FindField(lookupField->GetFieldName())) own->AssignField(lookupField);
    }
  }
}

void TkfDBCustomLookupCombo::ActiveChange(TObject*) {
  TDataSource* source = GetDataSource();
  if (!source) return;
  // In the designer a field name the new dataset does not know is dropped.
  if (ComponentState().Contains(csDesigning) && FFieldLink->GetActive() && source->GetDataSet() &&
      !source->GetDataSet()->FindField(GetDataField()))
    FFieldLink->SetFieldName(String());
  if (FFieldLink->GetActive()) ResolveLookupField();
  if (FFieldLink->GetActive() && FGrid->GetDataLink()->GetActive() && !InCustomSearch) {
    // Emptied so that SetValue sees a difference and looks the value up in the newly opened table;
    // with the old value kept it could return at once.
    FGrid->FValue.clear();
    DataChange(this);
  }
}

void TkfDBCustomLookupCombo::WriteLinkedFields(TDataSet*, bool& Modified) {
  // Writing a field can lead back here through the link, so a nested call ends at once.
  if (ChangingFromLink) return;
  TFlagGuard changing(ChangingFromLink);
  TField* field = GetField();
  TDataSet* dataSet = field ? field->GetDataSet() : nullptr;
  std::vector<String> names;
  if (field && field->GetLookup()) {
    names = Items(field->GetKeyFields());
  } else if (dataSet) {
    const std::vector<String> pairs = Items(kfGetLookupLinkOfField(dataSet, GetDataField()));
    for (std::size_t i = 0; i < pairs.size(); i += 2) names.push_back(pairs[i]);
  }
  // Runs at every return below, including the early ones: data changes are let in again and the
  // control is repainted.
  struct After {
    TkfDBCustomLookupCombo* self;
    ~After() {
      self->SkipDataChange = false;
      self->Invalidate();
    }
  } after{this};
  if (!dataSet) return;
  // The list holds at most three key values, so the loops stop at three even if more names are
  // linked.
  const String values[] = {FGrid->GetValue(), FGrid->GetValue2(), FGrid->GetValue3()};
  const bool has[] = {true, FGrid->GetValueFld2() != nullptr, FGrid->GetValueFld3() != nullptr};
  // Without linked names nothing can be compared, so the choice counts as a change; otherwise one
  // differing field is enough.
  Modified = names.empty();
  for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
    TField* f = dataSet->FindField(names[i]);
    if (has[i] && f && f->GetText() != values[i]) Modified = true;
  }
  if (!Modified) return;
  // Storing the first key would otherwise trigger a data change and reload the old display before
  // the remaining keys are written.
  SkipDataChange = true;
  const bool readOnlyTable = kfObjectInheritsFrom(dataSet, u"TTable") && kfGetReadOnly(dataSet);
  if (!readOnlyTable && dataSet->GetCanModify() && !GetReadOnly()) GetDataSource()->Edit();
  // Edit may leave the dataset in browse state, for example with AutoEdit off; assigning a field
  // then would raise an error.
  if (dataSet->GetState() != dsEdit && dataSet->GetState() != dsInsert) return;
  // With a master source the leading keys belong to the master, so only the last is written: three
  // names start at index 2.
  const std::size_t start = HasMasterSource() && !names.empty() ? names.size() - 1 : 0;
  for (std::size_t i = start; i < names.size() && i < 3; ++i) {
    TField* f = dataSet->FindField(names[i]);
    if (has[i] && f && f->GetText() != values[i]) f->SetText(values[i]);
  }
}

// Tells whether the lookup table has moved away from the value held here. The first key is always
// compared, the second and third only if such fields exist.
bool TkfDBCustomLookupCombo::IsRecordOffValue() {
  if (FieldText(FGrid->GetValueFld()) != GetLookupValue()) return true;
  if (FGrid->GetValueFld2() && FieldText(FGrid->GetValueFld2()) != GetValue2()) return true;
  if (FGrid->GetValueFld3() && FieldText(FGrid->GetValueFld3()) != GetValue3()) return true;
  return false;
}

void TkfDBCustomLookupCombo::NavigatorDataChange(TObject*) {
  TField* display = FGrid->GetDisplayFld();
  // Acts only in navigator mode, where scrolling the lookup table drives the combo, and waits
  // until the list is loaded and has a display field.
  if (FGrid->ComponentState().Contains(csLoading) || !FNavigator || !display || !display->GetDataSet()) return;
  SetText(display->GetDisplayText());
  // Text and key are taken from the same lookup record, so the two stay a pair.
  SetValue(FieldText(FGrid->GetValueFld()));
  SelectAll();
}
