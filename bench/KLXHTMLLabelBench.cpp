// The KLX HTML renderer reading and laying out 10 KB, 100 KB and 1 MB of
// mark-up (about a tenth of it tags and references) wrapped at 300 pixels,
// next to Pango reading the same text in its own markup and measuring it.
// Per byte, the cost should stay about the same from size to size.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchMain.h"
#include "klx/controls/KLXHTMLUnit.h"

// After the platform headers: glib defines TRUE and FALSE as macros.
#include <pango/pangocairo.h>

namespace {

constexpr int kWidth = 300;
const char* const kFace = "Liberation Sans";
// 10 points at 96 pixels per inch.
constexpr int kHeight = -13;

// One paragraph in both mark-ups: the same words, styles and references.
const char* const kKLX =
    "Die <b>Verbindung</b> zur Datenbank wurde erfolgreich getestet, und alle Einstellungen der Arbeitsstation "
    "sind gespeichert. Weitere Hinweise stehen auf <a href=x>der Seite</a> des Herstellers &amp; im Handbuch, "
    "der Server &lt;SQL01&gt; antwortet in wenigen Millisekunden und die Anmeldung gelingt ohne Fehler.<br>";
const char* const kPango =
    "Die <b>Verbindung</b> zur Datenbank wurde erfolgreich getestet, und alle Einstellungen der Arbeitsstation "
    "sind gespeichert. Weitere Hinweise stehen auf <span foreground=\"blue\" underline=\"single\">der Seite</span> "
    "des Herstellers &amp; im Handbuch, "
    "der Server &lt;SQL01&gt; antwortet in wenigen Millisekunden und die Anmeldung gelingt ohne Fehler.\n";

std::string Repeat(const char* paragraph, std::size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += paragraph;
  return s;
}

std::size_t Bytes(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)) * 1024; }

void BM_KLXHTMLPrepare(benchmark::State& state) {
  const String text = Utf8ToString(Repeat(kKLX, Bytes(state)));
  TKLXHTMLRender render;
  render.GetData()->SetDefaultFont(Utf8ToString(kFace));
  render.GetData()->SetDefaultHeight(kHeight);
  for (auto _ : state) {
    render.PrepareText(text, kWidth, true);
    benchmark::DoNotOptimize(render.GetData()->GetTextSize());
  }
  state.counters["height"] = render.GetData()->GetTextSize().cy;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Bytes(state)));
}

void BM_PangoMarkupSize(benchmark::State& state) {
  const std::string markup = Repeat(kPango, Bytes(state));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string((std::string(kFace) + " 10").c_str());
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_width(layout, kWidth * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  int w = 0, h = 0;
  for (auto _ : state) {
    pango_layout_set_markup(layout, markup.c_str(), static_cast<int>(markup.size()));
    pango_layout_get_pixel_size(layout, &w, &h);
    benchmark::DoNotOptimize(h);
  }
  state.counters["height"] = h;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Bytes(state)));
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

BENCHMARK(BM_KLXHTMLPrepare)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PangoMarkupSize)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Pango lets go of its fonts before the platform's text layer closes fontconfig.
  return RunBenchmarks(argc, argv, [] { pango_cairo_font_map_set_default(nullptr); });
}
