// A table file kept open for a connection's writes, and the advisory lock
// on a table file that a read or a write holds.
#include <cerrno>
#include <chrono>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/data/DBLocalConnection.h"
#include "platform/data/DBConsts.h"

namespace dblocal {

// How long a read or a write waits for another program's lock on a table:
// a lock held for a moment (another program's write) is waited for.
constexpr auto kLockWait = std::chrono::milliseconds(1000);

// Another program's lock is waited for up to kLockWait, then the work is
// refused. `kept`, where given, is the file kept open for writes: it is
// locked (and opened where it is not open or no longer the file named),
// and stays open after the lock is let go.
TFileLock::TFileLock(const std::string& path, bool write, TKeptFile* kept) : FKept(kept) {
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    if (FKept && FKept->Fd >= 0) {
      FFd = FKept->Fd;
    } else {
      FFd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
      // A file that is not there or not writable: the work itself says so.
      if (FFd < 0) return;
      if (FKept) {
        struct stat opened {};
        if (::fstat(FFd, &opened) != 0) {
          ::close(FFd);
          FFd = -1;
          return;
        }
        FKept->Take(FFd, opened);
      }
    }
    struct flock lock {};
    lock.l_type = write ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    FCommand = F_OFD_SETLK;
    int rc = ::fcntl(FFd, FCommand, &lock);
    if (rc != 0 && errno == EINVAL) rc = ::fcntl(FFd, FCommand = F_SETLK, &lock);
    const int error = errno;
    if (rc == 0) {
      FHolding = true;
      // A write that put a new file in its place while this one waited:
      // the lock belongs on the file the name names now.
      struct stat named {};
      bool known = false;
      if (FKept) {
        // The status of the file named is that of the file kept open where it is the same.
        known = ::stat(path.c_str(), &named) == 0;
        FHeld = named;
        FLocked = known && FKept->Holds(named);
      } else {
        known = ::fstat(FFd, &FHeld) == 0 && ::stat(path.c_str(), &named) == 0;
        FLocked = known && FHeld.st_ino == named.st_ino && FHeld.st_dev == named.st_dev;
      }
      if (!known || FLocked || std::chrono::steady_clock::now() >= deadline) return;
      Let();
      if (FKept) FKept->Close();
      continue;
    }
    // The file kept open stays open for the next try.
    if (!FKept) ::close(FFd);
    FFd = -1;
    // A file system that keeps no locks does not stop the work.
    if (error != EACCES && error != EAGAIN) return;
    if (std::chrono::steady_clock::now() >= deadline)
      RaiseEngineError(EngineErrorLocked, Utf8ToString(path) + (write ? u" (nichts gespeichert)" : u" (nicht gelesen)"));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Lets the lock go: the file kept open is unlocked, any other closed.
void TFileLock::Let() {
  if (FFd < 0) return;
  if (!FKept) {
    ::close(FFd);
  } else if (FHolding) {
    struct flock unlock {};
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
    // Where the lock cannot be let go, the file is closed, which lets it go.
    if (::fcntl(FFd, FCommand, &unlock) != 0) FKept->Close();
  }
  FFd = -1;
  FHolding = false;
  FLocked = false;
}

}  // namespace dblocal
