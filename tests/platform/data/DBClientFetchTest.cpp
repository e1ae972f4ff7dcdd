// Values as the server hands them to the engine: texts of several megabytes
// and texts whose length meets the edges of the first read, read whole and
// left as they are by an edit of another field; and a table read forward in
// blocks of rows, with Nulls in every kind of column, compared value by
// value with what the clients stored; a walk both ways whose rows are read
// into the memory of the rows a grid's window dropped; a walk led by a
// date key and dates of zeros read row by row; and texts read as UTF-16
// where the server sends another character set than UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::TTestDatabase;

namespace {

// Lines of Polish, Cyrillic, CJK and emoji, each numbered so that no two
// stretches of the text are alike and lines vary in length, until the text
// holds `bytes` bytes of UTF-8.
std::string MixedText(std::size_t bytes) {
  static const char* const kParts[] = {"Zażółć gęślą jaźń ", "Съешь же ещё этих мягких булок ", "日本語のテキスト ",
                                       "😀🐝🦊 ", "Łódź — Gdańsk "};
  std::string text;
  for (int line = 0; text.size() < bytes; ++line) {
    text += "Zeile " + std::to_string(line) + ": ";
    for (int i = 0; i <= line % 5; ++i) text += kParts[(line + i) % 5];
    text += "\n";
  }
  // Cut at a character's start, and end without a line break the client would drop.
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  while (!text.empty() && text.back() == '\n') text.back() = '.';
  return text;
}

class ClientFetchTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FTable = FDb->Table("LANGTEXT");
    FName = StringToUtf8(FTable);
  }
  std::string Client(const std::string& sql) { return orv::test::RunClient(*FDb, sql); }
  std::unique_ptr<TTable> Open() { return orv::test::OpenTestTable(FTable); }

  std::unique_ptr<TTestDatabase> FDb;
  String FTable;
  std::string FName;
};

TEST_P(ClientFetchTest, LongTextsAreReadWholeAndKeptByAnEditOfAnotherField) {
  // The lengths around the room of the first read (4096 bytes, 2048 UTF-16
  // units) and its double, an emoji across it, several megabytes, empty and Null.
  struct TCase {
    int Id;
    std::string Text;
    bool Null;
  };
  const std::string aFew(4094, 'a');
  std::vector<TCase> cases = {
      {1, std::string(4095, 'x'), false},  {2, std::string(4096, 'x'), false},
      {3, std::string(4097, 'x'), false},  {4, aFew + "😀b", false},
      {5, std::string(2047, 'w'), false},  {6, std::string(2049, 'w') + "Ж", false},
      {7, std::string(8193, 'y'), false},  {8, MixedText(3 * 1024 * 1024 + 17), false},
      {9, MixedText(300000), false},       {10, "", false},
      {11, "", true},
  };
  const std::string type = FDb->IsServer() ? "LONGTEXT" : "TEXT";
  const std::string key = FDb->IsServer() ? "ID INT NOT NULL PRIMARY KEY" : "ID INTEGER PRIMARY KEY";
  std::string sql = "CREATE TABLE " + FName + " (" + key + ", QTY INTEGER, NOTE " + type + ")" +
                    (FDb->IsServer() ? " DEFAULT CHARSET=utf8mb4" : "") + ";\n";
  for (const TCase& c : cases)
    sql += "INSERT INTO " + FName + " VALUES (" + std::to_string(c.Id) + ", " + std::to_string(c.Id) + ", " +
           (c.Null ? std::string("NULL") : "'" + c.Text + "'") + ");\n";
  Client(sql);

  auto t = Open();
  auto readAll = [&](const char* when) {
    t->First();
    for (const TCase& c : cases) {
      ASSERT_FALSE(t->GetEOF()) << when;
      ASSERT_EQ(t->FieldByName(u"ID")->GetAsInteger(), c.Id) << when;
      TField* note = t->FieldByName(u"NOTE");
      EXPECT_EQ(note->IsNull(), c.Null) << when << ", row " << c.Id;
      // Compared as UTF-8, so that a difference shows where it is.
      const std::string got = StringToUtf8(note->GetAsString());
      EXPECT_EQ(got.size(), c.Text.size()) << when << ", row " << c.Id;
      EXPECT_TRUE(got == c.Text) << when << ", row " << c.Id << " differs from byte "
                                 << std::mismatch(got.begin(), got.end(), c.Text.begin(), c.Text.end()).first - got.begin();
      t->Next();
    }
    EXPECT_TRUE(t->GetEOF()) << when;
  };
  readAll("read");

  // An integer edit of the row with megabytes of text leaves the text as it was.
  ASSERT_TRUE(t->Locate(u"ID", TDataValue(8)));
  t->Edit();
  t->FieldByName(u"QTY")->SetAsInteger(80);
  t->Post();
  EXPECT_TRUE(Client("SELECT NOTE, QTY FROM " + FName + " WHERE ID = 8;") == cases[7].Text + "\t80");
  const std::string bytes = FDb->IsServer() ? "LENGTH(NOTE)" : "LENGTH(CAST(NOTE AS BLOB))";
  EXPECT_EQ(Client("SELECT " + bytes + " FROM " + FName + " WHERE ID = 8;"), std::to_string(cases[7].Text.size()));
  t->Close();
  t = Open();
  readAll("after the edit");
}

// A walk over more rows than a block holds, with a grid's window of a few
// records: the rows the window drops lend their memory to the rows read
// next, so a Null, a short text or another kind of value that follows a long
// text must read as itself, never as what the row before held. Walked
// forward, then back, and forward again from the middle; a table opened
// without an index (in its row key's order) and on an index.
TEST_P(ClientFetchTest, RowsReadIntoTheMemoryOfDroppedRowsShowTheirOwnValues) {
  const String table = FDb->Table("WALK");
  const std::string name = StringToUtf8(table);
  constexpr int kRows = 5000;
  const bool server = FDb->IsServer();
  // Row n: K Null every 3rd row, NAME Null every 4th, a long text every 5th
  // and a short one otherwise; AMOUNT Null every 6th.
  const std::string text = server ? "IF(n % 4 = 0, NULL, IF(n % 5 = 0, CONCAT('Zażółć gęślą jaźń Съешь же ещё 日本語 😀 ', n), CONCAT('k', n)))"
                                  : "CASE WHEN n % 4 = 0 THEN NULL WHEN n % 5 = 0 THEN 'Zażółć gęślą jaźń Съешь же ещё 日本語 😀 ' || n ELSE 'k' || n END";
  const std::string k = server ? "IF(n % 3 = 0, NULL, n * 7)" : "CASE WHEN n % 3 = 0 THEN NULL ELSE n * 7 END";
  const std::string amount = server ? "IF(n % 6 = 0, NULL, n * 0.5)" : "CASE WHEN n % 6 = 0 THEN NULL ELSE n * 0.5 END";
  const std::string rows = server ? "(SELECT seq AS n FROM seq_1_to_" + std::to_string(kRows) + ") s"
                                  : "(WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " +
                                        std::to_string(kRows) + ") SELECT n FROM c)";
  Client("CREATE TABLE " + name + " (ID INTEGER NOT NULL PRIMARY KEY, K INTEGER, NAME VARCHAR(60), AMOUNT DOUBLE)" +
         (server ? " DEFAULT CHARSET=utf8mb4" : "") + ";\nCREATE INDEX " + name + "_K ON " + name + " (K);\n" +
         "INSERT INTO " + name + " (ID, K, NAME, AMOUNT) SELECT n, " + k + ", " + text + ", " + amount + " FROM " +
         rows + ";");
  ASSERT_EQ(Client("SELECT COUNT(*) FROM " + name + " WHERE NAME IS NULL;"), std::to_string(kRows / 4));

  const auto check = [](TTable& t) {
    const int n = t.FieldByName(u"ID")->GetAsInteger();
    TField* const kField = t.FieldByName(u"K");
    TField* const nameField = t.FieldByName(u"NAME");
    TField* const amountField = t.FieldByName(u"AMOUNT");
    EXPECT_EQ(kField->IsNull(), n % 3 == 0) << n;
    if (n % 3) {
      EXPECT_EQ(kField->GetAsInteger(), n * 7) << n;
    }
    EXPECT_EQ(nameField->IsNull(), n % 4 == 0) << n;
    if (n % 4) {
      EXPECT_EQ(StringToUtf8(nameField->GetAsString()), n % 5 == 0 ? "Zażółć gęślą jaźń Съешь же ещё 日本語 😀 " +
                                                                         std::to_string(n)
                                                                   : "k" + std::to_string(n))
          << n;
    }
    EXPECT_EQ(amountField->IsNull(), n % 6 == 0) << n;
    if (n % 6) {
      EXPECT_EQ(amountField->GetAsFloat(), n * 0.5) << n;
    }
    return n;
  };
  class TWindow : public TDataLink {};
  for (const String& index : {String(), String(u"K")}) {
    SCOPED_TRACE(index.empty() ? "row key order" : "index on K");
    auto t = orv::test::OpenTestTable(table, index);
    TDataSource source(nullptr);
    source.SetDataSet(t.get());
    TWindow window;
    window.SetBufferCount(4);
    window.SetDataSource(&source);
    std::vector<int> forward;
    for (t->First(); !t->GetEOF() && !HasFailure(); t->Next()) forward.push_back(check(*t));
    ASSERT_EQ(forward.size(), static_cast<std::size_t>(kRows));
    std::vector<int> back;
    for (t->Last(); !t->GetBOF() && !HasFailure(); t->Prior()) back.push_back(check(*t));
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, forward);
    t->First();
    t->MoveBy(kRows / 2);
    std::vector<int> again;
    for (; !t->GetEOF() && !HasFailure(); t->Next()) again.push_back(check(*t));
    EXPECT_EQ(again, std::vector<int>(forward.begin() + kRows / 2, forward.end()));
    window.SetDataSource(nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ClientFetchTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const auto& info) { return info.param; });

// Rows read forward from the server come in blocks; a table of more rows
// than a block, made by the client, reads back value by value, Nulls in
// every kind of column included, and dates the engine cannot read (zero
// dates, a day 0) among them.
TEST(ServerFetchTest, RowsReadInBlocksAreTheRowsTheClientStored) {
  orv::test::SkipWithoutBackEnd("mariadb");
  if (::testing::Test::IsSkipped()) return;
  TTestDatabase db("mariadb");
  const String table = db.Table("BLOCKS");
  const std::string name = StringToUtf8(table);
  constexpr int kRows = 3000;
  orv::test::RunClient(
      db, "CREATE TABLE " + name +
              " (ID INT NOT NULL PRIMARY KEY, K INT, NAME VARCHAR(40), AMOUNT DOUBLE, BORN DATE, PRICE DECIMAL(10,2), "
              "CODE VARBINARY(8), SEEN DATETIME(3), EXACT DECIMAL(30,10), STAMP DATETIME(6)) DEFAULT CHARSET=utf8mb4;\n"
              "SET SESSION sql_mode = '';\n"
              "INSERT INTO " + name +
              " SELECT seq, IF(seq % 7 = 0, NULL, seq * 3), IF(seq % 11 = 0, NULL, CONCAT('Łódź ', seq, ' Жёлтый 日本 😀')), "
              "IF(seq % 13 = 0, NULL, seq * 0.25), IF(seq % 17 = 0, NULL, IF(seq % 29 = 0, '0000-00-00', "
              "IF(seq % 31 = 0, '2024-05-00', DATE_ADD('2000-01-01', INTERVAL seq DAY)))), "
              "IF(seq % 19 = 0, NULL, seq * 1.5), IF(seq % 23 = 0, NULL, UNHEX(LPAD(HEX(seq), 8, '0'))), "
              "IF(seq % 37 = 0, NULL, IF(seq % 41 = 0, '0000-00-00 00:00:00', "
              "DATE_ADD('2000-01-01 00:00:00.125', INTERVAL seq * 4321 SECOND))), "
              "CONCAT(IF(seq % 2, '-', ''), seq, '9876543210987654.01234', seq % 10), "
              "DATE_ADD('1969-12-31 23:59:59.000001', INTERVAL seq * 999 MICROSECOND) "
              "FROM seq_1_to_" + std::to_string(kRows) + ";");
  TTable t(nullptr);
  t.SetDatabaseName(u"TESTDB");
  t.SetTableName(table);
  t.Open();
  int n = 0;
  for (t.First(); !t.GetEOF(); t.Next()) {
    const int id = ++n;
    ASSERT_EQ(t.FieldByName(u"ID")->GetAsInteger(), id);
    const auto null = [&](const char* field) { return t.FieldByName(Utf8ToString(field))->IsNull(); };
    EXPECT_EQ(null("K"), id % 7 == 0) << id;
    if (id % 7) {
      EXPECT_EQ(t.FieldByName(u"K")->GetAsInteger(), id * 3) << id;
    }
    EXPECT_EQ(null("NAME"), id % 11 == 0) << id;
    if (id % 11) {
      EXPECT_EQ(StringToUtf8(t.FieldByName(u"NAME")->GetAsString()),
                "Łódź " + std::to_string(id) + " Жёлтый 日本 😀")
          << id;
    }
    EXPECT_EQ(null("AMOUNT"), id % 13 == 0) << id;
    if (id % 13) {
      EXPECT_EQ(t.FieldByName(u"AMOUNT")->GetAsFloat(), id * 0.25) << id;
    }
    // A stored value that is no date reads as Null and raises when read as a date.
    const auto unread = [&](const char* field) {
      EXPECT_TRUE(null(field)) << field << " " << id;
      EXPECT_THROW(t.FieldByName(Utf8ToString(field))->GetAsDateTime(), EConvertError) << field << " " << id;
    };
    if (id % 17 && (id % 29 == 0 || id % 31 == 0)) {
      unread("BORN");
    } else {
      EXPECT_EQ(null("BORN"), id % 17 == 0) << id;
      if (id % 17) {
        EXPECT_EQ(t.FieldByName(u"BORN")->GetAsDateTime(), EncodeDate(2000, 1, 1) + id) << id;
      }
    }
    if (id % 37 && id % 41 == 0) {
      unread("SEEN");
    } else {
      EXPECT_EQ(null("SEEN"), id % 37 == 0) << id;
      const long seconds = id * 4321L;
      if (id % 37) {
        EXPECT_EQ(t.FieldByName(u"SEEN")->GetAsDateTime(),
                  EncodeDate(2000, 1, 1) + static_cast<double>(seconds / 86400) + (seconds % 86400 + 0.125) / 86400.0)
            << id;
      }
    }
    EXPECT_EQ(null("PRICE"), id % 19 == 0) << id;
    if (id % 19) {
      EXPECT_EQ(t.FieldByName(u"PRICE")->GetAsFloat(), id * 1.5) << id;
    }
    // Every digit of a decimal wider than a double, and the microseconds of a date-time.
    const std::string fraction = id % 10 ? "01234" + std::to_string(id % 10) : "01234";
    EXPECT_EQ(t.FieldByName(u"EXACT")->GetValue(),
              TDataValue::Decimal(Utf8ToString((id % 2 ? "-" : "") + std::to_string(id) + "9876543210987654." + fraction)))
        << id;
    const long micros = 1 + id * 999L;
    EXPECT_NEAR(t.FieldByName(u"STAMP")->GetAsDateTime(),
                EncodeDate(1969, 12, 31) + (86399 + micros / 1000000 + (micros % 1000000) / 1e6) / 86400.0,
                0.5 / 86400e6)
        << id;
    EXPECT_EQ(null("CODE"), id % 23 == 0) << id;
    if (id % 23) {
      const TBytes code = t.FieldByName(u"CODE")->GetAsBytes();
      const TBytes want = {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                           static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
      EXPECT_EQ(code, want) << id;
    }
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(n, kRows);
}

// Dates come from the driver as dates and are made texts again: a walk in
// the order of a key that begins with a date goes on from the last row's
// date through many blocks, each row once and in order; and where a long
// text makes the driver fetch row by row, a date of zeros still reads as
// unreadable, not as Null.
TEST(ServerFetchTest, DatesLeadAWalkInBlocksAndDatesOfZerosStayUnreadable) {
  orv::test::SkipWithoutBackEnd("mariadb");
  if (::testing::Test::IsSkipped()) return;
  TTestDatabase db("mariadb");
  const String keyed = db.Table("DAYS");
  constexpr int kRows = 2500;
  orv::test::RunClient(db, "CREATE TABLE " + StringToUtf8(keyed) +
                               " (TAG DATE NOT NULL, NR INT NOT NULL, PRIMARY KEY (TAG, NR));\n"
                               "INSERT INTO " + StringToUtf8(keyed) +
                               " SELECT DATE_ADD('1999-12-30', INTERVAL 1000 - seq DIV 3 DAY), seq % 3 FROM seq_0_to_" +
                               std::to_string(kRows - 1) + ";");
  TTable t(nullptr);
  t.SetDatabaseName(u"TESTDB");
  t.SetTableName(keyed);
  t.Open();
  int n = 0;
  double lastDay = 0;
  int lastNr = -1;
  for (t.First(); !t.GetEOF(); t.Next(), ++n) {
    const double day = t.FieldByName(u"TAG")->GetAsDateTime();
    const int nr = t.FieldByName(u"NR")->GetAsInteger();
    ASSERT_TRUE(n == 0 || day > lastDay || (day == lastDay && nr > lastNr)) << n;
    lastDay = day;
    lastNr = nr;
  }
  EXPECT_EQ(n, kRows);
  EXPECT_EQ(lastDay, EncodeDate(1999, 12, 30) + 1000);

  const String zeros = db.Table("ZERODAYS");
  orv::test::RunClient(db, "CREATE TABLE " + StringToUtf8(zeros) +
                               " (ID INT NOT NULL PRIMARY KEY, NOTE LONGTEXT, BORN DATE);\n"
                               "SET SESSION sql_mode = '';\n"
                               "INSERT INTO " + StringToUtf8(zeros) +
                               " VALUES (1, 'a', '0000-00-00'), (2, 'b', NULL), (3, NULL, '2024-05-01'), (4, 'd', '0000-00-00');");
  TTable z(nullptr);
  z.SetDatabaseName(u"TESTDB");
  z.SetTableName(zeros);
  z.Open();
  std::vector<std::string> read;
  for (z.First(); !z.GetEOF(); z.Next()) {
    // An unreadable value reads as Null, but raises when read as a date.
    TField* born = z.FieldByName(u"BORN");
    std::string what = born->IsNull() ? "null" : "2024-05-01";
    try {
      if (born->GetAsDateTime() != (born->IsNull() ? 0.0 : EncodeDate(2024, 5, 1))) what = "another date";
    } catch (const EConvertError&) {
      what = "unread";
    }
    read.push_back(what);
  }
  EXPECT_EQ(read, (std::vector<std::string>{"unread", "null", "2024-05-01", "unread"}));
}

// A connection whose server sends Latin-1 reads its texts as UTF-16 from the
// driver, bound and whole, with the same values.
TEST(ServerFetchTest, TextsAreReadWideWhereTheServerSendsAnotherCharacterSet) {
  orv::test::SkipWithoutBackEnd("mariadb");
  if (::testing::Test::IsSkipped()) return;
  TTestDatabase db("mariadb");
  const String table = db.Table("LATIN");
  const std::string name = StringToUtf8(table);
  std::string note;
  for (int i = 0; note.size() < 20000; ++i) note += "Grüße aus Köln Nr. " + std::to_string(i) + " - ½ ß é ñ; ";
  orv::test::RunClient(db, "CREATE TABLE " + name +
                               " (ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(40), NOTE LONGTEXT, BORN DATE, "
                               "PRICE DECIMAL(10,2)) DEFAULT CHARSET=utf8mb4;\n"
                               "INSERT INTO " + name + " VALUES (1, 'Grüße äöü ß é', '" + note +
                               "', '2024-05-01', 12.5), (2, NULL, NULL, NULL, NULL);");
  TDatabase latin(nullptr);
  latin.SetDatabaseName(u"TESTLATIN");
  latin.SetDriverName(u"ODBC");
  latin.Params()->Add(u"ODBC DSN=" + orv::test::MariaDbConnectionString() + u";CHARSET=latin1");
  latin.Open();
  TTable t(nullptr);
  t.SetDatabaseName(u"TESTLATIN");
  t.SetTableName(table);
  t.Open();
  EXPECT_EQ(StringToUtf8(t.FieldByName(u"NAME")->GetAsString()), "Grüße äöü ß é");
  const std::string got = StringToUtf8(t.FieldByName(u"NOTE")->GetAsString());
  EXPECT_EQ(got.size(), note.size());
  EXPECT_TRUE(got == note) << "differs from byte "
                           << std::mismatch(got.begin(), got.end(), note.begin(), note.end()).first - got.begin();
  EXPECT_EQ(t.FieldByName(u"BORN")->GetAsDateTime(), EncodeDate(2024, 5, 1));
  EXPECT_EQ(t.FieldByName(u"PRICE")->GetAsFloat(), 12.5);
  t.Next();
  for (const char16_t* field : {u"NAME", u"NOTE", u"BORN", u"PRICE"})
    EXPECT_TRUE(t.FieldByName(field)->IsNull()) << StringToUtf8(field);
}

}  // namespace
