// The KLX compressed streams against zlib doing the same work: the same
// 32,767-byte chunks at level 9 through one zlib state reset per chunk,
// written in the same format (total, then each chunk's length and its zlib
// stream), so both sides produce the same bytes; the set-up checks that they
// do. The KLX side works from and into memory streams (growing its output
// as it goes), the zlib side from and into plain blocks with room made in
// advance. Every iteration runs both sides, in alternating order; the
// reported time is the KLX side's, and "ratio" is the KLX time over the zlib
// time of one repetition, summarised as min, median and max over the
// repetitions.
//
// The LZRW streams (mode 0) have no counterpart and are timed alone.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "klx/core/KLXProcs.h"
#include "platform/rtl/Streams.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kInputSize = 10u << 20;
constexpr int kLevel = 9;
constexpr int kRepetitions = 9;

// Text-like data with some noise: words from a small vocabulary, numbers.
const Bytes& Input() {
  static const Bytes data = [] {
    static const char* words[] = {"Kunde ", "Rechnung ", "Artikel ", "Lager ", "Betrag ", "Datum ", "\r\n", "; "};
    std::mt19937 gen(42);
    Bytes d;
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

void PutLE32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetLE32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A block that is not zero-filled, with the bytes used at its front.
struct TBlock {
  explicit TBlock(std::size_t room) : data(new std::uint8_t[room]) {}
  bool Holds(const Bytes& b) const { return size == b.size() && std::equal(b.begin(), b.end(), data.get()); }
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
};

// Room for the largest stream made of `n` bytes.
std::size_t PackRoom(std::size_t n) {
  return 4 + (n + KLXZChunkSize - 1) / KLXZChunkSize * (4 + compressBound(KLXZChunkSize));
}

// The compressed-stream format made with zlib alone, straight into room for
// the largest result.
TBlock ZlibChunksPack(const Bytes& in) {
  const std::size_t bound = compressBound(KLXZChunkSize);
  TBlock out(PackRoom(in.size()));
  z_stream z{};
  deflateInit(&z, kLevel);
  out.size = 4;
  for (std::size_t pos = 0; pos < in.size(); pos += KLXZChunkSize) {
    deflateReset(&z);
    z.next_in = const_cast<Bytef*>(in.data() + pos);
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(KLXZChunkSize, in.size() - pos));
    z.next_out = out.data.get() + out.size + 4;
    z.avail_out = static_cast<uInt>(bound);
    deflate(&z, Z_FINISH);  // compressBound's room takes the whole stream
    PutLE32(out.data.get() + out.size, static_cast<std::uint32_t>(z.total_out));
    out.size += 4 + z.total_out;
  }
  deflateEnd(&z);
  PutLE32(out.data.get(), static_cast<std::uint32_t>(out.size - 4));
  return out;
}

// Straight into room for the whole input, which the bench knows in advance.
TBlock ZlibChunksUnpack(const TBlock& packed) {
  TBlock out(kInputSize);
  z_stream z{};
  inflateInit(&z);
  const std::uint8_t* p = packed.data.get() + 4;
  const std::uint8_t* const end = p + GetLE32(packed.data.get());
  while (p < end) {
    const std::uint32_t len = GetLE32(p);
    p += 4;
    inflateReset(&z);
    z.next_in = const_cast<Bytef*>(p);
    z.avail_in = len;
    z.next_out = out.data.get() + out.size;
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(KLXZChunkSize, kInputSize - out.size));
    inflate(&z, Z_FINISH);
    out.size += z.total_out;
    p += len;
  }
  inflateEnd(&z);
  return out;
}

Bytes StreamBytes(TMemoryStream& s) {
  const auto* p = static_cast<const std::uint8_t*>(s.GetMemory());
  return Bytes(p, p + s.GetSize());
}

void KLXPack(TMemoryStream& src, TMemoryStream& dest, BYTE mode) {
  src.SetPosition(0);
  KLXCompressStream(&src, &dest, static_cast<Integer>(src.GetSize()), mode);
}

void KLXUnpack(TMemoryStream& packed, TMemoryStream& dest, BYTE mode) {
  packed.SetPosition(0);
  KLXDecompressStream(&packed, &dest, mode);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Times `klx` and `zlib` once each per iteration, alternating which goes first.
template <typename Klx, typename Zlib>
void RunPaired(benchmark::State& state, Klx&& klx, Zlib&& zlib) {
  double klxTotal = 0, zlibTotal = 0;
  static unsigned turn = 0;
  for (auto _ : state) {
    const bool klxFirst = turn++ % 2 == 0;
    double klxTime = 0, zlibTime = 0;
    for (int side = 0; side < 2; ++side) {
      const bool runKlx = (side == 0) == klxFirst;
      const auto start = Clock::now();
      if (runKlx) klx();
      else zlib();
      (runKlx ? klxTime : zlibTime) = Seconds(Clock::now() - start);
    }
    state.SetIterationTime(klxTime);
    klxTotal += klxTime;
    zlibTotal += zlibTime;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Input().size()));
  state.counters["ratio"] = klxTotal / zlibTotal;
}

void BM_CompressVersusZlib(benchmark::State& state) {
  const Bytes& in = Input();
  TMemoryStream src;
  src.WriteBuffer(in.data(), static_cast<Integer>(in.size()));
  {
    TMemoryStream packed;
    KLXPack(src, packed, 1);
    if (!ZlibChunksPack(in).Holds(StreamBytes(packed))) {
      state.SkipWithError("the KLX stream and zlib's chunks differ");
      return;
    }
  }
  RunPaired(
      state,
      [&] {
        TMemoryStream packed;
        KLXPack(src, packed, 1);
        benchmark::DoNotOptimize(packed.GetMemory());
      },
      [&] {
        TBlock packed = ZlibChunksPack(in);
        benchmark::DoNotOptimize(packed.data.get());
      });
}

void BM_DecompressVersusZlib(benchmark::State& state) {
  const Bytes& in = Input();
  TMemoryStream src, packed;
  src.WriteBuffer(in.data(), static_cast<Integer>(in.size()));
  KLXPack(src, packed, 1);
  const Bytes packedBytes = StreamBytes(packed);
  TBlock packedBlock(packedBytes.size());
  std::copy(packedBytes.begin(), packedBytes.end(), packedBlock.data.get());
  packedBlock.size = packedBytes.size();
  {
    TMemoryStream out;
    KLXUnpack(packed, out, 1);
    if (StreamBytes(out) != in || !ZlibChunksUnpack(packedBlock).Holds(in)) {
      state.SkipWithError("a decoded stream differs from the input");
      return;
    }
  }
  RunPaired(
      state,
      [&] {
        TMemoryStream out;
        KLXUnpack(packed, out, 1);
        benchmark::DoNotOptimize(out.GetMemory());
      },
      [&] {
        TBlock out = ZlibChunksUnpack(packedBlock);
        benchmark::DoNotOptimize(out.data.get());
      });
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

BENCHMARK(BM_CompressVersusZlib)
    ->UseManualTime()
    ->Iterations(2)
    ->Repetitions(kRepetitions)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressVersusZlib)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(kRepetitions)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max)
    ->Unit(benchmark::kMillisecond);

void BM_KLXLZStream(benchmark::State& state) {
  const Bytes& in = Input();
  TMemoryStream src, packed;
  src.WriteBuffer(in.data(), static_cast<Integer>(in.size()));
  KLXPack(src, packed, 0);
  const bool compress = state.range(0) == 1;
  for (auto _ : state) {
    TMemoryStream out;
    if (compress) KLXPack(src, out, 0);
    else KLXUnpack(packed, out, 0);
    benchmark::DoNotOptimize(out.GetMemory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["packed"] = static_cast<double>(packed.GetSize()) / static_cast<double>(in.size());
}
BENCHMARK(BM_KLXLZStream)->ArgName("compress")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
