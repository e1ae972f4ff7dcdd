// A local database: a directory of dBASE and Paradox tables. Each table a
// statement names is read into an in-memory SQLite database, where the
// engine's cursor, queries and filters work on it as on any file; every
// change the mirror takes is logged by triggers and written to the table's
// file before the change commits (dBASE records in place, a Paradox table
// as a whole new file), so that a change the file refused is not kept.
// A mirror row names a record by its values, not by its place: a file
// another program changed is read again before the next statement, and a
// record keeps its row where its values are the same, wherever the other
// program's pack or rewrite put it. A change is written only to a record
// that still holds the values it held when read; one another program
// changed or deleted meanwhile refuses the change, and nothing is stored.
// While a file is read whole or written, it holds an advisory lock (shared
// for reading, exclusive for writing), as other programs that share these
// files take one; another program's conflicting lock refuses the work.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <span>
#include <thread>
#include <fstream>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/data/DBConsts.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

namespace fs = std::filesystem;

// What tells that another program changed a table: its file's and its memo
// file's size, times and file. Besides the modification time, which a
// program may set back after its write (one that writes in place and keeps
// the file's size and time), the change time, which every write and every
// setting of the times moves on and no program can set back. The clock
// that stamps a write ticks in steps of a few milliseconds, so a write soon
// after the file was read may leave its stamp as it was: a stamp taken
// within such a step of the file's last write is not trusted, and the file
// is read again.
struct TFileStamp {
  std::uintmax_t Size = 0, MemoSize = 0;
  std::int64_t Modified = 0, MemoModified = 0;
  std::int64_t Changed = 0, MemoChanged = 0;
  std::uint64_t Inode = 0, MemoInode = 0;
  bool Racy = true;
  // The memo file's stamp alone is not trusted.
  bool MemoRacy = true;
  // Whether the memo file is as it was: the same file, size and times.
  bool SameMemo(const TFileStamp& o) const {
    return MemoSize == o.MemoSize && MemoModified == o.MemoModified && MemoChanged == o.MemoChanged &&
           MemoInode == o.MemoInode;
  }
  bool operator==(const TFileStamp& o) const {
    return !Racy && !o.Racy && Size == o.Size && Modified == o.Modified && Changed == o.Changed && Inode == o.Inode &&
           SameMemo(o);
  }
};

constexpr std::int64_t kClockStep = 50'000'000;  // 50 ms: more than a tick of the coarsest kernel clock

std::int64_t NowNanoseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The stamp of a table whose file's status is `st`.
TFileStamp StampOf(const struct stat& st, const std::string& memo) {
  const std::int64_t at = NowNanoseconds();
  const auto nanoseconds = [](const struct timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; };
  TFileStamp stamp;
  stamp.Size = static_cast<std::uintmax_t>(st.st_size);
  stamp.Modified = nanoseconds(st.st_mtim);
  stamp.Changed = nanoseconds(st.st_ctim);
  stamp.Inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.Racy = at - stamp.Modified < kClockStep;
  stamp.MemoRacy = false;
  struct stat ms {};
  if (!memo.empty() && ::stat(memo.c_str(), &ms) == 0) {
    stamp.MemoSize = static_cast<std::uintmax_t>(ms.st_size);
    stamp.MemoModified = nanoseconds(ms.st_mtim);
    stamp.MemoChanged = nanoseconds(ms.st_ctim);
    stamp.MemoInode = static_cast<std::uint64_t>(ms.st_ino);
    stamp.MemoRacy = at - stamp.MemoModified < kClockStep;
    stamp.Racy = stamp.Racy || stamp.MemoRacy;
  }
  return stamp;
}

TFileStamp StampOf(const std::string& path, const std::string& memo) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return StampOf(st, memo);
}

// After its own write, under its lock, the engine sets the times of the
// files it wrote back by two clock steps: every later write, whoever makes
// it, stamps a later time, so the files' stamps are trusted at once and
// the next statement need not read them again. (Where the times cannot be
// set, the stamps stay untrusted until the clock has moved on.) `fd`, where
// it is not -1, is the table's file open.
void SettleTimes(int fd, const std::string& path, const std::string& memo) {
  const std::int64_t back = NowNanoseconds() - 2 * kClockStep;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = back / 1000000000LL;
  times[1].tv_nsec = back % 1000000000LL;
  if (fd < 0 || ::futimens(fd, times) != 0) ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  if (!memo.empty()) ::utimensat(AT_FDCWD, memo.c_str(), times, 0);
}

// Whether a table keeps values in a memo file: dBASE memos; Paradox memos, formatted memos, blobs and graphics.
bool HasMemoFields(const TLocalTable& table) {
  return std::any_of(table.Fields.begin(), table.Fields.end(), [&](const TLocalField& f) {
    return table.Format == TLocalFormat::Paradox ? std::strchr("MFBG", f.Type) != nullptr && f.Type != '\0' : f.Type == 'M';
  });
}

// The memo file beside a table, where there is one: a dBASE table's .dbt or
// .fpt, a Paradox table's .mb.
std::string MemoFileOf(const std::string& path) {
  const auto there = [&](const char* ext) {
    const std::string memo = FileBesideTable(path, ext);
    std::error_code ec;
    return fs::is_regular_file(memo, ec) ? memo : std::string();
  };
  if (LowerCase(Utf8ToString(fs::path(path).extension().string())) == u".db") return there(".mb");
  const std::string dbt = there(".dbt");
  return dbt.empty() ? there(".fpt") : dbt;
}

// What names a record across another program's rewrite of the file: its values.
std::uint64_t HashValues(const std::vector<TDataValue>& values) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  };
  for (const TDataValue& v : values) {
    unsigned char tag = 0;
    if (v.IsUnread()) {
      tag = 7;
      mix(&tag, 1);
      mix(v.UnreadText().data(), v.UnreadText().size() * sizeof(Char));
    } else if (v.IsNull()) {
      mix(&tag, 1);
    } else if (v.IsBool()) {
      tag = v.Bool() ? 1 : 8;
      mix(&tag, 1);
    } else if (v.IsInt()) {
      tag = 2;
      const Int64 i = v.Int();
      mix(&tag, 1);
      mix(&i, sizeof i);
    } else if (v.IsFloat()) {
      tag = 3;
      const double d = v.Float();
      mix(&tag, 1);
      mix(&d, sizeof d);
    } else if (v.IsString()) {
      tag = 4;
      mix(&tag, 1);
      const std::uint64_t n = v.Str().size();
      mix(&n, sizeof n);
      mix(v.Str().data(), v.Str().size() * sizeof(Char));
    } else if (v.IsBytes()) {
      tag = 5;
      mix(&tag, 1);
      const std::uint64_t n = v.Bytes().size();
      mix(&n, sizeof n);
      mix(v.Bytes().data(), v.Bytes().size());
    } else if (v.IsDecimal()) {
      tag = 6;
      mix(&tag, 1);
      mix(v.DecimalText().data(), v.DecimalText().size() * sizeof(Char));
    }
  }
  return h;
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

[[noreturn]] void RecordChanged(const String& table) {
  throw EDBEngineError(EngineErrorRecordChanged, Format(SRecordChanged, {table}));
}


// Whether a file holds `bytes`, no more and no fewer; false where it cannot be read.
bool FileHolds(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == bytes.size();
  // Pieces of 64 KB: a buffer the allocator keeps, not pages mapped and cleared for each comparison.
  std::vector<char> piece(std::min<std::size_t>(bytes.size(), std::size_t{1} << 16));
  for (std::size_t at = 0; same && at < bytes.size();) {
    const ssize_t got = ::pread(fd, piece.data(), std::min(piece.size(), bytes.size() - at), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    same = got > 0 && std::memcmp(piece.data(), bytes.data() + at, static_cast<std::size_t>(got)) == 0;
    at += got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  ::close(fd);
  return same;
}

// How long a read or a write waits for another program's lock on a table:
// a lock held for a moment (another program's write) is waited for.
constexpr auto kLockWait = std::chrono::milliseconds(1000);

// A table file a connection keeps open for its writes between them, so that
// a write does not open and close the file each time. It is opened anew
// where the name names another file now, or where the file's status changed
// since the connection's last write (another program wrote it or changed
// who may write it).
struct TKeptFile {
  int Fd = -1;
  dev_t Dev = 0;
  ino_t Ino = 0;
  struct timespec Changed {};
  TKeptFile() = default;
  TKeptFile(const TKeptFile&) = delete;
  TKeptFile& operator=(const TKeptFile&) = delete;
  ~TKeptFile() { Close(); }
  void Close() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
  }
  // Keeps the file just opened, whose status is `opened`.
  void Take(int fd, const struct stat& opened) {
    Fd = fd;
    Dev = opened.st_dev;
    Ino = opened.st_ino;
    Changed = opened.st_ctim;
  }
  // Notes the status of the file after the connection's own write.
  void Wrote(const struct stat& st) {
    if (Fd >= 0 && st.st_ino == Ino && st.st_dev == Dev) Changed = st.st_ctim;
  }
  bool Holds(const struct stat& named) const {
    return Fd >= 0 && named.st_ino == Ino && named.st_dev == Dev && named.st_ctim.tv_sec == Changed.tv_sec &&
           named.st_ctim.tv_nsec == Changed.tv_nsec;
  }
};

// An advisory lock on a whole table file. It belongs to its own open file,
// so that the reader's and writer's opening and closing the file does not
// give it up before the work is done.
class TFileLock {
 public:
  // Another program's lock is waited for up to kLockWait, then the work is
  // refused. `kept`, where given, is the file kept open for writes: it is
  // locked (and opened where it is not open or no longer the file named),
  // and stays open after the lock is let go.
  TFileLock(const std::string& path, bool write, TKeptFile* kept = nullptr) : FKept(kept) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
      if (FKept && FKept->Fd >= 0) {
        FFd = FKept->Fd;
      } else {
        FFd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        // A file that is not there or not writable: the work itself says so.
        if (FFd < 0) return;
        if (FKept) {
          struct stat opened {};
          if (::fstat(FFd, &opened) != 0) {
            ::close(FFd);
            FFd = -1;
            return;
          }
          FKept->Take(FFd, opened);
        }
      }
      struct flock lock {};
      lock.l_type = write ? F_WRLCK : F_RDLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = 0;
      lock.l_len = 0;
      FCommand = F_OFD_SETLK;
      int rc = ::fcntl(FFd, FCommand, &lock);
      if (rc != 0 && errno == EINVAL) rc = ::fcntl(FFd, FCommand = F_SETLK, &lock);
      const int error = errno;
      if (rc == 0) {
        FHolding = true;
        // A write that put a new file in its place while this one waited:
        // the lock belongs on the file the name names now.
        struct stat named {};
        bool known = false;
        if (FKept) {
          // The status of the file named is that of the file kept open where it is the same.
          known = ::stat(path.c_str(), &named) == 0;
          FHeld = named;
          FLocked = known && FKept->Holds(named);
        } else {
          known = ::fstat(FFd, &FHeld) == 0 && ::stat(path.c_str(), &named) == 0;
          FLocked = known && FHeld.st_ino == named.st_ino && FHeld.st_dev == named.st_dev;
        }
        if (!known || FLocked || std::chrono::steady_clock::now() >= deadline) return;
        Let();
        if (FKept) FKept->Close();
        continue;
      }
      // The file kept open stays open for the next try.
      if (!FKept) ::close(FFd);
      FFd = -1;
      // A file system that keeps no locks does not stop the work.
      if (error != EACCES && error != EAGAIN) return;
      if (std::chrono::steady_clock::now() >= deadline)
        RaiseEngineError(EngineErrorLocked, Utf8ToString(path) + (write ? u" (nichts gespeichert)" : u" (nicht gelesen)"));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~TFileLock() { Let(); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  // The file locked, open for the work (read and write for a write lock);
  // -1 where no lock was taken.
  int Fd() const { return FLocked ? FFd : -1; }
  // The status of the file locked, taken once the lock was held; valid while Fd() is not -1.
  const struct stat& Status() const { return FHeld; }

 private:
  // Lets the lock go: the file kept open is unlocked, any other closed.
  void Let() {
    if (FFd < 0) return;
    if (!FKept) {
      ::close(FFd);
    } else if (FHolding) {
      struct flock unlock {};
      unlock.l_type = F_UNLCK;
      unlock.l_whence = SEEK_SET;
      // Where the lock cannot be let go, the file is closed, which lets it go.
      if (::fcntl(FFd, FCommand, &unlock) != 0) FKept->Close();
    }
    FFd = -1;
    FHolding = false;
    FLocked = false;
  }
  TKeptFile* FKept = nullptr;
  int FFd = -1;
  int FCommand = F_OFD_SETLK;
  bool FHolding = false;
  bool FLocked = false;
  struct stat FHeld {};
};

// Where a directory's mirror image is kept (see TLocalConnection): in the
// user's cache, under a name made of the directory's path; empty where the
// user has no home.
std::string MirrorImageFile(const fs::path& dir) {
  fs::path base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = fs::path(home) / ".cache";
  else
    return std::string();
  std::error_code ec;
  fs::path where = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  if (ec) where = dir;
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : where.string()) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.db", static_cast<unsigned long long>(h));
  return (base / "orvane" / "local-tables" / name).string();
}

// The page size an SQLite file's header names (two bytes at 16, high
// first; 1 for 64 KB); 0 where it cannot be read.
int ImagePageSize(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  unsigned char size[2] = {};
  const bool read = ::pread(fd, size, sizeof size, 16) == static_cast<ssize_t>(sizeof size);
  ::close(fd);
  if (!read) return 0;
  const int pageSize = size[0] << 8 | size[1];
  return pageSize == 1 ? 65536 : pageSize;
}

// What the values a table's records read as depend on besides its file: its fields' layout.
String FieldsSignature(const TLocalTable& table) {
  String text;
  for (const TLocalField& f : table.Fields)
    text += f.Name + u" " + Utf8ToString(std::string(1, f.Type)) + u" " + IntToStr(f.Length) + u" " +
            IntToStr(f.Decimals) + u" " + IntToStr(f.Offset) + u" " + IntToStr(f.NullBit) + u" " + f.Declared + u";";
  return text;
}

}  // namespace

bool FindImageRecords(std::string_view file, std::size_t from, std::string_view name, std::size_t entrySize,
                      std::size_t& first, std::uint64_t& count) {
  std::size_t at = from;
  const auto take = [&](void* into, std::uint64_t size) {
    if (file.size() < at || file.size() - at < size) return false;
    if (into) std::memcpy(into, file.data() + at, static_cast<std::size_t>(size));
    at += static_cast<std::size_t>(size);
    return true;
  };
  for (;;) {
    std::uint32_t length = 0;
    if (!take(&length, sizeof length)) return false;
    const std::size_t named = at;
    if (!take(nullptr, length) || !take(&count, sizeof count) || count > file.size() / entrySize) return false;
    first = at;
    if (!take(nullptr, count * entrySize)) return false;
    if (file.substr(named, length) == name) return true;
  }
}

namespace {

// Values by row number in one block of memory (open addressing, linear
// probing): a table of a million records keeps a million of them, which a
// node each would take long to make, read back from the image and free.
template <class V>
class TRowMap {
 public:
  struct TSlot {
    Int64 Row;
    V Value;
  };
  class TIterator {
   public:
    TIterator(const TSlot* at, const TSlot* end) : FAt(at), FEnd(end) { Skip(); }
    const TSlot& operator*() const { return *FAt; }
    const TSlot* operator->() const { return FAt; }
    TIterator& operator++() {
      ++FAt;
      Skip();
      return *this;
    }
    bool operator==(const TIterator& o) const { return FAt == o.FAt; }

   private:
    void Skip() {
      while (FAt != FEnd && FAt->Row <= kErased) ++FAt;
    }
    const TSlot* FAt;
    const TSlot* FEnd;
  };

  std::size_t size() const { return FCount; }
  bool empty() const { return FCount == 0; }
  void clear() {
    FSlots.clear();
    FCount = FUsed = 0;
  }
  void reserve(std::size_t n) {
    if (Crowded(n + FCount)) Rehash(n + FCount);
  }
  TIterator begin() const { return TIterator(FSlots.data(), FSlots.data() + FSlots.size()); }
  TIterator end() const { return TIterator(FSlots.data() + FSlots.size(), FSlots.data() + FSlots.size()); }
  const V* find(Int64 row) const {
    const std::size_t i = Slot(row);
    return i == kNone ? nullptr : &FSlots[i].Value;
  }
  bool count(Int64 row) const { return Slot(row) != kNone; }
  void insert_or_assign(Int64 row, const V& value) {
    if (const std::size_t there = Slot(row); there != kNone) {
      FSlots[there].Value = value;
      return;
    }
    if (Crowded(FUsed + 1)) Rehash(FCount + 1);
    std::size_t i = Home(row);
    while (FSlots[i].Row > kErased) i = (i + 1) & (FSlots.size() - 1);
    if (FSlots[i].Row == kFree) ++FUsed;
    FSlots[i] = TSlot{row, value};
    ++FCount;
  }
  void erase(Int64 row) {
    if (const std::size_t there = Slot(row); there != kNone) {
      FSlots[there].Row = kErased;
      --FCount;
    }
  }

 private:
  static constexpr Int64 kFree = std::numeric_limits<Int64>::min();
  static constexpr Int64 kErased = kFree + 1;
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  // The slot that holds a row; kNone for none.
  std::size_t Slot(Int64 row) const {
    if (FSlots.empty()) return kNone;
    for (std::size_t i = Home(row);; i = (i + 1) & (FSlots.size() - 1)) {
      if (FSlots[i].Row == row) return i;
      if (FSlots[i].Row == kFree) return kNone;
    }
  }
  // Slots are filled to three quarters at most: a table of a million records
  // takes two million slots, not four, which are cleared and filled each
  // time the records are read back from the image.
  bool Crowded(std::size_t used) const { return used * 4 > FSlots.size() * 3; }
  // Rows read from a file are numbered 65,536 apart in the file's order:
  // they take every other slot (those beyond half the slots the odd ones
  // beside the first), and a table of them is filled and walked in the
  // order of its memory. A number between two scatters by its low bits and
  // finds a free slot beside an occupied one.
  std::size_t Home(Int64 row) const {
    const std::uint64_t x = static_cast<std::uint64_t>(row);
    return static_cast<std::size_t>((x >> 16) * 2 + (x & 0xFFFF) * 0x9E3779B97F4A7C15ull) & (FSlots.size() - 1);
  }
  void Rehash(std::size_t n) {
    std::size_t size = 16;
    while (size * 3 < n * 4) size *= 2;
    TLargeVector<TSlot> old = std::move(FSlots);
    FSlots.assign(size, TSlot{kFree, V{}});
    FCount = FUsed = 0;
    for (const TSlot& s : old)
      if (s.Row > kErased) insert_or_assign(s.Row, s.Value);
  }
  TLargeVector<TSlot> FSlots;
  std::size_t FCount = 0;  // rows held
  std::size_t FUsed = 0;   // slots not free: rows held and erased
};

class TLocalConnection;

// The prefix of the names of the indexes the mirror searches by.
constexpr const char16_t* kMirrorIndex = u"orv_search_";

// A statement of the mirror; a write outside a transaction reaches the file as it ends.
class TLocalStatement : public TEngineStatement {
 public:
  TLocalStatement(std::unique_ptr<TEngineStatement> inner, String sql, TLocalConnection* owner, bool writes)
      : FInner(std::move(inner)), FSql(std::move(sql)), FOwner(owner), FWrites(writes) {}
  ~TLocalStatement() override;
  void Bind(int index, const TDataValue& value) override { FInner->Bind(index, value); }
  bool Step() override;
  void Reset() override {
    Finished();
    FInner->Reset();
  }
  int ColumnCount() const override { return FInner->ColumnCount(); }
  String ColumnName(int index) const override { return FInner->ColumnName(index); }
  String ColumnType(int index) const override { return FInner->ColumnType(index); }
  TDataValue Column(int index) const override { return FInner->Column(index); }
  void ColumnTo(int index, TDataValue& value) const override { FInner->ColumnTo(index, value); }
  void FieldsTo(int first, const std::vector<TFieldType>& types, std::span<TDataValue> row) const override {
    FInner->FieldsTo(first, types, row);
  }
  String ColumnOrigin(int index) const override { return FInner->ColumnOrigin(index); }
  long long Changes() const override { return FInner->Changes(); }

 private:
  // The statement's run ended; `failed`: what it changed is taken back.
  void Finished(bool failed = false);
  std::unique_ptr<TEngineStatement> FInner;
  String FSql;  // the mirror's statement
  TLocalConnection* FOwner;
  bool FWrites;
  // Between the first step and the last (or a reset).
  bool FRunning = false;
  // The write runs in a savepoint of the mirror's (see StatementStarts).
  bool FSavepoint = false;
};

class TLocalConnection : public TEngineConnection {
 public:
  // The rows of a file's records are numbered this far apart, so that a
  // record another program changes or puts between two gets a new number
  // between theirs.
  static constexpr Int64 kRowGap = 1 << 16;
  // One of the engine's own statements (see Statement) once found, while
  // the statements prepared are those it was found among.
  struct TStatementRef {
    TEngineStatement* At = nullptr;
    std::uint64_t Epoch = 0;
  };
  // A record of the file as a mirror row knows it: its number (a Paradox
  // record's place) and its values as last read or written; and, where the
  // row holds the values the record's bytes read as, the hash of those
  // bytes (0 where the row was written, or the table is no dBASE table).
  struct TRecordRef {
    std::uint32_t RecNo = 0;
    std::uint64_t Hash = 0;
    std::uint64_t Raw = 0;
  };
  struct TMirror {
    String Name;       // the table's name in the mirror: the file's name without extension
    std::string Path;  // the file
    std::string Memo;  // its memo file, where it has one
    TLocalTable Table;  // fields and header, without the rows
    TRowMap<TRecordRef> Records;  // mirror row -> record
    Int64 NextRow = 1;  // above every row number given out
    // Row numbers given out below NextRow whose records are gone.
    std::unordered_set<Int64> Retired;
    TFileStamp Stamp;
    // The fields (in capitals) a search index of the mirror serves.
    std::unordered_set<String> Searched;
    // The rows were taken from the mirror image, and Records are still
    // there, in its table of records (see NeedRecords).
    bool RecordsInImage = false;
    // A dBASE table's file, kept open for the writes.
    TKeptFile Kept;
    // The mirror table's columns as Columns gives them, once asked; dropped
    // where the table is made anew.
    std::optional<std::vector<TEngineColumn>> Columns;
    // A write's statements: a row's values now and before its first change, and the clearing of those.
    String ReadNow, ReadBefore, ClearBefore;
    TStatementRef ReadNowAt, ReadBeforeAt, ClearBeforeAt;
    // A dBASE table's header as the engine's last write left it, and the
    // file's stamp then: while the file keeps that stamp, the next write
    // need not read the header again.
    std::string Header;
    TFileStamp HeaderStamp;
    // The rows are the image's (with its delta's), but for those of the row
    // numbers in Touched, which changed since (see SaveDelta).
    bool FromImage = false;
    std::unordered_set<Int64> Touched;
    // The records the image's delta changed, put over the image's by
    // NeedRecords (a record number 0: the row is gone).
    std::vector<std::pair<Int64, TRecordRef>> Overrides;
    // A dBASE file without memos read while its stamp was not trusted: its
    // bytes as the rows were read from them, with the engine's writes since
    // (see Load); empty for none.
    std::string Seen;
  };

  // A table of at least this many records is kept in the mirror image once read.
  static constexpr std::size_t kImageRecords = 20000;
  // The layout of the image's tables, and of the values it holds (2: with
  // the search indexes, which an image of 1 would have built anew at every
  // connection; 3: with the hash of each record's bytes; 4: with the files'
  // change times).
  static constexpr Int64 kImageVersion = 4;

  // The mirror's pages are of 2 KB, not SQLite's 4: the tables and
  // indexes are filled in order and their pages packed full, so that the
  // first change of a value splits a page of the table or of an index
  // (and one above it), and a split sorts anew every entry of the pages it
  // shares them out among. An image of pages of another size is not taken.
  static constexpr int kMirrorPageSize = 2048;
  void OpenMirror() {
    FInner = OpenSqliteConnection(u":memory:", true);
    FInner->Execute(u"PRAGMA main.page_size = " + IntToStr(kMirrorPageSize));
  }

  TLocalConnection(const String& directory, const String& kind) : FDir(StringToUtf8(directory)), FKind(UpperCase(kind)) {
    std::error_code ec;
    if (!fs::is_directory(FDir, ec)) RaiseEngineError(EngineErrorAliasNotFound, directory + u" (kein Verzeichnis)");
    OpenMirror();
    FImage = MirrorImageFile(FDir);
    bool restored = false;
    if (!FImage.empty() && fs::is_regular_file(FImage, ec) && ImagePageSize(FImage) == kMirrorPageSize &&
        ImageHoldsATable()) {
      // Only an image as whole as its records say it was written, and records as whole as their own sum says.
      std::uint64_t imageSum = 0;
      restored = OpenRecords(imageSum) &&
                 LoadSqliteImage(*FInner, FImage, [&](int fd) {
                   std::uint64_t sum = 0;
                   return FileSum(fd, 0, sum) && sum == imageSum;
                 });
      if (!restored) {
        CloseRecords();
        OpenMirror();
      }
    }
    FInner->Execute(u"CREATE TEMP TABLE orv_changes (seq INTEGER PRIMARY KEY, tbl TEXT, op INTEGER, rid INTEGER)");
    // Per table the lowest row number a new row may take (see Load), and whether a stand-in holds it.
    FInner->Execute(u"CREATE TEMP TABLE orv_floor (tbl TEXT PRIMARY KEY, next INTEGER, pending INTEGER DEFAULT 0)");
    if (restored) AdoptImage();
    // The image's table of tables is there from the start, emptied and
    // filled as an image is written: a table made or dropped then would
    // have SQLite prepare every statement of the connection again.
    if (!FImage.empty())
      FInner->Execute(u"CREATE TABLE IF NOT EXISTS main." + ImageTablesTable() + u" " + ImageTablesColumns());
    // The delta of the image is made in a database in memory attached for
    // good: attaching a file for each write and detaching it would make
    // SQLite prepare every statement of the connection again.
    if (!FImage.empty()) FDeltaAttached = Attach(":memory:", u"orv_delta");
  }
  ~TLocalConnection() override { CloseRecords(); }

  std::unique_ptr<TEngineStatement> Prepare(const String& sql) override {
    const bool writes = SqlStartsWithWord(sql, u"INSERT") || SqlStartsWithWord(sql, u"UPDATE") ||
                        SqlStartsWithWord(sql, u"DELETE") || SqlStartsWithWord(sql, u"REPLACE");
    for (const char16_t* word : {u"CREATE", u"DROP", u"ALTER"})
      if (SqlStartsWithWord(sql, word))
        RaiseEngineError(EngineErrorNotSupported, u"Tabellen ändern in einer lokalen Datenbank: " + sql.substr(0, 40));
    const String text = MapQuotedNames(sql);
    for (auto it = FSpare.begin(); it != FSpare.end(); ++it)
      if (it->first == text) {
        std::unique_ptr<TEngineStatement> inner = std::move(it->second);
        FSpare.erase(it);
        return std::make_unique<TLocalStatement>(std::move(inner), text, this, writes);
      }
    // A table the statement names is read when the mirror does not know it yet.
    for (int attempt = 0;; ++attempt) {
      try {
        return std::make_unique<TLocalStatement>(FInner->Prepare(text), text, this, writes);
      } catch (const EDBEngineError& e) {
        const String message = e.Message();
        const std::size_t at = message.find(u"no such table: ");
        if (e.ErrorCode() != EngineErrorTableNotFound || at == String::npos || attempt > 32) throw;
        String name = message.substr(at + 15);
        if (const std::size_t dot = name.find(u"main."); dot == 0) name = name.substr(5);
        if (!Ensure(name)) throw;
      }
    }
  }
  void Begin() override {
    RefreshChanged();
    FInner->Begin();
    FInTransaction = true;
  }
  void Commit() override {
    try {
      Flush();
    } catch (...) {
      FInTransaction = false;
      ForgetStatements();
      FSpare.clear();
      FInner->Rollback();
      FLogEmptyAt = -1;
      throw;
    }
    FInTransaction = false;
    FInner->Commit();
    SaveImage();
  }
  void Rollback() override {
    FInTransaction = false;
    ForgetStatements();
    FSpare.clear();
    FInner->Rollback();
    FLogEmptyAt = -1;
    // A table first read within the transaction went with it: it is read again when next named.
    for (auto it = FMirrors.begin(); it != FMirrors.end();) {
      it->second->Columns.reset();
      it = FInner->TableExists(it->second->Name) ? std::next(it) : FMirrors.erase(it);
    }
  }
  bool BeginReads() override {
    if (FInTransaction) return false;
    RefreshChanged();
    FReads = FInner->BeginReads();
    return FReads;
  }
  void EndReads() override {
    if (!FReads) return;
    FReads = false;
    Flush();
    FInner->EndReads();
    SaveImage();
  }
  bool TableExists(const String& table) override { return Ensure(table) != nullptr; }
  std::vector<String> TableNames() override {
    std::vector<String> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(FDir, ec)) {
      const String ext = LowerCase(Utf8ToString(entry.path().extension().string()));
      if ((ext == u".dbf" && FKind != u"PARADOX") || (ext == u".db" && FKind != u"DBASE"))
        names.push_back(Utf8ToString(entry.path().filename().string()));
    }
    std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return CompareText(a, b) < 0; });
    return names;
  }
  std::vector<TEngineColumn> Columns(const String& table) override {
    TMirror* m = Need(table);
    if (m->Columns) return *m->Columns;
    std::vector<TEngineColumn> columns = FInner->Columns(m->Name);
    // A field the engine does not write is read only.
    for (TEngineColumn& c : columns)
      for (const TLocalField& f : m->Table.Fields)
        if (f.Kept && SameText(f.Name, c.Name)) c.Generated = true;
    m->Columns = columns;
    return columns;
  }
  // The table's own indexes: the mirror's searches are none of them.
  std::vector<TEngineIndex> Indexes(const String& table) override {
    std::vector<TEngineIndex> indexes = FInner->Indexes(Need(table)->Name);
    std::erase_if(indexes, [](const TEngineIndex& index) { return index.Name.starts_with(kMirrorIndex); });
    return indexes;
  }
  String RowKeyColumn(const String& table) override { return FInner->RowKeyColumn(Need(table)->Name); }
  Int64 LastInsertKey(TEngineStatement& insert) override { return FInner->LastInsertKey(insert); }
  bool OrdersLikeEngine() const override { return FInner->OrdersLikeEngine(); }
  String CollateClause(bool caseInsensitive) const override { return FInner->CollateClause(caseInsensitive); }
  String CodePointIndexCollation(const String& table, const String& column, bool caseInsensitive) override {
    TMirror* m = Ensure(table);
    return m ? FInner->CodePointIndexCollation(m->Name, column, caseInsensitive) : String();
  }
  String IndexCollateClause(bool caseInsensitive) const override { return FInner->IndexCollateClause(caseInsensitive); }
  bool IntegersHold64Bits() const override { return false; }
  // A table's name with its extension stands for its mirror.
  String QuoteName(const String& name) const override {
    if (const TMirror* m = const_cast<TLocalConnection*>(this)->EnsureFileName(name)) return FInner->QuoteName(m->Name);
    return FInner->QuoteName(name);
  }
  String QuoteText(const String& text) const override { return FInner->QuoteText(text); }
  String QuoteLikePattern(const String& pattern) const override { return FInner->QuoteLikePattern(pattern); }
  String TodaySql() const override { return FInner->TodaySql(); }
  String CaseInsensitiveLikeSql(const String& expression, const String& pattern, bool negate) const override {
    return FInner->CaseInsensitiveLikeSql(expression, pattern, negate);
  }
  // A decimal keeps every digit: a dBASE number of more digits than a float
  // holds is stored as the decimal's text where neither a whole number nor a
  // float holds it.
  TDataValue ToStored(const TDataValue& value, TFieldType type) const override {
    return value.IsDecimal() ? LocalDecimalValue(value.DecimalText()) : FInner->ToStored(value, type);
  }
  TDataValue ToStoredLike(const TDataValue& value, TFieldType type, const TDataValue& stored) const override {
    return value.IsDecimal() ? LocalDecimalValue(value.DecimalText()) : FInner->ToStoredLike(value, type, stored);
  }
  TDataValue ToWritten(const TDataValue& value, TFieldType type, const TDataValue& stored) const override {
    return value.IsDecimal() ? LocalDecimalValue(value.DecimalText()) : FInner->ToWritten(value, type, stored);
  }
  TDataValue StoredFormSample(const String& table, const String& column) override {
    TMirror* m = Ensure(table);
    return m ? FInner->StoredFormSample(m->Name, column) : TDataValue();
  }
  bool StoresDecimalExactly(const String&) const override { return true; }
  String FilterTermCondition(const TFilterRecordTerm& term, const String& column, TFieldType type,
                             std::vector<TDataValue>& binds) const override {
    return FInner->FilterTermCondition(term, column, type, binds);
  }
  bool IsSQLBased() const override { return false; }
  bool WritesHoldDatabase() const override { return true; }
  bool RefusesDeleteOfGoneRow() const override { return true; }
  String DeclaredType(const TFieldDef& def) const override { return FInner->DeclaredType(def); }
  String AutoIncrementDeclaration() const override { return FInner->AutoIncrementDeclaration(); }
  Int64 ChangeStamp() override { return FInner->ChangeStamp(); }

  void Pack(const String& table) override {
    TMirror* m = Need(table);
    Flush();
    {
      TFileLock lock(m->Path, true);
      UndoTableFiles(m->Path);
      std::string().swap(m->Seen);
      if (m->Table.Format == TLocalFormat::Dbf) {
        PackDbfFile(Utf8ToString(m->Path));
      } else {
        // The file as it is now, another program's changes with it.
        TLocalTable now;
        ReadParadoxFile(Utf8ToString(m->Path), now);
        WriteParadoxFile(Utf8ToString(m->Path), now);
      }
    }
    Load(*m);
  }

  // Whether a table is a Paradox table protected by a password.
  bool Protected(const String& table) {
    TMirror* m = Ensure(table);
    return m && m->Table.Format == TLocalFormat::Paradox && m->Table.ParadoxKey != 0;
  }

  // The Paradox checks of a table, and its field names.
  std::vector<TParadoxCheck> ValidityChecks(const String& table, std::vector<String>& fieldNames) {
    fieldNames.clear();
    TMirror* m = Ensure(table);
    if (!m || m->Table.Format != TLocalFormat::Paradox) return {};
    for (const TLocalField& f : m->Table.Fields) fieldNames.push_back(f.Name);
    fs::path val(m->Path);
    val.replace_extension(".VAL");
    std::error_code ec;
    if (!fs::exists(val, ec)) {
      val.replace_extension(".val");
      if (!fs::exists(val, ec)) return {};
    }
    std::ifstream in(val, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseParadoxVal(data, static_cast<int>(m->Table.Fields.size()), m->Table.CodePage,
                           Utf8ToString(val.string()));
  }

  // Writes the logged changes to the files and empties the log. Every
  // table's changes are read and checked before the first file is written:
  // a value a file cannot hold, a record another program changed, refuses
  // the whole change with every file as it was. (The Paradox tables, each
  // written as a new file that takes the old one's place only when whole,
  // go before the dBASE tables written in place.)
  void Flush() {
    // Nothing was logged where no row changed since the log was last found empty.
    const long long total = SqliteTotalChanges(*FInner);
    if (total >= 0 && total == FLogEmptyAt) return;
    TEngineStatement& log = Statement(kChangesLog, FChangesLogAt);
    std::vector<std::pair<String, Int64>> changes;
    while (log.Step()) changes.emplace_back(log.Column(0).Str(), log.Column(2).Int());
    log.Reset();
    if (changes.empty()) {
      FLogEmptyAt = total;
      return;
    }
    std::vector<String> tables;
    for (const auto& c : changes)
      if (std::find(tables.begin(), tables.end(), c.first) == tables.end()) tables.push_back(c.first);
    struct TTableWrite {
      TMirror* M = nullptr;
      TFileStamp Was;    // the mirror's stamp before the write
      TFileStamp Found;  // the files' stamp then, under the lock
      bool ChangedByOther = false;
      bool Begun = false;  // a file of the table may have been written
      int Fd = -1;
      std::vector<Int64> Rows;
      std::unique_ptr<TDbfPlan> Dbf;
      std::string Header;  // a dBASE file's header as its write leaves it
    };
    std::vector<TTableWrite> writes(tables.size());
    try {
      KeepFewFiles(tables);
      // Every file the change writes is locked before the first is written.
      std::vector<std::unique_ptr<TFileLock>> locks;
      for (const String& name : tables) {
        TMirror& m = *FMirrors.at(UpperCase(name));
        // A dBASE table is written in place, through the file kept open for it.
        locks.push_back(std::make_unique<TFileLock>(m.Path, true, m.Table.Format == TLocalFormat::Dbf ? &m.Kept : nullptr));
      }
      for (std::size_t t = 0; t < tables.size(); ++t) {
        const String& name = tables[t];
        TTableWrite& w = writes[t];
        TMirror& m = *(w.M = FMirrors.at(UpperCase(name)).get());
        const TFileLock& lock = *locks[t];
        // The rows changed, each once, in the order of their first change.
        std::unordered_set<Int64> seen;
        for (const auto& [table, rid] : changes)
          if (table == name && seen.insert(rid).second) w.Rows.push_back(rid);
        // A file another program changed since it was read is read again
        // before the next statement; one the engine alone wrote is not.
        const TFileStamp found = lock.Fd() >= 0 ? StampOf(lock.Status(), m.Memo) : StampOf(m.Path, m.Memo);
        w.Was = m.Stamp;
        w.Found = found;
        w.ChangedByOther = !(found == m.Stamp);
        m.Stamp = TFileStamp{};
        // The header as the engine's last write left it, while the file is as that write left it.
        std::string header;
        if (found == m.HeaderStamp) header = std::move(m.Header);
        m.Header.clear();
        m.HeaderStamp = TFileStamp{};
        // New files another process left before its rename are no matter
        // for a write in place (the next read of the table removes them); a
        // Paradox write, which makes its own, removes them first.
        if (m.Table.Format == TLocalFormat::Paradox) UndoTableFiles(m.Path);
        // The file the lock holds open is the one written.
        w.Fd = lock.Fd();
        if (m.Table.Format == TLocalFormat::Dbf) w.Dbf = PlanDbf(m, w.Rows, w.Fd, header);
      }
      for (TTableWrite& w : writes) {
        if (w.Dbf) continue;
        w.Begun = true;
        FlushParadox(*w.M, w.Rows);
      }
      for (TTableWrite& w : writes) {
        if (!w.Dbf) continue;
        w.Begun = true;
        w.Header = WriteDbf(*w.M, *w.Dbf);
        w.Dbf.reset();
      }
      for (TTableWrite& w : writes) {
        TMirror& m = *w.M;
        // A memo file the write made.
        if (m.Memo.empty() && HasMemoFields(m.Table)) m.Memo = MemoFileOf(m.Path);
        // The times go back after a write over another program's change
        // too: the table is read again before the next statement, and the
        // stamp that read takes is then trusted, where a stamp taken within
        // a clock step of this write would have each following edit read
        // the whole table again.
        SettleTimes(w.Fd, m.Path, m.Memo);
        if (!w.ChangedByOther) {
          struct stat st {};
          if (w.Fd >= 0 && ::fstat(w.Fd, &st) == 0) {
            m.Stamp = StampOf(st, m.Memo);
            m.Kept.Wrote(st);
            // A stamp trusted from here on: the next statement reads nothing.
            if (!m.Stamp.Racy) std::string().swap(m.Seen);
            if (m.Table.Format == TLocalFormat::Dbf) {
              m.Header = std::move(w.Header);
              m.HeaderStamp = m.Stamp;
            }
          } else {
            m.Stamp = StampOf(m.Path, m.Memo);
          }
        } else {
          // Read again before the next statement (the stamp never matches),
          // its records by their bytes where the memo file is as it was found.
          m.Stamp = w.Found;
          m.Stamp.Racy = true;
        }
      }
    } catch (...) {
      for (std::size_t t = 0; t < tables.size(); ++t) {
        TTableWrite& w = writes[t];
        TMirror& m = w.M ? *w.M : *FMirrors.at(UpperCase(tables[t]));
        w.Dbf.reset();
        std::string().swap(m.Seen);
        if (w.M && !w.Begun && !w.ChangedByOther) {
          // Refused before its file was written: the mirror, which goes
          // back with the transaction or statement, shows the file as it is.
          m.Stamp = w.Was;
          continue;
        }
        // A file may have been written before the failure: it is read
        // again, whole, before the next statement.
        m.Stamp = TFileStamp{};
        if (w.Begun && m.Table.Format == TLocalFormat::Dbf) m.Records.clear();
      }
      ClearLogs(tables);
      throw;
    }
    ClearLogs(tables);
  }

  // A connection keeps open at most kKeptFiles of the files it wrote: where
  // a write is to open more, those of the tables it does not write close.
  static constexpr std::size_t kKeptFiles = 32;
  void KeepFewFiles(const std::vector<String>& tables) {
    std::vector<TMirror*> writing;
    for (const String& name : tables) writing.push_back(FMirrors.at(UpperCase(name)).get());
    if (std::none_of(writing.begin(), writing.end(), [](const TMirror* m) { return m->Kept.Fd < 0; })) return;
    std::size_t open = 0;
    for (const auto& [key, m] : FMirrors) open += m->Kept.Fd >= 0 ? 1 : 0;
    if (open + writing.size() <= kKeptFiles) return;
    for (auto& [key, m] : FMirrors)
      if (std::find(writing.begin(), writing.end(), m.get()) == writing.end()) m->Kept.Close();
  }

  // Before a statement's first step: the files another program changed are
  // read again, unless a transaction or a read scope holds the mirror (each
  // read them as it began) or another statement is amid its rows. A
  // statement that writes outside them runs in a savepoint of the mirror:
  // answers whether it does (see StatementWrote).
  bool StatementStarts(bool writes) {
    if (!FInTransaction && !FReads && FRunning == 0) RefreshChanged();
    const bool own = writes && !FInTransaction && !FReads;
    if (own) Run(u"SAVEPOINT orv_statement", &FSavepointAt);
    ++FRunning;
    return own;
  }
  // A statement ended: `taken`, its savepoint (where it has one) is taken
  // back, else kept. Raises nothing: it ends a failed or let-go statement too.
  void StatementEnds(bool savepoint, bool taken) noexcept {
    --FRunning;
    try {
      if (savepoint) {
        if (taken) {
          Run(u"ROLLBACK TO orv_statement", &FRollbackToAt);
          FLogEmptyAt = -1;
        }
        Run(u"RELEASE orv_statement", &FReleaseAt);
      }
      SaveImage();
    } catch (...) {
    }
  }

  // A statement its caller let go is kept, reset, for the next that asks
  // for the same: a form's post prepares the same statements each time.
  void Recycle(String sql, std::unique_ptr<TEngineStatement> inner) {
    constexpr std::size_t kSpare = 16;
    if (!inner) return;
    inner->Reset();
    FSpare.emplace(FSpare.begin(), std::move(sql), std::move(inner));
    if (FSpare.size() > kSpare) FSpare.pop_back();
  }

  // After a write that ended outside a transaction, within its savepoint:
  // a change the files refused is taken back from the mirror with it.
  void StatementWrote() {
    if (FInTransaction || FReads) return;
    Flush();
  }

 private:
  // The file a table name names: with its extension, or without by the
  // driver's kind; matched ignoring case. Empty when there is none.
  std::string FindFile(const String& name) const {
    if (name.empty()) return std::string();
    fs::path given(StringToUtf8(name));
    if (given.is_relative()) given = FDir / given;
    const String ext = LowerCase(Utf8ToString(given.extension().string()));
    std::vector<std::string> tries;
    if (ext == u".dbf" || ext == u".db") {
      tries.push_back(given.string());
    } else if (!given.has_extension() || (ext != u".dbf" && ext != u".db")) {
      const bool dbaseFirst = FKind == u"DBASE";
      // A named array: the arrays of initializer lists in a conditional are
      // gone before the loop reads them.
      const char* const order[] = {dbaseFirst ? ".dbf" : ".db", dbaseFirst ? ".db" : ".dbf"};
      for (const char* e : order) {
        if ((FKind == u"DBASE" && std::string(e) == ".db") || (FKind == u"PARADOX" && std::string(e) == ".dbf")) continue;
        tries.push_back(given.string() + e);
      }
    }
    std::error_code ec;
    for (const std::string& t : tries) {
      if (fs::is_regular_file(t, ec)) return t;
      // The same name in another case.
      const fs::path p(t);
      for (const auto& entry : fs::directory_iterator(p.parent_path(), ec))
        if (SameText(Utf8ToString(entry.path().filename().string()), Utf8ToString(p.filename().string())) &&
            entry.is_regular_file(ec))
          return entry.path().string();
    }
    return std::string();
  }

  TMirror* Need(const String& table) {
    TMirror* m = Ensure(table);
    if (!m) RaiseEngineError(EngineErrorTableNotFound, table);
    return m;
  }

  // The mirror of a table named with its file's extension; null for any
  // other name. Every name a statement quotes (each column's) asks, so the
  // extension is looked at in the name as it is: the part of its last
  // component from the last dot on, where that dot does not begin it.
  TMirror* EnsureFileName(const String& name) {
    const std::size_t slash = name.rfind(u'/');
    const std::size_t start = slash == String::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind(u'.');
    if (dot == String::npos || dot <= start) return nullptr;
    const String ext = LowerCase(name.substr(dot));
    if (ext != u".dbf" && ext != u".db") return nullptr;
    return Ensure(name);
  }

  TMirror* Ensure(const String& table) {
    // A table read before, named as its mirror is (without extension or
    // folder): the file the name finds has that stem, and so that mirror,
    // which is found without asking the file system.
    if (table.find_first_of(u"./\\") == String::npos)
      if (const auto known = FMirrors.find(UpperCase(table)); known != FMirrors.end()) return known->second.get();
    const std::string path = FindFile(table);
    if (path.empty()) {
      // A mirror's own name.
      const auto it = FMirrors.find(UpperCase(table));
      return it == FMirrors.end() ? nullptr : it->second.get();
    }
    const String stem = Utf8ToString(fs::path(path).stem().string());
    auto it = FMirrors.find(UpperCase(stem));
    if (it != FMirrors.end()) return it->second.get();
    auto m = std::make_unique<TMirror>();
    m->Name = stem;
    m->Path = path;
    Load(*m);
    return FMirrors.emplace(UpperCase(stem), std::move(m)).first->second.get();
  }

  // --- the mirror image
  //
  // Reading a large table into the mirror takes longer than the statement
  // that follows. Once a connection has read a table of many records, the
  // mirror's database is written whole, as an image, to the user's cache,
  // with each table's file stamp (as the check of another program's changes
  // takes it), and beside it the records its rows stand for. The next
  // connection to the directory starts from the image: a table whose files
  // still have the stamp keeps its rows from there; one whose file another
  // program changed since is brought up to date from its file before the
  // first statement reads it (see RefreshDbf), its rows kept where their
  // records are; a table of other fields goes, and is read from its file
  // when a statement names it. Only stamps that are trusted (see
  // TFileStamp) are kept, and only dBASE tables.
  // The records are put into the mirror's table of them when a table is
  // first written or read whole again; a table brought up to date after
  // another program's change of a few records works from the records file
  // as it is, the changed ones kept beside it (see OldRecords). The image
  // and the records file are mapped, not read into memory: a connection
  // shares their pages with the system's cache and copies only those it
  // writes. The connection holds the records file open and mapped from the
  // start, so that another connection's newer image does not take them away.
  // A cache file that is not as it was written (a disk's fault, a write cut
  // short) is not used: the records file's head holds the sum of its own
  // records and that of the image written with them, and the image's delta
  // a sum of its rows; the tables are then read from their files, and the
  // next image written replaces what was not used.
  static constexpr const char16_t* kImageTables = u"orv/tables";
  static String ImageTablesTable() { return u"\"" + String(kImageTables) + u"\""; }
  static String ImageTablesColumns() {
    return u"(tbl TEXT, path TEXT, memo TEXT, size INTEGER, modified INTEGER, inode INTEGER, msize INTEGER, "
           u"mmodified INTEGER, minode INTEGER, changed INTEGER, mchanged INTEGER, fields TEXT, nextrow INTEGER, "
           u"codepage INTEGER, version INTEGER, token INTEGER)";
  }
  // The records file: this mark, the image's token, the image's sum and the
  // sum of the records after the head; each table's entries in the order of
  // their rows (see KnownRecord).
  static constexpr char kRecordsMagic[8] = {'O', 'R', 'V', 'R', 'E', 'C', '5', '\0'};
  static constexpr std::size_t kRecordsHead = 32;

  // The file stamp the image keeps for a table, from eight columns of its table of tables.
  static TFileStamp KeptStamp(const TEngineStatement& s, int first) {
    TFileStamp kept;
    kept.Size = static_cast<std::uintmax_t>(s.Column(first).Int());
    kept.Modified = s.Column(first + 1).Int();
    kept.Inode = static_cast<std::uint64_t>(s.Column(first + 2).Int());
    kept.MemoSize = static_cast<std::uintmax_t>(s.Column(first + 3).Int());
    kept.MemoModified = s.Column(first + 4).Int();
    kept.MemoInode = static_cast<std::uint64_t>(s.Column(first + 5).Int());
    kept.Changed = s.Column(first + 6).Int();
    kept.MemoChanged = s.Column(first + 7).Int();
    kept.Racy = false;
    kept.MemoRacy = false;
    return kept;
  }

  // Attaches a database file to the mirror's connection under a name; false where it cannot be.
  bool Attach(const std::string& file, const String& as) {
    try {
      auto attach = FInner->Prepare(u"ATTACH DATABASE ? AS " + as);
      attach->Bind(1, TDataValue(Utf8ToString(file)));
      attach->Step();
      return true;
    } catch (const EDBEngineError&) {
      return false;
    }
  }

  // Whether a table of the image still has its files where they were: an
  // image of none is not read whole.
  bool ImageHoldsATable() {
    bool holds = false;
    if (!Attach(FImage, u"orv_peek")) return false;
    try {
      // The image is not known to be whole yet: a value of another type ends the look.
      auto meta = FInner->Prepare(u"SELECT path, memo FROM orv_peek." + ImageTablesTable());
      while (!holds && meta->Step()) {
        const TDataValue path = meta->Column(0), memo = meta->Column(1);
        if (!path.IsString() || !memo.IsString()) break;
        std::error_code ec;
        holds = fs::is_regular_file(StringToUtf8(path.Str()), ec) &&
                MemoFileOf(StringToUtf8(path.Str())) == StringToUtf8(memo.Str());
      }
    } catch (const EDBEngineError&) {
      holds = false;
    }
    FInner->Execute(u"DETACH DATABASE orv_peek");
    return holds;
  }

  // Keeps the rows of the image's tables whose files have the same fields;
  // drops the others. Those whose files changed are read before the next statement.
  void AdoptImage() {
    std::vector<std::unique_ptr<TMirror>> adopted;
    std::size_t listed = 0;
    try {
      auto meta = FInner->Prepare(u"SELECT tbl, path, memo, size, modified, inode, msize, mmodified, minode, changed, "
                                  u"mchanged, fields, nextrow, codepage, version, token FROM main." + ImageTablesTable());
      while (meta->Step()) {
        ++listed;
        if (meta->Column(14).Int() != kImageVersion || meta->Column(13).Int() != AnsiCodePage()) continue;
        // The records written with the image.
        if (meta->Column(15).Int() != FRecordsToken) break;
        FImageToken = FRecordsToken;
        auto m = std::make_unique<TMirror>();
        m->Name = meta->Column(0).Str();
        m->Path = StringToUtf8(meta->Column(1).Str());
        m->Memo = StringToUtf8(meta->Column(2).Str());
        const TFileStamp kept = KeptStamp(*meta, 3);
        // The same files, unchanged, and the table the directory names by that name.
        if (FindFile(m->Name) != m->Path || MemoFileOf(m->Path) != m->Memo) continue;
        const TFileStamp now = StampOf(m->Path, m->Memo);
        try {
          ReadDbfHeader(Utf8ToString(m->Path), m->Table);
        } catch (const EDBEngineError&) {
          continue;
        }
        if (FieldsSignature(m->Table) != meta->Column(11).Str()) continue;
        m->NextRow = meta->Column(12).Int();
        // A file changed since: the stamp as the records were read, untrusted, for RefreshChanged to find.
        m->Stamp = now == kept ? now : kept;
        if (!(now == kept)) m->Stamp.Racy = true;
        m->RecordsInImage = true;
        m->FromImage = true;
        adopted.push_back(std::move(m));
      }
    } catch (const EDBEngineError&) {
      adopted.clear();
    }
    // A table the image holds and the connection does not take leaves the
    // image to be written anew: it is not read whole again at every connection.
    FImageStale = adopted.size() < listed;
    FImagePending = FImagePending || FImageStale;
    // No statement may find rows of a table no file stands behind (the
    // table of tables stays, see the constructor).
    std::vector<String> tables;
    {
      auto list = FInner->Prepare(u"SELECT name FROM main.sqlite_master WHERE type = 'table'");
      while (list->Step()) tables.push_back(list->Column(0).Str());
    }
    for (const String& t : tables)
      if (t != kImageTables && std::none_of(adopted.begin(), adopted.end(), [&](const auto& m) { return m->Name == t; }))
        FInner->Execute(u"DROP TABLE main." + FInner->QuoteName(t));
    ApplyDelta(adopted);
    for (auto& m : adopted) {
      String columns;
      for (const TLocalField& f : m->Table.Fields) columns += (columns.empty() ? u"" : u", ") + FInner->QuoteName(f.Name);
      FInner->Execute(u"CREATE TEMP TABLE " + FInner->QuoteName(u"orv_old_" + m->Name) + u" (" + columns + u")");
      CreateTriggers(*m, m->Table.Fields);
      IndexMirror(*m, m->Table);
      ReadyWrites(*m);
      auto floor = FInner->Prepare(u"INSERT OR REPLACE INTO orv_floor (tbl, next, pending) VALUES (?, ?, 0)");
      floor->Bind(1, TDataValue(m->Name));
      floor->Bind(2, TDataValue(m->NextRow));
      floor->Step();
      const String key = UpperCase(m->Name);
      FMirrors.emplace(key, std::move(m));
    }
    if (FMirrors.empty()) CloseRecords();
  }

  static std::string RecordsFileOf(const std::string& image) { return image.substr(0, image.size() - 3) + ".records"; }

  // --- the image's delta
  //
  // Writing the image anew costs more than the statement that read a few
  // changed records. Where the connection's tables are the image's with few
  // rows changed, the rows of those (and their records) are written instead
  // to a small database beside the image, its delta, with the tables' new
  // stamps and the token of the image it belongs to. A connection that
  // starts from the image puts the delta's rows in place of the image's
  // before any statement. Each delta holds every change since its image;
  // a new image leaves the delta of the old one behind, unused.
  static std::string DeltaFileOf(const std::string& image) { return image.substr(0, image.size() - 3) + ".delta"; }
  String DeltaTable(const char16_t* kind, const String& name) const {
    return u"orv_delta." + FInner->QuoteName(String(kind) + u"/" + name);
  }
  static String ColumnList(const TLocalConnection& c, const TMirror& m) {
    String columns;
    for (const TLocalField& f : m.Table.Fields) columns += u", " + c.FInner->QuoteName(f.Name);
    return columns;
  }

  // The sum of the delta's rows as they read (see DeltaWhole): of each of
  // its tables in the order of their names, the name and the values of every
  // row in the order of the rows.
  std::uint64_t DeltaSum() {
    std::vector<String> tables;
    {
      auto list = FInner->Prepare(u"SELECT name FROM orv_delta.sqlite_master WHERE type = 'table' AND name <> " +
                                  FInner->QuoteText(kDeltaSum) + u" ORDER BY name");
      while (list->Step()) {
        const TDataValue name = list->Column(0);
        if (!name.IsString()) RaiseEngineError(EngineErrorNotADatabase, Utf8ToString(DeltaFileOf(FImage)));
        tables.push_back(name.Str());
      }
    }
    std::uint64_t sum = 0;
    std::vector<TDataValue> row;
    for (const String& table : tables) {
      sum = FoldSum(sum, HashValues({TDataValue(table)}));
      auto rows = FInner->Prepare(u"SELECT * FROM orv_delta." + FInner->QuoteName(table) + u" ORDER BY rowid");
      while (rows->Step()) {
        row.clear();
        for (int i = 0; i < rows->ColumnCount(); ++i) row.push_back(rows->Column(i));
        sum = FoldSum(sum, HashValues(row));
      }
    }
    return sum;
  }
  // Whether the delta attached reads as it was written: its rows have the sum it keeps.
  bool DeltaWhole() {
    auto kept = FInner->Prepare(u"SELECT * FROM orv_delta." + FInner->QuoteName(kDeltaSum));
    if (!kept->Step() || kept->ColumnCount() != 1) return false;
    const TDataValue sum = kept->Column(0);
    if (kept->Step() || !sum.IsInt()) return false;
    kept.reset();
    return static_cast<std::uint64_t>(sum.Int()) == DeltaSum();
  }
  static constexpr const char16_t* kDeltaSum = u"orv/sum";

  // Puts the rows of the delta of the image the connection started from in
  // place of the image's; a delta that cannot be read, or does not read as
  // it was written, leaves the rows as the image has them, their tables to
  // be read again.
  void ApplyDelta(std::vector<std::unique_ptr<TMirror>>& adopted) {
    const std::string file = DeltaFileOf(FImage);
    std::error_code ec;
    if (adopted.empty() || FImageToken == 0 || !fs::is_regular_file(file, ec) || !Attach(file, u"orv_delta")) return;
    bool open = false;
    try {
      if (!DeltaWhole()) RaiseEngineError(EngineErrorNotADatabase, Utf8ToString(file));
      FInner->Execute(u"SAVEPOINT orv_delta");
      open = true;
      auto head = FInner->Prepare(u"SELECT tbl, size, modified, inode, msize, mmodified, minode, changed, mchanged, "
                                  u"nextrow, token FROM " + DeltaTable(u"orv", u"delta"));
      while (head->Step()) {
        if (head->Column(10).Int() != FImageToken) continue;
        const String name = head->Column(0).Str();
        const auto it = std::find_if(adopted.begin(), adopted.end(), [&](const auto& m) { return m->Name == name; });
        if (it == adopted.end()) continue;
        TMirror& m = **it;
        const String q = FInner->QuoteName(m.Name), columns = ColumnList(*this, m);
        FInner->Execute(u"DELETE FROM main." + q + u" WHERE rowid IN (SELECT rid FROM " + DeltaTable(u"r", m.Name) + u")");
        FInner->Execute(u"INSERT INTO main." + q + u" (rowid" + columns + u") SELECT orv_rid" + columns + u" FROM " +
                        DeltaTable(u"v", m.Name));
        auto refs = FInner->Prepare(u"SELECT rid, recno, hash, raw FROM " + DeltaTable(u"r", m.Name));
        while (refs->Step()) {
          const Int64 rid = refs->Column(0).Int();
          m.Overrides.emplace_back(rid, TRecordRef{static_cast<std::uint32_t>(refs->Column(1).Int()),
                                                   static_cast<std::uint64_t>(refs->Column(2).Int()),
                                                   static_cast<std::uint64_t>(refs->Column(3).Int())});
          m.Touched.insert(rid);
        }
        const TFileStamp kept = KeptStamp(*head, 1), now = StampOf(m.Path, m.Memo);
        m.Stamp = now == kept ? now : kept;
        if (!(now == kept)) m.Stamp.Racy = true;
        m.NextRow = std::max(m.NextRow, head->Column(9).Int());
      }
      head.reset();
      open = false;
      FInner->Execute(u"RELEASE orv_delta");
    } catch (const EDBEngineError&) {
      try {
        if (open) {
          FInner->Execute(u"ROLLBACK TO orv_delta");
          FInner->Execute(u"RELEASE orv_delta");
        }
      } catch (const EDBEngineError&) {
      }
      for (auto& m : adopted) {
        m->Overrides.clear();
        m->Touched.clear();
        m->Stamp.Racy = true;
      }
    }
    FInner->Execute(u"DETACH DATABASE orv_delta");
  }

  // Writes the image's delta where the tables kept are the image's with
  // few rows changed; false where the image is to be written anew.
  bool SaveDelta(const std::vector<TMirror*>& kept) {
    if (FImageToken == 0) return false;
    std::size_t touched = 0, records = 0;
    for (TMirror* m : kept) {
      if (!m->FromImage) return false;
      touched += m->Touched.size();
      records += m->Table.FileRecords;
    }
    // Beyond an eighth of the records, the image is written anew.
    if (touched * 8 > records || !FDeltaAttached) return false;
    const std::string file = DeltaFileOf(FImage), fresh = file + ".new" + std::to_string(::getpid());
    std::error_code ec;
    fs::remove(fresh, ec);
    bool written = false, open = false;
    try {
      FInner->Execute(u"BEGIN");
      open = true;
      FInner->Execute(u"CREATE TABLE " + DeltaTable(u"orv", u"delta") +
                      u" (tbl TEXT, size INTEGER, modified INTEGER, inode INTEGER, msize INTEGER, mmodified INTEGER, "
                      u"minode INTEGER, changed INTEGER, mchanged INTEGER, nextrow INTEGER, token INTEGER)");
      auto head =
          FInner->Prepare(u"INSERT INTO " + DeltaTable(u"orv", u"delta") + u" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      for (TMirror* m : kept) {
        // The records of the rows touched: those over the image's records file where it still holds them.
        std::unordered_map<Int64, TRecordRef> changed;
        if (m->RecordsInImage)
          for (const auto& [rid, ref] : m->Overrides) changed.insert_or_assign(rid, ref);
        if (std::any_of(m->Touched.begin(), m->Touched.end(), [&](Int64 rid) { return !changed.count(rid); })) {
          NeedRecords(*m);
          changed.clear();
        }
        String declared;
        for (const TLocalField& f : m->Table.Fields) declared += u", " + FInner->QuoteName(f.Name) + u" " + f.Declared;
        FInner->Execute(u"CREATE TABLE " + DeltaTable(u"r", m->Name) +
                        u" (rid INTEGER PRIMARY KEY, recno INTEGER, hash INTEGER, raw INTEGER)");
        FInner->Execute(u"CREATE TABLE " + DeltaTable(u"v", m->Name) + u" (orv_rid INTEGER PRIMARY KEY" + declared + u")");
        auto ref = FInner->Prepare(u"INSERT INTO " + DeltaTable(u"r", m->Name) + u" VALUES (?, ?, ?, ?)");
        for (const Int64 rid : m->Touched) {
          const auto there = changed.find(rid);
          const TRecordRef* known = there != changed.end() ? &there->second : m->Records.find(rid);
          const TRecordRef r = known ? *known : TRecordRef{};
          ref->Reset();
          ref->Bind(1, TDataValue(rid));
          ref->Bind(2, TDataValue(static_cast<Int64>(r.RecNo)));
          ref->Bind(3, TDataValue(static_cast<Int64>(r.Hash)));
          ref->Bind(4, TDataValue(static_cast<Int64>(r.Raw)));
          ref->Step();
        }
        ref.reset();
        const String columns = ColumnList(*this, *m);
        FInner->Execute(u"INSERT INTO " + DeltaTable(u"v", m->Name) + u" (orv_rid" + columns + u") SELECT rowid" + columns +
                        u" FROM main." + FInner->QuoteName(m->Name) + u" WHERE rowid IN (SELECT rid FROM " +
                        DeltaTable(u"r", m->Name) + u" WHERE recno <> 0)");
        const TFileStamp& st = m->Stamp;
        const TDataValue values[] = {TDataValue(m->Name), TDataValue(static_cast<Int64>(st.Size)), TDataValue(st.Modified),
                                     TDataValue(static_cast<Int64>(st.Inode)), TDataValue(static_cast<Int64>(st.MemoSize)),
                                     TDataValue(st.MemoModified), TDataValue(static_cast<Int64>(st.MemoInode)),
                                     TDataValue(st.Changed), TDataValue(st.MemoChanged), TDataValue(m->NextRow),
                                     TDataValue(FImageToken)};
        head->Reset();
        for (std::size_t i = 0; i < std::size(values); ++i) head->Bind(static_cast<int>(i) + 1, values[i]);
        head->Step();
      }
      head.reset();
      const Int64 sum = static_cast<Int64>(DeltaSum());
      FInner->Execute(u"CREATE TABLE orv_delta." + FInner->QuoteName(kDeltaSum) + u" (sum INTEGER)");
      FInner->Execute(u"INSERT INTO orv_delta." + FInner->QuoteName(kDeltaSum) + u" VALUES (" + IntToStr(sum) + u")");
      open = false;
      FInner->Execute(u"COMMIT");
      written = SaveSqliteSchema(*FInner, "orv_delta", fresh);
    } catch (const EDBEngineError&) {
      try {
        if (open) FInner->Execute(u"ROLLBACK");
      } catch (const EDBEngineError&) {
      }
    }
    // The database in memory is left empty for the next delta.
    try {
      std::vector<String> tables;
      auto list = FInner->Prepare(u"SELECT name FROM orv_delta.sqlite_master WHERE type = 'table'");
      while (list->Step()) tables.push_back(list->Column(0).Str());
      list.reset();
      for (const String& table : tables) FInner->Execute(u"DROP TABLE orv_delta." + FInner->QuoteName(table));
    } catch (const EDBEngineError&) {
      written = false;
      FDeltaAttached = false;
    }
    if (written) fs::rename(fresh, file, ec);
    fs::remove(fresh, ec);
    return written && !ec;
  }

  // Opens the records file of the image where its records have the sum its
  // head gives them; answers the sum of the image written with them.
  // The file is mapped once read whole (see OldRecords); like the image, it
  // is only ever replaced by a rename, never written in place.
  bool OpenRecords(std::uint64_t& imageSum) {
    CloseRecords();
    const int fd = ::open(RecordsFileOf(FImage).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[kRecordsHead];
    std::uint64_t kept = 0, found = 0;
    struct stat st {};
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
        std::memcmp(head, kRecordsMagic, sizeof kRecordsMagic) != 0 || !FileSum(fd, kRecordsHead, found) ||
        (std::memcpy(&kept, head + 24, sizeof kept), kept != found) || ::fstat(fd, &st) != 0) {
      ::close(fd);
      return false;
    }
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
      ::close(fd);
      return false;
    }
    FRecordsMap = std::string_view(static_cast<const char*>(mapped), static_cast<std::size_t>(st.st_size));
    std::memcpy(&FRecordsToken, head + 8, sizeof FRecordsToken);
    std::memcpy(&imageSum, head + 16, sizeof imageSum);
    FRecordsFd = fd;
    return true;
  }
  void CloseRecords() {
    if (FRecordsFd >= 0) ::close(FRecordsFd);
    FRecordsFd = -1;
    if (!FRecordsMap.empty()) ::munmap(const_cast<char*>(FRecordsMap.data()), FRecordsMap.size());
    FRecordsMap = std::string_view();
  }
  // A mirror's entries in the records file mapped: where they start, and how many.
  std::pair<const char*, std::uint64_t> RecordsSection(const TMirror& m) const {
    std::size_t first = 0;
    std::uint64_t count = 0;
    if (!FindImageRecords(FRecordsMap, kRecordsHead, StringToUtf8(m.Name), kRecordSize, first, count))
      RaiseEngineError(EngineErrorNotADatabase, Utf8ToString(RecordsFileOf(FImage)));
    return {FRecordsMap.data() + first, count};
  }

  // A mirror's records, where they are still in the records file of the image.
  void NeedRecords(TMirror& m) {
    if (!m.RecordsInImage) return;
    const auto [first, count] = RecordsSection(m);
    m.Records.clear();
    m.Records.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      const TOldRecord entry{first + i * kRecordSize};
      m.Records.insert_or_assign(entry.Rid(), entry.Ref());
    }
    for (const auto& [rid, ref] : m.Overrides) {
      if (ref.RecNo == 0)
        m.Records.erase(rid);
      else
        m.Records.insert_or_assign(rid, ref);
    }
    m.Overrides.clear();
    m.RecordsInImage = false;
  }
  // The record a row was last written to or read from, or null where no
  // record of the file stands for it. A table whose records are still in the
  // image's records file is looked up there, by its row, so that a write of
  // a few records does not first put a million into Records. `held` holds the
  // answer then. A row found nowhere there is looked for in Records made
  // whole, so that a records file not in the order of its rows costs time,
  // never a record.
  const TRecordRef* KnownRecord(TMirror& m, Int64 rid, TRecordRef& held) {
    if (m.RecordsInImage) {
      for (auto it = m.Overrides.rbegin(); it != m.Overrides.rend(); ++it)
        if (it->first == rid) {
          if (it->second.RecNo == 0) return nullptr;
          held = it->second;
          return &held;
        }
      const auto [first, count] = RecordsSection(m);
      std::uint64_t low = 0, high = count;
      while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        const TOldRecord entry{first + mid * kRecordSize};
        if (entry.Rid() == rid) {
          held = entry.Ref();
          return &held;
        }
        if (entry.Rid() < rid)
          low = mid + 1;
        else
          high = mid;
      }
      NeedRecords(m);
    }
    return m.Records.find(rid);
  }
  // A row's record as a write left it (0: the record went).
  void WroteRecord(TMirror& m, Int64 rid, const TRecordRef& ref) {
    if (m.RecordsInImage)
      m.Overrides.emplace_back(rid, ref);
    else if (ref.RecNo == 0)
      m.Records.erase(rid);
    else
      m.Records.insert_or_assign(rid, ref);
  }
  // An entry of the records file: row, record number (4 bytes, then 4 of
  // zeros), hash of the values, hash of the bytes; laid out as a slot of
  // Records, so that both are read alike (see TOldRecord).
  static constexpr std::size_t kRecordSize = 32;
  static_assert(sizeof(TRowMap<TRecordRef>::TSlot) == kRecordSize && offsetof(TRowMap<TRecordRef>::TSlot, Row) == 0 &&
                offsetof(TRowMap<TRecordRef>::TSlot, Value) == 8 && offsetof(TRecordRef, RecNo) == 0 &&
                offsetof(TRecordRef, Hash) == 8 && offsetof(TRecordRef, Raw) == 16);

  // Writes the mirror image once a table of many records was read, as soon
  // as no change, read scope or statement is under way; a failure keeps the
  // image there was.
  void SaveImage() {
    if (!FImagePending || FImage.empty() || FInTransaction || FReads || FRunning != 0) return;
    FImagePending = false;
    std::vector<TMirror*> kept;
    for (auto& [key, m] : FMirrors)
      if (m->Table.Format == TLocalFormat::Dbf && !m->Stamp.Racy) kept.push_back(m.get());
    // An image that holds a table no more taken from it is written anew, of no table where none is kept.
    if ((kept.empty() && !FImageStale) || (!FImageStale && SaveDelta(kept))) return;
    const std::string suffix = ".new" + std::to_string(::getpid());
    const std::string image = FImage + suffix, records = RecordsFileOf(FImage) + suffix;
    std::error_code ec;
    try {
      for (auto& [key, m] : FMirrors) NeedRecords(*m);
      const Int64 token = (NowNanoseconds() ^ (static_cast<Int64>(::getpid()) << 40)) & std::numeric_limits<Int64>::max();
      std::string bytes(kRecordsHead, '\0');
      std::memcpy(bytes.data(), kRecordsMagic, sizeof kRecordsMagic);
      std::memcpy(bytes.data() + 8, &token, sizeof token);
      for (TMirror* m : kept) {
        const std::string name = StringToUtf8(m->Name);
        const std::uint32_t length = static_cast<std::uint32_t>(name.size());
        const std::uint64_t count = m->Records.size();
        bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
        bytes += name;
        bytes.append(reinterpret_cast<const char*>(&count), sizeof count);
        std::vector<std::pair<Int64, TRecordRef>> rows;
        rows.reserve(m->Records.size());
        for (const auto& [rid, ref] : m->Records) rows.emplace_back(rid, ref);
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [rid, ref] : rows) {
          char entry[kRecordSize] = {};
          std::memcpy(entry, &rid, 8);
          std::memcpy(entry + 8, &ref.RecNo, 4);
          std::memcpy(entry + 16, &ref.Hash, 8);
          std::memcpy(entry + 24, &ref.Raw, 8);
          bytes.append(entry, sizeof entry);
        }
      }
      FInner->Execute(u"DELETE FROM main." + ImageTablesTable());
      auto tables = FInner->Prepare(u"INSERT INTO main." + ImageTablesTable() +
                                    u" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      for (TMirror* m : kept) {
        const TFileStamp& st = m->Stamp;
        const TDataValue values[] = {TDataValue(m->Name), TDataValue(Utf8ToString(m->Path)), TDataValue(Utf8ToString(m->Memo)),
                                     TDataValue(static_cast<Int64>(st.Size)), TDataValue(st.Modified),
                                     TDataValue(static_cast<Int64>(st.Inode)), TDataValue(static_cast<Int64>(st.MemoSize)),
                                     TDataValue(st.MemoModified), TDataValue(static_cast<Int64>(st.MemoInode)),
                                     TDataValue(st.Changed), TDataValue(st.MemoChanged),
                                     TDataValue(FieldsSignature(m->Table)), TDataValue(m->NextRow),
                                     TDataValue(static_cast<Int64>(AnsiCodePage())), TDataValue(kImageVersion),
                                     TDataValue(token)};
        tables->Reset();
        for (std::size_t i = 0; i < std::size(values); ++i) tables->Bind(static_cast<int>(i) + 1, values[i]);
        tables->Step();
      }
      tables.reset();
      fs::create_directories(fs::path(FImage).parent_path(), ec);
      fs::remove(image, ec);
      if (!SaveSqliteImage(*FInner, image)) {
        fs::remove(image, ec);
        auto vacuum = FInner->Prepare(u"VACUUM main INTO ?");
        vacuum->Bind(1, TDataValue(Utf8ToString(image)));
        vacuum->Step();
        vacuum.reset();
      }
      // The sums of the image as it is on the disk, and of the records.
      std::uint64_t imageSum = 0;
      const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
      const bool summed = fd >= 0 && FileSum(fd, 0, imageSum);
      if (fd >= 0) ::close(fd);
      if (!summed) RaiseEngineError(EngineErrorReadOnly, Utf8ToString(image));
      const std::uint64_t recordsSum = BytesSum(std::string_view(bytes).substr(kRecordsHead));
      std::memcpy(bytes.data() + 16, &imageSum, sizeof imageSum);
      std::memcpy(bytes.data() + 24, &recordsSum, sizeof recordsSum);
      {
        std::ofstream out(records, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) RaiseEngineError(EngineErrorReadOnly, Utf8ToString(records));
      }
      // The records first: an image is taken only with the records written with it (their head holds its sum).
      fs::rename(records, RecordsFileOf(FImage), ec);
      if (!ec) fs::rename(image, FImage, ec);
      if (!ec) {
        // The image holds the kept tables as they are now: a delta of it follows.
        fs::remove(DeltaFileOf(FImage), ec);
        FImageToken = token;
        FImageStale = false;
        for (auto& [key, m] : FMirrors) {
          m->FromImage = std::find(kept.begin(), kept.end(), m.get()) != kept.end();
          m->Touched.clear();
        }
      }
    } catch (const Exception&) {
    }
    fs::remove(image, ec);
    fs::remove(records, ec);
    try {
      FInner->Execute(u"DELETE FROM main." + ImageTablesTable());
    } catch (const Exception&) {
    }
  }

  // The triggers that log a mirror's changes (see Load). A file's records
  // are put into the mirror without them: they are no change to write.
  void DropTriggers(const TMirror& m) {
    for (const char* op : {"i", "u", "d", "b", "a"})
      FInner->Execute(u"DROP TRIGGER IF EXISTS temp." + FInner->QuoteName(u"orv_" + m.Name + Utf8ToString(op)));
  }
  void CreateTriggers(const TMirror& m, const std::vector<TLocalField>& fields) {
    const String q = FInner->QuoteName(m.Name);
    const String old = FInner->QuoteName(u"orv_old_" + m.Name);
    String columns, oldValues;
    for (const TLocalField& f : fields) {
      columns += u", " + FInner->QuoteName(f.Name);
      oldValues += u", old." + FInner->QuoteName(f.Name);
    }
    const String name = FInner->QuoteText(m.Name);
    const String keep = u"INSERT OR IGNORE INTO " + old + u" (rowid" + columns + u") VALUES (old.rowid" +
                        oldValues + u"); ";
    FInner->Execute(u"CREATE TEMP TRIGGER " + FInner->QuoteName(u"orv_" + m.Name + u"i") + u" AFTER INSERT ON main." + q +
                    u" BEGIN INSERT INTO orv_changes (tbl, op, rid) VALUES (" + name + u", 1, new.rowid); END");
    FInner->Execute(u"CREATE TEMP TRIGGER " + FInner->QuoteName(u"orv_" + m.Name + u"u") + u" AFTER UPDATE ON main." + q +
                    u" BEGIN " + keep + u"INSERT INTO orv_changes (tbl, op, rid) VALUES (" + name + u", 2, new.rowid); END");
    FInner->Execute(u"CREATE TEMP TRIGGER " + FInner->QuoteName(u"orv_" + m.Name + u"d") + u" AFTER DELETE ON main." + q +
                    u" BEGIN " + keep + u"INSERT INTO orv_changes (tbl, op, rid) VALUES (" + name + u", 3, old.rowid); END");
    // A new row never takes the number of a row that is gone (its record
    // changed or deleted by another program): a dataset that still holds
    // that number would find the new row under it. SQLite numbers a new
    // row one above the highest; a stand-in row at the number below the
    // lowest free one is there while the row is numbered, then goes.
    const String next = u"(SELECT next FROM orv_floor WHERE tbl = " + name + u")";
    FInner->Execute(u"CREATE TEMP TRIGGER " + FInner->QuoteName(u"orv_" + m.Name + u"b") + u" BEFORE INSERT ON main." + q +
                    u" WHEN new.rowid = -1 AND " + next + u" > (SELECT coalesce(max(rowid), 0) FROM " + q +
                    u") + 1 BEGIN INSERT INTO " + q + u" (rowid) VALUES (" + next +
                    u" - 1); UPDATE orv_floor SET pending = 1 WHERE tbl = " + name + u"; END");
    FInner->Execute(u"CREATE TEMP TRIGGER " + FInner->QuoteName(u"orv_" + m.Name + u"a") + u" AFTER INSERT ON main." + q +
                    u" WHEN (SELECT pending FROM orv_floor WHERE tbl = " + name + u") = 1 AND new.rowid <> " + next +
                    u" - 1 BEGIN UPDATE orv_floor SET pending = 0 WHERE tbl = " + name + u"; DELETE FROM " + q +
                    u" WHERE rowid = " + next + u" - 1; END");
  }

  // (Re)reads a table's file into its mirror.
  void Load(TMirror& m, bool lock = true) {
    // A table of the image (now of any size) brings the image up to date.
    const bool ofImage = m.FromImage;
    const String path = Utf8ToString(m.Path);
    const String ext = LowerCase(Utf8ToString(fs::path(m.Path).extension().string()));
    TLocalTable table;
    TFileStamp stamp;
    const TFileStamp was = m.Stamp;
    const std::string wasMemo = m.Memo;
    // A write another process left halfway is undone before the table is read.
    if (lock && TableFilesPending(m.Path)) {
      TFileLock exclusive(m.Path, true);
      UndoTableFiles(m.Path);
    }
    // The mirror's table holds the fields read, or is made anew.
    const auto sameFieldsAs = [&](const TLocalTable& read) {
      return !m.Table.Fields.empty() && FInner->TableExists(m.Name) &&
             std::equal(read.Fields.begin(), read.Fields.end(), m.Table.Fields.begin(), m.Table.Fields.end(),
                        [](const TLocalField& a, const TLocalField& b) { return a.Name == b.Name && a.Declared == b.Declared; });
    };
    // A record's bytes read as they did while the fields, the code page and the memo file are the same.
    const auto sameBytesAs = [&](const TLocalTable& read) {
      return !was.MemoRacy && was.SameMemo(stamp) && wasMemo == m.Memo && m.Table.Version == read.Version &&
             m.Table.CodePage == read.CodePage && FieldsSignature(m.Table) == FieldsSignature(read);
    };
    const bool unwritten = HoldsUnwritten(m);
    // A dBASE table's records stay bytes until they are looked at. Where its
    // rows are brought up to date (see RefreshDbf), the records are seen as
    // the file is read, and only those not as their rows were read are held.
    std::unique_ptr<TDbfFileRecords> file;
    std::unique_ptr<TRefreshScan> refresh;
    const auto refreshes = [&](const TLocalTable& read) {
      return !unwritten && (!m.Records.empty() || m.RecordsInImage) && sameFieldsAs(read);
    };
    const auto start = [&](const TLocalTable& read) -> TDbfFileRecords::TScan {
      if (!refreshes(read) || !sameBytesAs(read)) return {};
      refresh = std::make_unique<TRefreshScan>(OldRecords(m, read.FileRecords), true);
      return [&](std::uint32_t recno, std::string_view bytes) { return refresh->See(recno, bytes); };
    };
    // The bytes of a file read while its stamp is not to be trusted.
    std::string seen;
    bool seeing = false;
    {
      std::unique_ptr<TFileLock> shared;
      if (lock) shared = std::make_unique<TFileLock>(m.Path, false);
      m.Memo = MemoFileOf(m.Path);
      stamp = StampOf(m.Path, m.Memo);
      if (ext == u".dbf") {
        // A file that holds the bytes the rows were read from (and written
        // to since) leaves them as they are: another program's write within
        // a tick of the clock is seen in the bytes, not in the stamp.
        if (!m.Seen.empty() && !unwritten && m.Memo.empty() && wasMemo.empty() && FileHolds(m.Path, m.Seen)) {
          m.Stamp = stamp;
          if (!stamp.Racy) std::string().swap(m.Seen);
          return;
        }
        seeing = stamp.Racy && m.Memo.empty();
        file = std::make_unique<TDbfFileRecords>(path, table, start, seeing ? &seen : nullptr);
      } else {
        ReadParadoxFile(path, table);
      }
    }
    const String q = FInner->QuoteName(m.Name);
    const bool sameFields = sameFieldsAs(table);
    if (!sameFields) {
      ForgetStatements();
      FSpare.clear();
      m.Columns.reset();
      const String old = FInner->QuoteName(u"orv_old_" + m.Name);
      DropTriggers(m);
      FInner->Execute(u"DROP TABLE IF EXISTS temp." + old);
      FInner->Execute(u"DROP TABLE IF EXISTS " + q);
      String create, columns;
      for (const TLocalField& f : table.Fields) {
        create += (create.empty() ? u"" : u", ") + FInner->QuoteName(f.Name) + u" " + f.Declared;
        columns += u", " + FInner->QuoteName(f.Name);
      }
      FInner->Execute(u"CREATE TABLE " + q + u" (" + create + u")");
      // The values a changed row held before its first change since the last write: which fields changed.
      FInner->Execute(u"CREATE TEMP TABLE " + old + u" (" + columns.substr(2) + u")");
      m.Records.clear();
      m.RecordsInImage = false;
      m.Overrides.clear();
    }
    // A refresh of a table of the image reads its records where they are (see OldRecords).
    if (!file || unwritten) NeedRecords(m);
    if (!file) {
      InstallRows(m, table, {});
    } else if (m.Records.empty() && !m.RecordsInImage) {
      InstallDbf(m, table, *file);
    } else if (unwritten) {
      // Rows no record stands for yet (a write the file refused): the file's records replace every row.
      std::vector<TDataValue> values;
      for (std::uint32_t recno = 1; recno <= table.FileRecords; ++recno)
        if (!file->Live(recno).empty()) {
          file->Read(recno, values);
          table.Rows.emplace_back(recno, std::move(values));
          values.clear();
        }
      InstallRows(m, table, {});
    } else {
      // The file read whole (its records' bytes not as the rows were read from): each record seen now.
      if (!refresh) {
        refresh = std::make_unique<TRefreshScan>(OldRecords(m, table.FileRecords), sameBytesAs(table));
        for (std::uint32_t recno = 1; recno <= table.FileRecords; ++recno)
          if (const std::string_view bytes = file->Live(recno); !bytes.empty()) refresh->See(recno, bytes);
      }
      RefreshDbf(m, table, *file, *refresh);
    }
    file.reset();
    if (!sameFields) IndexMirror(m, table);
    FInner->Execute(u"DELETE FROM temp.orv_changes WHERE tbl = " + FInner->QuoteText(m.Name));
    FInner->Execute(u"DELETE FROM temp." + FInner->QuoteName(u"orv_old_" + m.Name));
    table.Rows.clear();
    table.Rows.shrink_to_fit();
    table.ParadoxBlobs.clear();
    m.Table = std::move(table);
    m.Stamp = stamp;
    if (seeing && !HasMemoFields(m.Table))
      m.Seen = std::move(seen);
    else
      std::string().swap(m.Seen);
    ReadyWrites(m);
    // Written once the statement that named the table is through (see SaveImage).
    if (lock && m.Table.Format == TLocalFormat::Dbf && (m.Table.FileRecords >= kImageRecords || ofImage))
      FImagePending = true;
  }

  // Whether the mirror's table holds changes not written to its file.
  bool HoldsUnwritten(const TMirror& m) {
    TEngineStatement& s = Statement(u"SELECT 1 FROM temp.orv_changes WHERE tbl = ? LIMIT 1");
    s.Bind(1, TDataValue(m.Name));
    const bool any = s.Step();
    s.Reset();
    return any;
  }

  // Above every row number the mirror holds.
  void RaiseNextRow(TMirror& m) {
    auto top = FInner->Prepare(u"SELECT max(rowid) FROM " + FInner->QuoteName(m.Name));
    if (top->Step() && !top->Column(0).IsNull()) m.NextRow = std::max(m.NextRow, top->Column(0).Int() + 1);
  }

  // A form locates a record by any of its fields, and a search through an
  // index does not grow with the table: each field of a kind a search
  // compares (not memos, pictures and other blobs, nor Booleans, which an
  // index would not narrow) has one in the mirror. They serve only the
  // searches that name them (see EqualSearchCondition): a query the mirror
  // runs keeps its plan, and its rows the files' order, as without them.
  // They are made once the rows are in, which is quicker than keeping them
  // up row by row, and are kept up from then on as the rows change; a table
  // taken from the mirror image has them already.
  void IndexMirror(TMirror& m, const TLocalTable& table) {
    const String q = FInner->QuoteName(m.Name);
    m.Searched.clear();
    for (std::size_t i = 0; i < table.Fields.size(); ++i) {
      const TLocalField& f = table.Fields[i];
      const bool blob = table.Format == TLocalFormat::Paradox ? std::strchr("MFBGOLY", f.Type) != nullptr
                                                              : std::strchr("ML", f.Type) != nullptr;
      if (f.Kept || blob || f.Type == '\0') continue;
      const String column = FInner->QuoteName(f.Name);
      FInner->Execute(u"CREATE INDEX IF NOT EXISTS " + FInner->QuoteName(kMirrorIndex + m.Name + u"_" + IntToStr(static_cast<int>(i))) +
                      u" ON " + q + u" (" + column + u") WHERE " + column + u" = " + column);
      m.Searched.insert(UpperCase(f.Name));
    }
  }

 public:
  // A search index serves a query whose conditions hold its own (a value
  // equal to itself: any but a null, which no "column = ?" finds).
  String EqualSearchCondition(const String& table, const String& column) override {
    const auto it = FMirrors.find(UpperCase(table));
    TMirror* m = it != FMirrors.end() ? it->second.get() : Ensure(table);
    if (!m || !m->Searched.count(UpperCase(column))) return String();
    const String q = FInner->QuoteName(column);
    return q + u" = " + q;
  }

 private:

  // The records a mirror's rows stood for, flat: by their place in the file
  // too. They point into the mirror's Records, which stay as they are while
  // these are used (until the install that follows is done), or, where the
  // records are still in the image's records file, into that file as mapped:
  // a table of a million records is not copied, and where another program
  // changed a few records, the records are not put into Records at all.
  struct TOldRecord {
    const char* At;  // a slot of Records, or an entry of the records file: the same layout
    Int64 Rid() const {
      Int64 rid = 0;
      std::memcpy(&rid, At, sizeof rid);
      return rid;
    }
    TRecordRef Ref() const {
      TRecordRef ref;
      std::memcpy(&ref.RecNo, At + 8, sizeof ref.RecNo);
      std::memcpy(&ref.Hash, At + 16, sizeof ref.Hash);
      std::memcpy(&ref.Raw, At + 24, sizeof ref.Raw);
      return ref;
    }
  };
  using TRecordSlot = TRowMap<TRecordRef>::TSlot;
  struct TOldRecords {
    TLargeVector<TOldRecord> List;
    std::vector<bool> Taken;  // by index in List: the row of a record of the file as read now
    TLargeVector<std::uint32_t> ByPlace;  // record number -> 1 + its index in List; 0 for none
    std::uint32_t At(std::uint32_t recno) const { return recno < ByPlace.size() ? ByPlace[recno] : 0; }
    std::vector<TRecordSlot> Changed;  // the records the image's delta or a refresh since changed
  };
  // `records`: how many records the file holds now. Only those places are
  // looked up, so a record number of an entry beyond them (a record the file
  // lost, or a damaged records file's) takes no place in the index.
  TOldRecords OldRecords(const TMirror& m, std::uint32_t records) const {
    TOldRecords old;
    std::uint32_t top = 0;
    const auto add = [&](const char* at) {
      old.List.push_back({at});
      top = std::max(top, std::min(records, old.List.back().Ref().RecNo));
    };
    if (m.RecordsInImage) {
      // The file's entries, but for the rows changed since, whose last change counts (record number 0: gone).
      std::unordered_map<Int64, TRecordRef> changed;
      for (const auto& [rid, ref] : m.Overrides) changed.insert_or_assign(rid, ref);
      for (const auto& [rid, ref] : changed)
        if (ref.RecNo != 0) old.Changed.push_back(TRecordSlot{rid, ref});
      // A bit for each row changed, by a hash of its number: an entry whose bit is clear is not looked up.
      std::vector<std::uint64_t> marks(changed.empty() ? 0 : 1024);
      const auto mark = [](Int64 rid) { return static_cast<std::uint64_t>(rid) * 0x9E3779B97F4A7C15ull >> 48; };
      for (const auto& [rid, ref] : changed) marks[mark(rid) >> 6] |= std::uint64_t{1} << (mark(rid) & 63);
      const auto [first, count] = RecordsSection(m);
      old.List.reserve(count + old.Changed.size());
      for (std::uint64_t i = 0; i < count; ++i) {
        const char* at = first + i * kRecordSize;
        const Int64 rid = TOldRecord{at}.Rid();
        if (marks.empty() || !(marks[mark(rid) >> 6] >> (mark(rid) & 63) & 1) || !changed.count(rid)) add(at);
      }
      for (const TRecordSlot& slot : old.Changed) add(reinterpret_cast<const char*>(&slot));
    } else {
      old.List.reserve(m.Records.size());
      for (const auto& slot : m.Records) add(reinterpret_cast<const char*>(&slot));
    }
    old.Taken.assign(old.List.size(), false);
    old.ByPlace.assign(std::size_t{top} + 1, 0);
    for (std::size_t i = 0; i < old.List.size(); ++i)
      if (const std::uint32_t recno = old.List[i].Ref().RecNo; recno <= top) old.ByPlace[recno] = static_cast<std::uint32_t>(i + 1);
    return old;
  }
  // Whether the mirror's table holds a row of that number.
  bool HoldsRow(const TMirror& m, Int64 rid) {
    TEngineStatement& s = Statement(u"SELECT 1 FROM main." + FInner->QuoteName(m.Name) + u" WHERE rowid = ?");
    s.Bind(1, TDataValue(rid));
    const bool holds = s.Step();
    s.Reset();
    return holds;
  }

  // The rows of a file's records, and for each the record its row stood for
  // before (1 + its index in the old records; 0 for a new row).
  struct TAssigned {
    TLargeVector<Int64> Rows;
    TLargeVector<std::uint32_t> From;
  };

  // Gives a file's records (by their numbers and the hashes of their values)
  // their rows. A record keeps the row it had: the one `preset` names, else
  // the row whose record stood at the same place with the same values, else
  // a row whose record held the same values (the first of several by their
  // places), so that two equal records keep their own rows. A record of
  // other values becomes a new row, under a number never given out that
  // sorts among its neighbours' in the file's order: in the order of its
  // rows a table shows a record another program changed where the file holds
  // it. The rows of records gone are retired.
  TAssigned AssignRows(TMirror& m, TOldRecords& old, const TLargeVector<std::uint32_t>& recnos,
                       const TLargeVector<std::uint64_t>& hashes, TLargeVector<Int64> preset) {
    RaiseNextRow(m);
    const std::size_t count = recnos.size();
    TAssigned a;
    a.Rows = std::move(preset);
    a.Rows.resize(count, 0);
    a.From.assign(count, 0);
    const auto take = [&](std::size_t r, std::uint32_t at) {
      old.Taken[at - 1] = true;
      a.Rows[r] = old.List[at - 1].Rid();
      a.From[r] = at;
    };
    // Rows given out that no old record had.
    std::unordered_set<Int64> fresh;
    std::unordered_map<Int64, std::uint32_t> byRid;
    for (std::size_t r = 0; r < count; ++r) {
      const Int64 rid = a.Rows[r];
      if (rid <= 0) continue;
      std::uint32_t at = old.At(recnos[r]);
      if (at == 0 || old.List[at - 1].Rid() != rid) {
        if (byRid.empty())
          for (std::size_t i = 0; i < old.List.size(); ++i) byRid.emplace(old.List[i].Rid(), static_cast<std::uint32_t>(i + 1));
        const auto it = byRid.find(rid);
        at = it == byRid.end() ? 0 : it->second;
      }
      if (at != 0)
        take(r, at);
      else
        fresh.insert(rid);
      m.NextRow = std::max(m.NextRow, rid + 1);
    }
    for (std::size_t r = 0; r < count; ++r) {
      if (a.Rows[r] != 0) continue;
      const std::uint32_t at = old.At(recnos[r]);
      if (at != 0 && !old.Taken[at - 1] && old.List[at - 1].Ref().Hash == hashes[r]) take(r, at);
    }
    // The others by their values, the first by place of several alike first.
    TLargeVector<std::uint32_t> rest;
    for (std::size_t i = 0; i < old.List.size(); ++i)
      if (!old.Taken[i]) rest.push_back(static_cast<std::uint32_t>(i));
    const auto key = [&](std::uint32_t i) {
      const TOldRecord& o = old.List[i];
      return std::make_tuple(o.Ref().Hash, o.Ref().RecNo, o.Rid());
    };
    std::sort(rest.begin(), rest.end(), [&](std::uint32_t x, std::uint32_t y) { return key(x) < key(y); });
    TLargeVector<std::uint32_t> used(rest.size(), 0);  // at the first of each hash: how many are taken
    for (std::size_t r = 0; r < count && !rest.empty(); ++r) {
      if (a.Rows[r] != 0) continue;
      const auto first = std::lower_bound(rest.begin(), rest.end(), hashes[r],
                                          [&](std::uint32_t i, std::uint64_t h) { return old.List[i].Ref().Hash < h; });
      const std::size_t g = static_cast<std::size_t>(first - rest.begin());
      if (g == rest.size()) continue;
      const std::size_t k = g + used[g];
      if (k < rest.size() && old.List[rest[k]].Ref().Hash == hashes[r]) {
        take(r, rest[k] + 1);
        ++used[g];
      }
    }
    // The rows of records gone or changed are never given out again: a dataset may still hold them.
    for (std::size_t i = 0; i < old.List.size(); ++i)
      if (!old.Taken[i]) m.Retired.insert(old.List[i].Rid());
    // New rows: after the row of the record before, below the next record's that kept its row.
    const auto given = [&](Int64 c) {
      return fresh.count(c) || m.Retired.count(c) || (m.RecordsInImage ? HoldsRow(m, c) : m.Records.count(c));
    };
    Int64 before = 0, next = 0;
    std::size_t nextAt = 0;  // where `next` stands: the first row past a run of new ones
    for (std::size_t r = 0; r < count; ++r) {
      if (a.Rows[r] != 0) {
        before = a.Rows[r];
        continue;
      }
      if (nextAt <= r) {
        for (nextAt = r + 1; nextAt < count && a.Rows[nextAt] == 0;) ++nextAt;
        next = nextAt < count ? a.Rows[nextAt] : 0;
      }
      Int64 rid = 0;
      for (Int64 c = before + 1; next > before && c < next; ++c)
        if (!given(c)) {
          rid = c;
          break;
        }
      if (rid == 0) rid = std::max(before + kRowGap, m.NextRow);
      a.Rows[r] = rid;
      fresh.insert(rid);
      m.NextRow = std::max(m.NextRow, rid + 1);
      before = rid;
    }
    return a;
  }

  // Puts a file's records into the mirror in place of the rows it held (see AssignRows).
  void InstallRows(TMirror& m, const TLocalTable& table, const std::vector<Int64>& preset) {
    const std::size_t count = table.Rows.size();
    TLargeVector<std::uint32_t> recnos(count);
    TLargeVector<std::uint64_t> hashes(count);
    std::uint32_t last = 0;
    for (std::size_t r = 0; r < count; ++r) {
      recnos[r] = table.Rows[r].first;
      last = std::max(last, recnos[r]);
      hashes[r] = HashValues(table.Rows[r].second);
    }
    TOldRecords old = OldRecords(m, last);
    const TAssigned a = AssignRows(m, old, recnos, hashes, TLargeVector<Int64>(preset.begin(), preset.end()));
    TInstall install(*this, m, table.Fields, count, false);
    for (std::size_t r = 0; r < count; ++r) install.Row(a.Rows[r], recnos[r], hashes[r], 0, table.Rows[r].second);
    install.Done();
  }

  // Puts a dBASE file's records into a mirror that knows none, each under a
  // row of its own in the file's order.
  void InstallDbf(TMirror& m, const TLocalTable& table, const TDbfFileRecords& file) {
    RaiseNextRow(m);
    TInstall install(*this, m, table.Fields, table.FileRecords, false);
    std::vector<TDataValue> values;
    Int64 before = 0;
    for (std::uint32_t recno = 1; recno <= table.FileRecords; ++recno) {
      const std::string_view bytes = file.Live(recno);
      if (bytes.empty()) continue;
      values.clear();
      file.Read(recno, values);
      const Int64 rid = std::max(before + kRowGap, m.NextRow);
      m.NextRow = rid + 1;
      before = rid;
      install.Row(rid, recno, HashValues(values), RawHash(bytes), values);
    }
    install.Done();
  }

  // A dBASE file's records as a refresh sees them, in the file's order
  // (see RefreshDbf): where `sameBytes` (the fields, code page and memo file
  // as when the rows were read), a record whose bytes are those a row was
  // read from keeps that row and its values.
  struct TRefreshScan {
    TRefreshScan(TOldRecords old, bool sameBytes) : Old(std::move(old)), SameBytes(sameBytes) {}
    TOldRecords Old;
    bool SameBytes;
    TLargeVector<std::uint32_t> Recnos;
    TLargeVector<std::uint64_t> Hashes;  // of the values; for those in Unread not yet known
    TLargeVector<Int64> Preset;  // the row a record keeps; 0 where it is yet to be given one
    std::vector<std::size_t> Unread;  // the records whose values are yet to be read
    // Where many records moved (a pack): the rows by their records' bytes.
    std::size_t Moved = 0;
    std::unordered_map<std::uint64_t, std::uint32_t> ByBytes;
    // Sees a live record; answers whether its bytes are still to be looked at (it does not keep its row as it is).
    bool See(std::uint32_t recno, std::string_view bytes) {
      constexpr std::size_t kMovedToMap = 1024;
      if (Recnos.empty()) {
        Recnos.reserve(Old.List.size());
        Hashes.reserve(Old.List.size());
        Preset.reserve(Old.List.size());
      }
      Int64 kept = 0;
      std::uint64_t hash = 0;
      bool known = false;
      if (SameBytes) {
        const std::uint64_t raw = RawHash(bytes);
        const std::uint32_t at = Old.At(recno);
        if (at != 0 && Old.List[at - 1].Ref().Raw == raw) {
          kept = Old.List[at - 1].Rid();
          hash = Old.List[at - 1].Ref().Hash;
          known = true;
        } else if (++Moved >= kMovedToMap) {
          if (ByBytes.empty())
            for (std::size_t i = 0; i < Old.List.size(); ++i)
              if (Old.List[i].Ref().Raw != 0) ByBytes.emplace(Old.List[i].Ref().Raw, static_cast<std::uint32_t>(i));
          const auto it = ByBytes.find(raw);
          if (it != ByBytes.end()) {
            hash = Old.List[it->second].Ref().Hash;
            known = true;
          }
        }
      }
      if (!known) Unread.push_back(Recnos.size());
      Recnos.push_back(recno);
      Hashes.push_back(hash);
      Preset.push_back(kept);
      return kept == 0;
    }
  };

  // Brings a mirror that knows its records up to its dBASE file as read
  // now, its records seen by `scan`: rows are given as AssignRows gives
  // them, and only the rows of the records that came, went or changed are
  // written (the search indexes kept up with them). A record that keeps its
  // row as it is is not read again; `file` holds the others.
  void RefreshDbf(TMirror& m, const TLocalTable& table, const TDbfFileRecords& file, TRefreshScan& scan) {
    TOldRecords& old = scan.Old;
    const TLargeVector<std::uint32_t>& recnos = scan.Recnos;
    TLargeVector<std::uint64_t>& hashes = scan.Hashes;
    TLargeVector<Int64>& preset = scan.Preset;
    // The values of the records read, by their index among the file's live records.
    std::unordered_map<std::size_t, std::vector<TDataValue>> read;
    for (const std::size_t r : scan.Unread) {
      std::vector<TDataValue>& values = read[r];
      file.Read(recnos[r], values);
      hashes[r] = HashValues(values);
    }
    std::vector<bool> unchanged(preset.size());
    for (std::size_t r = 0; r < preset.size(); ++r) unchanged[r] = preset[r] != 0;
    const TAssigned a = AssignRows(m, old, recnos, hashes, std::move(preset));
    // A file that holds every record where and as the rows know it (read
    // again for a stamp not yet to be trusted, or a file copied in place)
    // leaves the rows as they are: making the triggers anew would have SQLite
    // prepare every statement of the connection again.
    if (std::all_of(unchanged.begin(), unchanged.end(), [](bool u) { return u; }) &&
        std::all_of(old.Taken.begin(), old.Taken.end(), [](bool t) { return t; }))
      return;
    TInstall install(*this, m, table.Fields, 0, true);
    for (std::size_t i = 0; i < old.List.size(); ++i)
      if (!old.Taken[i]) install.Remove(old.List[i].Rid());
    std::vector<TDataValue> values;
    for (std::size_t r = 0; r < recnos.size(); ++r) {
      if (unchanged[r]) continue;
      // The bytes hashed again for a record not as before (few, but after a pack) rather than kept for every record.
      const TRecordRef ref{recnos[r], hashes[r], RawHash(file.Live(recnos[r]))};
      // A row that holds the values of its record read before: the same values.
      if (a.From[r] != 0 && old.List[a.From[r] - 1].Ref().Raw != 0) {
        const TRecordRef was = old.List[a.From[r] - 1].Ref();
        if (was.RecNo != ref.RecNo || was.Raw != ref.Raw) install.Keep(a.Rows[r], ref);
        continue;
      }
      const auto it = read.find(r);
      if (it == read.end()) {
        values.clear();
        file.Read(recnos[r], values);
      }
      install.Row(a.Rows[r], ref.RecNo, ref.Hash, ref.Raw, it == read.end() ? values : it->second);
    }
    install.Done();
  }

  // Puts a file's records into its mirror, as one step, past the triggers
  // that log changes: they are no change to write. In place of the rows it
  // held; or, `incremental`, a row at a time, the others kept. A failure
  // before Done leaves the rows as they were.
  class TInstall {
   public:
    TInstall(TLocalConnection& c, TMirror& m, const std::vector<TLocalField>& fields, std::size_t expected, bool incremental)
        : FC(c), FM(m), FFields(fields), FIncremental(incremental) {
      String columns, marks;
      for (const TLocalField& f : fields) {
        columns += u", " + c.FInner->QuoteName(f.Name);
        marks += u", ?";
      }
      c.DropTriggers(m);
      try {
        c.FInner->Execute(u"SAVEPOINT orv_install");
      } catch (...) {
        c.CreateTriggers(m, fields);
        throw;
      }
      FOpen = true;
      try {
        if (!incremental) c.FInner->Execute(u"DELETE FROM " + c.FInner->QuoteName(m.Name));
        FInsert = c.FInner->Prepare(u"INSERT OR REPLACE INTO " + c.FInner->QuoteName(m.Name) + u" (rowid" + columns +
                                    u") VALUES (?" + marks + u")");
      } catch (...) {
        Abort();
        throw;
      }
      FRecords.reserve(expected);
    }
    ~TInstall() { Abort(); }
    TInstall(const TInstall&) = delete;
    TInstall& operator=(const TInstall&) = delete;
    void Row(Int64 rid, std::uint32_t recno, std::uint64_t hash, std::uint64_t raw, const std::vector<TDataValue>& values) {
      Keep(rid, TRecordRef{recno, hash, raw});
      FInsert->Reset();
      FInsert->Bind(1, TDataValue(rid));
      for (std::size_t i = 0; i < values.size(); ++i) FInsert->Bind(static_cast<int>(i) + 2, values[i]);
      FInsert->Step();
    }
    // A row that keeps its values, for a record now known as `ref`.
    void Keep(Int64 rid, const TRecordRef& ref) { FRecords.insert_or_assign(rid, ref); }
    void Remove(Int64 rid) {
      if (!FDelete) FDelete = FC.FInner->Prepare(u"DELETE FROM " + FC.FInner->QuoteName(FM.Name) + u" WHERE rowid = ?");
      FDelete->Reset();
      FDelete->Bind(1, TDataValue(rid));
      FDelete->Step();
      FRemoved.push_back(rid);
    }
    void Done() {
      FInsert.reset();
      FDelete.reset();
      FC.FInner->Execute(u"RELEASE orv_install");
      FOpen = false;
      FC.CreateTriggers(FM, FFields);
      if (FIncremental && FM.RecordsInImage) {
        // Over the records still in the image's records file (see OldRecords).
        for (const Int64 rid : FRemoved) {
          FM.Overrides.emplace_back(rid, TRecordRef{});
          FM.Touched.insert(rid);
        }
        for (const auto& [rid, ref] : FRecords) {
          FM.Overrides.emplace_back(rid, ref);
          FM.Touched.insert(rid);
        }
      } else if (FIncremental) {
        for (const Int64 rid : FRemoved) {
          FM.Records.erase(rid);
          FM.Touched.insert(rid);
        }
        for (const auto& [rid, ref] : FRecords) {
          FM.Records.insert_or_assign(rid, ref);
          FM.Touched.insert(rid);
        }
      } else {
        FM.Records = std::move(FRecords);
        FM.FromImage = false;
        FM.Touched.clear();
      }
      auto floor = FC.FInner->Prepare(u"INSERT OR REPLACE INTO orv_floor (tbl, next, pending) VALUES (?, ?, 0)");
      floor->Bind(1, TDataValue(FM.Name));
      floor->Bind(2, TDataValue(FM.NextRow));
      floor->Step();
    }

   private:
    void Abort() {
      if (!FOpen) return;
      FOpen = false;
      FInsert.reset();
      FDelete.reset();
      try {
        FC.FInner->Execute(u"ROLLBACK TO orv_install");
        FC.FInner->Execute(u"RELEASE orv_install");
        FC.CreateTriggers(FM, FFields);
      } catch (...) {
      }
    }
    TLocalConnection& FC;
    TMirror& FM;
    const std::vector<TLocalField>& FFields;
    const bool FIncremental;
    std::unique_ptr<TEngineStatement> FInsert, FDelete;
    TRowMap<TRecordRef> FRecords;
    std::vector<Int64> FRemoved;
    bool FOpen = false;
  };

  // Tables another program changed since they were read are read again.
  void RefreshChanged() {
    for (auto& [key, m] : FMirrors)
      if (!(StampOf(m->Path, m->Memo) == m->Stamp)) Load(*m);
  }

  // A row's values in the mirror now (empty when it is gone), and before its first change since the last write.
  std::vector<TDataValue> ReadRow(TMirror& m, Int64 rid, bool before = false) {
    TEngineStatement& s = before ? Statement(m.ReadBefore, m.ReadBeforeAt) : Statement(m.ReadNow, m.ReadNowAt);
    s.Bind(1, TDataValue(rid));
    std::vector<TDataValue> row;
    if (s.Step()) {
      row.resize(static_cast<std::size_t>(s.ColumnCount()));
      for (std::size_t i = 0; i < row.size(); ++i) s.ColumnTo(static_cast<int>(i), row[i]);
    }
    s.Reset();
    return row;
  }

  // The statements a write of a table's changes runs, prepared with its
  // mirror rather than at its first write.
  static constexpr const char16_t* kChangesLog = u"SELECT tbl, op, rid FROM temp.orv_changes ORDER BY seq";
  static constexpr const char16_t* kClearLog = u"DELETE FROM temp.orv_changes";
  void ReadyWrites(TMirror& m) {
    // A dBASE write dates the header: the time zone is read now, not under the first write's lock.
    if (m.Table.Format == TLocalFormat::Dbf) ::tzset();
    String columns;
    for (const TLocalField& f : m.Table.Fields) columns += (columns.empty() ? u"" : u", ") + FInner->QuoteName(f.Name);
    m.ReadNow = u"SELECT " + columns + u" FROM " + FInner->QuoteName(m.Name) + u" WHERE rowid = ?";
    m.ReadBefore = u"SELECT " + columns + u" FROM temp." + FInner->QuoteName(u"orv_old_" + m.Name) + u" WHERE rowid = ?";
    m.ClearBefore = u"DELETE FROM temp." + FInner->QuoteName(u"orv_old_" + m.Name);
    m.ReadNowAt = m.ReadBeforeAt = m.ClearBeforeAt = TStatementRef{};
    for (const String& sql : {String(kChangesLog), String(kClearLog), m.ReadNow, m.ReadBefore, m.ClearBefore}) Statement(sql);
  }

  // The engine's own statements on the mirror, prepared once (a write runs
  // them for each change) and reset after each run, so that none holds a
  // table a reload drops. A reload of other fields or a rollback lets them go.
  TEngineStatement& Statement(const String& sql) {
    auto it = FStatements.find(sql);
    if (it == FStatements.end()) it = FStatements.emplace(sql, FInner->Prepare(sql)).first;
    it->second->Reset();
    return *it->second;
  }
  // The same, where `ref` keeps it found for the next time (an edit runs
  // these for every change, and the search hashes the whole text).
  TEngineStatement& Statement(const String& sql, TStatementRef& ref) {
    if (ref.At && ref.Epoch == FStatementsEpoch) {
      ref.At->Reset();
      return *ref.At;
    }
    TEngineStatement& s = Statement(sql);
    ref = {&s, FStatementsEpoch};
    return s;
  }
  void Run(const String& sql, TStatementRef* ref = nullptr) {
    TEngineStatement& s = ref ? Statement(sql, *ref) : Statement(sql);
    while (s.Step()) {
    }
    s.Reset();
  }
  // The engine's own statements go (a table made anew, a rollback).
  void ForgetStatements() {
    FStatements.clear();
    ++FStatementsEpoch;
  }

  // The fields a change of a row set to other values; all of a row not read from the file.
  static std::vector<bool> ChangedFields(const std::vector<TDataValue>& before, const std::vector<TDataValue>& now) {
    std::vector<bool> changed(now.size(), true);
    if (before.size() == now.size())
      for (std::size_t i = 0; i < now.size(); ++i) changed[i] = !(before[i] == now[i]);
    return changed;
  }

  // Empties the log, and the values before the changes of the tables it named.
  void ClearLogs(const std::vector<String>& tables) {
    Run(kClearLog, &FClearLogAt);
    for (const String& name : tables) {
      const auto it = FMirrors.find(UpperCase(name));
      if (it != FMirrors.end()) Run(it->second->ClearBefore, &it->second->ClearBeforeAt);
    }
    FLogEmptyAt = SqliteTotalChanges(*FInner);
  }

  // A dBASE table's changes, in place: each changed or deleted record is
  // first found holding the values it was read with, and every value
  // checked against its field (PlanDbf, which writes nothing); then the
  // fields that changed are written, the others keep their bytes (WriteDbf,
  // which answers the header as the file holds it now). `header` is the one
  // the file held before, where known.
  struct TDbfPlan {
    struct TRow {
      Int64 Rid;
      std::vector<TDataValue> Now;
      std::vector<bool> Changed;
      std::uint32_t RecNo;  // 0 for a new record
      std::string Checked;  // the changed fields' bytes, as CheckDbfValues made them
    };
    std::unique_ptr<TDbfWriter> Writer;
    std::vector<TRow> Rows;
  };
  std::unique_ptr<TDbfPlan> PlanDbf(TMirror& m, const std::vector<Int64>& rows, int fd, const std::string& header) {
    // Many rows are looked up in Records made whole rather than each in the records file.
    if (rows.size() > 64 || m.Overrides.size() > 4096) NeedRecords(m);
    auto plan = std::make_unique<TDbfPlan>();
    plan->Writer = std::make_unique<TDbfWriter>(Utf8ToString(m.Path), m.Table, fd, header);
    if (!m.Seen.empty()) plan->Writer->Follow(&m.Seen);
    std::vector<TDataValue> held;
    std::string bytes;
    // A record whose bytes are those its row was read from holds the values
    // it was read with, where no memo of another program's can have changed.
    const bool byBytes = !HasMemoFields(m.Table);
    TRecordRef found;
    for (const Int64 rid : rows) {
      std::vector<TDataValue> now = ReadRow(m, rid);
      const TRecordRef* known = KnownRecord(m, rid, found);
      if (!known) {
        // A row added and deleted again since the last write.
        if (now.empty()) continue;
        CheckDbfValues(m.Table, now, {});
        plan->Rows.push_back({rid, std::move(now), {}, 0, {}});
        continue;
      }
      const bool asRead =
          byBytes && known->Raw != 0 && plan->Writer->Bytes(known->RecNo, bytes) && RawHash(bytes) == known->Raw;
      if (!asRead && (!plan->Writer->Read(known->RecNo, held) || HashValues(held) != known->Hash))
        RecordChanged(m.Name);
      std::vector<bool> changed = now.empty() ? std::vector<bool>() : ChangedFields(ReadRow(m, rid, true), now);
      std::string checked = now.empty() ? std::string() : CheckDbfValues(m.Table, now, changed);
      plan->Rows.push_back({rid, std::move(now), std::move(changed), known->RecNo, std::move(checked)});
    }
    return plan;
  }
  std::string WriteDbf(TMirror& m, TDbfPlan& plan) {
    TDbfWriter& writer = *plan.Writer;
    std::vector<TDataValue> held;
    for (TDbfPlan::TRow& p : plan.Rows) {
      m.Touched.insert(p.Rid);
      if (p.RecNo != 0 && p.Now.empty()) {
        writer.Delete(p.RecNo);
        WroteRecord(m, p.Rid, TRecordRef{});
        m.Retired.insert(p.Rid);
        continue;
      }
      if (p.RecNo != 0)
        writer.Update(p.RecNo, p.Now, p.Changed, p.Checked);
      else
        p.RecNo = writer.Append(p.Now);
      // The record as the file holds it now names the row from here on.
      writer.Read(p.RecNo, held);
      WroteRecord(m, p.Rid, TRecordRef{p.RecNo, HashValues(held), 0});
    }
    writer.Finish();
    return writer.Header();
  }

  // A Paradox table's changes: the file as it is now, with each changed or
  // deleted record found by the values it was read with, is written anew;
  // records another program added or changed meanwhile stay as it left them.
  void FlushParadox(TMirror& m, const std::vector<Int64>& rows) {
    NeedRecords(m);
    const String path = Utf8ToString(m.Path);
    TLocalTable file;
    ReadParadoxFile(path, file);
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> byValues;
    for (std::size_t r = file.Rows.size(); r-- > 0;) byValues[HashValues(file.Rows[r].second)].push_back(r);
    std::vector<Int64> preset(file.Rows.size(), 0);
    std::vector<bool> removed(file.Rows.size(), false);
    for (const Int64 rid : rows) {
      std::vector<TDataValue> now = ReadRow(m, rid);
      const TRecordRef* known = m.Records.find(rid);
      if (!known) {
        if (now.empty()) continue;
        file.Rows.emplace_back(0, std::move(now));
        preset.push_back(rid);
        removed.push_back(false);
        continue;
      }
      auto found = byValues.find(known->Hash);
      if (found == byValues.end() || found->second.empty()) RecordChanged(m.Name);
      // The record at its old place where several hold these values.
      std::vector<std::size_t>& places = found->second;
      auto place = std::find(places.begin(), places.end(), static_cast<std::size_t>(known->RecNo) - 1);
      if (place == places.end()) place = places.end() - 1;
      const std::size_t r = *place;
      places.erase(place);
      if (now.empty()) {
        removed[r] = true;
        continue;
      }
      const std::vector<bool> changed = ChangedFields(ReadRow(m, rid, true), now);
      for (std::size_t i = 0; i < now.size() && i < file.Rows[r].second.size(); ++i)
        if (changed[i]) file.Rows[r].second[i] = now[i];
      preset[r] = rid;
    }
    TLocalTable written = file;
    written.Rows.clear();
    std::vector<Int64> writtenRows;
    for (std::size_t r = 0; r < file.Rows.size(); ++r) {
      if (removed[r]) continue;
      written.Rows.push_back(std::move(file.Rows[r]));
      writtenRows.push_back(preset[r]);
    }
    const std::vector<std::size_t> order = WriteParadoxFile(path, written);
    // The file as written (an auto-increment field numbered) is the mirror's content.
    TLocalTable back;
    ReadParadoxFile(path, back);
    std::vector<Int64> backRows(back.Rows.size(), 0);
    if (order.size() == back.Rows.size())
      for (std::size_t k = 0; k < order.size(); ++k) backRows[k] = writtenRows[order[k]];
    InstallRows(m, back, backRows);
  }

  // Quoted names with a table file's extension ("kunden.dbf", `KUNDEN.DB`) become their mirror's name.
  String MapQuotedNames(const String& sql) {
    String out;
    out.reserve(sql.size());
    std::size_t copied = 0;  // the text before this is in `out`
    for (std::size_t i = 0; i < sql.size();) {
      const Char c = sql[i];
      if (c == u'"' || c == u'`' || c == u'[') {
        const Char close = c == u'[' ? u']' : c;
        const std::size_t end = sql.find(close, i + 1);
        if (end != String::npos) {
          // Only a name with a dot may name a table by its file.
          const auto first = sql.begin() + static_cast<std::ptrdiff_t>(i + 1);
          const auto last = sql.begin() + static_cast<std::ptrdiff_t>(end);
          if (std::find(first, last, u'.') != last)
            if (TMirror* m = EnsureFileName(String(first, last))) {
              out.append(sql, copied, i - copied);
              out += FInner->QuoteName(m->Name);
              copied = end + 1;
            }
          i = end + 1;
          continue;
        }
      }
      if (c == u'\'') {
        std::size_t end = i + 1;
        while (end < sql.size()) {
          if (sql[end] == u'\'') {
            if (end + 1 < sql.size() && sql[end + 1] == u'\'') {
              end += 2;
              continue;
            }
            break;
          }
          ++end;
        }
        i = end + 1;
        continue;
      }
      ++i;
    }
    if (copied < sql.size()) out.append(sql, copied, String::npos);
    return out;
  }

  fs::path FDir;
  String FKind;
  std::string FImage;  // the file of the mirror image; empty for none
  int FRecordsFd = -1;  // the records file of the image the connection started from
  std::string_view FRecordsMap;  // its bytes, mapped
  Int64 FRecordsToken = 0;  // the token its head gives
  bool FImageStale = false;  // the image holds a table the connection did not take from it
  Int64 FImageToken = 0;  // the token of the image the rows of FromImage tables are of; 0 for none
  bool FImagePending = false;  // a table of many records was read since it was written
  std::unique_ptr<TEngineConnection> FInner;
  // Destroyed before the connection they belong to.
  std::unordered_map<String, std::unique_ptr<TEngineStatement>> FStatements;
  std::uint64_t FStatementsEpoch = 1;  // moves on as FStatements are let go
  TStatementRef FChangesLogAt, FClearLogAt, FSavepointAt, FRollbackToAt, FReleaseAt;
  // The rows changed (SqliteTotalChanges) when the change log was last found
  // or left empty; -1 after a rollback, which may bring back rows it held.
  long long FLogEmptyAt = -1;
  // Statements prepared for callers and let go, the latest first (see Recycle).
  std::vector<std::pair<String, std::unique_ptr<TEngineStatement>>> FSpare;
  // The database in memory a delta of the image is made in is attached.
  bool FDeltaAttached = false;
  std::map<String, std::unique_ptr<TMirror>> FMirrors;
  bool FInTransaction = false;
  bool FReads = false;
  int FRunning = 0;  // statements amid their rows
};

bool TLocalStatement::Step() {
  if (!FRunning) {
    // A statement reads and writes the files as they are now.
    FSavepoint = FOwner->StatementStarts(FWrites);
    FRunning = true;
  }
  bool row = false;
  try {
    row = FInner->Step();
    // A write reaches the files as it ends; what they refuse, the mirror does not keep.
    if (!row && FWrites) FOwner->StatementWrote();
  } catch (...) {
    Finished(true);
    throw;
  }
  if (!row) Finished();
  return row;
}

TLocalStatement::~TLocalStatement() {
  Finished();
  FOwner->Recycle(std::move(FSql), std::move(FInner));
}

void TLocalStatement::Finished(bool failed) {
  if (!FRunning) return;
  FRunning = false;
  FOwner->StatementEnds(FSavepoint, failed);
  FSavepoint = false;
}

}  // namespace

std::unique_ptr<TEngineConnection> OpenLocalConnection(const String& directory, const String& kind) {
  return std::make_unique<TLocalConnection>(directory, kind);
}

bool LocalTableProtected(TEngineConnection* connection, const String& table) {
  auto* local = dynamic_cast<TLocalConnection*>(connection);
  return local && local->Protected(table);
}

std::vector<TParadoxCheck> LocalValidityChecks(TEngineConnection* connection, const String& table,
                                               std::vector<String>& fieldNames) {
  fieldNames.clear();
  auto* local = dynamic_cast<TLocalConnection*>(connection);
  return local ? local->ValidityChecks(table, fieldNames) : std::vector<TParadoxCheck>();
}
