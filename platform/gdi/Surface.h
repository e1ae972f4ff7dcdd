// A 32-bit pixel buffer: the memory every device context draws into and every
// display back end presents. Pixels are 0xAARRGGBB words (blue first in
// memory, as in a 32-bit device-independent bitmap), rows top to bottom.
#pragma once
#include <cstdint>
#include <vector>

struct TSurface {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height, row-major

  TSurface() = default;
  TSurface(int w, int h, std::uint32_t fill = 0xFF000000u) { Resize(w, h, fill); }
  void Resize(int w, int h, std::uint32_t fill = 0xFF000000u) {
    width = w;
    height = h;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    if (fill == 0) {
      // Zeroed memory comes cheapest: a fresh buffer is cleared in one go.
      pixels.clear();
      pixels.resize(n);
    } else {
      pixels.assign(n, fill);
    }
  }
  std::uint32_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const std::uint32_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
};
