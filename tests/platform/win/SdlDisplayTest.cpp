// The SDL display back end on a virtual X server: a window appears, its
// pixels reach the screen, and device input reaches the window.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/win/DisplayBackend.h"
#include "platform/win/DisplayPreload.h"
#include "tests/platform/win/WinTestSupport.h"

#ifdef ORV_HAVE_XTEST
#include <X11/keysym.h>

#include <vector>

#include "tests/support/VirtualDisplay.h"
#include "tests/support/Services.h"

namespace {

class SdlDisplay : public WinTest {
 protected:
  void SetUp() override {
    if (XvfbPath().empty()) ORV_SKIP_WITHOUT_TOOL() << "Xvfb is not installed: the SDL back end is not tested";
    WinTest::SetUp();
  }
};

TEST_F(SdlDisplay, AWindowAppearsShowsItsPixelsAndGetsInput) {
  RunOnSdlDisplay([&](TXUser& user) {
    EXPECT_STREQ(DisplayBackend().Name(), "sdl");
    HWND w = Top(100, 100, 200, 150);
    On(w, [](HWND h, UINT msg, WPARAM, LPARAM, LRESULT& r) {
      if (msg != WM_PAINT) return false;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(dc, &rc, red);
      DeleteObject(red);
      EndPaint(h, &ps);
      r = 0;
      return true;
    });
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(150, 150) == 0xFF0000u; })) << "the window's pixels reached the screen";

    user.MoveTo(160, 170);
    ASSERT_TRUE(PumpUntil([&] { return !Logged(WM_MOUSEMOVE, w).empty(); })) << "the pointer reached the window";
    user.Click(160, 170);
    ASSERT_TRUE(PumpUntil([&] { return !Logged(WM_LBUTTONUP, w).empty(); })) << "the click reached the window";
    const auto down = Logged(WM_LBUTTONDOWN, w);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 60);
    EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 70);

    SetFocus(w);
    user.Type("a");
    ASSERT_TRUE(PumpUntil([&] { return !Logged(WM_CHAR, w).empty(); })) << "the key reached the focused window";
    EXPECT_EQ(Logged(WM_KEYDOWN, w).front().wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(Logged(WM_CHAR, w).size(), 1u) << "one character: from the text event, not also from the key";
    EXPECT_EQ(Logged(WM_CHAR, w).front().wParam, static_cast<WPARAM>(u'a'));

    DestroyWindow(w);
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(150, 150) != 0xFF0000u; })) << "the window is gone from the screen";
  });
}

// As the wizard starts: SDL opens the display on a thread of its own while
// the window manager starts and windows are made. A window made meanwhile
// is sized against the X screen, shows once it is shown and gets one
// character per key (the back end's way of typing is taken over with it).
TEST_F(SdlDisplay, AWindowMadeWhileSdlStillOpensShowsAndTakesInput) {
  RunOnSdlDisplay([&](TXUser& user) {
    // The wizard runs with no back end asked for; the test run asks for the
    // headless one (this is a child process of its own).
    unsetenv("ORV_BACKEND");
    StopUnits();
    BeginSdlBackendPreparation();
    std::jthread opening(PrepareSdlBackend);  // joined also where a check ends the scenario
    StartUnits();
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      Log().push_back(TLoggedMessage{h, msg, wp, lp});
      return DefWindowProc(h, msg, wp, lp);
    };
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = u"Opening";
    ASSERT_NE(RegisterClass(&wc), 0);
    const HWND w = CreateWindowEx(0, u"Opening", u"opening", WS_POPUP, 100, 100, 200, 150, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);

    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    EXPECT_STREQ(DisplayBackend().Name(), "sdl");
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(150, 150) == 0xFFFFFFu; })) << "the window reached the screen";
    user.Click(160, 170);
    ASSERT_TRUE(PumpUntil([&] { return !Logged(WM_LBUTTONUP, w).empty(); })) << "the click reached the window";
    SetFocus(w);
    user.Type("a");
    ASSERT_TRUE(PumpUntil([&] { return !Logged(WM_CHAR, w).empty(); })) << "the key reached the window";
    EXPECT_EQ(Logged(WM_CHAR, w).size(), 1u) << "one character: from the text event, not also from the key";
    DestroyWindow(w);
    opening.join();
  });
}

// Keys pressed with Alt are an accelerator and write nothing; letters of
// other scripts on their own keys arrive whole.
TEST_F(SdlDisplay, AltChordsWriteNoTextWhileLettersOfAnyScriptArrive) {
  RunOnSdlDisplay([&](TXUser& user) {
    HWND w = Top(100, 100, 200, 150);
    user.Click(160, 170);
    ASSERT_TRUE(PumpUntil([&] { return !Logged(WM_LBUTTONUP, w).empty(); })) << "the window is up";
    SetFocus(w);
    struct Case {
      const char* name;
      std::vector<unsigned long> held;  // pressed before the key, released after it
      unsigned long key;                // or 0: the character below on a key of its own
      char32_t typed;
    } const cases[] = {
        {"Alt+N", {XK_Alt_L}, XK_n, 0},
        {"Alt+Shift+N", {XK_Alt_L, XK_Shift_L}, XK_n, 0},
        {"Alt+Ł", {XK_Alt_L}, 0, U'Ł'},
        {"ł", {}, 0, U'ł'},
        {"Ż", {}, 0, U'Ż'},
        {"ж", {}, 0, U'ж'},
        {"Ж", {}, 0, U'Ж'},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Log().clear();
      for (unsigned long k : c.held) user.Key(k, true);
      if (c.key) user.PressKey(c.key);
      else user.TypeCharacter(c.typed);
      for (auto k = c.held.rbegin(); k != c.held.rend(); ++k) user.Key(*k, false);
      // A plain key after it: once its character is in, every message of the chord is too.
      user.PressKey(XK_x);
      ASSERT_TRUE(PumpUntil([&] {
        for (const auto& m : Logged(WM_CHAR, w))
          if (m.wParam == u'x') return true;
        return false;
      })) << "the plain key arrives";
      std::vector<WPARAM> chars;
      for (const auto& m : Logged(WM_CHAR, w)) chars.push_back(m.wParam);
      const std::vector<WPARAM> expected =
          c.held.empty() ? std::vector<WPARAM>{c.typed, u'x'} : std::vector<WPARAM>{u'x'};
      EXPECT_EQ(chars, expected);
    }
    DestroyWindow(w);
  });
}

// Shared memory this process maps: where SDL keeps a window's frame buffer
// on X11, a second copy of the window's pixels.
int SharedImageMappings() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);)
    if (line.find("/SYSV") != std::string::npos) ++count;
  return count;
}

// A window with the desktop's frame shows its client area, rows and
// corners in place, and the picture goes to the screen without a frame
// buffer of SDL's holding it a second time.
TEST_F(SdlDisplay, AFramedWindowShowsItsClientAreaWithoutASecondCopyOfItsPixels) {
  RunOnSdlDisplay([&](TXUser& user) {
    HWND w = Top(100, 100, 241, 181, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Four quarters of different colours: a row or the frame out of place
    // moves a colour into another quarter.
    const COLORREF quarters[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
    On(w, [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT& r) {
      if (msg != WM_PAINT) return false;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      for (int i = 0; i < 4; ++i) {
        const RECT q{i % 2 ? rc.right / 2 : 0, i / 2 ? rc.bottom / 2 : 0, i % 2 ? rc.right : rc.right / 2,
                     i / 2 ? rc.bottom : rc.bottom / 2};
        HBRUSH brush = CreateSolidBrush(quarters[i]);
        FillRect(dc, &q, brush);
        DeleteObject(brush);
      }
      EndPaint(h, &ps);
      r = 0;
      return true;
    });
    RECT rc;
    GetClientRect(w, &rc);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    const auto screen = [](COLORREF c) { return std::uint32_t{GetRValue(c)} << 16 | GetGValue(c) << 8 | GetBValue(c); };
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(origin.x, origin.y) == screen(quarters[0]); }))
        << "the client area's first pixel reached the screen where the client area is";
    const POINT corners[4] = {{0, 0}, {rc.right - 1, 0}, {0, rc.bottom - 1}, {rc.right - 1, rc.bottom - 1}};
    const POINT middles[4] = {{rc.right / 4, rc.bottom / 4},
                              {rc.right * 3 / 4, rc.bottom / 4},
                              {rc.right / 4, rc.bottom * 3 / 4},
                              {rc.right * 3 / 4, rc.bottom * 3 / 4}};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(user.Pixel(origin.x + corners[i].x, origin.y + corners[i].y), screen(quarters[i]));
      EXPECT_EQ(user.Pixel(origin.x + middles[i].x, origin.y + middles[i].y), screen(quarters[i]));
    }
    EXPECT_EQ(SharedImageMappings(), 0) << "a frame buffer keeps the window's pixels a second time";
    DestroyWindow(w);
  });
}

}  // namespace
#endif
