// A table written as new files replaces its old ones together. Each new
// file is written whole beside its old one ("<file>.orvnew") and flushed to
// the disk; then a mark ("<table file>.orvdone") says that all of them are
// whole, they replace the old files (the table's own last, so that the file
// the writers lock stays the old one until the end), and the mark goes.
// A process that dies before the mark leaves new files that are removed at
// the next open (the write is undone); one that dies after it leaves a write
// that the next open finishes. Either way the table and its memo file read
// together as before the write or as after it.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNewSuffix = ".orvnew";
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

// The new files another write of the table left beside it: its memo and
// index files (a Paradox table's ".mb" and ".px", a dBASE table's ".dbt"
// and ".fpt", in any case, after the table's stem).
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

std::string WithoutNewSuffix(const std::string& path) { return path.substr(0, path.size() - std::strlen(kNewSuffix)); }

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

void ReplaceTableFiles(const std::string& table, const std::vector<std::string>& others) {
  auto fail = [&](const std::string& file, const std::error_code& ec) {
    RaiseEngineError(EngineErrorReadOnly, Utf8ToString(file) + u": " + Utf8ToString(ec.message()));
  };
  // The new files reach the disk before the mark that says they are whole.
  for (const std::string& file : others) SyncPath(NewFileOf(file), false);
  SyncPath(NewFileOf(table), false);
  const std::string done = table + kDoneSuffix;
  {
    const int fd = ::open(done.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      const std::error_code ec(errno, std::generic_category());
      std::error_code ignored;
      for (const std::string& file : others) fs::remove(NewFileOf(file), ignored);
      fs::remove(NewFileOf(table), ignored);
      fail(done, ec);
    }
    ::fsync(fd);
    ::close(fd);
  }
  SyncPath(DirectoryOf(table), true);
  // From here on the write is done: what fails now is finished at the next open.
  std::error_code ec;
  for (const std::string& file : others) {
    fs::rename(NewFileOf(file), file, ec);
    if (ec) fail(file, ec);
  }
  if (ReplaceHook()) ReplaceHook()();
  fs::rename(NewFileOf(table), table, ec);
  if (ec) fail(table, ec);
  SyncPath(DirectoryOf(table), true);
  fs::remove(done, ec);
}

bool TableFilesPending(const std::string& table) {
  std::error_code ec;
  return fs::exists(table + kDoneSuffix, ec) || fs::exists(NewFileOf(table), ec);
}

bool TableFilesMarked(const std::string& table) {
  std::error_code ec;
  return fs::exists(table + kDoneSuffix, ec);
}

bool FinishTableFiles(const std::string& table) {
  if (!TableFilesPending(table)) return false;
  const std::string done = table + kDoneSuffix;
  std::error_code ec;
  const std::vector<std::string> others = LeftNewFiles(table);
  if (fs::exists(done, ec)) {
    // Every new file was whole: the ones not yet in place are put there, the table's last.
    for (const std::string& file : others) {
      fs::rename(file, WithoutNewSuffix(file), ec);
      if (ec) RaiseEngineError(EngineErrorReadOnly, Utf8ToString(file) + u": " + Utf8ToString(ec.message()));
    }
    if (fs::exists(NewFileOf(table), ec)) {
      fs::rename(NewFileOf(table), table, ec);
      if (ec) RaiseEngineError(EngineErrorReadOnly, Utf8ToString(table) + u": " + Utf8ToString(ec.message()));
    }
    SyncPath(DirectoryOf(table), true);
    fs::remove(done, ec);
  } else {
    // The write died before its new files were whole: they go, the old files stay.
    for (const std::string& file : others) fs::remove(file, ec);
    fs::remove(NewFileOf(table), ec);
  }
  return true;
}
