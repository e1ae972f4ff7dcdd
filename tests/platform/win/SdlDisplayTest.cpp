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
#include "platform/win/SdlX11Keyboard.h"
#include "tests/platform/win/WinTestSupport.h"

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

  // The characters a window was given (WM_CHAR), as UTF-16.
  std::u16string CharsOf(HWND w) const {
    std::u16string chars;
    for (const auto& m : Logged(WM_CHAR, w)) chars += static_cast<char16_t>(m.wParam);
    return chars;
  }

  // Pumps until the window has been given `last` as its latest character.
  bool PumpUntilLastChar(HWND w, char16_t last) const {
    return PumpUntil([&] {
      const std::u16string chars = CharsOf(w);
      return !chars.empty() && chars.back() == last;
    });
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

// Right Alt writes where the layout makes it AltGr: the character X makes of
// the chord arrives as text, with Ctrl and Alt held as one key (no Alt
// shortcut, no second character from the key itself); left Alt stays Alt.
TEST_F(SdlDisplay, AltGrWritesTheLayoutsCharactersAndLeftAltStaysAnAccelerator) {
  RunOnSdlDisplay([&](TXUser& user) {
    HWND w = Top(100, 100, 200, 150);
    user.Click(160, 170);
    ASSERT_TRUE(PumpUntil([&] { return !Logged(WM_LBUTTONUP, w).empty(); })) << "the window is up";
    SetFocus(w);
    constexpr unsigned kRightAlt = 108;  // <RALT> on the server's keyboard
    struct Case {
      const char* layout;
      bool rightAlt;  // else left Alt
      unsigned long key;
      const char16_t* typed;  // what the window is given
    } const cases[] = {
        {"de", true, XK_q, u"@"},   {"de", true, XK_e, u"€"},  {"de", false, XK_n, u""},
        {"pl", true, XK_l, u"ł"},   {"pl", true, XK_o, u"ó"},  {"pl", true, XK_z, u"ż"},
        {"pl", false, XK_l, u""},   {"us", true, XK_n, u""},   {"us", false, XK_n, u""},
    };
    std::string layout;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.layout) + (c.rightAlt ? " right Alt+" : " left Alt+") + static_cast<char>(c.key));
      if (layout != c.layout) {
        ASSERT_TRUE(user.SetLayout(c.layout)) << "setxkbmap " << c.layout;
      }
      layout = c.layout;
      Log().clear();
      if (c.rightAlt) user.KeyByCode(kRightAlt, true);
      else user.Key(XK_Alt_L, true);
      user.PressKey(c.key);
      if (c.rightAlt) user.KeyByCode(kRightAlt, false);
      else user.Key(XK_Alt_L, false);
      // A plain key after it: once its character is in, every message of the chord is too.
      user.PressKey(XK_x);
      ASSERT_TRUE(PumpUntilLastChar(w, u'x')) << "the plain key arrives";
      EXPECT_EQ(CharsOf(w), std::u16string(c.typed) + u"x");
      const WPARAM vk = c.key - XK_a + 'A';
      bool shortcut = false, written = false;
      for (const auto& m : Logged(WM_SYSKEYDOWN, w)) shortcut |= m.wParam == vk;
      for (const auto& m : Logged(WM_KEYDOWN, w)) written |= m.wParam == vk;
      EXPECT_EQ(shortcut, !*c.typed) << "a chord that writes is no Alt shortcut; one that does not is";
      EXPECT_EQ(written, !!*c.typed);
      EXPECT_TRUE(Logged(WM_SYSCHAR, w).empty() == !!*c.typed);
      EXPECT_GE(GetKeyState(VK_CONTROL), 0) << "AltGr's Ctrl is up with it";
      EXPECT_GE(GetKeyState(VK_MENU), 0);
    }
    DestroyWindow(w);
  });
}

// Typing tools and on-screen keyboards give one spare key each character's
// symbol for a moment: every character arrives as typed, in order, however
// late the program reads the presses (here: after the last). So do those
// that map a key for each character and leave it mapped.
TEST_F(SdlDisplay, CharactersTypedThroughARemappedKeyArriveAsTyped) {
  RunOnSdlDisplay([&](TXUser& user) {
    HWND w = Top(100, 100, 200, 150);
    user.Click(160, 170);
    ASSERT_TRUE(PumpUntil([&] { return !Logged(WM_LBUTTONUP, w).empty(); })) << "the window is up";
    SetFocus(w);
    const orv::detail::TX11Keyboard* watch = orv::detail::DisplayX11Keyboard();
    ASSERT_NE(watch, nullptr) << "the display's key map is not watched";
    Log().clear();
    // The typist does not wait for the program, only for its keyboard to
    // have seen the map change (at once on an idle machine). Each character
    // changes the map twice: its symbol, and none again.
    const unsigned long before = watch->ChangesRead();
    unsigned long changes = 0;
    user.TypeThroughOneSpareKey("Zażółć gęślą jaźń Съешь же ещё Größe €1", [&] {
      changes += changes ? 2 : 1;
      EXPECT_TRUE(WaitUntil([&] { return watch->ChangesRead() >= before + changes; }));
      if (HasFailure()) return;
    });
    user.PressKey(XK_x);
    ASSERT_TRUE(PumpUntilLastChar(w, u'x')) << "the plain key arrives";
    EXPECT_EQ(CharsOf(w), u"Zażółć gęślą jaźń Съешь же ещё Größe €1x");

    // Tools that map a spare key for each character and leave it so may name
    // the character by its Unicode symbol or by the older symbol of its
    // script: a press after the watcher read the change types the character.
    Log().clear();
    unsigned long read = watch->ChangesRead();
    user.TypeSymbolsOnKeysLeftMapped({XK_lstroke, XK_Cyrillic_EM, XK_Greek_alpha, XK_hebrew_aleph, XK_EuroSign,
                                      XK_adiaeresis, 0x1000142, 0x1000416},
                                     [&] {
                                       EXPECT_TRUE(WaitUntil([&] { return watch->ChangesRead() > read; }));
                                       read = watch->ChangesRead();
                                     });
    user.PressKey(XK_x);
    ASSERT_TRUE(PumpUntilLastChar(w, u'x')) << "the plain key arrives";
    EXPECT_EQ(CharsOf(w), u"łМαא€äłЖx");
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
