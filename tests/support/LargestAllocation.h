// The largest single allocation a piece of code makes, watched through the
// allocator hooks of the sanitizer runtime (the test build has one).
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>

// The allocator hooks of the sanitizer runtime; absent in a build without one.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                          void (*)(const volatile void*)) __attribute__((weak));

namespace orv::test {
namespace detail {

inline std::atomic<bool> gWatching{false};
inline std::atomic<std::size_t> gLargest{0};

inline void OnAllocation(const volatile void*, std::size_t size) {
  if (!gWatching) return;
  std::size_t seen = gLargest;
  while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
  }
}
inline void OnFree(const volatile void*) {}

}  // namespace detail

// Runs `run` (which must not raise) and gives the largest single allocation
// it made; false when the build cannot watch allocations (`run` runs all
// the same: what it checks must hold in every build).
inline bool LargestAllocation(const std::function<void()>& run, std::size_t& largest) {
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks &&
                             __sanitizer_install_malloc_and_free_hooks(detail::OnAllocation, detail::OnFree);
  if (!hooked) {
    run();
    return false;
  }
  detail::gLargest = 0;
  detail::gWatching = true;
  run();
  detail::gWatching = false;
  largest = detail::gLargest;
  return true;
}

}  // namespace orv::test
