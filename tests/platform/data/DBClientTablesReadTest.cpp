// Tables the engine did not make: written by the sqlite3 and mariadb
// command-line clients, then read through TTable. Key order, key search and
// ranges over the values as the clients stored them; filters on memos and
// with Nulls, set before Open; Locate; empty tables; and files the clients
// can still write after the engine made their indexes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::TTestDatabase;

namespace {

class ClientTablesTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
  }
  bool Server() const { return GetParam() == "mariadb"; }

  // Runs statements through the back end's client; answers what it printed.
  std::string Client(const std::string& sql) { return orv::test::RunClient(*FDb, sql); }

  std::string Name(const String& table) const { return StringToUtf8(table); }

  std::unique_ptr<TTable> Open(const String& table, const String& indexFields = String()) {
    return orv::test::OpenTestTable(table, indexFields);
  }

  static std::vector<int> Forward(TDataSet& ds) {
    std::vector<int> ids;
    ds.First();
    while (!ds.GetEOF() && ids.size() < 100) {
      ids.push_back(ds.FieldByName(u"ID")->GetAsInteger());
      ds.Next();
    }
    return ids;
  }
  static std::vector<int> Backward(TDataSet& ds) {
    std::vector<int> ids;
    ds.Last();
    while (!ds.GetBOF() && ids.size() < 100) {
      ids.insert(ids.begin(), ds.FieldByName(u"ID")->GetAsInteger());
      ds.Prior();
    }
    return ids;
  }
  // The IDs the client selects with a WHERE clause, in ID order.
  std::vector<int> ClientIds(const String& table, const std::string& where) {
    std::vector<int> ids;
    std::string line;
    std::istringstream out(Client("SELECT ID FROM " + Name(table) + " WHERE " + where + " ORDER BY ID;"));
    while (std::getline(out, line))
      if (!line.empty()) ids.push_back(std::stoi(line));
    return ids;
  }

  std::unique_ptr<TTestDatabase> FDb;
};

std::string Day(int y, int m, int d) { return std::to_string(static_cast<int>(EncodeDate(y, m, d))); }

// Dates as ISO text, as day numbers and both in one column; Booleans as
// "true"/"false" and as 0/1: the walk meets every row once in the order of
// the values, and key search and ranges find them.
TEST_P(ClientTablesTest, KeyOrderFollowsTheStoredValues) {
  const String table = FDb->Table("EVENTS");
  struct Case {
    const char* What;
    std::string SqliteRows;  // VALUES of (ID, D, B)
    std::string ServerRows;
  };
  const Case cases[] = {
      {"ISO text", "(1,'2024-05-03','true'),(2,'2024-05-01','false'),(3,'2024-05-02','true'),(4,NULL,'false')",
       "(1,'2024-05-03',TRUE),(2,'2024-05-01',FALSE),(3,'2024-05-02',TRUE),(4,NULL,FALSE)"},
      {"day numbers and text", "(1,'2024-05-03','true'),(2," + Day(2024, 5, 1) + ",0),(3,'2024-05-02',1),(4,NULL,'false')",
       "(1,'2024-05-03',1),(2,'2024-05-01',0),(3,'2024-05-02',1),(4,NULL,0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Client("DROP TABLE IF EXISTS " + Name(table) + "; CREATE TABLE " + Name(table) +
           " (ID INTEGER PRIMARY KEY, D DATE, B BOOLEAN); CREATE INDEX " + Name(table) + "_D ON " + Name(table) +
           " (D); INSERT INTO " + Name(table) + " VALUES " + (Server() ? c.ServerRows : c.SqliteRows) + ";");
    auto t = Open(table, u"D");
    EXPECT_EQ(Forward(*t), (std::vector<int>{4, 2, 3, 1}));
    EXPECT_EQ(Backward(*t), (std::vector<int>{4, 2, 3, 1}));
    EXPECT_EQ(t->GetRecordCount(), 4);
    ASSERT_TRUE(t->FindKey({TDataValue(EncodeDate(2024, 5, 2))}));
    EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 3);
    EXPECT_FALSE(t->FindKey({TDataValue(EncodeDate(2024, 5, 4))}));
    t->FindNearest({TDataValue(EncodeDate(2024, 5, 2) + 0.5)});
    EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 1);
    t->SetRange({TDataValue(EncodeDate(2024, 5, 1))}, {TDataValue(EncodeDate(2024, 5, 2))});
    EXPECT_EQ(t->GetRecordCount(), 2);
    EXPECT_EQ(Forward(*t), (std::vector<int>{2, 3}));
    t->CancelRange();

    t->SetIndexFieldNames(u"B");
    EXPECT_EQ(Forward(*t), (std::vector<int>{2, 4, 1, 3}));
    EXPECT_EQ(Backward(*t), (std::vector<int>{2, 4, 1, 3}));
    ASSERT_TRUE(t->FindKey({TDataValue(true)}));
    EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 1);
    t->SetRange({TDataValue(true)}, {TDataValue(true)});
    EXPECT_EQ(t->GetRecordCount(), 2);
    EXPECT_EQ(Forward(*t), (std::vector<int>{1, 3}));
  }
  if (Server()) return;
  // Stored values that tie as field values (1.5 in an INTEGER column, 2 in a
  // Boolean one): the walk goes on from the stored value, each row once.
  Client("DROP TABLE " + Name(table) + "; CREATE TABLE " + Name(table) +
         " (ID INTEGER PRIMARY KEY, Q INTEGER, B BOOLEAN); CREATE INDEX " + Name(table) + "_Q ON " + Name(table) +
         " (Q); INSERT INTO " + Name(table) + " VALUES (1,1,2),(2,1.5,0),(3,1,1),(4,2,0);");
  auto t = Open(table, u"Q");
  EXPECT_EQ(Forward(*t), (std::vector<int>{1, 3, 2, 4}));
  EXPECT_EQ(Backward(*t), (std::vector<int>{1, 3, 2, 4}));
  t->SetIndexFieldNames(u"B");
  EXPECT_EQ(Forward(*t), (std::vector<int>{2, 4, 1, 3}));
  t->SetRange({TDataValue(true)}, {TDataValue(true)});
  EXPECT_EQ(Forward(*t), (std::vector<int>{1, 3}));
}

// A memo compares as text; LIKE and '*' take their time from the text's
// length, not from the ways a pattern could be tried, and need no budget.
TEST_P(ClientTablesTest, MemoFiltersMatchLongTextsWhole) {
  const String table = FDb->Table("NOTES");
  const std::string longText = std::string(200000, 'x') + "y";
  Client("CREATE TABLE " + Name(table) + " (ID INTEGER PRIMARY KEY, NOTE " + (Server() ? "MEDIUMTEXT" : "TEXT") +
         "); INSERT INTO " + Name(table) + " VALUES (1,'abc'),(2,'Köln xyz'),(3,'" + longText + "'),(4,NULL);");
  struct Case {
    const char16_t* Filter;
    std::vector<int> Ids;
  };
  const Case cases[] = {
      {u"NOTE = 'abc'", {1}},
      {u"NOTE <> 'abc'", {2, 3}},
      {u"NOTE like '%y'", {3}},
      {u"NOTE = '*y'", {3}},
      {u"NOTE = '*öln*'", {2}},
      {u"NOTE like 'K_ln %z'", {2}},
      {u"NOTE like '%x%x%x%x%x%x%y'", {3}},
      {u"NOTE like '%x%x%x%x%x%x%z'", {}},
      {u"not (NOTE like 'a%')", {2, 3}},
      {u"Upper(NOTE) = 'ABC'", {1}},
  };
  auto t = Open(table);
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Filter));
    t->SetFiltered(false);
    t->SetFilter(c.Filter);
    t->SetFiltered(true);
    EXPECT_EQ(Forward(*t), c.Ids);
  }
}

// "not", "and" and "or" over Nulls as the client's own WHERE has them; the
// filter given before Open.
TEST_P(ClientTablesTest, FiltersFollowThreeValuedLogicLikeTheClient) {
  const String table = FDb->Table("STOCK");
  Client("CREATE TABLE " + Name(table) + " (ID INTEGER PRIMARY KEY, QTY INTEGER, NAME VARCHAR(10)); INSERT INTO " +
         Name(table) + " VALUES (1,2,'a'),(2,NULL,'b'),(3,7,NULL),(4,5,'d'),(5,NULL,NULL);");
  const char* const filters[] = {
      "not (QTY > 4)",
      "not (QTY > 4 and NAME = 'd')",
      "not (QTY > 4 or NAME = 'b')",
      "not (not (QTY < 3))",
      "QTY > 4 or not (NAME = 'a')",
      "not (QTY is null) and not (NAME <> 'a')",
  };
  for (const char* filter : filters) {
    SCOPED_TRACE(filter);
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(u"TESTDB");
    t->SetTableName(table);
    t->SetFilter(Utf8ToString(filter));
    t->SetFiltered(true);
    t->Open();
    const std::vector<int> expected = ClientIds(table, filter);
    EXPECT_EQ(Forward(*t), expected);
    EXPECT_EQ(t->GetRecordCount(), static_cast<int>(expected.size()));
  }
}

// Next and Prior on an empty table leave it at both ends and scroll nothing.
TEST_P(ClientTablesTest, EmptyTablesStayAtBothEnds) {
  const String table = FDb->Table("EMPTY");
  Client("CREATE TABLE " + Name(table) + " (ID INTEGER PRIMARY KEY, QTY INTEGER);");
  auto t = Open(table);
  int scrolls = 0;
  t->BeforeScroll = [&](TDataSet*) { ++scrolls; };
  for (const char* move : {"next", "prior", "next"}) {
    SCOPED_TRACE(move);
    if (move[0] == 'n')
      t->Next();
    else
      t->Prior();
    EXPECT_TRUE(t->GetBOF());
    EXPECT_TRUE(t->GetEOF());
  }
  EXPECT_EQ(scrolls, 0);
}

// Locate finds the first match in the current order, within the range and
// the filter, whatever kind of key and option it is given.
TEST_P(ClientTablesTest, LocateFindsTheFirstMatchInOrder) {
  const String table = FDb->Table("PEOPLE");
  Client("CREATE TABLE " + Name(table) +
         " (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), CITY VARCHAR(20), QTY INTEGER, BORN DATE); INSERT INTO " +
         Name(table) +
         " VALUES (1,'Meier','Köln',3,'1970-06-01'),(2,'Özdemir','Berlin',5,NULL),(3,'meier','Berlin',NULL,'1985-06-01'),"
         "(4,'Adler','Köln',5,'1970-06-01'),(5,'MEIER','Hamburg',7,'1990-01-01');");
  struct Case {
    const char16_t* Fields;
    std::vector<TDataValue> Values;
    TLocateOptions Options;
    int Id;  // 0: not found
  };
  const Case cases[] = {
      {u"NAME", {u"MEIER"}, {}, 5},
      {u"NAME", {u"MEIER"}, {loCaseInsensitive}, 3},  // in CITY order: Berlin, Hamburg, Köln
      {u"NAME", {u"öZD"}, {loCaseInsensitive, loPartialKey}, 2},
      {u"NAME", {u"Mei"}, {loPartialKey}, 1},
      {u"NAME", {u"Mayer"}, {loCaseInsensitive}, 0},
      {u"QTY", {5}, {}, 2},
      {u"QTY", {TDataValue()}, {}, 3},
      {u"CITY;QTY", {u"Köln", 5}, {}, 4},
      {u"BORN", {TDataValue(EncodeDate(1970, 6, 1))}, {}, 1},
      {u"BORN;NAME", {TDataValue(EncodeDate(1970, 6, 1)), u"adler"}, {loCaseInsensitive}, 4},
  };
  auto t = Open(table, u"CITY;ID");
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Fields));
    t->First();
    const bool found = t->Locate(c.Fields, c.Values, c.Options);
    EXPECT_EQ(found, c.Id != 0);
    if (found) {
      EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), c.Id);
    }
  }
  // Rows outside the range or the filter are not found.
  t->SetRange({u"Hamburg"}, {u"Köln"});
  EXPECT_FALSE(t->Locate(u"NAME", TDataValue(u"Özdemir")));
  EXPECT_TRUE(t->Locate(u"NAME", TDataValue(u"meier"), {loCaseInsensitive}));
  EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 5);
  t->CancelRange();
  t->SetFilter(u"QTY < 7");
  t->SetFiltered(true);
  EXPECT_TRUE(t->Locate(u"NAME", TDataValue(u"meier"), {loCaseInsensitive}));
  EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 1);
  EXPECT_EQ(t->Lookup(u"QTY", {7}, u"NAME").IsNull(), true);
}

// Many rows begin alike: the search asks for the first few candidates and
// finds the first match in order even where a filter or a range keeps the
// early ones out, and Latin letters beyond ASCII fold as before.
TEST_P(ClientTablesTest, LocateAmongManyAlikeFindsTheFirstShownMatch) {
  const String table = FDb->Table("MANY");
  std::string rows;
  for (int i = 1; i <= 60; ++i)
    rows += std::string(rows.empty() ? "" : ",") + "(" + std::to_string(i) + ",'" + (i % 2 ? "Kunde " : "KUNDE ") +
            std::to_string(1000 + i) + (i == 45 ? " Łódź" : i == 50 ? " ÄRGER" : "") + "')";
  Client("CREATE TABLE " + Name(table) + " (ID INTEGER PRIMARY KEY, NAME VARCHAR(30))" +
         (Server() ? " DEFAULT CHARSET=utf8mb4" : "") + "; INSERT INTO " + Name(table) + " VALUES " + rows + ";");
  auto t = Open(table, u"ID");
  struct Case {
    const char16_t* Text;
    TLocateOptions Options;
    int FirstShown;  // the filter shows IDs from this one on
    int Id;          // 0: not found
  };
  const Case cases[] = {
      {u"kunde 10", {loCaseInsensitive, loPartialKey}, 0, 1},
      {u"kunde 10", {loCaseInsensitive, loPartialKey}, 40, 40},
      {u"KUNDE 10", {loPartialKey}, 37, 38},
      {u"kunde 1045 łódź", {loCaseInsensitive}, 0, 45},
      {u"kunde 1050 ärger", {loCaseInsensitive}, 20, 50},
      {u"kunde 1050 ärger", {loCaseInsensitive}, 51, 0},
      {u"kunde 2", {loCaseInsensitive, loPartialKey}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Text) + " from " + std::to_string(c.FirstShown));
    const int firstShown = c.FirstShown;
    t->SetOnFilterRecord([firstShown](TDataSet* ds, bool& accept) {
      accept = ds->FieldByName(u"ID")->GetAsInteger() >= firstShown;
    });
    t->SetFiltered(firstShown > 0);
    t->First();
    const bool found = t->Locate(u"NAME", TDataValue(c.Text), c.Options);
    EXPECT_EQ(found, c.Id != 0);
    if (found) {
      EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), c.Id);
    }
  }
  t->SetFiltered(false);
  t->SetRange({45}, {60});
  EXPECT_TRUE(t->Locate(u"NAME", TDataValue(u"kunde"), {loCaseInsensitive, loPartialKey}));
  EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 45);
}

// Ignoring case folds the letters of every script, and the rows the back end
// is asked for first include every one the fold makes equal: a Kelvin sign
// or a long s folds to an ASCII letter that SQLite's own folding keeps apart.
TEST_P(ClientTablesTest, LocateIgnoringCaseFoldsEveryScript) {
  const String table = FDb->Table("CITIES");
  Client("CREATE TABLE " + Name(table) + " (ID INTEGER PRIMARY KEY, NAME VARCHAR(30))" +
         (Server() ? " DEFAULT CHARSET=utf8mb4" : "") + "; INSERT INTO " + Name(table) +
         " VALUES (1,'Köln'),(2,'Москва'),(3,'ΣΟΦΊΑ'),(4,'\u212Aelvin'),(5,'Wa\u017Fer'),(6,'ŁÓDŹ'),"
         "(7,'東京 😀'),(8,'kelvin');");
  auto t = Open(table, u"ID");
  struct Case {
    const char16_t* Text;
    TLocateOptions Options;
    int Id;  // 0: not found
  };
  const Case cases[] = {
      {u"москва", {loCaseInsensitive}, 2},
      {u"мос", {loCaseInsensitive, loPartialKey}, 2},
      {u"москва", {}, 0},
      {u"Мос", {loPartialKey}, 2},
      {u"σοφία", {loCaseInsensitive}, 3},
      {u"KELVIN", {loCaseInsensitive}, 4},
      {u"kel", {loCaseInsensitive, loPartialKey}, 4},
      {u"kelvin", {}, 8},
      {u"wasser", {loCaseInsensitive}, 0},
      {u"WASER", {loCaseInsensitive}, 5},
      {u"łódź", {loCaseInsensitive}, 6},
      {u"東京 😀", {loCaseInsensitive}, 7},
      {u"東", {loCaseInsensitive, loPartialKey}, 7},
      {u"köln", {loCaseInsensitive}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Text));
    t->First();
    const bool found = t->Locate(u"NAME", TDataValue(c.Text), c.Options);
    EXPECT_EQ(found, c.Id != 0);
    if (found) {
      EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), c.Id);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ClientTablesTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const auto& info) { return info.param; });

// --- the SQLite file as other programs see it

class ClientFilesTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) {
    const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/platform/data/engine";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / (std::to_string(getpid()) + "-" + name)).string();
    std::filesystem::remove(file);
    FFiles.push_back(file);
    return file;
  }
  void TearDown() override {
    for (const auto& f : FFiles) std::filesystem::remove(f);
  }
  static std::string Sqlite3(const std::string& file, const std::string& sql, int* exitCode = nullptr) {
    const std::string script = file + ".sql";
    std::ofstream(script, std::ios::binary) << sql << "\n";
    std::string output;
    FILE* pipe = popen(("sqlite3 -batch -noheader '" + file + "' < '" + script + "' 2>&1").c_str(), "r");
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    const int status = pclose(pipe);
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::filesystem::remove(script);
    return output;
  }
  std::vector<std::string> FFiles;
};

// The engine's indexes name no collation other programs lack: the client
// writes to the table and finds the file sound; the engine keeps its
// case-insensitive order over the client's rows.
TEST_F(ClientFilesTest, TheClientWritesTablesWithTheEnginesIndexes) {
  const std::string file = File("indexed.sqlite");
  {
    TTable t(nullptr);
    t.SetDatabaseName(Utf8ToString(file));
    t.SetTableName(u"T");
    t.FieldDefs().Add(u"ID", ftInteger);
    t.FieldDefs().Add(u"NAME", ftString, 20);
    t.IndexDefs().Add(u"BYNAME", u"NAME", {ixCaseInsensitive});
    t.IndexDefs().Add(u"BYNAMECASE", u"NAME", {ixUnique});
    t.CreateTable();
    t.Open();
    t.Append();
    t.FieldByName(u"ID")->SetAsInteger(1);
    t.FieldByName(u"NAME")->SetAsString(u"b");
    t.Post();
    t.Close();
  }
  int exitCode = -1;
  const std::string output = Sqlite3(file,
                                     "INSERT INTO T VALUES (2,'A'),(3,'ä'),(4,'C'),(5,'a');"
                                     "UPDATE T SET NAME = 'B' WHERE ID = 1; PRAGMA integrity_check;",
                                     &exitCode);
  EXPECT_EQ(exitCode, 0) << output;
  EXPECT_EQ(output, "ok\n");
  EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%ORV%';"), "0\n");
  TTable t(nullptr);
  t.SetDatabaseName(Utf8ToString(file));
  t.SetTableName(u"T");
  t.SetIndexName(u"BYNAME");
  t.Open();
  std::vector<String> names;
  for (t.First(); !t.GetEOF(); t.Next()) names.push_back(t.FieldByName(u"NAME")->GetAsString());
  // The index's order is the one the client walks: its NOCASE folds ASCII letters only.
  String listed;
  for (const String& name : names) listed += name + u"\n";
  EXPECT_EQ(StringToUtf8(listed), Sqlite3(file, "SELECT NAME FROM T ORDER BY NAME COLLATE NOCASE, ID;"));
  EXPECT_EQ(names, (std::vector<String>{u"A", u"a", u"B", u"C", u"ä"}));
  EXPECT_FALSE(t.FindKey({u"Ä"}));
  EXPECT_TRUE(t.FindKey({u"ä"}));
  EXPECT_EQ(t.FieldByName(u"ID")->GetAsInteger(), 3);
}

// A search that runs long lets the thread's wait hook run, which may cancel
// it: the search raises EngineErrorCancelled, never answers a row of the
// sort it broke off (the sort by the collation runs within one step), and the
// table searches as before once the hook lets it. The cases: the sort of a
// search in the collation's order, a search walking the records.
TEST_F(ClientFilesTest, AWaitHookCancelsALongSearchAndNothingElse) {
  const std::string file = File("cancel.sqlite");
  ASSERT_EQ(Sqlite3(file,
                    "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20));"
                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) "
                    "INSERT INTO T SELECT x, 'Name ' || printf('%06d', (x * 7919) % 200000) FROM c;"
                    "INSERT INTO T VALUES (200001, 'Anton'), (200002, 'Zander');"),
            "");
  struct TCase {
    const char* What;
    const char16_t* Order;  // IndexFieldNames
    std::function<bool(TTable&)> Search;
    Int64 Found;
  };
  const TCase cases[] = {
      {"first beginning with, in the collation's order", u"NAME",
       [](TTable& t) { return t.Locate(u"NAME", TDataValue(String(u"n")), {loCaseInsensitive, loPartialKey}); },
       200000},
      {"the last row, walked to record by record (a text key for a number)", u"",
       [](TTable& t) { return t.Locate(u"ID", TDataValue(String(u"200002")), {}); }, 200002},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTable t(nullptr);
    t.SetDatabaseName(Utf8ToString(file));
    t.SetTableName(u"T");
    t.SetIndexFieldNames(c.Order);
    t.Open();
    t.First();
    const Int64 start = t.FieldByName(u"ID")->GetAsInteger();
    int calls = 0;
    SetEngineWaitHook([&calls] {
      ++calls;
      return true;
    });
    bool cancelled = false;
    try {
      c.Search(t);
    } catch (const EDBEngineError& e) {
      cancelled = e.ErrorCode() == EngineErrorCancelled;
    }
    SetEngineWaitHook(nullptr);
    if (calls == 0) {
      // The machine ran the whole search before the hook's time came.
      EXPECT_FALSE(cancelled);
    } else {
      EXPECT_TRUE(cancelled);
      EXPECT_EQ(calls, 1) << "the cancelled statement asks no more";
      EXPECT_TRUE(t.GetActive());
      EXPECT_EQ(t.FieldByName(u"ID")->GetAsInteger(), start) << "the table stays on its record";
    }
    EXPECT_TRUE(c.Search(t));
    EXPECT_EQ(t.FieldByName(u"ID")->GetAsInteger(), c.Found);
  }
}

// A walk over more rows than a stretch keeps forgets the rows far behind it:
// every row is met once, in order, record numbers stay right, and the
// keyset's memory stays bounded.
TEST_F(ClientFilesTest, ALongWalkKeepsItsKeysetBounded) {
  constexpr int kRows = 70000;
  const std::string file = File("long.sqlite");
  Sqlite3(file, "CREATE TABLE T (ID INTEGER PRIMARY KEY, K INTEGER); CREATE INDEX BYK ON T (K);"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(kRows) + ") INSERT INTO T SELECT i, " + std::to_string(kRows) + " - i FROM n;");
  TTable t(nullptr);
  t.SetDatabaseName(Utf8ToString(file));
  t.SetTableName(u"T");
  t.SetIndexFieldNames(u"K");
  t.Open();
  TField* const id = t.FieldByName(u"ID");
  int expected = kRows, out = 0;
  std::size_t most = 0;
  for (t.First(); !t.GetEOF(); t.Next()) {
    if (id->GetAsInteger() != expected--) ++out;
    most = std::max(most, t.GetHandle()->KeysetBytes());
  }
  EXPECT_EQ(out, 0);
  EXPECT_EQ(expected, 0);
  EXPECT_LE(most, std::size_t{65536} * 24);
  for (int i = 0; i < 5; ++i) t.Prior();  // from the last record
  EXPECT_EQ(id->GetAsInteger(), 6);
  EXPECT_EQ(t.GetRecNo(), kRows - 5);
  t.First();
  EXPECT_EQ(id->GetAsInteger(), kRows);
  EXPECT_EQ(t.GetRecNo(), 1);
}

// Primary keys as the client declares them: SQLite keeps an INTEGER PRIMARY
// KEY as the row id itself, with no index of its own, yet it is the table's
// primary index like any other (unnamed: the order with no index chosen),
// searched and ranged on by its key.
TEST_F(ClientFilesTest, PrimaryKeysOfEveryKindAreSearchedByTheirKey) {
  using V = std::vector<TDataValue>;
  struct Case {
    const char* Name;
    const char* Create;  // rows whose NAME is a, b, c, d in the key's order
    const char* Fields;
    V Find, Missing, Nearest, Low, High;  // Find and Nearest land on c; Low..High holds b and c
  };
  const Case cases[] = {
      {"integer", "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT);"
                  "INSERT INTO T VALUES (30,'c'),(10,'a'),(40,'d'),(20,'b');",
       "ID", {30}, {25}, {25}, {20}, {30}},
      {"autoincrement", "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT);"
                        "INSERT INTO T VALUES (30,'c'),(10,'a'),(40,'d'),(20,'b');",
       "ID", {30}, {25}, {25}, {20}, {30}},
      {"table constraint", "CREATE TABLE T (ID integer NOT NULL, NAME TEXT, PRIMARY KEY (ID));"
                           "INSERT INTO T VALUES (30,'c'),(10,'a'),(40,'d'),(20,'b');",
       "ID", {30}, {25}, {25}, {20}, {30}},
      {"composite", "CREATE TABLE T (X INTEGER, Y TEXT, NAME TEXT, PRIMARY KEY (X, Y));"
                    "INSERT INTO T VALUES (2,'c','d'),(1,'c','b'),(2,'a','c'),(1,'a','a');",
       "X;Y", {2, u"a"}, {1, u"b"}, {1, u"d"}, {1, u"c"}, {2, u"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = File(std::string(c.Name) + ".sqlite");
    ASSERT_EQ(Sqlite3(file, c.Create), "");
    TTable t(nullptr);
    t.SetDatabaseName(Utf8ToString(file));
    t.SetTableName(u"T");
    t.IndexDefs().Update();
    const TIndexDef* primary = nullptr;
    for (int i = 0; i < t.IndexDefs().Count(); ++i)
      if (t.IndexDefs()[i].Options.Contains(ixPrimary)) primary = &t.IndexDefs()[i];
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->Fields, Utf8ToString(c.Fields));
    t.SetIndexName(primary->Name);
    t.Open();
    const int parts = static_cast<int>(SplitFieldNames(Utf8ToString(c.Fields)).size());
    ASSERT_EQ(t.GetIndexFieldCount(), parts);
    TField* const name = t.FieldByName(u"NAME");
    auto names = [&] {
      String all;
      for (t.First(); !t.GetEOF(); t.Next()) all += name->GetAsString();
      return all;
    };
    EXPECT_EQ(names(), u"abcd");
    EXPECT_TRUE(t.FindKey(c.Find));
    EXPECT_EQ(name->GetAsString(), u"c");
    EXPECT_FALSE(t.FindKey(c.Missing));
    t.First();
    t.FindNearest(c.Nearest);
    EXPECT_EQ(name->GetAsString(), u"c");
    t.First();
    t.SetKey();
    for (int i = 0; i < parts; ++i) t.GetIndexField(i)->SetValue(c.Find[i]);
    EXPECT_TRUE(t.GotoKey());
    EXPECT_EQ(name->GetAsString(), u"c");
    t.SetRange(c.Low, c.High);
    EXPECT_EQ(names(), u"bc");
    EXPECT_EQ(t.GetRecordCount(), 2);
    t.CancelRange();
    EXPECT_EQ(names(), u"abcd");
  }
}

// A database name opens an SQLite file by itself only when it names a
// ".sqlite" or ".db" file; any other name is the driver manager's, a path to
// an existing database file too, which then stays as it was.
TEST_F(ClientFilesTest, OnlyDatabaseFileNamesOpenAsSqliteWithoutADriver) {
  orv::test::UseEngineOdbcFiles();
  struct Case {
    const char* Name;
    bool Sqlite;
  };
  const Case cases[] = {{"plain.sqlite", true}, {"upper.DB", true}, {"other.dat", false}, {"noextension", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = File(c.Name);
    Sqlite3(file, "CREATE TABLE T (ID INTEGER PRIMARY KEY); INSERT INTO T VALUES (7);");
    const auto before = std::filesystem::last_write_time(file);
    TTable t(nullptr);
    t.SetDatabaseName(Utf8ToString(file));
    t.SetTableName(u"T");
    if (c.Sqlite) {
      t.Open();
      EXPECT_EQ(t.FieldByName(u"ID")->GetAsInteger(), 7);
      EXPECT_FALSE(t.Database()->IsSQLBased());
    } else {
      EXPECT_THROW(t.Open(), EDatabaseError);
      EXPECT_FALSE(t.GetActive());
      EXPECT_EQ(std::filesystem::last_write_time(file), before);
    }
  }
  // Named with the SQLite driver, any file is one.
  const std::string file = File("explicit.dat");
  Sqlite3(file, "CREATE TABLE T (ID INTEGER PRIMARY KEY); INSERT INTO T VALUES (9);");
  TDatabase db(nullptr);
  db.SetDatabaseName(u"EXPLICIT");
  db.SetDriverName(u"SQLITE");
  db.Params()->Add(u"DATABASE NAME=" + Utf8ToString(file));
  TTable t(nullptr);
  t.SetDatabaseName(u"EXPLICIT");
  t.SetTableName(u"T");
  t.Open();
  EXPECT_EQ(t.FieldByName(u"ID")->GetAsInteger(), 9);
}

}  // namespace
