/*
 * Positions a table on the record that matches a typed text, and holds the text checks, index
 * lookups and parameter conversion that go with it. kfSearchNearest takes one of three routes (a
 * range closed around the text, a range that starts at the text, or a seek with Locate behind it),
 * and each route ends by comparing the record reached with the text. The index routines reach a
 * data set through its properties by name, so they serve different table classes. Index
 * definitions are handed out as pointers into the data set's own list and must not be kept across
 * a reopening or an update of it.
 */
#include "keyflow/common/KFFieldSearch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "keyflow/common/KFDateScan.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DB.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

bool IsIntegerType(TFieldType t) { return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc; }
bool IsFloatType(TFieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd; }
bool IsDateTimeType(TFieldType t) { return t == ftDateTime || t == ftTimeStamp; }
// Text is whatever remains after numbers, dates and times, so Boolean, memo and binary fields
// count as text here too.
bool IsTextType(TFieldType t) {
  return !IsIntegerType(t) && !IsFloatType(t) && !IsDateTimeType(t) && t != ftDate && t != ftTime;
}

String AsciiUpperText(const String& s) {
  String r = s;
  for (Char& c : r) c = kfAsciiUpper(c);
  return r;
}

// A text shorter than the prefix simply compares unequal; an empty prefix matches everything.
bool StartsWith(const String& text, const String& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

String RemoveBrackets(const String& s) { return kfRemoveChar(kfRemoveChar(s, u'['), u']'); }

// A null object, a missing property and a property that is not a string all give an empty string,
// so callers cannot tell them from an empty setting.
String ReadStrProp(const TObject* obj, const String& name) {
  PPropInfo p = obj ? GetPropInfo(obj, name) : nullptr;
  return p && tkStrings.Contains(p->Kind()) ? GetStrProp(obj, p) : String();
}

// Gives nullptr both when no list was obtained and when the object is not a TIndexDefs; callers
// test for it.
TIndexDefs* IndexDefsOf(const TObject* dataSet) {
  TObject* defs = nullptr;
  kfGetIndexDefs(dataSet, defs);
  return dynamic_cast<TIndexDefs*>(defs);
}

// The hourglass and disabled controls around the range requests of a search.
class TBusyTable {
 public:
  explicit TBusyTable(TDataSet* table) : FTable(table) {
    if (Screen) Screen->SetCursor(crHourGlass);
    FTable->DisableControls();
  }
  // Runs on every way out of the block, exceptions included, so each DisableControls gets its
  // EnableControls.
  ~TBusyTable() {
    FTable->EnableControls();
    if (Screen) Screen->SetCursor(crDefault);
  }
  // A copy would enable the controls a second time, so copying is ruled out.
  TBusyTable(const TBusyTable&) = delete;
  TBusyTable& operator=(const TBusyTable&) = delete;

 private:
  TDataSet* FTable;
};

// The index definition IndexFieldNames begins, or the one IndexName names.
TIndexDef* ActiveIndexDef(const TObject* dataSet) {
  TIndexDefs* defs = IndexDefsOf(dataSet);
  if (!defs || defs->Count() == 0) return nullptr;
  const String fieldNames = kfGetIndexFieldNames(dataSet);
  if (!fieldNames.empty()) {
    const String wanted = AsciiUpperText(fieldNames);
    // IndexFieldNames may name just the leading fields: "City;Name" finds a definition on
    // "City;Name;Zip". The first one that fits wins, and descending definitions are passed over.
    for (int i = 0; i < defs->Count(); ++i) {
      TIndexDef& def = (*defs)[i];
      if (StartsWith(AsciiUpperText(def.Fields), wanted) && !def.Options.Contains(ixDescending)) return &def;
    }
    // Once IndexFieldNames is set it alone decides; IndexName is not tried as a fallback.
    return nullptr;
  }
  const String name = kfGetIndexName(dataSet);
  for (int i = 0; i < defs->Count(); ++i)
    if (kfSameTextAscii((*defs)[i].Name, name)) return &(*defs)[i];
  return nullptr;
}

enum class TCaseRule { Any, SensitiveOnly, InsensitiveOnly };

// Looks for an index on exactly these fields first, and only then for a longer one that begins
// with them. Both passes apply the same conditions, and within a pass the order of the list
// decides.
TIndexDef* FindIndex(const TObject* dataSet, const String& fields, TCaseRule rule, bool ascending) {
  TIndexDefs* defs = IndexDefsOf(dataSet);
  if (!defs) return nullptr;
  auto eligible = [&](const TIndexDef& def) {
    // The comparison demands the requested direction: with ascending true a descending index is
    // refused, with ascending false an ascending one is. Expression indexes have no plain field
    // list to compare.
    if (def.Options.Contains(ixExpression) || def.Options.Contains(ixDescending) == ascending) return false;
    const bool insensitive = def.Options.Contains(ixCaseInsensitive);
    return rule == TCaseRule::Any || insensitive == (rule == TCaseRule::InsensitiveOnly);
  };
  for (int i = 0; i < defs->Count(); ++i)
    if (eligible((*defs)[i]) && AnsiSameText((*defs)[i].Fields, fields)) return &(*defs)[i];
  for (int i = 0; i < defs->Count(); ++i) {
    const String& f = (*defs)[i].Fields;
    // The semicolon test keeps whole names: "City" accepts "City;Name" but not "CityCode". The
    // size test before it also guarantees that there is a character to look at.
    if (eligible((*defs)[i]) && f.size() > fields.size() && AnsiSameText(f.substr(0, fields.size()), fields) &&
        f[fields.size()] == u';')
      return &(*defs)[i];
  }
  return nullptr;
}

// A null answer counts as a flag that is off.
bool NamedFlag(TDataSet* table, const String& name) { return VarToBoolDef(kfGetVariable(table, name), false); }

// Whether the record reached is the one the search text stands for.
bool CurrentRecordMatches(const TField* field, const String& text) {
  if (!field) return false;
  const TFieldType type = field->GetDataType();
  // Compared by value, so "1.50" matches a stored 1.5. BCD fields do not come here; like dates
  // they go to the prefix comparison at the end.
  if (type == ftFloat || type == ftCurrency) {
    if (text.empty()) return field->GetAsString().empty();
    double value;
    return TryStrToFloat(text, value) && !field->IsNull() && field->GetAsFloat() == value;
  }
  // A whole number must match completely: "12" is not a match for 123.
  if (IsIntegerType(type)) return field->GetAsString() == text;
  // The search that reached the record ignored the case of every letter, of every script.
  return !text.empty() && StartsWithFolded(field->GetAsString(), text);
}

// Whether a text begins with `text` as Locate compares a partial key.
bool PrefixMatches(String have, const String& text, TLocateOptions options) {
  if (have.size() < text.size()) return false;
  // Cuts the local copy to the length of the text, so "Smith" is compared as "Smi" when the text
  // is "Smi".
  have.resize(text.size());
  return (options.Contains(loCaseInsensitive) ? AnsiCompareText(have, text) : AnsiCompareStr(have, text)) == 0;
}

bool PrefixMatches(const TField* field, const String& text, TLocateOptions options) {
  return PrefixMatches(field->GetAsString(), text, options);
}

// The first record whose text field begins with `text`, found by a seek on
// the index the table is ordered by: the first key at or after the text is
// that record whenever it begins with the text. Otherwise the table goes
// back where it stood and the answer is false, for Locate to decide (a
// collation may put other keys between those that begin alike).
bool SeekPrefix(TTable* table, TField* field, const String& text, TLocateOptions options) {
  // The seek supplies a value for the first index field only, so it is useful just when that is
  // the field searched.
  if (!IsTextFieldType(field->GetDataType()) || table->GetIndexField(0) != field) return false;
  // A key longer than the field is refused by the key buffer; no value begins with it anyway.
  if (field->GetSize() > 0 && text.size() > static_cast<std::size_t>(field->GetSize())) return false;
  // The record is looked at where the seek lands before the table goes there.
  TBookmark nearest;
  TDataValue value;
  if (table->PeekNearest({TDataValue(text)}, nearest, value) && value.IsString()) {
    // The table has not moved yet at this point, so a refusal needs no way back.
    if (!PrefixMatches(value.Str(), text, options)) return false;
    table->GotoBookmark(nearest);
    return true;
  }
  // Without a usable peek the table itself has to move. Its place is kept first, and the controls
  // are disabled so that a failed attempt does not show.
  const TBookmark start = table->GetBookmark();
  table->DisableControls();
  bool found = false;
  try {
    table->FindNearest({TDataValue(text)});
    found = !table->IsEmpty() && PrefixMatches(field, text, options);
    if (!found && !start.empty()) table->GotoBookmark(start);
  } catch (...) {
    // The controls must be enabled again before the exception goes on, or they would stay frozen.
    table->EnableControls();
    throw;
  }
  table->EnableControls();
  return found;
}

// The longest text a parameter buffer takes, without its zero byte.
constexpr std::size_t kMaxTextChars = 32767;

template <class T>
bool Fits(std::size_t size) {
  return size >= sizeof(T);
}

// Copies bytes instead of assigning through a cast pointer, since the buffer need not be aligned
// for T. The caller checks the room with Fits first.
template <class T>
void Put(BYTE* buffer, T value) {
  std::memcpy(buffer, &value, sizeof value);
}

}  // namespace

// ---- Text checks

bool kfIsValidTextForFieldType(TFieldType fieldType, const String& text) {
  if (IsIntegerType(fieldType)) return kfIsValidIntegerText(text);
  if (IsFloatType(fieldType)) return kfIsValidFloatText(text);
  if (fieldType == ftDate) return IsValidDateText(text);
  if (fieldType == ftTime) return IsValidTimeText(text);
  // A date alone is enough for a date-time field; kfCheckTextForFieldType accepts the same shorter
  // form.
  if (IsDateTimeType(fieldType)) return IsValidDateTimeText(text) || IsValidDateText(text);
  return true;
}

bool kfIsValidTextForField(const TField* field, const String& text) {
  return field && kfIsValidTextForFieldType(field->GetDataType(), text);
}

// Stricter than kfIsValidTextForField on one point: an empty text is refused for numbers, dates
// and times, whatever the type check would say.
bool kfIsValidSearchText(const TField* field, const String& text) {
  if (!field) return false;
  if (text.empty() && !IsTextType(field->GetDataType())) return false;
  return kfIsValidTextForField(field, text);
}

// Reports a bad text by letting the conversion raise its own exception; the converted values are
// dropped. Types without a conversion here pass unchecked.
void kfCheckTextForFieldType(TFieldType fieldType, const String& text) {
  const String s = TrimRight(text);
  // Blank text means no value and passes for every type.
  if (s.empty()) return;
  if (IsIntegerType(fieldType))
    StrToInt(s);
  else if (IsFloatType(fieldType))
    StrToFloat(s);
  else if (fieldType == ftDate)
    StrToDate(s);
  else if (fieldType == ftTime)
    StrToTime(s);
  else if (IsDateTimeType(fieldType))
    IsValidDateTimeText(s) ? StrToDateTime(s) : StrToDate(s);
}

bool kfIsFilterableFieldType(TFieldType fieldType) {
  return fieldType != ftBytes && fieldType != ftVarBytes && fieldType != ftBlob && fieldType != ftGraphic;
}

bool kfIsCalcOrLookupField(const TField* field) {
  return field && (field->GetFieldKind() == fkCalculated || field->GetFieldKind() == fkLookup);
}

// Calculated and lookup fields answer true even without a data set. For other fields the class of
// the data set decides, and one without a data set answers false.
bool kfFieldNeedsRecordScan(const TField* field) {
  if (!field) return false;
  if (kfIsCalcOrLookupField(field)) return true;
  return field->GetDataSet() && !kfObjectInheritsFrom(field->GetDataSet(), u"TBDEDataSet");
}

// A tilde and a space count as the same character on both sides, so "Last~Name" finds the field
// labelled "Last Name". The first field that fits wins; no match gives an empty string.
String kfFieldNameOfDisplayLabel(const TDataSet* dataSet, const String& label) {
  if (!dataSet) return String();
  const String wanted = kfReplaceChar(label, u'~', u' ');
  const TFields& fields = dataSet->Fields();
  for (int i = 0; i < fields.Count(); ++i)
    if (kfEqualIgnoreCase(kfReplaceChar(fields[i]->GetDisplayLabel(), u'~', u' '), wanted))
      return fields[i]->GetFieldName();
  return String();
}

// ---- Search and positioning

bool kfSearchNearest(TDataSet* table, const String& text, int fieldIndex) {
  auto* tbl = dynamic_cast<TTable*>(table);
  if (!tbl || !kfObjectInheritsFrom(table, u"TTable")) return false;
  // The two flags are asked only of a TkfTable; for other tables both stay false and the search
  // takes the seek and Locate route.
  const bool keyflow = kfObjectInheritsFrom(table, u"TkfTable");
  const bool narrowSearch = keyflow && NamedFlag(table, u"NarrowSearch");
  const bool syncSQLByRange = keyflow && NamedFlag(table, u"SyncSQLByRange");
  if (tbl->GetIndexFieldCount() == 0) {
    MessageDlg(u"Table " + table->GetName() + u": Table index not found", mtWarning, TMsgDlgButtons{mbOK});
    return false;
  }
  // The position counts from zero within the active index, not within the fields of the table.
  if (fieldIndex < 0 || fieldIndex >= tbl->GetIndexFieldCount()) return false;
  TField* field = tbl->GetIndexField(fieldIndex);
  if (!field || !kfIsValidTextForFieldType(field->GetDataType(), text)) return false;

  if (narrowSearch) {
    TBusyTable busy(table);
    if (IsTextType(field->GetDataType())) {
      if (text.empty()) {
        kfSetVariable(table, u"FastCancelRange", Variant());
      } else {
        const Variant answer = kfGetVariable(table, u"NarrowSearchUpperChar");
        const Char upperChar = static_cast<Char>(answer.IsEmpty() || answer.IsNull() ? 255 : answer.AsInteger());
        String upper = text;
        // The upper bound is the text filled up to the field size with the highest character, so
        // that the range takes in every key that begins with it. With size 10, "Smi" becomes "Smi"
        // followed by seven times character 255, unless the table names another one. A text
        // already that long is its own upper bound.
        const int size = tbl->GetIndexField(0)->GetSize();
        if (static_cast<int>(upper.size()) < size) upper.append(size - upper.size(), upperChar);
        const String indexName = kfGetIndexName(table);
        const TIndexDef* named = nullptr;
        if (TIndexDefs* defs = IndexDefsOf(table)) named = defs->Find(indexName);
        // IndexName counts only when it is the setting in force: when it is empty and
        // IndexFieldNames is filled, the order is taken as ascending.
        const bool descending = !(indexName.empty() && !kfGetIndexFieldNames(table).empty()) && named &&
                                named->Options.Contains(ixDescending);
        // A descending index runs from high keys to low ones, so the padded text has to be the
        // start of the range and the plain text its end.
        if (descending)
          kfGetVariableWithParams2(table, u"SetRange", {upper}, {text});
        else
          kfGetVariableWithParams2(table, u"SetRange", {text}, {upper});
      }
    } else if (keyflow) {
      // Numbers and dates have no beginning to match on, so the range gets a start and stays open
      // at the end.
      kfGetVariableWithParams2(table, u"kfSetRangeStart", {text}, {});
    }
  } else if (syncSQLByRange && NamedFlag(table, u"IsSQLBased") && !kfGetMasterSource(table)) {
    TBusyTable busy(table);
    if (text.empty()) {
      kfSetVariable(table, u"FastCancelRange", Variant());
    } else if (fieldIndex <= 3) {
      // The fields before the searched one keep the values of the current record, and the text
      // completes the key. For position 2 that is the current values of fields 0 and 1, then the
      // text; four values are the most sent.
      std::vector<TVarRec> keys;
      for (int i = 0; i < fieldIndex; ++i) keys.emplace_back(tbl->GetIndexField(i)->GetAsString());
      keys.emplace_back(text);
      kfGetVariableWithParams2(table, u"kfSetRangeStart", keys, {});
    }
  } else {
    // The seek, a Locate after it and the moves read the file as one.
    const TDBDataSet::TReadScope reads(*tbl);
    TLocateOptions options{loPartialKey};
    // Case is respected only when a definition was found for the active index and it is case
    // sensitive; without a definition the search ignores case.
    if (!kfIsActiveIndexCaseSensitive(table)) options.Include(loCaseInsensitive);
    if (text.empty()) {
      table->First();
    } else if (fieldIndex == 0) {
      // The seek is tried first, and Locate runs only when the seek cannot settle the matter.
      if (!SeekPrefix(tbl, field, text, options)) table->Locate(field->GetFieldName(), TDataValue(text), options);
    } else {
      String names;
      std::vector<TDataValue> values;
      // A null read as text would become an empty string and stand for a different key, so with a
      // null among the leading fields no Locate is made and the record stays where it is.
      bool anyNull = false;
      for (int i = 0; i <= fieldIndex; ++i) {
        TField* f = tbl->GetIndexField(i);
        names += (i ? u";" : u"") + f->GetFieldName();
        if (i < fieldIndex) {
          anyNull = anyNull || f->IsNull();
          values.emplace_back(f->GetAsString());
        }
      }
      values.emplace_back(text);
      if (!anyNull) table->Locate(names, values, options);
    }
  }
  // The routes do not report success themselves, so the answer comes from the record the table now
  // stands on.
  return CurrentRecordMatches(tbl->GetIndexField(fieldIndex), text);
}

void kfChangeIndexSynced(TDataSet* table, const TIndexDef& indexDef) {
  auto* tbl = dynamic_cast<TTable*>(table);
  if (!tbl || !kfObjectInheritsFrom(table, u"TTable")) return;
  const bool synced = kfObjectInheritsFrom(table, u"TkfTable") && NamedFlag(table, u"SyncSQLByRange") &&
                      NamedFlag(table, u"IsSQLBased");
  // Other tables can change their order in place and need no reopening.
  if (!synced) {
    kfSetIndexName(table, indexDef.Name);
    return;
  }
  // The definition may belong to the table's own list, which reopening can read again.
  const String indexName = indexDef.Name;
  if (kfGetIndexName(table) == indexName) return;
  // The table comes back from the remembered key onwards in the new order.
  std::vector<String> values;
  // Must be read before the table closes. A field that is not found leaves an empty entry, so that
  // the values stay in step with the index fields.
  for (const String& name : SplitFieldNames(indexDef.Fields)) {
    TField* f = table->FindField(name);
    values.push_back(f ? f->GetAsString() : String());
  }
  TBusyTable busy(table);
  // The index name is set while the table is closed, so that Open already uses the new order.
  table->Close();
  kfSetIndexName(table, indexName);
  table->Open();
  // The order of the three steps matters: SetRangeStart opens the start key for editing, the
  // assignments fill it field by field, and ApplyRange puts it into effect.
  kfSetVariable(table, u"SetRangeStart", Variant());
  for (int i = 0; i < tbl->GetIndexFieldCount() && i < static_cast<int>(values.size()); ++i)
    if (auto* key = dynamic_cast<TField*>(kfGetVariableObject(table, u"indexFields", Variant(i))))
      key->SetAsString(values[i]);
  kfSetVariable(table, u"ApplyRange", Variant());
}

// Without a data set the answer is 0, the same as for equal bookmarks.
int kfCompareBookmarks(const TDataSet* dataSet, const TBookmark& bookmark1, const TBookmark& bookmark2) {
  return dataSet ? dataSet->CompareBookmarks(bookmark1, bookmark2) : 0;
}

// Meant to be polled during a long filter run. With another key press queued ahead of Escape it
// answers false until that key has been taken from the queue.
bool kfCheckFilterEscape(TObject* dataSet) {
  MSG msg{};
  // Only the next key press is looked at; it leaves the queue only when it is Escape.
  if (!PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) return false;
  if (msg.wParam != static_cast<WPARAM>(VK_ESCAPE)) return false;
  PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
  kfSetOnFilterEnabled(dataSet, false);
  return true;
}

// Writes the value twice: into the buffer in its binary form, and into the parameter as a typed
// value. A null field still fills the buffer, with a zero or empty value, while the parameter
// stays null. A buffer too small for a fixed-size type is left untouched and the parameter stays
// null as well.
void kfFieldValueToParam(const TField* field, TParam& param, BYTE* buffer, std::size_t bufferSize) {
  const TFieldType type = field ? field->GetDataType() : ftString;
  // A type already set on the parameter wins over the field's type; the switch below still follows
  // the field.
  const TFieldType paramType = param.GetDataType() != ftUnknown ? param.GetDataType() : type;
  param.SetData(paramType, TDataValue());
  if (!buffer || bufferSize == 0) return;
  // A missing field was given type ftString above, so only the string case has to cope with a null
  // pointer.
  const bool null = !field || field->IsNull();
  switch (type) {
    case ftString:
    case ftMemo: {
      // At most 32767 characters, and never past the buffer with the zero byte.
      AnsiString s = field ? StringToAnsi(field->GetAsString()) : AnsiString();
      // The subtraction cannot wrap, because a size of zero has already returned. A buffer of 10
      // bytes takes 9 characters and the zero byte.
      s.resize(std::min<std::size_t>({s.size(), kMaxTextChars, bufferSize - 1}));
      std::memcpy(buffer, s.c_str(), s.size() + 1);
      // The parameter gets the shortened text, so it agrees with the buffer.
      if (!null) param.SetData(paramType, TDataValue(AnsiToString(s)));
      return;
    }
    case ftSmallint:
    case ftWord: {
      if (!Fits<std::int16_t>(bufferSize)) return;
      const Integer v = field->GetAsInteger();
      Put(buffer, static_cast<std::int16_t>(v));
      // Both types share the same 16 bits in the buffer, but the parameter keeps the sign apart:
      // 40000 in a ftWord field is stored as 40000, while the buffer read as a signed number shows
      // -25536.
      const Int64 stored = type == ftWord ? static_cast<std::uint16_t>(v) : static_cast<std::int16_t>(v);
      if (!null) param.SetData(paramType, TDataValue(stored));
      return;
    }
    case ftInteger:
    case ftAutoInc:
      if (!Fits<std::int32_t>(bufferSize)) return;
      Put(buffer, static_cast<std::int32_t>(field->GetAsInteger()));
      if (!null) param.SetData(paramType, TDataValue(static_cast<Int64>(field->GetAsInteger())));
      return;
    case ftBoolean:
      if (!Fits<std::int16_t>(bufferSize)) return;
      // True is written as -1, all 16 bits set.
      Put(buffer, static_cast<std::int16_t>(field->GetAsBoolean() ? -1 : 0));
      if (!null) param.SetData(paramType, TDataValue(field->GetAsBoolean()));
      return;
    case ftFloat:
    case ftCurrency:
      if (!Fits<double>(bufferSize)) return;
      Put(buffer, field->GetAsFloat());
      if (!null) param.SetData(paramType, TDataValue(field->GetAsFloat()));
      return;
    case ftBCD:
    case ftFMTBcd: {
      if (!Fits<TBcd>(bufferSize)) return;
      // Rounds to four decimals, the scale passed to the BCD conversion: 1.23456 becomes 12345.6,
      // then 12346, then 1.2346. Buffer and parameter are both made from the rounded value.
      const double currency = std::round(field->GetAsFloat() * 10000.0) / 10000.0;
      TBcd bcd;
      if (!DoubleToBcd(currency, 32, 4, bcd)) return;
      Put(buffer, bcd);
      if (!null) param.SetData(paramType, TDataValue(currency));
      return;
    }
    case ftDate: {
      if (!Fits<std::int32_t>(bufferSize)) return;
      const TTimeStamp stamp = DateTimeToTimeStamp(field->GetAsDateTime());
      Put(buffer, static_cast<std::int32_t>(stamp.Date));
      // The buffer holds the day number of the time stamp, which counts from the year 1;
      // subtracting DateDelta turns it into the day number of a TDateTime.
      if (!null) param.SetData(paramType, TDataValue(static_cast<double>(stamp.Date - DateDelta)));
      return;
    }
    case ftTime: {
      if (!Fits<std::int32_t>(bufferSize)) return;
      const TTimeStamp stamp = DateTimeToTimeStamp(field->GetAsDateTime());
      Put(buffer, static_cast<std::int32_t>(stamp.Time));
      // The buffer holds milliseconds since midnight and the parameter a fraction of a day: 06:00
      // is 21600000 in the one and 0.25 in the other.
      if (!null) param.SetData(paramType, TDataValue(static_cast<double>(stamp.Time) / MSecsPerDay));
      return;
    }
    case ftDateTime:
    case ftTimeStamp: {
      if (!Fits<double>(bufferSize)) return;
      const double msecs = TimeStampToMSecs(DateTimeToTimeStamp(field->GetAsDateTime()));
      Put(buffer, msecs);
      // Converted back from the milliseconds rather than taken from the field, so the parameter
      // has the same precision as the buffer.
      if (!null) param.SetData(paramType, TDataValue(TimeStampToDateTime(MSecsToTimeStamp(msecs))));
      return;
    }
    // For the remaining types the buffer is not written and the parameter keeps its type with a
    // null value.
    default: return;
  }
}

// ---- Index routines

String kfGetIndexName(const TObject* dataSet) { return ReadStrProp(dataSet, u"IndexName"); }

void kfSetIndexName(TObject* dataSet, const String& name) { kfSetStrPropByName(dataSet, u"IndexName", name); }

// Brackets are taken off, so callers compare and split plain field names whichever way they were
// set.
String kfGetIndexFieldNames(const TObject* dataSet) { return RemoveBrackets(ReadStrProp(dataSet, u"IndexFieldNames")); }

void kfSetIndexFieldNames(TObject* dataSet, const String& names) {
  String value = names;
  // The ADO classes need brackets around names with a space: "Last Name;City" is set as "[Last
  // Name];City". Brackets already present are removed first, so none are doubled. Other classes
  // get the names as given.
  if (kfObjectInheritsFrom(dataSet, u"TADOTable") || kfObjectInheritsFrom(dataSet, u"TADODataSet")) {
    value.clear();
    for (const String& name : SplitFieldNames(RemoveBrackets(names))) {
      if (!value.empty()) value += u';';
      value += name.find(u' ') != String::npos ? u"[" + name + u"]" : name;
    }
  }
  kfSetStrPropByName(dataSet, u"IndexFieldNames", value);
}

bool kfGetActiveIndexDef(const TDataSet* dataSet, TIndexDef*& indexDef) {
  indexDef = ActiveIndexDef(dataSet);
  return indexDef != nullptr;
}

// Counts the fields of the definition, not those of IndexFieldNames: with "City" set and a
// definition on "City;Name" the result is 2. No definition gives 0.
int kfGetActiveIndexFieldCount(const TDataSet* dataSet) {
  const TIndexDef* def = ActiveIndexDef(dataSet);
  return def ? static_cast<int>(SplitFieldNames(def->Fields).size()) : 0;
}

TField* kfGetActiveIndexField(const TDataSet* dataSet, int position) {
  const TIndexDef* def = ActiveIndexDef(dataSet);
  if (!def) return nullptr;
  const std::vector<String> names = SplitFieldNames(def->Fields);
  if (position < 0 || position >= static_cast<int>(names.size())) return nullptr;
  return dataSet->FindField(names[position]);
}

// IndexFieldNames answers first, even when no definition fits it; the definition is consulted only
// when that property is empty.
String kfGetFirstIndexFieldName(const TDataSet* dataSet) {
  const String fieldNames = kfGetIndexFieldNames(dataSet);
  if (!fieldNames.empty()) {
    const std::vector<String> names = SplitFieldNames(fieldNames);
    return names.empty() ? String() : names[0];
  }
  const TIndexDef* def = ActiveIndexDef(dataSet);
  if (!def) return String();
  const std::vector<String> names = SplitFieldNames(def->Fields);
  return names.empty() ? String() : names[0];
}

bool kfIsActiveIndexDescending(const TDataSet* dataSet) {
  // An order given by field names is taken as ascending, in line with ActiveIndexDef, which skips
  // descending definitions in that case.
  if (!kfGetIndexFieldNames(dataSet).empty()) return false;
  TIndexDefs* defs = IndexDefsOf(dataSet);
  if (!defs) return false;
  const String name = kfGetIndexName(dataSet);
  for (int i = 0; i < defs->Count(); ++i)
    if (kfSameTextAscii((*defs)[i].Name, name)) return (*defs)[i].Options.Contains(ixDescending);
  return false;
}

// False also means that no definition was found, which makes kfSearchNearest ignore case.
bool kfIsActiveIndexCaseSensitive(const TDataSet* dataSet) {
  const TIndexDef* def = ActiveIndexDef(dataSet);
  return def && !def->Options.Contains(ixCaseInsensitive);
}

void kfSelectIndexForFields(TDataSet* dataSet, const String& fields) {
  TIndexDefs* defs = IndexDefsOf(dataSet);
  if (!defs) return;
  // The list is refreshed before any definition is looked up, because the pointers found
  // afterwards lead into it.
  defs->Update();
  // A case sensitive index is preferred and an insensitive one is second choice. When neither
  // exists the current order stays.
  const TIndexDef* def = FindIndex(dataSet, fields, TCaseRule::SensitiveOnly, true);
  if (!def) def = FindIndex(dataSet, fields, TCaseRule::InsensitiveOnly, true);
  if (def) kfSetIndexName(dataSet, def->Name);
}

// With caseInsensitive false both kinds are accepted; it does not ask for a case sensitive index.
TIndexDef* kfFindIndexForFields(const TDataSet* dataSet, const String& fields, bool caseInsensitive, bool ascending) {
  return FindIndex(dataSet, fields, caseInsensitive ? TCaseRule::InsensitiveOnly : TCaseRule::Any, ascending);
}

void kfSortByField(TDataSet* dataSet, const String& fieldName, bool descending, bool allowCreateIndex) {
  if (!dataSet) return;
  const TField* field = dataSet->FindField(fieldName);
  // Blob fields cannot be ordered by, so the request is ignored, as it is for an unknown field
  // name.
  if (!field || dynamic_cast<const TBlobField*>(field)) return;
  if (descending) {
    // An index that ignores case is preferred, then any descending one.
    const TIndexDef* def = kfFindIndexForFields(dataSet, fieldName, true, false);
    if (!def) def = kfFindIndexForFields(dataSet, fieldName, false, false);
    if (def) {
      kfSetIndexName(dataSet, def->Name);
      return;
    }
    TIndexDefs* defs = IndexDefsOf(dataSet);
    if (!allowCreateIndex || !defs) return;
    defs->Update();
    // Sorting by "City" creates "w2wCity". A later request finds that definition in the search
    // above and does not add it again.
    const String name = u"w2w" + fieldName;
    defs->Add(name, fieldName, TIndexOptions{ixDescending, ixCaseInsensitive});
    kfSetIndexName(dataSet, name);
    return;
  }
  // The order is already the one asked for, so the property is not set again.
  if (kfGetIndexFieldNames(dataSet) == fieldName) return;
  // The same preference as for descending order. Without a fitting index the field name itself
  // goes into IndexFieldNames, so allowCreateIndex plays no part in ascending order.
  const TIndexDef* def = kfFindIndexForFields(dataSet, fieldName, true, true);
  if (!def) def = kfFindIndexForFields(dataSet, fieldName, false, true);
  if (def)
    kfSetIndexName(dataSet, def->Name);
  else
    kfSetIndexFieldNames(dataSet, fieldName);
}
