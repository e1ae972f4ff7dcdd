// The gradient painter against cairo's gradients of the same size, and the
// bitmap effects against pixman transforms (nearest filter) of the same
// picture. At the end the ratio of each pair is printed (ours / reference).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRatios.h"
#include "klx/core/KLXBmp.h"
#include "klx/core/KLXGradient.h"
#include "klx/core/KLXGraph.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Graphics.h"

namespace {

// Both gradient painters fill this same area, so their times can be divided by each other.
constexpr int kScreenW = 1920, kScreenH = 1080;
// Side of the square test picture: 4096 x 4096 pixels of 4 bytes take 64 MiB, and each effect run
// holds a source and a target of that size.
constexpr int kPicture = 4096;

// ---- gradients ------------------------------------------------------------------------------

// A canvas on a screen-sized picture whose pixels are the context's own, as
// a window's are.
class TScreenCanvas {
 public:
  TScreenCanvas() {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = kScreenW;
    // The negative height makes the rows run from top to bottom, so row 0 of the pixels is the top
    // of the canvas.
    info.bmiHeader.biHeight = -kScreenH;
    info.bmiHeader.biBitCount = 32;
    FDC = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    FBitmap = CreateDIBSection(FDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The bitmap that was selected before is kept, because the destructor has to put it back.
    FOld = SelectObject(FDC, FBitmap);
    FCanvas.SetHandle(FDC);
  }
  // The order matters: the canvas lets go of the context first, then the old bitmap is selected
  // again, since a bitmap should not be deleted while a context holds it. The context goes last.
  ~TScreenCanvas() {
    FCanvas.SetHandle(nullptr);
    SelectObject(FDC, FOld);
    DeleteObject(FBitmap);
    DeleteDC(FDC);
  }
  TCanvas* Canvas() { return &FCanvas; }

 private:
  HDC FDC;
  HBITMAP FBitmap;
  HGDIOBJ FOld;
  TCanvas FCanvas;
};

// Arguments are the gradient style and the number of colour bands. The colour list and the canvas
// are made before the loop, so only the fill is timed.
void BM_KLXFillGradient(benchmark::State& state) {
  const auto style = static_cast<TKLXGradientStyle>(state.range(0));
  const int bands = static_cast<int>(state.range(1));
  TList colors;
  KLXBuildGradientColors(clBlue, clYellow, static_cast<WORD>(bands), &colors, true);
  TScreenCanvas screen;
  for (auto _ : state) {
    KLXFillGradient(screen.Canvas(), TRect{0, 0, kScreenW, kScreenH}, style, &colors, nullptr, 0, 0);
    benchmark::ClobberMemory();
  }
}
// The arguments become part of the benchmark's name, as in "BM_KLXFillGradient/0/256", and main
// looks the results up by that name. Changing them here means changing the strings there.
BENCHMARK(BM_KLXFillGradient)->Args({gstHorizontal, 256})->Args({gstElliptic, 256})->Unit(benchmark::kMillisecond);

// A gradient of 16000 x 16000 pixels on the screen-sized canvas: the work
// follows the part the canvas shows.
void BM_KLXFillGradientHuge(benchmark::State& state) {
  const auto style = static_cast<TKLXGradientStyle>(state.range(0));
  TList colors;
  KLXBuildGradientColors(clBlue, clYellow, 256, &colors, true);
  TScreenCanvas screen;
  for (auto _ : state) {
    // The rectangle spans 16000 pixels each way (9000 + 7000), and its centre falls on canvas
    // pixel (1000, 1000), so the middle of the ellipse is in view. The canvas shows 1920 x 1080 of
    // it, under one percent of the area.
    KLXFillGradient(screen.Canvas(), TRect{-7000, -7000, 9000, 9000}, style, &colors, nullptr, 0, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_KLXFillGradientHuge)->Arg(gstHorizontal)->Arg(gstElliptic)->Unit(benchmark::kMillisecond);

// Argument 0 paints a linear gradient from left to right, anything else a radial one around the
// centre.
void BM_CairoGradient(benchmark::State& state) {
  const bool radial = state.range(0) != 0;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kScreenW, kScreenH);
  cairo_t* cr = cairo_create(surface);
  // The radius is half the diagonal, about 1101 pixels, so the last colour is reached just at the
  // corners.
  cairo_pattern_t* pattern =
      radial ? cairo_pattern_create_radial(kScreenW / 2.0, kScreenH / 2.0, 0, kScreenW / 2.0, kScreenH / 2.0,
                                           std::hypot(kScreenW, kScreenH) / 2)
             : cairo_pattern_create_linear(0, 0, kScreenW, 0);
  // The stops run from blue to yellow, the same end colours as in the KLX runs.
  cairo_pattern_add_color_stop_rgb(pattern, 0, 0, 0, 1);
  cairo_pattern_add_color_stop_rgb(pattern, 1, 1, 1, 0);
  cairo_set_source(cr, pattern);
  for (auto _ : state) {
    cairo_paint(cr);
    // Flushing inside the loop counts any drawing cairo still has pending towards the iteration
    // that asked for it.
    cairo_surface_flush(surface);
    benchmark::ClobberMemory();
  }
  cairo_pattern_destroy(pattern);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoGradient)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- tiling ------------------------------------------------------------------------------------

// A 1 x 1 source tiled over a square of the canvas, opaque or with its
// colour as the transparent one.
void BM_KLXTileOnePixel(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const bool transparent = state.range(1) != 0;
  TBitmap source(1, 1);
  source.GetCanvas()->SetPixel(0, 0, clTeal);
  TBitmap target;
  target.SetPixelFormat(pf32bit);
  target.SetSize(size, size);
  const TRect all{0, 0, size, size};
  for (auto _ : state) {
    TRect out;
    KLXDrawCanvasRectExt(target.GetCanvas(), all, source.GetCanvas(), out, nullptr, nullptr,
                         transparent ? clBlack : clNone, KLXDrawTile | (transparent ? KLXDrawTransColor : 0),
                         TRect{0, 0, 1, 1});
    benchmark::ClobberMemory();
  }
}
// Every target pixel is a tile of its own: 9,000,000 tiles in the opaque run and 1,000,000 in the
// other.
BENCHMARK(BM_KLXTileOnePixel)->Args({3000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond);

// ---- bitmap effects -----------------------------------------------------------------------------

std::unique_ptr<TBitmap> Picture() {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(pf32bit);
  bmp->SetSize(kPicture, kPicture);
  for (int y = 0; y < kPicture; ++y) {
    // The row address is asked for on each line, so the fill does not depend on the order in which
    // the bitmap stores its rows.
    auto* row = static_cast<std::uint32_t*>(bmp->GetScanLine(y));
    // The product wraps at 32 bits, the row number is then XORed in, and the top byte is forced to
    // FF. Pixel (1, 0) becomes FF3779B1 and pixel (1, 1) FF3779B0.
    for (int x = 0; x < kPicture; ++x) row[x] = 0xFF000000u | static_cast<std::uint32_t>(x * 2654435761u ^ y);
  }
  return bmp;
}

// The values serve as arguments of both effect benchmarks and end up in their names, so the order
// here must match the 0, 1 and 2 in main's strings.
enum TEffect { kFlip, kGrey, kRotate };

void BM_KLXBmpEffect(benchmark::State& state) {
  auto source = Picture();
  TBitmap target;
  target.SetPixelFormat(pf32bit);
  target.SetSize(kPicture, kPicture);
  const TRect all{0, 0, kPicture, kPicture};
  for (auto _ : state) {
    switch (state.range(0)) {
      case kFlip: KLXBmpFlipVertical(source.get(), &target); break;
      case kGrey: KLXBmpGrayscale(source.get(), all, &target, all); break;
      default: KLXBmpRotate(source.get(), &target, M_PI / 2); break;
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_KLXBmpEffect)->Arg(kFlip)->Arg(kGrey)->Arg(kRotate)->Unit(benchmark::kMillisecond);

// pixman: the flip and the turn as transforms, the grey pass against a plain
// copy through the same path (pixman has no grey operator).
void BM_PixmanTransform(benchmark::State& state) {
  std::vector<std::uint32_t> in(static_cast<std::size_t>(kPicture) * kPicture), out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u);
  // pixman works directly on the memory of the vectors and does not own it, so they must outlive
  // both images. The last argument is the row length in bytes, 16384.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kPicture, kPicture, in.data(), kPicture * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kPicture, kPicture, out.data(), kPicture * 4);
  pixman_transform_t t;
  const pixman_fixed_t one = pixman_fixed_1, size = pixman_int_to_fixed(kPicture);
  switch (state.range(0)) {
    // The transform leads from destination to source, so y becomes 4096 - y. Pixels are sampled at
    // their centres: row 0 at 0.5 reads 4095.5, which is source row 4095.
    case kFlip: pixman_transform_init_scale(&t, one, -one); t.matrix[1][2] = size; break;
    case kGrey: pixman_transform_init_identity(&t); break;
    default:
      // A quarter turn: destination (x, y) reads source (size - 1 - y, x).
      pixman_transform_init_rotate(&t, 0, one);
      // The rotation alone gives x = -y, which lies outside the picture; adding the size brings it
      // back in. The centre (0.5, 0.5) reads (4095.5, 0.5), source pixel (4095, 0).
      t.matrix[0][2] = size;
      break;
  }
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state) {
    // The SRC operator replaces the destination without blending, so each iteration does the same
    // work whatever the last one left there.
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kPicture, kPicture);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanTransform)->Arg(kFlip)->Arg(kGrey)->Arg(kRotate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TRatioReporter reporter;
  // Each pair names two benchmarks with their arguments, ours first. The names must match the
  // registered ones exactly; options that add to a name, such as a fixed iteration count, would
  // break the match. The huge gradient and the tiling have no partner here.
  const auto ratios = [&reporter] {
    reporter.Ratio("gradient horizontal / cairo linear", "BM_KLXFillGradient/0/256", "BM_CairoGradient/0");
    reporter.Ratio("gradient elliptic 256 / cairo radial", "BM_KLXFillGradient/3/256", "BM_CairoGradient/1");
    reporter.Ratio("flip / pixman flip", "BM_KLXBmpEffect/0", "BM_PixmanTransform/0");
    reporter.Ratio("grey / pixman copy", "BM_KLXBmpEffect/1", "BM_PixmanTransform/1");
    reporter.Ratio("rotate 90 / pixman rotate 90", "BM_KLXBmpEffect/2", "BM_PixmanTransform/2");
  };
  return RunBenchmarks(argc, argv, ratios, &reporter);
}
