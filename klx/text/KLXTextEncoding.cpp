// Decoding the bytes of a text file to UTF-16.
#include "klx/text/KLXTextEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/TextBytes.h"

namespace {

// How far into a file its declared encoding is looked for.
constexpr size_t kDeclarationWindow = 4096;

constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF);
// false at the first invalid sequence.
bool DecodeUtf8(std::string_view s, std::u16string& out) {
  // A text never has more characters than its UTF-8 has bytes: the output
  // is sized once and cut to its length at the end.
  out.assign(s.size(), u'\0');
  char16_t* const o = out.data();
  size_t k = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    // Runs of ASCII are the common case: eight bytes at a time while no
    // byte of them has its high bit set.
    for (std::uint64_t word; i + 8 <= n; i += 8, k += 8) {
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ull) != 0) break;
      for (size_t j = 0; j < 8; ++j) o[k + j] = static_cast<char16_t>(p[i + j]);
    }
    while (i < n && p[i] < 0x80) o[k++] = static_cast<char16_t>(p[i++]);
    if (i >= n) break;
    const unsigned char b = p[i];
    int more = 0;
    char32_t cp = 0, min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3, cp = b & 0x07, min = 0x10000;
    } else {
      out.resize(k);
      return false;
    }
    for (int m = 1; m <= more; ++m) {
      if (i + m >= n || (p[i + m] & 0xC0) != 0x80) {
        out.resize(k);
        return false;
      }
      cp = (cp << 6) | (p[i + m] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.resize(k);
      return false;
    }
    // Two units (a surrogate pair) only for four bytes.
    if (cp < 0x10000) {
      o[k++] = static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      o[k++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      o[k++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    i += static_cast<size_t>(more) + 1;
  }
  out.resize(k);
  return true;
}

// Two bytes per character; an odd last byte (of a file cut short) is a
// character of its own whose other byte is 0.
std::u16string DecodeUtf16(std::string_view s, bool aBigEndian) {
  std::u16string out((s.size() + 1) / 2, u'\0');
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0, k = 0; i < s.size(); i += 2, ++k) {
    const unsigned lo = aBigEndian ? (i + 1 < s.size() ? p[i + 1] : 0) : p[i];
    const unsigned hi = aBigEndian ? p[i] : (i + 1 < s.size() ? p[i + 1] : 0);
    out[k] = static_cast<char16_t>(lo | (hi << 8));
  }
  return out;
}

// The value after `key` ("encoding", "charset") up to a quote, blank, ";" or ">".
std::string ValueAfter(const std::string& lower, size_t at) {
  while (at < lower.size() && (lower[at] == ' ' || lower[at] == '\t' || lower[at] == '\r' || lower[at] == '\n'))
    ++at;
  if (at < lower.size() && (lower[at] == '"' || lower[at] == '\'')) ++at;
  const size_t start = at;
  while (at < lower.size() && lower[at] != '"' && lower[at] != '\'' && lower[at] != ' ' && lower[at] != ';' &&
         lower[at] != '>' && lower[at] != '/' && lower[at] != '?' && lower[at] != '\t' && lower[at] != '\r' &&
         lower[at] != '\n')
    ++at;
  return lower.substr(start, at - start);
}

std::string DeclaredCharset(std::string_view aBytes, TKLXDeclaredCharset aWhere) {
  const std::string head = LowerAscii(aBytes.substr(0, std::min(aBytes.size(), kDeclarationWindow)));
  if (aWhere == TKLXDeclaredCharset::Xml) {
    if (head.rfind("<?xml", 0) != 0) return {};
    const size_t end = head.find("?>");
    size_t at = head.find("encoding");
    if (at == std::string::npos || (end != std::string::npos && at > end)) return {};
    at += 8;
    while (at < head.size() && head[at] == ' ') ++at;
    if (at >= head.size() || head[at] != '=') return {};
    return ValueAfter(head, at + 1);
  }
  if (aWhere == TKLXDeclaredCharset::Html) {
    for (size_t meta = head.find("<meta"); meta != std::string::npos; meta = head.find("<meta", meta + 5)) {
      const size_t close = head.find('>', meta);
      const size_t at = head.find("charset", meta);
      if (at == std::string::npos || (close != std::string::npos && at > close)) continue;
      size_t v = at + 7;
      while (v < head.size() && head[v] == ' ') ++v;
      if (v < head.size() && head[v] == '=') return ValueAfter(head, v + 1);
    }
  }
  return {};
}

bool IsWindows1252Alias(const std::string& name) {
  static const char* const kNames[] = {"windows-1252", "cp1252",  "x-cp1252", "iso-8859-1", "iso8859-1",
                                       "iso_8859-1",   "latin1",  "latin-1",  "l1",         "us-ascii",
                                       "ascii",        "ansi_x3.4-1968"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; });
}

// The names of Mac Roman, read by this system's own table: iconv's differs
// from the Macintosh's in two characters.
bool IsMacRomanAlias(const std::string& name) {
  static const char* const kNames[] = {"macintosh", "mac", "csmacintosh", "x-mac-roman", "macroman", "x-mac"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; });
}

}  // namespace

std::u16string KLXDecodeWindows1252(std::string_view aBytes) {
  std::u16string out(aBytes.size(), u'\0');
  for (size_t i = 0; i < aBytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(aBytes[i]);
    out[i] = b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : static_cast<char16_t>(b);
  }
  return out;
}

bool KLXDecodeCharset(std::string_view aBytes, const std::string& aCharset, std::u16string& aText) {
  const std::string name = LowerAscii(aCharset);
  if (name.empty()) return false;
  if (name == "utf-8" || name == "utf8") return DecodeUtf8(aBytes, aText);
  if (IsWindows1252Alias(name)) {
    aText = KLXDecodeWindows1252(aBytes);
    return true;
  }
  if (IsMacRomanAlias(name)) {
    aText = CodePageToString(aBytes, kMacRomanCodePage);
    return true;
  }
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string out(aBytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(aBytes.data());
  size_t inLeft = aBytes.size();
  char* o = out.data();
  size_t outLeft = out.size();
  const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || inLeft != 0) return false;
  out.resize(out.size() - outLeft);
  aText.assign(out.size() / 2, u'\0');
  std::memcpy(aText.data(), out.data(), aText.size() * 2);
  return true;
}

size_t KLXUtf16LEStart(std::string_view aBytes) {
  const auto starts = [&](std::string_view mark) { return aBytes.substr(0, mark.size()) == mark; };
  if (starts("\xEF\xBB\xBF") || starts("\xFE\xFF")) return std::string_view::npos;
  if (starts("\xFF\xFE")) return 2;
  // UTF-16LE text without a mark has a zero high byte for every character
  // below U+0100: zero bytes at odd places (at least two, or the one of a
  // single character), in a quarter of them at least, and no fewer than at
  // even places. A stray null byte in 8-bit text is no such pattern.
  if (aBytes.find('\0') == std::string_view::npos) return std::string_view::npos;
  size_t odd = 0, even = 0;
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time: the high bit of each zero byte is set in z,
    // and no other bit. Even places are the low bytes of the four pairs;
    // the product adds the four 16-bit lanes up in the top one.
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t kLanes = 0x0001000100010001ull;
    for (; i + 8 <= aBytes.size(); i += 8) {
      std::uint64_t x;
      std::memcpy(&x, aBytes.data() + i, 8);
      const std::uint64_t z = ~(((x & kLow7) + kLow7) | x | kLow7);
      even += static_cast<size_t>((((z >> 7) & kLanes) * kLanes) >> 48);
      odd += static_cast<size_t>((((z >> 15) & kLanes) * kLanes) >> 48);
    }
  }
  for (; i + 1 < aBytes.size(); i += 2) {
    even += aBytes[i] == '\0';
    odd += aBytes[i + 1] == '\0';
  }
  const size_t pairs = aBytes.size() / 2;
  const bool pattern = (odd >= 2 || aBytes.size() == 2) && odd * 4 >= pairs && even <= odd;
  return pattern ? 0 : std::string_view::npos;
}

std::u16string KLXDecodeText(std::string_view aBytes, TKLXDeclaredCharset aDeclared) {
  const auto starts = [&](std::string_view mark) { return aBytes.substr(0, mark.size()) == mark; };
  if (starts("\xEF\xBB\xBF")) {
    aBytes.remove_prefix(3);
    std::u16string text;
    if (DecodeUtf8(aBytes, text)) return text;
    return KLXDecodeWindows1252(aBytes);
  }
  if (starts("\xFE\xFF")) return DecodeUtf16(aBytes.substr(2), true);
  if (const size_t at = KLXUtf16LEStart(aBytes); at != std::string_view::npos)
    return DecodeUtf16(aBytes.substr(at), false);
  std::u16string text;
  if (DecodeUtf8(aBytes, text)) return text;
  if (aDeclared != TKLXDeclaredCharset::None && KLXDecodeCharset(aBytes, DeclaredCharset(aBytes, aDeclared), text))
    return text;
  // The rule of every other text file: UTF-8 with a few bad bytes, else the
  // ANSI code page of the user's language.
  return DecodeTextBytes(aBytes);
}

std::u16string KLXReadText(TStream* aStream, TKLXDeclaredCharset aDeclared) {
  const Int64 rest = aStream->GetSize() - aStream->GetPosition();
  if (rest <= 0) return {};
  // The bytes of a stream in memory are decoded where they are; the stream
  // is left at its end, as reading it leaves it.
  if (auto* memory = dynamic_cast<TCustomMemoryStream*>(aStream); memory && memory->GetMemory()) {
    const auto* at = static_cast<const char*>(memory->GetMemory()) + memory->GetPosition();
    memory->Seek(0, soFromEnd);
    return KLXDecodeText(std::string_view(at, static_cast<size_t>(rest)), aDeclared);
  }
  std::string bytes(static_cast<size_t>(rest), '\0');
  constexpr Integer kPiece = 1 << 30;
  size_t got = 0;
  while (got < bytes.size()) {
    const auto want = static_cast<Integer>(std::min<size_t>(bytes.size() - got, kPiece));
    const Integer n = aStream->Read(bytes.data() + got, want);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return KLXDecodeText(bytes, aDeclared);
}

namespace {

// A stream over the characters of a decoded text, which it keeps.
class TDecodedTextStream : public TCustomMemoryStream {
 public:
  explicit TDecodedTextStream(std::u16string&& aText) : FText(std::move(aText)) {
    SetPointer(FText.data(), static_cast<Int64>(FText.size()) * 2);
  }
  // Read only: nothing is written.
  Integer Write(const void*, Integer) override { return 0; }

 private:
  std::u16string FText;
};

}  // namespace

std::unique_ptr<TCustomMemoryStream> KLXDecodedStream(TStream* aStream, TKLXDeclaredCharset aDeclared) {
  std::u16string text = KLXReadText(aStream, aDeclared);
  if constexpr (std::endian::native == std::endian::little) {
    return std::make_unique<TDecodedTextStream>(std::move(text));
  } else {
    // Low byte first, in a block of the stream's own.
    auto out = std::make_unique<TMemoryStream>();
    if (!text.empty()) {
      out->SetSize(static_cast<Int64>(text.size()) * 2);
      auto* bytes = static_cast<unsigned char*>(out->GetMemory());
      for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
      }
    }
    out->SetPosition(0);
    return out;
  }
}
