// The clock switch, the manual clock and the system clock's readings.
#include "platform/rtl/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

TEST(Clock, ManualClockMovesTickAndWallClockTogether) {
  TManualClock clock(45000.5, 1000);
  TClockGuard guard(clock);
  EXPECT_EQ(GetTickCount(), 1000u);
  Sleep(250);  // advances instead of blocking
  clock.Advance(750);
  EXPECT_EQ(GetTickCount(), 2000u);
  EXPECT_DOUBLE_EQ(GetClock().Now(), 45000.5 + 1000.0 / 86400000.0);
  clock.SetNow(45001.0);
  EXPECT_DOUBLE_EQ(GetClock().Now(), 45001.0);
  EXPECT_EQ(GetTickCount(), 2000u);
}

TEST(Clock, ManualStepsDoNotDrift) {
  TManualClock clock(45000.0);
  for (int i = 0; i < 86400; ++i) clock.Advance(1000);
  EXPECT_EQ(clock.Now(), 45001.0);
}

TEST(Clock, TickWrapsAt32BitsButNot64) {
  TManualClock clock(0.0, 0xFFFFFFF0ull);
  TClockGuard guard(clock);
  const std::uint32_t before = GetTickCount();
  clock.Advance(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);
  EXPECT_EQ(static_cast<std::uint32_t>(GetTickCount() - before), 0x20u);  // unsigned difference survives the wrap
  EXPECT_EQ(GetTickCount64(), 0x100000010ull);
}

TEST(Clock, ResetReturnsToTheSystemClock) {
  {
    TManualClock clock(1.0, 5);
    TClockGuard guard(clock);
    EXPECT_EQ(&GetClock(), &clock);
  }
  EXPECT_NE(dynamic_cast<TSystemClock*>(&GetClock()), nullptr);
  SetClock(nullptr);
  EXPECT_NE(dynamic_cast<TSystemClock*>(&GetClock()), nullptr);
}

TEST(Clock, SystemClockReadsLocalTimeAndAdvances) {
  TSystemClock clock;
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  const double now = clock.Now();
  const double secondOfDay = (now - static_cast<long>(now)) * 86400.0;
  const int expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // Within a few seconds of the C library's local time (allowing a midnight crossing).
  const double diff = secondOfDay - expected;
  EXPECT_TRUE(std::abs(diff) < 5 || std::abs(diff) > 86395) << diff;
  // 1970-01-01 is day 25569; today is well past it.
  EXPECT_GT(now, 25569.0 + static_cast<double>(t) / 86400.0 - 1.0);

  const std::uint64_t start = clock.GetTickCount64();
  clock.Sleep(20);
  EXPECT_GE(clock.GetTickCount64() - start, 20u);
}
