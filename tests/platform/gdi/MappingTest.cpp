// The anisotropic mapping mode: window and viewport extents, and drawing with
// the x axis turned round (right-to-left layouts) compared pixel by pixel
// with the same drawing made left to right and flipped.
#include <gtest/gtest.h>

#include <algorithm>

#include "GdiTestSupport.h"

namespace {

constexpr int kW = 24, kH = 12;

// Turns the x axis round over the whole surface, as a right-to-left control does.
void Mirror(HDC dc) {
  ASSERT_EQ(SetMapMode(dc, MM_ANISOTROPIC), MM_TEXT);
  ASSERT_TRUE(SetWindowOrgEx(dc, kW, 0, nullptr));
  ASSERT_TRUE(SetWindowExtEx(dc, -kW, kH, nullptr));
  ASSERT_TRUE(SetViewportExtEx(dc, kW, kH, nullptr));
}

bool IsFlipped(const SurfaceDC& a, const SurfaceDC& b) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (a.At(x, y) != b.At(kW - 1 - x, y)) {
        ADD_FAILURE() << "pixel " << x << "," << y << "\n" << a.Picture() << "\n" << b.Picture();
        return false;
      }
  return true;
}

struct DrawCase {
  const char* name;
  void (*draw)(HDC dc);
};

const DrawCase kDrawCases[] = {
    {"FillRect",
     [](HDC dc) {
       HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
       RECT rc{2, 1, 7, 4};
       FillRect(dc, &rc, red);
       DeleteObject(red);
     }},
    {"Rectangle outline and fill",
     [](HDC dc) {
       Selected brush(dc, CreateSolidBrush(RGB(255, 0, 0)));
       Rectangle(dc, 9, 2, 15, 8);
     }},
    {"PatBlt",
     [](HDC dc) { PatBlt(dc, 1, 5, 4, 6, BLACKNESS); }},
    {"FillRgn",
     [](HDC dc) {
       HRGN rgn = CreateRectRgn(3, 3, 6, 10);
       HRGN second = CreateRectRgn(16, 1, 20, 4);
       CombineRgn(rgn, rgn, second, RGN_OR);
       FillRgn(dc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
       DeleteObject(second);
       DeleteObject(rgn);
     }},
    {"clip rectangle",
     [](HDC dc) {
       IntersectClipRect(dc, 4, 0, 10, kH);
       RECT rc{0, 2, kW, 6};
       FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
     }},
    {"BitBlt of an asymmetric bitmap",
     [](HDC dc) {
       HDC mem = CreateCompatibleDC(dc);
       HBITMAP bmp = CreateCompatibleBitmap(dc, 5, 3);
       HGDIOBJ old = SelectObject(mem, bmp);
       PatBlt(mem, 0, 0, 5, 3, WHITENESS);
       PatBlt(mem, 0, 0, 2, 3, BLACKNESS);
       SetPixel(mem, 4, 1, RGB(255, 0, 0));
       BitBlt(dc, 12, 6, 5, 3, mem, 0, 0, SRCCOPY);
       SelectObject(mem, old);
       DeleteObject(bmp);
       DeleteDC(mem);
     }},
};

TEST(Mapping, MirroredDrawingIsTheFlippedPicture) {
  for (const DrawCase& c : kDrawCases) {
    SCOPED_TRACE(c.name);
    SurfaceDC plain(kW, kH), mirrored(kW, kH);
    c.draw(plain.dc);
    Mirror(mirrored.dc);
    c.draw(mirrored.dc);
    EXPECT_GT(plain.CountNot(kWhitePx), 0);
    EXPECT_TRUE(IsFlipped(plain, mirrored));
  }
}

TEST(Mapping, PointsAndLinesMapThroughTheExtents) {
  SurfaceDC s(kW, kH);
  Mirror(s.dc);
  POINT pts[] = {{0, 0}, {5, 3}, {kW, kH}};
  ASSERT_TRUE(LPtoDP(s.dc, pts, 3));
  EXPECT_EQ(pts[0].x, kW);
  EXPECT_EQ(pts[1].x, kW - 5);
  EXPECT_EQ(pts[1].y, 3);
  EXPECT_EQ(pts[2].x, 0);
  ASSERT_TRUE(DPtoLP(s.dc, pts, 3));
  EXPECT_EQ(pts[1].x, 5);
  EXPECT_EQ(pts[2].x, kW);

  // A line at logical x lies on device column kW - x (points map, pixels do not flip).
  MoveToEx(s.dc, 5, 0, nullptr);
  LineTo(s.dc, 5, kH);
  for (int y = 0; y < kH; ++y) EXPECT_EQ(s.At(kW - 5, y), kBlackPx) << y;
  EXPECT_EQ(s.CountOf(kBlackPx), kH);

  RECT box;
  GetClipBox(s.dc, &box);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, kW);

  // Scaling: two logical units per pixel.
  SurfaceDC scaled(kW, kH);
  SetMapMode(scaled.dc, MM_ANISOTROPIC);
  SetWindowExtEx(scaled.dc, 2, 2, nullptr);
  SetViewportExtEx(scaled.dc, 1, 1, nullptr);
  RECT rc{4, 4, 10, 8};
  FillRect(scaled.dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(scaled.CountOf(kBlackPx), 3 * 2);
  EXPECT_EQ(scaled.At(2, 2), kBlackPx);
  EXPECT_EQ(scaled.At(4, 3), kBlackPx);
}

TEST(Mapping, ExtentsOnlyInTheAnisotropicMode) {
  SurfaceDC s(kW, kH);
  SIZE ext{};
  // In MM_TEXT the extents are ignored (a success) and stay 1:1.
  EXPECT_TRUE(SetWindowExtEx(s.dc, -kW, kH, nullptr));
  ASSERT_TRUE(GetWindowExtEx(s.dc, &ext));
  EXPECT_EQ(ext.cx, 1);
  EXPECT_EQ(ext.cy, 1);

  Mirror(s.dc);
  EXPECT_FALSE(SetViewportExtEx(s.dc, 0, kH, nullptr));
  SIZE old{};
  EXPECT_TRUE(SetViewportExtEx(s.dc, kW, kH, &old));
  EXPECT_EQ(old.cx, kW);
  ASSERT_TRUE(GetWindowExtEx(s.dc, &ext));
  EXPECT_EQ(ext.cx, -kW);

  // The extents are part of the saved state.
  const int saved = SaveDC(s.dc);
  EXPECT_EQ(SetMapMode(s.dc, MM_TEXT), MM_ANISOTROPIC);
  ASSERT_TRUE(GetWindowExtEx(s.dc, &ext));
  EXPECT_EQ(ext.cx, 1);
  RestoreDC(s.dc, saved);
  EXPECT_EQ(GetMapMode(s.dc), MM_ANISOTROPIC);
  ASSERT_TRUE(GetWindowExtEx(s.dc, &ext));
  EXPECT_EQ(ext.cx, -kW);
}

// Text keeps reading left to right and stays inside the mirrored box of its
// logical place: drawn from x on, it ends at the device point of x.
TEST(Mapping, MirroredTextStaysInItsMirroredBox) {
  SurfaceDC plain(kW * 3, kH * 2), mirrored(kW * 3, kH * 2);
  const int w = kW * 3;
  SetMapMode(mirrored.dc, MM_ANISOTROPIC);
  SetWindowOrgEx(mirrored.dc, w, 0, nullptr);
  SetWindowExtEx(mirrored.dc, -w, kH * 2, nullptr);
  SetViewportExtEx(mirrored.dc, w, kH * 2, nullptr);
  for (HDC dc : {plain.dc, mirrored.dc}) TextOutW(dc, 4, 2, u"Wl", 2);
  int plainLeft = w, plainRight = -1, mirLeft = w, mirRight = -1;
  for (int y = 0; y < kH * 2; ++y)
    for (int x = 0; x < w; ++x) {
      if (plain.At(x, y) != kWhitePx) plainLeft = std::min(plainLeft, x), plainRight = std::max(plainRight, x);
      if (mirrored.At(x, y) != kWhitePx) mirLeft = std::min(mirLeft, x), mirRight = std::max(mirRight, x);
    }
  ASSERT_GE(plainRight, 0);
  // Same glyphs, not mirrored: the ink has the same width and shape.
  EXPECT_EQ(mirRight - mirLeft, plainRight - plainLeft);
  for (int y = 0; y < kH * 2; ++y)
    for (int x = 0; x <= plainRight - plainLeft; ++x)
      EXPECT_EQ(plain.At(plainLeft + x, y), mirrored.At(mirLeft + x, y)) << x << "," << y;
  // The text box [4, 4 + width) is mirrored as a whole.
  SIZE size{};
  GetTextExtentPoint32W(plain.dc, u"Wl", 2, &size);
  EXPECT_EQ(mirLeft - (w - 4 - size.cx), plainLeft - 4);

  // Text laid out in a rectangle stays inside the mirrored rectangle, clipped there.
  SurfaceDC boxed(w, kH * 2);
  SetMapMode(boxed.dc, MM_ANISOTROPIC);
  SetWindowOrgEx(boxed.dc, w, 0, nullptr);
  SetWindowExtEx(boxed.dc, -w, kH * 2, nullptr);
  SetViewportExtEx(boxed.dc, w, kH * 2, nullptr);
  RECT rc{10, 0, 30, kH * 2};
  DrawTextW(boxed.dc, u"WWWWWWWW", -1, &rc, DT_LEFT | DT_SINGLELINE);
  int inkLeft = w, inkRight = -1;
  for (int y = 0; y < kH * 2; ++y)
    for (int x = 0; x < w; ++x)
      if (boxed.At(x, y) != kWhitePx) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
  ASSERT_GE(inkRight, 0);
  EXPECT_GE(inkLeft, w - 30);
  EXPECT_LT(inkRight, w - 10);
}

}  // namespace
