// Number and truth-value conversions. Floating-point text is built from the
// correctly rounded decimal digits of the value (std::to_chars), then rounded
// half away from zero to the digits asked for, as the platform formats them.
#include "platform/rtl/SysUtilsConvert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/rtl/DigitPairs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsFormat.h"

namespace {

// The platform formats at most 18 significant digits.
constexpr int kMaxPrecision = 18;
// Significant digits taken from the binary value before rounding to the digits
// asked for: far beyond kMaxPrecision, so that the second rounding is exact
// for every practical value.
constexpr int kExactDigits = 40;
constexpr int kNoDecimalLimit = 9999;

// A value as decimal digits: value = 0.d1d2d3... * 10^exponent.
struct TFloatDecimal {
  bool negative = false;
  bool nan = false;
  bool infinite = false;
  int exponent = 0;
  std::string digits;  // without trailing zeros; empty for zero
};

// Most values are decided by far fewer digits, which are much quicker to get.
constexpr int kQuickDigits = 22;

// Up to this many digits the shortest text of a double serves.
constexpr int kShortestDigits = 15;

// The significant digits of a positive value rounded to `count` digits (0:
// the fewest that read back as the value), and its exponent: value ~
// 0.d1d2d3... * 10^exponent.
void ScientificDigits(double value, int count, std::string& digits, int& exponent) {
  char buffer[64];
  const char* end = count > 0 ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                              count - 1).ptr
                              : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  digits.clear();
  const char* p = buffer;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  // The exponent as to_chars writes it: a sign, then two or three digits.
  const char* e = p + 1;
  const bool negative = e < end && *e == '-';
  if (e < end && (*e == '-' || *e == '+')) ++e;
  int magnitude = 0;
  for (; e < end; ++e) magnitude = magnitude * 10 + (*e - '0');
  exponent = (negative ? -magnitude : magnitude) + 1;
}

// The digits of `v` written backwards, two at a time, ending just before
// `end`; returns where they begin. Every number a grid or a walk over a
// table shows as text is written here.
template <typename TChar, typename TUnsigned>
TChar* PutDigitsBefore(TUnsigned v, TChar* end) {
  while (v >= 100) {
    const auto pair = static_cast<unsigned>(v % 100);
    v /= 100;
    end -= 2;
    rtl_digits::PutPair(pair, end);
  }
  if (v >= 10) {
    end -= 2;
    rtl_digits::PutPair(static_cast<unsigned>(v), end);
  } else {
    *--end = static_cast<TChar>('0' + static_cast<unsigned>(v));
  }
  return end;
}

// The digits and exponent (as ScientificDigits gives them) of a positive
// value that reads back from a whole number N of at most 15 digits times
// 10^-k (k up to 15), found by the arithmetic of doubles: where N / 10^k
// reads back as the value, the decimal N * 10^-k lies within half a unit of
// the value's last place, far closer than the grid of 15 digits is fine, so
// they are the digits the value rounds to at its own count of digits or
// more, up to 15, and the shortest that read back as it. Most stored amounts
// and rates are such a number, and this is far quicker than the general
// conversion. False for the others.
// The digits are written to `digits` (room for 16), their count returned; 0 where the value is no such number.
int WholeTimesTenPower(double value, char* digits, int& exponent) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  constexpr double kWholeLimit = 1e15;  // whole numbers below it have at most 15 digits, all exact
  if (!(value > 0) || value >= kWholeLimit || !std::isnormal(value)) return 0;
  for (int k = 0; k < static_cast<int>(std::size(kPowers)); ++k) {
    const double scaled = value * kPowers[k];
    if (scaled >= kWholeLimit) return 0;
    const auto whole = static_cast<unsigned long long>(scaled);
    if (static_cast<double>(whole) != scaled) continue;
    if (scaled / kPowers[k] != value) return 0;
    // The digits written from the last, then moved to the front without the trailing zeros.
    char room[16];
    const char* const first = PutDigitsBefore(whole, room + sizeof room);
    const int count = static_cast<int>(room + sizeof room - first);
    exponent = count - k;
    int kept = count;
    while (kept > 0 && first[kept - 1] == '0') --kept;
    std::memcpy(digits, first, static_cast<std::size_t>(kept));
    return kept;
  }
  return 0;
}

// Rounds to at most `precision` significant digits and at most `decimals`
// digits after the decimal point, halves away from zero.
TFloatDecimal FloatToDecimal(double value, int precision, int decimals) {
  TFloatDecimal result;
  if (std::isnan(value)) {
    result.nan = true;
    return result;
  }
  result.negative = std::signbit(value);
  if (std::isinf(value)) {
    result.infinite = true;
    return result;
  }
  if (value == 0) return result;

  std::string exact;
  int exponent = 0;
  // The shortest text that reads back as the value, when it has no more
  // digits than asked for and at most 15: that grid is coarser than a
  // normal double's spacing, so rounding the exact value to it gives the
  // same digits.
  char whole[16];
  if (const int count = WholeTimesTenPower(std::fabs(value), whole, exponent); count > 0)
    exact.assign(whole, static_cast<std::size_t>(count));
  else
    ScientificDigits(std::fabs(value), 0, exact, exponent);
  int wanted = std::min(precision, exponent + decimals);
  if (wanted < 0) return result;
  if (std::isnormal(value) && static_cast<int>(exact.size()) <= wanted && wanted <= kShortestDigits) {
    result.digits = std::move(exact);
    result.exponent = exponent;
    return result;
  }
  ScientificDigits(std::fabs(value), kQuickDigits, exact, exponent);
  wanted = std::min(precision, exponent + decimals);
  if (wanted < 0) return result;
  // The quick digits decide when, after the rounding digit, they hold one
  // that is neither 0 nor 9: then no carry of either rounding reached the
  // digits used, and they are those of the forty.
  const bool decided = wanted + 1 < kQuickDigits &&
                       exact.find_first_not_of("09", static_cast<size_t>(wanted) + 1) != std::string::npos;
  if (!decided) {
    ScientificDigits(std::fabs(value), kExactDigits, exact, exponent);
    wanted = std::min(precision, exponent + decimals);
    if (wanted < 0) return result;
  }
  std::string digits = exact.substr(0, static_cast<size_t>(wanted));
  int newExponent = exponent;
  if (exact[static_cast<size_t>(wanted)] >= '5') {
    int i = wanted - 1;
    while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++digits[static_cast<size_t>(i)];
    } else {
      digits.insert(digits.begin(), '1');
      ++newExponent;
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) return result;
  result.digits = std::move(digits);
  result.exponent = newExponent;
  return result;
}

// Written from the last digits, straight as characters of the text.
template <typename T>
String DecimalText(T value) {
  using TUnsigned = std::make_unsigned_t<T>;
  Char text[24];
  Char* const end = text + std::size(text);
  bool negative = false;
  TUnsigned rest = static_cast<TUnsigned>(value);
  if constexpr (std::is_signed_v<T>) {
    negative = value < 0;
    if (negative) rest = static_cast<TUnsigned>(TUnsigned{0} - rest);
  }
  Char* p = PutDigitsBefore(rest, end);
  if (negative) *--p = u'-';
  return String(p, end);
}

String HexText(std::uint64_t value, int digits) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  String text;
  do {
    text.insert(text.begin(), kHex[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), u'0');
  return text;
}

// Reads an integer of `bits` bits (32 or 64) by the platform's rules.
bool ParseInteger(const String& s, int bits, Int64& out) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  bool hex = false;
  if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return false;

  const std::uint64_t hexLimit = bits == 32 ? 0xFFFFFFFFull : ~0ull;
  // Decimal magnitude limit: the positive maximum, or one more for the negative minimum.
  const std::uint64_t decLimit = (bits == 32 ? 0x7FFFFFFFull : 0x7FFFFFFFFFFFFFFFull) + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    const Char c = s[i];
    unsigned digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return false;
    const unsigned base = hex ? 16 : 10;
    const std::uint64_t limit = hex ? hexLimit : decLimit;
    if (magnitude > (limit - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  if (hex && bits == 32) {
    const auto word = static_cast<std::uint32_t>(negative ? 0u - static_cast<std::uint32_t>(magnitude)
                                                          : static_cast<std::uint32_t>(magnitude));
    out = static_cast<std::int32_t>(word);
  } else {
    out = static_cast<Int64>(negative ? 0ull - magnitude : magnitude);
  }
  return true;
}

[[noreturn]] void RaiseInvalidInteger(const String& s) { throw EConvertError(Format(SInvalidInteger, {s})); }

bool ParseFloat(const String& s, double& out, Char decimalSeparator) {
  size_t i = 0;
  size_t n = s.size();
  while (i < n && s[i] <= u' ') ++i;
  while (n > i && s[n - 1] <= u' ') --n;
  std::string ascii;
  if (i < n && (s[i] == u'-' || s[i] == u'+')) ascii += static_cast<char>(s[i++]);
  int mantissaDigits = 0;
  int integerDigits = 0;
  while (i < n && s[i] >= u'0' && s[i] <= u'9') {
    ascii += static_cast<char>(s[i++]);
    ++mantissaDigits;
    ++integerDigits;
  }
  if (i < n && s[i] == decimalSeparator) {
    ascii += '.';
    ++i;
    while (i < n && s[i] >= u'0' && s[i] <= u'9') {
      ascii += static_cast<char>(s[i++]);
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return false;
  long exponent = 0;
  if (i < n && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    std::string expText;
    if (i < n && (s[i] == u'-' || s[i] == u'+')) expText += static_cast<char>(s[i++]);
    const size_t signLength = expText.size();
    while (i < n && s[i] >= u'0' && s[i] <= u'9') expText += static_cast<char>(s[i++]);
    if (expText.size() == signLength) return false;
    // Saturated on overflow and clamped: only its sign and rough size matter below.
    exponent = std::clamp(std::strtol(expText.c_str(), nullptr, 10), -1000000L, 1000000L);
    ascii += 'e' + expText;
  }
  if (i != n) return false;

  const char* first = ascii.c_str();
  if (*first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, ascii.c_str() + ascii.size(), out);
  if (ec == std::errc::result_out_of_range) {
    // Too small for a double reads as zero; too large is an error.
    if (integerDigits + exponent > 0) return false;
    out = 0;
    return true;
  }
  return ec == std::errc() && ptr == ascii.c_str() + ascii.size();
}

// Inserts thousand separators into a run of integer digits.
String GroupThousands(const String& digits, Char separator) {
  String out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    out += digits[i];
    const size_t rest = n - 1 - i;
    if (rest > 0 && rest % 3 == 0) out += separator;
  }
  return out;
}

String DigitsText(const std::string& digits) { return String(digits.begin(), digits.end()); }

String SpecialText(const TFloatDecimal& d) {
  if (d.nan) return u"NAN";
  return d.negative ? u"-INF" : u"INF";
}

String ExponentText(int exponent, int minDigits, bool plusSign) {
  String text = exponent < 0 ? u"-" : (plusSign ? u"+" : u"");
  String number = DecimalText(std::abs(exponent));
  if (static_cast<int>(number.size()) < minDigits) number.insert(0, static_cast<size_t>(minDigits) - number.size(), u'0');
  return text + number;
}

// The general format of a value WholeTimesTenPower reads, in fixed
// notation, written straight from its digits into `room` (24 characters)
// up to `end`; false for the others.
bool GeneralFromWhole(double value, int precision, const TFormatSettings& fs, Char* room, Char*& end) {
  char all[16];
  int exponent = 0;
  const int count = precision <= kShortestDigits ? WholeTimesTenPower(std::fabs(value), all, exponent) : 0;
  if (count == 0 || count > precision || exponent > precision || exponent < -3) return false;
  Char* p = room;
  if (value < 0) *p++ = u'-';
  const auto put = [&p](const char* from, const char* to) {
    for (; from < to; ++from) *p++ = static_cast<Char>(*from);
  };
  if (exponent <= 0) {
    *p++ = u'0';
    *p++ = fs.DecimalSeparator;
    for (int i = exponent; i < 0; ++i) *p++ = u'0';
    put(all, all + count);
  } else if (count <= exponent) {
    put(all, all + count);
    for (int i = count; i < exponent; ++i) *p++ = u'0';
  } else {
    put(all, all + exponent);
    *p++ = fs.DecimalSeparator;
    put(all + exponent, all + count);
  }
  end = p;
  return true;
}

String FormatGeneral(double value, int precision, int digits, const TFormatSettings& fs) {
  // A sign, 15 digits, 3 zeros after a separator, or 15 before a separator.
  Char room[24];
  if (Char* end = nullptr; GeneralFromWhole(value, precision, fs, room, end)) return String(room, end);
  const TFloatDecimal d = FloatToDecimal(value, precision, kNoDecimalLimit);
  if (d.nan || d.infinite) return SpecialText(d);
  if (d.digits.empty()) return u"0";
  // Written in place from the digits: this runs for every number a grid or
  // an export shows.
  const std::string& all = d.digits;
  const auto put = [](String& text, const char* from, const char* to) {
    for (; from < to; ++from) text += static_cast<Char>(*from);
  };
  const char* first = all.data();
  const char* last = first + all.size();
  const bool scientific = d.exponent > precision || d.exponent < -3;
  // Room for the digits, the zeros a fixed notation adds, a sign, a
  // separator and an exponent, taken at once.
  String text;
  text.reserve(all.size() + 8 + (scientific ? 0 : static_cast<size_t>(std::abs(d.exponent))));
  if (d.negative) text += u'-';
  // Fixed notation from 0.0001 up to `precision` integer digits, else scientific.
  if (scientific) {
    text += static_cast<Char>(all[0]);
    if (all.size() > 1) {
      text += fs.DecimalSeparator;
      put(text, first + 1, last);
    }
    text += u'E';
    text += ExponentText(d.exponent - 1, std::clamp(digits, 0, 4), false);
  } else if (d.exponent <= 0) {
    text += u'0';
    text += fs.DecimalSeparator;
    text.append(static_cast<size_t>(-d.exponent), u'0');
    put(text, first, last);
  } else {
    const size_t intDigits = static_cast<size_t>(d.exponent);
    if (all.size() <= intDigits) {
      put(text, first, last);
      text.append(intDigits - all.size(), u'0');
    } else {
      put(text, first, first + intDigits);
      text += fs.DecimalSeparator;
      put(text, first + intDigits, last);
    }
  }
  return text;
}

String FormatExponent(double value, int precision, int digits, const TFormatSettings& fs) {
  const TFloatDecimal d = FloatToDecimal(value, precision, kNoDecimalLimit);
  if (d.nan || d.infinite) return SpecialText(d);
  String all = DigitsText(d.digits);
  all.append(static_cast<size_t>(precision) - all.size(), u'0');
  String text = d.negative && !d.digits.empty() ? u"-" : u"";
  text += all[0];
  if (precision > 1) text += fs.DecimalSeparator + all.substr(1);
  text += u'E';
  text += ExponentText(d.digits.empty() ? 0 : d.exponent - 1, std::clamp(digits, 0, 4), true);
  return text;
}

// The unsigned text of ffFixed/ffNumber, or empty when the value needs scientific notation.
bool FixedDigits(const TFloatDecimal& d, int precision, int decimals, bool grouped, const TFormatSettings& fs,
                 String& text) {
  if (d.exponent > precision) return false;
  const String all = DigitsText(d.digits);
  String intPart;
  if (d.exponent <= 0 || all.empty()) {
    intPart = u"0";
  } else {
    const size_t intDigits = static_cast<size_t>(d.exponent);
    intPart = all.substr(0, std::min(intDigits, all.size()));
    if (all.size() < intDigits) intPart.append(intDigits - all.size(), u'0');
  }
  text = grouped ? GroupThousands(intPart, fs.ThousandSeparator) : intPart;
  if (decimals > 0) {
    String frac;
    if (!all.empty()) {
      if (d.exponent < 0) frac.append(static_cast<size_t>(-d.exponent), u'0');
      if (static_cast<int>(all.size()) > d.exponent) frac += all.substr(static_cast<size_t>(std::max(d.exponent, 0)));
    }
    if (static_cast<int>(frac.size()) < decimals) frac.append(static_cast<size_t>(decimals) - frac.size(), u'0');
    text += fs.DecimalSeparator;
    text += frac.substr(0, static_cast<size_t>(decimals));
  }
  return true;
}

String ApplyCurrency(const String& amount, bool negative, const TFormatSettings& fs) {
  const String& c = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 0: return c + amount;
      case 1: return amount + c;
      case 2: return c + u" " + amount;
      default: return amount + u" " + c;
    }
  }
  switch (fs.NegCurrFormat) {
    case 0: return u"(" + c + amount + u")";
    case 1: return u"-" + c + amount;
    case 2: return c + u"-" + amount;
    case 3: return c + amount + u"-";
    case 4: return u"(" + amount + c + u")";
    case 5: return u"-" + amount + c;
    case 6: return amount + u"-" + c;
    case 7: return amount + c + u"-";
    case 8: return u"-" + amount + u" " + c;
    case 9: return u"-" + c + u" " + amount;
    case 10: return amount + u" " + c + u"-";
    case 11: return c + u" " + amount + u"-";
    case 12: return c + u" -" + amount;
    case 13: return amount + u"- " + c;
    case 14: return u"(" + c + u" " + amount + u")";
    default: return u"(" + amount + u" " + c + u")";
  }
}

}  // namespace

String IntToStr(int value) { return DecimalText(value); }
String IntToStr(long value) { return DecimalText(value); }
String IntToStr(long long value) { return DecimalText(value); }
String IntToStr(unsigned value) { return DecimalText(value); }
String IntToStr(unsigned long value) { return DecimalText(value); }
String IntToStr(unsigned long long value) { return DecimalText(value); }
String UIntToStr(std::uint64_t value) { return DecimalText(value); }

String IntToHex(Integer value, int digits) { return HexText(static_cast<std::uint32_t>(value), digits); }
String IntToHex(Int64 value, int digits) { return HexText(static_cast<std::uint64_t>(value), digits); }
String IntToHex(Cardinal value, int digits) { return HexText(value, digits); }
String IntToHex(std::uint64_t value, int digits) { return HexText(value, digits); }

Integer StrToInt(const String& s) {
  Int64 v;
  if (!ParseInteger(s, 32, v)) RaiseInvalidInteger(s);
  return static_cast<Integer>(v);
}

Integer StrToIntDef(const String& s, Integer defaultValue) {
  Int64 v;
  return ParseInteger(s, 32, v) ? static_cast<Integer>(v) : defaultValue;
}

bool TryStrToInt(const String& s, Integer& value) {
  Int64 v;
  if (!ParseInteger(s, 32, v)) return false;
  value = static_cast<Integer>(v);
  return true;
}

Int64 StrToInt64(const String& s) {
  Int64 v;
  if (!ParseInteger(s, 64, v)) RaiseInvalidInteger(s);
  return v;
}

Int64 StrToInt64Def(const String& s, Int64 defaultValue) {
  Int64 v;
  return ParseInteger(s, 64, v) ? v : defaultValue;
}

bool TryStrToInt64(const String& s, Int64& value) { return ParseInteger(s, 64, value); }

double StrToFloat(const String& s) { return StrToFloat(s, FormatSettings); }

double StrToFloat(const String& s, const TFormatSettings& settings) {
  double v;
  if (!ParseFloat(s, v, settings.DecimalSeparator)) throw EConvertError(Format(SInvalidFloat, {s}));
  return v;
}

double StrToFloatDef(const String& s, double defaultValue) { return StrToFloatDef(s, defaultValue, FormatSettings); }

double StrToFloatDef(const String& s, double defaultValue, const TFormatSettings& settings) {
  double v;
  return ParseFloat(s, v, settings.DecimalSeparator) ? v : defaultValue;
}

bool TryStrToFloat(const String& s, double& value) { return TryStrToFloat(s, value, FormatSettings); }

bool TryStrToFloat(const String& s, double& value, const TFormatSettings& settings) {
  double v;
  if (!ParseFloat(s, v, settings.DecimalSeparator)) return false;
  value = v;
  return true;
}

String FloatToStr(double value) { return FloatToStrF(value, ffGeneral, 15, 0, FormatSettings); }

String FloatToStr(double value, const TFormatSettings& settings) {
  return FloatToStrF(value, ffGeneral, 15, 0, settings);
}

String FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings);
}

String FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings) {
  precision = std::clamp(precision, 1, kMaxPrecision);
  switch (format) {
    case ffGeneral:
      return FormatGeneral(value, precision, digits, settings);
    case ffExponent:
      return FormatExponent(value, precision, digits, settings);
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      digits = std::clamp(digits, 0, kMaxPrecision);
      const TFloatDecimal d = FloatToDecimal(value, precision, digits);
      if (d.nan || d.infinite) return SpecialText(d);
      String text;
      if (!FixedDigits(d, precision, digits, format != ffFixed, settings, text))
        return FormatGeneral(value, precision, 0, settings);
      const bool negative = d.negative && !d.digits.empty();
      if (format == ffCurrency) return ApplyCurrency(text, negative, settings);
      return negative ? u"-" + text : text;
    }
  }
  return String();
}

// ---- Picture formats --------------------------------------------------------

namespace {

// One section of a picture format, split into what the digits need.
struct TPicture {
  String pattern;
  int intPlaceholders = 0;   // "0" and "#" before the decimal point
  int intZeros = 0;          // minimum integer digits (from the first "0" on)
  int decPlaceholders = 0;   // "0" and "#" after the decimal point
  int decZeros = 0;          // minimum decimals (up to the last "0")
  bool thousands = false;
  bool scientific = false;
  bool expPlus = false;      // "E+" shows the sign always, "E-" only when negative
  int expDigits = 0;
};

bool IsQuote(Char c) { return c == u'"' || c == u'\''; }

// Splits a format into its sections at ";" outside quotes.
std::vector<String> SplitSections(const String& format) {
  std::vector<String> sections(1);
  Char quote = 0;
  for (Char c : format) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (IsQuote(c)) {
      quote = c;
    } else if (c == u';') {
      sections.emplace_back();
      continue;
    }
    sections.back() += c;
  }
  return sections;
}

TPicture AnalysePicture(const String& pattern) {
  TPicture pic;
  pic.pattern = pattern;
  bool afterPoint = false;
  int firstIntZero = -1;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const Char c = pattern[i];
    if (IsQuote(c)) {
      const size_t close = pattern.find(c, i + 1);
      i = close == String::npos ? pattern.size() : close;
    } else if (c == u'0' || c == u'#') {
      if (afterPoint) {
        ++pic.decPlaceholders;
        if (c == u'0') pic.decZeros = pic.decPlaceholders;
      } else {
        if (c == u'0' && firstIntZero < 0) firstIntZero = pic.intPlaceholders;
        ++pic.intPlaceholders;
      }
    } else if (c == u'.' && !afterPoint) {
      afterPoint = true;
    } else if (c == u',') {
      pic.thousands = true;
    } else if ((c == u'E' || c == u'e') && i + 1 < pattern.size() && (pattern[i + 1] == u'+' || pattern[i + 1] == u'-')) {
      pic.scientific = true;
      pic.expPlus = pattern[i + 1] == u'+';
      size_t j = i + 2;
      while (j < pattern.size() && pattern[j] == u'0') ++j;
      pic.expDigits = static_cast<int>(j - i - 2);
      break;  // the exponent ends the digit part
    }
  }
  pic.intZeros = firstIntZero < 0 ? 0 : pic.intPlaceholders - firstIntZero;
  return pic;
}

// Fills a picture with the unsigned value.
String RenderPicture(const TPicture& pic, double magnitude, const TFormatSettings& fs) {
  String intDigits;
  String decDigits;
  String exponentText;
  if (pic.scientific) {
    const int intPlaces = std::max(1, pic.intPlaceholders);
    const TFloatDecimal d = FloatToDecimal(magnitude, std::min(intPlaces + pic.decPlaceholders, kMaxPrecision),
                                           kNoDecimalLimit);
    String all = DigitsText(d.digits);
    const int exponent = d.digits.empty() ? 0 : d.exponent - intPlaces;
    all.resize(static_cast<size_t>(intPlaces + pic.decPlaceholders), u'0');
    intDigits = all.substr(0, static_cast<size_t>(intPlaces));
    decDigits = all.substr(static_cast<size_t>(intPlaces));
    while (!intDigits.empty() && intDigits[0] == u'0' && static_cast<int>(intDigits.size()) > std::max(pic.intZeros, 1))
      intDigits.erase(0, 1);
    exponentText = ExponentText(exponent, pic.expDigits, pic.expPlus);
  } else {
    const TFloatDecimal d = FloatToDecimal(magnitude, kMaxPrecision, pic.decPlaceholders);
    const String all = DigitsText(d.digits);
    if (!all.empty() && d.exponent > 0) {
      const size_t n = static_cast<size_t>(d.exponent);
      intDigits = all.substr(0, std::min(n, all.size()));
      if (all.size() < n) intDigits.append(n - all.size(), u'0');
    }
    if (!all.empty()) {
      if (d.exponent < 0) decDigits.append(static_cast<size_t>(-d.exponent), u'0');
      if (static_cast<int>(all.size()) > d.exponent) decDigits += all.substr(static_cast<size_t>(std::max(d.exponent, 0)));
    }
    decDigits.resize(static_cast<size_t>(pic.decPlaceholders), u'0');
    if (static_cast<int>(intDigits.size()) < pic.intZeros)
      intDigits.insert(0, static_cast<size_t>(pic.intZeros) - intDigits.size(), u'0');
  }
  // Optional decimals ("#") drop trailing zeros.
  while (static_cast<int>(decDigits.size()) > pic.decZeros && !decDigits.empty() && decDigits.back() == u'0')
    decDigits.pop_back();

  // Walk the pattern: integer digits right-aligned onto the placeholders (the
  // first placeholder takes any surplus), decimals left-aligned, literals kept.
  String out;
  const int intCount = static_cast<int>(intDigits.size());
  int intSeen = 0;
  int decSeen = 0;
  bool afterPoint = false;
  auto emitIntDigit = [&](int index) {
    out += intDigits[static_cast<size_t>(index)];
    const int rest = intCount - 1 - index;
    if (pic.thousands && rest > 0 && rest % 3 == 0) out += fs.ThousandSeparator;
  };
  const String& p = pic.pattern;
  for (size_t i = 0; i < p.size(); ++i) {
    const Char c = p[i];
    if (IsQuote(c)) {
      const size_t close = p.find(c, i + 1);
      const size_t stop = close == String::npos ? p.size() : close;
      out += p.substr(i + 1, stop - i - 1);
      i = stop;
    } else if (c == u'0' || c == u'#') {
      if (!afterPoint) {
        const int fromRight = pic.intPlaceholders - 1 - intSeen;
        if (intSeen == 0) {
          for (int k = 0; k < intCount - pic.intPlaceholders; ++k) emitIntDigit(k);
        }
        const int index = intCount - 1 - fromRight;
        if (index >= 0) emitIntDigit(index);
        ++intSeen;
      } else {
        if (decSeen < static_cast<int>(decDigits.size())) out += decDigits[static_cast<size_t>(decSeen)];
        ++decSeen;
      }
    } else if (c == u'.' && !afterPoint) {
      afterPoint = true;
      if (pic.intPlaceholders == 0) {
        for (int k = 0; k < intCount; ++k) emitIntDigit(k);
      }
      if (!decDigits.empty()) out += fs.DecimalSeparator;
    } else if (c == u',') {
      // a grouping flag, not a character of the result
    } else if (pic.scientific && (c == u'E' || c == u'e') && i + 1 < p.size() && (p[i + 1] == u'+' || p[i + 1] == u'-')) {
      out += c;
      out += exponentText;
      i += 1;
      while (i + 1 < p.size() && p[i + 1] == u'0') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

String FormatFloat(const String& format, double value) { return FormatFloat(format, value, FormatSettings); }

String FormatFloat(const String& format, double value, const TFormatSettings& settings) {
  if (std::isnan(value) || std::isinf(value) || format.empty()) return FloatToStr(value, settings);
  const std::vector<String> sections = SplitSections(format);
  const TPicture positive = AnalysePicture(sections[0]);
  const double magnitude = std::fabs(value);

  // The value as the positive section would show it decides zero.
  const bool roundsToZero =
      positive.scientific ? value == 0 : FloatToDecimal(magnitude, kMaxPrecision, positive.decPlaceholders).digits.empty();
  if (roundsToZero && sections.size() >= 3 && !sections[2].empty())
    return RenderPicture(AnalysePicture(sections[2]), 0.0, settings);
  if (value < 0 && !roundsToZero) {
    if (sections.size() >= 2 && !sections[1].empty()) return RenderPicture(AnalysePicture(sections[1]), magnitude, settings);
    return u"-" + RenderPicture(positive, magnitude, settings);
  }
  return RenderPicture(positive, magnitude, settings);
}

// ---- Truth values and rounding ------------------------------------------------

bool TryStrToBool(const String& s, bool& value) {
  String upper;
  for (Char c : s) upper += (c >= u'a' && c <= u'z') ? static_cast<Char>(c - 32) : c;
  if (upper == u"TRUE") {
    value = true;
    return true;
  }
  if (upper == u"FALSE") {
    value = false;
    return true;
  }
  double number;
  if (TryStrToFloat(s, number)) {
    value = number != 0;
    return true;
  }
  return false;
}

bool StrToBool(const String& s) {
  bool value;
  if (!TryStrToBool(s, value)) throw EConvertError(Format(SInvalidBoolean, {s}));
  return value;
}

bool StrToBoolDef(const String& s, bool defaultValue) {
  bool value;
  return TryStrToBool(s, value) ? value : defaultValue;
}

String BoolToStr(bool value, bool useBoolStrs) {
  if (useBoolStrs) return value ? u"True" : u"False";
  return value ? u"-1" : u"0";
}

namespace {

// The largest doubles below 2^63 in magnitude convert to Int64 without overflow.
bool FitsInt64(double value) { return value >= -9223372036854775808.0 && value < 9223372036854775808.0; }

}  // namespace

Int64 Round(double value) {
  const double rounded = std::nearbyint(value);
  if (!FitsInt64(rounded)) throw ERangeError(SInvalidOp);
  return static_cast<Int64>(rounded);
}

Int64 Trunc(double value) {
  const double truncated = std::trunc(value);
  if (!FitsInt64(truncated)) throw ERangeError(SInvalidOp);
  return static_cast<Int64>(truncated);
}

double Frac(double value) { return value - std::trunc(value); }

int MulDiv(int value, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const Int64 product = static_cast<Int64>(value) * numerator;
  Int64 quotient = product / denominator;
  const Int64 remainder = product % denominator;
  // Half away from zero: twice the remainder against the divisor, both as magnitudes.
  const Int64 twiceRemainder = 2 * (remainder < 0 ? -remainder : remainder);
  const Int64 divisor = denominator < 0 ? -static_cast<Int64>(denominator) : denominator;
  if (remainder != 0 && twiceRemainder >= divisor) quotient += (product < 0) != (denominator < 0) ? -1 : 1;
  if (quotient < std::numeric_limits<int>::min() || quotient > std::numeric_limits<int>::max()) return -1;
  return static_cast<int>(quotient);
}
