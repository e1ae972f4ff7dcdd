// Whole update runs against a loopback HTTP server: check, download, verify,
// expand, place, restart hand-over and log; and runs that fail or are
// declined, which must not count as installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/os/Cabinet.h"
#include "platform/os/Registry.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/win/Threads.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/cabfdi.h"
#include "tests/sky/netupdate/NetUpdateFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/Eventually.h"

using namespace nutest;

namespace {

// The tests share one pattern: write controlfile.inf into www, point a TNetUpdate at it with
// Configure, run it, then compare the application folder, the status texts and what the scripted
// host recorded. SetUp gives each test its own served folder and an old docs/readme.txt, so a
// replaced file can be told from one left alone.
class NUpdateRun : public HomeFixture {
 protected:
  // A failed ASSERT here ends SetUp, and gtest then skips the test body, so no test runs without
  // its cabinet. The readme in the application folder says version 1 and the served one version 2;
  // many tests decide by that digit whether a file was placed.
  void SetUp() override {
    HomeFixture::SetUp();
    www = home / "www";
    WriteFile(www / "news.txt", "What is new: everything.\r\n");
    WriteFile(www / "readme.txt", "Read me, version 2.\r\n");
    // Served compressed under the name lib.dl_; the tests expect it in the application folder as
    // lib.dll, holding libBytes again.
    WriteFile(www / "lib.dl_", SzddCompress(libBytes, 'l'));
    WriteFile(www / "ov.exe_NEW", "#!/bin/sh\necho new application\n");
    WriteFile(home / "cabsrc" / "a" / "b.txt", "inside the cabinet");
    ASSERT_TRUE(MakeCabinet(home / "cabsrc", www / "pack.cab", {"a/b.txt"}, true));
    server = std::make_unique<LoopbackServer>("http", www.string());
    WriteFile(App() / "docs" / "readme.txt", "Read me, version 1.\r\n");
  }
  void TearDown() override {
    // Both servers serve a folder below home, so they are stopped before the base fixture takes
    // its turn.
    server.reset();
    secure.reset();
    HomeFixture::TearDown();
  }
  // Reads secureRun at the moment of the call, and the address ends up as plain text in the
  // control file. A test must therefore set secureRun before it calls Control, Configure or Url;
  // changing it later does not alter a file already written.
  std::string Url(const std::string& name) { return secureRun ? SecureUrl(name) : server->Url("/" + name); }
  // The same folder over https, from a server whose certificate the updater
  // verifies (its authority is trusted through SSL_CERT_FILE).
  std::string SecureUrl(const std::string& name) {
    // The certificates and the https server are made on the first https address a test asks for
    // and then reused, so plain-http tests do not pay for them. SSL_CERT_FILE is set in the same
    // step, before any updater can connect to this server.
    if (!secure) {
      const TestCertificates certificates(home / "certs");
      SaveEnv("SSL_CERT_FILE", certificates.authority);
      secure = std::make_unique<LoopbackServer>("https", www.string(), 300, certificates.server);
    }
    return secure->Url("/" + name);
  }
  int Sum(const fs::path& p) { return FileByteSum(U(p)); }
  int Size(const fs::path& p) { return static_cast<int>(fs::file_size(p)); }

  // The control file of the update: a text page, four files and the
  // application component that only the restart program may place.
  std::string Control(const std::string& readmeChecksum) {
    // Reads the size of www/readme.txt, so that file must exist before the call. Only the readme's
    // checksum is left to the caller: the real sum gives an update that installs, while "12345"
    // makes file1 fail and leaves the other three files valid.
    std::string c;
    c += "[update]\nsignature=NetUpdate\ndescr=Version 2\ndate=01/02/2024\ntime=12:00\n";
    // The name in appcomps matches the last part of file4's address. That match is what makes
    // ov.exe_NEW a component left to the restart program instead of a file the run places itself.
    c += "[application]\nappupdate=1\nappname=restarted.sh\nappparam=--updated\nappcomps=ov.exe_NEW\n";
    c += "[whatsnew]\nfile=" + Url("news.txt") + "\n";
    c += "[files]\ncount=4\n";
    c += "[file1]\nurl=" + Url("readme.txt") + "\ntargetdir=docs\nnewsize=" + std::to_string(Size(www / "readme.txt")) +
         "\nnewchecksum=" + readmeChecksum + "\ndescr=Read me\n";
    // The announced size is that of the expanded library, not of the compressed file served: 30000
    // letters plus the 11 of "library end" make 30011.
    c += "[file2]\nurl=" + Url("lib.dl_") + "\ncompressed=1\nnewsize=" + std::to_string(libBytes.size()) + "\n";
    c += "[file3]\nurl=" + Url("pack.cab") + "\ncompressed=1\ntargetdir=data\n";
    c += "[file4]\nurl=" + Url("ov.exe_NEW") + "\n";
    return c;
  }
  // Call it after secureRun is set, since the control file's address is fixed here. The signature
  // check stays on because Control writes the signature line; tests with a shorter control file of
  // their own switch it off afterwards.
  void Configure(TNetUpdate& nu) {
    nu.URL = U(Url("controlfile.inf"));
    // The updater gets the address of the fixture's host, so a test may assign a fresh
    // ScriptedHost to it even after this call and the updater still talks to the same object.
    nu.SetHost(&host);
    nu.ExtractCAB = true;
    nu.UpdateUpdate = wuuSilent;
    nu.Logging = true;
    nu.SignatureCheck = true;
  }
  // Records whether the run succeeded and the status texts it reported.
  static void Watch(TNetUpdate& nu, bool& success, std::vector<String>& texts) {
    // Both handlers keep references, so the caller's variables must live as long as the updater
    // may call them. The flag is only ever set to true here; the caller has to start it as false.
    nu.OnSuccess = [&success](TObject*) { success = true; };
    nu.OnStatus = [&texts](TObject*, const String& t, int, int) { texts.push_back(t); };
  }
  static bool SaidStartingWith(const std::vector<String>& texts, const String& start) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that does not scan the whole text.
    return std::any_of(texts.begin(), texts.end(), [&](const String& t) { return t.rfind(start, 0) == 0; });
  }
  // The run keeps its last-update state in the registry.
  static void RecordLastUpdate(TNetUpdate& nu) {
    // Key and section together name Software\Orvane\Update, the key LastDateRecorded reads and
    // some tests delete. Without this call before the run, a check that no date was recorded would
    // prove nothing.
    nu.GetLastURLEntry()->Key = u"Software\\Orvane";
    nu.GetLastURLEntry()->Section = u"Update";
    nu.GetLastURLEntry()->Save = true;
  }
  bool LastDateRecorded() {
    TRegistry reg;
    // With false the key is opened but not created, so asking the question leaves no trace in the
    // registry. A key that does not exist counts as no date recorded.
    return reg.OpenKey(u"Software\\Orvane\\Update", false) && reg.ValueExists(u"LastDate");
  }

  // Runs with every address over https from a verified server.
  bool secureRun = false;
  // 30011 characters: a long run that compresses well, then a different ending, so an expansion
  // that stops early or loses its tail does not compare equal.
  const std::string libBytes = std::string(30000, 'L') + "library end";
  fs::path www;
  std::unique_ptr<LoopbackServer> server;
  // Stays null until SecureUrl is first called.
  std::unique_ptr<LoopbackServer> secure;
  ScriptedHost host;
};

TEST_F(NUpdateRun, WholeUpdateWithRestartHandOver) {
  // It replaces the application's program and restarts it: a control file
  // from a verified server.
  secureRun = true;
  // Building the control file here also starts the https server, before the fork. The child finds
  // the server already there and only reuses its address.
  WriteFile(www / "controlfile.inf", Control(std::to_string(Sum(www / "readme.txt"))));
  // The output goes to a temporary name and is then renamed, so restarted.txt appears under its
  // final name with its line already in it.
  WriteFile(App() / "restarted.sh", "#!/bin/sh\necho \"$@\" > restarted.tmp && mv restarted.tmp restarted.txt\n");
  fs::permissions(App() / "restarted.sh", fs::perms::owner_all);
  WriteFile(App() / "ov.exe", "old application");

  // The application ends at the hand-over, so the run happens in a child
  // process whose end the restart program waits for.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The exit code tells the parent how the child ended: 0 for a hand-over after success, 10 for
    // a hand-over without success, 11 for success with no hand-over and 12 for neither.
    int code = 20;
    {
      TNetUpdate nu(nullptr);
      Configure(nu);
      bool success = false;
      nu.OnSuccess = [&](TObject*) { success = true; };
      // Ending the process inside the handler is the point at which the application goes away,
      // which the restart program waits for. _exit skips destructors and exit handlers, so the
      // child does not tear down the fixture it shares with its parent.
      nu.OnAppDoClose = [&](TObject*) { _exit(success ? 0 : 10); };
      nu.DoUpdate(false);
      code = success ? 11 : 12;  // no hand-over happened
    }
    // The child must not return into gtest, or it would go on with the remaining tests and clean
    // up folders the parent still checks.
    _exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // The exit code has a meaning only after a normal exit, so a child ended by a signal is sorted
  // out first.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // Placed by the run itself: verified, expanded, extracted.
  EXPECT_EQ(ReadFile(App() / "docs" / "readme.txt"), "Read me, version 2.\r\n");
  EXPECT_EQ(ReadFile(App() / "lib.dll"), libBytes);
  EXPECT_EQ(ReadFile(App() / "data" / "a" / "b.txt"), "inside the cabinet");
  EXPECT_EQ(host.pages.size(), 0u);  // shown in the child

  // Placed by the restart program once the application has ended.
  // The restarted program creates its file before it writes the line: wait for the line.
  Eventually([&] { return ReadFile(App() / "restarted.txt").find('\n') != std::string::npos; });
  EXPECT_EQ(ReadFile(App() / "restarted.txt"), "--updated\n");
  // The component arrived as ov.exe_NEW and replaced ov.exe, so the restart program dropped the
  // _NEW ending when it copied.
  EXPECT_EQ(ReadFile(App() / "ov.exe"), "#!/bin/sh\necho new application\n");
  EXPECT_FALSE(fs::exists(Docs() / "NUPDATE.INI"));
  std::string log;
  // The log is read afresh on each try because the restart program may still be writing it. The
  // last text read stays in log for the checks below.
  Eventually([&] {
    log = ReadFile(Docs() / "NUPDATE.LOG");
    return log.find("UPD has EXE restarted") != std::string::npos;
  });
  // The run and the restart program write to the same log; the lines marked [000] come from the
  // restart program. On a mismatch the line looked for and the whole log are printed.
  for (const char* line : {"] Start NetUpdate process with version : 2.2.4.0", "] Date based update found",
                           "] Found application component : ov.exe_NEW", "] Spawn ", "[000] UPD v2.0.4.0 started",
                           "[000] Upd copying file : ", "[000] UPD restart ", "[000] UPD has EXE restarted"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(NUpdateRun, AFileFailingItsChecksumIsNotPlacedAndNotRecorded) {
  WriteFile(www / "controlfile.inf", Control("12345"));
  TNetUpdate nu(nullptr);
  Configure(nu);
  RecordLastUpdate(nu);
  bool success = false;
  std::vector<String> texts;
  Watch(nu, success, texts);
  nu.DoUpdate(false);
  EXPECT_FALSE(success);
  EXPECT_EQ(ReadFile(App() / "docs" / "readme.txt"), "Read me, version 1.\r\n");
  EXPECT_FALSE(LastDateRecorded());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Cannot download update file : " + U(Url("readme.txt"))),
            texts.end());
  // The other files of the run are still placed; no restart follows a failure.
  EXPECT_EQ(ReadFile(App() / "lib.dll"), libBytes);
  // The control file does ask for a restart with appupdate=1, so it is the failed file that holds
  // it back.
  EXPECT_FALSE(nu.AppNeedsRestart());
  EXPECT_EQ(host.pages.size(), 1u);
}

TEST_F(NUpdateRun, AFileThatCannotBePlacedSaysWhy) {
  const std::string url = Url("readme.txt");
  // Each row adds one key that makes the 21-byte readme unacceptable. With newsize=3 the transfer
  // is already too long while it runs; with newsize=30 the shortfall shows only at its end, 21
  // against 30. The reason is compared as a prefix, so the checksum row can stop at the bracket,
  // before the figures.
  struct Case {
    const char* keys;
    std::string reason;
  } cases[] = {
      {"newchecksum=12345", "Downloaded file has the wrong checksum : " + url + " ("},
      {"newsize=3", "Transfer stopped, it is larger than announced : " + url},
      {"newsize=30", "Downloaded file has the wrong size : " + url + " (21 bytes, expected 30)"},
      {"targetdir=..\\outside", "Target folder refused, it leads outside its base folder : ..\\outside"},
      {"targetdir={NOPE}{NOPE}\\outside",
       "Target folder refused, it leads outside its base folder : {NOPE}{NOPE}\\outside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" + url + "\n" +
                                           c.keys + "\n");
    TNetUpdate nu(nullptr);
    Configure(nu);
    // These short control files carry no signature line, which Configure's setting would demand.
    nu.SignatureCheck = false;
    std::vector<String> texts;
    nu.OnStatus = [&](TObject*, const String& t, int, int) { texts.push_back(t); };
    nu.DoUpdate(false);
    const auto reason = std::find_if(texts.begin(), texts.end(),
                                     [&](const String& t) { return t.rfind(U(c.reason), 0) == 0; });
    ASSERT_NE(reason, texts.end());
    // The search begins at the reason found above, so the general message must come after it, not
    // merely somewhere in the run.
    EXPECT_NE(std::find(reason, texts.end(), u"Cannot download update file : " + U(url)), texts.end());
    EXPECT_EQ(ReadFile(App() / "docs" / "readme.txt"), "Read me, version 1.\r\n");
    EXPECT_FALSE(fs::exists(home / "outside"));
  }
}

TEST_F(NUpdateRun, EveryFileReachesItsFolderFromATempFolderElsewhereAndNeverThroughALink) {
  // The temp folder on another file system where the machine has one, so
  // that placing a file is a copy; links planted where copies were staged,
  // one to a file outside the application folder and one dangling. Files
  // without a target folder belong in the application folder, an unexpanded
  // cabinet as well.
  fs::path other = "/dev/shm";
  struct stat homeStat {}, otherStat {};
  // Different device numbers mean different file systems, between which a rename cannot move a
  // file. The process number in the folder name keeps test processes running side by side apart.
  // Where /dev/shm is absent, not writable or on the same device, the test goes on with a folder
  // below home.
  if (stat(home.c_str(), &homeStat) == 0 && stat(other.c_str(), &otherStat) == 0 && access(other.c_str(), W_OK) == 0 &&
      homeStat.st_dev != otherStat.st_dev)
    other /= "orv-nu-" + std::to_string(getpid());
  else
    other = home / "tmp";
  fs::create_directories(other);
  // Set before the updater is made, so the run takes its temp folder from here.
  SaveEnv("TMPDIR", other.string());
  WriteFile(www / "plain.txt", "plain file");
  WriteFile(home / "outside" / "victim", "precious");
  // A mode unlike that of a freshly written file, so a change of mode made through the link would
  // show as well as a change of content.
  fs::permissions(home / "outside" / "victim", static_cast<fs::perms>(0600));
  fs::create_symlink(home / "outside" / "victim", App() / "docs" / "readme.txt.nupdate-new");
  // Writing through a dangling link would create its target, and the listing of the outside folder
  // below would then hold "dangling" beside "victim".
  fs::create_symlink(home / "outside" / "dangling", App() / "plain.txt.nupdate-new");
  // The cabinet has no compressed=1 here, so it is placed whole although ExtractCAB is on.
  WriteFile(www / "controlfile.inf",
            "[update]\nunconditional=1\n[files]\ncount=3\n[file1]\nurl=" + Url("readme.txt") +
                "\ntargetdir=docs\n[file2]\nurl=" + Url("plain.txt") + "\n[file3]\nurl=" + Url("pack.cab") + "\n");
  TNetUpdate nu(nullptr);
  Configure(nu);
  nu.SignatureCheck = false;
  bool success = false;
  std::vector<String> texts;
  Watch(nu, success, texts);
  nu.DoUpdate(false);
  EXPECT_TRUE(success);
  EXPECT_EQ(ReadFile(App() / "docs" / "readme.txt"), "Read me, version 2.\r\n");
  EXPECT_EQ(ReadFile(App() / "plain.txt"), "plain file");
  EXPECT_EQ(ReadFile(App() / "pack.cab"), ReadFile(www / "pack.cab"));
  EXPECT_EQ(ReadFile(home / "outside" / "victim"), "precious");
  EXPECT_EQ(fs::status(home / "outside" / "victim").permissions() & fs::perms::mask, static_cast<fs::perms>(0600));
  // Whole listings are compared, not single files, so any stray file left in the application
  // folder, outside it or in the temp folder fails the test.
  std::set<std::string> inside, outside, temp;
  for (auto it = fs::recursive_directory_iterator(App()); it != fs::recursive_directory_iterator(); ++it)
    inside.insert(it->path().lexically_relative(App()).string());
  for (auto it = fs::recursive_directory_iterator(home / "outside"); it != fs::recursive_directory_iterator(); ++it)
    outside.insert(it->path().lexically_relative(home / "outside").string());
  for (auto it = fs::recursive_directory_iterator(other); it != fs::recursive_directory_iterator(); ++it)
    temp.insert(it->path().lexically_relative(other).string());
  // Both planted link names are still in the listing: the updater neither used them for staging
  // nor cleared them away.
  EXPECT_EQ(inside, (std::set<std::string>{"docs", "docs/readme.txt", "docs/readme.txt.nupdate-new", "plain.txt",
                                           "plain.txt.nupdate-new", "pack.cab"}));
  EXPECT_EQ(outside, std::set<std::string>{"victim"});
  // The run has removed its own temp folder by the time DoUpdate returns, while the updater object
  // still exists.
  EXPECT_EQ(temp, std::set<std::string>{});
  // Only the folder on the other file system needs removing here; the fallback lies below home.
  if (other != home / "tmp") fs::remove_all(other);
}

TEST_F(NUpdateRun, AnApplicationComponentWithoutARestartIsNoSuccess) {
  // Only the restart program places a component; without "appupdate" none runs.
  WriteFile(App() / "notes.txt", "old notes");
  WriteFile(www / "notes.txt_NEW", "new notes");
  // The component itself is valid and served, so the only thing that stops the update is
  // appupdate=0.
  WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n[application]\nappupdate=0\nappname=ov.exe\n"
                                     "appcomps=notes.txt_NEW\n[files]\ncount=1\n[file1]\nurl=" +
                                         Url("notes.txt_NEW") + "\n");
  TNetUpdate nu(nullptr);
  Configure(nu);
  nu.SignatureCheck = false;
  bool success = false;
  std::vector<String> texts;
  Watch(nu, success, texts);
  nu.DoUpdate(false);
  EXPECT_FALSE(success);
  EXPECT_TRUE(SaidStartingWith(texts, u"Application component not placed, the update does not restart the "
                                      u"application : notes.txt_NEW"));
  EXPECT_EQ(ReadFile(App() / "notes.txt"), "old notes");
  EXPECT_FALSE(nu.AppNeedsRestart());
}

TEST_F(NUpdateRun, DeclinedUpdatesDownloadNothingAndRecordNothing) {
  WriteFile(www / "controlfile.inf", Control(std::to_string(Sum(www / "readme.txt"))));
  struct Case {
    const char* what;
    bool confirm;
    bool acceptPages;
    // How many questions the host must have been asked. The page comes before the download
    // question: once it is declined the question is not put, hence 0 in the second row.
    std::size_t questions;
  } cases[] = {
      {"download question answered No", false, true, 1},
      {"what's new page declined", true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh host per case, since it collects questions and pages and the counts would otherwise
    // run on from the case before.
    host = ScriptedHost();
    host.confirmAnswer = c.confirm;
    host.acceptPages = c.acceptPages;
    TNetUpdate nu(nullptr);
    Configure(nu);
    // Configure chose the silent mode; this one makes the updater ask before it downloads, which
    // the first case relies on.
    nu.UpdateUpdate = wuuPromptOnce;
    RecordLastUpdate(nu);
    bool success = false;
    nu.OnSuccess = [&](TObject*) { success = true; };
    nu.DoUpdate(false);
    EXPECT_FALSE(success);
    EXPECT_EQ(host.confirmations.size(), c.questions);
    EXPECT_EQ(ReadFile(App() / "docs" / "readme.txt"), "Read me, version 1.\r\n");
    EXPECT_FALSE(fs::exists(App() / "lib.dll"));
    EXPECT_FALSE(LastDateRecorded());
    EXPECT_EQ(host.terminated, 0);
  }
}

TEST_F(NUpdateRun, ARunStepByStepIsNotHeldBackByTheOutcomeOfAnEarlierOne) {
  secureRun = true;  // the update places a program
  struct Case {
    const char* what;
    std::string checksum;
    bool confirm;
  } cases[] = {
      {"the earlier run failed", "12345", true},
      {"the earlier run was declined", std::to_string(Sum(www / "readme.txt")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A case that goes well ends with a recorded date. Left in place, it would make the next case
    // fail its check that the earlier run recorded nothing.
    TRegistry().DeleteKey(u"Software\\Orvane\\Update");
    // The same object serves both runs of a case. That is the point of the test: whatever the
    // failed or declined run left in it must not stop the steps that follow.
    TNetUpdate nu(nullptr);
    Configure(nu);
    nu.UpdateUpdate = wuuPromptOnce;
    RecordLastUpdate(nu);
    host = ScriptedHost();
    host.confirmAnswer = c.confirm;
    WriteFile(www / "controlfile.inf", Control(c.checksum));
    nu.DoUpdate(false);
    ASSERT_FALSE(LastDateRecorded());

    // The next run goes step by step, as the update wizard takes it.
    host.confirmAnswer = true;
    WriteFile(www / "controlfile.inf", Control(std::to_string(Sum(www / "readme.txt"))));
    // The calls build on one another: connect, fetch the control file, compare versions, carry out
    // its instructions, read the file list, then fetch the files. Each is an ASSERT because a
    // later step says little once an earlier one has failed.
    ASSERT_EQ(nu.StartConnection(), 0);
    ASSERT_EQ(nu.GetControlFile(), cfrRead);
    ASSERT_NE(nu.DoVersionCheck(), vcrNoUpdate);
    ASSERT_EQ(nu.HandleActions(), 0);
    ASSERT_GT(nu.GetFileDetails(), 0);
    ASSERT_EQ(nu.ProcessFileDetails(), 0);
    EXPECT_EQ(nu.GetFileUpdates(), 0);
    // Finishes the run after the files are in; the recorded date is looked for only after this
    // step and the disconnect.
    nu.UpdateActions();
    nu.StopConnection();
    EXPECT_TRUE(LastDateRecorded());
  }
}

TEST_F(NUpdateRun, ActionInstructions) {
  // The doubled backslash puts the two characters \n into the control file instead of a line
  // break, which would end the key. The updater turns them into a carriage return, as the message
  // checked below shows.
  const std::string actions = "[action]\nmsg=Line one\\nLine two\nrunbefore=" + (App() / "before.sh").string() +
                              "\nrunbeforeparam=b1\nrunafter=" + (App() / "after.sh").string() +
                              "\nrunafterparam=a1\nupdateURL=http://next/control.inf\nquery=Go on?\n";
  struct Case {
    const char* what;
    bool answer;
    bool downloaded;
  } cases[] = {{"query answered Yes", true, true}, {"query answered No", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(App() / "lib.dll");
    // Each case starts without a recorded update.
    TRegistry().DeleteKey(u"Software\\Orvane\\Update");
    WriteFile(www / "controlfile.inf", Control(std::to_string(Sum(www / "readme.txt"))) + actions);
    host = ScriptedHost();
    host.confirmAnswer = c.answer;
    TNetUpdate nu(nullptr);
    Configure(nu);
    // Programs named by a control file run only when it comes from a verified server.
    nu.URL = U(SecureUrl("controlfile.inf"));
    RecordLastUpdate(nu);
    // Control asks for a restart; declining it keeps the hand-over from closing the application,
    // which here is the test process.
    nu.OnAppRestart = [](TObject*, bool& allow) { allow = false; };
    // Starts are recorded in place of being carried out, so before.sh and after.sh need not exist.
    RecordedStarts started;
    nu.DoUpdate(false);
    ASSERT_EQ(host.informations.size(), 1u);
    EXPECT_EQ(host.informations[0], u"Line one\rLine two");
    // The query is the only question, because the silent mode set by Configure adds no download
    // question of its own.
    EXPECT_EQ(host.confirmations, std::vector<String>{u"Go on?"});
    EXPECT_EQ(fs::exists(App() / "lib.dll"), c.downloaded);
    // The URL of the next check is remembered only after an installed update.
    EXPECT_EQ(nu.URLGet(), c.downloaded ? u"http://next/control.inf" : u"");
    // Expected in both cases: runbefore has already been started when the query is answered No.
    // runafter, checked next, depends on the download.
    EXPECT_EQ(started.Of(U(App() / "before.sh")), std::vector<String>{u"b1"});
    EXPECT_EQ(started.Of(U(App() / "after.sh")), c.downloaded ? std::vector<String>{u"a1"} : std::vector<String>{});
  }
}

TEST_F(NUpdateRun, PatchesUseThePatchProgramOfTheCurrentFolderOnly) {
  secureRun = true;  // the update places a program
  // A patch program on the search path must never be the one that runs.
  WriteFile(home / "bin" / "patcher.exe", "#!/bin/sh\necho path > \"$HOME/patched.txt\"\n");
  fs::permissions(home / "bin" / "patcher.exe", fs::perms::owner_all);
  // The folder is put first, so any search of the path would find this program before others. The
  // old path is kept because the scripts still need the system's tools.
  SaveEnv("PATH", (home / "bin").string() + ":" + getenv("PATH"));
  WriteFile(www / "fix.pat", "patch data");
  WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" + Url("fix.pat") +
                                         "\nlocalversion=" + (App() / "ov.bin").string() + "\n");
  for (bool inFolder : {true, false}) {
    SCOPED_TRACE(inFolder ? "patch program in the current folder" : "none in the current folder");
    // Both the result and the program of the previous round are removed, or the second round would
    // find what the first one left.
    fs::remove(home / "patched.txt");
    fs::remove(App() / "patcher.exe");
    if (inFolder) {
      // Writes one argument per line, so the file holds the path of the downloaded patch and below
      // it the path given as localversion.
      WriteFile(App() / "patcher.exe", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/patched.txt\"\n");
      fs::permissions(App() / "patcher.exe", fs::perms::owner_all);
    }
    TNetUpdate nu(nullptr);
    Configure(nu);
    nu.SignatureCheck = false;
    nu.ApplyPatch = true;
    bool success = false;
    nu.OnSuccess = [&](TObject*) { success = true; };
    nu.DoUpdate(false);
    // With no patch program in the current folder the run must fail, not pass over the patch in
    // silence.
    EXPECT_EQ(success, inFolder);
    // The patch as it arrived in the run's own temp folder, and the program.
    const std::string patched = ReadFile(home / "patched.txt");
    if (inFolder) {
      EXPECT_EQ(patched.rfind((Temp() / "nupdate-").string(), 0), 0u) << patched;
      EXPECT_NE(patched.find("/fix.pat\n" + (App() / "ov.bin").string() + "\n"), std::string::npos) << patched;
    } else {
      EXPECT_EQ(patched, "");
    }
  }
}

TEST_F(NUpdateRun, ProgramsNamedByTheControlFileRunOnlyWhenItCameFromAVerifiedServerOrAPath) {
  WriteFile(www / "setup.exe", "#!/bin/sh\n");
  WriteFile(www / "plain.txt", "plain");
  struct Case {
    const char* what;
    bool secure;
    TNetUpdateType type;
    TNetUpdateCertCheck check;
    // Expected outcome. An https address alone does not count: with the certificate check off the
    // server is not verified, and its programs are refused as they are over http.
    bool trusted;
  } cases[] = {
      {"http", false, httpUpdate, ccEnable, false},
      {"https, verified", true, httpUpdate, ccEnable, true},
      {"https, certificate check off", true, httpUpdate, ccDisable, false},
      {"path", false, fileUpdate, ccEnable, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool path = c.type == fileUpdate;
    auto address = [&](const std::string& name) {
      // For the path type the plain file name takes the place of an address, both for the control
      // file and for the files it lists.
      return path ? (www / name).string() : c.secure ? SecureUrl(name) : Url(name);
    };
    // Two runs: one with a program to start before the download, one with
    // a program to start after it and an installer among the components.
    const std::string before = "[update]\nunconditional=1\n[action]\nrunbefore=" + (App() / "before.sh").string() +
                               "\n[files]\ncount=1\n[file1]\nurl=" + address("plain.txt") + "\n";
    const std::string after = "[update]\nunconditional=1\n[action]\nrunafter=" + (App() / "after.sh").string() +
                              "\n[application]\nappupdate=1\nappname=ov\nappcomps=setup.exe\n"
                              "[files]\ncount=2\n[file1]\nurl=" + address("plain.txt") + "\n[file2]\nurl=" +
                              address("setup.exe") + "\n";
    for (const bool late : {false, true}) {
      const std::string& control = late ? after : before;
      WriteFile(www / "controlfile.inf", control);
      TNetUpdate nu(nullptr);
      Configure(nu);
      nu.SignatureCheck = false;
      nu.UpdateType = c.type;
      nu.CertCheck = c.check;
      nu.URL = U(address("controlfile.inf"));
      nu.OnAppRestart = [](TObject*, bool& allow) { allow = false; };
      bool success = false;
      std::vector<String> texts;
      Watch(nu, success, texts);
      std::vector<String> downloaded;
      nu.OnFileDownloaded = [&](TObject*, const String& file) { downloaded.push_back(ExtractFileName(file)); };
      RecordedStarts started;
      nu.DoUpdate(false);
      // A refused program makes the whole run fail, even though plain.txt is harmless data and
      // could be fetched.
      EXPECT_EQ(success, c.trusted);
      // Only the later control file has an [application] section, so a restart can be due only
      // there, and only if the run was accepted.
      EXPECT_EQ(nu.AppNeedsRestart(), c.trusted && late);
      const String program = U(App() / (late ? "after.sh" : "before.sh"));
      const String refusal =
          u"Program not started, the update control file did not come from a verified https server : ";
      EXPECT_EQ(std::find(texts.begin(), texts.end(), refusal + program) != texts.end(), !c.trusted);
      if (late) {
        EXPECT_EQ(std::find(texts.begin(), texts.end(), refusal + u"setup.exe") != texts.end(), !c.trusted);
        // The refused installer is not even downloaded. In the accepted rows it arrives once, but
        // as a component it is not started here, so after.sh remains the only start.
        EXPECT_EQ(std::count(downloaded.begin(), downloaded.end(), u"setup.exe"), c.trusted ? 1 : 0);
      }
      EXPECT_EQ(started.Of(program).size(), c.trusted ? 1u : 0u);
      // Nothing else starts: the restart was declined.
      EXPECT_EQ(started.starts.size(), c.trusted ? 1u : 0u);
    }
  }
}

TEST_F(NUpdateRun, TheApplicationRestartedIsOneOfItsFolderAndOnlyATrustedFileChoosesIt) {
  WriteFile(www / "comp.bin", "component");
  struct Case {
    const char* what;
    std::string appname;
    bool secure;
    bool refusedAtOnce;  // the run ends as the control file is read
    bool restarts;
  } cases[] = {
      {"climbs out, plain http", "../../../../../../../../bin/sh", false, true, false},
      {"climbs out, verified https", "../../../../../../../../bin/sh", true, true, false},
      {"absolute elsewhere", "/bin/sh", true, true, false},
      {"through a link out of the folder", "out/sh", true, true, false},
      {"the folder itself", ".", true, true, false},
      {"in the folder, plain http", "restarted.sh", false, false, false},
      {"in the folder, verified https", "restarted.sh", true, false, true},
  };
  // By name, out/sh lies within the application folder, but it resolves to /bin/sh. A check on the
  // text of the path alone would let it pass.
  fs::create_symlink("/bin", App() / "out");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    secureRun = c.secure;
    // M is what the parameters would write if a shell were started with them, so its absence at
    // the end shows that none ran.
    fs::remove(App() / "M");
    WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n[application]\nappupdate=1\nsilentrestart=1\n"
                                       "appname=" + c.appname + "\nappparam=-c \"id > M\"\nappcomps=comp.bin\n"
                                       "[files]\ncount=1\n[file1]\nurl=" + Url("comp.bin") + "\n");
    TNetUpdate nu(nullptr);
    Configure(nu);
    nu.SignatureCheck = false;
    nu.URL = U(Url("controlfile.inf"));
    host.errors.clear();
    bool success = false, closed = false;
    std::vector<String> texts;
    Watch(nu, success, texts);
    nu.OnAppDoClose = [&](TObject*) { closed = true; };
    nu.OnAppRestart = [](TObject*, bool& allow) { allow = false; };  // no hand-over in this process
    nu.DoUpdate(false);
    const String refusal = u"Program refused, it lies outside the application folder : " + U(c.appname);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), refusal), c.refusedAtOnce ? 1 : 0);
    EXPECT_EQ(host.errors.size(), c.refusedAtOnce ? 1u : 0u);
    // The plain-http row succeeds as well: the update is installed and a restart is due, but the
    // control file has no say in which program is started, as the command line below shows.
    EXPECT_EQ(success, !c.refusedAtOnce);
    EXPECT_EQ(nu.AppNeedsRestart(), !c.refusedAtOnce);
    EXPECT_FALSE(closed);

    // What the restart program would be told: the application and its
    // parameters only for a trusted control file.
    if (!c.refusedAtOnce) {
      // The command line depends on the control file, so it is fetched again over a new connection
      // before RestartCommandLine is asked.
      ASSERT_EQ(nu.StartConnection(), 0);
      ASSERT_EQ(nu.GetControlFile(), cfrRead);
      const String line = nu.RestartCommandLine();
      nu.StopConnection();
      // An untrusted control file leaves the word null where the application would stand. The line
      // must lack that word exactly when the row expects a restart.
      EXPECT_EQ(line.find(u" null ") == String::npos, c.restarts) << StringToUtf8(line);
      EXPECT_EQ(line.find(u"id > M") != String::npos, c.restarts) << StringToUtf8(line);
    }
    EXPECT_FALSE(fs::exists(App() / "M"));
  }
}

TEST_F(NUpdateRun, ProgramFilesArriveOnlyThroughATrustedControlFile) {
  WriteFile(home / "cabsrc" / "run.sh", "#!/bin/sh\necho cab\n");
  ASSERT_TRUE(MakeCabinet(home / "cabsrc", www / "prog.cab", {"run.sh"}));
  WriteFile(www / "tool.sh", "echo tool\n");
  WriteFile(www / "notes.txt", "#!/bin/sh\necho hidden\n");
  WriteFile(www / "ov", "plain bytes\n");
  WriteFile(www / "data.txt", "plain bytes\n");
  // The literal is split because a hex escape takes in every hex digit that follows: written as
  // one piece, the E of ELF would become part of \x7f. The name looks like data, so only the
  // expanded bytes give the program away.
  WriteFile(www / "elf.da_", SzddCompress(std::string("\x7f" "ELF") + std::string(100, '\0'), 'a'));
  struct Case {
    const char* what;
    const char* file;
    const char* placed;  // the file it becomes in the application folder
    const char* extra;   // more keys of the file's section
    bool secure;
    TNetUpdateCertCheck check;
    // True for plain data, for a verified server and for certificate checks switched off. The last
    // differs from starting programs: switching the checks off allows program files to be written
    // but still not to be run by the control file.
    bool written;
  } cases[] = {
      {"a program's name", "tool.sh", "tool.sh", "", false, ccEnable, false},
      {"a script under a data name", "notes.txt", "notes.txt", "", false, ccEnable, false},
      {"replacing an executable file", "ov", "ov", "", false, ccEnable, false},
      {"a program once expanded", "elf.da_", "elf.dat", "compressed=1\n", false, ccEnable, false},
      {"a cabinet holding a program", "prog.cab", "run.sh", "compressed=1\n", false, ccEnable, false},
      {"data", "data.txt", "data.txt", "", false, ccEnable, true},
      {"a program from a verified server", "tool.sh", "tool.sh", "", true, ccEnable, true},
      {"a program with certificate checks off", "tool.sh", "tool.sh", "", false, ccDisable, true},
      {"replacing an executable file from a verified server", "ov", "ov", "", true, ccEnable, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    secureRun = c.secure;
    // ov is not in this list because it is written anew below; the others must be gone, since the
    // check takes any content as proof of placing.
    for (const char* name : {"tool.sh", "notes.txt", "elf.dat", "run.sh", "data.txt"}) fs::remove(App() / "bin" / name);
    WriteFile(App() / "bin" / "ov", "old program\n");
    // The execute bit is what makes the plain bytes of the served ov count as a program in the
    // rows that replace it.
    fs::permissions(App() / "bin" / "ov", static_cast<fs::perms>(0755));
    WriteFile(www / "controlfile.inf", std::string("[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=") +
                                           Url(c.file) + "\ntargetdir=bin\n" + c.extra);
    TNetUpdate nu(nullptr);
    Configure(nu);
    nu.SignatureCheck = false;
    nu.CertCheck = c.check;
    nu.URL = U(Url("controlfile.inf"));
    bool success = false;
    std::vector<String> texts;
    Watch(nu, success, texts);
    nu.DoUpdate(false);
    EXPECT_EQ(success, c.written);
    const bool refused = SaidStartingWith(
        texts, u"Program file not written, the update control file did not come from a verified https server : ");
    EXPECT_EQ(refused, !c.written);
    const std::string placed = ReadFile(App() / "bin" / c.placed);
    // ov has content before the run, so here the text is compared; for the other files it is
    // enough whether there is any.
    if (std::string(c.placed) == "ov")
      EXPECT_EQ(placed, c.written ? "plain bytes\n" : "old program\n");
    else
      EXPECT_EQ(placed.empty(), !c.written) << placed;
  }
  // A replaced program keeps its mode.
  EXPECT_EQ(fs::status(App() / "bin" / "ov").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

TEST_F(NUpdateRun, ATargetFolderLeadingOutThroughALinkIsRefused) {
  WriteFile(www / "data.txt", "data");
  // The cabinet carries the folder name out in its own entry, so the third case reaches the link
  // with no targetdir in the control file.
  WriteFile(home / "cabsrc" / "out" / "c.txt", "from cab");
  ASSERT_TRUE(MakeCabinet(home / "cabsrc", www / "linked.cab", {"out/c.txt"}));
  fs::create_directories(home / "elsewhere");
  fs::create_symlink(home / "elsewhere", App() / "out");
  struct Case {
    const char* what;
    std::string section;
  } cases[] = {
      {"the link itself", "url=" + Url("data.txt") + "\ntargetdir=out\n"},
      {"below the link", "url=" + Url("data.txt") + "\ntargetdir=out\\sub\n"},
      {"a cabinet's folder", "url=" + Url("linked.cab") + "\ncompressed=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Over verified https, which keeps the rules on unverified control files out of this test and
    // leaves the link as the obstacle.
    secureRun = true;
    WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\n" + c.section);
    TNetUpdate nu(nullptr);
    Configure(nu);
    nu.SignatureCheck = false;
    nu.URL = U(Url("controlfile.inf"));
    bool success = false;
    nu.OnSuccess = [&](TObject*) { success = true; };
    nu.DoUpdate(false);
    EXPECT_FALSE(success);
    EXPECT_TRUE(fs::is_empty(home / "elsewhere"));
  }
  String folder;
  // The same rule asked directly, with a function that leaves the text as it is. A folder name
  // that is a link leading out is refused, while "in", which this test does not create, is
  // accepted.
  EXPECT_FALSE(ExpandTargetFolder(u"out", [](const String& t) { return t; }, folder));
  EXPECT_TRUE(ExpandTargetFolder(u"in", [](const String& t) { return t; }, folder));
}

TEST_F(NUpdateRun, ATransferEndsAsSoonAsItPassesTheAnnouncedSize) {
  // 64 MB without a length, for a file the control file says has 14 bytes.
  WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" +
                                         Url("unsized/67108864") + "\nnewsize=14\n");
  TNetUpdate nu(nullptr);
  Configure(nu);
  nu.SignatureCheck = false;
  // Keeps the highest position reported for this file. With 14 bytes announced, no report may go
  // beyond 14, although the server is ready to send 67108864.
  int most = 0;
  nu.OnFileProgress = [&](TObject*, const String& name, int pos, int) {
    if (name.find(u"67108864") != String::npos) most = std::max(most, pos);
  };
  bool success = false;
  std::vector<String> texts;
  Watch(nu, success, texts);
  nu.DoUpdate(false);
  EXPECT_FALSE(success);
  EXPECT_LE(most, 14);
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      u"Transfer stopped, it is larger than announced : " + U(Url("unsized/67108864"))),
            texts.end());
  EXPECT_FALSE(fs::exists(App() / "67108864"));
  // Whatever is still in the temp folder must be below 65536 bytes, a 1024th of the body, so the
  // transfer was cut off and not fetched whole and then judged.
  for (const auto& entry : fs::directory_iterator(Temp())) EXPECT_LT(fs::file_size(entry.path()), 65536u);
}

TEST_F(NUpdateRun, EachHandOverGoesWithItsOwnRun) {
  // Two updates that hand over, both pending at once: a verified one and a
  // plain-http one with certificate checks off. Without a documents folder,
  // where every hand-over once went, neither cares: each run's settings lie
  // in its own private folder, beside its restart program.
  fs::remove_all(Docs());
  RecordedStarts started;
  int pending = -1;
  struct Case {
    bool secure;
    // What the hand-over must say. With checks off over plain http, programs may be written but
    // not run, hence 0 and 1; the verified run gets 1 and 1.
    const char* settings;
  } cases[] = {{true, "RUNPROGRAMS=1\r\nWRITEPROGRAMS=1\r\n"}, {false, "RUNPROGRAMS=0\r\nWRITEPROGRAMS=1\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secure ? "verified" : "plain http");
    secureRun = c.secure;
    WriteFile(www / "controlfile.inf", Control(std::to_string(Sum(www / "readme.txt"))));
    TNetUpdate nu(nullptr);
    Configure(nu);
    // The log lies in the documents folder, which this test has removed and expects to stay
    // absent.
    nu.Logging = false;
    if (!c.secure) nu.CertCheck = ccDisable;
    bool success = false, closed = false;
    std::vector<String> texts;
    Watch(nu, success, texts);
    nu.OnAppDoClose = [&](TObject*) { closed = true; };
    nu.DoUpdate(false);
    EXPECT_TRUE(success);
    EXPECT_TRUE(closed);
    // The restart program holds its folder while it waits (here, where the
    // starts are only recorded, the test holds it in its place).
    if (c.secure && started.starts.size() == 1) {
      // The recorded start names the restart program by its full path, so its parent is the
      // private folder of the run. The shared lock is held on this descriptor until it is closed,
      // and so through the whole second run.
      pending = open(fs::path(StringToUtf8(started.starts[0].file)).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
      flock(pending, LOCK_SH);
    }
  }
  // An ASSERT, because both entries are indexed below.
  ASSERT_EQ(started.starts.size(), 2u);
  close(pending);
  const fs::path first = fs::path(StringToUtf8(started.starts[0].file)).parent_path();
  const fs::path second = fs::path(StringToUtf8(started.starts[1].file)).parent_path();
  EXPECT_NE(first, second);
  for (int i = 0; i < 2; ++i) {
    const fs::path folder = i == 0 ? first : second;
    EXPECT_EQ(folder.parent_path(), Temp());
    // Open to its owner alone, which matters because the settings in it decide what the restart
    // program may do.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::mask, fs::perms::owner_all);
    // The first folder is read after the second run has finished, so this also shows that the
    // later run neither removed nor rewrote the pending one. The starts stand in the order of the
    // rows, so i fits both.
    EXPECT_NE(ReadFile(folder / "NUPDATE.INI").find(cases[i].settings), std::string::npos) << ReadFile(folder / "NUPDATE.INI");
  }
  EXPECT_FALSE(fs::exists(Docs()));
}

TEST_F(NUpdateRun, AControlFileNamesOnlyHttpHttpsAndFtpAddresses) {
  WriteFile(home / "secret.txt", "secret");
  WriteFile(www / "plain.txt", "plain");
  const std::string file = "file://" + (home / "secret.txt").string();
  struct Case {
    const char* what;
    std::string keys;
    // How often the refusal must appear. The first row names the same file address in four keys
    // and gives a proper http address for its download, so each of the four is refused on its own;
    // the second row has just the one.
    int refusals;
  } cases[] = {
      // The page, the address to show, the text page and the next control file.
      {"instructions", "[action]\nshowURL=" + file + "\nhtmldlg=" + file + "\nupdateURL=" + file +
                           "\n[whatsnew]\nfile=" + file + "\n[files]\ncount=1\n[file1]\nurl=" + Url("plain.txt"),
       4},
      {"a file", "[files]\ncount=1\n[file1]\nurl=" + file, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n" + c.keys + "\n");
    TNetUpdate nu(nullptr);
    Configure(nu);
    nu.SignatureCheck = false;
    RecordLastUpdate(nu);
    std::vector<String> texts;
    nu.OnStatus = [&](TObject*, const String& t, int, int) { texts.push_back(t); };
    nu.DoUpdate(false);
    const String refusal = u"Address refused, only http, https and ftp addresses are accepted : " + U(file);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), refusal), c.refusals);
    EXPECT_TRUE(host.pages.empty());
    EXPECT_FALSE(fs::exists(Temp() / "secret.txt"));
    // The refused updateURL is not remembered as the address of the next check either.
    EXPECT_EQ(nu.URLGet(), u"");
  }
}

TEST_F(NUpdateRun, NewVersionAvailableAsTheWizardAsksIt) {
  // The wrong checksum does not matter, since asking for a new version reads the control file but
  // fetches none of the files.
  WriteFile(www / "controlfile.inf", Control("1"));
  TNetUpdate nu(nullptr);
  nu.URL = U(Url("controlfile.inf"));
  EXPECT_TRUE(nu.NewVersionAvailable(false));
  // The local copy of the control file is gone again after the question.
  EXPECT_FALSE(fs::exists(fs::path(StringToUtf8(nu.GetControlFileName()))));
  nu.URL = U(Url("missing.inf"));
  EXPECT_FALSE(nu.NewVersionAvailable(false));
  // Nothing is expected to listen on port 1, so this stands for a server that cannot be reached.
  // Like the file that is not found, it must give the answer false.
  nu.URL = u"http://127.0.0.1:1/controlfile.inf";
  EXPECT_FALSE(nu.NewVersionAvailable(false));
}

TEST_F(NUpdateRun, ThreadedRunReportsItsEndOnTheMainThread) {
  secureRun = true;  // the update places a program
  WriteFile(www / "controlfile.inf", Control(std::to_string(Sum(www / "readme.txt"))));
  TNetUpdate nu(nullptr);
  Configure(nu);
  // No restart question: the hand-over is declined after the threaded run.
  nu.OnAppRestart = [](TObject*, bool& allow) { allow = false; };
  bool success = false, done = false;
  // Both start as the id of no thread. That already differs from the main thread's, so the
  // comparison for successThread counts only together with the check that success was set.
  std::thread::id successThread, doneThread;
  nu.OnSuccess = [&](TObject*) {
    success = true;
    successThread = std::this_thread::get_id();
  };
  nu.OnThreadUpdateDone = [&](TObject*) {
    done = true;
    doneThread = std::this_thread::get_id();
  };
  nu.DoThreadUpdate(false);
  // The thread made by DoThreadUpdate begins its work only here, so the handlers above are all in
  // place by then.
  StartPendingThreads();
  // The end of the run is delivered through this call, which runs waiting handlers on the calling
  // thread; without it done would stay false. 300 rounds of up to 100 ms give the run about 30
  // seconds.
  for (int i = 0; i < 300 && !done; ++i) CheckSynchronize(100);
  ASSERT_TRUE(done);
  EXPECT_TRUE(success);
  // OnSuccess comes from the worker thread itself and OnThreadUpdateDone from the main one, so a
  // handler for the former must not assume it runs on the main thread.
  EXPECT_NE(successThread, std::this_thread::get_id());
  EXPECT_EQ(doneThread, std::this_thread::get_id());
  EXPECT_EQ(ReadFile(App() / "lib.dll"), libBytes);
  EXPECT_NE(ReadFile(Docs() / "NUPDATE.LOG").find("Start update : Threaded update"), std::string::npos);
}

}  // namespace
