// The indicator button in the grid's corner and the grid's small services:
// cell-change notification, indicator colour, the Selected list, the
// children stored with the grid.
#include <gtest/gtest.h>

#include "keyflow/grid/kfibutton.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"

namespace {

// A grid that keeps the last changed cell, as the published grid does.
class TCellGrid : public TProbeDBGrid {
 public:
  explicit TCellGrid(TComponent* AOwner) : TProbeDBGrid(AOwner) {}
  bool Keeps = false;
  int LastCol = -1, LastRow = -1;
  void Changed(bool disabled) {
    DisableCellChangedEvent = disabled;
    DoCellChanged();
    DisableCellChangedEvent = false;
  }

 protected:
  bool GetLastChangedCell(int& ACol, int& ARow) override {
    ACol = LastCol;
    ARow = LastRow;
    return Keeps;
  }
  void SetLastChangedCell(int ACol, int ARow) override {
    LastCol = ACol;
    LastRow = ARow;
  }
};

class KfIButtonTest : public KfGridTest {
 protected:
  void SetUp() override {
    KfGridTest::SetUp();
    FData->FieldDefs().Add(u"ID", ftInteger);
    FData->FieldDefs().Add(u"NAME", ftString, 20);
    FData->Open();
    for (int i = 1; i <= 5; ++i) Row({{u"ID", IntToStr(i)}, {u"NAME", u"N" + IntToStr(i)}});
    FData->First();
  }
  TCellGrid* Grid() {
    auto* grid = Make<TCellGrid>();
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 400, 200);
    grid->SetDataSource(FSource.get());
    Pump();
    return grid;
  }
  TkfIButton* Button(TkfCustomDBGrid* grid) {
    auto* button = CreateComponent<TkfIButton>(FForm);
    button->SetParent(grid);
    return button;
  }
};

// The platform lays controls out left to right only, so the right-to-left
// corner is not reachable here.
TEST_F(KfIButtonTest, ButtonStaysInTheCorner) {
  struct Case {
    const char* Name;
    int Left, Top;
    int ExpectedLeft, ExpectedTop;
  };
  const Case cases[] = {
      {"moved right and down", 10, 5, 0, 0},
      {"moved left and up", -3, -2, -3, -2},
      {"moved along the top", 7, -1, 0, -1},
  };
  TCellGrid* grid = Grid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TkfIButton* button = Button(grid);
    button->SetBounds(c.Left, c.Top, 12, 18);
    EXPECT_EQ(button->GetLeft(), c.ExpectedLeft);
    EXPECT_EQ(button->GetTop(), c.ExpectedTop);
    button->Free();
  }
}

TEST_F(KfIButtonTest, ButtonWidthSetsTheIndicatorColumn) {
  TCellGrid* grid = Grid();
  TkfIButton* button = Button(grid);
  button->SetBounds(0, 0, 20, 18);
  EXPECT_EQ(grid->GetIndicatorWidth(), 19);
  EXPECT_EQ(grid->GetColWidths(0), 19);
  // The same size again lays nothing out.
  const int layouts = grid->layouts;
  button->SetBounds(4, 4, 20, 18);
  EXPECT_EQ(grid->layouts, layouts);
  EXPECT_EQ(grid->GetIndicatorButton(), nullptr);  // known to the grid once loaded
  button->Loaded();
  EXPECT_EQ(grid->GetIndicatorButton(), button);
  std::vector<TComponent*> children;
  grid->GetChildren([&](TComponent* c) { children.push_back(c); }, FForm);
  EXPECT_EQ(children, std::vector<TComponent*>{button});
  button->Free();
  EXPECT_EQ(grid->GetIndicatorButton(), nullptr);
  children.clear();
  grid->GetChildren([&](TComponent* c) { children.push_back(c); }, FForm);
  EXPECT_TRUE(children.empty());
}

// The grid writes its indicator button as its child: the form text reads
// back into a grid that has the button again, with the column it sets.
TEST_F(KfIButtonTest, StoredButtonReadsBackWithTheGrid) {
  auto* grid = Make<TkfDBGrid>();
  grid->SetName(u"Grid");
  TkfIButton* button = Button(grid);
  button->SetName(u"Corner");
  button->SetBounds(0, 0, 20, 18);
  button->Loaded();
  ASSERT_EQ(grid->GetIndicatorButton(), button);
  const String text = ComponentToText(FForm);
  TForm read(nullptr);
  ReadComponentFromText(text, &read);
  auto* readGrid = dynamic_cast<TkfDBGrid*>(read.FindComponent(u"Grid"));
  ASSERT_NE(readGrid, nullptr) << StringToUtf8(text);
  auto* readButton = dynamic_cast<TkfIButton*>(read.FindComponent(u"Corner"));
  ASSERT_NE(readButton, nullptr) << StringToUtf8(text);
  EXPECT_EQ(readButton->GetParent(), readGrid);
  EXPECT_EQ(readGrid->GetIndicatorButton(), readButton);
  EXPECT_EQ(readGrid->GetIndicatorWidth(), 19);
  // Written again, it reads the same.
  const String again = ComponentToText(&read);
  TForm second(nullptr);
  ReadComponentFromText(again, &second);
  EXPECT_EQ(StringToUtf8(ComponentToText(&second)), StringToUtf8(again));
}

TEST_F(KfIButtonTest, CellChangeNotification) {
  struct Case {
    const char* Name;
    bool Disabled;
    bool Keeps;
    int Events;
    bool Stored;
  };
  const Case cases[] = {
      {"core grid", false, false, 1, false},
      {"grid keeping the cell", false, true, 1, true},
      {"switched off", true, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCellGrid* grid = Grid();
    grid->SetGroupFieldName(u"NAME");
    grid->Keeps = c.Keeps;
    int events = 0;
    grid->OnCellChanged = [&](TObject*) { ++events; };
    grid->SetCol(2);
    Pump();
    events = 0;
    grid->LastCol = grid->LastRow = -1;
    grid->Changed(c.Disabled);
    EXPECT_EQ(events, c.Events);
    EXPECT_EQ(grid->LastCol, c.Stored ? 2 : -1);
    EXPECT_EQ(grid->LastRow, c.Stored ? grid->GetRow() : -1);
  }
}

TEST_F(KfIButtonTest, IndicatorColourAndSmallServices) {
  TCellGrid* grid = Grid();
  for (auto [kind, colour] : {std::pair{icYellow, TColor(0x00FFFF)}, std::pair{icBlack, TColor(0)}}) {
    grid->SetIndicatorColor(kind);
    EXPECT_EQ(grid->GetIndicatorColor(), kind);
    EXPECT_EQ(grid->GetIndicatorIconColor(), colour);
  }
  EXPECT_EQ(grid->XIndicatorOffset(), 1);
  grid->SetOptions(grid->GetOptions() - TkfDBGridOptions{dgIndicator});
  EXPECT_EQ(grid->XIndicatorOffset(), 0);
  // Selected is the grid's own list; assigning copies.
  grid->GetSelected()->Add(u"NAME\t5\tName");
  EXPECT_EQ(grid->GetSelected()->GetCount(), 1);
  TStringList mine;
  mine.Add(u"ID\t3\tNr");
  grid->SetSelected(&mine);
  mine.Add(u"NAME\t5\tName");
  EXPECT_EQ(Lines(grid->GetSelected()), std::vector<String>{u"ID\t3\tNr"});
}

}  // namespace
