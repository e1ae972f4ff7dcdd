// Glow button faces and the Metro task dialog's fade frame.
//
// - 1,000 glow faces of 100 x 41 (radial upper half, vertical lower half,
//   rounded border, caption, 16 x 16 picture) painted by the face painter,
//   against the same drawing done directly in cairo. Both sides run in turn
//   within each iteration; the counters give the ratio ours / cairo as its
//   median, lowest and highest over the iterations.
// - One fade frame of the largest task dialog the wizard shows (the failed
//   connection test): the whole dialog with its controls painted once, the
//   most a fade tick can ask for, as a share of the 20 ms fade interval.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/Surface.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Forms.h"
#include "sky/visual/SkyGDIPPicture.h"
#include "sky/visual/SkyGlowButton.h"
#include "sky/visual/SkyMetroTaskDialog.h"

namespace {

// Measures two things by its own clock and reports them as counters. The glow benchmark sets up
// both sides once, then lets OursMs and CairoMs each paint a batch of faces per round and stores
// the quotient of their times. The dialog benchmark builds and shows a real form, then paints it
// repeatedly into an off-screen surface. Both sort their samples after the loop, so the fixed
// iteration counts also guarantee that there is something to take a median from.
constexpr int kFaces = 1000;
constexpr int kW = 100, kH = 41;
constexpr int kIcon = 16;
constexpr double kFadeIntervalMs = 20.0;

using Clock = std::chrono::steady_clock;

// Green grows with x and blue with y, up to 15 * 16 = 240. Alpha is full everywhere, so straight
// and premultiplied values are equal and the same pixels serve both the PNG and the cairo surface
// without conversion.
TSurface IconSurface() {
  TSurface s(kIcon, kIcon, 0);
  for (int y = 0; y < kIcon; ++y)
    for (int x = 0; x < kIcon; ++x) s.Row(y)[x] = 0xFF000000u | static_cast<std::uint32_t>(x * 16 << 8 | y * 16);
  return s;
}

// Returns the milliseconds for the whole batch, not for one face. The face description is filled
// in before the clock starts, so only the painting counts.
double OursMs(TCanvas* canvas, TGDIPPicture* picture, TFont* font) {
  TGlowFace f;
  f.R = Rect(0, 0, kW, kH);
  f.Color = 0xFFFFFF;
  // These colours hold blue in the high byte and red in the low one: 0xF9D2B2 is red B2, green D2,
  // blue F9, the same colour as the centre of the glow in CairoMs.
  f.ColorTo = 0xF9D2B2;
  f.ColorMirror = 0xC0C0C0;
  f.ColorMirrorTo = 0xFFFFFF;
  f.BorderColor = 0xC0C0C0;
  f.Gradient = ggRadial;
  f.GradientMirror = ggVertical;
  f.Caption = u"Speichern";
  f.Font = font;
  f.Picture = picture;
  f.AntiAlias = aaAntiAlias;
  f.WordWrap = false;
  const auto t0 = Clock::now();
  for (int i = 0; i < kFaces; ++i) PaintGlowFace(nullptr, canvas, f);
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Repeats the face by hand, creating a context for each one inside the timed span. Sizes and
// colours are written out here, so a change to the face in OursMs has to be made here too or the
// ratio compares different drawings.
double CairoMs(cairo_surface_t* surface, cairo_surface_t* icon) {
  constexpr double kDegree = std::numbers::pi / 180;
  const auto t0 = Clock::now();
  for (int i = 0; i < kFaces; ++i) {
    cairo_t* cr = cairo_create(surface);
    // Upper half: solid face colour and a radial glow centred on the top edge.
    const double hh = kH / 2;
    cairo_rectangle(cr, 0, 0, kW, kH - hh);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, kW / 2.0, -hh + 2 + kH / 2.0);
    cairo_scale(cr, kW / 2.0, kH / 2.0);
    // Under this scale the unit circle becomes an ellipse 100 wide and 41 high around (50, 2.5).
    // It reaches down to y = 23, and the lower half painted afterwards covers what lies below 19.
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    // Restoring drops the scale but keeps the path, so the gradient that follows is measured in
    // plain pixels: a circle of radius 50 around (50, 0).
    cairo_restore(cr);
    cairo_pattern_t* glow = cairo_pattern_create_radial(kW / 2.0, 0, 0, kW / 2.0, 0, kW / 2.0);
    cairo_pattern_add_color_stop_rgb(glow, 0, 0xB2 / 255.0, 0xD2 / 255.0, 0xF9 / 255.0);
    cairo_pattern_add_color_stop_rgb(glow, 1, 1, 1, 1);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    // Lower half: vertical gradient.
    cairo_rectangle(cr, 0, hh - 1, kW, kH - hh + 1);
    cairo_pattern_t* lin = cairo_pattern_create_linear(0, hh - 1, 0, kH);
    cairo_pattern_add_color_stop_rgb(lin, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(lin, 1, 0.75, 0.75, 0.75);
    cairo_set_source(cr, lin);
    cairo_fill(cr);
    cairo_pattern_destroy(lin);
    // Rounded border.
    const double r = 3, x = 0.5, y = 0.5, w = kW - 1, h = kH - 1;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -90 * kDegree, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, 90 * kDegree);
    cairo_arc(cr, x + r, y + h - r, r, 90 * kDegree, 180 * kDegree);
    cairo_arc(cr, x + r, y + r, r, 180 * kDegree, 270 * kDegree);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Picture and caption.
    cairo_set_source_surface(cr, icon, 6, (kH - kIcon) / 2.0);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // 12 pixels match the 9 points set on the other side at 96 dots per inch.
    cairo_set_font_size(cr, 12);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Text starts 6 pixels right of the icon, which ends at 6 + 16 = 22; 25 is the baseline, not
    // the top of the letters.
    cairo_move_to(cr, 28, 25);
    cairo_show_text(cr, "Speichern");
    cairo_destroy(cr);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_GlowFacesAgainstCairo(benchmark::State& state) {
  const std::vector<std::uint8_t> png = EncodePng(IconSurface());
  TBytesStream stream(TBytes(png.begin(), png.end()));
  TGDIPPicture picture;
  picture.LoadFromStream(&stream);
  TFont font;
  font.SetName(u"DejaVu Sans");
  font.SetSize(9);
  TSurface target(kW, kH, 0xFFFFFFFFu);
  HDC dc = CreateSurfaceDC(&target);
  TCanvas canvas;
  canvas.SetHandle(dc);
  TSurface cairoTarget(kW, kH, 0xFFFFFFFFu);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(cairoTarget.pixels.data()), CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
  TSurface iconPixels = IconSurface();
  cairo_surface_t* icon = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(iconPixels.pixels.data()),
                                                              CAIRO_FORMAT_ARGB32, kIcon, kIcon, kIcon * 4);
  std::vector<double> ratios;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    // The two sides run back to back, so a slow spell of the machine tends to affect both and
    // largely cancels out in the quotient. The framework's own time for a round is the sum of
    // both, which is why the counters carry the result.
    const double a = OursMs(&canvas, &picture, &font);
    const double b = CairoMs(surface, icon);
    ours += a;
    theirs += b;
    ratios.push_back(a / b);
  }
  std::sort(ratios.begin(), ratios.end());
  // The two times are means over the rounds, so their quotient need not equal the median ratio.
  state.counters["ours_ms"] = ours / static_cast<double>(ratios.size());
  state.counters["cairo_ms"] = theirs / static_cast<double>(ratios.size());
  // With 15 sorted rounds this is index 7, the exact middle.
  state.counters["ratio_median"] = ratios[ratios.size() / 2];
  state.counters["ratio_min"] = ratios.front();
  state.counters["ratio_max"] = ratios.back();
  cairo_surface_destroy(icon);
  cairo_surface_destroy(surface);
  canvas.SetHandle(nullptr);
  DeleteDC(dc);
}
BENCHMARK(BM_GlowFacesAgainstCairo)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_TaskDialogFadeFrame(benchmark::State& state) {
  // The form is built from this object and is declared after it, so it is destroyed first.
  TSkyMetroTaskDialog dialog(nullptr);
  dialog.SetOptions(TTaskDialogOptions{doHyperlinks});
  dialog.SetIcon(tiError);
  dialog.SetTitle(u"Fehler");
  dialog.SetInstruction(u"Verbindung zur Datenbank war nicht erfolgreich!");
  dialog.SetContent(
      u"Prüfen Sie auf der Seite die Einstellungen:<br><br>- Server-Name<br>- Datenbank-Name<br>- Benutzer-Angaben"
      u"<br><br>Wenn der Verbindungsversuch sehr lange dauert, stimmt<br>vermutlich der Server-Name nicht oder der "
      u"Server ist<br>tatsächlich nicht erreichbar!");
  dialog.SetCommonButtons(TCommonButtons{cbOK});
  std::unique_ptr<TSkyMessageForm> form(CreateMetroMessageForm(&dialog));
  form->Show();
  // Handles the messages that showing the form has queued before its size is read and the first
  // frame is timed.
  ProcessMessages();
  TSurface frame(form->GetWidth(), form->GetHeight(), 0xFFFFFFFFu);
  HDC dc = CreateSurfaceDC(&frame);
  std::vector<double> shares;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    form->PaintTo(dc, 0, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // A paint of 5 ms gives 0.25; a value above 1 means that one frame takes longer than the
    // interval.
    shares.push_back(ms / kFadeIntervalMs);
  }
  std::sort(shares.begin(), shares.end());
  // For 50 rounds this is index 25, the upper of the two middle values.
  state.counters["share_of_20ms_median"] = shares[shares.size() / 2];
  state.counters["share_min"] = shares.front();
  state.counters["share_max"] = shares.back();
  // If the variable names a file, the last painted frame is written there as a PNG to look at.
  // This comes after the timing, and a file that cannot be opened is skipped without a message.
  if (const char* out = std::getenv("ORV_BENCH_FRAME_PNG")) {
    const std::vector<std::uint8_t> png = EncodePng(frame);
    if (FILE* f = std::fopen(out, "wb")) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }
  state.counters["width"] = form->GetWidth();
  state.counters["height"] = form->GetHeight();
  DeleteDC(dc);
  form->Hide();
}
BENCHMARK(BM_TaskDialogFadeFrame)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
