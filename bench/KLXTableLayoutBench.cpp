// Layout of a three-column table of short paragraphs, 1,000 and 10,000 rows,
// alternately at two area widths so that every pass recomputes the column
// widths and row heights. The cost should grow about linearly with the rows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchMain.h"
#include "klx/text/KLXTextTable.h"
#include "platform/vcl/Graphics.h"

namespace {

std::unique_ptr<TKLXTable> MakeTable(int aRows) {
  auto table = std::make_unique<TKLXTable>(nullptr);
  for (int r = 0; r < aRows; ++r) {
    auto* row = new TKLXTableRow(table.get());
    table->AddSubitem(row);
    for (int c = 0; c < 3; ++c) {
      auto* cell = new TKLXCell(row);
      row->AddSubitem(cell);
      auto* p = new TKLXParagraph(cell, u"LEFT");
      cell->AddSubitem(p);
      const std::u16string word = u"cell" + std::u16string(1, static_cast<char16_t>(u'a' + (r + c) % 26));
      p->AddSubitem(new TKLXText(word, p));
      p->AddSubitem(new TKLXText(u" ", p));
      p->AddSubitem(new TKLXText(u"text", p));
    }
  }
  table->Prepare();
  return table;
}

void BM_TableLayoutTwoWidths(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  auto table = MakeTable(rows);
  TBitmap bitmap(10, 10);
  TCanvas* canvas = bitmap.GetCanvas();
  TFont font;
  font.SetName(u"DejaVu Sans");
  font.SetSize(10);
  for (auto _ : state) {
    for (int width : {301, 601})
      benchmark::DoNotOptimize(table->GetClientRect(canvas, TRect{0, 0, width, 100000}, &font, false, true));
  }
  state.SetComplexityN(rows);
}
BENCHMARK(BM_TableLayoutTwoWidths)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
