// The connection strings of the three database types, and opening them
// against the MariaDB server of the test services.
#include "wizard/xAdo.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <memory>

#include "platform/data/ADODB.h"
#include "platform/rtl/IniFiles.h"
#include "tests/support/Services.h"
#include "tests/wizard/WizardTestSupport.h"

using namespace wizard_test;

namespace {

// Whole strings are compared, so the order of the parts, the space before Data Source and every
// omitted part count. A user name left out takes the password with it, and MySQL form 0 carries
// neither database nor server, while form 1 keeps user and password even without the login flag.
TEST(ConnectionStrings, ThePartsInTheirOrder) {
  struct Case {
    const char* name;
    // Quoting follows the syntax of each form. The OLE DB strings wrap a value in double quotes
    // and double a quote inside it. The ODBC string uses braces and doubles a closing brace, so
    // p};SERVER=evil becomes {p}};SERVER=evil}. A port is written as ,1433 for SQL Server, :1521
    // for Oracle and as a separate PORT=3307 for MySQL.
    String text, expected;
  } cases[] = {
      {"mssql trusted", MssqlConnectionString(false, u"u", u"p", u"DB", u"SRV"),
       u"Provider=SQLOLEDB.1;Persist Security Info=True;Current Language=German;"
       u"Integrated Security=SSPI;User ID=\"\";database=DB;Server=SRV;"},
      {"mssql login", MssqlConnectionString(true, u"sa", u"pw", u"DB", u""),
       u"Provider=SQLOLEDB.1;Persist Security Info=True;Current Language=German;User ID=sa;Password=pw;database=DB;"},
      {"mssql login without user", MssqlConnectionString(true, u"", u"pw", u"", u"SRV"),
       u"Provider=SQLOLEDB.1;Persist Security Info=True;Current Language=German;Server=SRV;"},
      {"mysql 0 trusted", MysqlConnectionString(0, false, u"u", u"p", u"DB", u"SRV"), u"Provider=MSDASQL;"},
      {"mysql 0 login", MysqlConnectionString(0, true, u"u", u"p", u"DB", u"SRV"),
       u"Provider=MSDASQL;User=u;Password=p;"},
      {"mysql 1 trusted", MysqlConnectionString(1, false, u"u", u"p", u"DB", u"SRV"),
       u"DRIVER={MySQL ODBC 3.51 Driver};SERVER=SRV;DATABASE=DB;USER=u;PASSWORD=p;OPTION=3;"},
      {"mysql 1 bare", MysqlConnectionString(1, true, u"", u"p", u"", u""),
       u"DRIVER={MySQL ODBC 3.51 Driver};OPTION=3;"},
      {"oracle empty server", OracleConnectionString(true, u"", u"", u""), u"Provider=MSDAORA.1; Data Source=;"},
      {"oracle login", OracleConnectionString(true, u"scott", u"tiger", u"ORA"),
       u"Provider=MSDAORA.1; Data Source=ORA;User ID=scott;Password=tiger;"},
      // Typed ';', '=' and quotes stay inside their value.
      {"mssql quoted", MssqlConnectionString(true, u"a;b", u"x\";Server=evil", u"D", u" S "),
       u"Provider=SQLOLEDB.1;Persist Security Info=True;Current Language=German;"
       u"User ID=\"a;b\";Password=\"x\"\";Server=evil\";database=D;Server=\" S \";"},
      {"mysql 1 braced", MysqlConnectionString(1, true, u"u", u"p};SERVER=evil", u"D", u"h;PORT=1"),
       u"DRIVER={MySQL ODBC 3.51 Driver};SERVER={h;PORT=1};DATABASE=D;USER=u;PASSWORD={p}};SERVER=evil};OPTION=3;"},
      {"mysql 1 port", MysqlConnectionString(1, true, u"u", u"p", u"D", u"db.example:3307"),
       u"DRIVER={MySQL ODBC 3.51 Driver};SERVER=db.example;PORT=3307;DATABASE=D;USER=u;PASSWORD=p;OPTION=3;"},
      // Each type gets the port in its own form, whichever form was typed.
      {"mssql port after a colon", MssqlConnectionString(true, u"sa", u"pw", u"DB", u"db.example:1433"),
       u"Provider=SQLOLEDB.1;Persist Security Info=True;Current Language=German;User ID=sa;Password=pw;"
       u"database=DB;Server=db.example,1433;"},
      {"mssql port after a comma", MssqlConnectionString(true, u"sa", u"pw", u"DB", u"[::1],1433"),
       u"Provider=SQLOLEDB.1;Persist Security Info=True;Current Language=German;User ID=sa;Password=pw;"
       u"database=DB;Server=::1,1433;"},
      {"mssql instance", MssqlConnectionString(true, u"sa", u"pw", u"DB", u"SRV\\SQLEXPRESS"),
       u"Provider=SQLOLEDB.1;Persist Security Info=True;Current Language=German;User ID=sa;Password=pw;"
       u"database=DB;Server=SRV\\SQLEXPRESS;"},
      {"oracle port after a comma", OracleConnectionString(true, u"scott", u"tiger", u"ora.example,1521"),
       u"Provider=MSDAORA.1; Data Source=ora.example:1521;User ID=scott;Password=tiger;"},
      {"oracle easy connect", OracleConnectionString(true, u"scott", u"tiger", u"ora.example:1521/ORCL"),
       u"Provider=MSDAORA.1; Data Source=ora.example:1521/ORCL;User ID=scott;Password=tiger;"},
  };
  // UTF-8 makes a mismatch readable in the test output, and EXPECT lets the remaining cases run
  // after one fails.
  for (const Case& c : cases) EXPECT_EQ(StringToUtf8(c.text), StringToUtf8(c.expected)) << c.name;
}

// A port counts only as a plain number from 1 to 65535 after a non-empty host; otherwise the text
// stays whole and the port is empty. Several bare colons are an IPv6 address and are not split, so
// fe80::1:2 has no port, but a comma after such an address does split. Brackets go only together
// with a port: [::1]:3307 gives ::1, while [::1] stays as it is.
TEST(ConnectionStrings, AServerNamesItsPortAfterAColonOrAComma) {
  struct Case {
    const char16_t* server;
    const char16_t* host;
    const char16_t* port;
  } cases[] = {
      {u"db.example:3307", u"db.example", u"3307"},
      {u"10.0.0.5,3310", u"10.0.0.5", u"3310"},
      {u"db.example:65535", u"db.example", u"65535"},
      {u"[::1]:3307", u"::1", u"3307"},
      {u"::1,3307", u"::1", u"3307"},
      {u"db.example", u"db.example", u""},
      {u"", u"", u""},
      // No port: kept as written, the driver dials its standard port.
      {u"::1", u"::1", u""},
      {u"fe80::1:2", u"fe80::1:2", u""},
      {u"[::1]", u"[::1]", u""},
      {u"db.example:", u"db.example:", u""},
      {u"db.example:0", u"db.example:0", u""},
      {u"db.example:65536", u"db.example:65536", u""},
      {u"db.example:33a", u"db.example:33a", u""},
      {u"db.example:-1", u"db.example:-1", u""},
      {u":3307", u":3307", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.server));
    // The stale values show that SplitServerPort writes both results on every path, also when it
    // finds no port.
    String host = u"stale", port = u"stale";
    SplitServerPort(c.server, host, port);
    EXPECT_EQ(StringToUtf8(host), StringToUtf8(c.host));
    EXPECT_EQ(StringToUtf8(port), StringToUtf8(c.port));
  }
}

// A loopback port with nothing behind it.
String ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which lets the kernel pick a free one; getsockname then reports the number.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                     ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0;
  ::close(s);
  // The socket was bound but never listened, so a connection to this port is refused. Port 1
  // stands in when binding failed.
  return bound ? Utf8ToString(std::to_string(ntohs(a.sin_port))) : String(u"1");
}

// Gives each test an unconnected TADOConnection with a short timeout and a folder of its own for
// the settings file, so a note written by one test is not read by another.
class AdoConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the first connection of the process, since it sets ODBCSYSINI and the
    // driver manager reads that only once.
    OdbcDir();
    FConnection = std::make_unique<TADOConnection>(nullptr);
    FConnection->SetConnectionTimeout(kTimeoutSeconds);
  }

  String Ini() const { return PathString(FTemp.Path() / "ORVANE.INI"); }
  // Default arguments are evaluated at each call, so the server and user come from the environment
  // then and a test passes only what it varies. The login flag is fixed to true.
  void Connect(const String& type, const String& password, const String& server = MySqlServerWithPort(),
               const String& user = Utf8ToString(Env("ORV_TEST_MYSQL_USER"))) {
    AdoConnect(FConnection.get(), Ini(), type, true, user, password, Utf8ToString(Env("ORV_TEST_MYSQL_DATABASE")),
               server, 0);
  }

  // In seconds. The test with the silent listener measures against the same constant, so changing
  // it moves that limit too.
  static constexpr int kTimeoutSeconds = 3;
  TempDir FTemp;
  // Declared after FTemp and so destroyed first: the connection is gone before the folder is.
  std::unique_ptr<TADOConnection> FConnection;
};

TEST_F(AdoConnectTest, MySqlAnswersToTheSecondFormAndTheFileNotesIt) {
  if (!HaveMySqlServer()) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
  TDialogLog log;
  Connect(u"MYSQL", Utf8ToString(Env("ORV_TEST_MYSQL_PASSWORD")));
  EXPECT_TRUE(FConnection->GetConnected());
  EXPECT_TRUE(log.Shown().empty());
  // The fallback for a missing entry is 0, so the 1 must have come from the file. The key has to
  // keep this exact spelling; with another one the read would yield 0.
  EXPECT_EQ(TIniFile(Ini()).ReadInteger(u"Options", u"MySQLConncetionVariante", 0), 1);

  // A settings file that cannot take the note leaves the connection standing.
  std::ofstream(FTemp.Path() / "blocker") << "a file, not a folder";
  // The parent of this path is a regular file, so the settings file can be neither opened nor
  // created, whatever rights the test runs with. The call also takes the port after a comma, where
  // the first one used a colon.
  AdoConnect(FConnection.get(), PathString(FTemp.Path() / "blocker" / "ORVANE.INI"), u"MYSQL", true,
             Utf8ToString(Env("ORV_TEST_MYSQL_USER")), Utf8ToString(Env("ORV_TEST_MYSQL_PASSWORD")),
             Utf8ToString(Env("ORV_TEST_MYSQL_DATABASE")), MySqlServerWithPort(','), 0);
  EXPECT_TRUE(FConnection->GetConnected());
  // The log has been open since the first connection, so the single entry is the complaint about
  // the note, and neither connection showed anything else.
  ASSERT_EQ(log.Shown().size(), 1u);
  EXPECT_NE(log.Texts()[0].find("nicht in der INI-Datei vermerkt"), std::string::npos) << log.Texts()[0];

  // No type chosen: nothing was tested, so nothing may count as connected.
  AdoConnect(FConnection.get(), Ini(), u"", true, u"", u"", u"", u"", 0);
  // The connection was still open from the call before, so this also shows that a call without a
  // type drops an existing one.
  EXPECT_FALSE(FConnection->GetConnected());
}

// Each failure must show exactly one dialog: a fixed opening that quotes the server as typed, a
// blank line, then the reason.
TEST_F(AdoConnectTest, MySqlFailuresCarryTheDriversMessage) {
  if (!HaveMySqlServer()) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
  struct Case {
    const char* name;
    String password, server;
    // A piece of the reason expected after the opening. In the last case it is a German sentence
    // about the server name rather than the driver's own words.
    const char* driverText;
  } cases[] = {
      {"wrong password", u"falsch", MySqlServerWithPort(), "Access denied"},
      {"stopped server", Utf8ToString(Env("ORV_TEST_MYSQL_PASSWORD")), u"127.0.0.2:" + ClosedPort(), "127.0.0.2"},
      // The later SERVER must not reach the running server.
      {"typed attribute", Utf8ToString(Env("ORV_TEST_MYSQL_PASSWORD")), u"127.0.0.2;SERVER=127.0.0.1",
       "Server-Name darf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One log per case keeps the count at one. It must live through the call, because its
    // destructor removes the answerer.
    TDialogLog log;
    Connect(u"MYSQL", c.password, c.server);
    EXPECT_FALSE(FConnection->GetConnected());
    ASSERT_EQ(log.Shown().size(), 1u);
    const std::string text = log.Texts()[0];
    // With start position 0, rfind can match only at the beginning, so a result of 0 means that
    // the text starts with the opening. The later tests use the same idiom.
    EXPECT_EQ(text.rfind("Problem beim Verbinden mit dem SQL-Server \"" + StringToUtf8(c.server) + "\"!\r\n\r\n", 0),
              0u)
        << text;
    EXPECT_NE(text.find(c.driverText), std::string::npos) << text;
  }
  // None of the failures may leave a note, so the read still yields its fallback of 0.
  EXPECT_EQ(TIniFile(Ini()).ReadInteger(u"Options", u"MySQLConncetionVariante", 0), 0);
}

TEST_F(AdoConnectTest, AServerThatNeverAnswersEndsWithinTheTimeout) {
  if (Env("ORV_TEST_ODBCSYSINI").empty()) ORV_SKIP_WITHOUT_SERVICE() << "no ODBC test drivers";
  // A loopback port that takes connections and never answers; the SQL Server
  // form names its port after the host.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  // Listening without accepting is enough: the kernel completes the TCP handshake from the
  // backlog. The driver therefore gets its connection and waits for a reply, which tests the wait
  // for an answer and not a refused port.
  ASSERT_TRUE(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener, 4) == 0 &&
              ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) == 0);
  const String server = u"127.0.0.1," + Utf8ToString(std::to_string(ntohs(a.sin_port)));
  TDialogLog log;
  // The steady clock does not jump when the system time is set, so the measured span can be
  // trusted.
  const auto start = std::chrono::steady_clock::now();
  AdoConnect(FConnection.get(), Ini(), u"MSSQL", true, u"sa", u"x", u"DB", server, 0);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(listener);
  EXPECT_FALSE(FConnection->GetConnected());
  ASSERT_EQ(log.Shown().size(), 1u);
  EXPECT_EQ(log.Texts()[0].rfind("Problem beim Verbinden mit dem SQL-Server \"" + StringToUtf8(server) + "\"!", 0), 0u)
      << log.Texts()[0];
  // The driver's words follow, as for the other types.
  EXPECT_NE(log.Texts()[0].find("Zeitüberschreitung"), std::string::npos) << log.Texts()[0];
  // Allows 3 seconds on top of the timeout for loading the driver and closing down, so the call
  // must end in under 6 seconds.
  EXPECT_LT(seconds, kTimeoutSeconds + 3);
}

// The SQL Server driver dials the port typed after the host in either form:
// a loopback listener that hangs up at once sees it call.
TEST_F(AdoConnectTest, AnSqlServerPortAfterAColonOrACommaIsDialled) {
  if (Env("ORV_TEST_ODBCSYSINI").empty()) ORV_SKIP_WITHOUT_SERVICE() << "no ODBC test drivers";
  // Both forms must lead to the same dialled port. Each round has a fresh listener, so a call from
  // the first cannot count for the second.
  for (const char separator : {':', ','}) {
    SCOPED_TRACE(separator);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_TRUE(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener, 4) == 0 &&
                ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) == 0);
    // Written by the thread and read after the join.
    std::atomic<bool> called{false};
    // Started only after the last ASSERT that could leave the test early, and joined before the
    // next one: destroying a std::thread that is still joinable would end the process.
    std::thread hangUp([&] {
      pollfd p{listener, POLLIN, 0};
      // The limit of 20 seconds lets the thread finish, and the join return, even when the driver
      // never dials.
      if (::poll(&p, 1, 20000) <= 0) return;
      const int caller = ::accept(listener, nullptr, nullptr);
      called = caller >= 0;
      // Hanging up at once makes the driver's login fail without waiting for its timeout.
      if (caller >= 0) ::close(caller);
    });
    const String server = u"127.0.0.1" + String(1, static_cast<Char>(separator)) +
                          Utf8ToString(std::to_string(ntohs(a.sin_port)));
    TDialogLog log;
    AdoConnect(FConnection.get(), Ini(), u"MSSQL", true, u"sa", u"x", u"DB", server, 0);
    // A call that came waits in the listener's queue until taken.
    hangUp.join();
    ::close(listener);
    EXPECT_TRUE(called) << "the driver did not dial the port";
    EXPECT_FALSE(FConnection->GetConnected());
    ASSERT_EQ(log.Shown().size(), 1u);
    // This text would mean that the separator and port were taken as part of the host name instead
    // of being split off.
    EXPECT_EQ(log.Texts()[0].find("Unknown host"), std::string::npos) << log.Texts()[0];
  }
}

// Runs the MySQL test against a driver list holding only DriverList and
// ends the process: 0 when the one message shown names the driver in German
// with Expected, else 1 with the message on stderr.
[[noreturn]] void ConnectWithDriverListAndExit(const char* DriverList, const std::string& Expected) {
  TempDir odbc;
  // A folder of its own instead of OdbcDir, which would add the services' drivers and the SQL
  // Server entry to the list.
  std::ofstream(odbc.Path() / "odbcinst.ini") << DriverList;
  std::ofstream(odbc.Path() / "odbc.ini") << "";
  ::setenv("ODBCSYSINI", odbc.Path().c_str(), 1);
  TADOConnection connection(nullptr);
  connection.SetConnectionTimeout(3);
  TDialogLog log;
  AdoConnect(&connection, PathString(odbc.Path() / "ORVANE.INI"), u"MYSQL", true, u"u", u"p", u"DB", u"127.0.0.1", 0);
  // Any number of dialogs other than one turns into a text that fails the check of the opening
  // below, so the count ends up on stderr.
  const std::string text = log.Shown().size() == 1 ? log.Texts()[0] : "messages shown: " + std::to_string(log.Shown().size());
  // The last condition rejects a message that passes on the driver manager's own words, recognised
  // by its name.
  const bool ok = text.rfind("Problem beim Verbinden mit dem SQL-Server \"127.0.0.1\"!\r\n\r\n", 0) == 0 &&
                  text.find(Expected) != std::string::npos && text.find("unixODBC") == std::string::npos;
  if (!ok) std::fprintf(stderr, "%s\n", text.c_str());
  // _Exit runs no destructors, so TempDir would leave its folder behind; it is removed by hand
  // first.
  std::filesystem::remove_all(odbc.Path());
  std::_Exit(ok ? 0 : 1);
}

// Each case runs in a fresh process: the driver manager keeps what it read
// of its files for a while and would not see a list changed under it.
TEST(AdoConnectDeathTest, AMissingMySqlDriverIsNamedInGerman) {
  // In this style the child starts the test program anew and runs just this test up to the
  // statement. A plain fork would inherit what the driver manager had already read in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    const char* drivers;
    // The end of the expected sentence, after the driver's name. The first list registers only
    // another name, so the driver is unknown; the second registers the right name with a library
    // path that does not exist.
    const char* german;
  } cases[] = {
      {"not registered", "[MariaDB]\nDriver=/usr/lib/orvane-test/libmaodbc.so\n",
       "ist auf diesem Rechner nicht eingerichtet."},
      {"library missing", "[MySQL ODBC 3.51 Driver]\nDriver=/usr/lib/orvane-test/libmaodbc.so\n",
       "ist eingerichtet, aber seine Bibliothek \"/usr/lib/orvane-test/libmaodbc.so\" fehlt."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Success is decided by the exit code: the child checks the dialog itself and returns 0 only
    // when it fits. Otherwise its stderr, which holds the message, appears in the failure output.
    EXPECT_EXIT(ConnectWithDriverListAndExit(c.drivers, std::string("Der ODBC-Treiber \"MySQL ODBC 3.51 Driver\" ") +
                                                            c.german),
                ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(AdoConnectTest, OtherProvidersReportTheirFailure) {
  struct Case {
    const char* type;
    const char* shownFirst;
  } cases[] = {
      {"MSSQL", "Der Datenbank-Name fehlt!"},
      {"ORACLE", "Problem beim Verbinden mit dem SQL-Server \"\"!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TDialogLog log;
    AdoConnect(FConnection.get(), Ini(), Utf8ToString(c.type), true, u"u", u"p", u"", u"", 0);
    EXPECT_FALSE(FConnection->GetConnected());
    // Only the first dialog is pinned here and more may follow, so the check is for at least one.
    // It has to be an ASSERT, because the next line reads element 0.
    ASSERT_FALSE(log.Shown().empty());
    EXPECT_EQ(log.Texts()[0].rfind(c.shownFirst, 0), 0u) << log.Texts()[0];
  }
}

}  // namespace
