// The stamps that tell that another program changed a table's files, and
// the files beside a table that they cover.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/data/DBLocalConnection.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"

namespace dblocal {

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

// What the values a table's records read as depend on besides its file: its fields' layout.
String FieldsSignature(const TLocalTable& table) {
  String text;
  for (const TLocalField& f : table.Fields)
    text += f.Name + u" " + Utf8ToString(std::string(1, f.Type)) + u" " + IntToStr(f.Length) + u" " +
            IntToStr(f.Decimals) + u" " + IntToStr(f.Offset) + u" " + IntToStr(f.NullBit) + u" " + f.Declared + u";";
  return text;
}

}  // namespace dblocal
