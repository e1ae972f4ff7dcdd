// Cabinet extraction with folders, dates and refused names; SZDD expansion
// that never loses a file; waiting program start; the name checks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/os/Cabinet.h"
#include "platform/os/WinError.h"
#include "sky/netupdate/cabfdi.h"
#include "tests/sky/netupdate/NetUpdateFixture.h"
#include "tests/support/ReplacedFileModes.h"

using namespace nutest;

namespace {

class Cabfdi : public HomeFixture {
 protected:
  // Builds a cabinet from files below `src`, named as given.
  void MakeCab(const fs::path& cab, const std::vector<std::string>& names) {
    ASSERT_TRUE(MakeCabinet(home / "src", cab, names));
  }
};

TEST_F(Cabfdi, ExtractsIntoTargetWithFoldersAndEntryDates) {
  WriteFile(home / "src" / "a.txt", "alpha");
  WriteFile(home / "src" / "sub" / "deep" / "b.txt", "beta");
  // A fixed modification time travels through the cabinet.
  const timeval times[2] = {{946728000, 0}, {946728000, 0}};  // 2000-01-01 12:00 UTC
  utimes((home / "src" / "a.txt").c_str(), times);
  MakeCab(home / "u.cab", {"a.txt", "sub/deep/b.txt"});

  EXPECT_EQ(ExtractCabinet(U(home / "u.cab"), U(home / "out")), 0);
  EXPECT_EQ(ReadFile(home / "out" / "a.txt"), "alpha");
  EXPECT_EQ(ReadFile(home / "out" / "sub" / "deep" / "b.txt"), "beta");
  struct stat st {};
  ASSERT_EQ(stat((home / "out" / "a.txt").c_str(), &st), 0);
  EXPECT_NEAR(static_cast<double>(st.st_mtime), 946728000.0, 2.0);

  // Without a target the files land relative to the current folder.
  EXPECT_EQ(ExtractCabinet(U(home / "u.cab"), String()), 0);
  EXPECT_EQ(ReadFile(App() / "sub" / "deep" / "b.txt"), "beta");
}

TEST_F(Cabfdi, RefusesCabinetsWhoseNamesLeaveTheTarget) {
  WriteFile(home / "src" / "ab" / "evil.txt", "evil");
  WriteFile(home / "src" / "ok.txt", "ok");
  MakeCab(home / "bad.cab", {"ok.txt", "ab/evil.txt"});
  // The stored name "ab\evil.txt" becomes "..\evil.txt" (names are stored uncompressed).
  std::string cab = ReadFile(home / "bad.cab");
  const auto at = cab.find("ab\\evil.txt");
  ASSERT_NE(at, std::string::npos);
  cab.replace(at, 2, "..");
  WriteFile(home / "bad.cab", cab);
  EXPECT_EQ(ExtractCabinet(U(home / "bad.cab"), U(home / "out")), -1);
  EXPECT_FALSE(fs::exists(home / "out" / "ok.txt"));
  EXPECT_FALSE(fs::exists(home / "evil.txt"));
}

TEST_F(Cabfdi, FailuresOfExtraction) {
  WriteFile(home / "plain.txt", "not a cabinet");
  EXPECT_EQ(ExtractCabinet(U(home / "plain.txt"), U(home / "out")), -1);
  EXPECT_EQ(ExtractCabinet(U(home / "missing.cab"), U(home / "out")), -1);
}

TEST_F(Cabfdi, LzExpandReplacesOnlyRealSzddFiles) {
  WriteFile(home / "tool.ex_", SzddCompress("program bytes", 'e'));
  EXPECT_EQ(LzExpandFile(U(home / "tool.ex_")), U(home / "tool.exe"));
  EXPECT_EQ(ReadFile(home / "tool.exe"), "program bytes");
  EXPECT_FALSE(fs::exists(home / "tool.ex_"));

  // Not compressed, or damaged: the file stays as it is.
  WriteFile(home / "plain.dl_", "plain");
  EXPECT_EQ(LzExpandFile(U(home / "plain.dl_")), U(home / "plain.dl_"));
  EXPECT_EQ(ReadFile(home / "plain.dl_"), "plain");
  const std::string packed = SzddCompress(std::string(20000, 'q') + "tail", 'l');
  WriteFile(home / "cut.dl_", packed.substr(0, 20));
  EXPECT_EQ(LzExpandFile(U(home / "cut.dl_")), U(home / "cut.dl_"));
  EXPECT_TRUE(fs::exists(home / "cut.dl_"));
  EXPECT_FALSE(fs::exists(home / "cut.dll"));
}

TEST_F(Cabfdi, RunAndWaitReportsTheExitCode) {
  SetLastError(0);
  EXPECT_TRUE(RunAndWaitProgram(u"/bin/sh -c \"exit 0\"", false));
  EXPECT_FALSE(RunAndWaitProgram(u"/bin/sh -c \"exit 3\"", false));
  EXPECT_EQ(GetLastError(), 8195u);
  EXPECT_FALSE(RunAndWaitProgram(U(home / "no-such-program"), false));
}

// A file put in place: moved within a file system or from another one,
// copied when the source stays; a target it cannot take stays as it was and
// nothing is left beside it.
TEST_F(Cabfdi, PutInPlaceMovesCopiesOrLeavesTheTarget) {
  // Another file system for the source where the machine has one.
  fs::path other = "/dev/shm";
  struct stat homeStat {}, otherStat {};
  const bool twoFileSystems = stat(home.c_str(), &homeStat) == 0 && stat(other.c_str(), &otherStat) == 0 &&
                              access(other.c_str(), W_OK) == 0 && homeStat.st_dev != otherStat.st_dev;
  other = twoFileSystems ? other / ("orv-put-" + std::to_string(getpid())) : home / "other";
  fs::create_directories(other);
  struct Case {
    const char* what;
    fs::path source;
    bool keepSource;
  };
  const Case cases[] = {
      {"moved within the folder", home / "app" / "new.bin", false},
      {"moved from another file system", other / "new.bin", false},
      {"copied", home / "tmp" / "new.bin", true},
  };
  const fs::path target = home / "app" / "tool";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(c.source, "new tool");
    WriteFile(target, "old");
    fs::permissions(target, static_cast<fs::perms>(0750));
    ASSERT_TRUE(PutInPlace(U(c.source), U(target), c.keepSource));
    EXPECT_EQ(ReadFile(target), "new tool");
    EXPECT_EQ(FileModeOf(target), 0750);
    EXPECT_EQ(fs::exists(c.source), c.keepSource);
    EXPECT_FALSE(fs::exists(home / "app" / "tool.nupdate-new"));
  }
  // A folder in the target's place takes no file.
  fs::remove(target);
  WriteFile(target / "inside", "kept");
  WriteFile(home / "tmp" / "new.bin", "new tool");
  EXPECT_FALSE(PutInPlace(U(home / "tmp" / "new.bin"), U(target), false));
  EXPECT_EQ(ReadFile(target / "inside"), "kept");
  EXPECT_FALSE(fs::exists(home / "app" / "tool.nupdate-new"));
  fs::remove_all(other);
}

// The files of a folder and below, links not followed, with their kinds.
std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
    names.insert(it->path().lexically_relative(folder).string() + (it->is_symlink() ? "@" : ""));
  return names;
}

TEST_F(Cabfdi, PutInPlaceNeverWritesThroughALinkBesideTheTarget) {
  // The source on another file system where the machine has one (the copy
  // path), and kept as the restart program keeps its components (always a copy).
  fs::path other = "/dev/shm";
  struct stat homeStat {}, otherStat {};
  const bool twoFileSystems = stat(home.c_str(), &homeStat) == 0 && stat(other.c_str(), &otherStat) == 0 &&
                              access(other.c_str(), W_OK) == 0 && homeStat.st_dev != otherStat.st_dev;
  other = twoFileSystems ? other / ("orv-link-" + std::to_string(getpid())) : home / "other";
  struct Case {
    const char* what;
    bool keepSource;
    bool dangling;
  };
  const Case cases[] = {
      {"moved from another file system, link to a file", false, false},
      {"moved from another file system, dangling link", false, true},
      {"copied, link to a file", true, false},
      {"copied, dangling link", true, true},
  };
  const fs::path outside = home / "outside";
  const fs::path target = App() / "tool";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(App());
    fs::remove_all(outside);
    WriteFile(other / "new.bin", "new tool");
    WriteFile(target, "old");
    fs::permissions(target, static_cast<fs::perms>(0755));
    if (!c.dangling) {
      WriteFile(outside / "victim", "precious");
      fs::permissions(outside / "victim", static_cast<fs::perms>(0600));
    }
    fs::create_directories(outside);
    fs::create_symlink(outside / "victim", App() / "tool.nupdate-new");
    ASSERT_TRUE(PutInPlace(U(other / "new.bin"), U(target), c.keepSource));
    EXPECT_EQ(ReadFile(target), "new tool");
    EXPECT_EQ(FileModeOf(target), 0755);
    EXPECT_EQ(fs::exists(other / "new.bin"), c.keepSource);
    // Nothing reached the link's target, nor changed its mode; the folder
    // holds the new file and the planted link, nothing staged.
    if (c.dangling) {
      EXPECT_FALSE(fs::exists(outside / "victim"));
    } else {
      EXPECT_EQ(ReadFile(outside / "victim"), "precious");
      EXPECT_EQ(FileModeOf(outside / "victim"), 0600);
    }
    EXPECT_EQ(Listing(App()), (std::set<std::string>{"tool", "tool.nupdate-new@"}));
    // A link in the target's own place is replaced, not written through.
    fs::remove(target);
    fs::create_symlink(outside / "victim", target);
    WriteFile(other / "new.bin", "newer tool");
    ASSERT_TRUE(PutInPlace(U(other / "new.bin"), U(target), c.keepSource));
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(ReadFile(target), "newer tool");
    if (!c.dangling) {
      EXPECT_EQ(ReadFile(outside / "victim"), "precious");
    }
    EXPECT_FALSE(c.dangling && fs::exists(outside / "victim"));
  }
  fs::remove_all(other);
}

TEST_F(Cabfdi, LeadsInsideFollowsLinksAsFarAsThePathExists) {
  // In the application folder (the current folder): a folder, a file, a link
  // to a folder outside and one to the folder inside.
  fs::create_directories(App() / "sub");
  fs::create_directories(home / "elsewhere");
  WriteFile(App() / "file", "x");
  fs::create_directory_symlink(home / "elsewhere", App() / "out");
  fs::create_directory_symlink(App() / "sub", App() / "in");
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "/d" + std::to_string(i);
  const std::string app = App().string();
  const struct {
    std::string path;
    std::string folder;
    bool inside;
  } cases[] = {
      {"sub", "", true},
      {".", app, true},
      {app + "/sub/", app + "/sub", true},
      {app, app + "/", true},
      {"missing/deeper" + deep, app, true},
      {"file/below", app, true},
      {"in/new", app + "/sub", true},
      {app + "/sub/x", app + "/in", true},
      {"out", app, false},
      {"out/new" + deep, app, false},
      {"sub/../../elsewhere", app, false},
      {"missing/../../elsewhere", app, false},
      {"/", app, false},
      {app, app + "/sub", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 60) + " in " + c.folder);
    EXPECT_EQ(LeadsInside(U(c.path), U(c.folder)), c.inside);
  }
  // Either of two folders; an empty second one is none, not the current folder.
  EXPECT_TRUE(LeadsInsideEither(Utf8ToString("out/new"), U(app), U((home / "elsewhere").string())));
  EXPECT_TRUE(LeadsInsideEither(Utf8ToString("in/new"), U((home / "elsewhere").string()), U(app)));
  EXPECT_FALSE(LeadsInsideEither(Utf8ToString("sub"), U((home / "elsewhere").string()), String()));
}

TEST(CabfdiNames, ContainedNamesAndTargetFoldersAfterExpansion) {
  struct Case {
    const char16_t* name;
    bool contained;
  } names[] = {
      {u"a.txt", true},       {u"sub\\b.txt", true}, {u"sub/b.txt", true}, {u"", false},
      {u"..\\x", false},      {u"a/../../x", false}, {u"/etc/passwd", false}, {u"\\root", false},
      {u"C:\\Windows", false}, {u"..", false},       {u".", false},       {u"a//b", false},
      // Control characters, a line break above all, make a name read as another.
      {u"settings.ini\r\nx", false}, {u"a\nb.txt", false}, {u"tab\there", false}, {u"\x1f", false},
      {u"zażółć gęślą jaźń.txt", true}, {u"файл\\文件😀.txt", true},
  };
  for (const auto& c : names) EXPECT_EQ(IsContainedName(c.name), c.contained) << StringToUtf8(c.name);
  // Folder macros as the updater expands them: unknown names become ".".
  auto expand = [](const String& text) {
    return ExpandFolderMacros(text, [](const String& name) -> String {
      if (name == u"APP") return u"/opt/app";
      if (name == u"TMP") return u"/tmp";
      return u".";
    });
  };
  struct Target {
    const char16_t* value;
    const char16_t* folder;  // null: refused
  } targets[] = {
      {u"", u""},
      {u"{APP}", u"/opt/app"},
      {u"{APP}\\plugins\\", u"/opt/app/plugins/"},
      {u"sub", u"sub"},
      {u"{NOPE}\\sub", u"./sub"},
      {u"{APP}{TMP}", u"/opt/app/tmp"},
      {u"/usr/bin", nullptr},
      {u"{APP}\\..\\..", nullptr},
      {u"{APP}\\x\\..\\..\\etc", nullptr},
      {u"C:\\Windows", nullptr},
      {u"{APP", nullptr},
      // Expanded, these climb out although no ".." is written.
      {u"{NOPE}{NOPE}\\escaped", nullptr},
      {u"{APP}{NOPE}\\..\\x", nullptr},
      // The first "}" closes a later macro: what stands before it is no base.
      {u"{x\\..\\..\\{APP}", nullptr},
      {u"{..\\..\\etc{TMP}", nullptr},
  };
  for (const auto& t : targets) {
    SCOPED_TRACE(StringToUtf8(t.value));
    String folder = u"stale";
    EXPECT_EQ(ExpandTargetFolder(t.value, expand, folder), t.folder != nullptr);
    EXPECT_EQ(folder, t.folder ? String(t.folder) : String());
  }
}

}  // namespace
