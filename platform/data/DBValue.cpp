// Comparison of field values for searching and ordering.
#include "platform/data/DBValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"

// Null, strings and bytes all fall through to 0.0. A decimal is parsed from its text to the
// nearest double, so digits beyond a double's precision are lost; CompareDataValues compares
// decimal texts instead wherever it can.
double TDataValue::ToFloat() const {
  if (IsInt()) return static_cast<double>(Int());
  if (IsFloat()) return Float();
  if (IsBool()) return Bool() ? 1.0 : 0.0;
  if (IsDecimal()) return std::strtod(StringToUtf8(DecimalText()).c_str(), nullptr);
  return 0.0;
}

// --- decimals

namespace {
bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }

// Sign, integer digits and fraction digits of a canonical decimal.
struct TDecimalParts {
  bool Negative = false;
  String Integer;   // "0" when there are none
  String Fraction;  // without trailing zeros
};

// Does not validate: the text must already be canonical, with '.' as its point whatever the
// locale. "-12.5" gives Negative, "12" and "5"; an empty text gives "0" with no fraction.
TDecimalParts SplitDecimal(const String& canonical) {
  TDecimalParts parts;
  String body = canonical;
  if (!body.empty() && body[0] == u'-') {
    parts.Negative = true;
    body.erase(0, 1);
  }
  const std::size_t point = body.find(u'.');
  parts.Integer = point == String::npos ? body : body.substr(0, point);
  if (point != String::npos) parts.Fraction = body.substr(point + 1);
  if (parts.Integer.empty()) parts.Integer = u"0";
  return parts;
}

// Brings any digit strings to the one canonical spelling: no leading zeros, no trailing fraction
// zeros, no bare point. A negative "007" with "500" becomes "-7.5".
String JoinDecimal(bool negative, String integer, String fraction) {
  const std::size_t first = integer.find_first_not_of(u'0');
  integer = first == String::npos ? String(u"0") : integer.substr(first);
  const std::size_t last = fraction.find_last_not_of(u'0');
  fraction = last == String::npos ? String() : fraction.substr(0, last + 1);
  String text = integer;
  if (!fraction.empty()) text += u"." + fraction;
  // Zero never carries a sign, otherwise "-0" and "0" would be two spellings of one value and
  // CompareDecimals would tell them apart.
  if (negative && text != u"0") text.insert(text.begin(), u'-');
  return text;
}
}  // namespace

// Collects the digits without their point and keeps the point's position as a count, so that an
// exponent only shifts that count. The whole text must be used up: spaces, a second separator or
// no digits at all give false, and `canonical` is then left as it was.
bool DecimalFromText(const String& text, Char separator, String& canonical) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  String digits;
  // -1 means no separator seen yet, which is also what makes a second separator end the loop.
  long integerDigits = -1;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      digits += text[i];
    } else if (text[i] == separator && integerDigits < 0) {
      integerDigits = static_cast<long>(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) return false;
  if (integerDigits < 0) integerDigits = static_cast<long>(digits.size());
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    bool down = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) down = text[i++] == u'-';
    long exponent = 0;
    const std::size_t start = i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      exponent = exponent * 10 + (text[i] - u'0');
      // Checked at each digit, so a long exponent can neither overflow nor ask for a huge run of
      // zeros below.
      if (exponent > 1000) return false;
    }
    if (i == start) return false;
    integerDigits += down ? -exponent : exponent;
  }
  if (i != text.size()) return false;
  String integer, fraction;
  // The point lies before, after or among the digits. "1.25e-3" has digits "125" and position 1 -
  // 3 = -2, so two zeros lead the fraction: 0.00125. "1.25e3" has position 4, so one zero is
  // appended: 1250.
  if (integerDigits <= 0) {
    integer = u"0";
    fraction = String(static_cast<std::size_t>(-integerDigits), u'0') + digits;
  } else if (static_cast<std::size_t>(integerDigits) >= digits.size()) {
    integer = digits + String(static_cast<std::size_t>(integerDigits) - digits.size(), u'0');
  } else {
    integer = digits.substr(0, integerDigits);
    fraction = digits.substr(integerDigits);
  }
  canonical = JoinDecimal(negative, integer, fraction);
  return true;
}

// Gives the same canonical form as DecimalFromText, but takes '.' only and no exponent.
// `canonical` is written only once the text has proved valid.
bool DecimalFromPlainText(std::string_view text, String& canonical) {
  // One pass over the text, written through a pointer into room made once
  // (a scan reads a column's decimals into the same string row after row).
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const char* integer = p;
  while (p < end && isDigit(*p)) ++p;
  const char* integerEnd = p;
  const char* fraction = p;
  const char* fractionEnd = p;
  if (p < end && *p == '.') {
    fraction = ++p;
    while (p < end && isDigit(*p)) ++p;
    fractionEnd = p;
  }
  // Either side of the point may be empty, as in "5." or ".5", but not both.
  if (p != end || (integer == integerEnd && fraction == fractionEnd)) return false;
  while (integer < integerEnd && *integer == '0') ++integer;
  while (fractionEnd > fraction && fractionEnd[-1] == '0') --fractionEnd;
  // The text's length is known before it is written: the string is sized once.
  const auto integers = static_cast<std::size_t>(integerEnd - integer);
  const auto fractions = static_cast<std::size_t>(fractionEnd - fraction);
  const bool sign = negative && (integers > 0 || fractions > 0);
  // Must match exactly what is written below: "-007.50" trims to one integer and one fraction
  // digit, giving 1 + 1 + 2 = 4 characters for "-7.5". With no integer digits left, one place is
  // kept for the "0".
  canonical.resize(sign + std::max<std::size_t>(integers, 1) + (fractions > 0 ? fractions + 1 : 0));
  Char* out = canonical.data();
  if (sign) *out++ = u'-';
  if (integers == 0) *out++ = u'0';
  for (std::size_t i = 0; i < integers; ++i) out[i] = static_cast<Char>(integer[i]);
  out += integers;
  if (fractions > 0) {
    *out++ = u'.';
    for (std::size_t i = 0; i < fractions; ++i) out[i] = static_cast<Char>(fraction[i]);
  }
  return true;
}

String DecimalFromFloat(double value) {
  if (!std::isfinite(value)) return u"0";
  char buffer[64];
  // Fifteen significant digits hide binary noise: 0.1 + 0.2 becomes "0.3". Large and small values
  // come out with an exponent, which DecimalFromText resolves.
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  String canonical;
  if (!DecimalFromText(Utf8ToString(buffer), u'.', canonical)) return u"0";
  return canonical;
}

// Rounds half away from zero, since only the digits are looked at and the sign is put back
// afterwards. A negative `places`, or a fraction already short enough, returns the text unchanged.
String RoundDecimal(const String& canonical, int places) {
  TDecimalParts parts = SplitDecimal(canonical);
  if (places < 0 || static_cast<int>(parts.Fraction.size()) <= places) return canonical;
  const bool up = parts.Fraction[places] >= u'5';
  String digits = parts.Integer + parts.Fraction.substr(0, places);
  // The carry runs leftwards through the nines and may add a digit in front: "9.995" to two places
  // has digits "999", which become "1000".
  if (up) {
    std::size_t k = digits.size();
    while (k > 0) {
      --k;
      if (digits[k] == u'9') {
        digits[k] = u'0';
        if (k == 0) digits.insert(digits.begin(), u'1');
      } else {
        ++digits[k];
        break;
      }
    }
  }
  // Counted from the right, because the carry can lengthen the integer part but never the
  // fraction: "1000" splits into "10" and "00", giving "10".
  const std::size_t integerDigits = digits.size() - static_cast<std::size_t>(places);
  return JoinDecimal(parts.Negative, digits.substr(0, integerDigits), digits.substr(integerDigits));
}

// A lone "0" before the point does not count, so "0.5" has none.
int DecimalIntegerDigits(const String& canonical) {
  const TDecimalParts parts = SplitDecimal(canonical);
  return parts.Integer == u"0" ? 0 : static_cast<int>(parts.Integer.size());
}

// Zeros at both ends are left out, those of a whole number too: "1200" and "0.0012" both have two,
// "10.5" has three.
int DecimalSignificantDigits(const String& canonical) {
  const TDecimalParts parts = SplitDecimal(canonical);
  const String digits = parts.Integer + parts.Fraction;
  const std::size_t first = digits.find_first_not_of(u'0');
  if (first == String::npos) return 0;
  return static_cast<int>(digits.find_last_not_of(u'0') - first + 1);
}

// Relies on canonical input: without leading zeros, the longer integer part is the larger number.
int CompareDecimals(const String& a, const String& b) {
  const TDecimalParts x = SplitDecimal(a), y = SplitDecimal(b);
  if (x.Negative != y.Negative) return x.Negative ? -1 : 1;
  int magnitude;
  if (x.Integer.size() != y.Integer.size()) {
    magnitude = x.Integer.size() < y.Integer.size() ? -1 : 1;
  } else {
    const std::size_t n = std::max(x.Fraction.size(), y.Fraction.size());
    // With fractions padded to equal length, text order is numeric order: 1.5 against 1.25
    // compares "150" with "125".
    const String dx = x.Integer + x.Fraction + String(n - x.Fraction.size(), u'0');
    const String dy = y.Integer + y.Fraction + String(n - y.Fraction.size(), u'0');
    magnitude = dx == dy ? 0 : dx < dy ? -1 : 1;
  }
  return x.Negative ? -magnitude : magnitude;
}

String DecimalWithSeparator(const String& canonical, Char separator) {
  String text = canonical;
  const std::size_t point = text.find(u'.');
  if (point != String::npos) text[point] = separator;
  return text;
}

namespace {
// Values of different kinds are ordered by kind alone: nulls first, then numbers, then strings,
// then the rest.
int KindRank(const TDataValue& v) {
  if (v.IsNull()) return 0;
  if (v.IsNumber()) return 1;
  if (v.IsString()) return 2;
  return 3;
}
int Sign(int v) { return (v > 0) - (v < 0); }
}  // namespace

int CompareDataValues(const TDataValue& a, const TDataValue& b, bool caseInsensitive) {
  const int ra = KindRank(a), rb = KindRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 0:
      return 0;
    case 1: {
      // Integers are compared as such, since large 64-bit values that differ can turn into the
      // same double.
      if (a.IsInt() && b.IsInt()) return (a.Int() > b.Int()) - (a.Int() < b.Int());
      if (a.IsDecimal() || b.IsDecimal()) {
        // Exactly where both are decimals or whole numbers.
        auto exact = [](const TDataValue& v, String& text) {
          if (v.IsDecimal()) text = v.DecimalText();
          else if (v.IsInt()) text = IntToStr(v.Int());
          else return false;
          return true;
        };
        String x, y;
        // A decimal against a float has no exact text on both sides and goes on to the comparison
        // as doubles.
        if (exact(a, x) && exact(b, y)) return CompareDecimals(x, y);
      }
      const double x = a.ToFloat(), y = b.ToFloat();
      return (x > y) - (x < y);
    }
    case 2:
      return Sign(caseInsensitive ? AnsiCompareText(a.Str(), b.Str()) : AnsiCompareStr(a.Str(), b.Str()));
    default: {
      const TBytes &x = a.Bytes(), &y = b.Bytes();
      // Bytes compare from the first one on, and a value that is the beginning of a longer one
      // sorts before it.
      if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end())) return -1;
      return x == y ? 0 : 1;
    }
  }
}
