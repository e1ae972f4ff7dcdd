// Editing the rich-text document by ranges: what is cut out and put back
// gives the document back, formats of ranges change only inside them, and
// paragraph formats follow the paragraphs they end.
#include "platform/vcl/RichTextEdit.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kDocument =
    R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1 Courier New;}}\f0 eins {\b zwei} drei\par)"
    R"(\pard\qc {\i vier} {\f1 f\'fcnf}\par)"
    R"(\pard\li720 {\*\unknown kept}sechs {\pict\dibitmap0\picw2\pich2 00ff00ff} sieben})";

TRichDocument Load() {
  TRichDocument d;
  d.LoadRtf(kDocument);
  return d;
}

TEST(RichTextEdit, CutAndPutBackGivesTheDocumentBack) {
  const TRichDocument original = Load();
  const int count = original.CharCount();
  ASSERT_EQ(original.Paragraphs().size(), 3u);
  for (int a = 0; a <= count; a += 3)
    for (int b = a; b <= count; b += 4) {
      TRichDocument d = original;
      const TRichDocument part = RichCopy(d, a, b);
      EXPECT_EQ(part.GetTextRange(0, part.CharCount()), original.GetTextRange(a, b)) << a << ".." << b;
      RichDelete(d, a, b);
      EXPECT_EQ(d.CharCount(), count - (b - a)) << a << ".." << b;
      EXPECT_EQ(RichInsert(d, a, part), b - a);
      EXPECT_EQ(d.SaveRtf(), original.SaveRtf()) << a << ".." << b;
    }
}

// Within a paragraph the runs of a range are those the whole document's
// copy gives, kept groups and pictures at either end included.
TEST(RichTextEdit, ParagraphRunsCutAndPutBackInPlace) {
  const TRichDocument original = Load();
  for (int i = 0; i < static_cast<int>(original.Paragraphs().size()); ++i) {
    const TRichParagraph& p = original.Paragraphs()[static_cast<std::size_t>(i)];
    const int start = original.PositionOf(i, 0);
    for (int a = 0; a <= p.Length(); ++a)
      for (int b = a; b <= p.Length(); ++b) {
        TRichParagraph q = p;
        const TRichParagraph part = RichCopyRuns(q, a, b);
        EXPECT_EQ(part.Length(), b - a);
        EXPECT_TRUE(part == RichCopy(original, start + a, start + b).Paragraphs()[0]) << i << ": " << a << ".." << b;
        RichReplaceRuns(q, a, b, TRichParagraph{});
        RichReplaceRuns(q, a, a, part);
        EXPECT_TRUE(q == p) << i << ": " << a << ".." << b;
      }
  }
}

TEST(RichTextEdit, FormatChangesStayInsideTheirRange) {
  TRichDocument d = Load();
  RichChangeFormat(d, 2, 12, [](TRichCharFormat& f) { f.Underline = true; });
  struct Case {
    int pos;
    bool underline;
  } cases[] = {{1, false}, {3, true}, {7, true}, {12, true}, {13, false}, {d.CharCount(), false}};
  for (const Case& c : cases) EXPECT_EQ(RichFormatAt(d, c.pos).Underline, c.underline) << c.pos;
  int bold = 0, plain = 0;
  RichVisitFormats(d, 2, 12, [&](const TRichCharFormat& f) { (f.Bold ? bold : plain)++; });
  EXPECT_EQ(bold, 1);
  EXPECT_EQ(plain, 2);
  // The kept group and the picture are still there.
  const std::string rtf = d.SaveRtf();
  EXPECT_NE(rtf.find("\\unknown kept"), std::string::npos);
  EXPECT_NE(rtf.find("00ff00ff"), std::string::npos);
}

// Runs read in one format hold it together; a change of one run's format,
// or of a copy of the document, leaves the others as they were.
TEST(RichTextEdit, RunsOfOneFormatChangeOneByOne) {
  TRichDocument d;
  d.LoadRtf(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 {\b eins} zwei {\b drei} vier {\b f\'fcnf}})");
  const int words[] = {0, 5, 10, 15, 20};
  const auto bold = [&](const TRichDocument& doc) {
    std::string out;
    for (int w : words) out += RichFormatAt(doc, w + 1).Bold ? 'B' : '-';
    return out;
  };
  ASSERT_EQ(bold(d), "B-B-B");
  const struct {
    int start, end;
    const char* bold;
  } cases[] = {{0, 4, "--B-B"}, {10, 14, "B---B"}, {20, 24, "B-B--"}, {5, 9, "BBB-B"}};
  for (const auto& c : cases) {
    TRichDocument changed = d;
    RichChangeFormat(changed, c.start, c.end, [](TRichCharFormat& f) { f.Bold = !f.Bold; });
    EXPECT_EQ(bold(changed), c.bold) << c.start;
    EXPECT_EQ(bold(d), "B-B-B") << c.start;
  }
  // A run's own change through its format.
  TRichDocument edited = d;
  edited.Paragraphs()[0].Runs[2].Format.Edit().Bold = false;
  EXPECT_EQ(bold(edited), "B---B");
  EXPECT_EQ(bold(d), "B-B-B");
}

TEST(RichTextEdit, JoinedParagraphsTakeTheLastOnesFormat) {
  TRichDocument d = Load();
  const TRichParaFormat centred = d.Paragraphs()[1].Format;
  ASSERT_EQ(centred.Alignment, TRichAlignment::Center);
  // The mark between the first and the second paragraph goes.
  RichDelete(d, 14, 15);
  ASSERT_EQ(d.Paragraphs().size(), 2u);
  EXPECT_EQ(d.Paragraphs()[0].Format, centred);
  EXPECT_EQ(d.GetText().substr(0, 20), u"eins zwei dreivier f");
  // Text typed with line ends takes the format of the paragraph it lands in.
  RichInsertText(d, 2, u"a\r\nb", RichFormatAt(d, 2));
  ASSERT_EQ(d.Paragraphs().size(), 3u);
  EXPECT_EQ(d.Paragraphs()[0].Format, centred);
  EXPECT_EQ(d.Paragraphs()[1].Format, centred);
}

}  // namespace
