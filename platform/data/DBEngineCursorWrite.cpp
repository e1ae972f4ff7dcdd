// The engine's cursor, writing: a row inserted, updated or deleted in one
// transaction, read back before it commits, and placed in the keyset.
#include "platform/data/DBEngineCursorInternal.h"
#include "platform/rtl/SysUtilsFormat.h"

using namespace dbengine_cursor;  // NOLINT: the cursor's own helpers

// --- writing

namespace {
template <typename F>
void InTransaction(TEngineConnection& connection, F&& work) {
  connection.Begin();
  try {
    work();
    connection.Commit();
  } catch (...) {
    try {
      connection.Rollback();
    } catch (...) {
    }
    throw;
  }
}
}  // namespace

namespace {
// Forgets the stored key parts noted for a row whose write did not commit.
struct TForgetNotedKey {
  std::unordered_map<Int64, std::vector<TDataValue>>& Keys;
  Int64 Key;
  bool Armed = false;
  ~TForgetNotedKey() {
    if (Armed) Keys.erase(Key);
  }
};

[[noreturn]] void RecordChanged(const String& table) {
  throw EDBEngineError(EngineErrorRecordChanged, Format(SRecordChanged, {table}));
}
}  // namespace

TDataValue TEngineCursor::StoredValue(std::size_t slot, const TDataValue& value) const {
  if (value.IsDecimal() && !FConnection->StoresDecimalExactly(value.DecimalText()))
    throw EDatabaseError(Format(SDecimalNotExact, {value.DecimalText(), FColumns[slot]}));
  return FConnection->ToStored(value, FTypes[slot]);
}

void TEngineCursor::ReadStoredRow(Int64 key, std::vector<TDataValue>& row) {
  // The row as stored, read in the write's transaction: a row that cannot
  // be read back (a column another connection renamed) is not kept. Its
  // key parts are noted anew, as the row is placed anew.
  FStoredKeys.erase(key);
  if (!ReadSingleRow(key, row)) RaiseEngineError(EngineErrorNoCurrentRecord, FTable);
}

Int64 TEngineCursor::Insert(const std::vector<TDataValue>& values, const std::vector<bool>& write,
                            std::vector<TDataValue>& row) {
  if (!FConnection) throw EDatabaseError(SDataSetReadOnly);
  FAhead.clear();
  String names, marks;
  std::vector<int> slots;
  for (std::size_t i = 0; i < FColumns.size(); ++i) {
    // A column nobody gave a value takes the back end's default (an
    // auto-increment column its next number).
    if ((i < write.size() && !write[i]) || FDefs[static_cast<int>(i)].ReadOnly) continue;
    if (FTypes[i] == ftAutoInc && values[i].IsNull()) continue;
    names += (names.empty() ? u"" : u", ") + FConnection->QuoteName(FColumns[i]);
    marks += marks.empty() ? u"?" : u", ?";
    slots.push_back(static_cast<int>(i));
  }
  std::vector<TDataValue> stored;
  for (int slot : slots) {
    stored.push_back(StoredValue(slot, values[slot]));
    if (IsDateTimeFieldType(FTypes[slot]) && values[slot].IsNumber())
      stored.back() = FConnection->ToWritten(values[slot], FTypes[slot],
                                                FConnection->StoredFormSample(FTable, FColumns[slot]));
  }
  const String sql = slots.empty() ? u"INSERT INTO " + FConnection->QuoteName(FTable) + u" DEFAULT VALUES"
                                   : u"INSERT INTO " + FConnection->QuoteName(FTable) + u" (" + names +
                                         u") VALUES (" + marks + u")";
  Int64 key = 0;
  // A key column given a value keeps it; otherwise the back end numbers the row.
  const auto given =
      std::find_if(FColumns.begin(), FColumns.end(), [this](const String& c) { return SameText(c, FKeyColumn); });
  const TDataValue& value =
      TupleKeyed() || given == FColumns.end() ? TDataValue() : values[given - FColumns.begin()];
  TForgetNotedKey forget{FStoredKeys, key};
  InTransaction(*FConnection, [&] {
    // The statement answers the key the row got where the back end can
    // (INSERT ... RETURNING; SQL Server's batch the number of an identity key).
    std::unique_ptr<TEngineStatement> statement;
    if (!value.IsInt())
      statement = FConnection->PrepareInsertReturning(sql, TupleKeyed() ? FKeyColumns : std::vector<String>{FKeyColumn});
    const bool answersTuple = TupleKeyed() && statement;
    const bool numbered = std::any_of(FKeyColumnSlots.begin(), FKeyColumnSlots.end(),
                                      [this](int slot) { return slot >= 0 && FTypes[slot] == ftAutoInc; });
    if (!statement && !value.IsInt() && (!TupleKeyed() || numbered))
      statement = FConnection->PrepareInsertReturningKey(sql);
    const bool answersKey = statement != nullptr;
    if (!statement) statement = FConnection->Prepare(sql);
    for (std::size_t i = 0; i < slots.size(); ++i) statement->Bind(static_cast<int>(i) + 1, stored[i]);
    const bool answered = statement->Step();
    if (TupleKeyed()) {
      const TDataValue number = answersKey && !answersTuple && answered ? statement->Column(0) : TDataValue();
      key = NewTupleKey(*statement, answersTuple && answered, number, slots, stored);
    } else if (value.IsInt()) {
      key = value.Int();
    } else if (answersKey) {
      // The statement answered the key itself; none (a table without an
      // identity column) leaves the new record unknown.
      const TDataValue k = answered ? statement->Column(0) : TDataValue();
      if (!k.IsInt()) RaiseEngineError(EngineErrorNoCurrentRecord, u"Schlüssel des neuen Datensatzes");
      key = k.Int();
    } else {
      key = FConnection->LastInsertKey(*statement);
    }
    statement.reset();
    forget.Key = key;
    forget.Armed = true;
    ReadStoredRow(key, row);
  });
  forget.Armed = false;
  // The stored key parts were noted as the row was read back: a walk goes
  // on from them even once another connection deleted the row.
  if (FWindowed) FCount = -1;
  FCountAbove = -1;
  return key;
}

int TEngineCursor::RowKeyColumnSlot() {
  if (FRowKeyColumnSlot != -2) return FRowKeyColumnSlot;
  FRowKeyColumnSlot = -1;
  if (TupleKeyed()) return FRowKeyColumnSlot;
  // SQLite's rowid goes by the name of its INTEGER PRIMARY KEY column; a server's key column is named.
  String name = FKeyColumn;
  for (const TEngineColumn& column : FConnection->Columns(FTable))
    if (column.RowKey) name = column.Name;
  for (std::size_t i = 0; i < FColumns.size(); ++i)
    if (SameText(FColumns[i], name)) FRowKeyColumnSlot = static_cast<int>(i);
  return FRowKeyColumnSlot;
}

void TEngineCursor::RenameRowKey(Int64 from, Int64 to) {
  FAhead.Erase(from);
  FAhead.Erase(to);
  FStoredKeys.erase(from);
  FStoredKeys.erase(to);
  long slot = SlotOf(from);
  if (slot < 0) return;
  if (const long other = SlotOf(to); other >= 0 && other != slot) {
    const long currentSlot = FCurrentId - FFirstId;
    FKeys.erase(FKeys.begin() + other);
    FIdsValid = false;
    if (FCount > 0) --FCount;
    if (other < slot) --slot;
    if (FPlace == kOn) SetCurrent(currentSlot > other ? currentSlot - 1 : currentSlot);
  }
  FKeys[slot] = to;
  FIdsValid = false;
  if (FPlace == kOn && FCurrent == from) FCurrent = to;
}

namespace {
// SQLite's affinity of a column declared so: whether "column = ?" with a value
// of that kind finds the row that stores it (an integer, a text) as it is.
bool FindsStoredAsIs(const String& declared, const TDataValue& value) {
  const String type = UpperCase(declared);
  if (type.find(u"INT") != String::npos) return value.IsInt();
  if (type.find(u"CHAR") != String::npos || type.find(u"CLOB") != String::npos || type.find(u"TEXT") != String::npos)
    return value.IsString();
  return false;
}
}  // namespace

Int64 TEngineCursor::FindWrittenRow(Int64 key, const std::vector<TDataValue>& read) {
  if (!FRenumbered || read.empty()) return key;
  // The declared key's values name the row, unless the record showed a Null
  // in one (a primary key other than an INTEGER one may hold Nulls).
  std::vector<int> slots = FDeclaredKeySlots;
  if (std::any_of(slots.begin(), slots.end(),
                  [&read](int slot) { return static_cast<std::size_t>(slot) >= read.size() || read[slot].IsNull(); }))
    slots.clear();
  if (slots.empty())
    for (std::size_t i = 0; i < std::min(read.size(), FColumns.size()); ++i) slots.push_back(static_cast<int>(i));
  auto holds = [&](const TEngineStatement& statement, int first) {
    for (const int slot : slots)
      if (!(EngineValueToField(statement.Column(first + slot), FTypes[slot]) == read[slot])) return false;
    return true;
  };
  // Mostly the row is where it was read.
  TEngineStatement& at = ReadStatement();
  at.Reset();
  BindKey(at, 1, key);
  const bool there = at.Step() && holds(at, 0);
  at.Reset();
  if (there) return key;
  // Else the first row that holds those values (of two equal in every value,
  // the one another program would write too: either leaves the table the
  // same). Where SQLite finds a value as stored, it narrows the search.
  const std::vector<TEngineColumn> columns = FConnection->Columns(FTable);
  String where;
  std::vector<TDataValue> binds;
  for (const int slot : slots) {
    const auto column = std::find_if(columns.begin(), columns.end(),
                                     [&](const TEngineColumn& c) { return SameText(c.Name, FColumns[slot]); });
    if (column == columns.end() || !FindsStoredAsIs(column->DeclaredType, read[slot])) continue;
    where += (where.empty() ? u" WHERE " : u" AND ") + FConnection->QuoteName(FColumns[slot]) + u" = ?";
    binds.push_back(read[slot]);
  }
  auto search = FConnection->Prepare(u"SELECT " + FConnection->QuoteName(FKeyColumn) + u", " + SelectList(false) +
                                     u" FROM " + FConnection->QuoteName(FTable) + where + u" ORDER BY 1");
  for (std::size_t i = 0; i < binds.size(); ++i) search->Bind(static_cast<int>(i) + 1, binds[i]);
  while (search->Step())
    if (holds(*search, 1)) return search->Column(0).Int();
  RecordChanged(FTable);
}

Int64 TEngineCursor::Update(Int64 key, const std::vector<TDataValue>& values, const std::vector<bool>& write,
                            const std::vector<TDataValue>& read, std::vector<TDataValue>& row) {
  if (!FConnection) throw EDatabaseError(SDataSetReadOnly);
  // A key this cursor never gave (a caller's stale bookmark) names no row.
  if (TupleKeyed() && (key < 1 || key > static_cast<Int64>(FTuples.size()))) RecordChanged(FTable);
  FAhead.clear();
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < FColumns.size(); ++i)
    if (i < write.size() && write[i] && !FDefs[static_cast<int>(i)].ReadOnly) slots.push_back(i);
  std::vector<TDataValue> stored;
  for (std::size_t slot : slots) stored.push_back(StoredValue(slot, values[slot]));
  // An edit of the column that is the row key: the row is read back, and named from then on, by its new value.
  Int64 newKey = key;
  if (const int keySlot = slots.empty() ? -1 : RowKeyColumnSlot(); keySlot >= 0)
    for (std::size_t i = 0; i < slots.size(); ++i)
      if (static_cast<int>(slots[i]) == keySlot && stored[i].IsInt()) newKey = stored[i].Int();
  // Kept while the post is refused: a walk goes on from the row as it was
  // read. Once written, the row read back notes the parts it stores now;
  // those of a write that failed at its commit are forgotten.
  TForgetNotedKey forget{FStoredKeys, key};
  // An edit of the key that did not commit: the record's key names the row by its old values again.
  struct TRestoreKey {
    TEngineCursor& Cursor;
    Int64 Key;
    std::vector<TDataValue> Values;
    ~TRestoreKey() {
      if (!Values.empty()) Cursor.RenameTupleKey(Key, std::move(Values));
    }
  } restore{*this, key, {}};
  Int64 found = key;
  InTransaction(*FConnection, [&] {
    found = FindWrittenRow(key, read);
    if (found != key) newKey = found;
    // The row as it is now, locked until the transaction ends: each column
    // to write must still hold what the record showed. A column the engine
    // could not read compares by its stored text.
    // Without a clause that locks the row, it is the statement that reads the row back afterwards.
    const String lock = FConnection->LockRowsClause();
    std::unique_ptr<TEngineStatement> locking;
    if (!lock.empty())
      locking = FConnection->Prepare(u"SELECT " + SelectList(false) + u" FROM " + FConnection->QuoteName(FTable) +
                                     u" WHERE " + KeyMatch() + lock);
    TEngineStatement* const current = locking ? locking.get() : &ReadStatement();
    struct TDone {
      TEngineStatement* Statement;
      ~TDone() {
        if (Statement) Statement->Reset();
      }
    } done{current};
    current->Reset();
    BindKey(*current, 1, found);
    if (!current->Step()) RecordChanged(FTable);
    std::vector<TDataValue> raw;
    for (std::size_t slot : slots) {
      raw.push_back(current->Column(static_cast<int>(slot)));
      // A date goes back in the form the row holds it, or the column where the row holds none.
      if (IsDateTimeFieldType(FTypes[slot]) && values[slot].IsNumber())
        stored[raw.size() - 1] = FConnection->ToWritten(
            values[slot], FTypes[slot],
            raw.back().IsString() ? raw.back() : FConnection->StoredFormSample(FTable, FColumns[slot]));
      const TDataValue now = EngineValueToField(raw.back(), FTypes[slot]);
      const TDataValue& was = slot < read.size() ? read[slot] : TDataValue();
      if (!(now == was)) RecordChanged(FTable);
    }
    current->Reset();
    done.Statement = nullptr;
    locking.reset();
    if (slots.empty()) {
      ReadStoredRow(found, row);
      return;
    }
    // Only the assigned columns, and only while they hold what was read. A
    // back end that counts only the rows it changed could not tell a row the
    // WHERE missed from one already holding the values: there the lock of the
    // read above is the check, as it is where the transaction holds the
    // whole database.
    const bool check = FConnection->CountsMatchedRows() && !FConnection->WritesHoldDatabase();
    String sets, where = KeyMatch();
    std::vector<TDataValue> binds = stored;
    if (TupleKeyed())
      binds.insert(binds.end(), FTuples[key - 1].begin(), FTuples[key - 1].end());
    else
      binds.push_back(TDataValue(found));
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const String column = FConnection->QuoteName(FColumns[slots[i]]);
      sets += (sets.empty() ? u"" : u", ") + column + u" = ?";
      if (!check) continue;
      if (raw[i].IsNull()) {
        where += u" AND " + column + u" IS NULL";
      } else {
        where += u" AND " + column + u" = ?";
        binds.push_back(raw[i]);
      }
    }
    auto statement = FConnection->Prepare(u"UPDATE " + FConnection->QuoteName(FTable) + u" SET " + sets + u" WHERE " + where);
    for (std::size_t i = 0; i < binds.size(); ++i) statement->Bind(static_cast<int>(i) + 1, binds[i]);
    statement->Step();
    if (check && statement->Changes() == 0) RecordChanged(FTable);
    statement.reset();
    // A key the edit changed names the row from now on: the record's key
    // stands for the new values, which the server stores (its form of them).
    if (TupleKeyed()) {
      std::vector<TDataValue> tuple = FTuples[key - 1];
      bool moved = false;
      for (std::size_t i = 0; i < slots.size(); ++i)
        for (std::size_t part = 0; part < FKeyColumnSlots.size(); ++part)
          if (FKeyColumnSlots[part] == static_cast<int>(slots[i])) {
            tuple[part] = stored[i];
            moved = true;
          }
      if (moved) {
        std::vector<TDataValue> now = StoredTuple(tuple);
        restore.Values = FTuples[key - 1];
        RenameTupleKey(key, std::move(now));
      }
    }
    forget.Key = newKey;
    ReadStoredRow(newKey, row);
    forget.Armed = true;
  });
  forget.Armed = false;
  restore.Values.clear();
  if (newKey != key) RenameRowKey(key, newKey);
  if (FWindowed) FCount = -1;
  FCountAbove = -1;
  return newKey;
}

void TEngineCursor::Delete(Int64 key, const std::vector<TDataValue>* read) {
  if (!FConnection) throw EDatabaseError(SDataSetReadOnly);
  // The row as it was finds the one after it when the stretch ends with it.
  TRow gone;
  const bool haveGone = FWindowed && ReadRow(key, gone);
  FAhead.clear();
  Int64 found = key;
  InTransaction(*FConnection, [&] {
    // Without the values the record showed, a row is found by its key alone.
    if (read) found = FindWrittenRow(key, *read);
    auto statement = FConnection->Prepare(u"DELETE FROM " + FConnection->QuoteName(FTable) + u" WHERE " + KeyMatch());
    BindKey(*statement, 1, found);
    statement->Step();
    if (statement->Changes() == 0 && FConnection->RefusesDeleteOfGoneRow()) RecordChanged(FTable);
  });
  // The row deleted went by another number: an entry of the stretch that has it names no row now.
  if (found != key) {
    FStoredKeys.erase(found);
    if (const long other = SlotOf(found); other >= 0) {
      const long currentSlot = FCurrentId - FFirstId;
      FKeys.erase(FKeys.begin() + other);
      FIdsValid = false;
      if (FCount > 0) --FCount;
      if (FPlace == kOn && currentSlot != other) SetCurrent(currentSlot > other ? currentSlot - 1 : currentSlot);
    }
  }
  FCountAbove = -1;
  const long slot = SlotOf(key);
  if (slot < 0) {
    // A row outside the stretch: where it stood is not known here.
    if (FWindowed) {
      FCount = -1;
      if (!FAtBof) FStart = -1;
    }
    return;
  }
  const bool current = FPlace == kOn && FCurrent == key;
  const long currentSlot = FCurrentId - FFirstId;
  FKeys.erase(FKeys.begin() + slot);
  FIdsValid = false;
  if (FCount > 0) --FCount;
  if (current)
    Settle(slot, haveGone ? &gone : nullptr, key);
  else if (FPlace == kOn)
    SetCurrent(currentSlot > slot ? currentSlot - 1 : currentSlot);
}

void TEngineCursor::Settle(long slot, const TRow* gone, Int64 goneKey) {
  if (slot < Size()) {
    SetCurrent(slot);
    return;
  }
  // The row left the end of the stretch: the next one is read after it.
  const bool grew = FKeys.empty() ? gone && GrowForward(gone, goneKey) : GrowForward();
  if (grew && slot < Size()) {
    SetCurrent(slot);
    return;
  }
  FPlace = kEof;
}

bool TEngineCursor::Place(Int64 key, const std::vector<TDataValue>& values) {
  long old = SlotOf(key);
  const long cursorSlot = FPlace == kOn ? FCurrentId - FFirstId : FPlace == kEof ? Size() : 0;
  if (old >= 0) {
    FKeys.erase(FKeys.begin() + old);
    FIdsValid = false;
    if (!FWindowed) FCount = Size();
  } else {
    old = std::min(cursorSlot, Size());
  }
  if (FWindowed) {
    FCount = -1;
    if (!FAtBof) FStart = -1;
  }
  FCountAbove = -1;
  if (!Accepts(values)) {
    Settle(old, nullptr, key);
    return false;
  }
  long pos;
  if (FOrder.empty() && !FWindowed) {
    // Without an index rows go in key order.
    pos = static_cast<long>(std::lower_bound(FKeys.begin(), FKeys.end(), key,
                                             [this](Int64 a, Int64 b) { return KeyBefore(a, b); }) -
                            FKeys.begin());
  } else {
    long lo = 0, hi = Size();
    TRow row;
    // A row of a stretch compares where a block placed it (its noted key
    // parts): another connection may have moved it in the order since.
    const bool noted = FWindowed && !OrderIsRowKey();
    while (lo < hi) {
      const long mid = lo + (hi - lo) / 2;
      const auto parts = noted ? FStoredKeys.find(FKeys[mid]) : FStoredKeys.end();
      if (parts != FStoredKeys.end()) {
        row.assign(FColumns.size(), TDataValue());
        for (std::size_t i = 0; i < FOrder.size(); ++i)
          row[FOrder[i].Slot] = EngineValueToField(parts->second[i], FTypes[FOrder[i].Slot]);
      } else if (!ReadRow(FKeys[mid], row)) {
        // Another connection deleted the row: it leaves the keyset.
        FAhead.Erase(FKeys[mid]);
        FStoredKeys.erase(FKeys[mid]);
        FKeys.erase(FKeys.begin() + mid);
        FIdsValid = false;
        if (!FWindowed) FCount = Size();
        --hi;
        continue;
      }
      if (RowBefore(row, FKeys[mid], values, key))
        lo = mid + 1;
      else
        hi = mid;
    }
    pos = lo;
  }
  // Past either end of a stretch the rows not read yet may come between.
  if (FWindowed && ((pos == 0 && !FAtBof) || (pos == Size() && !FAtEof))) {
    StretchAt(key, values);
    return true;
  }
  FKeys.insert(FKeys.begin() + pos, key);
  FIdsValid = false;
  if (!FWindowed) FCount = Size();
  SetCurrent(pos);
  return true;
}

std::size_t TEngineCursor::KeysetBytes() const {
  return FKeys.size() * sizeof(Int64) + FIds.capacity() * sizeof(std::pair<Int64, long>);
}
