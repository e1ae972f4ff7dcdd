// The embedded back end: one SQLite database file per alias. The engine's
// collations are registered on every connection; its statements order by
// them. Its indexes take the built-in collations, so that any program can
// write to the file (older files whose indexes name the engine's collations
// still read and write here).
#include "platform/data/SqliteApi.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/data/DBEngine.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/data/DBIndexExpression.h"
#include "platform/rtl/CollationOrder.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"

namespace {

// The key of an index's statement: what stands between the parentheses
// after the table's name.
String IndexKeyText(const String& sql) {
  const std::size_t open = sql.find(u'(');
  if (open == String::npos) return String();
  int depth = 0;
  for (std::size_t i = open; i < sql.size(); ++i) {
    if (sql[i] == u'(') ++depth;
    if (sql[i] == u')' && --depth == 0) return Trim(sql.substr(open + 1, i - open - 1));
  }
  return String();
}

// The thread's wait hook asked to cancel the running statement: the
// collation compares no more (a sort runs inside one step, where SQLite
// does not look for an interruption), the next check interrupts it, and the
// step raises rather than answer a row of the unfinished work.
thread_local bool tCancelled = false;

// The exception a row test raised inside a step: the step that ran it
// raises it again once SQLite has given the statement back.
thread_local std::exception_ptr tRowTestError;

// The engine's error for an SQLite result: a table another connection
// dropped shows as "no such table" when a statement is prepared again.
// The system's reason for a failure of the disk beneath SQLite (a full
// disk, a folder that cannot be written), which SQLite's text leaves out;
// empty for any other failure.
String DiskFailure(sqlite3* db, int rc) {
  const int primary = rc & 0xFF;
  if (primary != SQLITE_IOERR && primary != SQLITE_FULL && primary != SQLITE_CANTOPEN) return String();
  const int error = sqlite3_system_errno(db);
  if (error != 0) return Utf8ToString(std::strerror(error));
  return primary == SQLITE_FULL ? Utf8ToString(std::strerror(ENOSPC)) : String();
}

[[noreturn]] void RaiseSqliteError(sqlite3* db, int rc) {
  if ((rc & 0xFF) == SQLITE_INTERRUPT) tCancelled = false;
  const char* message = sqlite3_errmsg(db);
  const int code = (rc & 0xFF) == SQLITE_INTERRUPT                   ? EngineErrorCancelled
                   : (rc & 0xFF) == SQLITE_CONSTRAINT                  ? EngineErrorKeyViolation
                   : (rc & 0xFF) == SQLITE_NOTADB                    ? EngineErrorNotADatabase
                   : std::strncmp(message, "no such table", 13) == 0 ? EngineErrorTableNotFound
                                                                     : EngineErrorSql;
  const String disk = DiskFailure(db, rc);
  RaiseEngineError(code, Utf8ToString(message) + (disk.empty() ? String() : u" (" + disk + u")"));
}

// The engine's collations as its statements name them. Indexes of older files
// name "ORVTEXT" and "ORVNOCASE", made in the older order of the letters
// beyond Latin (by code point): under those names the collations keep it.
constexpr char kTextCollation[] = "ORVUTEXT";
constexpr char kNoCaseCollation[] = "ORVUNOCASE";
constexpr char kOlderTextCollation[] = "ORVTEXT";
constexpr char kOlderNoCaseCollation[] = "ORVNOCASE";
enum TCollationMode : std::intptr_t { kCollateText, kCollateNoCase, kCollateOlderText, kCollateOlderNoCase };

int CollateText(void* mode, int la, const void* a, int lb, const void* b) {
  if (tCancelled) return 0;
  if (EngineWaitHookCancels()) {
    tCancelled = true;
    return 0;
  }
  const String x = Utf8ToString(std::string_view(static_cast<const char*>(a), la));
  const String y = Utf8ToString(std::string_view(static_cast<const char*>(b), lb));
  switch (reinterpret_cast<std::intptr_t>(mode)) {
    case kCollateOlderText: return std::clamp(AnsiCompareStrByCodePoint(x, y), -1, 1);
    case kCollateOlderNoCase: return std::clamp(AnsiCompareTextByCodePoint(x, y), -1, 1);
    default: return EngineCompareText(x, y, reinterpret_cast<std::intptr_t>(mode) == kCollateNoCase);
  }
}

// UPPER and LOWER map every script's letters (Unicode's simple mappings), not only ASCII.
void FoldCase(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const String text = Utf8ToString(std::string_view(p, sqlite3_value_bytes(argv[0])));
  const std::string folded = StringToUtf8(sqlite3_user_data(context) ? UnicodeUpperCase(text) : UnicodeLowerCase(text));
  sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// One character of well-formed UTF-8 (no overlong form, no surrogate, at
// most U+10FFFF), the place after it; -1 where the bytes are not one.
inline long NextUtf8(const unsigned char*& p, const unsigned char* end) {
  const unsigned b = *p;
  if (b < 0x80) {
    ++p;
    return static_cast<long>(b);
  }
  const int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
  if (extra == 0 || end - p <= extra) return -1;
  long c = static_cast<long>(b & (0x3F >> extra));
  for (int i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return -1;
    c = (c << 6) | (p[i] & 0x3F);
  }
  static constexpr long kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  p += extra + 1;
  return c;
}

// orv_folds_as(value, key, prefix): whether a text equals the key once both
// are folded by FoldChar (begins with it when `prefix` is not 0); a key's
// character beyond the basic plane stands for any one character. A search
// for a typed text tests every row with it: one call in place of a LIKE, a
// GLOB that leaves out what that LIKE keeps beyond ASCII, and the tests for
// the values they cannot judge. Those (a value neither text nor Null, a text
// holding a NUL, bytes that are not UTF-8) are kept: the caller compares the
// rows it keeps with the field values itself. Null for a Null value.
void FoldsAs(sqlite3_context* context, int, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  if (type != SQLITE_TEXT) {
    sqlite3_result_int(context, 1);
    return;
  }
  const auto* text = sqlite3_value_text(argv[0]);
  const auto* textEnd = text + sqlite3_value_bytes(argv[0]);
  if (std::memchr(text, 0, static_cast<std::size_t>(textEnd - text))) {
    sqlite3_result_int(context, 1);
    return;
  }
  const bool prefix = sqlite3_value_int64(argv[2]) != 0;
  const auto* key = sqlite3_value_text(argv[1]);
  const auto* keyEnd = key + sqlite3_value_bytes(argv[1]);
  int result = -1;
  while (result < 0 && key < keyEnd) {
    if (*key - 1u < 0x7Fu && text < textEnd && *text < 0x80) {
      // ASCII against ASCII, the common case, folds its letters only.
      const unsigned k = *key++, c = *text++;
      if ((k - u'A' < 26u ? k + 32 : k) != (c - u'A' < 26u ? c + 32 : c)) result = 0;
      continue;
    }
    const long k = NextUtf8(key, keyEnd);
    if (k <= 0) {
      // A key this test cannot read keeps every row for the caller to judge.
      result = 1;
      break;
    }
    if (text == textEnd) {
      result = 0;
      break;
    }
    const long c = NextUtf8(text, textEnd);
    if (c < 0) result = 1;
    else if (k <= 0xFFFF && (c > 0xFFFF || FoldChar(static_cast<Char>(c)) != FoldChar(static_cast<Char>(k))))
      result = 0;
  }
  if (result < 0) result = prefix || text == textEnd ? 1 : 0;
  sqlite3_result_int(context, result);
}

// orv_out_of_order(value, letters): a byte at a time, as every character
// beyond ASCII is out of order.
void OutOfOrder(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  static constexpr auto kOrdered = [] {
    std::array<std::array<bool, 256>, 2> ordered{};
    for (int letters = 0; letters < 2; ++letters) {
      auto& o = ordered[static_cast<std::size_t>(letters)];
      for (int c = 0x01; c <= 0x2F; ++c) o[static_cast<std::size_t>(c)] = c != 0x27 && c != 0x2D;
      for (int c = '0'; c <= '9'; ++c) o[static_cast<std::size_t>(c)] = true;
      for (int c = 'A'; letters && c <= 'Z'; ++c) o[static_cast<std::size_t>(c)] = o[static_cast<std::size_t>(c + 32)] = true;
    }
    return ordered;
  }();
  const auto& ordered = kOrdered[sqlite3_value_int64(argv[1]) != 0 ? 1 : 0];
  const auto* p = sqlite3_value_text(argv[0]);
  const auto* end = p + sqlite3_value_bytes(argv[0]);
  while (p < end && ordered[*p]) ++p;
  sqlite3_result_int(context, p < end ? 1 : 0);
}

// The characters that fold to each ASCII character by AnsiUpperChar: the
// ASCII ones first, then those beyond ASCII that the Unicode case fold the
// filters use takes to it (the Kelvin sign to "k", the long s to "s").
const std::vector<std::u16string>& AsciiFoldForms() {
  static const std::vector<std::u16string> forms = [] {
    std::vector<std::u16string> f(128);
    for (unsigned c = 0; c < 128; ++c) f[AnsiUpperChar(static_cast<Char>(c))].push_back(static_cast<Char>(c));
    for (unsigned c = 128; c <= 0xFFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const Char folded = FoldChar(static_cast<Char>(c));
      if (folded < 128) f[AnsiUpperChar(folded)].push_back(static_cast<Char>(c));
    }
    return f;
  }();
  return forms;
}

// The forms each leading ASCII character (other than NUL) of a term's text
// may take in a row's text: its ASCII forms stand in the stored UTF-8 as the
// same bytes, and no other bytes read as them; a form beyond ASCII is one
// character to GLOB and found by instr() where LIKE is used.
std::vector<std::u16string> TextTermForms(const TFilterRecordTerm& term) {
  std::vector<std::u16string> forms;
  for (const Char c : term.Text) {
    if (c == 0 || c >= 128) break;
    std::u16string f = term.CaseInsensitive ? AsciiFoldForms()[AnsiUpperChar(c)] : std::u16string(1, c);
    if (f.empty()) break;
    forms.push_back(std::move(f));
  }
  return forms;
}

// A GLOB pattern of the texts that begin with one of the forms.
String GlobPrefix(const std::vector<std::u16string>& forms) {
  String pattern;
  for (const std::u16string& f : forms) {
    if (f.size() == 1 && f[0] != u'*' && f[0] != u'?' && f[0] != u'[') {
      pattern += f[0];
      continue;
    }
    // In a class "]" stands first, "^" not first and "-" last.
    String head, body, tail;
    for (const Char c : f) {
      if (c == u']') head += c;
      else if (c == u'-') tail += c;
      else if (c == u'^') tail.insert(tail.begin(), c);
      else body += c;
    }
    if (head.empty() && body.empty() && tail.size() == 2) body = u"-", tail = u"^";
    pattern += u"[" + head + body + tail + u"]";
  }
  return pattern + u"*";
}

// A value as the engine takes it: texts as String (UTF-16), integers, reals, blobs.
void SqliteValueTo(sqlite3_value* v, TDataValue& value) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: value.SetInt(sqlite3_value_int64(v)); break;
    case SQLITE_FLOAT: value.SetFloat(sqlite3_value_double(v)); break;
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      Utf8ToStringInto(std::string_view(p, sqlite3_value_bytes(v)), value.SetString());
      break;
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const BYTE*>(sqlite3_value_blob(v));
      value = TDataValue(TBytes(p, p + sqlite3_value_bytes(v)));
      break;
    }
    default: value = TDataValue();
  }
}

// The arguments of a row test's call, read as the columns of a statement
// that stands on its row; it runs nothing itself.
class TSqliteArguments : public TEngineStatement {
 public:
  TSqliteArguments(int count, sqlite3_value** values) : FCount(count), FValues(values) {}
  void Bind(int, const TDataValue&) override { RaiseEngineError(EngineErrorNotSupported); }
  bool Step() override { return false; }
  void Reset() override {}
  int ColumnCount() const override { return FCount; }
  String ColumnName(int) const override { return String(); }
  String ColumnType(int) const override { return String(); }
  TDataValue Column(int i) const override {
    TDataValue value;
    ColumnTo(i, value);
    return value;
  }
  void ColumnTo(int i, TDataValue& value) const override {
    if (i < 0 || i >= FCount) RaiseEngineError(EngineErrorInvalidParameter);
    SqliteValueTo(FValues[i], value);
  }
  long long Changes() const override { return 0; }

 private:
  int FCount;
  sqlite3_value** FValues;
};

class TSqliteStatement : public TEngineStatement {
 public:
  TSqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : FDb(db), FStmt(stmt) {}
  ~TSqliteStatement() override { sqlite3_finalize(FStmt); }

  void Bind(int index, const TDataValue& v) override {
    int rc;
    if (v.IsNull()) rc = sqlite3_bind_null(FStmt, index);
    else if (v.IsBool()) rc = sqlite3_bind_int64(FStmt, index, v.Bool() ? 1 : 0);
    else if (v.IsInt()) rc = sqlite3_bind_int64(FStmt, index, v.Int());
    else if (v.IsFloat()) rc = sqlite3_bind_double(FStmt, index, v.Float());
    else if (v.IsString() || v.IsDecimal()) {
      const std::string s = StringToUtf8(v.IsString() ? v.Str() : v.DecimalText());
      rc = sqlite3_bind_text(FStmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    } else {
      const TBytes& b = v.Bytes();
      rc = sqlite3_bind_blob(FStmt, index, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) Fail(rc);
  }

  void BindText(int index, std::string_view utf8) override {
    const int rc = sqlite3_bind_text(FStmt, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK) Fail(rc);
  }

  bool Step() override {
    const int rc = sqlite3_step(FStmt);
    if (tCancelled) {
      tCancelled = false;
      tRowTestError = nullptr;
      sqlite3_reset(FStmt);
      RaiseEngineError(EngineErrorCancelled);
    }
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
      FChanges = sqlite3_changes64(FDb);
      return false;
    }
    sqlite3_reset(FStmt);
    if (tRowTestError) std::rethrow_exception(std::exchange(tRowTestError, nullptr));
    Fail(rc);
  }

  void Reset() override {
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
  }
  int ColumnCount() const override { return sqlite3_column_count(FStmt); }
  String ColumnName(int i) const override { return Utf8ToString(sqlite3_column_name(FStmt, i)); }
  String ColumnType(int i) const override {
    const char* t = sqlite3_column_decltype(FStmt, i);
    return t ? Utf8ToString(t) : String();
  }
  TDataValue Column(int i) const override { return ValueOf(sqlite3_column_value(FStmt, i)); }
  void ColumnTo(int i, TDataValue& value) const override { SqliteValueTo(sqlite3_column_value(FStmt, i), value); }
  void FieldsTo(int first, const std::vector<TFieldType>& types, std::span<TDataValue> row) const override {
    const orv::sqlite::TValueReads read{orv::sqlite::Api()};
    const std::size_t count = types.size();
    for (std::size_t i = 0; i < count; ++i) {
      TDataValue& value = row[i];
      const TFieldType type = types[i];
      sqlite3_value* const v = read.Column(FStmt, first + static_cast<int>(i));
      // Most columns hold their fields' own kind: such a value is set in
      // place as it is; any other goes through the field's conversion.
      switch (read.Type(v)) {
        case SQLITE_INTEGER:
          if (type == ftInteger || type == ftLargeint || type == ftAutoInc || type == ftSmallint || type == ftWord) {
            value.SetInt(read.Int64(v));
            continue;
          }
          // A whole number in a float or date column (a file keeps 20000.0 as 20000).
          if (type == ftFloat || type == ftCurrency) {
            value.SetFloat(static_cast<double>(read.Int64(v)));
            continue;
          }
          if (IsDateTimeFieldType(type)) {
            const auto days = static_cast<double>(read.Int64(v));
            if (StoredDayNumberIsDate(days)) {
              value.SetFloat(StoredDayNumberToDateTime(days));
              continue;
            }
          }
          break;
        case SQLITE_FLOAT:
          if (type == ftFloat || type == ftCurrency) {
            value.SetFloat(read.Double(v));
            continue;
          }
          if (IsDateTimeFieldType(type)) {
            const double d = read.Double(v);
            if (FloatIsFieldDate(d)) {
              value.SetFloat(d);
              continue;
            }
          }
          break;
        case SQLITE_TEXT:
          if (type == ftString || type == ftWideString || type == ftFixedChar || type == ftFixedWideChar) {
            const auto* p = reinterpret_cast<const char*>(read.Text(v));
            Utf8ToStringInto(std::string_view(p, static_cast<std::size_t>(read.Bytes(v))), value.SetString());
            continue;
          }
          break;
        default: break;
      }
      SqliteValueTo(v, value);
      MakeEngineValueField(value, type);
    }
  }
  String ColumnOrigin(int i) const override {
    const char* name = sqlite3_column_origin_name(FStmt, i);
    return name ? Utf8ToString(name) : String();
  }
  long long Changes() const override { return FChanges; }

 private:
  // The column's value object is read directly: the connection has one
  // thread, and each sqlite3_column_ call would look the column up again.
  static TDataValue ValueOf(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
      case SQLITE_INTEGER: return TDataValue(static_cast<Int64>(sqlite3_value_int64(v)));
      case SQLITE_FLOAT: return TDataValue(sqlite3_value_double(v));
      case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return TDataValue(Utf8ToString(std::string_view(p, sqlite3_value_bytes(v))));
      }
      case SQLITE_BLOB: {
        const auto* p = static_cast<const BYTE*>(sqlite3_value_blob(v));
        return TDataValue(TBytes(p, p + sqlite3_value_bytes(v)));
      }
      default: return TDataValue();
    }
  }
  [[noreturn]] void Fail(int rc) const { RaiseSqliteError(FDb, rc); }
  sqlite3* FDb;
  sqlite3_stmt* FStmt;
  long long FChanges = 0;
};

class TSqliteConnection : public TEngineConnection {
 public:
  explicit TSqliteConnection(sqlite3* db) : FDb(db) {
    sqlite3_create_function(db, kRowTestFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, this, RunRowTest, nullptr,
                            nullptr);
  }
  const char* RowTestFunction() const override { return kRowTestFunction; }
  sqlite3* Handle() const { return FDb; }
  const TRowTest* SetRowTest(const TRowTest* test) override { return std::exchange(FRowTest, test); }
  ~TSqliteConnection() override {
    FBegin.reset();
    FBeginReads.reset();
    FCommit.reset();
    sqlite3_finalize(FDataVersion);
    for (sqlite3_stmt* statement : FSchemaVersion) sqlite3_finalize(statement);
    // The main database's memory (see LoadSqliteImage) goes with it; where a
    // statement outlives the connection, SQLite closes it only after that
    // statement, and the memory stays for it.
    const bool closes = sqlite3_next_stmt(FDb, nullptr) == nullptr;
    sqlite3_close_v2(FDb);
    if (FMapped && closes) ::munmap(FMapped, FMappedSize);
  }
  // Memory the main database stands in, unmapped once the connection is closed.
  void KeepMapped(void* at, std::size_t size) {
    FMapped = at;
    FMappedSize = size;
  }
  // The file is read with ordinary reads through SQLite's own page cache,
  // never through a memory map, so a failing disk is an error, not a signal.

  std::unique_ptr<TEngineStatement> Prepare(const String& sql) override {
    const std::string text = StringToUtf8(sql);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(FDb, text.c_str(), static_cast<int>(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) RaiseSqliteError(FDb, rc);
    if (!stmt) RaiseEngineError(EngineErrorSql, u"leere Anweisung");
    return std::make_unique<TSqliteStatement>(FDb, stmt);
  }
  // A write transaction holds the file's write lock from its start: what it
  // reads to check a record stays as read until it commits.
  // A write amid reads gathered in one read transaction (an event handler
  // of a search that posts) ends that transaction first.
  void Begin() override {
    if (FInReads) EndReads();
    RunKept(FBegin, u"BEGIN IMMEDIATE");
  }
  bool BeginReads() override {
    if (!sqlite3_get_autocommit(FDb)) return false;
    RunKept(FBeginReads, u"BEGIN");
    FInReads = true;
    return true;
  }
  void EndReads() override {
    const bool inReads = FInReads;
    FInReads = false;
    if (!inReads || sqlite3_get_autocommit(FDb)) return;
    RunKept(FCommit, u"COMMIT");
  }
  void Commit() override { RunKept(FCommit, u"COMMIT"); }
  void Rollback() override {
    if (!sqlite3_get_autocommit(FDb)) Execute(u"ROLLBACK");
  }
  bool TableExists(const String& table) override {
    auto s = Prepare(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    s->Bind(1, TDataValue(table));
    return s->Step();
  }
  std::vector<String> TableNames() override {
    std::vector<String> names;
    auto s = Prepare(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name");
    while (s->Step()) names.push_back(s->Column(0).Str());
    return names;
  }
  std::vector<TEngineColumn> Columns(const String& table) override {
    std::vector<TEngineColumn> columns = TableInfo(table);
    const String alias = RowIdAlias(table, columns);
    if (alias.empty()) return columns;
    for (auto& c : columns)
      if (c.Name == alias) c.RowKey = true;
    // An INTEGER PRIMARY KEY declared AUTOINCREMENT counts on by itself.
    auto sql = Prepare(u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    sql->Bind(1, TDataValue(table));
    if (sql->Step() && sql->Column(0).IsString() && UpperCase(sql->Column(0).Str()).find(u"AUTOINCREMENT") != String::npos)
      for (auto& c : columns)
        if (c.RowKey) c.AutoIncrement = true;
    return columns;
  }
  // The column that is the row id itself: the table's one primary key column
  // when it is declared INTEGER and no index keeps the key (one declared DESC,
  // or of a table without row ids, has an index of its own); empty when none.
  String RowIdAlias(const String& table, const std::vector<TEngineColumn>& columns) {
    const TEngineColumn* key = nullptr;
    for (const auto& c : columns) {
      if (!c.PrimaryKey) continue;
      if (key) return String();  // a key of several columns
      key = &c;
    }
    if (!key || !SameText(key->DeclaredType, u"INTEGER")) return String();
    auto list = Prepare(u"PRAGMA index_list(" + QuoteName(table) + u")");
    while (list->Step())
      if (list->Column(3).IsString() && list->Column(3).Str() == u"pk") return String();
    return key->Name;
  }
  // The columns as the table declares them, generated ones too (which
  // table_info leaves out); the hidden columns of a virtual table are not.
  std::vector<TEngineColumn> TableInfo(const String& table) {
    std::vector<TEngineColumn> columns;
    auto s = Prepare(u"PRAGMA table_xinfo(" + QuoteName(table) + u")");
    while (s->Step()) {
      const Int64 hidden = s->Column(6).IsInt() ? s->Column(6).Int() : 0;
      if (hidden == 1) continue;
      TEngineColumn c;
      c.Generated = hidden >= 2;
      c.Name = s->Column(1).Str();
      c.DeclaredType = s->Column(2).IsString() ? s->Column(2).Str() : String();
      c.NotNull = s->Column(3).IsInt() && s->Column(3).Int() != 0;
      c.PrimaryKey = s->Column(5).IsInt() && s->Column(5).Int() != 0;
      columns.push_back(c);
    }
    return columns;
  }
  // A table's indexes are read from the schema once for each version of
  // it: a search that asks for them at every key typed reads them once.
  std::vector<TEngineIndex> Indexes(const String& table) override {
    const Int64 schema = SchemaVersion();
    const String cacheKey = UpperCase(table);
    if (schema != -1)
      if (const auto known = FIndexes.find(cacheKey); known != FIndexes.end() && known->second.first == schema)
        return known->second.second;
    std::vector<TEngineIndex> indexes = ReadIndexes(table);
    if (schema != -1) FIndexes[cacheKey] = {schema, indexes};
    return indexes;
  }
  std::vector<TEngineIndex> ReadIndexes(const String& table) {
    std::vector<TEngineIndex> indexes;
    auto list = Prepare(u"PRAGMA index_list(" + QuoteName(table) + u")");
    while (list->Step()) {
      TEngineIndex index;
      index.Name = list->Column(1).Str();
      index.Unique = list->Column(2).Int() != 0;
      index.Primary = list->Column(3).IsString() && list->Column(3).Str() == u"pk";
      auto info = Prepare(u"PRAGMA index_xinfo(" + QuoteName(index.Name) + u")");
      while (info->Step()) {
        if (info->Column(5).Int() == 0) continue;  // the rowid part
        index.Columns.push_back(info->Column(2).IsString() ? info->Column(2).Str() : String());
        if (info->Column(3).Int() != 0) index.Descending = true;
        // Older files name the engine's own collation, newer ones the built-in one.
        if (info->Column(4).IsString() &&
            (SameText(info->Column(4).Str(), u"NOCASE") || info->Column(4).Str() == u"ORVNOCASE")) {
          index.BuiltInNoCase = (!index.CaseInsensitive || index.BuiltInNoCase) &&
                                SameText(info->Column(4).Str(), u"NOCASE");
          index.CaseInsensitive = true;
        }
      }
      const bool onExpression =
          std::any_of(index.Columns.begin(), index.Columns.end(), [](const String& c) { return c.empty(); });
      if (!index.Primary) {
        auto sql = Prepare(u"SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?");
        sql->Bind(1, TDataValue(index.Name));
        const String text = sql->Step() && sql->Column(0).IsString() ? sql->Column(0).Str() : String();
        index.Expression = IndexExpressionOfStatement(text);
        if (index.Expression.empty() && onExpression) index.Expression = IndexKeyText(text);
      }
      indexes.push_back(index);
    }
    // The INTEGER PRIMARY KEY is the rowid and has no index of its own: it is
    // the unnamed primary index, the order of a table with no index chosen.
    if (std::none_of(indexes.begin(), indexes.end(), [](const TEngineIndex& i) { return i.Primary; }))
      if (const String alias = RowIdAlias(table, TableInfo(table)); !alias.empty())
        indexes.insert(indexes.begin(), TEngineIndex{u"", {alias}, true, true, false, false});
    return indexes;
  }
  String CodePointIndexCollation(const String& table, const String& column, bool caseInsensitive) override {
    const String wanted = caseInsensitive ? u"NOCASE" : u"BINARY";
    auto list = Prepare(u"PRAGMA index_list(" + QuoteName(table) + u")");
    while (list->Step()) {
      auto info = Prepare(u"PRAGMA index_xinfo(" + QuoteName(list->Column(1).Str()) + u")");
      // The first key column: its name and collation.
      if (info->Step() && info->Column(2).IsString() && SameText(info->Column(2).Str(), column) &&
          info->Column(4).IsString() && SameText(info->Column(4).Str(), wanted))
        return wanted;
    }
    return String();
  }
  String RowKeyColumn(const String& table) override {
    // A table made WITHOUT ROWID has none, and neither has a view: its
    // rowid is Null in every row.
    const std::string name = StringToUtf8(table);
    if (sqlite3_table_column_metadata(FDb, nullptr, name.c_str(), "rowid", nullptr, nullptr, nullptr, nullptr,
                                      nullptr) != SQLITE_OK)
      return String();
    return u"rowid";
  }
  // A rowid no INTEGER PRIMARY KEY keeps is numbered anew by VACUUM and by
  // a program that rewrites the table. The key that names a row instead is
  // the primary key (its index), else a unique index of whole columns over
  // every row whose columns are declared NOT NULL.
  bool RowKeyRenumbers(const String& table, std::vector<String>& key) override {
    key.clear();
    if (RowKeyColumn(table).empty()) return false;
    const std::vector<TEngineColumn> columns = TableInfo(table);
    if (!RowIdAlias(table, columns).empty()) return false;
    auto list = Prepare(u"PRAGMA index_list(" + QuoteName(table) + u")");
    while (list->Step()) {
      const bool primary = list->Column(3).IsString() && list->Column(3).Str() == u"pk";
      if (list->Column(2).Int() == 0 || list->Column(4).Int() != 0) continue;
      std::vector<String> parts;
      bool usable = true;
      auto info = Prepare(u"PRAGMA index_info(" + QuoteName(list->Column(1).Str()) + u")");
      while (info->Step()) {
        const String name = info->Column(2).IsString() ? info->Column(2).Str() : String();
        const auto column = std::find_if(columns.begin(), columns.end(),
                                         [&name](const TEngineColumn& c) { return SameText(c.Name, name); });
        if (name.empty() || column == columns.end() || (!primary && !column->NotNull)) usable = false;
        parts.push_back(name);
      }
      if (!usable || parts.empty()) continue;
      if (primary) {
        key = std::move(parts);
        break;
      }
      if (key.empty()) key = std::move(parts);
    }
    return true;
  }
  Int64 LastInsertKey(TEngineStatement&) override { return sqlite3_last_insert_rowid(FDb); }
  bool OrdersLikeEngine() const override { return true; }
  String CollateClause(bool caseInsensitive) const override {
    return caseInsensitive ? u"COLLATE ORVUNOCASE" : u"COLLATE ORVUTEXT";
  }
  String IndexCollateClause(bool caseInsensitive) const override {
    return caseInsensitive ? u"COLLATE NOCASE" : String();
  }
  // A decimal column keeps a number as an integer or as a float: 15
  // significant digits, or a whole number of 64 bits.
  bool StoresDecimalExactly(const String& canonical) const override {
    Int64 n;
    return DecimalSignificantDigits(canonical) <= 15 || TryStrToInt64(canonical, n);
  }
  TDataValue ToStored(const TDataValue& value, TFieldType type) const override {
    if (!value.IsDecimal()) return TEngineConnection::ToStored(value, type);
    Int64 n;
    if (TryStrToInt64(value.DecimalText(), n)) return TDataValue(n);
    return TDataValue(value.ToFloat());
  }
  // A date compares with a column in the form it holds.
  TDataValue ToStoredLike(const TDataValue& value, TFieldType type, const TDataValue& stored) const override {
    return StoredLikeValue(ToStored(value, type), type, stored);
  }
  // Dates and times are written as ISO text, which other programs (sqlite3's
  // date functions) read: of the form of the stored value where that is ISO
  // text, else as sqlite3's date(), time() and datetime() write them.
  TDataValue ToWritten(const TDataValue& value, TFieldType type, const TDataValue& stored) const override {
    const TDataValue v = ToStored(value, type);
    if (!v.IsNumber() || !IsDateTimeFieldType(type)) return v;
    TDateTime ignored;
    TIsoDateForm form;
    if (stored.IsString() && IsoTextToDateTime(stored.Str(), ignored, &form) && (form.Date || form.Time))
      return StoredLikeValue(v, type, stored);
    const TDataValue sample(type == ftDate ? u"2000-01-01" : type == ftTime ? u"00:00:00" : u"2000-01-01 00:00:00");
    return StoredLikeValue(v, type, sample);
  }
  TDataValue StoredFormSample(const String& table, const String& column) override {
    auto s = Prepare(u"SELECT " + QuoteName(column) + u" FROM " + QuoteName(table) + u" WHERE " + QuoteName(column) +
                     u" IS NOT NULL LIMIT 1");
    return s->Step() ? s->Column(0) : TDataValue();
  }
  bool IsSQLBased() const override { return false; }
  bool WritesHoldDatabase() const override { return true; }
  // A column of integer affinity holds 64 bits, whatever width its
  // declaration names.
  bool IntegersHold64Bits() const override { return true; }
  // Names go in backticks: SQLite reads a double-quoted name it cannot
  // resolve as a string literal, so a column another connection renamed
  // would read as its own name in every row instead of failing.
  String QuoteName(const String& name) const override {
    String quoted;
    quoted.reserve(name.size() + 2);
    quoted += u'`';
    for (const char16_t c : name) {
      quoted += c;
      if (c == u'`') quoted += c;
    }
    quoted += u'`';
    return quoted;
  }
  // SQLite's CURRENT_DATE is the date in UTC.
  String TodaySql() const override { return u"date('now', 'localtime')"; }
  // A value of another storage class than the one the term tests is kept:
  // the engine reads it otherwise than SQLite would compare it.
  String FilterTermCondition(const TFilterRecordTerm& term, const String& column, TFieldType type,
                             std::vector<TDataValue>& binds) const override {
    if (term.Kind == TFilterRecordTerm::Range) {
      if (!term.HasLow && !term.HasHigh) return String();
      if ((term.HasLow && !std::isfinite(term.Low)) || (term.HasHigh && !std::isfinite(term.High))) return String();
      // A little room for the rounding of the engine's comparisons.
      auto slack = [](double v) { return std::fabs(v) * 1e-9 + 1e-300; };
      String condition = u"typeof(" + column +
                         (term.Integers ? u") NOT IN ('integer', 'null') OR (" : u") NOT IN ('integer', 'real', 'null') OR (");
      if (term.HasLow) {
        condition += column + u" >= ?";
        binds.emplace_back(term.Low - slack(term.Low));
      }
      if (term.HasHigh) {
        condition += String(term.HasLow ? u" AND " : u"") + column + u" <= ?";
        binds.emplace_back(term.High + slack(term.High));
      }
      return condition + u")";
    }
    if (type != ftString && type != ftFixedChar && type != ftWideString && type != ftMemo && type != ftWideMemo &&
        type != ftFmtMemo)
      return String();
    const std::vector<std::u16string> forms = TextTermForms(term);
    if (forms.empty()) return String();
    const String keep = u"typeof(" + column + u") NOT IN ('text', 'null')";
    if (term.Kind == TFilterRecordTerm::Starts) {
      binds.emplace_back(GlobPrefix(forms));
      return keep + u" OR " + column + u" GLOB ?";
    }
    // LIKE (which folds ASCII letters) and GLOB end a text at its first NUL:
    // a text holding one is kept.
    String pattern = term.CaseInsensitive ? u"%" : u"*";
    if (term.CaseInsensitive) {
      std::u16string beyond;  // forms beyond ASCII, which LIKE does not fold: a text holding one is kept
      for (const std::u16string& f : forms) {
        if (f[0] == u'%' || f[0] == u'_' || f[0] == u'\\') pattern += u'\\';
        pattern += f[0];
        for (const Char c : f)
          if (c >= 128 && beyond.find(c) == std::u16string::npos) beyond += c;
      }
      pattern += u'%';
      binds.emplace_back(pattern);
      String condition = keep + u" OR " + column + u" LIKE ? ESCAPE '\\' OR instr(" + column + u", char(0)) > 0";
      for (const Char c : beyond) {
        binds.emplace_back(String(1, c));
        condition += u" OR instr(" + column + u", ?) > 0";
      }
      return condition;
    }
    pattern += GlobPrefix(forms);
    binds.emplace_back(pattern);
    return keep + u" OR " + column + u" GLOB ? OR instr(" + column + u", char(0)) > 0";
  }
  String AutoIncrementDeclaration() const override { return u"INTEGER PRIMARY KEY AUTOINCREMENT"; }
  void Pack(const String& table) override {
    if (!TableExists(table)) RaiseEngineError(EngineErrorTableNotFound, table);
    Execute(u"REINDEX " + QuoteName(table));
    Execute(u"VACUUM");
  }
  // The file's data version (it moves with each commit of another
  // connection) and the rows this one changed.
  Int64 ChangeStamp() override {
    if (!FDataVersion && sqlite3_prepare_v2(FDb, "PRAGMA data_version", -1, &FDataVersion, nullptr) != SQLITE_OK)
      return -1;
    sqlite3_reset(FDataVersion);
    if (sqlite3_step(FDataVersion) != SQLITE_ROW) {
      sqlite3_reset(FDataVersion);
      return -1;
    }
    const Int64 version = sqlite3_column_int64(FDataVersion, 0);
    sqlite3_reset(FDataVersion);
    return (version << 40) + (sqlite3_total_changes64(FDb) & ((Int64{1} << 40) - 1));
  }

  // The schema's version of the main and the temporary database, which
  // moves with every change of either's tables or indexes, by this
  // connection or another; -1 where it cannot be read.
  Int64 SchemaVersion() {
    Int64 version = 0;
    for (std::size_t i = 0; i < FSchemaVersion.size(); ++i) {
      sqlite3_stmt*& statement = FSchemaVersion[i];
      if (!statement && sqlite3_prepare_v2(FDb, i == 0 ? "PRAGMA main.schema_version" : "PRAGMA temp.schema_version",
                                           -1, &statement, nullptr) != SQLITE_OK)
        return -1;
      const bool read = sqlite3_step(statement) == SQLITE_ROW;
      const Int64 part = read ? sqlite3_column_int64(statement, 0) : -1;
      sqlite3_reset(statement);
      if (part < 0) return -1;
      version = (version << 32) + (part & 0xFFFFFFFF);
    }
    return version & std::numeric_limits<Int64>::max();
  }

 private:
  static constexpr char kRowTestFunction[] = "orv_row_test";
  static void RunRowTest(sqlite3_context* context, int count, sqlite3_value** values) {
    const auto* self = static_cast<const TSqliteConnection*>(sqlite3_user_data(context));
    if (!self->FRowTest) {
      sqlite3_result_error(context, "no row test", -1);
      return;
    }
    // No exception may pass through SQLite's frames: it waits for the step.
    try {
      sqlite3_result_int(context, (*self->FRowTest)(TSqliteArguments(count, values)) ? 1 : 0);
    } catch (...) {
      tRowTestError = std::current_exception();
      sqlite3_result_error(context, "row test failed", -1);
    }
  }
  sqlite3* FDb;
  const TRowTest* FRowTest = nullptr;
  sqlite3_stmt* FDataVersion = nullptr;
  std::array<sqlite3_stmt*, 2> FSchemaVersion{};  // of main, of temp
  // The indexes read last, by table, with the schema's version they were read at.
  std::unordered_map<String, std::pair<Int64, std::vector<TEngineIndex>>> FIndexes;
  // The statements of BeginReads and EndReads, prepared once.
  // The statements that begin and end a transaction, prepared once.
  std::unique_ptr<TEngineStatement> FBegin, FBeginReads, FCommit;
  void RunKept(std::unique_ptr<TEngineStatement>& kept, const char16_t* sql) {
    if (!kept) kept = Prepare(sql);
    kept->Reset();
    try {
      kept->Step();
    } catch (...) {
      kept->Reset();
      throw;
    }
    kept->Reset();
  }
  bool FInReads = false;  // a read transaction of BeginReads is open
  void* FMapped = nullptr;
  std::size_t FMappedSize = 0;
};

}  // namespace

std::unique_ptr<TEngineConnection> OpenSqliteConnection(const String& fileName, bool create) {
  const std::string path = StringToUtf8(fileName);
  if (!create && !std::filesystem::exists(path)) RaiseEngineError(EngineErrorTableNotFound, fileName);
  sqlite3* db = nullptr;
  // A connection is used by one thread (the GUI thread): it needs no lock of
  // its own, which every column read would otherwise take.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    const String message = db ? Utf8ToString(sqlite3_errmsg(db)) : String();
    sqlite3_close_v2(db);
    RaiseEngineError(EngineErrorNotADatabase, fileName + u" (" + message + u")");
  }
  // A long statement lets the thread's wait hook run, which may cancel it.
  sqlite3_progress_handler(
      db, 2000,
      [](void*) {
        if (!tCancelled && EngineWaitHookCancels()) tCancelled = true;
        return tCancelled ? 1 : 0;
      },
      nullptr);
  for (const auto& [name, mode] : {std::pair{kTextCollation, kCollateText}, std::pair{kNoCaseCollation, kCollateNoCase},
                                   std::pair{kOlderTextCollation, kCollateOlderText},
                                   std::pair{kOlderNoCaseCollation, kCollateOlderNoCase}})
    sqlite3_create_collation(db, name, SQLITE_UTF8, reinterpret_cast<void*>(mode), CollateText);
  sqlite3_create_function(db, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, reinterpret_cast<void*>(1), FoldCase,
                          nullptr, nullptr);
  sqlite3_create_function(db, "lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FoldCase, nullptr, nullptr);
  sqlite3_create_function(db, kFoldsAsFunction, 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FoldsAs, nullptr,
                          nullptr);
  sqlite3_create_function(db, kOutOfOrderFunction, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, OutOfOrder,
                          nullptr, nullptr);
  sqlite3_busy_timeout(db, 5000);
  auto connection = std::make_unique<TSqliteConnection>(db);
  // A file that is not a database shows on the first read of its schema. A
  // disk that fails that read (one too full for the shared-memory file a
  // database in WAL mode needs) is the disk's fault, not the file's.
  try {
    connection->Execute(u"SELECT count(*) FROM sqlite_master");
  } catch (const EDBEngineError&) {
    if (const String disk = DiskFailure(db, sqlite3_extended_errcode(db)); !disk.empty())
      RaiseEngineError(EngineErrorReadOnly, fileName + u": Schreibfehler (" + disk + u")");
    RaiseEngineError(EngineErrorNotADatabase, fileName);
  }
  return connection;
}

bool LoadSqliteImage(TEngineConnection& connection, const std::string& file,
                     const std::function<bool(std::string_view)>& whole) {
  auto* sqlite = dynamic_cast<TSqliteConnection*>(&connection);
  if (!sqlite) return false;
  // Only a regular file is read: opening a FIFO would wait for a writer for ever.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 512) {
    ::close(fd);
    return false;
  }
  const auto size = static_cast<sqlite3_int64>(st.st_size);
  // The file is read into the connection's own memory, not mapped: another
  // process may cut a cache file short in place, and a page of a mapped
  // file beyond its new end would take the process down at the next read.
  // The database grows within room reserved behind its bytes (memory that
  // is not used is not taken): SQLite then reads pages where they stand
  // instead of copying each into its page cache, which it does in bytes
  // that may move.
  const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto pages = [&](sqlite3_int64 bytes) {
    return (static_cast<std::size_t>(bytes) + pageSize - 1) / pageSize * pageSize;
  };
  const sqlite3_int64 room = size + kImageRoom;
  const std::size_t reserved = pages(room);
  void* region = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  auto* bytes = static_cast<char*>(region);
  sqlite3_int64 got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, bytes + got, static_cast<std::size_t>(size - got), static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  // Whole (a file cut short meanwhile is not), a database, and as written.
  if (got != size || std::memcmp(bytes, "SQLite format 3", 16) != 0 ||
      !whole(std::string_view(bytes, static_cast<std::size_t>(size))) ||
      sqlite3_deserialize(sqlite->Handle(), "main", reinterpret_cast<unsigned char*>(bytes), size, room, 0) !=
          SQLITE_OK) {
    ::munmap(region, reserved);
    return false;
  }
  sqlite->KeepMapped(region, reserved);
  try {
    connection.Execute(u"SELECT count(*) FROM sqlite_master");
    connection.Execute(u"PRAGMA main.mmap_size = " + IntToStr(static_cast<Int64>(room)));
    return true;
  } catch (const EDBEngineError&) {
    return false;
  }
}

namespace {

// Writes a database's bytes to a new file, whole and onto the disk.
bool WriteDatabaseBytes(const unsigned char* bytes, sqlite3_int64 size, const std::string& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  sqlite3_int64 done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, static_cast<std::size_t>(size - done));
    if (n <= 0) break;
    done += n;
  }
  const bool whole = done == size && ::fdatasync(fd) == 0;
  return ::close(fd) == 0 && whole;
}

// Copies the pages of a database SQLite keeps in memory of its own (one
// that gives no bytes of its own to write) to a new file, whole and onto
// the disk: no row is read, and no index made anew, as a vacuum into the
// file would.
bool CopyDatabasePages(sqlite3* db, const std::string& file) {
  // The file is the user's own, as WriteDatabaseBytes makes it.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::close(fd) != 0) return false;
  sqlite3* target = nullptr;
  bool copied = sqlite3_open_v2(file.c_str(), &target, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  // A new file needs no journal; its pages reach the disk as the copy ends.
  for (const char* pragma : {"PRAGMA journal_mode = OFF", "PRAGMA synchronous = FULL"}) {
    sqlite3_stmt* s = nullptr;
    copied = copied && sqlite3_prepare_v2(target, pragma, -1, &s, nullptr) == SQLITE_OK;
    if (copied) copied = sqlite3_step(s) != SQLITE_ERROR;
    if (s) sqlite3_finalize(s);
  }
  if (copied) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", db, "main");
    copied = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    if (backup) copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
  }
  if (target) copied = sqlite3_close_v2(target) == SQLITE_OK && copied;
  return copied;
}

}  // namespace

bool SaveSqliteImage(TEngineConnection& connection, const std::string& file) {
  auto* sqlite = dynamic_cast<TSqliteConnection*>(&connection);
  if (!sqlite) return false;
  // Pages left free by rows that went: past a quarter of the database, it is written compacted.
  const auto pragma = [&](const char16_t* name) {
    auto s = connection.Prepare(String(u"PRAGMA main.") + name);
    return s->Step() ? s->Column(0).Int() : Int64{0};
  };
  const Int64 pages = pragma(u"page_count");
  if (pages == 0 || pragma(u"freelist_count") * 4 > pages) return false;
  sqlite3_int64 size = 0;
  const unsigned char* bytes = sqlite3_serialize(sqlite->Handle(), "main", &size, SQLITE_SERIALIZE_NOCOPY);
  if (!bytes) return CopyDatabasePages(sqlite->Handle(), file);
  if (size <= 0) return false;
  return WriteDatabaseBytes(bytes, size, file);
}

long long SqliteTotalChanges(TEngineConnection& connection) {
  auto* sqlite = dynamic_cast<TSqliteConnection*>(&connection);
  return sqlite ? sqlite3_total_changes64(sqlite->Handle()) : -1;
}

bool SaveSqliteSchema(TEngineConnection& connection, const char* schema, const std::string& file) {
  auto* sqlite = dynamic_cast<TSqliteConnection*>(&connection);
  if (!sqlite) return false;
  sqlite3_int64 size = 0;
  unsigned char* bytes = sqlite3_serialize(sqlite->Handle(), schema, &size, 0);
  if (!bytes) return false;
  const bool written = size > 0 && WriteDatabaseBytes(bytes, size, file);
  sqlite3_free(bytes);
  return written;
}
