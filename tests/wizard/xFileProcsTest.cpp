// The wizard's folder and copy routines.
#include "wizard/xFileProcs.h"

#include <gtest/gtest.h>

#include "tests/wizard/WizardTestSupport.h"

using namespace wizard_test;
namespace fs = std::filesystem;

namespace {

// The second argument decides whether creating a missing folder is announced: true logs one
// message, false creates silently. A failure is reported even with false.
TEST(CheckOrCreateDir, ExistingMissingAndImpossibleFolders) {
  TempDir temp;
  {
    TDialogLog log;
    EXPECT_TRUE(CheckOrCreateDir(PathString(temp.Path()), true));
    // Neither a nor b exists yet, so one call has to create both levels.
    EXPECT_TRUE(CheckOrCreateDir(PathString(temp.Path() / "a" / "b"), false));
    EXPECT_TRUE(fs::is_directory(temp.Path() / "a" / "b"));
    EXPECT_TRUE(log.Shown().empty());
  }
  {
    TDialogLog log;
    EXPECT_TRUE(CheckOrCreateDir(PathString(temp.Path() / "c"), true));
    EXPECT_TRUE(fs::is_directory(temp.Path() / "c"));
    ASSERT_EQ(log.Shown().size(), 1u);
    EXPECT_NE(log.Texts()[0].find("existiert nicht. Es wird daher jetzt neu angelegt!"), std::string::npos);
  }
  {
    // The unnamed stream closes at the semicolon, leaving a regular file where the path needs a
    // folder. Nothing can be created below it, whatever rights the test runs with.
    std::ofstream(temp.Path() / "file") << "x";
    TDialogLog log;
    EXPECT_FALSE(CheckOrCreateDir(PathString(temp.Path() / "file" / "sub"), false));
    ASSERT_EQ(log.Shown().size(), 1u);
    EXPECT_NE(log.Texts()[0].find("konnte nicht angelegt werden!"), std::string::npos);
  }
}

TEST(CopyFileShell, CopiesAndReportsFailure) {
  TempDir temp;
  std::ofstream(temp.Path() / "Kavrel.exe") << "program";
  // Longer than the fixed buffers of old; the copy must not care.
  const fs::path deep = temp.Path() / std::string(120, 'u') / std::string(120, 'v') / "Kavrel.exe";
  {
    TDialogLog log;
    // The target's two folders do not exist beforehand, so the copy has to create them. Each name
    // has 120 characters, which puts the target past 250 even before the temp path is added.
    EXPECT_TRUE(CopyFileShell(PathString(temp.Path() / "Kavrel.exe"), PathString(deep), true));
    EXPECT_EQ(ReadFile(deep), "program");
    EXPECT_TRUE(log.Shown().empty());
  }
  {
    TDialogLog log;
    EXPECT_FALSE(CopyFileShell(PathString(temp.Path() / "missing.exe"), PathString(temp.Path() / "t.exe"), true));
    ASSERT_EQ(log.Shown().size(), 1u);
    EXPECT_NE(log.Texts()[0].find("konnte nicht durchgeführt werden!"), std::string::npos);
  }
}

TEST(LocalFolder, WindowsFormLinuxAndRelativeFolders) {
  TempDir temp;
  EnvGuard machine("ORV_MACHINE_DIR", temp.Path());
  const std::string m = temp.Path().string();
  const struct {
    const char16_t* stored;
    std::string local;
  } cases[] = {
      {u"\\Update", m + "/Update"},
      {u"R:\\ORVANE\\Updates\\", m + "/ORVANE/Updates"},
      {u"c:", m},
      {u"/srv/orvane/", "/srv/orvane"},
      {u"/", "/"},
      {u"Formular\\Neu", "/opt/ovkonfig/Formular/Neu"},
      {u"\\\\server\\share\\Update", ""},
      {u"  ", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StringToUtf8(LocalFolder(c.stored, u"/opt/ovkonfig/")), c.local) << StringToUtf8(c.stored);
}

TEST(GetSpecialFolder, CommonDocumentsAndUnknownFolders) {
  TempDir temp;
  EnvGuard machine("ORV_MACHINE_DIR", temp.Path());
  EXPECT_EQ(StringToUtf8(GetSpecialFolder(kCommonDocumentsFolder)), (temp.Path() / "documents").string());
  EXPECT_EQ(GetSpecialFolder(0x0011), u"");  // the computer: no folder
}

}  // namespace

namespace {

TEST(FileVersionText, TheStampedVersionAndNone) {
  // The link /proc/self/exe leads to the running test program, so that binary itself must carry
  // this version stamp.
  EXPECT_EQ(StringToUtf8(FileVersionText(Utf8ToString(fs::read_symlink("/proc/self/exe").string()))), "11.13.8.15");
  TempDir temp;
  std::ofstream(temp.Path() / "plain") << "no version here";
  EXPECT_EQ(FileVersionText(PathString(temp.Path() / "plain")), u"");
}

}  // namespace
