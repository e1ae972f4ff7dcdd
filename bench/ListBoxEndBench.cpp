// Moving to the end of a list box of 100,000 lines on the headless display,
// against a page up from there: the platform's list box and the KLX list
// box, each move followed by its paint. End, Ctrl+End and setting the last
// index should cost about what a page costs, whatever the number of lines.
// The counter "peak_rss_mb" is the process's peak resident memory so far.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

#include "bench/BenchMain.h"
#include "klx/edits/KLXCustomListBox.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kLines = 100000;

enum TKind { kPlatform, kKLX };
enum TMove { kEnd, kCtrlEnd, kLastIndex, kPageUp };

struct TFixture {
  std::unique_ptr<TForm> form;
  TCustomListBox* list = nullptr;
};

TFixture MakeList(TKind kind) {
  TFixture f;
  f.form = std::make_unique<TForm>(nullptr);
  f.form->SetBorderStyle(bsNone);
  f.form->SetBounds(0, 0, 400, 500);
  if (kind == kPlatform)
    f.list = new TListBox(f.form.get());
  else
    f.list = new TKLXExtListBox(f.form.get());
  f.list->SetParent(f.form.get());
  f.list->SetBounds(0, 0, 380, 480);
  f.list->GetItems()->BeginUpdate();
  for (int i = 0; i < kLines; ++i) f.list->GetItems()->Add(u"Zeile " + IntToStr(i));
  f.list->GetItems()->EndUpdate();
  f.form->Show();
  f.list->SetFocus();
  ProcessMessages();
  return f;
}

void Key(int vk, bool ctrl) {
  if (ctrl) InjectKey(VK_CONTROL, true);
  PressKey(vk);
  if (ctrl) InjectKey(VK_CONTROL, false);
  ProcessMessages();
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ListBoxMove(benchmark::State& state) {
  const auto kind = static_cast<TKind>(state.range(0));
  const auto move = static_cast<TMove>(state.range(1));
  TFixture f = MakeList(kind);
  TCustomListBox* list = f.list;
  HWND wnd = list->GetHandle();
  for (auto _ : state) {
    state.PauseTiming();
    // From the top for the moves to the end; from the end for the page up.
    if (move == kPageUp) {
      list->SetItemIndex(kLines - 1);
    } else {
      list->SetItemIndex(0);
      list->SetTopIndex(0);
    }
    UpdateWindow(wnd);
    state.ResumeTiming();
    switch (move) {
      case kEnd: Key(VK_END, false); break;
      case kCtrlEnd: Key(VK_END, true); break;
      case kLastIndex: list->SetItemIndex(kLines - 1); break;
      case kPageUp: Key(VK_PRIOR, false); break;
    }
    UpdateWindow(wnd);
    if (move != kPageUp && list->GetItemIndex() != kLines - 1) state.SkipWithError("the move did not reach the end");
  }
  state.SetLabel(std::string(kind == kPlatform ? "TListBox" : "TKLXExtListBox") + " " +
                 (move == kEnd ? "End" : move == kCtrlEnd ? "Ctrl+End" : move == kLastIndex ? "last index" : "PageUp"));
  state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_ListBoxMove)
    ->ArgsProduct({{kPlatform, kKLX}, {kEnd, kCtrlEnd, kLastIndex, kPageUp}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
