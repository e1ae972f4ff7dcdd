// Lines, rectangles, ellipses, polygons and arcs: the pixels the platform's
// rules fix (end points left out, edges exclusive, null-pen shrinking) and
// the raster operations of the pen.
#include <gtest/gtest.h>

#include <memory>

#include "GdiTestSupport.h"

namespace {

// A line covers as many pixels as its longer axis has steps: from (1,1) to (6,1) that is 5,
// columns 1 to 5. Leaving out the end lets the next joined line draw that pixel, so it is not
// drawn twice.
TEST(Shapes, LineLeavesOutItsEndPoint) {
  struct Case {
    POINT from, to;
    int pixels;
    POINT lastIn, firstOut;
  };
  const Case cases[] = {
      {{1, 1}, {6, 1}, 5, {5, 1}, {6, 1}},  // right
      {{6, 2}, {1, 2}, 5, {2, 2}, {1, 2}},  // left
      {{3, 0}, {3, 4}, 4, {3, 3}, {3, 4}},  // down
      {{0, 0}, {4, 4}, 4, {3, 3}, {4, 4}},  // diagonal
  };
  for (const Case& c : cases) {
    SurfaceDC s;
    MoveToEx(s.dc, c.from.x, c.from.y, nullptr);
    LineTo(s.dc, c.to.x, c.to.y);
    EXPECT_EQ(s.CountOf(kBlackPx), c.pixels) << c.to.x << "," << c.to.y;
    EXPECT_EQ(s.At(c.lastIn.x, c.lastIn.y), kBlackPx);
    EXPECT_EQ(s.At(c.firstOut.x, c.firstOut.y), kWhitePx);
    POINT pos;
    GetCurrentPositionEx(s.dc, &pos);
    // The current position still moves to the end point, although its pixel was not drawn.
    EXPECT_EQ(pos, c.to);
  }
}

TEST(Shapes, FarAwayCoordinatesDrawOnlyTheVisiblePart) {
  // A steep line from far above to far below: only the visible rows are
  // stepped, and they are the pixels the whole line would have.
  for (const POINT end : {POINT{19, 50}, POINT{-7, 45}, POINT{3, 90}}) {
    // The same line is drawn twice: once on a surface that shows only rows 0 to 9, once on a tall
    // one that shows it from its start. Clipping must not change the rounding of the slope, so the
    // shared rows have to agree.
    SurfaceDC part(20, 10), whole(20, 100);
    MoveToEx(part.dc, 10, -40, nullptr);
    LineTo(part.dc, end.x, end.y);
    // Logical row 0 lands on device row 45 here, so the start at -40 falls on row 5 and row y of
    // the small surface is compared with row y + 45.
    SetViewportOrgEx(whole.dc, 0, 45, nullptr);  // the whole line is inside
    MoveToEx(whole.dc, 10, -40, nullptr);
    LineTo(whole.dc, end.x, end.y);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) EXPECT_EQ(part.At(x, y), whole.At(x, y + 45)) << x << "," << y;
  }

  SurfaceDC s(20, 10);
  // The ends are 4,000,000,000 apart, more than a signed 32-bit value holds, so the line's
  // arithmetic needs a wider type. The line is nearly flat and sets one pixel in each of the 20
  // columns.
  MoveToEx(s.dc, -2000000000, 5, nullptr);
  LineTo(s.dc, 2000000000, 6);
  EXPECT_EQ(s.CountOf(kBlackPx), 20);
  Ellipse(s.dc, -1000000000, -1000000000, 1000000000, 1000000000);
  // The outline is far off the surface, and the white brush covers the line drawn before: 20 x 10
  // pixels.
  EXPECT_EQ(s.CountOf(kWhitePx), 200);  // the inside of a huge ellipse
  const POINT tri[] = {{0, -2000000000}, {10, 2000000000}, {-10, 2000000000}};
  SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
  Polygon(s.dc, tri, 3);
  // Row 5 is about halfway down the triangle, where it reaches some 5 columns to either side of x
  // = 0.
  EXPECT_EQ(s.At(0, 5), kBlackPx);
}

TEST(Shapes, RectangleOutlineFillAndNullPen) {
  SurfaceDC s(8, 6);
  Selected brush(s.dc, CreateSolidBrush(RGB(255, 0, 0)));
  Rectangle(s.dc, 1, 1, 6, 5);
  EXPECT_EQ(s.Picture(),
            "........\n"
            ".#####..\n"
            ".#ooo#..\n"
            ".#ooo#..\n"
            ".#####..\n"
            "........\n");
  EXPECT_EQ(s.At(2, 2), kRedPx);
  // The box covers columns 1 to 5 and rows 1 to 4; the outline takes one pixel on each side, which
  // leaves 3 x 2.
  EXPECT_EQ(s.CountOf(kRedPx), 6);

  // Without a pen the filled area loses its last column and row.
  SurfaceDC n(8, 6);
  Selected brush2(n.dc, CreateSolidBrush(RGB(255, 0, 0)));
  SelectObject(n.dc, GetStockObject(NULL_PEN));
  Rectangle(n.dc, 1, 1, 6, 5);
  // Columns 1 to 4 and rows 1 to 3 are filled, so (5,1), part of the outline above, stays white.
  EXPECT_EQ(n.CountOf(kRedPx), 4 * 3);
  EXPECT_EQ(n.At(5, 1), kWhitePx);
}

// The left edge is at column 4 and the pen is 3 wide. PS_SOLID centres on it and covers columns 3
// to 5, so the fill starts at 6; PS_INSIDEFRAME starts at the edge and covers 4 to 6, so the fill
// starts at 7.
TEST(Shapes, WidePensCentreOnTheOutlineOrStayInsideTheFrame) {
  struct Case {
    int style;
    int outerLeft, innerLeft;  // first black column, first column of the white fill
  };
  const Case cases[] = {{PS_SOLID, 3, 6}, {PS_INSIDEFRAME, 4, 7}};
  for (const Case& c : cases) {
    // The colour given here is neither black nor white, so a column the drawing did not touch
    // cannot pass for pen or fill.
    SurfaceDC s(20, 20, 0xFF123456u);
    Selected pen(s.dc, CreatePen(c.style, 3, RGB(0, 0, 0)));
    Rectangle(s.dc, 4, 4, 16, 16);
    EXPECT_NE(s.At(c.outerLeft - 1, 10), kBlackPx) << c.style;
    EXPECT_EQ(s.At(c.outerLeft, 10), kBlackPx) << c.style;
    EXPECT_EQ(s.At(c.innerLeft - 1, 10), kBlackPx) << c.style;
    EXPECT_EQ(s.At(c.innerLeft, 10), kWhitePx) << c.style;
  }
}

// Each mode combines pen and destination bit by bit in every colour channel, without regard to
// brightness.
TEST(Shapes, Rop2TableOnPen) {
  struct Case {
    int rop2;
    COLORREF pen, dst, expected;
  };
  // Channels are chosen to tell similar modes apart. R2_MASKPENNOT is pen AND NOT destination: FF
  // with 0F gives F0. R2_MERGEPENNOT is pen OR NOT destination: its red is 0F OR 00 = 0F and its
  // blue 00 OR FF = FF.
  const Case cases[] = {
      {R2_COPYPEN, RGB(0x12, 0x34, 0x56), RGB(0xFF, 0, 0), RGB(0x12, 0x34, 0x56)},
      {R2_XORPEN, RGB(0xF0, 0x0F, 0xFF), RGB(0xFF, 0xFF, 0x00), RGB(0x0F, 0xF0, 0xFF)},
      {R2_NOT, RGB(0, 0, 0), RGB(0x10, 0x20, 0x30), RGB(0xEF, 0xDF, 0xCF)},
      {R2_NOTXORPEN, RGB(0xF0, 0x0F, 0xFF), RGB(0xFF, 0xFF, 0x00), RGB(0xF0, 0x0F, 0x00)},
      {R2_MASKPEN, RGB(0xF0, 0x0F, 0xFF), RGB(0x3C, 0x3C, 0x3C), RGB(0x30, 0x0C, 0x3C)},
      {R2_MERGEPEN, RGB(0xF0, 0x00, 0x01), RGB(0x0F, 0x00, 0x02), RGB(0xFF, 0x00, 0x03)},
      {R2_NOTCOPYPEN, RGB(0x12, 0x34, 0x56), RGB(0, 0, 0), RGB(0xED, 0xCB, 0xA9)},
      {R2_BLACK, RGB(9, 9, 9), RGB(0x55, 0x55, 0x55), RGB(0, 0, 0)},
      {R2_WHITE, RGB(9, 9, 9), RGB(0x55, 0x55, 0x55), RGB(255, 255, 255)},
      {R2_NOP, RGB(9, 9, 9), RGB(0x55, 0x55, 0x55), RGB(0x55, 0x55, 0x55)},
      {R2_MASKPENNOT, RGB(0xFF, 0xFF, 0xFF), RGB(0x0F, 0x0F, 0x0F), RGB(0xF0, 0xF0, 0xF0)},
      {R2_MERGENOTPEN, RGB(0xFF, 0xFF, 0xFF), RGB(0x0F, 0x0F, 0x0F), RGB(0x0F, 0x0F, 0x0F)},
      {R2_NOTMERGEPEN, RGB(0xF0, 0x00, 0x00), RGB(0x0F, 0x00, 0x00), RGB(0x00, 0xFF, 0xFF)},
      {R2_MASKNOTPEN, RGB(0xF0, 0xF0, 0xF0), RGB(0xFF, 0x0F, 0x00), RGB(0x0F, 0x0F, 0x00)},
      {R2_NOTMASKPEN, RGB(0xFF, 0xFF, 0x00), RGB(0xFF, 0x00, 0x00), RGB(0x00, 0xFF, 0xFF)},
      {R2_MERGEPENNOT, RGB(0x0F, 0x00, 0x00), RGB(0xFF, 0xFF, 0x00), RGB(0x0F, 0x00, 0xFF)},
  };
  for (const Case& c : cases) {
    SurfaceDC s(4, 1);
    // The destination colour is laid down before the raster operation is set.
    SetPixel(s.dc, 0, 0, c.dst);
    Selected pen(s.dc, CreatePen(PS_SOLID, 1, c.pen));
    SetROP2(s.dc, c.rop2);
    MoveToEx(s.dc, 0, 0, nullptr);
    // The end point is left out, so this line is exactly the one pixel at column 0.
    LineTo(s.dc, 1, 0);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), c.expected) << "rop2 " << c.rop2;
  }
}

// XOR with the same value twice gives back the start: (d ^ p) ^ p = d. It works only if both
// passes touch the same pixels with the same colours, in the wide outline as well as in the
// hatched inside.
TEST(Shapes, XorRectangleTwiceRestoresEveryPixel) {
  SurfaceDC s(12, 12);
  Selected pen(s.dc, CreatePen(PS_SOLID, 3, RGB(0, 0, 255)));
  Selected brush(s.dc, CreateHatchBrush(HS_DIAGCROSS, RGB(255, 0, 0)));
  SetROP2(s.dc, R2_XORPEN);
  Ellipse(s.dc, 1, 1, 11, 11);
  // Without this check a first pass that drew nothing would also end in an unchanged surface.
  EXPECT_GT(s.CountNot(kWhitePx), 0);
  Ellipse(s.dc, 1, 1, 11, 11);
  EXPECT_EQ(s.CountNot(kWhitePx), 0);
}

TEST(Shapes, EllipseStaysInsideItsBoxAndIsSymmetric) {
  SurfaceDC s(12, 10);
  Ellipse(s.dc, 1, 1, 11, 9);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool inBox = x >= 1 && x < 11 && y >= 1 && y < 9;
      if (!inBox) {
        EXPECT_EQ(s.At(x, y), kWhitePx) << x << "," << y;
      }
      // The box covers columns 1 to 10 and rows 1 to 8, so column x pairs with 11 - x and row y
      // with 9 - y: 1 with 10, and 1 with 8.
      EXPECT_EQ(s.At(x, y), s.At(11 - x, y)) << x << "," << y;
      EXPECT_EQ(s.At(x, y), s.At(x, 9 - y)) << x << "," << y;
    }
  EXPECT_EQ(s.At(6, 1), kBlackPx);  // top of the outline
  EXPECT_EQ(s.At(1, 4), kBlackPx);  // left of the outline
  EXPECT_EQ(s.At(6, 4), kWhitePx);  // white brush inside
}

TEST(Shapes, PolygonFillModes) {
  // A five-pointed star: the centre is outside with ALTERNATE, inside with WINDING.
  const POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
  // The outline goes round the centre twice. ALTERNATE counts an even number as outside, WINDING
  // takes anything but zero as inside. The tip at (10,3) is circled once and is filled in both
  // modes.
  for (int mode : {ALTERNATE, WINDING}) {
    SurfaceDC s(21, 20);
    // With no outline, the black pixels can come only from the fill.
    SelectObject(s.dc, GetStockObject(NULL_PEN));
    SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
    SetPolyFillMode(s.dc, mode);
    Polygon(s.dc, star, 5);
    EXPECT_EQ(s.At(10, 11), mode == WINDING ? kBlackPx : kWhitePx);
    EXPECT_EQ(s.At(10, 3), kBlackPx);
  }
}

TEST(Shapes, CosmeticAlternatePenSetsEveryOtherPixel) {
  SurfaceDC s(10, 1);
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  Selected pen(s.dc, ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr));
  // The gaps leave the surface alone in this mode, so they show up as white in the picture.
  SetBkMode(s.dc, TRANSPARENT);
  MoveToEx(s.dc, 0, 0, nullptr);
  LineTo(s.dc, 10, 0);
  EXPECT_EQ(s.Picture(), "#.#.#.#.#.\n");
  // A pen from ExtCreatePen reports its own object type, not that of a plain pen.
  EXPECT_EQ(GetObjectType(pen.obj), static_cast<DWORD>(OBJ_EXTPEN));
}

// Columns 0 and 6 fall on dots and column 3 in the gap between them. OPAQUE paints the gap in the
// background colour, red here to differ from both pen and surface; TRANSPARENT leaves it. Column
// 12 is the end point and is left out in both modes.
TEST(Shapes, StyledPenGapsFollowBackgroundMode) {
  for (int mode : {OPAQUE, TRANSPARENT}) {
    SurfaceDC s(30, 1);
    Selected pen(s.dc, CreatePen(PS_DOT, 1, RGB(0, 0, 0)));
    SetBkColor(s.dc, RGB(255, 0, 0));
    SetBkMode(s.dc, mode);
    MoveToEx(s.dc, 0, 0, nullptr);
    LineTo(s.dc, 12, 0);
    EXPECT_EQ(s.At(0, 0), kBlackPx);
    EXPECT_EQ(s.At(3, 0), mode == OPAQUE ? kRedPx : kWhitePx);
    EXPECT_EQ(s.At(6, 0), kBlackPx);
    EXPECT_EQ(s.At(12, 0), kWhitePx);
  }
}

TEST(Shapes, PieAndChordRunCounterClockwiseFromRayToRay) {
  struct Case {
    // A pie is bounded by two rays from the centre, a chord by the straight line between the ends
    // of the arc. That is why the centre (10,10) separates the small chord from the large one.
    bool chord;
    // Only the direction from the centre counts: (21,10) points right and (10,0) up. Swapping the
    // two gives the other part of the ellipse.
    POINT start, end;
    POINT red, white;
  };
  const Case cases[] = {
      {false, {21, 10}, {10, 0}, {15, 5}, {5, 5}},    // quarter pie, upper right
      {false, {10, 0}, {21, 10}, {5, 15}, {15, 5}},   // three quarters: all but the upper right
      {true, {21, 10}, {10, 0}, {16, 4}, {10, 10}},   // small segment: not the centre
      {true, {10, 0}, {21, 10}, {10, 10}, {16, 4}},   // large segment: the centre
  };
  for (const Case& c : cases) {
    SurfaceDC s(21, 21);
    Selected brush(s.dc, CreateSolidBrush(RGB(255, 0, 0)));
    if (c.chord)
      Chord(s.dc, 0, 0, 21, 21, c.start.x, c.start.y, c.end.x, c.end.y);
    else
      Pie(s.dc, 0, 0, 21, 21, c.start.x, c.start.y, c.end.x, c.end.y);
    EXPECT_EQ(s.At(c.red.x, c.red.y), kRedPx) << c.chord << " " << c.start.x;
    EXPECT_EQ(s.At(c.white.x, c.white.y), kWhitePx) << c.chord << " " << c.start.x;
    EXPECT_EQ(s.At(20, 10), kBlackPx);  // the arc passes the x ray
  }
  // Clockwise arcs swap the rays.
  SurfaceDC cw(21, 21);
  Selected brush(cw.dc, CreateSolidBrush(RGB(255, 0, 0)));
  SetArcDirection(cw.dc, AD_CLOCKWISE);
  // These are the rays that gave three quarters counter-clockwise in the table; clockwise they
  // enclose just the upper right quarter.
  Pie(cw.dc, 0, 0, 21, 21, 10, 0, 21, 10);
  EXPECT_EQ(cw.At(15, 5), kRedPx);
  EXPECT_EQ(cw.At(5, 15), kWhitePx);
}

TEST(Shapes, FrameRectInvertRectAndFocusRect) {
  SurfaceDC s(6, 6);
  RECT r{1, 1, 5, 5};
  FrameRect(s.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The 4 x 4 box has 16 pixels, and the frame leaves the 2 x 2 middle untouched.
  EXPECT_EQ(s.CountOf(kBlackPx), 12);
  InvertRect(s.dc, &r);
  EXPECT_EQ(s.CountOf(kBlackPx), 4);  // the inside, inverted from white
  SurfaceDC f(6, 6);
  DrawFocusRect(f.dc, &r);
  EXPECT_EQ(f.CountOf(kBlackPx), 6);  // every other pixel of the frame
  // The focus rectangle is drawn by XOR, so drawing it again at the same place removes it.
  DrawFocusRect(f.dc, &r);
  EXPECT_EQ(f.CountOf(kBlackPx), 0);
}

TEST(Shapes, FillRectWithSystemColourIndexBrush) {
  SurfaceDC s(2, 2);
  RECT r{0, 0, 2, 2};
  // FillRect accepts a system colour index plus one in place of a brush handle; the one keeps
  // index 0 apart from a null handle. No brush is created, so there is none to delete.
  FillRect(s.dc, &r, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1)));
  EXPECT_EQ(GetPixel(s.dc, 1, 1), GetSysColor(COLOR_BTNFACE));
}

TEST(Shapes, HatchAndMonochromePatternBrushes) {
  SurfaceDC s(8, 8);
  SetBkMode(s.dc, TRANSPARENT);
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(255, 0, 0));
  RECT r{0, 0, 8, 8};
  FillRect(s.dc, &r, hatch);
  DeleteObject(hatch);
  // The row and the column share one pixel: 8 + 8 - 1 = 15, which leaves 64 - 15 = 49 white.
  EXPECT_EQ(s.CountOf(kRedPx), 15);  // one row and one column of eight
  EXPECT_EQ(s.CountOf(kWhitePx), 49);

  // A monochrome pattern: 0 bits take the text colour, 1 bits the background colour.
  const BYTE rows[4] = {0x40, 0, 0x80, 0};  // 01 / 10, rows padded to 16 bits
  HBITMAP mono = CreateBitmap(2, 2, 1, 1, rows);
  HBRUSH pattern = CreatePatternBrush(mono);
  // The pattern brush keeps its own copy of the bits, so the bitmap may go before the brush is
  // used.
  DeleteObject(mono);
  SurfaceDC p(4, 2);
  SetTextColor(p.dc, RGB(255, 0, 0));
  SetBkColor(p.dc, RGB(0, 0, 0));
  RECT pr{0, 0, 4, 2};
  FillRect(p.dc, &pr, pattern);
  // The two columns repeat across the surface. Row 0 reads 0 1 0 1, so red, black, red, black; row
  // 1 reads 1 0 1 0, which makes column 3 red.
  EXPECT_EQ(p.At(0, 0), kRedPx);
  EXPECT_EQ(p.At(1, 0), kBlackPx);
  EXPECT_EQ(p.At(0, 1), kBlackPx);
  EXPECT_EQ(p.At(3, 1), kRedPx);
  // The brush origin shifts the pattern.
  SetBrushOrgEx(p.dc, 1, 0, nullptr);
  FillRect(p.dc, &pr, pattern);
  // With the origin at 1, column 0 takes the pattern's second column, a 1 bit, and turns to the
  // background colour.
  EXPECT_EQ(p.At(0, 0), kBlackPx);
  DeleteObject(pattern);
}


// Runs of one colour are written several pixels a store: every length and
// start must still end exactly at the run.
TEST(Shapes, FillRunsStopAtTheirEnds) {
  // The furthest run ends at 3 + 40 = 43, so on a surface of 48 there are always columns behind it
  // where a store too wide would show.
  for (int start = 0; start < 4; ++start)
    for (int length = 1; length <= 40; ++length) {
      SurfaceDC s(48, 1);
      RECT r{start, 0, start + length, 1};
      FillRect(s.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      for (int x = 0; x < 48; ++x)
        ASSERT_EQ(s.At(x, 0), x >= start && x < start + length ? kBlackPx : kWhitePx)
            << "start " << start << ", length " << length << ", x " << x;
    }
}

// A rectangle is drawn from its box, other figures row by row: both must give
// the same pixels as a rounded rectangle without corners, under any pen and clip.
TEST(Shapes, RectangleMatchesTheRoundedRectangleWithoutCorners) {
  struct Case {
    int penStyle, penWidth;
    RECT box;
    RECT clip;  // empty: none
  };
  // Besides plain boxes there are reversed corners, a box of one pixel, a box two columns wide
  // with no inside, and a pen of 5 in a box of 6, where the borders meet and leave no fill. The
  // clips cut through the sides or the top edge.
  const Case cases[] = {
      {PS_SOLID, 1, {2, 2, 14, 10}, {}},         {PS_SOLID, 1, {14, 10, 2, 2}, {}},
      {PS_SOLID, 1, {3, 3, 4, 4}, {}},           {PS_SOLID, 1, {3, 3, 5, 9}, {}},
      {PS_SOLID, 1, {2, 2, 14, 10}, {0, 4, 16, 7}}, {PS_SOLID, 1, {2, 2, 14, 10}, {5, 0, 9, 3}},
      {PS_SOLID, 3, {2, 2, 14, 10}, {}},         {PS_SOLID, 4, {2, 2, 14, 10}, {0, 5, 16, 12}},
      {PS_INSIDEFRAME, 3, {2, 2, 14, 10}, {}},   {PS_INSIDEFRAME, 5, {2, 2, 8, 8}, {}},
      {PS_NULL, 1, {2, 2, 14, 10}, {}},          {PS_NULL, 1, {2, 2, 14, 10}, {0, 3, 16, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pen " << c.penStyle << "/" << c.penWidth << ", box " << c.box.left << ","
                                    << c.box.top << "," << c.box.right << "," << c.box.bottom << ", clip to row "
                                    << c.clip.top);
    auto draw = [&](bool rounded) {
      // The surface is on the heap so that it can be handed out of the lambda. The pointer is
      // moved out before the brush leaves its scope, so the context still exists at that moment.
      auto s = std::make_unique<SurfaceDC>(16, 12);
      SelectObject(s->dc, CreatePen(c.penStyle, c.penWidth, RGB(0, 0, 0)));
      Selected brush(s->dc, CreateSolidBrush(RGB(255, 0, 0)));
      // An empty clip in the table means no clipping; passing it on would shut out the whole
      // surface.
      if (c.clip.right > c.clip.left) IntersectClipRect(s->dc, c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
      if (rounded)
        RoundRect(s->dc, c.box.left, c.box.top, c.box.right, c.box.bottom, 0, 0);
      else
        Rectangle(s->dc, c.box.left, c.box.top, c.box.right, c.box.bottom);
      // Selecting the stock pen hands back the one created above, which can then be deleted
      // because no context holds it any more.
      DeleteObject(SelectObject(s->dc, GetStockObject(BLACK_PEN)));
      return s;
    };
    const auto plain = draw(false), rounded = draw(true);
    EXPECT_EQ(plain->Picture(), rounded->Picture());
    // Two blank surfaces would also match, so each case must leave a mark.
    EXPECT_GT(plain->CountNot(kWhitePx), 0);
  }
}

}  // namespace
