// The HTML renderer after the parse: line layout and text size, line starts
// by alignment, hit testing along a mouse path, drawing colours, keyboard
// and mouse following, input items and embedded controls.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "klx/controls/KLXHTMLUnit.h"
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXList.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

struct RenderFixture : ::testing::Test {
  void SetUp() override {
    render = std::make_unique<TKLXHTMLRender>();
    data()->SetDefaultFont(u"DejaVu Sans");
  }
  TKLXHTMLData* data() { return render->GetData(); }
  void Parse(const String& text, int maxWidth = 10000, bool wrap = false) { render->PrepareText(text, maxWidth, wrap); }
  TKLXHTMLItem* Item(int i) { return data()->GetItem(i); }
  int FontHeight() {
    TEXTMETRICW tm{};
    render->SelectItemFont(Item(0));
    GetTextMetricsW(render->GetMeasureCanvas()->GetHandle(), &tm);
    return tm.tmHeight;
  }
  std::unique_ptr<TKLXHTMLRender> render;
};

TEST_F(RenderFixture, LinesAreAsHighAsTheirTallestItem) {
  Parse(u"x");
  const int h = FontHeight();
  struct Case {
    const char16_t* text;
    int lineGap;
    int height;
  } cases[] = {
      {u"x", 0, h},
      {u"a<br>b", 0, 2 * h},
      // An empty line between two forced breaks is as high as its font.
      {u"a<br><br>b", 0, 3 * h},
      // A forced break at the very end adds no height.
      {u"a<br>", 0, h},
      {u"a<input type=checkbox height=40>", 0, 40},
      // The gap goes into every item's height and once more per line.
      {u"a<br>b", 3, 2 * (h + 3 + 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    data()->SetLineGap(c.lineGap);
    Parse(c.text);
    EXPECT_EQ(data()->GetTextSize().cy, c.height);
  }
}

TEST_F(RenderFixture, TheWidestLineGivesTheTextWidth) {
  Parse(u"kurz<br>eine lange Zeile<br>mittel");
  const int longest = render->MeasureText(Item(3), u"eine lange Zeile") + 1;
  EXPECT_EQ(data()->GetTextSize().cx, longest);
  // An indent counts with its line.
  Parse(u"<p indent=30>x");
  EXPECT_EQ(data()->GetTextSize().cx, 30 + render->MeasureText(Item(1), u"x") + 1);
}

// The column where a line's first item starts, found by hit testing along
// the line.
int FirstColumnHit(TKLXHTMLRender* render, int width, int y) {
  for (int x = -5; x < width + 5; ++x)
    if (render->GetItemAt(TPoint{x, y}, TPoint{0, 0}, TRect{0, 0, width, 100}) != nullptr) return x;
  return -100;
}

TEST_F(RenderFixture, LineStartsFollowTheAlignment) {
  Parse(u"<p align=center>Zeile");
  const int w = data()->GetTextSize().cx;
  const int y = data()->GetTextSize().cy / 2;
  struct Case {
    const char16_t* text;
    int rectWidth;
    int start;
  } cases[] = {
      {u"<p align=center>Zeile", 200, (200 - w - 1) / 2},
      {u"<p align=right>Zeile", 200, 200 - w - 1},
      {u"<p indent=9>Zeile", 200, 9},
      // Wider than the rectangle: centred starts at 0, right-aligned at -1.
      {u"<p align=center>Zeile", w / 2, 0},
      {u"<p align=right>Zeile", w / 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text) + " in " + std::to_string(c.rectWidth));
    Parse(c.text);
    EXPECT_EQ(FirstColumnHit(render.get(), c.rectWidth, y), c.start);
  }
  // A second, shorter centred line is centred by its own width.
  Parse(u"<p align=center>eine lange Zeile<br>kurz");
  const int second = Item(3)->FWidth;
  EXPECT_EQ(FirstColumnHit(render.get(), 300, data()->GetTextSize().cy * 3 / 4), (300 - second - 1) / 2);
}

TEST_F(RenderFixture, HitTestingAlongAMousePath) {
  Parse(u"ab <a href=ziel>Link</a> cd<br>zweite");
  TKLXHTMLItem* before = Item(1);
  TKLXHTMLItem* link = Item(2);
  TKLXHTMLItem* after = Item(3);
  const int linkStart = before->FWidth, linkEnd = linkStart + link->FWidth;
  const int lineEnd = linkEnd + after->FWidth;
  const int y = 5;
  const TRect r{0, 0, 400, 100};
  struct Case {
    int x, y;
    TKLXHTMLItem* hit;
    const char16_t* href;
  } cases[] = {
      {0, y, before, u""},
      // Each item's columns begin where it is drawn and end before the next.
      {linkStart - 1, y, before, u""},
      {linkStart, y, link, u"ziel"},
      {linkEnd - 1, y, link, u"ziel"},
      {linkEnd, y, after, u""},
      {lineEnd - 1, y, after, u""},
      {lineEnd, y, nullptr, u""},  // right of the last item
      {1, data()->GetTextSize().cy + 3, nullptr, u""},  // below all lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(render->GetItemAt(TPoint{c.x, c.y}, TPoint{0, 0}, r), c.hit);
    String href = u"alt";
    EXPECT_EQ(render->IsCursorOverLink(TPoint{c.x, c.y}, TPoint{0, 0}, r, href), c.href[0] != 0);
    EXPECT_EQ(href, c.href);
  }
  // A scrolled text is hit where it is scrolled to.
  EXPECT_EQ(render->GetItemAt(TPoint{linkStart + 1 - 10, y}, TPoint{10, 0}, r), link);
}

TEST_F(RenderFixture, TabAndShiftTabWalkTheFocusableItemsRound) {
  Parse(u"<a href=1>a</a> <input type=checkbox> <a href=2>b</a>");
  std::vector<TKLXHTMLItem*> order;
  for (PKLXBiDynNode n = data()->GetControlsArray()->FirstItem(); n != nullptr; n = n->next)
    order.push_back(static_cast<TKLXHTMLItem*>(n->item));
  ASSERT_EQ(order.size(), 3u);
  int changes = 0;
  render->SetOnChange([&](TObject*) { ++changes; });
  struct Step {
    TShiftState shift;
    int selected;
  } steps[] = {
      {{}, 0}, {{}, 1}, {{}, 2}, {{}, 0}, {TShiftState{ssShift}, 2}, {TShiftState{ssShift}, 1},
  };
  for (const Step& s : steps) {
    WORD key = VK_TAB;
    render->KeyDownTransfer(key, s.shift);
    EXPECT_EQ(data()->GetSelectedItem(), order[s.selected]);
  }
  EXPECT_EQ(changes, 6);
  // Shift+Tab from nothing takes the last.
  data()->SetSelectedItem(nullptr);
  WORD key = VK_TAB;
  render->KeyDownTransfer(key, TShiftState{ssShift});
  EXPECT_EQ(data()->GetSelectedItem(), order[2]);
  // Links alone.
  data()->SetSelectedItem(nullptr);
  render->SelectNextLink();
  EXPECT_EQ(data()->GetSelectedItem(), order[0]);
  render->SelectNextLink();
  EXPECT_EQ(data()->GetSelectedItem(), order[2]);
  render->SelectNextLink();
  EXPECT_EQ(data()->GetSelectedItem(), order[2]);
  render->SelectPrevLink();
  EXPECT_EQ(data()->GetSelectedItem(), order[0]);
}

TEST_F(RenderFixture, RadioGroupsCheckOneAtATime) {
  Parse(u"<input type=radio name=g><input type=radio name=G><input type=radio name=h>"
        u"<input type=radio><input type=radio><input type=checkbox>");
  std::vector<TKLXHTMLInputItem*> in;
  for (int i = 0; i < data()->GetItemCount(); ++i)
    if (auto* p = dynamic_cast<TKLXHTMLInputItem*>(Item(i))) in.push_back(p);
  ASSERT_EQ(in.size(), 6u);
  std::vector<TKLXHTMLInputItem*> checkedEvents;
  render->SetOnInputItemChecked([&](TObject*, TKLXHTMLInputItem* item) { checkedEvents.push_back(item); });
  in[0]->SetChecked(true);
  in[2]->SetChecked(true);
  in[1]->SetChecked(true);
  EXPECT_FALSE(in[0]->GetChecked());
  EXPECT_TRUE(in[1]->GetChecked());
  EXPECT_TRUE(in[2]->GetChecked());
  // Unnamed radio buttons never uncheck each other.
  in[3]->SetChecked(true);
  in[4]->SetChecked(true);
  EXPECT_TRUE(in[3]->GetChecked());
  EXPECT_TRUE(in[4]->GetChecked());
  EXPECT_EQ(checkedEvents.size(), 5u);
  // A click on a checked radio button unchecks it; space keeps it checked.
  in[1]->Click();
  EXPECT_FALSE(in[1]->GetChecked());
  WORD space = VK_SPACE;
  in[1]->KeyDownTransfer(space, {});
  in[1]->KeyDownTransfer(space, {});
  EXPECT_TRUE(in[1]->GetChecked());
  in[5]->KeyDownTransfer(space, {});
  EXPECT_TRUE(in[5]->GetChecked());
  in[5]->KeyDownTransfer(space, {});
  EXPECT_FALSE(in[5]->GetChecked());
}

TEST_F(RenderFixture, ClicksAndMovesReachTheInputUnderTheMouse) {
  Parse(u"ab<input type=checkbox>cd");
  auto* box = dynamic_cast<TKLXHTMLInputItem*>(Item(2));
  ASSERT_NE(box, nullptr);
  const TRect r{0, 0, 200, 50};
  const int x = Item(1)->FWidth + 3;
  render->MouseMoveTransfer({}, x, 5, r);
  EXPECT_EQ(data()->GetActiveItem(), box);
  render->MouseMoveTransfer({}, 1, 5, r);
  EXPECT_EQ(data()->GetActiveItem(), nullptr);
  render->ClickTransfer(x, 5, r);
  EXPECT_TRUE(box->GetChecked());
  EXPECT_EQ(data()->GetSelectedItem(), box);
  render->ClickTransfer(1, 5, r);
  EXPECT_EQ(data()->GetSelectedItem(), nullptr);
  EXPECT_TRUE(box->GetChecked());
}

// Colours of what a drawing leaves on a white bitmap.
struct Drawn {
  std::unique_ptr<TBitmap> bitmap = std::make_unique<TBitmap>();
  // The darkest pixel of a region: the text colour where a stem is fully covered.
  TColor Darkest(const TRect& r) {
    TColor best = clWhite;
    int bestSum = 3 * 255 + 1;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const TColor c = bitmap->GetCanvas()->GetPixel(x, y);
        const int sum = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF);
        if (sum < bestSum) bestSum = sum, best = c;
      }
    return best;
  }
};

TEST_F(RenderFixture, RunsAreDrawnInTheirColours) {
  data()->SetDefaultFont(u"DejaVu Sans");
  data()->SetDefaultHeight(-20);
  Drawn d;
  d.bitmap->SetSize(300, 40);
  auto draw = [&](const String& text, bool over, TColor adjust) {
    d.bitmap->GetCanvas()->GetBrush()->SetColor(clWhite);
    d.bitmap->GetCanvas()->FillRect(TRect{0, 0, 300, 40});
    Parse(text);
    if (over)
      render->DrawTextEx(d.bitmap->GetCanvas(), TPoint{0, 0}, TRect{0, 0, 299, 39}, true, clGrayText, clNone, clNone,
                         clNone, adjust);
    else
      render->DrawText(d.bitmap->GetCanvas(), TPoint{0, 0}, TRect{0, 0, 299, 39}, adjust);
  };
  const TRect all{0, 0, 300, 40};
  struct Case {
    const char16_t* text;
    bool over;
    TColor adjust;
    TColor expected;
  } cases[] = {
      {u"IIII", false, clNone, clBlack},
      {u"<font color=#00FF00>IIII</font>", false, clNone, clLime},
      {u"<a href=x>IIII</a>", false, clNone, clBlue},
      {u"<a href=x color=#FF0000>IIII</a>", false, clNone, clBlue},
      // The disabled look: grey, except runs of a colour-setting font tag;
      // both lightened by half.
      {u"IIII", true, clBlack, KLXLightenColor(ColorToRGB(clGrayText), 50)},
      {u"<font color=#FF0000>IIII</font>", true, clBlack, KLXLightenColor(clRed, 50)},
      // Against a light colour the text is darkened.
      {u"<font color=#FFFFFF>IIII</font>", false, clWhite, KLXDarkenColor(clWhite, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    draw(c.text, c.over, c.adjust);
    EXPECT_EQ(d.Darkest(all), ColorToRGB(c.expected));
  }
  // The buffer leaves the canvas as it was outside the text.
  draw(u"I", false, clNone);
  EXPECT_EQ(d.bitmap->GetCanvas()->GetPixel(250, 30), clWhite);
}

// Runs beside the shown part are left out of the drawing: a narrow canvas
// shows exactly the left part of what a wide one shows, wherever the text is
// scrolled to, also where leaning letters cross the edge.
TEST_F(RenderFixture, ANarrowCanvasShowsThePartOfTheWideOne) {
  data()->SetDefaultHeight(-16);
  Parse(u"Wjf<i>fjW</i> <b>AVA</b><i>jjj</i> ffff <i>W</i>j<i>fff</i> end");
  constexpr int kNarrow = 37, kWide = 400, kHeight = 24;
  auto draw = [&](TBitmap& b, int width, int scroll, bool buffered) {
    b.SetSize(width, kHeight);
    b.GetCanvas()->GetBrush()->SetColor(clWhite);
    b.GetCanvas()->FillRect(TRect{0, 0, width, kHeight});
    render->SetDoubleBuffered(buffered);
    render->DrawText(b.GetCanvas(), TPoint{scroll, 0}, TRect{0, 0, kWide - 1, kHeight - 1}, clNone);
  };
  for (const bool buffered : {true, false})
    for (int scroll = 0; scroll < 160; ++scroll) {
      SCOPED_TRACE(testing::Message() << "scroll " << scroll << (buffered ? " buffered" : ""));
      TBitmap narrow, wide;
      draw(narrow, kNarrow, scroll, buffered);
      draw(wide, kWide, scroll, buffered);
      int differing = 0, inked = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kNarrow; ++x) {
          const TColor p = narrow.GetCanvas()->GetPixel(x, y);
          differing += p != wide.GetCanvas()->GetPixel(x, y);
          inked += p != clWhite;
        }
      EXPECT_EQ(differing, 0);
      EXPECT_GT(inked, 0);
    }
}

TEST_F(RenderFixture, ImagesComeFromTheHandlerAndAreDrawnInTheirPlace) {
  std::vector<String> asked;
  render->SetOnImageNeededEx([&](TObject*, const String& src, TPicture* picture) {
    asked.push_back(src);
    TBitmap bitmap;
    bitmap.SetSize(10, 8);
    bitmap.GetCanvas()->GetBrush()->SetColor(clRed);
    bitmap.GetCanvas()->FillRect(TRect{0, 0, 10, 8});
    bitmap.GetCanvas()->SetPixel(0, 7, clLime);  // the transparent colour of a transparent image
    picture->SetBitmap(&bitmap);
  });
  Parse(u"<img src=logo><img src=solid transparent=solid width=20 height=4>");
  ASSERT_EQ(asked, (std::vector<String>{u"logo", u"solid"}));
  EXPECT_EQ(Item(1)->FWidth, 10);
  EXPECT_EQ(Item(1)->FHeight, 8);
  EXPECT_TRUE(Item(1)->GetTransparent());
  EXPECT_EQ(Item(2)->FWidth, 20);
  EXPECT_EQ(Item(2)->FHeight, 4);
  EXPECT_FALSE(Item(2)->GetTransparent());
  TBitmap canvas;
  canvas.SetSize(60, 20);
  canvas.GetCanvas()->GetBrush()->SetColor(clWhite);
  canvas.GetCanvas()->FillRect(TRect{0, 0, 60, 20});
  render->DrawText(canvas.GetCanvas(), TPoint{0, 0}, TRect{0, 0, 59, 19}, clNone);
  TCanvas* c = canvas.GetCanvas();
  EXPECT_EQ(c->GetPixel(5, 3), clRed);
  EXPECT_EQ(c->GetPixel(0, 7), clWhite);  // left out
  // The solid one is stretched to its size, one pixel after the first, at
  // the line's foot, with its bottom-left colour kept.
  EXPECT_EQ(c->GetPixel(11, 7), clLime);
  EXPECT_EQ(c->GetPixel(15, 5), clRed);
  EXPECT_EQ(c->GetPixel(15, 3), clWhite);
  EXPECT_EQ(c->GetPixel(30, 7), clRed);
  EXPECT_EQ(c->GetPixel(31, 7), clWhite);
}

TEST_F(RenderFixture, ListMarksAndRulesAreDrawn) {
  data()->SetDefaultHeight(-20);
  TBitmap bitmap;
  bitmap.SetSize(200, 100);
  bitmap.GetCanvas()->GetBrush()->SetColor(clWhite);
  bitmap.GetCanvas()->FillRect(TRect{0, 0, 200, 100});
  Parse(u"<ul><li>x</ul><hr width=100>");
  render->DrawText(bitmap.GetCanvas(), TPoint{0, 0}, TRect{0, 0, 199, 99}, clNone);
  // The bullet lies left of the text, inside the list indent.
  const int indent = Item(2)->FIndent;
  bool bullet = false;
  const int lineHeight = Item(2)->FHeight;
  for (int y = 0; y < lineHeight; ++y)
    for (int x = 0; x < indent; ++x) bullet = bullet || bitmap.GetCanvas()->GetPixel(x, y) != clWhite;
  EXPECT_TRUE(bullet);
  // The rule's top and left edges are dark.
  int ruleTop = -1;
  for (int y = lineHeight; y < 100 && ruleTop < 0; ++y)
    if (bitmap.GetCanvas()->GetPixel(50, y) == ColorToRGB(clBtnShadow)) ruleTop = y;
  EXPECT_GT(ruleTop, 0);
}

// A list mark is a disc of about one average character, left of its item's
// text and inside its line, on every level of a nested list.
TEST_F(RenderFixture, ListBulletsAreTheSizeOfACharacter) {
  for (int height : {-12, -20}) {
    SCOPED_TRACE(height);
    data()->SetDefaultHeight(height);
    TBitmap bitmap;
    bitmap.SetSize(300, 120);
    TCanvas* c = bitmap.GetCanvas();
    c->GetBrush()->SetColor(clWhite);
    c->FillRect(TRect{0, 0, 300, 120});
    Parse(u"<ul><li>x<ul><li>y<li>z</ul><li>w</ul>");
    render->DrawText(c, TPoint{0, 0}, TRect{0, 0, 299, 119}, clNone);
    int top = 0, items = 0;
    for (int i = 0; i < data()->GetItemCount(); ++i) {
      TKLXHTMLItem* item = Item(i);
      if (!item->IsBreak()) continue;
      const int lineTop = top;
      top += item->FHeight;
      if (item->GetItemType() != hitLI) continue;
      ++items;
      render->SelectItemFont(item);
      TEXTMETRICW tm{};
      GetTextMetricsW(render->GetMeasureCanvas()->GetHandle(), &tm);
      // The mark's pixels left of the text, and the text's right of it.
      TRect mark{1000, 1000, -1, -1};
      bool text = false;
      for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 300; ++x) {
          if (c->GetPixel(x, y) == clWhite) continue;
          if (x >= item->FIndent) {
            text = text || (y >= lineTop && y < top);
            continue;
          }
          if (y < lineTop || y >= top) continue;
          mark = TRect{std::min<LONG>(mark.left, x), std::min<LONG>(mark.top, y), std::max<LONG>(mark.right, x + 1),
                       std::max<LONG>(mark.bottom, y + 1)};
        }
      ASSERT_GE(mark.right, 0) << "no mark on item " << items;
      EXPECT_LE(mark.right - mark.left, tm.tmAveCharWidth) << "item " << items;
      EXPECT_LE(mark.bottom - mark.top, tm.tmAveCharWidth) << "item " << items;
      EXPECT_LT(mark.right, item->FIndent) << "item " << items;
      EXPECT_TRUE(text) << "item " << items;
      // Nothing of the mark spills into the lines above and below.
      for (int x = mark.left; x < mark.right; ++x) {
        if (lineTop > 0) {
          EXPECT_EQ(c->GetPixel(x, lineTop - 1), clWhite);
        }
        EXPECT_EQ(c->GetPixel(x, top), clWhite);
      }
    }
    EXPECT_EQ(items, 4);
  }
}

// Of two radio buttons of one group marked checked, only the last one shows
// as checked.
TEST_F(RenderFixture, OneRadioButtonOfAGroupShowsChecked) {
  Parse(u"<input type=radio name=a checked=true><input type=radio name=a checked=true>");
  TBitmap bitmap;
  bitmap.SetSize(60, 20);
  bitmap.GetCanvas()->GetBrush()->SetColor(clWhite);
  bitmap.GetCanvas()->FillRect(TRect{0, 0, 60, 20});
  render->DrawText(bitmap.GetCanvas(), TPoint{0, 0}, TRect{0, 0, 59, 19}, clNone);
  const auto looksLike = [&](int left, bool checked) {
    TBitmap glyph;
    glyph.SetSize(17, 17);
    RECT r{0, 0, 17, 17};
    DrawFrameControl(glyph.GetCanvas()->GetHandle(), &r, DFC_BUTTON,
                     DFCS_BUTTONRADIO | (checked ? UINT{DFCS_CHECKED} : 0u));
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 17; ++x)
        if (bitmap.GetCanvas()->GetPixel(left + x, y) != glyph.GetCanvas()->GetPixel(x, y)) return false;
    return true;
  };
  EXPECT_TRUE(looksLike(0, false));
  EXPECT_TRUE(looksLike(17, true));
}

// A check box or radio button larger than the canvas draws the part the
// canvas shows, as it looks on a canvas that holds it whole.
TEST_F(RenderFixture, InputsLargerThanTheCanvasDrawTheShownPart) {
  for (const char16_t* text : {u"ab<input type=radio width=30 height=30 checked=1>",
                               u"ab<input type=checkbox width=30 height=30 checked=1>"}) {
    SCOPED_TRACE(StringToUtf8(text));
    Parse(text);
    auto picture = [&](int w, int h) {
      auto bitmap = std::make_unique<TBitmap>();
      bitmap->SetSize(w, h);
      bitmap->GetCanvas()->GetBrush()->SetColor(clWhite);
      bitmap->GetCanvas()->FillRect(TRect{0, 0, w, h});
      render->DrawText(bitmap->GetCanvas(), TPoint{0, 0}, TRect{0, 0, 59, 39}, clNone);
      return bitmap;
    };
    const auto whole = picture(60, 40), part = picture(30, 20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x)
        ASSERT_EQ(part->GetCanvas()->GetPixel(x, y), whole->GetCanvas()->GetPixel(x, y)) << x << "," << y;
  }
  // Of the largest size the mark-up allows only the shown part is made.
  for (const char16_t* text : {u"<input type=radio width=65535 height=65535>",
                               u"<input type=checkbox width=65535 height=65535 checked=1>"}) {
    Parse(text);
    TBitmap bitmap;
    bitmap.SetSize(40, 20);
    EXPECT_NO_THROW(render->DrawText(bitmap.GetCanvas(), TPoint{0, 0}, TRect{0, 0, 39, 19}, clNone));
  }
}

TEST_F(RenderFixture, CheckBoxesAndRadioButtonsShowTheirState) {
  Parse(u"<input type=checkbox><input type=radio name=r>");
  auto* box = dynamic_cast<TKLXHTMLInputItem*>(Item(1));
  auto* radio = dynamic_cast<TKLXHTMLInputItem*>(Item(2));
  const TRect area{0, 0, 40, 20};
  auto picture = [&] {
    TBitmap bitmap;
    bitmap.SetSize(40, 20);
    bitmap.GetCanvas()->GetBrush()->SetColor(clWhite);
    bitmap.GetCanvas()->FillRect(area);
    render->DrawText(bitmap.GetCanvas(), TPoint{0, 0}, TRect{0, 0, 39, 19}, clNone);
    std::vector<TColor> pixels;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) pixels.push_back(bitmap.GetCanvas()->GetPixel(x, y));
    return pixels;
  };
  const auto none = picture();
  box->SetChecked(true);
  const auto boxChecked = picture();
  radio->SetChecked(true);
  const auto both = picture();
  EXPECT_NE(none, boxChecked);
  EXPECT_NE(boxChecked, both);
  // The selected input has a focus mark around it.
  data()->SetSelectedItem(box);
  EXPECT_NE(picture(), both);
}

TEST_F(RenderFixture, SetDCReleasesTheContextItReplaces) {
  const HDC first = render->GetMeasureCanvas()->GetHandle();
  const HGDIOBJ firstBitmap = GetCurrentObject(first, OBJ_BITMAP);
  ASSERT_NE(GetObjectType(firstBitmap), 0u);
  HDC screen = GetDC(nullptr);
  render->SetDC(screen);
  const HDC second = render->GetMeasureCanvas()->GetHandle();
  const HGDIOBJ secondBitmap = GetCurrentObject(second, OBJ_BITMAP);
  EXPECT_NE(second, first);
  EXPECT_EQ(GetMapMode(first), 0);
  EXPECT_EQ(GetObjectType(firstBitmap), 0u);
  render->SetDC(screen);
  EXPECT_EQ(GetMapMode(second), 0);
  EXPECT_EQ(GetObjectType(secondBitmap), 0u);
  ReleaseDC(nullptr, screen);
  // Measuring goes on on the new context.
  Parse(u"abc");
  EXPECT_GT(data()->GetTextSize().cx, 0);
}

TEST_F(RenderFixture, DataObjectsOfTheCallerAreFilledAndFreedByTheCaller) {
  TKLXHTMLData* own = data();
  TKLXHTMLData* other = render->CreateData();
  other->SetDefaultFont(u"DejaVu Sans");
  render->PrepareToData(u"<b>x</b>", 100, false, other);
  EXPECT_EQ(render->GetData(), own);
  EXPECT_EQ(other->GetItemCount(), 2);
  EXPECT_EQ(own->GetItemCount(), 0);
  render->SetData(other);
  EXPECT_EQ(render->AsText(), u"x");
  render->DestroyData(other);
  EXPECT_EQ(render->GetData(), nullptr);
  render->PrepareText(u"nothing happens", 100, false);
  render->SetData(nullptr);
  EXPECT_EQ(render->GetData(), own);
}

// Controls created by class name, placed over the text on drawing, and freed
// with their item.
struct ControlFixture : RenderFixture {
  void SetUp() override {
    RenderFixture::SetUp();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 200);
    form->HandleNeeded();
    render->SetControl(form);
  }
  void TearDown() override {
    render.reset();
    delete form;
  }
  TKLXHTMLControlItem* ControlItem() {
    for (int i = 0; i < data()->GetItemCount(); ++i)
      if (auto* c = dynamic_cast<TKLXHTMLControlItem*>(Item(i))) return c;
    return nullptr;
  }
  TForm* form = nullptr;
};

TEST_F(ControlFixture, AControlIsCreatedByItsClassNameWithItsProperties) {
  std::vector<TControl*> created;
  render->SetOnControlCreated([&](TObject*, TControl* c) { created.push_back(c); });
  Parse(u"Name: <control vclclass=tedit width=80 height=abc color=clRed text='Hallo Welt' readonly=true "
        u"borderstyle=bsNone maxlength=oops>!");
  TKLXHTMLControlItem* item = ControlItem();
  ASSERT_NE(item, nullptr);
  auto* edit = dynamic_cast<TEdit*>(item->GetControl());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(created, std::vector<TControl*>{edit});
  EXPECT_EQ(edit->GetOwner(), form);
  EXPECT_EQ(edit->GetParent(), form);
  EXPECT_FALSE(edit->GetVisible());
  EXPECT_FALSE(edit->GetTabStop());
  EXPECT_EQ(edit->GetWidth(), 80);
  EXPECT_EQ(item->FWidth, 80);
  EXPECT_EQ(edit->GetColor(), clRed);
  EXPECT_EQ(edit->GetText(), u"Hallo Welt");
  EXPECT_TRUE(edit->GetReadOnly());
  EXPECT_EQ(edit->GetBorderStyle(), bsNone);
  EXPECT_EQ(edit->GetMaxLength(), 0);  // a bad value leaves the property alone
  EXPECT_EQ(item->GetHTMLText(), u"<control vclclass=\"TEdit\" width=\"80\" height=\"" + IntToStr(edit->GetHeight()) +
                                     u"\" color=\"clRed\" text=\"Hallo Welt\" readonly=\"True\" "
                                     u"borderstyle=\"bsNone\" maxlength=\"0\" >");

  Parse(u"<control vclclass=TEdit color=#255>");
  EXPECT_EQ(ControlItem()->GetControl()->GetColor(), 255);
}

TEST_F(ControlFixture, DrawingPlacesAndShowsTheControl) {
  Parse(u"ab<control vclclass=TButton width=50 height=20>");
  TKLXHTMLControlItem* item = ControlItem();
  TControl* button = item->GetControl();
  ASSERT_NE(button, nullptr);
  data()->SetHOffset(7);
  bool hide = false;
  render->SetOnSetControlVisibility([&](TObject*, TControl*, void*, bool& visible) { visible = !hide; });
  render->SetOnAdjustControlPosition([](TObject*, TControl*, void*, int& x, int& y) { y += 1; });
  TBitmap bitmap;
  bitmap.SetSize(300, 100);
  render->SetDoubleBuffered(false);
  render->DrawText(bitmap.GetCanvas(), TPoint{0, 0}, TRect{10, 0, 299, 99}, clNone);
  EXPECT_TRUE(button->GetVisible());
  EXPECT_EQ(button->GetLeft(), 10 + Item(1)->FWidth + 7);
  EXPECT_EQ(button->GetTop(), 1);
  hide = true;
  render->DrawText(bitmap.GetCanvas(), TPoint{0, 0}, TRect{10, 0, 299, 99}, clNone);
  EXPECT_FALSE(button->GetVisible());
}

TEST_F(ControlFixture, ControlsGoWithTheirItemsWhoeverFreesFirst) {
  Parse(u"<control vclclass=TCheckBox>");
  const int before = form->ComponentCount();
  Parse(u"x");
  EXPECT_EQ(form->ComponentCount(), before - 1);
  // The form frees the control first; the renderer then finds it gone.
  Parse(u"<control vclclass=TEdit>");
  ASSERT_NE(ControlItem()->GetControl(), nullptr);
  delete form;
  form = nullptr;
  EXPECT_EQ(ControlItem()->GetControl(), nullptr);
  render.reset();
}

TEST_F(ControlFixture, TheRendererFollowsTheMessagesOfItsControl) {
  Parse(u"<input type=checkbox><input type=checkbox>");
  data()->SetRect(TRect{0, 0, 200, 50});
  auto* first = dynamic_cast<TKLXHTMLInputItem*>(Item(1));
  auto* second = dynamic_cast<TKLXHTMLInputItem*>(Item(2));
  form->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(20, 5));
  EXPECT_EQ(data()->GetActiveItem(), second);
  form->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(first->GetChecked());
  form->Perform(WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(data()->GetSelectedItem(), second);
  form->Perform(WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_TRUE(second->GetChecked());
  // Once let go, the control's messages no longer reach it.
  render->SetControl(nullptr);
  form->Perform(WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_TRUE(second->GetChecked());
}

TEST_F(ControlFixture, WithoutAControlToShowInTheItemHasNoControl) {
  render->SetControl(nullptr);
  Parse(u"<control vclclass=TEdit width=40 text=x>");
  ASSERT_NE(ControlItem(), nullptr);
  EXPECT_EQ(ControlItem()->GetControl(), nullptr);
  EXPECT_EQ(ControlItem()->FWidth, 40);
  EXPECT_EQ(ControlItem()->GetHTMLText(), u"");
}

}  // namespace
