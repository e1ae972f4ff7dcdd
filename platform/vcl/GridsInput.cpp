// Grids: the keys and the mouse of the grid (moving the current cell,
// selecting, sizing rows and columns, moving columns, the wheel).
#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "platform/gdi/Gdi.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/GridsInternal.h"

using namespace orv::detail;

namespace {

// A column move starts when the mouse has left the pressed point by more than this.
constexpr int kMoveThreshold = 3;

}  // namespace

// ---- keys -------------------------------------------------------------------------

void TCustomGrid::KeyDown(WORD& Key, TShiftState Shift) {
  // The inherited call runs first and may set Key to 0, which ends the handling here.
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0) return;
  if (!CanGridAcceptKey(Key, Shift)) {
    Key = 0;
    return;
  }
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const bool rowSelect = FOptions.Contains(goRowSelect);
  // A page is one cell less than the full cells in view, so one stays visible as overlap. With top
  // row 10 and last full row 19, a page is 9 rows and row 19 becomes the top. The minimum of 1
  // keeps paging moving when a single cell fills the view.
  const int pageWidth = std::max(1, info.Horz.LastFullVisibleCell - FTopLeft.X);
  const int pageHeight = std::max(1, info.Vert.LastFullVisibleCell - FTopLeft.Y);
  // The cases below change only these copies, without range checks; the clamps after the switch
  // bring them into range before anything moves.
  TGridCoord cur = FCurrent;
  TGridCoord topLeft = FTopLeft;
  bool handled = true;
  if (Shift.Contains(ssCtrl)) {
    switch (Key) {
      // Ctrl with Up or Down scrolls the view alone; the current cell stays where it is and may
      // leave the visible part.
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
      // Ctrl with Page Up or Page Down moves within the view, to its first or last full row,
      // without scrolling by itself.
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
        // With whole rows selected the current column has no meaning for the user, so Left and
        // Right scroll instead.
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
        // Cell and view move by the same amount, so the cell keeps its place on screen: top 10 and
        // cell 12 become 19 and 21 for a page of 9.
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
          // With 4 columns, 1 of them fixed, Tab from column 3 of row 2 goes to column 1 of row 3.
          // Shift+Tab from column 1 goes to column 3 of the row above. The last scrolling row
          // wraps to the first and the other way round.
          if (Shift.Contains(ssShift)) {
            if (--cur.X < FFixedCols) {
              cur.X = FColCount - 1;
              if (--cur.Y < FFixedRows) cur.Y = FRowCount - 1;
            }
          } else if (++cur.X >= FColCount) {
            cur.X = FFixedCols;
            if (++cur.Y >= FRowCount) cur.Y = FFixedRows;
          }
          // Coming back to the starting column also ends the search, one row further on, so it
          // stops even if no column has a tab stop.
          if (GetTabStops(cur.X) || cur.X == FCurrent.X) break;
        }
        // Shift only gave the direction here. Left in, it would turn the third argument of
        // MoveCurrent below to false, as it does for Shift with an arrow key.
        Shift = TShiftState{};
        break;
      case VK_F2: SetEditorMode(true); break;
      default: handled = false; break;
    }
  }
  if (!handled) return;
  // Scrolling ends where the last cells just fill the view. The outer max keeps the upper bound
  // from falling below the lower one, which std::clamp does not allow.
  const int maxLeft = std::max(FFixedCols, CalcMaxCell(info.Horz, FColCount - 1));
  const int maxTop = std::max(FFixedRows, CalcMaxCell(info.Vert, FRowCount - 1));
  topLeft.X = std::clamp(topLeft.X, FFixedCols, maxLeft);
  topLeft.Y = std::clamp(topLeft.Y, FFixedRows, maxTop);
  if (topLeft.X != FTopLeft.X || topLeft.Y != FTopLeft.Y) MoveTopLeft(topLeft.X, topLeft.Y);
  // Fixed cells can never become current. This relies on there being fewer fixed columns and rows
  // than columns and rows, or the bounds would cross.
  cur.X = std::clamp(cur.X, FFixedCols, FColCount - 1);
  cur.Y = std::clamp(cur.Y, FFixedRows, FRowCount - 1);
  // At the edge of the grid nothing changes, so Click does not run, yet the key still counts as
  // handled.
  if (cur.X != FCurrent.X || cur.Y != FCurrent.Y) {
    MoveCurrent(cur.X, cur.Y, !Shift.Contains(ssShift), true);
    UpdateEdit();
    Click();
  }
  Key = 0;
}

void TCustomGrid::KeyPress(Char& Key) {
  TCustomControl::KeyPress(Key);
  // Enter opens or closes the editor. With goAlwaysShowEditor it is left in Key, and
  // TInplaceEdit::KeyPress uses it to toggle the selection.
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
  // Only the sign of the delta counts: 120 and 240 both move by one row.
  return WheelDelta < 0 ? DoMouseWheelDown(Shift, MousePos) : DoMouseWheelUp(Shift, MousePos);
}

bool TCustomGrid::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  if (FCurrent.Y < FRowCount - 1) {
    MoveCurrent(FCurrent.X, FCurrent.Y + 1, true, true);
    UpdateEdit();
    Click();
  }
  // Reported as handled on the last row too, where nothing moves.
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
  // Preset for the early returns. Callers look at State first, since SizingPos and SizingOfs are
  // left untouched when no line is hit.
  State = gsNormal;
  Index = -1;
  if (!FOptions.Contains(goColSizing) && !FOptions.Contains(goRowSizing)) return;
  const TRect client = GetClientRect();
  // The extents become the full client size, which the edge test in axisState compares with
  // GridBoundary.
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
      // After this, line is the far edge of cell i, where its grid line begins. The first match
      // wins, so of two overlapping bands the earlier cell is sized.
      line += A.GetExtent(i);
      if (line > A.GridBoundary) break;
      if (pos >= line - back && pos <= line - back + range) {
        State = newState;
        SizingPos = line;
        // Keeps the line from jumping to the mouse: pressed at 98 for a line at 100 the offset is
        // 2, and a move to 110 puts the line at 112.
        SizingOfs = line - pos;
        Index = i;
        return;
      }
      line += A.EffectiveLineWidth;
    }
    // When the cells reach the client edge, the edge itself can be dragged to size the cell after
    // the last full one. That index may equal the cell count, so MouseUp checks it.
    if (A.GridBoundary == A.GridExtent && pos >= A.GridExtent - back && pos <= A.GridExtent) {
      State = newState;
      SizingPos = A.GridExtent;
      SizingOfs = A.GridExtent - pos;
      Index = A.LastFullVisibleCell + 1;
    }
  };
  if (X > FixedInfo.Horz.FixedBoundary && FOptions.Contains(goColSizing)) {
    // Columns are sized only from within the fixed rows, and rows below only from within the fixed
    // columns.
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
    // The focus may have been refused, and then the press is dropped. Focus in the editor counts
    // as the grid's, as DoEnter can bring the editor back.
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
    // Filled straight into the fields, because MouseMove and MouseUp carry on the drag from them.
    CalcSizingState(X, Y, FGridState, FSizingIndex, FSizingPos, FSizingOfs, info);
    if (FGridState != gsNormal) {
      DrawSizingLine(info);
    } else {
      const TGridCoord hit{CalcCoord(info.Horz, X), CalcCoord(info.Vert, Y)};
      FHitTest = hit;
      if (hit.X >= FFixedCols && hit.Y >= FFixedRows) {
        if (FOptions.Contains(goEditing)) {
          // A press on the current cell opens the editor. A press elsewhere moves there, and
          // UpdateEdit shows the editor only if FEditorMode is already on.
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
            // Runs for as long as the selecting drag does; MouseUp kills it.
            if (HandleAllocated()) SetTimer(GetHandle(), kGridScrollTimer, kGridScrollTimerMs, nullptr);
          }
        }
      } else if (FOptions.Contains(goColMoving) && hit.Y >= 0 && hit.Y < FFixedRows && hit.X >= FFixedCols) {
        // The press only arms the move. FMoveStarted stays false until the mouse passes the
        // threshold, so a plain click on a header moves nothing.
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
      // One cell beyond the last full one is accepted, so that a partly visible cell can be
      // selected.
      if (hit.X >= FFixedCols && hit.Y >= FFixedRows && hit.X <= info.Horz.LastFullVisibleCell + 1 &&
          hit.Y <= info.Vert.LastFullVisibleCell + 1 && (hit.X != FAnchor.X || hit.Y != FAnchor.Y))
        MoveAnchor(hit);
      break;
    }
    case gsColMoving: {
      if (!FMoveStarted && std::abs(X - FMoveStart.x) <= kMoveThreshold && std::abs(Y - FMoveStart.y) <= kMoveThreshold)
        break;
      // Stays set for the rest of the drag, even when the mouse returns to the pressed point.
      FMoveStarted = true;
      // X is held within the drawn cells, so with a boundary of 300 a mouse at 500 targets the
      // column at 299.
      const int col = CalcCoord(info.Horz, std::clamp(X, 0, std::max(0, info.Horz.GridBoundary - 1)));
      if (col >= FFixedCols) {
        FMovePos = col;
        ClampInView(TGridCoord{col, FTopLeft.Y});
      }
      break;
    }
    case gsColSizing:
    case gsRowSizing:
      // Drawing twice at the same place erases the line, so the old one has to go before
      // FSizingPos changes.
      DrawSizingLine(info);
      FSizingPos = (FGridState == gsRowSizing ? Y : X) + FSizingOfs;
      DrawSizingLine(info);
      break;
    default: break;
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The drag is over as far as other code can see; the cases below put the state back only around
  // calls that need it.
  const TGridState state = FGridState;
  FGridState = gsNormal;
  try {
    switch (state) {
      case gsSelecting:
        // MouseMove acts on FGridState, so the state returns for one call that extends the
        // selection to the release point.
        FGridState = gsSelecting;
        MouseMove(Shift, X, Y);
        FGridState = gsNormal;
        if (HandleAllocated()) KillTimer(GetHandle(), kGridScrollTimer);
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
          // Columns scrolled out of view take no space, so counting starts at FirstGridCell. With
          // a boundary of 51, first cell 1, 60-pixel cells and 1-pixel lines, cell 2 starts at
          // 112; a line dropped at 200 makes it 88 wide.
          start = A.FixedBoundary;
          for (int i = A.FirstGridCell; i < FSizingIndex; ++i) start += A.GetExtent(i) + A.EffectiveLineWidth;
        }
        const int size = FSizingPos - start;
        const int count = state == gsColSizing ? FColCount : FRowCount;
        // A line dropped at or before the start of the cell leaves the size as it was.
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
    // The cases set FGridState again for a while, so an exception from them must not leave a drag
    // behind.
    FGridState = gsNormal;
    throw;
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TCustomGrid::MoveColumn(int FromIndex, int ToIndex) {
  if (FromIndex == ToIndex) return;
  if (FromIndex < 0 || ToIndex < 0 || FromIndex >= FColCount || ToIndex >= FColCount)
    throw EInvalidGridOperation(kGridIndexOutOfRange);
  const bool editing = FEditorMode;
  // The text goes back while column numbers still have their old meaning. FEditorMode stays on, so
  // UpdateEdit can reopen the editor at the end.
  if (editing) HideEdit();
  auto moveItem = [&](auto& v) {
    // An empty list has no entries for single columns, so there is nothing to reorder.
    if (v.empty()) return;
    // Copied out, since erase would invalidate a reference. ToIndex is the final position: moving
    // 0 to 2 turns a, b, c, d into b, c, a, d.
    const typename std::decay_t<decltype(v)>::value_type item = v[static_cast<std::size_t>(FromIndex)];
    v.erase(v.begin() + FromIndex);
    v.insert(v.begin() + ToIndex, item);
  };
  moveItem(FColWidths);
  moveItem(FTabStops);
  // The current column travels with its cell.
  auto follow = [&](int& c) {
    // Moving 1 to 3 maps column 1 to 3, 2 to 1 and 3 to 2; moving 3 to 1 maps 3 to 1, 1 to 2 and 2
    // to 3.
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

// Does nothing here. MoveColumn calls it once the widths, tab stops and current column are in the
// new order.
void TCustomGrid::ColumnMoved(int FromIndex, int ToIndex) {}
