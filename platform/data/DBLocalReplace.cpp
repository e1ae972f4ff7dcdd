// A table written anew replaces its file by one rename. The new file is
// written whole beside the old one ("<file>.orvnew"), each write checked, its
// size against what its header says, and flushed to the disk; only then does
// it take the old one's place. A memo file is not replaced: the new memos go
// into blocks at its end, where the old table names none, before the table is
// put in place (see the writers), so that whenever a process stops the table
// and its memo file read together as before the write or as after it. A
// primary index made again replaces its old one just before the table; one
// that cannot be made goes. A process that dies before the table's rename
// leaves a new file that the next open removes, and the index in place is
// made again from the table (it may be the one put there for the new file):
// the write is undone, never finished over a table another program may have
// changed since.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "platform/data/DBLocalFiles.h"
#include "platform/data/DBLocalJournal.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNewSuffix = ".orvnew";
// The mark an earlier version of the writer left while it put several files in place.
constexpr const char* kDoneSuffix = ".orvdone";

std::function<void()>& ReplaceHook() {
  static std::function<void()> hook;
  return hook;
}

void SyncPath(const std::string& path, bool directory) {
  const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string DirectoryOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// The new files another write of the table left beside it, in any case,
// after the table's stem: a Paradox table's primary index (".px") and a
// memo file made where there was none (".mb"), and the memo files (".dbt",
// ".fpt") that an earlier version of the writer wrote anew.
std::vector<std::string> LeftNewFiles(const std::string& table) {
  std::vector<std::string> found;
  const fs::path t(table);
  const String stem = Utf8ToString(t.stem().string());
  const bool paradox = LowerCase(Utf8ToString(t.extension().string())) == u".db";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(DirectoryOf(table), ec)) {
    const String name = Utf8ToString(entry.path().filename().string());
    const String suffix = Utf8ToString(kNewSuffix);
    if (name.size() <= stem.size() + suffix.size() || !SameText(name.substr(0, stem.size() + 1), stem + u".") ||
        name.substr(name.size() - suffix.size()) != suffix)
      continue;
    const String ext = LowerCase(name.substr(stem.size() + 1, name.size() - stem.size() - 1 - suffix.size()));
    if (paradox ? ext == u"mb" || ext == u"px" : ext == u"dbt" || ext == u"fpt") found.push_back(entry.path().string());
  }
  return found;
}

}  // namespace

std::string NewFileOf(const std::string& file) { return file + kNewSuffix; }

std::string FileBesideTable(const std::string& table, const char* lower) {
  const std::string ext = fs::path(table).extension().string();
  const bool upper = !ext.empty() && std::isupper(static_cast<unsigned char>(ext.back()));
  std::string other = lower;
  for (char& c : other) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  fs::path named(table), otherCase(table);
  named.replace_extension(upper ? other : std::string(lower));
  otherCase.replace_extension(upper ? std::string(lower) : other);
  std::error_code ec;
  return !fs::exists(named, ec) && fs::exists(otherCase, ec) ? otherCase.string() : named.string();
}

void SetTableReplaceHook(std::function<void()> hook) { ReplaceHook() = std::move(hook); }

void WriteWholeFile(const std::string& file, std::string_view bytes, const String& name) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int error = fd < 0 ? errno : 0;
  for (std::size_t done = 0; error == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : ENOSPC;
    else done += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return;
  std::error_code ignored;
  if (fd >= 0) fs::remove(file, ignored);
  RaiseEngineError(EngineErrorReadOnly, name + u": Schreibfehler (" + Utf8ToString(std::strerror(error)) + u")");
}

void ReplaceTableFile(const std::string& table, const std::vector<std::string>& indexes) {
  std::error_code ec;
  std::vector<std::string> placed;
  // Where a rename fails, the new files go, and the indexes already put in place (the new table's).
  auto fail = [&](const std::string& file) {
    const String message = Utf8ToString(file) + u": " + Utf8ToString(ec.message());
    for (const std::string& index : indexes) fs::remove(NewFileOf(index), ec);
    for (const std::string& index : placed) fs::remove(index, ec);
    fs::remove(NewFileOf(table), ec);
    RaiseEngineError(EngineErrorReadOnly, message);
  };
  for (const std::string& index : indexes) {
    fs::rename(NewFileOf(index), index, ec);
    if (ec) fail(index);
    placed.push_back(index);
  }
  if (ReplaceHook()) ReplaceHook()();
  fs::rename(NewFileOf(table), table, ec);
  if (ec) fail(table);
  SyncPath(DirectoryOf(table), true);
}

bool TableFilesPending(const std::string& table) {
  std::error_code ec;
  return fs::exists(NewFileOf(table), ec) || fs::exists(table + kDoneSuffix, ec) || DbfJournalLeft(table);
}

bool UndoTableFiles(const std::string& table) {
  if (!TableFilesPending(table)) return false;
  // A statement written in place that another process left half done.
  if (DbfJournalLeft(table)) RecoverDbfJournal(table);
  std::error_code ec;
  const std::vector<std::string> left = LeftNewFiles(table);
  if (fs::exists(NewFileOf(table), ec)) {
    // The index in place may be the old table's or, put there just before
    // the writer stopped, the new one's: it is made again from the table in
    // place (and kept as it is where it cannot be). Made before the new
    // table goes, so that a recovery that stops is made again too.
    const fs::path t(table);
    if (LowerCase(Utf8ToString(t.extension().string())) == u".db")
      for (const char* ext : {".PX", ".px"}) {
        fs::path index(t);
        index.replace_extension(ext);
        if (fs::exists(index, ec)) RemakeParadoxIndex(table, index.string());
      }
  }
  for (const std::string& file : left) fs::remove(file, ec);
  fs::remove(NewFileOf(table), ec);
  fs::remove(table + kDoneSuffix, ec);
  SyncPath(DirectoryOf(table), true);
  return true;
}
