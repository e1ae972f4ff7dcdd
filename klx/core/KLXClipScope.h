// Clipping inside the caller's clip: a scope that narrows a device context's
// clip region to a rectangle and puts the caller's region back at its end,
// also when drawing fails.
#pragma once
#include "platform/gdi/Gdi.h"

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
