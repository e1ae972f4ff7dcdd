// The main form on a real display, driven through the X server as a user
// drives it: waits that must keep the window alive, the keyboard's way
// through the database page and the folder dialogs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "klx/controls/KLXCheckBox.h"
#include "klx/controls/KLXPageControl.h"
#include "klx/controls/KLXPanelFill.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/edits/KLXDBDriverComboBox.h"
#include "klx/edits/KLXBrowseEdit.h"
#include "klx/edits/KLXEdit.h"
#include "klx/edits/KLXFileEdit.h"
#include "platform/data/ADODB.h"
#include "klx/edits/KLXDBAliasNamesComboBox.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TreeView.h"
#include "platform/win/DisplayBackend.h"
#include "tests/support/KeyChords.h"
#include "tests/support/Services.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/OVKonfMain.h"
#include "wizard/OvKonfSettings.h"
#include "wizard/xMessages.h"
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

// The managed window of a title, or nullptr.
const TXManagedWindow* Titled(const std::vector<TXManagedWindow>& windows, const std::string& title) {
  for (const TXManagedWindow& w : windows)
    if (w.title == title && w.width > 0) return &w;
  return nullptr;
}

// Where in the manager's stacking a window is (higher is above), -1 when it is not there.
int StackPlace(const std::vector<TXManagedWindow>& windows, unsigned long id) {
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (windows[i].id == id) return static_cast<int>(i);
  return -1;
}

// Waits (bounded) until the manager shows a window of the title; its state then.
std::optional<TXManagedWindow> WaitForManagedWindow(const std::string& display, const std::string& title,
                                                    const std::function<bool(const TXManagedWindow&)>& also = nullptr) {
  for (const TXWait wait; wait.Running();) {
    const std::vector<TXManagedWindow> windows = XManagedWindows(display);
    if (const TXManagedWindow* w = Titled(windows, title); w && (!also || also(*w))) return *w;
    std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
  }
  return std::nullopt;
}

// Drags a managed dialog by its frame's title bar 60 px right and 40 down,
// each step once the manager has taken the one before, and waits until it
// has moved and has the keyboard again. The manager holds the keyboard while
// it moves a window (a key then would cancel the move): the move ends once it
// has taken the release. Where the manager does not give the keyboard back
// (seen on a busy machine), a click on the title bar does, as a user would.
void MoveDialogByItsFrame(TXUser& hand, const std::string& display, const std::string& title,
                          const TXManagedWindow& dialog) {
  const int x = dialog.x + 60, y = dialog.y - dialog.frameTop / 2;
  hand.MoveTo(x, y);
  EXPECT_TRUE(XWindowManagerCaughtUp(display));
  hand.Button(1, true);
  EXPECT_TRUE(XWindowManagerCaughtUp(display));
  for (int step = 1; step <= 5; ++step) {
    hand.MoveTo(x + 12 * step, y + 8 * step);
    EXPECT_TRUE(XWindowManagerCaughtUp(display));
  }
  hand.Button(1, false);
  EXPECT_TRUE(XWindowManagerCaughtUp(display));
  EXPECT_TRUE(WaitForManagedWindow(display, title, [&](const TXManagedWindow& w) {
    return w.x == dialog.x + 60 && w.y == dialog.y + 40;
  })) << "the frame did not move the dialog";
  auto focused = [](const TXManagedWindow& w) { return w.focused; };
  if (WaitForManagedWindow(display, title, focused)) return;
  if (const std::optional<TXManagedWindow> now = WaitForManagedWindow(display, title)) {
    hand.Click(now->x + 60, now->y - now->frameTop / 2);
    EXPECT_TRUE(XWindowManagerCaughtUp(display));
    EXPECT_TRUE(WaitForManagedWindow(display, title, focused)) << "the dialog did not take the keyboard";
  }
}

// Where a point of a control lies from the corner of its form's client area:
// the desktop's manager may place the form elsewhere than it asked, and the
// form hears of it only later.
TPoint FromClientCorner(TControl* c, TPoint inner) {
  const TPoint p = c->ClientToScreen(inner);
  const TPoint corner = GetParentForm(c)->ClientToScreen(TPoint{0, 0});
  return TPoint{p.x - corner.x, p.y - corner.y};
}
TPoint CenterFromClientCorner(TControl* c) { return FromClientCorner(c, TPoint{c->GetWidth() / 2, c->GetHeight() / 2}); }
// The wizard as the desktop manages it, once a real click on its menu
// button `menu` has shown `page`; none when either did not come.
std::optional<TXManagedWindow> ClickToPage(TXUser& user, TOvKonfFrmMain* form, TControl* menu, TKLXTabSheet* page) {
  const std::optional<TXManagedWindow> wizard = WaitForManagedWindow(user.DisplayName(), StringToUtf8(form->GetText()));
  if (!wizard) return std::nullopt;
  const TPoint button = CenterFromClientCorner(menu);
  user.Click(wizard->x + button.x, wizard->y + button.y);
  if (!PumpUntil([&] { return form->KLXPageControl1->GetActivePage() == page; })) return std::nullopt;
  return wizard;
}
TPoint BrowseButtonFromClientCorner(TWinControl* edit) {
  return FromClientCorner(edit, TPoint{edit->GetWidth() - 8, edit->GetHeight() / 2});
}

// A spot of the wizard's window (from its client corner) that the dialog
// does not cover, frame included.
std::optional<TPoint> SpotBeside(TOvKonfFrmMain* form, const TRect& dialog) {
  constexpr int kFrame = 40;
  for (TControl* c : std::initializer_list<TControl*>{form->btnMenuMenu, form->btnMenFertig, form->btnAbbruch,
                                                       form->btnOk, form->labVersion, form->btnMenIni}) {
    const TPoint p = Center(c);
    if (p.x < dialog.left - kFrame || p.x > dialog.right + kFrame || p.y < dialog.top - kFrame ||
        p.y > dialog.bottom + kFrame)
      return CenterFromClientCorner(c);
  }
  return std::nullopt;
}

// The INI file's "Öffnen" dialog belongs to the wizard on the desktop: the
// manager frames it, keeps it above the wizard when the wizard is clicked
// (the dialog keeps the keyboard) and moves it by its frame. Escape or
// Abbrechen close it and change nothing: an edit not yet saved stays.
TEST_F(OvKonfSdl, TheOpenDialogStaysAboveTheWizardAndCancellingKeepsUnsavedEdits) {
  RunOnSdlDisplay(
      [](TXUser& user) {
        TShownForm shown;
        TOvKonfFrmMain* form = shown.form;
        const std::string wizardTitle = StringToUtf8(form->GetText());
        const std::optional<TXManagedWindow> wizard = ClickToPage(user, form, form->btnMenIni, form->tsIniDatei);
        ASSERT_TRUE(wizard.has_value()) << "the wizard is not managed or its INI page did not show";
        form->EditAlias->SetText(u"Ungespeichert");  // typed on the database page, not saved
        const String iniPath = form->editIniFile->GetText();
        for (const bool byKey : {true, false}) {
          SCOPED_TRACE(byKey ? "Escape" : "Abbrechen");
          int dialogs = 0;
          std::thread person;
          SetModalAnswerer([&](const TModalRequest& r) {
            ++dialogs;
            TWinControl* dialog = FindControl(r.Window);
            auto* cancel = dynamic_cast<TButton*>(dialog->FindComponent(u"CancelButton"));
            const std::optional<TPoint> beside = SpotBeside(form, dialog->GetBoundsRect());
            const TPoint cancelSpot = CenterFromClientCorner(cancel);
            const bool lookAtTheDesktop = byKey;
            person = std::thread([=, display = user.DisplayName()] {
              TXUser hand(display);
              std::optional<TXManagedWindow> shownDialog =
                  WaitForManagedWindow(display, "Öffnen", [](const TXManagedWindow& w) { return w.focused; });
              auto close = [&] {
                if (byKey || !shownDialog) return hand.PressKey(XK_Escape);
                // Where the dialog is now.
                const std::optional<TXManagedWindow> now = WaitForManagedWindow(display, "Öffnen");
                if (now) hand.Click(now->x + cancelSpot.x, now->y + cancelSpot.y);
              };
              if (!shownDialog) {
                ADD_FAILURE() << "the dialog did not come up with the keyboard";
                return close();
              }
              if (lookAtTheDesktop) {
                const std::vector<TXManagedWindow> before = XManagedWindows(display);
                const TXManagedWindow* owner = Titled(before, wizardTitle);
                EXPECT_TRUE(owner && shownDialog->transientFor == owner->id) << "not transient for the wizard";
                EXPECT_GT(shownDialog->frameTop, 0) << "no frame of the desktop's";
                // A click on the wizard: the dialog stays above it and keeps the keyboard.
                EXPECT_TRUE(beside.has_value());
                if (owner && beside) {
                  hand.Click(owner->x + beside->x, owner->y + beside->y);
                  EXPECT_TRUE(XWindowManagerCaughtUp(display));
                  const std::vector<TXManagedWindow> after = XManagedWindows(display);
                  EXPECT_GT(StackPlace(after, shownDialog->id), StackPlace(after, owner->id))
                      << "the wizard came over its dialog";
                  EXPECT_TRUE(WaitForManagedWindow(display, "Öffnen", [](const TXManagedWindow& w) {
                    return w.focused;
                  })) << "the dialog lost the keyboard";
                }
                // The frame's title bar moves it; the Escape below comes once the move ended.
                MoveDialogByItsFrame(hand, display, "Öffnen", *shownDialog);
              }
              close();
            });
            return mrNone;
          });
          const TPoint browse = BrowseButtonFromClientCorner(form->editIniFile);
          user.Click(wizard->x + browse.x, wizard->y + browse.y);
          EXPECT_TRUE(PumpUntil([&] { return dialogs > 0 && person.joinable(); })) << "no dialog";
          // The dialog's own loop runs inside the wait; it has ended once no form is modal.
          EXPECT_TRUE(PumpUntil([&] { return Screen->GetActiveForm() == form; }));
          if (person.joinable()) person.join();
          SetModalAnswerer(nullptr);
          EXPECT_EQ(dialogs, 1) << "a cancelled dialog asks nothing more";
          EXPECT_EQ(form->EditAlias->GetText(), u"Ungespeichert");
          EXPECT_EQ(form->editIniFile->GetText(), iniPath);
        }
      },
      TXDesktop::WithWindowManager);
}

// Another settings file chosen while the pages hold an unsaved edit: the
// question comes first, as a message box the desktop keeps above the wizard,
// and "Nein" keeps the edit and the file it belongs to.
TEST_F(OvKonfSdl, ChoosingAnotherFileWithUnsavedEditsAsksFirst) {
  RunOnSdlDisplay(
      [](TXUser& user) {
        TShownForm shown;
        TOvKonfFrmMain* form = shown.form;
        const std::string wizardTitle = StringToUtf8(form->GetText());
        const std::optional<TXManagedWindow> wizard = ClickToPage(user, form, form->btnMenIni, form->tsIniDatei);
        ASSERT_TRUE(wizard.has_value()) << "the wizard is not managed or its INI page did not show";
        const String iniPath = form->editIniFile->GetText();
        std::ofstream(StringToUtf8(ExtractFilePath(iniPath)) + "zweite.ini") << "[Options]\r\nDatabase=ZWEITE\r\n";
        form->EditAlias->SetText(u"Ungespeichert");
        std::vector<std::string> captions;
        std::vector<std::thread> people;
        SetModalAnswerer([&](const TModalRequest& r) {
          const std::string caption = StringToUtf8(r.Caption);
          captions.push_back(caption);
          TWinControl* dialog = FindControl(r.Window);
          TControl* no = dynamic_cast<TControl*>(dialog->FindComponent(u"No"));
          const TPoint noSpot = no ? CenterFromClientCorner(no) : TPoint{};
          people.emplace_back([=, display = user.DisplayName()] {
            TXUser hand(display);
            const std::optional<TXManagedWindow> shownDialog =
                WaitForManagedWindow(display, caption, [](const TXManagedWindow& w) { return w.focused; });
            if (!shownDialog) {
              ADD_FAILURE() << caption << " did not come up with the keyboard";
              return hand.PressKey(XK_Escape);
            }
            const std::vector<TXManagedWindow> windows = XManagedWindows(display);
            const TXManagedWindow* owner = Titled(windows, wizardTitle);
            EXPECT_TRUE(owner && shownDialog->transientFor == owner->id) << caption << " not transient for the wizard";
            EXPECT_GT(shownDialog->frameTop, 0) << caption << " has no frame of the desktop's";
            if (!no) {
              // The open dialog: the other file's name, and Enter.
              hand.Type("zweite");
              hand.PressKey(XK_Return);
            } else {
              hand.Click(shownDialog->x + noSpot.x, shownDialog->y + noSpot.y);
            }
          });
          return mrNone;
        });
        const TPoint browse = BrowseButtonFromClientCorner(form->editIniFile);
        user.Click(wizard->x + browse.x, wizard->y + browse.y);
        EXPECT_TRUE(PumpUntil([&] { return captions.size() >= 2 && Screen->GetActiveForm() == form; }));
        for (std::thread& person : people) person.join();
        SetModalAnswerer(nullptr);
        ASSERT_EQ(captions.size(), 2u);
        EXPECT_EQ(captions[1], "Bestätigen");
        EXPECT_EQ(form->EditAlias->GetText(), u"Ungespeichert");
        EXPECT_EQ(form->editIniFile->GetText(), iniPath) << "the edits stay with their file";
      },
      TXDesktop::WithWindowManager);
}

// The folder dialog of the forms' folder shows files, but a file taken with
// OK stands for the folder it lies in: the setting names a folder.
TEST_F(OvKonfSdl, AFileTakenInTheFolderDialogGivesItsFolder) {
  RunOnSdlDisplay(
      [](TXUser& user) {
        TShownForm shown;
        TOvKonfFrmMain* form = shown.form;
        const fs::path folder = shown.temp.Path() / "Formulare";
        fs::create_directories(folder);
        std::ofstream(folder / "odbcinst.ini") << "[ODBC]\n";
        const std::optional<TXManagedWindow> wizard = ClickToPage(user, form, form->btnMenVerzeichnisse, form->tsPfade);
        ASSERT_TRUE(wizard.has_value()) << "the wizard is not managed or its folders page did not show";
        form->EditFormular->SetText(PathString(folder));
        String selected;
        std::thread person;
        SetModalAnswerer([&](const TModalRequest& r) {
          TWinControl* dialog = FindControl(r.Window);
          auto* tree = dynamic_cast<TCustomTreeView*>(dialog->FindComponent(u"FolderTree"));
          const TTVChangedEvent inner = tree->OnChange;
          tree->OnChange = [&selected, inner](TObject* sender, TTreeNode* node) {
            selected = node ? node->GetText() : String();
            if (inner) inner(sender, node);
          };
          const std::string title = StringToUtf8(r.Caption);
          person = std::thread([=, display = user.DisplayName()] {
            TXUser hand(display);
            if (!WaitForManagedWindow(display, title, [](const TXManagedWindow& w) { return w.focused; }))
              ADD_FAILURE() << "the dialog did not come up with the keyboard";
            // Opens the folder, goes down to its file and presses OK.
            hand.PressKey(XK_Right);
            hand.PressKey(XK_Down);
            hand.PressKey(XK_Return);
          });
          return mrNone;
        });
        const TPoint browse = BrowseButtonFromClientCorner(form->EditFormular);
        user.Click(wizard->x + browse.x, wizard->y + browse.y);
        EXPECT_TRUE(PumpUntil([&] { return person.joinable() && Screen->GetActiveForm() == form; }));
        if (person.joinable()) person.join();
        SetModalAnswerer(nullptr);
        EXPECT_EQ(selected, u"odbcinst.ini") << "the file was not chosen";
        EXPECT_EQ(form->EditFormular->GetText(), PathString(folder));
      },
      TXDesktop::WithWindowManager);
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
    TXCursorImage waiting;
    std::thread watcher([&] {
      TXUser other(user.DisplayName());
      called = server.WaitForCaller();
      if (!called) return;
      waiting = other.CursorImage();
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
    EXPECT_FALSE(waiting.pixels.empty());
    // Once the test has ended the pointer shows the usual arrow again.
    EXPECT_TRUE(PumpUntil([&] { return user.CursorImage().pixels != waiting.pixels; }))
        << "the cursor did not show the wait";
  });
}

// The update server takes the connection and says nothing: the window answers
// clicks meanwhile, and closing it ends the check at once.
TEST_F(OvKonfSdl, TheWindowAnswersWhileTheUpdateCheckWaits) {
  RunOnSdlDisplay([](TXUser& user) {
    TManualClock clock(45000.0, 100000);
    TClockGuard clockGuard(clock);
    TempDir temp;
    OdbcDir();
    EnvGuard machine("ORV_MACHINE_DIR", temp.Path() / "machine");
    EnvGuard registry("ORV_REGISTRY_DIR", temp.Path() / "registry");
    TSilentServer server;
    ASSERT_NE(server.Port(), 0);
    EnvGuard web("ORV_WEB_SERVER", "http://127.0.0.1:" + std::to_string(server.Port()));
    std::atomic<bool> called{false}, waited{false};
    std::thread caller([&] {
      called = server.WaitForCaller();
      waited = true;
    });
    auto* form = CreateComponent<TOvKonfFrmMain>(Application);
    form->SetShowHint(false);
    form->Show();
    EXPECT_TRUE(PumpUntil([&] { return waited.load(); }));
    caller.join();
    ASSERT_TRUE(called) << "the update server was never asked";
    const TPoint menuButton = Center(form->btnMenDatenbank);
    user.FocusWindowAt(menuButton.x, menuButton.y);
    user.Click(menuButton.x, menuButton.y);
    EXPECT_TRUE(PumpUntil([&] { return form->KLXPageControl1->GetActivePage() == form->tsDatenbank; }))
        << "the window did not answer while the check waited";
    const auto start = std::chrono::steady_clock::now();
    delete form;
    ProcessMessages();
    // The server never answers and the clock stands: only the close ends the check.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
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

// The wizard's task dialogs draw their own caption, and the desktop frames
// them all the same: transient for the wizard, moved by the frame's title
// bar, and answered with Enter.
TEST_F(OvKonfSdl, TaskDialogsHaveTheDesktopsFrame) {
  RunOnSdlDisplay(
      [](TXUser& user) {
        TShownForm shown;
        TOvKonfFrmMain* form = shown.form;
        const std::string wizardTitle = StringToUtf8(form->GetText());
        ASSERT_TRUE(WaitForManagedWindow(user.DisplayName(), wizardTitle, [](const TXManagedWindow& w) {
          return w.focused;
        })) << "the wizard is not managed";
        std::thread person;
        int dialogs = 0;
        SetModalAnswerer([&](const TModalRequest&) {
          ++dialogs;
          person = std::thread([&, display = user.DisplayName()] {
            TXUser hand(display);
            const std::optional<TXManagedWindow> dialog =
                WaitForManagedWindow(display, "Information", [](const TXManagedWindow& w) { return w.focused; });
            if (!dialog) {
              ADD_FAILURE() << "the task dialog did not come up with the keyboard";
              return hand.PressKey(XK_Return);
            }
            const std::vector<TXManagedWindow> windows = XManagedWindows(display);
            const TXManagedWindow* owner = Titled(windows, wizardTitle);
            EXPECT_TRUE(owner && dialog->transientFor == owner->id) << "not transient for the wizard";
            EXPECT_GT(dialog->frameTop, 0) << "no frame of the desktop's";
            if (dialog->frameTop > 0) MoveDialogByItsFrame(hand, display, "Information", *dialog);
            hand.PressKey(XK_Return);
          });
          return mrNone;
        });
        const int answer = ShowTaskMeldung(u"Verbindung zur Datenbank erfolgreich!", {}, u"Inhalt", u"", u"",
                                           tiInformation, TCommonButtons{cbOK}, 1);
        if (person.joinable()) person.join();
        SetModalAnswerer(nullptr);
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(answer, mrOk);
      },
      TXDesktop::WithWindowManager);
}

// Tab from the database page's check box reaches the next field, which shows
// the caret and takes typed letters (the hidden tab strip is no stop).
TEST_F(OvKonfSdl, TabFromTheCheckBoxTypesIntoTheNextField) {
  RunOnSdlDisplay([](TXUser& user) {
    TShownForm shown;
    TOvKonfFrmMain* form = shown.form;
    const TPoint menuButton = Center(form->btnMenDatenbank);
    user.FocusWindowAt(menuButton.x, menuButton.y);
    user.Click(menuButton.x, menuButton.y);
    ASSERT_TRUE(PumpUntil([&] { return form->KLXPageControl1->GetActivePage() == form->tsDatenbank; }));
    form->chkUseWindowsSecure->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return form->chkUseWindowsSecure->Focused(); }));
    form->EditAlias->SetText(u"");
    user.PressKey(XK_Tab);
    EXPECT_TRUE(PumpUntil([&] { return form->EditAlias->Focused(); })) << "Tab did not reach the alias field";
    user.Type("abc");
    EXPECT_TRUE(PumpUntil([&] { return form->EditAlias->GetText() == u"abc"; })) << "the letters went nowhere";
  });
}

// A French user types the password with AltGr's æ into both password fields:
// the letter is text, never Ctrl+A, and the file keeps the whole password.
TEST_F(OvKonfSdl, APasswordTypedWithAltGrIsStoredWhole) {
  RunOnSdlDisplay([](TXUser& user) {
    TShownForm shown;
    TOvKonfFrmMain* form = shown.form;
    const TPoint menuButton = Center(form->btnMenDatenbank);
    user.FocusWindowAt(menuButton.x, menuButton.y);
    user.Click(menuButton.x, menuButton.y);
    ASSERT_TRUE(PumpUntil([&] { return form->KLXPageControl1->GetActivePage() == form->tsDatenbank; }));
    ASSERT_TRUE(user.SetLayout("fr"));
    for (TEdit* edit : {form->editDBPasswort, form->editDBPasswort2}) {
      const TPoint at = Center(edit);
      user.Click(at.x, at.y);
      ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
      TypeFrenchPassword(user);
      EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == kFrenchPassword; })) << StringToUtf8(edit->GetText());
    }
    ASSERT_TRUE(user.SetLayout("us"));
    TDialogLog log({mrNo});
    form->brnFertigSpeichernClick(nullptr);
    const String iniPath = form->editIniFile->GetText();
    EXPECT_EQ(ReadOvKonfSettings(iniPath, u"/").Password, kFrenchPassword);
  });
}

}  // namespace
