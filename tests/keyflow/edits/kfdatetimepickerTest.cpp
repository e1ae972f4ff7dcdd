// The date/time picker driven by keys and clicks through the headless
// display: field-wise typing and stepping across month ends, leap years and
// two-digit years, the bounds and their messages, the data link to the
// in-memory dataset and to an SQLite table the sqlite3 client made, and the
// drop-down calendar with its shared mouse hook. Expected dates of the
// stepping and leap-year tables were computed with Python's datetime.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/edits/kfdropdownhook.h"
#include "keyflow/edits/kfpopupcalendar.h"
#include "platform/data/DBFields.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/gdi/Gdi.h"
#include "tests/keyflow/edits/KfEditTestSupport.h"
#include "tests/keyflow/edits/KfGridStandIn.h"

// The data inspector stand-in: a grid of its own kind, known to the picker by its class name.
class TkfDataInspector : public TkfDBGrid {
  ORV_CLASS(TkfDataInspector, TkfDBGrid)

 public:
  explicit TkfDataInspector(TComponent* owner) : TkfDBGrid(owner) {}
};
ORV_COMPONENT_IMPL(TkfDataInspector, TkfDBGrid)

namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }
// Adding the time as a fraction works for days from day zero (30.12.1899) on. Below zero the
// fraction counts away from the day, which is why the 1799 value further down goes through
// ComposeDateTime instead.
TDateTime DT(int y, int m, int d, int h, int n, int s = 0) { return EncodeDate(y, m, d) + EncodeTime(h, n, s, 0); }

// Plays keys: characters, and {NAME} for the keys the picker handles.
void PlayDatetimepicker(const String& script) {
  // A plain character is typed; an opening brace starts a key name that runs to the closing one.
  // "{RIGHT}29" thus presses Right once and then types 2 and 9. Every opening brace in a script
  // needs its closing one.
  for (std::size_t i = 0; i < script.size(); ++i) {
    const Char c = script[i];
    if (c != u'{') {
      TypeText(String(1, c));
      continue;
    }
    const std::size_t end = script.find(u'}', i);
    const String name = script.substr(i + 1, end - i - 1);
    // Leaves the index on the closing brace, and the loop's increment steps past it.
    i = end;
    static const struct {
      const char16_t* name;
      int vk;
    } keys[] = {{u"BS", VK_BACK},   {u"DEL", VK_DELETE}, {u"ESC", VK_ESCAPE}, {u"ENTER", VK_RETURN},
                {u"LEFT", VK_LEFT}, {u"RIGHT", VK_RIGHT}, {u"UP", VK_UP},      {u"DOWN", VK_DOWN},
                {u"HOME", VK_HOME}, {u"END", VK_END},     {u"F4", VK_F4},      {u"SPACE", VK_SPACE},
                {u"PGDN", VK_NEXT}};
    bool found = false;
    for (const auto& k : keys)
      if (name == k.name) {
        PressKey(k.vk);
        found = true;
      }
    // A misspelt name marks the test as failed but does not stop the script, so the remaining keys
    // are still played.
    if (!found) ADD_FAILURE() << "unknown key in script";
  }
  // Handles what the keys left in the queue, so that callers can check the picker's state right
  // away.
  ProcessMessages();
}

// Makes pickers with a value of their own or bound to a field, and plays keys into them. Data()
// fills a one-record dataset and creates the source that Bound() hands to a picker, so it, or a
// test's own source, must come before Bound().
class KfDateTimePickerTest : public KfEditTest {
 protected:
  // The type and the format are set before the value, so the value meets them already in place. An
  // empty format is allowed and gives the optional-time form.
  TkfDBDateTimePicker* Picker(const String& format, TDateTime value, TkfDTEditDataType kind = kfDTEdtDateTime) {
    auto* picker = Make<TkfDBDateTimePicker>();
    picker->SetBounds(10, 10, 200, 22);
    picker->SetUnboundDataType(kind);
    picker->SetDisplayFormat(format);
    picker->SetDateTime(value);
    return picker;
  }
  // Focuses the picker, plays the keys and leaves it again.
  void Edit(TkfDBCustomDateTimePicker* picker, const String& keys) {
    // Leaving is part of the edit: digits still pending are committed, and a bound picker's field
    // is read after it. Tests that look at a half-typed value play the keys themselves and keep
    // the focus.
    Focus(picker);
    PlayDatetimepicker(keys);
    Focus(Other());
  }
  // The fields have to be defined before Open. Posting the record leaves the dataset in browse
  // mode, so a later dsEdit shows that a picker started the edit. SEEN holds the 31st and a time,
  // which the month step and the time display tests need.
  void Data() {
    FData = std::make_unique<TMemoryDataSet>(nullptr);
    FData->FieldDefs().Add(u"BORN", ftDate);
    FData->FieldDefs().Add(u"SEEN", ftDateTime);
    FData->FieldDefs().Add(u"AT", ftTime);
    FData->Open();
    FData->Append();
    FData->FieldByName(u"BORN")->SetAsDateTime(D(1970, 5, 17));
    FData->FieldByName(u"SEEN")->SetAsDateTime(DT(2023, 1, 31, 14, 30));
    FData->FieldByName(u"AT")->SetAsDateTime(EncodeTime(8, 15, 0, 0));
    FData->Post();
    FSource = std::make_unique<TDataSource>(nullptr);
    FSource->SetDataSet(FData.get());
  }
  // The field name picks what is shown: no format or type is set here, so the texts the tests
  // expect come from the field's own type.
  TkfDBDateTimePicker* Bound(const String& field) {
    auto* picker = Make<TkfDBDateTimePicker>();
    picker->SetBounds(10, 10, 200, 22);
    picker->SetDataSource(FSource.get());
    picker->SetDataField(field);
    return picker;
  }
};

// ---- typing and stepping ---------------------------------------------------------------------

TEST_F(KfDateTimePickerTest, KeysEditTheCurrentField) {
  // Each row starts from a fresh picker, whose first field is current on entry; {RIGHT} moves on
  // from there. Rows with digits also show when a field counts as complete and moves on by itself.
  struct Case {
    const char* what;
    const char16_t* format;
    TDateTime start;
    const char16_t* keys;
    TDateTime expected;
  };
  // What gives way depends on the order of the fields. With the day first, 29 in February 2023
  // moves the month to January; with the month first, the month is kept and the year goes to 2024.
  // Typing 39 takes the 3, refuses the 9 because no day 39 exists, and leaves the 3rd. For "++-+"
  // the sum is 10 + 1 + 1 - 1 + 1 = 12.
  const std::vector<Case> cases{
      {"day 31 moves a short month to January", u"dd.MM.yyyy", D(2023, 2, 15), u"31", D(2023, 1, 31)},
      {"day 29 moves February to January", u"dd.MM.yyyy", D(2023, 2, 15), u"29", D(2023, 1, 29)},
      {"day 29 after the month moves to a leap year", u"MM/dd/yyyy", D(2023, 2, 15), u"{RIGHT}29", D(2024, 2, 29)},
      {"day 31 Up rolls to the 1st", u"dd.MM.yyyy", D(2023, 1, 31), u"{UP}", D(2023, 1, 1)},
      {"day 1 Down rolls to the month's end", u"dd.MM.yyyy", D(2024, 2, 1), u"{DOWN}", D(2024, 2, 29)},
      {"December Up is January of the same year", u"dd.MM.yyyy", D(2023, 12, 5), u"{RIGHT}{UP}", D(2023, 1, 5)},
      {"January 31 Up is the end of February", u"dd.MM.yyyy", D(2023, 1, 31), u"{RIGHT}{UP}", D(2023, 2, 28)},
      {"year Up from February 29", u"dd.MM.yyyy", D(2024, 2, 29), u"{RIGHT}{RIGHT}{UP}", D(2025, 2, 28)},
      {"Home and End of the day", u"dd.MM.yyyy", D(2023, 4, 10), u"{END}", D(2023, 4, 30)},
      {"End of the month", u"dd.MM.yyyy", D(2023, 4, 10), u"{RIGHT}{END}", D(2023, 12, 10)},
      {"plus and minus step", u"dd.MM.yyyy", D(2023, 4, 10), u"++-+", D(2023, 4, 12)},
      {"a one-digit day completes at once", u"dd.MM.yyyy", D(2023, 4, 10), u"7", D(2023, 4, 7)},
      {"typed zero keeps the day", u"dd.MM.yyyy", D(2023, 4, 10), u"00", D(2023, 4, 10)},
      {"four-digit year", u"dd.MM.yyyy", D(2023, 4, 10), u"{RIGHT}{RIGHT}1999", D(1999, 4, 10)},
      {"two-digit year 49", u"dd.MM.yy", D(2023, 4, 10), u"{RIGHT}{RIGHT}49", D(2049, 4, 10)},
      {"two-digit year 50", u"dd.MM.yy", D(2023, 4, 10), u"{RIGHT}{RIGHT}50", D(1950, 4, 10)},
      {"a pending two-digit year is committed on leaving", u"dd.MM.yy", D(2023, 4, 10), u"{RIGHT}{RIGHT}3",
       D(2003, 4, 10)},
      {"a pending four-digit year is committed on leaving", u"dd.MM.yyyy", D(2023, 4, 10), u"{RIGHT}{RIGHT}19",
       D(2019, 4, 10)},
      {"month name by its letter", u"dd. MMMM yyyy", D(2023, 4, 10), u"{RIGHT}J", D(2023, 6, 10)},
      {"month letter skips months too short", u"dd. MMMM yyyy", D(2023, 3, 31), u"{RIGHT}j", D(2023, 7, 31)},
      {"or cuts the day when none is long enough", u"dd. MMMM yyyy", D(2023, 1, 31), u"{RIGHT}f",
       D(2023, 2, 28)},
      {"hour typed 12 at 15:00 stays noon", u"hh:nn am/pm", DT(2023, 1, 1, 15, 0), u"12", DT(2023, 1, 1, 12, 0)},
      {"hour typed 12 at 09:00 is midnight", u"hh:nn am/pm", DT(2023, 1, 1, 9, 0), u"12", DT(2023, 1, 1, 0, 0)},
      {"AM/PM by letter", u"hh:nn am/pm", DT(2023, 1, 1, 9, 0), u"{RIGHT}{RIGHT}p", DT(2023, 1, 1, 21, 0)},
      {"hour Down from 0 is 23", u"dd.MM.yyyy hh:nn", DT(2023, 1, 1, 0, 5), u"{RIGHT}{RIGHT}{RIGHT}{DOWN}",
       DT(2023, 1, 1, 23, 5)},
      {"an invalid second digit is dropped, the first stays", u"dd.MM.yyyy", D(2023, 4, 10), u"39",
       D(2023, 4, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TkfDBDateTimePicker* picker = Picker(c.format, c.start);
    Edit(picker, c.keys);
    // Compared as text, so that a failure prints readable dates and tiny rounding differences in
    // the time fraction do not matter.
    EXPECT_EQ(StringToUtf8(DateTimeToStr(picker->GetDateTime())), StringToUtf8(DateTimeToStr(c.expected)));
    EXPECT_EQ(picker->GetText(), FormatDateTime(c.format, c.expected));
    // Pickers of a table share one place on the form, so each is removed before the next is made.
    delete picker;
  }
}

TEST_F(KfDateTimePickerTest, FebruaryTwentyNinthMovesToTheNextLeapYear) {
  // Year typed after the day: 29 in February of a year that has none.
  struct Case {
    int year, expected;
  };
  // The years around 1900 and 2100 matter because neither is a leap year: from 1899 the next
  // February 29 is in 1904, and from 2097 it is in 2104. 2000 is one, so 1999 moves by a single
  // year.
  for (const Case& c : std::vector<Case>{{2023, 2024}, {1899, 1904}, {1900, 1904}, {2097, 2104}, {2099, 2104},
                                         {1999, 2000}}) {
    SCOPED_TRACE(c.year);
    TkfDBDateTimePicker* picker = Picker(u"MM/dd/yyyy", D(c.year, 2, 15));
    Edit(picker, u"{RIGHT}29");
    EXPECT_EQ(picker->GetDateTime(), D(c.expected, 2, 29));
    delete picker;
  }
  // Month steps keep the day within the month: the ends of February.
  struct Step {
    int year, lastDay;
  };
  // 1900 and 2100 end February on the 28th and 2000 on the 29th, which a plain division by four
  // would get wrong for the first two.
  for (const Step& s : std::vector<Step>{{1900, 28}, {2000, 29}, {2100, 28}, {2024, 29}}) {
    SCOPED_TRACE(s.year);
    TkfDBDateTimePicker* picker = Picker(u"dd.MM.yyyy", D(s.year, 1, 31));
    Edit(picker, u"{RIGHT}{UP}");
    EXPECT_EQ(picker->GetDateTime(), D(s.year, 2, s.lastDay));
    delete picker;
    // From the year after: year Down, then the day's End.
    picker = Picker(u"dd.MM.yyyy", D(s.year + 1, 2, 28));
    // Two Rights reach the year, Down takes it back by one, two Lefts return to the day and End
    // goes to its last value. For 2024 the start is 28.02.2025, which becomes 28.02.2024 and then
    // 29.02.2024.
    Edit(picker, u"{RIGHT}{RIGHT}{DOWN}{LEFT}{LEFT}{END}");
    EXPECT_EQ(picker->GetDateTime(), D(s.year, 2, s.lastDay));
    delete picker;
  }
}

TEST_F(KfDateTimePickerTest, WeekdayFieldMovesWithinTheWeek) {
  // 10.04.2023 is a Monday; the week starts on Monday.
  struct Case {
    const char* what;
    TDateTime start;
    const char16_t* keys;
    TDateTime expected;
  };
  // A step stays in its week and wraps: Down from Monday the 10th gives Sunday the 16th, six days
  // later. Letters match the German day names. From Monday, d finds Dienstag, the 11th, before
  // Donnerstag; from Friday, m finds nothing later and goes back to Montag, the 10th.
  const std::vector<Case> cases{
      {"Down from the week's first day", D(2023, 4, 10), u"{DOWN}", D(2023, 4, 16)},
      {"Up from the week's last day", D(2023, 4, 16), u"{UP}", D(2023, 4, 10)},
      {"Up inside the week", D(2023, 4, 12), u"{UP}", D(2023, 4, 13)},
      {"Home", D(2023, 4, 12), u"{HOME}", D(2023, 4, 10)},
      {"End across the month's end", D(2023, 4, 26), u"{END}", D(2023, 4, 30)},
      {"a letter moves forward in the week", D(2023, 4, 10), u"f", D(2023, 4, 14)},
      {"or back when nothing follows", D(2023, 4, 14), u"m", D(2023, 4, 10)},
      {"the next match after the current day", D(2023, 4, 10), u"d", D(2023, 4, 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TkfDBDateTimePicker* picker = Picker(u"ddd dd.MM.yyyy", c.start);
    // The first day of the week decides where Home, End and the wrap lie, so it is set before the
    // keys are played.
    picker->GetCalendarAttributes()->SetFirstDayOfWeek(kfdowMonday);
    Edit(picker, c.keys);
    EXPECT_EQ(picker->GetDateTime(), c.expected);
    delete picker;
  }
}

TEST_F(KfDateTimePickerTest, DecadesBeforeTheMinimumAreRefused) {
  struct Case {
    const char16_t* keys;
    TDateTime expected;
    unsigned beeps;
  };
  // In the two-digit years 5 can begin only 50 to 59, which mean 1950 to 1959, all before the
  // minimum of 2000. The digit is refused at once with a beep. A 0 or a 4 can still lead to an
  // allowed year, so 07 and 49 go through silently.
  for (const Case& c : std::vector<Case>{{u"5", D(2023, 4, 10), 1}, {u"07", D(2007, 4, 10), 0},
                                         {u"49", D(2049, 4, 10), 0}}) {
    SCOPED_TRACE(StringToUtf8(c.keys));
    TkfDBDateTimePicker* picker = Picker(u"dd.MM.yy", D(2023, 4, 10));
    picker->SetMinDate(D(2000, 1, 1));
    // The beep counter runs on through the whole test, so each case compares the difference.
    const unsigned before = MessageBeepCount();
    Edit(picker, String(u"{RIGHT}{RIGHT}") + c.keys);
    EXPECT_EQ(picker->GetDateTime(), c.expected);
    EXPECT_EQ(MessageBeepCount() - before, c.beeps);
    delete picker;
  }
}

TEST_F(KfDateTimePickerTest, MinutesStepByTheIntervalAndRound) {
  struct Case {
    int start;
    const char16_t* keys;
    int expected;
  };
  // With rounding, a step goes to the next multiple of 15 and not 15 minutes on: from 7, Up gives
  // 15 rather than 22, and Down gives 0. At the ends it wraps within the hour: Down from 0 gives
  // 45, and Up from 50 gives 0.
  for (const Case& c : std::vector<Case>{{7, u"{UP}", 15}, {7, u"{DOWN}", 0}, {0, u"{DOWN}", 45}, {50, u"{UP}", 0}}) {
    SCOPED_TRACE(StringToUtf8(c.keys) + " from " + std::to_string(c.start));
    TkfDBDateTimePicker* picker = Picker(u"hh:nn", DT(2023, 1, 1, 10, c.start), kfDTEdtTime);
    picker->GetInterval()->MinutesInterval = 15;
    picker->GetInterval()->RoundMinutes = true;
    // The extra Right leaves the hour field, so that the script's key steps the minutes.
    Edit(picker, String(u"{RIGHT}") + c.keys);
    WORD h, n, s, ms;
    DecodeTime(picker->GetDateTime(), h, n, s, ms);
    EXPECT_EQ(n, c.expected);
    // Wrapping minutes must not carry into the hour, which stays 10 in every case.
    EXPECT_EQ(h, 10);
    delete picker;
  }
}

TEST_F(KfDateTimePickerTest, OptionalTimeFormatShowsTheTimeOnlyWhenAsked) {
  // "c" at midnight shows only the date; Right on its last field reveals the time.
  FClock.SetNow(DT(2023, 3, 15, 9, 41, 7));
  // The fixed clock makes the revealed time predictable: the value is at midnight, and the time
  // that appears is the clock's 09:41:07.
  TkfDBDateTimePicker* picker = Picker(u"", D(2023, 4, 10));
  EXPECT_EQ(picker->GetText(), u"10.04.2023");
  // All six fields exist from the start, but only day, month and year are shown. The first two
  // Rights reach the year; the third finds no shown field, reveals the time and selects the hour,
  // field 4.
  EXPECT_EQ(picker->CountFormatFields(), 6);
  EXPECT_EQ(picker->VisibleFieldCount(), 3);
  Focus(picker);
  PlayDatetimepicker(u"{RIGHT}{RIGHT}{RIGHT}");
  EXPECT_EQ(picker->GetText(), u"10.04.2023 09:41:07");
  EXPECT_EQ(picker->GetTokenPos(), 4);
  EXPECT_EQ(picker->GetSelText(), u"09");
  // Backspace with only the field selected steps back instead of clearing.
  PlayDatetimepicker(u"{BS}");
  EXPECT_EQ(picker->GetTokenPos(), 3);
  EXPECT_EQ(picker->GetText(), u"10.04.2023 09:41:07");
}

TEST_F(KfDateTimePickerTest, ClearingAndStartingAValue) {
  TkfDBDateTimePicker* picker = Picker(u"dd.MM.yyyy", D(2023, 4, 10), kfDTEdtDate);
  Focus(picker);
  PlayDatetimepicker(u"{DEL}");
  EXPECT_EQ(picker->GetText(), u"");
  // Zero stands for no value here, so a cleared picker reads 0 and shows an empty text.
  EXPECT_EQ(picker->GetDateTime(), 0);
  EXPECT_TRUE(picker->GetIsCleared());
  // The first digit on an empty text starts from today (15.03.2023) and
  // waits for its second.
  PlayDatetimepicker(u"2");
  EXPECT_TRUE(picker->GetInDigitEdit());
  // The pending day has no leading zero yet: a 2 could still become 20 to 29. The value for the
  // digits typed so far is available separately, as March 2nd.
  EXPECT_EQ(picker->GetText(), u"2.03.2023");
  EXPECT_EQ(picker->GetCurrentDigitEditDateTime(), D(2023, 3, 2));
  PlayDatetimepicker(u"5");
  EXPECT_EQ(picker->GetText(), u"25.03.2023");
  EXPECT_EQ(picker->GetTokenPos(), 2) << "on to the month";
  // Escape goes back past both the new date and the deletion, to the value held when the focus
  // came in.
  PlayDatetimepicker(u"{ESC}");
  EXPECT_EQ(picker->GetDateTime(), D(2023, 4, 10)) << "Escape brings back the value at focus entry";
  EXPECT_EQ(picker->GetText(), u"10.04.2023");
  // A time-only picker: Date reads 0 and its setter is ignored.
  TkfDBDateTimePicker* time = Picker(u"hh:nn", EncodeTime(8, 30, 0, 0), kfDTEdtTime);
  EXPECT_EQ(time->GetDate(), 0);
  // Ignored without an exception: the picker keeps 08:30 and its text stays as it was.
  time->SetDate(D(2023, 1, 1));
  EXPECT_EQ(time->GetDateTime(), EncodeTime(8, 30, 0, 0));
  EXPECT_EQ(time->GetText(), u"08:30");
}

TEST_F(KfDateTimePickerTest, AClickChoosesTheFieldUnderThePointer) {
  TkfDBDateTimePicker* picker = Picker(u"dd.MM.yyyy hh:nn", DT(2023, 4, 10, 9, 5));
  Focus(picker);
  TCanvas* canvas = picker->GetCanvas();
  // The widths below are measured on this canvas, so it must have the picker's font or the clicks
  // would land in other fields.
  canvas->GetFont()->Assign(picker->GetFont());
  struct Case {
    const char16_t* textBefore;  // the text left of the click
    int field;
    const char16_t* selected;
  };
  // Each prefix ends inside the wanted field: "10.0" puts the pointer after the first digit of the
  // month, so field 2 is chosen and 04 is selected.
  for (const Case& c : std::vector<Case>{{u"1", 1, u"10"}, {u"10.0", 2, u"04"}, {u"10.04.20", 3, u"2023"},
                                         {u"10.04.2023 0", 4, u"09"}, {u"10.04.2023 09:0", 5, u"05"}}) {
    SCOPED_TRACE(StringToUtf8(c.textBefore));
    // The 3 added to the measured width makes up for the gap between the picker's left edge and
    // its text.
    Click(picker, 3 + canvas->TextWidth(c.textBefore), picker->GetClientHeight() / 2);
    EXPECT_EQ(picker->GetTokenPos(), c.field);
    EXPECT_EQ(picker->GetSelText(), c.selected);
  }
  // A click ends a digit edit with the value its digits give.
  Click(picker, 3 + canvas->TextWidth(u"1"), picker->GetClientHeight() / 2);
  // A 2 leaves the day waiting for a second digit. The click on the year then settles it as the
  // 2nd, while month, year and the time 09:05 stay as they were.
  PlayDatetimepicker(u"2");
  EXPECT_TRUE(picker->GetInDigitEdit());
  Click(picker, 3 + canvas->TextWidth(u"10.04.20"), picker->GetClientHeight() / 2);
  EXPECT_FALSE(picker->GetInDigitEdit());
  EXPECT_EQ(picker->GetDateTime(), DT(2023, 4, 2, 9, 5));
  EXPECT_EQ(picker->GetSelText(), u"2023");
}

// Rules out two mistakes: the picker taking keys the grid needs to move between cells, and the
// grid taking keys that edit the current field. What is selected decides which of them gets an
// arrow key.
TEST_F(KfDateTimePickerTest, AsAGridEditorItHandsTheGridTheKeysThatLeaveTheCell) {
  auto* grid = Make<TkfDBGrid>();
  grid->SetBounds(0, 0, 300, 150);
  grid->Options.Include(dgAlwaysShowEditor);
  auto* picker = new TkfDBDateTimePicker(grid);
  picker->SetParent(grid);
  picker->SetBounds(10, 10, 200, 22);
  picker->SetDisplayFormat(u"dd.MM.yyyy");
  picker->SetDateTime(D(2023, 4, 10));
  struct Case {
    const char* what;
    int field;  // the current field, 0: the whole text selected
    const char16_t* keys;
    std::vector<WORD> toGrid;
    TDateTime value;
  };
  // With a single field selected the arrows belong to the picker; with the whole text selected
  // they go to the grid and the value stays. Page Down goes to the grid even after a change, and
  // the stepped month, 10.05.2023, is kept. Escape goes to the grid only while there is nothing to
  // undo.
  const std::vector<Case> cases{
      {"Up on a field steps it", 2, u"{UP}", {}, D(2023, 5, 10)},
      {"Up with the whole text selected", 0, u"{UP}", {VK_UP}, D(2023, 4, 10)},
      {"Right with the whole text selected", 0, u"{RIGHT}", {VK_RIGHT}, D(2023, 4, 10)},
      {"Right inside the text moves on", 1, u"{RIGHT}{UP}", {}, D(2023, 5, 10)},
      {"Page Down", 2, u"{UP}{PGDN}", {VK_NEXT}, D(2023, 5, 10)},
      {"Escape while unchanged", 1, u"{ESC}", {VK_ESCAPE}, D(2023, 4, 10)},
      {"Escape after a change resets the cell", 2, u"{UP}{ESC}", {}, D(2023, 4, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The start value is put back before the focus is set, so the changes of one case do not
    // become the next one's starting point.
    picker->SetDateTime(D(2023, 4, 10));
    Focus(picker);
    if (c.field) {
      picker->SetTokenPos(c.field);
      picker->SelectCurrentField();
    } else {
      picker->SelectAll();
    }
    // Cleared after the focus and the selection are in place, so the record holds just the keys of
    // this case.
    grid->Keys.clear();
    PlayDatetimepicker(c.keys);
    EXPECT_EQ(grid->Keys, c.toGrid);
    EXPECT_EQ(picker->GetDateTime(), c.value);
  }
  // Depends on the order of the cases: the last one ends with the Escape that resets the cell.
  EXPECT_TRUE(grid->Focused()) << "the reset cell gives the grid the focus";
}

TEST_F(KfDateTimePickerTest, PasteReadsADateOrKeepsTheValueAndCutClears) {
  struct Case {
    const char16_t* clip;
    TkfDTEditDataType kind;
    const char16_t* format;
    TDateTime expected;
  };
  // Text after a readable date is dropped, as with the word after 24.12.2023. A text with no date
  // in it leaves the old value and its display alone, so the expected value of that row is the
  // starting one.
  const std::vector<Case> cases{
      {u"24.12.2023", kfDTEdtDate, u"dd.MM.yyyy", D(2023, 12, 24)},
      {u"24.12.2023 18:30", kfDTEdtDateTime, u"dd.MM.yyyy hh:nn", DT(2023, 12, 24, 18, 30)},
      {u"24.12.2023 Heiligabend", kfDTEdtDate, u"dd.MM.yyyy", D(2023, 12, 24)},
      {u"18:45", kfDTEdtTime, u"hh:nn", EncodeTime(18, 45, 0, 0)},
      {u"kein Datum", kfDTEdtDate, u"dd.MM.yyyy", D(2023, 4, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.clip));
    TkfDBDateTimePicker* picker = Picker(c.format, c.kind == kfDTEdtTime ? EncodeTime(8, 0, 0, 0) : D(2023, 4, 10), c.kind);
    Focus(picker);
    SetClipboardText(c.clip);
    // The message is sent straight to the picker, so the test covers the paste itself and not the
    // key or menu that leads to it.
    picker->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(picker->GetDateTime(), c.expected);
    EXPECT_EQ(picker->GetText(), FormatDateTime(c.format, c.expected));
    delete picker;
  }
  // Cut takes the text to the clipboard and clears the value.
  TkfDBDateTimePicker* picker = Picker(u"dd.MM.yyyy", D(2023, 4, 10), kfDTEdtDate);
  Focus(picker);
  // Cut works on the selection, so the whole text is selected first; the clipboard check would see
  // less otherwise.
  picker->SelectAll();
  picker->Perform(WM_CUT, 0, 0);
  EXPECT_EQ(GetClipboardText(), u"10.04.2023");
  EXPECT_EQ(picker->GetText(), u"");
  EXPECT_EQ(picker->GetDateTime(), 0);
  EXPECT_TRUE(picker->GetIsCleared());
}

// ---- bounds ----------------------------------------------------------------------------------

TEST_F(KfDateTimePickerTest, BoundsRaiseThePlatformMessagesAndARefusedValueIsNotKept) {
  TkfDBDateTimePicker* picker = Picker(u"dd.MM.yyyy", D(2023, 3, 15));
  // Both bounds surround the starting value, March 15th, so neither setter raises an exception
  // here.
  picker->SetMaxDate(D(2023, 3, 31));
  picker->SetMinDate(D(2023, 3, 1));
  // An empty message means that no exception is expected. That sets SetDate apart from
  // SetDateTime: outside the bounds the first does nothing, the second raises.
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* message;
  };
  const std::vector<Case> cases{
      {"minimum above the maximum", [&] { picker->SetMinDate(D(2023, 4, 1)); },
       "Das Datum überschreitet das Maximum von 31.03.2023"},
      {"maximum below the minimum", [&] { picker->SetMaxDate(D(2023, 2, 1)); },
       "Das Datum unterschreitet das Minimum von 01.03.2023"},
      {"value after the maximum", [&] { picker->SetDateTime(D(2023, 4, 2)); },
       "Das Datum überschreitet das Maximum von 31.03.2023"},
      {"value before the minimum", [&] { picker->SetDateTime(D(2023, 2, 2)); },
       "Das Datum unterschreitet das Minimum von 01.03.2023"},
      {"date after the maximum is ignored", [&] { picker->SetDate(D(2023, 4, 2)); }, ""},
  };
  // All the cases act on one picker, so each refusal must leave value, text and both bounds
  // untouched for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts empty for each case, so a call that raises nothing compares equal to an empty
    // expected message.
    std::string message;
    try {
      c.act();
    } catch (const EDateTimeError& e) {
      message = StringToUtf8(e.Message());
    }
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(picker->GetDateTime(), D(2023, 3, 15)) << "the previous value stays";
    EXPECT_EQ(picker->GetText(), u"15.03.2023") << "and is shown";
    EXPECT_EQ(picker->GetMinDate(), D(2023, 3, 1));
    EXPECT_EQ(picker->GetMaxDate(), D(2023, 3, 31));
  }
  // Keys never leave the bounds: End of the month stops at the maximum's.
  Edit(picker, u"{RIGHT}{END}{LEFT}{END}");
  // End on the month would be December, but the maximum of 31.03.2023 holds it in March. The day's
  // End then reaches the 31st, which is the maximum itself.
  EXPECT_EQ(picker->GetDateTime(), D(2023, 3, 31));
  Edit(picker, u"{UP}");
  EXPECT_EQ(picker->GetDateTime(), D(2023, 3, 31)) << "a step past the maximum changes nothing";
}

// ---- data link -------------------------------------------------------------------------------

TEST_F(KfDateTimePickerTest, BoundPickersShowAndWriteTheirField) {
  // Must come before Bound, which hands its source to the pickers.
  Data();
  TkfDBDateTimePicker* born = Bound(u"BORN");
  TkfDBDateTimePicker* seen = Bound(u"SEEN");
  TkfDBDateTimePicker* at = Bound(u"AT");
  // The texts come from the field types alone. The date and time field shows its time because
  // 14:30 is not midnight, and the time field shows no seconds.
  EXPECT_EQ(born->GetText(), u"17.05.1970");
  EXPECT_TRUE(born->IsDateOnly());
  EXPECT_TRUE(at->IsTimeOnly());
  EXPECT_TRUE(seen->UsesOptionalTimeFormat());
  EXPECT_EQ(seen->GetText(), u"31.01.2023 14:30:00");
  EXPECT_EQ(at->GetText(), u"08:15");
  EXPECT_EQ(at->GetDate(), 0);

  // The step from May to June reaches the field and puts the dataset into edit mode without any
  // call by the test.
  Edit(born, u"{RIGHT}{UP}");
  EXPECT_EQ(FData->GetState(), dsEdit);
  EXPECT_EQ(FData->FieldByName(u"BORN")->GetAsDateTime(), D(1970, 6, 17));
  Edit(seen, u"{RIGHT}{UP}");  // 31 January: February has no 31st
  EXPECT_EQ(FData->FieldByName(u"SEEN")->GetAsDateTime(), DT(2023, 2, 28, 14, 30));
  Edit(at, u"{RIGHT}{UP}");
  EXPECT_EQ(FData->FieldByName(u"AT")->GetAsDateTime(), EncodeTime(8, 16, 0, 0));
  // Posting makes 17.06.1970 the stored value, which the Cancel at the end goes back to.
  FData->Post();

  // A value refused by the bounds never reaches the field.
  born->SetMaxDate(D(1999, 12, 31));
  // The refusal happens while the picker has the focus, and leaving afterwards must not write the
  // refused date either. That is why the field is read only after the focus has moved.
  Focus(born);
  EXPECT_THROW(born->SetDateTime(D(2001, 1, 1)), EDateTimeError);
  EXPECT_EQ(born->GetText(), u"17.06.1970");
  Focus(Other());
  EXPECT_EQ(FData->FieldByName(u"BORN")->GetAsDateTime(), D(1970, 6, 17));

  // Deleting clears the field.
  Edit(born, u"{DEL}");
  EXPECT_TRUE(FData->FieldByName(u"BORN")->IsNull());
  // Undoes the deletion in the record, and the picker follows the dataset back to the stored date
  // without being touched.
  FData->Cancel();
  EXPECT_EQ(born->GetText(), u"17.06.1970");
}

TEST_F(KfDateTimePickerTest, SQLiteTableTakesTheEditedDate) {
  // Bound takes this source, so it has to exist before the picker is made; Data() is not used in
  // this test.
  FSource = std::make_unique<TDataSource>(nullptr);
  orv::test::TTestDatabase db("sqlite");
  const String name = db.Table("EVENTS");
  const auto table = ClientTable(db, name, "ID INTEGER PRIMARY KEY, DAY DATE", "1, '2024-02-29'");
  TkfDBDateTimePicker* picker = Bound(u"DAY");
  EXPECT_EQ(picker->GetText(), u"29.02.2024");
  // Year Up from a leap day cuts it to the end of February.
  Edit(picker, u"{RIGHT}{RIGHT}{UP}");
  EXPECT_EQ(picker->GetText(), u"28.02.2025");
  table->Post();
  // The order matters: the picker goes first, then the source lets go of the dataset, then the
  // table and the database close. The outside client reads a file that nothing here holds open.
  delete picker;
  FSource->SetDataSet(nullptr);
  table->Close();
  db.Database().Close();
  // Read as text whether the engine keeps the day as text or as a day number.
  EXPECT_EQ(orv::test::RunClient(db, "SELECT CASE typeof(DAY) WHEN 'text' THEN DAY ELSE date(DAY + 2415018.5) END FROM " +
                                         StringToUtf8(name) + ";"),
            "2025-02-28");
  db.Database().Open();
}

// A day before the picker's first one, as another program stores it: a step
// in any field leaves it and the record as they are; a typed year replaces it.
TEST_F(KfDateTimePickerTest, AStoredDayBeforeTheFirstStaysUntilANewOneIsTyped) {
  FSource = std::make_unique<TDataSource>(nullptr);
  orv::test::TTestDatabase db("sqlite");
  const String name = db.Table("OLDDAYS");
  const auto table = ClientTable(db, name, "ID INTEGER PRIMARY KEY, DAY DATE, SEEN DATETIME",
                                 "1, '1850-03-12', '1799-07-14 10:30:00'");
  TkfDBDateTimePicker* day = Bound(u"DAY");
  TkfDBDateTimePicker* seen = Bound(u"SEEN");
  // The day lies before the first one the picker accepts from keys, yet it is shown as stored.
  ASSERT_EQ(day->GetText(), u"12.03.1850");
  struct Case {
    TkfDBDateTimePicker* picker;
    const char16_t* keys;
  };
  // The rows step the day, the month and the year of one field, and the date and the time part of
  // the other. Leaving the picker after each must not write either.
  for (const Case& c : std::vector<Case>{{day, u"{UP}"},
                                         {day, u"{DOWN}"},
                                         {day, u"{RIGHT}{UP}{UP}"},
                                         {day, u"{RIGHT}{RIGHT}{DOWN}"},
                                         {seen, u"{UP}"},
                                         {seen, u"{RIGHT}{RIGHT}{RIGHT}{UP}"},
                                         {seen, u"{RIGHT}{RIGHT}{RIGHT}{RIGHT}{DOWN}"}}) {
    SCOPED_TRACE(StringToUtf8(c.keys));
    const String before = c.picker->GetText();
    Edit(c.picker, c.keys);
    // Still in browse mode: the refused step did not even start an edit, so there is nothing that
    // could be posted by accident.
    EXPECT_EQ(table->GetState(), dsBrowse);
    EXPECT_EQ(c.picker->GetText(), before);
  }
  EXPECT_EQ(table->FieldByName(u"DAY")->GetAsDateTime(), D(1850, 3, 12));
  // For a day before day zero the time cannot just be added to the date; composing the two gives
  // the value that reads 14.07.1799 10:30.
  EXPECT_EQ(table->FieldByName(u"SEEN")->GetAsDateTime(), ComposeDateTime(D(1799, 7, 14), EncodeTime(10, 30, 0, 0)));

  // Typing replaces only the year. Day and month are kept, and the result, 12.03.2024, is a day
  // the picker accepts, so now the record is edited.
  Edit(day, u"{RIGHT}{RIGHT}2024");
  EXPECT_EQ(table->GetState(), dsEdit);
  EXPECT_EQ(table->FieldByName(u"DAY")->GetAsDateTime(), D(2024, 3, 12));
  table->Post();
  delete day;
  delete seen;
  FSource->SetDataSet(nullptr);
  table->Close();
  db.Database().Close();
  // Read by another program, the edited column has the new day and the untouched one still has its
  // 1799 value.
  EXPECT_EQ(orv::test::RunClient(db, "SELECT CASE typeof(DAY) WHEN 'text' THEN DAY ELSE date(DAY + 2415018.5) END, "
                                     "SEEN FROM " + StringToUtf8(name) + ";"),
            "2024-03-12\t1799-07-14 10:30:00");
  db.Database().Open();
}

// ---- drop-down -------------------------------------------------------------------------------

TEST_F(KfDateTimePickerTest, CalendarDropsDownAcceptsAndRestores) {
  TkfDBDateTimePicker* picker = Picker(u"dd.MM.yyyy", D(2023, 4, 10), kfDTEdtDate);
  Focus(picker);
  // F4 opens the calendar and installs the mouse hook with it. Every way of closing in this test
  // has to take the hook away again.
  PlayDatetimepicker(u"{F4}");
  ASSERT_TRUE(picker->GetDroppedDown());
  EXPECT_TRUE(kfDropDownHook::Installed());
  EXPECT_TRUE(picker->Focused()) << "the calendar never takes the focus";
  TkfPopupCalendar* cal = picker->GetCalendar();
  // The expected place comes from the picker's corner on the screen: the calendar overlaps its
  // last row by one pixel and starts one pixel to the right.
  const TPoint corner = FForm->ClientToScreen(TPoint{picker->GetLeft(), picker->GetTop()});
  EXPECT_EQ(cal->GetTop(), corner.y + picker->GetHeight() - 1) << "under the picker";
  EXPECT_EQ(cal->GetLeft(), corner.x + 1);
  // Keys go to the calendar while it is down, and its date follows into the picker.
  PlayDatetimepicker(u"{RIGHT}");
  // The picker takes each move in the calendar at once, not just the accepted day, so Escape has
  // something to restore.
  EXPECT_EQ(picker->GetDateTime(), D(2023, 4, 11));
  PlayDatetimepicker(u"{ESC}");
  EXPECT_FALSE(picker->GetDroppedDown());
  EXPECT_FALSE(kfDropDownHook::Installed());
  EXPECT_EQ(picker->GetDateTime(), D(2023, 4, 10)) << "Escape restores the value from before";
  EXPECT_EQ(picker->GetText(), u"10.04.2023");
  // The Escape that closed the calendar does not also reset the field to
  // its value at focus entry.
  PlayDatetimepicker(u"{UP}{F4}{RIGHT}{ESC}");
  // Up makes it the 11th before the calendar opens, and Right the 12th inside it. The first Escape
  // returns to the 11th, the value at opening; the next returns to the 10th, the value at focus
  // entry.
  EXPECT_EQ(picker->GetDateTime(), D(2023, 4, 11));
  PlayDatetimepicker(u"{ESC}");
  EXPECT_EQ(picker->GetDateTime(), D(2023, 4, 10)) << "a second Escape does";
  // In the calendar Down moves a week: from the 10th to the 17th, which Enter accepts.
  PlayDatetimepicker(u"{F4}{DOWN}{ENTER}");
  EXPECT_FALSE(picker->GetDroppedDown());
  EXPECT_EQ(picker->GetDateTime(), D(2023, 4, 17));
  // A click on a day picks it and closes.
  PlayDatetimepicker(u"{F4}");
  ASSERT_TRUE(picker->GetDroppedDown());
  cal = picker->GetCalendar();
  // The calendar's layout is not known here, so the test asks the control itself what lies under
  // each point until it finds April 20th. Comparing the month too keeps out days of the
  // neighbouring months.
  for (int y = 0; y < cal->GetHeight(); y += 2)
    for (int x = 0; x < cal->GetWidth(); x += 2) {
      MCHITTESTINFO info;
      info.pt = POINT{x, y};
      SendMessage(cal->GetHandle(), MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
      if (info.uHit == MCHT_CALENDARDATE && info.st.wMonth == 4 && info.st.wDay == 20) {
        Click(cal, x + 1, y + 1);
        // The break ends just the inner loop. Setting y to the height ends the outer one as well,
        // so the calendar is not searched again after the click has closed it.
        y = cal->GetHeight();
        break;
      }
    }
  EXPECT_FALSE(picker->GetDroppedDown());
  EXPECT_EQ(picker->GetDateTime(), D(2023, 4, 20));
  EXPECT_TRUE(picker->Focused());
  // A click elsewhere closes, accepting.
  PlayDatetimepicker(u"{F4}");
  ASSERT_TRUE(picker->GetDroppedDown());
  Click(FForm, 300, 150);
  EXPECT_FALSE(picker->GetDroppedDown());
  EXPECT_EQ(picker->GetDateTime(), D(2023, 4, 20));
  // Once the focus has left, the calendar goes.
  ASSERT_NE(picker->GetCalendar(), nullptr);
  // A closed calendar is kept for the next opening, as the check above shows. It is freed when the
  // picker loses the focus.
  Focus(Other());
  EXPECT_EQ(picker->GetCalendar(), nullptr);
}

TEST_F(KfDateTimePickerTest, EmptyPickerOpensOnTheMaximumAndTimeOnlyNeverDropsDown) {
  // A value of 0 is an empty picker. It would open on today, 15.03.2023, but that is past the
  // maximum of 30.06.2020, so the maximum is taken instead and shows in the text too.
  TkfDBDateTimePicker* picker = Picker(u"dd.MM.yyyy", 0, kfDTEdtDate);
  picker->SetMaxDate(D(2020, 6, 30));
  Focus(picker);
  PlayDatetimepicker(u"{F4}");
  ASSERT_TRUE(picker->GetDroppedDown());
  EXPECT_EQ(picker->GetCalendar()->GetDate(), D(2020, 6, 30));
  EXPECT_EQ(picker->GetText(), u"30.06.2020");
  PlayDatetimepicker(u"{ENTER}");
  // Attributes changed later reach the calendar's window on the next drop-down.
  picker->GetCalendarAttributes()->GetColors()->SetTitleBackColor(clGreen);
  PlayDatetimepicker(u"{F4}");
  // Reads the title background back from the calendar's window, which proves that the attribute
  // got there and was not just stored.
  EXPECT_EQ(SendMessage(picker->GetCalendar()->GetHandle(), MCM_GETCOLOR, 2, 0), ColorToRGB(clGreen));
  PlayDatetimepicker(u"{ENTER}");
  TkfDBDateTimePicker* time = Picker(u"hh:nn", EncodeTime(8, 0, 0, 0), kfDTEdtTime);
  Focus(time);
  PlayDatetimepicker(u"{F4}");
  EXPECT_FALSE(time->GetDroppedDown());
  // The button's visibility is checked after pending messages have been handled.
  Pump();
  EXPECT_FALSE(time->GetButtonControl()->GetVisible());
}

TEST_F(KfDateTimePickerTest, TheHookStaysWhileAnyDropDownIsOpen) {
  TkfDBDateTimePicker* first = Picker(u"dd.MM.yyyy", D(2023, 4, 10));
  TkfDBDateTimePicker* second = Picker(u"dd.MM.yyyy", D(2023, 4, 10));
  // Moves the second picker down so that it does not cover the first.
  second->SetTop(60);
  Focus(first);
  PlayDatetimepicker(u"{F4}");
  ASSERT_TRUE(first->GetDroppedDown());
  // Another picker that closes or goes away leaves the open calendar its hook.
  second->CloseUp(true);
  EXPECT_TRUE(kfDropDownHook::Installed());
  // The second picker had no calendar open, so destroying it must not lower the count of open
  // ones; that count stays at 1 for the first.
  delete second;
  EXPECT_TRUE(kfDropDownHook::Installed());
  EXPECT_EQ(kfDropDownHook::Count(), 1);
  // The open one still closes on a click elsewhere.
  Click(FForm, 300, 150);
  EXPECT_FALSE(first->GetDroppedDown());
  EXPECT_FALSE(kfDropDownHook::Installed());
  // A picker destroyed while dropped down takes its hook with it.
  Focus(first);
  PlayDatetimepicker(u"{F4}");
  ASSERT_TRUE(kfDropDownHook::Installed());
  // Without this the hook would outlive the picker it serves.
  delete first;
  EXPECT_FALSE(kfDropDownHook::Installed());
}


TEST_F(KfDateTimePickerTest, ARequiredFieldKeepsItsValueAndMayDropOnlyTheShownTime) {
  Data();
  // Required is set after the record was posted. The fields already have values, and the test is
  // about keeping them.
  FData->FieldByName(u"BORN")->SetRequired(true);
  FData->FieldByName(u"SEEN")->SetRequired(true);
  struct Case {
    const char* what;
    const char16_t* field;
    int token;  // 0: the whole text selected
    const char16_t* keys;
    TDateTime value;
    const char16_t* text;
  };
  // The last case changes the record: it goes last.
  const std::vector<Case> cases{
      {"Delete on a date", u"BORN", 1, u"{DEL}", D(1970, 5, 17), u"17.05.1970"},
      {"Backspace on the whole text", u"BORN", 0, u"{BS}", D(1970, 5, 17), u"17.05.1970"},
      {"Delete on the date of a date and time", u"SEEN", 2, u"{DEL}", DT(2023, 1, 31, 14, 30), u"31.01.2023 14:30:00"},
      {"Delete on the shown time", u"SEEN", 4, u"{DEL}", D(2023, 1, 31), u"31.01.2023"},
  };
  TkfDBDateTimePicker* last = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TkfDBDateTimePicker* picker = Bound(c.field);
    Focus(picker);
    // A field number selects that field alone. With 0 the whole text is selected, which is how a
    // user would delete everything.
    if (c.token) {
      picker->SetTokenPos(c.token);
      picker->SelectCurrentField();
    } else {
      picker->SelectAll();
    }
    PlayDatetimepicker(c.keys);
    EXPECT_EQ(picker->GetDateTime(), c.value);
    EXPECT_EQ(picker->GetText(), c.text);
    last = picker;
  }
  // The hour, field 4, is no longer shown, so the current field falls back to the year, field 3.
  EXPECT_EQ(last->GetTokenPos(), 3) << "the last shown field becomes current";
  Focus(Other());
  // Leaving the picker writes the shortened value: the date is intact and its time is midnight.
  EXPECT_EQ(FData->FieldByName(u"SEEN")->GetAsDateTime(), D(2023, 1, 31));
  EXPECT_EQ(FData->FieldByName(u"BORN")->GetAsDateTime(), D(1970, 5, 17));
}

TEST_F(KfDateTimePickerTest, InAGridTabAndEnterGoToTheGrid) {
  struct Case {
    const char* what;
    bool tabs;
    int key;
    std::vector<WORD> toGrid;
  };
  // A Tab reaches the grid's record only when the grid tabs between cells; Enter does so without
  // that option. In each row the picker's value must stay.
  for (const Case& c : {Case{"Tab of a grid without tabbing", false, VK_TAB, {}},
                        Case{"Tab of a grid that tabs", true, VK_TAB, {VK_TAB}},
                        Case{"Enter", false, VK_RETURN, {VK_RETURN}}}) {
    SCOPED_TRACE(c.what);
    auto* grid = Make<TkfDBGrid>();
    grid->SetBounds(0, 0, 300, 150);
    if (c.tabs) grid->Options.Include(dgTabs);
    auto* picker = new TkfDBDateTimePicker(grid);
    picker->SetParent(grid);
    picker->SetBounds(10, 10, 200, 22);
    picker->SetDisplayFormat(u"dd.MM.yyyy");
    picker->SetDateTime(D(2023, 4, 10));
    Focus(picker);
    PressKey(c.key);
    Pump();
    EXPECT_EQ(grid->Keys, c.toGrid);
    // The stand-in keeps no Tab for itself: only Enter leaves it focused.
    if (c.key == VK_RETURN) {
      EXPECT_TRUE(grid->Focused());
    }
    EXPECT_EQ(picker->GetDateTime(), D(2023, 4, 10));
    // The grid owns the picker, so this removes both before the next case builds its own.
    delete grid;
  }
}

TEST_F(KfDateTimePickerTest, InADataInspectorLeftAndRightAtTheEdgesGoToTheInspector) {
  auto* inspector = Make<TkfDataInspector>();
  inspector->SetBounds(0, 0, 300, 150);
  auto* picker = new TkfDBDateTimePicker(inspector);
  picker->SetParent(inspector);
  picker->SetBounds(10, 10, 200, 22);
  picker->SetDisplayFormat(u"dd.MM.yyyy");
  picker->SetDateTime(D(2023, 4, 10));
  struct Case {
    const char* what;
    int field;  // 0: the whole text selected
    bool ctrl;
    int key;
    std::vector<WORD> toInspector;
    int tokenPos;
  };
  // Left and Right stay in the picker while there is a field to go to, and the current field then
  // changes. With the whole text selected, or with Ctrl held, the inspector gets the key and the
  // current field stays where it was.
  const std::vector<Case> cases{
      {"Left with the whole text selected", 0, false, VK_LEFT, {VK_LEFT}, 1},
      {"Right inside the text moves on", 1, false, VK_RIGHT, {}, 2},
      {"Left inside the text moves back", 2, false, VK_LEFT, {}, 1},
      {"Ctrl+Right", 1, true, VK_RIGHT, {VK_RIGHT}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Focus(picker);
    if (c.field) {
      picker->SetTokenPos(c.field);
      picker->SelectCurrentField();
    } else {
      // The first field is made current before everything is selected, so the expected position 1
      // does not depend on the case before.
      picker->SetTokenPos(1);
      picker->SelectAll();
    }
    inspector->Keys.clear();
    // Ctrl is held around the key and released afterwards; otherwise it would still be down for
    // the next case.
    if (c.ctrl) InjectKey(VK_CONTROL, true);
    PressKey(c.key);
    if (c.ctrl) InjectKey(VK_CONTROL, false);
    Pump();
    EXPECT_EQ(inspector->Keys, c.toInspector);
    EXPECT_EQ(picker->GetTokenPos(), c.tokenPos);
    EXPECT_EQ(picker->GetDateTime(), D(2023, 4, 10));
  }
}

TEST_F(KfDateTimePickerTest, CalendarOpensAboveNearTheBottomAndAlignsAtTheRightScreenEdge) {
  TRect work;
  kfGetWorkArea(work);
  const int screen = GetSystemMetrics(SM_CXSCREEN);
  // Puts the form so close to the corner that the picker, 200 wide, reaches past the right screen
  // edge and has too little height left under it for a calendar.
  FForm->SetBounds(screen - 160, work.bottom - 120, 400, 300);
  Pump();
  TkfDBDateTimePicker* picker = Picker(u"dd.MM.yyyy", D(2023, 4, 10), kfDTEdtDate);
  picker->SetBounds(10, 40, 200, 22);
  Focus(picker);
  PlayDatetimepicker(u"{F4}");
  ASSERT_TRUE(picker->GetDroppedDown());
  TkfPopupCalendar* cal = picker->GetCalendar();
  const TPoint corner = FForm->ClientToScreen(TPoint{picker->GetLeft(), picker->GetTop()});
  // Checks the setting before the result: if the calendar did fit under the picker, the position
  // tested next would prove nothing. The check on the right edge does the same for the width.
  ASSERT_GT(corner.y + picker->GetHeight() + cal->GetHeight(), work.bottom) << "no room under the picker";
  EXPECT_EQ(cal->GetTop(), corner.y - cal->GetHeight()) << "above the picker";
  ASSERT_GE(corner.x + cal->GetWidth(), screen);
  // The usual left alignment would push the calendar further off the screen, so its right edge is
  // set to the picker's instead.
  EXPECT_EQ(cal->GetLeft() + cal->GetWidth(), corner.x + picker->GetWidth()) << "right edges aligned";
  PlayDatetimepicker(u"{ESC}");
}

TEST_F(KfDateTimePickerTest, TheHookLeavesTheCalendarOpenWhileItsYearMenuIsUp) {
  TkfDBDateTimePicker* picker = Picker(u"dd.MM.yyyy", D(2023, 4, 10), kfDTEdtDate);
  Focus(picker);
  PlayDatetimepicker(u"{F4}");
  ASSERT_TRUE(picker->GetDroppedDown());
  TkfPopupCalendar* cal = picker->GetCalendar();
  // A negative x means that the year has not been found yet. It also ends the outer loop once the
  // inner one has broken out.
  POINT year{-1, -1};
  for (int y = 0; y < cal->GetHeight() && year.x < 0; ++y)
    for (int x = 0; x < cal->GetWidth(); ++x) {
      MCHITTESTINFO info;
      info.pt = POINT{x, y};
      SendMessage(cal->GetHandle(), MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
      if (info.uHit == MCHT_TITLEYEAR) {
        // Two pixels in from the first hit, so that the click lands inside the year and not on its
        // border.
        year = POINT{x + 2, y + 2};
        break;
      }
    }
  ASSERT_GE(year.x, 0);
  bool menuUp = false;
  // The calendar tells of the press just before it opens its menu; the
  // probe runs inside the menu's loop.
  HWND probe = AllocateHWnd([&](TMessage& m) {
    // The window also receives other messages; only the one posted by the handler below may run
    // the probe.
    if (m.Msg != WM_USER) return;
    menuUp = cal->IsPopupYearMonthShowing();
    // A click far from the picker and its calendar closes the menu only.
    const TPoint away = FForm->ClientToScreen(TPoint{350, 250});
    MouseClick(away.x, away.y);
  });
  // Posting, not calling, is what delays the probe: the handler returns first, the menu opens, and
  // the menu's own loop then delivers the message.
  cal->OnMouseDown = [probe](TObject*, TMouseButton, TShiftState, int, int, int, int, int) {
    PostMessage(probe, WM_USER, 0, 0);
  };
  // One click sets off the whole chain: the press posts the message, the menu opens, the probe
  // notes that it is up and clicks away, and the menu closes.
  Click(cal, year.x, year.y);
  Pump();
  DeallocateHWnd(probe);
  EXPECT_TRUE(menuUp);
  EXPECT_FALSE(cal->IsPopupYearMonthShowing());
  EXPECT_TRUE(picker->GetDroppedDown()) << "the click that closed the menu left the calendar open";
  // With the menu gone, a click elsewhere closes it again.
  Click(FForm, 350, 250);
  EXPECT_FALSE(picker->GetDroppedDown());
}


TEST_F(KfDateTimePickerTest, TransparentFrameShowsTheParentWhileUnfocused) {
  // Teal differs from the edit's window colour, so a pixel tells whether the parent shows through.
  FForm->SetColor(clTeal);
  TkfDBDateTimePicker* picker = Picker(u"dd.MM.yyyy", D(2023, 4, 10), kfDTEdtDate);
  picker->SetBorderStyle(bsNone);
  picker->GetFrame()->SetEnabled(true);
  picker->GetFrame()->SetTransparent(true);
  Focus(picker);
  EXPECT_EQ(GetWindowLongPtr(picker->GetHandle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0);
  // The point lies to the right of the date's text and shows the background, not a letter.
  EXPECT_EQ(Pixel(picker, 120, 8), Argb(clWindow)) << "opaque while focused";
  // Opens and closes the calendar once, so that a calendar object exists when the focus leaves and
  // its release can be checked.
  PlayDatetimepicker(u"{F4}{ENTER}");
  ASSERT_NE(picker->GetCalendar(), nullptr);
  Focus(Other());
  // The window style is fixed when a window is made, so the change needs a new window. The text
  // and the release of the calendar must survive that.
  EXPECT_TRUE(picker->GetFrame()->CreateTransparent);
  EXPECT_NE(GetWindowLongPtr(picker->GetHandle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0) << "made again transparent";
  EXPECT_EQ(Pixel(picker, 120, 8), Argb(clTeal)) << "the parent shows through";
  EXPECT_EQ(picker->GetCalendar(), nullptr) << "the new window still frees the calendar";
  EXPECT_EQ(picker->GetText(), u"10.04.2023");
  EXPECT_EQ(picker->Perform(WM_ERASEBKGND, 0, 0), 1) << "no background erased";
  // Getting the focus back reverses the change, and the same pixel is opaque again.
  Focus(picker);
  EXPECT_EQ(Pixel(picker, 120, 8), Argb(clWindow));
}

TEST_F(KfDateTimePickerTest, AFramedPickerDropsTheEditMarginsOnANewFont) {
  TkfDBDateTimePicker* picker = Picker(u"dd.MM.yyyy", D(2023, 4, 10), kfDTEdtDate);
  Pump();
  // Returns both margins packed into one number, the left in the low half and the right in the
  // high half, so a single comparison covers the two.
  const auto margins = [&] { return picker->Perform(EM_GETMARGINS, 0, 0); };
  picker->Perform(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(3, 3));
  // Sends the font the picker already has: the message itself is what may reset the margins, not a
  // different size.
  picker->Perform(WM_SETFONT, reinterpret_cast<WPARAM>(picker->GetFont()->GetHandle()), 0);
  EXPECT_EQ(margins(), MAKELONG(3, 3)) << "without a frame the margins stay";
  // Enabling the frame is the one difference from the check before, so the margins going to 0
  // comes from it.
  picker->GetFrame()->SetEnabled(true);
  picker->Perform(WM_SETFONT, reinterpret_cast<WPARAM>(picker->GetFont()->GetHandle()), 0);
  EXPECT_EQ(margins(), 0);
  picker->GetFont()->SetSize(14);
  EXPECT_EQ(picker->GetTextMargin(), 1);
}

TEST_F(KfDateTimePickerTest, InAFocusedGridTheCellIsHighlighted) {
  Data();
  auto* grid = Make<TkfDBGrid>();
  grid->SetBounds(0, 0, 300, 150);
  auto* picker = new TkfDBDateTimePicker(grid);
  picker->SetParent(grid);
  picker->SetBounds(10, 10, 200, 22);
  picker->SetBorderStyle(bsNone);
  picker->SetDataSource(FSource.get());
  picker->SetDataField(u"BORN");
  Focus(picker);
  // The picker sits in the grid but has the focus itself, so it must look like an edit. Only when
  // the grid has the focus is its cell painted in the highlight colour.
  EXPECT_NE(Pixel(picker, 150, 10), Argb(clHighlight)) << "the editing picker paints as an edit";
  Focus(grid);
  // Asks for a repaint, so the pixel read next shows the state after the focus moved to the grid.
  picker->Invalidate();
  EXPECT_EQ(Pixel(picker, 150, 10), Argb(clHighlight));
}


TEST_F(KfDateTimePickerTest, TabClosesTheCalendarAcceptingAndMovesOn) {
  TkfDBDateTimePicker* picker = Picker(u"dd.MM.yyyy", D(2023, 4, 10), kfDTEdtDate);
  // Called for its effect: it makes sure there is another control on the form for Tab to go to.
  Other();
  Focus(picker);
  // Right moves the calendar to the 11th. Tab has to keep that day, unlike Escape, which would
  // bring back the 10th.
  PlayDatetimepicker(u"{F4}{RIGHT}");
  ASSERT_TRUE(picker->GetDroppedDown());
  PressKey(VK_TAB);
  Pump();
  EXPECT_FALSE(picker->GetDroppedDown());
  EXPECT_FALSE(kfDropDownHook::Installed());
  EXPECT_EQ(picker->GetDateTime(), D(2023, 4, 11));
  EXPECT_FALSE(picker->Focused()) << "the Tab still moves the focus";
}


TEST_F(KfDateTimePickerTest, AGridCopyDrawsTheFieldOnTheGridsContextInItsTextColour) {
  Data();
  auto* grid = Make<TkfDBGrid>();
  grid->SetBounds(0, 0, 300, 150);
  auto* picker = new TkfDBDateTimePicker(grid);
  picker->SetParent(grid);
  picker->SetBounds(0, 0, 200, 22);
  picker->SetBorderStyle(bsNone);
  picker->SetDataSource(FSource.get());
  picker->SetDataField(u"BORN");
  Pump();
  // The copy is drawn on a bitmap with a known white ground, so whatever the picker adds can be
  // found by comparing pixels.
  TBitmap cell(200, 22);
  TCanvas* canvas = cell.GetCanvas();
  canvas->GetBrush()->SetColor(clWhite);
  canvas->FillRect(TRect{0, 0, 200, 22});
  // The colour is set on the device context, as a grid would do it; the picker has to use it
  // instead of its own font colour.
  SetTextColor(canvas->GetHandle(), RGB(255, 0, 0));
  TControlState state = picker->GetControlState();
  // The flag marks the paint as a copy for the grid, and the message carries the context to draw
  // on. The flag is removed right after, so later paints are normal ones again.
  state.Include(csPaintCopy);
  picker->SetControlState(state);
  picker->Perform(WM_PAINT, reinterpret_cast<WPARAM>(canvas->GetHandle()), 22);
  state.Exclude(csPaintCopy);
  picker->SetControlState(state);
  int red = 0, right = -1;
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 200; ++x) {
      const TColor c = canvas->GetPixel(x, y);
      if (c == clWhite) continue;
      // Only pure red counts as text colour. Any pixel that is not white still moves the right
      // limit, so blended letter edges and stray drawing are caught too.
      if (c == static_cast<TColor>(RGB(255, 0, 0))) ++red;
      right = std::max(right, x);
    }
  EXPECT_GT(red, 0) << "the grid's text colour";
  // The picker is 200 wide and the date is short. A button at the right end or a filled background
  // would push the limit past 120.
  EXPECT_GT(right, 0);
  EXPECT_LT(right, 120) << "only the text is drawn: no background, no button";
}

}  // namespace
