// The grid driven through the headless display: layout and cell rectangles,
// the current cell moved by keys and the mouse, scroll bars, sizing and
// moving columns by dragging, the in-place editor, and the painted cells.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Grids.h"
#include "platform/win/HeadlessDisplay.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;

// A string grid that reports its notifications and may keep a strip at the
// bottom of its client area for itself (as a footer).
class TProbeGrid : public TStringGrid {
 public:
  explicit TProbeGrid(TComponent* AOwner) : TStringGrid(AOwner) {}
  int footer = 0;
  int colWidthChanges = 0;
  int topLeftChanges = 0;
  std::vector<std::pair<int, int>> moves;
  TRect GetClientRect() override {
    TRect r = TStringGrid::GetClientRect();
    r.bottom -= footer;
    return r;
  }

 protected:
  void ColWidthsChanged() override {
    ++colWidthChanges;
    TStringGrid::ColWidthsChanged();
  }
  void TopLeftChanged() override {
    ++topLeftChanges;
    TStringGrid::TopLeftChanged();
  }
  void ColumnMoved(int FromIndex, int ToIndex) override {
    moves.emplace_back(FromIndex, ToIndex);
    TStringGrid::ColumnMoved(FromIndex, ToIndex);
  }
};

// 10 columns of 64 and 20 rows of 24 pixels with one fixed row and column,
// 1-pixel lines, on a 300 x 200 area without border or scroll bars: the
// fixed part ends at 65 / 25, columns 1 to 3 and rows 1 to 7 show whole.
class GridTest : public VclTest {
 protected:
  TProbeGrid* MakeGrid(TGridOptions extra = {}, TScrollStyle bars = ssNone) {
    TForm* form = ShownForm();
    auto* grid = new TProbeGrid(form);
    grid->SetBorderStyle(bsNone);
    grid->SetScrollBars(bars);
    grid->SetParent(form);
    grid->SetBounds(0, 0, 300, 200);
    grid->SetColCount(10);
    grid->SetRowCount(20);
    grid->SetOptions(grid->GetOptions() + extra);
    for (int c = 0; c < 10; ++c)
      for (int r = 0; r < 20; ++r) grid->SetCells(c, r, String(u"c") + Char(u'0' + c) + u"r" + IntToStr(r));
    Pump();
    return grid;
  }
  void Focus(TWinControl* c) {
    c->SetFocus();
    Pump();
  }
  void Keys(std::initializer_list<int> vks, std::initializer_list<int> modifiers = {}) {
    for (int m : modifiers) InjectKey(m, true);
    for (int vk : vks) PressKey(vk);
    for (int m : modifiers) InjectKey(m, false);
    Pump();
  }
  void Press(TControl* c, int x, int y) {
    const TPoint p = At(c, x, y);
    InjectMouseMove(p.x, p.y);
    InjectMouseButton(TMouseButtonId::Left, true, p.x, p.y);
    Pump();
  }
  void DragTo(TControl* c, int x, int y) {
    const TPoint p = At(c, x, y);
    InjectMouseMove(p.x, p.y);
    Pump();
  }
  void Release(TControl* c, int x, int y) {
    const TPoint p = At(c, x, y);
    InjectMouseButton(TMouseButtonId::Left, false, p.x, p.y);
    Pump();
    FClock.Advance(1000);  // the next press is no double click
  }
  void ClickCell(TControl* c, int x, int y) {
    Click(c, x, y);
    Pump();
    FClock.Advance(1000);
  }
};

std::string Str(const TRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST_F(GridTest, DrawInfoOfTheDefaultLayout) {
  TProbeGrid* grid = MakeGrid();
  TGridDrawInfo info;
  grid->CalcDrawInfo(info);
  EXPECT_EQ(info.Horz.EffectiveLineWidth, 1);
  EXPECT_EQ(info.Horz.FixedBoundary, 65);
  EXPECT_EQ(info.Horz.GridExtent, 300);
  EXPECT_EQ(info.Horz.GridBoundary, 300);  // column 4 shows in part
  EXPECT_EQ(info.Horz.FullVisBoundary, 260);
  EXPECT_EQ(info.Horz.LastFullVisibleCell, 3);
  EXPECT_EQ(info.Horz.GetExtent(2), 64);
  EXPECT_EQ(info.Vert.FixedBoundary, 25);
  EXPECT_EQ(info.Vert.FullVisBoundary, 200);  // row 7 ends with its line at 200
  EXPECT_EQ(info.Vert.LastFullVisibleCell, 7);
  EXPECT_EQ(grid->GetVisibleColCount(), 3);
  EXPECT_EQ(grid->GetVisibleRowCount(), 7);

  // Few cells: the grid ends before the area does.
  grid->SetColCount(3);
  grid->SetRowCount(2);
  grid->CalcDrawInfo(info);
  EXPECT_EQ(info.Horz.GridBoundary, 195);
  EXPECT_EQ(info.Vert.GridBoundary, 50);
  EXPECT_EQ(info.Horz.LastFullVisibleCell, 2);
}

struct CellRectCase {
  const char* name;
  std::function<void(TProbeGrid*)> setup;
  int col, row;
  TRect expected;
};

TEST_F(GridTest, CellRectangles) {
  const CellRectCase cases[] = {
      {"fixed corner", nullptr, 0, 0, {0, 0, 64, 24}},
      {"first scrolling cell", nullptr, 1, 1, {65, 25, 129, 49}},
      {"partly shown column ends at the area", nullptr, 4, 1, {260, 25, 300, 49}},
      {"beyond the next after the last whole column", nullptr, 5, 1, {}},
      {"last whole row", nullptr, 1, 7, {65, 175, 129, 199}},
      {"fixed column beside a scrolled row", [](TProbeGrid* g) { g->SetTopRow(5); }, 0, 5, {0, 25, 64, 49}},
      {"scrolled to the left column", [](TProbeGrid* g) { g->SetLeftCol(3); }, 3, 2, {65, 50, 129, 74}},
      {"scrolled out", [](TProbeGrid* g) { g->SetLeftCol(3); }, 2, 1, {}},
      {"wider column and thicker lines",
       [](TProbeGrid* g) {
         g->SetColWidths(1, 100);
         g->SetGridLineWidth(3);
       },
       2, 1, {170, 27, 234, 51}},
      {"no vertical lines",
       [](TProbeGrid* g) { g->SetOptions(g->GetOptions() - TGridOptions{goVertLine, goFixedVertLine}); },
       2, 1, {128, 25, 192, 49}},
      {"after a hidden column", [](TProbeGrid* g) { g->SetColWidths(2, 0); }, 3, 1, {131, 25, 195, 49}},
      {"taller row", [](TProbeGrid* g) { g->SetRowHeights(1, 40); }, 1, 2, {65, 66, 129, 90}},
      {"area kept for a footer", [](TProbeGrid* g) { g->footer = 40; }, 1, 6, {65, 150, 129, 160}},
  };
  for (const CellRectCase& c : cases) {
    SCOPED_TRACE(c.name);
    TProbeGrid* grid = MakeGrid();
    if (c.setup) c.setup(grid);
    EXPECT_EQ(Str(grid->CellRect(c.col, c.row)), Str(c.expected));
  }
  TProbeGrid* grid = MakeGrid();
  EXPECT_EQ(Str(grid->BoxRect(1, 1, 2, 2)), "65,25,194,74");
  EXPECT_EQ(Str(grid->BoxRect(0, 0, 9, 19)), "0,0,300,200");  // clipped to the area
}

TEST_F(GridTest, MouseCoordinates) {
  struct Case {
    int x, y, leftCol, footer;
    TGridCoord expected;
  };
  const Case cases[] = {
      {10, 10, 1, 0, {0, 0}},
      {64, 10, 1, 0, {0, 0}},  // the line after a cell belongs to it
      {65, 30, 1, 0, {1, 1}},
      {299, 199, 1, 0, {4, 7}},
      {300, 10, 1, 0, {-1, -1}},
      {-1, 10, 1, 0, {-1, -1}},
      {70, 30, 3, 0, {3, 1}},
      {70, 170, 1, 40, {-1, -1}},  // in the footer
      {70, 140, 1, 40, {1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    TProbeGrid* grid = MakeGrid();
    grid->footer = c.footer;
    grid->SetLeftCol(c.leftCol);
    EXPECT_EQ(grid->MouseCoord(c.x, c.y), c.expected);
  }
}

TEST_F(GridTest, KeysMoveTheCurrentCellAndScroll) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::vector<int> modifiers;
    int col, row, leftCol, topRow;
  };
  const Case cases[] = {
      {"down past the last whole row", std::vector<int>(8, VK_DOWN), {}, 1, 9, 1, 3},
      {"right past the last whole column", {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_RIGHT}, {}, 5, 1, 3, 1},
      {"up and left stop at the fixed cells", {VK_UP, VK_LEFT}, {}, 1, 1, 1, 1},
      {"end of the row", {VK_END}, {}, 9, 1, 7, 1},
      {"end and home", {VK_END, VK_HOME}, {}, 1, 1, 1, 1},
      {"page down", {VK_NEXT}, {}, 1, 7, 1, 7},
      {"page down twice stops at the last page", {VK_NEXT, VK_NEXT, VK_NEXT}, {}, 1, 19, 1, 13},
      {"ctrl+end", {VK_END}, {VK_CONTROL}, 9, 19, 7, 13},
      {"ctrl+down scrolls without moving", {VK_DOWN, VK_DOWN}, {VK_CONTROL}, 1, 1, 1, 3},
      {"tab steps over a column without a tab stop", {VK_TAB}, {}, 3, 1, 1, 1},
      {"shift+tab wraps to the previous row", {VK_TAB}, {VK_SHIFT}, 9, 19, 7, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TProbeGrid* grid = MakeGrid(TGridOptions{goTabs});
    grid->SetTabStops(2, false);
    Focus(grid);
    ASSERT_TRUE(grid->Focused());
    for (int m : c.modifiers) InjectKey(m, true);
    for (int vk : c.keys) PressKey(vk);
    for (int m : c.modifiers) InjectKey(m, false);
    Pump();
    EXPECT_EQ(grid->GetCol(), c.col);
    EXPECT_EQ(grid->GetRow(), c.row);
    EXPECT_EQ(grid->GetLeftCol(), c.leftCol);
    EXPECT_EQ(grid->GetTopRow(), c.topRow);
  }
}

TEST_F(GridTest, ClicksAndDragsSelectCells) {
  TProbeGrid* grid = MakeGrid();
  ClickCell(grid, 140, 55);  // cell 2, 2
  EXPECT_EQ(grid->GetCol(), 2);
  EXPECT_EQ(grid->GetRow(), 2);
  EXPECT_TRUE(grid->Focused());

  // Shift+click spans a block from the current cell.
  InjectKey(VK_SHIFT, true);
  ClickCell(grid, 200, 110);  // cell 3, 4
  InjectKey(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(grid->GetSelection(), (TGridRect{2, 2, 3, 4}));

  // A drag from cell 1, 1 to 3, 3.
  Press(grid, 70, 30);
  DragTo(grid, 150, 60);
  DragTo(grid, 200, 90);
  Release(grid, 200, 90);
  EXPECT_EQ(grid->GetSelection(), (TGridRect{1, 1, 3, 3}));
  EXPECT_EQ(grid->GetCol(), 1);

  // Fixed cells are not selected; a refused cell keeps the current one.
  ClickCell(grid, 10, 80);
  EXPECT_EQ(grid->GetCol(), 1);
  std::vector<std::pair<int, int>> asked;
  grid->OnSelectCell = [&](TObject*, int c, int r, bool& can) {
    asked.emplace_back(c, r);
    can = c != 4;
  };
  ClickCell(grid, 270, 30);  // cell 4, 1
  EXPECT_EQ(grid->GetCol(), 1);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), std::make_pair(4, 1));
  ClickCell(grid, 140, 30);
  EXPECT_EQ(grid->GetCol(), 2);
  grid->OnSelectCell = nullptr;

  // Held below the grid, the selection scrolls on with the timer.
  Press(grid, 70, 130);  // cell 1, 5
  DragTo(grid, 70, 260);
  ASSERT_EQ(grid->GetGridState(), gsSelecting);
  for (int i = 0; i < 3; ++i) {
    FClock.Advance(100);
    Pump();
  }
  Release(grid, 70, 260);
  EXPECT_EQ(grid->GetTopRow(), 4);
  EXPECT_EQ(grid->GetSelection(), (TGridRect{1, 5, 1, 10}));
}

TEST_F(GridTest, RowSelectionAndTheWheel) {
  TProbeGrid* grid = MakeGrid(TGridOptions{goRowSelect});
  ClickCell(grid, 200, 80);  // row 3
  EXPECT_EQ(grid->GetSelection(), (TGridRect{1, 3, 9, 3}));
  EXPECT_EQ(grid->GetCol(), 1);
  // Left and right scroll the row instead of moving in it.
  Keys({VK_RIGHT, VK_RIGHT});
  EXPECT_EQ(grid->GetLeftCol(), 3);
  EXPECT_EQ(grid->GetSelection(), (TGridRect{1, 3, 9, 3}));

  const TPoint p = At(grid, 150, 100);
  InjectMouseWheel(-120, p.x, p.y);
  Pump();
  EXPECT_EQ(grid->GetRow(), 4);
  InjectMouseWheel(120, p.x, p.y);
  InjectMouseWheel(120, p.x, p.y);
  Pump();
  EXPECT_EQ(grid->GetRow(), 2);
  EXPECT_EQ(grid->GetSelection(), (TGridRect{1, 2, 9, 2}));
}

TEST_F(GridTest, DraggingALineSizesAColumnOrRow) {
  TProbeGrid* grid = MakeGrid(TGridOptions{goColSizing, goRowSizing});
  EXPECT_TRUE(grid->Sizing(129, 10));   // the right edge of column 1, in the title row
  EXPECT_TRUE(grid->Sizing(126, 10));   // a few pixels before it
  EXPECT_FALSE(grid->Sizing(120, 10));
  EXPECT_FALSE(grid->Sizing(129, 40));  // data rows do not size columns
  EXPECT_TRUE(grid->Sizing(10, 49));    // the bottom of row 1, in the fixed column

  const int changes = grid->colWidthChanges;
  Press(grid, 130, 10);
  EXPECT_EQ(grid->GetGridState(), gsColSizing);
  DragTo(grid, 145, 12);
  DragTo(grid, 160, 12);
  Release(grid, 160, 12);
  EXPECT_EQ(grid->GetGridState(), gsNormal);
  EXPECT_EQ(grid->GetColWidths(1), 94);  // the press was 1 pixel right of the line
  EXPECT_EQ(grid->GetColWidths(2), 64);
  EXPECT_GT(grid->colWidthChanges, changes);
  EXPECT_EQ(Str(grid->CellRect(2, 1)), "160,25,224,49");

  Press(grid, 10, 49);
  DragTo(grid, 10, 69);
  Release(grid, 10, 69);
  EXPECT_EQ(grid->GetRowHeights(1), 44);

  // Dragged back over the start of the column: the width stays.
  Press(grid, 159, 10);
  DragTo(grid, 60, 10);
  Release(grid, 60, 10);
  EXPECT_EQ(grid->GetColWidths(1), 94);

  // Without the option the same press selects nothing and sizes nothing.
  grid->SetOptions(grid->GetOptions() - TGridOptions{goColSizing});
  Press(grid, 159, 10);
  DragTo(grid, 200, 10);
  Release(grid, 200, 10);
  EXPECT_EQ(grid->GetColWidths(1), 94);
}

// A descendant that lets the line after the fixed column be dragged.
class TFixedSizingGrid : public TStringGrid {
 public:
  explicit TFixedSizingGrid(TComponent* AOwner) : TStringGrid(AOwner) {}

 protected:
  void CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                       TGridDrawInfo& FixedInfo) override {
    if (Y < FixedInfo.Vert.FixedBoundary && std::abs(X - GetColWidths(0)) <= 3) {
      State = gsColSizing;
      Index = 0;
      SizingPos = GetColWidths(0);
      SizingOfs = SizingPos - X;
      return;
    }
    TStringGrid::CalcSizingState(X, Y, State, Index, SizingPos, SizingOfs, FixedInfo);
  }
};

TEST_F(GridTest, AFixedColumnSizesFromItsOwnStart) {
  TForm* form = ShownForm();
  auto* grid = PutOn<TFixedSizingGrid>(form, 0, 0, 300, 200);
  grid->SetLeftCol(3);
  Pump();
  Press(grid, 64, 10);
  DragTo(grid, 90, 10);
  Release(grid, 90, 10);
  EXPECT_EQ(grid->GetColWidths(0), 90);
  EXPECT_EQ(grid->GetColWidths(3), 64);
}

TEST_F(GridTest, DraggingATitleMovesTheColumn) {
  TProbeGrid* grid = MakeGrid(TGridOptions{goColMoving});
  grid->SetColWidths(1, 70);
  grid->SetTabStops(1, false);
  ClickCell(grid, 80, 30);  // current cell 1, 1
  ASSERT_EQ(grid->GetCol(), 1);

  // A press that hardly moves is no move.
  Press(grid, 90, 10);
  DragTo(grid, 92, 11);
  Release(grid, 92, 11);
  EXPECT_TRUE(grid->moves.empty());

  Press(grid, 90, 10);
  DragTo(grid, 150, 10);
  DragTo(grid, 230, 10);  // over column 3
  Release(grid, 230, 10);
  ASSERT_EQ(grid->moves.size(), 1u);
  EXPECT_EQ(grid->moves[0], std::make_pair(1, 3));
  EXPECT_EQ(grid->GetCells(3, 1), u"c1r1");
  EXPECT_EQ(grid->GetCells(1, 1), u"c2r1");
  EXPECT_EQ(grid->GetCells(2, 5), u"c3r5");
  EXPECT_EQ(grid->GetColWidths(3), 70);
  EXPECT_EQ(grid->GetColWidths(1), 64);
  EXPECT_FALSE(grid->GetTabStops(3));
  EXPECT_EQ(grid->GetCol(), 3);  // the current cell went with its column

  grid->MoveColumn(3, 1);
  EXPECT_EQ(grid->GetCells(1, 1), u"c1r1");
  EXPECT_THROW(grid->MoveColumn(1, 10), EInvalidGridOperation);
}

TEST_F(GridTest, ScrollBarsFollowAndScrollTheView) {
  TProbeGrid* grid = MakeGrid({}, ssBoth);
  const TRect client = grid->GetClientRect();
  EXPECT_LT(client.right, 300);  // the bars take their room
  EXPECT_LT(client.bottom, 200);
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(grid->GetHandle(), SB_VERT, &si));
  TGridDrawInfo info;
  grid->CalcDrawInfo(info);
  const int maxTop = 19 - (info.Vert.LastFullVisibleCell - 1);  // as many rows as show whole now
  EXPECT_EQ(si.nMax, maxTop - 1);
  EXPECT_EQ(si.nPos, 0);

  grid->Perform(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(grid->GetTopRow(), 2);
  grid->Perform(WM_VSCROLL, SB_BOTTOM);
  EXPECT_EQ(grid->GetTopRow(), maxTop);
  grid->Perform(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(grid->GetTopRow(), maxTop);
  grid->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 3));
  EXPECT_EQ(grid->GetTopRow(), 4);
  ASSERT_TRUE(GetScrollInfo(grid->GetHandle(), SB_VERT, &si));
  EXPECT_EQ(si.nPos, 3);
  grid->Perform(WM_HSCROLL, SB_PAGEDOWN);
  EXPECT_GT(grid->GetLeftCol(), 1);
  EXPECT_EQ(grid->GetCol(), 1);  // scrolling leaves the current cell
  EXPECT_GT(grid->topLeftChanges, 0);

  // A click on the bar's down arrow.
  grid->Perform(WM_VSCROLL, SB_TOP);
  const int cx = GetSystemMetrics(SM_CXVSCROLL);
  Click(grid, client.right + cx / 2, client.bottom - 3);
  Pump();
  EXPECT_EQ(grid->GetTopRow(), 2);

  // With room for every cell the bars go.
  grid->SetColCount(3);
  grid->SetRowCount(3);
  Pump();
  EXPECT_EQ(grid->GetClientRect().right, 300);
  EXPECT_EQ(grid->GetTopRow(), 1);
}

TEST_F(GridTest, InplaceEditorShowsCommitsAndCancels) {
  TProbeGrid* grid = MakeGrid(TGridOptions{goEditing});
  std::vector<std::string> written;
  grid->OnSetEditText = [&](TObject*, int c, int r, const String& v) {
    written.push_back(std::to_string(c) + "," + std::to_string(r) + "=" + StringToUtf8(v));
  };
  Focus(grid);
  EXPECT_EQ(grid->GetInplaceEditor(), nullptr);

  // F2 opens the editor over the cell with its text, all selected.
  Keys({VK_F2});
  TInplaceEdit* editor = grid->GetInplaceEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(grid->GetEditorMode());
  EXPECT_TRUE(editor->GetVisible());
  EXPECT_TRUE(editor->Focused());
  EXPECT_EQ(editor->GetText(), u"c1r1");
  EXPECT_EQ(Str(editor->GetBoundsRect()), Str(grid->CellRect(1, 1)));
  TypeText(u"Neu");
  Pump();
  EXPECT_EQ(grid->GetCells(1, 1), u"c1r1");  // not yet written
  // A wider column moves the editor along and keeps what was typed.
  grid->SetColWidths(0, 80);
  Pump();
  EXPECT_EQ(Str(editor->GetBoundsRect()), Str(grid->CellRect(1, 1)));
  EXPECT_EQ(editor->GetText(), u"Neu");
  Keys({VK_RETURN});
  EXPECT_EQ(grid->GetCells(1, 1), u"Neu");
  EXPECT_FALSE(editor->GetVisible());
  EXPECT_FALSE(grid->GetEditorMode());
  EXPECT_TRUE(grid->Focused());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], "1,1=Neu");

  // Escape gives the text back and writes nothing.
  Keys({VK_F2});
  TypeText(u"xyz");
  Keys({VK_ESCAPE});
  EXPECT_EQ(grid->GetCells(1, 1), u"Neu");
  EXPECT_FALSE(editor->GetVisible());
  EXPECT_FALSE(grid->GetEditorMode());
  EXPECT_EQ(written.size(), 1u);
  EXPECT_TRUE(grid->Focused());

  // Typing on the grid opens the editor with the key in place of the text;
  // moving on writes it.
  TypeText(u"q");
  Pump();
  EXPECT_TRUE(editor->GetVisible());
  EXPECT_EQ(editor->GetText(), u"q");
  Keys({VK_DOWN});
  EXPECT_EQ(grid->GetCells(1, 1), u"q");
  EXPECT_EQ(grid->GetRow(), 2);
  EXPECT_FALSE(editor->GetVisible());

  // A click on the current cell opens the editor; a click elsewhere writes and closes it.
  const TRect r = grid->CellRect(1, 2);
  ClickCell(grid, r.left + 5, r.top + 5);
  EXPECT_TRUE(editor->GetVisible());
  TypeText(u"m");
  Pump();
  ClickCell(grid, 200, 130);
  EXPECT_EQ(grid->GetCells(1, 2), u"m");
  EXPECT_FALSE(editor->GetVisible());

  // Always shown: the editor follows the current cell.
  grid->SetOptions(grid->GetOptions() + TGridOptions{goAlwaysShowEditor});
  Focus(grid);
  Pump();
  EXPECT_TRUE(editor->GetVisible());
  EXPECT_EQ(editor->GetText(), grid->GetCells(grid->GetCol(), grid->GetRow()));
  Keys({VK_UP});
  EXPECT_TRUE(editor->GetVisible());
  EXPECT_EQ(Str(editor->GetBoundsRect()), Str(grid->CellRect(grid->GetCol(), grid->GetRow())));
  EXPECT_EQ(editor->GetText(), grid->GetCells(grid->GetCol(), grid->GetRow()));
}

TEST_F(GridTest, InplaceEditorTakesTheCellsMask) {
  TForm* form = ShownForm();
  auto* grid = PutOn<TDrawGrid>(form, 0, 0, 300, 200);
  grid->SetOptions(grid->GetOptions() + TGridOptions{goEditing});
  String stored = u"12";
  grid->OnGetEditMask = [](TObject*, int, int, String& v) { v = u"00-00;1;_"; };
  grid->OnGetEditText = [&](TObject*, int, int, String& v) { v = stored; };
  grid->OnSetEditText = [&](TObject*, int, int, const String& v) { stored = v; };
  grid->SetFocus();
  Pump();
  PressKey(VK_F2);
  Pump();
  ASSERT_NE(grid->GetInplaceEditor(), nullptr);
  EXPECT_EQ(grid->GetInplaceEditor()->GetEditMask(), u"00-00;1;_");
  grid->GetInplaceEditor()->SetSelStart(0);
  TypeText(u"4x712");
  PressKey(VK_RETURN);
  Pump();
  EXPECT_EQ(stored, u"47-12");
}

TEST_F(GridTest, GridSettingsThatCannotHold) {
  TProbeGrid* grid = MakeGrid();
  try {
    grid->SetFixedCols(10);
    FAIL() << "a fixed count equal to the count was taken";
  } catch (const EInvalidGridOperation& e) {
    EXPECT_EQ(e.Message(), u"Die Anzahl der fixierten Spalten muß kleiner sein als die Spaltenanzahl");
  }
  EXPECT_THROW(grid->SetFixedRows(-1), EInvalidGridOperation);
  EXPECT_THROW(grid->SetColWidths(10, 5), EInvalidGridOperation);
  EXPECT_THROW(grid->SetCells(0, 20, u"x"), EInvalidGridOperation);
  EXPECT_EQ(grid->GetFixedCols(), 1);

  // Shrinking below the fixed count takes the fixed count along and keeps
  // the current cell inside; the kept texts stay.
  grid->SetColCount(1);
  EXPECT_EQ(grid->GetFixedCols(), 0);
  EXPECT_EQ(grid->GetCol(), 0);
  grid->SetColCount(3);
  EXPECT_EQ(grid->GetCells(0, 2), u"c0r2");
  EXPECT_EQ(grid->GetCells(2, 2), u"");
}

TEST_F(GridTest, PaintingCellsLinesAndStates) {
  TForm* form = ShownForm();
  auto* grid = PutOn<TDrawGrid>(form, 0, 0, 300, 200);
  grid->SetBorderStyle(bsNone);
  grid->SetScrollBars(ssNone);
  grid->SetFixedColor(clYellow);
  struct Drawn {
    int col, row;
    TRect rect;
    TGridDrawState state;
  };
  std::vector<Drawn> drawn;
  grid->OnDrawCell = [&](TObject*, int c, int r, const TRect& rect, TGridDrawState s) {
    drawn.push_back(Drawn{c, r, rect, s});
  };
  grid->SetFocus();
  grid->SetSelection(TGridRect{1, 1, 2, 2});
  grid->Repaint();
  Pump();
  auto find = [&](int c, int r) -> const Drawn* {
    for (const Drawn& d : drawn)
      if (d.col == c && d.row == r) return &d;
    return nullptr;
  };
  ASSERT_NE(find(0, 0), nullptr);
  EXPECT_TRUE(find(0, 0)->state.Contains(gdFixed));
  EXPECT_EQ(Str(find(0, 0)->rect), "0,0,64,24");
  EXPECT_TRUE(find(3, 0)->state.Contains(gdFixed));
  ASSERT_NE(find(2, 2), nullptr);
  EXPECT_EQ(find(2, 2)->state, (TGridDrawState{gdSelected, gdFocused}));
  EXPECT_EQ(find(1, 1)->state, TGridDrawState{gdSelected});
  EXPECT_EQ(find(3, 3)->state, TGridDrawState{});
  ASSERT_NE(find(4, 1), nullptr);  // 5 columns and rows by default; the last shows in part
  EXPECT_EQ(Str(find(4, 1)->rect), "260,25,324,49");
  EXPECT_EQ(find(5, 1), nullptr);

  HWND wnd = grid->GetHandle();
  EXPECT_EQ(WindowPixel(wnd, 10, 10), 0xFFFFFF00u);  // the fixed colour
  EXPECT_EQ(WindowPixel(wnd, 64, 10), kBlack);       // a fixed line
  EXPECT_EQ(WindowPixel(wnd, 129, 100), 0xFFC0C0C0u);  // a line between data cells
  EXPECT_EQ(WindowPixel(wnd, 200, 100), kWhite);       // a plain data cell
  const std::uint32_t highlight = WindowPixel(wnd, 70, 30);
  EXPECT_NE(highlight, kWhite);  // a selected cell that is not the focused one
  EXPECT_EQ(WindowPixel(wnd, 250, 150), WindowPixel(wnd, 200, 100));  // beyond the cells: the grid's colour

  // Changes between BeginUpdate and the last EndUpdate paint once, at the end.
  drawn.clear();
  grid->BeginUpdate();
  grid->BeginUpdate();
  grid->SetColCount(8);
  grid->SetColWidths(2, 30);
  grid->EndUpdate();
  Pump();
  EXPECT_TRUE(drawn.empty());
  grid->EndUpdate();
  Pump();
  ASSERT_NE(find(5, 1), nullptr);
  EXPECT_EQ(Str(find(3, 1)->rect), "161,25,225,49");
}

TEST_F(GridTest, StringGridDrawsItsTextInsideTheCell) {
  TProbeGrid* grid = MakeGrid();
  grid->SetCells(2, 3, u"WWWWWWWWWWWWWWWWWWWW");
  grid->Repaint();
  Pump();
  const TRect cell = grid->CellRect(2, 3);
  HWND wnd = grid->GetHandle();
  int ink = 0;
  for (int y = cell.top; y < cell.bottom; ++y)
    for (int x = cell.left; x < cell.right; ++x) ink += WindowPixel(wnd, x, y) != kWhite;
  EXPECT_GT(ink, 40);
  for (int y = cell.top; y < cell.bottom; ++y) {
    EXPECT_EQ(WindowPixel(wnd, cell.left, y), kWhite);  // two pixels of room on the left
    EXPECT_EQ(WindowPixel(wnd, cell.right, y), 0xFFC0C0C0u) << "the text is clipped before the line";
  }
}

TEST_F(GridTest, FormDataMakesAStringGrid) {
  TForm* form = NewForm();
  form->ReadFormText(
      u"object View: TForm\n"
      u"  object StringGrid1: TStringGrid\n"
      u"    Left = 4\n"
      u"    Width = 464\n"
      u"    ColCount = 3\n"
      u"    FixedCols = 0\n"
      u"    DefaultRowHeight = 18\n"
      u"    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goEditing]\n"
      u"    ScrollBars = ssVertical\n"
      u"  end\n"
      u"end\n");
  auto* grid = dynamic_cast<TStringGrid*>(form->FindComponent(u"StringGrid1"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetColCount(), 3);
  EXPECT_EQ(grid->GetFixedCols(), 0);
  EXPECT_EQ(grid->GetDefaultRowHeight(), 18);
  EXPECT_EQ(grid->GetRowHeights(3), 18);
  EXPECT_EQ(grid->GetOptions(),
            (TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goEditing}));
  EXPECT_EQ(grid->GetScrollBars(), ssVertical);
  EXPECT_EQ(grid->GetCol(), 0);
}

// Painted into a context whose x axis is turned round (as a right-to-left
// grid paints), the grid is the mirror image of itself, pixel by pixel.
TEST_F(GridTest, MirroredPaintingIsTheMirrorImage) {
  TForm* form = ShownForm();
  auto* grid = PutOn<TDrawGrid>(form, 0, 0, 300, 200);
  grid->SetBorderStyle(bsNone);
  grid->SetScrollBars(ssNone);
  grid->SetColWidths(1, 50);
  grid->SetSelection(TGridRect{2, 1, 3, 2});
  grid->OnDrawCell = [grid](TObject*, int c, int r, const TRect& rect, TGridDrawState) {
    TCanvas* canvas = grid->GetCanvas();
    canvas->GetBrush()->SetColor(static_cast<TColor>(RGB(c * 40, r * 40, 100)));
    canvas->FillRect(Rect(rect.left + 2, rect.top + 2, rect.left + 9, rect.top + 5));
  };
  Pump();
  constexpr int kW = 300, kH = 200;
  auto paint = [&](bool mirrored) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, kW, kH);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    if (mirrored) {
      SetMapMode(dc, MM_ANISOTROPIC);
      SetWindowOrgEx(dc, kW, 0, nullptr);
      SetWindowExtEx(dc, -kW, kH, nullptr);
      SetViewportExtEx(dc, kW, kH, nullptr);
    }
    grid->PaintTo(dc, 0, 0);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return pixels;
  };
  const std::vector<COLORREF> plain = paint(false), mirrored = paint(true);
  auto at = [&](const std::vector<COLORREF>& px, int x, int y) { return px[static_cast<std::size_t>(y * kW + x)]; };
  int differences = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) differences += at(plain, x, y) != at(mirrored, kW - 1 - x, y);
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(at(plain, 5, 3), RGB(0, 0, 100));  // the mark of cell 0, 0
  EXPECT_EQ(at(mirrored, kW - 6, 3), RGB(0, 0, 100));
}

}  // namespace
