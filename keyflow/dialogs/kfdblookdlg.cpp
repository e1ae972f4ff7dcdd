/*
 * Turns the drop-down of a lookup combo into a modal form, and publishes the control's properties
 * and class for form data. DropDown settles the columns, search text, index and position of the
 * lookup table, passes the settings to kfExecuteLookupDlg through ExecuteDialog, then writes the
 * confirmed record back. A linked lookup field is written through WriteLinkedFields, an ordinary
 * data field gets the text of the first lookup field. The lookup table's current record is the
 * shared state: it is placed before the form opens and read after it closes. Two local guards undo
 * the temporary states when DropDown is left.
 */
#include "keyflow/dialogs/kfdblookdlg.h"

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DBFields.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

using namespace orv::detail;

namespace {

constexpr char16_t kNoLookupTable[] = u"No lookup table specified!";

PTypeInfo SeqSearchOptionsType() {
  // Both descriptors are static because the set type refers to the element type by address and the
  // returned pointer must outlive the call. The position in the list gives the ordinal: ssoEnabled
  // is 0, ssoCaseSensitive is 1.
  static const TTypeInfo element = MakeEnumType("TkfSeqSearchOption", {u"ssoEnabled", u"ssoCaseSensitive"});
  static const TTypeInfo set = MakeSetType("TkfSeqSearchOptions", &element);
  return &set;
}

// A missing field reads as empty text, so the result of FindField can be passed in unchecked.
String FieldText(const TField* field) { return field ? field->GetText() : String(); }

}  // namespace

// E reaches this class's own accessors and B those of the base; this matters for Options, where
// both have a GetOptions. A default given here must equal the value the constructor leaves,
// because a property at its default is left out of the form data and then keeps the constructor's
// value on loading.
ORV_COMPONENT_IMPL_PUBLISHED(TkfDBLookupComboDlg, TkfDBCustomLookupCombo) {
  using E = TkfDBLookupComboDlg;
  using B = TkfDBCustomLookupCombo;
  // A form that keeps the options the control starts with stores nothing
  // and reads them back unchanged.
  p.Ord(
       "GridOptions", [](E* e) { return static_cast<Int64>(e->GetGridOptions().Bits()); },
       [](E* e, Int64 v) { e->SetGridOptions(TkfDBGridOptions::FromBits(static_cast<std::uint64_t>(v))); },
       ToOrd(kfDefaultLookupGridOptions), TypeInfoOf<TkfDBGridOptions>())
      .Int("GridColor", &E::GetGridColor, &E::SetGridColor, NoDefault, TypeInfoOf<TColor>())
      .Enum("GridTitleAlignment", &E::GetGridTitleAlignment, &E::SetGridTitleAlignment)
      .Set("Options", &E::GetOptions, &E::SetOptions, kfDefaultLookupDlgOptions)
      .Str("Caption", &E::GetCaption, &E::SetCaption)
      .StoredUnless(u"Lookup")
      .Int("MaxWidth", &E::GetMaxWidth, &E::SetMaxWidth)
      .Int("MaxHeight", &E::GetMaxHeight, &E::SetMaxHeight)
      .Str("UserButton1Caption", &E::GetUserButton1Caption, &E::SetUserButton1Caption)
      .Str("UserButton2Caption", &E::GetUserButton2Caption, &E::SetUserButton2Caption)
      .Bool("PictureMaskFromField", &E::GetPictureMaskFromField, &E::SetPictureMaskFromField, false)
      .Bool("ControlInfoInDataSet", &B::GetControlInfoInDataset, &B::SetControlInfoInDataset, true)
      .Bool("PictureMaskFromDataSet", &E::GetPictureMaskFromDataSet, &E::SetPictureMaskFromDataSet, true)
      .Object("PictureMasks", &E::GetPictureMasks, &E::SetPictureMasks)
      .Object("ControlType", &E::GetControlType, &E::SetControlType)
      .Object("DataSource", &B::GetDataSource, &B::SetDataSource)
      .Str("DataField", &B::GetDataField, &B::SetDataField)
      .Object("LookupTable", &B::GetLookupTable, &B::SetLookupTable)
      .Str("LookupField", &B::GetLookupField, &B::SetLookupField)
      .Object("Selected", &B::GetSelected, &B::SetSelected)
      .Int("SearchDelay", &B::GetSearchDelay, &B::SetSearchDelay, 0)
      .Ord(
          "SeqSearchOptions", [](E* e) { return static_cast<Int64>(e->GetSeqSearchOptions().Bits()); },
          [](E* e, Int64 v) { e->SetSeqSearchOptions(TkfSeqSearchOptions::FromBits(static_cast<std::uint64_t>(v))); },
          ToOrd(TkfSeqSearchOptions{ssoEnabled}), SeqSearchOptionsType())
      .Enum("Style", &B::GetStyle, &B::SetStyle, csDropDown)
      .Enum("ButtonStyle", &B::GetButtonStyle, &B::SetButtonStyle, cbsEllipsis)
      .Int("ButtonWidth", &B::GetButtonWidth, &B::SetButtonWidth, 0)
      .Object("ButtonGlyph", &B::GetButtonGlyph, &B::SetButtonGlyph)
      .Stored(&B::IsButtonGlyphStored)
      .Object("ButtonEffects", &B::GetButtonEffects, &B::SetButtonEffects)
      .Bool("ReadOnly", &B::GetReadOnly, &B::SetReadOnly, false)
      .Bool("AutoDropDown", &B::GetAutoDropDown, &B::SetAutoDropDown, false)
      .Bool("ShowButton", &B::GetShowButton, &B::SetShowButton, true)
      .Bool("OrderByDisplay", &B::GetOrderByDisplay, &B::SetOrderByDisplay, true)
      .Bool("AllowClearKey", &B::GetAllowClearKey, &B::SetAllowClearKey, false)
      .Bool("UseTFields", &B::GetUseTFields, &B::SetUseTFields, true)
      .Bool("ShowMatchText", &B::GetShowMatchText, &B::SetShowMatchText, false)
      .Bool("DisableThemes", &B::GetDisableThemes, &B::SetDisableThemes, false)
      .Object("Frame", &B::GetFrame, &B::SetFrame)
      .Object("Controller", &B::GetController, &B::SetController)
      .Event("OnDropDown", &B::OnDropDown)
      .Event("OnCloseUp", &B::OnCloseUp)
      .Event("OnPerformCustomSearch", &B::OnPerformCustomSearch)
      .Event("OnUserButton1Click", &E::OnUserButton1Click)
      .Event("OnUserButton2Click", &E::OnUserButton2Click)
      .Event("OnInitDialog", &E::OnInitDialog)
      .Event("OnCloseDialog", &E::OnCloseDialog)
      .Event("OnSortChange", &E::OnSortChange);
}
// Form data creates it by its class name.
ORV_UNIT(TkfDBLookupComboDlgClass, UnitLevel::KeyflowRichEdit, 5,
         [] { RegisterClass(TkfDBLookupComboDlg::StaticClass()); },
         [] { UnRegisterClass(TkfDBLookupComboDlg::StaticClass()); });

TkfDBLookupComboDlg::TkfDBLookupComboDlg(TComponent* AOwner)
    : TkfDBCustomLookupCombo(AOwner),
      FGridOptions(kfDefaultLookupGridOptions),
      FGridColor(clWhite),
      FOptions(kfDefaultLookupDlgOptions),
      FCaption(u"Lookup"),
      FControlType(std::make_unique<TStringList>()),
      FPictureMasks(std::make_unique<TStringList>()) {
  // Has to agree with the cbsEllipsis default published for ButtonStyle.
  SetButtonStyle(cbsEllipsis);
  // The grid of the base class never shows, so it need not follow the data.
  FGrid->SkipDataChange = true;
}

// Defined here because the header merely forward-declares TStringList, and unique_ptr needs the
// complete type to delete it.
TkfDBLookupComboDlg::~TkfDBLookupComboDlg() = default;

TStrings* TkfDBLookupComboDlg::GetPictureMasks() const { return FPictureMasks.get(); }
// Copies the lines, so the caller keeps ownership of Value and the pointer from GetPictureMasks
// stays valid. SetControlType works the same way.
void TkfDBLookupComboDlg::SetPictureMasks(TStrings* Value) { FPictureMasks->Assign(Value); }
TStrings* TkfDBLookupComboDlg::GetControlType() const { return FControlType.get(); }
void TkfDBLookupComboDlg::SetControlType(TStrings* Value) { FControlType->Assign(Value); }

bool TkfDBLookupComboDlg::ExecuteDialog(const String& searchText) {
  // The order of the arguments needs care: button 2 comes before button 1, for events and captions
  // alike, and the height before the width. These pairs share a type, so a swap would compile
  // unnoticed.
  return kfExecuteLookupDlg(Screen ? Screen->GetActiveForm() : nullptr, this, GetSelected(), FPictureMaskFromField,
                            GetUseTFields(), searchText, OnSortChange, OnCloseDialog, OnInitDialog,
                            OnUserButton2Click, OnUserButton1Click, FUserButton2Caption, FUserButton1Caption,
                            GetCharCase(), FMaxHeight, FMaxWidth, FCaption, FGridTitleAlignment, FGridColor,
                            FGridOptions, FOptions, GetLookupTable());
}

// Runs in two branches after the common preparation: linked lookup fields return early, other
// fields go on to the positioning code. A read-only control leaves before any event fires; an
// inactive lookup table leaves after OnDropDown but without OnCloseUp.
void TkfDBLookupComboDlg::DropDown() {
  if (GetReadOnly()) return;
  // The handlers as they stand now: the dialog's own events may change them.
  const TNotifyEvent onDropDown = OnDropDown;
  const TNotifyCloseUpEvent onCloseUp = OnCloseUp;
  if (onDropDown) onDropDown(this);

  // Read after OnDropDown has run, so a table or data source assigned or opened by that handler is
  // the one used.
  TDataSet* table = GetLookupTable();
  TDataSet* dataSet = GetDataSource() ? GetDataSource()->GetDataSet() : nullptr;
  bool keysChanged = false;
  // Its destructor covers the early returns and exceptions as well. It is declared before
  // ControlsRest and so is destroyed after it: the data set's controls are enabled again while
  // SkipDataChange is still set on the unlinked path.
  struct Closing {
    TkfDBLookupComboDlg* self;
    TDataSet* table;
    bool& keysChanged;
    ~Closing() {
      if (self->FStyle != csDropDownList || self->FAutoDropDown) self->SelectAll();
      self->FLastSearchKey.clear();
      self->RefreshButton();
      self->SkipDataChange = false;
      // Changed keys can leave the table's buffered records out of step with its cursor.
      // UpdateCursorPos first puts the cursor on the current record, then Resync refetches the
      // records around it.
      if (keysChanged && table && table->GetActive()) {
        table->UpdateCursorPos();
        table->Resync({});
      }
    }
  } closing{this, table, keysChanged};

  if (!table || !table->GetActive()) {
    MessageDlg(kNoLookupTable, mtWarning, TMsgDlgButtons{mbOK}, 0);
    RefreshButton();
    return;
  }

  int pos = 1;
  // With several lookup fields the first one supplies the key: "CustNo;Name" gives "CustNo".
  const String firstLookupField = Trim(kfNextToken(GetLookupField(), u";", pos));
  const bool linked = IsLinkedLookupField();
  TStrings* selected = GetSelected();
  // Without configured columns the form gets one, as name, width and title parted by tabs, such as
  // City, 20, Town. It is added to the control's own list, so the next drop-down finds it there.
  // An unknown field name leaves the list empty.
  if (selected->GetCount() == 0) {
    const String name = linked && FGrid->GetDisplayFld() ? FGrid->GetDisplayFld()->GetFieldName() : firstLookupField;
    if (TField* field = table->FindField(name))
      selected->Add(name + u"\t" + IntToStr(field->GetDisplayWidth()) + u"\t" + field->GetDisplayLabel());
  }
  String searchText;
  // With match text shown, the part after the caret is completion rather than typing: "Berlin"
  // with the selection starting at 3 searches for "Ber". A drop-down by button or key starts with
  // an empty search.
  if (FAutoDropDown && InAutoDropDown)
    searchText = FShowMatchText ? GetText().substr(0, static_cast<std::size_t>(GetSelStart())) : GetText();

  // The index is switched just for a table without a master source; a detail table keeps the index
  // it has.
  const bool tkfWithoutMaster = GetLookupTkfTable() && !kfGetMasterSource(table);
  // The data side's controls rest from the dialog's end until its choice is written.
  struct ControlsRest {
    // Stays null until DisableControls has been called, so an exception inside the form causes no
    // unmatched EnableControls.
    TDataSet* dataSet = nullptr;
    ~ControlsRest() {
      if (dataSet) dataSet->EnableControls();
    }
  } rest;
  auto runDialog = [&] {
    const bool ok = ExecuteDialog(searchText);
    if (dataSet) {
      dataSet->DisableControls();
      rest.dataSet = dataSet;
    }
    return ok;
  };

  if (linked) {
    if (!InAutoDropDown) FGrid->DoLookup(true);
    if (tkfWithoutMaster && FOrderByDisplay) SetIndexForFields(selected);
    if (runDialog()) {
      InList = true;
      if (!GetLookupField().empty()) TakeHighlightedRecord();
      WriteLinkedFields(table, keysChanged);
      SetText(FGrid->GetDisplayValue());
    }
    // Reports whether key fields changed, not whether OK was pressed; the call at the end of the
    // method passes the OK result instead.
    if (onCloseUp) onCloseUp(this, table, dataSet, keysChanged);
    return;
  }

  // Put the lookup table on the current value first, so that the form opens there.
  if (GetLookupValue().empty() || IsRecordOffValue()) {
    // Must precede the key searches below, which work on the current index. The display order is
    // set after them.
    if (tkfWithoutMaster && !GetLookupField().empty()) SetIndexForField(GetLookupField());
    // The longest key is tested first: a three-part key has a second field too, and would
    // otherwise be searched without its third value.
    if (FGrid->GetValueFld3()) {
      FindKeyRecord({GetLookupValue(), GetLinkedValue2(), GetLinkedValue3()});
    } else if (FGrid->GetValueFld2()) {
      FindKeyRecord({GetLookupValue(), GetValue2()});
    } else if (!UseSequentialSearch() && kfGetVariable(table, u"IndexFieldCount").AsInteger() != 0) {
      FindKeyRecord({GetLookupValue()});
    } else {
      // Used for sequential search or when the table reports no index fields, since a key search
      // needs an index.
      LocateLookupValue(GetLookupValue(), GetLookupField(), false, FSeqSearchOptions.Contains(ssoCaseSensitive),
                        false);
    }
  }
  if (tkfWithoutMaster && FOrderByDisplay) SetIndexForFields(selected);
  const bool ok = runDialog();
  // Covers the writes below and lasts until Closing clears it.
  SkipDataChange = true;
  if (ok) {
    InList = true;
    if (!GetLookupField().empty()) {
      // Taken before Edit, so that nothing Edit sets off can alter the key to be written.
      const String key = FieldText(table->FindField(firstLookupField));
      FFieldLink->Edit();
      // Without a data set there is no field to write, and the combo just takes over the record
      // and its display text.
      if (!dataSet) {
        TakeHighlightedRecord();
        SetText(FGrid->GetDisplayValue());
      }
      TField* field = GetField();
      // Edit may not succeed, so the state is checked before the field is written.
      if ((field && dataSet && (dataSet->GetState() == dsEdit || dataSet->GetState() == dsInsert)) ||
          IsLinkedLookupField()) {
        FFieldLink->Modified();
        field->SetAsString(key);
        TakeHighlightedRecord();
        SetText(FieldText(FGrid->GetDisplayFld()));
        FFieldLink->UpdateRecord();
      }
    }
  } else if (InAutoDropDown && FStyle == csDropDownList && HandleAllocated()) {
    // 27 is Escape: cancelling a form that typing opened is passed on as if the user had pressed
    // that key in the combo. The HandleAllocated test keeps GetHandle from creating a window for
    // this.
    SendMessage(GetHandle(), WM_CHAR, 27, 0);
  }
  if (onCloseUp) onCloseUp(this, table, dataSet, ok);
}
