// TTimer on a utility window: WM_TIMER from the window system's timers,
// which run on the injectable clock.
#include "platform/vcl/ExtCtrlsTimer.h"

#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"

namespace {
// Each timer has a utility window of its own, so one fixed id is enough: ids need only be unique
// within a window.
constexpr UINT_PTR kTimerId = 1;
}

ORV_COMPONENT_IMPL_PUBLISHED(TTimer, TComponent) {
  p.Bool("Enabled", &TTimer::GetEnabled, &TTimer::SetEnabled, true);
  p.Int("Interval", &TTimer::GetInterval, &TTimer::SetInterval, 1000);
  p.Event("OnTimer", &TTimer::GetOnTimer, &TTimer::SetOnTimer);
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  // The window exists from construction to destruction, so the setters can call UpdateTimer at any
  // time. The lambda holds a plain this pointer, which is why the destructor has to take the
  // window down before the object goes.
  FWindowHandle = AllocateHWnd([this](TMessage& m) { WndProc(m); });
}

TTimer::~TTimer() {
  if (FWindowHandle) {
    KillTimer(FWindowHandle, kTimerId);
    DeallocateHWnd(FWindowHandle);
  }
}

void TTimer::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(Cardinal Value) {
  if (FInterval == Value) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(const TNotifyEvent& Value) {
  // There is no early return for an equal value as in the other setters, so each assignment starts
  // the interval afresh.
  FOnTimer = Value;
  UpdateTimer();
}

void TTimer::Loaded() {
  // The base call comes first because UpdateTimer sets no timer while csLoading is in the
  // component state.
  TComponent::Loaded();
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  // The old timer is dropped before any check, so a zero interval, a disabled timer or an empty
  // handler leaves none running. Changing Interval from 1000 to 200 halfway through a period
  // therefore starts a full new 200 ms.
  KillTimer(FWindowHandle, kTimerId);
  if (ComponentState().Contains(csLoading)) return;
  if (FInterval != 0 && FEnabled && FOnTimer) {
    if (!SetTimer(FWindowHandle, kTimerId, FInterval, nullptr))
      throw EOutOfResources(u"Zu wenig Zeitgeber verfügbar");
  }
}

void TTimer::WndProc(TMessage& M) {
  if (M.Msg == WM_TIMER) {
    try {
      Timer();
    } catch (...) {
      // Without an Application there is nobody to report to, so the exception travels on to
      // whoever dispatched the message.
      if (!Application) throw;
      Application->HandleException(this);
    }
    return;
  }
  M.Result = DefWindowProc(FWindowHandle, M.Msg, M.WParam, M.LParam);
}

void TTimer::Timer() {
  // Both conditions are tested again at the tick, so a WM_TIMER that arrives after disabling, or
  // after the handler was cleared, does nothing.
  if (FEnabled && FOnTimer) FOnTimer(this);
}

// Form data finds timers by class name.
ORV_UNIT(VclExtCtrlsTimer, UnitLevel::Vcl, 22, [] { RegisterClass(TTimer::StaticClass()); },
         [] { UnRegisterClass(TTimer::StaticClass()); });
