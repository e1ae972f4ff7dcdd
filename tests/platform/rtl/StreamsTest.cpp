// Tests of the byte streams: seeking, exact transfers, copying, memory growth,
// file open modes and share locks.
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/rtl/Exceptions.h"

namespace {

namespace fs = std::filesystem;

// Owns one fresh directory per instance and deletes it with everything inside on destruction.
// Tests declare it before their streams, so the streams are destroyed, and their files closed,
// before the directory goes.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/orv-streams-XXXXXX";
    FPath = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(FPath); }
  // An empty name yields the directory itself, which the open-failure test uses.
  String File(const char* name) const { return Utf8ToString((FPath / name).string()); }
  std::string Path(const char* name) const { return (FPath / name).string(); }

 private:
  fs::path FPath;
};

// Reads through std::ifstream, so what a stream wrote is checked without the classes under test. A
// file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MemoryStream, SeekFromEachOrigin) {
  struct Case {
    Int64 start, offset;
    WORD origin;
    Int64 expected;
  };
  // The content is 10 bytes long, so an offset from the end is added to 10: -2 gives 8, and 4
  // gives 14, a position beyond the end that Seek accepts.
  const Case cases[] = {
      {3, 5, soFromBeginning, 5}, {3, 2, soFromCurrent, 5}, {3, -1, soFromCurrent, 2},
      {3, -2, soFromEnd, 8},      {3, 4, soFromEnd, 14},    {3, 0, soEnd, 10},
  };
  TMemoryStream s;
  s.WriteBuffer("0123456789", 10);
  for (const auto& c : cases) {
    s.SetPosition(c.start);
    EXPECT_EQ(c.expected, s.Seek(c.offset, c.origin)) << c.start << " " << c.offset << " " << c.origin;
    EXPECT_EQ(c.expected, s.GetPosition());
  }
  // Seeking to 14 has not grown the stream; only a write or SetSize does that.
  EXPECT_EQ(10, s.GetSize());
}

TEST(MemoryStream, ShortTransfersRaise) {
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  s.SetPosition(1);
  char buf[8] = {};
  EXPECT_EQ(2, s.Read(buf, 8));  // a short Read is no error
  // Two bytes remain from position 1, one fewer than ReadBuffer asks for, so the exact transfer
  // has to raise where Read merely returned 2.
  s.SetPosition(1);
  try {
    s.ReadBuffer(buf, 3);
    FAIL() << "no exception";
  } catch (const EReadError& e) {
    EXPECT_EQ(u"Stream-Lesefehler", e.Message());
  }
  // SetPosition takes a negative value without raising; the write that follows is what fails.
  s.SetPosition(-1);
  EXPECT_THROW(s.WriteBuffer("x", 1), EWriteError);
  s.ReadBuffer(buf, 0);  // nothing asked, nothing raised
}

TEST(MemoryStream, WritePastEndZeroFillsGapAndSetSizeClampsPosition) {
  TMemoryStream s;
  s.WriteBuffer("ab", 2);
  // Position 5 lies three bytes past the end, so bytes 2 to 4 become the gap, "z" lands at 5 and
  // the size becomes 6.
  s.SetPosition(5);
  s.WriteBuffer("z", 1);
  ASSERT_EQ(6, s.GetSize());
  EXPECT_EQ(0, std::memcmp(s.GetMemory(), "ab\0\0\0z", 6));
  // The write left the position at 6, beyond the new size, so it is pulled back to 3.
  s.SetSize(3);
  EXPECT_EQ(3, s.GetPosition());
  s.SetSize(0x5000);
  EXPECT_GE(s.GetCapacity(), 0x5000);
  s.Clear();
  EXPECT_EQ(0, s.GetSize());
  EXPECT_EQ(nullptr, s.GetMemory());
}

TEST(MemoryStream, LargeWritesKeepContent) {
  TMemoryStream s;
  std::string chunk(1000, 'x');
  for (int i = 0; i < 100; ++i) {
    // Block i starts at offset i * 1000 with the digit i % 10, so a block lost or shifted while
    // the memory grows shows up in the final check.
    chunk[0] = static_cast<char>('0' + i % 10);
    s.WriteBuffer(chunk.data(), static_cast<Integer>(chunk.size()));
  }
  ASSERT_EQ(100000, s.GetSize());
  for (int i = 0; i < 100; ++i) EXPECT_EQ('0' + i % 10, static_cast<const char*>(s.GetMemory())[i * 1000]);
}

TEST(Stream, CopyFrom) {
  TStringStream src(std::string_view("0123456789"));
  struct Case {
    Int64 start, count, copied;
    const char* result;
  };
  const Case cases[] = {
      {4, 3, 3, "456"},
      {4, 0, 10, "0123456789"},  // 0 copies the whole source from its start
      {0, 10, 10, "0123456789"},
  };
  for (const auto& c : cases) {
    TStringStream dst;
    src.SetPosition(c.start);
    EXPECT_EQ(c.copied, dst.CopyFrom(&src, c.count));
    EXPECT_EQ(c.result, dst.GetDataString());
  }
  TStringStream dst;
  // Only two bytes are left from position 8. A count other than 0 is a demand for exactly that
  // many bytes, so asking for 5 raises instead of copying 2.
  src.SetPosition(8);
  EXPECT_THROW(dst.CopyFrom(&src, 5), EReadError);
}

TEST(MemoryStream, LoadFromStreamStartsAtTheSourceStart) {
  TStringStream src(std::string_view("hello"));
  // The source position must be ignored: all 5 bytes arrive, not just the last two, and the target
  // is left at 0, ready for reading.
  src.SetPosition(3);
  TMemoryStream m;
  m.LoadFromStream(&src);
  EXPECT_EQ(5, m.GetSize());
  EXPECT_EQ(0, m.GetPosition());
  EXPECT_EQ(0, std::memcmp(m.GetMemory(), "hello", 5));
}

TEST(StringStream, ReadWriteAndBytes) {
  // A String is stored as code-page bytes, one each for "ü" and "ß", so positions and ReadString
  // counts are in bytes, not UTF-8 units.
  TStringStream s(S("Grüße"));
  EXPECT_EQ("Gr\xFC\xDF" "e", s.GetDataString());
  s.Seek(0, soFromEnd);
  s.WriteString("!!");
  s.SetPosition(1);
  EXPECT_EQ("r\xFC", s.ReadString(2));
  // Four bytes remain at position 3, so the request for 100 is cut to them without an error; the
  // next read, at the end, gives an empty string.
  EXPECT_EQ("\xDF" "e!!", s.ReadString(100));
  EXPECT_EQ("", s.ReadString(4));

  TBytesStream b(TBytes{1, 2, 3});
  EXPECT_EQ(3, b.GetSize());
  b.SetPosition(3);
  const std::uint8_t four = 4;
  b.WriteBuffer(&four, 1);
  EXPECT_EQ(4, b.GetSize());
  EXPECT_EQ(4, b.GetBytes()[3]);
}

TEST(FileStream, CreateWriteReopenRead) {
  TempDir dir;
  {
    // Each block closes its stream before the file is opened again, so neither share locks nor
    // pending writes affect the next step.
    TFileStream f(dir.File("a.bin"), fmCreate);
    f.WriteBuffer("old content", 11);
  }
  {
    TFileStream f(dir.File("a.bin"), fmCreate);  // create truncates
    f.WriteBuffer("new", 3);
  }
  EXPECT_EQ("new", ReadAll(dir.Path("a.bin")));
  {
    TFileStream f(dir.File("a.bin"), fmOpenReadWrite);
    EXPECT_EQ(3, f.GetSize());
    // "new" plus "er" makes "newer", and SetSize(4) cuts that to the "newe" read back below.
    f.Seek(0, soFromEnd);
    f.WriteBuffer("er", 2);
    f.SetSize(4);
    EXPECT_EQ(4, f.GetSize());
  }
  TFileStream f(dir.File("a.bin"), fmOpenRead);
  char buf[4];
  f.ReadBuffer(buf, 4);
  EXPECT_EQ(0, std::memcmp(buf, "newe", 4));
  EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);  // opened for reading only
}

TEST(FileStream, OpenAndCreateFailuresNameTheFile) {
  TempDir dir;
  try {
    TFileStream f(dir.File("missing.txt"), fmOpenRead);
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_NE(String::npos, e.Message().find(S("Datei ") + dir.File("missing.txt") + S(" kann nicht geöffnet werden")));
  }
  try {
    TFileStream f(dir.File("no/such/folder.txt"), fmCreate);
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_NE(String::npos, e.Message().find(u"kann nicht erstellt werden"));
  }
  // POSIX lets a directory be opened for reading, so a successful open call alone is not enough;
  // the stream has to refuse the folder itself.
  EXPECT_THROW(TFileStream(dir.File(""), fmOpenRead), EFOpenError);  // the folder itself
}

TEST(FileStream, ShareModes) {
  struct Case {
    WORD first, second;
    bool secondOpens;
  };
  const Case cases[] = {
      {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyWrite, fmCreate, false},
      {fmOpenReadWrite | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
      {fmCreate | fmShareExclusive, fmOpenRead, false},
  };
  TempDir dir;
  const String name = dir.File("shared.txt");
  for (const auto& c : cases) {
    {
      // Every round starts from a 4-byte file, closed again before the first stream under test
      // opens it.
      TFileStream init(name, fmCreate);
      init.WriteBuffer("keep", 4);
    }
    // Stays open for the rest of the round. Both streams live in one process, so the lock must
    // belong to the open file: classic fcntl locks belong to the process and would let the second
    // stream in.
    TFileStream first(name, c.first);
    if (c.secondOpens) {
      EXPECT_NO_THROW(TFileStream(name, c.second)) << std::hex << c.first << " " << c.second;
    } else {
      EXPECT_THROW(TFileStream(name, c.second), EStreamError) << std::hex << c.first << " " << c.second;
      // A refused create must not have truncated the file.
      if ((c.first & 0xFF00) != fmCreate) {
        EXPECT_EQ(4, first.GetSize());
      }
    }
  }
}

TEST(FileStream, CreateRightsAndMemorySaveLoad) {
  TempDir dir;
  TMemoryStream m;
  m.WriteBuffer("payload", 7);
  m.SetPosition(3);
  m.SaveToFile(dir.File("m.bin"));  // the whole content, whatever the position
  EXPECT_EQ("payload", ReadAll(dir.Path("m.bin")));
  TMemoryStream back;
  back.LoadFromFile(dir.File("m.bin"));
  EXPECT_EQ(7, back.GetSize());

  { TFileStream f(dir.File("private"), fmCreate, 0600); }
  // The mask drops the file-type bits, leaving only the permissions to compare with the rights
  // passed to the constructor.
  struct stat st{};
  ASSERT_EQ(0, stat(dir.Path("private").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

// The test owns both descriptors and closes them itself at the end. Four bytes fit in the pipe's
// buffer, so writing before anyone reads does not block.
TEST(HandleStream, DoesNotCloseTheHandle) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  {
    THandleStream w(fds[1]);
    w.WriteBuffer("ping", 4);
  }
  THandleStream r(fds[0]);
  char buf[4];
  r.ReadBuffer(buf, 4);
  EXPECT_EQ(0, std::memcmp(buf, "ping", 4));
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
