// The table of open kernel-object handles and the wait loop.
#include "platform/os/Handles.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/os/WinError.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/UnitRegistry.h"

namespace orv::detail {
namespace {

// Longest single block while waiting, so that a wait notices the end of its
// time limit on the clock in use.
constexpr DWORD kWaitSliceMs = 50;

struct HandleTable {
  std::mutex lock;
  std::map<std::uintptr_t, std::shared_ptr<TKernelObject>> objects;
  std::uintptr_t next = 0x1000;
};

HandleTable* gTable = nullptr;

ORV_UNIT(OsKernelHandles, UnitLevel::Os, 1, [] {
  if (!gTable) gTable = new HandleTable;
}, [] {
  delete gTable;
  gTable = nullptr;
});

HandleTable& Table() {
  if (!gTable) gTable = new HandleTable;
  return *gTable;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<TKernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard guard(table.lock);
  const std::uintptr_t id = table.next;
  table.next += 4;
  table.objects.emplace(id, std::move(object));
  return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<TKernelObject> FindHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

}  // namespace orv::detail

using namespace orv::detail;

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<TKernelObject> object;
  {
    HandleTable& table = Table();
    std::lock_guard guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    object = std::move(it->second);
    table.objects.erase(it);
  }
  object.reset();  // the object's own clean-up runs outside the table's lock
  return 1;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  const std::shared_ptr<TKernelObject> object = FindHandle(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  TClock& clock = GetClock();
  const bool realTime = dynamic_cast<TSystemClock*>(&clock) != nullptr;
  const std::uint64_t start = clock.GetTickCount64();
  for (;;) {
    if (object->TrySignal()) return WAIT_OBJECT_0;
    const std::uint64_t elapsed = clock.GetTickCount64() - start;
    if (milliseconds != INFINITE && elapsed >= milliseconds) return WAIT_TIMEOUT;
    const DWORD slice = milliseconds == INFINITE
                            ? kWaitSliceMs
                            : static_cast<DWORD>(std::min<std::uint64_t>(kWaitSliceMs, milliseconds - elapsed));
    // Without a time limit there is nothing to count on a test's clock.
    if (realTime || milliseconds == INFINITE) {
      object->Block(slice);
    } else {
      object->Block(0);
      clock.Sleep(slice);
    }
  }
}
