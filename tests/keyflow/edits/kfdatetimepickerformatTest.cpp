// The picker's display format cut into fields: tokens, which of them are
// fields for each kind of value, and where each field lies in the text a
// value shows, for German and US settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyflow/edits/kfdatetimepickerformat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"

namespace {

std::vector<std::string> Tokens(const String& format) {
  std::vector<std::string> result;
  for (int pos = 1; pos <= static_cast<int>(format.size()); ++pos) {
    const String token = kfReadFormatToken(format, pos);
    if (kfFormatTokenLetter(token)) result.push_back(StringToUtf8(token));
  }
  return result;
}

TEST(PickerFormat, TokensAndFieldCounts) {
  TFormatSettingsGuard guard(TFormatSettings::German());
  struct Case {
    const char16_t* format;
    std::vector<std::string> tokens;
    int dateTimeFields, dateFields, timeFields;
  };
  const std::vector<Case> cases{
      {u"hh:mm", {"hh", "nn"}, 2, 0, 2},                       // minutes after an hour
      {u"mm.yyyy", {"mm", "yyyy"}, 2, 2, 0},                   // a month stays a month
      {u"hh:mm am/pm", {"hh", "nn", "am/pm"}, 3, 0, 3},        // nothing after the marker
      {u"h:mm a/p", {"h", "nn", "a/p"}, 3, 0, 3},
      {u"d.M", {"d", "m"}, 2, 2, 0},                           // the last one-letter field counts
      {u"Mm/dD/YY", {"mm", "dd", "yy"}, 3, 3, 0},              // case does not matter in a run
      {u"c", {"dd", "mm", "yyyy", "hh", "nn", "ss"}, 6, 3, 3},  // the short date-time form
      {u"dddddd", {"dddd", "d", "mmmm", "yyyy"}, 4, 4, 0},      // the long date
      {u"tt", {"hh", "nn", "ss"}, 3, 0, 3},
      {u"Tag: d", {"d"}, 1, 1, 0},                             // T, a, g are literals
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.format));
    const String expanded = kfExpandDisplayFormat(c.format);
    EXPECT_EQ(Tokens(expanded), c.tokens);
    EXPECT_EQ(kfCountFormatFields(expanded, true, true), c.dateTimeFields);
    EXPECT_EQ(kfCountFormatFields(expanded, true, false), c.dateFields);
    EXPECT_EQ(kfCountFormatFields(expanded, false, true), c.timeFields);
  }
  EXPECT_TRUE(kfFormatHasAmPm(u"hh:nn a/p"));
  EXPECT_FALSE(kfFormatHasDate(u"hh:nn"));
  EXPECT_TRUE(kfFormatHasTime(u"c"));
  EXPECT_FALSE(kfFormatHasTime(u"dd.mm.yyyy"));
}

TEST(PickerFormat, FieldsLieWhereTheTextShowsThem) {
  struct Case {
    bool english;
    const char16_t* format;
    TDateTime value;
    int field;
    int start, length;
  };
  const TDateTime feb15 = EncodeDate(2023, 2, 15) + EncodeTime(15, 7, 9, 0);
  const TDateTime mar5 = EncodeDate(2023, 3, 5) + EncodeTime(9, 30, 0, 0);
  const TDateTime D0005 = EncodeDate(2023, 3, 5) + EncodeTime(0, 5, 0, 0);
  const std::vector<Case> cases{
      {false, u"dd.MM.yyyy", feb15, 1, 0, 2},
      {false, u"dd.MM.yyyy", feb15, 2, 3, 2},
      {false, u"dd.MM.yyyy", feb15, 3, 6, 4},
      {false, u"d. MMMM yyyy", mar5, 2, 3, 4},    // "März"
      {false, u"d. MMMM yyyy", mar5, 3, 8, 4},
      {false, u"dddd, d.M.", mar5, 2, 9, 1},      // "Sonntag, 5.3."
      {false, u"h:nn", mar5, 2, 2, 2},            // "9:30"
      {false, u"h:nn", D0005, 2, 2, 2},           // "0:05": midnight is 12 only on a 12-hour clock
      {true, u"h:nn a/p", D0005, 2, 3, 2},        // "12:05 a"
      {false, u"c", mar5, 4, 11, 2},              // "05.03.2023 09:30:00"
      {true, u"h:mm AMPM", feb15, 1, 0, 1},       // "3:07 PM"
      {true, u"h:mm AMPM", feb15, 3, 5, 2},
      {true, u"hh:mm a/p", feb15, 3, 6, 1},       // "03:07 p"
      {true, u"M/d/yyyy", mar5, 3, 4, 4},         // "3/5/2023"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.format) + " field " + std::to_string(c.field));
    TFormatSettingsGuard guard(c.english ? TFormatSettings::EnglishUS() : TFormatSettings::German());
    const String expanded = kfExpandDisplayFormat(c.format);
    const TkfFormatField f = kfLocateFormatField(expanded, c.field, c.value, true, true);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.start, c.start);
    EXPECT_EQ(f.length, c.length);
    // The located characters are the ones the platform formats.
    const String text = FormatDateTime(expanded, c.value);
    ASSERT_LE(f.start + f.length, static_cast<int>(text.size())) << StringToUtf8(text);
  }
  TFormatSettingsGuard guard(TFormatSettings::German());
  EXPECT_FALSE(kfLocateFormatField(u"dd.MM", 3, feb15, true, true).found);
  EXPECT_FALSE(kfLocateFormatField(u"hh:nn", 1, feb15, true, false).found) << "no time fields for a date";
}

TEST(PickerFormat, TwoDigitYearsFollowThePivot) {
  struct Case {
    int typed, epoch, year;
  };
  for (const Case& c : std::vector<Case>{{49, 1950, 2049}, {50, 1950, 1950}, {0, 1950, 2000}, {99, 1950, 1999},
                                         {0, 1900, 1900}, {99, 2000, 2099}, {29, 1930, 2029}, {30, 1930, 1930}})
    EXPECT_EQ(kfEpochYear(c.typed, c.epoch), c.year) << c.typed << " with " << c.epoch;
}

}  // namespace
