// Version records: read from a stamped program, absent from other files, and
// never misread from damaged or cut-off data.
#include "platform/os/FileVersion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/os/FileVersionRecord.h"
#include "tests/platform/os/OsTestSupport.h"

namespace fs = std::filesystem;

namespace {

const String kProbe = Utf8ToString(ORV_VERSION_PROBE);

// Asks for the size first and then reads a block of just that size. A file without a version
// record gives an empty block, which callers check or expect.
std::vector<unsigned char> ReadBlock(const String& file) {
  // Starts at 1 so that the check for 0 proves the call wrote to it.
  DWORD handle = 1;
  const DWORD size = GetFileVersionInfoSize(file.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  std::vector<unsigned char> block(size);
  if (size) {
    EXPECT_TRUE(GetFileVersionInfo(file.c_str(), 0, size, block.data()));
  }
  return block;
}

String Text(const std::vector<unsigned char>& block, const char16_t* path) {
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValue(block.data(), path, &value, &length)) return u"<none>";
  const String text(static_cast<const Char*>(value));
  EXPECT_EQ(length, text.size() + 1);
  return text;
}

std::string FileBytes(const String& file) {
  std::ifstream in(StringToUtf8(file), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FileVersion, StampedProgramCarriesItsVersion) {
  const std::vector<unsigned char> block = ReadBlock(kProbe);
  ASSERT_FALSE(block.empty());
  void* value = nullptr;
  UINT length = 0;
  // The path of a single backslash asks for the fixed part of the record; texts are found by
  // longer paths.
  ASSERT_TRUE(VerQueryValue(block.data(), u"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS >> 16, 2u);
  EXPECT_EQ(fixed->dwFileVersionMS & 0xFFFF, 5u);
  EXPECT_EQ(fixed->dwFileVersionLS >> 16, 17u);
  EXPECT_EQ(fixed->dwFileVersionLS & 0xFFFF, 300u);

  ASSERT_TRUE(VerQueryValue(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
  // The language and the code page. Written as hexadecimal digits one after the other, they form
  // the name 040704B0 under which the texts below are found.
  EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0407);
  EXPECT_EQ(static_cast<const WORD*>(value)[1], 0x04B0);

  struct Case {
    const char16_t* path;
    String text;
  };
  // Besides plain lookups, the cases cover names in other letter case, which must match, and a
  // missing name, another language and an unknown branch, which must not.
  const Case cases[] = {
      {u"\\StringFileInfo\\040704B0\\FileVersion", u"2.5.17.300"},
      {u"\\StringFileInfo\\040704b0\\fileversion", u"2.5.17.300"},
      {u"\\StringFileInfo\\040704B0\\CompanyName", u"Orvane Software"},
      {u"\\StringFileInfo\\040704B0\\FileDescription", S("Versionsprüfung")},
      {u"\\StringFileInfo\\040704B0\\OriginalFilename", u"orv_version_probe"},
      {u"\\StringFileInfo\\040704B0\\Comments", u"quote \" and backslash \\"},
      {u"\\StringFileInfo\\040704B0\\Missing", u"<none>"},
      {u"\\StringFileInfo\\040904B0\\FileVersion", u"<none>"},
      {u"\\Nonsense", u"<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(block, c.path), c.text) << StringToUtf8(c.path);

  // One byte less than the record needs must be refused with an error, not filled with a shortened
  // record.
  std::vector<unsigned char> small(block.size() - 1);
  EXPECT_FALSE(GetFileVersionInfo(kProbe.c_str(), 0, static_cast<DWORD>(small.size()), small.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(FileVersion, FilesWithoutARecordHaveNoVersion) {
  TempDir dir;
  const std::string probe = FileBytes(kProbe);
  const std::size_t at = probe.find(orv::detail::VersionMarker());
  ASSERT_NE(at, std::string::npos);
  // The damaged copies below change the record at `at`. A second marker further on could still
  // supply a sound record and make those cases meaningless.
  ASSERT_EQ(probe.find(orv::detail::VersionMarker(), at + 1), std::string::npos) << "one marker only";

  // Behind the marker come 13 fields of four bytes, the 52 bytes of the fixed part, and four bytes
  // more, so the size lies 56 bytes after the marker's end.
  const std::size_t sizeAt = at + orv::detail::kVersionMarkerSize + 13 * 4 + 4;  // the text table's size
  std::string wrongSignature = probe;
  // The exclusive or changes the byte whatever its value was, which a plain assignment would not
  // guarantee.
  wrongSignature[at + orv::detail::kVersionMarkerSize] ^= 0x55;
  std::string hugeTable = probe;
  // The size is stored lowest byte first, so this sets its top byte. The table then claims at
  // least 0x7F000000 bytes, about 2.1 billion.
  hugeTable[sizeAt + 3] = 0x7F;
  // The size says 5 and five letters follow, with no closing zero among them. The length 4 is
  // given explicitly because the string would otherwise end at the first zero byte.
  const std::string unterminated = probe.substr(0, sizeAt) + std::string("\x05\0\0\0", 4) + "abcde";

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"text", "just some text\n"},
      {"empty", ""},
      {"marker alone", orv::detail::VersionMarker()},
      {"record cut off", probe.substr(0, at + 40)},
      {"wrong signature", wrongSignature},
      {"text table too large", hugeTable},
      {"text table without its zeros", unterminated},
  };
  for (const Case& c : cases) {
    const fs::path file = dir.Path() / "file.bin";
    // The same file is overwritten for each case; opening it this way empties it first.
    std::ofstream(file, std::ios::binary) << c.bytes;
    DWORD handle = 0;
    EXPECT_EQ(GetFileVersionInfoSize(Utf8ToString(file.string()).c_str(), &handle), 0u) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND)) << c.what;
  }
  // A file that can't be found has its own error, apart from a file without a record. The handle
  // argument may be null.
  EXPECT_EQ(GetFileVersionInfoSize(u"/nonexistent/file", nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // A damaged find earlier in the file does not hide the real record after it.
  const fs::path both = dir.Path() / "both.bin";
  // The leading bytes also move the program away from the start of the file, so the record can't
  // be reached through the program's headers here.
  std::ofstream(both, std::ios::binary) << orv::detail::VersionMarker() << "garbage" << probe;
  EXPECT_EQ(Text(ReadBlock(Utf8ToString(both.string())), u"\\StringFileInfo\\040704B0\\FileVersion"), u"2.5.17.300");
}

// The record is looked up through the program's section headers; headers
// that point nowhere (a damaged or hand-made file) must neither be read past
// nor hide the record, which the search of the whole file still finds.
TEST(FileVersion, DamagedSectionHeadersFallBackToTheSearch) {
  TempDir dir;
  const std::string probe = FileBytes(kProbe);
  // 64 bytes is the size of the header of a 64-bit ELF file, so the header fields read below lie
  // within the data.
  ASSERT_GT(probe.size(), 64u);
  // The literal is split because a hexadecimal escape takes as many digits as it can: the E after
  // \x7F would become part of the number.
  ASSERT_EQ(probe.compare(0, 4, "\x7F" "ELF"), 0);
  // Takes the bytes by value and returns the changed copy, so each case starts from the undamaged
  // program. The lowest byte is written first.
  const auto put = [](std::string bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  // Reads a number stored lowest byte first by starting at its highest byte and shifting.
  const auto le = [&probe](std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(probe[at + i]);
    return v;
  };
  // The header of the section holding the record, by its offset.
  const std::uint64_t shoff = le(0x28, 8), shnum = le(0x3C, 2);
  const std::size_t recordAt = probe.find(orv::detail::VersionMarker());
  std::size_t versionHeader = 0;
  // Each section header takes 64 bytes and has the section's place in the file at 0x18. The one
  // whose place equals the marker's offset describes the record.
  for (std::uint64_t i = 0; i < shnum; ++i)
    if (le(shoff + i * 64 + 0x18, 8) == recordAt) versionHeader = shoff + i * 64;
  // Offset 0 is the start of the ELF header and never a section header, so 0 can stand for "not
  // found".
  ASSERT_NE(versionHeader, 0u);

  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each image differs from the good program in one field. The section "past the end" starts 8
  // bytes before the end of the file, so its start is valid and its length is what leads outside.
  const Case cases[] = {
      {"headers past the end", put(probe, 0x28, 0xFFFFFFFFFFFFull, 8)},
      {"names table index past the headers", put(probe, 0x3E, 0xFFFF, 2)},
      {"headers of another size", put(probe, 0x3A, 40, 2)},
      {"name past the names table", put(probe, versionHeader, 0xFFFFFFF0u, 4)},
      {"section past the end", put(probe, versionHeader + 0x18, probe.size() - 8, 8)},
      {"section points at code", put(probe, versionHeader + 0x18, 0x1000, 8)},
      {"32-bit class", put(probe, 4, 1, 1)},
  };
  for (const Case& c : cases) {
    const fs::path file = dir.Path() / "program";
    std::ofstream(file, std::ios::binary) << c.bytes;
    // Damaged headers must change nothing for the caller: the version is still found in full.
    EXPECT_EQ(Text(ReadBlock(Utf8ToString(file.string())), u"\\StringFileInfo\\040704B0\\FileVersion"), u"2.5.17.300")
        << c.what;
  }
}

}  // namespace
