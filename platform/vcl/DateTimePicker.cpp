// TDateTimePicker and the month calendar it drops down.
#include "platform/vcl/DateTimePicker.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/vcl/StdCtrlsScrollBar.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {
// Builds a date picker from a frame and button it paints itself, a borderless text field that
// takes the keyboard, and a month calendar in a popup window. The field's text decides the date:
// FText mirrors it and FDate keeps the last value that parsed. Typed text arrives through
// FEdit->OnChange, text set from code through CMTextChanged, and FSyncing keeps the second from
// setting off the first. KeyDown gets the field's keys and passes some on to the open calendar. A
// chosen day returns through CalendarChose, and opening and closing both go through
// SetDroppedDown.
constexpr int kBorderWidth = 2;
}  // namespace

// The month calendar window in a popup of its own: owned by the picker,
// whose window hears its notifications and hands them back here; never
// activated, so that the picker keeps the keyboard.
class TDateCalendarPopup : public TWinControl {
 public:
  // The common control class must be registered before CreateParams names it for the window.
  // FVisible stays false here, as SetDroppedDown shows and hides the window with ShowWindow.
  explicit TDateCalendarPopup(TDateTimePicker* Picker) : TWinControl(nullptr), FPicker(Picker) {
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES};
    InitCommonControlsEx(&icc);
    FTabStop = false;
    FVisible = false;
  }
  bool CanFocus() override { return false; }

 protected:
  bool CanBeTopLevel() const override { return true; }
  void CreateParams(TCreateParams& Params) override {
    TWinControl::CreateParams(Params);
    CreateSubClass(Params, MONTHCAL_CLASS);
    Params.Style = WS_POPUP | WS_BORDER;
    Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    // Read when the window is created; a picker without a window at that time leaves the popup
    // unowned.
    Params.WndParent = FPicker->HandleAllocated() ? FPicker->GetHandle() : nullptr;
  }
  void Dispatch(TMessage& M) override {
    if (M.Msg == WM_MOUSEACTIVATE) {
      M.Result = MA_NOACTIVATE;
      return;
    }
    if (M.Msg == CN_NOTIFY) {
      // A click on a day ends in MCN_SELECT; the scroll buttons and the
      // keys only move the selection.
      const auto* nm = reinterpret_cast<const NMSELCHANGE*>(M.LParam);
      TDateTime date;
      // The code is checked first, because stSelStart belongs to this notification and other codes
      // carry other structures.
      if (nm && nm->nmhdr.code == MCN_SELECT &&
          TryEncodeDate(nm->stSelStart.wYear, nm->stSelStart.wMonth, nm->stSelStart.wDay, date))
        FPicker->CalendarChose(date);
      return;
    }
    TWinControl::Dispatch(M);
  }

 private:
  TDateTimePicker* FPicker;
};

ORV_COMPONENT_IMPL_PUBLISHED(TDateTimePicker, TCustomControl) {
  p.Bool("TabStop", &TDateTimePicker::GetTabStop, &TDateTimePicker::SetTabStop, true);
  p.Event("OnChange", &TDateTimePicker::OnChange);
  p.Event("OnDropDown", &TDateTimePicker::OnDropDown);
  p.Event("OnCloseUp", &TDateTimePicker::OnCloseUp);
  p.Event("OnEnter", &TDateTimePicker::OnEnter);
  p.Event("OnExit", &TDateTimePicker::OnExit);
}

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight};
  FWidth = 186;
  FHeight = 21;
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
  FBrush->SetColor(FColor);
  FEdit = CreateComponent<TEdit>(nullptr);
  FEdit->SetBorderStyle(bsNone);
  FEdit->SetParentColor(true);
  FEdit->SetTabStop(false);
  // FText is written directly, without another round through SetText. Change runs for every edit,
  // even while the text is no date; FDate then keeps its old value.
  FEdit->OnChange = [this](TObject*) {
    if (FSyncing) return;
    // Typed text: the date follows whenever the text reads as one.
    FText = FEdit->GetText();
    TDateTime date;
    if (TryStrToDate(FText, date)) FDate = date;
    Change();
  };
  // Key goes by reference, so a key that KeyDown sets to 0 is gone for the field too.
  FEdit->OnKeyDown = [this](TObject*, WORD& Key, TShiftState Shift) { KeyDown(Key, Shift); };
  // The calendar closes when the keyboard goes elsewhere.
  FEdit->OnExit = [this](TObject*) { SetDroppedDown(false); };
  FEdit->SetParent(this);
  FCalendar = new TDateCalendarPopup(this);
  // Needs FEdit in place, since the new text is copied into it.
  SetDate(Date());
}

TDateTimePicker::~TDateTimePicker() {
  // The popup was created with a null owner, so it is freed here.
  delete FCalendar;
  FCalendar = nullptr;
}

TDateTime TDateTimePicker::GetDate() {
  TDateTime date;
  // Parses the field on each call, so the answer follows its present text; a failed parse leaves
  // FDate alone.
  if (TryStrToDate(FEdit->GetText(), date)) FDate = date;
  return FDate;
}

void TDateTimePicker::SetDate(TDateTime Value) {
  // Drops the time of day: 45000.75 becomes 45000.
  FDate = static_cast<double>(static_cast<long long>(Value));
  SetText(DateToStr(FDate));
}

TWinControl* TDateTimePicker::GetCalendar() const { return FDroppedDown ? FCalendar : nullptr; }

void TDateTimePicker::Change() {
  if (OnChange) OnChange(this);
}

void TDateTimePicker::CMTextChanged(TMessage& M) {
  TCustomControl::CMTextChanged(M);
  // Without the flag the field's OnChange would take this copy for typing and fire the picker's
  // OnChange for a change made by code.
  FSyncing = true;
  if (FEdit->GetText() != FText) FEdit->SetText(FText);
  FSyncing = false;
  TDateTime date;
  if (TryStrToDate(FText, date)) FDate = date;
}

void TDateTimePicker::CalendarChose(TDateTime Value) {
  SetDroppedDown(false);
  // Compared before SetDate overwrites the field. The text test also counts a change when the
  // field held the same day in another spelling, or text that is no date while FDate already
  // equals Value.
  const bool changed = Value != GetDate() || FEdit->GetText() != DateToStr(Value);
  SetDate(Value);
  FEdit->SelectAll();
  // SetDate fires no OnChange because of FSyncing, so a user's choice has to report itself.
  if (changed) Change();
}

// ---- geometry

TRect TDateTimePicker::ButtonRect() {
  const TRect c = GetClientRect();
  // With a client width of 186 and a scroll bar size of 17 the left edge is 186 - 2 - 17 = 167. In
  // a very narrow picker it stops at the border.
  return TRect{std::max(static_cast<LONG>(kBorderWidth), static_cast<LONG>(c.right - kBorderWidth - orv::detail::ScrollBarSize())),
               kBorderWidth, c.right - kBorderWidth, c.bottom - kBorderWidth};
}

void TDateTimePicker::LayoutEdit() {
  const TRect c = GetClientRect();
  const TRect b = ButtonRect();
  // Leaves one pixel free before the button: with its left edge at 167 the field starts at 4, is
  // 162 wide and ends at 166. A client height of 21 gives 15 for the field.
  FEdit->SetBounds(kBorderWidth + 2, kBorderWidth + 1, std::max(0, static_cast<int>(b.left - kBorderWidth - 3)),
                   std::max(0, static_cast<int>(c.bottom - 2 * kBorderWidth - 2)));
}

void TDateTimePicker::WMSize(TMessage& M) {
  TCustomControl::WMSize(M);
  LayoutEdit();
}

// ---- drop-down

void TDateTimePicker::SetDroppedDown(bool Value) {
  // Makes repeated calls harmless: losing the focus after a choice closes nothing twice and fires
  // no second OnCloseUp.
  if (FDroppedDown == Value) return;
  if (Value) {
    // Fires before GetDate is read below, so a date set by the handler is the one the calendar
    // opens on.
    if (OnDropDown) OnDropDown(this);
    FCalendar->HandleNeeded();
    const HWND cal = FCalendar->GetHandle();
    const SYSTEMTIME st = MonthCalDayOf(GetDate());
    SendMessage(cal, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&st));
    RECT need{};
    SendMessage(cal, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&need));
    // The 2 makes room for the one-pixel WS_BORDER on each side.
    const int w = need.right - need.left + 2, h = need.bottom - need.top + 2;
    // Below the picker, or above it where the screen ends below.
    TPoint origin = ClientToScreen(TPoint{0, FHeight});
    // On a screen 1080 high, a picker 21 high with its lower edge at 1000 and a calendar of 160
    // would reach 1160, so the calendar moves to 1000 - 21 - 160 = 819, ending at the picker's
    // top.
    if (origin.y + h > GetSystemMetrics(SM_CYSCREEN)) origin.y = std::max(0, static_cast<int>(origin.y) - FHeight - h);
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    origin.x = std::clamp(static_cast<int>(origin.x), 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - w));
    FCalendar->SetBounds(origin.x, origin.y, w, h);
    // Activating the popup would take the focus from the field, whose OnExit closes the calendar.
    ShowWindow(cal, SW_SHOWNOACTIVATE);
    FDroppedDown = true;
  } else {
    // Cleared before OnCloseUp, so a handler sees the closed state and a nested close returns at
    // once. The window is only hidden and serves the next drop-down.
    FDroppedDown = false;
    if (FCalendar->HandleAllocated()) ShowWindow(FCalendar->GetHandle(), SW_HIDE);
    if (OnCloseUp) OnCloseUp(this);
  }
  Invalidate();
}

// ---- painting

void TDateTimePicker::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect client = GetClientRect();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FEnabled ? FColor : clBtnFace);
  canvas->FillRect(client);
  DrawEdge(canvas->GetHandle(), &client, EDGE_SUNKEN, BF_RECT);
  RECT button = ButtonRect();
  DrawFrameControl(canvas->GetHandle(), &button, DFC_SCROLL,
                   DFCS_SCROLLCOMBOBOX | (FDroppedDown ? UINT{DFCS_PUSHED} : 0u) | (FEnabled ? 0u : UINT{DFCS_INACTIVE}));
}

// ---- input

void TDateTimePicker::KeyDown(WORD& Key, TShiftState Shift) {
  // Runs first; if it sets Key to 0, the switch below ends in its default branch.
  TCustomControl::KeyDown(Key, Shift);
  const bool alt = Shift.Contains(ssAlt);
  switch (Key) {
    case VK_F4: SetDroppedDown(!FDroppedDown); break;
    case VK_UP:
    case VK_DOWN:
      if (alt) {
        SetDroppedDown(!FDroppedDown);
        break;
      }
      [[fallthrough]];
    case VK_LEFT:
    case VK_RIGHT:
    case VK_PRIOR:
    case VK_NEXT:
      // Keys of the open calendar; the text field's own otherwise.
      if (!FDroppedDown) return;
      // The calendar lacks the focus, so the key is sent to its window. It moves the selection
      // there; the picker's text waits for Enter or a click.
      SendMessage(FCalendar->GetHandle(), WM_KEYDOWN, Key, 0);
      break;
    case VK_RETURN:
      if (!FDroppedDown) return;
      {
        SYSTEMTIME st{};
        TDateTime date;
        // If no valid day can be read, Enter just closes the calendar.
        if (SendMessage(FCalendar->GetHandle(), MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&st)) &&
            TryEncodeDate(st.wYear, st.wMonth, st.wDay, date))
          CalendarChose(date);
        else
          SetDroppedDown(false);
      }
      break;
    case VK_ESCAPE:
      if (!FDroppedDown) return;
      SetDroppedDown(false);
      break;
    default: return;
  }
  // Reached by handled keys alone; the early returns leave Key to its usual effect.
  Key = 0;
}

void TDateTimePicker::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    // The field takes the keyboard before the calendar opens, as its keys steer the calendar.
    if (FEdit->CanFocus()) FEdit->SetFocus();
    const TRect b = ButtonRect();
    if (X >= b.left && X < b.right && Y >= b.top && Y < b.bottom) SetDroppedDown(!FDroppedDown);
    FControlState.Exclude(csClicked);
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TDateTimePicker::WMSetFocus(TMessage& M) {
  TCustomControl::WMSetFocus(M);
  if (FEdit->CanFocus()) {
    FEdit->SetFocus();
    FEdit->SelectAll();
  }
}

void TDateTimePicker::WMKillFocus(TMessage& M) {
  TCustomControl::WMKillFocus(M);
  const HWND next = reinterpret_cast<HWND>(M.WParam);
  // WParam names the window that gets the focus. A move to the picker's own field is no departure
  // and leaves the calendar open.
  if (!(FEdit->HandleAllocated() && next == FEdit->GetHandle())) SetDroppedDown(false);
}

void TDateTimePicker::Dispatch(TMessage& M) {
  if (M.Msg == WM_GETDLGCODE) {
    // Asks for arrows and characters, which dialog navigation would otherwise use itself.
    M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    return;
  }
  TCustomControl::Dispatch(M);
}
