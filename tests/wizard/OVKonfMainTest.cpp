// The main form driven as a user drives it: start-up, pages, the settings
// file, the alias panel, the connection test and the save with its copy,
// data source and start of Orvane.
#include "wizard/OVKonfMain.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXCheckBox.h"
#include "klx/controls/KLXCustomNImage.h"
#include "klx/controls/KLXHTMLLabel.h"
#include "klx/controls/KLXPageControl.h"
#include "klx/controls/KLXPanelFill.h"
#include "klx/controls/KLXRadioGroup.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/controls/KLXTechnicalLine.h"
#include "klx/edits/KLXBrowseEdit.h"
#include "klx/edits/KLXCaret.h"
#include "klx/edits/KLXDBAliasNamesComboBox.h"
#include "klx/edits/KLXDBDriverComboBox.h"
#include "klx/edits/KLXEdit.h"
#include "klx/edits/KLXFileEdit.h"
#include "platform/data/ADODB.h"
#include "platform/os/Registry.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TreeView.h"
#include "platform/win/HeadlessDisplay.h"
#include "sky/netupdate/NUpdate.h"
#include "tests/support/Services.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/xDSucheServer.h"
#include "wizard/xRegistry.h"
#include "tests/support/Eventually.h"
#include "tests/support/HungMount.h"
#include "tests/support/UserLocale.h"

using namespace wizard_test;
namespace fs = std::filesystem;

namespace {

// Fixture that gives each test its own form, temporary folder, registry folder and hand-driven
// clock. Tests act through screen coordinates and key presses where the path of the input matters,
// and set texts directly where only the result matters. They then read back controls, the dialogs
// recorded by a TDialogLog and the files under FTemp. A control has to be on the active page
// before Click or Type can reach it, so tests open the page with its menu button first.
class OvKonfFrmMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OdbcDir();
    // The guard goes in before the form is created and comes out after it is deleted, so the form
    // lives entirely under FClock.
    FClockGuard = std::make_unique<TClockGuard>(FClock);
    // The environment has to be redirected before the form is created, because the constructor
    // already reads the settings file below the machine folder. Calling emplace again, when a test
    // runs SetUp a second time, first destroys the guard of the earlier run.
    FMachine.emplace("ORV_MACHINE_DIR", FTemp.Path() / "machine");
    FRegistry.emplace("ORV_REGISTRY_DIR", FTemp.Path() / "registry");
    // Nothing answers there: the update check fails at once.
    FWeb.emplace("ORV_WEB_SERVER", "http://127.0.0.1:9");
    FForm = CreateComponent<TOvKonfFrmMain>(Application);
    // A hint popping up under the mouse would take the next click.
    FForm->SetShowHint(false);
    // The save step looks for ORVANE.exe and Kavrel.exe in the program's folder. Pointing that
    // folder at an empty one in FTemp means they are found only when a test puts them there. The
    // path ends in a slash, and the tests that change it keep that form.
    fs::create_directories(FTemp.Path() / "bin");
    FForm->SetExeDir(PathString(FTemp.Path() / "bin") + u"/");
  }
  // FForm keeps its old address after the delete. A test that calls TearDown itself therefore has
  // to call SetUp next, or the closing TearDown would delete the same form twice.
  void TearDown() override {
    if (FForm) delete FForm;
    ProcessMessages();
    // Reset by hand rather than left to the next SetUp: assigning a new guard there would
    // construct it while the old one still stood.
    FClockGuard.reset();
  }

  void Show() {
    FForm->Show();
    ProcessMessages();
  }
  // Clicks the middle of the control: one of 100 by 24 is hit at (50, 12), translated to the
  // screen. What receives the click is whatever lies on top at that point, so a covered or hidden
  // control does not react. The manual clock moves on afterwards, so that two clicks in a row do
  // not carry the same time.
  void Click(TControl* control) {
    const TPoint p = control->ClientToScreen(TPoint{control->GetWidth() / 2, control->GetHeight() / 2});
    MouseClick(p.x, p.y);
    ProcessMessages();
    FClock.Advance(1000);
  }
  // Clicks the button embedded at the right end of a KLX edit.
  void ClickEditButton(TWinControl* edit) {
    // The button has no accessor used here, so it is found by position: in an edit 200 wide the
    // click lands at x = 192, halfway down.
    const TPoint p = edit->ClientToScreen(TPoint{edit->GetWidth() - 8, edit->GetHeight() / 2});
    MouseClick(p.x, p.y);
    ProcessMessages();
  }
  // Replaces the whole text by way of the keyboard. The click gives the edit the focus, which the
  // key presses need; the old text is selected and deleted before the new one is typed. With an
  // empty text the field simply ends up empty.
  template <typename TEditControl>
  void Type(TEditControl* edit, const String& text) {
    Click(edit);
    edit->SelectAll();
    PressKey(VK_DELETE);
    TypeText(text);
    ProcessMessages();
  }
  // Where the form puts its settings file when the machine folder is FTemp/machine. The
  // constructor creates the folder but not the file, so a test can check for the file's existence
  // to see whether anything was saved.
  fs::path DefaultIni() const { return FTemp.Path() / "machine" / "documents" / "Tolmera" / "ORVANE.INI"; }
  // The temporary stream is closed at the end of its statement, so GetIniFile sees the complete
  // text. The second read is needed because the form was created, and its defaults filled in,
  // before the file existed. Binary mode keeps the line ends as given.
  void WriteIni(const std::string& text) {
    std::ofstream(DefaultIni(), std::ios::binary) << text;
    FForm->GetIniFile();
  }

  // The order of these members matters: destruction runs backwards, so the environment guards go
  // before the folder they point into, and the clock outlasts the guard that uses it.
  TManualClock FClock{45000.0, 100000};
  std::unique_ptr<TClockGuard> FClockGuard;
  TempDir FTemp;
  std::optional<EnvGuard> FMachine, FRegistry, FWeb;
  // Deleted in TearDown. A test that deletes the form earlier has to set this to null or assign a
  // new form before it can return.
  TOvKonfFrmMain* FForm = nullptr;
};

// No settings file exists here, so all the field values checked below are the form's own defaults
// and not something read from disk.
TEST_F(OvKonfFrmMainTest, StartsOnTheMenuWithTheDefaultsOfANewFile) {
  Show();
  EXPECT_EQ(StringToUtf8(FForm->editIniFile->GetText()), DefaultIni().string());
  EXPECT_TRUE(fs::is_directory(DefaultIni().parent_path()));
  EXPECT_EQ(StringToUtf8(FForm->labFertigIniDatei->GetCaption()), DefaultIni().string());
  EXPECT_EQ(FForm->KLXPageControl1->GetActivePage(), FForm->tsMenu);
  EXPECT_FALSE(FForm->KLXPageControl1->GetShowTabs());
  // The pages are changed by the menu and action bar alone; a visible tab would offer a second way
  // past their button states.
  for (int i = 0; i < FForm->KLXPageControl1->GetPageCount(); ++i)
    EXPECT_FALSE(FForm->KLXPageControl1->Pages(i)->GetTabVisible());
  EXPECT_EQ(FForm->GetClientWidth(), 1008);
  EXPECT_EQ(FForm->GetClientHeight(), 683);
  EXPECT_TRUE(FForm->btnMenuMenu->GetDown());
  EXPECT_EQ(FForm->btnOk->GetCaption(), u"Fertig");
  EXPECT_FALSE(FForm->btnZurueck->GetEnabled());
  EXPECT_TRUE(FForm->btnWeiter->GetEnabled());
  EXPECT_FALSE(FForm->panAliasAuswahl->GetVisible());
  EXPECT_EQ(FForm->iAppStyle, 10);
  EXPECT_FALSE(FForm->bStarteOrvaneBeimClose);
  EXPECT_EQ(StringToUtf8(FForm->labVersion->GetCaption()), "11.13.8.15");

  // The same defaults serve other tests as their starting point: EditUpdate, for instance, starts
  // as \Update, and the alias and database name are both ORVANE. The hint labHinweisPfadeFehlen
  // shows as long as no file has supplied paths; ReadingAnotherFileReplacesTheValues covers the
  // opposite case.
  EXPECT_EQ(FForm->EditAlias->GetText(), u"ORVANE");
  EXPECT_EQ(FForm->editDatabaseName->GetText(), u"ORVANE");
  EXPECT_EQ(FForm->cboDBDriver->GetText(), u"MSSQL");
  EXPECT_EQ(FForm->cboDBDriverExactName->GetText(), u"SQL Server");
  EXPECT_EQ(FForm->EditFormular->GetText(), u"\\Formular");
  EXPECT_EQ(FForm->editBenutzerprofile->GetText(), u"\\User");
  EXPECT_EQ(FForm->editScannerPort->GetText(), u"1");
  EXPECT_TRUE(FForm->chkUseODBCDriver->GetChecked() && FForm->chkUseSQLServerName->GetChecked() &&
              FForm->chkUseDatabaseName->GetChecked() && FForm->chkConnectBeforePrint->GetChecked());
  EXPECT_FALSE(FForm->chkUseWindowsSecure->GetChecked());
  EXPECT_EQ(FForm->rgrpCRVersion->GetItemIndex(), 0);
  EXPECT_TRUE(FForm->labHinweisPfadeFehlen->GetVisible());

  // The server field as the form stores it, whatever this desktop's blink time.
  EXPECT_EQ(FForm->editDBServer->GetBevel()->GetMode(), bmWindows);
  EXPECT_EQ(FForm->editDBServer->GetCaret()->GetBlinkRate(), 530);
  EXPECT_FALSE(FForm->editDBServer->GetCustomButtonParentCtlXP());
  EXPECT_TRUE(FForm->editDBServer->GetFlat());
}

// Showing the form styles it: the title strip and action bar take the
// colours of the chosen style, the menu buttons keep theirs.
// The update server takes the connection and never answers: meanwhile the
// window answers, and closing it ends the check at once.
TEST_F(OvKonfFrmMainTest, TheWindowAnswersAndClosesWhileTheUpdateCheckWaits) {
  // The address is zeroed, so the port is 0 and the system picks a free one on the loopback
  // interface. getsockname then reports which port it was, and the URL is built from it. That lets
  // test runs go on side by side without fighting over a fixed port.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_TRUE(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener, 4) == 0 &&
              ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) == 0);
  // Set before Show, since showing the form is what sets the check going.
  FForm->NetUpdate1->URL = u"http://127.0.0.1:" + Utf8ToString(std::to_string(ntohs(a.sin_port))) +
                           u"/files/updates/ovconfig/controlfile.inf";
  // The server holds the connection until the form has gone; should that
  // not come, it hangs up after a minute so that the test ends.
  std::atomic<bool> asked{false}, closed{false}, gaveUp{false};
  // Accepts one connection and then neither reads nor writes, so the client is left waiting for a
  // reply. The short poll and sleep let the loop notice the closed flag within a few milliseconds
  // instead of blocking in accept.
  std::thread server([&] {
    int client = -1;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!closed && std::chrono::steady_clock::now() < limit) {
      pollfd p{listener, POLLIN, 0};
      if (client < 0 && ::poll(&p, 1, 10) > 0) {
        client = ::accept(listener, nullptr, nullptr);
        asked = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // True only if the loop ran into its time limit. If deleting the form waited for the check,
    // closed would stay false for 60 seconds, the hang-up below would release the check, and the
    // test would fail at the last expectation instead of hanging.
    gaveUp = !closed;
    if (client >= 0) ::close(client);
  });
  Show();
  // Messages are pumped inside the wait, because the form lives on this thread and could do
  // nothing while the thread merely slept.
  EXPECT_TRUE(Eventually([&] {
    ProcessMessages();
    return asked.load();
  })) << "the server was never asked";
  // The request is still unanswered at this point, so a page change proves that the check does not
  // hold up the window's thread.
  Click(FForm->btnWeiter);
  EXPECT_EQ(FForm->KLXPageControl1->GetActivePage(), FForm->tsIniDatei);
  // The form goes first and the flag is set after it. The other way round the server would hang up
  // early, and the test could no longer tell whether closing the form ends the check by itself.
  delete FForm;
  FForm = nullptr;
  closed = true;
  // Between the start of the thread and this join only EXPECT is used. A failing ASSERT would
  // return from the test with the thread still joinable, and destroying such a thread ends the
  // whole program.
  server.join();
  ::close(listener);
  EXPECT_FALSE(gaveUp) << "closing the window waited for the update check";
}

// The update check looks at the installed program on a mount whose server
// hangs: meanwhile the window answers, and closing it ends the check.
TEST_F(OvKonfFrmMainTest, ClosingEndsAnUpdateCheckWaitingOnAMountThatNeverAnswers) {
  // Needs a working FUSE mount; where none can be made the test is skipped rather than failed.
  HungMount mount(FTemp.Path() / "hung");
  if (!mount.Ready()) ORV_SKIP_WITHOUT_TOOL() << "no FUSE mount can be made here (/dev/fuse, the right to mount)";
  const fs::path control = FTemp.Path() / "update" / "controlfile.inf";
  fs::create_directories(control.parent_path());
  // The control file itself lies on the ordinary disk and can be read at once. Only localversion
  // points into the hung mount, so the check gets stuck when it looks at the installed program and
  // not earlier.
  std::ofstream(control) << "[update]\nnewversion=12.0\nlocalversion=" << (FTemp.Path() / "hung" / "orvane.exe").string()
                         << "\n";
  // With fileUpdate the URL is taken as a plain file path, so no server is involved in this case.
  FForm->NetUpdate1->UpdateType = fileUpdate;
  FForm->NetUpdate1->URL = Utf8ToString(control.string());
  Show();
  // Waits until the mount has really received a request. Without that, the form might be closed
  // before the check got stuck, and the test would pass without showing anything.
  EXPECT_TRUE(Eventually([&] {
    ProcessMessages();
    return mount.WaitForRequest(std::chrono::milliseconds(10));
  })) << "the check never looked at the mount";
  Click(FForm->btnWeiter);
  EXPECT_EQ(FForm->KLXPageControl1->GetActivePage(), FForm->tsIniDatei);
  // Should closing wait for the check, the mount goes after a minute, so
  // that the test ends.
  std::mutex lock;
  // The flag and the condition belong together: wait_for looks at closed before it sleeps, so a
  // notification sent before the watchdog starts waiting is not lost. It returns false only if 60
  // seconds pass with closed still false, and then the mount is released so that the delete can
  // finish.
  std::condition_variable changed;
  bool closed = false, gaveUp = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> held(lock);
    if (!changed.wait_for(held, std::chrono::seconds(60), [&] { return closed; })) {
      gaveUp = true;
      mount.Release();
    }
  });
  delete FForm;
  FForm = nullptr;
  {
    const std::lock_guard<std::mutex> held(lock);
    closed = true;
  }
  changed.notify_all();
  // The join comes before gaveUp is read, so the plain bool needs no lock here.
  watchdog.join();
  EXPECT_FALSE(gaveUp) << "closing the window waited for the update check";
}

TEST_F(OvKonfFrmMainTest, ShowingAppliesTheColourStyle) {
  struct Case {
    int style;
    TColor navBar, appBar, title, okFont;
  } cases[] = {
      {10, 0xFF8484, 0x6C6868, clWhite, clWhite},
      {7, clWhite, clWhite, clBlack, clBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // A fresh form for each case, so that the colours of the first style cannot leak into the
    // second. The style has to be set before Show, because that is when the colours are applied.
    TearDown();
    SetUp();
    // Taken before the form is shown, as the value the menu button has to keep; the action bar's
    // btnOk, by contrast, takes the font colour of the style.
    const TColor menuFont = FForm->btnMenIni->GetFont()->GetColor();
    FForm->iAppStyle = c.style;
    Show();
    EXPECT_EQ(FForm->panNavBar->GetColor(), c.navBar);
    EXPECT_EQ(FForm->panAppBar->GetColor(), c.appBar);
    EXPECT_EQ(FForm->Label1->GetFont()->GetColor(), c.title);
    EXPECT_EQ(FForm->btnOk->GetFont()->GetColor(), c.okFont);
    EXPECT_EQ(FForm->btnMenIni->GetFont()->GetColor(), menuFont);
    EXPECT_EQ(FForm->labHinweisPfadeFehlen->GetFont()->GetColor(), clBlack);
  }
}

// Follows the page order from both ends. From the menu, btnWeiter leads to the settings file page;
// from the scanner page it leads to the save page, which is the last. There btnWeiter is disabled
// and btnOk changes its caption from "Fertig" to "Speichern".
TEST_F(OvKonfFrmMainTest, MenuAndActionBarMoveThroughThePages) {
  Show();
  Click(FForm->btnWeiter);
  EXPECT_EQ(FForm->KLXPageControl1->GetActivePage(), FForm->tsIniDatei);
  EXPECT_TRUE(FForm->btnZurueck->GetEnabled());
  EXPECT_TRUE(FForm->btnMenIni->GetDown());
  EXPECT_FALSE(FForm->btnMenuMenu->GetDown());

  Click(FForm->btnMenScanner);
  Click(FForm->btnWeiter);
  EXPECT_EQ(FForm->KLXPageControl1->GetActivePage(), FForm->tsFertig);
  EXPECT_FALSE(FForm->btnWeiter->GetEnabled());
  EXPECT_EQ(FForm->btnOk->GetCaption(), u"Speichern");
  // A click on the disabled button must leave the page where it is, not run past the end.
  Click(FForm->btnWeiter);
  EXPECT_EQ(FForm->KLXPageControl1->GetActivePage(), FForm->tsFertig);

  Click(FForm->btnZurueck);
  EXPECT_EQ(FForm->KLXPageControl1->GetActivePage(), FForm->tsScanner);
  EXPECT_EQ(FForm->btnOk->GetCaption(), u"Fertig");

  // btnMenAssi has no page of its own: it starts at the first page after the menu, and the button
  // of that page is shown pressed instead.
  Click(FForm->btnMenAssi);
  EXPECT_EQ(FForm->KLXPageControl1->GetActivePage(), FForm->tsIniDatei);
  EXPECT_TRUE(FForm->btnMenIni->GetDown());
  EXPECT_FALSE(FForm->btnMenAssi->GetDown());

  // "Fertig" first shows the save page.
  Click(FForm->btnOk);
  EXPECT_EQ(FForm->KLXPageControl1->GetActivePage(), FForm->tsFertig);
  EXPECT_TRUE(FForm->btnMenFertig->GetDown());
}

TEST_F(OvKonfFrmMainTest, ExplanationsStandBesideTheirButtonsAndTheScannerPageHasItsPicture) {
  Show();
  const struct {
    TKLXHTMLLabel* text;
    TKLXTechnicalLine* line;
    TKLXSpeedButton* button;
  } rows[] = {
      {FForm->KLXHTMLLabel2, FForm->KLXTechnicalLine2, FForm->btnMenIni},
      {FForm->KLXHTMLLabel3, FForm->KLXTechnicalLine3, FForm->btnMenVerzeichnisse},
      {FForm->KLXHTMLLabel4, FForm->KLXTechnicalLine4, FForm->btnMenDatenbank},
      {FForm->KLXHTMLLabel5, FForm->KLXTechnicalLine5, FForm->btnMenCrystal},
      {FForm->KLXHTMLLabel6, FForm->KLXTechnicalLine6, FForm->btnMenScanner},
      {FForm->KLXHTMLLabel7, FForm->KLXTechnicalLine7, FForm->btnMenFertig},
      {FForm->KLXHTMLLabel8, FForm->KLXTechnicalLine8, FForm->btnMenAssi},
  };
  // Height in pixels allowed for the first line of an explanation. With a technical line at y =
  // 210, the text may begin anywhere from 191 to 210, so that its first line meets the drawn line.
  constexpr int kTextLine = 20;
  for (const auto& row : rows) {
    SCOPED_TRACE(StringToUtf8(row.button->GetCaption()));
    // All three positions are taken in screen coordinates, which makes them comparable even if the
    // controls have different parents.
    const int line = row.line->ClientToScreen(TPoint{0, 0}).y;
    const int button = row.button->ClientToScreen(TPoint{0, 0}).y;
    const int text = row.text->ClientToScreen(TPoint{0, 0}).y;
    EXPECT_GE(line, button);
    EXPECT_LT(line, button + row.button->GetHeight());
    EXPECT_LE(text, line) << "the first text line meets the line";
    EXPECT_GT(text + kTextLine, line);
  }

  Click(FForm->btnMenScanner);
  TKLXNImage* image = FForm->KLXNImage5;
  // Without a bitmap the count below would only measure the background, so this stops the test
  // first.
  ASSERT_GT(image->GetBitmap()->GetWidth(), 0);
  // Counts the pixels that are not white, with the top byte masked off. They are read from the
  // parent's window at the image's place, which shows what is really on the page. For an image of
  // 100 by 80, more than 2000 of the 8000 pixels have to be drawn on.
  int drawn = 0;
  for (int y = 0; y < image->GetHeight(); ++y)
    for (int x = 0; x < image->GetWidth(); ++x)
      if ((WindowPixel(image->GetParent()->GetHandle(), image->GetLeft() + x, image->GetTop() + y) & 0xFFFFFF) !=
          0xFFFFFF)
        ++drawn;
  EXPECT_GT(drawn, image->GetWidth() * image->GetHeight() / 4) << "the transfer unit is on the page";
}

TEST_F(OvKonfFrmMainTest, AbbruchAsksFirst) {
  Show();
  Click(FForm->btnMenDatenbank);
  {
    // The log answers the dialogs with the values it was given, in order, and records what was
    // shown. The block ends this log before the next one, with the other answer, is created.
    TDialogLog log({mrNo});
    Click(FForm->btnAbbruch);
    ASSERT_EQ(log.Shown().size(), 1u);
    EXPECT_EQ(log.Texts()[0], "Wollen Sie die Konfiguration wirklich abbrechen?");
  }
  EXPECT_TRUE(FForm->GetVisible());
  EXPECT_EQ(FForm->KLXPageControl1->GetActivePage(), FForm->tsDatenbank);
  TDialogLog log({mrYes});
  Click(FForm->btnAbbruch);
  ProcessMessages();
  EXPECT_FALSE(FForm->GetVisible());
  // Cancelling must not leave a settings file behind, not even one with the defaults.
  EXPECT_FALSE(fs::exists(DefaultIni()));
}

// The data source's name beyond ASCII, as the wizard writes it (UTF-8), is
// listed and taken as it was written.
TEST_F(OvKonfFrmMainTest, AliasPanelAndDatabaseNameFilling) {
  const String name = u"WizFormÄlias Łódź";
  InsertOdbcDsn(name, u"SQL Server", u"X", u"Y", false);
  Show();
  Click(FForm->btnMenDatenbank);
  Click(FForm->btnMenuAliasAuswahl);
  EXPECT_TRUE(FForm->panAliasAuswahl->GetVisible());
  EXPECT_EQ(FForm->panAliasAuswahl->GetLeft(), 420);
  EXPECT_EQ(FForm->panAliasAuswahl->GetTop(), 4);
  // It lies in front of the fields it covers: its heading, list and buttons
  // take the mouse there.
  const auto panelAt = [&](TControl* control, int x, int y) {
    // WindowFromPoint gives the topmost window at that spot, and the loop climbs from it through
    // its parents. If a field of the page covered the panel, the climb would pass the form without
    // meeting the panel and end in false.
    const TPoint p = control->ClientToScreen(TPoint{x, y});
    for (TWinControl* hit = FindControl(WindowFromPoint(POINT{p.x, p.y})); hit; hit = hit->GetParent())
      if (hit == FForm->panAliasAuswahl) return true;
    return false;
  };
  EXPECT_TRUE(panelAt(FForm->panAliasAuswahl, 20, 16)) << "heading";
  EXPECT_TRUE(panelAt(FForm->KLXDBAliasNamesComboBox1, 10, 10)) << "list";
  EXPECT_TRUE(panelAt(FForm->KLXSpeedButton2, 10, 10)) << "button";
  // The list is read when it drops down; the user picks the line.
  TKLXDBAliasNamesComboBox* combo = FForm->KLXDBAliasNamesComboBox1;
  // The order counts: the items are there only after Open, the line is looked up and selected
  // while the list is down, and Close(true) takes the selection over into the text. Looking for
  // the name before Open would search a list that has not been read.
  combo->SetFocus();
  combo->Open();
  auto* list = dynamic_cast<TCustomListBox*>(combo->Control());
  ASSERT_NE(list, nullptr);
  const int index = list->GetItems()->IndexOf(name);
  ASSERT_GE(index, 0);
  list->SetItemIndex(index);
  combo->Close(true);
  ASSERT_EQ(combo->GetText(), name);
  // The button takes the chosen name over into both the alias and the database name, whatever they
  // held, and closes the panel.
  Click(FForm->KLXSpeedButton1);
  EXPECT_FALSE(FForm->panAliasAuswahl->GetVisible());
  EXPECT_EQ(FForm->EditAlias->GetText(), name);
  EXPECT_EQ(FForm->editDatabaseName->GetText(), name);

  // Typing an alias, unlike picking one, fills the database name only when that is empty. With the
  // field cleared, alias "Y" gives database name "Y" once the focus has moved to editDBUser; a
  // later alias "Z" leaves it at "Y".
  Type(FForm->editDatabaseName, u"");
  Type(FForm->EditAlias, u"Y");
  Click(FForm->editDBUser);
  EXPECT_EQ(FForm->editDatabaseName->GetText(), u"Y");
  Type(FForm->EditAlias, u"Z");
  Click(FForm->editDBUser);
  EXPECT_EQ(FForm->editDatabaseName->GetText(), u"Y");
}

TEST_F(OvKonfFrmMainTest, TheServerSearchPutsThePickedServerIntoTheServerField) {
  Show();
  Click(FForm->btnMenDatenbank);
  FForm->editDBServer->SetText(u"alt");
  // The cases build on each other. The first turns "alt" into SRV01; the second picks SRV02 but
  // ends with mrAbort, so SRV01 stays; the third ends with mrOk but an empty pick, which must not
  // clear the field either.
  struct Case {
    TKLXSpeedButton* button;
    TModalResult answer;
    String picked, field;
  } cases[] = {
      {FForm->btnSQLServerSuchen2, mrOk, u"SRV01", u"SRV01"},
      {FForm->btnSQLServerSuchen, mrAbort, u"SRV02", u"SRV01"},
      {FForm->btnSQLServerSuchen, mrOk, u"", u"SRV01"},
  };
  // The user's pick, made inside the dialog's modal loop once the dialog
  // is the active form.
  const Case* current = nullptr;
  TDlgSucheServer* shown = nullptr;
  // Click does not return while the dialog is open, so the answer has to come from inside its
  // modal loop. Setting the modal result there ends the loop. The comparison with shown stops a
  // second activation of the same dialog from being handled again.
  Screen->OnActiveFormChange = [&](TObject*) {
    auto* dialog = dynamic_cast<TDlgSucheServer*>(Screen->GetActiveCustomForm());
    if (!dialog || dialog == shown) return;
    shown = dialog;
    EXPECT_EQ(dialog->iAppStyle, FForm->iAppStyle);
    EXPECT_EQ(dialog->fFormFont, FForm->GetFont());
    dialog->sSelectedServer = current->picked;
    dialog->SetModalResult(current->answer);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.picked));
    current = &c;
    // Cleared for each case, because a new dialog may be created at the address of the freed one
    // and would then be taken for one already handled.
    shown = nullptr;
    Click(c.button);
    ASSERT_NE(shown, nullptr) << "the dialog was shown";
    EXPECT_EQ(FForm->editDBServer->GetText(), c.field);
  }
  // The handler refers to local variables of the test, so it must be gone before they are.
  Screen->OnActiveFormChange = nullptr;
  EXPECT_EQ(FForm->FindComponent(u"DlgSucheServer"), nullptr) << "the dialog is freed after use";
}

TEST_F(OvKonfFrmMainTest, DifferentPasswordsWriteNothing) {
  Show();
  Click(FForm->btnMenDatenbank);
  // The two entries differ in case alone, which is enough to count as different.
  Type(FForm->editDBPasswort, u"x");
  Type(FForm->editDBPasswort2, u"X");
  Click(FForm->btnMenFertig);
  // Created only after the change to the save page: unequal passwords are reported when saving,
  // not when leaving the database page.
  TDialogLog log;
  Click(FForm->btnOk);
  ASSERT_EQ(log.Shown().size(), 1u);
  EXPECT_EQ(log.Texts()[0], "Die eingegebenen Passwörter stimmen nicht überein.");
  // An error box, not a question.
  EXPECT_EQ(StringToUtf8(log.Shown()[0].Caption), "Fehler");
  EXPECT_FALSE(fs::exists(DefaultIni()));
  EXPECT_TRUE(FForm->GetVisible());
}

// A password whose scrambled bytes would read back as other text is named on
// the database page before anything is saved, and the page stays until the
// user types one the file can hold.
TEST_F(OvKonfFrmMainTest, APasswordTheFileCannotHoldIsNamedOnItsPage) {
  Show();
  Click(FForm->btnMenDatenbank);
  Type(FForm->editDBPasswort, S("ceÄ}=;"));
  Type(FForm->editDBPasswort2, S("ceÄ}=;"));
  {
    // The log already stands when the page is to be changed, because this check, unlike the
    // comparison of the two passwords, happens on leaving the page.
    TDialogLog log;
    Click(FForm->btnMenFertig);
    ASSERT_EQ(log.Shown().size(), 1u);
    // The expected text comes from PasswordStoreProblem itself, so its wording can change without
    // touching the test.
    EXPECT_EQ(Utf8ToString(log.Texts()[0]), PasswordStoreProblem(S("ceÄ}=;")));
    EXPECT_EQ(FForm->KLXPageControl1->GetActivePage(), FForm->tsDatenbank);
  }
  Type(FForm->editDBPasswort, S("Grüße-1"));
  Type(FForm->editDBPasswort2, S("Grüße-1"));
  TDialogLog log;
  Click(FForm->btnMenFertig);
  EXPECT_TRUE(log.Shown().empty());
  EXPECT_EQ(FForm->KLXPageControl1->GetActivePage(), FForm->tsFertig);
  // Leaving the page checks the password but saves nothing; that is left to btnOk.
  EXPECT_FALSE(fs::exists(DefaultIni()));
}

TEST_F(OvKonfFrmMainTest, SaveWritesTheFileCopiesTheUpdaterRegistersTheSourceAndStartsOrvane) {
  // Orvane and the updater beside the wizard.
  const fs::path bin = FTemp.Path() / "bin";
  // Any content will do here: the copy is only compared with this text.
  std::ofstream(bin / "Kavrel.exe") << "updater";
  const fs::path args = FTemp.Path() / "orvane-args";
  // Written whole under another name first: the test waits for the name.
  std::ofstream(bin / "ORVANE.exe") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args.string() << ".tmp' && mv '"
                                    << args.string() << ".tmp' '" << args.string() << "'\n";
  ::chmod((bin / "ORVANE.exe").c_str(), 0755);
  // One key the wizard does not know and one section it removes: after the save Fremd must still
  // be there and OpenTables must be gone.
  WriteIni("[Options]\r\nFremd=bleibt\r\n[OpenTables]\r\nT1=1\r\n");
  FForm->bStarteOrvaneBeimClose = true;
  Show();

  Click(FForm->btnMenVerzeichnisse);
  Type(FForm->EditUpdate, PathString(FTemp.Path() / "updates"));
  fs::create_directories(FTemp.Path() / "updates");
  Click(FForm->btnMenDatenbank);
  FForm->cboDBDriver->SetText(u"MYSQL");
  Type(FForm->EditAlias, u"WizFormSave");
  Type(FForm->editDBServer, u"dbhost");
  Type(FForm->editDBPasswort, S("Grüße-1"));
  Type(FForm->editDBPasswort2, S("Grüße-1"));
  Click(FForm->btnMenFertig);
  Click(FForm->chkFertigCreateAlias);
  ASSERT_TRUE(FForm->chkFertigCreateAlias->GetChecked());

  TDialogLog log({mrYes});
  Click(FForm->btnOk);
  // One dialog exactly: the question about copying the updater. An error from the save, the data
  // source or the start would be a second one.
  ASSERT_EQ(log.Shown().size(), 1u) << log.Texts().back();
  EXPECT_NE(log.Texts()[0].find("Wollen Sie das Update-Programm nun nach\r\n\r\n\"" +
                                (FTemp.Path() / "updates").string() + "\""),
            std::string::npos);
  EXPECT_EQ(ReadFile(FTemp.Path() / "updates" / "Kavrel.exe"), "updater");

  const std::string ini = ReadFile(DefaultIni());
  EXPECT_NE(ini.find("Fremd=bleibt"), std::string::npos);
  EXPECT_EQ(ini.find("OpenTables"), std::string::npos);
  EXPECT_NE(ini.find("DatabaseDriverName=MYSQL"), std::string::npos);
  // Database in the file belongs to the alias field, as ReadingAnotherFileReplacesTheValues shows
  // from the reading side.
  EXPECT_NE(ini.find("Database=WizFormSave"), std::string::npos);
  // The file holds the password scrambled, so it is checked by reading it back through the
  // wizard's own reader instead of searching the text.
  EXPECT_EQ(ReadOvKonfSettings(PathString(DefaultIni()), u"/").Password, S("Grüße-1"));

  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The data source is looked up in the 32-bit part of the machine's registry, which is why
  // Wow6432Node stands in the path.
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\SOFTWARE\\Wow6432Node\\ODBC\\ODBC.INI\\WizFormSave"));
  EXPECT_EQ(reg.ReadString(u"Server"), u"dbhost");

  // The started program writes its arguments a moment later.
  Eventually([&] { return fs::exists(args); });
  // Orvane is given the settings file without its extension: for .../Tolmera/ORVANE.INI the
  // argument ends in Tolmera/ORVANE. Since the script prints one line per argument, the single
  // line also shows that the path arrived in one piece.
  EXPECT_EQ(ReadFile(args), "/K=" + (DefaultIni().parent_path() / "ORVANE").string() + "\n");
  EXPECT_FALSE(FForm->GetVisible());
}

// The settings file of a Russian Orvane, in Windows-1251, saved by a German
// user: a value that code page cannot hold goes in UTF-8, and the wizard
// says so after the save, naming the value; the file's own lines stay.
TEST_F(OvKonfFrmMainTest, AValueTheFilesCodePageCannotHoldIsNamedAfterTheSave) {
  // Kept as raw bytes so that the file can be searched for exactly the same bytes after the save;
  // if these lines were converted on the way, the search would fail.
  const std::string russian = "[\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xE5]\r\n\xC3\xEE\xF0\xEE\xE4=\xCC\xEE\xF1\xEA\xE2\xE0\r\n";
  WriteIni("[Options]\r\nDatabase=ORVANE\r\n" + russian);
  TUserLocale user("de_DE.UTF-8");
  Show();
  Click(FForm->btnMenDatenbank);
  Type(FForm->editDBUser, S("Jürgen"));
  Click(FForm->btnMenFertig);
  TDialogLog log;
  Click(FForm->btnOk);
  ASSERT_EQ(log.Shown().size(), 1u);
  EXPECT_EQ(StringToUtf8(log.Shown()[0].Caption), "Warnung");
  EXPECT_NE(log.Texts()[0].find("windows-1251"), std::string::npos) << log.Texts()[0];
  // The values concerned stand as key=value in a paragraph of their own between blank lines.
  EXPECT_NE(log.Texts()[0].find("\r\n\r\nDatabaseUser=Jürgen\r\n\r\n"), std::string::npos) << log.Texts()[0];
  const std::string ini = ReadFile(DefaultIni());
  EXPECT_NE(ini.find(russian), std::string::npos);
  // Two bytes for the "ü", in a file whose other text has one byte per letter: this line alone is
  // UTF-8.
  EXPECT_NE(ini.find("DatabaseUser=J\xC3\xBCrgen\r\n"), std::string::npos);
  // The warning does not count as a failed save, so the wizard closes as usual.
  EXPECT_FALSE(FForm->GetVisible());
}

TEST_F(OvKonfFrmMainTest, AStartOfOrvaneThatFailsIsNamedBeforeTheWizardCloses) {
  const fs::path bin = FTemp.Path() / "bin", gone = FTemp.Path() / "weg";
  // Two reasons that have to be told apart: in the first the folder exists without the program, in
  // the second the folder itself is missing. Both passes use the same form, which the save hides
  // and Show brings back. With no Kavrel.exe in either folder, the question about the updater does
  // not come up and the one dialog is the failed start.
  struct Case {
    fs::path exeDir;
    std::string reason;
  } cases[] = {
      {bin, "Die Datei \"" + (bin / "ORVANE.exe").string() + "\" wurde nicht gefunden."},
      {gone, "Der Ordner von \"" + (gone / "ORVANE.exe").string() + "\" wurde nicht gefunden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exeDir.string());
    FForm->SetExeDir(PathString(c.exeDir) + u"/");
    Show();
    FForm->bStarteOrvaneBeimClose = true;
    Click(FForm->btnMenFertig);
    TDialogLog log;
    Click(FForm->btnOk);
    ASSERT_EQ(log.Shown().size(), 1u);
    EXPECT_EQ(log.Texts()[0], "ORVANE konnte nicht gestartet werden: " + c.reason);
    EXPECT_FALSE(FForm->GetVisible());
  }
}

TEST_F(OvKonfFrmMainTest, TheUpdaterGoesIntoTheRealFolderOfAWindowsFormSetting) {
  std::ofstream(FTemp.Path() / "bin" / "Kavrel.exe") << "updater";
  Show();
  ASSERT_EQ(FForm->EditUpdate->GetText(), u"\\Update");
  // The setting \Update stands for a folder below the machine folder. It does not exist yet, so
  // the save has to create it before the updater can be copied.
  const fs::path updates = FTemp.Path() / "machine" / "Update";
  Click(FForm->btnMenFertig);
  TDialogLog log({mrYes});
  Click(FForm->btnOk);
  ASSERT_EQ(log.Shown().size(), 1u);
  EXPECT_NE(log.Texts()[0].find("\"" + updates.string() + "\""), std::string::npos) << log.Texts()[0];
  EXPECT_EQ(ReadFile(updates / "Kavrel.exe"), "updater");
  // On Linux a backslash is an ordinary character in a file name, so using the setting unconverted
  // would create a folder literally called \Update in the working directory.
  EXPECT_FALSE(fs::exists("\\Update")) << "no folder of that name beside the program";
  EXPECT_NE(ReadFile(DefaultIni()).find("Update=\\Update\r\n"), std::string::npos) << "the setting keeps its form";
}

// Everything for a copy and a data source is in place: the updater lies in the program's folder
// and the alias box is checked. The driver ORACLE and the empty update folder are what must
// suppress them, without a message, while the settings file is still written.
TEST_F(OvKonfFrmMainTest, OracleCreatesNoDataSourceAndEmptyUpdateFolderAsksNothing) {
  std::ofstream(FTemp.Path() / "bin" / "Kavrel.exe") << "updater";
  Show();
  FForm->cboDBDriver->SetText(u"ORACLE");
  FForm->EditAlias->SetText(u"WizFormOracle");
  FForm->EditUpdate->SetText(u"");
  FForm->chkFertigCreateAlias->SetChecked(true);
  Click(FForm->btnMenFertig);
  TDialogLog log;
  Click(FForm->btnOk);
  EXPECT_TRUE(log.Shown().empty()) << log.Texts()[0];
  EXPECT_TRUE(fs::exists(DefaultIni()));
  EXPECT_EQ(ReadFile(OdbcDir() / "odbc.ini").find("WizFormOracle"), std::string::npos);
}

TEST_F(OvKonfFrmMainTest, AFileThatCannotBeWrittenKeepsTheWizardOpen) {
  Show();
  // A regular file stands where the settings path needs a folder, so neither the folder nor the
  // file can be created, whatever rights the user has.
  std::ofstream(FTemp.Path() / "blocker") << "a file, not a folder";
  FForm->editIniFile->SetText(PathString(FTemp.Path() / "blocker" / "ORVANE.INI"));
  FForm->EditAlias->SetText(u"Behalten");
  Click(FForm->btnMenFertig);
  TDialogLog log;
  Click(FForm->btnOk);
  ASSERT_EQ(log.Shown().size(), 1u);
  EXPECT_NE(log.Texts()[0].find("blocker"), std::string::npos) << log.Texts()[0];
  EXPECT_TRUE(FForm->GetVisible());
  // The edits have to survive the failed save, so that the user can choose another path and try
  // again.
  EXPECT_EQ(FForm->EditAlias->GetText(), u"Behalten");
}

TEST_F(OvKonfFrmMainTest, ReadingAnotherFileReplacesTheValues) {
  Show();
  const fs::path other = FTemp.Path() / "other.ini";
  std::ofstream(other) << "[Options]\r\nDatabase=ANDERS\r\nCRVersion=10\r\n[Path]\r\nForm=/srv/forms\r\n";
  FForm->editIniFile->SetText(PathString(other));
  // The handlers are called directly and with no sender, so they must manage without one.
  FForm->editIniFileDlgChange(nullptr);
  FForm->editIniFileBrowse(nullptr);
  EXPECT_EQ(StringToUtf8(FForm->labFertigIniDatei->GetCaption()), other.string());
  EXPECT_EQ(FForm->EditAlias->GetText(), u"ANDERS");
  // CRVersion holds a version, not a position in the radio group: 10 in the file selects the item
  // with index 5.
  EXPECT_EQ(FForm->rgrpCRVersion->GetItemIndex(), 5);
  EXPECT_FALSE(FForm->labHinweisPfadeFehlen->GetVisible());
  // The start folder follows the file just read and ends in a slash.
  EXPECT_EQ(StringToUtf8(FForm->editIniFile->GetInitialDir()), FTemp.Path().string() + "/");
}

// A change to any field, the password's confirmation too, is asked about
// before another file's settings replace it; "Nein" keeps it.
TEST_F(OvKonfFrmMainTest, AChangeInAnyFieldIsAskedAboutBeforeAnotherFileIsRead) {
  Show();
  const String first = FForm->editIniFile->GetText();
  const fs::path other = FTemp.Path() / "other.ini";
  std::ofstream(other) << "[Options]\r\nDatabase=ANDERS\r\n";
  TEdit* const edits[] = {FForm->editDBPasswort2, FForm->editDBPasswort, FForm->editDBUser};
  for (TEdit* edit : edits) {
    SCOPED_TRACE(StringToUtf8(edit->GetName()));
    // Restored at the end of each pass, so that the next one has a single changed field and shows
    // that this field alone is enough to bring up the question.
    const String before = edit->GetText();
    edit->SetText(S("geändert"));
    FForm->editIniFile->SetText(PathString(other));
    TDialogLog log({mrNo});
    FForm->editIniFileDlgChange(nullptr);
    ASSERT_EQ(log.Shown().size(), 1u);
    EXPECT_NE(log.Texts()[0].find("noch nicht gespeichert"), std::string::npos);
    EXPECT_EQ(edit->GetText(), S("geändert"));
    // "Nein" also puts the old path back; otherwise the field would name one file while the pages
    // showed the values of another.
    EXPECT_EQ(FForm->editIniFile->GetText(), first);
    edit->SetText(before);
  }
  // Unchanged, the other file is read without a question.
  FForm->editIniFile->SetText(PathString(other));
  // With every text back at its old value no question may come, even though the fields have been
  // changed in between: what counts is the difference from the values read, not the fact of an
  // edit.
  TDialogLog log;
  FForm->editIniFileDlgChange(nullptr);
  EXPECT_TRUE(log.Shown().empty());
  EXPECT_EQ(FForm->EditAlias->GetText(), u"ANDERS");
}

// The server is written with the port it listens on, as a user writes a
// server that is not on the standard port.
TEST_F(OvKonfFrmMainTest, ConnectionTestAgainstTheServer) {
  // Skipped without a server; its address, database and user come from the environment.
  if (!HaveMySqlServer()) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
  Show();
  Click(FForm->btnMenDatenbank);
  FForm->cboDBDriver->SetText(u"MYSQL");
  // The form's own test takes the port after a colon. The data source in
  // ASavedDataSourceAnswersThroughTheDriverManager is written with a comma instead.
  Type(FForm->editDBServer, MySqlServerWithPort(':'));
  Type(FForm->editDatabaseName, Utf8ToString(Env("ORV_TEST_MYSQL_DATABASE")));
  Type(FForm->editDBUser, Utf8ToString(Env("ORV_TEST_MYSQL_USER")));
  Type(FForm->editDBPasswort, Utf8ToString(Env("ORV_TEST_MYSQL_PASSWORD")));
  {
    TDialogLog log;
    Click(FForm->btnSQLTextConnection);
    ASSERT_EQ(log.Shown().size(), 1u) << log.Texts()[0];
    EXPECT_EQ(log.Texts()[0].rfind("Verbindung zur Datenbank erfolgreich!", 0), 0u) << log.Texts()[0];
    EXPECT_EQ(StringToUtf8(log.Shown()[0].Caption), "Information");
    // A successful test records the connection variant that worked in the settings file, although
    // nothing has been saved. The default of 0 makes a missing entry differ from the expected 1.
    EXPECT_EQ(TIniFile(FForm->editIniFile->GetText()).ReadInteger(u"Options", u"MySQLConncetionVariante", 0), 1);
  }
  Type(FForm->editDBPasswort, u"falsch");
  TDialogLog log;
  Click(FForm->btnSQLTextConnection);
  // A failure gives two dialogs in a fixed order: first the server's own message, then the
  // wizard's summary.
  ASSERT_EQ(log.Shown().size(), 2u);
  EXPECT_NE(log.Texts()[0].find("Access denied"), std::string::npos) << log.Texts()[0];
  EXPECT_EQ(log.Texts()[1].rfind("Verbindung zur Datenbank war nicht erfolgreich!", 0), 0u);
}

}  // namespace

namespace {

TEST_F(OvKonfFrmMainTest, ASavedDataSourceAnswersThroughTheDriverManager) {
  if (!HaveMySqlServer()) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
  Show();
  Click(FForm->btnMenDatenbank);
  FForm->cboDBDriver->SetText(u"MYSQL");
  FForm->cboDBDriverExactName->SetText(u"MariaDB");
  Type(FForm->EditAlias, u"WizFormMaria");
  Type(FForm->editDBServer, MySqlServerWithPort(','));
  Type(FForm->editDatabaseName, Utf8ToString(Env("ORV_TEST_MYSQL_DATABASE")));
  Click(FForm->btnMenFertig);
  Click(FForm->chkFertigCreateAlias);
  TDialogLog log;
  Click(FForm->btnOk);
  // No dialog at all: there is no Kavrel.exe to copy, and registering the data source reports
  // errors only.
  ASSERT_TRUE(log.Shown().empty()) << log.Texts()[0];

  TADOConnection connection(nullptr);
  connection.SetConnectionTimeout(5);
  // User and password are given here and the server and database are not, so those two can only
  // come from the saved data source. The query below therefore proves that both were stored in a
  // form the driver understands.
  connection.SetConnectionString(u"Provider=MSDASQL;DSN=WizFormMaria;UID=" + Utf8ToString(Env("ORV_TEST_MYSQL_USER")) +
                                 u";PWD=" + Utf8ToString(Env("ORV_TEST_MYSQL_PASSWORD")) + u";");
  connection.Open();
  const TADORowSet rows = connection.Query(u"SELECT DATABASE()");
  ASSERT_EQ(rows.Rows.size(), 1u);
  EXPECT_EQ(rows.Rows[0][0], Utf8ToString(Env("ORV_TEST_MYSQL_DATABASE")));
}

TEST_F(OvKonfFrmMainTest, ASettingsFileThatCannotBeReadIsNamed) {
  // The settings "file" is a folder: the reading fails and says so.
  fs::create_directories(DefaultIni());
  // The form from SetUp has already read its settings, so a new one is needed. The log has to
  // exist before it is created, because the message appears during construction. FForm is assigned
  // before the first ASSERT, which leaves TearDown a valid form to delete.
  delete FForm;
  TDialogLog log;
  FForm = CreateComponent<TOvKonfFrmMain>(Application);
  ASSERT_EQ(log.Shown().size(), 1u);
  EXPECT_NE(log.Texts()[0].find("ORVANE.INI"), std::string::npos) << log.Texts()[0];
  EXPECT_NE(log.Texts()[0].find("Ist ein Verzeichnis"), std::string::npos) << log.Texts()[0];
  EXPECT_EQ(FForm->editIniFile->GetText(), PathString(DefaultIni()));
}

}  // namespace

namespace {

TEST_F(OvKonfFrmMainTest, TheFileDialogOpensBesideTheSettingsFileAndOpenKeepsIt) {
  WriteIni("[Options]\r\nDatabase=AUSDATEI\r\n");
  Show();
  Click(FForm->btnMenIni);
  String folder, name;
  int selected = 0;
  // The user looks and presses "Öffnen".
  TDialogLog log({mrNone}, [&](const TModalRequest& r) {
    // Caption, name and selection are copied out while the dialog is open, since its controls
    // cannot be relied on afterwards. The log gives no answer of its own with mrNone; the click on
    // the dialog's button is what closes it.
    folder = DialogControl<TLabel>(r, u"FolderLabel")->GetCaption();
    auto* edit = DialogControl<TEdit>(r, u"FileNameEdit");
    name = edit->GetText();
    selected = edit->GetSelLength();
    auto* open = DialogControl<TButton>(r, u"OKButton");
    const TPoint p = open->ClientToScreen(TPoint{open->GetWidth() / 2, open->GetHeight() / 2});
    MouseClick(p.x, p.y);
  });
  ClickEditButton(FForm->editIniFile);
  ASSERT_EQ(log.Shown().size(), 1u);
  EXPECT_EQ(StringToUtf8(folder), DefaultIni().parent_path().string());
  EXPECT_EQ(name, u"ORVANE.INI");
  // The whole name is selected, all ten characters of ORVANE.INI, so typing would replace it at
  // once.
  EXPECT_EQ(selected, 10);
  EXPECT_EQ(StringToUtf8(FForm->editIniFile->GetText()), DefaultIni().string());
  // Opening the file that is already set leaves its values in place.
  EXPECT_EQ(FForm->EditAlias->GetText(), u"AUSDATEI");
}

TEST_F(OvKonfFrmMainTest, FolderDialogsStartAtTheFolderOfTheirSetting) {
  const fs::path updates = FTemp.Path() / "machine" / "Update";
  fs::create_directories(updates);
  Show();
  Click(FForm->btnMenVerzeichnisse);
  // Setting and expected start folder. For \Update\Neu\Tiefer, below the machine folder, neither
  // Tiefer nor Neu exists, so the dialog goes up twice and starts at Update. For fehlt/auch in
  // FTemp it ends at FTemp in the same way.
  struct Case {
    String setting;
    std::string shown;
  };
  // A folder that does not exist yet starts the dialog at the nearest one above it.
  const Case cases[] = {{u"\\Update", updates.string()},
                        {u"/", "/"},
                        {u"\\Update\\Neu\\Tiefer", updates.string()},
                        {PathString(FTemp.Path() / "fehlt" / "auch"), FTemp.Path().string()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    FForm->EditUpdate->SetText(c.setting);
    // The user presses OK, which the started folder enables.
    bool okEnabled = false;
    TDialogLog log({mrNone}, [&](const TModalRequest& r) {
      auto* ok = DialogControl<TButton>(r, u"OKButton");
      okEnabled = ok->GetEnabled();
      const TPoint p = ok->ClientToScreen(TPoint{ok->GetWidth() / 2, ok->GetHeight() / 2});
      MouseClick(p.x, p.y);
    });
    ClickEditButton(FForm->EditUpdate);
    ASSERT_EQ(log.Shown().size(), 1u);
    EXPECT_TRUE(okEnabled);
    // After OK the field holds the real path on the disk, even where the setting was in Windows
    // form before.
    EXPECT_EQ(StringToUtf8(FForm->EditUpdate->GetText()), c.shown) << "OK takes the folder the dialog started at";
  }
}

// The folder dialogs show files too; OK on a file takes the folder it lies in,
// OK on a folder that folder.
TEST_F(OvKonfFrmMainTest, OkOnAFileInAFolderDialogTakesItsFolder) {
  const fs::path forms = FTemp.Path() / "Formulare";
  fs::create_directories(forms / "Alt");
  std::ofstream(forms / "odbcinst.ini") << "[ODBC]\n";
  Show();
  Click(FForm->btnMenVerzeichnisse);
  for (const char* entry : {"odbcinst.ini", "Alt"}) {
    SCOPED_TRACE(entry);
    // Set again in each pass, because OK on "Alt" or on the file changes the setting the dialog
    // starts from.
    FForm->EditFormular->SetText(PathString(forms));
    String selected;
    TDialogLog log({mrNone}, [&](const TModalRequest& r) {
      auto* tree = DialogControl<TCustomTreeView>(r, u"FolderTree");
      TTreeNode* folder = tree->GetSelected();
      // The folder is expanded before its entries are counted, so that the loop has them to
      // search. If the entry is not among them, the selection stays on the start folder and the
      // comparison of the names below fails.
      folder->SetExpanded(true);
      for (int i = 0; i < folder->Count(); ++i)
        if (folder->Item(i)->GetText() == Utf8ToString(entry)) tree->SetSelected(folder->Item(i));
      selected = tree->GetSelected()->GetText();
      auto* ok = DialogControl<TButton>(r, u"OKButton");
      const TPoint p = ok->ClientToScreen(TPoint{ok->GetWidth() / 2, ok->GetHeight() / 2});
      MouseClick(p.x, p.y);
    });
    ClickEditButton(FForm->EditFormular);
    ASSERT_EQ(log.Shown().size(), 1u);
    EXPECT_EQ(StringToUtf8(selected), entry);
    EXPECT_EQ(StringToUtf8(FForm->EditFormular->GetText()),
              std::string(entry) == "Alt" ? (forms / "Alt").string() : forms.string());
  }
}

TEST_F(OvKonfFrmMainTest, CancellingTheFileDialogKeepsUnsavedEdits) {
  WriteIni("[Options]\r\nDatabase=AUSDATEI\r\n");
  Show();
  Click(FForm->btnMenDatenbank);
  Type(FForm->EditAlias, u"Ungespeichert");
  Click(FForm->btnMenIni);
  TDialogLog log({mrCancel});
  ClickEditButton(FForm->editIniFile);
  ASSERT_EQ(log.Shown().size(), 1u) << "a cancelled dialog asks nothing more";
  EXPECT_EQ(FForm->EditAlias->GetText(), u"Ungespeichert");
  EXPECT_EQ(StringToUtf8(FForm->editIniFile->GetText()), DefaultIni().string());
  // The start folder is set for the dialog even though it is cancelled; only the file and the
  // edits stay untouched.
  EXPECT_EQ(StringToUtf8(FForm->editIniFile->GetInitialDir()), DefaultIni().parent_path().string() + "/");
}

// A file chosen while the pages hold unsaved edits is read only when the user
// agrees to drop them; saved edits, or none, ask nothing.
TEST_F(OvKonfFrmMainTest, ChoosingAFileAsksBeforeUnsavedEditsAreDropped) {
  const fs::path other = FTemp.Path() / "zweite.ini";
  std::ofstream(other) << "[Options]\r\nDatabase=ZWEITE\r\n";
  struct Case {
    const char* what;
    const char16_t* typed;  // into the alias field, or nothing
    bool save;              // the edits were saved before the dialog opened
    int answer;             // to the question, when it comes
    bool asked;
    const char16_t* alias;  // afterwards
    bool read;              // the other file was read
  };
  const Case cases[] = {
      {"no edits", nullptr, false, mrYes, false, u"ZWEITE", true},
      {"edits dropped", u"Ungespeichert", false, mrYes, true, u"ZWEITE", true},
      {"edits kept", u"Ungespeichert", false, mrNo, true, u"Ungespeichert", false},
      {"edits saved", u"Gespeichert", true, mrYes, false, u"ZWEITE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Brings each pass back to the same start. WriteIni reads again while the field may still name
    // the other file from the pass before, so the path is put back and the file read once more.
    WriteIni("[Options]\r\nDatabase=AUSDATEI\r\n");
    FForm->editIniFile->SetText(PathString(DefaultIni()));
    FForm->GetIniFile();
    Show();
    if (c.typed) {
      Click(FForm->btnMenDatenbank);
      Type(FForm->EditAlias, c.typed);
    }
    if (c.save) {
      // Takes up any dialog of the save, so that the counts further down concern the file dialog
      // and the question alone. The confirmation is set equal to the password, as unequal ones
      // would stop the save. Saving hides the form, hence the second Show.
      TDialogLog saving;
      FForm->chkFertigCreateAlias->SetChecked(false);  // no data source of the system's
      FForm->editDBPasswort2->SetText(FForm->editDBPasswort->GetText());
      FForm->brnFertigSpeichernClick(nullptr);
      FForm->Show();
      ProcessMessages();
    }
    Click(FForm->btnMenIni);
    // The user names the other file in the dialog and opens it.
    TDialogLog log({mrOk, c.answer}, [&](const TModalRequest& r) {
      // The callback runs for every dialog, the question included. That one has no FileNameEdit,
      // so the lookup gives null and the question is simply answered with c.answer.
      if (auto* name = DialogControl<TEdit>(r, u"FileNameEdit")) name->SetText(PathString(other));
    });
    ClickEditButton(FForm->editIniFile);
    // The file dialog is the first and the question, if it comes, the second; a single dialog
    // means that nothing was asked.
    ASSERT_EQ(log.Shown().size(), c.asked ? 2u : 1u);
    if (c.asked) {
      EXPECT_NE(log.Texts()[1].find("nicht gespeichert"), std::string::npos) << log.Texts()[1];
    }
    EXPECT_EQ(FForm->EditAlias->GetText(), c.alias);
    // When the edits are kept, the path in the field and the one on the save page both stay with
    // the old file, so a later save does not go to the file that was turned down.
    EXPECT_EQ(StringToUtf8(FForm->editIniFile->GetText()), c.read ? other.string() : DefaultIni().string());
    EXPECT_EQ(StringToUtf8(FForm->labFertigIniDatei->GetCaption()), c.read ? other.string() : DefaultIni().string());
  }
}

// Tab goes round the database page's inputs: every stop is a field, a
// combo or the check box, where the focus shows and typing lands; the page
// control, whose tabs the wizard hides, is no stop.
TEST_F(OvKonfFrmMainTest, TabGoesRoundTheDatabasePagesInputs) {
  Show();
  Click(FForm->btnMenDatenbank);
  ASSERT_EQ(FForm->KLXPageControl1->GetActivePage(), FForm->tsDatenbank);
  // The round starts at the check box and ends when the focus is back on it. The limit of 20 steps
  // stops a focus that circles elsewhere; the list would then hold 20 names and fail the count at
  // the end.
  FForm->chkUseWindowsSecure->SetFocus();
  ProcessMessages();
  std::vector<String> stops;
  for (int i = 0; i < 20; ++i) {
    PressKey(VK_TAB);
    ProcessMessages();
    TWinControl* c = FindControl(GetFocus());
    ASSERT_NE(c, nullptr) << "the focus went to no control";
    if (c == FForm->chkUseWindowsSecure) break;
    // The drop-down combo's stop is its edit.
    const bool input =
        dynamic_cast<TCustomEdit*>(c) || dynamic_cast<TKLXCustomEdit*>(c) || dynamic_cast<TCustomComboBox*>(c);
    EXPECT_TRUE(input) << StringToUtf8(c->ClassName()) << " " << StringToUtf8(c->GetName()) << " is a stop";
    stops.push_back(c->GetName());
  }
  ASSERT_FALSE(stops.empty());
  EXPECT_EQ(stops.front(), u"EditAlias");
  EXPECT_EQ(stops.back(), u"editDBPasswort2");
  // Nine inputs besides the check box. A control added to the page as a stop changes this number.
  EXPECT_EQ(stops.size(), 9u);
}

}  // namespace
