// A query's rows in a temporary file. A value is written as a kind byte and
// its bytes: numbers as they lie in memory, texts as their UTF-16 units
// after their length, so that every value reads back exactly as the
// statement gave it. A block ends after kBlockRows rows or once it holds
// kBlockBytes, so that rows with large texts or blobs make short blocks.
#include "platform/data/DBEngineQueryRows.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/data/DBEngine.h"

namespace {

constexpr std::size_t kBlockRows = 256;
constexpr std::size_t kBlockBytes = 64 * 1024;
// Blocks kept read back: the rows a comparison of two rows needs stay put.
constexpr std::size_t kCachedBlocks = 2;

enum : unsigned char { kNull, kFalse, kTrue, kInt, kFloat, kText, kBytes, kDecimal, kUnread };

void PutSize(std::string& out, std::size_t n) {
  while (n >= 0x80) {
    out += static_cast<char>(0x80 | (n & 0x7F));
    n >>= 7;
  }
  out += static_cast<char>(n);
}

void PutText(std::string& out, unsigned char kind, const String& text) {
  out += static_cast<char>(kind);
  PutSize(out, text.size());
  out.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(Char));
}

template <typename T> void PutRaw(std::string& out, unsigned char kind, T value) {
  out += static_cast<char>(kind);
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutValue(std::string& out, const TDataValue& v) {
  if (v.IsUnread())
    PutText(out, kUnread, v.UnreadText());
  else if (v.IsNull())
    out += static_cast<char>(kNull);
  else if (v.IsBool())
    out += static_cast<char>(v.Bool() ? kTrue : kFalse);
  else if (v.IsInt())
    PutRaw(out, kInt, v.Int());
  else if (v.IsFloat())
    PutRaw(out, kFloat, v.Float());
  else if (v.IsString())
    PutText(out, kText, v.Str());
  else if (v.IsDecimal())
    PutText(out, kDecimal, v.DecimalText());
  else {
    out += static_cast<char>(kBytes);
    PutSize(out, v.Bytes().size());
    out.append(reinterpret_cast<const char*>(v.Bytes().data()), v.Bytes().size());
  }
}

[[noreturn]] void RaiseFileError(const char* what) {
  RaiseEngineError(EngineErrorNotSupported,
                   u"Zwischendatei einer Abfrage: " + Utf8ToString(what) + u": " + Utf8ToString(std::strerror(errno)));
}

// Reads the values a block's bytes hold; the bytes were written by this
// program, so they are trusted but still never read past.
class TBlockReader {
 public:
  TBlockReader(const std::string& bytes) : FAt(bytes.data()), FEnd(bytes.data() + bytes.size()) {}
  TDataValue Value() {
    const unsigned char kind = Byte();
    switch (kind) {
      case kNull: return TDataValue();
      case kFalse: return TDataValue(false);
      case kTrue: return TDataValue(true);
      case kInt: return TDataValue(static_cast<long long>(Raw<Int64>()));
      case kFloat: return TDataValue(Raw<double>());
      case kText: return TDataValue(Text());
      case kDecimal: return TDataValue::Decimal(Text());
      case kUnread: return TDataValue::Unread(Text());
      case kBytes: {
        const std::size_t n = Size();
        Need(n);
        TBytes bytes(reinterpret_cast<const std::uint8_t*>(FAt), reinterpret_cast<const std::uint8_t*>(FAt) + n);
        FAt += n;
        return TDataValue(std::move(bytes));
      }
      default: Corrupt();
    }
  }

 private:
  [[noreturn]] static void Corrupt() {
    RaiseEngineError(EngineErrorNotSupported, u"Zwischendatei einer Abfrage: beschädigter Block");
  }
  void Need(std::size_t n) const {
    if (static_cast<std::size_t>(FEnd - FAt) < n) Corrupt();
  }
  unsigned char Byte() {
    Need(1);
    return static_cast<unsigned char>(*FAt++);
  }
  std::size_t Size() {
    std::size_t n = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const unsigned char b = Byte();
      n |= static_cast<std::size_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return n;
    }
    Corrupt();
  }
  template <typename T> T Raw() {
    Need(sizeof(T));
    T value;
    std::memcpy(&value, FAt, sizeof value);
    FAt += sizeof value;
    return value;
  }
  String Text() {
    const std::size_t n = Size();
    Need(n * sizeof(Char));
    String text(n, u'\0');
    std::memcpy(text.data(), FAt, n * sizeof(Char));
    FAt += n * sizeof(Char);
    return text;
  }

  const char* FAt;
  const char* FEnd;
};

// The folder for the file: TMPDIR when set, else /var/tmp, which lies on a
// disk where /tmp may be held in memory.
std::string TempFolder() {
  if (const char* dir = std::getenv("TMPDIR"); dir && *dir) return dir;
  struct stat st {};
  if (stat("/var/tmp", &st) == 0 && S_ISDIR(st.st_mode) && access("/var/tmp", W_OK) == 0) return "/var/tmp";
  return "/tmp";
}

}  // namespace

bool TQueryRowFile::Create() {
  const std::string dir = TempFolder();
  // A file without a name goes with the last descriptor, even when the program dies.
  FFd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (FFd < 0) {
    std::string pattern = dir + "/orv-query-XXXXXX";
    FFd = mkostemp(pattern.data(), O_CLOEXEC);
    if (FFd >= 0) unlink(pattern.c_str());
  }
  return FFd >= 0;
}

TQueryRowFile::~TQueryRowFile() {
  if (FFd >= 0) close(FFd);
}

void TQueryRowFile::Append(const std::vector<TDataValue>& row) {
  for (const TDataValue& v : row) PutValue(FPending, v);
  ++FRows;
  if (FRows - FPendingFirst >= kBlockRows || FPending.size() >= kBlockBytes) WriteBlock();
}

void TQueryRowFile::WriteBlock() {
  if (FRows == FPendingFirst) return;
  std::size_t done = 0;
  while (done < FPending.size()) {
    const ssize_t n = pwrite(FFd, FPending.data() + done, FPending.size() - done,
                             static_cast<off_t>(FFileSize + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RaiseFileError("schreiben");
    done += static_cast<std::size_t>(n);
  }
  FBlocks.push_back({FPendingFirst, FFileSize, FPending.size()});
  FFileSize += FPending.size();
  FPending.clear();
  FPendingFirst = FRows;
}

void TQueryRowFile::Finish(std::vector<TFieldType> types) {
  WriteBlock();
  std::string().swap(FPending);
  FTypes = std::move(types);
}

void TQueryRowFile::ReadBlock(std::size_t block, std::vector<std::vector<TDataValue>>& rows) {
  const TBlock& b = FBlocks[block];
  FReadBuffer.resize(b.Bytes);
  std::size_t done = 0;
  while (done < b.Bytes) {
    const ssize_t n = pread(FFd, FReadBuffer.data() + done, b.Bytes - done, static_cast<off_t>(b.Offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RaiseFileError("lesen");
    done += static_cast<std::size_t>(n);
  }
  const std::size_t end = block + 1 < FBlocks.size() ? FBlocks[block + 1].FirstRow : FRows;
  rows.resize(end - b.FirstRow);
  TBlockReader reader(FReadBuffer);
  for (auto& row : rows) {
    row.resize(FTypes.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
      row[i] = reader.Value();
      MakeEngineValueField(row[i], FTypes[i]);
    }
  }
}

const std::vector<TDataValue>& TQueryRowFile::Row(std::size_t index) {
  // The block whose first row is the last at or before the index.
  std::size_t lo = 0, hi = FBlocks.size();
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    (FBlocks[mid].FirstRow <= index ? lo : hi) = mid;
  }
  for (auto it = FCache.begin(); it != FCache.end(); ++it) {
    if (it->Block != lo) continue;
    if (it != FCache.begin()) FCache.splice(FCache.begin(), FCache, it);
    return FCache.front().Rows[index - FBlocks[lo].FirstRow];
  }
  // The block read longest ago gives its room to this one.
  if (FCache.size() >= kCachedBlocks) {
    FCache.splice(FCache.begin(), FCache, std::prev(FCache.end()));
  } else {
    FCache.emplace_front();
  }
  TCached& cached = FCache.front();
  cached.Block = static_cast<std::size_t>(-1);
  ReadBlock(lo, cached.Rows);
  cached.Block = lo;
  return cached.Rows[index - FBlocks[lo].FirstRow];
}

std::size_t TQueryRowFile::HeldRows() const {
  std::size_t held = 0;
  for (const TCached& c : FCache) held += c.Rows.size();
  return held;
}
