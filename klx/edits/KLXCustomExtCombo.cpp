// The drop-down combo frame: the combo button, opening and closing the
// drop-down control as a topmost tool window, and the keys and clicks that
// reach the control while it shows.
#include "klx/edits/KLXCustomExtCombo.h"

#include "klx/controls/KLXSpeedButton.h"
#include "klx/core/KLXButtonLayout.h"
#include "klx/edits/KLXCaret.h"
#include "klx/edits/KLXSBtn.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"

// Runs the drop-down on two flags: FDroppedDown says it is open, and FClickHandled makes the next
// button click do nothing after a cancelling close. DropDownButtonClick opens or cancels it,
// creating the control on first use and updating it later; Close runs the accept or cancel handler
// and then hides it. The combo keeps the keyboard focus, so Dispatch passes keys on to the control
// and turns Enter, Escape, lost focus and clicks elsewhere into Close calls.
ORV_CLASS_IMPL_PUBLISHED_AS(TKLXCustomExtCombo, TKLXCustomMaskEdit, nullptr) {
  using C = TKLXCustomExtCombo;
  p.Enum("Alignment", &C::GetAlignment, &C::SetAlignment, taLeftJustify)
      .Enum("CustomButtonsStyle", &C::GetCustomButtonsStyle, &C::SetCustomButtonsStyle, ubsCombo)
      .Int("CustomButtonWidth", &C::GetCustomButtonWidth, &C::SetCustomButtonWidth, 16)
      .Event("OnAllowDropDown", &C::OnAllowDropDown)
      .Event("OnBeforeDropDown", &C::OnBeforeDropDown)
      .Event("OnDropDownAccept", &C::OnDropDownAccept)
      .Event("OnDropDownCancel", &C::OnDropDownCancel)
      .Event("OnDropDown", &C::OnDropDown);
}

namespace {
constexpr TColor kListFocusColor = 0xC0C0C0;
// Ctrl+C arrives in WM_CHAR as character 3.
constexpr Char kCtrlC = 3;
}  // namespace

TKLXCustomExtCombo::TKLXCustomExtCombo(TComponent* AOwner) : TKLXCustomMaskEdit(AOwner) {
  SetMaskType(meNone);
  // The drop-down button must stay the first item: Dispatch and ComboButtonTheme look it up as
  // Items(0).
  TKLXSpecialButton* item = GetCustomButtons()->Add();
  SetCustomButtonsStyle(ubsCombo);
  item->SetThemeMode(GetThemeMode());
  TKLXButtonLayout* layout = item->GetLayout();
  layout->SetArrow(true);
  layout->SetArrowSize(4);
  layout->SetArrowIndent(0);
  TKLXSpeedButton* btn = item->GetBtn();
  btn->SetStyle(ubsCombo);
  btn->OnClick = [this](TObject* Sender) { DropDownButtonClick(Sender); };
  btn->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    ButtonMouseDown(Sender, Button, Shift, X, Y);
  };
  btn->OnMouseUp = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    ButtonMouseUp(Sender, Button, Shift, X, Y);
  };
}

TKLXCustomExtCombo::~TKLXCustomExtCombo() {
  // Deleted here because its window procedure calls back into this class. Left to the base class
  // as a child control, it would send its last messages to a partly destroyed combo.
  delete FControl;
  FControl = nullptr;
}

void TKLXCustomExtCombo::Loaded() { TKLXCustomMaskEdit::Loaded(); }

void TKLXCustomExtCombo::SetStyle(TKLXDropDownStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  // The list style takes no typing, so key input and caret go off together. Going back permits the
  // caret again but shows it only if the combo has the focus.
  if (FStyle == csDropDownList) {
    FEnableKeyInput = false;
    FCaret->Disable();
    FCaret->SetCanEnable(false);
  } else {
    FEnableKeyInput = true;
    FCaret->SetCanEnable(true);
    if (Focused()) FCaret->Enable();
  }
  Invalidate();
}

// Allowed when no handler is set. The question is also asked before the button closes an open
// drop-down, so a handler can keep it open.
bool TKLXCustomExtCombo::CanDropDown() {
  bool allow = true;
  if (OnAllowDropDown) OnAllowDropDown(this, allow);
  return allow;
}

void TKLXCustomExtCombo::DoBeforeDropDown() {
  if (OnBeforeDropDown) OnBeforeDropDown(this);
}

void TKLXCustomExtCombo::DoDropDownCancel() {
  if (OnDropDownCancel) OnDropDownCancel(this);
}

void TKLXCustomExtCombo::DoDropDownAccept() {
  if (OnDropDownAccept) OnDropDownAccept(this);
  // Runs after the handler, which may have changed the text. CheckModified can set the modified
  // flag but does not clear it.
  CheckModified();
}

void TKLXCustomExtCombo::CheckModified() {
  if (GetText() != FOldText && !GetModified()) SetModified(true);
}

void TKLXCustomExtCombo::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TKLXCustomExtCombo::Open() { DropDownButtonClick(nullptr); }

void TKLXCustomExtCombo::CreateDropDown() {
  // CreateControl must set FControl, which is used right after. The control is hidden before it
  // gets its parent so that it does not flash up inside the combo, and InitControl finds it
  // parented and hooked.
  CreateControl();
  FControl->SetVisible(false);
  FControl->SetParent(this);
  FSavedControlProc = FControl->GetWindowProc();
  FControl->SetWindowProc([this](TMessage& M) { ControlWindowProc(M); });
  InitControl();
}

void TKLXCustomExtCombo::ControlWindowProc(TMessage& Message) {
  // The drop-down never becomes the active window: the combo keeps the keyboard.
  if (Message.Msg == WM_MOUSEACTIVATE) {
    // MA_NOACTIVATE still lets the mouse message through, so clicks reach the control.
    Message.Result = MA_NOACTIVATE;
    return;
  }
  if (FSavedControlProc) FSavedControlProc(Message);
}

void TKLXCustomExtCombo::DropDownButtonClick(TObject* Sender) {
  if (!CanDropDown()) return;
  // The press that closed the drop-down is followed by a click on release; swallowing that click
  // keeps it from opening again.
  if (FClickHandled) {
    FClickHandled = false;
    return;
  }
  if (FDroppedDown) {
    Close(false);
    return;
  }
  if (CanFocus() && !Focused()) SetFocus();
  DoBeforeDropDown();
  // Set before the control is created and filled, so that a loss of focus in the meantime finds
  // something to close.
  FDroppedDown = true;
  if (!FControl)
    CreateDropDown();
  else
    UpdateControl();
  TPoint P{0, GetHeight() - 1};
  AdjustDropDownPoint(P);
  P = ClientToScreen(P);
  // Opens upwards when there is no room below. On a screen 1080 high, with a combo of 21, a
  // control of 100 and P.y at 1000, the top becomes 1000 - 21 - 100 = 879. The bottom edge is then
  // 979, one pixel above the combo's top at 980; the themed step closes that gap.
  if (P.y + FControl->GetHeight() > Screen->GetHeight()) {
    P.y = P.y - GetHeight() - FControl->GetHeight();
    if (IsThemed()) ++P.y;
  }
  // A control of 4 pixels or less would hardly be seen, so it gets the height of one text line
  // plus 2.
  if (FControl->GetHeight() <= 4) {
    TCanvas* c = GetCanvas();
    c->GetFont()->Assign(GetFaceFont());
    FControl->SetHeight(c->TextHeight(u"Wq") + 2);
  }
  DropDown();
  // As a child of the desktop window the control is not clipped to the combo and can reach past
  // the form.
  const HWND h = FControl->GetHandle();
  ::SetParent(h, GetDesktopWindow());
  // A tool window that is never activated: the display keeps the keyboard
  // with the combo's window.
  SetWindowLongPtr(h, GWL_EXSTYLE, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
  SetWindowLongPtr(h, GWL_STYLE, GetWindowLongPtr(h, GWL_STYLE) | WS_BORDER);
  // Shows the window without activating it; SetVisible then brings the control's own state in
  // line.
  SetWindowPos(h, HWND_TOPMOST, P.x, P.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  FControl->SetVisible(true);
  DoAfterDropDown();
}

void TKLXCustomExtCombo::Close(bool acc) {
  if (!FDroppedDown) return;
  // Set for a cancelling close in general; callers that no button click will follow clear it
  // again.
  if (!acc) FClickHandled = true;
  if (CanFocus() && !Focused()) SetFocus();
  if (acc)
    DoDropDownAccept();
  else
    DoDropDownCancel();
  // The handlers may have closed it already.
  if (!FDroppedDown) return;
  if (FControl) {
    if (FControl->HandleAllocated())
      SetWindowPos(FControl->GetHandle(), nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    FControl->SetVisible(false);
  }
  FDroppedDown = false;
  // Releases the mouse only if the combo itself holds it, so another window's capture is left
  // alone.
  if (HandleAllocated() && GetCapture() == GetHandle()) ReleaseCapture();
}

// Closing on the press sets FClickHandled, and the click that follows on release is then ignored
// by DropDownButtonClick. The button thus closes an open drop-down instead of reopening it.
void TKLXCustomExtCombo::ButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  // A drop-down that may not close by the button stays open for the press too.
  if (FDroppedDown && CanDropDown()) Close(false);
}

void TKLXCustomExtCombo::EditMouseDown(TMessage& Message) {
  if (FDroppedDown) {
    Close(false);
    // A press on the text brings no button click, so the flag must not swallow a later one.
    FClickHandled = false;
  }
  TKLXCustomMaskEdit::Dispatch(Message);
}

bool TKLXCustomExtCombo::ListMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  // The qualified call bypasses overrides, so a descendant's own DoMouseWheel can call this method
  // without endless recursion.
  if (TKLXCustomExtCombo::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  if (WheelDelta > 0)
    SelectPrior();
  else
    SelectNext();
  return true;
}

void TKLXCustomExtCombo::ListEditMouseDown(TMessage& Message) {
  // Read before EditMouseDown closes the drop-down; otherwise a click on the text of an open list
  // would close it and open it again at once.
  const bool wasOpen = FDroppedDown;
  TKLXCustomExtCombo::EditMouseDown(Message);
  if (!wasOpen && FStyle == csDropDownList) DropDownButtonClick(this);
}

void TKLXCustomExtCombo::ListAdjustTextRect() {
  TKLXCustomExtCombo::AdjustTextRect();
  if (FStyle == csDropDownList)
    FTextRect = TRect{FTextRect.left + 1, FTextRect.top + 1, FTextRect.right - 1, FTextRect.bottom - 1};
}

void TKLXCustomExtCombo::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
      if (FDroppedDown) {
        // The control gets the key first, and the edit then receives it too. While closed, Up
        // changes the selection without opening, whereas Down and F4 open.
        if (FControl) FControl->Perform(Message.Msg, Message.WParam, Message.LParam);
      } else if (Message.WParam == VK_UP) {
        SelectPrior();
      } else if (Message.WParam == VK_DOWN || Message.WParam == VK_F4) {
        DropDownButtonClick(this);
      }
      TKLXCustomMaskEdit::Dispatch(Message);
      return;
    case WM_CHAR:
      // Tab moved on to the next control; its character is no key for the text.
      if (Message.WParam == VK_TAB) return;
      if (FDroppedDown) {
        // The control sees the character before Close runs, so it can still act on Enter or Escape
        // while it is open.
        if (FControl) FControl->Perform(Message.Msg, Message.WParam, Message.LParam);
        const Char c = static_cast<Char>(Message.WParam);
        if (c == VK_RETURN) {
          Close(true);
          return;  // Enter chose an item; it is no key for the text.
        }
        if (c == VK_ESCAPE || c == kCtrlC) {
          Close(false);
          FClickHandled = false;
          return;
        }
      }
      TKLXCustomMaskEdit::Dispatch(Message);
      return;
    case WM_GETDLGCODE:
      TKLXCustomMaskEdit::Dispatch(Message);
      Message.Result |= DLGC_WANTALLKEYS;
      // Enter and Escape stay with the combo, which opens and closes its list
      // with them; Tab leaves it as it leaves every other control.
      if (Message.WParam == VK_TAB) Message.Result &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
      return;
    case WM_KILLFOCUS:
      if (FDroppedDown) Close(false);
      // Cleared so that the first button click after the focus returns opens the drop-down.
      FClickHandled = false;
      TKLXCustomMaskEdit::Dispatch(Message);
      return;
    case WM_CANCELMODE:
      if (FDroppedDown) Close(false);
      // No click of the user caused it: the next click on the button opens again.
      FClickHandled = false;
      TKLXCustomMaskEdit::Dispatch(Message);
      return;
    case CM_CANCELMODE: {
      auto* sender = reinterpret_cast<TControl*>(Message.LParam);
      TKLXSpeedButton* btn = GetCustomButtons()->Count() > 0 ? GetCustomButtons()->Items(0)->GetBtn() : nullptr;
      // A press on the combo's own button counts as ours because ButtonMouseDown deals with it.
      // Closing here would clear FClickHandled, and the click on release would open the drop-down
      // again.
      const bool ours = !sender || sender == this || (FControl && (sender == FControl || sender->GetParent() == FControl)) ||
                        sender == btn;
      if (!ours) {
        Close(false);
        FClickHandled = false;
      }
      TKLXCustomMaskEdit::Dispatch(Message);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: EditMouseDown(Message); return;
    default: TKLXCustomMaskEdit::Dispatch(Message);
  }
}

void TKLXCustomExtCombo::DoThemeChanged() {
  TKLXCustomMaskEdit::DoThemeChanged();
  ComboButtonTheme();
}

void TKLXCustomExtCombo::ComboButtonTheme() {
  // The base class passes the theme mode on only while the buttons follow the edit; the drop-down
  // button gets it in either case.
  if (GetCustomButtons() && GetCustomButtons()->Count() > 0)
    GetCustomButtons()->Items(0)->GetBtn()->SetThemeMode(GetThemeMode());
}

void TKLXCustomExtCombo::PaintExtra(TCanvas* Canvas, const TRect& Rect) {
  if (FStyle != csDropDownList || !Focused()) return;
  TRect r{Rect.left + 1, Rect.top + 1, Rect.right - 1, Rect.bottom - 1};
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->GetBrush()->SetColor(kListFocusColor);
  // Shows the focus of the list style, which has no caret. PaintTextContent calls this before
  // drawing the text, so the fill lies under it, and the focus rectangle comes after the fill
  // because it inverts the pixels already there.
  Canvas->FillRect(r);
  Canvas->DrawFocusRect(r);
}
