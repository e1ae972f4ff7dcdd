// The grid's mouse presses: data cells, title buttons and the title menu,
// the search strip, row and column sizing, double-click column fitting,
// URL cells, multi-selection, the wheel and timed scrolling.
#include <algorithm>

#include "keyflow/common/KFPropAccess.h"
#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kfgridbitmaps.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/Shell.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"

namespace {

// The title image stands this far from the title's right edge.
constexpr int kTitleImageMargin = 3;
// A press this far left of a border grabs the column whose right border it is.
constexpr int kSizingGrab = 8;
// The double-click sizing zone: from 3 pixels left of a title's right edge
// to 5 pixels right of it.
constexpr int kDblClickShift = 5;
constexpr int kDblClickReach = 8;
// Where an embedded control goes while the current cell changes: out of sight.
constexpr int kOutOfSight = 10;
// The schemes a URL cell opens without asking.
constexpr const char16_t* kSafeSchemes[] = {u"http:", u"https:", u"mailto:"};
constexpr const char16_t* kOpenAddressQuestion = u"Open the address \"%s\"?";

// The function-local static is built on first use, so a registration made while other statics are
// still being initialised finds it ready. There is one popup for the whole program, shared by the
// grids.
TkfGridFilterMenuPopup& FilterMenuPopup() {
  static TkfGridFilterMenuPopup popup;
  return popup;
}

// The right and bottom edges are outside, so adjoining rectangles never both claim a pixel and an
// empty rectangle contains no point.
bool Inside(const TRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

bool Designing(const TComponent* c) { return c->ComponentState().Contains(csDesigning); }

// The scheme of an address ("http:"), lower-cased; empty without one. A
// scheme is two or more letters, digits, "+", "-" or "." after a letter.
String SchemeOf(const String& address) {
  const std::size_t colon = address.find(u':');
  // A colon at index 1 is a drive letter, not a scheme: "C:\a.txt" gives an empty result.
  if (colon == String::npos || colon < 2) return String();
  for (std::size_t i = 0; i < colon; ++i) {
    const Char c = address[i];
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    // One character outside the allowed set means that the text before the colon is no scheme.
    // Digits and the three signs are refused at index 0 only, so "a+b:" passes and "1ab:" does
    // not.
    if (!letter && (i == 0 || !((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'))) return String();
  }
  return LowerCase(address.substr(0, colon + 1));
}

}  // namespace

// Replaces the one shared popup. With an empty one, kfGridFilterMenuRegistered answers false and
// HandleTitlePress offers no menu.
void kfRegisterGridFilterMenu(TkfGridFilterMenuPopup Popup) { FilterMenuPopup() = std::move(Popup); }

bool kfGridFilterMenuRegistered() { return static_cast<bool>(FilterMenuPopup()); }

// ---- small services

bool TkfCustomDBGrid::TitleMenuEnabled() const { return FTitleMenuAttributes->TitleMenuEnabled(); }

void TkfCustomDBGrid::InvalidateTitles() {
  if (!HandleAllocated() || !FOptions.Contains(dgTitles)) return;
  // The loop starts at the first column after the indicator, so fixed columns are included, and
  // runs one past the fully visible ones. With left column 3 and 4 visible columns it reaches
  // column 7, which may be showing in part.
  for (int c = FIndicatorOffset; c <= GetLeftCol() + GetVisibleColCount() && c < GetColCount(); ++c)
    InvalidateCell(c, 0);
}

// A column of -1 means that no title press is waiting, which is what MouseUp tests.
void TkfCustomDBGrid::ResetTitleClick() {
  TitleClickGroupTitle = false;
  TitleClickColumn = -1;
  TitleClickRow = -1;
}

// Only the first "#" splits: "Home#page" shows "Home" and opens "page", while "Home" and "Home#"
// use "Home" for both. A value that starts with "#" has an empty display text.
void TkfCustomDBGrid::GetURLLink(const String& Value, String& URLDisplayString, String& URLLinkAddress) {
  const std::size_t hash = Value.find(u'#');
  URLDisplayString = Value.substr(0, hash);
  URLLinkAddress = hash == String::npos ? String() : Value.substr(hash + 1);
  if (URLLinkAddress.empty()) URLLinkAddress = URLDisplayString;
}

// The address and the flag are references that MouseDown reads again after this call. An emptied
// address or a cleared flag keeps OpenURLAddress from running.
void TkfCustomDBGrid::DoURLOpen(String& URLLink, TField* Field, bool& UseDefault) {
  if (OnURLOpen) OnURLOpen(this, URLLink, Field, UseDefault);
}

void TkfCustomDBGrid::DoTitleButtonClick(const String& AFieldName) {
  if (OnTitleButtonClick) OnTitleButtonClick(this, AFieldName);
}

// Only works out where the image stands and draws nothing. With a title ending at x 100 and an
// image 16 wide, it spans 81 to 97, centred vertically. Without an image list the rectangle has no
// width, so HandleTitlePress never finds a press inside it.
TRect TkfCustomDBGrid::DrawTitleImage(int ACol) {
  TRect r = TitleCellRect(ACol, 0, false);
  TCustomImageList* images = kfEffectiveTitleImageList(this);
  const int w = images ? images->GetWidth() : 0;
  const int h = images ? images->GetHeight() : 0;
  r.left = r.right - w - kTitleImageMargin;
  r.top = (r.top + r.bottom - h) / 2;
  r.right = r.left + w;
  r.bottom = r.top + h;
  return r;
}

// ACol is a raw grid column, with the indicator counted. It is checked against the cache first,
// and a cache entry may be null.
bool TkfCustomDBGrid::IsURLColumn(int ACol) const {
  return ACol >= 0 && ACol < static_cast<int>(FCacheColInfo.size()) && FCacheColInfo[static_cast<std::size_t>(ACol)] &&
         FCacheColInfo[static_cast<std::size_t>(ACol)]->ControlType == u"URL-Link";
}

// A URL cell's address goes to the system's handler. Web and mail addresses
// open at once, any other (a program, a file) only when the user agrees; a
// bare mail address becomes a "MailTo:" address, one with a scheme never.
void TkfCustomDBGrid::OpenURLAddress(String Address) {
  String scheme = SchemeOf(Address);
  if (scheme.empty()) {
    const std::size_t at = Address.find(u'@');
    const std::size_t dot = Address.rfind(u'.');
    // To count as mail, the text needs something before the first "@" and its last dot after it.
    // The scheme is set by hand along with the prefix, so the address then passes the list below
    // without a question.
    if (at != String::npos && at > 0 && dot != String::npos && dot > at) {
      Address = u"MailTo:" + Address;
      scheme = u"mailto:";
    }
  }
  // The comparison is exact, which works because SchemeOf returns lower case. An address that
  // still has no scheme matches nothing in the list and leads to the question.
  const bool safe = std::any_of(std::begin(kSafeSchemes), std::end(kSafeSchemes),
                                [&](const char16_t* s) { return scheme == s; });
  if (!safe && MessageDlg(Format(kOpenAddressQuestion, {Address}), mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
    return;
  const TCursor saved = Screen->GetCursor();
  Screen->SetCursor(crHourGlass);
  ShellExecute(GetHandle(), u"OPEN", Address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // A cursor that was already the hourglass becomes the default one instead of being put back.
  Screen->SetCursor(saved == crHourGlass ? crDefault : saved);
}

// ---- presses

bool TkfCustomDBGrid::HandleTitlePress(TShiftState Shift, const TGridCoord& coord, int X, int Y) {
  // Returns true only when the title menu has taken the press, and MouseDown then stops. Otherwise
  // a title press is recorded for MouseUp and the result is false, so that the same press can
  // still start a column drag.
  const bool menu = TitleMenuEnabled() && kfGridFilterMenuRegistered();
  if (!(FTitleButtons || menu) || !Shift.Contains(ssLeft) || Designing(this)) return false;
  if (!(coord.Y < FTitleOffset && coord.X >= FIndicatorOffset)) return false;
  if (menu && FDataLink->GetActive() && Inside(DrawTitleImage(coord.X), X, Y)) {
    const TRect image = DrawTitleImage(coord.X);
    const TRect title = TitleCellRect(coord.X, 0, false);
    // The menu hangs from the image's left edge at the bottom pixel row of the title, in screen
    // coordinates.
    const TPoint at = ClientToScreen(TPoint{image.left, title.bottom - 1});
    TControlState state = GetControlState();
    // The popup takes over this press, so the control no longer counts the left button as held
    // while it runs.
    state.Exclude(csLButtonDown);
    SetControlState(state);
    FilterMenuPopup()(this, ColumnForDataCol(coord.X - FIndicatorOffset), at);
    return true;
  }
  // MouseUp compares the release with this column and row and clicks only if both are the same.
  TitleClickColumn = coord.X;
  TitleClickRow = coord.Y;
  InvalidateCell(coord.X, coord.Y);
  TitleClickGroupTitle = false;
  int startCol = 0, endCol = 0;
  TRect r = TitleCellRect(coord.X, 0, false);
  if (TkfColumn* column = ColumnForDataCol(coord.X - FIndicatorOffset); !column->GetGroupName().empty()) {
    const TRect group = GroupNameCellRect(coord.X, 0, startCol, endCol, true);
    // A press in the group heading above the column's own title marks the whole group, and the
    // area to repaint grows from one title to the group's rectangle.
    if (Y <= group.bottom) {
      TitleClickGroupTitle = true;
      r = group;
    }
  }
  if (HandleAllocated()) {
    // InvalidateRect leaves out the right and bottom edges, so one more pixel each way takes in
    // the border lines.
    TRect grown = r;
    ++grown.right;
    ++grown.bottom;
    ::InvalidateRect(GetHandle(), &grown, FALSE);
  }
  return false;
}

// Returns true when the double click fitted a column, and MouseDown then does not call DblClick.
// The position is read from the cursor, since no coordinates are passed in.
bool TkfCustomDBGrid::DblClickSizing() {
  if (!FOptions.Contains(dgDblClickColSizing)) return false;
  TPoint p{};
  GetCursorPos(&p);
  p = ScreenToClient(p);
  // The shift makes a point just right of a border fall in the column to its left. With a title
  // ending at 200, a cursor at 204 becomes 199 and still hits that column, and one at 197 becomes
  // 192, the lowest value the test below lets through.
  p.x -= kDblClickShift;
  const TGridCoord coord = MouseCoord(p.x, p.y);
  if (coord.Y >= FTitleOffset || coord.Y < 0) return false;
  if (p.x < TitleCellRect(coord.X, 0, false).right - kDblClickReach) return false;
  AutoSizeColumn(coord.X);
  return true;
}

void TkfCustomDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // These two are set again only by a sizing press. Clearing them first keeps MouseUp from using a
  // row left over from an earlier press.
  FSizingIndex = -1;
  FPriorSizingWidth = 0;
  HideHintWindow();
  // Row and left column are noted before focus or record changes can move them. The record
  // distance and the scroll test further down depend on the old values.
  const int oldRow = GetRow();
  const int oldLeft = GetLeftCol();
  if (Button == mbLeft && Shift.Contains(ssDouble)) {
    // The order matters: without the focus nothing happens, and DblClick runs only if the double
    // click did not fit a column.
    if (AcquireFocus() && !DblClickSizing()) DblClick();
    return;
  }
  if (Sizing(X, Y)) {
    if (FOptions.Contains(dgRowResize) || UseProportionalColResize()) {
      TGridDrawInfo info;
      CalcDrawInfo(info);
      TGridState state = gsNormal;
      int index = -1, pos = 0, ofs = 0;
      // The sizing state is worked out here as well, so that the grid has its own note of which
      // row or column is being sized. MouseUp needs the index for the row height.
      CalcSizingState(X, Y, state, index, pos, ofs, info);
      FSizingIndex = index;
      if (state == gsColSizing && index >= 0) FPriorSizingWidth = GetColWidths(index);
    }
    // With a border at 120, a press at 122 looks up x 114 and so finds the column left of the
    // border.
    SetSizingColumn(MouseCoord(X - kSizingGrab, Y).X);
    // Text still being edited goes to the record before the layout starts to change.
    FDataLink->UpdateData();
    TCustomGrid::MouseDown(Button, Shift, X, Y);
    return;
  }
  const TGridCoord coord = MouseCoord(X, Y);
  const bool onCurrent = coord.X == GetCol() && coord.Y == GetRow();
  const bool cellMoved = !onCurrent && coord.X >= FIndicatorOffset;
  // A negative row means that the press hit no cell. It brings the focus and the ordinary mouse
  // event, but moves nothing.
  if (coord.Y < 0) {
    if (AcquireFocus()) TCustomControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  const bool titleRow = coord.Y < FTitleOffset;
  // The title row can hold a title and a search strip below it. The title is tested first, and a
  // point in neither counts as a data press, which is why the row change below checks FTitleOffset
  // again.
  const bool titleHit = titleRow && Inside(TitleCellRect(coord.X, coord.Y, true), X, Y);
  const bool searchHit = !titleHit && titleRow && FShowSearchRow && Inside(SearchCellRect(coord.X, coord.Y), X, Y);
  // Fetched before the move, because the current cell decides which control this is.
  TWinControl* embedded = GetCurrentCustomEdit();
  const bool dataPress = !titleHit && !searchHit;
  if (titleHit) {
    if (!AcquireFocus()) return;
    if (HandleTitlePress(Shift, coord, X, Y)) return;
    const bool canMove = Designing(this) || TCustomGrid::GetOptions().Contains(goColMoving);
    if (canMove) {
      if (coord.X >= GetFixedCols()) {
        // Columns that scroll are dragged by the grid's own loop, while a press on a fixed
        // column's title goes to the base grid.
        if (Shift.Contains(ssLeft)) ColumnDragLoop(X, Y);
        TCustomControl::MouseDown(Button, Shift, X, Y);
        return;
      }
      TCustomGrid::MouseDown(Button, Shift, X, Y);
    }
  } else if (searchHit) {
    if (!AcquireFocus()) return;
    HideControls();
    ShowSearchEditor(coord.X - FIndicatorOffset);
  } else if (FDataLink->GetActive()) {
    // Only a press on the cell that is already current opens the editor here. Check-box-like drawn
    // cells, memo fields and the right button are left out.
    if (onCurrent && !IsDrawnControlCell(coord.X, coord.Y) && !IsMemoField(coord.X, coord.Y) && Button != mbRight)
      ShowEditorIfEditable();
    const bool rowChange = coord.Y >= FTitleOffset && coord.Y != GetRow();
    // Keeps the editor closed while the column changes on the old row. It is lifted before the
    // record moves.
    if (rowChange) SuppressShowEditor = true;
    // Column and record move separately. Holding the event back over both lets DoCellChanged run
    // once, when the new cell is complete.
    DisableCellChangedEvent = true;
    if (!onCurrent && embedded) embedded->SetLeft(GetClientWidth() + kOutOfSight);
    if (!AcquireFocus()) {
      // Leaving early must release both flags, or later moves would stay without editor and event.
      SuppressShowEditor = false;
      DisableCellChangedEvent = false;
      return;
    }
    if (!FOptions.Contains(dgRowSelect) && coord.X >= FIndicatorOffset &&
        (coord.X >= GetFixedCols() || FOptions.Contains(dgFixedEditable)))
      MoveToColumn(coord.X - FIndicatorOffset);
    SuppressShowEditor = false;
    TDataSet* dataSet = FDataLink->GetDataSet();
    // The data set moves by the distance between rows: from row 3 to a press on row 5 it goes 2
    // records on.
    if (rowChange) dataSet->MoveBy(coord.Y - oldRow);
    DisableCellChangedEvent = false;
    if (!onCurrent) DoCellChanged();
    // Comes after the move, so the field already holds the pressed record's value.
    if (Button == mbLeft && IsURLColumn(coord.X)) {
      if (TField* field = DataColField(coord.X - FIndicatorOffset)) {
        String display, address;
        GetURLLink(field->GetAsString(), display, address);
        bool useDefault = true;
        DoURLOpen(address, field, useDefault);
        if (useDefault && !address.empty()) OpenURLAddress(address);
      }
    }
    if (FOptions.Contains(dgMultiSelect) && !IsMultiSelectCheckBoxColumn(coord.X)) {
      // Remembered in order to see below whether selecting or unselecting set a new anchor by
      // itself. Only an unchanged anchor is replaced by the current record's bookmark.
      const TBookmark anchorBefore = ShiftSelectBookmark;
      if (Shift.Contains(ssCtrl) || Shift.Contains(ssShift)) {
        if (IsSelected())
          UnselectRecord();
        else
          SelectRecord();
      } else if (FMultiSelectOptions.Contains(msoAutoUnselect) && Shift.Contains(ssLeft)) {
        // A plain left press replaces the selection with this one record, whereas Ctrl or Shift
        // above toggles the record and leaves the others alone.
        UnselectAll();
        SelectRecord();
      }
      if (FMultiSelectOptions.Contains(msoShiftSelect) &&
          (Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || FMultiSelectOptions.Contains(msoAutoUnselect))) {
        ShiftSelectMode = true;
        // Ends a pending edit, posting its changes, before the bookmark is taken.
        dataSet->CheckBrowseMode();
        if (ShiftSelectBookmark == anchorBefore) ShiftSelectBookmark = dataSet->GetBookmark();
      }
    }
  }
  if (dataPress) {
    // The current cell is painted at once; whatever else waited keeps waiting.
    if (HandleAllocated() && GetCol() < GetColCount() && GetRow() < GetRowCount()) {
      HRGN pending = CreateRectRgn(0, 0, 0, 0);
      const bool hadPending = GetUpdateRgn(GetHandle(), pending, FALSE) > NULLREGION;
      // With the waiting area set aside and validated, Update paints just the current cell. The
      // saved region is then handed back, and the region object, which belongs to this code, is
      // deleted.
      ValidateRect(GetHandle(), nullptr);
      InvalidateCell(GetCol(), GetRow());
      Update();
      if (hadPending) InvalidateRgn(GetHandle(), pending, FALSE);
      DeleteObject(pending);
    }
  }
  // The grid received the press, so the embedded control gets a copy of it as a button-down and
  // button-up in its own coordinates. That is left out for text edits, with Ctrl held, and when
  // the move scrolled the columns, since the point would no longer fit the cell.
  if (dataPress && cellMoved && embedded && !kfObjectInheritsFrom(embedded, u"TCustomEdit") && GetLeftCol() == oldLeft &&
      !Shift.Contains(ssCtrl) && embedded->HandleAllocated()) {
    const TPoint p = embedded->ScreenToClient(ClientToScreen(TPoint{X, Y}));
    const LPARAM at = MAKELPARAM(p.x, p.y);
    SendMessage(embedded->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(embedded->GetHandle(), WM_LBUTTONUP, 0, at);
  }
  Update();
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TkfCustomDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // A release ends the sizing the press started, wherever it is.
  const TGridState state = GetGridState();
  // The base class ends the sizing state here, so the state has to be read beforehand.
  TCustomGrid::MouseUp(Button, Shift, X, Y);
  if (state == gsColSizing) DoColWidthChanged();
  if (state == gsRowSizing && FOptions.Contains(dgRowResize) && FSizingIndex >= 0 &&
      FSizingIndex < GetRowCount()) {
    TCanvas* canvas = MeasureCanvas();
    canvas->SetFont(GetFont());
    const int lineHeight = canvas->TextHeight(u"W") + 2 + (FOptions.Contains(dgRowLines) ? 1 : 0);
    const int titleHeight = FOptions.Contains(dgTitles) ? GetRowHeights(0) : 0;
    // A row cannot become taller than the space below the titles.
    const int h = std::min(GetRowHeights(FSizingIndex), GetClientHeight() - 1 - titleHeight);
    // The height is kept as a percentage of one text line. With a line of 16 pixels, a row dragged
    // to 40 gives 40 * 100 / 16 = 250, and a result below MinRowHeightPercent is raised to it.
    const int percent = std::max(h * 100 / std::max(1, lineHeight), MinRowHeightPercent);
    SetRowHeights(FSizingIndex, percent != FRowHeightPercent ? h : lineHeight * MinRowHeightPercent / 100);
    FRowHeightPercent = percent;
    LayoutChanged();
  }
  if (TitleClickColumn >= 0) {
    const int c = TitleClickColumn;
    const int pressedRow = TitleClickRow;
    // The pressed state is cleared before the titles are invalidated, so they are repainted as not
    // pressed. The copies above still serve the comparison.
    TitleClickColumn = -1;
    TitleClickGroupTitle = false;
    InvalidateTitles();
    const TGridCoord coord = MouseCoord(X, Y);
    const String name = FieldName(c);
    // A click needs the release over the same title as the press. Dragging off the title cancels
    // it, as does a column without a field name.
    if (coord.X == c && coord.Y == pressedRow && Y >= 0 && !name.empty() && !SkipTitleButtonClick) {
      TkfColumn* column = ColumnForDataCol(c - FIndicatorOffset);
      int startCol = 0, endCol = 0;
      // A release on the group heading reports the group's name instead of the field's. With the
      // search strip shown, a release in the strip reports nothing.
      if (!column->GetGroupName().empty() && Inside(GroupNameCellRect(c, 0, startCol, endCol, true), X, Y))
        DoTitleButtonClick(column->GetGroupName());
      else if (!FShowSearchRow || Inside(TitleCellRect(c, 0, false), X, Y))
        DoTitleButtonClick(name);
    }
  }
  ResetTitleClick();
  // The skip request holds for one release only, whether or not that release was on a title.
  SkipTitleButtonClick = false;
  FSizingIndex = -1;
}

// Leaving State at gsNormal refuses sizing at this point, and both early returns do so. The base
// class decides the rest.
void TkfCustomDBGrid::CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                                      TGridDrawInfo& FixedInfo) {
  State = gsNormal;
  const TGridCoord coord = MouseCoord(UseRightToLeftAlignment() ? X + kDblClickShift : X - kDblClickShift, Y);
  const bool titleRow = FOptions.Contains(dgTitles) && coord.Y == 0;
  if (titleRow && coord.X >= FIndicatorOffset) {
    int startCol = 0, endCol = 0;
    if (!ColumnForDataCol(coord.X - FIndicatorOffset)->GetGroupName().empty()) {
      GroupNameCellRect(coord.X, 0, startCol, endCol, false);
      // No sizing inside a group heading, except at the group's end. With startCol 2 and endCol 4,
      // columns 2 and 3 are refused and column 4 goes on to the base class.
      if (startCol <= coord.X && coord.X < endCol && Y < TitleCellRect(coord.X, 0, false).top) return;
    }
  }
  // In proportional sizing the last column's right border cannot be dragged, nor can the empty
  // space beyond the columns.
  if (UseProportionalColResize() && titleRow && (coord.X < 0 || coord.X == GetColCount() - 1)) return;
  TCustomGrid::CalcSizingState(X, Y, State, Index, SizingPos, SizingOfs, FixedInfo);
}

void TkfCustomDBGrid::TimedScroll(int DirectionX, int DirectionY) {
  if (!FDataLink->GetActive()) return;
  // Moves to the record just outside the rows shown, so the view scrolls by one. With the active
  // record at index 3 of 10, up moves by -4 and down by 7. Sideways scrolling stays with the base
  // class.
  if (DirectionY < 0) FDataLink->MoveBy(-(FDataLink->GetActiveRecord() + 1));
  if (DirectionY > 0) FDataLink->MoveBy(FDataLink->GetRecordCount() - FDataLink->GetActiveRecord());
  if (DirectionX != 0) TCustomGrid::TimedScroll(DirectionX, 0);
}

// One call moves one record. The result is true even without an active data set, so the wheel
// counts as handled.
bool TkfCustomDBGrid::DoMouseWheelDown(TShiftState, TPoint) {
  TDataSource* source = GetDataSource();
  if (source && source->GetDataSet() && FDataLink->GetActive()) source->GetDataSet()->Next();
  return true;
}

bool TkfCustomDBGrid::DoMouseWheelUp(TShiftState, TPoint) {
  TDataSource* source = GetDataSource();
  if (source && source->GetDataSet() && FDataLink->GetActive()) source->GetDataSet()->Prior();
  return true;
}

// On an MDI child that is not the active form, a press first brings the
// focus; a press the grid could not take the focus for is dropped.
void TkfCustomDBGrid::WMLButtonDown(TMessage& M) {
  if (TakesFocusBeforePress()) return;
  TCustomGrid::WMLButtonDown(M);
}

void TkfCustomDBGrid::WMRButtonDown(TMessage& M) {
  if (TakesFocusBeforePress()) return;
  TCustomGrid::WMRButtonDown(M);
}

// Returns true when the press must be dropped. That can happen only at run time, on an MDI child
// form that does not hold the active control.
bool TkfCustomDBGrid::TakesFocusBeforePress() {
  if (Designing(this)) return false;
  auto* form = dynamic_cast<TForm*>(GetParentForm(this));
  if (!form || form->GetFormStyle() != fsMDIChild) return false;
  TWinControl* active = Screen->GetActiveControl();
  if (active && GetParentForm(active) == form) return false;
  ::SetFocus(GetHandle());
  // Asks who really has the focus, since the request can fail or be passed on to another window.
  return ::GetFocus() != GetHandle();
}
