// The small string unit.
#include "klx/core/KLXStrings.h"

#include <algorithm>
#include <charconv>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"

// Provides stateless text helpers: delimited parts, trimming, searching, hexadecimal reading, two
// reversible codings and the text forms of points, rectangles and fonts. The geometry and font
// forms are built by joining parts with commas and read back through KLXGetStringPart and a
// tolerant decimal reader. Part indexes count from 0, whereas character positions count from 1
// with 0 for absent. The codings work on the 8-bit form of a text, so they convert on the way in
// and out.
ORV_UNIT(KLXStrings, UnitLevel::KlxCore, 20, [] {}, [] {});

namespace {

constexpr Char kBlank = u' ';
constexpr Char kBackslash = u'\\';
// Characters below this code are trimmed: blanks and control characters.
constexpr unsigned kFirstVisible = 33;

// Keyed coding: the running key's step.
constexpr unsigned kKeyMultiplier = 52845;
constexpr unsigned kKeyIncrement = 22719;

// Six-bit text form.
constexpr Char kSixBitBase = 48;
constexpr Char kSixBitLast = kSixBitBase + 63;
constexpr Char kSixBitLengthEnd = u':';

// The longest 64-bit value takes 20 characters with its sign, so 24 suffice. to_chars writes no
// terminator, hence the end pointer.
String IntText(long long v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return String(buf, res.ptr);
}

// Decimal text (optionally signed, blanks around it) to an integer, or `def`.
Integer DecimalOrDefault(const String& s, Integer def) {
  const String t = KLXTrim(s);
  std::size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) neg = t[i++] == u'-';
  // An empty text or a lone sign holds no digits and gives the default.
  if (i == t.size()) return def;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return def;
    v = v * 10 + (t[i] - u'0');
    // Leaving here keeps a long run of digits from overflowing v. 2147483648 itself passes,
    // because with a minus sign it is the smallest Integer; the check after the sign rejects it
    // when positive.
    if (v > 2147483648LL) return def;
  }
  if (neg) v = -v;
  if (v > 2147483647LL) return def;
  return static_cast<Integer>(v);
}

}  // namespace

String KLXJoinStrings(const std::vector<String>& items, Char sep) {
  String result;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) result += sep;
    result += items[i];
  }
  return result;
}

String KLXJoinIntegers(const std::vector<Integer>& values, Char sep) {
  String result;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) result += sep;
    result += IntText(values[i]);
  }
  return result;
}

String KLXGetStringPart(const String& s, Char delim, int index) {
  std::size_t pos = s.find(delim);
  // An index of 0 or below gives the text before the first delimiter, or the whole text when there
  // is none.
  if (index <= 0) return pos == String::npos ? s : s.substr(0, pos);
  // After the loop pos is the delimiter in front of the wanted part. For "a,b,c" and index 2 it
  // moves from 1 to 3, and the part starts at 4. Running out of delimiters gives an empty text,
  // which looks the same as an empty part.
  for (int n = 1; n < index; ++n) {
    if (pos == String::npos) return String();
    pos = s.find(delim, pos + 1);
  }
  if (pos == String::npos) return String();
  const std::size_t start = pos + 1;
  const std::size_t end = s.find(delim, start);
  return s.substr(start, end == String::npos ? String::npos : end - start);
}

void KLXSetStringPart(String& s, const String& newPart, Char delim, int index) {
  std::size_t start = 0;
  int passed = 0;
  while (passed < index) {
    const std::size_t pos = s.find(delim, start);
    if (pos == String::npos) break;
    start = pos + 1;
    ++passed;
  }
  // Too few parts: the missing delimiters are added first. Setting part 3 of "a,b" to "x" passes
  // one delimiter, appends two more and gives "a,b,,x".
  if (passed < index) {
    s.append(static_cast<std::size_t>(index - passed), delim);
    s += newPart;
    return;
  }
  std::size_t end = s.find(delim, start);
  if (end == String::npos) end = s.size();
  s.replace(start, end - start, newPart);
}

void KLXSplitString(const String& s, Char delim, TStringList* list) {
  if (list == nullptr || s.empty()) return;
  list->Clear();
  std::size_t start = 0;
  // A trailing delimiter adds no empty part, since start then equals the size: "a,b," gives "a"
  // and "b". Empty parts at the front or in the middle are kept.
  while (start < s.size()) {
    std::size_t end = s.find(delim, start);
    if (end == String::npos) end = s.size();
    list->Add(s.substr(start, end - start));
    start = end + 1;
  }
}

Integer KLXWriteAnsiString(const AnsiString& s, TStream* stream) {
  return stream->Write(s.data(), static_cast<Integer>(s.size()));
}

void KLXReadAnsiString(TStream* stream, Integer count, AnsiString& s) {
  // The buffer gets its full size first because Read writes straight into it; the resize below
  // cuts it to what arrived. A negative count reads nothing.
  s.assign(static_cast<std::size_t>(std::max(count, 0)), '\0');
  const Integer got = count > 0 ? stream->Read(s.data(), count) : 0;
  s.resize(static_cast<std::size_t>(std::max(got, 0)));
}

int KLXCountChar(const String& s, Char ch) {
  int n = 0;
  for (Char c : s) n += c == ch;
  return n;
}

// Just the space counts as blank here, not tabs or other control characters; an empty text is
// blank too.
bool KLXIsBlank(const String& s) {
  for (Char c : s)
    if (c != kBlank) return false;
  return true;
}

String KLXStringOfChar(int count, Char ch) { return count > 0 ? String(count, ch) : String(); }

String KLXWideTrim(const String& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] < kFirstVisible) ++b;
  while (e > b && s[e - 1] < kFirstVisible) --e;
  // For a text of nothing but trimmed characters b reaches e, and the result is empty.
  return s.substr(b, e - b);
}

String KLXTrim(const String& s) { return KLXWideTrim(s); }

AnsiString KLXAnsiTrim(const AnsiString& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) < kFirstVisible) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) < kFirstVisible) --e;
  return s.substr(b, e - b);
}

String KLXCopyToLastChar(const String& s, Char ch) {
  const std::size_t pos = s.rfind(ch);
  return pos == String::npos ? s : s.substr(0, pos);
}

int KLXWideLastCharPos(Char ch, const String& s) {
  const std::size_t pos = s.rfind(ch);
  return pos == String::npos ? 0 : static_cast<int>(pos) + 1;
}

int KLXWideLastPos(const String& subStr, const String& s) {
  // An empty search text must be answered here, as rfind would report a match at the end.
  if (subStr.empty() || s.empty() || subStr.size() > s.size()) return 0;
  const std::size_t pos = s.rfind(subStr);
  return pos == String::npos ? 0 : static_cast<int>(pos) + 1;
}

bool KLXSubStrAt(const String& s, int position, const String& subStr) {
  if (position < 1 || static_cast<std::size_t>(position) > s.size()) return false;
  // compare clips at the end of s, so a text that runs past it does not match: "cd" is found in
  // "abcd" at position 3, but "de" is not at 4.
  return s.compare(position - 1, subStr.size(), subStr) == 0 && s.size() - (position - 1) >= subStr.size();
}

bool KLXWideStartsWith(const Char* text, const Char* prefix) {
  if (prefix == nullptr) return true;
  if (text == nullptr) return false;
  // When text ends first, its terminator differs from the prefix character, so the loop never
  // reads beyond it.
  for (; *prefix != 0; ++prefix, ++text)
    if (*text != *prefix) return false;
  return true;
}

void KLXCutString(String& s, int position, int count, String& part) {
  if (position < 1) position = 1;
  // In this case s stays as it was and just part is emptied.
  if (count < 0 || static_cast<std::size_t>(position) > s.size()) {
    part.clear();
    return;
  }
  part = s.substr(position - 1, count);
  // Erasing by the size of part copes with a count beyond the end: cutting 10 characters at
  // position 5 of "abcdef" takes "ef" and leaves "abcd".
  s.erase(position - 1, part.size());
}

String KLXAddBackslash(const String& s) {
  // The blank test comes first because back() must not be called on an empty string. A blank text
  // therefore gets a backslash too.
  if (!KLXIsBlank(s) && s.back() == kBackslash) return s;
  return s + kBackslash;
}

String KLXRemoveBackslash(const String& s) {
  if (KLXIsBlank(s) || s.back() != kBackslash) return s;
  // One backslash goes per call, so a doubled one leaves the other behind.
  return s.substr(0, s.size() - 1);
}

int KLXAnsiPosEx(const AnsiString& subStr, const AnsiString& s, int offset) {
  if (subStr.empty() || s.empty()) return 0;
  if (offset < 1) offset = 1;
  if (static_cast<std::size_t>(offset) > s.size()) return 0;
  // The result counts from the start of s, not from offset, so a search for the next match can go
  // on from the result plus 1.
  const std::size_t pos = s.find(subStr, offset - 1);
  return pos == AnsiString::npos ? 0 : static_cast<int>(pos) + 1;
}

Integer KLXHexToInt(const String& s) {
  const auto fail = [&s]() -> Integer {
    String text = SInvalidInteger;
    text.replace(text.find(u"%s"), 2, s);
    throw EConvertError(text);
  };
  AnsiString t = StringToAnsi(s);
  // The dollar sign goes before trimming and before the sign is read: "$-1F" gives -31, while
  // "-$1F" fails on the dollar sign.
  if (!t.empty() && t[0] == '$') t.erase(0, 1);
  t = KLXAnsiTrim(t);
  if (t.empty()) return fail();
  bool neg = false;
  if (t[0] == '-' || t[0] == '+') {
    neg = t[0] == '-';
    t.erase(0, 1);
    if (t.empty()) return fail();
  }
  std::uint32_t v = 0;
  for (char c : t) {
    unsigned d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return fail();
    // Unsigned arithmetic wraps at 32 bits, so "FFFFFFFF" comes out as -1 and longer texts keep
    // their low 32 bits.
    v = v * 16 + d;
  }
  if (neg) v = 0u - v;
  return static_cast<Integer>(v);
}

Integer KLXHexToIntDef(const String& s, Integer def) {
  try {
    return KLXHexToInt(s);
  } catch (const EConvertError&) {
    return def;
  }
}

namespace {

// Encoding and decoding share this loop. The high byte of the running key masks the byte: with key
// 0x1234, 0x41 becomes 0x53, and decoding turns 0x53 back into 0x41.
AnsiString KeyCode(const AnsiString& in, WORD key, bool encode) {
  AnsiString out(in.size(), '\0');
  unsigned k = key;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    const auto o = static_cast<unsigned char>(b ^ (k >> 8));
    out[i] = static_cast<char>(o);
    // The key must advance by the coded byte in both directions, which is the output when encoding
    // and the input when decoding. Otherwise the two key sequences would part after the first
    // byte.
    const unsigned c = encode ? o : b;
    k = ((c + k) * kKeyMultiplier + kKeyIncrement) & 0xFFFF;
  }
  return out;
}

}  // namespace

String KLXKeyEncode(const String& value, WORD key) { return AnsiToString(KeyCode(StringToAnsi(value), key, true)); }
String KLXKeyDecode(const String& value, WORD key) { return AnsiToString(KeyCode(StringToAnsi(value), key, false)); }

String KLXSixBitEncode(const String& value) {
  AnsiString data = StringToAnsi(value);
  const std::size_t len = data.size();
  // Data is filled up to whole groups of three: 4 bytes get two blanks, 5 get one, 6 none. Length
  // 0 needs its own case because len - 1 would wrap; it still writes one filler group.
  if (len == 0) data = AnsiString("  \0", 3);
  else data.append(2 - (len - 1) % 3, ' ');
  String out = IntText(static_cast<long long>(len));
  out += kSixBitLengthEnd;
  // Three bytes become four characters of six bits each. "Cat" is 0x436174, which splits into 16,
  // 54, 5 and 52 and gives "3:@f5d".
  for (std::size_t i = 0; i < data.size(); i += 3) {
    const std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(data[i + 1])) << 8 |
                            static_cast<unsigned char>(data[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += static_cast<Char>(kSixBitBase + ((v >> shift) & 63));
  }
  return out;
}

String KLXSixBitDecode(const String& value) {
  if (value.empty()) return String();
  // The first colon must be taken: its code 58 lies within the data range 48..111, so the groups
  // may hold colons as well.
  const std::size_t colon = value.find(kSixBitLengthEnd);
  const auto fail = [&value]() -> String {
    throw EConvertError(u"'" + value + u"' is not a valid six-bit text");
  };
  if (colon == String::npos) return fail();
  const String lenText = value.substr(0, colon);
  // The default -1 sends an unreadable length down the same path as a negative one.
  const Integer len = DecimalOrDefault(lenText, -1);
  if (len < 0 || lenText.empty()) return fail();
  const std::size_t groups = (value.size() - colon - 1) / 4;
  // Trailing characters that do not make a whole group, or a length beyond the
  // data, mean the text was cut or changed: refuse it rather than guess.
  if ((value.size() - colon - 1) % 4 != 0 || static_cast<std::size_t>(len) > groups * 3) return fail();
  AnsiString bytes;
  bytes.reserve(groups * 3);
  for (std::size_t g = 0; g < groups; ++g) {
    std::uint32_t v = 0;
    for (int j = 0; j < 4; ++j) {
      const Char c = value[colon + 1 + g * 4 + j];
      if (c < kSixBitBase || c > kSixBitLast) return fail();
      v = v << 6 | static_cast<std::uint32_t>(c - kSixBitBase);
    }
    bytes += static_cast<char>(v >> 16);
    bytes += static_cast<char>((v >> 8) & 255);
    bytes += static_cast<char>(v & 255);
  }
  // The stored length drops the filler: a length of 4 with two groups cuts six bytes to four.
  bytes.resize(static_cast<std::size_t>(len));
  return AnsiToString(bytes);
}

String KLXPointToString(const TPoint& p) { return KLXJoinIntegers({p.x, p.y}, u','); }

TPoint KLXStringToPoint(const String& s) {
  const std::size_t comma = s.find(u',');
  // Without a comma, or with nothing behind it, the point is (0, 0). Otherwise each coordinate
  // falls back to 0 by itself, so "5,x" gives (5, 0).
  if (comma == String::npos || comma + 1 == s.size()) return TPoint{};
  return TPoint{DecimalOrDefault(s.substr(0, comma), 0), DecimalOrDefault(s.substr(comma + 1), 0)};
}

String KLXRectToString(const TRect& r) { return KLXJoinIntegers({r.left, r.top, r.right, r.bottom}, u','); }

// Just the commas are counted, so ",,," passes and reads as a rectangle of zeros.
bool KLXIsRectString(const String& s) { return !s.empty() && KLXCountChar(s, u',') == 3; }

TRect KLXStringToRect(const String& s) {
  if (!KLXIsRectString(s)) return TRect{};
  return TRect{DecimalOrDefault(KLXGetStringPart(s, u',', 0), 0), DecimalOrDefault(KLXGetStringPart(s, u',', 1), 0),
               DecimalOrDefault(KLXGetStringPart(s, u',', 2), 0), DecimalOrDefault(KLXGetStringPart(s, u',', 3), 0)};
}

namespace {
constexpr int kFontParts = 7;
constexpr Integer kDefaultFontSize = 10;
// This order is part of the text form: writing and reading both follow it, so a change would swap
// the styles of stored fonts.
constexpr TFontStyle kFontFlags[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
}  // namespace

String KLXFontToString(const TFont* font) {
  const TFontStyles style = font->GetStyle();
  std::vector<String> parts = {font->GetName(), IntText(font->GetSize()), ColorToString(font->GetColor())};
  for (TFontStyle flag : kFontFlags) parts.push_back(style.Contains(flag) ? u"1" : u"0");
  return KLXJoinStrings(parts, u',');
}

void KLXStringToFont(const String& s, TFont* font) {
  // The six parts after the name hold no comma, so they are counted from the
  // end: a font name with commas of its own reads back whole.
  const int extraCommas = KLXCountChar(s, u',') - (kFontParts - 1);
  if (extraCommas < 0) return;
  // For "My,Font,10,clRed,1,0,0,0" there is one extra comma, so nameEnd moves from 2 to 7 and the
  // fixed parts start at "10".
  std::size_t nameEnd = s.find(u',');
  for (int i = 0; i < extraCommas; ++i) nameEnd = s.find(u',', nameEnd + 1);
  const String fixed = s.substr(nameEnd + 1);
  const auto part = [&fixed](int i) { return KLXGetStringPart(fixed, u',', i); };
  // The flags are read before the font is touched, so one that raises leaves it unchanged. Their
  // low byte alone decides.
  TFontStyles style;
  for (int i = 0; i < 4; ++i)
    if (StrToInt(part(2 + i)) & 0xFF) style.Include(kFontFlags[i]);
  font->SetName(s.substr(0, nameEnd));
  // An unreadable size falls back to 10 instead of raising.
  font->SetSize(StrToIntDef(part(0), kDefaultFontSize));
  font->SetColor(StringToColor(part(1)));
  font->SetStyle(style);
}
