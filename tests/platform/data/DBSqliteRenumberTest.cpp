// SQLite numbers the rows of a table without an INTEGER PRIMARY KEY anew on
// VACUUM and when another program rewrites the table. A dataset open on such
// a table before sqlite3 does so posts to and deletes the record it shows:
// found by the table's declared key (a text primary key, a unique column that
// holds no Null) or, without one, by all its values (Nulls, floats and blobs
// among them); a record that is no longer there as shown is refused, and no
// other row changes. sqlite3 makes the tables, changes them and reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/DataTestSupport.h"
#include "tests/support/RunCommand.h"
#include "tests/support/Services.h"

namespace {

namespace fs = std::filesystem;

class SqliteRenumberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("sqlite3 -version >/dev/null 2>&1") != 0) ORV_SKIP_WITHOUT_TOOL() << "sqlite3 is not installed";
    FDir = orv::test::FreshTestFolder("orv_renumber");
    FFile = (FDir / "kunden.sqlite").string();
  }
  void TearDown() override {
    FTable.reset();
    fs::remove_all(FDir);
  }
  std::string Sqlite3(const std::string& sql) {
    std::string output;
    EXPECT_TRUE(RunCommand("sqlite3 '" + FFile + "' \"" + sql + "\"", output)) << sql << ": " << output;
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
  }
  // The table as sqlite3 reads it, a row a line, in the order of NAME and QTY.
  std::string Rows() {
    return Sqlite3("SELECT NAME, QTY, quote(PREIS), quote(BILD) FROM kunden ORDER BY NAME, QTY");
  }
  TTable& OpenOn(const String& name) {
    FTable = std::make_unique<TTable>(nullptr);
    FTable->SetDatabaseName(Utf8ToString(FFile));
    FTable->SetTableName(u"kunden");
    FTable->Open();
    EXPECT_TRUE(FTable->Locate(u"NAME", TDataValue(name)));
    return *FTable;
  }
  fs::path FDir;
  std::string FFile;
  std::unique_ptr<TTable> FTable;
};

// Five rows, "c" with a Null and a blob, "d" a float; the row numbers as a fresh file gives them.
const char kRows[] =
    "INSERT INTO kunden (NR, NAME, QTY, PREIS, BILD) VALUES (1, 'a', 1, 1.5, NULL), (2, 'b', 2, NULL, NULL),"
    " (3, 'c', 3, NULL, x'00ff'), (4, 'd', 3, 2.675, x'00fe'), (5, 'e', 5, 0.1, NULL);";
const char kColumns[] = "NAME VARCHAR(20), QTY INTEGER, PREIS REAL, BILD BLOB";

// How sqlite3 numbers the rows anew once "b" is deleted: VACUUM, or the
// table written anew in another order.
const char* const kRenumberings[] = {
    "VACUUM;",
    "BEGIN; CREATE TABLE neu (%s); INSERT INTO neu SELECT * FROM kunden ORDER BY NAME DESC;"
    " DROP TABLE kunden; ALTER TABLE neu RENAME TO kunden; COMMIT;",
};

std::string WithDeclaration(const char* renumbering, const std::string& declaration) {
  std::string sql = renumbering;
  if (const auto at = sql.find("%s"); at != std::string::npos) sql.replace(at, 2, declaration);
  return sql;
}

struct TRenumberKeyCase {
  const char* Name;
  const char* Key;  // the declaration of NR
  bool WholeRow;    // no declared key: every value names the record
};
const TRenumberKeyCase kKeys[] = {
    {"no key", "NR INTEGER", true},
    {"text primary key", "NR VARCHAR(8) PRIMARY KEY", false},
    {"unique not null", "NR INTEGER UNIQUE NOT NULL", false},
};

TEST_F(SqliteRenumberTest, APostOrDeleteAfterRenumberingWritesTheRecordShown) {
  for (const TRenumberKeyCase& key : kKeys) {
    for (const char* renumbering : kRenumberings) {
      for (const bool deleting : {false, true}) {
        SCOPED_TRACE(std::string(key.Name) + ", " + renumbering + (deleting ? ", delete" : ", post"));
        fs::remove(FFile);
        const std::string declaration = std::string(key.Key) + ", " + kColumns;
        Sqlite3("CREATE TABLE kunden (" + declaration + "); " + kRows);
        TTable& t = OpenOn(u"c");
        Sqlite3("DELETE FROM kunden WHERE NAME = 'b'; " + WithDeclaration(renumbering, declaration));
        if (deleting) {
          t.Delete();
          EXPECT_EQ(Rows(), "a|1|1.5|NULL\nd|3|2.675|X'00FE'\ne|5|0.1|NULL");
        } else {
          t.Edit();
          t.FieldByName(u"QTY")->SetAsInteger(50);
          t.Post();
          EXPECT_EQ(t.FieldByName(u"NAME")->GetAsString(), u"c");
          EXPECT_EQ(Rows(), "a|1|1.5|NULL\nc|50|NULL|X'00FF'\nd|3|2.675|X'00FE'\ne|5|0.1|NULL");
        }
        FTable.reset();
      }
    }
  }
}

// Another program changed the record shown, or deleted it, and renumbered the
// rows: the post or delete is refused and the table stays as that program left
// it. A change outside a declared key leaves the record the one named by it.
TEST_F(SqliteRenumberTest, ARecordChangedOrGoneMeanwhileIsRefusedAndNothingElseChanges) {
  struct {
    const char* Change;
    bool Post;           // a post of QTY, else a delete
    bool KeyedRefused;   // refused where a key names the record (always where the whole row does)
  } const cases[] = {
      {"UPDATE kunden SET QTY = 33 WHERE NAME = 'c';", true, true},
      {"UPDATE kunden SET PREIS = 9.5 WHERE NAME = 'c';", true, false},
      {"UPDATE kunden SET BILD = NULL WHERE NAME = 'c';", false, false},
      {"DELETE FROM kunden WHERE NAME = 'c';", true, true},
      {"DELETE FROM kunden WHERE NAME = 'c';", false, true},
  };
  for (const TRenumberKeyCase& key : kKeys) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(key.Name) + ", " + c.Change + (c.Post ? " post" : " delete"));
      fs::remove(FFile);
      const std::string declaration = std::string(key.Key) + ", " + kColumns;
      Sqlite3("CREATE TABLE kunden (" + declaration + "); " + kRows);
      TTable& t = OpenOn(u"c");
      Sqlite3(std::string(c.Change) + " DELETE FROM kunden WHERE NAME = 'b'; VACUUM;");
      const std::string before = Rows();
      const bool refused = key.WholeRow || c.KeyedRefused;
      int code = 0;
      try {
        if (c.Post) {
          t.Edit();
          t.FieldByName(u"QTY")->SetAsInteger(50);
          t.Post();
        } else {
          t.Delete();
        }
      } catch (const EDBEngineError& e) {
        code = e.ErrorCode();
      }
      EXPECT_EQ(code, refused ? EngineErrorRecordChanged : 0);
      if (refused) {
        EXPECT_EQ(Rows(), before);
      } else {
        // Only "c" changed.
        const std::string rows = Rows();
        EXPECT_NE(rows.find("a|1|1.5|NULL\n"), std::string::npos) << rows;
        EXPECT_NE(rows.find("d|3|2.675|X'00FE'\ne|5|0.1|NULL"), std::string::npos) << rows;
        EXPECT_EQ(rows.find("c|3|"), std::string::npos) << rows;
      }
      FTable.reset();
    }
  }
}

// Two rows equal in every value cannot be told apart, by this program or by
// any other: a post or a delete writes exactly one of them.
TEST_F(SqliteRenumberTest, OfTwoEqualRowsExactlyOneIsWritten) {
  for (const bool deleting : {false, true}) {
    SCOPED_TRACE(deleting ? "delete" : "post");
    fs::remove(FFile);
    Sqlite3(std::string("CREATE TABLE kunden (NR INTEGER, ") + kColumns + "); " + kRows +
            " INSERT INTO kunden VALUES (3, 'c', 3, NULL, x'00ff');");
    // The second "c", the table's last row.
    TTable& t = OpenOn(u"c");
    t.Last();
    ASSERT_EQ(t.FieldByName(u"NAME")->GetAsString(), u"c");
    Sqlite3("DELETE FROM kunden WHERE NAME = 'a'; VACUUM;");
    if (deleting) {
      t.Delete();
      EXPECT_EQ(Rows(), "b|2|NULL|NULL\nc|3|NULL|X'00FF'\nd|3|2.675|X'00FE'\ne|5|0.1|NULL");
    } else {
      t.Edit();
      t.FieldByName(u"QTY")->SetAsInteger(50);
      t.Post();
      EXPECT_EQ(Rows(), "b|2|NULL|NULL\nc|3|NULL|X'00FF'\nc|50|NULL|X'00FF'\nd|3|2.675|X'00FE'\ne|5|0.1|NULL");
    }
    FTable.reset();
  }
}

}  // namespace
