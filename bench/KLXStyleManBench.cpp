// Applying one cascaded style (root style, base style and a state style,
// colours, a font sub-object and a caption) to 500 platform controls; the
// reported time is per control.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "klx/controls/KLXStyleMan.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ExtCtrls.h"

namespace {

constexpr int kControls = 500;

void ApplyStyleToControls(benchmark::State& state) {
  TKLXStyleManager manager(nullptr);
  // Color is set in all three sections, each with another value, so the colour a panel ends up
  // with tells which section was applied last.
  const std::string text =
      "[(Default)]\r\nColor:TColor=clWindow\r\nFont.Name:string=Tahoma\r\n\r\n"
      "[Blue]\r\nColor:TColor=clBlue\r\nFont.Color:TColor=clWhite\r\nFont.Style:TFontStyles=[fsBold]\r\n"
      "Caption:string=Blau\r\n\r\n"
      "[Blue|Blue.hot]\r\nColor:TColor=clNavy\r\n\r\n";
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<Integer>(text.size()));
  // Writing leaves the position at the end of the text; the load has to start at the first
  // section.
  stream.SetPosition(0);
  manager.LoadFromStream(&stream);
  std::vector<std::unique_ptr<TPanel>> controls;
  for (int i = 0; i < kControls; ++i) controls.push_back(std::make_unique<TPanel>(nullptr));
  // The panels are kept between iterations, so from the second pass on each already carries the
  // style.
  for (auto _ : state)
    for (auto& control : controls) manager.ApplyStyle(control.get(), u"Blue", true, u"Blue.hot");
  // clNavy comes only from the state section; clBlue here would mean that the state style did not
  // take effect.
  if (controls.back()->GetColor() != clNavy) state.SkipWithError("the style was not applied");
  state.SetItemsProcessed(state.iterations() * kControls);
  // The inverted rate is seconds per control: 500 controls in 1 ms give 500,000 per second, hence
  // 2 microseconds each.
  state.counters["per_control"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kControls), benchmark::Counter::kIsRate |
                                                                                   benchmark::Counter::kInvert);
}

BENCHMARK(ApplyStyleToControls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
