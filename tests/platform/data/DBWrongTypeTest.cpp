// A value that is no value of its field's type (a logical field given
// "vielleicht", a time field "25:61:00", a date field "abc", a number field a
// word) is refused naming the value and the field, before anything is
// stored: through a QBE change or insert, an SQL UPDATE on local tables and
// the field itself. The tables are made by python3-dbf, a pxlib program and
// sqlite3, and stay byte for byte as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/data/DBEngineCalls.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/DataTestSupport.h"
#include "tests/support/RunCommand.h"
#include "tests/support/Services.h"

namespace {

namespace fs = std::filesystem;

// Checks that a badly typed value is refused on each write path and that a well typed one is
// stored, against three tables built afresh for every test. SetUp writes a dBase, a Paradox and an
// SQLite table and opens two databases, one over the folder for the first two and one over the
// SQLite file. Each write goes through Qbe or Refusal, which turn an engine result or an exception
// into message text. Stored then reads record 1 back through SQL, and Files compares the whole
// folder byte for byte.
class WrongTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0 ||
        std::system("sqlite3 -version >/dev/null 2>&1") != 0)
      ORV_SKIP_WITHOUT_TOOL() << "python3-dbf or sqlite3 is not installed";
    FDir = orv::test::FreshTestFolder("orv_wrongtype");
    // The shell strips the double quotes, so the Python code keeps to single ones. Record 1 is the
    // one the tests change and read back; AKTIV starts as true in all three tables.
    Run("/usr/bin/python3 -W ignore -c \"import dbf, datetime; "
        "t = dbf.Table('kunden.dbf', 'nr N(4,0); aktiv L; seit D; menge N(6,0)', dbf_type='db3', codepage='cp1252'); "
        "t.open(dbf.READ_WRITE); t.append((1, True, datetime.date(2024, 1, 1), 5)); "
        "t.append((2, False, datetime.date(2024, 1, 2), 7)); t.close()\"");
    // ZEIT in milliseconds of the day: 08:00:00 and 09:30:00.
    Run("printf '1\\t1\\t28800000\\t2024-01-01\\n2\\t0\\t34200000\\t2024-01-02\\n' | '" ORV_PXTABLE
        "' write termine.db 1252 0 NR:I:4 AKTIV:L:1 ZEIT:T:4 SEIT:D:4");
    // sqlite3 creates the database file but not its folder.
    fs::create_directories(FDir / "sqlite");
    Run("sqlite3 sqlite/werte.sqlite \"CREATE TABLE werte (NR INTEGER PRIMARY KEY, AKTIV BOOLEAN, ZEIT TIME, SEIT DATE,"
        " MENGE INTEGER); INSERT INTO werte VALUES (1, 1, '08:00:00', '2024-01-01', 5), (2, 0, '09:30:00', '2024-01-02', 7);\"");
    FLocal = std::make_unique<TDatabase>(nullptr);
    // The process number keeps the names of test processes running side by side apart.
    FLocal->SetDatabaseName(u"WRONGTYPE_" + IntToStr(static_cast<int>(getpid())));
    FLocal->SetDriverName(u"STANDARD");
    FLocal->Params()->Add(u"PATH=" + Utf8ToString(FDir.string()));
    FLocal->Open();
    FSqlite = std::make_unique<TDatabase>(nullptr);
    // No driver is named here: the path of the file serves as the database name.
    FSqlite->SetDatabaseName(Utf8ToString((FDir / "sqlite" / "werte.sqlite").string()));
    FSqlite->Open();
  }
  void TearDown() override {
    // Both databases are closed before their files are deleted. TearDown also runs after a skipped
    // SetUp, when both pointers are still null.
    FSqlite.reset();
    FLocal.reset();
    fs::remove_all(FDir);
  }
  void Run(const std::string& command) {
    std::string output;
    // The assertion leaves only Run, not SetUp, but its fatal failure keeps the test body from
    // starting. The folder stands in single quotes, so its path must not contain one.
    ASSERT_TRUE(RunCommand("cd '" + FDir.string() + "' && " + command, output)) << output;
  }
  // Keyed by path relative to FDir and read in binary, so a file that appears, vanishes or differs
  // in one byte makes two snapshots unequal. The SQLite file in the subfolder is included.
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
  // The message a QBE query is refused with; empty where it ran (its rows in `rows`).
  static std::string Qbe(TDatabase& db, const std::string& qbe, int* rows = nullptr) {
    hEngineStmt statement = nullptr;
    EXPECT_EQ(EngineQueryAlloc(&db, eqlQBE, statement), EngineErrorNone);
    TEngineResult result = EngineQueryPrepare(statement, qbe);
    std::unique_ptr<TEngineCursor> cursor;
    // Execution is tried only after a successful prepare, so `result` keeps the first error and
    // one exit serves both steps.
    if (result == EngineErrorNone) {
      TFieldDefs defs(nullptr);
      result = EngineQueryExecute(statement, defs, cursor);
    }
    std::vector<TDataValue> row;
    if (rows) *rows = 0;
    while (rows && cursor && cursor->Next() && cursor->ReadCurrent(row)) ++*rows;
    // The cursor goes before the statement it came from.
    cursor.reset();
    EngineQueryFree(statement);
    if (result == EngineErrorNone) return std::string();
    try {
      // The engine reports by result code; raising it is how the message text is obtained. Should
      // nothing be raised, the "?" below contains neither value nor field, and the caller's check
      // fails.
      EngineRaiseResult(result);
    } catch (const EDBEngineError& e) {
      return StringToUtf8(e.Message());
    }
    return "?";
  }
  // An empty return means that `work` raised nothing; the search for the value in it then fails,
  // so a missing refusal cannot pass unnoticed.
  static std::string Refusal(const std::function<void()>& work) {
    try {
      work();
    } catch (const EDatabaseError& e) {
      return StringToUtf8(e.Message());
    }
    return std::string();
  }
  // A value of the first record as the connection reads it.
  static std::string Stored(TDatabase& db, const std::string& table, const std::string& field) {
    auto s = db.Connection()->Prepare(Utf8ToString("SELECT " + field + " FROM " + table + " WHERE NR = 1"));
    if (!s->Step()) return "none";
    const TDataValue v = s->Column(0);
    // Numbers and logicals come out with six decimals, so true reads "1.000000" and false
    // "0.000000".
    return v.IsString() ? StringToUtf8(v.Str()) : v.IsNull() ? "NULL" : std::to_string(v.ToFloat());
  }
  fs::path FDir;
  std::unique_ptr<TDatabase> FLocal, FSqlite;
};

TEST_F(WrongTypeTest, AValueOfTheWrongTypeIsRefusedNamingFieldAndValueAndNothingIsStored) {
  struct {
    const char* Table;
    const char* Field;
    const char* Value;
    bool Sql;  // through an SQL UPDATE too (the local tables' own check)
  } const cases[] = {
      {"kunden", "AKTIV", "vielleicht", true}, {"kunden", "AKTIV", "ja", true},
      {"kunden", "AKTIV", "X", true},          {"kunden", "SEIT", "abc", true},
      {"kunden", "MENGE", "zwoelf", true},     {"termine", "AKTIV", "ja", true},
      {"termine", "ZEIT", "25:61:00", true},   {"termine", "ZEIT", "abc", true},
      {"termine", "SEIT", "abc", true},        {"werte", "AKTIV", "vielleicht", false},
      {"werte", "ZEIT", "25:61:00", false},    {"werte", "ZEIT", "abc", false},
      {"werte", "SEIT", "abc", false},         {"werte", "MENGE", "zwoelf", false},
  };
  // Taken once before all cases, so each case is compared with the files as SetUp left them.
  const auto files = Files();
  for (const auto& c : cases) {
    const std::string table = c.Table, field = c.Field, value = c.Value;
    SCOPED_TRACE(table + "." + field + " = " + value);
    TDatabase& db = table == "werte" ? *FSqlite : *FLocal;
    const std::string before = Stored(db, table, field);
    // The search is case-sensitive: a message has to show AKTIV in capitals, as the case table
    // spells it, although kunden.dbf was declared with lower-case names.
    auto named = [&](const std::string& message) {
      EXPECT_NE(message.find(value), std::string::npos) << message;
      EXPECT_NE(message.find(field), std::string::npos) << message;
    };
    named(Qbe(db, "Query\r\n" + table + " | NR | " + field + " |\r\n | 1 | changeto " + value + " |\r\nEndQuery"));
    // The tables hold only NR 1 and 2, so a refusal of record 9 cannot come from a duplicate key.
    named(Qbe(db, "Query\r\n" + table + " | NR | " + field + " |\r\nInsert | 9 | " + value + " |\r\nEndQuery"));
    if (c.Sql)
      named(Refusal([&] {
        db.Execute(Utf8ToString("UPDATE " + table + " SET " + field + " = '" + value + "' WHERE NR = 1"));
      }));
    TTable t(nullptr);
    t.SetDatabaseName(db.GetDatabaseName());
    t.SetTableName(Utf8ToString(table));
    t.Open();
    t.Edit();
    named(Refusal([&] { t.FieldByName(Utf8ToString(field))->SetAsString(Utf8ToString(value)); }));
    // The refused assignment leaves the table in edit state; Cancel ends that without posting.
    t.Cancel();
    t.Close();
    EXPECT_EQ(Stored(db, table, field), before);
    // Compared inside EXPECT_TRUE so that a failure does not print the binary contents.
    EXPECT_TRUE(Files() == files) << "a file changed";
  }
}

// The values of those types a query gives are stored as such.
TEST_F(WrongTypeTest, LogicalAndTimeValuesOfAQueryAreStored) {
  // Every case differs from the value stored before it, so a change that did nothing would show:
  // kunden.AKTIV goes from true to false and back to true, and termine.ZEIT from 08:00:00 to 7:05,
  // which reads back padded as 07:05:00.
  struct {
    TDatabase* Db;
    const char* Table;
    const char* Field;
    const char* Value;
    const char* Stored;
  } const cases[] = {
      {FLocal.get(), "kunden", "AKTIV", "false", "0.000000"},  {FLocal.get(), "kunden", "AKTIV", "\"True\"", "1.000000"},
      {FLocal.get(), "termine", "AKTIV", "f", "0.000000"},     {FLocal.get(), "termine", "ZEIT", "7:05", "07:05:00"},
      {FSqlite.get(), "werte", "AKTIV", "false", "0.000000"},  {FSqlite.get(), "werte", "ZEIT", "23:59:59", "23:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Table) + "." + c.Field + " = " + c.Value);
    EXPECT_EQ(Qbe(*c.Db, "Query\r\n" + std::string(c.Table) + " | NR | " + c.Field + " |\r\n | 1 | changeto " + c.Value +
                             " |\r\nEndQuery"),
              "");
    EXPECT_EQ(Stored(*c.Db, c.Table, c.Field), c.Stored);
    // A condition finds the record by the value stored.
    int rows = 0;
    EXPECT_EQ(Qbe(*c.Db, "Query\r\n" + std::string(c.Table) + " | NR | " + c.Field + " |\r\n | 1 | Check " + c.Value +
                             " |\r\nEndQuery", &rows),
              "");
    EXPECT_EQ(rows, 1);
  }
}

}  // namespace
