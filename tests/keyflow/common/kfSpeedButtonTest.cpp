// The speed button and the transparent panel as they paint: the flat edge
// under the mouse and in the designer, the glyph centred or placed by the
// margin, and a transparent panel that looks opaque in the designer.
#include "keyflow/common/kfSpeedButton.h"

#include <gtest/gtest.h>

#include "keyflow/common/kfclearpanel.h"
#include "platform/classes/Filer.h"
#include "platform/vcl/ImgList.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

using SpeedButtonPaint = VclTest;

// TColor keeps red in its low byte, while window pixels are compared as 0xAARRGGBB, so red and
// blue change places and alpha is set to opaque: clRed, 0x0000FF, becomes 0xFFFF0000. ColorToRGB
// comes first because system colours such as clBtnShadow are indexes, not RGB values.
std::uint32_t Argb(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Reads a pixel at control coordinates. A control without a window of its own paints on its
// parent's, so its position is added: (0, 0) of a button at (10, 10) is read at (10, 10) of the
// form. Such a control must already have a parent.
std::uint32_t PixelOf(TControl* c, int x, int y) {
  TWinControl* w = dynamic_cast<TWinControl*>(c);
  if (!w) {
    w = c->GetParent();
    x += c->GetLeft();
    y += c->GetTop();
  }
  return WindowPixel(w->GetHandle(), x, y);
}

TEST_F(SpeedButtonPaint, AFlatButtonShowsItsEdgeOnlyUnderTheMouseOrInTheDesigner) {
  TForm* form = ShownForm();
  auto* b = PutOn<TkfSpeedButton>(form, 10, 10, 25, 25);
  b->SetFlat(true);
  Pump();
  EXPECT_EQ(PixelOf(b, 0, 0), kBlue) << "no edge, no face";
  const TPoint over = At(b, 12, 12);
  InjectMouseMove(over.x, over.y);
  Pump();
  EXPECT_TRUE(b->GetMouseInControl());
  EXPECT_EQ(PixelOf(b, 0, 0), Argb(clBtnHighlight)) << "raised under the mouse";
  // The last pixel of a 25 by 25 button; a raised edge is light at the top left and dark at the
  // bottom right.
  EXPECT_EQ(PixelOf(b, 24, 24), Argb(clBtnShadow));
  InjectMouseMove(over.x + 100, over.y + 100);
  Pump();
  EXPECT_EQ(PixelOf(b, 0, 0), kBlue);
  b->SetDesigning(true);
  b->Invalidate();
  Pump();
  EXPECT_EQ(PixelOf(b, 0, 0), Argb(clBtnHighlight)) << "always in the designer";
}

TEST_F(SpeedButtonPaint, TheGlyphIsCentredOrPlacedByTheMargin) {
  TImageList images(nullptr, 6, 6);
  TBitmap red(6, 6);
  red.GetCanvas()->GetBrush()->SetColor(clRed);
  red.GetCanvas()->FillRect(TRect{0, 0, 6, 6});
  images.AddMasked(&red, clFuchsia);
  // Expected corners for a 6 by 6 glyph on a 25 by 25 button. Margin -1 centres it: (25 - 6) / 2 =
  // 9.5, which lands on 10. Other margins count from inside the one-pixel edge on both axes, so 4
  // gives 5.
  struct Case {
    int Margin;
    TPoint First;  // the glyph's top left on the button
  } cases[] = {{-1, {10, 10}}, {0, {1, 1}}, {4, {5, 5}}};
  TForm* form = ShownForm();
  for (const Case& c : cases) {
    auto* b = PutOn<TkfSpeedButton>(form, 10, 10, 25, 25);
    // Flat and without the mouse the button draws no face, so every pixel around the glyph stays
    // the form's blue.
    b->SetFlat(true);
    b->SetImageList(&images);
    b->SetImageIndex(0);
    b->SetMargin(c.Margin);
    Pump();
    EXPECT_EQ(PixelOf(b, c.First.x, c.First.y), kRed) << "margin " << c.Margin;
    // Offset 5 is the glyph's last pixel and offset 6 the first beyond it, so the checks pin both
    // position and size.
    EXPECT_EQ(PixelOf(b, c.First.x + 5, c.First.y + 5), kRed) << "margin " << c.Margin;
    EXPECT_EQ(PixelOf(b, c.First.x - 1, c.First.y - 1), kBlue) << "margin " << c.Margin;
    EXPECT_EQ(PixelOf(b, c.First.x + 6, c.First.y + 6), kBlue) << "margin " << c.Margin;
    // The next case puts its button at the same place; this one's glyph must not remain beneath
    // it.
    delete b;
  }
}

TEST_F(SpeedButtonPaint, APressedPushButtonMovesItsGlyph) {
  TImageList images(nullptr, 6, 6);
  TBitmap red(6, 6);
  red.GetCanvas()->GetBrush()->SetColor(clRed);
  red.GetCanvas()->FillRect(TRect{0, 0, 6, 6});
  images.AddMasked(&red, clFuchsia);
  TForm* form = ShownForm();
  auto* b = PutOn<TkfSpeedButton>(form, 10, 10, 25, 25);
  b->SetImageList(&images);
  b->SetImageIndex(0);
  b->SetMargin(0);
  Pump();
  // Inside the push button's frame the face starts at (2, 2).
  EXPECT_EQ(PixelOf(b, 3, 3), kRed);
  EXPECT_NE(PixelOf(b, 2, 2), kRed);
  // Inside the button but clear of the glyph, which covers 3 to 8 at rest and 5 to 10 when
  // pressed.
  const TPoint at = At(b, 20, 20);
  InjectMouseMove(at.x, at.y);
  InjectMouseButton(TMouseButtonId::Left, true, at.x, at.y);
  Pump();
  EXPECT_TRUE(b->IsPressed());
  EXPECT_EQ(PixelOf(b, 5, 5), kRed) << "two pixels down and right";
  // (4, 4) was red at rest, so this shows that the glyph moved and was not merely drawn twice.
  EXPECT_NE(PixelOf(b, 4, 4), kRed);
  InjectMouseButton(TMouseButtonId::Left, false, at.x, at.y);
  Pump();
  EXPECT_FALSE(b->IsPressed());
  EXPECT_EQ(PixelOf(b, 3, 3), kRed);
}

TEST_F(SpeedButtonPaint, ATransparentPanelIsOpaqueInTheDesigner) {
  TForm* form = ShownForm();
  struct Case {
    bool Designing;
    bool Opaque;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    auto* panel = new TkfCustomTransparentPanel(form);
    panel->SetBevelOuter(bvNone);
    panel->SetColor(clRed);
    // Transparency is requested in both cases; only the designing flag differs. Both are set
    // before the panel gets a parent, and so before it can have a window.
    panel->SetTransparent(true);
    panel->SetDesigning(c.Designing);
    panel->SetParent(form);
    panel->SetBounds(20, 20, 60, 40);
    Pump();
    EXPECT_EQ(panel->IsTransparent(), !c.Opaque);
    EXPECT_EQ(GetWindowLong(panel->GetHandle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT, c.Opaque ? 0 : WS_EX_TRANSPARENT);
    EXPECT_EQ(PixelOf(panel, 30, 20) == kRed, c.Opaque) << "designing " << c.Designing;
    delete panel;
  }
}

TEST(kfSpeedButtonForm, SettingsReadBackFromTheFormText) {
  struct Case {
    bool Transparent;
    int Margin;
  } cases[] = {{true, -1}, {false, 0}, {true, 3}};
  for (const Case& c : cases) {
    TkfSpeedButton written(nullptr);
    written.SetName(u"Button1");
    written.SetTransparent(c.Transparent);
    written.SetMargin(c.Margin);
    // A property of a nested object, so the round trip covers more than the button's own values.
    written.GetDisabledTextColors()->SetShadeColor(clNavy);
    const String text = ComponentToText(&written);
    TkfSpeedButton read(nullptr);
    ReadComponentFromText(text, &read);
    EXPECT_EQ(read.GetTransparent(), c.Transparent) << StringToUtf8(text);
    EXPECT_EQ(read.GetMargin(), c.Margin) << StringToUtf8(text);
    EXPECT_EQ(read.GetDisabledTextColors()->GetShadeColor(), clNavy) << StringToUtf8(text);
  }
}

}  // namespace
