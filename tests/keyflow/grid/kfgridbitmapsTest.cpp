// The bitmaps the grids share: loaded with the first grid, freed with the
// last, the title images only on demand; glyph recolouring; the hint window.
#include "keyflow/grid/kfgridbitmaps.h"

#include <gtest/gtest.h>

#include "tests/keyflow/grid/KfGridTestSupport.h"

class KfGridBitmapsTest : public KfGridTest {};

TEST_F(KfGridBitmapsTest, SharedListsLiveWithTheGrids) {
  // The count and the pointer are checked before the first grid is made, because a grid still
  // alive from elsewhere would keep the lists loaded and spoil the null checks further down.
  ASSERT_EQ(kfGridBitmapUsers(), 0);
  EXPECT_EQ(kfIndicatorImageList(), nullptr);
  auto* one = new TProbeDBGrid(nullptr);
  auto* two = new TProbeDBGrid(nullptr);
  ASSERT_NE(kfIndicatorImageList(), nullptr);
  EXPECT_EQ(kfIndicatorImageList()->GetCount(), 5);
  ASSERT_NE(kfArrowImageList(), nullptr);
  EXPECT_EQ(kfArrowImageList()->GetCount(), 2);
  // This address is kept only to be compared: after the last grid is deleted the list is freed and
  // the pointer must not be followed.
  TImageList* indicators = kfIndicatorImageList();
  delete one;
  EXPECT_EQ(kfIndicatorImageList(), indicators) << "one grid still uses it";
  delete two;
  EXPECT_EQ(kfIndicatorImageList(), nullptr);
  EXPECT_EQ(kfArrowImageList(), nullptr);
  auto* three = new TProbeDBGrid(nullptr);
  EXPECT_NE(kfIndicatorImageList(), nullptr) << "loaded again";
  delete three;
}

TEST_F(KfGridBitmapsTest, TitleImagesComeFromTheGridFirst) {
  TProbeDBGrid* grid = NewGrid();
  TImageList own(nullptr);
  grid->SetTitleImageList(&own);
  // The shared list may or may not be loaded by now, so the test compares its state before and
  // after the call instead of expecting null.
  TImageList* shared = kfSharedTitleImageList();
  EXPECT_EQ(kfEffectiveTitleImageList(grid), &own);
  EXPECT_EQ(kfSharedTitleImageList(), shared) << "the shared list is not loaded for it";
  // Null switches back to the shared images and also takes the stack object out of the grid before
  // it is destroyed.
  grid->SetTitleImageList(nullptr);
  TCustomImageList* titles = kfEffectiveTitleImageList(grid);
  ASSERT_NE(titles, nullptr);
  EXPECT_EQ(titles->GetCount(), 6);
  EXPECT_EQ(titles->GetWidth(), 16);
  EXPECT_EQ(titles->GetHeight(), 16);
}

TEST_F(KfGridBitmapsTest, RecolorGlyphPaintsOnlyTheBlackPixels) {
  struct Case {
    TColor Color;
    TColor Black;  // what the black pixel becomes
  };
  // With black as the target, the replaced colour and the new one are the same, and the pixel has
  // to stay black.
  for (const Case c : {Case{clRed, clRed}, Case{clBlack, clBlack}, Case{clBlue, clBlue}}) {
    TBitmap bitmap;
    bitmap.SetWidth(4);
    bitmap.SetHeight(2);
    bitmap.GetCanvas()->GetBrush()->SetColor(clWhite);
    bitmap.GetCanvas()->FillRect(TRect{0, 0, 4, 2});
    bitmap.GetCanvas()->SetPixel(1, 1, clBlack);
    bitmap.GetCanvas()->SetPixel(2, 0, clLime);
    kfRecolorGlyph(&bitmap, c.Color);
    EXPECT_EQ(ColorToRGB(bitmap.GetCanvas()->GetPixel(1, 1)), ColorToRGB(c.Black)) << c.Color;
    EXPECT_EQ(ColorToRGB(bitmap.GetCanvas()->GetPixel(2, 0)), ColorToRGB(clLime)) << c.Color;
    EXPECT_EQ(ColorToRGB(bitmap.GetCanvas()->GetPixel(0, 0)), ColorToRGB(clWhite)) << c.Color;
  }
}

TEST_F(KfGridBitmapsTest, GridErrorsAreGridOperationErrors) {
  try {
    RaiseGridError(u"Gitterfehler");
    // Reached only if the call returns normally; an exception of another class passes the handler
    // and fails the test as well.
    FAIL();
  } catch (const EInvalidGridOperation& e) {
    EXPECT_EQ(e.Message(), u"Gitterfehler");
  }
}

TEST_F(KfGridBitmapsTest, HintWindowDrawsItsText) {
  TProbeDBGrid* grid = NewGrid();
  auto* hint = new TkfGridHintWindow(grid);
  hint->SetColor(clInfoBk);
  // A hint window is placed in screen coordinates, so the grid's own point is converted first.
  const TPoint at = grid->ClientToScreen(TPoint{10, 10});
  hint->ActivateHint(TRect{at.x, at.y, at.x + 120, at.y + 24}, u"WWWWWWWW");
  Pump();
  const TSurface shot = CaptureWindow(hint->GetHandle());
  ASSERT_GT(shot.width, 0);
  // The text starts one pixel in and two down: the corner stays background.
  EXPECT_EQ(shot.pixels[0], Argb(clInfoBk));
  int ink = 0;
  // Pixels of whatever shade count as ink, so smoothed letter edges do no harm and no glyph
  // position is assumed.
  for (std::uint32_t p : shot.pixels)
    if (p != Argb(clInfoBk)) ++ink;
  EXPECT_GT(ink, 0) << "the text is drawn";
}
