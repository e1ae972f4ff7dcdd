// Case mapping, null-terminated wide strings and character sets.
#include "klx/core/KLXWideStrings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(KLXWideStrings, TableIsSortedAndHoldsTheTellingRows) {
  const TKLXCaseFoldRecord* t = KLXCaseFoldTable();
  const int n = KLXCaseFoldCount();
  EXPECT_TRUE(std::is_sorted(t, t + n, [](const auto& a, const auto& b) { return a.code < b.code; }));
  EXPECT_EQ(t[0].code, 0x41);
  EXPECT_EQ(t[0].fold[0], 0x61);
  EXPECT_EQ(t[n - 1].code, 0xFF3A);
  EXPECT_EQ(t[n - 1].fold[0], 0xFF5A);
  // No Georgian capitals in this early version.
  EXPECT_EQ(KLXCaseTableLookup(TKLXCaseIndexKey::Code, 15, 0x10A0), 0u);
  const std::uint32_t sharpS = KLXCaseTableLookup(TKLXCaseIndexKey::Code, KLXCaseFull, 0xDF);
  ASSERT_NE(sharpS, 0u);
  EXPECT_EQ(t[sharpS - 1].fold[1], 0x73);
}

TEST(KLXWideStrings, MapCase) {
  struct Case {
    Char in;
    bool toUpper;
    Char out;
  } cases[] = {
      {u'a', true, u'A'},      {u'i', true, u'I'},        // the common row precedes the Turkic one
      {0x0131, true, 0x0131},  {0x00DF, true, 0x00DF},    // dotless i; sharp s has only a full folding
      {u'7', true, u'7'},      {u'A', false, u'a'},
      {0x00E4, true, 0x00C4},  {0x1F80, true, 0x1F88},    // ä; the simple row of a Greek ligature
      {0x03BC, true, 0x039C},  {0x03B9, true, 0x0399},    // mu and iota get their Greek capitals
      {u'k', true, u'K'},      {0x03C3, true, 0x03A3},
      {0x212A, false, u'k'},   {0xFF5A, true, 0xFF3A},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KLXWideMapCase(c.in, c.toUpper), c.out) << std::hex << int(c.in);
  EXPECT_EQ(KLXWideUpCase(u'z'), u'Z');
}

TEST(KLXWideStrings, NullTerminatedRoutines) {
  const Char text[] = u"abcabc";
  EXPECT_EQ(KLXWideStrLen(text), 6);
  EXPECT_EQ(KLXWideStrEnd(text), text + 6);
  EXPECT_EQ(KLXWideStrScan(text, u'c'), text + 2);
  EXPECT_EQ(KLXWideStrScan(text, 0), text + 6);
  EXPECT_EQ(KLXWideStrScan(text, u'x'), nullptr);
  EXPECT_EQ(KLXWideStrRScan(text, u'a'), text + 3);
  EXPECT_EQ(KLXWideStrRScan(text, 0), text + 6);
  EXPECT_EQ(KLXWideStrRScan(text, u'x'), nullptr);

  Char buf[16];
  KLXWideFillChar(buf, 16, u'#');
  KLXWideStrLCopy(buf, text, 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], u'#');
  KLXWideStrLCopy(buf, text, 4);
  EXPECT_EQ(String(buf), u"abca");
  KLXWideStrLCopy(buf, u"ab", 10);
  EXPECT_EQ(String(buf), u"ab");
  KLXWideStrCat(buf, u"cd");
  EXPECT_EQ(String(KLXWideStrCopy(buf + 8, buf)), u"abcd");
  KLXWideFillChar(buf, -3, u'x');
  EXPECT_EQ(buf[0], u'a');
}

TEST(KLXWideStrings, CharacterClassesAndSets) {
  EXPECT_TRUE(KLXIsCharAlpha(0x00E9));
  EXPECT_FALSE(KLXIsCharAlpha(u'1'));
  EXPECT_TRUE(KLXIsCharAlphaNumeric(u'1'));
  EXPECT_TRUE(KLXIsCharUpper(u'Q'));
  EXPECT_TRUE(KLXIsCharLower(0x00DF));
  TKLXCharSet set;
  set.set(u'a').set(0xFF);
  EXPECT_TRUE(KLXCharInSet(u'a', set));
  EXPECT_TRUE(KLXWideCharInSet(0xFF, set));
  EXPECT_FALSE(KLXCharInSet(0x100 + u'a', set));
  EXPECT_FALSE(KLXWideCharInSet(0x1FF, set));
  String w;
  KLXKeyboardCPToWide(S("Grüße €"), w);
  EXPECT_EQ(w, S("Grüße €"));
}

}  // namespace
