// Server tables whose rows no single integer names, made by the servers' own
// clients (mariadb, psql): a text key (of bounded and of unbounded text), a
// key of a text and a number, of a number and a date, a unique index. They open, walk, locate, edit (their key too), insert,
// delete and refresh by the whole key while the client writes between the
// steps, and what the table shows is what the client reads. A new row's key
// the server gives (a serial or auto-increment column, alone or beside a
// text) is read back with the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::TTestDatabase;

namespace {

class ServerKeyTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
  }
  bool Postgres() const { return GetParam() == "postgres"; }
  std::string Client(const std::string& sql) { return orv::test::RunClient(*FDb, sql); }
  // The client's rows, one line each, sorted.
  std::vector<std::string> ClientLines(const std::string& sql) {
    std::vector<std::string> lines;
    const std::string out = Client(sql);
    std::size_t at = 0;
    while (!out.empty() && at <= out.size()) {
      const std::size_t end = std::min(out.find('\n', at), out.size());
      lines.push_back(out.substr(at, end - at));
      at = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  // A table of the test made by the client, with its first rows: the server's own words for its text encoding.
  std::string Create(const std::string& base, const std::string& columns, const std::string& rows) {
    const std::string name = StringToUtf8(FDb->Table(base));
    Client("CREATE TABLE " + name + " (" + columns + ")" + (Postgres() ? "" : " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4") +
           ";\nINSERT INTO " + name + " VALUES " + rows + ";");
    return name;
  }
  std::unique_ptr<TTable> Open(const std::string& name) {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(u"TESTDB");
    t->SetTableName(Utf8ToString(name));
    t->Open();
    return t;
  }

  std::unique_ptr<TTestDatabase> FDb;
};

// A field's value as the clients print it (dates as yyyy-mm-dd).
std::string Text(TField* field) {
  if (field->GetDataType() == ftDate) return StringToUtf8(FormatDateTime(u"yyyy-mm-dd", field->GetAsDateTime()));
  return StringToUtf8(field->GetAsString());
}

// The record's values of the fields, tab-separated.
std::string Line(TTable& t, const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& f : fields) line += (line.empty() ? "" : "\t") + Text(t.FieldByName(Utf8ToString(f)));
  return line;
}

// Every row the table shows, in its order.
std::vector<std::string> Walk(TTable& t, const std::vector<std::string>& fields) {
  std::vector<std::string> lines;
  for (t.First(); !t.GetEOF(); t.Next()) lines.push_back(Line(t, fields));
  return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

void Assign(TTable& t, const std::vector<std::string>& fields, const std::vector<TDataValue>& values) {
  for (std::size_t i = 0; i < fields.size(); ++i) t.FieldByName(Utf8ToString(fields[i]))->SetValue(values[i]);
}

String FieldList(const std::vector<std::string>& fields) {
  std::string list;
  for (const std::string& f : fields) list += (list.empty() ? "" : ";") + f;
  return Utf8ToString(list);
}

TDataValue Day(int y, int m, int d) { return TDataValue(EncodeDate(y, m, d)); }

struct TKeyCase {
  const char* base;
  const char* columns;  // the same words on both servers
  const char* rows;     // VALUES of the first rows
  std::vector<std::string> key;
  std::vector<TDataValue> found, fresh, renamed;
  // SQL conditions: the row found, the new one, the renamed one; a row the
  // client changes and one it deletes meanwhile.
  const char *foundWhere, *freshWhere, *renamedWhere, *changedWhere, *goneWhere;
  // MariaDB's words where they differ.
  const char* mariadbColumns = nullptr;
};

std::vector<TKeyCase> KeyCases() {
  return {
      {"sk_text", "code VARCHAR(40) NOT NULL PRIMARY KEY, wert VARCHAR(40)",
       "('Łódź', 'miasto'), ('Москва', 'город'), ('Zebra', 'Tier'), ('apple', 'Obst'), ('żółw', 'zwierzę')",
       {"code"}, {TDataValue(u"Москва")}, {TDataValue(u"Kraków")}, {TDataValue(u"Санкт-Петербург")},
       "code = 'Москва'", "code = 'Kraków'", "code = 'Санкт-Петербург'", "code = 'Zebra'", "code = 'apple'"},
      {"sk_land", "land VARCHAR(20) NOT NULL, nr INTEGER NOT NULL, wert VARCHAR(40), PRIMARY KEY (land, nr)",
       "('PL', 1, 'Łódź'), ('PL', 2, 'Gdańsk'), ('RU', 1, 'Москва'), ('RU', 2, 'Казань'), ('DE', 1, 'Köln')",
       {"land", "nr"}, {TDataValue(u"PL"), TDataValue(Int64(2))}, {TDataValue(u"RU"), TDataValue(Int64(3))},
       {TDataValue(u"PL"), TDataValue(Int64(7))}, "land = 'PL' AND nr = 2", "land = 'RU' AND nr = 3",
       "land = 'PL' AND nr = 7", "land = 'DE' AND nr = 1", "land = 'RU' AND nr = 1"},
      {"sk_tag", "filiale INTEGER NOT NULL, tag DATE NOT NULL, wert VARCHAR(40), PRIMARY KEY (filiale, tag)",
       "(1, '2024-05-01', 'Mai'), (1, '2024-05-02', 'zwei'), (2, '2024-05-01', 'Ост'), (2, '2023-12-31', 'Silvester')",
       {"filiale", "tag"}, {TDataValue(Int64(1)), Day(2024, 5, 2)}, {TDataValue(Int64(2)), Day(2024, 6, 1)},
       {TDataValue(Int64(3)), Day(2025, 1, 1)}, "filiale = 1 AND tag = '2024-05-02'",
       "filiale = 2 AND tag = '2024-06-01'", "filiale = 3 AND tag = '2025-01-01'", "filiale = 2 AND tag = '2023-12-31'",
       "filiale = 1 AND tag = '2024-05-01'"},
      // A key of unbounded text (a memo field); MariaDB keys a prefix of it.
      {"sk_memo", "code TEXT NOT NULL PRIMARY KEY, wert VARCHAR(40)",
       "('Łódź', 'miasto'), ('Москва', 'город'), ('Zebra', 'Tier'), ('apple', 'Obst'), ('żółw', 'zwierzę')",
       {"code"}, {TDataValue(u"Москва")}, {TDataValue(u"Kraków")}, {TDataValue(u"Санкт-Петербург")},
       "code = 'Москва'", "code = 'Kraków'", "code = 'Санкт-Петербург'", "code = 'Zebra'", "code = 'apple'",
       "code TEXT NOT NULL, wert VARCHAR(40), PRIMARY KEY (code(100))"},
      // No primary key: a unique index of columns that hold no Null names the rows.
      {"sk_unique", "wert VARCHAR(40), stadt VARCHAR(40) NOT NULL, plz VARCHAR(10) NOT NULL, UNIQUE (stadt, plz)",
       "('Rynek', 'Kraków', '31-001'), ('Arbat', 'Москва', '119002'), ('Dom', 'Köln', '50667'), "
       "('Pasaż', 'Kraków', '31-002')",
       {"stadt", "plz"}, {TDataValue(u"Kraków"), TDataValue(u"31-002")}, {TDataValue(u"Łódź"), TDataValue(u"90-001")},
       {TDataValue(u"Gdańsk"), TDataValue(u"80-001")}, "stadt = 'Kraków' AND plz = '31-002'",
       "stadt = 'Łódź' AND plz = '90-001'", "stadt = 'Gdańsk' AND plz = '80-001'", "stadt = 'Köln'",
       "stadt = 'Москва'"},
  };
}

TEST_P(ServerKeyTest, ATableKeyedByTextOrSeveralColumnsIsEditedByItsWholeKey) {
  for (const TKeyCase& c : KeyCases()) {
    SCOPED_TRACE(c.base);
    const std::string name = Create(c.base, !Postgres() && c.mariadbColumns ? c.mariadbColumns : c.columns, c.rows);
    std::vector<std::string> fields = c.key;
    fields.push_back("wert");
    std::string select;
    for (const std::string& f : fields) select += (select.empty() ? "" : ", ") + f;
    const std::string all = "SELECT " + select + " FROM " + name;
    auto count = [&](const std::string& where) { return Client("SELECT COUNT(*) FROM " + name + " WHERE " + where); };

    auto t = Open(name);
    ASSERT_TRUE(t->GetCanModify());
    EXPECT_EQ(Sorted(Walk(*t, fields)), ClientLines(all));
    // The key's index is listed, the primary one where it is the primary key.
    t->IndexDefs().Update();
    std::string keyFields;
    for (const std::string& f : c.key) keyFields += (keyFields.empty() ? "" : ";") + f;
    int primary = 0, keyIndexes = 0;
    for (int i = 0; i < t->IndexDefs().Count(); ++i) {
      const TIndexDef& def = t->IndexDefs()[i];
      if (def.Options.Contains(ixPrimary)) ++primary;
      if (SameText(def.Fields, Utf8ToString(keyFields)) && def.Options.Contains(ixUnique)) ++keyIndexes;
    }
    EXPECT_EQ(keyIndexes, 1);
    // InnoDB takes the first unique index of columns without Null as the primary key where none is declared.
    EXPECT_EQ(primary, std::string(c.base) == "sk_unique" && Postgres() ? 0 : 1);

    // Found by its whole key, found again by its bookmark, and edited.
    ASSERT_TRUE(t->Locate(FieldList(c.key), c.found));
    const std::string found = Line(*t, c.key);
    const TBookmark mark = t->GetBookmark();
    t->First();
    t->GotoBookmark(mark);
    EXPECT_EQ(Line(*t, c.key), found);
    t->Edit();
    t->FieldByName(u"wert")->SetAsString(u"bearbeitet ✓ Żółć");
    t->Post();
    EXPECT_EQ(Client("SELECT wert FROM " + name + " WHERE " + c.foundWhere), "bearbeitet ✓ Żółć");

    // Another writer changes one row and deletes another; a refresh shows
    // both and stays on the row.
    Client("UPDATE " + name + " SET wert = 'vom Client' WHERE " + c.changedWhere + "; DELETE FROM " + name + " WHERE " +
           c.goneWhere + ";");
    t->Refresh();
    EXPECT_EQ(Line(*t, c.key), found);
    EXPECT_EQ(Sorted(Walk(*t, fields)), ClientLines(all));

    // A new row with its key given: the table stands on it.
    t->Append();
    Assign(*t, c.key, c.fresh);
    t->FieldByName(u"wert")->SetAsString(u"neu — Ёлка");
    t->Post();
    EXPECT_EQ(Client("SELECT wert FROM " + name + " WHERE " + c.freshWhere), "neu — Ёлка");
    EXPECT_EQ(t->FieldByName(u"wert")->GetAsString(), u"neu — Ёлка");
    const std::string fresh = Line(*t, c.key);

    // The key itself edited: the row is named by its new values from then on.
    ASSERT_TRUE(t->Locate(FieldList(c.key), c.found));
    t->Edit();
    Assign(*t, c.key, c.renamed);
    t->Post();
    EXPECT_EQ(count(c.foundWhere), "0");
    EXPECT_EQ(Client("SELECT wert FROM " + name + " WHERE " + c.renamedWhere), "bearbeitet ✓ Żółć");
    t->Edit();
    t->FieldByName(u"wert")->SetAsString(u"zweimal");
    t->Post();
    EXPECT_EQ(Client("SELECT wert FROM " + name + " WHERE " + c.renamedWhere), "zweimal");
    // A key another row holds is refused; the row keeps its own.
    t->Edit();
    Assign(*t, c.key, c.fresh);
    try {
      t->Post();
      ADD_FAILURE() << "a post to a key another row holds succeeded";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), EngineErrorKeyViolation);
    }
    t->Cancel();
    t->Edit();
    t->FieldByName(u"wert")->SetAsString(u"dreimal");
    t->Post();
    EXPECT_EQ(Client("SELECT wert FROM " + name + " WHERE " + c.renamedWhere), "dreimal");
    EXPECT_EQ(Sorted(Walk(*t, fields)), ClientLines(all));

    // Deleted by its key, and only that row.
    ASSERT_TRUE(t->Locate(FieldList(c.key), c.fresh));
    EXPECT_EQ(Line(*t, c.key), fresh);
    t->Delete();
    EXPECT_EQ(count(c.freshWhere), "0");
    EXPECT_EQ(Sorted(Walk(*t, fields)), ClientLines(all));

    // A row the other writer deleted under the record is not written.
    ASSERT_TRUE(t->Locate(FieldList(c.key), c.renamed));
    Client("DELETE FROM " + name + " WHERE " + c.renamedWhere + ";");
    t->Edit();
    t->FieldByName(u"wert")->SetAsString(u"verloren");
    try {
      t->Post();
      ADD_FAILURE() << "a post to a deleted row succeeded";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), EngineErrorRecordChanged);
    }
    t->Cancel();
    EXPECT_EQ(count(c.renamedWhere), "0");
    t->Close();
  }
}

// Without an index the rows of a text key show in the order of the engine's
// collation, which the servers' Unicode collations share for these letters.
TEST_P(ServerKeyTest, ATextKeyOrdersItsRowsByTheCollation) {
  const std::string name = Create("sk_order", "code VARCHAR(40) NOT NULL PRIMARY KEY, wert INTEGER",
                                  "('żółw', 1), ('Zebra', 2), ('Łódź', 3), ('apple', 4), ('Москва', 5), ('łania', 6), "
                                  "('Ärger', 7), ('arbuz', 8), ('Борис', 9), ('жук', 10)");
  auto t = Open(name);
  const std::vector<std::string> shown = Walk(*t, {"code"});
  const std::string expected = Client("SELECT code FROM " + name + " ORDER BY code COLLATE " +
                                      (Postgres() ? "\"und-x-icu\"" : "utf8mb4_unicode_520_ci"));
  std::string walked;
  for (const std::string& line : shown) walked += (walked.empty() ? "" : "\n") + line;
  EXPECT_EQ(walked, expected);
}

// Columns of the servers' own type names read as the fields of their kind;
// a row keyed by a UUID (PostgreSQL) or a text of its form (MariaDB) is edited.
TEST_P(ServerKeyTest, ColumnsOfTheServersOwnTypesReadAsTheirFields) {
  const std::string name = StringToUtf8(FDb->Table("sk_types"));
  const std::string columns =
      Postgres() ? "k UUID PRIMARY KEY, a INT8, b FLOAT8, c CHAR(10), d BYTEA, e NUMERIC(10,2), f BIGSERIAL"
                 : "k CHAR(36) PRIMARY KEY, a BIGINT, b DOUBLE, c CHAR(10), d BLOB, e NUMERIC(10,2), "
                   "f BIGINT NOT NULL AUTO_INCREMENT UNIQUE";
  Client("CREATE TABLE " + name + " (" + columns + ")" + (Postgres() ? "" : " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4") +
         ";\nINSERT INTO " + name + " (k, a, b, c, d, e) VALUES ('a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', "
         "9007199254740993, 2.5, 'Łąka', " + (Postgres() ? "'\\x00ff'" : "X'00FF'") + ", 12345678.91);");
  auto t = Open(name);
  struct Case {
    const char16_t* field;
    TFieldType type;
    const char* value;  // as shown (the German decimal comma)
  };
  const Case cases[] = {
      {u"a", ftLargeint, "9007199254740993"}, {u"b", ftFloat, "2,5"}, {u"c", ftString, "Łąka"},
      {u"d", ftBlob, nullptr},                {u"e", ftBCD, "12345678,91"}, {u"f", ftAutoInc, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.field));
    TField* field = t->FieldByName(c.field);
    EXPECT_EQ(field->GetDataType(), c.type);
    if (c.value) {
      EXPECT_EQ(TrimRight(field->GetAsString()), Utf8ToString(c.value));
    }
  }
  EXPECT_EQ(t->FieldByName(u"d")->GetAsBytes(), TBytes({0x00, 0xFF}));
  ASSERT_TRUE(t->GetCanModify());
  t->Edit();
  t->FieldByName(u"b")->SetAsFloat(-0.75);
  t->Post();
  EXPECT_EQ(Client("SELECT b FROM " + name), "-0.75");
}

struct TNewKeyCase {
  const char* base;
  const char* mariadb;
  const char* postgres;
  // The key's fields: the server numbers "id"; a text beside it is given.
  std::vector<std::string> key;
  const char* firstRows;  // (wert) or (mandant, wert) values, the columns below
  const char* insertColumns;
};

TEST_P(ServerKeyTest, ANewRowGetsTheKeyTheServerGaveIt) {
  const TNewKeyCase cases[] = {
      {"sk_serial", "id INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY, mandant VARCHAR(10), wert VARCHAR(40)",
       "id SERIAL PRIMARY KEY, mandant VARCHAR(10), wert VARCHAR(40)", {"id"}, "('A', 'eins'), ('B', 'zwei')",
       "mandant, wert"},
      {"sk_mandant",
       "mandant VARCHAR(10) NOT NULL, id INTEGER NOT NULL AUTO_INCREMENT, wert VARCHAR(40), PRIMARY KEY (mandant, id), "
       "KEY (id)",
       "mandant VARCHAR(10) NOT NULL, id SERIAL, wert VARCHAR(40), PRIMARY KEY (mandant, id)", {"mandant", "id"},
       "('Łódź', 'eins'), ('Омск', 'zwei')", "mandant, wert"},
  };
  for (const TNewKeyCase& c : cases) {
    SCOPED_TRACE(c.base);
    const std::string name = StringToUtf8(FDb->Table(c.base));
    Client("CREATE TABLE " + name + " (" + (Postgres() ? c.postgres : c.mariadb) + ")" +
           (Postgres() ? "" : " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4") + ";\nINSERT INTO " + name + " (" +
           c.insertColumns + ") VALUES " + c.firstRows + ";");
    auto t = Open(name);
    ASSERT_TRUE(t->GetCanModify());
    EXPECT_EQ(t->FieldByName(u"id")->GetDataType(), ftAutoInc);
    std::vector<std::string> ids;
    for (const char* wert : {"erste", "zweite"}) {
      // The other writer takes a number between the two.
      Client("INSERT INTO " + name + " (" + c.insertColumns + ") VALUES ('Ёж', 'dazwischen');");
      t->Append();
      t->FieldByName(u"mandant")->SetAsString(u"Żółw");
      t->FieldByName(u"wert")->SetAsString(Utf8ToString(wert));
      t->Post();
      const std::string id = Client("SELECT id FROM " + name + " WHERE wert = '" + wert + "'");
      EXPECT_EQ(StringToUtf8(t->FieldByName(u"id")->GetAsString()), id);
      EXPECT_EQ(StringToUtf8(t->FieldByName(u"wert")->GetAsString()), wert);
      ids.push_back(id);
    }
    EXPECT_NE(ids[0], ids[1]);
    // The new rows are named by their keys: found again, edited, refreshed.
    std::vector<TDataValue> first;
    for (const std::string& f : c.key)
      first.push_back(f == "id" ? TDataValue(StrToInt64(Utf8ToString(ids[0]))) : TDataValue(u"Żółw"));
    ASSERT_TRUE(t->Locate(FieldList(c.key), first));
    t->Edit();
    t->FieldByName(u"wert")->SetAsString(u"erste, bearbeitet");
    t->Post();
    EXPECT_EQ(Client("SELECT wert FROM " + name + " WHERE id = " + ids[0]), "erste, bearbeitet");
    t->Refresh();
    EXPECT_EQ(std::to_string(t->GetRecordCount()), Client("SELECT COUNT(*) FROM " + name));
    t->Close();
  }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Servers, ServerKeyTest, ::testing::Values("mariadb", "postgres"),
                         [](const auto& info) { return info.param; });
