// Field-wise date and time entry: digits filling a field, the separator and
// arrow keys moving between fields, Up, Down and the wheel stepping the field
// under the caret, and impossible dates kept as typed.
#include "klx/edits/KLXDateFormat.h"
#include "klx/edits/KLXTimeFormat.h"
#include "platform/rtl/DateUtils.h"
#include "tests/klx/edits/KLXMaskEditTestSupport.h"

namespace {

using KLXMaskDateTime = KLXMaskTest;

// Returns a setup that captures the pointer and not the characters, so the format must outlive the
// call; the callers pass string literals. The format kind is set to custom before its string.
KLXMaskTest::Setup DateFormat(const char16_t* format) {
  return [format](TKLXCustomMaskEdit* e) {
    e->GetDateSettings()->SetFormat(dfCustom);
    e->GetDateSettings()->SetFormatStr(format);
  };
}
KLXMaskTest::Setup TimeFormat(const char16_t* format) {
  return [format](TKLXCustomMaskEdit* e) {
    e->GetTimeSettings()->SetFormat(tfCustom);
    e->GetTimeSettings()->SetFormatStr(format);
  };
}

// One row: the edit starts with text, the caret goes to caret, keys are sent, and the rest is
// compared. Positions count from 1 in front of the first character, so in 05.03.2014 the day is at
// 1, the month at 4 and the year at 7. resultSel is the width of the field left selected: 2 for a
// day, 3 for a month name, 4 for a year.
struct Case {
  const char* what;
  TKLXMaskType type;
  const char16_t* text;
  int caret;
  const char16_t* keys;
  const char16_t* result;
  int resultCaret, resultSel;
  int validations = 0;
  KLXMaskTest::Setup setup = nullptr;
};

// Runs the rows one after another on the same fixture. The validation count is compared per row,
// so it depends on Focused starting it at zero: a row that expects 1 is followed by one that
// expects 0.
void RunCases(KLXMaskTest* t, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomMaskEdit* e = t->Focused(c.type, c.text, 1, 0, c.setup);
    // Focused gets caret 1; moving it here, before the keys, puts the row into the field it wants
    // to test.
    e->SetCurrentChar(c.caret);
    t->Keys(c.keys);
    EXPECT_EQ(StringToUtf8(e->GetText()), StringToUtf8(c.result));
    EXPECT_EQ(e->GetCurrentChar(), c.resultCaret);
    EXPECT_EQ(e->GetSelLength(), c.resultSel);
    EXPECT_EQ(t->validations, c.validations);
  }
}

// A second digit is joined to the first if the result can be a value of the field: 1 then 2 gives
// 01 and then 12. With 3 then 5 the field would hold 35, so the 5 starts again and leaves 05. The
// day is measured against 31 and not against the month, which is why 31.04.2023 can be typed with
// no validation error. Month names follow the typed number, but an impossible second digit is
// dropped there: 1 then 3 stays at January instead of becoming March.
TEST_F(KLXMaskDateTime, TypingDates) {
  RunCases(this, {
      {"the first key starts the day afresh, the second shifts", meDate, u"05.03.2014", 1, u"12", u"12.03.2014", 1, 2},
      {"a day that cannot shift starts again", meDate, u"05.03.2014", 1, u"35", u"05.03.2014", 1, 2},
      {"month digits", meDate, u"05.03.2014", 4, u"11", u"05.11.2014", 4, 2},
      {"the separator goes to the month", meDate, u"05.03.2014", 1, u".", u"05.03.2014", 4, 2},
      {"the separator does nothing in the year", meDate, u"05.03.2014", 7, u".", u"05.03.2014", 7, 4},
      {"a year typed digit by digit", meDate, u"05.03.2014", 7, u"1999", u"05.03.1999", 7, 4},
      {"letters are not typed", meDate, u"05.03.2014", 1, u"x", u"05.03.2014", 1, 2},
      // An impossible date stays as typed instead of becoming another one.
      {"31 April stays", meDate, u"30.04.2023", 1, u"31", u"31.04.2023", 1, 2},
      {"month names by number", meDate, u"05 Mrz 2014", 4, u"12", u"05 Dez 2014", 4, 3, 0, DateFormat(u"dd MMM yyyy")},
      {"a single month digit", meDate, u"05 Mrz 2014", 4, u"5", u"05 Mai 2014", 4, 3, 0, DateFormat(u"dd MMM yyyy")},
      // 13 names no month: the field keeps January.
      {"no month 13", meDate, u"05 Mrz 2014", 4, u"13", u"05 Jan 2014", 4, 3, 0, DateFormat(u"dd MMM yyyy")},
      {"no month 0", meDate, u"05 Mrz 2014", 4, u"0", u"05 Mrz 2014", 4, 3, 0, DateFormat(u"dd MMM yyyy")},
      {"Right and Left between fields", meDate, u"05.03.2014", 1, KEY_RIGHT KEY_RIGHT KEY_LEFT, u"05.03.2014", 4, 2},
      {"Home, Backspace and Delete do nothing", meDate, u"05.03.2014", 4, KEY_HOME KEY_BACK KEY_DELETE, u"05.03.2014",
       4, 2},
  });
}

// The three fields step differently. A day runs on into the next month, 31.01 to 01.02. A month
// wraps inside its year and cuts the day to the month's length, so 31.01.2014 gives 28.02.2014. A
// year step never cuts: from 29.02.2012 it would reach a date that does not exist, so the text
// stays and one validation error is counted.
TEST_F(KLXMaskDateTime, SteppingDates) {
  RunCases(this, {
      {"day up", meDate, u"31.01.2014", 1, KEY_UP, u"01.02.2014", 1, 2},
      {"month up cuts the day", meDate, u"31.01.2014", 4, KEY_UP, u"28.02.2014", 4, 2},
      {"December up is January of the same year", meDate, u"15.12.2014", 4, KEY_UP, u"15.01.2014", 4, 2},
      {"January down is December", meDate, u"15.01.2014", 4, KEY_DOWN, u"15.12.2014", 4, 2},
      // 1900 has no 29 February.
      {"month up into February 1900", meDate, u"31.01.1900", 4, KEY_UP, u"28.02.1900", 4, 2},
      {"month up into February 2000", meDate, u"31.01.2000", 4, KEY_UP, u"29.02.2000", 4, 2},
      {"year up from 29 February fails", meDate, u"29.02.2012", 7, KEY_UP, u"29.02.2012", 7, 4, 1},
      {"year down", meDate, u"05.03.2014", 7, KEY_DOWN, u"05.03.2013", 7, 4},
  });
}

// Both hour rows fit one rule: the left digit drops out and the key comes in at the right, so 01
// with 2 gives 12, and 10 with 2 gives 02. Minutes carry into the hours, 10:59 to 11:00, and a
// time without a date wraps at midnight. In the rows with a sign, 12:30 am stands for 00:30; Up
// leaves it alone, while Down from 12:30 pm arrives there.
TEST_F(KLXMaskDateTime, TimesAndSteps) {
  RunCases(this, {
      {"hours typed", meTime, u"10:30", 1, u"2", u"02:30", 1, 2},
      {"hours shift", meTime, u"01:30", 1, u"2", u"12:30", 1, 2},
      {"the separator goes to the minutes", meTime, u"10:30", 1, u":", u"10:30", 4, 2},
      {"minutes typed", meTime, u"10:30", 4, u"7", u"10:07", 4, 2},
      {"hours down past midnight", meTime, u"00:30", 1, KEY_DOWN, u"23:30", 1, 2},
      {"minutes up", meTime, u"10:59", 4, KEY_UP, u"11:00", 4, 2},
      {"the sign after 0:59 switches", meTime, u"10:00 am", 7, KEY_UP, u"10:00 pm", 7, 2, 0, TimeFormat(u"hh:mm t")},
      {"the sign before 1:00 stays", meTime, u"12:30 am", 7, KEY_UP, u"12:30 am", 7, 2, 0, TimeFormat(u"hh:mm t")},
      {"from pm back to am", meTime, u"12:30 pm", 7, KEY_DOWN, u"12:30 am", 7, 2, 0, TimeFormat(u"hh:mm t")},
  });
}

// In 05.03.2014 10:30 the hours begin at 12 and the minutes at 15, so Right from the year at 7 has
// to jump the blank between the parts. Stepping treats both parts as one value: 23:30 plus an hour
// is 00:30 on the next day. A typed 4 leaves the minutes as 4 and a blank, not as 04.
TEST_F(KLXMaskDateTime, DateAndTimeTogether) {
  RunCases(this, {
      {"Right from the last date field to the first time field", meDateTime, u"05.03.2014 10:30", 7, KEY_RIGHT,
       u"05.03.2014 10:30", 12, 2},
      {"Left from the first time field to the last date field", meDateTime, u"05.03.2014 10:30", 12, KEY_LEFT,
       u"05.03.2014 10:30", 7, 4},
      {"the day steps in the date part", meDateTime, u"05.03.2014 10:30", 1, KEY_UP, u"06.03.2014 10:30", 1, 2},
      {"an hour past midnight moves the date on", meDateTime, u"05.03.2014 23:30", 12, KEY_UP, u"06.03.2014 00:30",
       12, 2},
      // The date and time text is not written again while it is typed.
      {"typing in the time part", meDateTime, u"05.03.2014 10:30", 15, u"4", u"05.03.2014 10:4 ", 15, 2},
  });
}

// One notch is 120. The day goes from 05 up to 06, then two notches down give 04; a read-only edit
// must keep its text through the same events.
TEST_F(KLXMaskDateTime, Wheel) {
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    TKLXCustomMaskEdit* e = Focused(meDate, u"05.03.2014");
    e->SetReadOnly(readOnly);
    const TPoint p = AtEdit(e, 20, 10);
    // The pointer is placed over the edit first, since the wheel events are sent at that same
    // point.
    InjectMouseMove(p.x, p.y);
    InjectMouseWheel(120, p.x, p.y);
    Pump();
    EXPECT_EQ(e->GetText(), readOnly ? u"05.03.2014" : u"06.03.2014");
    // Two notches are queued before a single Pump, so both must count: 06 goes to 04, not to 05.
    InjectMouseWheel(-120, p.x, p.y);
    InjectMouseWheel(-120, p.x, p.y);
    Pump();
    EXPECT_EQ(e->GetText(), readOnly ? u"05.03.2014" : u"04.03.2014");
  }
}

// Reached by Tab, the edit selects the field at the caret as a click does:
// the first digit starts that field afresh instead of going in before it.
TEST_F(KLXMaskDateTime, TabSelectsTheFieldAtTheCaret) {
  // Hides the outer Case within this test. It has no caret column because Tab alone decides where
  // the caret lands.
  struct Case {
    const char* what;
    TKLXMaskType type;
    const char16_t* text;
    const char16_t* keys;
    const char16_t* result;
  } cases[] = {
      {"one digit", meDate, u"05.03.2014", u"2", u"02.03.2014"},
      {"two digits", meDate, u"05.03.2014", u"24", u"24.03.2014"},
      {"a time", meTime, u"10:30", u"07", u"07:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TForm* form = ShownForm();
    auto* before = PutOn<TKLXCustomEdit>(form, 10, 40, 100, 21);
    before->SetTabOrder(0);
    auto* e = PutOn<TKLXCustomMaskEdit>(form, 10, 10, 200, 21);
    e->SetMaskType(c.type);
    e->SetText(c.text);
    e->SetTabOrder(1);
    Hook(e);
    // The focus has to begin in the edit with tab order 0, so that one Tab reaches the mask edit
    // with order 1.
    before->SetFocus();
    Pump();
    PressKey(VK_TAB);
    Pump();
    // Stops the test here if Tab went elsewhere, because the keys below would then go to another
    // control.
    ASSERT_TRUE(e->Focused());
    EXPECT_EQ(e->GetCurrentChar(), 1);
    EXPECT_EQ(e->GetSelLength(), 2);
    Keys(c.keys);
    EXPECT_EQ(StringToUtf8(e->GetText()), StringToUtf8(c.result));
    EXPECT_EQ(validations, 0);
  }
}

// Four-digit years from 1 to 9999: the century of a small year stays, and
// nothing steps or writes a date past 9999.
TEST_F(KLXMaskDateTime, YearsOfFourDigits) {
  // Two kinds of rows: small years must be written back with their leading zeros, 0001 and not
  // 2001, and a step past the upper end leaves the text and counts one validation error.
  RunCases(this, {
      {"the year 1 keeps its century", meDate, u"01.01.0001", 1, KEY_UP, u"02.01.0001", 1, 2},
      {"the year 999 keeps its century", meDate, u"31.12.0999", 7, KEY_DOWN, u"31.12.0998", 7, 4},
      {"no day after 31 December 9999", meDate, u"31.12.9999", 1, KEY_UP, u"31.12.9999", 1, 2, 1},
      {"no year after 9999", meDate, u"05.03.9999", 7, KEY_UP, u"05.03.9999", 7, 4, 1},
  });
  TKLXCustomMaskEdit* e = Focused(meDate, u"05.03.2014");
  // Day numbers count from the end of 1899, so the year 1 is a negative one; it must be written
  // and read back like any other.
  e->SetAsDate(EncodeDate(1, 1, 1));
  EXPECT_EQ(e->GetText(), u"01.01.0001");
  EXPECT_EQ(e->GetAsDate(), EncodeDate(1, 1, 1));
  // One day past the last date is formed by adding 1 to the day number. It is refused, the earlier
  // text stays, and one error is counted.
  e->SetAsDate(EncodeDate(9999, 12, 31) + 1);
  EXPECT_EQ(e->GetText(), u"01.01.0001");
  EXPECT_EQ(validations, 1);
  // The display form written when the focus leaves reads back as the same date.
  ShownForm()->SetFocus();
  Pump();
  EXPECT_EQ(e->GetText(), u"01.01.0001");
  EXPECT_EQ(e->GetAsDate(), EncodeDate(1, 1, 1));
}

TEST_F(KLXMaskDateTime, ClickSelectsTheField) {
  TKLXCustomMaskEdit* e = Focused(meDate, u"05.03.2014");
  // Character 8 is the second digit of the year. A click inside the field must select it from its
  // start, 7, over its full width of 4.
  ClickEdit(e, XOf(e, 8) + 1, 10);
  FClock.Advance(1000);
  Pump();
  EXPECT_EQ(e->GetCurrentChar(), 7);
  EXPECT_EQ(e->GetSelLength(), 4);
}

}  // namespace
