// CAB extraction through the callbacks, the SZDD round trip between our
// compressor and the library's expander, and SZDD files whose headers lie.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "platform/os/Cabinet.h"
#include "tests/support/ReplacedFileModes.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary, so line ends arrive unchanged. A file that can't be opened gives an empty
// string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the data
  // is in the file before a caller or a child process reads it.
  std::ofstream(p, std::ios::binary) << data;
}

String U(const fs::path& p) { return Utf8ToString(p.string()); }

// The largest 64-bit value. A length stated in an SZDD header has 32 bits and so can't exceed it.
constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

class CabinetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes that run side by side out of each
    // other's folders. The folder is removed first because an earlier process may have had the
    // same id and left files behind.
    dir = fs::temp_directory_path() / ("orv-cab-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on each
// run and a failure can be repeated. The cast keeps the low eight bits of each number.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST_F(CabinetTest, SzddRoundTripsThroughTheLibraryExpander) {
  std::string text;
  // The lines repeat after 97, which is 10 x 22 + 87 x 23 = 2,221 bytes. That is less than the
  // format's 4,096-byte window, so the compressor can find long matches.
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
    // The letter goes into the header as the one the packed name lost. SzddExpandedName puts it
    // back in place of the underscore: data.tx_ becomes data.txt.
    WriteAll(packed, SzddCompress(c.data, 't'));
    EXPECT_EQ(SzddExpandedName(U(packed)), U(dir / "data.txt"));
    // The cases share out.bin. Without the stop on failure, the next line could compare what an
    // earlier case left there.
    ASSERT_EQ(SzddExpand(U(packed), U(dir / "out.bin"), kNoLimit), TSzddResult::Expanded);
    EXPECT_EQ(ReadAll(dir / "out.bin"), c.data);
  }
}

// The packer's image of `data` with the header's length field replaced.
std::string WithStatedLength(std::string packed, std::uint32_t length) {
  // The length is stored in bytes 10 to 13, lowest byte first: 100 becomes 0x64, 0, 0, 0. The
  // image must have at least 14 bytes.
  for (int i = 0; i < 4; ++i) packed[10 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return packed;
}

// The names in a folder with what each holds.
std::map<std::string, std::string> FolderOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // Comparing two such maps shows a file that is new, missing or changed, which is how a leftover
  // part file would be noticed.
  for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = ReadAll(e.path());
  return files;
}

// Expands `source` over `target` in a child whose file size limit is `cap`:
// a byte written past it fails the expansion (as unwritable), so a result
// other than that shows that the expansion wrote nothing beyond.
TSzddResult ExpandWithin(const fs::path& source, const fs::path& target, std::uint64_t limit, std::uint64_t cap) {
  // The child reports through its exit status. It is a separate process because the size limit
  // applies to a whole process and, once the hard limit is lowered, an ordinary process can't
  // raise it again.
  const pid_t child = fork();
  if (child == 0) {
    // Writing past the limit raises this signal, which by default kills the process. Ignored, the
    // write fails with an error that the expansion can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit size{cap, cap};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(100);
    // _exit ends the child without running the exit handlers or flushing the buffered output it
    // inherited from the test process, which would otherwise happen twice.
    _exit(static_cast<int>(SzddExpand(U(source), U(target), limit)));
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit status to read and counts as unwritable, a result no
  // case in the table expects.
  return WIFEXITED(status) ? static_cast<TSzddResult>(WEXITSTATUS(status)) : TSzddResult::Unwritable;
}

TEST_F(CabinetTest, SzddExpandsToTheStatedLengthAndNeverBeyond) {
  // Packed by the build tool from files other programs wrote: a text in
  // several scripts and a program.
  const std::string text = "Zażółć gęślą jaźń. Съешь же ещё этих мягких французских булок. 更新文件。😀\r\n";
  std::string texts;
  for (int i = 0; i < 400; ++i) texts += std::to_string(i) + " " + text;
  WriteAll(dir / "src" / "notes.txt", texts);
  WriteAll(dir / "src" / "empty.txt", "");
  fs::copy_file(ORV_VERSION_PROBE, dir / "src" / "probe.bin");
  // Runs the build tool on src/<name> and returns the packed image, for example packed/notes.txt_
  // for notes.txt. The paths are quoted for the shell.
  auto pack = [&](const char* name) {
    const fs::path out = dir / "packed" / (std::string(name) + "_");
    fs::create_directories(out.parent_path());
    const std::string cmd = std::string(ORV_SZDDPACK_EXE) + " '" + (dir / "src" / name).string() + "' '" +
                            out.string() + "' x";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadAll(out);
  };
  const std::string notes = pack("notes.txt");
  const std::string probe = pack("probe.bin");
  const std::string empty = pack("empty.txt");
  const std::string probeBytes = ReadAll(dir / "src" / "probe.bin");
  const auto probeSize = static_cast<std::uint32_t>(probeBytes.size());
  // A few hundred bytes that expand to 4 MiB.
  const std::string bomb = SzddCompress(std::string(4 << 20, 'z'), 'x');
  constexpr std::uint64_t k256MiB = std::uint64_t{256} << 20;

  // `limit` is the caller's own bound, apart from the length in the header. A stated length above
  // it gives BeyondLimit; within it, the expanded data decides between the other results.
  struct Case {
    const char* what;
    std::string image;
    std::uint64_t limit;
    TSzddResult expected;
    std::string content;  // what the target holds when expanded
  } cases[] = {
      {"a text", notes, k256MiB, TSzddResult::Expanded, texts},
      {"a program", probe, k256MiB, TSzddResult::Expanded, probeBytes},
      {"an empty file", empty, k256MiB, TSzddResult::Expanded, ""},
      {"a stated length at the limit", probe, probeSize, TSzddResult::Expanded, probeBytes},
      {"a stated length one past the limit", probe, probeSize - 1, TSzddResult::BeyondLimit, ""},
      {"a header one byte short", WithStatedLength(probe, probeSize - 1), k256MiB, TSzddResult::LongerThanStated, ""},
      {"a header stating nothing, data following", WithStatedLength(notes, 0), k256MiB,
       TSzddResult::LongerThanStated, ""},
      {"a small file expanding far beyond its header", WithStatedLength(bomb, 100), k256MiB,
       TSzddResult::LongerThanStated, ""},
      {"a header one byte long", WithStatedLength(probe, probeSize + 1), k256MiB, TSzddResult::ShorterThanStated,
       ""},
      {"a header stating gigabytes", WithStatedLength(notes, 0xFFFFFFF0u), k256MiB, TSzddResult::BeyondLimit, ""},
      {"a header stating gigabytes, no limit below", WithStatedLength(notes, 0xFFFFFFF0u), kNoLimit,
       TSzddResult::ShorterThanStated, ""},
      {"the data cut in half", probe.substr(0, probe.size() / 2), k256MiB, TSzddResult::ShorterThanStated, ""},
      {"the header cut", probe.substr(0, 10), k256MiB, TSzddResult::NotSzdd, ""},
      {"no SZDD file", "not compressed at all", k256MiB, TSzddResult::NotSzdd, ""},
  };
  const fs::path box = dir / "box";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a folder with just the packed file and the old target, so `before`
    // holds nothing from the case before it.
    fs::remove_all(box);
    WriteAll(box / "tool.ex_", c.image);
    WriteAll(box / "tool.exe", "the old program");
    const auto before = FolderOf(box);
    // Puts the header's length together from byte 13 down to byte 10. An image under 14 bytes has
    // no complete length and leaves 0, so its child may not write a single byte.
    std::uint64_t stated = 0;
    if (c.image.size() >= 14)
      for (int i = 3; i >= 0; --i) stated = (stated << 8) | static_cast<unsigned char>(c.image[10 + i]);
    // The cap is the smaller of the two bounds. For the image stating 100, writing a 101st byte
    // would come back as Unwritable and not as the expected LongerThanStated.
    const TSzddResult result = ExpandWithin(box / "tool.ex_", box / "tool.exe", c.limit, std::min(stated, c.limit));
    EXPECT_EQ(static_cast<int>(result), static_cast<int>(c.expected));
    // The expected folder is the old one with at most the target changed, so success is also
    // checked for files left behind.
    auto after = before;
    if (c.expected == TSzddResult::Expanded) after["tool.exe"] = c.content;
    // A failure leaves the folder as it was: the old target, no part file.
    EXPECT_EQ(FolderOf(box), after);
    // The result has a text for the user exactly when something went wrong.
    EXPECT_EQ(SzddResultText(c.expected).empty(), c.expected == TSzddResult::Expanded);
  }
}

TEST_F(CabinetTest, CopyWalksEntriesWithTheirFoldersAndDates) {
  WriteAll(dir / "src" / "top.txt", "top");
  WriteAll(dir / "src" / "sub" / "inner.dll", RandomBytes(40000, 5));
  // gcab runs inside the source folder so that the cabinet stores the relative names top.txt and
  // sub/inner.dll, not full paths.
  const std::string cmd = "cd '" + (dir / "src").string() + "' && gcab -c -z '" + (dir / "u.cab").string() +
                          "' top.txt sub/inner.dll > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  EXPECT_TRUE(IsCabinet(U(dir / "u.cab")));
  std::vector<String> names;
  std::vector<String> closed;
  // CabinetCopy asks the first callback where each entry should go and calls the second with the
  // path once that output is done.
  const bool ok = CabinetCopy(
      U(dir / "u.cab"),
      [&](const TCabinetEntry& e) {
        names.push_back(e.Name);
        EXPECT_NE(e.DosDate, 0);
        String rel = e.Name;
        // Entry names separate folders with a backslash: sub\inner.dll must become sub/inner.dll
        // before it can be used as a path here.
        for (auto& ch : rel)
          if (ch == u'\\') ch = u'/';
        // The callback makes the folder itself, since CabinetCopy fails when the folder of the
        // returned path doesn't exist; the last check of the next test shows this.
        fs::create_directories((dir / "out" / StringToUtf8(rel)).parent_path());
        return U(dir / "out" / StringToUtf8(rel));
      },
      [&](const TCabinetEntry&, const String& path) {
        closed.push_back(path);
        return true;
      });
  ASSERT_TRUE(ok);
  // Entries come in the order in which they were given to gcab.
  EXPECT_EQ(names, (std::vector<String>{u"top.txt", u"sub\\inner.dll"}));
  EXPECT_EQ(closed.size(), 2u);
  EXPECT_EQ(ReadAll(dir / "out" / "top.txt"), "top");
  EXPECT_EQ(ReadAll(dir / "out" / "sub" / "inner.dll"), ReadAll(dir / "src" / "sub" / "inner.dll"));
}

TEST_F(CabinetTest, CopySkipsOnEmptyPathAndFailsOnRefusalOrNoCabinet) {
  WriteAll(dir / "a.txt", "a");
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && gcab -c a.cab a.txt > /dev/null 2>&1").c_str()), 0);
  // An empty path skips the entry and is no failure. The second callback may be left out.
  EXPECT_TRUE(CabinetCopy(U(dir / "a.cab"), [](const TCabinetEntry&) { return String(); }, nullptr));
  // Here the entry is extracted, but the second callback refuses it, and that makes the whole copy
  // fail.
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
    // Prepared anew for each case, because the extraction of the previous case replaced both
    // files.
    PrepareReplacedFile(dir / "out" / "tool", c);
    PrepareReplacedFile(dir / "out" / "tool.exe", c);
    ASSERT_TRUE(CabinetCopy(U(dir / "t.cab"), [&](const TCabinetEntry&) { return U(dir / "out" / "tool"); }, nullptr));
    ASSERT_EQ(SzddExpand(U(dir / "tool.ex_"), U(dir / "out" / "tool.exe"), kNoLimit), TSzddResult::Expanded);
    EXPECT_EQ(ReadAll(dir / "out" / "tool"), "new tool");
    // Both ways of writing an output, from a cabinet and from an SZDD file, must give the same
    // permissions.
    EXPECT_EQ(FileModeOf(dir / "out" / "tool"), c.expected);
    EXPECT_EQ(FileModeOf(dir / "out" / "tool.exe"), c.expected);
  }
}

}  // namespace
