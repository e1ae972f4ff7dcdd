// Date, time and number text scanning.
#include "keyflow/common/KFDateScan.h"

#include "keyflow/common/KFStrings.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr int kMonthNameLength = 3;
constexpr WORD kMaxDigitsValue = 1000;  // no further digit once the value reaches four digits
constexpr double kMSecsPerDay = 24.0 * 60 * 60 * 1000;
// Day number of 1899-12-30, which is value 0 of a TDateTime, when 0001-01-01 is day 1.
constexpr int kDaysTo18991230 = 693594;
constexpr int kMaxDesignatorLength = 255;

// Row 0 is for common years, row 1 for leap years; the column is the month less one.
const WORD kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

int Len(const String& s) { return static_cast<int>(s.size()); }
bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }

// A whole text: the scan, which skips trailing blanks, ended beyond the last character.
bool AtEnd(const String& s, int pos) { return pos > Len(s); }

// The field index of a date part in the given order (0 first).
int DateFieldIndex(TkfDateTimePart part, TkfDateOrder order) {
  switch (order) {
    case kfdoMDY: return part == kfdtpMonth ? 0 : part == kfdtpDay ? 1 : 2;
    case kfdoDMY: return part == kfdtpDay ? 0 : part == kfdtpMonth ? 1 : 2;
    case kfdoYMD: return part == kfdtpYear ? 0 : part == kfdtpMonth ? 1 : 2;
  }
  return 0;
}

// The inverse of DateFieldIndex. The rows are picked by the numeric value of the order, so they
// must stay in step with the enumerators of TkfDateOrder.
TkfDateTimePart DatePartOfField(int field, TkfDateOrder order) {
  static const TkfDateTimePart kParts[3][3] = {{kfdtpMonth, kfdtpDay, kfdtpYear},
                                               {kfdtpDay, kfdtpMonth, kfdtpYear},
                                               {kfdtpYear, kfdtpMonth, kfdtpDay}};
  // A text with more than two separators before the caret would index past the row, so it yields
  // the day in any order.
  if (field > 2) return kfdtpDay;
  return kParts[order][field];
}

// Position after a date at the start of text and its trailing blanks, or 0.
int PosAfterLeadingDate(const String& text) {
  int pos = 1;
  TDateTime date;
  return kfScanDate(text, pos, date) ? pos : 0;
}

// Counts the separators from position from up to the character left of the caret. With ":" in
// "12:30:45 PM", caret 2 is in the hour and caret 3, just behind the first separator, already in
// the minute.
TkfDateTimePart TimePartFrom(int caret, const String& text, int from) {
  const Char sep = FormatSettings.TimeSeparator;
  int count = 0;
  int secondSep = 0;
  for (int i = from; i <= caret && i <= Len(text); ++i) {
    if (text[i - 1] == sep) {
      ++count;
      if (count == 2) secondSep = i;
    }
  }
  if (count == 0) return kfdtpHour;
  if (count == 1) return kfdtpMinute;
  // Seconds take at most two characters after their separator. In "12:30:45 PM" that separator is
  // at 6, so caret 8 is still in the seconds and caret 9 in the AM/PM part.
  if (count == 2 && caret - secondSep > 2) return kfdtpAMPM;
  return kfdtpSecond;
}

// The (fieldIndex+1)-th token of text from pos, with its 1-based start.
String NthToken(const String& text, const String& separator, int pos, int fieldIndex, int& tokenStart) {
  String token;
  tokenStart = pos;
  for (int i = 0; i <= fieldIndex; ++i) {
    if (pos < 1) {  // no token follows
      token.clear();
      // An empty token just past the end makes the caller's selection an empty one at the end of
      // the text.
      tokenStart = Len(text) + 1;
      break;
    }
    tokenStart = pos;
    token = kfNextToken(text, separator, pos);
  }
  return token;
}

// An E counts as an exponent only when a digit, a sign or a blank follows, so the E of "12 EUR" is
// not taken for one. The index is 0-based here, unlike the scan positions.
bool IsExponentLetter(const String& s, size_t i) {
  if (s[i] != u'E' && s[i] != u'e') return false;
  if (i + 1 >= s.size()) return false;
  const Char next = s[i + 1];
  return IsDigit(next) || next == u'+' || next == u'-' || next == u' ';
}

}  // namespace

// Positions in the scan functions are 1-based. One below 1 is left as it is, and the scan stops at
// length + 1 at the latest.
void kfScanBlanks(const String& s, int& pos) {
  while (pos >= 1 && pos <= Len(s) && s[pos - 1] == u' ') ++pos;
}

// Reads digits or a short month name, which gives its month number: in day-month-year order with
// "-" as separator, "4-Mar-2024" scans as 4, 3 and 2024. On failure number is untouched, but pos
// has moved past the blanks.
bool kfScanNumber(const String& s, int& pos, WORD& number) {
  kfScanBlanks(s, pos);
  if (pos < 1) return false;
  int p = pos;
  WORD value = 0;
  bool any = false;
  // The limit is tested before each digit, so value ends at 9999 at most and fits a WORD. Of
  // "20245" it takes 2024 and leaves the 5 for the next scan; leading zeros don't use up the
  // limit.
  while (p <= Len(s) && IsDigit(s[p - 1]) && value < kMaxDigitsValue) {
    value = static_cast<WORD>(value * 10 + (s[p - 1] - u'0'));
    any = true;
    ++p;
  }
  if (any) {
    number = value;
    pos = p;
    return true;
  }
  if (pos + kMonthNameLength - 1 > Len(s)) return false;
  const String candidate = s.substr(pos - 1, kMonthNameLength);
  for (int m = 1; m <= 12; ++m) {
    const String& name = FormatSettings.ShortMonthNames[m];
    // Names of another length can't match, since exactly three characters were cut from the text.
    if (Len(name) == kMonthNameLength && AnsiSameText(name, candidate)) {
      number = static_cast<WORD>(m);
      pos += kMonthNameLength;
      return true;
    }
  }
  return false;
}

// Blanks before the character are skipped even when it isn't found, so a caller trying an optional
// character goes on at the next non-blank.
bool kfScanChar(const String& s, int& pos, Char ch) {
  kfScanBlanks(s, pos);
  if (pos < 1 || pos > Len(s) || s[pos - 1] != ch) return false;
  ++pos;
  return true;
}

bool kfScanString(const String& s, int& pos, const String& symbol) {
  // An empty symbol would match everywhere. kfScanTime relies on this refusal: with an empty
  // TimeAMString each time would otherwise read as AM.
  if (symbol.empty()) return false;
  kfScanBlanks(s, pos);
  if (pos < 1 || pos - 1 + symbol.size() > s.size()) return false;
  if (!AnsiSameText(s.substr(pos - 1, symbol.size()), symbol)) return false;
  pos += Len(symbol);
  return true;
}

// Scans two or three numbers and lets kfEncodeDate judge them. date is written only on success,
// while pos may have moved on failure too, so callers must not go on from it then.
bool kfScanDate(const String& s, int& pos, TDateTime& date, int epoch) {
  const TkfDateOrder order = kfGetDateOrder(FormatSettings.ShortDateFormat);
  const Char sep = FormatSettings.DateSeparator;
  WORD n1 = 0, n2 = 0, n3 = 0;
  if (!kfScanNumber(s, pos, n1) || !kfScanChar(s, pos, sep) || !kfScanNumber(s, pos, n2)) return false;
  int year, month, day;
  if (kfScanChar(s, pos, sep)) {
    if (!kfScanNumber(s, pos, n3)) return false;
    switch (order) {
      case kfdoMDY: month = n1, day = n2, year = n3; break;
      case kfdoDMY: day = n1, month = n2, year = n3; break;
      default: year = n1, month = n2, day = n3; break;
    }
    // Places a short year in the hundred years that start at epoch. With epoch 1930, 45 becomes
    // 1945, but 25 becomes 1925, which is too early, and so 2025. The test is on the value, so
    // "0045" is treated like "45".
    if (year < 100) {
      year += (epoch / 100) * 100;
      if (year < epoch) year += 100;
    }
  } else {
    // Without a second separator the year is the current one, so whether 29 February is accepted
    // depends on today's date. Year-first order reads the two numbers as month and day.
    year = kfCurrentYear();
    if (order == kfdoDMY) day = n1, month = n2;
    else month = n1, day = n2;
  }
  // Puts pos on the time that follows, or past the end, which is what AtEnd checks.
  kfScanBlanks(s, pos);
  return kfEncodeDate(year, month, day, date);
}

bool kfScanTime(const String& s, int& pos, TDateTime& time) {
  const Char sep = FormatSettings.TimeSeparator;
  WORD hour = 0, minute = 0, second = 0;
  if (!kfScanNumber(s, pos, hour) || !kfScanChar(s, pos, sep) || !kfScanNumber(s, pos, minute)) return false;
  // Seconds may be left out, but a second separator without a number after it makes the time
  // invalid.
  if (kfScanChar(s, pos, sep) && !kfScanNumber(s, pos, second)) return false;
  int offset = -1;
  // The designators of the format settings are tried first, then the plain English ones, so "AM"
  // and "PM" work under any settings.
  if (kfScanString(s, pos, FormatSettings.TimeAMString) || kfScanString(s, pos, u"AM")) offset = 0;
  else if (kfScanString(s, pos, FormatSettings.TimePMString) || kfScanString(s, pos, u"PM")) offset = 12;
  int h = hour;
  // With a designator the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12, and 13 PM is
  // refused. Without one the hour is taken as a 24-hour value.
  if (offset >= 0) {
    if (h < 1 || h > 12) return false;
    if (h == 12) h = 0;
    h += offset;
  }
  kfScanBlanks(s, pos);
  return kfEncodeTime(h, minute, second, 0, time);
}

bool kfEncodeDate(int year, int month, int day, TDateTime& date) {
  // The month must be checked before it bounds the loop over the month table below.
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  if (day < 1 || day > kfDaysInMonth(year, month)) return false;
  const int leap = kfIsLeapYear(year) ? 1 : 0;
  int days = day;
  for (int m = 1; m < month; ++m) days += kMonthDays[leap][m - 1];
  const int y = year - 1;
  // Days of the full years before, with their leap days, plus the day within the year. For
  // 1899-12-30, y is 1898: 692770 + 474 - 18 + 4 + 364 = 693594, and less the constant that is 0.
  date = y * 365 + y / 4 - y / 100 + y / 400 + days - kDaysTo18991230;
  return true;
}

bool kfEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& time) {
  if (hour < 0 || minute < 0 || second < 0 || millisecond < 0) return false;
  if (hour > 23 || minute > 59 || second > 59 || millisecond > 999) return false;
  // The time as a fraction of a day: 18:00 is 64800000 of 86400000 milliseconds, so 0.75.
  time = ((hour * 60.0 + minute) * 60000.0 + second * 1000.0 + millisecond) / kMSecsPerDay;
  return true;
}

// The first D, M or Y in the format decides, in either case: "yyyy-mm-dd" is year first. A format
// with none of them counts as month first.
TkfDateOrder kfGetDateOrder(const String& format) {
  for (Char c : format) {
    switch (kfAsciiUpper(c)) {
      case u'D': return kfdoDMY;
      case u'M': return kfdoMDY;
      case u'Y': return kfdoYMD;
      default: break;
    }
  }
  return kfdoMDY;
}

int kfCurrentYear() {
  WORD y, m, d;
  DecodeDate(Date(), y, m, d);
  return y;
}

bool kfIsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int kfDaysInMonth(int year, int month) {
  // A month out of range has 0 days, which also keeps the table index within bounds.
  if (month < 1 || month > 12) return 0;
  return kMonthDays[kfIsLeapYear(year) ? 1 : 0][month - 1];
}

// Wraps within the same month: after 31 January comes 1, and the month itself is not advanced.
int kfNextDayInMonth(int year, int month, int day) { return day >= kfDaysInMonth(year, month) ? 1 : day + 1; }

int kfPriorDayInMonth(int year, int month, int day) { return day <= 1 ? kfDaysInMonth(year, month) : day - 1; }

bool IsValidDateText(const String& s) {
  int pos = 1;
  TDateTime d;
  return kfScanDate(s, pos, d) && AtEnd(s, pos);
}

bool IsValidTimeText(const String& s) {
  int pos = 1;
  TDateTime t;
  return kfScanTime(s, pos, t) && AtEnd(s, pos);
}

bool IsValidDateTimeText(const String& s) {
  int pos = 1;
  TDateTime d, t;
  // The date may lack its year: with "/" and ":" as separators, "3/4 10:30" is a date in the
  // current year and a time.
  return kfScanDate(s, pos, d) && kfScanTime(s, pos, t) && AtEnd(s, pos);
}

bool kfScanDateText(const String& s, TDateTime& date) { return kfScanDateTextEpoch(s, date, kfDefaultEpochYear); }

bool kfScanDateTextEpoch(const String& s, TDateTime& date, int epoch) {
  int pos = 1;
  // pos is dropped, so text after the date is ignored here, unlike in IsValidDateText.
  return kfScanDate(s, pos, date, epoch);
}

TDateTime kfDateTimeTextToValue(const String& s) {
  int pos = 1;
  TDateTime d, t;
  // The date is whole days and the time a fraction of one, so their sum holds both. The 0 for an
  // invalid text can't be told from midnight of 1899-12-30.
  if (kfScanDate(s, pos, d) && kfScanTime(s, pos, t) && AtEnd(s, pos)) return d + t;
  return 0;
}

TDateTime kfDateTextToValue(const String& s) {
  TDateTime d;
  return kfScanDateText(s, d) ? d : 0;
}

TDateTime kfTimeTextToValue(const String& s) {
  int pos = 1;
  TDateTime t;
  // An invalid text gives 0, the same value as midnight; callers that must tell them apart need
  // IsValidTimeText.
  return kfScanTime(s, pos, t) && AtEnd(s, pos) ? t : 0;
}

// Checks the form only: an empty text passes, a lone "-" does not, and the number of digits isn't
// limited.
bool kfIsValidIntegerText(const String& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsDigit(s[i])) continue;
    if (i == 0 && s[i] == u'-' && s.size() > 1) continue;
    return false;
  }
  return true;
}

bool kfIsValidFloatText(const String& s) {
  if (s.empty()) return true;
  double v;
  return TryStrToFloat(s, v);
}

// Undoes display formatting: it picks the characters of a plain number out of text and converts
// those. An empty text is 0 and succeeds; on failure value is 0 too.
bool kfDisplayTextToFloat(const String& text, double& value, const String& displayFormat) {
  value = 0;
  if (text.empty()) return true;
  const Char dec = FormatSettings.DecimalSeparator;
  const Char thousand = FormatSettings.ThousandSeparator;
  const String& currency = FormatSettings.CurrencyString;
  auto isStart = [&](Char c) { return IsDigit(c) || c == u'(' || c == dec; };

  size_t i = 0;
  while (i < text.size() && !(text[i] == u'-' || isStart(text[i]))) ++i;
  bool negative = false;
  // The minus is remembered and put in front at the end, because a currency sign or other text may
  // stand between it and the digits, as in "-$5".
  if (i < text.size() && text[i] == u'-') {
    negative = true;
    ++i;
    while (i < text.size() && !isStart(text[i])) ++i;
  }

  auto afterExponent = [&](size_t k) { return k > 0 && IsExponentLetter(text, k - 1); };
  auto isNumberChar = [&](size_t k) {
    const Char c = text[k];
    if (IsDigit(c) || c == u'(' || c == u')' || c == dec || c == thousand) return true;
    if (!currency.empty() && c == currency[0]) return true;
    return (c == u'+' || c == u'-') && afterExponent(k);
  };

  String number;
  for (size_t k = i; k < text.size(); ++k) {
    const bool exponent = IsExponentLetter(text, k);
    if (k > i && !isNumberChar(k) && !exponent) continue;
    const Char c = text[k];
    // An opening parenthesis means negative. With "$", "," and "." in the settings, "($1,234.50)"
    // becomes "-1234.50": currency sign, thousand separators and closing parenthesis add nothing.
    if (c == u'(') number += u'-';
    else if (IsDigit(c) || c == dec || exponent || ((c == u'+' || c == u'-') && afterExponent(k))) number += c;
  }
  if (negative) number.insert(number.begin(), u'-');

  double v;
  if (!TryStrToFloat(number, v)) return false;
  value = v;
  if (value > 0 && !displayFormat.empty()) {
    // The sign may show only through the format's negative section. With "0.00;0.00-" the text
    // "5.00-" was read as 5; the format gives "5.00" for 5 but "5.00-" for -5, so the value is
    // negated.
    if (FormatFloat(displayFormat, value) != text && FormatFloat(displayFormat, -value) == text) value = -value;
  }
  return true;
}

TkfDateTimePart kfDateTimePartAtCaret(int caret, const String& text, bool timeOnly) {
  int p = 1;
  bool inTime = timeOnly;
  if (!timeOnly) {
    const int after = PosAfterLeadingDate(text);
    if (after > 0) {
      p = after;
      // The caret right behind the blank before the time belongs to the time. In "3/4/2024 10:30"
      // the time starts at 10, so caret 9 is in the hour and caret 8 still in the date.
      inTime = caret >= p || (caret == p - 1 && caret >= 1 && caret <= Len(text) && text[caret - 1] == u' ');
    }
  }
  if (inTime) return TimePartFrom(caret, text, p);
  const Char sep = FormatSettings.DateSeparator;
  int field = 0;
  for (int i = 1; i <= caret && i <= Len(text); ++i)
    if (text[i - 1] == sep) ++field;
  return DatePartOfField(field, kfGetDateOrder(FormatSettings.ShortDateFormat));
}

TkfDateTimePart kfTimePartAtCaret(int caret, const String& text) {
  if (caret < 1) return kfdtpHour;
  return TimePartFrom(caret, text, 1);
}

void kfDateTimePartRange(TkfDateTimePart part, const String& text, bool timeOnly, int& selStart, int& selLength) {
  selStart = 0;
  selLength = 0;
  int tokenStart = 1;
  String token;
  // Relies on the date parts coming before kfdtpHour in the enumeration.
  if (part >= kfdtpHour) {
    int pos = 1;
    if (!timeOnly) {
      pos = PosAfterLeadingDate(text);
      if (pos == 0) return;
    }
    // AM/PM has no separator of its own, so it shares the third token with the seconds and is
    // split off at the blank below.
    const int field = part == kfdtpHour ? 0 : part == kfdtpMinute ? 1 : 2;
    token = NthToken(text, String(1, FormatSettings.TimeSeparator), pos, field, tokenStart);
    const size_t blank = token.find(u' ');
    if (part == kfdtpSecond && blank != String::npos) {
      token.erase(blank);
    } else if (part == kfdtpAMPM && blank != String::npos) {
      token = token.substr(blank + 1, kMaxDesignatorLength);
      // In "10:20:45 PM" the third token "45 PM" starts at 7 with its blank at index 2, so "PM"
      // starts at 10 and selStart becomes 9.
      tokenStart += static_cast<int>(blank) + 1;
    }
  } else {
    const int field = DateFieldIndex(part, kfGetDateOrder(FormatSettings.ShortDateFormat));
    token = NthToken(text, String(1, FormatSettings.DateSeparator), 1, field, tokenStart);
    const size_t blank = token.find(u' ');
    // The last date field runs on into the time, as in "2024 10:30", so it is cut at the blank.
    if (blank != String::npos) token.erase(blank);
  }
  selStart = tokenStart - 1;
  selLength = Len(token);
}

void kfSelectDateTimePart(TkfDateTimePart part, TCustomEdit* edit, bool timeOnly) {
  int start, length;
  kfDateTimePartRange(part, edit->GetText(), timeOnly, start, length);
  // The start goes first: in the VCL setting it collapses the selection, which would undo a length
  // set before.
  edit->SetSelStart(start);
  edit->SetSelLength(length);
}
