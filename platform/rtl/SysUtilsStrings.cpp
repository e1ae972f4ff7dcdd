// String routines. The case and collation tables cover the Latin letters of
// Latin-1 and Latin Extended-A, which include every letter of the Windows-1252
// code page; the 8-bit case mapping maps other characters as themselves. The
// collation orders any other character as the Unicode collation orders it
// (ICU's root order: "е", "ё", "є", "ж"; "г" and "ґ" alike but for the
// accent), its case coming after that, as a Latin letter's does: "Ж", "ж",
// "Жанна", "жук", "Жуков". Without ICU, and in the older order that indexes
// of older files keep, such a character weighs as its Unicode case fold
// (UnicodeCase.h).
#include "platform/rtl/SysUtilsStrings.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/CollationOrder.h"
#include "platform/rtl/LanguageCollation.h"
#include "platform/rtl/SharedLibrary.h"
#include "platform/rtl/UnicodeCase.h"

namespace {

// Latin Extended-A (U+0100..U+017F): the base letter of each character, '*'
// for the ligatures that expand to two letters (IJ, OE).
constexpr char kExtendedABase[] =
    "aaaaaa" "cccccccc" "dddd" "eeeeeeeeee" "gggggggg" "hhhh" "iiiiiiiiii" "**" "jj" "kkk" "llllllllll"
    "nnnnnnnnn" "oooooo" "**" "rrrrrr" "ssssssss" "tttttt" "uuuuuuuuuuuu" "ww" "yyy" "zzzzzz" "s";
static_assert(sizeof kExtendedABase - 1 == 0x80);

// Latin-1 letters U+00C0..U+00FF: base letters, '*' for expansions, ' ' for
// the two signs (multiplication and division) among them.
constexpr char kLatin1Base[] =
    "aaaaaa*ceeeeiiii" "dnooooo ouuuuy**" "aaaaaa*ceeeeiiii" "dnooooo ouuuuy*y";
static_assert(sizeof kLatin1Base - 1 == 0x40);

bool IsExtendedAUpper(Char c) {
  if (c >= 0x100 && c <= 0x137) return c != 0x131 && (c % 2 == 0);
  if (c >= 0x139 && c <= 0x148) return c % 2 == 1;
  if (c >= 0x14A && c <= 0x177) return c % 2 == 0;
  if (c >= 0x179 && c <= 0x17E) return c % 2 == 1;
  return c == 0x178;
}

bool HasExtendedACase(Char c) {
  return c >= 0x100 && c <= 0x17E && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// One collation element: primary (letter or symbol), secondary (accent),
// tertiary (case).
struct TCollationKey {
  int primary;
  int secondary;
  int tertiary;
};

constexpr int kSymbolWeight = 0x100;
constexpr int kDigitWeight = 0x20000;
constexpr int kLetterWeight = 0x30000;
constexpr int kOtherWeight = 0x40000;

// The units the tables do not weigh: C1 controls, and everything from U+0180 on.
bool IsOtherUnit(unsigned c) { return (c >= 0x80 && c < 0xA0) || c >= 0x180; }

// (ICU's header renames each function to its versioned name, which the text
// of the name takes.)
#define ORV_COLLATION_TEXT(x) ORV_COLLATION_TEXT_(x)
#define ORV_COLLATION_TEXT_(x) #x

// The Unicode collation's order of the units beyond the tables: per unit its
// primary rank (letters alike but for accent and case share one) and its
// secondary rank among those; per primary rank its units. ICU is loaded by
// the first question, as for the case folding; without it the ranks are empty.
// Every alphabet and syllabary (Hangul, Yi and the full-width forms among
// them) is ranked by ICU; the ideographs, which it orders by code point after
// every script, follow them in that order, then the surrogate halves and the
// private units: so the table is made in a few milliseconds.

struct TOtherOrder {
  std::vector<std::uint32_t> Primary;
  std::vector<std::uint16_t> Secondary;
  std::vector<std::vector<Char>> ByPrimary;
};

// The collation calls of ICU's library, loaded once at the first question;
// not ok without it.
struct TIcuCollation {
  UCollator* (*open)(const char*, UErrorCode*) = nullptr;
  void (*close)(UCollator*) = nullptr;
  void (*strength)(UCollator*, UCollationStrength) = nullptr;
  int32_t (*sortKey)(const UCollator*, const UChar*, int32_t, uint8_t*, int32_t) = nullptr;
  UCollationResult (*compare)(const UCollator*, const UChar*, int32_t, const UChar*, int32_t) = nullptr;
};

const orv::TBoundLibrary<TIcuCollation>& IcuCollation() {
  static const auto icu = orv::OpenBoundLibrary<TIcuCollation>(
      "libicui18n.so." ORV_COLLATION_TEXT(U_ICU_VERSION_MAJOR_NUM), [](TIcuCollation& c, auto bind) {
        bind(c.open, ORV_COLLATION_TEXT(ucol_open));
        bind(c.close, ORV_COLLATION_TEXT(ucol_close));
        bind(c.strength, ORV_COLLATION_TEXT(ucol_setStrength));
        bind(c.sortKey, ORV_COLLATION_TEXT(ucol_getSortKey));
        bind(c.compare, ORV_COLLATION_TEXT(ucol_strcoll));
      });
  return icu;
}

const TOtherOrder& OtherOrder() {
  static const TOtherOrder order = [] {
    TOtherOrder o;
    const auto& icu = IcuCollation();
    if (!icu.ok) return o;
    const auto open = icu.api.open;
    const auto close = icu.api.close;
    const auto strength = icu.api.strength;
    const auto sortKey = icu.api.sortKey;
    UErrorCode status = U_ZERO_ERROR;
    UCollator* root = open("", &status);
    if (U_FAILURE(status) || !root) return o;
    // The ideographs (the units ICU weighs by code point), the surrogate halves and the private units.
    const auto byCodePoint = [](unsigned c) {
      return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xD800 && c <= 0xFAFF);
    };
    std::vector<Char> units;
    for (unsigned c = 0x80; c <= 0xFFFF; ++c)
      if (IsOtherUnit(c) && !byCodePoint(c)) units.push_back(static_cast<Char>(c));
    // One key of two levels each: the primary weights end at the level separator (byte 1).
    std::vector<std::string> primary(0x10000), secondary(0x10000);
    strength(root, UCOL_SECONDARY);
    for (Char c : units) {
      const UChar unit = c;
      uint8_t buffer[64];
      const int32_t n = sortKey(root, &unit, 1, buffer, sizeof buffer);
      secondary[c].assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(std::clamp(n, 0, 64)));
      primary[c] = secondary[c].substr(0, secondary[c].find('\x01'));
    }
    close(root);
    std::stable_sort(units.begin(), units.end(), [&](Char a, Char b) {
      if (primary[a] != primary[b]) return primary[a] < primary[b];
      return secondary[a] < secondary[b];
    });
    o.Primary.assign(0x10000, 0);
    o.Secondary.assign(0x10000, 0);
    for (std::size_t i = 0; i < units.size(); ++i) {
      const Char c = units[i];
      if (i == 0 || primary[c] != primary[units[i - 1]]) {
        o.ByPrimary.emplace_back();
      } else {
        o.Secondary[c] = static_cast<std::uint16_t>(o.Secondary[units[i - 1]] + (secondary[c] != secondary[units[i - 1]]));
      }
      o.Primary[c] = static_cast<std::uint32_t>(o.ByPrimary.size() - 1);
      o.ByPrimary.back().push_back(c);
    }
    for (unsigned c = 0x3400; c <= 0xFFFF; ++c) {
      if (!byCodePoint(c)) continue;
      o.Primary[c] = static_cast<std::uint32_t>(o.ByPrimary.size());
      o.ByPrimary.push_back({static_cast<Char>(c)});
    }
    return o;
  }();
  return order;
}

// The language of collation the locale variables name (LC_ALL, else
// LC_COLLATE, else LANG) as ICU knows it: "pl_PL" of "pl_PL.UTF-8@euro"; the
// root order's "" for "C", "POSIX" and none.
std::string CollationLanguage() {
  for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string locale(value);
    locale = locale.substr(0, locale.find_first_of(".@"));
    return locale == "C" || locale == "POSIX" ? std::string() : locale;
  }
  return std::string();
}

// ICU's collator of a language, opened once per language and kept; nullptr
// without ICU. A collator compares in several threads at once.
const UCollator* LanguageCollator(const std::string& language) {
  const auto& icu = IcuCollation();
  if (!icu.ok) return nullptr;
  static std::mutex lock;
  // Kept until the process ends, never destroyed: a collator may be asked
  // for while other static objects go away.
  static auto* const collators = new std::map<std::string, UCollator*>;
  const std::lock_guard<std::mutex> guard(lock);
  const auto found = collators->find(language);
  if (found != collators->end()) return found->second;
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = icu.api.open(language.c_str(), &status);
  if (U_FAILURE(status)) {
    if (collator) icu.api.close(collator);
    collator = nullptr;
  } else {
    icu.api.strength(collator, UCOL_TERTIARY);
  }
  return (*collators)[language] = collator;
}

// A character beyond the tables folded; one that folds into them (the Kelvin
// sign to "k") stays itself, as the tables give their letters their own weights.
Char OtherFold(Char c) {
  const Char folded = FoldChar(c);
  return folded < 0x180 ? c : folded;
}

void AppendKeys(Char c, std::vector<TCollationKey>& keys, bool byCodePoint) {
  const bool upper = AnsiLowerChar(c) != c;
  const int tertiary = upper ? 1 : 0;
  auto letter = [&](char base, int accent) {
    keys.push_back({kLetterWeight + (base - 'a'), accent, tertiary});
  };
  auto expand = [&](const char* bases) {
    for (const char* b = bases; *b; ++b) letter(*b, 0);
    keys.back().secondary = 1;  // sorts after the plain letters it expands to
  };
  const Char lower = AnsiLowerChar(c);
  if (lower >= u'a' && lower <= u'z') {
    letter(static_cast<char>(lower), 0);
  } else if (c >= u'0' && c <= u'9') {
    keys.push_back({kDigitWeight + (c - u'0'), 0, 0});
  } else if (c >= 0xC0 && c <= 0xFF && kLatin1Base[c - 0xC0] != ' ') {
    const char base = kLatin1Base[c - 0xC0];
    if (base != '*') {
      letter(base, lower);
    } else if (lower == 0xE6) {
      expand("ae");
    } else if (c == 0xDF) {
      expand("ss");
    } else {
      expand("th");  // thorn
    }
  } else if (c >= 0x100 && c <= 0x17F) {
    const char base = kExtendedABase[c - 0x100];
    if (base != '*')
      letter(base, lower);
    else
      expand(lower == 0x133 ? "ij" : "oe");
  } else if (c < 0x80 || (c >= 0xA0 && c < 0xC0) || c == 0xD7 || c == 0xF7) {
    keys.push_back({kSymbolWeight + c, 0, 0});
  } else {
    // Any other character weighs as the Unicode collation has it (in the
    // older order, as its folded form); its case comes last.
    const Char folded = OtherFold(c);
    const TOtherOrder& order = OtherOrder();
    if (!byCodePoint && !order.Primary.empty())
      keys.push_back({kOtherWeight + static_cast<int>(order.Primary[c]), order.Secondary[c], folded != c ? 1 : 0});
    else
      keys.push_back({kOtherWeight + folded, 0, folded != c ? 1 : 0});
  }
}

// The form in which texts equal but for case compare last, as the collation
// folds case: the 8-bit mapping's lower case within its tables, the Unicode
// case fold beyond them.
Char CollationFold(Char c) { return c < 0x180 ? AnsiLowerChar(c) : OtherFold(c); }

String MapChars(const String& s, Char (*map)(Char));

bool IsIgnorable(Char c) { return c == u'-' || c == u'\''; }

void CollationKeys(const String& s, std::vector<TCollationKey>& keys, bool byCodePoint = false) {
  keys.clear();
  for (Char c : s)
    if (!IsIgnorable(c)) AppendKeys(c, keys, byCodePoint);
}

int CompareLevel(const std::vector<TCollationKey>& a, const std::vector<TCollationKey>& b,
                 int TCollationKey::*level) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i].*level != b[i].*level) return a[i].*level < b[i].*level ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int Collate(const String& a, const String& b, bool caseSensitive, bool byCodePoint = false) {
  // Sorting compares often; the key buffers are reused per thread.
  thread_local std::vector<TCollationKey> ka, kb;
  CollationKeys(a, ka, byCodePoint);
  CollationKeys(b, kb, byCodePoint);
  if (int r = CompareLevel(ka, kb, &TCollationKey::primary)) return r;
  if (int r = CompareLevel(ka, kb, &TCollationKey::secondary)) return r;
  if (caseSensitive) {
    if (int r = CompareLevel(ka, kb, &TCollationKey::tertiary)) return r;
    return Sign(CompareStr(a, b));
  }
  // Equal but for case and ignorable characters: the ignorable ones decide.
  return Sign(CompareStr(MapChars(a, CollationFold), MapChars(b, CollationFold)));
}

String MapChars(const String& s, Char (*map)(Char)) {
  String out(s);
  for (Char& c : out) c = map(c);
  return out;
}

Char AsciiUpper(Char c) { return (c >= u'a' && c <= u'z') ? static_cast<Char>(c - 32) : c; }
Char AsciiLower(Char c) { return (c >= u'A' && c <= u'Z') ? static_cast<Char>(c + 32) : c; }

}  // namespace

Char AnsiUpperChar(Char c) {
  if (c < 0x80) return AsciiUpper(c);
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<Char>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (HasExtendedACase(c) && !IsExtendedAUpper(c)) return static_cast<Char>(c - 1);
  return c;
}

Char AnsiLowerChar(Char c) {
  if (c < 0x80) return AsciiLower(c);
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<Char>(c + 0x20);
  if (c == 0x178) return 0xFF;
  if (HasExtendedACase(c) && IsExtendedAUpper(c)) return static_cast<Char>(c + 1);
  return c;
}

String UpperCase(const String& s) { return MapChars(s, AsciiUpper); }
String LowerCase(const String& s) { return MapChars(s, AsciiLower); }
String AnsiUpperCase(const String& s) { return MapChars(s, AnsiUpperChar); }
String AnsiLowerCase(const String& s) { return MapChars(s, AnsiLowerChar); }

int CompareStr(const String& a, const String& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

int CompareText(const String& a, const String& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const Char x = AsciiUpper(a[i]);
    const Char y = AsciiUpper(b[i]);
    if (x != y) return static_cast<int>(x) - static_cast<int>(y);
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameStr(const String& a, const String& b) { return a == b; }
bool SameText(const String& a, const String& b) { return a.size() == b.size() && CompareText(a, b) == 0; }

std::string AnsiCollationKey(const String& s, bool caseSensitive) {
  std::string key;
  AppendAnsiCollationKey(key, s, caseSensitive);
  return key;
}

void AppendAnsiCollationKey(std::string& key, const String& s, bool caseSensitive) {
  // The levels one after another, each ended by a mark below all of its
  // weights, so that a shorter level sorts first as in CompareLevel; the
  // texts' own units decide last.
  thread_local std::vector<TCollationKey> keys;
  CollationKeys(s, keys);
  for (const TCollationKey& k : keys) {
    key += static_cast<char>(k.primary >> 16);
    key += static_cast<char>(k.primary >> 8);
    key += static_cast<char>(k.primary);
  }
  key.append(3, '\0');
  for (const TCollationKey& k : keys) {
    key += static_cast<char>((k.secondary + 1) >> 8);
    key += static_cast<char>(k.secondary + 1);
  }
  key.append(2, '\0');
  if (caseSensitive) {
    for (const TCollationKey& k : keys) key += static_cast<char>(k.tertiary + 1);
    key += '\0';
  }
  for (Char c : s) {
    const Char unit = caseSensitive ? c : CollationFold(c);
    key += static_cast<char>(unit >> 8);
    key += static_cast<char>(unit);
  }
}

namespace {

// The characters whose collation keys begin with `weights[at..]` (all of
// their primary weights that fall within `weights`), each with how many of
// the weights it takes; false when a weight has no character of its own
// (half of a surrogate pair).
// The characters of the basic plane beyond the collation's tables that fold
// to `folded`, other than itself.
const std::vector<Char>& FoldedFrom(Char folded) {
  static const std::vector<std::vector<Char>> table = [] {
    std::vector<std::vector<Char>> t(0x10000);
    for (char32_t c = 0x180; c <= 0xFFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const Char f = FoldChar(static_cast<Char>(c));
      if (f != c && f >= 0x180) t[f].push_back(static_cast<Char>(c));
    }
    return t;
  }();
  return table[folded];
}

bool CharsForWeights(const std::vector<int>& weights, std::size_t at,
                     std::vector<std::pair<Char, std::size_t>>& chars) {
  // The characters with more than one form: those of Latin-1 and Latin
  // Extended-A, and ASCII; any other character is its own weight.
  static const std::vector<std::vector<int>> table = [] {
    std::vector<std::vector<int>> t(0x180);
    std::vector<TCollationKey> keys;
    for (Char c = 0; c < 0x180; ++c) {
      if (IsIgnorable(c)) continue;
      keys.clear();
      AppendKeys(c, keys, false);
      for (const TCollationKey& k : keys) t[c].push_back(k.primary);
    }
    return t;
  }();
  chars.clear();
  for (Char c = 0; c < 0x180; ++c) {
    const std::vector<int>& w = table[c];
    if (w.empty()) continue;
    std::size_t n = 0;
    while (n < w.size() && at + n < weights.size() && w[n] == weights[at + n]) ++n;
    if (n == w.size() || at + n == weights.size()) chars.emplace_back(c, n);
  }
  const int w = weights[at];
  if (const TOtherOrder& order = OtherOrder(); !order.Primary.empty()) {
    // Every character of the weight: its case and accent forms ("е", "Ё" ...).
    if (w >= kOtherWeight && static_cast<std::size_t>(w - kOtherWeight) < order.ByPrimary.size()) {
      for (const Char c : order.ByPrimary[static_cast<std::size_t>(w - kOtherWeight)]) {
        if (c >= 0xD800 && c <= 0xDFFF) return false;
        if (c >= 0x180) chars.emplace_back(c, 1);
      }
    }
  } else if (w >= kOtherWeight + 0x180 && w <= kOtherWeight + 0xFFFF) {
    const Char c = static_cast<Char>(w - kOtherWeight);
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    // The character and every other one that folds to it ("Σ", "ς" to "σ").
    chars.emplace_back(c, 1);
    for (const Char other : FoldedFrom(c)) chars.emplace_back(other, 1);
  }
  return true;
}

}  // namespace

std::vector<String> AnsiCollationPrefixes(const String& low, const String& high, std::size_t limit) {
  // Texts between the bounds share the leading primary weights the bounds share.
  std::vector<TCollationKey> a, b;
  CollationKeys(low, a);
  CollationKeys(high, b);
  std::vector<int> weights;
  for (std::size_t i = 0; i < a.size() && i < b.size() && a[i].primary == b[i].primary; ++i)
    weights.push_back(a[i].primary);
  if (weights.empty()) return {};
  // Prefixes grow a character at a time, in every form that gives the next
  // weights. Where an ignorable character comes in, anything may follow it:
  // its prefix is taken whole.
  struct TPartial {
    String Prefix;
    std::size_t Matched;
  };
  std::vector<TPartial> partial{{String(), 0}};
  std::vector<String> prefixes;
  std::vector<std::pair<Char, std::size_t>> chars;
  while (!partial.empty()) {
    std::vector<TPartial> longer;
    std::vector<String> found;
    bool expressible = true;
    for (const TPartial& p : partial) {
      found.push_back(p.Prefix + u"'");
      found.push_back(p.Prefix + u"-");
      if (!CharsForWeights(weights, p.Matched, chars)) {
        expressible = false;
        break;
      }
      for (const auto& [c, n] : chars) {
        if (p.Matched + n == weights.size())
          found.push_back(p.Prefix + c);
        else
          longer.push_back({p.Prefix + c, p.Matched + n});
      }
    }
    if (!expressible || prefixes.size() + found.size() + longer.size() > limit) {
      // The prefixes so far, each read whole.
      for (const TPartial& p : partial) {
        if (p.Prefix.empty()) return {};
        prefixes.push_back(p.Prefix);
      }
      break;
    }
    prefixes.insert(prefixes.end(), found.begin(), found.end());
    partial = std::move(longer);
  }
  return prefixes;
}

int AnsiCompareStr(const String& a, const String& b) { return Collate(a, b, true); }
int LanguageCompareStr(const String& a, const String& b) {
  const UCollator* collator = LanguageCollator(CollationLanguage());
  if (!collator) return AnsiCompareStr(a, b);
  const UCollationResult r = IcuCollation().api.compare(collator, reinterpret_cast<const UChar*>(a.data()),
                                                     static_cast<int32_t>(a.size()), reinterpret_cast<const UChar*>(b.data()),
                                                     static_cast<int32_t>(b.size()));
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}
int AnsiCompareText(const String& a, const String& b) { return Collate(a, b, false); }
int AnsiCompareStrByCodePoint(const String& a, const String& b) { return Collate(a, b, true, true); }
int AnsiCompareTextByCodePoint(const String& a, const String& b) { return Collate(a, b, false, true); }
bool AnsiSameStr(const String& a, const String& b) { return a == b; }
bool AnsiSameText(const String& a, const String& b) {
  return a.size() == b.size() && AnsiUpperCase(a) == AnsiUpperCase(b);
}

int Pos(const String& sub, const String& s) { return PosEx(sub, s, 1); }

int PosEx(const String& sub, const String& s, int offset) {
  if (sub.empty() || offset < 1 || offset > static_cast<int>(s.size())) return 0;
  const size_t found = s.find(sub, static_cast<size_t>(offset - 1));
  return found == String::npos ? 0 : static_cast<int>(found) + 1;
}

String Copy(const String& s, int index, int count) {
  if (index < 1) index = 1;
  const int length = static_cast<int>(s.size());
  if (count <= 0 || index > length) return String();
  return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(std::min(count, length - index + 1)));
}

void Delete(String& s, int index, int count) {
  const int length = static_cast<int>(s.size());
  if (index < 1 || index > length || count <= 0) return;
  s.erase(static_cast<size_t>(index - 1), static_cast<size_t>(std::min(count, length - index + 1)));
}

void Insert(const String& sub, String& s, int index) {
  index = std::clamp(index, 1, static_cast<int>(s.size()) + 1);
  s.insert(static_cast<size_t>(index - 1), sub);
}

int LastDelimiter(const String& delimiters, const String& s) {
  const size_t found = s.find_last_of(delimiters);
  return found == String::npos ? 0 : static_cast<int>(found) + 1;
}

String TrimLeft(const String& s) {
  size_t i = 0;
  while (i < s.size() && s[i] <= u' ') ++i;
  return s.substr(i);
}

String TrimRight(const String& s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] <= u' ') --n;
  return s.substr(0, n);
}

String Trim(const String& s) { return TrimLeft(TrimRight(s)); }

String StringReplace(const String& s, const String& oldPattern, const String& newPattern, TReplaceFlags flags) {
  if (oldPattern.empty()) return s;
  const bool ignoreCase = flags & rfIgnoreCase;
  const String haystack = ignoreCase ? AnsiUpperCase(s) : s;
  const String needle = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
  String out;
  size_t from = 0;
  for (;;) {
    const size_t found = haystack.find(needle, from);
    if (found == String::npos) break;
    out.append(s, from, found - from);
    out += newPattern;
    from = found + needle.size();
    if (!(flags & rfReplaceAll)) break;
  }
  out.append(s, from, String::npos);
  return out;
}

String QuotedStr(const String& s) { return AnsiQuotedStr(s, u'\''); }

String AnsiQuotedStr(const String& s, Char quote) {
  String out(1, quote);
  for (Char c : s) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

String AnsiDequotedStr(const String& s, Char quote) {
  if (s.empty() || s[0] != quote) return s;
  String out;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] != quote) {
      out += s[i];
    } else if (i + 1 < s.size() && s[i + 1] == quote) {
      out += quote;
      ++i;
    } else {
      return out;  // text after the closing quote is ignored
    }
  }
  return s;  // no closing quote
}

String StringOfChar(Char c, int count) { return count > 0 ? String(static_cast<size_t>(count), c) : String(); }
