// The grid's paint options: which setters mark the blend bitmaps for
// rebuilding, the background drawn in each style at the grid's size, which
// blend bitmaps exist for which options and colours, and their tint.
#include "keyflow/edits/kfgridpaintoptions.h"

#include <gtest/gtest.h>

#include <functional>

#include "keyflow/edits/kfbitmap.h"
#include "platform/vcl/Grids.h"
#include "tests/keyflow/edits/KfBitmapTestSupport.h"

using namespace kfbitmap_test;

namespace {

// A grid that counts its repaint requests.
class TCountingGrid : public TDrawGrid {
 public:
  using TDrawGrid::TDrawGrid;
  // Counts each request before passing it on, so a test can tell one repaint from none or from
  // several; the tests set the counter back to 0 before each step they measure.
  void Invalidate() override {
    ++invalidations;
    TDrawGrid::Invalidate();
  }
  int invalidations = 0;
};

// Every pixel tells where it lies: red 6 per column, green 2 per row.
TColor PicColor(int x, int y) { return RGB(6 * x % 256, 2 * y % 256, 77); }

// Red repeats only after 128 columns, since 6 * 128 is a multiple of 256, and green after 128
// rows. Within the 40 x 30 picture no two pixels are alike, so a misplaced pixel shows up as a
// wrong colour.
void LoadPicture(TPicture& picture, int w, int h) {
  TBitmap bitmap(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bitmap.GetCanvas()->SetPixel(x, y, PicColor(x, y));
  // The bitmap dies when this function returns, so the callers depend on the picture keeping
  // pixels of its own.
  picture.SetGraphic(&bitmap);
}

// With one colour throughout, tiling cannot change a pixel, so what a test reads back differs from
// this colour by the tint alone.
void LoadSolidPicture(TPicture& picture, int w, int h, TColor color) {
  TBitmap bitmap(w, h);
  bitmap.GetCanvas()->GetBrush()->SetColor(color);
  bitmap.GetCanvas()->FillRect(TRect{0, 0, w, h});
  picture.SetGraphic(&bitmap);
}

// The grid's 100 x 70 size is the size expected of the paint bitmap; the probe coordinates and
// expected sizes below are worked out from it, so changing it means recomputing them.
class GridPaintOptionsTest : public ::testing::Test {
 protected:
  GridPaintOptionsTest() {
    grid.SetBounds(0, 0, 100, 70);
    grid.SetDefaultRowHeight(20);
  }
  void SetPicture(int w, int h) {
    TPicture picture;
    LoadPicture(picture, w, h);
    // The local picture is gone after this call. That works because the options keep a copy, which
    // the setter test checks by comparing addresses.
    options.SetBackgroundBitmap(&picture);
  }
  // Reads the paint bitmap, because the options' canvas is that bitmap's canvas.
  TColor PaintPixel(int x, int y) { return options.GetCanvas()->GetPixel(x, y); }

  TCountingGrid grid{nullptr};
  TBitmap paint;
  // Declared after the grid and the paint bitmap, whose addresses it takes: members are built in
  // this order and destroyed in reverse, so both outlive it.
  TkfGridPaintOptions options{&grid, &paint};
};

TEST_F(GridPaintOptionsTest, SettersMarkTheBlendBitmapsAndRepaintOnlyOnChange) {
  EXPECT_EQ(options.GetAlternatingRowColor(), clNone);
  EXPECT_EQ(options.GetActiveRecordColor(), clNone);
  EXPECT_TRUE(options.GetBackgroundOptions().Empty());
  EXPECT_EQ(options.GetBackgroundDrawStyle(), bdsTile);
  EXPECT_EQ(options.GetAlternatingRowRegions(), kfAllAlternatingRowRegions);
  EXPECT_TRUE(options.GetFastRecordScrolling());
  EXPECT_EQ(options.Grid, &grid);
  EXPECT_EQ(options.GetCanvas(), paint.GetCanvas());

  TPicture picture;
  LoadPicture(picture, 4, 3);
  struct Case {
    const char* name;
    std::function<void(TkfGridPaintOptions&)> set;
    // Whether the setter must set InitBlendBitmapsFlag. The regions do not, yet they still have to
    // repaint the grid.
    bool marks;
  } cases[] = {
      {"AlternatingRowColor", [](auto& o) { o.SetAlternatingRowColor(clRed); }, true},
      {"ActiveRecordColor", [](auto& o) { o.SetActiveRecordColor(clBlue); }, true},
      {"BackgroundOptions", [](auto& o) { o.SetBackgroundOptions({coFillDataCells}); }, true},
      {"BackgroundDrawStyle", [](auto& o) { o.SetBackgroundDrawStyle(bdsCenter); }, true},
      {"BackgroundBitmap", [&](auto& o) { o.SetBackgroundBitmap(&picture); }, true},
      {"AlternatingRowRegions", [](auto& o) { o.SetAlternatingRowRegions({arrDataColumns}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one options object, so flag and counter are cleared to measure this setter
    // alone. Each case changes a different property away from its default, which makes its first
    // call a real change.
    options.InitBlendBitmapsFlag = false;
    grid.invalidations = 0;
    c.set(options);
    EXPECT_EQ(options.InitBlendBitmapsFlag, c.marks);
    EXPECT_EQ(grid.invalidations, 1);
    if (std::string(c.name) == "BackgroundBitmap") continue;  // assigning the picture always counts
    options.InitBlendBitmapsFlag = false;
    grid.invalidations = 0;
    c.set(options);  // the same value again
    EXPECT_FALSE(options.InitBlendBitmapsFlag);
    EXPECT_EQ(grid.invalidations, 0);
  }
  EXPECT_EQ(options.GetBackgroundBitmap()->GetWidth(), 4);
  EXPECT_NE(options.GetBackgroundBitmap(), &picture);  // a copy
}

TEST_F(GridPaintOptionsTest, RunsOnlyWhenForcedOrMarkedAndClearsTheMark) {
  SetPicture(10, 10);
  // Setting the picture has marked the bitmaps; without this reset the unforced call below would
  // build them.
  options.InitBlendBitmapsFlag = false;
  options.InitBlendBitmaps(false);
  EXPECT_TRUE(paint.GetEmpty());

  options.InitBlendBitmaps(true);
  EXPECT_EQ(paint.GetWidth(), 100);
  EXPECT_FALSE(options.InitBlendBitmapsFlag);

  // Regions alone do not rebuild: the grid is resized but the paint bitmap is not.
  grid.SetBounds(0, 0, 50, 40);
  options.SetAlternatingRowRegions({});
  options.InitBlendBitmaps(false);
  EXPECT_EQ(paint.GetWidth(), 100);
  // This colour differs from the initial clNone, so it marks the bitmaps, and the next unforced
  // call picks up the grid's new 50 x 40 size.
  options.SetActiveRecordColor(clRed);
  options.InitBlendBitmaps(false);
  EXPECT_EQ(paint.GetWidth(), 50);
  EXPECT_EQ(paint.GetHeight(), 40);
  EXPECT_FALSE(options.InitBlendBitmapsFlag);
}

TEST_F(GridPaintOptionsTest, TheBackgroundIsDrawnInEachStyle) {
  constexpr TColor kBlank = clWhite;
  struct Probe {
    int x, y;
    TColor expected;
  };
  // Expected colours are found by mapping a probe back into the picture. Tiles start at x 0, 40,
  // 80 and y 0, 30, 60, so (85, 35) shows picture pixel (5, 5). Centred, 40 x 30 starts at ((100 -
  // 40) / 2, (70 - 30) / 2) = (30, 20) and ends at (69, 49). Doubled, x 51 comes from column 51
  // div 2 = 25.
  struct Case {
    const char* name;
    TkfBackgroundDrawStyle style;
    int picW, picH;
    std::vector<Probe> probes;
  } cases[] = {
      // 40 x 30 on 100 x 70: 3 x 3 tiles from (0, 0), the last ones cut.
      {"tile", bdsTile, 40, 30,
       {{0, 0, PicColor(0, 0)}, {39, 29, PicColor(39, 29)}, {40, 0, PicColor(0, 0)}, {85, 35, PicColor(5, 5)},
        {99, 69, PicColor(19, 9)}, {80, 60, PicColor(0, 0)}}},
      {"top left", bdsTopLeft, 40, 30,
       {{0, 0, PicColor(0, 0)}, {39, 29, PicColor(39, 29)}, {40, 0, kBlank}, {0, 30, kBlank}, {99, 69, kBlank}}},
      {"centre", bdsCenter, 40, 30,
       {{29, 19, kBlank}, {30, 20, PicColor(0, 0)}, {69, 49, PicColor(39, 29)}, {70, 50, kBlank}}},
      // Larger than the grid: placed at (-20, -5).
      {"centre, larger picture", bdsCenter, 140, 80, {{0, 0, PicColor(20, 5)}, {99, 69, PicColor(119, 74)}}},
      // 50 x 35 doubled.
      {"stretch", bdsStretch, 50, 35,
       {{0, 0, PicColor(0, 0)}, {99, 69, PicColor(49, 34)}, {51, 0, PicColor(25, 0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPicture(c.picW, c.picH);
    options.SetBackgroundDrawStyle(c.style);
    options.InitBlendBitmaps(true);
    // A wrong size ends the test here, before probes outside the bitmap are read.
    ASSERT_EQ(paint.GetWidth(), 100);
    ASSERT_EQ(paint.GetHeight(), 70);
    for (const Probe& p : c.probes) {
      SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
      EXPECT_EQ(PaintPixel(p.x, p.y), p.expected);
    }
    ASSERT_NE(options.OrigBitmap, nullptr);
    // OrigBitmap holds the composed background, not the bare picture: in the small centred case
    // the first probe, (29, 19), is blank margin, where the picture itself would have a colour.
    EXPECT_EQ(options.OrigBitmap->GetCanvas()->GetPixel(c.probes[0].x, c.probes[0].y), c.probes[0].expected);
  }
}

TEST_F(GridPaintOptionsTest, WithoutAPictureThePaintBitmapIsWhiteAndEverythingElseFreed) {
  SetPicture(40, 30);
  options.SetBackgroundOptions({coFillDataCells, coBlendFixedRow, coBlendFixedColumn, coBlendActiveRecord,
                                coBlendAlternatingRow});
  options.SetActiveRecordColor(clRed);
  options.SetAlternatingRowColor(clGreen);
  options.InitBlendBitmaps(true);
  ASSERT_TRUE(options.HaveBackgroundForDataCells());
  // All four must exist first, or the null checks after the picture is removed would prove
  // nothing.
  ASSERT_TRUE(options.ActiveRecordBitmap && options.AlternatingColorBitmap && options.Row1Bitmap &&
              options.Column1Bitmap);

  TPicture none;
  options.SetBackgroundBitmap(&none);
  // Not forced: assigning the empty picture has marked the bitmaps by itself.
  options.InitBlendBitmaps(false);
  EXPECT_EQ(paint.GetWidth(), 100);
  EXPECT_EQ(paint.GetHeight(), 70);
  for (auto [x, y] : {std::pair{0, 0}, {50, 35}, {99, 69}}) EXPECT_EQ(PaintPixel(x, y), clWhite);
  EXPECT_EQ(options.OrigBitmap, nullptr);
  EXPECT_EQ(options.ActiveRecordBitmap, nullptr);
  EXPECT_EQ(options.AlternatingColorBitmap, nullptr);
  EXPECT_EQ(options.Row1Bitmap, nullptr);
  EXPECT_EQ(options.Column1Bitmap, nullptr);
  EXPECT_FALSE(options.HaveBackgroundForDataCells());
}

TEST_F(GridPaintOptionsTest, EachBlendBitmapExistsOnlyWhenItsConditionsHold) {
  const TkfBackgroundOptions all{coFillDataCells, coBlendFixedRow, coBlendFixedColumn, coBlendActiveRecord,
                                 coBlendAlternatingRow};
  // The active record needs its option and a colour other than clNone; alternating rows need these
  // and at least one region. The fixed row, fixed column and data cells follow their options
  // alone, so they survive "colours off".
  struct Case {
    const char* name;
    TkfBackgroundOptions opts;
    TColor active, alternating;
    TkfAlternatingRowRegions regions;
    bool haveActive, haveAlternating, haveRow1, haveColumn1, haveData;
  } cases[] = {
      {"all", all, clRed, clGreen, kfAllAlternatingRowRegions, true, true, true, true, true},
      {"no options", {}, clRed, clGreen, kfAllAlternatingRowRegions, false, false, false, false, false},
      {"colours off", all, clNone, clNone, kfAllAlternatingRowRegions, false, false, true, true, true},
      {"no regions", all, clRed, clGreen, {}, true, false, true, true, true},
      {"active only", {coBlendActiveRecord}, clRed, clGreen, kfAllAlternatingRowRegions, true, false, false, false,
       false},
      {"alternating and fixed row", {coBlendAlternatingRow, coBlendFixedRow}, clNone, clGreen, {arrDataColumns},
       false, true, true, false, false},
      {"fixed column and data", {coBlendFixedColumn, coFillDataCells}, clRed, clGreen, kfAllAlternatingRowRegions,
       false, false, false, true, true},
  };
  SetPicture(40, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options.SetBackgroundOptions(c.opts);
    options.SetActiveRecordColor(c.active);
    options.SetAlternatingRowColor(c.alternating);
    options.SetAlternatingRowRegions(c.regions);
    // Forced, so that a case does not depend on which setters happened to see a change from the
    // case before.
    options.InitBlendBitmaps(true);
    EXPECT_EQ(options.ActiveRecordBitmap != nullptr, c.haveActive);
    EXPECT_EQ(options.AlternatingColorBitmap != nullptr, c.haveAlternating);
    EXPECT_EQ(options.Row1Bitmap != nullptr, c.haveRow1);
    EXPECT_EQ(options.Column1Bitmap != nullptr, c.haveColumn1);
    EXPECT_EQ(options.HaveBackgroundForDataCells(), c.haveData);
    ASSERT_NE(options.OrigBitmap, nullptr);  // a picture exists
  }
}

TEST_F(GridPaintOptionsTest, BlendBitmapsAreTheirRegionTintedTowardTheirColour) {
  TPicture picture;
  LoadSolidPicture(picture, 10, 10, RGB(100, 150, 200));
  options.SetBackgroundBitmap(&picture);
  options.SetBackgroundOptions({coBlendFixedRow, coBlendFixedColumn, coBlendActiveRecord, coBlendAlternatingRow});
  // Differs from the default height of 20, so the fixed row's bitmap has to follow the real height
  // of row 0.
  grid.SetRowHeights(0, 15);
  // A channel v adds v div 2 - 128.
  options.SetActiveRecordColor(RGB(255, 0, 64));
  options.SetAlternatingRowColor(RGB(0, 255, 128));
  options.Row1Color = RGB(200, 200, 200);
  options.Column1Color = RGB(10, 20, 30);

  struct Case {
    const char* name;
    // A reference to the owning pointer, not the bitmap's address: the cases are built before
    // check rebuilds the bitmaps, and an address taken then would be null or out of date.
    const std::unique_ptr<TkfBitmap>& bitmap;
    int width, height;
    TkfColor pixel;
  };
  auto check = [&](std::initializer_list<Case> cases) {
    // Forced because Row1Color and Column1Color are assigned directly, and the fixed colour is set
    // on the grid, not through the options' setters.
    options.InitBlendBitmaps(true);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // A failure here leaves only the lambda; the test goes on with its next check.
      ASSERT_NE(c.bitmap, nullptr);
      EXPECT_EQ(c.bitmap->GetWidth(), c.width);
      EXPECT_EQ(c.bitmap->GetHeight(), c.height);
      for (auto [x, y] : {std::pair{0, 0}, {c.width - 1, c.height - 1}}) EXPECT_EQ(Read(*c.bitmap)[y][x], c.pixel);
    }
  };
  // Sums are cut off at 0. Active record: 255 gives 127 - 128 = -1, so 100 becomes 99; 0 gives
  // -128, so 150 becomes 22; 64 gives -96, so 200 becomes 104. In the alternating row red 0 takes
  // 100 to -28, stored as 0. The fixed column's bitmap covers the whole grid, the fixed row's only
  // the 15 pixels of row 0.
  check({{"active record", options.ActiveRecordBitmap, 100, 70, Px(99, 22, 104)},
         {"alternating", options.AlternatingColorBitmap, 100, 70, Px(0, 149, 136)},
         {"fixed row", options.Row1Bitmap, 100, 15, Px(72, 122, 172)},
         {"fixed column", options.Column1Bitmap, 100, 70, Px(0, 32, 87)}});

  // Without a fixed colour the fixed column keeps the picture's own colours.
  grid.SetFixedColor(clNone);
  // Column1Color is still (10, 20, 30) here, so it is the grid's clNone that switches the tint
  // off.
  check({{"fixed column, no fixed colour", options.Column1Bitmap, 100, 70, Px(100, 150, 200)}});
}

}  // namespace
