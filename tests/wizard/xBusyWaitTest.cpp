// Waits of the wizard that keep the windows painting, and the program's end
// asked for during one.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/win/WinUser.h"
#include "wizard/xBusyWait.h"

namespace {

// Work that waits until the test lets it go, on a state it keeps alive itself.
struct THeldWork {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> ended;
};

// Asked to end while the work still waits: the wait ends at once with the
// silent EAbort, the end request goes on to the message loop, and the worker
// is left to finish by itself.
TEST(BusyWait, AnEndRequestEndsTheWaitAndLeavesTheWorkerBehind) {
  auto held = std::make_shared<THeldWork>();
  std::future<void> ended = held->ended.get_future();
  const DWORD waiting = GetCurrentThreadId();
  EXPECT_THROW(RunWhileWindowsPaint([held, waiting] {
                 PostThreadMessage(waiting, WM_QUIT, 7, 0);
                 // Let go by the test once the wait has ended; a wait that
                 // does not end without it fails the test instead of hanging.
                 held->released.wait_for(std::chrono::seconds(30));
                 held->ended.set_value();
               }),
               EAbort);
  EXPECT_TRUE(WorkAbandoned());
  MSG msg{};
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the end request was not passed on";
  EXPECT_EQ(msg.wParam, 7u);
  held->release.set_value();
  ended.wait();
}

// Work that ends by itself is waited for; its failure comes through, and no
// end request is made up.
TEST(BusyWait, WorkThatEndsIsWaitedForAndGivesItsFailure) {
  EXPECT_THROW(RunWhileWindowsPaint([] { throw Exception(u"kein Server"); }), Exception);
  MSG msg{};
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  int calls = 0;
  RunWhileWindowsPaint([&calls] { ++calls; });
  EXPECT_EQ(calls, 1);
}

}  // namespace
