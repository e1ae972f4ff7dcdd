// Case mapping, null-terminated wide strings and character sets.
#include "klx/core/KLXWideStrings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The four counts add up to 816 (685 + 27 + 102 + 2), so no row carries a status outside these
// four. The rows checked by number lie at both ends of the table and where one code has two
// foldings.
TEST(KLXWideStrings, TableIsSortedAndHoldsTheTellingRows) {
  const TKLXCaseFoldRecord* t = KLXCaseFoldTable();
  const int n = KLXCaseFoldCount();
  ASSERT_EQ(n, 816);
  // The comparison is a strict less-than on the code alone, so equal codes may follow one another:
  // 0x1F88 has a full row at 618 and a simple row at 619.
  EXPECT_TRUE(std::is_sorted(t, t + n, [](const auto& a, const auto& b) { return a.code < b.code; }));
  const auto count = [&](std::uint8_t status) {
    return std::count_if(t, t + n, [&](const TKLXCaseFoldRecord& r) { return r.status == status; });
  };
  EXPECT_EQ(count(KLXCaseCommon), 685);
  EXPECT_EQ(count(KLXCaseSimple), 27);
  EXPECT_EQ(count(KLXCaseFull), 102);
  EXPECT_EQ(count(KLXCaseTurkic), 2);
  struct Row {
    int number;
    TKLXCaseFoldRecord record;
  } rows[] = {
      {1, {KLXCaseCommon, 0x0041, {0x0061, 0, 0}}},       {57, {KLXCaseFull, 0x00DF, {0x0073, 0x0073, 0}}},
      {82, {KLXCaseTurkic, 0x0130, {0x0069, 0, 0}}},      {83, {KLXCaseTurkic, 0x0131, {0x0131, 0, 0}}},
      {618, {KLXCaseFull, 0x1F88, {0x1F00, 0x03B9, 0}}}, {619, {KLXCaseSimple, 0x1F88, {0x1F80, 0, 0}}},
      {816, {KLXCaseCommon, 0xFF3A, {0xFF5A, 0, 0}}},
  };
  for (const Row& row : rows) {
    // Row numbers count from one, hence the minus one for the array.
    const TKLXCaseFoldRecord& r = t[row.number - 1];
    EXPECT_EQ(r.status, row.record.status) << row.number;
    EXPECT_EQ(r.code, row.record.code) << row.number;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.fold[k], row.record.fold[k]) << row.number;
  }
  // No Georgian capitals in this early version.
  EXPECT_EQ(KLXCaseTableLookup(TKLXCaseIndexKey::Code, 15, 0x10A0), 0u);
  // A lookup answers with the same one-based row number, 57 being the sharp s row above, which
  // leaves 0 free to mean that there is no row.
  EXPECT_EQ(KLXCaseTableLookup(TKLXCaseIndexKey::Code, KLXCaseFull, 0xDF), 57u);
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
  // Going up and going down are not exact opposites: 0x212A goes down to k, but k goes up to the
  // plain K. A character without a mapping in the asked direction comes back unchanged, as 7 does.
  for (const Case& c : cases)
    EXPECT_EQ(KLXWideMapCase(c.in, c.toUpper), c.out) << std::hex << int(c.in);
  EXPECT_EQ(KLXWideUpCase(u'z'), u'Z');
}

TEST(KLXWideStrings, NullTerminatedRoutines) {
  // Each letter stands here twice, so a scan from the front and one from the back give different
  // places.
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
  // A limit of 0 still writes the terminator and nothing more, so the second mark survives.
  KLXWideStrLCopy(buf, text, 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], u'#');
  // The limit does not count the terminator: 4 writes five units.
  KLXWideStrLCopy(buf, text, 4);
  EXPECT_EQ(String(buf), u"abca");
  KLXWideStrLCopy(buf, u"ab", 10);
  EXPECT_EQ(String(buf), u"ab");
  KLXWideStrCat(buf, u"cd");
  // The copy returns its destination. Source and target share the buffer without touching, at
  // units 0 to 4 and 8 to 12.
  EXPECT_EQ(String(KLXWideStrCopy(buf + 8, buf)), u"abcd");
  // A negative count must leave the buffer alone.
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
  // Codes above 0xFF must be refused, not cut to their low byte: 0x161 would turn into 0x61, which
  // is in the set.
  EXPECT_FALSE(KLXCharInSet(0x100 + u'a', set));
  EXPECT_FALSE(KLXWideCharInSet(0x1FF, set));
  String w;
  KLXKeyboardCPToWide(S("Grüße €"), w);
  EXPECT_EQ(w, S("Grüße €"));
}

}  // namespace
