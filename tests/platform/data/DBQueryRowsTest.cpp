// An ordinary (two-way) query whose result outgrows the memory allowed for
// it, on a table the back end's own client made and then changed while the
// query stood open: the rows read back from the temporary file give the same
// fields, values, order, count, walks, searches and filters as a result held
// in memory, a walk holds a few blocks only, and the result is the one of the
// open, whatever the other program wrote since. Where no file can be made,
// the rows stay in memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::TTestDatabase;

namespace {

constexpr int kQueryRows = 1500;

class QueryRowsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FTable = FDb->Table("QROWS");
    FName = StringToUtf8(FTable);
    const bool server = FDb->IsServer();
    // Texts in Polish, Cyrillic, CJK and emoji with markup characters,
    // NULLs in every column but the key, integers, floats, dates, a blob.
    std::string sql = "CREATE TABLE " + FName + " (ID " + (server ? "INT NOT NULL PRIMARY KEY" : "INTEGER PRIMARY KEY") +
                      ", NAME VARCHAR(60), QTY INTEGER, PRICE DOUBLE, DAY DATE, DATA " +
                      (server ? "VARBINARY(16)" : "BLOB") + ")" + (server ? " DEFAULT CHARSET=utf8mb4" : "") +
                      ";\nINSERT INTO " + FName + " VALUES ";
    const char* names[] = {"'a,b;c %d'", "'Zażółć gęślą jaźń <%d>'", "'Съешь же ещё \"%d\"'", "'日本語 😀 %d'",
                           "NULL"};
    for (int i = 1; i <= kQueryRows; ++i) {
      char name[96];
      std::snprintf(name, sizeof name, names[i % 5], i);
      char row[256];
      std::snprintf(row, sizeof row, "%s(%d, %s, %s, %s, %s, %s)", i > 1 ? ",\n" : "", i, name,
                    i % 7 == 0 ? "NULL" : std::to_string(i * 37 % 1000 - 500).c_str(),
                    i % 11 == 0 ? "NULL" : std::to_string(i * 0.25).c_str(),
                    i % 13 == 0 ? "NULL" : ("'20" + std::to_string(10 + i % 15) + "-0" + std::to_string(1 + i % 9) +
                                            "-1" + std::to_string(i % 10) + "'").c_str(),
                    i % 3 == 0 ? "NULL" : "X'00FF10'");
      sql += row;
    }
    Client(sql + ";");
  }
  void TearDown() override {
    if (FLimit) SetQueryRowsMemoryLimit(*FLimit);
  }

  std::string Client(const std::string& sql) { return orv::test::RunClient(*FDb, sql); }

  // Opens the query; with `toFile` its rows go to the file after the first few.
  std::unique_ptr<TQuery> Open(const String& sql, bool toFile) {
    const std::size_t before = SetQueryRowsMemoryLimit(toFile ? 4096 : std::size_t{1} << 40);
    if (!FLimit) FLimit = before;
    auto q = std::make_unique<TQuery>(nullptr);
    q->SetDatabaseName(u"TESTDB");
    q->SQL()->SetText(StringReplace(sql, u"QROWS", FTable, rfReplaceAll));
    q->Open();
    SetQueryRowsMemoryLimit(*FLimit);
    return q;
  }

  // A record as text: every field's kind of value, its text, NULL as such.
  static std::string Record(TDataSet& ds) {
    std::string text;
    for (int i = 0; i < ds.Fields().Count(); ++i) {
      TField* f = ds.Fields()[i];
      text += f->IsNull() ? "NULL" : StringToUtf8(f->GetAsString());
      text += "|";
    }
    return text;
  }
  static std::vector<std::string> Forward(TDataSet& ds) {
    std::vector<std::string> rows;
    for (ds.First(); !ds.GetEOF(); ds.Next()) rows.push_back(Record(ds));
    return rows;
  }
  static std::vector<std::string> Backward(TDataSet& ds) {
    std::vector<std::string> rows;
    for (ds.Last(); !ds.GetBOF(); ds.Prior()) rows.push_back(Record(ds));
    return rows;
  }

  std::unique_ptr<TTestDatabase> FDb;
  String FTable;
  std::string FName;
  std::optional<std::size_t> FLimit;
};

TEST_P(QueryRowsTest, ALargeResultReadsBackFromItsFileAsItWasWhenTheQueryOpened) {
  // An expression column takes the kind of its first value that is not NULL.
  const String sql = u"SELECT ID, NAME, QTY, PRICE, DAY, DATA, QTY * 2 AS TWICE FROM QROWS ORDER BY ID";
  auto memory = Open(sql, false);
  auto file = Open(sql, true);
  EXPECT_EQ(memory->GetHandle()->HeldRows(), static_cast<std::size_t>(kQueryRows));
  // A block or two of rows is held once the grid's first rows are read.
  EXPECT_LE(file->GetHandle()->HeldRows(), 512u);
  const std::vector<std::string> opened = Forward(*memory);
  ASSERT_EQ(opened.size(), static_cast<std::size_t>(kQueryRows));
  EXPECT_NE(opened[2].find("日本語 😀 3|"), std::string::npos) << opened[2];

  // Another program changes, removes and adds rows while both stand open;
  // no statement of the queries is left running, so it is not kept waiting.
  Client("UPDATE " + FName + " SET NAME = 'geändert' WHERE ID = 2;\nDELETE FROM " + FName +
         " WHERE ID = 700;\nINSERT INTO " + FName + " (ID, NAME) VALUES (" + std::to_string(kQueryRows + 1) +
         ", 'neu');");

  // The fields are the same: kinds and sizes (a text as wide as its widest value).
  ASSERT_EQ(file->Fields().Count(), memory->Fields().Count());
  for (int i = 0; i < memory->Fields().Count(); ++i) {
    SCOPED_TRACE(StringToUtf8(memory->Fields()[i]->GetFieldName()));
    EXPECT_EQ(file->Fields()[i]->GetDataType(), memory->Fields()[i]->GetDataType());
    EXPECT_EQ(file->Fields()[i]->GetSize(), memory->Fields()[i]->GetSize());
  }
  // Both show the rows as they were when the query opened.
  EXPECT_EQ(Forward(*file), opened);
  std::vector<std::string> reversed(opened.rbegin(), opened.rend());
  EXPECT_EQ(Backward(*file), reversed);
  EXPECT_LE(file->GetHandle()->HeldRows(), 512u);
  EXPECT_EQ(file->GetRecordCount(), kQueryRows);

  // Jumps, bookmarks and searches across the file's blocks.
  file->First();
  file->MoveBy(1000);
  EXPECT_EQ(file->GetRecNo(), 1001);
  EXPECT_EQ(Record(*file), opened[1000]);
  const TBookmark mark = file->GetBookmark();
  file->First();
  file->GotoBookmark(mark);
  EXPECT_EQ(Record(*file), opened[1000]);
  ASSERT_TRUE(file->Locate(u"NAME", u"Съешь же ещё \"1207\"", TLocateOptions{}));
  EXPECT_EQ(file->FieldByName(u"ID")->GetAsInteger(), 1207);
  EXPECT_EQ(Record(*file), opened[1206]);
  ASSERT_TRUE(file->Locate(u"NAME", u"Zażółć gęślą jaźń <6>", TLocateOptions{}));
  EXPECT_EQ(file->FieldByName(u"ID")->GetAsInteger(), 6);

  // A filter picks the same records from either.
  for (TQuery* q : {memory.get(), file.get()}) {
    q->SetFilter(u"NAME = '日本語*'");
    q->SetFiltered(true);
  }
  const std::vector<std::string> filtered = Forward(*memory);
  EXPECT_EQ(filtered.size(), static_cast<std::size_t>(kQueryRows / 5));
  EXPECT_EQ(Forward(*file), filtered);
  EXPECT_EQ(file->GetRecordCount(), kQueryRows / 5);
  file->SetFiltered(false);

  // Opened again, the query shows what the other program wrote.
  file->Close();
  SetQueryRowsMemoryLimit(4096);
  file->Open();
  SetQueryRowsMemoryLimit(*FLimit);
  const std::vector<std::string> now = Forward(*file);
  ASSERT_EQ(now.size(), opened.size());
  EXPECT_NE(now[1].find("|geändert|"), std::string::npos) << now[1];
  EXPECT_EQ(now[698], opened[698]);
  EXPECT_EQ(now[699], opened[700]);
  EXPECT_NE(now.back().find("|neu|"), std::string::npos) << now.back();
}

TEST_P(QueryRowsTest, WithoutAFolderForTheFileTheRowsStayInMemory) {
  const String sql = u"SELECT ID, NAME, QTY, PRICE, DAY FROM QROWS ORDER BY ID";
  const std::vector<std::string> expected = Forward(*Open(sql, false));
  const char* before = std::getenv("TMPDIR");
  const std::string kept = before ? before : "";
  setenv("TMPDIR", "/nonexistent/orv-no-such-folder", 1);
  std::unique_ptr<TQuery> q;
  EXPECT_NO_THROW(q = Open(sql, true));
  if (before)
    setenv("TMPDIR", kept.c_str(), 1);
  else
    unsetenv("TMPDIR");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->GetHandle()->HeldRows(), static_cast<std::size_t>(kQueryRows));
  EXPECT_EQ(Forward(*q), expected);
}

TEST_P(QueryRowsTest, AnEmptyOrSmallResultStaysInMemory) {
  auto none = Open(u"SELECT ID, NAME FROM QROWS WHERE ID < 0", true);
  EXPECT_TRUE(none->GetEOF());
  EXPECT_EQ(none->GetRecordCount(), 0);
  auto few = Open(u"SELECT ID, NAME FROM QROWS WHERE ID <= 3 ORDER BY ID", true);
  EXPECT_EQ(few->GetRecordCount(), 3);
  EXPECT_EQ(few->GetHandle()->HeldRows(), 3u);
  few->Last();
  EXPECT_EQ(few->FieldByName(u"NAME")->GetAsString(), u"日本語 😀 3");
}

INSTANTIATE_TEST_SUITE_P(BackEnds, QueryRowsTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const auto& info) { return info.param; });

}  // namespace
