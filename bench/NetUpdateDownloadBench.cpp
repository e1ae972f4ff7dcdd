// Download of a 256 MB file from a loopback HTTP server: the updater's
// transfer (4 KB blocks through a temporary file, progress per block) against
// the curl command-line tool on the same server. The counter "vs_curl" is our
// time divided by curl's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/rtl/UnitRegistry.h"
#include "sky/netupdate/NUpdate.h"
#include "tests/support/LoopbackServer.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileSize = 256u << 20;

struct Setup {
  fs::path dir = fs::temp_directory_path() / ("orv-bench-dl-" + std::to_string(getpid()));
  std::unique_ptr<LoopbackServer> server;
  Setup() {
    fs::create_directories(dir / "www");
    fs::create_directories(dir / "out");
    std::ofstream out(dir / "www" / "big.bin", std::ios::binary);
    std::mt19937_64 rng(1);
    std::vector<std::uint64_t> block(1 << 16);
    for (std::size_t done = 0; done < kFileSize; done += block.size() * 8) {
      for (auto& v : block) v = rng();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    out.close();
    server = std::make_unique<LoopbackServer>("http", (dir / "www").string(), 3600);
  }
  ~Setup() {
    server.reset();
    fs::remove_all(dir);
  }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

double CurlSeconds(Setup& s) {
  const std::string cmd = "curl -s -o '" + (s.dir / "out" / "curl.bin").string() + "' '" + s.server->Url("/big.bin") + "'";
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_DownloadCurlTool(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) {
    const double seconds = CurlSeconds(s);
    if (seconds == 0) state.SkipWithError("curl failed");
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_DownloadUpdater(benchmark::State& state) {
  Setup& s = Shared();
  setenv("TMPDIR", (s.dir / "out").c_str(), 1);
  TNetUpdate nu(nullptr);
  double ours = 0;
  int runs = 0;
  for (auto _ : state) {
    nu.StartConnection();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = nu.URLGetFile(nu.GetHintConnect(), Utf8ToString(s.server->Url("/big.bin")),
                                  Utf8ToString((s.dir / "out").string() + "/"), false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    nu.StopConnection();
    if (!ok) state.SkipWithError("download failed");
    state.SetIterationTime(seconds);
    ours += seconds;
    ++runs;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
  double curl = 0;
  for (int i = 0; i < runs; ++i) curl += CurlSeconds(s);
  if (curl > 0) state.counters["vs_curl"] = ours / curl;
}

}  // namespace

BENCHMARK(BM_DownloadCurlTool)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadUpdater)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  StartUnits();
  benchmark::RunSpecifiedBenchmarks();
  StopUnits();
  benchmark::Shutdown();
  return 0;
}
