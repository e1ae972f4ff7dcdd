// The registry: typed values through TRegistry, the hive files, several
// processes writing at once, and the ODBC keys in odbc.ini and odbcinst.ini.
#include "platform/os/Registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "tests/platform/os/OsTestSupport.h"
#include "tests/support/Services.h"

namespace fs = std::filesystem;

namespace {

// The driver manager reads ODBCSYSINI once per process: one folder serves every test.
const fs::path& OdbcDir() {
  // The folder is made on the first call and removed when the process ends. It is declared before
  // the flag below, so its path is ready when the lambda reads it.
  static TempDir dir;
  // A static initialiser runs once, so the variable is set on the first call and keeps its value
  // for later tests. No EnvGuard is used here, as a restore after one test would point the driver
  // manager elsewhere.
  static const bool set = [] {
    ::setenv("ODBCSYSINI", dir.Path().c_str(), 1);
    return true;
  }();
  (void)set;
  return dir.Path();
}

// gtest builds a new fixture object per test, so the hive folder is fresh each time. The ODBC
// folder is shared by the whole process, so SetUp rewrites its two files instead.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The guard is built here, not in the member list, because its value depends on FTemp. The
    // folder "registry" is only named, not created: tests that place a hive by hand must first
    // create it.
    FRegistryDir.emplace("ORV_REGISTRY_DIR", FTemp.Path() / "registry");
    // Opening truncates what an earlier test left, and the temporary stream closes at the end of
    // the statement, so the file is complete before the test body starts.
    std::ofstream(OdbcDir() / "odbcinst.ini")
        << "[SQL Server]\nDescription=Test driver\nDriver=/usr/lib/test/libtestodbc.so\n";
    // Writing an empty text still matters: the open creates or empties the file, so no data source
    // leaks in from another test.
    std::ofstream(OdbcDir() / "odbc.ini") << "";
  }

  // Hive("") yields the folder path with a trailing separator, so its parent_path() is the
  // registry folder itself. Two tests below use that to create it.
  fs::path Hive(const char* name) const { return FTemp.Path() / "registry" / name; }
  fs::path OdbcFile(const char* name) const { return OdbcDir() / name; }

  // Members are destroyed in reverse order: first the guard restores the variable, then the folder
  // it pointed to is removed. Swapping the two declarations would swap that order.
  TempDir FTemp;
  std::optional<EnvGuard> FRegistryDir;
};

TEST_F(RegistryTest, TypedValuesSurviveTheHiveFile) {
  // The bytes are picked to disturb a line-based text file: a zero, both line-end characters, a
  // byte above ASCII, and the '=' and '%' signs.
  const std::uint8_t blob[] = {0, 1, 0x0A, 0x0D, 0xFF, '=', '%'};
  {
    // The inner block ends the writing object before the hive file is inspected and copied.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(u"\\Software\\Maker\\Program", true));
    reg.WriteString(u"Text", S("Grüße = 100% [ok]\r\nzweite Zeile"));
    reg.WriteString(u"", u"default value");
    // An empty text must stay a value of its own. ReadString gives empty text for a missing name
    // too, so the check below also needs ValueExists.
    reg.WriteString(u"Empty", u"");
    reg.WriteExpandString(u"Path", u"%HOME%\\bin");
    reg.WriteInteger(u"Negative", -12345);
    reg.WriteBool(u"Flag", true);
    reg.WriteFloat(u"Ratio", 0.1);
    reg.WriteDateTime(u"When", 45000.75);
    reg.WriteBinaryData(u"Blob", blob, sizeof blob);
  }
  // Masking with all group and other bits and expecting none leaves the owner's bits unchecked; a
  // mode of 0600 passes, 0640 fails.
  EXPECT_EQ(fs::status(Hive("user.reg")).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none)
      << "the user's settings are the user's own";
  // A copy of the file under a new folder is read from disk, not from memory.
  fs::create_directories(FTemp.Path() / "copy");
  fs::copy_file(Hive("user.reg"), FTemp.Path() / "copy" / "user.reg");
  // This guard nests inside the fixture's: it remembers the fixture's folder and puts it back at
  // the end of the test. The reader declared after it is destroyed first.
  EnvGuard copy("ORV_REGISTRY_DIR", FTemp.Path() / "copy");

  TRegistry reg(KEY_READ);
  // The path differs in case and lacks the leading backslash. With no key open yet, a relative
  // path starts at the root, so both spellings must name the same key.
  ASSERT_TRUE(reg.OpenKey(u"software\\MAKER\\program", false));
  EXPECT_EQ(reg.ReadString(u"text"), S("Grüße = 100% [ok]\r\nzweite Zeile"));
  EXPECT_EQ(reg.ReadString(u""), u"default value");
  EXPECT_TRUE(reg.ValueExists(u"Empty"));
  EXPECT_EQ(reg.ReadString(u"Empty"), u"");
  EXPECT_EQ(reg.ReadString(u"Path"), u"%HOME%\\bin");
  EXPECT_EQ(reg.GetDataType(u"Path"), rdExpandString);
  EXPECT_EQ(reg.ReadInteger(u"Negative"), -12345);
  EXPECT_TRUE(reg.ReadBool(u"Flag"));
  // The comparison is exact on purpose: 0.1 has no finite binary form, so a store that rounded it
  // to a few decimals would fail here.
  EXPECT_EQ(reg.ReadFloat(u"Ratio"), 0.1);
  EXPECT_EQ(reg.ReadDateTime(u"When"), 45000.75);
  std::uint8_t back[16] = {};
  // The result is the number of bytes stored, 7, and not the 16 the buffer could take.
  EXPECT_EQ(reg.ReadBinaryData(u"Blob", back, sizeof back), static_cast<int>(sizeof blob));
  EXPECT_EQ(0, std::memcmp(back, blob, sizeof blob));
  EXPECT_EQ(reg.GetDataSize(u"Blob"), static_cast<int>(sizeof blob));
  EXPECT_EQ(reg.GetDataSize(u"Missing"), -1);
}

TEST_F(RegistryTest, ReadsOfMissingOrMistypedValuesRaise) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(u"Software\\Types", true));
  reg.WriteString(u"Text", u"12");
  reg.WriteInteger(u"Number", 12);
  // Six bytes serve two cases: they are not the eight of a double, and they do not fit the buffer
  // of four.
  reg.WriteBinaryData(u"Blob", "abcdef", 6);

  // The read is wrapped in a function so that it runs inside EXPECT_THROW and not while the table
  // is being built.
  struct Case {
    const char* what;
    std::function<void()> read;
  };
  char small[4];
  const Case cases[] = {
      {"integer that is missing", [&] { reg.ReadInteger(u"Missing"); }},
      {"integer that is text", [&] { reg.ReadInteger(u"Text"); }},
      {"text that is an integer", [&] { reg.ReadString(u"Number"); }},
      {"float that is text", [&] { reg.ReadFloat(u"Text"); }},
      {"float of the wrong size", [&] { reg.ReadFloat(u"Blob"); }},
      {"binary into a small buffer", [&] { reg.ReadBinaryData(u"Blob", small, sizeof small); }},
      {"binary that is text", [&] { reg.ReadBinaryData(u"Text", small, sizeof small); }},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(c.read(), ERegistryException) << c.what;
  }
  // Missing text and missing binary data are no error, unlike the missing integer in the table:
  // they come back as empty text and as zero bytes.
  EXPECT_EQ(reg.ReadString(u"Missing"), u"");
  EXPECT_EQ(reg.ReadBinaryData(u"Missing", small, sizeof small), 0);
}

TEST_F(RegistryTest, OpenKeyPathsAndCurrentPath) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey(u"Software\\Nowhere", false));
  EXPECT_EQ(reg.GetCurrentKey(), nullptr);
  // Backslashes at either end are accepted but are not part of the path reported afterwards.
  ASSERT_TRUE(reg.OpenKey(u"\\Software\\A\\", true));
  EXPECT_EQ(reg.GetCurrentPath(), u"Software\\A");
  ASSERT_TRUE(reg.OpenKey(u"B", true));  // relative to the open key
  EXPECT_EQ(reg.GetCurrentPath(), u"Software\\A\\B");
  EXPECT_FALSE(reg.OpenKey(u"Missing", false));
  EXPECT_EQ(reg.GetCurrentPath(), u"Software\\A\\B") << "a failed open keeps the open key";
  // A leading backslash starts again at the root although A\B is open. The reported path then has
  // the caller's spelling, not the one the key was created with.
  ASSERT_TRUE(reg.OpenKey(u"\\software\\a", false));
  EXPECT_EQ(reg.GetCurrentPath(), u"software\\a");
  EXPECT_TRUE(reg.KeyExists(u"b"));
  EXPECT_TRUE(reg.KeyExists(u"\\SOFTWARE\\A\\B"));
  EXPECT_FALSE(reg.KeyExists(u"c"));

  TStringList names;
  // CreateKey works relative to the open key and does not move into the new one: the names listed
  // next are still the children of A, the old B and the new C.
  reg.CreateKey(u"C");
  reg.GetKeyNames(&names);
  EXPECT_EQ(names.GetCommaText(), u"B,C");
  reg.WriteString(u"Second", u"2");
  reg.WriteString(u"First", u"1");
  reg.GetValueNames(&names);
  EXPECT_EQ(names.GetCommaText(), u"Second,First") << "values keep the order they were made in";

  // Changing the root closes the open key, so a relative path used after this would start at the
  // new root.
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(reg.GetCurrentKey(), nullptr);
  EXPECT_FALSE(reg.KeyExists(u"\\Software\\A")) << "each root is a store of its own";
}

TEST_F(RegistryTest, DeleteKeyTakesTheWholeTree) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(u"\\Software\\Tree\\One\\Two", true));
  reg.WriteString(u"v", u"x");
  ASSERT_TRUE(reg.OpenKey(u"\\Software\\Tree\\Three", true));
  reg.CloseKey();

  // This second handle stays open across the deletion, to show what a holder of a deleted key gets
  // to see.
  HKEY tree = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Tree", 0, KEY_ALL_ACCESS, &tree), ERROR_SUCCESS);
  // Tree still has the sub-keys One and Three, so the raw call refuses and leaves the tree in
  // place for DeleteKey, which removes the sub-keys as well.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"Software\\Tree"), ERROR_ACCESS_DENIED) << "raw call: not with sub-keys";

  EXPECT_TRUE(reg.DeleteKey(u"\\Software\\Tree"));
  EXPECT_FALSE(reg.KeyExists(u"\\Software\\Tree"));
  EXPECT_TRUE(reg.KeyExists(u"\\Software"));
  DWORD size = 0;
  // The handle is still known but its key is gone, which is a different error from an invalid
  // handle. It must still be closed, and that works exactly once.
  EXPECT_EQ(RegQueryValueEx(tree, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(tree), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(tree), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, RawCallsReportSizesAndEnds) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Raw", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  const char16_t text[] = u"abcdef";
  // Sizes are in bytes and include the closing zero: six letters and the zero make 7 units, 14
  // bytes.
  ASSERT_EQ(RegSetValueEx(key, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  // All eight bytes differ, so a swapped byte order or a lost half would show in the comparison.
  const std::uint64_t big = 0x1122334455667788ull;
  ASSERT_EQ(RegSetValueEx(key, u"Big", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&big), 8), ERROR_SUCCESS);
  // The literal adds its own zero after the written one, which gives the empty string that ends
  // the list: 3+1+3+1+1 = 9 units, 18 bytes.
  const char16_t multi[] = u"one\0two\0";
  ASSERT_EQ(RegSetValueEx(key, u"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi),
            ERROR_SUCCESS);

  // On entry the size is the room in the buffer, 4 bytes. After ERROR_MORE_DATA it holds the size
  // needed, 14, and the type is filled in as well.
  DWORD type = 0, size = 4;
  BYTE small[4];
  EXPECT_EQ(RegQueryValueEx(key, u"Name", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(type, REG_SZ);

  Char name[8];
  // Name sizes count characters, unlike data sizes. On entry the count covers the buffer, on
  // return it is the length without the closing zero, so 8 becomes 4 for "Name".
  DWORD nameSize = 8;
  EXPECT_EQ(RegEnumValue(key, 0, name, &nameSize, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(String(name, nameSize), u"Name");
  nameSize = 8;
  // Three values exist at indexes 0 to 2, so index 3 is the first past the end. That code is how
  // an enumeration loop knows to stop.
  EXPECT_EQ(RegEnumValue(key, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // Index 1 is "Big", which needs four characters with its closing zero, so a room of two is too
  // small.
  nameSize = 2;
  EXPECT_EQ(RegEnumValue(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  DWORD values = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName, &maxData,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 3u);
  // The longest name is "Multi" with 5 characters, not counting a closing zero. The largest data
  // is the list's 18 bytes, against 14 and 8 for the others.
  EXPECT_EQ(maxName, 5u);
  EXPECT_EQ(maxData, sizeof multi);
  RegCloseKey(key);

  // Values of any type read back byte for byte from the file.
  fs::create_directories(FTemp.Path() / "copy");
  fs::copy_file(Hive("user.reg"), FTemp.Path() / "copy" / "user.reg");
  EnvGuard copy("ORV_REGISTRY_DIR", FTemp.Path() / "copy");
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Raw", 0, KEY_READ, &key), ERROR_SUCCESS);
  std::uint64_t bigBack = 0;
  size = 8;
  EXPECT_EQ(RegQueryValueEx(key, u"Big", nullptr, &type, reinterpret_cast<BYTE*>(&bigBack), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_QWORD);
  EXPECT_EQ(bigBack, big);
  char16_t multiBack[16] = {};
  size = sizeof multiBack;
  EXPECT_EQ(RegQueryValueEx(key, u"Multi", nullptr, &type, reinterpret_cast<BYTE*>(multiBack), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_MULTI_SZ);
  // Bytes are halved to get characters, 18 / 2 = 9. Passing the length keeps the zeros inside the
  // list in the comparison, where a plain C string would stop after "one".
  EXPECT_EQ(String(multiBack, size / 2), String(multi, sizeof multi / 2));
  RegCloseKey(key);
}

TEST_F(RegistryTest, ReadOnlyKeysRefuseWrites) {
  TRegistry writer;
  ASSERT_TRUE(writer.OpenKey(u"Software\\Locked", true));
  writer.WriteString(u"v", u"1");

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"Software\\Locked"));
  EXPECT_EQ(reg.GetAccess(), KEY_READ);
  EXPECT_EQ(reg.ReadString(u"v"), u"1");
  // The two refusals differ in form: a write raises, while DeleteValue just returns false. The
  // writer's view afterwards proves that neither changed the value.
  EXPECT_THROW(reg.WriteString(u"v", u"2"), ERegistryException);
  EXPECT_FALSE(reg.DeleteValue(u"v"));
  EXPECT_EQ(writer.ReadString(u"v"), u"1");
}

TEST_F(RegistryTest, ErrorTextNamesTheValue) {
  TRegistry reg;
  // A lone backslash opens the root key itself, here for reading, so the write below is bound to
  // fail.
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\"));
  try {
    reg.WriteString(u"Database", u"x");
    // Without this line the test would pass silently if the write raised nothing.
    FAIL() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), S("Daten für 'Database' konnten nicht gesetzt werden"));
  }
}

TEST_F(RegistryTest, ProcessesWritingAtOnceLoseNothing) {
  constexpr int kProcesses = 4;
  constexpr int kValues = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child counts its failures and reports them through its exit code, since a gtest
      // failure recorded in its copy of the memory would never reach the parent.
      int failures = 0;
      for (int i = 0; i < kValues; ++i) {
        HKEY key = nullptr;
        const String name = Utf8ToString("p" + std::to_string(p) + "v" + std::to_string(i));
        // The key is opened and closed again for each value, so the four processes get many
        // chances to interleave and not just one long turn each.
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr) != ERROR_SUCCESS ||
            RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4) != ERROR_SUCCESS) {
          ++failures;
        }
        RegCloseKey(key);
      }
      // A normal exit would run the static destructors in the child, and the one behind OdbcDir()
      // would remove the folder that the parent and later tests still use.
      _exit(failures ? 1 : 0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child ended by a signal has no exit code, so WIFEXITED is tested before the code is read.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"Software\\Shared"));
  // The names p0v0 to p3v24 are all different, so 4 * 25 = 100 values must be there; a process
  // that wrote back a stale copy would lower the count.
  EXPECT_EQ(reg.ValueNames().size(), static_cast<std::size_t>(kProcesses * kValues));
  EXPECT_EQ(reg.ReadInteger(u"p3v24"), 24);
}

TEST_F(RegistryTest, DamagedHiveIsNeitherReadNorOverwritten) {
  // Nothing has been written through the registry yet, so the folder must be made first; an
  // ofstream does not create folders.
  fs::create_directories(Hive("").parent_path());
  const std::string damaged = "[Software\\Good]\nName=sz:ok\nthis line is no value\n";
  std::ofstream(Hive("user.reg")) << damaged;

  TRegistry reg;
  // Good stands before the bad line and is well formed, yet it is not served: one unreadable line
  // refuses the whole file. Creating a key fails too, so the file's text stays as it was.
  EXPECT_FALSE(reg.OpenKey(u"Software\\Good", false));
  EXPECT_FALSE(reg.OpenKey(u"Software\\New", true));
  std::ifstream in(Hive("user.reg"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), damaged);
}

// A key path as deep as `levels`, relative to HKEY_CURRENT_USER.
String DeepPath(int levels) {
  // Software is the first level and the loop adds the rest: DeepPath(3) gives \Software\K\K.
  String path = u"\\Software";
  for (int i = 1; i < levels; ++i) path += u"\\K";
  return path;
}

TEST_F(RegistryTest, KeysNestAtMostFiveHundredTwelveLevels) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(DeepPath(512), true));
  reg.WriteString(u"v", u"deep");
  reg.CloseKey();
  // One level past the limit is refused by each interface in its own way: OpenKey returns false,
  // CreateKey raises, and the raw call returns ERROR_BADKEY.
  EXPECT_FALSE(reg.OpenKey(DeepPath(513), true));
  EXPECT_THROW(reg.CreateKey(DeepPath(513)), ERegistryException);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, DeepPath(513).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr),
            ERROR_BADKEY);
  ASSERT_TRUE(reg.OpenKey(DeepPath(512), false)) << "the deepest key survives the hive file";
  EXPECT_EQ(reg.ReadString(u"v"), u"deep");
}

TEST_F(RegistryTest, HiveWithKeysNoCallCanNameIsRefusedAsDamaged) {
  // Far deeper than any stack could walk; the file must be refused, not walked.
  std::string deep = "[Software";
  // With Software this makes 100001 levels, against the 512 that calls may create.
  for (int i = 0; i < 100000; ++i) deep += "\\K";
  deep += "]";
  // A name with a NUL in it ends early in every call that takes a key name:
  // such a key would answer for its parent, which lists it again without end.
  const std::string nulInName = std::string("[Software\\A\\") + '\0' + "B]";
  // The last case spells the NUL as the three characters %00, so the name looks harmless until it
  // is decoded. A check on the raw bytes alone would miss it.
  const std::pair<const char*, std::string> cases[] = {
      {"too deep", deep}, {"raw NUL", nulInName}, {"escaped NUL", "[Software\\A\\%00B]"}};
  fs::create_directories(Hive("").parent_path());
  for (const auto& [name, key] : cases) {
    // The sound section comes first, so a failure to open Good can only come from the key that
    // follows it.
    const std::string damaged = "[Software\\Good]\nName=sz:ok\n" + key + "\nv=sz:x\n";
    std::ofstream(Hive("user.reg"), std::ios::binary | std::ios::trunc) << damaged;
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(u"Software\\Good", false)) << name;
    EXPECT_FALSE(reg.OpenKey(u"Software\\New", true)) << name;
    EXPECT_EQ(ReadFile(Hive("user.reg")), damaged) << name;
  }
}

// ---- the ODBC keys ---------------------------------------------------------------

String OdbcValue(const String& section, const String& key) {
  // The helper returns marker texts in place of a failure, so a comparison that goes wrong shows
  // whether the key or the value was missing.
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(u"\\SOFTWARE\\ODBC\\ODBC.INI\\" + section, false)) return u"<no key>";
  return reg.ValueExists(key) ? reg.ReadString(key) : u"<no value>";
}

TEST_F(RegistryTest, DataSourceWrittenIntoTheDriverManagersFiles) {
  // The writes a configuration program makes for a new data source.
  auto write = [](const String& path, const String& name, const String& value) {
    // Each write uses a registry object of its own, so every value goes through a separate open
    // and close. The ASSERT inside leaves only the lambda; the test itself goes on.
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(u"\\SOFTWARE\\Wow6432Node\\" + path, true)) << StringToUtf8(path);
    reg.WriteString(name, value);
  };
  write(u"ODBC\\ODBC.INI\\ODBC Data Sources\\", u"ORVANE", u"SQL Server");
  write(u"ODBC\\ODBC.INI\\ORVANE", u"Database", u"orvane");
  TRegistry drivers;
  drivers.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(drivers.OpenKeyReadOnly(u"\\SOFTWARE\\Wow6432Node\\ODBC\\ODBCINST.INI\\SQL Server"));
  // The driver's path is taken from the section that SetUp put into odbcinst.ini, so this also
  // proves that file can be read as a registry key.
  write(u"ODBC\\ODBC.INI\\ORVANE", u"Driver", drivers.ReadString(u"Driver"));
  write(u"ODBC\\ODBC.INI\\ORVANE", u"Server", u"db.example");
  write(u"ODBC\\ODBC.INI\\ORVANE", u"Trusted_Connection", u"Yes");

  std::ifstream in(OdbcFile("odbc.ini"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[ODBC Data Sources]\nORVANE=SQL Server"), std::string::npos) << text.str();
  // Searching for one joined text checks more than the single entries: their order, no blanks
  // around '=', and no foreign line in between.
  EXPECT_NE(text.str().find("[ORVANE]\nDatabase=orvane\nDriver=/usr/lib/test/libtestodbc.so\nServer=db.example\n"
                            "Trusted_Connection=Yes"),
            std::string::npos)
      << text.str();

  // The 64-bit view and the 32-bit view are the same files.
  EXPECT_EQ(OdbcValue(u"orvane", u"server"), u"db.example");
  EXPECT_EQ(OdbcValue(u"ODBC Data Sources", u"ORVANE"), u"SQL Server");

  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(u"\\SOFTWARE\\ODBC\\ODBC.INI", false));
  // Sections of the file appear as sub-keys, including the list of data sources, which is a
  // section like any other.
  const std::vector<String> keys = reg.KeyNames();
  EXPECT_EQ(keys, (std::vector<String>{u"ODBC Data Sources", u"ORVANE"}));
  ASSERT_TRUE(reg.OpenKey(u"\\SOFTWARE", false));
  EXPECT_TRUE(reg.KeyExists(u"ODBC\\ODBCINST.INI"));
}

TEST_F(RegistryTest, OdbcKeysRefuseWhatTheFilesCannotHold) {
  // SetUp has just created this file empty; removing it checks that the first data source can be
  // made without it.
  fs::remove(OdbcFile("odbc.ini"));  // a machine without data sources yet
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(u"\\SOFTWARE\\ODBC\\ODBC.INI", true));
  EXPECT_THROW(reg.WriteString(u"Database", u"x"), ERegistryException) << "values of the top key (an empty alias)";
  ASSERT_TRUE(reg.OpenKey(u"DSN", true));
  // The next calls each try something an ini line cannot carry: a '=' inside the name, a line
  // break inside the text, and binary data.
  EXPECT_THROW(reg.WriteString(u"Bad=Name", u"x"), ERegistryException);
  EXPECT_THROW(reg.WriteString(u"Server", u"two\nlines"), ERegistryException);
  EXPECT_THROW(reg.WriteBinaryData(u"Blob", "x", 1), ERegistryException);
  // DSN is already a section, and sections do not nest, so a key below it cannot be made.
  EXPECT_FALSE(reg.OpenKey(u"Deeper", true));
  // The file holds plain text, so the number loses its type and is read back as a string.
  reg.WriteInteger(u"Port", 3306);
  EXPECT_EQ(reg.ReadString(u"Port"), u"3306");
  EXPECT_TRUE(reg.DeleteValue(u"port"));
  EXPECT_FALSE(reg.ValueExists(u"Port"));
  EXPECT_TRUE(reg.KeyExists(u"\\SOFTWARE\\ODBC\\ODBC.INI\\dsn")) << "an empty data source stays as a section";
  EXPECT_TRUE(reg.DeleteKey(u"\\SOFTWARE\\ODBC\\ODBC.INI\\DSN"));
  EXPECT_FALSE(reg.KeyExists(u"\\SOFTWARE\\ODBC\\ODBC.INI\\DSN"));
}

TEST_F(RegistryTest, DataSourceWorksForTheCommandLineTool) {
  const char* host = std::getenv("ORV_TEST_MYSQL_HOST");
  const char* port = std::getenv("ORV_TEST_MYSQL_PORT");
  const char* user = std::getenv("ORV_TEST_MYSQL_USER");
  const char* password = std::getenv("ORV_TEST_MYSQL_PASSWORD");
  const char* driversDir = std::getenv("ORV_TEST_ODBCSYSINI");
  // The test needs all five variables and an executable isql; if one is missing it is skipped
  // rather than failed.
  if (!host || !port || !user || !password || !driversDir || access("/usr/bin/isql", X_OK) != 0) {
    ORV_SKIP_WITHOUT_SERVICE() << "no database server for the tests";
  }
  // SetUp has already written an odbcinst.ini, so without the overwrite option the copy would
  // raise an error.
  fs::copy_file(fs::path(driversDir) / "odbcinst.ini", OdbcFile("odbcinst.ini"), fs::copy_options::overwrite_existing);

  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(u"\\SOFTWARE\\Wow6432Node\\ODBC\\ODBC.INI\\ODBC Data Sources", true));
  reg.WriteString(u"OrvTest", u"MariaDB");
  ASSERT_TRUE(reg.OpenKey(u"\\SOFTWARE\\Wow6432Node\\ODBC\\ODBC.INI\\OrvTest", true));
  // Here the driver is given by its section name in odbcinst.ini, not by a library path, so the
  // copied file must have a section of that name.
  reg.WriteString(u"Driver", u"MariaDB");
  reg.WriteString(u"Server", Utf8ToString(host));
  reg.WriteString(u"Port", Utf8ToString(port));
  reg.WriteString(u"Database", u"orvane");

  // The tool inherits ODBCSYSINI from this process and so reads the files just written. The time
  // limit keeps an unreachable server from hanging the test, and 2>&1 puts error texts into the
  // output shown on failure.
  const std::string command = "echo 'SELECT 40+2' | timeout 20 isql -b -v OrvTest '" + std::string(user) + "' '" +
                              password + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  EXPECT_EQ(pclose(pipe), 0) << output;
  // The query says 40+2, so 42 can come only from a computed answer, not from an echo of the
  // statement.
  EXPECT_NE(output.find("42"), std::string::npos) << output;
}

// ---- profile view ------------------------------------------------------------------

TEST_F(RegistryTest, RegIniFileSectionsAreSubKeys) {
  {
    TRegIniFile ini(u"Software\\Maker\\Layout");
    ini.WriteString(u"Columns", u"Name", u"120");
    ini.WriteInteger(u"Columns", u"Count", 3);
    ini.WriteBool(u"Window", u"Maximized", true);
    // An empty section name stands for the file's own key. The value is therefore not a section,
    // and ReadSections below does not list it.
    ini.WriteString(u"", u"Top", u"root value");
    EXPECT_EQ(ini.GetCurrentPath(), u"Software\\Maker\\Layout") << "the file's key stays open";
  }
  TRegIniFile ini(u"Software\\Maker\\Layout", KEY_READ);
  EXPECT_EQ(ini.ReadString(u"columns", u"name", u"-"), u"120");
  EXPECT_EQ(ini.ReadString(u"Columns", u"Missing", u"-"), u"-");
  EXPECT_EQ(ini.ReadString(u"NoSection", u"Name", u"-"), u"-");
  EXPECT_EQ(ini.ReadInteger(u"Columns", u"Count", 0), 3);
  // The value was written as text, and this class converts it, whereas TRegistry::ReadInteger
  // raises for a text value.
  EXPECT_EQ(ini.ReadInteger(u"Columns", u"Name", 0), 120);
  EXPECT_TRUE(ini.ReadBool(u"Window", u"Maximized", false));
  EXPECT_EQ(ini.ReadString(u"", u"Top", u"-"), u"root value");

  TStringList list;
  ini.ReadSections(&list);
  EXPECT_EQ(list.GetCommaText(), u"Columns,Window");
  // The list still holds the section names at this point; the call replaces them, as the expected
  // text shows.
  ini.ReadSectionValues(u"Columns", &list);
  EXPECT_EQ(list.GetCommaText(), u"Name=120,Count=3");

  // The object above was opened with KEY_READ, so erasing takes a second one with write access.
  TRegIniFile writer(u"Software\\Maker\\Layout");
  writer.EraseSection(u"Columns");
  writer.ReadSections(&list);
  EXPECT_EQ(list.GetCommaText(), u"Window");
}

TEST_F(RegistryTest, RegistryIniFileKeepsNumbersTyped) {
  TRegistryIniFile ini(u"Software\\Maker\\Objects");
  ini.WriteInteger(u"Form", u"Width", 640);
  ini.WriteString(u"Form", u"Height", u"480");
  // The existing type decides: Height was made as text, so 500 is stored as the text "500", while
  // Width had no value before and became an integer.
  ini.WriteInteger(u"Form", u"Height", 500);  // a text value stays text
  ini.WriteFloat(u"Form", u"Ratio", 1.25);
  ini.WriteBool(u"Form", u"Visible", true);
  ini.WriteDateTime(u"Form", u"Saved", 45000.5);

  TRegistry reg(KEY_READ);
  ASSERT_TRUE(reg.OpenKey(u"\\Software\\Maker\\Objects\\Form", false));
  EXPECT_EQ(reg.GetDataType(u"Width"), rdInteger);
  EXPECT_EQ(reg.GetDataType(u"Height"), rdString);
  EXPECT_EQ(reg.ReadString(u"Height"), u"500");
  // A float is stored in binary form and a bool as an integer; the reads below depend on these
  // types.
  EXPECT_EQ(reg.GetDataType(u"Ratio"), rdBinary);
  EXPECT_EQ(reg.GetDataType(u"Visible"), rdInteger);

  EXPECT_EQ(ini.ReadInteger(u"Form", u"Width", 0), 640);
  EXPECT_EQ(ini.ReadInteger(u"Form", u"Height", 0), 500);
  EXPECT_EQ(ini.ReadInteger(u"Form", u"Missing", 7), 7);
  EXPECT_EQ(ini.ReadString(u"Form", u"Width", u""), u"640");
  EXPECT_EQ(ini.ReadFloat(u"Form", u"Ratio", 0), 1.25);
  EXPECT_EQ(ini.ReadFloat(u"Form", u"Missing", 2.5), 2.5);
  EXPECT_TRUE(ini.ReadBool(u"Form", u"Visible", false));
  EXPECT_EQ(ini.ReadDateTime(u"Form", u"Saved", 0), 45000.5);
  // Height holds the text "500", which would convert to a number, but no conversion is tried and
  // the default is not used either.
  EXPECT_THROW(ini.ReadFloat(u"Form", u"Height", 0), ERegistryException) << "floats are read only in binary form";
  EXPECT_TRUE(ini.SectionExists(u"form"));
  EXPECT_TRUE(ini.ValueExists(u"Form", u"ratio"));
  EXPECT_FALSE(ini.ValueExists(u"Other", u"Ratio"));

  // Another root through the registry object underneath.
  TRegistryIniFile machine(u"Software\\Maker\\Objects");
  // Changing the root closes the key that the constructor opened, so it has to be opened again
  // under the new root before anything is written.
  machine.GetRegIniFile()->SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.GetRegIniFile()->OpenKey(u"Software\\Maker\\Objects", true));
  machine.WriteInteger(u"Form", u"Width", 1024);
  EXPECT_EQ(machine.ReadInteger(u"Form", u"Width", 0), 1024);
  // The first object still sees 640 under its own root, so the write of 1024 did not cross over.
  EXPECT_EQ(ini.ReadInteger(u"Form", u"Width", 0), 640);
}

TEST_F(RegistryTest, RegistryIniFileKeepsNumbersTypedThroughTheCommonInterface) {
  TRegistryIniFile registryIni(u"Software\\Maker\\Objects");
  // The calls go through a reference to the base class. If a typed write were merely hidden in the
  // derived class and not overridden, the base version would run and the types checked below could
  // differ.
  TCustomIniFile& ini = registryIni;
  ini.WriteInteger(u"Form", u"Width", 640);
  ini.WriteFloat(u"Form", u"Ratio", 1.25);
  ini.WriteBool(u"Form", u"Visible", true);
  // WriteDate takes the place of the earlier test's WriteDateTime; it too must store the value in
  // binary form.
  ini.WriteDate(u"Form", u"Saved", 45000.0);

  TRegistry reg(KEY_READ);
  ASSERT_TRUE(reg.OpenKey(u"\\Software\\Maker\\Objects\\Form", false));
  EXPECT_EQ(reg.GetDataType(u"Width"), rdInteger);
  EXPECT_EQ(reg.GetDataType(u"Ratio"), rdBinary);
  EXPECT_EQ(reg.GetDataType(u"Visible"), rdInteger);
  EXPECT_EQ(reg.GetDataType(u"Saved"), rdBinary);

  EXPECT_EQ(ini.ReadFloat(u"Form", u"Ratio", 0), 1.25);
  EXPECT_EQ(ini.ReadDate(u"Form", u"Saved", 0), 45000.0);
  EXPECT_TRUE(ini.ReadBool(u"Form", u"Visible", false));
}

}  // namespace
