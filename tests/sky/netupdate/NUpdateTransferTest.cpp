// Transfers of the updater against a loopback HTTP server: the file arrives
// through a temporary file, failures leave the target alone, statuses and
// logins are reported, and file-path copies follow the same rules.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

#include "platform/os/Internet.h"
#include "platform/rtl/Exceptions.h"
#include "sky/netupdate/NUpdate.h"
#include "tests/sky/netupdate/NetUpdateFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ReplacedFileModes.h"
#include "tests/support/Services.h"

using namespace nutest;

namespace {

// Drives TNetUpdate against a loopback server that serves a private www folder, and judges a
// transfer by its return value, the file left in the application folder and the lines collected
// through OnStatus. SetUp leaves a data.bin reading "installed", so its content tells whether a
// transfer reached the target. Tests needing other settings build their own TNetUpdate and start
// and stop its connection themselves. StartConnection has to come before GetHintConnect is handed
// to URLGetFile.
class NUpdateTransfer : public HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    WriteFile(home / "www" / "data.bin", std::string(10000, 'd'));
    WriteFile(home / "www" / "get.php", "query answer");
    server = std::make_unique<LoopbackServer>("http", (home / "www").string());
    nu = std::make_unique<TNetUpdate>(nullptr);
    nu->SetHost(&host);
    nu->OnStatus = [this](TObject*, const String& text, int status, int error) {
      statuses.push_back({text, status, error});
    };
    // A fatal failure here makes gtest skip the test body, while TearDown still runs.
    ASSERT_EQ(nu->StartConnection(), 0);
    WriteFile(App() / "data.bin", "installed");
  }
  void TearDown() override {
    // The updater goes before the fixture's members do: host and statuses are declared after nu,
    // so they would otherwise be destroyed first, while nu still holds the host pointer and a
    // handler that writes to statuses.
    nu->StopConnection();
    nu.reset();
    server.reset();
    HomeFixture::TearDown();
  }
  String Url(const std::string& path) { return U(server->Url(path)); }
  // The trailing slash makes the target a folder; the local name is then taken from the URL, as in
  // Target() + "data.bin".
  String Target() { return U(App()) + u"/"; }
  // Compares the whole text and ignores the status and error numbers.
  bool Reported(const String& text) const {
    for (const auto& s : statuses)
      if (s.text == text) return true;
    return false;
  }
  // Counts names starting with "WUP" in the temp folder; rfind with position 0 is a prefix test,
  // and its result adds 0 or 1. Tests expect 0 after failures as well as after successes.
  std::size_t TempFiles() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(Temp())) n += e.path().filename().string().rfind("WUP", 0) == 0;
    return n;
  }

  struct Status {
    String text;
    int status, error;
  };
  std::unique_ptr<LoopbackServer> server;
  std::unique_ptr<TNetUpdate> nu;
  ScriptedHost host;
  std::vector<Status> statuses;
};

TEST_F(NUpdateTransfer, DownloadReplacesTheTargetAndReportsProgress) {
  std::vector<int> positions;
  String downloaded;
  nu->OnFileProgress = [&](TObject*, const String&, int pos, int size) {
    positions.push_back(pos);
    EXPECT_EQ(size, 10000);
  };
  nu->OnFileDownloaded = [&](TObject*, const String& name) { downloaded = name; };
  ASSERT_TRUE(nu->URLGetFile(nu->GetHintConnect(), Url("/data.bin"), Target(), false));
  EXPECT_EQ(ReadFile(App() / "data.bin"), std::string(10000, 'd'));
  // front() and back() below need at least one report, so an empty list has to end the test here.
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), 10000);
  // The first report comes at 4,096 and the last at 10,000, so the file must be reported in more
  // than one step and not just once at the end.
  EXPECT_EQ(positions.front(), 4096);
  EXPECT_EQ(downloaded, Target() + u"data.bin");
  EXPECT_TRUE(Reported(u"Download : " + Url("/data.bin")));
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(NUpdateTransfer, FailedTransfersLeaveTheTargetIntact) {
  // report is the beginning of the expected text; null means that no message is checked, only that
  // the transfer fails and the target stays.
  struct Case {
    const char* path;
    const char16_t* report;
    int status, error;  // of the report
  } cases[] = {
      {"/empty", nullptr, 0, 0},
      {"/short/1000", u"Transfer has the wrong length : ", 20, 10},
      {"/status/404", u"Http status : 404", 6, 404},
      {"/status/401", u"Http status : 401", 6, 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A report left from the previous case could otherwise satisfy the search below.
    statuses.clear();
    // The local name comes from the URL; each case writes over "data.bin".
    nu->OnFileNameFromURL = [](TObject*, const String&, String& name) { name = u"data.bin"; };
    EXPECT_FALSE(nu->URLGetFile(nu->GetHintConnect(), Url(c.path), Target(), false));
    EXPECT_EQ(ReadFile(App() / "data.bin"), "installed");
    if (c.report) {
      // Text, status and error must match in one and the same report; the text is compared by its
      // beginning because some messages go on after the colon.
      const auto report = std::find_if(statuses.begin(), statuses.end(), [&](const Status& s) {
        return s.text.rfind(c.report, 0) == 0 && s.status == c.status && s.error == c.error;
      });
      EXPECT_NE(report, statuses.end());
    }
    EXPECT_EQ(TempFiles(), 0u);
  }
}

TEST_F(NUpdateTransfer, AUnicodeHostNameIsFetchedByItsAsciiForm) {
  // A host of the loopback domain written in Unicode and in its ASCII form.
  for (const char16_t* host : {u"b\u00fccher.localhost", u"xn--bcher-kva.localhost", u"B\u00dcCHER.localhost"}) {
    SCOPED_TRACE(StringToUtf8(host));
    // With the old file gone, the content read below can only come from this round's transfer.
    fs::remove(App() / "data.bin");
    String url = Url("/data.bin");
    url.replace(url.find(u"127.0.0.1"), 9, host);
    EXPECT_TRUE(nu->URLGetFile(nu->GetHintConnect(), url, Target(), false));
    EXPECT_TRUE(ReadFile(App() / "data.bin") == std::string(10000, 'd'));
  }
  // A plain address redirected to a host in Unicode.
  fs::remove(App() / "data.bin");
  EXPECT_TRUE(nu->URLGetFile(nu->GetHintConnect(), Url("/unicode-host/data.bin"), Target(), false));
  EXPECT_TRUE(ReadFile(App() / "data.bin") == std::string(10000, 'd'));
}

TEST_F(NUpdateTransfer, CancelDuringTheTransferKeepsTheTarget) {
  // Answers the question with yes the first time it is asked, so the transfer cannot run to its
  // end.
  nu->OnProgressCancel = [](TObject*, bool& cancel) { cancel = true; };
  EXPECT_FALSE(nu->URLGetFile(nu->GetHintConnect(), Url("/data.bin"), Target(), false));
  EXPECT_TRUE(nu->Cancelled);
  EXPECT_EQ(ReadFile(App() / "data.bin"), "installed");
  EXPECT_TRUE(Reported(u"NetUpdate process cancelled"));
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(NUpdateTransfer, CancelFromAnotherThreadEndsAWaitingTransfer) {
  // A server that sends a byte now and then; once the first has come,
  // another thread cancels, as a window closed during a check does.
  WriteFile(App() / "200", "kept");
  // Atomic because the progress handler sets it while the canceller thread reads it.
  std::atomic<bool> arrived{false};
  nu->OnFileProgress = [&](TObject*, const String&, int position, int) {
    if (position > 0) arrived = true;
  };
  std::thread canceller([&] {
    // The result is not looked at, so Cancel is called whenever the wait returns, even if no byte
    // was seen.
    Eventually([&] { return arrived.load(); });
    nu->Cancel();
  });
  // The last part of the URL, "200", is the local name, which is why the file kept above is called
  // that.
  EXPECT_FALSE(nu->URLGetFile(nu->GetHintConnect(), U(server->Url("/drip/1000000/200")), Target(), false));
  // The EXPECT above goes on after a failure, so the join is reached either way; destroying a
  // thread still joinable would end the whole program.
  canceller.join();
  EXPECT_TRUE(nu->Cancelled);
  EXPECT_EQ(ReadFile(App() / "200"), "kept");
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(NUpdateTransfer, ShortWritesFailAndKeepTheTarget) {
  WriteFile(home / "share" / "data.bin", std::string(10000, 's'));
  // A child process whose files may not grow beyond 5,000 bytes.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ kills the process. Ignored, it lets the write fail with EFBIG, whose text
    // is the "File too large" searched for below.
    signal(SIGXFSZ, SIG_IGN);
    // Both sources hold 10,000 bytes, so the limit is met half way through either file. It binds
    // the child alone; the test program itself stays unlimited.
    const rlimit limit{5000, 5000};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Both fail, said with the reason, and nothing is thrown.
    int code = 0;
    // The child cannot report through gtest, so its findings are bits of the exit code: 1 the
    // download succeeded, 2 the copy succeeded, 4 something was thrown, 8 the messages were not
    // two. A result of 10 would mean a copy that succeeded and a wrong number of messages.
    try {
      if (nu->URLGetFile(nu->GetHintConnect(), Url("/data.bin"), Target(), false)) code |= 1;
      if (nu->CopyLocalFile(U(home / "share" / "data.bin"), U(App() / "data.bin"))) code |= 2;
    } catch (...) {
      code |= 4;
    }
    int said = 0;
    for (const Status& s : statuses)
      if (s.text.rfind(u"Cannot write temporary file : ", 0) == 0 && s.text.find(u"(File too large)") != String::npos)
        ++said;
    if (said != 2) code |= 8;
    // Leaves at once, without the fixture's TearDown or the remaining tests running a second time
    // in the child.
    _exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The file system is shared with the child, so the parent sees what the child's attempts left
  // behind.
  EXPECT_EQ(ReadFile(App() / "data.bin"), "installed");
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(NUpdateTransfer, PlacedFilesKeepThePermissionsOfTheFilesTheyReplace) {
  WriteFile(home / "share" / "data.bin", "from the share");
  for (const auto& c : kReplacedFileModes) {
    SCOPED_TRACE(c.what);
    for (bool viaPath : {false, true}) {
      // Prepared again for both ways of placing, since the first one has already replaced the
      // file.
      PrepareReplacedFile(App() / "data.bin", c);
      const bool ok = viaPath ? nu->CopyLocalFile(U(home / "share" / "data.bin"), U(App() / "data.bin"))
                              : nu->URLGetFile(nu->GetHintConnect(), Url("/data.bin"), Target(), false);
      ASSERT_TRUE(ok);
      EXPECT_EQ(FileModeOf(App() / "data.bin"), c.expected) << (viaPath ? "path copy" : "download");
    }
  }
}

// For "/get.php?id=7" the local name is "id=7", not "get.php".
TEST_F(NUpdateTransfer, QueryUrlsNameTheFileAfterTheQuery) {
  ASSERT_TRUE(nu->URLGetFile(nu->GetHintConnect(), Url("/get.php?id=7"), Target(), false));
  EXPECT_EQ(ReadFile(App() / "id=7"), "query answer");
}

TEST_F(NUpdateTransfer, LoginOnDemandSendsBasicAuthorization) {
  // waAuto asks after the 401 and repeats the request with the answer.
  nu->Authenticate = waAuto;
  host.loginOk = true;
  host.loginUser = u"user";
  host.loginPassword = u"secret";
  ASSERT_TRUE(nu->URLGetFile(nu->GetHintConnect(), Url("/auth/data.bin"), Target(), false));
  // One caption means that the user was asked once, although the request was sent again after the
  // 401.
  ASSERT_EQ(host.loginCaptions.size(), 1u);
  EXPECT_EQ(host.loginCaptions[0], u"Connect to 127.0.0.1:" + U(std::to_string(server->Port())));
  // The name typed into the login is kept in the updater.
  EXPECT_EQ(nu->UserID, u"user");

  // waAlways with a password missing asks first; a cancelled login ends the transfer.
  auto fresh = std::make_unique<TNetUpdate>(nullptr);
  // loginOk is left unset here, so the login counts as cancelled.
  ScriptedHost refusing;
  fresh->SetHost(&refusing);
  fresh->Authenticate = waAlways;
  fresh->UserID = u"user";
  ASSERT_EQ(fresh->StartConnection(), 0);
  std::vector<String> texts;
  fresh->OnStatus = [&](TObject*, const String& text, int, int) { texts.push_back(text); };
  EXPECT_FALSE(fresh->URLGetFile(fresh->GetHintConnect(), Url("/auth/data.bin"), Target(), false));
  EXPECT_EQ(refusing.loginCaptions.size(), 1u);
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Authentication cancelled"), texts.end());
  fresh->StopConnection();
}

TEST_F(NUpdateTransfer, FilePathCopies) {
  WriteFile(home / "share" / "new.dll", std::string(70000, 'n'));
  WriteFile(App() / "new.dll", "old");
  // With fileUpdate the address is a plain path, so the connection handle may be null.
  nu->UpdateType = fileUpdate;
  ASSERT_TRUE(nu->URLGetFile(nullptr, U(home / "share" / "new.dll"), Target(), false));
  EXPECT_EQ(ReadFile(App() / "new.dll"), std::string(70000, 'n'));
  // A read-only target is replaced as well.
  fs::permissions(App() / "new.dll", fs::perms::owner_read);
  WriteFile(home / "share" / "new.dll", "newer");
  ASSERT_TRUE(nu->CopyLocalFile(U(home / "share" / "new.dll"), U(App() / "new.dll")));
  EXPECT_EQ(ReadFile(App() / "new.dll"), "newer");

  // Reported searches the whole list, so messages of the copies above are dropped first.
  statuses.clear();
  EXPECT_FALSE(nu->CopyLocalFile(U(home / "share" / "none.dll"), U(App() / "none.dll")));
  EXPECT_TRUE(Reported(u"File not found : " + U(home / "share" / "none.dll")));
  // Source and target are the same path; the copy is refused with a message of its own.
  EXPECT_FALSE(nu->CopyLocalFile(U(App() / "new.dll"), U(App() / "new.dll")));
  EXPECT_TRUE(Reported(u"Equal source and target files : " + U(App() / "new.dll")));
}

TEST_F(NUpdateTransfer, PostSendsTheUpdateInformation) {
  TPostUpdateInfo* post = nu->GetPostUpdateInfo();
  // A known value beforehand shows whether the call without a server left the result alone.
  post->PostResult = "kept";
  nu->DoPostUpdateInfo();  // no server: nothing is sent
  EXPECT_EQ(post->PostResult, "kept");
  post->Server = U("127.0.0.1:" + std::to_string(server->Port()));
  post->Action = u"/register";
  post->Data = "app=ov&v=2";
  nu->DoPostUpdateInfo();
  // The server answers with the content type and the body it received, so one comparison covers
  // both.
  EXPECT_EQ(post->PostResult, "posted:application/x-www-form-urlencoded:app=ov&v=2");
}

TEST_F(NUpdateTransfer, CertificatesAreCheckedUnlessSwitchedOff) {
  const fs::path pem = home / "server.pem";
  // Key and certificate are made as two files and then joined, because the server is given a
  // single PEM path. The && chain turns a failure of openssl into a non-zero result.
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout '" +
                         pem.string() + "' -out '" + pem.string() + ".crt' > /dev/null 2>&1 && cat '" + pem.string() +
                         ".crt' >> '" + pem.string() + "'")
                            .c_str()),
            0);
  LoopbackServer https("https", (home / "www").string(), 120, pem.string());
  for (TNetUpdateCertCheck check : {ccEnable, ccDisable}) {
    SCOPED_TRACE(check == ccEnable ? "ccEnable" : "ccDisable");
    TNetUpdate n(nullptr);
    n.CertCheck = check;
    ASSERT_EQ(n.StartConnection(), 0);
    const bool ok = n.URLGetFile(n.GetHintConnect(), U(https.Url("/get.php")), Target(), false);
    // A self-signed certificate passes only when the check is switched off.
    EXPECT_EQ(ok, check == ccDisable);
    n.StopConnection();
  }
}

TEST_F(NUpdateTransfer, ErrorReportsTheLastTransferError) {
  std::vector<std::pair<String, int>> reports;
  // Takes away the handler set in SetUp, so that the message goes to the host's error list
  // instead.
  nu->OnStatus = nullptr;
  nu->Logging = true;
  // Nothing is expected to listen on port 1, so the connection is refused at once.
  EXPECT_FALSE(nu->URLGetFile(nu->GetHintConnect(), u"http://127.0.0.1:1/x.bin", Target(), false));
  // Without an OnStatus handler the text is also shown to the user.
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0], u"The attempt to connect to the server failed.");
  // The log is written to the documents folder because Logging was switched on above.
  const std::string log = ReadFile(Docs() / "NUPDATE.LOG");
  EXPECT_NE(log.find("[976] System error : The attempt to connect to the server failed. (Status:1) (Error:12029)"),
            std::string::npos)
      << log;
  // A server out of reach is no missing file.
  EXPECT_NE(log.find("[998] Transfer failed : http://127.0.0.1:1/x.bin (The attempt to connect to the server failed.) "
                     "(Status:2) (Error:12029)"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("File not found"), std::string::npos);
}

TEST_F(NUpdateTransfer, FtpTransfer) {
  std::unique_ptr<LoopbackServer> ftp;
  // The constructor throws when the FTP server cannot be started; the test is then skipped rather
  // than failed.
  try {
    ftp = std::make_unique<LoopbackServer>("ftp", (home / "www").string());
  } catch (const std::exception& e) {
    ORV_SKIP_WITHOUT_SERVICE() << "no FTP server module: " << e.what();
  }
  WriteFile(home / "www" / "pub" / "f.txt", "via ftp");
  TNetUpdate f(nullptr);
  f.UpdateType = ftpUpdate;
  f.Host = u"127.0.0.1";
  f.Port = ftp->Port();
  f.UserID = u"user";
  f.Password = u"secret";
  f.FTPPassive = true;
  f.FTPDirectory = u"pub";
  ASSERT_EQ(f.StartConnection(), 0);
  // FTP needs a step of its own between StartConnection and the transfer. Host, port, login and
  // folder come from the fields above, so the address below is a bare file name.
  ASSERT_EQ(f.FTPConnect(), 0);
  ASSERT_TRUE(f.URLGetFile(f.GetHintConnect(), u"f.txt", Target(), false));
  EXPECT_EQ(ReadFile(App() / "f.txt"), "via ftp");
  f.StopConnection();
}

}  // namespace
