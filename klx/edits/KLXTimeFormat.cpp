// TKLXTimeFormat.
#include "klx/edits/KLXTimeFormat.h"

#include "klx/edits/KLXEditFields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"

// Writes a time as text by a format string, reads it back, and finds the fields of an edited text.
// GetFormatStr works out the format in effect on each call, and both TimeToStr and PatInfo walk
// that string letter by letter. Reading goes from StrToTime through StrToHMS, which takes the sign
// out, to StrToHMS24, which asks PatInfo where each field lies. FIs12HourFormat caches whether the
// format holds an `h`, so a change of format has to end in DoFormatChanged or set the flag itself,
// as Assign does.
ORV_ENUM_TYPEINFO(TKLXTimeFormats, u"tfShortSystem", u"tfLongSystem", u"tfCustom")

ORV_CLASS_IMPL_PUBLISHED_AS(TKLXTimeFormat, TKLXObject, &orv::detail::ConstructKLXObject<TKLXTimeFormat>) {
  // The published string is the stored custom one (GetFormatStrValue), not the format in effect
  // that GetFormatStr builds.
  p.Str("FormatStr", &TKLXTimeFormat::GetFormatStrValue, &TKLXTimeFormat::SetFormatStr)
      .Enum("Format", &TKLXTimeFormat::GetFormat, &TKLXTimeFormat::SetFormat, tfShortSystem)
      .Str("AMSign", &TKLXTimeFormat::GetAMSign, &TKLXTimeFormat::SetAMSign)
      .Str("PMSign", &TKLXTimeFormat::GetPMSign, &TKLXTimeFormat::SetPMSign)
      .Str("MSign", &TKLXTimeFormat::GetMSign, &TKLXTimeFormat::SetMSign);
}

namespace {
// Stands for the AM/PM sign while a time is written.
constexpr Char kSignMarker = u'\x07';

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }
// Either case counts as an hour field here; TimeToStr alone tells `H` from `h`.
bool IsHour(Char c) { return c == u'H' || c == u'h'; }
bool IsMinute(Char c) { return c == u'M' || c == u'm'; }
bool IsSecond(Char c) { return c == u'S' || c == u's'; }
bool IsSign(Char c) { return c == u'T' || c == u't'; }

bool StartsWithCI(const String& s, size_t at, const String& word) {
  // An empty word matches nothing, and the length test keeps substr inside the string.
  if (word.empty() || at + word.size() > s.size()) return false;
  return AnsiCompareText(s.substr(at, word.size()), word) == 0;
}

// The system's time formats are written in the run-time library's letters
// (h hours, n minutes, s seconds, AMPM or am/pm the sign); this object reads
// H for 24 hours, h for 12 hours, m minutes and t the sign.
String FromPlatformTimeFormat(const String& f) {
  // Decided from the whole string first, because the hour letters usually stand before the sign:
  // "h:nn AMPM" becomes "h:mm t", while "hh:nn" becomes "HH:mm".
  const bool twelve = AnsiUpperCase(f).find(u"AM") != String::npos || AnsiUpperCase(f).find(u"A/P") != String::npos;
  String r;
  for (size_t i = 0; i < f.size(); ++i) {
    const Char c = f[i];
    if (StartsWithCI(f, i, u"AMPM") || StartsWithCI(f, i, u"AM/PM")) {
      r += u't';
      // One less than the length of the sign text, since the loop's own ++i steps over the last
      // letter.
      i += StartsWithCI(f, i, u"AMPM") ? 3 : 4;
    } else if (StartsWithCI(f, i, u"A/P")) {
      r += u't';
      i += 2;
    } else if (c == u'"' || c == u'\'') {
      // Quoted text is copied without its quotes; when the closing quote is missing, the rest of
      // the string counts as quoted.
      const size_t end = f.find(c, i + 1);
      r += f.substr(i + 1, (end == String::npos ? f.size() : end) - i - 1);
      i = end == String::npos ? f.size() : end;
    } else if (IsHour(c)) {
      r += twelve ? u'h' : u'H';
    } else if (c == u'n' || c == u'N' || IsMinute(c)) {
      r += u'm';
    } else if (IsSecond(c)) {
      r += u's';
    } else {
      r += c;
    }
  }
  return r;
}

// With value 7 a run of one gives "7" and a run of two gives "07".
void AppendNumber(String& out, int value, int run) {
  if (run == 1) out += IntToStr(value);
  if (run == 2) {
    if (value < 10) out += u'0';
    out += IntToStr(value);
  }
}
}  // namespace

TKLXTimeFormat::TKLXTimeFormat(TPersistent*) : TKLXObject(nullptr) {
  // FFormat already has its initial value here, so the flag comes from the system's short format.
  FIs12HourFormat = GetFormatStr().find(u'h') != String::npos;
}

void TKLXTimeFormat::Assign(const TPersistent* Source) {
  // The cast gives null for a null Source as well as for an object of another class; both go to
  // the base class.
  const auto* source = dynamic_cast<const TKLXTimeFormat*>(Source);
  if (!source) {
    TKLXObject::Assign(Source);
    return;
  }
  FFormat = source->FFormat;
  FFormatStr = source->FFormatStr;
  // The flag follows from the format just copied. Neither event fires on this path.
  FIs12HourFormat = GetFormatStr().find(u'h') != String::npos;
}

void TKLXTimeFormat::DoFormatChanged() {
  // Refreshed before the handler runs, so that a handler that writes a time already gets the new
  // clock. The search is case-sensitive: only a small `h` means 12 hours.
  FIs12HourFormat = GetFormatStr().find(u'h') != String::npos;
  if (OnFormatChanged) OnFormatChanged(this);
}

void TKLXTimeFormat::DoFormatChange() {
  if (OnFormatChange) OnFormatChange(this);
}

void TKLXTimeFormat::SetFormatStr(const String& Value) {
  if (Value == FFormatStr) return;
  DoFormatChange();
  FFormatStr = Value;
  // While a system format is in effect the new string is only stored, and the format in effect
  // stays the same.
  if (FFormat == tfCustom) DoFormatChanged();
}

void TKLXTimeFormat::SetFormat(TKLXTimeFormats Value) {
  if (Value == FFormat) return;
  // Those who keep a value in the old format are told before it changes.
  DoFormatChange();
  FFormat = Value;
  DoFormatChanged();
}

String TKLXTimeFormat::GetFormatStr() const {
  String f;
  switch (FFormat) {
    case tfShortSystem: f = FromPlatformTimeFormat(FormatSettings.ShortTimeFormat); break;
    case tfLongSystem: f = FromPlatformTimeFormat(FormatSettings.LongTimeFormat); break;
    case tfCustom:
      f = FFormatStr;
      // In a custom format `:` stands for the system's separator: with `.` set there, "HH:mm"
      // becomes "HH.mm".
      for (Char& c : f)
        if (c == u':') c = FormatSettings.TimeSeparator;
      break;
  }
  // Without this the walkers would take the two Ms of "AMPM" for minutes. The upper-case copy is
  // made anew each round because the replacement shortens f.
  for (size_t at = 0; (at = AnsiUpperCase(f).find(u"AMPM", at)) != String::npos;) f.replace(at, 4, u"t");
  return f;
}

String TKLXTimeFormat::TimeToStr(TDateTime Time) const {
  WORD H, M, S, ms;
  DecodeTime(Time, H, M, S, ms);
  // The usual 12-hour clock: hour 0 reads 12 am, 12:30 reads 12:30 pm.
  const int H12 = H % 12 == 0 ? 12 : H % 12;
  const String f = GetFormatStr();
  String r;
  for (size_t i = 0; i < f.size();) {
    const Char c = f[i];
    if (!IsHour(c) && !IsMinute(c) && !IsSecond(c) && !IsSign(c)) {
      r += c;
      ++i;
      continue;
    }
    // A run is made of one and the same character, so its length tells whether a leading zero is
    // wanted.
    size_t j = i;
    while (j < f.size() && f[j] == c) ++j;
    const int run = static_cast<int>(j - i);
    // The sign is only marked in this chain and filled in after the loop; in a format without `h`
    // a sign letter writes nothing.
    if (c == u'H') AppendNumber(r, H, run);
    else if (c == u'h') AppendNumber(r, H12, run);
    else if (IsMinute(c)) AppendNumber(r, M, run);
    else if (IsSecond(c)) AppendNumber(r, S, run);
    else if (FIs12HourFormat) r += kSignMarker;
    i = j;
  }
  if (FIs12HourFormat) {
    // Exactly 12:00:00 takes the M sign, 12:00:01 already the PM sign, and 0:00:00 the AM sign.
    const String& sign = H == 12 && M == 0 && S == 0 ? FMSign : H < 12 ? FAMSign : FPMSign;
    // A 12-hour format without a sign letter still gets its sign, behind a space: with the default
    // signs "h:mm" writes 13:05 as "1:05 pm".
    const size_t at = r.find(kSignMarker);
    if (at != String::npos)
      r.replace(at, 1, sign);
    else
      r += u' ' + sign;
  }
  return r;
}

void TKLXTimeFormat::GetPatInfo(int Pattern, const String& Text, int& pat_start, int& pat_end, int& pat_type) const {
  PatInfo(Pattern, Text, FOffset, pat_start, pat_end, pat_type);
}

// Walks the format and the text side by side until field number Pattern is passed. Positions count
// from 1 and pat_end lies one behind the field: for "HH:mm" and "12:34", field 2 gives start 4,
// end 6 and type 12. If the format has fewer fields, the values of its last element remain, so
// callers must check the type.
void TKLXTimeFormat::PatInfo(int Pattern, const String& Text, int Offset, int& pat_start, int& pat_end,
                             int& pat_type) const {
  pat_start = 0;
  pat_end = 1;
  pat_type = 0;
  const String text =
      Offset > 0 ? (static_cast<size_t>(Offset) < Text.size() ? Text.substr(Offset) : String()) : Text;
  const String f = GetFormatStr();
  size_t fi = 0, ti = 0;
  int tokens = 0;
  const auto consumeDigits = [&] {
    // A field takes as many digits as stand there, whatever its run length, so "9:05" can be read
    // with "HH:mm".
    while (ti < text.size() && IsDigit(text[ti])) {
      ++ti;
      ++pat_end;
    }
  };
  while (tokens < Pattern && fi < f.size()) {
    // Spaces that the format doesn't ask for are skipped and stay outside the field.
    if (f[fi] != u' ')
      while (ti < text.size() && text[ti] == u' ') {
        ++ti;
        ++pat_end;
      }
    pat_start = pat_end;
    const Char c = f[fi];
    const auto runOf = [&](bool (*same)(Char)) {
      size_t j = fi;
      while (j < f.size() && same(f[j])) ++j;
      const int run = static_cast<int>(j - fi);
      fi = j;
      return run;
    };
    if (IsHour(c)) {
      pat_type += runOf(IsHour);
      consumeDigits();
      ++tokens;
    } else if (IsMinute(c)) {
      pat_type += runOf(IsMinute) + 10;
      consumeDigits();
      ++tokens;
    } else if (IsSecond(c)) {
      pat_type += runOf(IsSecond) + 20;
      consumeDigits();
      ++tokens;
    } else if (IsSign(c)) {
      runOf(IsSign);
      for (const String* sign : {&FAMSign, &FPMSign, &FMSign}) {
        if (!sign->empty() && text.compare(ti, sign->size(), *sign) == 0) {
          ti += sign->size();
          pat_end += static_cast<int>(sign->size());
          break;
        }
      }
      pat_type = 31;
      ++tokens;
    } else {
      // ti stops at the end of the text, which the compare above relies on, while pat_end goes on
      // counting: "12" read with "HH:mm" puts field 2 at 4 to 4, an empty field.
      if (ti < text.size()) ++ti;
      ++pat_end;
      pat_type = 0;
      ++fi;
    }
  }
  pat_start += Offset;
  pat_end += Offset;
}

int TKLXTimeFormat::GetPattern(int Current, const String& Text) const {
  return klx::fields::FieldAt(*this, Current, Text, FOffset, 31);
}

int TKLXTimeFormat::NextEditPos(int Current, const String& Text) const { return klx::fields::NextStart(*this, Current, Text); }
int TKLXTimeFormat::PrevEditPos(int Current, const String& Text) const { return klx::fields::PrevStart(*this, Current, Text); }
int TKLXTimeFormat::CurrentLength(int Current, const String& Text) const { return klx::fields::Length(*this, Current, Text); }
int TKLXTimeFormat::CurrentStart(int Current, const String& Text) const { return klx::fields::Start(*this, Current, Text); }
int TKLXTimeFormat::CurrentType(int Current, const String& Text) const { return klx::fields::Type(*this, Current, Text); }

void TKLXTimeFormat::StrToHMS24(const String& Str, BYTE& h, BYTE& m, BYTE& s) const {
  // Set first, so an empty text leaves zeros.
  h = m = s = 0;
  if (Str.empty()) return;
  const auto field = [&](int n, auto accept) -> BYTE {
    int ps, pe, pt;
    PatInfo(n, Str, 0, ps, pe, pt);
    // A field of another kind reads as 0. With "HH:mm" the third request gets the minutes again,
    // type 12, and the seconds stay 0.
    if (!accept(pt)) return 0;
    const int from = ps, count = pe - ps;
    if (from < 1 || count <= 0 || from > static_cast<int>(Str.size())) return 0;
    const String digits = Str.substr(from - 1, count);
    return digits.empty() ? 0 : static_cast<BYTE>(StrToInt(digits) & 0xFF);
  };
  h = field(1, [](int t) { return t < 10; });
  m = field(2, [](int t) { return t > 10 && t < 20; });
  s = field(3, [](int t) { return t > 20; });
}

namespace {
// Takes the AM or PM sign out of the text; 1 for AM, 2 for PM, 0 for none.
int TakeSign(String& text, const String& am, const String& pm) {
  // The place found in the upper-case copy is used to erase from the original, so both must have
  // their characters at the same positions.
  const String upper = AnsiUpperCase(text);
  for (int which = 1; which <= 2; ++which) {
    const String& sign = which == 1 ? am : pm;
    // An empty sign would be found at the start of every text.
    if (sign.empty()) continue;
    const size_t at = upper.find(AnsiUpperCase(sign));
    if (at == String::npos) continue;
    text.erase(at, sign.size());
    return which;
  }
  return 0;
}
}  // namespace

void TKLXTimeFormat::StrToHMS(const String& Str, BYTE& h, BYTE& m, BYTE& s) const {
  String text = Str;
  const int sign = TakeSign(text, FAMSign, FPMSign);
  StrToHMS24(text, h, m, s);
  // 12 pm stays 12, and an hour already above 12 is left alone.
  if (sign == 2 && h < 12) h = static_cast<BYTE>(h + 12);
  if (sign == 1 && h == 12) h = 0;
}

TDateTime TKLXTimeFormat::StrToTime(const String& Str) const {
  if (Str.empty()) return 0;
  BYTE h, m, s;
  StrToHMS(Str, h, m, s);
  // A text without a single digit holds no time at all.
  bool digits = false;
  // Missing fields read as 0, so a text of bare separators would otherwise pass for midnight.
  for (Char c : Str) digits = digits || IsDigit(c);
  TDateTime t = 0;
  // The range check happens here, as StrToHMS lets an hour like 25 through.
  if (!digits || !TryEncodeTime(h, m, s, 0, t)) throw EConvertError(u"'" + Str + u"' is not a valid time");
  return t;
}

String TKLXTimeFormat::GetEditString(BYTE h, BYTE m, BYTE s) const { return TimeToStr(EncodeTime(h, m, s, 0)); }
