// The engine's cursor: an ordered keyset of row keys and the cursor's place
// in it. Where the back end orders like the engine and no filter is on, the
// keyset is read in blocks through the back end's index with keyed WHERE
// clauses (the row after the last one read, the row before the first), so
// opening a table, going to its end or to a key costs a block, not the table.
// Otherwise the back end gives every row (in order when it sorts like the
// engine, else they are sorted here) and range and filters are applied here,
// so both back ends show the same rows in the same order.
#include <algorithm>
#include <climits>

#include "platform/data/DBConsts.h"
#include "platform/data/DBEngine.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"

namespace {

// A LIKE pattern (escaped by "\\") that every text equal to `text` once both
// are folded matches; with `anywhere` every text holding it somewhere, with
// `prefix` every text beginning with it. LIKE folds ASCII letters only, so an
// ASCII character stands as itself unless some other character folds as it
// does (the Kelvin sign as "k"), and that one and every other character stand
// as "_" (one character). False for a text with a lone half of a surrogate pair.
bool FoldedPattern(const String& text, bool anywhere, bool prefix, String& pattern) {
  static const std::vector<bool> foreignFold = [] {
    std::vector<bool> marks(128, false);
    for (unsigned c = 0x80; c <= 0xFFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const Char folded = FoldChar(static_cast<Char>(c));
      if (folded < 0x80) marks[folded] = true;
    }
    return marks;
  }();
  pattern = anywhere ? u"%" : u"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
      pattern += u'_';
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    } else if (c >= 0x80 || c == 0 || foreignFold[FoldChar(c)]) {
      pattern += u'_';
    } else {
      if (c == u'%' || c == u'_' || c == u'\\') pattern += u'\\';
      pattern += c;
    }
  }
  if (anywhere || prefix) pattern += u'%';
  return true;
}
// The field values of a row the statement is on, from column `first` on, in
// the memory of a spare row where there is one: every value is read anew, a
// spare row's old values only lend their memory.
std::vector<TDataValue> ReadFieldRow(TEngineStatement& statement, int first, const std::vector<TFieldType>& types,
                                     std::vector<std::vector<TDataValue>>& spare) {
  std::vector<TDataValue> row;
  if (!spare.empty()) {
    row = std::move(spare.back());
    spare.pop_back();
  }
  row.resize(types.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    statement.ColumnTo(static_cast<int>(i) + first, row[i]);
    if (!EngineValueIsField(row[i], types[i])) row[i] = EngineValueToField(row[i], types[i]);
  }
  return row;
}

// Rows a block of the stretch reads: a few where the stretch begins (opening
// a table, going to its end or to a key needs no more), twice as many with
// each block after, up to the most.
constexpr int kFirstBlockRows = 1;
constexpr int kBlockRows = 256;
constexpr int kServerBlockRows = 4096;
// A file's statement costs a lock of the file and a look at its header:
// a long walk over a file reads blocks this large.
constexpr int kFileBlockRows = 2048;
// Keys a stretch holds at most (half of them are dropped behind a long walk).
constexpr long kMaxStretchRows = 65536;
// Rows read ahead by key while the cursor walks rows already in the stretch:
// as many at first, twice as many with each read after in one walk, up to
// a file's block (a statement costs a lock of the file and a look at its
// header); a server's statement keeps to the first size.
constexpr int kReadAheadRows = 256;
constexpr int kReadAheadSizes = 4;
// Slots around the cursor's row looked at before the key index.
constexpr long kNearSlots = 64;
// Prefixes a range over a text index is read by at most (each a search of the index).
constexpr std::size_t kNarrowPrefixes = 64;
// Runs of texts out of the code-point order a block read through the index
// passes over at most before the engine's collation reads it instead.
constexpr int kMaxOrderJumps = 64;

void CopyDefs(const TFieldDefs& from, TFieldDefs& to, std::vector<String>& columns, std::vector<TFieldType>& types) {
  for (int i = 0; i < from.Count(); ++i) {
    to.Add(from[i].Name, from[i].DataType, from[i].Size, from[i].Required).ReadOnly = from[i].ReadOnly;
    columns.push_back(from[i].Name);
    types.push_back(from[i].DataType);
  }
}

Int64 KeyValue(const TDataValue& key) {
  return key.IsInt() ? key.Int() : StrToInt64Def(key.IsString() ? key.Str() : String(), 0);
}

// The least text above every text that begins with `prefix` in code-point
// order; the prefix ends in a character of the basic plane other than a surrogate.
String PastPrefix(const String& prefix);

// --- texts that a code-point index keeps in the collation's order
//
// Among texts made of blanks, signs below the digits (but the hyphen and the
// apostrophe, which the collation passes over), digits and, where the index
// folds them, ASCII letters, the collation's order is the code points' order
// (letters folded): each of those characters has one weight of its own, and
// their weights rise with their code points. Two such texts compare alike at
// their first difference, and texts equal but for case are equal to both.

bool CodePointOrdered(Char c, bool letters) {
  if (c >= u'0' && c <= u'9') return true;
  if (c >= 1 && c < u'0') return c != u'-' && c != u'\'';
  return letters && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'));
}

std::size_t FirstUnordered(const String& s, bool letters) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!CodePointOrdered(s[i], letters)) return i;
  return String::npos;
}

Char FoldOrdered(Char c, bool letters) { return letters && c >= u'A' && c <= u'Z' ? static_cast<Char>(c + 32) : c; }

// The primary weights of a character's collation key (none for one the collation passes over).
std::vector<int> PrimaryWeights(Char c) {
  const std::string key = AnsiCollationKey(String(1, c), true);
  std::vector<int> weights;
  for (std::size_t i = 0; i + 3 <= key.size(); i += 3) {
    const int w = (static_cast<unsigned char>(key[i]) << 16) | (static_cast<unsigned char>(key[i + 1]) << 8) |
                  static_cast<unsigned char>(key[i + 2]);
    if (w == 0) break;
    weights.push_back(w);
  }
  return weights;
}

// The ordered characters (letters in lower case) by their weights, rising.
const std::vector<std::pair<int, Char>>& OrderedWeights(bool letters) {
  static const auto table = [](bool withLetters) {
    std::vector<std::pair<int, Char>> t;
    for (Char c = 1; c < 0x80; ++c)
      if (CodePointOrdered(c, withLetters) && !(c >= u'A' && c <= u'Z')) t.emplace_back(PrimaryWeights(c).at(0), c);
    std::sort(t.begin(), t.end());
    return t;
  };
  static const std::vector<std::pair<int, Char>> with = table(true), without = table(false);
  return letters ? with : without;
}

// Where the ordered texts stand against a text: those above `Bound` in code
// points (folded) lie above it, those below below it; those equal to the
// bound compare with the text as the bound does (Tie: -1, 0, 1). Without
// Exact, no ordered text equals the bound's weights, and those from the bound
// on lie above the text; with End, every ordered text lies below it.
struct TOrderedBound {
  String Bound;
  bool Exact = true;
  bool End = false;
  int Tie = 0;
};

TOrderedBound OrderedBound(const String& text, bool letters) {
  TOrderedBound b;
  const auto& weights = OrderedWeights(letters);
  for (const Char c : text) {
    if (CodePointOrdered(c, letters)) {
      b.Bound += FoldOrdered(c, letters);
      continue;
    }
    for (const int w : PrimaryWeights(c)) {
      const auto at = std::lower_bound(weights.begin(), weights.end(), std::pair<int, Char>(w, 0));
      if (at != weights.end() && at->first == w) {
        b.Bound += at->second;
        continue;
      }
      // A weight no ordered character has: the texts that go on with a greater one lie above.
      b.Exact = false;
      if (at != weights.end()) {
        b.Bound += at->second;
      } else if (b.Bound.empty()) {
        b.End = true;
      } else {
        b.Bound = PastPrefix(b.Bound);
      }
      return b;
    }
  }
  b.Tie = EngineCompareText(b.Bound, text, letters);
  return b;
}

// The condition on the code-point index `n` for the ordered texts after
// (before) a text in the collation, those equal to it by row key `key` too
// with `withKey`; the values to bind are appended to `binds`. False when no
// ordered text lies that way.
bool OrderedPlace(const String& text, Int64 fromKey, bool letters, bool forward, bool orEqual, bool withKey,
                  const String& n, const String& key, String& where, std::vector<TDataValue>& binds) {
  const TOrderedBound b = OrderedBound(text, letters);
  if (b.End) return !forward;
  if (!b.Exact) {
    where = n + (forward ? u" >= ?" : u" < ?");
    binds.emplace_back(b.Bound);
  } else if (b.Tie != 0) {
    // No ordered text equals this one: those equal to the bound lie on the tie's side.
    where = n + (forward ? (b.Tie > 0 ? u" >= ?" : u" > ?") : (b.Tie < 0 ? u" <= ?" : u" < ?"));
    binds.emplace_back(b.Bound);
  } else if (withKey) {
    where = n + (forward ? u" >= ? AND (" : u" <= ? AND (") + n + (forward ? u" > ? OR " : u" < ? OR ") + key +
            (forward ? (orEqual ? u" >= ?)" : u" > ?)") : (orEqual ? u" <= ?)" : u" < ?)"));
    binds.insert(binds.end(), {TDataValue(b.Bound), TDataValue(b.Bound), TDataValue(fromKey)});
  } else {
    where = n + (forward ? (orEqual ? u" >= ?" : u" > ?") : (orEqual ? u" <= ?" : u" < ?"));
    binds.emplace_back(b.Bound);
  }
  return true;
}

// The GLOB pattern of the texts with a character out of the code-point order.
String OutOfOrderPattern(bool letters) {
  String ordered;
  ordered += Char(1);
  ordered += u'-';
  ordered += Char(0x26);
  ordered += Char(0x28);
  ordered += u'-';
  ordered += Char(0x2C);
  ordered += u"./0-9";
  if (letters) ordered += u"A-Za-z";
  return u"*[^" + ordered + u"]*";
}

// The condition on a text column that holds for those texts (the pattern
// bound to its parameter); GLOB ends a text at a NUL, which is out of order too.
String OutOfOrderTest(const String& column) {
  return u"(" + column + u" GLOB ? OR instr(" + column + u", char(0)) > 0)";
}

String PastPrefix(const String& prefix) {
  String past = prefix;
  const Char last = past.back();
  if (last == 0xD7FF) {
    past.back() = 0xE000;
  } else if (last == 0xFFFF) {
    past.back() = 0xD800;
    past.push_back(0xDC00);
  } else {
    past.back() = static_cast<Char>(last + 1);
  }
  return past;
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

std::unique_ptr<TEngineCursor> ReadQueryResult(TEngineStatement& statement, TFieldDefs& defs,
                                               const TEngineConnection* connection) {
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
    defs.Add(name, type, size).LargeIntegers = type == ftInteger && connection && connection->IntegersHold64Bits();
  }
  for (auto& row : rows)
    for (int i = 0; i < columns; ++i) row[i] = EngineValueToField(row[i], defs[i].DataType);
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

TEngineCursor::~TEngineCursor() = default;

std::size_t TEngineCursor::HeldRows() const {
  return FRows.size() + FAhead.size() + FSpareRows.size() + (FStreamRowValid ? 1 : 0) +
         (FStreamNext.empty() ? 0 : 1);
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
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
      TDataValue& v = FStreamNext[i];
      FStream->ColumnTo(static_cast<int>(i), v);
      if (!EngineValueIsField(v, FTypes[i])) v = EngineValueToField(v, FTypes[i]);
    }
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

String TEngineCursor::SelectList(bool withKey) const {
  String list = withKey ? FConnection->QuoteName(FKeyColumn) : String();
  for (const String& c : FColumns) list += (list.empty() ? u"" : u", ") + FConnection->QuoteName(c);
  return list;
}

int TEngineCursor::KeySlot() {
  if (FKeySlotKnown || !FConnection) return FKeySlot;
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

String TEngineCursor::ColumnTerm(int slot, bool caseInsensitive) const {
  String term = FConnection->QuoteName(FColumns[slot]);
  if (IsTextFieldType(FTypes[slot])) term += u" " + FConnection->CollateClause(caseInsensitive);
  return term;
}

String TEngineCursor::OrderClause(bool reverse) const {
  String clause;
  for (const TEngineKeyPart& part : FOrder) {
    if (!clause.empty()) clause += u", ";
    clause += ColumnTerm(part.Slot, part.CaseInsensitive);
    if (part.Descending != reverse) clause += u" DESC";
  }
  if (!clause.empty()) clause += u", ";
  return u" ORDER BY " + clause + FConnection->QuoteName(FKeyColumn) + (reverse ? u" DESC" : u"");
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
      term = ColumnTerm(part.Slot, part.CaseInsensitive);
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
      if (FScanKeyColumn >= 0) FScanKey = KeyValue(FScanStatement->Column(FScanKeyColumn));
      FScanRowRead->Reset();
      FScanRowRead->Bind(1, TDataValue(FScanKey));
      FScanRowFound = FScanRowRead->Step();
      if (!FScanRowFound) FScanRowRead->Reset();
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
  if (!EngineValueIsField(value, FTypes[slot])) value = EngineValueToField(value, FTypes[slot]);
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

void TEngineCursor::NoteStoredKey(Int64 key, const TEngineStatement& statement, int first, bool replace) {
  if (FOrder.empty() || OrderIsRowKey()) return;
  // Kept for the rows of a few blocks: the ends of the stretch are among the last read.
  if (FStoredKeys.size() >= 8 * static_cast<std::size_t>(kFileBlockRows)) FStoredKeys.clear();
  const auto [entry, added] = FStoredKeys.try_emplace(key);
  if (!added && !replace) return;
  std::vector<TDataValue>& parts = entry->second;
  parts.resize(FOrder.size());
  for (std::size_t i = 0; i < FOrder.size(); ++i) parts[i] = statement.Column(FOrder[i].Slot + first);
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
    for (const char16_t* direction : {u"", u" DESC"}) {
      TEngineStatement& probe = Cached(u"SELECT " + column + u" FROM " + FConnection->QuoteName(FTable) + u" WHERE " +
                                       column + u" IS NOT NULL ORDER BY " + column + direction + u" LIMIT 1");
      probe.Reset();
      if (probe.Step()) {
        const TDataValue v = probe.Column(0);
        if (text ? !v.IsString() : !(v.IsInt() || v.IsFloat())) alike = false;
        // Julian day numbers (sqlite3's julianday()) are dates of another count.
        if ((type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp) && v.IsNumber() &&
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

std::vector<std::pair<Int64, TEngineCursor::TRow>> TEngineCursor::RunBlock(const String& where,
                                                                            const std::vector<TDataValue>& binds,
                                                                            bool forward, int limit, long offset) {
  String sql = u"SELECT " + SelectList() + u" FROM " + FConnection->QuoteName(FTable);
  if (!where.empty()) sql += u" WHERE " + where;
  sql += OrderClause(!forward) + u" LIMIT " + IntToStr(limit);
  if (offset > 0) sql += u" OFFSET " + IntToStr(static_cast<int>(offset));
  TEngineStatement& statement = Cached(sql);
  statement.Reset();
  for (std::size_t i = 0; i < binds.size(); ++i) statement.Bind(static_cast<int>(i) + 1, binds[i]);
  std::vector<std::pair<Int64, TRow>> rows;
  // A block of a walk reads into the room of the block before.
  if (limit > 1) rows.swap(FBlockRoom);
  rows.clear();
  rows.reserve(static_cast<std::size_t>(std::min(limit, kServerBlockRows)));
  try {
    while (statement.Step()) {
      TRow row = ReadFieldRow(statement, 1, FTypes, FSpareRows);
      const Int64 key = KeyValue(statement.Column(0));
      NoteStoredKey(key, statement, 1);
      rows.emplace_back(key, std::move(row));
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
  String where = RangeCondition(binds);
  std::vector<TDataValue> values;
  // Walking towards the small values of the leading part meets its Nulls last:
  // they are read by a statement of their own, so the first walks the index.
  bool nullsAfter = false;
  if (from) {
    values = *from;
    const bool greater = forward != (!FOrder.empty() && FOrder[0].Descending);
    nullsAfter = !FOrder.empty() && parts > 0 && !greater && !values.empty() && !values[0].IsNull();
    if (!where.empty()) where += u" AND ";
    where += OrderCondition(values, fromKey, parts, forward, orEqual, binds, stored, nullsAfter);
  }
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

// --- rows read ahead

void TEngineCursor::TAheadRows::clear() {
  FRows.clear();
  FIsHeld.clear();
  FHeld = 0;
  FHint = 0;
}

std::size_t TEngineCursor::TAheadRows::Find(Int64 key) {
  if (FHeld == 0) return npos;
  const std::size_t n = FRows.size();
  // A walk takes the rows in the order read, or in its reverse.
  for (const std::size_t i : {FHint, FHint + 1, FHint - 1})
    if (i < n && FIsHeld[i] && FRows[i].first == key) return FHint = i;
  for (std::size_t i = 0; i < n; ++i)
    if (FIsHeld[i] && FRows[i].first == key) return FHint = i;
  return npos;
}

void TEngineCursor::TAheadRows::Take(std::size_t entry, TRow& into) {
  into = std::move(FRows[entry].second);
  FRows[entry].second.clear();
  FIsHeld[entry] = 0;
  --FHeld;
}

void TEngineCursor::TAheadRows::Put(Int64 key, TRow row) {
  if (const std::size_t entry = Find(key); entry != npos) {
    FRows[entry].second = std::move(row);
    return;
  }
  FRows.emplace_back(key, std::move(row));
  FIsHeld.push_back(1);
  ++FHeld;
  FHint = FRows.size() - 1;
}

void TEngineCursor::TAheadRows::Erase(Int64 key) {
  if (const std::size_t entry = Find(key); entry != npos) {
    FIsHeld[entry] = 0;
    --FHeld;
  }
}

void TEngineCursor::TAheadRows::Assign(std::vector<std::pair<Int64, TRow>>& block, std::vector<TRow>& spare,
                                       std::size_t maxSpare) {
  for (std::size_t i = 0; i < FRows.size() && spare.size() < maxSpare; ++i)
    if (FIsHeld[i] && !FRows[i].second.empty()) spare.push_back(std::move(FRows[i].second));
  FRows.clear();
  FRows.swap(block);
  FIsHeld.assign(FRows.size(), 1);
  FHeld = FRows.size();
  FHint = 0;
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
    const std::vector<TDataValue> parts = StoredKeyParts(afterKey, *after);
    block = FetchBlock(&parts, afterKey, true, false, FOrder.size() + 1, limit, true);
  } else if (FKeys.empty()) {
    block = FetchBlock(nullptr, 0, true, false, 0, limit, true);
    FAtBof = true;
    FStart = 0;
  } else {
    DropGoneEnd(true);
    const std::vector<TDataValue> parts = StoredKeyPartsOf(FKeys.back());
    block = FetchBlock(&parts, FKeys.back(), true, false, FOrder.size() + 1, limit, true);
  }
  if (static_cast<int>(block.size()) < limit) FAtEof = true;
  if (block.empty()) return false;
  for (const auto& entry : block) FKeys.push_back(entry.first);
  FAhead.Assign(block, FSpareRows, kFileBlockRows);
  FBlockRoom = std::move(block);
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
  FAhead.Assign(block, FSpareRows, kFileBlockRows);
  FBlockRoom = std::move(block);
  return true;
}

void TEngineCursor::LoadAll() {
  FKeys.clear();
  FIdsValid = false;
  FAtBof = FAtEof = true;
  FStart = 0;
  if (!FConnection) {
    std::vector<Int64> keys;
    for (std::size_t i = 0; i < FRows.size(); ++i)
      if (Accepts(FRows[i])) keys.push_back(static_cast<Int64>(i) + 1);
    if (!FOrder.empty())
      std::stable_sort(keys.begin(), keys.end(),
                       [this](Int64 a, Int64 b) { return RowBefore(FRows[a - 1], a, FRows[b - 1], b); });
    FKeys.assign(keys.begin(), keys.end());
    FCount = Size();
    return;
  }
  if (!FNarrow.empty()) {
    LoadNarrowed();
    return;
  }
  // A key that is a column of the table is read from that column, not selected twice.
  const int keySlot = KeySlot();
  const int first = keySlot < 0 ? 1 : 0;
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
    int column = 1;
    for (std::size_t slot = 0; slot < FColumns.size(); ++slot) {
      const bool keyPart =
          FHasRange && std::any_of(FOrder.begin(), FOrder.end(), [slot](const TEngineKeyPart& part) {
            return part.Slot == static_cast<int>(slot);
          });
      if (FScanWanted[slot] || keyPart) columnOf[slot] = column++;
    }
  }
  String list;
  if (columnOf.empty()) {
    list = SelectList(keySlot < 0);
  } else {
    list = FConnection->QuoteName(FKeyColumn);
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
    ~TScanScope() {
      Cursor.FScanRecord = nullptr;
      Cursor.FScanStatement = nullptr;
      // The row read by key lets go of the file.
      if (Cursor.FScanRowRead) Cursor.FScanRowRead->Reset();
      Cursor.FScanRowRead = nullptr;
      Cursor.FScanColumns.clear();
      Cursor.FScanKeyColumn = -1;
    }
  } scanScope{*this};
  if (byField) {
    FScanRecord = &record;
    FScanStatement = statement.get();
    FScanFirst = first;
    FScanLoaded.assign(FColumns.size(), 0);
    FScanRow = 0;
    FScanAsked.assign(FColumns.size(), 0);
    if (!columnOf.empty()) {
      String all;
      for (const String& c : FColumns) all += (all.empty() ? u"" : u", ") + FConnection->QuoteName(c);
      FScanRowRead = &Cached(u"SELECT " + all + u" FROM " + FConnection->QuoteName(FTable) + u" WHERE " +
                             FConnection->QuoteName(FKeyColumn) + u" = ?");
      FScanColumns = columnOf;
      FScanKeyColumn = 0;
      FScanRowReadAt = 0;
    }
  }
  while (statement->Step()) {
    if (byField) {
      // The values of the row before stay in the record until asked for: only the
      // scan's filters see it, and they read through LoadValue.
      if (++FScanRow == 0) {
        FScanLoaded.assign(FColumns.size(), 0);
        FScanRow = 1;
      }
      if (FHasRange)
        for (const TEngineKeyPart& part : FOrder) LoadValue(&record, part.Slot);
    } else {
      for (std::size_t i = 0; i < FColumns.size(); ++i) {
        statement->ColumnTo(static_cast<int>(i) + first, values[i]);
        if (!EngineValueIsField(values[i], FTypes[i])) values[i] = EngineValueToField(values[i], FTypes[i]);
      }
    }
    if (!Accepts(record)) continue;
    // The key is read for the rows kept only: a filter drops most of them.
    const Int64 key = KeyValue(statement->Column(!columnOf.empty() || keySlot < 0 ? 0 : keySlot));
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

void TEngineCursor::FindNarrowing() {
  FNarrow.clear();
  FNarrowCollation.clear();
  if (!FConnection || !FConnection->OrdersLikeEngine() || FSortHere || !FHasRange || FOrder.empty()) return;
  if (FLow.empty() || FHigh.empty() || !FLow[0].IsString() || !FHigh[0].IsString()) return;
  const TEngineKeyPart& lead = FOrder[0];
  const TFieldType type = FTypes[lead.Slot];
  if (type != ftString && type != ftFixedChar && type != ftWideString) return;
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
    ~TScanScope() {
      Cursor.FScanRecord = nullptr;
      Cursor.FScanStatement = nullptr;
      // The row read by key lets go of the file.
      if (Cursor.FScanRowRead) Cursor.FScanRowRead->Reset();
      Cursor.FScanRowRead = nullptr;
      Cursor.FScanColumns.clear();
    }
  } scanScope{*this};
  if (byField) {
    String all;
    for (const String& c : FColumns) all += (all.empty() ? u"" : u", ") + FConnection->QuoteName(c);
    FScanRowRead = &Cached(u"SELECT " + all + u" FROM " + FConnection->QuoteName(FTable) + u" WHERE " +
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
  struct TReads {
    TEngineConnection* Connection;
    bool Began;
    ~TReads() {
      if (Began) {
        try {
          Connection->EndReads();
        } catch (...) {
        }
      }
    }
  } reads{FConnection, !filters && FConnection->BeginReads()};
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
            if (!EngineValueIsField(values[slot], FTypes[slot]))
              values[slot] = EngineValueToField(values[slot], FTypes[slot]);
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
  if (part.Descending || (type != ftString && type != ftFixedChar && type != ftWideString)) return String();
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
                                   FConnection->QuoteName(FTable) + u" WHERE " + OutOfOrderTest(column));
  scan->Bind(1, TDataValue(OutOfOrderPattern(letters)));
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
        for (std::size_t i = 0; i < FColumns.size(); ++i) {
          statement.ColumnTo(static_cast<int>(i) + 1, found.Row[i]);
          if (!EngineValueIsField(found.Row[i], FTypes[i])) found.Row[i] = EngineValueToField(found.Row[i], FTypes[i]);
        }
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
  ClearStretch();
  FStatements.clear();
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
  FWindowed = backEndOrders && !AnyActiveFilter() && !FSortHere && FNarrow.empty();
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
        binds.emplace_back(OutOfOrderPattern(letters));
        before += count(u"SELECT COUNT(*) FROM " + table + u" WHERE " + (where.empty() ? String(u"1") : where) +
                            u" AND NOT " + OutOfOrderTest(column),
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
  TRow first;
  if (!ReadRow(FKeys.front(), first)) RaiseEngineError(EngineErrorNoCurrentRecord);
  return FStart = CountBefore(first, FKeys.front());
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
  if (FConnection && values.size() >= FColumns.size() && FSpareRows.size() < static_cast<std::size_t>(kFileBlockRows))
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

bool TEngineCursor::GotoKey(Int64 key) {
  if (FStream) return StreamGoto(key);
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

bool TEngineCursor::LocateKeys(const std::vector<int>& slots, const std::vector<TDataValue>& values,
                               bool caseInsensitive, bool partial, std::vector<Int64>& keys, std::size_t limit,
                               bool anywhere) {
  keys.clear();
  if (!FConnection || slots.size() != values.size()) return false;
  // SQLite evaluates with the engine's own case folding; a server with its collation.
  const bool engineSql = FConnection->OrdersLikeEngine();
  String where;
  std::vector<TDataValue> binds;
  auto add = [&](const String& condition) { where += (where.empty() ? u"" : u" AND ") + condition; };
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
        add(u"(" + keep + column + u" LIKE ? ESCAPE '\\' OR instr(" + column + u", char(0)) > 0)");
        binds.emplace_back(pattern);
        continue;
      }
      if (!partial && !caseInsensitive) {
        add(column + u" = ?");
        binds.push_back(value);
        continue;
      }
      if (!engineSql) continue;
      if (caseInsensitive) {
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
    if (engineSql ? !StoredAlike(slot) : (type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp))
      continue;
    switch (type) {
      case ftBoolean: add(column + (value.ToFloat() != 0 ? u" <> 0" : u" = 0")); break;
      case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftFloat: case ftCurrency:
      case ftBCD: case ftFMTBcd: case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        add(column + u" = ?");
        binds.push_back(FConnection->ToStored(value.IsBool() ? TDataValue(value.ToFloat()) : value, type));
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
      const Int64 key = KeyValue(statement.Column(0));
      if (FWindowed) {
        for (std::size_t i = 0; i < FColumns.size(); ++i)
          row[i] = EngineValueToField(statement.Column(static_cast<int>(i) + 1), FTypes[i]);
        if (!Accepts(row)) continue;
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

// --- reading rows

TEngineStatement& TEngineCursor::ReadStatement() {
  if (!FRead) {
    String list;
    for (const String& c : FColumns) list += (list.empty() ? u"" : u", ") + FConnection->QuoteName(c);
    FRead = FConnection->Prepare(u"SELECT " + list + u" FROM " + FConnection->QuoteName(FTable) + u" WHERE " +
                                FConnection->QuoteName(FKeyColumn) + u" = ?");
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
    for (int i = 0; i < rows; ++i) marks += i ? u", ?" : u"?";
    read = FConnection->Prepare(u"SELECT " + FConnection->QuoteName(FKeyColumn) + list + u" FROM " +
                                FConnection->QuoteName(FTable) + u" WHERE " + FConnection->QuoteName(FKeyColumn) +
                                u" IN (" + marks + u")");
  }
  TEngineStatement* const reader = read.get();
  reader->Reset();
  for (int i = 0; i < rows; ++i)
    reader->Bind(i + 1, first + i <= last ? TDataValue(FKeys[first + i]) : TDataValue());
  std::vector<std::pair<Int64, TRow>> block;
  block.swap(FBlockRoom);
  block.clear();
  try {
    while (reader->Step()) {
      const TDataValue key = reader->Column(0);
      if (!key.IsInt()) continue;
      NoteStoredKey(key.Int(), *reader, 1, false);
      TRow row = ReadFieldRow(*reader, 1, FTypes, FSpareRows);
      block.emplace_back(key.Int(), std::move(row));
    }
  } catch (...) {
    reader->Reset();
    FAhead.clear();
    throw;
  }
  reader->Reset();
  FAhead.Assign(block, FSpareRows, kFileBlockRows);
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
    if (key < 1 || key > static_cast<Int64>(FRows.size())) return false;
    values = FRows[key - 1];
    return true;
  }
  if (const std::size_t entry = FAhead.Find(key); entry != TAheadRows::npos) {
    values = FAhead.Row(entry);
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
      values = FAhead.Row(entry);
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
  read.Bind(1, TDataValue(key));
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
bool IsDateTimeType(TFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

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
    if (IsDateTimeType(FTypes[slot]) && values[slot].IsNumber())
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
  const TDataValue& value = given == FColumns.end() ? TDataValue() : values[given - FColumns.begin()];
  TForgetNotedKey forget{FStoredKeys, key};
  InTransaction(*FConnection, [&] {
    std::unique_ptr<TEngineStatement> statement =
        value.IsInt() ? nullptr : FConnection->PrepareInsertReturningKey(sql);
    const bool answersKey = statement != nullptr;
    if (!statement) statement = FConnection->Prepare(sql);
    for (std::size_t i = 0; i < slots.size(); ++i) statement->Bind(static_cast<int>(i) + 1, stored[i]);
    const bool answered = statement->Step();
    if (value.IsInt()) {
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

void TEngineCursor::Update(Int64 key, const std::vector<TDataValue>& values, const std::vector<bool>& write,
                           const std::vector<TDataValue>& read, std::vector<TDataValue>& row) {
  if (!FConnection) throw EDatabaseError(SDataSetReadOnly);
  FAhead.clear();
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < FColumns.size(); ++i)
    if (i < write.size() && write[i] && !FDefs[static_cast<int>(i)].ReadOnly) slots.push_back(i);
  std::vector<TDataValue> stored;
  for (std::size_t slot : slots) stored.push_back(StoredValue(slot, values[slot]));
  // Kept while the post is refused: a walk goes on from the row as it was
  // read. Once written, the row read back notes the parts it stores now;
  // those of a write that failed at its commit are forgotten.
  TForgetNotedKey forget{FStoredKeys, key};
  InTransaction(*FConnection, [&] {
    // The row as it is now, locked until the transaction ends: each column
    // to write must still hold what the record showed. A column the engine
    // could not read compares by its stored text.
    auto current = FConnection->Prepare(u"SELECT " + SelectList(false) + u" FROM " + FConnection->QuoteName(FTable) +
                                        u" WHERE " + FConnection->QuoteName(FKeyColumn) + u" = ?" +
                                        FConnection->LockRowsClause());
    current->Bind(1, TDataValue(key));
    if (!current->Step()) RecordChanged(FTable);
    std::vector<TDataValue> raw;
    for (std::size_t slot : slots) {
      raw.push_back(current->Column(static_cast<int>(slot)));
      // A date goes back in the form the row holds it, or the column where the row holds none.
      if (IsDateTimeType(FTypes[slot]) && values[slot].IsNumber())
        stored[raw.size() - 1] = FConnection->ToWritten(
            values[slot], FTypes[slot],
            raw.back().IsString() ? raw.back() : FConnection->StoredFormSample(FTable, FColumns[slot]));
      const TDataValue now = EngineValueToField(raw.back(), FTypes[slot]);
      const TDataValue& was = slot < read.size() ? read[slot] : TDataValue();
      if (!(now == was)) RecordChanged(FTable);
    }
    current.reset();
    if (slots.empty()) {
      ReadStoredRow(key, row);
      return;
    }
    // Only the assigned columns, and only while they hold what was read. A
    // back end that counts only the rows it changed could not tell a row the
    // WHERE missed from one already holding the values: there the lock of the
    // read above is the check.
    const bool check = FConnection->CountsMatchedRows();
    String sets, where = FConnection->QuoteName(FKeyColumn) + u" = ?";
    std::vector<TDataValue> binds = stored;
    binds.push_back(TDataValue(key));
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
    ReadStoredRow(key, row);
    forget.Armed = true;
  });
  forget.Armed = false;
  if (FWindowed) FCount = -1;
  FCountAbove = -1;
}

void TEngineCursor::Delete(Int64 key) {
  if (!FConnection) throw EDatabaseError(SDataSetReadOnly);
  // The row as it was finds the one after it when the stretch ends with it.
  TRow gone;
  const bool haveGone = FWindowed && ReadRow(key, gone);
  FAhead.clear();
  InTransaction(*FConnection, [&] {
    auto statement = FConnection->Prepare(u"DELETE FROM " + FConnection->QuoteName(FTable) + u" WHERE " +
                                         FConnection->QuoteName(FKeyColumn) + u" = ?");
    statement->Bind(1, TDataValue(key));
    statement->Step();
  });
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
    pos = static_cast<long>(std::lower_bound(FKeys.begin(), FKeys.end(), key) - FKeys.begin());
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
