// The mini-HTML language and its engine: colours and entities, layout
// sizes, hit tests along a mouse path, anchors and hover styling, and the
// pixels where the placement of text is fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/RtlString.h"
#include "platform/vcl/ImgList.h"
#include "sky/visual/SkyMiniHtml.h"
#include "sky/visual/SkyPictureContainer.h"
#include "tests/platform/vcl/GraphicsTestSupport.h"
#include "tests/support/Services.h"

namespace {

std::string U8MiniHtml(const String& s) { return StringToUtf8(s); }

TEST(SkyMiniHtmlLanguage, ColourNamesAndValues) {
  struct Case {
    const char16_t* name;
    TColor value;
  } names[] = {
      {u"clred", 0x0000FF},          {u"clblue", 0xFF0000},     {u"clblack", 0},
      {u"clmaroon", 0x000080},       {u"clbtnface", clBtnFace}, {u"clbackground", ColorOf(0xFF000001u)},
      {u"clinfobk", clInfoBk},       {u"clRed", 0},             {u"clunknown", 0},
  };
  for (const Case& c : names) EXPECT_EQ(MiniHtmlColorByName(c.name), c.value) << U8MiniHtml(c.name);
  EXPECT_EQ(MiniHtmlHexColor(u"#ff0000"), 0x0000FF);
  EXPECT_EQ(MiniHtmlHexColor(u"#FF0000"), 0x0000FF);
  EXPECT_EQ(MiniHtmlHexColor(u"#0080Fe"), 0xFE8000);
  EXPECT_EQ(MiniHtmlHexColor(u"#12"), 0x000012);  // short: the missing pairs read as 0
}

// The "<#" rule written as it reads: find, remove, search again before the
// removal; the fast pass must give the same text for any input.
String HashTagsByTheRule(String s) {
  std::size_t from = 0;
  for (std::size_t at; (at = s.find(u"<#", from)) != String::npos; from = at > 0 ? at - 1 : 0) {
    s.erase(at, 1);
    if (const std::size_t gt = s.find(u'>', at); gt != String::npos) s.erase(gt, 1);
  }
  return s;
}

TEST(SkyMiniHtmlLanguage, HashTagsAsTheRuleInOnePass) {
  std::mt19937 rng(120);
  const String alphabet = u"<#>a";
  for (int round = 0; round < 3000; ++round) {
    String text(rng() % 14, u'a');
    for (Char& c : text) c = alphabet[rng() % alphabet.size()];
    ASSERT_EQ(ExpandHashTags(text), HashTagsByTheRule(text)) << U8MiniHtml(text);
  }
  // Many repeats in one text: the pass stays linear.
  String many;
  for (int i = 0; i < 80000; ++i) many += u"<#1>x";
  const String expanded = ExpandHashTags(many);
  EXPECT_EQ(expanded.size(), 80000u * 3);
  EXPECT_EQ(expanded.substr(0, 6), u"#1x#1x");
}

TEST(SkyMiniHtmlLanguage, TextHelpers) {
  EXPECT_EQ(ExpandHashTags(u"<#1>"), u"#1");
  EXPECT_EQ(ExpandHashTags(u"a<#b>c<#d"), u"a#bc#d");
  EXPECT_EQ(ExpandHashTags(u"<<#a>#>"), u"#a#");  // a "<" joined to a "#" by the removal
  EXPECT_EQ(LineBreaksToTags(u"a\r\nb\nc", true), u"a<BR>bc");
  EXPECT_EQ(LineBreaksToTags(u"a\r\nb", false), u"ab");
  String s = u"x &AMP; &amp;";
  EXPECT_TRUE(ReplaceFirstNoCase(u"&amp;", u"&&", s));
  EXPECT_EQ(s, u"x && &amp;");
  EXPECT_FALSE(ReplaceFirstNoCase(u"&lt;", u"<", s));
  EXPECT_EQ(MiniHtmlEscape(u"C:\\<Daten> & mehr"), u"C:\\&lt;Daten&gt; &amp; mehr");
}

// A canvas of 400 x 200 white pixels with a pinned font.
class SkyMiniHtml : public ::testing::Test {
 protected:
  SkyMiniHtml() : canvas(400, 200) {
    canvas.GetFont()->SetName(u"Liberation Sans");
    canvas.GetFont()->SetSize(10);
    canvas.GetFont()->SetColor(clBlack);
    canvas.GetBrush()->SetColor(clWhite);
    gh = canvas.TextHeight(u"gh");
  }
  bool Run(const String& html, TRect r, TMiniHtmlArgs a = {}) { return DrawMiniHtml(&canvas, html, r, a, out); }
  TMiniHtmlResult Measure(const String& html, int width, TMiniHtmlArgs a = {}) {
    a.MeasureOnly = true;
    DrawMiniHtml(&canvas, html, TRect{0, 0, width, 200}, a, out);
    return out;
  }
  int Width(const String& s) { return canvas.TextWidth(s); }
  // Whether a pixel in R matches: red, blue or any non-white one.
  bool Any(const TRect& r, bool (*match)(std::uint32_t)) {
    for (int y = std::max(0, r.top); y < std::min(200, r.bottom); ++y)
      for (int x = std::max(0, r.left); x < std::min(400, r.right); ++x)
        if (match(canvas.At(x, y))) return true;
    return false;
  }
  static bool Inked(std::uint32_t p) { return (p & 0xFFFFFF) != 0xFFFFFF; }
  static bool Reddish(std::uint32_t p) { return ((p >> 16) & 0xFF) > 160 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90; }
  static bool Bluish(std::uint32_t p) { return (p & 0xFF) > 160 && ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90; }
  // The leftmost inked column in rows Top..Bottom, or -1.
  int FirstInk(int top, int bottom) {
    for (int x = 0; x < 400; ++x)
      for (int y = top; y < bottom; ++y)
        if (Inked(canvas.At(x, y))) return x;
    return -1;
  }

  TSurfaceCanvas canvas;
  TMiniHtmlResult out;
  int gh = 0;
};

TEST_F(SkyMiniHtml, VisibleTextOfSegments) {
  struct Case {
    const char16_t* html;
    const char16_t* shown;
  } cases[] = {
      {u"a &lt;b&gt; c", u"a <b> c"},
      {u"a < b", u"a < b"},               // a "<" that opens no tag is text
      {u"x <5 and <b>bold</b>", u"x <5 and bold"},
      {u"C:\\Daten<", u"C:\\Daten<"},
      {u"&permil;", u"\u2030"},
      {u"&Copy; &EURO;", u"\u00A9 \u20AC"},
      {u"x &amp; y", u"x && y"},          // the prefix form of one ampersand
      {u"&amp;amp;", u"&&&"},             // each replacement also sees what earlier ones produced
      {u"&LT;&lt;", u"<<"},
      {u"&lt;&LT;", u"<&LT;"},            // upper case only while a lower-case one is left
      {u"<#1> tag", u"#1 tag"},
      {u"a<BR>b", u"a\rb"},
      {u"a<Z>hidden</Z>b", u"ahiddenb"},  // hidden text is still reported
      {u"<unknown>x</unknown>", u"x"},
      {u"<SUB >x", u"x"},
  };
  for (const Case& c : cases) {
    Run(c.html, TRect{0, 0, 400, 200});
    EXPECT_EQ(out.PlainTextOut, c.shown) << U8MiniHtml(c.html);
  }
}

TEST_F(SkyMiniHtml, EscapedUserValuesShowWhole) {
  const String value = u"\\\\srv\\<Daten> & Co";
  Run(u"Pfad: <b>" + MiniHtmlEscape(value) + u"</b>", TRect{0, 0, 400, 200});
  EXPECT_EQ(out.PlainTextOut, u"Pfad: \\\\srv\\<Daten> && Co");
  Measure(u"<b>" + MiniHtmlEscape(u"Tom&Jerry") + u"</b>", 400);
  canvas.GetFont()->SetStyle(TFontStyles{fsBold});
  EXPECT_EQ(out.MeasuredWidth, Width(u"Tom&Jerry") + 2);
}

TEST_F(SkyMiniHtml, LayoutSizes) {
  const int wordA = Width(u"aaa ");
  struct Case {
    const char16_t* html;
    int width;
    int lineSpacing;
    int lines;
    int extra;          // -1: a subscript line
  } cases[] = {
      {u"", 400, 0, 1, 0},
      {u"abc", 400, 0, 1, 0},
      {u"a<BR>b", 400, 2, 2, 0},
      {u"a<BR>   b", 400, 0, 2, 0},
      {u"aaa bbb ccc", wordA * 2 - 1, 0, 2, 0},
      {u"aaa bbb ccc", wordA - 2, 0, 3, 0},                 // every word alone
      {u"<UL><LI>one<LI>two</UL>", 400, 0, 3, 0},           // the list tag ends its own line
      {u"a<HR>b", 400, 0, 2, 0},
      {u"a<P>b</P>c", 400, 0, 2, 0},
      {u"<IMG SRC=\"IDX:5\">", 400, 0, 1, 0},
      {u"x<SUB>2</SUB>", 400, 0, 1, -1},                    // -1: a quarter more
  };
  for (const Case& c : cases) {
    TMiniHtmlArgs a;
    a.LineSpacing = c.lineSpacing;
    Measure(c.html, c.width, a);
    const int expected = c.extra >= 0 ? c.lines * (gh + c.lineSpacing) : gh + gh / 4;
    EXPECT_EQ(out.MeasuredHeight, expected) << U8MiniHtml(c.html);
  }
  Measure(u"abc  ", 400);
  EXPECT_EQ(out.MeasuredWidth, Width(u"abc") + 2);
  Measure(u"abc def", 400);
  EXPECT_EQ(out.MeasuredWidth, Width(u"abc def") + 2);
  Measure(u"", 400);
  EXPECT_EQ(out.MeasuredWidth, 0);
  // No line is wider than the rectangle; a word wider than a line is broken
  // where the line ends, never inside an entity or a surrogate pair.
  Measure(u"aaa bbb ccc", wordA * 2 - 1);
  EXPECT_LE(out.MeasuredWidth - 2, wordA * 2 - 1);
  String emoji;
  for (int i = 0; i < 20; ++i) emoji += u"\U0001F600";
  // Ampersands that open no entity are text and do not hold a long word together.
  const String withAmpersands = u"AT&T" + String(40, u'x') + u"&amp;" + String(40, u'y');
  for (const String& word : {String(60, u'x'), emoji, withAmpersands}) {
    SCOPED_TRACE(U8MiniHtml(word));
    Measure(word, 60);
    EXPECT_LE(out.MeasuredWidth - 2, 60);
    EXPECT_GE(out.MeasuredHeight, 2 * gh);
  }
}

TEST_F(SkyMiniHtml, FontSizes) {
  TSurfaceCanvas probe(10, 10);
  probe.GetFont()->Assign(canvas.GetFont());
  struct Case {
    const char16_t* html;
    int points;
  } cases[] = {
      {u"<FONT size=3>xxxxxxxx", 12}, {u"<FONT SIZE=\"7\">xxxxxxxx", 7}, {u"<FONT SIZE=\"1\">xxxxxxxx", 8},
      {u"<font size=\"5\">xxxxxxxx", 16}, {u"<FONT SIZE=\"20\">xxxxxxxx</FONT>", 20},
      {u"<FONT SIZE=\"20\"><FONT FACE=\"Liberation Sans\"></F>xxxxxxxx", 10},  // back to the base font
      {u"<FONT SIZE=\"99999\">xxxxxxxx", 1000},  // sizes that would only exhaust memory are capped
  };
  for (const Case& c : cases) {
    probe.GetFont()->SetSize(c.points);
    // Wide enough for the word at every size: a narrower box would break it.
    Measure(c.html, 100000);
    EXPECT_EQ(out.MeasuredWidth, probe.TextWidth(u"xxxxxxxx") + 2) << U8MiniHtml(c.html);
  }
}

TEST_F(SkyMiniHtml, ColoursAreDrawn) {
  Run(u"<font color=\"clRed\">xxxx</FONT>", TRect{0, 0, 400, 200});
  EXPECT_TRUE(Any(TRect{0, 0, 60, gh}, Reddish));
  canvas.GetBrush()->SetColor(clWhite);
  canvas.FillRect(TRect{0, 0, 400, 200});
  // The closing tag returns to the base font, not to the outer tag.
  Run(u"<FONT COLOR=\"#0000FF\"><FONT SIZE=\"20\">x</FONT>yyyy", TRect{0, 0, 400, 200});
  const int xWidth = [&] {
    TSurfaceCanvas probe(10, 10);
    probe.GetFont()->Assign(canvas.GetFont());
    probe.GetFont()->SetSize(20);
    return probe.TextWidth(u"x");
  }();
  EXPECT_TRUE(Any(TRect{0, 0, xWidth, 60}, Bluish));
  EXPECT_FALSE(Any(TRect{xWidth + 1, 0, 400, 60}, Bluish));
  EXPECT_TRUE(Any(TRect{xWidth + 1, 0, 400, 60}, Inked));
}

// Closing tags without their opening ones leave the text visible in the base colour.
TEST_F(SkyMiniHtml, StrayClosingTagsKeepTheTextColour) {
  for (const char16_t* html : {u"</H1>xxxx", u"</HI>xxxx", u"</A>xxxx"}) {
    canvas.GetBrush()->SetColor(clWhite);
    canvas.FillRect(TRect{0, 0, 400, 200});
    canvas.GetFont()->SetColor(clRed);
    TMiniHtmlArgs a;
    a.HoverFontColor = clBlue;
    a.HoverColor = clBlue;
    Run(html, TRect{0, 0, 400, 200}, a);
    EXPECT_TRUE(Any(TRect{0, 0, 60, gh}, Reddish)) << U8MiniHtml(html);
  }
}

TEST_F(SkyMiniHtml, OffsetsAndAlignment) {
  // The offset places the first line and the following ones alike, from the rectangle's left.
  Run(u"<OF x=\"40\">a<BR>b", TRect{10, 0, 400, 200});
  EXPECT_EQ(FirstInk(0, gh), FirstInk(gh, 2 * gh));
  EXPECT_GE(FirstInk(0, gh), 50);
  EXPECT_LE(FirstInk(0, gh), 52);

  canvas.GetBrush()->SetColor(clWhite);
  canvas.FillRect(TRect{0, 0, 400, 200});
  Run(u"<P ALIGN=\"CENTER\">xx</P>yy<BR><P ALIGN=\"LEFT\">zz", TRect{0, 0, 400, 200});
  const int centred = (400 - Width(u"xx")) / 2;
  EXPECT_NEAR(FirstInk(0, gh), centred, 2);
  EXPECT_NEAR(FirstInk(gh, 2 * gh), (400 - Width(u"yy")) / 2, 2);  // the alignment persists
  EXPECT_LE(FirstInk(2 * gh, 3 * gh), 2);

  // A paragraph indent moves this and the following lines; an indent tag moves the rest of its line.
  canvas.FillRect(TRect{0, 0, 400, 200});
  Run(u"<P INDENT=\"30\">x<BR>y<BR><P INDENT=\"0\">z<IN x=\"100\">w", TRect{0, 0, 400, 200});
  EXPECT_NEAR(FirstInk(0, gh), 30, 2);
  EXPECT_NEAR(FirstInk(gh, 2 * gh), 30, 2);
  EXPECT_LE(FirstInk(2 * gh, 3 * gh), 2);
  EXPECT_FALSE(Any(TRect{Width(u"z") + 2, 2 * gh, 99, 3 * gh}, Inked));
  EXPECT_TRUE(Any(TRect{100, 2 * gh, 100 + Width(u"w"), 3 * gh}, Inked));
}

TEST_F(SkyMiniHtml, HugeNumbersInTagsStayWithinTheCanvasArithmetic) {
  // Offsets and angles of any size: drawn and measured without overflowing.
  for (const char16_t* markup : {u"<R a=\"906666666\">x", u"<R a=\"-2147483648\">x", u"<OF x=\"2147483647\">x",
                                 u"<IN x=\"2147483647\">x", u"<OF x=\"-2147483648\">x"}) {
    Run(markup, TRect{0, 0, 400, 200});
    EXPECT_GT(out.MeasuredHeight, 0) << U8MiniHtml(markup);
  }
}

TEST_F(SkyMiniHtml, HitTestsAlongAMousePath) {
  const String html = u"go <A HREF=\"one\">first</A> and <A HREF=\"two\" TITLE=\"t\">second</A> end";
  std::vector<std::string> seen;
  for (int x = 0; x < Width(u"go first and second end") + 10; x += 2) {
    TMiniHtmlArgs a;
    a.HitTestOnly = true;
    a.HitX = x;
    a.HitY = gh / 2;
    const bool hit = Run(html, TRect{0, 0, 400, 200}, a);
    const std::string anchor = hit ? U8MiniHtml(out.AnchorAtPoint) + "#" + std::to_string(out.AnchorIndexAtPoint) : "";
    if (seen.empty() || seen.back() != anchor) seen.push_back(anchor);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"", "one#1", "", "two#2", ""}));
  EXPECT_EQ(out.AnchorCount, 2);

  // Below the text band there is no hit.
  TMiniHtmlArgs below;
  below.HitTestOnly = true;
  below.HitX = Width(u"go ") + 2;
  below.HitY = gh + 3;
  EXPECT_FALSE(Run(html, TRect{0, 0, 400, 200}, below));
}

TEST_F(SkyMiniHtml, WrappedAnchorReportsTheLineUnderThePoint) {
  const int width = Width(u"aaa bbb ") + 4;
  TMiniHtmlArgs a;
  a.HitTestOnly = true;
  a.HitX = 2;
  a.HitY = gh + gh / 2;
  EXPECT_TRUE(Run(u"aaa <A HREF=\"x\">bbb ccc</A>", TRect{0, 0, width, 200}, a));
  EXPECT_EQ(out.AnchorAtPoint, u"x");
  EXPECT_EQ(out.HoverAnchorRect.top, gh);
  EXPECT_EQ(out.HoverAnchorRect.left, 0);
  EXPECT_EQ(out.HoverAnchorRect.right, Width(u"ccc"));
}

TEST_F(SkyMiniHtml, AnchorAndHoverStyling) {
  const String html = u"<A HREF=\"a\">xxxx</A> <A HREF=\"b\">xxxx</A>";
  const int second = Width(u"xxxx ");
  struct Case {
    int hover;
    bool firstBg, secondBg;
  } cases[] = {{1, true, false}, {2, false, true}, {-1, false, false}};
  for (const Case& c : cases) {
    canvas.GetBrush()->SetColor(clWhite);
    canvas.FillRect(TRect{0, 0, 400, 200});
    TMiniHtmlArgs a;
    a.HoverStyle = true;
    a.HoverAnchorIndex = c.hover;
    a.HoverColor = clRed;
    Run(html, TRect{0, 0, 400, 200}, a);
    EXPECT_EQ(Reddish(canvas.At(1, gh / 2)), c.firstBg) << c.hover;
    EXPECT_EQ(Reddish(canvas.At(second + 1, gh / 2)), c.secondBg) << c.hover;
  }
  // Without hover styling every anchor is drawn in the anchor colour.
  canvas.FillRect(TRect{0, 0, 400, 200});
  Run(html, TRect{0, 0, 400, 200});
  EXPECT_TRUE(Any(TRect{0, 0, second, gh}, Bluish));
  EXPECT_TRUE(Any(TRect{second, 0, 2 * second, gh}, Bluish));
}

TEST_F(SkyMiniHtml, DrawingStopsAtTheBottomButMeasuringDoesNot) {
  Run(u"a<BR>b<BR>c<BR>d", TRect{0, 0, 400, gh * 2});
  EXPECT_EQ(out.MeasuredHeight, 2 * gh);
  Measure(u"a<BR>b<BR>c<BR>d", 400);
  TMiniHtmlArgs a;
  a.MeasureOnly = true;
  DrawMiniHtml(&canvas, u"a<BR>b<BR>c<BR>d", TRect{0, 0, 400, 0}, a, out);
  EXPECT_EQ(out.MeasuredHeight, 4 * gh);
}

TEST_F(SkyMiniHtml, WithoutWordWrapLinesEndWithAnEllipsis) {
  TMiniHtmlArgs a;
  a.WordWrap = false;
  const String longText = u"word word word word word word word word word word word word";
  Run(longText + u"<BR>next", TRect{0, 0, 100, 200}, a);
  EXPECT_EQ(out.MeasuredHeight, 2 * gh);
  EXPECT_TRUE(Any(TRect{0, 0, 100, gh}, Inked));
  EXPECT_FALSE(Any(TRect{101, 0, 400, gh}, Inked));
}

// The ellipsis shortens what is drawn at the edge, never what a segment
// measures: every segment after a tag keeps its whole width.
TEST_F(SkyMiniHtml, WithoutWordWrapEverySegmentMeasuresWhole) {
  const String html = u"first <B>second</B> third <A HREF=\"x\">fourth</A>";
  for (const int left : {0, 30}) {
    SCOPED_TRACE(left);
    TMiniHtmlArgs wrap;
    wrap.MeasureOnly = true;
    DrawMiniHtml(&canvas, html, TRect{left, 0, 400, 200}, wrap, out);
    const int wrapped = out.MeasuredWidth;
    TMiniHtmlArgs a = wrap;
    a.WordWrap = false;
    DrawMiniHtml(&canvas, html, TRect{left, 0, 400, 200}, a, out);
    EXPECT_EQ(out.MeasuredWidth, wrapped);
    EXPECT_GE(out.MeasuredWidth, Width(u"first second third fourth"));

    // The anchor is hit where it is drawn, at the end of the line.
    TMiniHtmlArgs hit;
    hit.WordWrap = false;
    hit.HitTestOnly = true;
    hit.HitX = left + wrapped - 2 - Width(u"fourth") / 2;
    hit.HitY = gh / 2;
    EXPECT_TRUE(Run(html, TRect{left, 0, 400, 200}, hit));
    EXPECT_EQ(out.AnchorAtPoint, u"x");
  }
}

TEST_F(SkyMiniHtml, ImagesFromTheImageList) {
  TImageList list(nullptr, 16, 16);
  TBitmap red;
  red.SetSize(16, 16);
  red.GetCanvas()->GetBrush()->SetColor(clRed);
  red.GetCanvas()->FillRect(TRect{0, 0, 16, 16});
  for (int i = 0; i < 4; ++i) list.Add(&red, nullptr);
  TMiniHtmlArgs a;
  a.Images = &list;
  Run(u"ab<IMG SRC=\"IDX:0\">cd", TRect{0, 0, 400, 200}, a);
  EXPECT_EQ(out.MeasuredWidth, Width(u"ab") + 16 + Width(u"cd") + 2);
  EXPECT_EQ(out.MeasuredHeight, std::max(gh, 16));
  EXPECT_TRUE(Reddish(canvas.At(Width(u"ab") + 8, 8)));

  Run(u"<IMG SRC=\"IDX:5\">", TRect{0, 0, 400, 200}, a);
  EXPECT_EQ(out.MeasuredWidth, 0);

  canvas.GetBrush()->SetColor(clWhite);
  canvas.FillRect(TRect{0, 0, 400, 200});
  a.ScaledImages = true;
  a.ScaleFactor = 2;
  Run(u"ab<IMG SRC=\"idx:1\">cd", TRect{0, 0, 400, 200}, a);
  EXPECT_TRUE(Reddish(canvas.At(Width(u"ab") + 30, 30)));  // stretched to 32 x 32
  EXPECT_EQ(out.MeasuredWidth, Width(u"ab") + 16 + Width(u"cd") + 2);

  // An image inside an anchor is hit, and the anchor's title is reported.
  TMiniHtmlArgs hit;
  hit.Images = &list;
  hit.HitTestOnly = true;
  hit.HitX = 8;
  hit.HitY = 8;
  EXPECT_TRUE(Run(u"<A HREF=\"pic\" TITLE=\"Bild\"><IMG SRC=\"IDX:0\"></A>", TRect{0, 0, 400, 200}, hit));
  EXPECT_EQ(out.AnchorAtPoint, u"pic");
  EXPECT_EQ(out.FocusedAnchor, u"Bild");
}

// "SSYS:" and "LSYS:" show the icon of a file, a folder or a stock index from
// the installed icon theme, laid out at the system lists' sizes.
TEST_F(SkyMiniHtml, SystemIconsOfFilesAndIndexes) {
  if (!std::filesystem::exists("/usr/share/icons/Adwaita/16x16/places/folder.png"))
    ORV_SKIP_WITHOUT_TOOL() << "the Adwaita icon theme is not installed";
  struct Case {
    String source;
    int size;
  } cases[] = {
      {u"SSYS:Rechnung.pdf", 16}, {u"lsys:Rechnung.pdf", 32}, {u"SSYS:3", 16},
      {u"LSYS:/usr", 32},  // an existing folder
      {u"SSYS:Łódź.txt", 16},
      // types met first in the small list or first in the large one
      {u"SSYS:bild.png", 16}, {u"LSYS:bild.png", 32}, {u"LSYS:lied.mp3", 32}, {u"SSYS:lied.mp3", 16},
      {u"SSYS:seite.html", 16}, {u"SSYS:tabelle.ods", 16}, {u"LSYS:tabelle.ods", 32},
  };
  for (const Case& c : cases) {
    const String html = u"a<IMG SRC=\"" + c.source + u"\">b";
    Measure(html, 400);
    EXPECT_EQ(out.MeasuredWidth, Width(u"a") + c.size + Width(u"b") + 2) << U8MiniHtml(c.source);
    EXPECT_EQ(out.MeasuredHeight, std::max(gh, c.size)) << U8MiniHtml(c.source);
    canvas.GetBrush()->SetColor(clWhite);
    canvas.FillRect(TRect{0, 0, 400, 200});
    Run(html, TRect{0, 0, 400, 200});
    const int left = Width(u"a");
    EXPECT_TRUE(Any(TRect{left, 0, left + c.size, c.size}, Inked)) << U8MiniHtml(c.source) << ": the icon is drawn";
  }
}

TEST_F(SkyMiniHtml, PicturesFromTheContainerAndTheCache) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("skyhtml-red-" + std::to_string(::getpid()) + ".bmp");
  {
    TBitmap red;
    red.SetSize(10, 10);
    red.GetCanvas()->GetBrush()->SetColor(clRed);
    red.GetCanvas()->FillRect(TRect{0, 0, 10, 10});
    red.SaveToFile(Utf8ToString(file.string()));
  }
  const String fileSource = u"FILE://" + Utf8ToString(file.string());
  TPictureContainer container(nullptr);
  for (const char16_t* name : {u"logo", u"3"}) {
    TPictureItem* item = container.GetItems()->Add();
    item->SetName(name);
    item->GetPicture()->LoadFromFile(Utf8ToString(file.string()));
    ASSERT_FALSE(item->GetPicture()->GetEmpty());
  }
  THTMLPictureCache cache;
  TMiniHtmlArgs a;
  a.PictureContainer = &container;
  a.ImageCache = &cache;
  struct Case {
    String html;
    int width, height;  // the picture's layout size
  } cases[] = {
      {u"<IMG SRC=\"LOGO\">", 10, 10},  // container names ignore case
      {u"<IMG SRC=\"logo\" WIDTH=\"32\" HEIGHT=\"32\">", 32, 32},
      {u"<IMG SRC=\"logo\" WIDTH=\"20\">", 20, 20},
      {u"<IMG SRC=\"logo\" HEIGHT=\"30\">", 30, 30},
      {u"<IMG SRC=\"missing\">", 0, 0},
      {u"<IMG SRC=\"IDX:3\">", 10, 10},  // no image list: the container is asked for "3"
      {u"<IMG SRC=\"" + fileSource + u"\">", 10, 10},
      {u"<IMG SRC=\"https://example.org/a.png\">", 0, 0},  // never fetched: no space
  };
  for (const Case& c : cases) {
    Measure(c.html, 400, a);
    EXPECT_EQ(out.MeasuredWidth, c.width ? c.width + 2 : 0) << U8MiniHtml(c.html);
    EXPECT_EQ(out.MeasuredHeight, std::max(gh, c.height)) << U8MiniHtml(c.html);
  }
  // Pictures loaded by locator stay in the cache and are found there again.
  EXPECT_EQ(cache.GetCount(), 2);
  Measure(u"<IMG SRC=\"" + fileSource + u"\">", 400, a);
  EXPECT_EQ(cache.GetCount(), 2);

  Run(u"x<IMG SRC=\"logo\">y", TRect{0, 0, 400, 200}, a);
  EXPECT_TRUE(Reddish(canvas.At(Width(u"x") + 5, 5)));
  std::filesystem::remove(file);
}

TEST_F(SkyMiniHtml, DecorationsAreDrawnWhereTheyBelong) {
  const int word = Width(u"wrong");
  struct Case {
    const char16_t* html;
    TRect red;      // holds red pixels
    TRect clean;    // holds none
  } cases[] = {
      // The bullet sits at the line's start, 2 to 10 pixels below the line top.
      {u"<UL><LI TYPE=\"SQUARE\" COLOR=\"clRed\">one</UL>", TRect{2, gh + 3, 8, gh + 9}, TRect{0, gh, 11, gh + 2}},
      {u"<E>wrong</E> right", TRect{0, gh - 1, word, gh + 2}, TRect{word + 2, 0, 400, 200}},
      {u"x<HR COLOR=\"clRed\">y", TRect{0, gh + 1, 400, gh + 2}, TRect{0, 0, 400, gh}},
      {u"<FONT BGCOLOR=\"clRed\">xx</FONT>yy", TRect{0, 0, 2, gh}, TRect{Width(u"xx") + 1, 0, 400, 200}},
      {u"<P BGCOLOR=\"clRed\">x", TRect{390, 0, 400, gh}, TRect{0, gh + 1, 400, 200}},
      {u"<BO BGCOLOR=\"clRed\">x", TRect{390, 190, 400, 200}, TRect{0, 0, 0, 0}},
      {u"<SH>xxxx</SH>", TRect{0, 0, 40, gh + 3}, TRect{50, 0, 400, 200}},
  };
  for (const Case& c : cases) {
    canvas.GetBrush()->SetColor(clWhite);
    canvas.FillRect(TRect{0, 0, 400, 200});
    TMiniHtmlArgs a;
    a.ShadowColor = clRed;
    Run(c.html, TRect{0, 0, 400, 200}, a);
    EXPECT_TRUE(Any(c.red, Reddish)) << U8MiniHtml(c.html);
    EXPECT_FALSE(Any(c.clean, Reddish)) << U8MiniHtml(c.html);
  }
  // A highlight takes the system's highlight colours.
  Run(u"<HI>xxxx</HI>", TRect{0, 0, 400, 200});
  EXPECT_EQ(canvas.At(1, 1) & 0xFFFFFF, static_cast<std::uint32_t>(
      ((ColorToRGB(clHighlight) & 0xFF) << 16) | (ColorToRGB(clHighlight) & 0xFF00) | ((ColorToRGB(clHighlight) >> 16) & 0xFF)));
}

TEST_F(SkyMiniHtml, FocusedAnchor) {
  TMiniHtmlArgs a;
  a.FocusAnchorIndex = 1;
  Run(u"<A HREF=\"one\">first</A> <A HREF=\"two\">second</A>", TRect{0, 0, 400, 200}, a);
  EXPECT_EQ(out.FocusedAnchor, u"two");
  // The focus rectangle frames the second anchor's text only: its bottom edge lies just below the line.
  const int left = Width(u"first ");
  EXPECT_TRUE(Any(TRect{left, gh, left + Width(u"second"), gh + 1}, Inked));
  EXPECT_FALSE(Any(TRect{0, gh, left - 2, gh + 1}, Inked));
}

TEST_F(SkyMiniHtml, GradientBands) {
  MiniHtmlGradient(&canvas, clBlack, clWhite, true, TRect{0, 0, 64, 10}, 0, clNone);
  EXPECT_EQ(canvas.At(10, 5), kBlackPx);  // 0 bands count as one
  MiniHtmlGradient(&canvas, clRed, clBlue, true, TRect{0, 0, 100, 10}, 4, clNone);
  EXPECT_EQ(canvas.At(1, 5), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(99, 5), 0xFF4000BFu);  // band 3: red 255 - 191, blue 191
  MiniHtmlGradient(&canvas, clWhite, clWhite, false, TRect{0, 20, 100, 40}, 2, clBlack);
  EXPECT_EQ(canvas.At(0, 30), kBlackPx);
  EXPECT_EQ(canvas.At(50, 30), kWhitePx);
}

}  // namespace
