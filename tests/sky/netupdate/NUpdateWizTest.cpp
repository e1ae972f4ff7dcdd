// The update wizard driven as a user drives it: clicks through the headless
// display on a form shown modally, message boxes answered by the test, and a
// loopback HTTP server holding the update.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#include "platform/os/Registry.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdateLanguagesU.h"
#include "sky/netupdate/NUpdatePaths.h"
#include "sky/netupdate/NUpdateWiz.h"
#include "sky/netupdate/WuWizForm.h"
#include "tests/sky/netupdate/NetUpdateFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/Eventually.h"
#include "tests/support/HungMount.h"
#include "tests/support/Services.h"

using namespace nutest;

namespace {

// A user in front of the wizard: each step waits until its moment has come
// (it answers false until then) and then acts. A thread timer gives the
// steps their turns while the wizard's modal loop runs.
class WizardUser {
 public:
  using Step = std::function<bool(TWUWIZ*)>;
  explicit WizardUser(TNetUpdateWizard& Wizard) : FWizard(Wizard) {
    Current() = this;
    FTimer = SetTimer(nullptr, 0, kTickMs, &Tick);
  }
  ~WizardUser() {
    KillTimer(nullptr, FTimer);
    Current() = nullptr;
  }
  void Then(Step S) { FSteps.push_back(std::move(S)); }
  bool Done() const { return FSteps.empty(); }
  std::vector<std::string> seen;

  static void ClickOn(TControl* Control) {
    // Far enough apart that two clicks never make a double click.
    Sleep(kClickGapMs);
    const TPoint p = Control->ClientToScreen(TPoint{Control->GetWidth() / 2, Control->GetHeight() / 2});
    MouseClick(p.x, p.y);
  }

 private:
  static constexpr UINT kTickMs = 20;
  static constexpr std::uint32_t kClickGapMs = 1000;
  static constexpr int kGiveUpTicks = 2000;
  static WizardUser*& Current() {
    static WizardUser* user = nullptr;
    return user;
  }
  static void Tick(HWND, UINT, UINT_PTR, DWORD) {
    WizardUser* user = Current();
    if (!user || user->FBusy) return;
    TWUWIZ* form = user->FWizard.GetWizardForm();
    if (!form || !form->GetVisible()) return;
    // A wizard still open long after the user is done has gone astray: the
    // user gives up, and the test sees the steps it did not take.
    if (++user->FTicks > kGiveUpTicks || user->FSteps.empty()) {
      if (user->FTicks > kGiveUpTicks) PostMessage(form->GetHandle(), WM_CLOSE, 0, 0);
      return;
    }
    user->FBusy = true;
    Step step = user->FSteps.front();
    if (step(form)) user->FSteps.pop_front();
    user->FBusy = false;
  }
  TNetUpdateWizard& FWizard;
  std::deque<Step> FSteps;
  UINT_PTR FTimer = 0;
  int FTicks = 0;
  bool FBusy = false;
};

// Steps: wait for a page, then click a control on it.
WizardUser::Step ClickWhen(int Page, std::function<TControl*(TWUWIZ*)> Target) {
  return [Page, Target](TWUWIZ* f) {
    if (f->PageControl1->GetActivePageIndex() != Page) return false;
    TControl* c = Target(f);
    if (!c->GetEnabled() || !c->Showing()) return false;
    WizardUser::ClickOn(c);
    return true;
  };
}

class NUpdateWiz : public HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    clockGuard = std::make_unique<TClockGuard>(clock);
    www = home / "www";
    WriteFile(www / "news.txt", "Neu: alles.\r\n");
    WriteFile(www / "eula.txt", "Lizenz: bitte lesen.\r\n");
    WriteFile(www / "readme.txt", "Read me, version 2.\r\n");
    WriteFile(www / "help.txt", std::string(50000, 'h'));
    WriteFile(www / "extra.txt", "optional");
    WriteFile(www / "hidden.txt", "hidden file");
    server = std::make_unique<LoopbackServer>("http", www.string());
    nu = std::make_unique<TNetUpdate>(nullptr);
    nu->URL = U(Url("controlfile.inf"));
    nu->Logging = true;
    wizard = std::make_unique<TNetUpdateWizard>(nullptr);
    wizard->SetNetUpdate(nu.get());
    SetModalAnswerer([this](const TModalRequest& r) {
      messages.push_back(r.Text);
      return mrYes;
    });
  }
  void TearDown() override {
    SetModalAnswerer(nullptr);
    wizard.reset();
    nu.reset();
    server.reset();
    clockGuard.reset();
    HomeFixture::TearDown();
  }
  std::string Url(const std::string& name) { return server->Url("/" + name); }
  static std::string Size(const fs::path& p) { return std::to_string(fs::file_size(p)); }

  // What's new, licence, a mandatory file, a preselected one, one not
  // preselected and a hidden one.
  std::string Control(bool whatsNew = true, bool eula = true) {
    std::string c = "[update]\ndescr=Version 2\ndate=01/02/2024\ntime=12:00\n";
    if (whatsNew) c += "[whatsnew]\nfile=" + Url("news.txt") + "\n";
    if (eula) c += "[eula]\nfile=" + Url("eula.txt") + "\n";
    c += "[files]\ncount=4\n";
    c += "[file1]\nurl=" + Url("readme.txt") + "\ntargetdir=docs\ndescr=Liesmich\nmandatory=1\nnewsize=" +
         Size(www / "readme.txt") + "\n";
    c += "[file2]\nurl=" + Url("help.txt") + "\ntargetdir=docs\ndescr=Hilfe\n";
    c += "[file3]\nurl=" + Url("extra.txt") + "\ntargetdir=docs\ndescr=Extras\npreselect=0\n";
    c += "[file4]\nurl=" + Url("hidden.txt") + "\ntargetdir=docs\nhidden=1\n";
    return c;
  }
  bool LastDateRecorded() {
    TRegistry reg;
    return reg.OpenKey(u"Software\\Orvane\\Update", false) && reg.ValueExists(u"LastDate");
  }

  TManualClock clock{45000.0, 100000};
  std::unique_ptr<TClockGuard> clockGuard;
  fs::path www;
  std::unique_ptr<LoopbackServer> server;
  std::unique_ptr<TNetUpdate> nu;
  std::unique_ptr<TNetUpdateWizard> wizard;
  std::vector<String> messages;
};

TEST_F(NUpdateWiz, AUserClicksThroughAWholeUpdate) {
  WriteFile(www / "controlfile.inf", Control());
  wizard->SetLanguage(nullptr);
  int successes = 0;
  nu->OnSuccess = [&](TObject*) { ++successes; };
  String versionText, whatsNewText, exitCaption;
  std::vector<String> listed;
  bool mandatoryLocked = false;
  int fileProgressMax = 0, totalProgressPos = -1, totalProgressMax = 0;

  WizardUser user(*wizard);
  user.Then(ClickWhen(0, [](TWUWIZ* f) { return f->StartButton; }));
  user.Then([&](TWUWIZ* f) {
    if (f->PageControl1->GetActivePageIndex() != 1 || !f->ControlButton->GetEnabled()) return false;
    versionText = f->VersionInfoLabel->GetCaption();
    WizardUser::ClickOn(f->ControlButton);
    return true;
  });
  user.Then([&](TWUWIZ* f) {
    if (f->PageControl1->GetActivePageIndex() != 2) return false;
    whatsNewText = f->WhatsNewMemo->GetText();
    WizardUser::ClickOn(f->NewButton);
    return true;
  });
  // Declining first turns the button into Exit; then the user accepts.
  user.Then(ClickWhen(3, [](TWUWIZ* f) { return f->RNoAccept; }));
  user.Then([&](TWUWIZ* f) {
    if (!f->EULAButton->GetEnabled()) return false;
    exitCaption = f->EULAButton->GetCaption();
    WizardUser::ClickOn(f->RAccept);
    return true;
  });
  user.Then(ClickWhen(3, [](TWUWIZ* f) { return f->EULAButton; }));
  user.Then([&](TWUWIZ* f) {
    if (f->PageControl1->GetActivePageIndex() != 4) return false;
    TCheckListBox* list = f->CheckListBox1;
    for (int i = 0; i < list->GetCount(); ++i) listed.push_back(list->GetItems()->Get(i));
    // The mandatory file cannot be unchecked; the user drops the help file.
    const TRect box0 = list->CheckRect(0);
    const TPoint p0 = list->ClientToScreen(TPoint{(box0.left + box0.right) / 2, (box0.top + box0.bottom) / 2});
    Sleep(1000);
    MouseClick(p0.x, p0.y);
    ProcessMessages();
    mandatoryLocked = list->GetChecked(0);
    const TRect box1 = list->CheckRect(1);
    const TPoint p1 = list->ClientToScreen(TPoint{(box1.left + box1.right) / 2, (box1.top + box1.bottom) / 2});
    Sleep(1000);
    MouseClick(p1.x, p1.y);
    return true;
  });
  user.Then(ClickWhen(4, [](TWUWIZ* f) { return f->FilesButton; }));
  user.Then([&](TWUWIZ* f) {
    if (f->PageControl1->GetActivePageIndex() != 6 || !f->RestartButton->GetEnabled()) return false;
    fileProgressMax = f->FileProgress->GetMax();
    totalProgressPos = f->TotalProgress->GetPosition();
    totalProgressMax = f->TotalProgress->GetMax();
    WizardUser::ClickOn(f->RestartButton);
    return true;
  });

  wizard->Execute(false);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(wizard->GetWizardForm(), nullptr);

  EXPECT_NE(versionText.find(u"New version found :"), String::npos) << StringToUtf8(versionText);
  EXPECT_NE(versionText.find(u"Version 2"), String::npos);
  EXPECT_EQ(whatsNewText, u"Neu: alles.\r\n");
  EXPECT_EQ(exitCaption, u"Exit");
  EXPECT_EQ(listed, (std::vector<String>{u"Liesmich", u"Hilfe", u"Extras"}));
  EXPECT_TRUE(mandatoryLocked);
  // Files of the last download: the hidden file.
  EXPECT_EQ(fileProgressMax, static_cast<int>(fs::file_size(www / "hidden.txt")));
  EXPECT_EQ(totalProgressPos, totalProgressMax);

  EXPECT_EQ(ReadFile(App() / "docs" / "readme.txt"), "Read me, version 2.\r\n");
  EXPECT_EQ(ReadFile(App() / "docs" / "hidden.txt"), "hidden file");
  EXPECT_FALSE(fs::exists(App() / "docs" / "help.txt"));
  EXPECT_FALSE(fs::exists(App() / "docs" / "extra.txt"));
  EXPECT_EQ(successes, 1);
  EXPECT_TRUE(messages.empty());
  // The wizard gives the component's events back.
  EXPECT_FALSE(nu->OnFileProgress);
  EXPECT_FALSE(nu->OnProgressCancel);
  EXPECT_EQ(nu->GetHost(), nullptr);
}

TEST_F(NUpdateWiz, RunsWhereTheUserStopsOrTheServerFails) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::vector<WizardUser::Step> steps;
    const char16_t* versionText;  // page 2's text, when the user sees it
    int messagesShown;
  };
  String versionText;
  auto exitOnPage2 = [&versionText](String* caption) {
    return [caption, &versionText](TWUWIZ* f) {
      if (f->PageControl1->GetActivePageIndex() != 1 || !f->ControlButton->GetEnabled()) return false;
      *caption = f->ControlButton->GetCaption();
      versionText = f->VersionInfoLabel->GetCaption();
      WizardUser::ClickOn(f->ControlButton);
      return true;
    };
  };
  String caption;
  auto start = ClickWhen(0, [](TWUWIZ* f) { return f->StartButton; });
  const Case cases[] = {
      {"no control file", [] {}, {start, exitOnPage2(&caption)},
       u"Could not connect to update server or\rno update found on server ...", 0},
      {"licence refused",
       [&] { WriteFile(www / "controlfile.inf", Control(false, true)); },
       {start, ClickWhen(1, [](TWUWIZ* f) { return f->ControlButton; }),
        ClickWhen(3, [](TWUWIZ* f) { return f->RNoAccept; }),
        [&](TWUWIZ* f) {
          if (!f->EULAButton->GetEnabled()) return false;
          caption = f->EULAButton->GetCaption();
          WizardUser::ClickOn(f->EULAButton);
          return true;
        }},
       nullptr,
       0},
      {"window closed on the file page",
       [&] { WriteFile(www / "controlfile.inf", Control(false, false)); },
       {start, ClickWhen(1, [](TWUWIZ* f) { return f->ControlButton; }),
        [&](TWUWIZ* f) {
          if (f->PageControl1->GetActivePageIndex() != 4) return false;
          caption = u"Exit";
          PostMessage(f->GetHandle(), WM_CLOSE, 0, 0);
          return true;
        }},
       nullptr,
       0},
      {"failed download",
       [&] {
         fs::remove(www / "help.txt");
         WriteFile(www / "controlfile.inf", Control(false, false));
       },
       {start, ClickWhen(1, [](TWUWIZ* f) { return f->ControlButton; }),
        [&](TWUWIZ* f) {
          if (f->PageControl1->GetActivePageIndex() != 4) return false;
          caption = u"Exit";
          WizardUser::ClickOn(f->FilesButton);
          return true;
        }},
       nullptr,
       1},
      {"no new version",
       [&] {
         WriteFile(www / "controlfile.inf", Control());
         nu->GetLastURLEntry()->Key = u"Software\\Orvane";
         nu->GetLastURLEntry()->Section = u"Update";
         nu->GetLastURLEntry()->Save = true;
         nu->UpdateDatePut(EncodeDateTime(2024, 2, 1, 12, 0, 0, 0));  // the update is installed
       },
       {start, exitOnPage2(&caption)},
       u"No new version available.",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(www / "controlfile.inf");
    c.prepare();
    caption.clear();
    messages.clear();
    int successes = 0;
    nu->OnSuccess = [&](TObject*) { ++successes; };
    versionText.clear();
    WizardUser user(*wizard);
    for (const auto& s : c.steps) user.Then(s);
    wizard->Execute(false);
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(caption, u"Exit");
    if (c.versionText) {
      EXPECT_EQ(versionText, c.versionText);
    }
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(static_cast<int>(messages.size()), c.messagesShown);
    if (c.messagesShown) {
      EXPECT_EQ(messages[0], u"Failed to download updates");
    }
    EXPECT_EQ(nu->GetHintConnect(), nullptr);
    EXPECT_FALSE(fs::exists(App() / "docs" / "help.txt"));
  }
}

TEST_F(NUpdateWiz, TextsComeFromTheLanguageComponent) {
  TNetUpdateWizardGerman german(nullptr);
  german.Welcome = u"Willkommen";  // overridden on the form
  wizard->SetLanguage(&german);
  TWUWIZ form(nullptr);
  wizard->InitLanguage(&form, &german);
  EXPECT_EQ(form.WelcomeLabel->GetCaption(), u"Willkommen");
  EXPECT_EQ(form.ControlButton->GetCaption(), u"Weiter");
  EXPECT_EQ(form.StrExit, S("Schließen"));
  EXPECT_EQ(form.Label8->GetCaption(), S("Bestätigen Sie den Neustart,\r\num das Update zu starten."));
  EXPECT_EQ(form.StrFailedDownload, u"Failed to download updates");
  wizard->InitLanguage(&form, nullptr);
  EXPECT_EQ(form.ControlButton->GetCaption(), u"Get update");
  // A removed language component is forgotten.
  wizard->SetLanguage(nullptr);
}

TEST_F(NUpdateWiz, WithoutAComponentExecuteFails) {
  wizard->SetNetUpdate(nullptr);
  try {
    wizard->Execute(false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"No NetUpdate component assigned");
  }
  // A freed component is forgotten.
  wizard->SetNetUpdate(nu.get());
  nu.reset();
  EXPECT_EQ(wizard->GetNetUpdate(), nullptr);
}

TEST_F(NUpdateWiz, RunsByItselfUpToTheRestartHandOver) {
  // The update replaces the application's program and restarts it: only for
  // a control file from a verified server.
  const TestCertificates certificates(home / "certs");
  SaveEnv("SSL_CERT_FILE", certificates.authority);
  server = std::make_unique<LoopbackServer>("https", www.string(), 300, certificates.server);
  nu->URL = U(Url("controlfile.inf"));
  WriteFile(www / "ov.exe_NEW", "#!/bin/sh\necho new application\n");
  std::string c = "[update]\ndescr=Version 2\ndate=01/02/2024\ntime=12:00\n";
  c += "[application]\nappupdate=1\nappname=restarted.sh\nappparam=--updated\nappcomps=ov.exe_NEW\n";
  c += "[eula]\nfile=" + Url("eula.txt") + "\n";
  c += "[files]\ncount=2\n";
  c += "[file1]\nurl=" + Url("readme.txt") + "\ntargetdir=docs\n";
  c += "[file2]\nurl=" + Url("ov.exe_NEW") + "\n";
  WriteFile(www / "controlfile.inf", c);
  WriteFile(App() / "restarted.sh", "#!/bin/sh\necho \"$@\" > restarted.tmp && mv restarted.tmp restarted.txt\n");
  fs::permissions(App() / "restarted.sh", fs::perms::owner_all);
  WriteFile(App() / "ov.exe", "old application");

  // The application ends at the hand-over, so the wizard runs in a child
  // process whose end the restart program waits for.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    wizard->SetAutoStart(true);
    wizard->SetAutoRun(true);
    int successes = 0;
    nu->OnSuccess = [&](TObject*) { ++successes; };
    // Asked once: whether to restart now.
    nu->OnAppDoClose = [&](TObject*) { _exit(successes == 1 && messages.size() == 1 ? 0 : 10); };
    wizard->Execute(false);
    _exit(11);  // no hand-over happened
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(App() / "docs" / "readme.txt"), "Read me, version 2.\r\n");
  Eventually([&] { return fs::exists(App() / "restarted.txt"); });
  EXPECT_EQ(ReadFile(App() / "restarted.txt"), "--updated\n");
  EXPECT_EQ(ReadFile(App() / "ov.exe"), "#!/bin/sh\necho new application\n");
}

// "View in editor" writes the page into a new folder of the user's own: what
// another user planted under that name in the shared temp folder (a file, a
// link to one of ours) is neither written through nor opened.
TEST_F(NUpdateWiz, PagesOpenedInAnEditorGoIntoAFolderOfTheirOwn) {
  const fs::path temp = home / "tmp";
  WriteFile(home / "mine.txt", "mine");
  fs::create_symlink(home / "mine.txt", temp / "whatsnew.txt");
  WriteFile(temp / "eula.txt", "planted");
  std::vector<String> opened;
  const auto previous = orv::detail::SetProgramStarter([&opened](const String& file, const String&, bool) {
    opened.push_back(file);
    return true;
  });
  {
    TWUWIZ form(nullptr);
    form.SetNetUpdate(nu.get());
    form.WhatsNewMemo->GetLines()->SetText(u"Neu: Grüße, Съешь, 日本 😀");
    form.EULAMemo->GetLines()->SetText(u"Lizenz");
    form.ViewinNotepad1Click(nullptr);
    form.ViewinNotepad2Click(nullptr);
  }
  orv::detail::SetProgramStarter(previous);
  EXPECT_EQ(ReadFile(home / "mine.txt"), "mine");
  EXPECT_EQ(ReadFile(temp / "eula.txt"), "planted");
  ASSERT_EQ(opened.size(), 2u);
  for (const String& file : opened) {
    const fs::path path(StringToUtf8(file));
    EXPECT_EQ(path.parent_path().parent_path(), temp) << path;
    EXPECT_EQ(path.parent_path().filename().string().rfind("nupdate-view-", 0), 0u) << path;
    EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all) << path;
  }
  EXPECT_NE(ReadFile(fs::path(StringToUtf8(opened[0]))).find("Съешь, 日本 😀"), std::string::npos);
}

TEST_F(NUpdateWiz, ClosingOrCancellingEndsACheckWaitingOnAMountThatNeverAnswers) {
  // The check looks at a local path on a mount whose server hangs (the
  // version file, or the control file itself): meanwhile the window goes on
  // answering (the user's timer keeps coming), and the close box or Cancel
  // ends the check and the wizard while the mount still hangs.
  HungMount mount(home / "hung");
  if (!mount.Ready()) ORV_SKIP_WITHOUT_TOOL() << "no FUSE mount can be made here (/dev/fuse, the right to mount)";
  // The user's timer runs on the system's clock here: while the check waits,
  // nothing moves a clock of the test's.
  clockGuard.reset();
  struct Case {
    const char* what;
    bool controlOnMount;
    bool close;  // the close box, else Cancel
  } cases[] = {
      {"version file, close box", false, true},
      {"version file, Cancel", false, false},
      {"control file, close box", true, true},
      {"control file, Cancel", true, false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A name of its own each time: a look-up of a name still waiting keeps
    // the next one of that name from reaching the mount.
    const std::string name = std::to_string(++round);
    WriteFile(www / "controlfile.inf",
              "[update]\nnewversion=9.0\nlocalversion=" + (home / "hung" / (name + ".dll")).string() + "\n");
    nu->UpdateType = c.controlOnMount ? fileUpdate : httpUpdate;
    nu->URL = c.controlOnMount ? U(home / "hung" / (name + ".inf")) : U(Url("controlfile.inf"));
    std::atomic<bool> looked{false}, returned{false};
    std::thread watcher([&] {
      looked = mount.WaitForRequest();
      // A wizard that never comes back: the mount goes, so that the test ends.
      if (!Eventually([&] { return returned.load(); })) mount.Release();
    });
    bool asked = false;
    WizardUser user(*wizard);
    user.Then([&](TWUWIZ* f) {
      if (!looked) return false;
      asked = true;
      if (c.close)
        PostMessage(f->GetHandle(), WM_CLOSE, 0, 0);
      else
        f->CancelButtonClick(nullptr);
      return true;
    });
    wizard->SetAutoStart(true);
    wizard->Execute(false);
    returned = true;
    const bool stillHung = mount.Ready();
    watcher.join();
    EXPECT_TRUE(asked) << "the window did not answer while the check waited";
    EXPECT_TRUE(stillHung) << "the wizard came back only when the mount went";
    if (!stillHung) break;
  }
}

}  // namespace
