// The table engine: connections to the databases behind the aliases, and
// the cursor that tables and queries walk.
//
// A connection is a back end (an SQLite file, or an ODBC data source) seen
// through a few SQL calls: prepare, bind, step, the columns and indexes of a
// table. The cursor over it is our own: an ordered keyset of row keys for the
// current index, range and filters, so that Prior, RecNo and bookmarks work
// the same on every back end. Rows are read by key when they are shown.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/data/DB.h"

class TEngineCursor;
class TQueryRowFile;

// An engine failure: the message is the engine's text, Code its number
// (the EngineError... constants).
class EDBEngineError : public EDatabaseError {
 public:
  EDBEngineError(int code, String message) : EDatabaseError(std::move(message)), FCode(code) {}
  const char* ClassName() const noexcept override { return "EDBEngineError"; }
  int ErrorCode() const noexcept { return FCode; }

 private:
  int FCode;
};

enum : int {
  EngineErrorNone = 0,
  EngineErrorNotSupported = 0x2C01,
  EngineErrorNotADatabase = 0x2C02,
  EngineErrorTableNotFound = 0x2C03,
  EngineErrorAliasNotFound = 0x2C04,
  EngineErrorFilterSyntax = 0x2C05,
  EngineErrorKeyViolation = 0x2C06,
  EngineErrorConnectionLost = 0x2C07,
  EngineErrorSql = 0x2C08,
  EngineErrorInvalidHandle = 0x2C09,
  EngineErrorEndOfBlob = 0x2C0A,
  EngineErrorNoCurrentRecord = 0x2C0B,
  EngineErrorQbeUnavailable = 0x2C0C,
  EngineErrorInvalidParameter = 0x2C0D,
  EngineErrorRecordChanged = 0x2C0E,
  EngineErrorReadOnly = 0x2C0F,
  EngineErrorBlobNotOpen = 0x2C10,
  EngineErrorCancelled = 0x2C11,
  EngineErrorLocked = 0x2C12,
};

// The engine's text for an error number; empty for an unknown one.
String EngineErrorText(int code);
[[noreturn]] void RaiseEngineError(int code, const String& detail = String());

// A hook the engine calls now and then while a statement on an SQLite file
// runs (from a tenth of a second after it was set on, every hundredth), on
// the thread that runs it: it may let windows paint, and answers true to
// cancel the statement, which then raises EDBEngineError
// EngineErrorCancelled. It must not use the engine. One per thread; setting
// one answers the one it replaces (to be called by it, and set again when
// it ends).
using TEngineWaitHook = std::function<bool()>;
TEngineWaitHook SetEngineWaitHook(TEngineWaitHook hook);
// Calls the thread's hook when one is set and its time has come; true: the
// statement is to stop.
bool EngineWaitHookCancels();

// The engine's text collations: "ORVUTEXT" compares like AnsiCompareStr,
// "ORVUNOCASE" folds like AnsiCompareText. Both back ends order by them. They
// are named in statements only, never in a file's schema: other programs lack them.
int EngineCompareText(const String& a, const String& b, bool caseInsensitive);
// SQLite's built-in text orders: "BINARY" compares code points, "NOCASE"
// the same with the ASCII letters folded (no other letter is).
int SqliteCompareText(const String& a, const String& b, bool nocase);
// The weight of one UTF-16 unit in those orders: code-point order, the
// surrogates (a character past U+FFFF) after the units from U+E000 on.
inline unsigned SqliteTextWeight(Char c, bool nocase) {
  if (nocase && c >= u'A' && c <= u'Z') return c + 32u;
  if (c >= 0xD800) return c >= 0xE000 ? c - 0x800u : c + 0x2000u;
  return c;
}

String DeclaredTypeOfField(const TFieldDef& def);

struct TEngineColumn {
  String Name;
  String DeclaredType;  // as the table was created: "VARCHAR(20)", "INTEGER", ...
  bool NotNull = false;
  bool PrimaryKey = false;
  bool AutoIncrement = false;
  // The column is the row key itself (SQLite's INTEGER PRIMARY KEY, its rowid).
  bool RowKey = false;
  // The back end computes the column's values (a generated column): it is read, never written.
  bool Generated = false;
};

struct TEngineIndex {
  String Name;
  std::vector<String> Columns;
  bool Unique = false;
  bool Primary = false;
  bool Descending = false;
  bool CaseInsensitive = false;
  // Its columns that ignore case do so by SQLite's built-in NOCASE (which
  // other programs order and search by), not by the engine's own collation.
  bool BuiltInNoCase = false;
  // The dBase expression of an index the engine made for one, or the text of
  // the key of an index another program made on an expression; empty else.
  String Expression;
};

class TEngineStatement {
 public:
  virtual ~TEngineStatement() = default;
  // Parameters count from 1.
  virtual void Bind(int index, const TDataValue& value) = 0;
  // A text given as UTF-8, which stays as it is until the statement's
  // next step or reset (a back end may read it in place).
  virtual void BindText(int index, std::string_view utf8) { Bind(index, TDataValue(Utf8ToString(utf8))); }
  // True while a row is there.
  virtual bool Step() = 0;
  virtual void Reset() = 0;
  virtual int ColumnCount() const = 0;
  virtual String ColumnName(int index) const = 0;
  // The declared type of a result column ("" when it is an expression).
  virtual String ColumnType(int index) const = 0;
  // Columns count from 0; texts come as String, integers as Int64, reals as double, blobs as bytes.
  virtual TDataValue Column(int index) const = 0;
  // The same into a value kept from the row before, which a back end may
  // overwrite in place.
  virtual void ColumnTo(int index, TDataValue& value) const { value = Column(index); }
  // The field values of a row's columns from `first` on, one per type, as
  // ColumnTo and MakeEngineValueField make them, into `row` (as wide as
  // `types`): a block of rows is read a row at a call.
  virtual void FieldsTo(int first, const std::vector<TFieldType>& types, std::span<TDataValue> row) const;
  // The name of the table column a result column reads, where the back end
  // tells it (a row key may be a column of the table under its own name); "" otherwise.
  virtual String ColumnOrigin(int index) const { return String(); }
  // Rows changed by the last step of an INSERT, UPDATE or DELETE.
  virtual long long Changes() const = 0;
};

// The batch that inserts a row into an SQL Server table and selects the
// identity value it got: SCOPE_IDENTITY() in the same batch, so that a
// trigger's inserts elsewhere do not count, and with the row counts switched
// off around the insert, so that the selected row is the batch's first result.
String SqlServerInsertReturningKey(const String& insert);

// Whether an SQL text's first word (after blanks and opening brackets) is
// `word`, in any case.
bool SqlStartsWithWord(const String& sql, const char16_t* word);

// The SQL function of the connections that order like the engine that tells
// whether a text equals a key once both are folded by FoldChar:
// orv_folds_as(value, key, prefix), 1 also where it cannot judge (a value
// neither text nor Null, a text holding a NUL); the caller compares the rows
// it keeps itself.
inline constexpr char kFoldsAsFunction[] = "orv_folds_as";
// The SQL function of the same connections that tells whether a text holds
// a character a code-point index does not keep in the collation's order:
// orv_out_of_order(value, letters), 1 for a character other than the ASCII
// controls and blanks, the signs below the digits but the apostrophe and the
// hyphen, the digits, "." and "/", and, when `letters` is not 0, the ASCII
// letters (a NUL and every character beyond ASCII are out of order); Null
// for a Null value. Numbers are judged by their text.
inline constexpr char kOutOfOrderFunction[] = "orv_out_of_order";

class TEngineConnection {
 public:
  virtual ~TEngineConnection() = default;
  virtual std::unique_ptr<TEngineStatement> Prepare(const String& sql) = 0;
  void Execute(const String& sql);
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // Several reads in one read transaction, where that spares the back end a
  // lock each; BeginReads answers whether it began one, EndReads ends it.
  virtual bool BeginReads() { return false; }
  virtual void EndReads() {}
  virtual bool TableExists(const String& table) = 0;
  virtual std::vector<String> TableNames() = 0;
  virtual std::vector<TEngineColumn> Columns(const String& table) = 0;
  virtual std::vector<TEngineIndex> Indexes(const String& table) = 0;
  // The column whose integer value names a row for good: "rowid" on SQLite,
  // the integer primary key on a server; empty when the table has none.
  virtual String RowKeyColumn(const String& table) = 0;
  // The columns whose values together name a row for good where no integer
  // column does: the primary key (a text, several columns), else a unique
  // index of columns that hold no Null; empty when the table has neither.
  virtual std::vector<String> RowKeyColumns(const String& table) { return {}; }
  // True where the integer that names a row (RowKeyColumn) may name another
  // row once another program rewrote the table: SQLite's rowid where no
  // INTEGER PRIMARY KEY keeps it, which VACUUM and a rewrite number anew.
  // `key` gets the columns of the table's declared key that name a row
  // instead (its primary key, else a unique index of columns that hold no
  // Null); none where it has none, and the whole row names it.
  virtual bool RowKeyRenumbers(const String& table, std::vector<String>& key) { return false; }
  // The key the last INSERT gave its row.
  virtual Int64 LastInsertKey(TEngineStatement& insert) = 0;
  // A statement that runs `insert` and answers the values the new row holds
  // in `columns` as its one result row (INSERT ... RETURNING); null where the
  // back end has no such statement.
  virtual std::unique_ptr<TEngineStatement> PrepareInsertReturning(const String& insert,
                                                                    const std::vector<String>& columns) {
    return nullptr;
  }
  // A statement that runs `insert` and answers the key the back end gave the
  // row as its one result row, for a back end that tells the key only within
  // the inserting statement (SQL Server); null where LastInsertKey tells it
  // after the insert.
  virtual std::unique_ptr<TEngineStatement> PrepareInsertReturningKey(const String& insert) { return nullptr; }
  // A test the back end runs on each row a statement reads, before the row
  // is answered: the SQL function RowTestFunction() names (null where the
  // back end has none) calls the test last given to SetRowTest with its
  // arguments as the columns of `values`, and is true where it accepts the
  // row. Without a test the function fails; an exception of the test leaves
  // the statement's Step as it was raised.
  // A plain function and its context: the test runs once for every row read.
  // Where the test is a statement's only condition and the statement is
  // ordered by the row key alone, the rows come to the test in that order.
  struct TRowTest {
    bool (*Test)(void* context, const TEngineStatement& values);
    void* Context;
    bool operator()(const TEngineStatement& values) const { return Test(Context, values); }
  };
  virtual const char* RowTestFunction() const { return nullptr; }
  // Answers the test set before, which the caller gives back when done.
  virtual const TRowTest* SetRowTest(const TRowTest* test) { return test; }
  // True when ORDER BY with the engine's collations gives the engine's order;
  // such a connection also knows the SQL function kFoldsAsFunction.
  virtual bool OrdersLikeEngine() const = 0;
  // The text collation clause ("COLLATE ORVNOCASE"), empty when the back end sorts its own way.
  // It orders the engine's statements; an index takes IndexCollateClause.
  virtual String CollateClause(bool caseInsensitive) const = 0;
  // The collation of an index on the text column whose order is the code
  // points' ("BINARY"), or that order with ASCII letters folded ("NOCASE" with
  // `caseInsensitive`), in a back end that compares with it; empty when the
  // column leads no such index, and on a back end without one.
  virtual String CodePointIndexCollation(const String& table, const String& column, bool caseInsensitive) {
    return String();
  }
  // A condition that, added to "column = ?", lets the back end find the
  // rows holding a value through an index of its own that serves only such
  // searches; empty where there is none.
  virtual String EqualSearchCondition(const String& table, const String& column) { return String(); }
  // Makes an index by `create` (CREATE INDEX ... (columns)) and keeps
  // `comment` with it where Indexes reads it back into the index's
  // Expression: an SQLite file at the end of the index's statement.
  virtual void CreateCommentedIndex(const String& create, const String& index, const String& table,
                                    const String& comment) {
    Execute(create + u" " + comment);
  }
  // The statement that drops index `index` of table `table`.
  virtual String DropIndexSql(const String& index, const String& table) const { return u"DROP INDEX " + QuoteName(index); }
  // The collation clause of a text column in an index the engine makes: one
  // every program reading the file knows, so that they can all write to it.
  virtual String IndexCollateClause(bool caseInsensitive) const { return String(); }
  // True when every integer column holds 64 bits, whatever width its
  // declaration names (SQLite): its Integer fields take the whole range.
  virtual bool IntegersHold64Bits() const { return false; }
  virtual String QuoteName(const String& name) const;
  // A text as a string literal of the back end's SQL: in single quotes with
  // each quote doubled, and on a server that reads backslash escapes in
  // literals (MySQL, MariaDB) each backslash doubled too.
  virtual String QuoteText(const String& text) const;
  // A LIKE pattern as a literal, with a backslash standing for itself where
  // the server's LIKE reads it as its escape character.
  virtual String QuoteLikePattern(const String& pattern) const { return QuoteText(pattern); }
  // Today's date (the local one) in the back end's SQL, as a date column compares with it.
  virtual String TodaySql() const { return u"CURRENT_DATE"; }
  // The condition that an expression's value as text matches a LIKE pattern
  // ("%" any characters, "_" one, "!" escaping the next) given in capitals,
  // or with `negate` that it does not, ignoring case in every script and
  // keeping accents, whatever the back end's collation. Here both sides in
  // capitals: the engine's own upper() maps the letters of every script and
  // LIKE tells accents apart.
  virtual String CaseInsensitiveLikeSql(const String& expression, const String& pattern, bool negate) const {
    return u"UPPER(" + expression + (negate ? u") NOT LIKE " : u") LIKE ") + QuoteText(pattern) + u" ESCAPE '!'";
  }
  // A field value in the form the back end stores for the field's type
  // (a server takes dates as ISO text); what a key or a search compares with.
  virtual TDataValue ToStored(const TDataValue& value, TFieldType type) const;
  // The same for a column whose stored value is `stored`, as a literal
  // compared with the column: a file's date in the form its column holds
  // (ISO text of that form, the engine's day number, a Julian day number).
  virtual TDataValue ToStoredLike(const TDataValue& value, TFieldType type, const TDataValue& stored) const {
    return ToStored(value, type);
  }
  // The value written to a column whose stored value (of this row, or of
  // another row for a new one) is `stored`: a file writes a date as ISO
  // text, of the form that value has where it is ISO text.
  virtual TDataValue ToWritten(const TDataValue& value, TFieldType type, const TDataValue& stored) const {
    return ToStoredLike(value, type, stored);
  }
  // A stored value of a column that a new row's value takes the form of
  // (ToStoredLike); Null where the back end needs none.
  virtual TDataValue StoredFormSample(const String& table, const String& column) { return TDataValue(); }
  // A decimal the back end keeps exactly (a file may hold only 15 digits of it).
  virtual bool StoresDecimalExactly(const String& canonical) const { return true; }
  // A condition that keeps at least every row whose column `column` (quoted)
  // of field type `type` meets the term, so that the engine's test need not
  // see the others; empty where the back end cannot be sure of one. The
  // values to bind are appended to `binds`.
  virtual String FilterTermCondition(const TFilterRecordTerm& term, const String& column, TFieldType type,
                                     std::vector<TDataValue>& binds) const {
    return String();
  }
  // The clause that locks the rows a SELECT reads until the transaction ends
  // (" FOR UPDATE"); empty where a write transaction locks the whole database.
  virtual String LockRowsClause() const { return String(); }
  // True when an UPDATE counts the rows its WHERE matched, changed or not.
  virtual bool CountsMatchedRows() const { return true; }
  // True when a write transaction holds the whole database from its start
  // (SQLite's BEGIN IMMEDIATE): a row read in it stays as read until it ends.
  virtual bool WritesHoldDatabase() const { return false; }
  // True when a delete whose row is gone is refused rather than passed over:
  // a local table's row is gone once another program changed its record.
  virtual bool RefusesDeleteOfGoneRow() const { return false; }
  // A server rather than a file: queries go to a database server.
  virtual bool IsSQLBased() const = 0;
  // The column type the back end declares for a field definition.
  virtual String DeclaredType(const TFieldDef& def) const { return DeclaredTypeOfField(def); }
  // The column declaration of an auto-increment key ("INTEGER PRIMARY KEY AUTOINCREMENT").
  virtual String AutoIncrementDeclaration() const = 0;
  // Rewrites a table without the room its deleted rows took; EngineErrorNotSupported
  // where the back end has nothing of the kind.
  virtual void Pack(const String& table) = 0;
  // A number that changes whenever a table of the database may have changed
  // since it was last asked for: a write of this connection, a commit of
  // another. -1 where the back end cannot tell.
  virtual Int64 ChangeStamp() { return -1; }
  // True once the connection is known to be lost: a statement found the
  // server gone, or the driver tells it is dead. The database component
  // connects anew at its next open.
  virtual bool Lost() { return false; }
  // A second connection to the same database, made on the thread that calls
  // it and used by that thread alone: a cursor reads the next block of a
  // long walk through it while the rows before it are worked on. Null where
  // the back end has none.
  virtual std::unique_ptr<TEngineConnection> OpenReadAhead() { return nullptr; }
  // Counts the statements of this connection that may have written (any
  // but a SELECT) and the transactions begun and ended: a block read ahead
  // elsewhere is taken only where the count is the same as when it began
  // and no transaction is open, so the walk sees its own writes.
  virtual Int64 OwnWrites() const { return 0; }
  virtual bool InTransaction() const { return false; }

  // The rows of a text column whose texts a code-point index does not keep
  // in the collation's order (a character other than an ASCII letter, a
  // digit, a blank or a sign below the digits; a letter too under a
  // case-sensitive order), as (collation key, row key) in the collation's
  // order; valid while the change stamp is Stamp. Shared by the cursors of
  // the connection, by table, column and case.
  struct TOutOfOrderRows {
    Int64 Stamp = -1;
    std::vector<std::pair<std::string, Int64>> Rows;
  };
  std::unordered_map<std::u16string, TOutOfOrderRows> OutOfOrderRows;
};

// The other case forms of the letters of a text in capitals (one character
// each, as its lower case and the capitals of that), each with its capital,
// every form once.
std::vector<std::pair<String, String>> CaseFormsOf(const String& capitals);

// Opens an SQLite database file; `create` makes a missing one. A file that is
// no database raises EngineErrorNotADatabase with its name.
std::unique_ptr<TEngineConnection> OpenSqliteConnection(const String& fileName, bool create);
// Connects to an ODBC data source, or with a connection string when `target` holds a "=".
std::unique_ptr<TEngineConnection> OpenOdbcConnection(const String& target, const String& user,
                                                       const String& password);
// The data sources of the driver manager (odbc.ini of the user and the system).
std::vector<String> OdbcDataSourceNames();

// The field type of a declared column type.
TFieldType FieldTypeOfDeclared(const String& declared, bool autoIncrement, int& size);
// The digits in all of a declared DECIMAL(p,s) or NUMERIC(p,s); 0 when not given.
int DeclaredPrecision(const String& declared);
// The declared column type for a field definition (CREATE TABLE).
String DeclaredTypeOfField(const TFieldDef& def);
// A date stored as a number, read as sqlite3's date functions read it: a
// Julian day number from the first day of the year 1 (1721425.5) on; a
// smaller number is a day number counted from 30 December 1899, as the
// engine wrote dates before it wrote them as text.
inline constexpr double kJulianDayOfYearOne = 1721425.5;
// A number is a date from the first day of the year 1 in the older count
// (-693593) up to the end of the year 9999 as a Julian day number
// (5373484.5), the last day sqlite3 reads; any other number (a Unix time,
// say) is no date.
inline bool StoredDayNumberIsDate(double days) { return days > -693594.0 && days < 5373484.5; }
inline TDateTime StoredDayNumberToDateTime(double days) {
  return days >= kJulianDayOfYearOne ? days - 2415018.5 : days;
}
// A value as the back end returned it, in the field type's own kind.
TDataValue EngineValueToField(const TDataValue& value, TFieldType type);
// Whether a float is a date field's value as it stands: no day number to
// convert, within the dates a field holds.
inline bool FloatIsFieldDate(double d) { return d < kJulianDayOfYearOne && d > -693594.0; }
// True when EngineValueToField would give the value back as it is: a scan
// reading many values converts only those that need it.
inline bool EngineValueIsField(const TDataValue& value, TFieldType type) {
  if (value.IsNull()) return true;
  switch (type) {
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint: return value.IsInt();
    case ftBoolean: return false;
    case ftBCD:
    case ftFMTBcd: return value.IsDecimal();
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return value.IsFloat() && FloatIsFieldDate(value.Float());
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob: return value.IsString() || value.IsBytes();
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic: return value.IsBytes();
    default: return value.IsString();
  }
}
// A value as the back end returned it made the field type's own kind where
// it stands: what is already is left, a whole number in a float or date
// column (a file keeps 20000.0 as 20000) becomes the float without a new value.
inline void MakeEngineValueField(TDataValue& value, TFieldType type) {
  if (EngineValueIsField(value, type)) return;
  if (value.IsInt()) {
    const auto number = static_cast<double>(value.Int());
    switch (type) {
      case ftFloat:
      case ftCurrency: value.SetFloat(number); return;
      case ftDate:
      case ftTime:
      case ftDateTime:
      case ftTimeStamp:
        if (StoredDayNumberIsDate(number)) {
          value.SetFloat(StoredDayNumberToDateTime(number));
          return;
        }
        break;
      default: break;
    }
  }
  value = EngineValueToField(value, type);
}
inline void TEngineStatement::FieldsTo(int first, const std::vector<TFieldType>& types,
                                      std::span<TDataValue> row) const {
  for (std::size_t i = 0; i < types.size(); ++i) {
    ColumnTo(static_cast<int>(i) + first, row[i]);
    MakeEngineValueField(row[i], types[i]);
  }
}
// A field value as it is stored.
TDataValue FieldValueToEngine(const TDataValue& value, TFieldType type);

// The form of a date or time kept as ISO 8601 text: "2024-05-01",
// "2024-05-01T12:30", "12:30:00.123456+02:00" ...
struct TIsoDateForm {
  bool Date = false;
  bool Time = false;
  bool Seconds = false;
  int FractionDigits = 0;
  Char Separator = u' ';
  // The zone as written ("Z", "+02:00"), empty for none.
  String Zone;
};
// Reads ISO 8601 text ("yyyy-mm-dd", "hh:nn[:ss[.f]]" or both with a blank
// or "T" between, a zone after the time) or a day number as text. A time
// with a zone reads as the clock showed it in that zone. `form` (when
// given) gets the text's form; a day number has neither date nor time.
bool IsoTextToDateTime(const String& text, TDateTime& result, TIsoDateForm* form = nullptr);
// The same of a date and time of day given by their parts (`fraction` the
// digits after the second's point), as the text of them reads; false where
// they name no date (a year before 1, a month 13, an hour 24).
bool IsoPartsToDateTime(int year, int month, int day, int hour, int minute, int second, std::string_view fraction,
                        TDateTime& result);
// A date-time as text of the form.
String DateTimeToIsoText(TDateTime value, const TIsoDateForm& form);
// A date or time field's value in the form a stored value of its column
// has: ISO text of the same form when that value is ISO text, a Julian day
// number when it is one, else the value.
TDataValue StoredLikeValue(const TDataValue& value, TFieldType type, const TDataValue& stored);

// Runs a statement and reads its rows: the field definitions from its columns
// (an expression column takes the kind of its first value; an integer column
// takes 64 bits where the connection's integers hold them), a cursor over the rows.
// Rows beyond the memory allowed for a result (SetQueryRowsMemoryLimit) go to a
// temporary file, read back in blocks as the cursor reaches them.
std::unique_ptr<TEngineCursor> ReadQueryResult(TEngineStatement& statement, TFieldDefs& defs,
                                               const TEngineConnection* connection = nullptr);
// The memory, in bytes, the rows of one query's result may take before they
// go to a temporary file (16 MiB). Setting it gives the limit before.
std::size_t SetQueryRowsMemoryLimit(std::size_t bytes);

// Prepares a query's statement with its parameters bound, each time anew: a
// forward-only cursor runs it again to start over.
using TEngineStatementSource = std::function<std::unique_ptr<TEngineStatement>()>;
// Runs a query for reading forward: the field definitions from the declared
// types of its columns (an expression column takes the kind of its first
// value; a text of undeclared width is 255 wide), a cursor that reads one row
// at a time and keeps none it has passed. `Next` goes on; going back to the
// first row runs the statement again.
std::unique_ptr<TEngineCursor> StreamQueryResult(TEngineStatementSource source, TFieldDefs& defs,
                                                 const TEngineConnection* connection = nullptr);

// One key part of an index: the column's slot among the field definitions.
struct TEngineKeyPart {
  int Slot;
  bool Descending;
  bool CaseInsensitive;
  String Name;
  // The part keeps the order of the back end's own index on its column
  // (SQLite's NOCASE: ASCII letters folded, code points otherwise), so that a
  // walk and a key search find what the back end's own ordered search finds;
  // else texts follow the engine's collation.
  bool BackEndOrder = false;
};

// A record filter of the cursor: answers whether a record (its data values
// in definition order) is shown. Filters are kept by number, active or not.
using TEngineRecordFilter = std::function<bool(const TRecordBuffer& record)>;

// The ordered keyset of one table for its current order, range and filters.
// The ordered keyset of one table for its current order, range and filters,
// and the cursor's place in it.
//
// Where the back end orders like the engine and every filter is off, the
// keyset is a stretch of it read through the back end's index in blocks from
// either end or from a key, and grown block by block as the cursor walks
// past its edges; the count and a row's number are asked of the back end
// when wanted. Otherwise (filters the back end cannot evaluate, a back end
// that sorts its own way, a query's rows) the stretch is the whole keyset.
class TEngineCursor {
 public:
  TEngineCursor(TEngineConnection& connection, const String& table, const TFieldDefs& defs);
  // A cursor over rows already read (the result of a query); it cannot write.
  TEngineCursor(std::vector<std::vector<TDataValue>> rows, const TFieldDefs& defs);
  // The same over rows in a temporary file (ReadQueryResult).
  TEngineCursor(std::unique_ptr<TQueryRowFile> rows, const TFieldDefs& defs);
  // A forward-only cursor over a query's running statement (StreamQueryResult);
  // `pending`: the statement stands on its first row, not yet taken. It cannot write.
  TEngineCursor(TEngineStatementSource source, std::unique_ptr<TEngineStatement> running, bool pending,
                const TFieldDefs& defs);
  ~TEngineCursor();
  bool IsReadOnly() const { return FConnection == nullptr; }
  // The connection of a table's cursor (nullptr for a query's).
  TEngineConnection* Connection() const { return FConnection; }
  // Reads forward only: a row number is the row's place in the walk, the
  // count is unknown (-1), and `Prior` finds no row but after `ToEof`.
  bool IsForwardOnly() const { return FStream != nullptr; }
  // The rows whose values the cursor holds: a query's result, rows read ahead
  // or by key, rows kept for reuse, a forward walk's current row.
  std::size_t HeldRows() const;

  const String& TableName() const { return FTable; }
  // The columns the rows hold, as the dataset defined its fields.
  const TFieldDefs& FieldDefs() const { return FDefs; }
  void SetOrder(std::vector<TEngineKeyPart> order);
  const std::vector<TEngineKeyPart>& Order() const { return FOrder; }
  // Bounds on the leading key parts; a bound with fewer values than key parts
  // leaves the rest open; an empty bound is open.
  void SetRange(std::vector<TDataValue> low, bool lowInclusive, std::vector<TDataValue> high, bool highInclusive);
  void ClearRange();
  bool HasRange() const { return FHasRange; }

  // `owner` tells whose filter it is (0: the dataset's own), for DropFilters.
  // A filter that reads the record only through LoadValue (the engine calls'
  // field reads) lets a scan of the table decode just the values it asks for.
  int AddFilter(TEngineRecordFilter filter, bool active, int owner = 0, bool readsByField = false);
  // The same for a plain function and its client's value, which a scan
  // calls straight, row after row.
  using TPlainRecordFilter = int (*)(std::intptr_t client, const TRecordBuffer* record);
  int AddFilter(TPlainRecordFilter filter, std::intptr_t client, bool active, int owner, bool readsByField);
  void SetFilterActive(int id, bool active);
  void DropFilter(int id);
  void DropFilters(int owner);
  bool HasFilter(int id, int owner) const;
  // The terms a filter is sure every row it accepts meets: a scan of the
  // table asks the back end for the rows that meet them only.
  void SetFilterTerms(int id, TFilterRecordTermsEvent terms);

  // Reads the keys again; the cursor stays on its row when it is still shown,
  // else on the row that took its place.
  void Rebuild();
  // The rows shown.
  int Count();
  // True when the rows shown are at most `rows`; a keyset read in stretches
  // is counted no further than one row past them.
  bool CountAtMost(int rows);

  // --- the cursor's place: before the first row, on a row, or after the last
  void ToBof();
  void ToEof();
  bool OnRecord() const { return FPlace == kOn; }
  bool AtBof() const { return FPlace == kBof; }
  // The next (prior) row; false at the end (beginning), where the cursor then stands.
  bool Next();
  bool Prior();
  // The key of the row the cursor is on.
  Int64 CurrentKey() const { return FCurrent; }
  // The data values of the row the cursor is on; false when the row is gone.
  bool ReadCurrent(std::vector<TDataValue>& values);
  // Takes the values of a row its reader is done with: the rows of the
  // next block are read into them, so a walk does not allocate a row and its
  // texts anew for every row it passes.
  void Recycle(std::vector<TDataValue>& values);
  // The row the cursor is on is gone (another connection deleted it): it
  // leaves the keyset and the cursor goes to the row after it (before it
  // when not `forward`). False when there is none, the cursor then at that end.
  bool PassGone(bool forward);
  // True when the row of a key is shown.
  bool Shows(Int64 key);
  // Puts the cursor on the row of a key; false when it is not shown. A jump
  // (`reread`) reads the row again from the back end rather than as it was
  // read ahead, so that a row another connection deleted is not shown.
  bool GotoKey(Int64 key, bool reread = false);
  // Puts the cursor on the row numbered `recNo` (from 1, clamped to the rows shown).
  void GotoRecNo(int recNo);
  // The number (from 1) of a shown row; -1 when it is not shown.
  int RecNoOf(Int64 key);
  // The order of two shown rows: -1, 0, 1.
  int CompareRows(Int64 a, Int64 b);

  // The data values of a row, in definition order; false when the row is gone.
  bool ReadRow(Int64 key, std::vector<TDataValue>& values);
  // The keys of the shown rows whose columns (by slot) may hold the values,
  // in the cursor's order, asked of the back end with a WHERE clause that
  // keeps at least every row a comparison of the field values would (texts
  // equal, or beginning with the value when `partial`). False when no column
  // gives a condition: the caller then looks at every row. A `limit` above 0
  // keeps the first that many keys only, reading no further rows than it needs.
  // `anywhere`: texts holding the value somewhere (folded by FoldCase when
  // `caseInsensitive`).
  bool LocateKeys(const std::vector<int>& slots, const std::vector<TDataValue>& values, bool caseInsensitive,
                  bool partial, std::vector<Int64>& keys, std::size_t limit = 0, bool anywhere = false);
  // Puts the cursor on the first row whose key parts are >= the values (> when
  // `after`) and reads it; false (the cursor after the last row) when there is none.
  // The cursor stays where it is; `key` is the row's key.
  bool Seek(const std::vector<TDataValue>& values, bool after, Int64& key, std::vector<TDataValue>& row);
  // The key of the first (last) row shown; false when none is.
  bool EndKey(bool last, Int64& key);
  // Compares the leading key parts of a row with the values: -1, 0, 1.
  int CompareKey(const std::vector<TDataValue>& row, const std::vector<TDataValue>& values) const;

  // Writes one record in a transaction of its own; answers the row's key.
  // Only the columns marked in `write` are written (the others take the
  // back end's defaults). `row` gets the row as stored, read back in the
  // transaction: a row that cannot be read back is not stored.
  Int64 Insert(const std::vector<TDataValue>& values, const std::vector<bool>& write, std::vector<TDataValue>& row);
  // Writes the columns marked in `write` when the row still holds `read`
  // (the values as the record showed them) in those columns; otherwise
  // raises EngineErrorRecordChanged and changes nothing. `row` gets the row
  // as stored, as Insert's. Answers the key that names the row from now on:
  // an edit of an integer key column (the row key itself) renames it.
  Int64 Update(Int64 key, const std::vector<TDataValue>& values, const std::vector<bool>& write,
               const std::vector<TDataValue>& read, std::vector<TDataValue>& row);
  // Deletes a row; a cursor on it moves to the row after it. `read` (the
  // values the record showed; none where the caller has none) finds the row
  // where the key may name another one since (RowKeyRenumbers).
  void Delete(Int64 key, const std::vector<TDataValue>* read = nullptr);
  // Places a changed or new row where the order puts it and puts the cursor on
  // it; when range or filters hide it, the cursor goes to the row that took
  // its place. Rows another connection deleted leave the keyset as the place
  // is sought. Answers whether the row is shown.
  bool Place(Int64 key, const std::vector<TDataValue>& values);
  bool Accepts(const std::vector<TDataValue>& values) const;
  bool Accepts(const TRecordBuffer& record) const;
  // Makes sure a value of a record under test holds the row's data: while the
  // keyset is read for filters that read by field, a record's values are
  // decoded from the row as they are asked for. Any other record is whole.
  void LoadValue(const TRecordBuffer* record, int slot) const;
  // True for the record under test of such a scan, whose values LoadValue fills.
  bool ReadsOnDemand(const TRecordBuffer* record) const { return record && record == FScanRecord; }

  // Record buffers whose blobs the engine's calls write (EngineOpenBlob for
  // writing, EnginePutBlob, EngineModifyRecord): per blob (by slot) its bytes
  // as written so far, and per changed field the value the record showed,
  // which the row must still hold when the record is written back.
  struct TBlobWrites {
    std::map<int, TBytes> Open;
    std::map<int, TDataValue> Read;
  };
  std::map<const TRecordBuffer*, TBlobWrites> BlobWrites;
  // Bytes the keyset holds.
  std::size_t KeysetBytes() const;
  // True while the keyset is read in stretches rather than whole.
  bool IsWindowed() const { return FWindowed || FStream; }

 private:
  struct TFilterEntry {
    int Id;
    TEngineRecordFilter Filter;
    bool Active;
    int Owner;
    bool ReadsByField;
    TFilterRecordTermsEvent Terms;
    // A plain function's filter: Filter calls it, a scan calls it straight.
    TPlainRecordFilter Plain = nullptr;
    std::intptr_t Client = 0;
  };
  enum TPlace { kBof, kOn, kEof };
  using TRow = std::vector<TDataValue>;

  // A value in the form the back end stores for its column; raises for a
  // decimal the back end would not keep exactly.
  TDataValue StoredValue(std::size_t slot, const TDataValue& value) const;
  // The row key and the columns; the columns alone without `withKey`.
  const String& SelectList(bool withKey = true) const;
  // The slot of the column that holds the row key (an integer primary key); -1 when none does.
  int KeySlot();
  const String& OrderClause(bool reverse = false) const;
  String ColumnTerm(const TEngineKeyPart& part) const;
  // A condition on the rows whose leading `parts` key parts (the row key as the
  // last part when `parts` exceeds the order) come after (`later`) or before
  // the values in the cursor's order, equal ones too when `orEqual`. The
  // values to bind are appended to `binds`.
  // With `nonNullFirst` the leading part leaves out the Null values it would
  // take (they are read by a second statement, so the first can walk the index).
  // `stored`: the values are a row's key parts as the back end stores them;
  // otherwise they are field values, given the stored form first.
  String OrderCondition(const std::vector<TDataValue>& values, Int64 key, std::size_t parts, bool later, bool orEqual,
                        std::vector<TDataValue>& binds, bool stored, bool nonNullFirst = false) const;
  String RangeCondition(std::vector<TDataValue>& binds) const;
  // The condition of the active filters' terms that the back end can test
  // (empty when none); the values to bind are appended to `binds`.
  String FilterTermsCondition(std::vector<TDataValue>& binds) const;
  // Reads up to `limit` rows after (before) a row, in the cursor's order
  // (reversed when going back); all from an end when `from` is null.
  std::vector<std::pair<Int64, TRow>> FetchBlock(const TRow* from, Int64 fromKey, bool forward, bool orEqual,
                                                 std::size_t parts, int limit, bool stored);
  std::vector<std::pair<Int64, TRow>> RunBlock(const String& where, const std::vector<TDataValue>& binds,
                                               bool forward, int limit, long offset = 0);
  // RunBlock's statement.
  String BlockSql(const String& where, bool forward, int limit, long offset);
  // FetchBlock's condition (and its values to bind) for the rows after
  // (before) `from`; `nullsAfter` tells that the leading part's Nulls are
  // read by a second statement.
  String BlockCondition(const TRow* from, Int64 fromKey, bool forward, bool orEqual, std::size_t parts, bool stored,
                        std::vector<TDataValue>& binds, bool& nullsAfter);
  // The row values of the key parts, in the order's sequence.
  std::vector<TDataValue> KeyPartsOf(const TRow& row) const;
  // The key parts of a row as the back end stores them (a date column may
  // hold text, a Boolean one "true"): a walk goes on from the stored values,
  // so it meets each row once whatever the field values read as. `row` (its
  // field values) stands in when the row is gone.
  std::vector<TDataValue> StoredKeyParts(Int64 key, const TRow& row);
  // The same for a row of the stretch, read by key when they are not kept.
  std::vector<TDataValue> StoredKeyPartsOf(Int64 key);
  // Keeps the stored key parts of the row a statement stands on; its column
  // `first` holds the first field's value. A row read by its key (`replace`
  // false) keeps the parts noted where a block placed it: another
  // connection may have moved it in the order since, and a block that goes
  // on from it must go on from where it stands in the stretch.
  void NoteStoredKey(Int64 key, const TEngineStatement& statement, int first, bool replace = true);
  // The same of parts read elsewhere (a block read ahead).
  void NoteStoredKey(Int64 key, std::vector<TDataValue> parts);
  // Whether rows read keep their stored key parts (an order other than the row key's).
  bool NotesStoredKeys();
  // True when the order is the row key's column alone (a table opened
  // without an index): its stored value is the key itself, so nothing needs
  // keeping, and a scan builds no entry per row.
  bool OrderIsRowKey();
  // The stored key parts of the row are known without reading it.
  bool KnowsStoredKey(Int64 key) { return FOrder.empty() || OrderIsRowKey() || FStoredKeys.count(key) > 0; }
  // True when the back end's order of the stored key values is the order of
  // the field values: every value of each key column is stored in the kind
  // its field reads (numbers for numbers, dates and Booleans; text for text).
  bool StoredOrderAgrees();
  // The same for the column of one slot.
  bool StoredAlike(int slot);
  bool AnyActiveFilter() const;
  // A range over a text index that the back end keeps in code-point order
  // (ours collates otherwise) is read through that index: the texts that
  // begin with the prefixes all the range's texts begin with are read, tested
  // and sorted here. Sets FNarrow (and FNarrowCollation) when it can be.
  void FindNarrowing();
  void LoadNarrowed();
  // A block of a single text order read through a code-point index of its
  // column (see FetchBlock); false where that cannot be done, the caller then
  // reads it with the engine's collation.
  // The first row, in an order led by a column that the back end's own index
  // keeps folding ASCII letters only, whose text begins with `text` once
  // both are folded: the case forms of the text's letters, each a stretch of
  // that index, are sought in the index's order, a form's start only where
  // the form before it leads to rows. False where that cannot be done (the
  // caller then asks with a condition); `key` 0 when no row begins so.
  bool SeekCaseForms(const String& text, Int64& key);
  bool FetchByCodePoints(const TRow* from, Int64 fromKey, bool forward, bool orEqual, std::size_t parts, int limit,
                         std::vector<std::pair<Int64, TRow>>& rows);
  // The collation of the code-point index on the column of the single text
  // order ("" when there is none or the order is another kind).
  String CodePointOrderCollation();
  // The connection's list of the rows out of code-point order for that
  // order, made or brought up to date; null where the back end cannot tell
  // when its data changed.
  const TEngineConnection::TOutOfOrderRows* OutOfOrderRows();
  bool InRange(const std::vector<TDataValue>& values) const;
  int ComparePart(const TDataValue& a, const TDataValue& b, const TEngineKeyPart& part) const;
  bool RowBefore(const std::vector<TDataValue>& a, Int64 ka, const std::vector<TDataValue>& b, Int64 kb) const;
  void LoadAll();
  // LoadAll's scan for filters that read by field where the back end runs
  // them as its row test (`function`): the rows it answers are those kept,
  // read whole, and the first of them are held for the walk that follows.
  // `columnOf`: the slots' columns among the test's arguments (empty: all).
  void LoadTested(const char* function, const String& range, const std::vector<TDataValue>& binds,
                  std::vector<int> columnOf);
  // Readies a scan whose filters read fields through LoadValue into `record`;
  // `columnOf`: the slots' columns in the scan's statement (empty: all, from
  // FScanFirst on), a slot without one read with its row by key.
  void BeginFieldScan(TRecordBuffer& record, std::vector<int> columnOf);
  // A scanned row's test through such filters, the statement on the row
  // `values`: true where it is kept.
  bool AcceptsScanned(TRecordBuffer& record, const TEngineStatement& values);
  // Lets go of a scan's record and statements; the row read by key lets go of the file.
  void EndScan();
  // Empties the stretch (and the row cache).
  void ClearStretch();
  // Makes the stretch the one row of a key, its place among the rest unknown.
  void StretchAt(Int64 key, TRow row);
  // Grows the stretch by a block past its end (start); false when there is no more.
  bool GrowForward(const TRow* after = nullptr, Int64 afterKey = 0);
  bool GrowBackward();
  // A server's forward walk reads its next blocks ahead (DBEngineCursorAhead.cpp):
  // once a block of the largest size was read whole, the two blocks after
  // it are read on threads of their own, each over a connection of its own,
  // while the walk goes through the rows before them.
  class TBlockReader;
  // The statement (its condition `where` and values) of the forward block
  // after the row of `key` whose stored key parts are `parts`; false where
  // such a block is read in another way (never ahead).
  bool ForwardBlockStatement(const std::vector<TDataValue>& parts, Int64 key, int limit, String& where,
                             String& sql, std::vector<TDataValue>& binds);
  // Starts reading the blocks after the stretch's last row, where a walk will ask for them.
  void StartReadAhead();
  // The block after the row of `key` where it was read ahead for the walk as
  // it stands now; false (nothing read ahead kept) otherwise.
  bool TakeReadAhead(const std::vector<TDataValue>& parts, Int64 key, int limit,
                     std::vector<std::pair<Int64, TRow>>& block);
  // Lets go of the blocks being read ahead.
  void DropReadAhead();
  // The same, and the readers close their connections: the walk reached the end.
  void EndReadAhead();
  // Drops rows another connection deleted from the stretch's end (start),
  // where their stored key parts are no longer kept.
  void DropGoneEnd(bool back);
  // Drops the keys far behind the cursor's row once the stretch is long.
  void ForgetBehind(bool forward);
  int NextBlockRows();
  // The slot of a key in the stretch; -1 when it is not there.
  long SlotOf(Int64 key) const;
  long Size() const { return static_cast<long>(FKeys.size()); }
  void SetCurrent(long slot);
  // After a row left the stretch at `slot`: the cursor goes to the row that
  // took its place (`gone` and `goneKey`, the row as it was, find it when the
  // stretch ended there).
  void Settle(long slot, const TRow* gone, Int64 goneKey);
  // The number of rows before the stretch's first one.
  long StretchStart();
  long CountBefore(const TRow& row, Int64 key);
  bool ReadRowAt(long slot, std::vector<TDataValue>& values);
  TEngineStatement& ReadStatement();
  TEngineStatement& Cached(const String& sql);
  bool ReadAhead(long slot, int direction);
  bool ReadSingleRow(Int64 key, std::vector<TDataValue>& values);
  void ReadStoredRow(Int64 key, std::vector<TDataValue>& row);
  void Remember(Int64 key, const TRow& row);

  // A forward walk: starts the statement again (at the first row).
  void StreamRestart();
  // Takes the next row the filters accept; false (the cursor after the last row) at the end.
  bool StreamAdvance();
  bool StreamGoto(Int64 key);

  // --- a row key of several values (a text key, or a key of several
  // columns): each value tuple met gets a key of its own, its number from 1,
  // which stays while the cursor is open. Such a keyset is read whole.
  bool TupleKeyed() const { return !FKeyColumns.empty(); }
  // The columns of a row key a statement selects or binds: one, or the tuple's.
  int KeyWidth() const { return TupleKeyed() ? static_cast<int>(FKeyColumns.size()) : 1; }
  // The key columns, quoted, as a select list.
  String KeyList(bool descending = false) const;
  // The condition on the key columns that holds for one row ("k1 = ? AND k2 = ?").
  String KeyMatch() const;
  // Binds a row's key from parameter `first` on; answers the next parameter.
  int BindKey(TEngineStatement& statement, int first, Int64 key) const;
  // The key of the row a statement stands on, its key columns from `first` on.
  Int64 ReadKey(const TEngineStatement& statement, int first) const;
  // The key of a value tuple as the back end stores it.
  Int64 TupleKey(const std::vector<TDataValue>& values) const;
  // The order of two rows that tie in every key part: by their key (a
  // tuple's values compare as the order's would).
  bool KeyBefore(Int64 a, Int64 b) const;
  // The key's values as the back end stores them, read by `match` (the
  // condition of the key columns with `binds`): the values a new or changed
  // row got. Raises when no row holds them.
  std::vector<TDataValue> StoredTuple(const std::vector<TDataValue>& binds);
  // The key of a row `insert` just stored: the values its statement answered
  // (`answered`), else those posted (`stored`, of the columns `slots`) and the
  // number an auto-increment part got (`number` where the statement answered
  // it, else the last-key function's); raises when a part is not known.
  Int64 NewTupleKey(TEngineStatement& insert, bool answered, const TDataValue& number, const std::vector<int>& slots,
                    const std::vector<TDataValue>& stored);
  // The key names the row by other values from now on (an edit changed them).
  void RenameTupleKey(Int64 key, std::vector<TDataValue> values);
  // The slot of the column that holds the row key itself (an integer primary
  // key, SQLite's INTEGER PRIMARY KEY); -1 when none does.
  int RowKeyColumnSlot();
  // A row's key changed from `from` to `to` (an edit of its key column, or
  // the number another program's rewrite gave it); a slot that held `to`
  // for a row it no longer names goes.
  void RenameRowKey(Int64 from, Int64 to);
  // The key of the row a write to `key` goes to, found in the write's
  // transaction: `key` itself, but where the table's row keys may have been
  // renumbered (RowKeyRenumbers), the row that holds what the record showed
  // (`read`) in the declared key's columns, or in every column where there is
  // no key or the record showed a Null in it: the row `key` names where it
  // still does, else the first such row. Raises EngineErrorRecordChanged where
  // no row does.
  Int64 FindWrittenRow(Int64 key, const std::vector<TDataValue>& read);
  bool FRenumbered = false;
  // The slots of the declared key's columns (none: the whole row names a row).
  std::vector<int> FDeclaredKeySlots;
  std::vector<String> FKeyColumns;
  mutable std::unordered_map<std::string, Int64> FTupleKeys;
  mutable std::vector<std::vector<TDataValue>> FTuples;
  // The slots of the key columns among the fields (-1 for one that is none).
  std::vector<int> FKeyColumnSlots;

  TEngineConnection* FConnection;
  std::vector<std::vector<TDataValue>> FRows;  // a query's rows; key = place + 1
  std::unique_ptr<TQueryRowFile> FRowFile;     // or, for a large result, its file
  std::size_t QueryRowCount() const;
  const std::vector<TDataValue>& QueryRow(std::size_t index);
  // A forward-only cursor: its statement, how to run it again, the row it
  // stands on (number FStreamPos in the walk, valid with FStreamRowValid)
  // and the row read after it, kept to be filled again.
  TEngineStatementSource FSource;
  std::unique_ptr<TEngineStatement> FStream;
  TRow FStreamRow, FStreamNext;
  Int64 FStreamPos = 0;
  bool FStreamRowValid = false;
  bool FStreamPending = false;  // the statement stands on a row not yet taken
  bool FStreamStarted = false;  // a row was taken since the statement (re)started
  bool FStreamEnd = false;      // the statement has no more rows
  String FTable;
  String FKeyColumn;
  int FKeySlot = -1;
  bool FKeySlotKnown = false;
  TFieldDefs FDefs{nullptr};
  std::vector<String> FColumns;
  std::vector<TFieldType> FTypes;
  std::vector<TEngineKeyPart> FOrder;
  std::vector<TDataValue> FLow, FHigh;
  bool FLowInclusive = true, FHighInclusive = true, FHasRange = false;
  std::vector<TFilterEntry> FFilters;
  int FNextFilterId = 1;
  // The row a scan tests, while its values are decoded on demand.
  const TRecordBuffer* FScanRecord = nullptr;
  const TEngineStatement* FScanStatement = nullptr;
  // The scan statement's column of the first slot.
  int FScanFirst = 1;
  // A value of the scan's record is the current row's when its mark is the row's number.
  mutable std::vector<unsigned> FScanLoaded;
  unsigned FScanRow = 0;
  // A scan through an index selects the key parts only: a slot's column of
  // the scan statement (-1: read with the row, by its key FScanKey, through FScanRowRead).
  std::vector<int> FScanColumns;
  mutable Int64 FScanKey = 0;
  // The scan statement's column of the key, read when a row is read by it; -1: FScanKey is set per row.
  int FScanKeyColumn = -1;
  // The slots the filters asked for in this scan, and those they asked for in
  // the last whole scan with the same filters (empty: not known, all are selected).
  mutable std::vector<char> FScanAsked;
  std::vector<char> FScanWanted;
  TEngineStatement* FScanRowRead = nullptr;
  mutable unsigned FScanRowReadAt = 0;
  mutable bool FScanRowFound = false;
  // A scan whose test gets no key finds a row it does not hold by its place:
  // FScanRowRead reads the same rows in the same order, the row under test is
  // the FScanTested-th, and FScanRowRead stands on its FScanWalked-th row.
  bool FScanByPlace = false;
  Int64 FScanTested = 0;
  mutable Int64 FScanWalked = 0;

  // The stretch of the keyset that is loaded, in order; when the keyset is
  // read whole it is all of it. A row of the stretch has an id that stays
  // while the stretch grows at either end: its slot plus FFirstId.
  std::deque<Int64> FKeys;
  long FFirstId = 0;
  bool FWindowed = false;
  bool FAtBof = false, FAtEof = false;  // the stretch begins (ends) where the keyset does
  long FStart = -1;                     // rows before the stretch, -1 unknown
  int FBlockRows = 0;                   // rows the next block reads
  int FCount = -1;                      // rows shown, -1 unknown
  int FCountAbove = -1;                 // the rows shown are known to be more than this, -1 unknown
  // key -> id, sorted by key; made again when the stretch changed within,
  // brought up to date when it grew at its ends
  mutable std::vector<std::pair<Int64, long>> FIds;
  mutable bool FIdsValid = false;
  // The ids FIds holds: [FIdsFirst, FIdsEnd).
  mutable long FIdsFirst = 0, FIdsEnd = 0;
  TPlace FPlace = kBof;
  Int64 FCurrent = 0;
  long FCurrentId = 0;

  // Rows read with their keys, or ahead while the cursor walks the stretch in
  // one direction: each statement costs the back end a lock of its file, a
  // block of rows one. They are held in the order read, so a walk finds each
  // row beside the one it took before, and a block read becomes the store
  // as it is (no entry to make per row).
  class TAheadRows {
   public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // Rows held.
    std::size_t size() const { return FHeld; }
    // Entries, held or taken.
    std::size_t Entries() const { return FRows.size(); }
    void clear();
    // The same; the rows held one after another go, values and room, to
    // `flat`, for a scan to write its rows over.
    void clear(std::vector<TDataValue>& flat);
    // The entry of a key's row; npos when none is held.
    std::size_t Find(Int64 key);
    // A copy of the row.
    void CopyRow(std::size_t entry, TRow& into) const;
    // The row moves out of the store.
    void Take(std::size_t entry, TRow& into);
    // Keeps a row, in place of one held for the same key.
    void Put(Int64 key, TRow row);
    void Erase(Int64 key);
    // The rows of a block become the rows held. The rows held before go to
    // `spare` (up to `maxSpare` in all), and `block` comes back empty with
    // the room of the entries before, for the next block.
    void Assign(std::vector<std::pair<Int64, TRow>>& block, std::vector<TRow>& spare, std::size_t maxSpare);
    // The same for the rows of `keys`, whose values are `values`, `width` a
    // row one after another (no row of its own to allocate for each); both
    // come back empty.
    void AssignFlat(std::vector<Int64>& keys, std::vector<TDataValue>& values, std::size_t width,
                    std::vector<TRow>& spare, std::size_t maxSpare);

   private:
    // Asks memory for the rows a walk forward takes after `entry`.
    void PrefetchAfter(std::size_t entry) const;
    // An entry's row: not held, held in its own row, or in FFlat.
    enum : char { kGone, kOwnRow, kFlat };
    std::vector<std::pair<Int64, TRow>> FRows;
    std::vector<char> FIsHeld;
    std::vector<TDataValue> FFlat;
    std::size_t FWidth = 0;
    std::size_t FHeld = 0;
    std::size_t FHint = 0;
  };
  TAheadRows FAhead;
  // The kept rows LoadTested held last time.
  std::size_t FHeldScanRows = 0;
  // The rows it held, handed over by Rebuild for the next scan to write over
  // (no room taken afresh, no values made anew); empty outside Rebuild.
  std::vector<TDataValue> FHeldRoom;
  // The room of the block held before, for the next block to read into.
  std::vector<std::pair<Int64, TRow>> FBlockRoom;
  // Rows given back by the reader (Recycle), to be filled again; a block's worth at most.
  std::vector<TRow> FSpareRows;
  std::unordered_map<Int64, std::vector<TDataValue>> FStoredKeys;
  // The order the row key alone answers for: the order's slot, or -1 when not; -2 not yet known.
  int FRowKeyOrderSlot = -2;
  // RowKeyColumnSlot's answer; -2 not yet known.
  int FRowKeyColumnSlot = -2;
  // SelectList and OrderClause by their flag, made once (the order's again after SetOrder).
  mutable std::array<String, 2> FSelectLists;
  mutable std::array<String, 2> FOrderClauses;
  // The back end's order of a key column agrees with its field values' (by slot).
  std::unordered_map<int, bool> FStoredAlike;
  // The rows are sorted here, as the back end's order of the stored values is not the fields' order.
  bool FSortHere = false;
  std::vector<String> FNarrow;
  String FNarrowCollation;
  // LoadNarrowed's rows (key, where its parts begin), the ends of the
  // collation keys of their texts in FNarrowTexts, the values of their parts
  // that are no texts; kept for the next range unless they grew large.
  std::vector<std::pair<Int64, std::size_t>> FNarrowRows;
  std::vector<std::size_t> FNarrowEnds;
  std::vector<TDataValue> FNarrowOthers;
  std::string FNarrowTexts;
  // The collation of a code-point index on a column, by slot and case ("" none).
  std::unordered_map<int, String> FCodePointIndexes;
  // Whether the column of slot FBlobsSlot held a byte block at change stamp FBlobsStamp (SeekCaseForms).
  Int64 FBlobsStamp = -1;
  int FBlobsSlot = -1;
  bool FAnyBlob = false;
  // SeekCaseForms' statement for the column of slot FCaseFormsSlot (one of FStatements).
  TEngineStatement* FCaseFormsSeek = nullptr;
  int FCaseFormsSlot = -1;
  long FLastRead = -2;
  std::unique_ptr<TEngineStatement> FRead;
  // The statements that read rows ahead by key, by size (kReadAheadRows
  // doubled FReadAheadSize times), and the size of a walk's next read.
  std::array<std::unique_ptr<TEngineStatement>, 4> FReadBlocks;
  int FReadAheadSize = 0;
  std::unordered_map<std::u16string, std::unique_ptr<TEngineStatement>> FStatements;
  // The readers of blocks ahead, their connections opened at the first long
  // walk; the blocks being read, in the walk's order; FReadsAhead false
  // once the back end has no such connection or one failed.
  std::array<std::unique_ptr<TBlockReader>, 2> FBlockReaders;
  std::deque<TBlockReader*> FReadingAhead;
  bool FReadsAhead = true;
};
