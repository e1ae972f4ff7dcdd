// Gradient bands, the palette, the ten painted shapes and the form data.
#include "klx/core/KLXGradient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "klx/core/KLXDrawHelpers.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/Lists.h"
#include "tests/klx/core/KLXDrawTestSupport.h"

namespace {

using klxtest::PixelAt;
using klxtest::SolidBitmap;

std::vector<TColor> Colors(const TList* list) {
  std::vector<TColor> out;
  for (Integer i = 0; i < list->GetCount(); ++i) out.push_back(KLXListColor(list, i));
  return out;
}

TList* ListOf(TList& list, std::initializer_list<TColor> colors) {
  list.Clear();
  for (TColor c : colors) KLXAddListColor(&list, c);
  return &list;
}

TEST(KLXGradient, NewGradientHoldsSixteenBandsFromBlueToBlack) {
  TKLXGradient g(nullptr);
  const auto bands = Colors(g.GetColorList());
  ASSERT_EQ(bands.size(), 16u);
  EXPECT_EQ(bands[0], clBlue);
  EXPECT_EQ(bands[1], RGB(0, 0, 238));
  EXPECT_EQ(bands[15], clBlack);
  EXPECT_EQ(g.GetSetStr(), u"Vertical, Col: 16, 2 col mode");
}

TEST(KLXGradient, BuildColorsSteps) {
  struct Case {
    TColor c1, c2;
    WORD count;
    bool clear;
    std::vector<TColor> expected;
  };
  const TColor start = 0xFEF0D8;
  const Case cases[] = {
      // Count 1 gives the start colour itself.
      {start, 0xFCCE54, 1, true, {start}},
      {start, 0xFCCE54, 1, false, {}},
      {start, 0xFCCE54, 0, true, {}},
      {clBlack, clWhite, 3, true, {clBlack, RGB(128, 128, 128), clWhite}},
      // Without Clear the start colour, which ends the previous segment, is left out.
      {clBlack, clWhite, 3, false, {RGB(128, 128, 128), clWhite}},
  };
  for (const Case& c : cases) {
    TList list;
    KLXAddListColor(&list, clRed);
    KLXBuildGradientColors(c.c1, c.c2, c.count, &list, c.clear);
    std::vector<TColor> expected = c.expected;
    if (!c.clear || c.count == 0) expected.insert(expected.begin(), clRed);
    EXPECT_EQ(Colors(&list), expected) << c.count << " " << c.clear;
  }
}

TEST(KLXGradient, PanelGradientOfSixtyFourSteps) {
  TKLXGradient g(nullptr);
  g.SetColor(0xFEF0D8);
  g.SetEndColor(0xFCCE54);
  g.SetColorCount(64);
  const auto bands = Colors(g.GetColorList());
  ASSERT_EQ(bands.size(), 64u);
  EXPECT_EQ(bands[0], RGB(216, 240, 254));
  EXPECT_EQ(bands[1], RGB(214, 239, 254));
  EXPECT_EQ(bands[2], RGB(212, 239, 254));
  EXPECT_EQ(bands[63], RGB(84, 206, 252));
}

TEST(KLXGradient, ColourListMode) {
  TKLXGradient g(nullptr);
  TList list;
  g.SetColors(ListOf(list, {clRed, clLime, clBlue}));
  g.SetTwoColors(false);
  auto bands = Colors(g.GetColorList());
  ASSERT_EQ(bands.size(), 9u);
  EXPECT_EQ(bands[0], clRed);
  EXPECT_EQ(bands[4], clLime);
  EXPECT_EQ(bands[8], clBlue);
  EXPECT_EQ(g.GetSetStr(), u"Vertical, Col: 16, mult. col mode");

  // clNone between B and C: B's segment ends, then C alone, then from C on.
  g.SetColors(ListOf(list, {clBlack, clWhite, clNone, clRed, clBlue}));
  g.Change();
  bands = Colors(g.GetColorList());
  ASSERT_EQ(bands.size(), 3u + 1u + 3u);
  EXPECT_EQ(bands[2], clWhite);
  EXPECT_EQ(bands[3], clRed);
  EXPECT_EQ(bands[6], clBlue);

  // Assigning Colors alone does not rebuild the bands.
  g.SetColors(ListOf(list, {clYellow}));
  EXPECT_EQ(Colors(g.GetColorList()), bands);
  // One colour gives no bands.
  g.Change();
  EXPECT_TRUE(Colors(g.GetColorList()).empty());
}

TEST(KLXGradient, AssignAnnouncesOneChangeAndRoundTripsFormData) {
  klxtest::TDrawHolder holder(nullptr);
  TKLXGradient* g = holder.GetGradient();
  TKLXGradient src(nullptr);
  TList list;
  src.SetColors(ListOf(list, {clRed, clNone, clBlue}));
  src.SetTwoColors(false);
  src.SetStyle(gstElliptic);
  src.SetColorCount(40);
  int changes = 0;
  g->SetOnChange([&](TObject*) { ++changes; });
  g->Assign(&src);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Colors(g->GetColorList()), Colors(src.GetColorList()));

  auto copy = klxtest::RoundTrip(&holder);
  const TKLXGradient* c = copy->GetGradient();
  EXPECT_EQ(c->GetStyle(), gstElliptic);
  EXPECT_EQ(c->GetColorCount(), 40);
  EXPECT_FALSE(c->GetTwoColors());
  EXPECT_EQ(Colors(c->GetColors()), (std::vector<TColor>{clRed, clNone, clBlue}));
  EXPECT_EQ(Colors(c->GetColorList()), Colors(src.GetColorList()));
}

TEST(KLXGradient, PaletteHoldsOneEntryPerBand) {
  EXPECT_EQ(KLXCreateGradientPalette(nullptr), nullptr);
  TList list;
  EXPECT_EQ(KLXCreateGradientPalette(&list), nullptr);
  HPALETTE pal = KLXCreateGradientPalette(ListOf(list, {clRed, RGB(1, 2, 3)}));
  ASSERT_NE(pal, nullptr);
  PALETTEENTRY e[2];
  ASSERT_EQ(GetPaletteEntries(pal, 0, 2, e), 2u);
  EXPECT_EQ(e[0].peRed, 255);
  EXPECT_EQ(e[1].peGreen, 2);
  EXPECT_EQ(e[1].peBlue, 3);
  EXPECT_EQ(e[1].peFlags, PC_NOCOLLAPSE);
  DeleteObject(pal);

  TKLXGradient g(nullptr);
  g.SetPaletteRealize(true);
  EXPECT_NE(g.GetPalette(), nullptr);
}

// Band colours that are easy to tell apart: band i has red 10 * i.
TList* Bands(TList& list, int n) {
  list.Clear();
  for (int i = 0; i < n; ++i) KLXAddListColor(&list, RGB(10 * i, 50, 200));
  return &list;
}
int BandOf(TColor c) { return (c & 0xFF) / 10; }

TEST(KLXGradient, ShapesStartAtTheirOriginAndStayInsideTheRectangle) {
  struct Case {
    TKLXGradientStyle style;
    TPoint origin, far;  // relative to the painted rectangle of 40 x 30
  };
  const int w = 40, h = 30, n = 8;
  const Case cases[] = {
      {gstHorizontal, {0, 15}, {w - 1, 15}},
      {gstVertical, {20, 0}, {20, h - 1}},
      {gstSquare, {w / 2, h / 2}, {0, 0}},
      {gstElliptic, {w / 2, h / 2}, {0, 0}},
      {gstTopLeft, {0, 0}, {w - 1, h - 1}},
      {gstTopRight, {w - 1, 0}, {0, h - 1}},
      {gstBottomLeft, {0, h - 1}, {w - 1, 0}},
      {gstBottomRight, {w - 1, h - 1}, {0, 0}},
      {gstTopLeftDiagonal, {0, 0}, {w - 1, h - 1}},
      {gstTopRightDiagonal, {w - 1, 0}, {0, h - 1}},
  };
  TList list;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto bmp = SolidBitmap(w + 10, h + 10, clLime);
    const TRect r{5, 5, 5 + w, 5 + h};
    KLXFillGradient(bmp->GetCanvas(), r, c.style, Bands(list, n), nullptr, 0, 0);
    EXPECT_EQ(BandOf(PixelAt(bmp.get(), 5 + c.origin.x, 5 + c.origin.y)), 0);
    EXPECT_EQ(BandOf(PixelAt(bmp.get(), 5 + c.far.x, 5 + c.far.y)), n - 1);
    // Band numbers grow along the line from the origin to the far point.
    int last = 0;
    for (int k = 0; k <= 16; ++k) {
      const int x = c.origin.x + (c.far.x - c.origin.x) * k / 16, y = c.origin.y + (c.far.y - c.origin.y) * k / 16;
      const int b = BandOf(PixelAt(bmp.get(), 5 + x, 5 + y));
      EXPECT_GE(b, last) << x << "," << y;
      last = b;
    }
    // Every pixel inside is a band, every pixel outside untouched.
    for (int y = 0; y < h + 10; ++y)
      for (int x = 0; x < w + 10; ++x) {
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        ASSERT_EQ(PixelAt(bmp.get(), x, y) != clLime, inside) << x << "," << y;
      }
  }
}

// Straight bands come out the same on a bitmap and on a surface that is its
// context's own memory (as a window's is), painted directly or off screen.
TEST(KLXGradient, StraightBandsOnEveryKindOfCanvas) {
  TList list;
  Bands(list, 7);
  const TRect r{3, 2, 43, 30};
  for (TKLXGradientStyle style : {gstHorizontal, gstVertical})
    for (WORD flags : {WORD(0), WORD(KLXDrawOffscreen)}) {
      auto bmp = SolidBitmap(50, 34, clLime);
      KLXFillGradient(bmp->GetCanvas(), r, style, &list, nullptr, flags, 0);
      TKLXSectionBuffer surface(50, 34);
      TCanvas canvas;
      canvas.SetHandle(surface.DC());
      canvas.GetBrush()->SetColor(clLime);
      canvas.FillRect(TRect{0, 0, 50, 34});
      KLXFillGradient(&canvas, r, style, &list, nullptr, flags, 0);
      canvas.SetHandle(nullptr);
      for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 50; ++x) {
          const std::uint32_t px = surface.Row(y)[x];
          const TColor c = static_cast<TColor>(((px >> 16) & 0xFF) | (px & 0xFF00) | ((px & 0xFF) << 16));
          ASSERT_EQ(c, PixelAt(bmp.get(), x, y)) << style << " " << flags << " " << x << "," << y;
        }
      // Band i covers the columns (or rows) MulDiv(i, size, 7) up to MulDiv(i + 1, size, 7).
      const bool across = style == gstHorizontal;
      const int size = across ? 40 : 28;
      for (int i = 0; i < 7; ++i) {
        const int at = MulDiv(i, size, 7);
        EXPECT_EQ(BandOf(PixelAt(bmp.get(), across ? r.left + at : 20, across ? 15 : r.top + at)), i);
      }
    }
}

TEST(KLXGradient, ClipFlagAndCallersClip) {
  TList list;
  auto bmp = SolidBitmap(40, 40, clLime);
  HDC dc = bmp->GetCanvas()->GetHandle();
  // The caller clips to the left half.
  IntersectClipRect(dc, 0, 0, 20, 40);
  // Clip flag with a position of (5, 10): the rectangle moved there.
  const Integer pos = 5 | (10 << 16);
  for (WORD flags : {WORD(KLXDrawClip), WORD(KLXDrawClip | KLXDrawOffscreen | KLXDrawRealizePalette)}) {
    KLXFillGradient(bmp->GetCanvas(), TRect{0, 0, 30, 30}, gstVertical, Bands(list, 3), nullptr, flags, pos);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= 5 && x < 20 && y >= 10 && y < 30;
        ASSERT_EQ(PixelAt(bmp.get(), x, y) != clLime, inside) << x << "," << y;
      }
  }
  // The caller's clip is in force afterwards.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  ASSERT_EQ(GetClipRgn(dc, rgn), 1);
  RECT box;
  GetRgnBox(rgn, &box);
  EXPECT_EQ(box.right, 20);
  DeleteObject(rgn);
}

// A rectangle reaching past the canvas, under a clip region, is painted
// where it can be seen with the pixels the whole rectangle has there.
TEST(KLXGradient, OnlyTheVisiblePartIsPaintedAsTheWholeWouldBe) {
  const int w = 90, h = 70, n = 12;
  const TRect r{-25, -15, -25 + w, -15 + h};  // on a 50 x 40 canvas
  const TRect clip{3, 4, 41, 33};
  TList list;
  Bands(list, n);
  for (int style = gstHorizontal; style <= gstTopRightDiagonal; ++style)
    for (WORD flags : {WORD(0), WORD(KLXDrawOffscreen)}) {
      SCOPED_TRACE(std::to_string(style) + " " + std::to_string(flags));
      const auto s = static_cast<TKLXGradientStyle>(style);
      auto whole = SolidBitmap(w, h, clLime);
      KLXFillGradient(whole->GetCanvas(), TRect{0, 0, w, h}, s, &list, nullptr, flags, 0);
      auto part = SolidBitmap(50, 40, clLime);
      HDC dc = part->GetCanvas()->GetHandle();
      IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
      KLXFillGradient(part->GetCanvas(), r, s, &list, nullptr, flags, 0);
      SelectClipRgn(dc, nullptr);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
          const bool shown = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
          ASSERT_EQ(PixelAt(part.get(), x, y), shown ? PixelAt(whole.get(), x - r.left, y - r.top) : clLime)
              << x << "," << y;
        }
    }
}

// A rectangle far larger than the canvas paints the canvas and raises nothing.
TEST(KLXGradient, AHugeRectangleOnASmallCanvas) {
  TList list;
  Bands(list, 20);
  for (int style = gstHorizontal; style <= gstTopRightDiagonal; ++style) {
    SCOPED_TRACE(style);
    auto bmp = SolidBitmap(100, 100, clLime);
    ASSERT_NO_THROW(KLXFillGradient(bmp->GetCanvas(), TRect{0, 0, 20000, 20000},
                                    static_cast<TKLXGradientStyle>(style), &list, nullptr, 0, 0));
    for (int y = 0; y < 100; y += 11)
      for (int x = 0; x < 100; x += 11) EXPECT_NE(PixelAt(bmp.get(), x, y), clLime) << x << "," << y;
  }
  // The bands of a horizontal gradient are 20000 / 20 columns wide.
  auto bmp = SolidBitmap(100, 100, clLime);
  KLXFillGradient(bmp->GetCanvas(), TRect{-950, 0, 19050, 20000}, gstHorizontal, &list, nullptr, 0, 0);
  EXPECT_EQ(BandOf(PixelAt(bmp.get(), 0, 50)), 0);
  EXPECT_EQ(BandOf(PixelAt(bmp.get(), 49, 50)), 0);
  EXPECT_EQ(BandOf(PixelAt(bmp.get(), 50, 50)), 1);
}

TEST(KLXGradient, NothingToPaint) {
  TList list;
  auto bmp = SolidBitmap(10, 10, clLime);
  KLXFillGradient(bmp->GetCanvas(), TRect{0, 0, 10, 10}, gstVertical, nullptr, nullptr, 0, 0);
  KLXFillGradient(bmp->GetCanvas(), TRect{0, 0, 10, 10}, gstVertical, &list, nullptr, 0, 0);
  KLXFillGradient(bmp->GetCanvas(), TRect{5, 5, 5, 10}, gstVertical, Bands(list, 2), nullptr, 0, 0);
  EXPECT_EQ(PixelAt(bmp.get(), 5, 5), clLime);
}

}  // namespace
