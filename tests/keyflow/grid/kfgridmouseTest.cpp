// The grid's mouse through the window manager: presses on data cells, the
// editor on the current cell, title buttons, row and column sizing by
// moves, double-click column fitting, multi-selection, the wheel, and URL
// cells handed to the system's opener.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <set>
#include <sstream>

#include "platform/rtl/SysUtilsConvert.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"
#include "tests/support/Eventually.h"

namespace {

// A grid that keeps its multi-selection as record numbers.
class TSelectingGrid : public TProbeDBGrid {
 public:
  using TProbeDBGrid::TProbeDBGrid;
  // The overrides below act on whichever record is current when the grid calls them, so the grid
  // has to move the record before it selects or unselects.
  std::set<int> picked;
  bool IsSelected() override { return picked.count(Rec()) > 0; }
  void SelectRecord() override { picked.insert(Rec()); }
  void UnselectRecord() override { picked.erase(Rec()); }
  void UnselectAll() override { picked.clear(); }

 private:
  // The data source and its data set are used unchecked, so both must be attached before any click
  // reaches the selection.
  int Rec() { return GetDataSource()->GetDataSet()->GetRecNo(); }
};

// Grid row 0 holds the titles, so rows 1 to 3 show records 1 to 3. Grid columns run one ahead of
// the selected index: NAME is grid column 2 but index 1.
class KfGridMouseTest : public KfGridTest {
 protected:
  void SetUp() override {
    KfGridTest::SetUp();
    FData->FieldDefs().Add(u"ID", ftInteger);
    FData->FieldDefs().Add(u"NAME", ftString, 40);
    FData->FieldDefs().Add(u"LINK", ftString, 60);
    FData->Open();
    Row({{u"ID", u"1"}, {u"NAME", u"Anna"}, {u"LINK", u"x"}});
    Row({{u"ID", u"2"}, {u"NAME", u"Bernd"}, {u"LINK", u"y"}});
    Row({{u"ID", u"3"}, {u"NAME", u"Clara"}, {u"LINK", u"z"}});
    // Filling the table leaves the position to the last row added; the tests count their steps
    // from record 1.
    FData->First();
  }
  template <typename G = TProbeDBGrid>
  G* Grid() {
    auto* grid = Make<G>();
    // Without a border the client area starts at the control's own corner, so the bounds and the
    // client coordinates agree.
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 400, 200);
    grid->SetDataSource(FSource.get());
    // Lets the queued messages run before a test reads cell rectangles.
    Pump();
    return grid;
  }
  // A point inside a cell (near its left for a wide one), client coordinates.
  static TPoint Mid(TkfCustomDBGrid* grid, int col, int row) {
    const TRect r = grid->CellRect(col, row);
    // A cell from 30 to 230 has its centre at 130, so the point lies at 50; one from 0 to 12 is
    // narrow enough to use its centre, 6.
    return TPoint{std::min<int>((r.left + r.right) / 2, r.left + 20), (r.top + r.bottom) / 2};
  }
  void ClickAt(TControl* c, TPoint p, TMouseButtonId button = TMouseButtonId::Left) {
    const TPoint s = c->ClientToScreen(p);
    MouseClick(s.x, s.y, button);
    Pump();
    // Moves the test clock on, so that a second click on the same cell counts as a new click and
    // not as half of a double-click.
    FClock.Advance(1000);
  }
  // Press at `from`, move through `to` and release there.
  void Drag(TControl* c, TPoint from, TPoint to) {
    const TPoint a = c->ClientToScreen(from);
    const TPoint b = c->ClientToScreen(to);
    InjectMouseMove(a.x, a.y);
    InjectMouseButton(TMouseButtonId::Left, true, a.x, a.y);
    // A stop halfway gives the control a move with the button held before the final one: from 100
    // to 130 it passes 115.
    InjectMouseMove((a.x + b.x) / 2, (a.y + b.y) / 2);
    InjectMouseMove(b.x, b.y);
    InjectMouseButton(TMouseButtonId::Left, false, b.x, b.y);
    Pump();
    FClock.Advance(1000);
  }
};

TEST_F(KfGridMouseTest, PressesMoveTheRecordAndOpenTheEditorOnTheCurrentCell) {
  TProbeDBGrid* grid = Grid();
  // The first click only makes the cell current. The editor needs a click on a cell that is
  // current already, and the right click has to come before that one, while the editor is still
  // closed.
  ClickAt(grid, Mid(grid, 2, 3));
  EXPECT_EQ(FData->GetRecNo(), 3);
  EXPECT_EQ(grid->GetSelectedIndex(), 1);
  EXPECT_FALSE(grid->GetEditorMode());
  ClickAt(grid, Mid(grid, 2, 3), TMouseButtonId::Right);
  EXPECT_FALSE(grid->GetEditorMode()) << "a right click on the current cell";
  ClickAt(grid, Mid(grid, 2, 3));
  EXPECT_TRUE(grid->GetEditorMode()) << "a click on the current text cell";
}

TEST_F(KfGridMouseTest, TitleButtonsClickOnlyWhenReleasedOnThePressedTitle) {
  TProbeDBGrid* grid = Grid();
  // Keeps column sizing out of the way, so the drag across the titles is judged as a title press
  // alone.
  grid->SetOptions(grid->GetOptions().Exclude(dgColumnResize));
  grid->SetTitleButtons(true);
  std::vector<String> clicked;
  grid->OnTitleButtonClick = [&](TObject*, const String& name) { clicked.push_back(name); };
  ClickAt(grid, Mid(grid, 2, 0));
  EXPECT_EQ(clicked, std::vector<String>{u"NAME"});
  // Neither the pressed nor the released title reports a click, so the count stays at the one from
  // before.
  Drag(grid, Mid(grid, 1, 0), Mid(grid, 3, 0));
  EXPECT_EQ(clicked.size(), 1u) << "released on another title";
}

TEST_F(KfGridMouseTest, SizingAColumnAndARowByMouseMoves) {
  TProbeDBGrid* grid = Grid();
  grid->SetOptions(grid->GetOptions().Include(dgRowResize));
  const int border = grid->CellRect(1, 0).right;
  const int before = grid->GetColWidths(1);
  // A height of 5 lies in the title row, where column borders are gripped. The 30 pixels moved
  // must arrive in the width unchanged.
  Drag(grid, TPoint{border, 5}, TPoint{border + 30, 5});
  EXPECT_EQ(grid->GetColWidths(1), before + 30) << "the border followed the pointer";

  // Sizing the current cell's column, or another, keeps the current cell.
  ClickAt(grid, Mid(grid, 2, 2));
  ASSERT_EQ(grid->GetCol(), 2);
  // Column 2 is the current one and column 1 is not. The border is read anew on each turn, because
  // the sizing before it has moved things.
  for (int col : {2, 1}) {
    const int right = grid->CellRect(col, 0).right;
    const int wide = grid->GetColWidths(col);
    // The press lands one pixel inside the column, where it could also pass for a click on that
    // title; the current cell must not follow it.
    Drag(grid, TPoint{right - 1, 5}, TPoint{right + 20, 5});
    EXPECT_GT(grid->GetColWidths(col), wide) << col;
    EXPECT_EQ(grid->GetCol(), 2) << "sizing column " << col;
    EXPECT_EQ(FData->GetRecNo(), 2);
  }

  // A row dragged deeper keeps a percentage of the line height for every row.
  const int rowBorder = grid->CellRect(0, 1).bottom;
  const int rowHeight = grid->GetRowHeights(1);
  // Pulling the edge down by one full row height asks for about double the height; the check wants
  // more than 150 percent and so leaves room for rounding.
  Drag(grid, TPoint{5, rowBorder}, TPoint{5, rowBorder + rowHeight});
  EXPECT_GT(grid->GetRowHeightPercent(), 150);
  EXPECT_EQ(grid->GetRowHeights(2), grid->GetRowHeights(1)) << "every data row follows";

  // Never beyond the client area without the titles.
  const int bottom = grid->CellRect(0, 1).bottom;
  // The pointer ends 300 pixels below the client area. With a client height of 200 and titles of
  // 20, a row may grow to 179 at most.
  Drag(grid, TPoint{5, bottom}, TPoint{5, grid->GetClientHeight() + 300});
  EXPECT_LE(grid->GetRowHeights(1), grid->GetClientHeight() - 1 - grid->GetRowHeights(0));
}

TEST_F(KfGridMouseTest, DoubleClickNearATitleBorderFitsTheColumn) {
  struct Case {
    int offset;  // from the border of column 2
    bool fits;
  };
  // Two pixels right of the border and three left of it still count as on the border; six pixels
  // away does not.
  const Case cases[] = {{2, true}, {-3, true}, {6, false}};
  for (const Case& c : cases) {
    TProbeDBGrid* grid = Grid();
    grid->SetOptions(grid->GetOptions().Include(dgDblClickColSizing));
    // A width of 25 characters is far more than the longest name, Bernd, needs, so a fit must make
    // the column narrower.
    grid->ColumnByName(u"NAME")->SetDisplayWidth(25);
    Pump();
    const int wide = grid->GetColWidths(2);
    const int border = grid->CellRect(2, 0).right;
    DblClick(grid, border + c.offset, 5);
    EXPECT_EQ(grid->GetColWidths(2) < wide, c.fits) << c.offset;
    // Every case builds its grid at the same place, so the old one has to go before the next
    // double-click.
    delete grid;
  }
}

TEST_F(KfGridMouseTest, MultiSelectionByClicks) {
  auto* grid = Grid<TSelectingGrid>();
  grid->SetOptions(grid->GetOptions().Include(dgMultiSelect));
  grid->SetMultiSelectOptions(TkfMultiSelectOptions{msoAutoUnselect});
  // With automatic unselecting, the first click gives {1}; the second clears that and gives {2}.
  ClickAt(grid, Mid(grid, 1, 1));
  ClickAt(grid, Mid(grid, 1, 2));
  EXPECT_EQ(grid->picked, std::set<int>{2}) << "a plain click leaves only the clicked record";
  // The key stays down over both clicks: {2} becomes {2, 3}, then the click on record 2 leaves
  // {3}. It must be released afterwards, or later clicks would count as Ctrl+click.
  InjectKey(VK_CONTROL, true);
  ClickAt(grid, Mid(grid, 1, 3));
  ClickAt(grid, Mid(grid, 1, 2));
  InjectKey(VK_CONTROL, false);
  Pump();
  EXPECT_EQ(grid->picked, std::set<int>{3}) << "Ctrl+click adds, and on a selected record unselects";
}

TEST_F(KfGridMouseTest, TheWheelStepsRecords) {
  TProbeDBGrid* grid = Grid();
  const TPoint s = grid->ClientToScreen(Mid(grid, 1, 1));
  // One wheel notch is 120; a negative delta turns towards the user and goes to the next record.
  InjectMouseWheel(-120, s.x, s.y);
  Pump();
  EXPECT_EQ(FData->GetRecNo(), 2);
  InjectMouseWheel(120, s.x, s.y);
  Pump();
  EXPECT_EQ(FData->GetRecNo(), 1);
}

// ---- URL cells

class KfGridURLTest : public KfGridMouseTest {
 protected:
  void SetUp() override {
    KfGridMouseTest::SetUp();
    // The process id keeps test processes that run side by side out of each other's log.
    dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/keyflow/grid/url" / std::to_string(getpid());
    std::filesystem::create_directories(dir);
    log = dir / "opened.txt";
    const auto opener = dir / "opener.sh";
    // The script appends its first argument as one line, so several openers add up in one log. The
    // stream is a temporary and closes at the end of the statement; a script still open for
    // writing could not be started.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("ORV_OPENER", opener.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ORV_OPENER");
    std::filesystem::remove_all(dir);
    KfGridMouseTest::TearDown();
  }
  // The lines the opener wrote once `count` arrived (or when they do not).
  std::vector<std::string> Opened(std::size_t count) {
    std::vector<std::string> lines;
    Eventually([&] {
      // Each try reads the log from the start, so lines from the try before must go. A log that
      // does not exist yet reads as no lines.
      lines.clear();
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      return lines.size() >= count;
    });
    return lines;
  }
  std::filesystem::path dir, log;
};

TEST_F(KfGridURLTest, AddressesAreOpenedSafely) {
  struct Case {
    const char16_t* value;
    const char* opened;  // nullptr: nothing opens
    bool asks;
    int answer;
  };
  const Case cases[] = {
      {u"Home#http://example.org/a", "http://example.org/a", false, 0},
      {u"https://example.org", "https://example.org", false, 0},
      {u"anna@example.org", "MailTo:anna@example.org", false, 0},
      {u"anna@localhost", nullptr, true, mrNo},
      {u"MAILTO:bob@example.org", "MAILTO:bob@example.org", false, 0},
      {u"http://user@host.de/x", "http://user@host.de/x", false, 0},
      {u"/usr/bin/xterm", nullptr, true, mrNo},
      {u"file:///etc/passwd", "file:///etc/passwd", true, mrYes},
  };
  // One record per case, each clicked in its link cell in turn.
  FData->First();
  while (!FData->IsEmpty()) FData->Delete();
  int id = 0;
  for (const Case& c : cases) Row({{u"ID", IntToStr(++id)}, {u"LINK", c.value}});
  FData->First();
  TProbeDBGrid* grid = Grid();
  // Turns the LINK column into URL cells; the cached column information is refreshed afterwards so
  // that the grid takes up the new control type.
  grid->GetControlType()->Add(u"LINK;URL-Link");
  grid->UpdateCacheColInfo();
  std::vector<std::string> expected;
  int row = 0;
  for (const Case& c : cases) {
    int asked = 0;
    SetModalAnswerer([&](const TModalRequest&) {
      ++asked;
      return c.answer;
    });
    // The row is raised before use because row 0 is the titles. The loop does not scroll, so all
    // the cases must fit into the grid's height.
    ClickAt(grid, Mid(grid, 3, ++row));
    EXPECT_EQ(asked, c.asks ? 1 : 0) << StringToUtf8(c.value);
    if (c.opened) expected.push_back(c.opened);
  }
  // The opener runs apart from the grid: the order it writes in is its own.
  std::vector<std::string> opened = Opened(expected.size());
  std::sort(opened.begin(), opened.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
}

TEST_F(KfGridURLTest, TheURLOpenEventCanTakeOverTheLink) {
  TProbeDBGrid* grid = Grid();
  grid->GetControlType()->Add(u"LINK;URL-Link");
  grid->UpdateCacheColInfo();
  std::vector<String> seen;
  // The link arrives by reference together with its field; setting useDefault to false keeps the
  // grid from opening it.
  grid->OnURLOpen = [&](TObject*, String& link, TField* field, bool& useDefault) {
    seen.push_back(link + u"|" + field->GetFieldName());
    useDefault = false;
  };
  ClickAt(grid, Mid(grid, 3, 2));
  EXPECT_EQ(seen, std::vector<String>{u"y|LINK"});
  EXPECT_TRUE(Opened(0).empty());
}

}  // namespace
