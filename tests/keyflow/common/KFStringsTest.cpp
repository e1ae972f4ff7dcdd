// String and token routines.
#include "keyflow/common/KFStrings.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/Lists.h"

namespace {

// Checks the string routines: splitting at separators, scanning words and SQL tokens, trimming,
// replacing characters and comparing without case. The scanners take a 1-based position by
// reference and move it on, so repeated calls walk through a text. They signal the end
// differently: kfNextToken sets the position to -1 along with the last field, kfScanWord leaves it
// just past the text, and kfScanSQLToken returns an empty token.
struct Step {
  String token;
  int pos;
};

std::vector<Step> Tokens(const String& text, const String& sep) {
  std::vector<Step> out;
  int pos = 1;
  // The limit of 20 turns a position that never reaches -1 into a failed size check instead of an
  // endless loop.
  for (int guard = 0; guard < 20; ++guard) {
    String t = kfNextToken(text, sep, pos);
    // The position is stored after the call, so it tells where the next field starts: 3 after "a"
    // in "a;b;;c".
    out.push_back({t, pos});
    if (pos == -1) break;
  }
  return out;
}

TEST(KFStrings, NextTokenWalksFieldsIncludingEmptyOnes) {
  auto steps = Tokens(u"a;b;;c", u";");
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].token, u"a");
  EXPECT_EQ(steps[0].pos, 3);
  EXPECT_EQ(steps[1].token, u"b");
  EXPECT_EQ(steps[1].pos, 5);
  EXPECT_EQ(steps[2].token, u"");
  // The scan starts at 5, on the second of two adjacent separators, so the field is empty and the
  // position moves only to 6.
  EXPECT_EQ(steps[2].pos, 6);
  EXPECT_EQ(steps[3].token, u"c");
  EXPECT_EQ(steps[3].pos, -1);
  int pos = -1;
  EXPECT_EQ(kfNextToken(u"a;b", u";", pos), u"");
  EXPECT_EQ(pos, -1);
  // A position of 0 is left as it is, whereas 4, just past the three characters, becomes -1.
  pos = 0;
  EXPECT_EQ(kfNextToken(u"a;b", u";", pos), u"");
  EXPECT_EQ(pos, 0);
  pos = 4;
  EXPECT_EQ(kfNextToken(u"a;b", u";", pos), u"");
  EXPECT_EQ(pos, -1);
}

TEST(KFStrings, NextTokenWordSeparatorNeedsBlanksAnyCase) {
  int pos = 1;
  EXPECT_EQ(kfNextToken(u"x and y", u"AND", pos), u"x");
  // The blanks around the word belong to the separator: "and" fills 3 to 5, the blank after it is
  // 6, and "y" starts at 7.
  EXPECT_EQ(pos, 7);
  EXPECT_EQ(kfNextToken(u"x and y", u"AND", pos), u"y");
  EXPECT_EQ(pos, -1);
  pos = 1;
  EXPECT_EQ(kfNextToken(u"xANDy", u"AND", pos), u"xANDy");
  EXPECT_EQ(pos, -1);
}

struct ScanCase {
  const char16_t* text;
  TkfScanWordOptions options;
  const char16_t* delimiters;
  std::vector<String> tokens;
};

TEST(KFStrings, ScanWordTable) {
  const ScanCase cases[] = {
      {u"T.NAME", 15, u".", {u"T", u".", u"NAME"}},
      {u"a|b", 7, u"|", {u"a", u"|", u"b"}},
      {u"  (A+B)*C", 1, u")(+-*/", {u"(", u"A", u"+", u"B", u")", u"*", u"C"}},
      {u"\"x y\".F", 15, u".", {u"x y", u".", u"F"}},
      {u"ab cd", 8, u"", {u"ab cd"}},
      {u"ab cd", 0, u"", {u"ab", u" ", u"cd"}},
  };
  for (const auto& c : cases) {
    std::vector<String> got;
    int pos = 1;
    const String text = c.text;
    // The cap on got ends the loop even if a call does not advance the position.
    while (pos >= 1 && pos <= static_cast<int>(text.size()) && got.size() < 20)
      got.push_back(kfScanWord(text, pos, c.options, c.delimiters));
    EXPECT_EQ(got, c.tokens) << StringToUtf8(text);
  }
}

TEST(KFStrings, ScanWordUnclosedQuoteTakesTheRest) {
  int pos = 1;
  EXPECT_EQ(kfScanWord(u"\"abc", pos, kfsoQuotedToken | kfsoStripQuotes, u""), u"abc");
  EXPECT_EQ(pos, 5);
  pos = 1;
  // The closing apostrophe is dropped too, although the text was opened by a double quote.
  EXPECT_EQ(kfScanWord(u"\"ab'", pos, kfsoQuotedToken | kfsoStripQuotes, u""), u"ab");
}

TEST(KFStrings, ScanSQLToken) {
  const String text = u"FROM T,U WHERE A='X Y' AND b";
  std::vector<String> got;
  int pos = 1;
  for (String t; !(t = kfScanSQLToken(text, pos)).empty();) got.push_back(t);
  EXPECT_EQ(got, (std::vector<String>{u"FROM", u"T", u",", u"U", u"WHERE", u"A", u"=", u"'X Y'", u"AND", u"b"}));
  pos = 3;
  // An unclosed quote also gives an empty token, but the position stays on the quote at 3.
  EXPECT_EQ(kfScanSQLToken(u"A \"open", pos), u"");
  EXPECT_EQ(pos, 3);
}

TEST(KFStrings, SplitToStrings) {
  TStringList list;
  kfSplitToStrings(u"a;", u";", &list);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list[0], u"a");
  EXPECT_EQ(list[1], u"");
  // The list still holds two entries here, so a count of 1 shows that the call replaces them.
  kfSplitToStrings(u"", u";", &list);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list[0], u"");
  kfSplitToStrings(u"x\ty\tz", u"\t", &list);
  EXPECT_EQ(list.GetCount(), 3);
}

TEST(KFStrings, CharacterHelpers) {
  EXPECT_EQ(kfReplaceCharWithStr(u"a.b", u'.', u".."), u"a..b");
  EXPECT_EQ(kfReplaceChar(u"A~b~", u'~', u' '), u"A b ");
  EXPECT_EQ(kfRemoveChar(u"a-b-c", u'-'), u"abc");
  EXPECT_EQ(kfCountChar(u"a-b-c", u'-'), 2);
  EXPECT_EQ(kfTextAfterChar(u"T.NAME.X", u'.'), u"NAME.X");
  EXPECT_EQ(kfTextBeforeChar(u"T.NAME", u'.'), u"T");
  // Without the character, both halves come back empty rather than as the whole text.
  EXPECT_EQ(kfTextAfterChar(u"TNAME", u'.'), u"");
  EXPECT_EQ(kfTextBeforeChar(u"TNAME", u'.'), u"");
  String s = u"xxyx";
  // The second argument is a set of characters, not a prefix, so all of "xxyx" goes.
  kfTrimLeftSet(s, u"xy");
  EXPECT_EQ(s, u"");
  s = u" \t a b\t ";
  kfTrimBlanks(s);
  EXPECT_EQ(s, u"a b");
  s = u" \t\t ";
  kfTrimBlanks(s);
  EXPECT_EQ(s, u"");
  s = u"Name   ";
  kfTrimRightSet(s, u" ");
  EXPECT_EQ(s, u"Name");
  EXPECT_EQ(kfClamp(-3, 0, 10), 0);
  EXPECT_EQ(kfClamp(30, 0, 10), 10);
}

TEST(KFStrings, FileBaseName) {
  // The base name ends at the first dot, not the last.
  EXPECT_EQ(kfGetFileBaseName(u"/opt/app/my.app.exe"), u"my");
  EXPECT_EQ(kfGetFileBaseName(u"/opt/app.d/program"), u"");
}

TEST(KFStrings, EqualIgnoreCaseUsesTheLocale) {
  EXPECT_TRUE(kfEqualIgnoreCase(S("Straße Ä"), S("STRAßE ä")));
  TStringList list;
  list.Add(u"Alpha");
  list.Add(S("Öl"));
  EXPECT_EQ(kfIndexOfText(&list, S("öL")), 1);
  EXPECT_EQ(kfIndexOfText(&list, u"beta"), -1);
}

}  // namespace
