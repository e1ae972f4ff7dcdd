// Rectangle arithmetic and rounding shared by the sources of the graphics
// units; not part of their interface.
#pragma once
#include <algorithm>
#include <cmath>

#include "platform/rtl/WinDef.h"

namespace klx::detail {

// Stores a value that differs from the field's; true when it did, so that a
// setter announces only real changes.
template <typename T>
bool StoreChanged(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

// Nearest integer, halves to the even neighbour.
inline int Nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

inline bool RectIsEmpty(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

inline TRect Offset(TRect r, int dx, int dy) {
  r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
  return r;
}

inline TRect Inflate(TRect r, int dx, int dy) {
  r.left -= dx, r.right += dx, r.top -= dy, r.bottom += dy;
  return r;
}

// The common part of two rectangles; empty (all 0) when they do not overlap.
inline TRect Intersect(const TRect& a, const TRect& b) {
  const TRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
  return RectIsEmpty(r) ? TRect{} : r;
}

// The smallest rectangle holding both; an empty one does not count.
inline TRect Union(const TRect& a, const TRect& b) {
  if (RectIsEmpty(a)) return RectIsEmpty(b) ? TRect{} : b;
  if (RectIsEmpty(b)) return a;
  return TRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

}  // namespace klx::detail
