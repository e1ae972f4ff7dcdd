// The month calendar: bounds and their messages, clicks and keys through the
// window manager, the day-state answers, colours, and the year and month menus
// placed by hit testing the window.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "keyflow/common/KFIntl.h"
#include "keyflow/edits/kfmonthcalendar.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// Drives a month calendar on a shown form: tests find title parts and day cells by hit-test
// messages, click or press keys there, pump the queue, then compare the control's date with the
// selection its window reports. The fixture's calendar answers the year box from a queue, and
// change events are counted in a field that tests reset before the step they measure. An open menu
// runs its own loop, so what must happen meanwhile is posted from the calendar's mouse-down event
// and runs inside that loop. The probe window for this is made before the click and freed after
// pumping.
TDateTime DMonthCalendar(int y, int m, int d) { return EncodeDate(y, m, d); }
// DateToStr drops the time, so noon and midnight of 15 March 2023 both give "15.03.2023"; the
// expected texts need day.month.year date settings.
std::string Text(TDateTime value) { return StringToUtf8(DateToStr(value)); }

// A calendar whose input box answers from a list and records what it was asked.
class TTestCalendar : public TkfMonthCalendar {
 public:
  using TkfMonthCalendar::TkfMonthCalendar;
  std::deque<String> answers;
  std::vector<std::string> asked;  // caption | prompt | proposal

 protected:
  // Replaces the modal input box. The proposal is recorded before Value is overwritten, so asked
  // holds what the calendar offered, not what it was answered. An empty queue returns false, which
  // counts as cancelling and ends the calendar's repeated asking.
  bool QueryYear(const String& Caption, const String& Prompt, String& Value) override {
    asked.push_back(StringToUtf8(Caption + u"|" + Prompt + u"|" + Value));
    if (answers.empty()) return false;
    Value = answers.front();
    answers.pop_front();
    return true;
  }
};

// Cell and Part give client points, fit for Click; injected raw mouse input needs them converted
// with At first. Both read the window as it stands, so a result should be fetched again after the
// shown month changes.
class MonthCalendar : public VclTest {
 protected:
  // The change handler is attached before Pump, so a test that checks the count has to set changes
  // to 0 itself.
  void SetUp() override {
    VclTest::SetUp();
    form = ShownForm();
    cal = new TTestCalendar(form);
    cal->SetParent(form);
    cal->SetBounds(0, 0, 10, 10);  // grows to one month
    cal->OnChange = [this](TObject*) { ++changes; };
    Pump();
  }

  MCHITTESTINFO Hit(int x, int y) {
    MCHITTESTINFO info;
    info.pt = POINT{x, y};
    SendMessage(cal->GetHandle(), MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    return info;
  }
  // The client point in the middle of a date's cell.
  TPoint Cell(TDateTime date) {
    const SYSTEMTIME want = [&] {
      SYSTEMTIME st;
      WORD y, m, d;
      DecodeDate(date, y, m, d);
      st.wYear = y;
      st.wMonth = m;
      st.wDay = d;
      return st;
    }();
    // The scan runs row by row in steps of two pixels, so the first match lies at most one pixel
    // inside the cell's top-left corner, and adding 2 moves the point off that edge. Days of
    // neighbouring months shown in grey report another hit code, so the date must belong to a
    // shown month.
    for (int y = 0; y < cal->GetHeight(); y += 2)
      for (int x = 0; x < cal->GetWidth(); x += 2) {
        const MCHITTESTINFO h = Hit(x, y);
        if (h.uHit == MCHT_CALENDARDATE && h.st.wYear == want.wYear && h.st.wMonth == want.wMonth &&
            h.st.wDay == want.wDay)
          return TPoint{x + 2, y + 2};
      }
    ADD_FAILURE() << "no cell for " << Text(date);
    return TPoint{0, 0};
  }
  // The extent of a title part: {left, top, right, bottom} inclusive.
  RECT Part(UINT part) {
    // The rectangle starts inside out, so the first hit sets all four sides. A part that is not
    // found leaves right at -1, which callers can assert on. Every pixel of the top 40 rows is
    // tried, because the menu positions are later compared exactly with these edges.
    RECT r{10000, 10000, -1, -1};
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < cal->GetWidth(); ++x)
        if (Hit(x, y).uHit == part) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x);
          r.bottom = std::max<LONG>(r.bottom, y);
        }
    return r;
  }
  // Asks the window, not the control's stored date, so that comparing the two shows any drift. It
  // suits single selection only; the multi-select test reads a range instead.
  TDateTime Shown() {
    SYSTEMTIME st;
    SendMessage(cal->GetHandle(), MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&st));
    return DMonthCalendar(st.wYear, st.wMonth, st.wDay);
  }

  TForm* form = nullptr;
  TTestCalendar* cal = nullptr;
  int changes = 0;
};

TEST_F(MonthCalendar, BoundsRaiseThePlatformMessagesAndKeepTheValue) {
  struct Case {
    const char* what;
    std::function<void(TkfMonthCalendar*)> act;
    const char* message;  // "" for none
    const char* date;     // the date afterwards
  };
  const TDateTime start = DMonthCalendar(2023, 3, 15) + 0.5;
  // SetMinDate, SetMaxDate, SetDate and SetStartDate refuse a value beyond the opposite or nearest
  // bound and leave the date alone, while SetDateTime moves it to the bound without an error: 1
  // May 2023 becomes 31.03.2023.
  const std::vector<Case> cases{
      {"minimum above the maximum", [](auto* c) { c->SetMinDate(DMonthCalendar(2023, 4, 1)); },
       "Das Datum überschreitet das Maximum von 31.03.2023", "15.03.2023"},
      {"maximum below the minimum", [](auto* c) { c->SetMaxDate(DMonthCalendar(2023, 2, 1)); },
       "Das Datum unterschreitet das Minimum von 01.03.2023", "15.03.2023"},
      {"date after the maximum", [](auto* c) { c->SetDate(DMonthCalendar(2023, 4, 2)); },
       "Das Datum überschreitet das Maximum von 31.03.2023", "15.03.2023"},
      {"date before the minimum", [](auto* c) { c->SetDate(DMonthCalendar(2023, 2, 2)); },
       "Das Datum unterschreitet das Minimum von 01.03.2023", "15.03.2023"},
      {"date inside", [](auto* c) { c->SetDate(DMonthCalendar(2023, 3, 20)); }, "", "20.03.2023"},
      {"date and time after the maximum", [](auto* c) { c->SetDateTime(DMonthCalendar(2023, 5, 1)); }, "", "31.03.2023"},
      {"date and time before the minimum", [](auto* c) { c->SetDateTime(DMonthCalendar(2022, 5, 1)); }, "", "01.03.2023"},
      {"start after the maximum", [](auto* c) { c->SetStartDate(DMonthCalendar(2023, 5, 1)); },
       "Das Datum überschreitet das Maximum von 31.03.2023", "15.03.2023"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Zero removes a bound. Both are removed before the start value is set and the new ones come
    // last, so nothing left from the previous case can clamp the start or clash with a new bound.
    cal->SetMinDate(0);
    cal->SetMaxDate(0);
    cal->SetDateTime(start);
    cal->SetMinDate(DMonthCalendar(2023, 3, 1));
    cal->SetMaxDate(DMonthCalendar(2023, 3, 31));
    std::string message;
    try {
      c.act(cal);
    } catch (const EDateTimeError& e) {
      message = StringToUtf8(e.Message());
    }
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(Text(cal->GetDate()), c.date);
    EXPECT_EQ(Text(Shown()), c.date) << "the window shows the same day";
  }
  // Without a minimum, days before 30 December 1899 become its next day.
  cal->SetMinDate(0);
  cal->SetMaxDate(0);
  // TDateTime counts days from 30 December 1899, so 1.0 is the 31st. The comparison is exact, so
  // -1.25 also shows that the time part is dropped.
  for (TDateTime early : {-1.0, -1.25, -400.0}) {
    cal->SetDateTime(early);
    EXPECT_EQ(cal->GetDateTime(), 1.0) << early;
  }
}

TEST_F(MonthCalendar, ClicksOutsideTheBoundsSelectTheBoundAndDragsDoNotMoveTheSelection) {
  cal->SetDateTime(DMonthCalendar(2023, 3, 15));
  cal->SetMinDate(DMonthCalendar(2023, 3, 8));
  cal->SetMaxDate(DMonthCalendar(2023, 3, 22));
  struct Case {
    TDateTime clicked;
    TDateTime selected;
  };
  // Each case selects another day than the one before (from the 15th to the 10th, 22nd, 8th and
  // 20th), so every click has to report a change.
  for (const Case& c : {Case{DMonthCalendar(2023, 3, 10), DMonthCalendar(2023, 3, 10)}, Case{DMonthCalendar(2023, 3, 28), DMonthCalendar(2023, 3, 22)},
                        Case{DMonthCalendar(2023, 3, 2), DMonthCalendar(2023, 3, 8)}, Case{DMonthCalendar(2023, 3, 20), DMonthCalendar(2023, 3, 20)}}) {
    SCOPED_TRACE(Text(c.clicked));
    changes = 0;
    const TPoint p = Cell(c.clicked);
    Click(cal, p.x, p.y);
    Pump();
    EXPECT_EQ(Text(cal->GetDate()), Text(c.selected));
    EXPECT_EQ(Text(Shown()), Text(c.selected));
    EXPECT_GE(changes, 1);
  }
  // Pressing on a date inside and dragging past the maximum leaves the window's selection there.
  const TPoint from = Cell(DMonthCalendar(2023, 3, 21)), to = Cell(DMonthCalendar(2023, 3, 29));
  // Press and release are injected separately because the move has to come between them. Letting
  // go over the 29th must select neither that day nor the maximum, the 22nd, but leave the 21st
  // that was pressed.
  const TPoint a = At(cal, from.x, from.y), b = At(cal, to.x, to.y);
  InjectMouseMove(a.x, a.y);
  InjectMouseButton(TMouseButtonId::Left, true, a.x, a.y);
  InjectMouseMove(b.x, b.y);
  InjectMouseButton(TMouseButtonId::Left, false, b.x, b.y);
  Pump();
  EXPECT_EQ(Text(Shown()), "21.03.2023");
  EXPECT_EQ(Text(cal->GetDate()), "21.03.2023");
}

TEST_F(MonthCalendar, KeysMoveTheDateWithinTheBounds) {
  cal->SetMinDate(DMonthCalendar(2023, 1, 10));
  cal->SetMaxDate(DMonthCalendar(2023, 4, 20));
  cal->SetFocus();
  struct Case {
    TDateTime from;
    int key;
    const char* to;
  };
  // Page keys move by a month, shorten the day to fit and then stop at the bound: 31 March back
  // gives 28 February, 31 March forward would be 30 April and becomes 20 April. Arrows that would
  // cross a bound do nothing instead: 15 January minus 7 is the 8th, before the 10th, so the date
  // stays.
  for (const Case& c : {Case{DMonthCalendar(2023, 3, 31), VK_PRIOR, "28.02.2023"}, Case{DMonthCalendar(2023, 2, 15), VK_PRIOR, "15.01.2023"},
                        Case{DMonthCalendar(2023, 2, 5), VK_PRIOR, "10.01.2023"}, Case{DMonthCalendar(2023, 3, 31), VK_NEXT, "20.04.2023"},
                        Case{DMonthCalendar(2023, 1, 31), VK_NEXT, "28.02.2023"}, Case{DMonthCalendar(2023, 4, 20), VK_RIGHT, "20.04.2023"},
                        Case{DMonthCalendar(2023, 1, 10), VK_LEFT, "10.01.2023"}, Case{DMonthCalendar(2023, 1, 15), VK_UP, "15.01.2023"},
                        Case{DMonthCalendar(2023, 1, 17), VK_UP, "10.01.2023"}, Case{DMonthCalendar(2023, 4, 15), VK_DOWN, "15.04.2023"},
                        Case{DMonthCalendar(2023, 3, 1), VK_DOWN, "08.03.2023"}}) {
    SCOPED_TRACE(Text(c.from) + " key " + std::to_string(c.key));
    cal->SetDate(c.from);
    // Reset after SetDate so that only the key is counted. One change is expected even when the
    // date stays, as for Right on 20 April.
    changes = 0;
    PressKey(c.key);
    Pump();
    EXPECT_EQ(Text(cal->GetDate()), c.to);
    EXPECT_EQ(Text(Shown()), c.to);
    EXPECT_EQ(changes, 1);
  }
}

TEST_F(MonthCalendar, EveryDayStateRequestIsAnsweredForAtMostFourteenMonths) {
  std::map<std::pair<int, int>, int> asked;  // (year, month) -> days asked
  cal->OnCalcBoldDay = [&](TObject*, TDateTime date, int month, int day, int year, bool& accept) {
    ++asked[{year, month}];
    EXPECT_EQ(date, DMonthCalendar(year, month, day));
    // Day n is bit n - 1 of a month's mask, so accepting only the 13th must give 1u << 12 for
    // every month.
    accept = day == 13;
  };
  struct Case {
    int count;
    int monthsAsked;
  };
  for (const Case& c : {Case{3, 3}, Case{14, 14}, Case{20, 14}, Case{0, 0}}) {
    SCOPED_TRACE(c.count);
    asked.clear();
    NMDAYSTATE ds;
    ds.nmhdr = NMHDR{cal->GetHandle(), 0, MCN_GETDAYSTATE};
    ds.stStart.wYear = 2023;
    ds.stStart.wMonth = 11;
    ds.stStart.wDay = 1;
    ds.cDayState = c.count;
    // A common control notifies its parent, so the request goes to the form, and the window handle
    // in the header leads it back to the calendar. A count of 20 is cut to 14 months, and a count
    // of 0 must still leave a non-null array.
    SendMessage(form->GetHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&ds));
    ASSERT_NE(ds.prgDayState, nullptr) << "answered";
    EXPECT_EQ(static_cast<int>(asked.size()), c.monthsAsked);
    for (int i = 0; i < c.monthsAsked; ++i) EXPECT_EQ(ds.prgDayState[i], 1u << 12) << i;
    if (c.monthsAsked) {
      EXPECT_EQ(asked.begin()->first, std::make_pair(2023, 11));
    }
    // From November 2023 the fourth month is February 2024, which is asked about only when more
    // than three months are wanted; 29 days show that the leap year is respected.
    if (c.monthsAsked > 3) {
      EXPECT_EQ(asked[std::make_pair(2024, 2)], 29) << "the months roll into the next year";
    }
  }
  // The window itself asks for the months it shows.
  asked.clear();
  // The new window has to ask for its day states again. The range message counts partly visible
  // months too, and that count must match the distinct months collected.
  cal->RecreateWnd();
  UpdateWindow(cal->GetHandle());
  SYSTEMTIME range[2];
  const int shown = static_cast<int>(SendMessage(cal->GetHandle(), MCM_GETMONTHRANGE, GMR_DAYSTATE,
                                                 reinterpret_cast<LPARAM>(range)));
  EXPECT_EQ(static_cast<int>(asked.size()), shown);
}

TEST_F(MonthCalendar, ColoursAreSentAndCopiedWithoutTheBackground) {
  cal->GetCalColors()->SetTitleBackColor(clRed);
  EXPECT_EQ(SendMessage(cal->GetHandle(), MCM_GETCOLOR, MCSC_TITLEBK, 0), static_cast<LRESULT>(RGB(255, 0, 0)));
  TkfDateTimeColors other(nullptr);
  other.SetColor(0, clBlue);
  other.SetTextColor(clGreen);
  other.SetTrailingTextColor(clYellow);
  // Index 0, the background, is skipped, but all other colours are taken over, even those never
  // set on the source: the red title background goes back to its default, clActiveCaption. The
  // window keeps the old text colour until it is recreated.
  cal->GetCalColors()->Assign(&other);
  EXPECT_EQ(cal->GetCalColors()->GetColor(0), clWindow) << "the background stays";
  EXPECT_EQ(cal->GetCalColors()->GetTextColor(), clGreen);
  EXPECT_EQ(cal->GetCalColors()->GetTitleBackColor(), clActiveCaption);
  EXPECT_NE(SendMessage(cal->GetHandle(), MCM_GETCOLOR, MCSC_TEXT, 0), static_cast<LRESULT>(ColorToRGB(clGreen)))
      << "copied, not yet applied";
  cal->RecreateWnd();
  EXPECT_EQ(SendMessage(cal->GetHandle(), MCM_GETCOLOR, MCSC_TEXT, 0), static_cast<LRESULT>(ColorToRGB(clGreen)));
  try {
    cal->GetCalColors()->Assign(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(StringToUtf8(e.Message()), "nil kann nicht zu TkfDateTimeColors zugewiesen werden");
  }
}

TEST_F(MonthCalendar, StartYearFollowsTheGlobalSettingsAtRunTime) {
  TkfMonthCalendarIntl* texts = kfGlobalIntl()->GetMonthCalendar();
  // The settings object is global, so its value is put back at the end; the checks are EXPECTs,
  // which let the test run on to that line. Without a start year of its own the calendar reads the
  // global one, and once 2010 is set its own value wins.
  const int saved = texts->PopupYearStart;
  texts->PopupYearStart = 1990;
  EXPECT_EQ(cal->GetPopupYearOptions()->GetStartYear(), 1990);
  cal->GetPopupYearOptions()->SetStartYear(2010);
  EXPECT_EQ(cal->GetPopupYearOptions()->GetStartYear(), 2010);
  texts->PopupYearStart = saved;
}

TEST_F(MonthCalendar, NextButtonFromTheEndOfJanuaryLandsOnTheEndOfFebruary) {
  struct Case {
    TDateTime from;
    const char* to;
  };
  // The button keeps the day if the next month has it, and otherwise takes that month's last day,
  // so 30 January leads to the 28th in 2023 and the 29th in 2024.
  for (const Case& c : {Case{DMonthCalendar(2023, 1, 30), "28.02.2023"}, Case{DMonthCalendar(2024, 1, 30), "29.02.2024"},
                        Case{DMonthCalendar(2023, 1, 15), "15.02.2023"}}) {
    cal->SetDate(c.from);
    const RECT next = Part(MCHT_TITLEBTNNEXT);
    ASSERT_GE(next.right, 0);
    Click(cal, (next.left + next.right) / 2, (next.top + next.bottom) / 2);
    Pump();
    EXPECT_EQ(Text(cal->GetDate()), c.to);
    EXPECT_EQ(Text(Shown()), c.to);
  }
}

// Runs `inside` from within the loop of the menu that the calendar's next
// click opens: the calendar tells of the press just before it opens a menu.
HWND WhenMenuShown(TkfMonthCalendar* cal, std::function<void()> inside) {
  HWND probe = AllocateHWnd([inside](TMessage& m) {
    if (m.Msg == WM_USER) inside();
  });
  cal->OnMouseDown = [probe](TObject*, TMouseButton, TShiftState, int, int, int, int, int) {
    // Posted, not sent: the message waits in the queue until the menu's own loop fetches it, when
    // the menu window exists. Sent, it would run before the menu opens.
    PostMessage(probe, WM_USER, 0, 0);
  };
  // The caller must free this window with DeallocateHWnd after pumping the click.
  return probe;
}

// Taken while the menu is open, since its window is needed for the rectangle, and checked after
// the loop has ended. Entry i of each vector describes item i, and breaks marks the items that
// start a new column. Read appends, so one object serves one menu.
struct MenuSeen {
  RECT shown{};
  std::vector<std::string> captions;
  std::vector<bool> enabled, checked, breaks;
  void Read(TPopupMenu* menu) {
    GetWindowRect(menu->GetWindowHandle(), &shown);
    for (int i = 0; i < menu->GetItems()->Count(); ++i) {
      TMenuItem* item = menu->GetItems()->Items(i);
      captions.push_back(StringToUtf8(item->GetCaption()));
      enabled.push_back(item->GetEnabled());
      checked.push_back(item->GetChecked());
      breaks.push_back(item->GetBreak() != mbNone);
    }
  }
};

TEST_F(MonthCalendar, YearMenuOpensUnderTheTitleYearAndPicksAYear) {
  cal->SetDate(DMonthCalendar(2023, 3, 15));
  // A year is enabled if the current day and month in it keep within the bounds. 15 March 2030 is
  // one day too late, so 2029 is the last enabled year.
  cal->SetMaxDate(DMonthCalendar(2030, 3, 14));
  cal->GetPopupYearOptions()->SetStartYear(2016);
  const RECT year = Part(MCHT_TITLEYEAR);
  ASSERT_GE(year.right, 0);
  MenuSeen seen;
  HWND probe = WhenMenuShown(cal, [&] {
    TPopupMenu* menu = cal->GetYearPopupMenu();
    seen.Read(menu);
    EXPECT_TRUE(cal->IsPopupYearMonthShowing());
    // The first year of the second column: two columns of equal width.
    const int w = seen.shown.right - seen.shown.left;
    // A quarter of the width from the right is the middle of the second column, and ten pixels
    // down is its first row: 2016 + 10 = 2026.
    MouseClick(seen.shown.right - w / 4, seen.shown.top + 10);
  });
  changes = 0;
  Click(cal, (year.left + year.right) / 2, (year.top + year.bottom) / 2);
  Pump();
  DeallocateHWnd(probe);
  ASSERT_EQ(seen.captions.size(), 20u);
  EXPECT_EQ(seen.captions.front(), "2016");
  EXPECT_EQ(seen.captions.back(), "2035");
  for (std::size_t i = 0; i < seen.captions.size(); ++i) {
    const int y = 2016 + static_cast<int>(i);
    EXPECT_EQ(seen.enabled[i], y <= 2029) << y << ": 15 March of it must not lie after the maximum";
    EXPECT_EQ(seen.checked[i], y == 2023) << y;
    EXPECT_EQ(seen.breaks[i], i == 10) << y;
  }
  const TPoint corner = At(cal, year.left, year.bottom + 2);
  EXPECT_EQ(seen.shown.left, corner.x) << "under the title year's leftmost column";
  EXPECT_EQ(seen.shown.top, corner.y) << "one pixel below the first row under it";
  EXPECT_EQ(Text(cal->GetDate()), "15.03.2026");
  EXPECT_EQ(Text(Shown()), "15.03.2026");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(cal->IsPopupYearMonthShowing());
}

TEST_F(MonthCalendar, YearMenuWithTheEditEntryHasThreeColumnsAndAsksUntilTheYearFits) {
  cal->SetDate(DMonthCalendar(2023, 3, 15));
  cal->SetMinDate(DMonthCalendar(2020, 6, 1));
  cal->SetMaxDate(DMonthCalendar(2030, 1, 31));
  cal->GetPopupYearOptions()->SetShowEditYear(true);
  const RECT year = Part(MCHT_TITLEYEAR);
  MenuSeen seen;
  HWND probe = WhenMenuShown(cal, [&] {
    seen.Read(cal->GetYearPopupMenu());
    // The edit entry sits at the top of the first column.
    MouseClick(seen.shown.left + 10, seen.shown.top + 10);
  });
  // 2020 and 2030 fail the bounds for 15 March, "x" is no year; 2027 fits.
  cal->answers = {u"2020", u"x", u"2030", u"2027"};
  Click(cal, (year.left + year.right) / 2, (year.top + year.bottom) / 2);
  Pump();
  DeallocateHWnd(probe);
  // The edit entry and a separator come before the 20 years, so the first column holds only these
  // two and the year columns start at items 2 and 12.
  ASSERT_EQ(seen.captions.size(), 22u);
  const String label = kfGlobalIntl()->GetMonthCalendar()->PopupYearLabel;
  const String prompt = kfGlobalIntl()->GetMonthCalendar()->EnterYearPrompt;
  EXPECT_EQ(seen.captions[0], StringToUtf8(label));
  EXPECT_EQ(seen.captions[1], "-");
  for (std::size_t i = 0; i < seen.breaks.size(); ++i) EXPECT_EQ(seen.breaks[i], i == 2 || i == 12) << i;
  const std::string caption = StringToUtf8(prompt) + " (2021-2029)";
  // The first proposal is the current year. After 2020, too early, the box offers the lowest
  // fitting year, 2021, and offers it again after "x"; after 2030, too late, it offers the
  // highest, 2029. The prompt between the bars is empty because the caption already carries the
  // range.
  EXPECT_EQ(cal->asked, (std::vector<std::string>{caption + "||2023", caption + "||2021", caption + "||2021",
                                                   caption + "||2029"}));
  EXPECT_EQ(Text(cal->GetDate()), "15.03.2027");
}

TEST_F(MonthCalendar, MonthMenuOpensRightAlignedUnderTheTitleMonthAndASecondClickOnlyCloses) {
  cal->SetDate(DMonthCalendar(2023, 3, 31));
  cal->SetMaxDate(DMonthCalendar(2023, 10, 15));
  const RECT month = Part(MCHT_TITLEMONTH);
  ASSERT_GE(month.right, 0);
  MenuSeen seen;
  HWND probe = WhenMenuShown(cal, [&] {
    seen.Read(cal->GetMonthPopupMenu());
    // "Februar", the second of twelve rows.
    const int h = seen.shown.bottom - seen.shown.top;
    // Without 3 pixels of edge at top and bottom, a row is (h - 6) / 12 high, and one and a half
    // rows, (h - 6) * 3 / 24, reach the middle of the second.
    MouseClick(seen.shown.left + 20, seen.shown.top + 3 + (h - 6) * 3 / 24);
  });
  const TPoint title{(month.left + month.right) / 2, (month.top + month.bottom) / 2};
  Click(cal, title.x, title.y);
  Pump();
  DeallocateHWnd(probe);
  ASSERT_EQ(seen.captions.size(), 12u);
  EXPECT_EQ(seen.captions[0], "Januar");
  for (int m = 0; m < 12; ++m) {
    EXPECT_EQ(seen.checked[static_cast<std::size_t>(m)], m == 2) << m;
    // The current day is the 31st, so each month is judged by its last day: 30 September lies
    // before the maximum of 15 October, 31 October does not.
    EXPECT_EQ(seen.enabled[static_cast<std::size_t>(m)], m < 9) << m << ": its last day lies after the maximum";
  }
  // Part's edges are inclusive while the right side of a window rectangle is exclusive, hence the
  // extra pixel.
  const TPoint corner = At(cal, month.right + 1, month.bottom + 2);
  EXPECT_EQ(seen.shown.right, corner.x) << "the right edge at the title month's rightmost column";
  EXPECT_EQ(seen.shown.top, corner.y);
  EXPECT_EQ(Text(cal->GetDate()), "28.02.2023");
  EXPECT_EQ(Text(Shown()), "28.02.2023");

  // Once a menu was shown, the next click on the same title only clears that
  // state; the one after opens the menu again.
  const RECT month2 = Part(MCHT_TITLEMONTH);
  const TPoint again{(month2.left + month2.right) / 2, (month2.top + month2.bottom) / 2};
  int opened = 0;
  HWND counter = WhenMenuShown(cal, [&] {
    // Every press on the calendar posts the message, even one that opens no menu; such a press
    // must neither count nor send Escape.
    if (!cal->IsPopupYearMonthShowing()) return;
    ++opened;
    PressKey(VK_ESCAPE);
  });
  // The first click opens the menu, so picking February left no such state behind. Closing with
  // Escape does, so the second click leaves the count at 1 and the third raises it to 2.
  for (int expected : {1, 1, 2}) {
    Click(cal, again.x, again.y);
    Pump();
    EXPECT_EQ(opened, expected);
  }
  DeallocateHWnd(counter);
}

}  // namespace

namespace {

TEST_F(MonthCalendar, EditYearCaptionNamesTheBoundsThatExist) {
  struct Case {
    TDateTime min, max;
    const char* suffix;
    const char* prompt;
  };
  cal->GetPopupYearOptions()->SetShowEditYear(true);
  const std::string texts = StringToUtf8(kfGlobalIntl()->GetMonthCalendar()->EnterYearPrompt);
  // For 15 March a minimum of 1 June 2020 makes 2021 the first fitting year, and a maximum of 31
  // January 2030 makes 2029 the last. With no bounds the suffix is empty and the prompt a single
  // space.
  for (const Case& c : {Case{DMonthCalendar(2020, 6, 1), 0, " (>=2021)", "Enter New Year:"},
                        Case{0, DMonthCalendar(2030, 1, 31), " (<=2029)", "Enter New Year:"}, Case{0, 0, "", " "}}) {
    SCOPED_TRACE(c.suffix);
    // The bounds of the previous case go first, because SetDate raises an error for a date outside
    // them.
    cal->SetMinDate(0);
    cal->SetMaxDate(0);
    cal->SetDate(DMonthCalendar(2023, 3, 15));
    cal->SetMinDate(c.min);
    cal->SetMaxDate(c.max);
    cal->asked.clear();
    const RECT year = Part(MCHT_TITLEYEAR);
    HWND probe = WhenMenuShown(cal, [&] {
      RECT r;
      GetWindowRect(cal->GetYearPopupMenu()->GetWindowHandle(), &r);
      MouseClick(r.left + 10, r.top + 10);
    });
    Click(cal, (year.left + year.right) / 2, (year.top + year.bottom) / 2);
    Pump();
    DeallocateHWnd(probe);
    // No answer: the box was cancelled and the date stays.
    EXPECT_EQ(cal->asked, (std::vector<std::string>{texts + c.suffix + "|" + c.prompt + "|2023"}));
    EXPECT_EQ(Text(cal->GetDate()), "15.03.2023");
    // The next click on the same title only ends the menu state.
    Click(cal, (year.left + year.right) / 2, (year.top + year.bottom) / 2);
    Pump();
  }
}

TEST_F(MonthCalendar, MultiSelectRangesFollowTheMouseAndShiftedArrows) {
  cal->SetOptions(TkfMonthOptions{mdoDayState, mdoMultiSelect});
  cal->SetMaxSelectCount(14);
  cal->SetDate(DMonthCalendar(2023, 3, 10));
  cal->SetFocus();
  Pump();
  auto range = [&] {
    SYSTEMTIME st[2];
    SendMessage(cal->GetHandle(), MCM_GETSELRANGE, 0, reinterpret_cast<LPARAM>(st));
    return Text(DMonthCalendar(st[0].wYear, st[0].wMonth, st[0].wDay)) + ".." + Text(DMonthCalendar(st[1].wYear, st[1].wMonth, st[1].wDay));
  };
  EXPECT_EQ(range(), "10.03.2023..10.03.2023");
  // A drag from the 10th to the 13th: one change, told when the button goes up.
  const TPoint from = At(cal, Cell(DMonthCalendar(2023, 3, 10)).x, Cell(DMonthCalendar(2023, 3, 10)).y);
  const TPoint to = At(cal, Cell(DMonthCalendar(2023, 3, 13)).x, Cell(DMonthCalendar(2023, 3, 13)).y);
  changes = 0;
  InjectMouseMove(from.x, from.y);
  InjectMouseButton(TMouseButtonId::Left, true, from.x, from.y);
  InjectMouseMove(to.x, to.y);
  Pump();
  // While the button is held the range may grow, but no change is reported yet.
  EXPECT_EQ(changes, 0);
  InjectMouseButton(TMouseButtonId::Left, false, to.x, to.y);
  Pump();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(range(), "10.03.2023..13.03.2023");
  EXPECT_EQ(Text(cal->GetStartDate()), "10.03.2023");
  EXPECT_EQ(Text(cal->GetEndDate()), "13.03.2023");
  struct Case {
    int key;
    bool shift;
    const char* range;
    int changes;
  };
  // The cases build on each other, each starting from the range the last one left. Shift with an
  // arrow moves the end by a day or a week while the 10th stays fixed: 13, 14, 21, then 20. The
  // longest range, 10 to 21, has 12 days and so stays under the limit of 14. Page keys leave the
  // selection alone and report nothing.
  for (const Case& c : {Case{VK_RIGHT, true, "10.03.2023..14.03.2023", 1}, Case{VK_DOWN, true, "10.03.2023..21.03.2023", 1},
                        Case{VK_LEFT, true, "10.03.2023..20.03.2023", 1}, Case{VK_PRIOR, false, "10.03.2023..20.03.2023", 0},
                        Case{VK_NEXT, false, "10.03.2023..20.03.2023", 0}}) {
    SCOPED_TRACE(c.range);
    changes = 0;
    if (c.shift) InjectKey(VK_SHIFT, true);
    PressKey(c.key);
    // Shift is released before the next case, or it would still be held for the page keys, which
    // are tested without it.
    if (c.shift) InjectKey(VK_SHIFT, false);
    Pump();
    EXPECT_EQ(range(), c.range);
    EXPECT_EQ(changes, c.changes);
  }
}

}  // namespace
