// Folders swapped under a running update by the server itself, at the moment
// it is asked for a file (a hook of the loopback server): the application
// folder's parent, the run's temp folder, a link inside the application
// folder. The run places its files through the folders it opened at its
// start, or refuses before anything is downloaded; never elsewhere.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>

#include "sky/netupdate/NUpdate.h"
#include "tests/sky/netupdate/NetUpdateFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Services.h"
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
                 const std::function<void()>& onClose = nullptr, const fs::path& tempDirectory = fs::path()) {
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
    if (!tempDirectory.empty()) nu.TempDirectory = U(tempDirectory);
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

// Runs `work` as another local user (nobody, uid and gid 65534) in a child
// process; whether it ran through.
bool AsOtherUser(const std::function<bool()>& work) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(3);
    _exit(work() ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The user's documents folder lies in a place every user may rename entries
// of. Whatever another user put under its name before the update (a link to
// another folder of the user, a folder of its own), a trusted update places
// nothing through it: the whole update is refused, naming the folder.
TEST_F(NUpdateHeldFolders, AUsersFolderIsTakenOnlyAsTheUsersOwn) {
  if (geteuid() != 0) ORV_SKIP_WITHOUT_TOOL() << "no second user: the test must run as root";
  const fs::path shared = home / "shared", docs = shared / "docs", work = home / "work";
  class DocsUpdate : public AppFolderUpdate {
   public:
    DocsUpdate(String app, String docs) : AppFolderUpdate(std::move(app)), FDocs(std::move(docs)) {}
    void ConvertPrefix(const String& Prefix, String& S) override {
      if (Prefix == u"DOC")
        S = FDocs;
      else
        AppFolderUpdate::ConvertPrefix(Prefix, S);
    }

   private:
    String FDocs;
  };
  enum Swap { kNone, kLink, kOthersFolder };
  struct Case {
    const char* what;
    Swap swap;
  } cases[] = {{"the user's folder", kNone},
               {"a link to another folder of the user", kLink},
               {"a folder of another user", kOthersFolder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(shared);
    fs::remove_all(work);
    WriteFile(work / "data.txt", "the user's data\n");
    fs::create_directories(docs);
    fs::permissions(shared, fs::perms::all);
    if (c.swap != kNone) {
      ASSERT_TRUE(AsOtherUser([&] {
        const fs::path aside = docs.string() + ".old";
        return ::rename(docs.c_str(), aside.c_str()) == 0 &&
               (c.swap == kLink ? ::symlink(work.c_str(), docs.c_str()) : ::mkdir(docs.c_str(), 0777)) == 0;
      }));
    }
    WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n[files]\ncount=2\n[file1]\nurl=" +
                                           secure->Url("/data.txt") + "\ntargetdir={APP}\n[file2]\nurl=" +
                                           secure->Url("/data.txt") + "\ntargetdir={DOC}\n");
    DocsUpdate nu(U(App()), U(docs));
    nu.URL = U(secure->Url("/controlfile.inf"));
    nu.SetHost(&host);
    nu.UpdateUpdate = wuuSilent;
    bool success = false;
    texts.clear();
    nu.OnSuccess = [&](TObject*) { success = true; };
    nu.OnStatus = [&](TObject*, const String& t, int, int) { texts.push_back(StringToUtf8(t)); };
    nu.DoUpdate(false);
    EXPECT_EQ(success, c.swap == kNone) << Texts();
    EXPECT_EQ(FolderTree(work), (std::map<std::string, std::string>{{"data.txt", "the user's data\n"}}));
    // Refused as a whole: not even the file of the application folder.
    EXPECT_EQ(fs::exists(App() / "data.txt"), c.swap == kNone);
    if (c.swap != kLink) {
      EXPECT_EQ(fs::exists(docs / "data.txt"), c.swap == kNone);
    }
    EXPECT_EQ(Said("Target folder refused, it is a link or no folder of the user : "), c.swap != kNone) << Texts();
    fs::remove(App() / "data.txt");
  }
}

TEST_F(NUpdateHeldFolders, TheRestartProgramTakesItsComponentsFromTheRunFolderItWasHanded) {
  // A verified update hands a program, a data file and a component list over
  // to the restart program, with its run folder in the temp folder as
  // usual, or in a configured TempDirectory. The temp folder is shared: the
  // moment that program's process shows (it then waits for the application
  // to end), another user renames the run folder (or the test the temp
  // folder above it) and puts a link to a planted copy in its place, or
  // plants components under their names in the TempDirectory: a planted
  // program, planted data and a list that sends a desktop entry to the
  // autostart folder. The restart program places what the update brought,
  // and removes the real run folder only.
  if (geteuid() != 0) ORV_SKIP_WITHOUT_TOOL() << "no second user: the test must run as root";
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
  auto plant = [&planted](const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const auto& [name, content] : planted) {
      FILE* f = std::fopen((folder / name).c_str(), "wx");
      if (!f || std::fwrite(content.data(), 1, content.size(), f) != content.size() || std::fclose(f) != 0)
        return false;
    }
    return !ec;
  };
  enum Move { kRunFolderRenamed, kTempFolderRenamed, kComponentsPlanted, kNothing };
  struct Case {
    const char* what;
    bool useTempFolder;  // else TempDirectory names the temp folder
    Move move;
  } cases[] = {
      {"the run folder renamed by another user", true, kRunFolderRenamed},
      {"the temp folder above it renamed", true, kTempFolderRenamed},
      {"a configured temp folder: the run folder renamed by another user", false, kRunFolderRenamed},
      {"a configured temp folder: components planted by another user", false, kComponentsPlanted},
      {"a configured temp folder: nobody moves", false, kNothing},
  };
  // The restart program outlives the updater: it becomes this process's child.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  struct Reaper {
    ~Reaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } reaper;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"tool.sh", "data.txt", "lib"}) fs::remove_all(App() / name);
    fs::remove_all(home / "config");
    fs::create_directories(home / "config" / "autostart");
    fs::remove_all(Temp());
    fs::create_directories(Temp());
    // A folder every user may write to, and rename what others made in.
    fs::permissions(Temp(), fs::perms::all);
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
                c.useTempFolder, "appupdate=1\nappname=ov\nappcomps=tool.sh_NEW data.txt_NEW list.inf", close,
                c.useTempFolder ? fs::path() : Temp());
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
    // Nothing of the update lies beside its targets: every component waits
    // in the run folder.
    EXPECT_EQ(FolderTree(App()), (std::map<std::string, std::string>{}));
    // What the temp folder (or, renamed, its copy) must hold in the end.
    std::map<std::string, std::string> left;
    fs::path moved = run;
    const fs::path copy = Temp() / "planted";
    switch (c.move) {
      case kRunFolderRenamed:
        moved = Temp() / "moved";
        ASSERT_TRUE(AsOtherUser([&] {
          return plant(copy) && ::rename(run.c_str(), moved.c_str()) == 0 && ::symlink(copy.c_str(), run.c_str()) == 0;
        }));
        left[copy.filename().string()] = "<folder>";
        for (const auto& [name, content] : planted) left["planted/" + name] = content;
        left[run.filename().string()] = "-> " + copy.string();
        break;
      case kTempFolderRenamed:
        ASSERT_TRUE(plant(home / "evil" / run.filename()));
        moved = home / "tmp.moved" / run.filename();
        fs::rename(Temp(), home / "tmp.moved");
        fs::create_directory_symlink(home / "evil", Temp());
        left[run.filename().string()] = "<folder>";
        for (const auto& [name, content] : planted) left[run.filename().string() + "/" + name] = content;
        break;
      case kComponentsPlanted:
        ASSERT_TRUE(AsOtherUser([&] { return plant(Temp()); }));
        left = planted;
        break;
      case kNothing: break;
    }
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    ::close(go[1]);
    go[1] = -1;
    int status = 0;
    ASSERT_EQ(waitpid(updater, &status, 0), updater);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(waitpid(restarter, &status, 0), restarter);

    // The whole application folder: what the update brought, nothing else;
    // the temp folder: what the other user made, and no run folder.
    EXPECT_EQ(FolderTree(App()), (std::map<std::string, std::string>{{"tool.sh", "#!/bin/sh\necho real update\n"},
                                                                      {"data.txt", "real data\n"},
                                                                      {"lib", "<folder>"},
                                                                      {"lib/data.txt", "real data\n"}}));
    EXPECT_TRUE(fs::is_empty(home / "config" / "autostart"));
    EXPECT_EQ(FolderTree(c.move == kTempFolderRenamed ? home / "evil" : Temp()), left);
    EXPECT_FALSE(fs::exists(moved)) << FolderTree(moved).size();
    if (c.move == kTempFolderRenamed) {
      fs::remove(Temp());
      fs::rename(home / "tmp.moved", Temp());
      fs::remove_all(home / "evil");
    }
  }
}

}  // namespace
