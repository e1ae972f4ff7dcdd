// The base clip of a surface context (SetDCBaseClip) given as rectangles:
// the window layer works out what of a window shows as rectangles and makes
// a context for every paint, without a region handle in between. And the
// controls' exclusion of their windowless children from a paint's clip.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/gdi/GdiTypes.h"

// The base clip as the union of `count` rectangles in device coordinates.
BOOL SetDCBaseClipRects(HDC hdc, const RECT* rects, int count);

// Takes `count` rectangles (logical units) out of the context's clip in one
// step, as as many ExcludeClipRect calls would. The clip drawing uses is made
// when something is drawn: a context that draws nothing more never makes it.
BOOL ExcludeClipRectList(HDC hdc, const RECT* rects, int count);

// Rectangles written band by band from the top, each band left to right (a
// clip, a region): where the band just written, from `band` to the end of
// `out`, touches the band before it (from `prevBand` to `band`) and has its
// columns, that band grows down over it instead. True when it did.
inline bool JoinBandAbove(std::vector<RECT>& out, std::size_t prevBand, std::size_t band) {
  if (out.size() <= band || band <= prevBand || band - prevBand != out.size() - band) return false;
  const auto top = out[band].top, bottom = out[band].bottom;
  if (out[prevBand].bottom != top ||
      !std::equal(out.begin() + static_cast<std::ptrdiff_t>(band), out.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(prevBand),
                  [](const RECT& a, const RECT& b) { return a.left == b.left && a.right == b.right; }))
    return false;
  for (std::size_t k = prevBand; k < band; ++k) out[k].bottom = bottom;
  out.resize(band);
  return true;
}
