// A table read in stretches is sequenced while its rows shown are few enough
// to count cheaply, and stops being so once they are more: after the
// dataset's own inserts and deletes, another program's writes (seen from the
// next Refresh), a range and a filter. Record numbers and the record count
// stay exact on both sides of the line.
#include <gtest/gtest.h>

#include <string>

#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/platform/data/EngineTestSupport.h"

using orv::test::TTestDatabase;

namespace {

constexpr int kRowsSequenced = TBDEDataSet::kSequencedRows;

class SequencedTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FName = FDb->Table("SEQUENCED");
    auto t = NewTable();
    t->FieldDefs().Add(u"ID", ftAutoInc);
    t->FieldDefs().Add(u"K", ftInteger);
    t->IndexDefs().Add(u"BYK", u"K", {});
    t->CreateTable();
    // K counts from 1 in the order of BYK: a row's record number is its K.
    for (int from = 1; from <= kRowsSequenced; from += 1000) {
      String values;
      for (int id = from; id < from + 1000 && id <= kRowsSequenced; ++id)
        values += String(values.empty() ? u"" : u", ") + u"(" + IntToStr(id) + u", " + IntToStr(id) + u")";
      FDb->Database().Execute(u"INSERT INTO " + Quoted() + u" (ID, K) VALUES " + values);
    }
  }

  String Quoted() { return FDb->Database().Connection()->QuoteName(FName); }
  std::unique_ptr<TTable> NewTable() {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(u"TESTDB");
    t->SetTableName(FName);
    return t;
  }
  std::unique_ptr<TTable> Open() {
    auto t = NewTable();
    t->SetIndexName(u"BYK");
    t->Open();
    return t;
  }
  // The record number of the row of a K, found by a key search.
  static int RecNoOfK(TTable& t, int k) {
    EXPECT_TRUE(t.FindKey({TDataValue(k)})) << "K " << k;
    return t.GetRecNo();
  }

  std::unique_ptr<TTestDatabase> FDb;
  String FName;
};

TEST_P(SequencedTest, OwnInsertsAndDeletesMoveTheLine) {
  auto t = Open();
  EXPECT_TRUE(t->IsSequenced()) << kRowsSequenced << " rows";
  EXPECT_EQ(t->GetRecordCount(), kRowsSequenced);
  EXPECT_EQ(RecNoOfK(*t, kRowsSequenced * 3 / 4), kRowsSequenced * 3 / 4);

  // One row more: record numbers still answer, but the table is no longer sequenced.
  t->Insert();
  t->FieldByName(u"ID")->SetAsInteger(kRowsSequenced + 1);
  t->FieldByName(u"K")->SetAsInteger(0);
  t->Post();
  EXPECT_FALSE(t->IsSequenced());
  EXPECT_EQ(t->GetRecNo(), 1);
  EXPECT_EQ(t->GetRecordCount(), kRowsSequenced + 1);
  EXPECT_EQ(RecNoOfK(*t, kRowsSequenced / 2), kRowsSequenced / 2 + 1);
  t->Last();
  EXPECT_EQ(t->GetRecNo(), kRowsSequenced + 1);

  // Deleted again, it is.
  ASSERT_TRUE(t->FindKey({TDataValue(0)}));
  t->Delete();
  EXPECT_TRUE(t->IsSequenced());
  EXPECT_EQ(t->GetRecNo(), 1);
  EXPECT_EQ(t->GetRecordCount(), kRowsSequenced);
  EXPECT_EQ(RecNoOfK(*t, kRowsSequenced / 2), kRowsSequenced / 2);
}

TEST_P(SequencedTest, AnotherProgramsWritesCountFromTheNextRefresh) {
  auto t = Open();
  ASSERT_TRUE(t->IsSequenced());
  orv::test::RunClient(*FDb, "INSERT INTO " + StringToUtf8(Quoted()) + " (ID, K) VALUES (" +
                                 std::to_string(kRowsSequenced + 1) + ", 0), (" + std::to_string(kRowsSequenced + 2) + ", 0);");
  t->Refresh();
  EXPECT_FALSE(t->IsSequenced());
  EXPECT_EQ(t->GetRecordCount(), kRowsSequenced + 2);
  EXPECT_EQ(RecNoOfK(*t, 100), 102);
  t->Last();
  EXPECT_EQ(t->GetRecNo(), kRowsSequenced + 2);

  orv::test::RunClient(*FDb, "DELETE FROM " + StringToUtf8(Quoted()) + " WHERE K < 4;");
  t->Refresh();
  EXPECT_TRUE(t->IsSequenced());
  EXPECT_EQ(t->GetRecordCount(), kRowsSequenced - 3);
  EXPECT_EQ(RecNoOfK(*t, 100), 97);
  t->First();
  EXPECT_EQ(t->GetRecNo(), 1);
  EXPECT_EQ(t->FieldByName(u"K")->GetAsInteger(), 4);
}

TEST_P(SequencedTest, ARangeOrAFilterOfALongTable) {
  orv::test::RunClient(*FDb, "INSERT INTO " + StringToUtf8(Quoted()) + " (ID, K) VALUES (" +
                                 std::to_string(kRowsSequenced + 1) + ", " + std::to_string(kRowsSequenced + 1) + ");");
  auto t = Open();
  ASSERT_FALSE(t->IsSequenced());
  // A range of a few rows is counted through the index.
  t->SetRange({TDataValue(501)}, {TDataValue(600)});
  EXPECT_TRUE(t->IsSequenced());
  EXPECT_EQ(t->GetRecordCount(), 100);
  EXPECT_EQ(RecNoOfK(*t, 550), 50);
  t->CancelRange();
  EXPECT_FALSE(t->IsSequenced());
  EXPECT_EQ(RecNoOfK(*t, kRowsSequenced + 1), kRowsSequenced + 1);
  // A filter reads the keyset whole: its record numbers are positions in it.
  t->SetFilter(u"K > 10");
  t->SetFiltered(true);
  EXPECT_TRUE(t->IsSequenced());
  EXPECT_EQ(t->GetRecordCount(), kRowsSequenced + 1 - 10);
  EXPECT_EQ(RecNoOfK(*t, 20), 10);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, SequencedTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const auto& info) { return info.param; });

}  // namespace
