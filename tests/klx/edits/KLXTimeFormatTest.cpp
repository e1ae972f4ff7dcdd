// The time format: writing times in 24- and 12-hour formats, the fields of
// an edited text, reading times back with and without the AM/PM sign.
#include "klx/edits/KLXTimeFormat.h"

#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// A time is a fraction of a day, so At(12, 0, 0) is 0.5.
TDateTime At(int h, int m, int s) { return EncodeTime(h, m, s, 0); }

// Lower-case h counts to 12 and upper-case H to 24. A 12-hour format without t still writes the
// sign, as "h:mm" gives "3:20 pm". Noon to the second has a sign of its own, "m", and a run of
// three H writes nothing, which leaves ":05".
TEST(KLXTimeFormat, WritesTimes) {
  TFormatSettingsGuard german(TFormatSettings::German());
  struct Case {
    const char16_t* format;
    TDateTime time;
    const char16_t* text;
  } cases[] = {
      {u"hh:mm:ss t", At(13, 5, 9), u"01:05:09 pm"},
      {u"hh:mm:ss t", At(12, 0, 0), u"12:00:00 m"},
      // The usual 12-hour clock: half past noon is pm, half past midnight 12:30 am.
      {u"hh:mm:ss t", At(12, 30, 0), u"12:30:00 pm"},
      {u"hh:mm:ss t", At(0, 30, 0), u"12:30:00 am"},
      {u"H:mm", At(7, 5, 0), u"7:05"},
      {u"HHH:mm", At(7, 5, 0), u":05"},
      {u"h:mm", At(15, 20, 0), u"3:20 pm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.format));
    TKLXTimeFormat f(nullptr);
    // The custom format is chosen first, because a format string has no effect until then.
    f.SetFormat(tfCustom);
    f.SetFormatStr(c.format);
    EXPECT_EQ(f.TimeToStr(c.time), String(c.text));
  }
}

TEST(KLXTimeFormat, SystemFormatsInTheObjectsLetters) {
  struct Case {
    TFormatSettings settings;
    TKLXTimeFormats format;
    const char16_t* effective;
    bool twelve;
    const char16_t* text;
  } cases[] = {
      {TFormatSettings::German(), tfShortSystem, u"HH:mm", false, u"14:05"},
      {TFormatSettings::German(), tfLongSystem, u"HH:mm:ss", false, u"14:05:00"},
      {TFormatSettings::EnglishUS(), tfShortSystem, u"h:mm t", true, u"2:05 pm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.effective));
    // The guard comes before the object, so these settings are in force when the system format is
    // worked out.
    TFormatSettingsGuard guard(c.settings);
    TKLXTimeFormat f(nullptr);
    // The other system format goes first, so that the next call is a real change whatever format
    // the object starts with.
    f.SetFormat(c.format == tfShortSystem ? tfLongSystem : tfShortSystem);
    f.SetFormat(c.format);
    EXPECT_EQ(f.GetFormatStr(), String(c.effective));
    EXPECT_EQ(f.Is12HourFormat(), c.twelve);
    EXPECT_EQ(f.TimeToStr(At(14, 5, 0)), String(c.text));
  }
}

TEST(KLXTimeFormat, FieldsOfAnEditedText) {
  TFormatSettingsGuard german(TFormatSettings::German());
  TKLXTimeFormat f(nullptr);
  f.SetFormat(tfCustom);
  f.SetFormatStr(u"hh:mm:ss t");
  // Positions count from 1 and an end is one past the field: the hours fill 1 and 2, so they run
  // from 1 to 3. Pattern 9 lies past the last of the four fields and gives the last one.
  const String text = u"10:30:15 pm";
  struct Case {
    int pattern, start, end, type;
  } cases[] = {{1, 1, 3, 2}, {2, 4, 6, 12}, {3, 7, 9, 22}, {4, 10, 12, 31}, {9, 10, 12, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    int s, e, t;
    f.GetPatInfo(c.pattern, text, s, e, t);
    EXPECT_EQ(s, c.start);
    EXPECT_EQ(e, c.end);
    EXPECT_EQ(t, c.type);
  }
  EXPECT_EQ(f.GetPattern(3, text), 1);  // behind a field still belongs to it
  EXPECT_EQ(f.GetPattern(4, text), 2);
  // Moving goes to the start of the neighbouring field. At either end it stays within the field:
  // 10 remains 10, and 2 goes back to 1, the start of the hours.
  EXPECT_EQ(f.NextEditPos(1, text), 4);
  EXPECT_EQ(f.NextEditPos(10, text), 10);  // the last field stays
  EXPECT_EQ(f.PrevEditPos(7, text), 4);
  EXPECT_EQ(f.PrevEditPos(2, text), 1);
  EXPECT_EQ(f.CurrentLength(5, text), 2);
  EXPECT_EQ(f.CurrentStart(5, text), 4);
  EXPECT_EQ(f.CurrentType(11, text), 31);

  // The time part of a date-and-time text.
  f.SetFormatStr(u"hh:mm");
  // The date and its space take 11 characters, so the hours start at 12. Positions still count
  // from the start of the whole text, and one inside the date, such as 5, belongs to no field and
  // gives 0.
  f.SetOffset(11);
  int s, e, t;
  f.GetPatInfo(1, u"01.02.2024 10:30", s, e, t);
  EXPECT_EQ(s, 12);
  EXPECT_EQ(e, 14);
  EXPECT_EQ(f.GetPattern(5, u"01.02.2024 10:30"), 0);
}

TEST(KLXTimeFormat, ReadsTimes) {
  TFormatSettingsGuard german(TFormatSettings::German());
  TKLXTimeFormat f(nullptr);
  f.SetFormat(tfCustom);
  f.SetFormatStr(u"hh:mm:ss t");
  struct Case {
    const char16_t* text;
    TDateTime time;
  } cases[] = {
      {u"10:30:00 PM", At(22, 30, 0)}, {u"10:30:00 am", At(10, 30, 0)},  {u"12:30:00 pm", At(12, 30, 0)},
      {u"12:15:00 am", At(0, 15, 0)},  {u"07:08:09 xy", At(7, 8, 9)},    {u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    // The sign is read in either case, and an unknown one such as "xy" leaves the hour as written.
    // An empty text gives 0. The tolerance of 1e-9 days is under a tenth of a millisecond.
    EXPECT_NEAR(f.StrToTime(c.text), c.time, 1e-9);
  }
  // A text that holds no time is an error, not midnight.
  for (const char16_t* bad : {u"25:00:00", u"10:75:00", u"ab:cd"}) {
    SCOPED_TRACE(StringToUtf8(bad));
    EXPECT_THROW(f.StrToTime(bad), EConvertError);
  }
  // Hour 24 is refused too, not wrapped round to midnight.
  EXPECT_THROW(f.GetEditString(24, 0, 0), EConvertError);
}

TEST(KLXTimeFormat, FormatChangesAndAssign) {
  TKLXTimeFormat f(nullptr), g(nullptr);
  std::vector<std::string> log;
  f.OnFormatChange = [&](TObject*) { log.push_back("change"); };
  f.OnFormatChanged = [&](TObject*) { log.push_back("changed"); };
  f.SetFormatStr(u"h:mm");  // not in effect yet
  f.SetFormat(tfCustom);
  f.SetFormatStr(u"h:mm");
  // The log covers all three calls together and does not tell which call brought which entry;
  // "changed" comes once, at the end.
  EXPECT_EQ(log, (std::vector<std::string>{"change", "change", "changed"}));
  // The lower-case h alone makes it a 12-hour format, without a t.
  EXPECT_TRUE(f.Is12HourFormat());
  g.Assign(&f);
  EXPECT_EQ(g.GetFormat(), tfCustom);
  EXPECT_EQ(g.GetFormatStrValue(), u"h:mm");
  TPersistent other;
  // A source that is no time format raises an error instead of being ignored.
  EXPECT_THROW(f.Assign(&other), EConvertError);
}

}  // namespace
