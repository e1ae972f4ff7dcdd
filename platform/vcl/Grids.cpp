// Grids: setup and sizes, geometry, invalidation, the current cell and
// selection, scrolling and the grid's messages. Keys and mouse are in
// GridsInput.cpp, the in-place editor in GridsEditor.cpp, painting and the
// draw and string grids in GridsCells.cpp.
#include "platform/vcl/Grids.h"

#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/GridsInternal.h"

ORV_ENUM_TYPEINFO(TGridOption, u"goFixedVertLine", u"goFixedHorzLine", u"goVertLine", u"goHorzLine",
                  u"goRangeSelect", u"goDrawFocusSelected", u"goRowSizing", u"goColSizing", u"goRowMoving",
                  u"goColMoving", u"goEditing", u"goTabs", u"goRowSelect", u"goAlwaysShowEditor", u"goThumbTracking")
ORV_SET_TYPEINFO(TGridOptions, TGridOption)
ORV_COMPONENT_IMPL(TCustomGrid, TCustomControl)

using namespace orv::detail;

namespace orv::detail {
// The first cell from which the cells up to Start fill the scrolling part of the axis.
int CalcMaxCell(const TGridAxisDrawInfo& A, int Start) {
  // Walks back from Start while the cells still fit. With one fixed cell, cells of 50, lines of 1,
  // a FixedBoundary of 51 and a GridExtent of 200, Start 9 leaves 150 of 201, cell 8 leaves 99,
  // and cell 7 would leave 48, which is below 51. The result is 8.
  int result = Start;
  // The extra line width lets the line after the last cell fall outside the area, as CalcAxis also
  // allows.
  int line = A.GridExtent + A.EffectiveLineWidth;
  for (int i = Start; i >= A.FixedCellCount; --i) {
    const int extent = A.GetExtent(i);
    // Hidden cells take no room and are never chosen as the first cell by this loop.
    if (extent <= 0) continue;
    line -= extent + A.EffectiveLineWidth;
    if (line < A.FixedBoundary) {
      // If Start is hidden and the nearest shown cell before it is too large to fit, that cell is
      // still taken, so the view begins with something to show.
      if (result == Start && A.GetExtent(Start) <= 0) result = i;
      break;
    }
    result = i;
  }
  return result;
}
}  // namespace orv::detail

namespace {

// The offset of cell Line on its axis; 0 when it does not show (also the
// offset of a first cell at the very start, as callers know).
int LinePos(const TGridAxisDrawInfo& A, int Line) {
  int result = 0;
  int start = 0;
  // Scrolling cells are measured from FirstGridCell, placed right after the fixed part. With a
  // FixedBoundary of 51, first cell 5 and cells of 50 plus 1, cell 7 lies at 51 + 51 + 51 = 153. A
  // cell scrolled off before FirstGridCell gives 0.
  if (Line >= A.FixedCellCount) {
    if (Line >= A.FirstGridCell) result = A.FixedBoundary;
    start = A.FirstGridCell;
  }
  for (int i = start; i < Line; ++i) {
    result += A.GetExtent(i) + A.EffectiveLineWidth;
    if (result > A.GridExtent) return 0;
  }
  return result;
}

}  // namespace

// ---- TCustomGrid: setup and sizes ---------------------------------------------------

TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks, csClickEvents};
  FWidth = 320;
  FHeight = 120;
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
  FBrush->SetColor(FColor);
  // The view and the current cell start at the first cell that isn't fixed. With the anchor on the
  // same cell, the selection covers just that one.
  FTopLeft = TGridCoord{FFixedCols, FFixedRows};
  FCurrent = FTopLeft;
  FAnchor = FCurrent;
}

// Clearing the editor's back pointer keeps it from reaching a grid that is already destroyed.
TCustomGrid::~TCustomGrid() {
  // The editor is freed with the grid's other components, after this.
  if (FInplaceEdit) FInplaceEdit->FGrid = nullptr;
}

void TCustomGrid::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // The pointer would dangle once the editor is gone. A column and row of -1 stand for no cell.
  if (Operation == opRemove && AComponent == FInplaceEdit) {
    FInplaceEdit = nullptr;
    FInplaceCol = FInplaceRow = -1;
  }
}

void TCustomGrid::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style |= WS_TABSTOP;
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) Params.Style |= WS_VSCROLL;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) Params.Style |= WS_HSCROLL;
  if (FBorderStyle == bsSingle) Params.Style |= WS_BORDER;
}

void TCustomGrid::CreateWnd() {
  TCustomControl::CreateWnd();
  // Without a window UpdateScrollRange does nothing, so sizes set before this point reach the
  // scroll bars only now.
  UpdateScrollRange();
}

void TCustomGrid::InvalidateLayout() {
  // Inside BeginUpdate the repaint is left out, because EndUpdate invalidates the whole grid.
  if (FUpdateCount > 0) return;
  Invalidate();
}

void TCustomGrid::ExtentsChanged(std::vector<int>& Extents, int Count) {
  if (!Extents.empty()) Extents.resize(static_cast<std::size_t>(Count), Extents.back());
}

// Callers pass counts of at least 1. The new counts are set first, then the fixed counts, then the
// tables and coordinates that depend on them. Only then are SizeChanged, the scroll bars and the
// editor told.
void TCustomGrid::ChangeSize(int NewColCount, int NewRowCount) {
  const int oldCols = FColCount, oldRows = FRowCount;
  const TGridRect oldSel = GetSelection();
  FColCount = NewColCount;
  FRowCount = NewRowCount;
  // At least one scrolling column must remain: 5 columns with 2 fixed, cut down to 2, leave 1
  // fixed.
  if (FFixedCols >= FColCount) FFixedCols = FColCount - 1;
  if (FFixedRows >= FRowCount) FFixedRows = FRowCount - 1;
  // An empty table means that all entries have the default, so only filled tables are resized.
  // Added entries get the default value.
  if (!FColWidths.empty()) FColWidths.resize(static_cast<std::size_t>(FColCount), FDefaultColWidth);
  if (!FRowHeights.empty()) FRowHeights.resize(static_cast<std::size_t>(FRowCount), FDefaultRowHeight);
  if (!FTabStops.empty()) FTabStops.resize(static_cast<std::size_t>(FColCount), true);
  auto restrict = [&](TGridCoord& c) {
    // std::clamp needs a lower bound not above the upper one, which the reduced fixed counts
    // guarantee.
    c.X = std::clamp(c.X, FFixedCols, FColCount - 1);
    c.Y = std::clamp(c.Y, FFixedRows, FRowCount - 1);
  };
  restrict(FCurrent);
  restrict(FAnchor);
  restrict(FTopLeft);
  // In row selection the anchor always sits in the last column, which may have moved with the new
  // count.
  if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
  // The editor's cell has been cut off, so it is forgotten.
  if (FInplaceCol >= FColCount || FInplaceRow >= FRowCount) FInplaceCol = FInplaceRow = -1;
  SizeChanged(oldCols, oldRows);
  (void)oldSel;
  UpdateScrollRange();
  InvalidateLayout();
  if (FEditorMode) UpdateEdit();
}

void TCustomGrid::SetColCount(int Value) {
  // A grid has at least one column; 0 or a negative count becomes 1.
  if (Value < 1) Value = 1;
  if (Value == FColCount) return;
  ChangeSize(Value, FRowCount);
}

void TCustomGrid::SetRowCount(int Value) {
  if (Value < 1) Value = 1;
  if (Value == FRowCount) return;
  ChangeSize(FColCount, Value);
}

// Valid values run from 0 to FColCount - 1, so one column can always scroll. A bad value throws
// before anything is changed. A new value scrolls back to the start and moves the current cell to
// the first cell that isn't fixed.
void TCustomGrid::SetFixedCols(int Value) {
  if (Value == FFixedCols) return;
  if (Value < 0) throw EInvalidGridOperation(kGridIndexOutOfRange);
  if (Value >= FColCount) throw EInvalidGridOperation(kGridFixedColTooBig);
  FFixedCols = Value;
  FTopLeft = TGridCoord{FFixedCols, FFixedRows};
  FCurrent = FTopLeft;
  FAnchor = FCurrent;
  if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
  UpdateScrollRange();
  InvalidateLayout();
}

void TCustomGrid::SetFixedRows(int Value) {
  if (Value == FFixedRows) return;
  if (Value < 0) throw EInvalidGridOperation(kGridIndexOutOfRange);
  if (Value >= FRowCount) throw EInvalidGridOperation(kGridFixedRowTooBig);
  FFixedRows = Value;
  FTopLeft = TGridCoord{FFixedCols, FFixedRows};
  FCurrent = FTopLeft;
  FAnchor = FCurrent;
  // Row selection spans columns, so the anchor's column has to be restored here too, after the
  // reset above.
  if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
  UpdateScrollRange();
  InvalidateLayout();
}

void TCustomGrid::SetFixedColor(TColor Value) {
  if (Value == FFixedColor) return;
  FFixedColor = Value;
  InvalidateLayout();
}

// A new default also drops the widths set for single columns. There is no early return for an
// equal value, because that reset is needed then as well.
void TCustomGrid::SetDefaultColWidth(int Value) {
  if (!FColWidths.empty()) FColWidths.clear();
  FDefaultColWidth = Value;
  ColWidthsChanged();
  InvalidateLayout();
}

void TCustomGrid::SetDefaultRowHeight(int Value) {
  if (!FRowHeights.empty()) FRowHeights.clear();
  FDefaultRowHeight = Value;
  RowHeightsChanged();
  InvalidateLayout();
}

// An index outside the table gives the default instead of an exception, unlike in SetColWidths.
int TCustomGrid::GetColWidths(int Index) const {
  if (FColWidths.empty() || Index < 0 || Index >= static_cast<int>(FColWidths.size())) return FDefaultColWidth;
  return FColWidths[static_cast<std::size_t>(Index)];
}

int TCustomGrid::GetRowHeights(int Index) const {
  if (FRowHeights.empty() || Index < 0 || Index >= static_cast<int>(FRowHeights.size())) return FDefaultRowHeight;
  return FRowHeights[static_cast<std::size_t>(Index)];
}

void TCustomGrid::SetColWidths(int Index, int Value) {
  if (Index < 0 || Index >= FColCount) throw EInvalidGridOperation(kGridIndexOutOfRange);
  // With a line width of 1, an extent of -1 cancels the line as well, -1 + 1 = 0, so the column
  // takes no room at all. An extent of 0 would still leave its line.
  if (Value < -1) Value = -1;
  // The first width set for a single column fills the table with the default, so the other columns
  // keep their size.
  if (FColWidths.empty()) FColWidths.assign(static_cast<std::size_t>(FColCount), FDefaultColWidth);
  if (FColWidths[static_cast<std::size_t>(Index)] == Value) return;
  FColWidths[static_cast<std::size_t>(Index)] = Value;
  ColWidthsChanged();
}

void TCustomGrid::SetRowHeights(int Index, int Value) {
  if (Index < 0 || Index >= FRowCount) throw EInvalidGridOperation(kGridIndexOutOfRange);
  if (Value < -1) Value = -1;
  if (FRowHeights.empty()) FRowHeights.assign(static_cast<std::size_t>(FRowCount), FDefaultRowHeight);
  if (FRowHeights[static_cast<std::size_t>(Index)] == Value) return;
  FRowHeights[static_cast<std::size_t>(Index)] = Value;
  RowHeightsChanged();
}

// Columns are tab stops until SetTabStops says otherwise; the table is created only then.
bool TCustomGrid::GetTabStops(int Index) const {
  if (FTabStops.empty() || Index < 0 || Index >= static_cast<int>(FTabStops.size())) return true;
  return FTabStops[static_cast<std::size_t>(Index)];
}

void TCustomGrid::SetTabStops(int Index, bool Value) {
  if (Index < 0 || Index >= FColCount) throw EInvalidGridOperation(kGridIndexOutOfRange);
  if (FTabStops.empty()) FTabStops.assign(static_cast<std::size_t>(FColCount), true);
  FTabStops[static_cast<std::size_t>(Index)] = Value;
}

void TCustomGrid::SetGridLineWidth(int Value) {
  Value = std::max(0, Value);
  if (Value == FGridLineWidth) return;
  FGridLineWidth = Value;
  UpdateScrollRange();
  InvalidateLayout();
}

// The width taken up by cells inside the client area. CalcAxis caps it at the client width once
// the columns run past the edge.
int TCustomGrid::GetGridWidth() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Horz.GridBoundary;
}

int TCustomGrid::GetGridHeight() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Vert.GridBoundary;
}

void TCustomGrid::SetOptions(TGridOptions Value) {
  if (Value == FOptions) return;
  // Row selection and a permanently shown editor exclude each other, and row selection wins.
  if (Value.Contains(goRowSelect)) Value.Exclude(goAlwaysShowEditor);
  FOptions = Value;
  if (!FEditorMode) {
    if (FOptions.Contains(goAlwaysShowEditor))
      ShowEditor();
  } else if (!FOptions.Contains(goEditing) || FOptions.Contains(goRowSelect)) {
    HideEditor();
  }
  if (FOptions.Contains(goRowSelect)) {
    // Current cell and anchor at the two ends of the row make GetSelection cover all scrolling
    // columns.
    FCurrent.X = FFixedCols;
    FAnchor.X = FColCount - 1;
  }
  UpdateScrollRange();
  InvalidateLayout();
}

void TCustomGrid::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  // The scroll bars are window styles set in CreateParams, so an existing window has to be created
  // anew.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomGrid::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  if (HandleAllocated()) RecreateWnd();
}

// The editor moves with its cell and keeps what was typed.
void TCustomGrid::ColWidthsChanged() {
  // The scroll range comes first because it may move the view, and the editor is then placed
  // against the final position.
  UpdateScrollRange();
  InvalidateLayout();
  UpdateEdit();
}

void TCustomGrid::RowHeightsChanged() {
  UpdateScrollRange();
  InvalidateLayout();
  UpdateEdit();
}

// Calls may be nested; only the outermost one turns drawing off.
void TCustomGrid::BeginUpdate() {
  if (FUpdateCount++ == 0 && HandleAllocated()) SendMessage(GetHandle(), WM_SETREDRAW, 0, 0);
}

void TCustomGrid::EndUpdate() {
  // A surplus call is ignored, so the counter never goes below zero.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && HandleAllocated()) {
    SendMessage(GetHandle(), WM_SETREDRAW, 1, 0);
    // Range updates were skipped while the counter was above zero and are made up for here, after
    // drawing is on again.
    UpdateScrollRange();
    Invalidate();
  }
}

// ---- geometry ---------------------------------------------------------------------

void TCustomGrid::CalcFixedInfo(TGridDrawInfo& DrawInfo) {
  auto fixedAxis = [&](TGridAxisDrawInfo& a, TGridOptions lines, int fixedCount, int firstCell, int cellCount,
                       std::function<int(int)> extent) {
    // Lines take room as soon as one of the axis's two options is set, for fixed and scrolling
    // cells alike.
    a.EffectiveLineWidth = (FOptions * lines).Empty() ? 0 : FGridLineWidth;
    // The function refers back to the grid, so the draw info must not outlive it.
    a.GetExtent = std::move(extent);
    a.FixedBoundary = 0;
    // Each fixed cell counts with its line: two of 20 with lines of 1 give a boundary of 42.
    for (int i = 0; i < fixedCount; ++i) a.FixedBoundary += a.GetExtent(i) + a.EffectiveLineWidth;
    a.FixedCellCount = fixedCount;
    a.FirstGridCell = firstCell;
    a.GridCellCount = cellCount;
  };
  fixedAxis(DrawInfo.Horz, TGridOptions{goFixedVertLine, goVertLine}, FFixedCols, FTopLeft.X, FColCount,
            [this](int i) { return GetColWidths(i); });
  fixedAxis(DrawInfo.Vert, TGridOptions{goFixedHorzLine, goHorzLine}, FFixedRows, FTopLeft.Y, FRowCount,
            [this](int i) { return GetRowHeights(i); });
}

// Needs the fields filled by CalcFixedInfo. With a FixedBoundary of 51, an extent of 120 and cells
// of 50 plus 1, the first cell ends at 102 and fits. The second would end at 153, so GridBoundary
// becomes 120 while FullVisBoundary stays at 102.
void TCustomGrid::CalcAxis(TGridAxisDrawInfo& A, int UseExtent) {
  A.GridExtent = UseExtent;
  A.GridBoundary = A.FixedBoundary;
  A.FullVisBoundary = A.FixedBoundary;
  // This holds even if not one scrolling cell fits, so the visible counts never fall below 1.
  A.LastFullVisibleCell = A.FirstGridCell;
  for (int i = A.FirstGridCell; i < A.GridCellCount; ++i) {
    A.GridBoundary += A.GetExtent(i) + A.EffectiveLineWidth;
    // A cell counts as fully visible even when only its line falls outside the area.
    if (A.GridBoundary > A.GridExtent + A.EffectiveLineWidth) {
      A.GridBoundary = A.GridExtent;
      break;
    }
    A.LastFullVisibleCell = i;
    A.FullVisBoundary = A.GridBoundary;
  }
}

void TCustomGrid::CalcDrawInfoXY(TGridDrawInfo& DrawInfo, int UseWidth, int UseHeight) {
  CalcFixedInfo(DrawInfo);
  CalcAxis(DrawInfo.Horz, UseWidth);
  CalcAxis(DrawInfo.Vert, UseHeight);
}

void TCustomGrid::CalcDrawInfo(TGridDrawInfo& DrawInfo) {
  const TRect r = GetClientRect();
  CalcDrawInfoXY(DrawInfo, r.Width(), r.Height());
}

// Turns a pixel offset into a cell index, or -1 where there is no cell. A line belongs to the cell
// before it. With a FixedBoundary of 51, first cell 5 and cells of 50 plus 1, offset 110 lies
// between 102 and 153 and gives 6.
int TCustomGrid::CalcCoord(const TGridAxisDrawInfo& A, int N) {
  if (N < 0) return -1;
  if (N < A.FixedBoundary) {
    int start = 0;
    for (int i = 0; i < A.FixedCellCount; ++i) {
      const int stop = start + A.GetExtent(i) + A.EffectiveLineWidth;
      if (N >= start && N < stop) return i;
      start = stop;
    }
    return -1;
  }
  if (N >= A.GridExtent) return -1;
  int start = A.FixedBoundary;
  for (int i = A.FirstGridCell; i < A.GridCellCount; ++i) {
    const int stop = start + A.GetExtent(i) + A.EffectiveLineWidth;
    if (N >= start && N < stop) return i;
    if (stop > A.GridExtent) return -1;
    start = stop;
  }
  return -1;
}

TGridCoord TCustomGrid::MouseCoord(int X, int Y) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TGridCoord c{CalcCoord(info.Horz, X), CalcCoord(info.Vert, Y)};
  // A hit needs both axes. A point beside the last column gives -1 for both, even if its row is
  // valid.
  if (c.X < 0 || c.Y < 0) return TGridCoord{-1, -1};
  return c;
}

TRect TCustomGrid::GridRectToScreenRect(const TGridRect& R, bool IncludeLine) {
  TRect screen{};
  // A reversed range gives an empty rectangle, which InvalidateRect then ignores.
  if (R.Left > R.Right || R.Top > R.Bottom) return screen;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  // Past the last fully visible cell at most one more can show in part; ranges that begin after it
  // are off screen.
  if (R.Left > info.Horz.LastFullVisibleCell + 1 || R.Top > info.Vert.LastFullVisibleCell + 1) return screen;
  auto axis = [&](const TGridAxisDrawInfo& A, int lo, int hi, LONG& outLo, LONG& outHi) {
    // Cells scrolled away behind the fixed part are cut off. With 1 fixed cell and first cell 5,
    // the range 3 to 7 becomes 5 to 7, and 2 to 4 has nothing to show.
    if (lo >= A.FixedCellCount && lo < A.FirstGridCell) {
      if (hi < A.FirstGridCell) return false;
      lo = A.FirstGridCell;
    }
    // The end may include the one cell that is partly visible, unless LinePos reports that it
    // begins beyond the area.
    if (hi > A.LastFullVisibleCell) {
      hi = A.LastFullVisibleCell;
      if (hi < A.GridCellCount - 1) ++hi;
      if (LinePos(A, hi) == 0) --hi;
    }
    if (hi < lo) return false;
    int a = LinePos(A, lo);
    int b = LinePos(A, hi);
    // An end at offset 0 is the very first cell, so the range is a single cell and its extent is
    // measured from lo.
    if (b == 0)
      b = a + A.GetExtent(lo);
    else
      b += A.GetExtent(hi);
    if (b > A.GridExtent) b = A.GridExtent;
    // The line is added after the cut at the edge, so the result can reach past GridExtent by one
    // line width.
    if (IncludeLine) b += A.EffectiveLineWidth;
    outLo = a;
    outHi = b;
    return true;
  };
  if (!axis(info.Horz, R.Left, R.Right, screen.left, screen.right) ||
      !axis(info.Vert, R.Top, R.Bottom, screen.top, screen.bottom))
    return TRect{};
  return screen;
}

TRect TCustomGrid::BoxRect(int ALeft, int ATop, int ARight, int ABottom) {
  return GridRectToScreenRect(TGridRect{ALeft, ATop, ARight, ABottom}, false);
}

TRect TCustomGrid::CellRect(int ACol, int ARow) { return BoxRect(ACol, ARow, ACol, ARow); }

// Counts only the fully visible scrolling columns, and gives 1 even when the first doesn't fit.
int TCustomGrid::GetVisibleColCount() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Horz.LastFullVisibleCell - FTopLeft.X + 1;
}

int TCustomGrid::GetVisibleRowCount() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Vert.LastFullVisibleCell - FTopLeft.Y + 1;
}

// The furthest first column worth scrolling to, from which the rest of the grid up to the last
// column fills the view.
int TCustomGrid::MaxTopLeftX() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return CalcMaxCell(info.Horz, FColCount - 1);
}

int TCustomGrid::MaxTopLeftY() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return CalcMaxCell(info.Vert, FRowCount - 1);
}

// ---- invalidation -----------------------------------------------------------------

void TCustomGrid::InvalidateRect(const TGridRect& ARect) {
  if (!HandleAllocated() || FUpdateCount > 0) return;
  const TRect r = GridRectToScreenRect(ARect, true);
  // The rectangle includes the grid lines, so they are repainted with the cells. The background
  // isn't erased.
  if (r.right > r.left && r.bottom > r.top) ::InvalidateRect(GetHandle(), &r, FALSE);
}

void TCustomGrid::InvalidateCell(int ACol, int ARow) { InvalidateRect(TGridRect{ACol, ARow, ACol, ARow}); }
void TCustomGrid::InvalidateCol(int ACol) { InvalidateRect(TGridRect{ACol, 0, ACol, FRowCount - 1}); }
void TCustomGrid::InvalidateRow(int ARow) { InvalidateRect(TGridRect{0, ARow, FColCount - 1, ARow}); }

void TCustomGrid::InvalidateEditor() {
  // -1 matches no cell, so the editor's remembered cell no longer equals the current one when
  // UpdateEdit runs.
  FInplaceCol = -1;
  FInplaceRow = -1;
  UpdateEdit();
}

// ---- current cell, selection and scrolling -----------------------------------------

TGridRect TCustomGrid::GetSelection() const { return GridRect(FCurrent, FAnchor); }

// Takes the cells as given: unlike MoveCurrent it neither asks OnSelectCell nor scrolls. The top
// left corner becomes the anchor and the bottom right one the current cell.
void TCustomGrid::SetSelection(const TGridRect& Value) {
  const TGridRect old = GetSelection();
  FAnchor = TGridCoord{Value.Left, Value.Top};
  FCurrent = TGridCoord{Value.Right, Value.Bottom};
  SelectionMoved(old);
}

void TCustomGrid::SelectionMoved(const TGridRect& OldSel) {
  if (!HandleAllocated()) return;
  // The old area must be repainted too, or cells that left the selection would still look
  // selected.
  InvalidateRect(OldSel);
  InvalidateRect(GetSelection());
}

bool TCustomGrid::SelectCell(int ACol, int ARow) {
  bool can = true;
  // The handler receives the flag by reference and can refuse the move by clearing it.
  if (OnSelectCell) OnSelectCell(this, ACol, ARow, can);
  return can;
}

void TCustomGrid::MoveCurrent(int ACol, int ARow, bool MoveAnchor, bool Show) {
  if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount) throw EInvalidGridOperation(kGridIndexOutOfRange);
  // The question comes before any change, so a refused move leaves the current cell, anchor, view
  // and editor untouched.
  if (!SelectCell(ACol, ARow)) return;
  const TGridRect old = GetSelection();
  FCurrent = TGridCoord{ACol, ARow};
  if (!FOptions.Contains(goAlwaysShowEditor)) HideEditor();
  // Without goRangeSelect the anchor always follows, whatever the caller asked for, so no range
  // can arise.
  if (MoveAnchor || !FOptions.Contains(goRangeSelect)) {
    FAnchor = FCurrent;
    if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
  }
  if (FOptions.Contains(goRowSelect)) FCurrent.X = FFixedCols;
  // The view is scrolled before SelectionMoved, so the cells are invalidated where they finally
  // stand.
  if (Show) ClampInView(FCurrent);
  SelectionMoved(old);
}

void TCustomGrid::MoveColRow(int ACol, int ARow, bool MoveAnchor, bool Show) {
  MoveCurrent(ACol, ARow, MoveAnchor, Show);
}

void TCustomGrid::MoveAnchor(const TGridCoord& NewAnchor) {
  // Without range selection the anchor can't part from the current cell, so both move together.
  if (!FOptions.Contains(goRangeSelect)) {
    MoveCurrent(NewAnchor.X, NewAnchor.Y, true, true);
    return;
  }
  const TGridRect old = GetSelection();
  FAnchor = NewAnchor;
  if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
  // The view follows the cell that was passed in, not FAnchor, whose column is the last one in row
  // selection and would scroll the grid sideways.
  ClampInView(NewAnchor);
  SelectionMoved(old);
}

void TCustomGrid::ClampInView(const TGridCoord& Coord) {
  if (!HandleAllocated()) return;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  if (Coord.X <= info.Horz.LastFullVisibleCell && Coord.Y <= info.Vert.LastFullVisibleCell &&
      Coord.X >= FTopLeft.X && Coord.Y >= FTopLeft.Y)
    return;
  int left = FTopLeft.X, top = FTopLeft.Y;
  // A fixed column is always in view, so a coordinate there leaves the horizontal position alone.
  if (Coord.X >= FFixedCols) {
    if (Coord.X < FTopLeft.X)
      left = Coord.X;
    else if (Coord.X > info.Horz.LastFullVisibleCell)
      left = CalcMaxCell(info.Horz, Coord.X);
  }
  if (Coord.Y >= FFixedRows) {
    if (Coord.Y < FTopLeft.Y)
      top = Coord.Y;
    else if (Coord.Y > info.Vert.LastFullVisibleCell)
      top = CalcMaxCell(info.Vert, Coord.Y);
  }
  MoveTopLeft(left, top);
}

void TCustomGrid::MoveTopLeft(int ALeft, int ATop) {
  // An unchanged position ends here, so no repaint and no OnTopLeftChanged follow.
  if (ALeft == FTopLeft.X && ATop == FTopLeft.Y) return;
  FTopLeft = TGridCoord{ALeft, ATop};
  UpdateScrollPos();
  InvalidateLayout();
  UpdateEdit();
  TopLeftChanged();
}

void TCustomGrid::TopLeftChanged() {
  if (FEditorMode && FInplaceEdit) FInplaceEdit->Move(CellRect(FCurrent.X, FCurrent.Y));
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TCustomGrid::SetCol(int Value) {
  // Setting the column it already has causes neither OnSelectCell nor Click.
  if (Value == FCurrent.X) return;
  MoveCurrent(Value, FCurrent.Y, true, true);
  UpdateEdit();
  Click();
}

void TCustomGrid::SetRow(int Value) {
  if (Value == FCurrent.Y) return;
  MoveCurrent(FCurrent.X, Value, true, true);
  UpdateEdit();
  Click();
}

void TCustomGrid::SetLeftCol(int Value) {
  // The limit is the last column, not MaxTopLeftX, so code can scroll further than the scroll bar
  // allows.
  Value = std::clamp(Value, FFixedCols, std::max(FFixedCols, FColCount - 1));
  MoveTopLeft(Value, FTopLeft.Y);
}

void TCustomGrid::SetTopRow(int Value) {
  Value = std::clamp(Value, FFixedRows, std::max(FFixedRows, FRowCount - 1));
  MoveTopLeft(FTopLeft.X, Value);
}

void TCustomGrid::UpdateScrollRange() {
  if (!HandleAllocated() || FUpdateCount > 0) return;
  // Showing or hiding one bar changes the client area, which may change
  // what the other needs: settle in at most a few rounds.
  for (int round = 0; round < 3; ++round) {
    bool changed = false;
    auto bar = [&](int which, bool wanted, int fixed, int maxTopLeft, int pos) {
      if (!wanted) return;
      // Scroll positions count from the first scrolling cell: 1 fixed column, a furthest first
      // column of 8 and a present one of 3 give a range of 7 and position 2.
      const int range = std::max(0, maxTopLeft - fixed);
      SCROLLINFO si{};
      si.cbSize = sizeof(si);
      si.fMask = SIF_RANGE | SIF_POS;
      si.nMin = 0;
      si.nMax = range;
      si.nPos = std::clamp(pos - fixed, 0, range);
      SetScrollInfo(GetHandle(), which, &si, TRUE);
      // The window's style tells whether the bar really shows, since SetScrollInfo may itself have
      // shown or hidden it.
      const bool shown = (GetWindowLong(GetHandle(), GWL_STYLE) & (which == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
      if (shown != (range > 0)) {
        ShowScrollBar(GetHandle(), which, range > 0);
        changed = true;
      }
    };
    bar(SB_HORZ, FScrollBars == ssHorizontal || FScrollBars == ssBoth, FFixedCols, MaxTopLeftX(), FTopLeft.X);
    // MaxTopLeftY is calculated only now, so it already takes into account a horizontal bar that
    // has just appeared or gone.
    bar(SB_VERT, FScrollBars == ssVertical || FScrollBars == ssBoth, FFixedRows, MaxTopLeftY(), FTopLeft.Y);
    if (!changed) break;
  }
  // A larger area may leave the view scrolled further than needed.
  const int maxX = MaxTopLeftX(), maxY = MaxTopLeftY();
  if (FTopLeft.X > maxX || FTopLeft.Y > maxY)
    MoveTopLeft(std::max(FFixedCols, std::min(FTopLeft.X, maxX)), std::max(FFixedRows, std::min(FTopLeft.Y, maxY)));
}

void TCustomGrid::UpdateScrollPos() {
  if (!HandleAllocated() || FUpdateCount > 0) return;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth)
    SetScrollPos(GetHandle(), SB_HORZ, FTopLeft.X - FFixedCols, TRUE);
  if (FScrollBars == ssVertical || FScrollBars == ssBoth)
    SetScrollPos(GetHandle(), SB_VERT, FTopLeft.Y - FFixedRows, TRUE);
}

void TCustomGrid::ModifyScrollBar(int ScrollBar, int ScrollCode, int Pos) {
  const bool horz = ScrollBar == SB_HORZ;
  const int fixed = horz ? FFixedCols : FFixedRows;
  // Keeps the upper limit from falling below the lower one, as the clamp at the end requires.
  const int maxTopLeft = std::max(fixed, horz ? MaxTopLeftX() : MaxTopLeftY());
  const int current = horz ? FTopLeft.X : FTopLeft.Y;
  int page = horz ? GetVisibleColCount() : GetVisibleRowCount();
  // A page moves by at least one cell, so paging gets on even where cells are larger than the
  // view.
  page = std::max(1, page);
  int target = current;
  switch (ScrollCode) {
    case SB_LINEUP: target = current - 1; break;
    case SB_LINEDOWN: target = current + 1; break;
    case SB_PAGEUP: target = current - page; break;
    case SB_PAGEDOWN: target = current + page; break;
    case SB_THUMBPOSITION: target = fixed + Pos; break;
    case SB_THUMBTRACK:
      // Without goThumbTracking the target stays at the present position, and the view moves only
      // when the thumb is let go.
      if (FOptions.Contains(goThumbTracking)) target = fixed + Pos;
      break;
    case SB_TOP: target = fixed; break;
    case SB_BOTTOM: target = maxTopLeft; break;
    // Other codes, such as SB_ENDSCROLL, don't move the view.
    default: return;
  }
  target = std::clamp(target, fixed, maxTopLeft);
  if (horz)
    MoveTopLeft(target, FTopLeft.Y);
  else
    MoveTopLeft(FTopLeft.X, target);
}

// Moves the view by at most one cell per axis and extends the selection to the cell that comes
// into view. With columns 3 to 7 fully visible, a step to the right makes 4 the first column and 8
// the anchor's column.
void TCustomGrid::TimedScroll(int DirectionX, int DirectionY) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TGridCoord anchor = FAnchor;
  int left = FTopLeft.X, top = FTopLeft.Y;
  if (DirectionX < 0 && left > FFixedCols) {
    --left;
    anchor.X = left;
  }
  if (DirectionX > 0 && info.Horz.LastFullVisibleCell < FColCount - 1) {
    ++left;
    anchor.X = info.Horz.LastFullVisibleCell + 1;
  }
  if (DirectionY < 0 && top > FFixedRows) {
    --top;
    anchor.Y = top;
  }
  if (DirectionY > 0 && info.Vert.LastFullVisibleCell < FRowCount - 1) {
    ++top;
    anchor.Y = info.Vert.LastFullVisibleCell + 1;
  }
  // At the edge of the grid, or with no direction, the selection stays as it is.
  if (left == FTopLeft.X && top == FTopLeft.Y) return;
  MoveTopLeft(left, top);
  if (FOptions.Contains(goRangeSelect))
    MoveAnchor(anchor);
  else
    MoveCurrent(anchor.X, anchor.Y, true, false);
}

// ---- messages ---------------------------------------------------------------------

void TCustomGrid::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_GETDLGCODE:
      // Without this a dialog would use the arrow keys to move between its controls.
      M.Result = DLGC_WANTARROWS;
      // Row selection leaves Tab and characters to the dialog, even if goTabs or goEditing is set.
      if (FOptions.Contains(goRowSelect)) return;
      if (FOptions.Contains(goTabs)) M.Result |= DLGC_WANTTAB;
      if (FOptions.Contains(goEditing)) M.Result |= DLGC_WANTCHARS;
      return;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // A click on a scroll bar doesn't focus a window by itself, so the grid takes the focus
      // here.
      if (GetFocus() != GetHandle() && CanFocus()) SetFocus();
      ModifyScrollBar(M.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(M.WParam), static_cast<short>(HIWORD(M.WParam)));
      M.Result = 0;
      return;
    case WM_CHAR: {
      const Char ch = static_cast<Char>(M.WParam);
      // 8 is Backspace. Other control characters below 32, such as Enter and Escape, go on to the
      // base class.
      if (FOptions.Contains(goEditing) && !FOptions.Contains(goRowSelect) && (ch == 8 || ch >= 32)) {
        // Typing on the grid opens the editor with the text selected, so
        // the key replaces it.
        ShowEditor();
        if (FInplaceEdit && FInplaceEdit->GetVisible() && FInplaceEdit->HandleAllocated()) {
          FInplaceEdit->SelectAll();
          // The key was addressed to the grid, so it is passed on to the editor's window and not
          // handled here a second time.
          PostMessage(FInplaceEdit->GetHandle(), WM_CHAR, M.WParam, M.LParam);
          M.Result = 0;
          return;
        }
      }
      break;
    }
    case WM_TIMER:
      // The timer scrolls only during selection with the mouse; in other states the message goes
      // to the base class.
      if (M.WParam == kGridScrollTimer && FGridState == gsSelecting) {
        TPoint p;
        GetCursorPos(&p);
        // GetCursorPos gives screen coordinates, while the boundaries are relative to the client
        // area.
        p = ScreenToClient(p);
        TGridDrawInfo info;
        CalcDrawInfo(info);
        int dx = 0, dy = 0;
        // A pointer over the fixed cells or before them scrolls back, one past the last fully
        // visible cell scrolls on.
        if (p.x < info.Horz.FixedBoundary) dx = -1;
        if (p.x > info.Horz.FullVisBoundary) dx = 1;
        if (p.y < info.Vert.FixedBoundary) dy = -1;
        if (p.y > info.Vert.FullVisBoundary) dy = 1;
        if (dx || dy) TimedScroll(dx, dy);
        M.Result = 0;
        return;
      }
      break;
    case WM_SETCURSOR:
      // During a drag the cursor isn't chosen anew; only an idle grid checks whether the pointer
      // is on a line that can be dragged.
      if (LOWORD(M.LParam) == HTCLIENT && FGridState == gsNormal) {
        TPoint p;
        GetCursorPos(&p);
        p = ScreenToClient(p);
        TGridDrawInfo info;
        CalcDrawInfo(info);
        TGridState state = gsNormal;
        int index = -1, pos = 0, ofs = 0;
        CalcSizingState(p.x, p.y, state, index, pos, ofs, info);
        if (state != gsNormal) {
          ::SetCursor(CursorHandle(state == gsColSizing ? crHSplit : crVSplit));
          // A result of 1 stops further processing, which would otherwise set the normal cursor
          // again.
          M.Result = 1;
          return;
        }
      }
      break;
    case WM_SIZE:
      // The base class handles the new size first, then the range and the editor follow. The
      // return keeps the message from being dispatched twice.
      TCustomControl::Dispatch(M);
      UpdateScrollRange();
      UpdateEdit();
      return;
    case WM_CANCELMODE:
      // The scroll timer must end with the selection it serves. The base class still gets the
      // message afterwards.
      if (FGridState == gsSelecting && HandleAllocated()) KillTimer(GetHandle(), kGridScrollTimer);
      FGridState = gsNormal;
      break;
    default: break;
  }
  TCustomControl::Dispatch(M);
}
