// TKLXDateFormat.
#include "klx/edits/KLXDateFormat.h"

#include <algorithm>
#include <limits>

#include "klx/edits/KLXEditFields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"

// Turns dates into text and back by walking the letter runs of one format string, which
// GetFormatStr picks anew at each call. DateToStr writes compact text for display, while
// GetEditString pads names and one-digit days and months so that the fields keep their places
// during editing. StrToYMD consumes such a text field by field, and StrToDate checks the outcome
// against the calendar. GetPatInfo walks format and text side by side to locate one field.
// SetFormat and SetFormatStr raise OnFormatChange before they store the new value, so a listener
// can still read its text in the old format.
ORV_ENUM_TYPEINFO(TKLXDateFormats, u"dfShortSystem", u"dfLongSystem", u"dfCustom")

ORV_CLASS_IMPL_PUBLISHED_AS(TKLXDateFormat, TKLXObject, &orv::detail::ConstructKLXObject<TKLXDateFormat>) {
  p.Str("FormatStr", &TKLXDateFormat::GetFormatStrValue, &TKLXDateFormat::SetFormatStr)
      .Enum("Format", &TKLXDateFormat::GetFormat, &TKLXDateFormat::SetFormat, dfShortSystem)
      .Int("YearDelta", &TKLXDateFormat::GetYearDeltaValue, &TKLXDateFormat::SetYearDelta, -1);
}

namespace {
// A field may be asked for up to this number; beyond it nothing is found.
constexpr int kMaxFields = 24;

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }
Char Up(Char c) { return c >= u'a' && c <= u'z' ? Char(c - 32) : c; }
bool IsField(Char c) { return Up(c) == u'D' || Up(c) == u'M' || Up(c) == u'Y'; }

// A text already as wide as asked, or wider, comes back uncut.
String PadRight(String s, int width) {
  if (static_cast<int>(s.size()) < width) s.append(width - s.size(), u' ');
  return s;
}
String TwoDigits(int v) { return (v < 10 ? u"0" : u"") + IntToStr(v); }
String FourDigits(int v) {
  String s = IntToStr(v);
  return s.size() < 4 ? String(4 - s.size(), u'0') + s : s;
}

// The name tables are 1-based, so the loop runs from 1 to N inclusive.
template <int N>
int Longest(const TNameArray<N>& names) {
  int n = 0;
  for (int i = 1; i <= N; ++i) n = std::max(n, static_cast<int>(names[i].size()));
  return n;
}

// The number of the first name (1-based) that the text starts with at `at`,
// compared as the characters stand; 0 for none.
template <int N>
int NameAt(const TNameArray<N>& names, const String& text, size_t at) {
  for (int i = 1; i <= N; ++i) {
    const String& n = names[i];
    // An empty name is skipped because comparing zero characters would match at any position.
    if (!n.empty() && text.compare(at, n.size(), n) == 0) return i;
  }
  return 0;
}
}  // namespace

TKLXDateFormat::TKLXDateFormat(TPersistent*) : TKLXObject(nullptr) {}

void TKLXDateFormat::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TKLXDateFormat*>(Source);
  // A source of another type is left to the base class. Between two date formats the fields are
  // copied directly, so neither change event is raised.
  if (!source) {
    TKLXObject::Assign(Source);
    return;
  }
  FFormat = source->FFormat;
  FYearDelta = source->FYearDelta;
  FFormatStr = source->FFormatStr;
}

void TKLXDateFormat::DoFormatChanged() {
  if (OnFormatChanged) OnFormatChanged(this);
}

void TKLXDateFormat::DoFormatChange() {
  if (OnFormatChange) OnFormatChange(this);
}

void TKLXDateFormat::SetFormatStr(const String& Value) {
  if (Value == FFormatStr) return;
  DoFormatChange();
  FFormatStr = Value;
  // A custom string that is not in effect leaves the visible format as it was, so the event after
  // the change is raised for dfCustom alone; OnFormatChange above is raised in either case.
  if (FFormat == dfCustom) DoFormatChanged();
}

void TKLXDateFormat::SetFormat(TKLXDateFormats Value) {
  if (Value == FFormat) return;
  // Those who keep a value in the old format are told before it changes.
  DoFormatChange();
  FFormat = Value;
  DoFormatChanged();
}

String TKLXDateFormat::GetFormatStr() const {
  switch (FFormat) {
    case dfShortSystem: return FormatSettings.ShortDateFormat;
    case dfLongSystem: return FormatSettings.LongDateFormat;
    case dfCustom: break;
  }
  // Works on a copy, so FFormatStr keeps its slashes and follows a later change of the system's
  // date separator. The system formats above are returned as they stand.
  String f = FFormatStr;
  for (Char& c : f)
    if (c == u'/') c = FormatSettings.DateSeparator;
  return f;
}

String TKLXDateFormat::DateToStr(TDateTime Date) const {
  // Upper-casing lets one comparison serve both cases of a format letter; letters that stand as
  // literals are printed in upper case too.
  const String f = AnsiUpperCase(GetFormatStr());
  WORD Y, M, D;
  DecodeDate(Date, Y, M, D);
  String r;
  for (size_t i = 0; i < f.size();) {
    const Char c = f[i];
    if (!IsField(c)) {
      r += c;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < f.size() && f[j] == c) ++j;
    // The length of the run selects the form. A run with no branch below, such as YYY, prints
    // nothing.
    const size_t run = j - i;
    i = j;
    if (c == u'D') {
      if (run == 1) r += IntToStr(D);
      if (run == 2) r += TwoDigits(D);
      if (run == 3) r += FormatSettings.ShortDayNames[DayOfWeek(Date)];
      if (run == 4) r += FormatSettings.LongDayNames[DayOfWeek(Date)];
    } else if (c == u'M') {
      if (run == 1) r += IntToStr(M);
      if (run == 2) r += TwoDigits(M);
      if (run == 3) r += FormatSettings.ShortMonthNames[M];
      if (run == 4) r += FormatSettings.LongMonthNames[M];
    } else {
      if (run == 1) r += IntToStr(Y);
      if (run == 4) r += FourDigits(Y);
      // The remainder keeps its leading zero: 2007 gives 7 and prints as "07".
      if (run == 2) r += TwoDigits(Y % 100);
    }
  }
  return r;
}

// Builds the text for editing with the same run walk as DateToStr, but leaves literals in their
// own case and pads names to the longest one in their table. A change from a short month name to a
// long one therefore does not shift the fields behind it.
String TKLXDateFormat::GetEditString(WORD Y, WORD M, WORD D) const {
  const String f = GetFormatStr();
  String r;
  for (size_t i = 0; i < f.size();) {
    const Char c = Up(f[i]);
    if (!IsField(c)) {
      r += f[i];
      ++i;
      continue;
    }
    size_t j = i;
    while (j < f.size() && Up(f[j]) == c) ++j;
    const size_t run = j - i;
    i = j;
    if (c == u'D') {
      if (run == 2)
        r += TwoDigits(D);
      else if (run == 3)
        r += PadRight(FormatSettings.ShortDayNames[DayOfWeek(EncodeDate(Y, M, D))], GetShortDayExtend());
      else if (run == 4)
        r += PadRight(FormatSettings.LongDayNames[DayOfWeek(EncodeDate(Y, M, D))], GetLongDayExtend());
      else
        r += PadRight(IntToStr(D), 2);
    } else if (c == u'M') {
      // The range check keeps a month outside 1 to 12 from indexing the name tables; such a month
      // is written as a number. A plain M pads to two places, so March becomes "3" and a blank.
      if (run == 2)
        r += TwoDigits(M);
      else if (run == 3 && M >= 1 && M <= 12)
        r += PadRight(FormatSettings.ShortMonthNames[M], GetShortMonthExtend());
      else if (run == 4 && M >= 1 && M <= 12)
        r += PadRight(FormatSettings.LongMonthNames[M], GetLongMonthExtend());
      else
        r += PadRight(IntToStr(M), 2);
    } else {
      r += run == 2 ? TwoDigits(Y % 100) : run == 4 ? FourDigits(Y) : IntToStr(Y);
    }
  }
  return r;
}

String TKLXDateFormat::GetDTEditString(TDateTime dt) const {
  WORD Y, M, D;
  DecodeDate(dt, Y, M, D);
  return GetEditString(Y, M, D);
}

int TKLXDateFormat::GetLongMonthExtend() const { return Longest(FormatSettings.LongMonthNames); }
int TKLXDateFormat::GetShortMonthExtend() const { return Longest(FormatSettings.ShortMonthNames); }
int TKLXDateFormat::GetLongDayExtend() const { return Longest(FormatSettings.LongDayNames); }
int TKLXDateFormat::GetShortDayExtend() const { return Longest(FormatSettings.ShortDayNames); }

// Positions are 1-based and pat_end lies just behind the field. With DD.MM.YYYY and "05.03.2024",
// field 2 is reached after "05" and the point, which gives start 4, end 6 and kind 12. If the
// format has fewer fields than asked for, the values of its last element remain, which DateLength
// relies on.
void TKLXDateFormat::GetPatInfo(int Pattern, const String& Text, int& pat_start, int& pat_end, int& pat_type) const {
  pat_start = 0;
  pat_end = 1;
  pat_type = 0;
  const String f = GetFormatStr();
  const String& text = Text;
  size_t fi = 0, ti = 0;
  int tokens = 0;
  const auto take = [&](size_t n) {
    ti += n;
    pat_end += static_cast<int>(n);
  };
  const auto takeWhile = [&](bool digits) {
    while (ti < text.size() && IsDigit(text[ti]) == digits) take(1);
  };
  while (tokens < Pattern && fi < f.size()) {
    // Blanks that pad the previous field are passed over and counted, unless the format itself
    // wants a blank here. With D/M and "5 /12" this brings the walk to the slash, and the month
    // starts at 4.
    if (f[fi] != u' ')
      while (ti < text.size() && text[ti] == u' ') take(1);
    pat_start = pat_end;
    const Char c = Up(f[fi]);
    if (!IsField(c)) {
      // The position moves on even when the text has ended, while the text index stays within the
      // text; NameAt needs an index that is not past the end.
      if (ti < text.size()) ++ti;
      ++pat_end;
      // Back to 0, so that the field after a literal builds its kind from nothing.
      pat_type = 0;
      ++fi;
      continue;
    }
    size_t j = fi;
    while (j < f.size() && Up(f[j]) == c) ++j;
    const int run = static_cast<int>(j - fi);
    fi = j;
    ++tokens;
    if (c == u'Y') {
      takeWhile(false);
      // The run length plus 20 gives the kind: YY is 22 and YYYY is 24.
      pat_type += run + 20;
      takeWhile(true);
      continue;
    }
    pat_type += run;
    // Non-digits in front of a number count as part of the field, and the digits are taken to
    // their end, however many there are.
    if (run <= 2) {
      takeWhile(false);
      takeWhile(true);
    } else {
      const bool isDay = c == u'D';
      const int n = isDay ? NameAt(run == 3 ? FormatSettings.ShortDayNames : FormatSettings.LongDayNames, text, ti)
                          : NameAt(run == 3 ? FormatSettings.ShortMonthNames : FormatSettings.LongMonthNames, text, ti);
      // If no name matches at this place, the field stays empty with its end equal to its start.
      if (n > 0) {
        const String& name = isDay ? (run == 3 ? FormatSettings.ShortDayNames[n] : FormatSettings.LongDayNames[n])
                                   : (run == 3 ? FormatSettings.ShortMonthNames[n] : FormatSettings.LongMonthNames[n]);
        take(name.size());
      }
    }
    if (c == u'M') pat_type += 10;
  }
}

int TKLXDateFormat::GetPattern(int Current, const String& Text) const {
  return klx::fields::FieldAt(*this, Current, Text, std::numeric_limits<int>::min(), kMaxFields);
}

int TKLXDateFormat::NextEditPos(int Current, const String& Text) const { return klx::fields::NextStart(*this, Current, Text); }
int TKLXDateFormat::PrevEditPos(int Current, const String& Text) const { return klx::fields::PrevStart(*this, Current, Text); }
int TKLXDateFormat::CurrentLength(int Current, const String& Text) const { return klx::fields::Length(*this, Current, Text); }
int TKLXDateFormat::CurrentStart(int Current, const String& Text) const { return klx::fields::Start(*this, Current, Text); }
int TKLXDateFormat::CurrentType(int Current, const String& Text) const { return klx::fields::Type(*this, Current, Text); }

int TKLXDateFormat::DateLength(const String& Text) const {
  int result = 0, previous = -1;
  // Asks for one field after another until the kind repeats, which is the sign that the format has
  // run out. DD.MM.YYYY gives kinds 2, 12, 24 and 24 again; the largest end for "05.03.2024" is
  // 11.
  for (int n = 1; n <= kMaxFields; ++n) {
    int s, e, t;
    GetPatInfo(n, Text, s, e, t);
    if (t == previous) break;
    result = std::max(result, e);
    previous = t;
  }
  return result;
}

WORD TKLXDateFormat::CurrentYear() const {
  WORD y, m, d;
  DecodeDate(Date(), y, m, d);
  return y;
}

WORD TKLXDateFormat::GetYearDelta() const {
  // The value -1 stands for the system's own window for two-digit years.
  return FYearDelta == -1 ? FormatSettings.TwoDigitYearCenturyWindow : static_cast<WORD>(FYearDelta);
}

WORD TKLXDateFormat::LastMonthDay(WORD y, WORD m) const {
  if (m < 1 || m > 12) return 0;
  return static_cast<WORD>(DaysInAMonth(y, m));
}

void TKLXDateFormat::StrToYMD(const String& Str, WORD& Y, WORD& M, WORD& D) const {
  // These defaults are day zero of TDateTime, so StrToDate yields 0 for an empty text.
  Y = 1899;
  M = 12;
  D = 30;
  if (Str.empty()) return;
  const String f = AnsiUpperCase(GetFormatStr());
  String text = Str;
  const auto dropBlanks = [&] {
    size_t n = 0;
    while (n < text.size() && text[n] == u' ') ++n;
    text.erase(0, n);
  };
  // Takes characters until they spell one of the names, ignoring case.
  const auto takeName = [&](const auto& names) {
    // Tries ever longer beginnings, so the shortest one that equals a name wins. When none does,
    // the whole text is dropped and the result is 0; as a month, that makes StrToDate raise its
    // error.
    for (size_t n = 1; n <= text.size(); ++n) {
      const String taken = text.substr(0, n);
      for (int i = 1; i <= std::decay_t<decltype(names)>::Count(); ++i)
        if (AnsiCompareText(taken, names[i]) == 0) {
          text.erase(0, n);
          return i;
        }
    }
    text.clear();
    return 0;
  };
  size_t pos = 0;
  while (pos < f.size()) {
    while (pos < f.size() && !IsField(f[pos])) {
      ++pos;
      // A literal removes one character whatever it is, so "05-03" is read by DD.MM as well. Once
      // the text is used up here, the remaining fields keep their earlier values.
      if (!text.empty()) text.erase(0, 1);
      if (text.empty()) return;
    }
    if (pos >= f.size()) break;
    dropBlanks();
    const Char c = f[pos];
    size_t run = 0;
    while (pos + run < f.size() && f[pos + run] == c) ++run;
    int value = 0;
    size_t digits = 0;
    // A weekday name is consumed to reach the next field, but it does not influence D.
    if (c == u'D' && run >= 3) {
      if (run == 3) takeName(FormatSettings.ShortDayNames);
      else takeName(FormatSettings.LongDayNames);
    } else {
      if (c == u'M' && run == 3) {
        value = takeName(FormatSettings.ShortMonthNames);
      } else if (c == u'M' && run == 4) {
        value = takeName(FormatSettings.LongMonthNames);
      } else {
        // The cap on digits separates fields that have no literal between them: DDMMYYYY reads
        // "05032024" as 05, 03 and 2024.
        const size_t most = run == 4 ? 4 : 2;
        size_t n = 0;
        while (n < most && n < text.size() && IsDigit(text[n])) value = value * 10 + (text[n++] - u'0');
        text.erase(0, n);
        digits = n;
      }
      if (c == u'D') D = static_cast<WORD>(value);
      if (c == u'M') M = static_cast<WORD>(value);
      if (c == u'Y') {
        // Only a year written with one or two digits takes a century; "0001"
        // is the year 1.
        if (value < 100 && digits <= 2) {
          int century = CurrentYear() / 100 * 100;
          // A value above the window belongs to the previous century. In 2024 with a window of 50,
          // "50" becomes 2050 and "51" becomes 1951.
          if (GetYearDelta() < value) century -= 100;
          value += century;
        }
        Y = static_cast<WORD>(value);
      }
    }
    pos += run;
    // Drops the padding that GetEditString adds, so that the next literal meets its own character.
    // If the format has a blank here, one must stay in the text for it to remove.
    if (pos < f.size() && f[pos] != u' ') dropBlanks();
  }
}

TDateTime TKLXDateFormat::StrToDate(const String& Str) const {
  WORD Y, M, D;
  StrToYMD(Str, Y, M, D);
  // An impossible date (31 April, 30 February) is an error, not the month's
  // last day or the zero date.
  TDateTime result = 0;
  if (!TryEncodeDate(Y, M, D, result)) throw EConvertError(u"'" + Str + u"' is not a valid date");
  return result;
}
