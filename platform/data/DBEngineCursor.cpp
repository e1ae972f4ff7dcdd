// The engine's cursor: an ordered keyset of row keys and the cursor's place
// in it. Where the back end orders like the engine and no filter is on, the
// keyset is read in blocks through the back end's index with keyed WHERE
// clauses (the row after the last one read, the row before the first), so
// opening a table, going to its end or to a key costs a block, not the table.
// Otherwise the back end gives every row (in order when it sorts like the
// engine, else they are sorted here) and range and filters are applied here,
// so both back ends show the same rows in the same order.
#include "platform/data/DBEngineCursorInternal.h"
#include "platform/data/DBEngineQueryRows.h"
#include "platform/rtl/SysUtilsFormat.h"

using namespace dbengine_cursor;  // NOLINT: the cursor's own helpers


TEngineCursor::TEngineCursor(TEngineConnection& connection, const String& table, const TFieldDefs& defs)
    : FConnection(&connection), FTable(table) {
  CopyDefs(defs, FDefs, FColumns, FTypes);
  FKeyColumn = connection.RowKeyColumn(table);
  // No integer names a row: the values of its key do.
  if (FKeyColumn.empty()) FKeyColumns = connection.RowKeyColumns(table);
  if (FKeyColumn.empty() && FKeyColumns.empty())
    RaiseEngineError(EngineErrorNotSupported, u"Tabelle ohne Zeilenschlüssel: " + table);
  for (const String& key : FKeyColumns) {
    const auto at = std::find_if(FColumns.begin(), FColumns.end(), [&key](const String& c) { return SameText(c, key); });
    FKeyColumnSlots.push_back(at == FColumns.end() ? -1 : static_cast<int>(at - FColumns.begin()));
  }
  std::vector<String> declared;
  FRenumbered = !FKeyColumn.empty() && connection.RowKeyRenumbers(table, declared);
  for (const String& key : declared) {
    const auto at = std::find_if(FColumns.begin(), FColumns.end(), [&key](const String& c) { return SameText(c, key); });
    // A key column the dataset does not read: the whole row names the record.
    if (at == FColumns.end()) {
      FDeclaredKeySlots.clear();
      break;
    }
    FDeclaredKeySlots.push_back(static_cast<int>(at - FColumns.begin()));
  }
}

TEngineCursor::TEngineCursor(std::vector<std::vector<TDataValue>> rows, const TFieldDefs& defs)
    : FConnection(nullptr), FRows(std::move(rows)) {
  CopyDefs(defs, FDefs, FColumns, FTypes);
}

TEngineCursor::~TEngineCursor() = default;

TEngineCursor::TEngineCursor(std::unique_ptr<TQueryRowFile> rows, const TFieldDefs& defs)
    : FConnection(nullptr), FRowFile(std::move(rows)) {
  CopyDefs(defs, FDefs, FColumns, FTypes);
}

std::size_t TEngineCursor::QueryRowCount() const { return FRowFile ? FRowFile->size() : FRows.size(); }

const std::vector<TDataValue>& TEngineCursor::QueryRow(std::size_t index) {
  return FRowFile ? FRowFile->Row(index) : FRows[index];
}

namespace {

std::size_t gQueryRowsMemoryLimit = 16u << 20;

// About the memory a row read from a statement takes.
std::size_t RowMemory(const std::vector<TDataValue>& row) {
  std::size_t bytes = sizeof row + row.capacity() * sizeof(TDataValue);
  for (const TDataValue& v : row) {
    if (v.IsString())
      bytes += v.Str().capacity() * sizeof(Char);
    else if (v.IsBytes())
      bytes += v.Bytes().capacity();
    else if (v.IsDecimal())
      bytes += v.DecimalText().capacity() * sizeof(Char);
  }
  return bytes;
}

}  // namespace

std::size_t SetQueryRowsMemoryLimit(std::size_t bytes) {
  std::swap(gQueryRowsMemoryLimit, bytes);
  return bytes;
}

std::unique_ptr<TEngineCursor> ReadQueryResult(TEngineStatement& statement, TFieldDefs& defs,
                                               const TEngineConnection* connection) {
  std::vector<std::vector<TDataValue>> rows;
  std::unique_ptr<TQueryRowFile> file;
  std::size_t memory = 0;
  bool any = statement.Step();
  const int columns = statement.ColumnCount();
  // Per column: the first value that is not NULL (its kind types an
  // expression column) and the widest text.
  std::vector<TDataValue> first(columns);
  std::vector<bool> seen(columns, false);
  std::vector<int> widest(columns, 0);
  std::vector<TDataValue> row;
  while (any) {
    row.resize(columns);
    for (int i = 0; i < columns; ++i) {
      row[i] = statement.Column(i);
      const TDataValue& v = row[i];
      if (!seen[i] && !v.IsNull()) {
        first[i] = v;
        seen[i] = true;
      }
      if (v.IsString()) widest[i] = std::max(widest[i], static_cast<int>(v.Str().size()));
    }
    if (file) {
      file->Append(row);
    } else {
      memory += RowMemory(row);
      rows.push_back(std::move(row));
      row = {};
      // A result larger than the memory allowed goes on in a file, with the rows read so far.
      if (memory > gQueryRowsMemoryLimit) {
        auto made = std::make_unique<TQueryRowFile>();
        if (made->Create()) {
          file = std::move(made);
          for (const auto& held : rows) file->Append(held);
          std::vector<std::vector<TDataValue>>().swap(rows);
        } else {
          memory = 0;  // no file: the rows stay here, tried again after as many more
        }
      }
    }
    any = statement.Step();
  }
  defs.Clear();
  std::vector<TFieldType> types;
  for (int i = 0; i < columns; ++i) {
    int size = 0;
    TFieldType type;
    const String declared = statement.ColumnType(i);
    if (!declared.empty()) {
      type = FieldTypeOfDeclared(declared, false, size);
    } else if (seen[i]) {
      const TDataValue& v = first[i];
      type = v.IsInt() || v.IsBool() ? ftLargeint : v.IsFloat() ? ftFloat : v.IsBytes() ? ftBlob : ftString;
    } else {
      type = ftString;
    }
    // A text column is as wide as its widest value.
    if (type == ftString || type == ftWideString) size = std::max({size, 1, widest[i]});
    String name = statement.ColumnName(i);
    for (int n = 1; defs.Find(name); ++n) name = statement.ColumnName(i) + u"_" + IntToStr(n);
    defs.Add(name, type, size).LargeIntegers = type == ftInteger && connection && connection->IntegersHold64Bits();
    types.push_back(defs[i].DataType);
  }
  if (file) {
    file->Finish(std::move(types));
    return std::make_unique<TEngineCursor>(std::move(file), defs);
  }
  for (auto& held : rows)
    for (int i = 0; i < columns; ++i) held[i] = EngineValueToField(held[i], types[i]);
  return std::make_unique<TEngineCursor>(std::move(rows), defs);
}

std::unique_ptr<TEngineCursor> StreamQueryResult(TEngineStatementSource source, TFieldDefs& defs,
                                                 const TEngineConnection* connection) {
  std::unique_ptr<TEngineStatement> statement = source();
  const bool any = statement->Step();
  const int columns = statement->ColumnCount();
  defs.Clear();
  for (int i = 0; i < columns; ++i) {
    int size = 0;
    TFieldType type;
    const String declared = statement->ColumnType(i);
    if (!declared.empty()) {
      type = FieldTypeOfDeclared(declared, false, size);
    } else {
      const TDataValue v = any ? statement->Column(i) : TDataValue();
      type = v.IsInt() || v.IsBool() ? ftLargeint : v.IsFloat() ? ftFloat : v.IsBytes() ? ftBlob : ftString;
      // The rows to come are not known: a text is as wide as untyped text.
      if (type == ftString) size = std::max(255, v.IsString() ? static_cast<int>(v.Str().size()) : 0);
    }
    String name = statement->ColumnName(i);
    for (int n = 1; defs.Find(name); ++n) name = statement->ColumnName(i) + u"_" + IntToStr(n);
    defs.Add(name, type, size).LargeIntegers = type == ftInteger && connection && connection->IntegersHold64Bits();
  }
  return std::make_unique<TEngineCursor>(std::move(source), std::move(statement), any, defs);
}

TEngineCursor::TEngineCursor(TEngineStatementSource source, std::unique_ptr<TEngineStatement> running, bool pending,
                             const TFieldDefs& defs)
    : FConnection(nullptr), FSource(std::move(source)), FStream(std::move(running)), FStreamPending(pending),
      FStreamEnd(!pending) {
  CopyDefs(defs, FDefs, FColumns, FTypes);
}


std::size_t TEngineCursor::HeldRows() const {
  return FRows.size() + (FRowFile ? FRowFile->HeldRows() : 0) + FAhead.size() + FSpareRows.size() +
         (FStreamRowValid ? 1 : 0) + (FStreamNext.empty() ? 0 : 1);
}

// --- a forward walk

void TEngineCursor::StreamRestart() {
  FStream.reset();
  FStream = FSource();
  FStreamPos = 0;
  FStreamRowValid = FStreamPending = FStreamStarted = FStreamEnd = false;
  FPlace = kBof;
}

bool TEngineCursor::StreamAdvance() {
  FStreamStarted = true;
  while (!FStreamEnd) {
    if (!FStreamPending && !FStream->Step()) {
      FStreamEnd = true;
      break;
    }
    FStreamPending = false;
    FStreamNext.resize(FColumns.size());
    FStream->FieldsTo(0, FTypes, FStreamNext);
    if ((FHasRange || AnyActiveFilter()) && !Accepts(FStreamNext)) continue;
    std::swap(FStreamRow, FStreamNext);
    FStreamRowValid = true;
    FCurrent = ++FStreamPos;
    FPlace = kOn;
    return true;
  }
  FPlace = kEof;
  return false;
}

bool TEngineCursor::StreamGoto(Int64 key) {
  if (key < 1) return false;
  if (key == FStreamPos && FStreamRowValid) {
    FCurrent = key;
    FPlace = kOn;
    return true;
  }
  if (key < FStreamPos || (FStreamStarted && FStreamPos == 0)) StreamRestart();
  while (FStreamPos < key)
    if (!StreamAdvance()) return false;
  return true;
}

void TEngineCursor::SetOrder(std::vector<TEngineKeyPart> order) {
  FOrder = std::move(order);
  FRowKeyOrderSlot = -2;
  FOrderClauses = {};
}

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

int TEngineCursor::AddFilter(TEngineRecordFilter filter, bool active, int owner, bool readsByField) {
  FFilters.push_back({FNextFilterId, std::move(filter), active, owner, readsByField});
  FScanWanted.clear();
  return FNextFilterId++;
}

int TEngineCursor::AddFilter(TPlainRecordFilter filter, std::intptr_t client, bool active, int owner,
                             bool readsByField) {
  const int id = AddFilter([filter, client](const TRecordBuffer& record) { return filter(client, &record) != 0; },
                           active, owner, readsByField);
  FFilters.back().Plain = filter;
  FFilters.back().Client = client;
  return id;
}

void TEngineCursor::SetFilterTerms(int id, TFilterRecordTermsEvent terms) {
  for (auto& f : FFilters)
    if (f.Id == id) f.Terms = std::move(terms);
  FScanWanted.clear();
}

String TEngineCursor::FilterTermsCondition(std::vector<TDataValue>& binds) const {
  if (!FConnection) return String();
  std::vector<TFilterRecordTerm> terms;
  for (const TFilterEntry& f : FFilters) {
    if (!f.Active || !f.Terms) continue;
    for (TFilterRecordTerm& term : f.Terms()) terms.push_back(std::move(term));
  }
  // The back end tests the terms in turn: a text held anywhere, the dearest, last.
  std::stable_partition(terms.begin(), terms.end(),
                        [](const TFilterRecordTerm& t) { return t.Kind != TFilterRecordTerm::Contains; });
  String where;
  for (const TFilterRecordTerm& term : terms) {
    const int slot = FDefs.IndexOf(term.FieldName);
    if (slot < 0 || static_cast<std::size_t>(slot) >= FColumns.size()) continue;
    const String condition =
        FConnection->FilterTermCondition(term, FConnection->QuoteName(FColumns[slot]), FTypes[slot], binds);
    if (!condition.empty()) where += (where.empty() ? u"(" : u" AND (") + condition + u")";
  }
  return where;
}

void TEngineCursor::SetFilterActive(int id, bool active) {
  for (auto& f : FFilters)
    if (f.Id == id) f.Active = active;
  FScanWanted.clear();
}

void TEngineCursor::DropFilter(int id) {
  std::erase_if(FFilters, [id](const TFilterEntry& f) { return f.Id == id; });
  FScanWanted.clear();
}

void TEngineCursor::DropFilters(int owner) {
  std::erase_if(FFilters, [owner](const TFilterEntry& f) { return f.Owner == owner; });
  FScanWanted.clear();
}

bool TEngineCursor::HasFilter(int id, int owner) const {
  return std::any_of(FFilters.begin(), FFilters.end(),
                     [id, owner](const TFilterEntry& f) { return f.Id == id && f.Owner == owner; });
}

bool TEngineCursor::AnyActiveFilter() const {
  return std::any_of(FFilters.begin(), FFilters.end(), [](const TFilterEntry& f) { return f.Active; });
}

// --- order, range and filters

const String& TEngineCursor::SelectList(bool withKey) const {
  String& list = FSelectLists[withKey];
  if (!list.empty()) return list;
  if (withKey) list = KeyList();
  for (const String& c : FColumns) list += (list.empty() ? u"" : u", ") + FConnection->QuoteName(c);
  return list;
}

int TEngineCursor::KeySlot() {
  // A key of several values is selected before the columns.
  if (FKeySlotKnown || !FConnection || TupleKeyed()) return FKeySlot;
  // SQLite names the column an integer primary key makes of its row id.
  auto probe = FConnection->Prepare(u"SELECT " + FConnection->QuoteName(FKeyColumn) + u" FROM " +
                                    FConnection->QuoteName(FTable) + u" WHERE 1 = 0");
  String column = probe->ColumnOrigin(0);
  if (column.empty()) column = FKeyColumn;
  for (std::size_t i = 0; i < FColumns.size(); ++i)
    if (SameText(FColumns[i], column)) {
      FKeySlot = static_cast<int>(i);
      break;
    }
  FKeySlotKnown = true;
  return FKeySlot;
}

String TEngineCursor::ColumnTerm(const TEngineKeyPart& part) const {
  String term = FConnection->QuoteName(FColumns[part.Slot]);
  if (IsTextFieldType(FTypes[part.Slot]))
    term += u" " + (part.BackEndOrder ? FConnection->IndexCollateClause(part.CaseInsensitive)
                                      : FConnection->CollateClause(part.CaseInsensitive));
  return term;
}

const String& TEngineCursor::OrderClause(bool reverse) const {
  String& made = FOrderClauses[reverse];
  if (!made.empty()) return made;
  String clause;
  for (const TEngineKeyPart& part : FOrder) {
    if (!clause.empty()) clause += u", ";
    clause += ColumnTerm(part);
    if (part.Descending != reverse) clause += u" DESC";
  }
  if (!clause.empty()) clause += u", ";
  made = u" ORDER BY " + clause + KeyList(reverse);
  return made;
}

String TEngineCursor::OrderCondition(const std::vector<TDataValue>& values, Int64 key, std::size_t parts, bool later,
                                     bool orEqual, std::vector<TDataValue>& binds, bool stored,
                                     bool nonNullFirst) const {
  // Part i decides unless its values are equal, then the parts after it do:
  //   (at or past v_i) AND (past v_i OR <the rest>)
  // so the back end can walk its index from v_i. Null sorts first. Built from
  // the last part to the first; the part after the key parts is the row key.
  String rest = orEqual ? u"1" : u"0";
  std::vector<TDataValue> restBinds;
  for (std::size_t n = parts; n-- > 0;) {
    String term;
    TDataValue v;
    bool descending = false;
    if (n < FOrder.size()) {
      const TEngineKeyPart& part = FOrder[n];
      term = ColumnTerm(part);
      v = n >= values.size() ? TDataValue() : stored ? values[n] : FConnection->ToStored(values[n], FTypes[part.Slot]);
      descending = part.Descending;
    } else {
      term = FConnection->QuoteName(FKeyColumn);
      v = TDataValue(key);
    }
    const bool greater = later != descending;
    const bool withNull = !(n == 0 && nonNullFirst);
    String atOrPast, past;
    std::vector<TDataValue> atOrPastBinds, pastBinds;
    if (v.IsNull()) {
      atOrPast = greater ? u"1" : term + u" IS NULL";
      past = greater ? term + u" IS NOT NULL" : u"0";
    } else if (greater) {
      atOrPast = term + u" >= ?";
      past = term + u" > ?";
      atOrPastBinds = pastBinds = {v};
    } else {
      atOrPast = withNull ? u"(" + term + u" <= ? OR " + term + u" IS NULL)" : term + u" <= ?";
      past = withNull ? u"(" + term + u" < ? OR " + term + u" IS NULL)" : term + u" < ?";
      atOrPastBinds = pastBinds = {v};
    }
    std::vector<TDataValue> b;
    String c;
    if (rest == u"1") {
      c = atOrPast;
      b = atOrPastBinds;
    } else if (rest == u"0") {
      c = past;
      b = pastBinds;
    } else {
      if (atOrPast != u"1") {
        c = atOrPast + u" AND ";
        b = atOrPastBinds;
      }
      c += u"(" + past + u" OR " + rest + u")";
      b.insert(b.end(), pastBinds.begin(), pastBinds.end());
      b.insert(b.end(), restBinds.begin(), restBinds.end());
    }
    rest = u"(" + c + u")";
    restBinds = std::move(b);
  }
  binds.insert(binds.end(), restBinds.begin(), restBinds.end());
  return rest;
}

String TEngineCursor::RangeCondition(std::vector<TDataValue>& binds) const {
  if (!FHasRange) return String();
  String where;
  if (!FLow.empty())
    where = OrderCondition(FLow, 0, std::min(FLow.size(), FOrder.size()), true, FLowInclusive, binds, false);
  if (!FHigh.empty()) {
    if (!where.empty()) where += u" AND ";
    where += OrderCondition(FHigh, 0, std::min(FHigh.size(), FOrder.size()), false, FHighInclusive, binds, false);
  }
  return where;
}

int TEngineCursor::ComparePart(const TDataValue& a, const TDataValue& b, const TEngineKeyPart& part) const {
  int c;
  if (a.IsString() && b.IsString())
    c = part.BackEndOrder ? SqliteCompareText(a.Str(), b.Str(), part.CaseInsensitive)
                          : EngineCompareText(a.Str(), b.Str(), part.CaseInsensitive);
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

void TEngineCursor::LoadValue(const TRecordBuffer* record, int slot) const {
  if (!record || record != FScanRecord || slot < 0 || static_cast<std::size_t>(slot) >= FScanLoaded.size() ||
      FScanLoaded[slot] == FScanRow)
    return;
  FScanLoaded[slot] = FScanRow;
  if (static_cast<std::size_t>(slot) < FScanAsked.size()) FScanAsked[slot] = 1;
  // The scan's own record: its values are the cursor's to fill.
  TDataValue& value = const_cast<TRecordBuffer*>(record)->Values[slot];
  if (!FScanColumns.empty() && FScanColumns[slot] < 0) {
    // A column the scan does not select: the row is read by its key, once.
    if (FScanRowReadAt != FScanRow) {
      if (FScanByPlace) {
        // The walk beside the scan steps on to the row under test.
        while (FScanRowFound && FScanWalked < FScanTested) {
          FScanRowFound = FScanRowRead->Step();
          ++FScanWalked;
        }
      } else {
        if (FScanKeyColumn >= 0) FScanKey = ReadKey(*FScanStatement, FScanKeyColumn);
        FScanRowRead->Reset();
        BindKey(*FScanRowRead, 1, FScanKey);
        FScanRowFound = FScanRowRead->Step();
        if (!FScanRowFound) FScanRowRead->Reset();
      }
      FScanRowReadAt = FScanRow;
    }
    // A row gone since the scan read its key reads as Nulls.
    if (FScanRowFound)
      FScanRowRead->ColumnTo(slot, value);
    else
      value = TDataValue();
  } else {
    FScanStatement->ColumnTo(FScanColumns.empty() ? slot + FScanFirst : FScanColumns[slot], value);
  }
  MakeEngineValueField(value, FTypes[slot]);
}

bool TEngineCursor::Accepts(const TRecordBuffer& record) const {
  if (!InRange(record.Values)) return false;
  for (const auto& f : FFilters) {
    if (!f.Active) continue;
    if (f.Plain ? f.Plain(f.Client, &record) == 0 : !f.Filter(record)) return false;
  }
  return true;
}

bool TEngineCursor::RowBefore(const std::vector<TDataValue>& a, Int64 ka, const std::vector<TDataValue>& b,
                              Int64 kb) const {
  for (const TEngineKeyPart& part : FOrder) {
    const int c = ComparePart(a[part.Slot], b[part.Slot], part);
    if (c != 0) return c < 0;
  }
  return KeyBefore(ka, kb);
}

std::vector<TDataValue> TEngineCursor::KeyPartsOf(const TRow& row) const {
  std::vector<TDataValue> parts;
  for (const TEngineKeyPart& part : FOrder) parts.push_back(row[part.Slot]);
  return parts;
}

bool TEngineCursor::OrderIsRowKey() {
  // Only a file's row id is an integer column's stored value by definition.
  if (!FConnection || FOrder.size() != 1 || !FConnection->OrdersLikeEngine()) return false;
  if (FRowKeyOrderSlot == -2) {
    FRowKeyOrderSlot = -1;
    for (const TEngineColumn& column : FConnection->Columns(FTable))
      if (column.RowKey && column.Name == FColumns[FOrder[0].Slot]) FRowKeyOrderSlot = FOrder[0].Slot;
  }
  return FRowKeyOrderSlot == FOrder[0].Slot;
}

bool TEngineCursor::NotesStoredKeys() { return !FOrder.empty() && !OrderIsRowKey(); }

void TEngineCursor::NoteStoredKey(Int64 key, const TEngineStatement& statement, int first, bool replace) {
  if (!NotesStoredKeys()) return;
  // Kept for the rows of a few blocks: the ends of the stretch are among the last read.
  if (FStoredKeys.size() >= 8 * static_cast<std::size_t>(kFileBlockRows)) FStoredKeys.clear();
  const auto [entry, added] = FStoredKeys.try_emplace(key);
  if (!added && !replace) return;
  std::vector<TDataValue>& parts = entry->second;
  parts.resize(FOrder.size());
  for (std::size_t i = 0; i < FOrder.size(); ++i) parts[i] = statement.Column(FOrder[i].Slot + first);
}

void TEngineCursor::NoteStoredKey(Int64 key, std::vector<TDataValue> parts) {
  if (FStoredKeys.size() >= 8 * static_cast<std::size_t>(kFileBlockRows)) FStoredKeys.clear();
  FStoredKeys.insert_or_assign(key, std::move(parts));
}

std::vector<TDataValue> TEngineCursor::StoredKeyPartsOf(Int64 key) {
  if (FOrder.empty()) return {};
  if (OrderIsRowKey()) return {TDataValue(key)};
  if (const auto it = FStoredKeys.find(key); it != FStoredKeys.end()) return it->second;
  TRow row;
  if (!ReadRow(key, row)) RaiseEngineError(EngineErrorNoCurrentRecord);
  return StoredKeyParts(key, row);
}

std::vector<TDataValue> TEngineCursor::StoredKeyParts(Int64 key, const TRow& row) {
  if (OrderIsRowKey()) return {TDataValue(key)};
  if (const auto it = FStoredKeys.find(key); it != FStoredKeys.end()) return it->second;
  TRow fresh;
  if (FConnection && ReadSingleRow(key, fresh))
    if (const auto it = FStoredKeys.find(key); it != FStoredKeys.end()) return it->second;
  std::vector<TDataValue> parts = KeyPartsOf(row);
  if (FConnection)
    for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = FConnection->ToStored(parts[i], FTypes[FOrder[i].Slot]);
  return parts;
}

bool TEngineCursor::StoredAlike(int slot) {
  if (const auto known = FStoredAlike.find(slot); known != FStoredAlike.end()) return known->second;
  // The back end orders by kind first (numbers before texts): when the
  // first and the last value are of the kind the field reads, all are.
  const TFieldType type = FTypes[slot];
  const bool memo = type == ftMemo || type == ftWideMemo || type == ftFmtMemo || type == ftOraClob;
  const bool text = IsTextFieldType(type) && !memo;
  bool number = false;
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftBoolean: case ftFloat:
    case ftCurrency: case ftBCD: case ftFMTBcd: case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
      number = true;
      break;
    default: break;
  }
  bool alike = true;
  if (text || number) {
    const String column = FConnection->QuoteName(FColumns[slot]);
    // The back end's search index, where it has one, holds the values in order.
    const String search = FConnection->EqualSearchCondition(FTable, FColumns[slot]);
    // min() and max() order as ORDER BY does and pass Nulls by (one alone
    // is read from an index of the column, where there is one). Texts and
    // blobs order after every number, so the highest value of a number
    // field tells alone: it is a number, and below the Julian days, only
    // where every value is. Texts lie between numbers and blobs, and a
    // Boolean other than 0 and 1 may be at either end: both ends are read.
    const char16_t* const ends[] = {u"max(", u"min("};
    const std::size_t probes = text || type == ftBoolean ? 2 : 1;
    for (std::size_t e = 0; e < probes; ++e) {
      TEngineStatement& probe = Cached(u"SELECT " + String(ends[e]) + column + u") FROM " + FConnection->QuoteName(FTable) +
                                       (search.empty() ? u"" : u" WHERE " + search));
      probe.Reset();
      if (probe.Step() && !probe.Column(0).IsNull()) {
        const TDataValue v = probe.Column(0);
        if (text ? !v.IsString() : !(v.IsInt() || v.IsFloat())) alike = false;
        // Julian day numbers (sqlite3's julianday()) are dates of another count.
        if (IsDateTimeFieldType(type) && v.IsNumber() &&
            v.ToFloat() >= kJulianDayOfYearOne)
          alike = false;
        // A Boolean other than 0 and 1 ties with them as a field value.
        if (type == ftBoolean && !(v.IsInt() && (v.Int() == 0 || v.Int() == 1))) alike = false;
      }
      probe.Reset();
    }
  }
  return FStoredAlike[slot] = alike;
}

bool TEngineCursor::StoredOrderAgrees() {
  return std::all_of(FOrder.begin(), FOrder.end(), [this](const TEngineKeyPart& part) { return StoredAlike(part.Slot); });
}

// --- reading blocks of the keyset

TEngineStatement& TEngineCursor::Cached(const String& sql) {
  auto& statement = FStatements[sql];
  if (!statement) statement = FConnection->Prepare(sql);
  return *statement;
}

String TEngineCursor::BlockSql(const String& where, bool forward, int limit, long offset) {
  // A key that is a column of the table is taken from the row's value, not selected twice.
  String sql = u"SELECT " + SelectList(KeySlot() < 0) + u" FROM " + FConnection->QuoteName(FTable);
  if (!where.empty()) sql += u" WHERE " + where;
  sql += OrderClause(!forward) + u" LIMIT " + IntToStr(limit);
  if (offset > 0) sql += u" OFFSET " + IntToStr(static_cast<int>(offset));
  return sql;
}

std::vector<std::pair<Int64, TEngineCursor::TRow>> TEngineCursor::RunBlock(const String& where,
                                                                            const std::vector<TDataValue>& binds,
                                                                            bool forward, int limit, long offset) {
  const int keySlot = KeySlot();
  const int first = keySlot < 0 ? KeyWidth() : 0;
  TEngineStatement& statement = Cached(BlockSql(where, forward, limit, offset));
  statement.Reset();
  for (std::size_t i = 0; i < binds.size(); ++i) statement.Bind(static_cast<int>(i) + 1, binds[i]);
  std::vector<std::pair<Int64, TRow>> rows;
  // A block of a walk reads into the room of the block before.
  if (limit > 1) rows.swap(FBlockRoom);
  rows.clear();
  rows.reserve(static_cast<std::size_t>(std::min(limit, kServerBlockRows)));
  const bool noteKeys = NotesStoredKeys();
  try {
    while (statement.Step()) {
      // The row is read into its entry of the block (no row to move there).
      auto& [key, row] = rows.emplace_back();
      ReadFieldRowInto(statement, first, FTypes, FSpareRows, row);
      key = keySlot < 0 ? ReadKey(statement, 0)
            : row[keySlot].IsInt() ? row[keySlot].Int()
                                   : ReadKey(statement, keySlot);
      if (noteKeys) NoteStoredKey(key, statement, first);
    }
  } catch (...) {
    statement.Reset();
    throw;
  }
  statement.Reset();
  return rows;
}

std::vector<std::pair<Int64, TEngineCursor::TRow>> TEngineCursor::FetchBlock(const TRow* from, Int64 fromKey,
                                                                              bool forward, bool orEqual,
                                                                              std::size_t parts, int limit,
                                                                              bool stored) {
  if (std::vector<std::pair<Int64, TRow>> rows; FetchByCodePoints(from, fromKey, forward, orEqual, parts, limit, rows))
    return rows;
  std::vector<TDataValue> binds;
  bool nullsAfter = false;
  const String where = BlockCondition(from, fromKey, forward, orEqual, parts, stored, binds, nullsAfter);
  auto rows = RunBlock(where, binds, forward, limit);
  if (nullsAfter && static_cast<int>(rows.size()) < limit) {
    std::vector<TDataValue> nullBinds;
    String nulls = RangeCondition(nullBinds);
    if (!nulls.empty()) nulls += u" AND ";
    nulls += FConnection->QuoteName(FColumns[FOrder[0].Slot]) + u" IS NULL";
    auto more = RunBlock(nulls, nullBinds, forward, limit - static_cast<int>(rows.size()));
    for (auto& row : more) rows.push_back(std::move(row));
  }
  return rows;
}

String TEngineCursor::BlockCondition(const TRow* from, Int64 fromKey, bool forward, bool orEqual, std::size_t parts,
                                     bool stored, std::vector<TDataValue>& binds, bool& nullsAfter) {
  // Where the order is the row key itself, the row key after it breaks no
  // ties: the block starts past the key alone, which the back end seeks to
  // and tests no more for each row.
  if (from && parts == FOrder.size() + 1 && !from->empty() && (*from)[0].IsInt() && (*from)[0].Int() == fromKey &&
      OrderIsRowKey())
    parts = FOrder.size();
  String where = RangeCondition(binds);
  // Walking towards the small values of the leading part meets its Nulls last:
  // they are read by a statement of their own, so the first walks the index.
  nullsAfter = false;
  if (from) {
    const std::vector<TDataValue>& values = *from;
    const bool greater = forward != (!FOrder.empty() && FOrder[0].Descending);
    nullsAfter = !FOrder.empty() && parts > 0 && !greater && !values.empty() && !values[0].IsNull();
    if (!where.empty()) where += u" AND ";
    where += OrderCondition(values, fromKey, parts, forward, orEqual, binds, stored, nullsAfter);
  }
  return where;
}

// --- rows read ahead

void TEngineCursor::TAheadRows::clear() {
  FRows.clear();
  FIsHeld.clear();
  std::vector<TDataValue>().swap(FFlat);
  FHeld = 0;
  FHint = 0;
}

void TEngineCursor::TAheadRows::clear(std::vector<TDataValue>& flat) {
  flat.clear();
  flat.swap(FFlat);
  clear();
}

std::size_t TEngineCursor::TAheadRows::Find(Int64 key) {
  if (FHeld == 0) return npos;
  const std::size_t n = FRows.size();
  // A walk takes the rows in the order read (most often forward), or in its reverse.
  for (const std::size_t i : {FHint + 1, FHint, FHint - 1})
    if (i < n && FIsHeld[i] != kGone && FRows[i].first == key) return FHint = i;
  for (std::size_t i = 0; i < n; ++i)
    if (FIsHeld[i] != kGone && FRows[i].first == key) return FHint = i;
  return npos;
}

void TEngineCursor::TAheadRows::CopyRow(std::size_t entry, TRow& into) const {
  if (FIsHeld[entry] == kFlat) {
    const auto first = FFlat.begin() + static_cast<std::ptrdiff_t>(entry * FWidth);
    into.assign(first, first + static_cast<std::ptrdiff_t>(FWidth));
  } else {
    into = FRows[entry].second;
  }
}

void TEngineCursor::TAheadRows::Take(std::size_t entry, TRow& into) {
  if (FIsHeld[entry] == kFlat) {
    into.resize(FWidth);
    for (std::size_t i = 0; i < FWidth; ++i) into[i] = std::move(FFlat[entry * FWidth + i]);
  } else {
    into.clear();
    into.swap(FRows[entry].second);
    PrefetchAfter(entry);
  }
  FIsHeld[entry] = kGone;
  --FHeld;
}

// A block's rows were written by the reader's thread, on another processor:
// their first reading waits for memory. A walk forward takes the entries one
// after another, so the values of the row two entries on are asked for now,
// and the texts of the next row (whose values were asked for a row ago).
void TEngineCursor::TAheadRows::PrefetchAfter(std::size_t entry) const {
  if (entry + 3 < FRows.size() && FIsHeld[entry + 3] == kOwnRow) TDataValue::PrefetchValues(FRows[entry + 3].second);
  if (entry + 2 < FRows.size() && FIsHeld[entry + 2] == kOwnRow)
    for (const TDataValue& value : FRows[entry + 2].second) value.PrefetchText();
}

void TEngineCursor::TAheadRows::Put(Int64 key, TRow row) {
  if (const std::size_t entry = Find(key); entry != npos) {
    FRows[entry].second = std::move(row);
    FIsHeld[entry] = kOwnRow;
    return;
  }
  FRows.emplace_back(key, std::move(row));
  FIsHeld.push_back(kOwnRow);
  ++FHeld;
  FHint = FRows.size() - 1;
}

void TEngineCursor::TAheadRows::Erase(Int64 key) {
  if (const std::size_t entry = Find(key); entry != npos) {
    FIsHeld[entry] = kGone;
    --FHeld;
  }
}

void TEngineCursor::TAheadRows::Assign(std::vector<std::pair<Int64, TRow>>& block, std::vector<TRow>& spare,
                                       std::size_t maxSpare) {
  for (std::size_t i = 0; i < FRows.size() && spare.size() < maxSpare; ++i)
    if (FIsHeld[i] == kOwnRow && !FRows[i].second.empty()) spare.push_back(std::move(FRows[i].second));
  FRows.clear();
  FRows.swap(block);
  FIsHeld.assign(FRows.size(), kOwnRow);
  std::vector<TDataValue>().swap(FFlat);
  FHeld = FRows.size();
  FHint = 0;
}

void TEngineCursor::TAheadRows::AssignFlat(std::vector<Int64>& keys, std::vector<TDataValue>& values,
                                           std::size_t width, std::vector<TRow>& spare, std::size_t maxSpare) {
  // The entries' room stays: a scan after a scan holds as many rows again.
  for (std::size_t i = 0; i < FRows.size() && spare.size() < maxSpare; ++i)
    if (FIsHeld[i] == kOwnRow && !FRows[i].second.empty()) spare.push_back(std::move(FRows[i].second));
  FRows.clear();
  FRows.reserve(keys.size());
  for (const Int64 key : keys) FRows.emplace_back(key, TRow());
  FIsHeld.assign(FRows.size(), kFlat);
  FFlat.swap(values);
  FWidth = width;
  FHeld = FRows.size();
  keys.clear();
  values.clear();
}

// --- the stretch

void TEngineCursor::ClearStretch() {
  FKeys.clear();
  FFirstId = 0;
  FIdsValid = false;
  FAtBof = FAtEof = false;
  FStart = -1;
  FAhead.clear();
  FStoredKeys.clear();
  FLastRead = -2;
  FBlockRows = kFirstBlockRows;
  DropReadAhead();
}

void TEngineCursor::Remember(Int64 key, const TRow& row) {
  // Rows a search found but nobody went to are not kept beyond a few blocks.
  if (FAhead.Entries() >= 4 * kBlockRows) FAhead.clear();
  FAhead.Put(key, row);
}

void TEngineCursor::StretchAt(Int64 key, TRow row) {
  // The row's stored key parts stay known: the stretch grows from them,
  // also once another connection deleted the row.
  const auto noted = FStoredKeys.find(key);
  std::vector<TDataValue> parts;
  const bool known = noted != FStoredKeys.end();
  if (known) parts = std::move(noted->second);
  ClearStretch();
  if (known) FStoredKeys.emplace(key, std::move(parts));
  FKeys.push_back(key);
  FAhead.Put(key, std::move(row));
  SetCurrent(0);
}

void TEngineCursor::SetCurrent(long slot) {
  FPlace = kOn;
  FCurrent = FKeys[slot];
  FCurrentId = FFirstId + slot;
}

long TEngineCursor::SlotOf(Int64 key) const {
  // The rows the dataset asks for lie around the cursor's.
  const long current = FCurrentId - FFirstId;
  const long from = std::max(0L, current - kNearSlots), to = std::min(Size(), current + kNearSlots);
  for (long s = from; s < to; ++s)
    if (FKeys[s] == key) return s;
  // The key index covers the ids [FIdsFirst, FIdsEnd); the keys the stretch
  // gained at either end since are sorted by themselves and merged in, so a
  // walk that grows the stretch block by block never sorts it all again.
  const long first = FFirstId, end = FFirstId + Size();
  if (!FIdsValid || FIdsFirst < first || FIdsEnd > end) {
    FIds.clear();
    FIdsFirst = FIdsEnd = first;
    FIdsValid = true;
  }
  if (FIdsFirst > first || FIdsEnd < end) {
    const auto known = static_cast<std::ptrdiff_t>(FIds.size());
    for (long id = first; id < FIdsFirst; ++id) FIds.emplace_back(FKeys[id - first], id);
    for (long id = FIdsEnd; id < end; ++id) FIds.emplace_back(FKeys[id - first], id);
    std::sort(FIds.begin() + known, FIds.end());
    std::inplace_merge(FIds.begin(), FIds.begin() + known, FIds.end());
    FIdsFirst = first;
    FIdsEnd = end;
  }
  const auto it = std::lower_bound(FIds.begin(), FIds.end(), std::pair<Int64, long>(key, LONG_MIN));
  return it != FIds.end() && it->first == key ? it->second - FFirstId : -1;
}

int TEngineCursor::NextBlockRows() {
  const int rows = std::max(FBlockRows, kFirstBlockRows);
  // A server's block costs a round trip: its blocks grow larger.
  FBlockRows = std::min(FConnection && !FConnection->OrdersLikeEngine() ? kServerBlockRows : kFileBlockRows, rows * 2);
  return rows;
}

bool TEngineCursor::GrowForward(const TRow* after, Int64 afterKey) {
  if (FAtEof) return false;
  const int limit = NextBlockRows();
  std::vector<std::pair<Int64, TRow>> block;
  if (after) {
    DropReadAhead();
    const std::vector<TDataValue> parts = StoredKeyParts(afterKey, *after);
    block = FetchBlock(&parts, afterKey, true, false, FOrder.size() + 1, limit, true);
  } else if (FKeys.empty()) {
    block = FetchBlock(nullptr, 0, true, false, 0, limit, true);
    FAtBof = true;
    FStart = 0;
  } else {
    DropGoneEnd(true);
    const std::vector<TDataValue> parts = StoredKeyPartsOf(FKeys.back());
    if (!TakeReadAhead(parts, FKeys.back(), limit, block))
      block = FetchBlock(&parts, FKeys.back(), true, false, FOrder.size() + 1, limit, true);
  }
  if (static_cast<int>(block.size()) < limit) {
    FAtEof = true;
    EndReadAhead();
  }
  if (block.empty()) return false;
  for (const auto& entry : block) FKeys.push_back(entry.first);
  FAhead.Assign(block, FSpareRows, kSpareRows);
  FBlockRoom = std::move(block);
  if (!FAtEof) StartReadAhead();
  return true;
}

void TEngineCursor::ForgetBehind(bool forward) {
  // A long walk forgets the rows far behind it: the stretch's memory stays
  // the same however many rows the walk passes.
  if (!FWindowed || FPlace != kOn || Size() <= kMaxStretchRows) return;
  const long slot = FCurrentId - FFirstId;
  if (forward) {
    const long drop = std::min(Size() - kMaxStretchRows / 2, slot);
    if (drop <= 0) return;
    FKeys.erase(FKeys.begin(), FKeys.begin() + drop);
    FFirstId += drop;
    FAtBof = false;
    if (FStart >= 0) FStart += drop;
  } else {
    const long drop = std::min(Size() - kMaxStretchRows / 2, Size() - 1 - slot);
    if (drop <= 0) return;
    FKeys.erase(FKeys.end() - drop, FKeys.end());
    FAtEof = false;
  }
  // The key index forgets them too: ids of the forgotten rows may come back for others.
  if (FIdsValid) {
    const long first = FFirstId, end = FFirstId + Size();
    std::erase_if(FIds, [first, end](const std::pair<Int64, long>& p) { return p.second < first || p.second >= end; });
    FIdsFirst = std::clamp(FIdsFirst, first, end);
    FIdsEnd = std::clamp(FIdsEnd, first, end);
  }
}

void TEngineCursor::DropGoneEnd(bool back) {
  // A block goes on from the stored key parts of the row at the stretch's
  // end. Where they were forgotten and another connection deleted the row,
  // the row before it is the end (the cursor's own row stays).
  while (FKeys.size() > 1) {
    const Int64 key = back ? FKeys.back() : FKeys.front();
    if (KnowsStoredKey(key) || (FPlace == kOn && FCurrent == key)) return;
    if (TRow row; ReadRow(key, row)) return;
    if (back) {
      FKeys.pop_back();
    } else {
      FKeys.pop_front();
      ++FFirstId;
    }
    FIdsValid = false;
    FCount = -1;
    FCountAbove = -1;
  }
}

bool TEngineCursor::GrowBackward() {
  if (FAtBof) return false;
  const int limit = NextBlockRows();
  std::vector<std::pair<Int64, TRow>> block;
  if (FKeys.empty()) {
    block = FetchBlock(nullptr, 0, false, false, 0, limit, true);
    FAtEof = true;
    if (FCount >= 0) FStart = FCount;
  } else {
    DropGoneEnd(false);
    const std::vector<TDataValue> parts = StoredKeyPartsOf(FKeys.front());
    block = FetchBlock(&parts, FKeys.front(), false, false, FOrder.size() + 1, limit, true);
  }
  if (static_cast<int>(block.size()) < limit) FAtBof = true;
  if (FStart >= 0) FStart -= static_cast<long>(block.size());
  if (FAtBof) FStart = 0;
  if (block.empty()) return false;
  for (const auto& entry : block) FKeys.push_front(entry.first);
  FFirstId -= static_cast<long>(block.size());
  FAhead.Assign(block, FSpareRows, kSpareRows);
  FBlockRoom = std::move(block);
  return true;
}

// --- reading rows

TEngineStatement& TEngineCursor::ReadStatement() {
  if (!FRead) {
    String list;
    for (const String& c : FColumns) list += (list.empty() ? u"" : u", ") + FConnection->QuoteName(c);
    FRead = FConnection->Prepare(u"SELECT " + list + u" FROM " + FConnection->QuoteName(FTable) + u" WHERE " +
                                KeyMatch());
  }
  return *FRead;
}

bool TEngineCursor::ReadAhead(long slot, int direction) {
  const int size = std::clamp(FReadAheadSize, 0, kReadAheadSizes - 1);
  const int rows = kReadAheadRows << size;
  if (FConnection->OrdersLikeEngine()) FReadAheadSize = std::min(size + 1, kReadAheadSizes - 1);
  const long first = direction > 0 ? slot : std::max(0L, slot - rows + 1);
  const long last = std::min(Size() - 1, first + rows - 1);
  std::unique_ptr<TEngineStatement>& read = FReadBlocks[static_cast<std::size_t>(size)];
  if (!read) {
    String list, marks;
    for (const String& c : FColumns) list += u", " + FConnection->QuoteName(c);
    String where;
    if (TupleKeyed()) {
      // Rows named by several values: one condition per key.
      for (int i = 0; i < rows; ++i) where += (i ? u" OR (" : u"(") + KeyMatch() + u")";
    } else {
      for (int i = 0; i < rows; ++i) marks += i ? u", ?" : u"?";
      where = FConnection->QuoteName(FKeyColumn) + u" IN (" + marks + u")";
    }
    read = FConnection->Prepare(u"SELECT " + KeyList() + list + u" FROM " + FConnection->QuoteName(FTable) +
                                u" WHERE " + where);
  }
  TEngineStatement* const reader = read.get();
  reader->Reset();
  // The places past the last key repeat it, a value of the key column's own type.
  for (int i = 0, next = 1; i < rows; ++i) next = BindKey(*reader, next, FKeys[std::min(first + i, last)]);
  std::vector<std::pair<Int64, TRow>> block;
  block.swap(FBlockRoom);
  block.clear();
  try {
    while (reader->Step()) {
      if (!TupleKeyed() && !reader->Column(0).IsInt()) continue;
      const Int64 key = ReadKey(*reader, 0);
      NoteStoredKey(key, *reader, KeyWidth(), false);
      TRow row = ReadFieldRow(*reader, KeyWidth(), FTypes, FSpareRows);
      block.emplace_back(key, std::move(row));
    }
  } catch (...) {
    reader->Reset();
    FAhead.clear();
    throw;
  }
  reader->Reset();
  FAhead.Assign(block, FSpareRows, kSpareRows);
  FBlockRoom = std::move(block);
  return true;
}

bool TEngineCursor::ReadRow(Int64 key, std::vector<TDataValue>& values) {
  if (FStream) {
    if (key != FStreamPos || !FStreamRowValid) return false;
    values = FStreamRow;
    return true;
  }
  if (!FConnection) {
    if (key < 1 || key > static_cast<Int64>(QueryRowCount())) return false;
    values = QueryRow(static_cast<std::size_t>(key - 1));
    return true;
  }
  if (const std::size_t entry = FAhead.Find(key); entry != TAheadRows::npos) {
    FAhead.CopyRow(entry, values);
    return true;
  }
  return ReadSingleRow(key, values);
}

bool TEngineCursor::ReadRowAt(long slot, std::vector<TDataValue>& values) {
  const Int64 key = FKeys[slot];
  if (!FConnection) return ReadRow(key, values);
  const long id = FFirstId + slot;
  const long last = FLastRead;
  FLastRead = id;
  // A walk takes each row read ahead once; it is read again by key if asked for again.
  const bool walking = id == last + 1 || id == last - 1;
  if (!walking) FReadAheadSize = 0;
  auto take = [&](std::size_t entry) {
    if (walking)
      FAhead.Take(entry, values);
    else
      FAhead.CopyRow(entry, values);
  };
  if (const std::size_t entry = FAhead.Find(key); entry != TAheadRows::npos) {
    take(entry);
    return true;
  }
  // A walk from the row read last reads the next block in its direction.
  if (walking) {
    ReadAhead(slot, static_cast<int>(id - last));
    if (const std::size_t entry = FAhead.Find(key); entry != TAheadRows::npos) {
      take(entry);
      return true;
    }
    return false;
  }
  return ReadSingleRow(key, values);
}

bool TEngineCursor::ReadSingleRow(Int64 key, std::vector<TDataValue>& values) {
  TEngineStatement& read = ReadStatement();
  read.Reset();
  BindKey(read, 1, key);
  if (!read.Step()) {
    read.Reset();
    return false;
  }
  values.resize(FColumns.size());
  for (std::size_t i = 0; i < FColumns.size(); ++i)
    values[i] = EngineValueToField(read.Column(static_cast<int>(i)), FTypes[i]);
  NoteStoredKey(key, read, 0, false);
  read.Reset();
  return true;
}

