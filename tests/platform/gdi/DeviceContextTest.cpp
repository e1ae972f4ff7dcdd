// Device contexts over surfaces: state, save stack, origins, clipping and the
// base clip a window's visible region sets.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "GdiTestSupport.h"
#include "platform/gdi/SurfaceClip.h"

namespace {

TEST(DeviceContext, FillRectHonoursOriginAndExclusiveEdges) {
  SurfaceDC s;
  SetViewportOrgEx(s.dc, 5, 2, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT rc{0, 0, 3, 2};
  FillRect(s.dc, &rc, red);
  EXPECT_EQ(s.At(5, 2), kRedPx);
  EXPECT_EQ(s.At(7, 3), kRedPx);
  EXPECT_EQ(s.At(8, 3), kWhitePx);
  EXPECT_EQ(s.At(7, 4), kWhitePx);
  EXPECT_EQ(s.CountOf(kRedPx), 6);
  DeleteObject(red);
}

TEST(DeviceContext, SelectClipRgnNullCannotWidenBaseClip) {
  SurfaceDC s;
  HRGN base = CreateRectRgn(0, 0, 4, 4);
  ASSERT_TRUE(SetDCBaseClip(s.dc, base));
  DeleteObject(base);
  HRGN wide = CreateRectRgn(0, 0, 20, 10);
  SelectClipRgn(s.dc, wide);
  DeleteObject(wide);
  SelectClipRgn(s.dc, nullptr);
  RECT all{0, 0, 20, 10};
  FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(s.CountOf(0xFF000000u), 16);
  RECT box;
  EXPECT_EQ(GetClipBox(s.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{0, 0, 4, 4}));
}

TEST(DeviceContext, SurfaceResizedUnderItsContextIsClippedAnew) {
  SurfaceDC s;
  RECT all{0, 0, 20, 10};
  FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  s.surface.Resize(5, 3, kWhitePx);
  FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(s.CountOf(kBlackPx), 15);
  s.surface.Resize(30, 12, kWhitePx);
  RECT box;
  GetClipBox(s.dc, &box);
  EXPECT_EQ(box, (RECT{0, 0, 30, 12}));
}

TEST(DeviceContext, ClipCallsCombineInDeviceAndLogicalCoordinates) {
  SurfaceDC s;
  SetWindowOrgEx(s.dc, -2, 0, nullptr);  // logical 0 is device 2
  IntersectClipRect(s.dc, 0, 0, 6, 6);    // device 2..8
  ExcludeClipRect(s.dc, 2, 2, 4, 4);      // device 4..6
  RECT box;
  EXPECT_EQ(GetClipBox(s.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box, (RECT{0, 0, 6, 6}));
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(s.dc, rgn), 1);
  EXPECT_TRUE(PtInRegion(rgn, 2, 0));
  EXPECT_FALSE(PtInRegion(rgn, 4, 2));
  SelectClipRgn(s.dc, nullptr);
  EXPECT_EQ(GetClipRgn(s.dc, rgn), 0);
  DeleteObject(rgn);
}

TEST(DeviceContext, SaveAndRestoreIncludingRelativeLevels) {
  SurfaceDC s;
  SetTextColor(s.dc, RGB(1, 2, 3));
  const int first = SaveDC(s.dc);
  SetTextColor(s.dc, RGB(4, 5, 6));
  IntersectClipRect(s.dc, 0, 0, 1, 1);
  SaveDC(s.dc);
  SetTextColor(s.dc, RGB(7, 8, 9));
  EXPECT_TRUE(RestoreDC(s.dc, -1));
  EXPECT_EQ(GetTextColor(s.dc), RGB(4, 5, 6));
  EXPECT_TRUE(RestoreDC(s.dc, first));
  EXPECT_EQ(GetTextColor(s.dc), RGB(1, 2, 3));
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(s.dc, rgn), 0);
  DeleteObject(rgn);
  EXPECT_FALSE(RestoreDC(s.dc, 1));
  EXPECT_FALSE(RestoreDC(s.dc, -1));
}

// A clip of many rectangles (a window's visible part with its children's
// holes) narrowed to rectangles, once the context has drawn with it and
// once before: both draw the same pixels and report the same kind, also
// where the cut leaves rows of the same columns that make one rectangle.
TEST(DeviceContext, NarrowingAClipOfManyRectanglesAsItsRegionWould) {
  // 20 x 10 less three holes: x 2..5 and 8..12 in rows 2..4, x 2..5 in rows 6..8.
  const std::vector<RECT> visible{{0, 0, 20, 2}, {0, 2, 2, 4},  {5, 2, 8, 4}, {12, 2, 20, 4},
                                  {0, 4, 20, 6}, {0, 6, 2, 8},  {5, 6, 20, 8}, {0, 8, 20, 10}};
  struct TCase {
    const char* what;
    std::vector<RECT> narrow;
    int kind;
    int pixels;
  };
  const TCase cases[] = {
      {"a column left of the holes becomes one rectangle", {{0, 0, 2, 10}}, SIMPLEREGION, 20},
      {"a column right of them too", {{13, 1, 18, 9}}, SIMPLEREGION, 40},
      {"a column through the holes", {{3, 0, 7, 10}}, COMPLEXREGION, 32},
      {"rows that meet alike after the cut join", {{6, 3, 9, 7}}, COMPLEXREGION, 11},
      {"inside a hole", {{2, 2, 5, 4}}, NULLREGION, 0},
      {"beyond the surface", {{-5, -5, 30, 30}}, COMPLEXREGION, 200 - 20},
      {"narrowed twice", {{0, 0, 10, 10}, {4, 1, 20, 5}}, COMPLEXREGION, 18},
      {"narrowed to nothing, then again", {{0, 0, 0, 10}, {0, 0, 5, 5}}, NULLREGION, 0},
  };
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT all{0, 0, 20, 10};
  for (const TCase& c : cases) {
    std::string pictures[2];
    for (const bool drawnBefore : {false, true}) {
      SurfaceDC s;
      ASSERT_TRUE(SetDCBaseClipRects(s.dc, visible.data(), static_cast<int>(visible.size())));
      RECT box;
      if (drawnBefore) GetClipBox(s.dc, &box);  // the clip is made for drawing
      int kind = ERROR;
      for (const RECT& n : c.narrow) kind = IntersectClipRect(s.dc, n.left, n.top, n.right, n.bottom);
      EXPECT_EQ(kind, c.kind) << c.what << (drawnBefore ? ", drawn before" : "");
      EXPECT_EQ(GetClipBox(s.dc, &box), c.kind) << c.what;
      FillRect(s.dc, &all, black);
      EXPECT_EQ(s.CountOf(kBlackPx), c.pixels) << c.what << (drawnBefore ? ", drawn before" : "");
      pictures[drawnBefore] = s.Picture();
    }
    EXPECT_EQ(pictures[0], pictures[1]) << c.what;
  }
}

// Rectangles taken out of the clip in one step leave the clip that as many
// ExcludeClipRect calls would, in logical units, overlapping or empty.
TEST(DeviceContext, ExcludingAListOfRectanglesAsOneByOne) {
  const std::vector<RECT> cases[] = {
      {{1, 1, 4, 3}},
      {{1, 1, 4, 3}, {3, 2, 8, 6}, {10, 0, 12, 9}},
      {{0, 0, 20, 10}, {2, 2, 3, 3}},
      {{5, 5, 5, 9}, {6, 1, 2, 4}},
  };
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT all{-10, -10, 30, 30};
  for (const std::vector<RECT>& rects : cases) {
    std::string pictures[2];
    int kinds[2] = {};
    for (const bool oneStep : {false, true}) {
      SurfaceDC s;
      SetViewportOrgEx(s.dc, 2, 1, nullptr);
      IntersectClipRect(s.dc, 0, 0, 15, 8);
      if (oneStep) {
        EXPECT_TRUE(ExcludeClipRectList(s.dc, rects.data(), static_cast<int>(rects.size())));
      } else {
        for (const RECT& r : rects) ExcludeClipRect(s.dc, r.left, r.top, r.right, r.bottom);
      }
      RECT box;
      kinds[oneStep] = GetClipBox(s.dc, &box);
      FillRect(s.dc, &all, black);
      pictures[oneStep] = s.Picture();
    }
    EXPECT_EQ(kinds[1], kinds[0]) << rects.size() << " rectangles";
    EXPECT_EQ(pictures[1], pictures[0]) << rects.size() << " rectangles";
  }
  SurfaceDC s;
  EXPECT_TRUE(ExcludeClipRectList(s.dc, nullptr, 0));
  EXPECT_FALSE(ExcludeClipRectList(s.dc, nullptr, 2));
  EXPECT_FALSE(ExcludeClipRectList(nullptr, cases[0].data(), 1));
}

// Restoring a state brings back the clip drawing used with it; a base clip
// set while the state was saved (a window's visible part changed) holds for
// the restored state too, and a surface resized meanwhile clips anew.
TEST(DeviceContext, RestoredStatesDrawWithTheirClip) {
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RECT all{0, 0, 20, 10};
  {
    SurfaceDC s;
    IntersectClipRect(s.dc, 0, 0, 10, 10);
    FillRect(s.dc, &all, black);  // the clip is made for this state
    SaveDC(s.dc);
    IntersectClipRect(s.dc, 0, 0, 2, 2);
    FillRect(s.dc, &all, black);
    RestoreDC(s.dc, -1);
    s.surface.Resize(20, 10, kWhitePx);
    FillRect(s.dc, &all, black);
    EXPECT_EQ(s.CountOf(kBlackPx), 100) << "the clip of the restored state";
  }
  {
    SurfaceDC s;
    FillRect(s.dc, &all, black);
    const int level = SaveDC(s.dc);
    HRGN base = CreateRectRgn(0, 0, 3, 3);
    ASSERT_TRUE(SetDCBaseClip(s.dc, base));
    DeleteObject(base);
    IntersectClipRect(s.dc, 0, 0, 2, 2);
    FillRect(s.dc, &all, black);
    RestoreDC(s.dc, level);
    s.surface.Resize(20, 10, kWhitePx);
    FillRect(s.dc, &all, black);
    EXPECT_EQ(s.CountOf(kBlackPx), 9) << "the base clip set after the save";
  }
  {
    SurfaceDC s;
    FillRect(s.dc, &all, black);
    SaveDC(s.dc);
    s.surface.Resize(4, 3, kWhitePx);
    RestoreDC(s.dc, -1);
    FillRect(s.dc, &all, black);
    EXPECT_EQ(s.CountOf(kBlackPx), 12) << "the surface resized after the save";
  }
}

TEST(DeviceContext, SelectObjectReturnsPreviousAndStockDefaults) {
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), static_cast<HGDIOBJ>(pen));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  LOGPEN lp;
  EXPECT_EQ(GetObject(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  // Deleting a selected pen keeps it usable by the context until deselected.
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(GetObjectType(pen), 0u);
  EXPECT_TRUE(LineTo(dc, 1, 0));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(dc)));
  DeleteDC(dc);
  EXPECT_FALSE(DeleteDC(dc));
}

// Contexts ended are made again from what they left: a new one starts from
// the defaults however the one before was left (objects selected, a clip,
// saved states, origins, an open path), and an object deleted while selected
// is freed when its context ends.
TEST(DeviceContext, ANewContextStartsFromTheDefaultsWhateverTheLastOneLeft) {
  TSurface surface(20, 10, kWhitePx);
  for (int round = 0; round < 3; ++round) {
    HDC used = round == 1 ? CreateCompatibleDC(nullptr) : CreateSurfaceDC(&surface);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
    SelectObject(used, red);
    SelectObject(used, pen);
    SelectObject(used, GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(used, RGB(9, 9, 9));
    SetBkMode(used, TRANSPARENT);
    SetROP2(used, R2_XORPEN);
    SetViewportOrgEx(used, 3, 4, nullptr);
    SetWindowOrgEx(used, 1, 1, nullptr);
    MoveToEx(used, 5, 5, nullptr);
    SaveDC(used);
    IntersectClipRect(used, 0, 0, 2, 2);
    SaveDC(used);
    BeginPath(used);
    ASSERT_TRUE(DeleteObject(red));
    ASSERT_TRUE(DeleteObject(pen));
    ASSERT_TRUE(DeleteDC(used));
    EXPECT_EQ(GetObjectType(red), 0u);

    for (int k = 0; k < 3; ++k) {
      SurfaceDC s;
      SCOPED_TRACE("round " + std::to_string(round) + ", context " + std::to_string(k));
      EXPECT_EQ(GetCurrentObject(s.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
      EXPECT_EQ(GetCurrentObject(s.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
      EXPECT_EQ(GetCurrentObject(s.dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
      EXPECT_EQ(GetTextColor(s.dc), RGB(0, 0, 0));
      EXPECT_EQ(GetBkMode(s.dc), OPAQUE);
      EXPECT_EQ(GetROP2(s.dc), R2_COPYPEN);
      POINT p{-1, -1};
      GetViewportOrgEx(s.dc, &p);
      EXPECT_EQ(p, (POINT{0, 0}));
      GetWindowOrgEx(s.dc, &p);
      EXPECT_EQ(p, (POINT{0, 0}));
      GetCurrentPositionEx(s.dc, &p);
      EXPECT_EQ(p, (POINT{0, 0}));
      RECT box{};
      EXPECT_EQ(GetClipBox(s.dc, &box), SIMPLEREGION);
      EXPECT_EQ(box, (RECT{0, 0, 20, 10}));
      EXPECT_FALSE(RestoreDC(s.dc, -1)) << "no saved state";
      EXPECT_FALSE(EndPath(s.dc)) << "no open path";
      RECT all{0, 0, 20, 10};
      FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      EXPECT_EQ(s.CountOf(kBlackPx), 200);
    }
  }
}

// A thread remembers the handles it found live; one that another thread ends
// is dead to it from then on, an object as well as a context, whether the
// ending thread had looked at it before or not.
TEST(DeviceContext, AHandleEndedOnOneThreadIsDeadOnAnother) {
  for (const bool endingThreadLooked : {false, true}) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HDC dc = CreateCompatibleDC(nullptr);
    std::promise<void> seen, ended;
    std::future<void> endedFuture = ended.get_future();
    DWORD typeBefore = 0, typeAfter = 0, dcTypeBefore = 0, dcTypeAfter = 0;
    std::thread other([&] {
      typeBefore = GetObjectType(pen);
      dcTypeBefore = GetObjectType(reinterpret_cast<HGDIOBJ>(dc));
      seen.set_value();
      endedFuture.wait();
      typeAfter = GetObjectType(pen);
      dcTypeAfter = GetObjectType(reinterpret_cast<HGDIOBJ>(dc));
    });
    seen.get_future().wait();
    if (endingThreadLooked) {
      EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
      EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(dc)), static_cast<DWORD>(OBJ_MEMDC));
    }
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteDC(dc));
    ended.set_value();
    other.join();
    EXPECT_EQ(typeBefore, static_cast<DWORD>(OBJ_PEN));
    EXPECT_EQ(dcTypeBefore, static_cast<DWORD>(OBJ_MEMDC));
    EXPECT_EQ(typeAfter, 0u) << "looked at by the ending thread: " << endingThreadLooked;
    EXPECT_EQ(dcTypeAfter, 0u) << "looked at by the ending thread: " << endingThreadLooked;
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_FALSE(DeleteDC(dc));
  }
}

TEST(DeviceContext, DeviceCaps) {
  SurfaceDC s;
  EXPECT_EQ(GetDeviceCaps(s.dc, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(s.dc, PLANES), 1);
  EXPECT_EQ(GetDeviceCaps(s.dc, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(s.dc, HORZRES), 20);
  HDC mem = CreateCompatibleDC(s.dc);
  EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 32);  // the device's, not the 1x1 monochrome bitmap's
  EXPECT_EQ(GetDeviceCaps(mem, HORZRES), GetSystemMetrics(SM_CXSCREEN));
  DeleteDC(mem);
  EXPECT_EQ(GetMapMode(s.dc), MM_TEXT);
  EXPECT_EQ(SetMapMode(s.dc, MM_ISOTROPIC), 0);
  EXPECT_EQ(SetMapMode(s.dc, MM_LOMETRIC), 0);
  EXPECT_EQ(GetMapMode(s.dc), MM_TEXT);
}

}  // namespace
