// Tables the clients made, changed by another program while a dataset has
// them open: rows deleted under the cursor and under an edit, a column
// renamed; views, which have no row key; and the values SQLite keeps that
// other programs write (64-bit integers, dates as ISO text). Every post is
// read back with the client.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::TTestDatabase;

namespace {

class ClientChangeTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FTable = FDb->Table("WECHSEL");
    FName = StringToUtf8(FTable);
  }
  bool Server() const { return FDb->IsServer(); }
  std::string Client(const std::string& sql) { return orv::test::RunClient(*FDb, sql); }

  // Rows 1..count named "n1", "n2" ...
  void CreateRows(int count, const std::string& more = "") {
    const std::string key = Server() ? "ID INT NOT NULL PRIMARY KEY" : "ID INTEGER PRIMARY KEY";
    const std::string tail = Server() ? " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4" : "";
    std::string sql = "CREATE TABLE " + FName + " (" + key + ", NAME VARCHAR(20)" + more + ")" + tail + ";\n";
    for (int i = 1; i <= count; ++i)
      sql += "INSERT INTO " + FName + " (ID, NAME) VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');\n";
    Client(sql);
  }

  std::unique_ptr<TTable> Open(const String& table, const String& indexFields = String()) {
    return orv::test::OpenTestTable(table, indexFields);
  }

  static int Id(TDataSet& t) { return t.FieldByName(u"ID")->GetAsInteger(); }

  std::unique_ptr<TTestDatabase> FDb;
  String FTable;
  std::string FName;
};

// Walks from the current record to the end (the beginning when not
// `forward`) and answers the IDs met after it that still exist. A row read
// in a block before another program deleted it may still show; a deleted
// row the walk had not read never stops it.
std::vector<int> WalkRemaining(TDataSet& t, bool forward, const std::vector<int>& deleted) {
  std::vector<int> ids;
  for (int steps = 0; steps < 1000; ++steps) {
    forward ? t.Next() : t.Prior();
    if (forward ? t.GetEOF() : t.GetBOF()) break;
    const int id = t.FieldByName(u"ID")->GetAsInteger();
    if (std::find(deleted.begin(), deleted.end(), id) == deleted.end()) ids.push_back(id);
  }
  return ids;
}

// Another program deletes rows around the cursor and the row it is on: the
// walk goes on over the rows that remain in both directions, and stops at
// either end only there.
TEST_P(ClientChangeTest, RowsDeletedByAnotherProgramArePassedOverBothWays) {
  CreateRows(8);
  auto t = Open(FTable);
  t->First();
  t->Next();
  t->Next();
  ASSERT_EQ(Id(*t), 3);
  std::vector<int> deleted = {2, 3, 5};
  Client("DELETE FROM " + FName + " WHERE ID IN (2, 3, 5);");
  EXPECT_EQ(WalkRemaining(*t, true, deleted), (std::vector<int>{4, 6, 7, 8}));
  EXPECT_EQ(WalkRemaining(*t, false, deleted), (std::vector<int>{7, 6, 4, 1}));
  EXPECT_EQ(Id(*t), 1);

  // The first rows and the last go while the cursor stands between them.
  ASSERT_TRUE(t->Locate(u"ID", TDataValue(6)));
  deleted.insert(deleted.end(), {1, 4, 7, 8});
  Client("DELETE FROM " + FName + " WHERE ID IN (1, 4, 7, 8);");
  EXPECT_EQ(WalkRemaining(*t, true, deleted), std::vector<int>{});
  ASSERT_TRUE(t->Locate(u"ID", TDataValue(6)));
  EXPECT_EQ(WalkRemaining(*t, false, deleted), std::vector<int>{});

  // Read again, the keyset holds what remains.
  t->Refresh();
  EXPECT_EQ(t->GetRecordCount(), 1);
  t->Last();
  EXPECT_EQ(Id(*t), 6);
  t->Prior();
  EXPECT_TRUE(t->GetBOF());
}

// The same in the order of another index, whose stretch the walk grows from
// either end.
TEST_P(ClientChangeTest, DeletedRowsArePassedOverInAnIndexOrder) {
  CreateRows(300, ", K INTEGER");
  Client("UPDATE " + FName + " SET K = 1000 - ID;");
  auto t = Open(FTable, u"K");
  t->Last();  // K 999: ID 1
  for (int i = 0; i < 150; ++i) t->Prior();
  ASSERT_EQ(Id(*t), 151);
  std::vector<int> deleted;
  std::string list;
  for (int id = 1; id <= 300; ++id) {
    if (id == 151 || id % 7 == 0 || (id > 10 && id < 140) || id > 290) {
      deleted.push_back(id);
      list += (list.empty() ? "" : ", ") + std::to_string(id);
    }
  }
  Client("DELETE FROM " + FName + " WHERE ID IN (" + list + ");");
  std::vector<int> remaining;
  for (int id = 1; id <= 300; ++id)
    if (std::find(deleted.begin(), deleted.end(), id) == deleted.end()) remaining.push_back(id);
  // Towards the end of K: smaller IDs; towards its start: larger ones.
  std::vector<int> down;
  for (int id : remaining)
    if (id < 151) down.push_back(id);
  std::reverse(down.begin(), down.end());
  EXPECT_EQ(WalkRemaining(*t, true, deleted), down);
  ASSERT_EQ(Id(*t), 1);
  EXPECT_EQ(WalkRemaining(*t, false, deleted), std::vector<int>(remaining.begin() + 1, remaining.end()));
}

// A post refused because the row was deleted keeps the record in edit mode;
// Cancel then drops it and the cursor stands on the row that took its place.
TEST_P(ClientChangeTest, CancelAfterAPostRefusedForADeletedRowWorks) {
  CreateRows(5);
  auto t = Open(FTable);
  t->First();
  t->Next();
  t->Next();
  ASSERT_EQ(Id(*t), 3);
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(u"Zażółć");
  Client("DELETE FROM " + FName + " WHERE ID = 3;");
  try {
    t->Post();
    ADD_FAILURE() << "posted";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), EngineErrorRecordChanged);
  }
  EXPECT_EQ(t->GetState(), dsEdit);
  EXPECT_NO_THROW(t->Cancel());
  EXPECT_EQ(t->GetState(), dsBrowse);
  EXPECT_EQ(Id(*t), 4);
  t->Next();
  EXPECT_EQ(Id(*t), 5);
  t->Prior();
  t->Prior();
  EXPECT_EQ(Id(*t), 2);
  t->Prior();
  EXPECT_EQ(Id(*t), 1);
  EXPECT_EQ(Client("SELECT ID, NAME FROM " + FName + " ORDER BY ID;"), "1\tn1\n2\tn2\n4\tn4\n5\tn5");
}

// A column renamed by another program is missing: reading it is an error
// (never the column's name as its value), filtering on it too, and Cancel
// of an edit that could not be posted still works.
TEST_P(ClientChangeTest, AColumnRenamedByAnotherProgramIsAnError) {
  CreateRows(3, ", B VARCHAR(10)");
  Client("UPDATE " + FName + " SET B = 'x';");
  auto t = Open(FTable);
  t->Last();
  Client(Server() ? "ALTER TABLE " + FName + " CHANGE B C VARCHAR(10);"
                  : "ALTER TABLE " + FName + " RENAME COLUMN B TO C;");
  // An edit of the row cannot be written, and is dropped.
  t->Edit();
  t->FieldByName(u"B")->SetAsString(u"y");
  EXPECT_THROW(t->Post(), EDatabaseError);
  EXPECT_EQ(t->GetState(), dsEdit);
  EXPECT_NO_THROW(t->Cancel());
  EXPECT_EQ(t->GetState(), dsBrowse);
  EXPECT_EQ(t->FieldByName(u"B")->GetAsString(), u"x");

  // Reading the rows again fails rather than showing "B" in each.
  EXPECT_THROW(t->Refresh(), EDatabaseError);
  EXPECT_THROW(t->First(), EDatabaseError);
  ASSERT_TRUE(t->GetActive());

  // The filter on the missing column fails instead of keeping every row.
  t->SetFilter(u"B = 'B'");
  EXPECT_THROW(t->SetFiltered(true), EDatabaseError);
  EXPECT_EQ(Client("SELECT C FROM " + FName + " ORDER BY ID;"), "x\nx\nx");

  // A table opened now has the column by its new name.
  auto u = Open(FTable);
  EXPECT_EQ(u->FieldByName(u"C")->GetAsString(), u"x");
  EXPECT_EQ(u->FindField(u"B"), nullptr);
}

// A view has no row key: it opens with all its rows, in an index order too,
// and an edit is refused with a message that says why.
TEST_P(ClientChangeTest, AViewOpensWholeAndReadOnly) {
  CreateRows(25);
  const std::string view = FName + "_V";
  Client("DROP VIEW IF EXISTS " + view + ";\nCREATE VIEW " + view + " AS SELECT ID, NAME FROM " + FName +
         " WHERE ID > 0;");
  struct TDropView {
    TTestDatabase& Db;
    std::string View;
    ~TDropView() { orv::test::RunClient(Db, "DROP VIEW IF EXISTS " + View + ";"); }
  } drop{*FDb, view};
  auto v = Open(Utf8ToString(view));
  EXPECT_EQ(v->GetRecordCount(), 25);
  std::vector<int> ids;
  for (v->Last(); !v->GetBOF(); v->Prior()) ids.insert(ids.begin(), Id(*v));
  ASSERT_EQ(ids.size(), 25u);
  EXPECT_EQ(ids.front(), 1);
  EXPECT_EQ(ids.back(), 25);
  EXPECT_TRUE(v->Locate(u"NAME", TDataValue(u"n17"), {}));
  EXPECT_EQ(Id(*v), 17);

  EXPECT_FALSE(v->GetCanModify());
  try {
    v->Edit();
    ADD_FAILURE() << "edit of a view";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find(Utf8ToString(view)), String::npos) << StringToUtf8(e.Message());
    EXPECT_NE(e.Message().find(u"nur gelesen"), String::npos) << StringToUtf8(e.Message());
  }
  EXPECT_THROW(v->Append(), EDatabaseError);
  EXPECT_EQ(v->GetState(), dsBrowse);

  // Ordered by a text field: "n1", "n10" ... "n9".
  v->Close();
  v->SetIndexFieldNames(u"NAME");
  v->Open();
  EXPECT_EQ(v->FieldByName(u"NAME")->GetAsString(), u"n1");
  v->Next();
  EXPECT_EQ(v->FieldByName(u"NAME")->GetAsString(), u"n10");
  v->Last();
  EXPECT_EQ(v->FieldByName(u"NAME")->GetAsString(), u"n9");
  EXPECT_EQ(Client("SELECT COUNT(*) FROM " + FName + ";"), "25");
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ClientChangeTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// SQLite's own kinds of values as other programs store them.
class ClientSqliteValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDb = std::make_unique<TTestDatabase>("sqlite");
    FTable = FDb->Table("WERTE");
    FName = StringToUtf8(FTable);
  }
  std::string Client(const std::string& sql) { return orv::test::RunClient(*FDb, sql); }
  std::unique_ptr<TTable> Open() { return orv::test::OpenTestTable(FTable); }
  std::unique_ptr<TTestDatabase> FDb;
  String FTable;
  std::string FName;
};

// An INTEGER column holds 64 bits: a value past 32 bits reads, is typed back
// and written exactly; the field stays an Integer field, as callers that
// look at the type expect, and a SMALLINT keeps its range.
TEST_F(ClientSqliteValuesTest, IntegerColumnsHoldSixtyFourBits) {
  Client("CREATE TABLE " + FName + " (ID INTEGER PRIMARY KEY, N INTEGER, M INT, S SMALLINT);\n"
         "INSERT INTO " + FName + " VALUES (1, 1099511627776, -9223372036854775808, 7);");
  auto t = Open();
  TField* n = t->FieldByName(u"N");
  EXPECT_NE(dynamic_cast<TIntegerField*>(n), nullptr);
  EXPECT_EQ(n->GetDataType(), ftInteger);
  EXPECT_EQ(t->FieldByName(u"S")->GetDataType(), ftSmallint);
  EXPECT_EQ(n->GetAsString(), u"1099511627776");
  EXPECT_EQ(t->FieldByName(u"M")->GetAsString(), u"-9223372036854775808");
  t->Edit();
  n->SetAsString(n->GetAsString());
  t->FieldByName(u"M")->SetAsString(u"9223372036854775807");
  t->Post();
  EXPECT_EQ(Client("SELECT N, M, typeof(N) FROM " + FName + ";"), "1099511627776\t9223372036854775807\tinteger");
  t->Edit();
  n->SetAsString(u"1099511627777");
  t->Post();
  EXPECT_EQ(Client("SELECT N FROM " + FName + ";"), "1099511627777");
  EXPECT_THROW(n->SetAsString(u"9223372036854775808"), EDatabaseError);
  t->Edit();
  EXPECT_THROW(t->FieldByName(u"S")->SetAsInteger(40000), EDatabaseError);
  t->Cancel();

  // A query's integer columns too.
  TQuery q(nullptr);
  q.SetDatabaseName(u"TESTDB");
  q.SQL()->Add(u"SELECT N FROM " + FTable);
  q.Open();
  EXPECT_EQ(q.FieldByName(u"N")->GetAsLargeInt(), 1099511627777LL);
}

// Dates and times kept as ISO 8601 text, with "T", without seconds, with a
// fraction or a zone, read as the values they write; an edit goes back in
// the form the row holds, which sqlite3's date functions read, and a new row
// takes the form of the column.
TEST_F(ClientSqliteValuesTest, IsoDateTextsReadAndGoBackInTheirForm) {
  struct Case {
    const char* Stored;
    int Hour, Minute, Second, MSec;
    const char* Written;  // after moving the value by a day
  };
  const Case cases[] = {
      {"2024-05-01T12:30", 12, 30, 0, 0, "2024-05-02T12:30"},
      {"2024-05-01 12:30", 12, 30, 0, 0, "2024-05-02 12:30"},
      {"2024-05-01T12:30:15+02:00", 12, 30, 15, 0, "2024-05-02T12:30:15+02:00"},
      {"2024-05-01 12:30:15.123456", 12, 30, 15, 123, "2024-05-02 12:30:15.123456"},
      {"2024-05-01T12:30:00Z", 12, 30, 0, 0, "2024-05-02T12:30:00Z"},
      {"2024-05-01T12:30:00.5-01:30", 12, 30, 0, 500, "2024-05-02T12:30:00.5-01:30"},
      {"2024-05-01", 0, 0, 0, 0, "2024-05-02"},
  };
  std::string sql = "CREATE TABLE " + FName + " (ID INTEGER PRIMARY KEY, D DATETIME);\n";
  for (std::size_t i = 0; i < std::size(cases); ++i)
    sql += "INSERT INTO " + FName + " VALUES (" + std::to_string(i + 1) + ", '" + cases[i].Stored + "');\n";
  Client(sql);
  auto t = Open();
  TField* d = t->FieldByName(u"D");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Stored);
    ASSERT_FALSE(d->IsNull());
    const TDateTime expected = EncodeDateTime(2024, 5, 1, c.Hour, c.Minute, c.Second, c.MSec);
    EXPECT_NEAR(d->GetAsDateTime(), expected, 1e-8);
    // A picker's step from the value read, not from an empty field.
    t->Edit();
    d->SetAsDateTime(IncDay(d->GetAsDateTime(), 1));
    t->Post();
    const std::string id = std::to_string(t->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Client("SELECT D, typeof(D) FROM " + FName + " WHERE ID = " + id + ";"), std::string(c.Written) + "\ttext");
    t->Next();
  }
  // sqlite3 reads each back as the day it is (a zone counts towards UTC).
  EXPECT_EQ(Client("SELECT COUNT(*) FROM " + FName + " WHERE date(D) = '2024-05-02';"), std::to_string(std::size(cases)));

  // A new row takes the column's form (the first row's); a second the form
  // does not show widens it, as does a time in a column of dates.
  t->Append();
  t->FieldByName(u"ID")->SetAsInteger(100);
  d->SetAsDateTime(EncodeDateTime(2025, 1, 31, 23, 59, 0, 0));
  t->Post();
  t->Append();
  t->FieldByName(u"ID")->SetAsInteger(101);
  d->SetAsDateTime(EncodeDateTime(2025, 1, 31, 23, 59, 7, 0));
  t->Post();
  EXPECT_EQ(Client("SELECT D FROM " + FName + " WHERE ID >= 100 ORDER BY ID;"),
            "2025-01-31T23:59\n2025-01-31T23:59:07");
  t->Last();
  t->Prior();
  t->Prior();
  ASSERT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 7);
  t->Edit();
  d->SetAsDateTime(EncodeDateTime(2024, 5, 3, 12, 0, 0, 0));
  t->Post();
  EXPECT_EQ(Client("SELECT D FROM " + FName + " WHERE ID = 7;"), "2024-05-03 12:00");
}

// Dates stored as numbers read as sqlite3's date functions read them: a
// Julian day number (julianday()) as that day; a smaller number as a day
// counted from 30 December 1899, as the engine once wrote dates. Whatever a
// row held (a number, Null), a date typed into it is written as ISO text.
TEST_F(ClientSqliteValuesTest, DatesAsNumbersReadAsSqliteReadsThemAndGoBackAsText) {
  Client("CREATE TABLE " + FName + " (ID INTEGER PRIMARY KEY, D DATE, T DATETIME, H TIME);\n"
         "INSERT INTO " + FName + " VALUES (1, julianday('2024-05-01'), julianday('2024-05-01 12:30:15'), NULL),"
         " (2, 45413, 45413.5, 0.75), (3, NULL, NULL, NULL), (4, julianday('0001-01-01'), NULL, NULL),"
         " (5, julianday('9999-12-31'), '2460432.25', NULL);");
  auto t = Open();
  TField* d = t->FieldByName(u"D");
  TField* dt = t->FieldByName(u"T");
  // What the engine shows against sqlite3's own reading of the same values.
  const std::string asRead = Client("SELECT ID, COALESCE(strftime('%Y-%m-%d', D), '-'), COALESCE(strftime('%Y-%m-%d "
                                    "%H:%M:%S', T), '-') FROM " + FName + " WHERE ID <> 2 ORDER BY ID;");
  std::string shown;
  for (t->First(); !t->GetEOF(); t->Next()) {
    if (t->FieldByName(u"ID")->GetAsInteger() == 2) continue;
    shown += (shown.empty() ? "" : "\n") + std::to_string(t->FieldByName(u"ID")->GetAsInteger()) + "\t" +
             (d->IsNull() ? "-" : StringToUtf8(FormatDateTime(u"yyyy-mm-dd", d->GetAsDateTime()))) + "\t" +
             (dt->IsNull() ? "-" : StringToUtf8(FormatDateTime(u"yyyy-mm-dd hh:nn:ss", dt->GetAsDateTime())));
  }
  EXPECT_EQ(shown, asRead);
  ASSERT_TRUE(t->Locate(u"ID", TDataValue(2)));
  EXPECT_EQ(d->GetAsDateTime(), EncodeDate(2024, 5, 1));
  EXPECT_EQ(dt->GetAsDateTime(), EncodeDateTime(2024, 5, 1, 12, 0, 0, 0));
  EXPECT_EQ(t->FieldByName(u"H")->GetAsDateTime(), EncodeTime(18, 0, 0, 0));
  // Ordered, searched and filtered by those dates as sqlite3 orders and compares them.
  t->SetIndexFieldNames(u"D");
  std::string order;
  for (t->First(); !t->GetEOF(); t->Next()) order += std::to_string(t->FieldByName(u"ID")->GetAsInteger());
  EXPECT_EQ(order, "34125");  // Null first; rows 1 and 2 hold the same day
  EXPECT_TRUE(t->Locate(u"D", TDataValue(EncodeDate(2024, 5, 1))));
  EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 1);
  t->SetFilter(u"D >= '1/1/2024'");
  t->SetFiltered(true);
  EXPECT_EQ(std::to_string(t->GetRecordCount()),
            Client("SELECT COUNT(*) FROM " + FName + " WHERE ID = 2 OR date(D) >= '2024-01-01';"));
  t->SetFiltered(false);
  t->SetIndexFieldNames(u"");

  // Typed into a row of numbers, of Nulls, and into a new row: ISO text each time.
  struct Case {
    int Id;
    TDateTime Date, Stamp, Time;
    const char* Stored;
  };
  const Case cases[] = {
      {1, EncodeDate(2024, 5, 2), EncodeDateTime(2024, 5, 2, 6, 0, 0, 0), EncodeTime(7, 45, 0, 0),
       "2024-05-02\t2024-05-02 06:00:00\t07:45:00"},
      {2, EncodeDate(2003, 3, 4), EncodeDateTime(2050, 1, 1, 23, 59, 59, 500), EncodeTime(0, 0, 1, 0),
       "2003-03-04\t2050-01-01 23:59:59.5\t00:00:01"},
      {3, EncodeDate(2050, 1, 1), EncodeDateTime(1999, 12, 31, 0, 0, 0, 0), EncodeTime(12, 0, 0, 0),
       "2050-01-01\t1999-12-31 00:00:00\t12:00:00"},
      {6, EncodeDate(1900, 1, 1), EncodeDateTime(1900, 1, 1, 1, 2, 3, 0), EncodeTime(23, 59, 0, 0),
       "1900-01-01\t1900-01-01 01:02:03\t23:59:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id);
    if (c.Id == 6) {
      t->Append();
      t->FieldByName(u"ID")->SetAsInteger(c.Id);
    } else {
      ASSERT_TRUE(t->Locate(u"ID", TDataValue(c.Id)));
      t->Edit();
    }
    d->SetAsDateTime(c.Date);
    dt->SetAsDateTime(c.Stamp);
    t->FieldByName(u"H")->SetAsDateTime(c.Time);
    t->Post();
    const std::string id = std::to_string(c.Id);
    EXPECT_EQ(Client("SELECT D, T, H FROM " + FName + " WHERE ID = " + id + ";"), c.Stored);
    EXPECT_EQ(Client("SELECT typeof(D) || typeof(T) || typeof(H), date(D) = D FROM " + FName + " WHERE ID = " + id +
                     ";"),
              "texttexttext\t1");
  }
}

// A file whose index another program made in the engine's older text order
// (letters beyond Latin by their folded code point: "ё" after "я", as
// Python's sqlite3 module sorts them with its own "ORVNOCASE") stays whole:
// the engine shows its rows in the Unicode collation's order and writes new
// ones into that index in the index's own order, so both programs find the
// file intact.
TEST_F(ClientSqliteValuesTest, AnIndexInTheOlderTextOrderStaysWhole) {
  const std::string script =
      "import sqlite3, sys\n"
      "c = sqlite3.connect(sys.argv[1])\n"
      "c.create_collation('ORVNOCASE', lambda a, b: (a.lower() > b.lower()) - (a.lower() < b.lower()))\n"
      "if sys.argv[2] == 'make':\n"
      "  c.execute('CREATE TABLE " + FName + " (ID INTEGER PRIMARY KEY, NAME TEXT)')\n"
      "  c.execute('CREATE INDEX " + FName + "_name ON " + FName + " (NAME COLLATE ORVNOCASE)')\n"
      "  for i, w in enumerate(['яблоко', 'ёлка', 'ель', 'жук', 'Ёж', 'ежевика', 'Яма']):\n"
      "    c.execute('INSERT INTO " + FName + " VALUES (?, ?)', (i + 1, w))\n"
      "  c.commit()\n"
      "print(c.execute('PRAGMA integrity_check').fetchone()[0])\n"
      "print(' '.join(r[0] for r in c.execute('SELECT NAME FROM " + FName + " ORDER BY NAME COLLATE ORVNOCASE')))\n";
  const std::string file = FDb->File() + ".py";
  {
    std::ofstream(file) << script;
  }
  auto python = [&](const std::string& step) {
    std::string out;
    FILE* pipe = popen(("python3 '" + file + "' '" + FDb->File() + "' " + step + " 2>&1").c_str(), "r");
    char buffer[4096];
    for (std::size_t got; pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << out;
    return out;
  };
  EXPECT_EQ(python("make"), "ok\nежевика ель жук яблоко Яма Ёж ёлка\n");
  auto t = orv::test::OpenTestTable(FTable, u"NAME");
  std::string shown;
  for (t->First(); !t->GetEOF(); t->Next()) shown += StringToUtf8(t->FieldByName(u"NAME")->GetAsString()) + " ";
  EXPECT_EQ(shown, "Ёж ежевика ёлка ель жук яблоко Яма ");
  for (const char16_t* word : {u"Ёрш", u"еж", u"ящик"}) {
    t->Append();
    t->FieldByName(u"NAME")->SetAsString(word);
    t->Post();
  }
  t->Close();
  EXPECT_EQ(python("check"), "ok\nеж ежевика ель жук яблоко Яма ящик Ёж ёлка Ёрш\n");
  std::remove(file.c_str());
}

// A number no date function of sqlite3 reads (a Unix time, a Julian day past
// the year 9999, a count before the year 1) is no date: the field reads Null,
// its typed value raises with the stored number, and an edit of another
// field keeps it as stored.
TEST_F(ClientSqliteValuesTest, NumbersThatAreNoDateReadAsNull) {
  struct Case {
    const char* Stored;
    bool Date;  // sqlite3 reads it as a date
  };
  const Case cases[] = {
      {"1714560000", false}, {"5373484.5", false},  {"1e300", false},
      {"-1000000", false},   {"5373484.49", true}, {"1721425.5", true},
  };
  std::string sql = "CREATE TABLE " + FName + " (ID INTEGER PRIMARY KEY, D DATETIME, NAME TEXT);\n";
  for (std::size_t i = 0; i < std::size(cases); ++i)
    sql += "INSERT INTO " + FName + " VALUES (" + std::to_string(i + 1) + ", " + cases[i].Stored + ", 'Łódź');\n";
  Client(sql);
  auto t = Open();
  TField* d = t->FieldByName(u"D");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Stored);
    ASSERT_TRUE(t->Locate(u"ID", TDataValue(static_cast<Int64>(i + 1))));
    const std::string id = std::to_string(i + 1);
    const std::string sqlite = Client("SELECT COALESCE(strftime('%Y-%m-%d', D), '-') FROM " + FName + " WHERE ID = " + id + ";");
    EXPECT_EQ(sqlite != "-", c.Date);
    EXPECT_EQ(d->IsNull() ? "-" : StringToUtf8(FormatDateTime(u"yyyy-mm-dd", d->GetAsDateTime())), sqlite);
    if (c.Date) continue;
    EXPECT_THROW(d->GetAsDateTime(), EConvertError);
    const std::string stored = Client("SELECT quote(D) FROM " + FName + " WHERE ID = " + id + ";");
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(u"Ёлка");
    t->Post();
    EXPECT_EQ(Client("SELECT quote(D), NAME FROM " + FName + " WHERE ID = " + id + ";"), stored + "\tЁлка");
  }
}

// A table without row ids opens whole and read-only, like a view.
TEST_F(ClientSqliteValuesTest, ATableWithoutRowIdOpensReadOnly) {
  Client("CREATE TABLE " + FName + " (CODE TEXT PRIMARY KEY, NAME TEXT) WITHOUT ROWID;\n"
         "INSERT INTO " + FName + " VALUES ('b', 'Łódź'), ('a', 'Жук'), ('c', '😀');");
  auto t = Open();
  EXPECT_EQ(t->GetRecordCount(), 3);
  EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), Utf8ToString("Жук"));
  EXPECT_THROW(t->Edit(), EDatabaseError);
  EXPECT_THROW(t->Delete(), EDatabaseError);
  EXPECT_EQ(Client("SELECT COUNT(*) FROM " + FName + ";"), "3");
}

}  // namespace
