// The KLX object list and LIFO buffer against the standard containers doing
// the same work. Every iteration runs both sides, in alternating order; the
// reported time is the KLX side's, and "ratio" is the KLX time over the
// standard container's time summed over all iterations of the run.
//
//   ObjectListAdd: 1,000,000 pointers added to an empty list / vector.
//   ObjectListSort: the same pointers, shuffled, sorted by the value they
//     point at, through the same compare function on both sides.
//   CircularPut: 1,000,000 puts into a full circular buffer of 100,000
//     entries / a deque that drops its front. Both hand the dropped item to
//     a disposal callback of the same kind, as a buffer that owns its items
//     must; CircularPutBare leaves that out on the deque side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "klx/core/KLXBuffer.h"
#include "klx/core/KLXObjectList.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kItems = 1'000'000;
constexpr int kBufferEntries = 100'000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename Fn>
double Time(Fn&& fn) {
  const auto start = Clock::now();
  fn();
  return Seconds(Clock::now() - start);
}

// Runs both sides per iteration, alternating which goes first.
template <typename Klx, typename Std>
void Paired(benchmark::State& state, Klx&& klx, Std&& std_side) {
  double klxTotal = 0, stdTotal = 0;
  bool klxFirst = true;
  for (auto _ : state) {
    double k, s;
    if (klxFirst) {
      k = Time(klx);
      s = Time(std_side);
    } else {
      s = Time(std_side);
      k = Time(klx);
    }
    klxFirst = !klxFirst;
    klxTotal += k;
    stdTotal += s;
    state.SetIterationTime(k);
  }
  state.counters["ratio"] = klxTotal / stdTotal;
}

std::vector<int>& Values() {
  static std::vector<int> values = [] {
    std::vector<int> v(kItems);
    std::iota(v.begin(), v.end(), 0);
    std::shuffle(v.begin(), v.end(), std::mt19937(7));
    return v;
  }();
  return values;
}

int CompareInts(void* a, void* b, void*) {
  const int x = *static_cast<int*>(a), y = *static_cast<int*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

void ObjectListAdd(benchmark::State& state) {
  std::vector<int>& values = Values();
  Paired(
      state,
      [&] {
        TKLXObjectList list;
        for (int i = 0; i < kItems; ++i) list.Add(&values[i]);
        benchmark::DoNotOptimize(list.GetList());
      },
      [&] {
        std::vector<void*> list;
        for (int i = 0; i < kItems; ++i) list.push_back(&values[i]);
        benchmark::DoNotOptimize(list.data());
      });
}

void ObjectListSort(benchmark::State& state) {
  std::vector<int>& values = Values();
  std::vector<void*> pointers(kItems);
  for (int i = 0; i < kItems; ++i) pointers[i] = &values[i];
  TKLXObjectList list;
  std::vector<void*> vec;
  Paired(
      state,
      [&] {
        list.Clear();
        for (void* p : pointers) list.Add(p);
        list.Sort(&CompareInts, nullptr);
      },
      [&] {
        vec = pointers;
        TKLXListSortCompare compare = &CompareInts;
        benchmark::DoNotOptimize(compare);
        std::sort(vec.begin(), vec.end(), [compare](void* a, void* b) { return compare(a, b, nullptr) < 0; });
      });
  for (int i = 1; i < kItems; ++i)
    if (*static_cast<int*>(list.GetItem(i - 1)) > *static_cast<int*>(list.GetItem(i)))
      state.SkipWithError("the object list is not sorted");
}

void CircularPutWith(benchmark::State& state, bool disposeOnDeque) {
  std::vector<int>& values = Values();
  TKLXDynLIFOBuffer buffer(nullptr);
  buffer.SetMaxEntries(kBufferEntries);
  // The items are not the buffer's: dropping one disposes of nothing.
  int disposed = 0;
  buffer.SetOnDestroyItem([&disposed](TObject*, void*) { ++disposed; });
  const std::function<void(void*)> dispose = [&disposed](void*) { ++disposed; };
  for (int i = 0; i < kBufferEntries; ++i) buffer.Put(&values[i]);
  std::deque<void*> deque;
  for (int i = 0; i < kBufferEntries; ++i) deque.push_back(&values[i]);
  Paired(
      state,
      [&] {
        for (int i = 0; i < kItems; ++i) buffer.Put(&values[i]);
      },
      [&] {
        for (int i = 0; i < kItems; ++i) {
          void* dropped = deque.front();
          deque.pop_front();
          deque.push_back(&values[i]);
          if (disposeOnDeque) dispose(dropped);
        }
        benchmark::DoNotOptimize(deque.back());
      });
  if (buffer.GetCount() != kBufferEntries) state.SkipWithError("the buffer lost entries");
  benchmark::DoNotOptimize(disposed);
}

void CircularPut(benchmark::State& state) { CircularPutWith(state, true); }
void CircularPutBare(benchmark::State& state) { CircularPutWith(state, false); }

BENCHMARK(ObjectListAdd)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectListSort)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CircularPut)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CircularPutBare)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
