// Image lists: images added side by side from one bitmap, and drawn with
// their masks keeping what lies beneath.
#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "platform/win/CommCtrl.h"

namespace {

// A 32-bit bitmap selected into its own context, filled with one colour.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  Canvas(int w, int h, COLORREF fill) {
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bmp);
    Fill(RECT{0, 0, w, h}, fill);
  }
  ~Canvas() {
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  void Fill(const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

TEST(ImageList, ImagesComeFromOneStripAndMasksKeepTheBackground) {
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 1, 1);
  ASSERT_NE(list, nullptr);
  // Two images: red, then blue; the mask makes the right half of each
  // transparent. Both bitmaps stay selected into their contexts, as an
  // owner's canvas keeps them.
  Canvas strip(8, 4, RGB(255, 0, 0));
  strip.Fill(RECT{4, 0, 8, 4}, RGB(0, 0, 255));
  Canvas mask(8, 4, RGB(0, 0, 0));
  mask.Fill(RECT{2, 0, 4, 4}, RGB(255, 255, 255));
  mask.Fill(RECT{6, 0, 8, 4}, RGB(255, 255, 255));
  HBITMAP image = strip.bmp, maskBits = mask.bmp;
  EXPECT_EQ(ImageList_Add(list, image, maskBits), 0);
  EXPECT_EQ(ImageList_Add(list, image, maskBits), 2) << "the next index after two images";
  EXPECT_EQ(ImageList_GetImageCount(list), 4);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 4);
  EXPECT_EQ(cy, 4);

  struct Case {
    int index;
    bool drawn;
    COLORREF left, right;  // at x 1 and x 3 of the image
  };
  const COLORREF ground = RGB(0, 255, 0);
  for (const Case& c : {Case{0, true, RGB(255, 0, 0), ground}, Case{1, true, RGB(0, 0, 255), ground},
                        Case{3, true, RGB(0, 0, 255), ground}, Case{4, false, ground, ground},
                        Case{-1, false, ground, ground}}) {
    SCOPED_TRACE(c.index);
    Canvas target(10, 10, ground);
    EXPECT_EQ(ImageList_Draw(list, c.index, target.dc, 3, 3, 0) != FALSE, c.drawn);
    EXPECT_EQ(target.At(4, 4), c.left);
    EXPECT_EQ(target.At(6, 4), c.right);
    EXPECT_EQ(target.At(2, 2), ground) << "nothing outside the image";
  }
  EXPECT_TRUE(ImageList_SetImageCount(list, 1));
  EXPECT_EQ(ImageList_GetImageCount(list), 1);
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_Create(0, 4, ILC_COLOR32, 1, 1), nullptr);
}

}  // namespace
