// Calendar arithmetic, date and time text. Day numbers follow the proleptic
// Gregorian calendar, years 1 to 9999.
#include "platform/rtl/DateUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/rtl/DigitPairs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;
// Nested formats (c, ddddd, t, tt) expand at most this deep, as on the platform.
constexpr int kMaxFormatDepth = 2;
constexpr double kFarOutside = 1e9;

// Days since 1970-01-01 of a civil date, counted in 400-year eras.
constexpr Int64 DaysFromCivil(Int64 y, unsigned m, unsigned d) {
  y -= m <= 2;
  const Int64 era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<Int64>(doe) - 719468;
}

// The civil date of a day of the calendar (years 1 to 9999), `z` counted
// from 1970-01-01. The year is counted from March (so that a leap day ends
// it) in 32-bit products and shifts instead of divisions: the century of
// the day, the year within the century, then month and day from the day of
// that year, each by a multiplication whose high part is the quotient.
void CivilFromDays(Int64 z, int& year, int& month, int& day) {
  // Days since 0000-03-01: at least 306 and below 2^22 within the calendar.
  const auto n = static_cast<std::uint32_t>(z + 719468);
  const std::uint32_t n1 = 4 * n + 3;
  const std::uint32_t century = n1 / 146097;
  const std::uint32_t ofCentury = n1 % 146097 / 4;
  // The year within the century: (4 * ofCentury + 3) / 1461 as a 64-bit
  // product's high half, and its day from the low half.
  const std::uint64_t p2 = std::uint64_t{2939745} * (4 * ofCentury + 3);
  const auto yearOfCentury = static_cast<std::uint32_t>(p2 >> 32);
  const std::uint32_t dayOfYear = static_cast<std::uint32_t>(p2) / 2939745 / 4;
  // Month (3 to 14, March first) and day from the day of the year.
  const std::uint32_t n3 = 2141 * dayOfYear + 197913;
  const std::uint32_t m = n3 >> 16;
  const bool january = dayOfYear >= 306;  // January or February of the next year
  day = static_cast<int>((n3 & 0xFFFF) / 2141 + 1);
  month = static_cast<int>(january ? m - 12 : m);
  year = static_cast<int>(100 * century + yearOfCentury + january);
}

// The day number and the milliseconds of the day; the time is rounded to the
// millisecond and a time that rounds up to midnight moves to the next day.
void SplitDateTime(TDateTime value, Int64& day, int& msec) {
  // Far outside the calendar (and NaN) nothing is decoded; keep the numbers in range.
  if (std::isnan(value)) value = kFarOutside;
  value = std::clamp(value, -kFarOutside, kFarOutside);
  // Within that range a conversion to a whole number is the truncation, and
  // of the non-negative milliseconds their floor.
  day = static_cast<Int64>(value);
  Int64 ms = static_cast<Int64>(std::fabs(value - static_cast<double>(day)) * MSecsPerDay + 0.5);
  if (ms >= static_cast<Int64>(MSecsPerDay)) {
    ms -= static_cast<Int64>(MSecsPerDay);
    day += 1;
  }
  msec = static_cast<int>(ms);
}

TDateTime TimeOfDay(TDateTime value) { return std::fabs(value - std::trunc(value)); }

}  // namespace

// ---- Time stamps and calendar -------------------------------------------------

TTimeStamp DateTimeToTimeStamp(TDateTime dateTime) {
  Int64 day;
  int msec;
  SplitDateTime(dateTime, day, msec);
  return TTimeStamp{msec, static_cast<int>(day + DateDelta)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& ts) {
  return ComposeDateTime(static_cast<double>(ts.Date - DateDelta), static_cast<double>(ts.Time) / MSecsPerDay);
}

double TimeStampToMSecs(const TTimeStamp& ts) {
  return static_cast<double>(ts.Date) * MSecsPerDay + ts.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  const double date = std::floor(msecs / MSecsPerDay);
  return TTimeStamp{static_cast<int>(msecs - date * MSecsPerDay), static_cast<int>(date)};
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

int DaysInMonth(TDateTime date) {
  WORD y, m, d;
  DecodeDate(date, y, m, d);
  return DaysInAMonth(y, m);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  // Every month has 28 days: only a later day asks for the month's length.
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
      (day > 28 && day > DaysInAMonth(year, month)))
    return false;
  // Within the calendar the years count from 0 up: the days of its eras
  // are counted unsigned.
  const unsigned m = static_cast<unsigned>(month);
  const unsigned y = static_cast<unsigned>(year) - (m <= 2);
  const unsigned era = y / 400, yoe = y % 400;
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(day) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  date = static_cast<double>(static_cast<Int64>(era * 146097 + doe) - 719468 + UnixDateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime date;
  if (!TryEncodeDate(year, month, day, date)) throw EConvertError(SDateEncodeError);
  return date;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time) {
  if (hour < 0 || hour >= HoursPerDay || minute < 0 || minute >= 60 || second < 0 || second >= 60 || msec < 0 ||
      msec >= 1000)
    return false;
  time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime time;
  if (!TryEncodeTime(hour, minute, second, msec, time)) throw EConvertError(STimeEncodeError);
  return time;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  const double day = std::trunc(date);
  return day < 0 ? day - std::fabs(time) : day + std::fabs(time);
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& value) {
  TDateTime date, time;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time)) return false;
  value = ComposeDateTime(date, time);
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

namespace {
// The date and the time of day of a value split once.
void DecodeDayOf(const TTimeStamp& ts, WORD& year, WORD& month, WORD& day) {
  constexpr Int64 maxDay = DaysFromCivil(kMaxYear, 12, 31) + UnixDateDelta + DateDelta;
  if (ts.Date <= 0 || ts.Date > maxDay) {
    year = month = day = 0;
    return;
  }
  int y, m, d;
  CivilFromDays(static_cast<Int64>(ts.Date) - DateDelta - UnixDateDelta, y, m, d);
  year = static_cast<WORD>(y);
  month = static_cast<WORD>(m);
  day = static_cast<WORD>(d);
}

void DecodeTimeOf(const TTimeStamp& ts, WORD& hour, WORD& minute, WORD& second, WORD& msec) {
  int ms = ts.Time;
  hour = static_cast<WORD>(ms / 3600000);
  ms %= 3600000;
  minute = static_cast<WORD>(ms / 60000);
  ms %= 60000;
  second = static_cast<WORD>(ms / 1000);
  msec = static_cast<WORD>(ms % 1000);
}
}  // namespace

void DecodeDate(TDateTime date, WORD& year, WORD& month, WORD& day) {
  DecodeDayOf(DateTimeToTimeStamp(date), year, month, day);
}

void DecodeTime(TDateTime time, WORD& hour, WORD& minute, WORD& second, WORD& msec) {
  DecodeTimeOf(DateTimeToTimeStamp(time), hour, minute, second, msec);
}

void DecodeDateTime(TDateTime value, WORD& year, WORD& month, WORD& day, WORD& hour, WORD& minute, WORD& second,
                    WORD& msec) {
  const TTimeStamp ts = DateTimeToTimeStamp(value);
  DecodeDayOf(ts, year, month, day);
  DecodeTimeOf(ts, hour, minute, second, msec);
}

int DayOfWeek(TDateTime date) {
  const int d = DateTimeToTimeStamp(date).Date;
  return ((d % 7) + 7) % 7 + 1;
}

TDateTime Now() { return GetClock().Now(); }
TDateTime Date() { return std::trunc(Now()); }
TDateTime Time() { return TimeOfDay(Now()); }

TDateTime IncMonth(TDateTime date, int months) {
  WORD y, m, d;
  DecodeDate(date, y, m, d);
  const int total = y * 12 + (m - 1) + months;
  const int year = total / 12;
  const int month = total % 12 + 1;
  const int day = std::min<int>(d, DaysInAMonth(year, month));
  return ComposeDateTime(EncodeDate(year, month, day), TimeOfDay(date));
}

TDateTime IncYear(TDateTime value, int years) { return IncMonth(value, years * 12); }
TDateTime IncWeek(TDateTime value, int weeks) { return value + weeks * 7.0; }
TDateTime IncDay(TDateTime value, int days) { return value + days; }
TDateTime IncHour(TDateTime value, Int64 hours) { return value + static_cast<double>(hours) / HoursPerDay; }
TDateTime IncMinute(TDateTime value, Int64 minutes) { return value + static_cast<double>(minutes) / MinsPerDay; }
TDateTime IncSecond(TDateTime value, Int64 seconds) { return value + static_cast<double>(seconds) / SecsPerDay; }
TDateTime IncMilliSecond(TDateTime value, Int64 msecs) { return value + static_cast<double>(msecs) / MSecsPerDay; }

Int64 DateTimeToUnix(TDateTime value) { return Round((value - UnixDateDelta) * SecsPerDay); }
TDateTime UnixToDateTime(Int64 seconds) { return static_cast<double>(seconds) / SecsPerDay + UnixDateDelta; }

// ---- Formatting ----------------------------------------------------------------

namespace {

Char Upper(Char c) { return (c >= u'a' && c <= u'z') ? static_cast<Char>(c - 32) : c; }

bool StartsWithText(const String& s, size_t i, const char16_t* what) {
  for (size_t k = 0; what[k]; ++k)
    if (i + k >= s.size() || Upper(s[i + k]) != what[k]) return false;
  return true;
}

// The decimal digits of a part of a date (below 100,000) at `p`, zeros
// before them up to `least` digits; returns the end.
Char* PutDigits(Char* p, unsigned value, unsigned least) {
  if (value < 100 && least <= 2) {  // a day, an hour ...: most numbers of a date
    if (value >= 10 || least == 2) *p++ = static_cast<Char>(u'0' + value / 10);
    *p++ = static_cast<Char>(u'0' + value % 10);
    return p;
  }
  if (value < 10000 && least == 4) {  // a year
    rtl_digits::PutPair(value / 100, p);
    rtl_digits::PutPair(value % 100, p + 2);
    return p + 4;
  }
  Char digits[5];
  unsigned n = 0;
  do {
    digits[n++] = static_cast<Char>(u'0' + value % 10);
    value /= 10;
  } while (value != 0 && n < 5);
  for (unsigned i = n; i < least; ++i) *p++ = u'0';
  while (n > 0) *p++ = digits[--n];
  return p;
}

// A format made into steps once (TDateSteps), so that the steps, not the
// format, are read for each value: the texts between the parts of the value,
// and the parts as numbers or names.
struct TDateStep {
  enum TKind : unsigned char {
    Text,        // Pool[From, From + Length)
    Year2,       // the number parts, at least Digits digits
    Year4,
    Month,
    Day,
    Hour,
    Hour12,
    Minute,
    Second,
    MSec,
    ShortMonth,  // the names of the settings the value is formatted with
    LongMonth,
    ShortDay,
    LongDay,
    AmPm,        // TimeAMString or TimePMString
    AmPmText,    // Pool[From, From + Length) before noon, else Pool[Other, Other + Length)
    TimeOnly,    // the next Length steps only where the value has a time of day
  };
  TKind Kind = Text;
  unsigned char Digits = 0;
  std::size_t From = 0, Length = 0, Other = 0;
};

struct TDateSteps {
  std::vector<TDateStep> Steps;
  String Pool;
  // The settings the steps were made from.
  enum TUses : unsigned { ShortDate = 1, LongDate = 2, ShortTime = 4, LongTime = 8, DateSeparator = 16, TimeSeparator = 32 };
  unsigned Uses = 0;
  // Room for the text of any value, but the names of the settings.
  size_t Room = 0;
  bool Names = false;
  // Whether a step reads the time of day.
  bool TimeParts = false;
  // Where every part is a number of a fixed count of digits (dd.mm.yyyy,
  // hh:nn:ss), the text of every value is Template with the parts' digits
  // written at their places; the time of day, where only a value that has
  // one shows it, is Template[TimeFrom, TimeTo). A slot is two digits
  // (a four-digit year two slots), the milliseconds' hundreds one.
  enum TPart : unsigned char { Century, YearOfCentury, MonthPart, DayPart, HourPart, Hour12Part, MinutePart,
                               SecondPart, MSecTensPart, MSecHundredsPart, PartCount };
  struct TSlot {
    size_t At;
    TPart Part;
  };
  bool Fixed = false;
  String Template;
  std::vector<TSlot> Slots;
  size_t TimeFrom = 0, TimeTo = 0;
  bool TimeOnly = false;
};

// The digits a part of a date always has in a fixed form (0: none).
size_t FixedDigits(const TDateStep& step) {
  switch (step.Kind) {
    case TDateStep::Year4: return step.Digits == 4 ? 4 : 0;
    case TDateStep::Year2:
    case TDateStep::Month:
    case TDateStep::Day:
    case TDateStep::Hour:
    case TDateStep::Hour12:
    case TDateStep::Minute:
    case TDateStep::Second: return step.Digits == 2 ? 2 : 0;
    case TDateStep::MSec: return step.Digits == 3 ? 3 : 0;
    default: return 0;
  }
}

// Makes the template of steps of fixed form, where they are.
void MakeFixed(TDateSteps& made) {
  constexpr size_t kMostFixed = 48;  // longer texts are written step by step
  const std::vector<TDateStep>& steps = made.Steps;
  size_t timeEnd = 0;  // the index of the step after the time of day
  for (size_t i = 0; i < steps.size(); ++i) {
    if (made.TimeOnly && i == timeEnd) made.TimeTo = made.Template.size();
    const TDateStep& step = steps[i];
    if (step.Kind == TDateStep::Text) {
      made.Template.append(made.Pool, step.From, step.Length);
    } else if (step.Kind == TDateStep::TimeOnly) {
      if (made.TimeOnly) return;
      made.TimeOnly = true;
      made.TimeFrom = made.Template.size();
      timeEnd = i + 1 + step.Length;
    } else if (const size_t digits = FixedDigits(step); digits > 0) {
      const size_t at = made.Template.size();
      using S = TDateSteps;
      switch (step.Kind) {
        case TDateStep::Year4:
          made.Slots.push_back({at, S::Century});
          made.Slots.push_back({at + 2, S::YearOfCentury});
          break;
        case TDateStep::Year2: made.Slots.push_back({at, S::YearOfCentury}); break;
        case TDateStep::Month: made.Slots.push_back({at, S::MonthPart}); break;
        case TDateStep::Day: made.Slots.push_back({at, S::DayPart}); break;
        case TDateStep::Hour: made.Slots.push_back({at, S::HourPart}); break;
        case TDateStep::Hour12: made.Slots.push_back({at, S::Hour12Part}); break;
        case TDateStep::Minute: made.Slots.push_back({at, S::MinutePart}); break;
        case TDateStep::Second: made.Slots.push_back({at, S::SecondPart}); break;
        case TDateStep::MSec:
          made.Slots.push_back({at, S::MSecHundredsPart});
          made.Slots.push_back({at + 1, S::MSecTensPart});
          break;
        default: return;
      }
      made.Template.append(digits, u'0');
    } else {
      return;
    }
    if (made.Template.size() > kMostFixed) return;
  }
  if (made.TimeOnly && timeEnd >= steps.size()) made.TimeTo = made.Template.size();
  made.Fixed = true;
}

// Makes the steps of a format as the settings expand it; nested formats (c,
// ddddd, t, tt) expand at most kMaxFormatDepth deep.
class TDateStepMaker {
 public:
  TDateStepMaker(const TFormatSettings& settings, TDateSteps& steps) : FSettings(settings), FOut(steps) {}

  void Add(const String& format, int depth) {
    if (depth > kMaxFormatDepth) return;
    Char lastToken = 0;
    const size_t n = format.size();
    size_t i = 0;
    while (i < n) {
      const Char c = format[i];
      Char token = Upper(c);
      if (token < u'A' || token > u'Z') {
        ++i;
        if (c == u'"' || c == u'\'') {
          const size_t close = format.find(c, i);
          const size_t stop = close == String::npos ? n : close;
          PutText(format.data() + i, stop - i);
          i = stop == n ? n : stop + 1;
        } else if (c == u'/') {
          FOut.Uses |= TDateSteps::DateSeparator;
          PutText(&FSettings.DateSeparator, 1);
        } else if (c == u':') {
          FOut.Uses |= TDateSteps::TimeSeparator;
          PutText(&FSettings.TimeSeparator, 1);
        } else {
          PutText(&c, 1);
        }
        continue;
      }
      if (token == u'M' && lastToken == u'H') token = u'N';
      lastToken = token;
      size_t count = 1;
      auto takeRun = [&] {
        while (i + count < n && Upper(format[i + count]) == Upper(c)) ++count;
      };
      switch (token) {
        case u'Y':
          takeRun();
          count <= 2 ? Put(TDateStep::Year2, 2) : Put(TDateStep::Year4, 4);
          break;
        case u'M':
          takeRun();
          if (count <= 2)
            Put(TDateStep::Month, static_cast<int>(count));
          else
            Put(count == 3 ? TDateStep::ShortMonth : TDateStep::LongMonth, 0);
          break;
        case u'D':
          takeRun();
          if (count <= 2)
            Put(TDateStep::Day, static_cast<int>(count));
          else if (count == 3)
            Put(TDateStep::ShortDay, 0);
          else if (count == 4)
            Put(TDateStep::LongDay, 0);
          else
            AddSetting(count == 5 ? TDateSteps::ShortDate : TDateSteps::LongDate, depth);
          break;
        case u'H':
          takeRun();
          Put(Uses12Hours(format, i + count) ? TDateStep::Hour12 : TDateStep::Hour, count >= 2 ? 2 : 1);
          break;
        case u'N':
          takeRun();
          Put(TDateStep::Minute, count >= 2 ? 2 : 1);
          break;
        case u'S':
          takeRun();
          Put(TDateStep::Second, count >= 2 ? 2 : 1);
          break;
        case u'Z':
          takeRun();
          Put(TDateStep::MSec, count >= 3 ? 3 : 1);
          break;
        case u'T':
          takeRun();
          AddSetting(count == 1 ? TDateSteps::ShortTime : TDateSteps::LongTime, depth);
          break;
        case u'C': {
          AddSetting(TDateSteps::ShortDate, depth);
          // The time only where the value has one.
          const size_t guard = FOut.Steps.size();
          Put(TDateStep::TimeOnly, 0);
          PutText(u" ", 1);
          AddSetting(TDateSteps::LongTime, depth);
          FOut.Steps[guard].Length = FOut.Steps.size() - guard - 1;
          break;
        }
        case u'A':
          if (StartsWithText(format, i, u"AMPM")) {
            Put(TDateStep::AmPm, 0);
            count = 4;
          } else if (StartsWithText(format, i, u"AM/PM")) {
            PutChoice(format.data() + i, format.data() + i + 3, 2);  // the letters as written
            count = 5;
          } else if (StartsWithText(format, i, u"A/P")) {
            PutChoice(format.data() + i, format.data() + i + 2, 1);
            count = 3;
          } else {
            PutText(&c, 1);
          }
          break;
        default:
          PutText(&c, 1);
          break;
      }
      i += count;
    }
  }

 private:
  // The 12-hour clock applies when an am/pm marker follows before the next hour.
  static bool Uses12Hours(const String& format, size_t from) {
    bool quoted = false;
    for (size_t i = from; i < format.size(); ++i) {
      const Char c = Upper(format[i]);
      if (c == u'"' || c == u'\'') {
        quoted = !quoted;
      } else if (!quoted && c == u'A') {
        return StartsWithText(format, i, u"AM/PM") || StartsWithText(format, i, u"A/P") ||
               StartsWithText(format, i, u"AMPM");
      } else if (!quoted && c == u'H') {
        return false;
      }
    }
    return false;
  }

  // A format of the settings, nested.
  void AddSetting(TDateSteps::TUses which, int depth) {
    FOut.Uses |= which;
    Add(which == TDateSteps::ShortDate  ? FSettings.ShortDateFormat
        : which == TDateSteps::LongDate ? FSettings.LongDateFormat
        : which == TDateSteps::ShortTime ? FSettings.ShortTimeFormat
                                         : FSettings.LongTimeFormat,
        depth + 1);
  }

  void Put(TDateStep::TKind kind, int digits) {
    TDateStep step;
    step.Kind = kind;
    step.Digits = static_cast<unsigned char>(digits);
    FOut.Steps.push_back(step);
    if ((kind >= TDateStep::Hour && kind <= TDateStep::MSec) || kind == TDateStep::AmPm || kind == TDateStep::TimeOnly)
      FOut.TimeParts = true;
    if (kind >= TDateStep::ShortMonth && kind <= TDateStep::AmPm)
      FOut.Names = true;
    else if (kind != TDateStep::TimeOnly)
      FOut.Room += kNumberRoom;
  }
  // Text right after text goes on in the same step.
  void PutText(const Char* text, size_t length) {
    if (length == 0) return;
    if (FOut.Steps.empty() || FOut.Steps.back().Kind != TDateStep::Text ||
        FOut.Steps.back().From + FOut.Steps.back().Length != FOut.Pool.size()) {
      TDateStep step;
      step.From = FOut.Pool.size();
      FOut.Steps.push_back(step);
    }
    FOut.Pool.append(text, length);
    FOut.Steps.back().Length += length;
    FOut.Room += length;
  }
  void PutChoice(const Char* am, const Char* pm, size_t length) {
    TDateStep step;
    step.Kind = TDateStep::AmPmText;
    step.From = FOut.Pool.size();
    step.Length = length;
    FOut.Pool.append(am, length);
    step.Other = FOut.Pool.size();
    FOut.Pool.append(pm, length);
    FOut.Steps.push_back(step);
    FOut.Room += length;
    FOut.TimeParts = true;
  }

  static constexpr size_t kNumberRoom = 5;  // the digits of a part of a date

  const TFormatSettings& FSettings;
  TDateSteps& FOut;
};

String FormatSteps(const TDateSteps& made, TDateTime value, const TFormatSettings& settings) {
  WORD year, month, day, hour = 0, minute = 0, second = 0, msec = 0;
  const TTimeStamp ts = DateTimeToTimeStamp(value);
  DecodeDayOf(ts, year, month, day);
  if (made.TimeParts) DecodeTimeOf(ts, hour, minute, second, msec);
  if (made.Fixed) {
    // The template's copy is the text: each slot's two digits (a part's
    // last two) come as a pair from a table, the parts taken from an array.
    // A part is below 100 but the year, whose two halves are two parts.
    unsigned parts[TDateSteps::PartCount];
    const unsigned y = year;
    parts[TDateSteps::Century] = y / 100u;
    parts[TDateSteps::YearOfCentury] = y % 100u;
    parts[TDateSteps::MonthPart] = month;
    parts[TDateSteps::DayPart] = day;
    if (made.TimeParts) {
      const unsigned h = hour, ms = msec;
      parts[TDateSteps::HourPart] = h;
      parts[TDateSteps::Hour12Part] = h == 0 ? 12u : h > 12 ? h - 12 : h;
      parts[TDateSteps::MinutePart] = minute;
      parts[TDateSteps::SecondPart] = second;
      parts[TDateSteps::MSecTensPart] = ms % 100u;
      parts[TDateSteps::MSecHundredsPart] = ms / 100u;
    }
    String text = made.Template;
    Char* const first = text.data();
    for (const TDateSteps::TSlot& slot : made.Slots) {
      if (slot.Part == TDateSteps::MSecHundredsPart)
        first[slot.At] = static_cast<Char>(u'0' + parts[slot.Part]);
      else
        rtl_digits::PutPair(parts[slot.Part], first + slot.At);
    }
    // No time of day: the text around it.
    if (made.TimeOnly && !(hour || minute || second || msec)) text.erase(made.TimeFrom, made.TimeTo - made.TimeFrom);
    return text;
  }
  const std::vector<TDateStep>& steps = made.Steps;
  const auto nameOf = [&](const TDateStep& step) -> const String* {
    switch (step.Kind) {
      case TDateStep::ShortMonth: return month >= 1 ? &settings.ShortMonthNames[month] : nullptr;
      case TDateStep::LongMonth: return month >= 1 ? &settings.LongMonthNames[month] : nullptr;
      case TDateStep::ShortDay: return &settings.ShortDayNames[DayOfWeek(value)];
      case TDateStep::LongDay: return &settings.LongDayNames[DayOfWeek(value)];
      case TDateStep::AmPm: return hour < 12 ? &settings.TimeAMString : &settings.TimePMString;
      default: return nullptr;
    }
  };
  // The text is written through a pointer into room made once: on the
  // stack for the common formats.
  size_t room = made.Room;
  if (made.Names)
    for (const TDateStep& step : steps)
      if (const String* name = nameOf(step)) room += name->size();
  constexpr size_t kStackRoom = 64;
  Char onStack[kStackRoom];
  String onHeap;
  if (room > kStackRoom) onHeap.resize(room);
  Char* const first = room > kStackRoom ? onHeap.data() : onStack;
  Char* p = first;
  const Char* const pool = made.Pool.data();
  for (size_t i = 0; i < steps.size(); ++i) {
    const TDateStep& step = steps[i];
    switch (step.Kind) {
      case TDateStep::Text:
        if (step.Length == 1)
          *p++ = pool[step.From];
        else
          p = std::copy(pool + step.From, pool + step.From + step.Length, p);
        break;
      case TDateStep::Year2: p = PutDigits(p, year % 100u, step.Digits); break;
      case TDateStep::Year4: p = PutDigits(p, year, step.Digits); break;
      case TDateStep::Month: p = PutDigits(p, month, step.Digits); break;
      case TDateStep::Day: p = PutDigits(p, day, step.Digits); break;
      case TDateStep::Hour: p = PutDigits(p, hour, step.Digits); break;
      case TDateStep::Hour12: p = PutDigits(p, hour % 12u == 0 ? 12u : hour % 12u, step.Digits); break;
      case TDateStep::Minute: p = PutDigits(p, minute, step.Digits); break;
      case TDateStep::Second: p = PutDigits(p, second, step.Digits); break;
      case TDateStep::MSec: p = PutDigits(p, msec, step.Digits); break;
      case TDateStep::ShortMonth:
      case TDateStep::LongMonth:
      case TDateStep::ShortDay:
      case TDateStep::LongDay:
      case TDateStep::AmPm:
        if (const String* name = nameOf(step)) p = std::copy(name->begin(), name->end(), p);
        break;
      case TDateStep::AmPmText: {
        const Char* text = pool + (hour < 12 ? step.From : step.Other);
        p = std::copy(text, text + step.Length, p);
        break;
      }
      case TDateStep::TimeOnly:
        if (!(hour || minute || second || msec)) i += step.Length;
        break;
    }
  }
  return String(first, p);
}

// The steps of the formats a thread formatted last, with the settings they
// were made from: a grid or a field formats value after value in one format.
struct TKnownDateFormat {
  String Format, ShortDate, LongDate, ShortTime, LongTime;
  Char DateSeparator = 0, TimeSeparator = 0;
  TDateSteps Steps;
  bool Made = false;

  // Compared eight bytes at a time in place (the last eight, or four, may
  // overlap the ones before): a format and the settings' date and time
  // formats are a few characters, and a field compares them for every value
  // it shows.
  static bool Same(const String& a, const String& b) {
    if (a.size() != b.size()) return false;
    const std::size_t n = a.size() * sizeof(Char);
    const char* const p = reinterpret_cast<const char*>(a.data());
    const char* const q = reinterpret_cast<const char*>(b.data());
    const auto same = [p, q]<typename TWord>(std::size_t at, TWord) {
      TWord x, y;
      std::memcpy(&x, p + at, sizeof x);
      std::memcpy(&y, q + at, sizeof y);
      return x == y;
    };
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8)
        if (!same(i, std::uint64_t{})) return false;
      return same(n - 8, std::uint64_t{});
    }
    if (n >= 4) return same(0, std::uint32_t{}) && same(n - 4, std::uint32_t{});
    return n == 0 || same(0, std::uint16_t{});
  }
  // Whether the steps are those of the format under the settings: those of
  // the settings they read are as they were.
  bool Matches(const String& format, const TFormatSettings& s) const {
    const unsigned uses = Steps.Uses;
    return Made && Same(Format, format) && (!(uses & TDateSteps::DateSeparator) || DateSeparator == s.DateSeparator) &&
           (!(uses & TDateSteps::TimeSeparator) || TimeSeparator == s.TimeSeparator) &&
           (!(uses & TDateSteps::ShortDate) || Same(ShortDate, s.ShortDateFormat)) &&
           (!(uses & TDateSteps::LongTime) || Same(LongTime, s.LongTimeFormat)) &&
           (!(uses & TDateSteps::LongDate) || Same(LongDate, s.LongDateFormat)) &&
           (!(uses & TDateSteps::ShortTime) || Same(ShortTime, s.ShortTimeFormat));
  }
};
constexpr size_t kKnownDateFormats = 4;

const TDateSteps& StepsOf(const String& format, const TFormatSettings& settings) {
  thread_local TKnownDateFormat known[kKnownDateFormats];
  thread_local size_t next = 0;
  for (const TKnownDateFormat& k : known)
    if (k.Matches(format, settings)) return k.Steps;
  TKnownDateFormat& k = known[next];
  next = (next + 1) % kKnownDateFormats;
  k.Made = false;
  k.Format = format;
  k.ShortDate = settings.ShortDateFormat;
  k.LongDate = settings.LongDateFormat;
  k.ShortTime = settings.ShortTimeFormat;
  k.LongTime = settings.LongTimeFormat;
  k.DateSeparator = settings.DateSeparator;
  k.TimeSeparator = settings.TimeSeparator;
  k.Steps = TDateSteps();
  TDateStepMaker(settings, k.Steps).Add(format.empty() ? String(u"c") : format, 0);
  MakeFixed(k.Steps);
  k.Made = true;
  return k.Steps;
}

}  // namespace

String FormatDateTime(const String& format, TDateTime value) { return FormatDateTime(format, value, FormatSettings); }

String FormatDateTime(const String& format, TDateTime value, const TFormatSettings& settings) {
  return FormatSteps(StepsOf(format, settings), value, settings);
}

String DateToStr(TDateTime date) { return DateToStr(date, FormatSettings); }
String DateToStr(TDateTime date, const TFormatSettings& settings) { return FormatDateTime(u"ddddd", date, settings); }
String TimeToStr(TDateTime time) { return TimeToStr(time, FormatSettings); }
String TimeToStr(TDateTime time, const TFormatSettings& settings) { return FormatDateTime(u"tt", time, settings); }
String DateTimeToStr(TDateTime value) { return DateTimeToStr(value, FormatSettings); }
String DateTimeToStr(TDateTime value, const TFormatSettings& settings) { return FormatDateTime(u"c", value, settings); }

// ---- Reading -------------------------------------------------------------------

namespace {

enum class TDateOrder { MDY, DMY, YMD };

TDateOrder DateOrder(const String& shortDateFormat) {
  for (Char c : shortDateFormat) {
    switch (Upper(c)) {
      case u'Y': return TDateOrder::YMD;
      case u'M': return TDateOrder::MDY;
      case u'D': return TDateOrder::DMY;
      default: break;
    }
  }
  return TDateOrder::MDY;
}

class TScanner {
 public:
  TScanner(const String& s, const TFormatSettings& settings) : FText(s), FSettings(settings) {}

  bool AtEnd() {
    Blanks();
    return FPos >= FText.size();
  }

  bool Date(TDateTime& date) {
    int n1, n2, n3, l1, l2, l3;
    if (!ScanNumber(n1, l1) || !Separator(FSettings.DateSeparator) || !ScanNumber(n2, l2)) return false;
    int y, m, d, yearLength;
    const TDateOrder order = DateOrder(FSettings.ShortDateFormat);
    if (Separator(FSettings.DateSeparator)) {
      if (!ScanNumber(n3, l3)) return false;
      switch (order) {
        case TDateOrder::MDY: y = n3; yearLength = l3; m = n1; d = n2; break;
        case TDateOrder::DMY: y = n3; yearLength = l3; m = n2; d = n1; break;
        default: y = n1; yearLength = l1; m = n2; d = n3; break;
      }
      if (yearLength <= 2) y = ExpandTwoDigitYear(y);
    } else {
      WORD cy, cm, cd;
      DecodeDate(::Date(), cy, cm, cd);
      y = cy;
      if (order == TDateOrder::DMY) {
        d = n1;
        m = n2;
      } else {
        m = n1;
        d = n2;
      }
    }
    Separator(FSettings.DateSeparator);  // a trailing separator is allowed
    return TryEncodeDate(y, m, d, date);
  }

  bool Time(TDateTime& time) {
    int baseHour = Marker();
    int hour, minute = 0, second = 0, msec = 0, length;
    if (!ScanNumber(hour, length)) return false;
    if (Separator(FSettings.TimeSeparator)) {
      if (!ScanNumber(minute, length)) return false;
      if (Separator(FSettings.TimeSeparator)) {
        if (!ScanNumber(second, length)) return false;
        if (Separator(FSettings.DecimalSeparator) && !Fraction(msec)) return false;
      }
    }
    if (baseHour < 0) baseHour = Marker();
    if (baseHour >= 0) {
      if (hour == 0 || hour > 12) return false;
      hour = hour % 12 + baseHour;
    }
    return TryEncodeTime(hour, minute, second, msec, time);
  }

  size_t Position() const { return FPos; }
  void SetPosition(size_t pos) { FPos = pos; }

 private:
  void Blanks() {
    while (FPos < FText.size() && FText[FPos] == u' ') ++FPos;
  }

  bool Separator(Char c) {
    Blanks();
    if (FPos < FText.size() && FText[FPos] == c) {
      ++FPos;
      return true;
    }
    return false;
  }

  // Up to four digits, as the platform reads date and time numbers.
  bool ScanNumber(int& value, int& length) {
    Blanks();
    const size_t start = FPos;
    value = 0;
    while (FPos < FText.size() && FText[FPos] >= u'0' && FText[FPos] <= u'9' && value < 1000)
      value = value * 10 + (FText[FPos++] - u'0');
    length = static_cast<int>(FPos - start);
    return length > 0;
  }

  // Digits after the seconds' decimal separator are a fraction of a second.
  bool Fraction(int& msec) {
    const size_t start = FPos;
    int scale = 100;
    msec = 0;
    while (FPos < FText.size() && FText[FPos] >= u'0' && FText[FPos] <= u'9') {
      msec += (FText[FPos++] - u'0') * scale;
      scale /= 10;
    }
    return FPos > start;
  }

  bool Text(const String& what) {
    Blanks();
    if (what.empty() || FPos + what.size() > FText.size()) return false;
    if (!AnsiSameText(FText.substr(FPos, what.size()), what)) return false;
    FPos += what.size();
    return true;
  }

  // 0 for a morning marker, 12 for an afternoon marker, -1 for none.
  int Marker() {
    if (Text(FSettings.TimeAMString) || Text(u"AM")) return 0;
    if (Text(FSettings.TimePMString) || Text(u"PM")) return 12;
    return -1;
  }

  int ExpandTwoDigitYear(int year) const {
    WORD cy, cm, cd;
    DecodeDate(::Date(), cy, cm, cd);
    const int window = FSettings.TwoDigitYearCenturyWindow;
    const int start = cy - window;
    year += start / 100 * 100;
    if (window > 0 && year < start) year += 100;
    return year;
  }

  const String& FText;
  const TFormatSettings& FSettings;
  size_t FPos = 0;
};

}  // namespace

bool TryStrToDate(const String& s, TDateTime& value) { return TryStrToDate(s, value, FormatSettings); }

bool TryStrToDate(const String& s, TDateTime& value, const TFormatSettings& settings) {
  TScanner scan(s, settings);
  TDateTime date;
  if (!scan.Date(date) || !scan.AtEnd()) return false;
  value = date;
  return true;
}

TDateTime StrToDate(const String& s) { return StrToDate(s, FormatSettings); }

TDateTime StrToDate(const String& s, const TFormatSettings& settings) {
  TDateTime value;
  if (!TryStrToDate(s, value, settings)) throw EConvertError(Format(SInvalidDate, {s}));
  return value;
}

bool TryStrToTime(const String& s, TDateTime& value) { return TryStrToTime(s, value, FormatSettings); }

bool TryStrToTime(const String& s, TDateTime& value, const TFormatSettings& settings) {
  TScanner scan(s, settings);
  TDateTime time;
  if (!scan.Time(time) || !scan.AtEnd()) return false;
  value = time;
  return true;
}

TDateTime StrToTime(const String& s) { return StrToTime(s, FormatSettings); }

TDateTime StrToTime(const String& s, const TFormatSettings& settings) {
  TDateTime value;
  if (!TryStrToTime(s, value, settings)) throw EConvertError(Format(SInvalidTime, {s}));
  return value;
}

bool TryStrToDateTime(const String& s, TDateTime& value) { return TryStrToDateTime(s, value, FormatSettings); }

bool TryStrToDateTime(const String& s, TDateTime& value, const TFormatSettings& settings) {
  TScanner scan(s, settings);
  TDateTime date, time = 0;
  if (scan.Date(date) && (scan.AtEnd() || (scan.Time(time) && scan.AtEnd()))) {
    value = ComposeDateTime(date, time);
    return true;
  }
  return TryStrToTime(s, value, settings);
}

TDateTime StrToDateTime(const String& s) { return StrToDateTime(s, FormatSettings); }

TDateTime StrToDateTime(const String& s, const TFormatSettings& settings) {
  TDateTime value;
  if (!TryStrToDateTime(s, value, settings)) throw EConvertError(Format(SInvalidDateTime, {s}));
  return value;
}
