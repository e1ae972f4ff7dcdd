// The month calendar control, its colours, its year-menu layout and its
// year and month menus.
#include "keyflow/edits/kfmonthcalendar.h"

#include <algorithm>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFPropAccess.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace {

constexpr int kColorCount = 6;
constexpr int kInitialWidth = 155;
constexpr int kDefaultStartYear = 2000;
// The year menu with its edit entry moves left by the entry's text width and this much of an inch.
constexpr int kEditYearShiftPer96 = 45;

// The day-state masks handed to the windows of all calendars.
DWORD gDayStates[kMonthCalMaxDayStates];

// Cuts towards zero, which is right for dates before day zero as well: 45000.75 gives 45000 and
// -1.25 gives -1, because the fraction of a negative TDateTime counts the time of day away from
// zero.
TDateTime Day(TDateTime value) { return static_cast<double>(static_cast<long long>(value)); }

// Reports an impossible date by returning false instead of raising, since hit tests and
// notifications may carry a SYSTEMTIME that holds no date. Use value just after a true result.
bool TryDateOf(const SYSTEMTIME& st, TDateTime& value) { return TryEncodeDate(st.wYear, st.wMonth, st.wDay, value); }

// A date with its day cut to the month's length.
TDateTime CutDate(int year, int month, int day) {
  // Moving from 31 January to February 2023 gives the 28th, and 29 February 2024 moved to 2025
  // gives the 28th too. The year must be one EncodeDate accepts, 1 to 9999.
  return EncodeDate(year, month, std::min(day, DaysInAMonth(year, month)));
}

// (year, month, day) triples compare as dates do.
struct Ymd {
  // The order of the members is the order of comparison, so the year has to stay first.
  // YearMenuClick sets y to 0 on both sides to compare month and day alone.
  int y = 0, m = 0, d = 0;
  auto operator<=>(const Ymd&) const = default;
};
Ymd YmdOf(TDateTime value) {
  WORD y, m, d;
  DecodeDate(value, y, m, d);
  return Ymd{y, m, d};
}

// A quick sieve for hit tests. It leaves the month and the length of the month to TryDateOf, which
// has to follow it.
bool InDateBounds(const SYSTEMTIME& st) { return st.wYear <= 9999 && st.wDay >= 1 && st.wDay <= 31; }

}  // namespace

// ---- TkfDateTimeColors -------------------------------------------------------------------

ORV_CLASS_IMPL_PUBLISHED(TkfDateTimeColors, TPersistent) {
  // The back colour, index 0, is not among the published properties, just as Assign passes over
  // it.
  p.Int("TextColor", &TkfDateTimeColors::GetTextColor, &TkfDateTimeColors::SetTextColor, clWindowText,
        TypeInfoOf<TColor>())
      .Int("TitleBackColor", &TkfDateTimeColors::GetTitleBackColor, &TkfDateTimeColors::SetTitleBackColor,
           clActiveCaption, TypeInfoOf<TColor>())
      .Int("TitleTextColor", &TkfDateTimeColors::GetTitleTextColor, &TkfDateTimeColors::SetTitleTextColor, clWhite,
           TypeInfoOf<TColor>())
      .Int("MonthBackColor", &TkfDateTimeColors::GetMonthBackColor, &TkfDateTimeColors::SetMonthBackColor, clWhite,
           TypeInfoOf<TColor>())
      .Int("TrailingTextColor", &TkfDateTimeColors::GetTrailingTextColor, &TkfDateTimeColors::SetTrailingTextColor,
           clInactiveCaptionText, TypeInfoOf<TColor>());
}

TkfDateTimeColors::TkfDateTimeColors(TComponent* AOwner) : Owner(AOwner) {}

TColor* TkfDateTimeColors::Field(int Index) {
  // The order is that of the colour numbers the window knows, because SetColor sends the index on
  // as it is with MCM_SETCOLOR. GetColor holds the same order and must change along with this one.
  TColor* fields[kColorCount] = {&FBackColor,      &FTextColor,      &FTitleBackColor,
                                 &FTitleTextColor, &FMonthBackColor, &FTrailingTextColor};
  return Index >= 0 && Index < kColorCount ? fields[Index] : nullptr;
}

TColor TkfDateTimeColors::GetColor(int Index) const {
  const TColor colors[kColorCount] = {FBackColor,      FTextColor,      FTitleBackColor,
                                      FTitleTextColor, FMonthBackColor, FTrailingTextColor};
  return Index >= 0 && Index < kColorCount ? colors[Index] : clNone;
}

// An index outside 0 to 5 is ignored. The window gets a plain RGB value, while the field keeps the
// colour as given, so a system colour is resolved anew whenever ApplyColors runs.
void TkfDateTimeColors::SetColor(int Index, TColor Value) {
  TColor* field = Field(Index);
  if (!field) return;
  if (auto* cal = dynamic_cast<TkfMonthCalendar*>(Owner))
    SendMessage(cal->GetHandle(), MCM_SETCOLOR, static_cast<WPARAM>(Index), static_cast<LPARAM>(ColorToRGB(Value)));
  *field = Value;
}

// Sends the stored colours again. CreateWnd needs this because a new window starts with colours of
// its own.
void TkfDateTimeColors::ApplyColors() {
  for (int i = 0; i < kColorCount; ++i) SetColor(i, *Field(i));
}

void TkfDateTimeColors::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TkfDateTimeColors*>(Source)) {
    // Starts at 1, so the target keeps its back colour. The fields are written without a message;
    // a window learns the new values through ApplyColors.
    for (int i = 1; i < kColorCount; ++i) *Field(i) = other->GetColor(i);
    return;
  }
  AssignError(Source);
}

// ---- TkfPopupYearOptions ---------------------------------------------------------------------

ORV_CLASS_IMPL_PUBLISHED(TkfPopupYearOptions, TPersistent) {
  p.Int("YearsPerColumn", &TkfPopupYearOptions::GetYearsPerColumn, &TkfPopupYearOptions::SetYearsPerColumn, 10)
      .Int("NumberColumns", &TkfPopupYearOptions::GetNumberColumns, &TkfPopupYearOptions::SetNumberColumns, 2)
      .Int("StartYear", &TkfPopupYearOptions::GetStartYear, &TkfPopupYearOptions::SetStartYear, kDefaultStartYear)
      .Bool("ShowEditYear", &TkfPopupYearOptions::GetShowEditYear, &TkfPopupYearOptions::SetShowEditYear, false);
}

// The default year doubles as "not set". A start year of 1990 is returned as it is, while 2000
// gives way to PopupYearStart of the international settings when there are any. At design time the
// stored value is shown.
int TkfPopupYearOptions::GetStartYear() const {
  const bool designing = FCalendar && FCalendar->ComponentState().Contains(csDesigning);
  if (designing || FStartYear != kDefaultStartYear) return FStartYear;
  return kfGlobalIntl() ? kfGlobalIntl()->GetMonthCalendar()->PopupYearStart : FStartYear;
}

void TkfPopupYearOptions::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TkfPopupYearOptions*>(Source)) {
    FYearsPerColumn = other->FYearsPerColumn;
    FNumberColumns = other->FNumberColumns;
    // Takes the year in effect, not the raw field, so a source that follows the international
    // settings hands over the year they give at this moment.
    FStartYear = other->GetStartYear();
    FShowEditYear = other->FShowEditYear;
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TCalendarPopupMenu ----------------------------------------------------------------------

ORV_COMPONENT_IMPL(TCalendarPopupMenu, TPopupMenu)

void TCalendarPopupMenu::Popup(int X, int Y) {
  // Stays true while the inherited call runs, that is, as long as the menu is open. The mouse code
  // reads it to tell a click that closes the menu from one that should open it, so an exception
  // must clear it too.
  PoppedUp = true;
  try {
    TPopupMenu::Popup(X, Y);
  } catch (...) {
    PoppedUp = false;
    throw;
  }
  PoppedUp = false;
}

// ---- probes ---------------------------------------------------------------------------------

bool kfComCtl471OrLater() {
  if (kfUseVistaCommonControls()) return true;
  const DWORD version = kfGetComCtlVersion();
  if (version == 0) return true;  // the version cannot be read
  // The version holds the major number in the upper 16 bits: 4.71 is 0x00040047 and passes, 4.70
  // does not, and 5.0 passes whatever its minor number.
  const DWORD major = version >> 16, minor = version & 0xFFFF;
  return (major == 4 && minor > 70) || major >= 5;
}

// ---- TkfMonthCalendar ---------------------------------------------------------------------------

ORV_ENUM_TYPEINFO(TkfMonthOption, u"mdoDayState", u"mdoWeekNumbers", u"mdoNoToday", u"mdoNoTodayCircle",
                  u"mdoMultiSelect", u"mdoNoTrailingDates", u"mdoShortDaysOfWeek", u"mdoNoSelChangeOnNav")
ORV_SET_TYPEINFO(TkfMonthOptions, TkfMonthOption)
ORV_ENUM_TYPEINFO(TkfCalDayOfWeek, u"kfdowMonday", u"kfdowTuesday", u"kfdowWednesday", u"kfdowThursday",
                  u"kfdowFriday", u"kfdowSaturday", u"kfdowSunday", u"kfdowLocaleDefault")

ORV_COMPONENT_IMPL_PUBLISHED(TkfMonthCalendar, TWinControl) {
  // Form data holds the day: the time of day is the moment the calendar was
  // made, and the day is all that setting Date changes.
  p.Float(
       "Date", [](TkfMonthCalendar* c) { return Day(c->GetDate()); }, &TkfMonthCalendar::SetDate,
       TypeInfoDateTime())
      // The calendar starts on the day it is made: every day is written, day zero too.
      .Stored([](const TObject*) { return true; })
      .Float("MaxDate", &TkfMonthCalendar::GetMaxDate, &TkfMonthCalendar::SetMaxDate, TypeInfoDateTime())
      .Float("MinDate", &TkfMonthCalendar::GetMinDate, &TkfMonthCalendar::SetMinDate, TypeInfoDateTime())
      .Set("Options", &TkfMonthCalendar::GetOptions, &TkfMonthCalendar::SetOptions, TkfMonthOptions{mdoDayState})
      .Int("MaxSelectCount", &TkfMonthCalendar::GetMaxSelectCount, &TkfMonthCalendar::SetMaxSelectCount, 31)
      .Enum("FirstDayOfWeek", &TkfMonthCalendar::GetFirstDayOfWeek, &TkfMonthCalendar::SetFirstDayOfWeek,
            kfdowLocaleDefault)
      .Object("CalColors", &TkfMonthCalendar::GetCalColors, &TkfMonthCalendar::SetCalColors)
      .Object("PopupYearOptions", &TkfMonthCalendar::GetPopupYearOptions, &TkfMonthCalendar::SetPopupYearOptions)
      .Enum("BorderStyle", &TkfMonthCalendar::GetBorderStyle, &TkfMonthCalendar::SetBorderStyle, bsNone)
      .Event("OnChange", &TkfMonthCalendar::OnChange)
      .Event("OnCalcBoldDay", &TkfMonthCalendar::OnCalcBoldDay)
      .Bool("ParentColor", &TkfMonthCalendar::GetParentColor, &TkfMonthCalendar::SetParentColor, false)
      .Bool("TabStop", &TkfMonthCalendar::GetTabStop, &TkfMonthCalendar::SetTabStop, true);
}
// Form data creates it by its class name.
ORV_UNIT(TkfMonthCalendarClass, UnitLevel::KeyflowEdits, 5, [] { RegisterClass(TkfMonthCalendar::StaticClass()); },
         [] { UnRegisterClass(TkfMonthCalendar::StaticClass()); });

TkfMonthCalendar::TkfMonthCalendar(TComponent* AOwner) : TWinControl(AOwner) {
  // The month calendar's window class has to be registered before CreateParams can build on it.
  INITCOMMONCONTROLSEX icc;
  icc.dwICC = ICC_DATE_CLASSES;
  InitCommonControlsEx(&icc);
  FCalColors = new TkfDateTimeColors(this);
  FPopupYearOptions = std::make_unique<TkfPopupYearOptions>(this);
  FDummyList = std::make_unique<TList>();
  FControlStyle = TControlStyle{csClickEvents, csOpaque, csDoubleClicks, csFixedHeight};
  SetTabStop(true);
  FParentColor = false;
  FColor = clWindow;
  FWidth = kInitialWidth;
  // The time of day of this moment stays in FDateTime, and SetDate carries it over to other days.
  FDateTime = Now();
  FMonthPopupMenu = new TCalendarPopupMenu(this);
  // Automatic hotkeys would put ampersands into the captions, and MonthMenuClick finds the month
  // by comparing the caption with the month's name. The year menu turns them off as well, since
  // its captions are read back as numbers.
  FMonthPopupMenu->SetAutoHotkeys(maManual);
  FMonthPopupMenu->SetAlignment(paRight);
  for (int m = 1; m <= 12; ++m) {
    auto* item = new TMenuItem(FMonthPopupMenu);
    item->SetCaption(FormatSettings.LongMonthNames[m]);
    item->OnClick = [this](TObject* sender) { MonthMenuClick(sender); };
    FMonthPopupMenu->GetItems()->Add(item);
  }
}

TkfMonthCalendar::~TkfMonthCalendar() {
  // The window goes first, while the colours and menus that its messages may reach are still
  // there. The colours are deleted just when this calendar is their owner.
  DestroyHandle();
  if (FCalColors && FCalColors->Owner == this) delete FCalColors;
  FCalColors = nullptr;
}

void TkfMonthCalendar::SetBorderStyle(TBorderStyle Value) {
  if (FBorder == Value) return;
  // The border is a window style that CreateParams sets, so the window has to be made again. The
  // same holds for the options.
  FBorder = Value;
  RecreateWnd();
}

void TkfMonthCalendar::SetOptions(TkfMonthOptions Value) {
  FOptions = Value;
  RecreateWnd();
}

void TkfMonthCalendar::Loaded() {
  TWinControl::Loaded();
  RecreateWnd();
}

// Turns the options into styles of the native month calendar. Styles that an older common controls
// library does not know are left out, so those options have no effect there.
void TkfMonthCalendar::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, MONTHCAL_CLASS);
  const bool vista = kfUseVistaCommonControls();
  if (FOptions.Contains(mdoDayState)) Params.Style |= MCS_DAYSTATE;
  if (FOptions.Contains(mdoMultiSelect)) Params.Style |= MCS_MULTISELECT;
  if (FOptions.Contains(mdoWeekNumbers)) Params.Style |= MCS_WEEKNUMBERS;
  if (FOptions.Contains(mdoNoTodayCircle)) Params.Style |= MCS_NOTODAYCIRCLE;
  if (FOptions.Contains(mdoNoToday) && kfComCtl471OrLater()) Params.Style |= MCS_NOTODAY;
  if (vista) {
    if (FOptions.Contains(mdoNoTrailingDates)) Params.Style |= MCS_NOTRAILINGDATES;
    if (FOptions.Contains(mdoShortDaysOfWeek)) Params.Style |= MCS_SHORTDAYSOFWEEK;
    if (FOptions.Contains(mdoNoSelChangeOnNav)) Params.Style |= MCS_NOSELCHANGEONNAV;
  }
  if (FBorder == bsSingle) Params.Style |= WS_BORDER;
  // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, which WndProc treats like a
  // press.
  Params.WindowClass.style = (Params.WindowClass.style & ~(CS_HREDRAW | CS_VREDRAW)) | CS_DBLCLKS;
}

void TkfMonthCalendar::CreateWnd() {
  TWinControl::CreateWnd();
  // A new window knows nothing of the fields, so all is sent again, in this order: the bounds, the
  // longest selection, then the date or range. The window refuses a range longer than its limit,
  // so the limit must come first.
  SetControlRange(FMaxDate, FMinDate);
  if (MultiSelect()) {
    SendMessage(FHandle, MCM_SETMAXSELCOUNT, static_cast<WPARAM>(FMaxSelectCount), 0);
    if (FStartDate != 0 && FEndDate != 0) SetSelectionRange(FStartDate, FEndDate);
    else SetDateTime(FDateTime);
  } else {
    SetDateTime(FDateTime);
  }
  FCalColors->ApplyColors();
  SetFirstDayOfWeek(FFirstDayOfWeek);
  AdjustMinSize();
}

void TkfMonthCalendar::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // The window needs room for one month and the today line.
  if (FHandle) {
    // The rectangle starts at zero, so right and bottom are the least width and height. Smaller
    // requests are raised to them; before there is a window, sizes pass unchanged and CreateWnd
    // corrects them through AdjustMinSize.
    RECT min;
    if (SendMessage(FHandle, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&min))) {
      AWidth = std::max<int>(AWidth, min.right);
      AHeight = std::max<int>(AHeight, min.bottom);
    }
  }
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TkfMonthCalendar::AdjustMinSize() {
  RECT min;
  if (!FHandle || !SendMessage(FHandle, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&min))) return;
  // Grows the control where the window needs more room and does not shrink it.
  SetBounds(FLeft, FTop, std::max<int>(FWidth, min.right), std::max<int>(FHeight, min.bottom));
}

void TkfMonthCalendar::SetFirstDayOfWeek(TkfCalDayOfWeek Value) {
  // The enumeration runs from Monday as 0 to Sunday as 6, which is how the message counts days, so
  // a cast is enough. The field keeps kfdowLocaleDefault itself, so the locale is asked again for
  // the next window.
  const int day = Value == kfdowLocaleDefault ? LocaleFirstDayOfWeek() : static_cast<int>(Value);
  SendMessage(GetHandle(), MCM_SETFIRSTDAYOFWEEK, 0, day);
  FFirstDayOfWeek = Value;
}

void TkfMonthCalendar::SetMaxSelectCount(int Value) {
  if (FMaxSelectCount == Value) return;
  FMaxSelectCount = Value;
  // Without a window the value waits in the field until CreateWnd sends it.
  if (FHandle) SendMessage(FHandle, MCM_SETMAXSELCOUNT, static_cast<WPARAM>(Value), 0);
}

void TkfMonthCalendar::SetControlRange(TDateTime Max, TDateTime Min) {
  if (!FHandle || (Max == 0 && Min == 0)) return;
  // The array wants the minimum first, while the parameters come maximum first. A bound of 0 means
  // none; its flag stays unset, which tells the window to disregard that entry.
  SYSTEMTIME range[2]{};
  DWORD flags = 0;
  if (Min != 0) {
    flags |= GDTR_MIN;
    range[0] = MonthCalDayOf(Min);
  }
  if (Max != 0) {
    flags |= GDTR_MAX;
    range[1] = MonthCalDayOf(Max);
  }
  SendMessage(FHandle, MCM_SETRANGE, flags, reinterpret_cast<LPARAM>(range));
}

void TkfMonthCalendar::RaiseMax() { throw EDateTimeError(Format(SDateTimeMax, {DateToStr(FMaxDate)})); }
void TkfMonthCalendar::RaiseMin() { throw EDateTimeError(Format(SDateTimeMin, {DateToStr(FMinDate)})); }

void TkfMonthCalendar::SetMaxDate(TDateTime Value) {
  // Bounds are compared by day, so a maximum at 08:00 and a minimum at 17:00 of the same day go
  // together. The check comes before the window or the field is touched, so a refused value
  // changes nothing.
  if (Value != 0 && FMinDate != 0 && Day(Value) < Day(FMinDate)) RaiseMin();
  if (Value == FMaxDate) return;
  SetControlRange(Value, FMinDate);
  FMaxDate = Value;
}

void TkfMonthCalendar::SetMinDate(TDateTime Value) {
  // A minimum above the maximum names the maximum it passes.
  if (FMaxDate != 0 && Day(Value) > Day(FMaxDate)) RaiseMax();
  if (Value == FMinDate) return;
  SetControlRange(FMaxDate, Value);
  FMinDate = Value;
}

bool TkfMonthCalendar::SetControlDate(TDateTime D) {
  // A calendar with multiple selection does not take MCM_SETCURSEL, so one day is sent as a range
  // from D to D. The result says whether the window took the date.
  if (MultiSelect()) return SetSelectionRange(D, D);
  const SYSTEMTIME st = MonthCalDayOf(D);
  return SendMessage(GetHandle(), MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&st)) != 0;
}

bool TkfMonthCalendar::SetSelectionRange(TDateTime Start, TDateTime End) {
  if (!MultiSelect()) return false;
  const SYSTEMTIME range[2]{MonthCalDayOf(Start), MonthCalDayOf(End)};
  const bool ok = SendMessage(GetHandle(), MCM_SETSELRANGE, 0, reinterpret_cast<LPARAM>(range)) != 0;
  // The fields hold whole days in rising order whichever way round the arguments came: a start of
  // 9 and an end of 5 are kept as 5 and 9.
  FStartDate = std::min(Day(Start), Day(End));
  FEndDate = std::max(Day(Start), Day(End));
  return ok;
}

// Moves a date beyond the bounds to the nearer bound instead of raising, which callers such as
// SetTime rely on. SetDate checks the bounds first because it wants an exception.
void TkfMonthCalendar::SetDateTime(TDateTime Value) {
  if (FMaxDate != 0 && Day(Value) > Day(FMaxDate)) Value = FMaxDate;
  else if (FMinDate != 0 && Day(Value) < Day(FMinDate)) Value = FMinDate;
  else if (FMinDate == 0 && Day(Value) < 0) Value = 1;  // before 1899-12-30: 1899-12-31
  if (MultiSelect()) {
    FStartDate = Value;
    FEndDate = Value;
  }
  // The window has the last word: when it refuses the date, FDateTime keeps the old one.
  if (SetControlDate(Value)) FDateTime = Value;
}

void TkfMonthCalendar::SetDate(TDateTime Value) {
  if (Day(Value) == Day(FDateTime)) return;
  // Joins the new day to the present time of day: with FDateTime at 45000.75, a Value of 45010.2
  // gives 45010.75. A Value on the current day has returned already, so this method cannot change
  // the time.
  const TDateTime value = ComposeDateTime(Day(Value), FDateTime - Day(FDateTime));
  if (value == 0) {
    Invalidate();
    return;
  }
  const TDateTime old = FDateTime;
  try {
    if (FMaxDate != 0 && Day(value) > Day(FMaxDate)) RaiseMax();
    if (FMinDate != 0 && Day(value) < Day(FMinDate)) RaiseMin();
    SetDateTime(value);
  } catch (...) {
    // Puts the old date back into the window and the selection before the exception goes on, so
    // the caller finds the calendar as it was.
    SetDateTime(old);
    throw;
  }
}

void TkfMonthCalendar::SetTime(TDateTime Value) {
  const TDateTime time = Value - Day(Value);
  if (time == FDateTime - Day(FDateTime)) return;
  // Keeps the day and replaces the fraction: 45000.75 with a Value of 0.5 becomes 45000.5, which
  // is noon.
  const TDateTime value = Day(FDateTime) + time;
  if (value == 0) Invalidate();
  else SetDateTime(value);
}

void TkfMonthCalendar::SetStartDate(TDateTime Value) {
  if (Value == 0) {
    Invalidate();
    return;
  }
  if (FMaxDate != 0 && Day(Value) > Day(FMaxDate)) {
    // The bound is stored before the exception is raised, so after a refused value the start
    // stands at the bound. SetEndDate does the same for the end.
    FStartDate = FMaxDate;
    RaiseMax();
  }
  if (FMinDate != 0 && Day(Value) < Day(FMinDate)) {
    FStartDate = FMinDate;
    RaiseMin();
  }
  FStartDate = Value;
  // A start after the end goes through SetSelectionRange, which puts the two in order: with an end
  // of 5, a start of 9 gives the range 5 to 9.
  if (FEndDate != 0 && Value > FEndDate) SetSelectionRange(Value, FEndDate);
}

void TkfMonthCalendar::SetEndDate(TDateTime Value) {
  if (Value == 0) {
    Invalidate();
    return;
  }
  if (FMaxDate != 0 && Day(Value) > Day(FMaxDate)) {
    FEndDate = FMaxDate;
    RaiseMax();
  }
  if (FMinDate != 0 && Day(Value) < Day(FMinDate)) {
    FEndDate = FMinDate;
    RaiseMin();
  }
  FEndDate = Value;
  if (FStartDate != 0 && Value > FStartDate) SetSelectionRange(FStartDate, Value);
}

bool TkfMonthCalendar::IsPopupYearMonthShowing() const {
  auto shown = [](TPopupMenu* menu) {
    // The year menu is made when it is first opened; the cast of a null pointer gives null, which
    // counts as not shown.
    auto* m = dynamic_cast<TCalendarPopupMenu*>(menu);
    return m && m->isPoppedUp();
  };
  return shown(FYearPopupMenu) || shown(FMonthPopupMenu);
}

void TkfMonthCalendar::FocusCalendar() {
  // SetFocus raises for a control that cannot take the focus, hence the test.
  if (GetVisible() && CanFocus()) SetFocus();
}

void TkfMonthCalendar::Change() {
  if (OnChange) OnChange(this);
}

MCHITTESTINFO TkfMonthCalendar::HitTest(int X, int Y) {
  MCHITTESTINFO info;
  info.pt = POINT{X, Y};
  if (FHandle) SendMessage(FHandle, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

// ---- messages ---------------------------------------------------------------------------------

void TkfMonthCalendar::WndProc(TMessage& M) {
  // When the calendar is shown or hidden, the memory of a menu just closed is dropped, so the next
  // click on a title opens its menu.
  if (M.Msg == CM_SHOWINGCHANGED) {
    FAfterYearPopup = false;
    FAfterMonthPopup = false;
  }
  if (ComponentState().Contains(csDesigning) || !GetVisible()) {
    TWinControl::WndProc(M);
    return;
  }
  // Hits without a valid date are not outside. With no minimum, FMinDate is 0, so days before day
  // zero, 1899-12-30, do count as outside. The decoded date has no time of day, so it is compared
  // with the day of each bound.
  auto outside = [this](const SYSTEMTIME& st) {
    TDateTime d;
    if (!InDateBounds(st) || !TryDateOf(st, d)) return false;
    return (FMaxDate != 0 && d > Day(FMaxDate)) || d < Day(FMinDate);
  };
  switch (M.Msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      // Moves and releases over a date outside the bounds stop here. MouseUp is then called by
      // hand, so OnMouseUp still fires and the change flag of a drag is dealt with.
      const MCHITTESTINFO hit = HitTest(GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam));
      if (outside(hit.st)) {
        // Dates outside the bounds never reach the window.
        if (M.Msg == WM_LBUTTONUP)
          MouseUp(mbLeft, KeysToShiftState(static_cast<WORD>(M.WParam)), hit.pt.x, hit.pt.y);
        M.Result = 1;
        return;
      }
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      auto up = [](TPopupMenu* menu) {
        auto* m = dynamic_cast<TCalendarPopupMenu*>(menu);
        return m && m->isPoppedUp();
      };
      // Noted at the moment of the press, because MouseDown needs to know whether a menu was still
      // open when the button went down.
      FYearPopupShowing = up(FYearPopupMenu);
      FMonthPopupShowing = up(FMonthPopupMenu);
      const MCHITTESTINFO hit = HitTest(GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam));
      // The titles are kept from the window, which would answer them with its own month menu and
      // year editor. MouseDown opens the menus of this class, and for a date outside the bounds it
      // selects the bound.
      if (hit.uHit == MCHT_TITLEMONTH || hit.uHit == MCHT_TITLEYEAR || outside(hit.st)) {
        MouseDown(mbLeft, KeysToShiftState(static_cast<WORD>(M.WParam)), hit.pt.x, hit.pt.y);
        M.Result = 0;
        return;
      }
      if (hit.st.wYear > 9999) return;
      break;
    }
    default: break;
  }
  TWinControl::WndProc(M);
}

void TkfMonthCalendar::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case CN_NOTIFY: CNNotify(M); return;
    case CM_FONTCHANGED:
      TWinControl::Dispatch(M);
      if (FHandle) {
        // The native window holds its own font, so it is told after the inherited handling. The
        // size comes last, because the room the window needs depends on the font.
        SendMessage(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()->GetHandle()), TRUE);
        AdjustMinSize();
      }
      return;
    case CM_COLORCHANGED:
      TWinControl::Dispatch(M);
      Invalidate();
      return;
    default: TWinControl::Dispatch(M); return;
  }
}

void TkfMonthCalendar::CNNotify(TMessage& M) {
  auto* hdr = reinterpret_cast<NMHDR*>(M.LParam);
  switch (hdr->code) {
    case MCN_SELCHANGE: {
      // The window has already changed its selection here. The new range is cut to the bounds and
      // stored, and the current date follows when a single day is selected.
      const auto* sc = reinterpret_cast<const NMSELCHANGE*>(M.LParam);
      TDateTime start, end;
      if (!TryDateOf(sc->stSelStart, start)) break;
      const TDateTime oldStart = FStartDate, oldEnd = FEndDate;
      if (start < Day(FMinDate)) SetStartDate(FMinDate);
      else FStartDate = start;
      if (FMaxDate != 0 && FStartDate > Day(FMaxDate)) FStartDate = FMaxDate;
      if (MultiSelect()) {
        if (TryDateOf(sc->stSelEnd, end)) {
          if (end < Day(FMinDate)) FEndDate = FMinDate;
          else FEndDate = end;
          if (FMaxDate != 0 && FEndDate > Day(FMaxDate)) FEndDate = FMaxDate;
        }
        // With multiple selection the change is just noted. MouseUp reports it, so dragging over
        // many days does not call OnChange for every range on the way.
        if (Day(FStartDate) != Day(oldStart) || Day(FEndDate) != Day(oldEnd)) FSelChanged = true;
      } else {
        FEndDate = FStartDate;
      }
      if (Day(FStartDate) == Day(FEndDate) && Day(FStartDate) != Day(FDateTime)) {
        // With the newer common controls the day is taken over without sending a selection back to
        // the window. Otherwise SetDate does it, which keeps the time of day.
        if (kfUseVistaCommonControls()) FDateTime = Day(FStartDate);
        else SetDate(FStartDate);
        Change();
      }
      M.Result = 0;
      return;
    }
    case MCN_GETDAYSTATE: {
      auto* ds = reinterpret_cast<NMDAYSTATE*>(M.LParam);
      // While a form is loading, the handler and the properties it may rely on need not be there
      // yet.
      if (ComponentState().Contains(csLoading)) return;
      // Every request gets the buffer: months past its fourteen stay plain.
      const int count = std::min(ds->cDayState, kMonthCalMaxDayStates);
      // The buffer is shared by all calendars and may still hold the masks of an earlier request,
      // so it is cleared before the months are filled in.
      std::fill(std::begin(gDayStates), std::end(gDayStates), 0);
      int year = ds->stStart.wYear, month = ds->stStart.wMonth;
      for (int i = 0; i < count; ++i) {
        if (year <= 9999 && OnCalcBoldDay) {
          DWORD mask = 0;
          for (int day = 1; day <= DaysInAMonth(year, month); ++day) {
            bool accept = false;
            OnCalcBoldDay(this, EncodeDate(year, month, day), month, day, year, accept);
            // Bit 0 stands for day 1, so marking the 1st and the 15th gives 0x4001, and day 31 is
            // bit 30.
            if (accept) mask |= 1u << (day - 1);
          }
          gDayStates[i] = mask;
        }
        // A request may run across New Year: after December of one year comes January of the next.
        if (++month > 12) {
          month = 1;
          ++year;
        }
      }
      // The window reads the masks after this method has returned, so they must outlive the call;
      // a local array would not.
      ds->prgDayState = gDayStates;
      M.Result = 0;
      return;
    }
    default: break;
  }
  TWinControl::Dispatch(M);
}

// ---- keys -------------------------------------------------------------------------------------

void TkfMonthCalendar::KeyDown(WORD& Key, TShiftState Shift) {
  // The inherited call runs the key handler first. A handler that sets Key to 0 thereby stops the
  // navigation, since 0 is none of the keys tested next.
  TWinControl::KeyDown(Key, Shift);
  if (Key != VK_PRIOR && Key != VK_NEXT && Key != VK_LEFT && Key != VK_RIGHT && Key != VK_UP && Key != VK_DOWN)
    return;
  TDateTime current = FDateTime;
  TDateTime rangeStart = 0, rangeEnd = 0;
  bool range = false;
  if (MultiSelect()) {
    // The window is asked for the selection. A range of one day counts as a plain date; for a
    // longer one the page keys are swallowed, and the arrows without Shift start from the current
    // date.
    SYSTEMTIME sel[2];
    SendMessage(GetHandle(), MCM_GETSELRANGE, 0, reinterpret_cast<LPARAM>(sel));
    TryDateOf(sel[0], rangeStart);
    TryDateOf(sel[1], rangeEnd);
    if (rangeStart == rangeEnd) {
      current = rangeStart;
    } else {
      range = true;
      if (Key == VK_PRIOR || Key == VK_NEXT) {
        Key = 0;
        return;
      }
    }
  } else {
    SYSTEMTIME st;
    SendMessage(GetHandle(), MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&st));
    TryDateOf(st, current);
  }
  const TDateTime day = Day(current);
  if (MultiSelect() && Shift.Contains(ssShift) && Key != VK_PRIOR && Key != VK_NEXT) {
    // Shift and an arrow change the range, anchored at the current date.
    const int n = Key == VK_UP || Key == VK_DOWN ? 7 : 1;
    const bool later = Key == VK_RIGHT || Key == VK_DOWN;
    // The end away from the anchor moves. With the current date on the 10th and 10 to 12 selected,
    // Right gives 10 to 13 and Left 10 to 11; with 8 to 10 selected, Left gives 7 to 10.
    // SetSelectionRange leaves FDateTime alone, so the anchor holds for the next key.
    const TDateTime date = Day(FDateTime);
    if (rangeEnd > date) SetSelectionRange(date, rangeEnd + (later ? n : -n));
    else SetSelectionRange(rangeStart + (later ? n : -n), date);
  } else if (!range || (Key != VK_PRIOR && Key != VK_NEXT)) {
    const Ymd ymd = YmdOf(day);
    switch (Key) {
      case VK_PRIOR: {
        // January goes back to December of the year before, and the day is cut: Page Up on 31
        // March 2023 gives 28 February. The target is held at the minimum first, because SetDate
        // raises beyond a bound.
        const int y = ymd.m == 1 ? ymd.y - 1 : ymd.y, m = ymd.m == 1 ? 12 : ymd.m - 1;
        TDateTime target = CutDate(y, m, ymd.d);
        if (FMinDate != 0 && !(target > Day(FMinDate))) target = FMinDate;
        SetDate(target);
        break;
      }
      case VK_NEXT: {
        const int y = ymd.m == 12 ? ymd.y + 1 : ymd.y, m = ymd.m == 12 ? 1 : ymd.m + 1;
        TDateTime target = CutDate(y, m, ymd.d);
        if (FMaxDate != 0) target = std::min(target, Day(FMaxDate));
        SetDate(target);
        break;
      }
      case VK_LEFT:
        // Tested before the step, since SetDate would raise. With no minimum set, the date stops
        // at day zero.
        if (day != Day(FMinDate)) SetDate(day - 1);
        break;
      case VK_RIGHT:
        if (day != Day(FMaxDate)) SetDate(day + 1);
        break;
      case VK_UP:
        // A week that would pass the minimum is not shortened: from three days above it, Up does
        // nothing. Down treats the maximum in the same way.
        if (!(day - 7 < Day(FMinDate))) SetDate(day - 7);
        break;
      case VK_DOWN:
        if (!(FMaxDate != 0 && day + 7 > Day(FMaxDate))) SetDate(day + 7);
        break;
      default: break;
    }
  }
  // Reached for every key handled above, also when a bound held the date. Clearing Key afterwards
  // keeps the window from moving the date a second time.
  Change();
  Key = 0;
}

// ---- mouse ------------------------------------------------------------------------------------

void TkfMonthCalendar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbRight) {
    TWinControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  // Inside a picker descending from TkfDBCustomDateTimePicker the calendar does not take the focus
  // on a click.
  if (!GetOwner() || !kfClassInheritsFrom(GetOwner()->ClassType(), u"TkfDBCustomDateTimePicker")) FocusCalendar();
  const MCHITTESTINFO hit = HitTest(X, Y);
  const int hitDay = hit.st.wDay >= 1 && hit.st.wDay <= 32 ? hit.st.wDay : 0;
  try {
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y, hit.st.wMonth, hitDay, hit.st.wYear);
  } catch (...) {
    // An exception from the handler ends the click here and goes no further. Both flags are
    // cleared, so the next click on a title opens its menu.
    FAfterYearPopup = false;
    FAfterMonthPopup = false;
    return;
  }
  // The masked test also accepts the dates of the neighbouring months, whose codes add bits to
  // MCHT_CALENDARDATE. The code of the week numbers contains the same bits and has to be shut out
  // by name.
  if (hit.st.wDay >= 1 && hit.st.wDay <= 31 &&
      (hit.uHit & MCHT_CALENDARDATE) == MCHT_CALENDARDATE && hit.uHit != MCHT_CALENDARWEEKNUM) {
    FAfterYearPopup = false;
    FAfterMonthPopup = false;
    TDateTime d;
    // A date inside the bounds needs nothing here: the window selects it and reports it with
    // MCN_SELCHANGE.
    if (TryDateOf(hit.st, d)) {
      // The bound is selected in place of the date, and told as any selection is.
      const TDateTime before = Day(FDateTime);
      if (FMaxDate != 0 && d > Day(FMaxDate)) SetDate(FMaxDate);
      else if (d < Day(FMinDate)) SetDate(FMinDate);
      if (Day(FDateTime) != before) Change();
    }
    return;
  }
  switch (hit.uHit) {
    case MCHT_TITLEBTNPREV:
    case MCHT_TITLEBTNNEXT: {
      FAfterYearPopup = false;
      FAfterMonthPopup = false;
      // The window has scrolled when this runs, so the current day moves into the first or last
      // month fully in view. With the 31st current and April in view, the date becomes the 30th.
      SYSTEMTIME shown[2];
      SendMessage(GetHandle(), MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(shown));
      const Ymd cur = YmdOf(FDateTime);
      TDateTime target;
      if (hit.uHit == MCHT_TITLEBTNPREV) {
        target = CutDate(shown[0].wYear, shown[0].wMonth, cur.d);
        if (target < Day(FMinDate)) {
          target = Day(FMinDate);
          MessageBeep(0);
        }
      } else {
        target = CutDate(shown[1].wYear, shown[1].wMonth, cur.d);
        if (FMaxDate != 0 && target > Day(FMaxDate)) {
          target = Day(FMaxDate);
          MessageBeep(0);
        }
      }
      // The window has moved already.
      FDateTime = ComposeDateTime(target, FDateTime - Day(FDateTime));
      Change();
      return;
    }
    case MCHT_TITLEYEAR:
      FAfterMonthPopup = false;
      // FYearPopupShowing covers a press while the menu is open, FAfterYearPopup one that arrives
      // when Popup has returned. The month tells the titles apart when several months are in view,
      // so a click on another title still opens the menu.
      if ((FYearPopupShowing || FAfterYearPopup) && hit.st.wMonth == FPrevPopupMonth) {
        // A second click on the same title closes the menu instead of opening it again.
        FAfterYearPopup = false;
        return;
      }
      FPrevPopupMonth = hit.st.wMonth;
      ShowYearMenu(hit, X, Y);
      return;
    case MCHT_TITLEMONTH:
      FAfterYearPopup = false;
      // The same test as for the year title, with the flags of the month menu.
      if ((FMonthPopupShowing || FAfterMonthPopup) && hit.st.wMonth == FPrevPopupMonth) {
        FAfterMonthPopup = false;
        return;
      }
      FPrevPopupMonth = hit.st.wMonth;
      ShowMonthMenu(hit, X, Y);
      return;
    default:
      FAfterYearPopup = false;
      FAfterMonthPopup = false;
      return;
  }
}

void TkfMonthCalendar::MouseMove(TShiftState Shift, int X, int Y) {
  const MCHITTESTINFO hit = HitTest(X, Y);
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y, hit.st.wMonth, hit.st.wDay, hit.st.wYear);
}

void TkfMonthCalendar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const MCHITTESTINFO hit = HitTest(X, Y);
  const int hitDay = hit.st.wDay >= 1 && hit.st.wDay <= 32 ? hit.st.wDay : 0;
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y, hit.st.wMonth, hitDay, hit.st.wYear);
  // One OnChange for the whole drag. The flag is cleared even when nothing was reported, so it
  // cannot leak into the next click.
  if (MultiSelect() && FSelChanged) Change();
  FSelChanged = false;
}

// Finds the edge of the title part by hit tests, pixel by pixel, first down and then sideways by
// Step: -1 for the left edge, 1 for the right. X and Y must lie on the part, or both walks end at
// once. For a part whose last row is 18 the menu opens at 20.
TPoint TkfMonthCalendar::PopupCorner(UINT Part, int X, int Y, int Step) {
  int y = Y;
  while (HitTest(X, y + 1).uHit == Part) ++y;
  int x = X;
  while (HitTest(x + Step, y).uHit == Part) x += Step;
  // The menu sits one pixel below the first row under the title part.
  return ClientToScreen(TPoint{Step < 0 ? x : x + 1, y + 2});
}

// ---- the year and month menus ------------------------------------------------------------------

void TkfMonthCalendar::ShowYearMenu(const MCHITTESTINFO& Hit, int X, int Y) {
  TPoint corner = PopupCorner(MCHT_TITLEYEAR, X, Y, -1);
  if (!FYearPopupMenu) {
    FYearPopupMenu = new TCalendarPopupMenu(this);
    FYearPopupMenu->SetAutoHotkeys(maManual);
  }
  TMenuItem* root = FYearPopupMenu->GetItems();
  // The entries are built anew at each opening, because the options, the bounds and the current
  // date may have changed since the last one.
  root->Clear();
  const TkfPopupYearOptions& o = *FPopupYearOptions;
  // At least 1, because the column break below divides by it.
  const int perColumn = std::max(1, o.GetYearsPerColumn());
  const String label = kfGlobalIntl() ? kfGlobalIntl()->GetMonthCalendar()->PopupYearLabel : String(u"Edit Year");
  auto add = [&](const String& caption) {
    auto* item = new TMenuItem(FYearPopupMenu);
    item->SetCaption(caption);
    item->OnClick = [this](TObject* sender) { YearMenuClick(sender); };
    root->Add(item);
    return item;
  };
  if (o.GetShowEditYear()) {
    add(label);
    add(u"-");
  }
  const Ymd cur = YmdOf(FDateTime);
  const int start = o.GetStartYear();
  // Ten years in each of two columns from 2000 on give the entries 2000 to 2019.
  const int count = perColumn * std::max(1, o.GetNumberColumns());
  for (int i = 0; i < count; ++i) {
    const int year = start + i;
    TMenuItem* item = add(IntToStr(year));
    item->SetChecked(year == Hit.st.wYear);
    if (year >= 1 && year <= 9999) {
      // A year can be chosen when the current month and day fall inside the bounds in that year:
      // with a maximum of 15 June 2024 and 20 August current, 2024 is greyed. Years that cannot be
      // encoded are greyed without a test.
      const TDateTime d = CutDate(year, cur.m, cur.d);
      item->SetEnabled(!((FMaxDate != 0 && d > Day(FMaxDate)) || d < Day(FMinDate)));
    } else {
      item->SetEnabled(false);
    }
    // With ten years to a column, a new one starts at entries 10, 20 and so on. With the edit
    // entry, the first year also starts a column, so the edit entry stands in one of its own.
    if ((i > 0 && i % perColumn == 0) || (i == 0 && o.GetShowEditYear() && perColumn != 1))
      item->SetBreak(mbBarBreak);
  }
  if (o.GetShowEditYear() && perColumn != 1) {
    TCanvas* canvas = nullptr;
    if (TCustomForm* form = GetParentForm(this)) canvas = form->GetCanvas();
    const int ppi = Screen ? Screen->GetPixelsPerInch() : 96;
    // Makes up for the edit entry's column. The fixed part is 45 pixels at 96 dots per inch and 67
    // at 144.
    corner.x -= (canvas ? canvas->TextWidth(label) : 0) + kEditYearShiftPer96 * ppi / 96;
  }
  // The click handler works from the title that was clicked, not from the current date, so this
  // must be stored before the menu opens.
  FPopupSystemTime = Hit.st;
  FAfterYearPopup = false;
  FYearPopupMenu->Popup(corner.x, corner.y);
  // Set once the menu has closed, for the click that closed it: when that click lies on the same
  // title, MouseDown takes it as closing.
  FAfterYearPopup = true;
}

void TkfMonthCalendar::ShowMonthMenu(const MCHITTESTINFO& Hit, int X, int Y) {
  // The right edge is wanted because this menu is aligned to its right side.
  const TPoint corner = PopupCorner(MCHT_TITLEMONTH, X, Y, 1);
  const Ymd cur = YmdOf(FDateTime);
  TMenuItem* root = FMonthPopupMenu->GetItems();
  for (int m = 1; m <= 12 && m <= root->Count(); ++m) {
    TMenuItem* item = root->Items(m - 1);
    item->SetChecked(m == Hit.st.wMonth);
    // The items live as long as the menu, so what the last opening greyed is enabled before the
    // bounds are tested again.
    item->SetEnabled(true);
    TDateTime d;
    if (Hit.st.wYear >= 1 && Hit.st.wYear <= 9999) {
      d = CutDate(Hit.st.wYear, m, cur.d);
      if ((FMaxDate != 0 && d > Day(FMaxDate)) || d < Day(FMinDate)) item->SetEnabled(false);
    }
  }
  FPopupSystemTime = Hit.st;
  FAfterMonthPopup = false;
  FMonthPopupMenu->Popup(corner.x, corner.y);
  FAfterMonthPopup = true;
}

// Shows the month (year, month) through the window at its first day.
void TkfMonthCalendar::ShowMonthOf(int Year, int Month) {
  // Moves the window's view without touching FDateTime. The callers follow it with SetDate, which
  // sets the date proper.
  const SYSTEMTIME st = MonthCalDayOf(EncodeDate(Year, Month, 1));
  if (MultiSelect()) {
    const SYSTEMTIME range[2]{st, st};
    SendMessage(GetHandle(), MCM_SETSELRANGE, 0, reinterpret_cast<LPARAM>(range));
  } else {
    SendMessage(GetHandle(), MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&st));
  }
}

void TkfMonthCalendar::MonthMenuClick(TObject* Sender) {
  FAfterYearPopup = false;
  FAfterMonthPopup = false;
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) return;
  int target = 0;
  // The month is found by its name, so a caption that matches none of the present month names
  // leaves target at 0 and the click does nothing.
  for (int m = 1; m <= 12; ++m)
    if (FormatSettings.LongMonthNames[m] == item->GetCaption()) target = m;
  const int shown = FPopupSystemTime.wMonth;
  if (!target || target == shown) return;
  SYSTEMTIME visible[2];
  SendMessage(GetHandle(), MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(visible));
  if (target > shown) {
    // Counts in months, so year ends take care of themselves, and shifts the view so that the
    // clicked title shows the chosen month. With March and April 2024 in view, June chosen on the
    // March title moves April on by three to July, and June takes the place of March.
    int index = visible[1].wYear * 12 + visible[1].wMonth - 1 + (target - shown);
    ShowMonthOf(index / 12, index % 12 + 1);
  } else {
    // Going back starts from the first month in view: with March 2024 first and January chosen on
    // the April title, the view starts at December 2023.
    int index = visible[0].wYear * 12 + visible[0].wMonth - 1 - (shown - target);
    ShowMonthOf(std::max(1, index / 12), index % 12 + 1);
  }
  const Ymd cur = YmdOf(FDateTime);
  // The year is that of the clicked title. SetDate raises beyond the bounds, but ShowMonthMenu has
  // greyed the months that lead there.
  SetDate(CutDate(FPopupSystemTime.wYear, target, cur.d));
  Change();
}

void TkfMonthCalendar::YearMenuClick(TObject* Sender) {
  FAfterYearPopup = false;
  FAfterMonthPopup = false;
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) return;
  SYSTEMTIME visible[2];
  SendMessage(GetHandle(), MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(visible));
  const Ymd cur = YmdOf(FDateTime);
  const bool hasMin = FMinDate != 0, hasMax = FMaxDate != 0;
  const Ymd min = hasMin ? YmdOf(FMinDate) : Ymd{}, max = hasMax ? YmdOf(FMaxDate) : Ymd{};
  // The lowest and highest years in which the current month and day lie inside the bounds.
  const int low = hasMin ? min.y + ((Ymd{0, cur.m, cur.d} < Ymd{0, min.m, min.d}) ? 1 : 0) : 0;
  // With a maximum of 15 June 2024, high is 2024 when the current date is 1 March and 2023 when it
  // is 1 August. low mirrors this: a minimum of 15 June 2020 and 1 March give 2021.
  const int high = hasMax ? max.y - ((Ymd{0, cur.m, cur.d} > Ymd{0, max.m, max.d}) ? 1 : 0) : 0;
  const int title = FPopupSystemTime.wYear;
  int year = 0;
  const String label = kfGlobalIntl() ? kfGlobalIntl()->GetMonthCalendar()->PopupYearLabel : String(u"Edit Year");
  // The edit entry is known by its caption alone, so it counts just while the option that adds it
  // is on.
  if (item->GetCaption() == label && FPopupYearOptions->GetShowEditYear()) {
    const String prompt = kfGlobalIntl() ? kfGlobalIntl()->GetMonthCalendar()->EnterYearPrompt : String();
    String caption, question;
    if (hasMin && hasMax) {
      caption = prompt + u" (" + IntToStr(low) + u"-" + IntToStr(high) + u")";
    } else if (hasMin) {
      caption = prompt + u" (>=" + IntToStr(low) + u")";
      question = u"Enter New Year:";
    } else if (hasMax) {
      caption = prompt + u" (<=" + IntToStr(high) + u")";
      question = u"Enter New Year:";
    } else {
      caption = prompt;
      question = u" ";
    }
    int proposal = title;
    for (;;) {
      // An answer beyond the bounds comes back as the nearest year allowed: with 2020 to 2024,
      // entering 2030 proposes 2024. Text that is no year from 1 to 9999 brings the last proposal
      // back.
      if (hasMax && proposal > high) proposal = high;
      if (hasMin && proposal < low) proposal = low;
      String value = IntToStr(proposal);
      // Cancelling is the way out of the loop without a valid year, and nothing has changed by
      // then.
      if (!QueryYear(caption, question, value)) return;
      int answer;
      if (TryStrToInt(Trim(value), answer) && answer >= 1 && answer <= 9999) {
        const Ymd asked{answer, cur.m, cur.d};
        // Compares the whole date, since the year of a bound may hold the current month and day on
        // its wrong side.
        if (!(hasMax && asked > max) && !(hasMin && asked < min)) {
          year = answer;
          break;
        }
        proposal = answer;
      }
    }
  } else if (!TryStrToInt(item->GetCaption(), year)) {
    return;
  }
  if (year == title) return;
  // The view moves first, keeping the last visible month for a later year and the first for an
  // earlier one. SetDate then selects the day, cut to the month: 29 February becomes the 28th in
  // 2025.
  if (year > title) ShowMonthOf(year, visible[1].wMonth);
  else ShowMonthOf(year, visible[0].wMonth);
  SetDate(CutDate(year, cur.m, cur.d));
  Change();
}

bool TkfMonthCalendar::QueryYear(const String& Caption, const String& Prompt, String& Value) {
  // False means the user cancelled, and YearMenuClick then leaves the date alone.
  return InputQuery(Caption, Prompt, Value);
}
