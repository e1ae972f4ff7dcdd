// Block transfers: raster operations from their truth tables, colour and
// monochrome conversions, stretching and mirroring, transparency and alpha.
#include <gtest/gtest.h>

#include "GdiTestSupport.h"

namespace {

// A memory context with a 32-bit bitmap of w x h filled with `fill`.
struct MemDC {
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
  MemDC(int w, int h, COLORREF fill, bool mono = false) {
    dc = CreateCompatibleDC(nullptr);
    bm = mono ? CreateBitmap(w, h, 1, 1, nullptr) : CreateBitmap(w, h, 1, 32, nullptr);
    old = SelectObject(dc, bm);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~MemDC() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
};

TEST(Blit, RasterOperationsFromTheirTruthTables) {
  const COLORREF P = RGB(0xF0, 0xF0, 0xF0), S = RGB(0xCC, 0xCC, 0xCC), D = RGB(0xAA, 0xAA, 0xAA);
  struct Case {
    DWORD rop;
    BYTE expected;  // each channel of P = F0, S = CC, D = AA gives the table itself
  };
  const Case cases[] = {
      {SRCCOPY, 0xCC},   {SRCPAINT, 0xEE},  {SRCAND, 0x88},   {SRCINVERT, 0x66},  {SRCERASE, 0x44},
      {NOTSRCCOPY, 0x33}, {NOTSRCERASE, 0x11}, {MERGECOPY, 0xC0}, {MERGEPAINT, 0xBB}, {PATCOPY, 0xF0},
      {PATPAINT, 0xFB},  {PATINVERT, 0x5A}, {DSTINVERT, 0x55}, {BLACKNESS, 0x00},  {WHITENESS, 0xFF},
      {0x00E20746, 0xE2},  // DSPDxax
  };
  for (const Case& c : cases) {
    MemDC src(2, 2, S);
    SurfaceDC dst(2, 2);
    RECT all{0, 0, 2, 2};
    HBRUSH db = CreateSolidBrush(D);
    FillRect(dst.dc, &all, db);
    DeleteObject(db);
    Selected brush(dst.dc, CreateSolidBrush(P));
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop)) << std::hex << c.rop;
    EXPECT_EQ(GetPixel(dst.dc, 1, 1), RGB(c.expected, c.expected, c.expected)) << std::hex << c.rop;
  }
}

TEST(Blit, ColourToMonochromeUsesTheSourceBackground) {
  MemDC colour(3, 1, RGB(255, 255, 255));
  SetPixel(colour.dc, 0, 0, RGB(255, 0, 0));
  SetPixel(colour.dc, 1, 0, RGB(0, 0, 255));
  MemDC mono(3, 1, RGB(0, 0, 0), true);
  SetBkColor(colour.dc, RGB(255, 0, 0));  // red becomes white (1), everything else black
  BitBlt(mono.dc, 0, 0, 3, 1, colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono.dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mono.dc, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mono.dc, 2, 0), RGB(0, 0, 0));

  // Monochrome to colour: 0 bits in the destination's text colour, 1 bits in its background colour.
  SurfaceDC dst(3, 1);
  SetTextColor(dst.dc, RGB(0, 128, 0));
  SetBkColor(dst.dc, RGB(0, 0, 255));
  BitBlt(dst.dc, 0, 0, 3, 1, mono.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dst.dc, 1, 0), RGB(0, 128, 0));
}

TEST(Blit, MaskTrickWithSrcAndAndSrcPaint) {
  // The classic transparent draw: AND a mask, then OR the image whose
  // transparent area is black.
  MemDC mask(2, 1, RGB(0, 0, 0), true);
  SetPixel(mask.dc, 1, 0, RGB(255, 255, 255));  // pixel 1 transparent
  MemDC image(2, 1, RGB(0, 0, 0));
  SetPixel(image.dc, 0, 0, RGB(255, 0, 0));
  SurfaceDC dst(2, 1);
  SetTextColor(dst.dc, RGB(0, 0, 0));
  SetBkColor(dst.dc, RGB(255, 255, 255));
  BitBlt(dst.dc, 0, 0, 2, 1, mask.dc, 0, 0, SRCAND);
  BitBlt(dst.dc, 0, 0, 2, 1, image.dc, 0, 0, SRCPAINT);
  EXPECT_EQ(dst.At(0, 0), kRedPx);
  EXPECT_EQ(dst.At(1, 0), kWhitePx);
}

TEST(Blit, StretchNearestAndMirror) {
  MemDC src(2, 1, RGB(0, 0, 0));
  SetPixel(src.dc, 1, 0, RGB(255, 0, 0));
  SurfaceDC dst(4, 1);
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  StretchBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(dst.Picture(), "##oo\n");
  StretchBlt(dst.dc, 3, 0, -4, 1, src.dc, 0, 0, 2, 1, SRCCOPY);  // mirrored
  EXPECT_EQ(dst.Picture(), "oo##\n");
  StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
  StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 1, SRCCOPY);  // shrinking keeps one of the two
  EXPECT_NE(dst.At(0, 0), kWhitePx);
}

TEST(Blit, ShrinkingModes) {
  struct Case {
    int mode;
    std::uint32_t expected;
  };
  // Four source pixels, black white white white, shrunk onto one.
  const Case cases[] = {{BLACKONWHITE, kBlackPx}, {WHITEONBLACK, kWhitePx}, {COLORONCOLOR, kWhitePx}};
  for (const Case& c : cases) {
    MemDC src(4, 1, RGB(255, 255, 255));
    SetPixel(src.dc, 0, 0, RGB(0, 0, 0));
    SurfaceDC dst(2, 1, kRedPx);
    SetStretchBltMode(dst.dc, c.mode);
    StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(dst.At(0, 0), c.expected) << c.mode;
    EXPECT_EQ(dst.At(1, 0), kRedPx);
  }
  // Mirrored shrinking keeps the black pixel on its mirrored side.
  MemDC src(4, 1, RGB(255, 255, 255));
  SetPixel(src.dc, 0, 0, RGB(0, 0, 0));
  SurfaceDC dst(2, 1);
  StretchBlt(dst.dc, 1, 0, -2, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(dst.Picture(), ".#\n");
}

TEST(Blit, OverlappingCopyWithinOneSurface) {
  SurfaceDC s(5, 1);
  for (int x = 0; x < 5; ++x) SetPixel(s.dc, x, 0, RGB(x * 10, 0, 0));
  BitBlt(s.dc, 1, 0, 4, 1, s.dc, 0, 0, SRCCOPY);
  for (int x = 1; x < 5; ++x) EXPECT_EQ(GetPixel(s.dc, x, 0), RGB((x - 1) * 10, 0, 0));
}

TEST(Blit, SourceOutsideItsBitmapLeavesTheDestination) {
  MemDC src(2, 2, RGB(0, 0, 0));
  SurfaceDC dst(4, 4);
  BitBlt(dst.dc, 0, 0, 4, 4, src.dc, -1, -1, SRCCOPY);
  EXPECT_EQ(dst.CountOf(kBlackPx), 4);
  EXPECT_EQ(dst.At(0, 0), kWhitePx);
  EXPECT_EQ(dst.At(1, 1), kBlackPx);
}

// Unscaled copies move whole runs: every column is the source's or, outside
// the source or the clip, left as it was.
TEST(Blit, UnscaledCopyKeepsClipAndSourceBounds) {
  MemDC src(8, 1, RGB(0, 0, 0));
  for (int x = 0; x < 8; ++x) SetPixel(src.dc, x, 0, RGB(10 + x * 20, 0, 0));
  for (int offset : {-3, 0, 2, 5}) {
    SurfaceDC dst(8, 1);
    ExcludeClipRect(dst.dc, 3, 0, 5, 1);
    BitBlt(dst.dc, 0, 0, 8, 1, src.dc, offset, 0, SRCCOPY);
    for (int x = 0; x < 8; ++x) {
      const int sx = x + offset;
      const bool copied = sx >= 0 && sx < 8 && (x < 3 || x >= 5);
      const std::uint32_t red = kBlackPx | (static_cast<std::uint32_t>(10 + sx * 20) << 16);
      EXPECT_EQ(dst.At(x, 0), copied ? red : kWhitePx)
          << "offset " << offset << " column " << x;
    }
  }
}

TEST(Blit, TransparentBltSkipsTheKeyColour) {
  MemDC src(2, 1, RGB(255, 0, 255));
  SetPixel(src.dc, 0, 0, RGB(255, 0, 0));
  SurfaceDC dst(4, 1);
  TransparentBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, 2, 1, RGB(255, 0, 255));
  EXPECT_EQ(dst.Picture(), "oo..\n");
}

TEST(Blit, AlphaBlendConstantAndPerPixel) {
  struct Case {
    std::uint32_t src;
    BYTE constant;
    BYTE format;
    COLORREF expected;
  };
  const Case cases[] = {
      {0xFFFFFFFFu, 255, 0, RGB(255, 255, 255)},           // opaque constant alpha is opaque
      {0xFFFFFFFFu, 128, 0, RGB(128, 128, 128)},           // half over black
      {0xFF808080u, 255, AC_SRC_ALPHA, RGB(128, 128, 128)},  // opaque premultiplied
      {0x80800000u, 255, AC_SRC_ALPHA, RGB(128, 0, 0)},      // half red, premultiplied, over black
      {0x00000000u, 255, AC_SRC_ALPHA, RGB(0, 0, 0)},        // fully transparent
  };
  for (const Case& c : cases) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biWidth = 1;
    bmi.bmiHeader.biHeight = -1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    *static_cast<std::uint32_t*>(bits) = c.src;
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, dib);
    SurfaceDC dst(1, 1, kBlackPx);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, c.constant, c.format};
    EXPECT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src, 0, 0, 1, 1, bf));
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), c.expected) << std::hex << c.src << " " << int(c.constant);
    EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 1, 1, src, 0, 0, 2, 1, bf));  // source rect outside the bitmap
    SelectObject(src, old);
    DeleteObject(dib);
    DeleteDC(src);
  }
}

TEST(Blit, MaskBltChoosesTheOperationPerMaskBit) {
  MemDC src(2, 1, RGB(255, 0, 0));
  MemDC mask(2, 1, RGB(0, 0, 0), true);
  SetPixel(mask.dc, 0, 0, RGB(255, 255, 255));
  SurfaceDC dst(2, 1);
  HBITMAP hmask = static_cast<HBITMAP>(GetCurrentObject(mask.dc, OBJ_BITMAP));
  EXPECT_TRUE(MaskBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, hmask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029)));
  EXPECT_EQ(dst.At(0, 0), kRedPx);
  EXPECT_EQ(dst.At(1, 0), kWhitePx);
}

TEST(Blit, PatBltRefusesSourceOperations) {
  SurfaceDC s(2, 2);
  EXPECT_FALSE(PatBlt(s.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_TRUE(PatBlt(s.dc, 0, 0, 2, 1, BLACKNESS));
  EXPECT_EQ(s.CountOf(kBlackPx), 2);
  EXPECT_TRUE(PatBlt(s.dc, 0, 0, 2, 2, DSTINVERT));
  EXPECT_EQ(s.CountOf(kBlackPx), 2);
  EXPECT_EQ(s.At(0, 0), kWhitePx);
}

}  // namespace
