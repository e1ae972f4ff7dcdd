// The rich edit window on the headless display: loading rich text and laying
// it out at the window's width, for 100 KB and 1 MB of text (the larger may
// take at most 12 times as long: the work must grow with the text, not
// faster), and a key typed at the end of 10 KB and of 1 MB of text (at most
// twice as long: a key lays out only its own paragraph), and the pages of 20
// and of 200 printed pages counted on the printer's paper (at most 12 times as
// long). The ratio benchmarks time both sizes back to back and give the median
// ratio of the rounds with its lowest and highest, and the peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/RichEditClass.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"

namespace {

using Clock = std::chrono::steady_clock;

// The process's peak memory so far, in MiB.
double PeakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Rich text of about `bytes` bytes: paragraphs of words, some bold, some in another size.
std::string MakeRtf(std::size_t bytes) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}\\f0\\fs20 ";
  int n = 0;
  while (rtf.size() < bytes) {
    rtf += "Ein Absatz mit {\\b fetten} W\\'f6rtern und {\\f1\\fs24 anderer Schrift} Nummer " + std::to_string(n++) +
           ", der lang genug ist, um in mehrere Zeilen umzubrechen, wenn das Fenster schmal ist.\\par\n";
  }
  return rtf + "}";
}

struct Cookie {
  const std::string* bytes;
  std::size_t pos;
};

DWORD Read(DWORD_PTR c, BYTE* buf, LONG cb, LONG* pcb) {
  auto* k = reinterpret_cast<Cookie*>(c);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(cb), k->bytes->size() - k->pos);
  std::copy_n(k->bytes->data() + k->pos, n, buf);
  k->pos += n;
  *pcb = static_cast<LONG>(n);
  return 0;
}

HWND MakeWindow() {
  RegisterRichEditClass();
  HWND wnd = CreateWindowEx(0, RICHEDIT_CLASS, u"", WS_POPUP | ES_MULTILINE, 0, 0, 600, 400, nullptr, nullptr, nullptr,
                            nullptr);
  SendMessage(wnd, EM_EXLIMITTEXT, 0, 16 << 20);
  return wnd;
}

// Loads the text and lays it all out; the time it took.
double LoadAndLayout(HWND wnd, const std::string& rtf) {
  const auto start = Clock::now();
  Cookie cookie{&rtf, 0};
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
  es.pfnCallback = &Read;
  SendMessage(wnd, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
  benchmark::DoNotOptimize(SendMessage(wnd, EM_GETLINECOUNT, 0, 0));
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Types one key at the end (and takes it back, so that every round sees the same text).
double KeyAtEnd(HWND wnd) {
  CHARRANGE end{-1, -1};
  end.cpMin = end.cpMax = static_cast<LONG>(SendMessage(wnd, WM_GETTEXTLENGTH, 0, 0));
  SendMessage(wnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
  const auto start = Clock::now();
  SendMessage(wnd, WM_CHAR, u'x', 1);
  benchmark::DoNotOptimize(SendMessage(wnd, EM_GETLINECOUNT, 0, 0));
  const double t = std::chrono::duration<double>(Clock::now() - start).count();
  const auto typed = SendMessage(wnd, WM_GETTEXTLENGTH, 0, 0) - end.cpMin;
  if (typed != 1) std::abort();  // the key must have been taken
  SendMessage(wnd, WM_CHAR, u'\b', 1);
  if (SendMessage(wnd, WM_GETTEXTLENGTH, 0, 0) != end.cpMin) std::abort();
  return t;
}

void BM_RichEditLoadAndLayout(benchmark::State& state) {
  const std::string rtf = MakeRtf(static_cast<std::size_t>(state.range(0)));
  HWND wnd = MakeWindow();
  for (auto _ : state) state.SetIterationTime(LoadAndLayout(wnd, rtf));
  state.counters["lines"] = static_cast<double>(SendMessage(wnd, EM_GETLINECOUNT, 0, 0));
  DestroyWindow(wnd);
}
BENCHMARK(BM_RichEditLoadAndLayout)->Arg(100 << 10)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RichEditLoadRatio(benchmark::State& state) {
  const std::string small = MakeRtf(100 << 10), large = MakeRtf(1 << 20);
  HWND a = MakeWindow(), b = MakeWindow();
  std::vector<double> ratios;
  for (auto _ : state) {
    const double ts = LoadAndLayout(a, small);
    const double tl = LoadAndLayout(b, large);
    ratios.push_back(tl / ts);
    state.SetIterationTime(tl);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["x_100k_median"] = ratios[ratios.size() / 2];
  state.counters["x_100k_max"] = ratios.back();
  state.counters["x_100k_min"] = ratios.front();
  state.counters["peak_MiB"] = PeakMiB();
  DestroyWindow(a);
  DestroyWindow(b);
}
BENCHMARK(BM_RichEditLoadRatio)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RichEditKeyAtEndRatio(benchmark::State& state) {
  HWND a = MakeWindow(), b = MakeWindow();
  LoadAndLayout(a, MakeRtf(10 << 10));
  LoadAndLayout(b, MakeRtf(1 << 20));
  std::vector<double> ratios;
  for (auto _ : state) {
    // Each side the best of a few keys, so that one slow round does not decide.
    double ts = 1e9, tl = 1e9;
    for (int i = 0; i < 5; ++i) {
      ts = std::min(ts, KeyAtEnd(a));
      tl = std::min(tl, KeyAtEnd(b));
    }
    ratios.push_back(tl / ts);
    state.SetIterationTime(tl);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["x_10k_median"] = ratios[ratios.size() / 2];
  state.counters["x_10k_max"] = ratios.back();
  state.counters["x_10k_min"] = ratios.front();
  state.counters["peak_MiB"] = PeakMiB();
  DestroyWindow(a);
  DestroyWindow(b);
}
BENCHMARK(BM_RichEditKeyAtEndRatio)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Counts the pages of the text on the printer's paper (EM_FORMATRANGE measuring only); the time it took.
double CountPages(HWND wnd, HDC dc, int& pages) {
  const auto start = Clock::now();
  FORMATRANGE fr;
  fr.hdc = fr.hdcTarget = dc;
  const int w = MulDiv(GetDeviceCaps(dc, HORZRES), 1440, GetDeviceCaps(dc, LOGPIXELSX));
  const int h = MulDiv(GetDeviceCaps(dc, VERTRES), 1440, GetDeviceCaps(dc, LOGPIXELSY));
  fr.rcPage = RECT{0, 0, w, h};
  fr.rc = RECT{1440, 1440, w - 1440, h - 1440};
  const LONG count = static_cast<LONG>(SendMessage(wnd, EM_GETTEXTLENGTHEX, 0, 0));
  fr.chrg.cpMin = 0;
  fr.chrg.cpMax = -1;
  pages = 0;
  while (fr.chrg.cpMin < count) {
    const LONG next = static_cast<LONG>(SendMessage(wnd, EM_FORMATRANGE, FALSE, reinterpret_cast<LPARAM>(&fr)));
    if (next <= fr.chrg.cpMin) break;
    fr.chrg.cpMin = next;
    ++pages;
  }
  SendMessage(wnd, EM_FORMATRANGE, FALSE, 0);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Rich text of about `pages` printed pages.
std::string PagesOfRtf(int pages) { return MakeRtf(static_cast<std::size_t>(pages) * 4600); }

void BM_RichEditPageCountRatio(benchmark::State& state) {
  TPrinter printer;
  printer.SetPrinterIndex(printer.GetPrinters()->IndexOf(kPdfPrinterName));
  HDC dc = printer.GetHandle();
  HWND a = MakeWindow(), b = MakeWindow();
  LoadAndLayout(a, PagesOfRtf(20));
  LoadAndLayout(b, PagesOfRtf(200));
  std::vector<double> ratios;
  int pa = 0, pb = 0;
  for (auto _ : state) {
    const double ts = CountPages(a, dc, pa);
    const double tl = CountPages(b, dc, pb);
    ratios.push_back(tl / ts);
    state.SetIterationTime(tl);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["pages_small"] = pa;
  state.counters["pages_large"] = pb;
  state.counters["x_small_median"] = ratios[ratios.size() / 2];
  state.counters["x_small_min"] = ratios.front();
  state.counters["x_small_max"] = ratios.back();
  state.counters["peak_MiB"] = PeakMiB();
  DestroyWindow(a);
  DestroyWindow(b);
}
BENCHMARK(BM_RichEditPageCountRatio)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
