// Hot tracking and cell hints with the pointer moved through the window
// manager: the hint of a text that does not fit, its lifetime counted by
// the 250 ms timer, the handler that keeps it hidden, the hand cursor over
// URL cells and its restoring when the pointer leaves.
#include <gtest/gtest.h>

#include "keyflow/grid/kfgridbitmaps.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"

namespace {

// A grid that hints fitting texts too.
class THintAllGrid : public TProbeDBGrid {
 public:
  using TProbeDBGrid::TProbeDBGrid;
  // Cell (2, 2), "Bo" in a column 8 wide, gets no hint from the plain probe grid but gets one with
  // this override, so the override alone decides the outcome.
  bool HintFittingTexts() const override { return true; }
};

// Grid column 1 is AMOUNT and column 2 is NAME; grid row 1 is the long record and row 2 the short
// one. Tests pick a cell by whether its text overflows: (2, 1) and (1, 1) do, (2, 2) does not.
class KfGridHintsTest : public KfGridTest {
 protected:
  // Fields are defined before Open, and display widths are set once the fields exist. Ten digits
  // against a width of 3 make AMOUNT overflow in the first record.
  void SetUp() override {
    KfGridTest::SetUp();
    FData->FieldDefs().Add(u"AMOUNT", ftInteger);
    FData->FieldDefs().Add(u"NAME", ftString, 60);
    FData->Open();
    Row({{u"AMOUNT", u"1234567890"}, {u"NAME", u"A rather long name that never fits its narrow column"}});
    Row({{u"AMOUNT", u"7"}, {u"NAME", u"Bo"}});
    FData->First();
    FData->FieldByName(u"AMOUNT")->SetDisplayWidth(3);
    FData->FieldByName(u"NAME")->SetDisplayWidth(8);
  }
  void TearDown() override {
    // Application outlives the test, and one test leaves the pause at 10000, which would lengthen
    // hint lifetimes in whichever test runs next.
    Application->SetHintHidePause(2500);
    KfGridTest::TearDown();
  }
  // Pumps before returning, so that callers can ask for cell rectangles straight away.
  TProbeDBGrid* Grid() {
    TProbeDBGrid* grid = NewGrid();
    grid->SetOptions(grid->GetOptions().Include(dgShowCellHint));
    grid->SetDataSource(FSource.get());
    Pump();
    return grid;
  }
  void MoveTo(TControl* c, int x, int y) {
    const TPoint p = c->ClientToScreen(TPoint{x, y});
    InjectMouseMove(p.x, p.y);
    Pump();
  }
  // Aims 3 pixels inside the left edge at mid height; dx shifts the point sideways while the cell
  // stays the same.
  void MoveToCell(TkfCustomDBGrid* grid, int col, int row, int dx = 0) {
    const TRect r = grid->CellRect(col, row);
    MoveTo(grid, r.left + 3 + dx, (r.top + r.bottom) / 2);
  }
  // Lets the hint timer fire n times.
  void Ticks(int n) {
    // The clock moves one period at a time with messages pumped in between, so each tick is
    // handled before the next falls due.
    for (int i = 0; i < n; ++i) {
      FClock.Advance(250);
      Pump();
    }
  }
};

TEST_F(KfGridHintsTest, ATextThatDoesNotFitGetsAHintThatStaysItsTicks) {
  struct Case {
    int hidePause;
    int ticks;  // the hint is gone after this many ticks, not before
  };
  // The lifetime is not simply the pause divided by the period: 10000 / 250 = 40 and the hint goes
  // on tick 41, but 2500 / 250 = 10 and it still lasts until tick 17.
  const Case cases[] = {{2500, 17}, {10000, 41}};
  for (const Case& c : cases) {
    Application->SetHintHidePause(c.hidePause);
    TProbeDBGrid* grid = Grid();
    MoveToCell(grid, 2, 1);
    TkfGridHintWindow* hint = grid->GetHintWindow();
    ASSERT_NE(hint, nullptr) << c.hidePause;
    EXPECT_TRUE(hint->IsHintShown());
    EXPECT_EQ(hint->GetText(), FData->FieldByName(u"NAME")->GetAsString());
    MoveToCell(grid, 2, 1, 4);
    EXPECT_EQ(grid->GetHintWindow(), hint) << "moving within the cell keeps the hint";
    Ticks(c.ticks - 1);
    EXPECT_NE(grid->GetHintWindow(), nullptr) << c.hidePause;
    Ticks(1);
    EXPECT_EQ(grid->GetHintWindow(), nullptr) << c.hidePause;
    // Each pass needs a fresh grid, and the pointer is parked on the form outside it so that the
    // next move enters a cell anew.
    delete grid;
    MoveTo(FForm, 390, 290);
  }
}

TEST_F(KfGridHintsTest, FittingTextsLeavingTheCellAndPressesShowNoHint) {
  TProbeDBGrid* grid = Grid();
  MoveToCell(grid, 2, 2);
  EXPECT_EQ(grid->GetHintWindow(), nullptr) << "\"Bo\" fits";
  MoveToCell(grid, 2, 1);
  ASSERT_NE(grid->GetHintWindow(), nullptr);
  MoveToCell(grid, 2, 2);
  // Leaving the cell is given one timer tick to take effect before the check.
  Ticks(1);
  EXPECT_EQ(grid->GetHintWindow(), nullptr) << "the pointer left the hinted cell";
  MoveToCell(grid, 2, 1);
  ASSERT_NE(grid->GetHintWindow(), nullptr);
  // A press on the grid beside the hint (the hint lies over its cell).
  const TPoint p = grid->ClientToScreen(TPoint{grid->CellRect(1, 2).left + 3, grid->CellRect(1, 2).top + 3});
  InjectMouseButton(TMouseButtonId::Left, true, p.x, p.y);
  Pump();
  // No tick passes between the press and this check, so the press itself has to remove the hint.
  EXPECT_EQ(grid->GetHintWindow(), nullptr) << "a press takes the hint away";
  InjectMouseButton(TMouseButtonId::Left, false, p.x, p.y);
  Pump();
}

TEST_F(KfGridHintsTest, AGridMayHintFittingTextsToo) {
  auto* grid = Make<THintAllGrid>();
  grid->SetBorderStyle(bsNone);
  grid->SetBounds(0, 0, 400, 200);
  grid->SetOptions(grid->GetOptions().Include(dgShowCellHint));
  grid->SetDataSource(FSource.get());
  Pump();
  MoveToCell(grid, 2, 2);
  ASSERT_NE(grid->GetHintWindow(), nullptr);
  EXPECT_EQ(grid->GetHintWindow()->GetText(), u"Bo");
}

TEST_F(KfGridHintsTest, AHandlerCanSizeOrSuppressTheHint) {
  TProbeDBGrid* grid = Grid();
  bool doDefault = false;
  grid->OnCreateHintWindow = [&](TObject*, TkfGridHintWindow* w, TField* f, const TRect&, bool&, int&, int&,
                                 bool& d) {
    EXPECT_EQ(f->GetFieldName(), u"NAME");
    // The grid already holds the window when the handler runs, so a handler may reach it either
    // way.
    EXPECT_EQ(w, grid->GetHintWindow());
    // False here stops the showing, not the creation: the window exists afterwards but stays
    // hidden.
    d = doDefault;
  };
  MoveToCell(grid, 2, 1);
  ASSERT_NE(grid->GetHintWindow(), nullptr) << "created";
  EXPECT_FALSE(grid->GetHintWindow()->IsHintShown()) << "but not shown";
}

TEST_F(KfGridHintsTest, ARightAlignedNumbersHintGrowsToTheLeft) {
  TProbeDBGrid* grid = Grid();
  MoveToCell(grid, 1, 1);
  TkfGridHintWindow* hint = grid->GetHintWindow();
  ASSERT_NE(hint, nullptr);
  const TRect cell = grid->CellRect(1, 1);
  const TPoint cellRight = grid->ClientToScreen(TPoint{cell.right, cell.top});
  const TRect bounds = hint->GetBoundsRect();
  // Both edges are compared in screen coordinates: the right one stays on the cell's edge, so the
  // extra width can only go left.
  EXPECT_EQ(bounds.right, cellRight.x);
  EXPECT_LT(bounds.left, grid->ClientToScreen(TPoint{cell.left, 0}).x);
}

TEST_F(KfGridHintsTest, URLCellsShowTheHandUntilThePointerLeaves) {
  TProbeDBGrid* grid = Grid();
  grid->GetControlType()->Add(u"NAME;URL-Link");
  // The control type was added after the grid was set up, so the cached column info is rebuilt
  // before the pointer moves.
  grid->UpdateCacheColInfo();
  // A cursor other than the default shows that the grid puts back the previous one instead of
  // resetting it.
  grid->SetCursor(crIBeam);
  MoveToCell(grid, 2, 2);
  EXPECT_EQ(grid->GetCursor(), crHandPoint);
  EXPECT_TRUE(grid->GetURLLinkActive());
  MoveToCell(grid, 1, 2);
  EXPECT_EQ(grid->GetCursor(), crIBeam) << "off the URL cell";
  MoveToCell(grid, 2, 2);
  EXPECT_EQ(grid->GetCursor(), crHandPoint);
  MoveTo(FForm, 390, 290);
  EXPECT_EQ(grid->GetCursor(), crIBeam) << "the pointer left the grid";
  EXPECT_FALSE(grid->GetURLLinkActive());
}

}  // namespace
