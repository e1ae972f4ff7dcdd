// System information: buffer conventions, environment variables and their
// expansion, temporary files and the version record.
#include "platform/os/SysInfo.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>

#include "tests/platform/os/OsTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Calls that fill a caller's buffer are checked for what they return on success, which is mostly
// the length without the closing zero, and for what they do when the buffer is too small, which
// differs from call to call. Environment variables and TMPDIR are set through guards, so the
// expected texts are known in advance. Values that depend on the machine, such as the program's
// path or the kernel release, are read a second way and compared.
TEST(Environment, ExpandsKnownNamesOnly) {
  EnvGuard a("ORV_A", "alpha");
  EnvGuard b("ORV_B", "b\xC3\xA4ta");
  ::unsetenv("ORV_UNSET");
  struct Case {
    const char16_t* in;
    String out;
  };
  // A name that is not set stays as written, and its closing percent sign can open the next name:
  // in the fifth row "%ORV_UNSET" is copied and "%ORV_A%" after it still becomes "alpha".
  const Case cases[] = {
      {u"%ORV_A%\\bin", u"alpha\\bin"},
      {u"%orv_a%", u"%orv_a%"},  // names are case-sensitive here
      {u"%ORV_A%%ORV_B%", u"alpha" + S("bäta")},
      {u"100% sure", u"100% sure"},
      {u"%ORV_UNSET%ORV_A%", u"%ORV_UNSETalpha"},
      {u"%%", u"%%"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandEnvironmentStrings(String(c.in)), c.out) << StringToUtf8(c.in);
  }
  Char small[4];
  EXPECT_EQ(ExpandEnvironmentStrings(u"%ORV_A%", small, 4), 6u) << "the size needed, with the zero";
}

TEST(Environment, SetGetAndRemove) {
  ASSERT_TRUE(SetEnvironmentVariable(u"ORV_SET_TEST", S("Wert ü").c_str()));
  Char buffer[16];
  EXPECT_EQ(GetEnvironmentVariable(u"ORV_SET_TEST", buffer, 16), 6u);
  EXPECT_EQ(String(buffer), S("Wert ü"));
  // The value has 6 characters. When it fits, the result is 6, without the zero; when it does not,
  // the result is 7, the size to allocate.
  EXPECT_EQ(GetEnvironmentVariable(u"ORV_SET_TEST", buffer, 3), 7u);
  ASSERT_TRUE(SetEnvironmentVariable(u"ORV_SET_TEST", nullptr));
  EXPECT_EQ(GetEnvironmentVariable(u"ORV_SET_TEST", buffer, 16), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  EXPECT_FALSE(SetEnvironmentVariable(u"A=B", u"x"));
}

TEST(SystemFolders, BufferConventions) {
  TempDir dir;
  EnvGuard tmp("TMPDIR", dir.Path());
  Char buffer[MAX_PATH];
  const String expected = Utf8ToString(dir.Path().string() + "/");
  EXPECT_EQ(GetTempPath(MAX_PATH, buffer), expected.size());
  EXPECT_EQ(String(buffer), expected);
  EXPECT_EQ(GetTempPath(2, buffer), expected.size() + 1);

  const String exe = Utf8ToString(fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(GetModuleFileName(nullptr, buffer, MAX_PATH), exe.size());
  EXPECT_EQ(String(buffer), exe);
  // Unlike the calls above, this one cuts the path: a buffer of 5 holds four characters and the
  // zero, and the result is the buffer size itself.
  EXPECT_EQ(GetModuleFileName(nullptr, buffer, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(String(buffer), exe.substr(0, 4));

  DWORD size = MAX_PATH;
  ASSERT_TRUE(GetUserName(buffer, &size));
  // The user name's size counts the closing zero, while the computer name's size below does not.
  EXPECT_EQ(size, String(buffer).size() + 1);
  size = 1;
  EXPECT_FALSE(GetUserName(buffer, &size));
  EXPECT_GT(size, 1u);
  size = MAX_PATH;
  ASSERT_TRUE(GetComputerName(buffer, &size));
  EXPECT_EQ(size, String(buffer).size());
  EXPECT_EQ(String(buffer).find(u'.'), String::npos);
}

TEST(SystemFolders, TempFileNamesAreUniqueAndCreated) {
  TempDir dir;
  const String path = Utf8ToString(dir.Path().string());
  Char first[MAX_PATH], second[MAX_PATH];
  ASSERT_NE(GetTempFileName(path.c_str(), u"_KFX", 0, first), 0u);
  // The number 0 asks for a free name and creates the file, so the second call cannot return the
  // first name again.
  ASSERT_NE(GetTempFileName(path.c_str(), u"_KFX", 0, second), 0u);
  EXPECT_NE(String(first), String(second));
  for (const Char* name : {first, second}) {
    const fs::path p = StringToUtf8(name);
    EXPECT_TRUE(fs::exists(p));
    // Three characters of the prefix are used, so "_KFX" gives "_KF".
    EXPECT_EQ(p.filename().string().substr(0, 3), "_KF");
    EXPECT_EQ(p.extension(), ".TMP");
  }
  EXPECT_EQ(GetTempFileName(path.c_str(), u"ab", 0x1A2B, first), 0x1A2Bu);
  EXPECT_EQ(String(first), path + u"/ab1A2B.TMP");
  EXPECT_FALSE(fs::exists(StringToUtf8(first))) << "a given number only builds the name";
  EXPECT_EQ(GetTempFileName(u"/nonexistent-folder", u"x", 0, first), 0u);
}

TEST(SystemInformation, VersionMemoryAndProcessors) {
  OSVERSIONINFOEX info;
  ASSERT_TRUE(GetVersionEx(&info));
  utsname u{};
  uname(&u);
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  // atoi stops at the first dot, so a release such as "6.8.0" gives 6.
  EXPECT_EQ(info.dwMajorVersion, static_cast<DWORD>(std::atoi(u.release)));
  EXPECT_EQ(String(info.szCSDVersion).substr(0, 6), u"Linux ");
  EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);
  OSVERSIONINFO wrong;
  // The size field tells the call which record it was given; a size of 12 is refused.
  wrong.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionEx(&wrong));

  MEMORYSTATUS memory;
  GlobalMemoryStatus(&memory);
  EXPECT_GT(memory.dwTotalPhys, 0u);
  EXPECT_LE(memory.dwAvailPhys, memory.dwTotalPhys);
  EXPECT_LE(memory.dwMemoryLoad, 100u);

  SYSTEM_INFO system;
  GetSystemInfo(&system);
  EXPECT_GE(system.dwNumberOfProcessors, 1u);
  EXPECT_EQ(system.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
}

}  // namespace
