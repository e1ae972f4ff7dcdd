// Measuring, drawing and hit testing of paragraphs, words, pictures, rules
// and lists with the pinned test font.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KLXHTMLTestUtils.h"
#include "KLXTextDrawFixture.h"
#include "klx/text/KLXCSVParser.h"
#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXTextTable.h"
#include "platform/vcl/Graphics.h"

namespace {

// The lines of a drawn paragraph as the words' tops: "one two|three" drawn in
// two lines gives {{"one", " ", "two"}, {"three"}} split by top.
std::vector<std::u16string> DrawnLines(TKLXParagraph& p) {
  std::vector<std::u16string> lines;
  int top = -1;
  for (Integer i = 0; i < p.GetCount(); ++i) {
    auto* t = dynamic_cast<TKLXText*>(p.GetSubItem(i));
    if (!t) continue;
    if (lines.empty() || t->GetPosInParent().y != top) {
      if (!lines.empty() && t->GetPosInParent().y < top) break;
      lines.emplace_back();
      top = t->GetPosInParent().y;
    }
    lines.back() += t->GetText();
  }
  return lines;
}

TEST(KLXParagraphLayout, BreaksLinesAtTheAreaWidth) {
  TKLXDrawFixture f;
  const int one = f.Width(u"one"), sp = f.Width(u" "), two = f.Width(u"two"), three = f.Width(u"three");
  const int h = f.LineHeight();
  struct Case {
    const char* name;
    std::u16string text;
    int width;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {"exactly as wide as the line wraps", u"one two", one + sp + two, {u"one ", u"two"}},
      {"one pixel more fits", u"one two", one + sp + two + 1, {u"one two"}},
      {"three words in two lines", u"one two three", one + sp + two + sp + 1, {u"one two ", u"three"}},
      {"forced break", u"one|two", 400, {u"one", u"two"}},
      {"every word alone", u"one two three", three, {u"one ", u"two ", u"three"}},
  };
  for (const Case& c : cases) {
    TKLXParagraph* p = AddParagraph(nullptr, c.text);
    std::unique_ptr<TKLXParagraph> owner(p);
    const TRect area{0, 0, c.width, 300};
    const TRect size = f.Measure(*p, area);
    f.Draw(*p, area);
    EXPECT_EQ(DrawnLines(*p), c.lines) << c.name;
    EXPECT_EQ(size.bottom, static_cast<LONG>(c.lines.size()) * h) << c.name;
  }
}

TEST(KLXParagraphLayout, AlignsLines) {
  TKLXDrawFixture f;
  const int w = f.Width(u"one");
  struct Case {
    const char16_t* align;
    int offset;
  };
  const Case cases[] = {{u"LEFT", 0}, {u"RIGHT", 100 - w}, {u"CENTER", (100 - w) / 2}, {u"JUSTIFY", 0}};
  for (const Case& c : cases) {
    std::unique_ptr<TKLXParagraph> p(AddParagraph(nullptr, u"one", c.align));
    const TRect area{0, 0, 100, 100};
    EXPECT_EQ(f.Measure(*p, area).right, w + c.offset + 1) << std::u16string(c.align).size();
    f.Draw(*p, area);
    EXPECT_EQ(p->GetSubItem(0)->GetPosInParent().x, c.offset);
  }
}

TEST(KLXParagraphLayout, AutoSizeKeepsOneLine) {
  TKLXDrawFixture f;
  std::unique_ptr<TKLXParagraph> p(AddParagraph(nullptr, u"one two three"));
  const int all = f.Width(u"one") + 2 * f.Width(u" ") + f.Width(u"two") + f.Width(u"three");
  const TRect size = f.Measure(*p, TRect{0, 0, 20, 300}, true, true);
  EXPECT_EQ(size.right, all + 1);
  EXPECT_EQ(size.bottom, f.LineHeight());
}

TEST(KLXParagraphLayout, EmptyBreaksAdvanceByTheDefaultLine) {
  TKLXDrawFixture f;
  std::unique_ptr<TKLXParagraph> p(AddParagraph(nullptr, u"one||two"));
  const TRect area{0, 0, 200, 300};
  EXPECT_EQ(f.Measure(*p, area).bottom, 3 * f.LineHeight());
  f.Draw(*p, area);
  EXPECT_EQ(p->GetSubItem(p->GetCount() - 1)->GetPosInParent().y, 2 * f.LineHeight());
}

// A nested paragraph stands on a line of its own when measured as when drawn,
// so the measured height holds everything drawn.
TEST(KLXParagraphLayout, NestedParagraphMeasuresAsDrawn) {
  TKLXDrawFixture f;
  std::unique_ptr<TKLXParagraph> p(AddParagraph(nullptr, u"one"));
  AddParagraph(p.get(), u"two");
  p->AddSubitem(new TKLXText(u"three", p.get()));
  const TRect area{0, 0, 300, 300};
  const TRect size = f.Measure(*p, area);
  f.Draw(*p, area);
  const TKLXBaseText* last = p->GetSubItem(2);
  EXPECT_EQ(last->GetPosInParent().y, 2 * f.LineHeight());
  EXPECT_EQ(size.bottom, 3 * f.LineHeight());
}

TEST(KLXParagraphLayout, StopsDrawingBelowTheArea) {
  TKLXDrawFixture f;
  std::unique_ptr<TKLXParagraph> p(AddParagraph(nullptr, u"one|two|three"));
  TKLXBaseText* three = p->GetSubItem(4);
  three->SetPosInParent(TPoint{-7, -7});
  f.Draw(*p, TRect{0, 0, 200, f.LineHeight() + 1});
  EXPECT_EQ(p->GetSubItem(2)->GetPosInParent().y, f.LineHeight());
  EXPECT_EQ(three->GetPosInParent().x, -7);
}

TEST(KLXWordDrawing, LinkIsNavyUnderlinedAtItsSize) {
  TKLXDrawFixture f;
  TKLXText word(u"link", nullptr);
  word.Format.Edit().FontSize = u"12";
  word.Link = true;
  f.Measure(word, TRect{0, 0, 200, 100});
  TFont* font = f.Canvas()->GetFont();
  EXPECT_EQ(font->GetSize(), 12);
  EXPECT_TRUE(font->GetStyle().Contains(fsUnderline));
  f.Clear();
  f.Draw(word, TRect{0, 0, 200, 100});
  EXPECT_NE(f.InkOf(clNavy, TRect{0, 0, 200, 100}).right, 0);
}

// A size text that is not a number keeps the default size instead of raising
// while painting.
TEST(KLXWordDrawing, BadFontSizeFallsBackToTheDefault) {
  TKLXDrawFixture f;
  TKLXText plain(u"word", nullptr), bad(u"word", nullptr);
  bad.Format.Edit().FontSize = u"12pt";
  const TRect area{0, 0, 200, 100};
  EXPECT_EQ(f.Measure(bad, area).right, f.Measure(plain, area).right);
  EXPECT_NO_THROW(f.Draw(bad, area));
}

TEST(KLXWordDrawing, SubAndSuperscriptPlacement) {
  TKLXDrawFixture f;
  const TRect area{0, 0, 200, 100};
  TKLXText full(u"Hg", nullptr), sub(u"Hg", nullptr), super(u"Hg", nullptr);
  sub.Format.Edit().SubscriptStyle = tssSubscript;
  super.Format.Edit().SubscriptStyle = tssSuperscript;
  f.Draw(full, area);
  const TRect fullInk = f.Ink(area);
  f.Clear();
  f.Draw(sub, area);
  const TRect subInk = f.Ink(area);
  f.Clear();
  f.Draw(super, area);
  const TRect superInk = f.Ink(area);
  // Half size: smaller ink; the subscript ends near the full text's bottom,
  // the superscript starts near its top.
  EXPECT_LT(subInk.bottom - subInk.top, fullInk.bottom - fullInk.top);
  EXPECT_GT(subInk.top, superInk.top);
  EXPECT_LE(std::abs(subInk.bottom - fullInk.bottom), 3);
  EXPECT_LE(superInk.top, fullInk.top + 1);
}

TEST(KLXWordDrawing, SunkenStyleDrawsTheLightCopyDownRight) {
  TKLXDrawFixture f;
  TKLXText word(u"I", nullptr);
  word.Format.Edit().TextStyle = tsSunken;
  word.Format.Edit().LightColor = clRed;
  word.Format.Edit().LightDepth = 2;
  const TRect area{0, 0, 100, 50};
  f.Draw(word, area);
  const TRect light = f.RedInk(area);
  const TRect dark = f.InkWhere(area, [](TColor c) { return c != clWhite && (c & 0xFF) == ((c >> 16) & 0xFF); });
  ASSERT_NE(light.right, 0);
  EXPECT_EQ(light.right, dark.right + 2);
  EXPECT_EQ(light.bottom, dark.bottom + 2);
}

TEST(KLXImageDrawing, MissingPictureIsADottedFrameWithARedX) {
  TKLXDrawFixture f;
  TKLXImage image(nullptr);
  const TRect area{0, 0, 100, 100};
  EXPECT_EQ(f.Measure(image, area), (TRect{0, 0, 24, 24}));
  image.Render(f.Canvas(), area, TPoint{10, 10}, &f.DefFont, clWhite, false, true, false);
  EXPECT_EQ(f.InkOf(clGray, area), (TRect{10, 10, 34, 34}));
  const TRect x = f.RedInk(area);
  ASSERT_NE(x.right, 0);
  EXPECT_GE(x.left, 14);
  EXPECT_GE(x.top, 12);
}

TEST(KLXImageDrawing, GraphicErrorEventSuppliesThePicture) {
  TKLXDrawFixture f;
  TKLXImage image(nullptr);
  image.Src = u"missing.png";
  String asked;
  image.FOnGraphicError = [&](TObject*, TPicture* aPicture, const String& aFileName, Integer) {
    asked = aFileName;
    auto bmp = std::make_unique<TBitmap>(30, 20);
    aPicture->SetGraphic(bmp.get());
  };
  EXPECT_EQ(f.Measure(image, TRect{0, 0, 100, 100}), (TRect{0, 0, 30, 20}));
  EXPECT_EQ(asked, u"missing.png");
}

TEST(KLXRuleDrawing, TakesTheAreaWidthAndDrawsThroughItsMiddle) {
  TKLXDrawFixture f;
  TKLXLine rule(nullptr);
  const TRect area{5, 0, 105, 50};
  EXPECT_EQ(f.Measure(rule, area), (TRect{0, 0, 100, 8}));
  f.Canvas()->GetPen()->SetColor(clBlack);
  f.Draw(rule, area);
  EXPECT_EQ(f.Ink(TRect{0, 0, 200, 50}), (TRect{5, 4, 105, 5}));
}

TEST(KLXListDrawing, OrderedListIsTwentyPixelsWiderThanItsWidestItem) {
  TKLXDrawFixture f;
  TKLXParseList list(nullptr, ltOrdered);
  for (const char16_t* text : {u"one", u"three", u"two"}) {
    auto* item = new TKLXParseListItem(&list);
    list.AddSubitem(item);
    AddParagraph(item, text);
  }
  const TRect area{0, 0, 300, 300};
  const TRect size = f.Measure(list, area);
  EXPECT_EQ(size.right, f.Width(u"three") + 1 + 20);
  f.Draw(list, area);
  EXPECT_EQ(list.GetSubItem(1)->GetPosInParent(), (TPoint{20, f.LineHeight() + 2}));
  // The labels stand left of the items.
  const TRect labels = f.Ink(TRect{0, 0, 20, 300});
  EXPECT_GT(labels.bottom, 2 * f.LineHeight());
}

// Text written in a list outside its items stands at the items' indent,
// with no marker beside it, and takes no number.
TEST(KLXListDrawing, TextOutsideTheItemsHasNoMarkerAndNoNumber) {
  TKLXDrawFixture f;
  const TRect area{0, 0, 300, 300};
  const TRect none{0, 0, 0, 0};
  for (TKLXListType type : {ltUnordered, ltOrdered}) {
    // The marker of a list's only item, as the reference.
    TKLXParseList alone(nullptr, type);
    auto* only = new TKLXParseListItem(&alone);
    alone.AddSubitem(only);
    AddParagraph(only, u"one");
    f.Measure(alone, area);
    f.Clear();
    f.Draw(alone, area);
    const TRect marker = f.Ink(TRect{0, 0, 20, f.LineHeight()});
    ASSERT_NE(marker, none) << type;

    TKLXParseList list(nullptr, type);
    AddParagraph(&list, u"loose");
    auto* item = new TKLXParseListItem(&list);
    list.AddSubitem(item);
    AddParagraph(item, u"one");
    f.Measure(list, area);
    f.Clear();
    f.Draw(list, area);
    const int second = f.LineHeight() + 2;
    EXPECT_EQ(list.GetSubItem(0)->GetPosInParent(), (TPoint{20, 0})) << type;
    EXPECT_EQ(item->GetPosInParent(), (TPoint{20, second})) << type;
    EXPECT_NE(f.Ink(TRect{20, 0, 300, f.LineHeight()}), none) << "the loose text is drawn";
    EXPECT_EQ(f.Ink(TRect{0, 0, 20, f.LineHeight()}), none) << "no marker beside the loose text";
    // The item's marker is the one of a first item (number 1), a line lower.
    TRect shifted = f.Ink(TRect{0, second, 20, second + f.LineHeight()});
    shifted.top -= second;
    shifted.bottom -= second;
    EXPECT_EQ(shifted, marker) << type;
  }
}

// Text content starts beside its marker; any other first content (a table)
// starts a line lower, below the marker.
TEST(KLXListDrawing, ItemContentStartsBelowAMarkerOfNonText) {
  TKLXDrawFixture f;
  for (bool table : {false, true}) {
    TKLXParseList list(nullptr, ltUnordered);
    auto* item = new TKLXParseListItem(&list);
    list.AddSubitem(item);
    if (table) {
      auto* t = new TKLXTable(item);
      item->AddSubitem(t);
      auto* row = new TKLXTableRow(t);
      t->AddSubitem(row);
      row->AddSubitem(new TKLXCell(row));
      t->Prepare();
    } else {
      AddParagraph(item, u"one");
    }
    const TRect area{0, 0, 300, 300};
    f.Measure(list, area);
    f.Draw(list, area);
    EXPECT_EQ(item->GetPosInParent(), (TPoint{20, table ? f.LineHeight() : 0})) << table;
  }
}

TEST(KLXHitTest, AnswersTheLeafUnderThePoint) {
  TKLXDrawFixture f;
  TKLXParsedTextList root(nullptr);
  TKLXParagraph* p = AddParagraph(&root, u"one two");
  AddParagraph(&root, u"x", u"RIGHT");
  const TRect area{0, 0, 200, 200};
  f.Measure(root, area);
  f.Draw(root, area);
  const int h = f.LineHeight();
  const int one = f.Width(u"one");
  EXPECT_EQ(root.CheckMousePos(TPoint{1, 1}, f.Canvas(), area, &f.DefFont, false, true), p->GetSubItem(0));
  EXPECT_EQ(root.CheckMousePos(TPoint{one + 2, 1}, f.Canvas(), area, &f.DefFont, false, true), p->GetSubItem(1));
  // Inside the second paragraph's area but left of its right-aligned word.
  EXPECT_EQ(root.CheckMousePos(TPoint{5, h + 4}, f.Canvas(), area, &f.DefFont, false, true), nullptr);
  EXPECT_EQ(root.CheckMousePos(TPoint{500, 500}, f.Canvas(), area, &f.DefFont, false, true), nullptr);
}

// Every node of a tree in order of a walk, with where the last layout placed it.
void PlacesOf(const TKLXBaseText* aNode, std::vector<TPoint>& aPlaces) {
  aPlaces.push_back(aNode->GetPosInParent());
  if (auto* list = dynamic_cast<const TKLXParsedTextList*>(aNode))
    for (Integer i = 0; i < list->GetCount(); ++i) PlacesOf(list->GetSubItem(i), aPlaces);
}

// A document laid out and freed leaves nothing to the next one read, whose
// nodes come from the same memory: they start unplaced, and laying them out
// places them as the first (an HTML document of paragraphs, a list and a
// table whose cells keep their settings aside, and a semicolon-separated
// table whose cells are made at its first layout).
TEST(KLXTreeLayout, ADocumentReadAgainAfterOneLaidOutAndFreedIsLaidOutAlike) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TKLXParsedTextList>()> read;
  };
  const std::u16string html =
      u"<p align=center>one two three four five six seven</p><ul><li>a b</li><li>c</li></ul>"
      u"<table border=1 width=300><tr><td width=80 bgcolor=red>x y</td><td rowspan=2>z</td></tr>"
      u"<tr><td align=right>w</td></tr></table><p>end</p>";
  std::u16string csv;
  for (int r = 0; r < 50; ++r) csv += u"a" + std::u16string(r % 4, u'b') + u";12.5;2024-05-12;x y\r\n";
  const Case cases[] = {
      {"html",
       [&] {
         TKLXHTMLParser parser;
         return ParseHtml(parser, html);
       }},
      {"csv",
       [&] {
         TKLXCSVParser parser;
         auto s = Utf16Stream(csv);
         return parser.Parse(s.get(), nullptr, nullptr, nullptr, nullptr);
       }},
  };
  TKLXDrawFixture f;
  const TRect area{0, 0, 400, 3000};
  for (const Case& c : cases) {
    auto first = c.read();
    const TRect size = f.Measure(*first, area);
    std::vector<TPoint> placed;
    PlacesOf(first.get(), placed);
    ASSERT_GT(placed.size(), 20u) << c.name;
    first.reset();

    auto again = c.read();
    std::vector<TPoint> fresh;
    PlacesOf(again.get(), fresh);
    EXPECT_EQ(fresh, std::vector<TPoint>(placed.size())) << c.name;
    EXPECT_EQ(f.Measure(*again, area), size) << c.name;
    std::vector<TPoint> replaced;
    PlacesOf(again.get(), replaced);
    EXPECT_EQ(replaced, placed) << c.name;
  }
}

}  // namespace
