// Encoding and decoding dates, calendar steps, and date/time text in the
// German and US settings, with the clock fixed by a manual clock.
#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// 2026-03-15 14:05:09.007, a Sunday.
TDateTime Sample() { return EncodeDateTime(2026, 3, 15, 14, 5, 9, 7); }

// Day 0 is 1899-12-30, so 1900-01-01 is day 2 and the day before the start is -1. The rows include
// both ends of the calendar, year 1 and year 9999. Whole day numbers are exact in a double, which
// is why they are compared with plain equality.
TEST(DateEncoding, DayNumbersAndTheirInverse) {
  const struct {
    int y, m, d;
    double serial;
  } cases[] = {
      {1899, 12, 30, 0}, {1900, 1, 1, 2},     {1970, 1, 1, 25569}, {2000, 2, 29, 36585},
      {1899, 12, 29, -1}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
    WORD y, m, d;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

// Every day of the calendar, walked one after another from 0001-01-01:
// its number decodes to that date (at midnight and late in the day) and the
// date encodes back to it.
TEST(DateEncoding, EveryDayOfTheCalendarDecodesAndEncodesBack) {
  // The expected date is kept in y, m and d and stepped by hand, so the check does not lean on the
  // conversions it tests. It does rely on DaysInAMonth for the month ends.
  int y = 1, m = 1, d = 1;
  int wrong = 0;
  for (int serial = -693593; serial <= 2958465; ++serial) {
    WORD dy, dm, dd;
    for (double at : {0.0, 0.75}) {
      // On negative days the time of day is subtracted, because the fraction counts away from
      // zero: day -1 at 18:00 is -1.75, whereas -0.25 would belong to day 0.
      DecodeDate(serial + (serial < 0 ? -at : at), dy, dm, dd);
      // The counter grows only on a mismatch, as && stops before it otherwise. Every mismatch is
      // counted but only the first five are printed, so a broken conversion does not flood the log
      // with millions of lines.
      if ((dy != y || dm != m || dd != d) && ++wrong <= 5)
        ADD_FAILURE() << serial << " + " << at << ": " << dy << "-" << dm << "-" << dd << ", not " << y << "-" << m << "-" << d;
    }
    if (EncodeDate(y, m, d) != serial && ++wrong <= 5) ADD_FAILURE() << y << "-" << m << "-" << d << " is not " << serial;
    if (++d > DaysInAMonth(y, m)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // Stepping past 9999-12-31 carries day, month and year, so the walk has to end on 10000-01-01.
  // Any other year means that the number of days and the calendar steps disagree.
  EXPECT_EQ(y, 10000);
}

TEST(DateEncoding, InvalidValuesRaise) {
  const struct {
    int y, m, d;
  } dates[] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 2, 30}, {2023, 12, 32}, {2023, 4, 31}, {2023, 13, 1}, {2023, 0, 1}, {0, 1, 1}, {10000, 1, 1}, {2023, 1, 0}};
  for (const auto& c : dates) {
    // 42 is a marker: a failed TryEncodeDate must leave the caller's value as it was.
    TDateTime v = 42;
    EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, v));
    EXPECT_EQ(v, 42);
    EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError);
  }
  // Each row puts one part just outside its range. 24:00 is refused too, since the last valid hour
  // is 23.
  const struct {
    int h, n, s, ms;
  } times[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const auto& c : times) EXPECT_THROW(EncodeTime(c.h, c.n, c.s, c.ms), EConvertError);
  // A century year is a leap year only when 400 divides it, so 2000 has a February 29 and 1900
  // does not.
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
}

TEST(DateEncoding, TimesAndNegativeDates) {
  WORD y, m, d, h, n, s, ms;
  DecodeDateTime(Sample(), y, m, d, h, n, s, ms);
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}), (std::vector<int>{2026, 3, 15, 14, 5, 9, 7}));

  // Before 1899-12-30 the time of day is a positive fraction of a negative day.
  const TDateTime early = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
  // The day is -1 and 6:00 is a quarter of a day, written away from zero: -1 - 0.25 = -1.25.
  // Adding the quarter would give -0.75, which is 18:00 on day 0.
  EXPECT_EQ(early, -1.25);
  DecodeDateTime(early, y, m, d, h, n, s, ms);
  EXPECT_EQ((std::vector<int>{y, m, d, h}), (std::vector<int>{1899, 12, 29, 6}));

  // A time a hair before midnight rounds to the next day, never to 24:00.
  DecodeDateTime(EncodeDate(2026, 3, 15) + 0.99999999999, y, m, d, h, n, s, ms);
  // The value lies about a microsecond before midnight, less than the millisecond that decoding
  // resolves. Rounding therefore has to carry into the date as well as into the time.
  EXPECT_EQ((std::vector<int>{y, m, d, h, n}), (std::vector<int>{2026, 3, 16, 0, 0}));
}

// Days of the week run from 1 for Sunday to 7 for Saturday. Day 0 is a Saturday, and day -5 must
// still give 2, so a plain remainder, which is negative for negative numbers in C++, would not do.
TEST(DateEncoding, DayOfWeekAndTimeStamps) {
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);  // Saturday
  EXPECT_EQ(DayOfWeek(Sample()), 1);                   // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 25)), 2);  // Monday, a negative day
  const TTimeStamp ts = DateTimeToTimeStamp(Sample());
  // 46096 is the day number of 2026-03-15; DateDelta moves it to the day count that time stamps
  // use. The time part is in milliseconds since midnight, here 50709007.
  EXPECT_EQ(ts.Date, DateDelta + 46096);
  EXPECT_EQ(ts.Time, 14 * 3600000 + 5 * 60000 + 9007);
  EXPECT_EQ(TimeStampToDateTime(ts), Sample());
  EXPECT_EQ(TimeStampToMSecs(MSecsToTimeStamp(TimeStampToMSecs(ts))), TimeStampToMSecs(ts));
}

TEST(DateEncoding, ValuesOutsideTheCalendarDecodeToZero) {
  for (double v : {1e300, -1e300, 3e6, std::nan("")}) {
    // The parts start at 1 so that the zeros checked below must have been written by DecodeDate.
    // 3e6 is just past the last day, 2958465, and NaN fails every ordinary comparison, so a range
    // check has to be written with it in mind.
    WORD y = 1, m = 1, d = 1;
    DecodeDate(v, y, m, d);
    EXPECT_EQ(y + m + d, 0) << v;
    EXPECT_NO_THROW(FormatDateTime(u"dddddd tt", v));
  }
}

// A day that the target month lacks is cut to that month's last day: January 31 plus one month is
// February 29 in 2024 and February 28 in 2023. Steps may cross years in both directions, as with
// 13 months back from January 2024, which lands in December 2022. The added 0.5 shows that the
// time of day is kept.
TEST(DateArithmetic, MonthStepsAndUnixTime) {
  const struct {
    int y, m, d, months;
    int ry, rm, rd;
  } cases[] = {
      {2024, 1, 31, 1, 2024, 2, 29}, {2023, 1, 31, 1, 2023, 2, 28}, {2024, 3, 31, -1, 2024, 2, 29},
      {2024, 11, 15, 3, 2025, 2, 15}, {2024, 1, 15, -13, 2022, 12, 15}, {2024, 2, 29, 12, 2025, 2, 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d << " + " << c.months);
    EXPECT_EQ(IncMonth(EncodeDate(c.y, c.m, c.d) + 0.5, c.months), EncodeDate(c.ry, c.rm, c.rd) + 0.5);
  }
  EXPECT_EQ(IncYear(EncodeDate(2024, 2, 29)), EncodeDate(2025, 2, 28));
  // 36 hours are 1.5 days, so the result is noon of the following day.
  EXPECT_DOUBLE_EQ(IncHour(EncodeDate(2024, 1, 1), 36), EncodeDate(2024, 1, 2) + 0.5);
  // The date and time are converted as they stand, without a time zone offset, so the result does
  // not depend on where the test runs.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2001, 9, 9, 1, 46, 40, 0)), 1000000000);
  EXPECT_EQ(UnixToDateTime(0), 25569);
}

TEST(ClockReadings, NowDateTimeComeFromTheClock) {
  TManualClock clock(Sample());
  TClockGuard guard(clock);
  EXPECT_EQ(Now(), Sample());
  EXPECT_EQ(Date(), EncodeDate(2026, 3, 15));
  // The time is what remains of a number near 46096, which leaves fewer bits for the fraction than
  // a time encoded alone has; hence a tolerance instead of equality.
  EXPECT_NEAR(Time(), EncodeTime(14, 5, 9, 7), 1e-9);
  // Ten hours after 14:05 is past midnight, so the date must move on with the same clock.
  clock.Advance(10 * 3600 * 1000);
  EXPECT_EQ(Date(), EncodeDate(2026, 3, 16));
}

// One pattern with its result in UTF-8 under the default German settings and under the US
// settings.
struct FormatCase {
  const char16_t* format;
  const char* german;
  const char* us;
};

TEST(FormatDateTime, Patterns) {
  // The slash stands for the date separator of the settings, so "d/m" gives "15.3" in German,
  // while quoted text is copied unchanged. The marker "ampm" writes the settings' own texts, which
  // are empty in German; the hour still turns to the 12-hour form, leaving "2:05 " with its space.
  // An empty pattern works like "c".
  const FormatCase cases[] = {
      {u"d.m.yy", "15.3.26", "15.3.26"},
      {u"dd/mm/yyyy", "15.03.2026", "15/03/2026"},
      {u"ddd dddd", "So Sonntag", "Sun Sunday"},
      {u"mmm mmmm", "Mrz März", "Mar March"},
      {u"ddddd", "15.03.2026", "3/15/2026"},
      {u"dddddd", "Sonntag, 15. März 2026", "Sunday, March 15, 2026"},
      {u"hh:nn:ss.zzz", "14:05:09.007", "14:05:09.007"},
      {u"h:n:s z", "14:5:9 7", "14:5:9 7"},
      {u"hh:mm", "14:05", "14:05"},                          // m after h is the minute
      {u"h:mm am/pm", "2:05 pm", "2:05 pm"},
      {u"h:mm AM/PM", "2:05 PM", "2:05 PM"},
      {u"h:mm a/p", "2:05 p", "2:05 p"},
      {u"h:mm ampm", "2:05 ", "2:05 PM"},
      {u"t", "14:05", "2:05 PM"},
      {u"tt", "14:05:09", "2:05:09 PM"},
      {u"c", "15.03.2026 14:05:09", "3/15/2026 2:05:09 PM"},
      {u"'Heute ist' dddd", "Heute ist Sonntag", "Heute ist Sunday"},
      {u"\"d/m\" d/m", "d/m 15.3", "d/m 15/3"},
      {u"yyyy-mm-dd\"T\"hh:nn", "2026-03-15T14:05", "2026-03-15T14:05"},
      {u"", "15.03.2026 14:05:09", "3/15/2026 2:05:09 PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.format));
    EXPECT_EQ(StringToUtf8(FormatDateTime(c.format, Sample())), c.german);
    EXPECT_EQ(StringToUtf8(FormatDateTime(c.format, Sample(), TFormatSettings::EnglishUS())), c.us);
  }
}

// Formats of parts of fixed width at the ends of the calendar and the day,
// and outside the calendar (every part zero).
TEST(FormatDateTime, FixedWidthPartsAtTheEdges) {
  const struct {
    TDateTime value;
    const char* text;
  } cases[] = {
      {EncodeDateTime(1, 1, 1, 0, 0, 0, 0), "01.01.0001 00:00:00.000 01|"},
      {EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), "31.12.9999 23:59:59.999 99|23:59:59"},
      {EncodeDateTime(1999, 10, 9, 8, 7, 6, 950), "09.10.1999 08:07:06.950 99|08:07:06"},
      {EncodeDateTime(2000, 2, 29, 12, 0, 0, 40), "29.02.2000 12:00:00.040 00|12:00:00"},
      {1e300, "00.00.0000 00:00:00.000 00|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The time of day of "c" (none at midnight) after the parts.
    const String withTime = FormatDateTime(u"c", c.value);
    // In "c" the date takes 10 characters and the space one, so the time starts at 11. At midnight
    // the text is only 10 long, and substr would throw for a start of 11; the minimum makes it
    // return an empty text instead.
    EXPECT_EQ(StringToUtf8(FormatDateTime(u"dd.mm.yyyy hh:nn:ss.zzz yy|", c.value) + withTime.substr(std::min<std::size_t>(11, withTime.size()))),
              c.text);
  }
}

TEST(FormatDateTime, TwelveHourClockAndDefaults) {
  const TFormatSettings us = TFormatSettings::EnglishUS();
  // On the 12-hour clock both hour 0 and hour 12 are written as 12, and only the marker tells them
  // apart.
  EXPECT_EQ(FormatDateTime(u"h:nn ampm", EncodeTime(0, 30, 0, 0), us), u"12:30 AM");
  EXPECT_EQ(FormatDateTime(u"h:nn ampm", EncodeTime(12, 30, 0, 0), us), u"12:30 PM");
  // A marker changes the hour before it and not the one after it: 13:00 comes out as 01 first and
  // as 13 at the end.
  EXPECT_EQ(FormatDateTime(u"hh am/pm hh", EncodeTime(13, 0, 0, 0), us), u"01 pm 13");
  EXPECT_EQ(DateToStr(EncodeDate(2026, 1, 5)), u"05.01.2026");
  EXPECT_EQ(TimeToStr(EncodeTime(7, 8, 9, 0)), u"07:08:09");
  // Midnight leaves the time out.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 1, 5)), u"05.01.2026");
}

// A format is read once for a run of values: settings changed between two
// calls with the same format still show in the second.
TEST(FormatDateTime, FollowsSettingsChangedBetweenCalls) {
  // Each step below changes a field that "c" or a named part draws on and formats again. Anything
  // kept from the previous call must therefore notice the new value, even when only a separator or
  // one month name differs.
  TFormatSettings fs = TFormatSettings::German();
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"c", Sample(), fs)), "15.03.2026 14:05:09");
  // The slashes in the new format still come out as dots, because the date separator has not been
  // changed yet.
  fs.ShortDateFormat = u"yyyy/mm/dd";
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"c", Sample(), fs)), "2026.03.15 14:05:09");
  fs.DateSeparator = u'-';
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"c", Sample(), fs)), "2026-03-15 14:05:09");
  fs.LongTimeFormat = u"hh:nn am/pm";
  // The colon in a format stands for this separator, so "hh:nn" now gives "02.05".
  fs.TimeSeparator = u'.';
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"c", Sample(), fs)), "2026-03-15 02.05 pm");
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"c", EncodeDateTime(2026, 3, 15, 9, 0, 0, 0), fs)), "2026-03-15 09.00 am");
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"c", EncodeDate(2026, 3, 15), fs)), "2026-03-15");
  // Month names are counted from 1, so index 3 is March.
  fs.LongMonthNames[3] = u"Lenzing";
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"d. mmmm", Sample(), fs)), "15. Lenzing");
  fs.ShortTimeFormat = u"h:nn";
  fs.LongDateFormat = u"dddd, d. mmmm";
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"dddddd t", Sample(), fs)), "Sonntag, 15. Lenzing 14.05");
  // The time of day left out of a midnight before and between other parts.
  fs = TFormatSettings::German();
  const TDateTime midnight = EncodeDate(2026, 3, 15), late = EncodeDateTime(2026, 3, 15, 23, 59, 58, 7);
  // At midnight "c" drops the time together with the space before it. The single space left in the
  // result is the one written in the format.
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"c '(MEZ)'", midnight, fs)), "15.03.2026 (MEZ)");
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"c '(MEZ)'", late, fs)), "15.03.2026 23:59:58 (MEZ)");
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"c/c", midnight, fs)), "15.03.2026.15.03.2026");
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"c/c", late, fs)), "15.03.2026 23:59:58.15.03.2026 23:59:58");
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"yy-mm-dd hh:nn:ss.zzz", late, fs)), "26-03-15 23:59:58.007");
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"yyyy", EncodeDate(7, 1, 1), fs)), "0007");
  // A text longer than any date's.
  const std::string words(100, 'x');
  // The literal is longer than any date text, so a result buffer sized for ordinary dates would
  // not hold it.
  EXPECT_EQ(StringToUtf8(FormatDateTime(u"dd \"" + Utf8ToString(words) + u"\" dddd yyyy", Sample(), fs)),
            "15 " + words + " Sonntag 2026");
}

// A text to read, whether it is accepted, and the expected value, which counts only when it is.
struct ReadCase {
  const char16_t* text;
  bool ok;
  TDateTime value;
};

class DateReading : public testing::Test {
 protected:
  // Today is 2026-03-15 for two-number dates and the century window.
  TManualClock FClock{EncodeDate(2026, 3, 15)};
  // Declared after the clock on purpose: members are built in this order and destroyed in reverse,
  // so the guard lets go of the clock before the clock is gone.
  TClockGuard FGuard{FClock};
};

TEST_F(DateReading, GermanDates) {
  // Two numbers take the year from the clock, but a separator after them calls for a year, so
  // "1.2." fails while "1.2.2024." passes. Two-digit years fall into the hundred years from 1976,
  // which is 2026 less the window of 50: 75 becomes 2075 and 77 becomes 1977. Spaces around the
  // numbers are allowed; other separators and trailing letters are not.
  const ReadCase cases[] = {
      {u"15.03.2026", true, EncodeDate(2026, 3, 15)},
      {u"1.2.2024", true, EncodeDate(2024, 2, 1)},
      {u" 1 . 2 . 2024 ", true, EncodeDate(2024, 2, 1)},
      {u"1.2", true, EncodeDate(2026, 2, 1)},           // the current year
      {u"1.2.2024.", true, EncodeDate(2024, 2, 1)},     // a trailing separator
      {u"1.2.", false, 0},
      {u"1.2.24", true, EncodeDate(2024, 2, 1)},
      {u"1.2.75", true, EncodeDate(2075, 2, 1)},
      {u"1.2.77", true, EncodeDate(1977, 2, 1)},        // 50-year window from 1976
      {u"29.2.2023", false, 0},
      {u"31.04.2023", false, 0},
      {u"1/2/2024", false, 0},
      {u"1.2.2024x", false, 0},
      {u"12345.1.2024", false, 0},
      {u"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    TDateTime v = -7;
    ASSERT_EQ(TryStrToDate(c.text, v), c.ok);
    if (c.ok) EXPECT_EQ(v, c.value);
    else EXPECT_THROW(StrToDate(c.text), EConvertError);
  }
}

// The order of day, month and year in the short date format decides how the numbers are read, so
// 3/15 is March 15 under the US settings.
TEST_F(DateReading, DateOrderFollowsTheShortFormat) {
  TFormatSettings fs = TFormatSettings::EnglishUS();
  EXPECT_EQ(StrToDate(u"3/15/2026", fs), EncodeDate(2026, 3, 15));
  EXPECT_EQ(StrToDate(u"3/15", fs), EncodeDate(2026, 3, 15));
  fs.ShortDateFormat = u"yyyy-mm-dd";
  fs.DateSeparator = u'-';
  EXPECT_EQ(StrToDate(u"2026-03-15", fs), EncodeDate(2026, 3, 15));
  // A window of 0 keeps two-digit years in the current century, so 77 becomes 2077 instead of
  // 1977.
  fs.TwoDigitYearCenturyWindow = 0;
  EXPECT_EQ(StrToDate(u"77-03-15", fs), EncodeDate(2077, 3, 15));
}

TEST_F(DateReading, Times) {
  const TFormatSettings us = TFormatSettings::EnglishUS();
  const struct {
    const char16_t* text;
    bool ok;
    TDateTime value;
    // Digits after the decimal separator are a decimal fraction of a second, not a count of
    // milliseconds: ",5" is 500 ms and ",007" is 7 ms. With a marker the hour must lie between 1
    // and 12, so "13:00 PM" and "0:30 AM" fail, and 12 AM is hour 0. The marker may also stand
    // before the time.
    bool german;
  } cases[] = {
      {u"14:05", true, EncodeTime(14, 5, 0, 0), true},
      {u"14:05:09", true, EncodeTime(14, 5, 9, 0), true},
      {u"14:05:09,5", true, EncodeTime(14, 5, 9, 500), true},   // a fraction of a second
      {u"14:05:09,007", true, EncodeTime(14, 5, 9, 7), true},
      {u"7", true, EncodeTime(7, 0, 0, 0), true},
      {u"24:00", false, 0, true},
      {u"12:60", false, 0, true},
      {u"12:", false, 0, true},
      {u"12:30 pm", true, EncodeTime(12, 30, 0, 0), false},
      {u"12:30 AM", true, EncodeTime(0, 30, 0, 0), false},
      {u"1:05:09 PM", true, EncodeTime(13, 5, 9, 0), false},
      {u"PM 1:05", true, EncodeTime(13, 5, 0, 0), false},
      {u"13:00 PM", false, 0, false},
      {u"0:30 AM", false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    TDateTime v = -7;
    // The overload without settings uses the global ones, which are German here.
    const bool ok = c.german ? TryStrToTime(c.text, v) : TryStrToTime(c.text, v, us);
    ASSERT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value);
    }
  }
  EXPECT_THROW(StrToTime(u"x"), EConvertError);
}

TEST_F(DateReading, DateTimesAndRoundTrips) {
  EXPECT_DOUBLE_EQ(StrToDateTime(u"15.03.2026 14:05:09"), EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
  EXPECT_EQ(StrToDateTime(u"15.03.2026"), EncodeDate(2026, 3, 15));
  // A time without a date belongs to day 0, so the result is the bare fraction.
  EXPECT_DOUBLE_EQ(StrToDateTime(u"14:05"), EncodeTime(14, 5, 0, 0));  // a time alone
  EXPECT_THROW(StrToDateTime(u"15.03.2026 25:00"), EConvertError);
  try {
    StrToDate(u"31.04.2023");
    FAIL();
  } catch (const EConvertError& e) {
    // The message quotes the text as entered, so its wording is part of what callers can rely on.
    EXPECT_EQ(e.Message(), S("'31.04.2023' ist kein gültiges Datum"));
  }
  // The milliseconds are 0 because the text stops at seconds; any other value would be lost on the
  // way and could not be read back.
  const TDateTime v = EncodeDateTime(1999, 12, 31, 23, 59, 58, 0);
  EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(v)), v);
  EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(v, TFormatSettings::EnglishUS()), TFormatSettings::EnglishUS()), v);
}

}  // namespace
