// A MariaDB server that stops and starts again while the program runs: an
// open while it is down fails with the driver's word and stores nothing, a
// post on a record read before the stop fails as lost, and once the server is
// back the next open connects anew with the same database component. A long
// walk whose connections the server ends halfway: where none or only those
// that read blocks ahead end, it reads every row still (and no connection of
// a reader stays open past the table's end); where all end, it fails as lost
// instead of ending early. The
// server is the test's own (scripts/services.sh runs it in a folder of its
// own), so that stopping it disturbs no other test; what is stored is read
// through the server's client.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/RunCommand.h"

using orv::test::TTestDatabase;

namespace {

std::string ServicesShell(const std::string& call) {
  return "bash -c 'source \"" ORV_SOURCE_DIR "/scripts/services.sh\" && " + call + "'";
}

// A MariaDB server in a folder of the test's own, on a port of its own.
class TOwnMariaDb {
 public:
  TOwnMariaDb() {
    // A short folder: the server's socket path has room for 107 bytes.
    char dir[] = "/tmp/orv-mariadb.XXXXXX";
    if (!mkdtemp(dir)) return;
    FDir = dir;
    std::string out;
    if (!RunCommand(ServicesShell("orv_free_port"), out)) return;
    FPort = out.substr(0, out.find('\n'));
    FReady = RunCommand(ServicesShell("orv_mariadb_init " + FDir), out);
    if (!FReady) ADD_FAILURE() << out;
  }
  ~TOwnMariaDb() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }
  bool Ready() const { return FReady; }
  const std::string& Port() const { return FPort; }

  // Starts the server and waits until it answers; the first start also makes
  // the test database and logins.
  bool Start() {
    // The shell and bash each replace themselves: the pid is the server's.
    const std::string command =
        "exec " + ServicesShell("orv_mariadb_exec " + FDir + " " + FPort) + " >>" + FDir + "/server.out 2>&1";
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    if (posix_spawnp(&FPid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    std::string out;
    const bool up = RunCommand(ServicesShell((FSetUp ? "orv_mariadb_wait " : "orv_mariadb_setup ") + FDir), out);
    if (!up) ADD_FAILURE() << out;
    FSetUp = FSetUp || up;
    return up;
  }
  // Stops the server as its administrator does, and waits until it has gone.
  void Stop() {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    int status = 0;
    waitpid(FPid, &status, 0);
    FPid = -1;
  }

 private:
  std::string FDir;
  std::string FPort;
  pid_t FPid = -1;
  bool FReady = false;
  bool FSetUp = false;
};

// The test points the variables that name the MariaDB test server at its
// own server, and back again.
class TMariaDbVariables {
 public:
  explicit TMariaDbVariables(const std::string& port) {
    for (const char* name : {"ORV_TEST_MYSQL_HOST", "ORV_TEST_MYSQL_PORT", "ORV_TEST_MYSQL_USER",
                             "ORV_TEST_MYSQL_PASSWORD", "ORV_TEST_MYSQL_DATABASE"}) {
      const char* value = std::getenv(name);
      FSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("ORV_TEST_MYSQL_HOST", "127.0.0.1", 1);
    setenv("ORV_TEST_MYSQL_PORT", port.c_str(), 1);
    setenv("ORV_TEST_MYSQL_USER", "orvane", 1);
    setenv("ORV_TEST_MYSQL_PASSWORD", "Geheim-123", 1);
    setenv("ORV_TEST_MYSQL_DATABASE", "orvane", 1);
  }
  ~TMariaDbVariables() {
    for (const auto& [name, value] : FSaved) {
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> FSaved;
};

class ServerRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd("mariadb");
    if (IsSkipped() || HasFatalFailure()) return;
    FServer = std::make_unique<TOwnMariaDb>();
    ASSERT_TRUE(FServer->Ready());
    ASSERT_TRUE(FServer->Start());
    FVariables = std::make_unique<TMariaDbVariables>(FServer->Port());
    FDb = std::make_unique<TTestDatabase>("mariadb");
    FTable = StringToUtf8(FDb->Table("restart"));
    Client("CREATE TABLE " + FTable +
           " (id INT NOT NULL PRIMARY KEY, name VARCHAR(30)) DEFAULT CHARSET=utf8mb4;\n"
           "INSERT INTO " + FTable + " VALUES (1, 'Łukasz'), (2, 'Мария');");
  }
  void TearDown() override {
    FDb.reset();
    FVariables.reset();
    FServer.reset();
  }
  std::string Client(const std::string& sql) { return orv::test::RunClient(*FDb, sql); }
  std::unique_ptr<TTable> Open() { return orv::test::OpenTestTable(Utf8ToString(FTable), u"id"); }

  std::unique_ptr<TOwnMariaDb> FServer;
  std::unique_ptr<TMariaDbVariables> FVariables;
  std::unique_ptr<TTestDatabase> FDb;
  std::string FTable;
};

TEST_F(ServerRestartTest, TheNextOpenAfterTheServerIsBackConnectsAnew) {
  Open()->Close();
  FServer->Stop();
  // Twice while it is down: each open fails on its own, with the driver's word.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      Open();
      ADD_FAILURE() << "opened a table on a server that is down";
    } catch (const EDatabaseError& e) {
      EXPECT_FALSE(e.Message().empty());
    }
  }
  ASSERT_TRUE(FServer->Start());
  auto t = Open();
  EXPECT_EQ(t->FieldByName(u"name")->GetAsString(), u"Łukasz");
  t->Edit();
  t->FieldByName(u"name")->SetAsString(u"Łucja");
  t->Post();
  EXPECT_EQ(Client("SELECT name FROM " + FTable + " WHERE id = 1;"), "Łucja");
}

TEST_F(ServerRestartTest, APostAcrossARestartFailsWithNothingStored) {
  auto edited = Open();
  edited->Next();
  edited->Edit();
  edited->FieldByName(u"name")->SetAsString(u"Геннадий");
  FServer->Stop();
  ASSERT_TRUE(FServer->Start());
  try {
    edited->Post();
    ADD_FAILURE() << "posted on the connection the server ended";
  } catch (const EDatabaseError& e) {
    EXPECT_FALSE(e.Message().empty());
  }
  EXPECT_EQ(Client("SELECT name FROM " + FTable + " ORDER BY id;"), "Łukasz\nМария");
  auto fresh = Open();
  fresh->Next();
  fresh->Edit();
  fresh->FieldByName(u"name")->SetAsString(u"Геннадий");
  fresh->Post();
  EXPECT_EQ(Client("SELECT name FROM " + FTable + " WHERE id = 2;"), "Геннадий");
}

TEST_F(ServerRestartTest, ALongWalkGoesOnWhereItsReadAheadEndsAndFailsAsLostWhereAllEnds) {
  constexpr int kRows = 30000;
  const std::string walked = StringToUtf8(FDb->Table("walked"));
  Client("CREATE TABLE " + walked + " (id INT NOT NULL PRIMARY KEY, name VARCHAR(40)) DEFAULT CHARSET=utf8mb4;\n"
         "INSERT INTO " + walked + " SELECT seq, CONCAT('Łódź ', seq, ' 😀') FROM seq_1_to_" + std::to_string(kRows) + ";");
  enum TEnded { kNone, kReadAhead, kAll };
  for (const TEnded ended : {kNone, kReadAhead, kAll}) {
    SCOPED_TRACE(ended == kNone ? "none ends" : ended == kReadAhead ? "the read-ahead connections end" : "all end");
    auto t = orv::test::OpenTestTable(Utf8ToString(walked));
    TQuery q(nullptr);
    q.SetDatabaseName(u"TESTDB");
    q.SQL()->SetText(u"SELECT CONNECTION_ID() AS cid");
    q.Open();
    const std::string own = std::to_string(q.Fields()[0]->GetAsLargeInt());
    q.Close();
    // The sessions of the engine but the table's own (the client's own is never among them).
    const auto others = [&] {
      return Client("SELECT GROUP_CONCAT(ID) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND "
                    "USER = 'orvane' AND ID <> " + own + ";");
    };
    int id = 0;
    try {
      for (t->First(); !t->GetEOF(); t->Next()) {
        ASSERT_EQ(t->FieldByName(u"id")->GetAsInteger(), ++id);
        ASSERT_EQ(StringToUtf8(t->FieldByName(u"name")->GetAsString()), "Łódź " + std::to_string(id) + " 😀");
        if (id != 10000 || ended == kNone) continue;
        const std::string ids = others() + (ended == kAll ? "," + own : "");
        ASSERT_NE(ids.substr(0, 4), "NULL") << "no connection reads ahead";
        std::string errors;
        for (std::size_t from = 0; from < ids.size();) {
          const std::size_t to = std::min(ids.find(',', from), ids.size());
          orv::test::RunClient(*FDb, "KILL " + ids.substr(from, to - from) + ";", &errors);
          from = to + 1;
        }
        ASSERT_TRUE(Eventually([&] {
          return Client("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE FIND_IN_SET(ID, '" + ids + "');") == "0";
        }));
      }
      EXPECT_NE(ended, kAll) << "the walk ended at row " << id << " on a lost connection";
      EXPECT_EQ(id, kRows);
      // At the table's end the readers have closed their connections (the server lets them go soon after).
      EXPECT_TRUE(Eventually([&] { return others() == "NULL"; })) << others();
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(ended, kAll) << StringToUtf8(e.Message());
      EXPECT_EQ(e.ErrorCode(), EngineErrorConnectionLost) << StringToUtf8(e.Message());
      EXPECT_GT(id, 10000);
    }
  }
}

}  // namespace
