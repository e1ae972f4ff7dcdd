// TTable: one table of a database, ordered by an index, with key search,
// ranges and a master link. The key buffers are records of their own that
// the fields read and write in dsSetKey; a key counts as many leading index
// fields as were given (FindKey) or set (SetKey, up to the first empty one).
#include <algorithm>
#include <cstring>

#include "platform/data/DBConsts.h"
#include "platform/data/DBIndexExpression.h"
#include "platform/data/DBPublished.h"
#include "platform/data/DBTables.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"

// Published here only; no other unit names the type in form data.
ORV_ENUM_TYPEINFO(TTableType, u"ttDefault", u"ttParadox", u"ttDBase", u"ttFoxPro", u"ttASCII")

// The settings components read and write by name, and the designer's
// settings and events of the dataset, so that a form holds its tables.
ORV_COMPONENT_IMPL_PUBLISHED(TTable, TDBDataSet) {
  PublishDataSetSettings(p);
  p.Str("TableName", &TTable::GetTableName, &TTable::SetTableName)
      .Enum("TableType", &TTable::GetTableType, &TTable::SetTableType, ttDefault)
      .Bool("Exclusive", &TTable::GetExclusive, &TTable::SetExclusive, false)
      .Str("IndexName", &TTable::GetIndexName, &TTable::SetIndexName)
      .Str("IndexFieldNames", &TTable::GetIndexFieldNames, &TTable::SetIndexFieldNames)
      .Object("IndexDefs", [](TTable* t) -> TIndexDefs* { return &t->IndexDefs(); }, nullptr)
      .Object("MasterSource", &TTable::GetMasterSource, &TTable::SetMasterSource)
      .Str("MasterFields", &TTable::GetMasterFields, &TTable::SetMasterFields)
      .Ord("ReadOnly", &TTable::GetReadOnly, &TTable::SetReadOnly);
  PublishDataSetEvents(p);
}
// Form data creates the engine's databases, tables and queries by their class names.
ORV_UNIT(DBTablesClasses, UnitLevel::Data, 25,
         [] { RegisterClasses({TDatabase::StaticClass(), TTable::StaticClass(), TQuery::StaticClass()}); },
         [] {
           UnRegisterClass(TQuery::StaticClass());
           UnRegisterClass(TTable::StaticClass());
           UnRegisterClass(TDatabase::StaticClass());
         });

namespace {
// "[First Name]" names the field First Name.
String Unbracket(const String& name) {
  // Brackets come off only as a pair at both ends; "[Name" stays as it is.
  if (name.size() >= 2 && name.front() == u'[' && name.back() == u']') return name.substr(1, name.size() - 2);
  return name;
}
}  // namespace

// Keeps the detail's range on the master's current record.
class TTable::TMasterLink : public TDataLink {
 public:
  explicit TMasterLink(TTable* table) : FTable(table) {}

 protected:
  void ActiveChanged() override { FTable->MasterChanged(); }
  void RecordChanged(TField* field) override {
    // A null field stands for the record as a whole, as after a move to another master record; a
    // change to a single field leaves the detail alone.
    if (!field) FTable->MasterChanged();
  }
  void CheckBrowseMode() override {
    // A changed master key shows on the detail once the master record is posted.
  }

 private:
  TTable* FTable;
};

TTable::TTable(TComponent* AOwner) : TDBDataSet(AOwner), FIndexDefs(this) {}

TTable::~TTable() {
  Destroying();
  // Closing has to happen here, while overrides such as InternalClose can still be reached.
  Close();
}

void TTable::SetTableName(const String& value) {
  CheckInactive();
  FTableName = value;
  // The definitions describe the former table; ResolveIndex reads them again when it does not find
  // the index it wants.
  FIndexDefs.Clear();
}

void TTable::SetReadOnly(bool value) {
  CheckInactive();
  FReadOnly = value;
}

void TTable::ReadFieldDefs(TEngineConnection& connection) {
  // A table that is not there has no columns.
  const std::vector<TEngineColumn> columns = connection.Columns(FTableName);
  // Checked before the old definitions are cleared, so a missing table leaves them standing.
  if (columns.empty()) RaiseEngineError(EngineErrorTableNotFound, FTableName);
  FieldDefs().Clear();
  FRowKeyField.clear();
  for (const TEngineColumn& column : columns) {
    // Remembered for ResolveIndex, which orders by this column when no index is chosen. It stays
    // empty when no column is the row key.
    if (column.RowKey) FRowKeyField = column.Name;
    int size = 0;
    const TFieldType type = FieldTypeOfDeclared(column.DeclaredType, column.AutoIncrement, size);
    // A column the engine numbers itself is not marked as required, even if declared NOT NULL,
    // because a new record may leave it empty.
    TFieldDef& def = FieldDefs().Add(column.Name, type, size, column.NotNull && !column.AutoIncrement);
    def.LargeIntegers = type == ftInteger && connection.IntegersHold64Bits();
    def.ReadOnly = column.Generated;
    if (type == ftBCD) def.Precision = DeclaredPrecision(column.DeclaredType);
  }
}

void TTable::InternalInitFieldDefs() {
  // Tells whether the table already held its database; only one taken here is given back, and only
  // while the dataset is not open.
  const bool wasOpen = Database() != nullptr;
  OpenDatabase();
  try {
    ReadFieldDefs(Connection());
  } catch (...) {
    if (!wasOpen && !GetActive()) CloseDatabase();
    throw;
  }
  if (!wasOpen && GetState() == dsInactive) CloseDatabase();
}

std::unique_ptr<TEngineCursor> TTable::CreateCursor() {
  OpenDatabase();
  TEngineConnection& connection = Connection();
  ReadFieldDefs(connection);
  // A row is named by an integer key, or by the values of a key of another kind.
  FWithoutRowKey = connection.RowKeyColumn(FTableName).empty() && connection.RowKeyColumns(FTableName).empty();
  // The normal case: the cursor works on the table itself and finds rows by their key. Everything
  // below serves tables and views without one.
  if (!FWithoutRowKey) return std::make_unique<TEngineCursor>(connection, FTableName, FieldDefs());
  // A view, or a table without row ids or a key: nothing names one of its
  // rows for good, so its rows are read whole, in the order of the index
  // chosen, and cannot be written.
  String list;
  // The columns are named in the order of FieldDefs, so that column i of the statement is field i
  // when the rows are copied below.
  for (int i = 0; i < FieldDefs().Count(); ++i)
    list += (list.empty() ? u"" : u", ") + connection.QuoteName(FieldDefs()[i].Name);
  auto statement = connection.Prepare(u"SELECT " + list + u" FROM " + connection.QuoteName(FTableName));
  std::vector<std::vector<TDataValue>> rows;
  const int count = FieldDefs().Count();
  while (statement->Step()) {
    std::vector<TDataValue> row(count);
    for (int i = 0; i < count; ++i) row[i] = EngineValueToField(statement->Column(i), FieldDefs()[i].DataType);
    rows.push_back(std::move(row));
  }
  return std::make_unique<TEngineCursor>(std::move(rows), FieldDefs());
}

String TTable::ReadOnlyText() const {
  // Explains the missing key only when that is the sole reason known here; if the user set
  // ReadOnly, the general text applies.
  if (FWithoutRowKey && !FReadOnly && GetActive()) return Format(STableWithoutRowKey, {FTableName});
  return TDBDataSet::ReadOnlyText();
}

void TTable::InternalClose() {
  // Keys and the range end with the close, so a table opened again is not held to the range set
  // before.
  for (TRecordBuffer& b : FKeyBuffers) b = {};
  FRangeActive = false;
  TDBDataSet::InternalClose();
}

void TTable::OpenCursorOnce() {
  // The table's columns, its indexes and the first rows are read in one read
  // transaction: each statement on its own would lock the file again.
  OpenDatabase();
  // Connection, database and name are noted before the open, because a failure can detach the
  // table and these could no longer be asked for.
  TEngineConnection* connection = &Connection();
  TDatabase* database = Database();
  const String databaseName = GetDatabaseName();
  const bool reads = connection->BeginReads();
  try {
    TDBDataSet::OpenCursorOnce();
  } catch (...) {
    // A failed open detached the table from its database, and a temporary
    // database closed with it; one that stays open ends the reads, so that
    // its file is not kept locked and its next write can begin.
    TSession* session = reads ? DBSession() : nullptr;
    // The database may have been deleted by now, so the old pointer is only compared, and the
    // session is asked by name. Reads are ended only if both the database and its connection are
    // the ones they began on.
    TDatabase* still = session ? session->FindDatabase(databaseName) : nullptr;
    if (still && still == database && still->Connection() == connection) {
      // A failure to end the reads is dropped, so that the caller gets the error that stopped the
      // open.
      try {
        connection->EndReads();
      } catch (...) {
      }
    }
    throw;
  }
  if (reads) connection->EndReads();
}

void TTable::PrepareCursor() {
  // The index comes first: both the order and the range are expressed in FIndexFields, and a range
  // built on an old list would read the wrong slots.
  ResolveIndex();
  FCursor->SetOrder(FIndexFields);
  ApplyCursorRange();
  TDBDataSet::PrepareCursor();
}

// --- indexes

TIndexDef& TTableIndexDefs::Add(const String& name, const String& fields, TIndexOptions options) {
  TTable& table = *FTable;
  // Remembers whether the database was taken only for this call, so that each way out gives back
  // no more than was taken.
  const bool close = table.Database() == nullptr;
  table.OpenDatabase();
  try {
    TEngineConnection& connection = table.Connection();
    // For a table that does not exist yet only the definition is kept; CreateTable later passes it
    // through here again and builds the index.
    if (connection.TableExists(table.FTableName)) {
      String columns, comment;
      if (options.Contains(ixExpression)) {
        // An index on the columns that order the rows as the expression
        // does, which every program writing to the table keeps; the
        // expression itself rides along in the index's comment.
        if (!table.GetActive()) table.ReadFieldDefs(connection);
        for (const TIndexExpressionPart& part : ParseIndexExpression(fields, table.FieldDefs())) {
          if (!columns.empty()) columns += u", ";
          columns += connection.QuoteName(part.Field);
          const TFieldDef* def = table.FieldDefs().Find(part.Field);
          // Case handling is decided part by part, and only text columns get a collation.
          if (part.CaseInsensitive && def && IsTextFieldType(def->DataType)) columns += u" " + connection.IndexCollateClause(true);
          if (options.Contains(ixDescending)) columns += u" DESC";
        }
        comment = IndexExpressionComment(fields);
      }
      // For an expression the columns are already built, so this loop gets an empty list.
      // Otherwise "Name;Nr" with ixDescending gives two quoted columns, each followed by DESC.
      for (const String& field : options.Contains(ixExpression) ? std::vector<String>() : SplitFieldNames(fields)) {
        const String plain = Unbracket(field);
        const TFieldDef* def = table.FieldDefs().Find(plain);
        // The definitions may be unread or out of date, so they are read once more before the
        // field is reported as missing. The pointer has to be looked up again, since reading
        // replaces the definitions.
        if (!def) {
          table.ReadFieldDefs(connection);
          def = table.FieldDefs().Find(plain);
        }
        if (!def) throw EDatabaseError(Format(SFieldNotFound, {plain}));
        if (!columns.empty()) columns += u", ";
        columns += connection.QuoteName(def->Name);
        if (IsTextFieldType(def->DataType)) {
          const String collate = connection.IndexCollateClause(options.Contains(ixCaseInsensitive));
          if (!collate.empty()) columns += u" " + collate;
        }
        if (options.Contains(ixDescending)) columns += u" DESC";
      }
      // A primary index is also made as a unique index, because CREATE INDEX cannot add a primary
      // key to a table.
      const bool unique = options.Contains(ixUnique) || options.Contains(ixPrimary);
      const String create = String(u"CREATE ") + (unique ? u"UNIQUE " : u"") + u"INDEX " + connection.QuoteName(name) +
                            u" ON " + connection.QuoteName(table.FTableName) + u" (" + columns + u")";
      if (comment.empty()) connection.Execute(create);
      else connection.CreateCommentedIndex(create, name, table.FTableName, comment);
    }
  } catch (...) {
    if (close && !table.GetActive()) table.CloseDatabase();
    throw;
  }
  if (close && !table.GetActive()) table.CloseDatabase();
  // Recorded only after the engine accepted the index; a failed statement leaves no definition
  // behind.
  return TIndexDefs::Add(name, fields, options);
}

void TTableIndexDefs::Update() {
  TTable& table = *FTable;
  const bool close = table.Database() == nullptr;
  table.OpenDatabase();
  try {
    // Read before the old definitions are cleared, so a failed read leaves them in place.
    std::vector<TEngineIndex> indexes = table.Connection().Indexes(table.FTableName);
    Clear();
    for (const TEngineIndex& index : indexes) {
      TIndexOptions options;
      if (index.Primary) options.Include(ixPrimary);
      if (index.Unique) options.Include(ixUnique);
      if (index.Descending) options.Include(ixDescending);
      if (index.CaseInsensitive) options.Include(ixCaseInsensitive);
      String fields;
      for (const String& c : index.Columns) fields += (fields.empty() ? u"" : u";") + c;
      if (!index.Expression.empty()) {
        // The expression says which of its parts ignore case.
        fields = index.Expression;
        options.Include(ixExpression);
        options.Exclude(ixCaseInsensitive);
      }
      // Only the definition is entered here; Add would try to create the index in the database a
      // second time.
      AddDefinition(index.Name, fields, options);
    }
  } catch (...) {
    if (close && !table.GetActive()) table.CloseDatabase();
    throw;
  }
  if (close && !table.GetActive()) table.CloseDatabase();
}

void TTable::AddIndex(const String& name, const String& fields, TIndexOptions options) {
  FIndexDefs.Add(name, fields, options);
}

void TTable::DeleteIndex(const String& name) {
  const bool close = Database() == nullptr;
  OpenDatabase();
  try {
    Connection().Execute(Connection().DropIndexSql(name, FTableName));
  } catch (...) {
    if (close && !GetActive()) CloseDatabase();
    throw;
  }
  if (close && !GetActive()) CloseDatabase();
  // The definitions are read again from the database, so that the dropped index disappears from
  // them.
  FIndexDefs.Update();
}

// Turns the chosen index name, the field names or the row key into FIndexFields, one entry per key
// part with its slot, direction and case rule. An index name goes before field names. With nothing
// chosen and no row key column the list stays empty, and BeginKey then refuses to start a key.
void TTable::ResolveIndex() {
  FIndexFields.clear();
  String fields = FIndexFieldNames;
  TIndexOptions options;
  if (!FIndexName.empty()) {
    TIndexDef* def = FIndexDefs.Find(FIndexName);
    // The definitions in hand are tried first and refreshed once, so an index created elsewhere is
    // still found.
    if (!def) {
      FIndexDefs.Update();
      def = FIndexDefs.Find(FIndexName);
    }
    if (!def) throw EDatabaseError(Format(SIndexNotFound, {FIndexName}));
    fields = def->Fields;
    options = def->Options;
  } else if (fields.empty() && !FRowKeyField.empty()) {
    // With no index chosen the rows stand in the row key's order: a column that
    // is the row key is that order's field, the table's unnamed primary index.
    fields = FRowKeyField;
  }
  if (options.Contains(ixExpression)) {
    // Each part of an expression brings its own case rule, while the direction holds for the whole
    // index.
    for (const TIndexExpressionPart& part : ParseIndexExpression(fields, FieldDefs()))
      FIndexFields.push_back({FieldDefs().IndexOf(part.Field), options.Contains(ixDescending), part.CaseInsensitive,
                              part.Field});
    return;
  }
  // An index of the back end that ignores case by its own built-in rule
  // keeps that order: a walk and a key search find what other programs'
  // ordered searches on it find.
  bool backEndOrder = false;
  // Asks the back end only for a named index that ignores case. The flag decides later whether
  // CompareIndexTexts uses SQLite's comparison or the engine's own.
  if (!FIndexName.empty() && options.Contains(ixCaseInsensitive) && Database()) {
    TEngineConnection& connection = Connection();
    if (!connection.IndexCollateClause(true).empty())
      for (const TEngineIndex& index : connection.Indexes(FTableName))
        if (SameText(index.Name, FIndexName)) backEndOrder = index.BuiltInNoCase;
  }
  for (const String& field : SplitFieldNames(fields)) {
    const String name = Unbracket(field);
    const int slot = FieldDefs().IndexOf(name);
    // The list may already be partly filled when this throws; OrderChanged puts its saved copy
    // back in that case.
    if (slot < 0) throw EDatabaseError(Format(SFieldNotFound, {name}));
    FIndexFields.push_back({slot, options.Contains(ixDescending), options.Contains(ixCaseInsensitive),
                            FieldDefs()[slot].Name, backEndOrder});
  }
}

bool TTable::IndexFoldsAsciiOnly(int index) const {
  // An index out of range simply gives false, where CompareIndexTexts and GetIndexField throw.
  return index >= 0 && index < GetIndexFieldCount() && FIndexFields[index].BackEndOrder &&
         FIndexFields[index].CaseInsensitive;
}

int TTable::CompareIndexTexts(int index, const String& a, const String& b) const {
  if (index < 0 || index >= GetIndexFieldCount()) throw EDatabaseError(Format(SFieldNotFound, {IntToStr(index)}));
  const TEngineKeyPart& part = FIndexFields[index];
  // Texts must be compared by the rule the rows are ordered by, or a search would disagree with
  // the order of the walk.
  return part.BackEndOrder ? SqliteCompareText(a, b, part.CaseInsensitive)
                           : EngineCompareText(a, b, part.CaseInsensitive);
}

TField* TTable::GetIndexField(int index) const {
  if (index < 0 || index >= GetIndexFieldCount()) throw EDatabaseError(Format(SFieldNotFound, {IntToStr(index)}));
  return FieldByName(FIndexFields[index].Name);
}

void TTable::SetIndexName(const String& value) {
  // The order the table has already: its rows, record and range stay.
  if (GetActive() && !value.empty() && value == FIndexName && FIndexFieldNames.empty()) return;
  FIndexName = value;
  // The two ways to choose an order exclude each other; the one set last counts.
  FIndexFieldNames.clear();
  OrderChanged();
}

void TTable::SetIndexFieldNames(const String& value) {
  FIndexFieldNames = value;
  FIndexName.clear();
  OrderChanged();
}

void TTable::OrderChanged() {
  // On a closed table the choice is only stored; PrepareCursor resolves it at the next open.
  if (!GetActive()) return;
  CheckBrowseMode();
  // Taken before anything changes, so that the current record can be found again in the new order.
  const TBookmark current = GetBookmark();
  const auto saved = FIndexFields;
  try {
    ResolveIndex();
  } catch (...) {
    // If the new index cannot be resolved, the list matching the cursor's present order is put
    // back, as the cursor has not been touched yet.
    FIndexFields = saved;
    throw;
  }
  FCursor->SetOrder(FIndexFields);
  // A range belongs to the index it was set on.
  FRangeActive = false;
  // The user's range is gone, but a master link still narrows the rows, now by the fields of the
  // new index.
  ApplyCursorRange();
  RebuildKeyset();
  // The same record stays current when it is still among the rows; an empty table or a vanished
  // record leads to the first row instead.
  if (!current.empty() && BookmarkValid(current)) {
    InternalGotoBookmark(current);
    Resync({rmCenter});
  } else {
    First();
  }
}

// --- key buffers

TRecordBuffer& TTable::KeyBuffer(TKeyIndex index) { return FKeyBuffers[index]; }

bool TTable::KeyBufferSet(TKeyIndex index) const {
  // One value that is not null is enough, whichever field it belongs to.
  for (const TDataValue& value : FKeyBuffers[index].Values)
    if (!value.IsNull()) return true;
  return false;
}

void TTable::ClearKeyBuffer(TKeyIndex index) {
  FKeyBuffers[index] = {};
  FKeyExclusiveOf[index] = false;
}

void TTable::BeginKey(TKeyIndex index, bool clear) {
  CheckBrowseMode();
  if (FIndexFields.empty()) RaiseEngineError(EngineErrorNotSupported, u"keine Indexfelder");
  TRecordBuffer& buffer = KeyBuffer(index);
  // The Set methods start from an empty key, the Edit methods go on with the values already there.
  // A buffer that was never filled is prepared in both cases.
  if (clear || buffer.Values.empty()) {
    buffer = {};
    FKeyExclusiveOf[index] = false;
  }
  FEditingKey = index;
  BeginKeyEdit(buffer);
}

void TTable::SetKey() { BeginKey(kiLookup, true); }
void TTable::EditKey() { BeginKey(kiLookup, false); }
void TTable::SetRangeStart() { BeginKey(kiRangeStart, true); }
void TTable::SetRangeEnd() { BeginKey(kiRangeEnd, true); }
void TTable::EditRangeStart() { BeginKey(kiRangeStart, false); }
void TTable::EditRangeEnd() { BeginKey(kiRangeEnd, false); }

void TTable::CancelKey() { EndKeyEdit(); }

// Takes the leading index fields up to the first null. With index fields A, B, C holding 1, null,
// 3 the key is just 1. A key field count of 2 makes it 1, null, and a count of 5 is cut to the
// three fields there are. A buffer never filled gives an empty key.
std::vector<TDataValue> TTable::KeyValues(const TRecordBuffer& buffer, bool& exclusive) const {
  std::vector<TDataValue> values;
  exclusive = FKeyExclusive;
  if (buffer.Values.empty()) return values;
  int count = 0;
  while (count < GetIndexFieldCount() && !buffer.Values[FIndexFields[count].Slot].IsNull()) ++count;
  if (FKeyFieldCount > 0) count = std::min(FKeyFieldCount, GetIndexFieldCount());
  for (int i = 0; i < count; ++i) values.push_back(buffer.Values[FIndexFields[i].Slot]);
  return values;
}

void TTable::GotoRow(Int64 key) {
  // A bookmark here is simply the bytes of the row key, the same form PeekNearest hands out.
  TBookmark bookmark(sizeof key);
  std::memcpy(bookmark.data(), &key, sizeof key);
  GotoBookmark(bookmark);
}

bool TTable::GotoKey() {
  // Key entry is ended first, so that CheckBrowseMode meets the table in its normal state. The
  // values stay in the buffer and are read just below.
  if (GetState() == dsSetKey) EndKeyEdit();
  CheckBrowseMode();
  bool exclusive;
  const std::vector<TDataValue> key = KeyValues(KeyBuffer(kiLookup), exclusive);
  if (key.empty()) return false;
  Int64 found = 0;
  std::vector<TDataValue> row;
  try {
    if (!FCursor->Seek(key, false, found, row)) return false;
  } catch (const EDBEngineError&) {
    EngineFailed();
  }
  // Seek may stop at a later row: with keys 10 and 30 a search for 20 lands on 30. The comparison
  // sorts that out, and the current record does not move.
  if (FCursor->CompareKey(row, key) != 0) return false;
  GotoRow(found);
  return true;
}

void TTable::GotoNearest() {
  if (GetState() == dsSetKey) EndKeyEdit();
  CheckBrowseMode();
  bool exclusive;
  const std::vector<TDataValue> key = KeyValues(KeyBuffer(kiLookup), exclusive);
  Int64 found = 0;
  // Without a key the first row counts as the nearest. In an empty table there is none, and the
  // current position stays as it is.
  if (key.empty()) {
    try {
      if (!FCursor->EndKey(false, found)) return;
    } catch (const EDBEngineError&) {
      EngineFailed();
    }
  } else if (!SeekNearest(key, exclusive, found, nullptr)) {
    return;
  }
  GotoRow(found);
}

// Among keys 10, 20 and 30 a search for 25 finds 30, and one for 40 falls back to the last row,
// 30. False means there is no row at all. The row's values are delivered only if the caller passes
// a place for them.
bool TTable::SeekNearest(const std::vector<TDataValue>& key, bool exclusive, Int64& found, std::vector<TDataValue>* row) {
  std::vector<TDataValue> seen;
  try {
    if (FCursor->Seek(key, exclusive, found, row ? *row : seen)) return true;
    // Past every key the last record is the nearest.
    return FCursor->EndKey(true, found) && (!row || FCursor->ReadRow(found, *row));
  } catch (const EDBEngineError&) {
    EngineFailed();
  }
}

namespace {
void SetKeyField(TField* field, const TDataValue& value) {
  // Text meant for a field of another type goes through the field's own conversion, so "12"
  // reaches an integer field as a number.
  if (value.IsString() && !IsTextFieldType(field->GetDataType()))
    field->SetAsString(value.Str());
  else
    field->SetValue(value);
}
}  // namespace

// Puts keyValues into a fresh search key for the leading index fields.
void TTable::LoadSearchKey(const std::vector<TDataValue>& keyValues) {
  CheckActive();
  // Too many values are refused before key entry starts, so the former search key is kept.
  if (static_cast<int>(keyValues.size()) > GetIndexFieldCount())
    RaiseEngineError(EngineErrorInvalidParameter, u"zu viele Schlüsselwerte");
  // On success the table is left in key entry; GotoKey, GotoNearest or PeekNearest ends it. On an
  // error it is ended here, so the caller does not find the table stuck in that state.
  SetKey();
  try {
    for (std::size_t i = 0; i < keyValues.size(); ++i) SetKeyField(GetIndexField(static_cast<int>(i)), keyValues[i]);
  } catch (...) {
    EndKeyEdit();
    throw;
  }
}

namespace {
// The key narrowed to the values given, for one search.
class TNarrowedKey {
 public:
  // Keeps a reference to the count and restores it on leaving the scope, even if the search
  // throws. With a count of 0, FindKey with one value searches with 1 and leaves 0 behind.
  TNarrowedKey(int& count, std::size_t values) : FCount(count), FSaved(count) { count = static_cast<int>(values); }
  ~TNarrowedKey() { FCount = FSaved; }
  TNarrowedKey(const TNarrowedKey&) = delete;
  TNarrowedKey& operator=(const TNarrowedKey&) = delete;

 private:
  int& FCount;
  int FSaved;
};
}  // namespace

bool TTable::FindKey(const std::vector<TDataValue>& keyValues) {
  LoadSearchKey(keyValues);
  // Fixing the count makes a null passed in part of the key: 1 and null search for both, where
  // counting up to the first empty field would stop after 1.
  const TNarrowedKey narrowed(FKeyFieldCount, keyValues.size());
  return GotoKey();
}

void TTable::FindNearest(const std::vector<TDataValue>& keyValues) {
  LoadSearchKey(keyValues);
  const TNarrowedKey narrowed(FKeyFieldCount, keyValues.size());
  GotoNearest();
}

// Searches like FindNearest but leaves the current record where it is; the caller gets the row's
// bookmark and the value of its first index field. Pending changes are still settled, and the
// lookup key is replaced, because the values pass through LoadSearchKey.
bool TTable::PeekNearest(const std::vector<TDataValue>& keyValues, TBookmark& bookmark, TDataValue& firstIndexValue) {
  LoadSearchKey(keyValues);
  const TNarrowedKey narrowed(FKeyFieldCount, keyValues.size());
  EndKeyEdit();
  bool exclusive;
  const std::vector<TDataValue> key = KeyValues(KeyBuffer(kiLookup), exclusive);
  if (key.empty()) return false;
  Int64 found = 0;
  std::vector<TDataValue> row;
  if (!SeekNearest(key, exclusive, found, &row)) return false;
  bookmark.resize(sizeof found);
  std::memcpy(bookmark.data(), &found, sizeof found);
  // The key was not empty, so at least one index field exists.
  firstIndexValue = row.at(static_cast<std::size_t>(FIndexFields.at(0).Slot));
  return true;
}

// --- ranges

void TTable::ApplyCursorRange() {
  // Nothing to narrow before the cursor exists; PrepareCursor calls again during the open.
  if (!FCursor) return;
  FCursor->ClearRange();
  // An active master link goes before the user's range, whose key buffers are then not looked at.
  if (FMasterLink && FMasterLink->GetActive() && !FMasterFields.empty()) {
    std::vector<TDataValue> master;
    TDataSet* masterSet = FMasterLink->GetDataSet();
    for (const String& name : SplitFieldNames(FMasterFields)) master.push_back(masterSet->FieldByName(name)->GetValue());
    // Master fields are matched to index fields by position, so each needs a partner in the index.
    if (master.size() > FIndexFields.size())
      RaiseEngineError(EngineErrorInvalidParameter, u"MasterFields hat mehr Felder als der Index");
    // Both ends are the master's key and both are included: with a master value of 7, just the
    // rows whose first index field is 7 remain.
    FCursor->SetRange(master, true, master, true);
    return;
  }
  if (!FRangeActive) return;
  bool startExclusive, endExclusive;
  const std::vector<TDataValue> low = KeyValues(KeyBuffer(kiRangeStart), startExclusive);
  const std::vector<TDataValue> high = KeyValues(KeyBuffer(kiRangeEnd), endExclusive);
  FCursor->SetRange(low, !startExclusive, high, !endExclusive);
}

void TTable::ApplyRange() {
  if (GetState() == dsSetKey) EndKeyEdit();
  CheckBrowseMode();
  // The flag must be set before ApplyCursorRange, which ignores the key buffers without it. The
  // keyset is rebuilt after the cursor has its new limits, since it still holds the rows from
  // before.
  FRangeActive = true;
  ApplyCursorRange();
  RebuildKeyset();
  First();
}

void TTable::CancelRange() {
  CheckBrowseMode();
  FRangeActive = false;
  KeyBuffer(kiRangeStart) = {};
  KeyBuffer(kiRangeEnd) = {};
  // This clears the cursor's limits, but applies those of an active master link again, so a detail
  // table keeps to its master.
  ApplyCursorRange();
  RebuildKeyset();
  First();
}

void TTable::SetRange(const std::vector<TDataValue>& startValues, const std::vector<TDataValue>& endValues) {
  CheckActive();
  const int saved = FKeyFieldCount;
  // Fills one end of the range and ends key entry again, so that the next end can begin in browse
  // mode. Values beyond the last index field are dropped without an error, unlike in
  // LoadSearchKey.
  auto fill = [&](TKeyIndex index, const std::vector<TDataValue>& values) {
    BeginKey(index, true);
    try {
      for (std::size_t i = 0; i < values.size() && static_cast<int>(i) < GetIndexFieldCount(); ++i)
        SetKeyField(GetIndexField(static_cast<int>(i)), values[i]);
    } catch (...) {
      EndKeyEdit();
      throw;
    }
    EndKeyEdit();
  };
  fill(kiRangeStart, startValues);
  fill(kiRangeEnd, endValues);
  FKeyFieldCount = saved;
  // With 10 and 20 as the ends the rows from 10 to 20 remain, both included as long as
  // FKeyExclusive is false.
  ApplyRange();
}

// --- master/detail

TDataSource* TTable::GetMasterSource() const { return FMasterLink ? FMasterLink->GetDataSource() : nullptr; }

void TTable::SetMasterSource(TDataSource* value) {
  // A table cannot be its own master, since each move in it would then set its own range anew.
  if (value && value->GetDataSet() == this) throw EDatabaseError(u"Zirkuläre Datenverbindungen sind nicht erlaubt");
  if (!value) {
    FMasterLink.reset();
  } else {
    if (!FMasterLink) FMasterLink = std::make_unique<TMasterLink>(this);
    FMasterLink->SetDataSource(value);
    // Asks to be told when the source is destroyed; Notification then drops the link, which would
    // otherwise point to a dead object.
    value->FreeNotification(this);
  }
  MasterChanged();
}

void TTable::SetMasterFields(const String& value) {
  FMasterFields = value;
  MasterChanged();
}

void TTable::MasterChanged() {
  // A closed table picks up the master's key when it opens, through PrepareCursor. A key being
  // entered is not disturbed.
  if (!GetActive() || GetState() == dsSetKey) return;
  CheckBrowseMode();
  ApplyCursorRange();
  RebuildKeyset();
  First();
}

void TTable::InternalInitRecord(TRecordBuffer& buffer) {
  // The inherited defaults go in first, so that the master's values written below replace them.
  TDBDataSet::InternalInitRecord(buffer);
  // A new detail record takes the master's key.
  if (!FMasterLink || !FMasterLink->GetActive() || FMasterFields.empty()) return;
  TDataSet* master = FMasterLink->GetDataSet();
  const std::vector<String> names = SplitFieldNames(FMasterFields);
  // Master fields and index fields pair up by position, as in ApplyCursorRange: a master value of
  // 7 goes into the first index field, so the new record falls within the range shown. The shorter
  // list ends the loop.
  for (std::size_t i = 0; i < names.size() && i < FIndexFields.size(); ++i)
    buffer.Values[FIndexFields[i].Slot] = master->FieldByName(names[i])->GetValue();
}

void TTable::Notification(TComponent* AComponent, TOperation Operation) {
  TDBDataSet::Notification(AComponent, Operation);
  // Only the link is dropped here; the rows are not read again while the source is being
  // destroyed.
  if (Operation == opRemove && FMasterLink && FMasterLink->GetDataSource() == AComponent) FMasterLink.reset();
}

void TTable::GotoCurrent(TTable* table) {
  CheckBrowseMode();
  table->CheckBrowseMode();
  // A bookmark is a row key and means nothing in another table, so both database and table name
  // must agree, regardless of case.
  if (!SameText(GetDatabaseName(), table->GetDatabaseName()) || !SameText(FTableName, table->FTableName))
    throw EDatabaseError(u"Die Tabellen sind nicht dieselben");
  GotoBookmark(table->GetBookmark());
}

// --- the table as a whole

bool TTable::Exists() {
  // An open table needs no question to the database, and its connection must not be released
  // below.
  if (GetActive()) return true;
  OpenDatabase();
  bool exists = false;
  try {
    exists = Connection().TableExists(FTableName);
  } catch (...) {
    CloseDatabase();
    throw;
  }
  CloseDatabase();
  return exists;
}

void TTable::CreateTable() {
  CheckInactive();
  if (FieldDefs().Count() == 0) throw EDatabaseError(SNoFieldDefs);
  OpenDatabase();
  try {
    TEngineConnection& connection = Connection();
    String columns;
    bool hasKey = false;
    for (int i = 0; i < FieldDefs().Count(); ++i) {
      const TFieldDef& def = FieldDefs()[i];
      if (!columns.empty()) columns += u", ";
      columns += connection.QuoteName(def.Name) + u" ";
      // Only the first such field becomes the table's own numbered key, with the declaration the
      // back end supplies; a further one is declared like an ordinary column.
      if (def.DataType == ftAutoInc && !hasKey) {
        columns += connection.AutoIncrementDeclaration();
        hasKey = true;
        continue;
      }
      columns += connection.DeclaredType(def);
      if (def.Required) columns += u" NOT NULL";
    }
    // A table of this name is dropped together with its rows. That happens only after the column
    // list is complete, so an error in building it leaves the old table alone.
    if (connection.TableExists(FTableName)) connection.Execute(u"DROP TABLE " + connection.QuoteName(FTableName));
    connection.Execute(u"CREATE TABLE " + connection.QuoteName(FTableName) + u" (" + columns + u")");
    std::vector<TIndexDef> indexes;
    // Add both creates an index and records its definition, so the definitions are copied out and
    // cleared first; they would otherwise be listed twice. The database is already held here, and
    // Add therefore leaves it open.
    for (int i = 0; i < FIndexDefs.Count(); ++i) indexes.push_back(FIndexDefs[i]);
    FIndexDefs.Clear();
    for (const TIndexDef& def : indexes) FIndexDefs.Add(def.Name, def.Fields, def.Options);
  } catch (...) {
    CloseDatabase();
    throw;
  }
  CloseDatabase();
}

void TTable::DeleteTable() {
  CheckInactive();
  OpenDatabase();
  try {
    // A missing table is reported by name with the engine's own error code instead of being passed
    // over.
    if (!Connection().TableExists(FTableName)) RaiseEngineError(EngineErrorTableNotFound, FTableName);
    Connection().Execute(u"DROP TABLE " + Connection().QuoteName(FTableName));
  } catch (...) {
    CloseDatabase();
    throw;
  }
  CloseDatabase();
}

void TTable::EmptyTable() {
  // Works on an open or a closed table; if open, pending changes are settled before the rows are
  // deleted.
  if (GetActive()) CheckBrowseMode();
  OpenDatabase();
  try {
    Connection().Execute(u"DELETE FROM " + Connection().QuoteName(FTableName));
  } catch (...) {
    if (!GetActive()) CloseDatabase();
    throw;
  }
  if (!GetActive()) {
    CloseDatabase();
    return;
  }
  // The keyset still names the deleted rows until it is rebuilt.
  RebuildKeyset();
  First();
}

void TTable::Pack() {
  // The table must be closed, so no cursor stands on rows while the connection packs it.
  CheckInactive();
  OpenDatabase();
  try {
    Connection().Pack(FTableName);
  } catch (...) {
    CloseDatabase();
    throw;
  }
  CloseDatabase();
}
