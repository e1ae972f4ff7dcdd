// Column drag and drop by the titles with the pointer moved through the
// window manager: the threshold between a title click and a drag, drops at
// the end, whole groups moved as a block, and child columns kept in their
// group.
#include <gtest/gtest.h>

#include "platform/win/WinUser.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"

namespace {

// Fixture with five text columns and one record; moves collects what OnColumnMoved reports.
class KfGridDragTest : public KfGridTest {
 protected:
  void SetUp() override {
    KfGridTest::SetUp();
    for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E"}) FData->FieldDefs().Add(name, ftString, 10);
    FData->Open();
    Row({{u"A", u"a"}, {u"B", u"b"}, {u"C", u"c"}, {u"D", u"d"}, {u"E", u"e"}});
  }
  // A grid of the five columns, 6 characters each; Groups gives the group
  // name of each column ("" for none).
  TProbeDBGrid* Grid(std::initializer_list<const char16_t*> groups = {}) {
    TProbeDBGrid* grid = NewGrid(false);
    String selected;
    const char16_t* names[] = {u"A", u"B", u"C", u"D", u"E"};
    auto group = groups.begin();
    for (const char16_t* name : names) {
      // Builds one line per column, parts split by tabs: field, width 6, title, and for a grouped
      // column F and the group name. A in group G gives A, 6, A, F, G. A list shorter than five
      // leaves the remaining columns without a group.
      selected += String(name) + u"\t6\t" + name;
      if (group != groups.end()) selected += String(u"\tF\t") + *group++;
      selected += u"\n";
    }
    grid->GetSelected()->SetText(selected);
    // Groups need a second title line, for the header above the child titles.
    if (groups.size() > 0) grid->SetTitleLines(2);
    grid->SetDataSource(FSource.get());
    grid->OnColumnMoved = [this](TObject*, int from, int to) { moves.push_back({from, to}); };
    Pump();
    return grid;
  }
  // Moves in four whole-pixel steps. For dx 3 the offsets are 0, 1, 2 and 3, so the full distance
  // is reached before the release.
  void Drag(TControl* c, TPoint from, int dx) {
    const TPoint a = c->ClientToScreen(from);
    InjectMouseMove(a.x, a.y);
    InjectMouseButton(TMouseButtonId::Left, true, a.x, a.y);
    for (int step = 1; step <= 4; ++step) InjectMouseMove(a.x + dx * step / 4, a.y);
    InjectMouseButton(TMouseButtonId::Left, false, a.x + dx, a.y);
    ProcessMessages();
    // Puts a second between this drag and the next press on the test clock.
    FClock.Advance(1000);
  }
  // Gives the middle of a title; a y of zero or more picks the height instead, to hit a group
  // header or a child title.
  static TPoint TitleMid(TkfCustomDBGrid* grid, int col, int y = -1) {
    const TRect r = grid->CellRect(col, 0);
    return TPoint{(r.left + r.right) / 2, y >= 0 ? y : (r.top + r.bottom) / 2};
  }
  std::vector<std::pair<int, int>> moves;
};

TEST_F(KfGridDragTest, TwoPixelsAreAClickThreeADrag) {
  TProbeDBGrid* grid = Grid();
  grid->SetTitleButtons(true);
  int clicks = 0;
  grid->OnTitleButtonClick = [&](TObject*, const String&) { ++clicks; };
  Drag(grid, TitleMid(grid, 2), 2);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(moves.empty());
  Drag(grid, TitleMid(grid, 2), 3);
  EXPECT_EQ(clicks, 1) << "a drag is no click";
  EXPECT_TRUE(moves.empty()) << "dropped on itself";
  EXPECT_EQ(grid->CaptureTitleBitmap, nullptr) << "the image is gone";
}

TEST_F(KfGridDragTest, DroppingPastTheLastColumnMovesToTheEnd) {
  TProbeDBGrid* grid = Grid();
  const TRect last = grid->CellRect(5, 0);
  // The distance is measured from the press point, so the release falls 20 pixels to the right of
  // the last column, E.
  Drag(grid, TitleMid(grid, 1), last.right + 20 - TitleMid(grid, 1).x);
  EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 4}})) << "data columns";
  EXPECT_EQ(Columns(grid), (std::vector<String>{u"B", u"C", u"D", u"E", u"A"}));
}

TEST_F(KfGridDragTest, AGroupMovesAsABlock) {
  TProbeDBGrid* grid = Grid({u"G", u"G", u"G", u"", u""});
  // The header of the group, two columns to the right.
  const int step = grid->CellRect(2, 0).right - grid->CellRect(1, 0).right;
  // A y of 2 hits the group header, not the title of B under it. From the middle of B, 4.5 column
  // widths end about one width past E, so the block goes to the end.
  Drag(grid, TitleMid(grid, 2, 2), 2 * step + step / 2 + 2 * step);
  EXPECT_EQ(moves.size(), 3u) << "once per column";
  EXPECT_EQ(Columns(grid), (std::vector<String>{u"D", u"E", u"A", u"B", u"C"}));
}

TEST_F(KfGridDragTest, AChildColumnStaysInItsGroup) {
  TProbeDBGrid* grid = Grid({u"G", u"G", u"G", u"", u""});
  const TRect child = grid->TitleCellRect(1, 0, false);
  ASSERT_GT(child.top, 0) << "a child title under its header";
  const int y = (child.top + child.bottom) / 2;
  const int step = grid->CellRect(2, 0).right - grid->CellRect(1, 0).right;
  // Four widths from the middle of A end in the middle of E, outside group G, so the drop is
  // refused.
  Drag(grid, TitleMid(grid, 1, y), 4 * step);
  EXPECT_TRUE(moves.empty()) << "dropped outside its group";
  // From the middle of A, 1.25 widths end in the right half of B, still inside the group, and A
  // lands behind B.
  Drag(grid, TitleMid(grid, 1, y), step + step / 4);
  EXPECT_EQ(Columns(grid), (std::vector<String>{u"B", u"A", u"C", u"D", u"E"}));
}

}  // namespace
