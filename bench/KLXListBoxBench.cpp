// The multi-column list box with 100,000 lines of 5 columns on the headless
// display: adding the lines; sorting them by two columns, against
// std::stable_sort of the same lines split into their parts beforehand; and
// page scrolls, each painted, with 1,000 and with 100,000 lines (the cost of
// a page should not grow with the number of lines).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "klx/edits/KLXListBox.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kLines = 100000;

// Five parts per line; the first two have few distinct values, so the
// second sort key decides often.
std::vector<std::array<String, 5>> MakeParts(int n) {
  std::mt19937 rng(42);
  std::vector<std::array<String, 5>> parts(static_cast<std::size_t>(n));
  for (auto& p : parts) {
    p[0] = u"Kunde " + IntToStr(static_cast<int>(rng() % 500));
    p[1] = u"Ort " + IntToStr(static_cast<int>(rng() % 50));
    p[2] = IntToStr(static_cast<int>(rng() % 100000));
    p[3] = u"Bemerkung zur Zeile";
    p[4] = IntToStr(static_cast<int>(rng() % 1000)) + u",00";
  }
  return parts;
}

String Join(const std::array<String, 5>& p) { return p[0] + u";" + p[1] + u";" + p[2] + u";" + p[3] + u";" + p[4]; }

struct TFixture {
  std::unique_ptr<TForm> form;
  TKLXListBox* list = nullptr;
};

TFixture MakeList() {
  TFixture f;
  f.form = std::make_unique<TForm>(nullptr);
  f.form->SetBorderStyle(bsNone);
  f.form->SetBounds(0, 0, 640, 480);
  f.list = new TKLXListBox(f.form.get());
  f.list->SetParent(f.form.get());
  f.list->SetBounds(0, 0, 620, 460);
  f.list->GetHeaderSections()->Clear();
  for (int w : {140, 80, 80, 180, 80}) f.list->GetHeaderSections()->Add()->SetWidth(w);
  f.list->SetGridLines(glBoth);
  f.form->Show();
  ProcessMessages();
  return f;
}

void BM_AddLines(benchmark::State& state) {
  const auto parts = MakeParts(kLines);
  TFixture f = MakeList();
  for (auto _ : state) {
    f.list->GetItems()->BeginUpdate();
    for (const auto& p : parts) f.list->AddLine({p[0], p[1], p[2], p[3], p[4]});
    f.list->GetItems()->EndUpdate();
    state.PauseTiming();
    f.list->Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_AddLines)->Unit(benchmark::kMillisecond);

void BM_SpecialSortTwoColumns(benchmark::State& state) {
  const auto parts = MakeParts(kLines);
  TStringList unsorted;
  for (const auto& p : parts) unsorted.Add(Join(p));
  TFixture f = MakeList();
  for (auto _ : state) {
    state.PauseTiming();
    f.list->GetItems()->Assign(&unsorted);
    state.ResumeTiming();
    f.list->SpecialSort({1, 0});
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_SpecialSortTwoColumns)->Unit(benchmark::kMillisecond);

// The same order by std::stable_sort over lines already split into parts.
void BM_StableSortPreSplit(benchmark::State& state) {
  const auto parts = MakeParts(kLines);
  for (auto _ : state) {
    state.PauseTiming();
    auto work = parts;
    state.ResumeTiming();
    std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) {
      if (a[1] != b[1]) return a[1] < b[1];
      return a[0] < b[0];
    });
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_StableSortPreSplit)->Unit(benchmark::kMillisecond);

// The same again, sorting positions over the parts kept in place (no
// strings move), the cheapest form of the comparison.
void BM_StableSortPreSplitIndex(benchmark::State& state) {
  const auto parts = MakeParts(kLines);
  std::vector<std::size_t> order(parts.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const auto& pa = parts[a];
      const auto& pb = parts[b];
      if (pa[1] != pb[1]) return pa[1] < pb[1];
      return pa[0] < pb[0];
    });
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_StableSortPreSplitIndex)->Unit(benchmark::kMillisecond);

// 1,000 page scrolls, each painted at once; back to the top at the end.
void BM_PageScrollsWithPaint(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const auto parts = MakeParts(lines);
  TFixture f = MakeList();
  f.list->GetItems()->BeginUpdate();
  for (const auto& p : parts) f.list->AddLine({p[0], p[1], p[2], p[3], p[4]});
  f.list->GetItems()->EndUpdate();
  ProcessMessages();
  TKLXExtListBox* lb = f.list->GetLB();
  HWND wnd = lb->GetHandle();
  for (auto _ : state) {
    for (int page = 0; page < 1000; ++page) {
      if (lb->GetTopIndex() + 40 >= lb->GetCount()) lb->SetTopIndex(0);
      SendMessage(wnd, WM_VSCROLL, SB_PAGEDOWN, 0);
      UpdateWindow(wnd);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["lines"] = lines;
}
BENCHMARK(BM_PageScrollsWithPaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
