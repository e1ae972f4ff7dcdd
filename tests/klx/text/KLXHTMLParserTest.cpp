// The HTML parser from documents to trees: the shapes of a corpus of
// documents, the styles of words, tables, character references, attribute
// values, pictures and controls, and documents made to break it.
#include "klx/text/KLXHTMLParser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "KLXHTMLTestUtils.h"
#include "KLXTextDrawFixture.h"
#include "klx/text/KLXDTD.h"
#include "klx/text/KLXTextTable.h"
#include "klx/text/KLXTextWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/Services.h"

namespace {

// One document and the tree it must give. In shape, a node's children stand in parentheses, "_" is
// a blank, an alignment follows a colon as in P:CENTER, and braces hold what is kept in the tree
// but not shown, tags included.
struct ShapeCase {
  const char* name;
  std::u16string html;
  // Compared character for character, so the spaces between siblings count too.
  std::string shape;
};

class HTMLParserShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(HTMLParserShapeTest, BuildsTheTree) { EXPECT_EQ(HtmlTree(GetParam().html), GetParam().shape); }

// The lambda at the end turns each case's name into its test name, so a name must be unique and
// hold only letters, digits and underscores, or googletest refuses the suite. Some shapes hold
// nodes the document does not write: a bare <li> gets a UL around it, and in the table of rows a,b
// and c the short second row is filled up with an empty TD().
INSTANTIATE_TEST_SUITE_P(
    Corpus, HTMLParserShapeTest,
    testing::Values(
        ShapeCase{"Empty", u"", ""},
        ShapeCase{"OnlyADocType", u"<!DOCTYPE html>", "{<!DOCTYPE >}"},
        ShapeCase{"OnlyTextIsOneParagraph", u"only text", "P(only _ text)"},
        ShapeCase{"SecondParagraphIsASibling", u"<p>a<p>b", "P(a) P(b)"},
        ShapeCase{"LowerCaseDocument",
                  u"<html><head><title>t</title></head><body><p align=center>x</p></body></html>",
                  "{<title >} {t} {</title >} P:CENTER(x)"},
        ShapeCase{"DocumentLaidOutInLines",
                  u"<html>\n<head>\n<title>t</title>\n<style>p</style>\n</head>\n<body>\n<p>a</p>\n<p>b</p>\n</body>\n</html>\n",
                  "{<title >} {t} {</title >} {<style >} {p} {</style >} P(a) { } P(b)"},
        ShapeCase{"HeadElementsAreHidden", u"<head><title>t</title><meta name=a><style>p</style></head><p>x",
                  "{<title >} {t} {</title >} {<meta name=a >} {<style >} {p} {</style >} P(x)"},
        ShapeCase{"ListItemOutsideAListGetsOne", u"<body><li>x", "UL(LI(P(x)))"},
        ShapeCase{"Lists", u"<body><ul><li>a<li>b</ul><ol><li>c</ol>", "UL(LI(P(a)) LI(P(b))) OL(LI(P(c)))"},
        ShapeCase{"ListItemHoldsBlocks", u"<body><ul><li>a<p>b</ul>", "UL(LI(P(a P(b))))"},
        ShapeCase{"TextInAListOutsideItsItemsShows", u"<ul>text<li>a</li>more</ul><ol><b>x</b><li>c</ol>after",
                  "UL(P(text) LI(P(a)) P(more)) OL(P(x) LI(P(c))) P(after)"},
        ShapeCase{"UnterminatedHeadingKeepsItsText", u"<body><h1>x", "P(x)"},
        ShapeCase{"Heading", u"<body><h2 align=right>x</h2>y", "P:RIGHT(x) P(y)"},
        ShapeCase{"FormInsideAFormIsDropped", u"<body><form><p>a<form>b</form>", "P(a b)"},
        ShapeCase{"TextDirectlyInAForm", u"<form>Name: <input> <b>now</b><p>next</p>tail</form><p>after",
                  "Name: _ CTL:TEdit _ now P(next) tail P(after)"},
        ShapeCase{"LessThanThatOpensNoTagIsText", u"<p>a < b and c > d</p><p><tt>zpipe < foo.txt > foo.txt.z</tt>",
                  "P(a _ < _ b _ and _ c _ > _ d) P(zpipe _ < _ foo.txt _ > _ foo.txt.z)"},
        ShapeCase{"PreExcludesBig", u"<body><pre>x<big>y</big></pre>", "P(x y)"},
        ShapeCase{"ParagraphEndsAtATable", u"<p>a<table><tr><td>x</table>b", "P(a) TABLE(TR(TD(P(x)))) P(b)"},
        ShapeCase{"CellsEndAtTheNextCellOrRow", u"<table><tr><td>a<td>b<tr><td>c</table>",
                  "TABLE(TR(TD(P(a)) TD(P(b))) TR(TD(P(c)) TD()))"},
        ShapeCase{"NestedTables", u"<table><tr><td><table><tr><td>in</table>out</table>",
                  "TABLE(TR(TD(TABLE(TR(TD(P(in)))) P(out))))"},
        ShapeCase{"TreeOfItems", u"<tree><item>one<item>two</item></item></tree>", "TREE(ITEM(P(one) ITEM(P(two))))"},
        ShapeCase{"RepeatBlock", u"<p>x</p><repeat count=2><p>r</repeat>", "P(x) P(r) P(r)"},
        ShapeCase{"Leaves", u"<body><hr><p>a<br>b<img src=a.png><input><control vclclass=TButton>",
                  "HR P(a BR b IMG:a.png CTL:TEdit CTL:TButton)"},
        ShapeCase{"SpansShowTheirText", u"<p>a<span>b</span>c", "P(a b c)"},
        ShapeCase{"DefinitionListShowsItsText", u"<body><dl><dt>t<dd>d</dl>", "P(t) d"},
        // What follows a list or an element that hides its content stays visible.
        ShapeCase{"DefinitionListEndsAtItsEndTag", u"<body><dl><dt>t<dd>d</dl><p>after", "P(t) d P(after)"},
        ShapeCase{"ButtonEndsAtItsEndTag", u"<p>a<button>x</button>b</p><p>after</p>", "P(a {<button >} {x} {</button >} b) P(after)"},
        ShapeCase{"LabelEndsAtItsEndTag", u"<p>a<label>x</label>b</p><p>after</p>", "P(a x b) P(after)"},
        ShapeCase{"OptionsEndAtTheNextOptionAndTheSelect",
                  u"<p>a<select><option>x<option>y</select>b</p><p>after</p>", "P(a {<select >} {<option >} {x} {<option >} {y} {</select >} b) P(after)"},
        // An element left open ends where an element around it or the document ends.
        ShapeCase{"UnclosedHeadingEndsWithItsTable", u"<table><tr><td><h1>t</table><p>LAST", "TABLE(TR(TD(P(t)))) P(LAST)"},
        ShapeCase{"DocumentCutInsideATable", u"<p>before</p><table><tr><td>cell one", "P(before) TABLE(TR(TD(P(cell _ one))))"},
        ShapeCase{"DocumentCutInsideAList", u"<ul><li>one<li>two<b>bold", "UL(LI(P(one)) LI(P(two bold)))"},
        // A script's or a style sheet's content ends only at its own end tag.
        ShapeCase{"EndTagsInAScriptEndNothing",
                  u"<html><head><title>t</title></head><body><p>a</p><script>s='</body></html>';</script><p>after</p></body></html>",
                  "{<title >} {t} {</title >} P(a) {<script >} {s='</body></html>';} {</script >} P(after)"},
        ShapeCase{"UnclosedInlineEndsWithItsParagraph", u"<div><em>x</div><p>after", "x P(after)"},
        // A part of the document that comes again is read where it stands;
        // nothing before it is hidden and nothing after it lost.
        ShapeCase{"SecondDocumentType", u"<!DOCTYPE a=1><!DOCTYPE b=2>x", "{<!DOCTYPE a=1 >} {<!DOCTYPE b=2 >} P(x)"},
        ShapeCase{"SecondHead", u"<head><title>a</title></head><head><title>b</title></head><p>c</p>",
                  "{<title >} {a} {</title >} {<title >} {b} {</title >} P(c)"},
        ShapeCase{"ContentAfterTheEndOfTheBody", u"<p>one</p><p>two</p></body><p>three</p></body>four",
                  "P(one) P(two) P(three) P(four)"},
        ShapeCase{"ContentAfterTheEndOfTheDocument", u"<html><body><p>a</p></body></html><p>b</p></html></html>c",
                  "P(a) P(b) P(c)"},
        // What a head holds stays hidden: a head without a title, comments
        // before and in it, style sheets in the body, empty scripts.
        ShapeCase{"HeadWithoutATitle", u"<html><head><meta a=1><style>a {}</style></head><body><p>x",
                  "{<meta a=1 >} {<style >} {a {}} {</style >} P(x)"},
        ShapeCase{"CommentsBeforeAndInTheHead",
                  u"<!DOCTYPE html>\n<html>\n<!-- made by -->\n<head>\n<meta a=1>\n<!-- c -->\n<title>T</title>\n</head>\n"
                  u"<body><p>x</p></body></html>",
                  "{<!DOCTYPE >} {<!--     made by -- >} {<head >} {<meta a=1 >} {<!--     c -- >} {<title >} {T} {</title >} "
                  "P(x)"},
        ShapeCase{"StyleSheetInTheBody", u"<p>a</p><style>p {}</style><p>b<style>q {}</style>c",
                  "P(a) {<style >} {p {}} {</style >} P(b {<style >} {q {}} {</style >} c)"},
        ShapeCase{"EmptyElementsOfText", u"<title></title><script src=a.js></script><p>x<textarea></textarea>y",
                  "{<title >} {</title >} {<script src=a.js >} {</script >} P(x {<textarea >} {</textarea >} y)"},
        ShapeCase{"CharacterReferencesInText", u"caf&eacute; a&nbsp;b &lt;i&gt;", "P(café _ a\u00A0b _ <i>)"},
        ShapeCase{"QuotationHoldsText", u"<blockquote>&lt;a&gt;<br>b<p>c</p></blockquote>", "P(<a> BR b P(c))"},
        ShapeCase{"RunOfTildesIsText", u"<p>Title<br>~~~~~ ~~x", "P(Title BR ~~~~~ _ )"},
        ShapeCase{"EveryHtmlNameDecodes", u"&uuml;&ucirc;&yacute;&thorn;&yuml; &hellip;&rsquo;&apos;&euro; &AMP;&TRADE;",
                  "P(\u00fc\u00fb\u00fd\u00fe\u00ff _ \u2026\u2019'\u20ac _ &\u2122)"}),
    [](const auto& info) { return info.param.name; });

// ---- styles of words ----

// The first word of the tree with the given text.
const TKLXText* FindWord(const TKLXBaseText* node, const String& text) {
  // A word ends its branch whether it matches or not. The whole text must be equal, so looking for
  // "a" passes over "after".
  if (auto* t = dynamic_cast<const TKLXText*>(node)) return t->GetText() == text ? t : nullptr;
  // Depth first and in document order, so of two equal words the earlier one is found. The pointer
  // returned belongs to the tree and lives no longer than it.
  if (auto* list = dynamic_cast<const TKLXParsedTextList*>(node))
    for (Integer i = 0; i < list->GetCount(); ++i)
      if (auto* found = FindWord(list->GetSubItem(i), text)) return found;
  // Reached by a list without the word and by nodes that are neither words nor lists, such as
  // null.
  return nullptr;
}

// Writes a word's format as one line in a fixed order: size, face, font style, colour, link, sub
// or sup, relief. Apart from the size, a setting left at its default adds nothing, so a plain word
// is "10pt" and a setting that leaks out of its element shows up as extra text in the comparison.
std::string Style(const TKLXText* w) {
  std::string s = Utf8(w->Format->FontSize) + "pt";
  if (!w->Format->FontFace.empty()) s += " " + Utf8(w->Format->FontFace);
  if (w->Format->FontStyle.Contains(fsBold)) s += " bold";
  if (w->Format->FontStyle.Contains(fsItalic)) s += " italic";
  if (w->Format->FontStyle.Contains(fsUnderline)) s += " underline";
  if (w->Format->FontStyle.Contains(fsStrikeOut)) s += " strike";
  // The colour is written as the decimal value of the TColor; clDefault means that no colour was
  // set. The expected strings are built from the same numbers, see kRed and kBlue.
  if (w->Format->FontColor != clDefault) s += " color=" + std::to_string(w->Format->FontColor);
  if (w->Link) s += " link=" + Utf8(w->GetHREF());
  if (w->Format->SubscriptStyle == tssSubscript) s += " sub";
  if (w->Format->SubscriptStyle == tssSuperscript) s += " sup";
  // Indexed by the value of TextStyle, so the strings must stay in the order of its enumerators,
  // with the empty one at tsNormal.
  static const char* styles[] = {"", " sunken", " raised", " pcolor-sunken", " pcolor-raised"};
  s += styles[w->Format->TextStyle];
  // Light and shadow are written for words with a relief only; otherwise their values would have
  // to be spelled out in every plain case.
  if (w->Format->TextStyle != tsNormal) {
    s += " light=" + std::to_string(w->Format->LightColor) + "/" + std::to_string(w->Format->LightDepth);
    s += " shadow=" + std::to_string(w->Format->ShadowColor) + "/" + std::to_string(w->Format->ShadowDepth);
  }
  return s;
}

// Several words of one document can be checked in a case. They are looked up with FindWord, which
// takes the first match, so the words checked must differ from each other within the document.
struct StyleCase {
  const char* name;
  std::u16string html;
  std::vector<std::pair<String, std::string>> words;  // word, style
};

class HTMLParserStyleTest : public testing::TestWithParam<StyleCase> {};

TEST_P(HTMLParserStyleTest, GivesWordsTheirStyle) {
  TKLXHTMLParser parser;
  auto root = ParseHtml(parser, GetParam().html);
  for (const auto& [word, style] : GetParam().words) {
    const TKLXText* w = FindWord(root.get(), word);
    // Stops the case at a missing word, because Style would read through the null pointer; a wrong
    // style only records a failure and the remaining words are still checked.
    ASSERT_NE(w, nullptr) << Utf8(word);
    EXPECT_EQ(Style(w), style) << Utf8(word);
  }
}

const std::string kRed = std::to_string(clRed);
const std::string kBlue = std::to_string(clBlue);
const std::string kBlack = std::to_string(clBlack);
// The relief of a word whose element names no colours or depths: button highlight and button
// shadow, both at depth 1. The Sunken case sets its light itself and so shares only the shadow
// half.
const std::string k3D = " light=" + std::to_string(clBtnHighlight) + "/1 shadow=" + std::to_string(clBtnShadow) + "/1";

// Sizes run in steps: 3 is 14pt, 4 is 16pt, 5 is 18pt and 6 is 24pt. So +1 over a base of 3 gives
// 16pt, and <big> and <small> inside size 4 give 18pt and 14pt. A base font also sets the colour
// to black, which is why those words carry a colour that plain ones lack. Of a list of faces the
// first is taken.
INSTANTIATE_TEST_SUITE_P(
    Corpus, HTMLParserStyleTest,
    testing::Values(
        StyleCase{"PlainWord", u"w", {{u"w", "10pt"}}},
        StyleCase{"BoldInsideEmphasis",
                  u"<em>a<b>b</b>c</em>d",
                  {{u"a", "10pt italic"}, {u"b", "10pt bold italic"}, {u"c", "10pt italic"}, {u"d", "10pt"}}},
        StyleCase{"UnderlineAndStrike", u"<u>a<s>b</s></u>", {{u"a", "10pt underline"}, {u"b", "10pt underline strike"}}},
        StyleCase{"PhraseStyles", u"<strong>a</strong><var>b</var><code>c</code>",
                  {{u"a", "10pt bold"}, {u"b", "10pt bold italic"}, {u"c", "10pt Courier"}}},
        StyleCase{"RelativeFontSizeOverTheBase", u"<basefont size=3><font size=+1>w</font>",
                  {{u"w", "16pt color=" + kBlack}}},
        StyleCase{"PointSize", u"<font point-size=11>w</font>", {{u"w", "11pt"}}},
        StyleCase{"FontWithoutSizeTakesTheBase", u"<basefont size=5><font color=Red>w</font>",
                  {{u"w", "18pt color=" + kRed}}},
        StyleCase{"FontFaceAndColour", u"<font face=\"Arial,Helvetica\" color=#0000FF>w</font>x",
                  {{u"w", "10pt Arial color=" + kBlue}, {u"x", "10pt"}}},
        StyleCase{"FontWithoutFaceKeepsTheOuterFace", u"<tt><font size=2>a</font>b</tt>",
                  {{u"a", "12pt Courier"}, {u"b", "10pt Courier"}}},
        StyleCase{"ClosingBaseFontRestoresTheOuterBase", u"<basefont size=4>a<basefont size=6>b</basefont>c",
                  {{u"a", "16pt color=" + kBlack}, {u"b", "24pt color=" + kBlack}, {u"c", "16pt color=" + kBlack}}},
        StyleCase{"BigAndSmallStepTheSizeAndKeepTheFace", u"<font face=Arial size=4><big>a</big><small>b</small></font>",
                  {{u"a", "18pt Arial"}, {u"b", "14pt Arial"}}},
        StyleCase{"HeadingSize", u"<h1>w</h1>x", {{u"w", "24pt"}, {u"x", "10pt"}}},
        StyleCase{"Link", u"<a href=\"x.html\">w</a>x", {{u"w", "10pt link=x.html"}, {u"x", "10pt"}}},
        StyleCase{"SubAndSup", u"a<sub>b</sub><sup>c</sup>", {{u"b", "10pt sub"}, {u"c", "10pt sup"}}},
        StyleCase{"Sunken", u"<sunken lightcolor=Red lightdepth=2>w</sunken>",
                  {{u"w", "10pt sunken light=" + kRed + "/2 shadow=" + std::to_string(clBtnShadow) + "/1"}}},
        StyleCase{"PColorTakesTheCurrentShadow", u"<pcolor>w</pcolor><pcolor style=raised>x</pcolor>",
                  {{u"w", "10pt pcolor-sunken" + k3D}, {u"x", "10pt pcolor-raised" + k3D}}}),
    [](const auto& info) { return info.param.name; });

// ---- tables ----

const TKLXTable* FirstTable(const TKLXBaseText* node) {
  // The walk of FindWord, but a table is returned before its content is searched, so an outer
  // table is found ahead of the ones nested in it.
  if (auto* t = dynamic_cast<const TKLXTable*>(node)) return t;
  if (auto* list = dynamic_cast<const TKLXParsedTextList*>(node))
    for (Integer i = 0; i < list->GetCount(); ++i)
      if (auto* found = FirstTable(list->GetSubItem(i))) return found;
  return nullptr;
}

TEST(HTMLParserTableTest, TableRowAndCellAttributes) {
  TKLXHTMLParser parser;
  // Cell a has no attributes and must take its row's height and alignment, cell b sets its own
  // over the same row, and h is a header cell spanning both columns.
  auto root = ParseHtml(parser,
                        u"<table bgcolor=Red cellspacing=2 border=1 cellpadding=3 width=2* align=left valign=top>"
                        u"<tr height=30 valign=bottom><td>a<td height=5 valign=top width=50% bgcolor=#0000FF>b"
                        u"<tr><th colspan=2 align=center>h</table>");
  const TKLXTable* table = FirstTable(root.get());
  ASSERT_NE(table, nullptr);
  // Cells are parted by ";" and rows end with a line break. The header spans two columns, so
  // nothing follows its ";": the second place of that row has no text of its own.
  EXPECT_EQ(TableText(table), u"a;b\nh;\n");
  EXPECT_EQ(table->BgColor, clRed);
  EXPECT_EQ(table->Cellspacing, 2);
  EXPECT_EQ(table->Border, 1);
  EXPECT_EQ(table->Cellpadding, 3);
  // A share of "2*" ends as -100 on a table, although ParseLength alone turns "3*" into -103; a
  // table's width keeps no share.
  EXPECT_EQ(table->Width, -100);
  EXPECT_EQ(table->Align, TKLXParaAlign::paLeft);
  EXPECT_EQ(table->VAlign, vaTop);
  // Cell takes the row first and then the column, both counted from 0.
  const TKLXCell* a = table->Cell(0, 0);
  const TKLXCell* b = table->Cell(0, 1);
  const TKLXCell* h = table->Cell(1, 0);
  ASSERT_TRUE(a && b && h);
  // 30 and bottom come from the <tr>; the 5 and top of cell b below show that a cell's own
  // attributes win over its row's.
  EXPECT_EQ(a->GetHeight(), 30);
  EXPECT_EQ(a->GetVAlign(), vaBottom);
  EXPECT_EQ(b->GetHeight(), 5);
  EXPECT_EQ(b->GetVAlign(), vaTop);
  // Percentages are kept as negative numbers, which tells 50% (-50) from a width of 50.
  EXPECT_EQ(b->GetWidth(), -50);
  EXPECT_EQ(b->GetBgColor(), clBlue);
  // Header cells read their attributes as data cells do.
  EXPECT_EQ(h->GetColspan(), 2);
  EXPECT_EQ(h->GetAlign(), TKLXParaAlign::paCenter);
}

// A cell takes its row's height and alignment; a plain row's cells hold no
// settings of their own, and read the same once copied or laid out.
TEST(HTMLParserTableTest, CellsOfAPlainRowReadTheRowsSettings) {
  TKLXHTMLParser parser;
  auto root = ParseHtml(parser, u"<table><tr><td>a<td height=7>b</table>");
  TKLXTable* table = const_cast<TKLXTable*>(FirstTable(root.get()));
  ASSERT_NE(table, nullptr);
  // Copied before anything is laid out, and only the copy is measured below. The loop thus reads
  // the same settings from a table fresh from the parser and from one that was both cloned and
  // measured.
  std::unique_ptr<TKLXTable> copy(static_cast<TKLXTable*>(table->Clone()));
  TKLXDrawFixture f;
  f.Measure(*copy, TRect{0, 0, 200, 100});
  // A row built without a document supplies the expected values, so the test follows the row's
  // defaults instead of repeating them as numbers.
  const TKLXTableRow row(nullptr);
  for (const TKLXTable* t : {table, copy.get()}) {
    const TKLXCell* a = t->Cell(0, 0);
    const TKLXCell* b = t->Cell(0, 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetHeight(), row.Height);
    EXPECT_EQ(a->GetVAlign(), row.VAlign);
    // b has a setting of its own, yet its alignment must still come from the row and its span must
    // stay 1: setting one attribute must not cut the cell off from the others.
    EXPECT_EQ(b->GetHeight(), 7);
    EXPECT_EQ(b->GetVAlign(), row.VAlign);
    EXPECT_EQ(b->GetColspan(), 1);
  }
}

TEST(HTMLParserTableTest, MalformedAttributesFallBackToTheirDefaults) {
  TKLXHTMLParser parser;
  // Each value fails in its own way: a unit after the number, letters, a sign without a number, an
  // empty text, a colour of three digits and a number too large for Integer.
  auto root = ParseHtml(parser,
                        u"<table border=\"1px\" cellspacing=x cellpadding=\"%\" width=\"*\"><tr height=\"\">"
                        u"<td bgcolor=\"#FFF\" rowspan=\"%\" colspan=\"9999999999999\" width=\"%\">a</table>"
                        u"<sunken lightdepth=deep lightcolor=nosuch>b</sunken><pcolor shadowdepth=x>c</pcolor>");
  const TKLXTable* table = FirstTable(root.get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Border, 0);
  EXPECT_EQ(table->Cellspacing, 0);
  // Cellpadding falls back to -100, which is what ParseLength gives for a lone "%", while border
  // and cellspacing fall back to 0.
  EXPECT_EQ(table->Cellpadding, -100);
  EXPECT_EQ(table->Width, -100);
  const TKLXCell* cell = table->Cell(0, 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->GetBgColor(), clDefault);
  EXPECT_EQ(cell->GetRowspan(), 1);
  // A span that does not fit Integer becomes 1, not the largest span allowed; compare the colspan
  // of 100000 among the hostile documents, which is a readable number.
  EXPECT_EQ(cell->GetColspan(), 1);
  EXPECT_EQ(cell->GetWidth(), 0);  // a width of "%" is no width
  const TKLXText* b = FindWord(root.get(), u"b");
  const TKLXText* c = FindWord(root.get(), u"c");
  ASSERT_TRUE(b && c);
  // The unreadable depth leaves the default of 1 and the unknown colour name gives clDefault, but
  // the element still applies to its word.
  EXPECT_EQ(b->Format->LightDepth, 1);
  EXPECT_EQ(b->Format->LightColor, clDefault);
  EXPECT_EQ(c->Format->ShadowDepth, 1);
}

// ---- character references and attribute values ----

struct TextCase {
  std::u16string in;
  std::u16string out;
};

// Decoded text is not scanned again, so "&amp;lt;" yields "&lt;" and not "<". A reference that
// cannot be read stays as it was written, whereas a number that names no character, such as 0, a
// surrogate or one above 10FFFF, becomes U+FFFD. For the short forms, "&notit;" is cut after "not"
// and gives the sign followed by "it;".
TEST(HTMLParserValueTest, DecodeEntitiesInOnePass) {
  const TextCase cases[] = {
      {u"plain", u"plain"},
      {u"&lt;&gt;&quot;&amp;", u"<>\"&"},
      {u"a&amp;lt;b", u"a&lt;b"},  // a decoded ampersand starts no reference
      {u"a&#65;b", u"aAb"},
      {u"a&#x41;b&#X42;", u"aAbB"},
      {u"&#65 x", u"A x"},
      {u"&#x1F600;", u"\U0001F600"},
      {u"&nbsp;", u"\u00A0"},
      {u"&euro;&eacute;&Agrave;", u"\u20AC\u00E9\u00C0"},
      // No character: the replacement character.
      {u"&#0;a&#x0;", u"\uFFFDa\uFFFD"},
      {u"&#xD800;&#xdfff;&#55296", u"\uFFFD\uFFFD\uFFFD"},
      {u"&#99999999999;&#x110000;", u"\uFFFD\uFFFD"},
      {u"&#;&#x;", u"&#;&#x;"},
      {u"&AMP; &unknown; &Amp;", u"& &unknown; &Amp;"},
      // The names browsers read without a semicolon too: the longest one
      // that starts the text; other names need theirs.
      {u"a &gt b &lt c &amp d &quot", u"a > b < c & d \""},
      {u"&gtx &copy2024 &notit; &eacutex &frac12;", u">x \u00A92024 \u00ACit; \u00E9x \u00BD"},
      {u"&AMP &LT&GT &QUOT &COPY &REG", u"& <> \" \u00A9 \u00AE"},
      {u"&euro &hellip &TRADE &Gt &apos &g &", u"&euro &hellip &TRADE &Gt &apos &g &"},
      {u"&apos;", u"'"},
  };
  // The input is added to the message because the loop goes on after a failure and the cases have
  // no names.
  for (const auto& c : cases) EXPECT_EQ(DecodeEntities(c.in), c.out) << Utf8(c.in);
}

// A TColor holds red in its lowest byte, so the pairs of digits change places: #000080 is
// 0x800000. Exactly six hex digits are accepted; three, seven or a non-digit give clDefault, as do
// an empty text and an unknown name. Names come without the "cl" of the constants.
TEST(HTMLParserValueTest, ColorFromText) {
  const std::pair<std::u16string, TColor> cases[] = {
      {u"#FF0000", static_cast<TColor>(0x0000FF)}, {u"#000080", static_cast<TColor>(0x800000)},
      {u"Red", clRed},          {u"BtnFace", clBtnFace},
      {u"", clDefault},          {u"NoSuchColour", clDefault},
      {u"#FFF", clDefault},      {u"#GG0000", clDefault},
      {u"#FF00001", clDefault},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ColorFromText(in), out) << Utf8(in);
}

// One Integer holds three kinds of length. A plain number stays as it is, n% becomes -n held
// between -1 and -100, and n* becomes -(100 + n), so 3* is -103. 0% gives -1 because 0 would no
// longer read as a percentage. Anything else, including a minus sign, a unit, a doubled sign or a
// number too large, gives -100.
TEST(HTMLParserValueTest, ParseLength) {
  const std::pair<std::u16string, Integer> cases[] = {
      {u"120", 120}, {u"50%", -50}, {u"0%", -1},     {u"150%", -100}, {u"3*", -103},        {u"100px", -100},
      {u"", -100},   {u"%", -100},  {u"*", -100},    {u"5%%", -100},  {u"99999999999", -100}, {u"-1", -100},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ParseLength(in), out) << Utf8(in);
}

TEST(HTMLParserValueTest, FontSizeToPoints) {
  TKLXHTMLParser parser;
  // Sizes outside the steps are held to the nearest end: 9 gives the largest, 28, and 0 the
  // smallest, 10. Text that is no number also gives 10. A signed size counts from the current
  // base, here the 10 points of the first step, so +1 is the second step, 12.
  for (const auto& [in, out] : {std::pair<const char16_t*, const char16_t*>{u"3", u"14"}, {u"9", u"28"},
                                {u"0", u"10"}, {u"x", u"10"}, {u"+1", u"12"}}) {
    EXPECT_EQ(parser.FontSizeToPoints(in), out) << Utf8(in);
  }
  // Moves the base to 14 points, the third step. From there +2 is the fifth step, 18, and -5 would
  // fall below the first step and is held at 10. The area stays open, so checks added after this
  // line count from the new base.
  parser.GetStyle().OpenBaseFontSizeArea(u"14");
  EXPECT_EQ(parser.FontSizeToPoints(u"+2"), u"18");
  EXPECT_EQ(parser.FontSizeToPoints(u"-5"), u"10");
}

TEST(HTMLParserValueTest, EntityTableMatchesTheHtmlNames) {
  // The parser's names against the HTML 4 names Python knows (lang and rang
  // name other angle brackets in later HTML), capitals against later HTML.
  std::string script = "import html.entities as e\nok=True\n";
  // Writes one Python test per name. The HTML 4 table is asked first, so lang and rang are
  // compared with their older values, and the later table answers for names the first lacks; "?"
  // stands in for a name in neither. print returns None, so "ok = print(...)" both reports the
  // name and clears ok.
  for (const TKLXHTMLEntity& ent : KLXHTMLEntities())
    script += "if chr(e.name2codepoint.get('" + Utf8(ent.Name) + "', ord(e.html5.get('" + Utf8(ent.Name) +
              ";', '?')))) != chr(" + std::to_string(ent.Code) + "): ok = print('" + Utf8(ent.Name) + "')\n";
  // Every HTML 4 name is there.
  script += "ours = {";
  // The check the other way round: the loop above would not notice a name missing from the
  // parser's table, so the names are handed over as a set and Python looks for its own in it.
  for (const TKLXHTMLEntity& ent : KLXHTMLEntities()) script += "'" + Utf8(ent.Name) + "',";
  script += "}\nfor n in list(e.name2codepoint) + ['apos']:\n  if n not in ours: ok = print('missing', n)\n";
  script += "print('ok' if ok else 'differs')\n";
  std::string out;
  const std::string file = testing::TempDir() + "entities.py";
  // The stream is a temporary that is closed at the end of this statement, so the script is
  // written out in full before python3 opens it.
  std::ofstream(file) << script;
  if (!RunCommand("python3 " + file, out)) ORV_SKIP_WITHOUT_TOOL() << "python3 is not available";
  // A name that differs or is missing prints a line of its own ahead of the last one, so the whole
  // output is compared, and a failure shows which names are wrong.
  EXPECT_EQ(out, "ok\n");
  EXPECT_EQ(KLXHTMLEntities().size(), 260u);  // 253 names and 7 capital spellings
}

// ---- the parse as a whole ----

TEST(HTMLParserTest, VariablesAreResolvedAtTheEnd) {
  TKLXHTMLParser parser;
  // The callback receives the name without its two tildes. One variable stands in an attribute and
  // one in the text, and the different answers show that each place got its own.
  auto root = ParseHtml(parser, u"<p align=~~AL>~~WORD", [](TObject*, const String& name) {
    return name == u"AL" ? String(u"right") : String(u"value");
  });
  EXPECT_EQ(HtmlShape(root.get()), "(P:right(value))");
}

TEST(HTMLParserTest, RegisteredForHtmlFiles) {
  bool found = false;
  // The list is searched by parser class, so the place of the entry in it does not matter; without
  // an entry for this class found stays false.
  for (const auto& e : TextParserList())
    if (e->ParserClass == TKLXHTMLParser::StaticClass()) found = e->Extensions == "HTML;HTM" && !e->IsDefault;
  EXPECT_TRUE(found);
}

// Documents made to exhaust the parser end with a tree in bounded time.
TEST(HTMLParserRobustnessTest, HostileDocumentsFinish) {
  auto repeat = [](const std::u16string& s, int n) {
    std::u16string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Taken literally some of these could not be built: the two nested repeats ask for 10^18 copies,
  // and the first cell's spans cover 10^10 places. Others nest thousands of elements without
  // closing one, or repeat end tags and list items that match nothing open.
  const std::u16string docs[] = {
      repeat(u"<b>", 3000) + u"x",
      repeat(u"<table><tr><td>", 1000) + u"x",
      repeat(u"<div><span><font>", 1000) + u"x",
      u"<table><tr><td colspan=100000 rowspan=100000>x<td colspan=65535>y</table>",
      u"x<repeat count=1000000000><repeat count=1000000000>a b</repeat></repeat>",
      u"x" + repeat(u"<repeat count=4>a", 2000),
      repeat(u"</td></tr><td>", 1000),
      repeat(u"<p>a</b><li>", 1000),
  };
  for (const auto& doc : docs) {
    // A parser of its own for each document, so that nothing one of them leaves behind can help or
    // hinder the next.
    TKLXHTMLParser parser;
    const auto start = std::chrono::steady_clock::now();
    auto root = ParseHtml(parser, doc);
    EXPECT_NE(root, nullptr);
    // The limit is wide on purpose: it is there to catch work that grows out of hand with the
    // input, not to measure speed on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  }
}

// Tables nested deeper than the parser nests elements are read flat below
// that depth: the text of the innermost cell stays visible.
TEST(HTMLParserRobustnessTest, DeeplyNestedTablesShowTheInnermostText) {
  // Every level opens three elements, so the last round has 300000 start tags and no end tag.
  // FindWord recurses through the tree as well and relies on the parser having kept its depth
  // bounded.
  for (const int levels : {100, 1000, 100000}) {
    SCOPED_TRACE(levels);
    std::u16string html;
    for (int i = 0; i < levels; ++i) html += u"<table><tr><td>";
    html += u"innermost";
    TKLXHTMLParser parser;
    auto root = ParseHtml(parser, html);
    EXPECT_NE(FindWord(root.get(), u"innermost"), nullptr);
  }
}

// Content nested past the limit is read as the text of the deepest element
// read: its words stay in order, parted where blocks, items, cells or line
// breaks parted them, nothing is kept of its tags (the tree does not grow
// with the levels), and the document goes on after it where it was written.
TEST(HTMLParserRobustnessTest, ContentNestedPastTheLimitIsReadAsText) {
  struct Case {
    const char* name;
    // The document is head, then level written n times, inner, close written n times, and tail. An
    // empty close leaves the levels open, to be ended by the tail or by the end of the document.
    std::u16string head, level, inner, close, tail;
    std::string words;  // "_" a blank
  } cases[] = {
      {"closed tables", u"", u"<table><tr><td>", u"innermost", u"</td></tr></table>", u"after", "innermost|after"},
      {"closed lists", u"", u"<ul><li>", u"a<li>b<b>c</b>d<br>e", u"</li></ul>", u"after", "a|_|b|c|d|_|e|after"},
      {"tables left open in a division", u"<div>", u"<table><tr><td>", u"x", u"", u"</div>after", "x|after"},
      {"stray and unknown tags", u"", u"<ul><li>", u"a</span><blink>b</p>c<!-- note -->d", u"</li></ul>",
       u"after", "a|b|_|c|d|after"},
      {"blanks kept as written", u"", u"<ol><li>", u"a <p>b<p> c", u"</ol>", u" after", "a|_|b|_|c|_|after"},
  };
  // Lists the words in document order with "|" between them and skips nodes that are neither words
  // nor lists. In "a<li>b<b>c</b>d<br>e" the item and the line break each leave a blank, while <b>
  // leaves none: a|_|b|c|d|_|e.
  auto words = [](const TKLXParsedTextList* root) {
    std::string out;
    std::function<void(const TKLXBaseText*)> walk = [&](const TKLXBaseText* node) {
      if (auto* t = dynamic_cast<const TKLXText*>(node)) {
        out += (out.empty() ? "" : "|") + (t->GetText() == u" " ? std::string("_") : Utf8(t->GetText()));
      } else if (auto* list = dynamic_cast<const TKLXParsedTextList*>(node)) {
        for (Integer i = 0; i < list->GetCount(); ++i) walk(list->GetSubItem(i));
      }
    };
    walk(root);
    return out;
  };
  // Counts the node itself and all nodes below it, whatever their kind, so tags kept as hidden
  // nodes would be counted too.
  std::function<Integer(const TKLXBaseText*)> nodes = [&](const TKLXBaseText* node) {
    Integer n = 1;
    if (auto* list = dynamic_cast<const TKLXParsedTextList*>(node))
      for (Integer i = 0; i < list->GetCount(); ++i) n += nodes(list->GetSubItem(i));
    return n;
  };
  // The levels of lists above the word "after", -1 without it.
  std::function<int(const TKLXBaseText*)> depthOfAfter = [&](const TKLXBaseText* node) {
    // The word itself is at 0 and each list on the way back up adds one; -1 keeps "not here" apart
    // from that 0.
    if (auto* t = dynamic_cast<const TKLXText*>(node)) return t->GetText() == u"after" ? 0 : -1;
    if (auto* list = dynamic_cast<const TKLXParsedTextList*>(node))
      for (Integer i = 0; i < list->GetCount(); ++i)
        if (const int d = depthOfAfter(list->GetSubItem(i)); d >= 0) return d + 1;
    return -1;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parse = [&c](TKLXHTMLParser& parser, int levels) {
      std::u16string html = c.head;
      for (int i = 0; i < levels; ++i) html += c.level;
      html += c.inner;
      for (int i = 0; i < levels; ++i) html += c.close;
      return ParseHtml(parser, html + c.tail);
    };
    // One parser reads the three documents in turn, so a depth or style left over from one would
    // show in the next.
    TKLXHTMLParser parser;
    // A single level is far from the limit and shows where the tail belongs when the nesting is
    // read in full; the deep documents are measured against it.
    auto shallow = parse(parser, 1);
    auto deep = parse(parser, 1000);
    auto deeper = parse(parser, 2000);
    EXPECT_EQ(words(deep.get()), c.words);
    // Twice the levels must give the same number of nodes; anything kept per level past the limit
    // would make the second tree larger.
    EXPECT_EQ(nodes(deeper.get()), nodes(deep.get()));
    // Needed for the next check to mean anything: if the word were missing from both trees, -1
    // would equal -1.
    EXPECT_GT(depthOfAfter(shallow.get()), 0);
    // If the end tags past the limit closed elements that were really read, or were not matched at
    // all, "after" would lie higher or lower than in the shallow document.
    EXPECT_EQ(depthOfAfter(deep.get()), depthOfAfter(shallow.get()));
  }
}

TEST(HTMLParserRobustnessTest, TextsOfAnOddNumberOfBytesFinish) {
  // The last byte of such a text is a character of its own; the lexer puts
  // back what it read, and putting back a lone byte as two stepped before the
  // start of the text and read the same place for ever.
  const std::string texts[] = {std::string(1, '\0'), "\x01", "<", std::string("a\0<", 3), "<\0b\0>\0x"};
  for (const std::string& bytes : texts) {
    SCOPED_TRACE(bytes.size());
    TMemoryStream stream;
    // The bytes are written raw, since text given as UTF-16 could not have an odd length.
    stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    // Writing leaves the position at the end; without this the parser would find no data and the
    // test would pass without reading a byte.
    stream.SetPosition(0);
    TKLXHTMLParser parser;
    // Coming back at all is the main point; a lexer that makes no progress would hang here.
    EXPECT_NE(parser.Parse(&stream, nullptr, nullptr, nullptr, nullptr), nullptr);
  }
}

TEST(HTMLParserRobustnessTest, BacktrackingInputsFromFuzzingFinish) {
  // The inputs are read from the source tree, so a new one is covered by placing its file in this
  // folder. A missing folder makes the iterator throw, which fails the test.
  const std::filesystem::path dir = std::filesystem::path(ORV_SOURCE_DIR) / "fuzz/regressions/text_html";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream f(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string bytes = ss.str();
    // The bytes are taken as UTF-16 units in the machine's byte order; an odd last byte is dropped
    // by the division.
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    // With the program's fixed part of the budget and with a small one.
    for (const long long base : {kKLXAttemptBase, 100LL}) {
      TKLXHTMLParser parser;
      // Must be set before the parse, which is what spends the budget. The small base makes it
      // more likely that inputs run out of attempts, so that path is covered as well.
      parser.AttemptBase = base;
      auto root = ParseHtml(parser, text);
      EXPECT_NE(root, nullptr);
      const TKLXEntryTable& table = parser.GetDTD()->GetEntryTable();
      // The budget is a fixed part plus a share for each token. Characters are counted here in
      // place of tokens, which is generous, as a word or a tag of many characters is one token;
      // one attempt beyond the budget is allowed for.
      EXPECT_LE(table.GetAttempts(), base + kKLXAttemptsPerToken * (Integer)text.size() + 1);
    }
    ++seen;
  }
  // Guards against an empty folder, where the loop would check nothing and the test would still
  // pass.
  EXPECT_GT(seen, 0);
}

}  // namespace

namespace {

// ---- pictures ----

const TKLXHTMLImage* FirstImage(const TKLXBaseText* node) {
  // Walks like FindWord and returns the first picture in document order, still owned by the tree.
  if (auto* i = dynamic_cast<const TKLXHTMLImage*>(node)) return i;
  if (auto* list = dynamic_cast<const TKLXParsedTextList*>(node))
    for (Integer i = 0; i < list->GetCount(); ++i)
      if (auto* found = FirstImage(list->GetSubItem(i))) return found;
  return nullptr;
}

TEST(HTMLParserImageTest, PicturesLoadLazilyFromTheDocumentsFolder) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "html_images";
  std::filesystem::create_directories(dir);
  TBitmap picture;
  // The sides differ, so the checks at the end would notice width and height being swapped.
  picture.SetSize(7, 5);
  picture.SaveToFile((dir / "pic.bmp").u16string());
  const std::u16string html = u"<p><img src=pic.bmp>";
  {
    // The inner block closes the file before TFileStream opens it; otherwise the document could
    // still sit in the buffer.
    std::ofstream out(dir / "doc.html", std::ios::binary);
    // Writes UTF-16 with the low byte first and no byte order mark.
    for (char16_t c : html) out.put(static_cast<char>(c & 0xFF)).put(static_cast<char>(c >> 8));
  }
  TKLXHTMLParser parser;
  // Nothing sets DocumentFolder in this test, so the folder of the picture can come only from the
  // file behind the stream. That is why the document is read from disk and not from memory.
  TFileStream file((dir / "doc.html").u16string(), fmOpenRead);
  auto root = parser.Parse(&file, nullptr, nullptr, nullptr, nullptr);
  auto* image = const_cast<TKLXHTMLImage*>(FirstImage(root.get()));
  ASSERT_NE(image, nullptr);
  // Parsing settles the path but does not open the picture; measuring it below is what loads it.
  EXPECT_FALSE(image->IsLoaded());
  EXPECT_EQ(image->FileName(), (dir / "pic.bmp").u16string());
  TKLXDrawFixture draw;
  draw.Measure(*image, TRect{0, 0, 100, 100});
  EXPECT_TRUE(image->IsLoaded());
  EXPECT_EQ(image->GetWidth(), 7);
  EXPECT_EQ(image->GetHeight(), 5);
}

TEST(HTMLParserImageTest, OnlyTheDocumentsFolderAndBelowAreRead) {
  TKLXHTMLParser parser;
  // The folder need not exist: only the resolved names are compared and no picture is measured.
  parser.DocumentFolder = u"/docs";
  // An empty result means the source was refused. Backslashes count as separators, and the path is
  // judged after its ".." parts are worked out: "sub/../a.png" ends inside the folder and is kept,
  // "sub/../../up.png" ends above it and is not. Absolute paths, shares and URLs are refused
  // whatever they point to, and so is a variable that nothing resolves.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"a.png", u"/docs/a.png"},
      {u"sub\\b.png", u"/docs/sub/b.png"},
      {u"/abs/c.png", u""},
      {u"/etc/passwd", u""},
      {u"../up.png", u""},
      {u"sub/../../up.png", u""},
      {u"sub/../a.png", u"/docs/a.png"},
      {u"\\\\server\\share\\d.png", u""},
      {u"//server/share/e.png", u""},
      {u"http://host/f.png", u""},
      {u"file:///g.png", u""},
      {u"~~PIC", u""},
  };
  for (const auto& [src, file] : cases) {
    auto root = ParseHtml(parser, u"<p><img src=\"" + src + u"\">");
    const TKLXHTMLImage* image = FirstImage(root.get());
    // A refused source still leaves a picture in the tree; it just has no file name.
    ASSERT_NE(image, nullptr) << Utf8(src);
    EXPECT_EQ(image->FileName(), file) << Utf8(src);
  }
}

}  // namespace

namespace {

TEST(HTMLParserImageTest, NameThatIsNoValidTextLoadsNothing) {
  TKLXHTMLParser parser;
  auto root = ParseHtml(parser, std::u16string(u"<img src=\"a") + char16_t(0xD800) + u".bmp\">");
  auto* image = const_cast<TKLXHTMLImage*>(FirstImage(root.get()));
  ASSERT_NE(image, nullptr);
  TKLXDrawFixture draw;
  draw.Measure(*image, TRect{0, 0, 100, 100});
  // The picture counts as loaded although nothing was read, and it measures as having no width;
  // the bad name must not raise an error out of the layout.
  EXPECT_TRUE(image->IsLoaded());
  EXPECT_EQ(image->GetWidth(), 0);
}

}  // namespace
