// The Keyflow bitmap: its smooth stretch of a 4000x3000 picture onto a
// 1920x1080 screen against pixman's bilinear scale of the same picture, and
// Blur, Rotate and Wave on 4000x3000 against 1000x750 (cost per pixel). At
// the end each ratio is printed with its spread (from the repetitions'
// standard deviations), and the peak memory of the process. The effects'
// ratios are also given in processor time, which a loaded machine moves less.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRatios.h"
#include "keyflow/edits/kfbitmap.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"

namespace {

constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr int kBigW = 4000, kBigH = 3000;
constexpr int kSmallW = 1000, kSmallH = 750;

// A picture with detail everywhere, so that no pass meets flat runs.
void Paint(TkfBitmap& b, int w, int h) {
  b.LoadBlank(w, h);
  for (int y = 0; y < h; ++y) {
    PkfLine row = b.GetPixels()[y];
    for (int x = 0; x < w; ++x)
      row[x] = TkfColor{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(x ^ y),
                        static_cast<std::uint8_t>(y * 3 - x)};
  }
}

// A screen-sized canvas whose pixels are its context's own, as a window's are.
class TScreenCanvas {
 public:
  TScreenCanvas() {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = kScreenW;
    info.bmiHeader.biHeight = -kScreenH;
    info.bmiHeader.biBitCount = 32;
    FDC = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    FBitmap = CreateDIBSection(FDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    FOld = SelectObject(FDC, FBitmap);
    FCanvas.SetHandle(FDC);
  }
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

void BM_SmoothStretchDraw(benchmark::State& state) {
  TkfBitmap picture;
  Paint(picture, kBigW, kBigH);
  TScreenCanvas screen;
  for (auto _ : state) {
    picture.SmoothStretchDraw(screen.Canvas(), Rect(0, 0, kScreenW, kScreenH));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SmoothStretchDraw)->Unit(benchmark::kMillisecond);

void BM_PixmanBilinear(benchmark::State& state) {
  std::vector<std::uint32_t> in(static_cast<std::size_t>(kBigW) * kBigH), out(static_cast<std::size_t>(kScreenW) * kScreenH);
  for (int y = 0; y < kBigH; ++y)
    for (int x = 0; x < kBigW; ++x)
      in[static_cast<std::size_t>(y) * kBigW + x] = 0xFF000000u | (std::uint32_t((y * 3 - x) & 0xFF) << 16) |
                                                    (std::uint32_t((x ^ y) & 0xFF) << 8) | ((x * 7 + y) & 0xFF);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kBigW, kBigH, in.data(), kBigW * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kScreenW, kScreenH, out.data(), kScreenW * 4);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kBigW) / kScreenW),
                              pixman_double_to_fixed(double(kBigH) / kScreenH));
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kScreenW, kScreenH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanBilinear)->Unit(benchmark::kMillisecond);

enum { kBlur, kRotate, kWave };

// Arguments: effect, width, height.
void BM_Effect(benchmark::State& state) {
  const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  TkfBitmap picture;
  Paint(picture, w, h);
  for (auto _ : state) {
    switch (state.range(0)) {
      case kBlur: picture.Blur(2); break;
      case kRotate: picture.Rotate(TPoint{-1, -1}, 30); break;
      case kWave: picture.Wave(50, 40, 10, true); break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_Effect)
    ->Args({kBlur, kSmallW, kSmallH})
    ->Args({kBlur, kBigW, kBigH})
    ->Args({kRotate, kSmallW, kSmallH})
    ->Args({kRotate, kBigW, kBigH})
    ->Args({kWave, kSmallW, kSmallH})
    ->Args({kWave, kBigW, kBigH})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TRatioReporter reporter;
  const auto ratios = [&reporter] {
    const double big = double(kBigW) * kBigH, small = double(kSmallW) * kSmallH;
    reporter.Ratio("smooth stretch / pixman bilinear", "BM_SmoothStretchDraw", 1, "BM_PixmanBilinear", 1);
    const std::string bigArgs = "/" + std::to_string(kBigW) + "/" + std::to_string(kBigH);
    const std::string smallArgs = "/" + std::to_string(kSmallW) + "/" + std::to_string(kSmallH);
    const char* names[] = {"blur", "rotate", "wave"};
    for (int e : {kBlur, kRotate, kWave}) {
      const std::string base = "BM_Effect/" + std::to_string(e);
      reporter.Ratio((std::string(names[e]) + " per pixel 4000x3000 / 1000x750").c_str(), base + bigArgs, big,
                     base + smallArgs, small);
      reporter.Ratio((std::string(names[e]) + " per pixel, processor time").c_str(), "cpu " + base + bigArgs, big,
                     "cpu " + base + smallArgs, small);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  };
  return RunBenchmarks(argc, argv, ratios, &reporter);
}
