// dBase index expressions: which are read into which fields, and an
// expression index made in an SQLite file another program made and writes,
// listed, chosen as the order and searched by key.
#include "platform/data/DBIndexExpression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/DBEngine.h"
#include "platform/data/DBTables.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::TTestDatabase;

namespace {

// The parts as "FIELD" or "FIELD~" (ignoring case), joined by ",";
// "refused" when the expression cannot be read.
std::string PartsOf(const char* expression) {
  // The columns cover text, number, date, boolean and memo, so that an expression can be refused
  // for the kind of its field as well as for its form.
  TFieldDefs defs(nullptr);
  defs.Add(u"NAME", ftString, 20);
  defs.Add(u"CITY", ftString, 20);
  defs.Add(u"QTY", ftInteger);
  defs.Add(u"PRICE", ftFloat);
  defs.Add(u"BORN", ftDate);
  defs.Add(u"ACTIVE", ftBoolean);
  defs.Add(u"NOTE", ftMemo);
  try {
    std::string text;
    // The comma goes in only once there is text before it, so UPPER(NAME)+CITY gives "NAME~,CITY".
    for (const TIndexExpressionPart& part : ParseIndexExpression(Utf8ToString(expression), defs))
      text += (text.empty() ? "" : ",") + StringToUtf8(part.Field) + (part.CaseInsensitive ? "~" : "");
    return text;
  } catch (const EDBEngineError& e) {
    // A refusal has to carry this error code. An exception of a type outside EDBEngineError is not
    // turned into "refused" and fails the test.
    EXPECT_EQ(e.ErrorCode(), EngineErrorNotSupported);
    return "refused";
  }
}

TEST(IndexExpression, ReadsTheFieldsTheKeyOrdersBy) {
  const std::string deep = std::string(40, '(') + "NAME" + std::string(40, ')');
  // UPPER around a sum marks each field inside it, hence "NAME~,CITY~". DTOS and STR turn a date
  // or a number into text, which is what lets them be joined to a name; the part they yield is the
  // plain field. The same fields joined without them are refused.
  struct Case {
    const char* Expression;
    const char* Parts;
  } const cases[] = {
      {"UPPER(NAME)+CITY", "NAME~,CITY"},
      {" upper ( name + city ) ", "NAME~,CITY~"},
      {"DTOS(BORN)+UPPER(NAME)", "BORN,NAME~"},
      {"STR(QTY,5)+NAME", "QTY,NAME"},
      {"STR(PRICE, 10, 2)", "PRICE"},
      {"(NAME)+(CITY)", "NAME,CITY"},
      {"QTY", "QTY"},
      {"BORN", "BORN"},
      {"ACTIVE", "ACTIVE"},
      {"((((NAME))))", "NAME"},
      // A number or date joined to text, text functions on other kinds.
      {"NAME+QTY", "refused"},
      {"QTY+NAME", "refused"},
      {"BORN+NAME", "refused"},
      {"UPPER(QTY)", "refused"},
      {"DTOS(NAME)", "refused"},
      {"STR(NAME,5)", "refused"},
      {"STR(QTY,five)", "refused"},
      {"STR(QTY,5,2,1)", "refused"},
      // What no field of the table orders by.
      {"NOTE", "refused"},
      {"NOPE", "refused"},
      {"LEFT(NAME,3)", "refused"},
      {"SUBSTR(NAME,1,3)+CITY", "refused"},
      {"NAME-CITY", "refused"},
      {"NAME+'x'", "refused"},
      {"", "refused"},
      {"(NAME", "refused"},
      {"NAME)", "refused"},
      {"NAME+", "refused"},
      {"UPPER()", "refused"},
      {"NAME */ DROP", "refused"},
  };
  for (const Case& c : cases) EXPECT_EQ(PartsOf(c.Expression), c.Parts) << c.Expression;
  // Nesting has a limit: 40 pairs of brackets are refused although they balance, while 20 pairs
  // within UPPER are still read.
  EXPECT_EQ(PartsOf(deep.c_str()), "refused");
  EXPECT_EQ(PartsOf(("UPPER(" + std::string(20, '(') + "NAME" + std::string(20, ')') + ")").c_str()), "NAME~");
}

// The expression travels as an SQL comment at the end of the CREATE INDEX statement and is read
// back from the statement's text. With no such comment, or one that is never closed, the result is
// empty.
TEST(IndexExpression, TheCommentKeepsTheExpression) {
  const String sql = u"CREATE INDEX \"X\" ON \"T\" (\"NAME\" COLLATE NOCASE) " + IndexExpressionComment(u"UPPER(NAME)");
  EXPECT_EQ(IndexExpressionOfStatement(sql), u"UPPER(NAME)");
  EXPECT_EQ(IndexExpressionOfStatement(u"CREATE INDEX X ON T (NAME)"), u"");
  EXPECT_EQ(IndexExpressionOfStatement(u"CREATE INDEX X ON T (NAME) /* dBase index expression: NAME"), u"");
}

// Rows are written by a separate client and read through TTable, so each test checks what really
// stands in the file and not what one table object remembers.
class IndexExpressionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDb = std::make_unique<TTestDatabase>("sqlite");
    FTable = FDb->Table("KUNDEN");
    // The same table name in two forms: FTable for TTable, and FName in UTF-8 for the SQL given to
    // the client.
    FName = StringToUtf8(FTable);
    // The IDs are deliberately out of name order, and 'meier' and 'Meier' differ only in case.
    // When case is ignored the city has to decide, which puts row 4 from Aachen before row 1 from
    // Berlin.
    Client("CREATE TABLE " + FName +
           " (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), CITY VARCHAR(20), BORN DATE, NOTE TEXT);\n"
           "INSERT INTO " + FName + " VALUES (1, 'meier', 'Berlin', NULL, 'Grüße');\n"
           "INSERT INTO " + FName + " VALUES (2, 'Zander', 'Bonn', NULL, NULL);\n"
           "INSERT INTO " + FName + " VALUES (3, 'Жук', 'Москва', NULL, NULL);\n"
           "INSERT INTO " + FName + " VALUES (4, 'Meier', 'Aachen', NULL, NULL);\n"
           "INSERT INTO " + FName + " VALUES (5, 'Adler', 'Łódź', NULL, '😀');\n");
  }
  std::string Client(const std::string& sql) { return orv::test::RunClient(*FDb, sql); }
  // Each call gives a new, unopened table, which has to learn of any index from the database.
  std::unique_ptr<TTable> Table() {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(u"TESTDB");
    t->SetTableName(FTable);
    return t;
  }
  // The IDs are run together without a separator, which is readable only while they have one
  // digit. The loop leaves the table at its end.
  static std::string Ids(TTable& t) {
    std::string ids;
    for (t.First(); !t.GetEOF(); t.Next()) ids += std::to_string(t.FieldByName(u"ID")->GetAsInteger());
    return ids;
  }

  std::unique_ptr<TTestDatabase> FDb;
  String FTable;
  std::string FName;
};

TEST_F(IndexExpressionFileTest, AnIndexMadeForAnExpressionOrdersItsRowsAndOtherProgramsKeepIt) {
  {
    // The table lives only in this block. It is gone before the client looks at the file, so the
    // indexes must already have been written by Add.
    auto t = Table();
    t->IndexDefs().Add(u"BYNAME", u"UPPER(NAME)+CITY", TIndexOptions{ixExpression});
    t->IndexDefs().Add(u"BYNAMEDESC", u"UPPER(NAME)+CITY", TIndexOptions{ixExpression, ixDescending});
    // A memo cannot be ordered by, and the refusal comes from Add itself.
    EXPECT_THROW(t->IndexDefs().Add(u"BYNOTE", u"NOTE", TIndexOptions{ixExpression}), EDBEngineError);
  }
  // An index on the columns with the file's own collations: another program
  // writing the file keeps it, and the file stays sound.
  EXPECT_EQ(Client("SELECT name, coll FROM pragma_index_xinfo('BYNAME') WHERE key = 1;"), "NAME\tNOCASE\nCITY\tBINARY");
  // Row 6 equals row 5 in name once case is ignored, and Aachen sorts before Łódź, so 6 must come
  // first. It also shows that the index is kept up to date by a program that knows nothing of the
  // expression.
  Client("INSERT INTO " + FName + " VALUES (6, 'adler', 'Aachen', NULL, NULL);");
  EXPECT_EQ(Client("PRAGMA integrity_check;"), "ok");
  // INDEXED BY makes SQLite report an error when it cannot use that index, so the result cannot
  // come from another plan.
  EXPECT_EQ(Client("SELECT ID FROM " + FName + " INDEXED BY BYNAME WHERE NAME > '' ORDER BY NAME COLLATE NOCASE, CITY;"),
            "6\n5\n4\n1\n2\n3");

  // Read back from the file by a new table: the expression, its order, its key search.
  auto t = Table();
  t->Open();
  // Update fills the definitions from the file; the find below depends on it.
  t->IndexDefs().Update();
  const TIndexDef* def = t->IndexDefs().Find(u"BYNAME");
  ASSERT_TRUE(def);
  EXPECT_EQ(def->Fields, u"UPPER(NAME)+CITY");
  EXPECT_TRUE(def->Options.Contains(ixExpression));
  // The ignoring of case is part of the expression, so it is not reported a second time as an
  // option.
  EXPECT_FALSE(def->Options.Contains(ixCaseInsensitive));
  t->SetIndexName(u"BYNAME");
  EXPECT_EQ(Ids(*t), "654123");
  t->SetIndexName(u"BYNAMEDESC");
  // The descending index reverses both fields, which gives exactly the mirror image of 654123.
  EXPECT_EQ(Ids(*t), "321456");
  // The key search of a dBase expression index: the leading field set alone.
  t->SetIndexName(u"BYNAME");
  t->EditKey();
  t->FieldByName(u"NAME")->SetAsString(u"ME");
  t->GotoNearest();
  // Ignoring case, "ME" sorts after both Adlers and before MEIER, so the nearest row is the first
  // Meier in the order, row 4 from Aachen.
  EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 4);
  t->SetKey();
  t->FieldByName(u"NAME")->SetAsString(u"meier");
  t->FieldByName(u"CITY")->SetAsString(u"B");
  t->GotoNearest();
  // With the name equal, the city decides: "B" lies after Aachen and before Berlin, so the search
  // passes row 4 and stops at row 1.
  EXPECT_EQ(t->FieldByName(u"ID")->GetAsInteger(), 1);
}

TEST_F(IndexExpressionFileTest, AnIndexAnotherProgramMadeOnAnExpressionIsListedAndRefusedAsAnOrder) {
  // This index holds a computed key and no dBase expression comment, so its definition shows the
  // SQL text of its key as it was written.
  Client("CREATE INDEX LOWNAME ON " + FName + " (lower(NAME), CITY);");
  auto t = Table();
  t->Open();
  t->IndexDefs().Update();
  const TIndexDef* def = t->IndexDefs().Find(u"LOWNAME");
  ASSERT_TRUE(def);
  EXPECT_EQ(def->Fields, u"lower(NAME), CITY");
  EXPECT_TRUE(def->Options.Contains(ixExpression));
  try {
    // The refusal has to come when the name is set, not later when rows are read.
    t->SetIndexName(u"LOWNAME");
    ADD_FAILURE() << "an order the engine cannot read was taken";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), EngineErrorNotSupported);
  }
  // The table stays in the order it had.
  EXPECT_EQ(Ids(*t), "12345");
}


// A server keeps the expression in the index's comment (MariaDB's COMMENT,
// PostgreSQL's COMMENT ON INDEX), where its client reads it; a new table
// reads it back and orders its rows by the expression's fields.
class IndexExpressionServerTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The helper can skip or fail the test, but that returns only from the helper. SetUp has to
    // ask for itself and leave, or it would go on to a server that is not there.
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FTable = FDb->Table("kunden");
    FName = StringToUtf8(FTable);
    // MariaDB is given utf8mb4 explicitly so that the Cyrillic and Polish texts fit; PostgreSQL
    // does not know that clause. The columns are in lower case here, while the expression below
    // names them in capitals.
    Client("CREATE TABLE " + FName + " (id INT NOT NULL PRIMARY KEY, name VARCHAR(20), city VARCHAR(20))" +
           (Postgres() ? "" : " DEFAULT CHARSET=utf8mb4") + ";\nINSERT INTO " + FName +
           " VALUES (1, 'meier', 'Berlin'), (2, 'Zander', 'Bonn'), (3, 'Жук', 'Москва'), (4, 'Meier', 'Aachen'),"
           " (5, 'Adler', 'Łódź');");
  }
  bool Postgres() const { return GetParam() == "postgres"; }
  std::string Client(const std::string& sql) { return orv::test::RunClient(*FDb, sql); }
  // PostgreSQL folds an unquoted name to lower case, so the index name is quoted within the string
  // to find BYNAME. MariaDB lists one row for each column of an index, and SEQ_IN_INDEX = 1 keeps
  // just the first.
  std::string Comment(const std::string& index) {
    return Client(Postgres() ? "SELECT obj_description('\"" + index + "\"'::regclass, 'pg_class');"
                             : "SELECT INDEX_COMMENT FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE()"
                               " AND TABLE_NAME = '" + FName + "' AND INDEX_NAME = '" + index + "' AND SEQ_IN_INDEX = 1;");
  }

  std::unique_ptr<TTestDatabase> FDb;
  String FTable;
  std::string FName;
};

TEST_P(IndexExpressionServerTest, TheIndexKeepsItsExpressionInItsComment) {
  {
    TTable t(nullptr);
    t.SetDatabaseName(u"TESTDB");
    t.SetTableName(FTable);
    t.IndexDefs().Add(u"BYNAME", u"UPPER(NAME)+CITY", TIndexOptions{ixExpression});
  }
  // The server holds the same comment text that an SQLite file keeps within its statement, so one
  // reader can serve both.
  EXPECT_EQ(Comment("BYNAME"), "/* dBase index expression: UPPER(NAME)+CITY */");
  Client("INSERT INTO " + FName + " VALUES (6, 'adler', 'Aachen');");
  TTable t(nullptr);
  t.SetDatabaseName(u"TESTDB");
  t.SetTableName(FTable);
  t.Open();
  t.IndexDefs().Update();
  const TIndexDef* def = t.IndexDefs().Find(u"BYNAME");
  ASSERT_TRUE(def);
  EXPECT_EQ(def->Fields, u"UPPER(NAME)+CITY");
  EXPECT_TRUE(def->Options.Contains(ixExpression));
  t.SetIndexName(u"BYNAME");
  std::string ids;
  for (t.First(); !t.GetEOF(); t.Next()) ids += std::to_string(t.FieldByName(u"id")->GetAsInteger());
  // The same order as in the SQLite test: 6 and 5 for Adler, 4 and 1 for Meier, then Zander and
  // the Cyrillic name.
  EXPECT_EQ(ids, "654123");
  // An index whose comment is another's is no expression index.
  Client(Postgres() ? "CREATE INDEX bycity ON " + FName + " (city);\nCOMMENT ON INDEX bycity IS 'Städte';"
                    : "CREATE INDEX bycity ON " + FName + " (city) COMMENT 'Städte';");
  // The index was made by the client while this table was open, so the definitions have to be read
  // again to include it.
  t.IndexDefs().Update();
  ASSERT_TRUE(t.IndexDefs().Find(u"bycity"));
  EXPECT_FALSE(t.IndexDefs().Find(u"bycity")->Options.Contains(ixExpression));
  // Dropped again, on a server that names an index within its table too.
  t.SetIndexName(String());
  t.DeleteIndex(u"BYNAME");
  // No Update is called here: DeleteIndex has to take the definition out of the list itself. The
  // count that follows asks the server whether the index is really gone.
  EXPECT_FALSE(t.IndexDefs().Find(u"BYNAME"));
  EXPECT_EQ(Client(Postgres() ? "SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'BYNAME';"
                              : "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE()"
                                " AND TABLE_NAME = '" + FName + "' AND INDEX_NAME = 'BYNAME';"),
            "0");
}

// The parameter chooses the back end and also serves as the suffix of the test's name, so a new
// value may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, IndexExpressionServerTest, ::testing::Values("mariadb", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
