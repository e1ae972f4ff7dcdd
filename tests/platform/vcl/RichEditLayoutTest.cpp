// Laying out the rich edit's lines: justified paragraphs fill the width with
// every line but their last; paragraphs measured without their lines answer
// as laid-out ones, and painting lays out only what it paints.
#include "platform/vcl/RichEditLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/RichText.h"

namespace {

constexpr int kWidth = 205;

// The x just after the last character of a line that is not a blank.
int InkEnd(TRichLayout& layout, const TRichDocument& doc, int line) {
  const TRichLine& l = layout.Line(line);
  const int first = layout.LinePosition(line);
  int end = first + l.Length;
  const String text = doc.GetTextRange(first, end);
  while (end > first && (text[static_cast<std::size_t>(end - first - 1)] == u' ' ||
                         text[static_cast<std::size_t>(end - first - 1)] == u'\v' ||
                         text[static_cast<std::size_t>(end - first - 1)] == u'\r'))
    --end;
  return layout.PointOf(end).x;
}

TEST(RichEditLayout, JustifiedLinesButTheLastOfAParagraphReachTheRightEdge) {
  struct Case {
    const char* what;
    const char* rtf;
    bool lastStretched;  // must stay false: the paragraph's last line keeps its width
  };
  const char* words = "Wort eins zwei drei vier f\\'fcnf sechs sieben acht neun zehn elf zw\\'f6lf dreizehn vierzehn";
  const std::string plain = std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\\qj ") + words + "\\par " + words + "}";
  const std::string lineBreak = std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\\qj ") + words + "\\line " + words + "}";
  const std::string mixed =
      std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\\qj ") + words + " {\\b\\fs28 fett} {\\i kursiv} " + words + "}";
  for (const std::string& rtf : {plain, lineBreak, mixed}) {
    SCOPED_TRACE(rtf);
    TRichDocument doc;
    doc.LoadRtf(rtf);
    HDC dc = CreateCompatibleDC(nullptr);
    TRichLayout layout;
    layout.Reset(&doc, dc, kWidth);
    ASSERT_GT(layout.LineCount(), 4);
    for (int i = 0; i < layout.LineCount(); ++i) {
      const TRichLine& l = layout.Line(i);
      const bool lastOfParagraph = i + 1 == layout.LineCount() || layout.Line(i + 1).Paragraph != l.Paragraph;
      const int end = layout.LinePosition(i) + l.Length;
      const bool broken = l.Length > 0 && doc.GetTextRange(end - 1, end) == u"\v";
      const int ink = InkEnd(layout, doc, i);
      if (lastOfParagraph || broken) EXPECT_LT(ink, kWidth - 10) << "line " << i;
      else EXPECT_EQ(ink, kWidth) << "line " << i;
      // A click on a stretched line finds the characters where they are drawn.
      const int mid = layout.LinePosition(i) + l.Length / 2;
      const POINT p = layout.PointOf(mid);
      EXPECT_EQ(layout.PositionAt(POINT{p.x, p.y + 1}), mid) << "line " << i;
    }
    layout.Reset(nullptr, nullptr, 1);
    DeleteDC(dc);
  }
}

// A left-aligned paragraph and a word wider than the line are not stretched.
TEST(RichEditLayout, OnlyJustifiedLinesWithBlanksAreStretched) {
  for (const char* rtf : {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Wort eins zwei drei vier f\\'fcnf sechs sieben acht neun zehn elf}",
                          "{\\rtf1\\ansi\\fs20\\qj AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA x}"}) {
    SCOPED_TRACE(rtf);
    TRichDocument doc;
    doc.LoadRtf(rtf);
    HDC dc = CreateCompatibleDC(nullptr);
    TRichLayout layout;
    layout.Reset(&doc, dc, kWidth);
    ASSERT_GT(layout.LineCount(), 1);
    EXPECT_LT(InkEnd(layout, doc, 0), kWidth);
    layout.Reset(nullptr, nullptr, 1);
    DeleteDC(dc);
  }
}

// Sizes from a picture's or object's rich text: the goal size, else the
// pixel size; absurd numbers end at the largest size drawn.
TEST(RichEditLayout, ObjectSizesComeFromTheirRichTextAndStayBounded) {
  struct Case {
    const char* raw;
    LONG cx, cy;
  } cases[] = {
      {"{\\pict\\picwgoal600\\pichgoal300 00}", 600, 300},
      {"{\\pict\\picw20\\pich10 00}", 300, 150},
      {"{\\pict\\picwgoal600\\pichgoal300\\picscalex50\\picscaley200 00}", 300, 600},
      {"{\\pict\\picw99999999999999999999\\pich99999999999999999999 00}", 1440 * 50, 1440 * 50},
      {"{\\pict\\picwgoal9999999999999999999\\pichgoal2\\picscalex1000 00}", 1440 * 50, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    TRichRun run;
    run.Kind = TRichRunKind::Picture;
    run.Raw = c.raw;
    const SIZE s = RichObjectSize(run);
    EXPECT_EQ(s.cx, c.cx);
    EXPECT_EQ(s.cy, c.cy);
  }
}

// A paragraph of text is measured without laying it out, on one line or
// many; its height, line count and width must be what laying it out gives. Every
// paragraph format that changes a line's box, with texts that fit, wrap or
// hold what only a full layout handles (tabs, line breaks, characters beyond
// the advance tables, pictures).
TEST(RichEditLayout, MeasuredParagraphsAnswerAsLaidOutOnes) {
  std::vector<TRichParaFormat> formats(13);
  formats[1].Alignment = TRichAlignment::Center;
  formats[2].Alignment = TRichAlignment::Right;
  formats[3].Alignment = TRichAlignment::Justify;
  formats[4].StartIndent = 360;
  formats[4].RightIndent = 720;
  formats[5].StartIndent = 720;
  formats[5].Offset = -360;
  formats[6].SpaceBefore = 120;
  formats[6].SpaceAfter = 240;
  formats[7].LineSpacingRule = TRichLineSpacing::OneAndHalf;
  formats[8].LineSpacingRule = TRichLineSpacing::AtLeast;
  formats[8].LineSpacing = 500;
  formats[9].LineSpacingRule = TRichLineSpacing::Exactly;
  formats[9].LineSpacing = -300;
  formats[10].LineSpacingRule = TRichLineSpacing::Multiple;
  formats[10].LineSpacing = 30;
  formats[11].Numbering = TRichNumbering::Arabic;
  // A first line left of the edge: it counts as ending at the edge at least.
  formats[12].StartIndent = -1440;
  formats[12].Offset = 1440;
  const std::u16string texts[] = {u"kurz",
                                  u"Gärtnerei Łódź żółty",
                                  u"Москва Ελλάδα",
                                  u"日本語のテキスト",
                                  u"emoji \U0001F600 ok",
                                  u"a\tb",
                                  u"eins\vzwei",
                                  u"Wort eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf",
                                  u"   ",
                                  u"am Ende Blanks          ",
                                  u"Straße alt neu",
                                  u"Garten-Haus-Tür-Schloss-Schlüssel-Bund und mehr",
                                  u"Donaudampfschifffahrtsgesellschaftskapitänsmützenband kurz"};
  TRichDocument doc;
  doc.Paragraphs().clear();
  TRichCharFormat big = doc.DefaultFormat;
  big.Height = 400;
  big.Bold = true;
  for (const TRichParaFormat& f : formats) {
    for (const std::u16string& t : texts) {
      TRichParagraph p;
      p.Format = f;
      TRichRun r;
      r.Format = doc.DefaultFormat;
      p.AddRun(r, t);
      doc.Paragraphs().push_back(p);
    }
    // Two fonts on one line, a picture, and no text at all.
    TRichParagraph mixed;
    mixed.Format = f;
    TRichRun a, b;
    a.Format = doc.DefaultFormat;
    b.Format = big;
    mixed.AddRun(a, u"klein ");
    mixed.AddRun(b, u"GROSS");
    doc.Paragraphs().push_back(mixed);
    // A word to a run, in turns of the two fonts, over many lines.
    TRichParagraph words;
    words.Format = f;
    for (int k = 0; k < 40; ++k) {
      TRichRun w = k % 2 ? a : b;
      words.AddRun(w, k % 3 ? u"Wort " : u"lang-Wort");
    }
    doc.Paragraphs().push_back(words);
    TRichParagraph picture = mixed;
    TRichRun pict;
    pict.Kind = TRichRunKind::Picture;
    pict.Raw = "{\\pict\\picwgoal600\\pichgoal300 00}";
    picture.AddRun(pict);
    doc.Paragraphs().push_back(picture);
    TRichParagraph empty;
    empty.Format = f;
    doc.Paragraphs().push_back(empty);
  }
  HDC dc = CreateCompatibleDC(nullptr);
  for (const int width : {150, 400, 2000}) {
    SCOPED_TRACE(width);
    TRichLayout layout;
    layout.Reset(&doc, dc, width);
    const int height = layout.Height(), lines = layout.LineCount(), widest = layout.Widest();
    ASSERT_LT(layout.LaidOutParagraphs(), static_cast<int>(doc.Paragraphs().size()));
    for (int i = 0; i < lines; ++i) layout.Line(i);
    EXPECT_EQ(layout.LaidOutParagraphs(), static_cast<int>(doc.Paragraphs().size()));
    EXPECT_EQ(layout.Height(), height);
    EXPECT_EQ(layout.LineCount(), lines);
    EXPECT_EQ(layout.Widest(), widest);
    layout.Reset(nullptr, nullptr, 1);
  }
  DeleteDC(dc);
}

// Painting lays out the lines it paints, a caret the line it stands on; a
// change of every paragraph (as Replace All makes) leaves the others measured.
TEST(RichEditLayout, PaintingLaysOutOnlyThePaintedParagraphs) {
  constexpr int kParagraphs = 4000;
  TRichDocument doc;
  String text;
  for (int i = 0; i < kParagraphs; ++i) text += (i > 0 ? u"\r\nZeile " : u"Zeile ") + Utf8ToString(std::to_string(i)) + u" alt Straße";
  doc.SetText(text);
  HDC dc = CreateCompatibleDC(nullptr);
  TRichLayout layout;
  layout.Reset(&doc, dc, 400);
  const int lines = layout.LineCount();
  ASSERT_EQ(lines, kParagraphs);
  EXPECT_EQ(layout.LaidOutParagraphs(), 0);
  layout.Paint(dc, 0, 0, 2000, 2020, 0, 0, TRichPaintColors{});
  EXPECT_EQ(layout.LaidOutParagraphs(), 20);

  const int height = layout.Height();
  for (TRichParagraph& p : doc.Paragraphs())
    if (const auto at = p.Text.find(u"alt"); at != String::npos) {
      p.Text.replace(at, 3, u"neu!");
      ++p.Runs.front().Size;
    }
  layout.ParagraphsChanged(0, kParagraphs, kParagraphs);
  EXPECT_EQ(layout.LineCount(), lines);
  EXPECT_EQ(layout.Height(), height);
  EXPECT_EQ(layout.CharCount(), doc.CharCount());
  EXPECT_EQ(layout.LaidOutParagraphs(), 0);
  layout.Paint(dc, 0, 0, 2000, 2020, 0, 0, TRichPaintColors{});
  const POINT caret = layout.PointOf(doc.CharCount() - 5);
  EXPECT_EQ(layout.LaidOutParagraphs(), 21);
  EXPECT_EQ(caret.y, layout.LineTop(kParagraphs - 1));
  layout.Reset(nullptr, nullptr, 1);
  DeleteDC(dc);
}

}  // namespace
