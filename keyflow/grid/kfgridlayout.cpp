// The grid's layout and its record window: row heights, the data link's
// buffer sized to the visible rows, the current row following the active
// record, the vertical scroll bar driven by the record number, and the
// reactions to the data set opening, changing and scrolling.
#include <algorithm>
#include <cstdlib>

#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/gdi/Gdi.h"

namespace {

// The grid's own flag for the length of a scope, restored on every exit.
struct FlagScope {
  bool& flag;
  bool saved;
  // The old value is read in the initializer list, before the body overwrites the flag, so nested
  // scopes on one flag unwind in the right order.
  FlagScope(bool& f, bool value) : flag(f), saved(f) { flag = value; }
  ~FlagScope() { flag = saved; }
};

bool IsDesigning(const TComponent* c) { return c->ComponentState().Contains(csDesigning); }

// Two bookmarks stand for different records; a comparison result of 2 (the
// data set cannot order them) counts as the same record unless asked otherwise.
bool BookmarksDiffer(const TDataSet* dataSet, const TBookmark& a, const TBookmark& b, bool altMethod) {
  const int c = kfCompareBookmarks(dataSet, a, b);
  return c != 0 && (altMethod || c != 2);
}

}  // namespace

// ---- layout

void TkfCustomDBGrid::CreateParams(TCreateParams& Params) {
  TCustomGrid::CreateParams(Params);
  // The vertical bar is the grid's own; the base grid's bar settings leave it out.
  if (FShowVertScrollBar) Params.Style |= WS_VSCROLL;
}

void TkfCustomDBGrid::CreateWnd() {
  TCustomGrid::CreateWnd();
  // LayoutChanged does nothing until a handle exists, so the first real layout happens here. The
  // scroll bar comes after it because its page is the visible row count, and CheckRowChanged comes
  // last to deliver a column entry that LinkActive put off for want of a window.
  LayoutChanged();
  UpdateScrollBar();
  CheckRowChanged();
}

void TkfCustomDBGrid::LayoutChanged() {
  // FUpdateLock also stops recursion: work below that ends up back here returns at once, and
  // HandleSize skips its row and scroll bar work while the lock is held.
  if (ComponentState().Contains(csLoading) || !HandleAllocated() || FUpdateLock > 0) return;
  ++FUpdateLock;
  // The destructor lowers the lock on every way out, exceptions included; a lock left raised would
  // block all later layouts.
  struct Unlock {
    std::uint8_t& lock;
    ~Unlock() { --lock; }
  } unlock{FUpdateLock};
  FSavePrevGridWidth = GetClientWidth();
  {
    ++FUpdatingColWidths;
    struct Lower {
      int& n;
      ~Lower() { --n; }
    } lower{FUpdatingColWidths};
    // FTitleOffset is the grid row of the first data row: 1 with titles, 0 without. It must be
    // settled before the row heights and row count, which build on it.
    FTitleOffset = 0;
    const TScrollStyle bars = GetScrollBars();
    if (FShowHorzScrollBar && UseProportionalColResize() && (bars == ssHorizontal || bars == ssBoth))
      SetShowHorzScrollBar(true);
    if (FOptions.Contains(dgTitles)) FTitleOffset = 1;
    // Heights come before UpdateRowCount, which derives the data link's buffer from how many rows
    // of this height fit.
    UpdateRowHeights();
    FIndicatorOffset = FOptions.Contains(dgIndicator) ? 1 : 0;
    FDataLink->ClearMapping();
    FEntryOfDataCol.clear();
    if (FDataLink->GetActive()) DefineFieldMap();
    const int n = (FUseTFields || GetFieldCount() > 0) ? GetFieldCount() : FSelected->GetCount();
    // Setting the fixed columns puts the current cell into the first
    // column: it goes back to its own (a column sized by its border, a field
    // shown or hidden elsewhere, must not move it).
    const int keptCol = GetCol();
    SetFixedCols(0);
    // At least one data column is kept even with no fields: with the indicator and n = 0 the grid
    // gets 2 columns. Fixed columns drop to 0 first and return afterwards, so they stay below the
    // column count throughout.
    SetColCount(FIndicatorOffset + std::max(1, n));
    SetFixedCols(FIndicatorOffset);
    if (FIndicatorOffset) {
      SetColWidths(0, FIndicatorWidth);
      if (GetCol() == 0) SetCol(1);
    }
    // The kept column is restored only if it is still a scrollable one; after fields were removed
    // it may lie past the last column.
    if (keptCol != GetCol() && keptCol >= GetFixedCols() && keptCol < GetColCount())
      MoveColRow(keptCol, GetRow(), true, false);
    HideControls();
    UpdateRowCount();
    const int visible = GetVisibleRowCount();
    SetColumnAttributes();
    // The column attributes can change how many rows fit, and the buffer was sized with the
    // earlier number, so a difference calls for a second count.
    if (visible != GetVisibleRowCount()) UpdateRowCount();
    CheckMasterRecordChanged();
  }
  SyncCurrentRow();
  FSavedCursor = GetCursor();
  if (AllowPerfectFit()) DoPerfectFit();
  Invalidate();
  FPaintOptions->Column1Color = FTitleColor;
  FPaintOptions->Row1Color = FTitleColor;
}

int TkfCustomDBGrid::GetTitleTextHeight() {
  TCanvas* canvas = MeasureCanvas();
  // The title font stays selected on the canvas afterwards, so a caller that goes on measuring in
  // another font has to select that font again.
  canvas->SetFont(FTitleFont.get());
  return canvas->TextHeight(u"W") + 2;
}

void TkfCustomDBGrid::UpdateRowHeights() {
  TCanvas* canvas = MeasureCanvas();
  canvas->SetFont(GetFont());
  const bool rowLines = FOptions.Contains(dgRowLines);
  // With text 16 pixels high and row lines, a is 16 + 2 + 1 = 19. At 150 percent the row becomes
  // 19 * 150 / 100 = 28, the half pixel being cut off.
  const int a = canvas->TextHeight(u"W") + 2 + (rowLines ? 1 : 0);
  const int height = a * FRowHeightPercent / 100;
  if (GetDefaultRowHeight() != height) SetDefaultRowHeight(height);
  if (FOptions.Contains(dgTitles)) {
    int title = 0;
    // Inside another grid the title is built from this grid's own row font, before
    // FRowHeightPercent is applied: a = 19 with two title lines gives 19 * 2 + 1 = 39. Elsewhere
    // the title font decides: 16 pixels and two lines give 36.
    if (dynamic_cast<TCustomGrid*>(GetParent())) {
      title = a * FTitleLines + FTitleLines - 1;
    } else {
      canvas->SetFont(FTitleFont.get());
      title = canvas->TextHeight(u"W") * FTitleLines + 4;
    }
    if (FShowSearchRow) title += GetTitleTextHeight();
    if (!rowLines) title += 1;
    SetRowHeights(0, title);
  }
  TitleTextOffset = 2;
}

void TkfCustomDBGrid::UpdateRowCount() {
  // UpdateRowCount and SyncCurrentRow call each other; this guard ends the cycle, so a nested call
  // leaves the counts to the outer one.
  if (InUpdateRowCount) return;
  FlagScope inUpdate(InUpdateRowCount, true);
  int keep = 1;
  bool updating = false;
  if (!IsDesigning(this) &&
      (FOptions.Contains(dgRowSelect) || (FOptions.Contains(dgFixedEditable) && GetFixedCols() >= GetLeftCol()))) {
    // Changing the row count can scroll the grid sideways in these modes, so the left column is
    // noted here and put back at the end, with painting held between BeginUpdate and EndUpdate.
    keep = GetLeftCol();
    BeginUpdate();
    updating = true;
  }
  // Fixed rows must stay fewer than all rows, so a grid too short for its title row grows before
  // the title is fixed.
  if (FTitleOffset >= GetRowCount()) SetRowCount(FTitleOffset + 1);
  SetFixedRows(FTitleOffset);
  TDataSet* dataSet = FDataLink->GetDataSet();
  if (FDataLink->GetActive() && dataSet && dataSet->GetActive() && FDataLink->GetRecordCount() > 0) {
    // A long grid first, so that the visible row count is the full height's.
    SetRowCount(1000);
    const int visible = std::max(1, GetVisibleRowCount());
    // The buffer is about to shrink below the current row, which makes the window's first record
    // change. With 5 visible rows and titles, this holds from row 6 on.
    if (visible < FDataLink->GetBufferCount() && GetRow() >= visible + FTitleOffset) {
      Invalidate();
      DoTopRowChanged();
    }
    // The link's record count is limited by its buffer, so the buffer is sized first and the count
    // read after. Room for 10 rows but only 3 records gives 3 rows plus the title.
    FDataLink->SetBufferCount(visible);
    SetRowCount(FDataLink->GetRecordCount() + FTitleOffset);
    SyncCurrentRow();
  } else {
    // A closed or empty data set still shows one blank data row.
    SetRowCount(FTitleOffset + 1);
  }
  if (updating) {
    // The column count may have fallen since the left column was noted.
    if (keep < GetColCount()) SetLeftCol(keep);
    EndUpdate();
    Invalidate();
  }
}

void TkfCustomDBGrid::SyncCurrentRow() {
  if (!FDataLink->GetActive()) return;
  // The active record is a zero-based index into the link's buffer, not a record number: record 3
  // under a title row, with FRowOffset 0, is grid row 4.
  int target = FDataLink->GetActiveRecord() + FTitleOffset + FRowOffset;
  if (target != GetRow()) {
    if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
    const int visible = GetVisibleRowCount();
    // The target lies below the rows that fit, so the buffer is resized and the last visible row
    // is taken instead: 8 visible rows and a title give row 8. When UpdateRowCount is the caller,
    // the nested call returns at once.
    if (visible < target) {
      UpdateRowCount();
      target = visible + FTitleOffset - 1;
    }
    if (target >= 0 && target <= visible && target < GetRowCount()) MoveColRow(GetCol(), target, false, false);
  }
  FSelRow = GetRow();
  TWinControl* parent = GetParent();
  if (parent && kfClassInheritsFrom(parent->ClassType(), u"TkfDBCustomLookupcombo")) return;
  const int selected = GetSelectedIndex();
  if (selected >= 0 && selected < GetFieldCount()) {
    TField* field = GetFields(selected);
    // The row may be unchanged while the field's text is not, so the editor is refreshed whenever
    // its text differs from the field's.
    if (field && field->GetText() != FEditText && GetInplaceEditor()) InvalidateEditor();
  }
}

void TkfCustomDBGrid::UpdateScrollBar() {
  TDataSet* dataSet = FDataLink->GetDataSet();
  if (!FShowVertScrollBar || !FDataLink->GetActive() || !dataSet || !dataSet->GetActive() || !HandleAllocated())
    return;
  const HWND wnd = GetHandle();
  SCROLLINFO old{};
  old.fMask = SIF_ALL;
  GetScrollInfo(wnd, SB_VERT, &old);
  SCROLLINFO si{};
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if (dataSet->IsSequenced()) {
    // This puts the data set's cursor on the active record, so that GetRecNo below reads that
    // record's number and not that of another buffered one.
    dataSet->UpdateCursorPos();
    si.nMin = 1;
    si.nPage = static_cast<UINT>(std::max(0, GetVisibleRowCount()));
    // Windows limits the position to nMax - nPage + 1, so the page is added to make the last
    // record reachable: 100 records and 10 visible rows give nMax 109 and a highest position of
    // 100.
    si.nMax = dataSet->GetRecordCount() + static_cast<int>(si.nPage) - 1;
    si.nPos = dataSet->GetState() >= dsInsert ? old.nPos : dataSet->GetRecNo();
  } else {
    si.nMin = 0;
    // Without record numbers the bar has only three resting places: 0 at the start, 4 at the end,
    // 2 in between. WMVScroll reads the thumb by the same scale, so the two must change together.
    si.nMax = 4;
    si.nPage = 0;
    si.nPos = dataSet->GetBOF() ? 0 : dataSet->GetEOF() ? 4 : 2;
  }
  if (si.nMin == old.nMin && si.nMax == old.nMax && si.nPage == old.nPage && si.nPos == old.nPos) return;
  // Windows hides a bar whose page covers its whole range. A page of 1000 in a range of 1001
  // positions stays just short of that, so the bar remains for a data set with hardly any records.
  if (si.nMax - si.nMin <= 1) {
    si.nMin = 1;
    si.nMax = 1001;
    si.nPage = 1000;
  }
  SetScrollInfo(wnd, SB_VERT, &si, TRUE);
}

void TkfCustomDBGrid::SetShowVertScrollBar(bool Value) {
  const bool changed = Value != FShowVertScrollBar;
  // The value is stored even without a window; CreateParams then reads it when the window is
  // created.
  FShowVertScrollBar = Value;
  if (changed && HandleAllocated()) ShowScrollBar(GetHandle(), SB_VERT, Value);
  UpdateScrollBar();
  Invalidate();
}

bool TkfCustomDBGrid::NeedsHorzScrollBar() {
  const TScrollStyle bars = GetScrollBars();
  if (bars != ssHorizontal && bars != ssBoth) return false;
  const int line = FOptions.Contains(dgColLines) ? GetGridLineWidth() : 0;
  int total = 0;
  for (int c = 0; c < GetColCount(); ++c) total += GetColWidths(c) + line;
  // The width of a scroll thumb stands for the vertical bar. Columns of 100 and 150 with 1-pixel
  // lines make 252; a 17-pixel thumb and the extra pixel make 270, so a grid 265 wide needs the
  // horizontal bar.
  total += FShowVertScrollBar ? GetSystemMetrics(SM_CXHTHUMB) + 1 : 1;
  return total > GetWidth();
}

bool TkfCustomDBGrid::AllowPerfectFit() {
  const TAlign align = GetAlign();
  return IsDesigning(this) && !ComponentState().Contains(csLoading) && FOptions.Contains(dgPerfectRowFit) &&
         align != alTop && align != alBottom && align != alClient;
}

bool TkfCustomDBGrid::DoPerfectFit() {
  const int bottom = CellRect(0, GetRowCount() - 1).top + GetDefaultRowHeight() + 1;
  const bool horz = NeedsHorzScrollBar();
  // The allowance for the frame is 4 pixels with the 3D border and 1 without, plus one more when
  // the horizontal bar shows.
  const int k = (horz ? 5 : 4) - (GetCtl3D() ? 0 : 3);
  int height = GetHeight();
  if (horz) {
    const int bar = GetSystemMetrics(SM_CYHSCROLL);
    // The height is fitted unless there is room for at least one more row, so this can grow the
    // grid as well as shrink it. Without the bar, bottom 201, rows of 19 and k = 4 turn any height
    // below 224 into 205.
    if (GetHeight() < bar + bottom + GetDefaultRowHeight() + k - 1) height = bar + bottom + k - 1;
  } else if (GetHeight() < GetDefaultRowHeight() + bottom + k) {
    height = bottom + k;
  }
  // SetHeight can lead back here through HandleSize; an already fitting height ends that loop.
  if (height == GetHeight()) return false;
  SetHeight(height);
  return true;
}

bool TkfCustomDBGrid::DoShrinkToFit() {
  int bottom = CellRect(0, GetRowCount() - 1).top + GetDefaultRowHeight() + 2;
  if (NeedsHorzScrollBar()) bottom += GetSystemMetrics(SM_CYHSCROLL);
  bottom += FFooterHeight;
  // Unlike DoPerfectFit this only shrinks: a grid too short for its rows, bar and footer is left
  // as it is.
  if (bottom >= GetHeight()) return false;
  SetHeight(bottom);
  return true;
}

void TkfCustomDBGrid::HandleSize(TMessage& M) {
  if (UseProportionalColResize() && GetFieldCount() > 0) {
    if (FOptions.Contains(dgFixedProportionalResize) && GetFixedCols() > 1) {
      // FSizingIndex names the last fixed column only while the columns are being resized; -1
      // means that none is.
      FSizingIndex = GetFixedCols() - 1;
      ResizeProportionalColumns();
      FSizingIndex = -1;
    } else {
      ResizeProportionalColumns();
    }
  }
  TCustomGrid::Dispatch(M);
  // During a layout the rows and the bar are already being worked out, so a size change caused by
  // it must not start them again.
  if (FUpdateLock == 0) {
    HideControls();
    HideEditor();
    UpdateRowCount();
    // The bar's page is the visible row count, which the new size changed.
    UpdateScrollBar();
    if (AllowPerfectFit()) DoPerfectFit();
    TDataSet* dataSet = FDataLink->GetDataSet();
    // BOF and EOF together mean an empty data set.
    if (FDataLink->GetActive() && dataSet && dataSet->GetBOF() && dataSet->GetEOF()) Invalidate();
  }
  FPaintOptions->InitBlendBitmapsFlag = true;
}

void TkfCustomDBGrid::Dispatch(TMessage& M) {
  switch (M.Msg) {
    // HandleSize passes the message to the base grid itself, after the proportional columns have
    // taken their new widths. The two scroll messages end in their own handlers.
    case WM_SIZE: HandleSize(M); return;
    case WM_VSCROLL: WMVScroll(M); return;
    case WM_HSCROLL: WMHScroll(M); return;
    default: TCustomGrid::Dispatch(M);
  }
}

// ---- the data link's notifications

void TkfCustomDBGrid::LinkActive(bool Value) {
  if (!Value) HideEditor();
  LayoutChanged();
  UpdateScrollBar();
  if (Value) {
    ShiftSelectBookmark.clear();
    ShiftSelectMode = false;
  }
  ClearLastBookmarks();
  if (Value) {
    if (HandleAllocated()) {
      if (GetCol() != TempLastCol) ColEnter();
      TempLastCol = GetCol();
    } else {
      // There is no window to enter a column in yet; CheckRowChanged delivers the entry once
      // CreateWnd calls it.
      CallColEnter = true;
    }
    // The next CheckMasterRecordChanged then updates the footer without comparing bookmarks.
    ShouldUpdateFooter = true;
  } else {
    // No column has index -1, so the next opening counts as entering a column whichever one is
    // current.
    TempLastCol = -1;
  }
}

void TkfCustomDBGrid::DataChanged() {
  if (!HandleAllocated() || SkipDataChange) return;
  // This has to run before CheckRowChanged, which replaces LastBookmark: the footer check needs
  // the previous record's bookmark to notice that the record is gone.
  CheckMasterRecordChanged();
  if (!SkipHideControls) {
    TDataSource* source = GetDataSource();
    TDataSet* dataSet = FDataLink->GetDataSet();
    const TDataSetState state = source ? source->GetState() : dsInactive;
    // In edit state the controls stay up, since the user may be typing in one of them.
    if ((state == dsInsert && dataSet && !dataSet->IsEmpty()) || state == dsBrowse) HideControls();
  }
  // The row count comes first because the bar's page and the current row both depend on it; the
  // row event comes last, so its handlers find the grid already in step with the data.
  UpdateRowCount();
  UpdateScrollBar();
  SyncCurrentRow();
  if (GetInplaceEditor()) InvalidateEditor();
  ValidateRect(GetHandle(), nullptr);
  Invalidate();
  CheckRowChanged();
}

void TkfCustomDBGrid::Scroll(int Distance) {
  if (!HandleAllocated()) return;
  const HWND wnd = GetHandle();
  auto rowRect = [this] {
    TRect r = CellRect(0, GetRow());
    r.left = 0;
    r.right = GetClientWidth();
    return r;
  };
  // The old row's rectangle has to be taken before SyncCurrentRow moves the current row;
  // afterwards it could not be found.
  TRect oldRect = rowRect();
  UpdateScrollBar();
  SyncCurrentRow();
  const TRect newRect = rowRect();
  ValidateRect(wnd, &oldRect);
  if (!FGroupFieldName.empty() && FOptions.Contains(dgRowSelect)) --oldRect.top;
  ::InvalidateRect(wnd, &oldRect, FALSE);
  ::InvalidateRect(wnd, &newRect, FALSE);
  HideEditor();
  // Zero means that the active record moved within the window: only the old and new rows need
  // painting and the top record is the same.
  if (Distance == 0) {
    CheckRowChanged();
    return;
  }
  auto showEditor = [this] {
    if (!FOptions.Contains(dgAlwaysShowEditor)) return;
    if (IsDrawnControlCell(GetCol(), GetRow()) || IsMemoField(GetCol(), GetRow())) return;
    if (CanEditShow()) ShowEditor();
  };
  HideControls();
  // After a jump longer than the window no row on screen can be reused, so everything is painted
  // afresh.
  if (std::abs(Distance) > GetVisibleRowCount()) {
    DoTopRowChanged();
    CheckRowChanged();
    Invalidate();
    showEditor();
    return;
  }
  // An odd distance moves each record to a row of the other parity, so the alternation turns over;
  // after a move by 2 it stays.
  if (Distance % 2 != 0) AlternatingEven = !AlternatingEven;
  const TRect client = GetClientRect();
  const int firstDataTop = CellRect(0, FTitleOffset).top;
  TRect area{client.left, firstDataTop, client.right, client.bottom};
  if (FPaintOptions->GetFastRecordScrolling()) {
    const int step = GetDefaultRowHeight() + (FOptions.Contains(dgRowLines) ? 1 : 0);
    // Only whole rows move: a row the bottom cuts off is drawn into its
    // shorter cell (its text centred there), and its pixels moved up would
    // stand in a whole row's place. It is drawn again with its new record,
    // and with it the line above it, which its frame overlaps.
    const int fullRowsBottom = firstDataTop + GetVisibleRowCount() * step;
    if (fullRowsBottom < area.bottom) {
      const int line = FOptions.Contains(dgRowLines) ? 1 : 0;
      // With data starting at 21, 10 rows of 20 pixels and a client bottom of 230, whole rows end
      // at 221: pixels 21 to 221 are scrolled and, with row lines, 220 to 230 are painted again.
      const TRect cut{client.left, fullRowsBottom - line, client.right, client.bottom};
      area.bottom = fullRowsBottom;
      ::InvalidateRect(wnd, &cut, FALSE);
    }
    // A positive distance goes forward in the data, so the pixels move up, hence the minus sign.
    // The strip laid bare is invalidated and painted with the new records.
    ScrollWindowEx(wnd, 0, -step * Distance, &area, &area, nullptr, nullptr, SW_INVALIDATE);
    if (FOptions.Contains(dgIndicator)) {
      if (FSelRow < GetRowCount()) InvalidateCell(0, FSelRow);
      InvalidateCell(0, GetRow());
    }
  } else {
    ::InvalidateRect(wnd, &area, FALSE);
  }
  showEditor();
  DoTopRowChanged();
  CheckRowChanged();
}

void TkfCustomDBGrid::DoTopRowChanged() {
  if (OnTopRowChanged) OnTopRowChanged(this);
  if (!FGroupFieldName.empty()) Invalidate();
}

void TkfCustomDBGrid::DoRowChanged() {
  if (OnRowChanged) OnRowChanged(this);
  DoCellChanged();
}

void TkfCustomDBGrid::DoCellChanged() {
  if (DisableCellChangedEvent) return;
  int lastCol = 0, lastRow = 0;
  if (GetLastChangedCell(lastCol, lastRow)) {
    // The grouping line above a cell belongs to it: both cells repaint one pixel taller.
    if (!FGroupFieldName.empty() && HandleAllocated()) {
      for (TRect r : {CellRect(lastCol, lastRow), CellRect(GetCol(), GetRow())}) {
        r.top -= 1;
        ::InvalidateRect(GetHandle(), &r, FALSE);
      }
    }
    SetLastChangedCell(GetCol(), GetRow());
  }
  // The child grid belongs to the cell being left, so it closes before the handler learns of the
  // new cell.
  CollapseChildGrid();
  if (OnCellChanged) OnCellChanged(this);
}

void TkfCustomDBGrid::DoUpdateFooter() {
  if (OnUpdateFooter) OnUpdateFooter(this);
}

void TkfCustomDBGrid::ColEnter() {
  if (OnColEnter) OnColEnter(this);
  DoCellChanged();
}

void TkfCustomDBGrid::ColExit() {
  if (OnColExit) OnColExit(this);
}

bool TkfCustomDBGrid::ReportsRowChanges() { return OnRowChanged || OnCellChanged || OnUpdateFooter; }

void TkfCustomDBGrid::CheckRowChanged() {
  {
    // The flag starts with the value it already has; the scope is there only to undo the change
    // made below.
    FlagScope keep(DisableCellChangedEvent, DisableCellChangedEvent);
    TDataSource* source = GetDataSource();
    TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
    if (dataSet && dataSet->GetActive() && ReportsRowChanges()) {
      TBookmark current = dataSet->GetBookmark();
      bool changed = false;
      // With no earlier bookmark this is the first record seen and counts as a change. A current
      // record without a bookmark counts as one only while inserting.
      if (LastBookmark.empty())
        changed = true;
      else if (!current.empty())
        changed = BookmarksDiffer(dataSet, current, LastBookmark, FCompareBookmarksAltMethod);
      else
        changed = source->GetState() == dsInsert;
      if (changed) {
        DoRowChanged();
        // DoRowChanged has already reported the cell, so the pending ColEnter below must not raise
        // OnCellChanged a second time.
        DisableCellChangedEvent = true;
      }
      if (!LastBookmark.empty()) dataSet->FreeBookmark(LastBookmark);
      LastBookmark = current;
    }
    if (CallColEnter) {
      // Cleared before the call, so a handler that leads back here does not get the entry twice.
      CallColEnter = false;
      ColEnter();
      DoUpdateFooter();
    }
  }
  HideHintWindow();
}

void TkfCustomDBGrid::CheckMasterRecordChanged() {
  TDataSource* source = GetDataSource();
  if (!OnUpdateFooter || !HandleAllocated() || !source || source->GetState() != dsBrowse) return;
  TDataSet* dataSet = source->GetDataSet();
  // The reasons are tried in turn until one holds: an update already asked for, a master set now
  // on another record, then this set being empty or its last seen record no longer existing.
  if (!ShouldUpdateFooter && dataSet) {
    TObject* master = kfGetComponentDataSource(dataSet);
    if (!master) master = kfGetMasterSource(dataSet);
    auto* masterSource = dynamic_cast<TDataSource*>(master);
    TDataSet* masterSet = masterSource ? masterSource->GetDataSet() : nullptr;
    if (masterSet) {
      TBookmark b = masterSet->GetBookmark();
      if (!b.empty()) {
        if (BookmarksDiffer(masterSet, b, LastMasterBookmark, FCompareBookmarksAltMethod))
          ShouldUpdateFooter = true;
        masterSet->FreeBookmark(LastMasterBookmark);
        LastMasterBookmark = b;
      }
    }
  }
  if (!ShouldUpdateFooter && dataSet && !LastBookmark.empty())
    ShouldUpdateFooter = (dataSet->GetBOF() && dataSet->GetEOF()) || !dataSet->BookmarkValid(LastBookmark);
  if (ShouldUpdateFooter) DoUpdateFooter();
  // Without a footer handler, a window or browse state the method returned earlier, so a request
  // made then stays pending for a later call.
  ShouldUpdateFooter = false;
}

// ---- the vertical scroll bar

void TkfCustomDBGrid::LineDown() {
  // The data set is used without a null test, so a caller has to make sure there is one, as
  // WMVScroll does.
  TDataSet* dataSet = FDataLink->GetDataSet();
  const bool inserting = dataSet->GetState() == dsInsert;
  // Moving off an untouched new record drops it and leaves no blank one behind. At the end of the
  // data there is nothing below to go to, so the new record stays.
  if (inserting && !dataSet->GetModified() && !FDataLink->GetIsFieldModified()) {
    if (!dataSet->GetEOF()) dataSet->Cancel();
    return;
  }
  const int active = FDataLink->GetActiveRecord();
  // At EOF Next has nothing more to fetch, though the active record may still be above the last
  // buffered one. With 5 records and index 2 active, the step goes to index 3 within the buffer.
  if (dataSet->GetEOF() && active >= 0 && active < FDataLink->GetRecordCount() - 1 && !inserting)
    FDataLink->SetActiveRecord(active + 1);
  else
    dataSet->Next();
}

void TkfCustomDBGrid::LineUp() {
  TDataSet* dataSet = FDataLink->GetDataSet();
  // An untouched record appended at the end is cancelled, which by itself brings the user back to
  // the records above.
  if (dataSet->GetState() == dsInsert && !dataSet->GetModified() && !FDataLink->GetIsFieldModified() &&
      dataSet->GetEOF()) {
    dataSet->Cancel();
    return;
  }
  const int active = FDataLink->GetActiveRecord();
  // The mirror of LineDown: at BOF the step is taken inside the buffer until index 0 is reached.
  if (dataSet->GetBOF() && active > 0)
    FDataLink->SetActiveRecord(active - 1);
  else
    dataSet->Prior();
}

void TkfCustomDBGrid::WMVScroll(TMessage& M) {
  M.Result = 0;
  // Taking the focus can run event handlers, so the link is tested after it and the data set is
  // fetched only then.
  if (!AcquireFocus() || !FDataLink->GetActive()) return;
  TDataSet* dataSet = FDataLink->GetDataSet();
  if (!dataSet) return;
  const int visible = std::max(1, GetVisibleRowCount());
  switch (LOWORD(M.WParam)) {
    case SB_LINEUP: LineUp(); break;
    case SB_LINEDOWN: LineDown(); break;
    case SB_PAGEUP: FDataLink->MoveBy(-visible); break;
    case SB_PAGEDOWN: FDataLink->MoveBy(visible); break;
    case SB_THUMBPOSITION:
      if (dataSet->IsSequenced()) {
        // The bar hands the track position with the message.
        const int pos = HIWORD(M.WParam);
        const int before = dataSet->GetRecNo();
        // Ends a pending edit or insert before the move, so that it is posted or cancelled against
        // its own record.
        dataSet->CheckBrowseMode();
        // The two ends go through First and Last and not SetRecNo, so that BOF and EOF are set:
        // with 100 records, position 100 calls Last.
        if (pos <= 1)
          dataSet->First();
        else if (pos < dataSet->GetRecordCount())
          dataSet->SetRecNo(pos);
        else
          dataSet->Last();
        dataSet->Resync({});
        if (before != pos) DoTopRowChanged();
      } else {
        // These are the five places of the bar without record numbers; a thumb left at 2, the
        // middle, moves nothing.
        switch (HIWORD(M.WParam)) {
          case 0: dataSet->First(); break;
          case 1: FDataLink->MoveBy(-visible); break;
          case 3: FDataLink->MoveBy(visible); break;
          case 4: dataSet->Last(); break;
          default: break;
        }
      }
      break;
    case SB_TOP: dataSet->First(); break;
    case SB_BOTTOM: dataSet->Last(); break;
    default: break;
  }
}

// ---- columns

void TkfCustomDBGrid::SetSelectedIndex(int Value) {
  // Value counts data columns without the indicator. With 3 fixed columns, one of them the
  // indicator, 0 and 1 are fixed and handled below, since MoveToColumn would push them on to 2
  // unless dgFixedEditable is set.
  if (Value >= GetFixedCols() - FIndicatorOffset) {
    MoveToColumn(Value);
    return;
  }
  if (Value < 0) return;
  FDataLink->UpdateData();
  HideControls();
  MoveColRow(Value + FIndicatorOffset, GetRow(), true, true);
  if (GetInplaceEditor()) InvalidateEditor();
  ColEnter();
}

void TkfCustomDBGrid::MoveToColumn(int DataCol) {
  // Pending editor text goes to the field while its column is still the selected one.
  FDataLink->UpdateData();
  DataCol = std::clamp(DataCol, 0, std::max(0, GetFieldCount() - 1));
  if (!FOptions.Contains(dgFixedEditable)) DataCol = std::max(DataCol, GetFixedCols() - FIndicatorOffset);
  const int current = GetSelectedIndex();
  if (DataCol == current) return;
  const int oldLeft = GetLeftCol();
  // A handler of OnColExit may itself select a column; the flag keeps that inner move from raising
  // the event again.
  if (!FInColExit) {
    {
      FlagScope inExit(FInColExit, true);
      ColExit();
    }
    // The handler has already moved the selection elsewhere, and its choice stands.
    if (GetSelectedIndex() != current) return;
  }
  const int target = DataCol + FIndicatorOffset;
  HideEditor();
  const bool editorWanted = !SuppressShowEditor && FOptions.Contains(dgAlwaysShowEditor) &&
                            !IsDrawnControlCell(target, GetRow());
  if (editorWanted) HideControls();
  if (FOptions.Contains(dgFixedEditable)) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // A target off screen or only partly visible needs scrolling too; otherwise setting the column
    // is enough.
    if (target > info.Horz.LastFullVisibleCell || target < GetLeftCol()) {
      MoveColRow(target, GetRow(), true, false);
      MakeColumnVisible(target);
    } else {
      SetCol(target);
    }
  } else {
    SetCol(target);
  }
  if (editorWanted && !IsMemoField(target, GetRow())) {
    TField* field = GetSelectedField();
    const bool readOnly = field && ColumnByName(field->GetFieldName())->GetReadOnly();
    if (!FEditControlOptions.Contains(ecoDisableEditorIfReadOnly) || !readOnly) ShowEditor();
  }
  ColEnter();
  const int newLeft = GetLeftCol();
  if (newLeft != oldLeft && HandleAllocated()) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    int distance = 0;
    for (int c = std::min(oldLeft, newLeft); c < std::max(oldLeft, newLeft); ++c)
      distance += GetColWidths(c) + info.Horz.EffectiveLineWidth;
    // If the scroll went further than the scrollable area is wide, no old pixels were carried over
    // and there is no seam to repair. Scrolled columns of 80 and 60 with 1-pixel lines make 142;
    // with the fixed part ending at 12 the seam is at x = 154.
    if (distance <= info.Horz.GridExtent - info.Horz.FixedBoundary) {
      int x = info.Horz.FixedBoundary + distance;
      if (UseRightToLeftAlignment()) x = GetClientWidth() - x - 1;
      const RECT strip{x, 0, x + 1, GetClientHeight()};
      ::InvalidateRect(GetHandle(), &strip, FALSE);
    }
  }
}

void TkfCustomDBGrid::MakeColumnVisible(int ACol) {
  if (!HandleAllocated()) return;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const bool colVisible = ACol >= GetLeftCol() && ACol <= info.Horz.LastFullVisibleCell;
  const bool rowVisible = GetRow() >= GetTopRow() && GetRow() <= info.Vert.LastFullVisibleCell;
  if (colVisible && rowVisible) return;
  int left = GetLeftCol();
  if (ACol < GetLeftCol() && ACol >= GetFixedCols()) {
    left = ACol;
  } else if (ACol > info.Horz.LastFullVisibleCell) {
    const int room = info.Horz.GridExtent - info.Horz.FixedBoundary;
    int used = 0;
    left = ACol;
    // Walks back from the wanted column for as long as it still fits whole. With room for 200 and
    // widths 90, 70 and 60 going left, the sums are 91, 162 and 223, so the second column becomes
    // the left one. A column wider than the room is itself put first.
    for (int c = ACol; c >= GetFixedCols(); --c) {
      const int w = GetColWidths(c);
      // Hidden columns take no room and are not chosen as the left column.
      if (w <= 0) continue;
      used += w + info.Horz.EffectiveLineWidth;
      if (used > room) break;
      left = c;
    }
  }
  if (left == GetLeftCol()) return;
  BeginUpdate();
  SetLeftCol(left);
  EndUpdate();
  TopLeftChanged();
  Invalidate();
}

bool TkfCustomDBGrid::AcquireFocus() {
  // True here means that the caller may go on, not that the grid has the focus.
  if (!FAcquireFocus || !CanFocus() || IsDesigning(this)) return true;
  SetFocus();
  TInplaceEdit* editor = GetInplaceEditor();
  // Focus in the in-place editor counts as the grid's own; without this, scrolling with an open
  // editor would be refused.
  return Focused() || (editor && editor->Focused());
}
