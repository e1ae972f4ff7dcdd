// The date format: display and edit texts, reading dates with numbers,
// names and two-digit years, the fields of an edited text, and the calendar
// checked against Python's datetime from 1900 to 2100.
#include "klx/edits/KLXDateFormat.h"

#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/klx/edits/KLXPythonSupport.h"
#include "tests/support/Services.h"

namespace {

// Checks one date format object against fixed tables and against Python's calendar, under a clock
// held at one day and German names and separators. A test picks a format through Use, then turns
// dates into text and text into dates with the same F, so a format or year delta set earlier stays
// in force until it is changed. Each test gets a fresh fixture, so nothing carries over between
// tests.
class KLXDateFormatTest : public ::testing::Test {
 protected:
  // 12 December 2026.
  TManualClock FClock{EncodeDate(2026, 12, 12)};
  TClockGuard FClockGuard{FClock};
  TFormatSettingsGuard FGerman{TFormatSettings::German()};
  // Declared last, so it is built with the clock and the German settings already in place and
  // destroyed before they go.
  TKLXDateFormat F{nullptr};

  void Use(const char16_t* format) {
    F.SetFormat(dfCustom);
    F.SetFormatStr(format);
  }
};

TEST_F(KLXDateFormatTest, DisplayAndEditTexts) {
  struct Case {
    const char16_t* format;
    TDateTime date;
    const char16_t* display;
    const char16_t* edit;
  } cases[] = {
      {u"dd.MM.yyyy", EncodeDate(2024, 3, 5), u"05.03.2024", u"05.03.2024"},
      {u"d.M.yy", EncodeDate(2024, 3, 5), u"5.3.24", u"5 .3 .24"},
      {u"ddd, d. MMM yyyy", EncodeDate(2024, 3, 5), u"Di, 5. Mrz 2024", u"Di, 5 . Mrz 2024"},
      {u"dddd, d. MMMM yyyy", EncodeDate(2024, 5, 6), u"Montag, 6. Mai 2024", u"Montag    , 6 . Mai       2024"},
      {u"yyyy/MM/dd", EncodeDate(2024, 12, 31), u"2024.12.31", u"2024.12.31"},
  };
  // The edit text pads fields to a fixed width where the display text does not: day 5 becomes "5 "
  // and Montag fills ten places, as many as Donnerstag. The slash in a format comes out as the
  // German date separator, a dot.
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.format));
    Use(c.format);
    EXPECT_EQ(F.DateToStr(c.date), String(c.display));
    EXPECT_EQ(F.GetDTEditString(c.date), String(c.edit));
    // Both forms have to read back to the same date, so the padding blanks must not disturb the
    // parser.
    EXPECT_EQ(F.StrToDate(c.edit), c.date);
    EXPECT_EQ(F.StrToDate(c.display), c.date);
  }
}

TEST_F(KLXDateFormatTest, ReadsDates) {
  struct Case {
    const char16_t* format;
    const char16_t* text;
    TDateTime date;
  } cases[] = {
      {u"yyyy-M-d", u"2024-3-5", EncodeDate(2024, 3, 5)},
      {u"dddd, d. MMMM yyyy", u"freitag, 8. MÄRZ 2024", EncodeDate(2024, 3, 8)},
      {u"dd.MM.yy", u"01.01.50", EncodeDate(2050, 1, 1)},  // the pivot stays in this century
      {u"dd.MM.yy", u"01.01.51", EncodeDate(1951, 1, 1)},
      {u"dd.MM.yyyy", u"29.02.2024", EncodeDate(2024, 2, 29)},
      {u"dd.MM.yyyy", u"", 0},
  };
  // Names match in any case, and an empty text gives 0 instead of an error.
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    Use(c.format);
    EXPECT_EQ(F.StrToDate(c.text), c.date);
  }
  // A date that does not exist is an error, neither the month's last day nor
  // 30 December 1899.
  Use(u"dd.MM.yyyy");
  for (const char16_t* bad : {u"31.02.2023", u"31.04.2023", u"29.02.1900", u"30.02.", u"xx"}) {
    SCOPED_TRACE(StringToUtf8(bad));
    EXPECT_THROW(F.StrToDate(bad), EConvertError);
  }
  // The format is still dd.MM.yyyy, so a two-digit year is accepted there too. With a delta of 10
  // the year 11 becomes 1911; under the default it reads as 2011.
  F.SetYearDelta(10);
  EXPECT_EQ(F.StrToDate(u"01.01.11"), EncodeDate(1911, 1, 1));
}

TEST_F(KLXDateFormatTest, FieldsOfAnEditedText) {
  Use(u"dd.MM.yyyy");
  const String text = u"05.03.2024";
  // Patterns and positions count from 1 and the end is exclusive: the day spans 1 to 3, two
  // characters. Pattern 4 is past the last field and yields the year again.
  struct Case {
    int pattern, start, end, type;
  } cases[] = {{1, 1, 3, 2}, {2, 4, 6, 12}, {3, 7, 11, 24}, {4, 7, 11, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    int s, e, t;
    F.GetPatInfo(c.pattern, text, s, e, t);
    EXPECT_EQ(s, c.start);
    EXPECT_EQ(e, c.end);
    EXPECT_EQ(t, c.type);
  }
  // Moving on from the day at 1 lands on the month at 4; from the year, the last field, the
  // position stays at 7.
  EXPECT_EQ(F.NextEditPos(1, text), 4);
  EXPECT_EQ(F.NextEditPos(7, text), 7);
  EXPECT_EQ(F.PrevEditPos(7, text), 4);
  EXPECT_EQ(F.CurrentLength(8, text), 4);
  EXPECT_EQ(F.CurrentType(4, text), 12);
  // Position 12 lies beyond the ten characters, so no pattern is found.
  EXPECT_EQ(F.GetPattern(12, text), 0);
  EXPECT_EQ(F.DateLength(u"01.02.2024 10:30"), 11);
  Use(u"dd MMM yyyy");
  EXPECT_EQ(F.CurrentType(5, u"05 Mrz 2024"), 13);
  EXPECT_EQ(F.CurrentLength(5, u"05 Mrz 2024"), 3);
}

TEST_F(KLXDateFormatTest, AssignAndEvents) {
  std::vector<std::string> log;
  F.OnFormatChange = [&](TObject*) { log.push_back("change"); };
  F.OnFormatChanged = [&](TObject*) { log.push_back("changed"); };
  F.SetFormat(dfCustom);
  F.SetFormatStr(u"d.M.yy");
  // Each of the two setters fires its own pair, change before changed.
  EXPECT_EQ(log, (std::vector<std::string>{"change", "changed", "change", "changed"}));
  F.SetYearDelta(20);
  TKLXDateFormat g(nullptr);
  g.Assign(&F);
  EXPECT_EQ(g.GetFormatStr(), u"d.M.yy");
  EXPECT_EQ(g.GetYearDeltaValue(), 20);
  TPersistent other;
  EXPECT_THROW(F.Assign(&other), EConvertError);
}

// Month lengths, date serials and two-digit years over 1900 to 2100, against
// Python's calendar (the century rule: 1900 and 2100 have no 29 February).
TEST_F(KLXDateFormatTest, CalendarAgreesWithPython) {
  if (!PythonAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3 missing";
  std::vector<std::string> input;
  for (int y = 1900; y <= 2100; ++y)
    for (int m = 1; m <= 12; ++m) input.push_back(std::to_string(y) + " " + std::to_string(m));
  // Day 0 of a TDateTime is 30 December 1899, so for January 1900 the script prints 31 and 32.
  const std::vector<std::string> out = RunPython(
      "import sys,datetime,calendar\n"
      "base=datetime.date(1899,12,30)\n"
      "for line in open(sys.argv[1]):\n"
      "  y,m=map(int,line.split())\n"
      "  n=calendar.monthrange(y,m)[1]\n"
      "  print(n,(datetime.date(y,m,n)-base).days)\n",
      input);
  // Results are paired with months by index alone, so a missing line must stop the test here.
  ASSERT_EQ(out.size(), input.size());
  Use(u"dd.MM.yyyy");
  size_t i = 0;
  for (int y = 1900; y <= 2100; ++y)
    for (int m = 1; m <= 12; ++m, ++i) {
      int days = 0;
      long serial = 0;
      ASSERT_EQ(std::sscanf(out[i].c_str(), "%d %ld", &days, &serial), 2);
      EXPECT_EQ(F.LastMonthDay(y, m), days) << y << "-" << m;
      const String last = F.GetEditString(y, m, days);
      EXPECT_EQ(static_cast<long>(F.StrToDate(last)), serial) << y << "-" << m;
      // Overwrites the leading "01" with the day after the month's last, such as 29.02.2023. This
      // works because the day comes first and days + 1 is always two digits, 29 to 32.
      EXPECT_THROW(F.StrToDate(F.GetEditString(y, m, 1).replace(0, 2, IntToStr(days + 1))), EConvertError)
          << y << "-" << m;
    }
  // Two-digit years fall into the window around the pivot (50, in 2026).
  Use(u"dd.MM.yy");
  input.clear();
  // Year 50 is expected as 2050 and 51 as 1951, which holds only with the clock in 2026. The first
  // of March also shows whether the year's leap day was counted.
  for (int yy = 0; yy < 100; ++yy) input.push_back(std::to_string(yy <= 50 ? 2000 + yy : 1900 + yy));
  const std::vector<std::string> years = RunPython(
      "import sys,datetime\n"
      "base=datetime.date(1899,12,30)\n"
      "for line in open(sys.argv[1]): print((datetime.date(int(line),3,1)-base).days)\n",
      input);
  ASSERT_EQ(years.size(), 100u);
  for (int yy = 0; yy < 100; ++yy) {
    const String text = u"01.03." + String(yy < 10 ? u"0" : u"") + IntToStr(yy);
    EXPECT_EQ(static_cast<long>(F.StrToDate(text)), std::stol(years[yy])) << yy;
  }
}

}  // namespace
