// The selected records of a grid: sorted in the data set's order whatever
// the order of selection, found by binary search, deleted, dropped when gone.
#include "keyflow/grid/kfbookmarklist.h"

#include <gtest/gtest.h>

#include "platform/rtl/SysUtilsConvert.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"

class KfBookmarkListTest : public KfGridTest {
 protected:
  void SetUp() override {
    KfGridTest::SetUp();
    FData->FieldDefs().Add(u"ID", ftInteger);
    FData->Open();
    for (int i = 1; i <= 8; ++i) Row({{u"ID", IntToStr(i)}});
    FGrid = NewGrid();
    FGrid->SetDataSource(FSource.get());
    FList = std::make_unique<TkfBookmarkList>(FGrid);
    FList->LinkActive(true);
  }
  void TearDown() override {
    FList.reset();
    KfGridTest::TearDown();
  }
  void Select(int recNo, bool value = true) {
    FData->SetRecNo(recNo);
    FList->SetCurrentRowSelected(value);
  }
  TBookmark At(int recNo) {
    FData->SetRecNo(recNo);
    return FData->GetBookmark();
  }
  // The IDs of the entries' records, in list order.
  std::vector<int> Selected() {
    std::vector<int> ids;
    for (int i = 0; i < FList->GetCount(); ++i) {
      FData->GotoBookmark(FList->GetItem(i));
      ids.push_back(FData->FieldByName(u"ID")->GetAsInteger());
    }
    return ids;
  }
  TProbeDBGrid* FGrid = nullptr;
  std::unique_ptr<TkfBookmarkList> FList;
};

TEST_F(KfBookmarkListTest, SelectionStaysSortedAndUnique) {
  for (int recNo : {5, 2, 7, 2, 1}) Select(recNo);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 5, 7}));
  Select(5, false);
  Select(3, false);  // not selected: nothing changes
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 7}));
  FData->SetRecNo(2);
  EXPECT_TRUE(FList->GetCurrentRowSelected());
  FData->SetRecNo(4);
  EXPECT_FALSE(FList->GetCurrentRowSelected());
}

TEST_F(KfBookmarkListTest, FindGivesTheEntryOrWhereItWouldGo) {
  for (int recNo : {2, 4, 6}) Select(recNo);
  struct Case {
    int RecNo;
    bool Found;
    int Index;
  };
  for (const Case c : {Case{2, true, 0}, Case{4, true, 1}, Case{6, true, 2}, Case{1, false, 0}, Case{5, false, 2},
                       Case{8, false, 3}}) {
    int index = -1;
    EXPECT_EQ(FList->Find(At(c.RecNo), index), c.Found) << c.RecNo;
    EXPECT_EQ(index, c.Index) << c.RecNo;
    EXPECT_EQ(FList->IndexOf(At(c.RecNo)), c.Found ? c.Index : -1) << c.RecNo;
  }
}

TEST_F(KfBookmarkListTest, BadIndexesAndAClosedLink) {
  Select(3);
  try {
    FList->DeleteSelection(1);
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"Listenindex überschreitet das Maximum (1)");
  }
  EXPECT_EQ(FList->GetCount(), 1);
  // Closing the link forgets the selection; reading the current row then fails.
  FList->LinkActive(false);
  EXPECT_EQ(FList->GetCount(), 0);
  try {
    FList->GetCurrentRowSelected();
    FAIL() << "no error";
  } catch (const EInvalidGridOperation& e) {
    EXPECT_EQ(e.Message(), u"Operation bei geschlossener Datenmenge nicht ausführbar");
  }
  // A cleared list answers from the list, not from the last search.
  FList->LinkActive(true);
  Select(3);
  int index = -1;
  EXPECT_TRUE(FList->Find(At(3), index));
  FList->Clear();
  EXPECT_FALSE(FList->Find(At(3), index));
  Select(3, false);
  EXPECT_EQ(FList->GetCount(), 0);
}

TEST_F(KfBookmarkListTest, DeleteAndRefresh) {
  for (int recNo : {2, 5, 7}) Select(recNo);
  FList->DeleteSelection(1);  // the entry only: record 5 stays
  FList->Delete();
  EXPECT_EQ(FList->GetCount(), 0);
  EXPECT_EQ(FData->GetRecordCount(), 6);
  std::vector<int> left;
  for (FData->First(); !FData->GetEOF(); FData->Next()) left.push_back(FData->FieldByName(u"ID")->GetAsInteger());
  EXPECT_EQ(left, (std::vector<int>{1, 3, 4, 5, 6, 8}));

  // Records deleted elsewhere drop out on refresh.
  Select(1);  // ID 1
  Select(3);  // ID 4
  FData->SetRecNo(1);
  FData->Delete();
  EXPECT_TRUE(FList->Refresh());
  EXPECT_EQ(Selected(), (std::vector<int>{4}));
  EXPECT_FALSE(FList->Refresh());
}
