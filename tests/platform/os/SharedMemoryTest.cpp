// Named shared memory and mutexes between processes: finding a running
// instance, removal with the last user, taking over what a dead process left.
#include "platform/os/SharedMemory.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace {

// Sixteen bytes are four 32-bit words: block[1] covers bytes 4 to 7, and kBlockSize + 1 asks for
// 17 bytes, one more than the object holds.
constexpr DWORD kBlockSize = 16;

// The process id keeps two test runs at the same time from meeting under one name. Each test
// builds the name before it forks, so parent and child use the same string.
String UniqueName(const char* base) { return Utf8ToString(std::string(base) + "." + std::to_string(getpid())); }

// Runs `body` in a child process and returns its exit code.
int InChild(const std::function<int()>& body) {
  // The child works on a copy of the parent's memory, so a failed EXPECT there would never reach
  // the parent's results. Bodies therefore report by exit code, small enough to fit its eight
  // bits.
  const pid_t pid = fork();
  // _exit skips the exit handlers and static destructors inherited from the parent, and keeps the
  // child from running on into the rest of the test.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which no exit code from 0 to 255 can equal, so a crash in
  // the body can't pass for a result.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SharedMemory, SecondInstanceSeesTheFirstAndItsData) {
  const String name = UniqueName("ORVANE.EXE");
  HANDLE first = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBlockSize, name.c_str());
  ASSERT_NE(first, nullptr);
  // The handle is valid for a new and for an existing object alike; only the last error tells them
  // apart, so it is read before any other call can change it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  auto* block = static_cast<std::uint32_t*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, kBlockSize));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[1], 0u) << "new memory is zero";
  // The child maps the name for itself, so meeting this value in its own view proves that both
  // processes reach the same memory.
  block[1] = 0xC0FFEE;

  const int seen = InChild([&] {
    HANDLE second = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBlockSize, name.c_str());
    // Exit code 1 means the running instance was not noticed, 2 that its data did not show.
    if (!second || GetLastError() != static_cast<DWORD>(ERROR_ALREADY_EXISTS)) return 1;
    auto* view = static_cast<std::uint32_t*>(MapViewOfFile(second, FILE_MAP_ALL_ACCESS, 0, 0, kBlockSize));
    const int rc = view && view[1] == 0xC0FFEE ? 0 : 2;
    UnmapViewOfFile(view);
    CloseHandle(second);
    return rc;
  });
  EXPECT_EQ(seen, 0);
  EXPECT_TRUE(UnmapViewOfFile(block));
  EXPECT_FALSE(UnmapViewOfFile(block));
  // The child has closed its own handle and the view is gone, so this close ends the last use of
  // the name.
  EXPECT_TRUE(CloseHandle(first));

  // With the last user gone, the next start is the first again.
  const int after = InChild([&] {
    HANDLE again = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBlockSize, name.c_str());
    const int rc = again && GetLastError() == static_cast<DWORD>(ERROR_SUCCESS) ? 0 : 1;
    CloseHandle(again);
    return rc;
  });
  EXPECT_EQ(after, 0);
}

TEST(SharedMemory, ObjectLeftByADeadProcessIsTakenOver) {
  const String name = UniqueName("crashed");
  const int crashed = InChild([&] {
    HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBlockSize, name.c_str());
    // Length 0 maps everything from the offset to the end of the object.
    auto* view = static_cast<std::uint32_t*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    view[0] = 42;
    return 0;  // ends without closing anything
  });
  ASSERT_EQ(crashed, 0);
  // Opening by name must not find the leftover, although the child never closed it.
  EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, 0, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBlockSize, name.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  auto* view = static_cast<std::uint32_t*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  // The 42 written by the dead process is gone: taking over gives zeroed memory as well as
  // ERROR_SUCCESS, just like a first start.
  EXPECT_EQ(view[0], 0u);
  UnmapViewOfFile(view);
  CloseHandle(h);
}

TEST(SharedMemory, HandlesInOneProcessAndAccessRights) {
  const String name = UniqueName("handles");
  HANDLE a = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBlockSize, name.c_str());
  HANDLE b = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBlockSize, name.c_str());
  // The name counts as taken even when the same process created it, so the answer does not depend
  // on who asks.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Closing the handle that created the object does not remove it; b still keeps it alive for the
  // open that follows.
  CloseHandle(a);
  HANDLE reader = OpenFileMapping(FILE_MAP_READ, 0, name.c_str());
  ASSERT_NE(reader, nullptr) << "open while one handle is left";
  // The handle was opened for reading only, and a view can't gain rights that its handle lacks.
  EXPECT_EQ(MapViewOfFile(reader, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(MapViewOfFile(reader, FILE_MAP_READ, 0, 1, 0), nullptr) << "unaligned offset";
  EXPECT_EQ(MapViewOfFile(reader, FILE_MAP_READ, 0, 0, kBlockSize + 1), nullptr) << "beyond the end";
  CloseHandle(reader);
  CloseHandle(b);
  EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, 0, name.c_str()), nullptr);

  // Two refusals: a handle other than INVALID_HANDLE_VALUE, which would mean mapping a file, and a
  // size of zero.
  EXPECT_EQ(CreateFileMapping(reinterpret_cast<HANDLE>(0x10), nullptr, PAGE_READWRITE, 0, 16, nullptr), nullptr);
  EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, name.c_str()), nullptr);
}

TEST(NamedMutex, OwnedAcrossProcessesAndTakenAgainByItsThread) {
  const String name = UniqueName("mutex");
  // The 1 asks for ownership at once, so the mutex is held once from here. The wait below makes it
  // twice, and two releases are needed to free it.
  HANDLE mutex = CreateMutex(nullptr, 1, name.c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "the owner takes it again";

  auto childWait = [&](DWORD ms) {
    return InChild([&] {
      // Asking for ownership has no effect on a mutex that already exists, so the child has to
      // wait for it like everyone else.
      HANDLE other = CreateMutex(nullptr, 1, name.c_str());
      if (GetLastError() != static_cast<DWORD>(ERROR_ALREADY_EXISTS)) return 1;
      const DWORD rc = WaitForSingleObject(other, ms);
      // 0 means acquired, 2 timed out and 3 anything else, so a failed wait is not mistaken for a
      // busy mutex.
      return rc == WAIT_OBJECT_0 ? 0 : rc == WAIT_TIMEOUT ? 2 : 3;
    });
  };
  EXPECT_EQ(childWait(50), 2);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(childWait(0), 2) << "still held once";
  EXPECT_TRUE(ReleaseMutex(mutex));
  // Two holds and two releases leave nothing to give back, so the third must fail.
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(childWait(1000), 0);
  CloseHandle(mutex);
}

}  // namespace
