// The SDL display back end on a virtual X server: a window appears, its
// pixels reach the screen, and device input reaches the window.
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/Clock.h"
#include "platform/win/DisplayBackend.h"
#include "tests/platform/win/WinTestSupport.h"
#include "tests/support/VirtualX.h"

#ifdef ORV_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int kWaitStepMs = orvtest::TVirtualX::kWaitStepMs;
constexpr int kWaitLimitMs = orvtest::TVirtualX::kWaitLimitMs;

// Pumps the message loop until `done` holds or the limit passes (real time).
template <typename F>
bool PumpUntil(F done) {
  for (int waited = 0; waited < kWaitLimitMs; waited += kWaitStepMs) {
    ProcessMessages();
    if (done()) return true;
    Sleep(kWaitStepMs);
  }
  return false;
}

// The scenario runs in a child process: SDL and the display libraries keep
// allocations to the end of the process, which the leak checker of the test
// program must not see. The child reports its failures by its exit status.
class SdlDisplay : public WinTest {
 protected:
  void SetUp() override {
    if (orvtest::FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    WinTest::SetUp();
  }

  // In the child: starts the server and the back end; false when they did not come up.
  bool StartDisplay() {
    // Real time: the X server and the SDL event loop run on the wall clock.
    FClockGuard.reset();
    if (!FServer.Start(90, "1280x1024x24")) return false;
    FX = XOpenDisplay(FServer.Display().c_str());
    if (!FX) return false;
    auto sdl = CreateSdlBackend();
    if (!sdl) return false;
    SetDisplayBackend(std::move(sdl));
    return true;
  }

  void StopDisplay() { FServer.Stop(); }

  std::uint32_t ScreenPixel(int x, int y) {
    XImage* img = XGetImage(FX, DefaultRootWindow(FX), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0;
    const std::uint32_t p = static_cast<std::uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(img);
    return p;
  }

  void Scenario();

  orvtest::TVirtualX FServer;
  Display* FX = nullptr;
};

void SdlDisplay::Scenario() {
  ASSERT_TRUE(StartDisplay()) << "the virtual X server or SDL did not start";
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
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(150, 150) == 0xFF0000u; })) << "the window's pixels reached the screen";

  XTestFakeMotionEvent(FX, -1, 160, 170, CurrentTime);
  XFlush(FX);
  ASSERT_TRUE(PumpUntil([&] { return !Logged(WM_MOUSEMOVE, w).empty(); })) << "the pointer reached the window";
  XTestFakeButtonEvent(FX, 1, True, CurrentTime);
  XTestFakeButtonEvent(FX, 1, False, CurrentTime);
  XFlush(FX);
  ASSERT_TRUE(PumpUntil([&] { return !Logged(WM_LBUTTONUP, w).empty(); })) << "the click reached the window";
  const auto down = Logged(WM_LBUTTONDOWN, w);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 60);
  EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 70);

  SetFocus(w);
  const KeyCode a = XKeysymToKeycode(FX, XK_a);
  XTestFakeKeyEvent(FX, a, True, CurrentTime);
  XTestFakeKeyEvent(FX, a, False, CurrentTime);
  XFlush(FX);
  ASSERT_TRUE(PumpUntil([&] {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    return !Logged(WM_CHAR, w).empty();
  })) << "the key reached the focused window";
  EXPECT_EQ(Logged(WM_KEYDOWN, w).front().wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(Logged(WM_CHAR, w).size(), 1u) << "one character: from the text event, not also from the key";
  EXPECT_EQ(Logged(WM_CHAR, w).front().wParam, static_cast<WPARAM>(u'a'));

  DestroyWindow(w);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(150, 150) != 0xFF0000u; })) << "the window is gone from the screen";
}

}  // namespace

TEST_F(SdlDisplay, AWindowAppearsShowsItsPixelsAndGetsInput) {
  orvtest::RunInChild([this] {
    Scenario();
    StopDisplay();
  });
}
#endif
