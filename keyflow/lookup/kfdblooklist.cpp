// The lookup list grid and its drop-down form: value and display fields,
// the current values, the record of a data value, and which row holds the
// current values.
#include <algorithm>

#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFLookupLinks.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/lookup/kfdblook.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DBFields.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

constexpr char16_t kDuplicateSource[] = u"Unable to use duplicate DataSource and LookupSource";
constexpr char16_t kNoLookupSource[] = u"Lookup Source is not created";
constexpr char16_t kFieldNotFound[] = u"Das Feld '%s' wurde nicht gefunden";
// The selection timer of a press on a row.
constexpr UINT_PTR kSelectTimer = 1;
// Interval in milliseconds. The ticks carry no work here: Dispatch swallows them while
// FSelectingStarted is set, and MouseUp kills the timer.
constexpr UINT kSelectTimerMs = 60;

// Counts the table's own find so that its change handling stays quiet.
class TFindRecordCount {
 public:
  // For a dataset that is not a TkfTable, FTable stays null and the guard does nothing. For a
  // TkfTable the INC here and the DEC in the destructor must stay paired, because DataChanged
  // returns early while the table's inFindRecordCount is above zero.
  explicit TFindRecordCount(TDataSet* table) : FTable(kfObjectInheritsFrom(table, u"TkfTable") ? table : nullptr) {
    if (FTable) kfSetVariable(FTable, u"INFINDRECORDCOUNT_INC", true);
  }
  ~TFindRecordCount() {
    if (FTable) kfSetVariable(FTable, u"INFINDRECORDCOUNT_DEC", true);
  }
  // A copy would run the DEC a second time for one INC, so copying is ruled out.
  TFindRecordCount(const TFindRecordCount&) = delete;
  TFindRecordCount& operator=(const TFindRecordCount&) = delete;

 private:
  TDataSet* FTable;
};

// A null field reads as empty text, so callers can pass the second or third value field without
// checking that it was resolved.
String FieldText(const TField* field) { return field ? field->GetText() : String(); }

// The ";" items of a list, in order.
std::vector<String> Items(const String& text) {
  // Positions count from 1. Empty text gives an empty list, since position 1 is already past size
  // 0; "A; B" gives "A" and "B".
  std::vector<String> items;
  int pos = 1;
  while (pos > 0 && pos <= static_cast<int>(text.size())) items.push_back(Trim(kfNextToken(text, u";", pos)));
  return items;
}

}  // namespace

ORV_ENUM_TYPEINFO(TkfDBLookupListOption, u"loColLines", u"loRowLines", u"loTitles", u"loFixedDropDownHeight",
                  u"loSearchOnBackspace")
ORV_SET_TYPEINFO(TkfDBLookupListOptions, TkfDBLookupListOption)

ORV_CLASS_IMPL_PUBLISHED(TkfDropDownGridOptions, TPersistent) {
  using O = TkfDropDownGridOptions;
  p.Int("TitleLines", &O::GetTitleLines, &O::SetTitleLines, 1)
      .Int("Color", &O::GetColor, &O::SetColor, clWindow, TypeInfoColor())
      .Enum("TitleAlignment", &O::GetTitleAlignment, &O::SetTitleAlignment, taLeftJustify);
}

// ---- TkfDBLookupList ----------------------------------------------------------------------------

// The list's DataSource and DataField are its own data side; the grid's
// data source is the lookup table's.
ORV_COMPONENT_IMPL_PUBLISHED(TkfDBLookupList, TkfCustomDBGrid) {
  using L = TkfDBLookupList;
  // OnClick is bound to OnListClick, which ListClick raises after it has taken the row's values,
  // so a handler sees the new ones.
  p.Object("LookupTable", &L::GetLookupTable, &L::SetLookupTable)
      .Str("DataField", &L::GetDataField, &L::SetDataField)
      .Object("DataSource", &L::GetListDataSource, &L::SetListDataSource)
      .Str("LookupField", &L::GetLookupField, &L::SetLookupField)
      .Set("Options", &L::GetListOptions, &L::SetListOptions, TkfDBLookupListOptions{})
      .Bool("ReadOnly", &L::GetListReadOnly, &L::SetListReadOnly, false)
      .Int("TitleLines", &L::GetTitleLines, &L::SetTitleLines, 1)
      .Enum("TitleAlignment", &L::GetTitleAlignment, &L::SetTitleAlignment, taLeftJustify)
      .Event("OnClick", &L::OnListClick)
      // A grid starts in the tab order.
      .Bool("TabStop", &L::GetTabStop, &L::SetTabStop, true);
}
// Form data creates it by its class name.
ORV_UNIT(TkfDBLookupListClass, UnitLevel::KeyflowEdits, 5, [] { RegisterClass(TkfDBLookupList::StaticClass()); },
         [] { UnRegisterClass(TkfDBLookupList::StaticClass()); });

TkfDBLookupList::TkfDBLookupList(TComponent* AOwner) : TkfCustomDBGrid(AOwner) { Init(); }

// FCombo is set in the initialiser list, so it is in place before Init assigns the lookup source
// and LookupChanged runs.
TkfDBLookupList::TkfDBLookupList(TComponent* AOwner, TkfDBCustomLookupCombo* combo)
    : TkfCustomDBGrid(AOwner), FCombo(combo) {
  Init();
}

void TkfDBLookupList::Init() {
  // The field link has to exist before SetLookupSource at the end of Init: CheckNotDuplicate and
  // FieldLinkDataChange both read it without a null check.
  FFieldLink = std::make_unique<TFieldDataLink>();
  FFieldLink->SetControl(this);
  FFieldLink->OnDataChange = [this](TObject* s) { FieldLinkDataChange(s); };
  FFieldLink->OnUpdateData = [this](TObject* s) { FieldLinkUpdateData(s); };
  FFieldLink->OnActiveChange = [this](TObject* s) { FieldLinkActiveChange(s); };
  FUpdateFields = false;
  SetOptions(TkfDBGridOptions{dgRowSelect, dgRowLinesDisableFixed});
  SetFixedCols(0);
  SetFixedRows(0);
  SetWidth(121);
  SetHeight(97);
  // The list owns this source as its component. The lookup table is reached through it, so setting
  // LookupTable swaps the source's dataset and leaves the source itself in place.
  FOwnLookupSource = new TDataSource(this);
  SetLookupSource(FOwnLookupSource);
}

TkfDBLookupList::~TkfDBLookupList() {
  // The handlers capture this. They are taken off before the sources are detached, so a
  // notification raised by detaching cannot call into a list that is being destroyed.
  if (FNavigatorLink) {
    FNavigatorLink->OnDataChange = nullptr;
    FNavigatorLink->SetDataSource(nullptr);
  }
  FFieldLink->OnDataChange = nullptr;
  FFieldLink->OnUpdateData = nullptr;
  FFieldLink->OnActiveChange = nullptr;
  FFieldLink->SetDataSource(nullptr);
}

void TkfDBLookupList::Notification(TComponent* AComponent, TOperation Operation) {
  TkfCustomDBGrid::Notification(AComponent, Operation);
  // The source can be freed before the list; clearing the pointer keeps it from dangling.
  if (Operation == opRemove && AComponent == FOwnLookupSource) FOwnLookupSource = nullptr;
}

// Translates the list's options into grid options, with row selection kept on in each case.
// FTitleOffset must agree with dgTitles, because grid rows are computed as data row plus offset:
// with titles, data row 0 is grid row 1. It is set before SetOptions so that a relayout there sees
// the new value.
void TkfDBLookupList::SetListOptions(TkfDBLookupListOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  FTitleOffset = 0;
  TkfDBGridOptions grid{dgRowSelect, dgRowLinesDisableFixed};
  if (Value.Contains(loColLines)) grid.Include(dgColLines);
  if (Value.Contains(loRowLines)) grid.Include(dgRowLines);
  if (Value.Contains(loTitles)) {
    grid.Include(dgTitles);
    FTitleOffset = 1;
  }
  SetOptions(grid);
}

// ---- lookup source

TDataSet* TkfDBLookupList::GetLookupTable() const {
  TDataSource* source = GetLookupSource();
  return source ? source->GetDataSet() : nullptr;
}

void TkfDBLookupList::CheckNotDuplicate(TDataSource* source, TDataSet* dataSet) const {
  // Two ways to clash: the very same source on both sides, or two sources that share one dataset.
  // A list that moved its own data table while looking up would leave the record being edited.
  // Null never counts as a duplicate.
  TDataSet* fieldSet = FFieldLink->GetDataSet();
  if ((source && source == FFieldLink->GetDataSource()) || (dataSet && dataSet == fieldSet))
    throw EInvalidOperation(kDuplicateSource);
}

void TkfDBLookupList::SetLookupSource(TDataSource* Source) {
  // Checked before anything is changed, so a refused source leaves the old one in use.
  CheckNotDuplicate(Source, Source ? Source->GetDataSet() : nullptr);
  SetDataSource(Source);
  LookupChanged();
}

void TkfDBLookupList::SetLookupTable(TDataSet* Value) {
  TDataSource* source = GetLookupSource();
  if (!source) {
    MessageDlg(kNoLookupSource, mtInformation, TMsgDlgButtons{mbOK}, 0);
    return;
  }
  // Only the dataset changes here, so no source is passed for comparison.
  CheckNotDuplicate(nullptr, Value);
  if (Value == source->GetDataSet()) return;
  source->SetDataSet(Value);
  LookupChanged();
}

void TkfDBLookupList::SetListDataSource(TDataSource* Value) {
  TDataSource* lookup = GetLookupSource();
  // The same rule as CheckNotDuplicate, seen from the data side. Null passes and detaches the list
  // from its data.
  if (Value && (Value == lookup || (lookup && Value->GetDataSet() && Value->GetDataSet() == lookup->GetDataSet())))
    throw EInvalidOperation(kDuplicateSource);
  FFieldLink->SetDataSource(Value);
}

void TkfDBLookupList::SetLookupField(const String& Value) {
  if (Value == FLookupField) return;
  FLookupField = Value;
  LookupChanged();
}

void TkfDBLookupList::LookupChanged() {
  // The fields are resolved first, since the layout and the value search both use them. The old
  // values are then cleared because SetValue skips a value equal to FValue; without that, the new
  // table might never be searched for the current field value.
  ResolveLookupFields(true);
  LayoutChanged();
  FValue.clear();
  FValue2.clear();
  FValue3.clear();
  FieldLinkDataChange(this);
}

void TkfDBLookupList::ResolveLookupFields(bool RaiseIfMissing) {
  // Reset before the early return, so that a closed table, a missing table or an empty LookupField
  // leaves no field pointer behind. LinkActive relies on this when the table closes.
  FDisplayFld = FValueFld = FValueFld2 = FValueFld3 = nullptr;
  TDataSet* table = GetLookupTable();
  if (!GetDataLink()->GetActive() || FLookupField.empty() || !table) return;
  // Up to three names are read. "ID;CODE" gives FValueFld = ID, FValueFld2 = CODE and a
  // lookupFieldCount of 2. Only a missing first field can raise; a missing second or third one
  // stays null and is left out of comparisons.
  int pos = 1;
  const String first = Trim(kfNextToken(FLookupField, u";", pos));
  const String second = Trim(kfNextToken(FLookupField, u";", pos));
  const String third = Trim(kfNextToken(FLookupField, u";", pos));
  FValueFld = table->FindField(first);
  if (!FValueFld && RaiseIfMissing) throw EInvalidOperation(Format(kFieldNotFound, {FLookupField}));
  if (!second.empty()) FValueFld2 = table->FindField(second);
  if (!third.empty()) FValueFld3 = table->FindField(third);
  if (FValueFld3) lookupFieldCount = 3;
  else if (FValueFld2) lookupFieldCount = 2;
  else if (FValueFld) lookupFieldCount = 1;

  if (FCombo && FCombo->IsLinkedLookupField()) {
    TDataSet* dataSet = FCombo->GetDataSource()->GetDataSet();
    const String dataField = FCombo->GetDataField();
    // With no selected columns, the display field is the link's result field. With selected
    // columns, the first of them decides further down.
    if (GetSelected()->GetCount() == 0)
      FDisplayFld = table->FindField(kfGetLookupResultField(dataSet, dataField));
    // The link lists data field and lookup field in turn. "CUST;ID;SITE;NO" makes ID the first
    // value field and NO the second, replacing those from LookupField. The loop stops at the first
    // pair with an unknown field, and an odd item at the end is ignored.
    const std::vector<String> pairs = Items(kfGetLookupLinkOfField(dataSet, dataField));
    TField** targets[] = {&FValueFld, &FValueFld2, &FValueFld3};
    int found = 0;
    for (std::size_t i = 0; i + 1 < pairs.size() && found < 3; i += 2) {
      TField* dataSide = dataSet->FindField(pairs[i]);
      TField* lookupSide = table->FindField(pairs[i + 1]);
      if (!dataSide || !lookupSide) break;
      *targets[found++] = lookupSide;
    }
  }
  if (FValueFld) {
    if (GetSelected()->GetCount() > 0) {
      int p = 1;
      // A selected entry is tab-separated and starts with the field name. If that name is not in
      // the table, the value field is displayed instead.
      FDisplayFld = table->FindField(kfNextToken(GetSelected()->Get(0), u"\t", p));
    }
    if (!FDisplayFld) FDisplayFld = FValueFld;
  }
  if (FCombo && FCombo->GetNavigator() && FDisplayFld && FNavigatorLink) {
    FNavigatorLink->SetDataSource(GetLookupSource());
    FNavigatorLink->SetFieldName(FDisplayFld->GetFieldName());
  }
}

void TkfDBLookupList::NavigatorChanged(bool on) {
  if (on) {
    // The link is created once and kept. Switching off only removes the handler, so switching on
    // again has to set it anew. When the display field is not resolved yet, ResolveLookupFields
    // attaches the link later.
    if (!FNavigatorLink) {
      FNavigatorLink = std::make_unique<TFieldDataLink>();
      FNavigatorLink->SetControl(FCombo);
    }
    FNavigatorLink->OnDataChange = [this](TObject* s) {
      if (FCombo) FCombo->NavigatorDataChange(s);
    };
    if (FDisplayFld) {
      FNavigatorLink->SetDataSource(GetLookupSource());
      FNavigatorLink->SetFieldName(FDisplayFld->GetFieldName());
    }
  } else if (FNavigatorLink) {
    FNavigatorLink->OnDataChange = nullptr;
  }
}

// ---- values

void TkfDBLookupList::SetValue(const String& Value) {
  // DoLookup gives up without a window handle, so one is created as soon as there is a parent
  // form.
  if (GetParentForm(this) && !HandleAllocated()) HandleNeeded();
  // Tested again here because a source's dataset can be changed directly, after the property
  // setters have made their check.
  if (GetDataLink()->GetActive() && FFieldLink->GetActive()) {
    TDataSource* src = FFieldLink->GetDataSource();
    if (src == GetLookupSource() || (src && src->GetDataSet() == GetLookupTable()))
      throw EInvalidOperation(kDuplicateSource);
  }
  // An unchanged value is normally skipped, but on the first data row it is processed again, so a
  // table that was sent back to its first record can still find the value.
  const bool firstRow = RawToDataRow(GetRow()) == 0;
  if ((Value == FValue && !firstRow) || !GetDataLink()->GetActive() || !FValueFld) return;
  FValue = Value;
  // -1 means that no highlighted row is known; HighlightCell finds it again while the rows are
  // drawn.
  FHiliteRow = -1;
  // Three sources for the display text. During a change passed on by DataChanged, a linked combo
  // shows its own field's text without a search. When value and display field are the same, the
  // value is the text. Otherwise DoLookup moves the table and the display field is read there:
  // value "7" in ID shows that record's NAME, or nothing if no record matches. A hidden combo
  // inside a grid does not search and keeps the old text.
  if (inDataChanged > 0 && FCombo && FCombo->IsLinkedLookupField()) {
    FDisplayValue = FieldText(FCombo->GetField());
  } else if (FValueFld == FDisplayFld) {
    FDisplayValue = Value;
  } else if (!FCombo || FCombo->GetVisible() || !dynamic_cast<TkfCustomDBGrid*>(FCombo->GetParent())) {
    DoLookup(false);
    FDisplayValue = FFoundValue && FDisplayFld ? FDisplayFld->GetText() : String();
  }
}

void TkfDBLookupList::SetDisplayValue(const String& Value) {
  if (Value == FDisplayValue && RawToDataRow(GetRow()) != 0) return;
  FFoundValue = false;
  if (!GetDataLink()->GetActive() || !FDisplayFld || !FCombo) return;
  FHiliteRow = -1;
  const bool caseSensitive = FCombo->GetSeqSearchOptions().Contains(ssoCaseSensitive);
  // The record is searched by the current FValue and the combo's linked values; the passed text
  // only becomes the display text. The branches go from sequential search through the three-value
  // and two-value keys to the single value.
  const String valueField = ValueFieldName();
  if (FCombo->UseSequentialSearch()) {
    FFoundValue = FCombo->LocateLookupValue(FValue, valueField, false, caseSensitive, false);
  } else if (FValueFld3) {
    FFoundValue = FCombo->FindKeyValues({FValue, FCombo->GetLinkedValue2(), FCombo->GetLinkedValue3()});
  } else if (FValueFld2) {
    FFoundValue = FCombo->FindKeyValues({FValue, FCombo->GetLinkedValue2()});
  } else if (kfGetMasterSource(GetLookupTable())) {
    FFoundValue = FCombo->SeekLookupValue(FValue, valueField, false);
  } else if (kfGetVariable(GetLookupTable(), u"IndexFieldCount").AsInteger() != 0) {
    FFoundValue = FCombo->FindKeyValues({FValue});
  } else {
    FFoundValue = FCombo->FindRecordInTable(FValue, valueField, false, caseSensitive);
  }
  FCombo->InList = FFoundValue;
  FCombo->TypedInText = FCombo->GetText();
  // An empty value counts as being in the list, although no record was found for it.
  if (FCombo->GetValue().empty()) FCombo->InList = true;
  FDisplayValue = Value;
  // On success the table stands on the found record, so the value can be read from it. On failure
  // both value and display text are emptied, so they never describe different records.
  if (FFoundValue) FValue = FValueFld == FDisplayFld ? FDisplayValue : FieldText(FValueFld);
  else FValue = FDisplayValue = String();
}

void TkfDBLookupList::DoLookup(bool SetToDisplayIndex) {
  // Moves the lookup table to the record of the combo's data value. FFoundValue is cleared first,
  // so each early return reports nothing found. With SetToDisplayIndex the table is switched back
  // to the display order afterwards; otherwise it stays in the order used for the search.
  FFoundValue = false;
  if (!FCombo || !HandleAllocated()) return;
  if (!FCombo->GetVisible() && dynamic_cast<TkfCustomDBGrid*>(FCombo->GetParent())) return;
  TDataSet* table = GetLookupTable();
  if (!table) return;
  // Lives until the function returns, so the record moves made here do not make DataChanged start
  // another lookup.
  TFindRecordCount counting(table);
  const bool tkfTable = kfObjectInheritsFrom(table, u"TkfTable");
  const bool master = kfGetMasterSource(table) != nullptr;
  if (FCombo->IsLinkedLookupField()) {
    TDataSet* dataSet = FCombo->GetDataSource()->GetDataSet();
    TField* dataField = FCombo->GetField();
    if (dataField && dataField->GetLookup()) {
      const std::vector<String> keys = Items(dataField->GetKeyFields());
      const std::vector<String> lookupKeys = Items(dataField->GetLookupKeyFields());
      const std::size_t n = std::min(keys.size(), lookupKeys.size());
      if (n > 0) {
        auto keyText = [&](std::size_t i) { return FieldText(dataSet->FindField(keys[i])); };
        // Under a master source only the last key is searched: for "COUNTRY;CITY" that is CITY. A
        // TkfTable without a master uses all the pairs instead, and a dataset of another class
        // again uses the last one.
        if (tkfTable && master) {
          FFoundValue = FCombo->SeekLookupValue(keyText(n - 1), lookupKeys[n - 1], false);
        } else if (tkfTable) {
          FCombo->SetSearchOrder(false);
          if (n == 1) {
            FFoundValue = FCombo->SeekLookupValue(keyText(0), lookupKeys[0], false);
          } else {
            // Field names and values must keep the same order, because Locate matches them by
            // position.
            std::vector<TDataValue> values;
            String lookupFields;
            for (std::size_t i = 0; i < n; ++i) {
              values.emplace_back(keyText(i));
              lookupFields += (i ? u";" : u"") + lookupKeys[i];
            }
            FFoundValue = table->Locate(lookupFields, values, {});
          }
        } else {
          FFoundValue = FCombo->LocateLookupValue(keyText(n - 1), lookupKeys[n - 1], false, false, false);
        }
      }
    } else {
      // A TkfTable without a master is positioned over the whole link by kfSyncLinkedLookupTable.
      // In the other cases only the last pair of the link is searched.
      if (tkfTable && !master) {
        kfSetVariable(table, u"inLookupLink", true);
        FFoundValue = kfSyncLinkedLookupTable(dataSet, table, FCombo->GetDataField(), DummyString);
        kfSetVariable(table, u"inLookupLink", false);
      } else {
        const std::vector<String> pairs = Items(kfGetLookupLinkOfField(dataSet, FCombo->GetDataField()));
        if (pairs.size() >= 2) {
          // Index of the last complete pair. Four items give (4 / 2 - 1) * 2 = 2, so item 2 is the
          // data field and item 3 the lookup field; with five items the result is the same and the
          // odd one is ignored.
          const std::size_t last = (pairs.size() / 2 - 1) * 2;
          const String text = FieldText(dataSet->FindField(pairs[last]));
          if (tkfTable) {
            FCombo->SetSearchOrder(false);
            FFoundValue = FCombo->SeekLookupValue(text, pairs[last + 1], false);
          } else {
            FFoundValue = FCombo->LocateLookupValue(text, pairs[last + 1], false, false, false);
          }
        }
      }
    }
    if (SetToDisplayIndex) FCombo->SetSearchOrder(true);
    if (FFoundValue) {
      FValue = FieldText(FValueFld);
      FValue2 = FieldText(FValueFld2);
      FValue3 = FieldText(FValueFld3);
    } else {
      // Without a match the table goes to its first record, and the values are cleared so that
      // they do not name that record by mistake. Update repaints at once, so the old highlight
      // does not linger.
      table->First();
      FValue.clear();
      FValue2.clear();
      FValue3.clear();
      Invalidate();
      Update();
    }
    return;
  }
  if (!FLookupField.empty()) {
    FCombo->SetSearchOrder(false);
    // In this state the table is collecting key values, and a search would disturb them.
    // FFoundValue stays false.
    if (table->GetState() == dsSetKey) return;
  }
  // A combo without a dataset has no field to read. If value and display field are the same, the
  // text in the combo is itself the value.
  if (!(FCombo->GetDataSource() && FCombo->GetDataSource()->GetDataSet()) && FValueFld && FValueFld == FDisplayFld) {
    FValue = FCombo->GetText();
    FDisplayValue = FValue;
  }
  SeekDataValue();
  if (SetToDisplayIndex) {
    FCombo->InList = FFoundValue;
    FCombo->TypedInText = FCombo->GetText();
    if (FCombo->GetValue().empty()) FCombo->InList = true;
    FCombo->SetSearchOrder(true);
    if (!FFoundValue) table->First();
  }
}

void TkfDBLookupList::SeekDataValue() {
  if (!FCombo || !HandleAllocated() || FLookupField.empty()) return;
  if (!FCombo->GetVisible() && dynamic_cast<TkfCustomDBGrid*>(FCombo->GetParent())) return;
  // A bound combo is searched by its field's text, an unbound one by its stored lookup value. An
  // early return above leaves FFoundValue as it was; DoLookup has cleared it beforehand.
  TField* dataField = FCombo->GetField();
  const String value = dataField ? dataField->GetText() : FCombo->GetLookupValue();
  const bool caseSensitive = FCombo->GetSeqSearchOptions().Contains(ssoCaseSensitive);
  const String valueField = ValueFieldName();
  if (FCombo->UseSequentialSearch()) {
    FFoundValue = FCombo->LocateLookupValue(value, valueField, false, caseSensitive, true);
  } else if (FValueFld3) {
    FFoundValue = FCombo->FindKeyRecord({value, FCombo->GetLinkedValue2(), FCombo->GetLinkedValue3()});
  } else if (FValueFld2) {
    FFoundValue = FCombo->FindKeyRecord({value, FCombo->GetLinkedValue2()});
  } else if (kfGetMasterSource(GetLookupTable())) {
    FFoundValue = FCombo->SeekLookupValue(value, valueField, false);
  } else {
    FFoundValue = FCombo->FindKeyRecord({value});
  }
}

// The single value is searched in the value field itself: the whole list of
// names would be no field of the table once it holds a second name.
String TkfDBLookupList::ValueFieldName() const { return FValueFld ? FValueFld->GetFieldName() : FLookupField; }

// ---- rows

bool TkfDBLookupList::RowHoldsValues(int DataRow) {
  // Reads another visible row by moving the link's active record to it for a moment. DataRow must
  // lie within the link's record count, which HighlightCell checks first.
  TkfGridDataLink* link = GetDataLink();
  const int old = link->GetActiveRecord();
  // The destructor puts the active record back on each return and on an exception. Left on another
  // row, the link would make the next field reads come from the wrong record.
  struct Restore {
    TkfGridDataLink* link;
    int old;
    ~Restore() { link->SetActiveRecord(old); }
  } restore{link, old};
  link->SetActiveRecord(DataRow);
  if (FieldText(FValueFld) != FValue) return false;
  if (FValueFld2 && FieldText(FValueFld2) != FValue2) return false;
  if (FValueFld3 && FieldText(FValueFld3) != FValue3) return false;
  return true;
}

bool TkfDBLookupList::HighlightCell(int DataCol, int DataRow, TGridDrawState State, const String& Value) {
  if (!GetDataLink()->GetActive() || !FValueFld) return false;
  // During a mouse press or a key move the grid's current row is highlighted, since FValue still
  // holds the old value until ListClick. Otherwise the row that matches the values is highlighted.
  // Both ways store FHiliteRow, which painting, scrolling and the key and mouse handling then use.
  if (CanModifyValue() && (GetGridState() == gsSelecting || FInCellSelect)) {
    if (DataRow != RawToDataRow(GetRow())) return false;
    FHiliteRow = DataRow;
    return true;
  }
  if (DataRow < 0 || DataRow >= GetDataLink()->GetRecordCount()) return false;
  if (!RowHoldsValues(DataRow)) return false;
  FHiliteRow = DataRow;
  return true;
}

// Without a data source there is no record to put into edit state, so the value can be changed
// freely.
bool TkfDBLookupList::CanModifyValue() { return !FFieldLink->GetDataSource() || FFieldLink->GetEditing(); }

void TkfDBLookupList::ListClick() {
  // Reads the values from the link's active record, so callers must have placed it on the chosen
  // row first. The field itself is written later, when UpdateRecord calls FieldLinkUpdateData. The
  // click event below is raised even if no value was taken.
  if (CanModifyValue() && FCombo && !FCombo->GetReadOnly() && FDisplayFld) {
    if (FFieldLink->GetEditing()) FFieldLink->Modified();
    FDisplayValue = FDisplayFld->GetText();
    FValue = FValueFld == FDisplayFld ? FDisplayValue : FieldText(FValueFld);
    FValue2 = FieldText(FValueFld2);
    FValue3 = FieldText(FValueFld3);
  }
  if (OnListClick) OnListClick(this);
}

void TkfDBLookupList::DefineFieldMap() {
  // Runs as part of the grid's layout, so a missing field is passed over here instead of raising.
  // If no column gets mapped, the value field becomes the only one.
  ResolveLookupFields(false);
  if (!FValueFld) return;
  TkfCustomDBGrid::DefineFieldMap();
  if (GetUseTFields() && GetFieldCount() == 0) GetDataLink()->AddMapping(FValueFld->GetFieldName());
}

void TkfDBLookupList::SetColumnAttributes() {
  TkfCustomDBGrid::SetColumnAttributes();
  const int n = GetFieldCount();
  if (n < 1) return;
  const int first = GetIndicatorOffset();
  int sum = 0;
  // Sums the columns before the last one, which then takes the rest of the width. With a client
  // width of 200 and a first column of 80 plus its line, the last gets 200 - 81 = 119. If less
  // than about 15 pixels would remain, the last column keeps its own width; a single column always
  // fills the list.
  for (int i = 0; i < n - 1; ++i) sum += GetColWidths(first + i) + (FOptions.Contains(loColLines) ? 1 : 0);
  if (n == 1 || sum < GetClientWidth() - 15) SetColWidths(first + n - 1, std::max(0, GetClientWidth() - sum));
}

void TkfDBLookupList::Scroll(int Distance) {
  if (!GetVisible()) return;
  // The highlight moves with its record: row 3 scrolled by 2 becomes row 1. Scrolled by 5 it
  // becomes -2, and any negative row means no highlight. A row past the bottom is set to -1.
  if (FHiliteRow >= 0) {
    FHiliteRow -= Distance;
    if (FHiliteRow >= GetVisibleRowCount()) FHiliteRow = -1;
  }
  TkfCustomDBGrid::Scroll(Distance);
}

void TkfDBLookupList::LinkActive(bool Value) {
  TkfCustomDBGrid::LinkActive(Value);
  // A closed table frees its fields: none of them may stay in use.
  if (!GetDataLink()->GetActive()) ResolveLookupFields(false);
  // Clearing the value forces SetValue to search the freshly opened table even if the field has
  // not changed. With a custom search or a navigator the table's position is left to them.
  if (GetDataLink()->GetActive() && FCombo && !FCombo->OnPerformCustomSearch && !FCombo->GetNavigator()) {
    FValue.clear();
    FieldLinkDataChange(this);
  }
}

void TkfDBLookupList::DataChanged() {
  TkfCustomDBGrid::DataChanged();
  if (!FCombo) return;
  TDataSet* table = GetLookupTable();
  // Only a TkfTable driven by a master matters here: when the master moves, the lookup rows change
  // under the combo and its display has to be read again.
  if (!table || !kfObjectInheritsFrom(table, u"TkfTable") || !kfGetMasterSource(table)) return;
  if (VarToStr(kfGetVariable(table, u"MASTERFIELDS")).empty() || table->GetState() != dsBrowse) return;
  if (!FCombo->GetField() || ComponentState().Contains(csLoading)) return;
  // Ignores moves made by the list's own search, and changes that arrive while this method is
  // already running.
  if (kfGetVariable(table, u"inFindRecordCount").AsInteger() > 0 || inDataChanged > 0) return;
  // Held up while the combo updates: it stops re-entry and tells SetValue to use a linked combo's
  // field text instead of searching. Lower drops it again on an exception too.
  ++inDataChanged;
  struct Lower {
    int& n;
    ~Lower() { --n; }
  } lower{inDataChanged};
  FValue.clear();
  FCombo->DataChange(this);
}

// ---- field link

void TkfDBLookupList::FieldLinkDataChange(TObject*) {
  // While the form is loading, the table and fields may not be complete yet, so the value is not
  // taken over.
  if (FFieldLink->GetField() && !ComponentState().Contains(csLoading)) SetValue(FFieldLink->GetField()->GetText());
}

void TkfDBLookupList::FieldLinkUpdateData(TObject*) {
  if (FFieldLink->GetField()) FFieldLink->GetField()->SetAsString(FValue);
}

void TkfDBLookupList::FieldLinkActiveChange(TObject*) {
  // Either side may open first. This covers the data side opening last; LinkActive covers the
  // lookup table opening last.
  if (FFieldLink->GetActive() && GetDataLink()->GetActive()) FieldLinkDataChange(this);
}

// ---- keys and mouse

void TkfDBLookupList::InvalidateDataRow(int DataRow) {
  // Callers may pass FHiliteRow while it is -1; negative rows are ignored.
  if (DataRow >= 0 && HandleAllocated()) InvalidateRow(DataRow + FTitleOffset);
}

bool TkfDBLookupList::CanGridAcceptKey(WORD Key, TShiftState Shift) {
  if (Key == VK_INSERT) return false;
  // What passes this line are the paging, Home, End and arrow keys, whose codes lie between
  // VK_SPACE and VK_DOWN. They change the value, so the field is put into edit state first.
  if (Key <= VK_SPACE || Key > VK_DOWN) return true;
  FFieldLink->Edit();
  if (FCombo) FCombo->SetModified(true);
  if ((Key == VK_UP || Key == VK_DOWN || Key == VK_LEFT || Key == VK_RIGHT) && !CanModifyValue()) return false;
  TDataSource* source = GetLookupSource();
  if (!source || !GetDataLink()->GetActive()) return true;
  TkfGridDataLink* link = GetDataLink();
  // The key has to move on from the chosen value, so the grid row and the active record are first
  // brought to the highlighted row.
  if (FHiliteRow >= 0) {
    if (FHiliteRow != link->GetActiveRecord()) {
      SetRow(FHiliteRow + FTitleOffset);
      link->SetActiveRecord(FHiliteRow);
    }
    return true;
  }
  // Nothing chosen in a combo's list: the first key picks the first row. A
  // list of its own finds no values, so its keys move the table as a grid's do.
  if (!FFoundValue && FCombo) {
    // The first record is picked right here and false is returned; otherwise the grid would also
    // carry out the key and end up on the second row.
    GetLookupTable()->First();
    SetRow(FTitleOffset);
    WORD zero = 0;
    if (OnKeyDown) OnKeyDown(this, zero, Shift);
    InvalidateDataRow(0);
    ListClick();
    return false;
  }
  // The value was found but its row is not highlighted, for instance after scrolling. The table
  // goes back to it, in display order, before the key moves on. Without a combo DoLookup returns
  // at once.
  DoLookup(true);
  return true;
}

void TkfDBLookupList::KeyDown(WORD& Key, TShiftState Shift) {
  // Lets HighlightCell follow the current row while the grid handles the key. It must be reset on
  // an exception too, or the highlight would no longer follow the values.
  FInCellSelect = true;
  try {
    TkfCustomDBGrid::KeyDown(Key, Shift);
  } catch (...) {
    FInCellSelect = false;
    throw;
  }
  FInCellSelect = false;
  // After the grid has moved, these keys take the new row's values as a click would. The whole
  // list is repainted because the highlight may have jumped.
  switch (Key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
      Invalidate();
      if (CanModifyValue()) ListClick();
      break;
    default:
      break;
  }
}

void TkfDBLookupList::KeyPress(Char& Key) {
  TkfCustomDBGrid::KeyPress(Key);
  // Escape drops the pending change and shows the field's value again; setting Key to 0 keeps it
  // from being processed further.
  if (Key == VK_ESCAPE) {
    FFieldLink->Reset();
    Key = 0;
  } else if (Key >= 32) {
    FFieldLink->Edit();
  }
}

void TkfDBLookupList::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Cleared before the early returns, so that a refused press or a double click does not count as
  // a started selection in MouseUp.
  FSelectingStarted = false;
  if (!ComponentState().Contains(csDesigning)) {
    if (CanFocus() && GetTabStop()) {
      SetFocus();
      TCustomForm* form = GetParentForm(this);
      // Another control can refuse to give up the focus, for example when its data is invalid. The
      // mouse capture is then released and the press is dropped.
      if (form && form->GetActiveControl() != this) {
        ReleaseCapture();
        return;
      }
    }
  }
  if (Shift.Contains(ssDouble)) {
    DblClick();
    return;
  }
  const TGridCoord cell = MouseCoord(X, Y);
  // A press on the title row selects nothing. The press is handled here in full and the grid's own
  // MouseDown is not called.
  if (Button == mbLeft && cell.Y >= FTitleOffset && GetLookupSource() && FDisplayFld) {
    FFieldLink->Edit();
    FGridState = gsSelecting;
    FSelectingStarted = true;
    if (HandleAllocated()) SetTimer(GetHandle(), kSelectTimer, kSelectTimerMs, nullptr);
    if (FHiliteRow + FTitleOffset != cell.Y) {
      if (FHiliteRow >= 0) InvalidateDataRow(FHiliteRow);
      if (HandleAllocated()) InvalidateRow(cell.Y);
    }
    const int dataRow = cell.Y - FTitleOffset;
    // Below the last record there is no row to move to, so the grid row and the active record stay
    // where they are.
    if (dataRow < GetDataLink()->GetRecordCount()) {
      SetRow(cell.Y);
      GetDataLink()->SetActiveRecord(dataRow);
    }
  }
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TkfDBLookupList::MouseMove(TShiftState Shift, int X, int Y) {
  TkfCustomDBGrid::MouseMove(Shift, X, Y);
  // The grid moves its row as the mouse is dragged; the active record has to follow, so that field
  // reads come from the row under the mouse.
  if (GetGridState() == gsSelecting) {
    const int dataRow = RawToDataRow(GetRow());
    if (dataRow >= 0 && dataRow < GetDataLink()->GetRecordCount()) GetDataLink()->SetActiveRecord(dataRow);
  }
}

void TkfDBLookupList::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Remembered before the flag is cleared, because only a release that belongs to a press on a row
  // may take values. The active record is placed on the final row before ListClick reads it.
  const bool started = FSelectingStarted;
  FSelectingStarted = false;
  if (started && HandleAllocated()) KillTimer(GetHandle(), kSelectTimer);
  TkfCustomDBGrid::MouseUp(Button, Shift, X, Y);
  FGridState = gsNormal;
  if (started) {
    const int dataRow = RawToDataRow(GetRow());
    if (dataRow >= 0 && dataRow < GetDataLink()->GetRecordCount()) GetDataLink()->SetActiveRecord(dataRow);
    ListClick();
  }
}

void TkfDBLookupList::Paint() {
  TkfCustomDBGrid::Paint();
  if (Focused() && FHiliteRow >= 0) {
    TRect r = BoxRect(0, FHiliteRow + FTitleOffset, GetColCount() - 1, FHiliteRow + FTitleOffset);
    GetCanvas()->DrawFocusRect(r);
  }
}

void TkfDBLookupList::WMVScroll(TMessage& M) {
  TkfGridDataLink* link = GetDataLink();
  TDataSet* table = GetLookupTable();
  switch (LOWORD(M.WParam)) {
    case SB_LINEUP:
      // Moves just past the visible rows so that the list scrolls by one line. With 10 rows and
      // active record 2, up moves by -3 to the record above the first row, and down moves by 10 -
      // 2 = 8 to the record below the last.
      table->MoveBy(-(link->GetActiveRecord() + 1));
      return;
    case SB_LINEDOWN:
      table->MoveBy(link->GetRecordCount() - link->GetActiveRecord());
      return;
    case SB_THUMBPOSITION:
      // After a jump the old row number says nothing about the value; painting finds the row again
      // if it is visible.
      FHiliteRow = -1;
      break;
    default:
      break;
  }
  TkfCustomDBGrid::Dispatch(M);
}

void TkfDBLookupList::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_VSCROLL:
      if (GetVisible() && GetDataLink()->GetActive()) {
        WMVScroll(M);
        return;
      }
      break;
    case WM_SIZE:
      if (ComponentState().Contains(csDestroying)) return;
      // A hidden list skips the size change unless BeAccurate is set. The columns are fitted only
      // after the grid has processed the new size.
      if (!GetVisible() && !BeAccurate) return;
      TkfCustomDBGrid::Dispatch(M);
      SetColumnAttributes();
      return;
    case WM_TIMER:
      if (M.WParam == kSelectTimer && FSelectingStarted) return;
      break;
    case CM_ENTER:
      // The focus frame is drawn only while the list has the focus, so the highlighted row is
      // repainted on entering and leaving.
      InvalidateDataRow(FHiliteRow);
      break;
    case CM_EXIT:
      try {
        // Writes the chosen value to the field on leaving. If that fails, the focus returns to the
        // list and the error goes on to the caller.
        FFieldLink->UpdateRecord();
      } catch (...) {
        SetFocus();
        throw;
      }
      InvalidateDataRow(FHiliteRow);
      break;
    default:
      break;
  }
  TkfCustomDBGrid::Dispatch(M);
}

// ---- TkfPopupGrid ----------------------------------------------------------------------------------

ORV_CLASS_IMPL(TkfPopupGrid, TkfDBLookupList)

TkfPopupGrid::TkfPopupGrid(TComponent* AOwner)
    : TkfDBLookupList(AOwner, dynamic_cast<TkfDBCustomLookupCombo*>(AOwner)) {
  // The owner doubles as the combo. With an owner of another class FCombo is null, which is why
  // the methods here test it.
  FControlStyle.Include(csNoDesignVisible).Include(csReplicatable);
  FAcquireFocus = false;
  // Besides the tab order, this makes the inherited MouseDown skip its SetFocus call, so the combo
  // keeps the focus during a click.
  SetTabStop(false);
}

void TkfPopupGrid::CreateParams(TCreateParams& Params) {
  TkfDBLookupList::CreateParams(Params);
  // A top-level tool window owned by nothing: it shows over the form and
  // never takes the focus from the combo.
  Params.Style = (Params.Style & ~WS_CHILD) | WS_POPUP | WS_BORDER;
  // The extended style, like the class style below, replaces the inherited one completely.
  // CS_SAVEBITS lets Windows keep the covered screen area and restore it when the list closes.
  Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  Params.WindowClass.style = CS_SAVEBITS;
  Params.WndParent = nullptr;
}

void TkfPopupGrid::CreateWnd() {
  TkfDBLookupList::CreateWnd();
  if (ComponentState().Contains(csDesigning)) return;
  // Drawn as focused, though the combo keeps the keyboard.
  TMessage focus{};
  focus.Msg = WM_SETFOCUS;
  DefaultHandler(focus);
  // Comes after the window is created, since the lookup does nothing without a handle.
  if (FCombo) FCombo->DataChange(this);
}

bool TkfPopupGrid::CanModifyValue() {
  if (!FCombo) return true;
  // The combo's field link decides here, not the list's own. For a linked lookup field it is
  // enough that the source is in edit or insert state or may enter it by itself (AutoEdit).
  TFieldDataLink* link = FCombo->GetFieldLink();
  if (!link->GetDataSource() || link->GetEditing()) return true;
  if (FCombo->IsLinkedLookupField()) {
    TDataSource* source = link->GetDataSource();
    return source->GetState() == dsEdit || source->GetState() == dsInsert || source->GetAutoEdit();
  }
  return false;
}

void TkfPopupGrid::LinkActive(bool Value) {
  // Without a parent the popup ignores the change altogether, including the grid's own handling.
  if (!GetParent()) return;
  TkfDBLookupList::LinkActive(Value);
  if (!GetDataLink()->GetActive() || !FCombo) return;
  // The layout resolves the fields without raising; if the value field is still missing, this call
  // reports it.
  if (!FValueFld) ResolveLookupFields(true);
  if (!FCombo->OnPerformCustomSearch && !FCombo->GetNavigator()) {
    FValue.clear();
    FCombo->DataChange(this);
  }
}

void TkfPopupGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Puts the field into edit state before the press, so that CanModifyValue can allow the new row
  // to be taken.
  if (FCombo) FCombo->EditField();
  TkfDBLookupList::MouseDown(Button, Shift, X, Y);
}

bool TkfPopupGrid::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  // The combo handles the wheel, so it works the same over the list as over the edit.
  return FCombo ? FCombo->DoMouseWheelDown(Shift, MousePos) : TkfDBLookupList::DoMouseWheelDown(Shift, MousePos);
}

bool TkfPopupGrid::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  return FCombo ? FCombo->DoMouseWheelUp(Shift, MousePos) : TkfDBLookupList::DoMouseWheelUp(Shift, MousePos);
}

void TkfPopupGrid::Dispatch(TMessage& M) {
  if (M.Msg == WM_MOUSEACTIVATE) {
    // The click still reaches the list, but the window is not activated and the form stays active.
    M.Result = MA_NOACTIVATE;
    return;
  }
  if (M.Msg == WM_LBUTTONUP) {
    // The release must be handled first: it takes the clicked row's values through MouseUp and
    // ListClick, and CloseUp(true) then accepts them.
    TkfDBLookupList::Dispatch(M);
    if (FCombo) FCombo->CloseUp(true);
    return;
  }
  TkfDBLookupList::Dispatch(M);
}
