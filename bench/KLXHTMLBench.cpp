// A 1 MB HTML document (paragraphs with inline formatting, headings, lists
// and tables, laid out in lines as editors write them): parsed into the text
// tree by the HTML parser, against the reference HTML parser (libgumbo)
// parsing the same bytes, both timed in every iteration; the counter
// "vs_gumbo" is our time divided by the reference's. Then the tree laid out
// at 800 pixels.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <ctime>
#include <memory>
#include <string>

#include "bench/BenchMain.h"
#include "klx/text/KLXDTD.h"
#include "klx/text/KLXHTMLParser.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"

namespace {

constexpr size_t kDocumentSize = 1u << 20;

std::string MakeDocument() {
  std::string doc = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n"
                    "<title>Bench</title>\n</head>\n<body>\n";
  for (int i = 0; doc.size() < kDocumentSize; ++i) {
    const std::string n = std::to_string(i);
    doc += "<h2>Section " + n + "</h2>\n";
    doc += "<p>Paragraph " + n + " holds <b>bold</b> and <i>italic</i> words, a <a href=\"page" + n +
           ".html\">link</a>, <font color=\"#336699\" size=\"+1\">coloured text</font> &amp; an entity "
           "or two &lt;like these&gt;. The rest is plain running text that wraps over several lines.</p>\n";
    doc += "<ul>\n<li>first item " + n + "</li>\n<li>second <em>item</em></li>\n</ul>\n";
    if (i % 4 == 0) {
      doc += "<table border=\"1\" width=\"100%\">\n";
      for (int r = 0; r < 3; ++r)
        doc += "<tr>\n<td>cell " + std::to_string(r) + "a</td>\n<td>cell <b>" + std::to_string(r) + "b</b></td>\n</tr>\n";
      doc += "</table>\n";
    }
  }
  return doc + "</body>\n</html>\n";
}

const std::string& Document() {
  static const std::string doc = MakeDocument();
  return doc;
}

std::unique_ptr<TMemoryStream> Utf16(const std::string& text) {
  auto s = std::make_unique<TMemoryStream>();
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  s->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  return s;
}

// The thread's processor time: the machine the benchmark runs on is shared,
// and both sides are measured alike.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_ParseVsReference(benchmark::State& state) {
  const std::string& doc = Document();
  auto stream = Utf16(doc);
  TKLXHTMLParser parser;
  parser.Parse(stream.get(), nullptr, nullptr, nullptr, nullptr);  // warm-up
  double ours = 0, reference = 0;
  for (auto _ : state) {
    stream->SetPosition(0);
    const double t0 = CpuSeconds();
    auto root = parser.Parse(stream.get(), nullptr, nullptr, nullptr, nullptr);
    const double t1 = CpuSeconds();
    root.reset();
    const double t2 = CpuSeconds();
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, doc.data(), doc.size());
    const double t3 = CpuSeconds();
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    ours += t1 - t0;
    reference += t3 - t2;
    state.SetIterationTime(t1 - t0);
  }
  state.counters["vs_gumbo"] = ours / reference;
  state.counters["attempts_per_token"] =
      static_cast<double>(parser.GetDTD()->GetEntryTable().GetAttempts()) / static_cast<double>(doc.size() / 8);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ParseVsReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(5);

void BM_Layout800(benchmark::State& state) {
  auto stream = Utf16(Document());
  TKLXHTMLParser parser;
  TBitmap bitmap(10, 10);
  TFont font;
  font.SetName(u"DejaVu Sans");
  font.SetSize(10);
  TRect size{};
  for (auto _ : state) {
    // A fresh tree each time: a laid-out tree keeps its sizes.
    state.PauseTiming();
    stream->SetPosition(0);
    auto root = parser.Parse(stream.get(), nullptr, nullptr, nullptr, nullptr);
    state.ResumeTiming();
    size = root->GetClientRect(bitmap.GetCanvas(), TRect{0, 0, 800, 100000}, &font, false, true);
    benchmark::DoNotOptimize(size);
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.counters["height_px"] = size.bottom;
}
BENCHMARK(BM_Layout800)->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
