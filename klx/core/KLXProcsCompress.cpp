// Block and stream compression of the KLX runtime: the LZRW block coder, zlib
// buffers at level 9, and the chunked compressed-stream format.
//
// Readers trust nothing they read: block and chunk lengths are checked against
// the room the format allows, and every expansion is bounded by its output
// buffer, so damaged or truncated data raises instead of overrunning memory.
#include <zlib.h>

#include <algorithm>
#include <cstring>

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

Integer KLXZCompressBuf(const void* source, Integer count, std::vector<std::uint8_t>& dest) {
  z_stream z{};
  int status = deflateInit(&z, kZLevel);
  if (status < 0) CompressionError(status);
  dest.assign(static_cast<std::size_t>(RoundUp(count + count / 10 + 12, kZGrowStep)), 0);
  z.next_in = static_cast<Bytef*>(const_cast<void*>(source));
  z.avail_in = static_cast<uInt>(count);
  z.next_out = dest.data();
  z.avail_out = static_cast<uInt>(dest.size());
  while ((status = deflate(&z, Z_FINISH)) != Z_STREAM_END) {
    if (status < 0 && status != Z_BUF_ERROR) {
      deflateEnd(&z);
      dest.clear();
      CompressionError(status);
    }
    const std::size_t done = z.total_out;
    dest.resize(dest.size() + kZGrowStep);
    z.next_out = dest.data() + done;
    z.avail_out = static_cast<uInt>(dest.size() - done);
  }
  deflateEnd(&z);
  dest.resize(z.total_out);
  return static_cast<Integer>(z.total_out);
}

Integer KLXZDecompressBuf(const void* source, Integer count, std::vector<std::uint8_t>& dest, Integer maxOutput) {
  z_stream z{};
  int status = inflateInit(&z);
  if (status < 0) CompressionError(status);
  const int step = std::max(RoundUp(count, kZGrowStep), kZGrowStep);
  const auto fail = [&](int st) {
    inflateEnd(&z);
    dest.clear();
    CompressionError(st);
  };
  dest.assign(static_cast<std::size_t>(step), 0);
  z.next_in = static_cast<Bytef*>(const_cast<void*>(source));
  z.avail_in = static_cast<uInt>(count);
  z.next_out = dest.data();
  z.avail_out = static_cast<uInt>(dest.size());
  while ((status = inflate(&z, Z_NO_FLUSH)) != Z_STREAM_END) {
    if (status < 0) fail(status);
    // No output room wanted and no input left: the stream was cut short.
    if (z.avail_out != 0 && z.avail_in == 0) fail(Z_BUF_ERROR);
    if (maxOutput >= 0 && z.total_out > static_cast<uLong>(maxOutput)) fail(Z_DATA_ERROR);
    const std::size_t done = z.total_out;
    dest.resize(dest.size() + step);
    z.next_out = dest.data() + done;
    z.avail_out = static_cast<uInt>(dest.size() - done);
  }
  inflateEnd(&z);
  if (maxOutput >= 0 && z.total_out > static_cast<uLong>(maxOutput)) {
    dest.clear();
    CompressionError(Z_DATA_ERROR);
  }
  dest.resize(z.total_out);
  return static_cast<Integer>(z.total_out);
}

void KLXCompressStream(TStream* source, TStream* dest, Integer count, BYTE mode) {
  const bool zlibMode = mode == 1;
  const int chunk = zlibMode ? KLXZChunkSize : KLXLZChunkSize;
  const Int64 start = dest->GetPosition();
  WriteLE32(dest, 0);
  std::vector<std::uint8_t> in(chunk), out;
  if (!zlibMode) out.resize(KLXLZBlockBound(chunk));
  std::uint32_t total = 0;
  while (count > 0) {
    // Never read past the region the caller asked for, and stop at a source
    // that has run dry.
    const Integer got = source->Read(in.data(), std::min(count, chunk));
    if (got <= 0) break;
    Integer len;
    if (zlibMode) {
      len = KLXZCompressBuf(in.data(), got, out);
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
  std::vector<std::uint8_t> in(maxChunk), out;
  if (!zlibMode) out.resize(maxOutput);
  std::uint32_t total = ReadLE32(source);
  while (total > 0) {
    if (total < 4) DamagedData(u"total does not match the chunks");
    const std::uint32_t len = ReadLE32(source);
    total -= 4;
    if (len == 0 || len > maxChunk || len > total) DamagedData(u"chunk length out of range");
    if (source->Read(in.data(), static_cast<Integer>(len)) != static_cast<Integer>(len))
      DamagedData(u"stream ends inside a chunk");
    Integer produced;
    if (zlibMode) {
      produced = KLXZDecompressBuf(in.data(), static_cast<Integer>(len), out, maxOutput);
    } else {
      produced = KLXLZDecompress(in.data(), out.data(), static_cast<WORD>(len), maxOutput);
    }
    dest->WriteBuffer(out.data(), produced);
    total -= len;
  }
}
