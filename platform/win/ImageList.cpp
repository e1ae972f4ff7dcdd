// Image lists: the images live side by side in one 32-bit bitmap, their masks
// (when the list has them) in a second one of the same size. In a 32-bit list
// without masks an image whose pixels carry alpha (premultiplied, as icons
// with soft edges are added) is drawn blended by it; opaque images are copied.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/CommCtrl.h"

struct IMAGELIST {
  int cx = 0, cy = 0;
  bool masked = false;
  int count = 0;
  HDC images = nullptr;
  HDC masks = nullptr;
  HBITMAP imageBits = nullptr;
  HBITMAP maskBits = nullptr;
  int capacity = 0;  // images the bitmaps hold
  bool color32 = false;
  std::vector<bool> translucent;  // per image: drawn blended by its alpha
};

namespace {

HBITMAP NewStrip(int w, int h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = std::max(1, w);
  bi.bmiHeader.biHeight = -std::max(1, h);
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// Makes room for `needed` images, keeping those there are.
void Reserve(IMAGELIST& l, int needed) {
  if (needed <= l.capacity) return;
  const int capacity = std::max(needed, l.capacity * 2);
  auto grow = [&](HDC& dc, HBITMAP& bmp, COLORREF fill) {
    HDC next = CreateCompatibleDC(nullptr);
    HBITMAP strip = NewStrip(capacity * l.cx, l.cy);
    SelectObject(next, strip);
    RECT all{0, 0, capacity * l.cx, l.cy};
    HBRUSH b = CreateSolidBrush(fill);
    FillRect(next, &all, b);
    DeleteObject(b);
    if (dc) {
      BitBlt(next, 0, 0, l.capacity * l.cx, l.cy, dc, 0, 0, SRCCOPY);
      DeleteDC(dc);
      DeleteObject(bmp);
    }
    dc = next;
    bmp = strip;
  };
  grow(l.images, l.imageBits, RGB(0, 0, 0));
  if (l.masked) grow(l.masks, l.maskBits, RGB(255, 255, 255));
  l.capacity = capacity;
}

// Copies the top-left w by h pixels of `bmp` to (x, 0) of `to`; `pixels`
// keeps what was copied.
bool Copy(HBITMAP bmp, HDC to, int x, int w, int h, std::vector<std::uint32_t>& pixels) {
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  HDC screen = CreateCompatibleDC(nullptr);
  const int rows = GetDIBits(screen, bmp, 0, static_cast<UINT>(h), pixels.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(screen);
  if (rows <= 0) return false;
  return SetDIBitsToDevice(to, x, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0, static_cast<UINT>(h),
                           pixels.data(), &bi, DIB_RGB_COLORS) > 0;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int /*grow*/) {
  if (cx <= 0 || cy <= 0) return nullptr;
  auto* l = new IMAGELIST;
  l->cx = cx;
  l->cy = cy;
  l->masked = (flags & ILC_MASK) != 0;
  l->color32 = (flags & ILC_COLOR32) != 0;
  Reserve(*l, std::max(1, initial));
  return l;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  if (!list) return FALSE;
  DeleteDC(list->images);
  DeleteObject(list->imageBits);
  if (list->masks) {
    DeleteDC(list->masks);
    DeleteObject(list->maskBits);
  }
  delete list;
  return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (!list) return FALSE;
  if (cx) *cx = list->cx;
  if (cy) *cy = list->cy;
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) { return list ? list->count : 0; }

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count) {
  if (!list) return FALSE;
  Reserve(*list, static_cast<int>(count));
  list->count = static_cast<int>(count);
  list->translucent.resize(count, false);
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  if (!list || !image) return -1;
  BITMAP bm{};
  if (!GetObject(image, sizeof bm, &bm) || bm.bmWidth < list->cx) return -1;
  const int added = bm.bmWidth / list->cx;
  const int first = list->count;
  Reserve(*list, first + added);
  // The pixels are read without selecting the bitmaps, which may be selected
  // into a context of their owner's.
  const int w = added * list->cx;
  std::vector<std::uint32_t> pixels;
  if (!Copy(image, list->images, first * list->cx, w, list->cy, pixels)) return -1;
  // An image carries alpha when some pixel is neither opaque nor, as in a
  // bitmap that keeps no alpha at all, every pixel's alpha is 0.
  list->translucent.resize(static_cast<std::size_t>(first + added), false);
  if (list->color32 && !list->masked) {
    for (int i = 0; i < added; ++i) {
      bool anyVisible = false, anyTranslucent = false;
      for (int y = 0; y < list->cy; ++y)
        for (int x = 0; x < list->cx; ++x) {
          const std::uint32_t a = pixels[static_cast<std::size_t>(y) * w + i * list->cx + x] >> 24;
          anyVisible |= a != 0;
          anyTranslucent |= a != 0xFF;
        }
      list->translucent[static_cast<std::size_t>(first + i)] = anyVisible && anyTranslucent;
    }
  }
  if (list->masked) {
    std::vector<std::uint32_t> maskPixels;
    if (!mask || !Copy(mask, list->masks, first * list->cx, w, list->cy, maskPixels)) {
      RECT r{first * list->cx, 0, first * list->cx + w, list->cy};
      FillRect(list->masks, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
  }
  list->count += added;
  return first;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT /*style*/) {
  if (!list || index < 0 || index >= list->count || !dc) return FALSE;
  const int sx = index * list->cx;
  if (list->masked) {
    // Keep the target where the mask is white, then put the image where it is black.
    BitBlt(dc, x, y, list->cx, list->cy, list->masks, sx, 0, SRCAND);
    HDC tmp = CreateCompatibleDC(nullptr);
    HBITMAP bmp = NewStrip(list->cx, list->cy);
    HGDIOBJ old = SelectObject(tmp, bmp);
    BitBlt(tmp, 0, 0, list->cx, list->cy, list->images, sx, 0, SRCCOPY);
    BitBlt(tmp, 0, 0, list->cx, list->cy, list->masks, sx, 0, 0x00220326);  // DSna: black where masked
    BitBlt(dc, x, y, list->cx, list->cy, tmp, 0, 0, SRCPAINT);
    SelectObject(tmp, old);
    DeleteObject(bmp);
    DeleteDC(tmp);
  } else if (list->translucent[static_cast<std::size_t>(index)]) {
    AlphaBlend(dc, x, y, list->cx, list->cy, list->images, sx, 0, list->cx, list->cy,
               BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  } else {
    BitBlt(dc, x, y, list->cx, list->cy, list->images, sx, 0, SRCCOPY);
  }
  return TRUE;
}
