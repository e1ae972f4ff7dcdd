// UTF-8, UTF-16 and ANSI code page conversions.
#include "platform/rtl/RtlString.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/TextBytes.h"

namespace {

// Converts text between UTF-16 and UTF-8, raw UTF-16 bytes and Windows or Mac code pages, and
// guesses which encoding unlabelled bytes are in. The UTF-8 side rests on one sequence checker
// that decoding, validation and the guess share, so they agree on what counts as malformed. The
// code page side resolves a number, or the process-wide current page, to either a 128-entry table
// or an iconv name, and the same four converters then serve both. The current page is read from
// the locale variables on first use and stays until it is set explicitly. Input that cannot be
// converted is replaced by a marker or reported as -1, not raised as an error.
constexpr Char kReplacement = 0xFFFD;

// The length of the valid UTF-8 sequence of more than one byte at `i`
// (shortest form, no surrogate, at most U+10FFFF); 0 when there is none, and
// then `bad` is the length of the part that reads as one U+FFFD: the longest
// start of a valid sequence there, or the single byte.
std::size_t Utf8SequenceAt(std::string_view in, std::size_t i, std::size_t* bad = nullptr) {
  // The caller must pass an `i` inside `in`; only the bytes after it are checked against the end.
  const auto b0 = static_cast<unsigned char>(in[i]);
  if (bad) *bad = 1;
  // 0x80..0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms of ASCII, and
  // 0xF5 and up would pass U+10FFFF, so none of them can start a sequence.
  if (b0 < 0xC2 || b0 > 0xF4) return 0;
  const std::size_t extra = b0 < 0xE0 ? 1 : b0 < 0xF0 ? 2 : 3;
  // Only the second byte has a narrower range, and that is enough to refuse the bad forms: after
  // 0xE0 a byte below 0xA0 would be overlong, after 0xF0 one below 0x90 likewise, after 0xED one
  // above 0x9F would be a surrogate, and after 0xF4 one above 0x8F would pass U+10FFFF.
  const unsigned char low = b0 == 0xE0 ? 0xA0 : b0 == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = b0 == 0xED ? 0x9F : b0 == 0xF4 ? 0x8F : 0xBF;
  for (std::size_t k = 1; k <= extra; ++k) {
    const std::size_t j = i + k;
    const auto b = j < in.size() ? static_cast<unsigned char>(in[j]) : 0;
    if (j >= in.size() || b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
      // The k bytes before the failing one were a good start, and the failing byte is left to be
      // read again. For E2 82 41 the failure comes at k = 2, so E2 82 reads as one U+FFFD and the
      // 41 is still an 'A'.
      if (bad) *bad = k;
      return 0;
    }
  }
  // The lead byte plus its continuation bytes, so 2 to 4. It is never 1, which is why callers
  // handle ASCII themselves before calling.
  return extra + 1;
}

}  // namespace

String Utf8ToString(std::string_view in) {
  String out;
  Utf8ToStringInto(in, out);
  return out;
}

// Replaces what `out` held; a caller that converts many texts can pass the same string again and
// reuse its room.
void Utf8ToStringInto(std::string_view in, String& out) {
  // No text grows in UTF-16 units beyond its UTF-8 bytes (four bytes make a
  // surrogate pair, the others at most one unit): the room is made once and
  // filled through a pointer, then cut to what was written. Database texts
  // are mostly short and ASCII, which takes one test and one store a byte.
  const std::size_t n = in.size();
  // The writes through `d` below are not bounds-checked and rely on this size. A malformed part
  // keeps within it too, since it takes at least one byte and writes one unit.
  out.resize(n);
  Char* const first = out.data();
  Char* d = first;
  const auto* const s = reinterpret_cast<const unsigned char*>(in.data());
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b0 = s[i];
    if (b0 < 0x80) {
      *d++ = b0;
      ++i;
      continue;
    }
    // A bad sequence reads as one U+FFFD for its longest start that some
    // valid sequence has, or for its single byte, as other UTF-8 readers
    // count them.
    std::size_t bad = 1;
    const std::size_t length = Utf8SequenceAt(in, i, &bad);
    if (length == 0) {
      *d++ = kReplacement;
      // `bad` is at least 1, so the loop moves on whatever the input.
      i += bad;
      continue;
    }
    // The mask strips the length marker from the lead byte: 0x1F, 0x0F or 0x07 for a length of 2,
    // 3 or 4. For E2 82 AC it leaves 2, then (2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C =
    // 0x20AC.
    char32_t cp = b0 & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    const std::size_t j = i + length;
    if (cp < 0x10000) {
      *d++ = static_cast<Char>(cp);
    } else {
      // Splits the 20 bits left after the subtraction between two surrogates: U+1F600 gives
      // 0xF600, whose upper ten bits are 0x3D and lower ten 0x200, hence D83D DE00.
      cp -= 0x10000;
      *d++ = static_cast<Char>(0xD800 + (cp >> 10));
      *d++ = static_cast<Char>(0xDC00 + (cp & 0x3FF));
    }
    i = j;
  }
  // Cuts off the unused tail, which would otherwise stay in the string as extra characters: "é" in
  // UTF-8 took room for two units and filled one.
  out.resize(static_cast<std::size_t>(d - first));
}

std::string StringToUtf8(std::u16string_view s) {
  std::string out;
  // Exact for ASCII only; other text grows the string, up to three bytes for one UTF-16 unit.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // The reverse of the split in Utf8ToStringInto: D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600. The second half is consumed here so that the loop does not meet it again
      // as a lone surrogate.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form. It is written as U+FFFD (EF BF BD), so
      // the output is valid UTF-8 for any input, but such a string does not come back unchanged.
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // Two bytes carry 5 + 6 bits: U+00E9 becomes C3 A9.
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // Four bytes carry 3 + 6 + 6 + 6 bits, reached only by a joined surrogate pair: U+1F600
      // becomes F0 9F 98 80.
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

namespace {
}  // namespace

// Strict: a single malformed byte, or a sequence cut off by the end of the text, makes the whole
// text invalid. Empty text and plain ASCII are valid.
bool IsValidUtf8(std::string_view in) {
  for (std::size_t i = 0; i < in.size();) {
    if (static_cast<unsigned char>(in[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceAt(in, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

namespace {
// Expects the byte order mark already removed, since one left in would come out as a character.
// Units are taken as they are, so a surrogate without its partner passes through unchanged.
String DecodeUtf16Bytes(std::string_view bytes, bool bigEndian) {
  String out;
  out.reserve(bytes.size() / 2);
  // The test on i + 1 drops an odd last byte, which is half a unit.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    // The bytes 41 00 are 'A' in little-endian order, and 00 41 in big-endian.
    out.push_back(static_cast<Char>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0)));
  }
  return out;
}
}  // namespace

namespace {
// How many valid UTF-8 sequences of more than one byte there are, and how
// many invalid ones (each part that reads as one U+FFFD once).
void CountUtf8Sequences(std::string_view in, std::size_t& valid, std::size_t& invalid) {
  // Clears both counters, so what the caller had in them does not matter.
  valid = invalid = 0;
  for (std::size_t i = 0; i < in.size();) {
    if (static_cast<unsigned char>(in[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 1;
    if (const std::size_t length = Utf8SequenceAt(in, i, &bad)) {
      ++valid;
      i += length;
    } else {
      ++invalid;
      // Steps by the same length as Utf8ToStringInto, so `invalid` equals the number of U+FFFD
      // that decoding would put in for malformed input.
      i += bad;
    }
  }
}

// Text beyond ASCII that is UTF-8, or nearly so: a few bad bytes (a damaged
// file, a byte pasted in from elsewhere), no more than its valid sequences,
// whatever its length. Text in an 8-bit code page holds valid sequences only
// by chance, and far more bytes that are none.
bool LooksLikeUtf8(std::string_view bytes) {
  std::size_t valid = 0, invalid = 0;
  CountUtf8Sequences(bytes, valid, invalid);
  // Pure ASCII has no valid sequence and so answers false, although it is valid UTF-8. Three good
  // sequences and one bad byte pass; one good and two bad do not, and a tie counts as UTF-8.
  return valid > 0 && invalid <= valid;
}
}  // namespace

// The marks are tested before the contents. The bytes EF BB BF are themselves a valid UTF-8
// sequence, so a marked file judged by its contents could be reported as plain Utf8 and its mark
// decoded as a character. Empty input and pure ASCII come out as Ansi.
TTextBytesEncoding TextBytesEncodingOf(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return TTextBytesEncoding::Utf8Bom;
  if (bytes.starts_with("\xFF\xFE")) return TTextBytesEncoding::Utf16LE;
  if (bytes.starts_with("\xFE\xFF")) return TTextBytesEncoding::Utf16BE;
  return LooksLikeUtf8(bytes) ? TTextBytesEncoding::Utf8 : TTextBytesEncoding::Ansi;
}

// `found` may be null. When given, it receives the kind before decoding, so a caller can write the
// text back in the same form.
String DecodeTextBytes(std::string_view bytes, TTextBytesEncoding* found) {
  const TTextBytesEncoding kind = TextBytesEncodingOf(bytes);
  if (found) *found = kind;
  switch (kind) {
    // The marks are cut off by their length, 3 bytes here and 2 for UTF-16; the kind guarantees
    // that they are there.
    case TTextBytesEncoding::Utf8Bom: return Utf8ToString(bytes.substr(3));
    case TTextBytesEncoding::Utf16LE: return DecodeUtf16Bytes(bytes.substr(2), false);
    case TTextBytesEncoding::Utf16BE: return DecodeUtf16Bytes(bytes.substr(2), true);
    // The guess tolerates some bad bytes, so text decoded here can contain U+FFFD where they
    // stood.
    case TTextBytesEncoding::Utf8: return Utf8ToString(bytes);
    default: return AnsiToString(bytes);
  }
}

// Judges one line by itself and strictly, unlike DecodeTextBytes: one malformed byte sends the
// whole line to the ANSI code page, so no byte turns into U+FFFD for being bad UTF-8. Lines of one
// file may thus be read differently. A byte order mark is not removed.
String DecodeTextLineBytes(std::string_view line) {
  return IsValidUtf8(line) ? Utf8ToString(line) : AnsiToString(line);
}

// ---- the ANSI code page

namespace {

// The characters of bytes 0x80..0xFF of the single-byte code pages. A byte a
// code page leaves undefined maps to the character of the same value (the C1
// controls), or to U+F700 plus the byte where that character is taken, so
// that every byte comes back from its character.
struct TSingleByteTable {
  int CodePage;
  // Indexed by the byte minus 0x80, so High[0] of 1252 is the euro sign for byte 0x80. The
  // characters of one table must differ from each other: for a repeated one, ReverseTable keeps
  // just the higher byte, and the lower would no longer survive a round trip.
  std::array<Char, 128> High;
};

// Searched by number, so the order is free, and the length also sizes the caches in ReverseTable.
// The entry for 1252 must stay, because it is the fallback whose lookup is not checked for null.
constexpr TSingleByteTable kSingleByteTables[] = {
    {1252,
     {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
      0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
      0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
      0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
      0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
      0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
      0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
      0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
      0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
      0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
      0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
      0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
      0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF}},
    {874,
     {0x20AC, 0x0081, 0x0082, 0x0083, 0x0084, 0x2026, 0x0086, 0x0087,
      0x0088, 0x0089, 0x008A, 0x008B, 0x008C, 0x008D, 0x008E, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F,
      0x00A0, 0x0E01, 0x0E02, 0x0E03, 0x0E04, 0x0E05, 0x0E06, 0x0E07,
      0x0E08, 0x0E09, 0x0E0A, 0x0E0B, 0x0E0C, 0x0E0D, 0x0E0E, 0x0E0F,
      0x0E10, 0x0E11, 0x0E12, 0x0E13, 0x0E14, 0x0E15, 0x0E16, 0x0E17,
      0x0E18, 0x0E19, 0x0E1A, 0x0E1B, 0x0E1C, 0x0E1D, 0x0E1E, 0x0E1F,
      0x0E20, 0x0E21, 0x0E22, 0x0E23, 0x0E24, 0x0E25, 0x0E26, 0x0E27,
      0x0E28, 0x0E29, 0x0E2A, 0x0E2B, 0x0E2C, 0x0E2D, 0x0E2E, 0x0E2F,
      0x0E30, 0x0E31, 0x0E32, 0x0E33, 0x0E34, 0x0E35, 0x0E36, 0x0E37,
      0x0E38, 0x0E39, 0x0E3A, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x0E3F,
      0x0E40, 0x0E41, 0x0E42, 0x0E43, 0x0E44, 0x0E45, 0x0E46, 0x0E47,
      0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E4D, 0x0E4E, 0x0E4F,
      0x0E50, 0x0E51, 0x0E52, 0x0E53, 0x0E54, 0x0E55, 0x0E56, 0x0E57,
      0x0E58, 0x0E59, 0x0E5A, 0x0E5B, 0x00FC, 0x00FD, 0x00FE, 0x00FF}},
    {1250,
     {0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
      0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
      0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
      0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
      0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
      0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
      0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
      0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
      0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
      0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
      0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
      0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
      0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
      0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9}},
    {1251,
     {0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
      0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
      0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
      0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
      0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
      0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
      0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
      0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
      0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
      0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
      0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
      0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
      0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
      0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
      0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F}},
    {1253,
     {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x0088, 0x2030, 0x008A, 0x2039, 0x008C, 0x008D, 0x008E, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x0098, 0x2122, 0x009A, 0x203A, 0x009C, 0x009D, 0x009E, 0x009F,
      0x00A0, 0x0385, 0x0386, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
      0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x2015,
      0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x0384, 0x00B5, 0x00B6, 0x00B7,
      0x0388, 0x0389, 0x038A, 0x00BB, 0x038C, 0x00BD, 0x038E, 0x038F,
      0x0390, 0x0391, 0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397,
      0x0398, 0x0399, 0x039A, 0x039B, 0x039C, 0x039D, 0x039E, 0x039F,
      0x03A0, 0x03A1, 0x00D2, 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7,
      0x03A8, 0x03A9, 0x03AA, 0x03AB, 0x03AC, 0x03AD, 0x03AE, 0x03AF,
      0x03B0, 0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7,
      0x03B8, 0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BE, 0x03BF,
      0x03C0, 0x03C1, 0x03C2, 0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7,
      0x03C8, 0x03C9, 0x03CA, 0x03CB, 0x03CC, 0x03CD, 0x03CE, 0x00FF}},
    {1254,
     {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178,
      0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
      0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
      0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
      0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
      0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
      0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
      0x011E, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
      0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF,
      0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
      0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
      0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
      0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131, 0x015F, 0x00FF}},
    {1255,
     {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x008A, 0x2039, 0x008C, 0x008D, 0x008E, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x009A, 0x203A, 0x009C, 0x009D, 0x009E, 0x009F,
      0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x20AA, 0x00A5, 0x00A6, 0x00A7,
      0x00A8, 0x00A9, 0x00D7, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
      0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
      0x00B8, 0x00B9, 0x00F7, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
      0x05B0, 0x05B1, 0x05B2, 0x05B3, 0x05B4, 0x05B5, 0x05B6, 0x05B7,
      0x05B8, 0x05B9, 0x00CA, 0x05BB, 0x05BC, 0x05BD, 0x05BE, 0x05BF,
      0x05C0, 0x05C1, 0x05C2, 0x05C3, 0x05F0, 0x05F1, 0x05F2, 0x05F3,
      0x05F4, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
      0x05D0, 0x05D1, 0x05D2, 0x05D3, 0x05D4, 0x05D5, 0x05D6, 0x05D7,
      0x05D8, 0x05D9, 0x05DA, 0x05DB, 0x05DC, 0x05DD, 0x05DE, 0x05DF,
      0x05E0, 0x05E1, 0x05E2, 0x05E3, 0x05E4, 0x05E5, 0x05E6, 0x05E7,
      0x05E8, 0x05E9, 0x05EA, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x00FF}},
    {1256,
     {0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688,
      0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA,
      0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
      0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
      0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
      0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F,
      0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,
      0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,
      0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7,
      0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,
      0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7,
      0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF,
      0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7,
      0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2}},
    {1257,
     {0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
      0x0088, 0x2030, 0x008A, 0x2039, 0x008C, 0x00A8, 0x02C7, 0x00B8,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x0098, 0x2122, 0x009A, 0x203A, 0x009C, 0x00AF, 0x02DB, 0x009F,
      0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
      0x00D8, 0x00A9, 0x0156, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00C6,
      0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
      0x00F8, 0x00B9, 0x0157, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00E6,
      0x0104, 0x012E, 0x0100, 0x0106, 0x00C4, 0x00C5, 0x0118, 0x0112,
      0x010C, 0x00C9, 0x0179, 0x0116, 0x0122, 0x0136, 0x012A, 0x013B,
      0x0160, 0x0143, 0x0145, 0x00D3, 0x014C, 0x00D5, 0x00D6, 0x00D7,
      0x0172, 0x0141, 0x015A, 0x016A, 0x00DC, 0x017B, 0x017D, 0x00DF,
      0x0105, 0x012F, 0x0101, 0x0107, 0x00E4, 0x00E5, 0x0119, 0x0113,
      0x010D, 0x00E9, 0x017A, 0x0117, 0x0123, 0x0137, 0x012B, 0x013C,
      0x0161, 0x0144, 0x0146, 0x00F3, 0x014D, 0x00F5, 0x00F6, 0x00F7,
      0x0173, 0x0142, 0x015B, 0x016B, 0x00FC, 0x017C, 0x017E, 0x02D9}},
    {1258,
     {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x008A, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x009A, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178,
      0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
      0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
      0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
      0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
      0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
      0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x0300, 0x00CD, 0x00CE, 0x00CF,
      0x0110, 0x00D1, 0x0309, 0x00D3, 0x00D4, 0x01A0, 0x00D6, 0x00D7,
      0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x01AF, 0x0303, 0x00DF,
      0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
      0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0301, 0x00ED, 0x00EE, 0x00EF,
      0x0111, 0x00F1, 0x0323, 0x00F3, 0x00F4, 0x01A1, 0x00F6, 0x00F7,
      0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x01B0, 0x20AB, 0x00FF}},
    // Mac Roman, as the Macintosh wrote it (0xF0: the maker's logo, a
    // character of the private use area).
    {kMacRomanCodePage,
     {0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
      0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
      0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
      0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
      0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
      0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
      0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
      0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
      0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
      0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
      0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
      0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
      0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
      0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
      0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
      0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7}},
};

// The code pages of two bytes per character, converted through iconv.
struct TDoubleByteCodePage {
  int CodePage;
  // The name handed to iconv_open.
  const char* IconvName;
  // The name given out by AnsiCodePageCharset; it is not used for converting.
  const char* Charset;
};
// Presence in this list is what makes a code page double-byte: the lookups ask here first and go
// to the single-byte tables only when it is absent.
constexpr TDoubleByteCodePage kDoubleByteCodePages[] = {
    {932, "CP932", "shift_jis"}, {936, "CP936", "gbk"}, {949, "CP949", "euc-kr"}, {950, "CP950", "big5"}};

// The characters of a single-byte table back to their bytes (0: none).
struct TReverseTable {
  // One slot for each UTF-16 unit, so a Char indexes it without a range check. Zero can mean
  // "none" because the bytes stored are 0x80..0xFF; ASCII is not stored either, and callers must
  // deal with it first.
  std::array<unsigned char, 0x10000> Bytes{};
};

// Null for a number without a table, which includes the double-byte pages; callers choose the
// fallback.
const TSingleByteTable* SingleByteTable(int codePage) {
  for (const TSingleByteTable& t : kSingleByteTables)
    if (t.CodePage == codePage) return &t;
  return nullptr;
}

const TDoubleByteCodePage* DoubleByteCodePage(int codePage) {
  for (const TDoubleByteCodePage& d : kDoubleByteCodePages)
    if (d.CodePage == codePage) return &d;
  return nullptr;
}

// Builds the 64 KB reverse table of a code page the first time something is converted to it and
// keeps it for the rest of the run. Each table has its own once_flag, so threads that need the
// same one wait for a single build, and pages never written to cost no table.
const TReverseTable& ReverseTable(const TSingleByteTable& table) {
  constexpr std::size_t kCount = std::size(kSingleByteTables);
  static std::array<std::unique_ptr<TReverseTable>, kCount> reverse;
  static std::array<std::once_flag, kCount> once;
  // The index comes from the address, so `table` must be an element of kSingleByteTables itself; a
  // copy of one would give a meaningless index.
  const auto index = static_cast<std::size_t>(&table - kSingleByteTables);
  std::call_once(once[index], [&] {
    auto r = std::make_unique<TReverseTable>();
    // For 1252, High[0] is 0x20AC, so Bytes[0x20AC] becomes 0x80.
    for (int i = 0; i < 128; ++i) r->Bytes[table.High[i]] = static_cast<unsigned char>(0x80 + i);
    reverse[index] = std::move(r);
  });
  return *reverse[index];
}

// The first non-empty of LC_ALL, LC_CTYPE and LANG, as the C library takes them.
int CodePageOfEnvironment() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return AnsiCodePageOfLocale(value);
  }
  return 1252;
}

// The current code page of the process, held as a pair: both are null until first use, and once
// Use has run exactly one is set. They point into the constant tables, so nothing owns or frees
// them.
std::atomic<const TSingleByteTable*> gSingleByte{nullptr};
std::atomic<const TDoubleByteCodePage*> gDoubleByte{nullptr};
std::once_flag gFromEnvironment;

// Makes `codePage` the current one. It does not read the environment, so callers other than
// EnsureCodePage have to see to that first.
void Use(int codePage) {
  const TDoubleByteCodePage* d = DoubleByteCodePage(codePage);
  // Mac Roman is the code page of data, never the user's.
  const TSingleByteTable* t = d || codePage == kMacRomanCodePage ? nullptr : SingleByteTable(codePage);
  // A number in neither list, and Mac Roman, become 1252, so the current code page is one that can
  // be converted.
  if (!d && !t) t = SingleByteTable(1252);
  gDoubleByte.store(d);
  gSingleByte.store(t);
}

// Must run before either pointer is read, since both start as null. The environment is consulted
// once only: changing LANG later in the run has no effect here.
void EnsureCodePage() {
  std::call_once(gFromEnvironment, [] {
    if (!gSingleByte.load() && !gDoubleByte.load()) Use(CodePageOfEnvironment());
  });
}

// Bytes of a double-byte code page to UTF-16 (to = false) or back; a byte or
// character without a counterpart becomes U+FFFD or '?'.
std::string IconvConvert(const char* to, const char* from, std::string_view in, std::string_view bad,
                         std::size_t unit) {
  // `bad` is copied into the output as it stands, so it must already be in the target encoding.
  // `unit` is the width in bytes of a source unit: 1 when reading code page bytes, 2 when reading
  // UTF-16.
  std::string out;
  iconv_t cd = iconv_open(to, from);
  // A converter that iconv cannot open yields an empty result, whatever the input.
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  // A first guess, generous for these conversions; the E2BIG branch below enlarges it when it
  // falls short.
  out.resize(in.size() * 4 + 16);
  // iconv takes a pointer to non-const input although it does not write to it.
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  while (srcLeft > 0) {
    // iconv moves both pointers and lowers both counts for what it managed to convert, even when
    // it fails, so each round resumes where the last one stopped.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      // Enlarging the string can move its buffer, so the write position is saved as an offset and
      // `dst` is rebuilt from it; the old pointer may be dangling.
      const std::size_t used = out.size() - dstLeft;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // An invalid or cut sequence: one unit is skipped and marked.
    const std::size_t skip = std::min(unit, srcLeft);
    src += skip;
    srcLeft -= skip;
    // The marker is written without iconv, so its room has to be checked here.
    if (dstLeft < bad.size()) {
      const std::size_t used = out.size() - dstLeft;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
    }
    std::memcpy(dst, bad.data(), bad.size());
    dst += bad.size();
    dstLeft -= bad.size();
    // Puts the converter back in its initial state, so that nothing left from the failed sequence
    // affects the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  // Removes the room that was never written.
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace

// Maps a POSIX locale name to the Windows code page of its language. The codeset is ignored:
// "ru_RU.UTF-8" gives 1251, because the question is which 8-bit page the language uses, not how
// the system encodes text.
int AnsiCodePageOfLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  const std::size_t modifierAt = locale.find('@');
  const std::string_view modifier = modifierAt == std::string_view::npos ? "" : locale.substr(modifierAt + 1);
  // Cuts at whichever of '.' and '@' comes first. An absent one is npos, the largest value, so the
  // minimum ignores it and a bare "ru" stays whole. "sr_RS.UTF-8@latin" gives the name "sr_RS" and
  // the modifier "latin".
  const std::string_view name = locale.substr(0, std::min(locale.find('.'), modifierAt));
  const std::size_t under = name.find('_');
  std::string language(name.substr(0, under));
  std::string territory(under == std::string_view::npos ? std::string_view() : name.substr(under + 1));
  // Case is folded by hand for ASCII letters, which keeps the result independent of the C locale
  // in force.
  for (char& c : language) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (char& c : territory) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // Compares the whole language code, so "sah" matches only "sah" and not a longer or shorter
  // code.
  const auto in = [&](std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return language == n; });
  };
  // Serbian is written in two scripts, and only the modifier tells them apart: "sr_RS" is
  // Cyrillic, "sr_RS@latin" Latin.
  if (language == "sr") return modifier == "latin" ? 1250 : 1251;
  // The territory selects the script: Taiwan, Hong Kong and Macau use Traditional Chinese, and a
  // bare "zh" or another territory gets Simplified.
  if (language == "zh") return territory == "TW" || territory == "HK" || territory == "MO" ? 950 : 936;
  if (in({"ru", "uk", "bg", "be", "mk", "ky", "kk", "tt", "mn", "ba", "cv", "sah", "tg"})) return 1251;
  if (in({"pl", "cs", "sk", "hu", "sl", "hr", "ro", "sq", "bs", "hsb", "dsb"})) return 1250;
  if (language == "el") return 1253;
  if (in({"tr", "az", "uz"})) return 1254;
  if (in({"he", "iw", "yi"})) return 1255;
  if (in({"ar", "fa", "ur", "ps", "ug", "sd"})) return 1256;
  if (in({"et", "lv", "lt", "ltg", "sgs"})) return 1257;
  if (language == "vi") return 1258;
  if (language == "th") return 874;
  if (language == "ja") return 932;
  if (language == "ko") return 949;
  // Western European languages end here, as do "C", "POSIX", an empty name and any language not
  // listed above.
  return 1252;
}

// Reports the page really in use, which is 1252 if an unsupported number was set.
int AnsiCodePage() {
  EnsureCodePage();
  if (const TDoubleByteCodePage* d = gDoubleByte.load()) return d->CodePage;
  return gSingleByte.load()->CodePage;
}

// Changes the code page for the whole process and returns the previous one, so a caller can put it
// back afterwards. Asking for the old value first also makes the one-time reading of the
// environment happen now, so it cannot come later and replace the page set here.
int SetAnsiCodePage(int codePage) {
  const int before = AnsiCodePage();
  Use(codePage);
  return before;
}

// Gives the charset label of a code page as a constant string that the caller must not free.
const char* AnsiCodePageCharset(int codePage) {
  if (const TDoubleByteCodePage* d = DoubleByteCodePage(codePage)) return d->Charset;
  static constexpr std::pair<int, const char*> kNames[] = {
      {874, "windows-874"},   {1250, "windows-1250"}, {1251, "windows-1251"}, {1252, "windows-1252"},
      {1253, "windows-1253"}, {1254, "windows-1254"}, {1255, "windows-1255"}, {1256, "windows-1256"},
      {1257, "windows-1257"}, {1258, "windows-1258"}};
  for (const auto& [page, name] : kNames)
    if (page == codePage) return name;
  // A number with no name above gets the label of 1252, the fallback the converters use for
  // unknown pages.
  return "windows-1252";
}

namespace {

// The converters of one code page: a table, or iconv for the double-byte ones.
struct TCodePage {
  // Exactly one of the two pointers is set. The converters test Single and, when it is null, use
  // Double without a further check.
  const TSingleByteTable* Single;
  const TDoubleByteCodePage* Double;
};

// The converters below take the page once per call, so a long text does not repeat the lookup for
// each character.
TCodePage CurrentCodePage() {
  EnsureCodePage();
  return {gSingleByte.load(), gDoubleByte.load()};
}

// Leaves the current code page alone and, unlike Use, accepts Mac Roman, because here the number
// describes the data being converted.
TCodePage CodePageOf(int codePage) {
  const TDoubleByteCodePage* d = DoubleByteCodePage(codePage);
  const TSingleByteTable* t = d ? nullptr : SingleByteTable(codePage);
  // `t` must stay null for a double-byte page, since a set Single would win in the converters.
  // Only when both lookups fail, as for 0, does 1252 step in.
  return {d || t ? t : SingleByteTable(1252), d};
}

// Converts one byte with no view of its neighbours, so a character of two bytes cannot be obtained
// here; that takes ToString on the whole text.
Char ToChar(const TCodePage& page, unsigned char b) {
  if (b < 0x80) return b;
  if (page.Single) return page.Single->High[b - 0x80];
  // Of a double-byte code page only the half-width katakana of 932 stand alone.
  if (page.Double->CodePage == 932 && b >= 0xA1 && b <= 0xDF) return static_cast<Char>(0xFF61 + (b - 0xA1));
  // Half of a two-byte character, or a byte that is none, has no character of its own.
  return kReplacement;
}

// Gives -1 when no single byte stands for `c`, which keeps 0 free as the real answer for U+0000.
int ToByte(const TCodePage& page, Char c) {
  if (c < 0x80) return c;
  if (page.Single) {
    // In the reverse table 0 means "none", and it is turned into -1 here.
    const unsigned char b = ReverseTable(*page.Single).Bytes[c];
    return b == 0 ? -1 : b;
  }
  // The inverse of the katakana case in ToChar: U+FF61 gives 0xA1 and U+FF9F gives 0xDF.
  if (page.Double->CodePage == 932 && c >= 0xFF61 && c <= 0xFF9F) return 0xA1 + (c - 0xFF61);
  // Characters that take two bytes also end here, although the code page has them; ToBytes can
  // write those.
  return -1;
}

String ToString(const TCodePage& page, std::string_view bytes) {
  String out;
  if (const TSingleByteTable* t = page.Single) {
    // A single-byte page gives exactly one UTF-16 unit per byte, so positions in the bytes and in
    // the text match.
    out.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      out[i] = b < 0x80 ? b : t->High[b - 0x80];
    }
    return out;
  }
  // Naming the byte order in "UTF-16LE" fixes the layout on any host and keeps a byte order mark
  // out of the output. The marker is U+FFFD in that same order, and a bad byte is skipped singly.
  const std::string units = IconvConvert("UTF-16LE", page.Double->IconvName, bytes, std::string_view("\xFD\xFF", 2), 1);
  out.resize(units.size() / 2);
  // Joins the byte pairs by arithmetic, so the host's byte order plays no part: 42 30 becomes
  // U+3042.
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<Char>(static_cast<unsigned char>(units[2 * i]) | static_cast<unsigned char>(units[2 * i + 1]) << 8);
  return out;
}

std::string ToBytes(const TCodePage& page, std::u16string_view s) {
  std::string out;
  if (const TSingleByteTable* t = page.Single) {
    // Taken once before the loop, which spares the call_once check on each character.
    const TReverseTable& reverse = ReverseTable(*t);
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      const Char c = s[i];
      // ASCII has to be tested first: its slots in the reverse table are empty, and it would
      // otherwise come out as '?'.
      const int b = c < 0x80 ? c : (reverse.Bytes[c] ? reverse.Bytes[c] : -1);
      out.push_back(b < 0 ? '?' : static_cast<char>(b));
      // A surrogate pair is one character: one '?' for both halves.
      if (b < 0 && c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
    }
    return out;
  }
  // Lays the text out in the low-byte-first order that the iconv name below declares: U+3042
  // becomes 42 30.
  std::string units(s.size() * 2, '\0');
  for (std::size_t i = 0; i < s.size(); ++i) {
    units[2 * i] = static_cast<char>(s[i] & 0xFF);
    units[2 * i + 1] = static_cast<char>(s[i] >> 8);
  }
  // A character missing from the code page is skipped two bytes at a time; skipping one would
  // shift the rest of the text by half a unit and garble it.
  return IconvConvert(page.Double->IconvName, "UTF-16LE", units, "?", 2);
}

}  // namespace

// ASCII is the same in all the supported pages, so it returns without touching the current code
// page or the environment.
Char AnsiToChar(unsigned char b) { return b < 0x80 ? b : ToChar(CurrentCodePage(), b); }
// Gives -1 for a character the current page cannot hold in one byte, where StringToAnsi writes a
// '?' in its place.
int CharToAnsi(Char c) { return c < 0x80 ? c : ToByte(CurrentCodePage(), c); }
String AnsiToString(std::string_view ansi) { return ToString(CurrentCodePage(), ansi); }
// Loses characters that the current code page lacks; each leaves a '?', so the result may not
// convert back to the same text.
AnsiString StringToAnsi(std::u16string_view s) { return ToBytes(CurrentCodePage(), s); }

// This and the three functions after it take the page from the caller and ignore the current one;
// an unknown number is treated as 1252.
Char CodePageToChar(unsigned char b, int codePage) { return ToChar(CodePageOf(codePage), b); }
int CharToCodePage(Char c, int codePage) { return ToByte(CodePageOf(codePage), c); }
String CodePageToString(std::string_view bytes, int codePage) { return ToString(CodePageOf(codePage), bytes); }
std::string StringToCodePage(std::u16string_view s, int codePage) { return ToBytes(CodePageOf(codePage), s); }
