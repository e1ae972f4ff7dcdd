// Formatted text: measuring, line breaking, prefixes, ellipses, alignment
// and the value DrawText returns.
#include <gtest/gtest.h>

#include <climits>

#include "GdiTestSupport.h"

namespace {

// These tests measure and draw text with DrawText and DrawTextEx and compare the results with the
// font's own metrics, so few pixel sizes are written down. TextDC is a white surface with one font
// selected for its whole life. Calc gives the rectangle DrawText measures, Width the plain extent
// to hold it against, and InkLeft and InkRight find where drawn text really landed. The ink scans
// count every pixel that is not white, so a test that inspects ink needs a surface without earlier
// drawing.
struct TextDC : SurfaceDC {
  HFONT font;
  HGDIOBJ old;
  TEXTMETRICW tm;
  TextDC(int w = 200, int h = 60) : SurfaceDC(w, h) {
    LOGFONTW lf;
    // A negative height asks for the character height, 12, not the cell height; the line height is
    // tmHeight, read below.
    lf.lfHeight = -12;
    // Without smoothing, glyph edges gain no half-tone pixels that the ink scans would count.
    lf.lfQuality = NONANTIALIASED_QUALITY;
    std::u16string_view name(u"Arial");
    std::copy(name.begin(), name.end(), lf.lfFaceName);
    font = CreateFontIndirect(&lf);
    old = SelectObject(dc, font);
    GetTextMetrics(dc, &tm);
    SetBkMode(dc, TRANSPARENT);
  }
  ~TextDC() {
    // The old font goes back first, so the font is no longer selected when it is deleted. The base
    // class is destroyed after this body, so dc is still valid here.
    SelectObject(dc, old);
    DeleteObject(font);
  }
  // The extent takes the text literally: an ampersand counts as a character and nothing wraps.
  int Width(const char16_t* s) {
    SIZE size;
    GetTextExtentPoint32(dc, s, static_cast<int>(std::char_traits<char16_t>::length(s)), &size);
    return size.cx;
  }
  // The rectangle is taken by value, so the caller's copy stays as it was; DT_CALCRECT measures
  // without drawing.
  RECT Calc(const char16_t* s, RECT r, UINT fmt) {
    DrawText(dc, s, -1, &r, fmt | DT_CALCRECT);
    return r;
  }
  int InkLeft() const {
    for (int x = 0; x < surface.width; ++x)
      for (int y = 0; y < surface.height; ++y)
        if (At(x, y) != kWhitePx) return x;
    return -1;
  }
  // Returns the exclusive right edge: ink ending in column 5 gives 6. A blank surface gives -1.
  int InkRight() const {
    for (int x = surface.width; x-- > 0;)
      for (int y = 0; y < surface.height; ++y)
        if (At(x, y) != kWhitePx) return x + 1;
    return -1;
  }
};

TEST(DrawText, CalcRectMeasuresLinesAndPrefixes) {
  TextDC t;
  struct Case {
    const char16_t* text;
    UINT fmt;
    const char16_t* sameWidthAs;
    int lines;
  };
  // A doubled ampersand measures as one and a carriage return with line feed is one break. With
  // several lines the widest counts, here "three"; empty text has no height at all.
  const Case cases[] = {
      {u"&File", DT_SINGLELINE, u"File", 1},
      {u"A && B", DT_SINGLELINE, u"A & B", 1},
      {u"&File", DT_SINGLELINE | DT_NOPREFIX, u"&File", 1},
      {u"one\r\nthree\nx", 0, u"three", 3},
      {u"", 0, u"", 0},
  };
  for (const Case& c : cases) {
    // The given rectangle is too small for the text, so its right and bottom must come from
    // measuring, while left has to stay at 10.
    const RECT r = t.Calc(c.text, RECT{10, 5, 20, 6}, c.fmt);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right - r.left, t.Width(c.sameWidthAs)) << StringToUtf8(c.text);
    EXPECT_EQ(r.bottom - r.top, c.lines * t.tm.tmHeight) << StringToUtf8(c.text);
  }
}

TEST(DrawText, WordBreakWrapsBetweenWords) {
  TextDC t;
  // Exactly two words fit, so four words make two lines.
  const int avail = t.Width(u"aaa bbb") + 1;
  RECT r = t.Calc(u"aaa bbb ccc ddd", RECT{0, 0, avail, 100}, DT_WORDBREAK);
  EXPECT_EQ(r.bottom, 2 * t.tm.tmHeight);
  EXPECT_LE(r.right, avail);
  // Spaces at the break do not count, and an underlined letter follows its line.
  const int word = t.Width(u"aaa");
  r = t.Calc(u"aaa &bbb", RECT{0, 0, word, 100}, DT_WORDBREAK);
  EXPECT_EQ(r.bottom, 2 * t.tm.tmHeight);
  // Had the space before the break been counted, the result would be wider than the word.
  EXPECT_EQ(r.right, word);
  TextDC u;
  RECT ur{0, 0, word, 100};
  DrawText(u.dc, u"aaa &bbb", -1, &ur, DT_WORDBREAK);
  int underline = 0;
  // The second line starts at tmHeight, its baseline is tmAscent further down, and the underline
  // is the row after that.
  for (int x = 0; x < word; ++x) underline += u.At(x, u.tm.tmHeight + u.tm.tmAscent + 1) != kWhitePx;
  EXPECT_GT(underline, 0);
}

TEST(DrawText, AWordWiderThanTheLineWidensTheRectangleUnlessAnEditBreaksIt) {
  TextDC t;
  const int narrow = t.Width(u"abc");
  struct Case {
    const char16_t* text;
    int width;
    UINT fmt;
    const char16_t* widest;  // the measured width; nullptr: the given width stays
    int lines;
  };
  // Without DT_EDITCONTROL a long word takes a line of its own and sets the width: "ab abcdefgh
  // ab" becomes three lines. Trailing spaces add neither width nor a line.
  const Case cases[] = {
      // A caption measured into a few pixels keeps its words whole.
      {u"Verbindung testen", 2, 0, u"Verbindung", 2},
      {u"abcdefgh", narrow, 0, u"abcdefgh", 1},
      {u"ab abcdefgh ab", narrow, 0, u"abcdefgh", 3},
      {u"abcdefgh ab  ", narrow, 0, u"abcdefgh", 2},
      // An edit control's text breaks between characters, at least one per line.
      {u"abcdefgh", narrow, DT_EDITCONTROL, nullptr, 3},
      {u"WW", 1, DT_EDITCONTROL, nullptr, 2},
  };
  for (const Case& c : cases) {
    const RECT r = t.Calc(c.text, RECT{0, 0, c.width, 100}, DT_WORDBREAK | c.fmt);
    // Where an edit breaks the text, the result may exceed the given width only by what a single
    // character needs: at width 1, one W still goes on each line.
    if (c.widest)
      EXPECT_EQ(r.right, t.Width(c.widest)) << StringToUtf8(c.text);
    else
      EXPECT_LE(r.right, std::max(c.width, t.Width(u"W"))) << StringToUtf8(c.text);
    EXPECT_EQ(r.bottom, c.lines * t.tm.tmHeight) << StringToUtf8(c.text);
  }
  // Drawn into the narrow rectangle, the whole word goes on one line.
  TextDC d;
  RECT dr{0, 0, narrow, 100};
  // DT_NOCLIP lets the ink pass the right edge, which the next check relies on; the return value
  // shows that only one line was used.
  EXPECT_EQ(DrawText(d.dc, u"abcdefgh", -1, &dr, DT_WORDBREAK | DT_NOCLIP), d.tm.tmHeight);
  EXPECT_GT(d.InkRight(), narrow);
}

TEST(DrawText, EllipsesShortenToFit) {
  TextDC t;
  // This width ends inside "World", so neither ellipsis form can keep the whole text.
  const int avail = t.Width(u"Hello Wor");
  struct Case {
    UINT fmt;
    const char16_t* text;
    const char16_t* expectedStart;
    const char16_t* expectedEnd;
  };
  const Case cases[] = {
      {DT_END_ELLIPSIS, u"Hello World Again", u"Hello", u"..."},
      {DT_WORD_ELLIPSIS, u"Hello World Again", u"Hello", u"..."},
      {DT_PATH_ELLIPSIS, u"C:\\data\\deep\\file.txt", u"", u"\\file.txt"},
  };
  for (const Case& c : cases) {
    // The path gets just enough room for the drive, the dots and the file name, which forces the
    // middle folders out.
    const int width = c.fmt == DT_PATH_ELLIPSIS ? t.Width(u"C:\\...\\file.txt") : avail;
    // DT_MODIFYSTRING writes the shortened text back, so the buffer must be writable and have room
    // to spare; the longest text here is 21 characters. The zero fill keeps it terminated for the
    // read below.
    char16_t buffer[64] = {};
    const std::u16string_view text(c.text);
    std::copy(text.begin(), text.end(), buffer);
    RECT r{0, 0, width, 20};
    DrawTextEx(t.dc, buffer, static_cast<int>(text.size()), &r, c.fmt | DT_SINGLELINE | DT_MODIFYSTRING | DT_CALCRECT,
               nullptr);
    const std::u16string shown(buffer);
    // The path case has an empty start, which matches anything, so only its end is tested.
    EXPECT_TRUE(shown.starts_with(c.expectedStart)) << StringToUtf8(shown);
    EXPECT_TRUE(shown.ends_with(c.expectedEnd)) << StringToUtf8(shown);
    EXPECT_LE(t.Width(shown.c_str()), width) << StringToUtf8(shown);
    EXPECT_LE(r.right, width);
  }
  // DrawTextW never writes into the caller's text.
  const char16_t original[] = u"Hello World Again";
  RECT r{0, 0, avail, 20};
  DrawTextW(t.dc, original, -1, &r, DT_END_ELLIPSIS | DT_MODIFYSTRING | DT_SINGLELINE);
  EXPECT_EQ(std::u16string(original), u"Hello World Again");
}

TEST(DrawText, AlignmentAlsoAtNegativeCoordinates) {
  struct Case {
    UINT fmt;
    int rectLeft;
  };
  const Case cases[] = {{DT_CENTER, 10}, {DT_CENTER, -90}, {DT_RIGHT, -90}, {DT_LEFT, -90}};
  for (const Case& c : cases) {
    TextDC t;
    // Scrolled content: the rectangle may start left of the origin.
    SetViewportOrgEx(t.dc, c.rectLeft < 0 ? 100 : 0, 0, nullptr);
    // At -90 the rectangle is -90..-10, which the origin of 100 shifts to device 10..90, the same
    // place as the unscrolled case.
    RECT r{c.rectLeft, 0, c.rectLeft + 80, 20};
    DrawText(t.dc, u"II", 2, &r, c.fmt | DT_SINGLELINE);
    const int w = t.Width(u"II");
    const int devLeft = c.rectLeft + (c.rectLeft < 0 ? 100 : 0);
    const int expectedLeft = c.fmt == DT_CENTER ? devLeft + (80 - w) / 2 : c.fmt == DT_RIGHT ? devLeft + 80 - w : devLeft;
    // The tolerance covers the gap between a letter's origin and its first ink.
    EXPECT_NEAR(t.InkLeft(), expectedLeft, 2) << c.fmt << " " << c.rectLeft;
  }
}

TEST(DrawText, VerticalCentringAndReturnValue) {
  TextDC t;
  RECT r{0, 0, 100, 40};
  const int h = t.tm.tmHeight;
  // The value is the distance from the rectangle's top to the bottom of the text, not the text
  // height: with a height of 14 it would be 13 + 14 = 27.
  EXPECT_EQ(DrawText(t.dc, u"x", 1, &r, DT_SINGLELINE | DT_VCENTER), (40 - h) / 2 + h);
  EXPECT_EQ(DrawText(t.dc, u"x", 1, &r, DT_SINGLELINE | DT_BOTTOM), 40);
  EXPECT_EQ(DrawText(t.dc, u"x\ny", 3, &r, 0), 2 * h);
  DRAWTEXTPARAMS p;
  p.iLeftMargin = 5;
  p.iRightMargin = 7;
  RECT m{0, 0, 100, 40};
  DrawTextEx(t.dc, const_cast<char16_t*>(u"ab"), 2, &m, DT_CALCRECT | DT_SINGLELINE, &p);
  // The margins are added as plain pixels on both sides of the text.
  EXPECT_EQ(m.right, 5 + t.Width(u"ab") + 7);
  EXPECT_EQ(p.uiLengthDrawn, 2u);
}

TEST(DrawText, TabsPrefixUnderlineAndClipping) {
  TextDC t;
  const RECT tabbed = t.Calc(u"a\tb", RECT{0, 0, 10, 10}, DT_SINGLELINE | DT_EXPANDTABS);
  // The letter before the tab is narrower than eight average characters, so "b" starts exactly at
  // the first default stop.
  EXPECT_EQ(tabbed.right, 8 * t.tm.tmAveCharWidth + t.Width(u"b"));
  DRAWTEXTPARAMS p;
  // The tab length in the parameters works with DT_EXPANDTABS alone, without DT_TABSTOP.
  p.iTabLength = 2;
  RECT two{0, 0, 10, 10};
  DrawTextEx(t.dc, const_cast<char16_t*>(u"a\tb"), 3, &two, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT, &p);
  EXPECT_EQ(two.right, 2 * t.tm.tmAveCharWidth + t.Width(u"b"));
  // DT_TABSTOP carries the tab length in its second byte (and then cannot measure).
  TextDC d;
  RECT wide{0, 0, 200, 30};
  // The 3 sits in the bits that otherwise mean DT_NOCLIP and DT_EXTERNALLEADING, so those flags
  // cannot be combined with DT_TABSTOP.
  DrawText(d.dc, u"a\tI", 3, &wide, DT_SINGLELINE | DT_EXPANDTABS | DT_TABSTOP | (3 << 8));
  EXPECT_NEAR(d.InkRight(), 3 * d.tm.tmAveCharWidth + d.Width(u"I"), 2);

  // The prefixed letter is underlined one row below the baseline; hidden with DT_HIDEPREFIX.
  auto underlineRow = [&](UINT extra) {
    TextDC u;
    RECT r{0, 0, 100, 30};
    DrawText(u.dc, u"&__", 3, &r, DT_SINGLELINE | extra);
    int count = 0;
    for (int x = 0; x < 100; ++x) count += u.At(x, u.tm.tmAscent + 1) != kWhitePx;
    return count;
  };
  const int shown = underlineRow(0), hidden = underlineRow(DT_HIDEPREFIX);
  EXPECT_GT(shown, 0);
  // The underscores may put ink of their own on this row, so the hidden count is compared with the
  // shown one and not with zero.
  EXPECT_LT(hidden, shown);

  TextDC c;
  RECT r{0, 0, 6, 30};
  DrawText(c.dc, u"WWWW", 4, &r, DT_SINGLELINE);
  EXPECT_LE(c.InkRight(), 6);
  TextDC n;
  // The same rectangle serves again, since drawing without DT_CALCRECT leaves it unchanged.
  DrawText(n.dc, u"WWWW", 4, &r, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(n.InkRight(), 6);
}

TEST(DrawText, EditControlDropsAPartlyVisibleLastLine) {
  TextDC t;
  // One and a half lines of height leave the second line only partly visible.
  RECT r{0, 0, 100, t.tm.tmHeight + t.tm.tmHeight / 2};
  DrawText(t.dc, u"x\nx", 3, &r, DT_EDITCONTROL);
  int lowest = -1;
  // Rows are scanned downwards, so the last assignment leaves the lowest row with ink; the second
  // line would begin at tmHeight.
  for (int y = 0; y < t.surface.height; ++y)
    for (int x = 0; x < t.surface.width; ++x)
      if (t.At(x, y) != kWhitePx) lowest = y;
  EXPECT_LT(lowest, t.tm.tmHeight);
}

}  // namespace
