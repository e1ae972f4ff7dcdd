// TKLXDateTime.
#include "klx/core/KLXDateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/UnitRegistry.h"

// Keeps a date and time in a single TDateTime, FValue, and works out the parts from it on demand.
// A part setter reads the other parts back, puts in its own and encodes the result again through
// SetDateParts or SetTimeParts. The text readers walk the string with ReadNumber and a shared
// position, then replace the value in one EncodeDateTime call. Since the date parts are checked
// together, order matters when several are set: going from 31 January to 28 February needs the day
// first, because 31 February is refused.
ORV_CLASS_IMPL_PUBLISHED_AS(TKLXDateTime, TKLXObject, &orv::detail::ConstructKLXObject<TKLXDateTime>) {
  p.Int("Day", &TKLXDateTime::GetDay, &TKLXDateTime::SetDay, 1)
      .Int("Month", &TKLXDateTime::GetMonth, &TKLXDateTime::SetMonth, 1)
      .Int("Year", &TKLXDateTime::GetYear, &TKLXDateTime::SetYear, 1990)
      .Int("Hour", &TKLXDateTime::GetHour, &TKLXDateTime::SetHour, 0)
      .Int("Minute", &TKLXDateTime::GetMinute, &TKLXDateTime::SetMinute, 0)
      .Int("Second", &TKLXDateTime::GetSecond, &TKLXDateTime::SetSecond, 0);
}

// Its only state is the constant month-name table below.
ORV_UNIT(KLXDateTime, UnitLevel::KlxControls, 920, [] {}, [] {});

namespace {

// Must equal the default published for Year, which is a literal there, so that a new object starts
// with its published values.
constexpr int kDefaultYear = 1990;
// Lower case is required, because SetDateRFC822 lowers the month word before comparing. The index
// plus 1 is the month number.
constexpr const char16_t* kMonthNames[12] = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                             u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
// Mail dates with two-digit years: 00-49 are 2000-2049, 50-99 are 1950-1999.
constexpr int kTwoDigitPivot = 50;

// Reads decimal digits from `pos` (none give 0). When the next character is
// `delim` the position moves past it, otherwise to the end of the text, so
// that every later number reads as 0.
int ReadNumber(const String& s, std::size_t& pos, Char delim) {
  long long v = 0;
  while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9') {
    // Once v reaches the bound, further digits are skipped but still stepped over, so the
    // delimiter is found. The result stays at or below 999999999 and fits an int.
    if (v < 100000000) v = v * 10 + (s[pos] - u'0');
    ++pos;
  }
  if (pos < s.size() && s[pos] == delim) ++pos;
  else pos = s.size();
  return static_cast<int>(v);
}

void SkipBlanks(const String& s, std::size_t& pos) {
  while (pos < s.size() && s[pos] == u' ') ++pos;
}

// The format must take exactly two ints; snprintf cuts the text at 31 characters.
String Fmt(const char* format, int a, int b) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, a, b);
  return AnsiToString(buf);
}

}  // namespace

TKLXDateTime::TKLXDateTime(TPersistent* owner) : TKLXObject(owner), FValue(EncodeDate(kDefaultYear, 1, 1)) {}

BYTE TKLXDateTime::GetDay() const {
  WORD y, m, d;
  DecodeDate(FValue, y, m, d);
  return static_cast<BYTE>(d);
}
BYTE TKLXDateTime::GetMonth() const {
  WORD y, m, d;
  DecodeDate(FValue, y, m, d);
  return static_cast<BYTE>(m);
}
Integer TKLXDateTime::GetYear() const {
  WORD y, m, d;
  DecodeDate(FValue, y, m, d);
  return y;
}
BYTE TKLXDateTime::GetHour() const {
  WORD h, n, s, ms;
  DecodeTime(FValue, h, n, s, ms);
  return static_cast<BYTE>(h);
}
BYTE TKLXDateTime::GetMinute() const {
  WORD h, n, s, ms;
  DecodeTime(FValue, h, n, s, ms);
  return static_cast<BYTE>(n);
}
BYTE TKLXDateTime::GetSecond() const {
  WORD h, n, s, ms;
  DecodeTime(FValue, h, n, s, ms);
  return static_cast<BYTE>(s);
}

void TKLXDateTime::SetDateParts(int year, int month, int day) {
  WORD h, n, s, ms;
  DecodeTime(FValue, h, n, s, ms);
  FValue = ComposeDateTime(EncodeDate(year, month, day), EncodeTime(h, n, s, 0));
}

void TKLXDateTime::SetTimeParts(int hour, int minute, int second) {
  WORD h, n, s, ms;
  DecodeTime(FValue, h, n, s, ms);
  const TDateTime time = EncodeTime(hour, minute, second, ms);
  WORD y, m, d;
  DecodeDate(FValue, y, m, d);
  FValue = ComposeDateTime(EncodeDate(y, m, d), time);
}

void TKLXDateTime::SetDay(BYTE value) {
  // An equal day returns early, which also keeps the milliseconds that SetDateParts would set to
  // 0. Month and year work the same way.
  if (value != GetDay()) SetDateParts(GetYear(), GetMonth(), value);
}
void TKLXDateTime::SetMonth(BYTE value) {
  if (value != GetMonth()) SetDateParts(GetYear(), value, GetDay());
}
void TKLXDateTime::SetYear(Integer value) {
  if (value != GetYear()) SetDateParts(value, GetMonth(), GetDay());
}
void TKLXDateTime::SetHour(BYTE value) {
  if (value != GetHour()) SetTimeParts(value, GetMinute(), GetSecond());
}
void TKLXDateTime::SetMinute(BYTE value) {
  if (value != GetMinute()) SetTimeParts(GetHour(), value, GetSecond());
}
void TKLXDateTime::SetSecond(BYTE value) {
  if (value != GetSecond()) SetTimeParts(GetHour(), GetMinute(), value);
}

int KLXLocalUtcOffset(TDateTime value) {
  WORD y, m, d, h, n, s, ms;
  DecodeDateTime(value, y, m, d, h, n, s, ms);
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so January 2014 goes in as 114 and 0.
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = n;
  tm.tm_sec = s;
  // A negative value makes mktime decide from the zone's rules whether daylight saving applies; 0
  // would claim standard time even in summer.
  tm.tm_isdst = -1;
  if (std::mktime(&tm) == static_cast<std::time_t>(-1)) return 0;
  // mktime has filled in tm_gmtoff, in seconds east of UTC: 3600 gives 60 and -12600 gives -210.
  return static_cast<int>(tm.tm_gmtoff / 60);
}

String KLXDateTimeToISO8601(TDateTime value, int offsetMinutes) {
  WORD y, m, d, h, n, s, ms;
  DecodeDateTime(value, y, m, d, h, n, s, ms);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", y, m, d, h, n, s);
  const int abs = std::abs(offsetMinutes);
  // The sign is written on its own, so the parts come from the absolute value: -210 gives 210 / 60
  // = 3 and 210 % 60 = 30, hence "-03:30".
  return AnsiToString(buf) + (offsetMinutes >= 0 ? u"+" : u"-") + Fmt("%.2d:%.2d", abs / 60, abs % 60);
}

String TKLXDateTime::GetDateISO8601() const { return KLXDateTimeToISO8601(FValue, KLXLocalUtcOffset(FValue)); }

void TKLXDateTime::SetDateISO8601(const String& text) {
  std::size_t pos = 0;
  const int year = ReadNumber(text, pos, u'-');
  const int month = ReadNumber(text, pos, u'-');
  // For a date alone there is no T, so the position jumps to the end and the three time reads give
  // 0. With a zone, the seconds stop at its sign and the rest is not read.
  const int day = ReadNumber(text, pos, u'T');
  const int hour = ReadNumber(text, pos, u':');
  const int minute = ReadNumber(text, pos, u':');
  const int second = ReadNumber(text, pos, u':');
  FValue = EncodeDateTime(year, month, day, hour, minute, second, 0);
}

void TKLXDateTime::SetDateRFC822(const String& text) {
  const std::size_t comma = text.find(u',');
  std::size_t pos = comma == String::npos ? 0 : comma + 1;
  SkipBlanks(text, pos);
  const int day = ReadNumber(text, pos, u' ');
  SkipBlanks(text, pos);
  std::size_t end = text.find(u' ', pos);
  if (end == String::npos) end = text.size();
  String word = text.substr(pos, end - pos);
  for (Char& c : word)
    if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c - u'A' + u'a');
  // A month word that matches no name leaves this at January.
  int month = 1;
  for (int i = 0; i < 12; ++i)
    if (word == kMonthNames[i]) month = i + 1;
  pos = end;
  SkipBlanks(text, pos);
  const std::size_t yearStart = pos;
  int year = ReadNumber(text, pos, u' ');
  // ReadNumber returns a value without its length, so the digits are counted from yearStart to
  // tell "14", which becomes 2014, from "0014", which stays 14.
  const std::size_t yearDigits = text.find_first_not_of(u"0123456789", yearStart) == String::npos
                                     ? text.size() - yearStart
                                     : text.find_first_not_of(u"0123456789", yearStart) - yearStart;
  if (yearDigits == 2) year += year < kTwoDigitPivot ? 2000 : 1900;
  const int hour = ReadNumber(text, pos, u':');
  const int minute = ReadNumber(text, pos, u':');
  const int second = ReadNumber(text, pos, u' ');
  FValue = EncodeDateTime(year, month, day, hour, minute, second, 0);
}

void TKLXDateTime::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKLXDateTime*>(source)) {
    // Copies the full value, milliseconds included, and does not call Change.
    FValue = other->FValue;
    return;
  }
  inherited::Assign(source);
}
