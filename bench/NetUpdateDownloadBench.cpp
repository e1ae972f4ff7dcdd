// Download of a 256 MB file from a loopback HTTP server, process against
// process: bench_netupdate_fetch (the updater's transfer) and the curl tool
// (`curl -s -o FILE URL`), each started directly as a whole program that
// writes the file into the same folder, alternately A B A B. Each run is
// timed from its start to its end; a first pair warms the server and the
// page cache and is not counted.
//
//   bench_netupdate_download [PAIRS]   (default 7)
//
// Prints every pair, then minimum, median and maximum of both sides and of
// the ratio ours / curl's.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/LoopbackServer.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr std::uintmax_t kFileSize = 256u << 20;
constexpr int kDefaultPairs = 7;

// Runs a program to its end; the seconds it took, or -1 when it failed.
double Timed(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

struct Spread {
  double min, median, max;
};

Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {v.front(), median, v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultPairs;
  const fs::path dir = fs::temp_directory_path() / ("orv-bench-dl-" + std::to_string(getpid()));
  fs::create_directories(dir / "www");
  fs::create_directories(dir / "out");
  {
    std::ofstream out(dir / "www" / "big.bin", std::ios::binary);
    std::mt19937_64 rng(1);
    std::vector<std::uint64_t> block(1 << 16);
    for (std::uintmax_t done = 0; done < kFileSize; done += block.size() * 8) {
      for (auto& v : block) v = rng();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  int result = 0;
  {
    LoopbackServer server("http", (dir / "www").string(), 3600);
    const std::string url = server.Url("/big.bin");
    const fs::path ours = dir / "out" / "big.bin";
    const fs::path curls = dir / "out" / "curl.bin";
    auto runOurs = [&] {
      fs::remove(ours);
      const double t = Timed({ORV_FETCH_PROGRAM, url, (dir / "out").string()});
      std::error_code ec;
      return t >= 0 && fs::file_size(ours, ec) == kFileSize ? t : -1;
    };
    auto runCurl = [&] {
      fs::remove(curls);
      const double t = Timed({"curl", "-s", "-o", curls.string(), url});
      std::error_code ec;
      return t >= 0 && fs::file_size(curls, ec) == kFileSize ? t : -1;
    };
    std::vector<double> a, b, ratio;
    std::printf("pair   ours (s)   curl (s)   ours/curl\n");
    for (int i = 0; i <= pairs && result == 0; ++i) {
      const double ta = runOurs();
      const double tb = runCurl();
      if (ta < 0 || tb < 0) {
        std::fprintf(stderr, "a download failed\n");
        result = 1;
        break;
      }
      if (i == 0) continue;  // warm-up
      a.push_back(ta);
      b.push_back(tb);
      ratio.push_back(ta / tb);
      std::printf("%4d   %8.3f   %8.3f   %9.3f\n", i, ta, tb, ta / tb);
    }
    if (result == 0) {
      const double mb = static_cast<double>(kFileSize) / (1 << 20);
      const Spread sa = SpreadOf(a), sb = SpreadOf(b), sr = SpreadOf(ratio);
      std::printf("\n%d pairs of %.0f MB         min     median        max\n", pairs, mb);
      std::printf("ours (s)            %9.3f  %9.3f  %9.3f\n", sa.min, sa.median, sa.max);
      std::printf("curl (s)            %9.3f  %9.3f  %9.3f\n", sb.min, sb.median, sb.max);
      std::printf("ours (MB/s)         %9.1f  %9.1f  %9.1f\n", mb / sa.max, mb / sa.median, mb / sa.min);
      std::printf("curl (MB/s)         %9.1f  %9.1f  %9.1f\n", mb / sb.max, mb / sb.median, mb / sb.min);
      std::printf("ours / curl         %9.3f  %9.3f  %9.3f\n", sr.min, sr.median, sr.max);
    }
  }
  fs::remove_all(dir);
  return result;
}
