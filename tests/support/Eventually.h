// Waiting in a test for what another thread or process does: the state
// wanted is looked at again until it holds. The limit is real time, not a
// count of looks (each look takes longer on a busy machine), and only ends a
// wait for something that will not come: a program started beside other
// builds took seconds to write its first line.
#pragma once
#include <chrono>
#include <thread>

constexpr int kEventuallyLimitMs = 60000;

// True once `done` holds; false when it still does not after `limitMs`.
template <typename F>
bool Eventually(F done, int limitMs = kEventuallyLimitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}
