// Layout and paint of a page control's tab strip with 1,000 tabs against
// one with 10, on the headless display. Both strips lie in several rows, so
// that every tab is measured, laid out and painted. Each iteration repaints
// both once; "per_tab_ratio" is the time per tab with 1,000 tabs divided by
// the time per tab with 10 (about 1 when the cost per tab stays flat).
// A second benchmark does the same for one scrolling row, where every tab is
// measured but only those in view are painted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchMain.h"
#include "klx/controls/KLXPageControl.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kWidth = 1008;
constexpr int kHeight = 2000;

struct TStrip {
  std::unique_ptr<TForm> form;
  TKLXPageControl* pc = nullptr;
  int tabs = 0;

  TStrip(int count, bool multiLine) : form(std::make_unique<TForm>(nullptr)), tabs(count) {
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, kWidth, kHeight);
    pc = new TKLXPageControl(form.get());
    pc->SetParent(form.get());
    pc->SetBounds(0, 0, kWidth, kHeight);
    pc->SetThemeMode(ttmNone);
    pc->SetMultiLine(multiLine);
    pc->BeginUpdate();
    for (int i = 0; i < count; ++i) {
      auto* page = new TKLXTabSheet(form.get());
      page->SetCaption(u"Seite " + Utf8ToString(std::to_string(i + 1)));
      page->SetPageControl(pc);
    }
    pc->EndUpdate(false);
    pc->SetActivePageIndex(count / 2);
    form->Show();
    ProcessMessages();
  }
  // Seconds for one full layout and paint of the control.
  double Repaint() {
    const auto t0 = std::chrono::steady_clock::now();
    pc->Invalidate();
    pc->Update();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
};

void Compare(benchmark::State& state, bool multiLine) {
  TStrip small(10, multiLine), large(1000, multiLine);
  if (multiLine && static_cast<int>(large.pc->TabList().size()) != large.tabs) {
    state.SkipWithError("not every tab was laid out");
    return;
  }
  double ratioSum = 0;
  int rounds = 0;
  for (auto _ : state) {
    // The small strip repaints as often as it takes to match the tab count.
    double smallSeconds = 0;
    for (int i = 0; i < large.tabs / small.tabs; ++i) smallSeconds += small.Repaint();
    const double largeSeconds = large.Repaint();
    state.SetIterationTime(largeSeconds);
    ratioSum += largeSeconds / smallSeconds;
    ++rounds;
  }
  state.counters["per_tab_ratio"] = ratioSum / rounds;
  state.counters["tabs"] = large.tabs;
}

void BM_TabStripMultiRow(benchmark::State& state) { Compare(state, true); }
void BM_TabStripSingleRow(benchmark::State& state) { Compare(state, false); }

BENCHMARK(BM_TabStripMultiRow)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabStripSingleRow)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
