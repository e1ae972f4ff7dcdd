// The key of a new record on a back end that answers it from the inserting
// statement itself (SQL Server). No SQL Server runs here: the batch sent to
// one is checked as text, and the cursor's use of a key-answering statement
// runs against an SQLite file through a stand-in connection that answers the
// key with RETURNING, as the SQL Server batch answers it with its SELECT.
// The same stand-in plays a server without RETURNING whose table is keyed by
// several columns: the new row's key is the values posted, and the number its
// numbered part got.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DBEngine.h"
#include "platform/rtl/SysUtilsConvert.h"

namespace {

// An SQLite connection that reports a back end whose key comes from the
// inserting statement; every other call goes to SQLite.
class TKeyAnsweringConnection : public TEngineConnection {
 public:
  explicit TKeyAnsweringConnection(std::unique_ptr<TEngineConnection> inner) : FInner(std::move(inner)) {}
  std::vector<String> Inserts;  // what the cursor asked to insert
  String Returning = u" RETURNING rowid";
  // A key of several columns, as a server table's primary key (none: the file's rowid).
  std::vector<String> KeyColumns;

  // Without: a back end that tells the key after the insert (its last-key function).
  bool AnswersKey = true;

  std::unique_ptr<TEngineStatement> PrepareInsertReturningKey(const String& insert) override {
    if (!AnswersKey) return nullptr;
    Inserts.push_back(insert);
    return FInner->Prepare(insert + Returning);
  }
  Int64 LastInsertKey(TEngineStatement& insert) override {
    if (!AnswersKey) return FInner->LastInsertKey(insert);
    RaiseEngineError(EngineErrorNotSupported, u"the key comes from the statement");
  }
  std::unique_ptr<TEngineStatement> Prepare(const String& sql) override { return FInner->Prepare(sql); }
  void Begin() override { FInner->Begin(); }
  void Commit() override { FInner->Commit(); }
  void Rollback() override { FInner->Rollback(); }
  bool TableExists(const String& table) override { return FInner->TableExists(table); }
  std::vector<String> TableNames() override { return FInner->TableNames(); }
  std::vector<TEngineColumn> Columns(const String& table) override { return FInner->Columns(table); }
  std::vector<TEngineIndex> Indexes(const String& table) override { return FInner->Indexes(table); }
  String RowKeyColumn(const String& table) override {
    return KeyColumns.empty() ? FInner->RowKeyColumn(table) : String();
  }
  std::vector<String> RowKeyColumns(const String&) override { return KeyColumns; }
  bool OrdersLikeEngine() const override { return FInner->OrdersLikeEngine(); }
  String CollateClause(bool caseInsensitive) const override { return FInner->CollateClause(caseInsensitive); }
  bool IntegersHold64Bits() const override { return FInner->IntegersHold64Bits(); }
  bool IsSQLBased() const override { return true; }
  String AutoIncrementDeclaration() const override { return FInner->AutoIncrementDeclaration(); }
  void Pack(const String& table) override { FInner->Pack(table); }

 private:
  std::unique_ptr<TEngineConnection> FInner;
};

struct InsertKeyFile {
  std::filesystem::path path;
  InsertKeyFile() {
    path = std::filesystem::temp_directory_path() / ("orv-insert-key-" + std::to_string(getpid()) + ".db");
    std::filesystem::remove(path);
  }
  ~InsertKeyFile() { std::filesystem::remove(path); }
};

}  // namespace

TEST(InsertKey, TheSqlServerBatchSelectsTheIdentityOfItsOwnInsert) {
  struct Case {
    const char16_t* insert;
    const char16_t* batch;
  };
  const Case cases[] = {
      {u"INSERT INTO [Kunden] ([Name], [Ort]) VALUES (?, ?)",
       u"SET NOCOUNT ON; INSERT INTO [Kunden] ([Name], [Ort]) VALUES (?, ?); SET NOCOUNT OFF; "
       u"SELECT CAST(SCOPE_IDENTITY() AS BIGINT)"},
      {u"INSERT INTO [Łódź ]]Tabelle] DEFAULT VALUES",
       u"SET NOCOUNT ON; INSERT INTO [Łódź ]]Tabelle] DEFAULT VALUES; SET NOCOUNT OFF; "
       u"SELECT CAST(SCOPE_IDENTITY() AS BIGINT)"},
  };
  for (const Case& c : cases) EXPECT_EQ(SqlServerInsertReturningKey(c.insert), String(c.batch));
}

TEST(InsertKey, TheCursorTakesTheKeyTheInsertingStatementAnswers) {
  InsertKeyFile file;
  auto connection =
      std::make_unique<TKeyAnsweringConnection>(OpenSqliteConnection(Utf8ToString(file.path.string()), true));
  connection->Execute(u"CREATE TABLE kunden (id INTEGER PRIMARY KEY, name TEXT)");
  connection->Execute(u"INSERT INTO kunden (id, name) VALUES (41, 'Anna')");
  TFieldDefs defs(nullptr);
  defs.Add(u"id", ftInteger);
  defs.Add(u"name", ftString, 40);
  TEngineCursor cursor(*connection, u"kunden", defs);
  cursor.Rebuild();

  // No key given: the statement numbers the row and answers its key.
  std::vector<TDataValue> row;
  const Int64 key = cursor.Insert({TDataValue(), TDataValue(String(u"Zoë 東京 🚀"))}, {false, true}, row);
  EXPECT_EQ(key, 42);
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[0], TDataValue(Int64{42}));
  ASSERT_EQ(connection->Inserts.size(), 1u);
  EXPECT_EQ(connection->Inserts[0].find(u"INSERT INTO"), 0u);
  auto check = connection->Prepare(u"SELECT name FROM kunden WHERE id = 42");
  ASSERT_TRUE(check->Step());
  EXPECT_EQ(check->Column(0).Str(), u"Zoë 東京 🚀");

  // A key given keeps it.
  EXPECT_EQ(cursor.Insert({TDataValue(Int64{100}), TDataValue(String(u"Piotr"))}, {true, true}, row), 100);

  // A statement that answers no key: the insert fails and leaves no row.
  connection->Returning = u" RETURNING NULL";
  EXPECT_THROW(cursor.Insert({TDataValue(), TDataValue(String(u"Ohne"))}, {false, true}, row), EDBEngineError);
  auto count = connection->Prepare(u"SELECT COUNT(*) FROM kunden WHERE name = 'Ohne'");
  ASSERT_TRUE(count->Step());
  EXPECT_EQ(count->Column(0).Int(), 0);
}

TEST(InsertKey, WithoutReturningAKeyOfSeveralColumnsIsTheValuesPosted) {
  InsertKeyFile file;
  auto connection =
      std::make_unique<TKeyAnsweringConnection>(OpenSqliteConnection(Utf8ToString(file.path.string()), true));
  connection->KeyColumns = {u"land", u"nr"};
  connection->Execute(u"CREATE TABLE orte (land TEXT NOT NULL DEFAULT 'XX', nr INTEGER NOT NULL DEFAULT 0, name TEXT, "
                      u"PRIMARY KEY (land, nr)) WITHOUT ROWID");
  connection->Execute(u"INSERT INTO orte VALUES ('PL', 1, 'Łódź')");
  TFieldDefs defs(nullptr);
  defs.Add(u"land", ftString, 10);
  defs.Add(u"nr", ftInteger);
  defs.Add(u"name", ftString, 40);
  TEngineCursor cursor(*connection, u"orte", defs);
  cursor.Rebuild();
  auto count = [&](const String& where) {
    auto statement = connection->Prepare(u"SELECT COUNT(*) FROM orte WHERE " + where);
    return statement->Step() ? statement->Column(0).Int() : -1;
  };

  // Every part given: the row is read back by them and shown.
  std::vector<TDataValue> row;
  const Int64 key =
      cursor.Insert({TDataValue(u"RU"), TDataValue(Int64{2}), TDataValue(u"Омск")}, {true, true, true}, row);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[2], TDataValue(u"Омск"));
  EXPECT_TRUE(cursor.Place(key, row));
  std::vector<TDataValue> again;
  ASSERT_TRUE(cursor.ReadRow(key, again));
  EXPECT_EQ(again, row);
  EXPECT_EQ(count(u"land = 'RU' AND nr = 2"), 1);

  // A part neither given nor numbered by the back end (its default): unknown, so nothing is stored.
  struct Case {
    std::vector<TDataValue> values;
    std::vector<bool> write;
  };
  const Case unknown[] = {
      {{TDataValue(u"DE"), TDataValue(), TDataValue(u"ohne")}, {true, false, true}},
      {{TDataValue(), TDataValue(Int64{5}), TDataValue(u"ohne")}, {false, true, true}},
  };
  for (const Case& c : unknown) {
    try {
      cursor.Insert(c.values, c.write, row);
      ADD_FAILURE() << "a row whose key is not known was stored";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), EngineErrorNotSupported);
    }
    EXPECT_EQ(count(u"name = 'ohne'"), 0);
  }
}

TEST(InsertKey, AKeyOfSeveralColumnsTakesTheNumberItsNumberedPartGot) {
  // The number answered by the inserting statement (SQL Server's identity
  // batch), or told after it by the last-key function (MySQL's LAST_INSERT_ID()).
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "answered" : "last key");
    InsertKeyFile file;
    auto connection =
        std::make_unique<TKeyAnsweringConnection>(OpenSqliteConnection(Utf8ToString(file.path.string()), true));
    connection->KeyColumns = {u"mandant", u"id"};
    connection->AnswersKey = answers;
    connection->Execute(u"CREATE TABLE belege (id INTEGER PRIMARY KEY, mandant TEXT NOT NULL, wert TEXT)");
    connection->Execute(u"INSERT INTO belege VALUES (7, 'Омск', 'alt')");
    TFieldDefs defs(nullptr);
    defs.Add(u"id", ftAutoInc);
    defs.Add(u"mandant", ftString, 10);
    defs.Add(u"wert", ftString, 40);
    TEngineCursor cursor(*connection, u"belege", defs);
    cursor.Rebuild();
    std::vector<TDataValue> row;
    const Int64 key =
        cursor.Insert({TDataValue(), TDataValue(u"Łódź"), TDataValue(u"neu")}, {false, true, true}, row);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0], TDataValue(Int64{8}));
    EXPECT_EQ(row[1], TDataValue(u"Łódź"));
    std::vector<TDataValue> again;
    ASSERT_TRUE(cursor.ReadRow(key, again));
    EXPECT_EQ(again, row);
  }
}
