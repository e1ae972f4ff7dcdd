// The engine's cursor: an ordered keyset of row keys. The back end gives the
// rows (in order when it sorts like the engine, else they are sorted here);
// range and filters are applied here, so both back ends show the same rows
// in the same order.
#include "platform/data/DBEngine.h"

#include <algorithm>
#include <cmath>

#include "platform/data/DBConsts.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"

String EngineErrorText(int code) {
  switch (code) {
    case EngineErrorNone: return u"Erfolgreich";
    case EngineErrorNotSupported: return u"Diese Funktion wird vom Datenbankkern nicht unterstützt";
    case EngineErrorNotADatabase: return u"Die Datei ist keine Datenbank";
    case EngineErrorTableNotFound: return u"Tabelle nicht gefunden";
    case EngineErrorAliasNotFound: return u"Alias nicht gefunden";
    case EngineErrorFilterSyntax: return u"Der Filterausdruck ist fehlerhaft";
    case EngineErrorKeyViolation: return u"Schlüsselverletzung";
    case EngineErrorConnectionLost: return u"Die Verbindung zur Datenbank ist unterbrochen";
    case EngineErrorSql: return u"Fehler in der SQL-Anweisung";
    case EngineErrorInvalidHandle: return u"Ungültiges Handle";
    case EngineErrorEndOfBlob: return u"Ende des Blobs erreicht";
    case EngineErrorNoCurrentRecord: return u"Kein aktueller Datensatz";
    case EngineErrorQbeUnavailable: return u"QBE-Abfragen sind nicht verfügbar";
    case EngineErrorInvalidParameter: return u"Ungültiger Parameter";
    default: return String();
  }
}

void RaiseEngineError(int code, const String& detail) {
  String text = EngineErrorText(code);
  if (!detail.empty()) text += u": " + detail;
  throw EDBEngineError(code, text);
}

int EngineCompareText(const String& a, const String& b, bool caseInsensitive) {
  const int c = caseInsensitive ? AnsiCompareText(a, b) : AnsiCompareStr(a, b);
  return (c > 0) - (c < 0);
}

void TEngineConnection::Execute(const String& sql) {
  auto statement = Prepare(sql);
  while (statement->Step()) {
  }
}

TDataValue TEngineConnection::ToStored(const TDataValue& value, TFieldType type) const {
  return FieldValueToEngine(value, type);
}

String TEngineConnection::QuoteName(const String& name) const {
  return u"\"" + StringReplace(name, u"\"", u"\"\"", rfReplaceAll) + u"\"";
}

// --- types

namespace {
// The number in parentheses of a declared type ("VARCHAR(20)" -> 20), or 0.
int DeclaredSize(const String& upper, int which = 0) {
  const auto open = upper.find(u'(');
  if (open == String::npos) return 0;
  String inner = upper.substr(open + 1);
  inner = inner.substr(0, inner.find(u')'));
  const auto comma = inner.find(u',');
  if (which == 1) inner = comma == String::npos ? String() : inner.substr(comma + 1);
  else if (comma != String::npos) inner = inner.substr(0, comma);
  return StrToIntDef(Trim(inner), 0);
}

bool StartsWith(const String& s, const char16_t* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

TFieldType FieldTypeOfDeclared(const String& declared, bool autoIncrement, int& size) {
  const String t = UpperCase(Trim(declared));
  size = 0;
  if (autoIncrement) return ftAutoInc;
  if (StartsWith(t, u"VARCHAR") || StartsWith(t, u"CHAR") || StartsWith(t, u"NVARCHAR") ||
      StartsWith(t, u"NCHAR") || StartsWith(t, u"CHARACTER")) {
    size = DeclaredSize(t);
    if (size <= 0) size = 255;
    return StartsWith(t, u"N") ? ftWideString : ftString;
  }
  if (StartsWith(t, u"SMALLINT") || StartsWith(t, u"TINYINT")) return ftSmallint;
  if (StartsWith(t, u"WORD")) return ftWord;
  if (StartsWith(t, u"BIGINT") || StartsWith(t, u"LARGEINT")) return ftLargeint;
  if (StartsWith(t, u"INT") || StartsWith(t, u"MEDIUMINT")) return ftInteger;
  if (StartsWith(t, u"BOOL") || StartsWith(t, u"BIT")) return ftBoolean;
  if (StartsWith(t, u"MONEY") || StartsWith(t, u"CURRENCY")) return ftCurrency;
  if (StartsWith(t, u"DECIMAL") || StartsWith(t, u"NUMERIC")) {
    size = DeclaredSize(t, 1);
    return ftBCD;
  }
  if (StartsWith(t, u"REAL") || StartsWith(t, u"FLOAT") || StartsWith(t, u"DOUBLE")) return ftFloat;
  if (StartsWith(t, u"DATETIME") || StartsWith(t, u"TIMESTAMP")) return ftDateTime;
  if (StartsWith(t, u"DATE")) return ftDate;
  if (StartsWith(t, u"TIME")) return ftTime;
  if (StartsWith(t, u"WIDEMEMO") || StartsWith(t, u"NTEXT")) return ftWideMemo;
  if (StartsWith(t, u"MEMO") || t.find(u"TEXT") != String::npos || StartsWith(t, u"CLOB")) return ftMemo;
  if (StartsWith(t, u"GRAPHIC")) return ftGraphic;
  if (StartsWith(t, u"VARBINARY") || StartsWith(t, u"VARBYTES")) {
    size = DeclaredSize(t);
    return ftVarBytes;
  }
  if (StartsWith(t, u"BINARY") || StartsWith(t, u"BYTES")) {
    size = DeclaredSize(t);
    return ftBytes;
  }
  if (t.find(u"BLOB") != String::npos) return ftBlob;
  // SQLite's untyped columns and anything unknown read as text.
  size = 255;
  return ftString;
}

String DeclaredTypeOfField(const TFieldDef& def) {
  switch (def.DataType) {
    case ftString:
    case ftFixedChar: return u"VARCHAR(" + IntToStr(def.Size > 0 ? def.Size : 20) + u")";
    case ftWideString:
    case ftFixedWideChar: return u"NVARCHAR(" + IntToStr(def.Size > 0 ? def.Size : 20) + u")";
    case ftSmallint: return u"SMALLINT";
    case ftWord: return u"WORD";
    case ftInteger: return u"INTEGER";
    case ftAutoInc: return u"INTEGER";
    case ftLargeint: return u"BIGINT";
    case ftBoolean: return u"BOOLEAN";
    case ftFloat: return u"DOUBLE";
    case ftCurrency: return u"MONEY";
    case ftBCD:
    case ftFMTBcd: return u"DECIMAL(32," + IntToStr(def.Size) + u")";
    case ftDate: return u"DATE";
    case ftTime: return u"TIME";
    case ftDateTime:
    case ftTimeStamp: return u"DATETIME";
    case ftBytes: return u"BINARY(" + IntToStr(def.Size) + u")";
    case ftVarBytes: return u"VARBINARY(" + IntToStr(def.Size) + u")";
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob: return u"MEMO";
    case ftWideMemo: return u"WIDEMEMO";
    case ftGraphic: return u"GRAPHIC";
    default: return u"BLOB";
  }
}

TDataValue EngineValueToField(const TDataValue& value, TFieldType type) {
  if (value.IsNull()) return value;
  switch (type) {
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
      if (value.IsString()) return TDataValue(StrToInt64Def(value.Str(), 0));
      if (value.IsFloat()) return TDataValue(static_cast<Int64>(value.Float()));
      return value;
    case ftBoolean:
      if (value.IsString()) return TDataValue(value.Str() == u"1" || SameText(value.Str(), u"true"));
      return TDataValue(value.ToFloat() != 0);
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
      if (value.IsString()) {
        double d = 0;
        TFormatSettings dot = TFormatSettings::EnglishUS();
        dot.ThousandSeparator = u'\0';
        TryStrToFloat(value.Str(), d, dot);
        return TDataValue(d);
      }
      return TDataValue(value.ToFloat());
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
      if (!value.IsString()) return TDataValue(value.ToFloat());
      // A server's ISO text: "yyyy-mm-dd", "hh:nn:ss" or both.
      const std::string s = StringToUtf8(value.Str());
      int y = 0, m = 0, d = 0, h = 0, n = 0, sec = 0;
      TDateTime result = 0;
      if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &y, &m, &d, &h, &n, &sec) >= 3) {
        TDateTime date;
        if (TryEncodeDate(y, m, d, date)) result = date;
        if (h || n || sec) result += std::copysign(EncodeTime(h, n, sec, 0), result >= 0 ? 1.0 : -1.0);
      } else if (std::sscanf(s.c_str(), "%d:%d:%d", &h, &n, &sec) == 3) {
        result = EncodeTime(h % 24, n, sec, 0);
      }
      return TDataValue(result);
    }
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
      // A memo field holds its text in the ANSI code page; the database keeps text.
      if (value.IsString()) {
        const AnsiString ansi = StringToAnsi(value.Str());
        return TDataValue(TBytes(ansi.begin(), ansi.end()));
      }
      return value;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
      if (value.IsString()) {
        const std::string s = StringToUtf8(value.Str());
        return TDataValue(TBytes(s.begin(), s.end()));
      }
      return value;
    default:
      if (value.IsString()) return value;
      if (value.IsInt()) return TDataValue(IntToStr(value.Int()));
      if (value.IsFloat()) return TDataValue(FloatToStr(value.Float()));
      if (value.IsBytes()) return TDataValue(Utf8ToString(std::string(value.Bytes().begin(), value.Bytes().end())));
      return value;
  }
}

TDataValue FieldValueToEngine(const TDataValue& value, TFieldType type) {
  if (value.IsBool()) return TDataValue(static_cast<Int64>(value.Bool() ? 1 : 0));
  if (value.IsBytes() && (type == ftMemo || type == ftFmtMemo || type == ftOraClob)) {
    const TBytes& b = value.Bytes();
    return TDataValue(AnsiToString(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
  }
  return value;
}

// --- the cursor

namespace {
void CopyDefs(const TFieldDefs& from, TFieldDefs& to, std::vector<String>& columns, std::vector<TFieldType>& types) {
  for (int i = 0; i < from.Count(); ++i) {
    to.Add(from[i].Name, from[i].DataType, from[i].Size, from[i].Required);
    columns.push_back(from[i].Name);
    types.push_back(from[i].DataType);
  }
}
}  // namespace

TEngineCursor::TEngineCursor(TEngineConnection& connection, const String& table, const TFieldDefs& defs)
    : FConnection(&connection), FTable(table) {
  CopyDefs(defs, FDefs, FColumns, FTypes);
  FKeyColumn = connection.RowKeyColumn(table);
  if (FKeyColumn.empty()) RaiseEngineError(EngineErrorNotSupported, u"Tabelle ohne Zeilenschlüssel: " + table);
}

TEngineCursor::TEngineCursor(std::vector<std::vector<TDataValue>> rows, const TFieldDefs& defs)
    : FConnection(nullptr), FRows(std::move(rows)) {
  CopyDefs(defs, FDefs, FColumns, FTypes);
}

std::unique_ptr<TEngineCursor> ReadQueryResult(TEngineStatement& statement, TFieldDefs& defs) {
  std::vector<std::vector<TDataValue>> rows;
  bool any = statement.Step();
  const int columns = statement.ColumnCount();
  while (any) {
    std::vector<TDataValue> row(columns);
    for (int i = 0; i < columns; ++i) row[i] = statement.Column(i);
    rows.push_back(std::move(row));
    any = statement.Step();
  }
  defs.Clear();
  for (int i = 0; i < columns; ++i) {
    int size = 0;
    TFieldType type;
    const String declared = statement.ColumnType(i);
    if (!declared.empty()) {
      type = FieldTypeOfDeclared(declared, false, size);
    } else {
      type = ftString;
      for (const auto& row : rows) {
        const TDataValue& v = row[i];
        if (v.IsNull()) continue;
        type = v.IsInt() || v.IsBool() ? ftLargeint : v.IsFloat() ? ftFloat : v.IsBytes() ? ftBlob : ftString;
        break;
      }
    }
    if (type == ftString || type == ftWideString) {
      // A text column is as wide as its widest value.
      size = std::max(size, 1);
      for (const auto& row : rows)
        if (row[i].IsString()) size = std::max(size, static_cast<int>(row[i].Str().size()));
    }
    String name = statement.ColumnName(i);
    for (int n = 1; defs.Find(name); ++n) name = statement.ColumnName(i) + u"_" + IntToStr(n);
    defs.Add(name, type, size);
  }
  for (auto& row : rows)
    for (int i = 0; i < columns; ++i) row[i] = EngineValueToField(row[i], defs[i].DataType);
  return std::make_unique<TEngineCursor>(std::move(rows), defs);
}

TEngineCursor::~TEngineCursor() = default;

void TEngineCursor::SetOrder(std::vector<TEngineKeyPart> order) { FOrder = std::move(order); }

void TEngineCursor::SetRange(std::vector<TDataValue> low, bool lowInclusive, std::vector<TDataValue> high,
                             bool highInclusive) {
  FLow = std::move(low);
  FHigh = std::move(high);
  FLowInclusive = lowInclusive;
  FHighInclusive = highInclusive;
  FHasRange = true;
}

void TEngineCursor::ClearRange() {
  FLow.clear();
  FHigh.clear();
  FHasRange = false;
}

int TEngineCursor::AddFilter(TEngineRecordFilter filter, bool active, int owner) {
  FFilters.push_back({FNextFilterId, std::move(filter), active, owner});
  return FNextFilterId++;
}

void TEngineCursor::SetFilterActive(int id, bool active) {
  for (auto& f : FFilters)
    if (f.Id == id) f.Active = active;
}

void TEngineCursor::DropFilter(int id) {
  std::erase_if(FFilters, [id](const TFilterEntry& f) { return f.Id == id; });
}

void TEngineCursor::DropFilters(int owner) {
  std::erase_if(FFilters, [owner](const TFilterEntry& f) { return f.Owner == owner; });
}

bool TEngineCursor::HasFilter(int id, int owner) const {
  return std::any_of(FFilters.begin(), FFilters.end(),
                     [id, owner](const TFilterEntry& f) { return f.Id == id && f.Owner == owner; });
}

String TEngineCursor::SelectList() const {
  String list = FConnection->QuoteName(FKeyColumn);
  for (const String& c : FColumns) list += u", " + FConnection->QuoteName(c);
  return list;
}

String TEngineCursor::OrderClause() const {
  String clause;
  for (const TEngineKeyPart& part : FOrder) {
    if (!clause.empty()) clause += u", ";
    clause += FConnection->QuoteName(FColumns[part.Slot]);
    if (IsTextFieldType(FTypes[part.Slot])) clause += u" " + FConnection->CollateClause(part.CaseInsensitive);
    if (part.Descending) clause += u" DESC";
  }
  if (!clause.empty()) clause += u", ";
  return u" ORDER BY " + clause + FConnection->QuoteName(FKeyColumn);
}

int TEngineCursor::ComparePart(const TDataValue& a, const TDataValue& b, const TEngineKeyPart& part) const {
  int c;
  if (a.IsString() && b.IsString())
    c = EngineCompareText(a.Str(), b.Str(), part.CaseInsensitive);
  else
    c = CompareDataValues(a, b, part.CaseInsensitive);
  return part.Descending ? -c : c;
}

int TEngineCursor::CompareKey(const std::vector<TDataValue>& row, const std::vector<TDataValue>& values) const {
  for (std::size_t i = 0; i < values.size() && i < FOrder.size(); ++i) {
    const int c = ComparePart(row[FOrder[i].Slot], values[i], FOrder[i]);
    if (c != 0) return c;
  }
  return 0;
}

bool TEngineCursor::InRange(const std::vector<TDataValue>& values) const {
  if (!FHasRange) return true;
  if (!FLow.empty()) {
    const int c = CompareKey(values, FLow);
    if (c < 0 || (c == 0 && !FLowInclusive)) return false;
  }
  if (!FHigh.empty()) {
    const int c = CompareKey(values, FHigh);
    if (c > 0 || (c == 0 && !FHighInclusive)) return false;
  }
  return true;
}

bool TEngineCursor::Accepts(const std::vector<TDataValue>& values) const {
  TRecordBuffer record;
  record.Values = values;
  return Accepts(record);
}

bool TEngineCursor::Accepts(const TRecordBuffer& record) const {
  if (!InRange(record.Values)) return false;
  for (const auto& f : FFilters)
    if (f.Active && !f.Filter(record)) return false;
  return true;
}

bool TEngineCursor::RowBefore(const std::vector<TDataValue>& a, Int64 ka, const std::vector<TDataValue>& b,
                              Int64 kb) const {
  for (const TEngineKeyPart& part : FOrder) {
    const int c = ComparePart(a[part.Slot], b[part.Slot], part);
    if (c != 0) return c < 0;
  }
  return ka < kb;
}

void TEngineCursor::Rebuild() {
  FKeys.clear();
  ForgetReadAhead();
  FLastRead = -2;
  FPositionsValid = false;
  if (!FConnection) {
    for (std::size_t i = 0; i < FRows.size(); ++i)
      if (Accepts(FRows[i])) FKeys.push_back(static_cast<Int64>(i) + 1);
    if (!FOrder.empty())
      std::stable_sort(FKeys.begin(), FKeys.end(),
                       [this](Int64 a, Int64 b) { return RowBefore(FRows[a - 1], a, FRows[b - 1], b); });
    return;
  }
  const bool activeFilter = std::any_of(FFilters.begin(), FFilters.end(), [](const TFilterEntry& f) { return f.Active; });
  const bool needValues = activeFilter || FHasRange || !FConnection->OrdersLikeEngine();
  if (!needValues) {
    // The common case reads nothing but the keys, in the back end's order.
    auto statement = FConnection->Prepare(u"SELECT " + FConnection->QuoteName(FKeyColumn) + u" FROM " +
                                         FConnection->QuoteName(FTable) + OrderClause());
    while (statement->Step()) FKeys.push_back(statement->Column(0).Int());
    return;
  }
  auto statement = FConnection->Prepare(u"SELECT " + SelectList() + u" FROM " + FConnection->QuoteName(FTable) +
                                       (FConnection->OrdersLikeEngine() ? OrderClause() : String()));
  std::vector<std::pair<Int64, std::vector<TDataValue>>> rows;
  TRecordBuffer record;
  std::vector<TDataValue>& values = record.Values;
  values.resize(FColumns.size());
  while (statement->Step()) {
    const TDataValue key = statement->Column(0);
    for (std::size_t i = 0; i < FColumns.size(); ++i)
      values[i] = EngineValueToField(statement->Column(static_cast<int>(i) + 1), FTypes[i]);
    if (!Accepts(record)) continue;
    if (FConnection->OrdersLikeEngine())
      FKeys.push_back(key.IsInt() ? key.Int() : StrToInt64Def(key.IsString() ? key.Str() : String(), 0));
    else
      rows.emplace_back(key.IsInt() ? key.Int() : StrToInt64Def(key.IsString() ? key.Str() : String(), 0), values);
  }
  if (!rows.empty()) {
    std::stable_sort(rows.begin(), rows.end(),
                     [this](const auto& a, const auto& b) { return RowBefore(a.second, a.first, b.second, b.first); });
    FKeys.reserve(rows.size());
    for (const auto& row : rows) FKeys.push_back(row.first);
  }
}

void TEngineCursor::IndexPositions() const {
  if (FPositionsValid) return;
  FPositions.resize(FKeys.size());
  for (std::size_t i = 0; i < FKeys.size(); ++i) FPositions[i] = {FKeys[i], static_cast<int>(i)};
  std::sort(FPositions.begin(), FPositions.end());
  FPositionsValid = true;
}

int TEngineCursor::PositionOf(Int64 key) const {
  IndexPositions();
  const auto it = std::lower_bound(FPositions.begin(), FPositions.end(), std::pair<Int64, int>(key, -1));
  return it != FPositions.end() && it->first == key ? it->second : -1;
}

TEngineStatement& TEngineCursor::ReadStatement() {
  if (!FRead) {
    String list;
    for (const String& c : FColumns) list += (list.empty() ? u"" : u", ") + FConnection->QuoteName(c);
    FRead = FConnection->Prepare(u"SELECT " + list + u" FROM " + FConnection->QuoteName(FTable) + u" WHERE " +
                                FConnection->QuoteName(FKeyColumn) + u" = ?");
  }
  return *FRead;
}

namespace {
constexpr int kReadAheadRows = 32;
}  // namespace

bool TEngineCursor::ReadAhead(int position, int direction) {
  const int first = direction > 0 ? position : std::max(0, position - kReadAheadRows + 1);
  const int last = std::min(Count() - 1, first + kReadAheadRows - 1);
  if (!FReadBlock) {
    String list, marks;
    for (const String& c : FColumns) list += u", " + FConnection->QuoteName(c);
    for (int i = 0; i < kReadAheadRows; ++i) marks += i ? u", ?" : u"?";
    FReadBlock = FConnection->Prepare(u"SELECT " + FConnection->QuoteName(FKeyColumn) + list + u" FROM " +
                                      FConnection->QuoteName(FTable) + u" WHERE " + FConnection->QuoteName(FKeyColumn) +
                                      u" IN (" + marks + u")");
  }
  FAhead.clear();
  FReadBlock->Reset();
  for (int i = 0; i < kReadAheadRows; ++i)
    FReadBlock->Bind(i + 1, first + i <= last ? TDataValue(FKeys[first + i]) : TDataValue());
  while (FReadBlock->Step()) {
    const TDataValue key = FReadBlock->Column(0);
    if (!key.IsInt()) continue;
    std::vector<TDataValue>& row = FAhead[key.Int()];
    row.resize(FColumns.size());
    for (std::size_t i = 0; i < FColumns.size(); ++i)
      row[i] = EngineValueToField(FReadBlock->Column(static_cast<int>(i) + 1), FTypes[i]);
  }
  FReadBlock->Reset();
  return true;
}

bool TEngineCursor::ReadRow(Int64 key, std::vector<TDataValue>& values) {
  if (!FConnection) {
    if (key < 1 || key > static_cast<Int64>(FRows.size())) return false;
    values = FRows[key - 1];
    return true;
  }
  if (const auto it = FAhead.find(key); it != FAhead.end()) {
    values = it->second;
    return true;
  }
  return ReadSingleRow(key, values);
}

bool TEngineCursor::ReadRowAt(int position, std::vector<TDataValue>& values) {
  const Int64 key = FKeys[position];
  if (!FConnection) return ReadRow(key, values);
  const int last = FLastRead;
  FLastRead = position;
  if (const auto it = FAhead.find(key); it != FAhead.end()) {
    values = it->second;
    return true;
  }
  // A walk from the row read last reads the next block in its direction.
  if (position == last + 1 || position == last - 1) {
    ReadAhead(position, position - last);
    if (const auto it = FAhead.find(key); it != FAhead.end()) {
      values = it->second;
      return true;
    }
    return false;
  }
  return ReadSingleRow(key, values);
}

bool TEngineCursor::ReadSingleRow(Int64 key, std::vector<TDataValue>& values) {
  TEngineStatement& read = ReadStatement();
  read.Reset();
  read.Bind(1, TDataValue(key));
  if (!read.Step()) {
    read.Reset();
    return false;
  }
  values.resize(FColumns.size());
  for (std::size_t i = 0; i < FColumns.size(); ++i)
    values[i] = EngineValueToField(read.Column(static_cast<int>(i)), FTypes[i]);
  read.Reset();
  return true;
}

int TEngineCursor::SeekInBackEnd(const std::vector<TDataValue>& values, bool after) {
  // The back end's index finds the first row at or after the key; when that
  // row is in the keyset, no row before it in the keyset can be.
  if (!FConnection || !FConnection->OrdersLikeEngine() || values.empty() || values.size() > FOrder.size()) return -1;
  const bool descending = FOrder[0].Descending;
  String columns, marks;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].IsNull() || FOrder[i].Descending != descending) return -1;
    const TEngineKeyPart& part = FOrder[i];
    if (i > 0) columns += u", ", marks += u", ";
    columns += FConnection->QuoteName(FColumns[part.Slot]);
    if (IsTextFieldType(FTypes[part.Slot])) columns += u" " + FConnection->CollateClause(part.CaseInsensitive);
    marks += u"?";
  }
  const String op = descending ? (after ? u"<" : u"<=") : (after ? u">" : u">=");
  // The row comes along: the search reads it next, and the window after.
  const String sql = u"SELECT " + SelectList() + u" FROM " + FConnection->QuoteName(FTable) + u" WHERE (" + columns +
                     u") " + op + u" (" + marks + u")" + OrderClause() + u" LIMIT 1";
  if (sql != FSeekText) {
    FSeek = FConnection->Prepare(sql);
    FSeekText = sql;
  }
  FSeek->Reset();
  for (std::size_t i = 0; i < values.size(); ++i)
    FSeek->Bind(static_cast<int>(i) + 1, FConnection->ToStored(values[i], FTypes[FOrder[i].Slot]));
  const bool found = FSeek->Step();
  const TDataValue key = found ? FSeek->Column(0) : TDataValue();
  if (found && key.IsInt()) {
    FAhead.clear();
    std::vector<TDataValue>& row = FAhead[key.Int()];
    row.resize(FColumns.size());
    for (std::size_t i = 0; i < FColumns.size(); ++i)
      row[i] = EngineValueToField(FSeek->Column(static_cast<int>(i) + 1), FTypes[i]);
  }
  FSeek->Reset();
  if (!found) return FHasRange || std::any_of(FFilters.begin(), FFilters.end(), [](const TFilterEntry& f) { return f.Active; }) ? -1 : Count();
  return key.IsInt() ? PositionOf(key.Int()) : -1;
}

int TEngineCursor::Seek(const std::vector<TDataValue>& values, bool after) {
  if (const int pos = SeekInBackEnd(values, after); pos >= 0) return pos;
  // Binary search over the keyset, reading the rows it probes.
  int lo = 0, hi = Count();
  std::vector<TDataValue> row;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (!ReadRow(FKeys[mid], row)) RaiseEngineError(EngineErrorNoCurrentRecord);
    const int c = CompareKey(row, values);
    if (c < 0 || (after && c == 0))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

Int64 TEngineCursor::Insert(const std::vector<TDataValue>& values) {
  ForgetReadAhead();
  if (!FConnection) throw EDatabaseError(SDataSetReadOnly);
  String names, marks;
  std::vector<int> slots;
  for (std::size_t i = 0; i < FColumns.size(); ++i) {
    // An auto-increment column without a value takes the back end's next number.
    if (FTypes[i] == ftAutoInc && values[i].IsNull()) continue;
    names += (names.empty() ? u"" : u", ") + FConnection->QuoteName(FColumns[i]);
    marks += marks.empty() ? u"?" : u", ?";
    slots.push_back(static_cast<int>(i));
  }
  const String sql = slots.empty() ? u"INSERT INTO " + FConnection->QuoteName(FTable) + u" DEFAULT VALUES"
                                   : u"INSERT INTO " + FConnection->QuoteName(FTable) + u" (" + names +
                                         u") VALUES (" + marks + u")";
  FConnection->Begin();
  try {
    auto statement = FConnection->Prepare(sql);
    for (std::size_t i = 0; i < slots.size(); ++i)
      statement->Bind(static_cast<int>(i) + 1, FConnection->ToStored(values[slots[i]], FTypes[slots[i]]));
    statement->Step();
    // A key column given a value keeps it; otherwise the back end numbered the row.
    Int64 key = 0;
    const auto given = std::find_if(FColumns.begin(), FColumns.end(), [this](const String& c) { return SameText(c, FKeyColumn); });
    const TDataValue& value = given == FColumns.end() ? TDataValue() : values[given - FColumns.begin()];
    if (value.IsInt()) key = value.Int();
    else key = FConnection->LastInsertKey(*statement);
    FConnection->Commit();
    return key;
  } catch (...) {
    try {
      FConnection->Rollback();
    } catch (...) {
    }
    throw;
  }
}

void TEngineCursor::Update(Int64 key, const std::vector<TDataValue>& values) {
  ForgetReadAhead();
  if (!FConnection) throw EDatabaseError(SDataSetReadOnly);
  String sets;
  for (const String& c : FColumns) sets += (sets.empty() ? u"" : u", ") + FConnection->QuoteName(c) + u" = ?";
  FConnection->Begin();
  try {
    auto statement = FConnection->Prepare(u"UPDATE " + FConnection->QuoteName(FTable) + u" SET " + sets + u" WHERE " +
                                         FConnection->QuoteName(FKeyColumn) + u" = ?");
    for (std::size_t i = 0; i < FColumns.size(); ++i)
      statement->Bind(static_cast<int>(i) + 1, FConnection->ToStored(values[i], FTypes[i]));
    statement->Bind(static_cast<int>(FColumns.size()) + 1, TDataValue(key));
    statement->Step();
    if (statement->Changes() == 0) throw EDatabaseError(SRecordNotFound);
    FConnection->Commit();
  } catch (...) {
    try {
      FConnection->Rollback();
    } catch (...) {
    }
    throw;
  }
}

void TEngineCursor::Delete(Int64 key) {
  ForgetReadAhead();
  if (!FConnection) throw EDatabaseError(SDataSetReadOnly);
  FConnection->Begin();
  try {
    auto statement = FConnection->Prepare(u"DELETE FROM " + FConnection->QuoteName(FTable) + u" WHERE " +
                                         FConnection->QuoteName(FKeyColumn) + u" = ?");
    statement->Bind(1, TDataValue(key));
    statement->Step();
    FConnection->Commit();
  } catch (...) {
    try {
      FConnection->Rollback();
    } catch (...) {
    }
    throw;
  }
  const int pos = PositionOf(key);
  if (pos >= 0) {
    FKeys.erase(FKeys.begin() + pos);
    FPositionsValid = false;
  }
}

int TEngineCursor::Place(Int64 key, const std::vector<TDataValue>& values, int hint) {
  const int old = PositionOf(key);
  if (old >= 0) {
    FKeys.erase(FKeys.begin() + old);
    FPositionsValid = false;
  }
  if (!Accepts(values)) return -1;
  int pos;
  if (FOrder.empty()) {
    // Without an index rows go in key order.
    pos = static_cast<int>(std::lower_bound(FKeys.begin(), FKeys.end(), key) - FKeys.begin());
    (void)hint;
  } else {
    int lo = 0, hi = Count();
    std::vector<TDataValue> row;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (!ReadRow(FKeys[mid], row)) RaiseEngineError(EngineErrorNoCurrentRecord);
      if (RowBefore(row, FKeys[mid], values, key))
        lo = mid + 1;
      else
        hi = mid;
    }
    pos = lo;
  }
  FKeys.insert(FKeys.begin() + pos, key);
  FPositionsValid = false;
  return pos;
}

std::size_t TEngineCursor::KeysetBytes() const {
  return FKeys.capacity() * sizeof(Int64) + FPositions.capacity() * sizeof(std::pair<Int64, int>);
}
