/*
 * Checks how windows are painted by creating small ones, pumping messages and then reading back
 * their pixels or the recorded WM_PAINT rectangles. Most tests install a handler that fills the
 * client area with one colour, so the colour of a pixel tells which window painted it last. Tests
 * that count later paints first pump away the one caused by creation, clear their record, and then
 * invalidate. The last test needs no windows: it compares two ways of cutting rectangles out of a
 * region.
 */
#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "platform/win/WindowInternal.h"
#include "tests/platform/win/WinTestSupport.h"

using Painting = WinTest;

namespace {
// Paints the client area with a solid colour on WM_PAINT and records rcPaint.
WinTest::THandler FillOnPaint(COLORREF color, std::vector<RECT>* painted = nullptr) {
  // The vector is held by pointer, so it has to outlive the handler's use.
  return [color, painted](HWND h, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    if (msg != WM_PAINT) return false;
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region; without it WM_PAINT would keep coming and the
    // message loop would not run dry.
    HDC dc = BeginPaint(h, &ps);
    if (painted) painted->push_back(ps.rcPaint);
    RECT rc;
    GetClientRect(h, &rc);
    HBRUSH brush = CreateSolidBrush(color);
    // The whole client area is filled even when rcPaint is small. The paint context is clipped to
    // the update region, so pixels outside it keep their colour.
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    EndPaint(h, &ps);
    r = 0;
    return true;
  };
}
}  // namespace

TEST_F(Painting, InvalidationCollectsIntoOnePaintAndValidationCancelsIt) {
  HWND w = Top(0, 0, 100, 100);
  std::vector<RECT> painted;
  On(w, FillOnPaint(RGB(255, 0, 0), &painted));
  // Lets the paint caused by creation happen now, so the counts that follow belong to the
  // invalidations alone.
  Pump();
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0], Rect(0, 0, 100, 100)) << "a new window paints whole";
  EXPECT_EQ(WindowPixel(w, 50, 50), kColorRed);

  painted.clear();
  RECT a = Rect(10, 10, 20, 20), b = Rect(30, 30, 40, 40);
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  RECT update;
  EXPECT_TRUE(GetUpdateRect(w, &update, FALSE));
  // The update rectangle is the bounding box of the collected region, so two separate squares of
  // 10 x 10 report as one of 30 x 30.
  EXPECT_EQ(update, Rect(10, 10, 40, 40));
  Pump();
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0], Rect(10, 10, 40, 40));

  painted.clear();
  InvalidateRect(w, &a, FALSE);
  // A null rectangle validates the whole client area, which removes the pending paint before the
  // pump could deliver it.
  ValidateRect(w, nullptr);
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
  Pump();
  EXPECT_TRUE(painted.empty());

  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
  EXPECT_EQ(painted.size(), 1u) << "UpdateWindow paints at once";
  MSG msg;
  // The paint above has validated the window, so no second WM_PAINT may be waiting.
  EXPECT_FALSE(PeekMessage(&msg, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(Painting, EraseUsesTheClassBrushAndOnlyTheUpdateRegionIsTouched) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  // A class background may be a system colour index plus one in place of a brush handle; the added
  // one keeps index 0 apart from having no brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = u"FaceWnd";
  RegisterClass(&wc);
  HWND w = CreateWindowEx(0, u"FaceWnd", u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  Pump();
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // A COLORREF holds red in its low byte, while the window's pixels hold it in bits 16 to 23 under
  // an opaque alpha. RGB(255, 0, 0) is 0x000000FF as a COLORREF and 0xFFFF0000 as a pixel.
  const std::uint32_t facePixel = 0xFF000000u | (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
  EXPECT_EQ(WindowPixel(w, 25, 25), facePixel);

  // Paint a red square, then erase only part of it.
  HDC dc = GetDC(w);
  RECT all = Rect(0, 0, 50, 50);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  DeleteObject(red);
  ReleaseDC(w, dc);
  RECT part = Rect(0, 0, 10, 10);
  // TRUE requests the erase; the class has DefWindowProc as its procedure, so the class brush is
  // what fills the square.
  InvalidateRect(w, &part, TRUE);
  Pump();
  EXPECT_EQ(WindowPixel(w, 5, 5), facePixel);
  EXPECT_EQ(WindowPixel(w, 15, 15), kColorRed) << "outside the update region the pixels stay";
  // The window goes before its class, since a class with a living window cannot be unregistered.
  DestroyWindow(w);
  UnregisterClass(u"FaceWnd", nullptr);
}

TEST_F(Painting, ChildrenPaintOverTheParentAndClipChildrenProtectsThem) {
  for (DWORD parentStyle : {DWORD{0}, WS_CLIPCHILDREN}) {
    HWND top = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE | parentStyle);
    HWND child = Child(top, 10, 10, 20, 20);
    std::vector<HWND> order;
    // Notes the window and then passes the message on to its own copy of the fill handler, so the
    // order of painting and the colours are tested together.
    On(top, [&order, f = FillOnPaint(RGB(0, 0, 255))](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r) {
      if (m == WM_PAINT) order.push_back(h);
      return f(h, m, w, l, r);
    });
    On(child, [&order, f = FillOnPaint(RGB(255, 0, 0))](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r) {
      if (m == WM_PAINT) order.push_back(h);
      return f(h, m, w, l, r);
    });
    Pump();
    EXPECT_EQ(order, (std::vector<HWND>{top, child})) << "the parent first";
    EXPECT_EQ(WindowPixel(top, 15, 15), kColorRed);
    EXPECT_EQ(WindowPixel(top, 50, 50), 0xFF0000FFu);
    order.clear();
    InvalidateRect(top, nullptr, FALSE);
    Pump();
    EXPECT_EQ(WindowPixel(top, 15, 15), kColorRed);
    // Only the parent is invalidated here. Without WS_CLIPCHILDREN its fill covers the child,
    // which then has to paint again; with it the child's pixels are cut out of the parent's
    // drawing and stay valid.
    const std::vector<HWND> expected =
        (parentStyle & WS_CLIPCHILDREN) ? std::vector<HWND>{top} : std::vector<HWND>{top, child};
    EXPECT_EQ(order, expected) << "with WS_CLIPCHILDREN the child is not touched, else it is painted again on top";
    DestroyWindow(top);
  }
}

TEST_F(Painting, OverlappingSiblingsClipEachOther) {
  HWND top = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
  // The two squares share the area from 25 to 50 in both directions. The one created first is the
  // upper one.
  HWND above = Child(top, 0, 0, 50, 50, WS_VISIBLE | WS_CLIPSIBLINGS, 1);
  HWND below = Child(top, 25, 25, 50, 50, WS_VISIBLE | WS_CLIPSIBLINGS, 2);
  On(above, FillOnPaint(RGB(255, 0, 0)));
  On(below, FillOnPaint(RGB(0, 255, 0)));
  Pump();
  // Only the lower sibling repaints, so a missing clip would turn (30, 30) green.
  InvalidateRect(below, nullptr, FALSE);
  Pump();
  EXPECT_EQ(WindowPixel(top, 30, 30), kColorRed) << "the lower sibling does not paint over the upper one";
  // (60, 60) belongs to the lower sibling alone, which shows that it did paint.
  EXPECT_EQ(WindowPixel(top, 60, 60), 0xFF00FF00u);
}

TEST_F(Painting, ATransparentChildLetsItsParentPaintBeneathIt) {
  HWND top = Top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
  HWND glass = Child(top, 10, 10, 40, 40, WS_VISIBLE, 1, WS_EX_TRANSPARENT);
  HWND solid = Child(top, 60, 10, 30, 30, WS_VISIBLE, 2);
  On(top, FillOnPaint(RGB(0, 0, 255)));
  On(glass, [](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {  // draws nothing of its own
    // Claims the erase as done, so no background brush is painted over what the parent drew.
    if (m == WM_ERASEBKGND) {
      r = 1;
      return true;
    }
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    // Paints nothing, yet the pair is still needed to validate the window and end its paint
    // messages.
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    r = 0;
    return true;
  });
  Pump();
  (void)glass;
  (void)solid;
  // (20, 20) lies in the transparent child and (70, 20) in the solid one. The parent clips its
  // children, so its blue may show through the first but not through the second.
  EXPECT_EQ(WindowPixel(top, 20, 20), 0xFF0000FFu) << "the parent painted beneath the transparent child";
  EXPECT_NE(WindowPixel(top, 70, 20), 0xFF0000FFu) << "but not beneath the solid one";
}

TEST_F(Painting, TheNonClientAreaIsDrawnAndTheWindowDcReachesIt) {
  HWND top = Top(0, 0, 100, 100);
  HWND framed = Child(top, 10, 10, 40, 40, WS_VISIBLE | WS_BORDER);
  On(framed, FillOnPaint(RGB(255, 0, 0)));
  Pump();
  const TSurface window = CaptureWindow(framed, false);
  // The capture covers the whole window, border included, so column 0 is border and column 1 is
  // the first client pixel.
  ASSERT_EQ(window.width, 40);
  EXPECT_EQ(window.Row(20)[0], 0xFF000000u) << "the border is black";
  EXPECT_EQ(window.Row(20)[1], kColorRed);
  HDC dc = GetWindowDC(framed);
  // A window context has its origin at the window's corner, so (0, 0) is a border pixel.
  SetPixel(dc, 0, 0, RGB(0, 255, 0));
  ReleaseDC(framed, dc);
  EXPECT_EQ(CaptureWindow(framed, false).Row(0)[0], 0xFF00FF00u);
  dc = GetDC(framed);
  // With a border one pixel wide, client (-1, -1) is the same pixel as window (0, 0). It must
  // still be green afterwards.
  SetPixel(dc, -1, -1, RGB(0, 0, 255));  // outside the client area: clipped
  ReleaseDC(framed, dc);
  EXPECT_EQ(CaptureWindow(framed, false).Row(0)[0], 0xFF00FF00u);
}

TEST_F(Painting, ScrollingMovesPixelsAndInvalidatesWhatIsUncovered) {
  HWND w = Top(0, 0, 40, 40);
  Pump();
  HDC dc = GetDC(w);
  // Draws a red column at x = 5, which the scroll by 10 should carry to x = 15.
  for (int y = 0; y < 40; ++y) SetPixel(dc, 5, y, RGB(255, 0, 0));
  ReleaseDC(w, dc);
  // Clears any pending update, so the region read at the end comes from the scroll alone.
  ValidateRect(w, nullptr);
  RECT uncovered;
  // Content moves 10 pixels to the right, which uncovers the strip from 0 to 10 over the full
  // height; SW_INVALIDATE adds that strip to the update region.
  const int type = ScrollWindowEx(w, 10, 0, nullptr, nullptr, nullptr, &uncovered, SW_INVALIDATE);
  EXPECT_EQ(type, SIMPLEREGION);
  EXPECT_EQ(uncovered, Rect(0, 0, 10, 40));
  EXPECT_EQ(WindowPixel(w, 15, 20), kColorRed);
  RECT update;
  GetUpdateRect(w, &update, FALSE);
  EXPECT_EQ(update, Rect(0, 0, 10, 40));
}

TEST_F(Painting, RedrawOffHoldsPaintingBack) {
  HWND top = Top(0, 0, 50, 50);
  std::vector<RECT> painted;
  On(top, FillOnPaint(RGB(1, 2, 3), &painted));
  Pump();
  painted.clear();
  // While redraw is off, the invalidation below must not lead to a paint.
  SendMessage(top, WM_SETREDRAW, FALSE, 0);
  InvalidateRect(top, nullptr, TRUE);
  Pump();
  EXPECT_TRUE(painted.empty());
  SendMessage(top, WM_SETREDRAW, TRUE, 0);
  // Invalidates again and paints at once through RDW_UPDATENOW, so the count is checked without
  // another pump.
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  EXPECT_EQ(painted.size(), 1u);
}

// A window is shown before its pixels exist: contexts taken to measure text
// (as controls do while a form is shown) make none; the first drawing, or the
// first paint, makes them white under what it draws.
TEST_F(Painting, AShownWindowGetsItsPixelsWhenFirstDrawn) {
  // There is deliberately no pump here: a paint would create the surface whose absence is checked
  // next.
  HWND w = Top(0, 0, 100, 60);
  const orv::detail::Wnd* wnd = orv::detail::Lookup(w);
  ASSERT_NE(wnd, nullptr);
  EXPECT_FALSE(wnd->surface) << "shown, not painted yet";

  HDC dc = GetDC(w);
  SIZE extent{};
  EXPECT_TRUE(GetTextExtentPoint32W(dc, u"Zażółć", 6, &extent));
  EXPECT_GT(extent.cx, 0);
  RECT client{};
  GetClipBox(dc, &client);
  EXPECT_EQ(client, Rect(0, 0, 100, 60)) << "the context knows its window's size without pixels";
  ReleaseDC(w, dc);
  EXPECT_FALSE(wnd->surface) << "measuring made pixels";

  dc = GetDC(w);
  const RECT corner = Rect(0, 0, 10, 10);
  // The brush is kept for the later fills and deleted at the end of the test.
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &corner, red);
  ReleaseDC(w, dc);
  ASSERT_TRUE(wnd->surface);
  EXPECT_EQ(WindowPixel(w, 5, 5), kColorRed);
  // Lies outside the red corner, so it shows the white that a new surface starts with.
  EXPECT_EQ(WindowPixel(w, 50, 30), kColorWhite);

  // The paint due since the window was shown is still pending, so a handler installed only now
  // receives it.
  On(w, FillOnPaint(RGB(0, 0, 255)));
  Pump();
  EXPECT_EQ(WindowPixel(w, 5, 5), 0xFF0000FFu) << "the first paint follows the showing";

  // A context taken before the window was resized draws into its new pixels,
  // clipped to their size.
  dc = GetDC(w);
  // The context was taken at 100 x 60 and the window is now 30 x 20. The fill below uses the old
  // size, so it has to be cut to the new surface.
  SetWindowPos(w, nullptr, 0, 0, 30, 20, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT whole = Rect(0, 0, 100, 60);
  FillRect(dc, &whole, red);
  EXPECT_EQ(WindowPixel(w, 25, 15), kColorRed);
  // The same context is used again after the window has grown, this time with no repaint
  // requested.
  SetWindowPos(w, nullptr, 0, 0, 120, 80, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  SetPixel(dc, 10, 10, RGB(0, 0, 255));
  EXPECT_EQ(WindowPixel(w, 10, 10), 0xFF0000FFu);
  ReleaseDC(w, dc);

  // A context whose window went before it drew draws nowhere (and reaches
  // no freed window).
  HWND gone = Top(0, 0, 40, 40);
  dc = GetDC(gone);
  DestroyWindow(gone);
  FillRect(dc, &corner, red);
  // CLR_INVALID means the context has no pixel there, so the fill before it had nowhere to go.
  EXPECT_EQ(GetPixel(dc, 5, 5), CLR_INVALID);
  ReleaseDC(gone, dc);

  // So does one taken on a window not painted yet that became another's child.
  HWND adopted = Top(0, 0, 40, 40);
  dc = GetDC(adopted);
  // A child draws into its top-level window's pixels, so a context taken while the window stood
  // alone no longer has a target.
  SetParent(adopted, w);
  FillRect(dc, &corner, red);
  EXPECT_EQ(GetPixel(dc, 5, 5), CLR_INVALID);
  ReleaseDC(adopted, dc);
  DeleteObject(red);
}

TEST_F(Painting, WindowsCanBeSavedAsPng) {
  HWND w = Top(0, 0, 30, 20);
  On(w, FillOnPaint(RGB(255, 0, 0)));
  Pump();
  const std::string path = ::testing::TempDir() + "/win_shot.png";
  SaveWindowToPng(w, path);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char sig[8] = {};
  EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
  std::fclose(f);
  // A PNG file starts with the byte 0x89 followed by the letters PNG, so the P is at index 1.
  EXPECT_EQ(sig[1], 'P');
  std::remove(path.c_str());
}

TEST_F(Painting, ResizingRepaintsTheWholeWindowOnlyWithTheRedrawClassStyles) {
  struct Case {
    UINT classStyle;
    int newWidth;
    int newHeight;
    RECT expectedPaint;
  };
  // The child starts at 50 x 50. Growing to 80 x 50 uncovers the strip from x = 50 to 80, and a
  // class style for the direction that changed widens this to the whole client area.
  const Case cases[] = {
      {0, 80, 50, {50, 0, 80, 50}},                       // wider: only the new strip
      {0, 50, 70, {0, 50, 50, 70}},                       // taller
      {CS_HREDRAW, 80, 50, {0, 0, 80, 50}},               // wider with CS_HREDRAW: all
      {CS_HREDRAW, 50, 70, {0, 50, 50, 70}},              // taller with CS_HREDRAW only: the strip
      {CS_VREDRAW, 50, 70, {0, 0, 50, 70}},
  };
  for (const Case& c : cases) {
    WNDCLASS wc{};
    wc.style = c.classStyle;
    // A window procedure is a plain function pointer, so the lambda can capture nothing and
    // reports through the static log instead.
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      WinTest::Log().push_back(TLoggedMessage{h, m, w, l});
      if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        // The paint rectangle travels in two made-up messages, since an LPARAM has room for one
        // corner. {50, 0, 80, 50} is logged as (80, 50) under WM_USER and (50, 0) under WM_USER +
        // 1.
        WinTest::Log().push_back(TLoggedMessage{h, WM_USER, 0, MAKELPARAM(ps.rcPaint.right, ps.rcPaint.bottom)});
        WinTest::Log().push_back(TLoggedMessage{h, WM_USER + 1, 0, MAKELPARAM(ps.rcPaint.left, ps.rcPaint.top)});
        EndPaint(h, &ps);
        return 0;
      }
      return DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = u"RedrawWnd";
    // The redraw styles belong to the class and not to the window, so each case registers the
    // class anew and unregisters it at the end.
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND top = Top(0, 0, 200, 200);
    HWND child = CreateWindowEx(0, u"RedrawWnd", u"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top, nullptr, nullptr,
                                nullptr);
    Pump();
    // Drops the paint of the new window, leaving what the resize causes.
    Log().clear();
    SetWindowPos(child, nullptr, 0, 0, c.newWidth, c.newHeight, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    const auto br = Logged(WM_USER, child);
    const auto tl = Logged(WM_USER + 1, child);
    // Asserted before the entries are indexed. The two messages are logged together, so one count
    // covers both.
    ASSERT_EQ(br.size(), 1u) << c.classStyle;
    const RECT painted{GET_X_LPARAM(tl[0].lParam), GET_Y_LPARAM(tl[0].lParam), GET_X_LPARAM(br[0].lParam),
                       GET_Y_LPARAM(br[0].lParam)};
    EXPECT_EQ(painted, c.expectedPaint) << c.classStyle << " " << c.newWidth << "x" << c.newHeight;
    DestroyWindow(top);
    UnregisterClass(u"RedrawWnd", nullptr);
  }
}

namespace {
// The pixels of a 40 x 40 field a rectangle list covers, each counted.
std::vector<int> Coverage(const std::vector<RECT>& rects) {
  // Counts how often each pixel is covered, so rectangles that overlap show up as 2 and not just
  // as covered. Parts outside the field are cut off.
  std::vector<int> cells(40 * 40, 0);
  for (const RECT& r : rects)
    for (int y = std::max<int>(0, r.top); y < std::min<int>(40, r.bottom); ++y)
      for (int x = std::max<int>(0, r.left); x < std::min<int>(40, r.right); ++x) ++cells[y * 40 + x];
  return cells;
}
}  // namespace

// Taking many windows away at once (a parent clipping its children) leaves
// the pixels one Subtract after another leaves, each covered once.
TEST(RectRegionSubtractAll, LeavesWhatSubtractingOneByOneLeaves) {
  struct Case {
    const char* name;
    std::vector<RECT> start;
    std::vector<RECT> holes;
  };
  std::vector<Case> cases = {
      {"no holes", {Rect(0, 0, 30, 30)}, {}},
      {"holes outside or empty", {Rect(5, 5, 30, 30)}, {Rect(30, 0, 40, 40), Rect(0, 0, 5, 5), Rect(10, 10, 10, 20)}},
      {"one hole covers all", {Rect(5, 5, 30, 30)}, {Rect(0, 0, 40, 40)}},
      {"a hole in the middle", {Rect(0, 0, 30, 30)}, {Rect(10, 10, 20, 20)}},
      {"holes at the edges", {Rect(0, 0, 30, 30)}, {Rect(0, 0, 30, 3), Rect(0, 27, 30, 30), Rect(0, 0, 2, 30)}},
      {"overlapping holes", {Rect(0, 0, 30, 30)}, {Rect(5, 5, 15, 15), Rect(10, 10, 25, 25), Rect(12, 0, 14, 40)}},
      {"a grid of children", {Rect(0, 0, 40, 40)},
       {Rect(2, 2, 12, 10), Rect(14, 2, 24, 10), Rect(26, 2, 36, 10), Rect(2, 12, 12, 20), Rect(14, 12, 24, 20),
        Rect(26, 12, 36, 20), Rect(2, 22, 12, 38), Rect(26, 22, 36, 38)}},
      {"several rectangles to cut", {Rect(0, 0, 20, 10), Rect(0, 10, 40, 20), Rect(25, 25, 35, 35)},
       {Rect(5, 5, 30, 15), Rect(30, 30, 40, 40)}},
  };
  // And some drawn at random (a fixed seed: the same cases every run).
  unsigned seed = 12345;
  // A linear congruential generator giving 0 to n - 1. It takes the upper half of the seed because
  // the low bits of such a generator repeat quickly; unsigned overflow wraps by definition.
  const auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
  };
  for (int i = 0; i < 40; ++i) {
    Case c{"random", {}, {}};
    for (int k = 0, n = 1 + next(3); k < n; ++k) {
      const int x = next(35), y = next(35);
      // The extra 1 makes the rectangle non-empty, and the limit keeps it in the field: x = 34
      // gives a right edge from 35 to 40.
      c.start.push_back(Rect(x, y, x + 1 + next(40 - x), y + 1 + next(40 - y)));
    }
    for (int k = 0, n = next(12); k < n; ++k) {
      const int x = next(40), y = next(40);
      // No 1 is added here, so a hole may have no width or height, which both ways of subtracting
      // have to accept.
      c.holes.push_back(Rect(x, y, x + next(41 - x), y + next(41 - y)));
    }
    cases.push_back(c);
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Both regions are built by the same calls, so a difference can come only from the
    // subtraction.
    orv::detail::RectRegion oneByOne, atOnce;
    for (const RECT& r : c.start) {
      oneByOne.Add(r);
      atOnce.Add(r);
    }
    for (const RECT& h : c.holes) oneByOne.Subtract(h);
    atOnce.SubtractAll(c.holes);
    // Pixels are compared and not the rectangle lists, as the two ways may cut the same area into
    // different pieces.
    EXPECT_EQ(Coverage(atOnce.Rects()), Coverage(oneByOne.Rects())) << c.name << " (case " << i << ")";
    for (const RECT& r : atOnce.Rects()) EXPECT_FALSE(orv::detail::RectEmpty(r)) << c.name << " (case " << i << ")";
  }
}
