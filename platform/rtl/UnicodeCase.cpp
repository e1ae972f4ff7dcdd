// Unicode case folding through ICU. ICU is loaded by the first question
// rather than linked, as the KLX character classes do: linked, its loading
// cost every start of the program memory that most runs never use. Without
// ICU installed, the 8-bit case mapping folds what it knows.
#include "platform/rtl/UnicodeCase.h"

#include <dlfcn.h>
#include <unicode/uchar.h>

#include "platform/rtl/SysUtilsStrings.h"

namespace {

// (ICU's header renames each function to its versioned name, which the text
// of the name takes.)
#define ORV_FOLD_TEXT(x) ORV_FOLD_TEXT_(x)
#define ORV_FOLD_TEXT_(x) #x

struct TIcuCase {
  UChar32 (*Fold)(UChar32, uint32_t) = nullptr;
  UChar32 (*Upper)(UChar32) = nullptr;
  UChar32 (*Lower)(UChar32) = nullptr;
};

const TIcuCase& IcuCase() {
  static const TIcuCase icu = [] {
    TIcuCase c;
    void* library = dlopen("libicuuc.so." ORV_FOLD_TEXT(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
    if (!library) return c;
    c.Fold = reinterpret_cast<decltype(c.Fold)>(dlsym(library, ORV_FOLD_TEXT(u_foldCase)));
    c.Upper = reinterpret_cast<decltype(c.Upper)>(dlsym(library, ORV_FOLD_TEXT(u_toupper)));
    c.Lower = reinterpret_cast<decltype(c.Lower)>(dlsym(library, ORV_FOLD_TEXT(u_tolower)));
    if (!c.Fold || !c.Upper || !c.Lower) c = TIcuCase{};
    return c;
  }();
  return icu;
}

bool IsHighSurrogate(Char c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(Char c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The characters below this one are all mapped by the 8-bit case mapping
// where they have case.
constexpr char32_t kBeyondLatinCase = 0x17F;

}  // namespace

char32_t FoldCodePoint(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
  const TIcuCase& icu = IcuCase();
  if (!icu.Fold) return c <= 0xFFFF ? AnsiLowerChar(static_cast<Char>(c)) : c;
  const char32_t folded = static_cast<char32_t>(icu.Fold(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
  // One UTF-16 unit stays one unit and a pair stays a pair, so that positions hold.
  return (c > 0xFFFF) == (folded > 0xFFFF) ? folded : c;
}

Char FoldChar(Char c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<Char>(c + 32) : c;
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return c;
  return static_cast<Char>(FoldCodePoint(c));
}

void FoldCaseInPlace(String& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const Char c = s[i];
    if (c < 0x80) {
      if (c >= u'A' && c <= u'Z') s[i] = static_cast<Char>(c + 32);
    } else if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      const char32_t folded = FoldCodePoint(cp) - 0x10000;
      s[i] = static_cast<Char>(0xD800 + (folded >> 10));
      s[i + 1] = static_cast<Char>(0xDC00 + (folded & 0x3FF));
      ++i;
    } else if (!IsHighSurrogate(c) && !IsLowSurrogate(c)) {
      s[i] = static_cast<Char>(FoldCodePoint(c));
    }
  }
}

String FoldCase(const String& s) {
  String folded = s;
  FoldCaseInPlace(folded);
  return folded;
}

namespace {
String MapCodePoints(const String& s, bool upper) {
  const TIcuCase& icu = IcuCase();
  String out = s;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Char c = out[i];
    if (!icu.Upper) {
      out[i] = upper ? AnsiUpperChar(c) : AnsiLowerChar(c);
      continue;
    }
    char32_t cp = c;
    const bool pair = IsHighSurrogate(c) && i + 1 < out.size() && IsLowSurrogate(out[i + 1]);
    if (pair) cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (out[i + 1] - 0xDC00);
    else if (IsHighSurrogate(c) || IsLowSurrogate(c)) continue;
    const auto mapped = static_cast<char32_t>(upper ? icu.Upper(static_cast<UChar32>(cp)) : icu.Lower(static_cast<UChar32>(cp)));
    if ((mapped > 0xFFFF) != pair) continue;  // one unit stays one unit, a pair a pair
    if (pair) {
      out[i] = static_cast<Char>(0xD800 + ((mapped - 0x10000) >> 10));
      out[i + 1] = static_cast<Char>(0xDC00 + ((mapped - 0x10000) & 0x3FF));
      ++i;
    } else {
      out[i] = static_cast<Char>(mapped);
    }
  }
  return out;
}
}  // namespace

String UnicodeUpperCase(const String& s) { return MapCodePoints(s, true); }
String UnicodeLowerCase(const String& s) { return MapCodePoints(s, false); }

bool SameFolded(const String& a, const String& b) { return a.size() == b.size() && FoldCase(a) == FoldCase(b); }

bool StartsWithFolded(const String& text, const String& prefix) {
  if (text.size() < prefix.size()) return false;
  return FoldCase(text.substr(0, prefix.size())) == FoldCase(prefix);
}

bool HasCaseBeyondLatin(char32_t c) {
  if (c < kBeyondLatinCase) return false;
  const TIcuCase& icu = IcuCase();
  if (!icu.Fold) return false;
  const UChar32 u = static_cast<UChar32>(c);
  return icu.Fold(u, U_FOLD_CASE_DEFAULT) != u || icu.Upper(u) != u || icu.Lower(u) != u;
}
