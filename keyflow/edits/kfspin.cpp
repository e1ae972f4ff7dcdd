#include "keyflow/edits/kfspin.h"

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
  FRepeatTimer->SetEnabled(false);
  FRepeatTimer->SetInterval(kInitialRepeatDelay);
  FRepeatTimer->SetEnabled(true);
}

void TkfTimerSpeedButton::MouseMove(TShiftState shift, int x, int y) {
  TkfSpinControlButton::MouseMove(shift, x, y);
  // The whole rectangle, its edges included.
  const bool inside = x >= 0 && x <= GetWidth() && y >= 0 && y <= GetHeight();
  if (inside && !MouseInControl) {
    MouseInControl = true;
    Perform(CM_MOUSEENTER, 0, 0);
    SetMouseCapture(true);
  } else if (!inside && MouseInControl) {
    MouseInControl = false;
    Perform(CM_MOUSELEAVE, 0, 0);
    if (GetKeyState(VK_LBUTTON) >= 0) SetMouseCapture(false);
  }
}

void TkfTimerSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TkfSpinControlButton::MouseUp(button, shift, x, y);
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
}

void TkfTimerSpeedButton::TimerExpired(TObject*) {
  FRepeatTimer->SetInterval(kRepeatInterval);
  if (FState != bsDown || !GetMouseCapture()) return;
  try {
    Click();
  } catch (...) {
    FRepeatTimer->SetEnabled(false);
    throw;
  }
}
