// Placing finished files by a rename that keeps the replaced file's permissions.
#include "platform/os/FilePlacement.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// The permissions the file that takes `to`'s place gets: those of the file
// there, or `newMode`. A link in its place is replaced, not followed.
mode_t ModeFor(const std::string& to, mode_t newMode) {
  struct stat old {};
  return ::lstat(to.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : newMode;
}

constexpr char kStagedPrefix[] = ".nupdate-part-";
constexpr std::size_t kStagedRandom = 12;

// Twelve random letters or digits; empty when the system has no randomness.
std::string RandomLetters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[kStagedRandom];
  std::size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
    if (n < 0 && errno != EINTR) return std::string();
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string letters;
  for (unsigned char c : random) letters += kLetters[c % (sizeof kLetters - 1)];
  return letters;
}

// The parts of a path without empty and "." parts.
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// Copies what remains of `in` into `out`: in the kernel where it can, else
// through a buffer.
bool CopyContents(int in, int out) {
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF) return false;
    break;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || !WriteAll(out, buffer, static_cast<std::size_t>(n))) return false;
  }
}

}  // namespace

bool MoveFileOver(const String& source, const String& target, mode_t newMode) {
  const std::string from = StringToUtf8(source);
  const std::string to = StringToUtf8(target);
  const mode_t mode = ModeFor(to, newMode);
  // The source is a file of ours; a link in its place is no file to place.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::chmod(from.c_str(), mode) != 0 ||
      ::rename(from.c_str(), to.c_str()) != 0) {
    ::unlink(from.c_str());
    return false;
  }
  return true;
}

bool CopyFileOver(const String& source, const String& target, mode_t newMode) {
  const std::string to = StringToUtf8(target);
  const std::size_t slash = to.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  const std::string name = slash == std::string::npos ? to : to.substr(slash + 1);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const int error = PlaceFileAt(StringToUtf8(source), dir, name, true, newMode);
  ::close(dir);
  return error == 0;
}

namespace {

// The permissions for `name` in `folderFd`, as ModeFor gives them.
mode_t ModeAt(int folderFd, const std::string& name, mode_t newMode) {
  struct stat old {};
  return ::fstatat(folderFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)
             ? (old.st_mode & 07777)
             : newMode;
}

// Copies `in` into a new staged file of `folderFd` and renames it over
// `name`; 0 or the errno of the failed step.
int CopyInto(int in, int folderFd, const std::string& name, mode_t mode) {
  // Made new under its own name, never through a link or over a file
  // someone else put there; a name taken by chance is drawn again.
  std::string staged;
  int out = -1;
  int error = EEXIST;
  for (int attempt = 0; out < 0 && attempt < 16 && error == EEXIST; ++attempt) {
    const std::string letters = RandomLetters();
    if (letters.empty()) return errno ? errno : EIO;
    staged = kStagedPrefix + letters;
    out = ::openat(folderFd, staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) error = errno;
  }
  if (out < 0) return error;
  // Locked while it is written: a later run that finds the name left by a
  // killed one removes it, but never one in use.
  LockInUse(out, false);
  error = 0;
  if (!CopyContents(in, out)) error = errno ? errno : EIO;
  if (error == 0 && ::fchmod(out, mode) != 0) error = errno;
  // A full disk may show only when the data is written out.
  if (error == 0 && ::fsync(out) != 0 && errno != EINVAL && errno != EROFS) error = errno;
  if (error == 0 && ::renameat(folderFd, staged.c_str(), folderFd, name.c_str()) != 0) error = errno;
  if (error != 0) ::unlinkat(folderFd, staged.c_str(), 0);
  if (::close(out) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

bool LockInUse(int fd, bool shared) {
  while (::flock(fd, shared ? LOCK_SH : LOCK_EX) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool IsCabinetStagingName(const std::string& name) {
  constexpr char kPrefix[] = ".nupdate-cab-";
  constexpr std::size_t prefix = sizeof kPrefix - 1;
  if (name.size() != prefix + 6 || name.compare(0, prefix, kPrefix) != 0) return false;
  for (std::size_t i = prefix; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

void RemoveLeftoversAt(int folderFd) {
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') continue;
    const std::string name = entry->d_name;
    if (IsStagedCopyName(name) || IsCabinetStagingName(name)) names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) continue;
    const bool folder = S_ISDIR(st.st_mode);
    if (!folder && !S_ISREG(st.st_mode)) continue;
    const int fd = ::openat(folderFd, name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) continue;
    // Not in use: no running update holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) RemoveTreeAt(folderFd, name);
    ::close(fd);
  }
}

int OpenFolderBelowAt(int baseFd, const std::string& parts, bool create) {
  int fd = ::openat(baseFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  for (const std::string& part : Parts(parts)) {
    if (part == "..") {
      ::close(fd);
      errno = EXDEV;
      return -1;
    }
    int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
      }
      next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    const int error = errno;
    ::close(fd);
    if (next < 0) {
      errno = error;
      return -1;
    }
    fd = next;
  }
  return fd;
}

int OpenOwnFolder(const std::string& path) {
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

int OpenFolderBelow(const std::string& base, const std::string& folder, bool create) {
  // Both taken from the current folder when relative; the base's parts must
  // begin the folder's.
  const bool folderRooted = !folder.empty() && folder[0] == '/';
  const bool baseRooted = !base.empty() && base[0] == '/';
  std::string b = base;
  std::string f = folder;
  if (folderRooted != baseRooted) {
    const std::string current = CurrentFolder();
    if (current.empty()) return -1;
    if (!folderRooted) f = current + "/" + f;
    if (!baseRooted) b = current + "/" + b;
  }
  const std::vector<std::string> baseParts = Parts(b);
  const std::vector<std::string> parts = Parts(f);
  if (parts.size() < baseParts.size() || !std::equal(baseParts.begin(), baseParts.end(), parts.begin())) {
    errno = EXDEV;
    return -1;
  }
  std::string rest;
  for (std::size_t i = baseParts.size(); i < parts.size(); ++i) rest += (rest.empty() ? "" : "/") + parts[i];
  const int baseFd = ::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) return -1;
  const int fd = OpenFolderBelowAt(baseFd, rest, create);
  const int error = errno;
  ::close(baseFd);
  errno = error;
  return fd;
}

int PlaceFileAt(const std::string& source, int folderFd, const std::string& name, bool keepSource, mode_t newMode) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return EINVAL;
  // What killed runs left beside the target goes first.
  RemoveLeftoversAt(folderFd);
  const mode_t mode = ModeAt(folderFd, name, newMode);
  // The source is a file of ours; a link in its place is no file to place.
  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return EINVAL;
  }
  if (!keepSource) {
    // On one file system the source itself is renamed over the target: that
    // rename is the one step that places it.
    if (::fchmod(in, mode) == 0 && ::renameat(AT_FDCWD, source.c_str(), folderFd, name.c_str()) == 0) {
      ::close(in);
      return 0;
    }
    if (errno != EXDEV) {
      const int error = errno;
      ::close(in);
      return error;
    }
  }
  const int flags = ::fcntl(in, F_GETFL);
  if (flags >= 0) ::fcntl(in, F_SETFL, flags & ~O_NONBLOCK);
  const int error = CopyInto(in, folderFd, name, mode);
  ::close(in);
  if (error == 0 && !keepSource) ::unlink(source.c_str());
  return error;
}

bool IsStagedCopyName(const std::string& name) {
  constexpr std::size_t prefix = sizeof kStagedPrefix - 1;
  if (name.size() != prefix + kStagedRandom || name.compare(0, prefix, kStagedPrefix) != 0) return false;
  for (std::size_t i = prefix; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool RemoveTreeAt(int folderFd, const std::string& name) {
  if (::unlinkat(folderFd, name.c_str(), 0) == 0) return true;
  if (errno != EISDIR && errno != EPERM) return errno == ENOENT;
  const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcmp(entry->d_name, ".") != 0 && ::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  }
  bool ok = true;
  for (const std::string& child : names) ok = RemoveTreeAt(::dirfd(dir), child) && ok;
  ::closedir(dir);
  return ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

bool RemoveHeldFolder(int folderFd) {
  std::vector<std::string> names;
  const int listFd = ::dup(folderFd);
  if (DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
    while (const dirent* entry = ::readdir(dir))
      if (::strcmp(entry->d_name, ".") != 0 && ::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
    ::closedir(dir);
  } else if (listFd >= 0) {
    ::close(listFd);
  }
  bool ok = true;
  for (const std::string& name : names) ok = RemoveTreeAt(folderFd, name) && ok;
  // Its name, in the folder that holds it now (reached through it, not by
  // a path), is removed while that name still holds this very folder.
  char link[64];
  ::snprintf(link, sizeof link, "/proc/self/fd/%d", folderFd);
  std::string path(4096, '\0');
  const ssize_t length = ::readlink(link, path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return false;
  path.resize(static_cast<std::size_t>(length));
  const std::string name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return false;
  const int parent = ::openat(folderFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return false;
  struct stat held {}, named {};
  const bool same = ::fstat(folderFd, &held) == 0 && ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                    held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  ok = same && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && ok;
  ::close(parent);
  return ok;
}

String PlacementErrorText(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return u"no space left on the device";
    case EROFS:
      return u"read-only file system";
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
      return u"a folder is in the way";
    case ELOOP:
    case ENOTDIR:
      return u"a link or a file is in the way of its folder";
    case EXDEV:
      return u"the folder lies outside its base folder";
    case EACCES:
    case EPERM:
      return u"permission denied";
    case ENOENT:
      return u"the file or its folder is missing";
    default:
      return Utf8ToString(::strerror(error));
  }
}

int OpenRegularFile(const char* path, bool followLinks) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}
