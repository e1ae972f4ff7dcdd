// Mini-HTML measuring and drawing of 1, 10 and 100 KB of markup at 300
// pixels, next to Pango laying out and drawing the same text written in its
// own markup. Both sides parse their markup on every call, as the label does.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchMain.h"
#include "platform/vcl/Graphics.h"
#include "sky/visual/SkyMiniHtml.h"

// After the platform headers: glib defines TRUE and FALSE as macros.
#include <pango/pangocairo.h>

namespace {

// Compares DrawMiniHtml with Pango, once for measuring alone and once for drawing. Repeat builds
// the input for both from a paragraph in each markup. The drawing benchmarks first measure the
// text and make a surface of that height, the Mini-HTML side through Canvas and the Pango side
// through a throwaway TPango. Input and surfaces are ready before the loops, so the rounds time
// parsing, layout and, where asked for, drawing.
constexpr int kWidth = 300;
// The Pango side writes its size as text in the font description, so a new value here has to be
// changed there as well.
constexpr int kPoints = 10;
const char* const kFace = "Liberation Sans";

// One paragraph in both markups; the same words, styles and colours.
const char* const kMiniHtml =
    "Die <b>Verbindung</b> zur Datenbank <i>ORVANE</i> wurde <FONT COLOR=\"clRed\">erfolgreich</FONT> getestet. "
    "Weitere Hinweise stehen auf <A HREF=\"https://example.org\">der Seite</A> des Herstellers, "
    "und der Server &lt;SQL01&gt; antwortet in wenigen Millisekunden.<BR>";
const char* const kPango =
    "Die <b>Verbindung</b> zur Datenbank <i>ORVANE</i> wurde <span foreground=\"red\">erfolgreich</span> getestet. "
    "Weitere Hinweise stehen auf <span foreground=\"blue\" underline=\"single\">der Seite</span> des Herstellers, "
    "und der Server &lt;SQL01&gt; antwortet in wenigen Millisekunden.\n";

// Appends whole paragraphs until the size is reached, so no tag is cut in half and the result may
// run over: 1,024 bytes become four 262-byte Mini-HTML paragraphs, or 1,048 bytes. Pango's
// paragraph is longer at 278 bytes, so 100 KB hold 369 of them against 391, which matters when
// comparing heights.
std::string Repeat(const char* paragraph, std::size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += paragraph;
  return s;
}

// The argument is in KB, so 10 gives 10,240. The throughput figures use this nominal size, not the
// slightly larger length that Repeat returns.
std::size_t Bytes(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)) * 1024; }

// A canvas tall enough for the whole text, so that every line is really drawn.
std::unique_ptr<TBitmap> Canvas(const String& html) {
  auto bitmap = std::make_unique<TBitmap>();
  // One row is enough for the measuring pass, which needs only a canvas with the right font. The
  // bitmap gets its real height from the result below.
  bitmap->SetSize(kWidth, 1);
  TCanvas* c = bitmap->GetCanvas();
  c->GetFont()->SetName(Utf8ToString(kFace));
  c->GetFont()->SetSize(kPoints);
  TMiniHtmlArgs a;
  a.MeasureOnly = true;
  TMiniHtmlResult r;
  DrawMiniHtml(c, html, TRect{0, 0, kWidth, 0}, a, r);
  bitmap->SetSize(kWidth, r.MeasuredHeight);
  return bitmap;
}

void BM_MiniHtmlMeasure(benchmark::State& state) {
  const String html = Utf8ToString(Repeat(kMiniHtml, Bytes(state)));
  auto bitmap = Canvas(html);
  TMiniHtmlArgs a;
  a.MeasureOnly = true;
  TMiniHtmlResult r;
  for (auto _ : state) {
    DrawMiniHtml(bitmap->GetCanvas(), html, TRect{0, 0, kWidth, 0}, a, r);
    benchmark::DoNotOptimize(r.MeasuredHeight);
  }
  state.counters["height"] = r.MeasuredHeight;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Bytes(state)));
}

void BM_MiniHtmlDraw(benchmark::State& state) {
  const String html = Utf8ToString(Repeat(kMiniHtml, Bytes(state)));
  auto bitmap = Canvas(html);
  // The bitmap is already as high as the measured text, so the rectangle leaves room for the last
  // line.
  const TRect r{0, 0, kWidth, bitmap->GetHeight()};
  TMiniHtmlArgs a;
  TMiniHtmlResult out;
  for (auto _ : state) {
    DrawMiniHtml(bitmap->GetCanvas(), html, r, a, out);
    benchmark::DoNotOptimize(out.MeasuredHeight);
  }
  state.counters["height"] = out.MeasuredHeight;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Bytes(state)));
}

// Owns the surface, context and layout and releases them in reverse order of creation. It holds
// raw pointers, so it is used in place and not copied.
struct TPango {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoLayout* layout = nullptr;
  explicit TPango(int height) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, height);
    cr = cairo_create(surface);
    layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string((std::string(kFace) + " 10").c_str());
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // Pango counts in units of 1/1024 pixel, so 300 pixels are passed as 307,200.
    pango_layout_set_width(layout, kWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  }
  ~TPango() {
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // Setting the markup parses it, but Pango breaks the lines only when asked for the size, so both
  // calls are needed to measure the full work.
  int Height(const std::string& markup) {
    pango_layout_set_markup(layout, markup.c_str(), static_cast<int>(markup.size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    return h;
  }
};

void BM_PangoMeasure(benchmark::State& state) {
  const std::string markup = Repeat(kPango, Bytes(state));
  // Measuring draws nothing, so a surface one row high will do.
  TPango pango(1);
  int h = 0;
  for (auto _ : state) {
    h = pango.Height(markup);
    benchmark::DoNotOptimize(h);
  }
  state.counters["height"] = h;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Bytes(state)));
}

void BM_PangoDraw(benchmark::State& state) {
  const std::string markup = Repeat(kPango, Bytes(state));
  int height = 0;
  {
    // The probe lives only in this block, so its layout and surface are gone before the
    // full-height ones are made.
    TPango probe(1);
    height = probe.Height(markup);
  }
  TPango pango(height);
  for (auto _ : state) {
    // Set anew in each round, because Pango keeps a finished layout and later rounds would
    // otherwise time the drawing alone.
    pango_layout_set_markup(pango.layout, markup.c_str(), static_cast<int>(markup.size()));
    // The layout is drawn with its top left corner at the current point, so each round puts that
    // back at the origin.
    cairo_move_to(pango.cr, 0, 0);
    pango_cairo_show_layout(pango.cr, pango.layout);
    // Completes any pending drawing within the timed round.
    cairo_surface_flush(pango.surface);
  }
  state.counters["height"] = height;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Bytes(state)));
}

// The same three sizes are registered for both sides, so each Mini-HTML result has a Pango result
// to set beside it.
BENCHMARK(BM_MiniHtmlMeasure)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PangoMeasure)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MiniHtmlDraw)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PangoDraw)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Pango lets go of its fonts before the platform's text layer closes fontconfig.
  return RunBenchmarks(argc, argv, [] { pango_cairo_font_map_set_default(nullptr); });
}
