// Ratios of two benchmarks of one run: a reporter that keeps the time of
// every repetition, real and processor time ("cpu <name>": the wall time of
// a loaded machine is mostly waiting for a processor), and prints mean
// against mean with the spread of both.
#pragma once
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      FTimes[r.benchmark_name()].push_back(r.GetAdjustedRealTime());
      FTimes["cpu " + r.benchmark_name()].push_back(r.GetAdjustedCPUTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // a / b, each mean time divided by its count (pixels, nodes...) first.
  void Ratio(const char* what, const std::string& a, double countA, const std::string& b, double countB) {
    if (!FTimes.count(a) || !FTimes.count(b)) return;
    const auto [ma, sa] = Stats(FTimes[a]);
    const auto [mb, sb] = Stats(FTimes[b]);
    if (ma <= 0 || mb <= 0) return;
    const double ratio = (ma / countA) / (mb / countB);
    const double spread = ratio * std::sqrt((sa / ma) * (sa / ma) + (sb / mb) * (sb / mb));
    std::printf("ratio %-52s %6.2f +- %.2f (%zu / %zu runs)\n", what, ratio, spread, FTimes[a].size(),
                FTimes[b].size());
  }
  void Ratio(const char* what, const std::string& a, const std::string& b) { Ratio(what, a, 1, b, 1); }

 private:
  static std::pair<double, double> Stats(const std::vector<double>& v) {
    double mean = 0, var = 0;
    for (double x : v) mean += x;
    mean /= static_cast<double>(v.size());
    for (double x : v) var += (x - mean) * (x - mean);
    return {mean, v.size() > 1 ? std::sqrt(var / static_cast<double>(v.size() - 1)) : 0.0};
  }
  std::map<std::string, std::vector<double>> FTimes;
};

// The middle value of paired rounds (the upper middle of an even count).
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The ratios of paired rounds as counters: <name>_median, <name>_min and <name>_max.
inline void ReportRatios(benchmark::State& state, const std::string& name, const std::vector<double>& ratios) {
  if (ratios.empty()) return;
  state.counters[name + "_median"] = Median(ratios);
  state.counters[name + "_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters[name + "_max"] = *std::max_element(ratios.begin(), ratios.end());
}

// The process's peak resident memory so far, in MiB.
inline double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}
