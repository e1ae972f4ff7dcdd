// Database and file texts come in as UTF-8 of any quality. The decoder the
// program uses is checked against a plain one that decodes code point by
// code point: the same UTF-16 units (malformed sequences as U+FFFD), never
// more units than bytes, and valid UTF-8 encodes back to the same bytes.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/rtl/RtlString.h"

namespace {

String PlainDecode(std::string_view in) {
  String out;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    int extra = -1;
    char32_t cp = 0, minimum = 0;
    if (b < 0x80) extra = 0, cp = b;
    else if ((b & 0xE0) == 0xC0) extra = 1, cp = b & 0x1F, minimum = 0x80;
    else if ((b & 0xF0) == 0xE0) extra = 2, cp = b & 0x0F, minimum = 0x800;
    else if ((b & 0xF8) == 0xF0) extra = 3, cp = b & 0x07, minimum = 0x10000;
    if (extra < 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= in.size() || (static_cast<unsigned char>(in[j]) & 0xC0) != 0x80) {
        complete = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(in[j]) & 0x3F);
    }
    if (!complete) {
      out.push_back(0xFFFD);
      ++i;
    } else if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      i = j;
    } else {
      if (cp >= 0x10000) {
        out.push_back(static_cast<Char>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<Char>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      } else {
        out.push_back(static_cast<Char>(cp));
      }
      i = j;
    }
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
