// TkfTable: settings lists, query mode, table kind and packing, the text
// and event filters, picture checks before a post and the lookup links.
#include "keyflow/common/Kftable.h"

#include <algorithm>
#include <cstring>

#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFLookupLinks.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/common/kffilter.h"
#include "platform/data/DBConsts.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace {

const char16_t kFailToSetFilter[] = u"Fail to set filter";
const char16_t kInvalidPackType[] = u"Invalid table type for packing.";
const char16_t kParadoxDriver[] = u"PARADOX";
constexpr WORD kPackFlag = 0xFFFF;
// Escape is looked for every so many calls of the filter event; the count wraps.
constexpr int kEscapeProbeEvery = 100;
// A multiple of kEscapeProbeEvery, so the rhythm of the probes holds across the wrap: one falls on
// call 31900 and the next on call 32000, where the count becomes 0.
constexpr int kCallCountWrap = 32000;
// The engine's statement properties a QBE query is given.
constexpr std::uint32_t kQbeAuxTables = kEngineQbeAuxTables;
constexpr std::uint32_t kQbeLiveAnswer = kEngineQbeLiveAnswer;
constexpr std::size_t kMaxTableNameBytes = 260;

String LowerName(const String& s) { return AnsiLowerCase(s); }

// The name must hold ".db" and also end in b, which keeps dBase names out: "orders.db" passes,
// "orders.dbf" ends in f and does not.
bool NameIsParadox(const String& tableName) {
  const String lower = LowerName(tableName);
  return lower.find(u".db") != String::npos && !lower.empty() && lower.back() == u'b';
}

bool NameIsDBase(const String& tableName) { return LowerName(tableName).find(u".dbf") != String::npos; }

// A null source empties the target, so the list setters below accept null as "no lines".
void AssignLines(TStrings* target, TStrings* source) {
  if (source)
    target->Assign(source);
  else
    target->Clear();
}

// Keeps a flag set while a block runs.
class TFlagScope {
 public:
  explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
  // The flag is false after the block whatever it was before it, and also when the block ends by
  // an exception.
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
};

// The cursor is set only when it differs, since the filter event can ask for the hourglass in the
// middle of a run over many records. Without a Screen nothing happens.
void SetScreenCursor(TCursor cursor) {
  if (Screen && Screen->GetCursor() != cursor) Screen->SetCursor(cursor);
}

}  // namespace

ORV_UNIT(Kftable, UnitLevel::KeyflowCommon, 20, [] { RegisterClass(TkfTable::StaticClass()); },
         [] { UnRegisterClass(TkfTable::StaticClass()); });

ORV_COMPONENT_IMPL_PUBLISHED(TkfTable, TTable) {
  // TableName is redeclared: naming a table here ends query mode.
  p.Str("TableName", &TkfTable::GetTableName, &TkfTable::SetTableName)
      .Bool("Exclusive", &TkfTable::GetExclusive, &TkfTable::SetExclusive, false)
      .Object("LookupFields", &TkfTable::GetLookupFields, &TkfTable::SetLookupFields)
      .Object("LookupLinks", &TkfTable::GetLookupLinks, &TkfTable::SetLookupLinks)
      .Object("ControlType", &TkfTable::GetControlType, &TkfTable::SetControlType)
      .Object("PictureMasks", &TkfTable::GetPictureMasks, &TkfTable::SetPictureMasks)
      .Object("kfFilter", &TkfTable::GetkfFilter, &TkfTable::SetkfFilter)
      .Object("Query", &TkfTable::GetQuery, &TkfTable::SetQuery)
      .Bool("SyncSQLByRange", &TkfTable::GetSyncSQLByRange, &TkfTable::SetSyncSQLByRange, false)
      .Bool("NarrowSearch", &TkfTable::GetNarrowSearch, &TkfTable::SetNarrowSearch, false)
      .Int("NarrowSearchUpperChar", &TkfTable::GetNarrowSearchUpperChar, &TkfTable::SetNarrowSearchUpperChar, 255)
      .Bool("ValidateWithMask", &TkfTable::GetValidateWithMask, &TkfTable::SetValidateWithMask, true)
      .Event("OnInvalidValue", &TkfTable::OnInvalidValue)
      .Event("OnFilter", &TkfTable::GetOnFilter, &TkfTable::SetOnFilter)
      .Event("OnFilterEscape", &TkfTable::OnFilterEscape)
      .Set("OnFilterOptions", &TkfTable::GetOnFilterOptions, &TkfTable::SetOnFilterOptions,
           TkfOnFilterOptions{ofoEnabled, ofoShowHourGlass})
      .Method<TkfGetVariableMethod>("GetVariable", &TkfTable::GetVariable)
      .Method<TkfGetVariableWithParamsMethod>("GetVariableWithParams", &TkfTable::GetVariableWithParams)
      .Method<TkfGetVariableWithParams2Method>("GetVariableWithParams2", &TkfTable::GetVariableWithParams2)
      .Method<TkfGetVariableObjectMethod>("GetVariableObject", &TkfTable::GetVariableObject)
      .Method<TkfSetVariableMethod>("SetVariable", &TkfTable::SetVariable)
      .Method<TkfSetVariableObjectMethod>("SetVariableObject", &TkfTable::SetVariableObject)
      .Method<TkfFindRecordMethod>("kfFindRecord", &TkfTable::kfFindRecord)
      .Method<TkfSetToIndexContainingFieldMethod>("SetToIndexContainingField", &TkfTable::SetToIndexContainingField)
      .Method<std::function<bool(TStrings*)>>("SetToIndexContainingFields", &TkfTable::SetToIndexContainingFields)
      .Method<std::function<void(TTable*)>>("SyncSQLTable", &TkfTable::SyncSQLTable)
      .Method<std::function<TParam*(const String&)>>("kfFilterField", &TkfTable::kfFilterField);
}

TkfTable::TkfTable(TComponent* owner)
    : TTable(owner),
      FFilter(std::make_unique<TStringList>()),
      FQuery(std::make_unique<TStringList>()),
      FPictureMasks(std::make_unique<TStringList>()),
      FLookupFields(std::make_unique<TStringList>()),
      FLookupLinks(std::make_unique<TStringList>()),
      FControlType(std::make_unique<TStringList>()),
      FFilterParam(std::make_unique<TParam>(String(), ptUnknown)),
      PdxMasks(std::make_unique<TStringList>()),
      FLookupTables(std::make_unique<TList>()),
      FFailedLookups(std::make_unique<TStringList>()) {}

TkfTable::~TkfTable() {
  // Sets csDestroying before the close below; RecordFilter then accepts records without calling
  // the filter event of a table that is going away.
  Destroying();
  // Closing here runs this class's CloseCursor, which frees the lookup tables.
  try {
    // An exception must not leave a destructor, so a failing close is swallowed and the clean-up
    // below still runs.
    Close();
  } catch (...) {
  }
  // Needed when the close did not get as far as CloseCursor, for instance on a table that was not
  // open; after a normal close the list is already empty.
  FreeLookupTables();
  // Tells the holders of these flags that the table is gone. Each flag must still be alive here,
  // see RemoveDependentTablePtr.
  for (bool* flag : FDependentPtrs) *flag = true;
  FDependentPtrs.clear();
  if (OnDestroy) OnDestroy(this);
}

// --- lists

TStrings* TkfTable::GetkfFilter() const { return FFilter.get(); }
// The list stays owned by the table. Lines added through this pointer bypass SetQuery, so neither
// the close nor the clearing of the table name happens then; CreateCursor clears the name again
// for that reason.
TStrings* TkfTable::GetQuery() const { return FQuery.get(); }
TStrings* TkfTable::GetPictureMasks() const { return FPictureMasks.get(); }
TStrings* TkfTable::GetLookupFields() const { return FLookupFields.get(); }
TStrings* TkfTable::GetLookupLinks() const { return FLookupLinks.get(); }
TStrings* TkfTable::GetControlType() const { return FControlType.get(); }
void TkfTable::SetPictureMasks(TStrings* value) { AssignLines(FPictureMasks.get(), value); }
void TkfTable::SetLookupFields(TStrings* value) { AssignLines(FLookupFields.get(), value); }
void TkfTable::SetLookupLinks(TStrings* value) { AssignLines(FLookupLinks.get(), value); }
void TkfTable::SetControlType(TStrings* value) { AssignLines(FControlType.get(), value); }

// A query and a table name exclude each other: lines given here clear the name, the index fields
// and the master link. A null or empty list ends query mode and leaves those settings alone.
void TkfTable::SetQuery(TStrings* value) {
  if (GetActive()) Close();
  if (value && value->GetCount() > 0) {
    TTable::SetTableName(String());
    TTable::SetIndexFieldNames(String());
    TTable::SetMasterFields(String());
    TTable::SetMasterSource(nullptr);
  }
  AssignLines(FQuery.get(), value);
}

void TkfTable::SetTableName(const String& value) {
  // The base setter comes first: if it throws, the query lines are still there. An empty name does
  // not end query mode.
  TTable::SetTableName(value);
  if (!value.empty()) FQuery->Clear();
}

// Query mode depends on the number of lines alone, so a single blank line already counts as a
// query.
bool TkfTable::IsQueryTable() const { return FQuery->GetCount() > 0; }

// --- table kind

bool TkfTable::IsDBaseTable() const {
  if (GetTableType() == ttDBase) return true;
  return SameText(ExtractFileExt(GetTableName()), u".DBF");
}

bool TkfTable::IsParadoxTable() const {
  // An explicit table type decides alone; the file name is looked at only for ttDefault.
  if (GetTableType() != ttDefault) return GetTableType() == ttParadox;
  return NameIsParadox(GetTableName());
}

bool TkfTable::IsValidField(const String& fieldName) const { return kfHasField(this, fieldName); }

bool TkfTable::IsSQLBased() const { return Database() && Database()->IsSQLBased(); }

// --- query mode

String TkfTable::QueryKind() const {
  // The first word of the first line decides. "  Query" gives "query" and so QBE; "select * from
  // t" gives "select" and so SQL. A blank first line also counts as SQL.
  if (FQuery->GetCount() == 0) return String();
  String first = FQuery->Get(0);
  const size_t start = first.find_first_not_of(u" \t");
  // A line of blanks only has no start; substr would throw for npos, so it becomes an empty text.
  first = start == String::npos ? String() : first.substr(start);
  const size_t blank = first.find(u' ');
  // Without a blank the search gives npos, and substr then takes the whole line as the word.
  return LowerName(first.substr(0, blank)) == u"query" ? u"QBE" : u"SQL";
}

namespace {
// The query lines as one 8-bit text: blanks between SQL lines, CR LF between QBE lines.
std::string JoinQueryLines(const TStrings* lines, bool blanks) {
  std::string text;
  for (Integer i = 0; i < lines->GetCount(); ++i) {
    // The separator goes in front of each line but the first, so none trails: "select *" and "from
    // t" become "select * from t".
    if (i > 0) text += blanks ? " " : "\r\n";
    text += StringToAnsi(lines->Get(i));
  }
  return text;
}

// The name of the one field of the answer of a query that writes: the records it wrote.
constexpr char16_t kWrittenRecordsField[] = u"Datensätze";

// Runs the query of a table; the cursor over its rows, the field definitions
// filled. A query that writes answers one record: the records it changed,
// inserted or deleted.
std::unique_ptr<TEngineCursor> RunQuery(TDatabase* database, const TStrings* lines, bool qbe, TFieldDefs& defs) {
  hEngineStmt statement = nullptr;
  TEngineResult rc = EngineQueryAlloc(database, qbe ? eqlQBE : eqlSQL, statement);
  if (rc != EngineErrorNone) EngineRaiseResult(rc);
  if (qbe) {
    EngineSetStatementProperty(statement, kQbeAuxTables, 0);
    EngineSetStatementProperty(statement, kQbeLiveAnswer, 1);
  }
  std::unique_ptr<TEngineCursor> cursor;
  // From here an engine error is kept in rc and not raised at once, because the statement has to
  // be freed and the cursor shape put back first.
  rc = EngineQueryPrepare(statement, JoinQueryLines(lines, !qbe));
  if (rc == EngineErrorNone) {
    SetScreenCursor(crHourGlass);
    rc = EngineQueryExecute(statement, defs, cursor);
  }
  Int64 written = 0;
  // Success without a cursor means that the query wrote instead of selecting. The count has to be
  // read here, while the statement still exists.
  if (rc == EngineErrorNone && !cursor) rc = EngineQueryRowsChanged(statement, written);
  EngineQueryFree(statement);
  SetScreenCursor(crDefault);
  if (rc != EngineErrorNone) EngineRaiseResult(rc);
  if (!cursor) {
    // The definitions must describe exactly the one-column row built below, so whatever they held
    // before goes first.
    defs.Clear();
    defs.Add(kWrittenRecordsField, ftInteger);
    cursor = std::make_unique<TEngineCursor>(std::vector<std::vector<TDataValue>>{{TDataValue(written)}}, defs);
    cursor->Rebuild();
  }
  return cursor;
}
}  // namespace

std::unique_ptr<TEngineCursor> TkfTable::CreateCursor() {
  // Without query lines the table opens as an ordinary TTable; the rest serves query mode only.
  if (FQuery->GetCount() == 0) return TTable::CreateCursor();
  TTable::SetTableName(String());
  TTable::SetIndexFieldNames(String());
  TTable::SetMasterSource(nullptr);
  TTable::SetMasterFields(String());
  OpenDatabase();
  // QueryType is worked out in OpenCursor, which therefore has to run before this.
  // InternalInitFieldDefs runs without an open and asks QueryKind itself.
  return RunQuery(Database(), FQuery.get(), QueryType == u"QBE", FieldDefs());
}

void TkfTable::OpenCursor() {
  // The cache holds bare field pointers, which must not outlive one opening of the table;
  // CloseCursor clears it too.
  FFilterFields.clear();
  if (FQuery->GetCount() > 0) QueryType = QueryKind();
  TTable::OpenCursor();
  // Comes after the base call, since the handle exists only once the cursor is open.
  FIsSequencable = GetHandle() != nullptr && IsParadoxTable();
}

void TkfTable::InternalInitFieldDefs() {
  // With a handle the base class reads the columns from the open cursor; only a closed table in
  // query mode has to run its query to learn them.
  if (FQuery->GetCount() == 0 || GetHandle()) {
    TTable::InternalInitFieldDefs();
    return;
  }
  if (GetActive()) return;
  // The query runs for its columns only.
  const bool wasOpen = Database() != nullptr;
  try {
    OpenDatabase();
    // The returned cursor is dropped at once; what remains is the list of field definitions that
    // RunQuery filled.
    RunQuery(Database(), FQuery.get(), QueryKind() == u"QBE", FieldDefs());
  } catch (...) {
    if (!wasOpen) CloseDatabase();
    throw;
  }
  if (!wasOpen) CloseDatabase();
}

void TkfTable::CloseCursor() {
  FFilterFields.clear();
  FreeLookupTables();
  FFailedLookups->Clear();
  TTable::CloseCursor();
  // Both filters belonged to the cursor just closed, so their handles mean nothing from now on;
  // PrepareCursor sets filters afresh on the next open.
  hFilter = hFilterFunction = 0;
  if (FQuery->GetCount() > 0) TTable::SetTableName(String());
}

// --- packing

bool TkfTable::Pack(String& statusMsg) {
  // Packs a Paradox table by a restructure and a dBase table by the engine's pack call. Failures
  // end up as text in statusMsg with the answer false, except an error while the former state is
  // restored, which is raised.
  statusMsg.clear();
  bool paradox, dBase;
  if (GetTableType() != ttDefault) {
    paradox = GetTableType() == ttParadox;
    dBase = GetTableType() == ttDBase;
  } else {
    paradox = NameIsParadox(GetTableName());
    dBase = NameIsDBase(GetTableName());
  }
  // Leaves before anything is closed or disabled, so there is nothing to restore.
  if (!paradox && !dBase) {
    statusMsg = kInvalidPackType;
    return false;
  }
  const bool wasExclusive = GetExclusive();
  const bool wasActive = GetActive();
  DisableControls();
  bool packed = false;
  try {
    // Exclusive can be changed only on a closed table, hence the close before it here and again
    // before the old value is put back.
    Close();
    SetExclusive(true);
    TEngineResult rc = EngineErrorNone;
    if (paradox) {
      // Starts all zero, so the parts of the descriptor not written below stay zero.
      std::vector<BYTE> descriptor(kRestructureDescriptorSize, 0);
      std::string name = StringToAnsi(GetTableName());
      // Limits the copy below to kMaxTableNameBytes; a longer name is cut.
      name.resize(std::min(name.size(), kMaxTableNameBytes));
      std::memcpy(descriptor.data() + kRestructureTableName, name.data(), name.size());
      const std::string driver = StringToAnsi(kParadoxDriver);
      std::memcpy(descriptor.data() + kRestructureDriverName, driver.data(), driver.size());
      // The protection can be read only through the handle of an open cursor. The table is closed
      // again before the restructure.
      Open();
      TEngineCursorProperties properties;
      if (EngineGetCursorProperties(GetHandle(), properties) == EngineErrorNone && properties.Protected)
        descriptor[kRestructureProtected] = descriptor[kRestructureProtected + 1] = 0xFF;
      Close();
      // The 16-bit flag is stored low byte first; 0xFFFF gives 0xFF in both bytes.
      descriptor[kRestructurePack] = kPackFlag & 0xFF;
      descriptor[kRestructurePack + 1] = kPackFlag >> 8;
      SetScreenCursor(crHourGlass);
      // The database stays open while the table is rewritten.
      OpenDatabase();
      rc = EngineRestructure(Database(), descriptor.data());
      CloseDatabase();
      SetScreenCursor(crDefault);
    } else {
      SetScreenCursor(crHourGlass);
      // Unlike the Paradox branch, this one keeps the table open during the pack.
      Open();
      rc = EnginePackTable(Database(), GetTableName(), true);
      SetScreenCursor(crDefault);
    }
    if (rc != EngineErrorNone)
      EngineGetErrorString(rc, statusMsg);
    else
      packed = true;
  } catch (const Exception& e) {
    SetScreenCursor(crDefault);
    // The message is cut to one character less than kEngineErrorTextChars. packed stays false, so
    // the caller gets the text and not the exception.
    statusMsg = e.Message().substr(0, kEngineErrorTextChars - 1);
  }
  try {
    // Runs after success and failure alike: exclusive mode and the open state return to what they
    // were. Should this throw, the controls are enabled first, to match DisableControls above.
    Close();
    SetExclusive(wasExclusive);
    SetActive(wasActive);
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
  return packed;
}

// --- the filters on the cursor

bool TkfTable::ApplyTextFilter(const String& text, bool force) {
  return ApplyTableFilter(text, this, hFilter, force);
}

bool TkfTable::ApplyRecordFilter(bool install) {
  // Left empty when install is false, which is how SetOnFilter passes on that there is no event
  // any more.
  TEngineFilterCallback callback;
  // A plain function, which the cursor calls without a wrapper of its own.
  if (install)
    callback = +[](std::intptr_t client, const TRecordBuffer* record) {
      // The client value must be this table's own address, as it is cast straight back to a
      // TkfTable.
      return reinterpret_cast<TkfTable*>(client)->RecordFilter(record);
    };
  return ApplyFilterCallback(std::move(callback), this, hFilterFunction);
}

// --- dependents

void TkfTable::AddDependentTablePtr(bool* flag) {
  // Null and flags already listed are ignored, so one removal is enough for a flag added twice.
  if (flag && std::find(FDependentPtrs.begin(), FDependentPtrs.end(), flag) == FDependentPtrs.end())
    FDependentPtrs.push_back(flag);
}

// A holder that goes away before the table has to call this, otherwise the destructor writes
// through a dangling pointer. A flag that is not listed does no harm.
void TkfTable::RemoveDependentTablePtr(bool* flag) {
  FDependentPtrs.erase(std::remove(FDependentPtrs.begin(), FDependentPtrs.end(), flag), FDependentPtrs.end());
}

// --- text filter

String TkfTable::FilterString() const {
  // Joins the lines that are not blank: "A > 1", "" and "B = 2" give "A > 1 AND (B = 2)". The
  // result is empty when there is no filter.
  String result;
  // The line number cannot tell the first part, because blank lines may stand before it.
  bool first = true;
  for (Integer i = 0; i < FFilter->GetCount(); ++i) {
    String line = FFilter->Get(i);
    kfTrimRightSet(line, u" \t");
    if (line.empty()) continue;
    if (first)
      result = line;
    else
      result += u" AND (" + line + u")";
    first = false;
  }
  return result;
}

void TkfTable::PrepareCursor() {
  TTable::PrepareCursor();
  // A cursor just opened carries no filter yet; handles kept from an earlier one would be wrong.
  hFilter = hFilterFunction = 0;
  // FilterActivate hands isOpen on as the force argument, so the text filter is forced while the
  // table opens and not otherwise.
  TFlagScope opening(isOpen);
  if (!FilterString().empty() || FOnFilter) FilterActivate();
}

bool TkfTable::FilterActivate() {
  // The answer speaks for the text filter alone; the event filter is installed whatever it was.
  const bool result = ApplyTextFilter(FilterString(), isOpen);
  if (FOnFilter) ApplyRecordFilter(true);
  return result;
}

bool TkfTable::setFilter(const String& sel) {
  // The filter is tried first and stored only when it was accepted, so after a failure the old
  // lines still describe the filter in force.
  if (ApplyTextFilter(sel, false)) {
    FFilter->Clear();
    FFilter->Add(sel);
    return true;
  }
  MessageDlg(kFailToSetFilter, mtWarning, TMsgDlgButtons{mbOK});
  return false;
}

void TkfTable::SetkfFilter(TStrings* value) {
  // A filter that fails keeps the one before it, lines and all.
  TStringList previous;
  previous.Assign(FFilter.get());
  AssignLines(FFilter.get(), value);
  // A closed table only stores the lines; PrepareCursor applies them when it opens.
  if (!GetActive()) return;
  bool applied;
  try {
    applied = ApplyTextFilter(FilterString(), false);
  } catch (...) {
    FFilter->Assign(&previous);
    throw;
  }
  if (applied) return;
  FFilter->Assign(&previous);
  MessageDlg(kFailToSetFilter, mtWarning, TMsgDlgButtons{mbOK});
}

// While records are filtered out, a record's number in the table is not its position among the
// records shown, so the table does not claim to be sequenced.
bool TkfTable::IsSequenced() const {
  if (FOnFilter || !FilterString().empty()) return false;
  return TTable::IsSequenced();
}

// --- filter event

void TkfTable::SetOnFilter(TkfTableFilterEvent value) {
  FOnFilter = std::move(value);
  // Tests the member, because value has been moved from. An empty event takes the callback away.
  ApplyRecordFilter(static_cast<bool>(FOnFilter));
}

// Answers the engine for one record: 1 keeps it, 0 leaves it out.
int TkfTable::RecordFilter(const TRecordBuffer* record) {
  TFlagScope filtering(InRecordFilter);
  // The record is kept untested when the event is missing or switched off, when the table is being
  // destroyed, or when the event itself caused this call; the last case would otherwise recurse.
  if (ComponentState().Contains(csDestroying) || !FOnFilter || inFilterEvent ||
      !FOnFilterOptions.Contains(ofoEnabled))
    return 1;
  bool accept = true;
  {
    TFlagScope running(inFilterEvent);
    // kfFilterField reads from this buffer while the event runs. It is borrowed from the caller,
    // so it is reset on the normal and on the failing path.
    FFilterBuffer = record;
    try {
      FOnFilter(this, accept);
    } catch (...) {
      FFilterBuffer = nullptr;
      throw;
    }
    FFilterBuffer = nullptr;
  }
  // The hourglass appears with the first rejected record, as a run that keeps what it reads ends
  // soon. ProcessingOnFilter notes that RestoreFilterCursor has a cursor to take back.
  if (FOnFilterOptions.Contains(ofoShowHourGlass) && !accept && !ProcessingOnFilter) {
    SetScreenCursor(crHourGlass);
    ProcessingOnFilter = true;
  }
  if (FOnFilterOptions.Contains(ofoCancelOnEscape)) {
    // Escape is probed on calls 100, 200 and so on, as a probe per record would slow the run.
    if (++CallCount >= kCallCountWrap) CallCount = 0;
    if (CallCount % kEscapeProbeEvery == 0 && kfCheckFilterEscape(this)) {
      // Changes the set directly and not through the setter, so no refresh starts in the middle of
      // the run. The records that follow are kept by the test at the top.
      FOnFilterOptions.Exclude(ofoEnabled);
      if (OnFilterEscape) OnFilterEscape(this);
    }
  }
  return accept ? 1 : 0;
}

void TkfTable::RestoreFilterCursor() {
  // Does nothing unless RecordFilter put up the hourglass. GetNextRecords and DataEvent call it
  // after the base class has done its work, when the run is over.
  if (!FOnFilterOptions.Contains(ofoShowHourGlass) || !ProcessingOnFilter) return;
  SetScreenCursor(crArrow);
  ProcessingOnFilter = false;
}

int TkfTable::GetNextRecords() {
  const int result = TTable::GetNextRecords();
  RestoreFilterCursor();
  return result;
}

void TkfTable::DataEvent(TDataEvent event, std::intptr_t info) {
  TTable::DataEvent(event, info);
  RestoreFilterCursor();
}

void TkfTable::SetOnFilterOptions(TkfOnFilterOptions value) {
  // Has to be compared before the new set replaces the old one.
  const bool switched = FOnFilterOptions.Contains(ofoEnabled) != value.Contains(ofoEnabled);
  FOnFilterOptions = value;
  // The keyset holds what the event accepted: switching the event reads it
  // again, unless the switch comes from the filter run itself (Escape), which
  // then keeps every record it has still to test.
  if (switched && GetActive() && FOnFilter && !InRecordFilter) Refresh();
}

// The answer points to one parameter shared by all calls: asking for field B overwrites what was
// read for field A, so a caller takes the value before it asks for the next field.
TParam* TkfTable::kfFilterField(std::u16string_view fieldName) {
  TField* field = nullptr;
  if (FFilterFieldsVersion != Fields().Version()) {
    // Fields came or went since these were found: a field found before may be gone.
    for (auto& [name, known] : FFilterFields) known = FindField(name);
    FFilterFieldsVersion = Fields().Version();
  }
  // A filter asks for the same few short names row after row: compared in
  // place, which costs less than a call to compare them as memory.
  const auto sameName = [fieldName](const String& name) {
    // The comparison is exact, so "Name" and "NAME" get an entry each, both leading to the same
    // field.
    if (name.size() != fieldName.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (name[i] != fieldName[i]) return false;
    return true;
  };
  for (const auto& [name, known] : FFilterFields) {
    if (!sameName(name)) continue;
    field = known;
    break;
  }
  if (!field) {
    const String wanted(fieldName);
    field = FindField(wanted);
    if (!field) throw EDatabaseError(Format(SFieldNotFound, {wanted}));
    // Stored only once the field is found, so an unknown name leaves the cache as it was.
    FFilterFields.emplace_back(wanted, field);
  }
  TParam& param = *FFilterParam;
  if (kfIsCalcOrLookupField(field)) {
    // Such a field has no value in the record buffer. It is looked up by its key fields, which are
    // read by calling this method again for the same record.
    TField* result = kfLocateFilterLookupField(
        this, field, [this](const String& name) { return kfFilterField(name); });
    // The key fields were read through this same parameter: it is set afresh.
    param.Clear();
    // Without a matching lookup record the cleared parameter is returned.
    if (result) {
      param.SetDataType(result->GetDataType());
      FFilterFieldBuffer.assign(static_cast<std::size_t>(std::max(kfGetFilterMemoSize(), 1)), '\0');
      kfFieldValueToParam(result, param, reinterpret_cast<BYTE*>(FFilterFieldBuffer.data()), FFilterFieldBuffer.size());
    }
    return &param;
  }
  if (!FFilterBuffer || !GetHandle()) {
    // Outside a filter run the active record is the record in question.
    param.SetData(field->GetDataType(), field->GetValue());
    return &param;
  }
  const TFieldType type = field->GetDataType();
  if (type == ftMemo || type == ftBlob || type == ftWideMemo) {
    // A memo is handed over as a string, cut to the size of the filter buffer.
    param.SetData(ftString, ReadFilterMemo(field));
    return &param;
  }
  // Read where the record holds it: the parameter takes the one copy.
  const TDataValue* const read = EngineFieldValue(GetHandle(), field->GetFieldNo(), FFilterBuffer);
  if (!read) RaiseEngineError(EngineErrorInvalidParameter);
  const TDataValue& value = *read;
  if (value.IsNull()) {
    // A null value still carries the field's type.
    param.SetData(type, TDataValue());
    return &param;
  }
  if (type == ftBCD) {
    double currency = 0;
    TBcd bcd;
    // A value that fails either conversion counts as 0 and does not end the filter run.
    if (EngineBcdFromFloat(value.ToFloat(), 32, 4, bcd) != EngineErrorNone ||
        EngineBcdToCurrency(bcd, currency) != EngineErrorNone)
      currency = 0;
    param.SetDataType(ftBCD);
    param.SetAsBCD(currency);
    return &param;
  }
  param.SetData(type, value);
  return &param;
}

String TkfTable::ReadFilterMemo(TField* field) {
  // The buffer keeps one byte for the end of the text, so a read may fill the rest.
  const int size = std::max(kfGetFilterMemoSize(), 1);
  FFilterFieldBuffer.assign(static_cast<std::size_t>(size), '\0');
  TEngineCursor* cursor = GetHandle();
  const int fieldNo = field->GetFieldNo();
  TEngineResult rc = EngineOpenBlob(cursor, FFilterBuffer, fieldNo, true);
  if (rc != EngineErrorNone) RaiseEngineError(rc);
  std::uint32_t read = 0;
  if (size > 1) {
    rc = EngineGetBlob(cursor, FFilterBuffer, fieldNo, 0, static_cast<std::uint32_t>(size - 1),
                       reinterpret_cast<BYTE*>(FFilterFieldBuffer.data()), read);
    // The end of the blob is the normal case of a memo shorter than the buffer; read then tells
    // how much came.
    if (rc != EngineErrorNone && rc != EngineErrorEndOfBlob) {
      // The blob opened above has to be released before the error is raised.
      EngineFreeBlob(cursor, FFilterBuffer, fieldNo);
      RaiseEngineError(rc);
    }
  }
  FFilterFieldBuffer[read] = '\0';
  EngineFreeBlob(cursor, FFilterBuffer, fieldNo);
  return AnsiToString(std::string_view(FFilterFieldBuffer.data(), read));
}

// --- picture masks stored with the table

void TkfTable::LoadPdxMasks() {
  // True means that the masks are still to be loaded. Set first, so that the early returns leave
  // the load pending for a later call.
  InitPdxMasks = true;
  if (!IsParadoxTable()) return;
  if (!GetActive() && ComponentState().Contains(csDesigning)) return;
  // From here the load counts as done, even if the engine call fails, so GetDBPicture does not
  // repeat it for each field.
  InitPdxMasks = false;
  PdxMasks->Clear();
  const bool wasOpen = Database() != nullptr;
  OpenDatabase();
  std::vector<TEngineValidityCheck> checks;
  const TEngineResult rc = EngineGetValidityChecks(Database(), GetTableName(), checks);
  // Comes before the error is raised, so a failure does not leave open a database that was opened
  // only for this.
  if (!wasOpen && !GetActive()) CloseDatabase();
  if (rc != EngineErrorNone) RaiseEngineError(rc);
  for (const TEngineValidityCheck& check : checks)
    if (!check.FieldName.empty() && !check.Picture.empty()) PdxMasks->Add(check.FieldName + u"\t" + check.Picture);
}

String TkfTable::GetDBPicture(const String& fieldName) {
  if (!IsParadoxTable()) return String();
  if (InitPdxMasks) LoadPdxMasks();
  for (Integer i = 0; i < PdxMasks->GetCount(); ++i) {
    const String line = PdxMasks->Get(i);
    const size_t tab = line.find(u'\t');
    // Splits at the first tab: the line "Phone", tab, "###-####" answers "###-####" for Phone. The
    // field name must match in case too.
    if (tab != String::npos && line.substr(0, tab) == fieldName) return line.substr(tab + 1);
  }
  return String();
}

void TkfTable::DoBeforePost() {
  // The base class goes first, so values changed by a BeforePost handler are checked against the
  // masks as well.
  TTable::DoBeforePost();
  if (FUsePictureMask) kfValidatePictureMasks(this, OnInvalidValue);
}

// --- lookup links

void TkfTable::DoOnCalcFields() {
  // Entries that no longer apply go first, so the refresh does not work on them. The base call
  // comes last, so that an OnCalcFields handler finds the linked values filled in.
  RemoveObsoleteLinks();
  kfRefreshLinkedLookupFields(this, FLookupFields.get(), FLookupLinks.get(), FLookupTables.get(),
                              FFailedLookups.get());
  TTable::DoOnCalcFields();
}

void TkfTable::RemoveObsoleteLinks() {
  kfRemoveObsoleteEntries(this, FLookupFields.get(), FLookupLinks.get(), FControlType.get());
}

void TkfTable::FreeLookupTables() {
  // The table owns these datasets. Walking backwards keeps the remaining indexes valid, and each
  // entry leaves the list before its dataset is deleted, so the list does not hold a dead pointer.
  for (Integer i = FLookupTables->GetCount() - 1; i >= 0; --i) {
    auto* table = static_cast<TDataSet*>(FLookupTables->Get(i));
    FLookupTables->Delete(i);
    delete table;
  }
}

void TkfTable::RefreshLinks() {
  for (Integer i = 0; i < FLookupTables->GetCount(); ++i) {
    auto* table = static_cast<TDataSet*>(FLookupTables->Get(i));
    if (table && table->GetActive()) table->Refresh();
  }
}

bool TkfTable::SetLookupField(TField* field) { return kfUpdateLookupLinks(this, field); }

// Carries the text of a lookup field back into the record it came from, through the field's own
// lookup dataset or through a Keyflow link entry. The answer tells whether that record was found,
// not whether anything changed. A changed dataset is left in edit state; nothing is posted here.
bool kfUpdateLookupLinks(TDataSet* dataSet, TField* field) {
  if (!dataSet || !field) return false;
  if (field->GetLookup()) {
    TDataSet* lookup = field->GetLookupDataSet();
    if (!lookup) return false;
    // The key text is taken as one field name, so a key made of several fields is not found and
    // answers false.
    TField* keyField = dataSet->FindField(field->GetKeyFields());
    if (!keyField) return false;
    const String key = keyField->GetAsString();
    bool found;
    // A TTable is searched by its current index, other datasets by their Locate on the lookup key
    // fields.
    if (auto* table = dynamic_cast<TTable*>(lookup))
      found = table->FindKey({key});
    else
      found = lookup->Locate(field->GetLookupKeyFields(), TDataValue(key));
    if (!found) return false;
    TField* result = lookup->FieldByName(field->GetLookupResultField());
    // Equal texts are skipped so that the lookup dataset does not enter edit state for nothing.
    if (result->GetAsString() != field->GetAsString()) {
      lookup->Edit();
      result->SetAsString(field->GetAsString());
    }
    return true;
  }
  TStrings* lookupFields = kfGetLookupFields(dataSet);
  TStrings* lookupLinks = kfGetLookupLinks(dataSet);
  TList* tables = kfGetLookupTables(dataSet);
  if (!lookupFields || !lookupLinks || !tables) return false;
  bool result = false;
  for (Integer i = 0; i < lookupFields->GetCount(); ++i) {
    const std::vector<String> items = kfLineItems(lookupFields->Get(i), u';');
    if (!SameText(items[0], field->GetFieldName())) continue;
    // Line i of the links belongs to line i of the fields; a missing line counts as empty links.
    const String links = i < lookupLinks->GetCount() ? lookupLinks->Get(i) : String();
    TDataSet* table = nullptr;
    for (Integer t = 0; t < tables->GetCount() && !table; ++t) {
      auto* candidate = static_cast<TDataSet*>(tables->Get(t));
      // The links are compared too, which keeps apart two lookups into the same table that are
      // linked through different fields.
      if (kfLookupTableMatches(candidate, items) &&
          SameText(VarToStr(kfGetVariable(candidate, u"CalcLookupLinks")), links))
        table = candidate;
    }
    if (!table) return result;
    if (kfGetReadOnly(table)) {
      // The read-only setting can be changed only while the table is closed.
      table->Close();
      kfSetReadOnly(table, false);
      table->Open();
    }
    // Marks the table while the linked record is searched; the mark is taken off on both the
    // normal and the failing path.
    kfSetVariable(table, u"InLookupLink", true);
    try {
      result = kfFindLinkedRecord(table, dataSet, kfLineItems(links, u';'));
    } catch (...) {
      kfSetVariable(table, u"InLookupLink", false);
      throw;
    }
    kfSetVariable(table, u"InLookupLink", false);
    // The fourth item names the field to write. A shorter entry has no such field, but its record
    // was found and the answer stays true.
    if (!result || items.size() < 4) continue;
    TField* target = table->FindField(items[3]);
    if (target && target->GetAsString() != field->GetAsString()) {
      table->Edit();
      target->SetAsString(field->GetAsString());
    }
  }
  // When several entries name the field, this is the outcome of the last one searched.
  return result;
}
