// The painting pipeline: the paint sequence (background, cells, pad column,
// lines, focus frame, footer), the four cell runs, the buffered and the
// direct scheme, right-to-left mirroring and the grid's redraw helpers.
#include <algorithm>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/edits/kfbitmap.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Forms.h"

namespace {

// An all-zero rectangle is the mark for "no update area known". WMPaint restores it at the end,
// and Paint and FlushPaintBuffer then turn to the clip box.
bool IsZero(const TRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// Rectangles that merely share an edge do not overlap.
bool Intersects(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// ---- settings that repaint

void TkfCustomDBGrid::SetLineStyle(TkfGridLineStyle Value) {
  // Setting the value already held costs no repaint. The other setters in this group work the same
  // way.
  if (Value == FLineStyle) return;
  FLineStyle = Value;
  Invalidate();
}

void TkfCustomDBGrid::SetPadColumnStyle(TkfPadColumnStyle Value) {
  if (Value == FPadColumnStyle) return;
  FPadColumnStyle = Value;
  Invalidate();
}

void TkfCustomDBGrid::SetHideAllLines(bool Value) {
  if (Value == FHideAllLines) return;
  FHideAllLines = Value;
  Invalidate();
}

void TkfCustomDBGrid::SetDisableThemesInTitle(bool Value) {
  if (Value == FDisableThemesInTitle) return;
  FDisableThemesInTitle = Value;
  Invalidate();
}

void TkfCustomDBGrid::SetTitleButtons(bool Value) {
  if (Value == FTitleButtons) return;
  FTitleButtons = Value;
  Invalidate();
}

void TkfCustomDBGrid::SetRowOffset(int Value) {
  // The stripes depend on whether a row number is odd. When the offset changes between odd and
  // even, the flag flips too, so each record keeps its colour: from 2 to 5 flips it, from 2 to 4
  // does not. Testing against 0 also works for negative offsets.
  if ((Value % 2 != 0) != (FRowOffset % 2 != 0)) AlternatingEven = !AlternatingEven;
  FRowOffset = Value;
}

bool TkfCustomDBGrid::ThemedTitles() {
  // A first-row title bitmap or the explicit switch takes precedence over the system theme.
  return kfUseThemes(this) && !FDisableThemesInTitle && !FPaintOptions->Row1Bitmap;
}

bool TkfCustomDBGrid::WhiteGrid() {
  // A background picture behind the data cells counts as white, whatever the grid's own colour is.
  return (ColorToRGB(GetColor()) & 0xFFFFFF) == 0xFFFFFF || FPaintOptions->HaveBackgroundForDataCells();
}

void TkfCustomDBGrid::InvalidateCurrentRow() {
  for (int c = 0; c < GetColCount(); ++c) InvalidateCell(c, GetRow());
}

int TkfCustomDBGrid::RowBottom(const TGridDrawInfo& DrawInfo) {
  // One pixel past the last row that is fully visible.
  return TCustomGrid::CellRect(GetLeftCol(), DrawInfo.Vert.LastFullVisibleCell).bottom + 1;
}

// With mirroring on, a logical x lands at width - x: in a client area 400 wide, 0 goes to 400 and
// 100 to 300. Turning it off restores the plain mapping, so each "on" needs its "off" before
// anything is drawn in ordinary coordinates.
void TkfCustomDBGrid::SetCanvasMirroring(bool On) {
  HDC dc = GetCanvas()->GetHandle();
  const int w = GetClientWidth();
  const int h = GetClientHeight();
  // Windows honours freely chosen extents only in this mapping mode, so it has to be set before
  // them.
  SetMapMode(dc, MM_ANISOTROPIC);
  if (On) {
    SetWindowOrgEx(dc, w, 0, nullptr);
    SetWindowExtEx(dc, -w, h, nullptr);
  } else {
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, w, h, nullptr);
  }
  SetViewportExtEx(dc, w, h, nullptr);
}

// ---- the active row's background for embedded controls

void TkfCustomDBGrid::PaintActiveRowBackground(TCanvas* ACanvas, const TRect& ARect) {
  // The source rectangle starts at the current cell's place in the grid but has the size of ARect.
  // A picture copied from there continues the one around the cell, although ARect is in the
  // embedded control's own coordinates.
  TRect s = TCustomGrid::CellRect(GetCol(), GetRow());
  s.right = s.left + (ARect.right - ARect.left);
  s.bottom = s.top + (ARect.bottom - ARect.top);
  const int dataRow = RawToDataRow(GetRow());
  const TkfAlternatingRowRegions regions = FPaintOptions->GetAlternatingRowRegions();
  const bool fixed = GetCol() < GetFixedCols();
  const bool inRegion = fixed ? regions.Contains(arrFixedColumns) : regions.Contains(arrDataColumns);
  // With AlternatingEven false the odd data rows 1, 3, 5 are striped, with it true 0, 2, 4. The
  // rows above the data have a negative number and get no stripe, and fixed and data columns are
  // switched separately.
  const bool alternating = FPaintOptions->GetAlternatingRowColor() != clNone && dataRow >= 0 &&
                           (dataRow % 2 != 0) != AlternatingEven && inRegion;
  TBrush* brush = ACanvas->GetBrush();
  const TColor saved = brush->GetColor();
  if (alternating) {
    if (FPaintOptions->AlternatingColorBitmap) {
      // The picture branches return before the brush is changed, so only the colour fills below
      // need to restore it.
      ACanvas->CopyRect(ARect, FPaintOptions->AlternatingColorBitmap->GetCanvas(), s);
      return;
    }
    brush->SetColor(FPaintOptions->GetAlternatingRowColor());
  } else if (FPaintOptions->HaveBackgroundForDataCells() && FPaintOptions->OrigBitmap) {
    ACanvas->CopyRect(ARect, FPaintOptions->OrigBitmap->GetCanvas(), s);
    return;
  } else {
    const TColor active = FPaintOptions->GetActiveRecordColor();
    // Without a colour for the active record the grid's own colour is used.
    brush->SetColor(active != clNone ? active : GetColor());
  }
  ACanvas->FillRect(ARect);
  brush->SetColor(saved);
}

// ---- scrolling and redraw

void TkfCustomDBGrid::TopLeftChanged() {
  HideHintWindow();
  TCustomGrid::TopLeftChanged();
  if (OnLeftColChanged) OnLeftColChanged(this, GetLeftCol());
  // The event above fires even without a window. The repaints below need one.
  if (!HandleAllocated()) return;
  HWND wnd = GetHandle();
  // Titles and footer are repainted over their full width after a scroll, together with the last
  // pixel column of the grid.
  const TRect titles{0, 0, GetWidth(), GetRowHeights(0)};
  ::InvalidateRect(wnd, &titles, FALSE);
  if (FOptions.Contains(dgShowFooter)) {
    TRect footer = GetFooterRect();
    footer.bottom += 1;
    ::InvalidateRect(wnd, &footer, FALSE);
  }
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const TRect edge{info.Horz.GridExtent - 1, 0, info.Horz.GridExtent, GetHeight()};
  ::InvalidateRect(wnd, &edge, FALSE);
}

void TkfCustomDBGrid::WMHScroll(TMessage& M) {
  const int code = LOWORD(M.WParam);
  // A background picture must stay in place while the cells move, and a mirrored grid runs the
  // other way, so these cases repaint everything after the scroll. Thumb tracking keeps to the
  // base class's way.
  if ((FPaintOptions->HaveBackgroundForDataCells() || MirrorsDrawing()) && code != SB_THUMBTRACK) {
    HideControls();
    // The control is forgotten before the scroll, so the paint does not spare its old place as a
    // shown control.
    CurrentCustomEdit = nullptr;
    if (!AcquireFocus()) return;
    const int oldLeft = GetLeftCol();
    const TRect before = TCustomGrid::CellRect(GetCol(), 0);
    // The scroll runs inside an update block, and the single Invalidate below shows the final
    // position.
    BeginUpdate();
    TCustomGrid::Dispatch(M);
    EndUpdate();
    // If the scroll took the current column out to the left or moved it left, the in-place editor
    // is parked 10 pixels beyond the right edge instead of staying over another cell.
    if (FInplaceEdit && (GetCol() < GetLeftCol() || TCustomGrid::CellRect(GetCol(), 0).left < before.left) &&
        GetLeftCol() != oldLeft)
      FInplaceEdit->SetLeft(GetWidth() + 10);
    Invalidate();
    return;
  }
  TCustomGrid::Dispatch(M);
}

// ---- messages

void TkfCustomDBGrid::WMEraseBkgnd(TMessage& M) { M.Result = 1; }

void TkfCustomDBGrid::WMPaint(TMessage& M) {
  // Painting into a given context (a copy, a print) covers what that context shows.
  UpdateRect = TRect{};
  // A paint that does not come through here (a control painted as a picture) takes its context's clip.
  struct Forget {
    TRect& rect;
    // Runs on each way out, exceptions included, so a stale rectangle never limits a later paint
    // that does not pass through WMPaint.
    ~Forget() { rect = TRect{}; }
  } forget{UpdateRect};
  // The update area must be read before BeginPaint, which clears it.
  if (M.WParam) GetClipBox(reinterpret_cast<HDC>(M.WParam), &UpdateRect);
  else if (HandleAllocated()) GetUpdateRect(GetHandle(), &UpdateRect, FALSE);
  if (!UseControlCanvas()) {
    // If the buffer had no size before a paint copy, it is shrunk to nothing again, so that one
    // copy does not leave a full-size bitmap behind.
    const bool wasEmpty = FPaintBitmap->GetWidth() == 0 || FPaintBitmap->GetHeight() == 0;
    TCustomGrid::WMPaint(M);
    if (GetControlState().Contains(csPaintCopy) && wasEmpty) FPaintBitmap->SetSize(0, 0);
    return;
  }
  if (M.WParam) {
    TCustomGrid::WMPaint(M);
    return;
  }
  // Paint into a memory picture of the client area, then show the update rectangle at once.
  const TRect client = TCustomControl::GetClientRect();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(GetHandle(), &ps);
  if (!dc) return;
  // An empty update area would read as unknown, so the rectangle from BeginPaint takes its place.
  if (IsZero(UpdateRect)) UpdateRect = ps.rcPaint;
  // One pixel more at the top takes in the row line just above the area.
  if (HaveAnyRowLines()) UpdateRect.top -= 1;
  // An area reaching below the grid's own client rectangle is set to end at the bottom of the
  // control's whole client area.
  if (UpdateRect.bottom > GetClientRect().bottom) UpdateRect.bottom = client.bottom;
  // The memory picture stays with the grid between paints; only a new size makes a new one.
  if (!FDirectBuffer) FDirectBuffer = std::make_unique<TBitmap>();
  // A client area with no width or height still gets a bitmap of at least one pixel each way.
  if (FDirectBuffer->GetWidth() != std::max<LONG>(1, client.right) ||
      FDirectBuffer->GetHeight() != std::max<LONG>(1, client.bottom))
    FDirectBuffer->SetSize(std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
  HDC memDC = FDirectBuffer->GetCanvas()->GetHandle();
  // The bitmap outlives this paint, so the changes that painting makes to its context are undone
  // afterwards. The release step runs on both ways out, because BeginPaint needs its EndPaint even
  // after an exception.
  const int saved = SaveDC(memDC);
  auto release = [&] {
    RestoreDC(memDC, saved);
    EndPaint(GetHandle(), &ps);
  };
  try {
    // Passing the memory context in WParam makes the inherited paint handler draw there instead of
    // on the screen.
    TMessage pm{WM_PAINT, reinterpret_cast<WPARAM>(memDC), 0, 0};
    PaintHandler(pm);
    // The pixels of a visible embedded control are fetched from the screen into the picture first.
    // Otherwise the copy to the screen would put the grid's cell over the control.
    const TRect keep = ShownControlRect();
    if (keep.right > keep.left)
      BitBlt(memDC, keep.left, keep.top, keep.right - keep.left, keep.bottom - keep.top, dc, keep.left, keep.top,
             SRCCOPY);
    BitBlt(dc, UpdateRect.left, UpdateRect.top, UpdateRect.right - UpdateRect.left,
           UpdateRect.bottom - UpdateRect.top, memDC, UpdateRect.left, UpdateRect.top, SRCCOPY);
  } catch (...) {
    release();
    throw;
  }
  release();
}

// ---- painting

void TkfCustomDBGrid::Paint() {
  // Painting goes to FPaintBitmap unless the grid draws straight on its own canvas or on the drag
  // canvas. FlushPaintBuffer later copies the bitmap to the screen.
  const bool buffered = !UseControlCanvas() && !UseDragCanvas;
  if (buffered) {
    const TRect client = GetClientRect();
    // The footer needs the control's full size, since the grid's client rectangle may not reach
    // that far.
    if (FOptions.Contains(dgShowFooter)) FPaintBitmap->SetSize(GetWidth(), GetHeight());
    else FPaintBitmap->SetSize(client.right, client.bottom);
  }
  if (IsZero(UpdateRect)) GetClipBox(TCustomGrid::GetCanvas()->GetHandle(), &UpdateRect);
  // The blended pictures are prepared here, before the first fill uses them, once the background
  // bitmap has a width.
  if (FPaintOptions->InitBlendBitmapsFlag && FPaintOptions->GetBackgroundBitmap()->GetWidth() > 0)
    FPaintOptions->InitBlendBitmaps(false);

  TCanvas* canvas = GetCanvas();
  if (FPaintOptions->HaveBackgroundForDataCells()) {
    FillWithBlendBitmap(UpdateRect, -1, clNone);
  } else {
    canvas->GetBrush()->SetColor(GetColor());
    canvas->FillRect(UpdateRect);
  }
  // Without an active data set PaintCells draws the title runs only, so the fixed colour and the
  // empty data area are filled in here.
  if (!FDataLink->GetActive()) {
    const TRect client = GetClientRect();
    FillWithFixedBitmap(client, -1, FTitleColor);
    const TRect first = TCustomGrid::CellRect(GetLeftCol(), FTitleOffset);
    FillWithBlendBitmap(TRect{first.left, first.top, client.right, client.bottom}, -1, GetColor());
  }
  if (OnBeforePaint) OnBeforePaint(this);
  PaintCells();
  FCalcCellRow = RawToDataRow(GetRow());
  FCalcCellCol = RawToDataColumn(GetCol());
  TGridDrawInfo info;
  CalcDrawInfo(info);
  // PaintCells switches mirroring on and off by itself, so it is switched on anew for the pad
  // column, lines, frame and footer.
  const bool mirror = MirrorsDrawing();
  if (mirror) SetCanvasMirroring(true);
  PaintPadColumn(info);
  DrawGridLines();

  TCustomForm* form = GetParentForm(this);
  const bool customShown = CurrentCustomEdit && CurrentCustomEdit->GetVisible();
  // The focus frame appears only when the grid itself is the form's active control, no embedded
  // control is showing, and neither a permanent editor nor whole-row selection marks the place
  // already.
  if (!kfIsDesigning(this) && form && form->GetActiveControl() == this && FDataLink->GetActive() &&
      !customShown && FFocused && !FOptions.Contains(dgAlwaysShowEditor) && !FOptions.Contains(dgRowSelect)) {
    const int col = GetCol();
    // A column cut off at the right edge gets no frame. An editable fixed column lies left of the
    // first scrolling one and so needs the second test.
    const bool scrolled = col >= GetLeftCol() && col <= info.Horz.LastFullVisibleCell;
    const bool fixedEditable = FOptions.Contains(dgFixedEditable) && col >= FIndicatorOffset &&
                               col < GetFixedCols() && col < GetLeftCol();
    if (scrolled || fixedEditable) kfDrawHighlightFocusRect(canvas, TCustomGrid::CellRect(col, GetRow()));
  }
  if (FOptions.Contains(dgShowFooter)) PaintFooter();
  // Mirroring must be off before the flush, which copies in plain coordinates.
  if (mirror) SetCanvasMirroring(false);
  FlushPaintBuffer();
}

// An empty rectangle means that there is nothing to spare, and the callers test for it by
// comparing right with left. The cell's first pixel column is left out and is painted with the
// grid.
TRect TkfCustomDBGrid::ShownControlRect() {
  if (kfIsDesigning(this) || !FFocused || !CurrentCustomEdit || !CurrentCustomEdit->GetVisible() ||
      ChildGridHasFocus() || !ShouldShowCustomControls())
    return TRect{};
  TRect r = TCustomGrid::CellRect(GetCol(), GetRow());
  r.left += 1;
  return r;
}

void TkfCustomDBGrid::FlushPaintBuffer() {
  TCanvas* control = TCustomGrid::GetCanvas();
  TCanvas* canvas = GetCanvas();
  // Nothing waits in a buffer when the drawing went straight to the control or to a drag picture.
  if (canvas == control || UseDragCanvas) return;
  TRect r = UpdateRect;
  if (IsZero(r)) GetClipBox(control->GetHandle(), &r);
  const TRect client = TCustomControl::GetClientRect();
  // The area is cut to the control's whole client rectangle, and nothing is copied if no pixel is
  // left.
  r.left = std::max(r.left, client.left);
  r.top = std::max(r.top, client.top);
  r.right = std::min(r.right, client.right);
  r.bottom = std::min(r.bottom, client.bottom);
  if (r.right <= r.left || r.bottom <= r.top) return;
  // An embedded control over the current cell keeps its pixels.
  const TRect keep = ShownControlRect();
  if (keep.right > keep.left) canvas->CopyRect(keep, control, keep);
  control->SetCopyMode(cmSrcCopy);
  control->CopyRect(r, canvas, r);
}

void TkfCustomDBGrid::PaintCells() {
  const bool mirror = MirrorsDrawing();
  if (mirror) SetCanvasMirroring(true);
  TGridDrawInfo info;
  CalcDrawInfo(info);
  // The cells of this paint read the layout from here instead of working it out each.
  FPaintDrawInfo = &info;
  // The layout is a local variable, so the pointer to it must be cleared on return and on an
  // exception alike, or later cells would read a dead object.
  struct Forget {
    const TGridDrawInfo*& info;
    ~Forget() { info = nullptr; }
  } forget{FPaintDrawInfo};
  const TGridRect sel = GetSelection();
  const TGridAxisDrawInfo& H = info.Horz;
  const TGridAxisDrawInfo& V = info.Vert;
  // The first two arguments name the first cell, the next four are pixel bounds. The runs are the
  // top left corner, the titles, the fixed columns and the data cells. The last two need an active
  // data set.
  DrawCellBlock(0, 0, 0, 0, H.FixedBoundary, V.FixedBoundary, GetFixedColor(), TGridDrawState{gdFixed}, info, sel);
  DrawCellBlock(GetLeftCol(), 0, H.FixedBoundary, 0, H.GridBoundary, V.FixedBoundary, GetFixedColor(),
                TGridDrawState{gdFixed}, info, sel);
  if (FDataLink->GetActive()) {
    DrawCellBlock(0, GetTopRow(), 0, V.FixedBoundary, H.FixedBoundary, V.GridBoundary, GetFixedColor(),
                  TGridDrawState{gdFixed}, info, sel);
    DrawCellBlock(GetLeftCol(), GetTopRow(), H.FixedBoundary, V.FixedBoundary, H.GridBoundary, V.GridBoundary,
                  GetColor(), TGridDrawState{}, info, sel);
  }
  if (mirror) SetCanvasMirroring(false);
}

void TkfCustomDBGrid::DrawCellBlock(int ACol, int ARow, int StartX, int StartY, int StopX, int StopY, TColor,
                                    TGridDrawState IncludeDrawState, const TGridDrawInfo& DrawInfo,
                                    const TGridRect& Sel) {
  TCanvas* canvas = GetCanvas();
  // When drawing straight on the control, a cell must also touch the update area. A buffered paint
  // relies on the context's clipping alone.
  const bool direct = canvas == TCustomGrid::GetCanvas();
  TRect clip = UpdateRect;
  if (MirrorsDrawing()) {
    const int w = GetClientWidth();
    // Cell positions are logical while UpdateRect is not, so it is mirrored too: with a width of
    // 400, the span 300 to 400 becomes 0 to 100.
    clip = TRect{w - UpdateRect.right, UpdateRect.top, w - UpdateRect.left, UpdateRect.bottom};
  }
  const bool focused = FFocused || Focused();
  TRect where;
  where.top = StartY;
  for (int row = ARow; where.top < StopY && row < GetRowCount(); ++row) {
    where.left = StartX;
    where.bottom = where.top + GetRowHeights(row);
    for (int col = ACol; where.left < StopX && col < GetColCount(); ++col) {
      where.right = where.left + GetColWidths(col);
      // Hidden columns have no width and are skipped, but the position still moves on by the line
      // width after them.
      if (where.right > where.left && RectVisible(canvas->GetHandle(), &where) &&
          (!direct || Intersects(where, clip))) {
        TGridDrawState state = IncludeDrawState;
        const bool current = col == GetCol() && row == GetRow();
        if (focused && current) state.Include(gdFocused);
        if (col >= Sel.Left && col <= Sel.Right && row >= Sel.Top && row <= Sel.Bottom) state.Include(gdSelected);
        const bool checkBox =
            col < static_cast<int>(FCacheColInfo.size()) && FCacheColInfo[col]->ControlType == u"CheckBox";
        // The cell under an open editor is left undrawn, since the editor covers it. Check-box
        // columns are drawn even then.
        const bool editorCovers = state.Contains(gdFocused) && TCustomGrid::GetOptions().Contains(goEditing) &&
                                  GetEditorMode() && !kfIsDesigning(this);
        if (!editorCovers || checkBox) {
          TRect cell = where;
          const bool title = row == 0 && FOptions.Contains(dgTitles);
          if (title) {
            if (FShowSearchRow) canvas->SetFont(FTitleFont.get());
            // With titles shown, a cell in row 0 can be drawn in up to three parts: the group
            // heading, the column's own title and the search strip. The indicator column has a
            // negative data column and no heading.
            cell = TitleCellRect(col, row, false);
            const int dataCol = col - FIndicatorOffset;
            if (dataCol >= 0 && !ColumnForDataCol(dataCol)->GetGroupName().empty()) {
              int first = 0, last = 0;
              DrawCell(col, row, GroupNameCellRect(col, row, first, last, false), state);
            }
          }
          DrawCell(col, row, cell, state);
          if (title && FShowSearchRow) {
            // The flag tells DrawCell that the same column and row now mean the search strip. It
            // is cleared on an exception too, or later cells would be taken for the strip.
            PaintingSearchCell = true;
            try {
              // The strip starts one pixel below the title, which leaves room for the line between
              // them.
              DrawCell(col, row, TRect{cell.left, cell.bottom + 1, cell.right, where.bottom}, state);
            } catch (...) {
              PaintingSearchCell = false;
              throw;
            }
            PaintingSearchCell = false;
          }
        }
      }
      where.left = where.right + DrawInfo.Horz.EffectiveLineWidth;
    }
    where.top = where.bottom + DrawInfo.Vert.EffectiveLineWidth;
  }
}

// Fills the space right of the last column. It runs after the cells, and under mirroring in the
// same logical coordinates.
void TkfCustomDBGrid::PaintPadColumn(const TGridDrawInfo& DrawInfo) {
  const int last = GetColCount() - 1;
  const TRect lastCell = TCustomGrid::CellRect(last, 0);
  // If the last column is cut off or out of view, no free space remains beside it.
  if (lastCell.right - lastCell.left < GetColWidths(last) || lastCell.right == 0) return;
  const bool background = FPaintOptions->HaveBackgroundForDataCells();
  const TRect client = GetClientRect();
  TRect p{lastCell.right + 1, lastCell.top, client.right, client.bottom};
  if (FPadColumnStyle == pcsPadHeader) {
    if (!FOptions.Contains(dgTitles)) return;
    p.bottom = lastCell.bottom + (HaveAnyRowLines() ? 1 : 0);
  } else if (FPadColumnStyle == pcsPlain && !background) {
    return;
  }
  // Without column lines no line pixel separates the last cell from the pad, so the pad starts one
  // pixel earlier: with a cell ending at 300, at 300 instead of 301.
  if (!FOptions.Contains(dgColLines)) p.left -= 1;
  TCanvas* canvas = GetCanvas();
  switch (FPadColumnStyle) {
    case pcsPadHeaderAndData:
      FillWithFixedBitmap(TRect{p.left - (FHideAllLines ? 1 : 0), p.top, p.right, p.bottom}, -1, FTitleColor);
      break;
    case pcsPadHeader: {
      // The heading part also covers the line below the titles, unless lines are hidden. The data
      // part begins exactly there, so the two fills meet without a gap.
      const int titleBottom = lastCell.bottom + (FHideAllLines ? 0 : 1);
      FillWithFixedBitmap(TRect{p.left - (FHideAllLines ? 1 : 0), p.top, p.right, titleBottom}, -1, FTitleColor);
      FillWithBlendBitmap(TRect{p.left, titleBottom, p.right, client.bottom}, -1, GetColor());
      break;
    }
    case pcsPlain: FillWithBlendBitmap(TRect{p.left, p.top, p.right, client.bottom}, -1, GetColor()); break;
  }
  if (FHideAllLines) return;
  TPen* pen = canvas->GetPen();
  pen->SetColor(FLineColors.HighlightColor);
  // In this style the line at the pad's left edge runs to the bottom of the client area. In the
  // others it ends with the last row, and only appears if column lines are on.
  if (FPadColumnStyle == pcsPadHeaderAndData) {
    canvas->MoveTo(p.left, p.top);
    canvas->LineTo(p.left, p.bottom);
  } else if (FOptions.Contains(dgColLines)) {
    canvas->MoveTo(p.left, p.top);
    canvas->LineTo(p.left, DrawInfo.Vert.GridBoundary + 1);
  }
}
