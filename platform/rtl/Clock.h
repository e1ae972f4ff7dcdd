// The one clock of the system. Every timer, delay and clock reading goes
// through it, so that tests can replace it with a manual clock and move time
// forward without waiting.
//
// The tick is a millisecond count that wraps at 2^32 like the platform's
// GetTickCount (about every 49.7 days); callers compare ticks by unsigned
// difference. The wall clock is the local date and time as a TDateTime.
#pragma once
#include <cstdint>

// Days since 1899-12-30 plus the fraction of the day.
using TDateTime = double;

class TClock {
 public:
  virtual ~TClock() = default;
  // Milliseconds since an arbitrary start, wrapping at 2^32.
  virtual std::uint32_t GetTickCount() = 0;
  // Milliseconds since the same start, without the wrap.
  virtual std::uint64_t GetTickCount64() = 0;
  // The local date and time.
  virtual TDateTime Now() = 0;
  // Blocks the calling thread for `ms` milliseconds (a manual clock advances instead).
  virtual void Sleep(std::uint32_t ms) = 0;
};

// The system clock: the monotonic clock for ticks, the local wall clock for Now.
class TSystemClock final : public TClock {
 public:
  std::uint32_t GetTickCount() override;
  std::uint64_t GetTickCount64() override;
  TDateTime Now() override;
  void Sleep(std::uint32_t ms) override;
};

// A clock for tests: time stands still until Advance, SetNow or Sleep moves it.
// Advancing moves the tick and the wall clock together. Thread-safe.
class TManualClock final : public TClock {
 public:
  // Starts at `now` with the tick at `tick`.
  explicit TManualClock(TDateTime now = 0.0, std::uint64_t tick = 0);
  ~TManualClock() override;
  TManualClock(const TManualClock&) = delete;
  TManualClock& operator=(const TManualClock&) = delete;

  std::uint32_t GetTickCount() override;
  std::uint64_t GetTickCount64() override;
  TDateTime Now() override;
  void Sleep(std::uint32_t ms) override { Advance(ms); }

  void Advance(std::uint64_t ms);
  // Sets the wall clock; the tick does not move.
  void SetNow(TDateTime now);
  // Sets the tick (for example just before the 32-bit wrap); the wall clock does not move.
  void SetTickCount(std::uint64_t tick);

 private:
  struct State;  // guarded by a mutex; kept out of this header
  State* FState;
};

// The clock in use; the system clock unless a test has set another.
TClock& GetClock();
// Makes `clock` the clock in use until ResetClock. The caller keeps ownership
// and must reset before destroying it.
void SetClock(TClock* clock);
void ResetClock();

// Sets a clock for the lifetime of the guard (tests).
class TClockGuard {
 public:
  explicit TClockGuard(TClock& clock) { SetClock(&clock); }
  ~TClockGuard() { ResetClock(); }
  TClockGuard(const TClockGuard&) = delete;
  TClockGuard& operator=(const TClockGuard&) = delete;
};

// Short-hands over the clock in use.
std::uint32_t GetTickCount();
std::uint64_t GetTickCount64();
void Sleep(std::uint32_t ms);
