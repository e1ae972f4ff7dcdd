// What local tables refuse stores nothing: a statement the files refuse at
// its n-th record, and QBE texts that are not valid, leave every table file
// byte for byte as it was and the connection reading what it read before.
// The tables are made by python3-dbf, a pxlib program and sqlite3.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/data/DBEngineCalls.h"
#include "platform/data/DBTables.h"
#include "tests/platform/data/DataTestSupport.h"
#include "tests/support/RunCommand.h"
#include "tests/support/Services.h"

namespace {

namespace fs = std::filesystem;

bool RefusalToolsThere() {
  return std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") == 0 &&
         std::system("sqlite3 -version >/dev/null 2>&1") == 0;
}

class LocalRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = orv::test::FreshTestFolder("orv_refused");
  }
  void TearDown() override {
    FDb.reset();
    fs::remove_all(FDir);
  }
  void Run(const std::string& command) {
    std::string output;
    ASSERT_TRUE(RunCommand("cd '" + FDir.string() + "' && " + command, output)) << output;
  }
  void Python(const std::string& script) {
    std::ofstream(FDir / "make.py") << script;
    Run("/usr/bin/python3 -W ignore make.py && rm make.py");
  }
  // The folder's tables through a connection of its own.
  std::unique_ptr<TDatabase> Local() {
    auto db = std::make_unique<TDatabase>(nullptr);
    db->SetDatabaseName(u"REFUSED_" + IntToStr(static_cast<int>(getpid())) + u"_" + IntToStr(++FOpened));
    db->SetDriverName(u"STANDARD");
    db->Params()->Add(u"PATH=" + Utf8ToString(FDir.string()));
    db->Open();
    return db;
  }
  // Every file below the folder, with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(FDir)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      files[fs::relative(e.path(), FDir).string()] =
          std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return files;
  }
  // What the connection reads: a row a line, its values joined by "|".
  static std::vector<std::string> Rows(TDatabase& db, const String& sql) {
    std::vector<std::string> rows;
    auto statement = db.Connection()->Prepare(sql);
    while (statement->Step()) {
      std::string line;
      for (int i = 0; i < statement->ColumnCount(); ++i) {
        const TDataValue v = statement->Column(i);
        line += i ? "|" : "";
        if (v.IsInt() || v.IsBool()) line += std::to_string(v.Int());
        else if (v.IsString()) line += StringToUtf8(v.Str());
        else if (v.IsFloat()) line += std::to_string(v.Float());
        else if (v.IsDecimal()) line += StringToUtf8(v.DecimalText());
        else if (!v.IsNull()) line += "?";
      }
      rows.push_back(line);
    }
    return rows;
  }
  fs::path FDir;
  std::unique_ptr<TDatabase> FDb;
  int FOpened = 0;
};

// A statement refused for its n-th record (a number too wide for its field,
// a text too long, a character the code page lacks, a field the engine does
// not write) changes no record of the file and none on the connection, the
// records before the refused one neither; so does a transaction refused for
// its second table. A statement after them writes as if they never ran.
TEST_F(LocalRefusalTest, AStatementRefusedAtItsNthRecordLeavesFilesAndConnectionAsTheyWere) {
  if (!RefusalToolsThere()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf or sqlite3 is not installed";
  Python("import dbf\n"
         "t = dbf.Table('bestell.dbf', 'knr N(4,0); menge N(6,0); name C(10); gen G; note M', dbf_type='vfp',"
         " codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\n"
         "for k in range(1, 14):\n"
         "    t.append((k, k * 10, 'Name %d' % k, b'OLE%d' % k, 'Notiz %d' % k))\n"
         "t.close()\n");
  std::string rows;
  for (int k = 1; k <= 13; ++k) rows += std::to_string(k) + "\\t" + std::to_string(k * 10) + "\\tName " + std::to_string(k) + "\\n";
  Run("printf '" + rows + "' | '" ORV_PXTABLE "' write posten.db 1252 0 KNR:I:4 MENGE:S:2 NAME:A:10");
  FDb = Local();
  const auto reading = [&] {
    std::vector<std::string> all = Rows(*FDb, u"SELECT KNR, MENGE, NAME, hex(GEN), NOTE FROM bestell ORDER BY KNR");
    for (std::string& row : Rows(*FDb, u"SELECT KNR, MENGE, NAME FROM posten ORDER BY KNR")) all.push_back(row);
    return all;
  };
  const std::vector<std::string> before = reading();
  ASSERT_EQ(before.size(), 26u);
  const auto files = Files();
  struct {
    const char16_t* Sql;
    const char16_t* Field;  // named by the refusal
  } const cases[] = {
      {u"UPDATE bestell SET MENGE = CASE WHEN KNR = 6 THEN 12345678 ELSE MENGE + 1000 END", u"MENGE"},
      {u"UPDATE bestell SET MENGE = MENGE + 1, NAME = CASE WHEN KNR = 6 THEN 'elf Zeichen' ELSE NAME END", u"NAME"},
      {u"UPDATE bestell SET NOTE = 'neu', NAME = CASE WHEN KNR = 6 THEN 'Жук' ELSE 'x' END", u"NAME"},
      {u"UPDATE bestell SET MENGE = MENGE + 1, GEN = CASE WHEN KNR = 6 THEN X'01' ELSE GEN END", u"GEN"},
      {u"INSERT INTO bestell (KNR, MENGE, NOTE) VALUES (20, 1, 'neu'), (21, 1234567, 'neu')", u"MENGE"},
      {u"UPDATE posten SET MENGE = CASE WHEN KNR = 6 THEN 40000 ELSE MENGE + 1 END", u"MENGE"},
      {u"UPDATE posten SET MENGE = MENGE + 1, NAME = CASE WHEN KNR = 6 THEN 'Жук' ELSE NAME END", u"NAME"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Sql));
    try {
      FDb->Execute(c.Sql);
      ADD_FAILURE() << "not refused";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find(c.Field), String::npos) << StringToUtf8(e.Message());
    }
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(reading(), before);
  }
  {
    SCOPED_TRACE("transaction");
    TEngineConnection& connection = *FDb->Connection();
    connection.Begin();
    FDb->Execute(u"UPDATE bestell SET MENGE = MENGE + 1, NOTE = 'neu'");
    FDb->Execute(u"UPDATE posten SET NAME = CASE WHEN KNR = 6 THEN 'Жук' ELSE 'x' END");
    EXPECT_THROW(connection.Commit(), EDatabaseError);
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(reading(), before);
  }

  FDb->Execute(u"UPDATE bestell SET MENGE = MENGE + 1, NOTE = 'neu' WHERE KNR >= 5");
  FDb->Execute(u"UPDATE posten SET MENGE = MENGE + 2 WHERE KNR >= 5");
  std::vector<std::string> expected = before;
  for (int k = 5; k <= 13; ++k) {
    const std::string name = "Name " + std::to_string(k) + "|";
    expected[k - 1] = std::to_string(k) + "|" + std::to_string(k * 10 + 1) + "|" + name +
                      before[k - 1].substr(before[k - 1].find(name) + name.size(), std::string::npos);
    expected[k - 1] = expected[k - 1].substr(0, expected[k - 1].rfind('|')) + "|neu";
    expected[12 + k] = std::to_string(k) + "|" + std::to_string(k * 10 + 2) + "|Name " + std::to_string(k);
  }
  EXPECT_EQ(reading(), expected);
  // The files hold what the connection shows.
  FDb = Local();
  EXPECT_EQ(reading(), expected);
}

// A QBE text that is not valid is refused with its line and the reason
// before anything runs, on dBASE and Paradox tables and in an SQLite file:
// every file stays as it was. Among them values that are no value of their
// field's type (a text in a number field, a number in a date field, a day
// no month has).
TEST_F(LocalRefusalTest, MalformedQbeIsRefusedWithItsLineAndStoresNothing) {
  if (!RefusalToolsThere()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf or sqlite3 is not installed";
  Python("import dbf, datetime\n"
         "t = dbf.Table('kunden.dbf', 'nr N(6,0); name C(20); city C(20); seit D', dbf_type='db3', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\n"
         "for k, city in ((1, 'Bonn'), (2, 'Trier'), (5, 'Bonn'), (6, 'Mainz')):\n"
         "    t.append((k, 'Kunde %d' % k, city, datetime.date(2024, 1, k)))\n"
         "t.close()\n");
  const std::string orders = "1\\t10\\t2024-02-01\\n5\\t7\\t2024-02-02\\n5\\t12\\t2024-02-03\\n6\\t3\\t2024-02-04\\n";
  Run("printf '" + orders + "' | '" ORV_PXTABLE "' write orders.db 1252 0 KNR:I:4 AMOUNT:N:8 DAY:D:4");
  fs::create_directories(FDir / "sqlite");
  Run("sqlite3 sqlite/q.sqlite \"CREATE TABLE kunden (NR INTEGER, NAME VARCHAR(20), CITY VARCHAR(20), SEIT DATE);"
      " CREATE TABLE orders (KNR INTEGER, AMOUNT DOUBLE, DAY DATE);"
      " INSERT INTO kunden VALUES (1, 'Kunde 1', 'Bonn', '2024-01-01'), (2, 'Kunde 2', 'Trier', '2024-01-02'),"
      " (5, 'Kunde 5', 'Bonn', '2024-01-05'), (6, 'Kunde 6', 'Mainz', '2024-01-06');"
      " INSERT INTO orders VALUES (1, 10, '2024-02-01'), (5, 7, '2024-02-02'), (5, 12, '2024-02-03'), (6, 3, '2024-02-04');\"");
  FDb = Local();
  TDatabase sqlite(nullptr);
  sqlite.SetDatabaseName(Utf8ToString((FDir / "sqlite" / "q.sqlite").string()));
  sqlite.Open();
  // The query's answer, or the message it is refused with.
  const auto run = [](TDatabase& db, const std::string& qbe, std::string& message) {
    hEngineStmt statement = nullptr;
    EXPECT_EQ(EngineQueryAlloc(&db, eqlQBE, statement), EngineErrorNone);
    TEngineResult result = EngineQueryPrepare(statement, qbe);
    std::unique_ptr<TEngineCursor> cursor;
    if (result == EngineErrorNone) {
      TFieldDefs defs(nullptr);
      result = EngineQueryExecute(statement, defs, cursor);
    }
    std::vector<TDataValue> row;
    int rows = 0;
    while (cursor && cursor->Next() && cursor->ReadCurrent(row)) ++rows;
    cursor.reset();
    EngineQueryFree(statement);
    message.clear();
    if (result != EngineErrorNone) {
      try {
        EngineRaiseResult(result);
      } catch (const EDBEngineError& e) {
        message = StringToUtf8(e.Message());
      }
    }
    return result == EngineErrorNone ? rows : -static_cast<int>(result);
  };
  // The tables are there and answer a query that is valid.
  std::string message;
  for (TDatabase* db : {FDb.get(), &sqlite}) {
    EXPECT_EQ(run(*db, "Query\r\norders | KNR | AMOUNT |\r\n | Check | > 5 |\r\nEndQuery", message), 2) << message;
    EXPECT_EQ(run(*db, "Query\r\nkunden | NR | SEIT |\r\n | Check | >= 2.1.2024 |\r\nEndQuery", message), 3) << message;
    EXPECT_EQ(run(*db, "Query\r\nkunden | NR | SEIT |\r\n | Check | > 2024-01-01 12:00 |\r\nEndQuery", message), 3) << message;
  }
  const auto files = Files();
  struct {
    const char* Qbe;  // in the 8-bit code page, as the engine's calls take it
    int Line;
  } const cases[] = {
      {"Query\r\norders | KNR | AMOUNT |\r\nDelete | | Check |\r\nEndQuery", 3},
      {"Query\r\nkunden | NR | CITY |\r\nDelete | | changeto 5 |\r\nEndQuery", 3},
      {"Query\r\norders | KNR |\r\nDelete | 5 or or 6 |\r\nEndQuery", 3},
      {"Query\r\nkunden | NR | CITY |\r\n | 1 | changeto Bonn, changeto Trier |\r\nEndQuery", 3},
      {"Query\r\nkunden | NR | NAME |\r\nInsert | 9 | Check |\r\nEndQuery", 3},
      {"Query\r\nkunden | NR | SEIT |\r\n | 1 | changeto 31.02.2024 |\r\nEndQuery", 3},
      {"Query\r\norders | KNR | AMOUNT |\r\n | Check | zw\xF6lf |\r\nEndQuery", 3},
      {"Query\r\nkunden | NR | NAME |\r\n | not not 5 | Check |\r\nEndQuery", 3},
      {"Query\r\nkunden | NR | NAME |\r\nDelete | | like |\r\nEndQuery", 3},
      {"Query\r\nkunden | NR | NAME |\r\n | Check | not like |\r\nEndQuery", 3},
      {"Query\r\nkunden | NR | NAME |\r\n | Check | > like K.. |\r\nEndQuery", 3},
      {"Query\r\norders | KNR | AMOUNT |\r\n | Check | > 5 < 10 |\r\nEndQuery", 3},
      {"Query\r\norders | KNR | AMOUNT |\r\n | Check | only |\r\nEndQuery", 3},
      {"Query\r\norders | KNR | AMOUNT |\r\nDelete | 1 | |\r\nDelet | 2 | |\r\nEndQuery", 4},
      {"Query\r\nkunden | NR | SEIT |\r\nInsert | 9 | morgen |\r\nEndQuery", 3},
      {"Query\r\norders | KNR | DAY |\r\n | 1 | changeto 7 |\r\nEndQuery", 3},
      {"Query\r\norders | KNR | AMOUNT |\r\n | 1 | changeto \"viel\" |\r\nEndQuery", 3},
      {"Query\r\n\r\nkunden | NR | NAME |\r\n | _k | Check |\r\n\r\norders | KNR | AMOUNT |\r\n | _k | >= zehn |\r\nEndQuery", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Qbe);
    for (TDatabase* db : {FDb.get(), &sqlite}) {
      SCOPED_TRACE(db == &sqlite ? "sqlite" : "dBASE and Paradox");
      EXPECT_EQ(run(*db, c.Qbe, message), -EngineErrorSql);
      EXPECT_NE(message.find("QBE-Abfrage, Zeile " + std::to_string(c.Line) + ":"), std::string::npos) << message;
      EXPECT_EQ(Files(), files);
    }
  }
  // The connections read the tables as they were.
  for (TDatabase* db : {FDb.get(), &sqlite}) {
    EXPECT_EQ(Rows(*db, u"SELECT KNR, AMOUNT FROM orders ORDER BY KNR, AMOUNT").size(), 4u);
    EXPECT_EQ(Rows(*db, u"SELECT NR, CITY FROM kunden ORDER BY NR"),
              (std::vector<std::string>{"1|Bonn", "2|Trier", "5|Bonn", "6|Mainz"}));
  }
}

}  // namespace
