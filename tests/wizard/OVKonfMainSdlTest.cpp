// The main form on a real display, driven through the X server as a user
// drives it: waits that must keep the window alive, the keyboard's way
// through the database page and the folder dialogs.
#include <gtest/gtest.h>

#ifdef ORV_HAVE_XTEST
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "klx/controls/KLXCheckBox.h"
#include "klx/controls/KLXPageControl.h"
#include "klx/controls/KLXPanelFill.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/edits/KLXDBDriverComboBox.h"
#include "klx/edits/KLXEdit.h"
#include "platform/data/ADODB.h"
#include "klx/edits/KLXDBAliasNamesComboBox.h"
#include "platform/rtl/Clock.h"
#include "platform/win/DisplayBackend.h"
#include "tests/support/Services.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/OVKonfMain.h"
#include "tests/wizard/XCoveringWindow.h"

#include <X11/keysym.h>

using namespace wizard_test;
namespace fs = std::filesystem;

namespace {

using OvKonfSdl = SdlDisplayTest;

// What every scenario needs: private folders, no update server, the form shown.
struct TShownForm {
  TempDir temp;
  std::optional<EnvGuard> machine, registry, web;
  TOvKonfFrmMain* form = nullptr;

  TShownForm() {
    OdbcDir();
    machine.emplace("ORV_MACHINE_DIR", temp.Path() / "machine");
    registry.emplace("ORV_REGISTRY_DIR", temp.Path() / "registry");
    web.emplace("ORV_WEB_SERVER", "http://127.0.0.1:9");
    form = CreateComponent<TOvKonfFrmMain>(Application);
    form->SetShowHint(false);
    form->Show();
    PumpUntil([this] { return form->GetVisible(); });
  }
  ~TShownForm() {
    delete form;
    ProcessMessages();
  }
};

TPoint Center(TControl* c) { return c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2}); }

// A loopback port that takes connections and never answers.
class TSilentServer {
 public:
  TSilentServer() {
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(FListener, 4) == 0 &&
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      FPort = ntohs(a.sin_port);
  }
  ~TSilentServer() {
    if (FClient >= 0) ::close(FClient);
    ::close(FListener);
  }
  int Port() const { return FPort; }
  // Waits (bounded) for a caller and keeps its connection open.
  bool WaitForCaller() {
    pollfd p{FListener, POLLIN, 0};
    if (::poll(&p, 1, kXWaitLimitMs) <= 0) return false;
    FClient = ::accept(FListener, nullptr, nullptr);
    return FClient >= 0;
  }

 private:
  int FListener = -1;
  int FClient = -1;
  int FPort = 0;
};

// Covers a part of the screen with a window of another client and takes it
// away again: what lay below must be painted anew by its owner.
bool RepaintedAfterCovering(TXUser& user, int x, int y, int width, int height) {
  const std::vector<std::uint32_t> before = user.Grab(x, y, width, height);
  if (!CoverForAMoment(user.DisplayName(), x, y, width, height)) return false;
  for (const TXWait wait; wait.Running();) {
    if (user.Grab(x, y, width, height) == before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
  }
  return false;
}

// The connection test against a server that takes the connection and then
// says nothing: the window keeps painting with the busy cursor, and the test
// ends with the provider's time-out (the connection's 60 seconds, on the
// test's clock) and the driver's words.
TEST_F(OvKonfSdl, AConnectionTestThatWaitsKeepsTheWindowPainting) {
  if (Env("ORV_TEST_ODBCSYSINI").empty()) ORV_SKIP_WITHOUT_SERVICE() << "no ODBC test drivers";
  RunOnSdlDisplay([](TXUser& user) {
    TManualClock clock(45000.0, 100000);
    TClockGuard clockGuard(clock);
    TShownForm shown;
    TOvKonfFrmMain* form = shown.form;
    TSilentServer server;
    ASSERT_NE(server.Port(), 0);
    const TPoint menuButton = Center(form->btnMenDatenbank);
    // Without a window manager nobody gives the window the keyboard.
    user.FocusWindowAt(menuButton.x, menuButton.y);
    user.Click(menuButton.x, menuButton.y);
    ASSERT_TRUE(PumpUntil([&] { return form->KLXPageControl1->GetActivePage() == form->tsDatenbank; }));
    form->cboDBDriver->SetText(u"MSSQL");
    form->chkUseWindowsSecure->SetChecked(false);
    form->editDBServer->SetText(u"127.0.0.1," + Utf8ToString(std::to_string(server.Port())));
    form->editDatabaseName->SetText(u"DB");
    form->editDBUser->SetText(u"sa");
    const int timeoutMs = form->ADOConnection1->GetConnectionTimeout() * 1000;
    const TPoint header = form->panNavBar->ClientToScreen(TPoint{0, 0});
    const int headerWidth = form->panNavBar->GetWidth(), headerHeight = form->panNavBar->GetHeight();

    std::atomic<bool> called{false}, painted{false};
    std::atomic<std::uint64_t> advanced{0};
#ifdef ORV_HAVE_XFIXES
    TXCursorImage waiting;
#endif
    std::thread watcher([&] {
      TXUser other(user.DisplayName());
      called = server.WaitForCaller();
      if (!called) return;
#ifdef ORV_HAVE_XFIXES
      waiting = other.CursorImage();
#endif
      painted = RepaintedAfterCovering(other, header.x, header.y, headerWidth, headerHeight);
      // The provider gives up once its time-out has passed.
      for (int step = 0; step <= timeoutMs / 500 + 4; ++step) {
        clock.Advance(500);
        advanced += 500;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    TDialogLog log;
    const TPoint testButton = Center(form->btnSQLTextConnection);
    user.Click(testButton.x, testButton.y);
    const bool answered = PumpUntil([&] { return log.Shown().size() >= 2; });
    watcher.join();
    ASSERT_TRUE(called) << "the server was never called";
    ASSERT_TRUE(answered) << "the test did not end";
    EXPECT_TRUE(painted) << "the window was not repainted while the test waited";
    EXPECT_GE(advanced.load(), static_cast<std::uint64_t>(timeoutMs));
    EXPECT_EQ(log.Texts()[0].rfind("Problem beim Verbinden mit dem SQL-Server", 0), 0u) << log.Texts()[0];
    EXPECT_NE(log.Texts()[0].find("Zeitüberschreitung"), std::string::npos) << log.Texts()[0];
    EXPECT_NE(log.Texts()[1].find("Verbindung zur Datenbank war nicht erfolgreich!"), std::string::npos);
#ifdef ORV_HAVE_XFIXES
    EXPECT_FALSE(waiting.pixels.empty());
    // Once the test has ended the pointer shows the usual arrow again.
    EXPECT_TRUE(PumpUntil([&] { return user.CursorImage().pixels != waiting.pixels; }))
        << "the cursor did not show the wait";
#endif
  });
}

// Tab leaves the driver combo for the next control, where typed text then
// lands.
TEST_F(OvKonfSdl, TabLeavesTheDriverCombos) {
  RunOnSdlDisplay([](TXUser& user) {
    TShownForm shown;
    TOvKonfFrmMain* form = shown.form;
    const TPoint menuButton = Center(form->btnMenDatenbank);
    // Without a window manager nobody gives the window the keyboard.
    user.FocusWindowAt(menuButton.x, menuButton.y);
    user.Click(menuButton.x, menuButton.y);
    ASSERT_TRUE(PumpUntil([&] { return form->KLXPageControl1->GetActivePage() == form->tsDatenbank; }));
    for (TWinControl* combo : std::initializer_list<TWinControl*>{form->cboDBDriverExactName}) {
      SCOPED_TRACE(StringToUtf8(combo->GetName()));
      combo->SetFocus();
      ASSERT_TRUE(PumpUntil([&] { return combo->Focused(); }));
      TWinControl* next = form->FindNextControl(combo, true, true, false);
      ASSERT_NE(next, nullptr);
      user.PressKey(XK_Tab);
      EXPECT_TRUE(PumpUntil([&] { return next->Focused(); })) << "Tab stayed in the combo";
      auto* edit = dynamic_cast<TKLXEdit*>(next);
      ASSERT_NE(edit, nullptr) << StringToUtf8(next->GetName());
      user.Type("abc");
      EXPECT_TRUE(PumpUntil([&] { return edit->GetText().find(u"abc") != String::npos; }))
          << StringToUtf8(next->GetName()) << " did not get the typed text";
    }
  });
}

// The alias panel is a small dialog on the database page: Escape closes it,
// Enter takes the data source chosen; while its list is open both keys stay
// with the list.
TEST_F(OvKonfSdl, TheAliasPanelAnswersEnterAndEscape) {
  RunOnSdlDisplay([](TXUser& user) {
    // A data source of the driver manager to choose.
    TempDir odbc;
    fs::copy_file(OdbcDir() / "odbcinst.ini", odbc.Path() / "odbcinst.ini");
    std::ofstream(odbc.Path() / "odbc.ini") << "[WizPanelQuelle]\nDriver=SQL Server\nServer=srv\n";
    EnvGuard odbcEnv("ODBCSYSINI", odbc.Path());
    TShownForm shown;
    TOvKonfFrmMain* form = shown.form;
    const TPoint menuButton = Center(form->btnMenDatenbank);
    // Without a window manager nobody gives the window the keyboard.
    user.FocusWindowAt(menuButton.x, menuButton.y);
    user.Click(menuButton.x, menuButton.y);
    ASSERT_TRUE(PumpUntil([&] { return form->KLXPageControl1->GetActivePage() == form->tsDatenbank; }));
    form->EditAlias->SetText(u"ALT");
    auto* combo = form->KLXDBAliasNamesComboBox1;
    const auto openPanel = [&] {
      const TPoint open = Center(form->btnMenuAliasAuswahl);
      user.Click(open.x, open.y);
      return PumpUntil([&] { return form->panAliasAuswahl->GetVisible() && combo->Focused(); });
    };

    ASSERT_TRUE(openPanel()) << "the panel did not open with the keyboard in its list";
    user.PressKey(XK_Escape);
    EXPECT_TRUE(PumpUntil([&] { return !form->panAliasAuswahl->GetVisible(); })) << "Escape did not close the panel";
    EXPECT_TRUE(PumpUntil([&] { return form->EditAlias->Focused(); })) << "the keyboard stayed in the hidden panel";
    EXPECT_EQ(form->EditAlias->GetText(), u"ALT");

    ASSERT_TRUE(openPanel());
    user.PressKey(XK_F4);
    ASSERT_TRUE(PumpUntil([&] { return combo->GetDroppedDown(); }));
    user.PressKey(XK_Down);
    user.PressKey(XK_Return);
    EXPECT_TRUE(PumpUntil([&] { return !combo->GetDroppedDown() && !combo->GetText().empty(); }))
        << "Enter did not choose the line";
    EXPECT_TRUE(form->panAliasAuswahl->GetVisible()) << "the list's Enter closed the panel";
    const String chosen = combo->GetText();
    user.PressKey(XK_Return);
    EXPECT_TRUE(PumpUntil([&] { return !form->panAliasAuswahl->GetVisible(); })) << "Enter did not take the source";
    EXPECT_EQ(StringToUtf8(form->EditAlias->GetText()), StringToUtf8(chosen));
    EXPECT_EQ(StringToUtf8(form->editDatabaseName->GetText()), StringToUtf8(chosen));
  });
}

}  // namespace
#endif
