// The cursor's helpers shared by its source files (DBEngineCursor.cpp, the
// keyset's loading and walks in DBEngineCursorKeyset.cpp, writing in
// DBEngineCursorWrite.cpp): patterns of folded texts, the code-point order of
// an index against the collation's, block sizes and the reading of a row.
// Internal to platform/data.
#pragma once
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/data/DBConsts.h"
#include "platform/data/DBEngine.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"

namespace dbengine_cursor {

// A LIKE pattern (escaped by "\\") that every text equal to `text` once both
// are folded matches; with `anywhere` every text holding it somewhere, with
// `prefix` every text beginning with it. LIKE folds ASCII letters only, so an
// ASCII character stands as itself unless some other character folds as it
// does (the Kelvin sign as "k"), and that one and every other character stand
// as "_" (one character). False for a text with a lone half of a surrogate pair.
inline bool FoldedPattern(const String& text, bool anywhere, bool prefix, String& pattern) {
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
// A GLOB pattern that exactly the texts equal to `text` once both are folded
// match (beginning with it with `prefix`, holding it with `anywhere`): each
// character stands as the class of every character that folds as it does, so
// that SQLite leaves out the rows a LIKE of letters beyond ASCII would keep
// ("_" matches any). False for a text with a NUL or a lone half of a
// surrogate pair; a pair stands as "?" (one character).
// The characters (of the basic plane, NUL and surrogates aside) that fold
// as `c` does, in code order; empty where `c` is none of them.
inline const std::u16string& CaseForms(Char c) {
  static const std::vector<std::u16string> forms = [] {
    std::vector<std::u16string> f(0x10000);
    for (unsigned c = 1; c <= 0xFFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      f[FoldChar(static_cast<Char>(c))].push_back(static_cast<Char>(c));
    }
    return f;
  }();
  return forms[FoldChar(c)];
}

inline bool FoldedGlob(const String& text, bool anywhere, bool prefix, String& pattern) {
  pattern = anywhere ? u"*" : u"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c == 0) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
      pattern += u'?';
      continue;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    const std::u16string& f = CaseForms(c);
    if (f.size() == 1 && c != u'*' && c != u'?' && c != u'[' && c != u']') {
      pattern += c;
      continue;
    }
    // In a class "]" stands first, "^" not first and "-" last.
    String head, body, tail;
    for (const Char form : f.empty() ? std::u16string(1, c) : f) {
      if (form == u']') head += form;
      else if (form == u'-') tail += form;
      else if (form == u'^') tail.insert(tail.begin(), form);
      else body += form;
    }
    if (head.empty() && body.empty() && tail.size() == 2) body = u"-", tail = u"^";
    pattern += u"[" + head + body + tail + u"]";
  }
  if (anywhere || prefix) pattern += u'*';
  return true;
}

// The field values of a row the statement is on, from column `first` on, in
// the memory of a spare row where there is one: every value is read anew, a
// spare row's old values only lend their memory.
// `row` comes empty, and is read where it is (a block's entry).
inline void ReadFieldRowInto(TEngineStatement& statement, int first, const std::vector<TFieldType>& types,
                             std::vector<std::vector<TDataValue>>& spare, std::vector<TDataValue>& row) {
  if (!spare.empty()) {
    row.swap(spare.back());
    spare.pop_back();
    // The spare rows were last read on another thread: the values of the
    // fourth row on and the texts of the second (whose values were taken
    // two rows ago) are taken for writing ahead of their turn.
    const std::size_t left = spare.size();
    if (left >= 4) TDataValue::PrefetchValues(spare[left - 4], true);
    if (left >= 2)
      for (const TDataValue& value : spare[left - 2]) value.PrefetchText(true);
  }
  row.resize(types.size());
  statement.FieldsTo(first, types, row);
}

inline std::vector<TDataValue> ReadFieldRow(TEngineStatement& statement, int first,
                                           const std::vector<TFieldType>& types,
                                           std::vector<std::vector<TDataValue>>& spare) {
  std::vector<TDataValue> row;
  ReadFieldRowInto(statement, first, types, spare, row);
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
// Rows a walk gave back kept for the next block to be read into: as many as
// a server's block holds, so that a long walk's blocks take no new memory.
constexpr int kSpareRows = kServerBlockRows;
// Keys a stretch holds at most (half of them are dropped behind a long walk).
constexpr long kMaxStretchRows = 65536;
// Rows read ahead by key while the cursor walks rows already in the stretch:
// as many at first, twice as many with each read after in one walk, up to
// a file's block (a statement costs a lock of the file and a look at its
// header); a server's statement keeps to the first size.
constexpr int kReadAheadRows = 256;
// The bytes of kept rows a scan that tests them in the back end holds for
// the walk after it, at most (the rows past them are read by key).
constexpr std::size_t kHeldScanBytes = std::size_t{32} << 20;
constexpr int kReadAheadSizes = 4;
// Slots around the cursor's row looked at before the key index.
constexpr long kNearSlots = 64;
// Prefixes a range over a text index is read by at most (each a search of the index).
constexpr std::size_t kNarrowPrefixes = 64;
// Runs of texts out of the code-point order a block read through the index
// passes over at most before the engine's collation reads it instead.
constexpr int kMaxOrderJumps = 64;

inline void CopyDefs(const TFieldDefs& from, TFieldDefs& to, std::vector<String>& columns,
                     std::vector<TFieldType>& types) {
  for (int i = 0; i < from.Count(); ++i) {
    to.Add(from[i].Name, from[i].DataType, from[i].Size, from[i].Required).ReadOnly = from[i].ReadOnly;
    columns.push_back(from[i].Name);
    types.push_back(from[i].DataType);
  }
}

inline Int64 KeyValue(const TDataValue& key) {
  return key.IsInt() ? key.Int() : StrToInt64Def(key.IsString() ? key.Str() : String(), 0);
}

// The least text above every text that begins with `prefix` in code-point
// order; the prefix ends in a character of the basic plane other than a surrogate.
inline String PastPrefix(const String& prefix);

// --- texts that a code-point index keeps in the collation's order
//
// Among texts made of blanks, signs below the digits (but the hyphen and the
// apostrophe, which the collation passes over), digits and, where the index
// folds them, ASCII letters, the collation's order is the code points' order
// (letters folded): each of those characters has one weight of its own, and
// their weights rise with their code points. Two such texts compare alike at
// their first difference, and texts equal but for case are equal to both.

inline bool CodePointOrdered(Char c, bool letters) {
  if (c >= u'0' && c <= u'9') return true;
  if (c >= 1 && c < u'0') return c != u'-' && c != u'\'';
  return letters && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'));
}

inline std::size_t FirstUnordered(const String& s, bool letters) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!CodePointOrdered(s[i], letters)) return i;
  return String::npos;
}

inline Char FoldOrdered(Char c, bool letters) {
  return letters && c >= u'A' && c <= u'Z' ? static_cast<Char>(c + 32) : c;
}

// The primary weights of a character's collation key (none for one the collation passes over).
inline std::vector<int> PrimaryWeights(Char c) {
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
inline const std::vector<std::pair<int, Char>>& OrderedWeights(bool letters) {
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

inline TOrderedBound OrderedBound(const String& text, bool letters) {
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
inline bool OrderedPlace(const String& text, Int64 fromKey, bool letters, bool forward, bool orEqual, bool withKey,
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

// The condition on a text column that holds for the texts with a character
// out of the code-point order (a NUL too); Null for a Null.
inline String OutOfOrderTest(const String& column, bool letters) {
  return Utf8ToString(kOutOfOrderFunction) + u"(" + column + (letters ? u", 1)" : u", 0)");
}

inline String PastPrefix(const String& prefix) {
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
}  // namespace dbengine_cursor

// The reader of a forward walk's next block (DBEngineCursorAhead.cpp).
class TEngineCursor::TBlockReader {
 public:
  // What a block read ahead is, and what it read.
  struct TJob {
    String Sql;
    std::vector<TDataValue> Binds;
    Int64 Writes = 0;
    std::vector<TFieldType> Types;
    int KeySlot = 0;
    // The stored key parts' columns kept of each row (none where the order keeps none).
    std::vector<int> PartColumns;
    std::vector<TRow> Spare;
    std::vector<std::pair<Int64, TRow>> Rows;
    std::vector<std::vector<TDataValue>> Parts;
    // A block that goes on from the last row of another being read: the
    // statement of one row that finds that row, its values, and where each
    // of Binds comes from (a key part's number, kFromKey, or kAsGiven).
    String LastSql;
    std::vector<TDataValue> LastBinds;
    std::vector<int> BindFrom;
    bool Failed = false;
    // No block read: the row it goes on from holds a Null, or is not there.
    bool Missed = false;
  };
  static constexpr int kFromKey = -2, kAsGiven = -1;

  explicit TBlockReader(TEngineConnection& owner) : FOwner(owner) {}
  ~TBlockReader();
  TBlockReader(const TBlockReader&) = delete;
  TBlockReader& operator=(const TBlockReader&) = delete;

  // True from Start until Forget: a job is being read or was read.
  bool Busy() const { return FStarted; }
  // Starts reading the job's block on the reader's thread.
  void Start(TJob job);
  // Waits for the block being read; the job as it ended (Failed where
  // nothing was read).
  TJob& Wait();
  // Waits for the job, and lets it go.
  void Forget();

 private:
  // The thread: reads each job given it until the reader goes.
  void Run();
  // Reads the job's block.
  void Read();
  // A statement of the reader's connection, prepared once.
  TEngineStatement& Prepared(const String& sql);
  // Finds the last row of the block the job's block goes on from, and puts
  // its values in the job's statement; false where it holds a Null or is not there.
  bool GoOnFromLast(TJob& job);

  TEngineConnection& FOwner;
  std::unique_ptr<TEngineConnection> FConnection;
  std::unordered_map<std::u16string, std::unique_ptr<TEngineStatement>> FStatements;
  TJob FJob;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FStarted = false;  // a job was given since the last Forget
  bool FReading = false;  // the thread reads it
  bool FStop = false;
  std::thread FThread;
};

