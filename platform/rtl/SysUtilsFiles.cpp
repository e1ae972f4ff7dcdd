// Path and file routines over POSIX calls.
#include "platform/rtl/SysUtilsFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsFormat.h"

namespace {

std::string Native(const String& path) { return StringToUtf8(path); }

bool StatPath(const String& path, struct stat& st) {
  return !path.empty() && ::stat(Native(path).c_str(), &st) == 0;
}

// Index of the last path delimiter, or npos.
size_t LastDelim(const String& fileName) { return fileName.find_last_of(PathDelim); }

// Index of the extension's dot, or npos when the name part has no dot.
size_t ExtensionDot(const String& fileName) {
  const size_t dot = fileName.find_last_of(u'.');
  const size_t delim = LastDelim(fileName);
  if (dot == String::npos || (delim != String::npos && dot < delim)) return String::npos;
  return dot;
}

// DOS date-time fields: the date in the high word, the time in the low word.
constexpr int kDosYearBase = 1980;

}  // namespace

String ExtractFilePath(const String& fileName) {
  const size_t delim = LastDelim(fileName);
  return delim == String::npos ? String() : fileName.substr(0, delim + 1);
}

String ExtractFileDir(const String& fileName) {
  const size_t delim = LastDelim(fileName);
  if (delim == String::npos) return String();
  // The root keeps its delimiter; elsewhere the trailing one is dropped.
  return fileName.substr(0, delim == 0 ? 1 : delim);
}

String ExtractFileName(const String& fileName) {
  const size_t delim = LastDelim(fileName);
  return delim == String::npos ? fileName : fileName.substr(delim + 1);
}

String ExtractFileExt(const String& fileName) {
  const size_t dot = ExtensionDot(fileName);
  return dot == String::npos ? String() : fileName.substr(dot);
}

String ChangeFileExt(const String& fileName, const String& extension) {
  const size_t dot = ExtensionDot(fileName);
  return (dot == String::npos ? fileName : fileName.substr(0, dot)) + extension;
}

String IncludeTrailingPathDelimiter(const String& path) {
  return (!path.empty() && path.back() == PathDelim) ? path : path + PathDelim;
}

String ExcludeTrailingPathDelimiter(const String& path) {
  return (!path.empty() && path.back() == PathDelim) ? path.substr(0, path.size() - 1) : path;
}

String ExpandFileName(const String& fileName) {
  if (fileName.empty()) return String();
  const String full = fileName[0] == PathDelim ? fileName : IncludeTrailingPathDelimiter(GetCurrentDir()) + fileName;
  std::vector<String> parts;
  size_t start = 0;
  while (start <= full.size()) {
    size_t end = full.find(PathDelim, start);
    if (end == String::npos) end = full.size();
    const String part = full.substr(start, end - start);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  String result;
  for (const String& part : parts) result += PathDelim + part;
  if (result.empty()) return String(1, PathDelim);
  // A name given with a trailing delimiter names a folder and keeps it.
  if (full.back() == PathDelim) result += PathDelim;
  return result;
}

bool FileExists(const String& fileName) {
  struct stat st;
  return StatPath(fileName, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const String& directory) {
  struct stat st;
  return StatPath(directory, st) && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const String& directory) {
  if (directory.empty()) throw EInOutError(SCannotCreateDir);
  // Expanded once; then the nearest folder that exists is looked for from the
  // end, each step's folder a prefix of the one path cut at a delimiter in place.
  std::string dir = Native(ExcludeTrailingPathDelimiter(ExpandFileName(directory)));
  if (dir.empty()) return true;  // the root
  struct stat st;
  auto isFolder = [&dir, &st](std::size_t end) {
    const char kept = dir[end];
    dir[end] = '\0';
    const bool folder = ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    dir[end] = kept;
    return folder;
  };
  // The expanded path starts at the root, so the search ends there at the latest.
  std::size_t end = dir.size();
  while (end > 0 && !isFolder(end)) end = dir.rfind('/', end - 1);
  if (end == dir.size()) return true;
  // The missing folders are made each inside the one before, reached through
  // a descriptor: the path is walked once, not again for every folder.
  dir[end] = '\0';
  int at = ::open(end == 0 ? "/" : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  dir[end] = '/';
  while (at >= 0) {
    const std::size_t start = end + 1;
    end = std::min(dir.find('/', start), dir.size());
    dir[end] = '\0';
    const char* name = dir.c_str() + start;
    const bool made = ::mkdirat(at, name, 0777) == 0;
    // Else made meanwhile, or something else is in the way.
    const bool there = !made && errno == EEXIST && ::fstatat(at, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    const bool last = end == dir.size();
    const int next = (made || there) && !last ? ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    ::close(at);
    if (!made && !there) return false;
    if (last) return true;
    dir[end] = '/';
    at = next;
  }
  return false;
}

bool DeleteFile(const String& fileName) {
  return !fileName.empty() && !DirectoryExists(fileName) && ::unlink(Native(fileName).c_str()) == 0;
}

bool RenameFile(const String& oldName, const String& newName) {
  if (oldName.empty() || newName.empty()) return false;
  const std::string from = Native(oldName);
  const std::string to = Native(newName);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: check, then rename.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

int FileAge(const String& fileName) {
  TDateTime modified;
  return FileAge(fileName, modified) ? DateTimeToFileDate(modified) : -1;
}

bool FileAge(const String& fileName, TDateTime& fileDateTime) {
  struct stat st;
  if (!StatPath(fileName, st)) return false;
  tm local{};
  localtime_r(&st.st_mtim.tv_sec, &local);
  fileDateTime = EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                std::min(local.tm_sec, 59), static_cast<int>(st.st_mtim.tv_nsec / 1000000));
  return true;
}

TDateTime FileDateToDateTime(int fileDate) {
  const auto value = static_cast<std::uint32_t>(fileDate);
  const int time = static_cast<int>(value & 0xFFFF);
  const int date = static_cast<int>(value >> 16);
  return ComposeDateTime(EncodeDate(kDosYearBase + (date >> 9), (date >> 5) & 0xF, date & 0x1F),
                         EncodeTime(time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2, 0));
}

int DateTimeToFileDate(TDateTime dateTime) {
  WORD year, month, day, hour, minute, second, msec;
  DecodeDateTime(dateTime, year, month, day, hour, minute, second, msec);
  if (year < kDosYearBase || year > kDosYearBase + 127) return 0;
  const std::uint32_t date = static_cast<std::uint32_t>(((year - kDosYearBase) << 9) | (month << 5) | day);
  const std::uint32_t time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return static_cast<int>((date << 16) | time);
}

String GetCurrentDir() {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) RaiseLastOSError();
    buffer.resize(buffer.size() * 2);
  }
  return Utf8ToString(buffer.data());
}

bool SetCurrentDir(const String& directory) {
  return !directory.empty() && ::chdir(Native(directory).c_str()) == 0;
}

String GetEnvironmentVariable(const String& name) {
  if (name.empty()) return String();
  const char* value = std::getenv(Native(name).c_str());
  return value ? Utf8ToString(value) : String();
}

namespace orv::detail {

namespace {

std::string ReplacementTarget(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string result = real;
      std::free(real);
      return result;
    }
  }
  return path;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int ReplaceFileContents(const std::string& path, const std::string& bytes, int newMode) {
  const std::string target = ReplacementTarget(path);
  struct stat old{};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return EISDIR;
  // Renaming would replace a file we may not write; refuse as writing in place would.
  if (existed && ::access(target.c_str(), W_OK) != 0) return errno;

  // The temporary file is never readable by more than the result will be.
  const mode_t createMode = existed ? (old.st_mode & 0777) : newMode >= 0 ? static_cast<mode_t>(newMode) : 0666;
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    // A short name of its own, so that a file name near the length limit still works.
    const size_t slash = target.rfind('/');
    temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".~tmp-" +
           std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return errno;

  int error = 0;
  if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) error = errno ? errno : EIO;
  if (error == 0 && existed) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only the owner's group may be kept by an ordinary user; the mode still is.
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  } else if (error == 0 && newMode >= 0) {
    if (::fchmod(fd, static_cast<mode_t>(newMode)) != 0) error = errno;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp.c_str());
  return error;
}

}  // namespace orv::detail
