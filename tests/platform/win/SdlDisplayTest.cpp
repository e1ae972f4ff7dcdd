// The SDL display back end on a virtual X server: a window appears, its
// pixels reach the screen, and device input reaches the window.
#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "platform/win/DisplayBackend.h"
#include "tests/platform/win/WinTestSupport.h"

#ifdef ORV_HAVE_XTEST
#include "tests/support/VirtualDisplay.h"

namespace {

class SdlDisplay : public WinTest {
 protected:
  void SetUp() override {
    if (XvfbPath().empty()) GTEST_SKIP() << "Xvfb is not installed: the SDL back end is not tested";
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

}  // namespace
#endif
