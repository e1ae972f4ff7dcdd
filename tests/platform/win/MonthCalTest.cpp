// The month calendar window: its hit tests against its own pixels, the first
// day of the week and ISO week numbers against Python's datetime, the
// day-state requests, and selection by messages, mouse and keys.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/DateUtils.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/Messages.h"
#include "tests/klx/edits/KLXPythonSupport.h"
#include "tests/platform/win/WinTestSupport.h"
#include "tests/support/Services.h"

namespace {

// A pixel is classified by exact comparison with these colours, so the title background, title
// text and month background have to stay different from one another.
constexpr COLORREF kTitleBk = RGB(0, 0, 128);
constexpr COLORREF kTitleText = RGB(255, 255, 0);
constexpr COLORREF kMonthBk = RGB(255, 255, 255);

// Sets the date fields alone, which are the ones SerialOf reads back.
SYSTEMTIME St(int y, int m, int d) {
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  return st;
}

// The address of a date for the message that reads it.
LPARAM P(const SYSTEMTIME& st) { return reinterpret_cast<LPARAM>(&st); }

// Turns a date into a day number, so dates can key a map, compare as integers and step a week by
// adding 7. The time of day plays no part.
int SerialOf(const SYSTEMTIME& st) { return static_cast<int>(EncodeDate(st.wYear, st.wMonth, st.wDay)); }

// Comparing dates as text makes a failed expectation print the two dates instead of two day
// numbers.
std::string Iso(int serial) {
  WORD y, m, d;
  DecodeDate(serial, y, m, d);
  char buf[24];  // room for any three WORDs
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

// A 32-bit picture of a window's client area painted through WM_PRINTCLIENT.
struct Picture {
  // The picture owns both handles and frees them in its destructor.
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  int w = 0, h = 0;
  // With print false the bitmap has the window's client size but the calendar is not asked to
  // paint, which gives a canvas for drawing a reference picture.
  explicit Picture(HWND wnd, bool print = true) {
    RECT r;
    GetClientRect(wnd, &r);
    w = r.right;
    h = r.bottom;
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so its first row in memory is the top row.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bmp);
    if (print) SendMessage(wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), 0);
  }
  ~Picture() {
    // The context goes first because the bitmap is still selected into it, and GDI does not delete
    // a bitmap that a context holds.
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

class MonthCal : public WinTest {
 protected:
  // The common controls are initialised before a calendar is created, since that registers the
  // calendar's window class. The parent's handler then records the notifications that the tests
  // check.
  void SetUp() override {
    WinTest::SetUp();
    INITCOMMONCONTROLSEX icc;
    icc.dwICC = ICC_DATE_CLASSES;
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    parent = Top(0, 0, 900, 700);
    On(parent, [this](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
      if (msg != WM_NOTIFY) return false;
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr->code == MCN_GETDAYSTATE) {
        auto* ds = reinterpret_cast<NMDAYSTATE*>(lParam);
        requests.push_back({SerialOf(ds->stStart), ds->cDayState});
        // When answers are off, the request is recorded but the structure goes back as it came,
        // which is how a parent that ignores the notification behaves.
        if (answerDayStates) {
          // One mask is repeated for the requested number of months. The calendar reads the array
          // through the pointer after this handler returns, so it lives in a fixture member and
          // not in a local.
          masks.assign(static_cast<std::size_t>(ds->cDayState), boldMask);
          ds->prgDayState = masks.data();
        }
      } else if (hdr->code == MCN_SELCHANGE) {
        const auto* sc = reinterpret_cast<const NMSELCHANGE*>(lParam);
        selChanges.push_back({SerialOf(sc->stSelStart), SerialOf(sc->stSelEnd)});
      }
      result = 0;
      return true;
    });
  }

  // Creates a visible child at the parent's origin and gives it the known colours. Callers that
  // create several calendars in a loop destroy each one before the next, as they would lie on top
  // of each other.
  HWND Calendar(DWORD style, int w, int h) {
    HWND cal = CreateWindowEx(0, MONTHCAL_CLASS, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, w, h, parent,
                              reinterpret_cast<HMENU>(7), nullptr, nullptr);
    SendMessage(cal, MCM_SETCOLOR, MCSC_TITLEBK, kTitleBk);
    SendMessage(cal, MCM_SETCOLOR, MCSC_TITLETEXT, kTitleText);
    SendMessage(cal, MCM_SETCOLOR, MCSC_MONTHBK, kMonthBk);
    return cal;
  }

  // The returned structure still holds the probed point, so a caller that finds a button can click
  // at info.pt without storing the position separately.
  static MCHITTESTINFO Hit(HWND cal, int x, int y) {
    MCHITTESTINFO info;
    info.pt = POINT{x, y};
    SendMessage(cal, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    return info;
  }

  // The cells of every date the hit test answers, by the date: a coarse walk
  // finds each date, then its cell is followed to its edges.
  static std::map<int, RECT> DateCells(HWND cal, UINT kinds = 0) {
    RECT client;
    GetClientRect(cal, &client);
    // Gives the day number under a point, or -1 where there is no date. With kinds at 0 the dates
    // of the neighbouring months count too; otherwise the hit code must equal kinds exactly, so it
    // takes one code and not a combination.
    auto dateAt = [&](int x, int y) {
      const MCHITTESTINFO info = Hit(cal, x, y);
      const bool date = info.uHit == MCHT_CALENDARDATE || info.uHit == MCHT_CALENDARDATEPREV ||
                        info.uHit == MCHT_CALENDARDATENEXT;
      return date && (!kinds || info.uHit == kinds) ? SerialOf(info.st) : -1;
    };
    std::map<int, RECT> cells;
    // The walk probes every third pixel in both directions to save messages; a cell narrower or
    // lower than 3 pixels could slip between the probes.
    constexpr int kStep = 3;
    for (int y = 0; y < client.bottom; y += kStep)
      for (int x = 0; x < client.right; x += kStep) {
        const int serial = dateAt(x, y);
        // A date already in the map is skipped, so its edges are followed once, from the first
        // probe that met it.
        if (serial < 0 || cells.count(serial)) continue;
        // Starts as the single probed pixel and grows along one row and one column, which is
        // enough for a rectangular cell. Right and bottom are exclusive: the loops test the pixel
        // at r.right or r.bottom, just outside, before taking it in.
        RECT r{x, y, x + 1, y + 1};
        while (r.left > 0 && dateAt(r.left - 1, y) == serial) --r.left;
        while (r.right < client.right && dateAt(r.right, y) == serial) ++r.right;
        while (r.top > 0 && dateAt(x, r.top - 1) == serial) --r.top;
        while (r.bottom < client.bottom && dateAt(x, r.bottom) == serial) ++r.bottom;
        cells[serial] = r;
      }
    return cells;
  }

  // Press and release at the same point, sent directly, so the calendar has handled both by the
  // time this returns.
  void Click(HWND cal, int x, int y) {
    SendMessage(cal, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessage(cal, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }

  HWND parent = nullptr;
  std::vector<std::pair<int, int>> requests;  // first month's day 1, count
  // The first and last selected day of each MCN_SELCHANGE, in order of arrival.
  std::vector<std::pair<int, int>> selChanges;
  bool answerDayStates = true;
  // Bit 0 stands for day 1 of a month, so day n is bit n - 1.
  DWORD boldMask = 0;
  std::vector<DWORD> masks;
};

TEST_F(MonthCal, TitleHitsCoverTheTitleTextAndDatesCoverTheirCells) {
  struct Case {
    DWORD style;
    int w, h;
  };
  // The sizes and styles vary the layout: a small plain calendar, a wide one with week numbers,
  // and a large one without the today line.
  for (const Case& c : {Case{0, 220, 200}, Case{MCS_WEEKNUMBERS, 500, 200}, Case{MCS_NOTODAY, 700, 420}}) {
    SCOPED_TRACE(c.style);
    HWND cal = Calendar(c.style, c.w, c.h);
    SendMessage(cal, MCM_SETCURSEL, 0, P(St(2026, 2, 17)));
    const Picture pic(cal);
    // Every title pixel that differs from the title colour is text or a
    // scroll button, and hit-tests as such; month name and year both have ink.
    std::map<UINT, int> ink;
    for (int y = 0; y < pic.h; ++y)
      for (int x = 0; x < pic.w; ++x) {
        const COLORREF color = pic.At(x, y);
        // Pixels in either background colour say nothing about the title's parts, so they are
        // passed over before the costlier hit test.
        if (color == kTitleBk || color == kMonthBk) continue;
        const MCHITTESTINFO info = Hit(cal, x, y);
        // Keeps the area bits of the hit code and drops the button direction flags, so scroll
        // buttons count as title. For the next button, 0x01010003 becomes 0x01010000 and then
        // 0x00010000, which is MCHT_TITLE. Pixels of other areas are skipped.
        if ((info.uHit & 0xFFFF0000u & ~(MCHT_NEXT | MCHT_PREV)) != MCHT_TITLE) continue;
        ++ink[info.uHit];
        ASSERT_NE(info.uHit, MCHT_TITLEBK) << "ink outside the title's parts at " << x << "," << y;
      }
    for (UINT part : {MCHT_TITLEMONTH, MCHT_TITLEYEAR, MCHT_TITLEBTNPREV, MCHT_TITLEBTNNEXT})
      EXPECT_GT(ink[part], 0) << std::hex << part;
    // The selected day is painted in the title colour exactly over its cell.
    const std::map<int, RECT> cells = DateCells(cal, MCHT_CALENDARDATE);
    const RECT sel = cells.at(SerialOf(St(2026, 2, 17)));
    // Starts inside out, so the first matching pixel sets all four sides. If no pixel matches, it
    // stays inside out and the comparisons below fail.
    RECT painted{pic.w, pic.h, 0, 0};
    for (int y = 0; y < pic.h; ++y)
      for (int x = 0; x < pic.w; ++x)
        if (pic.At(x, y) == kTitleBk && Hit(cal, x, y).uHit == MCHT_CALENDARDATE) {
          // Grows a bounding box, with right and bottom one past the last pixel to match the
          // exclusive edges from DateCells. The day's digits are in another colour but lie within
          // the box.
          painted.left = std::min<LONG>(painted.left, x);
          painted.top = std::min<LONG>(painted.top, y);
          painted.right = std::max<LONG>(painted.right, x + 1);
          painted.bottom = std::max<LONG>(painted.bottom, y + 1);
        }
    EXPECT_EQ(painted.left, sel.left);
    EXPECT_EQ(painted.top, sel.top);
    EXPECT_EQ(painted.right, sel.right);
    EXPECT_EQ(painted.bottom, sel.bottom);
    DestroyWindow(cal);
  }
}

TEST_F(MonthCal, FirstDayOfWeekAndIsoWeekNumbersAgreeWithPython) {
  if (!PythonAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3 is not installed";
  struct Case {
    int year, month, firstDow;  // 0 Monday .. 6 Sunday
  };
  // For 2020 12 6, the first of December is a Tuesday (1), so the row starts (1 - 6) % 7 = 2 days
  // earlier, on Sunday 2020-11-29. Its Monday is 30 November, in ISO week 49. The list also has
  // years with a week 53, and February 2000 with 29 days against February 2100 with 28.
  const std::vector<Case> cases{{2026, 1, 0}, {2021, 1, 0}, {2020, 12, 6}, {2027, 1, 6}, {2015, 12, 0},
                                {2024, 2, 5}, {2100, 2, 2}, {2000, 2, 0}, {1900, 3, 3}, {2009, 12, 0}};
  std::vector<std::string> input;
  for (const Case& c : cases)
    input.push_back(std::to_string(c.year) + " " + std::to_string(c.month) + " " + std::to_string(c.firstDow));
  // The first cell is the chosen weekday on or before the first of the month;
  // a row's number is the ISO week of its Monday.
  const auto lines = RunPython(R"(
import sys, datetime
for line in open(sys.argv[1]):
    y, m, f = map(int, line.split())
    first = datetime.date(y, m, 1)
    start = first - datetime.timedelta((first.weekday() - f) % 7)
    weeks = []
    for r in range(6):
        row = start + datetime.timedelta(7 * r)
        monday = row + datetime.timedelta((7 - row.weekday()) % 7)
        weeks.append(str(monday.isocalendar()[1]))
    print(start.isoformat(), " ".join(weeks))
)",
                               input);
  // Stops here on a mismatch, because lines is indexed by the case number below.
  ASSERT_EQ(lines.size(), cases.size());
  HWND cal = Calendar(MCS_WEEKNUMBERS | MCS_NOTODAY, 230, 200);
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(input[i]);
    SendMessage(cal, MCM_SETFIRSTDAYOFWEEK, 0, c.firstDow);
    EXPECT_EQ(LOWORD(SendMessage(cal, MCM_GETFIRSTDAYOFWEEK, 0, 0)), c.firstDow);
    SendMessage(cal, MCM_SETCURSEL, 0, P(St(c.year, c.month, 1)));
    // A line holds the start date and then six week numbers; the row loop takes one number per
    // pass, so the order of reading matters.
    std::istringstream expected(lines[i]);
    std::string start;
    expected >> start;
    const std::map<int, RECT> cells = DateCells(cal);
    ASSERT_FALSE(cells.empty());
    // The map is ordered by day number, so its first entry is the earliest date shown, which is
    // the top left cell even when it belongs to the previous month.
    EXPECT_EQ(Iso(cells.begin()->first), start);
    // The week number painted in each row is the text Python names, drawn
    // as the window draws it, in the week column of that row.
    const Picture pic(cal);
    int firstSerial = cells.begin()->first;
    for (int row = 0; row < 6; ++row) {
      std::string week;
      expected >> week;
      // Rows are seven days apart, so row r starts at firstSerial + 7 * r. A calendar showing
      // fewer than six rows makes at() throw and the test fail.
      const RECT cell = cells.at(firstSerial + 7 * row);
      // Finds the week column by hit-testing leftwards of the row's first cell, along the cell's
      // top line. Both values stay -1 if the column is absent, which the assertion below catches.
      int weekLeft = -1, weekRight = -1;
      for (int x = 0; x < cell.left; ++x)
        if (Hit(cal, x, cell.top).uHit == MCHT_CALENDARWEEKNUM) {
          if (weekLeft < 0) weekLeft = x;
          weekRight = x;
        }
      ASSERT_GE(weekLeft, 0);
      // weekRight is the last pixel that hit, and as an exclusive edge it leaves that pixel out.
      // The text is centred in this width, so moving either edge would shift the reference digits
      // and break the exact comparison.
      RECT r{weekLeft, cell.top, weekRight, cell.bottom};
      Picture ref(cal, false);
      RECT clear{0, 0, ref.w, ref.h};
      HBRUSH white = CreateSolidBrush(kMonthBk);
      FillRect(ref.dc, &clear, white);
      DeleteObject(white);
      SelectObject(ref.dc, font);
      // Keeps DrawTextW from filling behind the digits with the context's own background colour,
      // over the white painted above.
      SetBkMode(ref.dc, TRANSPARENT);
      SetTextColor(ref.dc, kTitleBk);
      const String text = Utf8ToString(week);
      DrawTextW(ref.dc, text.c_str(), static_cast<int>(text.size()), &r,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
      // Counts differing pixels instead of expecting each one, so a wrong number gives one failure
      // per row and not hundreds.
      int differing = 0;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) differing += pic.At(x, y) != ref.At(x, y);
      EXPECT_EQ(differing, 0) << "row " << row << " should show week " << week;
    }
  }
}

// A month is asked for when any of its days is visible. Leading and trailing dates add one month
// on either side, so 3 whole months make 5 asked; without trailing dates it stays at 3, and
// without MCS_DAYSTATE nothing is asked.
TEST_F(MonthCal, DayStatesAreAskedOnlyForTheMonthsShown) {
  struct Case {
    DWORD style;
    int w, h;
    int months;  // whole months shown
    int asked;   // months asked for
  };
  // 2023-03 from the test clock: February and April are partly shown.
  for (const Case& c : {Case{MCS_DAYSTATE, 220, 200, 1, 3}, Case{MCS_DAYSTATE, 700, 200, 3, 5},
                        Case{MCS_DAYSTATE, 3000, 2000, 12, 14},
                        Case{MCS_DAYSTATE | MCS_NOTRAILINGDATES, 700, 200, 3, 3}, Case{0, 700, 200, 3, 0}}) {
    SCOPED_TRACE(c.w);
    // Cleared before the window exists, because a request may arrive at any time from its creation
    // on.
    requests.clear();
    HWND cal = Calendar(c.style, c.w, c.h);
    UpdateWindow(cal);
    SYSTEMTIME range[2];
    EXPECT_EQ(SendMessage(cal, MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(range)), c.months);
    if (!c.asked) {
      EXPECT_TRUE(requests.empty());
    } else {
      // Creation, the colour messages and the first paint together lead to a single request.
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].second, c.asked);
      EXPECT_LE(requests[0].second, kMonthCalMaxDayStates);
      EXPECT_EQ(SendMessage(cal, MCM_GETMONTHRANGE, GMR_DAYSTATE, reinterpret_cast<LPARAM>(range)), c.asked);
      EXPECT_EQ(requests[0].first, SerialOf(range[0]));
      // Scrolling asks again, for the months then shown.
      MCHITTESTINFO next;
      // Walks along the title at height 8 until the next button answers. The structure from the
      // last probe is kept, and its point is clicked below.
      for (int x = 0; x < c.w && next.uHit != MCHT_TITLEBTNNEXT; ++x) next = Hit(cal, x, 8);
      ASSERT_EQ(next.uHit, MCHT_TITLEBTNNEXT);
      Click(cal, next.pt.x, next.pt.y);
      UpdateWindow(cal);
      ASSERT_EQ(requests.size(), 2u);
      // The range is read again after the scroll, so the second request is compared with the
      // months now shown.
      SendMessage(cal, MCM_GETMONTHRANGE, GMR_DAYSTATE, reinterpret_cast<LPARAM>(range));
      EXPECT_EQ(requests[1].first, SerialOf(range[0]));
    }
    DestroyWindow(cal);
  }
}

TEST_F(MonthCal, BoldDaysFollowTheAnswerAndAnUnansweredRequestShowsNone) {
  // Day 15 is today by the test clock, so the today circle is switched off; its pixels would count
  // as ink in the measured cell.
  HWND cal = Calendar(MCS_DAYSTATE | MCS_NOTODAYCIRCLE, 220, 200);
  // The selection is moved to day 1, as the fill of a selected day would hide the difference
  // between plain and bold digits.
  SendMessage(cal, MCM_SETCURSEL, 0, P(St(2023, 3, 1)));
  const RECT cell = DateCells(cal, MCHT_CALENDARDATE).at(SerialOf(St(2023, 3, 15)));
  // Makes the calendar request day states under the current answer settings, then counts the
  // pixels of day 15 that are not background. Bold digits cover more pixels than plain ones.
  auto ink = [&] {
    SendMessage(cal, WM_STYLECHANGED, GWL_STYLE, 0);  // asks again
    const Picture pic(cal);
    int n = 0;
    for (int y = cell.top; y < cell.bottom; ++y)
      for (int x = cell.left; x < cell.right; ++x) n += pic.At(x, y) != kMonthBk;
    return n;
  };
  answerDayStates = false;
  const int plain = ink();
  answerDayStates = true;
  boldMask = 0;
  EXPECT_EQ(ink(), plain);
  // Bit 14 is day 15.
  boldMask = 1u << 14;
  EXPECT_GT(ink(), plain) << "day 15 is drawn bold";
  // An ignored request after an answered one must also give plain digits, so the earlier bold mask
  // may not linger.
  answerDayStates = false;
  EXPECT_EQ(ink(), plain);
}

TEST_F(MonthCal, SelectionStaysInTheRangeForMessagesMouseAndKeys) {
  HWND cal = Calendar(0, 220, 200);
  SYSTEMTIME range[2]{St(2023, 3, 5), St(2023, 3, 20)};
  ASSERT_TRUE(SendMessage(cal, MCM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range)));
  SYSTEMTIME got;
  SendMessage(cal, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(SerialOf(got), SerialOf(St(2023, 3, 15))) << "the clock's day lies inside";
  // One day past the maximum is refused outright, whereas the keys below are clamped to the limit.
  EXPECT_FALSE(SendMessage(cal, MCM_SETCURSEL, 0, P(St(2023, 3, 21))));
  EXPECT_TRUE(SendMessage(cal, MCM_SETCURSEL, 0, P(St(2023, 3, 19))));
  EXPECT_TRUE(selChanges.empty()) << "messages do not notify";

  const std::map<int, RECT> cells = DateCells(cal);
  struct Case {
    const char* what;
    // The coordinates are -1 in the key cases, where they are not used.
    int x, y;       // a click, or
    WPARAM key;     // a key
    int expected;   // the selection afterwards
    bool notified;
  };
  auto centre = [&](int y, int m, int d) {
    const RECT r = cells.at(SerialOf(St(y, m, d)));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  // The 25th and the 3rd lie outside the range but are still shown in March, so they have cells
  // that can be clicked.
  const POINT d10 = centre(2023, 3, 10), d25 = centre(2023, 3, 25), d3 = centre(2023, 3, 3);
  // The cases run in order and build on one another. From the 10th, down gives the 17th; down
  // again would be the 24th and stops at the 20th; a month back would be 20 February and stops at
  // 5 March. A notification is expected exactly when the selection moves.
  const std::vector<Case> cases{
      {"click inside", d10.x, d10.y, 0, SerialOf(St(2023, 3, 10)), true},
      {"click after the maximum", d25.x, d25.y, 0, SerialOf(St(2023, 3, 10)), false},
      {"click before the minimum", d3.x, d3.y, 0, SerialOf(St(2023, 3, 10)), false},
      {"down a week", -1, -1, VK_DOWN, SerialOf(St(2023, 3, 17)), true},
      {"down past the maximum", -1, -1, VK_DOWN, SerialOf(St(2023, 3, 20)), true},
      {"right at the maximum", -1, -1, VK_RIGHT, SerialOf(St(2023, 3, 20)), false},
      {"a month back", -1, -1, VK_PRIOR, SerialOf(St(2023, 3, 5)), true},
      {"left at the minimum", -1, -1, VK_LEFT, SerialOf(St(2023, 3, 5)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied per case, so a refused click or a key at the limit shows as no notification at all.
    selChanges.clear();
    if (c.key) SendMessage(cal, WM_KEYDOWN, c.key, 0);
    else Click(cal, c.x, c.y);
    SendMessage(cal, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(Iso(SerialOf(got)), Iso(c.expected));
    EXPECT_EQ(!selChanges.empty(), c.notified);
    if (!selChanges.empty()) {
      EXPECT_EQ(selChanges.back().first, c.expected);
    }
  }
  SYSTEMTIME bad[2]{St(2023, 4, 1), St(2023, 3, 1)};
  EXPECT_FALSE(SendMessage(cal, MCM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(bad)))
      << "a minimum after the maximum is refused";
}

TEST_F(MonthCal, ScrollButtonsMoveMonthsAndSelectionAndStopAtTheRange) {
  HWND cal = Calendar(0, 220, 200);
  // Selected before the range is set, on a day that February lacks, so that the first scroll has
  // to shorten it.
  SendMessage(cal, MCM_SETCURSEL, 0, P(St(2023, 1, 31)));
  SYSTEMTIME range[2]{St(2022, 12, 1), St(2023, 3, 10)};
  SendMessage(cal, MCM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
  MCHITTESTINFO prev, next;
  // Probes the whole width of the title; each button keeps the last point that hit it, to be
  // clicked later.
  for (int x = 0; x < 220; ++x) {
    const MCHITTESTINFO h = Hit(cal, x, 8);
    if (h.uHit == MCHT_TITLEBTNPREV) prev = h;
    if (h.uHit == MCHT_TITLEBTNNEXT) next = h;
  }
  ASSERT_EQ(prev.uHit, MCHT_TITLEBTNPREV);
  ASSERT_EQ(next.uHit, MCHT_TITLEBTNNEXT);
  struct Case {
    bool forward;
    const char* firstMonth;
    const char* selected;
  };
  // 31 January becomes 28 February; 28 March is past the maximum and becomes 10 March. The
  // shortened day is not remembered, so going back gives the 10th of each month. The repeated rows
  // show that a click at either end of the range changes nothing.
  for (const Case& c : {Case{true, "2023-02-01", "2023-02-28"}, Case{true, "2023-03-01", "2023-03-10"},
                        Case{true, "2023-03-01", "2023-03-10"}, Case{false, "2023-02-01", "2023-02-10"},
                        Case{false, "2023-01-01", "2023-01-10"}, Case{false, "2022-12-01", "2022-12-10"},
                        Case{false, "2022-12-01", "2022-12-10"}}) {
    const MCHITTESTINFO& b = c.forward ? next : prev;
    Click(cal, b.pt.x, b.pt.y);
    SYSTEMTIME shown[2], got;
    SendMessage(cal, MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(shown));
    SendMessage(cal, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(Iso(SerialOf(shown[0])), c.firstMonth);
    EXPECT_EQ(Iso(SerialOf(got)), c.selected);
  }
}

TEST_F(MonthCal, MultiSelectDragIsLimitedToTheMaximumCount) {
  HWND cal = Calendar(MCS_MULTISELECT, 220, 200);
  EXPECT_TRUE(SendMessage(cal, MCM_SETMAXSELCOUNT, 5, 0));
  // The 2nd to the 4th is 3 days and fits the limit of 5; the 2nd to the 9th is 8 days and is
  // refused, not shortened.
  SYSTEMTIME sel[2]{St(2023, 3, 2), St(2023, 3, 4)};
  EXPECT_TRUE(SendMessage(cal, MCM_SETSELRANGE, 0, reinterpret_cast<LPARAM>(sel)));
  SYSTEMTIME tooLong[2]{St(2023, 3, 2), St(2023, 3, 9)};
  EXPECT_FALSE(SendMessage(cal, MCM_SETSELRANGE, 0, reinterpret_cast<LPARAM>(tooLong)));
  const std::map<int, RECT> cells = DateCells(cal, MCHT_CALENDARDATE);
  const RECT from = cells.at(SerialOf(St(2023, 3, 10))), to = cells.at(SerialOf(St(2023, 3, 20)));
  // The offset of 2 lands just inside the cell's corner. The drag spans 11 days, the 10th to the
  // 20th, and is cut to 5 counted from the day where it began: the 10th to the 14th.
  SendMessage(cal, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.left + 2, from.top + 2));
  SendMessage(cal, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.left + 2, to.top + 2));
  SendMessage(cal, WM_LBUTTONUP, 0, MAKELPARAM(to.left + 2, to.top + 2));
  SYSTEMTIME got[2];
  ASSERT_TRUE(SendMessage(cal, MCM_GETSELRANGE, 0, reinterpret_cast<LPARAM>(got)));
  EXPECT_EQ(Iso(SerialOf(got[0])), "2023-03-10");
  EXPECT_EQ(Iso(SerialOf(got[1])), "2023-03-14");
  ASSERT_FALSE(selChanges.empty());
  // The last notification must carry the shortened range too, not the day under the mouse.
  EXPECT_EQ(selChanges.back(), std::make_pair(SerialOf(St(2023, 3, 10)), SerialOf(St(2023, 3, 14))));
}

TEST_F(MonthCal, MinimumRectangleHoldsOneMonthAndTheTodayLine) {
  for (DWORD style : {DWORD{0}, DWORD{MCS_WEEKNUMBERS}, DWORD{MCS_NOTODAY}}) {
    // Starts far too small on purpose, so the required size cannot depend on the current one. The
    // border makes the window larger than its client area, which the answer has to allow for.
    HWND cal = Calendar(style | WS_BORDER, 50, 50);
    RECT min;
    ASSERT_TRUE(SendMessage(cal, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&min)));
    // Right and bottom serve as the width and height of the whole window, border included.
    SetWindowPos(cal, nullptr, 0, 0, min.right, min.bottom, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(SendMessage(cal, MCM_GETCALENDARCOUNT, 0, 0), 1);
    // The last row of the month and the today line lie inside the client area.
    RECT client;
    GetClientRect(cal, &client);
    // No kind is given, so the neighbouring months' dates are counted as well and the grid always
    // comes to 6 * 7 = 42 cells.
    const std::map<int, RECT> cells = DateCells(cal);
    ASSERT_EQ(cells.size(), 42u) << "six rows of seven days";
    EXPECT_LE(cells.rbegin()->second.bottom, client.bottom);
    // Probes the middle of the client area, 3 pixels above its bottom edge, where the today line
    // is expected when the style allows it.
    const bool today = Hit(cal, client.right / 2, client.bottom - 3).uHit == MCHT_TODAYLINK;
    EXPECT_EQ(today, !(style & MCS_NOTODAY));
    DestroyWindow(cal);
  }
}

}  // namespace
