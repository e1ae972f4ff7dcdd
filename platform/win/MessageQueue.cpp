// The message queues: one per thread, created on first use. Sending (also
// across threads), posting, retrieving with filters, translating key strokes
// into characters, dispatching, timers, waiting for messages and objects,
// hooks and nested modal loops.
#include <algorithm>
#include <chrono>

#include "platform/rtl/Clock.h"
#include "platform/win/DisplayBackend.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/Threads.h"
#include "platform/win/WindowInternal.h"

namespace orv::detail {
namespace {

// Post-incremented, so the first thread gets 1 and 0 stays free; SetWindowsHookEx reads 0 as no
// particular thread.
std::atomic<DWORD> gNextThreadId{1};
// Starts at 1 so that no hook gets a null handle, which SetWindowsHookEx uses to report failure.
std::atomic<std::uintptr_t> gNextHook{1};
// Pre-incremented in SetTimer, so the first generated thread timer id is 0x8000.
std::atomic<UINT_PTR> gNextTimerId{0x7FFF};

// Ties a queue to the life of its thread: CurrentQueue fills it, and the destructor runs at thread
// exit to take the queue out of service. The raw pointer is for quick comparison, the shared one
// for ownership.
struct QueueHolder {
  ThreadQueue* q = nullptr;
  std::shared_ptr<ThreadQueue> keep;  // other threads may still hold the queue
  ~QueueHolder();
};
thread_local QueueHolder tQueue;

// Releases the senders still blocked on a queue that is going away, without giving them a result.
// The list is swapped out first so that this queue's lock is not held while each sender's lock is
// taken.
void CompletePending(ThreadQueue& q) {
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    pending.swap(q.sent);
  }
  for (auto& sm : pending) {
    if (!sm->sender) continue;
    std::lock_guard<std::mutex> guard(sm->sender->lock);
    sm->done = true;
    sm->sender->wake.notify_all();
  }
}

// The order matters: the queue stops accepting messages, its windows are destroyed while the
// thread still has a queue, the map entry goes so that nobody finds it again, and only then are
// the remaining senders released. Windows of the main thread are not destroyed here.
QueueHolder::~QueueHolder() {
  if (!q) return;
  q->alive = false;
  if (StateReady()) {
    WinState& s = State();
    if (q->threadId != s.mainThreadId) {
      // Handles are gathered first because destroying a window can change the list being walked.
      std::vector<HWND> mine;
      for (Wnd* w : s.desktop->children)
        if (w->queue == q) mine.push_back(w->handle);
      for (HWND h : mine) DestroyWindow(h);
    }
    std::lock_guard<std::mutex> guard(s.queueLock);
    s.queues.erase(q->threadId);
  }
  CompletePending(*q);
  q = nullptr;
  keep.reset();
}

bool IsMainQueue(const ThreadQueue& q) { return StateReady() && q.threadId == State().mainThreadId; }

// Tests a message against the caller's filters. With lo and hi both 0 there is no range; otherwise
// both ends are inclusive. A window filter also accepts messages for that window's children.
bool Matches(const MSG& m, HWND filter, UINT lo, UINT hi) {
  if (lo || hi) {
    if (m.message < lo || m.message > hi) return false;
  }
  // The handle -1 asks for thread messages only, those that carry no window.
  if (filter == reinterpret_cast<HWND>(-1)) return m.hwnd == nullptr;
  if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) return false;
  return true;
}

// Covers character messages as well as strokes, whereas IsKeyStroke takes only the four down and
// up messages.
bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }
bool IsKeyStroke(UINT m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP; }
bool IsMouseMessage(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

// The cursor position a posted message carries; the input state belongs to
// the main thread, so other threads post without one.
POINT PostPoint() { return IsMainQueue(CurrentQueue()) ? State().input.cursorPos : POINT{}; }

// A manual clock does not advance while a thread blocks, so a real wait would never reach a due
// timer. The waiting loops ask this and sleep on the clock itself instead.
bool ClockIsManual() { return dynamic_cast<TManualClock*>(&GetClock()) != nullptr; }

// Waits until the queue is signalled or the time-out (ms, -1 = none) passes.
void WaitForWork(ThreadQueue& q, std::int64_t timeoutMs) {
  // The main thread blocks inside the display backend so that it also wakes for system events;
  // other threads block on the condition variable. Either way the flag is used up, and the caller
  // must look through its sources again, since a wake-up does not say what came.
  if (IsMainQueue(q) && HasBackend()) {
    {
      std::lock_guard<std::mutex> guard(q.lock);
      // A wake-up that came before the wait began is taken here; otherwise the thread would block
      // with work already queued.
      if (q.signalled) {
        q.signalled = false;
        return;
      }
    }
    // The cap of 2^30 ms, about 12 days, keeps the value within an int. Waking early is harmless
    // because the callers loop.
    Backend().WaitEvents(timeoutMs < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeoutMs, 1 << 30)));
    std::lock_guard<std::mutex> guard(q.lock);
    q.signalled = false;
    return;
  }
  std::unique_lock<std::mutex> l(q.lock);
  auto ready = [&] { return q.signalled; };
  if (timeoutMs < 0) q.wake.wait(l, ready);
  else q.wake.wait_for(l, std::chrono::milliseconds(timeoutMs), ready);
  q.signalled = false;
}

// Runs the messages other threads have sent to this one, in order of arrival, until none is left.
// It must run on the queue's own thread, with the queue's lock free.
void ServeSent(ThreadQueue& q) {
  for (;;) {
    std::shared_ptr<SentMessage> sm;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.sent.empty()) return;
      // The message is taken off under the lock but handled outside it: the window procedure may
      // itself send, post or reply, and the mutex cannot be locked twice by one thread.
      sm = q.sent.front();
      q.sent.pop_front();
    }
    LRESULT result = 0;
    Wnd* w = Lookup(sm->wnd);
    // Saved because calls nest: a procedure that sends to another thread serves further messages
    // while it waits, and ReplyMessage must then find the outer message again.
    auto previous = q.currentSent;
    q.currentSent = sm;
    ++q.sendDepth;
    try {
      // The window may have been destroyed since the message was sent; the sender then gets 0.
      if (w && w->queue == &q) result = CallProc(w, sm->msg, sm->wParam, sm->lParam);
    } catch (...) {
      --q.sendDepth;
      q.currentSent = previous;
      ReplyMessage(0);
      throw;
    }
    --q.sendDepth;
    q.currentSent = previous;
    if (sm->sender) {
      std::lock_guard<std::mutex> guard(sm->sender->lock);
      // If ReplyMessage has already answered, or the sender has given up waiting, done is set and
      // the procedure's return value is dropped.
      if (!sm->done) sm->result = result;
      sm->done = true;
      sm->sender->signalled = true;
      sm->sender->wake.notify_all();
    }
  }
}

// Sends to a window of another thread and waits, serving messages sent to
// this thread meanwhile. `timeoutMs` < 0 waits without limit.
bool SendAcross(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam, std::int64_t timeoutMs, LRESULT& result) {
  // Both sides hold the message by shared pointer, so it outlives a sender that timed out. Its
  // result and done fields are guarded by the sender's lock, not the receiver's. The answer is
  // false when the target queue is gone or the time is up.
  ThreadQueue& me = CurrentQueue();
  std::shared_ptr<ThreadQueue> target = FindQueue(w->queue->threadId);
  // The shared reference keeps the queue alive from here on; a mismatch means the window's queue
  // is no longer the registered one.
  if (target.get() != w->queue) return false;
  auto sm = std::make_shared<SentMessage>();
  sm->wnd = w->handle;
  sm->msg = msg;
  sm->wParam = wParam;
  sm->lParam = lParam;
  sm->sender = CurrentQueueRef();
  {
    std::lock_guard<std::mutex> guard(target->lock);
    if (!target->alive) return false;
    target->sent.push_back(sm);
  }
  WakeQueue(*target);
  const std::uint64_t start = GetTickCount64();
  for (;;) {
    {
      std::unique_lock<std::mutex> l(me.lock);
      // Waking for incoming sent messages too prevents a deadlock when two threads send to each
      // other: each serves the other's message while waiting for its own answer. Posted messages
      // stay queued.
      auto ready = [&] { return sm->done || !me.sent.empty(); };
      if (timeoutMs < 0) {
        me.wake.wait(l, ready);
      } else {
        // The limit covers the whole call, not each wait. With 200 ms allowed and 150 ms spent,
        // partly on serving other messages, 50 ms are left.
        const std::int64_t left = timeoutMs - static_cast<std::int64_t>(GetTickCount64() - start);
        if (left <= 0 || !me.wake.wait_for(l, std::chrono::milliseconds(left), ready)) {
          if (!sm->done) {
            sm->done = true;  // the answer, when it comes, is dropped
            return false;
          }
        }
      }
      if (sm->done) {
        result = sm->result;
        return true;
      }
    }
    ServeSent(me);
  }
}

// The largest value stands for no timer at all, which lets callers combine it with other due times
// through min.
std::uint64_t NextTimerDue(ThreadQueue& q) {
  std::uint64_t next = UINT64_MAX;
  for (auto& t : q.timers) next = std::min(next, t.due);
  return next;
}

// Takes the oldest matching message, under the lock because other threads post here. Messages that
// do not match keep their place.
bool FindPosted(ThreadQueue& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  std::lock_guard<std::mutex> guard(q.lock);
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!Matches(*it, filter, lo, hi)) continue;
    *out = *it;
    if (remove) q.posted.erase(it);
    return true;
  }
  return false;
}

// One pass over the queue's sources in the platform's order; false when nothing matched.
bool FetchOnce(ThreadQueue& q, MSG* msg, HWND filter, UINT lo, UINT hi, bool remove) {
  ServeSent(q);
  StartPendingThreads();
  // Raw input and the backend belong to the main thread. Events are pumped before they are
  // translated, so fresh input can be found in this same pass.
  if (IsMainQueue(q)) {
    RunPendingSynchronize();
    if (HasBackend()) Backend().PumpEvents();
    TranslateRawInput(q);
  }
  const std::uint64_t now = GetTickCount64();
  RunInputTimers(now);

  if (FindPosted(q, msg, filter, lo, hi, remove)) return true;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    // Quitting is a flag rather than a queued message: it is looked at only when no posted message
    // matches, and it ignores both filters. A peek without removal leaves it set.
    if (q.quit) {
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, static_cast<DWORD>(now), State().input.cursorPos};
      if (remove) q.quit = false;
      return true;
    }
  }
  for (auto it = q.input.begin(); it != q.input.end(); ++it) {
    if (!Matches(*it, filter, lo, hi)) continue;
    *msg = *it;
    if (remove) q.input.erase(it);
    return true;
  }
  if (!(lo || hi) || (WM_PAINT >= lo && WM_PAINT <= hi)) {
    // Paint messages are made on the spot and nothing is taken off here, so the same one comes
    // again for as long as FindWindowToPaint names the window.
    if (Wnd* w = FindWindowToPaint(q)) {
      MSG m{w->handle, WM_PAINT, 0, 0, static_cast<DWORD>(now), State().input.cursorPos};
      if (Matches(m, filter, 0, 0)) {
        *msg = m;
        return true;
      }
    }
  }
  if (!(lo || hi) || (WM_TIMER >= lo && WM_TIMER <= hi)) {
    // Timers are read without the lock because SetTimer and KillTimer change only the calling
    // thread's own list.
    for (auto& t : q.timers) {
      if (t.due > now) continue;
      MSG m{t.wnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now),
            State().input.cursorPos};
      if (!Matches(m, filter, 0, 0)) continue;
      // Counted from now, not from the missed time, so late ticks merge. A 100 ms timer due at
      // 1000 but fetched at 1350 gives one message and is next due at 1450.
      if (remove) t.due = now + t.interval;
      *msg = m;
      return true;
    }
  }
  return false;
}

// Hooks that see a message on its way out of the queue; false when a hook swallowed it.
bool PassHooks(ThreadQueue& q, MSG* msg, bool remove) {
  if (q.hooks.empty()) return true;
  // The keyboard hook sees key strokes: its wParam is a virtual key. A
  // character message carries a character code, which a hook would take for
  // the key of that number ('!' for PageUp, '-' for Insert).
  if (IsKeyStroke(msg->message) && HasHooks(q, WH_KEYBOARD)) {
    if (RunHooks(q, WH_KEYBOARD, remove ? HC_ACTION : HC_NOREMOVE, msg->wParam, msg->lParam)) return false;
  }
  if (IsMouseMessage(msg->message) && HasHooks(q, WH_MOUSE)) {
    MOUSEHOOKSTRUCT mh{msg->pt, msg->hwnd, static_cast<UINT>(HTCLIENT), 0};
    if (RunHooks(q, WH_MOUSE, remove ? HC_ACTION : HC_NOREMOVE, msg->message, reinterpret_cast<LPARAM>(&mh)))
      return false;
  }
  if (HasHooks(q, WH_GETMESSAGE))
    RunHooks(q, WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(msg));
  return true;
}

// Retrieves a message; with `wait` blocks until one comes.
bool Fetch(MSG* msg, HWND filter, UINT lo, UINT hi, UINT flags, bool wait) {
  ThreadQueue& q = CurrentQueue();
  const bool remove = (flags & PM_REMOVE) != 0;
  // Each round drains what is available, then presents the drawn surfaces, then works out how long
  // it may sleep. Presenting before the wait puts finished drawing on the screen while the thread
  // is idle.
  for (;;) {
    while (FetchOnce(q, msg, filter, lo, hi, remove)) {
      const bool swallowedCandidate = IsKeyMessage(msg->message) || IsMouseMessage(msg->message);
      if (!PassHooks(q, msg, remove)) {
        // Without this a peeking caller would meet the same swallowed message in every round and
        // never get past it.
        if (!remove && swallowedCandidate) {
          // A swallowed input message leaves the queue even when only peeked.
          MSG dummy;
          FetchOnce(q, &dummy, msg->hwnd, msg->message, msg->message, true);
        }
        continue;
      }
      q.lastMessageTime = msg->time;
      q.lastMessagePos = msg->pt;
      return true;
    }
    PresentDirtySurfaces(q);
    if (!wait) return false;
    const std::uint64_t now = GetTickCount64();
    std::uint64_t caretDue = UINT64_MAX;
    // The nearest due time limits the wait; -1 means no limit. The caret's time is returned
    // separately, because it shortens real waits but must not move a manual clock.
    const std::uint64_t next = std::min(NextTimerDue(q), RunInputTimers(now, &caretDue));
    std::int64_t timeout = next == UINT64_MAX ? -1 : static_cast<std::int64_t>(next > now ? next - now : 0);
    if (timeout >= 0 && ClockIsManual()) {
      // Test time: nothing else will come, so move the clock to the next timer.
      bool pending;
      {
        std::lock_guard<std::mutex> guard(q.lock);
        pending = q.signalled || !q.posted.empty() || !q.sent.empty();
      }
      if (!pending && !HasRawInput()) {
        GetClock().Sleep(static_cast<std::uint32_t>(timeout));
        continue;
      }
      // Work is already waiting, so the clock stays where it is and the wait below only clears the
      // signal.
      timeout = 0;
    }
    if (caretDue != UINT64_MAX && !ClockIsManual()) {
      // With now at 1000, a timer due at 1250 and the caret at 1100, the wait shrinks from 250 to
      // 100 ms.
      const std::int64_t blink = static_cast<std::int64_t>(caretDue > now ? caretDue - now : 0);
      timeout = timeout < 0 ? blink : std::min(timeout, blink);
    }
    WaitForWork(q, timeout);
  }
}

}  // namespace

// Needs a key from '0' to '9' and uses it as an index into the row, which starts at zero: '0'
// gives a closing parenthesis, '1' an exclamation mark.
static Char ShiftedDigit(int vk) {
  static const char16_t kShifted[] = u")!@#$%^&*(";
  return kShifted[vk - '0'];
}

// The character a key gives on the US layout, or 0.
Char KeyToChar(int vk, bool shift, bool caps, bool ctrl, bool numLock) {
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives its place in the alphabet: 'C' is 67 - 65 + 1 = 3.
    if (ctrl) return static_cast<Char>(vk - 'A' + 1);
    // Shift and Caps Lock cancel each other, so both together give a small letter. Adding 32 turns
    // 'A' (65) into 'a' (97).
    return static_cast<Char>((shift != caps) ? vk : vk + 32);
  }
  // Only these keys give a control character with Ctrl; other keys give nothing, so no stray text
  // arises from shortcuts. TranslateMessage does not report Ctrl when Alt is down as well.
  if (ctrl) {
    if (vk == VK_RETURN) return u'\n';
    if (vk == VK_BACK) return 0x7F;
    if (vk == VK_OEM_4) return 0x1B;
    if (vk == VK_OEM_5) return 0x1C;
    if (vk == VK_OEM_6) return 0x1D;
    return 0;
  }
  if (vk >= '0' && vk <= '9') return shift ? ShiftedDigit(vk) : static_cast<Char>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return numLock ? static_cast<Char>('0' + vk - VK_NUMPAD0) : 0;
  switch (vk) {
    case VK_SPACE: return u' ';
    case VK_RETURN: return u'\r';
    case VK_TAB: return u'\t';
    case VK_BACK: return 8;
    case VK_ESCAPE: return 0x1B;
    case VK_MULTIPLY: return u'*';
    case VK_ADD: return u'+';
    case VK_SUBTRACT: return u'-';
    case VK_DECIMAL: return numLock ? u'.' : 0;
    case VK_DIVIDE: return u'/';
    case VK_OEM_1: return shift ? u':' : u';';
    case VK_OEM_PLUS: return shift ? u'+' : u'=';
    case VK_OEM_COMMA: return shift ? u'<' : u',';
    case VK_OEM_MINUS: return shift ? u'_' : u'-';
    case VK_OEM_PERIOD: return shift ? u'>' : u'.';
    case VK_OEM_2: return shift ? u'?' : u'/';
    case VK_OEM_3: return shift ? u'~' : u'`';
    case VK_OEM_4: return shift ? u'{' : u'[';
    case VK_OEM_5: return shift ? u'|' : u'\\';
    case VK_OEM_6: return shift ? u'}' : u']';
    case VK_OEM_7: return shift ? u'"' : u'\'';
    case VK_OEM_102: return shift ? u'>' : u'<';
  }
  return 0;
}


// Creates the calling thread's queue on the first call, so many harmless-looking calls,
// GetCurrentThreadId among them, bring one into being. The map shares ownership so that other
// threads can find and hold it.
ThreadQueue& CurrentQueue() {
  if (!tQueue.q) {
    auto q = std::make_shared<ThreadQueue>();
    q->threadId = gNextThreadId++;
    q->nativeId = std::this_thread::get_id();
    tQueue.q = q.get();
    tQueue.keep = q;
    if (StateReady()) {
      std::lock_guard<std::mutex> guard(State().queueLock);
      State().queues[q->threadId] = q;
    }
  }
  return *tQueue.q;
}

// Taking the address makes the thread-local holder exist now, without creating a queue.
// Thread-local objects are destroyed in reverse order of construction, so the moment of this call
// decides what is destroyed before the queue.
void MakeThreadQueueSlot() { (void)&tQueue; }

std::shared_ptr<ThreadQueue> CurrentQueueRef() {
  // Called for its effect: it makes sure the shared pointer below is filled.
  CurrentQueue();
  return tQueue.keep;
}

std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId) {
  if (!StateReady()) return nullptr;
  // A thread finds its own queue without taking the map's lock.
  if (tQueue.q && tQueue.q->threadId == threadId) return tQueue.keep;
  std::lock_guard<std::mutex> guard(State().queueLock);
  auto it = State().queues.find(threadId);
  return it == State().queues.end() ? nullptr : it->second;
}

// The caller must not hold the queue's lock. The flag is set under it so that a thread about to
// wait cannot miss the signal.
void WakeQueue(ThreadQueue& q) {
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.signalled = true;
  }
  q.wake.notify_all();
  // Both wake-ups are needed for the main thread: it sleeps in the backend when idle, but on the
  // condition variable while it waits for an answer in SendAcross.
  if (IsMainQueue(q) && HasBackend()) Backend().Wake();
}

void WakeMainQueue() {
  if (!StateReady()) return;
  if (auto q = FindQueue(State().mainThreadId)) WakeQueue(*q);
}

bool HasHooks(ThreadQueue& q, int kind) {
  for (auto& h : q.hooks)
    if (h.kind == kind && !h.removed) return true;
  return false;
}

// Calls only the first live hook of the kind, which is the newest; older ones run only if that
// hook passes the call on through CallNextHookEx. Without a hook the answer is 0, meaning not
// swallowed.
LRESULT RunHooks(ThreadQueue& q, int kind, int code, WPARAM wParam, LPARAM lParam) {
  for (std::size_t i = 0; i < q.hooks.size(); ++i) {
    if (q.hooks[i].kind != kind || q.hooks[i].removed) continue;
    // Copied out because the procedure may add or remove hooks and so move the elements of the
    // vector.
    HOOKPROC proc = q.hooks[i].proc;
    ++q.hookDepth;
    // Hooks removed during a call are only marked. The outermost call erases them on its way out,
    // also when the procedure throws.
    struct Leave {
      ThreadQueue& q;
      ~Leave() {
        if (--q.hookDepth == 0)
          q.hooks.erase(std::remove_if(q.hooks.begin(), q.hooks.end(), [](const Hook& h) { return h.removed; }),
                        q.hooks.end());
      }
    } leave{q};
    return proc(code, wParam, lParam);
  }
  return 0;
}

LRESULT CallProc(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The desktop belongs to no thread (a child window of the desktop notifies it).
  if (!w->queue) return w->proc ? w->proc(w->handle, msg, wParam, lParam) : 0;
  ThreadQueue& q = *w->queue;
  if (!q.hooks.empty() && HasHooks(q, WH_CALLWNDPROC)) {
    CWPSTRUCT cwp{lParam, wParam, msg, w->handle};
    RunHooks(q, WH_CALLWNDPROC, HC_ACTION, q.sendDepth > 0, reinterpret_cast<LPARAM>(&cwp));
    // The hook may have destroyed the window, so it is looked up by handle before the pointer is
    // used again.
    if (!Lookup(cwp.hwnd)) return 0;
  }
  return w->proc(w->handle, msg, wParam, lParam);
}

LRESULT Send(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessage(w->handle, msg, wParam, lParam); }

}  // namespace orv::detail

using namespace orv::detail;

// ---------------------------------------------------------------- sending and posting

LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (wnd == HWND_BROADCAST) {
    // The handles are copied because each procedure may create or destroy windows; those that have
    // gone in the meantime are skipped.
    std::vector<HWND> tops;
    for (Wnd* w : State().desktop->children) tops.push_back(w->handle);
    for (HWND h : tops)
      if (Lookup(h)) SendMessage(h, msg, wParam, lParam);
    return 0;
  }
  Wnd* w = Lookup(wnd);
  if (!w) return 0;
  // A window of this thread is called directly, without passing through a queue. Compared with the
  // raw pointer so that the test does not create a queue.
  if (!w->queue || w->queue == tQueue.q) return CallProc(w, msg, wParam, lParam);
  LRESULT result = 0;
  SendAcross(w, msg, wParam, lParam, -1, result);
  return result;
}

LRESULT SendMessageTimeout(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                           DWORD_PTR* result) {
  Wnd* w = Lookup(wnd);
  if (!w) return 0;
  LRESULT r = 0;
  // The time limit works only across threads; a window of this thread is called directly and runs
  // to its end.
  if (!w->queue || w->queue == &CurrentQueue()) {
    r = CallProc(w, msg, wParam, lParam);
  } else if (!SendAcross(w, msg, wParam, lParam, timeoutMs, r)) {
    return 0;
  }
  if (result) *result = static_cast<DWORD_PTR>(r);
  return 1;
}

BOOL PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!wnd) return PostThreadMessage(GetCurrentThreadId(), msg, wParam, lParam);
  if (wnd == HWND_BROADCAST) {
    // Posting only appends to queues and runs no window procedure, so the list needs no copy here,
    // unlike in SendMessage.
    for (Wnd* w : State().desktop->children) PostMessage(w->handle, msg, wParam, lParam);
    return TRUE;
  }
  Wnd* w = Lookup(wnd);
  if (!w || !w->queue) return FALSE;
  std::shared_ptr<ThreadQueue> keep;
  ThreadQueue* q = w->queue;
  if (q != tQueue.q) {
    // Another thread may end at this moment; the shared reference keeps its queue in memory until
    // the message is stored and the wake-up is done.
    keep = FindQueue(q->threadId);
    if (keep.get() != q) return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(q->lock);
    if (!q->alive) return FALSE;
    q->posted.push_back(MSG{wnd, msg, wParam, lParam, GetTickCount(), PostPoint()});
  }
  WakeQueue(*q);
  return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Fails for a thread that has no queue yet, since queues are created on first use.
  auto q = FindQueue(threadId);
  if (!q) return FALSE;
  {
    std::lock_guard<std::mutex> guard(q->lock);
    if (!q->alive) return FALSE;
    q->posted.push_back(MSG{nullptr, msg, wParam, lParam, GetTickCount(), POINT{}});
  }
  WakeQueue(*q);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  ThreadQueue& q = CurrentQueue();
  {
    std::lock_guard<std::mutex> guard(q.lock);
    // Repeated calls do not add up: there is one flag, and the last exit code wins.
    q.quit = true;
    q.quitCode = exitCode;
  }
  WakeQueue(q);
}

BOOL GetMessage(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax) {
  if (!msg) return -1;
  // -1 is a filter for thread messages and not a window, so it is exempt from the check. The error
  // answer -1 is nonzero, which a loop testing only for zero takes as a message.
  if (wnd && wnd != reinterpret_cast<HWND>(-1) && !Lookup(wnd)) return -1;
  // The result needs no check: with waiting on, Fetch returns only once it has a message.
  Fetch(msg, wnd, filterMin, filterMax, PM_REMOVE, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  if (wnd && wnd != reinterpret_cast<HWND>(-1) && !Lookup(wnd)) return FALSE;
  return Fetch(msg, wnd, filterMin, filterMax, removeFlags, false) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  const int vk = static_cast<int>(msg->wParam);
  InputState& in = State().input;
  // In the key table the bit 0x80 means held down and 0x01 means toggled on, which is why the lock
  // keys are tested differently.
  const bool shift = in.keys[VK_SHIFT] & 0x80;
  const bool ctrl = in.keys[VK_CONTROL] & 0x80;
  const bool alt = in.keys[VK_MENU] & 0x80;
  const bool caps = in.keys[VK_CAPITAL] & 0x01;
  const bool numLock = in.keys[VK_NUMLOCK] & 0x01;
  Char ch = KeyToChar(vk, shift, caps, ctrl && !alt, numLock);
  if (!ch) return FALSE;
  // Control characters such as Enter, Tab and Backspace are always made here, even when text
  // events deliver the printable ones.
  const bool control = ch < 0x20 || ch == 0x7F;
  // The text event brings it; with Ctrl+Alt (AltGr) too, whatever the layout makes of the key.
  if (in.textInputGivesChars && !control && (!alt || ctrl)) return FALSE;
  const UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  Wnd* w = Lookup(msg->hwnd);
  ThreadQueue& q = w && w->queue ? *w->queue : CurrentQueue();
  {
    std::lock_guard<std::mutex> guard(q.lock);
    // Put at the front so that the character is retrieved before messages posted earlier and
    // follows directly after its key stroke.
    q.posted.push_front(MSG{msg->hwnd, charMsg, ch, msg->lParam, msg->time, msg->pt});
  }
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd) {
    // For timers, lParam carries the callback that FetchOnce stored there; it is called in place
    // of a window procedure.
    if (msg && msg->message == WM_TIMER && msg->lParam)
      reinterpret_cast<TIMERPROC>(msg->lParam)(nullptr, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (msg->message == WM_TIMER && msg->lParam) {
    // The window may have been destroyed between retrieving and dispatching the message.
    if (!Lookup(msg->hwnd)) return 0;
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  Wnd* w = Lookup(msg->hwnd);
  if (!w) return 0;
  // Posted messages go straight to the procedure; WH_CALLWNDPROC sees sent ones only.
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetQueueStatus(UINT flags) {
  ThreadQueue& q = CurrentQueue();
  // Translated first so that waiting raw input is counted under its proper key or mouse bit.
  if (IsMainQueue(q)) TranslateRawInput(q);
  DWORD status = 0;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    if (!q.posted.empty() || q.quit) status |= QS_POSTMESSAGE;
    if (!q.sent.empty()) status |= QS_SENDMESSAGE;
  }
  for (auto& m : q.input) {
    if (IsKeyMessage(m.message)) status |= QS_KEY;
    else if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) status |= QS_MOUSEMOVE;
    else status |= QS_MOUSEBUTTON;
  }
  if (HasRawInput()) status |= QS_INPUT;
  if (FindWindowToPaint(q)) status |= QS_PAINT;
  if (NextTimerDue(q) <= GetTickCount64()) status |= QS_TIMER;
  status &= flags;
  // Both halves hold the same bits, those present now; no record is kept of what is new since the
  // last call.
  return MAKELONG(static_cast<WORD>(status), static_cast<WORD>(status));
}

BOOL WaitMessage() {
  ThreadQueue& q = CurrentQueue();
  for (;;) {
    ServeSent(q);
    if (IsMainQueue(q)) {
      RunPendingSynchronize();
      if (HasBackend()) Backend().PumpEvents();
    }
    // Sent messages are no reason to return: the next round serves them and goes on waiting.
    if (LOWORD(GetQueueStatus(QS_ALLINPUT) & ~QS_SENDMESSAGE)) return TRUE;
    PresentDirtySurfaces(q);
    const std::uint64_t now = GetTickCount64();
    std::uint64_t caretDue = UINT64_MAX;
    const std::uint64_t next = std::min(NextTimerDue(q), RunInputTimers(now, &caretDue));
    std::int64_t timeout = next == UINT64_MAX ? -1 : static_cast<std::int64_t>(next > now ? next - now : 0);
    if (timeout > 0 && ClockIsManual()) {
      GetClock().Sleep(static_cast<std::uint32_t>(timeout));
      continue;
    }
    if (caretDue != UINT64_MAX && !ClockIsManual()) {
      const std::int64_t blink = static_cast<std::int64_t>(caretDue > now ? caretDue - now : 0);
      timeout = timeout < 0 ? blink : std::min(timeout, blink);
    }
    WaitForWork(q, timeout);
  }
}

BOOL InSendMessage() { return CurrentQueue().sendDepth > 0 ? TRUE : FALSE; }

// Lets the sender continue before the window procedure has finished. Fails outside a sent message,
// and when the sender already has an answer or has stopped waiting.
BOOL ReplyMessage(LRESULT result) {
  ThreadQueue& q = CurrentQueue();
  auto sm = q.currentSent;
  if (!sm || !sm->sender) return FALSE;
  std::lock_guard<std::mutex> guard(sm->sender->lock);
  if (sm->done) return FALSE;
  sm->result = result;
  sm->done = true;
  sm->sender->signalled = true;
  sm->sender->wake.notify_all();
  return TRUE;
}

DWORD GetMessageTime() { return CurrentQueue().lastMessageTime; }

DWORD GetMessagePos() {
  const POINT p = CurrentQueue().lastMessagePos;
  // Each coordinate is cut to 16 bits, so callers must extend the sign: an x of -5 is stored as
  // 0xFFFB.
  return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

// The number is the name's position in a list shared by all threads, so equal names get equal
// numbers: the third name registered is 0xC002. Entries must not be removed or reordered, or
// numbers already handed out would change meaning.
UINT RegisterWindowMessage(const Char* name) {
  if (!name || !*name) return 0;
  WinState& s = State();
  std::lock_guard<std::mutex> guard(s.messageNameLock);
  String key(name);
  // Upper and lower case count as the same name, but only for the letters a to z.
  for (auto& c : key)
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
  for (std::size_t i = 0; i < s.messageNames.size(); ++i)
    if (s.messageNames[i] == key) return static_cast<UINT>(0xC000 + i);
  s.messageNames.push_back(key);
  return static_cast<UINT>(0xC000 + s.messageNames.size() - 1);
}

LRESULT CallWindowProc(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(wnd, msg, wParam, lParam);
}

DWORD GetCurrentThreadId() { return CurrentQueue().threadId; }

// ---------------------------------------------------------------- waiting

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask) {
  ThreadQueue& q = CurrentQueue();
  const std::uint64_t start = GetTickCount64();
  RegisterWaitingQueue(&q, true);
  // Undoes the registration on every way out of the loop, including exceptions from window
  // procedures.
  struct Unregister {
    ThreadQueue* q;
    ~Unregister() { RegisterWaitingQueue(q, false); }
  } unregister{&q};
  for (;;) {
    // Objects come before messages. With two handles, 0 or 1 names the object and 2 means that a
    // message is waiting.
    const int signalled = TryAcquireObjects(count, handles, waitAll != 0);
    if (signalled >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(signalled);
    ServeSent(q);
    if (IsMainQueue(q)) {
      RunPendingSynchronize();
      if (HasBackend()) Backend().PumpEvents();
    }
    if (LOWORD(GetQueueStatus(wakeMask))) return WAIT_OBJECT_0 + count;
    const std::uint64_t now = GetTickCount64();
    std::int64_t timeout = -1;
    if (timeoutMs != INFINITE) {
      const std::uint64_t elapsed = now - start;
      // Tested after objects and messages, so a time-out of 0 still checks both once.
      if (elapsed >= timeoutMs) return WAIT_TIMEOUT;
      timeout = static_cast<std::int64_t>(timeoutMs - elapsed);
    }
    // A due timer ends the wait only if the caller asked for timers; otherwise it must not shorten
    // it.
    if (wakeMask & QS_TIMER) {
      const std::uint64_t next = NextTimerDue(q);
      if (next != UINT64_MAX) {
        const std::int64_t t = static_cast<std::int64_t>(next > now ? next - now : 0);
        timeout = timeout < 0 ? t : std::min(timeout, t);
      }
    }
    PresentDirtySurfaces(q);
    // The manual clock is moved only when there are no objects, since those may be signalled by
    // other threads in real time.
    if (timeout > 0 && ClockIsManual() && count == 0) {
      GetClock().Sleep(static_cast<std::uint32_t>(timeout));
      continue;
    }
    // Real waits are bounded so that a signalled object is noticed.
    WaitForWork(q, timeout < 0 ? 50 : std::min<std::int64_t>(timeout, 50));
  }
}

// ---------------------------------------------------------------- timers

UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  ThreadQueue* q = &CurrentQueue();
  if (wnd) {
    Wnd* w = Lookup(wnd);
    // A timer lives in the queue of the thread that sets it, so the window must belong to that
    // same thread.
    if (!w || w->queue != q) return 0;
  }
  elapseMs = std::clamp<UINT>(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  if (!wnd) {
    // Thread timers: an existing id is replaced, otherwise a new one is made.
    bool known = false;
    for (auto& t : q->timers)
      if (!t.wnd && t.id == id && id) known = true;
    // Id 0 is never treated as known, so it asks for a new timer each time; an unknown id is
    // replaced by a generated one, and the caller must use the returned value.
    if (!known) id = ++gNextTimerId;
  }
  const std::uint64_t due = GetTickCount64() + elapseMs;
  for (auto& t : q->timers)
    if (t.wnd == wnd && t.id == id) {
      // Setting an existing timer again changes it in place and restarts its full interval.
      t.interval = elapseMs;
      t.proc = proc;
      t.due = due;
      // 0 means failure, so a window timer with id 0 answers 1. It is still stored under 0, and
      // KillTimer needs that id.
      return wnd ? (id ? id : 1) : id;
    }
  q->timers.push_back(Timer{wnd, id, elapseMs, proc, due});
  return wnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND wnd, UINT_PTR id) {
  ThreadQueue& q = CurrentQueue();
  auto& t = q.timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.wnd == wnd && x.id == id; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  // A WM_TIMER already posted for it stays; timers are generated, never posted, so nothing to purge.
  return TRUE;
}

// ---------------------------------------------------------------- hooks

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (!proc) return nullptr;
  ThreadQueue& q = CurrentQueue();
  if (threadId != 0 && threadId != q.threadId) return nullptr;  // only thread hooks exist here
  switch (idHook) {
    case WH_KEYBOARD:
    case WH_MOUSE:
    case WH_GETMESSAGE:
    case WH_CALLWNDPROC:
    case WH_CBT:
      break;
    default:
      return nullptr;
  }
  HHOOK h = reinterpret_cast<HHOOK>(gNextHook++);
  // Inserted at the front, so the newest hook runs first.
  q.hooks.insert(q.hooks.begin(), Hook{h, idHook, proc, false});
  return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  ThreadQueue& q = CurrentQueue();
  for (auto it = q.hooks.begin(); it != q.hooks.end(); ++it) {
    if (it->handle != hook || it->removed) continue;
    // While a hook is running the entry is only marked, so that a hook which removes itself can
    // still pass the call on: CallNextHookEx finds its place in the chain by handle.
    if (q.hookDepth > 0) it->removed = true;
    else q.hooks.erase(it);
    return TRUE;
  }
  return FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  ThreadQueue& q = CurrentQueue();
  auto it = std::find_if(q.hooks.begin(), q.hooks.end(), [&](const Hook& h) { return h.handle == hook; });
  if (it == q.hooks.end()) return 0;
  const int kind = it->kind;
  // Goes on with the next older hook of the same kind and leaves it to that one to continue the
  // chain; at the end the answer is 0.
  for (++it; it != q.hooks.end(); ++it) {
    if (it->kind != kind || it->removed) continue;
    HOOKPROC proc = it->proc;
    return proc(code, wParam, lParam);
  }
  return 0;
}

// ---------------------------------------------------------------- loops

bool ProcessMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Retrieving the message cleared the quit flag; setting it again lets the outer loops see it
      // and end too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return true;
}

// Runs until the condition holds, the window is gone or the application quits, which alone gives
// false. The condition is tested only between messages, so whoever makes it true without a message
// must wake the loop by posting one. An empty condition counts as never met.
bool RunModalLoop(const std::function<bool()>& done, HWND wnd) {
  while (!(done && done()) && (!wnd || IsWindow(wnd))) {
    MSG msg;
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return true;
}

struct TWindowDisabler::Impl {
  std::vector<HWND> disabled;
};

TWindowDisabler::TWindowDisabler(HWND except) : FImpl(new Impl) {
  const DWORD me = GetCurrentThreadId();
  // A null or unknown handle excepts no window.
  Wnd* keep = Lookup(except);
  for (Wnd* w : State().desktop->children) {
    if (w == keep || !w->queue || w->queue->threadId != me) continue;
    // Windows already disabled are left out of the list, so the destructor does not enable
    // something that was disabled before. This also lets nested disablers undo only their own
    // work.
    if (!(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) continue;
    FImpl->disabled.push_back(w->handle);
  }
  // Done in a second pass because enabling or disabling notifies the window, whose code may change
  // the list of windows.
  for (HWND h : FImpl->disabled) EnableWindow(h, FALSE);
}

// Enables exactly the windows the constructor disabled, skipping those destroyed in the meantime.
TWindowDisabler::~TWindowDisabler() {
  for (HWND h : FImpl->disabled)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  delete FImpl;
}

void SetModalAnswerer(TModalAnswerer answerer) { State().modalAnswerer = std::move(answerer); }

void SetQuitRequestHandler(TQuitRequestHandler handler) { State().quitRequestHandler = std::move(handler); }

void InjectQuitRequest() {
  // A copy: the handler may replace itself.
  const TQuitRequestHandler handler = State().quitRequestHandler;
  if (handler)
    handler();
  else
    PostQuitMessage(0);
}

// False means that no answerer is set and the result is left untouched, so the caller has to
// obtain the answer itself.
bool AskModalAnswerer(const TModalRequest& request, int& result) {
  WinState& s = State();
  if (!s.modalAnswerer) return false;
  result = s.modalAnswerer(request);
  return true;
}
