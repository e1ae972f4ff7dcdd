// Column drag and drop by the titles: the grid's own capture loop shows an
// image of the grabbed title (or group) under the pointer, arrows where it
// would land, scrolls near the edges and moves the column or the whole
// group on release. A plain column never lands inside a group, a child
// column never leaves its group, and a group moves as a block.
#include <algorithm>
#include <cstdlib>

#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kfgridbitmaps.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/ImgList.h"

namespace {

// The window timer of the auto-scroll and its period.
constexpr UINT_PTR kDragTimerId = 1;
constexpr UINT kDragTimerMs = 100;
// A press becomes a drag once the pointer moved further than this.
constexpr int kDragThreshold = 2;
// The pointer this close to an edge scrolls the columns.
constexpr int kScrollZone = 10;
// The image leaves this much of the grid free.
constexpr int kImageAllowance = 10;
// The drop is computed this far below the grid's top.
constexpr int kDropY = 5;

// CellRect gives an empty rectangle for a cell scrolled out of view, and lastImageRect is empty
// until the image is first painted.
bool Empty(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// The state of one drag, from the press to the release.
struct TkfCustomDBGrid::TDragState {
  int startX = 0, startY = 0;
  bool started = false;
  int dragCol = -1;
  // Distance from the image's left edge to the point of the press, which keeps the image from
  // jumping under the pointer.
  int grabOffset = 0;
  int imageTop = 0;
  TRect lastImageRect{};
  int lastX = 0;
  int direction = 0;  // 1 right, 2 left, 0 none yet
  int rightLimit = 0;
  // The column last marked with arrows; -1 means none, so the first mark is drawn whatever the
  // target.
  int lastTarget = -1;
};

// GDI's LineTo leaves out its end point. The dark line therefore runs to r.left - 1 to cover
// r.left, and the light top line stops short of the dark right edge.
void TkfCustomDBGrid::DrawDragFrame(const TRect& r, bool shiftLeftLight) {
  TCanvas* canvas = CaptureTitleBitmap->GetCanvas();
  canvas->GetPen()->SetColor(clBlack);
  canvas->MoveTo(r.right - 1, r.top);
  canvas->LineTo(r.right - 1, r.bottom - 1);
  canvas->LineTo(r.left - 1, r.bottom - 1);
  canvas->GetPen()->SetColor(clBtnHighlight);
  const int left = shiftLeftLight ? r.left - 1 : r.left;
  canvas->MoveTo(left, r.bottom - 1);
  canvas->LineTo(left, r.top);
  canvas->LineTo(r.right - 1, r.top);
}

// Works out from the pressed title whether a child, a whole group or a plain column is dragged,
// then renders its image once. Every later step relies on the two ClickedOnGroup flags set here.
void TkfCustomDBGrid::StartColumnDrag(TDragState& S, int x, int y) {
  ResetTitleClick();
  SkipTitleButtonClick = true;
  const TGridCoord coord = MouseCoord(S.startX, S.startY);
  const TRect R = DragTitleCellRect(coord.X, x, y);
  // In a title row with groups the child titles lie below the group's name, so a top above 0
  // identifies a child.
  TkfColumn* column = ColumnForDataCol(coord.X - FIndicatorOffset);
  if (R.top > 0)
    ClickedOnGroupChild = true;
  else if (!column->GetGroupName().empty())
    ClickedOnGroupName = true;
  // The title's offset within its cell, so that a child's image moves at the height of the child
  // titles and not at the top of the row.
  S.imageTop = R.top - TCustomGrid::CellRect(coord.X, coord.Y).top;
  int width = std::max<int>(R.right - R.left, GetColWidths(coord.X));
  int room = GetWidth() - kImageAllowance;
  if (FShowVertScrollBar) room -= GetSystemMetrics(SM_CXHTHUMB) - 1;
  if (FOptions.Contains(dgIndicator)) room -= GetColWidths(0) + 2;
  // A wide group is cut to the room left in the grid, and the lower bound of 1 keeps the bitmap
  // from being empty.
  width = std::max(1, std::min(width, room));
  const int height = std::max<int>(1, R.bottom - R.top);
  CaptureTitleBitmap = std::make_unique<TBitmap>();
  CaptureTitleBitmap->SetWidth(width);
  CaptureTitleBitmap->SetHeight(height);
  // A press at x 130 on a title starting at 100 gives 30; with the pointer at 250 the image then
  // starts at 220.
  S.grabOffset = S.startX - R.left;
  const TRect source{0, 0, width, height};
  // Set just around the DrawCell calls and cleared on failure too, so ordinary painting does not
  // run with the flag on.
  UseDragCanvas = true;
  try {
    if (ClickedOnGroupName) {
      int startCol = 0, endCol = 0;
      GroupNameCellRect(coord.X, coord.Y, startCol, endCol, false);
      // The upper half holds the group's name and the lower half its child titles, laid side by
      // side from the bitmap's left edge.
      const TRect header{0, 0, width, height / 2};
      DrawCell(coord.X, coord.Y, header, TGridDrawState{gdFixed});
      DrawDragFrame(header, false);
      int left = 0;
      for (int c = startCol; c <= endCol; ++c) {
        const TRect title = TitleCellRect(c, 0, false);
        const TRect child{left, height / 2, left + (title.right - title.left), height};
        DrawCell(c, 0, child, TGridDrawState{gdFixed});
        DrawDragFrame(child, c != startCol);
        // One pixel is left for the dividing line, and the next child's light edge is shifted left
        // into it.
        left = child.right + 1;
      }
    } else {
      DrawCell(coord.X, coord.Y, source, TGridDrawState{gdFixed});
    }
  } catch (...) {
    UseDragCanvas = false;
    throw;
  }
  UseDragCanvas = false;
  DrawDragFrame(source, false);
  S.dragCol = coord.X;
  S.direction = 0;
  S.lastX = S.startX;
  S.lastImageRect = TRect{};
  SetTimer(GetHandle(), kDragTimerId, kDragTimerMs, nullptr);
  S.rightLimit = NeedsHorzScrollBar() ? GetWidth() - GetSystemMetrics(SM_CXHTHUMB) : GetWidth();
  S.started = true;
  S.lastTarget = -1;
}

TRect TkfCustomDBGrid::DragImageRect(const TDragState& S, int x) const {
  const int left = x - S.grabOffset;
  const int top = S.imageTop + FDragVertOffset;
  return TRect{left, top, left + CaptureTitleBitmap->GetWidth(), top + CaptureTitleBitmap->GetHeight()};
}

// The order matters. The old place is invalidated and the new one validated, Update repaints the
// grid where the image was, and only then is the image copied to the screen. Copying first would
// let the repaint wipe parts of it.
void TkfCustomDBGrid::PaintDragImage(TDragState& S, int x) {
  const HWND wnd = GetHandle();
  const TRect imageRect = DragImageRect(S, x);
  if (!Empty(S.lastImageRect)) ::InvalidateRect(wnd, &S.lastImageRect, FALSE);
  ValidateRect(wnd, &imageRect);
  Update();
  HDC dc = GetDC(wnd);
  BitBlt(dc, imageRect.left, imageRect.top, imageRect.right - imageRect.left, imageRect.bottom - imageRect.top,
         CaptureTitleBitmap->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
  ReleaseDC(wnd, dc);
  S.lastImageRect = imageRect;
}

// Gives the grid column the pointer stands for, kept within the movable columns. With forMark it
// is also moved to where the drop would land; DropColumn asks for the plain column and does that
// step itself.
int TkfCustomDBGrid::DragTarget(const TDragState& S, int x, int y0, bool forMark) {
  const int last = GetColCount() - 1;
  const TGridCoord coord = MouseCoord(x, y0);
  int target = 0;
  const TRect lastCell = TCustomGrid::CellRect(last, 0);
  // Right of the last column, with that column in view, the target is the last column.
  if (GetLeftCol() + GetVisibleColCount() >= GetColCount() && !Empty(lastCell) && x >= lastCell.right) {
    target = last;
  } else if (coord.X < 0) {
    // MouseCoord found no cell: left of the scrolling area the first movable column is taken,
    // otherwise the one after the last fully visible column.
    TGridDrawInfo info;
    CalcDrawInfo(info);
    target = x < info.Horz.FixedBoundary ? GetFixedCols() : std::min(last, info.Horz.LastFullVisibleCell + 1);
  } else {
    target = std::clamp(coord.X, GetFixedCols(), last);
  }
  if (!forMark) return target;
  int startCol = 0, endCol = 0;
  if (ClickedOnGroupChild) {
    GroupNameCellRect(S.dragCol, 0, startCol, endCol, false);
    // A child's mark stays between the first and last column of its own group.
    return std::clamp(target, startCol, endCol);
  }
  if (!ColumnForDataCol(target - FIndicatorOffset)->GetGroupName().empty()) {
    GroupNameCellRect(target, 0, startCol, endCol, true);
    // Over a foreign group the mark goes to the group's near side when coming from the right and
    // to its far side when coming from the left.
    target = S.dragCol > target ? startCol : endCol;
  }
  return target;
}

void TkfCustomDBGrid::DrawDropMark(TDragState& S, int x, bool force) {
  const int target = DragTarget(S, x, 0, true);
  if (target == S.lastTarget && !force) return;
  const HWND wnd = GetHandle();
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const int indicator = FOptions.Contains(dgIndicator) ? GetColWidths(0) : 0;
  // The whole title strip is repainted to remove the old arrows, except for the image's rectangle,
  // which would otherwise be painted over. PaintDragImage must have set lastImageRect before this.
  const TRect strip{indicator + 1, 0, GetClientWidth(), GetRowHeights(0)};
  ::InvalidateRect(wnd, &strip, FALSE);
  ValidateRect(wnd, &S.lastImageRect);
  Update();
  if (ClickedOnGroupName) {
    int startCol = 0, endCol = 0;
    GroupNameCellRect(S.dragCol, 0, startCol, endCol, false);
    // A group over its own columns would not move, so no arrows are shown.
    if (target >= startCol && target <= endCol) return;
  }
  TImageList* arrows = kfArrowImageList();
  if (!arrows) return;
  const int w = arrows->GetWidth();
  int y = 0;
  if (ClickedOnGroupChild) y = TitleCellRect(S.dragCol, 0, false).top;
  const TRect cell = TCustomGrid::CellRect(target, 0);
  TCanvas canvas;
  HDC dc = GetDC(wnd);
  canvas.SetHandle(dc);
  // A column moved left lands before the target, so the arrows point out its left edge; moved
  // right, it lands after the target and the right edge is used.
  if (target < S.dragCol) {
    if (!Empty(cell)) {
      if (target >= FIndicatorOffset) arrows->Draw(&canvas, cell.left - w, y, 0);
      arrows->Draw(&canvas, cell.left + 1, y, 1);
    }
  } else if (!Empty(cell)) {
    if (target > info.Horz.LastFullVisibleCell + 1) {
      arrows->Draw(&canvas, GetClientWidth() - w, y, 0);
    } else {
      arrows->Draw(&canvas, std::min<int>(cell.right, GetClientWidth()) - w, y, 0);
      arrows->Draw(&canvas, cell.right, y, 1);
    }
  }
  // The canvas must let go of the device context before it is released, as the canvas object
  // outlives that call.
  canvas.SetHandle(nullptr);
  ReleaseDC(wnd, dc);
  S.lastTarget = target;
}

// Runs on each timer tick and scrolls by at most one column. The pointer must also have last moved
// towards that edge, so grabbing a title near the border does not scroll at once.
void TkfCustomDBGrid::DragAutoScroll(TDragState& S, int x) {
  int startCol = GetFixedCols(), endCol = GetColCount() - 1;
  // For a child the limits shrink to its group, since it cannot land further out.
  if (ClickedOnGroupChild) GroupNameCellRect(S.dragCol, 0, startCol, endCol, false);
  bool scrolled = false;
  const bool allVisible = GetLeftCol() + GetVisibleColCount() >= GetColCount();
  if (x > S.rightLimit - kScrollZone && S.direction == 1 && !allVisible &&
      GetLeftCol() + GetVisibleColCount() <= endCol) {
    BeginUpdate();
    SetLeftCol(GetLeftCol() + 1);
    EndUpdate();
    Invalidate();
    scrolled = true;
  } else if (x - kScrollZone < TCustomGrid::CellRect(GetLeftCol(), 0).left && S.direction == 2 &&
             GetLeftCol() > GetFixedCols() && GetLeftCol() > startCol) {
    BeginUpdate();
    SetLeftCol(GetLeftCol() - 1);
    EndUpdate();
    Invalidate();
    scrolled = true;
  }
  if (!scrolled) return;
  PaintDragImage(S, x);
  // Forced, because the target's number may be unchanged although its cell has moved on the
  // screen.
  DrawDropMark(S, x, true);
}

void TkfCustomDBGrid::DropColumn(TDragState& S, int x) {
  KillTimer(GetHandle(), kDragTimerId);
  if (!Empty(S.lastImageRect)) ::InvalidateRect(GetHandle(), &S.lastImageRect, FALSE);
  // Dropping the bitmap also tells the loop's finish step that the release was handled and no
  // image is left to remove.
  CaptureTitleBitmap.reset();
  int target = DragTarget(S, x, kDropY, false);
  TitleClickColumn = -1;
  const int dragCol = S.dragCol;
  if (target != dragCol) {
    int startCol = 0, endCol = 0;
    if (ClickedOnGroupName) {
      if (!ColumnForDataCol(target - FIndicatorOffset)->GetGroupName().empty()) {
        int ts = 0, te = 0;
        GroupNameCellRect(target, 0, ts, te, true);
        target = dragCol > target ? ts : te;
      }
      GroupNameCellRect(dragCol, 0, startCol, endCol, false);
      const int span = endCol - startCol;
      if (target > dragCol && target > endCol) {
        // The last column goes first, so the columns still to move keep their places. A group at 2
        // to 4 dropped on 7 moves 4 to 7, 3 to 6 and 2 to 5, keeping its order.
        for (int i = 0; i <= span; ++i) MoveColumn(endCol - i, target - i);
      } else if (target < dragCol && target < startCol) {
        // Mirrored for the left: a group at 5 to 6 dropped on 2 moves 5 to 2, then 6 to 3.
        for (int i = 0; i <= span; ++i) MoveColumn(startCol + i, target + i);
      }
    } else if (ClickedOnGroupChild) {
      GroupNameCellRect(dragCol, 0, startCol, endCol, false);
      const TGridCoord under = MouseCoord(x, kDropY);
      // The pointer itself must be over the child's own group; released elsewhere, the child stays
      // where it was.
      if (under.X >= startCol && under.X <= endCol && under.X >= FIndicatorOffset) MoveColumn(dragCol, target);
    } else if (TitleCellRect(target, 0, false).top < 1) {
      MoveColumn(dragCol, target);
    } else {
      GroupNameCellRect(target, 0, startCol, endCol, false);
      // A plain column over a group passes it whole. Column 2 dropped on a group at 4 to 6 goes to
      // 6, the group sliding to 3 to 5; column 8 goes to 4, in front of it.
      target = dragCol > target ? startCol : endCol;
      MoveColumn(dragCol, target);
      MakeColumnVisible(target);
    }
  }
  for (int c = GetLeftCol(); c <= GetLeftCol() + GetVisibleColCount() && c < GetColCount(); ++c)
    InvalidateCell(c, 0);
}

// Runs its own message loop and returns only when the capture is gone, through the button's
// release, another window taking it, or a quit message. Column moves happen before it returns.
void TkfCustomDBGrid::ColumnDragLoop(int X, int Y) {
  if (!HandleAllocated()) return;
  const HWND wnd = GetHandle();
  TDragState S;
  S.startX = X;
  S.startY = Y;
  S.rightLimit = GetWidth();
  ClickedOnGroupName = false;
  ClickedOnGroupChild = false;
  SkipTitleButtonClick = false;
  SetCapture(wnd);
  auto finish = [&] {
    KillTimer(wnd, kDragTimerId);
    if (CaptureTitleBitmap) {
      // The capture went before the button came up: no column moves.
      if (!Empty(S.lastImageRect)) ::InvalidateRect(wnd, &S.lastImageRect, FALSE);
      CaptureTitleBitmap.reset();
    }
    UseDragCanvas = false;
    if (GetCapture() == wnd) ReleaseCapture();
  };
  try {
    while (GetCapture() == wnd) {
      MSG msg{};
      const BOOL got = GetMessage(&msg, nullptr, 0, 0);
      if (got <= 0) {
        // The quit message was taken from the queue here, so it is posted again for the
        // application's main loop.
        if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      // The pointer in client coordinates, kept inside the client area.
      TPoint p = msg.pt;
      if ((msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) && msg.hwnd == wnd)
        p = TPoint{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      else
        p = ScreenToClient(p);
      const int x = std::clamp<int>(p.x, 0, GetClientWidth());
      const int y = std::clamp<int>(p.y, 0, GetClientHeight());
      switch (msg.message) {
        case WM_TIMER:
          // A tick can still be waiting after the drag has ended, hence the test for the bitmap.
          // Timers other than the drag's are dispatched as usual.
          if (msg.hwnd == wnd && msg.wParam == kDragTimerId && CaptureTitleBitmap) {
            TPoint cursor{};
            GetCursorPos(&cursor);
            cursor = ScreenToClient(cursor);
            DragAutoScroll(S, std::clamp<int>(cursor.x, 0, GetClientWidth()));
          } else if (msg.hwnd != wnd || msg.wParam != kDragTimerId) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
          }
          break;
        case WM_MOUSEMOVE:
          if (!S.started) {
            // A movement of 2 pixels is still a click; 3 in either direction starts the drag.
            if (std::abs(S.startX - x) <= kDragThreshold && std::abs(S.startY - y) <= kDragThreshold) break;
            StartColumnDrag(S, x, y);
          }
          PaintDragImage(S, x);
          if (x > S.lastX) S.direction = 1;
          else if (x < S.lastX) S.direction = 2;
          S.lastX = x;
          DrawDropMark(S, x, false);
          break;
        case WM_LBUTTONUP:
          if (S.started) DropColumn(S, x);
          // The capture is released first, which ends the loop, and the message is then dispatched
          // so that the grid still sees the button come up.
          ReleaseCapture();
          TranslateMessage(&msg);
          DispatchMessage(&msg);
          break;
        default:
          TranslateMessage(&msg);
          DispatchMessage(&msg);
          break;
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}
