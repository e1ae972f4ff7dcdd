// Panels, bevels, radio groups, splitters and images on a shown form.
#include <gtest/gtest.h>

#include "platform/rtl/Lists.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ScrollBox.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

using ExtControlTest = ControlTest;

TEST_F(ExtControlTest, RadioGroupFollowsClicksKeysAndItems) {
  auto* group = Make<TRadioGroup>();
  group->SetBounds(10, 10, 200, 100);
  group->SetCaption(u"Datenbank");
  // Each item added gets a radio button, reached through Buttons with the item's index.
  for (const Char* s : {u"MySQL", u"SQL Server", u"SQLite"}) group->GetItems()->Add(s);
  int clicks = 0;
  group->OnClick = [&](TObject*) { ++clicks; };
  group->SetItemIndex(0);
  EXPECT_TRUE(group->Buttons(0)->GetChecked());
  EXPECT_EQ(clicks, 0) << "setting the index in code reports no click";

  Click(group->Buttons(2), 5, 8);
  EXPECT_EQ(group->GetItemIndex(), 2);
  EXPECT_FALSE(group->Buttons(0)->GetChecked());
  EXPECT_EQ(clicks, 1);

  // Three items in three columns share one row: the tops are equal and the lefts increase.
  group->SetColumns(3);
  EXPECT_LT(group->Buttons(0)->GetLeft(), group->Buttons(1)->GetLeft());
  EXPECT_EQ(group->Buttons(0)->GetTop(), group->Buttons(1)->GetTop());

  group->GetItems()->Delete(2);
  EXPECT_EQ(group->GetItemIndex(), 1) << "an index past the items is moved back";
}

TEST_F(ExtControlTest, SplitterResizesItsNeighbourWithinLimits) {
  auto* left = Make<TPanel>();
  left->SetAlign(alLeft);
  left->SetWidth(100);
  auto* splitter = Make<TSplitter>();
  splitter->SetLeft(150);  // aligned after the panel
  splitter->SetAlign(alLeft);
  splitter->SetMinSize(40);
  auto* client = Make<TPanel>();
  client->SetAlign(alClient);
  ASSERT_EQ(splitter->GetLeft(), 100);
  int moved = 0;
  splitter->OnMoved = [&](TObject*) { ++moved; };
  struct Case {
    int dx;
    int expected;
  };
  // Below MinSize the size snaps to it, below half of it the neighbour disappears.
  const Case cases[] = {{50, 150}, {-30, 70}, {-70, 40}, {-90, 0}};
  for (const Case& c : cases) {
    // The last case leaves the panel hidden, and each drag is measured from a width of 100.
    left->SetVisible(true);
    left->SetWidth(100);
    // Taken after the width is reset, because the splitter moves along with the panel.
    const TPoint p = splitter->ClientToScreen(TPoint{1, 50});
    InjectMouseButton(TMouseButtonId::Left, true, p.x, p.y);
    InjectMouseMove(p.x + c.dx, p.y);
    InjectMouseButton(TMouseButtonId::Left, false, p.x + c.dx, p.y);
    Pump();
    EXPECT_EQ(left->GetVisible() ? left->GetWidth() : 0, c.expected) << c.dx;
  }
  // One report for each drag, including the one that hid the panel.
  EXPECT_EQ(moved, 4);
  // The neighbour cannot push the client area below the minimum.
  left->SetVisible(true);
  left->SetWidth(100);
  const TPoint p = splitter->ClientToScreen(TPoint{1, 50});
  InjectMouseButton(TMouseButtonId::Left, true, p.x, p.y);
  InjectMouseMove(p.x + 1000, p.y);
  InjectMouseButton(TMouseButtonId::Left, false, p.x + 1000, p.y);
  Pump();
  // What remains for the client panel is exactly MinSize, 40, after the splitter's own width is
  // taken off.
  EXPECT_EQ(left->GetWidth(), FForm->GetClientWidth() - splitter->GetWidth() - 40);
}

TEST_F(ExtControlTest, PanelBevelsInsetTheClientArea) {
  auto* panel = Make<TPanel>();
  panel->SetBounds(10, 10, 200, 100);
  panel->SetBevelInner(bvLowered);
  panel->SetBevelWidth(2);
  panel->SetBorderWidth(3);
  // The form owns the child while the panel is its parent; alignment goes by the parent.
  auto* child = CreateComponent<TPanel>(FForm);
  child->SetParent(panel);
  child->SetAlign(alClient);
  // BevelWidth applies to both bevels, so each side loses 2 + 3 + 2 = 7 pixels and the width drops
  // by 14.
  EXPECT_EQ(child->GetLeft(), 2 + 3 + 2);  // outer bevel, border width, inner bevel
  EXPECT_EQ(child->GetWidth(), 200 - 2 * 7);
  // The outer raised bevel is light at the top left, shadow at the bottom right.
  panel->SetColor(clRed);
  // The child fills the inner area and would cover the centre pixel checked below.
  child->SetVisible(false);
  FForm->Repaint();
  EXPECT_EQ(Pixel(panel, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(panel, 199, 99), 0xFF808080u);
  EXPECT_EQ(Pixel(panel, 100, 50), 0xFFFF0000u);
}

TEST_F(ExtControlTest, ImageSizesStretchesAndCentres) {
  auto* image = Make<TImage>();
  image->SetBounds(0, 0, 100, 50);
  TBitmap bitmap(20, 10);
  bitmap.GetCanvas()->GetBrush()->SetColor(clBlue);
  bitmap.GetCanvas()->FillRect(TRect{0, 0, 20, 10});
  image->GetPicture()->SetBitmap(&bitmap);
  struct Case {
    bool stretch, proportional, center;
    TRect expected;
  };
  // The bitmap and the control are both twice as wide as high, so the proportional case looks like
  // a plain stretch here. Centred without stretching, the left edge is (100 - 20) / 2 = 40 and the
  // top (50 - 10) / 2 = 20.
  const Case cases[] = {
      {false, false, false, {0, 0, 20, 10}},
      {true, false, false, {0, 0, 100, 50}},
      {true, true, false, {0, 0, 100, 50}},
      {false, false, true, {40, 20, 60, 30}},
  };
  for (const Case& c : cases) {
    image->SetStretch(c.stretch);
    image->SetProportional(c.proportional);
    image->SetCenter(c.center);
    EXPECT_EQ(image->DestRect(), c.expected);
  }
  // In a square control the proportions matter: 20 by 10 grows five times to 100 by 50, leaving 25
  // pixels above and below.
  image->SetBounds(0, 0, 100, 100);
  image->SetStretch(true);
  image->SetProportional(true);
  image->SetCenter(true);
  EXPECT_EQ(image->DestRect(), (TRect{0, 25, 100, 75}));
  FForm->Repaint();
  EXPECT_EQ(Pixel(image, 50, 50), 0xFF0000FFu);
  // The control takes the picture's own size even though stretching is still on.
  image->SetAutoSize(true);
  EXPECT_EQ(image->GetWidth(), 20);
  EXPECT_EQ(image->GetHeight(), 10);
}

TEST_F(ExtControlTest, ScrollBoxRangesFollowTheChildrenAndScrollingMovesThem) {
  auto* box = Make<TScrollBox>();
  box->SetBounds(10, 10, 200, 100);
  auto* far = CreateComponent<TPanel>(FForm);
  far->SetParent(box);
  far->SetBounds(0, 300, 50, 50);
  Pump();
  TControlScrollBar* vert = box->GetVertScrollBar();
  EXPECT_TRUE(vert->IsScrollBarVisible());
  EXPECT_FALSE(box->GetHorzScrollBar()->IsScrollBarVisible());
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(box->GetHandle(), SB_VERT, &si));
  // The child ends at 300 + 50 = 350, and nMax is the last position included, hence 349.
  EXPECT_EQ(si.nMax, 349);
  EXPECT_EQ(static_cast<int>(si.nPage), box->GetClientHeight());

  struct Case {
    WORD code;
    int position;
  };
  // The cases run in order, each from the position the one before left. A line is 8 pixels, and a
  // page down at the bottom stays there.
  const Case cases[] = {
      {SB_LINEDOWN, 8},
      {SB_LINEDOWN, 16},
      {SB_LINEUP, 8},
      {SB_BOTTOM, 350 - box->GetClientHeight()},
      {SB_PAGEDOWN, 350 - box->GetClientHeight()},
      {SB_TOP, 0},
  };
  for (const Case& c : cases) {
    box->Perform(WM_VSCROLL, c.code, 0);
    EXPECT_EQ(vert->GetPosition(), c.position) << c.code;
    EXPECT_EQ(far->GetTop(), 300 - c.position) << "the child moves with the position";
    EXPECT_EQ(GetScrollPos(box->GetHandle(), SB_VERT), c.position);
  }

  // A click on the bar's lower arrow scrolls by one increment.
  const TPoint origin = box->ClientToScreen(TPoint{0, 0});
  // Four pixels right of the client area lies on the bar, and four above its lower end lies on the
  // arrow.
  MouseClick(origin.x + box->GetClientWidth() + 4, origin.y + box->GetClientHeight() - 4);
  Pump();
  EXPECT_EQ(vert->GetPosition(), vert->GetIncrement());

  // Without children out of view the bar goes and the position returns to 0;
  // the child keeps its place in the scrolled area (8 below its top).
  far->SetTop(0);
  Pump();
  EXPECT_FALSE(vert->IsScrollBarVisible());
  EXPECT_EQ(vert->GetPosition(), 0);
  EXPECT_EQ(far->GetTop(), 8);
}
