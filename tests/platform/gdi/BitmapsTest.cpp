// Bitmaps: monochrome and colour bitmaps, DIB sections whose pixels are
// reached through their pointer, and the DIB transfers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GdiTestSupport.h"

namespace {

// A bitmap header followed by its colour table. BITMAPINFO declares a single colour entry, so the
// 255 in more continue it to the 256 that 8 bits per pixel can address: entry n above 0 is more[n
// - 1]. Unlike bmi, more is not zeroed, so a test must set each entry it lets GDI read.
struct Info {
  BITMAPINFO bmi{};
  RGBQUAD more[255];
  Info(int w, int h, int bpp) {
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = h;
    bmi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
  }
  BITMAPINFO* get() { return &bmi; }
};

TEST(Bitmaps, CompatibleBitmapOfANewMemoryContextIsMonochrome) {
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP mono = CreateCompatibleBitmap(mem, 4, 4);
  HBITMAP colour = CreateCompatibleBitmap(screen, 4, 4);
  BITMAP bm;
  GetObject(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // Four 1-bit pixels fit in one byte, but rows of a device-dependent bitmap are padded to 16
  // bits, hence 2.
  EXPECT_EQ(bm.bmWidthBytes, 2);
  GetObject(colour, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmBits, nullptr);
  // Only one memory context can hold a bitmap.
  HDC other = CreateCompatibleDC(screen);
  EXPECT_NE(SelectObject(mem, colour), nullptr);
  EXPECT_EQ(SelectObject(other, colour), nullptr);
  DeleteDC(other);
  // The colour bitmap is still selected here, so the context goes first; a bitmap cannot be
  // deleted while a context holds it.
  DeleteDC(mem);
  DeleteObject(mono);
  DeleteObject(colour);
  DeleteDC(screen);
}

TEST(Bitmaps, OversizedBitmapsAreRefused) {
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(screen, 100000, 100000), nullptr);
  EXPECT_EQ(CreateBitmap(-1, 5, 1, 32, nullptr), nullptr);
  Info huge(0x7FFFFFFF, 2, 32);
  // Starts non-null so that the check below proves the failing call itself cleared the pointer.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(screen, huge.get(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  DeleteDC(screen);
}

TEST(Bitmaps, MonochromeBitsRoundTrip) {
  const BYTE rows[4] = {0xA0, 0x00, 0x50, 0x00};  // 1010 / 0101, word-aligned rows
  HBITMAP bm = CreateBitmap(4, 2, 1, 1, rows);
  BYTE out[4] = {};
  EXPECT_EQ(GetBitmapBits(bm, sizeof out, out), 4);
  EXPECT_EQ(std::memcmp(rows, out, 4), 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  // The leftmost pixel is the high bit of the first byte: 0xA0 is 1010 0000, so pixel 0 is a 1 bit
  // (white) and pixel 1 a 0 bit (black).
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  // Colours drawn on a monochrome bitmap become black or white.
  SetPixel(dc, 1, 0, RGB(200, 200, 200));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
}

TEST(Bitmaps, DibSectionPixelsThroughThePointer) {
  struct Case {
    int bpp;
    int height;  // positive: bottom-up
  };
  const Case cases[] = {{32, -2}, {32, 2}, {24, 2}, {8, -2}, {4, 2}, {1, 2}};
  for (const Case& c : cases) {
    Info info(3, c.height, c.bpp);
    if (c.bpp <= 8) {
      info.bmi.bmiColors[0] = RGBQUAD{0, 0, 0, 0};
      info.more[0] = RGBQUAD{0, 0, 255, 0};  // entry 1: red
      // Without this count an 8-bit DIB would have 256 colours and the unset entries of more would
      // be read.
      info.bmi.bmiHeader.biClrUsed = 2;
    }
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr) << c.bpp;
    ASSERT_NE(bits, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    SetPixel(dc, 2, 0, RGB(255, 0, 0));  // top row, last pixel
    // Find the pixel in memory: the top row is the last one of a bottom-up DIB.
    const int stride = ((3 * c.bpp + 31) / 32) * 4;
    // Rows are padded to 4 bytes: at 24 bits, 3 pixels take 72 bits, so the stride is 12. With two
    // rows, the top one of a bottom-up DIB starts one stride in.
    const auto* row = static_cast<const BYTE*>(bits) + (c.height > 0 ? stride : 0);
    switch (c.bpp) {
      // Pixels are stored blue, green, red, so red is 2 bytes into pixel 2, which starts at byte 8
      // here and at byte 6 for 24 bits.
      case 32: EXPECT_EQ(row[8 + 2], 255); break;
      case 24: EXPECT_EQ(row[6 + 2], 255); break;
      case 8: EXPECT_EQ(row[2], 1); break;
      // Two pixels share a byte, the left one in the high half, so pixel 2 is the high half of
      // byte 1.
      case 4: EXPECT_EQ(row[1] >> 4, 1); break;
      // Pixel 0 is bit 0x80, so pixel 2 is 0x20.
      case 1: EXPECT_EQ(row[0] & 0x20, 0x20); break;
    }
    // And writes through the pointer reach drawing calls.
    auto* first = static_cast<BYTE*>(bits) + (c.height > 0 ? stride : 0);
    if (c.bpp >= 24) first[0] = 0xFF;  // blue of the top-left pixel
    if (c.bpp >= 24) {
      EXPECT_EQ(GetBValue(GetPixel(dc, 0, 0)), 0xFF) << c.bpp;
    }
    DIBSECTION ds;
    EXPECT_EQ(GetObject(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biBitCount, c.bpp);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
  }
}

TEST(Bitmaps, GetDIBitsBottomUpAndSetDIBits) {
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  HBITMAP bm = CreateCompatibleBitmap(screen, 2, 2);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bm);
  SetPixel(dc, 0, 0, RGB(255, 0, 0));
  SetPixel(dc, 1, 1, RGB(0, 0, 255));
  // GetDIBits and SetDIBits require that the bitmap is not selected into a context.
  SelectObject(dc, old);

  Info query(0, 0, 0);
  // A bit count of 0 with no buffer asks only for the header to be filled in.
  query.bmi.bmiHeader.biBitCount = 0;
  EXPECT_EQ(GetDIBits(screen, bm, 0, 0, nullptr, query.get(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(query.bmi.bmiHeader.biWidth, 2);
  EXPECT_EQ(query.bmi.bmiHeader.biHeight, 2);

  Info info(2, 2, 32);
  std::uint32_t px[4] = {};
  EXPECT_EQ(GetDIBits(screen, bm, 0, 2, px, info.get(), DIB_RGB_COLORS), 2);
  // DIB pixels read as 0xRRGGBB, the reverse of COLORREF, and the mask drops the unused top byte.
  EXPECT_EQ(px[1] & 0xFFFFFF, 0x0000FFu);  // bottom row first: (1,1) blue
  EXPECT_EQ(px[2] & 0xFFFFFF, 0xFF0000u);  // then the top row: (0,0) red

  const std::uint32_t green[4] = {0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00};
  EXPECT_EQ(SetDIBits(screen, bm, 0, 1, green, info.get(), DIB_RGB_COLORS), 1);  // the bottom row only
  SelectObject(dc, bm);
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
  DeleteDC(screen);
}

TEST(Bitmaps, StretchDIBitsCountsSourceRowsFromTheBottom) {
  Info info(1, 2, 32);
  const std::uint32_t px[2] = {0xFF0000, 0x0000FF};  // bottom red, top blue
  SurfaceDC s(2, 2);
  EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 2, 1, 0, 0, 1, 1, px, info.get(), DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(GetPixel(s.dc, 1, 0), RGB(255, 0, 0));  // source row 0 is the bottom one
  EXPECT_EQ(GetPixel(s.dc, 0, 1), RGB(255, 255, 255));

  SurfaceDC d(2, 3);
  // Both rows are supplied, and the picture's top left corner lands at (1,1), so column 0 stays
  // untouched.
  EXPECT_EQ(SetDIBitsToDevice(d.dc, 1, 1, 1, 2, 0, 0, 0, 2, px, info.get(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(GetPixel(d.dc, 1, 1), RGB(0, 0, 255));  // the top row of the picture
  EXPECT_EQ(GetPixel(d.dc, 1, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(d.dc, 0, 1), RGB(255, 255, 255));
}

}  // namespace
