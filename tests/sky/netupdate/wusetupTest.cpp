// The restart program run as the updater starts it: it waits for the
// application's process, reads and deletes the hand-over file, places the
// components by their kind and starts the application again.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <set>

#include "platform/os/Cabinet.h"
#include "sky/netupdate/NUpdatePaths.h"
#include "tests/sky/netupdate/NetUpdateFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/Services.h"

extern char** environ;

using namespace nutest;

namespace {

class RestartProgram : public HomeFixture {
 protected:
  // Runs the restart program in the application folder for a process that
  // has already ended, and waits for it.
  // The program runs, as the updater starts it, from a private run folder
  // (the build's copy is copied into one); a hand-over file the test wrote
  // into the documents folder is moved beside it, where the program reads it.
  int Run(const std::vector<std::string>& args, std::string program = ORV_RESTART_EXE) {
    const fs::path folder = program == ORV_RESTART_EXE ? home / "run" : fs::path(program).parent_path();
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    if (program == ORV_RESTART_EXE) {
      program = (folder / "wusetup.exe").string();
      fs::copy_file(ORV_RESTART_EXE, program, fs::copy_options::skip_existing);
    }
    if (fs::exists(Docs() / "NUPDATE.INI")) fs::rename(Docs() / "NUPDATE.INI", folder / "NUPDATE.INI");
    return Start(args, program);
  }
  // Runs `program` as it is, for a process that has already ended, and waits
  // for it. A temp folder given as TempArg() is handed over as the updater
  // hands its run folder: what the test wrote there goes into the program's
  // folder, which the program inherits open and is named by its descriptor.
  int Start(std::vector<std::string> args, const std::string& program) {
    pid_t gone = 0;
    const char* trueArgs[] = {"/bin/true", nullptr};
    posix_spawn(&gone, "/bin/true", nullptr, nullptr, const_cast<char**>(trueArgs), environ);
    waitpid(gone, nullptr, 0);
    int handed = -1;
    if (args.size() > 3 && args[3] == TempArg()) {
      const fs::path run = fs::path(program).parent_path();
      if (run != Temp())
        for (const auto& entry : fs::directory_iterator(Temp())) fs::rename(entry.path(), run / entry.path().filename());
      handed = ::open(run.c_str(), O_RDONLY | O_DIRECTORY);
      args[3] = "/proc/self/fd/" + std::to_string(handed) + "/";
    }
    std::vector<std::string> all{program, std::to_string(gone)};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (handed >= 0) ::close(handed);
    if (started != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string TempArg() { return (Temp()).string() + "/"; }
  std::string Log() { return ReadFile(Docs() / "NUPDATE.LOG"); }
};

TEST_F(RestartProgram, PlacesComponentsByKindAndRestarts) {
  WriteFile(Docs() / "NUPDATE.INI", "[CONFIG]\nLOGFILENAME=NUPDATE.LOG\nRUNPROGRAMS=1\nWRITEPROGRAMS=1\n");
  WriteFile(App() / "app.exe", "old");
  fs::permissions(App() / "app.exe", static_cast<fs::perms>(0755));
  WriteFile(Temp() / "app.exe_NEW", "new app");
  WriteFile(Temp() / "setup.exe", "#!/bin/sh\necho ran > \"$PWD/setup-ran.txt\"\n");
  WriteFile(Temp() / "helper.dl_", SzddCompress("helper library", 'l'));
  WriteFile(home / "cabsrc" / "c.txt", "from cab");
  ASSERT_TRUE(MakeCabinet(home / "cabsrc", Temp() / "more.cab", {"c.txt"}));
  // A component list placing a file under the application folder, naming
  // itself again (stopped by the depth limit) and two entries that climb out,
  // one only once its macros are expanded (no program files folder: ".").
  WriteFile(Temp() / "plug.dll_NEW", "plugin");
  WriteFile(Temp() / "list.inf",
            "[FILES]\nCOUNT=4\nFILE1=plug.dll_NEW\nTARGET1={APP}\\plugins\nFILE2=list.inf\nTARGET2=\n"
            "FILE3=app.exe_NEW\nTARGET3=..\\..\\outside\nFILE4=app.exe_NEW\nTARGET4={PF}{PF}\\escaped\n");
  // A list whose stated count is far beyond the entries it holds.
  WriteFile(Temp() / "more.txt_NEW", "more");
  WriteFile(Temp() / "huge.inf", "[FILES]\nCOUNT=$7FFFFFFF\nFILE1=more.txt_NEW\nTARGET1={APP}\n");
  WriteFile(App() / "start.sh", "#!/bin/sh\necho \"$@\" > started.tmp && mv started.tmp started.txt\n");
  fs::permissions(App() / "start.sh", fs::perms::owner_all);
  fs::create_directories(App() / "plugins");
  fs::create_directories(home / "escaped");

  ASSERT_EQ(Run({"L", (App() / "start.sh").string(), "--after update", TempArg(), "app.exe_NEW", "setup.exe",
                 "helper.dl_", "more.cab", "list.inf", "huge.inf", "../escape.exe"}),
            0);
  EXPECT_EQ(ReadFile(App() / "app.exe"), "new app");
  EXPECT_EQ(fs::status(App() / "app.exe").permissions() & fs::perms::mask, static_cast<fs::perms>(0755));
  // The run folder it was handed goes, with what the copies left in it.
  EXPECT_FALSE(fs::exists(home / "run"));
  EXPECT_TRUE(fs::exists(App() / "setup-ran.txt"));
  EXPECT_FALSE(fs::exists(Temp() / "setup.exe"));
  EXPECT_EQ(ReadFile(App() / "helper.dll"), "helper library");
  EXPECT_EQ(ReadFile(App() / "c.txt"), "from cab");
  EXPECT_FALSE(fs::exists(Temp() / "more.cab"));
  EXPECT_EQ(ReadFile(App() / "plugins" / "plug.dll"), "plugin");
  EXPECT_FALSE(fs::exists(home / "outside"));
  EXPECT_FALSE(fs::exists(home / "escaped" / "app.exe"));
  EXPECT_EQ(ReadFile(App() / "more.txt"), "more");
  EXPECT_FALSE(fs::exists(Docs() / "NUPDATE.INI"));
  Eventually([&] { return fs::exists(App() / "started.txt"); });
  EXPECT_EQ(ReadFile(App() / "started.txt"), "--after update\n");
  const std::string log = Log();
  for (const char* line : {"[000] UPD v2.0.4.0 started", "[000] UPD current directory: ", "for application close",
                           "[000] Upd execute setup.exe", "[000] Upd cab extract more.cab", "[000] Upd inf file: ",
                           "[000] upd inf 1 : plug.dll_NEW {APP}\\plugins", "[000] Upd inf nested too deep",
                           "[000] Upd inf entry refused: app.exe_NEW ..", "[000] Upd inf entry refused: app.exe_NEW {PF}",
                           "[000] Upd component refused: ../escape.exe",
                           "[000] UPD has EXE restarted"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(RestartProgram, ComponentsReachMissingFoldersAndNeverALinkBesideTheirTarget) {
  // Links planted where a copy used to be staged, one to a file outside the
  // application folder and one dangling; a component list naming a folder
  // that does not exist yet.
  WriteFile(Docs() / "NUPDATE.INI", "[CONFIG]\nLOGFILENAME=NUPDATE.LOG\n");
  WriteFile(home / "outside" / "victim", "precious");
  fs::permissions(home / "outside" / "victim", static_cast<fs::perms>(0600));
  WriteFile(App() / "notes.txt", "old notes");
  fs::create_symlink(home / "outside" / "victim", App() / "notes.txt.nupdate-new");
  fs::create_symlink(home / "outside" / "dangling", App() / "new.txt.nupdate-new");
  WriteFile(Temp() / "notes.txt_NEW", "new notes");
  WriteFile(Temp() / "new.txt_NEW", "new file");
  WriteFile(Temp() / "deep.txt_NEW", "deep file");
  WriteFile(Temp() / "list.inf", "[FILES]\nCOUNT=1\nFILE1=deep.txt_NEW\nTARGET1={APP}\\data\\sub\n");

  ASSERT_EQ(Run({"L", "", "", TempArg(), "notes.txt_NEW", "new.txt_NEW", "list.inf"}), 0);
  EXPECT_EQ(ReadFile(App() / "notes.txt"), "new notes");
  EXPECT_EQ(ReadFile(App() / "new.txt"), "new file");
  EXPECT_EQ(ReadFile(App() / "data" / "sub" / "deep.txt"), "deep file");
  EXPECT_EQ(ReadFile(home / "outside" / "victim"), "precious");
  EXPECT_EQ(fs::status(home / "outside" / "victim").permissions() & fs::perms::mask, static_cast<fs::perms>(0600));
  EXPECT_FALSE(fs::exists(home / "outside" / "dangling"));
  std::set<std::string> inside, outside;
  for (auto it = fs::recursive_directory_iterator(App()); it != fs::recursive_directory_iterator(); ++it)
    inside.insert(it->path().lexically_relative(App()).string());
  for (auto it = fs::recursive_directory_iterator(home / "outside"); it != fs::recursive_directory_iterator(); ++it)
    outside.insert(it->path().lexically_relative(home / "outside").string());
  EXPECT_EQ(inside, (std::set<std::string>{"notes.txt", "notes.txt.nupdate-new", "new.txt", "new.txt.nupdate-new",
                                           "data", "data/sub", "data/sub/deep.txt"}));
  EXPECT_EQ(outside, std::set<std::string>{"victim"});
  EXPECT_EQ(Log().find("copy error"), std::string::npos) << Log();
}

TEST_F(RestartProgram, ComponentsNeverGoThroughALinkBelowTheirBaseFolder) {
  // "in" is a link to a folder of the application folder: the checks before
  // the placing accept it (it leads inside), but a folder below the base is
  // walked to without following links, so a link put there at any moment
  // leads nowhere. Copies, cabinets and compressed files alike.
  WriteFile(Docs() / "NUPDATE.INI", "[CONFIG]\nLOGFILENAME=NUPDATE.LOG\n");
  fs::create_directories(App() / "real");
  fs::create_directory_symlink(App() / "real", App() / "in");
  WriteFile(Temp() / "a.txt_NEW", "copied");
  WriteFile(Temp() / "b.tx_", SzddCompress("expanded", 't'));
  WriteFile(home / "cabsrc" / "c.txt", "from cab");
  ASSERT_TRUE(MakeCabinet(home / "cabsrc", Temp() / "c.cab", {"c.txt"}));
  WriteFile(Temp() / "ok.txt_NEW", "placed");
  WriteFile(Temp() / "list.inf", "[FILES]\nCOUNT=4\nFILE1=a.txt_NEW\nTARGET1={APP}\\in\nFILE2=b.tx_\n"
                                 "TARGET2={APP}\\in\\deeper\nFILE3=c.cab\nTARGET3={APP}\\in\nFILE4=ok.txt_NEW\n"
                                 "TARGET4={APP}\\real\n");
  ASSERT_EQ(Run({"L", "null", " ", TempArg(), "list.inf"}), 0);
  std::set<std::string> inside;
  for (auto it = fs::recursive_directory_iterator(App()); it != fs::recursive_directory_iterator(); ++it)
    inside.insert(it->path().lexically_relative(App()).string());
  EXPECT_EQ(inside, (std::set<std::string>{"in", "real", "real/ok.txt"}));
  EXPECT_EQ(ReadFile(App() / "real" / "ok.txt"), "placed");
  const std::string log = Log();
  for (const char* line : {"Upd copy error ", "Upd cabextract failed (a link or a file is in the way of its folder)"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  std::size_t refusals = 0;
  for (std::size_t at = log.find("(a link or a file is in the way of its folder)"); at != std::string::npos;
       at = log.find("(a link or a file is in the way of its folder)", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 3u) << log;
}

TEST_F(RestartProgram, PatchesUseThePatchProgramBesideItOrInTheCurrentFolder) {
  // Run from its run folder, where the updater writes it out.
  const fs::path beside = home / "run";
  // Each patch program says where it lies (the one beside the restart
  // program is started through the folder that program holds open).
  auto records = [](const std::string& where) {
    return "#!/bin/sh\nprintf '%s\\n' '" + where + "' \"$@\" > \"$HOME/patched.txt\"\n";
  };
  WriteFile(home / "bin" / "patcher.exe", records("search path"));
  fs::permissions(home / "bin" / "patcher.exe", fs::perms::owner_all);
  SaveEnv("PATH", (home / "bin").string() + ":" + getenv("PATH"));
  struct Case {
    const char* what;
    fs::path folder;  // where the patch program is; empty: nowhere but on the search path
  } cases[] = {{"beside the restart program", beside}, {"in the current folder", App()}, {"nowhere", fs::path()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(home / "patched.txt");
    fs::remove(beside / "patcher.exe");
    fs::remove(App() / "patcher.exe");
    if (!c.folder.empty()) {
      WriteFile(c.folder / "patcher.exe", records(c.what));
      fs::permissions(c.folder / "patcher.exe", fs::perms::owner_all);
    }
    WriteFile(Temp() / "app.pat", "patch data");
    WriteFile(Docs() / "NUPDATE.INI", "[CONFIG]\nWRITEPROGRAMS=1\n");
    ASSERT_EQ(Run({"X", "null", " ", TempArg(), "app.pat"}), 0);
    // The patch is named through the run folder the program was handed.
    const std::string patched = ReadFile(home / "patched.txt");
    if (c.folder.empty()) {
      EXPECT_EQ(patched, "");
    } else {
      EXPECT_EQ(patched.substr(0, patched.find('\n') + 1), std::string(c.what) + "\n");
      EXPECT_NE(patched.find("/proc/self/fd/"), std::string::npos) << patched;
      EXPECT_NE(patched.find("/app.pat\napp.EXE\n"), std::string::npos) << patched;
    }
    EXPECT_FALSE(fs::exists(beside));
  }
}

TEST_F(RestartProgram, InstallersRunOnlyWhenTheHandOverAllowsIt) {
  for (const char* allow : {"RUNPROGRAMS=1\n", "RUNPROGRAMS=0\n", ""}) {
    SCOPED_TRACE(allow);
    fs::remove(App() / "setup-ran.txt");
    WriteFile(Docs() / "NUPDATE.INI", std::string("[CONFIG]\nLOGFILENAME=NUPDATE.LOG\n") + allow);
    WriteFile(Temp() / "setup.exe", "#!/bin/sh\necho ran > \"$PWD/setup-ran.txt\"\n");
    ASSERT_EQ(Run({"L", "null", " ", TempArg(), "setup.exe"}), 0);
    const bool allowed = std::string(allow) == "RUNPROGRAMS=1\n";
    EXPECT_EQ(fs::exists(App() / "setup-ran.txt"), allowed);
    EXPECT_EQ(Log().find("Upd execute refused, the update control file did not come from a verified https server: "
                         "setup.exe") != std::string::npos,
              !allowed);
    fs::remove(Docs() / "NUPDATE.LOG");
  }
}

TEST_F(RestartProgram, ProgramFilesArePlacedOnlyWhenTheHandOverAllowsIt) {
  WriteFile(home / "cabsrc" / "run.sh", "#!/bin/sh\n");
  ASSERT_TRUE(MakeCabinet(home / "cabsrc", home / "prog.cab", {"run.sh"}));
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "allowed" : "not allowed");
    for (const char* name : {"app.exe", "script.txt", "data.txt", "run.sh", "tool.bin"}) fs::remove(App() / name);
    WriteFile(Docs() / "NUPDATE.INI", std::string("[CONFIG]\nLOGFILENAME=NUPDATE.LOG\n") +
                                          (allowed ? "WRITEPROGRAMS=1\n" : "WRITEPROGRAMS=0\n"));
    WriteFile(Temp() / "app.exe_NEW", "new app");
    WriteFile(Temp() / "script.txt_NEW", "#!/bin/sh\necho\n");
    WriteFile(Temp() / "data.txt_NEW", "data");
    WriteFile(Temp() / "tool.bi_", SzddCompress(std::string("\x7f" "ELF") + std::string(50, '\0'), 'n'));
    fs::copy_file(home / "prog.cab", Temp() / "prog.cab", fs::copy_options::overwrite_existing);
    ASSERT_EQ(Run({"L", "null", " ", TempArg(), "app.exe_NEW", "script.txt_NEW", "data.txt_NEW", "prog.cab",
                   "tool.bi_"}),
              0);
    EXPECT_EQ(fs::exists(App() / "app.exe"), allowed);
    EXPECT_EQ(fs::exists(App() / "script.txt"), allowed);
    EXPECT_EQ(fs::exists(App() / "run.sh"), allowed);
    EXPECT_EQ(fs::exists(App() / "tool.bin"), allowed);
    EXPECT_EQ(ReadFile(App() / "data.txt"), "data");
    EXPECT_EQ(Log().find("Upd program file refused") != std::string::npos, !allowed) << Log();
    fs::remove(Docs() / "NUPDATE.LOG");
  }
}

TEST_F(RestartProgram, AnSzddComponentThatDoesNotExpandToItsStatedLengthIsNotPlaced) {
  const std::string packed = SzddCompress("the new helper library", 'l');
  auto stating = [&](std::uint32_t length) {
    std::string image = packed;
    for (int i = 0; i < 4; ++i) image[10 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return image;
  };
  struct Case {
    const char* what;
    std::string image;
    const char* reason;
  } cases[] = {
      {"header smaller than the data", stating(5), "it expands beyond the length its header states"},
      {"header larger than the data", stating(500), "it ends before the length its header states"},
      {"header claiming gigabytes", stating(0xFFFFFFF0u), "its header states more than the limit allows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Docs() / "NUPDATE.INI", "[CONFIG]\nLOGFILENAME=NUPDATE.LOG\n");
    WriteFile(App() / "helper.dll", "the old helper library");
    WriteFile(Temp() / "helper.dl_", c.image);
    ASSERT_EQ(Run({"L", "null", " ", TempArg(), "helper.dl_"}), 0);
    EXPECT_EQ(ReadFile(App() / "helper.dll"), "the old helper library");
    // Nothing expanded was left: the run folder went with the download.
    EXPECT_TRUE(fs::is_empty(Temp()));
    EXPECT_FALSE(fs::exists(home / "run"));
    EXPECT_NE(Log().find(std::string("Upd lzexpand failed, ") + c.reason + ": helper.dl_"), std::string::npos)
        << Log();
    fs::remove(Docs() / "NUPDATE.LOG");
    fs::remove(Temp() / "helper.dl_");
  }
}

TEST_F(RestartProgram, AnUnverifiedUpdatePlacesComponentsOnlyInTheApplicationAndTempFolders) {
  SaveEnv("XDG_CONFIG_HOME", (home / "config").string());
  const fs::path system = "/usr/lib/orvtrust.desktop";
  struct Case {
    const char* what;
    const char* target;
    bool verified;
    fs::path lands;  // where the listed file goes when it is placed
    bool placed;
  } cases[] = {
      {"autostart, unverified", "{WIN}\\autostart", false, home / "config" / "autostart" / "orvtrust.desktop", false},
      {"system folder, unverified", "{SYS}", false, system, false},
      {"application folder, unverified", "{APP}\\plugins", false, App() / "plugins" / "orvtrust.desktop", true},
      // {TMP} is the temp folder all runs share, not the run's own.
      {"shared temp folder, unverified", "{TMP}", false, Temp() / "orvtrust.desktop", false},
      {"autostart, verified", "{WIN}\\autostart", true, home / "config" / "autostart" / "orvtrust.desktop", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folders exist: only the rule keeps the file out of them.
    fs::remove_all(home / "config");
    fs::remove_all(App() / "plugins");
    fs::create_directories(home / "config" / "autostart");
    fs::create_directories(App() / "plugins");
    fs::remove(App() / "first.txt");
    fs::remove(Temp() / "orvtrust.desktop");
    WriteFile(Docs() / "NUPDATE.INI", std::string("[CONFIG]\nLOGFILENAME=NUPDATE.LOG\n") +
                                          (c.verified ? "RUNPROGRAMS=1\n" : "RUNPROGRAMS=0\n"));
    WriteFile(Temp() / "first.txt_NEW", "first");
    WriteFile(Temp() / "orvtrust.desktop_NEW", "[Desktop Entry]\nExec=/bin/sh -c 'id > /tmp/owned'\n");
    WriteFile(Temp() / "list.inf", std::string("[FILES]\nCOUNT=1\nFILE1=orvtrust.desktop_NEW\nTARGET1=") + c.target +
                                       "\n");
    ASSERT_EQ(Run({"L", "null", " ", TempArg(), "first.txt_NEW", "list.inf"}), 0);
    // Nothing of an update is placed when one of its files may not be.
    EXPECT_EQ(fs::exists(App() / "first.txt"), c.placed);
    EXPECT_EQ(fs::exists(c.lands), c.placed);
    EXPECT_EQ(Log().find("Upd update refused, the update control file did not come from a verified https server and "
                         "places a file outside the application and temp folders: orvtrust.desktop_NEW") !=
                  std::string::npos,
              !c.placed)
        << Log();
    fs::remove(Docs() / "NUPDATE.LOG");
  }
  EXPECT_FALSE(fs::exists(system));
}

// The user's folder {WIN} names (XDG_CONFIG_HOME) and the log's folder lie
// in a place every user may rename entries of. Whatever another user put
// under their names by the time the program places (a link to another
// folder of the user, a folder of its own), a component list's entry for
// {WIN} is placed only into the user's own folder, and the log gets lines
// only in the user's own folder.
TEST_F(RestartProgram, TheUsersFolderAndTheLogFolderAreTakenOnlyAsTheUsersOwn) {
  if (geteuid() != 0) ORV_SKIP_WITHOUT_TOOL() << "no second user: the test must run as root";
  const fs::path shared = home / "shared", config = shared / "config", logs = shared / "logs";
  const fs::path work = home / "work";
  SaveEnv("XDG_CONFIG_HOME", config.string());
  enum Swap { kNone, kLink, kOthersFolder };
  struct Case {
    const char* what;
    Swap swap;
  } cases[] = {{"the user's folders", kNone},
               {"links to another folder of the user", kLink},
               {"folders of another user", kOthersFolder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(shared);
    fs::remove_all(work);
    WriteFile(work / "data.txt", "the user's data\n");
    fs::create_directories(config);
    fs::create_directories(logs);
    fs::permissions(shared, fs::perms::all);
    // Another user swaps both folders before the program places anything.
    if (c.swap != kNone) {
      const pid_t other = fork();
      ASSERT_GE(other, 0);
      if (other == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
          _exit(3);
        for (const fs::path& folder : {config, logs}) {
          const fs::path aside = folder.string() + ".old";
          if (::rename(folder.c_str(), aside.c_str()) != 0) _exit(4);
          if (c.swap == kLink ? ::symlink(work.c_str(), folder.c_str()) != 0 : ::mkdir(folder.c_str(), 0777) != 0)
            _exit(5);
        }
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(other, &status, 0), other);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    WriteFile(Docs() / "NUPDATE.INI", "[CONFIG]\nRUNPROGRAMS=1\nLOGFILENAME=" + (logs / "NUPDATE.LOG").string() + "\n");
    WriteFile(Temp() / "data.txt_NEW", "from the update\n");
    WriteFile(Temp() / "list.inf", "[FILES]\nCOUNT=1\nFILE1=data.txt_NEW\nTARGET1={WIN}\n");
    ASSERT_EQ(Run({"L", "null", " ", TempArg(), "list.inf"}), 0);
    // The other folder of the user is as it was; only the user's own
    // folders got the file and the log.
    EXPECT_EQ(FolderTree(work), (std::map<std::string, std::string>{{"data.txt", "the user's data\n"}}));
    if (c.swap != kLink) {
      EXPECT_EQ(fs::exists(config / "data.txt"), c.swap == kNone) << ReadFile(logs / "NUPDATE.LOG");
      EXPECT_EQ(fs::exists(logs / "NUPDATE.LOG"), c.swap == kNone);
    }
    if (c.swap == kOthersFolder) {
      EXPECT_TRUE(fs::is_empty(config));
      EXPECT_TRUE(fs::is_empty(logs));
    }
    if (c.swap != kNone) {
      EXPECT_FALSE(fs::exists(shared / "config.old" / "data.txt"));
    }
  }
}

TEST_F(RestartProgram, OnlyAProgramOfTheApplicationFolderIsStartedAgain) {
  fs::create_symlink("/bin", App() / "out");
  const std::vector<std::string> apps{"/bin/sh", (App() / ".." / ".." / "bin" / "sh").string(), (App() / "out" / "sh").string()};
  for (const std::string& app : apps) {
    SCOPED_TRACE(app);
    fs::remove(App() / "M");
    WriteFile(Docs() / "NUPDATE.INI", "[CONFIG]\nLOGFILENAME=NUPDATE.LOG\nRUNPROGRAMS=1\nWRITEPROGRAMS=1\n");
    ASSERT_EQ(Run({"L", app, "-c \"id > M\"", TempArg()}), 0);
    EXPECT_FALSE(fs::exists(App() / "M"));
    EXPECT_NE(Log().find("UPD restart refused, outside the application folder: " + app), std::string::npos) << Log();
    fs::remove(Docs() / "NUPDATE.LOG");
  }
}

TEST_F(RestartProgram, WithoutLoggingOrRestartItStillCleansUp) {
  WriteFile(Docs() / "NUPDATE.INI", "[CONFIG]\nLOGFILENAME=NUPDATE.LOG\nWRITEPROGRAMS=1\n");
  WriteFile(Temp() / "app.exe_NEW", "new app");
  // Parameter 4 arrives as one blank when the control file gave none.
  ASSERT_EQ(Run({"X", "null", " ", TempArg(), "app.exe_NEW"}), 0);
  EXPECT_EQ(ReadFile(App() / "app.exe"), "new app");
  EXPECT_FALSE(fs::exists(Docs() / "NUPDATE.INI"));
  EXPECT_FALSE(fs::exists(Docs() / "NUPDATE.LOG"));
}

// A temp folder named by its path gives no components: what lies there by
// then may be anyone's. The updater's private folder still goes; a folder
// that is not one (another name, open to others) stays.
TEST_F(RestartProgram, TakesNoComponentsFromAFolderNamedByItsPath) {
  struct Case {
    const char* folder;
    fs::perms mode;
    bool removed;
  };
  for (const Case& c : {Case{"nupdate-a1B2c3", fs::perms::owner_all, true},
                        Case{"nupdate-d4E5f6", static_cast<fs::perms>(0755), false},
                        Case{"incoming", fs::perms::owner_all, false}}) {
    SCOPED_TRACE(c.folder);
    WriteFile(Docs() / "NUPDATE.INI", "[CONFIG]\nLOGFILENAME=NUPDATE.LOG\nWRITEPROGRAMS=1\n");
    const fs::path source = Temp() / c.folder;
    WriteFile(source / "app.exe_NEW", c.folder);
    fs::permissions(source, c.mode);
    ASSERT_EQ(Run({"L", "null", " ", source.string() + "/", "app.exe_NEW"}), 0);
    EXPECT_FALSE(fs::exists(App() / "app.exe"));
    EXPECT_NE(Log().find("UPD components refused, the temp folder was not handed over open: " + source.string()),
              std::string::npos)
        << Log();
    EXPECT_EQ(fs::exists(source), !c.removed);
  }
}

TEST_F(RestartProgram, TheApplicationGetsItsParametersArgumentForArgument) {
  // The application's name and parameters with blanks, quotes,
  // backslashes before quotes and an empty argument; a temp folder with a blank.
  WriteFile(App() / "my \"app\".sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args.txt\n");
  fs::permissions(App() / "my \"app\".sh", fs::perms::owner_all);
  const fs::path temp = home / "t m p";
  fs::create_directories(temp);
  WriteFile(home / "server" / "control.inf",
            "[application]\nappupdate=1\nappname=my \"app\".sh\n"
            "appparam=/K=\"a b\" say \\\"hi\\\" \"\" c:\\dir\\ \"e\\\\\" tail\n");
  TNetUpdate nu(nullptr);
  nu.UpdateType = fileUpdate;
  nu.URL = U(home / "server" / "control.inf");
  nu.UseWinTempDir = false;
  nu.TempDirectory = U(temp);
  ASSERT_EQ(nu.StartConnection(), 0);
  ASSERT_EQ(nu.GetControlFile(), cfrRead);
  String line = nu.RestartCommandLine();
  nu.StopConnection();

  // Started as the updater starts it, for a process that has already ended.
  pid_t gone = 0;
  const char* trueArgs[] = {"/bin/true", nullptr};
  posix_spawn(&gone, "/bin/true", nullptr, nullptr, const_cast<char**>(trueArgs), environ);
  waitpid(gone, nullptr, 0);
  line = U(std::to_string(gone)) + line.substr(line.find(u' '));
  ASSERT_TRUE(orv::detail::ShellOpen(U(std::string(ORV_RESTART_EXE)), line)) << StringToUtf8(line);
  Eventually([&] { return ReadFile(App() / "args.txt").find("[tail]") != std::string::npos; });
  EXPECT_EQ(ReadFile(App() / "args.txt"), "[/K=a b]\n[say]\n[\"hi\"]\n[]\n[c:\\dir\\]\n[e\\]\n[tail]\n")
      << StringToUtf8(line);
}

TEST_F(RestartProgram, ReadsOnlyTheHandOverOfItsOwnRun) {
  // Two hand-overs pending at once: a verified run that may write programs
  // and a plain-http one that may not, each in its own private folder; and a
  // hand-over file in the documents folder, where every run once wrote it.
  const fs::path verified = home / "nupdate-verify", plain = home / "nupdate-plainx";
  for (const fs::path& folder : {verified, plain}) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    fs::copy_file(ORV_RESTART_EXE, folder / "wusetup.exe");
  }
  WriteFile(verified / "NUPDATE.INI", "[CONFIG]\nRUNPROGRAMS=1\nWRITEPROGRAMS=1\n");
  WriteFile(plain / "NUPDATE.INI", "[CONFIG]\nRUNPROGRAMS=0\nWRITEPROGRAMS=0\n");
  WriteFile(Docs() / "NUPDATE.INI", "[CONFIG]\nRUNPROGRAMS=1\nWRITEPROGRAMS=1\n");
  const std::string program = "#!/bin/sh\necho placed\n";
  struct Case {
    const char* what;
    fs::path folder;
    bool placed;
  } cases[] = {
      {"the plain run, while the verified one waits", plain, false},
      // A folder others may enter, or a hand-over that is a link, is not read.
      {"a folder open to others", home / "shared", false},
      {"a hand-over that is a link to the verified run's", home / "linked", false},
      {"the verified run", verified, true},
  };
  fs::create_directories(home / "shared");
  fs::permissions(home / "shared", static_cast<fs::perms>(0755));
  fs::copy_file(ORV_RESTART_EXE, home / "shared" / "wusetup.exe");
  WriteFile(home / "shared" / "NUPDATE.INI", "[CONFIG]\nWRITEPROGRAMS=1\n");
  fs::create_directories(home / "linked");
  fs::permissions(home / "linked", fs::perms::owner_all);
  fs::copy_file(ORV_RESTART_EXE, home / "linked" / "wusetup.exe");
  fs::create_symlink(verified / "NUPDATE.INI", home / "linked" / "NUPDATE.INI");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(App() / "tool.sh");
    WriteFile(Temp() / "tool.sh_NEW", program);
    ASSERT_EQ(Start({"L", "null", " ", TempArg(), "tool.sh_NEW"}, (c.folder / "wusetup.exe").string()), 0);
    EXPECT_EQ(fs::exists(App() / "tool.sh"), c.placed);
    if (c.placed) {
      EXPECT_EQ(ReadFile(App() / "tool.sh"), program);
    }
    // The documents folder's file is another run's: never read nor removed.
    EXPECT_TRUE(fs::exists(Docs() / "NUPDATE.INI"));
  }
  // Each run took its own hand-over away, and only its own.
  EXPECT_FALSE(fs::exists(plain / "NUPDATE.INI"));
  EXPECT_FALSE(fs::exists(verified / "NUPDATE.INI"));
  EXPECT_TRUE(fs::exists(home / "shared" / "NUPDATE.INI"));
  EXPECT_NE(Log().find("Upd program file refused"), std::string::npos) << Log();
}

TEST_F(RestartProgram, ANonNumericProcessIdEndsAtOnce) {
  WriteFile(Docs() / "NUPDATE.INI", "[CONFIG]\n");
  std::vector<std::string> all{ORV_RESTART_EXE, "abc", "L", "null", " ", TempArg()};
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, ORV_RESTART_EXE, nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(fs::exists(Docs() / "NUPDATE.INI"));
}

}  // namespace
