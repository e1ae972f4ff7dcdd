// TKLXCurrencySettings.
#include "klx/edits/KLXCurrencySettings.h"

#include <cstdlib>

#include "klx/core/KLXSysInfo.h"
#include "platform/rtl/SysUtilsConvert.h"

// Converts between amounts, counted in ten-thousandths, and text shaped by a positive and a
// negative pattern. LoadDefaults fills symbol, patterns, digits and delimiters from the locale;
// the setters can then replace them. For writing, NumberText rounds and groups the digits and
// toStr puts them and the symbol into the pattern. For reading, toCur drops the symbol, counts
// minus signs and, when the negative pattern has none, lets IsNegative compare the text with
// FNegativeSignature.
ORV_ENUM_TYPEINFO(TKLXCurrencyMode, u"cmSystem", u"cmUser")

ORV_CLASS_IMPL_PUBLISHED_AS(TKLXCurrencySettings, TKLXObject,
                            &orv::detail::ConstructKLXObject<TKLXCurrencySettings>) {
  p.Enum("SystemDefaults", &TKLXCurrencySettings::GetSystemDefaults, &TKLXCurrencySettings::SetSystemDefaults,
         cmSystem)
      .Stored(&TKLXCurrencySettings::IsUserMode)
      .Str("PositiveFormatStr", &TKLXCurrencySettings::GetPositiveFormatStr,
           &TKLXCurrencySettings::SetPositiveFormatStr)
      .Str("NegativeFormatStr", &TKLXCurrencySettings::GetNegativeFormatStr,
           &TKLXCurrencySettings::SetNegativeFormatStr)
      .Str("Symbol", &TKLXCurrencySettings::GetSymbol, &TKLXCurrencySettings::SetSymbol);
}

namespace {
constexpr Char kSymbolMark = u'\u00A4';
constexpr Char kNumberMark = u'1';
// The number placeholder "1,1" takes three characters of a pattern.
constexpr size_t kNumberMarkLength = 3;
constexpr Int64 kScale = 10000;

// Locale values, as KLXGetLocaleInfoStr numbers them.
enum { kLocCurrDigits = 1, kLocCurrency = 2, kLocNegCurr = 8, kLocSymbol = 13, kLocDecimal = 15,
       kLocMonGrouping = 20, kLocMonThousand = 21 };

// Indexed by the locale's negative format number, so the order is fixed. Entry 8, for example,
// puts the minus first and the symbol last after a space.
const char16_t* const kNegativePatterns[16] = {
    u"(\u00A41,1)",  u"-\u00A41,1",  u"\u00A4-1,1",  u"\u00A41,1-",  u"(1,1\u00A4)",  u"-1,1\u00A4",
    u"1,1-\u00A4",   u"1,1\u00A4-",  u"-1,1 \u00A4", u"-\u00A4 1,1", u"1,1 \u00A4-",  u"\u00A4 1,1-",
    u"\u00A4 -1,1",  u"1,1- \u00A4", u"(\u00A4 1,1)", u"(1,1 \u00A4)"};
const char16_t* const kPositivePatterns[4] = {u"\u00A41,1", u"1,1\u00A4", u"\u00A4 1,1", u"1,1 \u00A4"};

int LocaleNumber(int index, int fallback) {
  String s;
  KLXGetLocaleInfoStr(index, s);
  int v = 0;
  return TryStrToInt(s, v) ? v : fallback;
}

Char LocaleChar(int index, Char fallback) {
  String s;
  KLXGetLocaleInfoStr(index, s);
  return s.empty() ? fallback : s[0];
}

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }
}  // namespace

TKLXCurrencySettings::TKLXCurrencySettings(TPersistent*) : TKLXObject(nullptr) { LoadDefaults(); }

void TKLXCurrencySettings::LoadDefaults() {
  KLXGetLocaleInfoStr(kLocSymbol, FSymbol);
  const int neg = LocaleNumber(kLocNegCurr, 0);
  // A number outside the table leaves the current pattern in place.
  if (neg >= 0 && neg < 16) FNegativeFormatStr = kNegativePatterns[neg];
  const int pos = LocaleNumber(kLocCurrency, 0);
  if (pos >= 0 && pos < 4) FPositiveFormatStr = kPositivePatterns[pos];
  String grouping;
  KLXGetLocaleInfoStr(kLocMonGrouping, grouping);
  // Just the part before the first semicolon counts: 3;2;0 groups by 3 throughout, 0;0 turns
  // grouping off, and a value without a semicolon gives 3.
  const size_t semi = grouping.find(u';');
  int size = 0;
  FGroupSize = semi != String::npos && TryStrToInt(grouping.substr(0, semi), size) && size >= 0 && size < 256
                   ? static_cast<BYTE>(size)
                   : 3;
  const int digits = LocaleNumber(kLocCurrDigits, 2);
  FDigits = digits >= 0 && digits < 256 ? static_cast<BYTE>(digits) : 2;
  FFractionDelim = LocaleChar(kLocDecimal, u',');
  FGroupDelim = LocaleChar(kLocMonThousand, u'.');
  // Comes last, since the signature is built from the symbol, the negative pattern and the
  // fraction delimiter loaded above.
  ComputeNegativeSignature();
}

void TKLXCurrencySettings::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TKLXCurrencySettings*>(Source);
  if (!source) {
    TKLXObject::Assign(Source);
    return;
  }
  SetSystemDefaults(source->FSystemDefaults);
  if (!IsUserMode()) return;
  FSymbol = source->FSymbol;
  FDigits = source->FDigits;
  FFractionDelim = source->FFractionDelim;
  FGroupDelim = source->FGroupDelim;
  FPositiveFormatStr = source->FPositiveFormatStr;
  FNegativeFormatStr = source->FNegativeFormatStr;
}

// Going to cmUser keeps the present values as a starting point; going back to cmSystem overwrites
// what the user set.
void TKLXCurrencySettings::SetSystemDefaults(TKLXCurrencyMode Value) {
  if (Value == FSystemDefaults) return;
  FSystemDefaults = Value;
  if (Value == cmSystem) LoadDefaults();
}

void TKLXCurrencySettings::SetPositiveFormatStr(const String& Value) {
  if (Value == FPositiveFormatStr) return;
  FPositiveFormatStr = Value;
  Change();
}

void TKLXCurrencySettings::SetNegativeFormatStr(const String& Value) {
  if (Value == FNegativeFormatStr) return;
  FNegativeFormatStr = Value;
  // Rebuilt before Change, so that whoever reacts to it already reads text by the new pattern.
  ComputeNegativeSignature();
  Change();
}

void TKLXCurrencySettings::SetSymbol(const String& Value) {
  if (Value == FSymbol) return;
  FSymbol = Value;
  Change();
}

// The amount is rounded to Digits decimals (halves away from zero), so the
// text never shows less than the amount it stands for.
String TKLXCurrencySettings::NumberText(Int64 cur) const {
  const bool negative = cur < 0;
  // Negated as unsigned, because the magnitude of the lowest Int64 does not fit the signed type.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cur) : static_cast<std::uint64_t>(cur);
  String whole, fraction;
  if (FDigits <= 4) {
    std::uint64_t unit = 1;
    for (int i = FDigits; i < 4; ++i) unit *= 10;
    std::uint64_t scale = 1;
    for (int i = 0; i < FDigits; ++i) scale *= 10;
    // With 2 digits, 123456 has unit 100 and scale 100: q is (123456 + 50) / 100 = 1235, giving
    // whole 12 and fraction 35.
    const std::uint64_t q = (magnitude + unit / 2) / unit;
    whole = UIntToStr(q / scale);
    if (FDigits > 0) {
      fraction = UIntToStr(q % scale);
      fraction.insert(0, FDigits - fraction.size(), u'0');
    }
  } else {
    whole = UIntToStr(magnitude / kScale);
    fraction = UIntToStr(magnitude % kScale);
    fraction.insert(0, 4 - fraction.size(), u'0');
    // Amounts hold four decimals, so further digits are zeros: with 6 digits, 3456 becomes 345600.
    fraction.append(FDigits - 4, u'0');
  }
  // Works from the right so that the positions still to come stay valid: 1234567 becomes 1234.567,
  // then 1.234.567. With a size of 0 the loop would not advance.
  if (FGroupSize > 0)
    for (int at = static_cast<int>(whole.size()) - FGroupSize; at > 0; at -= FGroupSize)
      whole.insert(at, 1, FGroupDelim);
  String r = negative && (magnitude != 0) ? u"-" : u"";
  r += whole;
  if (FDigits > 0) r += FFractionDelim + fraction;
  return r;
}

String TKLXCurrencySettings::toStr(Int64 cur, bool minus) const {
  const String& pattern = cur > 0 || (cur == 0 && !minus) ? FPositiveFormatStr : FNegativeFormatStr;
  String number = NumberText(cur);
  // The negative pattern brings its own sign or brackets, so the number goes in without one.
  if (const size_t at = number.find(u'-'); at != String::npos) number.erase(at, 1);
  String r;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const Char c = pattern[i];
    if (c == kSymbolMark) {
      r += FSymbol;
    } else if (c == kNumberMark) {
      r += number;
      // Steps over the rest of the placeholder; its second 1 would otherwise insert the number
      // again.
      i += kNumberMarkLength - 1;
    } else {
      r += c;
    }
  }
  return r;
}

Int64 TKLXCurrencySettings::toCur(const String& s) const {
  if (s.empty()) return 0;
  // With a minus in the pattern, the sign is found by counting below; a pattern with brackets
  // instead is recognised here by its other characters.
  const int sign = !FNegativeHasMinus && IsNegative(s) ? -1 : 1;
  // The symbol is removed before scanning, since it may hold a character that would be read as a
  // digit, minus or delimiter.
  String text = s;
  if (!FSymbol.empty())
    if (const size_t at = text.find(FSymbol); at != String::npos) text.erase(at, FSymbol.size());
  int minus = 0, separators = 0;
  String whole, fraction;
  for (Char c : text) {
    if (c == u'-') {
      ++minus;
    } else if (IsDigit(c)) {
      (separators > 0 ? fraction : whole) += c;
    } else if (c == FFractionDelim) {
      ++separators;
    }
  }
  // Nothing to read, or a text with two decimal separators.
  if ((whole.empty() && fraction.empty()) || separators > 1) return 0;
  const size_t lead = whole.find_first_not_of(u'0');
  // Leading zeros must not count towards the digit limit.
  whole = lead == String::npos ? String() : whole.substr(lead);
  // Amounts beyond what 64 bits of ten-thousandths hold cannot be read.
  constexpr size_t kMaxWholeDigits = 14;
  // Fourteen digits times 10000 stay below 10^18, which Int64 holds; fifteen could exceed its
  // range.
  if (whole.size() > kMaxWholeDigits) return 0;
  Int64 value = 0;
  for (Char c : whole) value = value * 10 + (c - u'0');
  Int64 frac = 0;
  for (size_t i = 0; i < 4; ++i) frac = frac * 10 + (i < fraction.size() ? fraction[i] - u'0' : 0);
  // The fifth decimal rounds, and a carry needs no extra step: 1,99995 gives frac 10000, so value
  // becomes 10000 + 10000 = 20000, which is 2.
  if (fraction.size() > 4 && fraction[4] >= u'5') ++frac;
  value = value * kScale + frac;
  if (minus % 2 == 1) value = -value;
  return value * sign;
}

void TKLXCurrencySettings::ComputeNegativeSignature() {
  // The characters of the negative pattern that are no part of the number;
  // the number placeholder is skipped whole, whatever the delimiters are.
  FNegativeSignature.clear();
  // Pattern characters found in this string are left out of the signature. The pattern (¤1,1) with
  // the symbol $ gives ($).
  const String probe = FSymbol + FFractionDelim + u"1" + kSymbolMark;
  for (size_t i = 0; i < FNegativeFormatStr.size(); ++i) {
    const Char c = FNegativeFormatStr[i];
    if (c == kNumberMark) {
      i += kNumberMarkLength - 1;
    } else if (c == kSymbolMark) {
      FNegativeSignature += FSymbol;
    } else if (probe.find(c) == String::npos) {
      FNegativeSignature += c;
    }
  }
  FNegativeHasMinus = FNegativeSignature.find(u'-') != String::npos;
}

bool TKLXCurrencySettings::IsNegative(const String& s) const {
  String allowed = String(1, FGroupDelim) + FFractionDelim + u"0123456789";
  if (FNegativeFormatStr.find(u'-') == String::npos) allowed += u'-';
  String collected;
  for (Char c : s)
    if (allowed.find(c) == String::npos) collected += c;
  // Characters and order must both match: with the signature ($), the text ($5,00) is negative and
  // (5,00) is not.
  return collected == FNegativeSignature;
}

int TKLXCurrencySettings::firstDigitPos(Int64 cur) const {
  // Zero takes the positive pattern here. The result counts from 1, and 0 means there is no
  // placeholder: -¤1,1 gives 3.
  const String& pattern = cur >= 0 ? FPositiveFormatStr : FNegativeFormatStr;
  const size_t at = pattern.find(kNumberMark);
  return at == String::npos ? 0 : static_cast<int>(at) + 1;
}
