// A post while another program changes the table: a post that stored
// reports success once and leaves the dataset on the stored row, whatever
// rows the other program deleted around it; a post that is refused stores
// nothing. Generated columns show and are read-only. Each post is read back
// with the back end's own client.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::TTestDatabase;

namespace {

class PostStoredTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FTable = FDb->Table("GESPEICHERT");
    FName = StringToUtf8(FTable);
  }
  bool Server() const { return FDb->IsServer(); }
  std::string Client(const std::string& sql) { return orv::test::RunClient(*FDb, sql); }

  // Rows 1..count named in Polish, Cyrillic, Greek and CJK by turns.
  void CreateRows(int count, const std::string& more = "") {
    static const char* const names[] = {"Łódź", "Жуков", "Ελλάδα", "東京", "Zażółć", "жук", "Ωμέγα", "大阪"};
    const std::string key = Server() ? "ID INT NOT NULL PRIMARY KEY" : "ID INTEGER PRIMARY KEY";
    const std::string tail = Server() ? " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4" : "";
    std::string sql = "CREATE TABLE " + FName + " (" + key + ", NAME VARCHAR(20)" + more + ")" + tail + ";\n";
    for (int i = 1; i <= count; ++i)
      sql += "INSERT INTO " + FName + " (ID, NAME) VALUES (" + std::to_string(i) + ", '" + names[(i - 1) % 8] +
             std::to_string(i) + "');\n";
    Client(sql);
  }
  std::unique_ptr<TTable> Open(const String& indexFields = String()) {
    return orv::test::OpenTestTable(FTable, indexFields);
  }
  static int Id(TDataSet& t) { return t.FieldByName(u"ID")->GetAsInteger(); }
  // The IDs the dataset shows, in its order.
  static std::vector<int> Ids(TDataSet& t) {
    std::vector<int> ids;
    for (t.First(); !t.GetEOF(); t.Next()) ids.push_back(Id(t));
    return ids;
  }

  std::unique_ptr<TTestDatabase> FDb;
  String FTable;
  std::string FName;
};

// Another program deletes rows the dataset holds, among them the row it
// stands on or a neighbour of the edited one; the post stores once, says
// so, and the dataset stands on the stored row among the rows that remain.
TEST_P(PostStoredTest, APostAmongRowsAnotherProgramDeletedStoresOnceAndSucceeds) {
  struct Case {
    const char* What;
    const char16_t* Order;   // IndexFieldNames
    int StandOn;             // the row the dataset walks to
    const char* Deleted;     // by the other program
    bool Append;             // else an edit of StandOn
    const char* Name;        // the name posted
  };
  const Case cases[] = {
      {"append, current row deleted", u"", 3, "3", true, "Świętość"},
      {"append by name, rows deleted", u"NAME", 5, "2, 5, 7", true, "Ägäis"},
      {"edit, neighbours deleted", u"", 4, "3, 5", false, "Жанна"},
      {"edit by name, neighbours deleted", u"NAME", 4, "1, 8, 2", false, "Ägäis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FTable = FDb->Table("GESPEICHERT");
    CreateRows(8);
    auto t = Open(c.Order);
    for (t->First(); Id(*t) != c.StandOn; t->Next()) ASSERT_FALSE(t->GetEOF());
    Client("DELETE FROM " + FName + " WHERE ID IN (" + std::string(c.Deleted) + ");");
    const int id = c.Append ? 9 : c.StandOn;
    if (c.Append) {
      t->Append();
      t->FieldByName(u"ID")->SetAsInteger(id);
    } else {
      t->Edit();
    }
    t->FieldByName(u"NAME")->SetAsString(Utf8ToString(c.Name));
    ASSERT_NO_THROW(t->Post());
    EXPECT_EQ(t->GetState(), dsBrowse);
    EXPECT_EQ(Id(*t), id);
    EXPECT_EQ(StringToUtf8(t->FieldByName(u"NAME")->GetAsString()), c.Name);
    EXPECT_EQ(Client("SELECT COUNT(*), MIN(NAME) FROM " + FName + " WHERE ID = " + std::to_string(id) + ";"),
              std::string("1\t") + c.Name);
    // The neighbours are those that remain; another edit of the row posts as well.
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(u"東京タワー");
    ASSERT_NO_THROW(t->Post());
    EXPECT_EQ(Client("SELECT NAME FROM " + FName + " WHERE ID = " + std::to_string(id) + ";"), "東京タワー");
    // The dataset shows the rows the client reads, in its order.
    std::string remaining = Client("SELECT ID FROM " + FName + " ORDER BY ID;");
    std::vector<int> byId;
    for (std::size_t p = 0; p < remaining.size();) {
      const std::size_t end = remaining.find('\n', p);
      byId.push_back(std::stoi(remaining.substr(p, end - p)));
      p = end == std::string::npos ? remaining.size() : end + 1;
    }
    const std::vector<int> shown = Ids(*t);
    if (!c.Order[0]) {
      EXPECT_EQ(shown, byId);
    }
    EXPECT_EQ(std::multiset<int>(shown.begin(), shown.end()), std::multiset<int>(byId.begin(), byId.end()));
  }
}

// A column another program renamed: a new record whose post cannot be read
// back is refused and stores nothing; the record stays in insert mode.
TEST_P(PostStoredTest, AnInsertRefusedForARenamedColumnStoresNothing) {
  CreateRows(3, ", B VARCHAR(10)");
  auto t = Open();
  Client(Server() ? "ALTER TABLE " + FName + " CHANGE B C VARCHAR(10);"
                  : "ALTER TABLE " + FName + " RENAME COLUMN B TO C;");
  t->Insert();
  t->FieldByName(u"ID")->SetAsInteger(4);
  t->FieldByName(u"NAME")->SetAsString(u"Ελλάδα");
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_THROW(t->Post(), EDatabaseError);
    EXPECT_EQ(t->GetState(), dsInsert);
    EXPECT_EQ(Client("SELECT COUNT(*) FROM " + FName + ";"), "3");
  }
  // With the renamed column given a value, the same.
  t->FieldByName(u"B")->SetAsString(u"Ж");
  EXPECT_THROW(t->Post(), EDatabaseError);
  EXPECT_EQ(Client("SELECT COUNT(*) FROM " + FName + ";"), "3");
  EXPECT_NO_THROW(t->Cancel());
  EXPECT_EQ(t->GetState(), dsBrowse);
}

// Generated columns (computed when read, and stored) are fields of the
// table, read-only; a post writes the others and reads back what the back
// end computed.
TEST_P(PostStoredTest, GeneratedColumnsShowReadOnly) {
  const std::string sql =
      Server() ? "CREATE TABLE " + FName + " (ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                 "V VARCHAR(40) AS (CONCAT(NAME, '-', ID)) VIRTUAL, S INT AS (ID * 2) STORED) "
                 "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n"
               : "CREATE TABLE " + FName + " (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), "
                 "V VARCHAR(40) GENERATED ALWAYS AS (NAME || '-' || ID) VIRTUAL, "
                 "S INTEGER GENERATED ALWAYS AS (ID * 2) STORED);\n";
  Client(sql + "INSERT INTO " + FName + " (ID, NAME) VALUES (1, 'Łódź'), (2, '東京');");
  auto t = Open();
  ASSERT_EQ(t->FieldCount(), 4);
  for (const char16_t* name : {u"V", u"S"}) {
    TField* f = t->FieldByName(name);
    EXPECT_TRUE(f->GetReadOnly()) << StringToUtf8(name);
  }
  EXPECT_FALSE(t->FieldByName(u"NAME")->GetReadOnly());
  t->Last();
  EXPECT_EQ(StringToUtf8(t->FieldByName(u"V")->GetAsString()), "東京-2");
  EXPECT_EQ(t->FieldByName(u"S")->GetAsInteger(), 4);
  t->Edit();
  EXPECT_THROW(t->FieldByName(u"V")->SetAsString(u"x"), EDatabaseError);
  t->FieldByName(u"NAME")->SetAsString(u"Жуков");
  t->Post();
  EXPECT_EQ(StringToUtf8(t->FieldByName(u"V")->GetAsString()), "Жуков-2");
  t->Append();
  t->FieldByName(u"ID")->SetAsInteger(7);
  t->FieldByName(u"NAME")->SetAsString(u"Ωμέγα");
  t->Post();
  EXPECT_EQ(StringToUtf8(t->FieldByName(u"V")->GetAsString()), "Ωμέγα-7");
  EXPECT_EQ(t->FieldByName(u"S")->GetAsInteger(), 14);
  EXPECT_EQ(Client("SELECT ID, NAME, V, S FROM " + FName + " ORDER BY ID;"),
            "1\tŁódź\tŁódź-1\t2\n2\tЖуков\tЖуков-2\t4\n7\tΩμέγα\tΩμέγα-7\t14");
}

INSTANTIATE_TEST_SUITE_P(BackEnds, PostStoredTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
