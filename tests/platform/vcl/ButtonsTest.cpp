// Speed buttons in groups and bit buttons with their kinds.
#include <gtest/gtest.h>

#include "platform/vcl/Buttons.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

using ButtonsTest = ControlTest;

// Clicks speed buttons with injected mouse input to check how a group shares its down state,
// computes glyph and caption positions without painting, and switches one bit button through its
// kinds. The click counts and down states build up through the first test, so its steps depend on
// their order.
TEST_F(ButtonsTest, GroupedSpeedButtonsStayDownOneAtATime) {
  TSpeedButton* b[3];
  for (int i = 0; i < 3; ++i) {
    b[i] = Make<TSpeedButton>();
    b[i]->SetBounds(10 + i * 30, 10, 23, 22);
    // A shared index joins the three into one group; plain keeps its default and stays outside.
    b[i]->SetGroupIndex(1);
  }
  auto* plain = Make<TSpeedButton>();
  plain->SetBounds(200, 10, 23, 22);
  int clicks = 0;
  b[1]->OnClick = [&](TObject*) { ++clicks; };
  plain->OnClick = [&](TObject*) { ++clicks; };

  Click(b[0], 5, 5);
  EXPECT_TRUE(b[0]->GetDown());
  Click(b[1], 5, 5);
  EXPECT_TRUE(b[1]->GetDown());
  EXPECT_FALSE(b[0]->GetDown()) << "CM_BUTTONPRESSED lets the others up";
  // The click on b[0] is not counted, since only b[1] and plain have handlers.
  EXPECT_EQ(clicks, 1);
  Click(b[1], 5, 5);
  EXPECT_TRUE(b[1]->GetDown()) << "without AllowAllUp the last one stays down";

  b[2]->SetAllowAllUp(true);
  EXPECT_TRUE(b[0]->GetAllowAllUp()) << "the group shares AllowAllUp";
  Click(b[1], 5, 5);
  EXPECT_FALSE(b[1]->GetDown());

  Click(plain, 5, 5);
  EXPECT_FALSE(plain->GetDown()) << "a button outside groups never stays down";
  // Three clicks on b[1] and one on plain.
  EXPECT_EQ(clicks, 4) << "every click inside reports, down or not";
  // Pressed, then released outside: no click, not down.
  const TPoint p = b[2]->ClientToScreen(TPoint{5, 5});
  InjectMouseButton(TMouseButtonId::Left, true, p.x, p.y);
  // The button is 22 high, so 100 pixels lower is well outside it.
  InjectMouseMove(p.x, p.y + 100);
  InjectMouseButton(TMouseButtonId::Left, false, p.x, p.y + 100);
  Pump();
  EXPECT_FALSE(b[2]->GetDown());
}

TEST_F(ButtonsTest, GlyphAndCaptionLayout) {
  const TRect client{0, 0, 100, 40};
  const TSize glyph{16, 16};
  const TSize text{30, 12};
  struct Case {
    TButtonLayout layout;
    int margin, spacing;
    TPoint glyphPos;
    TRect textRect;
  };
  // A margin of -1 centres the pair: 16 + 4 + 30 = 50 leaves 25 before the glyph, and the text
  // starts at 25 + 16 + 4 = 45. With spacing -1 too, the spare 100 - 46 = 54 is split into three
  // gaps of 18, giving 18 and 52.
  const Case cases[] = {
      {blGlyphLeft, -1, 4, {25, 12}, {45, 14, 75, 26}},   // the pair centred
      {blGlyphLeft, 2, 4, {2, 12}, {22, 14, 52, 26}},
      {blGlyphRight, 2, 4, {82, 12}, {48, 14, 78, 26}},
      {blGlyphTop, 0, 2, {42, 0}, {35, 18, 65, 30}},
      {blGlyphLeft, -1, -1, {18, 12}, {52, 14, 82, 26}},  // gaps shared evenly
  };
  for (const Case& c : cases) {
    TPoint g;
    TRect t;
    orv::detail::LayoutGlyphAndCaption(client, glyph, text, c.layout, c.margin, c.spacing, g, t);
    EXPECT_EQ(g, c.glyphPos) << c.layout << " " << c.margin;
    EXPECT_EQ(t, c.textRect) << c.layout << " " << c.margin;
  }
}

TEST_F(ButtonsTest, BitBtnKindsGiveCaptionResultAndClose) {
  auto* b = Make<TBitBtn>();
  struct Case {
    TBitBtnKind kind;
    String caption;
    TModalResult result;
    bool isDefault, isCancel;
  };
  const Case cases[] = {
      {bkOK, u"OK", mrOk, true, false},
      {bkCancel, u"Abbrechen", mrCancel, false, true},
      {bkYes, u"&Ja", mrYes, true, false},
      {bkNo, u"&Nein", mrNo, false, true},
      {bkRetry, u"&Wiederholen", mrRetry, false, false},
  };
  // One button takes every kind in turn, so each must also clear what the last one set: bkRetry
  // has to drop the cancel flag left by bkNo.
  for (const Case& c : cases) {
    b->SetKind(c.kind);
    EXPECT_EQ(b->GetCaption(), c.caption);
    EXPECT_EQ(b->GetModalResult(), c.result);
    EXPECT_EQ(b->GetDefault(), c.isDefault);
    EXPECT_EQ(b->GetCancel(), c.isCancel);
  }
  b->SetKind(bkClose);
  b->SetBounds(10, 10, 90, 25);
  bool closed = false;
  FForm->OnClose = [&](TObject*, TCloseAction&) { closed = true; };
  // No OnClick is set, so the close comes from the kind itself.
  Click(b, 10, 10);
  EXPECT_TRUE(closed);
}
