// Placing the files of an update on a machine that is against it: a folder
// on the way swapped for a link while the download runs, a disk that fills
// up, a read-only mount, a folder where a file goes, a temp folder with no
// room. Each case checks the whole tree afterwards and what the run said.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "platform/os/Cabinet.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/NUpdatePaths.h"
#include "sky/netupdate/cabfdi.h"
#include "tests/sky/netupdate/NetUpdateFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Services.h"

using namespace nutest;

namespace {

// File systems mounted for a test, unmounted when it ends however it ends.
class TestMounts {
 public:
  ~TestMounts() {
    for (auto it = FPoints.rbegin(); it != FPoints.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
  }
  // A tmpfs of `kilobytes` at `point`.
  bool Tmpfs(const fs::path& point, int kilobytes) {
    fs::create_directories(point);
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
    if (::mount("tmpfs", point.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    FPoints.push_back(point);
    return true;
  }
  // `point` bound onto itself and made read-only.
  bool ReadOnly(const fs::path& point) {
    fs::create_directories(point);
    if (::mount(point.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    FPoints.push_back(point);
    return ::mount(nullptr, point.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::vector<fs::path> FPoints;
};

// Fills the file system of `folder` up to its last byte.
void FillUp(const fs::path& folder) {
  std::ofstream filler(folder / ".filler", std::ios::binary);
  const std::string block(4096, 'f');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
  filler.close();
  std::ofstream rest(folder / ".filler2", std::ios::binary);
  while (rest.put('f')) rest.flush();
}

class NUpdatePlacing : public HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    www = home / "www";
    WriteFile(www / "data.txt", "new data\n");
    WriteFile(www / "more.txt", "more new data\n");
    WriteFile(www / "big.txt", std::string(200 * 1024, 'b'));
    WriteFile(www / "data.tx_", SzddCompress("new data\n", 't'));
    WriteFile(home / "cabsrc" / "data.txt", "new data\n");
    WriteFile(home / "cabsrc" / "big.txt", std::string(200 * 1024, 'c'));
    ASSERT_TRUE(MakeCabinet(home / "cabsrc", www / "pack.cab", {"data.txt"}));
    ASSERT_TRUE(MakeCabinet(home / "cabsrc", www / "bigpack.cab", {"big.txt"}));
    server = std::make_unique<LoopbackServer>("http", www.string());
  }
  void TearDown() override {
    server.reset();
    mounts.reset();
    HomeFixture::TearDown();
  }
  std::string Url(const std::string& name) { return server->Url("/" + name); }
  // Runs an update from a plain-http control file holding `files` ([fileN]
  // sections without their header); answers whether it succeeded.
  bool RunUpdate(const std::vector<std::string>& files, bool useTempFolder = true,
                 const std::function<void()>& beforeDownload = nullptr) {
    std::string control = "[update]\nunconditional=1\n[files]\ncount=" + std::to_string(files.size()) + "\n";
    for (std::size_t i = 0; i < files.size(); ++i)
      control += "[file" + std::to_string(i + 1) + "]\n" + files[i] + "\n";
    WriteFile(www / "controlfile.inf", control);
    TNetUpdate nu(nullptr);
    nu.URL = U(Url("controlfile.inf"));
    nu.SetHost(&host);
    nu.ExtractCAB = true;
    nu.UpdateUpdate = wuuSilent;
    nu.Logging = true;
    nu.UseWinTempDir = useTempFolder;
    nu.UseCRC32 = useCrc32;
    bool success = false;
    texts.clear();
    nu.OnSuccess = [&](TObject*) { success = true; };
    nu.OnStatus = [&](TObject*, const String& t, int, int) { texts.push_back(StringToUtf8(t)); };
    nu.OnBeforeFileDownload = [&](TObject*, int, const String&, String&) {
      if (beforeDownload) beforeDownload();
    };
    nu.DoUpdate(false);
    return success;
  }
  bool Said(const std::string& start, const std::string& end = std::string()) const {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
      return t.rfind(start, 0) == 0 && t.size() >= end.size() && t.compare(t.size() - end.size(), end.size(), end) == 0;
    });
  }
  std::string Texts() const {
    std::string all;
    for (const auto& t : texts) all += t + "\n";
    return all;
  }
  // Mounts are made here; without the right to mount, the test cannot run.
  TestMounts& Mounts() {
    if (!mounts) mounts = std::make_unique<TestMounts>();
    return *mounts;
  }

  fs::path www;
  bool useCrc32 = false;
  std::unique_ptr<LoopbackServer> server;
  std::unique_ptr<TestMounts> mounts;
  ScriptedHost host;
  std::vector<std::string> texts;
};

TEST_F(NUpdatePlacing, AFolderSwappedForALinkDuringTheDownloadIsNotFollowed) {
  // "sub" (in the application folder) is checked, then, while the file downloads, renamed and replaced by
  // a link to a folder outside the application folder.
  const fs::path outside = home / "outside";
  struct Case {
    const char* what;
    std::string file;
    bool otherFileSystem;  // the temp folder on a file system of its own: the copy path
    bool useTempFolder;
  } cases[] = {
      {"a plain file", "url=" + Url("data.txt") + "\ntargetdir=sub", false, true},
      {"a plain file, downloaded beside its target", "url=" + Url("data.txt") + "\ntargetdir=sub", false,
       false},
      {"a plain file copied from another file system", "url=" + Url("data.txt") + "\ntargetdir=sub", true,
       true},
      {"a compressed file", "url=" + Url("data.tx_") + "\ncompressed=1\ntargetdir=sub", false, true},
      {"a cabinet", "url=" + Url("pack.cab") + "\ncompressed=1\ntargetdir=sub", false, true},
      {"a cabinet, from another file system", "url=" + Url("pack.cab") + "\ncompressed=1\ntargetdir=sub",
       true, true},
      {"a folder below the one swapped", "url=" + Url("data.txt") + "\ntargetdir=sub\\deeper", false, true},
  };
  if (!Mounts().Tmpfs(home / "shm", 4096)) ORV_SKIP_WITHOUT_TOOL() << "cannot mount a tmpfs (not root?)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The application folder is the current one: emptied, not made anew.
    for (const auto& entry : fs::directory_iterator(App())) fs::remove_all(entry.path());
    fs::remove_all(outside);
    fs::create_directories(outside);
    WriteFile(App() / "sub" / "data.txt", "old data\n");
    WriteFile(App() / "sub" / "deeper" / "data.txt", "old deeper data\n");
    SaveEnv("TMPDIR", c.otherFileSystem ? (home / "shm").string() : Temp().string());
    const bool success = RunUpdate({c.file}, c.useTempFolder, [&] {
      fs::rename(App() / "sub", App() / "sub.old");
      fs::create_directory_symlink(outside, App() / "sub");
    });
    EXPECT_FALSE(success) << Texts();
    // Nothing reached the folder outside; the application folder holds the
    // old files, the planted link and nothing the run left behind.
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(FolderTree(App()), (std::map<std::string, std::string>{
                                      {"sub", "-> " + outside.string()},
                                      {"sub.old", "<folder>"},
                                      {"sub.old/data.txt", "old data\n"},
                                      {"sub.old/deeper", "<folder>"},
                                      {"sub.old/deeper/data.txt", "old deeper data\n"},
                                  }));
    EXPECT_TRUE(Said("Cannot ", "(a link or a file is in the way of its folder)") ||
                Said("Error decompressing CAB file : ", "(a link or a file is in the way of its folder)"))
        << Texts();
    // The run's folders are gone.
    EXPECT_TRUE(fs::is_empty(Temp())) << fs::begin(fs::directory_iterator(Temp()))->path();
    EXPECT_TRUE(FolderTree(home / "shm").empty());
  }
}

TEST_F(NUpdatePlacing, ADiskThatCannotTakeAFileSaysWhy) {
  // A full disk, a read-only one and a folder where the file goes: the run
  // fails with the reason, the target stays as it was, and the file placed
  // before the failing one is new, as the run said.
  if (!Mounts().Tmpfs(App() / "full", 64) || !Mounts().ReadOnly(App() / "ro"))
    ORV_SKIP_WITHOUT_TOOL() << "cannot mount a tmpfs or a read-only folder (not root?)";
  FillUp(App() / "full");
  fs::create_directories(App() / "blocked" / "data.txt");
  struct Case {
    const char* what;
    std::string file;
    const char* said;
    const char* reason;
  } cases[] = {
      {"a full disk", "url=" + Url("big.txt") + "\ntargetdir=full", "Cannot rename file : ",
       "(no space left on the device)"},
      {"a read-only disk", "url=" + Url("data.txt") + "\ntargetdir=ro", "Cannot rename file : ",
       "(read-only file system)"},
      {"a folder at the target", "url=" + Url("data.txt") + "\ntargetdir=blocked", "Cannot rename file : ",
       "(a folder is in the way)"},
      {"a cabinet on a full disk", "url=" + Url("bigpack.cab") + "\ncompressed=1\ntargetdir=full",
       "Error decompressing CAB file : ", "(no space left on the device)"},
      {"a cabinet into a read-only folder", "url=" + Url("pack.cab") + "\ncompressed=1\ntargetdir=ro",
       "Error decompressing CAB file : ", "(read-only file system)"},
      {"a cabinet with a folder at the target", "url=" + Url("pack.cab") + "\ncompressed=1\ntargetdir=blocked",
       "Error decompressing CAB file : ", "(a folder is in the way)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(App() / "first.txt", "old first\n");
    const auto full = FolderTree(App() / "full");
    const bool success = RunUpdate({"url=" + Url("more.txt") + "\ntargetdir=.", c.file});
    EXPECT_FALSE(success);
    EXPECT_TRUE(Said(c.said, c.reason)) << Texts();
    EXPECT_TRUE(Said("Cannot download update file : ")) << Texts();
    // The first file is new, the failing one's place as it was.
    EXPECT_EQ(ReadFile(App() / "more.txt"), "more new data\n");
    fs::remove(App() / "more.txt");
    EXPECT_EQ(FolderTree(App() / "full"), full);
    EXPECT_TRUE(fs::is_empty(App() / "ro"));
    EXPECT_EQ(FolderTree(App() / "blocked"), (std::map<std::string, std::string>{{"data.txt", "<folder>"}}));
    EXPECT_TRUE(fs::is_empty(Temp()));
  }
}

TEST_F(NUpdatePlacing, SizesAndChecksumsBeyond32BitsAreChecked) {
  // The sizes are weighed against the free space of the temp and the
  // application folder: 8 GiB each, whatever the machine's disk has left.
  fs::current_path(home);
  if (!Mounts().Tmpfs(Temp(), 8 << 20) || !Mounts().Tmpfs(App(), 8 << 20))
    ORV_SKIP_WITHOUT_TOOL() << "cannot mount a tmpfs (not root?)";
  fs::current_path(App());
  // A text whose checksum has its top bit set: written unsigned it does not
  // fit a 32-bit integer, written signed it is negative.
  useCrc32 = true;
  std::string text;
  std::uint32_t crc = 0;
  for (int i = 0; crc < 0x80000000u; ++i) {
    text = "new data " + std::to_string(i) + "\n";
    WriteFile(www / "data.txt", text);
    crc = static_cast<std::uint32_t>(FileCrc32(U(www / "data.txt")));
  }
  const std::string url = "url=" + Url("data.txt") + "\n";
  struct Case {
    const char* what;
    std::string keys;
    bool placed;
    const char* said;     // what a refusal says
    bool downloaded;      // the server was asked for the file
  } cases[] = {
      {"the checksum written unsigned", "newchecksum=" + std::to_string(crc), true, nullptr, true},
      {"the checksum written signed", "newchecksum=" + std::to_string(static_cast<std::int32_t>(crc)), true,
       nullptr, true},
      {"a wrong checksum written unsigned", "newchecksum=4294967295", false, "Downloaded file has the wrong checksum : ",
       true},
      {"a size of 4 GiB and 9 bytes", "newsize=4294967305", false, "Downloaded file has the wrong size : ", true},
      {"a size of 10 TiB", "newsize=10995116277760", false,
       "File refused, it is larger than the free space of its folder : ", false},
      {"a size beyond 64 bits", "newsize=99999999999999999999", false,
       "File refused, it is larger than the free space of its folder : ", false},
      // Values that are no number of their kind refuse the file by name
      // instead of switching the check off.
      {"a size with a letter", "newsize=8x", false,
       "File refused, its size or checksum in the update control file is not a number : ", false},
      {"a negative size", "newsize=-8", false,
       "File refused, its size or checksum in the update control file is not a number : ", false},
      {"a checksum with a letter", "newchecksum=619x", false,
       "File refused, its size or checksum in the update control file is not a number : ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(App() / "data.txt", "old data\n");
    fs::remove(www / "asked");
    WriteFile(www / ".hooks" / "data.txt", "write " + (www / "asked").string() + " yes\n");
    EXPECT_EQ(RunUpdate({url + c.keys}), c.placed) << Texts();
    EXPECT_EQ(ReadFile(App() / "data.txt"), c.placed ? text : "old data\n");
    if (c.said) {
      EXPECT_TRUE(Said(c.said)) << Texts();
    }
    if (c.said && std::string(c.said).find("not a number") != std::string::npos) {
      EXPECT_TRUE(Said(c.said, "(" + c.keys + ")")) << Texts();
    }
    EXPECT_EQ(fs::exists(www / "asked"), c.downloaded);
    EXPECT_TRUE(fs::is_empty(Temp()));
  }
}

TEST_F(NUpdatePlacing, AFullTempFolderEndsTheRunWithItsReason) {
  if (!Mounts().Tmpfs(home / "smalltmp", 64)) ORV_SKIP_WITHOUT_TOOL() << "cannot mount a tmpfs (not root?)";
  SaveEnv("TMPDIR", (home / "smalltmp").string());
  // Room for the control file, none for the file of the update.
  WriteFile(home / "smalltmp" / ".filler", std::string(40 * 1024, 'f'));
  WriteFile(App() / "big.txt", "old big\n");
  bool success = true;
  EXPECT_NO_THROW(success = RunUpdate({"url=" + Url("big.txt")}));
  EXPECT_FALSE(success);
  EXPECT_TRUE(Said("Cannot write temporary file : ", "(no space left on the device)")) << Texts();
  EXPECT_FALSE(Said("Transfer failed : ")) << Texts();
  EXPECT_EQ(ReadFile(App() / "big.txt"), "old big\n");
  EXPECT_EQ(FolderTree(home / "smalltmp"), (std::map<std::string, std::string>{{".filler", std::string(40 * 1024, 'f')}}));
}

TEST_F(NUpdatePlacing, WhatKilledRunsLeftIsRemovedByTheNextRun) {
  WriteFile(App() / "data.txt", "old data\n");
  WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" + Url("big.txt") +
                                         "\n");
  // An updater killed with -9 while its download runs.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t updater = fork();
  ASSERT_GE(updater, 0);
  if (updater == 0) {
    close(ready[0]);
    TNetUpdate nu(nullptr);
    nu.URL = U(Url("controlfile.inf"));
    nu.UpdateUpdate = wuuSilent;
    nu.OnFileProgress = [&](TObject*, const String&, int position, int) {
      if (position <= 0) return;
      const char c = 1;
      if (write(ready[1], &c, 1) == 1)
        for (;;) pause();
    };
    nu.DoUpdate(false);
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  kill(updater, SIGKILL);
  waitpid(updater, nullptr, 0);
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(Temp())) left.push_back(entry.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].filename().string().rfind("nupdate-", 0), 0u);

  // A restart program killed with -9 while it waits for the application.
  const fs::path restartFolder = Temp() / "nupdate-k1lled";
  fs::create_directories(restartFolder);
  fs::permissions(restartFolder, fs::perms::owner_all);
  const fs::path restart = restartFolder / "wusetup.exe";
  fs::copy_file(ORV_RESTART_EXE, restart);
  WriteFile(restartFolder / "comp.txt_NEW", std::string(64 * 1024, 'k'));
  pid_t application = 0;
  const char* sleeper[] = {"/bin/sleep", "infinity", nullptr};
  ASSERT_EQ(posix_spawn(&application, "/bin/sleep", nullptr, nullptr, const_cast<char**>(sleeper), environ), 0);
  const std::string pid = std::to_string(application), folderArg = restartFolder.string() + "/";
  const char* restartArgs[] = {restart.c_str(), pid.c_str(), "X", "null", " ", folderArg.c_str(), "comp.txt_NEW",
                               nullptr};
  pid_t restarter = 0;
  ASSERT_EQ(posix_spawn(&restarter, restart.c_str(), nullptr, nullptr, const_cast<char**>(restartArgs), environ), 0);
  const fs::path exe = "/proc/" + std::to_string(restarter) + "/exe";
  EXPECT_TRUE(Eventually([&] {
    std::error_code ec;
    return fs::read_symlink(exe, ec) == restart;
  }));
  kill(restarter, SIGKILL);
  waitpid(restarter, nullptr, 0);
  kill(application, SIGKILL);
  waitpid(application, nullptr, 0);

  // What killed placements left beside the targets, one of them still being
  // written by a run (it holds its lock); names that only look alike, and
  // one of another user, are no leftovers of this user's runs.
  WriteFile(App() / ".nupdate-part-AbCdEf012345", std::string(80 * 1024, 's'));
  WriteFile(App() / "sub" / ".nupdate-cab-x1Y2z3" / "a" / "b.txt", "staged");
  WriteFile(App() / ".nupdate-part-InUse0123456", "being written");
  WriteFile(App() / ".nupdate-part-short", "not ours");
  WriteFile(App() / "data.txt.nupdate-part-AbCdEf012345", "not ours");
  WriteFile(App() / ".nupdate-part-0therUser123", "another user's");
  ASSERT_EQ(chown((App() / ".nupdate-part-0therUser123").c_str(), 4321, 4321), 0);
  const int inUse = open((App() / ".nupdate-part-InUse0123456").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(inUse, 0);
  ASSERT_EQ(flock(inUse, LOCK_EX), 0);

  // The next run, which succeeds, removes what is left and nothing else.
  EXPECT_TRUE(RunUpdate({"url=" + Url("data.txt"), "url=" + Url("pack.cab") + "\ncompressed=1\ntargetdir=sub"}))
      << Texts();
  EXPECT_TRUE(fs::is_empty(Temp())) << fs::begin(fs::directory_iterator(Temp()))->path();
  EXPECT_EQ(FolderTree(App()), (std::map<std::string, std::string>{
                                    {"data.txt", "new data\n"},
                                    {"sub", "<folder>"},
                                    {"sub/data.txt", "new data\n"},
                                    {".nupdate-part-InUse0123456", "being written"},
                                    {".nupdate-part-short", "not ours"},
                                    {"data.txt.nupdate-part-AbCdEf012345", "not ours"},
                                    {".nupdate-part-0therUser123", "another user's"},
                                }));
  close(inUse);
}

// The folders below `root` (two deep) whose names begin "orv-cab-".
std::vector<fs::path> CabinetScratch(const fs::path& root) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    if (it->path().filename().string().rfind("orv-cab-", 0) == 0) found.push_back(it->path());
    if (it.depth() >= 1) it.disable_recursion_pending();
  }
  return found;
}

TEST_F(NUpdatePlacing, ARunKilledWhileItLooksIntoACabinetLeavesNothingTheNextRunKeeps) {
  // A cabinet from a plain-http control file is looked into, file by file,
  // for programs before it is placed; the run is killed with -9 meanwhile.
  std::vector<std::string> names;
  for (int i = 0; i < 16; ++i) {
    names.push_back("part" + std::to_string(i) + ".bin");
    WriteFile(home / "cabsrc" / names.back(), std::string(4 << 20, static_cast<char>('a' + i)));
  }
  ASSERT_TRUE(MakeCabinet(home / "cabsrc", www / "large.cab", names));
  WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" +
                                         Url("large.cab") + "\ncompressed=1\n");
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    const pid_t updater = fork();
    ASSERT_GE(updater, 0);
    if (updater == 0) {
      TNetUpdate nu(nullptr);
      nu.URL = U(Url("controlfile.inf"));
      nu.UpdateUpdate = wuuSilent;
      nu.ExtractCAB = true;
      nu.DoUpdate(false);
      _exit(0);
    }
    bool ended = false;
    Eventually([&] {
      ended = waitpid(updater, nullptr, WNOHANG) == updater;
      return ended || !CabinetScratch(Temp()).empty();
    });
    if (!ended) {
      kill(updater, SIGKILL);
      waitpid(updater, nullptr, 0);
    }
    // Caught in the middle of its look: its scratch folder is left.
    caught = !CabinetScratch(Temp()).empty();
  }
  ASSERT_TRUE(caught) << "the run was never caught while it looked into the cabinet";
  // The next run removes what the killed one left.
  EXPECT_TRUE(RunUpdate({"url=" + Url("data.txt")})) << Texts();
  EXPECT_TRUE(CabinetScratch(Temp()).empty());
  EXPECT_TRUE(fs::is_empty(Temp())) << fs::begin(fs::directory_iterator(Temp()))->path();
  for (const auto& name : names) EXPECT_FALSE(fs::exists(App() / name));
}

// Runs side by side clean up each other's folders as killed runs' ones unless
// they are held: a folder just made is never taken before its run holds it.
// Two processes make, use and drop their run folders in one temp folder.
TEST_F(NUpdatePlacing, RunsSideBySideNeverTakeEachOthersNewFolder) {
  constexpr int kRuns = 1000;
  std::vector<pid_t> runs;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kRuns; ++i) {
        TNetUpdate nu(nullptr);
        nu.UpdateType = fileUpdate;
        if (nu.StartConnection() != 0) _exit(2);
        const std::string file = StringToUtf8(nu.WinTempDir()) + "in-use";
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) _exit(1);
        close(fd);
      }
      _exit(0);
    }
    runs.push_back(pid);
  }
  for (pid_t pid : runs) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 1 ? "a new run folder was taken away"
                                                                    : "a run folder could not be made");
  }
}

// A run killed while TMPDIR named another temp folder than the next run's
// left its folder there: the next run removes it too, in each temp folder a
// run may have used.
TEST_F(NUpdatePlacing, WhatKilledRunsLeftInOtherTempFoldersIsRemovedToo) {
  WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" + Url("big.txt") +
                                         "\n");
  std::vector<fs::path> left;
  for (const char* folder : {"/dev/shm", "/var/tmp", "/tmp"}) {
    SCOPED_TRACE(folder);
    // An updater killed with -9 while its download runs; it names its run folder first.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t updater = fork();
    ASSERT_GE(updater, 0);
    if (updater == 0) {
      close(ready[0]);
      setenv("TMPDIR", folder, 1);
      TNetUpdate nu(nullptr);
      nu.URL = U(Url("controlfile.inf"));
      nu.UpdateUpdate = wuuSilent;
      nu.OnFileProgress = [&](TObject*, const String&, int position, int) {
        if (position <= 0) return;
        const std::string named = StringToUtf8(nu.WinTempDir()) + "\n";
        if (write(ready[1], named.data(), named.size()) == static_cast<ssize_t>(named.size()))
          for (;;) pause();
      };
      nu.DoUpdate(false);
      _exit(0);
    }
    close(ready[1]);
    std::string named;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') named += c;
    close(ready[0]);
    kill(updater, SIGKILL);
    waitpid(updater, nullptr, 0);
    ASSERT_FALSE(named.empty()) << "the updater never downloaded";
    const fs::path runFolder = fs::path(named).parent_path();
    EXPECT_EQ(runFolder.parent_path(), fs::path(folder));
    EXPECT_EQ(runFolder.filename().string().rfind("nupdate-", 0), 0u);
    left.push_back(runFolder);
  }
  // (Another run of this user, of a test running beside this one, may have
  // removed some of them meanwhile: that is what runs do.)
  EXPECT_TRUE(RunUpdate({"url=" + Url("data.txt")})) << Texts();
  EXPECT_EQ(ReadFile(App() / "data.txt"), "new data\n");
  for (const fs::path& folder : left) {
    EXPECT_FALSE(fs::exists(folder)) << folder;
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
}

// The system's temp folders looked into are those installed: what a killed
// run left in one of them goes, what it left in a folder no longer named stays.
TEST_F(NUpdatePlacing, TheSystemTempFoldersLookedIntoAreThoseInstalled) {
  const fs::path named = home / "systmp", unnamed = home / "othertmp";
  for (const fs::path& base : {named, unnamed}) {
    fs::create_directories(base / "nupdate-k1lled");
    fs::permissions(base / "nupdate-k1lled", fs::perms::owner_all);
  }
  const std::vector<String> before = orv::detail::SetSystemTempFolders({U(named.string())});
  EXPECT_TRUE(RunUpdate({"url=" + Url("data.txt")})) << Texts();
  orv::detail::SetSystemTempFolders(before);
  EXPECT_FALSE(fs::exists(named / "nupdate-k1lled"));
  EXPECT_TRUE(fs::exists(unnamed / "nupdate-k1lled"));
}

}  // namespace
