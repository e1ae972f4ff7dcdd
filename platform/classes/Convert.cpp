#include "platform/classes/Convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

namespace orv::detail {

namespace {
[[noreturn]] void NotANumber(std::u16string_view text, const char* what) {
  throw EConvertError(u"'" + String(text) + u"' ist kein gültiger " + Utf8ToString(what));
}

std::string Ascii(std::u16string_view text) {
  std::string s;
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] <= u' ') ++b;
  while (e > b && text[e - 1] <= u' ') --e;
  for (std::size_t i = b; i < e; ++i) {
    if (text[i] > 0x7F) return std::string("\x01");
    s += static_cast<char>(text[i]);
  }
  return s;
}
}  // namespace

String IntText(Int64 value) { return Utf8ToString(std::to_string(value)); }

Int64 ParseInt(std::u16string_view text) {
  std::string s = Ascii(text);
  bool negative = false;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  std::uint64_t magnitude = 0;
  const char* first = s.data() + i;
  const char* last = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(first, last, magnitude, base);
  if (first == last || ec != std::errc() || ptr != last) NotANumber(text, "Integerwert");
  if (base == 16 && !negative) return static_cast<Int64>(magnitude);
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0)) NotANumber(text, "Integerwert");
  return negative ? static_cast<Int64>(0 - magnitude) : static_cast<Int64>(magnitude);
}

String FloatText(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  String s = Utf8ToString(buf);
  for (auto& c : s)
    if (c == u'.') c = FormatSettings.DecimalSeparator;
  return s;
}

double ParseFloat(std::u16string_view text) {
  std::string s = Ascii(text);
  for (auto& c : s)
    if (c == static_cast<char>(FormatSettings.DecimalSeparator)) c = '.';
  if (s.empty() || s[0] == '\x01') NotANumber(text, "Gleitkommawert");
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || std::isnan(v) || s.find_first_of("xXnN") != std::string::npos)
    NotANumber(text, "Gleitkommawert");
  return v;
}

}  // namespace orv::detail
