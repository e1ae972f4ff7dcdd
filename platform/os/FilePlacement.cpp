// Placing finished files by a rename that keeps the replaced file's permissions.
#include "platform/os/FilePlacement.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

bool MoveFileOver(const String& source, const String& target, mode_t newMode) {
  const std::string from = StringToUtf8(source);
  const std::string to = StringToUtf8(target);
  struct stat old {};
  const mode_t mode = ::stat(to.c_str(), &old) == 0 ? (old.st_mode & 07777) : newMode;
  if (::chmod(from.c_str(), mode) != 0 || ::rename(from.c_str(), to.c_str()) != 0) {
    ::unlink(from.c_str());
    return false;
  }
  return true;
}
