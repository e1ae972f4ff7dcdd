// File helpers of the KLX runtime.
//
// Sharing is enforced with advisory locks, as the platform's file streams do:
// an unshared file holds an exclusive lock, a file shared for reading only a
// shared one.
#include "klx/core/KLXFiles.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/UnitRegistry.h"

ORV_CLASS_IMPL(TKLXFileStream, THandleStream)

// The two optional message-filter entry points the unit looks up at start-up
// do not exist on this platform: the unit has nothing to load or free.
ORV_UNIT(KLXFiles, UnitLevel::KlxCore, 50, [] {}, [] {});

namespace {

constexpr WORD kCreateMode = 0xFF00;
constexpr WORD kAccessMask = 3;
constexpr int kShareShift = 4;
constexpr WORD kShareMask = 0xF0;
enum : int { kShareNone0 = 0, kShareNone1 = 1, kShareRead = 2, kShareWrite = 3, kShareBoth = 4 };

String FormatName(const char16_t* pattern, const String& name) {
  String s = pattern;
  const std::size_t pos = s.find(u"%s");
  if (pos != String::npos) s.replace(pos, 2, name);
  return s;
}

bool Lock(int fd, int how) { return flock(fd, how | LOCK_NB) == 0; }

}  // namespace

THandle KLXFileOpenW(const String& name, WORD mode) {
  const int access = mode & kAccessMask;
  const int share = (mode & kShareMask) >> kShareShift;
  if (access == 3 || share > kShareBoth) return -1;
  const int flags = (access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR) | O_CLOEXEC;
  const int fd = ::open(StringToUtf8(name).c_str(), flags);
  if (fd < 0) return -1;
  bool locked = true;
  if (share == kShareNone0 || share == kShareNone1) locked = Lock(fd, LOCK_EX);
  else if (share == kShareRead) locked = Lock(fd, LOCK_SH);
  if (!locked) {
    ::close(fd);
    return -1;
  }
  return fd;
}

THandle KLXFileCreateW(const String& name) {
  // The lock is taken before truncating, so a create refused because another
  // stream holds the file leaves its content alone.
  const int fd = ::open(StringToUtf8(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (!Lock(fd, LOCK_EX) || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TKLXFileStream::TKLXFileStream(const String& fileName, WORD mode, Cardinal /*rights*/) {
  const bool create = (mode & kCreateMode) == kCreateMode;
  FHandle = create ? KLXFileCreateW(fileName) : KLXFileOpenW(fileName, mode);
  if (FHandle < 0) {
    if (create) throw EFCreateError(FormatName(SCannotCreateFile, fileName));
    throw EFOpenError(FormatName(SCannotOpenFile, fileName));
  }
}

TKLXFileStream::~TKLXFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

Int64 KLXFileSize(const String& name) {
  glob_t g{};
  Int64 size = -1;
  if (::glob(StringToUtf8(name).c_str(), GLOB_NOSORT, nullptr, &g) == 0 && g.gl_pathc > 0) {
    struct stat st {};
    if (::stat(g.gl_pathv[0], &st) == 0 && !S_ISDIR(st.st_mode)) size = st.st_size;
  }
  globfree(&g);
  return size;
}
