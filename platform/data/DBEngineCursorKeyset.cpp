// The engine's cursor, its keyset: read whole, sorted here when the back end
// orders otherwise, or narrowed to a range through the index; counted; walked
// forward and back past rows another connection removed; and searched by
// value. The cursor itself is in DBEngineCursor.cpp.
#include <string_view>

#include "platform/data/DBEngineCursorInternal.h"
#include "platform/rtl/SysUtilsFormat.h"

using namespace dbengine_cursor;  // NOLINT: the cursor's own helpers

namespace {

// A read transaction of the back end that searches share, ended as it goes
// out of scope: the local tables' files are looked at once for all of them.
struct TSharedReads {
  TEngineConnection* Connection;
  bool Began;
  ~TSharedReads() {
    if (Began) {
      try {
        Connection->EndReads();
      } catch (...) {
      }
    }
  }
};

}  // namespace

void TEngineCursor::EndScan() {
  FScanRecord = nullptr;
  FScanStatement = nullptr;
  if (FScanRowRead) FScanRowRead->Reset();
  FScanRowRead = nullptr;
  FScanColumns.clear();
  FScanKeyColumn = -1;
  FScanByPlace = false;
}

void TEngineCursor::LoadAll() {
  FKeys.clear();
  FIdsValid = false;
  FAtBof = FAtEof = true;
  FStart = 0;
  if (!FConnection) {
    // Straight into the keyset, which grows without copying itself.
    const std::size_t rows = QueryRowCount();
    const bool test = FHasRange || AnyActiveFilter();
    for (std::size_t i = 0; i < rows; ++i)
      if (!test || Accepts(QueryRow(i))) FKeys.push_back(static_cast<Int64>(i) + 1);
    if (!FOrder.empty())
      std::stable_sort(FKeys.begin(), FKeys.end(),
                       [this](Int64 a, Int64 b) { return RowBefore(QueryRow(a - 1), a, QueryRow(b - 1), b); });
    FCount = Size();
    return;
  }
  if (!FNarrow.empty()) {
    LoadNarrowed();
    return;
  }
  // A key that is a column of the table is read from that column, not selected twice.
  const int keySlot = KeySlot();
  const int first = keySlot < 0 ? KeyWidth() : 0;
  // The back end's order is taken when it is the fields' order; otherwise the rows are sorted here.
  const bool backEndOrder = FConnection->OrdersLikeEngine() && !FSortHere;
  // Where the back end orders as the engine does, it also leaves out the rows
  // outside the range, so that a range of an index needs no walk of the whole table.
  std::vector<TDataValue> binds;
  String range = backEndOrder ? RangeCondition(binds) : String();
  // The filters' terms leave out, in the back end, rows the filters would drop.
  const String terms = FilterTermsCondition(binds);
  if (!terms.empty()) range = range.empty() ? terms : u"(" + range + u") AND " + terms;
  // When every filter reads by field, a row's values are decoded as the
  // filters ask for them (the range's key parts always): most rows are
  // tested on a field or two and then dropped. Rows kept for sorting here
  // need all of them.
  const bool byField = backEndOrder && AnyActiveFilter() &&
                       std::all_of(FFilters.begin(), FFilters.end(),
                                   [](const TFilterEntry& f) { return !f.Active || f.ReadsByField; });
  // Every column a row returns costs the back end time on every row, more
  // than testing it does: such a scan selects the key and the columns the
  // filters read in the scan before with the same filters (all of them the
  // first time). A column a filter asks for beyond those is read with the
  // row, by its key, and selected from the next scan on.
  std::vector<int> columnOf;
  if (byField && FScanWanted.size() == FColumns.size() &&
      std::find(FScanWanted.begin(), FScanWanted.end(), 0) != FScanWanted.end()) {
    columnOf.assign(FColumns.size(), -1);
    // The key's columns come first.
    int column = KeyWidth();
    for (std::size_t slot = 0; slot < FColumns.size(); ++slot) {
      const bool keyPart =
          FHasRange && std::any_of(FOrder.begin(), FOrder.end(), [slot](const TEngineKeyPart& part) {
            return part.Slot == static_cast<int>(slot);
          });
      if (FScanWanted[slot] || keyPart) columnOf[slot] = column++;
    }
  }
  // A back end that runs the filters itself answers the rows kept only, read
  // whole; not where a row may hold blobs, which the walk may never ask for.
  const auto blob = [](TFieldType type) {
    return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftFmtMemo || type == ftWideMemo ||
           type == ftOraBlob || type == ftOraClob || type == ftTypedBinary;
  };
  if (byField && std::none_of(FTypes.begin(), FTypes.end(), blob)) {
    if (const char* const function = FConnection->RowTestFunction()) {
      LoadTested(function, range, binds, std::move(columnOf));
      return;
    }
  }
  String list;
  if (columnOf.empty()) {
    list = SelectList(keySlot < 0);
  } else {
    list = KeyList();
    for (std::size_t slot = 0; slot < FColumns.size(); ++slot)
      if (columnOf[slot] >= 0) list += u", " + FConnection->QuoteName(FColumns[slot]);
  }
  auto statement = FConnection->Prepare(u"SELECT " + list + u" FROM " + FConnection->QuoteName(FTable) +
                                       (range.empty() ? String() : u" WHERE " + range) +
                                       (backEndOrder ? OrderClause() : String()));
  for (std::size_t i = 0; i < binds.size(); ++i) statement->Bind(static_cast<int>(i) + 1, binds[i]);
  std::vector<std::pair<Int64, std::vector<TDataValue>>> rows;
  TRecordBuffer record;
  std::vector<TDataValue>& values = record.Values;
  values.resize(FColumns.size());
  struct TScanScope {
    TEngineCursor& Cursor;
    ~TScanScope() { Cursor.EndScan(); }
  } scanScope{*this};
  if (byField) {
    BeginFieldScan(record, columnOf);
    FScanStatement = statement.get();
    FScanFirst = first;
  }
  while (statement->Step()) {
    if (byField) {
      if (!AcceptsScanned(record, *statement)) continue;
    } else {
      statement->FieldsTo(first, FTypes, values);
      if (!Accepts(record)) continue;
    }
    // The key is read for the rows kept only: a filter drops most of them.
    const Int64 key = ReadKey(*statement, !columnOf.empty() || keySlot < 0 ? 0 : keySlot);
    if (backEndOrder)
      FKeys.push_back(key);
    else
      rows.emplace_back(key, values);
  }
  if (!rows.empty()) {
    std::stable_sort(rows.begin(), rows.end(),
                     [this](const auto& a, const auto& b) { return RowBefore(a.second, a.first, b.second, b.first); });
    for (const auto& row : rows) FKeys.push_back(row.first);
  }
  FCount = Size();
  if (byField) FScanWanted = FScanAsked;
}

void TEngineCursor::BeginFieldScan(TRecordBuffer& record, std::vector<int> columnOf) {
  FScanRecord = &record;
  FScanLoaded.assign(FColumns.size(), 0);
  FScanRow = 0;
  FScanAsked.assign(FColumns.size(), 0);
  if (columnOf.empty()) return;
  FScanRowRead =
      &Cached(u"SELECT " + SelectList(false) + u" FROM " + FConnection->QuoteName(FTable) + u" WHERE " + KeyMatch());
  FScanColumns = std::move(columnOf);
  FScanKeyColumn = 0;
  FScanRowReadAt = 0;
}

bool TEngineCursor::AcceptsScanned(TRecordBuffer& record, const TEngineStatement& values) {
  // The values of the row before stay in the record until asked for: only the
  // scan's filters see it, and they read through LoadValue.
  FScanStatement = &values;
  ++FScanTested;
  if (++FScanRow == 0) {
    FScanLoaded.assign(FColumns.size(), 0);
    FScanRow = 1;
  }
  if (FHasRange)
    for (const TEngineKeyPart& part : FOrder) LoadValue(&record, part.Slot);
  return Accepts(record);
}

void TEngineCursor::LoadTested(const char* function, const String& range, const std::vector<TDataValue>& binds,
                               std::vector<int> columnOf) {
  // The test's arguments: the columns the filters read (`columnOf` counts
  // the key's columns before them). A column they did not read in the scan
  // before is read with its row: found by place where the scan walks the
  // whole table in the order of its row key, otherwise by the key, which is
  // then the test's first argument. Every value a test gets costs the back
  // end time on every row.
  if (columnOf.empty()) {
    columnOf.resize(FColumns.size());
    for (std::size_t slot = 0; slot < FColumns.size(); ++slot) columnOf[slot] = KeyWidth() + static_cast<int>(slot);
  }
  const bool every = std::all_of(columnOf.begin(), columnOf.end(), [](int column) { return column >= 0; });
  const bool byPlace = !every && range.empty() && (FOrder.empty() || OrderIsRowKey()) && !TupleKeyed();
  const bool keyed = !every && !byPlace;
  String arguments = keyed ? KeyList() : String();
  for (std::size_t slot = 0; slot < FColumns.size(); ++slot) {
    if (columnOf[slot] < 0) continue;
    if (!arguments.empty()) arguments += u", ";
    arguments += FConnection->QuoteName(FColumns[slot]);
    if (!keyed) columnOf[slot] -= KeyWidth();
  }
  const String test = Utf8ToString(function) + u"(" + arguments + u")";
  // A key that is a column of the table is read from that column, not selected twice.
  const int keySlot = KeySlot();
  const int first = keySlot < 0 ? KeyWidth() : 0;
  auto statement = FConnection->Prepare(u"SELECT " + SelectList(keySlot < 0) + u" FROM " +
                                       FConnection->QuoteName(FTable) + u" WHERE " +
                                       (range.empty() ? test : u"(" + range + u") AND " + test) + OrderClause());
  for (std::size_t i = 0; i < binds.size(); ++i) statement->Bind(static_cast<int>(i) + 1, binds[i]);
  TRecordBuffer record;
  record.Values.resize(FColumns.size());
  struct TScanScope {
    TEngineCursor& Cursor;
    ~TScanScope() { Cursor.EndScan(); }
  } scanScope{*this};
  BeginFieldScan(record, std::move(columnOf));
  if (!keyed) FScanKeyColumn = -1;
  if (byPlace) {
    FScanRowRead = &Cached(u"SELECT " + SelectList(false) + u" FROM " + FConnection->QuoteName(FTable) + OrderClause());
    FScanRowRead->Reset();
    FScanByPlace = true;
    FScanRowFound = true;
    FScanTested = FScanWalked = 0;
  }
  struct TTested {
    TEngineCursor& Cursor;
    TRecordBuffer& Record;
    static bool Test(void* context, const TEngineStatement& values) {
      const auto& t = *static_cast<const TTested*>(context);
      return t.Cursor.AcceptsScanned(t.Record, values);
    }
  } tested{*this, record};
  const TEngineConnection::TRowTest accepts{&TTested::Test, &tested};
  struct TTestScope {
    TEngineConnection& Connection;
    const TEngineConnection::TRowTest* Before;
    ~TTestScope() { Connection.SetRowTest(Before); }
  } testScope{*FConnection, FConnection->SetRowTest(&accepts)};
  // The kept rows the walk after the scan takes first, up to a bound,
  // written over the rows the scan before held (Rebuild hands them over).
  std::vector<Int64> heldKeys;
  std::vector<TDataValue> held;
  held.swap(FHeldRoom);
  const std::size_t width = FColumns.size();
  std::size_t heldBytes = 0, used = 0;
  // As many as the scan before held: the room is taken once, not moved as it grows.
  if (held.size() < FHeldScanRows * width) held.reserve(FHeldScanRows * width);
  heldKeys.reserve(FHeldScanRows);
  // A single key is read once: its value, and whether it is a number the walk can find the row by.
  TDataValue keyRead;
  while (statement->Step()) {
    Int64 key;
    bool wholeKey = true;
    if (TupleKeyed()) {
      key = ReadKey(*statement, 0);
    } else {
      statement->ColumnTo(keySlot < 0 ? 0 : keySlot, keyRead);
      key = KeyValue(keyRead);
      wholeKey = keyRead.IsInt();
    }
    FKeys.push_back(key);
    if (heldBytes > kHeldScanBytes || !wholeKey) continue;
    NoteStoredKey(key, *statement, first, false);
    heldKeys.push_back(key);
    if (held.size() < used + width) held.resize(used + width);
    heldBytes += sizeof(std::pair<Int64, TRow>) + width * sizeof(TDataValue);
    const std::span<TDataValue> row(held.data() + used, width);
    statement->FieldsTo(first, FTypes, row);
    for (const TDataValue& value : row)
      if (value.IsString()) heldBytes += value.Str().capacity() * sizeof(Char);
    used += width;
  }
  held.resize(used);
  FCount = Size();
  FScanWanted = FScanAsked;
  FHeldScanRows = heldKeys.size();
  FAhead.AssignFlat(heldKeys, held, width, FSpareRows, kSpareRows);
  FLastRead = -2;
}

void TEngineCursor::FindNarrowing() {
  FNarrow.clear();
  FNarrowCollation.clear();
  if (!FConnection || !FConnection->OrdersLikeEngine() || FSortHere || !FHasRange || FOrder.empty()) return;
  if (FLow.empty() || FHigh.empty() || !FLow[0].IsString() || !FHigh[0].IsString()) return;
  const TEngineKeyPart& lead = FOrder[0];
  const TFieldType type = FTypes[lead.Slot];
  if (lead.BackEndOrder || (type != ftString && type != ftFixedChar && type != ftWideString)) return;
  const int which = lead.Slot * 2 + (lead.CaseInsensitive ? 1 : 0);
  auto index = FCodePointIndexes.find(which);
  if (index == FCodePointIndexes.end())
    index = FCodePointIndexes
                .emplace(which, FConnection->CodePointIndexCollation(FTable, FColumns[lead.Slot], lead.CaseInsensitive))
                .first;
  if (index->second.empty()) return;
  std::vector<String> prefixes = AnsiCollationPrefixes(FLow[0].Str(), FHigh[0].Str(), kNarrowPrefixes);
  if (lead.CaseInsensitive) {
    // The index folds ASCII letters: one prefix serves both cases.
    for (String& p : prefixes) p = LowerCase(p);
    std::sort(prefixes.begin(), prefixes.end());
    prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
  }
  FNarrow = std::move(prefixes);
  FNarrowCollation = index->second;
}

void TEngineCursor::LoadNarrowed() {
  // The scan selects the order's columns, which the index holds. Filters
  // that read by field read any other value with the row, by its key, when
  // they ask for it; other filters get the whole row.
  const bool filters = AnyActiveFilter();
  const bool byField = filters && std::all_of(FFilters.begin(), FFilters.end(),
                                              [](const TFilterEntry& f) { return !f.Active || f.ReadsByField; });
  std::vector<int> columnOf(FColumns.size(), -1);
  String list = FConnection->QuoteName(FKeyColumn);
  int columns = 1;
  for (std::size_t slot = 0; slot < FColumns.size(); ++slot) {
    const bool keyPart = std::any_of(FOrder.begin(), FOrder.end(),
                                     [slot](const TEngineKeyPart& part) { return part.Slot == static_cast<int>(slot); });
    const bool wanted = keyPart || (filters && !byField);
    if (!wanted) continue;
    list += u", " + FConnection->QuoteName(FColumns[slot]);
    columnOf[slot] = columns++;
  }
  const String column = FConnection->QuoteName(FColumns[FOrder[0].Slot]) + u" COLLATE " + FNarrowCollation;
  TEngineStatement& statement = Cached(u"SELECT " + list + u" FROM " + FConnection->QuoteName(FTable) + u" WHERE " +
                                       column + u" >= ? AND " + column + u" < ?");
  TRecordBuffer record;
  std::vector<TDataValue>& values = record.Values;
  values.resize(FColumns.size());
  struct TScanScope {
    TEngineCursor& Cursor;
    ~TScanScope() { Cursor.EndScan(); }
  } scanScope{*this};
  if (byField) {
    FScanRowRead = &Cached(u"SELECT " + SelectList(false) + u" FROM " + FConnection->QuoteName(FTable) + u" WHERE " +
                           FConnection->QuoteName(FKeyColumn) + u" = ?");
    FScanRecord = &record;
    FScanStatement = &statement;
    FScanColumns = columnOf;
    FScanLoaded.assign(FColumns.size(), 0);
    FScanRow = 0;
    FScanRowReadAt = 0;
  }
  // The rows kept: their keys, and for each key part the collation key of
  // its text in one buffer, or its value when it is no text.
  auto& found = FNarrowRows;
  auto& textEnds = FNarrowEnds;
  auto& others = FNarrowOthers;
  auto& texts = FNarrowTexts;
  found.clear();
  textEnds.clear();
  others.clear();
  texts.clear();
  struct TRelease {
    TEngineCursor& Cursor;
    ~TRelease() {
      // Room for a few thousand rows is kept for the next range.
      if (Cursor.FNarrowTexts.capacity() > (1u << 20)) {
        std::string().swap(Cursor.FNarrowTexts);
        std::vector<std::pair<Int64, std::size_t>>().swap(Cursor.FNarrowRows);
        std::vector<std::size_t>().swap(Cursor.FNarrowEnds);
        std::vector<TDataValue>().swap(Cursor.FNarrowOthers);
      }
    }
  } release{*this};
  const std::size_t parts = FOrder.size();
  // Bounds of one text each are compared by their collation keys, which the
  // rows' texts get anyway.
  const TEngineKeyPart& lead = FOrder[0];
  const bool keyBounds = FLow.size() == 1 && FHigh.size() == 1;
  std::string lowKey, highKey;
  if (keyBounds) {
    AppendAnsiCollationKey(lowKey, FLow[0].Str(), !lead.CaseInsensitive);
    AppendAnsiCollationKey(highKey, FHigh[0].Str(), !lead.CaseInsensitive);
  }
  auto inKeyRange = [&](std::string_view key) {
    int low = key.compare(lowKey), high = key.compare(highKey);
    if (lead.Descending) low = -low, high = -high;
    return (low > 0 || (low == 0 && FLowInclusive)) && (high < 0 || (high == 0 && FHighInclusive));
  };
  // Without filters no code of the caller runs amid the searches: they share one read transaction.
  const TSharedReads reads{FConnection, !filters && FConnection->BeginReads()};
  for (const String& prefix : FNarrow) {
    statement.Reset();
    statement.Bind(1, TDataValue(prefix));
    statement.Bind(2, TDataValue(PastPrefix(prefix)));
    try {
      while (statement.Step()) {
        if (byField) {
          if (++FScanRow == 0) {
            FScanLoaded.assign(FColumns.size(), 0);
            FScanRow = 1;
            FScanRowReadAt = 0;
          }
          FScanKey = KeyValue(statement.Column(0));
          for (const TEngineKeyPart& part : FOrder) LoadValue(&record, part.Slot);
        } else {
          for (std::size_t slot = 0; slot < FColumns.size(); ++slot) {
            if (columnOf[slot] < 0) continue;
            statement.ColumnTo(columnOf[slot], values[slot]);
            MakeEngineValueField(values[slot], FTypes[slot]);
          }
        }
        const std::size_t rowTexts = texts.size(), rowEnds = textEnds.size();
        for (const TEngineKeyPart& part : FOrder) {
          const TDataValue& v = values[part.Slot];
          if (v.IsString()) {
            AppendAnsiCollationKey(texts, v.Str(), !part.CaseInsensitive);
            // Against a Null the text's content does not matter: Null sorts first.
            others.emplace_back(String());
          } else {
            others.push_back(v);
          }
          textEnds.push_back(texts.size());
        }
        bool keep;
        if (keyBounds && values[lead.Slot].IsString()) {
          keep = inKeyRange(std::string_view(texts).substr(rowTexts, textEnds[rowEnds] - rowTexts)) &&
                 std::all_of(FFilters.begin(), FFilters.end(),
                             [&record](const TFilterEntry& f) { return !f.Active || f.Filter(record); });
        } else {
          keep = Accepts(record);
        }
        if (!keep) {
          texts.resize(rowTexts);
          textEnds.resize(rowEnds);
          others.resize(rowEnds);
          continue;
        }
        found.emplace_back(KeyValue(statement.Column(0)), rowEnds);
      }
    } catch (...) {
      statement.Reset();
      throw;
    }
  }
  statement.Reset();
  auto text = [&](std::size_t at) {
    const std::size_t begin = at == 0 ? 0 : textEnds[at - 1];
    return std::string_view(texts).substr(begin, textEnds[at] - begin);
  };
  // A text's collation key is never empty.
  auto isText = [&](std::size_t at) { return textEnds[at] != (at == 0 ? 0 : textEnds[at - 1]); };
  std::sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
    for (std::size_t i = 0; i < parts; ++i) {
      const std::size_t x = a.second + i, y = b.second + i;
      int c;
      if (isText(x) && isText(y)) {
        const int r = text(x).compare(text(y));
        c = (r > 0) - (r < 0);
        if (FOrder[i].Descending) c = -c;
      } else {
        c = ComparePart(others[x], others[y], FOrder[i]);
      }
      if (c != 0) return c < 0;
    }
    return a.first < b.first;
  });
  // A row two prefixes found is kept once.
  for (std::size_t i = 0; i < found.size(); ++i)
    if (i == 0 || found[i].first != found[i - 1].first) FKeys.push_back(found[i].first);
  FCount = Size();
}

String TEngineCursor::CodePointOrderCollation() {
  if (!FConnection || !FConnection->OrdersLikeEngine() || FSortHere || FHasRange || FOrder.size() != 1) return String();
  const TEngineKeyPart& part = FOrder[0];
  const TFieldType type = FTypes[part.Slot];
  if (part.Descending || part.BackEndOrder || (type != ftString && type != ftFixedChar && type != ftWideString))
    return String();
  const int which = part.Slot * 2 + (part.CaseInsensitive ? 1 : 0);
  auto index = FCodePointIndexes.find(which);
  if (index == FCodePointIndexes.end())
    index = FCodePointIndexes
                .emplace(which, FConnection->CodePointIndexCollation(FTable, FColumns[part.Slot], part.CaseInsensitive))
                .first;
  return index->second;
}

const TEngineConnection::TOutOfOrderRows* TEngineCursor::OutOfOrderRows() {
  const TEngineKeyPart& part = FOrder[0];
  const bool letters = part.CaseInsensitive;
  const Int64 stamp = FConnection->ChangeStamp();
  if (stamp == -1) return nullptr;
  TEngineConnection::TOutOfOrderRows& odd =
      FConnection->OutOfOrderRows[UpperCase(FTable) + u"\n" + UpperCase(FColumns[part.Slot]) + (letters ? u"\n1" : u"\n0")];
  if (odd.Stamp == stamp) return &odd;
  const String column = FConnection->QuoteName(FColumns[part.Slot]);
  auto scan = FConnection->Prepare(u"SELECT " + FConnection->QuoteName(FKeyColumn) + u", " + column + u" FROM " +
                                   FConnection->QuoteName(FTable) + u" WHERE " + OutOfOrderTest(column, letters));
  odd.Rows.clear();
  odd.Stamp = -1;
  while (scan->Step()) {
    const TDataValue text = scan->Column(1);
    if (text.IsString()) odd.Rows.emplace_back(AnsiCollationKey(text.Str(), !letters), KeyValue(scan->Column(0)));
  }
  std::sort(odd.Rows.begin(), odd.Rows.end());
  odd.Stamp = stamp;
  return &odd;
}

bool TEngineCursor::FetchByCodePoints(const TRow* from, Int64 fromKey, bool forward, bool orEqual, std::size_t parts,
                                      int limit, std::vector<std::pair<Int64, TRow>>& rows) {
  // The rows come from two streams merged by the collation: those whose
  // texts the index keeps in the collation's order, read through the index
  // in its order, and the others, found once by a scan and kept sorted by
  // collation keys until the database changes.
  const String collation = CodePointOrderCollation();
  if (collation.empty() || limit <= 0) return false;
  if (from && (parts == 0 || from->empty() || !(*from)[0].IsString())) return false;
  const TEngineKeyPart& part = FOrder[0];
  const bool letters = part.CaseInsensitive;
  const TEngineConnection::TOutOfOrderRows* odd = OutOfOrderRows();
  if (!odd) return false;
  const String column = FConnection->QuoteName(FColumns[part.Slot]);
  const String table = FConnection->QuoteName(FTable);
  const String key = FConnection->QuoteName(FKeyColumn);
  // Where the block begins, in both streams.
  const bool withKey = from && parts > FOrder.size();
  const String n = column + u" COLLATE " + collation;
  String where;
  std::vector<TDataValue> binds;
  bool none = false;  // no ordered row lies that way
  std::string fromText;
  if (from) {
    const String& text = (*from)[0].Str();
    fromText = AnsiCollationKey(text, !letters);
    none = !OrderedPlace(text, fromKey, letters, forward, orEqual, withKey, n, key, where, binds);
  }

  // The ordered stream; a row out of order met on the way is passed over
  // with every row sharing its start up to its first such character.
  struct TFound {
    Int64 Key;
    bool Null;
    std::string Text;
    TRow Row;
  };
  std::vector<TFound> ordered;
  const String direction = forward ? String() : String(u" DESC");
  // Going back, Nulls come last; they are read on their own after the texts.
  bool nullsLeft = !forward;
  if (nullsLeft && where.empty()) where = column + u" IS NOT NULL";
  int jumps = 0;
  while (!none && static_cast<int>(ordered.size()) < limit) {
    const bool nulls = where == u"NULLS";
    TEngineStatement& statement =
        Cached(u"SELECT " + SelectList() + u" FROM " + table + u" WHERE " +
               (nulls ? column + u" IS NULL" : where.empty() ? String(u"1") : where) + u" ORDER BY " +
               (nulls ? String() : n + direction + u", ") + key + direction + u" LIMIT ?");
    statement.Reset();
    int bind = 0;
    if (!nulls)
      for (const TDataValue& v : binds) statement.Bind(++bind, v);
    statement.Bind(++bind, TDataValue(static_cast<Int64>(limit - static_cast<int>(ordered.size()))));
    bool jumped = false;
    try {
      while (statement.Step()) {
        TDataValue text;
        statement.ColumnTo(part.Slot + 1, text);
        if (text.IsString()) {
          const String& t = text.Str();
          const std::size_t at = FirstUnordered(t, letters);
          if (at != String::npos) {
            // Every text beginning as this one does up to that character is out of order too.
            String start;
            for (std::size_t i = 0; i < at; ++i) start += FoldOrdered(t[i], letters);
            const Char c = t[at];
            binds.clear();
            if (forward) {
              if (c >= 0x80 && start.empty()) {
                none = true;
              } else {
                where = n + u" >= ?";
                binds.emplace_back(c >= 0x80 ? PastPrefix(start) : start + static_cast<Char>(c + 1));
              }
            } else {
              where = n + u" < ?";
              binds.emplace_back(start + (c >= 0x80 ? Char(0x80) : c));
            }
            jumped = true;
            break;
          }
        }
        TFound found{KeyValue(statement.Column(0)), text.IsNull(), std::string(), TRow(FColumns.size())};
        if (!found.Null) found.Text = AnsiCollationKey(text.Str(), !letters);
        statement.FieldsTo(1, FTypes, found.Row);
        NoteStoredKey(found.Key, statement, 1);
        ordered.push_back(std::move(found));
      }
    } catch (...) {
      statement.Reset();
      throw;
    }
    statement.Reset();
    if (jumped) {
      if (++jumps > kMaxOrderJumps) return false;
      continue;
    }
    if (nullsLeft && !nulls) {
      nullsLeft = false;
      where = u"NULLS";
      continue;
    }
    break;
  }

  // The other stream from the same place.
  using TOdd = std::pair<std::string, Int64>;
  const std::vector<TOdd>& others = odd->Rows;
  std::size_t next;  // forward: the first one taken; back: one past it
  if (!from) {
    next = forward ? 0 : others.size();
  } else if (forward) {
    next = static_cast<std::size_t>(
        (withKey ? (orEqual ? std::lower_bound(others.begin(), others.end(), TOdd(fromText, fromKey))
                            : std::upper_bound(others.begin(), others.end(), TOdd(fromText, fromKey)))
         : orEqual ? std::lower_bound(others.begin(), others.end(), TOdd(fromText, LLONG_MIN))
                   : std::upper_bound(others.begin(), others.end(), TOdd(fromText, LLONG_MAX))) -
        others.begin());
  } else {
    next = static_cast<std::size_t>(
        (withKey ? (orEqual ? std::upper_bound(others.begin(), others.end(), TOdd(fromText, fromKey))
                            : std::lower_bound(others.begin(), others.end(), TOdd(fromText, fromKey)))
         : orEqual ? std::upper_bound(others.begin(), others.end(), TOdd(fromText, LLONG_MAX))
                   : std::lower_bound(others.begin(), others.end(), TOdd(fromText, LLONG_MIN))) -
        others.begin());
  }

  // Merged: Nulls first, then by collation key and row key.
  auto before = [](bool nullA, const std::string& a, Int64 ka, bool nullB, const std::string& b, Int64 kb) {
    if (nullA != nullB) return nullA;
    if (!nullA && a != b) return a < b;
    return ka < kb;
  };
  rows.clear();
  std::size_t i = 0;
  while (static_cast<int>(rows.size()) < limit) {
    const bool haveOrdered = i < ordered.size();
    const bool haveOther = forward ? next < others.size() : next > 0;
    if (!haveOrdered && !haveOther) break;
    bool takeOther = false;
    if (haveOther) {
      const TOdd& o = others[forward ? next : next - 1];
      takeOther = !haveOrdered ||
                  (forward ? before(false, o.first, o.second, ordered[i].Null, ordered[i].Text, ordered[i].Key)
                           : before(ordered[i].Null, ordered[i].Text, ordered[i].Key, false, o.first, o.second));
    }
    if (!takeOther) {
      rows.emplace_back(ordered[i].Key, std::move(ordered[i].Row));
      ++i;
      continue;
    }
    const Int64 other = others[forward ? next : next - 1].second;
    forward ? ++next : --next;
    TRow row;
    if (ReadSingleRow(other, row)) rows.emplace_back(other, std::move(row));
  }
  return true;
}

void TEngineCursor::Rebuild() {
  if (FStream) {
    // The first row a new statement stands on is taken as it is.
    if (FStreamStarted) StreamRestart();
    FPlace = kBof;
    return;
  }
  const TPlace place = FPlace;
  const Int64 key = FCurrent;
  const long slot = FCurrentId - FFirstId;
  TRow old;
  const bool haveOld = place == kOn && FConnection && ReadRow(key, old);
  std::vector<TDataValue> oldParts;
  if (haveOld) oldParts = StoredKeyParts(key, old);
  // The rows a filtered scan held go to the next one to write over; what it
  // does not take is let go of with the rebuild.
  FAhead.clear(FHeldRoom);
  struct TRoomScope {
    std::vector<TDataValue>& Room;
    ~TRoomScope() { std::vector<TDataValue>().swap(Room); }
  } roomScope{FHeldRoom};
  ClearStretch();
  FStatements.clear();
  FCaseFormsSeek = nullptr;
  FCount = -1;
  FCountAbove = -1;
  FSortHere = FConnection && FConnection->OrdersLikeEngine() && !StoredOrderAgrees();
  // A server orders numbers and its row key as the engine does; its texts
  // follow a collation of its own, and its dates compare with the engine's
  // date-and-time values in ways of its own.
  auto serverOrdersLikeEngine = [this] {
    return std::all_of(FOrder.begin(), FOrder.end(), [this](const TEngineKeyPart& part) {
      switch (FTypes[part.Slot]) {
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftFloat: case ftCurrency:
          return true;
        default: return false;
      }
    });
  };
  const bool backEndOrders = FConnection && (FConnection->OrdersLikeEngine() || serverOrdersLikeEngine());
  FindNarrowing();
  FWindowed = backEndOrders && !AnyActiveFilter() && !FSortHere && FNarrow.empty() && !TupleKeyed();
  FPlace = place == kOn ? kBof : place;
  if (!FWindowed) LoadAll();
  if (place != kOn || GotoKey(key)) return;
  // The row is no longer shown: the cursor goes to the row that took its place.
  if (!FWindowed) {
    if (slot < Size())
      SetCurrent(std::max(0L, slot));
    else
      FPlace = kEof;
    return;
  }
  FPlace = kEof;
  if (haveOld) {
    auto block = FetchBlock(&oldParts, key, true, false, FOrder.size() + 1, 1, true);
    if (!block.empty()) StretchAt(block[0].first, std::move(block[0].second));
  }
}

int TEngineCursor::Count() {
  if (FStream) return -1;
  if (!FWindowed) return static_cast<int>(Size());
  if (FCount >= 0) return FCount;
  if (FAtBof && FAtEof) return FCount = static_cast<int>(Size());
  std::vector<TDataValue> binds;
  const String where = RangeCondition(binds);
  TEngineStatement& statement = Cached(u"SELECT COUNT(*) FROM " + FConnection->QuoteName(FTable) +
                                       (where.empty() ? String() : u" WHERE " + where));
  statement.Reset();
  for (std::size_t i = 0; i < binds.size(); ++i) statement.Bind(static_cast<int>(i) + 1, binds[i]);
  const int count = statement.Step() ? static_cast<int>(statement.Column(0).Int()) : 0;
  statement.Reset();
  return FCount = count;
}

bool TEngineCursor::CountAtMost(int rows) {
  if (FStream) return false;
  if (!FWindowed || FCount >= 0 || (FAtBof && FAtEof)) return Count() <= rows;
  if (FCountAbove >= rows) return false;
  // Counted no further than one row past the limit.
  std::vector<TDataValue> binds;
  const String where = RangeCondition(binds);
  TEngineStatement& statement =
      Cached(u"SELECT COUNT(*) FROM (SELECT 1 AS ONE FROM " + FConnection->QuoteName(FTable) +
             (where.empty() ? String() : u" WHERE " + where) + u" LIMIT " + IntToStr(rows + 1) + u") AS SHOWN");
  statement.Reset();
  for (std::size_t i = 0; i < binds.size(); ++i) statement.Bind(static_cast<int>(i) + 1, binds[i]);
  const int count = statement.Step() ? static_cast<int>(statement.Column(0).Int()) : 0;
  statement.Reset();
  if (count <= rows) {
    FCount = count;
    return true;
  }
  FCountAbove = rows;
  return false;
}

long TEngineCursor::CountBefore(const TRow& row, Int64 key) {
  std::vector<TDataValue> binds;
  const String collation = CodePointOrderCollation();
  if (const std::vector<TDataValue> parts = collation.empty() ? std::vector<TDataValue>() : StoredKeyParts(key, row);
      !parts.empty() && (parts[0].IsString() || parts[0].IsNull())) {
    if (const TEngineConnection::TOutOfOrderRows* odd = OutOfOrderRows()) {
      // The ordered rows before it through the index, the Nulls, and those of the list before it.
      const bool letters = FOrder[0].CaseInsensitive;
      const String column = FConnection->QuoteName(FColumns[FOrder[0].Slot]);
      const String table = FConnection->QuoteName(FTable);
      const String keyColumn = FConnection->QuoteName(FKeyColumn);
      auto count = [this](const String& sql, const std::vector<TDataValue>& values) {
        TEngineStatement& statement = Cached(sql);
        statement.Reset();
        for (std::size_t i = 0; i < values.size(); ++i) statement.Bind(static_cast<int>(i) + 1, values[i]);
        const long n = statement.Step() ? static_cast<long>(statement.Column(0).Int()) : 0;
        statement.Reset();
        return n;
      };
      if (parts[0].IsNull())
        return count(u"SELECT COUNT(*) FROM " + table + u" WHERE " + column + u" IS NULL AND " + keyColumn + u" < ?",
                     {TDataValue(key)});
      const String& text = parts[0].Str();
      long before = count(u"SELECT COUNT(*) FROM " + table + u" WHERE " + column + u" IS NULL", {});
      String where;
      if (OrderedPlace(text, key, letters, false, false, true, column + u" COLLATE " + collation, keyColumn, where,
                       binds)) {
        before += count(u"SELECT COUNT(*) FROM " + table + u" WHERE " + (where.empty() ? String(u"1") : where) +
                            u" AND NOT " + OutOfOrderTest(column, letters),
                        binds);
      }
      const std::pair<std::string, Int64> at(AnsiCollationKey(text, !letters), key);
      return before + static_cast<long>(std::lower_bound(odd->Rows.begin(), odd->Rows.end(), at) - odd->Rows.begin());
    }
  }
  String where = RangeCondition(binds);
  if (!where.empty()) where += u" AND ";
  where += OrderCondition(StoredKeyParts(key, row), key, FOrder.size() + 1, false, false, binds, true);
  TEngineStatement& statement =
      Cached(u"SELECT COUNT(*) FROM " + FConnection->QuoteName(FTable) + u" WHERE " + where);
  statement.Reset();
  for (std::size_t i = 0; i < binds.size(); ++i) statement.Bind(static_cast<int>(i) + 1, binds[i]);
  const long count = statement.Step() ? static_cast<long>(statement.Column(0).Int()) : 0;
  statement.Reset();
  return count;
}

long TEngineCursor::StretchStart() {
  if (FAtBof) return 0;
  if (FStart >= 0) return FStart;
  if (FAtEof) return FStart = Count() - Size();
  if (FKeys.empty()) return 0;
  // Rows another connection deleted at the stretch's start are passed over:
  // the count goes from the first that remains, or whose key parts are noted.
  TRow first;
  long slot = 0;
  while (slot < Size() && !ReadRow(FKeys[slot], first) && !KnowsStoredKey(FKeys[slot])) ++slot;
  if (slot == Size()) return 0;
  const long start = CountBefore(first, FKeys[slot]) - slot;
  if (start >= 0) FStart = start;
  return start;
}

// --- the cursor's place

void TEngineCursor::ToBof() { FPlace = kBof; }
void TEngineCursor::ToEof() {
  if (FStream) {
    // The last row is the one the walk ends on.
    while (StreamAdvance()) {
    }
  }
  FPlace = kEof;
}

bool TEngineCursor::Next() {
  if (FStream) {
    if (FPlace == kEof) return false;
    if (FPlace == kBof && FStreamStarted) StreamRestart();
    return StreamAdvance();
  }
  switch (FPlace) {
    case kEof:
      return false;
    case kBof:
      if (!FAtBof || FKeys.empty()) {
        if (FWindowed) {
          ClearStretch();
          GrowForward();
        }
        if (FKeys.empty()) {
          FPlace = kEof;
          return false;
        }
      }
      SetCurrent(0);
      return true;
    case kOn:
      break;
  }
  const long slot = FCurrentId - FFirstId;
  if (slot + 1 >= Size() && !GrowForward()) {
    FPlace = kEof;
    return false;
  }
  SetCurrent(slot + 1);
  ForgetBehind(true);
  return true;
}

bool TEngineCursor::Prior() {
  if (FStream) {
    // Back from the end to the last row; no further.
    if (FPlace == kEof && FStreamEnd && FStreamRowValid) {
      FCurrent = FStreamPos;
      FPlace = kOn;
      return true;
    }
    FPlace = kBof;
    return false;
  }
  switch (FPlace) {
    case kBof:
      return false;
    case kEof:
      if (!FAtEof || FKeys.empty()) {
        if (FWindowed) {
          ClearStretch();
          GrowBackward();
        }
        if (FKeys.empty()) {
          FPlace = kBof;
          return false;
        }
      }
      SetCurrent(Size() - 1);
      return true;
    case kOn:
      break;
  }
  if (FCurrentId - FFirstId == 0 && !GrowBackward()) {
    FPlace = kBof;
    return false;
  }
  SetCurrent(FCurrentId - FFirstId - 1);
  ForgetBehind(false);
  return true;
}

bool TEngineCursor::PassGone(bool forward) {
  if (FPlace != kOn || FStream) return false;
  const long slot = FCurrentId - FFirstId;
  const Int64 key = FCurrent;
  FKeys.erase(FKeys.begin() + slot);
  FIdsValid = false;
  FAhead.Erase(key);
  // Counted again when asked: more rows may have gone.
  if (FWindowed) FCount = -1;
  FCountAbove = -1;
  bool on = false;
  if (forward) {
    if (slot < Size()) {
      SetCurrent(slot);
      on = true;
    } else if (!FKeys.empty()) {
      // The stretch ended with it: the walk reads on after the row before.
      DropGoneEnd(true);
      const long at = Size();
      on = GrowForward() && at < Size();
      if (on) SetCurrent(at);
    } else if (FWindowed && !FAtEof && KnowsStoredKey(key)) {
      // Its stored key parts, kept as it was read, tell where the walk goes on.
      const std::vector<TDataValue> parts = StoredKeyPartsOf(key);
      auto block = FetchBlock(&parts, key, true, false, FOrder.size() + 1, 1, true);
      if (!block.empty()) {
        StretchAt(block[0].first, std::move(block[0].second));
        on = true;
      }
    }
    if (!on) FPlace = kEof;
  } else {
    if (slot > 0) {
      SetCurrent(slot - 1);
      on = true;
    } else if (!FKeys.empty()) {
      DropGoneEnd(false);
      const long before = Size();
      on = GrowBackward();
      if (on) SetCurrent(Size() - before - 1);
    } else if (FWindowed && !FAtBof && KnowsStoredKey(key)) {
      const std::vector<TDataValue> parts = StoredKeyPartsOf(key);
      auto block = FetchBlock(&parts, key, false, false, FOrder.size() + 1, 1, true);
      if (!block.empty()) {
        StretchAt(block[0].first, std::move(block[0].second));
        on = true;
      }
    }
    if (!on) FPlace = kBof;
  }
  FStoredKeys.erase(key);
  return on;
}

void TEngineCursor::Recycle(std::vector<TDataValue>& values) {
  if (FConnection && values.size() >= FColumns.size() && FSpareRows.size() < static_cast<std::size_t>(kSpareRows))
    FSpareRows.push_back(std::move(values));
}

bool TEngineCursor::ReadCurrent(std::vector<TDataValue>& values) {
  if (FPlace != kOn) return false;
  if (FStream) {
    values = FStreamRow;
    return true;
  }
  return ReadRowAt(FCurrentId - FFirstId, values);
}

bool TEngineCursor::Shows(Int64 key) {
  if (FStream) return key >= 1 && !(FStreamEnd && key > FStreamPos);
  if (SlotOf(key) >= 0) return true;
  if (!FWindowed) return false;
  TRow row;
  return ReadRow(key, row) && InRange(row);
}

bool TEngineCursor::GotoKey(Int64 key, bool reread) {
  if (FStream) return StreamGoto(key);
  if (reread && FConnection) FAhead.Erase(key);
  if (const long slot = SlotOf(key); slot >= 0) {
    SetCurrent(slot);
    return true;
  }
  if (!FWindowed) return false;
  TRow row;
  if (!ReadRow(key, row) || !InRange(row)) return false;
  StretchAt(key, std::move(row));
  return true;
}

void TEngineCursor::GotoRecNo(int recNo) {
  if (FStream) {
    if (!StreamGoto(std::max(recNo, 1))) FPlace = kEof;
    return;
  }
  const int count = Count();
  if (count == 0) {
    FPlace = kEof;
    return;
  }
  const long n = std::clamp(recNo, 1, count) - 1;
  if (!FWindowed) {
    SetCurrent(n);
    return;
  }
  if (FAtBof && n < Size()) {
    SetCurrent(n);
    return;
  }
  // From the nearer end of the index.
  std::vector<TDataValue> binds;
  const String where = RangeCondition(binds);
  const bool fromEnd = n >= count / 2;
  auto rows = RunBlock(where, binds, !fromEnd, 1, fromEnd ? count - 1 - n : n);
  if (rows.empty()) {
    FPlace = kEof;
    return;
  }
  StretchAt(rows[0].first, std::move(rows[0].second));
  FStart = n;
}

int TEngineCursor::RecNoOf(Int64 key) {
  if (FStream) return key >= 1 ? static_cast<int>(key) : -1;
  if (const long slot = SlotOf(key); slot >= 0) return static_cast<int>(StretchStart() + slot + 1);
  if (!FWindowed) return -1;
  TRow row;
  if (!ReadRow(key, row) || !InRange(row)) return -1;
  return static_cast<int>(CountBefore(row, key) + 1);
}

int TEngineCursor::CompareRows(Int64 a, Int64 b) {
  if (a == b) return 0;
  if (FStream) return a < b ? -1 : 1;
  const long sa = SlotOf(a), sb = SlotOf(b);
  if (sa >= 0 && sb >= 0) return sa < sb ? -1 : 1;
  TRow ra, rb;
  // Rows no longer shown order by their keys.
  if (!FWindowed || !ReadRow(a, ra) || !ReadRow(b, rb) || !InRange(ra) || !InRange(rb)) return a < b ? -1 : 1;
  return RowBefore(ra, a, rb, b) ? -1 : 1;
}

bool TEngineCursor::EndKey(bool last, Int64& key) {
  if (FStream) return false;
  if (!FWindowed) {
    if (FKeys.empty()) return false;
    key = last ? FKeys.back() : FKeys.front();
    return true;
  }
  auto rows = FetchBlock(nullptr, 0, !last, false, 0, 1, true);
  if (rows.empty()) return false;
  key = rows[0].first;
  Remember(key, rows[0].second);
  return true;
}

bool TEngineCursor::Seek(const std::vector<TDataValue>& values, bool after, Int64& key, std::vector<TDataValue>& row) {
  if (FWindowed) {
    auto rows = FetchBlock(&values, 0, true, !after, std::min(values.size(), FOrder.size()), 1, false);
    if (rows.empty()) return false;
    key = rows[0].first;
    row = rows[0].second;
    Remember(key, row);
    return true;
  }
  // Binary search over the keyset, reading the rows it probes.
  long lo = 0, hi = Size();
  while (lo < hi) {
    const long mid = lo + (hi - lo) / 2;
    if (!ReadRow(FKeys[mid], row)) RaiseEngineError(EngineErrorNoCurrentRecord);
    const int c = CompareKey(row, values);
    if (c < 0 || (after && c == 0))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo >= Size()) return false;
  key = FKeys[lo];
  return ReadRow(key, row);
}

// --- searching by value

bool TEngineCursor::SeekCaseForms(const String& text, Int64& key) {
  key = 0;
  if (!FWindowed || FHasRange || FOrder.empty() || !FOrder[0].BackEndOrder || !FOrder[0].CaseInsensitive ||
      FOrder[0].Descending)
    return false;
  // The index's order of two characters.
  auto compareChar = [](Char a, Char b) {
    const unsigned x = SqliteTextWeight(a, true), y = SqliteTextWeight(b, true);
    return x < y ? -1 : x > y ? 1 : 0;
  };
  // The forms of each character, one per stretch of the index (its ASCII
  // letters fold there), in the index's order: those of character i are
  // formChars from formEnds[i - 1] to formEnds[i]. A text whose letters the
  // index folds itself is sought directly by the caller's condition.
  String formChars;
  formChars.reserve(text.size() * 2);
  std::vector<std::size_t> formEnds;
  formEnds.reserve(text.size());
  bool beyondIndex = false;
  for (Char c : text) {
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) return false;
    const std::size_t start = formChars.size();
    for (Char form : CaseForms(c)) {
      const Char folded = form >= u'A' && form <= u'Z' ? static_cast<Char>(form + 32) : form;
      if (formChars.find(folded, start) == String::npos) formChars += folded;
    }
    if (formChars.size() == start) formChars += c;
    std::sort(formChars.begin() + static_cast<std::ptrdiff_t>(start), formChars.end(),
              [&](Char a, Char b) { return compareChar(a, b) < 0; });
    beyondIndex = beyondIndex || formChars.size() - start > 1;
    formEnds.push_back(formChars.size());
  }
  if (!beyondIndex) return false;
  auto formsAt = [&](std::size_t i) {
    const std::size_t start = i == 0 ? 0 : formEnds[i - 1];
    return std::u16string_view(formChars).substr(start, formEnds[i] - start);
  };
  const std::size_t count = formEnds.size();
  const int slot = FOrder[0].Slot;
  if (!FCaseFormsSeek || FCaseFormsSlot != slot) {
    FCaseFormsSeek = nullptr;
    FCaseFormsSlot = slot;
  }
  // A byte block sorts after every text, and its bytes may read as a text
  // beginning with the key: with any in the column the condition decides.
  // Asked again only once the data changed.
  const Int64 stamp = FConnection->ChangeStamp();
  if (stamp == -1 || stamp != FBlobsStamp || FBlobsSlot != slot) {
    const String column = FConnection->QuoteName(FColumns[slot]);
    TEngineStatement& blobs = Cached(u"SELECT 1 FROM " + FConnection->QuoteName(FTable) + u" WHERE " + column +
                                     u" >= x'' " + FConnection->IndexCollateClause(true) + u" LIMIT 1");
    blobs.Reset();
    FAnyBlob = blobs.Step();
    blobs.Reset();
    FBlobsStamp = stamp;
    FBlobsSlot = slot;
  }
  if (FAnyBlob) return false;
  if (!FCaseFormsSeek) {
    const String column = FConnection->QuoteName(FColumns[slot]);
    const String collate = u" " + FConnection->IndexCollateClause(true);
    FCaseFormsSeek = &Cached(u"SELECT " + FConnection->QuoteName(FKeyColumn) + u", " + column + u" FROM " +
                             FConnection->QuoteName(FTable) + u" WHERE " + column + u" >= ?" + collate + u" ORDER BY " +
                             column + collate + u", " + FConnection->QuoteName(FKeyColumn) + u" LIMIT 1");
  }
  TEngineStatement& seek = *FCaseFormsSeek;
  // Seeks are counted: a text whose forms lead to many dead ends is left to the condition.
  int budget = 256;
  bool gaveUp = false;
  struct TFound {
    Int64 Key = 0;
    String Name;
  };
  // The first row at or after a text; false when there is none.
  auto seekFrom = [&](const String& from, TFound& found) {
    if (--budget < 0) {
      gaveUp = true;
      return false;
    }
    seek.Reset();
    seek.Bind(1, TDataValue(from));
    bool any = false;
    if (seek.Step()) {
      const TDataValue name = seek.Column(1);
      // Nothing after the texts but byte blocks, which there are none of.
      if (name.IsString()) {
        found.Key = KeyValue(seek.Column(0));
        found.Name = name.Str();
        any = true;
      }
    }
    seek.Reset();
    return any;
  };
  auto beginsWith = [&](const String& name, std::size_t at, std::u16string_view part) {
    if (name.size() < at + part.size()) return false;
    for (std::size_t k = 0; k < part.size(); ++k)
      if (compareChar(name[at + k], part[k]) != 0) return false;
    return true;
  };
  String prefix;
  String from;
  // The first row beginning with `prefix` and then a form of each character
  // from `at` on. `hint`: the first row beginning with `prefix`. The
  // characters of one form after `at` are sought together with it.
  auto walk = [&](auto& self, std::size_t at, const TFound* hint) -> Int64 {
    const std::u16string_view f = formsAt(at);
    std::size_t next = at + 1;
    while (next < count && formsAt(next).size() == 1) ++next;
    // The characters of one form that follow the one at `at`.
    const std::u16string_view run =
        std::u16string_view(formChars).substr(formEnds[at], formEnds[next - 1] - formEnds[at]);
    auto seekForm = [&](std::size_t k, TFound& found) {
      from.assign(prefix);
      from += f[k];
      from.append(run);
      return seekFrom(from, found);
    };
    TFound row;
    std::size_t k = 0;
    // The row is the first at or after prefix + form k + run (else a first row beginning with prefix).
    bool sought = false;
    if (hint && hint->Name.size() > at && compareChar(hint->Name[at], f[0]) >= 0) {
      row = *hint;
    } else {
      if (!seekForm(0, row)) return 0;
      sought = true;
    }
    for (;;) {
      if (!beginsWith(row.Name, 0, prefix) || row.Name.size() <= at) return 0;
      // The first form from k on at or after the row's character.
      const Char c = row.Name[at];
      std::size_t m = k;
      while (m < f.size() && compareChar(f[m], c) < 0) ++m;
      if (m == f.size()) return 0;
      if (compareChar(f[m], c) == 0 && beginsWith(row.Name, at + 1, run)) {
        prefix += f[m];
        prefix.append(run);
        const Int64 result = next == count ? row.Key : self(self, next, &row);
        prefix.resize(at);
        if (result != 0 || gaveUp) return result;
        k = m + 1;
      } else {
        // No row holds form m and the run where the row was sought from them.
        k = compareChar(f[m], c) == 0 && sought && m == k ? m + 1 : m;
      }
      if (k >= f.size() || !seekForm(k, row)) return 0;
      sought = true;
    }
  };
  key = walk(walk, 0, nullptr);
  if (gaveUp) key = 0;
  return !gaveUp;
}

bool TEngineCursor::LocateKeys(const std::vector<int>& slots, const std::vector<TDataValue>& values,
                               bool caseInsensitive, bool partial, std::vector<Int64>& keys, std::size_t limit,
                               bool anywhere) {
  keys.clear();
  if (!FConnection || slots.size() != values.size()) return false;
  // The looks at the stored values and the search share one read transaction
  // where no filter's code runs amid them.
  const TSharedReads reads{FConnection, !AnyActiveFilter() && FConnection->BeginReads()};
  // SQLite evaluates with the engine's own case folding; a server with its collation.
  const bool engineSql = FConnection->OrdersLikeEngine();
  String where;
  std::vector<TDataValue> binds;
  auto add = [&](const String& condition) { where += (where.empty() ? u"" : u" AND ") + condition; };
  // The back end's own way to the rows equal to a value, where it has one.
  auto searchable = [&](int slot) {
    if (const String search = FConnection->EqualSearchCondition(FTable, FColumns[slot]); !search.empty()) add(search);
  };
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const int slot = slots[i];
    const TDataValue& value = values[i];
    const TFieldType type = FTypes[slot];
    const String column = FConnection->QuoteName(FColumns[slot]);
    if (value.IsNull()) {
      add(column + u" IS NULL");
      continue;
    }
    if (IsTextFieldType(type)) {
      if (!value.IsString()) continue;
      const String& text = value.Str();
      if (anywhere) {
        // A value of another storage class is read otherwise than SQLite
        // compares it, and LIKE ends a text at its first NUL: those are kept.
        if (!engineSql || text.empty()) continue;
        const String keep = u"typeof(" + column + u") NOT IN ('text', 'null') OR ";
        String pattern;
        if (!FoldedPattern(text, true, false, pattern)) continue;
        if (!caseInsensitive) {
          add(u"(" + keep + u"instr(" + column + u", ?) > 0)");
          binds.push_back(value);
          continue;
        }
        String glob;
        if (FoldedGlob(text, true, false, glob)) {
          add(u"(" + keep + u"(" + column + u" LIKE ? ESCAPE '\\' AND " + column + u" GLOB ?) OR instr(" + column +
              u", char(0)) > 0)");
          binds.emplace_back(pattern);
          binds.emplace_back(glob);
          continue;
        }
        add(u"(" + keep + column + u" LIKE ? ESCAPE '\\' OR instr(" + column + u", char(0)) > 0)");
        binds.emplace_back(pattern);
        continue;
      }
      if (!partial && !caseInsensitive) {
        add(column + u" = ?");
        binds.push_back(value);
        searchable(slot);
        continue;
      }
      if (!engineSql) continue;
      if (caseInsensitive && partial && limit == 1 && slots.size() == 1 && !FOrder.empty() && FOrder[0].Slot == slot) {
        Int64 found = 0;
        if (SeekCaseForms(text, found)) {
          if (found != 0) keys.push_back(found);
          return true;
        }
      }
      if (caseInsensitive) {
        // The connection's own test of the folded text, one call per row,
        // where the key has the exact form it needs (no NUL, no lone half of
        // a surrogate pair).
        if (String glob; FoldedGlob(text, false, partial, glob)) {
          add(Utf8ToString(kFoldsAsFunction) + u"(" + column + u", ?, " + (partial ? u"1" : u"0") + u")");
          binds.push_back(value);
          continue;
        }
        // Texts equal to the key once folded (beginning with it, for a
        // partial key) all match the pattern; the rows it keeps are compared
        // with the full fold afterwards. Kept as above: other storage classes
        // and texts holding a NUL, where LIKE stops.
        String pattern;
        if (!FoldedPattern(text, false, partial, pattern)) continue;
        add(u"(typeof(" + column + u") NOT IN ('text', 'null') OR " + column + u" LIKE ? ESCAPE '\\' OR instr(" +
            column + u", char(0)) > 0)");
        binds.emplace_back(pattern);
        continue;
      }
      // A text's start is compared here only; a lone half of a surrogate
      // pair at the end has no count in characters.
      if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) continue;
      String term = column;
      if (partial) {
        int characters = 0;
        for (Char c : text)
          if (c < 0xDC00 || c > 0xDFFF) ++characters;
        term = u"substr(" + column + u", 1, " + IntToStr(characters) + u")";
      }
      add(term + u" = ?");
      binds.push_back(value);
      continue;
    }
    // Other kinds compare by value; a text against them compares with the display text.
    if (!value.IsInt() && !value.IsFloat() && !value.IsBool()) continue;
    if (engineSql ? !StoredAlike(slot) : IsDateTimeFieldType(type))
      continue;
    switch (type) {
      case ftBoolean: add(column + (value.ToFloat() != 0 ? u" <> 0" : u" = 0")); break;
      case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftFloat: case ftCurrency:
      case ftBCD: case ftFMTBcd: case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        add(column + u" = ?");
        binds.push_back(FConnection->ToStored(value.IsBool() ? TDataValue(value.ToFloat()) : value, type));
        searchable(slot);
        break;
      default: break;
    }
  }
  if (where.empty()) return false;
  const bool backEndOrder = FWindowed || (engineSql && !FSortHere);
  if (FWindowed) {
    const String range = RangeCondition(binds);
    if (!range.empty()) where += u" AND " + range;
  }
  TEngineStatement& statement = Cached(u"SELECT " + SelectList() + u" FROM " + FConnection->QuoteName(FTable) +
                                       u" WHERE " + where + (backEndOrder ? OrderClause() : String()));
  statement.Reset();
  for (std::size_t i = 0; i < binds.size(); ++i) statement.Bind(static_cast<int>(i) + 1, binds[i]);
  try {
    TRow row(FColumns.size());
    while (statement.Step()) {
      const Int64 key = ReadKey(statement, 0);
      if (FWindowed) {
        for (std::size_t i = 0; i < FColumns.size(); ++i)
          row[i] = EngineValueToField(statement.Column(static_cast<int>(i) + KeyWidth()), FTypes[i]);
        if (!Accepts(row)) continue;
        // The few rows a search asks for are gone to next: they are not read again.
        if (limit > 0) Remember(key, row);
      } else if (SlotOf(key) < 0) {
        continue;
      }
      keys.push_back(key);
      // In the cursor's order the rows after these are not wanted.
      if (limit > 0 && backEndOrder && keys.size() >= limit) break;
    }
  } catch (...) {
    statement.Reset();
    throw;
  }
  statement.Reset();
  if (!backEndOrder && !FWindowed)
    std::sort(keys.begin(), keys.end(), [this](Int64 a, Int64 b) { return SlotOf(a) < SlotOf(b); });
  if (limit > 0 && keys.size() > limit) keys.resize(limit);
  return true;
}

