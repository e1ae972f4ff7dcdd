// The update wizard on a real display (the SDL back end on a virtual X
// server): the user clicks its close box while a page waits on a mount that
// never answers or on a server that stops sending.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdateWiz.h"
#include "tests/sky/netupdate/NetUpdateFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/HungMount.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Services.h"
#include "tests/support/VirtualDisplay.h"

using namespace nutest;

// What a window manager does when the user clicks a window's close box:
// sends the window titled `title` WM_DELETE_WINDOW, from a connection of
// its own. False when no such window is on the display.
bool ClickCloseBox(const std::string& display, const std::string& title);

namespace {

class NUpdateWizSdl : public HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    if (XvfbPath().empty()) ORV_SKIP_WITHOUT_TOOL() << "Xvfb is not installed: the SDL back end is not tested";
    www = home / "www";
    WriteFile(www / "readme.txt", "Read me, version 2.\r\n");
    server = std::make_unique<LoopbackServer>("http", www.string());
    nu = std::make_unique<TNetUpdate>(nullptr);
    nu->Logging = true;
    wizard = std::make_unique<TNetUpdateWizard>(nullptr);
    wizard->SetNetUpdate(nu.get());
  }
  void TearDown() override {
    wizard.reset();
    nu.reset();
    server.reset();
    HomeFixture::TearDown();
  }
  std::string Url(const std::string& name) { return server->Url("/" + name); }

  fs::path www;
  std::unique_ptr<LoopbackServer> server;
  std::unique_ptr<TNetUpdate> nu;
  std::unique_ptr<TNetUpdateWizard> wizard;
};

TEST_F(NUpdateWizSdl, TheCloseBoxEndsWhatEveryPageWaitsForOnAMountThatNeverAnswers) {
  // The wizard runs by itself on a real display past its check, to the step
  // that waits: a file's own local version on a mount whose server hangs
  // (the file list), a text page or a file read from a path on that mount,
  // a download from a server that stops sending. The user clicks the close
  // box while it waits: the wizard ends, while the mount still hangs and
  // the server still waits, and nothing of the update is placed.
  HungMount mount(home / "hung");
  if (!mount.Ready()) ORV_SKIP_WITHOUT_TOOL() << "no FUSE mount can be made here (/dev/fuse, the right to mount)";
  const std::string hung = (home / "hung").string() + "/";
  const std::string local = (home / "server").string() + "/";
  WriteFile(home / "server" / "readme.txt", "Read me, version 2.\r\n");
  // A file whose body stops half-way until long after the test.
  WriteFile(www / "stalled.txt", std::string(4096, 's'));
  WriteFile(www / ".hooks" / "stalled.txt.mid",
            "write " + (home / "stalling").string() + " yes\nwaitfor " + (home / "never").string() + "\n");
  const std::string update = "[update]\nunconditional=1\n";
  struct Case {
    const char* what;
    bool byPath;  // the control file from a path, else from the server
    std::string control;
    bool mountAsked;  // the step waits on the mount, else on the server
  } cases[] = {
      {"a file's own local version", false,
       update + "[files]\ncount=1\n[file1]\nurl=" + Url("readme.txt") + "\nnewversion=9.0\nlocalversion=" + hung +
           "1.dll\n",
       true},
      {"what's new read by path", true, update + "[whatsnew]\nfile=" + hung + "2.txt\n[files]\ncount=1\n[file1]\nurl=" +
                                           local + "readme.txt\n",
       true},
      {"the licence read by path", true, update + "[eula]\nfile=" + hung + "3.txt\n[files]\ncount=1\n[file1]\nurl=" +
                                            local + "readme.txt\n",
       true},
      {"a file read by path", true, update + "[files]\ncount=1\n[file1]\nurl=" + hung + "4.txt\n", true},
      {"a download from a server that stops sending", false,
       update + "[files]\ncount=1\n[file1]\nurl=" + Url("stalled.txt") + "\n", false},
  };
  RunOnSdlDisplay([&](TXUser& user) {
    const std::string title = "Update wizard under test";
    wizard->SetCaption(Utf8ToString(title));
    wizard->SetAutoStart(true);
    wizard->SetAutoRun(true);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      WriteFile(home / "server" / "control.inf", c.control);
      WriteFile(www / "controlfile.inf", c.control);
      nu->UpdateType = c.byPath ? fileUpdate : httpUpdate;
      nu->URL = c.byPath ? U(home / "server" / "control.inf") : U(Url("controlfile.inf"));
      fs::remove_all(App() / "readme.txt");
      std::atomic<bool> returned{false}, closed{false};
      std::chrono::steady_clock::time_point closedAt;
      // The user: once the step waits (the mount is asked, or the server
      // has begun the file), the close box.
      std::thread person([&] {
        const bool waits = c.mountAsked ? mount.WaitForRequest()
                                        : Eventually([&] { return fs::exists(home / "stalling") || returned; });
        if (!waits) return;
        closedAt = std::chrono::steady_clock::now();
        closed = ClickCloseBox(user.DisplayName(), title);
      });
      wizard->Execute(false);
      const auto endedAt = std::chrono::steady_clock::now();
      returned = true;
      person.join();
      EXPECT_TRUE(closed) << "the step never waited, or the window was not found";
      EXPECT_TRUE(mount.Ready()) << "the wizard came back only when the mount went";
      if (closed)
        std::printf("%s: ended %lld ms after the close box\n", c.what,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - closedAt).count()));
      EXPECT_FALSE(fs::exists(App() / "readme.txt"));
      EXPECT_FALSE(fs::exists(App() / "stalled.txt"));
      if (!closed) break;
    }
  });
}

}  // namespace
