// Measuring and drawing of tables and cells: the table hands its grid to the
// layout rules and places every cell with its spacing; a cell paints its
// background, its content with padding and vertical placement, and its frame.
#include <algorithm>

#include "klx/text/KLXTextTable.h"
#include "platform/vcl/Graphics.h"

namespace {

// Minimum widths are found with every word on a line of its own.
const TRect KLXMinWidthArea{0, 0, 1, 10000};
constexpr int KLXMeasureHeight = 10000;
// Children of a cell stack with two pixels between them.
constexpr int KLXCellChildGap = 2;

}  // namespace

// The slot points at the cell's own metrics instead of copying them, so sizes written through it
// land in the cell, and it must not outlive the cell.
TKLXGridSlot TKLXCell::GridSlot() {
  // The block is read once: the settings and the metrics all live in it.
  TExtra& extra = MakeExtra();
  TKLXGridSlot slot;
  slot.Cell = &extra.Metrics;
  // Precedent is tested first: a cell that has both a head and dependents of its own counts as
  // covered.
  slot.Role = extra.Precedent ? TKLXCellRole::Placeholder
              : extra.Dependents ? TKLXCellRole::Head
                                 : TKLXCellRole::Plain;
  slot.Width = extra.Look.Width;
  slot.Height = extra.Look.Height;
  slot.Rowspan = extra.Look.Rowspan;
  slot.Colspan = extra.Look.Colspan;
  return slot;
}

// ---- tables ----

TKLXTableGrid TKLXTable::Grid(std::vector<TKLXCell*>& aCells) const {
  Unfold();
  TKLXTableGrid grid;
  grid.Columns = static_cast<int>(FColumnParam.size());
  grid.Rows = static_cast<int>(FRowParam.size());
  // Slots lie row by row. The product is taken in size_t so that large tables do not overflow an
  // int.
  grid.Slots.reserve(static_cast<std::size_t>(grid.Rows) * grid.Columns);
  aCells.clear();
  aCells.reserve(grid.Slots.capacity());
  int r = 0;
  for (TKLXBaseText* n : FTextList) {
    auto* row = dynamic_cast<TKLXTableRow*>(n);
    // Children that are not rows do not advance r; rows beyond grid.Rows and cells beyond
    // grid.Columns are left out. The slot count therefore equals Rows * Columns only when every
    // row is full: a 2 x 3 grid whose second row has two cells yields 5 slots, and the callers
    // compare the sizes before they index.
    if (!row || r++ >= grid.Rows) continue;
    int c = 0;
    for (Integer i = 0; i < row->GetCount() && c < grid.Columns; ++i)
      if (auto* cell = dynamic_cast<TKLXCell*>(row->GetSubItem(i))) {
        grid.Slots.push_back(cell->GridSlot());
        aCells.push_back(cell);
        ++c;
      }
  }
  return grid;
}

// A table does not track whether its inputs changed, so it reports a change on each call.
bool TKLXTable::LayoutChanged(TCanvas*, const TRect&, TFont*, bool, bool) { return true; }

void TKLXTable::UpdateLayout(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont) {
  std::vector<TKLXCell*> cells;
  TKLXTableGrid grid = Grid(cells);
  // Rows or cells taken away since Prepare leave holes: nothing is laid out.
  if (grid.Slots.size() != static_cast<std::size_t>(grid.Rows) * grid.Columns) return;
  const TKLXTableSettings settings = GetSettings();
  TKLXTableLayout layout(settings, FMetrics, FColumnParam, FRowParam, grid);
  // The index follows the row-by-row order of Grid: with three columns, row 2 and column 1 give
  // entry 7.
  auto cell = [&](int r, int c) { return cells[static_cast<std::size_t>(r) * grid.Columns + c]; };
  // Widths and heights are asked for separately because a cell's height depends on the width w its
  // content wraps at.
  layout.Update(
      aDisplayRect.right - aDisplayRect.left, [&](int r, int c) { return cell(r, c)->CalcMinWidth(aCanvas, aDefFont); },
      [&](int r, int c, int w) { return cell(r, c)->CalcMinHeight(aCanvas, aDefFont, w); });
}

void TKLXTable::CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool, bool) {
  // On an incomplete grid UpdateLayout returns before any layout, and the size below comes from
  // what FMetrics already holds.
  UpdateLayout(aCanvas, aDisplayRect, aDefFont);
  SetClientSize(FMetrics.TableWidth, FMetrics.TableHeight);
}

// Sizes a single cell from the stored column and row parameters, without measuring content. The
// answer arrives in the cell's metrics, which TKLXCell::CalcClientSize reads afterwards.
void TKLXTable::CalcCellSize(TKLXCell* aCell) {
  Unfold();
  const int r = aCell->RowIndex;
  const int c = aCell->ColumnIndex;
  // Indices outside the parameter arrays give the cell a zero size and count as settled, so the
  // arrays are not read out of bounds.
  if (r < 0 || c < 0 || r >= static_cast<int>(FRowParam.size()) || c >= static_cast<int>(FColumnParam.size())) {
    aCell->Metrics().CellWidth = aCell->Metrics().CellHeight = 0;
    aCell->Metrics().Changed = false;
    return;
  }
  // The grid can stay empty here, since the one slot needed is passed along with its row and
  // column.
  TKLXTableGrid none;
  const TKLXTableSettings settings = GetSettings();
  TKLXTableLayout(settings, FMetrics, FColumnParam, FRowParam, none).CalcCellSize(aCell->GridSlot(), r, c);
}

void TKLXTable::Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
                       bool aAutoSize, bool aWordWrap, bool aMask) {
  std::vector<TKLXCell*> cells;
  const TKLXTableGrid grid = Grid(cells);
  if (grid.Slots.size() != static_cast<std::size_t>(grid.Rows) * grid.Columns) return;
  const TRect none{0, 0, 0, 0};
  // The cells are asked for their sizes before the loop below reads CellWidth. An empty rectangle
  // will do, because a cell takes its size from its table and ignores the area.
  for (TKLXCell* cell : cells) cell->GetClientRect(aCanvas, none, aDefFont, aAutoSize, aWordWrap);

  // With a rectangle 500 wide, an offset of 20 and a table of 300, 180 pixels are free: right
  // alignment shifts the table by 180, centring by half of that.
  const int freeX = aRect.right - aRect.left - aOffset.x - ClientWidth();
  const int x0 = Align == TKLXParaAlign::paRight ? freeX : Align == TKLXParaAlign::paCenter ? KLXNearestHalf(freeX) : 0;
  int y = Cellspacing;
  int r = 0;
  for (TKLXBaseText* n : FTextList) {
    auto* row = dynamic_cast<TKLXTableRow*>(n);
    // Rows are counted as in Grid, so r selects the matching run of cells and the matching
    // FRowParam entry.
    if (!row || r >= grid.Rows) continue;
    int x = 0;
    // A head steps over its whole span: at column 1 with a colspan of 2 it moves q to 3, so the
    // covered cell beside it adds no width. Covered cells in the rows below are stepped over one
    // by one, each adding its own width.
    for (int q = 0; q < grid.Columns;) {
      TKLXCell* cell = cells[static_cast<std::size_t>(r) * grid.Columns + q];
      const int cw = cell->Metrics().CellWidth;
      if (cell->GetPrecedent()) {
        ++q;  // covered by its head: the space stays reserved
      } else {
        cell->Render(aCanvas, aRect, TPoint{x0 + x + aOffset.x + Cellspacing, aOffset.y + y + Cellspacing}, aDefFont,
                     aBkColor, aAutoSize, aWordWrap, aMask);
        // Stored positions are relative to the parent and leave out aOffset: the cell carries the
        // horizontal place, its row the vertical one.
        cell->SetPosInParent(TPoint{x0 + x + Cellspacing, 0});
        // The lower bound of 1 keeps q moving; a colspan of 0 would otherwise repeat this column
        // forever.
        q += cell->InGroup() ? std::max<Integer>(cell->GetColspan(), 1) : 1;
      }
      x += cw + Cellspacing;
    }
    row->SetPosInParent(TPoint{0, y + Cellspacing});
    y += FRowParam[r].Height + Cellspacing;
    ++r;
  }
}

// ---- cells ----

bool TKLXCell::LayoutChanged(TCanvas*, const TRect&, TFont*, bool, bool) { return !Extra() || Extra()->Metrics.Changed; }

void TKLXCell::CalcClientSize(TCanvas*, const TRect&, TFont*, bool, bool) {
  // The table decides the cell's size and the children are not measured here. A cell without a
  // table gets zero.
  if (TKLXTable* table = Table())
    table->CalcCellSize(this);
  else
    Metrics().CellWidth = Metrics().CellHeight = 0, Metrics().Changed = false;
  SetClientSize(Metrics().CellWidth, Metrics().CellHeight);
}

// Lays each child out one pixel wide and keeps the widest result: children of 40 and 65 pixels
// give 65. An empty cell still gets 1, and padding is not part of the answer.
Integer TKLXCell::CalcMinWidth(TCanvas* aCanvas, TFont* aDefFont) {
  // Measuring marks the cell as changed, so LayoutChanged answers true afterwards.
  Metrics().Changed = true;
  Metrics().MaxCellWidth = 1;
  Integer widest = 0;
  for (TKLXBaseText* child : FTextList)
    widest = std::max<Integer>(widest, child->GetClientRect(aCanvas, KLXMinWidthArea, aDefFont, false, true).right);
  Metrics().MinCellWidth = std::max<Integer>(widest, 1);
  return Metrics().MinCellWidth;
}

// Adds up the children's heights at the given width, with a gap after each, the last included:
// heights of 20 and 30 give 54. An empty cell gets 1.
Integer TKLXCell::CalcMinHeight(TCanvas* aCanvas, TFont* aDefFont, Integer aWidth) {
  Metrics().Changed = true;
  Integer h = 0;
  const TRect area{0, 0, aWidth, KLXMeasureHeight};
  for (TKLXBaseText* child : FTextList)
    h += child->GetClientRect(aCanvas, area, aDefFont, false, true).bottom + KLXCellChildGap;
  Metrics().MinCellHeight = std::max<Integer>(h, 1);
  return Metrics().MinCellHeight;
}

void TKLXCell::Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
                      bool aAutoSize, bool aWordWrap, bool aMask) {
  TKLXTable* table = Table();
  const int L = aRect.left + aOffset.x;
  const int T = aRect.top + aOffset.y;
  // The cell is cut to what the rectangle leaves behind the offset: 80 pixels at offset 150 in a
  // width of 200 become 50.
  const int w = std::min<int>(ClientWidth(), aRect.right - aRect.left - aOffset.x);
  const int h = std::min<int>(ClientHeight(), aRect.bottom - aRect.top - aOffset.y);
  TKLXTableSettings settings;
  if (table) settings = table->GetSettings();
  const int pad = settings.CellInset();

  // The cell's own colour wins over the table's. When both are clDefault nothing is filled, though
  // the brush still takes aBkColor, or white under a mask.
  const TColor colour = GetBgColor() != clDefault ? GetBgColor() : table ? table->BgColor : clDefault;
  TBrush* brush = aCanvas->GetBrush();
  brush->SetColor(aMask ? clWhite : colour == clDefault ? aBkColor : colour);
  if (colour != clDefault) aCanvas->FillRect(TRect{L, T, L + w, T + h});

  if (!FTextList.empty()) {
    // The cell's alignment reaches its paragraphs and tables.
    for (TKLXBaseText* child : FTextList) {
      // Alignment is set before the measuring pass, so measuring and drawing both work with it.
      if (auto* t = dynamic_cast<TKLXTable*>(child)) t->Align = GetAlign();
      if (auto* p = dynamic_cast<TKLXParagraph*>(child)) p->SetAlignTxt(ParaAlignToText(GetAlign()));
    }
    // Moving down by y lowers only the top edge, so later children are offered less height.
    const auto area = [&](int y) { return TRect{L + pad, T + pad + y, L + w - pad, T + h - pad}; };
    const int inner = h - 2 * pad;
    // The content height must be known before the first child is drawn, hence a measuring pass.
    // The cap at inner keeps the vertical shift from going negative, so content that is too tall
    // starts at the top. With h = 100 and pad = 5, inner is 90; children of 20 and 30 reach y =
    // 54, and bottom placement shifts them by 36.
    int y = 0;
    for (TKLXBaseText* child : FTextList)
      y = std::min(y + static_cast<int>(child->GetClientRect(aCanvas, area(y), aDefFont, aAutoSize, aWordWrap).bottom) +
                       KLXCellChildGap,
                   inner);
    const int v = GetVAlign() == vaMiddle ? KLXNearestHalf(inner - y) : GetVAlign() == vaBottom ? inner - y : 0;
    y = 0;
    for (TKLXBaseText* child : FTextList) {
      const TRect a = area(y + v);
      child->Render(aCanvas, a, TPoint{0, 0}, aDefFont, colour, aAutoSize, aWordWrap, aMask);
      child->SetPosInParent(TPoint{pad, y + pad + v});
      y += child->GetClientRect(aCanvas, a, aDefFont, aAutoSize, aWordWrap).bottom + KLXCellChildGap;
    }
  }

  // The frame comes last, so it lies over the background and the content.
  if (settings.Border > 0) {
    aCanvas->GetPen()->SetWidth(settings.Border);
    aCanvas->MoveTo(L, T);
    aCanvas->LineTo(L + w, T);
    aCanvas->LineTo(L + w, T + h);
    aCanvas->LineTo(L, T + h);
    aCanvas->LineTo(L, T);
  }
}
