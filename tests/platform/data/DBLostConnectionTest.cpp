// A server connection that another session ends (KILL on MariaDB,
// pg_terminate_backend on PostgreSQL) between two opens and under an edit:
// the database component connects anew at the next open, and a post on the
// lost connection fails as lost with nothing stored, also once the component
// has connected anew. What is stored is read through the server's client.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/support/Eventually.h"

using orv::test::TTestDatabase;

namespace {

class LostConnectionTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FTable = StringToUtf8(FDb->Table("lostconn"));
    Client("CREATE TABLE " + FTable + " (id INT NOT NULL PRIMARY KEY, name VARCHAR(30))" +
           (Postgres() ? "" : " DEFAULT CHARSET=utf8mb4") + ";\nINSERT INTO " + FTable +
           " VALUES (1, 'Łukasz'), (2, 'Мария');");
  }
  bool Postgres() const { return GetParam() == "postgres"; }
  std::string Client(const std::string& sql) { return orv::test::RunClient(*FDb, sql); }

  // The server's number of the database component's connection now.
  std::string ConnectionId() {
    TQuery q(nullptr);
    q.SetDatabaseName(u"TESTDB");
    q.SQL()->SetText(Postgres() ? u"SELECT pg_backend_pid() AS cid" : u"SELECT CONNECTION_ID() AS cid");
    q.Open();
    return std::to_string(q.Fields()[0]->GetAsLargeInt());
  }
  // Ends the component's connection from the client's session, and waits
  // until the server has let it go.
  void EndConnection() {
    const std::string id = ConnectionId();
    if (Postgres()) {
      Client("SELECT pg_terminate_backend(" + id + ");");
      ASSERT_TRUE(Eventually(
          [&] { return Client("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = " + id + ";") == "0"; }));
    } else {
      Client("KILL " + id + ";");
      ASSERT_TRUE(Eventually(
          [&] { return Client("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id + ";") == "0"; }));
    }
  }
  std::unique_ptr<TTable> Open() { return orv::test::OpenTestTable(Utf8ToString(FTable), u"id"); }

  std::unique_ptr<TTestDatabase> FDb;
  std::string FTable;
};

TEST_P(LostConnectionTest, TheNextOpenConnectsAnew) {
  Open()->Close();
  EndConnection();
  // Nothing had noticed: the open finds the connection gone and connects anew.
  auto t = Open();
  EXPECT_EQ(t->FieldByName(u"name")->GetAsString(), u"Łukasz");
  t->Edit();
  t->FieldByName(u"name")->SetAsString(u"Łucja");
  t->Post();
  EXPECT_EQ(Client("SELECT name FROM " + FTable + " WHERE id = 1;"), "Łucja");
  // Once more, with the table open while its connection ends.
  EndConnection();
  auto again = Open();
  EXPECT_EQ(again->FieldByName(u"name")->GetAsString(), u"Łucja");
}

TEST_P(LostConnectionTest, PostsOnTheLostConnectionFailWithNothingStored) {
  auto edited = Open();
  auto other = Open();
  edited->Edit();
  edited->FieldByName(u"name")->SetAsString(u"Geändert");
  EndConnection();
  try {
    edited->Post();
    ADD_FAILURE() << "posted on a lost connection";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), EngineErrorConnectionLost) << StringToUtf8(e.Message());
    EXPECT_NE(e.Message(), EngineErrorText(EngineErrorConnectionLost)) << "the driver's message";
  }
  EXPECT_FALSE(edited->GetActive());
  // A table opened now gets a new connection; the one opened before keeps
  // the lost one, and its post fails too, never written through the new one.
  auto fresh = Open();
  try {
    other->Next();
    other->Edit();
    other->FieldByName(u"name")->SetAsString(u"Anders");
    other->Post();
    ADD_FAILURE() << "edited on a lost connection";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), EngineErrorConnectionLost) << StringToUtf8(e.Message());
  }
  EXPECT_EQ(Client("SELECT name FROM " + FTable + " ORDER BY id;"), "Łukasz\nМария");
  fresh->Edit();
  fresh->FieldByName(u"name")->SetAsString(u"Gespeichert");
  fresh->Post();
  EXPECT_EQ(Client("SELECT name FROM " + FTable + " WHERE id = 1;"), "Gespeichert");
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Servers, LostConnectionTest, ::testing::Values("mariadb", "postgres"),
                         [](const auto& info) { return info.param; });
