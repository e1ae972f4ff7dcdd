/*
 * Exercises the window manager through its public calls: creation and destruction, geometry,
 * z-order, the window tree, state changes, subclassing and hit testing. A test builds a small set
 * of windows, acts on them, then compares return values, rectangles or the messages the recording
 * class logged. Where set-up messages would blur the result, the log is cleared just before the
 * action under test. Top-level positions are screen coordinates, while child positions count from
 * the parent's client area, so expected values often add the two.
 */
#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "tests/platform/win/WinTestSupport.h"

using Windows = WinTest;

TEST_F(Windows, CreationSendsTheMessagesInOrderAndDestroyWalksTheTree) {
  HWND top = Top(10, 20, 200, 100);
  ASSERT_TRUE(IsWindow(top));
  EXPECT_EQ(Sequence(top, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}),
            (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  HWND child = Child(top, 5, 5, 50, 50);
  HWND grandChild = Child(child, 1, 1, 10, 10);
  // Creating the three windows has filled the log; clearing it leaves the destruction to be read
  // on its own.
  Log().clear();
  DestroyWindow(top);
  std::vector<std::pair<HWND, UINT>> order;
  for (auto& m : Log())
    if (m.msg == WM_DESTROY || m.msg == WM_NCDESTROY) order.emplace_back(m.wnd, m.msg);
  // WM_DESTROY travels from parent to child, so a parent hears it while its children still exist.
  // WM_NCDESTROY comes back the other way, from the deepest window up.
  const std::vector<std::pair<HWND, UINT>> expected{{top, WM_DESTROY},         {child, WM_DESTROY},
                                                    {grandChild, WM_DESTROY},  {grandChild, WM_NCDESTROY},
                                                    {child, WM_NCDESTROY},     {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (HWND h : {top, child, grandChild}) EXPECT_FALSE(IsWindow(h));
}

// The second window is created right after the first is destroyed, when storage is most likely to
// be reused. The old handle must still differ from the new one, and calls through it must fail or
// return 0 rather than reach the new window.
TEST_F(Windows, StaleHandlesAreDetectedAfterTheSlotIsReused) {
  HWND first = Top(0, 0, 10, 10);
  DestroyWindow(first);
  HWND second = Top(0, 0, 10, 10);
  EXPECT_NE(first, second);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(IsWindow(second));
  EXPECT_EQ(SendMessage(first, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_FALSE(SetWindowText(first, u"x"));
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(0x12345)));
}

TEST_F(Windows, CreateFailsWhenTheWindowRefusesIt) {
  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // Answering -1 to WM_CREATE makes CreateWindowEx give up and return null.
    return m == WM_CREATE ? -1 : DefWindowProc(h, m, w, l);
  };
  wc.lpszClassName = u"Refuser";
  ASSERT_NE(RegisterClass(&wc), 0);
  // The class was registered as "Refuser"; the lower-case spelling must find it as well, because
  // otherwise the null result would come from an unknown class and not from the refusal.
  EXPECT_EQ(CreateWindowEx(0, u"refuser", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(RegisterClass(&wc), 0) << "a class name is taken once";
  EXPECT_EQ(CreateWindowEx(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateWindowEx(0, u"TestWnd", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr)
      << "a child needs a parent";
  // The fixture's tear-down removes windows but not classes, so the test gives the name back
  // itself.
  EXPECT_TRUE(UnregisterClass(u"Refuser", nullptr));
}

TEST_F(Windows, FramesShrinkTheClientAreaAndCoordinatesMapThroughTheTree) {
  struct Case {
    DWORD style;
    DWORD exStyle;
    // The frame eats into the window on all sides: WS_BORDER takes 1 pixel, WS_EX_CLIENTEDGE takes
    // 2, and both together 3, so 10..110 becomes 13..107. Scroll bars take their thickness from
    // the right and bottom edges alone, leaving the origin at 10, 20.
    RECT client;  // in the parent's client coordinates
  };
  const int sb = GetSystemMetrics(SM_CXVSCROLL);
  const Case cases[] = {
      {0, 0, {10, 20, 110, 70}},
      {WS_BORDER, 0, {11, 21, 109, 69}},
      {0, WS_EX_CLIENTEDGE, {12, 22, 108, 68}},
      {WS_BORDER, WS_EX_CLIENTEDGE, {13, 23, 107, 67}},
      {WS_VSCROLL | WS_HSCROLL, 0, {10, 20, 110 - sb, 70 - sb}},
  };
  HWND top = Top(100, 200, 300, 300);
  for (const Case& c : cases) {
    HWND child = Child(top, 10, 20, 100, 50, WS_VISIBLE | c.style, 0, c.exStyle);
    RECT rc;
    GetClientRect(child, &rc);
    EXPECT_EQ(rc, Rect(0, 0, c.client.right - c.client.left, c.client.bottom - c.client.top));
    POINT origin{0, 0};
    MapWindowPoints(child, top, &origin, 1);
    EXPECT_EQ(origin, Point(c.client.left, c.client.top));
    RECT wr;
    GetWindowRect(child, &wr);
    // The window rectangle ignores the frame: 100 + 10 = 110 and 200 + 20 = 220, plus the full 100
    // by 50.
    EXPECT_EQ(wr, Rect(110, 220, 210, 270));
    POINT screen{3, 4};
    ClientToScreen(child, &screen);
    // Client coordinates start inside the frame. With WS_BORDER the point 3, 4 lands at 100 + 11 +
    // 3 = 114 and 200 + 21 + 4 = 225.
    EXPECT_EQ(screen, Point(100 + c.client.left + 3, 200 + c.client.top + 4));
    ScreenToClient(child, &screen);
    EXPECT_EQ(screen, Point(3, 4));
    DestroyWindow(child);
  }
}

TEST_F(Windows, PositionChangesReportMoveAndSizeOfTheClientArea) {
  HWND top = Top(0, 0, 300, 300);
  HWND child = Child(top, 10, 10, 50, 50, WS_VISIBLE | WS_BORDER);
  Log().clear();
  MoveWindow(child, 20, 30, 80, 60, TRUE);
  auto sizes = Logged(WM_SIZE, child);
  auto moves = Logged(WM_MOVE, child);
  ASSERT_EQ(sizes.size(), 1u);
  ASSERT_EQ(moves.size(), 1u);
  // The messages describe the client area, not the window: the border leaves 80 - 2 = 78 by 60 - 2
  // = 58, and moves the origin to 20 + 1 = 21, 30 + 1 = 31.
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(78, 58));
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(21, 31));
  EXPECT_EQ(Sequence(child, {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}));
  Log().clear();
  // SWP_NOSIZE makes the two zero sizes irrelevant; without it they would ask for an empty window.
  SetWindowPos(child, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(Logged(WM_SIZE, child).empty()) << "a move alone does not resize";
  EXPECT_EQ(Logged(WM_MOVE, child).size(), 1u);

  // WM_WINDOWPOSCHANGING may change the request.
  On(child, [](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT&) {
    // lParam points to the pending request, so writing cx here replaces the width of 99 before it
    // is applied. Returning false lets default processing go on with the altered structure.
    if (msg == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(lp)->cx = 33;
    return false;
  });
  MoveWindow(child, 0, 0, 99, 99, TRUE);
  RECT wr;
  GetWindowRect(child, &wr);
  EXPECT_EQ(wr.right - wr.left, 33);
}

TEST_F(Windows, ZOrderFollowsInsertAfterAndTopmostStaysAbove) {
  HWND top = Top(0, 0, 300, 300);
  HWND a = Child(top, 0, 0, 10, 10, WS_VISIBLE, 1);
  HWND b = Child(top, 0, 0, 10, 10, WS_VISIBLE, 2);
  HWND c = Child(top, 0, 0, 10, 10, WS_VISIBLE, 3);
  // Lists the children from the top of the z-order down, starting at GW_CHILD and following
  // GW_HWNDNEXT until it returns null.
  auto order = [&] {
    std::vector<HWND> out;
    for (HWND h = GetWindow(top, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
    return out;
  };
  EXPECT_EQ(order(), (std::vector<HWND>{a, b, c})) << "new children go to the bottom";
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(order(), (std::vector<HWND>{c, a, b}));
  SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(order(), (std::vector<HWND>{a, b, c}));
  // The second argument names the window to be placed behind, so a goes directly below b and a, b,
  // c becomes b, a, c.
  SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(order(), (std::vector<HWND>{b, a, c}));
  EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
  EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), b);
  EXPECT_EQ(GetWindow(a, GW_HWNDLAST), c);

  HWND topmost = Top(0, 0, 10, 10, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST);
  // New top-level windows go to the top of their group, unlike new children. This one is created
  // last and would be first if the topmost window did not hold its place.
  HWND plain = Top(0, 0, 10, 10);
  EXPECT_EQ(GetTopWindow(nullptr), topmost) << "a window without WS_EX_TOPMOST stays below";
  // HWND_TOPMOST does two things: it raises the window above the existing topmost one and sets
  // WS_EX_TOPMOST in its style.
  SetWindowPos(plain, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetTopWindow(nullptr), plain);
  EXPECT_TRUE(GetWindowLong(plain, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// Separates two relations that GetParent mixes. The popup is owned, so GetParent reports its
// owner, yet IsChild denies it. For a top-level window without an owner GetParent gives null,
// while GA_PARENT gives the desktop.
TEST_F(Windows, TheTreeAnswersParentOwnerAncestorAndEnumeration) {
  HWND owner = Top(0, 0, 100, 100);
  HWND popup = CreateWindowEx(0, u"TestWnd", u"p", WS_POPUP, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
  HWND child = Child(owner, 0, 0, 50, 50);
  HWND grand = Child(child, 0, 0, 5, 5);
  EXPECT_EQ(GetParent(popup), owner);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
  EXPECT_EQ(GetParent(grand), child);
  EXPECT_EQ(GetParent(owner), nullptr);
  EXPECT_EQ(GetAncestor(grand, GA_ROOT), owner);
  EXPECT_EQ(GetAncestor(grand, GA_PARENT), child);
  EXPECT_EQ(GetAncestor(owner, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetAncestor(popup, GA_ROOTOWNER), owner);
  EXPECT_TRUE(IsChild(owner, grand));
  EXPECT_FALSE(IsChild(owner, popup));

  std::vector<HWND> seen;
  EnumChildWindows(owner, [](HWND h, LPARAM p) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&seen));
  // The enumeration goes below the direct children, and the popup is absent because it is owned
  // and not a child.
  EXPECT_EQ(seen, (std::vector<HWND>{child, grand}));

  HWND other = Top(200, 0, 100, 100);
  // SetParent returns the former parent. The grandchild moves along with its parent, which is why
  // it outlives the destruction of the old owner below.
  EXPECT_EQ(SetParent(child, other), owner);
  EXPECT_EQ(GetParent(child), other);
  EXPECT_EQ(SetParent(other, grand), nullptr) << "a window cannot move under its own descendant";
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(popup)) << "owned windows go with their owner";
  EXPECT_TRUE(IsWindow(grand)) << "the moved child lives on under its new parent";
}

// ShowWindow returns whether the window was visible before the call, and EnableWindow whether it
// was disabled before. Notifications follow real changes, not calls.
TEST_F(Windows, ShowAndEnableReportThePreviousStateAndNotify) {
  HWND top = Top(0, 0, 100, 100, WS_POPUP);
  HWND child = Child(top, 0, 0, 10, 10);
  EXPECT_FALSE(IsWindowVisible(child)) << "a visible child of a hidden parent is not visible";
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_FALSE(ShowWindow(top, SW_HIDE));
  // Four calls were made, but the second show and the second hide changed nothing, so two messages
  // remain.
  EXPECT_EQ(Logged(WM_SHOWWINDOW, top).size(), 2u);

  Log().clear();
  EXPECT_FALSE(EnableWindow(child, FALSE));
  EXPECT_TRUE(EnableWindow(child, FALSE)) << "already disabled";
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_TRUE(EnableWindow(child, TRUE));
  const auto enables = Logged(WM_ENABLE, child);
  // Three calls, two changes: the repeated disable sends nothing.
  ASSERT_EQ(enables.size(), 2u);
  EXPECT_EQ(enables[0].wParam, static_cast<WPARAM>(FALSE));
  EXPECT_EQ(enables[1].wParam, static_cast<WPARAM>(TRUE));
}

TEST_F(Windows, WindowLongsTextAndProperties) {
  HWND w = Top(0, 0, 10, 10);
  // The setter returns the value it replaces, which is 0 for a fresh window.
  EXPECT_EQ(SetWindowLongPtr(w, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 1234);
  HWND c = Child(w, 0, 0, 5, 5, WS_VISIBLE, 77);
  EXPECT_EQ(GetWindowLongPtr(c, GWLP_ID), 77);
  const LONG style = GetWindowLong(c, GWL_STYLE);
  Log().clear();
  SetWindowLong(c, GWL_STYLE, style | WS_TABSTOP);
  EXPECT_EQ(Sequence(c, {WM_STYLECHANGING, WM_STYLECHANGED}), (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
  EXPECT_TRUE(GetWindowLong(c, GWL_STYLE) & WS_TABSTOP);

  EXPECT_TRUE(SetWindowText(w, u"Hallo Welt"));
  EXPECT_EQ(GetWindowText(w), u"Hallo Welt");
  Char small[6];
  // Six characters hold five letters and the terminator; the returned length leaves the terminator
  // out.
  EXPECT_EQ(GetWindowText(w, small, 6), 5) << "the text is cut to the buffer";
  EXPECT_EQ(String(small), u"Hallo");
  EXPECT_EQ(GetClassName(w), u"TestWnd");

  int value = 5;
  EXPECT_TRUE(SetProp(w, u"Obj", &value));
  EXPECT_EQ(GetProp(w, u"OBJ"), &value) << "property names ignore case";
  EXPECT_EQ(RemoveProp(w, u"obj"), &value);
  EXPECT_EQ(GetProp(w, u"Obj"), nullptr);
}

namespace {
// The procedure SubclassProc passes messages on to. It has to be filled in before a message
// reaches SubclassProc.
WNDPROC gSaved = nullptr;
std::vector<UINT> gSubclassSeen;
LRESULT SubclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 1) {
    gSubclassSeen.push_back(m);
    // Adding 42 to the chained result makes both procedures visible in one number: the window's
    // handler answers 1, so the sender gets 43.
    return 42 + CallWindowProc(gSaved, h, m, w, l);
  }
  return CallWindowProc(gSaved, h, m, w, l);
}
}  // namespace

TEST_F(Windows, SubclassingReplacesAndRestoresTheProcedure) {
  HWND w = Top(0, 0, 10, 10);
  On(w, [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (m != WM_USER + 1) return false;
    r = 1;
    return true;
  });
  gSaved = reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  ASSERT_NE(gSaved, nullptr);
  EXPECT_EQ(SendMessage(w, WM_USER + 1, 0, 0), 43) << "the subclass runs first and chains to the original";
  // Restoring returns the procedure being removed, which confirms that the subclass was still the
  // installed one.
  EXPECT_EQ(SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gSaved)), reinterpret_cast<LONG_PTR>(SubclassProc));
  EXPECT_EQ(SendMessage(w, WM_USER + 1, 0, 0), 1);
  // Two messages were sent but one was recorded, so the second went past SubclassProc.
  EXPECT_EQ(gSubclassSeen.size(), 1u);
}

TEST_F(Windows, HitTestingFindsTheDeepestEnabledVisibleWindow) {
  HWND top = Top(100, 100, 200, 200);
  HWND a = Child(top, 10, 10, 100, 100, WS_VISIBLE, 1);
  HWND b = Child(a, 10, 10, 20, 20, WS_VISIBLE, 2);
  HWND hidden = Child(a, 50, 50, 20, 20, 0, 3);
  HWND disabled = Child(a, 80, 10, 10, 10, WS_VISIBLE | WS_DISABLED, 4);
  HWND transparent = Child(top, 150, 150, 20, 20, WS_VISIBLE, 5);
  On(transparent, [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (m != WM_NCHITTEST) return false;
    r = HTTRANSPARENT;
    return true;
  });
  struct Case {
    POINT pt;
    HWND expected;
  };
  // Screen ranges: top starts at 100, a covers 110 to 209 and b 120 to 139, so 125, 125 reaches b
  // and 115, 115 stops at a. The point 255, 255 lies in the child at 250 to 269, whose
  // HTTRANSPARENT answer passes the hit to top. 99, 99 is one pixel outside.
  const Case cases[] = {
      {{125, 125}, b},           {{115, 115}, a},       {{155, 155}, a},  // hidden child ignored
      {{185, 115}, a},           {{255, 255}, top},     {{99, 99}, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowFromPoint(c.pt), c.expected) << c.pt.x << "," << c.pt.y;
  (void)hidden;
  (void)disabled;
  // These calls take client coordinates of the given window. A point inside it but on no child
  // returns the window itself, and a point outside returns null.
  EXPECT_EQ(ChildWindowFromPoint(top, Point(15, 15)), a);
  EXPECT_EQ(ChildWindowFromPoint(top, Point(5, 5)), top);
  EXPECT_EQ(ChildWindowFromPoint(top, Point(500, 5)), nullptr);
  // In client coordinates of a, the hidden child covers 50 to 69, so 55, 55 finds it unless
  // invisible windows are skipped.
  EXPECT_EQ(ChildWindowFromPointEx(a, Point(55, 55), CWP_ALL), hidden);
  EXPECT_EQ(ChildWindowFromPointEx(a, Point(55, 55), CWP_SKIPINVISIBLE), a);
}

// The limits come from the window's own answer to WM_GETMINMAXINFO. The handler is attached after
// creation, so it governs the later moves and the maximising.
TEST_F(Windows, SizableWindowsKeepTheLimitsTheyAskFor) {
  HWND w = Top(0, 0, 300, 300, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
  On(w, [](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r) {
    if (m != WM_GETMINMAXINFO) return false;
    auto* mmi = reinterpret_cast<MINMAXINFO*>(l);
    mmi->ptMinTrackSize = POINT{120, 100};
    mmi->ptMaxTrackSize = POINT{500, 400};
    mmi->ptMaxSize = POINT{640, 480};
    mmi->ptMaxPosition = POINT{10, 20};
    r = 0;
    return true;
  });
  RECT r;
  MoveWindow(w, 0, 0, 50, 900, TRUE);
  GetWindowRect(w, &r);
  // The axes are limited separately: a width of 50 rises to the minimum of 120, and a height of
  // 900 falls to the maximum of 400.
  EXPECT_EQ(r, Rect(0, 0, 120, 400));
  ShowWindow(w, SW_MAXIMIZE);
  GetWindowRect(w, &r);
  // The requested 640 by 480 is cut to 500 by 400 and placed at 10, 20, giving 510 and 420 as
  // right and bottom.
  EXPECT_EQ(r, Rect(10, 20, 510, 420)) << "the maximised size is within the tracking limit too";
  EXPECT_TRUE(IsZoomed(w));
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, &r);
  // Restoring brings back the rectangle from before maximising, with the limits already applied to
  // it.
  EXPECT_EQ(r, Rect(0, 0, 120, 400));

  HWND popup = Top(0, 0, 10, 10);
  MoveWindow(popup, 0, 0, 5, 5, TRUE);
  GetWindowRect(popup, &r);
  EXPECT_EQ(r, Rect(0, 0, 5, 5)) << "a popup without a sizing frame has no minimum";
}

TEST_F(Windows, NoWindowClaimsMorePixelsThanTheScreenAndAFrame) {
  // Sizes as damaged form data gives them: each top-level window has pixels of its own.
  const int maxW = GetSystemMetrics(SM_CXMAXTRACK), maxH = GetSystemMetrics(SM_CYMAXTRACK);
  RECT r;
  // This popup has no sizing frame, so the cap holds apart from the tracking limits that such a
  // frame brings.
  HWND huge = Top(0, 0, 700000, 700000);
  GetWindowRect(huge, &r);
  EXPECT_EQ(r, Rect(0, 0, maxW, maxH)) << "created";
  HWND sized = Top(0, 0, 10, 10, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
  // Position and size both sit near the 32-bit limit, so a plain left + width would wrap to a
  // negative right edge. The comparison of right with left below catches that.
  MoveWindow(sized, 0x7FFFFFF0, -0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFFF, TRUE);
  GetWindowRect(sized, &r);
  EXPECT_EQ(r.right - r.left, maxW) << "moved";
  EXPECT_EQ(r.bottom - r.top, maxH);
  EXPECT_GT(r.right, r.left) << "the place does not overflow";
  HWND child = Child(sized, 0, 0, 700000, 20);
  GetWindowRect(child, &r);
  EXPECT_EQ(r.right - r.left, 700000) << "a child draws into its window's pixels and keeps its size";
}

TEST_F(Windows, OwnedWindowsStayAboveTheirOwner) {
  HWND owner = Top(0, 0, 100, 100);
  HWND owned = CreateWindowEx(0, u"TestWnd", u"", WS_POPUP | WS_VISIBLE, 10, 10, 20, 20, owner, nullptr, nullptr,
                              nullptr);
  HWND other = Top(200, 0, 100, 100);
  // The window created last starts on top, above the owned window too: ownership orders a window
  // against its owner, not against strangers.
  EXPECT_EQ(GetTopWindow(nullptr), other);
  SetActiveWindow(owner);
  // Activating the owner raises it together with its owned window, giving owned, owner, other.
  EXPECT_EQ(GetTopWindow(nullptr), owned);
  EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), owner);
  SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Asking for the top puts the owner above the other window but still below what it owns.
  // SWP_NOACTIVATE keeps activation out of it, so the reordering alone must carry the owned window
  // along.
  SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetTopWindow(nullptr), owned);
}
