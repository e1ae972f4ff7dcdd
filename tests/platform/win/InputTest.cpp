/*
 * Drives an emulated window system with injected mouse, keyboard, wheel and input-method events
 * and checks which messages reach which window, in what order and with what parameters. A test
 * builds windows, injects input and calls Pump, which delivers it; the messages then sit in a log
 * that Logged filters by message and window. The log keeps growing until it is cleared, so counts
 * include earlier steps of the same test unless Log().clear() came between. Time comes from FClock
 * and moves only when a test advances it, usually followed by another Pump so that due timers,
 * blinks and repeats take effect. Focus, capture, caret, cursor and clipboard are checked through
 * the same calls a program would use.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/win/Imm.h"
#include "tests/platform/win/WinTestSupport.h"

using Input = WinTest;

// The child stands at 20,30 inside a parent at 100,100, so its screen origin is 120,130 and the
// click at 125,135 must arrive as 5,5.
TEST_F(Input, ClicksArriveInClientCoordinatesWithKeyFlags) {
  HWND top = Top(100, 100, 200, 200);
  HWND child = Child(top, 20, 30, 50, 50);
  InjectKey(VK_SHIFT, true);
  MouseClick(125, 135);
  // Shift is already released again when Pump runs, yet the click must carry MK_SHIFT: the flags
  // follow the order of injection, not the key state at the end of the queue.
  InjectKey(VK_SHIFT, false);
  Pump();
  const auto downs = Logged(WM_LBUTTONDOWN, child);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 5);
  EXPECT_EQ(GET_Y_LPARAM(downs[0].lParam), 5);
  EXPECT_EQ(downs[0].wParam, MK_LBUTTON | MK_SHIFT);
  const auto ups = Logged(WM_LBUTTONUP, child);
  ASSERT_EQ(ups.size(), 1u);
  // The button-up message describes the state after the release, so MK_LBUTTON is gone and only
  // Shift remains.
  EXPECT_EQ(ups[0].wParam, MK_SHIFT);
  EXPECT_FALSE(Logged(WM_SETCURSOR, child).empty());
  EXPECT_EQ(GetActiveWindow(), top) << "a click activates the top-level window";
}

TEST_F(Input, DoubleClicksNeedTheClassStyleTimeAndPlace) {
  // The style stays zero, without CS_DBLCLKS, so windows of this class must get a second plain
  // button-down instead of a double click. The procedure writes to the shared log itself, which
  // lets Logged find its messages too.
  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    WinTest::Log().push_back(TLoggedMessage{h, m, w, l});
    return DefWindowProc(h, m, w, l);
  };
  wc.lpszClassName = u"NoDblClk";
  RegisterClass(&wc);
  HWND plain = CreateWindowEx(0, u"NoDblClk", u"", WS_POPUP | WS_VISIBLE, 300, 0, 100, 100, nullptr, nullptr,
                              nullptr, nullptr);
  HWND dbl = Top(0, 0, 100, 100);
  struct Case {
    HWND wnd;
    int x0, x1;
    int pauseMs;
    bool expectDouble;
  };
  const Case cases[] = {
      {dbl, 10, 10, 100, true},
      {dbl, 10, 11, 100, true},    // within the double-click rectangle
      {dbl, 10, 30, 100, false},   // too far
      {dbl, 10, 10, 600, false},   // too late
      {plain, 310, 310, 100, false},
  };
  for (const Case& c : cases) {
    Log().clear();
    MouseClick(c.x0, 10);
    Pump();
    // The pause falls between the two clicks: 100 ms still pairs them, 600 ms does not.
    FClock.Advance(static_cast<std::uint64_t>(c.pauseMs));
    MouseClick(c.x1, 10);
    Pump();
    EXPECT_EQ(Logged(WM_LBUTTONDBLCLK, c.wnd).size(), c.expectDouble ? 1u : 0u) << c.x1 << " " << c.pauseMs;
    // A double click replaces the second button-down, leaving one WM_LBUTTONDOWN and one
    // WM_LBUTTONDBLCLK; two separate clicks leave two button-downs.
    EXPECT_EQ(Logged(WM_LBUTTONDOWN, c.wnd).size(), c.expectDouble ? 1u : 2u);
    // Lets the double-click time run out, so that the last click of this case cannot pair with the
    // first click of the next.
    FClock.Advance(1000);
  }
  // The window goes first, because a class cannot be unregistered while a window of it exists.
  DestroyWindow(plain);
  UnregisterClass(u"NoDblClk", nullptr);
}

TEST_F(Input, FocusMessagesCarryTheOtherWindowAndSkipDisabledOnes) {
  HWND top = Top(0, 0, 100, 100);
  HWND a = Child(top, 0, 0, 10, 10, WS_VISIBLE, 1);
  HWND b = Child(top, 20, 0, 10, 10, WS_VISIBLE, 2);
  HWND off = Child(top, 40, 0, 10, 10, WS_VISIBLE | WS_DISABLED, 3);
  SetFocus(a);
  // Drops the messages from setting up the focus on a, so the counts below belong to the move from
  // a to b alone.
  Log().clear();
  EXPECT_EQ(SetFocus(b), a);
  ASSERT_EQ(Logged(WM_KILLFOCUS, a).size(), 1u);
  // The wParam of each focus message names the other side: WM_KILLFOCUS the window that gains the
  // focus, WM_SETFOCUS the one that loses it.
  EXPECT_EQ(reinterpret_cast<HWND>(Logged(WM_KILLFOCUS, a)[0].wParam), b);
  ASSERT_EQ(Logged(WM_SETFOCUS, b).size(), 1u);
  EXPECT_EQ(reinterpret_cast<HWND>(Logged(WM_SETFOCUS, b)[0].wParam), a);
  // A refused SetFocus returns null and leaves the focus where it was, here on b.
  EXPECT_EQ(SetFocus(off), nullptr);
  EXPECT_EQ(GetFocus(), b);
  EnableWindow(b, FALSE);
  EXPECT_EQ(GetFocus(), nullptr) << "disabling the focused window takes the focus away";
  // By now nothing has the focus, so the null result alone would not tell refusal from success
  // with no previous window; the window is hidden to make it a refusal.
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(SetFocus(a), nullptr);
}

TEST_F(Input, ActivationMovesBetweenTopLevelWindows) {
  HWND first = Top(0, 0, 100, 100);
  HWND second = Top(200, 0, 100, 100);
  EXPECT_EQ(GetActiveWindow(), second) << "showing a window activates it";
  Log().clear();
  MouseClick(50, 50);
  Pump();
  EXPECT_EQ(GetActiveWindow(), first);
  const auto activates = Logged(WM_ACTIVATE);
  // Activation comes as a pair in a fixed order: the old window is told it is inactive before the
  // new one is told it is active, and the lParam of the second message names the old one.
  ASSERT_EQ(activates.size(), 2u);
  EXPECT_EQ(activates[0].wnd, second);
  EXPECT_EQ(LOWORD(activates[0].wParam), WA_INACTIVE);
  EXPECT_EQ(activates[1].wnd, first);
  EXPECT_EQ(LOWORD(activates[1].wParam), WA_CLICKACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(activates[1].lParam), second);
  EXPECT_EQ(GetFocus(), first) << "the default activation handling focuses the window";

  // A window that answers MA_NOACTIVATE is clicked without activation.
  On(second, [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
    // Returning false lets the message go on to its usual handling; returning true ends it with
    // the result put in r.
    if (m != WM_MOUSEACTIVATE) return false;
    r = MA_NOACTIVATE;
    return true;
  });
  MouseClick(250, 50);
  Pump();
  EXPECT_EQ(GetActiveWindow(), first);
  // Only the activation is refused. MA_NOACTIVATE does not eat the click, so the button-down still
  // arrives.
  EXPECT_EQ(Logged(WM_LBUTTONDOWN, second).size(), 1u);

  // Created without WS_VISIBLE, so that ShowWindow is the step that could activate it.
  HWND popup = Top(400, 0, 50, 50, WS_POPUP, WS_EX_NOACTIVATE);
  ShowWindow(popup, SW_SHOW);
  EXPECT_EQ(GetActiveWindow(), first) << "a WS_EX_NOACTIVATE window does not take activation when shown";
  // The popup is still visible at this point, yet the activation must pass to second and not to
  // the WS_EX_NOACTIVATE window.
  DestroyWindow(first);
  EXPECT_EQ(GetActiveWindow(), second) << "the next window becomes active";
}

TEST_F(Input, CaptureGetsTheMouseEverywhereUntilReleased) {
  HWND a = Top(0, 0, 100, 100);
  HWND b = Top(200, 0, 100, 100);
  SetCapture(a);
  // The point lies over b, but a holds the capture. As a starts at 0,0, its client x is the full
  // 250, beyond its width of 100.
  InjectMouseMove(250, 50);
  Pump();
  auto moves = Logged(WM_MOUSEMOVE, a);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 250) << "coordinates outside the window";
  EXPECT_TRUE(Logged(WM_MOUSEMOVE, b).empty());
  Log().clear();
  // Taking the capture for b without releasing it first must still tell a, with the new owner in
  // lParam.
  SetCapture(b);
  ASSERT_EQ(Logged(WM_CAPTURECHANGED, a).size(), 1u);
  EXPECT_EQ(reinterpret_cast<HWND>(Logged(WM_CAPTURECHANGED, a)[0].lParam), b);
  // The window does not handle WM_CANCELMODE itself; the default handling is what gives up the
  // capture.
  SendMessage(b, WM_CANCELMODE, 0, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  Log().clear();
  InjectMouseMove(260, 50);
  Pump();
  EXPECT_TRUE(Logged(WM_MOUSEMOVE, a).empty());
  EXPECT_EQ(Logged(WM_MOUSEMOVE, b).size(), 1u) << "without capture the window under the mouse gets it";
}

TEST_F(Input, TrackingReportsLeavingAndHovering) {
  HWND top = Top(0, 0, 200, 200);
  HWND child = Child(top, 100, 100, 50, 50);
  InjectMouseMove(10, 10);
  Pump();
  TRACKMOUSEEVENT tme{};
  tme.dwFlags = TME_LEAVE | TME_HOVER;
  tme.hwndTrack = top;
  tme.dwHoverTime = 300;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  // One millisecond short of the 300 asked for, so no hover yet; the next step completes it.
  FClock.Advance(299);
  Pump();
  EXPECT_TRUE(Logged(WM_MOUSEHOVER, top).empty());
  FClock.Advance(1);
  Pump();
  ASSERT_EQ(Logged(WM_MOUSEHOVER, top).size(), 1u);
  EXPECT_EQ(Logged(WM_MOUSEHOVER, top)[0].lParam, MAKELPARAM(10, 10));
  // 120,120 lies in the child, which covers 100 to 150 in both directions. The request set above
  // is used up by the leave message it causes.
  InjectMouseMove(120, 120);
  Pump();
  EXPECT_EQ(Logged(WM_MOUSELEAVE, top).size(), 1u) << "moving onto a child leaves the parent";
  EXPECT_EQ(Logged(WM_MOUSEMOVE, child).size(), 1u);
  // The request must be made anew, and the pointer is still over the child, so top is told at
  // once. The log was not cleared, hence two leaves in all.
  tme.hwndTrack = top;
  tme.dwFlags = TME_LEAVE;
  TrackMouseEvent(&tme);
  Pump();
  EXPECT_EQ(Logged(WM_MOUSELEAVE, top).size(), 2u) << "asking while the mouse is elsewhere reports at once";
}

TEST_F(Input, KeyMessagesCarryThePlatformLayout) {
  HWND w = Top(0, 0, 10, 10);
  SetFocus(w);
  InjectKey('A', true);
  InjectKey('A', true);  // auto-repeat
  InjectKey('A', false);
  // With Alt held, keys arrive as WM_SYSKEYDOWN instead of WM_KEYDOWN, so Alt and X do not show up
  // in downs.
  InjectKey(VK_MENU, true);
  InjectKey('X', true);
  InjectKey('X', false);
  InjectKey(VK_MENU, false);
  PressKey(VK_CAPITAL);
  Pump();
  const auto downs = Logged(WM_KEYDOWN, w);
  ASSERT_GE(downs.size(), 2u);
  // The low word of lParam is the repeat count, the next byte the scan code; the flag bits above
  // them tell a repeat, a release and a held Alt.
  EXPECT_EQ(downs[0].lParam & 0xFFFF, 1);
  EXPECT_EQ((downs[0].lParam >> 16) & 0xFF, 30) << "scan code of A";
  EXPECT_FALSE(downs[0].lParam & KF_REPEAT_BIT);
  EXPECT_TRUE(downs[1].lParam & KF_REPEAT_BIT) << "the key was down before";
  const auto ups = Logged(WM_KEYUP, w);
  ASSERT_FALSE(ups.empty());
  EXPECT_TRUE(ups[0].lParam & KF_UP_BIT);
  const auto sys = Logged(WM_SYSKEYDOWN, w);
  ASSERT_EQ(sys.size(), 2u) << "Alt and Alt+X";
  EXPECT_EQ(sys[1].wParam, static_cast<WPARAM>('X'));
  EXPECT_TRUE(sys[1].lParam & KF_ALTDOWN_BIT);
  // GetKeyState answers two questions: the lowest bit is the toggle state, the highest whether the
  // key is down. The result is a signed short, so a held key also reads as negative, as the Ctrl
  // check below uses.
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1) << "Caps Lock toggled on";
  EXPECT_EQ(GetKeyState('A') & 0x8000, 0);
  InjectKey(VK_CONTROL, true);
  Pump();
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  EXPECT_NE(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
  // Releases Ctrl and switches Caps Lock off again, so the test ends with the keyboard as it found
  // it.
  InjectKey(VK_CONTROL, false);
  PressKey(VK_CAPITAL);
  Pump();
}

TEST_F(Input, CaptionAndBorderHitsMoveAndSizeEvenAChild) {
  HWND top = Top(0, 0, 300, 300);
  HWND panel = Child(top, 50, 50, 100, 100);
  // The hit test gets screen coordinates, so they are converted before being compared. The last 10
  // pixels of the 100 by 100 panel in both directions count as its sizing corner, the rest as a
  // caption.
  On(panel, [](HWND h, UINT m, WPARAM, LPARAM l, LRESULT& r) {
    if (m != WM_NCHITTEST) return false;
    POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    ScreenToClient(h, &p);
    r = (p.x >= 90 && p.y >= 90) ? HTBOTTOMRIGHT : HTCAPTION;
    return true;
  });
  // The whole drag is queued before Pump, so the moves and the release are waiting when the press
  // starts the drag. It goes 20 right and 10 down, taking the panel from 50,50 to 70,60 with its
  // size kept.
  InjectMouseMove(60, 60);
  InjectMouseButton(TMouseButtonId::Left, true, 60, 60);
  InjectMouseMove(80, 70);
  InjectMouseButton(TMouseButtonId::Left, false, 80, 70);
  Pump();
  RECT r;
  GetWindowRect(panel, &r);
  EXPECT_EQ(r, Rect(70, 60, 170, 160));
  EXPECT_FALSE(Logged(WM_MOVE, panel).empty());
  EXPECT_FALSE(Logged(WM_EXITSIZEMOVE, panel).empty());
  EXPECT_EQ(GetCapture(), nullptr);

  Log().clear();
  // The panel now starts at 70,60, so 165,155 is 95,95 inside it and hits the sizing corner.
  // Dragging by 20,10 moves only the right and bottom edges: 100 by 100 becomes 120 by 110.
  InjectMouseMove(165, 155);
  InjectMouseButton(TMouseButtonId::Left, true, 165, 155);
  InjectMouseMove(185, 165);
  InjectMouseButton(TMouseButtonId::Left, false, 185, 165);
  Pump();
  GetWindowRect(panel, &r);
  EXPECT_EQ(r, Rect(70, 60, 190, 170));
  ASSERT_FALSE(Logged(WM_SIZE, panel).empty());
  EXPECT_EQ(Logged(WM_SIZE, panel).back().lParam, MAKELPARAM(120, 110));
}

TEST_F(Input, TheWheelGoesUnderThePointerThenUpItsParentsAndDisabledOwnersRefuseClicks) {
  HWND top = Top(0, 0, 100, 100);
  HWND child = Child(top, 0, 0, 50, 50);
  HWND other = Child(top, 50, 50, 50, 50);
  HWND capturer = Top(200, 0, 50, 50);
  // Gives the focus to a child other than the one under the pointer in the first case, so that
  // case can tell the pointer from the focus.
  SetFocus(other);
  struct Case {
    const char* what;
    POINT at;
    HWND capture;
    std::vector<HWND> reached;  // in this order
  };
  // The wheel message climbs because a window that leaves it to the default handling passes it to
  // its parent; that is why a child is followed by top. The capturer has no parent, so its list
  // ends with itself.
  const Case cases[] = {
      {"over an unfocused child: it, then its parent", {10, 10}, nullptr, {child, top}},
      {"over the focused child", {90, 90}, nullptr, {other, top}},
      {"over the parent's own area", {10, 90}, nullptr, {top}},
      {"off every window: the focus", {500, 500}, nullptr, {other, top}},
      {"while a window has the capture: that one", {10, 10}, capturer, {capturer}},
  };
  for (const Case& c : cases) {
    if (c.capture) SetCapture(c.capture);
    Log().clear();
    InjectMouseWheel(-WHEEL_DELTA, c.at.x, c.at.y);
    Pump();
    // Releases the capture before the next case, where a leftover one would draw the wheel to the
    // capturer.
    ReleaseCapture();
    std::vector<HWND> reached;
    for (const auto& m : Logged(WM_MOUSEWHEEL)) {
      reached.push_back(m.wnd);
      EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m.wParam), -WHEEL_DELTA) << c.what;
      EXPECT_EQ(GET_X_LPARAM(m.lParam), c.at.x) << c.what << ": screen coordinates";
    }
    EXPECT_EQ(reached, c.reached) << c.what;
  }

  // Only the parent is disabled; both points lie over children that are enabled themselves, yet
  // neither the wheel nor the click may get through.
  EnableWindow(top, FALSE);
  Log().clear();
  InjectMouseWheel(-WHEEL_DELTA, 10, 10);
  MouseClick(70, 70);
  Pump();
  EXPECT_TRUE(Logged(WM_MOUSEWHEEL).empty()) << "a disabled window takes no wheel";
  EXPECT_TRUE(Logged(WM_LBUTTONDOWN).empty());
}

TEST_F(Input, TheCaretBlinksByXorOnTheClock) {
  HWND w = Top(0, 0, 50, 50);
  Pump();
  ASSERT_EQ(WindowPixel(w, 5, 5), kColorWhite);
  SetCaretBlinkTime(500);
  ASSERT_TRUE(CreateCaret(w, nullptr, 2, 10));
  // The caret is 2 by 10 pixels at 4,2, so it covers columns 4 and 5 and rows 2 to 11, and the
  // probe at 5,5 lies inside it.
  SetCaretPos(4, 2);
  EXPECT_EQ(WindowPixel(w, 5, 5), kColorWhite) << "hidden until shown";
  ShowCaret(w);
  // Drawn by inverting, so the white ground turns black and a second drawing brings the white
  // back.
  EXPECT_EQ(WindowPixel(w, 5, 5), 0xFF000000u);
  FClock.Advance(500);
  Pump();
  EXPECT_EQ(WindowPixel(w, 5, 5), kColorWhite) << "blinked off";
  FClock.Advance(500);
  Pump();
  EXPECT_EQ(WindowPixel(w, 5, 5), 0xFF000000u);
  // Repaints the ground under a visible caret. If the caret were not taken off first, its next
  // inversion would work on pixels that no longer hold it and leave its picture reversed.
  InvalidateRect(w, nullptr, TRUE);
  Pump();
  EXPECT_EQ(WindowPixel(w, 5, 5), 0xFF000000u) << "painting hides and restores the caret";
  // A shown caret moved: drawn where it goes, nothing left where it stood
  // (the caret is 2 pixels wide: columns x and x + 1).
  struct TMove {
    // The column white must be clear of the caret after the move, either one it has just left or
    // one right beside it.
    int x, white;
    const char* what;
  };
  // Each move starts where the previous one ended. From 20 to 21 the caret covers 21 and 22 and
  // shares column 21 with its old place, so only column 20 must turn white; two inversions of the
  // shared column must not cancel out.
  for (const TMove& m : {TMove{20, 5, "moved away"}, TMove{20, 19, "set where it stands"},
                         TMove{21, 20, "moved onto half of itself"}, TMove{4, 21, "moved back"}}) {
    SetCaretPos(m.x, 2);
    EXPECT_EQ(WindowPixel(w, m.x, 5), 0xFF000000u) << m.what;
    EXPECT_EQ(WindowPixel(w, m.x + 1, 5), 0xFF000000u) << m.what;
    EXPECT_EQ(WindowPixel(w, m.white, 5), kColorWhite) << m.what;
  }
  HideCaret(w);
  EXPECT_EQ(WindowPixel(w, 5, 5), kColorWhite);
  POINT p;
  GetCaretPos(&p);
  EXPECT_EQ(p, Point(4, 2));
  DestroyCaret();
  // The blink time does not belong to the caret, so destroying the caret leaves the 500 in place;
  // it has to be set again by hand.
  SetCaretBlinkTime(530);
}

TEST_F(Input, ACaretCanBlinkAtItsOwnRate) {
  HWND w = Top(0, 0, 100, 100);
  SetFocus(w);
  Pump();
  // Remembers the common rate to show later that the caret's own rate leaves it untouched.
  const UINT shared = GetCaretBlinkTime();
  EXPECT_FALSE(SetCaretOwnBlinkTime(200)) << "no caret yet";
  ASSERT_TRUE(CreateCaret(w, nullptr, 2, 10));
  ASSERT_TRUE(SetCaretOwnBlinkTime(200));
  SetCaretPos(4, 2);
  ShowCaret(w);
  EXPECT_EQ(WindowPixel(w, 5, 5), 0xFF000000u);
  FClock.Advance(200);
  Pump();
  EXPECT_EQ(WindowPixel(w, 5, 5), kColorWhite) << "blinked off at its own rate";
  EXPECT_EQ(GetCaretBlinkTime(), shared);
  DestroyCaret();
  // Zero means that no rate of its own is set. The rate goes with the caret and is not kept for
  // the next one.
  EXPECT_EQ(GetCaretOwnBlinkTime(), 0u);
  ASSERT_TRUE(CreateCaret(w, nullptr, 2, 10));
  EXPECT_EQ(GetCaretOwnBlinkTime(), 0u) << "a new caret blinks at the shared rate";
  DestroyCaret();
}

TEST_F(Input, InputMethodResultsReachTheFocus) {
  HWND w = Top(0, 0, 100, 100);
  SetFocus(w);
  Pump();
  Log().clear();
  InjectComposition(u"n");
  InjectCompositionResult(u"\u4f60\u597d");
  Pump();
  // Sequence looks only at the listed messages. The result comes as a second WM_IME_COMPOSITION,
  // and its characters must arrive before the composition is reported as ended.
  EXPECT_EQ(Sequence(w, {WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_CHAR}),
            (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_COMPOSITION, WM_CHAR, WM_CHAR,
                               WM_IME_ENDCOMPOSITION}));
  const auto comps = Logged(WM_IME_COMPOSITION, w);
  ASSERT_EQ(comps.size(), 2u);
  EXPECT_EQ(comps[0].lParam, static_cast<LPARAM>(GCS_COMPSTR));
  EXPECT_EQ(comps[1].lParam, static_cast<LPARAM>(GCS_RESULTSTR));
  // The window of the test class leaves the result to DefWindowProc: one WM_CHAR a character.
  const auto chars = Logged(WM_CHAR, w);
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].wParam, 0x4f60u);
  EXPECT_EQ(chars[1].wParam, 0x597du);
  HIMC imc = ImmGetContext(w);
  ASSERT_NE(imc, nullptr);
  Char buf[4] = {};
  // Lengths are counted in bytes, so two 16-bit characters give 4. Without a buffer the call only
  // reports the size; the result stays readable after the composition has ended.
  EXPECT_EQ(ImmGetCompositionStringW(imc, GCS_RESULTSTR, nullptr, 0), 4);
  EXPECT_EQ(ImmGetCompositionStringW(imc, GCS_RESULTSTR, buf, sizeof buf), 4);
  EXPECT_EQ(String(buf, 2), u"\u4f60\u597d");
  ImmReleaseContext(w, imc);
}

TEST_F(Input, CursorsComeFromTheClassAndTheHitTest) {
  HWND w = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
  InjectMouseMove(50, 50);
  Pump();
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
  // Column 99 is the last one of a window 100 wide and so lies on its sizing frame, with y 50 well
  // away from the corners: the hit test, not the class, picks the cursor.
  InjectMouseMove(99, 50);
  Pump();
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
  EXPECT_EQ(CursorId(LoadCursor(nullptr, IDC_HAND)), 32649);
  EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(1)), nullptr);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p, Point(99, 50));
  (void)w;
}

TEST_F(Input, CreatedCursorsAreRefusedWhenMalformedAndFreedOnce) {
  // Room for two planes of a 16 by 16 cursor at one bit a pixel: 2 bytes a row times 16 rows is 32
  // bytes each, the AND plane first and the XOR plane after it.
  std::uint8_t planes[2 * 32] = {};
  struct Case {
    const char* what;
    int hotX, hotY, width, height;
    bool withPlanes;
  };
  // Each row breaks one rule and keeps the others. Rows of a 16 high cursor run from 0 to 15, so a
  // hot spot at 16 is the first one outside.
  const Case bad[] = {
      {"no width", 0, 0, 0, 16, true},      {"negative height", 0, 0, 16, -1, true},
      {"too wide", 0, 0, 257, 16, true},    {"hot spot left of it", -1, 0, 16, 16, true},
      {"hot spot below it", 0, 16, 16, 16, true}, {"no planes", 0, 0, 16, 16, false},
  };
  for (const Case& c : bad)
    EXPECT_EQ(CreateCursor(nullptr, c.hotX, c.hotY, c.width, c.height, c.withPlanes ? planes : nullptr,
                           c.withPlanes ? planes : nullptr),
              nullptr)
        << c.what;

  HCURSOR a = CreateCursor(nullptr, 3, 4, 16, 16, planes, planes + 32);
  HCURSOR b = CreateCursor(nullptr, 0, 0, 16, 16, planes, planes + 32);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_GE(CursorId(a), kFirstOwnCursorId);
  EXPECT_EQ(DestroyCursor(a), TRUE);
  EXPECT_EQ(DestroyCursor(a), FALSE) << "a cursor is freed once";
  EXPECT_EQ(DestroyCursor(nullptr), FALSE);
  // Destroying a system cursor reports success but does nothing, so code that frees every cursor
  // it loaded does no harm to the shared ones.
  EXPECT_EQ(DestroyCursor(LoadCursor(nullptr, IDC_HAND)), TRUE);
  EXPECT_EQ(CursorId(LoadCursor(nullptr, IDC_HAND)), 32649) << "system cursors stay";

  // A shown cursor that is freed leaves the arrow, not a dead handle, behind.
  SetCursor(b);
  EXPECT_EQ(GetCursor(), b);
  EXPECT_EQ(DestroyCursor(b), TRUE);
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(Input, ClipboardKeepsTextAndNamedFormats) {
  SetClipboardText(S("Grüße"));
  EXPECT_EQ(GetClipboardText(), S("Grüße"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  HANDLE ansi = GetClipboardData(CF_TEXT);
  ASSERT_NE(ansi, nullptr);
  // CF_TEXT was never set; it is made from the Unicode text, one byte a character. The literal is
  // split because the e would otherwise be read as another hex digit of \xDF.
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(ansi)), "Gr\xFC\xDF" "e");
  GlobalUnlock(ansi);
  const UINT html = RegisterClipboardFormat(u"HTML Format");
  // Four bytes hold the three characters and the closing zero. Once SetClipboardData accepts the
  // block the clipboard owns it, so it is not freed here.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(block), "<b>", 4);
  GlobalUnlock(block);
  EXPECT_FALSE(OpenClipboard(nullptr)) << "already open";
  SetClipboardData(html, block);
  EXPECT_TRUE(IsClipboardFormatAvailable(html));
  EmptyClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(html));
  CloseClipboard();
  HGLOBAL refused = GlobalAlloc(0, 1);
  EXPECT_EQ(SetClipboardData(CF_TEXT, refused), nullptr) << "the clipboard is closed";
  // A refused block stays with the caller, who has to free it.
  GlobalFree(refused);
  // An empty block of text, as another program may leave it, is empty text.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, GlobalAlloc(GMEM_MOVEABLE, 0));
  CloseClipboard();
  EXPECT_TRUE(GetClipboardText().empty());
}

TEST_F(Input, SystemParametersAnswerWhatTheLibrariesRead) {
  RECT work;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work, Rect(0, 0, 1280, 1024));
  NONCLIENTMETRICS ncm;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
  EXPECT_EQ(String(ncm.lfMenuFont.lfFaceName), u"Segoe UI");
  BOOL on = FALSE;
  // The set action takes the value itself in the pointer argument, while the get action writes
  // through the pointer.
  SystemParametersInfo(SPI_SETMENUANIMATION, 0, reinterpret_cast<void*>(1), 0);
  SystemParametersInfo(SPI_GETMENUANIMATION, 0, &on, 0);
  EXPECT_TRUE(on);
  SystemParametersInfo(SPI_SETMENUANIMATION, 0, nullptr, 0);
  EXPECT_FALSE(SystemParametersInfo(0xFFFF, 0, &on, 0));
  EXPECT_TRUE(MessageBeep(MB_OK));
}

TEST_F(Input, AWindowMayDestroyItselfWhileHandlingInput) {
  for (UINT trigger : {WM_SETCURSOR, WM_MOUSEACTIVATE, WM_LBUTTONDOWN, WM_KEYDOWN}) {
    HWND other = Top(300, 0, 50, 50);
    HWND w = Top(0, 0, 100, 100);
    SetFocus(w);
    // WM_MOUSEACTIVATE is sent only when the click meets an inactive window, so for this trigger
    // another window is made active first.
    if (trigger == WM_MOUSEACTIVATE) SetActiveWindow(other);
    On(w, [trigger](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
      if (m != trigger) return false;
      DestroyWindow(h);
      r = 0;
      return true;
    });
    // Click and key are both queued for each trigger, so after a mouse trigger the rest of the
    // input must cope with a window that is already gone.
    MouseClick(50, 50);
    PressKey(VK_SPACE);
    Pump();
    EXPECT_FALSE(IsWindow(w)) << trigger;
    DestroyWindow(other);
  }
}

TEST_F(Input, StandardScrollBarsReportArrowsPagesAndThumbDrags) {
  HWND w = Top(0, 0, 100, 217, WS_POPUP | WS_VISIBLE | WS_VSCROLL);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = 99;
  si.nPage = 10;
  si.nPos = 500;
  // The range 0 to 99 with a page of 10 allows positions up to 99 - 10 + 1 = 90, so the 500 asked
  // for is cut to 90.
  EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 90) << "the position stays within max - page + 1";
  SetScrollPos(w, SB_VERT, 0, TRUE);
  Pump();
  const int bar = 100 - GetSystemMetrics(SM_CXVSCROLL) / 2;  // the middle of the bar
  auto codes = [&] {
    std::vector<int> out;
    for (auto& m : Logged(WM_VSCROLL, w)) out.push_back(LOWORD(m.wParam));
    return out;
  };
  MouseClick(bar, 200);  // the lower arrow
  Pump();
  EXPECT_EQ(codes(), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));

  Log().clear();
  // One page comes at the press, one after 400 ms and one 50 ms later. The test window never moves
  // its position, so the thumb does not reach the pointer and end the repeating.
  InjectMouseMove(bar, 150);  // below the thumb: page down, repeating while held
  InjectMouseButton(TMouseButtonId::Left, true, bar, 150);
  Pump();
  FClock.Advance(400);
  Pump();
  FClock.Advance(50);
  Pump();
  InjectMouseButton(TMouseButtonId::Left, false, bar, 150);
  Pump();
  EXPECT_EQ(codes(), (std::vector<int>{SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_ENDSCROLL}));

  Log().clear();
  const int thumbTop = GetSystemMetrics(SM_CYVSCROLL) + 2;  // position 0: the thumb starts after the arrow
  InjectMouseMove(bar, thumbTop);
  InjectMouseButton(TMouseButtonId::Left, true, bar, thumbTop);
  // This point is below the window, which is 217 high; the drag goes on through the capture and
  // its position is held at 90.
  InjectMouseMove(bar, 300);  // far below: the end of the range
  InjectMouseButton(TMouseButtonId::Left, false, bar, 300);
  Pump();
  const auto msgs = Logged(WM_VSCROLL, w);
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(LOWORD(msgs[0].wParam), SB_THUMBTRACK);
  EXPECT_EQ(HIWORD(msgs[0].wParam), 90);
  EXPECT_EQ(LOWORD(msgs[1].wParam), SB_THUMBPOSITION);
  EXPECT_EQ(HIWORD(msgs[1].wParam), 90);
  EXPECT_EQ(LOWORD(msgs[2].wParam), SB_ENDSCROLL);
  EXPECT_EQ(GetCapture(), nullptr);
  // Tracking only reports positions in the high word of wParam. The stored position stays 0 until
  // the window's own code sets it.
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 0) << "the window moves the position itself";

  RECT rc;
  GetClientRect(w, &rc);
  EXPECT_EQ(rc.right, 100 - GetSystemMetrics(SM_CXVSCROLL));
  ShowScrollBar(w, SB_VERT, FALSE);
  GetClientRect(w, &rc);
  EXPECT_EQ(rc.right, 100);
}
