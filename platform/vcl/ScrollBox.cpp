// Scroll bars of scrolling containers and the scroll box: ranges from the
// children, positions kept within the range, children moved on scrolling.
#include "platform/vcl/ScrollBox.h"

#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"

// Scrolls a window by moving its children: a bar's position is the number of pixels the children
// have been shifted up or left. Scroll messages, the wheel and ScrollInView all end in
// SetPosition, which clamps the value, moves the children through ScrollBy and tells the window's
// bar. Changes of size, alignment, range or visibility end in UpdateScrollBars, which recomputes
// the ranges and has each bar decide whether it shows. The two paths call each other, so FPosition
// must be current before children move, and FUpdating bounds the nesting.
ORV_ENUM_TYPEINFO(TScrollBarKind, u"sbHorizontal", u"sbVertical")

namespace {
// A page is this share of the client extent, so that a line of context stays.
constexpr int kPageNumerator = 9;
constexpr int kPageDenominator = 10;
// Wheel notches scroll this many increments.
constexpr int kWheelIncrements = 3;
}  // namespace

// ---- TControlScrollBar ------------------------------------------------------------------

ORV_CLASS_IMPL_PUBLISHED(TControlScrollBar, TPersistent) {
  p.Int("Range", &TControlScrollBar::GetRange, &TControlScrollBar::SetRange, 0);
  p.Int("Position", &TControlScrollBar::GetPosition, &TControlScrollBar::SetPosition, 0);
  p.Int("Increment", &TControlScrollBar::GetIncrement, &TControlScrollBar::SetIncrement, 8);
  p.Ord("Visible", &TControlScrollBar::GetVisible, &TControlScrollBar::SetVisible).Stored(&TControlScrollBar::IsVisibleStored);
  p.Bool("Tracking", &TControlScrollBar::GetTracking, &TControlScrollBar::SetTracking, false);
}

TControlScrollBar::TControlScrollBar(TScrollingWinControl* Control, TScrollBarKind Kind)
    : FControl(Control), FKind(Kind) {}

// The range goes in before the position, because SetPosition clamps to the range in force: with a
// client extent of 100 and an old range of 100, position 150 would become 0. FVisible is written
// directly, as SetRange updates the bars anyway.
void TControlScrollBar::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TControlScrollBar*>(Source)) {
    FIncrement = s->FIncrement;
    FTracking = s->FTracking;
    FVisible = s->FVisible;
    SetRange(s->FRange);
    SetPosition(s->FPosition);
    return;
  }
  TPersistent::Assign(Source);
}

int TControlScrollBar::ControlSize() const {
  const TRect r = FControl->GetClientRect();
  return FKind == sbHorizontal ? r.Width() : r.Height();
}

// An explicit range wins over the one computed from the children. Range 500 in a client extent of
// 200 gives 300; content that fits gives 0, so the position can only be 0.
int TControlScrollBar::MaxPosition() const {
  const int range = FRange > 0 ? FRange : FCalcRange;
  return std::max(0, range - ControlSize());
}

// A negative value becomes 0, which hands the range back to FCalcRange.
void TControlScrollBar::SetRange(int Value) {
  FRange = std::max(0, Value);
  FControl->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool Value) {
  FVisible = Value;
  FControl->UpdateScrollBars();
}

void TControlScrollBar::SetPosition(int Value) {
  Value = std::clamp(Value, 0, MaxPosition());
  if (Value == FPosition) return;
  const int delta = FPosition - Value;
  // Stored before the children move, since CalcAutoRange and AdjustClientRect combine FPosition
  // with the children's places. Going from 30 to 50 gives a delta of -20, so the children move 20
  // pixels up or left.
  FPosition = Value;
  if (FKind == sbHorizontal) FControl->ScrollBy(delta, 0);
  else FControl->ScrollBy(0, delta);
  // A bar that is not shown is left alone; Update sends the position along when it shows the bar.
  if (FControl->HandleAllocated() && FShown) {
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = FPosition;
    SetScrollInfo(FControl->GetHandle(), FKind == sbHorizontal ? SB_HORZ : SB_VERT, &si, TRUE);
  }
}

void TControlScrollBar::Update() {
  const int range = FRange > 0 ? FRange : FCalcRange;
  const bool show = FVisible && range > ControlSize();
  // Without a bar the user could not scroll back, so the children return to their unscrolled
  // places first.
  if (!show && FPosition != 0) SetPosition(0);
  if (FControl->HandleAllocated()) {
    const int bar = FKind == sbHorizontal ? SB_HORZ : SB_VERT;
    if (show) {
      SCROLLINFO si;
      si.fMask = SIF_ALL;
      si.nMin = 0;
      // The maximum is inclusive. Range 500 with page 200 gives 0 to 499, and the thumb then stops
      // at 499 - 200 + 1 = 300, the same as MaxPosition.
      si.nMax = range - 1;
      si.nPage = static_cast<UINT>(std::max(1, ControlSize()));
      si.nPos = FPosition;
      SetScrollInfo(FControl->GetHandle(), bar, &si, TRUE);
    }
    if (show != FShown) ShowScrollBar(FControl->GetHandle(), bar, show ? TRUE : FALSE);
  }
  FShown = show;
  // Pulls the position back when the content shrank or the client area grew: at position 250, a
  // range reduced to 300 in a client extent of 200 leaves 100. It comes after FShown is set,
  // because SetPosition tells the window only about a shown bar.
  if (show && FPosition > MaxPosition()) SetPosition(MaxPosition());
}

void TControlScrollBar::ScrollMessage(TMessage& M) {
  // Multiplied before dividing to keep precision: 200 pixels give a page of 180. The lower bound
  // of 1 keeps paging moving in a client area of 0 or 1 pixels.
  const int page = std::max(1, ControlSize() * kPageNumerator / kPageDenominator);
  switch (LOWORD(M.WParam)) {
    case SB_LINEUP: SetPosition(FPosition - FIncrement); break;
    case SB_LINEDOWN: SetPosition(FPosition + FIncrement); break;
    case SB_PAGEUP: SetPosition(FPosition - page); break;
    case SB_PAGEDOWN: SetPosition(FPosition + page); break;
    case SB_THUMBTRACK:
      // Without Tracking the children stay put during the drag and move once, on SB_THUMBPOSITION.
      if (!FTracking) break;
      [[fallthrough]];
    case SB_THUMBPOSITION: {
      SCROLLINFO si;
      si.fMask = SIF_TRACKPOS;
      const bool haveTrack = FControl->HandleAllocated() &&
                             GetScrollInfo(FControl->GetHandle(), FKind == sbHorizontal ? SB_HORZ : SB_VERT, &si);
      // The message carries only 16 bits of position, so 70000 would arrive as 4464. The tracked
      // position is a full int and is preferred; the message's value is the fallback.
      SetPosition(haveTrack ? si.nTrackPos : static_cast<int>(HIWORD(M.WParam)));
      break;
    }
    case SB_TOP: SetPosition(0); break;
    case SB_BOTTOM: SetPosition(MaxPosition()); break;
    default: break;
  }
  M.Result = 0;
}

// ---- TScrollingWinControl -----------------------------------------------------------------

ORV_CLASS_IMPL_PUBLISHED(TScrollingWinControl, TWinControl) {
  p.Object("HorzScrollBar", &TScrollingWinControl::GetHorzScrollBar, &TScrollingWinControl::SetHorzScrollBar);
  p.Object("VertScrollBar", &TScrollingWinControl::GetVertScrollBar, &TScrollingWinControl::SetVertScrollBar);
  p.Bool("AutoScroll", &TScrollingWinControl::GetAutoScroll, &TScrollingWinControl::SetAutoScroll, true);
}

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner)
    : TWinControl(AOwner),
      FHorzScrollBar(std::make_unique<TControlScrollBar>(this, sbHorizontal)),
      FVertScrollBar(std::make_unique<TControlScrollBar>(this, sbVertical)) {}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::SetAutoScroll(bool Value) {
  FAutoScroll = Value;
  UpdateScrollBars();
}

void TScrollingWinControl::CalcAutoRange() {
  int right = 0;
  int bottom = 0;
  if (FAutoScroll) {
    for (TControl* c : FControls) {
      // Hidden children do not extend the scrolled area.
      if (!c->GetVisible()) continue;
      // Children hold positions already moved by the scrolling; add it back.
      if (c->GetAlign() != alLeft && c->GetAlign() != alRight && c->GetAlign() != alClient)
        bottom = std::max(bottom, c->GetTop() + c->GetHeight() + FVertScrollBar->FPosition);
      // Children aligned to the top, bottom or whole client area get their width from the
      // container, so counting it would feed the container's own size back into the range. The
      // test above leaves out heights for the same reason.
      if (c->GetAlign() != alTop && c->GetAlign() != alBottom && c->GetAlign() != alClient)
        right = std::max(right, c->GetLeft() + c->GetWidth() + FHorzScrollBar->FPosition);
    }
  }
  FHorzScrollBar->FCalcRange = right;
  FVertScrollBar->FCalcRange = bottom;
}

void TScrollingWinControl::UpdateScrollBars() {
  // Showing a bar shrinks the client area, which may call for the other bar: one nested round settles it.
  if (FUpdating > 1 || ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  ++FUpdating;
  CalcAutoRange();
  FVertScrollBar->Update();
  FHorzScrollBar->Update();
  // The horizontal bar takes height away, so the vertical one is decided again: content 195 high
  // fits a client height of 200, but not the 183 left beside a bar 17 high.
  FVertScrollBar->Update();
  --FUpdating;
}

// Changes no position itself; SetPosition stores the new one before calling it. Alignment is held
// off until all children have moved, so that none is realigned halfway.
void TScrollingWinControl::ScrollBy(int DeltaX, int DeltaY) {
  if (DeltaX == 0 && DeltaY == 0) return;
  DisableAlign();
  for (TControl* c : FControls) c->SetBounds(c->GetLeft() + DeltaX, c->GetTop() + DeltaY, c->GetWidth(), c->GetHeight());
  EnableAlign();
  Invalidate();
}

void TScrollingWinControl::ScrollInView(TControl* AControl) {
  if (!AControl || !ContainsControl(AControl)) return;
  const TRect client = GetClientRect();
  // The control's place relative to this control's client area.
  TPoint p = AControl->ClientToScreen(TPoint{0, 0});
  p = ScreenToClient(p);
  // A control beyond the left edge scrolls back by the hidden part: p.x of -30 at position 100
  // gives 70. One beyond the right edge scrolls forward just enough: p.x 180, width 50 and client
  // right 200 add 30.
  if (p.x < 0) FHorzScrollBar->SetPosition(FHorzScrollBar->GetPosition() + p.x);
  else if (p.x + AControl->GetWidth() > client.right)
    FHorzScrollBar->SetPosition(FHorzScrollBar->GetPosition() + p.x + AControl->GetWidth() - client.right);
  if (p.y < 0) FVertScrollBar->SetPosition(FVertScrollBar->GetPosition() + p.y);
  else if (p.y + AControl->GetHeight() > client.bottom)
    FVertScrollBar->SetPosition(FVertScrollBar->GetPosition() + p.y + AControl->GetHeight() - client.bottom);
}

void TScrollingWinControl::AdjustClientRect(TRect& Rect) {
  TWinControl::AdjustClientRect(Rect);
  // Aligned children take the scrolled area: the client area moved by the positions.
  const int hRange = std::max<int>(Rect.Width(), FHorzScrollBar->FRange);
  const int vRange = std::max<int>(Rect.Height(), FVertScrollBar->FRange);
  // With client width 200, range 500 and position 60 the rectangle runs from -60 to 440. Only the
  // explicit range widens it, since the computed one comes from the children being aligned.
  Rect.left -= FHorzScrollBar->FPosition;
  Rect.top -= FVertScrollBar->FPosition;
  Rect.right = Rect.left + hRange;
  Rect.bottom = Rect.top + vRange;
}

void TScrollingWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  TWinControl::AlignControls(AControl, Rect);
  UpdateScrollBars();
}

void TScrollingWinControl::CreateWnd() {
  TWinControl::CreateWnd();
  // FShown may still describe an earlier window. Cleared, it makes Update call ShowScrollBar for
  // the new handle when a bar is needed.
  FHorzScrollBar->FShown = false;
  FVertScrollBar->FShown = false;
  UpdateScrollBars();
}

bool TScrollingWinControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  if (TWinControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  TControlScrollBar* bar = Shift.Contains(ssShift) ? FHorzScrollBar.get() : FVertScrollBar.get();
  if (!bar->IsScrollBarVisible()) return false;
  // Turning the wheel away from the user gives a positive delta and scrolls up: 240 is two
  // notches, so with increment 8 the position drops by 2 * 3 * 8 = 48.
  bar->SetPosition(bar->GetPosition() - WheelDelta / WHEEL_DELTA * kWheelIncrements * bar->GetIncrement());
  return true;
}

void TScrollingWinControl::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_HSCROLL:
      // LParam is 0 for the window's own bars; otherwise it names a scroll bar control, whose
      // message goes to the inherited handling.
      if (!M.LParam) {
        FHorzScrollBar->ScrollMessage(M);
        return;
      }
      break;
    case WM_VSCROLL:
      if (!M.LParam) {
        FVertScrollBar->ScrollMessage(M);
        return;
      }
      break;
    case WM_SIZE:
      TWinControl::Dispatch(M);
      UpdateScrollBars();
      return;
    default: break;
  }
  TWinControl::Dispatch(M);
}

// ---- TScrollBox -------------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TScrollBox, TScrollingWinControl) {
  p.Enum("BorderStyle", &TScrollBox::GetBorderStyle, &TScrollBox::SetBorderStyle, bsSingle);
}

TScrollBox::TScrollBox(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  // Replaces the inherited style set rather than adding to it, so a style missing here is off.
  FControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FWidth = 185;
  FHeight = 41;
}

void TScrollBox::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border is an extended window style that CreateParams supplies, so it takes a new window to
  // change it.
  RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams& Params) {
  TScrollingWinControl::CreateParams(Params);
  if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

ORV_UNIT(VclScrollBox, UnitLevel::Vcl, 24, [] { RegisterClass(TScrollBox::StaticClass()); },
         [] { UnRegisterClass(TScrollBox::StaticClass()); });
