// Small rectangle helpers of the page control and the status bar.
#pragma once
#include "platform/rtl/WinDef.h"

namespace klx::rects {
inline void Grow(TRect& r, int dx, int dy) {
  r.left -= dx;
  r.top -= dy;
  r.right += dx;
  r.bottom += dy;
}
inline bool Empty(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }
// Right and bottom edges excluded.
inline bool Holds(const TRect& r, const TPoint& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
}  // namespace klx::rects
