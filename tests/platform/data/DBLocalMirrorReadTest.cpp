// A dBASE table's first reading into the mirror takes its texts, dates and
// numbers by a way of its own: it must store what the general reading of a
// record gives, and hash each record as its values hash, or a later change of
// another program would not find the records' rows again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/data/DBLocalConnection.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

struct TMirrorReadField {
  const char* Name;
  char Type;
  int Length;
  int Decimals;
};

// A dBASE III table of code page 1252 (language driver 0x03) with these fields and records (each field's bytes as given).
std::string MirrorReadTable(const std::vector<TMirrorReadField>& fields, const std::vector<std::vector<std::string>>& records) {
  int recordLength = 1;
  for (const TMirrorReadField& f : fields) recordLength += f.Length;
  const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
  std::string file(32, '\0');
  file[0] = 0x03;
  const auto put16 = [&](std::size_t at, int v) {
    file[at] = static_cast<char>(v & 0xFF);
    file[at + 1] = static_cast<char>(v >> 8);
  };
  const std::uint32_t count = static_cast<std::uint32_t>(records.size());
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<char>(count >> (8 * i));
  put16(8, headerLength);
  put16(10, recordLength);
  file[29] = 0x03;
  for (const TMirrorReadField& f : fields) {
    std::string d(32, '\0');
    d.replace(0, std::string(f.Name).size(), f.Name);
    d[11] = f.Type;
    d[16] = static_cast<char>(f.Length);
    d[17] = static_cast<char>(f.Decimals);
    file += d;
  }
  file += '\x0D';
  for (const std::vector<std::string>& r : records) {
    file += ' ';
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string cell = r[i];
      cell.resize(static_cast<std::size_t>(fields[i].Length), ' ');
      file += cell;
    }
  }
  file += '\x1A';
  return file;
}

class LocalMirrorReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() / ("orv_mirror_read_" + std::to_string(::getpid()));
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  String Write(const std::string& bytes) {
    const std::filesystem::path p = FDir / "t.dbf";
    std::ofstream(p, std::ios::binary) << bytes;
    return Utf8ToString(p.string());
  }
  std::filesystem::path FDir;
};

TEST_F(LocalMirrorReadTest, RecordsReadForTheMirrorHoldAndHashTheirValuesAsRead) {
  const std::vector<TMirrorReadField> fields = {
      {"NAME", 'C', 12, 0}, {"AMOUNT", 'N', 14, 2}, {"COUNT", 'N', 20, 0}, {"SINCE", 'D', 8, 0}};
  // Texts with letters beyond ASCII, bytes code page 1252 leaves undefined,
  // zeros after and within them; numbers the quick reading takes and those
  // it leaves to the general one; dates that are days and those that are not.
  const std::vector<std::vector<std::string>> records = {
      {"M\xFC" "ller", "       12.50", "42", "20240229"},
      {"\x80 \x81\x8D\x9F", "       -0.00", "-17", "20230229"},
      {std::string("a\0b", 3) + std::string(3, '\0'), "  .5", "123456789012345", "2024 101"},
      {"", "5.", "1234567890123456789", ""},
      {"x", "123456789012.345", "12.5", "00000000"},
      {"y", "1e5", "", "19991231"},
      {"z", "1234567890123456", "  7  ", "abcdefgh"},
      {"w", "-", "+3", "99991231"},
      {"v", "1.2.3", "0012", "  "},
  };
  TLocalTable table;
  const TDbfFileRecords file(Write(MirrorReadTable(fields, records)), table);
  ASSERT_EQ(table.FileRecords, records.size());
  TDbfFileRecords::TMirrorRow row;
  for (std::uint32_t recno = 1; recno <= table.FileRecords; ++recno) {
    SCOPED_TRACE("record " + std::to_string(recno));
    std::vector<TDataValue> values;
    file.Read(recno, values);
    file.ReadForMirror(recno, row);
    ASSERT_EQ(row.AsText.size(), values.size());
    dblocal::TValuesHash hash;
    for (std::size_t i = 0; i < values.size(); ++i) {
      SCOPED_TRACE("field " + std::to_string(i));
      if (row.AsText[i]) {
        ASSERT_TRUE(values[i].IsString());
        EXPECT_EQ(row.Texts[i], StringToUtf8(values[i].Str()));
        EXPECT_EQ(String(row.Units, row.UnitsAt[i].first, row.UnitsAt[i].second), values[i].Str());
        hash.AddText(row.Units.data() + row.UnitsAt[i].first, row.UnitsAt[i].second);
      } else {
        EXPECT_EQ(row.Values[i], values[i]);
        hash.Add(row.Values[i]);
      }
    }
    EXPECT_EQ(hash.Value(), dblocal::HashValues(values));
  }
}

TEST_F(LocalMirrorReadTest, NumbersWithPlacesReadAsTheNearestDouble) {
  // The digits as strtod reads them, whichever way the reading takes.
  const char* const numbers[] = {"0.1",     "12.34",  "-12.34", "9999999999.99",    "0.07",
                                 "123.456", "1.005",  "-0.001", "99999999999.999",  "0.30",
                                 "  .25",   "-5.",    "1e3",    "1234567890.12345", "12345678901.2345"};
  std::vector<std::vector<std::string>> records;
  for (const char* n : numbers) records.push_back({n});
  TLocalTable table;
  const TDbfFileRecords file(Write(MirrorReadTable({{"AMOUNT", 'N', 16, 5}}, records)), table);
  for (std::uint32_t recno = 1; recno <= table.FileRecords; ++recno) {
    const std::string text = numbers[recno - 1];
    SCOPED_TRACE(text);
    std::vector<TDataValue> values;
    file.Read(recno, values);
    const double expected = std::strtod(text.c_str(), nullptr);
    ASSERT_TRUE(values[0].IsFloat() || values[0].IsInt());
    EXPECT_EQ(values[0].ToFloat(), expected);
  }
}

}  // namespace
