// Placing finished files by a rename that keeps the replaced file's permissions.
#include "platform/os/FilePlacement.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// The permissions the file that takes `to`'s place gets: those of the file
// there, or `newMode`. A link in its place is replaced, not followed.
mode_t ModeFor(const std::string& to, mode_t newMode) {
  struct stat old {};
  return ::lstat(to.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : newMode;
}

// A name beside `to` that no one can foresee: its name, a dot and twelve
// random letters or digits.
std::string UnforeseenNameBeside(const std::string& to) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[12];
  std::size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
    if (n < 0 && errno != EINTR) return std::string();
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string name = to + ".";
  for (unsigned char c : random) name += kLetters[c % (sizeof kLetters - 1)];
  return name;
}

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
  const std::string from = StringToUtf8(source);
  const std::string to = StringToUtf8(target);
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  // Made new under its own name, never through a link or over a file
  // someone else put there; a name taken by chance is drawn again.
  std::string staged;
  int out = -1;
  for (int attempt = 0; out < 0 && attempt < 16; ++attempt) {
    staged = UnforeseenNameBeside(to);
    if (staged.empty()) break;
    out = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = CopyContents(in, out);
  ::close(in);
  ok = ::fchmod(out, ModeFor(to, newMode)) == 0 && ok;
  ok = ::close(out) == 0 && ok;
  if (!ok || ::rename(staged.c_str(), to.c_str()) != 0) {
    ::unlink(staged.c_str());
    return false;
  }
  return true;
}
