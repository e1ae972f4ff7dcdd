// The undo journal of a dBASE statement written in place (see
// DBLocalJournal.h). On the disk: a mark, the length and a checksum of what
// follows, the files' lengths, the memo file's name, then each range the
// statement writes over, its old bytes and its new ones. Numbers are
// little-endian. The journal is written and flushed, and its name made
// lasting in the folder, before the statement's first write; it goes once
// the statement's files are flushed. Its removal is not waited for: a
// journal that outlives a crash of the system finds the statement's bytes
// in place and takes the statement back whole.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/data/DBEngine.h"
#include "platform/data/DBLocalJournal.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

namespace fs = std::filesystem;

constexpr char kMark[8] = {'O', 'R', 'V', 'J', 'R', 'N', 'L', '1'};
constexpr std::size_t kHead = sizeof kMark + 16;
// The most a journal may claim to hold: more is a damaged file.
constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 40;

std::function<void(const char*)>& JournalHook() {
  static std::function<void(const char*)> hook;
  return hook;
}

std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

void Put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
}

// Reads what Put64 wrote; false past the end.
bool Take64(std::string_view in, std::size_t& at, std::uint64_t& v) {
  if (in.size() < at || in.size() - at < 8) return false;
  v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
  at += 8;
  return true;
}

bool TakeBytes(std::string_view in, std::size_t& at, std::uint64_t length, std::string& out) {
  if (in.size() < at || in.size() - at < length) return false;
  out.assign(in.substr(at, static_cast<std::size_t>(length)));
  at += static_cast<std::size_t>(length);
  return true;
}

}  // namespace

std::string DbfJournalBytes(const TDbfUndo& undo) {
  std::string body;
  Put64(body, undo.TableSize);
  Put64(body, undo.TableEnd);
  Put64(body, undo.MemoSize);
  Put64(body, undo.MemoEnd);
  Put64(body, undo.MemoName.size());
  body += undo.MemoName;
  Put64(body, undo.Ranges.size());
  for (const TDbfUndo::TRange& r : undo.Ranges) {
    body += r.Memo ? '\1' : '\0';
    Put64(body, r.Offset);
    Put64(body, r.Old.size());
    Put64(body, r.New.size());
    body += r.Old;
    body += r.New;
  }
  std::string out(kMark, sizeof kMark);
  Put64(out, body.size());
  Put64(out, Checksum(body));
  return out + body;
}

bool ParseDbfJournal(std::string_view in, TDbfUndo& undo) {
  undo = TDbfUndo();
  if (in.size() < kHead || in.substr(0, sizeof kMark) != std::string_view(kMark, sizeof kMark)) return false;
  std::size_t at = sizeof kMark;
  std::uint64_t length = 0, sum = 0, count = 0, nameLength = 0;
  if (!Take64(in, at, length) || !Take64(in, at, sum) || in.size() - kHead != length) return false;
  const std::string_view body = in.substr(kHead);
  if (Checksum(body) != sum) return false;
  at = 0;
  if (!Take64(body, at, undo.TableSize) || !Take64(body, at, undo.TableEnd) || !Take64(body, at, undo.MemoSize) ||
      !Take64(body, at, undo.MemoEnd) || !Take64(body, at, nameLength) || !TakeBytes(body, at, nameLength, undo.MemoName) ||
      !Take64(body, at, count))
    return false;
  if (undo.TableSize > undo.TableEnd || undo.MemoSize > undo.MemoEnd || undo.TableEnd > kMostBytes ||
      undo.MemoEnd > kMostBytes || count > body.size())
    return false;
  undo.Ranges.resize(static_cast<std::size_t>(count));
  for (TDbfUndo::TRange& r : undo.Ranges) {
    std::uint64_t oldLength = 0, newLength = 0;
    if (at >= body.size()) return false;
    r.Memo = body[at++] != '\0';
    if (!Take64(body, at, r.Offset) || !Take64(body, at, oldLength) || !Take64(body, at, newLength) ||
        !TakeBytes(body, at, oldLength, r.Old) || !TakeBytes(body, at, newLength, r.New))
      return false;
    // Bytes the file held before the statement.
    if ((!r.New.empty() && r.New.size() != r.Old.size()) || r.Offset > kMostBytes ||
        r.Offset + r.Old.size() > (r.Memo ? undo.MemoSize : undo.TableSize))
      return false;
  }
  return at == body.size();
}

namespace {

bool WriteAll(int fd, std::string_view bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::string& bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

void SyncFolder(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A lock on the journal's own file: exclusive for its writer, shared for a
// reader, who gets it only where no writer lives. False where another holds
// a conflicting one (a file system without locks grants every one).
bool LockJournal(int fd, bool write) {
  struct flock lock {};
  lock.l_type = write ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  int rc = ::fcntl(fd, F_OFD_SETLK, &lock);
  if (rc != 0 && errno == EINVAL) rc = ::fcntl(fd, F_SETLK, &lock);
  return rc == 0 || (errno != EACCES && errno != EAGAIN);
}

std::uint64_t SizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Whether the files hold nothing but the statement's writes over what they
// held before it (see RecoverDbfJournal).
bool OnlyTheStatementsWrites(const TDbfUndo& undo, int tableFd, int memoFd) {
  const auto within = [](std::uint64_t size, std::uint64_t before, std::uint64_t after) {
    return size >= before && size <= std::max(before, after);
  };
  if (!within(SizeOf(tableFd), undo.TableSize, undo.TableEnd)) return false;
  if (memoFd >= 0 && !within(SizeOf(memoFd), undo.MemoSize, undo.MemoEnd)) return false;
  std::string now;
  for (const TDbfUndo::TRange& r : undo.Ranges) {
    if (r.New.empty()) continue;
    now.assign(r.Old.size(), '\0');
    if (!ReadAll(r.Memo ? memoFd : tableFd, now, r.Offset)) return false;
    // Byte by byte: a write the kill cut short holds the new bytes up to a
    // page's end and the old ones after it.
    for (std::size_t i = 0; i < now.size(); ++i)
      if (now[i] != r.Old[i] && now[i] != r.New[i]) return false;
  }
  return true;
}

// Whether a journal's memo file is the table's: its name, with the
// extension of a memo file, in either case (or none).
bool IsMemoFileOf(const std::string& table, const std::string& memo) {
  if (memo.empty()) return true;
  const fs::path t(table), m(memo);
  const String ext = LowerCase(Utf8ToString(m.extension().string()));
  return m.filename() == m && (ext == u".dbt" || ext == u".fpt") &&
         SameText(Utf8ToString(m.stem().string()), Utf8ToString(t.stem().string()));
}

[[noreturn]] void RaiseWriteError(const String& name, int error) {
  RaiseEngineError(EngineErrorReadOnly, name + u": Schreibfehler (" + Utf8ToString(std::strerror(error)) + u")");
}

}  // namespace

std::string DbfJournalOf(const std::string& table) {
  const fs::path t(table);
  return (t.parent_path() / ("." + t.filename().string() + ".orvjournal")).string();
}

bool DbfJournalLeft(const std::string& table) {
  struct stat st {};
  return ::lstat(DbfJournalOf(table).c_str(), &st) == 0;
}

void SetDbfJournalHook(std::function<void(const char* stage)> hook) { JournalHook() = std::move(hook); }

void DbfJournalStage(const char* stage) {
  if (JournalHook()) JournalHook()(stage);
}

TDbfJournal::TDbfJournal(const std::string& table, const TDbfUndo& undo, const String& name)
    : FPath(DbfJournalOf(table)) {
  // As readable as the table: it holds the table's records.
  struct stat st {};
  const mode_t mode = ::stat(table.c_str(), &st) == 0 ? (st.st_mode & 0666) | 0600 : 0644;
  FFd = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (FFd < 0) RaiseWriteError(name, errno);
  LockJournal(FFd, true);
  const std::string bytes = DbfJournalBytes(undo);
  int error = 0;
  if (!WriteAll(FFd, bytes, 0) || ::fsync(FFd) != 0) error = errno;
  if (error != 0) {
    Remove();
    RaiseWriteError(name, error);
  }
  SyncFolder(FPath);
  DbfJournalStage("journal");
}

TDbfJournal::~TDbfJournal() {
  if (FFd >= 0) ::close(FFd);
}

void TDbfJournal::Remove() {
  if (FFd < 0) return;
  // Gone while it is still locked: no reader finds it without its writer.
  ::unlink(FPath.c_str());
  ::close(FFd);
  FFd = -1;
}

bool UndoDbfStatement(const TDbfUndo& undo, int tableFd, int memoFd) {
  for (const TDbfUndo::TRange& r : undo.Ranges) {
    const int fd = r.Memo ? memoFd : tableFd;
    if (fd < 0 || !WriteAll(fd, r.Old, r.Offset)) return false;
    DbfJournalStage("undo");
  }
  if (::ftruncate(tableFd, static_cast<off_t>(undo.TableSize)) != 0) return false;
  if (memoFd >= 0 && ::ftruncate(memoFd, static_cast<off_t>(undo.MemoSize)) != 0) return false;
  return ::fsync(tableFd) == 0 && (memoFd < 0 || ::fsync(memoFd) == 0);
}

bool RecoverDbfJournal(const std::string& table, int tableFd) {
  const std::string path = DbfJournalOf(table);
  const int journal = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (journal < 0) return false;
  struct TClose {
    int& Fd;
    ~TClose() {
      if (Fd >= 0) ::close(Fd);
    }
  };
  int journalFd = journal;
  TClose closeJournal{journalFd};
  // A statement under way (a reader that may not lock the table finds its
  // journal), or one that ended while the journal was opened.
  struct stat st {};
  if (!LockJournal(journalFd, false) || ::fstat(journalFd, &st) != 0 || st.st_nlink == 0) return false;
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(SizeOf(journalFd), kMostBytes)), '\0');
  TDbfUndo undo;
  const bool whole = ReadAll(journalFd, bytes, 0) && ParseDbfJournal(bytes, undo) && IsMemoFileOf(table, undo.MemoName);
  std::string().swap(bytes);
  int ownFd = -1;
  TClose closeTable{ownFd};
  if (tableFd < 0) tableFd = ownFd = ::open(table.c_str(), O_RDWR | O_CLOEXEC);
  const bool writable = tableFd >= 0;
  const int error = errno;
  // Cut short, its statement wrote nothing yet.
  if (!whole) {
    if (!writable) return false;
    ::unlink(path.c_str());
    SyncFolder(path);
    return false;
  }
  if (!writable) tableFd = ownFd = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
  int memoFd = -1;
  TClose closeMemo{memoFd};
  bool ours = tableFd >= 0;
  if (ours && !undo.MemoName.empty()) {
    memoFd = ::open((fs::path(table).parent_path() / undo.MemoName).string().c_str(),
                    (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    ours = memoFd >= 0;
  }
  ours = ours && OnlyTheStatementsWrites(undo, tableFd, memoFd);
  if (!writable) {
    // The files as that statement left them cannot be put back by this reader.
    if (!ours) return false;
    RaiseEngineError(EngineErrorReadOnly, Utf8ToString(table) +
                                              u": eine abgebrochene Änderung ist nicht zurückgenommen, die Tabelle kann "
                                              u"so nicht gelesen werden (" +
                                              Utf8ToString(std::strerror(error)) + u")");
  }
  if (ours && !UndoDbfStatement(undo, tableFd, memoFd))
    RaiseWriteError(Utf8ToString(table), errno);
  ::unlink(path.c_str());
  SyncFolder(path);
  return ours;
}
