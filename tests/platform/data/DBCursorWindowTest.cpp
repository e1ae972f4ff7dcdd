// A table larger than the blocks the cursor reads at a time: walks, key
// searches, record numbers, bookmarks, ranges and edits that cross the edges
// of the loaded stretch, against the order worked out here. Key values repeat
// and some are Null, so ties and Nulls sit on block edges too.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/platform/data/EngineTestSupport.h"

using orv::test::TTestDatabase;

namespace {

constexpr int kRows = 300;

struct TRowModel {
  int Id;
  std::optional<int> K;
  String Name;
};

struct TIndexCase {
  const char16_t* Index;
  // The key values of a row, for FindKey.
  std::vector<TDataValue> (*KeyOf)(const TRowModel&);
  // The order of the index, ties by ID.
  bool (*Before)(const TRowModel&, const TRowModel&);
  // Equal key values, as the index compares them.
  bool (*SameKey)(const TRowModel&, const TRowModel&);
};

int CompareK(const TRowModel& a, const TRowModel& b) {
  if (a.K == b.K) return 0;
  if (!a.K) return -1;  // Null first
  if (!b.K) return 1;
  return *a.K < *b.K ? -1 : 1;
}

TDataValue KValue(const TRowModel& r) { return r.K ? TDataValue(static_cast<Int64>(*r.K)) : TDataValue(); }

const TIndexCase kIndexes[] = {
    // The table's own order, by its row key.
    {u"", [](const TRowModel& r) { return std::vector<TDataValue>{TDataValue(r.Id)}; },
     [](const TRowModel& a, const TRowModel& b) { return a.Id < b.Id; },
     [](const TRowModel& a, const TRowModel& b) { return a.Id == b.Id; }},
    {u"BYK", [](const TRowModel& r) { return std::vector<TDataValue>{KValue(r)}; },
     [](const TRowModel& a, const TRowModel& b) {
       const int c = CompareK(a, b);
       return c != 0 ? c < 0 : a.Id < b.Id;
     },
     [](const TRowModel& a, const TRowModel& b) { return CompareK(a, b) == 0; }},
    {u"BYKDESC", [](const TRowModel& r) { return std::vector<TDataValue>{KValue(r)}; },
     [](const TRowModel& a, const TRowModel& b) {
       const int c = CompareK(a, b);
       return c != 0 ? c > 0 : a.Id < b.Id;
     },
     [](const TRowModel& a, const TRowModel& b) { return CompareK(a, b) == 0; }},
    {u"BYNAME", [](const TRowModel& r) { return std::vector<TDataValue>{TDataValue(r.Name)}; },
     [](const TRowModel& a, const TRowModel& b) {
       const int c = EngineCompareText(a.Name, b.Name, true);
       return c != 0 ? c < 0 : a.Id < b.Id;
     },
     [](const TRowModel& a, const TRowModel& b) { return EngineCompareText(a.Name, b.Name, true) == 0; }},
    {u"BYKNAME", [](const TRowModel& r) { return std::vector<TDataValue>{KValue(r), TDataValue(r.Name)}; },
     [](const TRowModel& a, const TRowModel& b) {
       int c = CompareK(a, b);
       if (c == 0) c = EngineCompareText(a.Name, b.Name, false);
       return c != 0 ? c < 0 : a.Id < b.Id;
     },
     [](const TRowModel& a, const TRowModel& b) {
       return CompareK(a, b) == 0 && EngineCompareText(a.Name, b.Name, false) == 0;
     }},
};

class CursorWindowTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FName = FDb->Table("WINDOW");
    auto t = NewTable();
    t->FieldDefs().Add(u"ID", ftAutoInc);
    t->FieldDefs().Add(u"K", ftInteger);
    t->FieldDefs().Add(u"NAME", ftString, 20);
    t->IndexDefs().Add(u"BYK", u"K", {});
    t->IndexDefs().Add(u"BYKDESC", u"K", {ixDescending});
    t->IndexDefs().Add(u"BYNAME", u"NAME", {ixCaseInsensitive});
    t->IndexDefs().Add(u"BYKNAME", u"K;NAME", {});
    t->CreateTable();
    const char16_t* names[] = {u"alpha", u"Alpha", u"beta", u"Gamma", u"gamma", u"delta", u"Epsilon"};
    String sql;
    for (int id = 1; id <= kRows; ++id) {
      TRowModel r{id, std::nullopt, String(names[id % 7]) + IntToStr(id % 5)};
      if (id % 23 != 0) r.K = (id * 37) % 40;
      FRows.push_back(r);
      sql += String(sql.empty() ? u"" : u", ") + u"(" + IntToStr(id) + u", " + (r.K ? IntToStr(*r.K) : u"NULL") +
             u", '" + r.Name + u"')";
    }
    FDb->Database().Execute(u"INSERT INTO " + FDb->Database().Connection()->QuoteName(FName) + u" (ID, K, NAME) VALUES " +
                            sql);
  }

  std::unique_ptr<TTable> NewTable() {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(u"TESTDB");
    t->SetTableName(FName);
    return t;
  }

  std::unique_ptr<TTable> Open(const TIndexCase& index) {
    auto t = NewTable();
    t->SetIndexName(index.Index);
    t->Open();
    return t;
  }

  std::vector<int> Expected(const TIndexCase& index, bool (*keep)(const TRowModel&) = nullptr) const {
    std::vector<TRowModel> rows;
    for (const auto& r : FRows)
      if (!keep || keep(r)) rows.push_back(r);
    std::sort(rows.begin(), rows.end(), index.Before);
    std::vector<int> ids;
    for (const auto& r : rows) ids.push_back(r.Id);
    return ids;
  }

  const TRowModel& Row(int id) const {
    return *std::find_if(FRows.begin(), FRows.end(), [id](const TRowModel& r) { return r.Id == id; });
  }

  static int Id(TDataSet& ds) { return ds.FieldByName(u"ID")->GetAsInteger(); }
  static std::vector<int> Forward(TDataSet& ds) {
    std::vector<int> ids;
    for (ds.First(); !ds.GetEOF(); ds.Next()) ids.push_back(Id(ds));
    return ids;
  }
  static std::vector<int> Backward(TDataSet& ds) {
    std::vector<int> ids;
    for (ds.Last(); !ds.GetBOF(); ds.Prior()) ids.push_back(Id(ds));
    std::reverse(ids.begin(), ids.end());
    return ids;
  }

  std::unique_ptr<TTestDatabase> FDb;
  String FName;
  std::vector<TRowModel> FRows;
};

TEST_P(CursorWindowTest, WalksSearchesAndNumbersLikeTheWholeKeyset) {
  for (const TIndexCase& index : kIndexes) {
    SCOPED_TRACE(StringToUtf8(index.Index));
    // A server's catalogue does not tell a case-insensitive index from another,
    // and a server table's own order has no key to search by.
    if (FDb->IsServer() && (String(index.Index) == u"BYNAME" || String(index.Index).empty())) continue;
    const std::vector<int> expected = Expected(index);
    auto t = Open(index);
    EXPECT_EQ(Forward(*t), expected);
    EXPECT_EQ(Backward(*t), expected);
    EXPECT_EQ(t->GetRecordCount(), kRows);

    // From the end back across the edge of the block read there.
    t->Last();
    EXPECT_EQ(t->GetRecNo(), kRows);
    t->MoveBy(-100);
    EXPECT_EQ(Id(*t), expected[kRows - 101]);
    EXPECT_EQ(t->GetRecNo(), kRows - 100);

    // A key search lands amid the keyset; the rows before it are read on the way back.
    const int target = expected[150];
    ASSERT_TRUE(t->FindKey(index.KeyOf(Row(target))));
    const auto first =
        std::find_if(expected.begin(), expected.end(), [&](int id) { return index.SameKey(Row(id), Row(target)); });
    const int at = static_cast<int>(first - expected.begin());
    EXPECT_EQ(Id(*t), expected[at]);
    EXPECT_EQ(t->GetRecNo(), at + 1);
    for (int i = 1; i <= 90 && at - i >= 0; ++i) {
      t->Prior();
      ASSERT_EQ(Id(*t), expected[at - i]) << i << " back";
    }
    t->MoveBy(150);
    EXPECT_EQ(Id(*t), expected[std::max(0, at - 90) + 150]);

    // Record numbers both ways, and bookmarks of rows read at different times.
    t->SetRecNo(250);
    EXPECT_EQ(Id(*t), expected[249]);
    EXPECT_EQ(t->GetRecNo(), 250);
    t->SetRecNo(20);
    EXPECT_EQ(Id(*t), expected[19]);
    const TBookmark early = t->GetBookmark();
    t->Last();
    const TBookmark late = t->GetBookmark();
    EXPECT_LT(t->CompareBookmarks(early, late), 0);
    EXPECT_GT(t->CompareBookmarks(late, early), 0);
    t->GotoBookmark(early);
    EXPECT_EQ(Id(*t), expected[19]);
    t->MoveBy(-30);
    EXPECT_EQ(Id(*t), expected[0]);
    EXPECT_TRUE(t->GetBOF());
  }
}

TEST_P(CursorWindowTest, RangesReachAcrossBlocks) {
  const TIndexCase& byK = kIndexes[1];
  auto t = Open(byK);
  t->SetRange({TDataValue(10)}, {TDataValue(25)});
  const std::vector<int> expected = Expected(byK, [](const TRowModel& r) { return r.K && *r.K >= 10 && *r.K <= 25; });
  ASSERT_GT(expected.size(), 100u);
  EXPECT_EQ(Forward(*t), expected);
  EXPECT_EQ(Backward(*t), expected);
  EXPECT_EQ(t->GetRecordCount(), static_cast<int>(expected.size()));
  t->Last();
  t->MoveBy(-80);
  EXPECT_EQ(t->GetRecNo(), static_cast<int>(expected.size()) - 80);
  // Outside the range a key is not found; at its start the first row in it is.
  EXPECT_FALSE(t->FindKey({TDataValue(5)}));
  t->FindNearest({TDataValue(0)});
  EXPECT_EQ(Id(*t), expected.front());
  t->FindNearest({TDataValue(39)});
  EXPECT_EQ(Id(*t), expected.back());
  // An open end takes the Nulls, which sort first.
  t->SetRange({}, {TDataValue(3)});
  EXPECT_EQ(Backward(*t), Expected(byK, [](const TRowModel& r) { return !r.K || *r.K <= 3; }));
}

TEST_P(CursorWindowTest, EditsInsideAPartlyReadKeyset) {
  const TIndexCase& byK = kIndexes[1];
  auto t = Open(byK);
  std::vector<int> expected = Expected(byK);
  auto sync = [&] { expected = Expected(byK); };

  // Far from both ends: a new row with the key of the current one goes after its equals.
  t->Last();
  t->MoveBy(-150);
  const int k = *Row(Id(*t)).K;
  t->Insert();
  t->FieldByName(u"ID")->SetAsInteger(kRows + 1);
  t->FieldByName(u"K")->SetAsInteger(k);
  t->FieldByName(u"NAME")->SetAsString(u"new");
  t->Post();
  FRows.push_back({kRows + 1, k, u"new"});
  sync();
  EXPECT_EQ(Id(*t), kRows + 1);
  const int at = static_cast<int>(std::find(expected.begin(), expected.end(), kRows + 1) - expected.begin());
  EXPECT_EQ(t->GetRecNo(), at + 1);
  t->Prior();
  EXPECT_EQ(Id(*t), expected[at - 1]);
  t->Next();
  t->Next();
  EXPECT_EQ(Id(*t), expected[at + 1]);

  // Deleting the current row moves to the one after it, also when it is the only row read.
  auto remove = [&](int id) {
    std::erase_if(FRows, [id](const TRowModel& r) { return r.Id == id; });
    sync();
  };
  const int gone = Id(*t);
  t->Delete();
  remove(gone);
  EXPECT_EQ(Id(*t), expected[at + 1]);
  ASSERT_TRUE(t->FindKey({KValue(Row(expected[200]))}));
  const int lonePos = t->GetRecNo() - 1;
  EXPECT_EQ(Id(*t), expected[lonePos]);
  t->Delete();
  remove(expected[lonePos]);
  EXPECT_EQ(Id(*t), expected[lonePos]);
  EXPECT_EQ(t->GetRecordCount(), static_cast<int>(expected.size()));

  // A changed key moves the row to its new place; the cursor goes with it.
  t->SetRecNo(10);
  const int moved = Id(*t);
  t->Edit();
  t->FieldByName(u"K")->SetAsInteger(1000);
  t->Post();
  for (auto& r : FRows)
    if (r.Id == moved) r.K = 1000;
  sync();
  EXPECT_EQ(Id(*t), moved);
  EXPECT_EQ(t->GetRecNo(), static_cast<int>(expected.size()));
  t->Prior();
  EXPECT_EQ(Id(*t), expected[expected.size() - 2]);

  // The table read again agrees with what the edits left.
  EXPECT_EQ(Forward(*t), expected);
  EXPECT_EQ(Backward(*t), expected);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CursorWindowTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const auto& info) { return info.param; });

}  // namespace
