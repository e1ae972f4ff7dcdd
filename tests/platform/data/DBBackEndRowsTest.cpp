// Rows of tables the clients made (sqlite3, mariadb, psql), written and
// sought by the engine while the client reads and changes them: an integer
// key edited, a text holding NUL, a key another row holds, a bookmark to a
// row the client deleted. What the engine stores and says is what the client
// reads and says.
#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/data/DBConsts.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::TTestDatabase;

namespace {

class BackEndRowsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FTable = FDb->Table("zeilen");
    FName = StringToUtf8(FTable);
  }
  bool Postgres() const { return GetParam() == "postgres"; }
  std::string Client(const std::string& sql, std::string* errors = nullptr) {
    return orv::test::RunClient(*FDb, sql, errors);
  }

  // ID, the integer key each back end numbers or takes (SQLite's INTEGER
  // PRIMARY KEY, MariaDB's AUTO_INCREMENT, PostgreSQL's INT), and NAME, unique.
  void Create(const std::string& rows, bool uniqueNames = true) {
    const std::string key = GetParam() == "sqlite"    ? "ID INTEGER PRIMARY KEY"
                            : GetParam() == "mariadb" ? "ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY"
                                                      : "ID INT NOT NULL PRIMARY KEY";
    const std::string tail = GetParam() == "mariadb" ? " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4" : "";
    Client("CREATE TABLE " + FName + " (" + key + ", NAME VARCHAR(40)" + (uniqueNames ? " UNIQUE)" : ")") + tail + ";\nINSERT INTO " + FName +
           " VALUES " + rows + ";");
  }
  std::unique_ptr<TTable> Open(const String& indexFields = String()) {
    return orv::test::OpenTestTable(FTable, indexFields);
  }
  static int Id(TDataSet& t) { return t.FieldByName(u"ID")->GetAsInteger(); }
  // The rows as the client reads them, by ID.
  std::string Rows() { return Client("SELECT ID, NAME FROM " + FName + " ORDER BY ID;"); }
  // The rows as the table shows them, in its order.
  static std::string Shown(TTable& t) {
    std::string shown;
    for (t.First(); !t.GetEOF(); t.Next())
      shown += (shown.empty() ? "" : "\n") + std::to_string(Id(t)) + "\t" +
               StringToUtf8(t.FieldByName(u"NAME")->GetAsString());
    return shown;
  }

  std::unique_ptr<TTestDatabase> FDb;
  String FTable;
  std::string FName;
};

// The integer key edited as the clients edit it: the row is stored under its
// new key, the table stands on it and names it so from then on (a second
// edit, a bookmark, a delete); a key another row holds is refused with
// nothing stored.
TEST_P(BackEndRowsTest, AnIntegerKeyIsEditedLikeAnyColumn) {
  Create("(1, 'Łódź'), (2, 'Ёлка'), (3, 'Kraków')");
  for (const char16_t* index : {u"", u"NAME"}) {
    SCOPED_TRACE(StringToUtf8(index));
    if (*index != 0)
      Client("DELETE FROM " + FName + ";\nINSERT INTO " + FName + " VALUES (1, 'Łódź'), (2, 'Ёлка'), (3, 'Kraków');");
    auto t = Open(index);
    ASSERT_TRUE(t->Locate(u"ID", TDataValue(2)));
    t->Edit();
    t->FieldByName(u"ID")->SetAsInteger(20);
    t->Post();
    EXPECT_EQ(Rows(), "1\tŁódź\n3\tKraków\n20\tЁлка");
    EXPECT_EQ(Id(*t), 20);
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(u"Żółw");
    t->Post();
    EXPECT_EQ(Rows(), "1\tŁódź\n3\tKraków\n20\tŻółw");
    const TBookmark mark = t->GetBookmark();

    // Both the key and another column at once, then a key another row holds.
    t->Edit();
    t->FieldByName(u"ID")->SetAsInteger(7);
    t->FieldByName(u"NAME")->SetAsString(u"Ёж");
    t->Post();
    EXPECT_EQ(Rows(), "1\tŁódź\n3\tKraków\n7\tЁж");
    t->Edit();
    t->FieldByName(u"ID")->SetAsInteger(3);
    try {
      t->Post();
      ADD_FAILURE() << "a key another row holds was posted";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), EngineErrorKeyViolation) << StringToUtf8(e.Message());
    }
    EXPECT_EQ(t->GetState(), dsEdit);
    t->Cancel();
    EXPECT_EQ(Rows(), "1\tŁódź\n3\tKraków\n7\tЁж");
    EXPECT_EQ(Id(*t), 7);
    EXPECT_EQ(Shown(*t), *index == 0 ? "1\tŁódź\n3\tKraków\n7\tЁж" : "3\tKraków\n1\tŁódź\n7\tЁж");
    // The bookmark of the key before names no row now; the row is found by its key.
    EXPECT_THROW(t->GotoBookmark(mark), EDatabaseError);
    ASSERT_TRUE(t->Locate(u"ID", TDataValue(7)));
    t->Delete();
    EXPECT_EQ(Rows(), "1\tŁódź\n3\tKraków");
  }
}

// A text with NUL in it is stored whole where the back end keeps it (SQLite,
// MariaDB); PostgreSQL keeps none, and the post is refused with nothing
// stored rather than the text cut at the NUL.
TEST_P(BackEndRowsTest, ATextWithNulIsStoredWholeOrRefused) {
  Create("(1, 'Łódź')");
  auto t = Open();
  for (bool insert : {false, true}) {
    SCOPED_TRACE(insert ? "insert" : "edit");
    const String text = insert ? String(u"ż\0\0Ж", 4) : String(u"a\0bę", 4);
    if (insert) {
      t->Append();
      t->FieldByName(u"ID")->SetAsInteger(2);
    } else {
      t->Edit();
    }
    t->FieldByName(u"NAME")->SetAsString(text);
    const std::string where = " WHERE ID = " + std::string(insert ? "2" : "1") + ";";
    if (Postgres()) {
      EXPECT_THROW(t->Post(), EDBEngineError);
      EXPECT_NE(t->GetState(), dsBrowse);
      t->Cancel();
      EXPECT_EQ(Client("SELECT COUNT(*), MIN(NAME) FROM " + FName + where), insert ? "0\t" : "1\tŁódź");
    } else {
      t->Post();
      EXPECT_EQ(Client("SELECT HEX(NAME) FROM " + FName + where), orv::test::HexOf(StringToUtf8(text)));
      EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), text);
    }
  }
}

// A key another row holds: the engine's message is the server's own, as its
// client prints it, whole and without the NULs a driver's byte count left.
TEST_P(BackEndRowsTest, AKeyViolationSaysWhatTheClientSays) {
  Create("(1, 'ŁÓDŹ'), (2, 'МОСКВА')");
  std::string clientSays;
  Client("INSERT INTO " + FName + " VALUES (3, 'ŁÓDŹ');", &clientSays);
  // The client's text of the error: its line from the server's words on, without the client's own around it.
  for (const char* marker : {"Duplicate entry", "duplicate key value", "UNIQUE constraint"})
    if (const std::size_t at = clientSays.find(marker); at != std::string::npos)
      clientSays = clientSays.substr(at, clientSays.find('\n', at) - at);
  if (const std::size_t code = clientSays.find(" (19)"); code != std::string::npos) clientSays.erase(code);
  ASSERT_FALSE(clientSays.empty());
  auto t = Open();
  t->Append();
  t->FieldByName(u"ID")->SetAsInteger(3);
  t->FieldByName(u"NAME")->SetAsString(u"ŁÓDŹ");
  try {
    t->Post();
    ADD_FAILURE() << "a name another row holds was posted";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), EngineErrorKeyViolation);
    const std::string said = StringToUtf8(e.Message());
    EXPECT_EQ(said.find('\0'), std::string::npos) << said;
    EXPECT_NE(said.find(clientSays), std::string::npos) << said << "\nclient: " << clientSays;
  }
  t->Cancel();
  EXPECT_EQ(Rows(), "1\tŁÓDŹ\n2\tМОСКВА");
}

// A bookmark to a row the client deleted fails with "Datensatz nicht
// gefunden" whether the rows were walked (and read ahead) or not, in the
// table's order and in an index's; the dataset stays where it was.
TEST_P(BackEndRowsTest, ABookmarkToADeletedRowIsNotFound) {
  std::string rows;
  for (int i = 1; i <= 40; ++i)
    rows += (rows.empty() ? "(" : ", (") + std::to_string(i) + ", 'Ł" + std::to_string(100 + i) + "')";
  Create(rows);
  struct Case {
    const char16_t* Index;
    bool Walked;
    int Id;  // the row the client deletes
  };
  const Case cases[] = {{u"", false, 5}, {u"", true, 6}, {u"NAME", false, 7}, {u"NAME", true, 8}};
  int deleted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Index) + (c.Walked ? " walked" : ""));
    auto t = Open(c.Index);
    ASSERT_TRUE(t->Locate(u"ID", TDataValue(c.Id)));
    const TBookmark mark = t->GetBookmark();
    t->First();
    if (c.Walked) {
      while (!t->GetEOF()) t->Next();
      t->First();
    }
    const int shown = Id(*t);
    Client("DELETE FROM " + FName + " WHERE ID = " + std::to_string(c.Id) + ";");
    ++deleted;
    try {
      t->GotoBookmark(mark);
      ADD_FAILURE() << "went to row " << Id(*t);
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(StringToUtf8(e.Message()), StringToUtf8(SRecordNotFound));
    }
    EXPECT_EQ(Id(*t), shown);
    t->Refresh();
    EXPECT_EQ(t->GetRecordCount(), 40 - deleted);
  }
}

// Russian, Ukrainian and Belarusian words in the order of the Unicode
// collation (ICU's root order: "ё" with "е", "є" after it, "ґ" with "г", "ї"
// with "і", "ў" with "у"), on every back end, and a key search lands where
// that order puts the key.
TEST_P(BackEndRowsTest, CyrillicWordsSortAsTheUnicodeCollation) {
  const std::vector<String> words = {u"яблоко", u"Яблоко", u"ёж", u"ёлка", u"ель", u"ежевика", u"єнот", u"жук",
                                     u"ґанок", u"гора", u"ігла", u"їжак", u"игла", u"йод", u"ўзор", u"узор",
                                     u"хата", u"Ёлка", u"Łódź", u"Zebra"};
  std::string rows;
  for (std::size_t i = 0; i < words.size(); ++i)
    rows += (i ? ", (" : "(") + std::to_string(i + 1) + ", '" + StringToUtf8(words[i]) + "')";
  Create(rows, false);  // MariaDB's collation holds "ё" and "е" alike
  UErrorCode status = U_ZERO_ERROR;
  UCollator* root = ucol_open("", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  auto before = [root](const String& a, const String& b) {
    return ucol_strcoll(root, a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size())) ==
           UCOL_LESS;
  };
  std::vector<String> sorted = words;
  std::stable_sort(sorted.begin(), sorted.end(), before);
  auto t = Open(u"NAME");
  std::vector<String> shown;
  for (t->First(); !t->GetEOF(); t->Next()) shown.push_back(t->FieldByName(u"NAME")->GetAsString());
  EXPECT_EQ(shown, sorted);
  for (const char16_t* key : {u"ё", u"є", u"ґ", u"ї", u"ў", u"я"}) {
    SCOPED_TRACE(StringToUtf8(key));
    const auto at = std::find_if(sorted.begin(), sorted.end(), [&](const String& w) { return !before(w, key); });
    ASSERT_NE(at, sorted.end());
    t->FindNearest({TDataValue(String(key))});
    EXPECT_EQ(StringToUtf8(t->FieldByName(u"NAME")->GetAsString()), StringToUtf8(*at));
  }
  ucol_close(root);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(BackEnds, BackEndRowsTest, ::testing::Values("sqlite", "mariadb", "postgres"),
                         [](const auto& info) { return info.param; });
