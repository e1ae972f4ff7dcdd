/*
 * Exercises the message loop of the emulated window system: posted, sent and thread messages, quit
 * requests, timers, character translation, hooks and modal loops. Some tests read the queue
 * directly with PeekMessage or GetMessage, others let Pump dispatch it and look into the fixture's
 * message log. Timers follow the test clock, while the tests with a second thread or a real signal
 * depend on real time. The hook procedures are plain functions, so they share their handles and
 * counters with the tests through globals, and a test removes its hooks before it ends. Handlers
 * that capture local variables are likewise taken out before those variables go away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/win/QuitSignals.h"
#include "platform/win/Threads.h"
#include "tests/platform/win/WinTestSupport.h"

using Messages = WinTest;

TEST_F(Messages, PostedMessagesKeepTheirOrderAndFiltersPickFromThem) {
  HWND a = Top(0, 0, 10, 10);
  HWND b = Top(0, 0, 10, 10);
  PostMessage(a, WM_USER + 1, 1, 0);
  PostMessage(b, WM_USER + 2, 2, 0);
  PostMessage(a, WM_USER + 3, 3, 0);
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 4, 4, 0);
  MSG msg;
  // PM_NOREMOVE only looks, so message 2 stays queued and turns up again in the rest below. The
  // filters that remove messages 3 and 4 leave the others in their order.
  ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2u);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  // The window value -1 picks messages that were posted to the thread and so have no window.
  ASSERT_TRUE(PeekMessage(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)) << "thread messages only";
  EXPECT_EQ(msg.message, WM_USER + 4u);
  EXPECT_EQ(msg.hwnd, nullptr);
  std::vector<WPARAM> rest;
  while (PeekMessage(&msg, nullptr, WM_USER, WM_USER + 100, PM_REMOVE)) rest.push_back(msg.wParam);
  EXPECT_EQ(rest, (std::vector<WPARAM>{1, 2}));
  // Posting to a handle that names no window fails instead of queueing something that can never be
  // delivered.
  EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x777700000001), WM_USER, 0, 0));
}

TEST_F(Messages, QuitEndsGetMessageAfterThePostedMessages) {
  HWND w = Top(0, 0, 10, 10);
  PostMessage(w, WM_USER, 0, 0);
  PostQuitMessage(7);
  MSG msg;
  // WM_QUIT is held back until the posted messages are out, and it is the one message for which
  // GetMessage returns false.
  EXPECT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  PostQuitMessage(1);
  EXPECT_FALSE(ProcessMessages()) << "ProcessMessages stops at WM_QUIT and leaves it for the outer loop";
  // Takes the quit message out, which also proves that ProcessMessages had left it there.
  EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
}

TEST_F(Messages, ARequestToEndTheProgramQuitsTheLoopUnlessAHandlerTakesIt) {
  MSG msg;
  InjectQuitRequest();
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  int handled = 0;
  SetQuitRequestHandler([&] { ++handled; });
  InjectQuitRequest();
  // The handler refers to a local variable, so it is removed before the test returns.
  SetQuitRequestHandler(nullptr);
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "the handler decides; no WM_QUIT";
}

// Both signals reach the handler once each, on the GUI thread, through the
// message loop; without a handler they would end it.
TEST_F(Messages, CaughtEndSignalsAreQuitRequestsOnTheGuiThread) {
  HWND w = Top(0, 0, 10, 10);
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    // Starts from the default action, as in a program that has no handler yet, and keeps the old
    // handler to put it back at the end of the round.
    const auto oldHandler = std::signal(signal, SIG_DFL);
    CatchQuitSignals();
    int handled = 0;
    bool onGuiThread = false;
    SetQuitRequestHandler([&] {
      ++handled;
      onGuiThread = GetCurrentThreadId() == GetMainThreadID();
      // The posted message is the sign for the loop below that the handler has run; it comes
      // through the same queue the loop is reading.
      PostMessage(w, WM_USER + 9, 0, 0);
    });
    std::raise(signal);
    MSG msg;
    bool seen = false;
    // The request comes from another thread: waited for in real time, as the
    // test's clock stands still.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The inner loop empties the queue and the outer one tries again until the sign is seen or ten
    // seconds are over, so a lost signal fails the test instead of hanging it.
    while (!seen && std::chrono::steady_clock::now() < limit)
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        seen = seen || msg.message == WM_USER + 9;
        DispatchMessage(&msg);
      }
    // Handler and signal are put back before the checks, as the handler refers to variables of
    // this round.
    SetQuitRequestHandler(nullptr);
    std::signal(signal, oldHandler);
    EXPECT_TRUE(seen);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(onGuiThread);
  }
}

TEST_F(Messages, TranslateMessageMakesCharactersFromKeys) {
  HWND w = Top(0, 0, 10, 10);
  SetFocus(w);
  struct Case {
    std::vector<int> held;
    int vk;
    Char expected;  // 0: no character
  };
  const Case cases[] = {
      {{}, 'A', u'a'},           {{VK_SHIFT}, 'A', u'A'},    {{}, '1', u'1'},
      {{VK_SHIFT}, '1', u'!'},   {{VK_CONTROL}, 'C', 3},      {{}, VK_RETURN, u'\r'},
      {{}, VK_OEM_MINUS, u'-'},  {{VK_SHIFT}, VK_OEM_2, u'?'}, {{}, VK_LEFT, 0},
      {{}, VK_BACK, 8},          {{}, VK_SPACE, u' '},
  };
  for (const Case& c : cases) {
    Log().clear();
    // The held keys are pressed around the key and released before Pump, so the character must
    // follow the modifiers in the order of the input. Ctrl+C gives 3 because C is the third
    // letter.
    for (int k : c.held) InjectKey(k, true);
    PressKey(c.vk);
    for (int k : c.held) InjectKey(k, false);
    Pump();
    const auto chars = Logged(WM_CHAR, w);
    if (c.expected) {
      ASSERT_EQ(chars.size(), 1u) << c.vk;
      EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(c.expected)) << c.vk;
    } else {
      EXPECT_TRUE(chars.empty()) << c.vk;
    }
  }
  // The way back from character to key: the low byte is the key and the high byte the modifiers, 1
  // for Shift and 2 for Ctrl. '!' gives 0x31 with 1 above it, 0x131. Keys without a character are
  // left out, and so is Backspace.
  for (const Case& c : cases) {
    if (!c.expected || c.vk == VK_BACK) continue;
    int shiftState = 0;
    for (int k : c.held) shiftState |= k == VK_SHIFT ? 1 : k == VK_CONTROL ? 2 : 0;
    EXPECT_EQ(VkKeyScan(c.expected), static_cast<short>(c.vk | (shiftState << 8))) << c.vk;
  }
  // No key of the layout makes this character, which is reported as -1; typed text must still
  // deliver it.
  EXPECT_EQ(VkKeyScan(S("ö")[0]), -1);
  Log().clear();
  TypeText(u"Ab ö");
  Pump();
  String typed;
  for (auto& m : Logged(WM_CHAR, w)) typed += static_cast<Char>(m.wParam);
  EXPECT_EQ(typed, S("Ab ö"));
}

TEST_F(Messages, SendMessageToAnotherThreadWaitsForItsLoop) {
  std::atomic<HWND> remote{nullptr};
  std::atomic<bool> stop{false};
  std::atomic<DWORD> remoteThread{0};
  std::thread worker([&] {
    remoteThread = GetCurrentThreadId();
    // A window belongs to the thread that creates it, so it is made, served and destroyed inside
    // the worker.
    HWND w = CreateWindowEx(0, u"TestWnd", u"remote", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    remote = w;
    MSG msg;
    while (!stop && GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
    DestroyWindow(w);
  });
  while (!remote) std::this_thread::yield();
  // The remote window answers WM_GETTEXTLENGTH through its default procedure,
  // on its own thread.
  SetWindowText(remote, u"abc");
  EXPECT_EQ(SendMessage(remote, WM_GETTEXTLENGTH, 0, 0), 3);
  DWORD_PTR result = 0;
  // The same question with a limit of 5000 ms: the return value only tells whether an answer came,
  // the answer itself goes to result.
  EXPECT_TRUE(SendMessageTimeout(remote, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(result, 3u);
  // The flag has to be set before the post. The worker sleeps in GetMessage, and WM_NULL only
  // wakes it so that it looks at the flag again; the other way round it could go back to sleep for
  // good.
  stop = true;
  PostThreadMessage(remoteThread, WM_NULL, 0, 0);
  worker.join();
  EXPECT_FALSE(IsWindow(remote));
}

namespace {
int gTimerProcCalls = 0;
void CountingTimerProc(HWND, UINT, UINT_PTR, DWORD) { ++gTimerProcCalls; }
}  // namespace

TEST_F(Messages, TimersFireOnTheClockAndStopWhenKilled) {
  HWND w = Top(0, 0, 10, 10);
  ASSERT_EQ(SetTimer(w, 1, 100, nullptr), 1u);
  Pump();
  EXPECT_TRUE(Logged(WM_TIMER, w).empty());
  // At 99 of 100 ms nothing may fire; the one millisecond after it makes the timer due.
  FClock.Advance(99);
  Pump();
  EXPECT_TRUE(Logged(WM_TIMER, w).empty());
  FClock.Advance(1);
  Pump();
  EXPECT_EQ(Logged(WM_TIMER, w).size(), 1u);
  // More than three periods pass at once, but only one message is added to the first, giving two.
  FClock.Advance(350);
  Pump();
  EXPECT_EQ(Logged(WM_TIMER, w).size(), 2u) << "a late timer fires once, not once per period missed";
  EXPECT_TRUE(KillTimer(w, 1));
  EXPECT_FALSE(KillTimer(w, 1));
  FClock.Advance(1000);
  Pump();
  EXPECT_EQ(Logged(WM_TIMER, w).size(), 2u);

  gTimerProcCalls = 0;
  // Without a window the system chooses the id, so the returned one must be kept for KillTimer.
  // Such a timer calls its procedure when its message is dispatched.
  const UINT_PTR id = SetTimer(nullptr, 0, 50, CountingTimerProc);
  ASSERT_NE(id, 0u);
  FClock.Advance(50);
  Pump();
  EXPECT_EQ(gTimerProcCalls, 1);
  KillTimer(nullptr, id);

  // A waiting loop moves a test clock on to the next timer instead of blocking.
  SetTimer(w, 2, 250, nullptr);
  const std::uint64_t before = GetTickCount64();
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_TIMER);
  // Nobody advanced the clock here: GetMessage itself moved it by the 250 ms to the timer.
  EXPECT_EQ(GetTickCount64() - before, 250u);
  EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0x999900000001), 1, 10, nullptr), 0u);
}

namespace {
HHOOK gKeyHook = nullptr;
// A nonzero result swallows the key; everything else is handed to the next hook.
LRESULT SwallowF2(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == VK_F2) return 1;
  return CallNextHookEx(gKeyHook, code, wParam, lParam);
}
// Swallows the keys a grid takes for its own (page, insert, the arrows).
LRESULT SwallowMovingKeys(int code, WPARAM wParam, LPARAM lParam) {
  // The range runs from 33 to 46, which are also the character codes of '!' to '.', so a hook
  // wrongly asked about characters would swallow those.
  if (code == HC_ACTION && wParam >= VK_PRIOR && wParam <= VK_DELETE) return 1;
  return CallNextHookEx(gKeyHook, code, wParam, lParam);
}
int gCbtCreates = 0;
HHOOK gCbtHook = nullptr;
LRESULT CountCreates(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) ++gCbtCreates;
  return CallNextHookEx(gCbtHook, code, wParam, lParam);
}
}  // namespace

TEST_F(Messages, ThreadHooksSeeAndMaySwallowKeys) {
  HWND w = Top(0, 0, 10, 10);
  SetFocus(w);
  gKeyHook = SetWindowsHookEx(WH_KEYBOARD, SwallowF2, nullptr, GetCurrentThreadId());
  ASSERT_NE(gKeyHook, nullptr);
  PressKey(VK_F2);
  PressKey(VK_F3);
  Pump();
  std::vector<WPARAM> keys;
  for (auto& m : Logged(WM_KEYDOWN, w)) keys.push_back(m.wParam);
  EXPECT_EQ(keys, (std::vector<WPARAM>{VK_F3}));
  EXPECT_TRUE(UnhookWindowsHookEx(gKeyHook));
  PressKey(VK_F2);
  Pump();
  // The log still holds F3 from before, so the F2 that now passes makes two.
  EXPECT_EQ(Logged(WM_KEYDOWN, w).size(), 2u);

  gCbtHook = SetWindowsHookEx(WH_CBT, CountCreates, nullptr, 0);
  Top(0, 0, 5, 5);
  EXPECT_EQ(gCbtCreates, 1);
  UnhookWindowsHookEx(gCbtHook);
  EXPECT_EQ(SetWindowsHookEx(WH_KEYBOARD, SwallowF2, nullptr, GetCurrentThreadId() + 1000), nullptr)
      << "only hooks of the calling thread exist";
}

// The keyboard hook sees key strokes only: a character's code is no key
// ('!' is the number of PageUp, '-' that of Insert), and a hook that takes
// those keys leaves every typed character to the focus.
TEST_F(Messages, TheKeyboardHookNeverTakesACharacterForAKey) {
  HWND w = Top(0, 0, 10, 10);
  SetFocus(w);
  gKeyHook = SetWindowsHookEx(WH_KEYBOARD, SwallowMovingKeys, nullptr, GetCurrentThreadId());
  ASSERT_NE(gKeyHook, nullptr);
  // Covers every code of the swallowed range, then one just above it and two characters outside
  // ASCII.
  const String typed = u"!\"#$%&'()*+,-./ł日";
  TypeText(typed);
  InjectChar(u'!');
  InjectChar(u'-');
  PressKey(VK_PRIOR);
  PressKey(VK_INSERT);
  Pump();
  String chars;
  for (auto& m : Logged(WM_CHAR, w)) chars += static_cast<Char>(m.wParam);
  EXPECT_EQ(StringToUtf8(chars), StringToUtf8(typed + u"!-"));
  // Some key-downs must have come through, or the check in the next loop would pass without
  // looking at anything.
  EXPECT_TRUE(Logged(WM_KEYDOWN, w).size() >= 1u);
  for (auto& m : Logged(WM_KEYDOWN, w)) EXPECT_FALSE(m.wParam >= VK_PRIOR && m.wParam <= VK_DELETE) << m.wParam;
  EXPECT_TRUE(UnhookWindowsHookEx(gKeyHook));
}

TEST_F(Messages, RegisteredMessagesAreSharedByName) {
  const UINT a = RegisterWindowMessage(u"IPEXPANDBUTTONDROPDOWN");
  EXPECT_GE(a, 0xC000u);
  // Names are compared without regard to case, and clipboard formats draw their numbers from the
  // same table of names.
  EXPECT_EQ(RegisterWindowMessage(u"ipexpandbuttondropdown"), a);
  EXPECT_NE(RegisterWindowMessage(u"Other"), a);
  EXPECT_EQ(RegisterClipboardFormat(u"HTML Format"), RegisterWindowMessage(u"HTML Format"));
}

TEST_F(Messages, FrameworkMessageNumbersLeaveTheLibraryRangeFree) {
  for (UINT m : {CM_ACTIVATE, CM_MOUSEENTER, CM_MOUSELEAVE, CM_ENABLEDCHANGED, CM_HINTSHOW, CM_DOCKCLIENT,
                 CM_BUTTONPRESSED, CM_UNTHEMECONTROL}) {
    EXPECT_GE(m, CM_BASE);
    EXPECT_LT(m, CM_PRIVATE_FIRST);
  }
  // The notification numbers are the window message plus 0xBC00: WM_COMMAND, 0x0111, gives 0xBD11,
  // and WM_DRAWITEM, 0x002B, gives 0xBC2B.
  EXPECT_EQ(CN_COMMAND, 0xBD11u);
  EXPECT_EQ(CN_DRAWITEM, 0xBC2Bu);
}

TEST_F(Messages, ModalLoopRunsUntilItsWindowIsGone) {
  HWND owner = Top(0, 0, 100, 100);
  HWND dialog = Top(10, 10, 50, 50);
  {
    // Disables the other windows for as long as the object lives, sparing the dialog; the end of
    // the block enables the owner again.
    TWindowDisabler disabler(dialog);
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowEnabled(dialog));
    PostMessage(dialog, WM_CLOSE, 0, 0);
    // With no condition given, the loop ends when the dialog is gone, which the default handling
    // of the posted WM_CLOSE brings about.
    EXPECT_TRUE(RunModalLoop(nullptr, dialog));
  }
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_TRUE(IsWindowEnabled(owner));

  int rounds = 0;
  PostQuitMessage(3);
  // The count is only an emergency exit: false means that the loop ended through WM_QUIT, while a
  // missed quit would stop after 101 rounds.
  EXPECT_FALSE(RunModalLoop([&] { return ++rounds > 100; }));
  MSG msg;
  EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_QUIT is left for the outer loop";

  SetModalAnswerer([](const TModalRequest& r) { return r.Text == u"Speichern?" ? 6 : 7; });
  int answer = 0;
  EXPECT_TRUE(AskModalAnswerer(TModalRequest{u"Frage", u"Speichern?", 0, nullptr}, answer));
  EXPECT_EQ(answer, 6);
  SetModalAnswerer(nullptr);
  // Without an answerer the call returns false, so the caller knows that the question is still
  // open.
  EXPECT_FALSE(AskModalAnswerer(TModalRequest{}, answer));
}

namespace {
HHOOK gMouseHook = nullptr;
HHOOK gGetMsgHook = nullptr;
HHOOK gCallHook = nullptr;
std::vector<UINT> gCalled;
LRESULT SwallowRightButton(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && (wParam == WM_RBUTTONDOWN || wParam == WM_RBUTTONUP)) return 1;
  return CallNextHookEx(gMouseHook, code, wParam, lParam);
}
// lParam points to the message about to be returned from the queue, so a change made here is what
// the loop then dispatches.
LRESULT RewriteUser(int code, WPARAM wParam, LPARAM lParam) {
  auto* msg = reinterpret_cast<MSG*>(lParam);
  if (msg->message == WM_USER + 5) msg->wParam = 99;
  return CallNextHookEx(gGetMsgHook, code, wParam, lParam);
}
LRESULT SeeCalls(int code, WPARAM wParam, LPARAM lParam) {
  gCalled.push_back(reinterpret_cast<CWPSTRUCT*>(lParam)->message);
  return CallNextHookEx(gCallHook, code, wParam, lParam);
}
}  // namespace

TEST_F(Messages, MouseMessageAndCallHooksSeeWhatTheyAreFor) {
  HWND w = Top(0, 0, 100, 100);
  gMouseHook = SetWindowsHookEx(WH_MOUSE, SwallowRightButton, nullptr, 0);
  gGetMsgHook = SetWindowsHookEx(WH_GETMESSAGE, RewriteUser, nullptr, 0);
  gCallHook = SetWindowsHookEx(WH_CALLWNDPROC, SeeCalls, nullptr, 0);
  MouseClick(50, 50, TMouseButtonId::Right);
  MouseClick(50, 50, TMouseButtonId::Left);
  PostMessage(w, WM_USER + 5, 1, 0);
  Pump();
  EXPECT_TRUE(Logged(WM_RBUTTONDOWN, w).empty()) << "the mouse hook swallowed the right button";
  EXPECT_EQ(Logged(WM_LBUTTONDOWN, w).size(), 1u);
  ASSERT_EQ(Logged(WM_USER + 5, w).size(), 1u);
  EXPECT_EQ(Logged(WM_USER + 5, w)[0].wParam, 99u) << "the message hook may change the message";
  // Forgets the calls made by the clicks and the window handling so far. Of the next two messages
  // only the sent one may be recorded, since a posted one reaches the window without passing this
  // hook.
  gCalled.clear();
  PostMessage(w, WM_USER + 7, 0, 0);
  Pump();
  SendMessage(w, WM_USER + 6, 0, 0);
  EXPECT_EQ(gCalled, (std::vector<UINT>{WM_USER + 6})) << "sent messages only";
  for (HHOOK h : {gMouseHook, gGetMsgHook, gCallHook}) EXPECT_TRUE(UnhookWindowsHookEx(h));
  // The loop above has already removed this hook, so a second removal must fail.
  EXPECT_FALSE(UnhookWindowsHookEx(gCallHook));
}
