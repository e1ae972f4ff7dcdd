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
  if (c == 0x640) return TScript::None;  // the stretching of a joined line, no letter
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
// The script of the letters a combining mark goes with: the Hebrew points,
// the Arabic vowel signs and the Thai marks each with their letters, the
// other marks with Latin, Greek and Cyrillic letters (`Latin`).
TScript ScriptOfMark(char32_t c) {
  if (c >= 0x591 && c <= 0x5C7) return TScript::Hebrew;
  if ((c >= 0x64B && c <= 0x65F) || c == 0x670) return TScript::Arabic;
  if (c >= 0xE31 && c <= 0xE4E) return TScript::Thai;
  return TScript::Latin;
}

// Whether a letter is a form that only ends a word: the Greek final sigma,
// the Arabic ta marbuta, the Hebrew final letters.
bool IsWordFinalForm(char32_t c) {
  return c == 0x3C2 || c == 0x629 || c == 0x5DA || c == 0x5DD || c == 0x5DF || c == 0x5E3 || c == 0x5E5;
}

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
bool LooksLikeUtf8Bytes(std::string_view bytes) {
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

// The letters beyond ASCII of the languages written in Latin letters, in
// lower case. A code page writes the languages whose letters it holds all,
// and the letters of a word are all of one of them: what other scripts read
// as in a Latin code page mixes the letters of several ("Москва" in
// Windows-1251 reads as "Ìîñêâà" in Windows-1252).
constexpr std::u16string_view kLatinAlphabets[] = {
    u"äöüßé",              // German
    u"àâæçéèêëîïôœùûüÿ",   // French
    u"áéíñóúü",            // Spanish, Irish
    u"áâãàçéêíóôõúü",      // Portuguese
    u"àèéìíòóùú",          // Italian
    u"àçèéíïòóúü",         // Catalan
    u"áéíóúèëïöü",         // Dutch
    u"áéèêëíîïóôöúûüý",    // Afrikaans
    u"æøåéóôàü",           // Danish, Norwegian
    u"åäöéü",              // Swedish
    u"äöåšžõü",            // Finnish, Estonian
    u"áéíóúýþæöðø",        // Icelandic, Faroese
    u"çë",                 // Albanian
    u"çğıöşüâîûİ",         // Turkish
    u"ąćęłńóśźż",          // Polish
    u"áčďéěíňóřšťúůýž",    // Czech
    u"áäčďéíĺľňóôŕšťúýž",  // Slovak
    u"áéíóöőúüű",          // Hungarian
    u"čćđšž",              // Slovene, Croatian, Bosnian, Serbian
    u"ăâîşţ",              // Romanian, as the older code pages write it
    u"ăâîșț",              // Romanian
    u"čćěłńóřšźžŕ",        // Sorbian
    u"ąčęėįšųūž",          // Lithuanian
    u"āčēģīķļņšūžõ",       // Latvian, Livonian
    u"àáâèéêíóôùúăđơư",    // Vietnamese (with combining tone marks)
};
using TAlphabets = std::uint32_t;  // a set of kLatinAlphabets
static_assert(std::size(kLatinAlphabets) <= 32);

// The Latin alphabets `codePage` holds.
TAlphabets LatinAlphabetsOf(int codePage) {
  TAlphabets set = 0;
  for (std::size_t i = 0; i < std::size(kLatinAlphabets); ++i) {
    const std::u16string_view letters = kLatinAlphabets[i];
    if (std::all_of(letters.begin(), letters.end(), [&](char16_t c) { return CharToCodePage(c, codePage) >= 0; }))
      set |= TAlphabets{1} << i;
  }
  return set;
}

// The place of a lower-case letter of the Cyrillic alphabets in a set of
// them: U+0430 to U+045F, and "ґ" after them; -1 for any other.
constexpr int CyrillicBit(char16_t c) { return c >= 0x430 && c <= 0x45F ? c - 0x430 : c == u'ґ' ? 0x30 : -1; }
constexpr std::uint64_t CyrillicSet(std::u16string_view letters) {
  std::uint64_t set = 0;
  for (const char16_t c : letters) set |= std::uint64_t{1} << CyrillicBit(c);
  return set;
}
constexpr std::uint64_t kCyrillicAlphabets[] = {
    CyrillicSet(u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя"),                                 // Russian
    CyrillicSet(u"абвгґдеєжзиіїйклмнопрстуфхцчшщьюя"),            // Ukrainian
    CyrillicSet(u"абвгдеёжзійклмнопрстуўфхцчшыьэюя"),             // Belarusian
    CyrillicSet(u"абвгдежзийклмнопрстуфхцчшщъьюяѝ"),              // Bulgarian
    CyrillicSet(u"абвгдђежзијклљмнњопрстћуфхцчџш"),               // Serbian
    CyrillicSet(u"абвгдѓежзѕијклљмнњопрстќуфхцчџш"),              // Macedonian
};

// The alphabets of `latin` that hold all of `letters` (lower case).
TAlphabets LatinAlphabetsHolding(std::u16string_view letters, TAlphabets latin) {
  TAlphabets holding = 0;
  for (std::size_t i = 0; i < std::size(kLatinAlphabets); ++i) {
    const std::u16string_view alphabet = kLatinAlphabets[i];
    if ((latin >> i & 1) != 0 && std::all_of(letters.begin(), letters.end(), [&](char16_t c) {
          return alphabet.find(c) != std::u16string_view::npos;
        }))
      holding |= TAlphabets{1} << i;
  }
  return holding;
}

// Whether one Cyrillic alphabet holds all of `letters` (lower case).
bool OneCyrillicAlphabetHolds(std::u16string_view letters) {
  std::uint64_t used = 0;
  for (const char16_t c : letters) {
    const int bit = CyrillicBit(c);
    if (bit < 0) return false;
    used |= std::uint64_t{1} << bit;
  }
  return std::any_of(std::begin(kCyrillicAlphabets), std::end(kCyrillicAlphabets),
                     [&](std::uint64_t alphabet) { return (used & ~alphabet) == 0; });
}

// Whether `c` is punctuation that may stand at either end of a word
// (quotation marks, Spanish question and exclamation marks, dashes, an
// ellipsis, trade marks).
bool IsWordEdgePunctuation(Char c) {
  static constexpr std::u16string_view kPunctuation = u"«»‹›„“”‘’‚¡¿…–—•·©®™";
  return kPunctuation.find(c) != std::u16string_view::npos;
}

// Whether `c` is a vowel of the Cyrillic or Greek alphabets (lower case;
// "ъ" is one in Bulgarian).
bool IsCyrillicOrGreekVowel(char32_t c) {
  static constexpr std::u16string_view kVowels = u"аеёиоуыэюяіїєўъαεηιουωάέήίόύώϊϋΐΰ";
  return c <= 0xFFFF && kVowels.find(static_cast<char16_t>(c)) != std::u16string_view::npos;
}

// How plausible a word is as one of a language (1), implausible (-1), or
// telling nothing (0: no letter beyond ASCII once the punctuation at its ends
// is left out): letters of one script, those beyond ASCII all of one
// alphabet of `latin` (the reading tells which) or of the Cyrillic ones,
// capitals only at its start or throughout, no sign (nor control character
// or unmapped byte) between or beside letters, no mark before the first
// letter nor one of another script, a final form only at its end, and a
// vowel in a Cyrillic or Greek word of three letters or more that is not in
// capitals (those are often abbreviations).
struct TWordReading {
  int plausibility;
  TAlphabets alphabets;  // of a plausible Latin word: those of `latin` that hold its letters
};
TWordReading WordPlausibility(std::u16string_view word, TAlphabets latin) {
  constexpr TWordReading kImplausible{-1, 0};
  std::size_t from = 0, to = word.size();
  while (from < to && IsWordEdgePunctuation(word[from])) ++from;
  while (to > from && IsWordEdgePunctuation(word[to - 1])) --to;
  TScript script = TScript::None;
  int letters = 0, upper = 0, lower = 0;
  bool upperAfterFirst = false, beyondAscii = false, vowel = false;
  std::u16string beyond;  // the letters beyond ASCII, in lower case
  for (std::size_t i = from; i < to; ++i) {
    const Char c = word[i];
    const TScript s = ScriptOf(c);
    if (s == TScript::None) return kImplausible;
    beyondAscii = beyondAscii || c >= 0x80;
    if (s == TScript::Mark) {
      const TScript of = ScriptOfMark(c);
      const bool europe = script == TScript::Latin || script == TScript::Greek || script == TScript::Cyrillic;
      if (letters == 0 || (of == TScript::Latin ? !europe : of != script)) return kImplausible;
      continue;
    }
    if (script != TScript::None && s != script) return kImplausible;
    script = s;
    if (IsWordFinalForm(c) && i + 1 < to) return kImplausible;
    ++letters;
    const char32_t folded = FoldCodePoint(c);
    if (c >= 0x80 && folded <= 0xFFFF) beyond.push_back(static_cast<char16_t>(folded));
    vowel = vowel || IsCyrillicOrGreekVowel(folded);
    if (folded != c && c != 0x3C2) {  // the final sigma folds to the other
      ++upper;
      if (letters > 1) upperAfterFirst = true;
    } else if ((s == TScript::Latin || s == TScript::Greek || s == TScript::Cyrillic) && c != 0xDF) {
      ++lower;
    }
  }
  if (!beyondAscii) return {0, 0};
  if (lower > 0 && upperAfterFirst) return kImplausible;
  if ((script == TScript::Cyrillic || script == TScript::Greek) && letters >= 3 && lower > 0 && !vowel) return kImplausible;
  if (script == TScript::Latin) {
    const TAlphabets holding = LatinAlphabetsHolding(beyond, latin);
    return holding != 0 ? TWordReading{1, holding} : kImplausible;
  }
  if (script == TScript::Cyrillic && !OneCyrillicAlphabetHolds(beyond)) return kImplausible;
  return {1, 0};
}

// `each(word)` for the words of 8-bit text that hold a byte beyond ASCII;
// words are parted by ASCII characters other than letters, which are the
// same bytes in every code page.
template <typename Each>
void EachWordBeyondAscii(std::string_view bytes, Each each) {
  const auto parts = [](char b) {
    const auto u = static_cast<unsigned char>(b);
    return u < 0x80 && !((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'));
  };
  for (std::size_t i = 0; i < bytes.size();) {
    if (parts(bytes[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool beyond = false;
    for (; i < bytes.size() && !parts(bytes[i]); ++i) beyond = beyond || static_cast<unsigned char>(bytes[i]) >= 0x80;
    if (beyond) each(bytes.substr(start, i - start));
  }
}

}  // namespace

TTextBytesEncoding TextBytesEncodingOf(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return TTextBytesEncoding::Utf8Bom;
  if (bytes.starts_with("\xFF\xFE")) return TTextBytesEncoding::Utf16LE;
  if (bytes.starts_with("\xFE\xFF")) return TTextBytesEncoding::Utf16BE;
  return LooksLikeUtf8Bytes(bytes) ? TTextBytesEncoding::Utf8 : TTextBytesEncoding::Ansi;
}

bool LooksLikeUtf8(std::string_view bytes) { return LooksLikeUtf8Bytes(bytes); }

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
  // The user's code page first, then the others.
  int candidates[11] = {user};
  std::size_t count = 1;
  for (const int codePage : {1252, 1250, 1251, 1253, 1254, 1257, 1255, 1256, 1258, 874})
    if (codePage != user) candidates[count++] = codePage;
  TAlphabets alphabets[11];
  for (std::size_t k = 0; k < count; ++k) alphabets[k] = LatinAlphabetsOf(candidates[k]);
  // Each code page's reading: two for a word plausible in it, less two for
  // one implausible; but the Latin words of a file are of one language,
  // mostly, and a Latin word outside the alphabet most of them are of counts
  // one. A Hungarian file reads as words in Windows-1252 ("Gyõr", "tûz"),
  // but as words of several languages.
  int scores[11] = {};
  int latinWords[11][std::size(kLatinAlphabets)] = {};
  EachWordBeyondAscii(eight, [&](std::string_view word) {
    TWordReading each[11];
    bool somewhere = false;
    for (std::size_t k = 0; k < count; ++k) {
      each[k] = WordPlausibility(CodePageToString(word, candidates[k]), alphabets[k]);
      somewhere = somewhere || each[k].plausibility > 0;
    }
    // A word that is one in no code page (the bytes of a scrambled value, a
    // password say) tells nothing of the file's.
    if (!somewhere) return;
    for (std::size_t k = 0; k < count; ++k) {
      scores[k] += each[k].alphabets != 0 ? 1 : 2 * each[k].plausibility;
      for (std::size_t i = 0; i < std::size(kLatinAlphabets); ++i) latinWords[k][i] += each[k].alphabets >> i & 1;
    }
  });
  for (std::size_t k = 0; k < count; ++k)
    scores[k] += *std::max_element(std::begin(latinWords[k]), std::end(latinWords[k]));
  std::size_t best = 0;
  for (std::size_t k = 1; k < count; ++k)
    if (best == 0 || scores[k] > scores[best]) best = k;
  // Text that reads as words in the user's code page stays in it: another
  // must read better by two at least, a word more that is one in it.
  return count > 1 && scores[best] >= scores[0] + 2 ? candidates[best] : user;
}
