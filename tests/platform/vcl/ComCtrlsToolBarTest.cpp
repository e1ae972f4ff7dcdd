// The tool bar: its row of buttons and controls, the pictures and captions
// of its buttons, and how check buttons and separators take clicks.
#include <gtest/gtest.h>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ImgList.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

// Each test gets a fresh bar from SetUp, which runs the base class's set-up first because Make
// relies on it.
class ToolBarTest : public ControlTest {
 protected:
  TToolBar* bar = nullptr;
  void SetUp() override {
    ControlTest::SetUp();
    bar = Make<TToolBar>();
    // With no alignment the bar keeps its 400 by 26 bounds, and the tops, bottoms and centring
    // expected below depend on that height.
    bar->SetAlign(alNone);
    bar->SetBounds(0, 0, 400, 26);
  }
  // Left and style are set before the parent, so the bar already sees the button's place and kind
  // when it joins the row.
  TToolButton* AddButton(int left, TToolButtonStyle style = tbsButton) {
    auto* b = CreateComponent<TToolButton>(bar);
    b->SetLeft(left);
    b->SetStyle(style);
    b->SetParent(bar);
    return b;
  }
};

TEST_F(ToolBarTest, ControlsLieInARowInTheOrderOfTheirLeft) {
  TToolButton* print = AddButton(0);
  auto* combo = CreateComponent<TComboBox>(bar);
  combo->SetBounds(40, 0, 100, 21);
  combo->SetParent(bar);
  TToolButton* close = AddButton(200);
  // Added last but placed second: its Left of 20 lies between print at 0 and combo at 40. The row
  // is then packed without gaps: print 0 to 23, separator 23 to 31, combo from 31.
  TToolButton* gap = AddButton(20, tbsSeparator);
  Pump();
  EXPECT_EQ(print->GetBoundsRect(), (TRect{0, 2, 23, 24}));
  EXPECT_EQ(gap->GetBoundsRect(), (TRect{23, 2, 31, 24}));
  EXPECT_EQ(combo->GetLeft(), 31);
  EXPECT_EQ(combo->GetTop(), (26 - combo->GetHeight()) / 2) << "centred in the bar";
  EXPECT_EQ(close->GetLeft(), 31 + combo->GetWidth());
  // Captions beside the pictures widen a button to its caption.
  close->SetCaption(u"&Schließen");
  bar->SetShowCaptions(true);
  EXPECT_EQ(close->GetWidth(), 23) << "captions below the pictures keep the width";
  bar->SetList(true);
  EXPECT_GT(close->GetWidth(), 40);
  EXPECT_EQ(print->GetWidth(), 23) << "no caption";
}

TEST_F(ToolBarTest, CheckButtonsStayDownAndSeparatorsTakeNoClicks) {
  TToolButton* check = AddButton(0, tbsCheck);
  TToolButton* gap = AddButton(30, tbsSeparator);
  TToolButton* plain = AddButton(60);
  int clicks = 0;
  for (TToolButton* b : {check, gap, plain}) b->OnClick = [&](TObject*) { ++clicks; };
  Pump();
  Click(check, 5, 5);
  EXPECT_TRUE(check->GetDown());
  Click(check, 5, 5);
  EXPECT_FALSE(check->GetDown());
  Click(gap, 2, 5);
  // Two clicks on the check button count, the one on the separator does not.
  EXPECT_EQ(clicks, 2);
  Click(plain, 5, 5);
  EXPECT_FALSE(plain->GetDown());
  EXPECT_EQ(clicks, 3);
}

TEST_F(ToolBarTest, ButtonsShowTheBarsPictures) {
  TImageList images(nullptr, 16, 16);
  TBitmap red;
  red.SetSize(16, 16);
  red.GetCanvas()->GetBrush()->SetColor(clRed);
  red.GetCanvas()->FillRect(TRect{0, 0, 16, 16});
  images.Add(&red, nullptr);
  TToolButton* b = AddButton(0);
  b->SetImageIndex(0);
  EXPECT_NE(Pixel(b, 11, 11), Argb(clRed));
  bar->SetImages(&images);
  EXPECT_EQ(Pixel(b, 11, 11), Argb(clRed));
  // The image list is a local of this test while the bar belongs to the fixture, so the bar must
  // let go of it first.
  bar->SetImages(nullptr);
}

}  // namespace
