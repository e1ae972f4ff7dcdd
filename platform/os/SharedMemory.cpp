// Named kernel objects on POSIX shared memory.
//
// Every handle of a named object holds its own descriptor of the object and
// three open-file-description locks on it say what is going on:
//   byte 0  guard: taken briefly while a handle is created or closed, so that
//           creating, joining and removing never overlap;
//   byte 1  users: a read lock held by every open handle. The kernel drops it
//           when a process dies, so "nobody holds it" means the object is
//           new, or was left behind and may be taken over;
//   byte 2  owner: the write lock of a mutex's owner.
#include "platform/os/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/rtl/UnitRegistry.h"

namespace orv::detail {
namespace {

constexpr off_t kGuardByte = 0;
constexpr off_t kUsersByte = 1;
constexpr off_t kOwnerByte = 2;
constexpr DWORD kMutexPollMs = 10;
constexpr std::size_t kMaxNameBytes = 200;

bool OfdLock(int fd, short type, off_t byte, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Whether another handle (in any process) holds a lock on `byte`.
bool LockedElsewhere(int fd, off_t byte) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = byte;
  probe.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;  // when in doubt, someone is there
  return probe.l_type != F_UNLCK;
}

// "/orv.<uid>.<name with unsafe bytes as %XX>": objects of one user, one flat name space.
bool ObjectName(const Char* name, const char* kind, std::string& out) {
  const std::string utf8 = StringToUtf8(name);
  if (utf8.empty() || utf8.size() > kMaxNameBytes) return false;
  out = "/orv." + std::to_string(::getuid()) + "." + kind + ".";
  for (unsigned char c : utf8) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return true;
}

bool StillLinked(int fd, const std::string& objectName) {
  struct stat mine {}, linked {};
  return ::fstat(fd, &mine) == 0 && ::stat(("/dev/shm" + objectName).c_str(), &linked) == 0 &&
         mine.st_ino == linked.st_ino && mine.st_dev == linked.st_dev;
}

// A descriptor of the named object, joined as a user. `create` makes a missing
// (or abandoned) object of `size` bytes; `existed` tells whether another
// handle had it open.
int JoinObject(const std::string& objectName, bool create, std::size_t size, bool& existed, LONG& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::shm_open(objectName.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
      error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
      return -1;
    }
    if (!OfdLock(fd, F_WRLCK, kGuardByte, true)) {
      ::close(fd);
      error = ERROR_ACCESS_DENIED;
      return -1;
    }
    if (!StillLinked(fd, objectName)) {  // removed by its last user meanwhile: start again
      ::close(fd);
      continue;
    }
    existed = LockedElsewhere(fd, kUsersByte);
    if (!existed) {
      if (!create) {
        ::shm_unlink(objectName.c_str());  // abandoned by a process that died
        ::close(fd);
        error = ERROR_FILE_NOT_FOUND;
        return -1;
      }
      // New or abandoned: start from zeroed memory of the size asked for.
      if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::shm_unlink(objectName.c_str());
        ::close(fd);
        error = ERROR_NOT_ENOUGH_MEMORY;
        return -1;
      }
    }
    OfdLock(fd, F_RDLCK, kUsersByte, false);
    OfdLock(fd, F_UNLCK, kGuardByte, false);
    error = ERROR_SUCCESS;
    return fd;
  }
  error = ERROR_ACCESS_DENIED;
  return -1;
}

void LeaveObject(int fd, const std::string& objectName) {
  OfdLock(fd, F_WRLCK, kGuardByte, true);
  OfdLock(fd, F_UNLCK, kUsersByte, false);
  if (!LockedElsewhere(fd, kUsersByte) && StillLinked(fd, objectName)) ::shm_unlink(objectName.c_str());
  ::close(fd);  // releases the guard
}

class TMappingObject final : public TKernelObject {
 public:
  TMappingObject(int fd, std::string objectName, std::size_t size, bool writable)
      : FFd(fd), FName(std::move(objectName)), FSize(size), FWritable(writable) {}
  ~TMappingObject() override {
    if (FFd >= 0) {
      if (FName.empty()) ::close(FFd);
      else LeaveObject(FFd, FName);
    }
  }
  bool TrySignal() override { return false; }  // mappings are never signalled
  void Block(DWORD ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  int Fd() const { return FFd; }
  std::size_t Size() const {
    struct stat st {};
    return ::fstat(FFd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : FSize;
  }
  bool Writable() const { return FWritable; }

 private:
  int FFd;
  std::string FName;  // empty for an unnamed mapping
  std::size_t FSize;
  bool FWritable;
};

class TMutexObject final : public TKernelObject {
 public:
  TMutexObject(int fd, std::string objectName) : FFd(fd), FName(std::move(objectName)) {}
  ~TMutexObject() override {
    if (FFd >= 0) LeaveObject(FFd, FName);  // leaving drops the owner lock too
  }

  bool TrySignal() override {
    std::lock_guard guard(FLock);
    if (FCount > 0 && FOwner == std::this_thread::get_id()) {
      ++FCount;
      return true;
    }
    if (FCount > 0) return false;
    if (FFd >= 0 && !OfdLock(FFd, F_WRLCK, kOwnerByte, false)) return false;
    FOwner = std::this_thread::get_id();
    FCount = 1;
    return true;
  }
  void Block(DWORD ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, kMutexPollMs)));
  }
  bool Release() {
    std::lock_guard guard(FLock);
    if (FCount == 0 || FOwner != std::this_thread::get_id()) return false;
    if (--FCount == 0) {
      FOwner = std::thread::id();
      if (FFd >= 0) OfdLock(FFd, F_UNLCK, kOwnerByte, false);
    }
    return true;
  }

 private:
  std::mutex FLock;
  int FFd;
  std::string FName;
  std::thread::id FOwner;
  unsigned FCount = 0;
};

struct Views {
  std::mutex lock;
  std::map<const void*, std::size_t> lengths;
};

Views* gViews = nullptr;

ORV_UNIT(OsMappedViews, UnitLevel::Os, 30, [] {}, [] {
  delete gViews;  // views still mapped stay mapped; only the bookkeeping goes
  gViews = nullptr;
});

Views& ViewTable() {
  if (!gViews) gViews = new Views;
  return *gViews;
}

HANDLE Fail(LONG error) {
  SetLastError(static_cast<DWORD>(error));
  return nullptr;
}

}  // namespace
}  // namespace orv::detail

using namespace orv::detail;

HANDLE CreateFileMapping(HANDLE file, void* attributes, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                         const Char* name) {
  if (file != INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);  // no files behind mappings here
  const std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  if (size == 0) return Fail(ERROR_INVALID_PARAMETER);
  const bool writable = (protect & 0xFF) == PAGE_READWRITE;
  if (!name || !*name) {
    const int fd = ::memfd_create("orv-mapping", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      if (fd >= 0) ::close(fd);
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    SetLastError(ERROR_SUCCESS);
    return AddHandle(std::make_shared<TMappingObject>(fd, std::string(), size, writable));
  }
  std::string objectName;
  if (!ObjectName(name, "map", objectName)) return Fail(ERROR_INVALID_PARAMETER);
  bool existed = false;
  LONG error = ERROR_SUCCESS;
  const int fd = JoinObject(objectName, true, size, existed, error);
  if (fd < 0) return Fail(error);
  const HANDLE handle = AddHandle(std::make_shared<TMappingObject>(fd, objectName, size, writable));
  SetLastError(static_cast<DWORD>(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS));
  return handle;
}

HANDLE OpenFileMapping(DWORD desiredAccess, BOOL inheritHandle, const Char* name) {
  std::string objectName;
  if (!name || !ObjectName(name, "map", objectName)) return Fail(ERROR_INVALID_PARAMETER);
  bool existed = false;
  LONG error = ERROR_SUCCESS;
  const int fd = JoinObject(objectName, false, 0, existed, error);
  if (fd < 0) return Fail(error);
  const bool writable = (desiredAccess & FILE_MAP_WRITE) != 0;
  return AddHandle(std::make_shared<TMappingObject>(fd, objectName, 0, writable));
}

void* MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes) {
  const auto object = std::dynamic_pointer_cast<TMappingObject>(FindHandle(mapping));
  if (!object) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    return nullptr;
  }
  const std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
  const std::size_t size = object->Size();
  const long page = ::sysconf(_SC_PAGESIZE);
  if (offset % static_cast<std::uint64_t>(page) != 0 || offset >= size || (bytes && offset + bytes > size)) {
    SetLastError(static_cast<DWORD>(ERROR_ACCESS_DENIED));
    return nullptr;
  }
  const bool write = (desiredAccess & FILE_MAP_WRITE) != 0;
  if (write && !object->Writable()) {
    SetLastError(static_cast<DWORD>(ERROR_ACCESS_DENIED));
    return nullptr;
  }
  const std::size_t length = bytes ? bytes : static_cast<std::size_t>(size - offset);
  const int flags = desiredAccess == FILE_MAP_COPY ? MAP_PRIVATE : MAP_SHARED;
  const int prot = PROT_READ | (write || desiredAccess == FILE_MAP_COPY ? PROT_WRITE : 0);
  void* view = ::mmap(nullptr, length, prot, flags, object->Fd(), static_cast<off_t>(offset));
  if (view == MAP_FAILED) {
    SetLastError(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    return nullptr;
  }
  Views& views = ViewTable();
  std::lock_guard guard(views.lock);
  views.lengths[view] = length;
  return view;
}

BOOL UnmapViewOfFile(const void* baseAddress) {
  Views& views = ViewTable();
  std::lock_guard guard(views.lock);
  auto it = views.lengths.find(baseAddress);
  if (it == views.lengths.end()) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return 0;
  }
  ::munmap(const_cast<void*>(baseAddress), it->second);
  views.lengths.erase(it);
  return 1;
}

HANDLE CreateMutex(void* attributes, BOOL initialOwner, const Char* name) {
  int fd = -1;
  std::string objectName;
  bool existed = false;
  if (name && *name) {
    if (!ObjectName(name, "mutex", objectName)) return Fail(ERROR_INVALID_PARAMETER);
    LONG error = ERROR_SUCCESS;
    fd = JoinObject(objectName, true, 1, existed, error);
    if (fd < 0) return Fail(error);
  }
  auto object = std::make_shared<TMutexObject>(fd, objectName);
  // An existing mutex is only opened: the caller does not become its owner.
  if (initialOwner && !existed) object->TrySignal();
  const HANDLE handle = AddHandle(std::move(object));
  SetLastError(static_cast<DWORD>(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS));
  return handle;
}

HANDLE OpenMutex(DWORD desiredAccess, BOOL inheritHandle, const Char* name) {
  std::string objectName;
  if (!name || !ObjectName(name, "mutex", objectName)) return Fail(ERROR_INVALID_PARAMETER);
  bool existed = false;
  LONG error = ERROR_SUCCESS;
  const int fd = JoinObject(objectName, false, 0, existed, error);
  if (fd < 0) return Fail(error);
  return AddHandle(std::make_shared<TMutexObject>(fd, objectName));
}

BOOL ReleaseMutex(HANDLE mutex) {
  const auto object = std::dynamic_pointer_cast<TMutexObject>(FindHandle(mutex));
  if (!object) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    return 0;
  }
  if (!object->Release()) {
    SetLastError(static_cast<DWORD>(ERROR_NOT_OWNER));
    return 0;
  }
  return 1;
}
