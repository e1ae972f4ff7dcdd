// The engine's cursor, its row keys of several values: a server table keyed
// by a text, or by several columns, has no integer that names a row. Each
// value tuple the cursor meets gets a number of its own, which the keyset,
// the bookmarks and the rows read ahead use as they use an integer key; the
// statements name the row by the tuple ("k1 = ? AND k2 = ?"), so the server
// finds it with its own collation, the one its key is unique under.
#include <cstdint>
#include <cstring>

#include "platform/data/DBEngineCursorInternal.h"

using namespace dbengine_cursor;  // NOLINT: the cursor's own helpers

namespace {

// A tuple's values as bytes, one value after another with its kind: equal
// tuples, and only they, give equal bytes.
void AppendValue(std::string& out, const TDataValue& v) {
  auto appendSized = [&out](char kind, const void* data, std::size_t size) {
    out += kind;
    const std::uint64_t n = size;
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out.append(static_cast<const char*>(data), size);
  };
  if (v.IsNull()) {
    out += 'N';
  } else if (v.IsBool()) {
    out += v.Bool() ? 'T' : 'F';
  } else if (v.IsInt()) {
    const Int64 i = v.Int();
    appendSized('I', &i, sizeof i);
  } else if (v.IsFloat()) {
    const double d = v.Float();
    appendSized('R', &d, sizeof d);
  } else if (v.IsString()) {
    appendSized('S', v.Str().data(), v.Str().size() * sizeof(char16_t));
  } else if (v.IsBytes()) {
    appendSized('Y', v.Bytes().data(), v.Bytes().size());
  } else if (v.IsDecimal()) {
    appendSized('D', v.DecimalText().data(), v.DecimalText().size() * sizeof(char16_t));
  } else {
    out += 'U';
  }
}

std::string TupleBytes(const std::vector<TDataValue>& values) {
  std::string bytes;
  for (const TDataValue& v : values) AppendValue(bytes, v);
  return bytes;
}

}  // namespace

String TEngineCursor::KeyList(bool descending) const {
  if (!TupleKeyed()) return FConnection->QuoteName(FKeyColumn) + (descending ? u" DESC" : u"");
  String list;
  for (const String& c : FKeyColumns)
    list += (list.empty() ? u"" : u", ") + FConnection->QuoteName(c) + (descending ? u" DESC" : u"");
  return list;
}

String TEngineCursor::KeyMatch() const {
  if (!TupleKeyed()) return FConnection->QuoteName(FKeyColumn) + u" = ?";
  String match;
  for (const String& c : FKeyColumns) match += (match.empty() ? u"" : u" AND ") + FConnection->QuoteName(c) + u" = ?";
  return match;
}

int TEngineCursor::BindKey(TEngineStatement& statement, int first, Int64 key) const {
  if (!TupleKeyed()) {
    statement.Bind(first, TDataValue(key));
    return first + 1;
  }
  // A key the cursor never gave names no row: Nulls match none.
  const bool known = key >= 1 && key <= static_cast<Int64>(FTuples.size());
  for (std::size_t i = 0; i < FKeyColumns.size(); ++i)
    statement.Bind(first + static_cast<int>(i), known ? FTuples[key - 1][i] : TDataValue());
  return first + static_cast<int>(FKeyColumns.size());
}

Int64 TEngineCursor::TupleKey(const std::vector<TDataValue>& values) const {
  const auto [entry, added] = FTupleKeys.try_emplace(TupleBytes(values), static_cast<Int64>(FTuples.size()) + 1);
  if (added) FTuples.push_back(values);
  return entry->second;
}

Int64 TEngineCursor::ReadKey(const TEngineStatement& statement, int first) const {
  if (!TupleKeyed()) return KeyValue(statement.Column(first));
  std::vector<TDataValue> values(FKeyColumns.size());
  for (std::size_t i = 0; i < values.size(); ++i) statement.ColumnTo(first + static_cast<int>(i), values[i]);
  return TupleKey(values);
}

bool TEngineCursor::KeyBefore(Int64 a, Int64 b) const {
  if (!TupleKeyed() || a == b) return a < b;
  const auto count = static_cast<Int64>(FTuples.size());
  if (a < 1 || b < 1 || a > count || b > count) return a < b;
  const std::vector<TDataValue>& x = FTuples[a - 1];
  const std::vector<TDataValue>& y = FTuples[b - 1];
  for (std::size_t i = 0; i < x.size(); ++i) {
    // The stored values compare as their fields' values do (a date stored as text as a date).
    const int slot = i < FKeyColumnSlots.size() ? FKeyColumnSlots[i] : -1;
    const TDataValue u = slot >= 0 ? EngineValueToField(x[i], FTypes[slot]) : x[i];
    const TDataValue v = slot >= 0 ? EngineValueToField(y[i], FTypes[slot]) : y[i];
    const int c = u.IsString() && v.IsString() ? EngineCompareText(u.Str(), v.Str(), false) : CompareDataValues(u, v);
    if (c != 0) return c < 0;
  }
  return a < b;
}

std::vector<TDataValue> TEngineCursor::StoredTuple(const std::vector<TDataValue>& binds) {
  TEngineStatement& statement =
      Cached(u"SELECT " + KeyList() + u" FROM " + FConnection->QuoteName(FTable) + u" WHERE " + KeyMatch());
  statement.Reset();
  for (std::size_t i = 0; i < binds.size(); ++i) statement.Bind(static_cast<int>(i) + 1, binds[i]);
  std::vector<TDataValue> values;
  if (statement.Step())
    for (int i = 0; i < KeyWidth(); ++i) values.push_back(statement.Column(i));
  statement.Reset();
  if (values.empty()) RaiseEngineError(EngineErrorNoCurrentRecord, FTable);
  return values;
}

Int64 TEngineCursor::NewTupleKey(TEngineStatement& insert, bool answered, const TDataValue& number,
                                 const std::vector<int>& slots, const std::vector<TDataValue>& stored) {
  std::vector<TDataValue> tuple(FKeyColumns.size());
  if (answered) {
    for (std::size_t i = 0; i < tuple.size(); ++i) tuple[i] = insert.Column(static_cast<int>(i));
    return TupleKey(tuple);
  }
  // The values posted; a part the back end numbered, as the statement
  // answered it or by the last-key function.
  for (std::size_t part = 0; part < tuple.size(); ++part) {
    const int slot = FKeyColumnSlots[part];
    const auto at = std::find(slots.begin(), slots.end(), slot);
    if (slot >= 0 && at != slots.end() && !stored[at - slots.begin()].IsNull()) {
      tuple[part] = stored[at - slots.begin()];
    } else if (slot >= 0 && FTypes[slot] == ftAutoInc) {
      tuple[part] = number.IsInt() ? number.Int() : FConnection->LastInsertKey(insert);
    } else {
      RaiseEngineError(EngineErrorNotSupported, u"Schlüssel des neuen Datensatzes");
    }
  }
  // As the server stores them (a text it pads, a date it reads): what the row's reads will meet.
  return TupleKey(StoredTuple(tuple));
}

void TEngineCursor::RenameTupleKey(Int64 key, std::vector<TDataValue> values) {
  if (key < 1 || key > static_cast<Int64>(FTuples.size())) return;
  FTupleKeys.erase(TupleBytes(FTuples[key - 1]));
  // Another key that stood for these values (a row that had them before) names no row now.
  FTupleKeys[TupleBytes(values)] = key;
  FTuples[key - 1] = std::move(values);
}
