// The KLX compressed-stream routines against plain zlib at level 9 on the same
// 10 MB input.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "klx/core/KLXProcs.h"
#include "platform/rtl/Streams.h"

namespace {

constexpr std::size_t kInputSize = 10u << 20;

// Text-like data with some noise: words from a small vocabulary, numbers.
const std::vector<std::uint8_t>& Input() {
  static const std::vector<std::uint8_t> data = [] {
    static const char* words[] = {"Kunde ", "Rechnung ", "Artikel ", "Lager ", "Betrag ", "Datum ", "\r\n", "; "};
    std::mt19937 gen(42);
    std::vector<std::uint8_t> d;
    d.reserve(kInputSize);
    while (d.size() < kInputSize) {
      const char* w = words[gen() % 8];
      while (*w && d.size() < kInputSize) d.push_back(static_cast<std::uint8_t>(*w++));
      if (gen() % 3 == 0 && d.size() < kInputSize) d.push_back(static_cast<std::uint8_t>('0' + gen() % 10));
    }
    return d;
  }();
  return data;
}

void BM_KLXCompressStream(benchmark::State& state) {
  const auto& in = Input();
  const BYTE mode = static_cast<BYTE>(state.range(0));
  TMemoryStream src;
  src.WriteBuffer(in.data(), static_cast<Integer>(in.size()));
  Int64 packedSize = 0;
  for (auto _ : state) {
    TMemoryStream dest;
    src.SetPosition(0);
    KLXCompressStream(&src, &dest, static_cast<Integer>(in.size()), mode);
    packedSize = dest.GetSize();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["ratio"] = static_cast<double>(packedSize) / static_cast<double>(in.size());
}
BENCHMARK(BM_KLXCompressStream)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PlainZlibLevel9(benchmark::State& state) {
  const auto& in = Input();
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(in.size())));
  uLongf packed = 0;
  for (auto _ : state) {
    packed = static_cast<uLongf>(out.size());
    compress2(out.data(), &packed, in.data(), static_cast<uLong>(in.size()), 9);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(in.size());
}
BENCHMARK(BM_PlainZlibLevel9)->Unit(benchmark::kMillisecond);

void BM_KLXDecompressStream(benchmark::State& state) {
  const auto& in = Input();
  const BYTE mode = static_cast<BYTE>(state.range(0));
  TMemoryStream src, packed;
  src.WriteBuffer(in.data(), static_cast<Integer>(in.size()));
  src.SetPosition(0);
  KLXCompressStream(&src, &packed, static_cast<Integer>(in.size()), mode);
  for (auto _ : state) {
    TMemoryStream dest;
    packed.SetPosition(0);
    KLXDecompressStream(&packed, &dest, mode);
    benchmark::DoNotOptimize(dest.GetMemory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_KLXDecompressStream)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PlainZlibInflate(benchmark::State& state) {
  const auto& in = Input();
  std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(in.size())));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  compress2(packed.data(), &packedSize, in.data(), static_cast<uLong>(in.size()), 9);
  std::vector<std::uint8_t> out(in.size());
  for (auto _ : state) {
    uLongf outSize = static_cast<uLongf>(out.size());
    uncompress(out.data(), &outSize, packed.data(), packedSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_PlainZlibInflate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
