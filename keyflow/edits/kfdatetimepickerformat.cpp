/*
 * Cuts an expanded date/time format into tokens and maps its fields to character ranges in the
 * text a value shows. The counting, date-test and locating loops all walk the format with
 * kfReadFormatToken, which leaves the position on the token's last character so that the loop's
 * own increment moves on. Each token is then classed by kfFormatTokenLetter, and kfIsFieldLetter
 * decides whether that class is a field. These walks expect a format that has been through
 * kfExpandDisplayFormat, since c and t have no field letter of their own.
 */
#include "keyflow/edits/kfdatetimepickerformat.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool IsAsciiLetter(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
Char Lower(Char c) { return (c >= u'A' && c <= u'Z') ? static_cast<Char>(c + 32) : c; }

// Only the text is folded to lower case, so `what` must be given in lower case.
bool SameText(const String& text, std::size_t at, std::u16string_view what) {
  if (at + what.size() > text.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i)
    if (Lower(text[at + i]) != what[i]) return false;
  return true;
}

// The search resumes behind the inserted text. A replacement that itself contains `what`, such as
// a time format holding a t, would otherwise be replaced without end.
void ReplaceAll(String& s, std::u16string_view what, const String& with) {
  std::size_t at = 0;
  while ((at = s.find(what, at)) != String::npos) {
    s.replace(at, what.size(), with);
    at += with.size();
  }
}

int Digits(int value) { return static_cast<int>(IntToStr(value).size()); }

// The characters the token shows for the value's parts.
int TokenLength(const String& token, WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                int weekday, bool amPm) {
  const auto len = static_cast<int>(token.size());
  switch (kfFormatTokenLetter(token)) {
    case u'A': {
      // a/p shows one character (3 / 2) and am/pm two (5 / 2). The four-letter ampm falls through
      // to the locale's strings, whose length can differ between morning and afternoon.
      if (token.size() == 3 || token.size() == 5) return static_cast<int>(token.size()) / 2;
      return static_cast<int>((hour >= 12 ? FormatSettings.TimePMString : FormatSettings.TimeAMString).size());
    }
    case u'D':
      if (len >= 4) return static_cast<int>(FormatSettings.LongDayNames[weekday].size());
      if (len == 3) return static_cast<int>(FormatSettings.ShortDayNames[weekday].size());
      return len == 2 ? 2 : Digits(day);
    case u'H': {
      if (len >= 2) return 2;
      int h = hour;
      // On the 12-hour clock 0 shows as 12, which is two characters, and 13 to 21 show as 1 to 9.
      // 22 and 23 show as 10 and 11 and reach the two-character case below.
      if (amPm) {
        if (h == 0) h = 12;
        if (h >= 13 && h <= 21) return 1;
      }
      return h <= 9 ? 1 : 2;
    }
    case u'M':
      if (len >= 4) return static_cast<int>(FormatSettings.LongMonthNames[month].size());
      if (len == 3) return static_cast<int>(FormatSettings.ShortMonthNames[month].size());
      return len == 2 ? 2 : Digits(month);
    case u'N': return len >= 2 ? 2 : Digits(minute);
    case u'S': return len >= 2 ? 2 : Digits(second);
    case u'Y': return len;
    // An empty token stands for one literal character, so it still moves the offset by one.
    default: return len == 0 ? 1 : len;
  }
}

}  // namespace

Char kfFormatTokenLetter(const String& token) {
  if (token.empty()) return 0;
  switch (Lower(token[0])) {
    case u'a': return token.size() >= 3 ? u'A' : 0;
    case u'd': return u'D';
    case u'h': return u'H';
    case u'm': return u'M';
    case u'n': return u'N';
    case u's': return u'S';
    case u'y': return u'Y';
    default: return 0;
  }
}

String kfExpandDisplayFormat(const String& format) {
  String s = format;
  ReplaceAll(s, u"c", FormatSettings.ShortDateFormat + u" " + FormatSettings.LongTimeFormat);
  // Longer runs go first. Were ddddd replaced before dddddd, six d's would turn into the short
  // date followed by a stray d; the same holds for tt and t.
  ReplaceAll(s, u"dddddd", FormatSettings.LongDateFormat);
  ReplaceAll(s, u"ddddd", FormatSettings.ShortDateFormat);
  ReplaceAll(s, u"tt", FormatSettings.LongTimeFormat);
  ReplaceAll(s, u"t", FormatSettings.ShortTimeFormat);
  return s;
}

String kfReadFormatToken(const String& format, int& pos) {
  const std::size_t at = static_cast<std::size_t>(pos - 1);
  if (pos < 1 || at >= format.size()) return String();
  const Char c = format[at];
  if (Lower(c) == u'a') {
    for (std::u16string_view marker : {std::u16string_view(u"am/pm"), std::u16string_view(u"ampm"),
                                       std::u16string_view(u"a/p")}) {
      if (SameText(format, at, marker)) {
        pos += static_cast<int>(marker.size()) - 1;
        return format.substr(at, marker.size());
      }
    }
    return String();
  }
  if (!IsAsciiLetter(c)) return String();
  std::size_t end = at + 1;
  while (end < format.size() && Lower(format[end]) == Lower(c)) ++end;
  // In "hh:mm" at pos 4, `at` is 3 and format[1] is an h, so mm becomes nn and pos ends on 5.
  String token(end - at, Lower(c));
  // Minutes: an m run right after an hour and one separator.
  if (token[0] == u'm' && token.size() <= 2 && at >= 2 && Lower(format[at - 2]) == u'h')
    token.assign(token.size(), u'n');
  pos += static_cast<int>(end - at) - 1;
  return token;
}

bool kfIsFieldLetter(Char letter, bool dates, bool times) {
  switch (letter) {
    case u'D':
    case u'M':
    case u'Y': return dates;
    case u'A':
    case u'H':
    case u'N':
    case u'S': return times;
    default: return false;
  }
}

int kfCountFormatFields(const String& expanded, bool dates, bool times) {
  int count = 0;
  for (int pos = 1; pos <= static_cast<int>(expanded.size()); ++pos)
    if (kfIsFieldLetter(kfFormatTokenLetter(kfReadFormatToken(expanded, pos)), dates, times)) ++count;
  return count;
}

bool kfFormatHasAmPm(const String& expanded) {
  for (Char c : expanded)
    if (Lower(c) == u'a') return true;
  return false;
}

bool kfFormatHasDate(const String& expanded) {
  for (int pos = 1; pos <= static_cast<int>(expanded.size()); ++pos) {
    const Char letter = kfFormatTokenLetter(kfReadFormatToken(expanded, pos));
    if (letter == u'D' || letter == u'M' || letter == u'Y') return true;
  }
  return false;
}

bool kfFormatHasTime(const String& format) {
  for (Char c : format)
    switch (Lower(c)) {
      case u'h':
      case u'n':
      case u's':
      case u't':
      case u'c': return true;
      default: break;
    }
  return false;
}

TkfFormatField kfLocateFormatField(const String& expanded, int n, TDateTime value, bool dates, bool times) {
  TkfFormatField result;
  // Numbers below 1 are answered as not found, with start and length 0.
  if (n < 1) return result;
  WORD year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  const int weekday = DayOfWeek(value);
  const bool amPm = kfFormatHasAmPm(expanded);
  int offset = 0;
  int field = 0;
  // Literals add to the offset but not to the field number. In "dd.mm.yyyy" field 2 starts at 2 +
  // 1 = 3 and is 2 long.
  for (int pos = 1; pos <= static_cast<int>(expanded.size()); ++pos) {
    const String token = kfReadFormatToken(expanded, pos);
    const int length = TokenLength(token, year, month, day, hour, minute, second, weekday, amPm);
    if (kfIsFieldLetter(kfFormatTokenLetter(token), dates, times) && ++field == n) {
      result.found = true;
      result.start = offset;
      result.length = length;
      result.token = token;
      return result;
    }
    offset += length;
  }
  return result;
}

int kfEpochYear(int year, int epoch) {
  // The year joins the epoch's century and moves to the next one if it would fall before the
  // epoch, so 0..99 maps onto epoch to epoch + 99.
  int result = year + (epoch / 100) * 100;
  if (year < epoch % 100) result += 100;
  return result;
}
