// Upper-casing through the case index against a plain loop over the
// case-folding table.
#include <benchmark/benchmark.h>

#include "klx/core/KLXWideStrings.h"
#include "platform/rtl/RtlString.h"

namespace {

const String& Text() {
  static const String text = [] {
    String t;
    const String sample = S("Größe der Übersetzung: ελληνικά, русский, français, ½ ÄÖÜ 12345 ");
    while (t.size() < 64 * 1024) t += sample;
    return t;
  }();
  return text;
}

// What the index replaces: a search of the table for each character.
Char PlainUpCase(Char ch) {
  const TKLXCaseFoldRecord* table = KLXCaseFoldTable();
  const int n = KLXCaseFoldCount();
  for (int i = 0; i < n; ++i)
    if (table[i].fold[0] == ch && (table[i].status & KLXCaseMapMask)) return table[i].code;
  return ch;
}

void BM_KLXWideUpCase(benchmark::State& state) {
  const String& text = Text();
  String out(text.size(), 0);
  KLXWideUpCase(u'a');  // builds the index outside the timing
  for (auto _ : state) {
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = KLXWideUpCase(text[i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_KLXWideUpCase);

void BM_PlainTableLoop(benchmark::State& state) {
  const String& text = Text();
  String out(text.size(), 0);
  for (auto _ : state) {
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = PlainUpCase(text[i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainTableLoop);

}  // namespace

BENCHMARK_MAIN();
