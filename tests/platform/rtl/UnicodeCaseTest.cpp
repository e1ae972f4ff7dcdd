// Case folding over every script: Polish, German, Cyrillic, Greek, letters
// outside the basic plane, and texts whose folded form would change length.
#include "platform/rtl/UnicodeCase.h"

#include <gtest/gtest.h>

#include "platform/rtl/SysUtilsConvert.h"

namespace {

TEST(UnicodeCase, FoldsTheLettersOfEveryScript) {
  struct TCase {
    const char* text;
    const char* folded;
  } const cases[] = {
      {"ŁÓDŹ Żółć", "łódź żółć"},
      {"МОСКВА Жуков", "москва жуков"},
      {"ΣΊΣΥΦΟΣ σίσυφος", "σίσυφοσ σίσυφοσ"},  // final sigma folds with sigma
      {"Straße STRASSE ẞ", "straße strasse ß"},  // one letter for one: ß stays, the capital folds to it
      {"ÄÖÜ ÉÑ Ÿ", "äöü éñ ÿ"},
      {"𐐀𐐁 Deseret", "𐐨𐐩 deseret"},
      {"😀 日本 ½ 123", "😀 日本 ½ 123"},
      {"İ", "İ"},  // its full folding needs two characters: it keeps its own
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const String text = Utf8ToString(c.text);
    EXPECT_EQ(StringToUtf8(FoldCase(text)), c.folded);
    EXPECT_EQ(FoldCase(text).size(), text.size()) << "positions hold";
  }
}

TEST(UnicodeCase, ComparesAndTestsPrefixesFolded) {
  struct TCase {
    const char* text;
    const char* other;
    bool same;
    bool prefix;
  } const cases[] = {
      {"Łódź", "łódź", true, true},     {"Москва", "мос", false, true}, {"Москва", "МОСКВА", true, true},
      {"Straße", "Straß", false, true}, {"Straße", "Strass", false, false},
      {"😀 Lachmann", "😀 l", false, true}, {"abc", "abcd", false, false}, {"", "", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.other);
    EXPECT_EQ(SameFolded(Utf8ToString(c.text), Utf8ToString(c.other)), c.same);
    EXPECT_EQ(StartsWithFolded(Utf8ToString(c.text), Utf8ToString(c.other)), c.prefix);
  }
}

TEST(UnicodeCase, TellsLettersWhoseCaseTheLatinMappingMisses) {
  struct TCase {
    char32_t c;
    bool beyond;
  } const cases[] = {{U'a', false}, {U'Ä', false}, {U'ł', false}, {U'Ż', false}, {U'ж', true},
                     {U'Ж', true},  {U'Ω', true},  {U'1', false}, {U'日', false}, {U'😀', false}};
  for (const TCase& c : cases) EXPECT_EQ(HasCaseBeyondLatin(c.c), c.beyond) << static_cast<unsigned>(c.c);
}

}  // namespace
