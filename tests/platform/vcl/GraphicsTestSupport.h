// A canvas drawing into a small pixel surface, created lazily through the
// canvas's handle hook as a control's canvas would, with pixel helpers.
#pragma once
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "platform/vcl/Graphics.h"

constexpr std::uint32_t kWhitePx = 0xFFFFFFFFu;
constexpr std::uint32_t kBlackPx = 0xFF000000u;

class TSurfaceCanvas : public TCanvas {
 public:
  explicit TSurfaceCanvas(int w = 20, int h = 10, std::uint32_t fill = kWhitePx) : surface(w, h, fill) {}
  ~TSurfaceCanvas() override {
    HDC dc = HandleAllocated() ? GetHandle() : nullptr;
    SetHandle(nullptr);
    if (dc) DeleteDC(dc);
  }
  std::uint32_t At(int x, int y) const { return surface.Row(y)[x] | 0xFF000000u; }
  // Rows as text: '.' white, '#' black, 'o' any other colour.
  std::string Picture() const {
    std::string s;
    for (int y = 0; y < surface.height; ++y) {
      for (int x = 0; x < surface.width; ++x) s += At(x, y) == kWhitePx ? '.' : At(x, y) == kBlackPx ? '#' : 'o';
      s += '\n';
    }
    return s;
  }

  TSurface surface;
  int handlesCreated = 0;

 protected:
  void CreateHandle() override {
    ++handlesCreated;
    SetHandle(CreateSurfaceDC(&surface));
  }
};
