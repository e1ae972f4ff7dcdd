// The run of a benchmark program: the platform's units are started around
// the benchmarks, and windows stay off the screen (headless back end) unless
// ORV_BACKEND asks for another. `AfterRun` runs after the benchmarks, while
// the units are still up (for releasing what the compared library holds).
#pragma once
#include <functional>

namespace benchmark {
class BenchmarkReporter;
}

int RunBenchmarks(int argc, char **argv, const std::function<void()> &AfterRun = {},
                  benchmark::BenchmarkReporter *Reporter = nullptr);
