// Title geometry: the title, group header and search strip rectangles of
// the title row, the grid's cell rectangle and hit test, and the search
// editor over a column's search strip.
#include <algorithm>

#include "keyflow/common/KFStrings.h"
#include "keyflow/grid/kfdbgrid.h"

// Works out where the parts of a title cell lie, which cell a point falls in and where the search
// editor goes. CellRect is the base of the rectangles: TitleCellRect takes the search strip off
// its bottom, SearchCellRect returns that strip, and GroupNameCellRect spans neighbouring columns
// of one group. ShowSearchEditor moves a single editor from column to column. Its text is kept as
// the column's search value, written back by the editor's DoExit or by the next ShowSearchEditor
// call, with FSearchMode shared between them.
ORV_COMPONENT_IMPL(TkfGridSearchEditor, TkfDBEdit)

namespace {

bool IsZero(const TRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

}  // namespace

void TkfGridSearchEditor::DoExit() {
  TkfDBEdit::DoExit();
  auto* grid = dynamic_cast<TkfCustomDBGrid*>(GetOwner());
  if (!grid) return;
  // The column is found by field name, not by the stored index, so the text reaches the right
  // column even after columns have moved.
  grid->ColumnByName(FieldName)->SetSearchValue(GetText());
  grid->FSearchMode = false;
}

TRect TkfCustomDBGrid::CellRect(int ACol, int ARow) {
  TRect r = TCustomGrid::CellRect(ACol, ARow);
  // An all-zero rectangle is passed on as it is; adding a width would turn it into an area at the
  // grid's corner.
  if (IsZero(r)) return r;
  r.right = r.left + GetColWidths(ACol);
  if (RawToDataRow(ARow) >= 0) r.bottom = r.top + GetDefaultRowHeight();
  return r;
}

String TkfCustomDBGrid::FieldName(int ACol) const {
  const int dataCol = RawToDataColumn(ACol);
  if (FDataLink->GetActive()) {
    TField* field = dataCol >= 0 ? GetFields(dataCol) : nullptr;
    return field ? field->GetFieldName() : String();
  }
  if (dataCol < 0 || dataCol >= FSelected->GetCount()) return String();
  // With the link inactive the name is the first tab-separated part of the selected entry: CustNo,
  // tab, 10, tab, Number gives "CustNo".
  int pos = 1;
  return kfNextToken(FSelected->Get(dataCol), u"\t", pos);
}

TRect TkfCustomDBGrid::TitleCellRect(int ACol, int ARow, bool EntireTitle) {
  TRect r = CellRect(ACol, ARow);
  if (FShowSearchRow) r.bottom -= GetTitleTextHeight();
  r.right = r.left + GetColWidths(ACol);
  if (RawToDataColumn(ACol) >= 0 && !EntireTitle) {
    const String name = FieldName(ACol);
    if (!name.empty() && !ColumnByName(name)->GetGroupName().empty()) r.top = (r.bottom - r.top) / 2;
  }
  return r;
}

TRect TkfCustomDBGrid::SearchCellRect(int ACol, int ARow) {
  TRect r = TitleCellRect(ACol, ARow, true);
  if (FShowSearchRow) {
    // The strip starts where the title ends: for a title row from 0 to 40 and a text height of 16,
    // the title ends at 24 and the strip runs from 24 to 40.
    r.top = r.bottom;
    r.bottom = CellRect(ACol, ARow).bottom;
  }
  return r;
}

TRect TkfCustomDBGrid::GroupNameCellRect(int ACol, int, int& StartCol, int& EndCol, bool VisibleOnly) {
  TRect r = CellRect(ACol, 0);
  if (FShowSearchRow) r.bottom -= GetTitleTextHeight();
  StartCol = EndCol = ACol;
  const int dataCol = RawToDataColumn(ACol);
  if (dataCol < 0) return r;
  const String group = ColumnForDataCol(dataCol)->GetGroupName();
  if (group.empty()) return r;
  auto groupOf = [this](int col) { return ColumnForDataCol(RawToDataColumn(col))->GetGroupName(); };
  const int lo = VisibleOnly ? GetLeftCol() : FIndicatorOffset;
  // GetVisibleColCount counts fully visible columns, so the visible limit takes in one more, the
  // column cut off at the edge.
  const int hi = VisibleOnly ? GetLeftCol() + GetVisibleColCount() : GetColCount() - 1;
  for (int c = ACol - 1; c >= lo && c >= 0 && groupOf(c) == group; --c) StartCol = c;
  for (int c = ACol + 1; c <= hi && c < GetColCount() && groupOf(c) == group; ++c) EndCol = c;
  const int w = FOptions.Contains(dgColLines) ? 1 : 0;
  TRect result = r;
  if (StartCol < GetLeftCol()) {
    const int x0 = CellRect(GetLeftCol(), 0).left;
    result.left = x0;
    for (int i = GetFixedCols() - FIndicatorOffset; i >= StartCol; --i) result.left -= GetColWidths(i) + w;
    result.right = x0;
    for (int i = GetLeftCol(); i <= EndCol; ++i) result.right += GetColWidths(i) + w;
  } else {
    result.left = CellRect(StartCol, 0).left;
    // Starting one line width short keeps the line after the last column out: from left 100, three
    // columns of 50 with a line of 1 give 99 + 3 * 51 = 252, which is 100 + 150 + the two inner
    // lines.
    result.right = result.left - w;
    for (int i = StartCol; i <= EndCol; ++i) result.right += GetColWidths(i) + w;
  }
  result.top = r.top;
  result.bottom = r.top + (r.bottom - r.top) / 2;
  return result;
}

TRect TkfCustomDBGrid::DragTitleCellRect(int ACol, int, int Y) {
  if (!FOptions.Contains(dgTitles)) return TRect{};
  TRect r = CellRect(ACol, 0);
  const int dataCol = RawToDataColumn(ACol);
  if (dataCol >= 0 && FShowSearchRow) r.bottom -= GetTitleTextHeight();
  TField* field = DataColField(dataCol);
  if (!field || ColumnByName(field->GetFieldName())->GetGroupName().empty()) return r;
  if (Y < r.top + (r.bottom - r.top) / 2) {
    int first = 0, last = 0;
    r = GroupNameCellRect(ACol, 0, first, last, false);
    // The group rectangle covers the upper half only, so its bottom is taken down to take in the
    // titles beneath it.
    r.bottom = CellRect(ACol, 0).bottom;
    if (FShowSearchRow) r.bottom -= MeasureCanvas()->TextHeight(u"W");
  } else {
    r.top = (r.bottom - r.top) / 2;
  }
  return r;
}

TGridCoord TkfCustomDBGrid::MouseCoord(int X, int Y) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  auto scan = [](const TGridAxisDrawInfo& axis, int n) {
    int start = 0, boundary = 0, stop = axis.FixedCellCount;
    if (n >= axis.FixedBoundary) {
      start = axis.FirstGridCell;
      boundary = axis.FixedBoundary;
      stop = axis.GridCellCount;
    }
    if (n < 0) return -1;
    for (int i = start; i < stop; ++i) {
      // A line belongs to the cell before it. With the fixed boundary at 12, first scrolled cell
      // 4, extents of 50 and lines of 1, positions 12 to 62 give cell 4 and 63 gives cell 5.
      boundary += axis.GetExtent(i) + axis.EffectiveLineWidth;
      if (n < boundary) return i;
    }
    return -1;
  };
  TGridCoord result;
  result.X = scan(info.Horz, UseRightToLeftAlignment() ? GetClientWidth() - X : X);
  result.Y = scan(info.Vert, Y);
  if (result.X == -1)
    result.Y = -1;
  else if (result.Y == -1)
    result.X = -1;
  return result;
}

void TkfCustomDBGrid::SetShowSearchRow(bool Value) {
  FShowSearchRow = Value;
  LayoutChanged();
}

TkfGridSearchEditor* TkfCustomDBGrid::CreateSearchEditor() { return new TkfGridSearchEditor(this); }

void TkfCustomDBGrid::ShowSearchEditor(int DataCol) {
  // Pending text is stored first, since FieldName is about to name another column.
  if (FSearchMode && FSearchEditor) {
    ColumnByName(FSearchEditor->FieldName)->SetSearchValue(FSearchEditor->GetText());
    FSearchMode = false;
  }
  // Moving can scroll the grid, so it has to come before SearchCellRect is asked for the strip.
  MoveToColumn(DataCol);
  if (!FSearchEditor) {
    FSearchEditor = CreateSearchEditor();
    FSearchEditor->SetVisible(false);
    FSearchEditor->SetParent(this);
    FSearchEditor->SetBorderStyle(bsNone);
  }
  TkfColumn* column = ColumnForDataCol(DataCol);
  FSearchEditor->FieldName = column->GetFieldName();
  FSearchEditor->Column = DataCol;
  const TRect r = SearchCellRect(DataCol + FIndicatorOffset, 0);
  FSearchEditor->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  FSearchEditor->SetVisible(true);
  FSearchEditor->SetText(column->GetSearchValue());
  if (FSearchEditor->CanFocus()) FSearchEditor->SetFocus();
  FSearchEditor->SelectAll();
  FSearchMode = true;
}
