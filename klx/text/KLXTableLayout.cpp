// Table layout: minimum column widths, distribution of the target width, row
// heights and cell sizes.
#include "klx/text/KLXTableLayout.h"

#include <algorithm>

namespace {

// Percent requests run from -1 to -100.
bool IsPercent(int Width) { return Width >= -100 && Width <= -1; }
// A weight request lies below -100; its weight is 100 minus the request.
bool IsWeight(int Width) { return Width < -100; }
// Requests lie below -100, so the smallest weight is 201, against 1 for a plain cell without a
// request.
int WeightOf(int Width) { return 100 - Width; }

// The extra nine pixels of a row when the table has a cell padding.
constexpr int KLXRowPaddingExtra = 9;

}  // namespace

// Takes the floor quotient and corrects it by the remainder, so negative values round the same
// way: 5/2 gives 2, 7/2 gives 4 and -5/2 gives -2. Den must not be zero.
long long KLXRoundDiv(long long Num, long long Den) {
  if (Den < 0) Num = -Num, Den = -Den;
  long long q = Num / Den;
  long long r = Num % Den;
  // C++ division truncates toward zero. This brings the remainder into 0 to Den - 1, which the
  // halfway test below relies on.
  if (r < 0) r += Den, --q;  // floor division
  const long long twice = 2 * r;
  if (twice > Den || (twice == Den && (q & 1) != 0)) ++q;
  return q;
}

int TKLXTableSettings::ColumnPadding() const {
  // With a default padding of 1, a border of 1 and a Cellpadding of 3 this is 4 + 6 = 10, and
  // RowPadding gives 19. A negative Cellpadding counts as none.
  return 2 * (DefaultCellPadding + Border) + (Cellpadding > 0 ? 2 * Cellpadding : 0);
}

int TKLXTableSettings::RowPadding() const {
  return ColumnPadding() + (Cellpadding > 0 ? KLXRowPaddingExtra : 0);
}

int TKLXTableSettings::CellInset() const { return DefaultCellPadding + Border + std::max(Cellpadding, 0); }

TKLXTableLayout::TKLXTableLayout(const TKLXTableSettings& aSettings, TKLXTableMetrics& aMetrics,
                                 std::vector<TKLXColumnParam>& aColumns, std::vector<TKLXRowParam>& aRows,
                                 TKLXTableGrid& aGrid)
    : FSettings(aSettings), FMetrics(aMetrics), FColumns(aColumns), FRows(aRows), FGrid(aGrid) {}

// The exclusive end of a span, cut off at the grid's edge; a span below 1 counts as 1. The sum is
// formed in 64 bits so that a huge span cannot overflow before it is cut.
int TKLXTableLayout::SpanEnd(int Start, int Span, int Count) const {
  return static_cast<int>(std::min<long long>(static_cast<long long>(Start) + std::max(Span, 1), Count));
}

int TKLXTableLayout::SpanWidth(int Col, int Span) const {
  int s = 0;
  const int end = SpanEnd(Col, Span, static_cast<int>(FColumns.size()));
  for (int k = Col; k < end; ++k) s += FColumns[k].Width;
  return s;
}

int TKLXTableLayout::SpanHeight(int Row, int Span) const {
  int s = 0;
  const int end = SpanEnd(Row, Span, static_cast<int>(FRows.size()));
  for (int k = Row; k < end; ++k) s += FRows[k].Height;
  return s;
}

int TKLXTableLayout::TargetWidth(int AreaWidth) const {
  int a = AreaWidth - 1;
  const int w = FSettings.Width;
  // A width of -50 in an area of 401 gives 200. A pixel width larger than the area is ignored, and
  // the area's width is used instead.
  if (IsPercent(w))
    a = static_cast<int>(KLXRoundDiv(static_cast<long long>(a) * -w, 100));
  else if (w > 0 && w <= a)
    a = w;
  // The minimum is applied last, so a table may become wider than its area. CalcColumnWidths
  // relies on the target never being below MinTableWidth.
  return std::max(a, FMetrics.MinTableWidth);
}

void TKLXTableLayout::Update(int AreaWidth, const TMinWidthFunc& MinWidth, const TMinHeightFunc& MinHeight) {
  // The minimums are measured once and kept until the owner of the metrics clears Prepared. This
  // must come before TargetWidth, which reads MinTableWidth.
  if (!FMetrics.Prepared) CalcMinWidths(MinWidth);
  const int a = TargetWidth(AreaWidth);
  if (a == FMetrics.AdvTableWidth) return;
  // Set before the column pass, which reads the target from here.
  FMetrics.AdvTableWidth = a;
  CalcColumnWidths();
  CalcRowHeights(MinHeight);
}

void TKLXTableLayout::CalcMinWidths(const TMinWidthFunc& MinWidth) {
  for (int r = 0; r < FGrid.Rows; ++r)
    for (int c = 0; c < FGrid.Columns; ++c) {
      TKLXCellMetrics& x = *FGrid.At(r, c).Cell;
      x.Changed = true;
      x.MaxCellWidth = 1;
      x.MinCellWidth = std::max(MinWidth(r, c), 1);
    }
  // From the last column to the first, so that a spanning cell's shortfall is
  // charged to its first column once the columns to its right are final.
  // after[k] is the sum of the final minimums of the columns k and right of it.
  std::vector<long long> after(static_cast<std::size_t>(FGrid.Columns) + 1, 0);
  const int pad = FSettings.ColumnPadding();
  for (int c = FGrid.Columns - 1; c >= 0; --c) {
    long long own = 0;
    for (int r = 0; r < FGrid.Rows; ++r) {
      const TKLXGridSlot& x = FGrid.At(r, c);
      const int end = SpanEnd(c, x.Colspan, FGrid.Columns);
      // What the spanned columns offer so far: this column's own width plus the finished columns
      // inside the span. With own 10, after[c + 1] 60 and after[end] 20 that is 50, so a cell
      // needing 80 raises own by 30 to 40. For a span of 1 the sums cancel and own becomes the
      // largest minimum.
      const long long s = own + after[c + 1] - after[end];
      if (s < x.Cell->MinCellWidth) own += x.Cell->MinCellWidth - s;
    }
    // Added after the cells are compared, so a cell's minimum is tested against this column
    // without its padding, while columns to the right already include theirs.
    own += pad;
    FColumns[c].MinWidth = static_cast<int>(own);
    after[c] = after[c + 1] + own;
  }
  FMetrics.MinTableWidth = static_cast<int>(after[0]);
  FMetrics.Prepared = true;
}

// Grants the target to one row's cells in three passes: pixel requests, then percentages, then
// weights and cells without a request. For a target of 400 and requests 100, -50, 0, 0 the grants
// are 100, 150, 75 and 75.
void TKLXTableLayout::DistributeRowWidths(int Row) {
  const int target = FMetrics.AdvTableWidth;
  // Every cell starts from nothing, so no grant of an earlier, wider layout
  // survives into this one.
  for (int q = 0; q < FGrid.Columns; ++q) FGrid.At(Row, q).Cell->AdvCellWidth = 0;

  int rest = target;
  for (int q = 0; q < FGrid.Columns; ++q) {
    const TKLXGridSlot& x = FGrid.At(Row, q);
    if (x.Width <= 0) continue;
    // Pixel requests are served from left to right; one that no longer fits gets what remains,
    // possibly nothing.
    if (rest < x.Width) {
      x.Cell->AdvCellWidth = rest;
      rest = 0;
    } else {
      x.Cell->AdvCellWidth = x.Width;
      rest -= x.Width;
    }
  }
  long long left = rest;
  if (rest >= 1)
    for (int q = 0; q < FGrid.Columns; ++q) {
      const TKLXGridSlot& x = FGrid.At(Row, q);
      if (!IsPercent(x.Width)) continue;
      // Percentages refer to what the pixel requests left over, not to the whole target. Together
      // they may exceed it, in which case left drops below 1 and the weights get nothing.
      x.Cell->AdvCellWidth = static_cast<int>(KLXRoundDiv(static_cast<long long>(rest) * -x.Width, 100));
      left -= x.Cell->AdvCellWidth;
    }
  if (left < 1) return;

  long long weight = 0;
  for (int q = 0; q < FGrid.Columns;) {
    const TKLXGridSlot& slot = FGrid.At(Row, q);
    const TKLXGridSlot& x = slot;
    if (IsPercent(x.Width) || x.Width > 0) {
      ++q;
    } else if (slot.Role == TKLXCellRole::Head) {
      // A head without a request weighs as much as the columns it spans, and the walk steps over
      // them so that they are not counted twice.
      weight += x.Width == 0 ? x.Colspan : WeightOf(x.Width);
      q += std::max(x.Colspan, 1);
    } else if (slot.Role == TKLXCellRole::Placeholder) {
      // Reached only where no head in this row stepped over it. It counts in the weight but gets
      // no grant below, so its share stays unassigned in this row.
      weight += 1;
      ++q;
    } else {
      weight += x.Width == 0 ? 1 : WeightOf(x.Width);
      ++q;
    }
  }
  // With nothing but pixel and percent cells there is nobody to take the remainder;
  // CalcAdvColumnWidths hands it out by column.
  if (weight < 1) return;
  for (int q = 0; q < FGrid.Columns; ++q) {
    const TKLXGridSlot& slot = FGrid.At(Row, q);
    const TKLXGridSlot& x = slot;
    if ((x.Width != 0 && !IsWeight(x.Width)) || slot.Role == TKLXCellRole::Placeholder) continue;
    long long share;
    if (IsWeight(x.Width))
      share = KLXRoundDiv(WeightOf(x.Width) * left, weight);
    else if (slot.Role == TKLXCellRole::Head)
      share = KLXRoundDiv(left * x.Colspan, weight);
    else
      share = KLXRoundDiv(left, weight);
    x.Cell->AdvCellWidth = static_cast<int>(share);
  }
}

// A column is free when each of its cells is plain and has no width request. Such columns later
// absorb the width that no row assigned.
bool TKLXTableLayout::FreeColumn(int Col) {
  for (int r = 0; r < FGrid.Rows; ++r) {
    const TKLXGridSlot& slot = FGrid.At(r, Col);
    if (slot.Width != 0 || slot.Role != TKLXCellRole::Plain) return false;
  }
  return true;
}

// Turns the rows' grants into one advised width per column: free columns first, then plain cells
// with requests, then heads, and last the width still missing. Each step only raises AdvWidth, so
// the caller must have zeroed it.
void TKLXTableLayout::CalcAdvColumnWidths() {
  for (int r = 0; r < FGrid.Rows; ++r) DistributeRowWidths(r);

  std::vector<bool> free(FGrid.Columns);
  for (int c = 0; c < FGrid.Columns; ++c) {
    free[c] = FreeColumn(c);
    if (!free[c]) continue;
    for (int r = 0; r < FGrid.Rows; ++r)
      FColumns[c].AdvWidth = std::max(FColumns[c].AdvWidth, FGrid.At(r, c).Cell->AdvCellWidth);
  }
  for (int r = 0; r < FGrid.Rows; ++r)
    for (int c = 0; c < FGrid.Columns; ++c) {
      const TKLXGridSlot& slot = FGrid.At(r, c);
      if (slot.Role == TKLXCellRole::Plain && slot.Width != 0)
        FColumns[c].AdvWidth = std::max(FColumns[c].AdvWidth, slot.Cell->AdvCellWidth);
    }
  for (int r = 0; r < FGrid.Rows; ++r)
    for (int c = 0; c < FGrid.Columns; ++c) {
      const TKLXGridSlot& slot = FGrid.At(r, c);
      if (slot.Role != TKLXCellRole::Head) continue;
      const TKLXGridSlot& x = slot;
      const int end = SpanEnd(c, x.Colspan, FGrid.Columns);
      long long s = 0;
      int zero = 0;
      for (int k = c; k < end; ++k) {
        s += FColumns[k].AdvWidth;
        if (FColumns[k].AdvWidth == 0) ++zero;
      }
      if (s >= x.Cell->AdvCellWidth) continue;
      // If some spanned columns have no width yet, they alone share the shortfall; otherwise it is
      // spread over all of them. A head of 100 over columns of 0, 40 and 0 lacks 60, so the two
      // empty ones get 30 each.
      const long long d = x.Cell->AdvCellWidth - s;
      for (int k = c; k < end; ++k) {
        if (zero == 0)
          FColumns[k].AdvWidth += static_cast<int>(KLXRoundDiv(d, std::max(x.Colspan, 1)));
        else if (FColumns[k].AdvWidth == 0)
          FColumns[k].AdvWidth = static_cast<int>(KLXRoundDiv(d, zero));
      }
    }

  long long total = 0;
  for (const TKLXColumnParam& p : FColumns) total += p.AdvWidth;
  // Advised widths above the target are not cut here; CalcColumnWidths limits them when it hands
  // out the real surplus.
  if (total >= FMetrics.AdvTableWidth || FGrid.Columns == 0) return;
  const long long missing = FMetrics.AdvTableWidth - total;
  const int freeCount = static_cast<int>(std::count(free.begin(), free.end(), true));
  if (freeCount == 0) {
    FColumns[FGrid.Columns - 1].AdvWidth += static_cast<int>(missing);
    return;
  }
  // Rounding can miss the target by a few pixels: 10 over four columns gives 2 each, 8 in all.
  // CalcColumnWidths evens this out.
  const int share = static_cast<int>(KLXRoundDiv(missing, freeCount));
  for (int c = 0; c < FGrid.Columns; ++c)
    if (free[c]) FColumns[c].AdvWidth += share;
}

void TKLXTableLayout::CalcColumnWidths() {
  for (TKLXColumnParam& p : FColumns) p.AdvWidth = p.Width = 0;
  CalcAdvColumnWidths();
  // The surplus over the minimums is a pool from which columns, left to right, fill up to their
  // advised width. With minimums 50 and 100, advised widths 120 and 80 and a target of 200, the
  // pool is 50: the first column gets 100 and the second keeps its 100.
  int extra = FMetrics.AdvTableWidth - FMetrics.MinTableWidth;
  for (TKLXColumnParam& p : FColumns) {
    p.Width = p.MinWidth;
    if (p.MinWidth <= p.AdvWidth && extra > 0) {
      if (p.AdvWidth - p.MinWidth < extra) {
        p.Width = p.AdvWidth;
        extra -= p.AdvWidth - p.MinWidth;
      } else {
        p.Width = p.MinWidth + extra;
        extra = 0;
      }
    }
    p.Width = std::max(p.Width, p.MinWidth);
  }
  // Whatever no column claimed goes to the last one, so the widths add up to the target.
  if (extra > 0 && !FColumns.empty()) FColumns.back().Width += extra;
  // The spacing comes on top of the target, so TableWidth exceeds AdvTableWidth when Cellspacing
  // is positive.
  long long w = static_cast<long long>(FGrid.Columns) * FSettings.Cellspacing;
  for (const TKLXColumnParam& p : FColumns) w += p.Width;
  FMetrics.TableWidth = static_cast<int>(w);
}

void TKLXTableLayout::CalcRowHeights(const TMinHeightFunc& MinHeight) {
  for (int r = 0; r < FGrid.Rows; ++r)
    for (int c = 0; c < FGrid.Columns; ++c) {
      const TKLXGridSlot& x = FGrid.At(r, c);
      x.Cell->Changed = true;
      // Needs the final column widths. The width passed on includes the column padding but not the
      // spacings inside a span, which only CalcCellSize adds.
      const int w = std::max(SpanWidth(c, x.Colspan), FColumns[c].Width);
      x.Cell->MinCellHeight = std::max(MinHeight(r, c, w), 1);
    }
  // From the last row to the first, like the column minimums.
  std::vector<long long> below(static_cast<std::size_t>(FGrid.Rows) + 1, 0);
  const int pad = FSettings.RowPadding();
  for (int r = FGrid.Rows - 1; r >= 0; --r) {
    long long own = 0;
    // The largest requested height is the row's floor; a cell spanning several rows puts its whole
    // request on its first row.
    for (int c = 0; c < FGrid.Columns; ++c) own = std::max<long long>(own, FGrid.At(r, c).Height);
    for (int c = 0; c < FGrid.Columns; ++c) {
      const TKLXGridSlot& x = FGrid.At(r, c);
      // A cell over two rows that needs 70, with own at 20 and 30 in the row below, finds 50 and
      // raises own to 40.
      const long long s = own + below[r + 1] - below[SpanEnd(r, x.Rowspan, FGrid.Rows)];
      if (s < x.Cell->MinCellHeight) own += x.Cell->MinCellHeight - s;
    }
    own += pad;
    FRows[r].Height = static_cast<int>(own);
    below[r] = below[r + 1] + own;
  }
  FMetrics.TableHeight = static_cast<int>(static_cast<long long>(FGrid.Rows) * FSettings.Cellspacing + below[0]);
}

void TKLXTableLayout::CalcCellSize(const TKLXGridSlot& slot, int Row, int Col) const {
  TKLXCellMetrics& x = *slot.Cell;
  if (slot.Role == TKLXCellRole::Head) {
    // A head over three columns of 40, 50 and 60 with a spacing of 2 becomes 154 wide, as it also
    // covers the two gaps. Column widths and row heights must be final by now.
    x.CellWidth = (slot.Colspan - 1) * FSettings.Cellspacing + SpanWidth(Col, slot.Colspan);
    x.CellHeight = (slot.Rowspan - 1) * FSettings.Cellspacing + SpanHeight(Row, slot.Rowspan);
  } else {
    x.CellWidth = FColumns[Col].Width;
    x.CellHeight = FRows[Row].Height;
  }
  // CalcRowHeights sets this flag for each cell it measures; clearing it marks the cell's size as
  // up to date.
  x.Changed = false;
}
