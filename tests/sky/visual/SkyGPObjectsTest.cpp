// The drawing objects: status keeping, allocation, colours, matrices, and
// pixels drawn through them (edges, gradients, focal points, half-pixel
// placement, text with the pinned fonts).
#include "sky/visual/SkyGPObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "SkyVisualTestSupport.h"
#include "platform/rtl/Exceptions.h"

namespace {

// A surface with a graphics object on its device context. The base is built before the member and
// destroyed after it, so the context exists for as long as g does. Anti-aliasing is on unless a
// test turns it off.
struct Canvas : SkySurface {
  TGPGraphics g;
  explicit Canvas(int w = 100, int h = 100) : SkySurface(w, h), g(dc) { g.SetSmoothingMode(SmoothingModeAntiAlias); }
};

// An all-zero matrix has no inverse, so Invert fails. The following Translate returns its own Ok
// but does not wipe out the earlier failure. GetLastStatus hands the failure over and resets it,
// which is why the second call answers Ok.
TEST(SkyGPObjects, FailureStaysInTheStatusUntilAskedFor) {
  TGPMatrix m(0, 0, 0, 0, 0, 0);
  EXPECT_EQ(m.Invert(), InvalidParameter);
  EXPECT_EQ(m.Translate(1, 2), Ok);
  EXPECT_EQ(m.GetLastStatus(), InvalidParameter);
  EXPECT_EQ(m.GetLastStatus(), Ok);
  EXPECT_FALSE(m.IsInvertible());
}

TEST(SkyGPObjects, GraphicsOfNoImageHasNothingAndIsOk) {
  // The cast picks the constructor that takes an image, as a bare nullptr would not say which
  // pointer is meant.
  TGPGraphics g(static_cast<TGPImage*>(nullptr));
  EXPECT_EQ(TGPAccess::N(&g), nullptr);
  EXPECT_EQ(g.GetLastStatus(), Ok);
  // Calls on it fail without raising; the getter answers its failure value.
  EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeInvalid);
  // The failed getter has left its status here, although the construction itself counted as Ok.
  EXPECT_EQ(g.GetLastStatus(), InvalidParameter);
}

TEST(SkyGPObjects, PenBrushOfEachFillType) {
  TGPPen solid(0xFF112233u, 2);
  // GetBrush makes a new object that the caller has to free, hence the unique_ptr.
  std::unique_ptr<TGPBrush> b(solid.GetBrush());
  EXPECT_TRUE(b->InheritsFrom(TGPSolidBrush::StaticClass()));
  EXPECT_EQ(TGPAccess::LastStatus(b.get()), Ok);
  EXPECT_NE(TGPAccess::N(b.get()), nullptr);

  TGPGraphicsPath path;
  path.AddEllipse(TGPRectF{0, 0, 10, 10});
  TGPPathGradientBrush gradient(&path);
  TGPPen pen(&gradient, 1);
  std::unique_ptr<TGPBrush> plain(pen.GetBrush());
  // For a path gradient the answer is exactly the base class, not a derived one, and its status
  // says NotImplemented. Code that needs the real kind of brush has to look at the class or the
  // status before using it.
  EXPECT_EQ(plain->ClassType(), TGPBrush::StaticClass());
  EXPECT_EQ(TGPAccess::LastStatus(plain.get()), NotImplemented);
}

TEST(SkyGPObjects, FailedAllocationRaisesInsteadOfBuildingAnObject) {
  // Both the allocation and the one after starting the library again fail.
  GdipFailAllocations(2);
  // The delete is reached only if the construction unexpectedly succeeds; then the object is freed
  // and the test still fails for the missing exception.
  EXPECT_THROW(TGPSolidBrush* b = new TGPSolidBrush(0xFF000000u); delete b, EOutOfMemory);
  // The failure counter outlives the test, so it is set back before anything else allocates.
  GdipFailAllocations(0);
  // One failure is made good by the second attempt.
  GdipFailAllocations(1);
  std::unique_ptr<TGPSolidBrush> b(new TGPSolidBrush(0xFF000000u));
  EXPECT_EQ(TGPAccess::LastStatus(b.get()), Ok);
  GdipFailAllocations(0);
}

TEST(SkyGPObjects, ColoursFromPlatformColours) {
  EXPECT_EQ(ARGBFromColor(clRed), 0xFFFF0000u);
  // The platform colour 0x00336699 has red 0x99 in its low byte, green 0x66 and blue 0x33. Turned
  // round and with the alpha in front it is 0x80996633.
  EXPECT_EQ(ARGBFromColorAlpha(0x80, 0x00336699), 0x80996633u);
  // clWindow is a system colour whose value depends on the settings, so the expected value is
  // worked out from ColorToRGB and not written down.
  EXPECT_EQ(ARGBFromColor(clWindow), 0xFF000000u | ((ColorToRGB(clWindow) & 0xFF) << 16) |
                                         (ColorToRGB(clWindow) & 0xFF00) | ((ColorToRGB(clWindow) >> 16) & 0xFF));
  EXPECT_EQ(ARGBRed(0x80112233u), 0x11);
  EXPECT_EQ(ARGBGreen(0x80112233u), 0x22);
  EXPECT_EQ(ARGBBlue(0x80112233u), 0x33);
}

// A quarter turn about (10, 10) maps (x, y) to (20 - y, x). The centre stays, (20, 10) goes to
// (10, 20), and the horizontal offset is 20. Since the matrix starts as the identity, prepending
// and appending have to agree.
TEST(SkyGPObjects, RotateAtKeepsTheCentre) {
  for (MatrixOrder order : {MatrixOrderPrepend, MatrixOrderAppend}) {
    TGPMatrix m;
    m.RotateAt(90, TGPPointF{10, 10}, order);
    TGPPointF pts[] = {{10, 10}, {20, 10}};
    m.TransformPoints(pts, 2);
    EXPECT_NEAR(pts[0].X, 10, 1e-4);
    EXPECT_NEAR(pts[0].Y, 10, 1e-4);
    EXPECT_NEAR(pts[1].X, 10, 1e-4);
    EXPECT_NEAR(pts[1].Y, 20, 1e-4);
    EXPECT_NEAR(m.OffsetX(), 20, 1e-4);
  }
  TGPMatrix moved;
  moved.Translate(5, 0);
  // Appended, the scaling also acts on the earlier move, so the offset 5 becomes 10. Prepended, it
  // would have left the offset at 5. The clone has to carry this result.
  moved.Scale(2, 2, MatrixOrderAppend);
  std::unique_ptr<TGPMatrix> copy(moved.Clone());
  EXPECT_NEAR(copy->OffsetX(), 10, 1e-4);
}

// Pixel n reaches from n - 0.5 to n + 0.5. A pen of width 1 on y = 20 covers 19.5 to 20.5, which
// is exactly row 20. Any change to the half-pixel placement makes such lines spill into two grey
// rows.
TEST(SkyGPObjects, PixelCentresLieOnWholeCoordinates) {
  Canvas c;
  TGPPen pen(0xFF000000u, 1);
  c.g.DrawLine(&pen, 10, 20, 90, 20);
  // A one-pixel line on a whole coordinate covers one row of pixels fully.
  EXPECT_EQ(c.At(50, 20), 0x000000u);
  EXPECT_EQ(c.At(50, 19), 0xFFFFFFu);
  EXPECT_EQ(c.At(50, 21), 0xFFFFFFu);
  // A filled rectangle's edges lie on pixel centres: half covered.
  TGPSolidBrush brush(0xFF000000u);
  // The left edge at 10 cuts pixel 10, which reaches from 9.5 to 10.5, in half, and the right edge
  // at 20 does the same to pixel 20. Black over white then gives about 128, and column 21 is
  // untouched.
  c.g.FillRectangle(&brush, TGPRectF{10, 40, 10, 10});
  EXPECT_EQ(c.At(15, 45), 0x000000u);
  EXPECT_NEAR(c.Red(10, 45), 128, 2);
  EXPECT_NEAR(c.Red(20, 45), 128, 2);
  EXPECT_EQ(c.At(21, 45), 0xFFFFFFu);
}

TEST(SkyGPObjects, EdgesAreSmoothOnlyWhenAskedFor) {
  auto greys = [](SmoothingMode mode) {
    Canvas c;
    // Replaces the anti-aliasing that the Canvas constructor has set.
    c.g.SetSmoothingMode(mode);
    TGPSolidBrush brush(0xFF000000u);
    c.g.FillEllipse(&brush, TGPRectF{10, 10, 80, 80});
    int n = 0;
    // Row 30 lies 20 above the centre of a circle of radius 40, so it crosses the outline at about
    // x = 15.4 and x = 84.6. Both crossings fall between pixel borders, where smoothing has to
    // leave grey pixels and hard edges must not.
    for (int x = 0; x < 100; ++x) {
      const int r = c.Red(x, 30);
      n += r > 0 && r < 255;
    }
    return n;
  };
  EXPECT_GT(greys(SmoothingModeAntiAlias), 0);
  EXPECT_EQ(greys(SmoothingModeNone), 0);
}

TEST(SkyGPObjects, LinearGradientRunsBetweenItsEndColours) {
  Canvas c(20, 101);
  const TGPRectF r{0, 0, 20, 100};
  // The start colour belongs to the top of the rectangle. Row 1 is one hundredth of the way down,
  // so red is still about 252, and row 50 is half way, with red near 127.
  TGPLinearGradientBrush brush(r, 0xFFFF0000u, 0xFF0000FFu, LinearGradientModeVertical);
  c.g.FillRectangle(&brush, r);
  EXPECT_GE(c.Red(10, 1), 245);
  EXPECT_LE(c.Blue(10, 1), 10);
  EXPECT_GE(c.Blue(10, 99), 245);
  EXPECT_LE(c.Red(10, 99), 10);
  EXPECT_NEAR(c.Red(10, 50), 127, 8);
  // Every row has one colour.
  EXPECT_EQ(c.At(2, 30), c.At(17, 30));
}

// Filled over its own rectangle, a gradient starts with the start colour in
// its first column (or row) and ends with the end colour in its last.
TEST(SkyGPObjects, GradientOverItsRectangleStartsWithTheStartColour) {
  struct Case {
    const char* what;
    LinearGradientMode mode;
    int x, y, w, h;
    // With smooth unset, the canvas's anti-aliasing is turned off. With whole set, the brush is
    // built from the integer rectangle and not the floating-point one, so both constructors are
    // covered.
    bool smooth, whole;
    float angle = -1;  // -1: by mode
    bool scalable = true;
  } cases[] = {
      {"horizontal", LinearGradientModeHorizontal, 0, 0, 100, 20, true, false},
      {"vertical", LinearGradientModeVertical, 0, 0, 20, 100, true, false},
      {"narrow horizontal", LinearGradientModeHorizontal, 0, 0, 7, 3, true, false},
      {"horizontal, moved", LinearGradientModeHorizontal, 10, 5, 60, 20, true, false},
      {"horizontal, whole pixels", LinearGradientModeHorizontal, 10, 5, 60, 20, true, true},
      {"horizontal, hard edges", LinearGradientModeHorizontal, 10, 5, 60, 20, false, true},
      {"vertical, hard edges", LinearGradientModeVertical, 10, 5, 20, 60, false, true},
      {"angle 0", LinearGradientModeHorizontal, 10, 5, 60, 20, true, false, 0},
      {"angle 0, not scaled", LinearGradientModeHorizontal, 10, 5, 60, 20, true, false, 0, false},
      {"angle 90", LinearGradientModeVertical, 10, 5, 20, 60, true, true, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Five spare pixels to the right and below keep the gradient's last column and row inside the
    // surface.
    Canvas canvas(c.x + c.w + 5, c.y + c.h + 5);
    if (!c.smooth) canvas.g.SetSmoothingMode(SmoothingModeNone);
    const TGPRectF r{static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.w),
                     static_cast<float>(c.h)};
    const TGPRect ri{c.x, c.y, c.w, c.h};
    std::unique_ptr<TGPLinearGradientBrush> brush;
    // An angle of zero or more selects the angle constructor. The mode then serves only to tell
    // which direction the checks below should look in.
    if (c.angle >= 0)
      brush = c.whole ? std::make_unique<TGPLinearGradientBrush>(ri, 0xFFFF0000u, 0xFF0000FFu, c.angle, c.scalable)
                      : std::make_unique<TGPLinearGradientBrush>(r, 0xFFFF0000u, 0xFF0000FFu, c.angle, c.scalable);
    else
      brush = c.whole ? std::make_unique<TGPLinearGradientBrush>(ri, 0xFFFF0000u, 0xFF0000FFu, c.mode)
                      : std::make_unique<TGPLinearGradientBrush>(r, 0xFFFF0000u, 0xFF0000FFu, c.mode);
    canvas.g.FillRectangle(brush.get(), r);
    const bool across = c.mode == LinearGradientModeHorizontal;
    // For the rectangle at (10, 5) of 60 by 20 running across, the last point is (69, 15) and the
    // first is (10, 15). Across the run both are taken at the middle, away from the edges.
    const int lastX = across ? c.x + c.w - 1 : c.x + c.w / 2, lastY = across ? c.y + c.h / 2 : c.y + c.h - 1;
    const int firstX = across ? c.x : c.x + c.w / 2, firstY = across ? c.y + c.h / 2 : c.y;
    // A gradient that has wrapped round by a fraction of a pixel shows the end colour in its first
    // column. Comparing the two channels catches that even where the edge pixel is partly covered
    // and lets the white background in.
    EXPECT_GT(canvas.Red(firstX, firstY), canvas.Blue(firstX, firstY)) << "first: " << std::hex << canvas.At(firstX, firstY);
    EXPECT_GE(canvas.Red(firstX, firstY), 200);
    EXPECT_GT(canvas.Blue(lastX, lastY), canvas.Red(lastX, lastY)) << "last: " << std::hex << canvas.At(lastX, lastY);
  }
}

TEST(SkyGPObjects, PathGradientRunsFromItsFocalPoint) {
  Canvas c;
  TGPGraphicsPath path;
  path.AddEllipse(TGPRectF{0, 0, 100, 100});
  // An ellipse is four Bezier curves: one starting point and three points for each curve, 13 in
  // all.
  EXPECT_EQ(path.GetPointCount(), 13);
  TGPPathGradientBrush brush(&path);
  // The focal point is moved from the middle to the top edge, so the colours run down the whole
  // height and not outward evenly.
  brush.SetCenterPoint(TGPPointF{50, 0});
  brush.SetCenterColor(0xFFFFFFFFu);
  ARGB black = 0xFF000000u;
  // The count is passed by reference and has to be a variable.
  int count = 1;
  EXPECT_EQ(brush.SetSurroundColors(&black, count), Ok);
  c.g.FillPath(&brush, &path);
  // Light at the focus on the top edge, dark at the opposite edge.
  EXPECT_GE(c.Red(50, 3), 200);
  EXPECT_LE(c.Red(50, 96), 40);
  // Along the vertical axis the brightness falls steadily with the distance from the focus.
  EXPECT_GT(c.Red(50, 30), c.Red(50, 70));
  // Outside the ellipse nothing is painted.
  EXPECT_EQ(c.At(2, 2), 0xFFFFFFu);
}

TEST(SkyGPObjects, SurroundColoursNeedRoom) {
  TGPGraphicsPath path;
  path.AddRectangle(TGPRectF{0, 0, 10, 10});
  ARGB colours[4] = {0xFF000000u, 0xFF111111u, 0xFF222222u, 0xFF333333u};
  {
    TGPPathGradientBrush brush(&path);
    int five = 5;
    // The rectangle path has four points, and more surround colours than points are rejected.
    EXPECT_EQ(brush.SetSurroundColors(colours, five), InvalidParameter);
    // These answers report the status field: the failure stays in it.
    int two = 2;
    EXPECT_EQ(brush.SetSurroundColors(colours, two), InvalidParameter);
  }
  // A new brush is needed, because the one above keeps answering with its stored failure.
  TGPPathGradientBrush brush(&path);
  int two = 2;
  EXPECT_EQ(brush.SetSurroundColors(colours, two), Ok);
  ARGB out[4] = {};
  // This is the capacity on the way in and the number of colours actually set on the way out, so 4
  // comes back as 2.
  int room = 4;
  EXPECT_EQ(brush.GetSurroundColors(out, room), Ok);
  EXPECT_EQ(room, 2);
  EXPECT_EQ(out[1], 0xFF111111u);
  int one = 1;
  // Room for one colour is too little for the two that are set, and the call says so instead of
  // cutting the list short.
  EXPECT_EQ(brush.GetSurroundColors(out, one), InsufficientBuffer);
}

TEST(SkyGPObjects, ClipKeepsDrawingInside) {
  Canvas c;
  TGPRegion region(TGPRectF{20, 20, 40, 40});
  c.g.SetClip(&region);
  // Cuts a hole from 30 to 40 out of the region from 20 to 60 set just before. Of the test points,
  // (25, 25) is in the ring, (35, 35) in the hole and (10, 10) outside.
  c.g.ExcludeClip(TGPRectF{30, 30, 10, 10});
  TGPSolidBrush brush(0xFF000000u);
  c.g.FillRectangle(&brush, TGPRectF{0, 0, 100, 100});
  EXPECT_EQ(c.At(25, 25), 0x000000u);
  EXPECT_EQ(c.At(35, 35), 0xFFFFFFu);
  EXPECT_EQ(c.At(10, 10), 0xFFFFFFu);
  c.g.ResetClip();
  c.g.FillRectangle(&brush, TGPRectF{0, 0, 100, 100});
  EXPECT_EQ(c.At(10, 10), 0x000000u);
}

TEST(SkyGPObjects, DrawsAtTheContextsOrigin) {
  SkySurface s(50, 50);
  // The origin is moved before the graphics object is built on the context. The square from (0, 0)
  // to (4, 4) then lands at (10, 5), so (12, 7) is inside it, and (2, 2), where it would be
  // without the origin, stays white.
  SetViewportOrgEx(s.dc, 10, 5, nullptr);
  TGPGraphics g(s.dc);
  TGPSolidBrush brush(0xFF000000u);
  g.FillRectangle(&brush, TGPRectF{0, 0, 4, 4});
  EXPECT_EQ(s.At(12, 7), 0x000000u);
  EXPECT_EQ(s.At(2, 2), 0xFFFFFFu);
}

// A 2 by 2 bitmap: black, red / green, white (the bottom-left pixel green).
std::unique_ptr<TGPBitmap> Checker() {
  // Rows count downward, so (0, 1) is the bottom-left pixel, the one whose colour is used as the
  // key below.
  auto b = std::make_unique<TGPBitmap>(2, 2, PixelFormat32bppARGB);
  b->SetPixel(0, 0, 0xFF000000u);
  b->SetPixel(1, 0, 0xFFFF0000u);
  b->SetPixel(0, 1, 0xFF00FF00u);
  b->SetPixel(1, 1, 0xFFFFFFFFu);
  return b;
}

TEST(SkyGPObjects, ImageAttributesKeyOutAColourAndTint) {
  std::unique_ptr<TGPBitmap> image = Checker();
  ARGB key = 0;
  ASSERT_EQ(image->GetPixel(0, 1, key), Ok);
  {
    Canvas c(10, 10);
    TGPImageAttributes attributes;
    // The key is a range from low to high; the same value at both ends singles out one exact
    // colour.
    attributes.SetColorKey(key, key);
    c.g.DrawImage(image.get(), TGPRectF{0, 0, 2, 2}, 0, 0, 2, 2, UnitPixel, &attributes);
    EXPECT_EQ(c.At(0, 0), 0x000000u);
    EXPECT_EQ(c.At(1, 0), 0xFF0000u);
    EXPECT_EQ(c.At(0, 1), 0xFFFFFFu);  // keyed out: the background shows
  }
  {
    // Colour from the tint, alpha kept.
    Canvas c(10, 10);
    ColorMatrix tint{};
    // Rows of the matrix are input channels and columns are output channels. Only alpha is passed
    // through, and the last row adds constants, here full blue. Whatever colour a pixel had, it
    // comes out as pure blue with its own alpha.
    tint.m[3][3] = 1;
    tint.m[4][0] = 0;
    tint.m[4][1] = 0;
    tint.m[4][2] = 1;
    TGPImageAttributes attributes;
    attributes.SetColorMatrix(tint);
    c.g.DrawImage(image.get(), TGPRectF{0, 0, 2, 2}, 0, 0, 2, 2, UnitPixel, &attributes);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) EXPECT_EQ(c.At(x, y), 0x0000FFu) << x << "," << y;
  }
}

TEST(SkyGPObjects, TextureAndHatchBrushesTile) {
  std::unique_ptr<TGPBitmap> image = Checker();
  Canvas c(20, 20);
  TGPTextureBrush texture(image.get(), WrapModeTile);
  // The 2 by 2 image repeats from the origin, so a pixel shows the image at its coordinates modulo
  // 2: (4, 5) shows (0, 1), which is green, and (5, 5) shows (1, 1), which is white.
  c.g.FillRectangle(&texture, TGPRectF{0, 0, 8, 8});
  EXPECT_EQ(c.At(2, 2), 0x000000u);
  EXPECT_EQ(c.At(3, 2), 0xFF0000u);
  EXPECT_EQ(c.At(4, 5), 0x00FF00u);
  EXPECT_EQ(c.At(5, 5), 0xFFFFFFu);
  TGPHatchBrush hatch(HatchStyleHorizontal, 0xFF000000u, 0xFFFFFFFFu);
  EXPECT_EQ(hatch.GetHatchStyle(), HatchStyleHorizontal);
  // Hard edges keep the hatch area's border from blending into the sampled pixels.
  c.g.SetSmoothingMode(SmoothingModeNone);
  c.g.FillRectangle(&hatch, TGPRectF{10, 0, 10, 20});
  // The horizontal hatch has one line in eight rows, so rows 0 and 8 carry the foreground colour
  // and row 1 the background.
  EXPECT_EQ(c.At(14, 0), 0x000000u);
  EXPECT_EQ(c.At(14, 1), 0xFFFFFFu);
  EXPECT_EQ(c.At(14, 8), 0x000000u);
}

// ---- text --------------------------------------------------------------------------
struct Text : ::testing::Test {
  // Used by the tests that go through DrawText and TextWidth, which take a platform font. The
  // tests of DrawString and MeasureString build their own TGPFont.
  TFont font;
  Text() {
    font.SetName(u"DejaVu Sans");
    font.SetSize(12);
  }
};

TEST_F(Text, DrawStringDrawsTheGivenLength) {
  TGPFontFamily family(u"DejaVu Sans");
  TGPFont gpFont(&family, 12);
  TGPSolidBrush black(0xFF000000u);
  Canvas whole(200, 40), part(200, 40);
  // A length of -1 means up to the terminating zero. Passing 5 for the longer string has to draw
  // the same five letters, and every pixel of the two surfaces is compared.
  whole.g.DrawString(u"Hallo", -1, &gpFont, TGPPointF{5, 5}, &black);
  part.g.DrawString(u"HalloWelt", 5, &gpFont, TGPPointF{5, 5}, &black);
  EXPECT_EQ(part.surface.pixels, whole.surface.pixels);
}

TEST_F(Text, TextSitsInsideItsMeasuredBox) {
  Canvas c(200, 60);
  TGPFontFamily family(u"DejaVu Sans");
  TGPFont gpFont(&family, 12);
  TGPSolidBrush black(0xFF000000u);
  TGPRectF box{};
  // A layout rectangle without width and height sets no limits, so the box comes back as the
  // natural size of the text at the given origin.
  c.g.MeasureString(u"Wq", -1, &gpFont, TGPRectF{20, 10, 0, 0}, box);
  c.g.DrawString(u"Wq", -1, &gpFont, TGPPointF{20, 10}, &black);
  const RECT ink = c.Ink();
  EXPECT_EQ(box.X, 20);
  EXPECT_EQ(box.Y, 10);
  // The padding of a sixth of the em at each end of the line.
  EXPECT_GE(ink.left, 20 + 2);
  // At 96 dots per inch, 12 points are 16 pixels and a sixth of that is about 2.7, so at least two
  // clear columns are expected at either end.
  EXPECT_LE(ink.right, std::ceil(box.X + box.Width) - 2);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, std::ceil(box.Y + box.Height));
  // Without this, a surface with hardly any ink could pass the checks above.
  EXPECT_GT(ink.bottom - ink.top, 10);
}

TEST_F(Text, CentredTextInALayoutRectangle) {
  Canvas c(200, 60);
  TGPFontFamily family(u"DejaVu Sans");
  TGPFont gpFont(&family, 10);
  TGPStringFormat format;
  format.SetAlignment(StringAlignmentCenter);
  format.SetLineAlignment(StringAlignmentCenter);
  TGPSolidBrush black(0xFF000000u);
  c.g.DrawString(u"Mitte", -1, &gpFont, TGPRectF{0, 0, 200, 60}, &format, &black);
  const RECT ink = c.Ink();
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 2);
  // The tolerance is wider than across, because it is the line's box that is centred, and a word
  // without descenders does not fill that box evenly.
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30, 4);
}

TEST_F(Text, FormatsWrapTrimAndMarkHotKeys) {
  SkySurface s(10, 10);
  TGPGraphics g(s.dc);
  TGPFontFamily family(u"DejaVu Sans");
  TGPFont gpFont(&family, 10);
  TGPRectF one{};
  // One word measured without limits gives the width and the line height that the following
  // rectangles are built from.
  g.MeasureString(u"Wort", -1, &gpFont, TGPRectF{0, 0, 0, 0}, one);
  const float line = one.Height;
  // Wrapped at spaces into three lines; a line limit keeps whole lines only.
  TGPStringFormat wrap;
  TGPRectF box{};
  int fitted = 0, lines = 0;
  // The width holds one word but not two, so each goes on a line of its own. All 14 characters
  // count as fitted, including the two spaces at the breaks.
  g.MeasureString(u"Wort Wort Wort", -1, &gpFont, TGPRectF{0, 0, one.Width + 4, 100}, &wrap, box, &fitted, &lines);
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(fitted, 14);
  TGPStringFormat limited(StringFormatFlagsLineLimit);
  // The height has room for two and a half lines. With the line limit, the half line is dropped
  // and two remain.
  g.MeasureString(u"Wort Wort Wort", -1, &gpFont, TGPRectF{0, 0, one.Width + 4, line * 2.5f}, &limited, box, &fitted,
                  &lines);
  EXPECT_EQ(lines, 2);
  // Without wrapping, a long line is cut with an ellipsis.
  TGPStringFormat single(StringFormatFlagsNoWrap);
  single.SetTrimming(StringTrimmingEllipsisCharacter);
  g.MeasureString(u"Ein recht langer Text", -1, &gpFont, TGPRectF{0, 0, 60, 100}, &single, box, &fitted, &lines);
  EXPECT_EQ(lines, 1);
  EXPECT_LE(box.Width, 60);
  // Hot-key marks take no room; "&&" stays as one "&".
  TGPStringFormat hide;
  hide.SetHotkeyPrefix(HotkeyPrefixHide);
  TGPRectF marked{}, plain{};
  g.MeasureString(u"&Datei && mehr", -1, &gpFont, TGPRectF{0, 0, 0, 0}, &hide, marked);
  // This is the text as it looks once the marks are hidden, so the two widths must be equal and
  // not merely close.
  g.MeasureString(u"Datei & mehr", -1, &gpFont, TGPRectF{0, 0, 0, 0}, plain);
  EXPECT_EQ(marked.Width, plain.Width);
}

TEST_F(Text, CalcRectCountsATrailingSpaceAsAnI) {
  SkySurface s(10, 10);
  TGPGraphics g(s.dc);
  // With DT_CALCRECT nothing is drawn; the size is written into the rectangle. As that starts at
  // zero, its right edge is the width.
  auto width = [&](const String& text) {
    TRect r{0, 0, 0, 0};
    g.DrawText(text, static_cast<int>(text.size()), r, &font, DT_CALCRECT, clNone);
    return r.right;
  };
  // Plain measuring leaves trailing blanks out, which would make a caption's width ignore them. An
  // i stands in for the space, so the two widths agree exactly.
  EXPECT_EQ(width(u"ab "), width(u"abi"));
  EXPECT_GT(width(u"ab "), width(u"ab"));
  // One space alone is measured as it is.
  TGPFontFamily family(u"DejaVu Sans");
  TGPFont gpFont(&family, 12);
  TGPRectF box{};
  g.MeasureString(u" ", 1, &gpFont, TGPRectF{0, 0, 1000, 0}, box);
  // The 5 is the margin taken off at font size 12, the first case of the next test.
  EXPECT_EQ(width(u" "), static_cast<int>(std::nearbyint(box.Width - 5)));
}

TEST_F(Text, CalcRectMarginGrowsWithTheFontSize) {
  SkySurface s(10, 10);
  TGPGraphics g(s.dc);
  struct Case {
    int size, margin;
  };
  // The margin taken off the measured width depends on the font size, but not for every step:
  // sizes 7 and 8 share the margin 2.
  for (const Case& k : {Case{12, 5}, Case{8, 2}, Case{7, 2}, Case{14, 6}}) {
    font.SetSize(k.size);
    // Asks the graphics object for the font it makes from the platform font, so the reference box
    // is measured with the same font as DrawText uses.
    std::unique_ptr<TGPFont> gpFont(g.MakeFont(&font));
    TGPRectF box{};
    g.MeasureString(u"Text", 4, gpFont.get(), TGPRectF{0, 0, 1000, 0}, box);
    TRect r{0, 0, 0, 0};
    // The return value is the height, rounded like the width but without a margin taken off. The
    // comparison uses nearbyint, which rounds halves to the even number, so 10.5 gives 10.
    const int h = g.DrawText(u"Text", 4, r, &font, DT_CALCRECT, clNone);
    EXPECT_EQ(r.right, static_cast<int>(std::nearbyint(box.Width - k.margin))) << k.size;
    EXPECT_EQ(h, static_cast<int>(std::nearbyint(box.Height))) << k.size;
  }
}

TEST_F(Text, DrawWithoutCalcRectKeepsTheRectangle) {
  SkySurface s(100, 40);
  TGPGraphics g(s.dc);
  TRect r{2, 3, 90, 33};
  // Without DT_CALCRECT the text is drawn, the result is the rectangle's own height, 33 - 3 = 30,
  // and the rectangle is left alone.
  EXPECT_EQ(g.DrawText(u"Hallo", 5, r, &font, 0, clNone), 30);
  EXPECT_EQ(r, (TRect{2, 3, 90, 33}));
  EXPECT_NE(s.Ink().right, 0);
}

TEST_F(Text, MissingFamilyFallsBackToArial) {
  SkySurface s(10, 10);
  TGPGraphics g(s.dc);
  font.SetName(u"Keine Solche Schrift");
  font.SetStyle(TFontStyles{fsBold});
  TFont arial;
  arial.SetName(u"Arial");
  arial.SetSize(12);
  arial.SetStyle(TFontStyles{fsBold});
  // The fallback has to keep size and style as well, since the comparison is with bold Arial of
  // the same size.
  EXPECT_EQ(g.TextWidth(u"Breite Wörter", &font), g.TextWidth(u"Breite Wörter", &arial));
  // A comparison with a third font shows that the equality above comes from Arial and not from all
  // fonts having the same widths.
  EXPECT_NE(g.TextWidth(u"Breite Wörter", &font), [&] {
    TFont dejavu;
    dejavu.SetName(u"DejaVu Sans");
    dejavu.SetSize(12);
    dejavu.SetStyle(TFontStyles{fsBold});
    return g.TextWidth(u"Breite Wörter", &dejavu);
  }());
}

}  // namespace
