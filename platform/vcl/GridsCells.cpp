// Grids: painting of lines and cells, the draw grid and the string grid.
#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/GridsInternal.h"

// What form data sets on a grid.
ORV_COMPONENT_IMPL_PUBLISHED(TDrawGrid, TCustomGrid) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("ParentColor", &TDrawGrid::GetParentColor, &TDrawGrid::SetParentColor, false);
  p.Enum("BorderStyle", &TDrawGrid::GetBorderStyle, &TDrawGrid::SetBorderStyle, bsSingle);
  // ColCount stands ahead of FixedCols, and RowCount ahead of FixedRows, because a fixed count
  // must stay below its count. With 10 columns of which 7 are fixed, setting FixedCols first would
  // meet the initial 5 columns. The defaults repeat the member initialisers in TCustomGrid and
  // have to change with them.
  p.Int("ColCount", &TDrawGrid::GetColCount, &TDrawGrid::SetColCount, 5);
  p.Int("DefaultColWidth", &TDrawGrid::GetDefaultColWidth, &TDrawGrid::SetDefaultColWidth, 64);
  p.Bool("DefaultDrawing", &TDrawGrid::GetDefaultDrawing, &TDrawGrid::SetDefaultDrawing, true);
  p.Int("DefaultRowHeight", &TDrawGrid::GetDefaultRowHeight, &TDrawGrid::SetDefaultRowHeight, 24);
  p.Int("FixedColor", &TDrawGrid::GetFixedColor, &TDrawGrid::SetFixedColor, clBtnFace, TypeInfoColor());
  p.Int("FixedCols", &TDrawGrid::GetFixedCols, &TDrawGrid::SetFixedCols, 1);
  p.Int("RowCount", &TDrawGrid::GetRowCount, &TDrawGrid::SetRowCount, 5);
  p.Int("FixedRows", &TDrawGrid::GetFixedRows, &TDrawGrid::SetFixedRows, 1);
  p.Int("GridLineWidth", &TDrawGrid::GetGridLineWidth, &TDrawGrid::SetGridLineWidth, 1);
  p.Set("Options", &TDrawGrid::GetOptions, &TDrawGrid::SetOptions,
        TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect});
  p.Enum("ScrollBars", &TDrawGrid::GetScrollBars, &TDrawGrid::SetScrollBars, ssBoth);
  p.Bool("TabStop", &TDrawGrid::GetTabStop, &TDrawGrid::SetTabStop, true);
  p.Event("OnColumnMoved", &TDrawGrid::OnColumnMoved);
  p.Event("OnDrawCell", &TDrawGrid::OnDrawCell);
  p.Event("OnGetEditMask", &TDrawGrid::OnGetEditMask);
  p.Event("OnGetEditText", &TDrawGrid::OnGetEditText);
  p.Event("OnSetEditText", &TDrawGrid::OnSetEditText);
  p.Event("OnSelectCell", &TDrawGrid::OnSelectCell);
  p.Event("OnTopLeftChanged", &TDrawGrid::OnTopLeftChanged);
  p.Event("OnEnter", &TDrawGrid::OnEnter);
  p.Event("OnExit", &TDrawGrid::OnExit);
  p.Event("OnKeyDown", &TDrawGrid::OnKeyDown);
  p.Event("OnKeyPress", &TDrawGrid::OnKeyPress);
  p.Event("OnKeyUp", &TDrawGrid::OnKeyUp);
}
// Adds no entries of its own; the cell texts have none in the list above either.
ORV_COMPONENT_IMPL(TStringGrid, TDrawGrid)

using namespace orv::detail;

// ---- painting ---------------------------------------------------------------------

void TCustomGrid::DrawCells(int ACol, int ARow, int StartX, int StartY, int StopX, int StopY, TColor Color,
                            TGridDrawState IncludeDrawState, const TGridDrawInfo& DrawInfo) {
  TCanvas* canvas = GetCanvas();
  const TGridRect sel = GetSelection();
  // Focus in the in-place editor counts as the grid's, so the current cell keeps gdFocused while
  // it is being edited.
  const bool focused = Focused() || (FInplaceEdit && FInplaceEdit->Focused());
  TRect where;
  where.top = StartY;
  // The stop is tested against a cell's start, so the last cell may reach past it. With rows of 24
  // and a line of 1, StopY 90 still draws the row at 75, which ends at 99.
  for (int row = ARow; where.top < StopY && row < FRowCount; ++row) {
    where.left = StartX;
    where.bottom = where.top + GetRowHeights(row);
    for (int col = ACol; where.left < StopX && col < FColCount; ++col) {
      where.right = where.left + GetColWidths(col);
      // Columns or rows of size zero, and cells outside the clipping region, get no DrawCell call,
      // but the position still advances past them.
      if (where.right > where.left && where.bottom > where.top && RectVisible(canvas->GetHandle(), &where)) {
        TGridDrawState state = IncludeDrawState;
        if (focused && row == FCurrent.Y && col == FCurrent.X) state.Include(gdFocused);
        if (PointInGridRect(col, row, sel)) state.Include(gdSelected);
        // The current cell is left out entirely while the editor covers it, so its OnDrawCell does
        // not fire either.
        if (!state.Contains(gdFocused) || !FOptions.Contains(goEditing) || !FEditorMode) {
          if (FDefaultDrawing) {
            // Set anew for each cell, since a highlighted cell before it has changed the canvas
            // font's colour.
            canvas->SetFont(GetFont());
            // The product of the two sets is their intersection. With cells 1 to 3 selected and 3
            // current, 1 and 2 are highlighted while 3 keeps the plain colour, unless
            // goDrawFocusSelected or goRowSelect is on.
            if (state.Contains(gdSelected) && !state.Contains(gdFixed) &&
                (!state.Contains(gdFocused) || !(FOptions * TGridOptions{goDrawFocusSelected, goRowSelect}).Empty())) {
              canvas->GetBrush()->SetColor(clHighlight);
              canvas->GetFont()->SetColor(clHighlightText);
            } else {
              canvas->GetBrush()->SetColor(Color);
            }
            canvas->FillRect(where);
          }
          DrawCell(col, row, where, state);
          // With goRowSelect, Paint draws one rectangle round the whole selection instead.
          if (FDefaultDrawing && state.Contains(gdFocused) && !FOptions.Contains(goRowSelect) &&
              !(FOptions.Contains(goEditing) && FOptions.Contains(goAlwaysShowEditor)))
            canvas->DrawFocusRect(where);
        }
      }
      where.left = where.right + DrawInfo.Horz.EffectiveLineWidth;
    }
    where.top = where.bottom + DrawInfo.Vert.EffectiveLineWidth;
  }
}

// CalcDrawInfo yields the boundaries that split the area into four blocks: corner, fixed rows,
// fixed columns and scrolling cells. Lines and cells are drawn over the same four blocks, so both
// must step by the same widths and heights.
void TCustomGrid::Paint() {
  TCanvas* canvas = GetCanvas();
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const TGridAxisDrawInfo& H = info.Horz;
  const TGridAxisDrawInfo& V = info.Vert;

  // Lines: the strip after each shown cell, in the fixed colour for fixed
  // cells and silver between the scrolling ones.
  auto lines = [&](bool horzLines, bool vertLines, int firstCol, int firstRow, const TRect& area, TColor color) {
    canvas->GetBrush()->SetColor(color);
    if (vertLines && H.EffectiveLineWidth > 0) {
      int x = area.left;
      for (int c = firstCol; c < FColCount && x < area.right; ++c) {
        // Steps exactly as DrawCells does. From 0 with columns of 64 and a line of 1, the strips
        // lie at 64 and 129 and the cells start at 0 and 65.
        x += GetColWidths(c);
        // The strip is cut at the area's edge so that it does not run into the next block. LONG is
        // named because the rectangle's fields and the int sum differ in type.
        canvas->FillRect(Rect(x, area.top, std::min<LONG>(x + H.EffectiveLineWidth, area.right), area.bottom));
        x += H.EffectiveLineWidth;
      }
    }
    if (horzLines && V.EffectiveLineWidth > 0) {
      int y = area.top;
      for (int r = firstRow; r < FRowCount && y < area.bottom; ++r) {
        y += GetRowHeights(r);
        canvas->FillRect(Rect(area.left, y, area.right, std::min<LONG>(y + V.EffectiveLineWidth, area.bottom)));
        y += V.EffectiveLineWidth;
      }
    }
  };
  const bool fixedH = FOptions.Contains(goFixedHorzLine), fixedV = FOptions.Contains(goFixedVertLine);
  // FixedBoundary includes the lines: one fixed column of 64 and one fixed row of 24 with lines of
  // 1 give a corner of 65 by 25.
  lines(fixedH, fixedV, 0, 0, Rect(0, 0, H.FixedBoundary, V.FixedBoundary), clBlack);
  lines(fixedH, fixedV, FTopLeft.X, 0, Rect(H.FixedBoundary, 0, H.GridBoundary, V.FixedBoundary), clBlack);
  lines(fixedH, fixedV, 0, FTopLeft.Y, Rect(0, V.FixedBoundary, H.FixedBoundary, V.GridBoundary), clBlack);
  lines(FOptions.Contains(goHorzLine), FOptions.Contains(goVertLine), FTopLeft.X, FTopLeft.Y,
        Rect(H.FixedBoundary, V.FixedBoundary, H.GridBoundary, V.GridBoundary), clSilver);

  DrawCells(0, 0, 0, 0, H.FixedBoundary, V.FixedBoundary, FFixedColor, TGridDrawState{gdFixed}, info);
  // Fixed rows scroll sideways with the cells below them: with LeftCol 4, column 4 is drawn right
  // after the fixed columns here and in the scrolling block.
  DrawCells(FTopLeft.X, 0, H.FixedBoundary, 0, H.GridBoundary, V.FixedBoundary, FFixedColor,
            TGridDrawState{gdFixed}, info);
  DrawCells(0, FTopLeft.Y, 0, V.FixedBoundary, H.FixedBoundary, V.GridBoundary, FFixedColor,
            TGridDrawState{gdFixed}, info);
  DrawCells(FTopLeft.X, FTopLeft.Y, H.FixedBoundary, V.FixedBoundary, H.GridBoundary, V.GridBoundary, GetColor(),
            TGridDrawState{}, info);

  // Comes after the cells, whose background fill would cover it.
  if (FOptions.Contains(goRowSelect) && FDefaultDrawing && Focused()) {
    const TRect focus = GridRectToScreenRect(GetSelection(), false);
    canvas->DrawFocusRect(focus);
  }
  // The area that no cell covers.
  canvas->GetBrush()->SetColor(GetColor());
  // The right strip ends at the last row and the bottom strip takes the full width, so together
  // they fill the rest without overlapping.
  if (H.GridBoundary < H.GridExtent) canvas->FillRect(Rect(H.GridBoundary, 0, H.GridExtent, V.GridBoundary));
  if (V.GridBoundary < V.GridExtent) canvas->FillRect(Rect(0, V.GridBoundary, H.GridExtent, V.GridExtent));
  // Last, because the fills above would cover the line.
  if (FGridState == gsColSizing || FGridState == gsRowSizing) DrawSizingLine(info);
}

// Inverts the pixels under the line, so a second call with the same FSizingPos and boundary
// removes it. A line on screen therefore has to be taken off before FSizingPos changes. Any state
// other than gsRowSizing draws a vertical line.
void TCustomGrid::DrawSizingLine(const TGridDrawInfo& DrawInfo) {
  if (!HandleAllocated()) return;
  // A device context of its own lets the line be drawn outside a paint message too.
  HDC dc = GetDC(GetHandle());
  const int oldRop = SetROP2(dc, R2_NOT);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  if (FGridState == gsRowSizing) {
    MoveToEx(dc, 0, FSizingPos, nullptr);
    LineTo(dc, DrawInfo.Horz.GridBoundary, FSizingPos);
  } else {
    MoveToEx(dc, FSizingPos, 0, nullptr);
    LineTo(dc, FSizingPos, DrawInfo.Vert.GridBoundary);
  }
  // The old pen goes back in before the context is released; the stock pen needs no deleting.
  SelectObject(dc, oldPen);
  SetROP2(dc, oldRop);
  ReleaseDC(GetHandle(), dc);
}

// ---- TDrawGrid ----------------------------------------------------------------------

void TDrawGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  if (OnDrawCell) OnDrawCell(this, ACol, ARow, ARect, AState);
}

bool TDrawGrid::SelectCell(int ACol, int ARow) { return TCustomGrid::SelectCell(ACol, ARow); }

void TDrawGrid::ColumnMoved(int FromIndex, int ToIndex) {
  if (OnColumnMoved) OnColumnMoved(this, FromIndex, ToIndex);
}

String TDrawGrid::GetEditMask(int ACol, int ARow) {
  String value;
  // The handler fills value by reference; without a handler the mask stays empty.
  if (OnGetEditMask) OnGetEditMask(this, ACol, ARow, value);
  return value;
}

String TDrawGrid::GetEditText(int ACol, int ARow) {
  String value;
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
  return value;
}

void TDrawGrid::SetEditText(int ACol, int ARow, const String& Value) {
  if (OnSetEditText) OnSetEditText(this, ACol, ARow, Value);
}

// ---- TStringGrid --------------------------------------------------------------------

TStringGrid::TStringGrid(TComponent* AOwner) : TDrawGrid(AOwner) {
  // Built here because a virtual call made while the base classes are being constructed does not
  // reach this class's SizeChanged.
  FCells.assign(static_cast<std::size_t>(GetRowCount()), std::vector<String>(static_cast<std::size_t>(GetColCount())));
}

// Reads the new counts from the grid, so they must be set before this call. Rows come first, so
// that added, still empty rows also get their columns. Shrinking drops texts: going from 5 columns
// to 3 and back leaves the last two blank.
void TStringGrid::SizeChanged(int OldColCount, int OldRowCount) {
  FCells.resize(static_cast<std::size_t>(GetRowCount()));
  for (auto& row : FCells) row.resize(static_cast<std::size_t>(GetColCount()));
}

String TStringGrid::GetCells(int ACol, int ARow) const {
  // Tested against the table itself, not the counts, so a read stays in bounds even while the two
  // differ. The row is checked before it is used as an index.
  if (ACol < 0 || ARow < 0 || ARow >= static_cast<int>(FCells.size()) ||
      ACol >= static_cast<int>(FCells[static_cast<std::size_t>(ARow)].size()))
    return String();
  return FCells[static_cast<std::size_t>(ARow)][static_cast<std::size_t>(ACol)];
}

// Unlike GetCells, which answers an empty string, an index outside the grid raises. The check uses
// the counts and relies on FCells having the same size, which the constructor and SizeChanged keep
// up.
void TStringGrid::SetCells(int ACol, int ARow, const String& Value) {
  if (ACol < 0 || ARow < 0 || ACol >= GetColCount() || ARow >= GetRowCount())
    throw EInvalidGridOperation(kGridIndexOutOfRange);
  FCells[static_cast<std::size_t>(ARow)][static_cast<std::size_t>(ACol)] = Value;
  InvalidateCell(ACol, ARow);
}

void TStringGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  // The text is drawn before the event fires, so what an OnDrawCell handler paints lies over it.
  // With DefaultDrawing off, the handler alone draws the cell.
  if (GetDefaultDrawing()) GetCanvas()->TextRect(ARect, ARect.left + 2, ARect.top + 2, GetCells(ACol, ARow));
  TDrawGrid::DrawCell(ACol, ARow, ARect, AState);
}

// ToIndex is the position after the removal: moving 0 to 2 in A B C D leaves B C D, then B C A D.
// Both indexes must lie within the columns.
void TStringGrid::ColumnMoved(int FromIndex, int ToIndex) {
  for (auto& row : FCells) {
    // A copy, since the erase destroys the entry.
    String item = row[static_cast<std::size_t>(FromIndex)];
    row.erase(row.begin() + FromIndex);
    row.insert(row.begin() + ToIndex, item);
  }
  // The event comes last, so its handler finds the texts already in their new columns.
  TDrawGrid::ColumnMoved(FromIndex, ToIndex);
}

String TStringGrid::GetEditText(int ACol, int ARow) {
  String value = GetCells(ACol, ARow);
  // The handler starts from the stored text and may replace it. The inherited method is not used,
  // as it starts from an empty string.
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
  return value;
}

void TStringGrid::SetEditText(int ACol, int ARow, const String& Value) {
  // An unchanged text is not stored again, which saves the redraw; OnSetEditText fires in either
  // case and sees the cell already updated.
  if (GetCells(ACol, ARow) != Value) SetCells(ACol, ARow, Value);
  TDrawGrid::SetEditText(ACol, ARow, Value);
}

// The first function registers both classes and the second withdraws them, so a class added to one
// belongs in the other.
ORV_UNIT(VclGrids, UnitLevel::Vcl, 25, [] { RegisterClasses({TDrawGrid::StaticClass(), TStringGrid::StaticClass()}); },
         [] {
           UnRegisterClass(TDrawGrid::StaticClass());
           UnRegisterClass(TStringGrid::StaticClass());
         });
