// Replace All in the rich edit window against the same replacement on a
// plain std::string: about 1 MB of text in lines of German and Polish words
// with about 58,000 matches of "alt", each replaced by "neu!" (ignoring case,
// as the replace dialog starts). The window holds the text once as plain
// text and once formatted, every word in a run of its own (bold, italic,
// underlined, coloured, plain in turn: some 290,000 runs). The window's side is what the user waits
// for: one EM_REPLACEALLW (which keeps the undo step and measures the
// changed paragraphs for the scroll range and the caret) and the paint of
// the visible part that follows it, which lays out the lines it shows; the
// other paragraphs' lines are laid out when they are shown or asked for,
// not here. The string's side is find and append into a new string. Both run in turns
// in one process (A B, then B A) on the same text and must give the same
// text. The counters give the median ratio of the rounds with the lowest and
// highest, mean and standard deviation, the same median and range of the
// ratio of the thread's processor time (which a machine busy with other
// work disturbs less than the clock), and the peak memory; BM_WindowAlone
// and BM_StringAlone run one side each, for the peak memory of a process that
// runs only that side (run them one per process with --benchmark_filter).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/RichEditClass.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"

namespace {

using Clock = std::chrono::steady_clock;

// The processor time of this thread, in seconds.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr int kRounds = 11;
constexpr char16_t kFind[] = u"alt";
constexpr char16_t kReplace[] = u"neu!";

double PeakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// About 1 MB (in UTF-8) of lines, each holding "alt" four times among other
// words (and once more inside one of them).
const std::string& Text() {
  static const std::string text = [] {
    static const char* const kWords[] = {"Straße", "Łódź",   "Hausgarten", "Gärtnerei", "żółty",
                                         "Wasserkalt", "Brücke", "Mauerwerk", "Kraków"};
    std::string t;
    int n = 0;
    while (t.size() < (1u << 20)) {
      for (int k = 0; k < 4; ++k) {
        t += "alt ";
        t += kWords[(n + k) % 9];
        t += ' ';
        t += std::to_string(n % 99991);
        t += ' ';
      }
      t += "Ende\r\n";
      ++n;
    }
    return t;
  }();
  return text;
}

std::string ReplaceInString(const std::string& text) {
  const std::string find = "alt", with = "neu!";
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t at = 0;
  for (std::size_t p = text.find(find); p != std::string::npos; p = text.find(find, at)) {
    out.append(text, at, p - at);
    out += with;
    at = p + find.size();
  }
  out.append(text, at, std::string::npos);
  return out;
}

// The text as rich text, every word in a run of its own format.
std::string FormattedRtf(const std::string& text) {
  static const char* const kFormats[] = {"\\b ", "\\i ", "\\ul ", "\\cf1 ", ""};
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red200\\green0\\blue0;}\\f0 ";
  rtf.reserve(text.size() * 3);
  const String wide = Utf8ToString(text);
  std::size_t word = 0;
  bool open = false;
  for (Char c : wide) {
    if (c == u'\r') continue;
    if (c == u'\n' || c == u' ') {
      if (open) rtf += '}';
      open = false;
      rtf += c == u'\n' ? "\\par\r\n" : " ";
      continue;
    }
    if (!open) {
      rtf += '{';
      rtf += kFormats[word++ % 5];
      open = true;
    }
    if (c < 0x80) rtf += static_cast<char>(c);
    else rtf += "\\u" + std::to_string(static_cast<std::int16_t>(c)) + "?";
  }
  if (open) rtf += '}';
  return rtf + "}";
}

DWORD ReadBytes(DWORD_PTR cookie, BYTE* buffer, LONG cb, LONG* pcb) {
  auto* rest = reinterpret_cast<std::string_view*>(cookie);
  const auto n = static_cast<LONG>(std::min<std::size_t>(rest->size(), static_cast<std::size_t>(cb)));
  std::copy_n(rest->data(), n, buffer);
  rest->remove_prefix(static_cast<std::size_t>(n));
  *pcb = n;
  return 0;
}

HWND MakeWindow() {
  RegisterRichEditClass();
  HWND wnd = CreateWindowEx(0, RICHEDIT_CLASS, u"", WS_POPUP | WS_VISIBLE | ES_MULTILINE, 0, 0, 600, 400, nullptr,
                            nullptr, nullptr, nullptr);
  SendMessage(wnd, EM_EXLIMITTEXT, 0, 16 << 20);
  return wnd;
}

void LoadText(HWND wnd, const String& text, const std::string& rtf) {
  if (rtf.empty()) {
    SendMessage(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  } else {
    std::string_view rest(rtf);
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&rest), 0, &ReadBytes};
    SendMessage(wnd, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
  }
  // Laid out and shown before the clock starts, as a document the user has open.
  benchmark::DoNotOptimize(SendMessage(wnd, EM_GETLINECOUNT, 0, 0));
  UpdateWindow(wnd);
}

LRESULT ReplaceInWindow(HWND wnd) {
  REPLACEALLW replace;
  replace.chrg = CHARRANGE{0, -1};
  replace.lpstrFind = kFind;
  replace.lpstrReplace = kReplace;
  const LRESULT n = SendMessage(wnd, EM_REPLACEALLW, 0, reinterpret_cast<LPARAM>(&replace));
  UpdateWindow(wnd);
  return n;
}

String WindowText(HWND wnd) {
  const int n = static_cast<int>(SendMessage(wnd, WM_GETTEXTLENGTH, 0, 0));
  String text(static_cast<std::size_t>(n) + 1, u'\0');
  text.resize(static_cast<std::size_t>(SendMessage(wnd, WM_GETTEXT, static_cast<WPARAM>(n + 1),
                                                   reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void BM_ReplaceAllPaired(benchmark::State& state, bool formatted) {
  const std::string& text = Text();
  const String wide = Utf8ToString(text);
  const std::string rtf = formatted ? FormattedRtf(text) : std::string();
  const std::string expected = ReplaceInString(text);
  // Rich text's last paragraph mark ends the last line: no empty line follows.
  const std::string windowExpected = formatted ? expected.substr(0, expected.size() - 2) : expected;
  HWND wnd = MakeWindow();
  std::vector<double> ratios, ours, theirs, cpuRatios;
  int round = 0;
  LRESULT matches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LoadText(wnd, wide, rtf);
    state.ResumeTiming();
    double tw = 0, ts = 0, cw = 0, cs = 0;
    std::string replaced;
    const auto window = [&] {
      const double c0 = ThreadSeconds();
      const auto t0 = Clock::now();
      matches = ReplaceInWindow(wnd);
      tw = Seconds(t0);
      cw = ThreadSeconds() - c0;
    };
    const auto plain = [&] {
      const double c0 = ThreadSeconds();
      const auto t0 = Clock::now();
      replaced = ReplaceInString(text);
      benchmark::DoNotOptimize(replaced.data());
      ts = Seconds(t0);
      cs = ThreadSeconds() - c0;
    };
    if (round++ % 2 == 0) {
      window();
      plain();
    } else {
      plain();
      window();
    }
    if (replaced != expected || StringToUtf8(WindowText(wnd)) != windowExpected) {
      state.SkipWithError("the window and the string give different texts");
      break;
    }
    state.SetIterationTime(tw);
    ours.push_back(tw * 1e3);
    theirs.push_back(ts * 1e3);
    ratios.push_back(tw / ts);
    if (cs > 0) cpuRatios.push_back(cw / cs);
  }
  DestroyWindow(wnd);
  if (ratios.empty()) return;
  double mean = 0, var = 0;
  for (double r : ratios) mean += r;
  mean /= static_cast<double>(ratios.size());
  for (double r : ratios) var += (r - mean) * (r - mean);
  const double sd = ratios.size() > 1 ? std::sqrt(var / static_cast<double>(ratios.size() - 1)) : 0.0;
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  std::sort(ratios.begin(), ratios.end());
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["window_ms"] = ours[ours.size() / 2];
  state.counters["string_ms"] = theirs[theirs.size() / 2];
  state.counters["x_string_median"] = ratios[ratios.size() / 2];
  state.counters["x_string_min"] = ratios.front();
  state.counters["x_string_max"] = ratios.back();
  state.counters["x_string_mean"] = mean;
  state.counters["x_string_sd"] = sd;
  if (!cpuRatios.empty()) {
    std::sort(cpuRatios.begin(), cpuRatios.end());
    state.counters["x_string_cpu_median"] = cpuRatios[cpuRatios.size() / 2];
    state.counters["x_string_cpu_min"] = cpuRatios.front();
    state.counters["x_string_cpu_max"] = cpuRatios.back();
  }
  state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK_CAPTURE(BM_ReplaceAllPaired, plain, false)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplaceAllPaired, formatted, true)
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_WindowAlone(benchmark::State& state, bool formatted) {
  const String wide = Utf8ToString(Text());
  const std::string rtf = formatted ? FormattedRtf(Text()) : std::string();
  HWND wnd = MakeWindow();
  for (auto _ : state) {
    state.PauseTiming();
    LoadText(wnd, wide, rtf);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ReplaceInWindow(wnd));
  }
  DestroyWindow(wnd);
  state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK_CAPTURE(BM_WindowAlone, plain, false)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WindowAlone, formatted, true)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StringAlone(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) benchmark::DoNotOptimize(ReplaceInString(text));
  state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_StringAlone)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
