// The HTML label on a shown form: painting inset by the bevel, automatic
// size, links by real clicks and mouse moves, the disabled look, embedded
// controls, and laying out again only on change.
#include "klx/controls/KLXHTMLLabel.h"

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXScrollBox.h"
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXList.h"
#include "platform/gdi/Surface.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

using KLXHTMLLabel = VclTest;

// The bounding box of the pixels of a window's client area that are not `background`.
TRect InkBox(TControl* c, std::uint32_t background) {
  HWND wnd = c->GetParent()->GetHandle();
  TRect box{10000, 10000, -1, -1};
  const TRect b = c->GetBoundsRect();
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x)
      if (WindowPixel(wnd, x, y) != background) {
        box.left = std::min<LONG>(box.left, x - b.left);
        box.top = std::min<LONG>(box.top, y - b.top);
        box.right = std::max<LONG>(box.right, x - b.left + 1);
        box.bottom = std::max<LONG>(box.bottom, y - b.top + 1);
      }
  return box;
}

TKLXHTMLLabel* NewLabel(TForm* form, const String& caption, int w = 200, int h = 60) {
  auto* label = PutOn<TKLXHTMLLabel>(form, 10, 10, w, h);
  label->GetFont()->SetName(u"DejaVu Sans");
  label->GetFont()->SetHeight(-14);
  label->GetFont()->SetColor(clBlack);
  label->SetCaption(caption);
  return label;
}

TEST_F(KLXHTMLLabel, PaintsTheTextInsetByTheBevel) {
  TForm* form = ShownForm();
  form->SetColor(clWhite);
  TKLXHTMLLabel* label = NewLabel(form, u"");
  EXPECT_TRUE(label->IsBlank());
  label->SetCaption(u"<b>IIII</b>");
  EXPECT_FALSE(label->IsBlank());
  form->Repaint();
  Pump();
  const TRect ink = InkBox(label, kWhite);
  ASSERT_GE(ink.right, 0) << "nothing drawn";
  // The text starts 2 pixels in (the bevel's widths), and its first glyph's
  // stem is a little further in; it stays inside the label.
  EXPECT_GE(ink.left, 2);
  EXPECT_LE(ink.left, 5);
  EXPECT_GE(ink.top, 2);
  EXPECT_LE(ink.bottom, label->GetHeight() - 2);
}

TEST_F(KLXHTMLLabel, AlignmentAndLayoutPlaceTheText) {
  TForm* form = ShownForm();
  form->SetColor(clWhite);
  TKLXHTMLLabel* label = NewLabel(form, u"IIII", 200, 80);
  const TSize text = label->GetRender()->GetData()->GetTextSize();
  TKLXHTMLLabel* left = NewLabel(form, u"IIII", 200, 80);
  left->SetTop(120);
  form->Repaint();
  Pump();
  // Where the text's ink lies with the text drawn at the top left.
  const TRect base = InkBox(left, kWhite);
  struct Case {
    TAlignment alignment;
    TTextLayout layout;
    int dx, dy;  // the text's place against the top left one
  } cases[] = {
      {taRightJustify, tlTop, 200 - 2 - text.cx - 2, 0},
      {taCenter, tlTop, (200 - text.cx) / 2 - 2, 0},
      {taLeftJustify, tlBottom, 0, (80 - 2) - text.cy - 1 - 2},
      {taLeftJustify, tlCenter, 0, 76 / 2 - text.cy / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.alignment) + "/" + std::to_string(c.layout));
    label->SetAlignment(c.alignment);
    label->SetLayout(c.layout);
    form->Repaint();
    Pump();
    const TRect ink = InkBox(label, kWhite);
    EXPECT_EQ(ink.left - base.left, c.dx);
    EXPECT_EQ(ink.top - base.top, c.dy);
  }
}

TEST_F(KLXHTMLLabel, AutoSizeShrinksToTheTextButNeverGrowsWider) {
  TForm* form = ShownForm();
  TKLXHTMLLabel* label = NewLabel(form, u"kurz", 100, 60);
  label->SetAutoSize(true);
  const TSize text = label->GetRender()->GetData()->GetTextSize();
  EXPECT_LT(text.cx, 96);
  EXPECT_EQ(label->GetWidth(), text.cx + 4);
  EXPECT_EQ(label->GetHeight(), text.cy + 4);
  EXPECT_EQ(label->GetLeft(), 10);
  // A long text wraps at the width the label had and keeps it.
  label->SetWidth(100);
  label->SetCaption(u"ein langer Satz, der nicht in eine Zeile passt");
  EXPECT_LE(label->GetWidth(), 100);
  EXPECT_GT(label->GetRender()->GetData()->LineCount(), 2);
}

TEST_F(KLXHTMLLabel, SettingTheSameCaptionDoesNotLayOutAgain) {
  TForm* form = ShownForm();
  TKLXHTMLLabel* label = NewLabel(form, u"<b>eins</b> zwei");
  TKLXHTMLItem* first = label->GetRender()->GetData()->GetItem(1);
  label->SetCaption(u"<b>eins</b> zwei");
  EXPECT_EQ(label->GetRender()->GetData()->GetItem(1), first);
  // A new font lays it out again, in that font.
  label->GetFont()->SetHeight(-20);
  EXPECT_EQ(label->GetRender()->GetData()->GetItem(1)->FontHeight, -20);
}

TEST_F(KLXHTMLLabel, LinksAreClickedAndShowTheHandCursor) {
  TForm* form = ShownForm();
  TKLXHTMLLabel* label = NewLabel(form, u"Mehr unter <a href=\"https://example.org/hilfe\">Hilfe</a> und sonst nichts");
  std::vector<String> links;
  int clicks = 0;
  label->SetOnLinkClick([&](TObject* sender, const String& href) {
    EXPECT_EQ(sender, label);
    links.push_back(href);
  });
  label->OnClick = [&](TObject*) { ++clicks; };
  TKLXHTMLData* data = label->GetRender()->GetData();
  const int linkX = 2 + data->GetItem(1)->FWidth + data->GetItem(2)->FWidth / 2;
  const int y = 2 + data->GetItem(0)->FHeight / 2;
  Pump();
  Screen->SetCursor(crDefault);

  // A mouse path from outside over plain text, onto the link, off the label.
  struct Step {
    int x, y;
    TCursor cursor;
  } path[] = {{-5, y, crDefault}, {4, y, crDefault}, {linkX, y, crHandPoint}, {linkX + 200, y, crDefault}};
  for (const Step& s : path) {
    const TPoint p = At(label, s.x, s.y);
    InjectMouseMove(p.x, p.y);
    Pump();
    EXPECT_EQ(Screen->GetCursor(), s.cursor) << s.x;
  }
  Screen->SetCursor(crHourGlass);
  InjectMouseMove(At(label, 4, y).x, At(label, 4, y).y);
  Pump();
  InjectMouseMove(At(label, linkX, y).x, At(label, linkX, y).y);
  Pump();
  EXPECT_EQ(Screen->GetCursor(), crHandPoint);
  InjectMouseMove(At(label, 4, 300).x, At(label, 4, 300).y);
  Pump();
  // Leaving gives back the cursor from before the mouse came.
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);

  Click(label, linkX, y);
  Pump();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0], u"https://example.org/hilfe");
  EXPECT_EQ(clicks, 0);
  Click(label, 4, y);
  Pump();
  EXPECT_EQ(links.size(), 1u);
  EXPECT_EQ(clicks, 1);
}

// Where the label places its text, a link is hit where its letters are
// painted: on its painted columns and rows (its first column it shares with
// the run before it), and not beside it.
TEST_F(KLXHTMLLabel, ALinkIsHitWhereItIsPainted) {
  TForm* form = ShownForm();
  form->SetColor(clWhite);
  TKLXHTMLLabel* label = NewLabel(form, u"Mehr <a href=x>Hilfe</a> Ende", 260, 90);
  int links = 0, clicks = 0;
  label->SetOnLinkClick([&](TObject*, const String&) { ++links; });
  label->OnClick = [&](TObject*) { ++clicks; };
  struct Case {
    TAlignment alignment;
    TTextLayout layout;
  } cases[] = {{taLeftJustify, tlTop},
               {taRightJustify, tlTop},
               {taCenter, tlTop},
               {taLeftJustify, tlBottom},
               {taLeftJustify, tlCenter},
               {taRightJustify, tlBottom}};
  HWND wnd = form->GetHandle();
  const TRect b = label->GetBoundsRect();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.alignment) + "/" + std::to_string(c.layout));
    label->SetAlignment(c.alignment);
    label->SetLayout(c.layout);
    form->Repaint();
    Pump();
    // The link's letters: the pixels in the link colour (blue).
    TRect ink{10000, 10000, -1, -1};
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        const std::uint32_t p = WindowPixel(wnd, b.left + x, b.top + y) & 0xFFFFFF;
        if ((p >> 16) < 0x40 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) > 0xC0)
          ink = TRect{std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x + 1),
                      std::max<LONG>(ink.bottom, y + 1)};
      }
    ASSERT_GE(ink.right, 0) << "the link is not painted";

    const int midX = (ink.left + ink.right) / 2, midY = (ink.top + ink.bottom) / 2;
    struct Point {
      int x, y;
      bool link;
    } points[] = {{ink.left + 1, midY, true},      {ink.right - 1, midY, true}, {midX, ink.top, true},
                  {midX, ink.bottom - 1, true}, {ink.left - 8, midY, false}, {ink.right + 8, midY, false}};
    for (const Point& p : points) {
      const int linksBefore = links, clicksBefore = clicks;
      Click(label, p.x, p.y);
      Pump();
      EXPECT_EQ(links - linksBefore, p.link ? 1 : 0) << p.x << "," << p.y;
      EXPECT_EQ(clicks - clicksBefore, p.link ? 0 : 1) << p.x << "," << p.y;
    }
  }
}

// Beside larger letters on its line, and after a picture, a link is hit on
// the rows and columns its letters are painted in, not a box beside them.
TEST_F(KLXHTMLLabel, ALinkBesideLargerTextIsHitOnItsLetters) {
  TForm* form = ShownForm();
  form->SetColor(clWhite);
  TKLXHTMLLabel* label = NewLabel(form, u"<font size=6>Groß</font> <a href=x>gjpHilfe</a>", 300, 90);
  HWND wnd = form->GetHandle();
  const TRect b = label->GetBoundsRect();
  form->Repaint();
  Pump();
  TRect ink{10000, 10000, -1, -1};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const std::uint32_t p = WindowPixel(wnd, b.left + x, b.top + y) & 0xFFFFFF;
      if ((p >> 16) < 0x40 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) > 0xC0)
        ink = TRect{std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x + 1),
                    std::max<LONG>(ink.bottom, y + 1)};
    }
  ASSERT_GE(ink.right, 0) << "the link is not painted";
  // The rows of the link's middle column, and the columns of its middle row,
  // where the pointer shows the hand.
  Screen->SetCursor(crDefault);
  const auto hits = [&](int x, int y) {
    const TPoint p = At(label, x, y);
    InjectMouseMove(p.x, p.y);
    Pump();
    return Screen->GetCursor() == crHandPoint;
  };
  const int midX = (ink.left + ink.right) / 2, midY = (ink.top + ink.bottom) / 2;
  int top = -1, bottom = -1, left = -1, right = -1;
  for (int y = 0; y < b.Height(); ++y)
    if (hits(midX, y)) {
      if (top < 0) top = y;
      bottom = y + 1;
    }
  for (int x = 0; x < b.Width(); ++x)
    if (hits(x, midY)) {
      if (left < 0) left = x;
      right = x + 1;
    }
  ASSERT_GE(top, 0) << "the link is hit nowhere";
  // Every painted row and column is hit ...
  EXPECT_LE(top, ink.top);
  EXPECT_GE(bottom, ink.bottom);
  EXPECT_LE(left, ink.left);
  EXPECT_GE(right, ink.right);
  // ... and the hit reaches no further than the letters' own cell: the
  // descenders of "gjp" end at its bottom, the capital's top lies a few
  // pixels below its top.
  EXPECT_LE(bottom - ink.bottom, 1);
  EXPECT_LE(ink.top - top, 5);
  EXPECT_LE(right - ink.right, 2);
  EXPECT_LE(ink.left - left, 2);
}

// A label of thousands of lines in a scroll box paints the lines in view at
// their places whatever the scroll position: every line has its own colour.
TEST_F(KLXHTMLLabel, ATallLabelInAScrollBoxPaintsTheLinesInView) {
  TForm* form = ShownForm();
  form->SetColor(clWhite);
  auto* box = PutOn<TKLXScrollBox>(form, 0, 0, 300, 200);
  box->SetThemeMode(ttmNone);
  box->SetColor(clWhite);
  const TColor colours[] = {clRed, clLime, clBlue};
  String caption;
  constexpr int kLines = 4000;
  for (int i = 0; i < kLines; ++i) {
    const TColor c = colours[i % 3];
    caption += u"<font color=#" + IntToHex((c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF), 6) +
               u">IIIIIIIIII</font><br>";
  }
  auto* label = PutOn<TKLXHTMLLabel>(box, 0, 0, 260, 100);
  label->GetFont()->SetName(u"DejaVu Sans");
  label->GetFont()->SetHeight(-14);
  label->SetCaption(caption);
  label->SetAutoSize(true);
  TKLXHTMLData* data = label->GetRender()->GetData();
  const int lineHeight = data->GetItem(0)->FHeight;

  ASSERT_GT(label->GetHeight(), kLines * lineHeight);
  HWND wnd = box->GetHandle();
  for (int first : {0, 1234, kLines - 10}) {
    SCOPED_TRACE(first);
    box->GetVertScrollBar()->SetPosition(first * lineHeight);
    Pump();
    box->Repaint();
    Pump();
    const int offset = label->GetTop();  // negative once scrolled
    int checked = 0;
    for (int line = first; line < first + 8; ++line) {
      // The middle of the line's letters, in the box's client area.
      const int y = offset + 2 + line * lineHeight + lineHeight / 2;
      if (y < 0 || y >= box->GetClientHeight()) continue;
      // The colour of the line's letters: the channel that stands out
      // (smoothed stems are not fully covered).
      int found = -1;
      for (int x = 0; x < 120 && found < 0; ++x) {
        const std::uint32_t p = WindowPixel(wnd, x, y);
        const int channel[3] = {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                                static_cast<int>(p & 0xFF)};
        for (int k = 0; k < 3; ++k)
          if (channel[k] > 200 && channel[(k + 1) % 3] < 128 && channel[(k + 2) % 3] < 128) found = k;
      }
      EXPECT_EQ(found, line % 3) << "line " << line;
      ++checked;
    }
    EXPECT_GE(checked, 7);
  }
}

TEST_F(KLXHTMLLabel, ADisabledLabelDrawsGrey) {
  TForm* form = ShownForm();
  form->SetColor(clWhite);
  TKLXHTMLLabel* label = NewLabel(form, u"<b>IIII</b> <font color=#0000FF>IIII</font>");
  label->GetFont()->SetHeight(-24);
  label->SetEnabled(false);
  form->Repaint();
  Pump();
  HWND wnd = form->GetHandle();
  TKLXHTMLData* data = label->GetRender()->GetData();
  auto darkest = [&](int from, int to) {
    std::uint32_t best = kWhite;
    int bestSum = 1000;
    for (int y = 10; y < 10 + label->GetHeight(); ++y)
      for (int x = 10 + from; x < 10 + to; ++x) {
        const std::uint32_t c = WindowPixel(wnd, x, y);
        const int sum = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF);
        if (sum < bestSum) bestSum = sum, best = c;
      }
    return best & 0xFFFFFF;
  };
  const int first = 2 + data->GetItem(1)->FWidth;
  const TColor grey = KLXLightenColor(ColorToRGB(clGrayText), 50);
  const std::uint32_t greyRgb = ((grey & 0xFF) << 16) | (grey & 0xFF00) | ((grey >> 16) & 0xFF);
  EXPECT_EQ(darkest(2, first), greyRgb);
  // A run of a colour-setting font tag keeps its colour, lightened.
  const TColor blue = KLXLightenColor(clBlue, 50);
  const std::uint32_t blueRgb = ((blue & 0xFF) << 16) | (blue & 0xFF00) | ((blue >> 16) & 0xFF);
  EXPECT_EQ(darkest(first + data->GetItem(2)->FWidth, label->GetWidth()), blueRgb);
}

TEST_F(KLXHTMLLabel, EmbeddedControlsAreCreatedPlacedAndFreedWithTheLabel) {
  TForm* form = ShownForm();
  std::vector<TControl*> created;
  TKLXHTMLLabel* label = NewLabel(form, u"");
  label->SetOnControlCreated([&](TObject* sender, TControl* c) {
    EXPECT_EQ(sender, label);
    created.push_back(c);
  });
  label->SetCaption(u"Name: <control vclclass=TEdit width=80 text=Anna> Ende");
  ASSERT_EQ(created.size(), 1u);
  TControl* edit = created[0];
  EXPECT_EQ(edit->GetParent(), form);
  form->Repaint();
  Pump();
  EXPECT_TRUE(edit->GetVisible());
  // Beside the text before it, on the label's line.
  TKLXHTMLData* data = label->GetRender()->GetData();
  EXPECT_EQ(edit->GetLeft(), label->GetLeft() + data->GetItem(1)->FWidth);
  EXPECT_GE(edit->GetTop(), label->GetTop());
  const int count = form->ControlCount();
  delete label;
  // The label and the control it made are gone.
  EXPECT_EQ(form->ControlCount(), count - 2);
}

TEST_F(KLXHTMLLabel, VariablesAndTagsAskTheLabelsEvents) {
  TForm* form = ShownForm();
  TKLXHTMLLabel* label = NewLabel(form, u"");
  label->SetOnVariableNeeded([&](TObject* sender, const String& name, String& value) {
    EXPECT_EQ(sender, label);
    value = u"[" + name + u"]";
  });
  int tags = 0;
  label->SetOnTagFound([&](TObject* sender, String&, TKLXHTMLItem*&, TStringList*&, bool, bool) {
    EXPECT_EQ(sender, label);
    ++tags;
  });
  label->SetCaption(u"<b>Hallo</b> <~~name>");
  EXPECT_EQ(tags, 3);
  EXPECT_EQ(label->GetRender()->GetData()->GetItem(3)->GetText(), u"[name]");
}

}  // namespace
