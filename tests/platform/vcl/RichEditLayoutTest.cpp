// Laying out the rich edit's lines: justified paragraphs fill the width with
// every line but their last.
#include "platform/vcl/RichEditLayout.h"

#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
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

}  // namespace
