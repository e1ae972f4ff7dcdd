// The month calendar window "SysMonthCal32".
//
// One layout routine places every part of the window (month blocks, their
// titles with month name, year and scroll buttons, the day-of-week header,
// week numbers, day cells and the today line); painting and hit testing both
// read it, so that a point hit-tests as the part painted under it. Callers
// find the extent of a title's month name or year by walking hit tests pixel
// by pixel, and they get the rectangle the text was drawn in.
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowInternal.h"

namespace {

// The property under which a window keeps its Cal. MonthCalProc attaches it in WM_NCCREATE and
// takes it off in WM_NCDESTROY, and StateOf looks it up for the messages between.
constexpr Char kStateProp[] = u"OrvMonthCal";

// Geometry, in pixels around the font's own measures.
constexpr int kCellPadX = 8;        // added to the width of "00" for a day cell
constexpr int kCellPadY = 3;        // added to the text height for a day row
constexpr int kTitlePadY = 8;       // added to the text height for a title band
constexpr int kHeaderPadY = 4;      // added to the text height for the day-of-week header
constexpr int kBlockPad = 4;        // inside a month block, around its parts
constexpr int kTodayPadY = 6;       // added to the text height for the today line
constexpr int kButtonInset = 2;     // the scroll buttons inside the title band
// Six rows give 42 cells. The longest case, six leading days and a month of 31, fills 37 of them,
// so a month fits whatever weekday it starts on.
constexpr int kRows = 6;            // day rows of a month
constexpr int kTodayMarkWidth = 20; // the small circle before the today text
constexpr int kOverhang = 1;        // glyph ink past a title text's advance width

// The system colours are read once, when the window is created. After that an entry changes only
// through MCM_SETCOLOR. The default branch serves MCSC_TRAILINGTEXT, the last of the six indexes.
COLORREF DefaultColor(int index) {
  switch (index) {
    case MCSC_BACKGROUND: return GetSysColor(COLOR_WINDOW);
    case MCSC_TEXT: return GetSysColor(COLOR_WINDOWTEXT);
    case MCSC_TITLEBK: return GetSysColor(COLOR_ACTIVECAPTION);
    case MCSC_TITLETEXT: return RGB(255, 255, 255);
    case MCSC_MONTHBK: return GetSysColor(COLOR_WINDOW);
    default: return GetSysColor(COLOR_INACTIVECAPTIONTEXT);
  }
}

// Months are counted as one running number, so that adding months needs no carry into the year.
// March 2024 is 2024 * 12 + 2 = 24290, and from that YearOf gives 24290 / 12 = 2024 and MonthOf
// gives 2 + 1 = 3.
int MonthIndex(int year, int month) { return year * 12 + month - 1; }
int YearOf(int index) { return index / 12; }
int MonthOf(int index) { return index % 12 + 1; }
constexpr int kFirstIndex = 1 * 12;         // January 1
// ScrollTo and AddMonths clamp to these two bounds, which keeps their results within the years 1
// to 9999.
constexpr int kLastIndex = 9999 * 12 + 11;  // December 9999

// A date is held as a whole day number, so that days can be added, subtracted and compared as
// ints. There is no failure result here: callers pass dates built from a month index or a decoded
// date. Dates that arrive in messages go through SerialOf.
int Serial(int year, int month, int day) { return static_cast<int>(EncodeDate(year, month, day)); }

// Takes only year, month and day from the SYSTEMTIME. If they form no date it returns false and
// leaves `serial` untouched, which MCM_SETRANGE relies on for its zero defaults.
bool SerialOf(const SYSTEMTIME& st, int& serial) {
  TDateTime d;
  if (!TryEncodeDate(st.wYear, st.wMonth, st.wDay, d)) return false;
  serial = static_cast<int>(d);
  return true;
}

// 0 Monday .. 6 Sunday.
int Weekday(int serial) { return (DayOfWeek(serial) + 5) % 7; }

// The ISO week number of the week holding `serial`.
int IsoWeek(int serial) {
  // An ISO week belongs to the year that holds its Thursday. For Friday, 1 January 2021, Weekday
  // is 4 and the Thursday is 31 December 2020. That lies 365 days after 1 January 2020, and 365 /
  // 7 + 1 gives week 53.
  const int thursday = serial - Weekday(serial) + 3;
  WORD y, m, d;
  DecodeDate(thursday, y, m, d);
  return (thursday - Serial(y, 1, 1)) / 7 + 1;
}

// A month moved by `months`, its day cut to the new month's length.
int AddMonths(int serial, int months) {
  WORD y, m, d;
  DecodeDate(serial, y, m, d);
  // The month is clamped before the day is cut, so DaysInAMonth sees a month that exists. 31
  // January 2023 plus one month becomes 28 February 2023; a move beyond December 9999 stays in
  // that month.
  const int index = std::clamp(MonthIndex(y, m) + months, kFirstIndex, kLastIndex);
  return Serial(YearOf(index), MonthOf(index), std::min<int>(d, DaysInAMonth(YearOf(index), MonthOf(index))));
}

int IndexOfSerial(int serial) {
  WORD y, m, d;
  DecodeDate(serial, y, m, d);
  return MonthIndex(y, m);
}

// The sizes that L() derives from font, style and client area. A weekW or todayH of 0 means that
// the week number column or the today line is absent, and painting and hit testing test them for
// that.
struct Layout {
  int cellW = 0, cellH = 0, titleH = 0, headerH = 0, weekW = 0;
  int blockW = 0, blockH = 0, todayH = 0;
  int cols = 1, rows = 1;
  int originX = 0;
  int textH = 0;
};

// The whole state of one calendar window. Block k shows month firstMonth + k, and the rectangles
// are worked out on demand from `layout` instead of being stored. User input runs from HitTest or
// Key through UserSelect or Navigate, which respect the date range, scroll and notify. Messages
// that set the selection call Select directly, and so send no notification. Changes that affect
// geometry must clear layoutValid; those that affect which months are visible must set
// dayStateStale.
struct Cal {
  HWND wnd = nullptr;
  HWND notify = nullptr;
  UINT_PTR id = 0;
  std::array<COLORREF, 6> colors{};
  HFONT font = nullptr;  // set by WM_SETFONT, not owned
  // Made from the current font by SelectFont and owned here; it is deleted when the font changes
  // and in WM_NCDESTROY.
  HFONT boldFont = nullptr;
  // A memory device context that keeps the normal font selected, so that texts can be measured
  // outside painting.
  HDC measure = nullptr;
  int today = 0;
  bool todaySet = false;
  // Select keeps this equal to selStart, so with multiple selection it is the first day of the
  // range, not the day under the mouse.
  int cur = 0;
  int selStart = 0, selEnd = 0;
  int maxSel = 7;
  bool hasMin = false, hasMax = false;
  int minDay = 0, maxDay = 0;
  int firstDow = -1;  // -1: the locale's
  int localeDow = 0;
  // The month index, as MonthIndex counts it, of the first block.
  int firstMonth = 0;
  // Months moved by a scroll button; 0 stands for as many as the window shows.
  int delta = 0;
  // One mask for each month from dayStateFirst on, with bit 0 for day 1.
  std::vector<DWORD> dayStates;
  int dayStateFirst = 0;
  bool dayStateStale = true;
  bool tracking = false;
  // The day where the mouse went down. It stays one end of the range while a drag moves the other.
  int anchor = 0;
  bool focused = false;
  Layout layout;
  bool layoutValid = false;

  DWORD Style() const { return static_cast<DWORD>(GetWindowLong(wnd, GWL_STYLE)); }
  bool Multi() const { return Style() & MCS_MULTISELECT; }
  int FirstDow() const { return firstDow >= 0 ? firstDow : localeDow; }
  // Without a date from MCM_SETTODAY the clock is read at each call, so a repaint after midnight
  // marks the new day.
  int Today() const { return todaySet ? today : static_cast<int>(Date()); }
  bool InRange(int serial) const {
    return (!hasMin || serial >= minDay) && (!hasMax || serial <= maxDay);
  }
  int Clamp(int serial) const {
    if (hasMax && serial > maxDay) serial = maxDay;
    if (hasMin && serial < minDay) serial = minDay;
    return serial;
  }

  HFONT Font() const { return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

  // Switches to font `f`, or to the stock GUI font when it is null. The bold variant and the
  // measuring context must follow at once, since Paint and Extent take them as they are. The
  // caller's font is not copied and has to outlive its use here.
  void SelectFont(HFONT f) {
    font = f;
    if (boldFont) DeleteObject(boldFont);
    LOGFONTW lf{};
    GetObject(Font(), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    boldFont = CreateFontIndirect(&lf);
    SelectObject(measure, Font());
    layoutValid = false;
  }

  SIZE Extent(const String& s) const {
    SIZE size{0, 0};
    GetTextExtentPoint32W(measure, s.c_str(), static_cast<int>(s.size()), &size);
    return size;
  }

  String DayHeader(int column) const {
    const int dow = (FirstDow() + column) % 7;  // 0 Monday
    // `dow` counts from Monday as 0, while ShortDayNames counts from Sunday as 1. Monday gives (0
    // + 1) % 7 + 1 = 2 and Sunday gives (6 + 1) % 7 + 1 = 1.
    String name = FormatSettings.ShortDayNames[(dow + 1) % 7 + 1];
    if ((Style() & MCS_SHORTDAYSOFWEEK) && !name.empty()) name = name.substr(0, 1);
    return name;
  }

  // Works the layout out on first use and then returns the stored one until layoutValid is
  // cleared. It returns a reference to the member, so a layout computed later shows through
  // references already held.
  const Layout& L() {
    if (layoutValid) return layout;
    Layout l;
    TEXTMETRICW tm{};
    GetTextMetricsW(measure, &tm);
    l.textH = tm.tmHeight;
    int widest = Extent(u"00").cx;
    // Columns are as wide as the widest day name needs, so both the header and the two-digit day
    // numbers fit. The names depend on MCS_SHORTDAYSOFWEEK, which is one reason why a style change
    // drops the layout.
    for (int c = 0; c < 7; ++c) widest = std::max<int>(widest, Extent(DayHeader(c)).cx);
    l.cellW = widest + kCellPadX;
    l.cellH = l.textH + kCellPadY;
    l.titleH = l.textH + kTitlePadY;
    l.headerH = l.textH + kHeaderPadY;
    l.weekW = (Style() & MCS_WEEKNUMBERS) ? l.cellW : 0;
    // With "00" 14 pixels wide, narrower day names and a text height of 13, a cell is 22 by 16.
    // The block is then 8 + 7 * 22 = 162 wide, or 184 with week numbers, and 21 + 17 + 6 * 16 + 4
    // = 138 high.
    l.blockW = 2 * kBlockPad + l.weekW + 7 * l.cellW;
    l.blockH = l.titleH + l.headerH + kRows * l.cellH + kBlockPad;
    l.todayH = (Style() & MCS_NOTODAY) ? 0 : l.textH + kTodayPadY;
    RECT client;
    GetClientRect(wnd, &client);
    const int w = client.right, h = client.bottom;
    // At least one column and one row are kept even if the window is too small for them. Count()
    // is therefore never 0, and the divisions by `cols` in Block are valid.
    l.cols = std::clamp(w / std::max(1, l.blockW), 1, kMonthCalMaxMonths);
    l.rows = std::clamp((h - l.todayH) / std::max(1, l.blockH), 1, kMonthCalMaxMonths);
    // Rows are given up before columns. As `cols` alone is already within the limit, the loop ends
    // at the latest with one row.
    while (l.cols * l.rows > kMonthCalMaxMonths) {
      if (l.rows > 1) --l.rows;
      else --l.cols;
    }
    // Spare width is split between both sides, while spare height stays below, since blocks are
    // stacked from the top.
    l.originX = std::max(0, (w - l.cols * l.blockW) / 2);
    layout = l;
    layoutValid = true;
    return layout;
  }

  int Count() {
    const Layout& l = L();
    return l.cols * l.rows;
  }

  // ---- where the parts lie ----

  RECT Block(int k) {
    const Layout& l = L();
    // Blocks are numbered row by row: with 3 columns, block 4 lies in column 1 of row 1.
    const int left = l.originX + (k % l.cols) * l.blockW;
    const int top = (k / l.cols) * l.blockH;
    return RECT{left, top, left + l.blockW, top + l.blockH};
  }
  RECT Title(int k) {
    const RECT b = Block(k);
    return RECT{b.left, b.top, b.right, b.top + L().titleH};
  }
  String MonthName(int k) const { return FormatSettings.LongMonthNames[MonthOf(firstMonth + k)]; }
  String YearText(int k) const { return IntToStr(YearOf(firstMonth + k)); }
  // The rectangles the title's month name and year are drawn in.
  void TitleText(int k, RECT& month, RECT& year) {
    const RECT t = Title(k);
    const SIZE m = Extent(MonthName(k)), sp = Extent(u" "), y = Extent(YearText(k));
    // Name, space and year are centred as one run. In a title 162 wide with texts of 40, 3 and 24
    // pixels, the run starts at (162 - 67) / 2 = 47. The month then spans 47 to 87 and the year 90
    // to 114.
    const int left = t.left + (t.right - t.left - (m.cx + sp.cx + y.cx)) / 2;
    const int top = t.top + (t.bottom - t.top - m.cy) / 2;
    month = RECT{left, top, left + m.cx, top + m.cy};
    year = RECT{month.right + sp.cx, top, month.right + sp.cx + y.cx, top + y.cy};
  }
  // Where the title's month name and year answer hit tests: their text
  // rectangles, the month's reaching up to the year over the space between, and
  // a pixel more at the outer ends for the glyphs' overhang.
  void TitleHitText(int k, RECT& month, RECT& year) {
    TitleText(k, month, year);
    month.left -= kOverhang;
    // The two areas touch but do not overlap, so a walk from the month name to the year meets no
    // gap. With the month drawn from 47 to 87 and the year from 90 to 114, the hits are 46 to 90
    // and 90 to 115.
    month.right = year.left;
    year.right += kOverhang;
  }
  RECT PrevButton() {
    const RECT t = Title(0);
    const int side = t.bottom - t.top - 2 * kButtonInset;
    return RECT{t.left + kButtonInset, t.top + kButtonInset, t.left + kButtonInset + side, t.bottom - kButtonInset};
  }
  RECT NextButton() {
    // The title of the last column in the top row, which need not be the last block. HitTest and
    // Paint choose the same block with `k == l.cols - 1`.
    const RECT t = Title(L().cols - 1);
    const int side = t.bottom - t.top - 2 * kButtonInset;
    return RECT{t.right - kButtonInset - side, t.top + kButtonInset, t.right - kButtonInset, t.bottom - kButtonInset};
  }
  int GridLeft(int k) { return Block(k).left + kBlockPad + L().weekW; }
  int GridTop(int k) { return Block(k).top + L().titleH + L().headerH; }
  int FirstCell(int k) {
    const int index = firstMonth + k;
    const int first = Serial(YearOf(index), MonthOf(index), 1);
    // Steps back from the 1st to the first day of the week; the + 7 keeps the remainder from going
    // negative. For a month that starts on Wednesday (2), a Monday start steps back 2 days and a
    // Sunday start (2 - 6 + 7) % 7 = 3.
    return first - (Weekday(first) - FirstDow() + 7) % 7;
  }
  RECT Cell(int k, int row, int col) {
    const Layout& l = L();
    const int x = GridLeft(k) + col * l.cellW, y = GridTop(k) + row * l.cellH;
    return RECT{x, y, x + l.cellW, y + l.cellH};
  }
  // Whether the cell's date is shown in block k: its own month's days, and the
  // trailing days before the first and after the last month shown.
  enum CellKind { ckNone, ckDay, ckPrev, ckNext };
  // Paint skips the cells that are ckNone and HitTest reports them as background, so both must ask
  // here. Blocks in the middle show no days of their neighbours, because those months have blocks
  // of their own. With a single block both the ckPrev and the ckNext case apply to it.
  CellKind KindOf(int k, int serial) {
    const int index = IndexOfSerial(serial);
    if (index == firstMonth + k) return ckDay;
    if (Style() & MCS_NOTRAILINGDATES) return ckNone;
    if (k == 0 && index < firstMonth) return ckPrev;
    if (k == Count() - 1 && index > firstMonth + k) return ckNext;
    return ckNone;
  }
  RECT TodayLine() {
    const Layout& l = L();
    const int top = l.rows * l.blockH;
    return RECT{l.originX, top, l.originX + l.cols * l.blockW, top + l.todayH};
  }
  String TodayText() const { return u"Heute: " + DateToStr(Today()); }

  // ---- hit testing ----

  static bool In(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

  // Fills uHit and st from info.pt, in client coordinates. The block is found first, then title,
  // header and grid from top to bottom, and each later test relies on the earlier ones having
  // returned.
  void HitTest(MCHITTESTINFO& info) {
    info.uHit = MCHT_NOWHERE;
    info.st = SYSTEMTIME{};
    const POINT p = info.pt;
    const Layout& l = L();
    for (int k = 0; k < Count(); ++k) {
      const RECT b = Block(k);
      if (!In(b, p)) continue;
      const int index = firstMonth + k;
      // Hits inside a block that are not on a date carry just its year and month; the day stays 0.
      // A date hit replaces the whole of st further down.
      info.st.wYear = static_cast<WORD>(YearOf(index));
      info.st.wMonth = static_cast<WORD>(MonthOf(index));
      if (p.y < b.top + l.titleH) {
        RECT month, year;
        TitleHitText(k, month, year);
        // The buttons are tested before the texts, so they win where a long month name reaches
        // under them in a narrow title.
        if (k == 0 && In(PrevButton(), p)) info.uHit = MCHT_TITLEBTNPREV;
        else if (k == l.cols - 1 && In(NextButton(), p)) info.uHit = MCHT_TITLEBTNNEXT;
        else if (In(month, p)) info.uHit = MCHT_TITLEMONTH;
        else if (In(year, p)) info.uHit = MCHT_TITLEYEAR;
        else info.uHit = MCHT_TITLEBK;
        return;
      }
      const int gridLeft = GridLeft(k), gridTop = GridTop(k);
      const int gridRight = gridLeft + 7 * l.cellW;
      if (p.y < gridTop) {
        info.uHit = p.x >= gridLeft && p.x < gridRight ? MCHT_CALENDARDAY : MCHT_CALENDARBK;
        return;
      }
      // `p.y` is at or below gridTop here, so the quotient is not negative. A row of kRows or more
      // is the padding at the bottom of the block.
      const int row = (p.y - gridTop) / l.cellH;
      if (row >= kRows) {
        info.uHit = MCHT_CALENDARBK;
        return;
      }
      if (l.weekW && p.x >= gridLeft - l.weekW && p.x < gridLeft) {
        info.uHit = MCHT_CALENDARWEEKNUM;
        return;
      }
      if (p.x < gridLeft || p.x >= gridRight) {
        info.uHit = MCHT_CALENDARBK;
        return;
      }
      // Inverts Cell(): the cell's row and column count days on from the first cell. At 50 pixels
      // right of gridLeft with cells 22 wide, in row 1, this is FirstCell + 7 + 2.
      const int serial = FirstCell(k) + row * 7 + (p.x - gridLeft) / l.cellW;
      const CellKind kind = KindOf(k, serial);
      if (kind == ckNone) {
        info.uHit = MCHT_CALENDARBK;
        return;
      }
      info.st = MonthCalDayOf(serial);
      info.uHit = kind == ckDay ? MCHT_CALENDARDATE : kind == ckPrev ? MCHT_CALENDARDATEPREV : MCHT_CALENDARDATENEXT;
      return;
    }
    if (l.todayH && In(TodayLine(), p)) {
      info.uHit = MCHT_TODAYLINK;
      info.st = MonthCalDayOf(Today());
    }
  }

  // ---- day states ----

  // The months shown, the partly shown ones before and after included.
  void ShownMonths(int& first, int& count) {
    first = firstMonth;
    count = Count();
    if (Style() & MCS_NOTRAILINGDATES) return;
    // The first block has leading days just when its first cell lies before the 1st. January of
    // year 1 has no earlier month that could be counted.
    if (FirstCell(0) < Serial(YearOf(firstMonth), MonthOf(firstMonth), 1) && first > kFirstIndex) {
      --first;
      ++count;
    }
    const int lastIndex = firstMonth + Count() - 1;
    // The last of the 42 cells decides whether the month after the last block is partly visible.
    const int lastCell = FirstCell(Count() - 1) + kRows * 7 - 1;
    if (IndexOfSerial(lastCell) > lastIndex) ++count;
  }

  // Asks the notify window for the masks of the visible months. The mask array it hands back must
  // hold at least cDayState entries and is copied before this returns; with a null pointer no day
  // is bold.
  void RequestDayStates() {
    // Cleared before the message is sent, not after. A scroll made by the receiver sets it again,
    // and that request must survive this call.
    dayStateStale = false;
    if (!(Style() & MCS_DAYSTATE)) return;
    int first, count;
    ShownMonths(first, count);
    count = std::min(count, kMonthCalMaxDayStates);
    NMDAYSTATE nm;
    nm.nmhdr = NMHDR{wnd, id, MCN_GETDAYSTATE};
    nm.stStart = MonthCalDayOf(Serial(YearOf(first), MonthOf(first), 1));
    nm.cDayState = count;
    SendMessage(notify, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&nm));
    dayStateFirst = first;
    dayStates.assign(static_cast<std::size_t>(count), 0);
    if (nm.prgDayState) std::copy(nm.prgDayState, nm.prgDayState + count, dayStates.begin());
  }

  bool Bold(int serial) {
    if (!(Style() & MCS_DAYSTATE)) return false;
    // Months outside the masks held count as not bold, for instance when the program supplied
    // fewer masks than there are months visible.
    const int i = IndexOfSerial(serial) - dayStateFirst;
    if (i < 0 || i >= static_cast<int>(dayStates.size())) return false;
    // Day 1 is bit 0, so the 15th tests 1u << 14.
    return dayStates[static_cast<std::size_t>(i)] & (1u << (MonthCalDayOf(serial).wDay - 1));
  }

  // ---- changes ----

  void Invalidate() { InvalidateRect(wnd, nullptr, TRUE); }

  void ScrollTo(int index) {
    // The upper bound leaves room for the last block: with 3 months shown, the first can be no
    // later than October 9999.
    index = std::clamp(index, kFirstIndex, std::max(kFirstIndex, kLastIndex - Count() + 1));
    if (index == firstMonth) return;
    firstMonth = index;
    dayStateStale = true;
    Invalidate();
  }

  // Scrolls as little as needed to show the month of `serial`.
  void EnsureVisible(int serial) {
    const int index = IndexOfSerial(serial);
    // An earlier month becomes the first block, a later one the last. If January to March are
    // visible, a day in May scrolls to March to May.
    if (index < firstMonth) ScrollTo(index);
    else if (index >= firstMonth + Count()) ScrollTo(index - Count() + 1);
  }

  // With single selection both ends carry the same day. The message is sent, so the receiver has
  // finished with it before this goes on.
  void Notify(UINT code) {
    NMSELCHANGE nm;
    nm.nmhdr = NMHDR{wnd, id, code};
    nm.stSelStart = MonthCalDayOf(Multi() ? selStart : cur);
    nm.stSelEnd = MonthCalDayOf(Multi() ? selEnd : cur);
    SendMessage(notify, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&nm));
  }

  // Sets the selection without range check, scrolling or notification; those are up to the caller.
  // The ends may come in either order, and with single selection the later one is dropped.
  void Select(int start, int end) {
    if (start > end) std::swap(start, end);
    cur = start;
    selStart = start;
    selEnd = Multi() ? end : start;
    Invalidate();
  }

  // What the user does: a day clicked, a key, a scroll button.
  void UserSelect(int start, int end) {
    if (!InRange(start) || !InRange(end)) return;
    // Has to be worked out before Select overwrites the old values. Mouse moves within the same
    // day thus send no notification.
    const bool changed = start != selStart || end != selEnd || cur != start;
    Select(start, end);
    // Shows the end that moves. When a drag goes back before the anchor, `end` is the anchor and
    // `start` is the day that must be visible.
    EnsureVisible(anchor == end ? start : end);
    if (changed) Notify(MCN_SELCHANGE);
  }

  // Scrolls for the title buttons and, with single selection, takes the selected day along by the
  // same number of months, unless MCS_NOSELCHANGEONNAV is set.
  void Navigate(int months) {
    int target = firstMonth + months;
    if (hasMax) target = std::min(target, IndexOfSerial(maxDay));
    // The first block may not pass the month of maxDay, and the last block may not fall before the
    // month of minDay. With two blocks and a minimum in March 2024 the first can go back to
    // February. This limit is applied last and wins if the two conflict.
    if (hasMin) target = std::max(target, IndexOfSerial(minDay) - Count() + 1);
    if (target == firstMonth) return;
    const int moved = target - firstMonth;
    ScrollTo(target);
    if (Style() & MCS_NOSELCHANGEONNAV) return;
    if (Multi()) return;
    // AddMonths may land outside the date range, since only whole months were limited above, so
    // the day is clamped as well. Without a difference nothing is sent.
    const int next = Clamp(AddMonths(cur, moved));
    if (next != cur) {
      Select(next, next);
      Notify(MCN_SELCHANGE);
    }
  }

  // ---- painting ----

  void Fill(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }

  void Text(HDC dc, const String& s, RECT r, COLORREF color, UINT format) {
    SetTextColor(dc, color);
    // DT_NOCLIP matters for the title texts, whose rectangles are just the advance width and would
    // cut off overhanging glyphs. DT_NOPREFIX draws an ampersand as it is, and DT_VCENTER works
    // only together with DT_SINGLELINE.
    DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, format | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  }

  void Arrow(HDC dc, const RECT& r, bool left, COLORREF color) {
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // A quarter of the button height, but at least 2, so that the triangle stays visible with tiny
    // fonts. A button 17 pixels high gives 4, so the triangle reaches 4 pixels above and below the
    // centre.
    const int half = std::max(2, (r.bottom - r.top) / 4);
    POINT pts[3];
    if (left) {
      pts[0] = POINT{cx - half / 2 - 1, cy};
      pts[1] = POINT{cx + half / 2, cy - half};
      pts[2] = POINT{cx + half / 2, cy + half};
    } else {
      pts[0] = POINT{cx + half / 2 + 1, cy};
      pts[1] = POINT{cx - half / 2, cy - half};
      pts[2] = POINT{cx - half / 2, cy + half};
    }
    HBRUSH b = CreateSolidBrush(color);
    HPEN p = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
    Polygon(dc, pts, 3);
    // The old objects go back first, because a brush or pen must not be deleted while it is
    // selected in a device context.
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(p);
  }

  void Circle(HDC dc, const RECT& r, COLORREF color) {
    HPEN p = CreatePen(PS_SOLID, 1, color);
    // The null brush leaves the inside unpainted, so the day number and selection drawn before
    // stay visible.
    HGDIOBJ op = SelectObject(dc, p), ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(p);
  }

  void Paint(HDC dc) {
    // The masks must be there before the day loop calls Bold. This sends a message to the notify
    // window in the middle of painting, so it comes before layout and selection are read.
    if (dayStateStale) RequestDayStates();
    const Layout& l = L();
    RECT client;
    GetClientRect(wnd, &client);
    Fill(dc, client, colors[MCSC_BACKGROUND]);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, Font());
    const int today = Today();
    const int lo = Multi() ? selStart : cur, hi = Multi() ? selEnd : cur;
    for (int k = 0; k < Count(); ++k) {
      const RECT b = Block(k);
      Fill(dc, b, colors[MCSC_MONTHBK]);
      const RECT title = Title(k);
      Fill(dc, title, colors[MCSC_TITLEBK]);
      RECT month, year;
      TitleText(k, month, year);
      Text(dc, MonthName(k), month, colors[MCSC_TITLETEXT], DT_LEFT | DT_TOP);
      Text(dc, YearText(k), year, colors[MCSC_TITLETEXT], DT_LEFT | DT_TOP);
      if (k == 0) Arrow(dc, PrevButton(), true, colors[MCSC_TITLETEXT]);
      if (k == l.cols - 1) Arrow(dc, NextButton(), false, colors[MCSC_TITLETEXT]);
      // Day-of-week header and the line under it.
      const int gridLeft = GridLeft(k), gridTop = GridTop(k);
      for (int c = 0; c < 7; ++c) {
        RECT r{gridLeft + c * l.cellW, title.bottom, gridLeft + (c + 1) * l.cellW, gridTop - 1};
        Text(dc, DayHeader(c), r, colors[MCSC_TITLEBK], DT_CENTER | DT_VCENTER);
      }
      Fill(dc, RECT{gridLeft, gridTop - 1, gridLeft + 7 * l.cellW, gridTop}, colors[MCSC_TEXT]);
      const int first = FirstCell(k);
      for (int row = 0; row < kRows; ++row) {
        if (l.weekW) {
          // The first Monday in the row names its ISO week, whatever day the row starts on. A row
          // starting on Sunday (6) adds (7 - 6) % 7 = 1 day, one starting on Monday adds 0.
          const int monday = first + row * 7 + (7 - Weekday(first + row * 7)) % 7;
          RECT r{gridLeft - l.weekW, Cell(k, row, 0).top, gridLeft - 1, Cell(k, row, 0).bottom};
          Text(dc, IntToStr(IsoWeek(monday)), r, colors[MCSC_TITLEBK], DT_CENTER | DT_VCENTER);
        }
        for (int col = 0; col < 7; ++col) {
          const int serial = first + row * 7 + col;
          const CellKind kind = KindOf(k, serial);
          if (kind == ckNone) continue;
          const RECT cell = Cell(k, row, col);
          // Trailing days are not highlighted even if they lie in the selected range; the
          // highlight belongs to the block of their own month.
          const bool selected = kind == ckDay && serial >= lo && serial <= hi;
          if (selected) Fill(dc, cell, colors[MCSC_TITLEBK]);
          COLORREF color = kind != ckDay || !InRange(serial) ? colors[MCSC_TRAILINGTEXT] : colors[MCSC_TEXT];
          if (selected) color = colors[MCSC_TITLETEXT];
          SelectObject(dc, Bold(serial) ? boldFont : Font());
          Text(dc, IntToStr(MonthCalDayOf(serial).wDay), cell, color, DT_CENTER | DT_VCENTER);
          SelectObject(dc, Font());
          if (serial == today && kind == ckDay && !(Style() & MCS_NOTODAYCIRCLE))
            Circle(dc, cell, RGB(255, 0, 0));
          if (focused && serial == cur && kind == ckDay) {
            RECT f{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1};
            DrawFocusRect(dc, &f);
          }
        }
      }
      if (l.weekW)
        Fill(dc, RECT{gridLeft - 1, gridTop, gridLeft, gridTop + kRows * l.cellH}, colors[MCSC_TEXT]);
    }
    if (l.todayH) {
      const RECT line = TodayLine();
      RECT text{line.left + kBlockPad, line.top, line.right, line.bottom};
      if (!(Style() & MCS_NOTODAYCIRCLE)) {
        Circle(dc, RECT{text.left, text.top + 2, text.left + kTodayMarkWidth - 4, text.bottom - 2}, RGB(255, 0, 0));
        text.left += kTodayMarkWidth;
      }
      Text(dc, TodayText(), text, colors[MCSC_TEXT], DT_LEFT | DT_VCENTER);
    }
    SelectObject(dc, oldFont);
  }

  // ---- mouse and keys ----

  void MouseDown(POINT p) {
    MCHITTESTINFO info;
    info.pt = p;
    HitTest(info);
    switch (info.uHit) {
      // Without a set delta one click turns a full page: with 3 months shown, January to March
      // becomes October to December.
      case MCHT_TITLEBTNPREV: Navigate(-(delta ? delta : Count())); return;
      case MCHT_TITLEBTNNEXT: Navigate(delta ? delta : Count()); return;
      case MCHT_TODAYLINK:
        // UserSelect compares its end with the anchor to decide what to show, so the anchor must
        // be set first. A click here starts no drag.
        anchor = Today();
        UserSelect(Today(), Today());
        return;
      case MCHT_CALENDARDATE:
      case MCHT_CALENDARDATEPREV:
      case MCHT_CALENDARDATENEXT: {
        int serial;
        if (!SerialOf(info.st, serial) || !InRange(serial)) return;
        anchor = serial;
        tracking = true;
        // The capture keeps moves and the button release coming when the pointer leaves the
        // window, so MouseUp can end the drag.
        SetCapture(wnd);
        UserSelect(serial, serial);
        return;
      }
      default: return;
    }
  }

  void MouseMove(POINT p) {
    if (!tracking) return;
    MCHITTESTINFO info;
    info.pt = p;
    HitTest(info);
    // Only days in the block of their own month move the selection; over trailing days, titles or
    // background it stays as it was.
    if (info.uHit != MCHT_CALENDARDATE) return;
    int serial;
    if (!SerialOf(info.st, serial) || !InRange(serial)) return;
    if (!Multi()) {
      UserSelect(serial, serial);
      return;
    }
    const int span = std::max(1, maxSel) - 1;
    // With a maxSel of 7 the range reaches at most 6 days to either side of the anchor. The
    // clamped day lies between the anchor and the day hit, both in the allowed range, so it needs
    // no second check.
    serial = std::clamp(serial, anchor - span, anchor + span);
    UserSelect(std::min(anchor, serial), std::max(anchor, serial));
  }

  void MouseUp() {
    if (!tracking) return;
    // Cleared before the capture is released, since the release itself brings a WM_CAPTURECHANGED.
    // A drag that lost the capture earlier has already been cleared, so no MCN_SELECT follows for
    // it.
    tracking = false;
    if (GetCapture() == wnd) ReleaseCapture();
    Notify(MCN_SELECT);
  }

  // Moves from `cur` and collapses a range to one day. Returns false for keys it does not use, and
  // those go on to DefWindowProc.
  bool Key(WPARAM key) {
    int next;
    switch (key) {
      case VK_LEFT: next = cur - 1; break;
      case VK_RIGHT: next = cur + 1; break;
      case VK_UP: next = cur - 7; break;
      case VK_DOWN: next = cur + 7; break;
      case VK_PRIOR: next = AddMonths(cur, -1); break;
      case VK_NEXT: next = AddMonths(cur, 1); break;
      // Going back by the day of the month reaches the last day of the month before, and one more
      // day is the 1st. VK_END starts from the same point: 17 February 2023 gives - 17 + 28, the
      // 28th.
      case VK_HOME: next = cur - MonthCalDayOf(cur).wDay + 1; break;
      case VK_END: {
        const SYSTEMTIME st = MonthCalDayOf(cur);
        next = cur - st.wDay + DaysInAMonth(st.wYear, st.wMonth);
        break;
      }
      default: return false;
    }
    // A step past the date range stops at its edge. If that is the current day, UserSelect sees no
    // change and sends nothing.
    next = Clamp(next);
    anchor = next;
    UserSelect(next, next);
    return true;
  }
};

Cal* StateOf(HWND wnd) { return static_cast<Cal*>(GetProp(wnd, kStateProp)); }

// Copies a SYSTEMTIME out only where the caller gave room.
void Put(LPARAM lParam, int index, const SYSTEMTIME& st) {
  if (lParam) reinterpret_cast<SYSTEMTIME*>(lParam)[index] = st;
}

LRESULT MonthCalMessage(Cal& c, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND wnd = c.wnd;
  switch (msg) {
    case WM_PAINT: {
      // A device context in wParam is painted into as it is.
      if (wParam) {
        c.Paint(reinterpret_cast<HDC>(wParam));
        return 0;
      }
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      c.Paint(dc);
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      c.Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    // Paint fills the whole client area itself, so erasing beforehand would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
    case WM_STYLECHANGED:
      // Size and style decide how many months fit and whether trailing days appear, so the
      // geometry and the day states are both out of date.
      c.layoutValid = false;
      c.dayStateStale = true;
      c.Invalidate();
      return 0;
    case WM_SETFONT:
      c.SelectFont(reinterpret_cast<HFONT>(wParam));
      if (lParam) c.Invalidate();
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(c.font);
    // Makes a dialog pass the arrow keys to the calendar instead of using them to move the focus.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      c.focused = msg == WM_SETFOCUS;
      c.Invalidate();
      return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick clicks comes as a double click. It
    // counts as a normal press, so that fast clicking on a scroll button turns a page each time.
    case WM_LBUTTONDBLCLK: c.MouseDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_MOUSEMOVE: c.MouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_LBUTTONUP: c.MouseUp(); return 0;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      c.tracking = false;
      return 0;
    case WM_KEYDOWN:
      if (c.Key(wParam)) return 0;
      break;

    case MCM_GETCURSEL:
      Put(lParam, 0, MonthCalDayOf(c.cur));
      return TRUE;
    case MCM_SETCURSEL: {
      int serial;
      if (!lParam || !SerialOf(*reinterpret_cast<const SYSTEMTIME*>(lParam), serial) || !c.InRange(serial))
        return FALSE;
      if (c.Multi()) return FALSE;
      c.Select(serial, serial);
      c.EnsureVisible(serial);
      return TRUE;
    }
    case MCM_GETMAXSELCOUNT: return c.maxSel;
    case MCM_SETMAXSELCOUNT:
      if (!c.Multi() || static_cast<int>(wParam) < 1) return FALSE;
      c.maxSel = static_cast<int>(wParam);
      return TRUE;
    case MCM_GETSELRANGE:
      if (!c.Multi()) return FALSE;
      Put(lParam, 0, MonthCalDayOf(c.selStart));
      Put(lParam, 1, MonthCalDayOf(c.selEnd));
      return TRUE;
    case MCM_SETSELRANGE: {
      if (!c.Multi() || !lParam) return FALSE;
      const auto* st = reinterpret_cast<const SYSTEMTIME*>(lParam);
      int a, b;
      if (!SerialOf(st[0], a) || !SerialOf(st[1], b)) return FALSE;
      if (a > b) std::swap(a, b);
      // Both ends count: with a limit of 7, the 3rd to the 9th is accepted (9 - 3 + 1 = 7) and the
      // 3rd to the 10th is refused.
      if (b - a + 1 > c.maxSel || !c.InRange(a) || !c.InRange(b)) return FALSE;
      c.Select(a, b);
      c.EnsureVisible(a);
      return TRUE;
    }
    case MCM_GETMONTHRANGE: {
      int first = c.firstMonth, count = c.Count();
      // GMR_DAYSTATE includes the partly visible months, the same set for which MCN_GETDAYSTATE
      // asks; otherwise only whole months count.
      if (wParam == GMR_DAYSTATE) c.ShownMonths(first, count);
      const int last = first + count - 1;
      Put(lParam, 0, MonthCalDayOf(Serial(YearOf(first), MonthOf(first), 1)));
      Put(lParam, 1, MonthCalDayOf(Serial(YearOf(last), MonthOf(last), DaysInAMonth(YearOf(last), MonthOf(last)))));
      return count;
    }
    case MCM_SETDAYSTATE: {
      const int count = std::min(static_cast<int>(wParam), kMonthCalMaxDayStates);
      if (!lParam || count <= 0) return FALSE;
      int first, shown;
      c.ShownMonths(first, shown);
      const auto* masks = reinterpret_cast<const DWORD*>(lParam);
      // The first mask is taken for the first visible month, partly visible ones included, so the
      // caller has to number them as MCM_GETMONTHRANGE with GMR_DAYSTATE does.
      c.dayStateFirst = first;
      c.dayStates.assign(masks, masks + count);
      c.dayStateStale = false;
      c.Invalidate();
      return TRUE;
    }
    case MCM_GETMINREQRECT: {
      if (!lParam) return FALSE;
      const Layout& l = c.L();
      RECT window, client;
      GetWindowRect(wnd, &window);
      GetClientRect(wnd, &client);
      // The client rectangle starts at 0, so its right and bottom are its size, and the difference
      // is what borders take. The result is the whole window needed for one month and, if present,
      // the today line.
      const int frameW = (window.right - window.left) - client.right;
      const int frameH = (window.bottom - window.top) - client.bottom;
      *reinterpret_cast<RECT*>(lParam) = RECT{0, 0, l.blockW + frameW, l.blockH + l.todayH + frameH};
      return TRUE;
    }
    case MCM_SETCOLOR: {
      if (wParam > MCSC_TRAILINGTEXT) return static_cast<LRESULT>(-1);
      const COLORREF old = c.colors[wParam];
      c.colors[wParam] = static_cast<COLORREF>(lParam);
      c.Invalidate();
      return old;
    }
    case MCM_GETCOLOR: return wParam > MCSC_TRAILINGTEXT ? static_cast<LRESULT>(-1) : c.colors[wParam];
    case MCM_SETTODAY: {
      int serial;
      // A null pointer or an invalid date goes back to following the clock.
      c.todaySet = lParam && SerialOf(*reinterpret_cast<const SYSTEMTIME*>(lParam), serial);
      if (c.todaySet) c.today = serial;
      c.Invalidate();
      return 0;
    }
    case MCM_GETTODAY:
      Put(lParam, 0, MonthCalDayOf(c.Today()));
      return TRUE;
    case MCM_HITTEST: {
      auto* info = reinterpret_cast<MCHITTESTINFO*>(lParam);
      // Checked before HitTest writes anything, because a smaller structure would not have room
      // for the fields.
      if (!info || info->cbSize < sizeof(MCHITTESTINFO)) return -1;
      c.HitTest(*info);
      return info->uHit;
    }
    case MCM_SETFIRSTDAYOFWEEK: {
      const LRESULT old = MAKELONG(static_cast<WORD>(c.FirstDow()), c.firstDow >= 0 ? 1 : 0);
      const int day = static_cast<int>(lParam);
      // Any value outside 0 (Monday) to 6 (Sunday) returns to the locale's first day. The high
      // word of the result tells whether a set day was in force, the low word which day it was.
      c.firstDow = day >= 0 && day <= 6 ? day : -1;
      c.layoutValid = false;
      // Moving the week start can add or remove leading days. A month that starts on Monday has
      // none in Monday weeks but one in Sunday weeks, so a further month needs a mask.
      c.dayStateStale = true;
      c.Invalidate();
      return old;
    }
    case MCM_GETFIRSTDAYOFWEEK: return MAKELONG(static_cast<WORD>(c.FirstDow()), c.firstDow >= 0 ? 1 : 0);
    case MCM_GETRANGE: {
      DWORD flags = 0;
      if (c.hasMin) {
        flags |= GDTR_MIN;
        Put(lParam, 0, MonthCalDayOf(c.minDay));
      }
      if (c.hasMax) {
        flags |= GDTR_MAX;
        Put(lParam, 1, MonthCalDayOf(c.maxDay));
      }
      return flags;
    }
    case MCM_SETRANGE: {
      const auto* st = reinterpret_cast<const SYSTEMTIME*>(lParam);
      int lo = 0, hi = 0;
      const bool min = (wParam & GDTR_MIN) && st && SerialOf(st[0], lo);
      const bool max = (wParam & GDTR_MAX) && st && SerialOf(st[1], hi);
      // Refused before any field changes, so the old range stays whole. A limit whose flag is not
      // given, or whose date cannot be encoded, is dropped below.
      if (min && max && lo > hi) return FALSE;
      c.hasMin = min;
      c.minDay = lo;
      c.hasMax = max;
      c.maxDay = hi;
      // The selection stays inside the range.
      const int a = c.Clamp(c.selStart), b = c.Clamp(c.selEnd);
      c.Select(a, c.Multi() ? b : a);
      c.Invalidate();
      return TRUE;
    }
    case MCM_GETMONTHDELTA: return c.delta ? c.delta : c.Count();
    case MCM_SETMONTHDELTA: {
      const int old = c.delta;
      c.delta = static_cast<int>(wParam);
      return old;
    }
    case MCM_GETCURRENTVIEW: return MCMV_MONTH;
    case MCM_GETCALENDARCOUNT: return c.Count();
    default: break;
  }
  return DefWindowProc(wnd, msg, wParam, lParam);
}

// Creates the state in WM_NCCREATE, hands later messages to MonthCalMessage and frees the state in
// WM_NCDESTROY. Messages that come before or after that have no state and go to DefWindowProc.
LRESULT MonthCalProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* c = new Cal;
    c->wnd = wnd;
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    // Notifications go to the window that created the calendar, also when it
    // is later given another parent.
    c->notify = cs ? cs->hwndParent : nullptr;
    c->id = static_cast<UINT_PTR>(GetWindowLong(wnd, GWL_ID));
    for (int i = 0; i < 6; ++i) c->colors[static_cast<std::size_t>(i)] = DefaultColor(i);
    c->measure = CreateCompatibleDC(nullptr);
    c->localeDow = LocaleFirstDayOfWeek();
    // Needs the measuring context made just above. With no font it chooses the stock font and
    // already makes its bold variant, so Paint has both even if WM_SETFONT does not come.
    c->SelectFont(nullptr);
    c->cur = c->selStart = c->selEnd = static_cast<int>(Date());
    SetProp(wnd, kStateProp, c);
    c->firstMonth = IndexOfSerial(c->cur);
    return DefWindowProc(wnd, msg, wParam, lParam);
  }
  Cal* c = StateOf(wnd);
  if (!c) return DefWindowProc(wnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // The property goes first, so that a message arriving from here on no longer finds the state
    // that is about to be deleted.
    RemoveProp(wnd, kStateProp);
    if (c->boldFont) DeleteObject(c->boldFont);
    DeleteDC(c->measure);
    delete c;
    return DefWindowProc(wnd, msg, wParam, lParam);
  }
  return MonthCalMessage(*c, msg, wParam, lParam);
}

}  // namespace

int LocaleFirstDayOfWeek() {
  // glibc names the first day as a place (1 = the first) in the week that
  // starts on the date week-1stday (a Sunday, 1997-11-30, in most locales).
  // Without a locale of the user's, the system's German Monday.
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (!loc) return 0;
  const char* name = nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), loc);
  int result = 0;
  if (name && std::strcmp(name, "C") != 0 && std::strcmp(name, "POSIX") != 0 && std::strncmp(name, "C.", 2) != 0) {
    // The item points to a byte that holds the number itself, not a digit character.
    const int first = static_cast<unsigned char>(*nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, loc));
    // For this item glibc returns the date as a number in place of the pointer, so the pointer
    // value is converted and must not be dereferenced.
    const auto base = static_cast<long>(reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_TIME_WEEK_1STDAY, loc)));
    const int baseDow = base == 19971201 ? 0 : 6;  // 0 Monday, 6 Sunday
    // A week based on Sunday whose first day is 2 gives (6 + 2 - 1) % 7 = 0, Monday; a first day
    // of 1 gives 6, Sunday. Based on Monday, 1 gives 0.
    result = (baseDow + first - 1) % 7;
  }
  // Comes after the last use of `name`, which belongs to the locale object.
  freelocale(loc);
  return result;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (!init) return FALSE;
  if ((init->dwICC & ICC_TREEVIEW_CLASSES) && !orv::detail::RegisterTreeViewClass()) return FALSE;
  if (!(init->dwICC & ICC_DATE_CLASSES)) return TRUE;
  WNDCLASS existing;
  // A repeated call finds the class registered and succeeds without registering it twice.
  if (GetClassInfo(nullptr, MONTHCAL_CLASS, &existing)) return TRUE;
  WNDCLASS wc;
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = &MonthCalProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = MONTHCAL_CLASS;
  return RegisterClass(&wc) != 0;
}

SYSTEMTIME MonthCalDayOf(double date) {
  SYSTEMTIME st;
  WORD y, m, d;
  DecodeDate(date, y, m, d);
  st.wYear = y;
  st.wMonth = m;
  st.wDay = d;
  // DayOfWeek counts Sunday as 1, SYSTEMTIME counts it as 0.
  st.wDayOfWeek = static_cast<WORD>(DayOfWeek(date) - 1);
  return st;
}
