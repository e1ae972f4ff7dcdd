// The engine's components: the session with its aliases, databases, tables
// and queries.
//
// An alias names a database: an SQLite file (the default driver) or an ODBC
// data source. A table opens a cursor of the engine (DBEngine.h) on one
// table of its database; a query runs SQL with parameters and shows its
// result rows. Both keep the platform's record window, bookmarks and RecNo
// through the cursor's keyset.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/data/DB.h"
#include "platform/data/DBEngine.h"

class TDatabase;
class TDBDataSet;
class TStrings;
class TStringList;

// --- parameters of queries

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  TParam(const String& name = String(), TParamType type = ptUnknown) : FName(name), FParamType(type) {}
  const String& GetName() const { return FName; }
  void SetName(const String& value) { FName = value; }
  TFieldType GetDataType() const { return FDataType; }
  void SetDataType(TFieldType value) { FDataType = value; }
  TParamType GetParamType() const { return FParamType; }
  void SetParamType(TParamType value) { FParamType = value; }
  bool IsNull() const { return FValue.IsNull(); }
  void Clear() { FValue = TDataValue(); }
  const TDataValue& GetValue() const { return FValue; }
  void SetValue(const TDataValue& value) { FValue = value; }
  // A value with its field type (a field value read from a record).
  void SetData(TFieldType type, const TDataValue& value) {
    FDataType = type == ftAutoInc ? ftInteger : type;
    // A filter sets the same parameter row after row, mostly to numbers.
    if (value.IsInt())
      FValue.SetInt(value.Int());
    else if (value.IsFloat())
      FValue.SetFloat(value.Float());
    else
      FValue = value;
  }
  String GetAsString() const;
  void SetAsString(const String& value);
  Integer GetAsInteger() const;
  void SetAsInteger(Integer value);
  double GetAsFloat() const;
  void SetAsFloat(double value);
  double GetAsCurrency() const { return GetAsFloat(); }
  void SetAsCurrency(double value);
  // A decimal value (kept as a float rounded to four places, as currency).
  double GetAsBCD() const { return GetAsFloat(); }
  void SetAsBCD(double value);
  bool GetAsBoolean() const;
  void SetAsBoolean(bool value);
  TDateTime GetAsDateTime() const;
  void SetAsDateTime(TDateTime value);
  void SetAsDate(TDateTime value);
  void Assign(const TParam& source);
  void AssignField(const TField* field);

 private:
  String FName;
  TFieldType FDataType = ftUnknown;
  TParamType FParamType;
  TDataValue FValue;
};

class TParams {
 public:
  int Count() const { return static_cast<int>(FList.size()); }
  TParam& operator[](int index) const;
  TParam* FindParam(const String& name) const;
  // Raises EDatabaseError "parameter not found" with the name.
  TParam& ParamByName(const String& name) const;
  TParam& CreateParam(TFieldType type, const String& name, TParamType paramType);
  void Clear() { FList.clear(); }
  // Copies the parameters (names, types and values).
  void Assign(const TParams& source);
  // Takes the values of parameters of the same names from `source`.
  void AssignValues(const TParams& source);
  // Makes the parameters of an SQL text (":name" outside quotes and comments) and answers
  // the text with "?" in their places; `order` gets the names in text order.
  static String ParseSQL(const String& sql, std::vector<String>& order);

 private:
  std::vector<std::unique_ptr<TParam>> FList;
};

// --- session and databases

class TSession : public TComponent {
  ORV_CLASS(TSession, TComponent)

 public:
  explicit TSession(TComponent* AOwner);
  ~TSession() override;

  const String& GetSessionName() const { return FSessionName; }
  void SetSessionName(const String& value) { FSessionName = value; }
  // An alias of the embedded driver naming a database file.
  void AddStandardAlias(const String& name, const String& fileName);
  // An alias of a driver ("SQLITE" or "ODBC") with its parameters ("DATABASE NAME=..",
  // "ODBC DSN=..", "USER NAME=..", "PASSWORD=..").
  void AddAlias(const String& name, const String& driver, TStrings* params);
  void DeleteAlias(const String& name);
  bool IsAlias(const String& name) const;
  // The engine's aliases, then the ODBC data sources of the driver manager.
  void GetAliasNames(TStrings* list) const;
  void GetAliasParams(const String& name, TStrings* list) const;
  String GetAliasDriverName(const String& name) const;
  void GetDatabaseNames(TStrings* list) const;
  void GetTableNames(const String& databaseName, TStrings* list);
  // The database of a name: an open TDatabase component of that name, else a
  // temporary one made for the alias (closed when its last dataset lets go).
  TDatabase* OpenDatabase(const String& databaseName);
  void CloseDatabase(TDatabase* database);
  TDatabase* FindDatabase(const String& databaseName) const;

 private:
  friend class TDatabase;
  struct TAlias {
    String Name;  // as it was given
    String Driver;
    std::map<String, String> Params;  // upper-cased names
  };
  const TAlias* FindAlias(const String& name) const;
  String FSessionName;
  std::map<String, TAlias> FAliases;  // upper-cased names
  std::vector<TDatabase*> FDatabases;
};

// The default session.
TSession* Session();
// Finds a session by name (empty or "Default": the default session).
TSession* Sessions(const String& name);

class TDatabase : public TComponent {
  ORV_CLASS(TDatabase, TComponent)

 public:
  explicit TDatabase(TComponent* AOwner);
  ~TDatabase() override;

  const String& GetDatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const String& value);
  const String& GetAliasName() const { return FAliasName; }
  void SetAliasName(const String& value);
  const String& GetDriverName() const { return FDriverName; }
  void SetDriverName(const String& value);
  TStrings* Params() const;
  const String& GetSessionName() const { return FSessionName; }
  void SetSessionName(const String& value) { FSessionName = value; }
  bool GetConnected() const { return FConnection != nullptr; }
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  bool GetKeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool value) { FKeepConnection = value; }
  bool GetTemporary() const { return FTemporary; }
  // A database server rather than local files.
  bool IsSQLBased() const;
  TEngineConnection* Connection() const { return FConnection.get(); }
  void GetTableNames(TStrings* list);
  // Runs one SQL statement that returns no rows; answers the rows changed.
  long long Execute(const String& sql);
  int DataSetCount() const { return static_cast<int>(FDataSets.size()); }

 protected:
  // Read from form data, Connected is only remembered: Loaded connects.
  void Loaded() override;

 private:
  friend class TSession;
  friend class TDBDataSet;
  TSession* DatabaseSession() const;
  void Attach(TDBDataSet* dataSet);
  void Detach(TDBDataSet* dataSet);
  void DropUnusedLostConnections();
  String FDatabaseName;
  String FAliasName;
  String FDriverName;
  String FSessionName;
  std::unique_ptr<TStringList> FParams;
  std::unique_ptr<TEngineConnection> FConnection;
  // Lost connections that datasets opened on them still hold: they go when
  // the last of those lets go.
  std::vector<std::unique_ptr<TEngineConnection>> FLostConnections;
  bool FKeepConnection = true;
  bool FTemporary = false;
  bool FStreamedConnected = false;
  std::vector<TDBDataSet*> FDataSets;
};

// --- datasets of the engine

// A dataset over a cursor of the engine. The cursor's keyset gives positions,
// bookmarks (the row key in 8 bytes) and RecNo; Filter text is evaluated here.
class TBDEDataSet : public TDataSet {
  ORV_CLASS(TBDEDataSet, TDataSet)

 public:
  explicit TBDEDataSet(TComponent* AOwner);
  ~TBDEDataSet() override;

  // The engine cursor while open.
  TEngineCursor* GetHandle() const { return FCursor.get(); }
  // Record numbers are cheap while the cursor holds the whole keyset, or the
  // rows shown are few: in a long table read in stretches, the number of a
  // record found by a search or a bookmark costs a walk of the index up to
  // it, so such a table is not sequenced (RecNo and RecordCount still answer).
  bool IsSequenced() const override;
  // The most rows of a table read in stretches that is still sequenced.
  static constexpr int kSequencedRows = 20000;
  bool BookmarkValid(const TBookmark& bookmark) const override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) const override;
  // Record buffers of the window, as the engine calls get them.
  const TRecordBuffer* ActiveRecordBuffer() const { return GetActiveBuffer(); }
  // A unidirectional dataset reads its rows forward and keeps none it has
  // passed: a query then runs its statement as its rows are read instead of
  // reading the whole result when it opens. Its record count is unknown
  // (-1), a record before the window is not found again, and First runs the
  // query again. A table's cursor reads in stretches and forgets the keys far
  // behind it either way. Set while the dataset is closed.
  bool GetUniDirectional() const { return FUniDirectional; }
  void SetUniDirectional(bool value);

 protected:
  // Makes the cursor and the field definitions of what it shows.
  virtual std::unique_ptr<TEngineCursor> CreateCursor() = 0;
  // Puts index, range and the dataset's own filters on a new cursor.
  virtual void PrepareCursor();
  void InternalOpen() override;
  void InternalClose() override;
  TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode) override;
  void RecycleValues(std::vector<TDataValue>& values) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  void InternalJumpToBookmark(const TBookmark& bookmark) override;
  bool BookmarkOfGoneRecord(const TBookmark& bookmark) const override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  int InternalRecordCount() const override;
  int InternalRecNo(const TRecordBuffer& buffer) const override;
  void InternalSetRecNo(int value) override;
  bool LocateCandidates(const std::vector<TField*>& fields, const std::vector<TDataValue>& values,
                        TLocateOptions options, std::vector<TBookmark>& candidates, std::size_t limit,
                        bool anywhere) override;
  void FilterChanged() override;
  void CheckFilterText(const String& text) const override;
  // Reads the keyset again and keeps the cursor on its record when it is still shown.
  void RebuildKeyset();
  // An engine failure that lost the connection closes the dataset before it goes on.
  [[noreturn]] void EngineFailed();
  // Puts the cursor on a bookmark's row, read again from the back end when `reread`.
  void GotoRowOf(const TBookmark& bookmark, bool reread);
  std::vector<TFieldType> DataFieldTypes() const;
  std::unique_ptr<TEngineCursor> FCursor;

 private:
  void ApplyOwnFilters();
  bool FUniDirectional = false;
  int FExpressionFilter = 0;
  int FEventFilter = 0;
};

class TDBDataSet : public TBDEDataSet {
  ORV_CLASS(TDBDataSet, TBDEDataSet)

 public:
  explicit TDBDataSet(TComponent* AOwner);
  ~TDBDataSet() override;
  const String& GetDatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const String& value);
  const String& GetSessionName() const { return FSessionName; }
  void SetSessionName(const String& value) { FSessionName = value; }
  // The database while open.
  TDatabase* Database() const { return FDatabase; }
  TSession* DBSession() const { return Sessions(FSessionName); }
  // Several searches and moves read as one: the back end takes its lock of
  // the file once for all of them (a read transaction on SQLite), until the
  // scope ends. Nothing is to be written meanwhile; inside a transaction
  // already begun it does nothing.
  class TReadScope {
   public:
    explicit TReadScope(TDBDataSet& dataSet);
    ~TReadScope();
    TReadScope(const TReadScope&) = delete;
    TReadScope& operator=(const TReadScope&) = delete;

   private:
    TEngineConnection* FConnection = nullptr;
  };

 protected:
  // A connection the server dropped shows at its next statement: an open
  // that finds the connection it was given lost runs once more, on a new one
  // (an open writes nothing).
  void OpenCursor() override;
  // One try of the open.
  virtual void OpenCursorOnce() { TBDEDataSet::OpenCursor(); }
  void OpenDatabase();
  void CloseDatabase();
  void InternalClose() override;
  // The connection the dataset was opened on: a database that connected anew
  // since keeps it for the dataset until it closes.
  TEngineConnection& Connection() const;

 private:
  friend class TDatabase;
  String FDatabaseName;
  String FSessionName;
  TDatabase* FDatabase = nullptr;
  TEngineConnection* FConnection = nullptr;
};

enum TTableType { ttDefault, ttParadox, ttDBase, ttFoxPro, ttASCII };

class TTable;

// The indexes of a table: Update reads them from the database; Add creates one.
class TTableIndexDefs : public TIndexDefs {
 public:
  explicit TTableIndexDefs(TTable* table) : FTable(table) {}
  TIndexDef& Add(const String& name, const String& fields, TIndexOptions options) override;
  void Update() override;
  // Adds a definition read from the database, without creating anything.
  TIndexDef& AddDefinition(const String& name, const String& fields, TIndexOptions options) {
    return TIndexDefs::Add(name, fields, options);
  }

 private:
  TTable* FTable;
};

enum TKeyIndex { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };

class TTable : public TDBDataSet {
  ORV_CLASS(TTable, TDBDataSet)

 public:
  explicit TTable(TComponent* AOwner);
  ~TTable() override;

  const String& GetTableName() const { return FTableName; }
  void SetTableName(const String& value);
  TTableType GetTableType() const { return FTableType; }
  void SetTableType(TTableType value) { FTableType = value; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool GetExclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool Exists();
  // Creates the table from FieldDefs (and the indexes of IndexDefs).
  void CreateTable();
  void DeleteTable();
  void EmptyTable();

  // --- indexes
  TTableIndexDefs& IndexDefs() { return FIndexDefs; }
  const String& GetIndexName() const { return FIndexName; }
  void SetIndexName(const String& value);
  const String& GetIndexFieldNames() const { return FIndexFieldNames; }
  // Orders by the fields (";"-joined; "[First Name]" may bracket a name).
  void SetIndexFieldNames(const String& value);
  int GetIndexFieldCount() const { return static_cast<int>(FIndexFields.size()); }
  TField* GetIndexField(int index) const;
  void AddIndex(const String& name, const String& fields, TIndexOptions options);
  void DeleteIndex(const String& name);
  // Whether the index field orders its texts as the back end's own index
  // does, ignoring the case of ASCII letters only (SQLite's NOCASE): a key
  // with another letter that has case forms finds only its own form there.
  bool IndexFoldsAsciiOnly(int index) const;
  // Compares two texts as the index field orders them (-1, 0, 1).
  int CompareIndexTexts(int index, const String& a, const String& b) const;

  // --- key search
  // Fields read and write the search key until GotoKey, GotoNearest, Post or Cancel.
  void SetKey();
  void EditKey();
  bool GotoKey();
  void GotoNearest();
  bool FindKey(const std::vector<TDataValue>& keyValues);
  void FindNearest(const std::vector<TDataValue>& keyValues);
  // The record FindNearest goes to, without going there: its bookmark and
  // the value of its first index field; false (nothing set) when the table
  // shows no record.
  bool PeekNearest(const std::vector<TDataValue>& keyValues, TBookmark& bookmark, TDataValue& firstIndexValue);
  // How many leading index fields the key buffers use; 0: as many as are set.
  int GetKeyFieldCount() const { return FKeyFieldCount; }
  void SetKeyFieldCount(int value) { FKeyFieldCount = value; }
  bool GetKeyExclusive() const { return FKeyExclusive; }
  void SetKeyExclusive(bool value) { FKeyExclusive = value; }

  // --- ranges
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  void ApplyRange();
  void CancelRange();
  void SetRange(const std::vector<TDataValue>& startValues, const std::vector<TDataValue>& endValues);
  // Leaves key editing without a search (Cancel in dsSetKey).
  void CancelKey();

  // --- master/detail
  TDataSource* GetMasterSource() const;
  void SetMasterSource(TDataSource* value);
  const String& GetMasterFields() const { return FMasterFields; }
  void SetMasterFields(const String& value);
  void GotoCurrent(TTable* table);

  // Rewrites the table without its deleted rows (the engine packs in place).
  void Pack();

  void Notification(TComponent* AComponent, TOperation Operation) override;

 protected:
  std::unique_ptr<TEngineCursor> CreateCursor() override;
  void PrepareCursor() override;
  void OpenCursorOnce() override;
  void InternalInitFieldDefs() override;
  bool CanModifyData() const override { return !FReadOnly && !FWithoutRowKey; }
  String ReadOnlyText() const override;
  void InternalClose() override;
  void InternalInitRecord(TRecordBuffer& buffer) override;
  // Whether a key buffer holds a value; emptying one.
  bool KeyBufferSet(TKeyIndex index) const;
  void ClearKeyBuffer(TKeyIndex index);

 private:
  void LoadSearchKey(const std::vector<TDataValue>& keyValues);
  friend class TTableIndexDefs;
  class TMasterLink;
  void ReadFieldDefs(TEngineConnection& connection);
  void ResolveIndex();
  void OrderChanged();
  std::vector<TEngineKeyPart> KeyParts() const;
  TRecordBuffer& KeyBuffer(TKeyIndex index);
  void BeginKey(TKeyIndex index, bool clear);
  // The leading values of a key buffer that count.
  std::vector<TDataValue> KeyValues(const TRecordBuffer& buffer, bool& exclusive) const;
  void ApplyCursorRange();
  void MasterChanged();
  void GotoRow(Int64 key);
  // The row at `key` or after it (after it when `exclusive`), else the last
  // row: its number in `found` and, when asked, its values; false when the
  // table has no row.
  bool SeekNearest(const std::vector<TDataValue>& key, bool exclusive, Int64& found, std::vector<TDataValue>* row);

  String FTableName;
  TTableType FTableType = ttDefault;
  bool FReadOnly = false;
  // The table has no row key (a view): its rows are read whole and read only.
  bool FWithoutRowKey = false;
  bool FExclusive = false;
  TTableIndexDefs FIndexDefs;
  String FIndexName;
  String FIndexFieldNames;
  std::vector<TEngineKeyPart> FIndexFields;
  // The column that is the row key itself, the order with no index chosen; empty when none is.
  String FRowKeyField;
  int FKeyFieldCount = 0;
  bool FKeyExclusive = false;
  TRecordBuffer FKeyBuffers[kiSave + 1];
  bool FKeyExclusiveOf[kiSave + 1] = {};
  TKeyIndex FEditingKey = kiLookup;
  bool FRangeActive = false;
  String FMasterFields;
  std::unique_ptr<TMasterLink> FMasterLink;
};

class TQuery : public TDBDataSet {
  ORV_CLASS(TQuery, TDBDataSet)

 public:
  explicit TQuery(TComponent* AOwner);
  ~TQuery() override;

  // The SQL text; changing it closes the query and remakes Params, keeping the
  // values of parameters that keep their names.
  TStrings* SQL() const;
  void SetSQL(TStrings* value);
  TParams& Params() { return FParams; }
  TParam& ParamByName(const String& name) { return FParams.ParamByName(name); }
  // Runs a statement that returns no rows.
  void ExecSQL();
  long long RowsAffected() const { return FRowsAffected; }
  void Prepare() { FPrepared = true; }
  void UnPrepare() { FPrepared = false; }
  bool GetPrepared() const { return FPrepared; }
  bool CanModifyData() const override { return false; }

 protected:
  std::unique_ptr<TEngineCursor> CreateCursor() override;

 private:
  void SQLChanged();
  std::unique_ptr<TEngineStatement> PrepareStatement(TEngineConnection& connection, const TParams& params);
  std::unique_ptr<TStringList> FSQL;
  TParams FParams;
  std::vector<String> FParamOrder;
  String FStatementText;
  long long FRowsAffected = -1;
  bool FPrepared = false;
};
