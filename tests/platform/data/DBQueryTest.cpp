// TQuery with parameters, the session's aliases and databases, and what
// happens when a database goes away, against both back ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/EngineTestSupport.h"
#include "tests/support/Services.h"

using orv::test::TTestDatabase;

namespace {

// Runs TQuery against a four-row table that is rebuilt for each test on each back end, then checks
// aliases and database files through the session. SetUp creates and fills the table through a
// TTable, and the tests read it back through queries from NewQuery, mostly comparing lists of
// names. Both sides find the connection by the database name TESTDB, so FDb has to exist before a
// table or query opens. The session tests need no such fixture: they name a file, an alias or an
// ODBC data source directly.
class QueryTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The helper can only return from itself, so the skip or failure it records must be tested
    // here, or the set-up would go on without a back end.
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FTable = FDb->Table("QPEOPLE");
    TTable t(nullptr);
    t.SetDatabaseName(u"TESTDB");
    t.SetTableName(FTable);
    // The key numbers the rows in the order they are appended: Meier 1, Özdemir 2, Adler 3, Ötzi
    // 4. Tests rely on this, both in ORDER BY ID and in looking up ID 3.
    t.FieldDefs().Add(u"ID", ftAutoInc);
    t.FieldDefs().Add(u"NAME", ftString, 20);
    t.FieldDefs().Add(u"CITY", ftString, 20);
    t.CreateTable();
    t.Open();
    const std::vector<std::pair<const char16_t*, const char16_t*>> rows = {
        {u"Meier", u"Berlin"}, {u"Özdemir", u"Köln"}, {u"Adler", u"Berlin"}, {u"Ötzi", u"Bozen"}};
    for (const auto& [name, city] : rows) {
      t.Append();
      t.FieldByName(u"NAME")->SetAsString(name);
      t.FieldByName(u"CITY")->SetAsString(city);
      t.Post();
    }
  }

  // Returns a closed query, so a test can set parameters or the one-way mode first. Each PEOPLE in
  // the text becomes the real table name; the match is by case, so write it in capitals.
  std::unique_ptr<TQuery> NewQuery(const String& sql) {
    auto q = std::make_unique<TQuery>(nullptr);
    q->SetDatabaseName(u"TESTDB");
    q->SQL()->SetText(StringReplace(sql, u"PEOPLE", FTable, rfReplaceAll));
    return q;
  }

  // Moves the cursor: it starts again with First and leaves the dataset at its end. On a one-way
  // query that means another run of the statement.
  static std::vector<String> Names(TDataSet& ds) {
    std::vector<String> names;
    for (ds.First(); !ds.GetEOF(); ds.Next()) names.push_back(ds.FieldByName(u"NAME")->GetAsString());
    return names;
  }

  // Outlives the tables and queries of a test, which are locals of its body and so are destroyed
  // before the fixture.
  std::unique_ptr<TTestDatabase> FDb;
  String FTable;
};

TEST_P(QueryTest, ParametersBindAndSurviveANewText) {
  auto q = NewQuery(u"SELECT ID, NAME FROM PEOPLE WHERE CITY = :city ORDER BY ID");
  // Parameters exist as soon as the text is set, before any open. The lookup below finds :city
  // under CITY, so case does not matter.
  ASSERT_EQ(q->Params().Count(), 1);
  q->ParamByName(u"CITY").SetAsString(u"Berlin");
  q->Open();
  EXPECT_EQ(Names(*q), (std::vector<String>{u"Meier", u"Adler"}));
  EXPECT_EQ(q->GetRecordCount(), 2);
  q->Close();
  q->ParamByName(u"city").SetAsString(u"Köln");
  q->Open();
  EXPECT_EQ(Names(*q), (std::vector<String>{u"Özdemir"}));
  // A new text closes the query and keeps the values of the parameters it still names.
  q->SQL()->SetText(StringReplace(u"SELECT NAME FROM PEOPLE WHERE CITY = :city OR ID = :id ORDER BY NAME", u"PEOPLE",
                                  FTable, rfReplaceAll));
  EXPECT_FALSE(q->GetActive());
  ASSERT_EQ(q->Params().Count(), 2);
  EXPECT_EQ(q->ParamByName(u"city").GetAsString(), u"Köln");
  // Köln, kept from the old text, finds Özdemir, and ID 3 finds Adler; ordering by name puts Adler
  // first.
  q->ParamByName(u"id").SetAsInteger(3);
  q->Open();
  EXPECT_EQ(Names(*q), (std::vector<String>{u"Adler", u"Özdemir"}));
  EXPECT_THROW(q->ParamByName(u"nosuch"), EDatabaseError);
}

TEST_P(QueryTest, UpperFoldsLikeThePlatform) {
  auto q = NewQuery(u"SELECT NAME FROM PEOPLE WHERE Upper(NAME) like 'Ö%' ORDER BY ID");
  q->Open();
  EXPECT_EQ(Names(*q), (std::vector<String>{u"Özdemir", u"Ötzi"}));
}

TEST_P(QueryTest, ExecSqlChangesRowsAndResultsAreReadOnly) {
  auto update = NewQuery(u"UPDATE PEOPLE SET CITY = :to WHERE CITY = :from");
  update->ParamByName(u"to").SetAsString(u"Bonn");
  update->ParamByName(u"from").SetAsString(u"Berlin");
  update->ExecSQL();
  // Meier and Adler are the two rows in Berlin.
  EXPECT_EQ(update->RowsAffected(), 2);
  auto q = NewQuery(u"SELECT NAME, CITY FROM PEOPLE WHERE CITY = 'Bonn'");
  q->Open();
  EXPECT_EQ(q->GetRecordCount(), 2);
  EXPECT_FALSE(q->GetCanModify());
  EXPECT_THROW(q->Edit(), EDatabaseError);
  // Results filter and find like tables.
  q->SetFilter(u"NAME = 'Ad*'");
  q->SetFiltered(true);
  EXPECT_EQ(Names(*q), (std::vector<String>{u"Adler"}));
}

TEST_P(QueryTest, UniDirectionalReadsForwardHoldingOneRow) {
  auto q = NewQuery(u"SELECT NAME, CITY FROM PEOPLE WHERE CITY <> :not ORDER BY ID");
  q->ParamByName(u"not").SetAsString(u"Bozen");
  q->SetUniDirectional(true);
  q->Open();
  // The mode is fixed while the query is open; changing it needs a Close first.
  EXPECT_THROW(q->SetUniDirectional(false), EDatabaseError);
  // A value given after opening changes nothing until the query opens again.
  q->ParamByName(u"not").SetAsString(u"Berlin");
  // The total is unknown without reading to the end, so the count is -1 rather than the rows seen
  // so far.
  EXPECT_EQ(q->GetRecordCount(), -1);
  std::size_t held = 0;
  std::vector<String> names;
  for (q->First(); !q->GetEOF(); q->Next()) {
    names.push_back(q->FieldByName(u"NAME")->GetAsString());
    // Takes the peak over the whole walk, since a count taken only at the end would not show rows
    // piling up on the way.
    held = std::max(held, q->GetHandle()->HeldRows());
  }
  EXPECT_EQ(names, (std::vector<String>{u"Meier", u"Özdemir", u"Adler"}));
  EXPECT_LE(held, 2u);
  // First runs the query again; a bookmark behind the walk is found again the same way.
  q->First();
  EXPECT_EQ(q->FieldByName(u"NAME")->GetAsString(), u"Meier");
  q->Next();
  const TBookmark second = q->GetBookmark();
  q->Last();
  EXPECT_EQ(q->FieldByName(u"NAME")->GetAsString(), u"Adler");
  // Last has walked past row 2 to row 3, and a one-way result cannot step back, so reaching the
  // bookmark takes a fresh run.
  q->GotoBookmark(second);
  EXPECT_EQ(q->FieldByName(u"CITY")->GetAsString(), u"Köln");
  EXPECT_EQ(q->GetRecNo(), 2);
  EXPECT_EQ(Names(*q), (std::vector<String>{u"Meier", u"Özdemir", u"Adler"}));
  // The dataset's filter holds as rows stream past it.
  q->SetFilter(u"CITY = 'Berlin'");
  q->SetFiltered(true);
  EXPECT_EQ(Names(*q), (std::vector<String>{u"Meier", u"Adler"}));
  q->SetFiltered(false);
  q->Close();
  // Only now does Berlin take effect: the condition drops Meier and Adler and lets Ötzi in.
  q->Open();
  EXPECT_EQ(Names(*q), (std::vector<String>{u"Özdemir", u"Ötzi"}));
  // An empty result.
  q->Close();
  q->SQL()->SetText(StringReplace(u"SELECT NAME FROM PEOPLE WHERE CITY = :not", u"PEOPLE", FTable, rfReplaceAll));
  q->ParamByName(u"not").SetAsString(u"Nirgendwo");
  q->Open();
  EXPECT_TRUE(q->GetEOF());
  EXPECT_TRUE(Names(*q).empty());
}

TEST_P(QueryTest, BadSqlRaisesTheBackEndsMessage) {
  auto q = NewQuery(u"SELEKT NAME FROM PEOPLE");
  try {
    q->Open();
    ADD_FAILURE() << "opened";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), EngineErrorSql);
    EXPECT_NE(StringToUtf8(e.Message()).find("SELEKT"), std::string::npos) << StringToUtf8(e.Message());
  }
  EXPECT_FALSE(q->GetActive());
  // A failed open must also detach the query from its database, not just leave it inactive.
  EXPECT_EQ(FDb->Database().DataSetCount(), 0);
}

TEST_P(QueryTest, LostConnectionClosesTheTableWithNothingHalfPosted) {
  if (GetParam() != "mariadb") GTEST_SKIP() << "only a server connection can be lost";
  TTable t(nullptr);
  t.SetDatabaseName(u"TESTDB");
  t.SetTableName(FTable);
  t.Open();
  // Shares the TESTDB connection with the open table, so the id it reads is the one the table
  // depends on.
  auto id = NewQuery(u"SELECT CONNECTION_ID() AS CID");
  id->Open();
  const long long connection = id->Fields()[0]->GetAsLargeInt();
  id->Close();
  // Another connection ends ours while a record is being edited.
  TDatabase killer(nullptr);
  killer.SetDatabaseName(u"KILLER");
  killer.SetDriverName(u"ODBC");
  killer.Params()->Add(u"ODBC DSN=" + orv::test::MariaDbConnectionString());
  killer.Open();
  // The edit starts before the KILL, which makes Post the call that meets the dead connection.
  t.Edit();
  t.FieldByName(u"NAME")->SetAsString(u"Geändert");
  killer.Execute(u"KILL " + IntToStr(connection));
  try {
    t.Post();
    ADD_FAILURE() << "posted";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), EngineErrorConnectionLost) << StringToUtf8(e.Message());
    EXPECT_FALSE(e.Message().empty());
  }
  EXPECT_FALSE(t.GetActive());
  TTable check(nullptr);
  // Reads through the surviving connection. The first row still being Meier shows that the edit
  // never reached the server.
  check.SetDatabaseName(u"KILLER");
  check.SetTableName(FTable);
  check.Open();
  EXPECT_EQ(Names(check).front(), u"Meier");
}

// The back end's name becomes the suffix of each test name, so it may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(BackEnds, QueryTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const auto& info) { return info.param; });

// Each parameter outside quotes becomes one question mark, and its name is added to the list at
// that position. A name used twice is therefore listed twice, as in A=:a and B=:a. A double colon
// is a cast and stays, and a doubled quote does not end the text, so :no in 'it''s :no' is left
// alone.
TEST(QueryParamsTest, ParseSqlFindsParametersOutsideQuotes) {
  struct Case {
    const char16_t* Sql;
    const char16_t* Text;
    std::vector<String> Names;
  };
  const Case cases[] = {
      {u"SELECT * FROM T WHERE A = :a AND B = :b2", u"SELECT * FROM T WHERE A = ? AND B = ?", {u"a", u"b2"}},
      {u"SELECT ':x', \":y\" FROM T WHERE C = :c", u"SELECT ':x', \":y\" FROM T WHERE C = ?", {u"c"}},
      {u"SELECT '10:30', X::text FROM T", u"SELECT '10:30', X::text FROM T", {}},
      {u"UPDATE T SET A=:a WHERE B=:a", u"UPDATE T SET A=? WHERE B=?", {u"a", u"a"}},
      {u"SELECT 'it''s :no' FROM T", u"SELECT 'it''s :no' FROM T", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Sql));
    std::vector<String> order;
    EXPECT_EQ(TParams::ParseSQL(c.Sql, order), c.Text);
    EXPECT_EQ(order, c.Names);
  }
}

class SessionTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes running side by side off each other's files.
  std::string File(const std::string& name) {
    const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/platform/data/engine";
    std::filesystem::create_directories(dir);
    return (dir / (name + "-" + std::to_string(getpid()))).string();
  }
};

TEST_F(SessionTest, AliasesNameFilesAndDataSources) {
  orv::test::UseEngineOdbcFiles();
  const std::string file = File("alias.sqlite");
  // A leftover file would make the later check that it exists prove nothing.
  std::filesystem::remove(file);
  Session()->AddStandardAlias(u"PeopleDB", Utf8ToString(file));
  TStringList names;
  Session()->GetAliasNames(&names);
  EXPECT_GE(names.IndexOf(u"PeopleDB"), 0);
  if (orv::test::HaveMariaDb()) {
    EXPECT_GE(names.IndexOf(Utf8ToString(orv::test::kTestDataSource)), 0);
    // A name beyond ASCII is listed as the driver manager's own tool lists it, and opens.
    const String utf8Name = Utf8ToString(orv::test::kTestDataSourceUtf8);
    EXPECT_GE(names.IndexOf(utf8Name), 0);
    FILE* tool = popen("odbcinst -q -s 2>/dev/null", "r");
    ASSERT_NE(tool, nullptr);
    std::string listed;
    char buffer[4096];
    // Reads until the pipe gives nothing more, as one read may return only part of the list.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, tool)) > 0;) listed.append(buffer, n);
    pclose(tool);
    EXPECT_NE(listed.find("[" + StringToUtf8(utf8Name) + "]"), std::string::npos) << listed;
    TQuery q(nullptr);
    q.SetDatabaseName(utf8Name);
    q.SQL()->SetText(u"SELECT 1 AS N");
    q.Open();
    EXPECT_EQ(1, q.FieldByName(u"N")->GetAsInteger());
  }
  {
    // The inner block ends the table's life before the checks below, which expect its temporary
    // database to be gone and the file to remain.
    TTable t(nullptr);
    t.SetDatabaseName(u"PeopleDB");
    t.SetTableName(u"T");
    t.FieldDefs().Add(u"ID", ftAutoInc);
    t.CreateTable();
    t.Open();
    t.Append();
    t.Post();
    EXPECT_FALSE(t.Database()->IsSQLBased());
    EXPECT_TRUE(t.Database()->GetTemporary());
  }
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(Session()->FindDatabase(u"PeopleDB"), nullptr);  // the temporary database went with its table
  Session()->DeleteAlias(u"PeopleDB");
  std::filesystem::remove(file);
  // Comes after the file checks and the clean-up, so those run even without a server.
  if (!orv::test::HaveMariaDb()) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server: its data source is not tried";
  // A data source of the driver manager opens as a database of its own.
  TQuery q(nullptr);
  q.SetDatabaseName(Utf8ToString(orv::test::kTestDataSource));
  q.SQL()->SetText(u"SELECT 1 AS ONE");
  q.Open();
  EXPECT_EQ(q.Fields()[0]->GetAsInteger(), 1);
  EXPECT_TRUE(q.Database()->IsSQLBased());
}

TEST_F(SessionTest, AFileThatIsNoDatabaseIsRefusedWithItsName) {
  const std::string file = File("garbage") + ".db";
  // The stream is a temporary that closes at the end of this statement, so all 4096 bytes are
  // written before the table opens the file.
  std::ofstream(file) << std::string(4096, 'x');
  TTable t(nullptr);
  // The path itself serves as the database name, without an alias.
  t.SetDatabaseName(Utf8ToString(file));
  t.SetTableName(u"T");
  try {
    t.Open();
    ADD_FAILURE() << "opened";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), EngineErrorNotADatabase);
    EXPECT_NE(StringToUtf8(e.Message()).find("garbage-" + std::to_string(getpid()) + ".db"), std::string::npos) << StringToUtf8(e.Message());
  }
  EXPECT_FALSE(t.GetActive());
  std::filesystem::remove(file);
}

}  // namespace
