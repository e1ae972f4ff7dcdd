// Helpers shared by the drawing sources of the KLX core: clipping inside the
// caller's clip, packed positions, and a pixel buffer that a memory context
// draws into without copies.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gdi/Gdi.h"

// A scope that narrows a device context's clip region to a rectangle and puts
// the caller's region back at its end, also when drawing fails.
class TKLXClipScope {
 public:
  explicit TKLXClipScope(HDC dc) : FDC(dc), FSaved(CreateRectRgn(0, 0, 0, 0)) {
    FHad = GetClipRgn(dc, FSaved) == 1;
  }
  TKLXClipScope(HDC dc, const TRect& rect) : TKLXClipScope(dc) { Narrow(rect); }
  ~TKLXClipScope() {
    SelectClipRgn(FDC, FHad ? FSaved : nullptr);
    DeleteObject(FSaved);
  }
  TKLXClipScope(const TKLXClipScope&) = delete;
  TKLXClipScope& operator=(const TKLXClipScope&) = delete;

  // Drawing is limited to `rect` as well (logical coordinates).
  void Narrow(const TRect& rect) { IntersectClipRect(FDC, rect.left, rect.top, rect.right, rect.bottom); }

 private:
  HDC FDC;
  HRGN FSaved;
  bool FHad = false;
};

// A rectangle moved by a packed position (low word x, high word y, both
// unsigned); a position of 0 leaves it where it is.
inline TRect KLXMovedByPos(const TRect& rect, Integer pos) {
  if (pos == 0) return rect;
  const auto packed = static_cast<unsigned>(pos);
  const int dx = static_cast<int>(packed & 0xFFFFu), dy = static_cast<int>(packed >> 16);
  return TRect{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// Whether drawing calls on the context work on its pixels where they are. A
// device-independent section other than a top-down 32-bit one keeps bytes of
// its own that every call copies in and out, so many small calls on it cost
// more than one copy of a finished picture.
inline bool KLXDrawsInPlace(HDC dc) {
  HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
  DIBSECTION ds{};
  if (!bitmap || GetObject(bitmap, sizeof ds, &ds) != static_cast<int>(sizeof ds)) return true;
  return ds.dsBmih.biHeight < 0 && ds.dsBmih.biBitCount == 32;
}

// A w x h picture of 32-bit pixels (0xAARRGGBB), rows top to bottom, selected
// into a memory context. A top-down 32-bit section is the context's own pixel
// memory, so writing rows and copying the picture away touch each pixel once.
class TKLXSectionBuffer {
 public:
  TKLXSectionBuffer(int w, int h) : FWidth(w), FHeight(h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    FDC = CreateCompatibleDC(nullptr);
    FBitmap = CreateDIBSection(FDC, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&FBits), nullptr, 0);
    if (FBitmap) FOld = SelectObject(FDC, FBitmap);
  }
  ~TKLXSectionBuffer() {
    if (FBitmap) SelectObject(FDC, FOld);
    DeleteObject(FBitmap);
    DeleteDC(FDC);
  }
  TKLXSectionBuffer(const TKLXSectionBuffer&) = delete;
  TKLXSectionBuffer& operator=(const TKLXSectionBuffer&) = delete;

  bool Valid() const { return FBitmap && FBits; }
  HDC DC() const { return FDC; }
  std::uint32_t* Bits() const { return FBits; }
  std::size_t Count() const { return static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight); }
  std::uint32_t* Row(int y) const { return FBits + static_cast<std::size_t>(y) * FWidth; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

 private:
  int FWidth, FHeight;
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOld = nullptr;
  std::uint32_t* FBits = nullptr;
};
