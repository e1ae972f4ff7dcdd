// Tables another program made, with the databases' own clients, written
// through TTable: Unicode text, only the assigned columns written and checked
// against the row as it was read, stored values the engine cannot read,
// exact decimals, a table dropped under an open dataset, and query
// parameters in comments. Every value written is read back with the client
// and compared byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::HexOf;
using orv::test::TTestDatabase;

namespace {

class ClientTableTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FTable = FDb->Table("KUNDEN");
    FName = StringToUtf8(FTable);
  }

  bool Server() const { return FDb->IsServer(); }
  std::string Client(const std::string& sql) { return orv::test::RunClient(*FDb, sql); }
  // CREATE TABLE with the back end's own words for the key and the text encoding.
  void CreateWithClient(const std::string& columns, const std::string& inserts) {
    const std::string key = Server() ? "ID INT NOT NULL PRIMARY KEY" : "ID INTEGER PRIMARY KEY";
    const std::string tail = Server() ? " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4" : "";
    Client("CREATE TABLE " + FName + " (" + key + ", " + columns + ")" + tail + ";\n" + inserts);
  }

  std::unique_ptr<TTable> Open(const String& database = u"TESTDB") {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(database);
    t->SetTableName(FTable);
    t->Open();
    return t;
  }

  // A second connection of the engine to the same database.
  std::unique_ptr<TDatabase> SecondConnection() {
    auto other = std::make_unique<TDatabase>(nullptr);
    other->SetDatabaseName(u"TESTDB2");
    other->SetDriverName(FDb->Database().GetDriverName());
    other->Params()->Assign(FDb->Database().Params());
    other->Open();
    return other;
  }

  static String Dec(const char* canonical) {
    return StringReplace(Utf8ToString(canonical), u".", String(1, FormatSettings.DecimalSeparator), rfReplaceAll);
  }

  std::unique_ptr<TTestDatabase> FDb;
  String FTable;
  std::string FName;
};

// Text with umlauts, Polish letters, Cyrillic and emoji.
const std::string kLodz = "Łódź 😀 Ж";
const std::string kNoteOld = "Grüße aus Łódź 😀\nЖурнал";
const std::string kWide = "Жёлтый Łódź äöü";
const std::string kNoteNew = "Zażółć gęślą jaźń 😀 Съешь же ещё";
const std::string kNameNew = "Ćma 🐝 Ёж";

TEST_P(ClientTableTest, UnicodeTextIsReadAndWrittenExactly) {
  // The wide column is the server's national character set, which has no emoji.
  CreateWithClient("NAME VARCHAR(40), WNAME NVARCHAR(40), NOTE TEXT, QTY INTEGER, KURZ VARCHAR(5)",
                   "INSERT INTO " + FName + " VALUES (1, '" + kLodz + "', '" + kWide + "', '" + kNoteOld + "', 1, NULL);");
  const std::string hexes = "SELECT HEX(NAME), HEX(WNAME), HEX(NOTE), QTY FROM " + FName + ";";
  auto t = Open();
  EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), Utf8ToString(kLodz));
  EXPECT_EQ(t->FieldByName(u"WNAME")->GetAsString(), Utf8ToString(kWide));
  EXPECT_EQ(t->FieldByName(u"NOTE")->GetAsString(), Utf8ToString(kNoteOld));

  // An edit of another column leaves the texts as they are.
  t->Edit();
  t->FieldByName(u"QTY")->SetAsInteger(2);
  t->Post();
  EXPECT_EQ(Client(hexes), HexOf(kLodz) + "\t" + HexOf(kWide) + "\t" + HexOf(kNoteOld) + "\t2");

  // New texts arrive as they were given.
  t->Edit();
  t->FieldByName(u"NOTE")->SetAsString(Utf8ToString(kNoteNew));
  t->FieldByName(u"NAME")->SetAsString(Utf8ToString(kNameNew));
  t->Post();
  EXPECT_EQ(Client(hexes), HexOf(kNameNew) + "\t" + HexOf(kWide) + "\t" + HexOf(kNoteNew) + "\t2");
  t->Close();
  t = Open();
  EXPECT_EQ(t->FieldByName(u"NOTE")->GetAsString(), Utf8ToString(kNoteNew));
  EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), Utf8ToString(kNameNew));

  // A text is as long as its characters: five emoji fill a VARCHAR(5), six do not fit.
  t->Edit();
  EXPECT_THROW(t->FieldByName(u"KURZ")->SetAsString(Utf8ToString("😀🐝😀🐝😀🐝")), EDatabaseError);
  t->FieldByName(u"KURZ")->SetAsString(Utf8ToString("😀🐝😀🐝😀"));
  t->Post();
  EXPECT_EQ(Client("SELECT HEX(KURZ) FROM " + FName + ";"), HexOf("😀🐝😀🐝😀"));

  // A new record too.
  t->Append();
  t->FieldByName(u"ID")->SetAsInteger(2);
  t->FieldByName(u"NOTE")->SetAsString(Utf8ToString(kLodz));
  t->Post();
  EXPECT_EQ(Client("SELECT HEX(NOTE), NAME IS NULL FROM " + FName + " WHERE ID = 2;"), HexOf(kLodz) + "\t1");
}

TEST_P(ClientTableTest, PostWritesOnlyAssignedFieldsWhileTheyHoldWhatWasRead) {
  CreateWithClient("NAME VARCHAR(20), QTY INTEGER, NOTE VARCHAR(20)",
                   "INSERT INTO " + FName + " VALUES (1, 'Anna', 1, NULL);");
  const std::string row = "SELECT NAME, QTY, NOTE IS NULL, COALESCE(NOTE, '-') FROM " + FName + ";";
  auto other = SecondConnection();
  auto t = Open();
  auto u = Open(u"TESTDB2");

  // Two connections edit different columns of one row: both changes stay.
  t->Edit();
  t->FieldByName(u"QTY")->SetAsInteger(5);
  u->Edit();
  u->FieldByName(u"NAME")->SetAsString(u"Berta");
  u->Post();
  t->Post();
  EXPECT_EQ(Client(row), "Berta\t5\t1\t-");
  EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), u"Berta");

  // The same column: the later post finds the row changed and writes nothing.
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(u"Clara");
  u->Edit();
  u->FieldByName(u"NAME")->SetAsString(u"Dora");
  u->Post();
  auto refused = [&](const char* what) {
    try {
      t->Post();
      ADD_FAILURE() << what << ": posted";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), EngineErrorRecordChanged) << what;
      EXPECT_NE(e.Message().find(FTable), String::npos) << what << ": " << StringToUtf8(e.Message());
      EXPECT_NE(e.Message().find(u"anderen Benutzer"), String::npos) << what;
    }
    EXPECT_EQ(t->GetState(), dsEdit) << what;
  };
  refused("same column");
  EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), u"Clara");
  EXPECT_EQ(Client(row), "Dora\t5\t1\t-");
  t->Cancel();
  t->Refresh();

  // Null compares as Null: a Null column is written when it is still Null ...
  t->Edit();
  t->FieldByName(u"NOTE")->SetAsString(u"Notiz");
  t->Post();
  EXPECT_EQ(Client(row), "Dora\t5\t0\tNotiz");
  // ... and not when another program cleared it meanwhile.
  t->Edit();
  t->FieldByName(u"NOTE")->SetAsString(u"Neu");
  Client("UPDATE " + FName + " SET NOTE = NULL;");
  refused("column made Null");
  EXPECT_EQ(Client(row), "Dora\t5\t1\t-");
  t->Cancel();
  t->Refresh();

  // A row another program deleted is not written again.
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(u"Emil");
  Client("DELETE FROM " + FName + ";");
  refused("row deleted");
  EXPECT_EQ(Client("SELECT COUNT(*) FROM " + FName + ";"), "0");
}

TEST_P(ClientTableTest, UnreadableStoredValuesReadAsNullAndStayUnlessAssigned) {
  std::string kept;
  if (Server()) {
    // The server keeps a date of zeros where no mode forbids it.
    CreateWithClient("NAME VARCHAR(20), DAY DATE",
                     "SET SESSION sql_mode = '';\nINSERT INTO " + FName + " VALUES (1, 'x', '0000-00-00');");
    kept = "SELECT DAY FROM " + FName + ";";
  } else {
    CreateWithClient("NAME VARCHAR(20), QTY INTEGER, DAY DATE, OK BOOLEAN, PRICE DECIMAL(10,2)",
                     "INSERT INTO " + FName + " VALUES (1, 'x', 'abc', 'kein Datum', 'vielleicht', 'zwölf');");
    kept = "SELECT QTY, typeof(QTY), DAY, OK, PRICE FROM " + FName + ";";
  }
  const std::string before = Client(kept);
  auto t = Open();
  TField* day = t->FieldByName(u"DAY");
  EXPECT_TRUE(day->IsNull());
  EXPECT_EQ(day->GetAsString(), u"");
  EXPECT_THROW(day->GetAsDateTime(), EConvertError);
  if (!Server()) {
    struct {
      const char16_t* Field;
      const char16_t* Stored;
      std::function<void(TField*)> Read;
    } cases[] = {
        {u"QTY", u"abc", [](TField* f) { f->GetAsInteger(); }},
        {u"OK", u"vielleicht", [](TField* f) { f->GetAsBoolean(); }},
        {u"PRICE", u"zwölf", [](TField* f) { f->GetAsFloat(); }},
    };
    for (const auto& c : cases) {
      TField* f = t->FieldByName(c.Field);
      EXPECT_TRUE(f->IsNull()) << StringToUtf8(c.Field);
      try {
        c.Read(f);
        ADD_FAILURE() << StringToUtf8(c.Field) << " read";
      } catch (const EConvertError& e) {
        EXPECT_NE(e.Message().find(c.Stored), String::npos) << StringToUtf8(e.Message());
      }
    }
  }

  // An edit of another column leaves the stored values as they were.
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(u"y");
  t->Post();
  EXPECT_EQ(Client(kept), before);
  EXPECT_EQ(Client("SELECT NAME FROM " + FName + ";"), "y");

  // Assigned, they are written.
  t->Edit();
  day->SetAsDateTime(EncodeDate(2024, 5, 1));
  if (!Server()) t->FieldByName(u"QTY")->SetAsInteger(7);
  t->Post();
  EXPECT_FALSE(day->IsNull());
  if (Server())
    EXPECT_EQ(Client(kept), "2024-05-01");
  else
    EXPECT_EQ(Client("SELECT QTY, typeof(QTY) FROM " + FName + ";"), "7\tinteger");
}

TEST_P(ClientTableTest, DecimalsAreExactBothWaysAndRefusedBeyondTheirPrecision) {
  // SQLite keeps a decimal column's numbers as integers or floats: 15 digits.
  const std::string stored = Server() ? "12345678901234567.8912" : "1234.5678";
  CreateWithClient("NAME VARCHAR(20), PRICE DECIMAL(24,4)",
                   "INSERT INTO " + FName + " VALUES (1, 'a', " + stored + ");");
  const std::string price = "SELECT PRICE FROM " + FName + ";";
  auto t = Open();
  auto* field = dynamic_cast<TBCDField*>(t->FieldByName(u"PRICE"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->GetSize(), 4);
  EXPECT_EQ(field->GetPrecision(), 24);
  EXPECT_EQ(field->GetAsString(), Dec(stored.c_str()));

  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(u"b");
  t->Post();
  EXPECT_EQ(Client(price), Server() ? stored : "1234.5678");

  struct {
    const char* Given;
    const char* Field;   // as the field then holds it
    const char* Server;  // as the clients print it
    const char* Sqlite;  // nullptr: more digits than the file keeps
  } cases[] = {
      {"-98765432109876543.2109", "-98765432109876543.2109", "-98765432109876543.2109", nullptr},
      {"99999999999999999999.9999", "99999999999999999999.9999", "99999999999999999999.9999", nullptr},
      {"12345678901.2345", "12345678901.2345", "12345678901.2345", "12345678901.2345"},
      {"12345678901234567", "12345678901234567", "12345678901234567.0000", "12345678901234567"},
      {"1.23456", "1.2346", "1.2346", "1.2346"},
      {"-0.00004", "0", "0.0000", "0"},
  };
  for (const auto& c : cases) {
    t->Edit();
    field->SetAsString(Dec(c.Given));
    EXPECT_EQ(field->GetAsString(), Dec(c.Field)) << c.Given;
    if (!Server() && !c.Sqlite) {
      // Refused with the field's name; the record stays as typed, the row as it was.
      const std::string before = Client(price);
      try {
        t->Post();
        ADD_FAILURE() << c.Given << " posted";
      } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find(u"PRICE"), String::npos) << StringToUtf8(e.Message());
      }
      EXPECT_EQ(t->GetState(), dsEdit);
      EXPECT_EQ(field->GetAsString(), Dec(c.Field));
      EXPECT_EQ(Client(price), before);
      t->Cancel();
      continue;
    }
    t->Post();
    EXPECT_EQ(Client(price), Server() ? c.Server : c.Sqlite) << c.Given;
    EXPECT_EQ(field->GetAsString(), Dec(c.Field)) << c.Given;
  }

  // More digits before the point than DECIMAL(24,4) leaves: refused on assignment.
  t->Edit();
  const String before = field->GetAsString();
  EXPECT_THROW(field->SetAsString(u"123456789012345678901"), EDatabaseError);
  EXPECT_THROW(field->SetAsFloat(1e21), EDatabaseError);
  EXPECT_EQ(field->GetAsString(), before);
  t->Cancel();
}

TEST_P(ClientTableTest, TableDroppedByAnotherProgramClosesTheDataSet) {
  CreateWithClient("NAME VARCHAR(20)", "INSERT INTO " + FName + " VALUES (1, 'a'), (2, 'b');");
  auto t = Open();
  Client("DROP TABLE " + FName + ";");
  try {
    t->Refresh();
    ADD_FAILURE() << "refreshed";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), EngineErrorTableNotFound) << StringToUtf8(e.Message());
    EXPECT_NE(e.Message().find(FTable), String::npos) << StringToUtf8(e.Message());
  }
  EXPECT_FALSE(t->GetActive());
  EXPECT_THROW(t->Edit(), EDatabaseError);

  // Made again, empty, under a record being edited: the edit inserts nothing.
  CreateWithClient("NAME VARCHAR(20)", "INSERT INTO " + FName + " VALUES (1, 'a');");
  t = Open();
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(u"neu");
  Client("DROP TABLE " + FName + ";");
  CreateWithClient("NAME VARCHAR(20)", "");
  EXPECT_THROW(t->Post(), EDBEngineError);
  EXPECT_EQ(Client("SELECT COUNT(*) FROM " + FName + ";"), "0");
}

TEST_P(ClientTableTest, ParametersAreNotTakenFromCommentsOrLiterals) {
  CreateWithClient("NAME VARCHAR(20)", "INSERT INTO " + FName + " VALUES (1, ':kein'), (2, 'b');");
  TQuery q(nullptr);
  q.SetDatabaseName(u"TESTDB");
  q.SQL()->SetText(u"SELECT ID, NAME FROM " + FTable + u" /* :nicht */ WHERE ID >= :ab -- :auch nicht\n"
                   u"AND NAME <> ':kein' ORDER BY ID");
  ASSERT_EQ(q.Params().Count(), 1);
  q.Params()[0].SetAsInteger(1);
  q.Open();
  EXPECT_EQ(q.FieldByName(u"ID")->GetAsInteger(), 2);
  EXPECT_EQ(q.GetRecordCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ClientTableTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const auto& info) { return info.param; });

TEST(ParseSqlTest, ColonsInCommentsAndLiteralsNameNoParameter) {
  struct {
    const char16_t* Sql;
    std::vector<String> Names;
    const char16_t* Text;
  } cases[] = {
      {u"SELECT * FROM T WHERE A = :a", {u"a"}, u"SELECT * FROM T WHERE A = ?"},
      {u"SELECT ':x', \":y\" FROM T WHERE A = :a", {u"a"}, u"SELECT ':x', \":y\" FROM T WHERE A = ?"},
      {u"SELECT 1 -- :x\nFROM T WHERE A = :a", {u"a"}, u"SELECT 1 -- :x\nFROM T WHERE A = ?"},
      {u"SELECT 1 /* :x\n :y */ , :b", {u"b"}, u"SELECT 1 /* :x\n :y */ , ?"},
      {u"SELECT 1 -- :x", {}, u"SELECT 1 -- :x"},
      {u"SELECT 1 /* :x", {}, u"SELECT 1 /* :x"},
      {u"SELECT 2-1, 6/3, :a-:b", {u"a", u"b"}, u"SELECT 2-1, 6/3, ?-?"},
      {u"SELECT '--', :a, '/*', :b", {u"a", u"b"}, u"SELECT '--', ?, '/*', ?"},
  };
  for (const auto& c : cases) {
    std::vector<String> names;
    EXPECT_EQ(TParams::ParseSQL(c.Sql, names), c.Text) << StringToUtf8(c.Sql);
    EXPECT_EQ(names, c.Names) << StringToUtf8(c.Sql);
  }
}

}  // namespace
