// A context over a small white surface, with pixel reading helpers.
#pragma once
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"

constexpr std::uint32_t kWhitePx = 0xFFFFFFFFu;
constexpr std::uint32_t kBlackPx = 0xFF000000u;
constexpr std::uint32_t kRedPx = 0xFFFF0000u;

struct SurfaceDC {
  TSurface surface;
  HDC dc;
  explicit SurfaceDC(int w = 20, int h = 10, std::uint32_t fill = kWhitePx) : surface(w, h, fill), dc(CreateSurfaceDC(&surface)) {}
  ~SurfaceDC() { DeleteDC(dc); }
  SurfaceDC(const SurfaceDC&) = delete;
  SurfaceDC& operator=(const SurfaceDC&) = delete;
  std::uint32_t At(int x, int y) const { return surface.Row(y)[x]; }
  int CountOf(std::uint32_t px) const {
    int n = 0;
    for (std::uint32_t p : surface.pixels) n += p == px;
    return n;
  }
  int CountNot(std::uint32_t px) const { return surface.width * surface.height - CountOf(px); }
  // Rows as text: '.' white, '#' black, 'o' any other colour.
  std::string Picture() const {
    std::string s;
    for (int y = 0; y < surface.height; ++y) {
      for (int x = 0; x < surface.width; ++x) s += At(x, y) == kWhitePx ? '.' : At(x, y) == kBlackPx ? '#' : 'o';
      s += '\n';
    }
    return s;
  }
};

// Selects an object for the life of a scope and deletes it afterwards.
struct Selected {
  HDC dc;
  HGDIOBJ obj;
  HGDIOBJ old;
  Selected(HDC d, HGDIOBJ o) : dc(d), obj(o), old(SelectObject(d, o)) {}
  ~Selected() {
    SelectObject(dc, old);
    DeleteObject(obj);
  }
};
