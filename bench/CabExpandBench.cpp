// Expansion of a 100 MB cabinet (several files, compressed) by the updater's
// extraction against the cabextract tool. The counter "vs_cabextract" is our
// time divided by cabextract's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "sky/netupdate/cabfdi.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTotalSize = 100u << 20;
constexpr int kFiles = 10;

struct Setup {
  fs::path dir = fs::temp_directory_path() / ("orv-bench-cab-" + std::to_string(getpid()));
  Setup() {
    fs::create_directories(dir / "src" / "sub");
    // Half text-like (compressible), half random: a mix like program files.
    std::mt19937 rng(3);
    std::string names;
    for (int f = 0; f < kFiles; ++f) {
      const std::string name = (f % 2 ? "sub/file" : "file") + std::to_string(f) + ".bin";
      std::ofstream out(dir / "src" / name, std::ios::binary);
      std::string block(1 << 20, '\0');
      for (std::size_t done = 0; done < kTotalSize / kFiles; done += block.size()) {
        for (std::size_t i = 0; i < block.size(); ++i)
          block[i] = (f % 2) ? static_cast<char>(rng()) : "update line of text\n"[i % 20];
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
      names += " " + name;
    }
    const std::string cmd = "cd '" + (dir / "src").string() + "' && gcab -c -z '" + (dir / "big.cab").string() + "'" +
                            names + " > /dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("gcab failed");
  }
  ~Setup() { fs::remove_all(dir); }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

double CabextractSeconds(Setup& s) {
  fs::remove_all(s.dir / "ref");
  const std::string cmd =
      "cabextract -q -d '" + (s.dir / "ref").string() + "' '" + (s.dir / "big.cab").string() + "' > /dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CabextractTool(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) state.SetIterationTime(CabextractSeconds(s));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalSize));
}

void BM_ExtractCabinet(benchmark::State& state) {
  Setup& s = Shared();
  double ours = 0;
  int runs = 0;
  for (auto _ : state) {
    fs::remove_all(s.dir / "out");
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = ExtractCabinet(Utf8ToString((s.dir / "big.cab").string()), Utf8ToString((s.dir / "out").string()));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) state.SkipWithError("extraction failed");
    state.SetIterationTime(seconds);
    ours += seconds;
    ++runs;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalSize));
  double ref = 0;
  for (int i = 0; i < runs; ++i) ref += CabextractSeconds(s);
  if (ref > 0) state.counters["vs_cabextract"] = ours / ref;
}

}  // namespace

BENCHMARK(BM_CabextractTool)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractCabinet)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
