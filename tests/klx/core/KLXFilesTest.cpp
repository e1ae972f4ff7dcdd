// The KLX file stream, its open modes and the file-size query.
#include "klx/core/KLXFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/rtl/Exceptions.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory that is removed afterwards. The process id in its name keeps
// test processes running at the same time apart.
class KLXFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("klxfiles-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  String Name(const char* leaf) const { return Utf8ToString((dir / leaf).string()); }
  fs::path dir;
};

TEST_F(KLXFilesTest, CreateWriteReopenRead) {
  {
    // The inner block closes the stream, so the size queries and the second open below meet a
    // finished file.
    TKLXFileStream s(Name("a.bin"), fmCreate);
    s.WriteBuffer("hello", 5);
  }
  EXPECT_EQ(KLXFileSize(Name("a.bin")), 5);
  // A mask is accepted too and gives the size of the matching file, here the single .bin file in
  // the directory.
  EXPECT_EQ(KLXFileSize(Name("*.bin")), 5);
  EXPECT_EQ(KLXFileSize(Name("missing")), -1);
  // A directory is answered like a missing file, with -1 and not with a size of 0.
  EXPECT_EQ(KLXFileSize(Utf8ToString(dir.string())), -1);
  TKLXFileStream r(Name("a.bin"), fmOpenRead | fmShareDenyWrite);
  // Five bytes are read into six zeroed ones, so the last stays as the terminator that the string
  // comparison needs.
  char buf[6] = {};
  EXPECT_EQ(r.Read(buf, 5), 5);
  EXPECT_STREQ(buf, "hello");
}

TEST_F(KLXFilesTest, OpenModes) {
  { TKLXFileStream s(Name("b"), fmCreate); }
  // Invalid access or sharing values fail without touching the file.
  EXPECT_EQ(KLXFileOpenW(Name("b"), 3), -1);
  EXPECT_EQ(KLXFileOpenW(Name("b"), 0x50), -1);
  EXPECT_THROW(TKLXFileStream(Name("nope"), fmOpenRead), EFOpenError);
  EXPECT_THROW(TKLXFileStream(Name("no/such/dir"), fmCreate), EFCreateError);
  // An unshared open keeps a second open out.
  TKLXFileStream first(Name("b"), fmOpenReadWrite | fmShareExclusive);
  // The first stream has to stay open up to here, since its lock is what makes this open fail.
  EXPECT_THROW(TKLXFileStream(Name("b"), fmOpenRead | fmShareExclusive), EFOpenError);
  try {
    TKLXFileStream(Name("nope"), fmOpenRead);
  } catch (const EFOpenError& e) {
    // The message must name the file that could not be opened.
    EXPECT_NE(e.Message().find(Name("nope")), String::npos);
  }
}

TEST_F(KLXFilesTest, RefusedCreateLeavesTheFileAlone) {
  {
    TKLXFileStream s(Name("held"), fmCreate);
    s.WriteBuffer("kept", 4);
  }
  // The holder stays open through both attempts to create the file. The size of 4 at the end shows
  // that a refused create does not cut the file to nothing first.
  TKLXFileStream holder(Name("held"), fmOpenRead | fmShareExclusive);
  EXPECT_EQ(KLXFileCreateW(Name("held")), -1);
  EXPECT_THROW(TKLXFileStream(Name("held"), fmCreate), EFCreateError);
  EXPECT_EQ(KLXFileSize(Name("held")), 4);
}

}  // namespace
