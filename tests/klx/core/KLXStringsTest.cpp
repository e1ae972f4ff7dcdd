// Delimited parts, trimming, hexadecimal conversion, codings and text forms.
#include "klx/core/KLXStrings.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"

namespace {

// Checks the string helpers by running literal inputs through them and comparing the results with
// the values expected. Routines with many edge cases get a table whose rows are looped over, and a
// failing row is reported by its source text turned into UTF-8. The coding routines are checked as
// pairs, since decoding must give back what was encoded. The tests share no state, so a new row or
// test can be added without regard to order.
TEST(KLXStrings, GetStringPart) {
  struct Case {
    const char16_t* s;
    int index;
    const char16_t* part;
  } cases[] = {
      {u"a,b,,d", 0, u"a"}, {u"a,b,,d", 1, u"b"}, {u"a,b,,d", 2, u""}, {u"a,b,,d", 3, u"d"},
      {u"a,b,,d", 5, u""},  {u"abc", 0, u"abc"},  {u"abc", 1, u""},    {u",x", 0, u""},
      {u",x", 1, u"x"},     {u"", 0, u""},
  };
  // The index counts from 0. An index past the end gives an empty string, just as the empty part
  // at index 2 of "a,b,,d" does, so the result alone cannot tell a missing part from an empty one.
  for (const Case& c : cases) EXPECT_EQ(KLXGetStringPart(c.s, u',', c.index), c.part) << StringToUtf8(c.s) << c.index;
}

TEST(KLXStrings, SetStringPart) {
  struct Case {
    const char16_t* s;
    int index;
    const char16_t* part;
    const char16_t* result;
  } cases[] = {
      {u"a,b", 3, u"x", u"a,b,,x"}, {u"a,b,", 1, u"n", u"a,n,"}, {u"a,b,c", 0, u"zz", u"zz,b,c"},
      {u"a,b,c", 2, u"", u"a,b,"},  {u"", 0, u"q", u"q"},        {u"", 2, u"q", u",,q"},
  };
  // Missing parts are made by adding separators: "a,b" has parts 0 and 1, so setting part 3 first
  // opens an empty part 2 and gives "a,b,,x". An existing part is replaced and the separators
  // around it stay.
  for (const Case& c : cases) {
    // The routine rewrites its first argument, so the literal is copied into a String it can
    // change.
    String s = c.s;
    KLXSetStringPart(s, c.part, u',', c.index);
    EXPECT_EQ(s, c.result) << StringToUtf8(c.s) << c.index;
  }
}

TEST(KLXStrings, SplitString) {
  struct Case {
    const char16_t* s;
    std::vector<String> parts;
  } cases[] = {
      {u"a,,b", {u"a", u"", u"b"}}, {u"a,b,", {u"a", u"b"}}, {u",a", {u"", u"a"}}, {u"x", {u"x"}}, {u",", {u""}},
  };
  // A separator at the end closes the last part and opens no further one: "a,b," gives two parts
  // and "," a single empty one. Empty parts at the front or in the middle are kept.
  for (const Case& c : cases) {
    TStringList list;
    // The stale entry proves that the list is replaced and not appended to; otherwise the count
    // would be one too high.
    list.Add(u"old");
    KLXSplitString(c.s, u',', &list);
    ASSERT_EQ(list.GetCount(), static_cast<Integer>(c.parts.size())) << StringToUtf8(c.s);
    for (Integer i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list.GetStrings(i), c.parts[i]);
  }
  // An empty source leaves the list as it was, so a caller that reuses a list must not count on it
  // being cleared.
  TStringList kept;
  kept.Add(u"old");
  KLXSplitString(u"", u',', &kept);
  EXPECT_EQ(kept.GetCount(), 1);
  // A null list is accepted; the check is simply that the call returns.
  KLXSplitString(u"a", u',', nullptr);
}

TEST(KLXStrings, AnsiStreamHelpers) {
  TMemoryStream m;
  // The length is given because the text holds a zero byte, at which a plain literal would end
  // after "ab".
  EXPECT_EQ(KLXWriteAnsiString(std::string("ab\0c", 4), &m), 4);
  EXPECT_EQ(m.GetSize(), 4);
  m.SetPosition(1);
  AnsiString s;
  // Ten bytes are asked for but three remain after position 1, so the string is cut to what was
  // read.
  KLXReadAnsiString(&m, 10, s);
  EXPECT_EQ(s, std::string("b\0c", 3));
}

TEST(KLXStrings, SmallRoutines) {
  EXPECT_EQ(KLXJoinStrings({u"a", u"", u"c"}, u';'), u"a;;c");
  EXPECT_EQ(KLXJoinIntegers({1, -2, 30}, u','), u"1,-2,30");
  EXPECT_EQ(KLXCountChar(u"a.b.c", u'.'), 2);
  EXPECT_TRUE(KLXIsBlank(u""));
  EXPECT_TRUE(KLXIsBlank(u"   "));
  // Blank means spaces alone; a tab already counts as content, although KLXTrim removes it.
  EXPECT_FALSE(KLXIsBlank(u" \t"));
  EXPECT_EQ(KLXStringOfChar(3, u'x'), u"xxx");
  EXPECT_EQ(KLXStringOfChar(-1, u'x'), u"");
  EXPECT_EQ(KLXTrim(u" \t \r\n"), u"");
  EXPECT_EQ(KLXTrim(u"\t a b \x01"), u"a b");
  // The ANSI trim strips control characters and spaces, but the byte 0xA0 stays and protects what
  // stands before it.
  EXPECT_EQ(KLXAnsiTrim("\x1f a\xa0 "), "a\xa0");
  EXPECT_EQ(KLXCopyToLastChar(u"a/b/c", u'/'), u"a/b");
  EXPECT_EQ(KLXCopyToLastChar(u"abc", u'/'), u"abc");
  // Positions count from 1, which leaves 0 free to mean "not found". An empty or overlong search
  // text also gives 0.
  EXPECT_EQ(KLXWideLastCharPos(u'b', u"abab"), 4);
  EXPECT_EQ(KLXWideLastCharPos(u'x', u"abab"), 0);
  EXPECT_EQ(KLXWideLastPos(u"ab", u"abab"), 3);
  EXPECT_EQ(KLXWideLastPos(u"", u"abab"), 0);
  EXPECT_EQ(KLXWideLastPos(u"ababa", u"abab"), 0);
  EXPECT_TRUE(KLXSubStrAt(u"hello", 2, u"ell"));
  // An empty text matches at positions 1 to 5 of "hello", but not at 0 or 6, because the position
  // is checked before the text.
  EXPECT_TRUE(KLXSubStrAt(u"hello", 5, u""));
  EXPECT_FALSE(KLXSubStrAt(u"hello", 0, u""));
  EXPECT_FALSE(KLXSubStrAt(u"hello", 6, u""));
  EXPECT_FALSE(KLXSubStrAt(u"hello", 4, u"lop"));
  // A null prefix counts as empty and so starts any text, while a null text cannot start with "a".
  EXPECT_TRUE(KLXWideStartsWith(u"abc", nullptr));
  EXPECT_FALSE(KLXWideStartsWith(nullptr, u"a"));
  EXPECT_TRUE(KLXWideStartsWith(u"abc", u"ab"));
  EXPECT_FALSE(KLXWideStartsWith(u"a", u"ab"));
  String s = u"abcdef", part;
  // Three characters from position 2 move into the last argument, and the source closes up around
  // the gap.
  KLXCutString(s, 2, 3, part);
  EXPECT_EQ(part, u"bcd");
  EXPECT_EQ(s, u"aef");
  EXPECT_EQ(KLXAddBackslash(u"C:\\x\\"), u"C:\\x\\");
  EXPECT_EQ(KLXAddBackslash(u""), u"\\");
  EXPECT_EQ(KLXAddBackslash(u"x"), u"x\\");
  EXPECT_EQ(KLXRemoveBackslash(u"x\\"), u"x");
  EXPECT_EQ(KLXRemoveBackslash(u"  "), u"  ");
  // The search includes its start position: from 3 the next "b" of "abab" is at 4, and a start
  // past the end finds nothing.
  EXPECT_EQ(KLXAnsiPosEx("b", "abab", 3), 4);
  EXPECT_EQ(KLXAnsiPosEx("b", "abab", 5), 0);
  EXPECT_EQ(KLXAnsiPosEx("", "abab", 1), 0);
}

TEST(KLXStrings, HexToInt) {
  struct Case {
    const char16_t* text;
    Integer value;
  } good[] = {{u"$ff", 255}, {u"-1F", -31}, {u"$-1F", -31}, {u" 7fffffff ", 0x7FFFFFFF}, {u"FFFFFFFF", -1}, {u"+a", 10}};
  // Blanks around the number are dropped and a "$" may come before the sign, but not after it:
  // "$-1F" is -31 and "-$1F" is refused. Eight digits fill all 32 bits, so FFFFFFFF comes out as
  // -1.
  for (const Case& c : good) EXPECT_EQ(KLXHexToInt(c.text), c.value) << StringToUtf8(c.text);
  for (const char16_t* bad : {u"", u"$", u"G", u"-", u"-$1F", u"1 2"}) {
    EXPECT_THROW(KLXHexToInt(bad), EConvertError) << StringToUtf8(bad);
    EXPECT_EQ(KLXHexToIntDef(bad, 42), 42);
  }
}

TEST(KLXStrings, KeyedCodingRoundTripsAndChains) {
  const String texts[] = {u"", u"secret", S("Paßwort €"), String(u"a\0b", 3)};
  for (const String& t : texts) {
    const String coded = KLXKeyEncode(t, 61938);
    // The coded text has one character for each ANSI byte of the source, so the zero byte inside
    // the last text must survive too.
    EXPECT_EQ(coded.size(), StringToAnsi(t).size());
    EXPECT_EQ(KLXKeyDecode(coded, 61938), t);
  }
  // Each coded byte depends on the coded bytes before it.
  const String a = KLXKeyEncode(u"xbc", 1234), b = KLXKeyEncode(u"ybc", 1234);
  // The two texts differ in their first letter alone, so a difference at index 1 or 2 must have
  // been carried over from index 0.
  EXPECT_NE(a[1], b[1]);
  EXPECT_NE(a[2], b[2]);
}

TEST(KLXStrings, SixBitRoundTripsAndRefusesDamage) {
  for (const String& t : {String(), String(u"a"), String(u"ab"), String(u"abc"), S("Größe"), KLXKeyEncode(u"pw", 7)}) {
    const String coded = KLXSixBitEncode(t);
    const std::size_t colon = coded.find(u':');
    ASSERT_NE(colon, String::npos);
    // The number before the colon is the count of ANSI bytes, which lets the decoder drop the
    // padding of the last group.
    EXPECT_EQ(coded.substr(0, colon), KLXJoinIntegers({Integer(StringToAnsi(t).size())}, u','));
    for (std::size_t i = colon + 1; i < coded.size(); ++i) {
      // Six bits give 0 to 63, and 48 is added to get a printable character, hence 48 to 111.
      EXPECT_GE(coded[i], 48);
      EXPECT_LE(coded[i], 111);
    }
    EXPECT_EQ((coded.size() - colon - 1) % 4, 0u);
    EXPECT_EQ(KLXSixBitDecode(coded), t);
  }
  // The bytes 0x41, 0x20, 0x20 split into the six-bit values 16, 18, 0 and 32; adding 48 gives 64,
  // 66, 48 and 80, which are "@B0P".
  EXPECT_EQ(KLXSixBitEncode(u"A"), u"1:@B0P");  // 0x41, blank, blank
  EXPECT_EQ(KLXSixBitDecode(u""), u"");
  // Refused are a count that is no number or is negative, a missing colon, a group of fewer than
  // four characters, a character above 111, and a count of 9 where four characters hold just three
  // bytes.
  for (const char16_t* bad : {u"x:0D20", u"1:0D2", u"9:0D20", u"1:0D2~", u"0D20", u"-1:0D20"})
    EXPECT_THROW(KLXSixBitDecode(bad), EConvertError) << StringToUtf8(bad);
}

TEST(KLXStrings, PointAndRectTextForms) {
  EXPECT_EQ(KLXPointToString(Point(3, -4)), u"3,-4");
  EXPECT_EQ(KLXStringToPoint(u" 3 , -4"), Point(3, -4));
  // An empty part spoils the whole point, so the readable 3 is lost as well, whereas an unreadable
  // part such as "x" becomes 0 and leaves the other one alone.
  EXPECT_EQ(KLXStringToPoint(u"3,"), Point(0, 0));
  EXPECT_EQ(KLXStringToPoint(u"x,5"), Point(0, 5));
  EXPECT_EQ(KLXRectToString(Rect(1, 2, 3, 4)), u"1,2,3,4");
  EXPECT_EQ(KLXStringToRect(u"1,2,3,4"), Rect(1, 2, 3, 4));
  EXPECT_EQ(KLXStringToRect(u"1,2,3"), Rect(0, 0, 0, 0));
  EXPECT_EQ(KLXStringToRect(u"1,a,3,4"), Rect(1, 0, 3, 4));
}

TEST(KLXStrings, FontTextForm) {
  TFont font;
  font.SetName(u"DejaVu Sans");
  font.SetSize(12);
  font.SetColor(clRed);
  font.SetStyle(TFontStyles{fsBold, fsStrikeOut});
  const String text = KLXFontToString(&font);
  EXPECT_EQ(text, u"DejaVu Sans,12,clRed,1,0,0,1");
  TFont back;
  KLXStringToFont(text, &back);
  EXPECT_EQ(back.GetName(), u"DejaVu Sans");
  EXPECT_EQ(back.GetSize(), 12);
  EXPECT_EQ(back.GetColor(), clRed);
  EXPECT_EQ(back.GetStyle(), (TFontStyles{fsBold, fsStrikeOut}));
  // By the low byte 256 is 0, so bold is off, and 2 is not 0, so italic is on.
  KLXStringToFont(u"Other,x,clBlue,256,2,0,0", &back);  // size defaults to 10; a flag counts by its low byte
  EXPECT_EQ(back.GetSize(), 10);
  EXPECT_EQ(back.GetStyle(), TFontStyles{fsItalic});
  KLXStringToFont(u"Only,three,parts", &back);  // not seven parts: unchanged
  EXPECT_EQ(back.GetName(), u"Other");
  // A flag has no default, unlike the size: text that is no number raises.
  EXPECT_THROW(KLXStringToFont(u"F,10,clRed,yes,0,0,0", &back), EConvertError);

  // The comma in the name makes eight parts. The last six are size, color and flags, and whatever
  // stands before them is the name.
  font.SetName(u"Serif, Condensed");  // the fixed parts are counted from the end
  KLXStringToFont(KLXFontToString(&font), &back);
  EXPECT_EQ(back.GetName(), u"Serif, Condensed");
  EXPECT_EQ(back.GetSize(), 12);
  EXPECT_EQ(back.GetStyle(), (TFontStyles{fsBold, fsStrikeOut}));
}

}  // namespace
