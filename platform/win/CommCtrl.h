// The month calendar window class "SysMonthCal32": a window that shows one or
// more months, lets the user pick a day or a range of days, and tells its
// parent through WM_NOTIFY. Its messages, styles, hit-test codes and
// notification records carry the platform's numbers.
//
// InitCommonControlsEx with ICC_DATE_CLASSES registers the class.
#pragma once
#include "platform/rtl/WinDef.h"
#include "platform/win/WinUser.h"

// ---- common records --------------------------------------------------------------------

struct SYSTEMTIME {
  WORD wYear = 0;
  WORD wMonth = 0;
  WORD wDayOfWeek = 0;  // 0 = Sunday
  WORD wDay = 0;
  WORD wHour = 0;
  WORD wMinute = 0;
  WORD wSecond = 0;
  WORD wMilliseconds = 0;
};

struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

struct INITCOMMONCONTROLSEX {
  DWORD dwSize = sizeof(INITCOMMONCONTROLSEX);
  DWORD dwICC = 0;
};
constexpr DWORD ICC_DATE_CLASSES = 0x00000100;
// Registers the window classes named in dwICC (only the date classes here).
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

inline constexpr char16_t MONTHCAL_CLASS[] = u"SysMonthCal32";

// ---- styles --------------------------------------------------------------------------------

constexpr DWORD MCS_DAYSTATE = 0x0001;
constexpr DWORD MCS_MULTISELECT = 0x0002;
constexpr DWORD MCS_WEEKNUMBERS = 0x0004;
constexpr DWORD MCS_NOTODAYCIRCLE = 0x0008;
constexpr DWORD MCS_NOTODAY = 0x0010;
constexpr DWORD MCS_NOTRAILINGDATES = 0x0040;
constexpr DWORD MCS_SHORTDAYSOFWEEK = 0x0080;
constexpr DWORD MCS_NOSELCHANGEONNAV = 0x0100;

// ---- messages ------------------------------------------------------------------------------

constexpr UINT MCM_FIRST = 0x1000;
constexpr UINT MCM_GETCURSEL = MCM_FIRST + 1;        // lParam SYSTEMTIME*
constexpr UINT MCM_SETCURSEL = MCM_FIRST + 2;        // lParam const SYSTEMTIME*; FALSE outside the range
constexpr UINT MCM_GETMAXSELCOUNT = MCM_FIRST + 3;
constexpr UINT MCM_SETMAXSELCOUNT = MCM_FIRST + 4;   // wParam count
constexpr UINT MCM_GETSELRANGE = MCM_FIRST + 5;      // lParam SYSTEMTIME[2]
constexpr UINT MCM_SETSELRANGE = MCM_FIRST + 6;      // lParam const SYSTEMTIME[2]
constexpr UINT MCM_GETMONTHRANGE = MCM_FIRST + 7;    // wParam GMR_*, lParam SYSTEMTIME[2]; answers the count
constexpr UINT MCM_SETDAYSTATE = MCM_FIRST + 8;      // wParam count, lParam const DWORD*
constexpr UINT MCM_GETMINREQRECT = MCM_FIRST + 9;    // lParam RECT*
constexpr UINT MCM_SETCOLOR = MCM_FIRST + 10;        // wParam MCSC_*, lParam COLORREF; answers the old one
constexpr UINT MCM_GETCOLOR = MCM_FIRST + 11;
constexpr UINT MCM_SETTODAY = MCM_FIRST + 12;        // lParam const SYSTEMTIME* or nullptr for the clock's day
constexpr UINT MCM_GETTODAY = MCM_FIRST + 13;
constexpr UINT MCM_HITTEST = MCM_FIRST + 14;         // lParam MCHITTESTINFO*
constexpr UINT MCM_SETFIRSTDAYOFWEEK = MCM_FIRST + 15;  // lParam 0 Monday .. 6 Sunday
constexpr UINT MCM_GETFIRSTDAYOFWEEK = MCM_FIRST + 16;
constexpr UINT MCM_GETRANGE = MCM_FIRST + 17;        // lParam SYSTEMTIME[2]; answers GDTR_* flags
constexpr UINT MCM_SETRANGE = MCM_FIRST + 18;        // wParam GDTR_* flags, lParam const SYSTEMTIME[2] (min, max)
constexpr UINT MCM_GETMONTHDELTA = MCM_FIRST + 19;
constexpr UINT MCM_SETMONTHDELTA = MCM_FIRST + 20;
constexpr UINT MCM_GETCURRENTVIEW = MCM_FIRST + 22;  // always MCMV_MONTH here
constexpr UINT MCM_GETCALENDARCOUNT = MCM_FIRST + 23;

constexpr WPARAM MCSC_BACKGROUND = 0;
constexpr WPARAM MCSC_TEXT = 1;
constexpr WPARAM MCSC_TITLEBK = 2;
constexpr WPARAM MCSC_TITLETEXT = 3;
constexpr WPARAM MCSC_MONTHBK = 4;
constexpr WPARAM MCSC_TRAILINGTEXT = 5;

constexpr DWORD GDTR_MIN = 0x0001;
constexpr DWORD GDTR_MAX = 0x0002;
constexpr DWORD GMR_VISIBLE = 0;   // whole months only
constexpr DWORD GMR_DAYSTATE = 1;  // with the partly shown months before and after
constexpr DWORD MCMV_MONTH = 0;

// ---- hit testing ---------------------------------------------------------------------------

struct MCHITTESTINFO {
  UINT cbSize = sizeof(MCHITTESTINFO);
  POINT pt{};
  UINT uHit = 0;
  SYSTEMTIME st{};
};
static_assert(sizeof(MCHITTESTINFO) == 32);

constexpr UINT MCHT_NOWHERE = 0x00000000;
constexpr UINT MCHT_TITLE = 0x00010000;
constexpr UINT MCHT_CALENDAR = 0x00020000;
constexpr UINT MCHT_TODAYLINK = 0x00030000;
constexpr UINT MCHT_NEXT = 0x01000000;
constexpr UINT MCHT_PREV = 0x02000000;
constexpr UINT MCHT_TITLEBK = MCHT_TITLE;
constexpr UINT MCHT_TITLEMONTH = MCHT_TITLE | 0x0001;
constexpr UINT MCHT_TITLEYEAR = MCHT_TITLE | 0x0002;
constexpr UINT MCHT_TITLEBTNNEXT = MCHT_TITLE | MCHT_NEXT | 0x0003;
constexpr UINT MCHT_TITLEBTNPREV = MCHT_TITLE | MCHT_PREV | 0x0003;
constexpr UINT MCHT_CALENDARBK = MCHT_CALENDAR;
constexpr UINT MCHT_CALENDARDATE = MCHT_CALENDAR | 0x0001;
constexpr UINT MCHT_CALENDARDATENEXT = MCHT_CALENDARDATE | MCHT_NEXT;
constexpr UINT MCHT_CALENDARDATEPREV = MCHT_CALENDARDATE | MCHT_PREV;
constexpr UINT MCHT_CALENDARDAY = MCHT_CALENDAR | 0x0002;  // the day-of-week header
constexpr UINT MCHT_CALENDARWEEKNUM = MCHT_CALENDAR | 0x0003;

// ---- notifications -------------------------------------------------------------------------

constexpr UINT MCN_SELCHANGE = static_cast<UINT>(-749);
constexpr UINT MCN_GETDAYSTATE = static_cast<UINT>(-747);
constexpr UINT MCN_SELECT = static_cast<UINT>(-746);

struct NMSELCHANGE {
  NMHDR nmhdr;
  SYSTEMTIME stSelStart;
  SYSTEMTIME stSelEnd;
};
using NMSELECT = NMSELCHANGE;

// The window asks for the bold days of cDayState months from stStart on (the
// months it shows, partly shown ones included; never more than
// kMonthCalMaxDayStates). The parent points prgDayState at one mask per month
// (bit d-1 = day d is bold); a request left unanswered shows no bold days.
struct NMDAYSTATE {
  NMHDR nmhdr;
  SYSTEMTIME stStart;
  int cDayState = 0;
  DWORD* prgDayState = nullptr;
};
constexpr int kMonthCalMaxDayStates = 14;
// Whole months shown at most, so that with the partly shown month before and
// after a day-state request stays within kMonthCalMaxDayStates.
constexpr int kMonthCalMaxMonths = kMonthCalMaxDayStates - 2;

// The first day of the week of the user's locale, 0 Monday .. 6 Sunday (the
// digit LOCALE_IFIRSTDAYOFWEEK holds).
int LocaleFirstDayOfWeek();
