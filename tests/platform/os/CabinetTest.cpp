// CAB extraction through the callbacks and the SZDD round trip between our
// compressor and the library's expander.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/os/Cabinet.h"
#include "tests/support/ReplacedFileModes.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

String U(const fs::path& p) { return Utf8ToString(p.string()); }

class CabinetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("orv-cab-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST_F(CabinetTest, SzddRoundTripsThroughTheLibraryExpander) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of the update\r\n";
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"one byte", "a"},
      {"blanks only (matches the window's initial fill)", std::string(5000, ' ')},
      {"long run (overlapping matches)", std::string(20000, 'x')},
      {"text", text},
      {"random", RandomBytes(70000, 7)},
      {"mixed", RandomBytes(3000, 1) + text + RandomBytes(5000, 2) + text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path packed = dir / "data.tx_";
    WriteAll(packed, SzddCompress(c.data, 't'));
    EXPECT_EQ(SzddExpandedName(U(packed)), U(dir / "data.txt"));
    ASSERT_TRUE(SzddExpand(U(packed), U(dir / "out.bin")));
    EXPECT_EQ(ReadAll(dir / "out.bin"), c.data);
  }
}

TEST_F(CabinetTest, SzddRefusesOtherFilesAndKeepsNoPartialOutput) {
  WriteAll(dir / "plain.txt", "not compressed at all");
  EXPECT_EQ(SzddExpandedName(U(dir / "plain.txt")), u"");
  EXPECT_FALSE(SzddExpand(U(dir / "plain.txt"), U(dir / "out")));
  EXPECT_FALSE(fs::exists(dir / "out"));

  const std::string packed = SzddCompress(RandomBytes(50000, 3), 'e');
  WriteAll(dir / "cut.ex_", packed.substr(0, packed.size() / 2));
  EXPECT_FALSE(SzddExpand(U(dir / "cut.ex_"), U(dir / "cut.exe")));
  EXPECT_FALSE(fs::exists(dir / "cut.exe"));
  EXPECT_FALSE(fs::exists(dir / "cut.exe.part"));
}

TEST_F(CabinetTest, CopyWalksEntriesWithTheirFoldersAndDates) {
  WriteAll(dir / "src" / "top.txt", "top");
  WriteAll(dir / "src" / "sub" / "inner.dll", RandomBytes(40000, 5));
  const std::string cmd = "cd '" + (dir / "src").string() + "' && gcab -c -z '" + (dir / "u.cab").string() +
                          "' top.txt sub/inner.dll > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  EXPECT_TRUE(IsCabinet(U(dir / "u.cab")));
  std::vector<String> names;
  std::vector<String> closed;
  const bool ok = CabinetCopy(
      U(dir / "u.cab"),
      [&](const TCabinetEntry& e) {
        names.push_back(e.Name);
        EXPECT_NE(e.DosDate, 0);
        String rel = e.Name;
        for (auto& ch : rel)
          if (ch == u'\\') ch = u'/';
        fs::create_directories((dir / "out" / StringToUtf8(rel)).parent_path());
        return U(dir / "out" / StringToUtf8(rel));
      },
      [&](const TCabinetEntry&, const String& path) {
        closed.push_back(path);
        return true;
      });
  ASSERT_TRUE(ok);
  EXPECT_EQ(names, (std::vector<String>{u"top.txt", u"sub\\inner.dll"}));
  EXPECT_EQ(closed.size(), 2u);
  EXPECT_EQ(ReadAll(dir / "out" / "top.txt"), "top");
  EXPECT_EQ(ReadAll(dir / "out" / "sub" / "inner.dll"), ReadAll(dir / "src" / "sub" / "inner.dll"));
}

TEST_F(CabinetTest, CopySkipsOnEmptyPathAndFailsOnRefusalOrNoCabinet) {
  WriteAll(dir / "a.txt", "a");
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && gcab -c a.cab a.txt > /dev/null 2>&1").c_str()), 0);
  EXPECT_TRUE(CabinetCopy(U(dir / "a.cab"), [](const TCabinetEntry&) { return String(); }, nullptr));
  EXPECT_FALSE(CabinetCopy(
      U(dir / "a.cab"), [&](const TCabinetEntry&) { return U(dir / "x.txt"); },
      [](const TCabinetEntry&, const String&) { return false; }));
  EXPECT_FALSE(IsCabinet(U(dir / "a.txt")));
  EXPECT_FALSE(CabinetCopy(U(dir / "a.txt"), [&](const TCabinetEntry&) { return U(dir / "y"); }, nullptr));
  EXPECT_FALSE(CabinetCopy(
      U(dir / "a.cab"), [&](const TCabinetEntry&) { return U(dir / "no-such-folder" / "z"); }, nullptr));
}

TEST_F(CabinetTest, OutputsKeepThePermissionsOfTheFilesTheyReplace) {
  WriteAll(dir / "src" / "tool", "new tool");
  ASSERT_EQ(std::system(("cd '" + (dir / "src").string() + "' && gcab -c '" + (dir / "t.cab").string() +
                         "' tool > /dev/null 2>&1")
                            .c_str()),
            0);
  WriteAll(dir / "tool.ex_", SzddCompress("new program", 'e'));
  for (const auto& c : kReplacedFileModes) {
    SCOPED_TRACE(c.what);
    PrepareReplacedFile(dir / "out" / "tool", c);
    PrepareReplacedFile(dir / "out" / "tool.exe", c);
    ASSERT_TRUE(CabinetCopy(U(dir / "t.cab"), [&](const TCabinetEntry&) { return U(dir / "out" / "tool"); }, nullptr));
    ASSERT_TRUE(SzddExpand(U(dir / "tool.ex_"), U(dir / "out" / "tool.exe")));
    EXPECT_EQ(ReadAll(dir / "out" / "tool"), "new tool");
    EXPECT_EQ(FileModeOf(dir / "out" / "tool"), c.expected);
    EXPECT_EQ(FileModeOf(dir / "out" / "tool.exe"), c.expected);
  }
}

}  // namespace
