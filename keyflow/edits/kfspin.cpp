/*
 * Implements a spinner of two buttons that repeat their click while held. A press starts the
 * button's timer, whose ticks call Click; that reaches BtnClick through the OnClick set in the
 * spinner's constructor and fires OnUpClick or OnDownClick, and the release stops the timer.
 * SetBounds, WM_SIZE and Loaded all lay out the halves through PlaceButtons. For painting, a
 * button looks two parents up for the spin edit, whose theme, focus and effects decide the frame.
 */
#include "keyflow/edits/kfspin.h"

#include <algorithm>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/edits/kfdbspin.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {
constexpr Cardinal kInitialRepeatDelay = 400;
constexpr Cardinal kRepeatInterval = 100;
}  // namespace

ORV_COMPONENT_IMPL(TkfTimerSpeedButton, TkfSpinControlButton)

TkfTimerSpeedButton::TkfTimerSpeedButton(TComponent* owner) : TkfSpinControlButton(owner) {}

TkfTimerSpeedButton::~TkfTimerSpeedButton() {
  // The timer is freed later, with the button's owned components, and its handler holds a pointer
  // to this button, so it must stop before the button comes apart.
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
}

void TkfTimerSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TkfSpinControlButton::MouseDown(button, shift, x, y);
  if (!FTimeBtnState.Contains(tbAllowTimer)) return;
  if (!FRepeatTimer) {
    // Owned by the button: freed with it.
    FRepeatTimer = new TTimer(this);
    FRepeatTimer->SetOnTimer([this](TObject* sender) { TimerExpired(sender); });
  }
  // Switched off first so that each press waits the full first delay; an earlier repeat has left
  // the interval at 100 ms.
  FRepeatTimer->SetEnabled(false);
  FRepeatTimer->SetInterval(kInitialRepeatDelay);
  FRepeatTimer->SetEnabled(true);
}

void TkfTimerSpeedButton::MouseMove(TShiftState shift, int x, int y) {
  TkfSpinControlButton::MouseMove(shift, x, y);
  // The whole rectangle, its edges included.
  const bool inside = x >= 0 && x <= GetWidth() && y >= 0 && y <= GetHeight();
  // MouseInControl changes only when the pointer crosses the edge, so enter and leave are sent
  // once per crossing. The capture keeps the moves coming from outside the button, without which
  // the leave would go unnoticed.
  if (inside && !MouseInControl) {
    MouseInControl = true;
    Perform(CM_MOUSEENTER, 0, 0);
    SetMouseCapture(true);
  } else if (!inside && MouseInControl) {
    MouseInControl = false;
    Perform(CM_MOUSELEAVE, 0, 0);
    // A negative key state means the button is still held. The capture is then kept, so that the
    // release still arrives here and stops the timer.
    if (GetKeyState(VK_LBUTTON) >= 0) SetMouseCapture(false);
  }
}

void TkfTimerSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TkfSpinControlButton::MouseUp(button, shift, x, y);
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
}

void TkfTimerSpeedButton::Paint() {
  // The spin edit this button is a half of, through its spin button.
  TWinControl* spin = GetParent();
  auto* edit = dynamic_cast<TkfDBSpinEdit*>(spin ? spin->GetParent() : nullptr);
  if (!edit) {
    TkfSpinControlButton::Paint();
    return;
  }
  if (edit->SkipUpdate || (kfIsGridPaintCopy(edit) && !kfIsDesigning(edit))) return;
  if (kfUseThemes(edit)) {
    TkfSpinControlButton::Paint();
    return;
  }
  const TkfButtonEffects* effects = edit->GetButtonEffects();
  const bool focused = edit->Focused();
  const bool inGrid = edit->GetParent() && kfObjectInheritsFrom(edit->GetParent(), u"TkfDBGrid");
  const bool pressed = FState == bsDown || FState == bsExclusive;
  HDC dc = GetCanvas()->GetHandle();
  // A flat button shows its frame only while hovered or while its edit has the focus.
  if ((MouseInControl || focused || inGrid) && !effects->GetTransparent()) {
    RECT r = GetClientRect();
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0u));
  }
  TkfSpinControlButton::Paint();
  // Drawn after the base class has painted, so that its painting cannot cover the edge. A button
  // that is not flat gets the edge in every state.
  if (MouseInControl || !effects->GetFlat() || focused || inGrid) {
    RECT r = GetClientRect();
    DrawEdge(dc, &r, FState == bsDown ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  }
}

void TkfTimerSpeedButton::TimerExpired(TObject*) {
  // The first tick shortens the interval, so a held button clicks about 400, 500 and 600 ms after
  // the press.
  FRepeatTimer->SetInterval(kRepeatInterval);
  // The timer runs on through ticks that find the button up or the capture gone, so the clicks
  // resume if the button is down again before the release.
  if (FState != bsDown || !GetMouseCapture()) return;
  try {
    Click();
  } catch (...) {
    // Without this stop, a failing click would raise its error again on every tick.
    FRepeatTimer->SetEnabled(false);
    throw;
  }
}

// ---- TkfSpinButton

namespace {

// The default arrow of a spin half: a small black triangle on the glyph's
// transparent colour, pointing up or down.
void LoadDefaultArrow(TkfTimerSpeedButton* button, bool up) {
  TBitmap glyph(5, 3);
  TCanvas* canvas = glyph.GetCanvas();
  canvas->GetBrush()->SetColor(clOlive);
  canvas->FillRect(TRect{0, 0, 5, 3});
  for (int row = 0; row < 3; ++row) {
    // Row 0 is the widest, with x from 0 to 4, then 1 to 3, then only 2. The up arrow counts y
    // from the bottom, which puts the wide row at y 2 and the tip at y 0.
    const int y = up ? 2 - row : row;
    for (int x = row; x < 5 - row; ++x) canvas->SetPixel(x, y, clBlack);
  }
  // Named, not taken from the bottom-left pixel: the up arrow's base covers it.
  glyph.SetTransparentColor(clOlive);
  button->SetGlyph(&glyph);
}

}  // namespace

ORV_COMPONENT_IMPL_PUBLISHED(TkfSpinButton, TWinControl) {
  p.Bool("Flat", &TkfSpinButton::GetFlat, &TkfSpinButton::SetFlat, false);
}
// Form data creates it by its class name.
ORV_UNIT(TkfSpinButtonClass, UnitLevel::KeyflowEdits, 5, [] { RegisterClass(TkfSpinButton::StaticClass()); },
         [] { UnRegisterClass(TkfSpinButton::StaticClass()); });

TkfSpinButton::TkfSpinButton(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle.Exclude(csAcceptsControls);
  FControlStyle.Exclude(csSetCaption);
  FControlStyle.Include(csFramed);
  FControlStyle.Include(csOpaque);
  auto make = [this](TkfSpinButtonDirection direction) {
    // The spinner owns both buttons as components and frees them, so the fields are plain
    // pointers.
    auto* b = new TkfTimerSpeedButton(this);
    b->OnClick = [this](TObject* sender) { BtnClick(sender); };
    b->SetVisible(true);
    b->SetEnabled(true);
    b->SetTimeBtnState(TTimeBtnState{tbAllowTimer});
    b->SetNumGlyphs(1);
    b->SetScrollDirection(direction);
    b->SetParent(this);
    return b;
  };
  FUpButton = make(kfsdUp);
  FDownButton = make(kfsdDown);
  // Null asks for the default arrows. Both buttons must exist by now, as the glyph setters use
  // them unchecked.
  SetUpGlyph(nullptr);
  SetDownGlyph(nullptr);
  SetBounds(0, 0, 20, 25);
}

void TkfSpinButton::SetFlat(bool value) {
  FUpButton->SetFlat(value);
  FDownButton->SetFlat(value);
}

void TkfSpinButton::SetUpGlyph(TBitmap* value) {
  if (value) {
    FUpButton->SetGlyph(value);
    return;
  }
  // With themes the themed spin element draws the arrows.
  if (!kfUseThemes(GetParent())) LoadDefaultArrow(FUpButton, true);
  Invalidate();
}

void TkfSpinButton::SetDownGlyph(TBitmap* value) {
  if (value) {
    FDownButton->SetGlyph(value);
    return;
  }
  if (!kfUseThemes(GetParent())) LoadDefaultArrow(FDownButton, false);
  Invalidate();
}

// The sizes are references so that the minimum width of 15 gets back to the caller. For 20 by 25
// the upper half covers y 0 to 12 and the lower starts at 11 with a height of 14, ending exactly
// at 25. Nothing is placed while the form is loading; Loaded catches up.
void TkfSpinButton::PlaceButtons(int& width, int& height) {
  if (!FUpButton || !FDownButton || ComponentState().Contains(csLoading)) return;
  width = std::max(width, 15);
  const int upHeight = height / 2;
  FUpButton->SetBounds(0, 0, width, upHeight);
  // The halves overlap by one pixel.
  FDownButton->SetBounds(0, upHeight - 1, width, height - upHeight + 1);
}

void TkfSpinButton::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  PlaceButtons(AWidth, AHeight);
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TkfSpinButton::Loaded() {
  TWinControl::Loaded();
  int width = GetWidth();
  int height = GetHeight();
  PlaceButtons(width, height);
  // The buttons are already placed, so the base class is called directly, and only if the minimum
  // width changed the size.
  if (width != GetWidth() || height != GetHeight()) TWinControl::SetBounds(GetLeft(), GetTop(), width, height);
}

void TkfSpinButton::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_GETDLGCODE:
      // Keeps a dialog's keyboard navigation from taking the arrow keys.
      M.Result = DLGC_WANTARROWS;
      return;
    case WM_SIZE: {
      // The base class goes first, so that the width and height read next are the new ones.
      TWinControl::Dispatch(M);
      int width = GetWidth();
      int height = GetHeight();
      PlaceButtons(width, height);
      return;
    }
    default: break;
  }
  TWinControl::Dispatch(M);
}

// Handlers get the spinner as sender, not the half that was clicked. Any sender but the up button
// counts as down.
void TkfSpinButton::BtnClick(TObject* Sender) {
  if (Sender == FUpButton) {
    if (OnUpClick) OnUpClick(this);
  } else if (OnDownClick) {
    OnDownClick(this);
  }
}
