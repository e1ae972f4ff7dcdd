// Calendar arithmetic, date and time text. Day numbers follow the proleptic
// Gregorian calendar, years 1 to 9999.
#include "platform/rtl/DateUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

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
Int64 DaysFromCivil(Int64 y, unsigned m, unsigned d) {
  y -= m <= 2;
  const Int64 era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<Int64>(doe) - 719468;
}

void CivilFromDays(Int64 z, int& year, int& month, int& day) {
  z += 719468;
  const Int64 era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<Int64>(yoe) + era * 400 + (month <= 2));
}

// The day number and the milliseconds of the day; the time is rounded to the
// millisecond and a time that rounds up to midnight moves to the next day.
void SplitDateTime(TDateTime value, Int64& day, int& msec) {
  // Far outside the calendar (and NaN) nothing is decoded; keep the numbers in range.
  if (std::isnan(value)) value = kFarOutside;
  value = std::clamp(value, -kFarOutside, kFarOutside);
  double whole = std::trunc(value);
  double ms = std::floor(std::fabs(value - whole) * MSecsPerDay + 0.5);
  if (ms >= MSecsPerDay) {
    ms -= MSecsPerDay;
    whole += 1;
  }
  day = static_cast<Int64>(whole);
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
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
    return false;
  date = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                             UnixDateDelta);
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
  const Int64 maxDay = DaysFromCivil(kMaxYear, 12, 31) + UnixDateDelta + DateDelta;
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

// Appends the decimal text of value, zeros before it up to minDigits
// characters; no string is made for it.
void AppendNumber(String& out, int value, int minDigits) {
  if (value >= 0 && value < 100 && minDigits <= 2) {  // a day, an hour ...: most numbers of a date
    if (value >= 10 || minDigits == 2) out += static_cast<Char>(u'0' + value / 10);
    out += static_cast<Char>(u'0' + value % 10);
    return;
  }
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const int length = static_cast<int>(end - digits);
  if (length < minDigits) out.append(static_cast<size_t>(minDigits - length), u'0');
  for (const char* p = digits; p < end; ++p) out += static_cast<Char>(*p);
}

class TDateFormatter {
 public:
  TDateFormatter(TDateTime value, const TFormatSettings& settings) : FValue(value), FSettings(settings) {
    DecodeDateTime(value, FYear, FMonth, FDay, FHour, FMinute, FSecond, FMSec);
    FOut.reserve(kCommonLength);
  }

  void Append(const String& format, int depth) {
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
          FOut.append(format, i, stop - i);
          i = stop == n ? n : stop + 1;
        } else if (c == u'/') {
          FOut += FSettings.DateSeparator;
        } else if (c == u':') {
          FOut += FSettings.TimeSeparator;
        } else {
          FOut += c;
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
          count <= 2 ? AppendNumber(FOut, FYear % 100, 2) : AppendNumber(FOut, FYear, 4);
          break;
        case u'M':
          takeRun();
          if (count <= 2)
            AppendNumber(FOut, FMonth, static_cast<int>(count));
          else if (FMonth >= 1)
            FOut += count == 3 ? FSettings.ShortMonthNames[FMonth] : FSettings.LongMonthNames[FMonth];
          break;
        case u'D':
          takeRun();
          if (count <= 2) {
            AppendNumber(FOut, FDay, static_cast<int>(count));
          } else if (count == 3) {
            FOut += FSettings.ShortDayNames[DayOfWeek(FValue)];
          } else if (count == 4) {
            FOut += FSettings.LongDayNames[DayOfWeek(FValue)];
          } else {
            Append(count == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, depth + 1);
          }
          break;
        case u'H': {
          takeRun();
          int hour = FHour;
          if (Uses12Hours(format, i + count)) {
            hour %= 12;
            if (hour == 0) hour = 12;
          }
          AppendNumber(FOut, hour, count >= 2 ? 2 : 1);
          break;
        }
        case u'N':
          takeRun();
          AppendNumber(FOut, FMinute, count >= 2 ? 2 : 1);
          break;
        case u'S':
          takeRun();
          AppendNumber(FOut, FSecond, count >= 2 ? 2 : 1);
          break;
        case u'Z':
          takeRun();
          AppendNumber(FOut, FMSec, count >= 3 ? 3 : 1);
          break;
        case u'T':
          takeRun();
          Append(count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, depth + 1);
          break;
        case u'C':
          Append(FSettings.ShortDateFormat, depth + 1);
          if (FHour || FMinute || FSecond || FMSec) {
            FOut += u' ';
            Append(FSettings.LongTimeFormat, depth + 1);
          }
          break;
        case u'A':
          if (StartsWithText(format, i, u"AMPM")) {
            FOut += FHour < 12 ? FSettings.TimeAMString : FSettings.TimePMString;
            count = 4;
          } else if (StartsWithText(format, i, u"AM/PM")) {
            FOut.append(format, i + (FHour < 12 ? 0 : 3), 2);  // the letters as written
            count = 5;
          } else if (StartsWithText(format, i, u"A/P")) {
            FOut += format[i + (FHour < 12 ? 0 : 2)];
            count = 3;
          } else {
            FOut += c;
          }
          break;
        default:
          FOut += c;
          break;
      }
      i += count;
    }
  }

  String Result() { return std::move(FOut); }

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

  // Room for a date and time of the common forms, taken at once.
  static constexpr size_t kCommonLength = 24;
  TDateTime FValue;
  const TFormatSettings& FSettings;
  WORD FYear, FMonth, FDay, FHour, FMinute, FSecond, FMSec;
  String FOut;
};

}  // namespace

String FormatDateTime(const String& format, TDateTime value) { return FormatDateTime(format, value, FormatSettings); }

String FormatDateTime(const String& format, TDateTime value, const TFormatSettings& settings) {
  TDateFormatter formatter(value, settings);
  if (format.empty())
    formatter.Append(u"c", 0);
  else
    formatter.Append(format, 0);
  return formatter.Result();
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
