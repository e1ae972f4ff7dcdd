// Worker threads, the hand-over of methods to the main thread (Synchronize,
// Queue), and the waitable objects the message loop can wait for.
#include "platform/win/Threads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

#include "platform/rtl/Clock.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/win/WindowInternal.h"

namespace orv::detail {
namespace {

// Runs worker threads, lets them hand methods to the main thread, and provides objects that
// threads and message loops can wait for. Waitables share one lock and one condition variable: a
// signal wakes all waiters, and each looks at its own object again. Handed-over methods pass
// through a locked list that RunPendingSynchronize empties on the main thread, while a synchronous
// caller sleeps until its item is done. Threads not created suspended are first noted in a list of
// the creating thread, and start when that thread next calls StartPendingThreads. StartThreads
// must have run before anything is signalled, waited for or handed over from a worker.
struct Waitable {
  bool signalled = false;
  bool manualReset = true;
};

// Held by the list and by the thread that handed it over, so it outlives its removal from the
// list. The waiting thread reads error only after it has seen done under syncLock.
struct SyncItem {
  TThreadMethod method;
  bool wait = false;
  bool done = false;
  std::exception_ptr error;
};

// syncLock guards items and closing; waitLock guards the signalled flags and waitingQueues. No
// function here holds both at once.
struct ThreadsState {
  std::mutex syncLock;
  std::condition_variable syncDone;
  std::condition_variable syncArrived;
  std::deque<std::shared_ptr<SyncItem>> items;
  bool closing = false;

  std::mutex waitLock;
  std::condition_variable waitChanged;
  std::set<ThreadQueue*> waitingQueues;
};

ThreadsState* gThreads = nullptr;
thread_local std::vector<TThread*> tPendingStarts;

void ForgetPending(TThread* t) {
  tPendingStarts.erase(std::remove(tPendingStarts.begin(), tPendingStarts.end(), t), tPendingStarts.end());
}

ThreadsState& Threads() {
  if (!gThreads) throw EInvalidOperation(u"The thread services have not been started");
  return *gThreads;
}

void Signal(Waitable* w) {
  std::vector<ThreadQueue*> wake;
  {
    ThreadsState& t = Threads();
    std::lock_guard<std::mutex> guard(t.waitLock);
    w->signalled = true;
    t.waitChanged.notify_all();
    // Copied so that WakeQueue runs after waitLock is released.
    wake.assign(t.waitingQueues.begin(), t.waitingQueues.end());
  }
  for (ThreadQueue* q : wake) WakeQueue(*q);
}

void Reset(Waitable* w) {
  std::lock_guard<std::mutex> guard(Threads().waitLock);
  w->signalled = false;
}

// Waits for one object without a message loop.
bool WaitObject(Waitable* w, unsigned timeoutMs) {
  ThreadsState& t = Threads();
  std::unique_lock<std::mutex> l(t.waitLock);
  const std::uint64_t start = GetTickCount64();
  for (;;) {
    // Looked at before the time limit, so a timeout of 0 still takes an object that is already
    // signalled. An auto-reset object is cleared under the lock, which lets just one waiter have
    // each signal.
    if (w->signalled) {
      if (!w->manualReset) w->signalled = false;
      return true;
    }
    if (timeoutMs != 0xFFFFFFFFu) {
      // With timeoutMs 25 and 18 ms gone, the wait below lasts min(7, 10) = 7 ms; once 25 have
      // gone the answer is false.
      const std::uint64_t elapsed = GetTickCount64() - start;
      if (elapsed >= timeoutMs) return false;
      // Short real waits: the clock may be a test clock that moves by itself.
      t.waitChanged.wait_for(l, std::chrono::milliseconds(std::min<std::uint64_t>(timeoutMs - elapsed, 10)));
    } else {
      t.waitChanged.wait(l);
    }
  }
}

void StartThreads() { gThreads = new ThreadsState; }
void StopThreads() {
  delete gThreads;
  gThreads = nullptr;
}

}  // namespace

ORV_UNIT(Threads, UnitLevel::Win, 5, StartThreads, StopThreads);

// Answers the lowest index that is signalled, 0 when all were asked for and are, or -1 without
// waiting. The handles must point to Waitables, as those of TThread and TEvent do.
int TryAcquireObjects(DWORD count, const HANDLE* handles, bool all) {
  if (count == 0) return -1;
  ThreadsState& t = Threads();
  std::lock_guard<std::mutex> guard(t.waitLock);
  if (all) {
    // Checks everything before clearing anything: if one object is missing, the auto-reset ones
    // keep their signals.
    for (DWORD i = 0; i < count; ++i)
      if (!static_cast<Waitable*>(handles[i])->signalled) return -1;
    for (DWORD i = 0; i < count; ++i) {
      auto* w = static_cast<Waitable*>(handles[i]);
      if (!w->manualReset) w->signalled = false;
    }
    return 0;
  }
  for (DWORD i = 0; i < count; ++i) {
    auto* w = static_cast<Waitable*>(handles[i]);
    if (w->signalled) {
      if (!w->manualReset) w->signalled = false;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void RegisterWaitingQueue(ThreadQueue* q, bool waiting) {
  if (!gThreads) return;
  std::lock_guard<std::mutex> guard(gThreads->waitLock);
  if (waiting) gThreads->waitingQueues.insert(q);
  else gThreads->waitingQueues.erase(q);
}

bool RunPendingSynchronize() {
  StartPendingThreads();
  if (!gThreads) return false;
  ThreadsState& t = *gThreads;
  bool any = false;
  for (;;) {
    std::shared_ptr<SyncItem> item;
    {
      // The lock covers only the removal. The method runs without it, so other threads can add
      // items meanwhile, and these are run in this same call.
      std::lock_guard<std::mutex> guard(t.syncLock);
      if (t.items.empty()) break;
      item = t.items.front();
      t.items.pop_front();
    }
    any = true;
    try {
      item->method();
    } catch (...) {
      if (!item->wait) {
        // A queued method has nobody to report to; the loop's caller gets it.
        std::lock_guard<std::mutex> guard(t.syncLock);
        item->done = true;
        // Items behind this one stay in the list for the next call.
        throw;
      }
      item->error = std::current_exception();
    }
    std::lock_guard<std::mutex> guard(t.syncLock);
    item->done = true;
    t.syncDone.notify_all();
  }
  return any;
}

void ShutDownThreads() {
  if (!gThreads) return;
  ThreadsState& t = *gThreads;
  std::lock_guard<std::mutex> guard(t.syncLock);
  // From here on HandOver refuses new items. Those still listed never run: a synchronous caller
  // wakes and gets the exception, a queued method is dropped.
  t.closing = true;
  for (auto& item : t.items) {
    item->error = std::make_exception_ptr(EThread(u"The application is closing"));
    item->done = true;
  }
  t.items.clear();
  t.syncDone.notify_all();
}

}  // namespace orv::detail

using namespace orv::detail;

void StartPendingThreads() {
  while (!tPendingStarts.empty()) {
    // Read afresh from the front each round, in order of creation, because Start also takes its
    // object off the list.
    TThread* t = tPendingStarts.front();
    tPendingStarts.erase(tPendingStarts.begin());
    t->Start();
  }
}

unsigned GetMainThreadID() { return State().mainThreadId; }

bool CheckSynchronize(int timeoutMs) {
  if (GetCurrentThreadId() != GetMainThreadID())
    throw EThread(u"CheckSynchronize must be called on the main thread");
  if (timeoutMs > 0) {
    ThreadsState& t = Threads();
    std::unique_lock<std::mutex> l(t.syncLock);
    // Returns at once if items are already there. The lock must be gone before
    // RunPendingSynchronize, which takes it again.
    t.syncArrived.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return !t.items.empty(); });
  }
  return RunPendingSynchronize();
}

namespace {
void HandOver(const TThreadMethod& method, bool wait) {
  if (!method) return;
  // On the main thread even a queued method runs at once, ahead of items already listed, and its
  // exception goes straight to the caller.
  if (GetCurrentThreadId() == GetMainThreadID()) {
    method();
    return;
  }
  ThreadsState& t = Threads();
  auto item = std::make_shared<SyncItem>();
  item->method = method;
  item->wait = wait;
  {
    std::lock_guard<std::mutex> guard(t.syncLock);
    // Checked under the same lock as the insertion; otherwise an item could slip in after
    // ShutDownThreads emptied the list and its caller might wait forever.
    if (t.closing) throw EThread(u"The application is closing");
    t.items.push_back(item);
    t.syncArrived.notify_all();
  }
  WakeMainQueue();
  if (!wait) return;
  std::unique_lock<std::mutex> l(t.syncLock);
  t.syncDone.wait(l, [&] { return item->done; });
  if (item->error) std::rethrow_exception(item->error);
}
}  // namespace

// ---------------------------------------------------------------- TThread

struct TThread::State {
  Waitable finished;  // signalled when Execute and DoTerminate are over
  std::mutex lock;
  std::thread thread;
  std::atomic<bool> terminated{false};
  std::atomic<bool> done{false};
  std::atomic<unsigned> threadId{0};
  unsigned returnValue = 0;
  String fatalMessage;
};

ORV_CLASS_IMPL(TThread, TObject)

TThread::TThread(bool createSuspended) : FState(std::make_shared<State>()) {
  FState->finished.manualReset = true;
  // Not started here: the derived object is not built yet, and the new thread could call Execute
  // too early.
  if (!createSuspended) tPendingStarts.push_back(this);
}

TThread::~TThread() {
  ForgetPending(this);
  auto state = FState;
  if (FStarted && state->thread.get_id() == std::this_thread::get_id()) {
    state->thread.detach();  // freed by its own thread at the end (FreeOnTerminate)
    return;
  }
  if (FStarted && !state->done) {
    Terminate();
    WaitFor();
  }
  // Needed even when done is set, since Run still has its signal to give then, and destroying a
  // joinable std::thread ends the program.
  if (state->thread.joinable()) state->thread.join();
}

void TThread::Start() {
  ForgetPending(this);
  if (FStarted) return;
  FStarted = true;
  // Run gets its own share of the state, which it needs after the object may be gone.
  FState->thread = std::thread(&TThread::Run, this, FState);
}

void TThread::Run(TThread* self, std::shared_ptr<State> state) {
  state->threadId = GetCurrentThreadId();
  try {
    self->Execute();
  } catch (const Exception& e) {
    state->fatalMessage = e.Message();
  } catch (const std::exception& e) {
    state->fatalMessage = Utf8ToString(e.what());
  }
  try {
    self->DoTerminate();
  } catch (const Exception& e) {
    if (state->fatalMessage.empty()) state->fatalMessage = e.Message();
  } catch (...) {
  }
  // This and the next value are copied out before done is set, because a waiter may then return
  // and delete the object.
  state->returnValue = static_cast<unsigned>(self->FReturnValue);
  const bool freeIt = self->FFreeOnTerminate;
  state->done = true;
  Signal(&state->finished);
  // Leads to the destructor's branch that detaches, as a thread cannot join itself.
  if (freeIt) delete self;
}

void TThread::Terminate() {
  // A thread still pending is started first, so it runs with the flag set or about to be set, and
  // can be waited for.
  StartPendingThreads();
  FState->terminated = true;
}
bool TThread::GetTerminated() const { return FState->terminated; }
bool TThread::GetFinished() const { return FState->done; }
unsigned TThread::GetThreadID() const { return FState->threadId; }
void* TThread::GetHandle() const { return &FState->finished; }
String TThread::GetFatalMessage() const { return FState->fatalMessage; }

unsigned TThread::WaitFor() {
  // The state outlives the object, which FreeOnTerminate may delete meanwhile:
  // nothing of the object is used after these two lines.
  std::shared_ptr<State> state = FState;
  // Worked out before the pending threads start, since that empties the list; a pending thread
  // counts as started.
  const bool started = FStarted || std::find(tPendingStarts.begin(), tPendingStarts.end(), this) != tPendingStarts.end();
  StartPendingThreads();
  if (state->thread.get_id() == std::this_thread::get_id())
    throw EThread(u"A thread cannot wait for itself");
  if (!started) throw EThread(u"The thread has not been started");
  // The main thread waits through the message call, because the worker may itself be waiting in
  // Synchronize for the main thread, as DoTerminate does for OnTerminate.
  if (GetCurrentThreadId() == GetMainThreadID()) {
    HANDLE h = &state->finished;
    while (!state->done) MsgWaitForMultipleObjects(1, &h, FALSE, INFINITE, QS_SENDMESSAGE);
  } else {
    WaitObject(&state->finished, 0xFFFFFFFFu);
  }
  return state->returnValue;
}

void TThread::DoTerminate() {
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::Synchronize(const TThreadMethod& method) { HandOver(method, true); }
void TThread::Synchronize(TThread*, const TThreadMethod& method) { HandOver(method, true); }
void TThread::Queue(const TThreadMethod& method) { HandOver(method, false); }
void TThread::Queue(TThread*, const TThreadMethod& method) { HandOver(method, false); }

// ---------------------------------------------------------------- TEvent

struct TEvent::Impl {
  Waitable w;
};

ORV_CLASS_IMPL(TEvent, TObject)

TEvent::TEvent(bool manualReset, bool initialState) : FImpl(std::make_unique<Impl>()) {
  FImpl->w.manualReset = manualReset;
  FImpl->w.signalled = initialState;
}
TEvent::~TEvent() = default;
void TEvent::SetEvent() { Signal(&FImpl->w); }
void TEvent::ResetEvent() { Reset(&FImpl->w); }
TWaitResult TEvent::WaitFor(unsigned timeoutMs) {
  StartPendingThreads();
  return WaitObject(&FImpl->w, timeoutMs) ? TWaitResult::wrSignaled : TWaitResult::wrTimeout;
}
// Points into the event itself, so it is valid only while the event exists.
void* TEvent::Handle() const { return &FImpl->w; }

// ---------------------------------------------------------------- TCriticalSection

struct TCriticalSection::Impl {
  // Recursive: the owning thread may acquire it again, and must release it as many times.
  std::recursive_mutex m;
};

ORV_CLASS_IMPL(TCriticalSection, TObject)

TCriticalSection::TCriticalSection() : FImpl(std::make_unique<Impl>()) {}
TCriticalSection::~TCriticalSection() = default;
void TCriticalSection::Acquire() { FImpl->m.lock(); }
void TCriticalSection::Release() { FImpl->m.unlock(); }
bool TCriticalSection::TryEnter() { return FImpl->m.try_lock(); }
