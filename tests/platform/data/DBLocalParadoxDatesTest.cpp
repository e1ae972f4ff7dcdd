// Dates, times and timestamps of Paradox tables written by a pxlib program,
// read as the local database reads them: the first and last day of the years
// 1 to 9999 hold, a number beyond them (a damaged field) reads as blank,
// never as a year of five or more digits or a number that does not fit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/RunCommand.h"

namespace {

namespace fs = std::filesystem;

TEST(ParadoxDates, DaysAndMillisecondsBeyondTheCalendarReadAsBlank) {
  struct Case {
    const char* date;       // as the tool writes it (yyyy-mm-dd)
    const char* time;       // milliseconds of the day
    const char* timestamp;  // milliseconds since day 0
    const char* expected;   // the three values read, "-" for blank
  } cases[] = {
      {"0001-01-01", "0", "86400000", "0001-01-01|00:00:00|0001-01-01 00:00:00"},
      {"9999-12-31", "86399000", "315537983999000", "9999-12-31|23:59:59|9999-12-31 23:59:59"},
      {"2024-02-29", "45296000", "63844848000000", "2024-02-29|12:34:56|2024-02-29 00:00:00"},
      // The day after the last, and a year of seven digits.
      {"10000-01-01", "86400001", "315537984000000", "-|-|-"},
      {"1000000-01-01", "-1", "3.1e81", "-|-|-"},
      {"", "2147483647", "-86400000", "-|-|-"},
      {"", "", "nan", "-|-|-"},
  };
  const fs::path dir = fs::path(testing::TempDir()) / ("orv_pxdates_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "dates.db").string();
  std::string rows;
  for (const auto& c : cases) rows += std::string(c.date) + "\\t" + c.time + "\\t" + c.timestamp + "\\n";
  std::string output;
  ASSERT_TRUE(RunCommand("rm -f '" + file + "' && printf '" + rows + "' | '" ORV_PXTABLE "' write '" + file +
                             "' 1252 0 D:D:4 T:T:4 TS:@:8",
                         output))
      << output;

  TLocalTable table;
  ReadParadoxFile(Utf8ToString(file), table);
  ASSERT_EQ(std::size(cases), table.Rows.size());
  for (std::size_t i = 0; i < table.Rows.size(); ++i) {
    std::string read;
    for (const TDataValue& v : table.Rows[i].second) {
      if (!read.empty()) read += "|";
      read += v.IsNull() ? std::string("-") : v.IsString() ? StringToUtf8(v.Str()) : std::string("(not a text)");
    }
    EXPECT_EQ(cases[i].expected, read) << "row " << i + 1 << ": " << cases[i].date << ", " << cases[i].time << ", "
                                       << cases[i].timestamp;
  }
  fs::remove_all(dir);
}

}  // namespace
