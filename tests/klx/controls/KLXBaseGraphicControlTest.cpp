// The windowless control base: bounds events, the update counter, index
// limits, the old theme switch, repainting and the background it offers.
#include "klx/controls/KLXBaseGraphicControl.h"

#include <gtest/gtest.h>

#include <vector>

#include "klx/controls/KLXBevel.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"

namespace {

// Paint counts calls instead of drawing, and RedrawNow is made public, so tests can trigger
// repaints and tell an immediate one from a mere invalidation.
class TProbe : public TKLXBaseGraphicControl {
 public:
  using TKLXBaseGraphicControl::TKLXBaseGraphicControl;
  int paints = 0;
  using TKLXBaseGraphicControl::RedrawNow;

 protected:
  void Paint() override { ++paints; }
};

// The form owns the probe, so deleting the form frees both. The form's handle is created because a
// windowless control paints through its parent's window.
struct GraphicFixture : ::testing::Test {
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 200, 150);
    probe = new TProbe(form);
    probe->SetParent(form);
    form->HandleNeeded();
  }
  void TearDown() override { delete form; }
  TForm* form = nullptr;
  TProbe* probe = nullptr;
};

TEST_F(GraphicFixture, BoundsChangeNamesWhatChanged) {
  std::vector<TKLXBoundsChangeStates> seen;
  probe->SetOnBoundsChange([&](TObject*, TKLXBoundsChangeStates s) { seen.push_back(s); });
  // The rows build on one another: each is judged against the bounds the row before left behind.
  // "resize" keeps 5,5 and widens 30 to 40, and "nothing" repeats the previous row.
  struct Case {
    const char* what;
    TRect bounds;
    bool loading;
    std::vector<TKLXBoundsChangeStates> expected;
  } cases[] = {
      {"move", {5, 5, 30, 30}, false, {TKLXBoundsChangeStates{bcPos}}},
      {"resize", {5, 5, 40, 30}, false, {TKLXBoundsChangeStates{bcSize}}},
      {"both", {6, 7, 41, 33}, false, {TKLXBoundsChangeStates{bcPos, bcSize}}},
      {"nothing", {6, 7, 41, 33}, false, {}},
      {"loading", {1, 1, 10, 10}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    if (c.loading) probe->IncludeState(csLoading);
    // The rectangle's right and bottom fields carry width and height here, not edges.
    probe->SetBounds(c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom);
    probe->ExcludeState(csLoading);
    EXPECT_EQ(seen, c.expected);
  }
}

TEST_F(GraphicFixture, EndUpdateRepaintsOnceAndNeverGoesBelowNone) {
  // An opaque control repaints at once, which makes repaints countable. The switch itself paints,
  // so the count is reset after it.
  probe->SetTransparent(false);
  probe->paints = 0;
  // Two begins need two ends: the first end brings the counter from 2 to 1 and paints nothing, the
  // second reaches 0 and paints once.
  probe->BeginUpdate();
  probe->BeginUpdate();
  probe->EndUpdate(true);
  EXPECT_EQ(probe->paints, 0);
  probe->EndUpdate(true);
  EXPECT_EQ(probe->paints, 1);
  // An unmatched end leaves the counter at none: later changes still show.
  probe->EndUpdate(true);
  EXPECT_FALSE(probe->IsUpdating());
  // The unmatched end and this change together add a single paint, from 1 to 2.
  probe->ObjectChange(nullptr);
  EXPECT_EQ(probe->paints, 2);
  probe->BeginUpdate();
  // Passing false closes the update without a repaint.
  probe->EndUpdate(false);
  EXPECT_EQ(probe->paints, 2);
}

TEST_F(GraphicFixture, OpaqueRepaintsAtOnceTransparentInvalidates) {
  probe->paints = 0;
  probe->RedrawNow();  // transparent: only invalidated
  EXPECT_EQ(probe->paints, 0);
  probe->SetTransparent(false);
  EXPECT_TRUE(probe->GetControlStyle().Contains(csOpaque));
  EXPECT_EQ(probe->paints, 1);  // the transparency message redraws
  probe->RedrawNow();
  EXPECT_EQ(probe->paints, 2);
}

TEST(KLXBaseGraphicControl, IndexLimitsAndCtlXP) {
  TProbe probe(nullptr);
  // An image index of -1 is accepted, and -2 leaves it there. The list index below refuses -1 and
  // keeps 2.
  probe.SetImageIndex(-1);
  probe.SetImageIndex(-2);
  EXPECT_EQ(probe.GetImageIndex(), -1);
  probe.SetListIndex(2);
  probe.SetListIndex(-1);
  EXPECT_EQ(probe.GetListIndex(), 2);

  // CtlXP is a yes/no view of the theme mode: native reads as false, setting true selects
  // ttmPlatform, and setting false selects ttmNone.
  probe.SetThemeMode(ttmNative);
  EXPECT_FALSE(probe.GetCtlXP());
  probe.SetCtlXP(true);
  EXPECT_EQ(probe.GetThemeMode(), ttmPlatform);
  probe.SetCtlXP(false);
  EXPECT_EQ(probe.GetThemeMode(), ttmNone);
}

TEST(KLXBaseGraphicControl, ThemeMessageAtDesignTimeIsLeftAlone) {
  TProbe probe(nullptr);
  probe.SetDesigning(true);
  // The result tells the two cases apart: 0 while designing, 1 at run time.
  EXPECT_EQ(probe.Perform(WM_THEMECHANGED, 0, 0), 0);
  probe.SetDesigning(false);
  EXPECT_EQ(probe.Perform(WM_THEMECHANGED, 0, 0), 1);
}

TEST_F(GraphicFixture, BackDrawAreaAnswersWhetherItCopied) {
  TBitmap target(10, 10);
  EXPECT_FALSE(probe->BackDrawArea(target.GetCanvas(), TRect{0, 0, 10, 10}, TPoint{0, 0}, 0));
}

TEST_F(GraphicFixture, FreedImageListsAreForgotten) {
  // The lists have no owner, so the test deletes them itself. One is held by the control and the
  // other by the alpha object inside its background effects, and both references must turn null,
  // or they would point at freed memory.
  auto* list = new TCustomImageList(nullptr, 4, 4);
  auto* alphaList = new TCustomImageList(nullptr, 4, 4);
  probe->SetImageList(list);
  probe->GetBackFX()->GetAlphaBlend()->SetImageList(alphaList);
  delete list;
  delete alphaList;
  EXPECT_EQ(probe->GetImageList(), nullptr);
  EXPECT_EQ(probe->GetBackFX()->GetAlphaBlend()->GetImageList(), nullptr);
}

}  // namespace
