// The image drawing engine: placement, transparency, masks, clipping, the
// disabled and etched glyphs, and the alpha blend of context areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "klx/core/KLXGraph.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"

namespace {

// Draws small solid bitmaps through the image engine and reads single pixels back, so results are
// compared as exact colours and rectangles. The tests build source, mask and destination with
// Filled, change a few pixels or areas in them, make the drawing call and look at the outcome with
// Px. Filled leaves its colour in the canvas's brush, so a later FillRect in another colour has to
// set the brush first. The table-driven tests make a new destination for each case, because paint
// left from one case would hide a missing pixel in the next.
std::unique_ptr<TBitmap> Filled(int w, int h, TColor color) {
  auto bmp = std::make_unique<TBitmap>(w, h);
  bmp->GetCanvas()->GetBrush()->SetColor(color);
  bmp->GetCanvas()->FillRect(TRect{0, 0, w, h});
  return bmp;
}

TColor Px(TBitmap& bmp, int x, int y) { return bmp.GetCanvas()->GetPixel(x, y); }

TEST(KLXDrawCanvasRectExt, PlacementOfTheDrawnArea) {
  struct Case {
    const char* name;
    int sw, sh;
    TRect dest;
    WORD flags;
    TRect out;
  };
  // Centring puts half of the spare room on each side: (100 - 16) / 2 = 42 gives 142, and 40 in 20
  // gives -10, so the reported area may reach beyond the destination. Fitting 40 x 20 into 100 x
  // 100 takes the smaller factor, 2.5, and gives 100 x 50. Keeping a height of 30 gives the width
  // 40 * 30 / 20 = 60, while 5 * 1 / 2 = 2.5 ends as 2.
  const Case cases[] = {
      {"plain", 16, 16, {100, 100, 200, 200}, 0, {100, 100, 116, 116}},
      {"centre", 16, 16, {100, 100, 200, 200}, KLXDrawCenter, {142, 142, 158, 158}},
      {"centre larger", 40, 40, {0, 0, 20, 20}, KLXDrawCenter, {-10, -10, 30, 30}},
      {"stretch", 40, 20, {0, 0, 100, 100}, KLXDrawStretch, {0, 0, 100, 100}},
      {"fit", 40, 20, {0, 0, 100, 100}, KLXDrawStretch | KLXDrawFit, {0, 0, 100, 50}},
      {"keep width", 40, 20, {0, 0, 100, 100}, KLXDrawStretch | KLXDrawKeepWidth, {0, 0, 100, 50}},
      {"keep height", 40, 20, {0, 0, 100, 30}, KLXDrawStretch | KLXDrawKeepHeight, {0, 0, 60, 30}},
      {"keep height rounds to even", 5, 2, {0, 0, 100, 1}, KLXDrawStretch | KLXDrawKeepHeight, {0, 0, 2, 1}},
      {"tile", 16, 16, {0, 0, 40, 40}, KLXDrawTile, {0, 0, 40, 40}},
      {"empty destination", 16, 16, {10, 10, 10, 30}, 0, {0, 0, 0, 0}},
      {"empty source", 0, 16, {0, 0, 40, 40}, KLXDrawStretch | KLXDrawFit, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto dest = Filled(120, 120, clWhite);
    // The empty source still needs a real canvas, so its bitmap is one pixel wide and the
    // emptiness comes from the source rectangle alone.
    auto src = Filled(c.sw == 0 ? 1 : c.sw, c.sh, clRed);
    // No case expects these values, so a call that returns early without writing the rectangle
    // fails, also where an empty one is expected.
    TRect out{1, 1, 1, 1};
    KLXDrawCanvasRectExt(dest->GetCanvas(), c.dest, src->GetCanvas(), out, nullptr, nullptr, clNone, c.flags,
                         TRect{0, 0, c.sw, c.sh});
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST(KLXDrawCanvasRectExt, TilesStayInsideTheDestination) {
  auto src = Filled(16, 16, clRed);
  // The blue pixel marks the top-left corner of each tile, which makes the tile origins 0, 16 and
  // 32 visible.
  src->GetCanvas()->SetPixel(0, 0, clBlue);
  auto dest = Filled(60, 60, clWhite);
  TRect out;
  KLXDrawCanvasRectExt(dest->GetCanvas(), TRect{0, 0, 40, 40}, src->GetCanvas(), out, nullptr, nullptr, clNone,
                       KLXDrawTile, TRect{0, 0, 16, 16});
  // Nine tiles, the third row and column cut at 40.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Px(*dest, c * 16, r * 16), clBlue) << r << "," << c;
  // The third tile would run from 32 to 47 if it were not cut. Column 40 is the first outside the
  // half-open destination, and row 47 is the last that an uncut tile would reach.
  EXPECT_EQ(Px(*dest, 39, 39), clRed);
  EXPECT_EQ(Px(*dest, 40, 39), clWhite);
  EXPECT_EQ(Px(*dest, 39, 47), clWhite);
}

// Tiling gives the pixels of drawing each tile on its own, in every way of
// drawing, and leaves what lies outside the canvas's clip alone.
TEST(KLXDrawCanvasRectExt, TilingDrawsEachTileAsAlone) {
  // A 3 x 2 source with the key colour (red) in one pixel.
  auto src = Filled(3, 2, clLime);
  src->GetCanvas()->SetPixel(0, 0, clRed);
  src->GetCanvas()->SetPixel(2, 1, clYellow);
  src->SetTransparentColor(clRed);
  // A mask drawing all but the middle column; the image is black there.
  auto mask = Filled(3, 2, clBlack);
  mask->GetCanvas()->GetBrush()->SetColor(clWhite);
  mask->GetCanvas()->FillRect(TRect{1, 0, 2, 2});
  auto image = Filled(3, 2, clFuchsia);
  image->GetCanvas()->GetBrush()->SetColor(clBlack);
  image->GetCanvas()->FillRect(TRect{1, 0, 2, 2});
  struct Case {
    const char* name;
    WORD flags;
    TCanvas* source;
    // Carries the mask's canvas for a given mask, but the bitmap itself for a brush copy, which
    // passes no source canvas.
    TPersistent* maskOrBitmap;
  };
  const Case cases[] = {
      {"opaque", 0, src->GetCanvas(), nullptr},
      {"transparent colour", KLXDrawTransColor, src->GetCanvas(), nullptr},
      {"given mask", KLXDrawGivenMask, image->GetCanvas(), mask->GetCanvas()},
      {"brush copy", KLXDrawBrushCopy, nullptr, src.get()},
  };
  // The destination is 47 x 34 and does not start at the canvas origin. Fifteen tiles of 3 cover
  // 45 columns, so the last column of tiles is cut to 2 pixels, while 34 rows hold exactly 17
  // tiles of 2.
  const TRect dest{5, 3, 52, 37};
  const TRect source{0, 0, 3, 2};
  for (const Case& c : cases)
    for (bool clipped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (clipped ? " clipped" : ""));
      // The reference: each tile drawn plainly, cut at the destination.
      auto expected = Filled(60, 40, clBlue);
      for (int y = dest.top; y < dest.bottom; y += 2)
        for (int x = dest.left; x < dest.right; x += 3) {
          // In the last column x is 50, so w = min(3, 52 - 50) = 2. The same w and h size the
          // source rectangle below, so the reference tile is cut and not squeezed.
          const int w = std::min(3, static_cast<int>(dest.right) - x), h = std::min(2, static_cast<int>(dest.bottom) - y);
          TRect out;
          KLXDrawCanvasRectExt(expected->GetCanvas(), TRect{x, y, x + w, y + h}, c.source, out, c.maskOrBitmap, nullptr,
                               clWhite, c.flags, TRect{0, 0, w, h});
        }
      auto tiled = Filled(60, 40, clBlue);
      HDC dc = tiled->GetCanvas()->GetHandle();
      // The left and top edges cut through tiles: 10 - 5 = 5 is no multiple of 3 and 8 - 3 = 5 is
      // no multiple of 2. Tiling that started afresh at the clip's edge would therefore show a
      // shifted pattern.
      const TRect clip{10, 8, 41, 29};
      if (clipped) IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
      TRect out;
      KLXDrawCanvasRectExt(tiled->GetCanvas(), dest, c.source, out, c.maskOrBitmap, nullptr, clWhite,
                           c.flags | KLXDrawTile, source);
      // The clip has to go before the comparison, since GetPixel gives no colour for points
      // outside the clip region.
      SelectClipRgn(dc, nullptr);
      // The reported area is the whole destination even when the clip lets only a part of it
      // through.
      EXPECT_EQ(out, dest);
      // Mismatches are counted, so a failure gives one message and not up to 2400.
      int wrong = 0;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
          const bool inside = !clipped || (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom);
          if (Px(*tiled, x, y) != (inside ? Px(*expected, x, y) : clBlue)) ++wrong;
        }
      EXPECT_EQ(wrong, 0);
    }
}

// A destination far larger than the canvas is tiled where the canvas is.
TEST(KLXDrawCanvasRectExt, TilingALargeDestinationFillsTheCanvas) {
  auto src = Filled(1, 1, clLime);
  auto dest = Filled(100, 100, clBlue);
  TRect out;
  // The destination holds 40000 x 40000 tiles of one pixel, but only 10000 of them fall on the
  // canvas. Visiting each tile would make this test run practically without end.
  KLXDrawCanvasRectExt(dest->GetCanvas(), TRect{-20000, -20000, 20000, 20000}, src->GetCanvas(), out, nullptr, nullptr,
                       clNone, KLXDrawTile, TRect{0, 0, 1, 1});
  for (int y = 0; y < 100; y += 9)
    for (int x = 0; x < 100; x += 9) EXPECT_EQ(Px(*dest, x, y), clLime) << x << "," << y;
  EXPECT_EQ(Px(*dest, 99, 99), clLime);
}

TEST(KLXDrawCanvasRectExt, TransparencyRules) {
  // Source: red frame of one pixel around a green centre; red is the key.
  auto src = Filled(8, 8, clRed);
  src->GetCanvas()->GetBrush()->SetColor(clLime);
  src->GetCanvas()->FillRect(TRect{1, 1, 7, 7});
  // A mask that draws only the left half; the image is black where the mask is white.
  auto mask = Filled(8, 8, clWhite);
  mask->GetCanvas()->GetBrush()->SetColor(clBlack);
  mask->GetCanvas()->FillRect(TRect{0, 0, 4, 8});
  auto image = Filled(8, 8, clBlack);
  image->GetCanvas()->GetBrush()->SetColor(clLime);
  image->GetCanvas()->FillRect(TRect{0, 0, 4, 8});

  struct Case {
    const char* name;
    WORD flags;
    TCanvas* srcCanvas;
    TPersistent* maskOrBitmap;
    // The probes are (0, 0) on the red frame, (3, 3) in the green centre within the mask's drawn
    // half, and (6, 3) in the green centre within its undrawn half.
    TColor at00, at33, at63;
  };
  // With a null mask the mask flag has no effect and the other flags decide: alone it draws
  // opaquely and the red frame shows, together with the key colour the frame is left out and the
  // blue destination stays.
  const Case cases[] = {
      {"opaque", 0, src->GetCanvas(), nullptr, clRed, clLime, clLime},
      {"transparent colour", KLXDrawTransColor, src->GetCanvas(), nullptr, clBlue, clLime, clLime},
      {"given mask", KLXDrawGivenMask, image->GetCanvas(), mask->GetCanvas(), clLime, clLime, clBlue},
      {"mask flag without mask", KLXDrawGivenMask, src->GetCanvas(), nullptr, clRed, clLime, clLime},
      {"mask flag without mask, with key", KLXDrawGivenMask | KLXDrawTransColor, src->GetCanvas(), nullptr, clBlue,
       clLime, clLime},
  };
  for (const Case& c : cases) {
    auto dest = Filled(8, 8, clBlue);
    TRect out;
    KLXDrawCanvasRectExt(dest->GetCanvas(), TRect{0, 0, 8, 8}, c.srcCanvas, out, c.maskOrBitmap, nullptr, clRed,
                         c.flags, TRect{0, 0, 8, 8});
    EXPECT_EQ(Px(*dest, 0, 0), c.at00) << c.name;
    EXPECT_EQ(Px(*dest, 3, 3), c.at33) << c.name;
    EXPECT_EQ(Px(*dest, 6, 3), c.at63) << c.name;
  }
}

TEST(KLXDrawCanvasRectExt, BrushCopyPaintsTheBitmapsKeyColour) {
  auto bmp = Filled(4, 4, clRed);
  bmp->GetCanvas()->SetPixel(1, 1, clLime);
  bmp->SetTransparentColor(clRed);
  auto dest = Filled(8, 8, clWhite);
  TRect out;
  // The bitmap travels in the mask's place, and the colour argument is what its key pixels turn
  // into, not a key to look for.
  KLXDrawCanvasRectExt(dest->GetCanvas(), TRect{2, 2, 8, 8}, nullptr, out, bmp.get(), nullptr, clBlue,
                       KLXDrawBrushCopy, TRect{0, 0, 4, 4});
  EXPECT_EQ(out, (TRect{2, 2, 6, 6}));
  // Source pixel (0, 0) has the key colour and arrives as blue, whereas a transparent drawing
  // would have left white here. Source pixel (1, 1) lands on (3, 3), and (6, 6) lies inside the
  // destination but past the unstretched 4 x 4 image.
  EXPECT_EQ(Px(*dest, 2, 2), clBlue);
  EXPECT_EQ(Px(*dest, 3, 3), clLime);
  EXPECT_EQ(Px(*dest, 6, 6), clWhite);
}

TEST(KLXDrawBitmapExt, PenAtMinusOneIsNotDrawn) {
  auto bmp = Filled(4, 4, clRed);
  auto dest = Filled(8, 8, clWhite);
  TRect out{1, 2, 3, 4};
  // The pen position of the bitmap's own canvas works as a switch: at (-1, 0) the call draws
  // nothing and empties the rectangle it hands back. Code that moves this pen for other reasons
  // changes whether the bitmap appears.
  bmp->GetCanvas()->MoveTo(-1, 0);
  KLXDrawBitmapExt(dest->GetCanvas(), TRect{0, 0, 8, 8}, bmp.get(), out, clNone, 0);
  EXPECT_EQ(out, (TRect{}));
  EXPECT_EQ(Px(*dest, 0, 0), clWhite);
  bmp->GetCanvas()->MoveTo(0, 0);
  KLXDrawBitmapExt(dest->GetCanvas(), TRect{0, 0, 8, 8}, bmp.get(), out, clNone, 0);
  EXPECT_EQ(out, (TRect{0, 0, 4, 4}));
  EXPECT_EQ(Px(*dest, 0, 0), clRed);
}

TEST(KLXClipDrawCanvas, ClipsToTheDestinationAndRemovesTheClip) {
  auto src = Filled(20, 20, clRed);
  auto dest = Filled(30, 30, clWhite);
  // Centred, the 20 x 20 image would cover 2 to 22 in both directions, because 10 + (4 - 20) / 2 =
  // 2. Only the clip keeps (9, 9) and (14, 14) white.
  KLXClipDrawCanvas(dest->GetCanvas(), TRect{10, 10, 14, 14}, src->GetCanvas(), nullptr, clNone, 0,
                    KLXDrawClip | KLXDrawCenter, TRect{0, 0, 20, 20});
  EXPECT_EQ(Px(*dest, 10, 10), clRed);
  EXPECT_EQ(Px(*dest, 13, 13), clRed);
  EXPECT_EQ(Px(*dest, 9, 9), clWhite);
  EXPECT_EQ(Px(*dest, 14, 14), clWhite);
  // GetClipRgn needs an existing region to fill and returns 0 when the device context has no clip.
  // The region belongs to the caller, hence the DeleteObject.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(dest->GetCanvas()->GetHandle(), rgn), 0);
  DeleteObject(rgn);
  // Moved by the packed position.
  auto moved = Filled(30, 30, clWhite);
  // Each 16-bit half of the position holds 5, so the 4 x 4 destination and its clip move to 5 to
  // 9. Equal halves mean that this test does not tell which half is the horizontal one.
  KLXClipDrawCanvas(moved->GetCanvas(), TRect{0, 0, 4, 4}, src->GetCanvas(), nullptr, clNone, (5 << 16) | 5,
                    KLXDrawClip | KLXDrawCenter, TRect{0, 0, 20, 20});
  EXPECT_EQ(Px(*moved, 0, 0), clWhite);
  EXPECT_EQ(Px(*moved, 5, 5), clRed);
}

TEST(KLXImageHelpers, SplitMaskAndTransparentBlit) {
  auto src = Filled(4, 4, clRed);
  src->GetCanvas()->SetPixel(2, 2, clLime);
  TBitmap mask, image;
  // The mask turns white where the source has the key colour and black elsewhere, and the image
  // turns black under the white part.
  KLXSplitBitmapMask(src.get(), &mask, &image, clRed);
  EXPECT_TRUE(mask.GetMonochrome());
  EXPECT_EQ(Px(mask, 0, 0), clWhite);
  EXPECT_EQ(Px(mask, 2, 2), clBlack);
  EXPECT_EQ(Px(image, 0, 0), clBlack);
  EXPECT_EQ(Px(image, 2, 2), clLime);
  KLXSplitBitmapMask(src.get(), nullptr, &image, clRed);  // nothing happens

  auto dest = Filled(8, 8, clBlue);
  // The source rectangle starts at (1, 1) and is drawn at (3, 3), so source pixel (2, 2) lands on
  // (4, 4).
  KLXDrawTransparentBitmap(dest->GetCanvas()->GetHandle(), src.get(), 3, 3, TRect{1, 1, 4, 4}, clRed);
  EXPECT_EQ(Px(*dest, 3, 3), clBlue);
  EXPECT_EQ(Px(*dest, 4, 4), clLime);
  EXPECT_EQ(Px(*src, 1, 1), clRed);  // the bitmap is left as it was
}

TEST(KLXImageHelpers, PrepareBitmap) {
  TBitmap bmp;
  // Only the size of the rectangle counts: 15 - 5 = 10 wide and 10 - 5 = 5 high.
  KLXPrepareBitmap(&bmp, TRect{5, 5, 15, 10}, clNone);
  EXPECT_EQ(bmp.GetWidth(), 10);
  EXPECT_EQ(bmp.GetHeight(), 5);
  KLXPrepareBitmap(&bmp, TRect{0, 0, 3, 3}, clLime);
  EXPECT_EQ(Px(bmp, 2, 2), clLime);
  // An empty rectangle leaves the bitmap as it was, so the width stays 3. A null bitmap is
  // accepted without effect.
  KLXPrepareBitmap(&bmp, TRect{0, 0, 0, 3}, clRed);
  EXPECT_EQ(bmp.GetWidth(), 3);
  KLXPrepareBitmap(nullptr, TRect{0, 0, 3, 3}, clRed);
}

TEST(KLXImageHelpers, DisabledGlyphIsEmbossed) {
  // A black dot on white; white (bottom-left) is the glyph's transparent colour.
  auto glyph = Filled(6, 6, clWhite);
  glyph->GetCanvas()->SetPixel(2, 2, clBlack);
  auto target = Filled(6, 6, clRed);
  KLXDrawDisabledBitmap(target.get(), glyph.get(), 0, 0);
  // The red target turns white here, so the background of the glyph is painted too. The dot itself
  // appears in the shadow colour, with the highlight one pixel further right and down.
  EXPECT_EQ(Px(*target, 0, 0), clWhite);
  EXPECT_EQ(Px(*target, 2, 2), ColorToRGB(clBtnShadow));
  EXPECT_EQ(Px(*target, 3, 3), ColorToRGB(clBtnHighlight));
}

TEST(KLXImageHelpers, EtchedGlyphHasFourTones) {
  // Key colour at (0, 0); the four greys spread around an average of 200.
  auto glyph = Filled(4, 1, clFuchsia);
  glyph->GetCanvas()->SetPixel(1, 0, RGB(0, 0, 0));          // 0
  glyph->GetCanvas()->SetPixel(2, 0, RGB(100, 100, 100));    // 300
  glyph->GetCanvas()->SetPixel(3, 0, RGB(100, 100, 100));    // 300, average 200, offset 0
  TBitmap etched;
  KLXCreateEtchedBitmap(&etched, glyph.get());
  EXPECT_EQ(Px(etched, 0, 0), clFuchsia);
  // The sum 0 lies 200 below the average and becomes black, the sum 300 lies 100 above it and
  // becomes the highlight colour.
  EXPECT_EQ(Px(etched, 1, 0), clBlack);
  EXPECT_EQ(Px(etched, 2, 0), ColorToRGB(clBtnHighlight));
}

TEST(KLXAlphaBlendDC, WeightsAddUpTo255) {
  struct Case {
    BYTE alpha;
    bool constant;
    BYTE srcAlpha;  // fourth byte of the source, 0 = none
    int expected;   // channel of white over black
  };
  const Case cases[] = {
      {0, true, 0, 0}, {255, true, 0, 255}, {128, true, 0, 128},
      // Per-pixel: a source without alpha is opaque, one with alpha blends by it.
      {0, false, 0, 255}, {0, false, 64, 64},
  };
  for (const Case& c : cases) {
    auto dest = Filled(4, 4, clBlack);
    TBitmap src;
    // The loop below writes each pixel as one 32-bit value, which fits the scan lines only in this
    // format.
    src.SetPixelFormat(pf32bit);
    src.SetSize(4, 4);
    for (int y = 0; y < 4; ++y) {
      auto* row = static_cast<std::uint32_t*>(src.GetScanLine(y));
      // The colour bytes stay at 0xFF whatever the alpha, so the source is not premultiplied. With
      // alpha 64 over black the result must be 255 * 64 / 255 = 64.
      for (int x = 0; x < 4; ++x) row[x] = (std::uint32_t(c.srcAlpha) << 24) | 0xFFFFFF;
    }
    KLXAlphaBlendDC(dest->GetCanvas()->GetHandle(), TRect{0, 0, 4, 4}, src.GetCanvas()->GetHandle(),
                    TRect{0, 0, 4, 4}, c.alpha, c.constant);
    // White over black gives equal channels, so the lowest byte stands for all three.
    EXPECT_EQ(Px(*dest, 1, 1) & 0xFF, c.expected) << int(c.alpha) << " " << c.constant << " " << int(c.srcAlpha);
  }
}

}  // namespace
