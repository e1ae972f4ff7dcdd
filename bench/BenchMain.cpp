/*
 * Runs the registered benchmarks between StartUnits and StopUnits, and always returns 0.
 */
#include "bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/rtl/UnitRegistry.h"

int RunBenchmarks(int argc, char **argv, const std::function<void()> &AfterRun,
                  benchmark::BenchmarkReporter *Reporter) {
  // The overwrite flag 0 keeps a value already in the environment.
  setenv("ORV_BACKEND", "headless", 0);
  benchmark::Initialize(&argc, argv);
  StartUnits();
  benchmark::RunSpecifiedBenchmarks(Reporter);
  if (AfterRun) AfterRun();
  benchmark::Shutdown();
  StopUnits();
  return 0;
}
