// The rich-text document: rich text read and written again, plain text,
// positions and the kept groups.
#include "platform/vcl/RichText.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/RtfReader.h"
#include "platform/vcl/RichEditLayout.h"
#include "platform/vcl/RichTextEdit.h"
#include "tests/support/Office.h"
#include "tests/support/Services.h"
#include "tests/support/UserLocale.h"

namespace {

TRichDocument Load(std::string_view rtf) {
  TRichDocument d;
  d.LoadRtf(rtf);
  return d;
}

// Written rich text is 7-bit and starts the way blob detection expects.
void ExpectWellFormed(const std::string& rtf) {
  EXPECT_TRUE(IsRtf(rtf)) << rtf;
  for (char c : rtf) ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << rtf;
}

// Reads, writes, reads again: the second document equals the first.
TRichDocument RoundTrip(std::string_view rtf) {
  const TRichDocument first = Load(rtf);
  const std::string written = first.SaveRtf();
  ExpectWellFormed(written);
  const TRichDocument second = Load(written);
  EXPECT_EQ(second.GetText(), first.GetText()) << written;
  EXPECT_TRUE(second == first) << written;
  EXPECT_EQ(second.SaveRtf(), written);
  return first;
}

const TRichRun& RunAt(const TRichDocument& d, std::size_t para, std::size_t run) {
  return d.Paragraphs().at(para).Runs.at(run);
}

// The characters of a run: its part of its paragraph's text.
std::u16string_view RunTextAt(const TRichDocument& d, std::size_t para, std::size_t run) {
  const TRichParagraph& p = d.Paragraphs().at(para);
  std::size_t at = 0;
  for (std::size_t i = 0; i < run; ++i) at += static_cast<std::size_t>(p.Runs.at(i).Length());
  return std::u16string_view(p.Text).substr(at, static_cast<std::size_t>(p.Runs.at(run).Length()));
}

TEST(RichText, TextSurvivesTheRoundTrip) {
  struct Case {
    const char* rtf;
    String text;
  } cases[] = {
      {R"({\rtf1\ansi Gr\'fc\'dfe aus K\'f6ln})", u"Grüße aus Köln"},
      {R"({\rtf1 \u252?ber \uc0\u246\u223 e})", u"über öße"},
      {R"({\rtf1 Smile \u-10179?\u-8704? ok})", u"Smile \U0001F600 ok"},
      {R"({\rtf1 a\par b\par\par c})", u"a\r\nb\r\n\r\nc"},
      {R"({\rtf1 last mark\par})", u"last mark"},
      {R"({\rtf1 x\tab y\line z})", u"x\ty\vz"},
      // Line ends given as characters end lines, not the paragraph.
      {R"({\rtf1\uc0 a\u13\u10 b\'0dc\'0ad})", u"a\v\vb\vc\vd"},
      {R"({\rtf1 \{braces\} and \\ backslash})", u"{braces} and \\ backslash"},
      {R"({\rtf1 \u8364? \'80 \emdash})", u"€ € —"},
      {R"({\rtf1 {\pntext 1.\tab}Item})", u"Item"},
      {"{\\rtf1 digits after \\u9312? 5}", u"digits after \u2460 5"},
      {R"({\rtf1 cut off {\b inside)", u"cut off inside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    EXPECT_EQ(RoundTrip(c.rtf).GetText(), c.text);
  }
}

TEST(RichText, CharacterFormatSurvivesTheRoundTrip) {
  const TRichDocument d = RoundTrip(
      R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\froman\fcharset204 Times New Roman;}})"
      R"({\colortbl ;\red255\green0\blue0;\red0\green128\blue255;})"
      R"(\f0\fs20 plain {\b bold}{\i italic}{\ul under}{\strike gone}{\f1\fs36 big}{\cf1 red}{\highlight2 marked})"
      R"({\cf7 nocolor}\b\ulnone\ul0 tail})");
  const auto& runs = d.Paragraphs()[0].Runs;
  ASSERT_EQ(runs.size(), 10u);
  EXPECT_EQ(runs[0].Format->Face, u"Arial");
  EXPECT_EQ(runs[0].Format->Height, 200);
  EXPECT_TRUE(runs[1].Format->Bold);
  EXPECT_TRUE(runs[2].Format->Italic);
  EXPECT_TRUE(runs[3].Format->Underline);
  EXPECT_TRUE(runs[4].Format->StrikeOut);
  EXPECT_EQ(runs[5].Format->Face, u"Times New Roman");
  EXPECT_EQ(runs[5].Format->Charset, 204);
  EXPECT_EQ(runs[5].Format->Height, 360);
  EXPECT_EQ(runs[6].Format->Color, 0x0000FF);
  EXPECT_EQ(runs[6].Format->Highlight, kRichColorAuto);
  EXPECT_EQ(runs[7].Format->Highlight, 0xFF8000);
  EXPECT_EQ(runs[8].Format->Color, kRichColorAuto);  // no such colour
  EXPECT_TRUE(runs[9].Format->Bold);
  EXPECT_FALSE(runs[9].Format->Underline);
}

// Words that share an effect: every break of a section, page or table row
// ends the paragraph, "cb" marks like "highlight", and every underline style
// but the colour word "ulc" underlines.
TEST(RichText, WordsWithTheSameEffect) {
  for (const char* brk : {"par", "sect", "page", "row"}) {
    const TRichDocument d = Load(std::string("{\\rtf1 a\\") + brk + " b}");
    EXPECT_EQ(d.GetText(), u"a\r\nb") << brk;
  }
  for (const char* mark : {"cb", "chcbpat", "highlight"}) {
    const std::string rtf = std::string(R"({\rtf1{\colortbl ;\red255\green0\blue0;}{\)") + mark + "1 x}y}";
    const TRichDocument marked = RoundTrip(rtf);
    EXPECT_EQ(RunAt(marked, 0, 0).Format->Highlight, 0x0000FF) << mark;
    EXPECT_EQ(RunAt(marked, 0, 1).Format->Highlight, kRichColorAuto) << mark;
  }
  for (const auto& [word, underlined] : {std::pair{"uldb", true}, {"ulw", true}, {"ulc1", false}, {"ulnone", false}}) {
    const TRichDocument d = Load(std::string("{\\rtf1 {\\") + word + " x}}");
    EXPECT_EQ(RunAt(d, 0, 0).Format->Underline, underlined) << word;
  }
}

// What a group sets ends with it: the text after the group, and the
// paragraph its mark closes after it, have the format from before.
TEST(RichText, FormattingEndsWithItsGroup) {
  const std::string head =
      R"({\rtf1\deff0{\fonttbl{\f0 Arial;}{\f1\fcharset204 Times New Roman;}}{\colortbl ;\red255\green0\blue0;})";
  struct Case {
    const char* body;
    bool (*inside)(const TRichRun&);  // holds for the run in the group, not for the one after
  };
  const Case cases[] = {
      {R"({\b\i\ul\strike\protect x}y)",
       [](const TRichRun& r) {
         const TRichCharFormat& f = r.Format;
         return f.Bold && f.Italic && f.Underline && f.StrikeOut && f.Protected;
       }},
      {R"({\f1 x}y)",
       [](const TRichRun& r) { return r.Format->Face == u"Times New Roman" && r.Format->Charset == 204; }},
      {R"({\fs40\cf1\highlight1 x}y)",
       [](const TRichRun& r) {
         return r.Format->Height == 400 && r.Format->Color == 0xFF && r.Format->Highlight == 0xFF;
       }},
      {R"({\field{\*\fldinst HYPERLINK "http://a/"}{\fldrslt x}}y)",
       [](const TRichRun& r) { return r.Format->Link == u"http://a/"; }},
      {R"({{{{\b{{ x}}}}}}y)", [](const TRichRun& r) { return r.Format->Bold; }},
  };
  for (const Case& c : cases) {
    const TRichDocument d = Load(head + c.body + "}");
    ASSERT_EQ(d.Paragraphs()[0].Runs.size(), 2u) << c.body;
    EXPECT_TRUE(c.inside(RunAt(d, 0, 0))) << c.body;
    EXPECT_FALSE(c.inside(RunAt(d, 0, 1))) << c.body;
    EXPECT_EQ(RunAt(d, 0, 1).Format->Face, u"Arial") << c.body;
  }
  // Tab stops and indents set in a group are gone when a later mark closes the paragraph.
  const TRichDocument tabs = Load(head + R"({\tx100\li200 a\par}b\par})");
  ASSERT_EQ(tabs.Paragraphs().size(), 2u);
  EXPECT_EQ(tabs.Paragraphs()[0].Format.Tabs, std::vector<int>{100});
  EXPECT_EQ(tabs.Paragraphs()[0].Format.StartIndent, 200);
  EXPECT_TRUE(tabs.Paragraphs()[1].Format.Tabs.empty());
  EXPECT_EQ(tabs.Paragraphs()[1].Format.StartIndent, 0);
}

TEST(RichText, WriterMarksHighlightAsHighlight) {
  TRichDocument d;
  d.SetText(u"x");
  d.Paragraphs()[0].Runs[0].Format.Edit().Highlight = 0x00FFFF;
  EXPECT_NE(d.SaveRtf().find("\\highlight1"), std::string::npos) << d.SaveRtf();
}

TEST(RichText, ParagraphFormatSurvivesTheRoundTrip) {
  struct Case {
    const char* words;
    TRichParaFormat want;
  };
  auto para = [](auto set) {
    TRichParaFormat p;
    set(p);
    return p;
  };
  const Case cases[] = {
      {R"(\qc)", para([](auto& p) { p.Alignment = TRichAlignment::Center; })},
      {R"(\qj\li720\fi-360\ri200)", para([](auto& p) {
         p.Alignment = TRichAlignment::Justify;
         p.StartIndent = 360;
         p.Offset = 360;
         p.RightIndent = 200;
       })},
      {R"(\tx100\tx2000\sb120\sa240)", para([](auto& p) {
         p.Tabs = {100, 2000};
         p.SpaceBefore = 120;
         p.SpaceAfter = 240;
       })},
      {R"(\sl360\slmult1)", para([](auto& p) { p.LineSpacingRule = TRichLineSpacing::OneAndHalf; })},
      {R"(\sl480\slmult1)", para([](auto& p) { p.LineSpacingRule = TRichLineSpacing::Double; })},
      {R"(\sl300\slmult0)", para([](auto& p) {
         p.LineSpacingRule = TRichLineSpacing::AtLeast;
         p.LineSpacing = 300;
       })},
      {R"(\sl-300\slmult0)", para([](auto& p) {
         p.LineSpacingRule = TRichLineSpacing::Exactly;
         p.LineSpacing = 300;
       })},
      {R"(\sl720\slmult1)", para([](auto& p) {
         p.LineSpacingRule = TRichLineSpacing::Multiple;
         p.LineSpacing = 60;
       })},
      {R"(\sl245\slmult1)", para([](auto& p) { p.LineSpacingRule = TRichLineSpacing::Single; })},
      {R"(\sl5\slmult1)", para([](auto&) {})},
      {R"({\*\pn\pnlvlblt\pnindent360{\pntxtb\'b7}})", para([](auto& p) {
         p.Numbering = TRichNumbering::Bullet;
         p.NumberingTab = 360;
         p.NumberingList = 1;  // the list it is written in
       })},
      {R"({\*\pn\pnlvlbody\pndec\pnstart3{\pntxta .}})", para([](auto& p) {
         p.Numbering = TRichNumbering::Arabic;
         p.NumberingStyle = TRichNumberingStyle::Period;
         p.NumberingStart = 3;
         p.NumberingList = 1;  // the list it is written in
       })},
      {R"({\*\pn\pnlvlbody\pnucrm{\pntxtb (}{\pntxta )}})", para([](auto& p) {
         p.Numbering = TRichNumbering::UpperRoman;
         p.NumberingStyle = TRichNumberingStyle::Parens;
         p.NumberingList = 1;  // the list it is written in
       })},
      {R"({\*\pn\pnlvlbody\pnlcltr})", para([](auto& p) {
         p.Numbering = TRichNumbering::LowerLetter;
         p.NumberingStyle = TRichNumberingStyle::Plain;
         p.NumberingList = 1;  // the list it is written in
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string rtf = std::string("{\\rtf1 first\\par\\pard") + c.words + " second\\par\\pard third}";
    const TRichDocument d = RoundTrip(rtf);
    ASSERT_EQ(d.Paragraphs().size(), 3u);
    EXPECT_TRUE(d.Paragraphs()[0].Format == TRichParaFormat{});
    EXPECT_TRUE(d.Paragraphs()[1].Format == c.want);
    EXPECT_TRUE(d.Paragraphs()[2].Format == TRichParaFormat{});
  }
}

// Lists of the list table are numbered paragraphs (their numbers as text
// for other readers are dropped), written again as lists; a footnote shows
// its number, which is not written twice.
TEST(RichText, ListsOfTheListTableAndFootnoteMarks) {
  const TRichDocument lists = RoundTrip(
      R"({\rtf1{\*\listtable{\list{\listlevel\levelnfc0\levelstartat2\fi-360{\leveltext\'02\'00.;}})"
      R"({\listlevel\levelnfc4{\leveltext\'02\'01);}}\listid7}{\list{\listlevel\levelnfc23{\leveltext\'01\u8226 ?;}})"
      R"(\listid9}}{\*\listoverridetable{\listoverride\listid9\ls1}{\listoverride\listid7\ls2}})"
      R"(\pard{\listtext 2.\tab}\ls2 eins\par\pard{\listtext a)\tab}\ilvl1\ls2 zwei\par)"
      R"(\pard{\listtext \'b7\tab}\ls1 drei\par\pard\ls5 vier\par\pard{\*\pn\pnlvlbody\pndec})"
      R"(f\'fcnf\par\pard{\*\pn\pnlvlbody\pndec{\pntxta )}}sechs\par})");
  EXPECT_EQ(lists.GetText(), u"eins\r\nzwei\r\ndrei\r\nvier\r\nfünf\r\nsechs");
  const struct {
    TRichNumbering kind;
    TRichNumberingStyle style;
    int start;
  } want[] = {
      {TRichNumbering::Arabic, TRichNumberingStyle::Period, 2},
      {TRichNumbering::LowerLetter, TRichNumberingStyle::Paren, 1},
      {TRichNumbering::Bullet, TRichNumberingStyle::Paren, 1},
      {TRichNumbering::None, TRichNumberingStyle::Paren, 1},  // no such list
      {TRichNumbering::Arabic, TRichNumberingStyle::Plain, 1},
      {TRichNumbering::Arabic, TRichNumberingStyle::Paren, 1},
  };
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const TRichParaFormat& f = lists.Paragraphs()[i].Format;
    EXPECT_EQ(f.Numbering, want[i].kind) << i;
    EXPECT_EQ(f.NumberingStyle, want[i].style) << i;
    EXPECT_EQ(f.NumberingStart, want[i].start) << i;
  }
  EXPECT_EQ(lists.Paragraphs()[0].Format.NumberingTab, 360);
  // A style's list is the list table's read before the paragraph: one
  // before the table is in no list, and stays so once the table is written
  // ahead of it.
  const TRichDocument styled = RoundTrip(
      R"({\rtf1{\stylesheet{\s1\ls1 Liste;}}\pard\s1 Text\par{\*\listtable{\list{\listlevel\levelnfc23)"
      R"({\leveltext\'01\u8226 ?;}}\listid1}}{\*\listoverridetable{\listoverride\listid1\ls1}}\pard\s1 Punkt\par})");
  EXPECT_EQ(styled.Paragraphs()[0].Format.Numbering, TRichNumbering::None);
  EXPECT_EQ(styled.Paragraphs()[1].Format.Numbering, TRichNumbering::Bullet);

  const TRichDocument notes =
      RoundTrip(R"({\rtf1 Text{\super\chftn{\*\footnote\chftn\pard Notiz}} mehr{\*\footnote Zwei}\par})");
  EXPECT_EQ(notes.GetText(), u"Text1 mehr2");
  const std::string written = notes.SaveRtf();
  // The mark is raised as it came, written as the note's mark, which readers anchor it at.
  EXPECT_NE(written.find("Text\\super \\chftn{\\*\\footnote"), std::string::npos) << written;
  EXPECT_EQ(RunAt(notes, 0, 1).Format->Script, TRichScript::Super);
  EXPECT_NE(written.find("mehr\\chftn{\\*\\footnote"), std::string::npos) << written;
  // A note in text that is not shown (a number for other readers) goes with it.
  EXPECT_EQ(RoundTrip(R"({\rtf1 {\pntext 1.{\footnote Notiz}}Text{\footnote Zwei}\par})").GetText(), u"Text1");
  // So does a note whose ignorable mark has a blank after it.
  EXPECT_EQ(RoundTrip(R"({\rtf1 Text{\* \footnote Zwei}\par})").GetText(), u"Text1");
}

// Hidden text and text set above or below the line keep their formats.
TEST(RichText, HiddenRaisedAndLoweredTextSurviveTheRoundTrip) {
  struct Case {
    const char* rtf;
    bool hidden;
    TRichScript script;
    int offset;
  } const cases[] = {
      {R"(x{\super 2}y)", false, TRichScript::Super, 0},
      {R"(H{\sub 2}O)", false, TRichScript::Sub, 0},
      {R"(a\super b\nosupersub c)", false, TRichScript::Super, 0},
      {R"(a\sub b\sub0 c)", false, TRichScript::Sub, 0},
      {R"(a{\up6 b}c)", false, TRichScript::None, 60},
      {R"(a{\dn3 b}c)", false, TRichScript::None, -30},
      {R"(a{\up b}c)", false, TRichScript::None, 60},
      {R"(a{\v b}c)", true, TRichScript::None, 0},
      {R"(a\v b\v0 c)", true, TRichScript::None, 0},
      {R"(a{\v\super b}c)", true, TRichScript::Super, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    const TRichDocument d = RoundTrip(std::string("{\\rtf1 ") + c.rtf + "\\par}");
    ASSERT_EQ(d.Paragraphs()[0].Runs.size(), 3u);
    EXPECT_EQ(RunTextAt(d, 0, 1).size(), 1u);
    const TRichCharFormat& f = *RunAt(d, 0, 1).Format;
    EXPECT_EQ(f.Hidden, c.hidden);
    EXPECT_EQ(f.Script, c.script);
    EXPECT_EQ(f.Offset, c.offset);
    for (std::size_t run : {0u, 2u}) EXPECT_TRUE(*RunAt(d, 0, run).Format == TRichCharFormat(*RunAt(d, 0, 0).Format));
  }
  // Plain ends them all.
  const TRichDocument plain = Load(R"({\rtf1 \v\super\up4 a\plain b\par})");
  EXPECT_FALSE(RunAt(plain, 0, 1).Format->Hidden);
  EXPECT_EQ(RunAt(plain, 0, 1).Format->Script, TRichScript::None);
  EXPECT_EQ(RunAt(plain, 0, 1).Format->Offset, 0);
}

// Lists keep each paragraph's level and the bullet of that level, and
// number each level on its own; a section's end after a paragraph's makes
// no paragraph.
TEST(RichText, ListLevelsKeepTheirLabels) {
  const TRichDocument d = RoundTrip(
      R"({\rtf1{\*\listtable{\list{\listlevel\levelnfc23{\leveltext\'01\u8226 ?;}{\levelnumbers;}})"
      R"({\listlevel\levelnfc23{\leveltext\'01\u9702 ?;}{\levelnumbers;}})"
      R"({\listlevel\levelnfc23{\leveltext\'01\u9642 ?;}{\levelnumbers;}}\listid1})"
      R"({\list{\listlevel\levelnfc0{\leveltext\'02\'00.;}{\levelnumbers\'01;}})"
      R"({\listlevel\levelnfc4{\leveltext\'02\'01);}{\levelnumbers\'01;}}\listid2}})"
      R"({\*\listoverridetable{\listoverride\listid1\ls1}{\listoverride\listid2\ls2}})"
      R"(\pard\ls1 eins\par\pard\ls1\ilvl1 zwei\par\pard\ls1\ilvl2 drei\par\pard\ls1\ilvl1 vier\par)"
      R"(\pard\ls1 f\'fcnf\par\sect\sectd\pard\ls2 one\par\pard\ls2\ilvl1 a\par\pard\ls2\ilvl1 b\par)"
      R"(\pard\ls2 two\par\pard\ls2\ilvl1 c\par\sect\pard after\par})");
  EXPECT_EQ(d.GetText(), u"eins\r\nzwei\r\ndrei\r\nvier\r\nfünf\r\none\r\na\r\nb\r\ntwo\r\nc\r\nafter");
  const struct {
    int level;
    const char16_t* label;
  } want[] = {{0, u"•"}, {1, u"◦"}, {2, u"▪"}, {1, u"◦"}, {0, u"•"}, {0, u"1."},
              {1, u"a)"}, {1, u"b)"}, {0, u"2."}, {1, u"a)"}, {0, u""}};
  ASSERT_EQ(d.Paragraphs().size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.Paragraphs()[i].Format.NumberingLevel, want[i].level);
    EXPECT_EQ(RichNumberLabel(d, static_cast<int>(i)), want[i].label);
  }
  // A section at the start of a paragraph with text ends that paragraph.
  EXPECT_EQ(Load(R"({\rtf1 a\sect b\par})").GetText(), u"a\r\nb");
}

// A label that holds the numbers of the levels above ("1.1.") is written as
// it came, and a list goes on numbering across a table; a label the editor
// gave another style takes that style's own.
TEST(RichText, ListLabelsAndListsAcrossTablesAreKept) {
  const std::string rtf =
      R"({\rtf1{\*\listtable{\list{\listlevel\levelnfc0{\leveltext\'02\'00.;}{\levelnumbers\'01;}})"
      R"({\listlevel\levelnfc0{\leveltext\'04\'00.\'01.;}{\levelnumbers\'01\'03;}}\listid5})"
      R"({\list{\listlevel\levelnfc4{\leveltext\'02\'00);}{\levelnumbers\'01;}}\listid6}})"
      R"({\*\listoverridetable{\listoverride\listid5\ls1}{\listoverride\listid6\ls2}})"
      R"(\pard\ls1 eins\par\pard\ls1\ilvl1 eins.eins\par\trowd\cellx2000\pard\intbl Zelle\cell\row)"
      R"(\pard\ls1\ilvl1 eins.zwei\par\pard\ls1 zwei\par\pard\ls2 a\par\pard\ls1 drei\par})";
  const TRichDocument d = RoundTrip(rtf);
  EXPECT_EQ(d.Paragraphs()[1].Format.NumberingText, String(u"\0.\1.", 4));
  EXPECT_EQ(d.Paragraphs()[0].Format.NumberingText, u"");  // the label of its style
  const std::string written = d.SaveRtf();
  EXPECT_NE(written.find(R"({\leveltext\'04\'00.\'01.;}{\levelnumbers\'01\'03;})"), std::string::npos) << written;
  // The list before the table, after it and after the other list is one.
  EXPECT_EQ(written.find("\\listid3"), std::string::npos) << written;
  const std::size_t items = [&] {
    std::size_t n = 0;
    for (std::size_t at = written.find("\\ls1\\ilvl"); at != std::string::npos; at = written.find("\\ls1\\ilvl", at + 1)) ++n;
    return n;
  }();
  EXPECT_EQ(items, 5u) << written;

  TRichDocument changed = d;
  changed.Paragraphs()[1].Format.NumberingStyle = TRichNumberingStyle::Paren;
  const std::string again = changed.SaveRtf();
  EXPECT_NE(again.find(R"({\leveltext\'02\'01);}{\levelnumbers\'01;})"), std::string::npos) << again;
  // A paragraph numbered in the editor next to a list goes on with it.
  TRichDocument made = d;
  made.Paragraphs()[4].Format.NumberingList = 0;
  EXPECT_EQ(made.SaveRtf(), written);
}

// The layout of the pages and the document's information are kept as they
// came and written back where they stood: paper and margins, sections with
// their orientation, columns, headers and footers, and page breaks, which
// make no paragraph. A paragraph split off one that begins a page or a
// section begins neither; an edit that takes one away is told.
TEST(RichText, PageLayoutSectionsAndInformationAreKept) {
  const TRichDocument d = RoundTrip(
      R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\info{\title Bericht \u380?}{\author Anna}}\paperw11906\paperh16838)"
      R"(\margl1134\margr1134\deftab709\sectd\pgwsxn11906\headery709{\header\pard Briefkopf\par})"
      R"({\footer\pard Seite {\field{\*\fldinst PAGE}{\fldrslt 1}}\par}\pard eins\par\pard\pagebb zwei\par)"
      R"(\pard drei\page vier\par\sect\sectd\lndscpsxn\pgwsxn16838\pghsxn11906\cols2\colsx566\sbkpage)"
      R"({\header\pard Quer\par}\pard f\'fcnf\par\sect\pard sechs\par\page\par})");
  EXPECT_EQ(d.GetText(), u"eins\r\nzwei\r\ndrei\r\nvier\r\nfünf\r\nsechs\r\n");
  const struct {
    bool page, section;
  } breaks[] = {{false, false}, {true, false}, {false, false}, {true, false}, {false, true}, {false, true}, {true, false}};
  ASSERT_EQ(d.Paragraphs().size(), std::size(breaks));
  for (std::size_t i = 0; i < std::size(breaks); ++i) {
    EXPECT_EQ(d.Paragraphs()[i].PageBreak, breaks[i].page) << i;
    EXPECT_EQ(d.Paragraphs()[i].NewSection, breaks[i].section) << i;
  }
  EXPECT_EQ(d.Pages.Info, R"({\info{\title Bericht \u380?}{\author Anna}})");
  EXPECT_EQ(d.Pages.Words.size(), 5u);
  EXPECT_TRUE(d.Pages.Section.Reset);
  EXPECT_EQ(d.Pages.Section.Parts.size(), 2u);
  EXPECT_FALSE(d.Paragraphs()[5].Section->Reset);  // it goes on with the layout before
  const std::string written = d.SaveRtf();
  for (const char* part : {R"(\paperw11906\paperh16838\margl1134\margr1134\deftab709\sectd\pgwsxn11906\headery709{\header)",
                           R"(\sect\sectd\lndscpsxn\pgwsxn16838\pghsxn11906\cols2\colsx566\sbkpage{\header\pard Quer\par}\pard f)",
                           R"(\pard\pagebb zwei)"})
    EXPECT_NE(written.find(part), std::string::npos) << part << "\n" << written;

  TRichDocument edited = d;
  RichInsertText(edited, edited.PositionOf(1, 2), u"\r", TRichCharFormat{});
  RichInsertText(edited, edited.PositionOf(5, 1), u"\r", TRichCharFormat{});
  EXPECT_FALSE(edited.Paragraphs()[2].PageBreak);
  EXPECT_FALSE(edited.Paragraphs()[6].NewSection);
  EXPECT_EQ(edited.LostBreaks(), 0);
  // Joining "vier" and "fünf" takes the section away.
  RichDelete(edited, edited.PositionOf(4, 4), edited.PositionOf(5, 0));
  EXPECT_EQ(edited.LostBreaks(), 1);
  edited.Clear();
  EXPECT_EQ(edited.LostBreaks(), 0);
  EXPECT_TRUE(edited.Pages == TRichPages{});
}

// The paper, margins and orientation of the first pages: a first section's
// own words before the document's, landscape by its word or by paper wider
// than high; set, they become the document's words in place of the first
// section's, later sections keeping their own, and come back when read again.
TEST(RichText, PageSetupOfTheFirstPages) {
  const struct {
    const char* name;
    const char* header;
    TRichPageSetup setup;
  } cases[] = {
      {"none", "", {}},
      {"document", R"(\paperw11906\paperh16838\margl1134\margr1134\margt1417\margb567)",
       {11906, 16838, 1134, 1417, 1134, 567, false}},
      {"section before document", R"(\paperw12240\paperh15840\margl1800\sectd\pgwsxn16838\pghsxn11906\marglsxn720)",
       {16838, 11906, 720, {}, {}, {}, true}},
      {"landscape word", R"(\margl0\landscape)", {{}, {}, 0, {}, {}, {}, true}},
      {"section landscape word", R"(\paperw11906\paperh16838\sectd\lndscpsxn)", {11906, 16838, {}, {}, {}, {}, true}},
      {"no values", R"(\paperw0\paperh-5\margl-1\margr99999999)", {}},
  };
  for (const auto& c : cases) {
    const TRichDocument d = Load(std::string(R"({\rtf1\ansi)") + c.header + R"(\pard eins\par})");
    EXPECT_TRUE(d.Pages.PageSetup() == c.setup) << c.name;
  }

  TRichDocument d = Load(
      R"({\rtf1\ansi\paperw12240\paperh15840\margl1800\deftab709\sectd\pgwsxn12240\marglsxn1800\lndscpsxn\cols2)"
      R"(\pard eins\par\sect\sectd\pgwsxn16838\pghsxn11906\pard zwei\par})");
  const TRichPageSetup a5{8391, 11906, 1701, 850, 850, 850, false};
  d.Pages.SetPageSetup(a5);
  EXPECT_TRUE(d.Pages.PageSetup() == a5);
  const std::string written = d.SaveRtf();
  for (const char* part : {R"(\paperw8391\paperh11906\margl1701\deftab709\margt850\margr850\margb850\sectd\cols2)",
                           R"(\sect\sectd\pgwsxn16838\pghsxn11906)"})
    EXPECT_NE(written.find(part), std::string::npos) << part << "\n" << written;
  EXPECT_TRUE(Load(written).Pages.PageSetup() == a5);
  // Turned, the paper goes across; only what is given changes.
  d.Pages.SetPageSetup(TRichPageSetup{11906, 8391, {}, {}, {}, {}, true});
  EXPECT_TRUE(d.Pages.PageSetup() == (TRichPageSetup{11906, 8391, 1701, 850, 850, 850, true}));
}

// Two bullet lists in a row are one list for every reader, whatever style
// of numbers each was given: reading what was written gives the same again.
TEST(RichText, BulletListsInARowAreWrittenAsOneList) {
  TRichDocument d;
  d.SetText(u"eins\rzwei\rdrei");
  for (TRichParagraph& p : d.Paragraphs()) p.Format.Numbering = TRichNumbering::Bullet;
  d.Paragraphs()[1].Format.NumberingStyle = TRichNumberingStyle::Period;
  const std::string written = d.SaveRtf();
  EXPECT_EQ(written.find("\\listid2"), std::string::npos) << written;
  EXPECT_EQ(Load(written).SaveRtf(), written);
}

// Johab reads a backslash's byte as the won sign: a backslash in a font of
// that set, or in the name of such a font, is written as the character it is.
TEST(RichText, ABackslashInAJohabFontStaysOne) {
  const TRichDocument d = RoundTrip(R"({\rtf1{\fonttbl{\f0 A;}{\f1\fcharset130 K;}}\f1 a{\uc0\u92}b\f0 \\c\par})");
  EXPECT_EQ(d.GetText(), u"a\\b\\c");
  const TRichDocument named = RoundTrip(R"({\rtf1{\fonttbl{\f0 A;}{\f1\fcharset130 K{\uc0\u92}J;}}\f1 x\par})");
  EXPECT_EQ(RunAt(named, 0, 0).Format->Face, u"K\\J");
}

TEST(RichText, TabStopsStopAtThirtyTwo) {
  std::string rtf = "{\\rtf1\\pard";
  for (int i = 1; i <= 40; ++i) rtf += "\\tx" + std::to_string(i * 100);
  rtf += " x}";
  const TRichDocument d = RoundTrip(rtf);
  ASSERT_EQ(d.Paragraphs()[0].Format.Tabs.size(), kRichMaxTabs);
  EXPECT_EQ(d.Paragraphs()[0].Format.Tabs.back(), 3200);
}

TEST(RichText, PicturesObjectsAndUnknownGroupsAreKeptAsTheyCame) {
  struct Case {
    const char* group;
    TRichRunKind kind;
    int length;
  } cases[] = {
      {R"({\pict\dibitmap0\picw2\pich2 28000000ff00})", TRichRunKind::Picture, 1},
      {R"({\*\shppict{\pict\pngblip 89504e47}})", TRichRunKind::Picture, 1},
      {R"({\object\objemb{\*\objclass Paint.Picture}{\*\objdata 0105}{\result x}})", TRichRunKind::Object, 1},
      {R"({\*\unknownthing keep {me} \'e4 as is})", TRichRunKind::Hidden, 0},
      {R"({\*\withbin \bin3 {}\x})", TRichRunKind::Hidden, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    const std::string rtf = std::string("{\\rtf1 a") + c.group + "b}";
    const TRichDocument d = RoundTrip(rtf);
    const TRichRun& kept = RunAt(d, 0, 1);
    EXPECT_EQ(kept.Kind, c.kind);
    EXPECT_EQ(*kept.Raw, c.group);
    EXPECT_EQ(d.CharCount(), 2 + c.length);
    EXPECT_NE(d.SaveRtf().find(c.group), std::string::npos);
  }
  // Blanks before the first word count as text, once.
  const TRichDocument blank = RoundTrip("{\\rtf1 a{ \\*\\x y}b}");
  EXPECT_EQ(blank.GetText(), u"a b");
  EXPECT_EQ(*RunAt(blank, 0, 1).Raw, "{\\*\\x y}");
  // The only change to a kept group: bytes above 127 are escaped.
  const TRichDocument high = Load("{\\rtf1 {\\*\\x \xe4}}");
  EXPECT_NE(high.SaveRtf().find("{\\*\\x \\'e4}"), std::string::npos) << high.SaveRtf();
}

TEST(RichText, LinksAreReadAndWrittenAsFields) {
  const TRichDocument d = RoundTrip(
      R"({\rtf1 see {\field{\*\fldinst{HYPERLINK "https://example.org/a b"}}{\fldrslt{\ul the \b site}}} now)"
      R"({\field{\*\fldinst PAGE}{\fldrslt 7}}})");
  const auto& runs = d.Paragraphs()[0].Runs;
  ASSERT_GE(runs.size(), 4u);
  EXPECT_EQ(runs[0].Format->Link, u"");
  EXPECT_EQ(RunTextAt(d, 0, 1), u"the ");
  EXPECT_EQ(runs[1].Format->Link, u"https://example.org/a b");
  EXPECT_TRUE(runs[2].Format->Bold);
  EXPECT_EQ(runs[2].Format->Link, u"https://example.org/a b");
  EXPECT_EQ(runs[3].Format->Link, u"");
  EXPECT_EQ(d.GetText(), u"see the site now7");
}

// Every field keeps its flags and instruction with its result; a field
// whose result shows nothing is kept as it came, but a macro button shows
// its text; a result over paragraphs stays one field.
TEST(RichText, FieldsKeepTheirInstructionsAndResults) {
  struct Case {
    const char* field;
    const char16_t* text;       // the document's text
    const char* code;           // the field of the result's first run; null: kept whole
  } const cases[] = {
      {R"({\field{\*\fldinst PAGE}{\fldrslt 7}})", u"a7b", R"({\*\fldinst PAGE})"},
      {R"({\field\fldlock{\*\fldinst  DOCVARIABLE foo }{\fldrslt bar}})", u"abarb",
       R"(\fldlock{\*\fldinst  DOCVARIABLE foo })"},
      {R"({\field{\*\fldinst MACROBUTTON NoMacro [Sender's name]}{\fldrslt }})", u"a[Sender's name]b",
       R"({\*\fldinst MACROBUTTON NoMacro [Sender's name]})"},
      {R"({\field{\*\fldinst{\b DATE \\@ "dd.MM.yyyy"}}{\fldrslt 15.12.2026}})", u"a15.12.2026b",
       R"({\*\fldinst{\b DATE \\@ "dd.MM.yyyy"}})"},
      // A blank before the instruction's word is text, read once.
      {R"({\field{ \*\fldinst PAGE}{\fldrslt 7}})", u"a 7b", R"({\*\fldinst PAGE})"},
      {R"({\field{  \fldinst PAGE}{\fldrslt 7}})", u"a  7b", R"({\fldinst PAGE})"},
      {R"({\field{\*\fldinst DOCVARIABLE empty}{\fldrslt }})", u"ab", nullptr},
      {R"({\field{\*\fldinst NUMPAGES}})", u"ab", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const TRichDocument d = RoundTrip(std::string("{\\rtf1 a") + c.field + "b\\par}");
    EXPECT_EQ(d.GetText(), c.text);
    const TRichRun& run = RunAt(d, 0, 1);
    if (c.code) {
      EXPECT_EQ(run.Kind, TRichRunKind::Text);
      EXPECT_EQ(run.Format->Field, c.code);
      EXPECT_EQ(RunAt(d, 0, 2).Format->Field, "");
    } else {
      EXPECT_EQ(run.Kind, TRichRunKind::Hidden);
      EXPECT_EQ(*run.Raw, std::string(c.field).substr(0, std::string(c.field).size() - 1) +
                              (std::string(c.field).find("fldrslt") == std::string::npos ? "{\\fldrslt }}" : "}"));
    }
  }
  // A result of two paragraphs is written as one field.
  const TRichDocument toc = RoundTrip(R"({\rtf1 {\field{\*\fldinst TOC \\o "1-3"}{\fldrslt Eins\par Zwei}}\par Nach\par})");
  EXPECT_EQ(toc.GetText(), u"Eins\r\nZwei\r\nNach");
  const std::string written = toc.SaveRtf();
  EXPECT_EQ(written.find("fldinst"), written.rfind("fldinst")) << written;
  EXPECT_EQ(RunAt(toc, 1, 0).Format->Field, R"({\*\fldinst TOC \\o "1-3"})");
  EXPECT_EQ(RunAt(toc, 2, 0).Format->Field, "");
  // A field after a link in the result of a field of the same code stays a field of its own.
  const TRichDocument pages = RoundTrip(R"({\rtf1 {\field{\*\fldinst PAGE}{\fldrslt 1{\field{\*\fldinst HYPERLINK "x"})"
                                        R"({\fldrslt a}}}}{\field{\*\fldinst PAGE}{\fldrslt 2}}\par})");
  EXPECT_EQ(pages.GetText(), u"1a2");
  const std::string pagesWritten = pages.SaveRtf();
  const std::string page = "fldinst PAGE";
  EXPECT_NE(pagesWritten.find(page, pagesWritten.find(page) + 1), std::string::npos) << pagesWritten;

  // A result that goes on into a paragraph which ends after it, whose
  // formatting differs from the paragraph the field began in (a cell's
  // end, centred, numbered): that paragraph keeps its own formatting and is
  // written the same way twice.
  struct Over {
    const char* what;
    const char* rtf;
    int level;
  } const overs[] = {
      {"after a cell's end", R"({\rtf1 {\field{\*\fldinst X}{\fldrslt a\cell\pard b}}c\par})", 0},
      {"after a cell's end, in a cell", R"({\rtf1 {\field{\*\fldinst X}{\fldrslt \qc a\cell\pard\intbl b}}c\cell\row})", 1},
      {"after a centred paragraph", R"({\rtf1\qc {\field{\*\fldinst X}{\fldrslt a\par\pard b}}\pard c\par})", 0},
      {"after a numbered paragraph", R"({\rtf1{\*\pn\pnlvlbody\pndec}{\field{\*\fldinst X}{\fldrslt a\par\pard b}}\pard c\par})",
       0},
  };
  for (const Over& c : overs) {
    SCOPED_TRACE(c.what);
    const TRichDocument d = RoundTrip(c.rtf);
    ASSERT_EQ(d.Paragraphs().size(), 2u);
    const TRichParagraph& p = d.Paragraphs()[1];
    EXPECT_EQ(p.Text, u"bc");
    EXPECT_EQ(p.Format.TableLevel, c.level);
    EXPECT_EQ(p.Format.Alignment, TRichAlignment::Left);
    EXPECT_EQ(p.Format.Numbering, TRichNumbering::None);
    EXPECT_EQ(RunAt(d, 1, 0).Format->Field, "{\\*\\fldinst X}");
  }
}

// Tables: each cell's paragraphs end as a cell or, the last, as the row,
// which keeps its definition (cell edges, borders, its other words, colours
// as colours); a table in a cell is one level deeper.
TEST(RichText, TablesKeepTheirRowsCellsAndNesting) {
  const TRichDocument d = RoundTrip(
      R"({\rtf1{\colortbl;\red0\green0\blue0;\red255\green0\blue0;}Vorher\par)"
      R"(\trowd\trgaph108\trleft-108\trql\clbrdrt\brdrs\brdrw10\clbrdrb\brdrs\brdrw10\brdrcf2\cellx2000)"
      R"(\clbrdrl\brdrnone\clcbpat2\cellx5000\pard\intbl eins\cell zwei\par drei\cell\row)"
      R"(\trowd\trgaph108\cellx3000\pard\intbl unten\cell\pard\intbl\itap2 innen\nestcell)"
      R"({\*\nesttableprops\trowd\clbrdrr\brdrs\cellx1500\nestrow}{\nonesttables\par}\pard\intbl\cell\row)"
      R"(\pard Nachher\par})");
  EXPECT_EQ(d.GetText(), u"Vorher\r\neins\r\nzwei\r\ndrei\r\nunten\r\ninnen\r\n\r\nNachher");
  const struct {
    int level;
    TRichParaEnd end;
    std::vector<TRichTableCell> cells;  // of a row's end
  } want[] = {
      {0, TRichParaEnd::Paragraph, {}},
      {1, TRichParaEnd::Cell, {}},
      {1, TRichParaEnd::Paragraph, {}},
      {1, TRichParaEnd::Row, {{2000, 2 | 8}, {5000, 0}}},
      {1, TRichParaEnd::Cell, {}},
      {2, TRichParaEnd::Row, {{1500, 4}}},
      {1, TRichParaEnd::Row, {{3000, 0}}},
      {0, TRichParaEnd::Paragraph, {}},
  };
  ASSERT_EQ(d.Paragraphs().size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const TRichParaFormat& f = d.Paragraphs()[i].Format;
    EXPECT_EQ(f.TableLevel, want[i].level);
    EXPECT_EQ(f.End, want[i].end);
    EXPECT_EQ(f.Row->Cells, want[i].cells);
  }
  const TRichTableRow& first = d.Paragraphs()[3].Format.Row;
  EXPECT_EQ(first.Left, -108);
  EXPECT_EQ(first.Gap, 108);
  const auto color = std::find_if(first.Words.begin(), first.Words.end(), [](const TRichWord& w) { return w.Word == "brdrcf"; });
  ASSERT_NE(color, first.Words.end());
  EXPECT_TRUE(color->IsColor);
  EXPECT_EQ(color->Param, 0x0000FF);
  const std::string written = d.SaveRtf();
  EXPECT_NE(written.find("\\trowd\\trgaph108\\trleft-108\\trql\\clbrdrt"), std::string::npos) << written;
  EXPECT_NE(written.find("{\\*\\nesttableprops\\trowd\\clbrdrr\\brdrs\\cellx1500\\nestrow}"), std::string::npos) << written;
}

TEST(RichText, FontNamesKeepTheirCharactersButTheTableDelimiter) {
  struct Case {
    String face, read;
  } cases[] = {{u"Times\tNew\vRoman", u"Times\tNew\vRoman"}, {u"A;B", u"AB"}, {u"Schrift \u00e4", u"Schrift \u00e4"}};
  for (const Case& c : cases) {
    TRichDocument d;
    d.SetText(u"x");
    d.Paragraphs()[0].Runs[0].Format.Edit().Face = c.face;
    const TRichDocument back = Load(d.SaveRtf());
    EXPECT_EQ(RunAt(back, 0, 0).Format->Face, c.read) << d.SaveRtf();
  }
}

TEST(RichText, LinkAddressesWithQuotesAndBackslashesSurvive) {
  for (const String& address : {String(u"http://x/\"q\""), String(u"C:\\dir\\a b.txt"), String(u"\\"),
                                 String(u"a\tb\vc")}) {
    TRichDocument d;
    d.SetText(u"go");
    d.Paragraphs()[0].Runs[0].Format.Edit().Link = address;
    const TRichDocument back = Load(d.SaveRtf());
    EXPECT_EQ(RunAt(back, 0, 0).Format->Link, address) << d.SaveRtf();
  }
}

TEST(RichText, PositionsCountTheParagraphMarkOnceAndTheTextLengthTwice) {
  TRichDocument d;
  d.SetText(u"ab\r\ncde\n\rf");
  ASSERT_EQ(d.Paragraphs().size(), 4u);
  EXPECT_EQ(d.CharCount(), 2 + 1 + 3 + 1 + 0 + 1 + 1);
  EXPECT_EQ(d.GetTextLen(), 2 + 2 + 3 + 2 + 0 + 2 + 1);
  EXPECT_EQ(d.GetText(), u"ab\r\ncde\r\n\r\nf");
  EXPECT_EQ(d.GetTextRange(1, 5), u"b\rcd");
  EXPECT_EQ(d.GetTextRange(-3, 100), u"ab\rcde\r\rf");
  // Any range is the same part of the whole text, across runs, a picture and marks.
  TRichDocument runs = d;
  runs.Paragraphs()[1].AddRun(TRichRun{TRichRunKind::Picture, 0, {}, std::string("{\\pict}")});
  runs.Paragraphs()[1].AddRun(TRichRun{}, u"gh");
  const String whole = u"ab\rcde\uFFFCgh\r\rf";
  for (const TRichDocument* doc : {&d, &runs}) {
    const String all = doc->GetTextRange(0, doc->CharCount());
    if (doc == &runs) {
      EXPECT_EQ(all, whole);
    }
    for (int a = 0; a <= doc->CharCount(); ++a)
      for (int b = a; b <= doc->CharCount(); ++b)
        EXPECT_EQ(doc->GetTextRange(a, b), all.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a))) << a << ".." << b;
  }
  struct Case {
    int position, paragraph, offset;
  } cases[] = {{0, 0, 0}, {2, 0, 2}, {3, 1, 0}, {6, 1, 3}, {7, 2, 0}, {8, 3, 0}, {9, 3, 1}, {50, 3, 1}, {-1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    const TRichLocation at = d.Locate(c.position);
    EXPECT_EQ(at.Paragraph, c.paragraph);
    EXPECT_EQ(at.Offset, c.offset);
    if (c.position >= 0 && c.position <= d.CharCount()) {
      EXPECT_EQ(d.PositionOf(at.Paragraph, at.Offset), c.position);
    }
  }
}

// Rich text that gives no size gives 12 points, whatever the document's own
// default; so does \plain.
TEST(RichText, TextWithoutASizeIsTwelvePoints) {
  TRichDocument d;
  d.DefaultFormat.Height = 160;
  d.LoadRtf(R"({\rtf1 a{\fs20 b\plain c}d\fs18 e\plain f})");
  std::vector<int> heights;
  for (const TRichRun& r : d.Paragraphs()[0].Runs) heights.push_back(r.Format->Height);
  EXPECT_EQ(heights, (std::vector<int>{240, 200, 240, 180, 240}));
  EXPECT_EQ(d.GetText(), u"abcdef");
}

// A named style gives its formatting, after the one of the style it is
// based on; the sheet's names never become text.
TEST(RichText, StylesGiveTheirFormatting) {
  const TRichDocument d = RoundTrip(
      R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Liberation Mono;}}{\colortbl;\red255\green0\blue0;})"
      R"({\stylesheet{\fs28\b\snext0 Normal;}{\s1\sbasedon0\snext1\i\qc\sb120 Heading{\*\falt X};})"
      R"({\*\cs10\additive\ul\cf1 Strong;}{\s2\sbasedon2\f1 Loop;}{\ds3\fs99 Section;}})"
      R"(\pard\plain\s1 head\par\pard\plain\s0 body {\cs10 strong} \fs20 small\par\pard\plain\s2 mono\par\pard\plain\s3 x})");
  EXPECT_EQ(d.GetText(), u"head\r\nbody strong small\r\nmono\r\nx");
  const TRichRun& head = RunAt(d, 0, 0);
  EXPECT_TRUE(head.Format->Bold && head.Format->Italic);
  EXPECT_EQ(head.Format->Height, 280);
  EXPECT_EQ(d.Paragraphs()[0].Format.Alignment, TRichAlignment::Center);
  EXPECT_EQ(d.Paragraphs()[0].Format.SpaceBefore, 120);
  const TRichRun& body = RunAt(d, 1, 0);
  EXPECT_TRUE(body.Format->Bold && !body.Format->Italic);
  EXPECT_EQ(d.Paragraphs()[1].Format.Alignment, TRichAlignment::Left);
  const TRichRun& strong = RunAt(d, 1, 1);
  EXPECT_EQ(RunTextAt(d, 1, 1), u"strong");
  EXPECT_TRUE(strong.Format->Underline && strong.Format->Bold);
  EXPECT_EQ(strong.Format->Color, 0x0000FF);
  EXPECT_EQ(RunAt(d, 1, 3).Format->Height, 200);
  EXPECT_EQ(RunAt(d, 2, 0).Format->Face, u"Liberation Mono");
  EXPECT_EQ(RunAt(d, 3, 0).Format->Height, 240);
}

// A paragraph keeps its style and the words of its formatting the format
// has no value for, a later word replacing an earlier one of its kind (a
// border the border of its side), and is written in its style with every
// value the style gives, its default too, and its text's format whole.
TEST(RichText, ParagraphsKeepTheirStyleAndOtherWords) {
  const char* const sheet =
      R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;})"
      R"({\stylesheet{\s0 Normal;}{\s1\sbasedon0\keepn\outlinelevel0\qc\li200\b heading 1;}})";
  const struct {
    const char* paragraph;
    int style;
    const char* written;  // the paragraph's formatting as written
  } cases[] = {
      {R"(\pard\s1\keepn\outlinelevel0\qc\li200\b Kopf)", 1, R"(\pard\s1\qc\li200\keepn\outlinelevel0)"},
      {R"(\pard\s1\ql\li0\keepn0\b0 Links)", 1, R"(\pard\s1\ql\li0\outlinelevel0\keepn0)"},
      {R"(\pard\keep\widctlpar\keep0 Absatz)", 0, R"(\pard\widctlpar\keep0)"},
      {R"(\pard\brdrb\brdrs\brdrw10\brdrt\brdrdb\brdrb\brdrdot\brdrcf1 Rand)", 0,
       R"(\pard\brdrt\brdrdb\brdrb\brdrdot\brdrcf1)"},
      {R"(\pard\brdrs\brdrw10\cbpat1\outlinelevel2 Ohne Seite)", 0, R"(\pard\cbpat1\outlinelevel2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paragraph);
    const TRichDocument d = RoundTrip(std::string(sheet) + c.paragraph + "\\par}");
    EXPECT_EQ(d.Paragraphs()[0].Format.Style, c.style);
    const std::string saved = d.SaveRtf();
    EXPECT_NE(saved.find(std::string(c.written) + "\\f0"), std::string::npos) << saved;
  }
  // The text in a style that makes it bold, not bold itself, stays so.
  const std::string saved = Load(std::string(sheet) + R"(\pard\s1\b0 normal\par\pard\s1\b0 auch\par})").SaveRtf();
  EXPECT_FALSE(Load(saved).Paragraphs()[1].Runs[0].Format->Bold) << saved;
  // The sheet's styles are those of the sheet as written: a byte after a
  // backslash between its styles is written as an empty group, a normal
  // style without words, and the base of style 1 no longer centres it.
  const TRichDocument rewritten =
      RoundTrip("{\\rtf1{\\stylesheet{\\s0\\qc Normal;}\\\xe9{\\s1\\sbasedon0 Eins;}}\\pard\\s1\\ql Text\\par}");
  EXPECT_EQ(rewritten.Paragraphs()[0].Format.Alignment, TRichAlignment::Left);
}

// Text and font names in the code pages of the document and the fonts come
// in as their characters and are written so that they read back the same.
TEST(RichText, CodePagesSurviveTheRoundTrip) {
  const TRichDocument d = RoundTrip(
      R"({\rtf1\ansi\ansicpg932{\fonttbl{\f0\fcharset128 \'82\'6c\'82\'72 \'96\'be\'92\'a9;}{\f1\fcharset204 \'c0\'f0\'e8\'e0\'eb;}})"
      R"(\f0 \'93\'fa\'96\'7b {\f1 \'d1\'fa\'e5\'f8\'fc}})");
  EXPECT_EQ(d.GetText(), u"日本 Съешь");
  EXPECT_EQ(RunAt(d, 0, 0).Format->Face, u"ＭＳ 明朝");
  EXPECT_EQ(RunAt(d, 0, 1).Format->Face, u"Ариал");
  EXPECT_EQ(RunAt(d, 0, 1).Format->Charset, 204);
}

// A document that names no code page is read in the ANSI code page of the
// user's language; one that names it, in that one.
TEST(RichText, DocumentsWithoutACodePageReadInTheUsersOne) {
  const struct {
    const char* locale;
    const char* rtf;
    const char* text;
  } cases[] = {
      {"pl_PL.UTF-8", R"({\rtf1\ansi \'a3\'f3d\'9f})", "Łódź"},
      {"ru_RU.UTF-8", R"({\rtf1\ansi \'c6\'f3\'ea})", "Жук"},
      {"de_DE.UTF-8", R"({\rtf1\ansi Gr\'f6\'dfe})", "Größe"},
      {"pl_PL.UTF-8", R"({\rtf1\ansi\ansicpg1252 Gr\'f6\'dfe \'a3})", "Größe £"},
      {"ru_RU.UTF-8", R"({\rtf1\ansi{\fonttbl{\f0\fcharset0 A;}}\f0 \'e9})", "é"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.rtf);
    TUserLocale user(c.locale);
    EXPECT_EQ(StringToUtf8(Load(c.rtf).GetText()), c.text);
  }
}

// The groups kept as they came (a header here) name fonts, colours and
// styles by number and hold bytes of the document's code page: a save keeps
// each number for what it named and the code page the document was read
// in, also where the document named none and the user's language gave it.
// The text's own fonts and colours join the tables under numbers of their own.
TEST(RichText, ASaveKeepsWhatKeptGroupsName) {
  const struct {
    const char* locale;
    const char* rtf;
    int codePage;
  } cases[] = {
      {"pl_PL.UTF-8",
       R"({\rtf1\ansi\deff5{\fonttbl{\f5\fswiss\fcharset238 Sans PL;}{\f7\fmodern\fcharset204 Mono RU;}})"
       R"({\colortbl;\red0\green0\blue255;;\red255\green0\blue0;}{\stylesheet{\s15\f7\fs16\cf3 header;}})"
       R"({\header \pard\plain\s15\f7\fs16\cf3 \'cc\'ee\'f1\par}\f5 \'a3\'f3d\'9f {\cf1 blau}\par})",
       1250},
      {"de_DE.UTF-8",
       R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset204 Times;}}{\colortbl;\red0\green128\blue0;})"
       R"({\footer \pard\f0\cf1 \'cc\'ee\'f1\par}\f0 \'cc\par})",
       1251},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rtf);
    TRichDocument d;
    {
      TUserLocale user(c.locale);
      d.LoadRtf(c.rtf);
    }
    // New text in a font and a colour the tables do not have.
    TRichRun& run = d.Paragraphs().front().Runs.front();
    run.Format.Edit().Face = u"Neu";
    run.Format.Edit().Color = 0x123456;
    const std::string saved = d.SaveRtf();
    ExpectWellFormed(saved);
    TUserLocale other("en_US.UTF-8");
    const TRichDocument back = Load(saved);
    EXPECT_EQ(back.Tables.CodePage, c.codePage);
    EXPECT_NE(saved.find("\\ansicpg" + std::to_string(c.codePage)), std::string::npos) << saved;
    EXPECT_EQ(back.Tables.DefaultFont, d.Tables.DefaultFont);
    for (const TRichTables::Font& f : d.Tables.FontNames) {
      const auto same = std::find(back.Tables.FontNames.begin(), back.Tables.FontNames.end(), f);
      EXPECT_NE(same, back.Tables.FontNames.end()) << StringToUtf8(f.Face);
    }
    ASSERT_GE(back.Tables.Colors.size(), d.Tables.Colors.size());
    EXPECT_TRUE(std::equal(d.Tables.Colors.begin() + 1, d.Tables.Colors.end(), back.Tables.Colors.begin() + 1));
    EXPECT_EQ(back.Tables.Styles, d.Tables.Styles);
    EXPECT_EQ(back.Pages.Section.Parts, d.Pages.Section.Parts);
    // The new font and colour came back with the text.
    EXPECT_EQ(back.Paragraphs().front().Runs.front().Format->Face, u"Neu");
    EXPECT_EQ(back.Paragraphs().front().Runs.front().Format->Color, 0x123456);
    EXPECT_EQ(back.GetText(), d.GetText());
  }
}

// An empty paragraph keeps the format of its mark (a spacer's small size);
// two equal fields side by side, and two equal links, stay two.
TEST(RichText, EmptyParagraphsAndFieldsSideBySideStayAsTheyCame) {
  const TRichDocument spacer = RoundTrip(R"({\rtf1{\fonttbl{\f0 Arial;}}\f0\fs24 Oben\par\pard\plain\fs12\par\pard\f0\fs24 Unten\par})");
  ASSERT_EQ(spacer.Paragraphs().size(), 3u);
  ASSERT_TRUE(spacer.Paragraphs()[1].Mark);
  EXPECT_EQ((*spacer.Paragraphs()[1].Mark)->Height, 120);
  EXPECT_NE(spacer.SaveRtf().find("\\pard\\fs12\\par"), std::string::npos) << spacer.SaveRtf();
  // A last paragraph without its end takes the format at the end as its
  // mark; the format before it is given by a style, and its only group in
  // a link, so that no text outside a group set it when written.
  const TRichDocument open = RoundTrip(
      R"({\rtf1{\stylesheet{\s1\b Kopf;}}\pard\s1{\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt Titel}}\par)"
      R"(\pard{\field{\*\fldinst HYPERLINK "http://y"}{\fldrslt{\*\xyz kept}}}})");
  ASSERT_TRUE(open.Paragraphs().back().Mark);
  EXPECT_FALSE((*open.Paragraphs().back().Mark)->Bold);

  const struct {
    const char* rtf;
    const char* field;  // the field's opening as written
    std::size_t count;
  } cases[] = {
      {R"({\rtf1 Seite {\field{\*\fldinst PAGE}{\fldrslt 1}}{\field{\*\fldinst PAGE}{\fldrslt 1}}{\field{\*\fldinst PAGE}{\fldrslt 1}}.\par})",
       "{\\field{\\*\\fldinst PAGE}", 3},
      {R"({\rtf1 {\field{\*\fldinst HYPERLINK "https://a.example/"}{\fldrslt a}}{\field{\*\fldinst HYPERLINK "https://a.example/"}{\fldrslt b}}\par})",
       "{\\field{\\*\\fldinst{HYPERLINK", 2},
      {R"({\rtf1 {\field{\*\fldinst PAGE}{\fldrslt 1}} {\field{\*\fldinst PAGE}{\fldrslt 1}}\par})", "{\\field{\\*\\fldinst PAGE}", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rtf);
    const std::string saved = RoundTrip(c.rtf).SaveRtf();
    std::size_t count = 0;
    for (std::size_t at = saved.find(c.field); at != std::string::npos; at = saved.find(c.field, at + 1)) ++count;
    EXPECT_EQ(count, c.count) << saved;
  }
}

TEST(RichText, EmptyAndPlainDocuments) {
  TRichDocument d;
  EXPECT_EQ(d.CharCount(), 0);
  EXPECT_EQ(d.GetTextLen(), 0);
  d.SetText(u"");
  EXPECT_EQ(d.Paragraphs().size(), 1u);
  d.SetText(u"one\r\n");
  EXPECT_EQ(d.Paragraphs().size(), 2u);
  EXPECT_EQ(Load("").Paragraphs().size(), 1u);
  EXPECT_EQ(Load("{\\rtf1}").GetText(), u"");
  RoundTrip("{\\rtf1}");
  // Plain text written as rich text and read again.
  d.SetText(u"Zeile 1\r\n\tTab {x}\r\nEnde \u00e4\U0001F600");
  const TRichDocument back = Load(d.SaveRtf());
  EXPECT_EQ(back.GetText(), d.GetText());
  EXPECT_TRUE(back == d) << d.SaveRtf();
}

TEST(RichText, CorpusDocumentsReadWithoutLossOfText) {
  // Documents as Debian tools write them (enscript) and hand-made ones.
  const std::filesystem::path dir = std::filesystem::path(ORV_SOURCE_DIR) / "fuzz/corpus/rtf_reader";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string rtf = bytes.str();
    const TRichDocument d = RoundTrip(rtf);
    // The plain-text conversion sees the same text, but for line breaks,
    // objects and tables (a cell ends in a tab there, a row in a tab and a line end).
    String text;
    for (const TRichParagraph& p : d.Paragraphs()) {
      if (&p != &d.Paragraphs().front()) text += d.Paragraphs()[static_cast<std::size_t>(&p - &d.Paragraphs().front()) - 1].Format.End == TRichParaEnd::Cell ? u"" : u"\r\n";
      for (Char c : p.Text) {
        if (c == u'\v') text += u"\r\n";
        else if (c != kRichObjectChar) text += c;
      }
      if (p.Format.End != TRichParaEnd::Paragraph) text += u'\t';
    }
    String plain = RtfToPlainText(rtf);
    if (text.size() + 2 == plain.size() && plain.ends_with(u"\r\n")) plain.resize(text.size());
    EXPECT_EQ(text, plain);
    ++files;
  }
  EXPECT_GE(files, 5);
}

std::string ShellRichText(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buf{};
  while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  pclose(pipe);
  return out;
}

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A text file LibreOffice wrote, as one string: its byte-order mark and
// the last line end dropped, the lines joined by CR LF.
String LibreOfficeText(const std::filesystem::path& file) {
  std::string bytes = FileText(file);
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  std::string lines;
  for (char c : bytes) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  String text = Utf8ToString(lines);
  while (text.ends_with(u"\r\n")) text.resize(text.size() - 2);
  return text;
}

// Rich text in code pages as word processors write it, read as LibreOffice
// Writer reads it; what this system writes of it reads the same there too.
// And a document Writer wrote from text in many scripts reads as that text.
TEST(RichTextWriter, LibreOfficeReadsTheSameText) {
  if (ShellRichText("command -v soffice").empty()) {
    ASSERT_EQ(std::getenv("CI"), nullptr) << "LibreOffice Writer is a declared package";
    ORV_SKIP_WITHOUT_TOOL() << "soffice is not installed";
  }
  const std::pair<const char*, const char*> documents[] = {
      {"cp1250", R"({\rtf1\ansi\ansicpg1250\deff0{\fonttbl{\f0\fswiss\fcharset238 Arial;}}\f0\fs24 Za\'bf\'f3\'b3\'e6 g\'ea\'9cl\'b9 ja\'9f\'f1\par})"},
      {"cp1251", R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\froman\fcharset204 Times New Roman;}}\f0 \'d1\'fa\'e5\'f8\'fc \'e6\'e5 \'e5\'f9\'b8 \'fd\'f2\'e8\'f5 \'ec\'ff\'e3\'ea\'e8\'f5 \'e1\'f3\'eb\'ee\'ea\par})"},
      {"cp1253", R"({\rtf1\ansi\ansicpg1253\deff0{\fonttbl{\f0\fnil Arial;}}\f0 \'f4\'e7\'ed \'f8\'f5\'f7\'ef\'f6\'e8\'fc\'f1\'e1\par})"},
      {"greekfont", R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\fswiss\fcharset161 Arial Greek;}}\f0 Gr\'fc\'dfe {\f1 \'ce\'e5\'f3\'ea\'e5\'f0\'dc\'e6\'f9} s\'fc\'df\par})"},
      {"ansiin1251", R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fnil\fcharset0 Arial;}}\f0 \'d1\'fa\'e5\'f8\'fc\par})"},
      {"cp932", R"({\rtf1\ansi\ansicpg932\deff0{\fonttbl{\f0\fnil\fcharset128 \'82\'6c\'82\'72 \'96\'be\'92\'a9;}}\f0 \'93\'fa\'96\'7b\'8c\'ea\'82\'cc\'96\'7b\'7b\'7d\'83\'5c\'95\'5c\par})"},
      {"uc2", R"({\rtf1\ansi\ansicpg932\deff0{\fonttbl{\f0\fnil\fcharset128 MS Mincho;}}\f0\uc2\u26085\'93\'fa\u26412\'96\'7b ok\par})"},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orv-richtext-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "in");
  for (const auto& [name, rtf] : documents) {
    std::ofstream(dir / "in" / (std::string(name) + ".rtf"), std::ios::binary) << rtf;
    std::ofstream(dir / "in" / (std::string("ours-") + name + ".rtf"), std::ios::binary) << Load(rtf).SaveRtf();
  }
  std::ofstream(dir / "scripts.txt", std::ios::binary)
      << "Zażółć gęślą jaźń Grüße\nСъешь же ещё этих булок\nΞεσκεπάζω την ψυχοφθόρα\n日本語のテキスト 😀\n";
  const std::string office = "cd '" + dir.string() + "' && " + orv::test::OfficeCommand();
  ShellRichText(office + "--convert-to 'txt:Text (encoded):UTF8' --outdir out in/*.rtf");
  ShellRichText(office + "--convert-to rtf --outdir out scripts.txt");
  for (const auto& [name, rtf] : documents) {
    SCOPED_TRACE(name);
    const String theirs = LibreOfficeText(dir / "out" / (std::string(name) + ".txt"));
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(Load(rtf).GetText(), theirs);
    EXPECT_EQ(LibreOfficeText(dir / "out" / (std::string("ours-") + name + ".txt")), theirs);
  }
  const std::string written = FileText(dir / "out" / "scripts.rtf");
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(IsRtf(written));
  const TRichDocument d = RoundTrip(written);
  EXPECT_EQ(d.GetText(), u"Zażółć gęślą jaźń Grüße\r\nСъешь же ещё этих булок\r\nΞεσκεπάζω την ψυχοφθόρα\r\n"
                         u"日本語のテキスト 😀");
}

// `utf8` in a code page, as the \'hh escapes a writer of 8-bit rich text
// writes; empty when iconv cannot encode it.
std::string EscapedIn(int codePage, std::string_view utf8) {
  const iconv_t cd = iconv_open(codePage == 1361 ? "JOHAB" : codePage == 10000 ? "MACINTOSH"
                                                                     : ("CP" + std::to_string(codePage)).c_str(),
                                "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in(utf8), out(in.size() * 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t srcLeft = in.size(), dstLeft = out.size();
  const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return {};
  out.resize(out.size() - dstLeft);
  std::string escaped;
  for (unsigned char b : out) {
    if (b < 0x80 && b != '\\' && b != '{' && b != '}') escaped += static_cast<char>(b);
    else escaped += "\\'" + std::string{"0123456789abcdef"[b >> 4], "0123456789abcdef"[b & 15]};
  }
  return escaped;
}

// Every code page a document names, through \ansicpgN and through a font's
// \fcharsetN, reads as LibreOffice Writer reads it: letters with their
// marks (Hebrew points, Vietnamese tones), a group holding one letter.
TEST(RichTextWriter, EveryCodePageReadsAsLibreOfficeReadsIt) {
  if (ShellRichText("command -v soffice").empty()) {
    ASSERT_EQ(std::getenv("CI"), nullptr) << "LibreOffice Writer is a declared package";
    GTEST_SKIP() << "soffice is not installed";
  }
  struct Case {
    int codePage;
    int charset;  // 0: the code page has no character set of its own
    const char* text;
  } const cases[] = {
      {874, 222, "ภาษาไทย"},
      {932, 128, "日本語のテキスト"},
      {936, 134, "简体中文"},
      {949, 129, "한국어 텍스트"},
      {950, 136, "繁體中文"},
      {1250, 238, "Zażółć gęślą jaźń"},
      {1251, 204, "Съешь же ещё"},
      {1252, 0, "Größe Ørsted"},
      {1253, 161, "Ξεσκεπάζω ψυχή"},
      {1254, 162, "Ağaç ışığı"},
      {1255, 177, "שָׁלוֹם עברית"},
      {1256, 178, "مرحبا بالعالم"},
      {1257, 186, "Ąžuolas ūsai"},
      {1258, 163, "Tiếng Việt a"},
      {1361, 130, "한국어"},
      {437, 254, "Größe ÇÉ"},
      {850, 255, "Größe ÇÉ"},
      {10000, 77, "Größe ÇÉ"},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orv-codepages-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "in");
  std::vector<std::pair<std::string, std::string>> documents;
  for (const Case& c : cases) {
    const std::string bytes = EscapedIn(c.codePage, c.text);
    ASSERT_FALSE(bytes.empty()) << c.codePage;
    // Its first letter again, and "a", each a group of its own.
    const std::string groups =
        "{" + EscapedIn(c.codePage, StringToUtf8(Utf8ToString(c.text).substr(0, 1))) + "}{a}";
    const std::string cp = std::to_string(c.codePage);
    documents.emplace_back("ansicpg" + cp, "{\\rtf1\\ansi\\ansicpg" + cp +
                                               "\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\f0 " + bytes + " " + groups +
                                               "\\par}");
    if (c.charset)
      documents.emplace_back("fcharset" + std::to_string(c.charset),
                             "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\fnil\\fcharset" +
                                 std::to_string(c.charset) + " Other;}}\\f0 x {\\f1 " + bytes + " }{\\f1 " + groups +
                                 "}\\par}");
  }
  for (const auto& [name, rtf] : documents) std::ofstream(dir / "in" / (name + ".rtf"), std::ios::binary) << rtf;
  ShellRichText("cd '" + dir.string() + "' && " + orv::test::OfficeCommand() +
                "--convert-to 'txt:Text (encoded):UTF8' --outdir out in/*.rtf");
  for (const auto& [name, rtf] : documents) {
    SCOPED_TRACE(name + " " + rtf);
    const String theirs = LibreOfficeText(dir / "out" / (name + ".txt"));
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(Load(rtf).GetText(), theirs);
    EXPECT_EQ(RtfToPlainText(rtf), theirs + u"\r\n");
  }
  std::filesystem::remove_all(dir);
}

// The text as a reader sees words: every run of blanks, tabs and line ends one blank.
String Words(const String& text) {
  String out;
  for (Char c : text) {
    const bool blank = c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v';
    if (!blank) out += c;
    else if (!out.empty() && out.back() != u' ') out += u' ';
  }
  while (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

// Writer's rich text of a document, `from`/<name>.rtf, and what this system
// writes of it, put side by side in `to` as theirs-<name>.rtf and
// ours-<name>.rtf for one run of Writer to read both; false when Writer
// wrote no rich text.
bool PutTheirsAndOurs(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& name) {
  const std::string rtf = FileText(from / (name + ".rtf"));
  if (!IsRtf(rtf)) return false;
  std::ofstream(to / ("theirs-" + name + ".rtf"), std::ios::binary) << rtf;
  std::ofstream(to / ("ours-" + name + ".rtf"), std::ios::binary) << Load(rtf).SaveRtf();
  return true;
}

// Documents LibreOffice Writer wrote, read and written again unchanged,
// open in Writer with the same text: a table nested in a cell (its layout
// is more than a paragraph holds) keeps its cells apart; lists stay lists
// (Writer writes their numbers as text too: the text is the same to the
// blank), and a footnote keeps its mark, shown in the control too.
TEST(RichTextWriter, WriterDocumentsSavedOpenInWriterWithTheirText) {
  if (ShellRichText("command -v soffice").empty()) {
    ASSERT_EQ(std::getenv("CI"), nullptr) << "LibreOffice Writer is a declared package";
    GTEST_SKIP() << "soffice is not installed";
  }
  struct Page {
    const char* name;
    const char* body;
    bool exact;  // Writer's text of the saved document is its text of the original to the blank
  };
  const Page pages[] = {
      {"lists",
       "<p>Text mit Fußnote<a class=sdfootnoteanc name=sdfootnote1anc href=#sdfootnote1sym><sup>1</sup></a> und "
       "weiter.</p><ol><li>eins</li><li>zwei Zażółć</li></ol><ol type=a><li>Съешь</li></ol><ol type=I start=3>"
       "<li>drei</li></ol><ul><li>Punkt 日本</li></ul><p>Ende</p><div id=sdfootnote1><p><a class=sdfootnotesym "
       "name=sdfootnote1sym href=#sdfootnote1anc>1</a>Die Notiz.</p></div>",
       true},
      {"nested",
       "<p>Vorher</p><table border=1><tr><td>außen 1</td><td><table border=1><tr><td>innen 1</td><td>innen 2</td></tr>"
       "<tr><td>Zażółć</td><td>Съешь</td></tr></table></td></tr><tr><td>日本語</td><td>שלום</td></tr></table>"
       "<p>Nachher مرحبا</p>",
       false},
      {"deeper",
       "<table border=1><tr><td><table border=1><tr><td><table border=1><tr><td>tief 1</td><td>tief 2</td></tr>"
       "</table></td><td>mitte</td></tr></table></td><td>Tiếng Việt</td></tr></table>",
       false},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orv-writerdocs-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "html");
  for (const auto& [name, body, exact] : pages)
    std::ofstream(dir / "html" / (std::string(name) + ".html"), std::ios::binary)
        << "<html><head><meta charset=utf-8></head><body>" << body << "</body></html>";
  const std::string office = "cd '" + dir.string() + "' && " + orv::test::OfficeCommand();
  ShellRichText(office + "--infilter='HTML (StarWriter)' --convert-to rtf --outdir theirs html/*.html");
  // Both read in one run of Writer.
  std::filesystem::create_directories(dir / "both");
  for (const auto& [name, body, exact] : pages) {
    ASSERT_TRUE(PutTheirsAndOurs(dir / "theirs", dir / "both", name)) << name;
  }
  ShellRichText(office + "--convert-to 'txt:Text (encoded):UTF8' --outdir text both/*.rtf");
  for (const auto& [name, body, exact] : pages) {
    SCOPED_TRACE(name);
    const String theirs = LibreOfficeText(dir / "text" / ("theirs-" + std::string(name) + ".txt"));
    ASSERT_FALSE(theirs.empty());
    const String ours = LibreOfficeText(dir / "text" / ("ours-" + std::string(name) + ".txt"));
    if (exact) EXPECT_EQ(ours, theirs);
    else EXPECT_EQ(Words(ours), Words(theirs));
    // The control shows the text without the numbers of lists.
    if (!exact) {
      EXPECT_EQ(Words(Load(FileText(dir / "theirs" / (std::string(name) + ".rtf"))).GetText()), Words(theirs));
    }
  }
  const String lists = Load(FileText(dir / "theirs" / "lists.rtf")).GetText();
  EXPECT_EQ(lists, u"Text mit Fußnote1 und weiter.\r\neins\r\nzwei Zażółć\r\nСъешь\r\ndrei\r\nPunkt 日本\r\nEnde");
  std::filesystem::remove_all(dir);
}

// What Writer made of a document it read, by a script of this folder that
// reads the flat ODF text Writer wrote of it: rich_writer_features.py (a line
// per table, field, list item and raised, lowered or hidden piece of text),
// rich_writer_pages.py (its pages) or rich_writer_look.py (its headers,
// footers, notes, empty paragraphs and fields).
std::vector<std::string> WriterRead(const char* reader, const std::filesystem::path& fodt) {
  const std::string script = std::string(ORV_SOURCE_DIR) + "/tests/platform/vcl/" + reader;
  std::vector<std::string> lines;
  std::istringstream out(ShellRichText("python3 '" + script + "' '" + fodt.string() + "'"));
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

std::size_t CountStarting(const std::vector<std::string>& lines, std::string_view head) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(head); }));
}

// Documents installed on this machine that Writer saved as rich text (a
// manual with tables, a letter template with fields, pages with lists in
// lists) and documents made here: what this system writes of them, Writer
// reads with the same tables (rows, cells, borders, widths, nesting), fields,
// list levels with their labels, and raised, lowered and hidden text.
TEST(RichTextWriter, WriterReadsTheSameTablesFieldsListsAndScripts) {
  if (ShellRichText("command -v soffice").empty() || ShellRichText("command -v python3").empty()) {
    ASSERT_EQ(std::getenv("CI"), nullptr) << "LibreOffice Writer and python3 are declared packages";
    GTEST_SKIP() << "soffice or python3 is not installed";
  }
  const std::pair<const char*, const char*> installed[] = {
      {"manual", "/usr/share/gtk-doc/html/libtasn1/libtasn1-libtasn1.html"},
      {"pages", "/usr/share/doc/nodejs/api/tty.html"},
      {"letter", "/usr/lib/libreoffice/share/template/common/officorr/Modern_business_letter_sans_serif.ott"},
  };
  const std::pair<const char*, const char*> made[] = {
      {"scripts", R"({\rtf1{\fonttbl{\f0 Arial;}}\f0 x{\super 2} H{\sub 2}O a{\up6 b}c {\dn4 d}e {\v versteckt}sichtbar\par})"},
      {"fields",
       R"({\rtf1{\fonttbl{\f0 Arial;}}\f0 Seite {\field{\*\fldinst PAGE}{\fldrslt 1}} von {\field{\*\fldinst NUMPAGES}{\fldrslt 1}}\par)"
       R"({\field{\*\fldinst MACROBUTTON NoMacro [Name des Absenders]}{\fldrslt }}\par)"
       R"({\field\fldlock{\*\fldinst DOCVARIABLE Firma}{\fldrslt M\'fcller GmbH}}\par)"
       R"(Link {\field{\*\fldinst HYPERLINK "https://example.org/"}{\fldrslt hier}}\par})"},
      {"tables",
       R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;}\f0 Vorher\par)"
       R"(\trowd\trgaph108\trleft-108\clbrdrt\brdrs\brdrw10\clbrdrl\brdrs\brdrw10\clbrdrb\brdrs\brdrw10)"
       R"(\clbrdrr\brdrs\brdrw10\brdrcf1\cellx2000\clbrdrb\brdrs\brdrw30\cellx5000\cellx9000)"
       R"(\pard\intbl \u1057?\u1098?\u1077?\u1096?\u1100?\cell Zwei\par Absatz\cell drei\cell\row)"
       R"(\trowd\trgaph108\trleft-108\cellx3000\cellx9000\pard\intbl unten\cell)"
       R"(\pard\intbl\itap2 innen 1\nestcell innen 2\nestcell{\*\nesttableprops\trowd\trgaph108)"
       R"(\clbrdrt\brdrs\brdrw10\cellx1500\clbrdrt\brdrs\brdrw10\cellx3000\nestrow}{\nonesttables\par})"
       R"(\pard\intbl\itap2 innen 3\nestcell innen 4\nestcell{\*\nesttableprops\trowd\trgaph108)"
       R"(\cellx1500\cellx3000\nestrow}{\nonesttables\par}\pard\intbl nach innen\cell)"
       R"(\trowd\trgaph108\trleft-108\cellx3000\cellx9000\row\pard Nachher\par})"},
      {"levels",
       R"({\rtf1{\fonttbl{\f0 Arial;}}\f0{\*\listtable{\list{\listlevel\levelnfc23{\leveltext\'01\u8226 ?;}{\levelnumbers;}\li720\fi-360})"
       R"({\listlevel\levelnfc23{\leveltext\'01\u9702 ?;}{\levelnumbers;}\li1080\fi-360})"
       R"({\listlevel\levelnfc23{\leveltext\'01\u9642 ?;}{\levelnumbers;}\li1440\fi-360}\listid1})"
       R"({\list{\listlevel\levelnfc0{\leveltext\'02\'00.;}{\levelnumbers\'01;}\li720\fi-360})"
       R"({\listlevel\levelnfc4{\leveltext\'02\'01);}{\levelnumbers\'01;}\li1080\fi-360}\listid2}})"
       R"({\*\listoverridetable{\listoverride\listid1\ls1}{\listoverride\listid2\ls2}})"
       R"(\pard\li720\fi-360\ls1 eins\par\pard\li1080\fi-360\ls1\ilvl1 zwei\par\pard\li1440\fi-360\ls1\ilvl2 drei\par)"
       R"(\pard\li720\fi-360\ls1 vier\par\sect\sectd\pard\li720\fi-360\ls2 one\par)"
       R"(\pard\li1080\fi-360\ls2\ilvl1 a\par\pard\li720\fi-360\ls2 two\par\sect\pard Ende\par})"},
      // An outline as Writer writes it: headings of levels without a label stay items of it.
      {"outline",
       R"({\rtf1{\fonttbl{\f0 Arial;}}\f0{\*\listtable{\list\listtemplateid1)"
       R"({\listlevel\levelnfc255\leveljc0\levelstartat1{\leveltext\'00;}{\levelnumbers;}\fi0\li0})"
       R"({\listlevel\levelnfc0\leveljc0\levelstartat1{\leveltext\'02\'01.;}{\levelnumbers\'01;}\fi0\li0})"
       R"({\listlevel\levelnfc255\leveljc0\levelstartat1{\leveltext\'00;}{\levelnumbers;}\fi0\li0}\listid1}})"
       R"({\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}})"
       R"(\pard\ls1\ilvl0 Kapitel ohne Nummer\par\pard Absatz\par\pard\ls1\ilvl1 Zwei\par\pard\ls1\ilvl2 Drei ohne\par)"
       R"(\pard\ls1\ilvl0 Noch ein Kapitel\par\pard Ende\par})"},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orv-writerread-" + std::to_string(getpid()));
  for (const char* sub : {"html", "ott", "theirs", "ours"}) std::filesystem::create_directories(dir / sub);
  for (const auto& [name, path] : installed) {
    const std::filesystem::path from(path);
    ASSERT_TRUE(std::filesystem::exists(from)) << path;
    std::filesystem::copy_file(from, dir / (from.extension() == ".ott" ? "ott" : "html") / (std::string(name) + from.extension().string()));
  }
  for (const auto& [name, rtf] : made) std::ofstream(dir / "theirs" / (std::string(name) + ".rtf"), std::ios::binary) << rtf;
  const std::string office = "cd '" + dir.string() + "' && " + orv::test::OfficeCommand();
  ShellRichText(office + "--infilter='HTML (StarWriter)' --convert-to rtf --outdir theirs html/*.html");
  ShellRichText(office + "--convert-to rtf --outdir theirs ott/*.ott");
  std::vector<std::string> names;
  for (const auto& [name, path] : installed) names.push_back(name);
  for (const auto& [name, rtf] : made) names.push_back(name);
  // Both read in one run of Writer.
  for (const std::string& name : names) {
    ASSERT_TRUE(PutTheirsAndOurs(dir / "theirs", dir / "ours", name)) << name;
  }
  ShellRichText(office + "--convert-to fodt --outdir read ours/*.rtf");
  std::map<std::string, std::vector<std::string>> theirs;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    theirs[name] = WriterRead("rich_writer_features.py", dir / "read" / ("theirs-" + name + ".fodt"));
    const std::vector<std::string> ours = WriterRead("rich_writer_features.py", dir / "read" / ("ours-" + name + ".fodt"));
    ASSERT_FALSE(theirs[name].empty());
    EXPECT_EQ(ours, theirs[name]);
  }
  // What was compared is there.
  EXPECT_EQ(CountStarting(theirs["manual"], "table "), 45u);
  EXPECT_GE(CountStarting(theirs["pages"], "item level=2"), 1u);
  EXPECT_GE(CountStarting(theirs["letter"], "field "), 3u);
  EXPECT_EQ(CountStarting(theirs["scripts"], "span "), 5u);
  EXPECT_EQ(CountStarting(theirs["fields"], "field "), 4u);
  EXPECT_EQ(CountStarting(theirs["tables"], "table depth=1"), 1u);
  EXPECT_EQ(CountStarting(theirs["levels"], "item level=3 label=bullet ▪"), 1u);
  EXPECT_EQ(CountStarting(theirs["outline"], "item "), 4u);
  std::filesystem::remove_all(dir);
}

// A flat text document of Writer's with its title, styles, page styles and body.
std::string WriterFlatText(std::string_view title, std::string_view styles, std::string_view automatic,
                           std::string_view masters, std::string_view body) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:meta><dc:title>)") + std::string(title) + "</dc:title><meta:initial-creator>Anna Nowak</meta:initial-creator></office:meta>" +
         "<office:styles>" + std::string(styles) + "</office:styles><office:automatic-styles>" + std::string(automatic) +
         "</office:automatic-styles><office:master-styles>" + std::string(masters) +
         "</office:master-styles><office:body><office:text>" + std::string(body) + "</office:text></office:body></office:document>";
}

// Documents Writer made (A4 with 2 cm margins and a letterhead, landscape
// pages, two columns, page breaks, a title, headers and footers with page
// numbers, outline numbering "1.1.", a list going on after a table, tables
// in sections of their own), read and written again: Writer reads what this
// system writes with the same pages, sections, breaks, headers, footers,
// title, and text with its list labels.
TEST(RichTextWriter, WriterReadsTheSamePagesSectionsHeadersAndLabels) {
  if (ShellRichText("command -v soffice").empty() || ShellRichText("command -v python3").empty()) {
    ASSERT_EQ(std::getenv("CI"), nullptr) << "LibreOffice Writer and python3 are declared packages";
    GTEST_SKIP() << "soffice or python3 is not installed";
  }
  const std::string_view a4 =
      R"(<style:page-layout style:name="pmA4"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" style:print-orientation="portrait" fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm" fo:margin-right="2cm"/><style:header-style><style:header-footer-properties fo:min-height="0.5cm"/></style:header-style><style:footer-style><style:header-footer-properties fo:min-height="0.5cm"/></style:footer-style></style:page-layout>)"
      R"(<style:page-layout style:name="pmLand"><style:page-layout-properties fo:page-width="29.7cm" fo:page-height="21cm" style:print-orientation="landscape" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="2.5cm" fo:margin-right="2.5cm"/></style:page-layout>)"
      R"(<style:style style:name="PLand" style:family="paragraph" style:master-page-name="Landscape"/>)"
      R"(<style:style style:name="Sect1" style:family="section"><style:section-properties><style:columns fo:column-count="1"/></style:section-properties></style:style>)"
      R"(<style:style style:name="PA4" style:family="paragraph" style:master-page-name="Standard"/>)"
      R"(<style:style style:name="PBreak" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>)"
      R"(<style:style style:name="Sect2" style:family="section"><style:section-properties><style:columns fo:column-count="2" fo:column-gap="1cm"/></style:section-properties></style:style>)";
  const std::string_view masters =
      R"(<style:master-page style:name="Standard" style:page-layout-name="pmA4"><style:header><text:p>Orvane GmbH – Briefkopf Łódź</text:p></style:header>)"
      R"(<style:footer><text:p>Seite <text:page-number text:select-page="current">1</text:page-number></text:p></style:footer></style:master-page>)"
      R"(<style:master-page style:name="Landscape" style:page-layout-name="pmLand"><style:header><text:p>Anhang Съешь</text:p></style:header></style:master-page>)";
  const std::string_view outline =
      R"(<text:outline-style style:name="Outline"><text:outline-level-style text:level="1" style:num-format="1" style:num-suffix="."/>)"
      R"(<text:outline-level-style text:level="2" style:num-format="1" style:num-suffix="." text:display-levels="2"/></text:outline-style>)"
      R"(<style:style style:name="H1" style:family="paragraph" style:default-outline-level="1"/>)"
      R"(<style:style style:name="H2" style:family="paragraph" style:default-outline-level="2"/>)";
  // A table, in a section of its own with a style.
  const auto table = [](std::string_view section, std::string_view a, std::string_view b) {
    const std::string t = std::string("<table:table table:name=\"T") + std::string(a) +
           "\"><table:table-column table:number-columns-repeated=\"2\"/><table:table-row><table:table-cell><text:p>" +
           std::string(a) + "</text:p></table:table-cell><table:table-cell><text:p>" + std::string(b) +
           "</text:p></table:table-cell></table:table-row></table:table>";
    if (section.empty()) return t;
    return "<text:section text:style-name=\"" + std::string(section) + "\" text:name=\"S" + std::string(a) + "\">" + t +
           "</text:section>";
  };
  const std::pair<const char*, std::string> documents[] = {
      {"letter",
       WriterFlatText("Angebot Zażółć", "", a4, masters,
                      R"(<text:p>Sehr geehrte Frau Nowak,</text:p><text:p>gern bieten wir an.</text:p>)"
                      R"(<text:p text:style-name="PBreak">Seite zwei: Bedingungen.</text:p><text:p>Mit freundlichen Grüßen</text:p>)")},
      {"report",
       WriterFlatText("Quartalsbericht", outline, a4, masters,
                      R"(<text:h text:style-name="H1" text:outline-level="1">Einleitung</text:h><text:p>Erster Absatz.</text:p>)"
                      R"(<text:h text:style-name="H2" text:outline-level="2">Ziel</text:h><text:h text:style-name="H2" text:outline-level="2">Umfang</text:h>)"
                      R"(<text:section text:style-name="Sect2" text:name="Spalten"><text:p>Links und rechts in zwei Spalten.</text:p><text:p>Mehr Text.</text:p></text:section>)"
                      R"(<text:p text:style-name="PBreak">Nach dem Seitenumbruch.</text:p><text:h text:style-name="H1" text:outline-level="1">Tabellen</text:h>)" +
                          table("", "a", "b") +
                          R"(<text:h text:style-name="H2" text:outline-level="2">Nach der Tabelle</text:h><text:p text:style-name="PLand">Quer.</text:p>)" +
                          table("", "c", "d") + table("Sect1", "e", "f") + table("Sect2", "g", "h") + table("Sect1", "i", "j") +
                          R"(<text:p text:style-name="PA4">Wieder hoch.</text:p>)")},
  };
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orv-writerpages-" + std::to_string(getpid()));
  for (const char* sub : {"fodt", "ours"}) std::filesystem::create_directories(dir / sub);
  for (const auto& [name, fodt] : documents) std::ofstream(dir / "fodt" / (std::string(name) + ".fodt"), std::ios::binary) << fodt;
  const std::string office = "cd '" + dir.string() + "' && " + orv::test::OfficeCommand();
  ShellRichText(office + "--convert-to rtf --outdir theirs fodt/*.fodt");
  // Both read in one run of Writer for each form.
  for (const auto& [name, fodt] : documents) {
    ASSERT_TRUE(PutTheirsAndOurs(dir / "theirs", dir / "ours", name)) << name;
  }
  ShellRichText(office + "--convert-to fodt --outdir read ours/*.rtf");
  ShellRichText(office + "--convert-to 'txt:Text (encoded):UTF8' --outdir text ours/*.rtf");
  std::map<std::string, std::vector<std::string>> theirs;
  std::map<std::string, String> theirText;
  for (const auto& [name, fodt] : documents) {
    SCOPED_TRACE(name);
    theirs[name] = WriterRead("rich_writer_pages.py", dir / "read" / ("theirs-" + std::string(name) + ".fodt"));
    const std::vector<std::string> ours = WriterRead("rich_writer_pages.py", dir / "read" / ("ours-" + std::string(name) + ".fodt"));
    ASSERT_FALSE(theirs[name].empty());
    EXPECT_EQ(ours, theirs[name]);
    theirText[name] = LibreOfficeText(dir / "text" / ("theirs-" + std::string(name) + ".txt"));
    EXPECT_EQ(LibreOfficeText(dir / "text" / ("ours-" + std::string(name) + ".txt")), theirText[name]);
  }
  // What was compared is there.
  const std::string a4Page = "page 8.2681inx11.6929in portrait margins 0.7874in 0.7874in 0.7874in 0.7874in";
  const std::vector<std::string> letter = {"title Angebot Zażółć",
                                           a4Page + " header=[Orvane GmbH – Briefkopf Łódź] footer=[Seite #]",
                                           "break page"};
  EXPECT_EQ(theirs["letter"], letter);
  const std::vector<std::string>& report = theirs["report"];
  EXPECT_EQ(CountStarting(report, "page 11.6929inx8.2681in landscape"), 1u);
  EXPECT_EQ(CountStarting(report, "table "), 5u);
  EXPECT_EQ(CountStarting(report, "section columns=2"), 2u);
  EXPECT_EQ(CountStarting(report, "break page"), 1u);
  EXPECT_NE(theirText["report"].find(u"1.1."), String::npos) << StringToUtf8(theirText["report"]);
  EXPECT_NE(theirText["report"].find(u"2.1."), String::npos);
  std::filesystem::remove_all(dir);
}


// Headers, footers and notes are written back as they came, and keep the
// fonts, sizes, colours, styles and code page they name: Writer shows each
// with the same text, font, size and colour (a note with the indents that
// set its text off from its number), whether Writer made the document or a
// word processor that names a code page and fonts in other scripts. An
// empty paragraph keeps the size of its mark, and two equal fields side by
// side stay two.
TEST(RichTextWriter, WriterShowsTheSameHeadersFootersNotesAndEmptyParagraphs) {
  if (ShellRichText("command -v soffice").empty() || ShellRichText("command -v python3").empty()) {
    ASSERT_EQ(std::getenv("CI"), nullptr) << "LibreOffice Writer and python3 are declared packages";
    GTEST_SKIP() << "soffice or python3 is not installed";
  }
  const std::string_view styles =
      R"(<style:style style:name="Header" style:family="paragraph"><style:text-properties style:font-name="DejaVu Sans Mono" fo:font-family="'DejaVu Sans Mono'" fo:font-size="9pt" fo:color="#c9211e"/></style:style>)"
      R"(<style:style style:name="Footer" style:family="paragraph"><style:text-properties style:font-name="Liberation Sans" fo:font-family="'Liberation Sans'" fo:font-size="8pt" fo:color="#2a6099"/></style:style>)";
  const std::string_view automatic =
      R"(<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm"/><style:header-style/><style:footer-style/></style:page-layout>)"
      R"(<style:style style:name="PSmall" style:family="paragraph"><style:text-properties fo:font-size="6pt"/></style:style>)"
      R"(<style:style style:name="TBig" style:family="text"><style:text-properties fo:font-size="14pt" fo:color="#00a933"/></style:style>)";
  const std::string_view masters =
      R"(<style:master-page style:name="Standard" style:page-layout-name="pm1"><style:header><text:p text:style-name="Header">Nagłówek łódź <text:span text:style-name="TBig">Zażółć</text:span></text:p></style:header>)"
      R"(<style:footer><text:p text:style-name="Footer">Москва, стр. <text:page-number text:select-page="current">1</text:page-number></text:p></style:footer></style:master-page>)";
  const std::string writer = WriterFlatText(
      "Notiz", styles, automatic, masters,
      R"(<text:p>Text mit Fußnote<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p text:style-name="Footnote">Przypis gęślą</text:p></text:note-body></text:note> und Seite <text:page-number text:select-page="current">1</text:page-number><text:page-number text:select-page="current">1</text:page-number>.</text:p>)"
      R"(<text:p text:style-name="PSmall"/><text:p>Danach</text:p>)");
  // A word processor's: code page 1250, fonts for Central European and
  // Cyrillic text, colours, styles for the header, the footer and the note.
  const std::string wordProcessor =
      R"({\rtf1\ansi\ansicpg1250\deff0{\fonttbl{\f0\froman\fcharset238 Liberation Serif;}{\f1\fmodern\fcharset238 DejaVu Sans Mono;})"
      R"({\f2\fswiss\fcharset204 Liberation Sans;}}{\colortbl;\red201\green33\blue30;\red42\green96\blue153;\red0\green169\blue51;})"
      R"({\stylesheet{\f0\fs24 Normal;}{\s15\sbasedon0 \f1\fs18\cf1 header;}{\s16\sbasedon0 \f2\fs16\cf2 footer;})"
      R"({\s17\sbasedon0 \li340\fi-340\f0\fs20 footnote text;}{\*\cs18 \super footnote reference;}})"
      R"(\paperw11906\paperh16838\margl1134\margr1134\sectd)"
      R"({\header \pard\plain \s15\f1\fs18\cf1 Nag\'b3\'f3wek \'b3\'f3d\'9f {\cf3\fs28 Za\'bf\'f3\'b3\'e6}\par})"
      R"({\footer \pard\plain \s16\f2\fs16\cf2 \'cc\'ee\'f1\'ea\'e2\'e0, \'f1\'f2\'f0. {\field{\*\fldinst PAGE}{\fldrslt 1}}\par})"
      R"(\pard\plain\f0\fs24 Text mit Fu\'dfnote{\cs18\super\chftn}{\*\footnote \pard\plain \s17\li340\fi-340\f0\fs20 {\cs18\super\chftn}\tab Przypis g\'eal\'b9})"
      R"( und Seite {\field{\*\fldinst PAGE}{\fldrslt 1}}{\field{\*\fldinst PAGE}{\fldrslt 1}}.\par)"
      R"(\pard\plain\fs12\par\pard\plain\f0\fs24 Danach\par})";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orv-writerlook-" + std::to_string(getpid()));
  for (const char* sub : {"fodt", "theirs", "both"}) std::filesystem::create_directories(dir / sub);
  std::ofstream(dir / "fodt" / "writer.fodt", std::ios::binary) << writer;
  std::ofstream(dir / "theirs" / "cp1250.rtf", std::ios::binary) << wordProcessor;
  const std::string office = "cd '" + dir.string() + "' && " + orv::test::OfficeCommand();
  ShellRichText(office + "--convert-to rtf --outdir theirs fodt/*.fodt");
  const char* const names[] = {"writer", "cp1250"};
  for (const std::string name : names) {
    ASSERT_TRUE(PutTheirsAndOurs(dir / "theirs", dir / "both", name)) << name;
  }
  ShellRichText(office + "--convert-to fodt --outdir read both/*.rtf");
  std::map<std::string, std::vector<std::string>> theirs;
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    theirs[name] = WriterRead("rich_writer_look.py", dir / "read" / ("theirs-" + name + ".fodt"));
    EXPECT_EQ(WriterRead("rich_writer_look.py", dir / "read" / ("ours-" + name + ".fodt")), theirs[name]);
  }
  std::filesystem::remove_all(dir);
  // What was compared is there.
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    const std::vector<std::string>& look = theirs[name];
    EXPECT_EQ(CountStarting(look, "Standard header: Nagłówek łódź{DejaVu Sans Mono/9pt/#c9211e} Zażółć{DejaVu Sans Mono/14pt/#00a933}"), 1u);
    EXPECT_EQ(CountStarting(look, "Standard footer: Москва, стр. #{Liberation Sans/8pt/#2a6099}"), 1u);
    EXPECT_EQ(CountStarting(look, "note indents=0.2362in/-0.2362in: "), 1u);
    EXPECT_EQ(CountStarting(look, "empty size=6pt"), 1u);
    EXPECT_EQ(CountStarting(look, "field page-number"), 2u);
  }
}


// Documents made as word processors write them, saved here and read by
// Writer beside the originals: every paragraph keeps its style, outline level
// and keeping with the next (a heading that would end a page begins the
// next, the pages show the same text), a border; every text of a header,
// footer or note keeps the font and character set it was read with, whether
// the document had no font table, one without a group per font, or one in
// another script; a last empty list item in a section of its own keeps its
// section. A second save gives the same rich text.
TEST(RichTextWriter, WriterReadsTheSameOutlineStylesFontsAndSections) {
  if (ShellRichText("command -v soffice").empty() || ShellRichText("command -v python3").empty() ||
      ShellRichText("command -v pdftotext").empty()) {
    ASSERT_EQ(std::getenv("CI"), nullptr) << "LibreOffice Writer, python3 and poppler-utils are declared packages";
    GTEST_SKIP() << "soffice, python3 or pdftotext is not installed";
  }
  std::string lines;  // enough to end the page where the first heading stands
  for (int i = 1; i <= 11; ++i) lines += "\\pard\\plain\\s0\\f0\\fs24 Zeile " + std::to_string(i) + "\\par ";
  const std::string list =
      R"({\*\listtable{\list\listtemplateid1\listsimple{\listlevel\levelnfc23\leveljc0\levelstartat1{\leveltext\'01\u8226 ?;})"
      R"({\levelnumbers;}\f1\fi-360\li720}\listid1}}{\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}})";
  // A document without a font table: only its kept text names the fonts it
  // came with, its own text takes the rich edit's default face.
  const std::set<std::string> keptOnly = {"nofonttable"};
  const std::pair<std::string, std::string> documents[] = {
      {"headings",
       R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\froman\fcharset0 Liberation Serif;}})"
       R"({\stylesheet{\s0\f0\fs24 Normal;}{\s1\sbasedon0\snext0\keepn\outlinelevel0\sb240\sa120\b\f0\fs32 heading 1;})"
       R"({\s2\sbasedon1\snext0\keepn\outlinelevel1\qc\sb120\i\f0\fs28 heading 2;}})"
       R"(\paperw8000\paperh5000\margl700\margr700\margt500\margb500 )" +
           lines +
           R"(\pard\plain\s1\keepn\outlinelevel0\sb240\sa120\b\f0\fs32 Kapitel\par)"
           R"(\pard\plain\s0\f0\fs24 Text danach\par)"
           R"(\pard\plain\s2\keepn\outlinelevel1\ql\sb120\i\f0\fs28 Abschnitt links\par)"
           R"(\pard\plain\s0\keep\brdrb\brdrs\brdrw10\brsp20\f0\fs24 Umrandet\par})"},
      {"nofonttable",
       R"({\rtf1\ansi\ansicpg1250\deff0{\header \pard\plain\f0 Nag\'b3\'f3wek \'b3\'f3d\'9f\par})"
       R"({\footer \pard\plain\f0\fs16 Stopka \'bf\'f3\'b3w\par}\pard\plain\f0 Tekst g\'b3\'f3wny\par})"},
      {"grouplessfonts",
       R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl\f0\fswiss\fcharset0 Liberation Sans;\f1\froman\fcharset204 Liberation Serif;)"
       R"(\f2\fmodern\fcharset238 Liberation Mono;}{\header \pard\plain\f1 \'cc\'ee\'f1\'ea\'e2\'e0\par})"
       R"({\footer \pard\plain\f2 \'a3\'f3d\'9f\par}\pard\plain\f0 Text\par})"},
      {"cp1251",
       R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fnil Liberation Sans;}{\f1\froman\fcharset204 Liberation Serif;}})"
       R"({\header \pard\plain\f0 \'cc\'ee\'f1\'ea\'e2\'e0\par}\pard\plain\f0 \'d2\'e5\'ea\'f1\'f2)"
       R"({\super\chftn}{\*\footnote \pard\plain\f1 {\super\chftn} \'cf\'f0\'e8\'ec\'e5\'f7\'e0\'ed\'e8\'e5}\par})"},
      {"hebrewarabic",
       R"({\rtf1\ansi\ansicpg1255\deff0{\fonttbl\f0\froman\fcharset177 David CLM;\f1\fswiss\fcharset178 DejaVu Sans;})"
       R"({\header \pard\plain\rtlpar\f0 \'f9\'ec\'e5\'ed\par}{\footer \pard\plain\rtlpar\f1 \'e3\'d1\'cd\'c8\'c7\par})"
       R"(\pard\plain\rtlpar\f0 \'f9\'ec\'e5\'ed\par})"},
      {"emptybullet",
       R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss\fcharset0 Liberation Sans;}{\f1\fnil\fcharset2 Symbol;}})" +
           list +
           R"(\pard\plain\f0 Oben\par\sect\sectd\sbknone\cols2 \pard\plain\f0 Links\par)"
           R"(\pard\plain\ls1{\listtext\f1 \'b7\tab}\f0 Punkt\par)"
           R"(\sect\sectd\sbknone\cols2\pard\plain\ls1{\listtext\f1 \'b7\tab}})"},
  };
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orv-writeroutline-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "both");
  // Read as the rich edit reads: its default font names no character set.
  const auto edit = [](std::string_view rtf) {
    TRichDocument d;
    d.DefaultFormat.Charset = kRichDefaultCharset;
    d.LoadRtf(rtf);
    return d;
  };
  for (const auto& [name, rtf] : documents) {
    SCOPED_TRACE(name);
    const std::string saved = edit(rtf).SaveRtf();
    ExpectWellFormed(saved);
    EXPECT_EQ(edit(saved).SaveRtf(), saved);
    std::ofstream(dir / "both" / ("theirs-" + name + ".rtf"), std::ios::binary) << rtf;
    std::ofstream(dir / "both" / ("ours-" + name + ".rtf"), std::ios::binary) << saved;
  }
  const std::string office = "cd '" + dir.string() + "' && " + orv::test::OfficeCommand();
  ShellRichText(office + "--convert-to fodt --outdir read both/*.rtf");
  ShellRichText(office + "--convert-to pdf --outdir pdf both/theirs-headings.rtf both/ours-headings.rtf");
  std::map<std::string, std::vector<std::string>> theirs;
  for (const auto& [name, rtf] : documents) {
    SCOPED_TRACE(name);
    const auto read = [&](const std::string& who, const std::string& doc) {
      std::vector<std::string> lines = WriterRead("rich_writer_outline.py", dir / "read" / (who + "-" + doc + ".fodt"));
      if (keptOnly.contains(doc)) std::erase_if(lines, [](const std::string& l) { return l.starts_with("body "); });
      return lines;
    };
    theirs[name] = read("theirs", name);
    ASSERT_FALSE(theirs[name].empty());
    EXPECT_EQ(read("ours", name), theirs[name]);
  }
  // The same text on each page.
  const auto pages = [&](const std::string& who) {
    return ShellRichText("pdftotext '" + (dir / "pdf" / (who + "-headings.pdf")).string() + "' -");
  };
  const std::string theirPages = pages("theirs");
  EXPECT_EQ(pages("ours"), theirPages);
  EXPECT_NE(theirPages.find("Zeile 11\n\n\f"), std::string::npos) << theirPages;
  std::filesystem::remove_all(dir);
  // What was compared is there.
  const auto expect = [&](const std::string& name, std::string_view head, std::size_t count = 1) {
    std::string all;
    for (const std::string& line : theirs[name]) all += line + "\n";
    EXPECT_EQ(CountStarting(theirs[name], head), count) << name << ": " << head << "\n" << all;
  };
  expect("headings", "body level=1 style=Heading_20_1 keep=always: Kapitel");
  expect("headings", "body level=2 style=Heading_20_2 keep=always: Abschnitt links");
  expect("nofonttable", "header level=- style=Standard keep=auto: Nagłówek łódź{");
  expect("nofonttable", "footer level=- style=Standard keep=auto: Stopka żółw{");
  expect("grouplessfonts", "header level=- style=Standard keep=auto: Москва{Liberation Serif");
  expect("grouplessfonts", "footer level=- style=Standard keep=auto: Łódź{Liberation Mono");
  expect("cp1251", "header level=- style=Standard keep=auto: Москва");
  expect("cp1251", "note level=- ");
  expect("hebrewarabic", "header level=- style=Standard keep=auto: שלום");
  expect("hebrewarabic", "footer level=- style=Standard keep=auto: مرحبا");
  expect("emptybullet", "section columns=2", 2);
}

}  // namespace
