// Path parsing and file routines in a private temporary folder.
#include "platform/rtl/SysUtilsFiles.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Checks the path functions on plain strings and the file routines against a real folder. The path
// tests touch no files; they just read the current folder to expand a relative name. The
// FileRoutines fixture makes a fresh folder under /tmp for each test and removes it with its
// content afterwards, and its helpers take names relative to that folder. Two tests change the
// current folder, which the whole process shares, and have to put it back before they end.
TEST(Paths, Parts) {
  const struct {
    const char16_t* name;
    const char16_t* path;
    const char16_t* dir;
    const char16_t* file;
    const char16_t* ext;
  } cases[] = {
      {u"/a/b/c.txt", u"/a/b/", u"/a/b", u"c.txt", u".txt"},
      {u"c.tar.gz", u"", u"", u"c.tar.gz", u".gz"},
      {u"/a.d/file", u"/a.d/", u"/a.d", u"file", u""},
      {u"/a/b/", u"/a/b/", u"/a/b", u"", u""},
      {u"/file", u"/", u"/", u"file", u""},
      {u".profile", u"", u"", u".profile", u".profile"},
      {u"", u"", u"", u"", u""},
  };
  // The extension starts at the last dot of the file name: "c.tar.gz" gives ".gz", the dot in the
  // folder of "/a.d/file" does not count, and ".profile" is all extension. The folder form drops
  // the trailing slash except for the root, where "/file" gives "/".
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.name));
    EXPECT_EQ(ExtractFilePath(c.name), c.path);
    EXPECT_EQ(ExtractFileDir(c.name), c.dir);
    EXPECT_EQ(ExtractFileName(c.name), c.file);
    EXPECT_EQ(ExtractFileExt(c.name), c.ext);
  }
  EXPECT_EQ(ChangeFileExt(u"/a/b.c/d.ini", u".bak"), u"/a/b.c/d.bak");
  // The dot in the folder "b.c" is no extension, so ".ini" is appended here instead of replacing
  // anything.
  EXPECT_EQ(ChangeFileExt(u"/a/b.c/d", u".ini"), u"/a/b.c/d.ini");
  EXPECT_EQ(ChangeFileExt(u"d.ini", u""), u"d");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"/a"), u"/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"/a/"), u"/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/a/"), u"/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/a"), u"/a");
}

TEST(Paths, ExpandFileName) {
  EXPECT_EQ(ExpandFileName(u"/a/./b/../c"), u"/a/c");
  // A ".." above the root is dropped. Doubled slashes shrink to one, while a trailing slash stays.
  EXPECT_EQ(ExpandFileName(u"/../x"), u"/x");
  EXPECT_EQ(ExpandFileName(u"/a//b/"), u"/a/b/");
  EXPECT_EQ(ExpandFileName(u"rel/x.txt"), IncludeTrailingPathDelimiter(GetCurrentDir()) + u"rel/x.txt");
}

// FRoot holds the folder as UTF-8 for std::filesystem and the system calls; Path converts names
// below it to String for the routines under test.
class FileRoutines : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orv-files-XXXXXX";
    // If this fails, the test body is skipped but TearDown still runs; FRoot is empty then, and
    // remove_all of an empty path removes nothing.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FRoot = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(FRoot); }

  String Path(const char* relative) const { return Utf8ToString(FRoot + "/" + relative); }
  // The temporary stream is closed at the end of the statement, so the one-byte file is complete
  // when Touch returns.
  void Touch(const char* relative) const { std::ofstream(FRoot + "/" + relative) << "x"; }

  std::string FRoot;
};

TEST_F(FileRoutines, ExistenceCreationAndDeletion) {
  Touch("f.txt");
  EXPECT_TRUE(FileExists(Path("f.txt")));
  EXPECT_FALSE(DirectoryExists(Path("f.txt")));
  EXPECT_TRUE(DirectoryExists(Utf8ToString(FRoot)));
  EXPECT_FALSE(FileExists(Utf8ToString(FRoot)));
  EXPECT_FALSE(FileExists(u""));

  const String deep = Path("ä/b/c/");  // non-ASCII names cross as UTF-8
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(std::filesystem::is_directory(FRoot + "/ä/b/c"));
  EXPECT_TRUE(ForceDirectories(deep));  // already there
  EXPECT_FALSE(ForceDirectories(Path("f.txt/sub")));  // a file is in the way
  EXPECT_THROW(ForceDirectories(u""), EInOutError);

  EXPECT_TRUE(DeleteFile(Path("f.txt")));
  EXPECT_FALSE(DeleteFile(Path("f.txt")));
  EXPECT_FALSE(DeleteFile(Path("ä")));  // folders are not files
}

TEST_F(FileRoutines, ForceDirectoriesFollowsLinksAndStopsAtWhatIsInTheWay) {
  Touch("f.txt");
  std::filesystem::create_directories(FRoot + "/target");
  std::filesystem::create_directory_symlink(FRoot + "/target", FRoot + "/link");
  std::filesystem::create_symlink(FRoot + "/f.txt", FRoot + "/filelink");
  std::filesystem::create_symlink(FRoot + "/gone", FRoot + "/dangling");
  std::string deep = "deep";
  // The 300 levels make a relative path of 1394 characters, far beyond the 255 that a single name
  // may have.
  for (int i = 0; i < 300; ++i) deep += "/d" + std::to_string(i);
  const std::string current = std::filesystem::current_path();
  // The names in the table are relative, so they need the temporary folder as the current one
  // until the chdir at the end.
  ASSERT_EQ(chdir(FRoot.c_str()), 0);
  const struct {
    std::string name;  // relative names from the temp folder
    bool made;
    std::string folder;  // what exists afterwards
  } cases[] = {
      {"link/a/b", true, "target/a/b"},
      {"x/../y/z", true, "y/z"},
      {deep + "/", true, deep},
      {"f.txt", false, ""},
      {"filelink/sub", false, ""},
      {"dangling/sub", false, ""},
      {"target", true, "target"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    EXPECT_EQ(ForceDirectories(Utf8ToString(c.name)), c.made);
    // An empty folder marks the cases that must fail and have nothing to look for.
    if (!c.folder.empty()) {
      EXPECT_TRUE(std::filesystem::is_directory(FRoot + "/" + c.folder));
    }
  }
  // The target of a dangling link must not be created, and "x" must not either: in "x/../y/z" the
  // ".." cancels it before any folder is made.
  EXPECT_FALSE(std::filesystem::exists(FRoot + "/gone"));
  EXPECT_FALSE(std::filesystem::exists(FRoot + "/x"));
  ASSERT_EQ(chdir(current.c_str()), 0);
}

TEST_F(FileRoutines, RenameRefusesToReplace) {
  Touch("a");
  Touch("b");
  // The POSIX rename would replace "b" silently; RenameFile has to refuse and leave "a" where it
  // is.
  EXPECT_FALSE(RenameFile(Path("a"), Path("b")));
  EXPECT_TRUE(FileExists(Path("a")));
  EXPECT_TRUE(RenameFile(Path("a"), Path("c")));
  EXPECT_FALSE(FileExists(Path("a")));
  EXPECT_TRUE(FileExists(Path("c")));
  EXPECT_FALSE(RenameFile(Path("missing"), Path("d")));
}

TEST_F(FileRoutines, FileAgeInDosAndDateTimeForm) {
  Touch("t");
  const std::string native = FRoot + "/t";
  // 2024-05-17 13:45:31 local time.
  tm local{};
  // tm counts years from 1900 and months from 0, so 124 and 4 mean May 2024. The -1 in tm_isdst
  // lets mktime work out whether summer time applies.
  local.tm_year = 124;
  local.tm_mon = 4;
  local.tm_mday = 17;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  local.tm_isdst = -1;
  // The first entry is the access time, which UTIME_OMIT leaves alone; the second sets the
  // modification time.
  const timespec stamp[2] = {{0, UTIME_OMIT}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, native.c_str(), stamp, 0), 0);

  TDateTime modified;
  ASSERT_TRUE(FileAge(Path("t"), modified));
  EXPECT_DOUBLE_EQ(modified, EncodeDateTime(2024, 5, 17, 13, 45, 31, 0));
  const int dos = FileAge(Path("t"));
  // The date fills the upper 16 bits and the time the lower. Seconds are stored halved: 31 becomes
  // 15, which reads back as 30.
  EXPECT_EQ(dos, static_cast<int>(((2024 - 1980) << 25) | (5 << 21) | (17 << 16) | (13 << 11) | (45 << 5) | 15));
  EXPECT_DOUBLE_EQ(FileDateToDateTime(dos), EncodeDateTime(2024, 5, 17, 13, 45, 30, 0));  // two-second steps
  EXPECT_EQ(FileAge(Path("missing")), -1);
  // Zero would mean month 0 and day 0, which is no date, so the conversion throws.
  EXPECT_THROW(FileDateToDateTime(0), EConvertError);
}

TEST_F(FileRoutines, CurrentFolderAndEnvironment) {
  const String before = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(Utf8ToString(FRoot)));
  // The system reports the current folder with symbolic links resolved, so the expected path is
  // made canonical too.
  EXPECT_EQ(GetCurrentDir(), Utf8ToString(std::filesystem::canonical(FRoot).string()));
  EXPECT_FALSE(SetCurrentDir(Path("missing")));
  ASSERT_TRUE(SetCurrentDir(before));

  // The literal is split before the "e", which the escape \x9F would otherwise swallow as a
  // further hex digit.
  setenv("ORV_TEST_VARIABLE", "Gr\xC3\xBC\xC3\x9F" "e", 1);
  EXPECT_EQ(GetEnvironmentVariable(u"ORV_TEST_VARIABLE"), S("Grüße"));
  unsetenv("ORV_TEST_VARIABLE");
  EXPECT_EQ(GetEnvironmentVariable(u"ORV_TEST_VARIABLE"), u"");
}

}  // namespace
