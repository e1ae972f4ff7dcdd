// The bytes of text files: byte-order marks, UTF-8 told from a code page,
// and the code page 8-bit text reads best in.
#include "platform/rtl/TextBytes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/UnicodeCase.h"

using orv::detail::Utf8SequenceAt;

namespace {

String DecodeUtf16Bytes(std::string_view bytes, bool bigEndian) {
  String out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<Char>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0)));
  }
  return out;
}

// ---- scripts

// The scripts of the letters the code pages hold. Letters of other scripts,
// and the rare letters of these (phonetic Latin, Old Cyrillic), are `None`,
// as signs, digits and controls are.
enum class TScript : std::uint8_t { None, Mark, Latin, Greek, Cyrillic, Hebrew, Arabic, Thai, EastAsian };

TScript ScriptOf(char32_t c) {
  const auto in = [c](char32_t from, char32_t to) { return c >= from && c <= to; };
  if (in(U'A', U'Z') || in(U'a', U'z')) return TScript::Latin;
  if (c < 0xC0) return TScript::None;
  if (in(0xC0, 0x24F)) return c == 0xD7 || c == 0xF7 ? TScript::None : TScript::Latin;
  if (in(0x300, 0x36F)) return TScript::Mark;
  if (in(0x370, 0x3FF))
    return c == 0x375 || c == 0x37E || in(0x384, 0x385) || c == 0x387 || c == 0x3F6 ? TScript::None : TScript::Greek;
  if (in(0x400, 0x45F) || in(0x48A, 0x52F)) return TScript::Cyrillic;
  if (in(0x591, 0x5C7)) return c == 0x5BE || c == 0x5C0 || c == 0x5C3 || c == 0x5C6 ? TScript::None : TScript::Mark;
  if (in(0x5D0, 0x5EA) || in(0x5F0, 0x5F2)) return TScript::Hebrew;
  if (in(0x64B, 0x65F) || c == 0x670) return TScript::Mark;
  if (in(0x620, 0x64A) || in(0x671, 0x6D3) || c == 0x6D5 || in(0x6FA, 0x6FC) || in(0x750, 0x77F) || in(0xFB50, 0xFDFB) ||
      in(0xFE70, 0xFEFC))
    return TScript::Arabic;
  if (c == 0xE31 || in(0xE34, 0xE3A) || in(0xE47, 0xE4E)) return TScript::Mark;
  if (in(0xE01, 0xE30) || in(0xE32, 0xE33) || in(0xE40, 0xE46)) return TScript::Thai;
  if (in(0x1E00, 0x1EFF)) return TScript::Latin;
  if (in(0x1100, 0x11FF) || in(0x3041, 0x30FF) || in(0x3131, 0x318E) || in(0x3400, 0x4DBF) || in(0x4E00, 0x9FFF) ||
      in(0xAC00, 0xD7A3) || in(0xF900, 0xFAFF) || in(0xFF66, 0xFF9F))
    return TScript::EastAsian;
  return TScript::None;
}

// Whether text in `codePage` is written in `script`: Latin in all of them,
// beside the script of the language.
bool CodePageWrites(int codePage, TScript script) {
  switch (script) {
    case TScript::Latin: return true;
    case TScript::Cyrillic: return codePage == 1251 || codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
    case TScript::Greek: return codePage == 1253 || codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
    case TScript::Hebrew: return codePage == 1255;
    case TScript::Arabic: return codePage == 1256;
    case TScript::Thai: return codePage == 874;
    case TScript::EastAsian: return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
    default: return false;
  }
}

// ---- UTF-8 or the ANSI code page

// The character of the valid sequence of `length` bytes at `i`.
char32_t Utf8CodePointAt(std::string_view in, std::size_t i, std::size_t length) {
  char32_t cp = static_cast<unsigned char>(in[i]) & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
  return cp;
}

// Text beyond ASCII that is UTF-8, or nearly so: a few bad bytes (a damaged
// file, a byte pasted in from elsewhere), no more than its valid sequences,
// whatever its length. Text in an 8-bit code page holds valid sequences only
// by chance, and far more bytes that are none; the chance ones are mostly of
// two bytes and decode to characters of no script the user writes in (an
// upper-case letter of the code page and one of its bytes 0x80 to 0xBF), and
// these count half.
bool LooksLikeUtf8(std::string_view bytes) {
  const int codePage = AnsiCodePage();
  std::size_t valid = 0, invalid = 0;  // valid counted in halves
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 1;
    const std::size_t length = Utf8SequenceAt(bytes, i, &bad);
    if (length == 0) {
      ++invalid;
      i += bad;
      continue;
    }
    if (length > 2) {
      valid += 2;
    } else {
      const char32_t c = Utf8CodePointAt(bytes, i, length);
      valid += CharToCodePage(static_cast<Char>(c), codePage) >= 0 || CodePageWrites(codePage, ScriptOf(c)) ? 2 : 1;
    }
    i += length;
  }
  return valid > 0 && 2 * invalid <= valid;
}

// ---- the code page of 8-bit text

// How plausible a word is as one of a language (1), implausible (-1), or
// either (0): letters of one script, capitals only at its start or
// throughout, no sign between letters, no mark before the first letter, a
// Greek final sigma only at its end. A Latin word of mostly letters beyond
// ASCII is either: such words are rare in the languages, but are what the
// letters of other scripts read as in a Latin code page.
int WordPlausibility(std::u16string_view word) {
  std::size_t from = 0, to = word.size();
  const auto isSign = [](Char c) { return ScriptOf(c) == TScript::None; };
  while (from < to && isSign(word[from])) ++from;
  while (to > from && isSign(word[to - 1])) --to;
  if (from == to) return 0;
  TScript script = TScript::None;
  int letters = 0, beyondAscii = 0, upper = 0, lower = 0;
  bool upperAfterFirst = false;
  for (std::size_t i = from; i < to; ++i) {
    const Char c = word[i];
    const TScript s = ScriptOf(c);
    if (s == TScript::None) return -1;
    if (s == TScript::Mark) {
      if (letters == 0) return -1;
      continue;
    }
    if (script != TScript::None && s != script) return -1;
    script = s;
    if (c == 0x3C2 && i + 1 < to) return -1;
    ++letters;
    if (c >= 0x80) ++beyondAscii;
    if (FoldCodePoint(c) != c) {
      ++upper;
      if (letters > 1) upperAfterFirst = true;
    } else if ((s == TScript::Latin || s == TScript::Greek || s == TScript::Cyrillic) && c != 0xDF) {
      ++lower;
    }
  }
  if (lower > 0 && upperAfterFirst) return -1;
  if (script == TScript::Latin && letters >= 3 && 2 * beyondAscii > letters) return 0;
  return 1;
}

// The sum of the plausibility of the words of `text` that hold two
// characters beyond ASCII or more; words are parted by ASCII characters other
// than letters. A word with one such character tells little, and is what
// the bytes of a scrambled value (a password) often make.
int TextPlausibility(std::u16string_view text) {
  int sum = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto parts = [](Char c) { return c < 0x80 && !((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')); };
    if (parts(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    int beyond = 0;
    while (i < text.size() && !parts(text[i])) beyond += text[i++] >= 0x80;
    if (beyond >= 2) sum += WordPlausibility(text.substr(start, i - start));
  }
  return sum;
}

}  // namespace

TTextBytesEncoding TextBytesEncodingOf(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return TTextBytesEncoding::Utf8Bom;
  if (bytes.starts_with("\xFF\xFE")) return TTextBytesEncoding::Utf16LE;
  if (bytes.starts_with("\xFE\xFF")) return TTextBytesEncoding::Utf16BE;
  return LooksLikeUtf8(bytes) ? TTextBytesEncoding::Utf8 : TTextBytesEncoding::Ansi;
}

String DecodeTextBytes(std::string_view bytes, TTextBytesEncoding* found) {
  const TTextBytesEncoding kind = TextBytesEncodingOf(bytes);
  if (found) *found = kind;
  switch (kind) {
    case TTextBytesEncoding::Utf8Bom: return Utf8ToString(bytes.substr(3));
    case TTextBytesEncoding::Utf16LE: return DecodeUtf16Bytes(bytes.substr(2), false);
    case TTextBytesEncoding::Utf16BE: return DecodeUtf16Bytes(bytes.substr(2), true);
    case TTextBytesEncoding::Utf8: return Utf8ToString(bytes);
    default: return AnsiToString(bytes);
  }
}

String DecodeTextLineBytes(std::string_view line, int codePage) {
  if (IsValidUtf8(line)) return Utf8ToString(line);
  return codePage == 0 ? AnsiToString(line) : CodePageToString(line, codePage);
}

int TextCodePageOf(std::string_view bytes) {
  const int user = AnsiCodePage();
  // The lines that are not UTF-8, one after the other.
  std::string eight;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t end = std::min(bytes.find_first_of("\r\n", pos), bytes.size());
    const std::string_view line = bytes.substr(pos, end - pos);
    if (!IsValidUtf8(line)) eight.append(line).push_back('\n');
    pos = end + 1;
  }
  if (eight.empty()) return user;
  static constexpr int kCandidates[] = {1252, 1250, 1251, 1253, 1254, 1257, 1255, 1256, 1258, 874};
  int best = user;
  int bestScore = INT_MIN;
  for (const int codePage : kCandidates) {
    if (codePage == user) continue;
    const int score = TextPlausibility(CodePageToString(eight, codePage));
    if (score > bestScore) {
      best = codePage;
      bestScore = score;
    }
  }
  // Another code page must read better by two at least (a word that is none
  // in the user's code page and one in the other), so that a word or two a
  // scrambled value makes by chance, plausible in neither, leaves the file
  // in the user's.
  return bestScore >= TextPlausibility(CodePageToString(eight, user)) + 2 ? best : user;
}
