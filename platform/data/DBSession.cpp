// Sessions and databases: the aliases of the engine and the connections
// behind them. A database name that is no alias and no database component
// names an SQLite file, or an ODBC data source of the driver manager.
#include <algorithm>
#include <filesystem>

#include "platform/classes/TypInfo.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"

ORV_CLASS_IMPL(TSession, TComponent)
// A form holds databases by the designer's names; Connected is taken once
// the form is loaded, with the database's other settings.
ORV_COMPONENT_IMPL_PUBLISHED(TDatabase, TComponent) {
  p.Str("AliasName", &TDatabase::GetAliasName, &TDatabase::SetAliasName)
      .Str("DriverName", &TDatabase::GetDriverName, &TDatabase::SetDriverName)
      .Str("SessionName", &TDatabase::GetSessionName, &TDatabase::SetSessionName)
      .Str("DatabaseName", &TDatabase::GetDatabaseName, &TDatabase::SetDatabaseName)
      .Bool("KeepConnection", &TDatabase::GetKeepConnection, &TDatabase::SetKeepConnection, true)
      .Object("Params", &TDatabase::Params, [](TDatabase* d, TStrings* v) { d->Params()->Assign(v); })
      .Bool("Connected", &TDatabase::GetConnected, &TDatabase::SetConnected, false);
}

namespace {
constexpr char16_t kDriverSqlite[] = u"SQLITE";
constexpr char16_t kDriverOdbc[] = u"ODBC";
// Directories of local dBASE and Paradox tables.
constexpr char16_t kDriverStandard[] = u"STANDARD";
constexpr char16_t kDriverParadox[] = u"PARADOX";
constexpr char16_t kDriverDBase[] = u"DBASE";
constexpr char16_t kParamPath[] = u"PATH";
// Expects the name in upper case; the callers convert it first.
bool IsLocalDriver(const String& upper) {
  return upper == kDriverStandard || upper == kDriverParadox || upper == kDriverDBase;
}
constexpr char16_t kParamDatabase[] = u"DATABASE NAME";
constexpr char16_t kParamDsn[] = u"ODBC DSN";
constexpr char16_t kParamUser[] = u"USER NAME";
constexpr char16_t kParamPassword[] = u"PASSWORD";
constexpr char16_t kDefaultSessionName[] = u"Default";

TSession* gDefaultSession = nullptr;  // while the unit runs
// Holds the living sessions without owning them. It is null outside the unit's run, which is why
// the constructor and destructor of TSession test it.
std::vector<TSession*>* gSessions = nullptr;

void StartSessions() {
  // The list must exist before the default session, whose constructor enters itself there.
  gSessions = new std::vector<TSession*>;
  gDefaultSession = new TSession(nullptr);
  gDefaultSession->SetSessionName(kDefaultSessionName);
}

void StopSessions() {
  // The session goes before the pointer is cleared: its destructor deletes temporary databases,
  // and they still look up their session through gDefaultSession. The list goes last because the
  // session removes itself from it.
  delete gDefaultSession;
  gDefaultSession = nullptr;
  delete gSessions;
  gSessions = nullptr;
}
}  // namespace

ORV_UNIT(DBTables, UnitLevel::Data, 20, StartSessions, StopSessions);

TSession* Session() { return gDefaultSession; }

TSession* Sessions(const String& name) {
  // An empty name and "Default" both mean the default session, and so does any name when the list
  // does not exist; the result is then null before the unit starts and after it stops.
  if (name.empty() || SameText(name, kDefaultSessionName) || !gSessions) return gDefaultSession;
  for (TSession* s : *gSessions)
    if (SameText(s->GetSessionName(), name)) return s;
  throw EDatabaseError(Format(u"Sitzung '%s' nicht gefunden", {name}));
}

TSession::TSession(TComponent* AOwner) : TComponent(AOwner) {
  if (gSessions) gSessions->push_back(this);
}

TSession::~TSession() {
  // Each deleted database removes itself from FDatabases, so the loop walks a copy. The session
  // leaves gSessions only afterwards, so that those destructors can still find it by name.
  // Databases that are not temporary are left to their owners.
  for (TDatabase* db : std::vector<TDatabase*>(FDatabases))
    if (db->GetTemporary()) delete db;
  if (gSessions) std::erase(*gSessions, this);
}

void TSession::AddStandardAlias(const String& name, const String& fileName) {
  TAlias alias;
  alias.Name = name;
  alias.Driver = kDriverSqlite;
  alias.Params[kParamDatabase] = fileName;
  // The upper case key makes lookups ignore case, while Name keeps the spelling for lists. An
  // alias already stored under the name is replaced.
  FAliases[UpperCase(name)] = alias;
}

void TSession::AddAlias(const String& name, const String& driver, TStrings* params) {
  const String upper = UpperCase(driver);
  // An unknown driver is refused before anything is stored, so an existing alias of that name
  // stays as it was.
  if (upper != kDriverSqlite && upper != kDriverOdbc && !IsLocalDriver(upper))
    RaiseEngineError(EngineErrorNotSupported, driver);
  TAlias alias;
  alias.Name = name;
  alias.Driver = upper;
  // No list is allowed and gives an alias without parameters. Names are stored in upper case
  // because SetConnected looks for them in that form, such as "DATABASE NAME".
  if (params)
    for (int i = 0; i < params->GetCount(); ++i) alias.Params[UpperCase(params->GetNames(i))] = params->GetValues(params->GetNames(i));
  FAliases[UpperCase(name)] = alias;
}

void TSession::DeleteAlias(const String& name) { FAliases.erase(UpperCase(name)); }

bool TSession::IsAlias(const String& name) const { return FindAlias(name) != nullptr; }

// The pointer leads into FAliases and is good only until that alias is deleted; null means the
// name is unknown.
const TSession::TAlias* TSession::FindAlias(const String& name) const {
  const auto it = FAliases.find(UpperCase(name));
  return it == FAliases.end() ? nullptr : &it->second;
}

void TSession::GetAliasNames(TStrings* list) const {
  list->Clear();
  std::vector<String> names;
  for (const auto& [key, alias] : FAliases) names.push_back(alias.Name);
  // Data sources of the driver manager follow the session's own aliases; one with the same name as
  // an alias is left out, because the alias wins when a database connects.
  for (const String& dsn : OdbcDataSourceNames())
    if (!FindAlias(dsn)) names.push_back(dsn);
  for (const String& n : names) list->Add(n);
}

void TSession::GetAliasParams(const String& name, TStrings* list) const {
  const TAlias* alias = FindAlias(name);
  // Checked before the list is cleared, so an unknown alias leaves the caller's list untouched.
  if (!alias) RaiseEngineError(EngineErrorAliasNotFound, name);
  list->Clear();
  for (const auto& [key, value] : alias->Params) list->Add(key + u"=" + value);
}

String TSession::GetAliasDriverName(const String& name) const {
  const TAlias* alias = FindAlias(name);
  if (!alias) RaiseEngineError(EngineErrorAliasNotFound, name);
  return alias->Driver;
}

void TSession::GetDatabaseNames(TStrings* list) const {
  // This clears the list, so it has to come first. Temporary databases are then skipped, since
  // their names are just what some dataset asked for, and a database named like a listed alias is
  // not added twice.
  GetAliasNames(list);
  for (TDatabase* db : FDatabases)
    if (!db->GetTemporary() && list->IndexOf(db->GetDatabaseName()) < 0) list->Add(db->GetDatabaseName());
}

void TSession::GetTableNames(const String& databaseName, TStrings* list) {
  // Each open is paired with a CloseDatabase on both paths: a temporary database made only for
  // this call is deleted again, while one that datasets still use stays open.
  TDatabase* db = OpenDatabase(databaseName);
  try {
    db->GetTableNames(list);
  } catch (...) {
    CloseDatabase(db);
    throw;
  }
  CloseDatabase(db);
}

// Temporary databases are found too, so a second dataset asking for the same name shares the first
// one's connection.
TDatabase* TSession::FindDatabase(const String& databaseName) const {
  for (TDatabase* db : FDatabases)
    if (SameText(db->GetDatabaseName(), databaseName)) return db;
  return nullptr;
}

TDatabase* TSession::OpenDatabase(const String& databaseName) {
  TDatabase* db = FindDatabase(databaseName);
  if (!db) {
    // Without an owner the new database belongs to the session, which deletes it in CloseDatabase
    // or in its destructor. The session name must be set before the database name, because
    // SetDatabaseName enters the database in the list of the session named at that moment.
    db = new TDatabase(nullptr);
    db->FTemporary = true;
    db->SetSessionName(FSessionName);
    db->SetDatabaseName(databaseName);
    db->SetKeepConnection(false);
  }
  try {
    db->Open();
  } catch (...) {
    // A temporary database that could not open and serves no dataset is removed; it would
    // otherwise stay in the list and be found by the next call. A database component is left in
    // place.
    if (db->GetTemporary() && db->DataSetCount() == 0) delete db;
    throw;
  }
  return db;
}

void TSession::CloseDatabase(TDatabase* database) {
  // Null is accepted, and a database with datasets attached is left alone. After this call the
  // pointer to a temporary database may be dead.
  if (!database || database->DataSetCount() > 0) return;
  if (database->GetTemporary()) {
    delete database;
    return;
  }
  if (!database->GetKeepConnection()) database->Close();
}

// --- TDatabase

TDatabase::TDatabase(TComponent* AOwner) : TComponent(AOwner), FParams(std::make_unique<TStringList>()) {}

TStrings* TDatabase::Params() const { return FParams.get(); }

TDatabase::~TDatabase() {
  Destroying();
  for (TDBDataSet* ds : std::vector<TDBDataSet*>(FDataSets)) ds->Close();
  // A dataset still attached at this point must not keep pointers to this database or to the
  // connection released below.
  for (TDBDataSet* ds : std::vector<TDBDataSet*>(FDataSets)) {
    ds->FDatabase = nullptr;
    ds->FConnection = nullptr;
  }
  FConnection.reset();
  FLostConnections.clear();
  if (TSession* session = DatabaseSession()) std::erase(session->FDatabases, this);
}

// An unknown session name gives null instead of an exception, because the destructor asks too.
TSession* TDatabase::DatabaseSession() const {
  try {
    return Sessions(FSessionName);
  } catch (const EDatabaseError&) {
    return nullptr;
  }
}

void TDatabase::SetDatabaseName(const String& value) {
  if (GetConnected()) throw EDatabaseError(SDataSetOpen);
  TSession* session = DatabaseSession();
  if (session) {
    // Removed before it is added, so renaming does not enter the database twice; an empty name
    // takes it out of the list, and FindDatabase no longer finds it.
    std::erase(session->FDatabases, this);
    if (!value.empty()) session->FDatabases.push_back(this);
  }
  FDatabaseName = value;
}

void TDatabase::SetAliasName(const String& value) {
  if (GetConnected()) throw EDatabaseError(SDataSetOpen);
  FAliasName = value;
  // An alias brings its own driver, so setting one clears the driver name, and SetDriverName
  // clears the alias in turn. An empty value clears only its own setting.
  if (!value.empty()) FDriverName.clear();
}

void TDatabase::SetDriverName(const String& value) {
  if (GetConnected()) throw EDatabaseError(SDataSetOpen);
  FDriverName = value;
  if (!value.empty()) FAliasName.clear();
}

void TDatabase::SetConnected(bool value) {
  if (ComponentState().Contains(csReading)) {
    // While the form is read the wish is only noted, since settings such as Params may still
    // follow; Loaded carries it out.
    FStreamedConnected = value;
    return;
  }
  if (!value) {
    if (!GetConnected()) return;
    // Detach takes entries out of FDataSets, so the loop walks a copy.
    for (TDBDataSet* ds : std::vector<TDBDataSet*>(FDataSets)) ds->Close();
    FConnection.reset();
    FLostConnections.clear();
    return;
  }
  if (GetConnected()) {
    if (!FConnection->Lost()) return;
    // The server dropped the connection: the next open connects anew. The
    // datasets opened on the lost one keep it until they close, and each
    // of their reads and posts fails as lost: nothing goes to the new one.
    FLostConnections.push_back(std::move(FConnection));
    // If no dataset was opened on the lost connection, it is released right here.
    DropUnusedLostConnections();
  }
  TSession* session = DatabaseSession();
  // Where the parameters come from: the alias (AliasName, or the database name
  // as an alias), the driver with Params, or the name itself.
  String driver = UpperCase(FDriverName);
  std::map<String, String> params;
  // The database name is tried as an alias only when neither an alias nor a driver is set.
  const String aliasName = FAliasName.empty() && FDriverName.empty() ? FDatabaseName : FAliasName;
  if (!aliasName.empty() && session && session->FindAlias(aliasName)) {
    const TSession::TAlias* alias = session->FindAlias(aliasName);
    driver = alias->Driver;
    // A copy, so the component's own Params merged in below do not change the alias.
    params = alias->Params;
  } else if (!FAliasName.empty()) {
    // An alias the engine does not know may still be a data source of the driver manager.
    const auto sources = OdbcDataSourceNames();
    if (std::none_of(sources.begin(), sources.end(), [&](const String& s) { return SameText(s, FAliasName); }))
      RaiseEngineError(EngineErrorAliasNotFound, FAliasName);
    driver = kDriverOdbc;
    params[kParamDsn] = FAliasName;
  } else if (driver.empty() && !FDatabaseName.empty() &&
             std::filesystem::is_directory(StringToUtf8(FDatabaseName))) {
    // A directory holds local tables.
    driver = kDriverStandard;
    params[kParamPath] = FDatabaseName;
  } else if (driver.empty()) {
    // Only a file the user named as a database file (".sqlite", ".db") opens
    // as SQLite without a driver given; any other name, a path to some file
    // too, is the driver manager's to resolve.
    const String extension = LowerCase(
        Utf8ToString(std::filesystem::path(StringToUtf8(FDatabaseName)).extension().string()));
    // The extension was put in lower case, so "Orders.DB" opens as an SQLite file, while "Orders"
    // is passed on as the name of a data source.
    const bool isFile = extension == u".sqlite" || extension == u".db";
    driver = isFile ? kDriverSqlite : kDriverOdbc;
    params[isFile ? kParamDatabase : kParamDsn] = FDatabaseName;
  }
  // The component's own Params are merged last and win: an alias with USER NAME=a and a database
  // with USER NAME=b connects as b.
  for (int i = 0; i < FParams->GetCount(); ++i)
    params[UpperCase(FParams->GetNames(i))] = FParams->GetValues(FParams->GetNames(i));
  if (driver == kDriverSqlite) {
    // The "DATABASE NAME" parameter wins over the component's name, which may be a mere label. If
    // both are empty the error comes before any file is opened.
    const String file = params.count(kParamDatabase) ? params[kParamDatabase] : FDatabaseName;
    if (file.empty()) RaiseEngineError(EngineErrorAliasNotFound, FDatabaseName);
    FConnection = OpenSqliteConnection(file, true);
  } else if (driver == kDriverOdbc) {
    // Entries that were not given are created empty by the lookup, so a missing user or password
    // reaches the driver as an empty string.
    FConnection = OpenOdbcConnection(params[kParamDsn], params[kParamUser], params[kParamPassword]);
  } else if (IsLocalDriver(driver)) {
    const String path = params.count(kParamPath) ? params[kParamPath] : FDatabaseName;
    if (path.empty()) RaiseEngineError(EngineErrorAliasNotFound, FDatabaseName);
    FConnection = OpenLocalConnection(path, driver);
  } else {
    RaiseEngineError(EngineErrorNotSupported, FDriverName);
  }
}

void TDatabase::Loaded() {
  TComponent::Loaded();
  if (!FStreamedConnected) return;
  // Cleared before the attempt, so the noted wish is acted on once, even if connecting throws.
  FStreamedConnected = false;
  SetConnected(true);
}

bool TDatabase::IsSQLBased() const {
  if (FConnection) return FConnection->IsSQLBased();
  // Without a connection only DriverName is looked at; an alias is not resolved for this answer.
  return SameText(FDriverName, kDriverOdbc);
}

void TDatabase::GetTableNames(TStrings* list) {
  Open();
  list->Clear();
  for (const String& name : FConnection->TableNames()) list->Add(name);
}

// Steps the statement to its end and then reads the count of changes. The connection stays open
// afterwards.
long long TDatabase::Execute(const String& sql) {
  Open();
  auto statement = FConnection->Prepare(sql);
  while (statement->Step()) {
  }
  return statement->Changes();
}

void TDatabase::Attach(TDBDataSet* dataSet) {
  // A dataset is entered once however often it attaches, so one Detach removes it.
  if (std::find(FDataSets.begin(), FDataSets.end(), dataSet) == FDataSets.end()) FDataSets.push_back(dataSet);
}

// A lost connection is kept just as long as some attached dataset still points to it.
void TDatabase::DropUnusedLostConnections() {
  std::erase_if(FLostConnections, [this](const std::unique_ptr<TEngineConnection>& lost) {
    return std::none_of(FDataSets.begin(), FDataSets.end(),
                        [&](const TDBDataSet* ds) { return ds->FConnection == lost.get(); });
  });
}

void TDatabase::Detach(TDBDataSet* dataSet) {
  // Removed first, so that the leaving dataset no longer keeps a lost connection alive.
  std::erase(FDataSets, dataSet);
  DropUnusedLostConnections();
  // With the last dataset gone the session may close this database, or delete it if it is
  // temporary, so nothing may touch a member after that call.
  if (FDataSets.empty())
    if (TSession* session = DatabaseSession()) session->CloseDatabase(this);
}
