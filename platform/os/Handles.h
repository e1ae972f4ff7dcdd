// Handles of kernel objects (processes, file mappings, mutexes): closing them
// and waiting for them to be signalled. One table serves every kind.
#pragma once
#include <memory>

#include "platform/rtl/WinDef.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Waits until the object is signalled or `milliseconds` have passed on the
// clock of platform/rtl/Clock.h (a test's manual clock moves on instead of
// waiting). A process is signalled when it has ended; a mutex when the caller
// has taken it.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// False (ERROR_INVALID_HANDLE) for a handle that is not open.
BOOL CloseHandle(HANDLE handle);

namespace orv::detail {

class TKernelObject {
 public:
  virtual ~TKernelObject() = default;
  // Signalled now? Called again and again while a wait lasts.
  virtual bool TrySignal() = 0;
  // Blocks for up to `ms` milliseconds of real time or until the object may
  // have become signalled, whichever comes first.
  virtual void Block(DWORD ms) = 0;
};

HANDLE AddHandle(std::shared_ptr<TKernelObject> object);
// The object behind `handle`, or null when the handle is not open.
std::shared_ptr<TKernelObject> FindHandle(HANDLE handle);

}  // namespace orv::detail
