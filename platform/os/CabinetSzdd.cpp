// The SZDD compressor: greedy LZSS with hash chains over the format's
// 4,096-byte window, which starts filled with blanks at position 4,080.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/os/Cabinet.h"

namespace {

// Writes a header, the input length low byte first, then groups of up to eight items behind a flag
// byte. Each step looks up earlier positions with the same three-byte hash, emits the longest
// match or one literal, and records the bytes passed so that later steps can find them. Empty
// input yields the header fields alone.
constexpr std::size_t kWindowSize = 4096;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 18;  // 4-bit length field + kMinMatch
constexpr std::size_t kWindowStart = kWindowSize - 16;
// A match may reach back less than a whole window, so its source is never the
// slot being written.
constexpr std::size_t kMaxDistance = kWindowSize - 1;
constexpr std::size_t kHashBits = 15;
constexpr int kMaxChain = 48;
constexpr unsigned char kHeader[] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A'};

std::size_t Hash3(const unsigned char* p) {
  // Different triples may share a hash; the byte comparison in the search sorts them out.
  return ((p[0] << 10) ^ (p[1] << 5) ^ p[2]) & ((1u << kHashBits) - 1);
}

}  // namespace

std::string SzddCompress(std::string_view data, char missingChar) {
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  std::string out(reinterpret_cast<const char*>(kHeader), sizeof kHeader);
  out.push_back(missingChar);
  const auto length = static_cast<std::uint32_t>(n);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  out.reserve(out.size() + n + n / 8 + 16);

  std::vector<std::int64_t> head(std::size_t{1} << kHashBits, -1);
  // A ring indexed by position modulo the window, linking each position to the previous one with
  // its hash.
  std::vector<std::int64_t> prev(kWindowSize, -1);
  std::size_t flagPos = 0;
  int flagBit = 8;
  auto beginItem = [&] {
    if (flagBit == 8) {
      // Kept as an index, because growing the string may move its bytes.
      flagPos = out.size();
      out.push_back(0);
      flagBit = 0;
    }
  };
  auto insert = [&](std::size_t i) {
    if (i + kMinMatch > n) return;
    const std::size_t h = Hash3(in + i);
    prev[i % kWindowSize] = head[h];
    head[h] = static_cast<std::int64_t>(i);
  };

  std::size_t i = 0;
  while (i < n) {
    std::size_t bestLen = 0;
    std::size_t bestPos = 0;
    if (i + kMinMatch <= n) {
      const std::size_t limit = std::min(kMaxMatch, n - i);
      std::int64_t cand = head[Hash3(in + i)];
      for (int chain = 0; cand >= 0 && chain < kMaxChain; ++chain) {
        const auto c = static_cast<std::size_t>(cand);
        if (i - c > kMaxDistance) break;
        // The match may run past i into bytes it produces itself: "aaaaaa" becomes one literal and
        // a match of 5 at distance 1.
        std::size_t len = 0;
        while (len < limit && in[c + len] == in[i + len]) ++len;
        if (len > bestLen) {
          bestLen = len;
          bestPos = c;
          if (len == limit) break;
        }
        const std::int64_t next = prev[c % kWindowSize];
        if (next >= cand) break;  // the ring slot was reused by a newer position
        cand = next;
      }
    }
    beginItem();
    if (bestLen >= kMinMatch) {
      // Matches are stored as window slots, not distances: input position 0 is slot 4080, position
      // 20 is slot 4.
      const std::size_t windowPos = (kWindowStart + bestPos) % kWindowSize;
      out.push_back(static_cast<char>(windowPos & 0xFF));
      // Slot 0xFF0 with length 5 gives the bytes F0 F2.
      out.push_back(static_cast<char>(((windowPos >> 4) & 0xF0) | (bestLen - kMinMatch)));
      for (std::size_t k = 0; k < bestLen; ++k) insert(i + k);
      i += bestLen;
    } else {
      // A set bit marks a literal, a clear one a match, lowest bit first.
      out[flagPos] = static_cast<char>(out[flagPos] | (1 << flagBit));
      out.push_back(static_cast<char>(in[i]));
      insert(i);
      ++i;
    }
    ++flagBit;
  }
  return out;
}
