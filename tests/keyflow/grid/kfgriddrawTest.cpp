// The grid's painting read back as pixels: highlighting, line styles, the
// footer, right-to-left mirroring, the pressed title button, alternating
// rows and the indicator glyphs; the buffered and the direct scheme give the
// same picture, and a SQLite table made by the sqlite3 client paints as the
// in-memory data set with the same rows does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "keyflow/common/KFIntl.h"
#include "platform/data/DBTables.h"
#include "platform/gdi/Surface.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"

namespace {

// Probe grid that lets a test set focus, a pressed title and row selection as plain state, with no
// input events, and that notes which cells were painted.
class TDrawProbeGrid : public TProbeDBGrid {
 public:
  using TProbeDBGrid::TProbeDBGrid;
  void SetFocusedFlag(bool value) { FFocused = value; }
  // Leaves the grid as it is while a mouse button is held on a title; col counts the indicator as
  // 0.
  void PressTitle(int col, bool group) {
    TitleClickColumn = col;
    TitleClickGroupTitle = group;
  }
  // Data rows counted from 0, so 0 and 2 mean the grid rows 1 and 3 below the titles.
  std::set<int> selectedRows;
  bool IsRowSelected(int DataRow) override { return selectedRows.count(DataRow) != 0; }
  std::set<std::pair<int, int>> drawn;  // the cells DrawCell was asked for
  // Notes the cell and then paints as usual, so the recording does not alter the picture.
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override {
    drawn.insert({ACol, ARow});
    TProbeDBGrid::DrawCell(ACol, ARow, ARect, AState);
  }
};

// Restores the global paint style a test changes.
struct PaintStyleScope {
  // Read when the scope object is made and written back by its destructor, which also runs when a
  // failed ASSERT leaves the test early.
  TkfGridPaintStyle saved = kfGlobalIntl()->GetGridPaintStyle();
  ~PaintStyleScope() { kfGlobalIntl()->SetGridPaintStyle(saved); }
};

// Pixels lie row after row: on a surface 400 wide, the point 3, 2 is element 803. The bounds are
// not checked, so x and y must lie inside the surface.
std::uint32_t At(const TSurface& s, int x, int y) { return s.pixels[static_cast<std::size_t>(y) * s.width + x]; }

// Counts the unequal pixels. Surfaces of different size give -1, so a test that expects 0 fails
// for them too.
int Differences(const TSurface& a, const TSurface& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

// Runs the statements through the sqlite3 client and returns all it prints. Errors are sent into
// the same output, so for statements without results an empty string means success.
std::string Sqlite3Griddraw(const std::string& file, const std::string& sql) {
  const std::string script = file + ".sql";
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // on disk before the client reads it.
  std::ofstream(script, std::ios::binary) << sql << "\n";
  std::string output;
  FILE* pipe = popen(("sqlite3 -batch -noheader '" + file + "' < '" + script + "' 2>&1").c_str(), "r");
  if (!pipe) return "no sqlite3";
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  pclose(pipe);
  std::filesystem::remove(script);
  return output;
}

// Row i holds ID i + 1 and this name, both in the memory data set and in the SQLite table, which
// is what makes their pictures comparable.
const char16_t* const kNames[] = {u"Anna", u"Bert", u"Carl", u"Dora", u"Emil"};

}  // namespace

class KfGridDrawTest : public KfGridTest {
 protected:
  void SetUp() override {
    KfGridTest::SetUp();
    FData->FieldDefs().Add(u"ID", ftInteger);
    FData->FieldDefs().Add(u"NAME", ftString, 20);
    FData->Open();
    for (int i = 0; i < 5; ++i) Row({{u"ID", IntToStr(i + 1)}, {u"NAME", kNames[i]}});
    FData->First();
  }
  // Each caller gets a grid of its own and deletes it, so settings do not carry over between
  // cases. A fixed font and size keep text heights and widths alike. The selected index 1 counts
  // data columns; the same column is 2 in CellRect.
  TDrawProbeGrid* NewDrawGrid() {
    auto* grid = Make<TDrawProbeGrid>();
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 400, 200);
    for (TFont* font : {grid->GetFont(), grid->GetTitleFont()}) {
      font->SetName(u"DejaVu Sans");
      font->SetSize(8);
    }
    grid->SetDataSource(FSource.get());
    Pump();
    grid->SetSelectedIndex(1);  // the NAME column: its text stands at the left
    Pump();
    return grid;
  }
  // Repaints the whole grid and then reads the window back, so a call also clears whatever was
  // still waiting to be painted.
  TSurface Capture(TkfCustomDBGrid* grid) {
    grid->Invalidate();
    Pump();
    return CaptureWindow(grid->GetHandle());
  }
  // A pixel inside a cell that its text leaves alone.
  static TPoint Blank(TkfCustomDBGrid* grid, int col, int row) {
    const TRect r = grid->CellRect(col, row);
    // ID is a number at the right of its cell, so the free spot is 3 pixels from the left; the
    // other columns start at the left, so it is near the right edge.
    return TPoint{col == 1 ? r.left + 3 : r.right - 4, (r.top + r.bottom) / 2};
  }
  std::uint32_t BlankPixel(TkfCustomDBGrid* grid, const TSurface& s, int col, int row) {
    const TPoint p = Blank(grid, col, row);
    return At(s, p.x, p.y);
  }
};

TEST_F(KfGridDrawTest, BufferedAndDirectPaintingGiveTheSamePixels) {
  struct Case {
    const char* name;
    std::function<void(TDrawProbeGrid*)> setUp;
  };
  // Settings that take different branches of the painting; both schemes must agree to the pixel in
  // each.
  const Case cases[] = {
      {"plain", [](TDrawProbeGrid*) {}},
      {"footer with values",
       [](TDrawProbeGrid* g) {
         g->SetOptions(g->GetOptions() + TkfDBGridOptions{dgShowFooter} + TkfDBGridOptions{dgFooter3DCells});
         g->ColumnByName(u"NAME")->SetFooterValue(u"5 names");
       }},
      {"3D lines on a coloured grid",
       [](TDrawProbeGrid* g) {
         g->SetLineStyle(gls3D);
         g->SetColor(clYellow);
       }},
      {"padded header only", [](TDrawProbeGrid* g) { g->SetPadColumnStyle(pcsPadHeader); }},
      {"alternating rows", [](TDrawProbeGrid* g) { g->GetPaintOptions().SetAlternatingRowColor(clAqua); }},
      {"no lines", [](TDrawProbeGrid* g) { g->SetHideAllLines(true); }},
      {"pressed title",
       [](TDrawProbeGrid* g) {
         g->SetTitleButtons(true);
         g->PressTitle(2, false);
       }},
      {"background picture in the data cells",
       [](TDrawProbeGrid* g) {
         TBitmap tile;
         tile.SetSize(8, 8);
         tile.GetCanvas()->GetBrush()->SetColor(clRed);
         tile.GetCanvas()->FillRect(TRect{0, 0, 8, 8});
         TPicture picture;
         picture.SetBitmap(&tile);
         g->GetPaintOptions().SetBackgroundOptions({coFillDataCells});
         g->GetPaintOptions().SetBackgroundBitmap(&picture);
       }},
      {"focused current cell",
       [](TDrawProbeGrid* g) {
         // With editing on, an open editor could cover the current cell, so it is taken out and
         // the focused cell is painted by the grid.
         g->SetFocusedFlag(true);
         g->SetOptions(g->GetOptions() - TkfDBGridOptions{dgEditing});
       }},
  };
  PaintStyleScope style;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDrawProbeGrid* grid = NewDrawGrid();
    c.setUp(grid);
    kfGlobalIntl()->SetGridPaintStyle(gpsDynamicDeviceContext);
    // Proves the style really switched the scheme. If both captures went the same way, equal
    // pictures would say nothing.
    ASSERT_TRUE(grid->UseControlCanvas());
    const TSurface direct = Capture(grid);
    kfGlobalIntl()->SetGridPaintStyle(gpsBitmapCanvas);
    ASSERT_FALSE(grid->UseControlCanvas());
    const TSurface buffered = Capture(grid);
    EXPECT_EQ(Differences(direct, buffered), 0);
    // A test for names that start with background. Two pictures that both lack the tile would also
    // be equal, so here its red is looked for in a data cell as well.
    if (std::string(c.name).rfind("background", 0) == 0) {
      EXPECT_TRUE(grid->GetPaintOptions().HaveBackgroundForDataCells());
      EXPECT_EQ(BlankPixel(grid, direct, 1, 3), Argb(clRed));
      EXPECT_EQ(BlankPixel(grid, buffered, 1, 3), Argb(clRed));
    }
    delete grid;
  }
}

// Checks which colour wins. The highlight needs focus or dgAlwaysShowSelection; the active record
// colour fills the rest of the row, and with row select it replaces the highlight in the current
// cell too.
TEST_F(KfGridDrawTest, HighlightFollowsFocusSelectionAndActiveRecordColour) {
  constexpr TColor kActive = static_cast<TColor>(0x80FF80);
  struct Case {
    const char* name;
    bool focused;
    TkfDBGridOptions add;
    // A value of clNone means there is no active record colour, and the row keeps its usual
    // background.
    TColor activeColor;
    TColor current;  // the current cell (NAME, first row)
    TColor sameRow;  // the ID cell beside it
  };
  const Case cases[] = {
      {"focused", true, {}, clNone, clHighlight, clWindow},
      {"not focused", false, {}, clNone, clWindow, clWindow},
      {"not focused, selection always shown", false, {dgAlwaysShowSelection}, clNone, clHighlight, clWindow},
      {"active record colour", true, {}, kActive, clHighlight, kActive},
      {"row select with active record colour", true, {dgRowSelect}, kActive, kActive, kActive},
      {"row select", true, {dgRowSelect}, clNone, clHighlight, clHighlight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDrawProbeGrid* grid = NewDrawGrid();
    // The options are worked from left to right: editing is taken out first, then those of the
    // case are added.
    grid->SetOptions(grid->GetOptions() - TkfDBGridOptions{dgEditing} + c.add);
    grid->GetPaintOptions().SetActiveRecordColor(c.activeColor);
    grid->SetFocusedFlag(c.focused);
    grid->SetSelectedIndex(1);
    const TSurface s = Capture(grid);
    EXPECT_EQ(BlankPixel(grid, s, 2, 1), Argb(c.current));
    EXPECT_EQ(BlankPixel(grid, s, 1, 1), Argb(c.sameRow));
    EXPECT_EQ(BlankPixel(grid, s, 2, 2), Argb(clWindow)) << "another row";
    delete grid;
  }
}

// Reads the line pixels beside and below the cells. The dynamic style goes by the grid's colour:
// flat silver on white, a dark and a light line on yellow.
TEST_F(KfGridDrawTest, LineStylesAndColours) {
  struct Case {
    const char* name;
    TkfGridLineStyle style;
    TColor color;
    bool hideAll;
    TColor bottom;     // under a data cell
    TColor vertical;   // at the right edge of the ID column
    TColor beside;     // one pixel right of it
  };
  const TColor silver = static_cast<TColor>(0xC0C0C0);
  // In the last case the vertical line vanishes into the white background, while the line under
  // the data cell is still silver.
  const Case cases[] = {
      {"dynamic on white: flat silver", glsDynamic, clWhite, false, silver, silver, clWhite},
      {"dynamic on colour: 3D", glsDynamic, clYellow, false, clBtnShadow, clBtnShadow, clBtnHighlight},
      {"3D on white", gls3D, clWhite, false, clBtnShadow, clBtnShadow, clBtnHighlight},
      {"single on colour", glsSingle, clYellow, false, silver, silver, clYellow},
      {"no lines keep the cells' own", glsSingle, clWhite, true, silver, clWhite, clWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDrawProbeGrid* grid = NewDrawGrid();
    grid->SetLineStyle(c.style);
    grid->SetColor(c.color);
    grid->SetHideAllLines(c.hideAll);
    const TSurface s = Capture(grid);
    const TRect name = grid->CellRect(2, 3);
    const TRect id = grid->CellRect(1, 3);
    // The right and bottom of a rectangle lie just outside the cell, so name.bottom is the line's
    // own pixel row, as id.right is its column below.
    EXPECT_EQ(At(s, name.right - 4, name.bottom), Argb(c.bottom));
    EXPECT_EQ(At(s, id.right, id.top + 3), Argb(c.vertical));
    EXPECT_EQ(At(s, id.right + 1, id.top + 3), Argb(c.beside));
    delete grid;
  }
}

// Compares the room the footer takes from the client area with the effective height the grid
// reports, for automatic and fixed heights.
TEST_F(KfGridDrawTest, FooterGeometry) {
  TDrawProbeGrid* grid = NewDrawGrid();
  TBitmap measure;
  measure.GetCanvas()->SetFont(grid->GetFont());
  // The automatic footer height is built on the height of the text in the grid's font, so the
  // expected values are too.
  const int w = measure.GetCanvas()->TextHeight(u"W");
  const int full = grid->GetClientHeight();
  struct Case {
    int height;
    bool cells3D;
    int shrink;
    int effective;
  };
  // Height 0 means automatic. With a text height of 13, say, the footer takes 19 pixels and
  // reports 21; 3D cells add 2 to both. A fixed height of 20 takes 20 and reports 21, or 22 and 23
  // with 3D cells.
  const Case cases[] = {{0, false, w + 6, w + 8}, {0, true, w + 8, w + 10}, {20, false, 20, 21}, {20, true, 22, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "height " << c.height << ", 3D " << c.cells3D);
    grid->SetFooterHeight(c.height);
    TkfDBGridOptions options = grid->GetOptions() + TkfDBGridOptions{dgShowFooter};
    if (c.cells3D) options.Include(dgFooter3DCells);
    else options.Exclude(dgFooter3DCells);
    grid->SetOptions(options);
    EXPECT_EQ(grid->GetClientHeight(), full - c.shrink);
    EXPECT_EQ(grid->GetEffectiveFooterHeight(), c.effective);
    EXPECT_EQ(grid->GetFooterRect().top, full - c.shrink);
  }
  // A negative height is stored as 0, which is the automatic setting again.
  grid->SetFooterHeight(-5);
  EXPECT_EQ(grid->GetFooterHeight(), 0);
  // Without the option the client area gets its full height back, whatever footer height is set.
  grid->SetOptions(grid->GetOptions() - TkfDBGridOptions{dgShowFooter});
  EXPECT_EQ(grid->GetClientHeight(), full);
  EXPECT_EQ(grid->GetEffectiveFooterHeight(), 0);
}

TEST_F(KfGridDrawTest, FooterCells) {
  // Strip and cell have different colours, so one pixel tells whether a cell was drawn on the
  // strip or the strip was left bare.
  constexpr TColor kStrip = clYellow;
  constexpr TColor kCell = clAqua;
  struct Case {
    const char* name;
    String value;
    bool handlerTakesOver;
    bool sunken;
  };
  const Case cases[] = {
      {"a value gets a sunken cell", u"Summe", false, true},
      {"an empty value shows the strip", u"", false, false},
      {"the handler takes the cell over", u"Summe", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDrawProbeGrid* grid = NewDrawGrid();
    grid->SetOptions(grid->GetOptions() + TkfDBGridOptions{dgShowFooter});
    grid->SetFooterColor(kStrip);
    grid->SetFooterCellColor(kCell);
    grid->ColumnByName(u"NAME")->SetFooterValue(c.value);
    int calls = 0;
    grid->OnDrawFooterCell = [&](TObject*, TCanvas*, TRect, TField* field, const String& text, bool& defaultDrawing) {
      // The field is checked for null before use. Just the calls for NAME are counted, and they
      // are expected for an empty value as well.
      if (field && field->GetFieldName() == u"NAME") {
        ++calls;
        EXPECT_EQ(text, c.value);
        // Clearing defaultDrawing stops the grid's own cell. The handler draws nothing in its
        // place, so the strip colour stays.
        if (c.handlerTakesOver) defaultDrawing = false;
      }
    };
    const TSurface s = Capture(grid);
    EXPECT_GT(calls, 0);
    const TRect f = grid->GetFooterRect();
    // The title cell supplies the column's left and right; the heights come from the footer
    // rectangle.
    const TRect cell = grid->CellRect(2, 0);
    EXPECT_EQ(At(s, cell.left, f.top + 3), Argb(c.sunken ? clBtnShadow : kStrip)) << "the frame's shadow";
    EXPECT_EQ(At(s, cell.right - 4, f.top + 4), Argb(c.sunken ? kCell : kStrip)) << "inside the cell";
    delete grid;
  }
}

TEST_F(KfGridDrawTest, RightToLeftMirrorsCellsAndLines) {
  TDrawProbeGrid* grid = NewDrawGrid();
  // A flat line has one colour, so it can be compared after mirroring; raised lines have a dark
  // and a light side and are checked separately below.
  grid->SetLineStyle(glsSingle);
  const TSurface ltr = Capture(grid);
  grid->SetBiDiMode(bdRightToLeft);
  ASSERT_TRUE(grid->MirrorsDrawing());
  EXPECT_TRUE(grid->UseControlCanvas()) << "mirrored drawing goes to the control";
  const TSurface rtl = Capture(grid);
  ASSERT_EQ(ltr.width, rtl.width);
  const int w = ltr.width;
  // The indicator column with its glyph mirrors pixel for pixel; a pen's line
  // at x lands on column ClientWidth - x, one to the right of the mirrored gap.
  struct Strip {
    int x;
    int mirrored;
  };
  std::vector<Strip> strips;
  // The indicator column without its outer pixels. In a width of 400, column 5 must reappear at
  // 394.
  for (int x = 1; x < grid->GetColWidths(0) - 1; ++x) strips.push_back({x, w - 1 - x});
  for (int c = 1; c < grid->GetColCount(); ++c) {
    // The line right of each column, which lands one pixel further right than plain mirroring
    // gives: in a width of 400, a line at 100 is found at 300, not 299.
    const int x = grid->CellRect(c, 1).right;
    strips.push_back({x, w - x});
  }
  int checked = 0;
  for (const Strip& strip : strips)
    for (int y = grid->CellRect(0, 1).top; y < grid->CellRect(0, 4).bottom; ++y) {
      ASSERT_EQ(At(ltr, strip.x, y), At(rtl, strip.mirrored, y)) << "x " << strip.x << ", y " << y;
      ++checked;
    }
  // Guards against an empty loop, which would pass without comparing anything.
  EXPECT_GT(checked, 100);

  // Raised lines: the dark line mirrors exactly and the light one stays on its right.
  grid->SetLineStyle(gls3D);
  grid->SetColor(clYellow);
  const TSurface raised = Capture(grid);
  const int x = grid->CellRect(1, 2).right;
  const int y = grid->CellRect(1, 2).top + 3;
  EXPECT_EQ(At(raised, w - 1 - x, y), Argb(clBtnShadow));
  EXPECT_EQ(At(raised, w - x, y), Argb(clBtnHighlight));
  delete grid;
}

TEST_F(KfGridDrawTest, PressedTitleLooksSunken) {
  const TColor grey = static_cast<TColor>(0x808080);
  struct Case {
    const char* name;
    bool hideAll;
    bool titleButtons;
    // The outermost and the next pixel at the left of the pressed title, then the outermost of a
    // title that is not pressed.
    TColor pressedEdge, pressedInner, otherEdge;
  };
  // Without title buttons the pressed state has no effect and the title looks raised like its
  // neighbour. With the lines hidden, the neighbour is flat and the pressed one is still sunken.
  const Case cases[] = {
      {"pressed", false, true, clBlack, grey, clBtnHighlight},
      {"pressed without lines", true, true, clBlack, grey, clBtnFace},
      {"no title buttons", false, false, clBtnHighlight, clBtnFace, clBtnHighlight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDrawProbeGrid* grid = NewDrawGrid();
    grid->SetHideAllLines(c.hideAll);
    grid->SetTitleButtons(c.titleButtons);
    grid->PressTitle(2, false);
    const TSurface s = Capture(grid);
    const TRect pressed = grid->TitleCellRect(2, 0, false);
    const TRect other = grid->TitleCellRect(1, 0, false);
    EXPECT_EQ(At(s, pressed.left, pressed.top + 3), Argb(c.pressedEdge));
    EXPECT_EQ(At(s, pressed.left + 1, pressed.top + 3), Argb(c.pressedInner));
    EXPECT_EQ(At(s, other.left, other.top + 3), Argb(c.otherEdge));
    delete grid;
  }
}

// Colouring goes by record, not by screen row: after scrolling, a record must keep its colour.
TEST_F(KfGridDrawTest, AlternatingRowsStayWithTheRecords) {
  TDrawProbeGrid* grid = NewDrawGrid();
  grid->GetPaintOptions().SetAlternatingRowColor(clAqua);
  TSurface s = Capture(grid);
  EXPECT_EQ(BlankPixel(grid, s, 1, 1), Argb(clWindow));
  EXPECT_EQ(BlankPixel(grid, s, 1, 2), Argb(clAqua));
  EXPECT_EQ(BlankPixel(grid, s, 1, 3), Argb(clWindow));
  EXPECT_EQ(BlankPixel(grid, s, 1, 4), Argb(clAqua));

  struct Case {
    int from, to;
    bool inverts;
  };
  // Scrolling by an odd number of records flips the colour of the top row, by an even number it
  // does not: 2 to 5 is 3 and inverts, 2 to 4 is 2 and does not.
  for (const Case& c : {Case{2, 5, true}, Case{2, 4, false}, Case{0, 1, true}, Case{3, 3, false}}) {
    grid->SetRowOffset(c.from);
    const bool before = grid->IsAlternatingRow(0);
    grid->SetRowOffset(c.to);
    EXPECT_EQ(grid->IsAlternatingRow(0) != before, c.inverts) << c.from << " -> " << c.to;
  }
  delete grid;
}

TEST_F(KfGridDrawTest, IndicatorGlyphs) {
  TDrawProbeGrid* grid = NewDrawGrid();
  // Collects the inside of an indicator cell, one pixel in from each edge, so that lines and
  // borders do not enter the comparison.
  auto glyph = [&](const TSurface& s, int row) {
    const TRect r = grid->CellRect(0, row);
    std::vector<std::uint32_t> block;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
      for (int x = r.left + 1; x < r.right - 1; ++x) block.push_back(At(s, x, y));
    return block;
  };
  // The reference for a cell without a glyph is plain button face, as many pixels as the block of
  // row 3 has.
  const std::vector<std::uint32_t> empty(glyph(Capture(grid), 3).size(), Argb(clBtnFace));
  TSurface s = Capture(grid);
  const auto arrow = glyph(s, 1);
  EXPECT_NE(arrow, empty) << "the current record has the arrow";
  EXPECT_EQ(glyph(s, 2), empty);

  grid->SetOptions(grid->GetOptions() + TkfDBGridOptions{dgMultiSelect});
  // Data rows 0 and 2 are grid rows 1 and 3. Row 1 is also the current record, so it needs a glyph
  // that differs both from the arrow and from a row that is just selected.
  grid->selectedRows = {0, 2};
  s = Capture(grid);
  const auto currentSelected = glyph(s, 1);
  const auto selected = glyph(s, 3);
  EXPECT_NE(currentSelected, arrow);
  EXPECT_NE(selected, empty);
  EXPECT_NE(selected, currentSelected);
  EXPECT_EQ(glyph(s, 2), empty);

  // Selection is taken away again, so the comparison with the arrow below shows the effect of the
  // edit state alone.
  grid->selectedRows.clear();
  grid->SetOptions(grid->GetOptions() - TkfDBGridOptions{dgMultiSelect});
  FData->Edit();
  s = Capture(grid);
  EXPECT_NE(glyph(s, 1), arrow) << "the edit mark";
  EXPECT_NE(glyph(s, 1), empty);
  // Takes the data set out of edit state before the grid is deleted.
  FData->Cancel();
  delete grid;
}

TEST_F(KfGridDrawTest, InactiveGridShowsTitleColourAndGridColour) {
  TDrawProbeGrid* grid = NewDrawGrid();
  grid->SetDataSource(nullptr);
  grid->SetColor(clYellow);
  const TSurface s = Capture(grid);
  // The corner above the indicator still has the title colour, while the cell area shows the
  // grid's own colour.
  EXPECT_EQ(At(s, 3, 3), Argb(clBtnFace));
  const TRect first = grid->CellRect(1, 1);
  EXPECT_EQ(At(s, first.left + 5, first.top + 5), Argb(clYellow));
  delete grid;
}

TEST_F(KfGridDrawTest, GroupColumnShowsEachValueOnce) {
  FData->First();
  while (FData->GetRecordCount() > 0) FData->Delete();
  // The equal values must follow each other, as a value is left out when the row above already
  // shows it.
  for (const char16_t* name : {u"A", u"A", u"B"}) Row({{u"ID", u"1"}, {u"NAME", name}});
  FData->First();
  TDrawProbeGrid* grid = NewDrawGrid();
  grid->SetGroupFieldName(u"NAME");
  const TSurface s = Capture(grid);
  // Counts pixels that are not background in the first 20 of the NAME cell, where its left-aligned
  // text begins.
  auto inked = [&](int row) {
    const TRect r = grid->CellRect(2, row);
    int n = 0;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
      for (int x = r.left + 1; x < r.left + 20; ++x) n += At(s, x, y) != Argb(clWindow);
    return n;
  };
  EXPECT_GT(inked(1), 0);
  EXPECT_EQ(inked(2), 0) << "the repeated value is not written";
  EXPECT_GT(inked(3), 0);
  // One entry per data row from 0: 1 drops the line below the cell and 2 the line above it. The
  // two rows with A meet without a line, and B keeps both of its own.
  const std::uint8_t* flags = grid->ColumnByName(u"NAME")->GetColumnFlags();
  EXPECT_EQ(flags[0], 1) << "no line under the first A";
  EXPECT_EQ(flags[1], 2) << "no line over the second A";
  EXPECT_EQ(flags[2], 0);
  delete grid;
}

// An exception from a drawing handler must not escape the paint, and the cells after the failing
// one must still be painted.
TEST_F(KfGridDrawTest, FaultyDataCellHandlerLeavesThePaintWhole) {
  TDrawProbeGrid* grid = NewDrawGrid();
  int calls = 0;
  grid->OnDrawDataCell = [&](TObject*, const TRect&, TField*, TGridDrawState) {
    ++calls;
    throw Exception(u"kaputt");
  };
  // Kept for comparison: the link's active record must be the same after a paint in which the
  // handler threw.
  const int active = grid->GetDataLink()->GetActiveRecord();
  const TSurface s = Capture(grid);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(grid->GetDataLink()->GetActiveRecord(), active);
  // The last row has a painted pixel, so the failures in the rows above did not end the paint.
  EXPECT_NE(BlankPixel(grid, s, 2, 5), 0u);
  delete grid;
}

// A picture blob: a bitmap as stored, with the graphic header, or bytes that are no bitmap.
TEST_F(KfGridDrawTest, PictureBlobs) {
  TMemoryDataSet pictures(nullptr);
  pictures.FieldDefs().Add(u"PIC", ftBlob);
  pictures.Open();
  TBitmap source;
  source.SetSize(7, 5);
  source.GetCanvas()->GetBrush()->SetColor(clRed);
  source.GetCanvas()->FillRect(TRect{0, 0, 7, 5});
  TMemoryStream stream;
  source.SaveToStream(&stream);
  TBytes bmp(static_cast<std::size_t>(stream.GetSize()));
  // After saving, the position is at the end of the stream; without going back to 0 the read would
  // return nothing.
  stream.SetPosition(0);
  stream.Read(bmp.data(), static_cast<Integer>(bmp.size()));
  TBytes withHeader = {1, 0, 0, 1};
  const auto n = static_cast<std::uint32_t>(bmp.size());
  // Appends the length with its lowest byte first: 300 would give 44, 1, 0, 0.
  for (int i = 0; i < 4; ++i) withHeader.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  withHeader.insert(withHeader.end(), bmp.begin(), bmp.end());
  TBytes wrongLength = withHeader;
  // Flips the lowest bit of the length, which is then off by one while the bitmap behind it is
  // intact. The header must be refused for the length alone.
  wrongLength[4] ^= 1;
  const TBytes garbage = {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', ' ', 'a', 't', ' ', 'a', 'l', 'l'};
  struct Case {
    const char* name;
    TBytes bytes;
    bool loads;
  };
  const Case cases[] = {
      {"bitmap", bmp, true},
      {"bitmap after the graphic header", withHeader, true},
      {"header whose length does not fit", wrongLength, false},
      {"no bitmap", garbage, false},
      {"empty", TBytes{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pictures.Append();
    pictures.FieldByName(u"PIC")->SetAsBytes(c.bytes);
    pictures.Post();
    TBitmap picture;
    bool loaded = false;
    // Bytes that are no picture are reported as false and not as an exception, and the target
    // bitmap keeps its size of 0 by 0.
    EXPECT_NO_THROW(loaded = kfLoadGridPicture(pictures.FieldByName(u"PIC"), &picture));
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(picture.GetWidth(), c.loads ? 7 : 0);
    EXPECT_EQ(picture.GetHeight(), c.loads ? 5 : 0);
  }
}

TEST_F(KfGridDrawTest, SqliteTablePaintsAsTheSameRowsInMemory) {
  const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/keyflow/grid/draw";
  std::filesystem::create_directories(dir);
  // The process number in the name keeps test processes running at the same time off each other's
  // file.
  const std::string file = (dir / ("t-" + std::to_string(getpid()) + ".sqlite")).string();
  // A file left behind by an aborted run would make CREATE TABLE fail.
  std::filesystem::remove(file);
  std::string sql = "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20)); INSERT INTO T VALUES ";
  for (int i = 0; i < 5; ++i)
    sql += "(" + std::to_string(i + 1) + ",'" + StringToUtf8(kNames[i]) + "')" + (i < 4 ? "," : ";");
  // The client prints nothing for these statements, so any text here is an error message.
  ASSERT_EQ(Sqlite3Griddraw(file, sql), "");
  TDrawProbeGrid* grid = NewDrawGrid();
  grid->SetOptions(grid->GetOptions() + TkfDBGridOptions{dgShowFooter});
  grid->ColumnByName(u"NAME")->SetFooterValue(u"5");
  grid->GetPaintOptions().SetAlternatingRowColor(clAqua);
  const TSurface memory = Capture(grid);
  {
    TTable table(nullptr);
    table.SetDatabaseName(Utf8ToString(file));
    table.SetTableName(u"T");
    table.Open();
    FSource->SetDataSet(&table);
    // Selection and footer value are set again after the change of data set, so both pictures
    // start from the same state.
    grid->SetSelectedIndex(1);
    grid->ColumnByName(u"NAME")->SetFooterValue(u"5");
    const TSurface sqlite = Capture(grid);
    EXPECT_EQ(Differences(memory, sqlite), 0);
    // The source goes back to the memory data set before the table is destroyed at the end of this
    // block.
    FSource->SetDataSet(FData.get());
  }
  delete grid;
  std::filesystem::remove(file);
}

TEST_F(KfGridDrawTest, FooterValueRepaintsOnlyTheStrip) {
  TDrawProbeGrid* grid = NewDrawGrid();
  grid->SetOptions(grid->GetOptions() + TkfDBGridOptions{dgShowFooter});
  // The result is not needed: the capture paints everything that is pending, so the update
  // rectangle read below stems from the footer value alone.
  Capture(grid);
  grid->ColumnByName(u"NAME")->SetFooterValue(u"neu");
  TRect pending{};
  // Read without pumping messages first, since a paint would empty the update region.
  GetUpdateRect(grid->GetHandle(), &pending, FALSE);
  const TRect footer = grid->GetFooterRect();
  EXPECT_EQ(pending.top, footer.top);
  EXPECT_EQ(pending.bottom, footer.bottom);
  EXPECT_EQ(pending.left, footer.left);
  delete grid;
}

TEST_F(KfGridDrawTest, ColourEventsRecolourCellsAndTitles) {
  TDrawProbeGrid* grid = NewDrawGrid();
  // Recolours one column and leaves the other, so the test also shows that the brush is not
  // carried over from one cell to the next.
  grid->OnCalcCellColors = [](TObject*, TField* field, TGridDrawState, bool, TFont*, TBrush* brush) {
    if (field && field->GetFieldName() == u"NAME") brush->SetColor(clLime);
  };
  grid->OnCalcTitleAttributes = [](TObject*, const String& name, TFont*, TBrush* brush, TAlignment&) {
    if (name == u"ID") brush->SetColor(clFuchsia);
  };
  const TSurface s = Capture(grid);
  for (int row = 1; row <= 5; ++row) {
    EXPECT_EQ(BlankPixel(grid, s, 2, row), Argb(clLime)) << "row " << row;
    EXPECT_EQ(BlankPixel(grid, s, 1, row), Argb(clWindow)) << "row " << row;
  }
  const TRect idTitle = grid->TitleCellRect(1, 0, false);
  // Near the right edge and at half height, where the title text does not reach.
  EXPECT_EQ(At(s, idTitle.right - 4, (idTitle.top + idTitle.bottom) / 2), Argb(clFuchsia));
  const TRect nameTitle = grid->TitleCellRect(2, 0, false);
  EXPECT_EQ(At(s, nameTitle.right - 4, (nameTitle.top + nameTitle.bottom) / 2), Argb(clBtnFace));
  delete grid;
}

TEST_F(KfGridDrawTest, TitleImageTakesTheRightOfTheTitle) {
  TDrawProbeGrid* grid = NewDrawGrid();
  const TRect title = grid->TitleCellRect(2, 0, false);
  // Collects a block 18 pixels wide at the right of the NAME title, where a right-aligned image
  // would stand.
  auto right = [&](const TSurface& s) {
    std::vector<std::uint32_t> block;
    for (int y = title.top + 1; y < title.bottom - 1; ++y)
      for (int x = title.right - 20; x < title.right - 2; ++x) block.push_back(At(s, x, y));
    return block;
  };
  const auto plain = right(Capture(grid));
  // An index of -1 means no image. The handler checks these defaults for each title it is asked
  // about, so a value set for one title may not leak into the next.
  grid->OnCalcTitleImage = [](TObject*, TField* field, TkfTitleImageAttributes& a) {
    EXPECT_EQ(a.ImageIndex, -1);
    EXPECT_EQ(a.Alignment, taRightJustify);
    EXPECT_EQ(a.Margin, 3);
    if (field->GetFieldName() == u"NAME") a.ImageIndex = 1;
  };
  EXPECT_NE(right(Capture(grid)), plain);
  delete grid;
}

TEST_F(KfGridDrawTest, TitleWithATildeTakesTwoLines) {
  TDrawProbeGrid* grid = NewDrawGrid();
  FData->FieldByName(u"NAME")->SetDisplayLabel(u"Vor~Nach");
  grid->SetTitleLines(2);
  Pump();
  const TSurface s = Capture(grid);
  const TRect title = grid->TitleCellRect(2, 0, false);
  // A band is a run of pixel rows with ink. The letters of Vor and Nach have no separate dots or
  // accents, so each line of text forms exactly one band.
  int bands = 0;
  bool inked = false;
  for (int y = title.top + 2; y < title.bottom - 1; ++y) {
    bool row = false;
    // A pixel row has ink as soon as one pixel differs from the title colour; the edges are left
    // out because of the title's frame.
    for (int x = title.left + 2; x < title.right - 4; ++x) row = row || At(s, x, y) != Argb(clBtnFace);
    if (row && !inked) ++bands;
    inked = row;
  }
  EXPECT_EQ(bands, 2);
  delete grid;
}

// The grid lends its row background to controls placed on it; this checks that the colour follows
// the current record's parity and the active record colour.
TEST_F(KfGridDrawTest, ActiveRowBackgroundForEmbeddedControls) {
  constexpr TColor kActive = static_cast<TColor>(0x80FF80);
  struct Case {
    const char* name;
    TColor alternating;
    TColor active;
    int recNo;
    TColor expected;
  };
  const Case cases[] = {
      {"alternating row", clAqua, clNone, 2, clAqua},
      {"other parity", clAqua, clNone, 1, clWindow},
      {"active record colour", clNone, kActive, 1, kActive},
      {"plain", clNone, clNone, 3, clWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDrawProbeGrid* grid = NewDrawGrid();
    grid->GetPaintOptions().SetAlternatingRowColor(c.alternating);
    grid->GetPaintOptions().SetActiveRecordColor(c.active);
    FData->SetRecNo(c.recNo);
    Pump();
    TBitmap target;
    target.SetSize(30, 12);
    // Paints into a separate bitmap, so the colour comes from the current record and not from the
    // position of the rectangle.
    grid->PaintActiveRowBackground(target.GetCanvas(), TRect{0, 0, 30, 12});
    EXPECT_EQ(ColorToRGB(target.GetCanvas()->GetPixel(15, 6)), ColorToRGB(c.expected));
    delete grid;
  }
}

TEST_F(KfGridDrawTest, PadColumnRightOfTheLastColumn) {
  struct Case {
    const char* name;
    TkfPadColumnStyle style;
    bool titles;
    TColor title;  // beside the last title
    TColor data;   // beside the last data cell
  };
  // Without titles row 0 is a data row, so the header style leaves the space beside it in the
  // window colour.
  const Case cases[] = {
      {"header and data", pcsPadHeaderAndData, true, clBtnFace, clBtnFace},
      {"header", pcsPadHeader, true, clBtnFace, clWindow},
      {"header without titles", pcsPadHeader, false, clWindow, clWindow},
      {"plain", pcsPlain, true, clWindow, clWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDrawProbeGrid* grid = NewDrawGrid();
    grid->SetPadColumnStyle(c.style);
    if (!c.titles) grid->SetOptions(grid->GetOptions() - TkfDBGridOptions{dgTitles});
    const TSurface s = Capture(grid);
    const int last = grid->GetColCount() - 1;
    const TRect top = grid->CellRect(last, 0);
    const TRect data = grid->CellRect(last, 2);
    // Ten pixels right of the last column lies in the pad area, past the column's own line.
    EXPECT_EQ(At(s, top.right + 10, (top.top + top.bottom) / 2), Argb(c.title));
    EXPECT_EQ(At(s, data.right + 10, (data.top + data.bottom) / 2), Argb(c.data));
    delete grid;
  }
}


TEST_F(KfGridDrawTest, OpenEditorCoversTheCurrentCellExceptACheckBox) {
  struct Case {
    const char* name;
    const char16_t* controlType;
    bool editorOpen;
    bool drawn;
  };
  // A check box is drawn by the grid even with the editor open, while a text cell is left to the
  // editor that covers it.
  const Case cases[] = {
      {"text cell, editor closed", nullptr, false, true},
      {"text cell under the editor", nullptr, true, false},
      {"check box under the editor", u"NAME;CheckBox;Anna;x", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDrawProbeGrid* grid = NewDrawGrid();
    if (c.controlType) {
      grid->GetControlType()->Add(c.controlType);
      // The entry was added after the grid was laid out, so the layout is renewed, and the NAME
      // column is then selected again.
      grid->LayoutChanged();
      grid->SetSelectedIndex(1);
    }
    grid->SetFocusedFlag(true);
    grid->SetEditorMode(c.editorOpen);
    // If the editor did not reach the wanted state, the check on the drawn cells would test the
    // wrong case.
    ASSERT_EQ(grid->GetEditorMode(), c.editorOpen);
    // Forgets the paints made while setting up, so the set holds the cells of the next capture.
    grid->drawn.clear();
    Capture(grid);
    EXPECT_EQ(grid->drawn.count({2, 1}) != 0, c.drawn);
    // The ID cell beside it is drawn in each case, which proves that a paint took place.
    EXPECT_EQ(grid->drawn.count({1, 1}), 1u);
    grid->SetEditorMode(false);
    delete grid;
  }
}

// A copy painted into another context is whole, whatever the window still has to repaint.
TEST_F(KfGridDrawTest, PaintingIntoAContextCoversAllOfIt) {
  PaintStyleScope style;
  for (const bool message : {true, false})
  for (TkfGridPaintStyle paintStyle : {gpsDynamicDeviceContext, gpsBitmapCanvas}) {
    SCOPED_TRACE(paintStyle == gpsBitmapCanvas ? "buffered" : "direct");
    SCOPED_TRACE(message ? "WM_PAINT with a context" : "PaintTo");
    kfGlobalIntl()->SetGridPaintStyle(paintStyle);
    TDrawProbeGrid* grid = NewDrawGrid();
    const TSurface screen = Capture(grid);
    // Leaves one cell waiting to be repainted. A copy clipped to that area would miss nearly
    // everything else.
    grid->InvalidateCell(1, 1);
    if (!message) Pump();  // the window's last paint covered one cell
    TBitmap copy;
    copy.SetSize(grid->GetWidth(), grid->GetHeight());
    // Black is a colour none of the probed places should have, so parts the grid did not paint
    // stand out.
    copy.GetCanvas()->GetBrush()->SetColor(clBlack);
    copy.GetCanvas()->FillRect(TRect{0, 0, grid->GetWidth(), grid->GetHeight()});
    // The context travels in the first message parameter, which tells the grid to paint there
    // instead of into its window.
    if (message) grid->Perform(WM_PAINT, reinterpret_cast<WPARAM>(copy.GetCanvas()->GetHandle()), 0);
    else grid->PaintTo(copy.GetCanvas()->GetHandle(), 0, 0);
    for (int row : {1, 3, 5}) {
      const TPoint p = Blank(grid, 2, row);
      EXPECT_EQ(ColorToRGB(copy.GetCanvas()->GetPixel(p.x, p.y)), ColorToRGB(clWindow)) << "row " << row;
    }
    const TRect title = grid->TitleCellRect(2, 0, false);
    EXPECT_EQ(ColorToRGB(copy.GetCanvas()->GetPixel(title.right - 4, title.top + 4)), ColorToRGB(clBtnFace));
    delete grid;
  }
}
