// Grid lines: each data cell's own horizontal lines, then, after all cells,
// the vertical data lines, the lines of the fixed columns, the raised frames
// of the titles and group headers, the edge of the last column, the area
// below the records and the pressed title button.
#include <algorithm>

#include "keyflow/grid/kfdbgrid.h"
#include "platform/gdi/Gdi.h"

namespace {

// Paints a grid's lines in two passes. DrawCellLines works on one cell at a time, draws its
// horizontal lines and records in FCacheColInfo whether the column's background counts as white.
// DrawGridLines paints over the cells, reads that flag for the current cell's bottom line, and
// calls PaintTitleButtonDown after the title frames so that the pressed look lies on top. For data
// cells the line style picks flat single lines or a dark and light pair; the dynamic style is flat
// on white. Later lines cover earlier ones, so the order of the blocks matters.
constexpr TColor kGrey = static_cast<TColor>(0x808080);

// Leaves the pen in the given colour, which is why DrawCellLines saves and restores it. LineTo
// stops short of its end point, so calls pass right + 1 to cover the pixel at right.
void Line(TCanvas* c, TColor color, int x1, int y1, int x2, int y2) {
  c->GetPen()->SetColor(color);
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
}

bool IsWhite(TColor color) { return (ColorToRGB(color) & 0xFFFFFF) == 0xFFFFFF; }

}  // namespace

// False only with dgRowLines off and dgRowLinesDisableFixed on, as the fixed columns can have row
// lines of their own.
bool TkfCustomDBGrid::HaveAnyRowLines() const {
  return FOptions.Contains(dgRowLines) || !FOptions.Contains(dgRowLinesDisableFixed);
}

void TkfCustomDBGrid::DrawCellLines(const TRect& ARect, int ACol, int ARow, TGridDrawState AState) {
  TCanvas* canvas = GetCanvas();
  TPen* pen = canvas->GetPen();
  const TColor savedPen = pen->GetColor();
  const int dataRow = ARow - FTitleOffset;
  const bool focusedCurrentRow = ARow == GetRow() && (FFocused || FOptions.Contains(dgAlwaysShowEditor)) &&
                                 (FOptions.Contains(dgRowSelect) || FPaintOptions->GetActiveRecordColor() != clNone);
  // The search cell takes its lines from the rectangle passed in and returns before
  // SkipLineDrawing and the white flags are touched.
  if (PaintingSearchCell) {
    pen->SetWidth(1);
    if (DrawCellInfo.DefaultDrawHorzBottomLine)
      Line(canvas, FLineColors.DataColor, ARect.left, ARect.bottom, ARect.right + 1, ARect.bottom);
    Line(canvas, FLineColors.DataColor, ARect.right, ARect.top - 1, ARect.right, ARect.bottom + 1);
    if (!focusedCurrentRow && DrawCellInfo.DefaultDrawHorzTopLine)
      Line(canvas, FLineColors.HighlightColor, ARect.left, ARect.top, ARect.right, ARect.top);
    pen->SetColor(savedPen);
    return;
  }
  TRect r = ARect;
  r.bottom = r.top + GetRowHeights(ARow);
  // Stands before the skip test, so with themed titles the right line is drawn even when the
  // horizontal lines are skipped.
  if (ThemedTitles()) Line(canvas, FLineColors.DataColor, r.right, r.top, r.right, r.bottom);
  const bool fixed = AState.Contains(gdFixed);
  if (SkipLineDrawing || (fixed && dataRow >= 0 && FOptions.Contains(dgRowLinesDisableFixed)) ||
      (!fixed && !FOptions.Contains(dgRowLines))) {
    pen->SetColor(savedPen);
    return;
  }
  // Marks the lines as done: a further call returns at the test above until the flag is reset
  // outside this method.
  SkipLineDrawing = true;
  IsWhiteBackground = IsWhite(FLineStyle == glsDynamic ? canvas->GetBrush()->GetColor() : GetColor()) ||
                      FPaintOptions->HaveBackgroundForDataCells();
  TkfCacheColInfoItem* cache = ACol < static_cast<int>(FCacheColInfo.size()) ? FCacheColInfo[ACol].get() : nullptr;
  // Here only the first data row sets the column's flag; the highlight case below can set it from
  // another row too.
  if (dataRow == 0 && cache) cache->IsWhiteBackground = IsWhiteBackground;
  if (dataRow < 0 || ACol < FIndicatorOffset) {
    pen->SetColor(savedPen);
    return;
  }
  // A highlighted cell has the highlight colour in its brush, so the test above may have taken it
  // for dark. In a white grid it is set back to white, and under glsDynamic its lines stay flat
  // like those of its neighbours.
  if (WhiteGrid() && HighlightCell(ACol - FIndicatorOffset, dataRow, AState, String())) {
    const TColor brush = canvas->GetBrush()->GetColor();
    if (brush == clHighlight || brush == FPaintOptions->GetActiveRecordColor()) {
      IsWhiteBackground = true;
      if (cache) cache->IsWhiteBackground = true;
    }
  }
  if (FOptions.Contains(dgRowLines)) {
    const bool flat = FLineStyle == glsSingle || (FLineStyle == glsDynamic && IsWhiteBackground);
    if (flat) {
      if (DrawCellInfo.DefaultDrawHorzBottomLine)
        Line(canvas, FLineColors.DataColor, r.left, r.bottom, r.right + 1, r.bottom);
    } else {
      // Shadow at the bottom and highlight at the top make the raised look: the dark line of one
      // row meets the light line of the next.
      if (DrawCellInfo.DefaultDrawHorzBottomLine)
        Line(canvas, FLineColors.ShadowColor, r.left, r.bottom, r.right + 1, r.bottom);
      if (!focusedCurrentRow && DrawCellInfo.DefaultDrawHorzTopLine)
        Line(canvas, FLineColors.HighlightColor, r.left, r.top, r.right + 1, r.top);
    }
  }
  pen->SetColor(savedPen);
}

void TkfCustomDBGrid::DrawGridLines() {
  TCanvas* canvas = GetCanvas();
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const bool white = WhiteGrid();
  const bool flat = FLineStyle == glsSingle || (FLineStyle == glsDynamic && white);
  const bool themed = ThemedTitles();
  const bool titles = FOptions.Contains(dgTitles);
  const bool rowLines = FOptions.Contains(dgRowLines);
  const bool colLines = FOptions.Contains(dgColLines);
  const bool active = FDataLink->GetActive();
  // Swaps the dark and light line of a pair when drawing is mirrored. They lie at x + m and x - m
  // + 1, so for x = 100 at 100 and 101 normally, at 101 and 100 mirrored.
  const int m = MirrorsDrawing() ? 1 : 0;
  const int clientWidth = GetClientWidth();
  const int clientHeight = GetClientHeight();
  const int lastCol = GetColCount() - 1;
  const TRect lastCell = TCustomGrid::CellRect(lastCol, 0);
  // A cell cut off by the window has a rectangle narrower than its column width, and then the
  // column does not count as fully visible.
  const bool lastFullyVisible = lastCell.right > 0 && lastCell.right - lastCell.left == GetColWidths(lastCol);

  int titleBottom = TitleCellRect(0, 0, false).bottom;
  if (titleBottom == 0) titleBottom = info.Vert.FixedBoundary - 1;
  int rightEdge = clientWidth;
  if (FPadColumnStyle != pcsPadHeader && lastFullyVisible) rightEdge = lastCell.right;
  const int lastRow = std::max(0, GetVisibleRowCount() + FTitleOffset - 1);
  int lastRowBottom = TCustomGrid::CellRect(0, lastRow).bottom;
  if (lastRowBottom == 0) lastRowBottom = info.Vert.GridBoundary;
  const int dataTop = titles ? TCustomGrid::CellRect(0, 0).bottom : 0;

  // Vertical data lines.
  if (!FHideAllLines && colLines && active) {
    // Runs one column past the visible count, to reach a column that is only partly in view; the
    // fixed columns get their lines further below.
    for (int c = GetLeftCol(); c <= GetLeftCol() + GetVisibleColCount() && c <= lastCol; ++c) {
      const int x = TCustomGrid::CellRect(c, 0).right;
      if (flat) {
        Line(canvas, FLineColors.DataColor, x, dataTop, x, lastRowBottom + 1);
      } else {
        Line(canvas, FLineColors.ShadowColor, x + m, dataTop, x + m, lastRowBottom + 1);
        Line(canvas, FLineColors.HighlightColor, x - m + 1, dataTop, x - m + 1, lastRowBottom + 1);
      }
      if (x > clientWidth) break;
    }
  }

  // Row flags set by the drawing events for the visible rows.
  bool rowFlags = false;
  for (TkfColumn* column : ColItems) {
    if (!column->HasColumnFlags()) continue;
    const std::uint8_t* flags = column->GetColumnFlags();
    for (int r = 0; r < GetVisibleRowCount() && r < 256 && !rowFlags; ++r) rowFlags = flags[r] != 0;
  }

  // The current row's bottom line, over a highlighted cell.
  if (!FHideAllLines && active && rowLines && !FOptions.Contains(dgRowSelect) && FGroupFieldName.empty()) {
    const int dataRow = RawToDataRow(GetRow());
    const int dataCol = RawToDataColumn(GetCol());
    bool suppressed = false;
    if (dataCol >= 0 && dataCol < ColItemCount() && dataRow >= 0 && dataRow < 256 &&
        ColItems[dataCol]->HasColumnFlags())
      suppressed = ColItems[dataCol]->GetColumnFlags()[dataRow] & 1;
    // Bit 0 of the cell's flag can suppress the line, but only while the grid is without focus.
    if (!rowFlags || FFocused || !suppressed) {
      const bool whiteItem = GetCol() < static_cast<int>(FCacheColInfo.size()) &&
                             FCacheColInfo[GetCol()]->IsWhiteBackground;
      // Uses the flag DrawCellLines kept for this column instead of the grid-wide flat, so the
      // line matches those of the column's cells.
      const bool flatCurrent = FLineStyle == glsSingle || (FLineStyle == glsDynamic && whiteItem);
      const TRect cell = TCustomGrid::CellRect(GetCol(), GetRow());
      if (cell.right > cell.left)
        Line(canvas, flatCurrent ? FLineColors.DataColor : FLineColors.ShadowColor, cell.left, cell.bottom,
             cell.right + 1, cell.bottom);
    }
  }

  // Fixed columns.
  const int fixedCols = GetFixedCols();
  if (!FHideAllLines && active && fixedCols > 0) {
    const bool disableFixedRows = FOptions.Contains(dgRowLinesDisableFixed);
    const int fixedRight = TCustomGrid::CellRect(fixedCols - 1, 0).right;
    if (!themed && (!disableFixedRows || titles)) {
      const int visibleRows = GetVisibleRowCount();
      // With dgRowLinesDisableFixed only the line of the last pass is left, and it runs on to
      // rightEdge; otherwise each line ends with the fixed columns.
      const int spanEnd = disableFixedRows ? rightEdge : fixedRight + 1;
      // Counts to visibleRows inclusive, as a title row shifts the data rows by one: with 10 rows
      // and a title the last is row 10. Without titles row 10 lies past the end, and drawable
      // drops its dark line.
      for (int row = 0; row <= visibleRows; ++row) {
        if (row < visibleRows && disableFixedRows) continue;
        const int y = TCustomGrid::CellRect(0, row).bottom;
        const bool drawable =
            row >= FTitleOffset && !FOptions.Contains(dgHideBottomDataLine) && (titles || row < visibleRows);
        const bool highlight = row < visibleRows || FPadColumnStyle == pcsPadHeaderAndData;
        if (!rowFlags) {
          if (drawable) Line(canvas, FLineColors.FixedColor, 0, y, spanEnd, y);
          if (highlight) Line(canvas, FLineColors.HighlightColor, 0, y + 1, spanEnd, y + 1);
          continue;
        }
        if (row == visibleRows && row >= FTitleOffset && FOptions.Contains(dgIndicator) &&
            !FOptions.Contains(dgHideBottomDataLine) && titles)
          Line(canvas, FLineColors.FixedColor, 0, y, spanEnd, y);
        // With flags present the line is drawn column by column, leaving a gap at each cell whose
        // bit 0 is set.
        for (int c = 0; c < fixedCols; ++c) {
          const int dataCol = c - FIndicatorOffset;
          const int dataRow = row - FTitleOffset;
          if (dataCol >= 0 && dataCol < ColItemCount() && dataRow >= 0 && dataRow < 256 &&
              ColItems[dataCol]->HasColumnFlags() && (ColItems[dataCol]->GetColumnFlags()[dataRow] & 1))
            continue;
          const TRect cell = TCustomGrid::CellRect(c, row);
          const int left = c == 0 ? 0 : cell.left;
          if (drawable) Line(canvas, FLineColors.FixedColor, left, y, cell.right, y);
          if (highlight) Line(canvas, FLineColors.HighlightColor, left, y + 1, cell.right, y + 1);
        }
      }
    }
    if (!FOptions.Contains(dgColLinesDisableFixed)) {
      const int bottom = RowBottom(info) - (rowLines ? 1 : 0);
      for (int c = 0; c < fixedCols; ++c) {
        // Without column lines there is no gap beside the cell, so the line moves back onto the
        // cell's last pixel.
        const int x = TCustomGrid::CellRect(c, 0).right - (colLines ? 0 : 1);
        const int top = titles ? TitleCellRect(c, 0, false).bottom : 0;
        const TColor dark = themed ? (flat ? FLineColors.DataColor : FLineColors.ShadowColor) : FLineColors.FixedColor;
        Line(canvas, dark, x + m, top, x + m, bottom);
        Line(canvas, FLineColors.HighlightColor, x - m + 1, top, x - m + 1, bottom);
        if (c == 0 && FOptions.Contains(dgIndicator)) Line(canvas, FLineColors.HighlightColor, 0, 0, 0, bottom);
      }
    }
  }

  // Raised title frames, group headers included.
  if (titles && !FHideAllLines && !themed) {
    const int bottom = titleBottom - (rowLines ? 0 : 1);
    const int lastFull = info.Horz.LastFullVisibleCell;
    for (int c = 0; c <= GetLeftCol() + GetVisibleColCount() && c <= lastCol; ++c) {
      if (c >= fixedCols && c < GetLeftCol()) continue;
      const TRect cell = TCustomGrid::CellRect(c, 0);
      if (!(cell.left > 0 || c <= GetLeftCol())) continue;
      const int right = cell.right - (colLines ? 0 : 1);
      const int dataCol = c - FIndicatorOffset;
      const String group = dataCol >= 0 ? ColumnForDataCol(dataCol)->GetGroupName() : String();
      const int childTop = TitleCellRect(c, 0, false).top;
      Line(canvas, FLineColors.HighlightColor, cell.left + m, 0, right, 0);
      // Within a group the left edge starts at the column's own title, not at 0; a line from the
      // top would cut through the header shared with the column before.
      int groupTop = 0;
      if (!group.empty() && dataCol >= 1 && ColumnForDataCol(dataCol - 1)->GetGroupName() == group && childTop > 0 &&
          TitleCellRect(c - 1, 0, false).top > 0)
        groupTop = childTop;
      Line(canvas, FLineColors.HighlightColor, cell.left - m, groupTop, cell.left - m, bottom);
      bool nextSameGroup = false;
      if (!group.empty() && c < lastCol)
        nextSameGroup = ColumnForDataCol(dataCol + 1)->GetGroupName() == group;
      if (!group.empty()) {
        // One pixel more joins the header's lines across the gap to the next column of the same
        // group.
        const int ext = nextSameGroup ? 1 : 0;
        Line(canvas, FLineColors.HighlightColor, cell.left, 0, right + ext, 0);
        Line(canvas, FLineColors.HighlightColor, cell.left, childTop, right + ext, childTop);
        Line(canvas, FLineColors.FixedColor, cell.left, childTop - 1, right + ext, childTop - 1);
      }
      const int rightTop = nextSameGroup && childTop > 0 && TitleCellRect(c + 1, 0, false).top > 0 ? childTop : 0;
      Line(canvas, FLineColors.FixedColor, right, rightTop, right, bottom + 1);
      if (c == lastCol) {
        if (FPadColumnStyle != pcsPlain || FPaintOptions->HaveBackgroundForDataCells())
          Line(canvas, FLineColors.HighlightColor, right + m, 0, clientWidth, 0);
        if (FPadColumnStyle == pcsPadHeader) Line(canvas, FLineColors.FixedColor, right, bottom, clientWidth, bottom);
      }
      Line(canvas, FLineColors.FixedColor, cell.left - 1, bottom, right + 1, bottom);
      if (FShowSearchRow && c < fixedCols) {
        Line(canvas, FLineColors.FixedColor, cell.left, cell.bottom - 1, right + 1, cell.bottom - 1);
        Line(canvas, FLineColors.FixedColor, right, bottom, right, cell.bottom);
      }
      if (FTitleButtons) {
        const bool pressed = TitleClickColumn == c && !SkipTitleButtonClick;
        // The right shadow is left out for the pressed column, whose sunken frame
        // PaintTitleButtonDown draws, and for a column not fully in view.
        if (c <= lastFull && !pressed)
          Line(canvas, FLineColors.ShadowColor, right + m - 1, groupTop, right + m - 1, bottom);
        Line(canvas, FLineColors.ShadowColor, cell.left - 1, bottom - 1, right, bottom - 1);
      }
    }
  }
  if (!active) return;

  // The right edge of the last column.
  if (!FHideAllLines && lastFullyVisible) {
    const bool both = rowLines && colLines;
    if (!both) Line(canvas, FLineColors.FixedColor, rightEdge, 0, rightEdge, titleBottom);
    if (FPadColumnStyle != pcsPlain && !both) {
      TColor dark = white ? FLineColors.DataColor : FLineColors.ShadowColor;
      if (FPadColumnStyle == pcsPadHeaderAndData) dark = FLineColors.FixedColor;
      Line(canvas, dark, rightEdge, titleBottom - (rowLines ? 0 : 1) + 1, rightEdge, lastRowBottom);
      Line(canvas, FLineColors.HighlightColor, rightEdge + 1, 0, rightEdge + 1, lastRowBottom);
    }
  }
  // Comes after the frames it paints over, and before the next return, so the pressed look does
  // not depend on the padding.
  PaintTitleButtonDown();

  // The area below the last record.
  if (FPadColumnStyle != pcsPadHeaderAndData && !FPaintOptions->HaveBackgroundForDataCells()) return;
  int y0 = RowBottom(info);
  TDataSet* dataSet = FDataLink->GetDataSet();
  const int records = FDataLink->GetRecordCount();
  // With few records the area starts right after the last one. For 3 records, FTitleOffset 1 and
  // FRowOffset 0 the test compares row 3, and y0 becomes the top of row 4.
  if (dataSet && dataSet->GetActive() && records > 0 &&
      records + FTitleOffset - FRowOffset - 1 < info.Vert.LastFullVisibleCell)
    y0 = TCustomGrid::CellRect(0, records + FTitleOffset - FRowOffset).top;
  int x0 = 0;
  if (!FHideAllLines) {
    const int fixedRight = info.Horz.FixedBoundary;
    if (!themed) Line(canvas, FLineColors.FixedColor, 0, y0 - 1, fixedRight, y0 - 1);
    Line(canvas, white ? FLineColors.DataColor : FLineColors.ShadowColor, fixedRight, y0 - 1, rightEdge, y0 - 1);
    Line(canvas, FLineColors.HighlightColor, 0, y0, 0, clientHeight);
    Line(canvas, FLineColors.HighlightColor, 0, y0, rightEdge, y0);
    // Steps past the light lines just drawn at the top and left, so the fill does not cover them.
    y0 += 1;
    x0 += 1;
  }
  if (FPadColumnStyle == pcsPadHeaderAndData && y0 < clientHeight)
    FillWithFixedBitmap(TRect{x0, y0, clientWidth, clientHeight}, -1, FTitleColor);
}

// Draws the sunken frame: black at the left and top edge, grey one pixel inside. A
// TitleClickColumn below 0 means there is no title to draw pressed, and with UseDragCanvas or
// themed titles nothing is drawn either.
void TkfCustomDBGrid::PaintTitleButtonDown() {
  if (TitleClickColumn < 0 || !FTitleButtons || !FOptions.Contains(dgTitles) || UseDragCanvas) return;
  TRect r;
  if (TitleClickGroupTitle) {
    int first = 0, last = 0;
    r = GroupNameCellRect(TitleClickColumn, 0, first, last, true);
    r.bottom -= 1;
  } else {
    r = TitleCellRect(TitleClickColumn, 0, false);
  }
  const int bottom = r.bottom - (FOptions.Contains(dgRowLines) ? 0 : 2);
  if (ThemedTitles()) return;
  TCanvas* canvas = GetCanvas();
  Line(canvas, clBlack, r.left, r.top, r.left, bottom);
  Line(canvas, clBlack, r.left, r.top, r.right, r.top);
  Line(canvas, kGrey, r.left + 1, r.top + 1, r.left + 1, bottom - 1);
  if (!TitleClickGroupTitle) Line(canvas, kGrey, r.left + 1, bottom - 1, r.right, bottom - 1);
}
