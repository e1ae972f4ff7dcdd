// The KLX edit on texts of 1 K, 100 K and 1 M characters, on the headless
// display: typing at the end and in the middle (WM_CHAR, the whole path with
// events and repaint), CharFromX hit tests, a 64 KB paste and a full repaint.
// Each iteration measures every size once; the counters give the cost per
// operation at 100 K and 1 M divided by that at 1 K (median, and the lowest
// and highest of the iterations), which stays near 1 when the cost does not
// grow with the text, and the median cost per operation at each size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRatios.h"
#include "klx/edits/KLXCustomEdit.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"

namespace {

String Words(size_t n) {
  String s;
  s.reserve(n);
  for (size_t i = 0; s.size() < n; ++i) s += (i % 7 == 6) ? u' ' : Char(u'a' + i % 26);
  return s;
}

struct TEditOn {
  std::unique_ptr<TForm> form;
  TKLXCustomEdit* edit;
  explicit TEditOn(size_t n) : form(std::make_unique<TForm>(nullptr)) {
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 400, 60);
    edit = new TKLXCustomEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 300, 21);
    edit->SetText(Words(n));
    form->Show();
    Focus();
  }
  // The edit the keys go to has the focus, as when the user types: it shows
  // the caret and keeps it in sight.
  void Focus() {
    form->BringToFront();
    edit->SetFocus();
    ProcessMessages();
  }
};

using TOp = std::function<int(TKLXCustomEdit*)>;  // runs, answers its operation count

double Seconds(TKLXCustomEdit* e, const TOp& op, int& count) {
  const auto t0 = std::chrono::steady_clock::now();
  count = op(e);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Compare(benchmark::State& state, const TOp& prepare, const TOp& op) {
  TEditOn small(1000), mid(100000), large(1000000);
  std::vector<double> ratios[2], costs[3];
  for (auto _ : state) {
    double per[3];
    TEditOn* eds[3] = {&small, &mid, &large};
    for (int i = 0; i < 3; ++i) {
      eds[i]->Focus();
      prepare(eds[i]->edit);
      int count = 1;
      per[i] = Seconds(eds[i]->edit, op, count) / count;
      costs[i].push_back(per[i] * 1e6);
    }
    state.SetIterationTime(per[2]);
    for (int k = 0; k < 2; ++k) ratios[k].push_back(per[k + 1] / per[0]);
  }
  const char* const names[2] = {"ratio_100k", "ratio_1m"};
  for (int k = 0; k < 2; ++k) {
    state.counters[names[k]] = Median(ratios[k]);
    state.counters[std::string(names[k]) + "_min"] = *std::min_element(ratios[k].begin(), ratios[k].end());
    state.counters[std::string(names[k]) + "_max"] = *std::max_element(ratios[k].begin(), ratios[k].end());
  }
  state.counters["us_per_op_1k"] = Median(costs[0]);
  state.counters["us_per_op_100k"] = Median(costs[1]);
  state.counters["us_per_op_1m"] = Median(costs[2]);
}

int CaretAt(TKLXCustomEdit* e, int pos) {
  SendMessage(e->GetHandle(), EM_SETSEL, pos, pos);
  return 0;
}

int Type(TKLXCustomEdit* e) {
  for (int i = 0; i < 1000; ++i) SendMessage(e->GetHandle(), WM_CHAR, u'a' + i % 26, 1);
  return 1000;
}

void BM_TypeAtEnd(benchmark::State& state) {
  Compare(state, [](TKLXCustomEdit* e) { return CaretAt(e, e->GetLength()); }, Type);
}

void BM_TypeInTheMiddle(benchmark::State& state) {
  Compare(state, [](TKLXCustomEdit* e) { return CaretAt(e, e->GetLength() / 2); }, Type);
}

// An OnChange handler that reads the text after every key.
void BM_TypeAtEndReadingText(benchmark::State& state) {
  Compare(
      state,
      [](TKLXCustomEdit* e) {
        e->OnChange = [e](TObject*) {
          const String& text = e->GetText();
          benchmark::DoNotOptimize(text.back());
        };
        return CaretAt(e, e->GetLength());
      },
      Type);
}

void BM_CharFromX(benchmark::State& state) {
  Compare(
      state, [](TKLXCustomEdit*) { return 0; },
      [](TKLXCustomEdit* e) {
        int sum = 0;
        for (int i = 0; i < 10000; ++i) sum += e->CharFromX(i % 300);
        benchmark::DoNotOptimize(sum);
        return 10000;
      });
}

void BM_Paste64K(benchmark::State& state) {
  Compare(
      state,
      [](TKLXCustomEdit* e) {
        SetClipboardText(Words(65536));
        return CaretAt(e, e->GetLength() / 2);
      },
      [](TKLXCustomEdit* e) {
        e->PasteFromClipboard();
        return 1;
      });
}

void BM_Repaint(benchmark::State& state) {
  Compare(
      state, [](TKLXCustomEdit*) { return 0; },
      [](TKLXCustomEdit* e) {
        for (int i = 0; i < 20; ++i) {
          e->Invalidate();
          e->Update();
        }
        return 20;
      });
}

BENCHMARK(BM_TypeAtEnd)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_TypeInTheMiddle)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_TypeAtEndReadingText)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_CharFromX)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_Paste64K)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_Repaint)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
