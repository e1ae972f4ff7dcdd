// The picker's drop-down calendar, its button and host, its window, focus
// and painting.
#include <algorithm>
#include <cmath>
#include <functional>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/edits/kfdatetimepickerformat.h"
#include "keyflow/edits/kfdropdownhook.h"
#include "keyflow/edits/kfpopupcalendar.h"
#include "platform/data/DB.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

// The Keyflow grid's cell colour event, read from the grid by name: the
// picker calls it for its highlighted cell inside a focused grid.
using TCalcCellColorsEvent = std::function<void(TObject* Sender, TField* Field, TGridDrawState State,
                                                bool Highlight, TFont* AFont, TBrush* ABrush)>;

// A TDateTime holds the day in its integer part and the time of day in its fraction, so truncating
// lets two values be compared by day: 45000.75 becomes 45000.
TDateTime Day(TDateTime value) { return std::trunc(value); }

// The width of a button of the system's size.
int SystemButtonWidth() { return std::max(GetSystemMetrics(SM_CXVSCROLL), 15); }

// False inside a Keyflow grid whose rows are drawn without lines.
bool GridRowLines(const TWinControl* parent) {
  // A missing parent, or one that is not a Keyflow grid, counts as having row lines.
  return !parent || !kfObjectInheritsFrom(parent, u"TkfDBGrid") || kfGridHasAnyRowLines(parent);
}

}  // namespace

// ---- button and host -------------------------------------------------------------------------

ORV_COMPONENT_IMPL(TkfDateComboButton, TkfComboButton)

TkfDBCustomDateTimePicker* TkfDateComboButton::Picker() const {
  // The picker is found through the owner, since the button's parent is the host window. The
  // result is null under another kind of owner, so the callers check it before use.
  return dynamic_cast<TkfDBCustomDateTimePicker*>(GetOwner());
}

bool TkfDateComboButton::UseVistaDropDownPart() {
  TkfDBCustomDateTimePicker* picker = Picker();
  if (!picker) return false;
  const TkfEditFrame* frame = picker->GetFrame();
  // The themed drop-down part is refused when the frame is both enabled and transparent, even with
  // themes on.
  return kfUseThemes(picker) && kfIsVistaOrLater() && !(frame->GetEnabled() && frame->GetTransparent());
}

bool TkfDateComboButton::ParentMouseInControl() {
  TkfDBCustomDateTimePicker* picker = Picker();
  return picker && picker->FMouseInControl;
}

bool TkfDateComboButton::ParentDroppedDown() {
  TkfDBCustomDateTimePicker* picker = Picker();
  return picker && picker->GetDroppedDown();
}

void TkfDateComboButton::Paint() {
  TkfDBCustomDateTimePicker* picker = Picker();
  if (!picker) {
    TkfComboButton::Paint();
    return;
  }
  // Nothing is drawn while the picker suspends updates, nor in a copy painted into a grid cell,
  // except in the designer.
  if (picker->skipUpdate || (kfIsGridPaintCopy(picker) && !kfIsDesigning(picker))) return;
  // Handed over before DrawButtonFace runs, because that method reads the picker's copy to decide
  // whether an ellipsis button looks flat.
  picker->FMouseInButtonControl = FMouseInControl;
  const bool themes = kfUseThemes(picker);
  const bool focused = picker->Focused();
  const bool inGrid = kfIsInGrid(picker);
  const TkfButtonEffects* effects = picker->GetButtonEffects();
  const TkfComboButtonStyle style = picker->GetButtonStyle();
  bool paintStandard = true;
  // The picker draws the face only without themes. A button with a glyph that is neither hovered,
  // focused nor in a grid falls through to the base class, and so does a down arrow with
  // transparent effects. DrawButtonFace can also leave paintStandard true, which brings the base
  // painting back.
  if ((GetGlyph()->GetEmpty() || FMouseInControl || focused || inGrid) &&
      !(effects->GetTransparent() && style == cbsDownArrow) && !themes)
    picker->DrawButtonFace(GetCanvas(), GetClientRect(), paintStandard, GetControlState(), FState);
  if (paintStandard) {
    SetEllipsis(style == cbsEllipsis);
    TkfComboButton::Paint();
  }
  // The edge goes on last so the face cannot cover it. A flat button gets one only while hovered,
  // focused or in a grid.
  if ((FMouseInControl || !effects->GetFlat() || focused || inGrid) && !themes) {
    RECT r = GetClientRect();
    DrawEdge(GetCanvas()->GetHandle(), &r, FState == bsDown ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  }
}

ORV_COMPONENT_IMPL(TkfDateBtnWinControl, TWinControl)

TkfDateBtnWinControl::TkfDateBtnWinControl(TComponent* AOwner)
    : TWinControl(AOwner), EditControl(dynamic_cast<TkfDBCustomDateTimePicker*>(AOwner)) {
  // Lets the host be drawn onto another canvas through PaintTo, as is done for copies of a
  // control.
  FControlStyle.Include(csReplicatable);
}

void TkfDateBtnWinControl::Dispatch(TMessage& M) {
  // A result of 1 tells Windows the background is already erased, so nothing is filled. That is
  // the answer while updates are suspended, for a grid cell copy and for a transparent frame;
  // otherwise the normal erase runs.
  if (M.Msg == WM_ERASEBKGND && EditControl) {
    TkfDBCustomDateTimePicker* picker = EditControl;
    if (picker->skipUpdate) {
      M.Result = 1;
      return;
    }
    if (!kfIsGridPaintCopy(picker) && !picker->GetFrame()->GetTransparent()) {
      TWinControl::Dispatch(M);
      return;
    }
    M.Result = 1;
    return;
  }
  if (M.Msg == CM_MOUSELEAVE && EditControl) {
    TWinControl::Dispatch(M);
    // A flat button loses its raised edge when the mouse leaves, which takes a repaint. With the
    // focus in the picker the edge stays, so none is asked for.
    if (EditControl->GetButtonEffects()->GetFlat() && !EditControl->Focused()) Invalidate();
    return;
  }
  TWinControl::Dispatch(M);
}

// ---- button settings -------------------------------------------------------------------------

void TkfDBCustomDateTimePicker::SetButtonStyle(TkfComboButtonStyle value) {
  if (value == FButtonStyle) return;
  FButtonStyle = value;
  UpdateButtonGlyph();
  FButton->Invalidate();
}

void TkfDBCustomDateTimePicker::UpdateButtonGlyph() {
  // A custom button keeps the glyph the user assigned; the loaded arrow is for flat or transparent
  // down-arrow buttons.
  if (FButtonStyle == cbsCustom) return;
  if (FButtonStyle == cbsDownArrow && (FButtonEffects->GetFlat() || FButtonEffects->GetTransparent()))
    kfLoadDropDownGlyph(FButton);
}

void TkfDBCustomDateTimePicker::SetButtonGlyph(TBitmap* value) {
  FButton->SetGlyph(value);
  FButton->Invalidate();
}

int TkfDBCustomDateTimePicker::DefaultButtonWidth() { return SystemButtonWidth(); }

void TkfDBCustomDateTimePicker::SetButtonWidth(int value) {
  if (value == FButtonWidth) return;
  FButtonWidth = value;
  // PositionButton takes its width from the button itself, so the width has to be set first. A
  // value of 0 selects the system width: the scroll bar's width, but at least 15 pixels.
  FButton->SetWidth(value == 0 ? SystemButtonWidth() : value);
  PositionButton();
}

void TkfDBCustomDateTimePicker::SetShowButton(bool value) {
  if (value == FShowButton) return;
  FShowButton = value;
  // A time-only value has no day to pick, so its button stays hidden even when ShowButton is true.
  FBtnControl->SetVisible(value && !IsTimeOnly());
  if (HandleAllocated()) {
    // The text area runs up to the button, so showing or hiding the button changes the edit
    // rectangle.
    SetEditRect();
    Invalidate();
  }
}

void TkfDBCustomDateTimePicker::Loaded() {
  // The width is settled before PositionButton lays the host out from it.
  if (FButtonWidth == 0) FButton->SetWidth(SystemButtonWidth());
  if (GetParent() || GetOwner()) PositionButton();
  TCustomEdit::Loaded();
}

int TkfDBCustomDateTimePicker::ButtonAreaWidth() const { return FBtnControl->GetWidth(); }
int TkfDBCustomDateTimePicker::ButtonAreaLeft() const { return FBtnControl->GetLeft() - 1; }

bool TkfDBCustomDateTimePicker::isTransparentEffective() {
  return FFrame->GetTransparent() && FFrame->IsFrameEffective() && !kfIsDesigning(this);
}

void TkfDBCustomDateTimePicker::DrawButtonFace(TCanvas* canvas, const TRect& rect, bool& paintStandard,
                                               TControlState controlState, TButtonState buttonState) {
  // Returning with paintStandard untouched leaves the drawing to the caller: the button's Paint
  // passes true and then lets the base class draw the glyph.
  if (FButtonStyle == cbsCustom) return;
  paintStandard = false;
  if (FButtonStyle == cbsDownArrow) {
    kfDrawDropDownArrow(canvas, rect, buttonState, GetEnabled(), controlState);
  } else {
    const bool flat = FButton->GetFlat() && !FMouseInButtonControl && !Focused();
    kfDrawEllipsisButton(canvas, rect, buttonState, GetEnabled(), flat, FButtonEffects->GetTransparent(),
                         controlState);
  }
}

TRect TkfDBCustomDateTimePicker::GetTextClientRect() {
  TRect r = GetClientRect();
  // With right-to-left alignment the button sits on the left, so the text area starts after it,
  // one pixel further on when the frame is enabled. Otherwise the area ends where the host begins.
  if (UseRightToLeftAlignment() && FBtnControl->GetVisible())
    r.left += FBtnControl->GetWidth() + (FFrame->GetEnabled() ? 1 : 0);
  else if (FBtnControl->GetVisible())
    r.right = FBtnControl->GetLeft();
  return r;
}

void TkfDBCustomDateTimePicker::SetEditRect() {
  if (!HandleAllocated()) return;
  // The platform edit draws its border inside the client area: the
  // rectangle is laid out inside it.
  const int border = BorderInset();
  // All coordinates up to the final rectangle are relative to the inside of the border. With a
  // client width of 120, a border of 2 and the button host at 101, the right side is 101 - 2 - 1 =
  // 98, which becomes 100 in client coordinates, one pixel short of the button. Without a button
  // it is 116 - 2 = 114, or 116.
  const int width = GetClientWidth() - 2 * border;
  TRect r{0, 0, 0, GetClientHeight() - 2 * border + 1};
  if (UseRightToLeftAlignment()) r.right = width;
  else if (FBtnControl->GetVisible()) r.right = FBtnControl->GetLeft() - border - 1;
  else r.right = width - 2;
  if (kfIsInInspector(this)) {
    r.left = r.top = 1;
  } else if (GetBorderStyle() == bsNone && kfIsInGrid(this)) {
    r.left = r.top = 2;
  } else if (FFrame->IsFrameEffective()) {
    TRect f{0, 0, 0, 0};
    FFrame->GetEditRectForFrame(f);
    r.left = f.left;
    r.top = f.top;
  } else {
    // The platform edit's own margin inside its border.
    r.left = r.top = 1;
  }
  const RECT rect{border + r.left, border + r.top, border + r.right, border + r.bottom};
  // This message sets the rectangle without repainting; a caller that needs a repaint invalidates
  // the picker itself, as SetShowButton does.
  Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&rect));
}

int TkfDBCustomDateTimePicker::BorderInset() const { return GetBorderStyle() == bsSingle ? 2 : 0; }

// Lays out the host window, then the button inside it, then the text area. It depends on the
// client size, border, frame and button width, so it runs again when the window is created or
// resized and when the button width changes.
void TkfDBCustomDateTimePicker::PositionButton() {
  const int e = FFrame->IsFrameEffective() ? 2 : 0;
  const int border = BorderInset();
  const bool threeD = GetBorderStyle() == bsSingle && GetCtl3D();
  const int bw = FButton->GetWidth();
  const int clientHeight = GetClientHeight() - 2 * border;
  // An effective frame insets the host by e = 2 at the top, and at the bottom too unless the
  // border is three-dimensional. A borderless picker with a client height of 21 and such a frame
  // gets a host of 21 - 4 = 17 pixels starting at 2.
  const int height = clientHeight - (threeD ? e : 2 * e);
  int left;
  if (UseRightToLeftAlignment()) left = border + (threeD ? 0 : 1);
  else if (threeD) left = GetClientWidth() - border - bw;
  else left = GetWidth() - bw - e;
  FBtnControl->SetBounds(left, border + e, bw, std::max(height, 0));
  // Without a border the button starts one pixel above its host and is one pixel taller, so its
  // top row is clipped away while its bottom still meets the host's.
  if (GetBorderStyle() == bsNone) FButton->SetBounds(0, -1, bw, FBtnControl->GetHeight() + 1);
  else FButton->SetBounds(0, 0, bw, FBtnControl->GetHeight());
  // Must come last, because SetEditRect measures the text area from the host's new left side.
  SetEditRect();
}

void TkfDBCustomDateTimePicker::ButtonClick(TObject*) {
  FButton->Invalidate();
  // A second click on the button closes the calendar and accepts its date.
  if (GetDroppedDown()) {
    CloseUp(true);
    return;
  }
  // SetFocus runs DoEnterPicker before it returns; this flag keeps that from selecting the whole
  // text. It is cleared on the exception path as well, or later entries would skip the selection
  // too.
  SkipDrawSetFocus = true;
  try {
    if (CanFocus() && !Focused()) SetFocus();
    TCustomForm* form = GetParentForm(this);
    // The calendar drops only if the picker did get the focus, or is the active control of an MDI
    // child form.
    if (Focused() || (form && form->GetFormStyle() == fsMDIChild && form->GetActiveControl() == this)) DropDown();
  } catch (...) {
    SkipDrawSetFocus = false;
    throw;
  }
  SkipDrawSetFocus = false;
}

// ---- drop-down -------------------------------------------------------------------------------

bool TkfDBCustomDateTimePicker::GetDroppedDown() { return FCalendar && FCalendar->GetVisible(); }

bool TkfDBCustomDateTimePicker::HandleDropDownKeys(WORD& Key, TShiftState Shift) {
  const bool alt = Shift.Contains(ssAlt);
  // Alt+F4 is left alone because it closes the window. A key that is taken is set to 0 so that the
  // caller sees it as used up.
  if (((Key == VK_DOWN || Key == VK_UP) && alt) || (Key == VK_F4 && !alt)) {
    if (GetDroppedDown()) CloseUp(true);
    else DropDown();
    Key = 0;
    return true;
  }
  if ((Key == VK_RETURN || Key == VK_ESCAPE) && !alt && GetDroppedDown()) {
    if (Key == VK_ESCAPE) SkipEscapeReset = true;
    CloseUp(Key == VK_RETURN);
    Key = 0;
    return true;
  }
  return false;
}

// Prepares the value, copies the settings into the calendar, places it and shows it without taking
// the focus. CloseUp undoes the temporary state set here: the saved value on cancel, the hint flag
// and the mouse hook.
void TkfDBCustomDateTimePicker::DropDown() {
  if (GetDroppedDown()) return;
  // A picker with a data source or field name but no live field does not drop down; one with
  // neither counts as unbound and does.
  if (!GetField() && (GetDataSource() || !GetDataField().empty())) return;
  if (IsTimeOnly()) return;
  if (!CanEditValue()) {
    if (HandleAllocated()) HideCaret(GetHandle());
    TCustomEdit::SetReadOnly(true);
    return;
  }
  TCustomEdit::SetReadOnly(false);
  // Saved before the code below can change FDateTime, for instance by filling in today for an
  // empty picker, so that a cancel can restore it.
  DateTimeBeforeDropDown = FDateTime;
  CommitDigitEdit();
  FInDigitEdit = false;
  if (HandleAllocated()) HideCaret(GetHandle());

  const TPoint origin = ClientToScreen(TPoint{0, 0});
  // The parent's coordinates give the outer corner of the picker, where its own client origin
  // could lie inside a border. Below, a bordered picker is overlapped by one pixel: a corner at
  // 300 and a height of 24 give a top of 323.
  const TPoint corner = GetParent() ? GetParent()->ClientToScreen(TPoint{GetLeft(), GetTop()}) : origin;
  int top = corner.y + GetHeight() - (GetBorderStyle() == bsNone ? 0 : 1);

  if (!FCalendar) {
    FCalendar = new TkfPopupCalendar(this);
    // Asks the calendar to report its destruction to the picker's Notification.
    FCalendar->FreeNotification(this);
  }
  FCalendar->SetBorderStyle(bsSingle);
  // Every colour, sent to the calendar's window.
  for (int i = 0; i < 6; ++i) FCalendar->GetCalColors()->SetColor(i, FCalendarOptions->GetColors()->GetColor(i));
  FCalendar->OnCalcBoldDay = OnCalcBoldDay;
  if (FCalendar->GetOptions() != FCalendarOptions->GetOptions()) FCalendar->SetOptions(FCalendarOptions->GetOptions());
  // The minimum is set to 0 first because the last drop-down's minimum may lie above the new
  // maximum: with an old minimum of 45000 and a new maximum of 44000 the two would conflict
  // between the calls.
  FCalendar->SetMinDate(0);
  FCalendar->SetMaxDate(EffectiveMaxDate());
  FCalendar->SetMinDate(EffectiveMinDate());
  FCalendar->GetFont()->Assign(FCalendarOptions->GetFont());
  FCalendar->SetPopupYearOptions(FCalendarOptions->GetPopupYearOptions());
  FCalendar->SetFirstDayOfWeek(FCalendarOptions->GetFirstDayOfWeek());
  RECT minRect{0, 0, 0, 0};
  // Asked for after the font is assigned, since the calendar's minimum size depends on its font.
  SendMessage(FCalendar->GetHandle(), MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&minRect));

  // Dropping down an empty or zero value already counts as an edit, so the data link is put into
  // edit and the value marked modified before any date is picked.
  if (GetText().empty() || FDateTime == 0) {
    BeginEdit();
    SetModifiedFlag(true);
    if (GetText().empty()) {
      // An empty picker starts at today, moved to the nearest bound by whole days: with today at
      // 45000 and a maximum of 44990.5 it starts at 44990. The current time is added only when
      // today lies within the bounds, auto-fill is on and the format calls for a time.
      TDateTime start = Date();
      if (Day(start) > Day(EffectiveMaxDate())) start = Day(EffectiveMaxDate());
      else if (Day(start) < Day(EffectiveMinDate())) start = Day(EffectiveMinDate());
      else if (FAutoFillDateAndTime && !IsDatePartOnly() && !UsesOptionalTimeFormat()) start = Now();
      FIsCleared = false;
      FDateTime = start;
    }
  }
  SetText(FormatValue(FDateTime));
  FCalendar->SetDateTime(FDateTime);
  SetSelStart(0);
  SetSelLength(0);
  if (OnDropDown) OnDropDown(this);
  // Hints are switched off while the calendar is down; CloseUp puts the saved setting back.
  OldShowHint = GetShowHint();
  SetShowHint(false);

  const int minWidth = minRect.right - minRect.left, minHeight = minRect.bottom - minRect.top;
  // A configured size below the calendar's minimum is replaced by that minimum, which is also how
  // the default of 0 works.
  const int height = FCalendarOptions->Height >= minHeight ? FCalendarOptions->Height : minHeight;
  const int width = FCalendarOptions->Width >= minWidth ? FCalendarOptions->Width : minWidth;
  TRect work;
  kfGetWorkArea(work);
  // The calendar flips above the picker if it would cross the bottom of the work area and fits
  // above. With the corner at 900, a top of 923, a height of 160 and a work area ending at 1040,
  // 1083 is too low, so the top becomes 740.
  if (work.bottom < top + height && corner.y - height > 0) top = corner.y - height;
  const int b = SystemButtonWidth(), l = corner.x, w = GetWidth(), c = width;
  const int s = GetSystemMetrics(SM_CXSCREEN);
  int left = l;
  // With the picker at l = 100, w = 120, a button of b = 17, a calendar of c = 200 and a screen of
  // 1920, left gives 100, right gives 2 and center gives 51. If the calendar would reach the
  // screen's right side, each case lines up its right edge with the picker's: l = 1800 gives 1719.
  // One pixel is added when the window is placed.
  switch (FCalendarOptions->GetAlignment()) {
    case kfdtaLeft: left = l + c >= s ? l + w - c - 1 : l; break;
    case kfdtaRight: left = std::max(0, l + c < s ? l + w - b - c - 1 : l + w - c - 1); break;
    case kfdtaCenter: left = std::max(0, l + c < s ? (w - c - b - 1) / 2 + l : l + w - c - 1); break;
  }
  // The window is shown without activation, so the focus and the keystrokes stay with the picker;
  // WndProc passes the keys on.
  SetWindowPos(FCalendar->GetHandle(), HWND_TOPMOST, left + 1, top, width, height,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  FCalendar->SetBounds(left + 1, top, width, height);
  FCalendar->SetVisible(true);
  // The calendar never receives the focus here, so presses elsewhere are watched through a hook
  // that CloseUp must release.
  kfDropDownHook::Open(this, [this](UINT message, POINT pt) { MouseHookHandler(message, pt); });
  FButton->Invalidate();
}

void TkfDBCustomDateTimePicker::MouseHookHandler(UINT message, POINT pt) {
  if (message != WM_LBUTTONDOWN && message != WM_NCLBUTTONDOWN) return;
  // While the calendar's own year or month popup is open, a press outside the calendar must not
  // close it.
  if (!GetDroppedDown() || FCalendar->IsPopupYearMonthShowing()) return;
  RECT cal, own;
  GetWindowRect(FCalendar->GetHandle(), &cal);
  GetWindowRect(GetHandle(), &own);
  auto inside = [&pt](const RECT& r) { return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom; };
  if (inside(cal) || inside(own)) return;
  // Posted rather than sent, so the close-up runs after the hook has returned. The zero LParam
  // names no sender, which makes CMCancelMode close the calendar.
  PostMessage(GetHandle(), CM_CANCELMODE, 0, 0);
}

void TkfDBCustomDateTimePicker::CloseUp(bool Accept) {
  // Closing can lead back here, for instance when an OnCloseUp handler moves the focus and
  // WM_KILLFOCUS arrives; the nested call then returns at once.
  if (FInCloseUp) return;
  FInCloseUp = true;
  try {
    if (GetDroppedDown()) {
      if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
      // Read while the calendar is still up. A cancel does not use it.
      const TDateTime date = Accept ? FCalendar->GetDateTime() : 0;
      SetWindowPos(FCalendar->GetHandle(), nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
      FCalendar->SetVisible(false);
      if (Accept) {
        if (TField* f = GetField()) {
          // The dates are compared as displayed text, so a difference the format does not show
          // leaves the field unedited. An equal text, or a refused edit, writes nothing.
          const String calendarText = FormatValue(date);
          const String fieldText = f->IsNull() ? String() : FormatValue(f->GetAsDateTime());
          if (calendarText != fieldText && EditCanModify()) {
            if (calendarText.empty()) SetText(String());
            else SetDate(date);
            SetModifiedFlag(true);
          }
        }
      } else {
        // Setting the text must not change the modified flag, so it is saved and put back around
        // the restore.
        const bool modified = GetModified();
        FDateTime = DateTimeBeforeDropDown;
        SetText(DisplayText(FDateTime));
        SetModified(modified);
      }
      if (OnCloseUp) OnCloseUp(this);
      SetShowHint(OldShowHint);
      if (HandleAllocated()) {
        ShowCaret(GetHandle());
        HideCaret(GetHandle());
      }
      Invalidate();
      SelectCurrentField();
      SelectAll();
      // Field positions count from 1, so a lower one is raised before the current field is
      // selected.
      FPos = std::max(FPos, 1);
      SelectCurrentField();
    }
  } catch (...) {
    // On an exception the guard is dropped and the hook released, or later close-ups would be
    // ignored and the mouse would still be watched.
    FInCloseUp = false;
    kfDropDownHook::Close(this);
    throw;
  }
  FInCloseUp = false;
  kfDropDownHook::Close(this);
}

void TkfDBCustomDateTimePicker::CMCancelMode(TMessage& M) {
  // A cancel sent by the calendar or by the picker's own button comes from within the picker:
  // typed digits are committed and the calendar stays. ButtonClick does its own closing. Any other
  // sender, or none, closes the calendar and accepts its date.
  auto* sender = reinterpret_cast<TControl*>(M.LParam);
  if (sender && (sender == FCalendar || sender == FButton)) {
    CommitDigitEdit();
    return;
  }
  CloseUp(true);
}

// ---- window ----------------------------------------------------------------------------------

void TkfDBCustomDateTimePicker::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  // The platform edit takes its line mode from IsMultiLine, not from style bits.
  Params.Style |= WS_CLIPCHILDREN;
  // CreateTransparent is the switch between the two looks: DoEnterPicker clears it, and leaving
  // sets it before the window is recreated.
  if (isTransparentEffective() && FFrame->CreateTransparent) Params.ExStyle |= WS_EX_TRANSPARENT;
}

void TkfDBCustomDateTimePicker::CreateWnd() {
  TCustomEdit::CreateWnd();
  // The height is adjusted before the button is placed, because PositionButton derives the host's
  // height from the client area.
  if (GetBorderStyle() == bsNone && GetAutoSize() && !kfIsInGrid(this)) FFrame->AdjustHeight();
  PositionButton();
  if (isTransparentEffective()) kfClearClipChildren(this);
}

void TkfDBCustomDateTimePicker::PaintFrame(TCanvas* canvas) { PaintEditFrame(this, FFrame.get(), canvas, Focused()); }

void TkfDBCustomDateTimePicker::DoMouseEnter() {
  try {
    if (OnMouseEnter) OnMouseEnter(this);
  } catch (...) {
    // An exception of the event ends the handling, unreported.
    return;
  }
  // Such a frame is drawn as if focused while the mouse is over it. This path returns before
  // FMouseInControl is set, so the button does not see the hover state either.
  if (FFrame->IsFrameEffective() && !Focused() && FFrame->MouseEnterSameAsFocus) {
    PaintEditFrame(this, FFrame.get(), GetCanvas(), true);
    return;
  }
  FMouseInControl = true;
  if (RepaintOnMouseHover()) Invalidate();
}

void TkfDBCustomDateTimePicker::DoMouseLeave() {
  try {
    if (OnMouseLeave) OnMouseLeave(this);
  } catch (...) {
    return;
  }
  if (FFrame->IsFrameEffective() && !Focused() && FFrame->MouseEnterSameAsFocus) {
    PaintEditFrame(this, FFrame.get(), GetCanvas(), false);
    if (isTransparentEffective()) {
      FFrame->CreateTransparent = true;
      RecreateWnd();
    }
    return;
  }
  FMouseInControl = false;
  if (RepaintOnMouseHover()) Invalidate();
}

bool TkfDBCustomDateTimePicker::IsGridEditorFocused() {
  TWinControl* parent = GetParent();
  // True when the grid itself, not the picker, holds the focus. The picker then draws itself as
  // the highlighted cell.
  return GetField() && parent && kfObjectInheritsFrom(parent, u"TkfDBGrid") && parent->Focused();
}

bool TkfDBCustomDateTimePicker::PaintsItself() {
  // The platform edit paints the text only while the picker really has the focus and is not
  // drawing a copy; otherwise PaintOwn does.
  return !Focused() || !CanShowFocusedEdit() || IsGridEditorFocused() || kfIsPaintCopy(GetControlState());
}

void TkfDBCustomDateTimePicker::Paint() {
  // Worked out again at each paint, so the button follows ShowButton and IsTimeOnly. It comes
  // first because the text area used below depends on the host's visibility.
  FBtnControl->SetVisible(FShowButton && !IsTimeOnly());
  if (!PaintsItself()) {
    TCustomEdit::Paint();
    if (FFrame->IsFrameEffective()) PaintFrame(GetCanvas());
    return;
  }
  PaintOwn(nullptr);
}

void TkfDBCustomDateTimePicker::PaintOwn(HDC copyDC) {
  const bool paintCopy = kfIsPaintCopy(GetControlState());
  const bool gridCopy = kfIsGridPaintCopy(this);
  const bool inGrid = kfIsInGrid(this);
  TWinControl* parent = GetParent();
  const bool kfGrid = parent && kfObjectInheritsFrom(parent, u"TkfDBGrid");
  // A copy for a grid cell draws on the grid's context.
  TCanvas copyCanvas;
  TCanvas* canvas = GetCanvas();
  if (copyDC) {
    copyCanvas.SetHandle(copyDC);
    canvas = &copyCanvas;
  }
  canvas->GetFont()->Assign(GetFont());
  // The order sets the priority: disabled grey first, then the text colour the grid chose for the
  // cell copy, then the colour of the grid's font.
  if (!GetEnabled() && GetFont()->GetColor() != clGrayText) canvas->GetFont()->SetColor(clGrayText);
  else if (gridCopy && copyDC) canvas->GetFont()->SetColor(static_cast<TColor>(GetTextColor(copyDC)));
  else if (inGrid) canvas->GetFont()->SetColor(parent->GetFont()->GetColor());
  TColor fill = GetColor();
  if (FFrame->GetEnabled() && FFrame->NonFocusColor != clNone) fill = FFrame->NonFocusColor;
  const bool transparent = isTransparentEffective();
  // A transparent picker and a cell copy draw over what is already there, so neither is filled.
  if (!transparent && !gridCopy) {
    canvas->GetBrush()->SetColor(fill);
    canvas->FillRect(GetClientRect());
  }
  const int border = gridCopy ? 0 : BorderInset();
  if (border && !FFrame->GetEnabled()) {
    RECT edge = GetClientRect();
    DrawEdge(canvas->GetHandle(), &edge, EDGE_SUNKEN, BF_RECT);
  }
  TRect r = FBtnControl->GetVisible() && !gridCopy ? GetTextClientRect() : TRect(GetClientRect());
  r.left += 1 + border;
  r.top += 1 + border;
  r.right -= 1;
  r.bottom -= 1 + border;
  String text;
  TField* f = GetField();
  // A copy shows the field's value even if the picker holds an unsaved edit. On screen, an unbound
  // or modified picker shows its own value instead.
  if (paintCopy && f) text = f->IsNull() ? String() : DisplayText(f->GetAsDateTime());
  else if (!f || GetModified()) text = DisplayText(FDateTime);
  else text = f->IsNull() ? String() : DisplayText(f->GetAsDateTime());

  const bool highlight = !paintCopy && IsGridEditorFocused();
  if (highlight) {
    canvas->GetBrush()->SetColor(clHighlight);
    canvas->GetFont()->SetColor(clHighlightText);
    const TMethod event = kfGetOnCalcCellColors(parent);
    // The cast gives null if the grid has no handler or one of another type, and the call is then
    // skipped. The handler may change the font and brush, so the cell is filled only afterwards.
    if (const auto* handler = std::any_cast<TCalcCellColorsEvent>(&event.Code); handler && *handler)
      (*handler)(parent, f, TGridDrawState{}, true, canvas->GetFont(), canvas->GetBrush());
    // The highlighted cell is filled in its colour.
    canvas->FillRect(r);
  }

  // The offsets count from the edge inside any border. The rectangle has already been moved in by
  // one pixel, so the text is drawn with one less: an offset of 2 moves it one further pixel.
  const int dy = kfGrid && GridRowLines(parent) ? 2 : 1;
  int dx = dy;
  if (inGrid) {
    dx = 2;
  } else if (FFrame->IsFrameEffective()) {
    int left = 0, indent = 0;
    FFrame->GetFrameTextPosition(left, indent, false);
    dx = left;
  }
  if (paintCopy && !inGrid) --dx;
  // A highlighted cell keeps the colours set above, including those from the grid's event.
  // Otherwise the transparent font colour is applied last and wins over the plain non-focus one.
  if (!highlight) {
    if (FFrame->GetEnabled() && FFrame->NonFocusFontColor != clNone)
      canvas->GetFont()->SetColor(FFrame->NonFocusFontColor);
    if (transparent && FFrame->NonFocusTransparentFontColor != clNone)
      canvas->GetFont()->SetColor(FFrame->NonFocusTransparentFontColor);
  }
  // The background is laid above: the text goes on it.
  canvas->GetBrush()->SetStyle(bsClear);
  kfDrawAlignedText(canvas, r, dx - 1, dy - 1, text, FAlignment, kfdtNoFill);
  canvas->GetBrush()->SetStyle(bsSolid);
  if (highlight) {
    TRect focus = GetTextClientRect();
    if (border) focus = {focus.left + 1, focus.top + 1, focus.right, focus.bottom - 1};
    canvas->GetFont()->SetColor(clBlack);
    canvas->GetBrush()->SetColor(clWhite);
    canvas->DrawFocusRect(focus);
  }
  if (FFrame->IsFrameEffective()) PaintFrame(canvas);
  // The context belongs to the caller, so it is detached before the local canvas is destroyed.
  if (copyDC) copyCanvas.SetHandle(nullptr);
}

// ---- focus and messages ----------------------------------------------------------------------

void TkfDBCustomDateTimePicker::DoEnterPicker() {
  SetEditRect();
  FFocused = true;
  // In a grid each entry starts at the first field of the format; elsewhere the picker returns to
  // the field last used.
  if (kfIsInGrid(this)) FPos = 1;
  TField* f = GetField();
  if (f && f->IsNull()) {
    SetText(String());
  } else {
    FOldDateTime = FDateTime;
    const bool modified = GetModified();
    SetText(DisplayText(FDateTime));
    SetModified(modified);
    SelectCurrentField();
  }
  if (FDateTime != 0 && !GetText().empty()) {
    Invalidate();
    // Skipped when the button's click brought the focus, since DropDown clears the selection
    // anyway.
    if (!SkipDrawSetFocus) SelectAll();
  }
  // An unbound picker starts each visit unmodified; a bound one keeps its flag.
  if (!f) SetModified(false);
  if (FButtonEffects->GetFlat()) FButton->Invalidate();
  if (isTransparentEffective()) {
    // Opaque while it has the focus.
    FFrame->CreateTransparent = false;
    // The style bit is cleared on the live window, because recreating it here would destroy the
    // window that is just receiving the focus.
    if (HandleAllocated())
      SetWindowLongPtr(GetHandle(), GWL_EXSTYLE, GetWindowLongPtr(GetHandle(), GWL_EXSTYLE) & ~WS_EX_TRANSPARENT);
    Invalidate();
  }
  if (FFrame->GetEnabled()) Invalidate();
}

void TkfDBCustomDateTimePicker::DoExitPicker() {
  // Typed digits are committed first so that they are part of what UpdateRecord writes. If the
  // write throws, the rest of the exit does not run.
  CommitDigitEdit();
  if (GetModified() && GetField()) UpdateRecord();
  FFocused = false;
  CurrentDigitEditDateTime = 0;
  if (FButtonEffects->GetFlat()) FButton->Invalidate();
  if (isTransparentEffective()) {
    // Transparent again once left: a new window takes the style.
    FFrame->CreateTransparent = true;
    if (HandleAllocated()) RecreateWnd();
    SetEditRect();
  }
  // Posted to the window as it now is.
  if (HandleAllocated() && kfDatePickerDestroyCalendarMessage())
    PostMessage(GetHandle(), kfDatePickerDestroyCalendarMessage(), 0, 0);
  Invalidate();
  if (FFrame->GetEnabled()) InvalidateTransparentArea(this, true);
}

void TkfDBCustomDateTimePicker::WndProc(TMessage& M) {
  // Keys are caught here, ahead of Dispatch and its usual key handling, for as long as the
  // calendar is down.
  if (M.Msg == WM_KEYDOWN && GetDroppedDown()) {
    WORD key = static_cast<WORD>(M.WParam);
    TShiftState shift = KeyDataToShiftState(M.LParam);
    // Alt is also read from the keyboard state, in case the message's key data does not show it.
    if (GetKeyState(VK_MENU) < 0) shift.Include(ssAlt);
    if (key == VK_TAB) {
      // Tab takes the date shown and moves on as usual.
      CloseUp(true);
      TCustomEdit::WndProc(M);
      return;
    }
    if (HandleDropDownKeys(key, shift)) return;
    // SendMessage returns after the calendar has moved its date, so the new date can be read
    // straight away. In a picker that cannot be edited the calendar still moves, but the value
    // stays.
    SendMessage(FCalendar->GetHandle(), WM_KEYDOWN, M.WParam, M.LParam);
    if (CanEditValue()) {
      BeginEdit();
      SetModifiedFlag(true);
      SetDate(FCalendar->GetDate());
    }
    return;
  }
  // Zero means there is no such message; without the check WM_NULL would be taken for it.
  if (M.Msg != 0 && M.Msg == kfDatePickerDestroyCalendarMessage()) {
    // The message was posted, so by now the picker may have the focus again or the calendar may be
    // down; it is then kept.
    if (!Focused() && FCalendar && !GetDroppedDown()) {
      delete FCalendar;
      FCalendar = nullptr;
    }
    return;
  }
  TCustomEdit::WndProc(M);
}

void TkfDBCustomDateTimePicker::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_KEYDOWN:
      if (WindowKeyDown(M)) return;
      break;
    case WM_PAINT:
      // A grid paints a copy of the picker into a cell on its own context.
      if (M.WParam && GetControlState().Contains(csPaintCopy)) {
        // Only a paint that carries a context and the paint-copy state is drawn this way; normal
        // paints go on to the platform edit.
        PaintOwn(reinterpret_cast<HDC>(M.WParam));
        return;
      }
      break;
    case WM_ERASEBKGND:
      // Claims the background as erased, so what lies behind the picker stays visible.
      if (kfIsInspectorPaintCopy(this) || (isTransparentEffective() && !Focused())) {
        M.Result = 1;
        return;
      }
      break;
    case CM_TEXTCHANGED:
      if (isTransparentEffective() && !Focused()) FFrame->RefreshTransparentText(false, true, false);
      break;
    case CM_FONTCHANGED:
      TCustomEdit::Dispatch(M);
      // The platform edit always draws in the new style: one pixel.
      FTextMargin = 1;
      // During loading this is left to Loaded, which reaches SetEditRect through PositionButton.
      if (!(GetOwner() && GetOwner()->ComponentState().Contains(csLoading))) SetEditRect();
      return;
    case WM_SETFONT:
      TCustomEdit::Dispatch(M);
      // Done after the edit has taken the font, since a font change can set its margins anew.
      if (FFrame->GetEnabled() && HandleAllocated()) Perform(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
      return;
    // The caller gets a plain pointer; the picker goes on owning the link.
    case CM_GETDATALINK: M.Result = reinterpret_cast<LRESULT>(FDataLink.get()); return;
    case CM_CANCELMODE: CMCancelMode(M); return;
    case CM_ENTER:
      TCustomEdit::Dispatch(M);
      DoEnterPicker();
      return;
    case CM_EXIT:
      // The reverse of CM_ENTER: the picker commits and writes its value before the inherited
      // handling of the exit.
      DoExitPicker();
      TCustomEdit::Dispatch(M);
      return;
    case WM_KILLFOCUS:
      TCustomEdit::Dispatch(M);
      // Losing the focus accepts the calendar's date, just as a click outside does.
      if (GetDroppedDown()) CloseUp(true);
      return;
    case WM_SETFOCUS:
      TCustomEdit::Dispatch(M);
      // The caret shows only during digit entry or in an empty edit; otherwise the selected field
      // marks the position.
      if (!GetText().empty() && !FInDigitEdit && HandleAllocated()) HideCaret(GetHandle());
      return;
    case WM_SIZE:
      TCustomEdit::Dispatch(M);
      PositionButton();
      return;
    case WM_PASTE: Paste(M); return;
    case WM_CUT:
      // The data link enters edit before the platform edit removes the text, and the value behind
      // the text is cleared afterwards if it may be edited.
      BeginEdit();
      TCustomEdit::Dispatch(M);
      if (CanEditValue()) ClearDateTime();
      return;
    case CM_ENABLEDCHANGED:
      TCustomEdit::Dispatch(M);
      FButton->SetEnabled(GetEnabled());
      return;
    case CM_MOUSEENTER:
      TCustomEdit::Dispatch(M);
      DoMouseEnter();
      return;
    case CM_MOUSELEAVE: {
      TCustomEdit::Dispatch(M);
      POINT pt;
      GetCursorPos(&pt);
      // The message can also arrive when the mouse moves onto a child such as the button host. If
      // the cursor is still within the client area, the picker has not really been left. The right
      // and bottom sides are exclusive: in a client 120 wide, 119 is inside and 120 is not.
      const TPoint local = ScreenToClient(TPoint{pt.x, pt.y});
      const TRect client = GetClientRect();
      if (local.x >= client.left && local.x < client.right && local.y >= client.top && local.y < client.bottom) return;
      DoMouseLeave();
      return;
    }
    default: break;
  }
  TCustomEdit::Dispatch(M);
}
