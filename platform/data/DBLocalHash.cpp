// The hashes that name a record by its values or tell that its bytes are
// those it had, and the sums that tell that a cache file is as written.
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/data/DBLocalConnection.h"

namespace dblocal {

// What names a record across another program's rewrite of the file: its values.
void TValuesHash::Mix(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) FHash = (FHash ^ bytes[i]) * 1099511628211ull;
}

void TValuesHash::AddText(const Char* units, std::size_t count) {
  const unsigned char tag = 4;
  Mix(&tag, 1);
  const std::uint64_t n = count;
  Mix(&n, sizeof n);
  Mix(units, count * sizeof(Char));
}

void TValuesHash::Add(const TDataValue& v) {
  unsigned char tag = 0;
  if (v.IsUnread()) {
    tag = 7;
    Mix(&tag, 1);
    Mix(v.UnreadText().data(), v.UnreadText().size() * sizeof(Char));
  } else if (v.IsNull()) {
    Mix(&tag, 1);
  } else if (v.IsBool()) {
    tag = v.Bool() ? 1 : 8;
    Mix(&tag, 1);
  } else if (v.IsInt()) {
    tag = 2;
    const Int64 i = v.Int();
    Mix(&tag, 1);
    Mix(&i, sizeof i);
  } else if (v.IsFloat()) {
    tag = 3;
    const double d = v.Float();
    Mix(&tag, 1);
    Mix(&d, sizeof d);
  } else if (v.IsString()) {
    AddText(v.Str().data(), v.Str().size());
  } else if (v.IsBytes()) {
    tag = 5;
    Mix(&tag, 1);
    const std::uint64_t n = v.Bytes().size();
    Mix(&n, sizeof n);
    Mix(v.Bytes().data(), v.Bytes().size());
  } else if (v.IsDecimal()) {
    tag = 6;
    Mix(&tag, 1);
    Mix(v.DecimalText().data(), v.DecimalText().size() * sizeof(Char));
  }
}

std::uint64_t HashValues(const std::vector<TDataValue>& values) {
  TValuesHash h;
  for (const TDataValue& v : values) h.Add(v);
  return h.Value();
}

// What tells that a record's bytes are those it had: a hash of them, never 0.
// A refresh hashes every record of the file: each word takes one
// multiplication, and one step of it gives each value of the word another
// state (so that a word changed always changes the hash); the state is
// mixed fully once at the end.
std::uint64_t RawHash(std::string_view bytes) {
  constexpr std::uint64_t kOdd = 0xBF58476D1CE4E5B9ull;
  const auto step = [](std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * kOdd;
    return h ^ (h >> 32);
  };
  std::uint64_t h = (bytes.size() + 0x9E3779B97F4A7C15ull) * 0x94D049BB133111EBull;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, bytes.data() + i, 8);
    h = step(h, w);
  }
  if (i < bytes.size()) {
    std::uint64_t w = 0;
    std::memcpy(&w, bytes.data() + i, bytes.size() - i);
    h = step(h, w ^ 0xFF00000000000000ull);
  }
  h ^= h >> 30;
  h *= kOdd;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h == 0 ? 1 : h;
}

// What tells that a cache file holds the bytes written to it: the hashes of
// its pieces of a mebibyte, folded in their order.
constexpr std::size_t kSumPiece = std::size_t{1} << 20;
std::uint64_t FoldSum(std::uint64_t sum, std::uint64_t hash) {
  const std::uint64_t pair[2] = {sum, hash};
  return RawHash(std::string_view(reinterpret_cast<const char*>(pair), sizeof pair));
}
namespace {

// A piece's hash: four words at a time, each into a lane of its own, so
// that the multiplications of one lane do not wait for another's (a query
// sums an image of a hundred megabytes before it starts). Each step of a
// lane takes its word one to one, so that a word changed always changes the
// lane; the lanes, what is left after the last four words and the length
// are hashed together at the end.
std::uint64_t PieceHash(std::string_view bytes) {
  constexpr std::uint64_t kOdd1 = 0x9E3779B185EBCA87ull, kOdd2 = 0xC2B2AE3D27D4EB4Full;
  const auto step = [&](std::uint64_t lane, const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    const std::uint64_t mixed = lane + word * kOdd2;
    return ((mixed << 31) | (mixed >> 33)) * kOdd1;
  };
  std::uint64_t a = kOdd1 + kOdd2, b = kOdd2, c = 0, d = 0 - kOdd1;
  std::size_t at = 0;
  for (; at + 32 <= bytes.size(); at += 32) {
    const char* p = bytes.data() + at;
    a = step(a, p);
    b = step(b, p + 8);
    c = step(c, p + 16);
    d = step(d, p + 24);
  }
  const std::uint64_t lanes[6] = {a, b, c, d, RawHash(bytes.substr(at)), bytes.size()};
  return RawHash(std::string_view(reinterpret_cast<const char*>(lanes), sizeof lanes));
}

}  // namespace

std::uint64_t BytesSum(std::string_view bytes) {
  std::uint64_t sum = 0;
  for (std::size_t at = 0; at < bytes.size(); at += kSumPiece) sum = FoldSum(sum, PieceHash(bytes.substr(at, kSumPiece)));
  return sum;
}
// The sum of a file's bytes from `from` on, as BytesSum; false where the file cannot be read.
bool FileSum(int fd, off_t from, std::uint64_t& sum) {
  std::string piece(kSumPiece, '\0');
  sum = 0;
  for (;;) {
    std::size_t got = 0;
    while (got < kSumPiece) {
      const ssize_t n = ::pread(fd, piece.data() + got, kSumPiece - got, from + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got > 0) sum = FoldSum(sum, PieceHash(std::string_view(piece.data(), got)));
    if (got < kSumPiece) return true;
    from += static_cast<off_t>(got);
  }
}

}  // namespace dblocal
