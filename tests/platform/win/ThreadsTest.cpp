/*
 * Checks worker threads and the primitives beside them from the thread that runs the tests, which
 * acts as the main thread. A small subclass runs a lambda as the thread's body, so each test
 * scripts its worker in place. Work handed over by a worker runs on the main thread while that
 * thread sits in WaitFor, which then returns the value the body set. The last test covers events,
 * waits that also watch the message queue, and a critical section.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/rtl/Exceptions.h"
#include "platform/win/Threads.h"
#include "tests/platform/win/WinTestSupport.h"

namespace {

class TWorker : public TThread {
 public:
  std::function<void(TWorker&)> Body;
  explicit TWorker(std::function<void(TWorker&)> body, bool suspended = false)
      : TThread(suspended), Body(std::move(body)) {}
  using TThread::Terminated;
  void Sync(const TThreadMethod& m) { Synchronize(m); }
  void Result(int v) { SetReturnValue(v); }

 protected:
  void Execute() override { Body(*this); }
};

using Threads = ::testing::Test;

}  // namespace

TEST_F(Threads, SynchronizeRunsOnTheMainThreadWhileItWaits) {
  const unsigned main = GetCurrentThreadId();
  unsigned ranOn = 0;
  int onTerminateCalls = 0;
  TWorker worker([&](TWorker& self) {
    self.Sync([&] { ranOn = GetCurrentThreadId(); });
    self.Result(42);
  });
  worker.OnTerminate = [&](TObject* sender) {
    EXPECT_EQ(GetCurrentThreadId(), main);
    EXPECT_EQ(sender, &worker);
    ++onTerminateCalls;
  };
  EXPECT_EQ(worker.WaitFor(), 42u);
  EXPECT_EQ(ranOn, main);
  EXPECT_EQ(onTerminateCalls, 1);
  EXPECT_TRUE(worker.GetFinished());
}

TEST_F(Threads, TerminateIsSeenAndExceptionsEndTheThread) {
  std::atomic<bool> started{false};
  TWorker looping([&](TWorker& self) {
    started = true;
    while (!self.Terminated()) std::this_thread::yield();
    self.Result(5);
  });
  // The loop below only yields and serves nothing, so the worker has to be started before it.
  StartPendingThreads();
  while (!started) std::this_thread::yield();
  looping.Terminate();
  EXPECT_EQ(looping.WaitFor(), 5u);

  // The exception is thrown on the main thread, passes back through Sync into the worker and
  // leaves its body uncaught.
  TWorker failing([](TWorker& self) {
    self.Sync([] { throw EConvertError(u"bad value"); });
  });
  failing.WaitFor();
  EXPECT_EQ(failing.GetFatalMessage(), u"bad value") << "the exception of the synchronised method reached the thread";
}

TEST_F(Threads, FreeOnTerminateDeletesTheObjectWhileTheMainThreadWaitsForIt) {
  std::atomic<int> done{0};
  auto* worker = new TWorker([&](TWorker& self) {
    // Blocks until the main thread serves it, which it does inside WaitFor.
    self.Sync([&] { ++done; });
    self.Result(9);
  }, true);
  // Created suspended so that this is set before the body can run. After WaitFor the pointer must
  // not be used again.
  worker->SetFreeOnTerminate(true);
  worker->Start();
  EXPECT_EQ(worker->WaitFor(), 9u);
  EXPECT_EQ(done, 1);
}

TEST_F(Threads, EventsWakeWaitersAndResetByKind) {
  TEvent manual(true, false);
  TEvent automatic(false, true);
  EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrTimeout);
  EXPECT_EQ(automatic.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(automatic.WaitFor(0), TWaitResult::wrTimeout) << "an automatic event resets when taken";
  // Either order works: the event stays set if the setter runs before the wait begins.
  std::thread setter([&] { manual.SetEvent(); });
  EXPECT_EQ(manual.WaitFor(), TWaitResult::wrSignaled);
  setter.join();
  EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled) << "a manual event stays set";
  HANDLE h = manual.Handle();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &h, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  manual.ResetEvent();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &h, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  PostThreadMessage(GetCurrentThreadId(), WM_USER, 0, 0);
  // With one handle, index 0 is the event and index 1 stands for the queue.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &h, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1) << "a message came";
  MSG msg;
  PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);

  TCriticalSection section;
  section.Enter();
  section.Enter();  // recursive
  // Starts true, so only a refused TryEnter makes it false. It takes a second thread, as the owner
  // could enter again.
  std::atomic<bool> got{true};
  std::thread other([&] { got = section.TryEnter(); });
  other.join();
  EXPECT_FALSE(got);
  section.Leave();
  section.Leave();
}
