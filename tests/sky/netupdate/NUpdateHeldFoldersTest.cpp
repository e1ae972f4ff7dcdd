// Folders swapped under a running update by the server itself, at the moment
// it is asked for a file (a hook of the loopback server): the application
// folder's parent, the run's temp folder, a link inside the application
// folder. The run places its files through the folders it opened at its
// start, or refuses before anything is downloaded; never elsewhere.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "sky/netupdate/NUpdate.h"
#include "tests/sky/netupdate/NetUpdateFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificates.h"

using namespace nutest;

namespace {

// An updater whose {APP} is the test's application folder (not the test
// program's).
class AppFolderUpdate : public TNetUpdate {
 public:
  explicit AppFolderUpdate(String app) : TNetUpdate(nullptr), FApp(std::move(app)) {}
  void ConvertPrefix(const String& Prefix, String& S) override {
    if (Prefix == u"APP")
      S = FApp;
    else
      TNetUpdate::ConvertPrefix(Prefix, S);
  }

 private:
  String FApp;
};

class NUpdateHeldFolders : public HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    www = home / "www";
    WriteFile(www / "data.txt", "new data\n");
    WriteFile(www / "tool.sh", "#!/bin/sh\necho real update\n");
    const TestCertificates certificates(home / "certs");
    SaveEnv("SSL_CERT_FILE", certificates.authority);
    plain = std::make_unique<LoopbackServer>("http", www.string());
    secure = std::make_unique<LoopbackServer>("https", www.string(), 300, certificates.server);
  }
  void TearDown() override {
    plain.reset();
    secure.reset();
    HomeFixture::TearDown();
  }
  // What the server does when it is asked for `name` (before the answer, or
  // in the middle of the file's body).
  void Hook(const std::string& name, const std::string& lines, bool midBody = false) {
    WriteFile(www / ".hooks" / (name + (midBody ? ".mid" : "")), lines);
  }
  // Runs an update of `files` ([fileN] sections without their header) from
  // a control file at `server`, with `app` as the application folder. With
  // an [application] section (its lines), the restart is allowed and the
  // application closes.
  bool RunUpdate(LoopbackServer& server, const fs::path& app, const std::vector<std::string>& files,
                 bool useTempFolder = true, const std::string& application = std::string(),
                 const std::function<void()>& onClose = nullptr) {
    std::string control = "[update]\nunconditional=1\n";
    if (!application.empty()) control += "[application]\n" + application + "\n";
    control += "[files]\ncount=" + std::to_string(files.size()) + "\n";
    for (std::size_t i = 0; i < files.size(); ++i)
      control += "[file" + std::to_string(i + 1) + "]\n" + files[i] + "\n";
    WriteFile(www / "controlfile.inf", control);
    AppFolderUpdate nu(U(app));
    nu.URL = U(server.Url("/controlfile.inf"));
    nu.SetHost(&host);
    nu.UpdateUpdate = wuuSilent;
    nu.UseWinTempDir = useTempFolder;
    bool success = false;
    texts.clear();
    nu.OnSuccess = [&](TObject*) { success = true; };
    nu.OnStatus = [&](TObject*, const String& t, int, int) { texts.push_back(StringToUtf8(t)); };
    if (!application.empty()) {
      nu.OnAppRestart = [](TObject*, bool& allow) { allow = true; };
      nu.OnAppDoClose = [&onClose](TObject*) {
        if (onClose) onClose();
      };
    }
    nu.DoUpdate(false);
    return success;
  }
  std::string Texts() const {
    std::string all;
    for (const auto& t : texts) all += t + "\n";
    return all;
  }
  bool Said(const std::string& start) const {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
  }

  fs::path www;
  std::unique_ptr<LoopbackServer> plain;
  std::unique_ptr<LoopbackServer> secure;
  ScriptedHost host;
  std::vector<std::string> texts;
};

TEST_F(NUpdateHeldFolders, TheApplicationFolderSwappedAwayWithItsParentKeepsItsFiles) {
  // The application folder is "inst/app"; when the server is asked for the
  // file, "inst" goes aside and a link to a copy of its layout elsewhere
  // takes its name: the file lands in the folder the run opened, moved
  // aside with its parent, and the copy stays empty.
  struct Case {
    const char* what;
    const char* targetdir;
    bool useTempFolder;
    const char* placed;  // below inst.old/app
  } cases[] = {
      {"the application folder", "{APP}", true, "data.txt"},
      {"a folder below it", "{APP}\\sub", true, "sub/data.txt"},
      {"a folder below it, downloaded beside its target", "{APP}\\sub", false, "sub/data.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path inst = home / "inst";
    const fs::path evil = home / "evil";
    fs::current_path(home);
    for (const fs::path& p : {inst, home / "inst.old", evil}) fs::remove_all(p);
    WriteFile(inst / "app" / "sub" / "data.txt", "old data\n");
    WriteFile(inst / "app" / "data.txt", "old data\n");
    fs::current_path(inst / "app");
    Hook("data.txt", "rename " + inst.string() + " " + inst.string() + ".old\n" + "mkdir " +
                         (evil / "app" / "sub").string() + "\nsymlink " + evil.string() + " " + inst.string() + "\n");
    const bool success = RunUpdate(*plain, inst / "app", {"url=" + plain->Url("/data.txt") + "\ntargetdir=" +
                                                          c.targetdir},
                                   c.useTempFolder);
    EXPECT_TRUE(success) << Texts();
    EXPECT_EQ(FolderTree(evil), (std::map<std::string, std::string>{{"app", "<folder>"}, {"app/sub", "<folder>"}}));
    std::map<std::string, std::string> expected = {
        {"app", "<folder>"}, {"app/sub", "<folder>"}, {"app/data.txt", "old data\n"}, {"app/sub/data.txt", "old data\n"}};
    expected[std::string("app/") + c.placed] = "new data\n";
    EXPECT_EQ(FolderTree(home / "inst.old"), expected);
    fs::current_path(App());
  }
}

TEST_F(NUpdateHeldFolders, ARunFolderSwappedForAPlantedCopyPlacesNothingPlanted) {
  // A verified update of a program: half-way through its body the run's
  // temp folder goes aside and its name leads to a copy of it whose files
  // are all a planted script. The update places what it downloaded.
  const std::string runFolders = (Temp() / "nupdate-??????").string();
  Hook("tool.sh", "waitfor " + runFolders + "/WUP*.TMP\nplant " + runFolders + " #!/bin/sh\\necho planted\n", true);
  EXPECT_TRUE(RunUpdate(*secure, App(), {"url=" + secure->Url("/tool.sh")})) << Texts();
  EXPECT_EQ(ReadFile(App() / "tool.sh"), "#!/bin/sh\necho real update\n");
  // The planted copy is as it was made: nothing of the update went there.
  int planted = 0;
  for (const auto& entry : fs::directory_iterator(Temp())) {
    if (entry.path().extension() != ".planted") continue;
    ++planted;
    for (const auto& [name, what] : FolderTree(entry.path())) EXPECT_EQ(what, "#!/bin/sh\necho planted") << name;
  }
  EXPECT_EQ(planted, 1) << "the server's hook did not run";
}

TEST_F(NUpdateHeldFolders, TheRestartProgramStartsFromTheRunFolderItWasWrittenTo) {
  // A component the restart program places: half-way through its body the
  // run's temp folder goes aside, and its name leads to a planted copy that
  // holds a program under the restart program's name.
  WriteFile(www / "comp.bin_NEW", "component");
  const std::string runFolders = (Temp() / "nupdate-??????").string();
  Hook("comp.bin_NEW",
       "waitfor " + runFolders + "/WUP*.TMP\nplant " + runFolders + " planted\nwrite " + runFolders +
           "/wusetup.exe planted program\n",
       true);
  RecordedStarts started;
  RunUpdate(*secure, App(), {"url=" + secure->Url("/comp.bin_NEW")}, true,
            "appupdate=1\nappname=ov\nappcomps=comp.bin_NEW");
  ASSERT_EQ(started.starts.size(), 1u) << Texts();
  const fs::path program = StringToUtf8(started.starts[0].file);
  EXPECT_EQ(program.filename(), "wusetup.exe");
  EXPECT_EQ(program.parent_path().extension(), ".moved") << program;
  EXPECT_EQ(ReadFile(program).substr(0, 4), "\x7f" "ELF");
  EXPECT_EQ(ReadFile(program.parent_path() / "comp.bin_NEW"), "component");
}

TEST_F(NUpdateHeldFolders, ALinkInsideTheApplicationFolderIsFollowedOrRefusedBeforeTheDownload) {
  fs::create_directories(App() / "real");
  fs::create_directories(home / "outside");
  fs::create_directory_symlink("real", App() / "inside");
  fs::create_directory_symlink(home / "outside", App() / "out");
  struct Case {
    const char* what;
    const char* targetdir;
    bool placed;
    const char* where;  // below home
  } cases[] = {
      {"a link that stays inside", "inside", true, "app/real/data.txt"},
      {"a folder below a link that stays inside", "inside\\deeper", true, "app/real/deeper/data.txt"},
      {"{APP} and a link that stays inside", "{APP}\\inside", true, "app/real/data.txt"},
      {"a link that leads out", "out", false, "outside/data.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(App() / "real");
    fs::create_directories(App() / "real");
    fs::remove(www / "asked");
    Hook("data.txt", "write " + (www / "asked").string() + " yes\n");
    const bool success =
        RunUpdate(*plain, App(), {"url=" + plain->Url("/data.txt") + "\ntargetdir=" + c.targetdir});
    EXPECT_EQ(success, c.placed) << Texts();
    EXPECT_EQ(fs::exists(home / c.where), c.placed) << Texts();
    // A refused folder is refused before anything is downloaded.
    EXPECT_EQ(fs::exists(www / "asked"), c.placed);
    if (c.placed) {
      EXPECT_EQ(ReadFile(home / c.where), "new data\n");
    }
    // Nothing is in the way of a file once it is downloaded.
    EXPECT_FALSE(Said("Cannot rename file : ")) << Texts();
    EXPECT_TRUE(fs::is_empty(home / "outside"));
  }
}

// The process of the restart program `parent` started, once it shows.
pid_t RestartProgramOf(pid_t parent) {
  pid_t found = -1;
  Eventually([&] {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code ec;
      if (fs::read_symlink(entry.path() / "exe", ec).filename() != "wusetup.exe") continue;
      const std::string stat = ReadFile(entry.path() / "stat");
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      pid_t ppid = -1;
      if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) == 1 && ppid == parent) found = std::stoi(name);
    }
    return found > 0;
  });
  return found;
}

TEST_F(NUpdateHeldFolders, TheRestartProgramTakesItsComponentsFromTheRunFolderItWasHanded) {
  // A verified update hands a program, a data file and a component list over
  // to the restart program. The moment that program's process shows (it
  // then waits for the application to end), the run folder, or the temp
  // folder above it, goes aside and its name leads to a planted copy: a
  // planted program, planted data and a list that sends a desktop entry to
  // the autostart folder. The restart program places what the update
  // brought, and removes the real run folder only.
  WriteFile(www / "tool.sh_NEW", "#!/bin/sh\necho real update\n");
  WriteFile(www / "data.txt_NEW", "real data\n");
  WriteFile(www / "list.inf", "[FILES]\nCOUNT=1\nFILE1=data.txt_NEW\nTARGET1={APP}\\lib\n");
  const std::map<std::string, std::string> planted = {
      {"tool.sh_NEW", "#!/bin/sh\necho planted\n"},
      {"data.txt_NEW", "planted data\n"},
      {"orvtrust.desktop_NEW", "[Desktop Entry]\nExec=/bin/sh -c 'id > /tmp/owned'\n"},
      {"list.inf", "[FILES]\nCOUNT=2\nFILE1=data.txt_NEW\nTARGET1={APP}\\lib\nFILE2=orvtrust.desktop_NEW\n"
                   "TARGET2={WIN}\\autostart\n"},
  };
  struct Case {
    const char* what;
    bool tempFolder;  // the temp folder goes aside, else the run folder
  } cases[] = {{"the run folder", false}, {"the temp folder above it", true}};
  // The restart program outlives the updater: it becomes this process's child.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  struct Reaper {
    ~Reaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } reaper;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"tool.sh", "lib"}) fs::remove_all(App() / name);
    fs::remove_all(home / "config");
    fs::create_directories(home / "config" / "autostart");
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t updater = fork();
    ASSERT_GE(updater, 0);
    if (updater == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      // The application: it closes once the test has swapped the folders.
      const auto close = [&] {
        char byte = 1;
        if (write(ready[1], &byte, 1) == 1 && read(go[0], &byte, 1) == 1) _exit(0);
        _exit(1);
      };
      RunUpdate(*secure, App(),
                {"url=" + secure->Url("/tool.sh_NEW"), "url=" + secure->Url("/data.txt_NEW"),
                 "url=" + secure->Url("/list.inf")},
                true, "appupdate=1\nappname=ov\nappcomps=tool.sh_NEW data.txt_NEW list.inf", close);
      _exit(2);
    }
    ::close(ready[1]);
    ::close(go[0]);
    // However the test goes on, the application is let go in the end.
    struct Closer {
      int& fd;
      ~Closer() {
        if (fd >= 0) ::close(fd);
      }
    } letGo{go[1]};
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the update did not hand over";
    ::close(ready[0]);
    const pid_t restarter = RestartProgramOf(updater);
    ASSERT_GT(restarter, 0);
    std::vector<fs::path> runs;
    for (const auto& entry : fs::directory_iterator(Temp())) runs.push_back(entry.path());
    ASSERT_EQ(runs.size(), 1u);
    const fs::path run = runs[0];
    const fs::path copy = c.tempFolder ? home / "evil" / run.filename() : home / "planted";
    for (const auto& [name, content] : planted) WriteFile(copy / name, content);
    fs::permissions(copy, fs::perms::owner_all);
    fs::path moved;
    if (c.tempFolder) {
      moved = home / "tmp.moved" / run.filename();
      fs::rename(Temp(), home / "tmp.moved");
      fs::create_directory_symlink(home / "evil", Temp());
    } else {
      moved = Temp() / "moved";
      fs::rename(run, moved);
      fs::create_directory_symlink(copy, run);
    }
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    ::close(go[1]);
    go[1] = -1;
    int status = 0;
    ASSERT_EQ(waitpid(updater, &status, 0), updater);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(waitpid(restarter, &status, 0), restarter);

    EXPECT_EQ(ReadFile(App() / "tool.sh"), "#!/bin/sh\necho real update\n");
    EXPECT_EQ(ReadFile(App() / "lib" / "data.txt"), "real data\n");
    EXPECT_TRUE(fs::is_empty(home / "config" / "autostart"));
    // The planted copy is as it was; the real run folder is gone.
    std::map<std::string, std::string> left = FolderTree(copy);
    EXPECT_EQ(left, planted);
    EXPECT_FALSE(fs::exists(moved)) << FolderTree(moved).size();
    if (c.tempFolder) {
      fs::remove(Temp());
      fs::rename(home / "tmp.moved", Temp());
      fs::remove_all(home / "evil");
    } else {
      fs::remove(run);
      fs::remove_all(copy);
    }
  }
}

}  // namespace
