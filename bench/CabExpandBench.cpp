// Expansion of a 100 MB cabinet of compressible text (ten files in two
// folders) by the updater's extraction against the cabextract tool, process
// against process: bench_cab_extract and `cabextract -q -d FOLDER CABINET`,
// each started directly as a whole program that writes into a folder of its
// own, alternately (A B, then B A, so neither side always runs second). A
// first pair warms the page cache and is not counted.
//
//   bench_cab_expand [PAIRS]   (default 7)
//
// The cabinet is made by gcab with MSZIP compression. LZX cabinets are not
// measured: no program installed here writes them (gcab writes stored and
// MSZIP folders only). Prints every pair, then minimum, median and maximum of
// both sides' time and peak memory and of the ratios ours / cabextract's of
// time and of processor time (user and system, which other load moves less).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ProcessRun.h"

namespace fs = std::filesystem;
using namespace orv::bench;

namespace {

constexpr std::uintmax_t kTotalSize = 100u << 20;
constexpr int kFiles = 10;
constexpr int kDefaultPairs = 7;

// Lines of words that vary, so the text compresses as text does rather than
// as one repeated line.
void WriteText(const fs::path& path, std::uintmax_t size, unsigned seed) {
  static const char* const kWords[] = {"update", "component", "folder",  "version", "target", "cabinet",
                                       "Datei",  "Eintrag",   "Konfig",  "server",  "table",  "record",
                                       "value",  "program",   "library", "status",  "line",   "text"};
  std::ofstream out(path, std::ios::binary);
  std::string line;
  unsigned x = seed * 2654435761u + 1;
  for (std::uintmax_t done = 0, n = 0; done < size; done += line.size(), ++n) {
    line = std::to_string(n) + ":";
    for (int w = 0; w < 9; ++w) {
      x = x * 1103515245u + 12345u;
      line += ' ';
      line += kWords[(x >> 16) % (sizeof kWords / sizeof kWords[0])];
    }
    line += '\n';
    out << line;
  }
}

std::uintmax_t FolderBytes(const fs::path& dir) {
  std::uintmax_t total = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) total += e.file_size();
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultPairs;
  const fs::path dir = fs::temp_directory_path() / ("orv-bench-cab-" + std::to_string(getpid()));
  fs::create_directories(dir / "src" / "sub");
  std::string names;
  for (int f = 0; f < kFiles; ++f) {
    const std::string name = (f % 2 ? "sub/file" : "file") + std::to_string(f) + ".txt";
    WriteText(dir / "src" / name, kTotalSize / kFiles, static_cast<unsigned>(f));
    names += " " + name;
  }
  const fs::path cab = dir / "text.cab";
  const std::string make = "cd '" + (dir / "src").string() + "' && gcab -c -z '" + cab.string() + "'" + names;
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "gcab failed\n");
    fs::remove_all(dir);
    return 1;
  }
  const std::uintmax_t original = FolderBytes(dir / "src");
  std::printf("cabinet: MSZIP, %d files, %.1f MB of text in %.1f MB\n", kFiles, original / 1048576.0,
              fs::file_size(cab) / 1048576.0);
  std::printf("LZX: not measured, no program here writes LZX cabinets\n\n");

  const fs::path ours = dir / "ours";
  const fs::path peers = dir / "peer";
  auto runOurs = [&] {
    fs::remove_all(ours);
    fs::create_directories(ours);
    TProcessRun r = RunProcess({ORV_CAB_PROGRAM, cab.string(), ours.string()});
    if (FolderBytes(ours) != original) r.Seconds = -1;
    return r;
  };
  auto runPeer = [&] {
    fs::remove_all(peers);
    TProcessRun r = RunProcess({"cabextract", "-q", "-d", peers.string(), cab.string()});
    if (FolderBytes(peers) != original) r.Seconds = -1;
    return r;
  };

  int result = 0;
  std::vector<double> ta, tb, ratio, ma, mb, cpu;
  std::printf("pair   ours (s)  cabextract (s)   ours/cabextract   ours (MiB)  cabextract (MiB)\n");
  for (int i = 0; i <= pairs; ++i) {
    TProcessRun a, b;
    if (i % 2 == 0) {
      a = runOurs();
      b = runPeer();
    } else {
      b = runPeer();
      a = runOurs();
    }
    if (a.Seconds < 0 || b.Seconds < 0) {
      std::fprintf(stderr, "an extraction failed or gave other files\n");
      result = 1;
      break;
    }
    if (i == 0) continue;  // warm-up
    ta.push_back(a.Seconds);
    tb.push_back(b.Seconds);
    ratio.push_back(a.Seconds / b.Seconds);
    ma.push_back(a.PeakMiB);
    mb.push_back(b.PeakMiB);
    if (b.CpuSeconds > 0) cpu.push_back(a.CpuSeconds / b.CpuSeconds);
    std::printf("%4d   %8.3f  %14.3f   %15.3f   %10.1f  %16.1f\n", i, a.Seconds, b.Seconds, a.Seconds / b.Seconds,
                a.PeakMiB, b.PeakMiB);
  }
  if (result == 0) {
    const TSpread sa = SpreadOf(ta), sb = SpreadOf(tb), sr = SpreadOf(ratio), pa = SpreadOf(ma), pb = SpreadOf(mb);
    std::printf("\n%d pairs                    min     median        max\n", pairs);
    std::printf("ours (s)               %9.3f  %9.3f  %9.3f\n", sa.Min, sa.Median, sa.Max);
    std::printf("cabextract (s)         %9.3f  %9.3f  %9.3f\n", sb.Min, sb.Median, sb.Max);
    std::printf("ours / cabextract      %9.3f  %9.3f  %9.3f\n", sr.Min, sr.Median, sr.Max);
    std::printf("ours peak (MiB)        %9.1f  %9.1f  %9.1f\n", pa.Min, pa.Median, pa.Max);
    std::printf("cabextract peak (MiB)  %9.1f  %9.1f  %9.1f\n", pb.Min, pb.Median, pb.Max);
    const TSpread sc = SpreadOf(cpu);
    std::printf("cpu ours / cabextract  %9.3f  %9.3f  %9.3f\n", sc.Min, sc.Median, sc.Max);
  }
  fs::remove_all(dir);
  return result;
}
