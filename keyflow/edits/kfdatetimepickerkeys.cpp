// The picker's editing: one field of the format is current and selected;
// keys move between fields, step the current one, set it to its first or
// last value, type digits into it or pick names by their first letter; a
// click chooses the field under the pointer.
#include <algorithm>
#include <cmath>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/edits/kfdatetimepickerformat.h"
#include "platform/data/DB.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/Messages.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

TDateTime Day(TDateTime value) { return std::trunc(value); }

// The result lies in 0..n-1 for negative numbers too: Mod(-1, 60) is 59, where plain % would give
// -1. The wrapping steps down depend on that.
int Mod(int a, int n) { return ((a % n) + n) % n; }

bool IsDigitKey(WORD key) { return key >= u'0' && key <= u'9'; }
// Codes above 128 include punctuation keys such as VK_OEM_PLUS, so KeyDown has to turn plus, minus
// and separators into arrow keys before it tests for letters.
bool IsLetterKey(WORD key) { return (key >= u'A' && key <= u'Z') || key > 128; }
Char UpperChar(Char c) { return (c >= u'a' && c <= u'z') ? static_cast<Char>(c - 32) : c; }

// The virtual key of a character, and whether it needs Shift.
bool KeyOfChar(Char c, WORD key, bool shift) {
  // The low byte is the virtual key and bit 0x100 means Shift; -1 means the keyboard layout has no
  // key for the character.
  const short scan = VkKeyScan(c);
  if (scan == -1) return false;
  return (scan & 0xFF) == key && ((scan & 0x100) != 0) == shift;
}

// The Sunday-based (0 = Sunday) first day of the week of a setting.
int FirstWeekday(TkfCalDayOfWeek setting) {
  // Settings count from Monday = 0, so Monday becomes 1 and Sunday (6) wraps to 0.
  const int mondayBased = setting == kfdowLocaleDefault ? LocaleFirstDayOfWeek() : static_cast<int>(setting);
  return (mondayBased + 1) % 7;
}

// A flag of a grid's Options set, read by name.
bool GridOption(const TObject* grid, std::u16string_view option) {
  PPropInfo prop = grid ? GetPropInfo(grid, u"Options") : nullptr;
  if (!prop || !prop->PropType || prop->PropType->Kind != tkSet || !prop->PropType->CompType) return false;
  // The ordinal of the enum name is its bit number in the set. A name the set's type lacks gives a
  // negative value and reads as an option that is off.
  const Int64 bit = GetEnumValue(prop->PropType->CompType, option);
  return bit >= 0 && ((GetOrdProp(grid, prop) >> bit) & 1);
}

// The grid takes the focus and, holding it, the key.
void GiveKeyToGrid(TWinControl* grid, WORD& key) {
  // The grid may refuse the focus, in which case it doesn't get the key. The key is cleared either
  // way, so the picker won't act on it.
  if (grid->GetVisible() && grid->CanFocus()) grid->SetFocus();
  if (grid->Focused()) grid->Perform(WM_KEYDOWN, key, 0);
  key = 0;
}

}  // namespace

// ---- parts -----------------------------------------------------------------------------------

TkfDBCustomDateTimePicker::TParts TkfDBCustomDateTimePicker::Decode(TDateTime value) const {
  WORD y, m, d, h, n, s, ms;
  DecodeDateTime(value, y, m, d, h, n, s, ms);
  TParts p;
  p.year = y;
  p.month = m;
  p.day = d;
  p.hour = h;
  p.minute = n;
  p.second = s;
  p.msec = ms;
  return p;
}

bool TkfDBCustomDateTimePicker::LocateCurrent(int& start, int& length, String& token, TDateTime value) {
  // A date-and-time value counts date and time fields together, so FPos numbers them in one
  // sequence. If there is no such field, start and length come back as 0 and the token empty.
  const bool dateTime = IsDateTimeValue();
  const TkfFormatField f = kfLocateFormatField(ExpandedDisplayFormat(), FPos, value, dateTime || IsDateOnly(),
                                               dateTime || IsTimeOnly());
  start = f.start;
  length = f.length;
  token = f.token;
  return f.found;
}

void TkfDBCustomDateTimePicker::SelectCurrentField(TDateTime value) {
  if (!HandleAllocated()) return;
  // A value that can't be edited shows as one selected block, and an open drop-down shows no
  // selection. Otherwise field FPos is selected, and the selection stays as it was if that field
  // isn't found.
  if (!CanEditValue()) {
    SelectAll();
  } else if (GetDroppedDown()) {
    SetSelStart(0);
    SetSelLength(0);
  } else {
    int start = 0, length = 0;
    String token;
    if (LocateCurrent(start, length, token, value)) {
      SetSelStart(start);
      SetSelLength(length);
    }
  }
  HideCaret(GetHandle());
}

// With an AM/PM marker the typed hour stays in the half of the day the old hour was in. From 15,
// typing 4 gives 16 and typing 12 gives 12; from 9, typing 12 gives 0.
int TkfDBCustomDateTimePicker::AdjustTypedHour(int oldHour, int typedHour) {
  if (!HasAmPm()) return typedHour;
  if (typedHour == 12 && oldHour < 12) return 0;
  if (typedHour < 12 && oldHour >= 12) return typedHour + 12;
  return typedHour;
}

bool TkfDBCustomDateTimePicker::DecadeAllowed(int digit) {
  if (FMinDate == 0) return true;
  // This is the last year the decade digit can lead to. With an epoch of 1950, digit 5 gives 1959,
  // while digit 4 gives 1949 and, since 40 < 50, moves to 2049. The digit is refused only if even
  // that year ends before the minimum date.
  int year = (FEpoch / 100) * 100 + digit * 10 + 9;
  if (digit * 10 < FEpoch % 100) year += 100;
  TDateTime last;
  return !TryEncodeDate(year, 12, 31, last) || last >= Day(FMinDate);
}

// ---- steps -----------------------------------------------------------------------------------

bool TkfDBCustomDateTimePicker::OutsideRange(TDateTime value) {
  // Zero stands for no value and a time-only value has no day to compare, so neither is ever out
  // of range.
  if (value == 0 || IsTimeOnly()) return false;
  return Day(value) < Day(EffectiveMinDate()) || Day(value) > Day(EffectiveMaxDate());
}

// Changes only the date parts of p, and leaves them alone when the step is refused. Rolling keeps
// a day step inside its month and a month step inside its year; without it the step carries over.
// A weekday token stepped by one wraps inside its week in both modes.
void TkfDBCustomDateTimePicker::StepDateField(const String& token, int n, bool rolling, TParts& p) {
  const TDateTime minDay = Day(EffectiveMinDate()), maxDay = Day(EffectiveMaxDate());
  TDateTime cur;
  if (!TryEncodeDate(p.year, p.month, p.day, cur)) return;
  auto take = [&](TDateTime d) {
    const TParts q = Decode(d);
    p.year = q.year;
    p.month = q.month;
    p.day = q.day;
  };
  // std::clamp requires minDay <= maxDay, so the effective bounds must be in order.
  auto clampTake = [&](TDateTime d) { take(std::clamp(d, minDay, maxDay)); };
  const Char letter = kfFormatTokenLetter(token);
  const bool weekday = letter == u'D' && token.size() >= 3;
  if (letter == u'D' && !(weekday && (n == 1 || n == -1))) {
    // The refusals go by the plain calendar date, before any wrapping. On the minimum day a step
    // down therefore does nothing instead of rolling to the end of the month.
    const TDateTime target = cur + n;
    if (n < 0 && target <= minDay - 1) return;
    if (n > 0 && target > maxDay) return;
    const int len = DaysInAMonth(p.year, p.month);
    if (n < 0) {
      if (rolling) {
        // Wraps within the month: from May 1 a step of -1 gives Mod(-1, 31) + 1 = 31, so May 31,
        // which is then held to the bounds.
        const TDateTime d = EncodeDate(p.year, p.month, Mod(p.day - 1 + n, len) + 1);
        clampTake(d);
      } else if (target >= minDay) {
        take(target);
      }
    } else if (rolling) {
      if (target <= maxDay) clampTake(EncodeDate(p.year, p.month, Mod(p.day - 1 + n, len) + 1));
      else take(maxDay);
    } else {
      take(target);
    }
    return;
  }
  if (weekday) {
    // The position in the week, 0 to 6. DayOfWeek counts Sunday as 1, so with weeks starting on
    // Monday a Wednesday gives 4 - 1 - 1 = 2.
    const int index = Mod(DayOfWeek(cur) - 1 - FirstWeekday(FCalendarOptions->GetFirstDayOfWeek()), 7);
    TDateTime d;
    // Stepping up from the week's last day goes back six days to its first, and stepping down from
    // the first goes to the last.
    if (n > 0) d = index == 6 ? cur - 6 : cur + 1;
    else d = index == 0 ? cur + 6 : cur - 1;
    clampTake(d);
    return;
  }
  int months = letter == u'Y' ? 12 * n : n;
  if (letter != u'M' && letter != u'Y') return;
  // Counting in whole months lets the year carry by division. November 2023 plus 3 is 2023 * 12 +
  // 10 + 3 = 24289, which is year 2024, remainder 1, so February.
  const int total = p.year * 12 + (p.month - 1) + months;
  const int ty = total / 12, tm = total % 12 + 1;
  // EncodeDate takes years 1 to 9999 only, so a step beyond them is dropped before the call.
  if (ty > 9999 || ty < 1) return;
  // The day is cut to the target month's length: January 31 plus one month is the last day of
  // February.
  TDateTime target = EncodeDate(ty, tm, std::min(p.day, DaysInAMonth(ty, tm)));
  if (!rolling) {
    // No bounds are applied here. TypeLetter steps this way, and KeyDown learns from
    // ComposeDateTime whether the date was accepted.
    take(target);
    return;
  }
  TDateTime rolled;
  // A rolled month stays in its year, so December plus one becomes January of the same year.
  if (letter == u'M') rolled = EncodeDate(p.year, tm, std::min(p.day, DaysInAMonth(p.year, tm)));
  else rolled = target;
  if (rolled < minDay) take(minDay);
  else if (rolled > maxDay) take(maxDay);
  else take(rolled);
}

// Works on p alone and stores nothing; KeyDown composes the value afterwards. False means that the
// token or the key has no action here. Up and Down wrap without carrying, so minute 59 goes to 0
// and the hour stays.
bool TkfDBCustomDateTimePicker::ApplyFieldKey(WORD key, TParts& p, const String& token) {
  const Char letter = kfFormatTokenLetter(token);
  const bool weekday = letter == u'D' && token.size() >= 3;
  // At least 1, because the minute steps below divide by it.
  const int interval = std::max(1, FInterval->MinutesInterval);
  const TParts minP = Decode(EffectiveMinDate()), maxP = Decode(EffectiveMaxDate());
  TDateTime cur = 0;
  TryEncodeDate(p.year, p.month, p.day, cur);
  switch (key) {
    case VK_UP:
    case VK_DOWN: {
      const int n = key == VK_UP ? 1 : -1;
      switch (letter) {
        case u'A': p.hour = (p.hour + 12) % 24; break;
        case u'D':
        case u'M':
        case u'Y': StepDateField(token, n, true, p); break;
        case u'H': p.hour = Mod(p.hour + n, 24); break;
        case u'N':
          // With RoundMinutes the step lands on multiples of the interval. At an interval of 15,
          // Up from 37 goes to 52 and back to 45, while Down goes to 30. Only from an exact
          // multiple does Down take a whole interval, 30 to 15.
          if (!FInterval->RoundMinutes) {
            p.minute = Mod(p.minute + n * interval, 60);
          } else if (n > 0) {
            p.minute = Mod(p.minute + interval, 60);
            p.minute -= p.minute % interval;
          } else if (p.minute % interval != 0) {
            p.minute -= p.minute % interval;
          } else {
            p.minute = Mod(p.minute - interval, 60);
          }
          break;
        case u'S': p.second = Mod(p.second + n, 60); break;
        default: return false;
      }
      return true;
    }
    case VK_HOME:
    case VK_END: {
      const bool home = key == VK_HOME;
      switch (letter) {
        case u'A':
          if (home && p.hour >= 12) p.hour -= 12;
          if (!home && p.hour < 12) p.hour += 12;
          break;
        case u'D':
          if (weekday) {
            // Home subtracts the position in the week and End adds what is left of it. For a
            // Wednesday in a week starting on Monday these are 2 days back and 4 days on, held to
            // the bounds.
            const int index = Mod(DayOfWeek(cur) - 1 - FirstWeekday(FCalendarOptions->GetFirstDayOfWeek()), 7);
            const TDateTime d = home ? cur - index : cur + (6 - index);
            const TParts q = Decode(std::clamp(d, Day(EffectiveMinDate()), Day(EffectiveMaxDate())));
            p.year = q.year;
            p.month = q.month;
            p.day = q.day;
          } else if (home) {
            // In the month of the minimum date the first allowed day is that date's day, not 1;
            // End treats the month of the maximum date likewise.
            p.day = (p.year == minP.year && p.month == minP.month) ? minP.day : 1;
          } else {
            p.day = (p.year == maxP.year && p.month == maxP.month) ? maxP.day : DaysInAMonth(p.year, p.month);
          }
          break;
        case u'H': p.hour = home ? 0 : 23; break;
        case u'M':
          if (home) {
            p.month = 1;
            // In the minimum year the first month may still hold too early a day. With a minimum
            // of March 15, day 10 moves to April and day 20 to March.
            if (p.year == minP.year) p.month = std::min(12, minP.month + (p.day < minP.day ? 1 : 0));
          } else {
            p.month = 12;
            // The mirror case: with a maximum of September 20, day 25 falls back to August.
            if (p.year == maxP.year) p.month = std::max(1, maxP.month - (p.day > maxP.day ? 1 : 0));
          }
          // The new month may be shorter than the old day number, and the parts must still form a
          // date when they are composed.
          p.day = std::min(p.day, DaysInAMonth(p.year, p.month));
          break;
        case u'N': p.minute = home ? 0 : 59; break;
        case u'S': p.second = home ? 0 : 59; break;
        case u'Y':
          if (home) {
            p.year = minP.year;
            // With a minimum of March 15, 2000, February 10 would come too early in 2000, so Home
            // gives 2001. End steps back a year in the same way.
            if (p.month < minP.month || (p.month == minP.month && p.day < minP.day)) ++p.year;
          } else {
            p.year = maxP.year;
            if (p.month > maxP.month || (p.month == maxP.month && p.day > maxP.day)) --p.year;
          }
          // February 29 becomes February 28 when the new year isn't a leap year.
          p.day = std::min(p.day, DaysInAMonth(p.year, p.month));
          break;
        default: return false;
      }
      return true;
    }
    default: return false;
  }
}

// ---- letters ---------------------------------------------------------------------------------

bool TkfDBCustomDateTimePicker::TypeLetter(Char letter, const String& token, TParts& p) {
  // True means that the field is one that takes letters, even if no name matched and p is
  // unchanged. False is for fields without names, and KeyDown then drops the key.
  const Char kind = kfFormatTokenLetter(token);
  auto startsWith = [letter](const String& name) { return !name.empty() && UpperChar(name[0]) == letter; };
  if (kind == u'M' && token.size() >= 3) {
    const bool longNames = token.size() >= 4;
    auto name = [&](int m) { return longNames ? FormatSettings.LongMonthNames[m] : FormatSettings.ShortMonthNames[m]; };
    // The first pass takes only months that can hold the current day; the second takes any match
    // and lets the step shorten the day. From March 31 a J passes over June, with its 30 days, and
    // picks July.
    for (bool needDay : {true, false}) {
      // The search starts after the current month and ends before reaching it again, so pressing
      // the same letter repeatedly cycles through the matches.
      for (int i = 1; i <= 11; ++i) {
        const int m = (p.month - 1 + i) % 12 + 1;
        if (!startsWith(name(m)) || (needDay && DaysInAMonth(p.year, m) < p.day)) continue;
        // December to January counts forward in the same year: steps are month numbers.
        StepDateField(u"mm", m - p.month, false, p);
        return true;
      }
    }
    return true;
  }
  if (kind == u'D' && token.size() >= 3) {
    const bool longNames = token.size() >= 4;
    TDateTime cur;
    if (!TryEncodeDate(p.year, p.month, p.day, cur)) return true;
    auto name = [&](TDateTime d) {
      const int w = DayOfWeek(d);
      return longNames ? FormatSettings.LongDayNames[w] : FormatSettings.ShortDayNames[w];
    };
    const int index = Mod(DayOfWeek(cur) - 1 - FirstWeekday(FCalendarOptions->GetFirstDayOfWeek()), 7);
    auto take = [&](TDateTime d) {
      const TParts q = Decode(d);
      p.year = q.year;
      p.month = q.month;
      p.day = q.day;
    };
    // Looks through the rest of the week first, then from the week's first day up to yesterday, so
    // the date never leaves its week.
    for (int i = 1; index + i <= 6; ++i)
      if (startsWith(name(cur + i))) {
        // The first matching name ends the search even when its date is out of bounds; the date
        // then stays as it was.
        if (cur + i <= Day(EffectiveMaxDate())) take(cur + i);
        return true;
      }
    for (int i = index; i > 0; --i) {
      const TDateTime d = cur - i;
      if (startsWith(name(d))) {
        if (d >= Day(EffectiveMinDate()) && d <= Day(EffectiveMaxDate())) take(d);
        return true;
      }
    }
    return true;
  }
  if (kind == u'A') {
    Char am = u'A', pm = u'P';
    // Four characters means ampm, which shows the locale's own strings, so their first letters
    // count. The other markers go by A and P.
    if (token.size() == 4) {
      am = FormatSettings.TimeAMString.empty() ? u'A' : UpperChar(FormatSettings.TimeAMString[0]);
      pm = FormatSettings.TimePMString.empty() ? u'P' : UpperChar(FormatSettings.TimePMString[0]);
    }
    // When both strings start with the same letter it can't tell the halves apart, so each press
    // switches between them.
    if (am == pm) {
      if (letter == am) p.hour = (p.hour + 12) % 24;
    } else if (p.hour < 12 && letter == pm) {
      p.hour += 12;
    } else if (p.hour >= 12 && letter == am) {
      p.hour -= 12;
    }
    return true;
  }
  return false;
}

// ---- digits ----------------------------------------------------------------------------------

bool TkfDBCustomDateTimePicker::ValidDigitValue(Char letter, const String& token, int value, TParts& p) {
  // Tries the value on a copy and writes p only on success, so a refused value leaves the caller's
  // parts intact. A field typed early may adjust a later one, because the user has yet to reach
  // that one.
  const String expanded = ExpandedDisplayFormat();
  // Where the day number, month and year fields stand in the format.
  auto orderOf = [&](Char wanted) {
    int n = 0;
    for (int pos = 1; pos <= static_cast<int>(expanded.size()); ++pos) {
      const String t = kfReadFormatToken(expanded, pos);
      const Char l = kfFormatTokenLetter(t);
      if (!l) continue;
      ++n;
      // Weekday tokens use up a number but are not taken for the day field, since digits can't be
      // typed into them.
      if (l == wanted && !(l == u'D' && t.size() >= 3)) return n;
    }
    // A field missing from the format sorts behind the ones that are there.
    return 1000;
  };
  auto nextLeapYear = [](int year) {
    // The next multiple of 4 after the year, passing over a century that isn't a leap year: 2023
    // gives 2024, and 1897 gives 1900 and then 1904.
    int y = (year / 4 + 1) * 4;
    if (!IsLeapYear(y)) y += 4;
    return y;
  };
  auto inBounds = [&](const TParts& q) {
    TDateTime d;
    if (!TryEncodeDate(q.year, q.month, q.day, d)) return false;
    return d >= Day(EffectiveMinDate()) && d <= Day(EffectiveMaxDate());
  };
  TParts q = p;
  switch (letter) {
    case u'D': {
      if (value < 1 || value > 31) return false;
      q.day = value;
      // A day standing before the month takes precedence over it: typing 31 while the month is
      // April changes the month to January.
      if (orderOf(u'D') < orderOf(u'M') && DaysInAMonth(q.year, q.month) < value) {
        q.month = 1;
        while (DaysInAMonth(q.year, q.month) < value) ++q.month;
      } else if (q.month == 2 && value == 29 && !IsLeapYear(q.year) && orderOf(u'D') < orderOf(u'Y')) {
        // In a month, day, year format, 29 typed for February 2023 moves the year to 2024, as the
        // year field is still to come.
        q.year = nextLeapYear(q.year);
      }
      if (value > DaysInAMonth(q.year, q.month) || !inBounds(q)) return false;
      break;
    }
    case u'H':
      // The 12-hour clock accepts 0 to 12; AdjustTypedHour then puts the hour into the current
      // half of the day.
      if (HasAmPm() ? value > 12 : value >= 24) return false;
      q.hour = AdjustTypedHour(p.hour, value);
      break;
    case u'M':
      if (value < 1 || value > 12) return false;
      q.month = value;
      if (value == 2 && q.day == 29 && !IsLeapYear(q.year) && orderOf(u'M') < orderOf(u'Y'))
        q.year = nextLeapYear(q.year);
      // The cut comes before the bounds test, so the date tested is the one that would be stored:
      // day 31 with month 4 typed is tested as April 30.
      q.day = std::min(q.day, DaysInAMonth(q.year, q.month));
      if (!inBounds(q)) return false;
      break;
    case u'N':
      if (value >= 60) return false;
      q.minute = value;
      break;
    case u'S':
      if (value >= 60) return false;
      q.second = value;
      break;
    case u'Y': {
      // One- and two-character year fields pass through the epoch window, while longer ones take
      // the number as typed.
      int year = token.size() <= 2 ? kfEpochYear(value, FEpoch) : value;
      if (year == 0) return false;
      q.year = year;
      TDateTime d;
      if (!TryEncodeDate(q.year, q.month, q.day, d)) return false;
      // The upper bound applies only if a maximum date is set, whereas the lower one is always the
      // effective minimum.
      if (d < Day(EffectiveMinDate()) || (FMaxDate != 0 && d > Day(FMaxDate))) return false;
      break;
    }
    default: return false;
  }
  p = q;
  return true;
}

// Keeps the value that the digits typed so far would give, apart from FDateTime, which is
// unchanged until the field is finished. Zero means there is none, as when the date is invalid or
// out of bounds. MouseDown picks the value up when a click interrupts the typing.
void TkfDBCustomDateTimePicker::UpdateDigitEditDateTime(TParts p) {
  CurrentDigitEditDateTime = 0;
  TDateTime d;
  if (!TryEncodeDate(p.year, p.month, p.day, d)) return;
  if (d < Day(EffectiveMinDate()) || d > Day(EffectiveMaxDate())) return;
  TDateTime t = 0;
  TryEncodeTime(p.hour, p.minute, p.second, p.msec, t);
  // The leading :: selects the free function that joins a day and a time, not the member that
  // stores seven parts.
  CurrentDigitEditDateTime = ::ComposeDateTime(d, t);
}

// False means the digit was refused with a beep. After true, FInDigitEdit tells the two outcomes
// apart: still set, the field waits for more digits; cleared, the value has been composed.
bool TkfDBCustomDateTimePicker::TypeDigit(int digit, const String& token, int start, int length) {
  const Char letter = kfFormatTokenLetter(token);
  const bool numeric = (letter == u'D' && token.size() <= 2) || (letter == u'M' && token.size() <= 2) ||
                       letter == u'H' || letter == u'N' || letter == u'S' || letter == u'Y';
  if (!numeric || (letter == u'Y' && token.size() != 2 && token.size() != 4)) {
    MessageBeep(0);
    return false;
  }
  TParts p = Decode(FDateTime);
  const String text = GetText();
  // Ends an entry. The typing state is cleared, the parts are stored and the text rewritten, and
  // only then is the next field selected, because its position is worked out from the new value.
  auto finish = [&](TParts q) {
    FInDigitEdit = false;
    FYearDigits = 0;
    CurrentDigitEditDateTime = 0;
    ComposeDateTime(q.year, q.month, q.day, q.hour, q.minute, q.second, q.msec);
    // The typed digits are replaced by the whole field.
    RefreshText();
    if ((FOptions.Contains(kfDTOAutoAdvance)) && FPos < LastShownField()) ++FPos;
    SelectCurrentField();
  };
  auto setPart = [&](int value) {
    TParts q = p;
    // Zero is no day or month, so the entry ends quietly with the old parts.
    if (value == 0 && (letter == u'D' || letter == u'M')) return finish(q), true;
    // A refused second digit leaves FInDigitEdit set, so the first digit stays in the text and
    // another second digit can follow.
    if (!ValidDigitValue(letter, token, value, q)) {
      MessageBeep(0);
      return false;
    }
    finish(q);
    return true;
  };
  if (letter == u'Y' && token.size() == 4) {
    const int typed = FInDigitEdit ? FYearDigits : 0;
    // Year digits enter from the right behind zeros: 1 shows 0001, then 9 shows 0019. The digits
    // typed so far are therefore the last FYearDigits of the four characters, here "19" at start +
    // 2.
    String digits = FInDigitEdit ? text.substr(static_cast<std::size_t>(start + 4 - typed), typed) : String();
    digits += static_cast<Char>(u'0' + digit);
    if (digits.size() < 4) {
      FInDigitEdit = true;
      FYearDigits = static_cast<int>(digits.size());
      const String shown = String(4 - digits.size(), u'0') + digits;
      String t = text;
      t.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(std::min(length, 4)), shown);
      // The shown digits are only an interim text, so the edit's modified flag is put back to what
      // it was before SetText.
      const bool modified = GetModified();
      SetText(t);
      SetModified(modified);
      SetSelStart(start + 4);
      SetSelLength(0);
      TParts q = p;
      // Up to two digits are read through the epoch window and three as they stand: with an epoch
      // of 1950, 19 previews 2019 and 198 previews the year 198.
      q.year = digits.size() <= 2 ? kfEpochYear(StrToInt(digits), FEpoch) : StrToInt(digits);
      UpdateDigitEditDateTime(q);
      return true;
    }
    int year = StrToInt(digits);
    // Four zeros fall back on the year of FOldDateTime, as there is no year 0.
    if (year == 0) year = Decode(FOldDateTime).year;
    return setPart(year);
  }
  const bool twoLetters = token.size() == 2;
  // A caret one place into the field marks the second digit. The first is read back from the text,
  // so 2 followed by 5 gives 25.
  if (FInDigitEdit && GetSelStart() == start + 1) {
    const int first = text.size() > static_cast<std::size_t>(start) ? text[static_cast<std::size_t>(start)] - u'0' : 0;
    return setPart(first * 10 + digit);
  }
  // The largest digit that can begin a two-digit value. A greater one completes the field at once:
  // 4 in a day field means the 4th, while 3 waits for a possible 30 or 31.
  int maxFirst = 9;
  switch (letter) {
    case u'D': maxFirst = 3; break;
    case u'H': maxFirst = HasAmPm() ? 1 : 2; break;
    case u'M': maxFirst = 1; break;
    case u'N':
    case u'S': maxFirst = 5; break;
    default: break;
  }
  if (digit <= maxFirst) {
    if (letter == u'Y' && !DecadeAllowed(digit)) {
      MessageBeep(0);
      return false;
    }
    FInDigitEdit = true;
    const bool modified = GetModified();
    // SelectCurrentField had selected the whole field, so the single digit replaces all of it. The
    // caret placed behind it is what the second-digit test above looks for.
    SetSelText(String(1, static_cast<Char>(u'0' + digit)));
    SetModified(modified);
    SetSelStart(start + 1);
    SetSelLength(0);
    TParts q = p;
    if (digit != 0 && ValidDigitValue(letter, token, letter == u'Y' ? digit : digit, q)) UpdateDigitEditDateTime(q);
    else CurrentDigitEditDateTime = 0;
    return true;
  }
  (void)twoLetters;
  return setPart(digit);
}

// Finishes a half-typed field as if it were complete. It finds the field through FPos, so it must
// run before FPos changes. Without a digit entry under way, or with the calendar open, it does
// nothing.
void TkfDBCustomDateTimePicker::CommitDigitEdit() {
  if (GetDroppedDown() || !FInDigitEdit) return;
  FInDigitEdit = false;
  int start = 0, length = 0;
  String token;
  if (!LocateCurrent(start, length, token, FDateTime)) return;
  const Char letter = kfFormatTokenLetter(token);
  TParts p = Decode(FDateTime);
  const String text = GetText();
  if (letter == u'Y' && token.size() == 4) {
    const int typed = FYearDigits;
    FYearDigits = 0;
    const String digits = typed > 0 ? text.substr(static_cast<std::size_t>(start + 4 - typed), typed) : String();
    const int value = digits.empty() ? 0 : StrToInt(digits);
    // Three digits are the year itself, while fewer go through the epoch window: with an epoch of
    // 1950, 85 becomes 1985.
    p.year = typed == 3 ? value : kfEpochYear(value, FEpoch);
  } else if (text.size() > static_cast<std::size_t>(start)) {
    const int value = text[static_cast<std::size_t>(start)] - u'0';
    TParts q = p;
    // A lone 0 in a day or month field, or a digit the checks refuse, leaves the old part in
    // place.
    if (!(value == 0 && (letter == u'D' || letter == u'M')) && ValidDigitValue(letter, token, value, q)) p = q;
  }
  CurrentDigitEditDateTime = 0;
  ComposeDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec);
  RefreshText();
  SelectCurrentField();
  SetModifiedFlag(true);
}

// ---- keys ------------------------------------------------------------------------------------

TDateTime TkfDBCustomDateTimePicker::StartValue(bool digitKey) {
  // A digit typed into an empty time field starts from midnight, so the parts not typed are zero;
  // other keys start from the current time.
  if (IsTimeOnly()) return digitKey ? 0 : Time();
  TDateTime today = Date();
  // Today is replaced by the nearer bound if it lies outside, and the bound is returned unchanged,
  // without the first-of-month rule below.
  if (FMaxDate != 0 && today > Day(FMaxDate)) return Day(FMaxDate);
  if (FMinDate != 0 && today < Day(FMinDate)) return Day(FMinDate);
  if (FAutoFillDateAndTime && !IsDatePartOnly() && !UsesOptionalTimeFormat()) return Now();
  // With no d in the format the day would be invisible, so the value starts on the first of the
  // month.
  if (ExpandedDisplayFormat().find(u'd') == String::npos) {
    const TParts p = Decode(today);
    today = EncodeDate(p.year, p.month, 1);
  }
  return today;
}

// A key passes through stages, and setting Key to 0 marks it as used up: the drop-down, the grid,
// the inherited handler, the checks for whether editing is allowed, the filling of an empty
// picker, the translation into arrow keys, and at last the action on the current field. Each stage
// may end the handling.
void TkfDBCustomDateTimePicker::KeyDown(WORD& Key, TShiftState Shift) {
  // GetKeyState sets the high bit while the key is held, which makes the result negative.
  const bool alt = GetKeyState(VK_MENU) < 0;
  if (alt) Shift.Include(ssAlt);
  if (HandleDropDownKeys(Key, Shift)) return;
  if (kfIsInGrid(this) && !GridKeyDown(Key, Shift)) return;
  TWinControl::KeyDown(Key, Shift);
  if (Key == 0) return;
  // Backspace clears only when the whole text is selected; otherwise it moves one field to the
  // left.
  if (Key == VK_BACK && !(GetSelStart() == 0 && GetSelLength() == static_cast<int>(GetText().size())))
    Key = VK_LEFT;
  // A picker set up for data but without a field object has nowhere to store a value, so it takes
  // no keys.
  if (!GetField() && (GetDataSource() || !GetDataField().empty())) {
    Key = 0;
    return;
  }
  if (TField* f = GetField(); f && f->GetRequired() && (Key == VK_BACK || Key == VK_DELETE)) {
    // A required value stays; only the shown time of the optional-time
    // format may be dropped, from a time field after the first.
    bool timeField = false;
    // More visible fields than date fields means that the time part is being shown at the moment.
    if (UsesOptionalTimeFormat() && FPos > 1 &&
        VisibleFieldCount() > kfCountFormatFields(ExpandedDisplayFormat(), true, false)) {
      int start = 0, length = 0;
      String token;
      timeField = LocateCurrent(start, length, token, FDateTime) &&
                  kfIsFieldLetter(kfFormatTokenLetter(token), false, true);
    }
    if (!timeField) {
      Key = 0;
      return;
    }
  }
  if (Shift.Contains(ssShift) && Key == VK_RIGHT && FPos == 1) {
    SelectAll();
    Key = 0;
    return;
  }
  if (!CanEditValue()) {
    // The window itself is made read-only too, and the lock is lifted below once editing is
    // possible.
    TCustomEdit::SetReadOnly(true);
    Key = 0;
    return;
  }
  TCustomEdit::SetReadOnly(false);
  if (Shift.Contains(ssCtrl) || GetDroppedDown()) return;

  const bool numpad = Key >= VK_NUMPAD0 && Key <= VK_NUMPAD9;
  const bool typing = Key == VK_BACK || Key == VK_SPACE || Key == VK_RIGHT || Key == VK_DELETE ||
                      IsDigitKey(Key) || IsLetterKey(Key) || numpad || Key > 145;
  const bool zeroValue = FDateTime == 0 || (!IsTimeOnly() && Day(FDateTime) == 0);
  // The first typing key in an empty picker creates a value and selects field 1. Space, Right and
  // the deleting keys stop there, while a digit or letter goes on to act on that first field.
  if (typing && !alt && GetText().empty() && zeroValue) {
    BeginEdit();
    const TDateTime start = StartValue(IsDigitKey(Key) || numpad);
    FIsCleared = false;
    FDateTime = start;
    SetText(FormatValue(start));
    SetModifiedFlag(true);
    FPos = 1;
    SelectCurrentField();
    if (Key == VK_SPACE || Key == VK_RIGHT || Key == VK_BACK || Key == VK_DELETE) {
      Key = 0;
      return;
    }
  } else if (!GetText().empty() && GetSelStart() == 0 && GetSelLength() == static_cast<int>(GetText().size()) &&
             Key != VK_BACK && Key != VK_DELETE) {
    // With everything selected no single field is current, so the key applies to the first one.
    FPos = 1;
    SelectCurrentField();
  }

  if (!alt) {
    // Plus and equals both step up, and KeyOfChar compares Shift exactly, so a key carrying both
    // characters works with and without Shift.
    if (Key == VK_ADD || KeyOfChar(u'+', Key, Shift.Contains(ssShift)) || KeyOfChar(u'=', Key, Shift.Contains(ssShift)))
      Key = VK_UP;
    else if (Key == VK_SUBTRACT || KeyOfChar(u'-', Key, Shift.Contains(ssShift)))
      Key = VK_DOWN;
    else if (numpad)
      Key = static_cast<WORD>(u'0' + (Key - VK_NUMPAD0));
    // Under auto-advance a completed field has already moved the selection on, so a separator
    // typed then must not move it again. It counts only while a field is half typed.
    if (!FOptions.Contains(kfDTOAutoAdvance) || FInDigitEdit) {
      const bool shift = Shift.Contains(ssShift);
      if (KeyOfChar(FormatSettings.DateSeparator, Key, shift) || KeyOfChar(FormatSettings.TimeSeparator, Key, shift) ||
          (FormatSettings.DateSeparator == u'/' && KeyOfChar(u'/', Key, shift)))
        Key = VK_RIGHT;
    }
  }

  const bool fieldKey = Key == VK_DELETE || Key == VK_BACK || Key == VK_UP || Key == VK_DOWN || Key == VK_HOME ||
                        Key == VK_END || IsLetterKey(Key) || IsDigitKey(Key);
  bool wasDigitEdit = FInDigitEdit;
  TParts parts;
  int start = 0, length = 0;
  String token;
  if (fieldKey) {
    FIsCleared = false;
    if (Shift.Contains(ssShift) && (Key == VK_HOME || Key == VK_END)) return;
    // Delete has no effect while a field is half typed.
    if (Key == VK_DELETE && FInDigitEdit) {
      Key = 0;
      return;
    }
    if (IsLetterKey(Key) || IsDigitKey(Key)) {
      wasDigitEdit = FInDigitEdit;
    } else if (FInDigitEdit && Key != VK_BACK) {
      // The typed digits are stored before a step or jump, so the key starts from the number the
      // user sees.
      CommitDigitEdit();
      wasDigitEdit = false;
    }
    if (FDateTime == 0 && (Key == VK_HOME || Key == VK_END || Key == VK_UP || Key == VK_DOWN)) {
      FDateTime = Date();
      SetText(FormatValue(FDateTime));
    }
    if ((Key == VK_UP || Key == VK_DOWN) && OutsideRange(FDateTime)) {
      // A stored value the picker could never have set stays as it is: a
      // step from it would replace it by a bound.
      MessageBeep(0);
      Key = 0;
      return;
    }
    // Decoded only here, because the commit and the default of today above may both have changed
    // FDateTime.
    parts = Decode(FDateTime);
    LocateCurrent(start, length, token, FDateTime);
    BeginEdit();
  }

  bool acted = true;
  switch (Key) {
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END: acted = ApplyFieldKey(Key, parts, token); break;
    case VK_BACK:
    case VK_DELETE:
      if (FInDigitEdit) {
        // The last typed digit goes.
        const int caret = GetSelStart();
        if (caret > start) {
          String t = GetText();
          t.erase(static_cast<std::size_t>(caret - 1), 1);
          const bool modified = GetModified();
          SetText(t);
          SetModified(modified);
          SetSelStart(caret - 1);
          SetSelLength(0);
          if (FYearDigits > 0) --FYearDigits;
        }
        Key = 0;
        return;
      }
      // The field also holds a date, so clearing a time-only picker removes the time and keeps the
      // day.
      if (IsTimeOnly() && GetField() && GetField()->GetDataType() == ftDateTime) {
        FDateTime = Day(FDateTime);
        SetText(String());
      } else if (UsesOptionalTimeFormat() &&
                 VisibleFieldCount() > kfCountFormatFields(ExpandedDisplayFormat(), true, false) &&
                 kfIsFieldLetter(kfFormatTokenLetter(token), false, true)) {
        // Dropping the optional time leaves the date. The time fields vanish from the text, so the
        // selection moves to the last field still shown.
        FDateTime = Day(FDateTime);
        SetText(FormatValue(FDateTime));
        FPos = LastShownField();
        SelectCurrentField();
      } else {
        FDateTime = 0;
        SetText(String());
        if (HandleAllocated()) ShowCaret(GetHandle());
        FPos = 1;
        FIsCleared = true;
      }
      break;
    case VK_SPACE:
    case VK_RIGHT: {
      const int last = LastShownField();
      // On the last shown field with more fields in the format, the time is hidden. Moving on adds
      // the current time to the date, or starts with today's date at midnight if there was no
      // value, and then enters the next field if one is now shown.
      if (UsesOptionalTimeFormat() && FPos >= last && last < CountFormatFields()) {
        CommitDigitEdit();
        const TDateTime base = FDateTime == 0 ? Date() : Day(FDateTime);
        const TDateTime value = FDateTime == 0 ? base : ::ComposeDateTime(base, Time());
        const TParts q = Decode(value);
        ComposeDateTime(q.year, q.month, q.day, q.hour, q.minute, q.second, 0);
        SetModifiedFlag(true);
        FPos = std::min(FPos + 1, LastShownField());
      } else if (FPos < last) {
        // The commit has to precede the increment, since it finds the half-typed field through
        // FPos.
        CommitDigitEdit();
        ++FPos;
      } else {
        CommitDigitEdit();
      }
      SelectCurrentField();
      Key = Key == VK_SPACE ? Key : 0;
      return;
    }
    case VK_LEFT:
      CommitDigitEdit();
      FPos = std::clamp(FPos - 1, 1, LastShownField());
      SelectCurrentField();
      Key = 0;
      return;
    default:
      if (IsDigitKey(Key)) {
        // TypeDigit composes the value itself. The branch returns before the common storing step
        // below, whose parts still hold the value from before the digit.
        acted = TypeDigit(Key - u'0', token, start, length);
        if (acted && !FInDigitEdit) {
          CurrentDigitEditDateTime = 0;
          SetModifiedFlag(true);
        } else if (acted) {
          SetModifiedFlag(true);
        }
        Key = 0;
        return;
      }
      if (IsLetterKey(Key)) {
        // The virtual keys A to Z equal the upper-case letters, which is the case TypeLetter
        // compares in.
        acted = TypeLetter(static_cast<Char>(Key), token, parts);
        if (!acted) {
          Key = 0;
          return;
        }
        if (wasDigitEdit) FInDigitEdit = false;
      }
      break;
  }
  if (fieldKey && acted) {
    // The deleting keys have already set FDateTime and the text, so only steps and letters are
    // composed from the parts.
    if (Key != VK_DELETE && Key != VK_BACK) {
      // A value the bounds refuse leaves the old one, which is no change.
      const bool taken =
          ComposeDateTime(parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second, parts.msec);
      // A time of midnight hides the optional time fields. Stepping the hour from 1:00:00 down to
      // 0 does this, and FPos must then return to a field that is shown.
      if (IsDateTimeValue() && UsesOptionalTimeFormat() && FDateTime == Day(FDateTime)) FPos = LastShownField();
      SelectCurrentField();
      if (!taken) {
        Key = 0;
        return;
      }
    }
    CurrentDigitEditDateTime = 0;
    SetModifiedFlag(true);
  }
  if (Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN || Key == VK_HOME || Key == VK_END ||
      Key == VK_DELETE || Key == VK_BACK || IsLetterKey(Key))
    Key = 0;
}

// Deals with Enter, Tab and Escape before the normal key handling. True means the key has been
// dealt with here.
bool TkfDBCustomDateTimePicker::WindowKeyDown(TMessage& M) {
  if (kfIsDesigning(this)) return false;
  const WORD key = static_cast<WORD>(M.WParam);
  if (key == VK_DELETE) return false;
  if (key != VK_RETURN && key != VK_TAB && key != VK_ESCAPE) return false;
  if (kfIsInGrid(this)) {
    TWinControl* grid = GetParent();
    // Enter goes to the grid in any case, Tab only if the grid uses it for its cells. Both option
    // names are tried, and the one a grid's set doesn't have reads as false.
    if (key == VK_RETURN || (key == VK_TAB && (GridOption(grid, u"goTabs") || GridOption(grid, u"dgTabs")))) {
      if (grid->CanFocus()) grid->SetFocus();
      if (grid->Focused()) grid->Perform(WM_KEYDOWN, key, M.LParam);
      return true;
    }
  }
  // Escape is passed to the form only if the text is unmodified; with changes it stays here, so
  // that KeyPress can restore the old value.
  if (IsMultiLine() && (key == VK_RETURN || (key == VK_ESCAPE && !GetModified()))) {
    // A multi-line window keeps every key: the form's default and cancel buttons get them here.
    if (TCustomForm* form = GetParentForm(this); form && form->Perform(CM_DIALOGKEY, key, M.LParam) != 0) return true;
  }
  return false;
}

// Decides whether a key belongs to the surrounding grid or to the picker. True lets KeyDown go on;
// false means the key has been dealt with.
bool TkfDBCustomDateTimePicker::GridKeyDown(WORD& Key, TShiftState Shift) {
  TWinControl* grid = GetParent();
  const bool alt = Shift.Contains(ssAlt), ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  const bool dropped = GetDroppedDown();
  const auto length = static_cast<int>(GetText().size());
  const int selStart = GetSelStart(), selEnd = selStart + GetSelLength();
  const bool all = selStart == 0 && selEnd == length;
  // A fully selected text counts as being at both its start and its end, so Left and Right can
  // each leave the cell from there.
  const bool atStart = selStart == 0 && (selEnd == 0 || all);
  const bool atEnd = selEnd == length && (selStart == selEnd || all);
  const bool always = !dropped && kfObjectInheritsFrom(grid, u"TkfDBGrid") && GridOption(grid, u"dgAlwaysShowEditor");
  const bool inspector = kfIsInInspector(this);
  bool toGrid = false;
  switch (Key) {
    case VK_ESCAPE: toGrid = !GetModified(); break;
    case VK_PRIOR:
    case VK_NEXT: toGrid = !dropped && !alt; break;
    case VK_HOME: toGrid = always && (ctrl || (all && atStart)); break;
    case VK_END: toGrid = always && (ctrl || (all && atEnd)); break;
    case VK_LEFT: toGrid = !inspector && always && (ctrl || atStart); break;
    case VK_RIGHT: toGrid = !inspector && always && (ctrl || atEnd); break;
    case VK_UP:
    // With a single field selected, Up and Down step its value. They move between grid rows only
    // with Ctrl or when the whole text is selected.
    case VK_DOWN: toGrid = !dropped && !alt && (ctrl || all); break;
    case VK_INSERT: toGrid = !shift; break;
    case VK_DELETE: toGrid = ctrl; break;
    case VK_F2:
      if (grid->OnKeyDown) grid->OnKeyDown(grid, Key, Shift);
      SetSelStart(length);
      SetSelLength(0);
      FPos = 1;
      SelectCurrentField();
      Key = 0;
      return false;
    default: break;
  }
  if (inspector && !dropped && ((Key == VK_LEFT && (ctrl || atStart)) || (Key == VK_RIGHT && (ctrl || atEnd)))) {
    // The inspector moves between its rows and columns itself.
    grid->Perform(WM_KEYDOWN, Key, 0);
    Key = 0;
    return false;
  }
  // Without editing there are no fields to move between, so the movement keys go to the grid.
  if (!CanEditValue() && (Key == VK_END || Key == VK_HOME || Key == VK_LEFT || Key == VK_RIGHT)) toGrid = true;
  if (toGrid) {
    GiveKeyToGrid(grid, Key);
    return false;
  }
  // The grid's handler sees the keys the picker keeps and may clear them, which is why the result
  // depends on Key. Enter and Tab are withheld from it unless the picker is the form's active
  // control.
  if (grid->OnKeyDown) {
    TCustomForm* form = GetParentForm(this);
    const bool active = form && form->GetActiveControl() == this;
    if (!((Key == VK_RETURN || Key == VK_TAB) && !active)) grid->OnKeyDown(grid, Key, Shift);
  }
  return Key != 0;
}

void TkfDBCustomDateTimePicker::KeyPress(Char& Key) {
  if (kfIsInGrid(this)) {
    TWinControl* grid = GetParent();
    if (grid->OnKeyPress) grid->OnKeyPress(grid, Key);
    if (Key == u'\t') {
      Key = 0;
      return;
    }
  }
  // If the value can't be edited, control characters such as Enter and Escape still go on, while
  // Backspace and printable ones stop here.
  const bool control = Key < 32 && Key != u'\b';
  if (!control && !CanEditValue()) {
    Key = 0;
    return;
  }
  TWinControl::KeyPress(Key);
  // Applies when a space arrives and the text is still empty. A picker set up for data but without
  // a field is left out, as in KeyDown.
  if (Key == u' ' && GetText().empty() && !(!GetField() && (GetDataSource() || !GetDataField().empty()))) {
    BeginEdit();
    FIsCleared = false;
    SetDateTime(Now());
    SetModifiedFlag(true);
    SelectCurrentField();
  }
  if (TField* f = GetField(); f && Key >= 32 && !f->IsValidChar(Key) && !(Key >= u'0' && Key <= u'9')) MessageBeep(0);
  switch (Key) {
    // Deleting is KeyDown's work; letting these through would make the edit window remove
    // characters on its own.
    case u'\b':
    case 24:  // Ctrl+X
      Key = 0;
      return;
    case u'\r':
      CommitDigitEdit();
      SelectCurrentField();
      Key = 0;
      return;
    case 27:
      Key = 0;
      // The flag is good for one Escape: it is cleared here, and the next press resets the value.
      if (SkipEscapeReset) {
        SkipEscapeReset = false;
        if (GetText().empty() && HandleAllocated()) ShowCaret(GetHandle());
        return;
      }
      // The value is restored first, since the text and the selected field are both worked out
      // from it.
      ResetValue();
      SetText(DisplayText(FDateTime));
      SetModified(false);
      FInDigitEdit = false;
      SelectCurrentField();
      if (!GetText().empty()) FIsCleared = false;
      else if (HandleAllocated()) ShowCaret(GetHandle());
      if (kfIsInGrid(this) && !kfIsInInspector(this)) {
        if (GetParent()->CanFocus()) GetParent()->SetFocus();
      } else {
        SelectAll();
      }
      return;
    default:
      // Printable characters never reach the edit window, because KeyDown has already put them
      // into the fields.
      if (Key >= 32) Key = 0;
      return;
  }
}

// ---- mouse -----------------------------------------------------------------------------------

void TkfDBCustomDateTimePicker::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button != mbLeft || GetText().empty()) {
    TCustomEdit::MouseDown(Button, Shift, X, Y);
    return;
  }
  if (Shift.Contains(ssDouble)) {
    TControl::MouseDown(Button, Shift, X, Y);
    SelectAll();
    return;
  }
  // This calls TControl's version and bypasses TCustomEdit's, as a click here selects a field and
  // not a character position.
  TControl::MouseDown(Button, Shift, X, Y);
  if (CanFocus() && !Focused()) SetFocus();
  // A half-typed value is taken over before the click is evaluated. The text is rewritten first,
  // so the character found under the pointer matches the field positions computed below. The
  // commit that follows then finds nothing left to do.
  if (CurrentDigitEditDateTime != 0) {
    const TDateTime pending = CurrentDigitEditDateTime;
    CurrentDigitEditDateTime = 0;
    FInDigitEdit = false;
    FYearDigits = 0;
    SetDateTime(pending);
    RefreshText();
  }
  CommitDigitEdit();
  const int at = CharFromPoint(X, Y);
  const TDateTime value = GetDroppedDown() && GetCalendar() ? FDateTime : FDateTime;
  const bool dateTime = IsDateTimeValue();
  const String expanded = ExpandedDisplayFormat();
  const auto textLength = static_cast<int>(GetText().size());
  const int count = CountFormatFields();
  int pos = 1;
  for (int n = 1; n <= count; ++n) {
    const TkfFormatField f =
        kfLocateFormatField(expanded, n, value, dateTime || IsDateOnly(), dateTime || IsTimeOnly());
    if (!f.found) break;
    pos = n;
    // The first field ending beyond the click wins, so a click on a separator selects the field
    // after it: in "dd.mm.yyyy" position 2 isn't below the day's end of 2, and the month is taken.
    // A field that reaches the end of the text stops the search, which keeps hidden time fields
    // out.
    const int end = f.start + f.length;
    if (end >= textLength || end > at) break;
  }
  FPos = pos;
  SelectCurrentField();
}
