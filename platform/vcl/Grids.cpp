// Grids: geometry, painting, the current cell and selection, scrolling,
// sizing and moving with the mouse, and the in-place editor.
#include "platform/vcl/Grids.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "platform/gdi/Gdi.h"
#include "platform/vcl/Forms.h"

ORV_COMPONENT_IMPL(TInplaceEdit, TCustomMaskEdit)
ORV_COMPONENT_IMPL(TCustomGrid, TCustomControl)
ORV_COMPONENT_IMPL(TDrawGrid, TCustomGrid)
ORV_COMPONENT_IMPL(TStringGrid, TDrawGrid)

namespace {

const Char kIndexOutOfRange[] = u"Gitterindex außerhalb des gültigen Bereichs";
const Char kFixedColTooBig[] = u"Die Anzahl der fixierten Spalten muß kleiner sein als die Spaltenanzahl";
const Char kFixedRowTooBig[] = u"Die Anzahl der fixierten Zeilen muß kleiner sein als die Zeilenanzahl";

// The timer that scrolls while a selecting drag is beyond the grid's edges.
constexpr UINT_PTR kScrollTimer = 1;
constexpr UINT kScrollTimerMs = 60;
// A column move starts when the mouse has left the pressed point by more than this.
constexpr int kMoveThreshold = 3;

TGridRect GridRect(TGridCoord A, TGridCoord B) {
  return TGridRect{std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

bool PointInGridRect(int Col, int Row, const TGridRect& R) {
  return Col >= R.Left && Col <= R.Right && Row >= R.Top && Row <= R.Bottom;
}

// The offset of cell Line on its axis; 0 when it does not show (also the
// offset of a first cell at the very start, as callers know).
int LinePos(const TGridAxisDrawInfo& A, int Line) {
  int result = 0;
  int start = 0;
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

// The first cell from which the cells up to Start fill the scrolling part of the axis.
int CalcMaxCell(const TGridAxisDrawInfo& A, int Start) {
  int result = Start;
  int line = A.GridExtent + A.EffectiveLineWidth;
  for (int i = Start; i >= A.FixedCellCount; --i) {
    const int extent = A.GetExtent(i);
    if (extent <= 0) continue;
    line -= extent + A.EffectiveLineWidth;
    if (line < A.FixedBoundary) {
      if (result == Start && A.GetExtent(Start) <= 0) result = i;
      break;
    }
    result = i;
  }
  return result;
}

}  // namespace

// ---- TInplaceEdit -------------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
  FGrid = dynamic_cast<TCustomGrid*>(AOwner);
  SetParentCtl3D(false);
  SetCtl3D(false);
  SetTabStop(false);
  SetBorderStyle(bsNone);
  FVisible = false;
}

void TInplaceEdit::CreateParams(TCreateParams& Params) {
  TCustomMaskEdit::CreateParams(Params);
  Params.Style |= WS_CLIPSIBLINGS;
}

void TInplaceEdit::Move(const TRect& Loc) {
  if (Loc.right <= Loc.left || Loc.bottom <= Loc.top) {
    Hide();
    return;
  }
  SetBoundsRect(Loc);
  BoundsChanged();
  SetVisible(true);
  if (FGrid && FGrid->Focused()) SetFocus();
}

void TInplaceEdit::BoundsChanged() {}

void TInplaceEdit::SetFocus() {
  if (FGrid && FGrid->Showing() && GetVisible() && CanFocus()) TCustomMaskEdit::SetFocus();
}

void TInplaceEdit::Hide() {
  if (!GetVisible()) return;
  const bool hadFocus = Focused();
  SetVisible(false);
  if (hadFocus && FGrid && FGrid->CanFocus()) FGrid->SetFocus();
}

void TInplaceEdit::Invalidate() {
  TCustomMaskEdit::Invalidate();
  if (FGrid && FGrid->HandleAllocated() && GetVisible()) {
    const TRect r = GetBoundsRect();
    ::InvalidateRect(FGrid->GetHandle(), &r, FALSE);
  }
}

void TInplaceEdit::UpdateContents() {
  if (!FGrid) return;
  FLoading = true;
  try {
    SetEditMask(String());
    SetText(String());
    SetEditMask(FGrid->GetEditMask(FGrid->GetCol(), FGrid->GetRow()));
    SetText(FGrid->GetEditText(FGrid->GetCol(), FGrid->GetRow()));
    SetMaxLength(FGrid->GetEditLimit());
  } catch (...) {
    FLoading = false;
    throw;
  }
  FLoading = false;
  FOriginalText = GetText();
  SetModified(false);
}

void TInplaceEdit::Change() {
  TCustomMaskEdit::Change();
}

void TInplaceEdit::SendToGrid(WORD& Key, TShiftState Shift) {
  if (FGrid) FGrid->KeyDown(Key, Shift);
  Key = 0;
}

void TInplaceEdit::KeyDown(WORD& Key, TShiftState Shift) {
  if (!FGrid) {
    TCustomMaskEdit::KeyDown(Key, Shift);
    return;
  }
  const bool forwardMovement = FGrid->GetOptions().Contains(goAlwaysShowEditor);
  const bool ctrl = Shift.Contains(ssCtrl);
  const int len = GetTextLen();
  const int selStart = GetSelStart();
  const int selEnd = selStart + GetSelLength();
  const bool rightSide = (selStart == 0 || selEnd == selStart) && selEnd == len;
  const bool leftSide = selStart == 0 && (selEnd == 0 || selEnd == len);
  switch (Key) {
    case VK_ESCAPE:
      // Back to the cell's text; the cell keeps what it had.
      FGrid->CancelEditor();
      Key = 0;
      return;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
      SendToGrid(Key, Shift);
      break;
    case VK_LEFT:
    case VK_HOME:
      if (forwardMovement && (ctrl || leftSide)) SendToGrid(Key, Shift);
      break;
    case VK_RIGHT:
    case VK_END:
      if (forwardMovement && (ctrl || rightSide)) SendToGrid(Key, Shift);
      break;
    case VK_TAB:
      if (!Shift.Contains(ssAlt)) SendToGrid(Key, Shift);
      break;
    case VK_DELETE:
      if (ctrl)
        SendToGrid(Key, Shift);
      else if (!FGrid->CanEditModify())
        Key = 0;
      break;
    default: break;
  }
  if (Key != 0) {
    if (FGrid->OnKeyDown) FGrid->OnKeyDown(FGrid, Key, Shift);
    if (Key != 0) TCustomMaskEdit::KeyDown(Key, Shift);
  }
}

void TInplaceEdit::KeyPress(Char& Key) {
  if (!FGrid) {
    TCustomMaskEdit::KeyPress(Key);
    return;
  }
  FGrid->KeyPress(Key);
  if (Key >= 32 && !FGrid->CanEditAcceptKey(Key)) {
    Key = 0;
    MessageBeep(0);
  }
  switch (Key) {
    case 9:
    case 27: Key = 0; break;
    case 13:
      if (GetSelStart() == 0 && GetSelLength() == GetTextLen())
        SetSelLength(0);
      else
        SelectAll();
      Key = 0;
      break;
    case 8:
    case 22:  // Ctrl+V
    case 24:  // Ctrl+X
      if (!FGrid->CanEditModify()) Key = 0;
      break;
    default:
      if (Key >= 32 && !FGrid->CanEditModify()) Key = 0;
      break;
  }
  if (Key != 0) TCustomMaskEdit::KeyPress(Key);
}

void TInplaceEdit::DblClick() {
  if (FGrid) FGrid->DblClick();
}

void TInplaceEdit::Dispatch(TMessage& M) {
  if (M.Msg == WM_GETDLGCODE) {
    M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    if (FGrid && FGrid->GetOptions().Contains(goTabs)) M.Result |= DLGC_WANTTAB;
    return;
  }
  TCustomMaskEdit::Dispatch(M);
}

// ---- TCustomGrid: setup and sizes ---------------------------------------------------

TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks, csClickEvents};
  FWidth = 320;
  FHeight = 120;
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
  FBrush->SetColor(FColor);
  FTopLeft = TGridCoord{FFixedCols, FFixedRows};
  FCurrent = FTopLeft;
  FAnchor = FCurrent;
}

TCustomGrid::~TCustomGrid() {
  // The editor is freed with the grid's other components, after this.
  if (FInplaceEdit) FInplaceEdit->FGrid = nullptr;
}

void TCustomGrid::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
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
  UpdateScrollRange();
}

void TCustomGrid::InvalidateLayout() {
  if (FUpdateCount > 0) return;
  Invalidate();
}

void TCustomGrid::ExtentsChanged(std::vector<int>& Extents, int Count) {
  if (!Extents.empty()) Extents.resize(static_cast<std::size_t>(Count), Extents.back());
}

void TCustomGrid::ChangeSize(int NewColCount, int NewRowCount) {
  const int oldCols = FColCount, oldRows = FRowCount;
  const TGridRect oldSel = GetSelection();
  FColCount = NewColCount;
  FRowCount = NewRowCount;
  if (FFixedCols >= FColCount) FFixedCols = FColCount - 1;
  if (FFixedRows >= FRowCount) FFixedRows = FRowCount - 1;
  if (!FColWidths.empty()) FColWidths.resize(static_cast<std::size_t>(FColCount), FDefaultColWidth);
  if (!FRowHeights.empty()) FRowHeights.resize(static_cast<std::size_t>(FRowCount), FDefaultRowHeight);
  if (!FTabStops.empty()) FTabStops.resize(static_cast<std::size_t>(FColCount), true);
  auto restrict = [&](TGridCoord& c) {
    c.X = std::clamp(c.X, FFixedCols, FColCount - 1);
    c.Y = std::clamp(c.Y, FFixedRows, FRowCount - 1);
  };
  restrict(FCurrent);
  restrict(FAnchor);
  restrict(FTopLeft);
  if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
  if (FInplaceCol >= FColCount || FInplaceRow >= FRowCount) FInplaceCol = FInplaceRow = -1;
  SizeChanged(oldCols, oldRows);
  (void)oldSel;
  UpdateScrollRange();
  InvalidateLayout();
  if (FEditorMode) UpdateEdit();
}

void TCustomGrid::SetColCount(int Value) {
  if (Value < 1) Value = 1;
  if (Value == FColCount) return;
  ChangeSize(Value, FRowCount);
}

void TCustomGrid::SetRowCount(int Value) {
  if (Value < 1) Value = 1;
  if (Value == FRowCount) return;
  ChangeSize(FColCount, Value);
}

void TCustomGrid::SetFixedCols(int Value) {
  if (Value == FFixedCols) return;
  if (Value < 0) throw EInvalidGridOperation(kIndexOutOfRange);
  if (Value >= FColCount) throw EInvalidGridOperation(kFixedColTooBig);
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
  if (Value < 0) throw EInvalidGridOperation(kIndexOutOfRange);
  if (Value >= FRowCount) throw EInvalidGridOperation(kFixedRowTooBig);
  FFixedRows = Value;
  FTopLeft = TGridCoord{FFixedCols, FFixedRows};
  FCurrent = FTopLeft;
  FAnchor = FCurrent;
  if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
  UpdateScrollRange();
  InvalidateLayout();
}

void TCustomGrid::SetFixedColor(TColor Value) {
  if (Value == FFixedColor) return;
  FFixedColor = Value;
  InvalidateLayout();
}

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

int TCustomGrid::GetColWidths(int Index) const {
  if (FColWidths.empty() || Index < 0 || Index >= static_cast<int>(FColWidths.size())) return FDefaultColWidth;
  return FColWidths[static_cast<std::size_t>(Index)];
}

int TCustomGrid::GetRowHeights(int Index) const {
  if (FRowHeights.empty() || Index < 0 || Index >= static_cast<int>(FRowHeights.size())) return FDefaultRowHeight;
  return FRowHeights[static_cast<std::size_t>(Index)];
}

void TCustomGrid::SetColWidths(int Index, int Value) {
  if (Index < 0 || Index >= FColCount) throw EInvalidGridOperation(kIndexOutOfRange);
  if (Value < -1) Value = -1;
  if (FColWidths.empty()) FColWidths.assign(static_cast<std::size_t>(FColCount), FDefaultColWidth);
  if (FColWidths[static_cast<std::size_t>(Index)] == Value) return;
  FColWidths[static_cast<std::size_t>(Index)] = Value;
  ColWidthsChanged();
}

void TCustomGrid::SetRowHeights(int Index, int Value) {
  if (Index < 0 || Index >= FRowCount) throw EInvalidGridOperation(kIndexOutOfRange);
  if (Value < -1) Value = -1;
  if (FRowHeights.empty()) FRowHeights.assign(static_cast<std::size_t>(FRowCount), FDefaultRowHeight);
  if (FRowHeights[static_cast<std::size_t>(Index)] == Value) return;
  FRowHeights[static_cast<std::size_t>(Index)] = Value;
  RowHeightsChanged();
}

bool TCustomGrid::GetTabStops(int Index) const {
  if (FTabStops.empty() || Index < 0 || Index >= static_cast<int>(FTabStops.size())) return true;
  return FTabStops[static_cast<std::size_t>(Index)];
}

void TCustomGrid::SetTabStops(int Index, bool Value) {
  if (Index < 0 || Index >= FColCount) throw EInvalidGridOperation(kIndexOutOfRange);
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
  if (Value.Contains(goRowSelect)) Value.Exclude(goAlwaysShowEditor);
  FOptions = Value;
  if (!FEditorMode) {
    if (FOptions.Contains(goAlwaysShowEditor))
      ShowEditor();
  } else if (!FOptions.Contains(goEditing) || FOptions.Contains(goRowSelect)) {
    HideEditor();
  }
  if (FOptions.Contains(goRowSelect)) {
    FCurrent.X = FFixedCols;
    FAnchor.X = FColCount - 1;
  }
  UpdateScrollRange();
  InvalidateLayout();
}

void TCustomGrid::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomGrid::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  if (HandleAllocated()) RecreateWnd();
}

// The editor moves with its cell and keeps what was typed.
void TCustomGrid::ColWidthsChanged() {
  UpdateScrollRange();
  InvalidateLayout();
  UpdateEdit();
}

void TCustomGrid::RowHeightsChanged() {
  UpdateScrollRange();
  InvalidateLayout();
  UpdateEdit();
}

void TCustomGrid::BeginUpdate() {
  if (FUpdateCount++ == 0 && HandleAllocated()) SendMessage(GetHandle(), WM_SETREDRAW, 0, 0);
}

void TCustomGrid::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && HandleAllocated()) {
    SendMessage(GetHandle(), WM_SETREDRAW, 1, 0);
    UpdateScrollRange();
    Invalidate();
  }
}

// ---- geometry ---------------------------------------------------------------------

void TCustomGrid::CalcFixedInfo(TGridDrawInfo& DrawInfo) {
  auto fixedAxis = [&](TGridAxisDrawInfo& a, TGridOptions lines, int fixedCount, int firstCell, int cellCount,
                       std::function<int(int)> extent) {
    a.EffectiveLineWidth = (FOptions * lines).Empty() ? 0 : FGridLineWidth;
    a.GetExtent = std::move(extent);
    a.FixedBoundary = 0;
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

void TCustomGrid::CalcAxis(TGridAxisDrawInfo& A, int UseExtent) {
  A.GridExtent = UseExtent;
  A.GridBoundary = A.FixedBoundary;
  A.FullVisBoundary = A.FixedBoundary;
  A.LastFullVisibleCell = A.FirstGridCell;
  for (int i = A.FirstGridCell; i < A.GridCellCount; ++i) {
    A.GridBoundary += A.GetExtent(i) + A.EffectiveLineWidth;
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
  if (c.X < 0 || c.Y < 0) return TGridCoord{-1, -1};
  return c;
}

TRect TCustomGrid::GridRectToScreenRect(const TGridRect& R, bool IncludeLine) {
  TRect screen{};
  if (R.Left > R.Right || R.Top > R.Bottom) return screen;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  if (R.Left > info.Horz.LastFullVisibleCell + 1 || R.Top > info.Vert.LastFullVisibleCell + 1) return screen;
  auto axis = [&](const TGridAxisDrawInfo& A, int lo, int hi, LONG& outLo, LONG& outHi) {
    if (lo >= A.FixedCellCount && lo < A.FirstGridCell) {
      if (hi < A.FirstGridCell) return false;
      lo = A.FirstGridCell;
    }
    if (hi > A.LastFullVisibleCell) {
      hi = A.LastFullVisibleCell;
      if (hi < A.GridCellCount - 1) ++hi;
      if (LinePos(A, hi) == 0) --hi;
    }
    if (hi < lo) return false;
    int a = LinePos(A, lo);
    int b = LinePos(A, hi);
    if (b == 0)
      b = a + A.GetExtent(lo);
    else
      b += A.GetExtent(hi);
    if (b > A.GridExtent) b = A.GridExtent;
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
  if (r.right > r.left && r.bottom > r.top) ::InvalidateRect(GetHandle(), &r, FALSE);
}

void TCustomGrid::InvalidateCell(int ACol, int ARow) { InvalidateRect(TGridRect{ACol, ARow, ACol, ARow}); }
void TCustomGrid::InvalidateCol(int ACol) { InvalidateRect(TGridRect{ACol, 0, ACol, FRowCount - 1}); }
void TCustomGrid::InvalidateRow(int ARow) { InvalidateRect(TGridRect{0, ARow, FColCount - 1, ARow}); }

void TCustomGrid::InvalidateEditor() {
  FInplaceCol = -1;
  FInplaceRow = -1;
  UpdateEdit();
}

// ---- current cell, selection and scrolling -----------------------------------------

TGridRect TCustomGrid::GetSelection() const { return GridRect(FCurrent, FAnchor); }

void TCustomGrid::SetSelection(const TGridRect& Value) {
  const TGridRect old = GetSelection();
  FAnchor = TGridCoord{Value.Left, Value.Top};
  FCurrent = TGridCoord{Value.Right, Value.Bottom};
  SelectionMoved(old);
}

void TCustomGrid::SelectionMoved(const TGridRect& OldSel) {
  if (!HandleAllocated()) return;
  InvalidateRect(OldSel);
  InvalidateRect(GetSelection());
}

bool TCustomGrid::SelectCell(int ACol, int ARow) {
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, ACol, ARow, can);
  return can;
}

void TCustomGrid::MoveCurrent(int ACol, int ARow, bool MoveAnchor, bool Show) {
  if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount) throw EInvalidGridOperation(kIndexOutOfRange);
  if (!SelectCell(ACol, ARow)) return;
  const TGridRect old = GetSelection();
  FCurrent = TGridCoord{ACol, ARow};
  if (!FOptions.Contains(goAlwaysShowEditor)) HideEditor();
  if (MoveAnchor || !FOptions.Contains(goRangeSelect)) {
    FAnchor = FCurrent;
    if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
  }
  if (FOptions.Contains(goRowSelect)) FCurrent.X = FFixedCols;
  if (Show) ClampInView(FCurrent);
  SelectionMoved(old);
}

void TCustomGrid::MoveColRow(int ACol, int ARow, bool MoveAnchor, bool Show) {
  MoveCurrent(ACol, ARow, MoveAnchor, Show);
}

void TCustomGrid::MoveAnchor(const TGridCoord& NewAnchor) {
  if (!FOptions.Contains(goRangeSelect)) {
    MoveCurrent(NewAnchor.X, NewAnchor.Y, true, true);
    return;
  }
  const TGridRect old = GetSelection();
  FAnchor = NewAnchor;
  if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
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
      const int range = std::max(0, maxTopLeft - fixed);
      SCROLLINFO si{};
      si.cbSize = sizeof(si);
      si.fMask = SIF_RANGE | SIF_POS;
      si.nMin = 0;
      si.nMax = range;
      si.nPos = std::clamp(pos - fixed, 0, range);
      SetScrollInfo(GetHandle(), which, &si, TRUE);
      const bool shown = (GetWindowLong(GetHandle(), GWL_STYLE) & (which == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
      if (shown != (range > 0)) {
        ShowScrollBar(GetHandle(), which, range > 0);
        changed = true;
      }
    };
    bar(SB_HORZ, FScrollBars == ssHorizontal || FScrollBars == ssBoth, FFixedCols, MaxTopLeftX(), FTopLeft.X);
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
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) SetScrollPos(GetHandle(), SB_HORZ, FTopLeft.X - FFixedCols, TRUE);
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) SetScrollPos(GetHandle(), SB_VERT, FTopLeft.Y - FFixedRows, TRUE);
}

void TCustomGrid::ModifyScrollBar(int ScrollBar, int ScrollCode, int Pos) {
  const bool horz = ScrollBar == SB_HORZ;
  const int fixed = horz ? FFixedCols : FFixedRows;
  const int maxTopLeft = std::max(fixed, horz ? MaxTopLeftX() : MaxTopLeftY());
  const int current = horz ? FTopLeft.X : FTopLeft.Y;
  int page = horz ? GetVisibleColCount() : GetVisibleRowCount();
  page = std::max(1, page);
  int target = current;
  switch (ScrollCode) {
    case SB_LINEUP: target = current - 1; break;
    case SB_LINEDOWN: target = current + 1; break;
    case SB_PAGEUP: target = current - page; break;
    case SB_PAGEDOWN: target = current + page; break;
    case SB_THUMBPOSITION: target = fixed + Pos; break;
    case SB_THUMBTRACK:
      if (FOptions.Contains(goThumbTracking)) target = fixed + Pos;
      break;
    case SB_TOP: target = fixed; break;
    case SB_BOTTOM: target = maxTopLeft; break;
    default: return;
  }
  target = std::clamp(target, fixed, maxTopLeft);
  if (horz)
    MoveTopLeft(target, FTopLeft.Y);
  else
    MoveTopLeft(FTopLeft.X, target);
}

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
  if (left == FTopLeft.X && top == FTopLeft.Y) return;
  MoveTopLeft(left, top);
  if (FOptions.Contains(goRangeSelect))
    MoveAnchor(anchor);
  else
    MoveCurrent(anchor.X, anchor.Y, true, false);
}

// ---- the editor -------------------------------------------------------------------

TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

bool TCustomGrid::CanEditShow() {
  const TGridOptions editing = FOptions * TGridOptions{goRowSelect, goEditing};
  if (!(editing == TGridOptions{goEditing}) || !FEditorMode || !HandleAllocated()) return false;
  return FOptions.Contains(goAlwaysShowEditor) || Focused() || (FInplaceEdit && FInplaceEdit->Focused());
}

void TCustomGrid::UpdateText() {
  if (FInplaceEdit && FInplaceCol != -1 && FInplaceRow != -1)
    SetEditText(FInplaceCol, FInplaceRow, FInplaceEdit->GetText());
}

void TCustomGrid::UpdateEdit() {
  if (!CanEditShow()) return;
  auto load = [&] {
    FInplaceCol = FCurrent.X;
    FInplaceRow = FCurrent.Y;
    FInplaceEdit->UpdateContents();
    FInplaceEdit->SelectAll();
  };
  if (!FInplaceEdit) {
    FInplaceEdit = CreateEditor();
    FInplaceEdit->FGrid = this;
    FInplaceEdit->SetParent(this);
    load();
  } else if (FCurrent.X != FInplaceCol || FCurrent.Y != FInplaceRow) {
    HideEdit();
    load();
  }
  if (CanEditShow()) FInplaceEdit->Move(CellRect(FCurrent.X, FCurrent.Y));
}

void TCustomGrid::HideEdit() {
  if (!FInplaceEdit) return;
  try {
    UpdateText();
  } catch (...) {
    FInplaceCol = FInplaceRow = -1;
    FInplaceEdit->Hide();
    throw;
  }
  FInplaceCol = FInplaceRow = -1;
  FInplaceEdit->Hide();
}

void TCustomGrid::ShowEditor() {
  FEditorMode = true;
  UpdateEdit();
}

void TCustomGrid::HideEditor() {
  FEditorMode = false;
  HideEdit();
}

void TCustomGrid::CancelEditor() {
  if (!FInplaceEdit) return;
  FInplaceEdit->SetText(FInplaceEdit->GetOriginalText());
  FInplaceEdit->SelectAll();
  if (FOptions.Contains(goAlwaysShowEditor)) return;
  // The cell keeps its text: nothing is written back.
  FInplaceCol = FInplaceRow = -1;
  FEditorMode = false;
  FInplaceEdit->Hide();
}

void TCustomGrid::SetEditorMode(bool Value) {
  if (!Value) {
    HideEditor();
    return;
  }
  ShowEditor();
}

// ---- painting ---------------------------------------------------------------------

void TCustomGrid::DrawCells(int ACol, int ARow, int StartX, int StartY, int StopX, int StopY, TColor Color,
                            TGridDrawState IncludeDrawState, const TGridDrawInfo& DrawInfo) {
  TCanvas* canvas = GetCanvas();
  const TGridRect sel = GetSelection();
  const bool focused = Focused() || (FInplaceEdit && FInplaceEdit->Focused());
  TRect where;
  where.top = StartY;
  for (int row = ARow; where.top < StopY && row < FRowCount; ++row) {
    where.left = StartX;
    where.bottom = where.top + GetRowHeights(row);
    for (int col = ACol; where.left < StopX && col < FColCount; ++col) {
      where.right = where.left + GetColWidths(col);
      if (where.right > where.left && where.bottom > where.top && RectVisible(canvas->GetHandle(), &where)) {
        TGridDrawState state = IncludeDrawState;
        if (focused && row == FCurrent.Y && col == FCurrent.X) state.Include(gdFocused);
        if (PointInGridRect(col, row, sel)) state.Include(gdSelected);
        if (!state.Contains(gdFocused) || !FOptions.Contains(goEditing) || !FEditorMode) {
          if (FDefaultDrawing) {
            canvas->SetFont(GetFont());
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
        x += GetColWidths(c);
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
  lines(fixedH, fixedV, 0, 0, Rect(0, 0, H.FixedBoundary, V.FixedBoundary), clBlack);
  lines(fixedH, fixedV, FTopLeft.X, 0, Rect(H.FixedBoundary, 0, H.GridBoundary, V.FixedBoundary), clBlack);
  lines(fixedH, fixedV, 0, FTopLeft.Y, Rect(0, V.FixedBoundary, H.FixedBoundary, V.GridBoundary), clBlack);
  lines(FOptions.Contains(goHorzLine), FOptions.Contains(goVertLine), FTopLeft.X, FTopLeft.Y,
        Rect(H.FixedBoundary, V.FixedBoundary, H.GridBoundary, V.GridBoundary), clSilver);

  DrawCells(0, 0, 0, 0, H.FixedBoundary, V.FixedBoundary, FFixedColor, TGridDrawState{gdFixed}, info);
  DrawCells(FTopLeft.X, 0, H.FixedBoundary, 0, H.GridBoundary, V.FixedBoundary, FFixedColor,
            TGridDrawState{gdFixed}, info);
  DrawCells(0, FTopLeft.Y, 0, V.FixedBoundary, H.FixedBoundary, V.GridBoundary, FFixedColor,
            TGridDrawState{gdFixed}, info);
  DrawCells(FTopLeft.X, FTopLeft.Y, H.FixedBoundary, V.FixedBoundary, H.GridBoundary, V.GridBoundary, GetColor(),
            TGridDrawState{}, info);

  if (FOptions.Contains(goRowSelect) && FDefaultDrawing && Focused()) {
    const TRect focus = GridRectToScreenRect(GetSelection(), false);
    canvas->DrawFocusRect(focus);
  }
  // The area that no cell covers.
  canvas->GetBrush()->SetColor(GetColor());
  if (H.GridBoundary < H.GridExtent) canvas->FillRect(Rect(H.GridBoundary, 0, H.GridExtent, V.GridBoundary));
  if (V.GridBoundary < V.GridExtent) canvas->FillRect(Rect(0, V.GridBoundary, H.GridExtent, V.GridExtent));
  if (FGridState == gsColSizing || FGridState == gsRowSizing) DrawSizingLine(info);
}

void TCustomGrid::DrawSizingLine(const TGridDrawInfo& DrawInfo) {
  if (!HandleAllocated()) return;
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
  SelectObject(dc, oldPen);
  SetROP2(dc, oldRop);
  ReleaseDC(GetHandle(), dc);
}

// ---- keys -------------------------------------------------------------------------

void TCustomGrid::KeyDown(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0) return;
  if (!CanGridAcceptKey(Key, Shift)) {
    Key = 0;
    return;
  }
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const bool rowSelect = FOptions.Contains(goRowSelect);
  const int pageWidth = std::max(1, info.Horz.LastFullVisibleCell - FTopLeft.X);
  const int pageHeight = std::max(1, info.Vert.LastFullVisibleCell - FTopLeft.Y);
  TGridCoord cur = FCurrent;
  TGridCoord topLeft = FTopLeft;
  bool handled = true;
  if (Shift.Contains(ssCtrl)) {
    switch (Key) {
      case VK_UP: --topLeft.Y; break;
      case VK_DOWN: ++topLeft.Y; break;
      case VK_LEFT:
        if (!rowSelect) {
          cur.X -= pageWidth;
          topLeft.X -= pageWidth;
        }
        break;
      case VK_RIGHT:
        if (!rowSelect) {
          cur.X += pageWidth;
          topLeft.X += pageWidth;
        }
        break;
      case VK_PRIOR: cur.Y = FTopLeft.Y; break;
      case VK_NEXT: cur.Y = info.Vert.LastFullVisibleCell; break;
      case VK_HOME:
        cur.X = FFixedCols;
        cur.Y = FFixedRows;
        break;
      case VK_END:
        cur.X = FColCount - 1;
        cur.Y = FRowCount - 1;
        break;
      default: handled = false; break;
    }
  } else {
    switch (Key) {
      case VK_UP: --cur.Y; break;
      case VK_DOWN: ++cur.Y; break;
      case VK_LEFT:
        if (rowSelect)
          --topLeft.X;
        else
          --cur.X;
        break;
      case VK_RIGHT:
        if (rowSelect)
          ++topLeft.X;
        else
          ++cur.X;
        break;
      case VK_NEXT:
        cur.Y += pageHeight;
        topLeft.Y += pageHeight;
        break;
      case VK_PRIOR:
        cur.Y -= pageHeight;
        topLeft.Y -= pageHeight;
        break;
      case VK_HOME:
        if (rowSelect)
          cur.Y = FFixedRows;
        else
          cur.X = FFixedCols;
        break;
      case VK_END:
        if (rowSelect)
          cur.Y = FRowCount - 1;
        else
          cur.X = FColCount - 1;
        break;
      case VK_TAB:
        if (Shift.Contains(ssAlt) || !FOptions.Contains(goTabs)) {
          handled = false;
          break;
        }
        // To the next (previous) column with a tab stop, wrapping at the row's ends.
        for (int guard = 0; guard < FColCount * FRowCount; ++guard) {
          if (Shift.Contains(ssShift)) {
            if (--cur.X < FFixedCols) {
              cur.X = FColCount - 1;
              if (--cur.Y < FFixedRows) cur.Y = FRowCount - 1;
            }
          } else if (++cur.X >= FColCount) {
            cur.X = FFixedCols;
            if (++cur.Y >= FRowCount) cur.Y = FFixedRows;
          }
          if (GetTabStops(cur.X) || cur.X == FCurrent.X) break;
        }
        Shift = TShiftState{};
        break;
      case VK_F2: SetEditorMode(true); break;
      default: handled = false; break;
    }
  }
  if (!handled) return;
  const int maxLeft = std::max(FFixedCols, CalcMaxCell(info.Horz, FColCount - 1));
  const int maxTop = std::max(FFixedRows, CalcMaxCell(info.Vert, FRowCount - 1));
  topLeft.X = std::clamp(topLeft.X, FFixedCols, maxLeft);
  topLeft.Y = std::clamp(topLeft.Y, FFixedRows, maxTop);
  if (topLeft.X != FTopLeft.X || topLeft.Y != FTopLeft.Y) MoveTopLeft(topLeft.X, topLeft.Y);
  cur.X = std::clamp(cur.X, FFixedCols, FColCount - 1);
  cur.Y = std::clamp(cur.Y, FFixedRows, FRowCount - 1);
  if (cur.X != FCurrent.X || cur.Y != FCurrent.Y) {
    MoveCurrent(cur.X, cur.Y, !Shift.Contains(ssShift), true);
    UpdateEdit();
    Click();
  }
  Key = 0;
}

void TCustomGrid::KeyPress(Char& Key) {
  TCustomControl::KeyPress(Key);
  if (Key == 13 && !FOptions.Contains(goAlwaysShowEditor)) {
    if (FEditorMode)
      HideEditor();
    else
      ShowEditor();
    Key = 0;
  }
}

bool TCustomGrid::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  return WheelDelta < 0 ? DoMouseWheelDown(Shift, MousePos) : DoMouseWheelUp(Shift, MousePos);
}

bool TCustomGrid::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  if (FCurrent.Y < FRowCount - 1) {
    MoveCurrent(FCurrent.X, FCurrent.Y + 1, true, true);
    UpdateEdit();
    Click();
  }
  return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  if (FCurrent.Y > FFixedRows) {
    MoveCurrent(FCurrent.X, FCurrent.Y - 1, true, true);
    UpdateEdit();
    Click();
  }
  return true;
}

void TCustomGrid::DoEnter() {
  TCustomControl::DoEnter();
  InvalidateCell(FCurrent.X, FCurrent.Y);
  // An editor left open (or always shown) comes back with the focus.
  if (FOptions.Contains(goAlwaysShowEditor) && FOptions.Contains(goEditing)) FEditorMode = true;
  UpdateEdit();
}

void TCustomGrid::DoExit() {
  TCustomControl::DoExit();
  InvalidateCell(FCurrent.X, FCurrent.Y);
}

// ---- the mouse --------------------------------------------------------------------

void TCustomGrid::CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                                  TGridDrawInfo& FixedInfo) {
  State = gsNormal;
  Index = -1;
  if (!FOptions.Contains(goColSizing) && !FOptions.Contains(goRowSizing)) return;
  const TRect client = GetClientRect();
  FixedInfo.Vert.GridExtent = client.Height();
  FixedInfo.Horz.GridExtent = client.Width();
  // A line counts within a band of at least 7 pixels around it.
  auto axisState = [&](const TGridAxisDrawInfo& A, int pos, TGridState newState) {
    int range = A.EffectiveLineWidth;
    int back = 0;
    if (range < 7) {
      range = 7;
      back = (range - A.EffectiveLineWidth) / 2;
    }
    int line = A.FixedBoundary;
    for (int i = A.FirstGridCell; i < A.GridCellCount; ++i) {
      line += A.GetExtent(i);
      if (line > A.GridBoundary) break;
      if (pos >= line - back && pos <= line - back + range) {
        State = newState;
        SizingPos = line;
        SizingOfs = line - pos;
        Index = i;
        return;
      }
      line += A.EffectiveLineWidth;
    }
    if (A.GridBoundary == A.GridExtent && pos >= A.GridExtent - back && pos <= A.GridExtent) {
      State = newState;
      SizingPos = A.GridExtent;
      SizingOfs = A.GridExtent - pos;
      Index = A.LastFullVisibleCell + 1;
    }
  };
  if (X > FixedInfo.Horz.FixedBoundary && FOptions.Contains(goColSizing)) {
    if (Y >= FixedInfo.Vert.FixedBoundary) return;
    axisState(FixedInfo.Horz, X, gsColSizing);
  } else if (Y > FixedInfo.Vert.FixedBoundary && FOptions.Contains(goRowSizing)) {
    if (X >= FixedInfo.Horz.FixedBoundary) return;
    axisState(FixedInfo.Vert, Y, gsRowSizing);
  }
}

bool TCustomGrid::Sizing(int X, int Y) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TGridState state = gsNormal;
  int index = -1, pos = 0, ofs = 0;
  CalcSizingState(X, Y, state, index, pos, ofs, info);
  return state != gsNormal;
}

void TCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (CanFocus()) {
    SetFocus();
    if (!Focused() && !(FInplaceEdit && FInplaceEdit->Focused())) {
      SetMouseCapture(false);
      return;
    }
  }
  if (Button == mbLeft && Shift.Contains(ssDouble)) {
    DblClick();
  } else if (Button == mbLeft) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    CalcSizingState(X, Y, FGridState, FSizingIndex, FSizingPos, FSizingOfs, info);
    if (FGridState != gsNormal) {
      DrawSizingLine(info);
    } else {
      const TGridCoord hit{CalcCoord(info.Horz, X), CalcCoord(info.Vert, Y)};
      FHitTest = hit;
      if (hit.X >= FFixedCols && hit.Y >= FFixedRows) {
        if (FOptions.Contains(goEditing)) {
          if (hit.X == FCurrent.X && hit.Y == FCurrent.Y) {
            ShowEditor();
          } else {
            MoveCurrent(hit.X, hit.Y, true, true);
            UpdateEdit();
          }
          Click();
        } else {
          if (Shift.Contains(ssShift))
            MoveAnchor(hit);
          else
            MoveCurrent(hit.X, hit.Y, true, true);
          // A drag selects from the pressed cell on, unless SelectCell refused it.
          if (Shift.Contains(ssShift) || (FCurrent.X == hit.X && FCurrent.Y == hit.Y) ||
              (FOptions.Contains(goRowSelect) && FCurrent.Y == hit.Y)) {
            FGridState = gsSelecting;
            if (HandleAllocated()) SetTimer(GetHandle(), kScrollTimer, kScrollTimerMs, nullptr);
          }
        }
      } else if (FOptions.Contains(goColMoving) && hit.Y >= 0 && hit.Y < FFixedRows && hit.X >= FFixedCols) {
        FMoveIndex = hit.X;
        FMovePos = hit.X;
        FMoveStarted = false;
        FMoveStart = TPoint{X, Y};
        FGridState = gsColMoving;
      }
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomGrid::MouseMove(TShiftState Shift, int X, int Y) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  switch (FGridState) {
    case gsSelecting: {
      const TGridCoord hit{CalcCoord(info.Horz, X), CalcCoord(info.Vert, Y)};
      if (hit.X >= FFixedCols && hit.Y >= FFixedRows && hit.X <= info.Horz.LastFullVisibleCell + 1 &&
          hit.Y <= info.Vert.LastFullVisibleCell + 1 && (hit.X != FAnchor.X || hit.Y != FAnchor.Y))
        MoveAnchor(hit);
      break;
    }
    case gsColMoving: {
      if (!FMoveStarted && std::abs(X - FMoveStart.x) <= kMoveThreshold && std::abs(Y - FMoveStart.y) <= kMoveThreshold)
        break;
      FMoveStarted = true;
      const int col = CalcCoord(info.Horz, std::clamp(X, 0, std::max(0, info.Horz.GridBoundary - 1)));
      if (col >= FFixedCols) {
        FMovePos = col;
        ClampInView(TGridCoord{col, FTopLeft.Y});
      }
      break;
    }
    case gsColSizing:
    case gsRowSizing:
      DrawSizingLine(info);
      FSizingPos = (FGridState == gsRowSizing ? Y : X) + FSizingOfs;
      DrawSizingLine(info);
      break;
    default: break;
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TGridState state = FGridState;
  FGridState = gsNormal;
  try {
    switch (state) {
      case gsSelecting:
        FGridState = gsSelecting;
        MouseMove(Shift, X, Y);
        FGridState = gsNormal;
        if (HandleAllocated()) KillTimer(GetHandle(), kScrollTimer);
        UpdateEdit();
        Click();
        break;
      case gsColSizing:
      case gsRowSizing: {
        TGridDrawInfo info;
        CalcDrawInfo(info);
        FGridState = state;
        DrawSizingLine(info);  // XOR away the last line
        FGridState = gsNormal;
        const TGridAxisDrawInfo& A = state == gsColSizing ? info.Horz : info.Vert;
        // The new size: from the start of the sized cell to the line.
        int start = 0;
        if (FSizingIndex < A.FixedCellCount) {
          for (int i = 0; i < FSizingIndex; ++i) start += A.GetExtent(i) + A.EffectiveLineWidth;
        } else {
          start = A.FixedBoundary;
          for (int i = A.FirstGridCell; i < FSizingIndex; ++i) start += A.GetExtent(i) + A.EffectiveLineWidth;
        }
        const int size = FSizingPos - start;
        const int count = state == gsColSizing ? FColCount : FRowCount;
        if (size > 1 && FSizingIndex >= 0 && FSizingIndex < count) {
          if (state == gsColSizing)
            SetColWidths(FSizingIndex, size);
          else
            SetRowHeights(FSizingIndex, size);
        }
        break;
      }
      case gsColMoving:
        if (FMoveStarted && FMoveIndex != FMovePos) MoveColumn(FMoveIndex, FMovePos);
        FMoveStarted = false;
        break;
      default: break;
    }
  } catch (...) {
    FGridState = gsNormal;
    throw;
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TCustomGrid::MoveColumn(int FromIndex, int ToIndex) {
  if (FromIndex == ToIndex) return;
  if (FromIndex < 0 || ToIndex < 0 || FromIndex >= FColCount || ToIndex >= FColCount)
    throw EInvalidGridOperation(kIndexOutOfRange);
  const bool editing = FEditorMode;
  if (editing) HideEdit();
  auto moveItem = [&](auto& v) {
    if (v.empty()) return;
    const typename std::decay_t<decltype(v)>::value_type item = v[static_cast<std::size_t>(FromIndex)];
    v.erase(v.begin() + FromIndex);
    v.insert(v.begin() + ToIndex, item);
  };
  moveItem(FColWidths);
  moveItem(FTabStops);
  // The current column travels with its cell.
  auto follow = [&](int& c) {
    if (c == FromIndex)
      c = ToIndex;
    else if (FromIndex < c && c <= ToIndex)
      --c;
    else if (ToIndex <= c && c < FromIndex)
      ++c;
  };
  follow(FCurrent.X);
  follow(FAnchor.X);
  ColumnMoved(FromIndex, ToIndex);
  ColWidthsChanged();
  InvalidateLayout();
  if (editing) UpdateEdit();
}

void TCustomGrid::ColumnMoved(int FromIndex, int ToIndex) {}

// ---- messages ---------------------------------------------------------------------

void TCustomGrid::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_GETDLGCODE:
      M.Result = DLGC_WANTARROWS;
      if (FOptions.Contains(goRowSelect)) return;
      if (FOptions.Contains(goTabs)) M.Result |= DLGC_WANTTAB;
      if (FOptions.Contains(goEditing)) M.Result |= DLGC_WANTCHARS;
      return;
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (GetFocus() != GetHandle() && CanFocus()) SetFocus();
      ModifyScrollBar(M.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(M.WParam), static_cast<short>(HIWORD(M.WParam)));
      M.Result = 0;
      return;
    case WM_CHAR: {
      const Char ch = static_cast<Char>(M.WParam);
      if (FOptions.Contains(goEditing) && !FOptions.Contains(goRowSelect) && (ch == 8 || ch >= 32)) {
        // Typing on the grid opens the editor with the text selected, so
        // the key replaces it.
        ShowEditor();
        if (FInplaceEdit && FInplaceEdit->GetVisible() && FInplaceEdit->HandleAllocated()) {
          FInplaceEdit->SelectAll();
          PostMessage(FInplaceEdit->GetHandle(), WM_CHAR, M.WParam, M.LParam);
          M.Result = 0;
          return;
        }
      }
      break;
    }
    case WM_TIMER:
      if (M.WParam == kScrollTimer && FGridState == gsSelecting) {
        TPoint p;
        GetCursorPos(&p);
        p = ScreenToClient(p);
        TGridDrawInfo info;
        CalcDrawInfo(info);
        int dx = 0, dy = 0;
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
          M.Result = 1;
          return;
        }
      }
      break;
    case WM_SIZE:
      TCustomControl::Dispatch(M);
      UpdateScrollRange();
      UpdateEdit();
      return;
    case WM_CANCELMODE:
      if (FGridState == gsSelecting && HandleAllocated()) KillTimer(GetHandle(), kScrollTimer);
      FGridState = gsNormal;
      break;
    default: break;
  }
  TCustomControl::Dispatch(M);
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
  FCells.assign(static_cast<std::size_t>(GetRowCount()), std::vector<String>(static_cast<std::size_t>(GetColCount())));
}

void TStringGrid::SizeChanged(int OldColCount, int OldRowCount) {
  FCells.resize(static_cast<std::size_t>(GetRowCount()));
  for (auto& row : FCells) row.resize(static_cast<std::size_t>(GetColCount()));
}

String TStringGrid::GetCells(int ACol, int ARow) const {
  if (ACol < 0 || ARow < 0 || ARow >= static_cast<int>(FCells.size()) ||
      ACol >= static_cast<int>(FCells[static_cast<std::size_t>(ARow)].size()))
    return String();
  return FCells[static_cast<std::size_t>(ARow)][static_cast<std::size_t>(ACol)];
}

void TStringGrid::SetCells(int ACol, int ARow, const String& Value) {
  if (ACol < 0 || ARow < 0 || ACol >= GetColCount() || ARow >= GetRowCount())
    throw EInvalidGridOperation(kIndexOutOfRange);
  FCells[static_cast<std::size_t>(ARow)][static_cast<std::size_t>(ACol)] = Value;
  InvalidateCell(ACol, ARow);
}

void TStringGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  if (GetDefaultDrawing()) GetCanvas()->TextRect(ARect, ARect.left + 2, ARect.top + 2, GetCells(ACol, ARow));
  TDrawGrid::DrawCell(ACol, ARow, ARect, AState);
}

void TStringGrid::ColumnMoved(int FromIndex, int ToIndex) {
  for (auto& row : FCells) {
    String item = row[static_cast<std::size_t>(FromIndex)];
    row.erase(row.begin() + FromIndex);
    row.insert(row.begin() + ToIndex, item);
  }
  TDrawGrid::ColumnMoved(FromIndex, ToIndex);
}

String TStringGrid::GetEditText(int ACol, int ARow) {
  String value = GetCells(ACol, ARow);
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
  return value;
}

void TStringGrid::SetEditText(int ACol, int ARow, const String& Value) {
  if (GetCells(ACol, ARow) != Value) SetCells(ACol, ARow, Value);
  TDrawGrid::SetEditText(ACol, ARow, Value);
}
