// Date, time and number text scanning.
#include "keyflow/common/KFDateScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/support/Services.h"

namespace {

// Checks the scanning of dates, times and numbers typed as text, under German and US English
// settings. The fixtures put the settings in place before a test body runs, because the scanners
// take field order, month names, decimal mark and AM/PM marks from them. Most tests walk a table
// of texts with the expected verdict and value. The last one compares random dates with the
// answers of a Python process.
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

class KFDateScan : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every body starts from fresh German settings,
  // whatever an earlier test changed.
  TFormatSettingsGuard FGuard{TFormatSettings::German()};
};

class KFDateScanEnglish : public ::testing::Test {
 protected:
  TFormatSettingsGuard FGuard{TFormatSettings::EnglishUS()};
};

// The fields y, m and d are read only when valid is true; refused rows fill them with zeros.
struct DateCase {
  const char* text;
  bool valid;
  int y, m, d;
};

// Two-digit years from 50 on fall in the 1900s and those below in the 2000s: 50 gives 1950, 49
// gives 2049. The pivot goes by the value and not by the digits typed, so 0049 becomes 2049 as
// well. Month names count in any case, and blanks around the parts are skipped.
TEST_F(KFDateScan, GermanDatesWithPivot1950) {
  const DateCase cases[] = {
      {"31.12.49", true, 2049, 12, 31},     {"1.1.50", true, 1950, 1, 1},      {"29.2.2001", false, 0, 0, 0},
      {"29.2.2004", true, 2004, 2, 29},     {"1.1.0049", true, 2049, 1, 1},    {"12.jan.2003", true, 2003, 1, 12},
      {"12.MRZ.2003", true, 2003, 3, 12},   {" 3 . 4 . 2010  ", true, 2010, 4, 3}, {"3.4.", false, 0, 0, 0},
      {"3.13.2010", false, 0, 0, 0},        {"0.1.2010", false, 0, 0, 0},      {"a.b.c", false, 0, 0, 0},
      {"1.1.99999", false, 0, 0, 0},  // four digits taken, the fifth is left over
  };
  for (const auto& c : cases) {
    const String text = S(c.text);
    TDateTime date = -1;
    const bool whole = IsValidDateText(text);
    EXPECT_EQ(whole, c.valid) << c.text;
    if (c.valid) {
      // A failed scan ends the test here, so the comparison below never reads a date that was not
      // scanned.
      ASSERT_TRUE(kfScanDateText(text, date)) << c.text;
      EXPECT_EQ(date, D(c.y, c.m, c.d)) << c.text;
    }
  }
}

// The epoch is the first year of the hundred-year window: with 1930, the year 30 stays 1930 and 29
// moves on to 2029.
TEST_F(KFDateScan, CallerPivotAndMissingYear) {
  TDateTime date;
  ASSERT_TRUE(kfScanDateTextEpoch(u"1.1.30", date, 1930));
  EXPECT_EQ(date, D(1930, 1, 1));
  ASSERT_TRUE(kfScanDateTextEpoch(u"1.1.29", date, 1930));
  EXPECT_EQ(date, D(2029, 1, 1));

  // A date without a year takes the current one, so the clock is held in 2026 to keep the result
  // fixed. Note that 15.3 is accepted, while 3.4. with its closing separator is refused in the
  // table above.
  TManualClock clock(EncodeDateTime(2026, 6, 1, 12, 0, 0, 0));
  TClockGuard guard(clock);
  ASSERT_TRUE(kfScanDateText(u"15.3", date));
  EXPECT_EQ(date, D(2026, 3, 15));
}

// kfScanDateText is content with a date at the start of the text, whereas the IsValid functions
// want the whole text used up, trailing blanks aside. The value functions differ too: leftover
// text turns a date with time into 0, but a plain date keeps its value.
TEST_F(KFDateScan, TrailingTextAndDateTimes) {
  TDateTime date;
  EXPECT_TRUE(kfScanDateText(u"1.2.2003 xyz", date));
  EXPECT_FALSE(IsValidDateText(u"1.2.2003 xyz"));
  EXPECT_TRUE(IsValidDateText(u"1.2.2003   "));
  EXPECT_FALSE(IsValidDateTimeText(u"1.2.2003"));
  EXPECT_TRUE(IsValidDateTimeText(u"1.2.2003 10:20:30"));
  // A TDateTime counts days, with the time as the fraction, so date and time can simply be added;
  // 10:20 is 620 of 1440 minutes, about 0.4306.
  EXPECT_DOUBLE_EQ(kfDateTimeTextToValue(u"1.2.2003 10:20"), D(2003, 2, 1) + EncodeTime(10, 20, 0, 0));
  EXPECT_EQ(kfDateTimeTextToValue(u"1.2.2003 10:20 x"), 0);
  EXPECT_EQ(kfDateTextToValue(u"1.2.2003 junk"), D(2003, 2, 1));
  EXPECT_EQ(kfDateTextToValue(u"junk"), 0);
}

struct TimeCase {
  const char* text;
  bool valid;
  int h, n, s;
};

// With an AM or PM mark the hour must lie between 1 and 12: 12 AM becomes 0, 12 PM stays 12, and 1
// PM becomes 13. A month name is read as its number even in the minute's place, so 12:jan is
// 12:01. Refused texts have the value 0, the same as midnight, so only IsValidTimeText tells the
// two apart.
TEST_F(KFDateScan, Times) {
  const TimeCase cases[] = {
      {"12:30 PM", true, 12, 30, 0}, {"12:30 am", true, 0, 30, 0}, {"1:05:09pm", true, 13, 5, 9},
      {"13:30 PM", false, 0, 0, 0},  {"0:30 AM", false, 0, 0, 0},  {"10:05:", false, 0, 0, 0},
      {"23:59:59", true, 23, 59, 59}, {"24:00", false, 0, 0, 0},   {"12:jan", true, 12, 1, 0},
      {"10:60", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidTimeText(S(c.text)), c.valid) << c.text;
    if (c.valid) EXPECT_DOUBLE_EQ(kfTimeTextToValue(S(c.text)), EncodeTime(c.h, c.n, c.s, 0)) << c.text;
    else EXPECT_EQ(kfTimeTextToValue(S(c.text)), 0) << c.text;
  }
}

TEST_F(KFDateScanEnglish, MonthFirstOrderAndLocaleDesignators) {
  TDateTime date;
  ASSERT_TRUE(kfScanDateText(u"12/31/49", date));
  EXPECT_EQ(date, D(2049, 12, 31));
  // The first field is the month here, and 31 is not swapped into the day's place.
  EXPECT_FALSE(IsValidDateText(u"31/12/2049"));
  ASSERT_TRUE(kfScanDateText(u"Feb/3/2004", date));
  EXPECT_EQ(date, D(2004, 2, 3));
  // The mark is looked up in the global settings at the time of the scan, so a change made after
  // the fixture was built takes effect at once.
  FormatSettings.TimePMString = u"nachm.";
  EXPECT_DOUBLE_EQ(kfTimeTextToValue(u"3:00 nachm."), EncodeTime(15, 0, 0, 0));
}

TEST(KFDateScanOrder, DateOrderFromFormat) {
  EXPECT_EQ(kfGetDateOrder(u"dd.MM.yyyy"), kfdoDMY);
  EXPECT_EQ(kfGetDateOrder(u"M/d/yy"), kfdoMDY);
  EXPECT_EQ(kfGetDateOrder(u"yyyy-mm-dd"), kfdoYMD);
  // A format without any date letter falls back to month, day, year.
  EXPECT_EQ(kfGetDateOrder(u"---"), kfdoMDY);
}

TEST(KFDateScanOrder, EncodeAndDaysInMonth) {
  TDateTime d;
  EXPECT_TRUE(kfEncodeDate(1899, 12, 30, d));
  // 30 December 1899 is day zero of the serial count, so a result of 0 can be a real date; the
  // return value is what tells success.
  EXPECT_EQ(d, 0);
  EXPECT_TRUE(kfEncodeDate(9999, 12, 31, d));
  EXPECT_EQ(d, EncodeDate(9999, 12, 31));
  EXPECT_FALSE(kfEncodeDate(0, 1, 1, d));
  // 1900 is divisible by 100 but not by 400 and so has no 29 February, while 2000 has one.
  EXPECT_FALSE(kfEncodeDate(1900, 2, 29, d));
  EXPECT_TRUE(kfEncodeDate(2000, 2, 29, d));
  EXPECT_FALSE(kfEncodeTime(23, 59, 59, 1000, d));
  // The day steps wrap round inside the month and leave month and year alone: after 28 February
  // 2001 comes 1, and before 1 February 2004 comes 29.
  EXPECT_EQ(kfNextDayInMonth(2001, 2, 28), 1);
  EXPECT_EQ(kfNextDayInMonth(2004, 2, 28), 29);
  EXPECT_EQ(kfPriorDayInMonth(2004, 2, 1), 29);
}

TEST_F(KFDateScan, IntegerAndFloatText) {
  // Empty text counts as valid, for integers as for floats. A sign needs a digit after it and may
  // stand only once, in front.
  const std::pair<const char*, bool> ints[] = {{"-5", true}, {"-", false}, {"5-", false}, {"--5", false},
                                               {"", true},   {"007", true}, {"1 2", false}};
  for (const auto& [t, ok] : ints) EXPECT_EQ(kfIsValidIntegerText(S(t)), ok) << t;
  EXPECT_TRUE(kfIsValidFloatText(u""));
  EXPECT_TRUE(kfIsValidFloatText(u"1,5"));
  EXPECT_FALSE(kfIsValidFloatText(u"1x"));
}

// The format decides how a negative number looks: brackets or a trailing minus are understood
// because its second section has them. Fixed text of the format, such as the euro sign, is dropped
// before the number is read.
TEST_F(KFDateScan, DisplayTextToFloat) {
  struct Case {
    const char* text;
    const char* format;
    bool ok;
    double value;
  } cases[] = {
      {"(1.234,50)", "#,##0.00;(#,##0.00)", true, -1234.5},
      {"1.234,50", "#,##0.00;(#,##0.00)", true, 1234.5},
      {"1.234,50 €", "#,##0.00 €", true, 1234.5},
      {"123-", "0;0-", true, -123},
      {"-12,5", "", true, -12.5},
      {"1,5E+3", "", true, 1500},
      {"abc", "", false, 0},
      {"", "", true, 0},
  };
  for (const auto& c : cases) {
    // Starting from 99 shows that the value is written in every case: refused text such as abc
    // sets it to 0 as well.
    double v = 99;
    EXPECT_EQ(kfDisplayTextToFloat(S(c.text), v, S(c.format)), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
}

TEST_F(KFDateScan, PartAtCaretAndSelection) {
  const String text = u"01.02.2003 10:00:00";
  // Both ends of a span belong to the part, since a caret stands between characters: position 2,
  // just behind the day, is still the day, and 3 is the month. Together the spans cover every
  // position from 0 to 19.
  struct Span {
    int from, to;
    TkfDateTimePart part;
  } spans[] = {{0, 2, kfdtpDay},   {3, 5, kfdtpMonth},     {6, 10, kfdtpYear},
               {11, 13, kfdtpHour}, {14, 16, kfdtpMinute}, {17, 19, kfdtpSecond}};
  for (const auto& s : spans)
    for (int caret = s.from; caret <= s.to; ++caret)
      EXPECT_EQ(kfDateTimePartAtCaret(caret, text, false), s.part) << caret;

  const String ampm = u"10:00:00 PM";
  EXPECT_EQ(kfTimePartAtCaret(0, ampm), kfdtpHour);
  EXPECT_EQ(kfTimePartAtCaret(4, ampm), kfdtpMinute);
  EXPECT_EQ(kfTimePartAtCaret(8, ampm), kfdtpSecond);
  EXPECT_EQ(kfTimePartAtCaret(10, ampm), kfdtpAMPM);

  struct Sel {
    TkfDateTimePart part;
    int start, length;
  } sels[] = {{kfdtpDay, 0, 2},  {kfdtpMonth, 3, 2},  {kfdtpYear, 6, 4},
              {kfdtpHour, 11, 2}, {kfdtpMinute, 14, 2}, {kfdtpSecond, 17, 2}};
  for (const auto& s : sels) {
    int start = -1, length = -1;
    kfDateTimePartRange(s.part, text, false, start, length);
    EXPECT_EQ(start, s.start) << int(s.part);
    EXPECT_EQ(length, s.length) << int(s.part);
  }
  int start, length;
  kfDateTimePartRange(kfdtpAMPM, ampm, true, start, length);
  EXPECT_EQ(start, 9);
  EXPECT_EQ(length, 2);
  // When the text has no such part, the range comes back as 0 and 0, an empty selection at the
  // start.
  kfDateTimePartRange(kfdtpHour, u"no date", false, start, length);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, 0);
}

// Four-digit dates in both locales, checked against Python's calendar: the
// serial day number it computes for the same text, or its refusal.
TEST(KFDateScanPython, AgreesWithPythonDatetime) {
  if (std::system("python3 -c 'import datetime' >/dev/null 2>&1") != 0) ORV_SKIP_WITHOUT_TOOL() << "python3 missing";
  // The fixed seed gives the same 400 dates on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  struct Item {
    std::string text;
    bool german;
  };
  std::vector<Item> items;
  for (int i = 0; i < 400; ++i) {
    // Years run from 100 to 9999, which keeps clear of the two-digit pivot. Days go up to 31 in
    // every month, so that some dates, such as 31 April, do not exist and the refusals are
    // compared too.
    const int y = 100 + static_cast<int>(rng() % 9900), m = 1 + static_cast<int>(rng() % 12),
              d = 1 + static_cast<int>(rng() % 31);
    char buf[64];
    if (i % 2) std::snprintf(buf, sizeof buf, "%d.%d.%04d", d, m, y);
    else std::snprintf(buf, sizeof buf, "%d/%d/%04d", m, d, y);
    items.push_back({buf, i % 2 == 1});
  }
  char inName[] = "/tmp/kfdatesXXXXXX";
  const int fd = mkstemp(inName);
  ASSERT_GE(fd, 0);
  // mkstemp has created the file and put its name into inName; the descriptor is not needed, as
  // the stream below opens the file by name.
  close(fd);
  {
    // The inner block closes the stream, and so flushes it, before Python opens the file.
    std::ofstream in(inName);
    for (const auto& it : items) in << (it.german ? "G " : "E ") << it.text << "\n";
  }
  // The script prints one line for each input line, either the days since 30 December 1899 or x,
  // so answers and items pair up by position.
  const std::string script =
      "import sys,datetime\n"
      "base=datetime.date(1899,12,30)\n"
      "for line in open(sys.argv[1]):\n"
      "  k,t=line.split()\n"
      "  f='%d.%m.%Y' if k=='G' else '%m/%d/%Y'\n"
      "  try: print((datetime.datetime.strptime(t,f).date()-base).days)\n"
      "  except ValueError: print('x')\n";
  std::string quoted;
  // The script goes to the shell in single quotes, so each quote inside it closes the string, adds
  // an escaped quote and opens the string again.
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  FILE* p = popen(("python3 -c '" + quoted + "' " + inName).c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  std::remove(inName);
  std::istringstream lines(out);
  for (const auto& it : items) {
    std::string expected;
    ASSERT_TRUE(std::getline(lines, expected));
    TFormatSettingsGuard guard(it.german ? TFormatSettings::German() : TFormatSettings::EnglishUS());
    TDateTime date = 0;
    // Both calls are needed: the first makes sure that nothing is left over, the second delivers
    // the date.
    const bool ok = IsValidDateText(S(it.text)) && kfScanDateText(S(it.text), date);
    if (expected == "x") {
      EXPECT_FALSE(ok) << it.text;
    } else {
      ASSERT_TRUE(ok) << it.text;
      // A date without a time is a whole number, also when it is negative for days before the
      // base, so the cast loses nothing.
      EXPECT_EQ(static_cast<long>(date), std::stol(expected)) << it.text;
    }
  }
}

}  // namespace
