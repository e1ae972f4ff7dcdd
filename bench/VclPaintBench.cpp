// A full repaint of a main-form-sized window with 50 controls on the
// headless display: half of them windowless, half with windows of their
// own, each drawing a frame and a caption over its whole client (opaque
// controls, with nothing filled beneath them first). Its yardstick is the
// floor of any repaint: the same number of pixels (the window's 32-bit
// surface) filled by memset.
// The run is a fixed number of rounds after a few untimed ones (what is made
// once, such as glyphs, is made before timing), so every run does the same
// work; each round times both sides back to back, each following the other
// as in the round before. A round in which not every control painted stops
// the run. The counters give the
// median ratio of repaint to fill with its lowest and highest and the
// quartiles, the median times of each side, and the peak resident memory.
// Beside it, the same rectangles filled by plain row fills against the same
// memset: what the fills alone cost.
// Also: sizing a new bitmap to 4096 x 4096, against filling a surface of that
// size (the least it can cost).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "bench/BenchMain.h"
#include "bench/BenchRatios.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/gdi/Surface.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kFormWidth = 1008;
constexpr int kFormHeight = 683;
constexpr int kControlCount = 50;
constexpr int kColumns = 5;
// Untimed rounds before the timed ones, and the timed rounds.
constexpr int kWarmRounds = 50;
constexpr int kRounds = 3001;

// Paint calls of the round under way: every control paints in every round.
int gPaints = 0;

// The floor: every pixel written. The buffer's address escapes before and
// after the fill, and memset is called through a volatile pointer, so an
// optimiser that sees the buffer never read cannot drop the stores (clang's
// Release build did, and the floor came out at a few nanoseconds).
void* (*volatile gFill)(void*, int, std::size_t) = std::memset;

void FillFloor(std::vector<std::uint32_t>& pixels, std::uint8_t value) {
  benchmark::DoNotOptimize(pixels.data());
  gFill(pixels.data(), value, pixels.size() * sizeof(pixels[0]));
  benchmark::DoNotOptimize(pixels.data());
  benchmark::ClobberMemory();
}

template <typename Base>
class TCaptionBox : public Base {
 public:
  // Its frame's brush covers the whole client: it says so, as an opaque
  // control does, and nothing is filled beneath it first.
  explicit TCaptionBox(TComponent* AOwner) : Base(AOwner) {
    this->SetControlStyle(this->GetControlStyle() + TControlStyle{csOpaque});
  }

 protected:
  void Paint() override {
    ++gPaints;
    TCanvas* canvas = this->GetCanvas();
    const TRect r = this->GetClientRect();
    canvas->GetBrush()->SetColor(clWindow);
    canvas->GetPen()->SetColor(clWindowFrame);
    canvas->Rectangle(r);
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->TextOut(4, 4, this->GetCaption());
  }
};

void BM_VclFullRepaint(benchmark::State& state) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, kFormWidth, kFormHeight);
  const int cellWidth = kFormWidth / kColumns;
  const int cellHeight = kFormHeight / (kControlCount / kColumns);
  for (int i = 0; i < kControlCount; ++i) {
    TControl* c = (i % 2) ? static_cast<TControl*>(new TCaptionBox<TGraphicControl>(form.get()))
                          : static_cast<TControl*>(new TCaptionBox<TCustomControl>(form.get()));
    c->SetParent(form.get());
    c->SetBounds((i % kColumns) * cellWidth + 4, (i / kColumns) * cellHeight + 4, cellWidth - 8, cellHeight - 8);
    c->SetCaption(u"Eintrag " + Utf8ToString(std::to_string(i + 1)));
  }
  form->Show();
  ProcessMessages();
  HWND wnd = form->GetHandle();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kFormWidth) * kFormHeight);
  std::uint8_t fill = 0;
  const auto repaint = [&] {
    gPaints = 0;
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return gPaints == kControlCount;
  };
  for (int i = 0; i < kWarmRounds; ++i) {
    repaint();
    FillFloor(pixels, ++fill);
  }
  std::vector<double> ratios, repaints, floors;
  ratios.reserve(kRounds);
  repaints.reserve(kRounds);
  floors.reserve(kRounds);
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool whole = repaint();
    const auto t1 = Clock::now();
    FillFloor(pixels, ++fill);
    const auto t2 = Clock::now();
    if (!whole) {
      state.SkipWithError("a repaint left controls unpainted");
      break;
    }
    const double repaintTime = seconds(t0, t1), floorTime = seconds(t1, t2);
    state.SetIterationTime(repaintTime);
    repaints.push_back(repaintTime);
    floors.push_back(floorTime);
    if (floorTime > 0) ratios.push_back(repaintTime / floorTime);
  }
  if (ratios.empty()) return;
  ReportRatios(state, "x_memset", ratios);
  std::sort(ratios.begin(), ratios.end());
  state.counters["x_memset_q1"] = ratios[ratios.size() / 4];
  state.counters["x_memset_q3"] = ratios[ratios.size() * 3 / 4];
  state.counters["repaint_us_median"] = Median(repaints) * 1e6;
  state.counters["memset_us_median"] = Median(floors) * 1e6;
  state.counters["peak_MiB"] = PeakResidentMiB();
}
BENCHMARK(BM_VclFullRepaint)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);

// What the repaint's fills cost by themselves: the same pixels (each
// control's rectangle, and the form's background between them, as the
// rectangles of its bands) written by the widest plain stores the processor
// has, inline, against the same memset of the whole surface, timed as
// above. Those rectangles write partial cache lines at every edge, and each
// line a store reaches is read before it is written, which memset's large
// fill is spared: this is the least any repaint of this form costs before a
// frame or a glyph is drawn.
#if defined(__x86_64__)
__attribute__((target("avx512f"))) void StoreRows512(std::uint32_t* p, int rows, int n, std::uint32_t c) {
  const __m512i v = _mm512_set1_epi32(static_cast<int>(c));
  const auto tail = static_cast<__mmask16>((1u << (n % 16)) - 1);
  for (int y = 0; y < rows; ++y, p += kFormWidth) {
    int i = 0;
    for (; i + 16 <= n; i += 16) _mm512_storeu_si512(p + i, v);
    if (tail) _mm512_mask_storeu_epi32(p + i, tail, v);
  }
}
const bool kStores512 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0;
}();
#endif

void StoreRect(std::vector<std::uint32_t>& surface, const RECT& r, std::uint32_t c) {
  std::uint32_t* p = surface.data() + static_cast<std::size_t>(r.top) * kFormWidth + r.left;
  const int rows = r.bottom - r.top, n = r.right - r.left;
  if (rows <= 0 || n <= 0) return;
#if defined(__x86_64__)
  if (kStores512) {
    StoreRows512(p, rows, n, c);
    return;
  }
#endif
  for (int y = 0; y < rows; ++y, p += kFormWidth) std::fill_n(p, n, c);
}

void BM_PlainFillFloor(benchmark::State& state) {
  const int cellWidth = kFormWidth / kColumns;
  const int cellHeight = kFormHeight / (kControlCount / kColumns);
  std::vector<RECT> controls, background;
  for (int i = 0; i < kControlCount; ++i) {
    const int left = (i % kColumns) * cellWidth + 4, top = (i / kColumns) * cellHeight + 4;
    controls.push_back(RECT{left, top, left + cellWidth - 8, top + cellHeight - 8});
  }
  // The background in bands of rows that cross the same controls.
  for (int top = 0; top < kFormHeight;) {
    const auto crosses = [&](int y) {
      std::vector<const RECT*> out;
      for (const RECT& c : controls)
        if (y >= c.top && y < c.bottom) out.push_back(&c);
      return out;
    };
    const std::vector<const RECT*> band = crosses(top);
    int bottom = top + 1;
    while (bottom < kFormHeight && crosses(bottom) == band) ++bottom;
    int x = 0;
    for (const RECT* c : band) {
      background.push_back(RECT{x, top, c->left, bottom});
      x = c->right;
    }
    background.push_back(RECT{x, top, kFormWidth, bottom});
    top = bottom;
  }
  std::vector<std::uint32_t> surface(static_cast<std::size_t>(kFormWidth) * kFormHeight);
  std::vector<std::uint32_t> pixels(surface.size());
  std::uint32_t colour = 0;
  std::uint8_t fill = 0;
  const auto paint = [&] {
    ++colour;
    for (const RECT& r : background) StoreRect(surface, r, colour);
    for (const RECT& r : controls) StoreRect(surface, r, ~colour);
    benchmark::DoNotOptimize(surface.data());
    benchmark::ClobberMemory();
  };
  for (int i = 0; i < kWarmRounds; ++i) {
    paint();
    FillFloor(pixels, ++fill);
  }
  std::vector<double> ratios;
  ratios.reserve(kRounds);
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    paint();
    const auto t1 = Clock::now();
    FillFloor(pixels, ++fill);
    const auto t2 = Clock::now();
    const double paintTime = std::chrono::duration<double>(t1 - t0).count();
    const double floorTime = std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(paintTime);
    if (floorTime > 0) ratios.push_back(paintTime / floorTime);
  }
  if (ratios.empty()) return;
  ReportRatios(state, "x_memset", ratios);
}
BENCHMARK(BM_PlainFillFloor)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);

// The floor alone, for its absolute time.
void BM_MemsetFloor(benchmark::State& state) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kFormWidth) * kFormHeight);
  std::uint8_t fill = 0;
  for (auto _ : state) FillFloor(pixels, ++fill);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pixels.size() * 4));
}
BENCHMARK(BM_MemsetFloor)->Unit(benchmark::kMicrosecond);

void BM_BitmapSetSize4096(benchmark::State& state) {
  for (auto _ : state) {
    TBitmap bmp;
    bmp.SetSize(4096, 4096);
    benchmark::DoNotOptimize(bmp.GetHandle());
  }
}
BENCHMARK(BM_BitmapSetSize4096)->Unit(benchmark::kMillisecond);

void BM_SurfaceFill4096(benchmark::State& state) {
  for (auto _ : state) {
    TSurface surface(4096, 4096, 0xFFFFFFFFu);
    benchmark::DoNotOptimize(surface.pixels.data());
  }
}
BENCHMARK(BM_SurfaceFill4096)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
