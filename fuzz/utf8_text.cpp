// Database and file texts come in as UTF-8 of any quality. The decoder the
// program uses is checked against a plain one that decodes code point by
// code point: the same UTF-16 units (each malformed part as one U+FFFD), never
// more units than bytes, and valid UTF-8 encodes back to the same bytes.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/rtl/RtlString.h"

namespace {

// By the table of well-formed sequences of the Unicode standard: each lead
// byte with the ranges of the bytes after it. A malformed part reads as one
// U+FFFD: the longest start of a well-formed sequence, or the single byte.
String PlainDecode(std::string_view in) {
  struct Form {
    unsigned char first, last;  // lead bytes
    int count;                  // bytes after it
    unsigned char low, high;    // range of the byte after the lead
  };
  static constexpr Form kForms[] = {
      {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF}, {0xE1, 0xEC, 2, 0x80, 0xBF},
      {0xED, 0xED, 2, 0x80, 0x9F}, {0xEE, 0xEF, 2, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x90, 0xBF},
      {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},
  };
  String out;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    const Form* form = nullptr;
    for (const Form& f : kForms)
      if (b >= f.first && b <= f.last) form = &f;
    if (!form) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = b & (0x3F >> form->count);
    int k = 1;
    for (; k <= form->count; ++k) {
      if (i + k >= in.size()) break;
      const auto c = static_cast<unsigned char>(in[i + k]);
      const unsigned char low = k == 1 ? form->low : 0x80, high = k == 1 ? form->high : 0xBF;
      if (c < low || c > high) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (k <= form->count) {
      out.push_back(0xFFFD);
      i += static_cast<std::size_t>(k);
      continue;
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<Char>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<Char>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<Char>(cp));
    }
    i += static_cast<std::size_t>(form->count) + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const String decoded = Utf8ToString(in);
  if (decoded != PlainDecode(in) || decoded.size() > size) std::abort();
  // Decoding into a string that held a longer text before leaves none of it.
  String reused(size + 7, u'x');
  Utf8ToStringInto(in, reused);
  if (reused != decoded) std::abort();
  if (decoded.find(Char{0xFFFD}) == String::npos && StringToUtf8(decoded) != in) std::abort();
  return 0;
}
