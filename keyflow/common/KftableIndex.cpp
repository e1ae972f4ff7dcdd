// TkfTable: index selection by fields, index switching, key searches that
// know SQL servers, detail tables and narrowed ranges.
#include <algorithm>
#include <optional>

#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/common/Kftable.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace {

// Turns field names into index choices and key values into record positions for TkfTable. Field
// lists are matched against the index definitions after UpdateIndexes has filled them, and the
// name found goes through kfChangeIndexName to make the switch. Key searches first compare the
// current record with the wanted values; on a SQL table with range syncing they then lay a range
// and look at its first record, otherwise they use the engine's own key search. An empty index
// name means the unnamed primary index, so failure to find one is reported as "?".
const char16_t kNoIndex[] = u"?";
const char16_t kPrimaryKeyIndex[] = u"PrimaryKey";
const char16_t kPlaceholderIndexSuffix[] = u"Index0";

// Raises a counter for the length of a block.
class TCountScope {
 public:
  // Scopes may nest: each adds one and takes it off again when its block ends, also on an early
  // return or an exception.
  explicit TCountScope(int& count) : FCount(count) { ++FCount; }
  ~TCountScope() { --FCount; }
  TCountScope(const TCountScope&) = delete;
  TCountScope& operator=(const TCountScope&) = delete;

 private:
  int& FCount;
};

// The hourglass and disabled controls while a range is laid on a table.
class TBusyScope {
 public:
  explicit TBusyScope(TDataSet* dataSet) : FDataSet(dataSet) {
    if (Screen) Screen->SetCursor(crHourGlass);
    FDataSet->DisableControls();
  }
  // Runs on exceptions too, so a failed range does not leave the controls disabled.
  ~TBusyScope() {
    FDataSet->EnableControls();
    if (Screen) Screen->SetCursor(crDefault);
  }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  TDataSet* FDataSet;
};

// Empty items are kept: "A;B" gives two items, "A;" gives "A" and an empty one, and an empty
// string gives one empty item.
std::vector<String> SplitItems(const String& s) {
  std::vector<String> items;
  size_t start = 0;
  while (true) {
    const size_t semicolon = s.find(u';', start);
    items.push_back(s.substr(start, semicolon == String::npos ? String::npos : semicolon - start));
    if (semicolon == String::npos) break;
    start = semicolon + 1;
  }
  return items;
}

String FirstItem(const String& s) { return s.substr(0, s.find(u';')); }

// The name of the first index over `fields` (a prefix of its fields that
// ends at a field boundary unless `exact`) of the wanted case sensitivity;
// empty for the unnamed primary index, nothing when there is none.
std::optional<String> FindIndex(TTableIndexDefs& defs, const String& fields, bool caseSensitive, bool exact) {
  const String wanted = AnsiUpperCase(fields);
  for (int i = 0; i < defs.Count(); ++i) {
    const TIndexDef& def = defs[i];
    const String have = AnsiUpperCase(def.Fields);
    if (have.compare(0, wanted.size(), wanted) != 0 || have.size() < wanted.size()) continue;
    // An index fits when its case-insensitive option is the opposite of `caseSensitive`; equal
    // values mean the wrong kind.
    if (def.Options.Contains(ixCaseInsensitive) == caseSensitive) continue;
    // With "City" wanted, the prefix search takes "City;Name" but not "CityCode", whose next
    // character is no semicolon. Lists of equal length pass in both modes, and the length test
    // comes first so that the character after the prefix exists when it is read.
    if (exact ? have.size() != wanted.size() : have.size() > wanted.size() && have[wanted.size()] != u';') continue;
    return def.Name;
  }
  return std::nullopt;
}

}  // namespace

// The text of a search value, as the current-record match compares it.
String kfVarRecText(const TVarRec& value) {
  switch (value.VType) {
    case vtInteger:
      return IntToStr(value.VInteger);
    case vtInt64:
      return IntToStr(value.VInt64);
    case vtBoolean:
      return value.VBoolean ? u"True" : u"False";
    case vtChar:
      return AnsiToString(std::string(1, value.VChar));
    case vtWideChar:
      return String(1, value.VWideChar);
    case vtExtended:
      return FloatToStr(value.VExtended);
    case vtPChar:
    case vtPWideChar:
    case vtAnsiString:
    case vtUnicodeString:
      return value.VString;
    default:
      return String();
  }
}

// A search value as the table's key search takes it.
TDataValue kfVarRecValue(const TVarRec& value) {
  switch (value.VType) {
    case vtInteger:
      return TDataValue(static_cast<Int64>(value.VInteger));
    case vtInt64:
      return TDataValue(value.VInt64);
    case vtBoolean:
      return TDataValue(value.VBoolean);
    case vtExtended:
      return TDataValue(value.VExtended);
    default:
      return TDataValue(kfVarRecText(value));
  }
}

std::vector<TDataValue> kfVarRecValues(const std::vector<TVarRec>& values) {
  std::vector<TDataValue> result;
  result.reserve(values.size());
  for (const TVarRec& v : values) result.push_back(kfVarRecValue(v));
  return result;
}

// --- index definitions

void TkfTable::UpdateIndexes() {
  if (IsQueryTable() || GetTableName().empty()) return;
  TTableIndexDefs& defs = IndexDefs();
  // Definitions are read when there are none yet or when the first is a placeholder, for example
  // "OrdersIndex0" on a table component named Orders. Otherwise the list at hand is kept, which
  // makes this cheap to call before each lookup.
  if (defs.Count() == 0 || defs[0].Name == GetName() + kPlaceholderIndexSuffix) defs.Update();
}

String TkfTable::FieldsToIndex(const String& indexFields) {
  UpdateIndexes();
  TTableIndexDefs& defs = IndexDefs();
  // Four passes, so a case-sensitive index on exactly "City" wins over a case-insensitive one on
  // "City;Name". Compare the result with "?" and not with an empty string, which is a valid
  // answer.
  for (const auto& [caseSensitive, exact] : {std::pair{false, true}, {true, true}, {false, false}, {true, false}}) {
    if (const std::optional<String> name = FindIndex(defs, indexFields, caseSensitive, exact)) return *name;
  }
  return kNoIndex;
}

// Unlike FieldsToIndex, this does not fall back to an index of the other case sensitivity.
String TkfTable::FieldstoIndexWithCase(const String& indexFields, bool caseSensitive) {
  UpdateIndexes();
  std::optional<String> name = FindIndex(IndexDefs(), indexFields, caseSensitive, true);
  if (!name) name = FindIndex(IndexDefs(), indexFields, caseSensitive, false);
  return name.value_or(String(kNoIndex));
}

String TkfTable::IndexToFields(const String& indexName) {
  UpdateIndexes();
  TTableIndexDefs& defs = IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const TIndexDef& def = defs[i];
    // Without a name: the primary index, however the database names it.
    if (indexName.empty() ? def.Name == kPrimaryKeyIndex || def.Options.Contains(ixPrimary) : def.Name == indexName)
      return def.Fields;
  }
  return String();
}

String TkfTable::GetIndexFieldName() {
  // An order given by field names takes precedence; with neither names nor an index name set, the
  // lookup below ends at the primary index.
  if (!GetIndexFieldNames().empty()) return FirstItem(GetIndexFieldNames());
  return FirstItem(IndexToFields(GetIndexName()));
}

void TkfTable::SetIndexFieldName(const String& value) { SetToIndexContainingField(value); }

bool TkfTable::isCaseInsensitiveIndex() {
  const String field = GetIndexFieldName();
  // An order without an index name, by primary index or by field names, is reported as not
  // case-insensitive.
  if (field.empty() || GetIndexName().empty()) return false;
  const TIndexDef* def = IndexDefs().Find(GetIndexName());
  return def && def->Options.Contains(ixCaseInsensitive) && SameText(FirstItem(def->Fields), field);
}

// --- switching

void TkfTable::kfChangeIndexName(const String& indexName) {
  UpdateIndexes();
  TTableIndexDefs& defs = IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    if (SameText(defs[i].Name, indexName)) {
      // A copy, so the definition handed on does not depend on the list entry while the index is
      // being switched.
      const TIndexDef def = defs[i];
      kfChangeIndex(def);
      return;
    }
  }
}

void TkfTable::kfChangeIndex(const TIndexDef& indexDef) { kfChangeIndexSynced(this, indexDef); }

void TkfTable::ClearCurrentRangeBuffers() {
  ClearKeyBuffer(kiCurRangeStart);
  ClearKeyBuffer(kiCurRangeEnd);
}

bool TkfTable::SetToIndexContainingField(const String& selected) {
  if (selected.empty() || IsQueryTable()) return false;
  UpdateIndexes();
  const bool detail = GetMasterSource() != nullptr;
  // The shortcut is not for detail tables, whose leading index fields belong to the master link.
  if (!detail && GetIndexFieldCount() > 0 && kfEqualIgnoreCase(GetIndexField(0)->GetFieldName(), selected))
    return true;
  TCountScope searching(InFindRecordCount);
  String wanted;
  if (!detail || IgnoreMasterLink) {
    wanted = FieldsToIndex(selected);
  } else {
    // A detail table's index must begin with the fields that link it to its master.
    const int links = static_cast<int>(SplitItems(GetMasterFields()).size());
    String fields;
    // With master fields "CustNo", a current index on "CustNo;OrderNo" and "City" selected, the
    // search is for "CustNo;City". The link fields are taken from the current index, in its order,
    // and the second bound guards against an index with fewer fields than links.
    for (int i = 0; i < links && i < GetIndexFieldCount(); ++i)
      fields += GetIndexField(i)->GetFieldName() + u";";
    wanted = FieldsToIndex(fields + FirstItem(selected));
  }
  if (wanted == kNoIndex) return false;
  // An order set by field names is translated to its index name first, so that the two can be
  // compared and a needless switch avoided.
  const String current =
      !GetIndexFieldNames().empty() ? FieldsToIndex(GetIndexFieldNames()) : GetIndexName();
  if (AnsiUpperCase(current) != AnsiUpperCase(wanted)) {
    // The range values were entered for the fields of the old index, so they are dropped before
    // the switch.
    if (detail) ClearCurrentRangeBuffers();
    kfChangeIndexName(wanted);
  }
  return true;
}

bool TkfTable::SetToIndexContainingFields(TStrings* selected) {
  if (!selected || selected->GetCount() == 0) return false;
  const String line = selected->Get(0);
  // Only the first line counts, up to its first tab: "City\t20\tTown" selects by City.
  return SetToIndexContainingField(line.substr(0, line.find(u'\t')));
}

// --- key search

bool TkfTable::CurrentRecordMatches(const std::vector<TVarRec>& keyValues) const {
  // No values match any record, so kfFindKey without values can answer true without moving.
  if (keyValues.empty()) return true;
  // An empty table has no current record to match.
  if (IsEmpty() || static_cast<int>(keyValues.size()) > GetIndexFieldCount()) return false;
  for (std::size_t i = 0; i < keyValues.size(); ++i) {
    const String have = GetIndexField(static_cast<int>(i))->GetAsString();
    // Both sides are compared as lower-case text, so case is ignored whatever the index does, and
    // the integer 5 matches a field showing "5".
    if (AnsiLowerCase(kfVarRecText(keyValues[i])) != AnsiLowerCase(have)) return false;
  }
  return true;
}

bool TkfTable::RangeEndSet() const { return KeyBufferSet(kiRangeEnd); }

bool TkfTable::kfFindKey(const std::vector<TVarRec>& keyValues) {
  if (GetIndexFieldCount() == 0) return false;
  if (static_cast<int>(keyValues.size()) > GetIndexFieldCount()) {
    MessageDlg(u"Table " + GetName() + u": FindKey has too many lookup values for index " + GetIndexName(),
               mtWarning, TMsgDlgButtons{mbOK});
    return false;
  }
  TCountScope searching(InFindRecordCount);
  if (IsSQLBased() && FSyncSQLByRange) {
    // The current record will do unless a range end is set outside a lookup link; then the range
    // is laid anew with an open end.
    if (CurrentRecordMatches(keyValues) && !(GetBOF() && GetEOF()) && (!RangeEndSet() || InLookupLink)) return true;
    if (keyValues.empty() || kfVarRecText(keyValues[0]).empty()) {
      // A lookup link keeps its range; a search for nothing shows everything again.
      if (!InLookupLink) CancelRange();
      return false;
    }
    if (InLookupLink) {
      const std::vector<TDataValue> values = kfVarRecValues(keyValues);
      // Equal ends limit the table to the records with this key, as a linked lookup needs.
      SetRange(values, values);
    } else {
      kfSetRangeStart(keyValues);
    }
    First();
    // An open-ended range may begin past the key: searching "Smith" can land on "Smyth". The
    // answer is then false, with the table left on that nearest record.
    return CurrentRecordMatches(keyValues);
  }
  // Must come before the comparison and the search, so that both see the table without its
  // narrowed range.
  if (FNarrowSearch) CancelRange();
  if (CurrentRecordMatches(keyValues)) return true;
  return FindKey(kfVarRecValues(keyValues));
}

void TkfTable::kfSetRangeStart(const std::vector<TVarRec>& keyValues) {
  CheckBrowseMode();
  // From here until ApplyRange or CancelKey, assigning to the index fields fills the range's key
  // buffer and not the record.
  SetRangeStart();
  try {
    // Values beyond the index's fields are ignored; fewer values than fields give a range on the
    // leading ones.
    for (std::size_t i = 0; i < keyValues.size() && static_cast<int>(i) < GetIndexFieldCount(); ++i) {
      TField* field = GetIndexField(static_cast<int>(i));
      const TDataValue value = kfVarRecValue(keyValues[i]);
      // Text for a non-text field, such as "42" for an integer one, goes through the field's own
      // conversion.
      if (value.IsString() && !IsTextFieldType(field->GetDataType()))
        field->SetAsString(value.Str());
      else
        field->SetValue(value);
    }
  } catch (...) {
    // Leaves key entry before the exception goes on, so the table is not stuck in that state.
    CancelKey();
    throw;
  }
  // An empty end: the range runs to the end of the index.
  SetRangeEnd();
  ApplyRange();
}

bool TkfTable::kfFindNearest(const String& key, int fieldNo) {
  TCountScope searching(InFindRecordCount);
  return kfSearchNearest(this, key, fieldNo);
}

bool TkfTable::kfFindRecord(const Variant& keyValue, const String& lookupField, int matchType, bool caseSensitive) {
  TCountScope searching(InFindRecordCount);
  return kfLocateValue(this, VarToStr(keyValue), lookupField, static_cast<TkfLocateMatchType>(matchType), caseSensitive);
}

void TkfTable::FastCancelRange() {
  const TkfIntl* intl = kfGlobalIntl();
  if (!(intl && intl->FastSQLCancelRange && IsSQLBased())) {
    CancelRange();
    return;
  }
  // Opening again is quicker on a server than cancelling the range there.
  TStringList layout;
  // The layout has to be read while the table is still open, and is put back once the fields exist
  // again.
  kfGetSelectedFromFields(this, &layout);
  Close();
  Open();
  kfApplySelectedToFields(this, &layout);
}

void TkfTable::SyncSQLTable(TTable* lookupTable) {
  if (!lookupTable || lookupTable == this) return;
  TBusyScope busy(this);
  SetRangeStart();
  try {
    for (int i = 0; i < GetIndexFieldCount(); ++i) {
      TField* field = GetIndexField(i);
      // Copies the key from the lookup table's current record, so that table needs a field of the
      // same name for each field of this index.
      field->SetAsString(lookupTable->FieldByName(field->GetFieldName())->GetAsString());
    }
  } catch (...) {
    CancelKey();
    throw;
  }
  // No end values are entered, so the range starts at the lookup table's key and stays open, as in
  // kfSetRangeStart.
  SetRangeEnd();
  ApplyRange();
}
