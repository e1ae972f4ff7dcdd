// The SDL display back end on a virtual X server: a window appears, its
// pixels reach the screen, and device input reaches the window.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/Clock.h"
#include "platform/win/DisplayBackend.h"
#include "tests/platform/win/WinTestSupport.h"

#ifdef ORV_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;


namespace {

constexpr int kWaitStepMs = 20;
constexpr int kWaitLimitMs = 10000;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string FindXvfb() {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (Exists(std::string(dir) + "Xvfb")) return std::string(dir) + "Xvfb";
  return {};
}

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
    FXvfb = FindXvfb();
    if (FXvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    WinTest::SetUp();
  }

  // In the child: starts the server and the back end; false when they did not come up.
  bool StartDisplay() {
    // Real time: the X server and the SDL event loop run on the wall clock.
    FClockGuard.reset();
    for (int n = 90; n < 200 && FDisplay.empty(); ++n)
      if (!Exists("/tmp/.X11-unix/X" + std::to_string(n)) && !Exists("/tmp/.X" + std::to_string(n) + "-lock"))
        FDisplay = ":" + std::to_string(n);
    if (FDisplay.empty()) return false;
    std::string screen = "1280x1024x24";
    char* args[] = {FXvfb.data(), FDisplay.data(), const_cast<char*>("-screen"), const_cast<char*>("0"), screen.data(),
                    const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
    if (posix_spawn(&FServer, FXvfb.c_str(), nullptr, nullptr, args, environ) != 0) return false;
    const std::string socket = "/tmp/.X11-unix/X" + FDisplay.substr(1);
    for (int waited = 0; !Exists(socket) && waited < kWaitLimitMs; waited += kWaitStepMs) Sleep(kWaitStepMs);
    FX = XOpenDisplay(FDisplay.c_str());
    if (!FX) return false;
    setenv("DISPLAY", FDisplay.c_str(), 1);
    auto sdl = CreateSdlBackend();
    if (!sdl) return false;
    SetDisplayBackend(std::move(sdl));
    return true;
  }

  void StopDisplay() {
    if (FServer > 0) {
      kill(FServer, SIGTERM);
      waitpid(FServer, nullptr, 0);
    }
  }

  std::uint32_t ScreenPixel(int x, int y) {
    XImage* img = XGetImage(FX, DefaultRootWindow(FX), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0;
    const std::uint32_t p = static_cast<std::uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(img);
    return p;
  }

  void Scenario();

  std::string FXvfb;
  std::string FDisplay;
  pid_t FServer = 0;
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
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Scenario();
    StopDisplay();
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the scenario failed in the child process (see above)";
}
#endif
