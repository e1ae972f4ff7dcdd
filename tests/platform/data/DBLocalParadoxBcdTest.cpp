// BCD numbers of Paradox tables pxlib wrote, of no places and of four:
// every value keeps its digits as pxlib reads them while another field of
// its record changes, and a value the engine stores reads in pxlib as it was
// given, the fields beside it unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/rtl/Lists.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "tests/platform/data/DataTestSupport.h"
#include "tests/support/RunCommand.h"

namespace {

namespace fs = std::filesystem;

class ParadoxBcdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = fs::path(testing::TempDir()) / ("orv_pxbcd_" + std::to_string(getpid()));
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  void TearDown() override {
    FOpen.Close();
    fs::remove_all(FDir);
  }
  // The table's records as pxlib reads them, one line each.
  std::string PxlibRows() {
    std::string output;
    EXPECT_TRUE(RunCommand("'" ORV_PXTABLE "' read '" + (FDir / "bcd.db").string() + "'", output)) << output;
    return output;
  }
  TTable& Open() { return FOpen.Open(FDir.string(), u"PARADOX", u"bcd"); }
  fs::path FDir;
  orv::test::TOpenLocalTable FOpen;
};

TEST_F(ParadoxBcdTest, EveryValueKeepsItsDigitsThroughEveryPost) {
  // pxlib's writer takes a number with its point.
  std::string output;
  ASSERT_TRUE(RunCommand("printf 'eins\\t7.\\t7.5\\nzwei\\t1000000.\\t1000000.1234\\ndrei\\t42.\\t-42.0001\\n"
                         "vier\\t-12345678901234567890123456789012.\\t1234567890123456789012345678.9999\\n"
                         "fuenf\\t\\t\\nsechs\\t0.\\t-0.5\\n' | '" ORV_PXTABLE "' write '" +
                             (FDir / "bcd.db").string() + "' 1252 0 NAME:A:10 N0:#:17:0 N4:#:17:4",
                         output))
      << output;
  const std::string original = PxlibRows();
  ASSERT_EQ(original,
            "NAME\tN0\tN4\neins\t7.\t7.5000\nzwei\t1000000.\t1000000.1234\ndrei\t42.\t-42.0001\n"
            "vier\t-12345678901234567890123456789012.\t1234567890123456789012345678.9999\nfuenf\t\t\nsechs\t0.\t-0.5000\n");
  TTable& t = Open();
  EXPECT_EQ(t.FieldByName(u"N0")->GetAsString(), u"7");
  // Another field of the first record changes: every number stays.
  t.Edit();
  t.FieldByName(u"NAME")->SetAsString(u"one");
  t.Post();
  std::string expected = original;
  expected.replace(expected.find("eins"), 4, "one");
  EXPECT_EQ(PxlibRows(), expected);

  // A value stored in the third record, and how pxlib reads that record then.
  const Char point = FormatSettings.DecimalSeparator;
  const struct {
    const char16_t* Field;
    const char16_t* Value;
    const char* Read;
  } cases[] = {
      {u"N0", u"42", "drei\t42.\t-42.0001"},
      {u"N0", u"1000000", "drei\t1000000.\t-42.0001"},
      {u"N0", u"-7", "drei\t-7.\t-42.0001"},
      {u"N0", u"0", "drei\t0.\t-42.0001"},
      {u"N0", u"2.5", "drei\t3.\t-42.0001"},
      {u"N0", u"99999999999999999999999999999999", "drei\t99999999999999999999999999999999.\t-42.0001"},
      {u"N0", u"-10000000000000000000000000000000", "drei\t-10000000000000000000000000000000.\t-42.0001"},
      {u"N4", u"42", "drei\t-10000000000000000000000000000000.\t42.0000"},
      {u"N4", u"1000000", "drei\t-10000000000000000000000000000000.\t1000000.0000"},
      {u"N4", u"-0.00005", "drei\t-10000000000000000000000000000000.\t-0.0001"},
      {u"N4", u"0.5", "drei\t-10000000000000000000000000000000.\t0.5000"},
      {u"N4", u"-9999999999999999999999999999.9999", "drei\t-10000000000000000000000000000000.\t-9999999999999999999999999999.9999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(String(c.Field)) + " = " + StringToUtf8(String(c.Value)));
    ASSERT_TRUE(t.Locate(u"NAME", TDataValue(u"drei")));
    t.Edit();
    t.FieldByName(c.Field)->SetAsString(DecimalWithSeparator(c.Value, point));
    t.Post();
    const std::size_t at = expected.find("drei\t");
    expected.replace(at, expected.find('\n', at) - at, c.Read);
    EXPECT_EQ(PxlibRows(), expected);
  }
  // Read again from the file, the engine shows every digit.
  t.Close();
  t.Open();
  ASSERT_TRUE(t.Locate(u"NAME", TDataValue(u"vier")));
  EXPECT_EQ(t.FieldByName(u"N0")->GetAsString(), u"-12345678901234567890123456789012");
  EXPECT_EQ(t.FieldByName(u"N4")->GetAsString(), DecimalWithSeparator(u"1234567890123456789012345678.9999", point));
}

}  // namespace
