// Case mapping, comparison, 1-based editing, trimming, replacing and quoting.
#include "platform/rtl/CollationOrder.h"
#include "platform/rtl/SysUtilsStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Checks the string routines in groups: case mapping, comparison, editing and quoting. The plain
// case functions fold ASCII letters alone, while the Ansi ones also handle umlauts, accents and
// other scripts. The collation tests hold several functions to one order: AnsiCompareStr and
// AnsiCompareText define it, AnsiCollationKey must sort the same way by plain comparison, and
// AnsiCollationPrefixes must cover the samples between two bounds. The editing functions count
// positions from 1, and the searches return 0 for "not found".
TEST(CaseMapping, AsciiAndLatinLetters) {
  EXPECT_EQ(UpperCase(S("abc äöü")), S("ABC äöü"));
  EXPECT_EQ(LowerCase(S("ABC ÄÖÜ")), S("abc ÄÖÜ"));
  // "ß" stays as it is, since the mapping goes from one character to one character and never
  // changes the length. "ÿ" becomes "Ÿ", which lies outside Latin-1.
  EXPECT_EQ(AnsiUpperCase(S("straße äöü éñ šœž ÿ ł")), S("STRAßE ÄÖÜ ÉÑ ŠŒŽ Ÿ Ł"));
  EXPECT_EQ(AnsiLowerCase(S("STRASSE ÄÖÜ ÉÑ ŠŒŽ Ÿ Ł")), S("strasse äöü éñ šœž ÿ ł"));
  // Signs among the Latin-1 letters and characters outside the tables stay.
  EXPECT_EQ(AnsiUpperCase(S("÷×µ€😀")), S("÷×µ€😀"));
}

TEST(Comparison, OrdinalAndAsciiCaseInsensitive) {
  // Ordinal order goes by code unit, "A" (65) before "a" (97); the linguistic order below has it
  // the other way round.
  EXPECT_LT(CompareStr(u"A", u"a"), 0);
  EXPECT_GT(CompareStr(u"ab", u"a"), 0);
  EXPECT_EQ(CompareText(u"ABC", u"abc"), 0);
  EXPECT_NE(CompareText(S("Ä"), S("ä")), 0);  // only ASCII letters fold
  EXPECT_TRUE(SameText(u"Hallo", u"HALLO"));
  EXPECT_FALSE(SameText(u"Hallo", u"Hall"));
  EXPECT_FALSE(AnsiSameText(S("Größe"), S("GRÖSSE")));  // "ß" has no single upper-case letter
  EXPECT_TRUE(AnsiSameText(S("Äpfel"), S("äPFEL")));
}

TEST(Comparison, LinguisticOrderSortsLikeTheUserLocale) {
  std::vector<String> words = {S("Zebra"), S("apfel"), S("Äpfel"), S("10"), S("Apfel"), S("_x"), S("ärger"),
                               S("Co-op"), S("coop"), S("b")};
  // Letters decide first, and accents and case only break ties: "Äpfel" follows "Apfel" but still
  // precedes "ärger". The hyphen is passed over at first too, so "Co-op" lands right behind
  // "coop".
  std::sort(words.begin(), words.end(), [](const String& a, const String& b) { return AnsiCompareStr(a, b) < 0; });
  const std::vector<String> expected = {S("_x"),    S("10"),  S("apfel"), S("Apfel"), S("Äpfel"),
                                        S("ärger"), S("b"),   S("coop"),  S("Co-op"), S("Zebra")};
  EXPECT_EQ(words, expected);

  EXPECT_EQ(AnsiCompareText(u"apfel", u"APFEL"), 0);
  EXPECT_LT(AnsiCompareText(S("Apfel"), S("Äpfel")), 0);
  EXPECT_LT(AnsiCompareText(S("Äpfel"), S("Birne")), 0);
  EXPECT_LT(AnsiCompareText(S("Strasse"), S("Straße")), 0);
  // "ß" counts as "ss" at first, so "e" against "f" in the last place decides here before the "ß"
  // matters.
  EXPECT_LT(AnsiCompareText(S("Straße"), S("Strassf")), 0);
  EXPECT_LT(AnsiCompareStr(u"a", u"A"), 0);
  EXPECT_GT(AnsiCompareText(u"b", u"A"), 0);

  // Letters beyond the Latin tables sort as the Unicode collation sorts them, lower case first, as Latin ones do:
  // "ё" with "е", "ґ" with "г", "є" after "е", "і" after "и".
  std::vector<String> cyrillic = {S("яблоко"), S("Ёлка"), S("ель"), S("єнот"), S("жук"), S("ґанок"), S("гора"),
                                  S("ігла"), S("игла"), S("ёлка")};
  // As "ё" ranks with "е" at first, "ёлка" and "ель" are decided by their third letters, "к"
  // before "ь". In the same way "ґанок" precedes "гора" by its second letter.
  std::sort(cyrillic.begin(), cyrillic.end(), [](const String& a, const String& b) { return AnsiCompareStr(a, b) < 0; });
  EXPECT_EQ(cyrillic, (std::vector<String>{S("ґанок"), S("гора"), S("ёлка"), S("Ёлка"), S("ель"), S("єнот"), S("жук"),
                                           S("игла"), S("ігла"), S("яблоко")}));
  // Scripts in the Unicode collation's order: Hangul before the kana, Bopomofo and Yi, the ideographs last.
  std::vector<String> scripts = {S("中文"), S("ꀀ"), S("ㄅ"), S("にほん"), S("カナ"), S("한글"), S("абв"), S("zebra")};
  std::sort(scripts.begin(), scripts.end(), [](const String& a, const String& b) { return AnsiCompareStr(a, b) < 0; });
  EXPECT_EQ(scripts, (std::vector<String>{S("zebra"), S("абв"), S("한글"), S("カナ"), S("にほん"), S("ㄅ"), S("ꀀ"),
                                          S("中文")}));
  // The older order, which indexes of older files keep: by the case fold's code point.
  EXPECT_GT(AnsiCompareTextByCodePoint(S("ёлка"), S("яблоко")), 0);
  // Both fold to the same letters, so the tie goes to lower case here as well.
  EXPECT_LT(AnsiCompareStrByCodePoint(S("ёлка"), S("Ёлка")), 0);
  std::vector<String> other = {S("жук"), S("Жуков"), S("ж"), S("Жанна"), S("Ж"), S("Σοφία"), S("σοφός"), S("ΣΟΦΌΣ")};
  // "Σοφία" comes before "σοφός" despite its capital, since "ί" against "ό" outweighs case;
  // "σοφός" and "ΣΟΦΌΣ" differ in case alone.
  std::sort(other.begin(), other.end(), [](const String& a, const String& b) { return AnsiCompareStr(a, b) < 0; });
  EXPECT_EQ(other, (std::vector<String>{S("Σοφία"), S("σοφός"), S("ΣΟΦΌΣ"), S("ж"), S("Ж"), S("Жанна"), S("жук"),
                                        S("Жуков")}));
  EXPECT_EQ(AnsiCompareText(S("ЖУКОВ"), S("жуков")), 0);
  EXPECT_EQ(AnsiCompareText(S("ΟΔΟΣ"), S("οδος")), 0);
  EXPECT_EQ(AnsiCompareText(S("οδοσ"), S("οδος")), 0);  // final sigma
  EXPECT_LT(AnsiCompareText(S("Жанна"), S("жук")), 0);
}

// Texts the collation folds together in many ways: case, accents,
// ligatures, ignorable hyphens and apostrophes, characters outside its tables.
const std::vector<String>& CollationSamples() {
  // Built on the first call and shared by reference between the key test and the prefix test.
  static const std::vector<String> samples = {
      u"", u"a", u"A", u"á", u"Á", u"ą", u"ae", u"æ", u"Æ", u"aé", u"af", u"b", u"B", u"ba", u"Ba", u"bA", u"BA",
      u"bä", u"Bä", u"b-a", u"-ba", u"b'a", u"'", u"-", u"--", u"ba1", u"ba10", u"ba9", u"b a", u"ss", u"ß", u"sß",
      u"ſs", u"st", u"th", u"þ", u"Þa", u"ij", u"ĳ", u"oe", u"œ", u"Œ", u"1", u"_", u"\u00D7", u"\u00F7", u"中",
      u"\U0001F600", u"\uFFFF", u"\uE000", u"a\u0000", u"a\u0000b", u"z", u"Z", u"ÿ", u"Ÿ", u"y", u"ж", u"Ж",
      u"Жук", u"жук", u"жУк", u"Σ", u"σ", u"ς", u"Σα", u"ςα", u"\u212A", u"\u1E9E", u"ǅ", u"ǆ", u"Ǆ",
      u"е", u"ё", u"Ё", u"ёж", u"еж", u"є", u"ґ", u"г", u"і", u"ї", u"ў", u"у", u"я"};
  return samples;
}

TEST(Comparison, CollationKeysSortAsTheComparisonDoes) {
  const std::vector<String>& texts = CollationSamples();
  // Each ordered pair is tried in both modes, so a pair is also checked the other way round and
  // every text against itself.
  for (const bool caseSensitive : {true, false}) {
    for (const String& a : texts) {
      for (const String& b : texts) {
        const int c = caseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
        // Keys are compared as plain strings, without knowledge of the collation. Texts that
        // compare as equal must therefore have identical keys, such as "b" and "B" when case is
        // ignored.
        const int k = AnsiCollationKey(a, caseSensitive).compare(AnsiCollationKey(b, caseSensitive));
        // Only the signs have to agree, so both results are reduced to -1, 0 or 1. ASSERT stops at
        // the first mismatch instead of reporting a flood of pairs.
        ASSERT_EQ((c > 0) - (c < 0), (k > 0) - (k < 0))
            << StringToUtf8(a) << " / " << StringToUtf8(b) << (caseSensitive ? " case-sensitive" : "");
      }
    }
  }
}

TEST(Comparison, CollationPrefixesTakeEveryTextBetweenTheBounds) {
  struct TCase {
    const char16_t* Low;
    const char16_t* High;
  };
  // U+10FFFF after a text serves as the upper end of what begins with it. The rows also hold a
  // range of a single text, "ae" to "ae", and bounds in reverse, "b" to "a".
  const TCase cases[] = {{u"ba", u"ba\U0010FFFF"}, {u"Ba", u"Bz"}, {u"ae", u"ae"},  {u"ss", u"st"},
                         {u"a", u"b"},             {u"b", u"a"},   {u"þa", u"th"}, {u"中a", u"中b"},
                         {u"\U0001F600", u"\U0001F600z"}, {u"Ж", u"ж\U0010FFFF"}, {u"σα", u"Σβ"},
                         {u"е", u"е\U0010FFFF"}, {u"ёж", u"ёжz"}, {u"г", u"ґ"}};
  const std::vector<String>& texts = CollationSamples();
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Low) + " .. " + StringToUtf8(c.High));
    // The small limit forces the function to make do with few prefixes or to return none; the
    // large one leaves room for many spellings.
    for (const std::size_t limit : {std::size_t{4}, std::size_t{64}}) {
      const std::vector<String> prefixes = AnsiCollationPrefixes(c.Low, c.High, limit);
      EXPECT_LE(prefixes.size(), limit);
      // The prefixes are asked for with the bounds as given, but the check below needs them in
      // order, so they are sorted here. The const references keep the temporary Strings alive for
      // the rest of the loop body.
      const String& low = AnsiCompareStr(c.Low, c.High) <= 0 ? String(c.Low) : String(c.High);
      const String& high = AnsiCompareStr(c.Low, c.High) <= 0 ? String(c.High) : String(c.Low);
      for (const bool caseSensitive : {true, false}) {
        auto compare = caseSensitive ? AnsiCompareStr : AnsiCompareText;
        for (String text : texts) {
          for (const String& tail : {String(), String(u"x"), String(u"-")}) {
            const String t = String(c.Low) + tail;
            // Besides the samples, the bounds themselves with short tails are tried, as errors are
            // likeliest right at the edges.
            for (const String& candidate : {text, t, String(c.High) + tail}) {
              // What counts as inside depends on the mode: with "Ba" as the lower bound, "ba" is
              // outside when case counts, as lower case sorts first, but equal to the bound and
              // inside when it does not.
              if (compare(candidate, low) < 0 || compare(candidate, high) > 0) continue;
              const bool covered = std::any_of(prefixes.begin(), prefixes.end(), [&](const String& p) {
                // Prefixes match by code unit, so each spelling a text in the range may start with
                // needs a prefix of its own.
                return candidate.compare(0, p.size(), p) == 0;
              });
              // An empty list means that nothing is narrowed and so nothing can be missed;
              // otherwise some prefix must fit each candidate.
              EXPECT_TRUE(prefixes.empty() || covered) << StringToUtf8(candidate) << " limit " << limit;
            }
          }
        }
      }
    }
  }
  // Bounds that share no leading letter give nothing to narrow by.
  EXPECT_TRUE(AnsiCollationPrefixes(u"a", u"b", 64).empty());
  EXPECT_TRUE(AnsiCollationPrefixes(u"", u"a", 64).empty());
  // Few forms: the prefixes are the forms themselves.
  std::vector<String> b = AnsiCollationPrefixes(u"b1", u"b1\U0010FFFF", 64);
  // Sorted first, so that the order in which the function returns its prefixes does not matter.
  std::sort(b.begin(), b.end());
  // Hyphen and apostrophe are ignorable and may stand before the "b" or between "b" and "1". That
  // gives 2 prefixes for a leading sign and, for each of "b" and "B", 3 next characters: 2 + 2 * 3
  // = 8.
  EXPECT_EQ(b, (std::vector<String>{u"'", u"-", u"B'", u"B-", u"B1", u"b'", u"b-", u"b1"}));
}

TEST(Editing, PosAndPosEx) {
  const struct {
    const char16_t* sub;
    const char16_t* s;
    int offset;
    int pos;
  } cases[] = {
      {u"b", u"abcabc", 1, 2}, {u"b", u"abcabc", 3, 5}, {u"b", u"abcabc", 6, 0}, {u"", u"abc", 1, 0},
      {u"x", u"abc", 1, 0},    {u"a", u"abc", 0, 0},    {u"a", u"abc", 4, 0},  {u"abcd", u"abc", 1, 0},
  };
  // The position counts from the start of the whole text, not from the offset: searching "abcabc"
  // from 3 finds "b" at 5. An empty search text, an offset outside the text and a search text
  // longer than the text all give 0.
  for (const auto& c : cases) EXPECT_EQ(PosEx(c.sub, c.s, c.offset), c.pos) << StringToUtf8(c.sub) << " " << c.offset;
  EXPECT_EQ(Pos(u"c", u"abc"), 3);
}

TEST(Editing, CopyDeleteInsertClamp) {
  const struct {
    int index, count;
    const char16_t* copy;
    const char16_t* afterDelete;
  } cases[] = {
      {2, 3, u"bcd", u"aef"},   {0, 2, u"ab", u"abcdef"},  {-5, 2, u"ab", u"abcdef"}, {5, 10, u"ef", u"abcd"},
      {7, 1, u"", u"abcdef"},   {3, 0, u"", u"abcdef"},    {3, -1, u"", u"abcdef"},  {1, 6, u"abcdef", u""},
  };
  // Copy moves an index below 1 up to 1 and keeps the count, so -5 with 2 still gives "ab", while
  // Delete does nothing for such an index. A count past the end is cut off: 5 with 10 takes just
  // "ef".
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << "," << c.count);
    EXPECT_EQ(Copy(u"abcdef", c.index, c.count), c.copy);
    String s = u"abcdef";
    Delete(s, c.index, c.count);
    EXPECT_EQ(s, c.afterDelete);
  }
  const struct {
    int index;
    const char16_t* result;
  } inserts[] = {{1, u"XYabc"}, {2, u"aXYbc"}, {4, u"abcXY"}, {9, u"abcXY"}, {0, u"XYabc"}, {-3, u"XYabc"}};
  // Insert clamps at both ends: index 9 in a text of three appends, and 0 or -3 puts the new text
  // in front.
  for (const auto& c : inserts) {
    String s = u"abc";
    Insert(u"XY", s, c.index);
    EXPECT_EQ(s, c.result) << c.index;
  }
  // The first argument is a set of characters, not a text to find: in "a/b.c/d" the slash at 6
  // lies behind the dot at 4.
  EXPECT_EQ(LastDelimiter(u"/.", u"a/b.c/d"), 6);
  EXPECT_EQ(LastDelimiter(u"/", u"abc"), 0);
}

TEST(Editing, TrimRemovesBlanksAndControlCharacters) {
  // The blank between "x" and "y" has to survive, while the control character at the end goes
  // along with the blanks on both its sides.
  const String s = String(u"\t \r\n x y \x01 ");
  EXPECT_EQ(Trim(s), u"x y");
  EXPECT_EQ(TrimLeft(s), u"x y \x01 ");
  EXPECT_EQ(TrimRight(s), u"\t \r\n x y");
  EXPECT_EQ(Trim(u"   "), u"");
}

TEST(Editing, StringReplace) {
  const struct {
    const char16_t* s;
    const char16_t* from;
    const char16_t* to;
    TReplaceFlags flags;
    const char* result;
  } cases[] = {
      {u"aXbXc", u"X", u"--", 0, "a--bXc"},
      {u"aXbXc", u"X", u"--", rfReplaceAll, "a--b--c"},
      {u"aXbxc", u"x", u"_", rfReplaceAll | rfIgnoreCase, "a_b_c"},
      {u"aaaa", u"aa", u"a", rfReplaceAll, "aa"},  // no rescan of replaced text
      {u"abc", u"", u"x", rfReplaceAll, "abc"},
      {u"abc", u"abc", u"", rfReplaceAll, ""},
  };
  // Without rfReplaceAll only the first match is replaced. In "aaaa" the matches lie at 1 and 3,
  // each turning into one "a".
  for (const auto& c : cases) EXPECT_EQ(StringToUtf8(StringReplace(c.s, c.from, c.to, c.flags)), c.result);
  // Ignoring case has to cover umlauts too; the rest of the text keeps its own case, hence "xC"
  // and "xc".
  EXPECT_EQ(StringReplace(S("ÄBC äbc"), S("äb"), u"x", rfReplaceAll | rfIgnoreCase), u"xC xc");
}

TEST(Quoting, QuoteAndDequote) {
  EXPECT_EQ(QuotedStr(u"it's"), u"'it''s'");
  EXPECT_EQ(AnsiQuotedStr(u"a\"b", u'"'), u"\"a\"\"b\"");
  const struct {
    const char16_t* s;
    const char16_t* result;
  } cases[] = {
      {u"'it''s'", u"it's"}, {u"'abc'rest", u"abc"}, {u"'open", u"'open"}, {u"plain", u"plain"}, {u"''", u""},
  };
  // Dequoting ends at the closing quote, so "rest" is dropped, and a doubled quote becomes one.
  // Text that lacks the opening or the closing quote comes back unchanged.
  for (const auto& c : cases) EXPECT_EQ(AnsiDequotedStr(c.s, u'\''), c.result) << StringToUtf8(c.s);
  EXPECT_EQ(StringOfChar(u'-', 3), u"---");
  // A negative count gives an empty text, not an error.
  EXPECT_EQ(StringOfChar(u'-', -1), u"");
}

}  // namespace
