// Small pictures for the Keyflow bitmap tests: a TkfBitmap made from rows of
// colours, and its pixels read back as colours.
#pragma once
#include <initializer_list>
#include <ostream>
#include <vector>

#include "keyflow/edits/kfbitmap.h"

namespace kfbitmap_test {

inline TkfColor Px(int r, int g, int b) {
  return TkfColor{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r)};
}

using Picture = std::vector<std::vector<TkfColor>>;

inline void Load(TkfBitmap& bitmap, const Picture& rows) {
  bitmap.LoadBlank(rows.empty() ? 0 : static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x) bitmap.GetPixels()[y][x] = rows[y][x];
}

inline Picture Read(TkfBitmap& bitmap) {
  Picture out(static_cast<std::size_t>(bitmap.GetHeight()));
  for (int y = 0; y < bitmap.GetHeight(); ++y)
    out[static_cast<std::size_t>(y)].assign(bitmap.GetPixels()[y], bitmap.GetPixels()[y] + bitmap.GetWidth());
  return out;
}

// A picture whose every pixel differs: red counts columns, green rows.
inline Picture Ramp(int w, int h) {
  Picture p(static_cast<std::size_t>(h), std::vector<TkfColor>(static_cast<std::size_t>(w)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[y][x] = Px(20 * x + 3, 30 * y + 5, (7 * x + 11 * y) % 256);
  return p;
}

// The colour of a canvas pixel as a bitmap pixel.
inline TkfColor CanvasPx(TCanvas* canvas, int x, int y) {
  const TColor c = canvas->GetPixel(x, y);
  return Px(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace kfbitmap_test

inline std::ostream& operator<<(std::ostream& os, const TkfColor& c) {
  return os << "(r" << int(c.r) << " g" << int(c.g) << " b" << int(c.b) << ")";
}
