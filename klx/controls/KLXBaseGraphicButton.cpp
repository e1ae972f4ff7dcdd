// The windowless KLX push button: state machine, groups, repeat, drop-down.
#include "klx/controls/KLXBaseGraphicButton.h"

#include "klx/controls/KLXPNGImageList.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/core/KLXButtonLayout.h"
#include "klx/core/KLXClass.h"
#include "klx/core/KLXCont.h"
#include "klx/core/KLXFXCaption.h"
#include "klx/core/KLXGlyph.h"
#include "klx/core/KLXGraphInternal.h"
#include "klx/core/KLXGraphUtils.h"
#include "klx/core/KLXShapeFill.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/win/WinUser.h"

// Turns mouse input, accelerator keys, timer ticks and group broadcasts into one drawn state, and
// raises clicks from it. Most changes pass through DoStateChange, which decides whether to repaint
// and runs the hover timer; the enabled and group handlers write FState directly and invalidate. A
// press arms FPrepareDrag, moves then show whether a release would count, and the release settles
// the state and clicks. FPressed is the lasting state of a group member, FState what is drawn now,
// and FOldState what leaving a hover goes back to. Painting hands FState to the glyph, or to a
// temporary one for PNG pictures, and keeps the resulting rectangles.
ORV_COMPONENT_IMPL(TKLXBaseGraphicButton, TKLXBaseGraphicControl)

using BS = TKLXButtonState;

namespace {
constexpr int kDefaultSize = 25;
// How often a hot button checks that the mouse is still over it.
constexpr int kHoverCheckInterval = 100;
// These are indexes into FTimerID. StartTimer and StopTimer ignore anything but 0 and 1, so a
// further timer needs their bounds widened too.
constexpr int kHoverTimer = 0;
constexpr int kRepeatTimer = 1;
// The last mouse message a closed menu leaves behind to be dropped.
constexpr UINT kLastMouseMessage = 0x020E;

bool Loading(const TComponent* c) { return c->ComponentState().Contains(csLoading); }
bool Designing(const TComponent* c) { return c->ComponentState().Contains(csDesigning); }
}  // namespace

TKLXBaseGraphicButton::TKLXBaseGraphicButton(TComponent* AOwner)
    : TKLXBaseGraphicControl(AOwner),
      FButtonLayout(std::make_unique<TKLXButtonLayout>(nullptr)),
      FFontFx(std::make_unique<TKLXFxCaption>(nullptr)),
      FGlyph(std::make_unique<TKLXGlyph>()),
      FPngGlyph(std::make_unique<TKLXPNGObject>()) {
  // Capturing the mouse is what brings the release to the button after the pointer has left it;
  // without it a press dragged outside would stay armed. SetTransparent later switches csOpaque.
  TControlStyle style = GetControlStyle();
  style.Include(csCaptureMouse);
  style.Include(csOpaque);
  style.Include(csDoubleClicks);
  style.Exclude(csSetCaption);
  // The button clicks from its own release handling, never a second time
  // from the platform's.
  style.Exclude(csClickEvents);
  SetControlStyle(style);
  FButtonLayout->SetOnChange([this](TObject* sender) { ObjectChange(sender); });
  // Font effects go through FontChanged instead of straight to ObjectChange, because a new angle
  // may need another font.
  FFontFx->SetOnChange([this](TObject* sender) { FontChanged(sender); });
  FGlyph->OnChange = [this](TObject* sender) { ObjectChange(sender); };
  SetBounds(GetLeft(), GetTop(), kDefaultSize, kDefaultSize);
}

TKLXBaseGraphicButton::~TKLXBaseGraphicButton() {
  // The timers and change handlers hold this pointer, so they are cut off before the members are
  // destroyed.
  StopTimer(kHoverTimer);
  StopTimer(kRepeatTimer);
  FButtonLayout->SetOnChange(nullptr);
  FFontFx->SetOnChange(nullptr);
  FGlyph->OnChange = nullptr;
}

// ---- state ----

void TKLXBaseGraphicButton::DoStateChange(TKLXButtonState NewState, bool ForceUpdate) {
  // An MDI form of an inactive application keeps its buttons as they are.
  if (auto* form = dynamic_cast<TCustomForm*>(GetOwner())) {
    const TFormStyle fs = form->GetFormStyle();
    if ((fs == fsMDIChild || fs == fsMDIForm) && Application && !Application->GetActive()) {
      // The one change let through is the hover that MouseUp requests after a click, marked by
      // FInternal, and it becomes Up: the click may have moved activation to another application.
      if (FInternal != 1 || NewState != BS::bsMouseOver) return;
      NewState = BS::bsUp;
    }
  }
  // An unchanged state also skips the timer handling below. Callers pass ForceUpdate when the look
  // depends on the mouse though the state stays the same.
  if (NewState == FState && !ForceUpdate) return;

  const auto between = [&](BS a, BS b) {
    return (FState == a && NewState == b) || (FState == b && NewState == a);
  };
  bool redraw = true;
  // Up and hover look alike when nothing hot is configured and the glyph has no third picture, so
  // the repaint is saved. The state itself still changes.
  if (between(BS::bsUp, BS::bsMouseOver) && FGlyph->GetStyle() != gsExplorer && !IsHotStyle() &&
      GetNumGlyphs() < 3 && !(FAllowMouseOver && FEnterColorChange) && !NeedsHotRepaint())
    redraw = false;
  if (between(BS::bsMouseOver, BS::bsOptionSet) && GetNumGlyphs() < 3) redraw = false;

  const BS previous = FState;
  // Must be worked out before FState is overwritten. Entering a hover from Down stores Up, so
  // leaving it does not bring the pressed look back; entering it from OptionSet stores OptionSet,
  // so a set group member returns to set.
  FOldState = NewState == BS::bsMouseOver && FState != BS::bsOptionSet ? BS::bsUp : FState;
  FState = NewState;

  if (redraw && GetVisible() && GetParent() != nullptr && GetParent()->HandleAllocated()) {
    // A transparent button without a back bitmap needs what lies behind it redrawn first, which
    // Invalidate arranges. Otherwise the button can paint over itself at once.
    if (FTransparent && !IsBackTransparent())
      Invalidate();
    else
      Paint();
  }
  if (FAllowMouseOver) {
    // The timer runs only during a hover and catches a pointer that left without a message. This
    // stop can be reached from the timer's own tick, through CheckMouseLeave.
    if (previous == BS::bsMouseOver && NewState != BS::bsMouseOver) StopTimer(kHoverTimer);
    if (NewState == BS::bsMouseOver && !FPressed)
      StartTimer(kHoverTimer, kHoverCheckInterval, &TKLXBaseGraphicButton::CheckMouseLeave);
  }
}

void TKLXBaseGraphicButton::StartTimer(int Slot, int Interval, void (TKLXBaseGraphicButton::*Handler)()) {
  // A slot already running is left alone: a second start changes neither its interval nor its
  // handler.
  if (Slot < 0 || Slot > 1 || FTimerID[Slot]) return;
  FTimerID[Slot] = std::make_unique<TKLXTimer>(
      static_cast<WORD>(Interval), [this, Handler](TObject*) { (this->*Handler)(); }, true, FUseGlobalTimer);
}

void TKLXBaseGraphicButton::StopTimer(int Slot) {
  if (Slot < 0 || Slot > 1 || !FTimerID[Slot]) return;
  // The timer may be the one whose tick runs now; nothing of it is used
  // after its handler returns.
  std::unique_ptr<TKLXTimer> timer = std::move(FTimerID[Slot]);
  timer->SetEnabled(false);
  timer->OnTimer = nullptr;
}

// Asks for the pointer's current position because the callers run from a timer or after a click
// handler, when the coordinates of the last message may be out of date.
bool TKLXBaseGraphicButton::CursorInside() {
  POINT p{};
  GetCursorPos(&p);
  const TPoint c = ScreenToClient(TPoint{p.x, p.y});
  if (FAllowTransparency) return PtInButton(c.x, c.y);
  return c.x >= 0 && c.x < GetClientWidth() && c.y >= 0 && c.y <= GetClientHeight();
}

void TKLXBaseGraphicButton::CheckMouseLeave() {
  // Going to Up ends the hover, and with it the timer that made this call.
  if (GetEnabled() && !FPressed && !CursorInside()) DoStateChange(BS::bsUp, false);
}

bool TKLXBaseGraphicButton::PtInButton(int X, int Y) {
  return X >= 0 && X <= GetWidth() && Y >= 0 && Y <= GetHeight();
}

bool TKLXBaseGraphicButton::InsideShaped(int X, int Y) {
  if (PtInButton(X, Y)) return true;
  if (!FAllowShadow || FState != BS::bsDown) return false;
  // While down, a button with a shadow also accepts points over its shape moved right and down by
  // the depth less one. With a width of 25 and a depth of 5, X = 28 is tested again as 24 and
  // counts as inside.
  const int d = FShadowDepth - 1;
  return PtInButton(X - d, Y - d);
}

bool TKLXBaseGraphicButton::IsHotGlyph() { return FGlyph->GetStyle() == gsExplorer; }

bool TKLXBaseGraphicButton::IsBackTransparent() { return BackBitmapCheck(); }

void TKLXBaseGraphicButton::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  // An opaque control tells its parent that nothing behind it needs painting, so the style has to
  // go when the background shows through.
  TControlStyle style = GetControlStyle();
  if (Value)
    style.Exclude(csOpaque);
  else
    style.Include(csOpaque);
  SetControlStyle(style);
  Invalidate();
}

// ---- hover ----

void TKLXBaseGraphicButton::DoMouseEnter() {
  // Shaped buttons find out in MouseMove whether the mouse is over them.
  if (FAllowTransparency) return;
  if (GetOnMouseEnter()) GetOnMouseEnter()(this);
  if (Designing(this) || !FAllowMouseOver || !GetEnabled()) return;
  // A set button keeps its state under the mouse, so only a forced update can show its hot look.
  // DoMouseExit forces another to remove it.
  if (FState == BS::bsOptionSet && IsHotWhenSet())
    DoStateChange(BS::bsOptionSet, true);
  else if (FState == BS::bsUp)
    DoStateChange(BS::bsMouseOver, false);
}

void TKLXBaseGraphicButton::DoMouseExit() {
  if (GetOnMouseExit()) GetOnMouseExit()(this);
  if (!Designing(this)) {
    if (FState == BS::bsMouseOver)
      DoStateChange(FOldState, false);
    else if (FState == BS::bsOptionSet && IsHotWhenSet())
      DoStateChange(BS::bsOptionSet, true);
  }
  if (FHideHint && Application) Application->HideHint();
}

// ---- mouse ----

TRect TKLXBaseGraphicButton::ComboRect() {
  const TRect r = GetClientRect();
  return TRect{r.right - FDropdownComboWidth, r.top, r.right, r.bottom};
}

void TKLXBaseGraphicButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TKLXBaseGraphicControl::MouseDown(Button, Shift, X, Y);
  if (FAllowTransparency && !PtInButton(X, Y)) return;
  if (!GetEnabled() || Button != mbLeft) return;
  // Remembers the state from before any menu opens. DropDown ends in the hover state, and this
  // value then puts the earlier one back.
  BS next = FState;
  if (FDropDown != nullptr) {
    if (MenuOpen()) {
      DoStateChange(BS::bsMouseOver, false);
      return;
    }
    const TRect combo = ComboRect();
    const bool inCombo = X >= combo.left && X < combo.right && Y >= combo.top && Y < combo.bottom;
    // Without a combo part the whole button opens the menu; with one only the strip at the right
    // does, and the rest clicks normally. Returning here leaves FPrepareDrag unset, so MouseUp
    // ignores the release.
    if (!FDropDownCombo || inCombo) {
      DropDown();
      DoStateChange(next, false);
      return;
    }
  }
  FPrepareDrag = true;
  // A set group member shown as hovered goes back to its set look while pressed, not to Down.
  // Whether it is released from the group is decided in MouseUp.
  if (FOldState == BS::bsOptionSet && FState == BS::bsMouseOver && FGroupIndex != 0) {
    next = BS::bsOptionSet;
  } else if (!FPressed) {
    next = BS::bsDown;
    if (FRepeatedClick) {
      // The first click comes with the press itself. The timer then waits for the longer-term
      // setting FRepeatingDelay, and its first tick switches it to FRepeatingInterval. Clicking
      // before the timer exists keeps RepeatClick from replacing the delay.
      RepeatClick();
      StartTimer(kRepeatTimer, FRepeatingDelay, &TKLXBaseGraphicButton::RepeatTick);
    }
  }
  DoStateChange(next, false);
}

void TKLXBaseGraphicButton::MouseMove(TShiftState Shift, int X, int Y) {
  if (MenuOpen()) return;
  TKLXBaseGraphicControl::MouseMove(Shift, X, Y);
  if (!GetEnabled()) return;
  BS next = FState;
  bool inside;
  if (FAllowTransparency) {
    inside = InsideShaped(X, Y);
    if (inside && FAllowMouseOver && !(FGroupIndex != 0 && FState == BS::bsOptionSet))
      next = BS::bsMouseOver;
    else if (FState == BS::bsMouseOver)
      next = FOldState;
  } else {
    inside = X >= 0 && X <= GetClientWidth() && Y >= 0 && Y <= GetClientHeight();
  }
  // While the button is held, the look follows the pointer: outside it goes up, inside it goes
  // down again. A set group member dragged off keeps its look, since its FState is not Down.
  if (FPrepareDrag) {
    if (inside)
      next = FPressed ? BS::bsOptionSet : BS::bsDown;
    else if (FGroupIndex == 0 || FState == BS::bsDown)
      next = BS::bsUp;
  }
  DoStateChange(next, false);
  if (inside && FState != BS::bsMouseOver) {
    // The qualified call passes by this class's own DoMouseEnter, which returns at once for shaped
    // buttons. They start their hover here, once the point is known to lie in the shape.
    TKLXBaseControl::DoMouseEnter();
    if (FState == BS::bsUp && FAllowMouseOver) DoStateChange(BS::bsMouseOver, false);
  }
}

void TKLXBaseGraphicButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (MenuOpen()) return;
  TKLXBaseGraphicControl::MouseUp(Button, Shift, X, Y);
  // Only a release whose press was armed counts, so one that follows a menu or a press outside the
  // shape does nothing.
  if (!FPrepareDrag) return;
  FPrepareDrag = false;
  if (FRepeatedClick) StopTimer(kRepeatTimer);

  const bool inside = FAllowTransparency
                          ? InsideShaped(X, Y)
                          : X >= 0 && X < GetClientWidth() && Y >= 0 && Y <= GetClientHeight();
  // A disabled look survives the release; anything else falls back to Up unless a case below picks
  // another state.
  BS next = FState == BS::bsDisabledUp || FState == BS::bsDisabledDown ? FState : BS::bsUp;
  bool noLaterRedraw = false;
  if (FGroupIndex != 0) {
    if (inside) {
      // The pressed member of a group that may not be all up stays pressed.
      if (FState == BS::bsOptionSet && !FAllowAllUp) return;
      // SetPressed already sets and draws the state. Without hover support nothing is left to
      // show, hence noLaterRedraw; with it, the state just set is taken over.
      SetPressed(!FPressed);
      if (FAllowMouseOver)
        next = FPressed ? FState : BS::bsUp;
      else
        noLaterRedraw = true;
    } else if (FPressed) {
      // Released outside, a pressed member stays pressed and gets its set look back, without a
      // click.
      next = BS::bsOptionSet;
    }
  } else if (inside && FAllowMouseOver && GetEnabled()) {
    next = BS::bsMouseOver;
  }
  if (!inside) {
    if (!noLaterRedraw) DoStateChange(next, false);
    return;
  }
  // Buttons with simple glyphs show their final state before Click, so they do not look held down
  // while a long handler runs. The others wait until the pointer can be checked afterwards.
  if (GetNumGlyphs() < 3 && FGlyph->GetStyle() != gsExplorer && !noLaterRedraw) DoStateChange(next, false);
  const BS stateBefore = FState;
  const bool pressedBefore = FPressed;
  // A repeating button has already clicked on the press and on its ticks, so the release adds
  // none.
  if (!FRepeatedClick) Click();
  // A handler that changed the state or the pressed flag has the last word; going on would
  // overwrite its choice.
  if (FState != stateBefore || FPressed != pressedBefore) return;
  // Multi-state and hot glyphs show where the mouse is after the click.
  if (!(GetNumGlyphs() > 2 || IsHotGlyph()) || noLaterRedraw || !GetEnabled()) return;
  if (CursorInside()) {
    // Marks the next change as the hover after a click, which DoStateChange treats specially in
    // MDI forms. It is cleared right after, so ordinary hovers do not get the exception.
    FInternal = 1;
    DoStateChange(next == BS::bsUp ? BS::bsMouseOver : next, false);
    FInternal = 0;
  } else {
    DoStateChange(next, false);
  }
}

void TKLXBaseGraphicButton::Click() { TKLXBaseGraphicControl::Click(); }

void TKLXBaseGraphicButton::RepeatClick() {
  if (FTimerID[kRepeatTimer]) FTimerID[kRepeatTimer]->SetInterval(FRepeatingInterval);
  Click();
}

void TKLXBaseGraphicButton::RepeatTick() {
  // The timer keeps running while the pointer is dragged off, but MouseMove has set Up by then, so
  // clicks pause and resume when it returns.
  if (FState == BS::bsDown) RepeatClick();
}

void TKLXBaseGraphicButton::EndRepeatedClick() {
  if (FRepeatedClick) StopTimer(kRepeatTimer);
}

// ---- groups ----

void TKLXBaseGraphicButton::SetPressed(bool Value) {
  // Outside a group a button cannot stay pressed. Inside one, the last pressed member refuses to
  // go up unless all may be up.
  if (FGroupIndex == 0) Value = false;
  if (Value == FPressed) return;
  if (FPressed && !FAllowAllUp) return;
  FPressed = Value;
  if (Value) {
    DoStateChange(GetEnabled() ? BS::bsOptionSet : BS::bsDisabledDown, false);
    // Needed besides the state change, which skips its repaint between hover and set when the
    // glyph has fewer than three pictures.
    Invalidate();
    // FPressed must already be true here, because the other members read it from the sender to
    // decide whether to give way.
    UpdateExclusive();
  } else {
    DoStateChange(GetEnabled() ? BS::bsUp : BS::bsDisabledUp, false);
    Invalidate();
  }
}

void TKLXBaseGraphicButton::SetGroupIndex(int Value) {
  if (Value == FGroupIndex) return;
  FGroupIndex = Value;
  // A pressed button joining a group releases that group's other members, and even one that is up
  // passes its FAllowAllUp on to them.
  UpdateExclusive();
}

void TKLXBaseGraphicButton::SetAllowAllUp(bool Value) {
  if (Value == FAllowAllUp) return;
  FAllowAllUp = Value;
  UpdateExclusive();
}

void TKLXBaseGraphicButton::UpdateExclusive() {
  if (FGroupIndex == 0 || GetParent() == nullptr) return;
  // The pointer is turned into a TControl pointer before it goes into the message, since the
  // receiver reads it back as exactly that type and then casts down.
  TMessage msg{CM_BUTTONPRESSED, static_cast<WPARAM>(FGroupIndex), reinterpret_cast<LPARAM>(static_cast<TControl*>(this)),
               0};
  GetParent()->Broadcast(msg);
}

void TKLXBaseGraphicButton::CMButtonPressed(TMessage& Message) {
  if (static_cast<int>(Message.WParam) != FGroupIndex) return;
  auto* sender = dynamic_cast<TKLXBaseGraphicButton*>(reinterpret_cast<TControl*>(Message.LParam));
  if (sender == nullptr || sender == this) return;
  // Written directly rather than through SetPressed, which would refuse to release a member when
  // the group may not be all up.
  if (sender->FPressed && FPressed) {
    FPressed = false;
    if (GetMouseOver() && IsHotGlyph())
      FState = BS::bsMouseOver;
    else
      FState = GetEnabled() ? BS::bsUp : BS::bsDisabledUp;
    Invalidate();
  }
  // Taken over even when nothing was released, which keeps the setting the same throughout the
  // group under one parent.
  FAllowAllUp = sender->FAllowAllUp;
}

// ---- messages ----

void TKLXBaseGraphicButton::CMDialogChar(TMessage& Message) {
  TWinControl* parent = GetParent();
  if (!IsAccel(static_cast<WORD>(Message.WParam), GetCaption()) || !GetEnabled() || !GetVisible() ||
      parent == nullptr || !parent->GetEnabled() || !parent->Showing())
    return;
  if (FDropDown != nullptr) {
    if (MenuOpen())
      DoStateChange(BS::bsMouseOver, false);
    else
      DropDown();
  } else if (FGroupIndex != 0) {
    if (!(FState == BS::bsOptionSet && !FAllowAllUp)) {
      SetPressed(!FPressed);
      if (FAllowMouseOver) {
        if (FPressed) {
          DoStateChange(BS::bsOptionSet, false);
          Click();
        } else {
          DoStateChange(BS::bsUp, false);
        }
      }
    }
  } else {
    Click();
  }
  // Marks the key as handled, so the search for a control with this accelerator ends. The early
  // return above leaves the result alone and the search goes on.
  Message.Result = 1;
}

void TKLXBaseGraphicButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_BUTTONPRESSED: CMButtonPressed(Message); return;
    case CM_DIALOGCHAR: CMDialogChar(Message); return;
    case CM_ENABLEDCHANGED:
      TKLXBaseGraphicControl::Dispatch(Message);
      // The state is derived anew from FPressed, so a hover or a held press is dropped: a pressed
      // button becomes DisabledDown and, enabled again, OptionSet.
      if (GetEnabled())
        FState = FPressed ? BS::bsOptionSet : BS::bsUp;
      else
        FState = FPressed ? BS::bsDisabledDown : BS::bsDisabledUp;
      Invalidate();
      return;
    case CM_FONTCHANGED:
      // The platform has cleared ParentFont when the font itself changed.
      TKLXBaseGraphicControl::Dispatch(Message);
      FontChanged(nullptr);
      return;
    case CM_TEXTCHANGED:
      TKLXBaseGraphicControl::Dispatch(Message);
      if (FTransparent || !IsBackTransparent()) {
        Invalidate();
      } else if ((GetVisible() || (Designing(this) && !GetControlStyle().Contains(csNoDesignVisible))) &&
                 GetParent() != nullptr && GetParent()->HandleAllocated()) {
        Paint();
      }
      return;
    case WM_LBUTTONDBLCLK:
      TKLXBaseGraphicControl::Dispatch(Message);
      // A double click is raised here only for a button that is pressed in its group.
      if (FPressed) DblClick();
      return;
    default: TKLXBaseGraphicControl::Dispatch(Message);
  }
}

void TKLXBaseGraphicButton::FontChanged(TObject* Sender) {
  // During loading the font and the angle may arrive in either order, and checking them halfway
  // could discard an angle whose font is still to come.
  if (Loading(this)) return;
  GetCanvas()->SetFont(GetFont());
  if (FFontFx->GetAngle() != 0 && !KLXIsTrueTypeFont(GetCanvas())) {
    // Only outline fonts turn: a font change gives the angle up, an angle
    // change takes a font that turns.
    if (Sender == FFontFx.get())
      GetFont()->SetName(u"Arial");
    else
      FFontFx->SetAngle(0);
  }
  ObjectChange(Sender);
}

void TKLXBaseGraphicButton::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXBaseGraphicControl::Notification(AComponent, Operation);
  // The menu may be freed before the button. SetDropDownMenu asked for this notice, and without it
  // FDropDown would be left dangling.
  if (Operation == opRemove && AComponent != nullptr && AComponent == FDropDown) {
    FDropDown = nullptr;
    UpdateUsed();
  }
}

void TKLXBaseGraphicButton::Loaded() {
  TKLXBaseGraphicControl::Loaded();
  UpdateUsed();
}

// ---- drop-down ----

void TKLXBaseGraphicButton::DropDown() {
  if (FDropDown == nullptr || MenuOpen()) return;
  // The open state is set before the event, so a handler that fills the menu already finds the
  // button in it. Popup returns only once the menu has closed, so the lines after it are the
  // clean-up.
  DoStateChange(BS::bsDropDownOpen, false);
  if (FOnDropDown) FOnDropDown(this);
  // The menu opens at the right edge or below, moved along that edge by the indent. For a button
  // of 80 by 25 and no indent that is (80, 0) or (0, 25).
  const TPoint at = FDropDownRight ? TPoint{GetWidth(), FDropDownIndent} : TPoint{FDropDownIndent, GetHeight()};
  const TPoint screen = ClientToScreen(at);
  FDropDown->SetPopupComponent(this);
  FDropDown->Popup(screen.x, screen.y);
  // The clicks that closed the menu must not reach the button again.
  MSG msg;
  while (PeekMessage(&msg, nullptr, WM_MOUSEFIRST, kLastMouseMessage, PM_REMOVE)) {
  }
  // The press that opened the menu may have left a window holding the mouse capture; this message
  // makes it let go.
  if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
  DoStateChange(BS::bsMouseOver, false);
}

void TKLXBaseGraphicButton::SetDropDownMenu(TPopupMenu* Value) {
  if (Value == FDropDown) return;
  if (FDropDown != nullptr) FDropDown->RemoveFreeNotification(this);
  FDropDown = Value;
  if (FDropDown != nullptr) FDropDown->FreeNotification(this);
  UpdateUsed();
}

void TKLXBaseGraphicButton::SetDropDownCombo(bool Value) {
  if (Value == FDropDownCombo) return;
  FDropDownCombo = Value;
  UpdateUsed();
  // The strip is added to the button rather than cut from it: 60 with a strip of 15 becomes 75,
  // and turning it off takes the 15 away. A width being loaded already includes it.
  if (!Loading(this)) SetWidth(GetWidth() + (Value ? FDropdownComboWidth : -FDropdownComboWidth));
  Invalidate();
}

void TKLXBaseGraphicButton::SetDropDownComboWidth(int Value) {
  if (Value == FDropdownComboWidth) return;
  // Taken before the field is overwritten. Changing the strip from 15 to 20 widens a combo button
  // by 5, while without a combo the value is just kept.
  const int delta = Value - FDropdownComboWidth;
  FDropdownComboWidth = Value;
  UpdateUsed();
  if (FDropDownCombo && !Loading(this)) SetWidth(GetWidth() + delta);
  Invalidate();
}

// ---- plain setters ----

namespace {
// Answers whether the value really changed, so that the setters notify or repaint only then.
template <typename T>
bool Store(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}
}  // namespace

void TKLXBaseGraphicButton::SetDropDownIndent(int Value) {
  if (Store(FDropDownIndent, Value)) ObjectChange(nullptr);
}
void TKLXBaseGraphicButton::SetDropDownRight(bool Value) {
  if (Store(FDropDownRight, Value)) ObjectChange(nullptr);
}
void TKLXBaseGraphicButton::SetEnterColor(TColor Value) {
  if (Store(FEnterColor, Value)) ObjectChange(nullptr);
}
void TKLXBaseGraphicButton::SetEnterColorChange(bool Value) {
  if (Store(FEnterColorChange, Value)) ObjectChange(nullptr);
}
void TKLXBaseGraphicButton::SetMultiLine(bool Value) {
  if (Store(FMultiLine, Value)) ObjectChange(nullptr);
}
void TKLXBaseGraphicButton::SetUseCaption(bool Value) {
  if (Store(FUseCaption, Value)) ObjectChange(nullptr);
}
void TKLXBaseGraphicButton::SetButtonAutoSize(bool Value) {
  // Only switching on needs a repaint, because the sizing itself happens in PaintButton. Switching
  // off leaves the width as it is.
  if (Store(FAutoSize, Value) && Value) Invalidate();
}
void TKLXBaseGraphicButton::SetButtonLayout(TKLXButtonLayout* Value) { FButtonLayout->Assign(Value); }
void TKLXBaseGraphicButton::SetFontFX(TKLXFxCaption* Value) { FFontFx->Assign(Value); }

// ---- glyph sources ----

TBitmap* TKLXBaseGraphicButton::GetGlyph() const { return FGlyph->GetGlyph(); }

void TKLXBaseGraphicButton::SetGlyph(TBitmap* Value) {
  // The image list goes first, because ImageListChange empties the glyph when no list is left and
  // would wipe out the new picture. While loading, both are left as they arrive.
  if (!Loading(this)) SetImageList(nullptr);
  FGlyph->SetGlyph(Value);
  Invalidate();
}

int TKLXBaseGraphicButton::GetNumGlyphs() const { return FGlyph->GetNumGlyphs(); }

void TKLXBaseGraphicButton::SetNumGlyphs(int Value) {
  if (Value == GetNumGlyphs()) return;
  FGlyph->SetNumGlyphs(Value);
  Invalidate();
}

void TKLXBaseGraphicButton::SetPngGlyph(TKLXPNGObject* Value) {
  FPngGlyph->Assign(Value);
  Invalidate();
}

void TKLXBaseGraphicButton::SetUsePngGlyph(bool Value) {
  if (Store(FUsePngGlyph, Value)) Invalidate();
}

void TKLXBaseGraphicButton::ImageListChange(TObject*) {
  // The chosen image is put into FGlyph, so bitmap painting has a single source. With nothing to
  // show, an empty bitmap removes the previous image.
  if (IMLEmpty()) {
    TBitmap empty;
    FGlyph->SetGlyph(&empty);
  } else {
    TBitmap image;
    GetImageListBitmap(GetImageList(), GetListIndex(), GetImageIndex(), &image);
    FGlyph->SetGlyph(&image);
  }
  Invalidate();
}

void TKLXBaseGraphicButton::ActionChange(TObject* Sender, bool CheckDefaults) {
  TKLXBaseGraphicControl::ActionChange(Sender, CheckDefaults);
  auto* action = dynamic_cast<TCustomAction*>(Sender);
  if (action == nullptr || !AcceptsActionImage()) return;
  TCustomActionList* list = action->GetActionList();
  auto* images = list ? dynamic_cast<TCustomImageList*>(list->GetImages()) : nullptr;
  const int index = action->GetImageIndex();
  if (images != nullptr && index >= 0 && index < images->GetCount()) {
    TBitmap image;
    image.SetSize(images->GetWidth(), images->GetHeight());
    // Parts the image leaves bare keep this one colour instead of whatever the new bitmap held.
    image.GetCanvas()->GetBrush()->SetColor(clFuchsia);
    image.GetCanvas()->FillRect(TRect{0, 0, images->GetWidth(), images->GetHeight()});
    images->Draw(image.GetCanvas(), 0, 0, index);
    FGlyph->SetGlyph(&image);
  } else if (!Loading(action)) {
    TBitmap empty;
    FGlyph->SetGlyph(&empty);
  }
}

TControlActionLinkClass TKLXBaseGraphicButton::GetActionLinkClass() const {
  return [](TControl* client) -> TControlActionLink* {
    return new TKLXSpeedButtonActionLink(static_cast<TKLXBaseGraphicControl*>(client));
  };
}

HPALETTE TKLXBaseGraphicButton::GetPalette() { return GetGlyph()->GetPalette(); }

// ---- painting ----

void TKLXBaseGraphicButton::PaintButton(TCanvas* Canvas, const TRect& Rect) {
  // Setting the font afresh on each paint also removes the enter colour of an earlier hover.
  Canvas->SetFont(GetFont());
  // The range test depends on the order of the enumeration: moving a state into or out of this
  // span changes whether it gets the enter colour.
  if (FState >= BS::bsMouseOver && FState <= BS::bsDropDownOpen && FAllowMouseOver && FEnterColorChange)
    Canvas->GetFont()->SetColor(FEnterColor);
  TKLXDrawTextStyles styles = KLXDrawTextBit(GetEnabled() || !FDisabledGrayed ? dtEnabled : dtDisabled) |
                              KLXDrawTextBit(dt3DDisabled) | KLXDrawTextBit(dtRectGlyphText);
  const String caption = FUseCaption ? GetCaption() : String();
  const Integer flags = static_cast<Integer>(DrawTextBiDiModeFlags(0));

  TKLXPNGObject* png = nullptr;
  auto* pngList = dynamic_cast<TKLXPNGImageList*>(GetImageList());
  // The button's own PNG comes before one from a PNG image list. If neither is there, png stays
  // null and the bitmap glyph is drawn.
  if (FUsePngGlyph && !FPngGlyph->GetEmpty())
    png = FPngGlyph.get();
  else if (pngList != nullptr && GetImageIndex() >= 0 && GetImageIndex() < pngList->GetPngCount())
    png = pngList->GetPngObject(GetImageIndex());

  if (png != nullptr) {
    // A blank glyph of the picture's size keeps its place in the layout; the
    // picture then draws itself there with its alpha channel.
    TKLXGlyph cell;
    TBitmap blank;
    blank.SetSize(png->GetWidth(), png->GetHeight());
    cell.SetGlyph(&blank);
    cell.DrawButtonGlyphAndText(Canvas, caption, FFontFx.get(), Rect, FState, FButtonLayout.get(), styles,
                                FMultiLine, flags);
    FGlyphRect = cell.GetGlyphRect();
    FTextRect = cell.GetTextRect();
    Canvas->StretchDraw(FGlyphRect, png);
  } else {
    FGlyph->DrawButtonGlyphAndText(Canvas, caption, FFontFx.get(), Rect, FState, FButtonLayout.get(), styles,
                                   FMultiLine, flags);
    FGlyphRect = FGlyph->GetGlyphRect();
    FTextRect = FGlyph->GetTextRect();
  }
  if (FAutoSize) {
    // Glyph and caption side by side, with the layout's spacing at both ends.
    const TRect extent = klx::detail::Union(FGlyphRect, FTextRect);
    // With glyph and caption spanning 60 and a spacing of 4 the width becomes 68. Setting it
    // causes another paint, which ends the matter because the width then agrees.
    const int w = extent.Width() + 2 * FButtonLayout->GetSpacing();
    if (w > 0 && w != GetWidth()) SetWidth(w);
  }
}

TRect TKLXBaseGraphicButton::GetNeededSizeRect() {
  TKLXWhereRect rects{};
  TBitmap* glyph = FGlyph->GetGlyph();
  // The bitmap holds its state pictures side by side, so one cell is the width divided by their
  // count: 64 with four pictures gives 16. The lower bound of 1 avoids a division by zero.
  const int cells = std::max(1, GetNumGlyphs());
  TRect glyphArea{0, 0, glyph->GetWidth() / cells, glyph->GetHeight()};
  GetCanvas()->SetFont(GetFont());
  // The calculate style measures the layout without drawing it; the answer is the rectangle around
  // glyph and caption together.
  KLXDrawGlyphAndText(GetCanvas(), FUseCaption ? GetCaption() : String(), FFontFx.get(), GetClientRect(), nullptr,
                      glyphArea, nullptr, clNone, FButtonLayout.get(), FMultiLine, true, FTransparent,
                      KLXDrawTextBit(dtCalculate) | KLXDrawTextBit(dtGhostGlyph), DrawTextBiDiModeFlags(0), rects);
  return rects[KLXWhereComplete];
}
