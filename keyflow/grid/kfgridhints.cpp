// Feedback while the mouse moves over the grid: URL cells as hot links,
// themed hot titles, and the hint that shows a cell's whole text when it
// does not fit, removed by a timer.
#include <algorithm>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kfgridbitmaps.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"

namespace {

// How often a shown hint checks the mouse, and the fewest checks it stays.
constexpr Cardinal kHintTimerInterval = 250;
// Sixteen checks of 250 ms keep a hint for at least 4 seconds while the mouse stays in the cell.
constexpr int kMinHintTicks = 16;
// Room the hint leaves around its text.
constexpr int kHintTextInset = 4;
constexpr int kHintFrame = 8;

UINT MeasureFlags(bool wrap, const String& text) {
  // DT_CALCRECT makes the drawing call compute the rectangle without painting anything.
  UINT flags = DT_CALCRECT | DT_NOPREFIX;
  if (wrap) flags |= DT_WORDBREAK | DT_EDITCONTROL;
  if (text.find(u'\t') != String::npos) flags |= DT_EXPANDTABS;
  return flags;
}

TRect Measure(TCanvas* canvas, const String& text, int width, int height, UINT flags) {
  // With word breaking the width is a limit and the bottom grows with the lines. Without it a
  // single line widens the rectangle to its full length.
  TRect r{0, 0, width, height};
  DrawTextW(canvas->GetHandle(), text.c_str(), static_cast<int>(text.size()), &r, flags);
  return r;
}

}  // namespace

// ---- URL cells and hot titles

void TkfCustomDBGrid::ClearURLPaint() {
  URLLinkActive = false;
  // A column of -1 means that no link is lit, and then there is no saved cursor to put back.
  if (URLLinkActiveCol >= 0) {
    SetCursor(FSavedCursor);
    if (IsDataCell(URLLinkActiveCol, URLLinkActiveRow)) InvalidateCell(URLLinkActiveCol, URLLinkActiveRow);
  }
  URLLinkActiveCol = -1;
  URLLinkActiveRow = -1;
}

void TkfCustomDBGrid::CMMouseLeave(TMessage& M) {
  ClearURLPaint();
  // Row 0 is the title row. The column is checked against the count because it may be -1 or come
  // from a time when the grid had more columns.
  if (titleLastMouseY == 0 && titleLastMouseX >= 0 && titleLastMouseX < GetColCount()) {
    InvalidateCell(titleLastMouseX, titleLastMouseY);
    if (MouseOverGroupTitle) InvalidateTitles();
  }
  // With -1 stored, the next move over the same title counts as a change and lights it again.
  titleLastMouseX = -1;
  titleLastMouseY = -1;
  TCustomGrid::CMMouseLeave(M);
}

void TkfCustomDBGrid::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomGrid::MouseMove(Shift, X, Y);
  const TGridCoord coord = MouseCoord(X, Y);
  if (coord.X >= 0 && coord.Y >= FTitleOffset && IsURLColumn(coord.X)) {
    // Acts just on a change of cell, so moving within one link does not repaint it for every
    // pixel.
    if (coord.X != URLLinkActiveCol || coord.Y != URLLinkActiveRow) {
      // From one link straight to the next the cursor is already the hand. Saving it then would
      // leave the hand on after the last link.
      if (GetCursor() != crHandPoint) FSavedCursor = GetCursor();
      SetCursor(crHandPoint);
      URLLinkActive = true;
      // The old cell is repainted before its coordinates are overwritten, or it would keep its hot
      // look.
      if (URLLinkActiveCol >= 0 && URLLinkActiveRow < GetRowCount()) InvalidateCell(URLLinkActiveCol, URLLinkActiveRow);
      URLLinkActiveCol = coord.X;
      URLLinkActiveRow = coord.Y;
      InvalidateCell(coord.X, coord.Y);
    }
  } else if (GetCursor() == crHandPoint && URLLinkActive) {
    SetCursor(FSavedCursor);
    URLLinkActive = false;
    if (URLLinkActiveCol >= 0 && URLLinkActiveRow < GetRowCount()) InvalidateCell(URLLinkActiveCol, URLLinkActiveRow);
    URLLinkActiveCol = -1;
    URLLinkActiveRow = -1;
  }

  const bool dataColumn = coord.X >= FIndicatorOffset && coord.X < GetColCount();
  const bool titleRow = FOptions.Contains(dgTitles) && coord.Y == 0;
  TkfColumn* column = dataColumn ? ColumnForDataCol(coord.X - FIndicatorOffset) : nullptr;
  const bool grouped = column && !column->GetGroupName().empty();
  bool changed = false;
  TRect group{};
  if (grouped) {
    int startCol = 0, endCol = 0;
    group = GroupNameCellRect(coord.X, 0, startCol, endCol, true);
    // A grouped title has two parts in one grid cell, so the coordinates alone miss a move between
    // them. With the group name ending at 20, moving from 15 to 25 while MouseOverGroupTitle is
    // set counts as a change.
    changed = (Y > group.bottom && MouseOverGroupTitle) || (Y <= group.bottom && !MouseOverGroupTitle);
  }
  if (titleRow && FShowSearchRow) {
    if (Y >= TitleCellRect(coord.X, coord.Y, false).bottom) {
      // On the search strip: no hot title and no hint.
      if (titleLastMouseY == 0 && titleLastMouseX >= 0 && titleLastMouseX < GetColCount())
        InvalidateCell(titleLastMouseX, titleLastMouseY);
      titleLastMouseX = -1;
      titleLastMouseY = -1;
      return;
    }
    // Coming back from the search strip, the coordinates are still those of row 0, so a title part
    // that is not yet hot forces a new look.
    if (!MouseOverGroupChild) changed = true;
  }
  if ((coord.X != titleLastMouseX || coord.Y != titleLastMouseY || changed) && kfUseThemes(this) &&
      !GetControlState().Contains(csLButtonDown)) {
    if (titleRow && coord.X >= 0) InvalidateCell(coord.X, 0);
    if (titleLastMouseY == 0 && titleLastMouseX >= 0 && titleLastMouseX < GetColCount())
      InvalidateCell(titleLastMouseX, 0);
    // Both flags are worked out afresh, so at most one is set. A mouse below the title's bottom
    // sets neither.
    MouseOverGroupTitle = false;
    MouseOverGroupChild = false;
    if (titleRow && dataColumn) {
      const int titleBottom = TitleCellRect(coord.X, 0, false).bottom;
      if (grouped) {
        if (Y > group.bottom && Y <= titleBottom) MouseOverGroupChild = true;
        else if (Y <= group.bottom) MouseOverGroupTitle = true;
      } else if (Y <= titleBottom) {
        MouseOverGroupChild = true;
      }
    }
    InvalidateTitles();
    titleLastMouseX = coord.X;
    titleLastMouseY = coord.Y;
  }

  // ShowCellHint stores the cell it was called for, so each cell is examined once on entry and not
  // on every pixel.
  if (FOptions.Contains(dgShowCellHint) && FDataLink->GetActive() &&
      (coord.X != lastMouseX || coord.Y != lastMouseY))
    ShowCellHint(coord);
}

// ---- the cell hint

void TkfCustomDBGrid::ShowCellHint(const TGridCoord& coord) {
  TRect R = TCustomGrid::CellRect(coord.X, coord.Y);
  // Stored before any of the returns below, so that a cell without a hint is not examined again
  // while the mouse stays in it.
  lastMouseX = coord.X;
  lastMouseY = coord.Y;
  HideHintWindow();
  // HideHintWindow merely stops the timer, so it is freed here. The pointer is cleared because the
  // returns below create no new one.
  delete HintTimer;
  HintTimer = nullptr;
  const bool current = coord.X == GetCol() && coord.Y == GetRow();
  TInplaceEdit* editor = GetInplaceEditor();
  // The cell being edited gets no hint, which would cover its editor.
  if (current && ((editor && editor->GetVisible()) || GetCurrentCustomEdit())) return;
  if (coord.Y < (FOptions.Contains(dgTitles) ? 1 : 0) || coord.X < (FOptions.Contains(dgIndicator) ? 1 : 0)) return;
  const int dataCol = coord.X - FIndicatorOffset;
  TField* field = DataColField(dataCol);
  if (!field) return;
  // Turns the grid row into a record of the link's buffer: with one title row and no row offset,
  // row 3 is record 2.
  const int record = coord.Y + FRowOffset - FTitleOffset;
  if (record < 0 || record >= FDataLink->GetRecordCount()) return;
  String text;
  {
    const int active = FDataLink->GetActiveRecord();
    // Field values are read from the active record, so the row under the mouse is made active for
    // the reading. Restore puts the old one back, also when reading raises an exception.
    FDataLink->SetActiveRecord(record);
    struct Restore {
      TkfGridDataLink* link;
      int record;
      ~Restore() { link->SetActiveRecord(record); }
    } restore{FDataLink.get(), active};
    if (auto* blob = dynamic_cast<TBlobField*>(field)) {
      // Blob types other than these text types leave the text empty, which ends in no hint.
      const TFieldType type = blob->GetDataType();
      if (type == ftMemo || type == ftOraBlob || type == ftOraClob || type == ftWideMemo) text = GetFieldValue(dataCol);
    } else {
      text = GetFieldValue(dataCol);
    }
  }
  if (text.empty()) return;

  TCanvas* canvas = MeasureCanvas();
  canvas->SetFont(coord.X < GetFixedCols() ? GetTitleFont() : GetFont());
  const bool wrapCells = FOptions.Contains(dgWordWrap);
  const TRect fit = Measure(canvas, text, R.right - R.left - kHintTextInset, 0, MeasureFlags(wrapCells, text));
  // In a cell 100 pixels wide, text of 98 still fits and text of 99 does not. With word wrap the
  // height decides as well.
  const bool fits = fit.right - fit.left < R.right - R.left - 1 && fit.bottom - fit.top <= R.bottom - R.top;
  if (fits && !HintFittingTexts()) return;

  TkfGridHintWindow* hint = CreateHintWindow(field);
  hint->GetFont()->Assign(canvas->GetFont());
  // Assign replaces the colour together with the font, so the hint's own colour is set after it.
  hint->GetFont()->SetColor(clInfoText);
  hint->GetCanvas()->SetFont(hint->GetFont());
  HintTimer = new TTimer(this);
  HintTimer->SetOnTimer([this](TObject* Sender) { HintTimerTick(Sender); });
  HintTimer->SetInterval(kHintTimerInterval);
  HintTimer->SetEnabled(true);
  hint->Alignment = FieldMappedText || field->GetAlignment() == taLeftJustify ? taLeftJustify : field->GetAlignment();
  bool wordWrap = true;
  bool doDefault = true;
  const int defaultMaxHeight = R.bottom - R.top - 2;
  int maxHeight = defaultMaxHeight;
  int maxWidth = Screen->GetWidth();
  // Set before the event so that the handler can replace it; the text is read back afterwards.
  hint->SetText(text);
  DoCreateHintWindow(hint, field, R, wordWrap, maxWidth, maxHeight, doDefault);
  hint->WordWrap = wordWrap;
  text = hint->GetText();
  // A handler may narrow the hint, but not below the inner width of the cell.
  maxWidth = std::max<int>(R.right - R.left - kHintTextInset, maxWidth);
  // A handler that cleared doDefault takes over placing and showing. The timer is already running
  // and still removes the window.
  if (!doDefault) return;

  R.bottom -= 2;
  TRect measured = Measure(hint->GetCanvas(), text, maxWidth, maxHeight, MeasureFlags(hint->WordWrap, text));
  const int textWidth = measured.right - measured.left;
  measured.right = std::min<int>(measured.right, measured.left + maxWidth);
  measured.bottom = std::min<int>(measured.bottom, measured.top + maxHeight);
  const int width = measured.right - measured.left;
  // The hint grows below the cell only when the handler changed the height limit. Otherwise it
  // keeps the cell's height.
  if (maxHeight != defaultMaxHeight) R.bottom = std::max<int>(R.top + measured.bottom - measured.top, R.bottom);
  if (hint->Alignment != taLeftJustify) {
    // Text that is not left-aligned keeps the cell's right edge and grows to the left: right 200
    // and width 150 give left 42.
    R.left = R.right - width - kHintFrame;
  } else if (R.left + width + kHintFrame <= R.left + maxWidth) {
    R.right = R.left + width + kHintFrame;
  } else if (maxWidth != 0 && ClientToScreen(TPoint{R.left, 0}).x + width + kHintFrame > Screen->GetWidth()) {
    // Growing to the right would pass the edge of the screen, so the right edge is kept instead.
    R.left = R.right - width - kHintFrame;
  } else {
    R.right = R.left + textWidth + kHintFrame;
  }
  const TPoint topLeft = ClientToScreen(TPoint{R.left, R.top - 1});
  const TPoint bottomRight = ClientToScreen(TPoint{R.right, R.bottom - 1});
  hint->ActivateHint(TRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y}, text);
}

void TkfCustomDBGrid::HideHintWindow() {
  HintTimerCount = 0;
  if (HintWindow) {
    // SkipErase is set just while the window is destroyed. The pointer is cleared first, so code
    // running during the destruction finds no hint.
    SkipErase = true;
    TkfGridHintWindow* window = HintWindow;
    HintWindow = nullptr;
    delete window;
    SkipErase = false;
  }
  // Stopped but not freed, because HintTimerTick gets here from the timer's own event.
  if (HintTimer) HintTimer->SetEnabled(false);
}

TkfGridHintWindow* TkfCustomDBGrid::CreateHintWindow(TField* Field) {
  // Overwrites the pointer, so an earlier hint must have gone through HideHintWindow first or it
  // would stay behind.
  HintWindow = new TkfGridHintWindow(this);
  HintWindow->SetColor(clInfoBk);
  HintWindow->GetCanvas()->GetBrush()->SetColor(clInfoBk);
  HintWindow->GetCanvas()->SetFont(GetFont());
  HintWindow->GetCanvas()->GetFont()->SetColor(clInfoText);
  HintWindow->GetCanvas()->GetPen()->SetColor(clBlack);
  HintWindow->Field = Field;
  return HintWindow;
}

void TkfCustomDBGrid::DoCreateHintWindow(TkfGridHintWindow* HintWindow, TField* AField, const TRect& R,
                                         bool& WordWrap, int& MaxWidth, int& MaxHeight, bool& DoDefault) {
  if (OnCreateHintWindow) OnCreateHintWindow(this, HintWindow, AField, R, WordWrap, MaxWidth, MaxHeight, DoDefault);
}

void TkfCustomDBGrid::HintTimerTick(TObject*) {
  if (!HintWindow) return;
  TPoint p{};
  GetCursorPos(&p);
  p = ScreenToClient(p);
  TRect cell = TCustomGrid::CellRect(lastMouseX, lastMouseY);
  // One pixel of tolerance on each side keeps the hint while the mouse is on the cell's border.
  cell = TRect{cell.left - 1, cell.top - 1, cell.right + 1, cell.bottom + 1};
  const TRect client = GetClientRect();
  const auto inside = [&](const TRect& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
  if (!inside(cell) || !inside(client)) {
    HideHintWindow();
    // Forgetting the cell lets the hint appear again when the mouse returns to it. A hint that ran
    // out of time below keeps its cell stored and stays away until another cell is entered.
    lastMouseX = 0;
    lastMouseY = 0;
    return;
  }
  ++HintTimerCount;
  const int pause = Application ? Application->GetHintHidePause() : 0;
  // A pause of 2500 ms gives 10 checks, so the minimum of 16 applies and the hint goes on the
  // 17th. A pause of 10000 ms lets it stay for 40.
  if (HintTimerCount > std::max(pause / static_cast<int>(kHintTimerInterval), kMinHintTicks)) HideHintWindow();
}
