// Column widths and row heights of a table grid, on plain content measures.
#include <gtest/gtest.h>

#include <vector>

#include "klx/text/KLXTableLayout.h"

namespace {

// A grid of cells with fixed content measures; spans are set up as Prepare
// leaves them: a head and the placeholders of its rectangle.
struct TGridFixture {
  TGridFixture(int rows, int cols) : cells(rows * cols), content(rows * cols, 10), heights(rows * cols, 10) {
    grid.Rows = rows;
    grid.Columns = cols;
    for (TKLXCellMetrics& m : cells) grid.Slots.push_back({&m, TKLXCellRole::Plain, 0, 10, 1, 1});
    columns.resize(cols);
    rowParams.resize(rows);
  }
  TKLXGridSlot& Cell(int r, int c) { return grid.At(r, c); }
  void Span(int r, int c, int rowspan, int colspan) {
    grid.At(r, c).Role = TKLXCellRole::Head;
    Cell(r, c).Rowspan = rowspan;
    Cell(r, c).Colspan = colspan;
    for (int s = r; s < r + rowspan; ++s)
      for (int q = c; q < c + colspan; ++q)
        if (s != r || q != c) grid.At(s, q).Role = TKLXCellRole::Placeholder;
  }
  void Layout(int areaWidth) {
    TKLXTableLayout l(settings, metrics, columns, rowParams, grid);
    l.Update(
        areaWidth, [&](int r, int c) { return content[r * grid.Columns + c]; },
        [&](int r, int c, int) { return heights[r * grid.Columns + c]; });
  }
  std::vector<int> Widths() const {
    std::vector<int> w;
    for (const TKLXColumnParam& p : columns) w.push_back(p.Width);
    return w;
  }
  std::vector<int> Heights() const {
    std::vector<int> h;
    for (const TKLXRowParam& p : rowParams) h.push_back(p.Height);
    return h;
  }

  std::vector<TKLXCellMetrics> cells;
  std::vector<int> content;  // minimum content widths, row by row
  std::vector<int> heights;  // content heights, row by row
  TKLXTableGrid grid;
  TKLXTableSettings settings;
  TKLXTableMetrics metrics;
  std::vector<TKLXColumnParam> columns;
  std::vector<TKLXRowParam> rowParams;
};

TEST(KLXTableLayout, RoundsHalvesToEven) {
  const long long cases[][3] = {{5, 2, 2}, {7, 2, 4}, {1, 3, 0}, {2, 3, 1}, {-5, 2, -2}, {-7, 2, -4}, {10, 4, 2}};
  for (const auto& c : cases) EXPECT_EQ(KLXRoundDiv(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
}

TEST(KLXTableLayout, Paddings) {
  TKLXTableSettings s;
  s.Cellpadding = 2;
  s.Border = 1;
  EXPECT_EQ(s.ColumnPadding(), 8);
  EXPECT_EQ(s.RowPadding(), 17);
  EXPECT_EQ(s.CellInset(), 4);
  s.Cellpadding = -3;
  EXPECT_EQ(s.ColumnPadding(), 4);
  EXPECT_EQ(s.RowPadding(), 4);
  EXPECT_EQ(s.CellInset(), 2);
}

// One row of two cells: requested widths, content minimums, the area, and the
// final column widths.
TEST(KLXTableLayout, ColumnWidths) {
  struct Case {
    const char* name;
    int tableWidth;
    int w0, w1;          // requested cell widths
    int min0, min1;      // content minimums (the columns add 2 of padding)
    int area;
    std::vector<int> widths;
    int tableWidthOut;
  };
  const Case cases[] = {
      {"full width: half of the area each", -100, 0, 0, 28, 48, 201, {100, 100}, 200},
      {"pixel width of the table", 150, 0, 0, 28, 48, 201, {75, 75}, 150},
      {"a pixel width beyond the area is ignored", 300, 0, 0, 28, 48, 201, {100, 100}, 200},
      {"half of the area", -50, 0, 0, 8, 8, 201, {50, 50}, 100},
      {"percent cell next to a free cell", -100, -50, 0, 8, 8, 201, {100, 100}, 200},
      {"pixel cell next to a free cell", -100, 40, 0, 8, 8, 201, {40, 160}, 200},
      {"weights 300 and 600", -100, -200, -500, 8, 8, 201, {67, 133}, 200},
      {"too narrow: the minimums", -100, 0, 0, 98, 148, 101, {100, 150}, 250},
      {"pixel cells wider than the target", -100, 150, 150, 8, 8, 201, {150, 50}, 200},
  };
  for (const Case& c : cases) {
    TGridFixture f(1, 2);
    f.settings.Width = c.tableWidth;
    f.Cell(0, 0).Width = c.w0;
    f.Cell(0, 1).Width = c.w1;
    f.content = {c.min0, c.min1};
    f.Layout(c.area);
    EXPECT_EQ(f.Widths(), c.widths) << c.name;
    EXPECT_EQ(f.metrics.TableWidth, c.tableWidthOut) << c.name;
  }
}

TEST(KLXTableLayout, SpacingAddsToTheTableSize) {
  TGridFixture f(2, 2);
  f.settings.Cellspacing = 3;
  f.Layout(201);
  EXPECT_EQ(f.metrics.TableWidth, 200 + 2 * 3);
  EXPECT_EQ(f.metrics.TableHeight, 2 * 12 + 2 * 3);
}

TEST(KLXTableLayout, SpanningCellShortfallGoesToItsFirstColumn) {
  // Row 0: a cell spanning both columns needs 100; row 1: two narrow cells.
  TGridFixture f(2, 2);
  f.Span(0, 0, 1, 2);
  f.content = {100, 1, 10, 20};
  f.Layout(50);
  EXPECT_EQ(f.columns[0].MinWidth, 100 - 22 + 2);
  EXPECT_EQ(f.columns[1].MinWidth, 22);
  EXPECT_EQ(f.metrics.MinTableWidth, 102);
  EXPECT_EQ(f.Widths(), (std::vector<int>{80, 22}));
}

TEST(KLXTableLayout, RowHeights) {
  // A cell spanning two rows whose content needs more than both rows give.
  TGridFixture f(2, 2);
  f.Span(0, 0, 2, 1);
  f.heights = {60, 10, 1, 10};
  f.Layout(201);
  // Row 1 is 10 + 2; row 0 takes the rest of the 60 plus its own padding.
  EXPECT_EQ(f.Heights(), (std::vector<int>{60 - 12 + 2, 12}));
  EXPECT_EQ(f.metrics.TableHeight, 62);

  TKLXTableLayout l(f.settings, f.metrics, f.columns, f.rowParams, f.grid);
  l.CalcCellSize(f.grid.At(0, 0), 0, 0);
  l.CalcCellSize(f.grid.At(1, 1), 1, 1);
  EXPECT_EQ(f.Cell(0, 0).Cell->CellHeight, 62);
  EXPECT_EQ(f.Cell(1, 1).Cell->CellHeight, 12);
  EXPECT_FALSE(f.Cell(0, 0).Cell->Changed);
}

TEST(KLXTableLayout, SameTargetRecomputesNothing) {
  TGridFixture f(1, 1);
  f.Layout(101);
  EXPECT_EQ(f.Widths(), std::vector<int>{100});
  f.content = {300};
  f.Layout(101);
  EXPECT_EQ(f.Widths(), std::vector<int>{100});
  f.Layout(151);
  EXPECT_EQ(f.Widths(), std::vector<int>{150});
}

TEST(KLXTableLayout, ShrinkingKeepsNoGrantOfTheWiderLayout) {
  // A fixed cell that eats the whole narrower target leaves nothing for the
  // free cell; its grant of the wider layout must not come back.
  TGridFixture fresh(1, 2), resized(1, 2);
  for (TGridFixture* f : {&fresh, &resized}) {
    f->Cell(0, 0).Width = 100;
    f->content = {8, 8};
  }
  resized.Layout(401);
  resized.Layout(101);
  fresh.Layout(101);
  EXPECT_EQ(resized.Widths(), fresh.Widths());
}

}  // namespace
