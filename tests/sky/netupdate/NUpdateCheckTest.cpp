// The version check and the file list, on control files read from a folder
// (the file-path transport): dates against the registry, checksums, sizes,
// file versions, the unconditional flag and the application hooks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <algorithm>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/os/Registry.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Lists.h"
#include "sky/netupdate/NUpdate.h"
#include "tests/sky/netupdate/NetUpdateFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/HungMount.h"
#include "tests/support/Services.h"

using namespace nutest;

namespace {

class NUpdateCheck : public HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    nu = std::make_unique<TNetUpdate>(nullptr);
    nu->UpdateType = fileUpdate;
    nu->URL = U(home / "server" / "control.inf");
    nu->OnStatus = [this](TObject*, const String& text, int, int) { texts.push_back(text); };
  }
  void TearDown() override {
    nu.reset();
    HomeFixture::TearDown();
  }
  // Writes the control file and runs the check on it.
  int Check(const std::string& control) {
    WriteFile(home / "server" / "control.inf", control);
    texts.clear();
    if (nu->StartConnection() != 0 || nu->GetControlFile() != cfrRead) return -1;
    const int code = nu->DoVersionCheck();
    return code;
  }
  bool Reported(const String& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
  void UseRegistry(bool save) {
    TLastURLEntry* e = nu->GetLastURLEntry();
    e->Key = u"Software\\Orvane";
    e->Section = u"Update";
    e->Save = save;
  }

  std::unique_ptr<TNetUpdate> nu;
  std::vector<String> texts;
};

TEST_F(NUpdateCheck, DatesAgainstTheRecordedLastUpdate) {
  UseRegistry(true);
  nu->UpdateDatePut(EncodeDateTime(2024, 2, 1, 10, 30, 0, 0));
  // Equal moments mean no update; a later one is an update; an older one with
  // the unconditional flag still is.
  EXPECT_EQ(Check("[update]\ndate=01/02/2024\ntime=10:30\n"), vcrNoUpdate);
  EXPECT_TRUE(Reported(u"No new version found"));
  EXPECT_EQ(Check("[update]\ndate=01/02/2024\ntime=10:31\n"), vcrDateUpdate);
  EXPECT_DOUBLE_EQ(nu->NewVersionDate, EncodeDateTime(2024, 2, 1, 10, 31, 0, 0));
  EXPECT_EQ(Check("[update]\ndate=01/01/2020\nunconditional=1\n"), vcrUnconditional);
  // An unreadable date is the default date, older than the recorded one.
  EXPECT_EQ(Check("[update]\ndate=soon\n"), vcrNoUpdate);
}

TEST_F(NUpdateCheck, RegistryStateIsOnlyWrittenWhenSaving) {
  UseRegistry(false);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(u"Software\\Orvane\\Update", true));
    reg.WriteString(u"LastURL", u"http://elsewhere/control.inf");
  }
  // Read for the date check, but never written, and LastURL not used.
  EXPECT_EQ(Check("[update]\ndate=01/02/2024\n"), vcrDateUpdate);
  nu->UpdateDatePut(EncodeDate(2030, 1, 1));
  nu->URLPut(u"http://other/");
  EXPECT_EQ(nu->GetControlFileURL(), nu->URL);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(u"Software\\Orvane\\Update", false));
  EXPECT_FALSE(reg.ValueExists(u"LastDate"));
  EXPECT_EQ(reg.ReadString(u"LastURL"), u"http://elsewhere/control.inf");

  // With Save the new moment and the redirected control file are stored.
  nu->GetLastURLEntry()->Save = true;
  nu->UpdateDatePut(EncodeDate(2030, 1, 1));
  nu->URLPut(u"http://other/");
  EXPECT_EQ(nu->GetControlFileURL(), u"http://other/");
  EXPECT_DOUBLE_EQ(nu->UpdateDateGet(), EncodeDate(2030, 1, 1));
}

TEST_F(NUpdateCheck, LocalFileComparisons) {
  WriteFile(App() / "plain.dll", "no version record in here");
  const std::string local = (App() / "plain.dll").string();
  const std::string missing = (App() / "missing.dll").string();
  // A sparse file of 4 GiB and 8 bytes: its size does not fit 32 bits.
  const fs::path large = App() / "large.bin";
  { std::ofstream(large).put('x'); }
  fs::resize_file(large, (std::uintmax_t{4} << 30) + 8);
  const std::string stamped = ORV_RESTART_EXE;  // carries version 2.0.4.0
  struct Case {
    const char* what;
    TNetUpdateVersionCheck mode;
    std::string keys;
    int code;
  } cases[] = {
      {"version against a file without one", vcUpdateOnly, "newversion=2.0.0.0\nlocalversion=" + local, vcrNoUpdate},
      {"the same with vcAlways", vcAlways, "newversion=2.0.0.0\nlocalversion=" + local, vcrVersionUpdate},
      {"newer version", vcUpdateOnly, "newversion=2.1\nlocalversion=" + stamped, vcrVersionUpdate},
      {"same version", vcUpdateOnly, "newversion=2,0,4,0\nlocalversion=" + stamped, vcrNoUpdate},
      {"major beyond 32767 is newer", vcUpdateOnly, "newversion=40000\nlocalversion=" + stamped, vcrVersionUpdate},
      {"checksum wins over size", vcUpdateOnly, "newchecksum=12345\nnewsize=25\nlocalversion=" + local,
       vcrChecksumUpdate},
      {"size of a missing file", vcUpdateOnly, "newsize=10\nlocalversion=" + missing, vcrNoUpdate},
      {"size of a missing file, vcAlways", vcAlways, "newsize=10\nlocalversion=" + missing, vcrSizeUpdate},
      {"equal size", vcUpdateOnly, "newsize=25\nlocalversion=" + local, vcrNoUpdate},
      {"equal size beyond 32 bits", vcUpdateOnly, "newsize=4294967304\nlocalversion=" + large.string(), vcrNoUpdate},
      {"the same in hexadecimal", vcUpdateOnly, "newsize=$100000008\nlocalversion=" + large.string(), vcrNoUpdate},
      {"a size beyond 32 bits against a small file", vcUpdateOnly, "newsize=4294967321\nlocalversion=" + local,
       vcrSizeUpdate},
      {"a size of 10 TiB", vcUpdateOnly, "newsize=10995116277760\nlocalversion=" + local, vcrSizeUpdate},
      {"a checksum written unsigned", vcUpdateOnly, "newchecksum=4294967295\nlocalversion=" + local,
       vcrChecksumUpdate},
      {"nothing to compare", vcUpdateOnly, "descr=x", vcrNoUpdate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    nu->VersionCheck = c.mode;
    EXPECT_EQ(Check("[update]\n" + c.keys + "\n"), c.code);
  }
  // The checksum of the local file itself means no update.
  const int sum = FileByteSum(U(App() / "plain.dll"));
  EXPECT_EQ(Check("[update]\nnewchecksum=" + std::to_string(sum) + "\nlocalversion=" + local + "\n"), vcrNoUpdate);
  nu->UseCRC32 = true;
  const int crc = FileCrc32(U(App() / "plain.dll"));
  EXPECT_EQ(Check("[update]\nnewchecksum=" + std::to_string(crc) + "\nlocalversion=" + local + "\n"), vcrNoUpdate);
  // Written unsigned, the same checksum is the same.
  EXPECT_EQ(Check("[update]\nnewchecksum=" + std::to_string(static_cast<std::uint32_t>(crc)) +
                  "\nlocalversion=" + local + "\n"),
            vcrNoUpdate);
}

TEST_F(NUpdateCheck, LocalPathsThatNeverEndAreNotRead) {
  // A FIFO without a writer would keep an open waiting for ever, a device
  // gives bytes for ever: neither is read, in [update] nor in [fileN], nor
  // as the control file itself; a link to one no more than the thing itself.
  const fs::path fifo = home / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", home / "zero-link");
  for (const std::string& path : {std::string("/dev/zero"), fifo.string(), (home / "zero-link").string()}) {
    SCOPED_TRACE(path);
    for (const char* keys : {"newchecksum=1", "newsize=10", "newversion=9.0"}) {
      SCOPED_TRACE(keys);
      for (auto mode : {vcUpdateOnly, vcAlways}) {
        nu->VersionCheck = mode;
        Check("[update]\n" + std::string(keys) + "\nlocalversion=" + path + "\n");
        nu->StopConnection();
        WriteFile(home / "server" / "control.inf",
                  "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=a.dll\n" + std::string(keys) +
                      "\nlocalversion=" + path + "\n");
        EXPECT_TRUE(nu->NewVersionAvailable(false));
      }
    }
    nu->URL = Utf8ToString(path);
    texts.clear();
    EXPECT_FALSE(nu->NewVersionAvailable(false));
    EXPECT_TRUE(Reported(u"Local file refused, it is no regular file : " + Utf8ToString(path)));
    nu->URL = U(home / "server" / "control.inf");
  }
  // What the test made is as it was: nobody wrote into the FIFO's place.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(NUpdateCheck, CancelEndsTheReadingOfALargeLocalFile) {
  // A sparse file of a terabyte: its checksum would take hours. Cancel, as
  // the wizard does when it closes during its check, ends the reading at the
  // next block, and a cancelled check finds no new version.
  const fs::path huge = home / "huge.bin";
  { std::ofstream(huge).put('x'); }
  fs::resize_file(huge, std::uintmax_t{1} << 40);
  nu->OnStatus = [this](TObject*, const String& text, int, int) {
    texts.push_back(text);
    if (text == u"Checksum based update found") nu->Cancel();
  };
  WriteFile(home / "server" / "control.inf", "[update]\nnewchecksum=1\nlocalversion=" + huge.string() + "\n");
  EXPECT_FALSE(nu->NewVersionAvailable(false));
  EXPECT_TRUE(nu->Cancelled);
}

// The processes this one started that are still there.
std::vector<pid_t> ChildProcesses() {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadFile(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    pid_t parent = -1;
    char state = 0;
    if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
        parent == getpid() && state != 'Z')
      children.push_back(std::stoi(name));
  }
  return children;
}

// Whether process `pid` holds `file` open.
bool HoldsOpen(pid_t pid, const fs::path& file) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code gone;
    if (fs::read_symlink(fd.path(), gone) == file) return true;
  }
  return false;
}

TEST_F(NUpdateCheck, ALookWhoseProcessIsKilledIsAFailureNotNoUpdate) {
  // The look at a local file's checksum runs in a process of its own; here
  // a sparse file of a terabyte keeps it busy, and it is killed as the
  // system kills a process when memory runs short. The check reports the
  // failed look, naming the file, and never "no new version"; a file of the
  // list whose look failed is not taken and the update does not succeed.
  const fs::path huge = home / "huge.bin";
  { std::ofstream(huge).put('x'); }
  fs::resize_file(huge, std::uintmax_t{1} << 40);
  const String failed = u"Local file not looked at, the look failed : " + U(huge);
  const fs::path looked = fs::canonical(huge);  // as the system names an open file
  struct Case {
    const char* what;
    std::string control;
    bool wholeRun;  // DoUpdate, else the check alone
  } cases[] = {
      {"the update's own file", "[update]\nnewchecksum=1\nlocalversion=" + huge.string() + "\n", false},
      {"a file of the list",
       "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" + (home / "server" / "a.dll").string() +
           "\nnewchecksum=1\nlocalversion=" + huge.string() + "\n",
       true},
  };
  WriteFile(home / "server" / "a.dll", "new library");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(home / "server" / "control.inf", c.control);
    texts.clear();
    bool answer = !c.wholeRun, succeeded = false;
    nu->OnSuccess = [&](TObject*) { succeeded = true; };
    // A process an earlier check left, still on its way out on a busy
    // machine, is not this check's look.
    const std::vector<pid_t> earlier = ChildProcesses();
    std::atomic<bool> done{false};
    std::thread check([&] {
      if (c.wholeRun)
        nu->DoUpdate(false);
      else
        answer = nu->NewVersionAvailable(false);
      done = true;
    });
    // The look's process, once it has the file open, is killed: not another
    // process the run starts before it (one reading the control file).
    std::vector<pid_t> workers;
    const bool found = Eventually([&] {
      workers.clear();
      for (const pid_t child : ChildProcesses())
        if (std::find(earlier.begin(), earlier.end(), child) == earlier.end() && HoldsOpen(child, looked))
          workers.push_back(child);
      return !workers.empty() || done;
    });
    EXPECT_TRUE(found && !workers.empty()) << "no process looked at the file";
    for (const pid_t worker : workers) kill(worker, SIGKILL);
    // A look that went on would take hours: the test cancels after a minute.
    if (!Eventually([&] { return done.load(); })) nu->Cancel();
    check.join();
    EXPECT_TRUE(Reported(failed)) << c.what;
    EXPECT_FALSE(Reported(u"No new version found"));
    EXPECT_FALSE(answer);
    EXPECT_FALSE(succeeded);
    EXPECT_FALSE(fs::exists(App() / "a.dll"));
  }
}

TEST_F(NUpdateCheck, CancelEndsACheckWaitingOnAMountThatNeverAnswers) {
  // A local file on a mount whose server hangs: the check looks at it and
  // waits; Cancel, as the wizard gives it when it closes, ends the check.
  HungMount mount(home / "hung");
  if (!mount.Ready()) ORV_SKIP_WITHOUT_TOOL() << "no FUSE mount can be made here (/dev/fuse, the right to mount)";
  const std::string hung = (home / "hung").string() + "/";
  const std::string files = "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=a.dll\n";
  const std::string controls[] = {
      "[update]\nnewchecksum=1\nlocalversion=" + hung + "sum.dll\n",
      "[update]\nnewsize=10\nlocalversion=" + hung + "size.dll\n",
      "[update]\nnewversion=9.0\nlocalversion=" + hung + "version.dll\n",
      "[update]\ndate=01/01/2030\nlocalversion=" + hung + "dated.dll\n",
      files + "newversion=9.0\nlocalversion=" + hung + "file.dll\n",
      files + "date=01/01/2030\nlocalversion=" + hung + "datedfile.dll\n",
      // The control file itself, read from a path on the mount.
      "on the mount",
  };
  for (const std::string& control : controls) {
    SCOPED_TRACE(control);
    const bool onMount = control == "on the mount";
    nu->URL = onMount ? U(home / "hung" / "control.inf") : U(home / "server" / "control.inf");
    WriteFile(home / "server" / "control.inf", control);
    std::atomic<bool> done{false};
    bool answer = true;
    std::thread check([&] {
      answer = nu->NewVersionAvailable(false);
      done = true;
    });
    const bool looked = mount.WaitForRequest();
    EXPECT_TRUE(looked) << "the check never looked at the mount";
    nu->Cancel();
    // Should the check not end, the mount goes after a minute, so that the
    // test ends.
    const bool ended = Eventually([&] { return done.load(); });
    if (!ended) mount.Release();
    check.join();
    EXPECT_TRUE(ended) << "the check went on waiting after Cancel";
    EXPECT_FALSE(answer);
    if (!ended || !looked) break;
  }
}

TEST_F(NUpdateCheck, CancelEndsTheVersionSearchOfALargeLocalFile) {
  // A sparse file of some gigabytes with a program's version record deep
  // inside it: read through, the search finds the version; cancelled as the
  // check begins, as the wizard does when it closes, the check ends at once
  // without it (the search, left alone, at its next block).
  const fs::path huge = home / "huge.bin";
  {
    std::ofstream out(huge, std::ios::binary);
    out.put('x');
    out.seekp(std::streamoff{256} << 20);
    std::ifstream program(ORV_RESTART_EXE, std::ios::binary);  // carries version 2.0.4.0
    out << program.rdbuf();
  }
  fs::resize_file(huge, std::uintmax_t{4} << 30);
  const std::string control = "[update]\nnewversion=2.0.4.0\nlocalversion=" + huge.string() + "\n";
  const String compared = u"Version check : Version compare of " + U(huge);
  EXPECT_EQ(Check(control), vcrNoUpdate);
  EXPECT_TRUE(Reported(compared + u":2.0.4.0 with 2.0.4.0:2.0.4.0"));
  nu->StopConnection();

  nu->OnStatus = [this](TObject*, const String& text, int, int) {
    texts.push_back(text);
    if (text == u"Version based update found") nu->Cancel();
  };
  texts.clear();
  EXPECT_FALSE(nu->NewVersionAvailable(false));
  EXPECT_TRUE(nu->Cancelled);
  EXPECT_FALSE(Reported(compared + u":2.0.4.0 with 2.0.4.0:2.0.4.0"));
}

TEST_F(NUpdateCheck, TheControlFileIsReadOnceForTheWholeRun) {
  WriteFile(home / "server" / "control.inf",
            "[update]\ndescr=first\nunconditional=1\n[action]\nmsg=hello\n[files]\ncount=1\n[file1]\nurl=a.dll\n");
  ASSERT_EQ(nu->StartConnection(), 0);
  ASSERT_EQ(nu->GetControlFile(), cfrRead);
  // The steps that follow use what arrived, whatever happens to the file.
  WriteFile(fs::path(StringToUtf8(nu->GetControlFileName())), "[update]\ndescr=changed\n[files]\ncount=0\n");
  EXPECT_EQ(nu->DoVersionCheck(), vcrUnconditional);
  EXPECT_EQ(nu->UpdateDescription, u"first");
  EXPECT_EQ(nu->GetFileDetails(), 1);
  nu->StopConnection();
  EXPECT_EQ(nu->GetFileDetails(), 0);
}

TEST_F(NUpdateCheck, AFileCountBeyondTheSectionsPresentIsBoundedByThem) {
  for (const char* count : {"2147483647", "$7FFFFFFF"}) {
    SCOPED_TRACE(count);
    const std::string control = std::string("[update]\nunconditional=1\n[files]\ncount=") + count +
                                "\n[file1]\nurl=a.dll\n[file2]\nurl=b.dll\n";
    // The start-up check reads the file list of an unconditional update too.
    WriteFile(home / "server" / "control.inf", control);
    EXPECT_TRUE(nu->NewVersionAvailable(false));
    ASSERT_EQ(Check(control), vcrUnconditional);
    EXPECT_EQ(nu->GetFileDetails(), 2);
    EXPECT_EQ(nu->GetFileList()->Count(), 2);
    nu->StopConnection();
  }
}

TEST_F(NUpdateCheck, CustomValidationDecidesLast) {
  String msg, param;
  nu->OnCustomValidate = [&](TObject*, const String& m, const String& p, bool& allow) {
    msg = m;
    param = p;
    EXPECT_FALSE(allow);
    allow = true;
  };
  EXPECT_EQ(Check("[update]\n[custom]\nvalidatemsg=ask\nvalidateparam=42\n"), vcrCustomUpdate);
  EXPECT_EQ(msg, u"ask");
  EXPECT_EQ(param, u"42");
}

TEST_F(NUpdateCheck, ControlFileApplicationValuesAndSignature) {
  nu->SignatureCheck = true;
  WriteFile(home / "server" / "control.inf",
            "[update]\nsignature=Other\n[application]\nappupdate=1\nappname=ov.exe\nappcomps=ov.exe_NEW x.inf\n");
  ASSERT_EQ(nu->StartConnection(), 0);
  EXPECT_EQ(nu->GetControlFile(), cfrBadSignature);
  EXPECT_EQ(nu->GetAppName(), u"ov.exe");
  EXPECT_EQ(nu->GetAppParam(), u" ");
  EXPECT_EQ(nu->GetAppComps(), u"ov.exe_NEW x.inf");
  nu->StopConnection();
  EXPECT_FALSE(fs::exists(fs::path(StringToUtf8(nu->GetControlFileName()))));
  EXPECT_FALSE(nu->NewVersionAvailable(false));
}

TEST_F(NUpdateCheck, FileListReadingAndFiltering) {
  WriteFile(App() / "same.dll", "x");
  ASSERT_EQ(std::system(("touch -d '2024-02-01 10:30:00' '" + (App() / "same.dll").string() + "'").c_str()), 0);
  std::string control = "[files]\ncount=5\n";
  control += "[file1]\nurl=http://h/a.dll\ndescr=A\nmandatory=1\npreselect=0\ntargetdir={APP}\\plugins\n";
  control += "[file2]\nurl=http://h/b.dll\ndescr=B\nmandatory=yes\n";
  control += "[file3]\nurl=http://h/c.dll\ndescr=C\ntargetdir={APP}\\..\\..\\etc\n";
  control += "[file4]\nurl=http://h/d.dll\ndescr=D\n";
  // Listed with a date no later than the local copy: dropped.
  control += "[file5]\nurl=http://h/same.dll\nlocalversion=" + (App() / "same.dll").string() +
             "\ndate=01/02/2024\ntime=10:30\n";
  WriteFile(home / "server" / "control.inf", control);
  ASSERT_EQ(nu->StartConnection(), 0);
  ASSERT_EQ(nu->GetControlFile(), cfrRead);
  ASSERT_EQ(nu->GetFileDetails(), 5);
  TFileList* list = nu->GetFileList();
  EXPECT_TRUE(list->Items(0)->Mandatory);
  EXPECT_FALSE(list->Items(0)->Preselect);
  EXPECT_EQ(list->Items(0)->TargetDir, nu->ExpandMacros(u"{APP}") + u"/plugins/");
  EXPECT_FALSE(list->Items(1)->Mandatory);
  EXPECT_TRUE(list->Items(1)->Preselect);
  EXPECT_TRUE(list->Items(1)->TargetDir.empty());
  EXPECT_EQ(list->Items(2)->RefusedTarget, u"{APP}\\..\\..\\etc");

  // The host clears the entries of A (mandatory: kept) and of B (removed).
  nu->OnGetFileList = [](TObject*, TStringList* names) {
    ASSERT_EQ(names->GetCount(), 4);
    names->SetStrings(0, u"");
    names->SetStrings(1, u"");
  };
  EXPECT_EQ(nu->ProcessFileDetails(), 0);
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Items(0)->Description, u"A");
  EXPECT_EQ(list->Items(1)->Description, u"C");
  EXPECT_EQ(list->Items(2)->Description, u"D");
  nu->StopConnection();
}

TEST_F(NUpdateCheck, AProgramWhoseCheckWaitsOnAMountThatNeverAnswersEndsWhenKilled) {
  // The look at a path on a hung mount waits in the kernel until the mount
  // answers; it runs in a process of its own, so the program that checks
  // still ends at once when it is killed.
  HungMount mount(home / "hung");
  if (!mount.Ready()) ORV_SKIP_WITHOUT_TOOL() << "no FUSE mount can be made here (/dev/fuse, the right to mount)";
  struct Case {
    const char* what;
    fs::path url;
    std::string control;
  } cases[] = {
      {"localversion", home / "server" / "control.inf",
       "[update]\nnewchecksum=1\nlocalversion=" + (home / "hung" / "sum.dll").string() + "\n"},
      {"the control file", home / "hung" / "control.inf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(home / "server" / "control.inf", c.control);
    nu->URL = U(c.url);
    const pid_t checker = fork();
    ASSERT_GE(checker, 0);
    if (checker == 0) {
      nu->NewVersionAvailable(false);
      _exit(0);
    }
    const bool looked = mount.WaitForRequest();
    EXPECT_TRUE(looked) << "the check never looked at the mount";
    ASSERT_EQ(kill(checker, SIGKILL), 0);
    const bool ended = Eventually([&] { return waitpid(checker, nullptr, WNOHANG) == checker; });
    if (!ended) {
      // The mount goes, so that the test ends.
      mount.Release();
      waitpid(checker, nullptr, 0);
    }
    EXPECT_TRUE(ended) << "the killed program waited for the mount";
    if (!ended || !looked) break;
  }
}

}  // namespace
