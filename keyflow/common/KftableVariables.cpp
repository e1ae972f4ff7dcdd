// TkfTable's named variables: the services the Keyflow controls reach by
// name through the six published methods, so that they work with any
// dataset class that publishes them. Names are compared upper-cased; a name
// the table does not know answers Unassigned (nil, or nothing is done).
#include "keyflow/common/Kftable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

const char16_t kInvalidCast[] = u"Ungültige Typumwandlung";
// The highest count of index fields of the current record that "FINDNEAREST" puts before the key.
constexpr int kMaxLeadingKeys = 3;

// A name as compared: upper-cased, without the case tables for the usual ASCII name.
String VariableKey(const String& variableName) {
  // Works on a copy and lowers each ASCII letter's code by 32, so u'a' (97) becomes u'A' (65). The
  // first character at or above 0x80 abandons the copy and sends the untouched original through
  // AnsiUpperCase, so one name is never converted by two different rules.
  String name = variableName;
  for (Char& c : name) {
    if (c >= 0x80) return AnsiUpperCase(variableName);
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
  }
  return name;
}

// A null object passes through as nullptr; a non-null object that is no TTable raises
// EInvalidCast. Callers must still deal with null themselves.
TTable* TableParam(TObject* value) {
  auto* table = dynamic_cast<TTable*>(value);
  if (value && !table) throw EInvalidCast(kInvalidCast);
  return table;
}

}  // namespace

// Tests the upper-cased name against one literal after another. The literals must be written in
// capitals, since one with a lower-case letter could never match.
Variant TkfTable::GetVariable(const String& variableName) {
  const String name = VariableKey(variableName);
  if (name == u"ISDBASETABLE") return IsDBaseTable();
  if (name == u"INDEXFIELDCOUNT") return GetIndexFieldCount();
  if (name == u"INDEXNAME") return GetIndexName();
  if (name == u"NARROWSEARCH") return FNarrowSearch;
  if (name == u"MASTERFIELDS") return GetMasterFields();
  if (name == u"SYNCSQLBYRANGE") return FSyncSQLByRange;
  if (name == u"ISSQLBASED") return IsSQLBased();
  if (name == u"ISSEQUENCABLE") return FIsSequencable;
  if (name == u"INFINDRECORDCOUNT") return InFindRecordCount;
  if (name == u"ISPARADOXTABLE") return IsParadoxTable();
  if (name == u"INDEXFIELDNAME") return GetIndexFieldName();
  if (name == u"CALCLOOKUPLINKS") return CalcLookupLinks;
  if (name == u"INLOOKUPLINK") return InLookupLink;
  if (name == u"UPTODATE") return UpToDate;
  if (name == u"UPTODATERES") return UpToDateRes;
  if (name == u"IGNOREMASTERLINK") return IgnoreMasterLink;
  // The cast fixes the Variant's type as integer, whatever type the field itself has.
  if (name == u"NARROWSEARCHUPPERCHAR") return static_cast<int>(FNarrowSearchUpperChar);
  if (name == u"ISQUERYTABLE") return IsQueryTable();
  return Variant::Unassigned();
}

// The shape of params depends on the name: the two nearest searches take an array of at least two
// elements, while the other two names read a single string.
Variant TkfTable::GetVariableWithParams(const String& variableName, const Variant& params) {
  const String name = VariableKey(variableName);
  if (name == u"KFFINDNEAREST") {
    // Too few arguments answer false here, while the FINDNEAREST branch answers Unassigned for the
    // same input.
    if (!params.IsArray() || params.AsArray().size() < 2) return false;
    return kfFindNearest(params.AsArray()[0].AsString(), params.AsArray()[1].AsInteger());
  }
  if (name == u"GETDBPICTURE") return GetDBPicture(params.AsString());
  if (name == u"FIELDSTOINDEX") return FieldsToIndex(params.AsString());
  if (name == u"FINDNEAREST") {
    if (!params.IsArray() || params.AsArray().size() < 2) return Variant::Unassigned();
    const int count = params.AsArray()[0].AsInteger();
    // The count comes from the caller and bounds the calls to GetIndexField, so it must lie in
    // 0..3 and within the index. With an index of two fields, a count of 3 is refused.
    if (count < 0 || count > kMaxLeadingKeys || count > GetIndexFieldCount()) return Variant::Unassigned();
    std::vector<TDataValue> keys;
    // With a count of 2 the key becomes {index field 0, index field 1, params[1]}. The fields must
    // be read before FindNearest, because the search moves away from the record they belong to.
    for (int i = 0; i < count; ++i) keys.emplace_back(GetIndexField(i)->GetAsString());
    keys.emplace_back(params.AsArray()[1].AsString());
    FindNearest(keys);
    return Variant::Unassigned();
  }
  return Variant::Unassigned();
}

// SETRANGE alone reads both lists, as start and end values; the other names ignore params2. The
// names that begin with KF receive the raw TVarRec list, the others get it converted by
// kfVarRecValues.
Variant TkfTable::GetVariableWithParams2(const String& variableName, const std::vector<TVarRec>& params1,
                                         const std::vector<TVarRec>& params2) {
  const String name = VariableKey(variableName);
  if (name == u"SETRANGE") {
    SetRange(kfVarRecValues(params1), kfVarRecValues(params2));
    return Variant::Unassigned();
  }
  if (name == u"KFSETRANGESTART") {
    kfSetRangeStart(params1);
    return Variant::Unassigned();
  }
  if (name == u"KFFINDKEY") return kfFindKey(params1);
  if (name == u"FINDKEY") return FindKey(kfVarRecValues(params1));
  if (name == u"FINDNEAREST") {
    // A nearest search: it lands on a record unless the table shows none.
    FindNearest(kfVarRecValues(params1));
    return !IsEmpty();
  }
  return Variant::Unassigned();
}

// The param is read for INDEXFIELDS alone, as the field's position. LOOKUPTABLES hands out a plain
// pointer to an object the table goes on owning, so the caller must not free it.
TObject* TkfTable::GetVariableObject(const String& variableName, const Variant& param) {
  const String name = VariableKey(variableName);
  if (name == u"INDEXFIELDS") return GetIndexField(param.AsInteger());
  if (name == u"LOOKUPTABLES") return FLookupTables.get();
  return nullptr;
}

// Also serves as a command channel: for names such as EDITKEY or APPLYRANGE the value is ignored
// and the assignment itself runs the action. INFINDRECORDCOUNT_INC and INFINDRECORDCOUNT_DEC move
// a counter that GetVariable reports, so they must be paired or the count stays off.
void TkfTable::SetVariable(const String& variableName, const Variant& value) {
  const String name = VariableKey(variableName);
  if (name == u"EDITKEY")
    EditKey();
  else if (name == u"GOTONEAREST")
    GotoNearest();
  else if (name == u"FASTCANCELRANGE")
    FastCancelRange();
  else if (name == u"INDEXFIELDNAMES")
    SetIndexFieldNames(value.AsString());
  else if (name == u"INFINDRECORDCOUNT_INC")
    ++InFindRecordCount;
  else if (name == u"INFINDRECORDCOUNT_DEC")
    --InFindRecordCount;
  else if (name == u"INLOOKUPLINK")
    InLookupLink = value.AsBoolean();
  else if (name == u"SETRANGESTART")
    SetRangeStart();
  else if (name == u"SETRANGEEND")
    SetRangeEnd();
  else if (name == u"APPLYRANGE")
    ApplyRange();
  else if (name == u"INDEXNAME")
    SetIndexName(value.AsString());
  else if (name == u"CANCELRANGE")
    CancelRange();
  else if (name == u"UPTODATE")
    UpToDate = value.AsBoolean();
  else if (name == u"UPTODATERES")
    UpToDateRes = value.AsBoolean();
  else if (name == u"IGNOREMASTERLINK")
    IgnoreMasterLink = value.AsBoolean();
  else if (name == u"CALCLOOKUPLINKS")
    CalcLookupLinks = value.AsString();
}

// A null value makes GOTOCURRENT do nothing, whereas SYNCSQLTABLE passes the null on to
// SyncSQLTable. For both names an object of another class raises EInvalidCast.
void TkfTable::SetVariableObject(const String& variableName, TObject* value) {
  const String name = VariableKey(variableName);
  if (name == u"GOTOCURRENT") {
    if (TTable* table = TableParam(value)) GotoCurrent(table);
  } else if (name == u"SYNCSQLTABLE") {
    SyncSQLTable(TableParam(value));
  }
}
