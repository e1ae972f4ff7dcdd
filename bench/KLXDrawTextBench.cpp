// DrawText with an end ellipsis: one line of 100 and of 10,000 characters
// shortened to a 200-pixel rectangle. The cost should grow about linearly
// with the length of the line.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "klx/core/KLXGraph.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"

namespace {

void BM_DrawTextEndEllipsis(benchmark::State& state) {
  const int length = static_cast<int>(state.range(0));
  TBitmap bitmap(220, 30);
  TCanvas* canvas = bitmap.GetCanvas();
  canvas->GetFont()->SetName(u"DejaVu Sans");
  canvas->GetFont()->SetHeight(-12);
  String text;
  for (int i = 0; i < length; ++i) text += static_cast<Char>(i % 7 == 6 ? u' ' : u'a' + i % 26);
  HDC dc = canvas->GetHandle();
  for (auto _ : state) {
    TRect r{0, 0, 200, 20};
    benchmark::DoNotOptimize(KLXDrawText(dc, text, -1, r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX));
  }
  state.SetComplexityN(length);
}
BENCHMARK(BM_DrawTextEndEllipsis)->Arg(100)->Arg(10000)->Complexity();

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
