// Regions: construction, combination with the kinds the calls report,
// hit tests and painting.
#include <gtest/gtest.h>

#include "GdiTestSupport.h"

namespace {

TEST(Regions, CombineModesAndKinds) {
  struct Case {
    int mode;
    // The same kind is expected from CombineRgn and GetRgnBox. Only RGN_XOR is complex: it leaves
    // columns 0 to 4 and 10 to 14, two pieces inside one box.
    int kind;
    RECT box;
    // Right and bottom edges are outside a region, so several points sit right at an edge: for
    // RGN_OR the box ends at 15 and (15,5) is already out.
    POINT in, out;
  };
  // a = (0,0)-(10,10), b = (5,0)-(15,10)
  const Case cases[] = {
      {RGN_AND, SIMPLEREGION, {5, 0, 10, 10}, {7, 5}, {2, 5}},
      {RGN_OR, SIMPLEREGION, {0, 0, 15, 10}, {12, 5}, {15, 5}},
      {RGN_XOR, COMPLEXREGION, {0, 0, 15, 10}, {2, 5}, {7, 5}},
      {RGN_DIFF, SIMPLEREGION, {0, 0, 5, 10}, {4, 5}, {5, 5}},
      {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {9, 9}, {10, 9}},
  };
  for (const Case& c : cases) {
    // CombineRgn writes into a region that already exists, so d is created empty first. New
    // regions for each row keep one mode's result out of the next.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 0, 15, 10), d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind) << c.mode;
    RECT box;
    EXPECT_EQ(GetRgnBox(d, &box), c.kind);
    EXPECT_EQ(box, c.box) << c.mode;
    EXPECT_TRUE(PtInRegion(d, c.in.x, c.in.y)) << c.mode;
    EXPECT_FALSE(PtInRegion(d, c.out.x, c.out.y)) << c.mode;
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
  }
  HRGN e1 = CreateRectRgn(0, 0, 5, 5), e2 = CreateRectRgn(6, 6, 9, 9), d = CreateRectRgn(0, 0, 0, 0);
  // The first square ends at 5 and the second starts at 6, so they share nothing.
  EXPECT_EQ(CombineRgn(d, e1, e2, RGN_AND), NULLREGION);
  // Only RGN_COPY does without a second source; the other modes report an error.
  EXPECT_EQ(CombineRgn(d, e1, nullptr, RGN_OR), ERROR);
  DeleteObject(e1);
  DeleteObject(e2);
  DeleteObject(d);
}

TEST(Regions, SinglePixelCornersCombineIntoOne) {
  // The empty region is the neutral start for RGN_OR. In the loop r is both source and
  // destination, which CombineRgn allows.
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    HRGN px = CreateRectRgn(i, 0, i + 1, 1);
    CombineRgn(r, r, px, RGN_OR);
    DeleteObject(px);
  }
  HRGN expected = CreateRectRgn(0, 0, 3, 1);
  EXPECT_TRUE(EqualRgn(r, expected));
  // Equal coverage is not enough: the three touching pixels must also be stored as one rectangle.
  EXPECT_EQ(GetRegionRects(r, nullptr, 0), 1);
  OffsetRgn(r, 2, 3);
  RECT box;
  GetRgnBox(r, &box);
  EXPECT_EQ(box, (RECT{2, 3, 5, 4}));
  // The region now covers columns 2 to 4 of row 3. This probe shares pixel (4,3) with it; the next
  // one starts at column 5, the excluded right edge.
  RECT probe{4, 3, 9, 9};
  EXPECT_TRUE(RectInRegion(r, &probe));
  RECT miss{5, 3, 9, 9};
  EXPECT_FALSE(RectInRegion(r, &miss));
  DeleteObject(expected);
  DeleteObject(r);
}

TEST(Regions, ShapesStayInTheirBox) {
  HRGN e = CreateEllipticRgn(0, 0, 10, 6);
  RECT box;
  EXPECT_EQ(GetRgnBox(e, &box), COMPLEXREGION);
  EXPECT_EQ(box, (RECT{0, 0, 10, 6}));
  EXPECT_TRUE(PtInRegion(e, 5, 3));
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  DeleteObject(e);

  HRGN rr = CreateRoundRectRgn(0, 0, 10, 10, 4, 4);
  // The rounding cuts off the corner pixel, but the middle of each side still reaches the box.
  EXPECT_FALSE(PtInRegion(rr, 0, 0));
  EXPECT_TRUE(PtInRegion(rr, 0, 5));
  EXPECT_TRUE(PtInRegion(rr, 5, 0));
  DeleteObject(rr);

  const POINT tri[] = {{0, 0}, {10, 0}, {0, 10}};
  HRGN p = CreatePolygonRgn(tri, 3, ALTERNATE);
  // The slanted side is x + y = 10, so (1,1) lies inside and (8,8) well beyond it.
  EXPECT_TRUE(PtInRegion(p, 1, 1));
  EXPECT_FALSE(PtInRegion(p, 8, 8));
  GetRgnBox(p, &box);
  EXPECT_EQ(box.left, 0);
  EXPECT_LE(box.right, 10);
  DeleteObject(p);
}

TEST(Regions, FillAndFrameInLogicalCoordinates) {
  SurfaceDC s(10, 10);
  // Region coordinates are logical for the painting calls, so (0,0)-(4,4) lands on device pixels 2
  // to 5 both ways.
  SetViewportOrgEx(s.dc, 2, 2, nullptr);
  HRGN r = CreateRectRgn(0, 0, 4, 4);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRgn(s.dc, r, red);
  EXPECT_EQ(s.CountOf(kRedPx), 16);
  EXPECT_EQ(s.At(2, 2), kRedPx);
  FrameRgn(s.dc, r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
  // A frame one pixel thick takes 16 - 4 = 12 pixels and leaves the 2 x 2 middle red.
  EXPECT_EQ(s.CountOf(kBlackPx), 12);
  EXPECT_EQ(s.CountOf(kRedPx), 4);
  InvertRgn(s.dc, r);
  // The 12 black pixels turn white and the 4 red ones turn cyan, so white is the 84 pixels outside
  // plus 12.
  EXPECT_EQ(s.CountOf(kWhitePx), 100 - 16 + 12);
  DeleteObject(red);
  DeleteObject(r);
}

TEST(Regions, ClipRegionLimitsDrawing) {
  SurfaceDC s(10, 10);
  HRGN a = CreateRectRgn(0, 0, 3, 3), b = CreateRectRgn(6, 6, 9, 9);
  CombineRgn(a, a, b, RGN_OR);
  EXPECT_EQ(SelectClipRgn(s.dc, a), COMPLEXREGION);
  DeleteObject(a);  // the context keeps its own copy
  DeleteObject(b);
  RECT all{0, 0, 10, 10};
  FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Two separate squares of 3 x 3; the gap between them stays unpainted.
  EXPECT_EQ(s.CountOf(kBlackPx), 18);
  EXPECT_TRUE(PtVisible(s.dc, 7, 7));
  EXPECT_FALSE(PtVisible(s.dc, 4, 4));
  RECT r{3, 3, 6, 6};
  EXPECT_FALSE(RectVisible(s.dc, &r));
  // The pixel exists on the surface but lies outside the clip, and GetPixel reports that as
  // invalid.
  EXPECT_EQ(GetPixel(s.dc, 4, 4), CLR_INVALID);
  // The platform's order: a window origin moves logical coordinates, not the clip.
  SetWindowOrgEx(s.dc, 1, 1, nullptr);
  RECT box;
  GetClipBox(s.dc, &box);
  // The clip still covers device 0 to 9; with the window origin at 1 the same pixels read as 1 to
  // 10.
  EXPECT_EQ(box, (RECT{1, 1, 10, 10}));
  OffsetClipRgn(s.dc, 1, 0);
  GetClipBox(s.dc, &box);
  EXPECT_EQ(box, (RECT{2, 1, 11, 10}));
}

TEST(Regions, ExtSelectClipRgnModes) {
  SurfaceDC s(10, 10);
  IntersectClipRect(s.dc, 0, 0, 5, 5);
  HRGN r = CreateRectRgn(3, 3, 8, 8);
  // The squares 0 to 5 and 3 to 8 overlap only in part, so their union is no rectangle. Taking r
  // away again leaves an L without the shared corner: (4,4) goes, (1,1) stays.
  EXPECT_EQ(ExtSelectClipRgn(s.dc, r, RGN_OR), COMPLEXREGION);
  EXPECT_TRUE(PtVisible(s.dc, 7, 7));
  EXPECT_EQ(ExtSelectClipRgn(s.dc, r, RGN_DIFF), COMPLEXREGION);
  EXPECT_FALSE(PtVisible(s.dc, 4, 4));
  EXPECT_TRUE(PtVisible(s.dc, 1, 1));
  EXPECT_EQ(ExtSelectClipRgn(s.dc, nullptr, RGN_AND), ERROR);
  DeleteObject(r);
}

TEST(Paths, StrokeFillWidenAndClip) {
  SurfaceDC s(12, 12);
  BeginPath(s.dc);
  MoveToEx(s.dc, 1, 1, nullptr);
  LineTo(s.dc, 9, 1);
  LineTo(s.dc, 9, 9);
  LineTo(s.dc, 1, 9);
  CloseFigure(s.dc);
  EndPath(s.dc);
  // Between BeginPath and EndPath the calls are recorded and draw nothing.
  EXPECT_EQ(s.CountNot(kWhitePx), 0);
  SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
  EXPECT_TRUE(FillPath(s.dc));
  // The path runs from 1 to 9 with the far edges left out, so 8 x 8 pixels are filled.
  EXPECT_EQ(s.CountOf(kBlackPx), 64);
  EXPECT_FALSE(FillPath(s.dc));  // the path is used up

  SurfaceDC w(12, 12);
  Selected pen(w.dc, CreatePen(PS_SOLID, 3, RGB(0, 0, 0)));
  BeginPath(w.dc);
  MoveToEx(w.dc, 2, 6, nullptr);
  LineTo(w.dc, 10, 6);
  EndPath(w.dc);
  // Replaces the line by the outline the selected pen would draw. Three pixels wide around y = 6,
  // it takes in rows 5 and 7 but not 9.
  EXPECT_TRUE(WidenPath(w.dc));
  HRGN hit = PathToRegion(w.dc);
  ASSERT_NE(hit, nullptr);
  EXPECT_TRUE(PtInRegion(hit, 6, 5));
  EXPECT_TRUE(PtInRegion(hit, 6, 7));
  EXPECT_FALSE(PtInRegion(hit, 6, 9));
  DeleteObject(hit);

  SurfaceDC pie(22, 22);
  BeginPath(pie.dc);
  // The first ray points right and the second up; counter-clockwise between them lies the upper
  // right quarter.
  Pie(pie.dc, 0, 0, 21, 21, 21, 10, 10, 0);
  EndPath(pie.dc);
  HRGN quarter = PathToRegion(pie.dc);
  ASSERT_NE(quarter, nullptr);
  EXPECT_TRUE(PtInRegion(quarter, 15, 5));
  EXPECT_FALSE(PtInRegion(quarter, 5, 15));
  DeleteObject(quarter);
  EXPECT_EQ(pie.CountNot(kWhitePx), 0);

  SurfaceDC c(12, 12);
  BeginPath(c.dc);
  Rectangle(c.dc, 2, 2, 6, 6);
  EndPath(c.dc);
  EXPECT_TRUE(SelectClipPath(c.dc, RGN_COPY));
  RECT all{0, 0, 12, 12};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The rectangle in the path becomes the clip, 4 x 4 pixels, and cuts down the fill of the whole
  // surface.
  EXPECT_EQ(c.CountOf(kBlackPx), 16);
}

}  // namespace
