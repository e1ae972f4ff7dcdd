// Block and stream compression of the KLX runtime: the LZRW block coder, zlib
// buffers at level 9, and the chunked compressed-stream format.
//
// Readers trust nothing they read: block and chunk lengths are checked against
// the room the format allows, and every expansion is bounded by its output
// buffer, so damaged or truncated data raises instead of overrunning memory.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "klx/core/KLXProcs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

// LZRW block format.
constexpr std::uint8_t kLZCompressed = 0x40;
constexpr std::uint8_t kLZStored = 0x80;
constexpr int kLZHeaderSize = 3;  // kind byte and the first control word
constexpr int kLZHashSize = 4096;
constexpr std::uint16_t kLZHashEmpty = 0xFFFF;
constexpr unsigned kLZHashFactor = 40543;
constexpr int kLZItemsPerControl = 16;
constexpr int kLZMaxOffset = 4095;
constexpr int kLZMinMatch = 3;
constexpr int kLZMaxMatch = 18;
constexpr int kLZMinRun = 16;
constexpr int kLZMaxRun = 4095;

// zlib buffers grow in steps of this many bytes.
constexpr int kZGrowStep = 256;
constexpr int kZLevel = 9;

[[noreturn]] void DamagedData(const char16_t* what) { throw EReadError(String(u"Damaged compressed data: ") + what); }

unsigned LZHash(const std::uint8_t* s, int x, int n) {
  // The last two positions hash with zero bytes past the end of the source.
  const unsigned b0 = s[x];
  const unsigned b1 = x + 1 < n ? s[x + 1] : 0;
  const unsigned b2 = x + 2 < n ? s[x + 2] : 0;
  return (((((b0 << 4) ^ b1) << 4) ^ b2) * kLZHashFactor >> 4) & (kLZHashSize - 1);
}

int RoundUp(int v, int step) { return (v + step - 1) / step * step; }

[[noreturn]] void CompressionError(int status) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", status);
  throw Exception(u"Compression error " + AnsiToString(buf));
}

void WriteLE32(TStream* s, std::uint32_t v) {
  const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  s->WriteBuffer(b, 4);
}

std::uint32_t ReadLE32(TStream* s) {
  std::uint8_t b[4];
  if (s->Read(b, 4) != 4) DamagedData(u"stream ends inside a length");
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

}  // namespace

WORD KLXLZCompress(const void* source, void* dest, WORD count) {
  const auto* s = static_cast<const std::uint8_t*>(source);
  auto* d = static_cast<std::uint8_t*>(dest);
  const int n = count;
  if (n > KLXLZMaxSource) throw ERangeError(u"LZRW block source too long");
  std::vector<std::uint16_t> hash(kLZHashSize, kLZHashEmpty);

  d[0] = kLZCompressed;
  int controlPos = 1;
  int out = kLZHeaderSize;
  int items = 0;
  unsigned control = 0;
  int x = 0;
  while (x < n && out <= n) {
    if (items == kLZItemsPerControl) {
      d[controlPos] = std::uint8_t(control >> 8);
      d[controlPos + 1] = std::uint8_t(control);
      controlPos = out;
      out += 2;
      items = 0;
      control = 0;
    }
    int run = 1;
    while (run < kLZMaxRun && x + run < n && s[x + run] == s[x]) ++run;
    if (run >= kLZMinRun) {
      const int extra = run - kLZMinRun;
      d[out++] = 0;
      d[out++] = std::uint8_t(extra >> 8);
      d[out++] = std::uint8_t(extra);
      d[out++] = s[x];
      x += run;
      control = control << 1 | 1;
    } else {
      const unsigned h = LZHash(s, x, n);
      const int candidate = hash[h];
      hash[h] = static_cast<std::uint16_t>(x);
      int len = 0;
      if (candidate != kLZHashEmpty && x - candidate <= kLZMaxOffset)
        while (len < kLZMaxMatch && x + len < n && s[x + len] == s[candidate + len]) ++len;
      if (len >= kLZMinMatch) {
        const int offset = x - candidate;
        d[out++] = std::uint8_t(offset >> 4);
        d[out++] = std::uint8_t((offset & 15) << 4 | (len - kLZMinMatch));
        x += len;
        control = control << 1 | 1;
      } else {
        d[out++] = s[x++];
        control <<= 1;
      }
    }
    ++items;
  }
  control = (control << (kLZItemsPerControl - items)) & 0xFFFF;
  d[controlPos] = std::uint8_t(control >> 8);
  d[controlPos + 1] = std::uint8_t(control);
  if (out > n) {
    d[0] = kLZStored;
    if (n > 0) std::memcpy(d + 1, s, n);
    return static_cast<WORD>(n + 1);
  }
  return static_cast<WORD>(out);
}

int KLXLZDecompress(const void* source, void* dest, WORD blockLen, int destCapacity) {
  const auto* b = static_cast<const std::uint8_t*>(source);
  auto* d = static_cast<std::uint8_t*>(dest);
  const int m = blockLen;
  if (m < 1) DamagedData(u"empty block");
  if (b[0] == kLZStored) {
    if (m - 1 > destCapacity) DamagedData(u"block larger than its room");
    if (m > 1) std::memcpy(d, b + 1, m - 1);
    return m - 1;
  }
  if (b[0] != kLZCompressed || m < kLZHeaderSize) DamagedData(u"unknown block kind");
  unsigned control = unsigned(b[1]) << 8 | b[2];
  int pos = kLZHeaderSize;
  int items = 0;
  int o = 0;
  while (pos < m) {
    if (items == kLZItemsPerControl) {
      if (pos + 2 > m) DamagedData(u"block ends inside a control word");
      control = unsigned(b[pos]) << 8 | b[pos + 1];
      pos += 2;
      items = 0;
      if (pos >= m) break;
    }
    const bool coded = control & 0x8000;
    control = (control << 1) & 0xFFFF;
    ++items;
    if (!coded) {
      if (o >= destCapacity) DamagedData(u"block expands beyond its room");
      d[o++] = b[pos++];
      continue;
    }
    if (pos + 2 > m) DamagedData(u"block ends inside an item");
    const int offset = b[pos] * 16 + (b[pos + 1] >> 4);
    if (offset == 0) {
      if (pos + 4 > m) DamagedData(u"block ends inside a run");
      const int len = b[pos + 1] * 256 + b[pos + 2] + kLZMinRun;
      if (len > destCapacity - o) DamagedData(u"block expands beyond its room");
      std::memset(d + o, b[pos + 3], len);
      o += len;
      pos += 4;
    } else {
      const int len = (b[pos + 1] & 15) + kLZMinMatch;
      if (offset > o) DamagedData(u"copy reaches before the start");
      if (len > destCapacity - o) DamagedData(u"block expands beyond its room");
      for (int i = 0; i < len; ++i, ++o) d[o] = d[o - offset];  // overlapping copies repeat the pattern
      pos += 2;
    }
  }
  return o;
}

namespace {

// Makes `work` hold at least `room` bytes. The buffer never shrinks between
// buffers of a run, so only bytes it never held are zero-filled.
std::uint8_t* WorkRoom(std::vector<std::uint8_t>& work, std::size_t room) {
  if (work.size() < room) work.resize(room);
  return work.data();
}

// One zlib state for a run of buffers: a stream of chunks packs or unpacks
// every chunk through the same state, reset in between, instead of setting
// one up and tearing it down per chunk.
class TZPacker {
 public:
  TZPacker() {
    const int status = deflateInit(&FZ, kZLevel);
    if (status != Z_OK) CompressionError(status);
  }
  ~TZPacker() { deflateEnd(&FZ); }
  TZPacker(const TZPacker&) = delete;
  TZPacker& operator=(const TZPacker&) = delete;

  // Packs to the front of `work`, which grows as needed; answers the length.
  Integer Pack(const void* source, Integer count, std::vector<std::uint8_t>& work) {
    int status = deflateReset(&FZ);
    if (status != Z_OK) CompressionError(status);
    FZ.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    FZ.avail_in = static_cast<uInt>(count);
    std::size_t room = static_cast<std::size_t>(RoundUp(count + count / 10 + 12, kZGrowStep));
    for (;;) {
      const std::size_t done = FZ.total_out;
      FZ.next_out = WorkRoom(work, room) + done;
      FZ.avail_out = static_cast<uInt>(room - done);
      status = deflate(&FZ, Z_FINISH);
      if (status == Z_STREAM_END) return static_cast<Integer>(FZ.total_out);
      // Short of the end, deflate has filled the room it had: give it more.
      if (status != Z_OK || FZ.avail_out != 0) CompressionError(status == Z_OK ? Z_BUF_ERROR : status);
      room += kZGrowStep;
    }
  }

 private:
  z_stream FZ{};
};

// Every status but progress ends a decode with an error: a stream cut short,
// one that asks for a preset dictionary (which no chunk has) and damaged data
// can neither loop nor grow the output.
class TZUnpacker {
 public:
  TZUnpacker() {
    const int status = inflateInit(&FZ);
    if (status != Z_OK) CompressionError(status);
  }
  ~TZUnpacker() { inflateEnd(&FZ); }
  TZUnpacker(const TZUnpacker&) = delete;
  TZUnpacker& operator=(const TZUnpacker&) = delete;

  // Unpacks into `out`, which holds maxOutput + 1 bytes: one byte more than
  // may come out, to notice a stream that is too long.
  Integer UnpackInto(const void* source, Integer count, std::uint8_t* out, Integer maxOutput) {
    Start(source, count);
    if (!Step(out, static_cast<std::size_t>(maxOutput) + 1) || FZ.total_out > static_cast<uLong>(maxOutput))
      CompressionError(Z_DATA_ERROR);
    return static_cast<Integer>(FZ.total_out);
  }

  // Unpacks to the front of `work`, whose room grows in steps of the input length.
  Integer Unpack(const void* source, Integer count, std::vector<std::uint8_t>& work) {
    Start(source, count);
    const std::size_t step = static_cast<std::size_t>(std::max(RoundUp(count, kZGrowStep), kZGrowStep));
    std::size_t room = step;
    while (!Step(WorkRoom(work, room), room)) room += step;
    return static_cast<Integer>(FZ.total_out);
  }

 private:
  void Start(const void* source, Integer count) {
    const int status = inflateReset(&FZ);
    if (status != Z_OK) CompressionError(status);
    FZ.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    FZ.avail_in = static_cast<uInt>(count);
  }

  // Goes on decoding into `out`, which holds `room` bytes (the output so far
  // at its front). True at the end of the stream, false when the room is full.
  bool Step(std::uint8_t* out, std::size_t room) {
    const std::size_t done = FZ.total_out;
    FZ.next_out = out + done;
    FZ.avail_out = static_cast<uInt>(room - done);
    // All input is there: finishing in one call spares zlib keeping a window.
    const int status = inflate(&FZ, Z_FINISH);
    if (status == Z_STREAM_END) return true;
    if (status == Z_NEED_DICT) CompressionError(Z_DATA_ERROR);
    // Only a decode that filled its room may go on, so every round makes progress.
    if ((status != Z_OK && status != Z_BUF_ERROR) || FZ.avail_out != 0)
      CompressionError(status == Z_OK ? Z_BUF_ERROR : status);
    return false;
  }

  z_stream FZ{};
};

// The output buffer of a failed call is freed.
template <typename Work>
Integer IntoBuffer(std::vector<std::uint8_t>& dest, Work&& work) {
  dest.clear();
  try {
    const Integer n = work();
    dest.resize(static_cast<std::size_t>(n));
    dest.shrink_to_fit();
    return n;
  } catch (...) {
    dest.clear();
    dest.shrink_to_fit();
    throw;
  }
}

// Where decoded chunks go. A memory stream written at its end takes them
// straight into its block; its size is set to what was written when the
// stream ends or fails. Any other stream is written from a work buffer.
class TChunkSink {
 public:
  explicit TChunkSink(TStream* dest) : FDest(dest) {
    auto* memory = dynamic_cast<TMemoryStream*>(dest);
    if (memory != nullptr && memory->GetPosition() == memory->GetSize()) {
      FMemory = memory;
      FEnd = memory->GetSize();
    }
  }
  TChunkSink(const TChunkSink&) = delete;
  TChunkSink& operator=(const TChunkSink&) = delete;

  // Room for `n` bytes of the next chunk.
  std::uint8_t* Room(std::size_t n) {
    if (FMemory == nullptr) return WorkRoom(FWork, n);
    // The block grows as the stream's own writes grow it, by what is needed:
    // measured, that beats growing it by a factor, which makes the allocator
    // move the block instead of extending it.
    const Int64 need = FEnd + static_cast<Int64>(n);
    if (need > FMemory->GetCapacity()) FMemory->SetSize(need);
    return static_cast<std::uint8_t*>(FMemory->GetMemory()) + FEnd;
  }
  // The first `n` bytes of the room make the chunk.
  void Commit(std::size_t n) {
    if (FMemory != nullptr) FEnd += static_cast<Int64>(n);
    else FDest->WriteBuffer(FWork.data(), static_cast<Integer>(n));
  }
  void Finish() {
    if (FMemory == nullptr) return;
    FMemory->SetSize(FEnd);
    FMemory->SetPosition(FEnd);
  }

 private:
  TStream* FDest;
  TMemoryStream* FMemory = nullptr;
  Int64 FEnd = 0;
  std::vector<std::uint8_t> FWork;
};

// The next `len` bytes of `source`: in place in a memory stream, else read
// into `work`.
const std::uint8_t* ChunkBytes(TStream* source, std::uint32_t len, std::vector<std::uint8_t>& work) {
  if (auto* memory = dynamic_cast<TCustomMemoryStream*>(source)) {
    const Int64 pos = memory->GetPosition();
    if (pos < 0 || memory->GetSize() - pos < static_cast<Int64>(len)) DamagedData(u"stream ends inside a chunk");
    memory->Seek(len, soFromCurrent);
    return static_cast<const std::uint8_t*>(memory->GetMemory()) + pos;
  }
  if (source->Read(WorkRoom(work, len), static_cast<Integer>(len)) != static_cast<Integer>(len))
    DamagedData(u"stream ends inside a chunk");
  return work.data();
}

}  // namespace

Integer KLXZCompressBuf(const void* source, Integer count, std::vector<std::uint8_t>& dest) {
  return IntoBuffer(dest, [&] { return TZPacker().Pack(source, count, dest); });
}

Integer KLXZDecompressBuf(const void* source, Integer count, std::vector<std::uint8_t>& dest, Integer maxOutput) {
  return IntoBuffer(dest, [&] {
    if (maxOutput < 0) return TZUnpacker().Unpack(source, count, dest);
    return TZUnpacker().UnpackInto(source, count, WorkRoom(dest, static_cast<std::size_t>(maxOutput) + 1), maxOutput);
  });
}

void KLXCompressStream(TStream* source, TStream* dest, Integer count, BYTE mode) {
  const bool zlibMode = mode == 1;
  const int chunk = zlibMode ? KLXZChunkSize : KLXLZChunkSize;
  const Int64 start = dest->GetPosition();
  WriteLE32(dest, 0);
  std::vector<std::uint8_t> in(chunk), out;
  std::optional<TZPacker> packer;
  if (zlibMode) packer.emplace();
  else out.resize(KLXLZBlockBound(chunk));
  std::uint32_t total = 0;
  while (count > 0) {
    // Never read past the region the caller asked for, and stop at a source
    // that has run dry.
    const Integer got = source->Read(in.data(), std::min(count, chunk));
    if (got <= 0) break;
    Integer len;
    if (zlibMode) {
      len = packer->Pack(in.data(), got, out);
    } else {
      len = KLXLZCompress(in.data(), out.data(), static_cast<WORD>(got));
    }
    WriteLE32(dest, static_cast<std::uint32_t>(len));
    dest->WriteBuffer(out.data(), len);
    total += 4 + static_cast<std::uint32_t>(len);
    count -= got;
  }
  const Int64 end = dest->GetPosition();
  dest->SetPosition(start);
  WriteLE32(dest, total);
  dest->SetPosition(end);
}

void KLXDecompressStream(TStream* source, TStream* dest, BYTE mode) {
  const bool zlibMode = mode == 1;
  const std::uint32_t maxChunk = zlibMode ? static_cast<std::uint32_t>(compressBound(KLXZChunkSize))
                                          : static_cast<std::uint32_t>(KLXLZBlockBound(KLXLZChunkSize));
  const int maxOutput = zlibMode ? KLXZChunkSize : KLXLZChunkSize;
  const std::size_t room = static_cast<std::size_t>(maxOutput) + (zlibMode ? 1 : 0);  // see UnpackInto
  std::vector<std::uint8_t> in;
  std::optional<TZUnpacker> unpacker;
  if (zlibMode) unpacker.emplace();
  TChunkSink sink(dest);
  try {
    std::uint32_t total = ReadLE32(source);
    while (total > 0) {
      if (total < 4) DamagedData(u"total does not match the chunks");
      const std::uint32_t len = ReadLE32(source);
      total -= 4;
      if (len == 0 || len > maxChunk || len > total) DamagedData(u"chunk length out of range");
      const std::uint8_t* chunk = ChunkBytes(source, len, in);
      std::uint8_t* out = sink.Room(room);
      Integer produced;
      if (zlibMode) {
        try {
          produced = unpacker->UnpackInto(chunk, static_cast<Integer>(len), out, maxOutput);
        } catch (const EReadError&) {
          throw;
        } catch (const Exception& e) {
          throw EReadError(e.Message());  // a damaged chunk is damaged stream data
        }
      } else {
        produced = KLXLZDecompress(chunk, out, static_cast<WORD>(len), maxOutput);
      }
      sink.Commit(static_cast<std::size_t>(produced));
      total -= len;
    }
  } catch (...) {
    sink.Finish();  // what came before the damage stays written
    throw;
  }
  sink.Finish();
}
