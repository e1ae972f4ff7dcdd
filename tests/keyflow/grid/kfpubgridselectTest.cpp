// Multi-record selection of the published grid: Ctrl- and Shift-clicks and
// Space through the window manager, selecting everything, the events that
// refuse changes, marks of records being edited, and the per-row mark cache
// painting reads.
#include <gtest/gtest.h>

#include <set>

#include "platform/rtl/SysUtilsConvert.h"
#include "tests/keyflow/grid/KfPubGridTestSupport.h"

namespace {

class KfPubGridSelectTest : public KfPubGridTest {
 protected:
  void SetUp() override {
    KfPubGridTest::SetUp();
    FData->FieldDefs().Add(u"ID", ftInteger);
    FData->FieldDefs().Add(u"NAME", ftString, 20);
    FData->Open();
  }
  void Fill(int count) {
    for (int i = 1; i <= count; ++i) Row({{u"ID", IntToStr(i)}, {u"NAME", u"N" + IntToStr(i)}});
    FData->First();
  }
  TProbePubGrid* SelectGrid() {
    TProbePubGrid* grid = Grid();
    grid->SetOptions(grid->GetOptions().Include(dgMultiSelect));
    grid->SetMultiSelectOptions(TkfMultiSelectOptions{msoShiftSelect});
    grid->SetFocus();
    Pump();
    return grid;
  }
  // The IDs of the selected records.
  std::set<int> Selected(TkfDBGrid* grid) {
    std::set<int> ids;
    const TBookmark current = FData->GetBookmark();
    for (int i = 0; i < grid->GetSelectedList()->GetCount(); ++i) {
      FData->GotoBookmark(grid->GetSelectedList()->GetItem(i));
      ids.insert(FData->FieldByName(u"ID")->GetAsInteger());
    }
    if (!current.empty()) FData->GotoBookmark(current);
    return ids;
  }
  int CurrentId() { return FData->FieldByName(u"ID")->GetAsInteger(); }
};

TEST_F(KfPubGridSelectTest, CtrlAndShiftClicksSelectRecordsAndRanges) {
  struct Case {
    const char* what;
    int anchorRow;
    int clickedRow;
    std::set<int> ids;
  };
  const Case cases[] = {
      {"below the anchor", 2, 5, {2, 3, 4, 5}},
      {"above the anchor", 6, 3, {3, 4, 5, 6}},
      {"on the anchor", 4, 4, {4}},
  };
  Fill(12);
  for (const Case& c : cases) {
    TProbePubGrid* grid = SelectGrid();
    ClickWith(VK_CONTROL, grid, Mid(grid, 1, c.anchorRow));
    EXPECT_EQ(Selected(grid), std::set<int>{c.anchorRow}) << c.what;
    ClickWith(VK_SHIFT, grid, Mid(grid, 1, c.clickedRow));
    EXPECT_EQ(Selected(grid), c.ids) << c.what;
    EXPECT_EQ(CurrentId(), c.clickedRow) << c.what << ": the clicked record stays current";
    EXPECT_EQ(grid->GetRow(), c.clickedRow) << c.what << ": in its row";
    // The marks painting reads follow.
    for (int row = 1; row <= 8; ++row)
      EXPECT_EQ(grid->IsRowSelected(row - 1), c.ids.count(row) > 0) << c.what << " row " << row;
    delete grid;
    FData->First();
  }
}

TEST_F(KfPubGridSelectTest, SpaceTogglesTheRecordInRowSelectMode) {
  Fill(5);
  TProbePubGrid* grid = SelectGrid();
  grid->SetOptions(grid->GetOptions().Include(dgRowSelect));
  ClickAt(grid, Mid(grid, 1, 3));
  Key(VK_SPACE);
  EXPECT_EQ(Selected(grid), std::set<int>{3});
  Key(VK_DOWN);
  Key(VK_SPACE);
  EXPECT_EQ(Selected(grid), (std::set<int>{3, 4}));
  Key(VK_SPACE);
  EXPECT_EQ(Selected(grid), std::set<int>{3});
}

TEST_F(KfPubGridSelectTest, SelectAllVisitsEveryRecordAndKeepsTheCurrentOne) {
  for (const int records : {0, 30}) {
    FData->EmptyDataSet();
    Fill(records);
    TProbePubGrid* grid = SelectGrid();
    if (records) FData->MoveBy(17);
    const TBookmark current = FData->GetBookmark();
    int asked = 0;
    grid->OnMultiSelectRecord = [&](TkfDBGrid*, bool, bool&) { ++asked; };
    grid->SelectAll();
    EXPECT_EQ(grid->GetSelectedList()->GetCount(), records);
    EXPECT_EQ(FData->GetBookmark(), current) << records;
    EXPECT_EQ(asked, 0) << "single records are not asked";
    delete grid;
  }
}

TEST_F(KfPubGridSelectTest, HandlersCanRefuseChanges) {
  Fill(6);
  TProbePubGrid* grid = SelectGrid();
  grid->SelectAll();
  bool acceptAll = false, acceptOne = false;
  std::vector<bool> asked;
  grid->OnMultiSelectAllRecords = [&](TkfDBGrid*, bool, bool& accept) { accept = acceptAll; };
  grid->OnMultiSelectRecord = [&](TkfDBGrid*, bool selecting, bool& accept) {
    asked.push_back(selecting);
    accept = acceptOne;
  };
  grid->UnselectAll();
  EXPECT_EQ(grid->GetSelectedList()->GetCount(), 6) << "UnselectAll refused";
  // Every unselection of a range refused: all marks stay, each was asked once.
  FData->First();
  const TBookmark first = FData->GetBookmark();
  FData->MoveBy(3);
  const TBookmark fourth = FData->GetBookmark();
  grid->UnselectRecordRange(first, fourth);
  EXPECT_EQ(grid->GetSelectedList()->GetCount(), 6);
  EXPECT_EQ(asked, (std::vector<bool>{false, false, false, false}));
  acceptOne = true;
  grid->UnselectRecordRange(first, fourth);
  EXPECT_EQ(Selected(grid), (std::set<int>{5, 6}));
  acceptOne = false;
  grid->SelectRecord();
  EXPECT_EQ(Selected(grid), (std::set<int>{5, 6})) << "a refused record stays unselected";
  acceptAll = true;
  grid->UnselectAll();
  EXPECT_EQ(grid->GetSelectedList()->GetCount(), 0);
}

TEST_F(KfPubGridSelectTest, ARecordBeingEditedDoesNotCountAsSelected) {
  Fill(3);
  TProbePubGrid* grid = SelectGrid();
  grid->SelectRecord();
  EXPECT_TRUE(grid->IsSelectedRecord());
  FData->Edit();
  EXPECT_FALSE(grid->IsSelectedRecord());
  FData->Cancel();
  EXPECT_TRUE(grid->IsSelectedRecord());
}

TEST_F(KfPubGridSelectTest, TheMarkCacheReadsOnlyRowsHoldingRecords) {
  Fill(30);
  TProbePubGrid* grid = SelectGrid();
  grid->SelectAll();
  FData->MoveBy(4);
  const int buffered = grid->GetDataLink()->GetBufferCount();
  // Rows shifted by an offset reach beyond the record buffer: nothing is shown there.
  grid->SetRowOffset(3);
  grid->UpdateSelectedRecordList();
  const std::vector<String> marks = Lines(grid->GetSelectedRecordList());
  ASSERT_EQ(static_cast<int>(marks.size()), grid->GetVisibleRowCount() + 3);
  for (int i = 0; i < static_cast<int>(marks.size()); ++i)
    EXPECT_EQ(marks[static_cast<std::size_t>(i)], i < buffered ? u"T" : u"F") << i;
  EXPECT_EQ(CurrentId(), 5) << "the active record is restored";
  grid->SetRowOffset(0);
}

}  // namespace
