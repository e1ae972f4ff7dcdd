// TADOConnection against the local services: the MariaDB server and the ODBC
// drivers registered in the test odbcinst.ini (scripts/services.sh). Cases
// that need a service skip when its variables are missing.
#include "platform/data/ADODB.h"
#include "platform/data/DBEngine.h"

#include "platform/classes/Filer.h"
#include "tests/support/Services.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// An unset variable and one set to nothing both read as "", so callers need only empty() to tell
// whether a service is configured.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Holds characters inside Latin-1 (ä) and beyond it (Ł, ź). The bytes go into odbc.ini as they
// are, while connection strings take the name through Utf8ToString.
constexpr const char* kNamedSource = "ORVäUDIT Łódź";

// The driver manager reads ODBCSYSINI once per process, so every case that
// reaches it calls this first. The tests read a copy of the services' files,
// each file renamed into place so that test programs running side by side
// never read one half-written.
void UseTestOdbcFiles() {
  // Set before the environment is looked at, so a run without the services counts as done too.
  static bool done = false;
  if (done) return;
  done = true;
  const std::string source = Env("ORV_TEST_ODBCSYSINI");
  // Without the variable ODBCSYSINI stays as the process found it. MySqlServer asks for the same
  // variable, so the cases that need the server skip.
  if (source.empty()) return;
  namespace fs = std::filesystem;
  const fs::path copy = fs::path(ORV_BINARY_DIR) / "tests/platform/data/odbc";
  fs::create_directories(copy);
  for (const char* file : {"odbcinst.ini", "odbc.ini"}) {
    if (!fs::exists(fs::path(source) / file)) continue;
    // The process id keeps two programs from writing one temporary file. It lies in the target's
    // own directory, so the rename stays within one file system and replaces the old file in one
    // step.
    const fs::path temporary = copy / (std::string(file) + "." + std::to_string(getpid()));
    fs::copy_file(fs::path(source) / file, temporary, fs::copy_options::overwrite_existing);
    // A data source named beyond ASCII for the test server, as the wizard writes one (UTF-8).
    if (std::string(file) == "odbc.ini" && !Env("ORV_TEST_MYSQL_PORT").empty()) {
      // Appended to the fresh copy, never to the services' own file, so the section is there once
      // however often the tests run. The leading line break ends a last line that has none. The
      // stream closes with this block, which puts the text on disk before the rename.
      std::ofstream ini(temporary, std::ios::app);
      ini << "\n[" << kNamedSource << "]\nDriver=MariaDB\nSERVER=" << Env("ORV_TEST_MYSQL_HOST")
          << "\nPORT=" << Env("ORV_TEST_MYSQL_PORT") << "\nDATABASE=" << Env("ORV_TEST_MYSQL_DATABASE") << "\n";
    }
    fs::rename(temporary, copy / file);
  }
  // Has to come before the process's first ODBC call; the last argument replaces a value already
  // in the environment.
  setenv("ODBCSYSINI", copy.c_str(), 1);
}

struct TServer {
  String Host, Port, User, Password, Database;
};

// Fills `server` and answers true only when both the port and the ODBC files are configured;
// otherwise `server` stays untouched. The other variables are not checked and may come out empty.
bool MySqlServer(TServer& server) {
  if (Env("ORV_TEST_MYSQL_PORT").empty() || Env("ORV_TEST_ODBCSYSINI").empty()) return false;
  server = {Utf8ToString(Env("ORV_TEST_MYSQL_HOST")), Utf8ToString(Env("ORV_TEST_MYSQL_PORT")),
            Utf8ToString(Env("ORV_TEST_MYSQL_USER")), Utf8ToString(Env("ORV_TEST_MYSQL_PASSWORD")),
            Utf8ToString(Env("ORV_TEST_MYSQL_DATABASE"))};
  return true;
}

// The wizard's second MySQL form, with the port the test server listens on.
String MySqlString(const TServer& s, const String& password) {
  // The password goes in without quotes, so it must hold no ';' of its own. The case about
  // separators builds its string itself.
  return u"DRIVER={MySQL ODBC 3.51 Driver};SERVER=" + s.Host + u";PORT=" + s.Port + u";DATABASE=" + s.Database +
         u";USER=" + s.User + u";PASSWORD=" + password + u";OPTION=3;";
}

// A loopback socket: listening but never answering, or (Close) a port with nothing behind it.
class TLoopbackPort {
 public:
  // The port in `address` is 0, so the system picks a free one and getsockname reads it back.
  // Nobody calls accept: the system completes the handshake for waiting clients by itself, so a
  // client gets connected and then waits for a greeting that never comes.
  TLoopbackPort() {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(FSocket, 8) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      ADD_FAILURE() << "no loopback socket";
    FPort = ntohs(address.sin_port);
  }
  ~TLoopbackPort() { Close(); }
  // Can be called more than once: the -1 keeps the destructor from closing a descriptor number
  // that may belong to something else by then. FPort stays, so Port() still names the port after
  // closing.
  void Close() {
    if (FSocket >= 0) close(FSocket);
    FSocket = -1;
  }
  String Port() const { return Utf8ToString(std::to_string(FPort)); }

 private:
  int FSocket = -1;
  int FPort = 0;
};

// Records the events of a connection in order.
struct TEventLog {
  std::vector<std::string> Events;
  // The message of the latest OnConnectComplete, empty when that one came without an error.
  String CompleteError;

  // The handlers hold this log's address, so the log must still exist whenever the connection
  // raises an event.
  void Attach(TADOConnection& c) {
    c.BeforeConnect = [this](TObject*) { Events.push_back("BeforeConnect"); };
    c.AfterConnect = [this](TObject*) { Events.push_back("AfterConnect"); };
    c.BeforeDisconnect = [this](TObject*) { Events.push_back("BeforeDisconnect"); };
    c.AfterDisconnect = [this](TObject*) { Events.push_back("AfterDisconnect"); };
    // Only reads `status`, though it comes by reference. The error's text is copied, so nothing
    // points at the exception after the handler returns.
    c.OnConnectComplete = [this](TADOConnection*, const EOleException* error, TEventStatus& status) {
      Events.push_back(status == esOK ? "ConnectComplete" : "ConnectComplete(error)");
      CompleteError = error ? error->Message() : String();
    };
  }
};

class ADOConnectionTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first case, and so before a case here can open a connection and
  // make the driver manager read its files.
  static void SetUpTestSuite() { UseTestOdbcFiles(); }

  // Opens and expects the failure; gives the exception.
  EOleException OpenFails(TADOConnection& c) {
    // Only an EOleException counts as the expected failure; another type passes through and fails
    // the test.
    try {
      c.Open();
    } catch (const EOleException& e) {
      EXPECT_FALSE(c.GetConnected());
      return e;
    }
    // Reached only when Open returned. The empty exception lets the caller's own checks run on and
    // report as well.
    ADD_FAILURE() << "the connection opened";
    return EOleException(String(), String());
  }

  TADOConnection FConnection{nullptr};
};

bool Contains(const String& text, const char* part) { return text.find(S(part)) != String::npos; }

TEST_F(ADOConnectionTest, FailuresWithoutAServerLeaveTheConnectionClosed) {
  struct TCase {
    const char* provider;
    const char* connectionString;
    const char* messagePart;
    // Empty where the failure carries no ODBC state; the "IM002" cases are the ones that get as
    // far as the driver manager.
    const char* sqlState;
  };
  const TCase cases[] = {
      {"MSDAORA.1", "Provider=MSDAORA.1; Data Source=ORA;Integrated Security=SSPI;User ID=\"\";",
       "kein Provider installiert", ""},
      {"SQLOLEDB",
       "Provider=SQLOLEDB.1;Persist Security Info=True;Current Language=German;Integrated Security=SSPI;"
       "User ID=\"\";database=DB;Server=SRV;",
       "Integrierte Windows-Anmeldung", ""},
      {"Microsoft.Jet.OLEDB.4.0", "Data Source=x.mdb", "Provider nicht gefunden", ""},
      // The string's provider wins over the property.
      {"MSDASQL", "Provider=Nonesuch;DSN=x", "Provider nicht gefunden", ""},
      // No data source and no driver: the driver manager's own answer.
      {"MSDASQL", "Provider=MSDASQL;User=u;Password=p;", "Data source name not found", "IM002"},
      {"", "DSN=OrvNoSuchSource", "Data source name not found", "IM002"},
      {"MSDASQL", "Provider=MSDASQL;User", "OLE-DB-Format", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.connectionString);
    // A new connection and log for each case, so neither settings nor events carry over.
    TADOConnection connection(nullptr);
    TEventLog log;
    log.Attach(connection);
    connection.SetProvider(S(c.provider));
    connection.SetConnectionString(S(c.connectionString));
    const EOleException e = OpenFails(connection);
    EXPECT_TRUE(Contains(e.Message(), c.messagePart)) << StringToUtf8(e.Message());
    EXPECT_EQ(e.SQLState(), S(c.sqlState));
    // A failed open raises no AfterConnect, and no disconnect events either, since there was no
    // connection to end.
    EXPECT_EQ(log.Events, (std::vector<std::string>{"BeforeConnect", "ConnectComplete(error)"}));
    // The handler sees the same text that the caller gets by the exception.
    EXPECT_EQ(log.CompleteError, e.Message());
    connection.SetConnected(false);  // closing a closed connection is quiet
    // Still the two events from the failed open: closing added none.
    EXPECT_EQ(log.Events.size(), 2u);
  }
}

// The settings the main form stores for its connection.
TEST_F(ADOConnectionTest, ReadsItsSettingsFromFormData) {
  ReadComponentFromText(u"object ADOConnection1: TADOConnection\n"
                        u"  ConnectionTimeout = 60\n"
                        u"  LoginPrompt = False\n"
                        u"  Mode = cmReadWrite\n"
                        u"  Provider = 'SQLOLEDB.1'\n"
                        u"end\n",
                        &FConnection);
  EXPECT_EQ(FConnection.GetConnectionTimeout(), 60);
  // The text above doesn't mention this property, so the default has to survive the reading.
  EXPECT_EQ(FConnection.GetCommandTimeout(), TADOConnection::DefaultCommandTimeout);
  EXPECT_FALSE(FConnection.GetLoginPrompt());
  EXPECT_EQ(FConnection.GetMode(), cmReadWrite);
  EXPECT_EQ(FConnection.GetProvider(), u"SQLOLEDB.1");
  EXPECT_FALSE(FConnection.GetConnected());
}

TEST_F(ADOConnectionTest, CommandsNeedAnOpenConnection) {
  EXPECT_THROW(FConnection.Execute(u"SELECT 1"), EOleException);
  EXPECT_THROW(FConnection.Query(u"SELECT 1"), EOleException);
}

TEST_F(ADOConnectionTest, SqlServerAtAClosedPortFailsWithTheDriversMessage) {
  // Opened only to get a port number from the system, then closed again, so that a connect to it
  // is refused.
  TLoopbackPort port;
  port.Close();
  FConnection.SetProvider(u"SQLOLEDB");
  FConnection.SetConnectionString(
      u"Provider=SQLOLEDB.1;Persist Security Info=True;Current Language=German;User ID=sa;Password=pw;"
      u"database=DB;Server=127.0.0.1," + port.Port() + u";");
  FConnection.SetConnectionTimeout(5);
  const auto start = std::chrono::steady_clock::now();
  const EOleException e = OpenFails(FConnection);
  // A refused connect has to fail at once and not sit out the five seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The driver's absence shows only in the message, so the skip comes after the open has failed.
  // The checks below make sense only with the driver's own error.
  if (Contains(e.Message(), "kein ODBC-Treiber")) ORV_SKIP_WITHOUT_SERVICE() << "no FreeTDS driver installed";
  EXPECT_TRUE(Contains(e.Message(), "FreeTDS")) << StringToUtf8(e.Message());
  // The provider as the connection string names it, not the property's "SQLOLEDB".
  EXPECT_EQ(e.Source(), u"SQLOLEDB.1");
  // Only the class of the state is compared, 08 for connection errors: "08001" and "08S01" would
  // both pass.
  EXPECT_EQ(e.SQLState().substr(0, 2), u"08");
}

TEST_F(ADOConnectionTest, OpensAndAnswersQueries) {
  TServer server;
  if (!MySqlServer(server)) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
  TEventLog log;
  log.Attach(FConnection);
  FConnection.SetProvider(u"MSDASQL");
  FConnection.SetConnectionString(MySqlString(server, server.Password));
  FConnection.SetConnected(true);
  ASSERT_TRUE(FConnection.GetConnected());
  EXPECT_EQ(log.Events, (std::vector<std::string>{"BeforeConnect", "ConnectComplete", "AfterConnect"}));

  const TADORowSet one = FConnection.Query(u"SELECT 1 AS one");
  EXPECT_EQ(one.Fields, std::vector<String>{u"one"});
  EXPECT_EQ(one.Rows, (std::vector<std::vector<String>>{{u"1"}}));

  // A temporary table belongs to this session: test programs running side by side don't meet in
  // it, and it goes with the connection. Creating it affects no rows, hence 0.
  EXPECT_EQ(FConnection.Execute(u"CREATE TEMPORARY TABLE t (name VARCHAR(600))"), 0);
  const String longName(600, u'x');
  EXPECT_EQ(FConnection.Execute(S("INSERT INTO t VALUES ('Straße'), (NULL), ('") + longName + u"')"), 3);
  EXPECT_EQ(FConnection.Execute(u"UPDATE t SET name = 'y' WHERE name = 'none'"), 0);
  const TADORowSet rows = FConnection.Query(u"SELECT name FROM t");
  // The NULL comes back as an empty string, and the 600 characters come back whole.
  EXPECT_EQ(rows.Rows, (std::vector<std::vector<String>>{{S("Straße")}, {u""}, {longName}}));
  try {
    // A failed statement must leave the connection open; the refusals and the disconnect events
    // below depend on that.
    FConnection.Query(u"SELECT * FROM no_such_table");
    ADD_FAILURE() << "no exception";
  } catch (const EOleException& e) {
    EXPECT_TRUE(Contains(e.Message(), "no_such_table")) << StringToUtf8(e.Message());
  }

  // Provider and string stay as they are while the connection is open.
  EXPECT_THROW(FConnection.SetConnectionString(u"DSN=other"), EOleException);
  EXPECT_THROW(FConnection.SetProvider(u"SQLOLEDB"), EOleException);
  FConnection.SetConnected(true);  // already open: nothing happens
  // Drops the events of opening, so the comparison below sees those of Close alone.
  log.Events.clear();
  FConnection.Close();
  EXPECT_FALSE(FConnection.GetConnected());
  EXPECT_EQ(log.Events, (std::vector<std::string>{"BeforeDisconnect", "AfterDisconnect"}));
}

// The driver manager's wide connect would look the name up narrowed character
// by character and not find it.
TEST_F(ADOConnectionTest, ADataSourceNamedBeyondAsciiOpensByItsName) {
  TServer server;
  if (!MySqlServer(server)) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
  FConnection.SetProvider(u"MSDASQL");
  FConnection.SetConnectionString(u"DSN=" + Utf8ToString(kNamedSource) + u";UID=" + server.User + u";PWD=" +
                                  server.Password);
  FConnection.Open();
  ASSERT_TRUE(FConnection.GetConnected());
  // The string names no database, so this answer can only come from the section that
  // UseTestOdbcFiles wrote.
  EXPECT_EQ(FConnection.Query(u"SELECT DATABASE()").Rows, (std::vector<std::vector<String>>{{server.Database}}));
  FConnection.Close();

  // The string's own attributes count over the data source's entries.
  FConnection.SetConnectionString(u"DSN=" + Utf8ToString(kNamedSource) + u";UID=" + server.User +
                                  u";PWD=wrong;DATABASE=" + server.Database);
  // 28000 is a refused login, so the name was still found; an unknown source would give IM002.
  EXPECT_EQ(OpenFails(FConnection).SQLState(), u"28000");
}

// A session passes its user and password on in braces where they hold a
// separator (the services' second login's password is "Ge;heim}=1").
TEST_F(ADOConnectionTest, ASessionsPasswordWithSeparatorsStaysOneAttribute) {
  TServer server;
  if (!MySqlServer(server)) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
  // The target comes in both forms, the bare name of a data source and a list of attributes.
  for (const String& target : {Utf8ToString(kNamedSource), u"DRIVER=MariaDB;SERVER=" + server.Host + u";PORT=" +
                                                                server.Port + u";DATABASE=" + server.Database}) {
    SCOPED_TRACE(StringToUtf8(target));
    std::unique_ptr<TEngineConnection> connection = OpenOdbcConnection(target, u"orvane_sep", u"Ge;heim}=1");
    ASSERT_NE(connection, nullptr);
    // The same password short of its last two characters. The refusal shows that the whole text
    // reaches the server, including what follows the '}'.
    EXPECT_THROW(OpenOdbcConnection(target, u"orvane_sep", u"Ge;heim}"), EDBEngineError);
  }
}

TEST_F(ADOConnectionTest, WrongPasswordFailsWithTheDriversMessage) {
  TServer server;
  if (!MySqlServer(server)) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
  // The string is set before the provider here, the other way round than in the cases above;
  // either order has to work.
  FConnection.SetConnectionString(MySqlString(server, u"wrong"));
  FConnection.SetProvider(u"MSDASQL");
  const EOleException e = OpenFails(FConnection);
  EXPECT_TRUE(Contains(e.Message(), "Access denied")) << StringToUtf8(e.Message());
  EXPECT_EQ(e.SQLState(), u"28000");
  // The string names no provider, so the source is the property's.
  EXPECT_EQ(e.Source(), u"MSDASQL");
}

// Were the ';' in the password taken as a separator, DATABASE would be an
// attribute of its own and the rest the right password.
TEST_F(ADOConnectionTest, SemicolonInThePasswordAddsNoAttribute) {
  TServer server;
  if (!MySqlServer(server)) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
  // The quotes make one value of the right password and the text ";DATABASE=..." after it, which
  // the server must refuse as a wrong password.
  FConnection.SetConnectionString(u"DRIVER={MySQL ODBC 3.51 Driver};SERVER=" + server.Host + u";PORT=" + server.Port +
                                  u";USER=" + server.User + u";PASSWORD=\"" + server.Password + u";DATABASE=" +
                                  server.Database + u"\";");
  const EOleException e = OpenFails(FConnection);
  EXPECT_EQ(e.SQLState(), u"28000") << StringToUtf8(e.Message());
}

TEST_F(ADOConnectionTest, UnreachableServersFailWithinTheTimeout) {
  TServer server;
  if (!MySqlServer(server)) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
  struct TCase {
    const char* name;
    bool listening;  // a socket that accepts nothing and says nothing
    int timeout;
  };
  // The closed port refuses at once, so its 5 is just an upper bound. The silent server uses up
  // its whole timeout, so that one is kept at a second.
  const TCase cases[] = {{"closed port", false, 5}, {"silent server", true, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopbackPort port;
    if (!c.listening) port.Close();
    // Only the port changes. The host stays the test server's, so it has to name this machine for
    // the loopback port to be met.
    TServer unreachable = server;
    unreachable.Port = port.Port();
    TADOConnection connection(nullptr);
    // No provider is set, which counts as ODBC, so the string's DRIVER decides.
    connection.SetConnectionString(MySqlString(unreachable, server.Password));
    connection.SetConnectionTimeout(c.timeout);
    const auto start = std::chrono::steady_clock::now();
    const EOleException e = OpenFails(connection);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // One second of leeway for the driver and the machine: the silent server has to fail in under
    // 2 seconds, the closed port in under 6.
    EXPECT_LT(elapsed, std::chrono::seconds(c.timeout + 1)) << StringToUtf8(e.Message());
    if (c.listening) {
      // The lower bound shows that the timeout ended the wait and not some earlier error; HYT00 is
      // ODBC's state for an expired timeout.
      EXPECT_GE(elapsed, std::chrono::seconds(c.timeout));
      EXPECT_EQ(e.SQLState(), u"HYT00");
    }
  }
}

TEST_F(ADOConnectionTest, ConnectedFromFormDataOpensOnceLoaded) {
  TServer server;
  if (!MySqlServer(server)) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
  // Puts the connection into the state it has while a form is being read, when properties arrive
  // one by one.
  FConnection.IncludeState(csLoading);
  FConnection.SetConnected(true);  // read before the connection string
  FConnection.SetConnectionString(MySqlString(server, server.Password));
  // Still closed although the string is there by now: setting it doesn't make up for the postponed
  // open.
  EXPECT_FALSE(FConnection.GetConnected());
  FConnection.ExcludeState(csLoading);
  // Carries out the open that SetConnected only noted, now that all settings are in; the loading
  // state is taken off first.
  FConnection.Loaded();
  EXPECT_TRUE(FConnection.GetConnected());
}

}  // namespace
