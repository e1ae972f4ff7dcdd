// Connections and statements of the unixODBC driver manager.
//
// Not every driver keeps to the login timeout (the MariaDB driver waits for
// a silent server's greeting without limit, FreeTDS can stay in its login
// for good), so the connect call runs on a worker thread and the caller waits
// at most the connection timeout for it. A worker that is still connecting
// when the caller gives up is left to finish on its own: it then closes and
// frees what it opened. The ADODB unit gives such workers a short grace at
// shutdown.
#include "platform/data/ADODBOdbc.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/data/ADODBConnectionString.h"
#include "platform/data/ADODBTypes.h"
#include "platform/data/OdbcData.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"

// Opens ODBC connections within a time limit and runs statement text on them, turning driver
// diagnostics into EOleException. Connect fills a TConnectAttempt, hands it to a detached
// RunAttempt thread and polls for the answer; the attempt's lock settles which side frees the
// handles. Execute and Query then work on the caller's thread, each with a TStatement of its own
// that is freed on return. gPending counts the workers still running, and StopPending waits on
// that count at shutdown. Text reaches the driver manager by reinterpreting char16_t as SQLWCHAR,
// which holds only while both have the same size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager must use 16-bit wide characters");

namespace orv::detail {

namespace {

constexpr char16_t kSqlServerDriverName[] = u"FreeTDS";
constexpr char kSqlServerDriverLibrary[] = "libtdsodbc.so";
// HYT00 is the ODBC state for an expired timeout, so a wait given up here carries the same kind of
// SQLState as a timeout the driver reports.
constexpr char16_t kTimeoutState[] = u"HYT00";
// How often the waiting caller looks at the clock.
constexpr std::uint32_t kWaitSliceMs = 50;
// How long shutdown waits for connect attempts that were given up.
constexpr std::uint32_t kShutdownGraceMs = 3000;
constexpr SQLSMALLINT kMessageBufferChars = 1024;
constexpr SQLSMALLINT kColumnNameChars = 256;

// The const_cast is needed because ODBC declares even its input strings non-const. The pointer
// leads into the String itself and is valid only while that string lives unchanged.
SQLWCHAR* Wide(const String& s) { return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(s.c_str())); }

// Connect attempts still running on their workers.
struct TPendingAttempts {
  std::mutex Lock;
  std::condition_variable Idle;
  int Count = 0;
};
TPendingAttempts* gPending = nullptr;  // while the unit runs

void StartPending() { gPending = new TPendingAttempts; }

// A worker stuck in its driver past the grace keeps the table; it is
// reachable, so nothing leaks before the process ends.
void StopPending() {
  if (!gPending) return;
  bool idle;
  {
    std::unique_lock lock(gPending->Lock);
    // The wait releases Lock, so workers can count themselves down meanwhile. With nothing pending
    // the predicate holds at once and shutdown is not delayed.
    idle = gPending->Idle.wait_for(lock, std::chrono::milliseconds(kShutdownGraceMs),
                                   [] { return gPending->Count == 0; });
  }
  // The lock's block has ended by now: the mutex must not be destroyed while it is held.
  if (idle) {
    delete gPending;
    gPending = nullptr;
  }
}

struct TDiagnostics {
  String Message;
  String SQLState;
};

// All diagnostic records of a handle, the same text only once (drivers
// repeat themselves), one record a line.
TDiagnostics ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  TDiagnostics result;
  std::vector<String> seen;
  // ODBC numbers diagnostic records from 1; the loop ends at the first call that does not succeed,
  // normally the one after the last record.
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLWCHAR> text(kMessageBufferChars);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, text.data(),
                                  static_cast<SQLSMALLINT>(text.size()), &length);
    if (!SQL_SUCCEEDED(rc)) break;
    // The length leaves out the closing NUL, so 1024 or more in a buffer of 1024 means the text
    // was cut. A length of 1500 leads to a buffer of 1501 and a second read of the same record.
    if (length >= static_cast<SQLSMALLINT>(text.size())) {
      text.resize(static_cast<size_t>(length) + 1);
      rc = SQLGetDiagRecW(type, handle, record, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()),
                          &length);
      if (!SQL_SUCCEEDED(rc)) break;
    }
    // Some drivers count the bytes of the text (UTF-8) as its length: the text ends at its NUL.
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.data());
    const std::size_t room = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), text.size() - 1);
    String message(chars, static_cast<std::size_t>(std::find(chars, chars + room, u'\0') - chars));
    // Only the first record sets the state; later records add to the message alone.
    if (result.SQLState.empty()) result.SQLState = String(reinterpret_cast<const char16_t*>(state), 5);
    bool repeated = false;
    for (const String& s : seen) repeated = repeated || s == message;
    if (repeated) continue;
    seen.push_back(message);
    if (!result.Message.empty()) result.Message += u'\n';
    result.Message += message;
  }
  return result;
}

// Has to run before another ODBC call on the same handle, since such a call discards the records.
// `fallback` serves a driver that fails without leaving any text.
[[noreturn]] void RaiseDiagnostics(SQLSMALLINT type, SQLHANDLE handle, const String& source, const String& fallback) {
  TDiagnostics d = ReadDiagnostics(type, handle);
  throw EOleException(d.Message.empty() ? fallback : d.Message, source, d.SQLState);
}

// The connection goes first, because an environment cannot be freed while it still has one. A
// connected handle must have been disconnected before.
void FreeHandles(SQLHENV env, SQLHDBC dbc) {
  if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
}

SQLHENV AllocEnvironment(const String& source) {
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    throw EOleException(S("Der ODBC-Treiber-Manager ist nicht verfügbar."), source);
  // The version must be declared before a connection handle is allocated; without it the driver
  // manager refuses that allocation.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  return env;
}

// One connect call, shared by the caller and its worker.
struct TConnectAttempt {
  // Guards Finished, Abandoned, Result and Diagnostics while the worker runs. Env, Dbc and
  // OdbcString are set before the thread starts, so the worker reads them without the lock.
  // Nothing frees the handles when the attempt is destroyed; one of the two sides has to do it.
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  bool Abandoned = false;
  SQLHENV Env = SQL_NULL_HENV;
  SQLHDBC Dbc = SQL_NULL_HDBC;
  String OdbcString;
  SQLRETURN Result = SQL_ERROR;
  TDiagnostics Diagnostics;
};

// Runs on the worker thread. The shared pointer keeps the string and the handles' values alive
// after a caller that gave up has left. `pending` is the table this attempt was counted in, or
// null if it was not counted.
void RunAttempt(std::shared_ptr<TConnectAttempt> attempt, TPendingAttempts* pending) {
  SQLSMALLINT outLength = 0;
  // Called without the lock, so the caller can reach its time limit while the driver blocks.
  const SQLRETURN rc = SQLDriverConnectW(attempt->Dbc, nullptr, Wide(attempt->OdbcString), SQL_NTS, nullptr, 0,
                                         &outLength, SQL_DRIVER_NOPROMPT);
  TDiagnostics diagnostics;
  if (!SQL_SUCCEEDED(rc)) diagnostics = ReadDiagnostics(SQL_HANDLE_DBC, attempt->Dbc);
  bool abandoned;
  {
    std::lock_guard lock(attempt->Lock);
    attempt->Result = rc;
    attempt->Diagnostics = std::move(diagnostics);
    attempt->Finished = true;
    // Read in the same locked step that sets Finished. Either the caller gave up earlier and the
    // worker sees it here, or the caller will see Finished and take the handles over, so they have
    // one owner in both cases.
    abandoned = attempt->Abandoned;
    attempt->Done.notify_all();
  }
  if (abandoned) {
    // A connection that opened too late is closed first; a handle that is still connected cannot
    // be freed.
    if (SQL_SUCCEEDED(rc)) SQLDisconnect(attempt->Dbc);
    FreeHandles(attempt->Env, attempt->Dbc);
  }
  if (pending) {
    // Counting down comes after the handles are freed, so the wait in StopPending covers that work
    // too. The notification stays under the lock because the waiter may delete the table as soon
    // as it gets the lock.
    std::lock_guard lock(pending->Lock);
    --pending->Count;
    pending->Idle.notify_all();
  }
}

// An allocated statement, freed with the object.
class TStatement {
 public:
  TStatement(SQLHDBC dbc, int timeoutSeconds, const String& source) {
    // Without a statement handle the connection's records tell the reason.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &FHandle)))
      RaiseDiagnostics(SQL_HANDLE_DBC, dbc, source, S("Die Anweisung konnte nicht angelegt werden."));
    if (timeoutSeconds > 0)
      SQLSetStmtAttrW(FHandle, SQL_ATTR_QUERY_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)), 0);
  }
  ~TStatement() { SQLFreeHandle(SQL_HANDLE_STMT, FHandle); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  SQLHSTMT Handle() const { return FHandle; }

 private:
  SQLHSTMT FHandle = SQL_NULL_HSTMT;
};

}  // namespace

// Defined here so that the header needs no ODBC types. The destructor of TOdbcConnection follows
// it because unique_ptr needs the complete type to delete it.
struct TOdbcConnection::THandles {
  SQLHENV Env = SQL_NULL_HENV;
  SQLHDBC Dbc = SQL_NULL_HDBC;
};

TOdbcConnection::TOdbcConnection(std::unique_ptr<THandles> handles, String source)
    : FHandles(std::move(handles)), FSource(std::move(source)) {}

TOdbcConnection::~TOdbcConnection() {
  SQLDisconnect(FHandles->Dbc);
  FreeHandles(FHandles->Env, FHandles->Dbc);
}

std::unique_ptr<TOdbcConnection> TOdbcConnection::Connect(const String& odbcString, int timeoutSeconds,
                                                          const String& source) {
  auto attempt = std::make_shared<TConnectAttempt>();
  // Done before a handle is allocated, so an exception from it leaves nothing to free.
  attempt->OdbcString = WithDataSourceEntries(odbcString);
  attempt->Env = AllocEnvironment(source);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, attempt->Env, &attempt->Dbc))) {
    attempt->Dbc = SQL_NULL_HDBC;
    FreeHandles(attempt->Env, SQL_NULL_HDBC);
    throw EOleException(S("Die ODBC-Verbindung konnte nicht angelegt werden."), source);
  }
  // Asks the driver to keep the limit too. The results are ignored, since the wait below ends on
  // time whether or not the driver supports these attributes.
  if (timeoutSeconds > 0) {
    const auto seconds = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds));
    SQLSetConnectAttrW(attempt->Dbc, SQL_ATTR_LOGIN_TIMEOUT, seconds, 0);
    SQLSetConnectAttrW(attempt->Dbc, SQL_ATTR_CONNECTION_TIMEOUT, seconds, 0);
  }

  // Null before StartPending has run; the attempt then goes uncounted. Counting precedes the
  // thread start, so the worker cannot count down first.
  TPendingAttempts* pending = gPending;
  if (pending) {
    std::lock_guard lock(pending->Lock);
    ++pending->Count;
  }
  try {
    std::thread(RunAttempt, attempt, pending).detach();
  } catch (const std::system_error&) {
    // No worker exists to do it, so the caller takes back its count and frees the handles.
    if (pending) {
      std::lock_guard lock(pending->Lock);
      --pending->Count;
    }
    FreeHandles(attempt->Env, attempt->Dbc);
    throw EOleException(S("Für den Verbindungsaufbau konnte kein Thread gestartet werden."), source);
  }

  {
    std::unique_lock lock(attempt->Lock);
    const std::uint64_t start = GetTickCount64();
    const std::uint64_t limitMs = static_cast<std::uint64_t>(timeoutSeconds) * 1000;
    while (!attempt->Finished) {
      // Finished is tested before the clock, so an answer that came during the last slice still
      // counts. With 15 seconds limitMs is 15000. The lock is released by the exception, after
      // Abandoned is set.
      if (timeoutSeconds > 0 && GetTickCount64() - start >= limitMs) {
        attempt->Abandoned = true;  // the worker frees the handles
        throw EOleException(S("Zeitüberschreitung: Der Server hat nicht innerhalb von ") +
                                Utf8ToString(std::to_string(timeoutSeconds)) + S(" Sekunden geantwortet."),
                            source, kTimeoutState);
      }
      attempt->Done.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs));
    }
  }
  // The lock is no longer needed: the worker wrote these values before it set Finished and leaves
  // them alone afterwards.
  if (!SQL_SUCCEEDED(attempt->Result)) {
    FreeHandles(attempt->Env, attempt->Dbc);
    const TDiagnostics& d = attempt->Diagnostics;
    throw EOleException(d.Message.empty() ? S("Die Verbindung konnte nicht hergestellt werden.") : d.Message,
                        source, d.SQLState);
  }
  auto handles = std::make_unique<THandles>();
  handles->Env = attempt->Env;
  handles->Dbc = attempt->Dbc;
  return std::unique_ptr<TOdbcConnection>(new TOdbcConnection(std::move(handles), source));
}

long long TOdbcConnection::Execute(const String& sql, int timeoutSeconds) {
  TStatement statement(FHandles->Dbc, timeoutSeconds, FSource);
  const SQLRETURN rc = SQLExecDirectW(statement.Handle(), Wide(sql), SQL_NTS);
  if (rc == SQL_NO_DATA) return 0;  // a searched UPDATE or DELETE that met no row
  if (!SQL_SUCCEEDED(rc))
    RaiseDiagnostics(SQL_HANDLE_STMT, statement.Handle(), FSource, S("Die Anweisung ist fehlgeschlagen."));
  SQLLEN rows = -1;
  if (!SQL_SUCCEEDED(SQLRowCount(statement.Handle(), &rows))) rows = -1;
  return static_cast<long long>(rows);
}

TADORowSet TOdbcConnection::Query(const String& sql, int timeoutSeconds) {
  TStatement statement(FHandles->Dbc, timeoutSeconds, FSource);
  const SQLHSTMT h = statement.Handle();
  const String failed = S("Die Abfrage ist fehlgeschlagen.");
  SQLRETURN rc = SQLExecDirectW(h, Wide(sql), SQL_NTS);
  TADORowSet result;
  if (rc == SQL_NO_DATA) return result;
  if (!SQL_SUCCEEDED(rc)) RaiseDiagnostics(SQL_HANDLE_STMT, h, FSource, failed);
  SQLSMALLINT columns = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(h, &columns))) RaiseDiagnostics(SQL_HANDLE_STMT, h, FSource, failed);
  for (SQLUSMALLINT c = 1; c <= columns; ++c) {
    SQLWCHAR name[kColumnNameChars] = {};
    SQLSMALLINT nameLength = 0, dataType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(SQLDescribeColW(h, c, name, kColumnNameChars, &nameLength, &dataType, &size, &digits, &nullable)))
      RaiseDiagnostics(SQL_HANDLE_STMT, h, FSource, failed);
    // The reported length is that of the full name even when the buffer cut it: of a name with 300
    // characters the first 255 are kept.
    result.Fields.emplace_back(reinterpret_cast<const char16_t*>(name),
                               std::min<size_t>(static_cast<size_t>(nameLength), kColumnNameChars - 1));
  }
  while ((rc = SQLFetch(h)) != SQL_NO_DATA) {
    if (!SQL_SUCCEEDED(rc)) RaiseDiagnostics(SQL_HANDLE_STMT, h, FSource, failed);
    // The row joins the result before it is filled; if a column fails, the exception discards the
    // whole set, so no partial row gets out.
    std::vector<String>& row = result.Rows.emplace_back();
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
      String value;
      bool null = false;
      rc = GetWholeValue(h, c, SQL_C_WCHAR, value, null);
      if (!SQL_SUCCEEDED(rc)) RaiseDiagnostics(SQL_HANDLE_STMT, h, FSource, failed);
      row.push_back(std::move(value));
    }
  }
  return result;
}

String SqlServerDriver() {
  SQLHENV env = AllocEnvironment(u"SQLOLEDB");
  String found;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLWCHAR name[kColumnNameChars] = {};
    SQLWCHAR attributes[kMessageBufferChars] = {};
    SQLSMALLINT nameLength = 0, attributesLength = 0;
    const SQLRETURN rc = SQLDriversW(env, direction, name, kColumnNameChars, &nameLength, attributes,
                                     kMessageBufferChars, &attributesLength);
    if (!SQL_SUCCEEDED(rc)) break;
    direction = SQL_FETCH_NEXT;
    const String driver(reinterpret_cast<const char16_t*>(name),
                        std::min<size_t>(static_cast<size_t>(nameLength), kColumnNameChars - 1));
    if (SameText(driver, kSqlServerDriverName)) {
      found = driver;
      break;
    }
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  if (!found.empty()) return found;

  // Installed but not registered: the library in the multiarch folders.
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> folders{"/usr/lib/odbc", "/usr/local/lib/odbc"};
  // With the error code, a /usr/lib that cannot be opened gives an empty walk instead of an
  // exception. The two fixed folders stand first and win over one such as
  // /usr/lib/x86_64-linux-gnu/odbc.
  for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib", ec))
    if (entry.is_directory(ec)) folders.push_back(entry.path() / "odbc");
  for (const fs::path& folder : folders) {
    const fs::path library = folder / kSqlServerDriverLibrary;
    if (fs::is_regular_file(library, ec)) return Utf8ToString(library.string());
  }
  return String();
}

}  // namespace orv::detail

ORV_UNIT(ADODB, UnitLevel::Data, 10, orv::detail::StartPending, orv::detail::StopPending);
