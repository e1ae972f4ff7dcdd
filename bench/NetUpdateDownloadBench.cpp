// Download of a 256 MB file from a loopback HTTP server, process against
// process: bench_netupdate_fetch (the updater's transfer, which starts the
// transfer program) and the curl tool (`curl -s -o FILE URL`), each started
// directly as a whole program that fetches the same file from the same
// server and writes it into the same folder. Beside them runs the floor, a
// plain C program that downloads through libcurl into a file
// (curl_download_floor.c): no program through that library takes less. The
// sides take turns, and the side that goes first changes from round to round
// (A B C, B C A, C A B, ...), so none always follows another's writes. Each
// run is timed from its start to its end; a first round warms the server and
// the page cache and is not counted.
//
//   bench_netupdate_download [ROUNDS]   (default 7)
//
// Prints every round, then minimum, median and maximum of both sides' time and
// peak memory and of the ratios ours / curl's, also of the processor time
// (user and system), which other load on the machine moves less. Our peak
// memory is the sum of the peaks of the two programs of ours, which run at
// the same time; the larger of them is shown beside it. The load average
// before and after the run is printed with the figures.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/ProcessRun.h"
#include "tests/support/LoopbackServer.h"

namespace fs = std::filesystem;
using namespace orv::bench;

namespace {

constexpr std::uintmax_t kFileSize = 256u << 20;
constexpr int kDefaultPairs = 7;

std::string LoadAverage() {
  double load[3] = {};
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // The fetch program's transfer runs in the build's transfer program.
  setenv("ORV_TRANSFER_PROGRAM", ORV_TRANSFER_PROGRAM, 1);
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
    const fs::path floors = dir / "out" / "floor.bin";
    const fs::path peaks = dir / "peaks.txt";
    // The fetch program's peak, the transfer program's, and their sum (MiB).
    double selfMiB = 0, childMiB = 0;
    auto runOurs = [&] {
      fs::remove(ours);
      fs::remove(peaks);
      TProcessRun r = RunProcess({ORV_FETCH_PROGRAM, url, (dir / "out").string(), peaks.string()});
      std::error_code ec;
      if (fs::file_size(ours, ec) != kFileSize) r.Seconds = -1;
      long self = 0, child = 0;
      std::ifstream in(peaks);
      if (!(in >> self >> child)) r.Seconds = -1;
      selfMiB = static_cast<double>(self) / 1024.0;
      childMiB = static_cast<double>(child) / 1024.0;
      r.PeakMiB = selfMiB + childMiB;
      return r;
    };
    auto runCurl = [&] {
      fs::remove(curls);
      TProcessRun r = RunProcess({"curl", "-s", "-o", curls.string(), url});
      std::error_code ec;
      if (fs::file_size(curls, ec) != kFileSize) r.Seconds = -1;
      return r;
    };
    auto runFloor = [&] {
      fs::remove(floors);
      TProcessRun r = RunProcess({ORV_FLOOR_PROGRAM, url, floors.string()});
      std::error_code ec;
      if (fs::file_size(floors, ec) != kFileSize) r.Seconds = -1;
      return r;
    };
    std::vector<double> a, b, ratio, peakA, peakB, peakRatio, cpuRatio, largest, c, peakC, peakFloorRatio;
    const std::string loadBefore = LoadAverage();
    std::printf("pair   ours (s)   curl (s)  floor (s)   ours/curl   ours (MiB) = fetch + transfer   curl (MiB)"
                "   floor (MiB)\n");
    for (int i = 0; i <= pairs && result == 0; ++i) {
      TProcessRun ra, rb, rc;
      for (int k = 0; k < 3; ++k) {
        switch ((i + k) % 3) {
          case 0: ra = runOurs(); break;
          case 1: rb = runCurl(); break;
          default: rc = runFloor(); break;
        }
      }
      const double ta = ra.Seconds, tb = rb.Seconds;
      if (ta < 0 || tb < 0 || rc.Seconds < 0) {
        std::fprintf(stderr, "a download failed\n");
        result = 1;
        break;
      }
      if (i == 0) continue;  // warm-up
      a.push_back(ta);
      b.push_back(tb);
      ratio.push_back(ta / tb);
      peakA.push_back(ra.PeakMiB);
      peakB.push_back(rb.PeakMiB);
      peakRatio.push_back(ra.PeakMiB / rb.PeakMiB);
      c.push_back(rc.Seconds);
      peakC.push_back(rc.PeakMiB);
      peakFloorRatio.push_back(ra.PeakMiB / rc.PeakMiB);
      largest.push_back(std::max(selfMiB, childMiB));
      if (rb.CpuSeconds > 0) cpuRatio.push_back(ra.CpuSeconds / rb.CpuSeconds);
      std::printf("%4d   %8.3f   %8.3f   %8.3f   %9.3f   %10.1f = %5.1f + %8.1f   %10.1f   %11.1f\n", i, ta, tb,
                  rc.Seconds, ta / tb, ra.PeakMiB, selfMiB, childMiB, rb.PeakMiB, rc.PeakMiB);
    }
    if (result == 0) {
      const double mb = static_cast<double>(kFileSize) / (1 << 20);
      const TSpread sa = SpreadOf(a), sb = SpreadOf(b), sr = SpreadOf(ratio);
      const TSpread pa = SpreadOf(peakA), pb = SpreadOf(peakB), pr = SpreadOf(peakRatio);
      std::printf("\n%d rounds of %.0f MB        min     median        max\n", pairs, mb);
      std::printf("ours (s)            %9.3f  %9.3f  %9.3f\n", sa.Min, sa.Median, sa.Max);
      std::printf("curl (s)            %9.3f  %9.3f  %9.3f\n", sb.Min, sb.Median, sb.Max);
      std::printf("ours (MB/s)         %9.1f  %9.1f  %9.1f\n", mb / sa.Max, mb / sa.Median, mb / sa.Min);
      std::printf("curl (MB/s)         %9.1f  %9.1f  %9.1f\n", mb / sb.Max, mb / sb.Median, mb / sb.Min);
      std::printf("ours / curl         %9.3f  %9.3f  %9.3f\n", sr.Min, sr.Median, sr.Max);
      std::printf("ours peak (MiB)     %9.1f  %9.1f  %9.1f\n", pa.Min, pa.Median, pa.Max);
      std::printf("curl peak (MiB)     %9.1f  %9.1f  %9.1f\n", pb.Min, pb.Median, pb.Max);
      std::printf("peak ours / curl    %9.3f  %9.3f  %9.3f\n", pr.Min, pr.Median, pr.Max);
      const TSpread sc = SpreadOf(c), pc = SpreadOf(peakC), pf = SpreadOf(peakFloorRatio);
      std::printf("floor (s)           %9.3f  %9.3f  %9.3f\n", sc.Min, sc.Median, sc.Max);
      std::printf("floor peak (MiB)    %9.1f  %9.1f  %9.1f\n", pc.Min, pc.Median, pc.Max);
      std::printf("peak ours / floor   %9.3f  %9.3f  %9.3f\n", pf.Min, pf.Median, pf.Max);
      const TSpread pl = SpreadOf(largest);
      std::printf("largest of ours     %9.1f  %9.1f  %9.1f\n", pl.Min, pl.Median, pl.Max);
      const TSpread cr = SpreadOf(cpuRatio);
      std::printf("cpu ours / curl     %9.3f  %9.3f  %9.3f\n", cr.Min, cr.Median, cr.Max);
      std::printf("load average before %s, after %s\n", loadBefore.c_str(), LoadAverage().c_str());
    }
  }
  fs::remove_all(dir);
  return result;
}
