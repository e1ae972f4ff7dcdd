// The application object, the KLX timer and the timer pool.
#include "klx/core/KLXClass.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>

#include "klx/core/KLXFiles.h"
#include "klx/core/KLXIniCtrl.h"
#include "klx/core/KLXStrings.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

// Runs timers in two ways: many items sharing one window timer in a pool, or a platform timer of
// its own. The pool counts ticks of its MinInterval, and each WM_TIMER goes from WndProc through
// Tick to the items that are due, which call their own handler or the pool's. A TKLXTimer hides
// the choice: in global mode it holds the ident of an item got from the application object,
// otherwise a TTimer, and both end in DoTimer. The application object is made and deleted by unit
// registration, so KLXApplication answers null outside that span.
ORV_CLASS_IMPL(TKLXTimerItem, TObject)
ORV_ENUM_TYPEINFO(TKLXThemeMode, u"ttmNone", u"ttmPlatform", u"ttmNative")
ORV_COMPONENT_IMPL_PUBLISHED(TKLXTimerPool, TKLXCustomComponent) {
  p.Str("About", &TKLXTimerPool::GetAbout, &TKLXTimerPool::SetAbout)
      .Int("MinInterval", &TKLXTimerPool::GetMinInterval, &TKLXTimerPool::SetMinInterval, 1000)
      .Event("OnTimer", &TKLXTimerPool::OnTimer);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXTimerPoolClass, UnitLevel::KlxCore, 5, [] { RegisterClass(TKLXTimerPool::StaticClass()); },
         [] { UnRegisterClass(TKLXTimerPool::StaticClass()); });
ORV_CLASS_IMPL(TKLXTimer, TObject)
ORV_CLASS_IMPL(TKLXApplication, TComponent)

namespace {

constexpr char16_t kNotEnoughTimers[] = u"Nicht genügend Timer verfügbar";
constexpr char16_t kIntervalNotCompatible[] = u"Interval not compatible with MinInterval property!";
constexpr UINT_PTR kPoolTimerId = 1;
constexpr TKLXTimerInterval kApplicationMinInterval = 50;

TKLXApplication*& ApplicationSlot() {
  static TKLXApplication* app = nullptr;  // set and cleared by the unit below
  return app;
}

// An exception of a timer event goes to the platform application's handler;
// it never leaves the timer's window procedure.
void ReportTimerException(TObject* sender) {
  if (Application) {
    Application->HandleException(sender);
    return;
  }
  try {
    // Rethrows the exception being handled to learn its type, so this function may only be called
    // from a catch block; with none in flight the program would terminate.
    throw;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
  } catch (...) {
  }
}

}  // namespace

ORV_UNIT(KLXClass, UnitLevel::KlxCore, 60, [] { ApplicationSlot() = new TKLXApplication(nullptr); }, [] {
  delete ApplicationSlot();
  ApplicationSlot() = nullptr;
});

TKLXApplication* KLXApplication() { return ApplicationSlot(); }

String KLXDefaultRegPath() {
  if (TKLXApplication* app = KLXApplication()) return app->GetDefaultRegPath();
  return TKLXApplication::DefaultRegPathFor(String(), String());
}

// ---------------------------------------------------------------- timer items

TKLXTimerItem::TKLXTimerItem(TKLXTimerPool* aOwner, std::vector<TKLXTimerItem*>* aList, WORD aIndex)
    : FIdent(aIndex), FList(aList), FOwner(aOwner) {
  if (aOwner == nullptr || aList == nullptr)
    throw EInvalidOperation(ClassName() + u": Invalid Owner or List");
  FInternal = FInterval / aOwner->GetMinInterval();
}

TKLXTimerItem::~TKLXTimerItem() {
  FEnabled = false;
  OnTimer = nullptr;
  // The item takes itself out of the pool's list, though AddTimer is what puts it in; ClearTimers
  // relies on this for its loop to end.
  FList->erase(std::remove(FList->begin(), FList->end(), this), FList->end());
}

void TKLXTimerItem::SetCallCount(Integer value) {
  if (value == FCallCount) return;
  // -1 stands for no limit, because FCounter in Timer does not go below 0 and so cannot match it.
  if (value < -1) value = -1;
  FCallCount = value;
  if (value == 0) FEnabled = false;
}

void TKLXTimerItem::SetEnabled(bool value) {
  if (value == FEnabled) return;
  if (value && FCallCount == 0) return;
  FEnabled = value;
  // Counting starts afresh, so an item switched on again gets its full number of calls.
  FCounter = 0;
}

void TKLXTimerItem::SetInterval(WORD value) {
  if (value == FInterval) return;
  const WORD min = FOwner->GetMinInterval();
  if (value % min != 0) return;
  if (value == 0) value = min;
  // The interval in pool ticks: with MinInterval 50, 150 gives 3. 120 was already turned away
  // above, since it leaves a remainder of 20, and 0 has become one tick.
  FInternal = value / min;
  FInterval = value;
  FCounter = 0;
}

void TKLXTimerItem::Timer() {
  if (!FEnabled) return;
  FCounter = FCounter == INT32_MAX ? 0 : FCounter + 1;
  // The item is switched off before its last handler call, so that handler may switch it on again.
  // With a call count of 3 the third call still happens.
  if (FCounter == FCallCount) FEnabled = false;
  if (OnTimer) {
    OnTimer(FOwner);
  } else if (FOwner->OnTimer) {
    FOwner->OnTimer(FOwner, FIdent, FCounter);
  }
}

// ---------------------------------------------------------------- timer pool

TKLXTimerPool::TKLXTimerPool(TComponent* AOwner) : TKLXCustomComponent(AOwner) { InitPool(); }

TKLXTimerPool::TKLXTimerPool(TComponent* AOwner, TKLXTimerInterval minInterval) : TKLXCustomComponent(AOwner) {
  InitPool();
  // Every interval is counted in ticks of this length: 0 keeps the default, as in SetMinInterval.
  if (minInterval != 0) FInterval = minInterval;
}

TKLXTimerPool::~TKLXTimerPool() {
  // ClearTimers kills the window timer through FHWND, so it has to come before the window is
  // freed.
  ClearTimers();
  if (FHWND) DeallocateHWnd(FHWND);
}

void TKLXTimerPool::InitPool() {
  FActive = false;
  FInterval = 1000;
  FFlag = false;
  FUpdate = 0;
}

void TKLXTimerPool::SetMinInterval(TKLXTimerInterval value) {
  const TComponentState state = ComponentState();
  // Items keep their interval as a number of pool ticks, and a new tick length would leave those
  // numbers stale; outside loading and design the value is ignored.
  if (!state.Contains(csLoading) && !state.Contains(csDesigning)) return;
  if (value != 0) FInterval = value;
}

int TKLXTimerPool::ActiveTimers() const {
  return static_cast<int>(std::count_if(FList.begin(), FList.end(), [](auto* i) { return i->GetEnabled(); }));
}

int TKLXTimerPool::IndexOf(WORD ident) const {
  for (std::size_t i = 0; i < FList.size(); ++i)
    if (FList[i]->GetIdent() == ident) return static_cast<int>(i);
  return -1;
}

TKLXTimerItem* TKLXTimerPool::ItemByIdent(WORD ident) const {
  const int i = IndexOf(ident);
  return i < 0 ? nullptr : FList[i];
}

int TKLXTimerPool::AddTimer(WORD ident, WORD interval, TNotifyEvent callProc) {
  if (IndexOf(ident) >= 0) throw Exception(u"Timer ident " + IntToStr(ident) + u" is already in use");
  // Under the default MinInterval of 1000, 1500 is refused because it leaves 500 over.
  if (interval < FInterval || interval % FInterval != 0) throw Exception(kIntervalNotCompatible);
  auto* item = new TKLXTimerItem(this, &FList, ident);
  FList.push_back(item);
  item->SetInterval(interval);
  item->OnTimer = std::move(callProc);
  UpdateTimer(true);
  return static_cast<int>(FList.size()) - 1;
}

int TKLXTimerPool::AddTimerExt(WORD ident, WORD interval, Integer callCount, bool enabled, TNotifyEvent callProc) {
  const int index = AddTimer(ident, interval, std::move(callProc));
  if (index != -1) {
    // The count goes in before the switch because SetEnabled looks at it: with callCount 0 the
    // item stays off even when `enabled` is true.
    FList[index]->SetCallCount(callCount);
    FList[index]->SetEnabled(enabled);
  }
  return index;
}

void TKLXTimerPool::RemoveTimer(WORD ident) {
  // While FUpdate is set, Tick does nothing; the Reset object clears it on each way out, the early
  // return included.
  FUpdate = 1;
  struct Reset {
    BYTE& flag;
    ~Reset() { flag = 0; }
  } reset{FUpdate};
  TKLXTimerItem* item = ItemByIdent(ident);
  if (item == nullptr) return;
  item->SetEnabled(false);
  item->OnTimer = nullptr;
  delete item;
  if (FList.empty()) UpdateTimer(false);
}

void TKLXTimerPool::ClearTimers() {
  UpdateTimer(false);
  while (!FList.empty()) delete FList.back();
}

// Stops the window timer and, when asked and at least one item is enabled, starts it again with
// the tick count at 1. Adding an item therefore restarts the tick in progress for the others too.
// The window is made on first use and kept until the pool is destroyed; at design time nothing
// happens.
void TKLXTimerPool::UpdateTimer(bool enable) {
  if (ComponentState().Contains(csDesigning)) return;
  if (enable && FHWND == nullptr) FHWND = AllocateHWnd([this](TMessage& m) { WndProc(m); });
  FActive = false;
  if (FHWND) KillTimer(FHWND, kPoolTimerId);
  if (enable && ActiveTimers() > 0) {
    if (FHWND == nullptr || SetTimer(FHWND, kPoolTimerId, FInterval, nullptr) == 0)
      throw EOutOfResources(kNotEnoughTimers);
    FPCounter = 1;
    FActive = true;
  }
}

void TKLXTimerPool::WndProc(TMessage& message) {
  if (message.Msg != WM_TIMER) {
    message.Result = DefWindowProc(FHWND, message.Msg, message.WParam, message.LParam);
    return;
  }
  // A handler that pumps messages can bring in another WM_TIMER; FFlag drops it so that Tick does
  // not run inside itself.
  if (FFlag) return;
  FFlag = true;
  try {
    Tick();
  } catch (...) {
    ReportTimerException(this);
  }
  FFlag = false;
}

void TKLXTimerPool::Tick() {
  if (FUpdate) return;
  // Handlers may remove items: the count is read again before every step.
  for (std::size_t i = 0; i < FList.size(); ++i) {
    TKLXTimerItem* item = FList[i];
    // An item with hit value 3 is due at counts 3, 6 and 9.
    if (item->GetEnabled() && FPCounter % item->GetHitValue() == 0) item->Timer();
  }
  FPCounter = FPCounter == INT32_MAX ? 0 : FPCounter + 1;
}

// ---------------------------------------------------------------- KLX timer

TKLXTimer::TKLXTimer(WORD interval, TNotifyEvent onTimer, bool enabled, bool globalMode)
    : OnTimer(std::move(onTimer)), FGlobalTimer(globalMode), FEnabled(enabled), FInterval(interval) {
  SetupTimer();
}

TKLXTimer::~TKLXTimer() { ReleaseTimer(); }

void TKLXTimer::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  if (FGlobalTimer) {
    if (TKLXTimerItem* item = KLXApplication()->GetTimerItem(FTimerID)) item->SetEnabled(value);
  } else if (FTimer) {
    FTimer->SetEnabled(value);
  }
}

void TKLXTimer::SetInterval(WORD value) {
  if (value == FInterval) return;
  FInterval = value;
  if (FGlobalTimer) {
    if (TKLXTimerItem* item = KLXApplication()->GetTimerItem(FTimerID)) item->SetInterval(value);
  } else if (FTimer) {
    FTimer->SetInterval(value);
  }
}

void TKLXTimer::SetGlobalMode(bool value) {
  if (value == FGlobalTimer) return;
  FGlobalTimer = value;
  SetupTimer();
}

void TKLXTimer::SetupTimer() {
  ReleaseTimer();
  if (!FGlobalTimer) {
    FTimer = std::make_unique<TTimer>(nullptr);
    FTimer->SetEnabled(FEnabled);
    FTimer->SetInterval(FInterval);
    FTimer->SetOnTimer([this](TObject* sender) { DoTimer(sender); });
    return;
  }
  // The pool takes multiples of its tick only: round up, in 32 bits so that
  // intervals near the top of the 16-bit range do not wrap to a tiny value.
  const std::uint32_t rounded = (static_cast<std::uint32_t>(FInterval) + kApplicationMinInterval - 1) /
                                kApplicationMinInterval * kApplicationMinInterval;
  // 120 becomes (120 + 49) / 50 * 50 = 150. 65535 would round to 65550, which no longer fits a
  // WORD, so it is cut to 65500, the largest multiple of 50 that does.
  const WORD interval = static_cast<WORD>(std::min<std::uint32_t>(
      rounded, 0xFFFFu / kApplicationMinInterval * kApplicationMinInterval));
  TKLXApplication* app = KLXApplication();
  if (app == nullptr) throw EInvalidOperation(u"The KLX application object does not exist");
  FTimerID = app->AddTimer(interval, [this](TObject* sender) { DoTimer(sender); });
  // Ident 0 means no timer, here and in ReleaseTimer, so it cannot serve as the ident of a real
  // item.
  if (FTimerID == 0) throw EOutOfResources(kNotEnoughTimers);
  if (TKLXTimerItem* item = app->GetTimerItem(FTimerID)) item->SetEnabled(FEnabled);
}

// Releases whatever the timer holds: after a mode switch that is the timer of
// the previous mode, so a pool slot never outlives its switch to own mode.
void TKLXTimer::ReleaseTimer() {
  if (FTimerID != 0) {
    if (TKLXApplication* app = KLXApplication()) {
      if (TKLXTimerItem* item = app->GetTimerItem(FTimerID)) {
        item->SetEnabled(false);
        // The handler holds a pointer to this timer, so it is taken off before the timer can go
        // away.
        item->OnTimer = nullptr;
      }
      app->RemoveTimer(FTimerID);
    }
    FTimerID = 0;
  }
  if (FTimer) {
    FTimer->SetEnabled(false);
    FTimer.reset();
  }
}

void TKLXTimer::DoTimer(TObject* /*sender*/) {
  // Handlers get this object as sender, not the TTimer or the pool that fired.
  if (OnTimer) OnTimer(this);
}
