// A white surface with a device context and a drawing surface over it, and
// pixel helpers, for the drawing tests of the SKY units.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"

struct SkySurface {
  TSurface surface;
  HDC dc;
  SkySurface(int w, int h, std::uint32_t fill = 0xFFFFFFFFu) : surface(w, h, fill), dc(CreateSurfaceDC(&surface)) {}
  ~SkySurface() { DeleteDC(dc); }
  std::uint32_t At(int x, int y) const { return surface.Row(y)[x] & 0xFFFFFFu; }
  int Red(int x, int y) const { return (At(x, y) >> 16) & 0xFF; }
  int Green(int x, int y) const { return (At(x, y) >> 8) & 0xFF; }
  int Blue(int x, int y) const { return At(x, y) & 0xFF; }
  // The bounding box of pixels that differ from `background`: left, top, right, bottom (exclusive); all 0 when none.
  RECT Ink(std::uint32_t background = 0xFFFFFF) const {
    RECT r{surface.width, surface.height, 0, 0};
    for (int y = 0; y < surface.height; ++y)
      for (int x = 0; x < surface.width; ++x)
        if (At(x, y) != background) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    if (r.right == 0) r = RECT{0, 0, 0, 0};
    return r;
  }
};
