// The show state of a started program on a virtual X server under a desktop
// window manager: the program's first window is minimized or maximized as
// the starter's option asks (also a window of a program a launcher starts),
// and the windows of the other starts keep their own state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "klx/core/KLXStarter.h"

#include "tests/support/Services.h"
#include "tests/support/VirtualDisplay.h"
// Last: its macros would rename parts of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// What the window manager says of a window it manages.
struct TManagedState {
  bool found = false;
  long wmState = -1;  // 1 normal, 3 iconic
  bool hidden = false;
  bool maximizedVert = false;
  bool maximizedHorz = false;
};

// Reads the manager's windows on a connection of its own.
class TManagedWindows {
 public:
  explicit TManagedWindows(const std::string& display) : X(XOpenDisplay(display.c_str())) {}
  ~TManagedWindows() {
    if (X) XCloseDisplay(X);
  }
  TManagedWindows(const TManagedWindows&) = delete;
  TManagedWindows& operator=(const TManagedWindows&) = delete;

  bool Connected() const { return X != nullptr; }

  TManagedState Of(const std::string& title) {
    TManagedState state;
    for (const unsigned long window : Longs(DefaultRootWindow(X), Intern("_NET_CLIENT_LIST"), XA_WINDOW)) {
      char* name = nullptr;
      const bool named = XFetchName(X, window, &name) && name && title == name;
      if (name) XFree(name);
      if (!named) continue;
      state.found = true;
      const auto wm = Longs(window, Intern("WM_STATE"), Intern("WM_STATE"));
      if (!wm.empty()) state.wmState = static_cast<long>(wm[0]);
      for (const unsigned long atom : Longs(window, Intern("_NET_WM_STATE"), XA_ATOM)) {
        state.hidden = state.hidden || atom == Intern("_NET_WM_STATE_HIDDEN");
        state.maximizedVert = state.maximizedVert || atom == Intern("_NET_WM_STATE_MAXIMIZED_VERT");
        state.maximizedHorz = state.maximizedHorz || atom == Intern("_NET_WM_STATE_MAXIMIZED_HORZ");
      }
    }
    return state;
  }

 private:
  Atom Intern(const char* name) { return XInternAtom(X, name, False); }

  std::vector<unsigned long> Longs(Window window, Atom property, Atom type) {
    std::vector<unsigned long> values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(X, window, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      values.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return values;
  }

  Display* X;
};

class KLXStarterSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (XvfbPath().empty() || WindowManagerPath().empty())
      ORV_SKIP_WITHOUT_TOOL() << "Xvfb or a window manager (openbox) is not installed";
  }
};

TEST_F(KLXStarterSdl, StartedProgramsFirstWindowTakesTheShowState) {
  struct Case {
    const char* title;
    TKLXStarterOptions option;
    bool launcher;  // the window is a child process's of the started program
    bool minimized;
    bool maximized;
  } cases[] = {
      {"normal", soSW_SHOWNORMAL, false, false, false},
      {"minimized", soSW_SHOWMINIMIZED, false, true, false},
      {"maximized", soSW_SHOWMAXIMIZED, false, false, true},
      {"maximized through a launcher", soSW_MAXIMIZE, true, false, true},
      {"minimized through a launcher", soSW_MINIMIZE, true, true, false},
      {"minimized without activation", soSW_SHOWMINNOACTIVE, false, true, false},
      {"shown without activation", soSW_SHOWNA, false, false, false},
  };
  RunOnSdlDisplay(
      [&](TXUser& user) {
        // This process shows on the display: its starts are watched there.
        setenv("ORV_BACKEND", "sdl", 1);
        TManagedWindows windows(user.DisplayName());
        ASSERT_TRUE(windows.Connected());
        const auto shownAsAsked = [&](const Case& c) {
          const TManagedState s = windows.Of(c.title);
          return s.found && s.wmState == (c.minimized ? 3 : 1) && s.hidden == c.minimized &&
                 s.maximizedVert == c.maximized && s.maximizedHorz == c.maximized;
        };
        std::vector<std::unique_ptr<TKLXStarter>> starters;
        for (const Case& c : cases) {
          SCOPED_TRACE(c.title);
          auto& starter = *starters.emplace_back(std::make_unique<TKLXStarter>(nullptr));
          starter.SetCommand(Utf8ToString(KLX_WINDOW_HELPER));
          starter.SetParameters(u"\"" + Utf8ToString(c.title) + u"\"" + (c.launcher ? u" --launcher" : u""));
          starter.SetStartOption(c.option);
          starter.Execute();
          ASSERT_EQ(starter.LastError(), 0);
          EXPECT_TRUE(WaitUntil([&] { return shownAsAsked(c); }));
          const TManagedState s = windows.Of(c.title);
          EXPECT_TRUE(s.found) << "the window is managed";
          EXPECT_EQ(s.wmState, c.minimized ? 3 : 1) << "WM_STATE";
          EXPECT_EQ(s.hidden, c.minimized) << "_NET_WM_STATE_HIDDEN";
          EXPECT_EQ(s.maximizedVert, c.maximized) << "_NET_WM_STATE_MAXIMIZED_VERT";
          EXPECT_EQ(s.maximizedHorz, c.maximized) << "_NET_WM_STATE_MAXIMIZED_HORZ";
        }
        // Every later start was asked for after the earlier windows were
        // there: none of its requests went to them.
        for (const Case& c : cases) EXPECT_TRUE(shownAsAsked(c)) << c.title << " kept its state";
        for (auto& starter : starters) starter->TerminateProcess();
      },
      TXDesktop::WithWindowManager);
}

}  // namespace
