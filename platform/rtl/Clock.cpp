// The system clock, the manual test clock and the switch between them.
#include "platform/rtl/Clock.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

// The free functions at the end forward to whichever clock one atomic pointer names; it starts at
// the system clock and returns there when null is set. The system clock takes ticks from
// CLOCK_MONOTONIC and the date from CLOCK_REALTIME, so setting the machine's time does not move
// the ticks. The manual clock answers from its own state under a mutex.
constexpr double kMsPerDay = 86400000.0;
constexpr std::int64_t kSecondsPerDay = 86400;
// Days from 1899-12-30 (day 0 of TDateTime) to 1970-01-01.
constexpr std::int64_t kUnixEpochDays = 25569;

TSystemClock& SystemClock() {
  static TSystemClock systemClock;
  return systemClock;
}

std::atomic<TClock*>& CurrentClock() {
  static std::atomic<TClock*> current{&SystemClock()};
  return current;
}

std::uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

}  // namespace

std::uint32_t TSystemClock::GetTickCount() { return static_cast<std::uint32_t>(MonotonicMs()); }

std::uint64_t TSystemClock::GetTickCount64() { return MonotonicMs(); }

TDateTime TSystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // The local time as if it were UTC: seconds since 1970 in local wall-clock terms.
  const std::int64_t localSeconds = static_cast<std::int64_t>(ts.tv_sec) + local.tm_gmtoff;
  std::int64_t days = localSeconds / kSecondsPerDay;
  std::int64_t secondOfDay = localSeconds % kSecondsPerDay;
  // Division truncates toward zero, so a time before 1970 needs a borrow: -1 second gives day 0
  // and remainder -1, corrected to day -1 and second 86399.
  if (secondOfDay < 0) {
    secondOfDay += kSecondsPerDay;
    --days;
  }
  const double msOfDay = static_cast<double>(secondOfDay * 1000 + ts.tv_nsec / 1000000);
  return static_cast<double>(days + kUnixEpochDays) + msOfDay / kMsPerDay;
}

void TSystemClock::Sleep(std::uint32_t ms) {
  timespec rest{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted nanosleep leaves the unslept time in `rest`, so a retry waits only for the
  // remainder.
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

// The wall clock is kept as a base plus the milliseconds advanced since, so
// that many small steps do not pile up rounding errors.
struct TManualClock::State {
  std::mutex lock;
  TDateTime base;
  std::uint64_t advancedMs;
  std::uint64_t tick;
};

TManualClock::TManualClock(TDateTime now, std::uint64_t tick) : FState(new State{{}, now, 0, tick}) {}

TManualClock::~TManualClock() { delete FState; }

// Takes no lock itself: GetTickCount64 locks the same non-recursive mutex. The cast keeps the low
// 32 bits, so a tick of 4294967301 reads as 5.
std::uint32_t TManualClock::GetTickCount() { return static_cast<std::uint32_t>(GetTickCount64()); }

std::uint64_t TManualClock::GetTickCount64() {
  std::lock_guard<std::mutex> hold(FState->lock);
  return FState->tick;
}

TDateTime TManualClock::Now() {
  std::lock_guard<std::mutex> hold(FState->lock);
  return FState->base + static_cast<double>(FState->advancedMs) / kMsPerDay;
}

void TManualClock::Advance(std::uint64_t ms) {
  std::lock_guard<std::mutex> hold(FState->lock);
  FState->tick += ms;
  FState->advancedMs += ms;
}

void TManualClock::SetNow(TDateTime now) {
  std::lock_guard<std::mutex> hold(FState->lock);
  FState->base = now;
  // Without this, milliseconds advanced earlier would be added to the new base.
  FState->advancedMs = 0;
}

void TManualClock::SetTickCount(std::uint64_t tick) {
  std::lock_guard<std::mutex> hold(FState->lock);
  FState->tick = tick;
}

TClock& GetClock() { return *CurrentClock().load(std::memory_order_acquire); }

// The release store pairs with the acquire load in GetClock, so a thread that sees the new pointer
// also sees the clock's construction.
void SetClock(TClock* clock) { CurrentClock().store(clock ? clock : &SystemClock(), std::memory_order_release); }

void ResetClock() { SetClock(nullptr); }

std::uint32_t GetTickCount() { return GetClock().GetTickCount(); }

std::uint64_t GetTickCount64() { return GetClock().GetTickCount64(); }

void Sleep(std::uint32_t ms) { GetClock().Sleep(ms); }
