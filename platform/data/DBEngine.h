// The table engine: connections to the databases behind the aliases, and
// the cursor that tables and queries walk.
//
// A connection is a back end (an SQLite file, or an ODBC data source) seen
// through a few SQL calls: prepare, bind, step, the columns and indexes of a
// table. The cursor over it is our own: an ordered keyset of row keys for the
// current index, range and filters, so that Prior, RecNo and bookmarks work
// the same on every back end. Rows are read by key when they are shown.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data/DB.h"

class TEngineCursor;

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
};

// The engine's text for an error number; empty for an unknown one.
String EngineErrorText(int code);
[[noreturn]] void RaiseEngineError(int code, const String& detail = String());

// The engine's text collations: "ORVTEXT" compares like AnsiCompareStr,
// "ORVNOCASE" folds like AnsiCompareText. Both back ends order by them.
int EngineCompareText(const String& a, const String& b, bool caseInsensitive);

String DeclaredTypeOfField(const TFieldDef& def);

struct TEngineColumn {
  String Name;
  String DeclaredType;  // as the table was created: "VARCHAR(20)", "INTEGER", ...
  bool NotNull = false;
  bool PrimaryKey = false;
  bool AutoIncrement = false;
};

struct TEngineIndex {
  String Name;
  std::vector<String> Columns;
  bool Unique = false;
  bool Primary = false;
  bool Descending = false;
  bool CaseInsensitive = false;
};

class TEngineStatement {
 public:
  virtual ~TEngineStatement() = default;
  // Parameters count from 1.
  virtual void Bind(int index, const TDataValue& value) = 0;
  // True while a row is there.
  virtual bool Step() = 0;
  virtual void Reset() = 0;
  virtual int ColumnCount() const = 0;
  virtual String ColumnName(int index) const = 0;
  // The declared type of a result column ("" when it is an expression).
  virtual String ColumnType(int index) const = 0;
  // Columns count from 0; texts come as String, integers as Int64, reals as double, blobs as bytes.
  virtual TDataValue Column(int index) const = 0;
  // Rows changed by the last step of an INSERT, UPDATE or DELETE.
  virtual long long Changes() const = 0;
};

class TEngineConnection {
 public:
  virtual ~TEngineConnection() = default;
  virtual std::unique_ptr<TEngineStatement> Prepare(const String& sql) = 0;
  void Execute(const String& sql);
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool TableExists(const String& table) = 0;
  virtual std::vector<String> TableNames() = 0;
  virtual std::vector<TEngineColumn> Columns(const String& table) = 0;
  virtual std::vector<TEngineIndex> Indexes(const String& table) = 0;
  // The column whose integer value names a row for good: "rowid" on SQLite,
  // the integer primary key on a server; empty when the table has none.
  virtual String RowKeyColumn(const String& table) = 0;
  // The key the last INSERT gave its row.
  virtual Int64 LastInsertKey(TEngineStatement& insert) = 0;
  // True when ORDER BY with the engine's collations gives the engine's order.
  virtual bool OrdersLikeEngine() const = 0;
  // The text collation clause ("COLLATE ORVNOCASE"), empty when the back end sorts its own way.
  virtual String CollateClause(bool caseInsensitive) const = 0;
  virtual String QuoteName(const String& name) const;
  // A field value in the form the back end stores for the field's type
  // (SQLite keeps dates as TDateTime numbers, a server takes ISO text).
  virtual TDataValue ToStored(const TDataValue& value, TFieldType type) const;
  // A server rather than a file: queries go to a database server.
  virtual bool IsSQLBased() const = 0;
  // The column type the back end declares for a field definition.
  virtual String DeclaredType(const TFieldDef& def) const { return DeclaredTypeOfField(def); }
  // The column declaration of an auto-increment key ("INTEGER PRIMARY KEY AUTOINCREMENT").
  virtual String AutoIncrementDeclaration() const = 0;
  // Rewrites a table without the room its deleted rows took; EngineErrorNotSupported
  // where the back end has nothing of the kind.
  virtual void Pack(const String& table) = 0;
};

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
// The declared column type for a field definition (CREATE TABLE).
String DeclaredTypeOfField(const TFieldDef& def);
// A value as the back end returned it, in the field type's own kind.
TDataValue EngineValueToField(const TDataValue& value, TFieldType type);
// A field value as it is stored.
TDataValue FieldValueToEngine(const TDataValue& value, TFieldType type);

// Runs a statement and reads its rows: the field definitions from its columns
// (an expression column takes the kind of its first value), a cursor over the rows.
std::unique_ptr<TEngineCursor> ReadQueryResult(TEngineStatement& statement, TFieldDefs& defs);

// One key part of an index: the column's slot among the field definitions.
struct TEngineKeyPart {
  int Slot;
  bool Descending;
  bool CaseInsensitive;
  String Name;
};

// A record filter of the cursor: answers whether a record (its data values
// in definition order) is shown. Filters are kept by number, active or not.
using TEngineRecordFilter = std::function<bool(const TRecordBuffer& record)>;

// The ordered keyset of one table for its current order, range and filters.
class TEngineCursor {
 public:
  TEngineCursor(TEngineConnection& connection, const String& table, const TFieldDefs& defs);
  // A cursor over rows already read (the result of a query); it cannot write.
  TEngineCursor(std::vector<std::vector<TDataValue>> rows, const TFieldDefs& defs);
  ~TEngineCursor();
  bool IsReadOnly() const { return FConnection == nullptr; }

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
  int AddFilter(TEngineRecordFilter filter, bool active, int owner = 0);
  void SetFilterActive(int id, bool active);
  void DropFilter(int id);
  void DropFilters(int owner);
  bool HasFilter(int id, int owner) const;

  // Reads the keys again; the cursor's position stays on its key when it is still there.
  void Rebuild();
  int Count() const { return static_cast<int>(FKeys.size()); }
  Int64 KeyAt(int position) const { return FKeys[position]; }
  // The place of a key in the keyset; -1 when it is not there.
  int PositionOf(Int64 key) const;
  // The data values of a row, in definition order; false when the row is gone.
  bool ReadRow(Int64 key, std::vector<TDataValue>& values);
  // The same for the row at a position of the keyset (no look-up of the position).
  bool ReadRowAt(int position, std::vector<TDataValue>& values);
  // The first position whose key parts are >= the values (> when `after`), Count() when none.
  int Seek(const std::vector<TDataValue>& values, bool after);
  // Compares the leading key parts of a row with the values: -1, 0, 1.
  int CompareKey(const std::vector<TDataValue>& row, const std::vector<TDataValue>& values) const;

  // Writes one record in a transaction of its own; answers the row's key.
  Int64 Insert(const std::vector<TDataValue>& values);
  void Update(Int64 key, const std::vector<TDataValue>& values);
  void Delete(Int64 key);
  // Places a changed or new row in the keyset where the order puts it (or drops it
  // when range or filters hide it); answers its position or -1.
  int Place(Int64 key, const std::vector<TDataValue>& values, int hint);
  bool Accepts(const std::vector<TDataValue>& values) const;
  bool Accepts(const TRecordBuffer& record) const;
  // Bytes the keyset holds.
  std::size_t KeysetBytes() const;

 private:
  struct TFilterEntry {
    int Id;
    TEngineRecordFilter Filter;
    bool Active;
    int Owner;
  };
  String SelectList() const;
  String OrderClause() const;
  bool InRange(const std::vector<TDataValue>& values) const;
  int ComparePart(const TDataValue& a, const TDataValue& b, const TEngineKeyPart& part) const;
  bool RowBefore(const std::vector<TDataValue>& a, Int64 ka, const std::vector<TDataValue>& b, Int64 kb) const;
  void IndexPositions() const;
  TEngineStatement& ReadStatement();
  // The seek through the back end's index; -1 when it cannot answer.
  int SeekInBackEnd(const std::vector<TDataValue>& values, bool after);

  TEngineConnection* FConnection;
  std::vector<std::vector<TDataValue>> FRows;  // a query's rows; key = place + 1
  String FTable;
  String FKeyColumn;
  TFieldDefs FDefs{nullptr};
  std::vector<String> FColumns;
  std::vector<TFieldType> FTypes;
  std::vector<TEngineKeyPart> FOrder;
  std::vector<TDataValue> FLow, FHigh;
  bool FLowInclusive = true, FHighInclusive = true, FHasRange = false;
  std::vector<TFilterEntry> FFilters;
  int FNextFilterId = 1;
  std::vector<Int64> FKeys;
  // key -> position, sorted by key; made again when the keyset changed
  mutable std::vector<std::pair<Int64, int>> FPositions;
  mutable bool FPositionsValid = false;
  std::unique_ptr<TEngineStatement> FRead;
  // Rows read ahead while the cursor walks the keyset in one direction: each
  // statement costs the back end a lock of its file, a block of rows one.
  bool ReadAhead(int position, int direction);
  void ForgetReadAhead() { FAhead.clear(); }
  bool ReadSingleRow(Int64 key, std::vector<TDataValue>& values);
  std::unique_ptr<TEngineStatement> FReadBlock;
  std::unordered_map<Int64, std::vector<TDataValue>> FAhead;
  int FLastRead = -2;
  std::unique_ptr<TEngineStatement> FSeek;
  String FSeekText;
};
