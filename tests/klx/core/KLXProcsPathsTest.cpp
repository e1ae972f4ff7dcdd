// Folders, path shortening and address opening.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "klx/core/KLXProcs.h"
#include "KLXTestSupport.h"
#include "platform/os/Processes.h"
#include "tests/support/Eventually.h"

namespace {

TEST(KLXProcsPaths, PrefixFolders) {
  // The text starts non-empty so that the ppFixed call is seen to clear it, not merely to leave it
  // alone.
  String path = u"x";
  KLXGetPrefixPath(ppFixed, true, path);
  EXPECT_EQ(path, u"");
  KLXGetPrefixPath(ppProgram, true, path);
  EXPECT_EQ(path, KLXProgramDir());
  EXPECT_EQ(path.back(), u'/');
  KLXGetPrefixPath(ppProgram, false, path);
  EXPECT_NE(path.back(), u'/');
  KLXGetPrefixPath(ppWindows, true, path);
  EXPECT_EQ(path, KLXWindowsDir() + u"/");
  EXPECT_FALSE(KLXSystemDir().empty());
}

// The full path has 24 characters. A limit of 23 drops "home", and "/.../user/docs/file.txt" fits
// exactly; 20 drops "user" as well and leaves 18. At 12 even the leading slash goes. The file name
// is never cut, so a limit of 3 still gives its 8 characters.
TEST(KLXProcsPaths, ShortenPath) {
  struct Case {
    const char16_t* path;
    int maxLen;
    const char16_t* result;
  } cases[] = {
      {u"/home/user/docs/file.txt", 100, u"/home/user/docs/file.txt"},
      {u"/home/user/docs/file.txt", 23, u"/.../user/docs/file.txt"},
      {u"/home/user/docs/file.txt", 20, u"/.../docs/file.txt"},
      {u"/home/user/docs/file.txt", 15, u"/.../file.txt"},
      {u"/home/user/docs/file.txt", 12, u".../file.txt"},
      {u"/home/user/docs/file.txt", 3, u"file.txt"},
      {u"file.txt", 3, u"file.txt"},
  };
  for (const Case& c : cases) {
    String result;
    KLXShortenPath(c.path, c.maxLen, result);
    EXPECT_EQ(result, c.result) << c.maxLen;
  }
}

// Waits until the recorder has written a complete record.
std::vector<std::string> WaitForRecord(const std::string& file) {
  // A last line of "end" marks the record as complete. If that never shows up in time the result
  // is empty, which the callers notice by the line count.
  std::vector<std::string> lines;
  if (Eventually([&] {
        lines = klxtest::RecordedLines(file);
        return !lines.empty() && lines.back() == "end";
      }))
    return lines;
  return {};
}

TEST(KLXProcsPaths, ShellOpenURLCompletesTheAddress) {
  klxtest::TScratchDir dir("klxurl");
  const std::string record = dir / "record.txt";
  // The recorder program takes the place of the opener, so the completed address can be read back
  // from its record.
  klxtest::TEnvGuard opener("ORV_OPENER", KLX_RECORDER_HELPER);
  klxtest::TEnvGuard out("KLX_RECORD_FILE", record);
  struct Case {
    const char16_t* url;
    bool keepWww;
    const char* opened;
  } cases[] = {
      {u"www.example.org", false, "arg=http://www.example.org"},
      {u"www.example.org", true, nullptr},  // no scheme: names a file, which does not exist
      {u"ftp.example.org", false, "arg=ftp://ftp.example.org"},
      {u"info@example.org", false, "arg=mailto:info@example.org"},
      {u"@example.org", false, nullptr},
      {u"https://example.org/a?b=c", false, "arg=https://example.org/a?b=c"},
  };
  for (const Case& c : cases) {
    // A record left by the previous case would already end with "end" and be taken for this one's.
    std::filesystem::remove(record);
    EXPECT_EQ(KLXShellOpenURL(c.url, c.keepWww), c.opened != nullptr) << StringToUtf8(c.url);
    if (c.opened == nullptr) continue;
    const auto lines = WaitForRecord(record);
    ASSERT_EQ(lines.size(), 3u) << StringToUtf8(c.url);
    EXPECT_EQ(lines[1], c.opened);
  }
}

}  // namespace
