// The date/time object: parts, ISO 8601 and RFC 822 text forms.
#include "klx/core/KLXDateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"

namespace {

TDateTime DT(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  return EncodeDateTime(y, m, d, h, n, s, ms);
}

// Runs the test in a fixed time zone.
class TZoneGuard {
 public:
  // The old value is copied into a String-like member before setenv, because the pointer from
  // getenv may no longer be valid once the variable is changed. tzset makes the C library read the
  // new zone.
  explicit TZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) FOld = old, FHad = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  // FHad tells a variable that was unset from one that was set to empty text, so the environment
  // goes back to exactly what it was.
  ~TZoneGuard() {
    if (FHad) setenv("TZ", FOld.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string FOld;
  bool FHad = false;
};

TEST(KLXDateTime, DefaultsAndParts) {
  TKLXDateTime d(nullptr);
  EXPECT_EQ(d.GetYear(), 1990);
  EXPECT_EQ(d.GetMonth(), 1);
  EXPECT_EQ(d.GetDay(), 1);
  EXPECT_EQ(d.GetHour(), 0);
  int fired = 0;
  d.SetOnChange([&](TObject*) { ++fired; });

  d.SetDateTimeValue(DT(2014, 1, 31, 10, 20, 30, 500));
  // February has no 31st, so the month change throws and the stored value must stay as it was,
  // down to the milliseconds.
  EXPECT_THROW(d.SetMonth(2), EConvertError);
  EXPECT_EQ(d.GetDateTimeValue(), DT(2014, 1, 31, 10, 20, 30, 500));
  d.SetHour(11);  // keeps the milliseconds
  EXPECT_EQ(d.GetDateTimeValue(), DT(2014, 1, 31, 11, 20, 30, 500));
  d.SetDay(5);  // drops them
  EXPECT_EQ(d.GetDateTimeValue(), DT(2014, 1, 5, 11, 20, 30));
  EXPECT_THROW(d.SetMinute(60), EConvertError);
  d.SetYear(2000);
  d.SetSecond(1);
  EXPECT_EQ(d.GetDateTimeValue(), DT(2000, 1, 5, 11, 20, 1));
  // The handler was set before all the changes above, and neither the whole-value setter nor the
  // part setters call it.
  EXPECT_EQ(fired, 0);

  SetOrdProp(&d, u"Month", 3);  // the parts are published
  EXPECT_EQ(GetOrdProp(&d, u"Month"), 3);

  TKLXDateTime copy(nullptr);
  copy.Assign(&d);
  EXPECT_EQ(copy.GetDateTimeValue(), d.GetDateTimeValue());
}

TEST(KLXDateTime, ISO8601Text) {
  struct Case {
    // Minutes east of UTC: 330 is 5 * 60 + 30 and gives +05:30, while -300 gives -05:00. The clock
    // time itself is not shifted.
    int offset;
    const char16_t* text;
  } cases[] = {{60, u"2014-01-15T10:20:30+01:00"}, {-300, u"2014-01-15T10:20:30-05:00"},
               {330, u"2014-01-15T10:20:30+05:30"}, {0, u"2014-01-15T10:20:30+00:00"}};
  for (const Case& c : cases) EXPECT_EQ(KLXDateTimeToISO8601(DT(2014, 1, 15, 10, 20, 30), c.offset), c.text);

  // The object takes its offset from the local zone, so the zone must be fixed before the text is
  // read. Berlin is one hour ahead in January and two in July.
  TZoneGuard zone("Europe/Berlin");
  TKLXDateTime d(nullptr);
  d.SetDateTimeValue(DT(2014, 1, 15, 10, 20, 30));
  EXPECT_EQ(d.GetDateISO8601(), u"2014-01-15T10:20:30+01:00");
  d.SetDateTimeValue(DT(2014, 7, 15, 10, 20, 30));  // summer time
  EXPECT_EQ(d.GetDateISO8601(), u"2014-07-15T10:20:30+02:00");
}

TEST(KLXDateTime, ISO8601Reading) {
  struct Case {
    const char16_t* text;
    TDateTime value;
  } cases[] = {
      {u"2014-01-15T10:20:30+01:00", DT(2014, 1, 15, 10, 20, 30)},
      {u"2014-01-15", DT(2014, 1, 15)},
      {u"2014-01-15T10:20", DT(2014, 1, 15, 10, 20)},
      {u"2014-01-15T10", DT(2014, 1, 15, 10)},  // no ":" after the hour: later numbers read as 0
      {u"2014-01-15 10:20", DT(2014, 1, 15)},  // no "T": the time reads as 0
  };
  TKLXDateTime d(nullptr);
  for (const Case& c : cases) {
    // One object serves all the cases, so a missing time must be written as zero and not left over
    // from the case before. The +01:00 of the first case does not move the hour.
    d.SetDateISO8601(c.text);
    EXPECT_EQ(d.GetDateTimeValue(), c.value) << StringToUtf8(c.text);
  }
  // Round trip through the text form.
  d.SetDateTimeValue(DT(1999, 12, 31, 23, 59, 58));
  const TDateTime before = d.GetDateTimeValue();
  // The text holds whole seconds, so the round trip is exact only because this value has no
  // milliseconds.
  d.SetDateISO8601(d.GetDateISO8601());
  EXPECT_EQ(d.GetDateTimeValue(), before);
  // Empty text, month 13, 30 February, hour 25 and plain words all throw, and the object must
  // still hold the value from before the loop.
  for (const char16_t* bad : {u"", u"2014-13-01", u"2014-02-30", u"2014-01-15T25:00:00", u"garbage"}) {
    EXPECT_THROW(d.SetDateISO8601(bad), EConvertError) << StringToUtf8(bad);
    EXPECT_EQ(d.GetDateTimeValue(), before);
  }
}

TEST(KLXDateTime, RFC822Reading) {
  // The weekday may be missing, the month name may be in capitals, and an unknown month reads as
  // January. Two-digit years land in either century: 98 is 1998 and 14 is 2014. The zone at the
  // end does not change the time.
  struct Case {
    const char16_t* text;
    TDateTime value;
  } cases[] = {
      {u"Wed, 15 Jan 2014 10:20:30 +0100", DT(2014, 1, 15, 10, 20, 30)},
      {u"15 Jan 2014 10:20:30", DT(2014, 1, 15, 10, 20, 30)},
      {u"Fri, 3 Feb 2012 08:09:10 GMT", DT(2012, 2, 3, 8, 9, 10)},
      {u"3 XYZ 2012 08:09:10", DT(2012, 1, 3, 8, 9, 10)},
      {u"Tue, 1 DEC 98 00:00:01 GMT", DT(1998, 12, 1, 0, 0, 1)},
      {u"1 Mar 14 12:00:00", DT(2014, 3, 1, 12)},
  };
  TKLXDateTime d(nullptr);
  for (const Case& c : cases) {
    d.SetDateRFC822(c.text);
    EXPECT_EQ(d.GetDateTimeValue(), c.value) << StringToUtf8(c.text);
  }
  EXPECT_EQ(d.GetDateRFC822(), u"");
  EXPECT_THROW(d.SetDateRFC822(u"32 Jan 2014 00:00:00"), EConvertError);
}

}  // namespace
