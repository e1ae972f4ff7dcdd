// The group box: where its caption and frame are drawn, the band the
// children keep out of on each side, and its accelerator.
#include "klx/controls/KLXCustomGroupBox.h"

#include "klx/controls/KLXBevel.h"
#include "klx/core/KLXFXCaption.h"
#include "tests/klx/controls/KLXInputTestSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

using KLXCustomGroupBox = VclTest;

TKLXCustomGroupBox* ShownGroup(TForm* form, const String& caption) {
  auto* box = PutOn<TKLXCustomGroupBox>(form, 10, 10, 185, 105);
  box->SetColor(clWhite);
  box->SetCaption(caption);
  box->Repaint();
  return box;
}

bool Painted(TKLXCustomGroupBox* box, int x, int y) { return WindowPixel(box->GetHandle(), x, y) != kWhite; }

TEST_F(KLXCustomGroupBox, TopCaptionStandsAtItsOffsetOnTheFrameLine) {
  TForm* form = ShownForm();
  TKLXCustomGroupBox* box = ShownGroup(form, u"W");
  Pump();
  const int h = box->GetCaptionHeight();
  const int line = h / 2 - 1;
  // Left of the caption: the frame's top line and nothing above it.
  EXPECT_TRUE(Painted(box, 4, line));
  for (int y = 0; y < line; ++y) EXPECT_FALSE(Painted(box, 4, y)) << y;
  // The caption's ink begins at the offset, and the line is left out behind it.
  int firstInk = -1;
  for (int x = 0; x < 40 && firstInk < 0; ++x)
    for (int y = 0; y < line; ++y)
      if (Painted(box, x, y)) {
        firstInk = x;
        break;
      }
  EXPECT_GE(firstInk, 8);
  EXPECT_LT(firstInk, 12);
  // Below the caption the line goes on.
  EXPECT_TRUE(Painted(box, 150, line));
}

TEST_F(KLXCustomGroupBox, EmptyCaptionFramesEverythingButKeepsTheBand) {
  TForm* form = ShownForm();
  TKLXCustomGroupBox* box = ShownGroup(form, u"");
  auto* child = PutOn<TBox>(box, 0, 0, 20, 20);
  child->SetAlign(alClient);
  Pump();
  EXPECT_TRUE(Painted(box, 0, 0));
  EXPECT_TRUE(Painted(box, 100, 0));
  const int h = box->GetCaptionHeight();
  const int e = box->GetBevelExtent();
  EXPECT_EQ(child->GetBoundsRect(), (TRect{e, h + e, 185 - e, 105 - e}));
}

TEST_F(KLXCustomGroupBox, ChildrenKeepOutOfTheCaptionSide) {
  TForm* form = ShownForm();
  TKLXCustomGroupBox* box = ShownGroup(form, u"Version");
  auto* child = PutOn<TBox>(box, 0, 0, 20, 20);
  child->SetAlign(alClient);
  const int e = box->GetBevelExtent();
  struct Case {
    TKLXGroupCaptionAlign align;
    std::function<TRect(int)> expected;
  } cases[] = {
      {gcaTopCenter, [&](int h) { return TRect{e, h + e, 185 - e, 105 - e}; }},
      {gcaLeftCenter, [&](int h) { return TRect{h + e, e, 185 - e, 105 - e}; }},
      {gcaBottomRight, [&](int h) { return TRect{e, e, 185 - e, 105 - h - e}; }},
      {gcaRightTop, [&](int h) { return TRect{e, e, 185 - h - e, 105 - e}; }},
  };
  for (const Case& c : cases) {
    box->SetAlignment(c.align);
    Pump();
    EXPECT_EQ(child->GetBoundsRect(), c.expected(box->GetCaptionHeight())) << c.align;
  }
  // Turned on the sides, level on top and bottom.
  box->SetAlignment(gcaLeftTop);
  EXPECT_EQ(box->GetCaptionFx()->GetAngle(), 90);
  box->SetAlignment(gcaRightBottom);
  EXPECT_EQ(box->GetCaptionFx()->GetAngle(), 270);
  box->SetAlignment(gcaBottomLeft);
  EXPECT_EQ(box->GetCaptionFx()->GetAngle(), 0);
}

TEST_F(KLXCustomGroupBox, CaptionFontMovesTheBand) {
  TForm* form = ShownForm();
  TKLXCustomGroupBox* box = ShownGroup(form, u"Version");
  auto* child = PutOn<TBox>(box, 0, 0, 20, 20);
  child->SetAlign(alTop);
  const int normalTop = child->GetTop();
  // A bigger caption font of its own: a taller band, the child further down.
  box->GetCaptionFont()->SetSize(box->GetFont()->GetSize() * 2);
  EXPECT_FALSE(box->GetCaptionParentFont());
  EXPECT_GT(child->GetTop(), normalTop);
  // Following the control's font again brings it back.
  box->SetCaptionParentFont(true);
  EXPECT_TRUE(box->GetCaptionParentFont());
  EXPECT_EQ(box->GetCaptionFont()->GetSize(), box->GetFont()->GetSize());
  EXPECT_EQ(child->GetTop(), normalTop);
}

TEST_F(KLXCustomGroupBox, AcceleratorSelectsTheFirstChild) {
  TForm* form = ShownForm();
  TKLXCustomGroupBox* box = ShownGroup(form, u"&Server");
  auto* first = PutOn<TBox>(box, 10, 30, 50, 20);
  PutOn<TBox>(box, 10, 60, 50, 20);
  auto* outside = PutOn<TBox>(form, 220, 10, 50, 20);
  outside->SetFocus();
  Pump();
  AltKey('S');
  Pump();
  EXPECT_TRUE(first->Focused());
}

}  // namespace
