// Push buttons, check boxes, radio buttons and group boxes.
#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

using namespace orv::detail;

namespace {
// The check box's square and the radio button's circle.
constexpr int kCheckSize = 13;
// Between the box and its caption.
constexpr int kCheckGap = 4;
// The focus rectangle sits this far inside a push button's frame.
constexpr int kFocusInset = 4;
// How far the face moves while pressed.
constexpr int kPressOffset = 1;

// Leaves the canvas with a clear brush and its font set to Color, so a caller that fills or draws
// a focus rectangle afterwards must set both again. The clear brush keeps the background already
// painted from being covered behind the letters. The canvas font has to be chosen before the call,
// because only its colour is set here.
void DrawCaption(TCanvas* Canvas, const String& Text, TRect R, UINT Flags, TColor Color) {
  Canvas->GetBrush()->SetStyle(bsClear);
  Canvas->GetFont()->SetColor(Color);
  RECT r = R;
  DrawText(Canvas->GetHandle(), Text.c_str(), static_cast<int>(Text.size()), &r, Flags);
}
}  // namespace

// ---- TButtonControl ------------------------------------------------------------------------

ORV_CLASS_IMPL_PUBLISHED(TButtonControl, TCustomControl) {
  // The default given here matches the FTabStop value set in the constructor; change the two
  // together.
  p.Bool("TabStop", &TButtonControl::GetTabStop, &TButtonControl::SetTabStop, true);
  p.Event("OnEnter", &TButtonControl::OnEnter);
  p.Event("OnExit", &TButtonControl::OnExit);
  p.Event("OnKeyDown", &TButtonControl::OnKeyDown);
  p.Event("OnKeyPress", &TButtonControl::OnKeyPress);
  p.Event("OnKeyUp", &TButtonControl::OnKeyUp);
}

TButtonControl::TButtonControl(TComponent* AOwner) : TCustomControl(AOwner) {
  // Assigns the whole set, so whatever style the base constructor chose is replaced, not extended.
  FControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FTabStop = true;
}

void TButtonControl::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case CM_DIALOGCHAR: CMDialogCharHandler(M); return;
    case WM_GETDLGCODE: M.Result = DLGC_BUTTON; return;
    default: TCustomControl::Dispatch(M); return;
  }
}

// Focus moves before the click, so the control that had it is left before the click code runs.
// M.Result becomes 1 only when the key was taken; otherwise it is left as it came.
void TButtonControl::CMDialogCharHandler(TMessage& M) {
  if (IsAccel(static_cast<WORD>(M.WParam), GetText()) && CanFocus()) {
    SetFocus();
    Click();
    M.Result = 1;
  }
}

void TButtonControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Focus is taken before the base class handles the press, and only for the left button. A
  // control that already has it is not focused again.
  if (Button == mbLeft && CanFocus() && !Focused()) SetFocus();
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

// The derived Paint methods draw the focus rectangle from Focused(), so gaining or losing focus
// needs a repaint.
void TButtonControl::WMSetFocus(TMessage& M) {
  TCustomControl::WMSetFocus(M);
  Invalidate();
}

void TButtonControl::WMKillFocus(TMessage& M) {
  TCustomControl::WMKillFocus(M);
  Invalidate();
}

void TButtonControl::CMEnabledChanged(TMessage& M) {
  TCustomControl::CMEnabledChanged(M);
  Invalidate();
}

// ---- TButton ---------------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TButton, TButtonControl) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("ParentColor", &TButton::GetParentColor, &TButton::SetParentColor, false);
  p.Bool("Default", &TButton::GetDefault, &TButton::SetDefault, false);
  p.Bool("Cancel", &TButton::GetCancel, &TButton::SetCancel, false);
  p.Int("ModalResult", &TButton::GetModalResult, &TButton::SetModalResult, 0);
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
  FWidth = 75;
  FHeight = 25;
  // With ParentColor off, the button keeps its own face colour. The fields are written directly
  // here, so the brush has to be brought in line by hand.
  FParentColor = false;
  FColor = clBtnFace;
  FBrush->SetColor(FColor);
}

void TButton::SetDefault(bool Value) {
  if (FDefault == Value) return;
  FDefault = Value;
  TCustomForm* form = GetParentForm(this);
  TWinControl* focused = form ? form->GetActiveControl() : nullptr;
  // FActive says whether this button answers Enter and wears the black outline. A focused push
  // button takes that role from the default one. With focus in an edit box, setting Default to
  // true makes this button active at once; with focus on another TButton it stays inactive until
  // CMFocusChangedHandler sees the focus move. With no form or no active control, Value decides
  // alone.
  FActive = focused ? focused == this || (Value && !dynamic_cast<TButton*>(focused)) : Value;
  Invalidate();
}

void TButton::Click() {
  // A button with a modal result closes the modal form it sits on.
  if (FModalResult != mrNone) {
    // The form's result is set before the base Click, so code run by that click already finds it
    // in place.
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  }
  TButtonControl::Click();
}

void TButton::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case CM_DIALOGKEY: CMDialogKeyHandler(M); return;
    case CM_FOCUSCHANGED: CMFocusChangedHandler(M); return;
    case BM_CLICK: Click(); return;
    // Reports the current role from FActive, not the Default property, so the answer changes as
    // focus moves between push buttons.
    case WM_GETDLGCODE: M.Result = DLGC_BUTTON | (FActive ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON); return;
    default: TButtonControl::Dispatch(M); return;
  }
}

void TButton::CMDialogKeyHandler(TMessage& M) {
  const WORD key = static_cast<WORD>(M.WParam);
  // Enter goes by FActive, so a focused push button wins over the default one. Escape goes by
  // FCancel, wherever the focus is.
  const bool answers = (key == VK_RETURN && FActive) || (key == VK_ESCAPE && FCancel);
  // GetKeyState returns a negative value while a key is down, so this lets the key through only
  // when Alt is up.
  if (answers && GetKeyState(VK_MENU) >= 0 && CanFocus()) {
    Click();
    M.Result = 1;
  }
}

void TButton::CMFocusChangedHandler(TMessage& M) {
  auto* focused = reinterpret_cast<TWinControl*>(M.LParam);
  // When focus lands on a push button, only that one is active; when it lands on any other
  // control, or the pointer is null, the role falls back to the button with Default set.
  // SetDefault follows the same rule.
  const bool active = dynamic_cast<TButton*>(focused) ? focused == this : FDefault;
  if (active != FActive) {
    FActive = active;
    Invalidate();
  }
}

void TButton::KeyDown(WORD& Key, TShiftState Shift) {
  // Key is passed by reference, so the base call goes first: if it changes the key, the space test
  // below fails and the button stays up.
  TButtonControl::KeyDown(Key, Shift);
  if (Key == VK_SPACE) {
    FSpaceDown = true;
    FPressed = true;
    Invalidate();
  }
}

void TButton::KeyUp(WORD& Key, TShiftState Shift) {
  TButtonControl::KeyUp(Key, Shift);
  // FSpaceDown proves that the press began on this button. WMKillFocus clears it, so a space bar
  // released after the focus has come from elsewhere does not click.
  if (Key == VK_SPACE && FSpaceDown) {
    FSpaceDown = false;
    FPressed = false;
    Invalidate();
    // Click comes last, once the pressed state is cleared, because it may run code that closes the
    // form or moves the focus.
    Click();
  }
}

void TButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    FPressed = true;
    FMouseInside = true;
    Invalidate();
  }
  TButtonControl::MouseDown(Button, Shift, X, Y);
}

void TButton::MouseMove(TShiftState Shift, int X, int Y) {
  if (FControlState.Contains(csClicked)) {
    // The right and bottom edges are outside: for a button 75 wide, X from 0 to 74 counts as
    // inside. Dragging out lifts the face, and dragging back pushes it in again.
    const bool inside = X >= 0 && Y >= 0 && X < FWidth && Y < FHeight;
    if (inside != FPressed) {
      FPressed = inside;
      Invalidate();
    }
  }
  TButtonControl::MouseMove(Shift, X, Y);
}

void TButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && FPressed) {
    FPressed = false;
    Invalidate();
  }
  TButtonControl::MouseUp(Button, Shift, X, Y);
}

void TButton::WMKillFocus(TMessage& M) {
  // Both flags are cleared before the base call, which invalidates, so the next paint shows the
  // raised face.
  FSpaceDown = false;
  FPressed = false;
  TButtonControl::WMKillFocus(M);
}

void TButton::DrawFace(TCanvas* Canvas, const TRect& Face, bool Pressed) {
  TRect r = Face;
  if (Pressed) {
    // All four sides move together, so the rectangle keeps its size and the centred caption shifts
    // down and right by one pixel.
    r.left += kPressOffset;
    r.top += kPressOffset;
    r.right += kPressOffset;
    r.bottom += kPressOffset;
  }
  Canvas->SetFont(GetFont());
  DrawCaption(Canvas, GetText(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, ControlTextColor(this));
}

void TButton::Paint() {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  TRect r = GetClientRect();
  // background
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(r);
  // frame: the default button gets a black outline
  if (FActive && FEnabled) {
    canvas->GetBrush()->SetColor(clWindowFrame);
    canvas->FrameRect(r);
    // The outline uses up one pixel on each side, and the edge is then drawn inside it. A 75 by 25
    // client area leaves 1, 1, 74, 24.
    r.left++;
    r.top++;
    r.right--;
    r.bottom--;
  }
  if (FPressed) {
    canvas->GetBrush()->SetColor(clBtnShadow);
    canvas->FrameRect(r);
  } else {
    // Without BF_ADJUST, DrawEdge leaves r as it was, so DrawFace and the focus rectangle get the
    // same area whether pressed or not.
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
  }
  // glyph and caption
  DrawFace(canvas, r, FPressed);
  // focus
  if (Focused()) {
    // Measured from r, which is already smaller when the outline is drawn. From 1, 1, 74, 24 the
    // result is 4, 4, 71, 21.
    const TRect focus{r.left + kFocusInset - 1, r.top + kFocusInset - 1, r.right - kFocusInset + 1,
                      r.bottom - kFocusInset + 1};
    // DrawCaption left the brush clear and the font in the caption's colour, so both are set again
    // before the focus rectangle.
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(FColor);
    canvas->GetFont()->SetColor(clBtnText);
    canvas->DrawFocusRect(focus);
  }
}

// ---- TCustomCheckBox -------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TCustomCheckBox, TButtonControl) {
  p.Bool("Checked", &TCustomCheckBox::GetChecked, &TCustomCheckBox::SetChecked, false);
  p.Enum("State", &TCustomCheckBox::GetState, &TCustomCheckBox::SetState, cbUnchecked);
  p.Bool("AllowGrayed", &TCustomCheckBox::GetAllowGrayed, &TCustomCheckBox::SetAllowGrayed, false);
  p.Enum("Alignment", &TCustomCheckBox::GetAlignment, &TCustomCheckBox::SetAlignment, taRightJustify);
}
ORV_COMPONENT_IMPL(TCheckBox, TCustomCheckBox)

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
  FWidth = 97;
  FHeight = 17;
  // Without csDoubleClicks a quick second press counts as an ordinary one, so two fast clicks
  // change the state twice.
  FControlStyle.Exclude(csDoubleClicks);
}

void TCustomCheckBox::SetState(TCheckBoxState Value) {
  // Setting the state it already has neither repaints nor clicks. On a real change FState is
  // stored before Click runs, so a handler reads the new value.
  if (FState == Value) return;
  FState = Value;
  Invalidate();
  // Setting the state in code reports a click too, as the platform does; not while loading.
  if (!ComponentState().Contains(csLoading) && !FClicksDisabled) Click();
}

void TCustomCheckBox::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

// With AllowGrayed the cycle is unchecked, grayed, checked, unchecked. Without it the gray step is
// skipped, but a box set to gray in code still moves on to checked.
void TCustomCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

TRect TCustomCheckBox::BoxRect() {
  const TRect c = GetClientRect();
  // Centres the box vertically: a height of 17 gives (17 - 13) / 2 = 2. taRightJustify puts the
  // caption to the right, so the box sits at 0; otherwise, at a width of 97, it starts at 84.
  const int top = (c.Height() - kCheckSize) / 2;
  const int left = FAlignment == taRightJustify ? 0 : c.right - kCheckSize;
  return Bounds(left, top, kCheckSize, kCheckSize);
}

TRect TCustomCheckBox::CaptionRect() {
  const TRect c = GetClientRect();
  // The caption takes what BoxRect leaves, less the gap. At a width of 97 it runs from 17 to 97
  // here, or from 0 to 80 with the box on the right. Both methods must test the alignment alike or
  // the text runs over the box.
  if (FAlignment == taRightJustify) return TRect{kCheckSize + kCheckGap, 0, c.right, c.bottom};
  return TRect{0, 0, c.right - kCheckSize - kCheckGap, c.bottom};
}

void TCustomCheckBox::Paint() {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  // background
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(GetClientRect());
  // box with its mark
  RECT box = BoxRect();
  UINT state = IsRadio() ? DFCS_BUTTONRADIO : (FState == cbGrayed ? DFCS_BUTTON3STATE : DFCS_BUTTONCHECK);
  // Gray also counts as checked here; the three-state style chosen above is what makes its mark
  // look different.
  if (FState != cbUnchecked) state |= DFCS_CHECKED;
  if (FPressed) state |= DFCS_PUSHED;
  if (!FEnabled) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &box, DFC_BUTTON, state);
  // caption
  canvas->SetFont(GetFont());
  const TRect cr = CaptionRect();
  DrawCaption(canvas, GetText(), cr, DT_SINGLELINE | DT_VCENTER | DT_LEFT, ControlTextColor(this));
  // focus around the caption's text
  if (Focused()) {
    TRect text = MeasureText(canvas, GetText(), 0, DT_SINGLELINE);
    const int h = text.Height();
    // One pixel of room around the text, centred like the caption. With cr.left 17, a height of 17
    // and text 40 by 13, the rectangle is 16, 1, 58, 16.
    TRect focus{cr.left - 1, (cr.Height() - h) / 2 - 1, cr.left + text.Width() + 1, (cr.Height() - h) / 2 + h + 1};
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(FColor);
    canvas->GetFont()->SetColor(clBtnText);
    canvas->DrawFocusRect(focus);
  }
}

void TCustomCheckBox::Dispatch(TMessage& M) {
  switch (M.Msg) {
    // The state goes out as its plain number and BM_SETCHECK casts a number back, so the order of
    // TCheckBoxState's values matters to senders of these messages.
    case BM_GETCHECK: M.Result = static_cast<LRESULT>(FState); return;
    case BM_SETCHECK: {
      // A state set by message must not report a click, so SetState is silenced for the call. The
      // former value is put back rather than false, which keeps an outer silencing in force.
      const bool saved = FClicksDisabled;
      FClicksDisabled = true;
      // Values above 2 are cut to 2, so a WParam of 7 acts as 2.
      SetState(static_cast<TCheckBoxState>(std::min<WPARAM>(M.WParam, 2)));
      FClicksDisabled = saved;
      return;
    }
    case BM_CLICK: UserClick(); return;
    default: TButtonControl::Dispatch(M); return;
  }
}

void TCustomCheckBox::CMDialogCharHandler(TMessage& M) {
  if (IsAccel(static_cast<WORD>(M.WParam), GetText()) && CanFocus()) {
    SetFocus();
    // The state changes only if the focus really arrived, since leaving the other control may have
    // moved it elsewhere. The key counts as handled either way.
    if (Focused()) UserClick();
    M.Result = 1;
  }
}

void TCustomCheckBox::KeyDown(WORD& Key, TShiftState Shift) {
  TButtonControl::KeyDown(Key, Shift);
  if (Key == VK_SPACE) {
    FPressed = true;
    Invalidate();
  }
}

void TCustomCheckBox::KeyUp(WORD& Key, TShiftState Shift) {
  TButtonControl::KeyUp(Key, Shift);
  // A release counts only if the press was seen here. The flag is cleared first, so the repaint
  // caused by a state change shows the box unpushed.
  if (Key == VK_SPACE && FPressed) {
    FPressed = false;
    UserClick();
  }
}

void TCustomCheckBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    // The click event comes from the state change, not from the mouse.
    FControlState.Exclude(csClicked);
    FPressed = true;
    Invalidate();
  }
  TButtonControl::MouseDown(Button, Shift, X, Y);
}

void TCustomCheckBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && FPressed) {
    FPressed = false;
    Invalidate();
    // Releasing outside the control cancels the click, though the box stays drawn as pushed until
    // then.
    if (X >= 0 && Y >= 0 && X < FWidth && Y < FHeight) UserClick();
  }
  TButtonControl::MouseUp(Button, Shift, X, Y);
}

// ---- TRadioButton ----------------------------------------------------------------------------

ORV_COMPONENT_IMPL(TRadioButton, TCustomCheckBox)

TRadioButton::TRadioButton(TComponent* AOwner) : TCustomCheckBox(AOwner) { FWidth = 113; }

void TRadioButton::SetChecked(bool Value) {
  // Checking a button that is already checked ends here, so it gives no second click.
  if (GetChecked() == Value) return;
  if (Value && FParent) {
    // Only one radio button among siblings is checked.
    for (int i = 0; i < FParent->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(FParent->Controls(i)); other && other != this)
        if (other->FState == cbChecked) {
          // The field is written directly instead of through SetState, so the sibling loses its
          // mark without reporting a click.
          other->FState = cbUnchecked;
          other->Invalidate();
        }
  }
  // Runs after the siblings are cleared, because SetState ends in Click and a handler should find
  // one button checked. If A is checked and B gets set, A is cleared first, then B is set and only
  // B clicks.
  TCustomCheckBox::SetState(Value ? cbChecked : cbUnchecked);
}

void TRadioButton::Toggle() {
  // A radio button can be toggled on but not off; it loses its mark when a sibling is checked or
  // code clears it.
  if (!GetChecked()) SetChecked(true);
}

void TRadioButton::UserClick() { SetChecked(true); }

// Only focus that arrives while an arrow key is down checks the button, so Tab leaves the choice
// alone. The mouse and the space bar are ruled out because they do their own checking on release.
// Negative GetKeyState values mean the key is down.
void TRadioButton::WMSetFocus(TMessage& M) {
  TCustomCheckBox::WMSetFocus(M);
  // Arrow keys move the focus among radio buttons and check the one they reach.
  if (GetKeyState(VK_LBUTTON) >= 0 && GetKeyState(VK_SPACE) >= 0 && !GetChecked() &&
      (GetKeyState(VK_UP) < 0 || GetKeyState(VK_DOWN) < 0 || GetKeyState(VK_LEFT) < 0 || GetKeyState(VK_RIGHT) < 0))
    SetChecked(true);
}

// ---- TCustomGroupBox -------------------------------------------------------------------------

ORV_COMPONENT_IMPL(TCustomGroupBox, TCustomControl)
ORV_COMPONENT_IMPL(TGroupBox, TCustomGroupBox)

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  // csAcceptsControls lets the box hold other controls. The set replaces the one from the base
  // constructor.
  FControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks,
                                csReplicatable, csParentBackground};
  FWidth = 185;
  FHeight = 105;
}

int TCustomGroupBox::CaptionHeight() {
  TCanvas* canvas = GetCanvas();
  if (!FHandle) {
    // With no window yet there is no window canvas to measure with, so a memory context that
    // matches the screen stands in. The old font is selected back before the context is deleted,
    // so the control's font is not left selected in it.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetFont()->GetHandle());
    SIZE size;
    GetTextExtentPoint32(dc, u"0", 1, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return size.cy;
  }
  canvas->SetFont(GetFont());
  return canvas->TextHeight(u"0");
}

void TCustomGroupBox::AdjustClientRect(TRect& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  // Keeps aligned children clear of the caption and the etched frame. If the base call leaves 0,
  // 0, 185, 105 and the caption is 13 high, they get 2, 13, 183, 103.
  Rect.top += CaptionHeight();
  Rect.left += 2;
  Rect.right -= 2;
  Rect.bottom -= 2;
}

void TCustomGroupBox::Paint() {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  const TRect client = GetClientRect();
  canvas->SetFont(GetFont());
  const int h = canvas->TextHeight(u"0");
  // background
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(client);
  // frame through the middle of the caption band
  RECT frame{0, h / 2, client.right, client.bottom};
  // The top edge lies at half the text height, at 6 for a height of 13, so the line runs behind
  // the caption.
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  // caption over the frame
  const String text = GetText();
  if (!text.empty()) {
    const TRect tr = MeasureText(canvas, text, 0, DT_SINGLELINE);
    // Covers the frame line behind the text with one spare pixel on each side. A caption 50 wide
    // gives a band from 8 to 60, with the text starting at 9. The brush still has FColor from the
    // background fill.
    const TRect band{8, 0, 8 + tr.Width() + 2, h};
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->FillRect(band);
    DrawCaption(canvas, text, TRect{band.left + 1, 0, band.right, h}, DT_SINGLELINE | DT_LEFT, ControlTextColor(this));
  }
}

void TCustomGroupBox::Dispatch(TMessage& M) {
  if (M.Msg == CM_DIALOGCHAR) {
    if (IsAccel(static_cast<WORD>(M.WParam), GetText()) && CanFocus()) {
      // The accelerator moves the focus to a control inside the box rather than clicking the box
      // itself. A key that does not match goes on to the base class.
      SelectFirst();
      M.Result = 1;
      return;
    }
    TCustomControl::Dispatch(M);
    return;
  }
  if (M.Msg == CM_TEXTCHANGED) {
    TCustomControl::Dispatch(M);
    // Realigning follows the base handling, so the children are laid out after the text change has
    // been dealt with.
    Realign();
    return;
  }
  TCustomControl::Dispatch(M);
}
