// Drawing through the SKY drawing objects against the same drawing in plain
// cairo, in one run so that the ratios compare like with like:
// - a 48x48 PNG picture with alpha drawn 1,000 times (decoded once, then
//   reused) against painting the decoded cairo surface 1,000 times;
// - a gradient-filled rounded rectangle (a button face) through the drawing
//   objects against the same path and gradient in cairo.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <numbers>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/Surface.h"
#include "platform/rtl/Streams.h"
#include "sky/visual/SkyGDIPPicture.h"
#include "sky/visual/SkyGPObjects.h"

namespace {

// Times two drawings, each through the drawing objects and again in plain cairo, as four separate
// benchmarks. Both picture benchmarks start from the same generated pixels and use the same
// positions; both gradient benchmarks build the same face from shared constants. Surfaces and
// device contexts are made before the timed loop, while a graphics object or cairo context is made
// in each gradient round. Targets are not cleared between rounds, so later draws land on earlier
// ones.
constexpr int kPicture = 48;
constexpr int kDraws = 1000;
constexpr int kTarget = 256;
constexpr float kFaceX = 8, kFaceY = 8, kFaceW = 160, kFaceH = 32, kRadius = 6;

// Alpha grows with x and red with y, in steps of 5, with straight (not premultiplied) colour. The
// last pixel (47, 47) has alpha 235 and red 235, while column 0 is wholly transparent, so drawing
// has to blend rather than copy.
TSurface PictureSurface() {
  TSurface s(kPicture, kPicture, 0);
  for (int y = 0; y < kPicture; ++y)
    for (int x = 0; x < kPicture; ++x)
      s.Row(y)[x] = (static_cast<std::uint32_t>(x * 5) << 24) | (static_cast<std::uint32_t>(y * 5) << 16) | 0x4080u;
  return s;
}

void BM_PictureDrawnThroughTheDrawingObjects(benchmark::State& state) {
  // Encoding and loading stay ahead of the loop, so they are not in the measured time.
  const std::vector<std::uint8_t> png = EncodePng(PictureSurface());
  TBytesStream stream(TBytes(png.begin(), png.end()));
  TGDIPPicture picture;
  picture.LoadFromStream(&stream);
  TSurface target(kTarget, kTarget, 0xFFFFFFFFu);
  HDC dc = CreateSurfaceDC(&target);
  TCanvas canvas;
  canvas.SetHandle(dc);
  for (auto _ : state) {
    // Both offsets stay within 0 to 199, so the 48-pixel picture ends at 247 at most and is not
    // clipped by the 256-pixel target. Draw 30, for example, lands at (30, 210 % 200 = 10).
    for (int i = 0; i < kDraws; ++i) canvas.Draw(i % 200, (i * 7) % 200, &picture);
  }
  // The canvas must let go of the context before it is deleted, since the canvas itself lives
  // until the end of the function.
  canvas.SetHandle(nullptr);
  DeleteDC(dc);
}
BENCHMARK(BM_PictureDrawnThroughTheDrawingObjects)->Unit(benchmark::kMillisecond);

void BM_PicturePaintedByCairo(benchmark::State& state) {
  TSurface picture = PictureSurface();
  // Premultiplied, as cairo keeps it.
  for (std::uint32_t& p : picture.pixels) {
    const std::uint32_t a = p >> 24;
    // The integer division rounds down: at (47, 47) alpha 235 turns red 235 into 235 * 235 / 255 =
    // 216.
    p = (a << 24) | ((((p >> 16) & 0xFF) * a / 255) << 16) | ((((p >> 8) & 0xFF) * a / 255) << 8) | ((p & 0xFF) * a / 255);
  }
  // Cairo draws from this memory without owning it, so the pixels are premultiplied beforehand and
  // must outlive the surface.
  cairo_surface_t* source = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(picture.pixels.data()),
                                                                CAIRO_FORMAT_ARGB32, kPicture, kPicture, kPicture * 4);
  TSurface target(kTarget, kTarget, 0xFFFFFFFFu);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(target.pixels.data()), CAIRO_FORMAT_ARGB32, kTarget, kTarget, kTarget * 4);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < kDraws; ++i) {
      cairo_set_source_surface(cr, source, i % 200, (i * 7) % 200);
      cairo_rectangle(cr, i % 200, (i * 7) % 200, kPicture, kPicture);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
  }
  cairo_surface_destroy(surface);
  cairo_surface_destroy(source);
}
BENCHMARK(BM_PicturePaintedByCairo)->Unit(benchmark::kMillisecond);

void BM_GradientFaceThroughTheDrawingObjects(benchmark::State& state) {
  TSurface target(kTarget, 64, 0xFFFFFFFFu);
  HDC dc = CreateSurfaceDC(&target);
  for (auto _ : state) {
    TGPGraphics g(dc);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    TGPGraphicsPath path;
    const float d = 2 * kRadius;
    // Each arc is given by its bounding box, 12 by 12 here, a start angle and a sweep of 90
    // degrees. The corners run clockwise from the top left, and the straight edges come from
    // joining them.
    path.AddArc(kFaceX, kFaceY, d, d, 180, 90);
    path.AddArc(kFaceX + kFaceW - d, kFaceY, d, d, 270, 90);
    path.AddArc(kFaceX + kFaceW - d, kFaceY + kFaceH - d, d, d, 0, 90);
    path.AddArc(kFaceX, kFaceY + kFaceH - d, d, d, 90, 90);
    path.CloseFigure();
    TGPLinearGradientBrush brush(TGPRectF{kFaceX, kFaceY, kFaceW, kFaceH}, 0xFFFDFDFDu, 0xFFC8D8EEu,
                                 LinearGradientModeVertical);
    g.FillPath(&brush, &path);
  }
  DeleteDC(dc);
}
BENCHMARK(BM_GradientFaceThroughTheDrawingObjects)->Unit(benchmark::kMicrosecond);

void BM_GradientFaceByCairo(benchmark::State& state) {
  TSurface target(kTarget, 64, 0xFFFFFFFFu);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(target.pixels.data()), CAIRO_FORMAT_ARGB32, kTarget, 64, kTarget * 4);
  constexpr double kDegree = std::numbers::pi / 180;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    // Cairo's pixel centres lie at half coordinates, so the shift puts the face's whole-number
    // edges on them: the left edge at 8 falls at 8.5 and covers half of its pixel column.
    cairo_translate(cr, 0.5, 0.5);
    const double r = kRadius;
    cairo_new_sub_path(cr);
    // Unlike AddArc, cairo takes a centre and an end angle in radians, hence the offset by r and
    // the range 180 to 270 for the same corner.
    cairo_arc(cr, kFaceX + r, kFaceY + r, r, 180 * kDegree, 270 * kDegree);
    cairo_arc(cr, kFaceX + kFaceW - r, kFaceY + r, r, 270 * kDegree, 360 * kDegree);
    cairo_arc(cr, kFaceX + kFaceW - r, kFaceY + kFaceH - r, r, 0, 90 * kDegree);
    cairo_arc(cr, kFaceX + r, kFaceY + kFaceH - r, r, 90 * kDegree, 180 * kDegree);
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, kFaceY, 0, kFaceY + kFaceH);
    cairo_pattern_add_color_stop_rgb(p, 0, 0xFD / 255.0, 0xFD / 255.0, 0xFD / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 1, 0xC8 / 255.0, 0xD8 / 255.0, 0xEE / 255.0);
    // Beyond y = 40 the gradient starts again instead of holding its last colour.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_GradientFaceByCairo)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
