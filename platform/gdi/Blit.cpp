// Block transfers: BitBlt and StretchBlt with every three-operand raster
// operation, PatBlt, MaskBlt, TransparentBlt, AlphaBlend, and the DIB
// transfers StretchDIBits and SetDIBitsToDevice. Stretching takes the
// nearest source pixel, except that shrinking in the AND and OR modes
// combines the pixels it drops; negative extents mirror.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/GdiInternal.h"

using namespace orv::detail;

namespace {

constexpr std::uint32_t kRgb = 0x00FFFFFFu;
constexpr std::uint32_t kWhitePx = 0xFFFFFFFFu;
constexpr std::uint32_t kBlackPx = 0xFF000000u;

inline std::uint8_t RopByte(DWORD rop) { return static_cast<std::uint8_t>((rop >> 16) & 0xFF); }
inline bool UsesPattern(std::uint8_t r) { return (((r >> 4) ^ r) & 0x0F) != 0; }
inline bool UsesSource(std::uint8_t r) { return (((r >> 2) ^ r) & 0x33) != 0; }

// A source of pixels for a transfer, converted into the destination's kind:
// colour to monochrome turns the source context's background colour into
// white and everything else into black; monochrome to colour paints 0 bits
// in the destination's text colour and 1 bits in its background colour.
struct Source {
  const TSurface* surf = nullptr;
  int originX = 0, originY = 0;  // device coordinates of logical (0, 0)
  bool convertToMono = false;
  std::uint32_t monoKey = 0;  // source background colour, RGB only
  bool convertToColor = false;
  std::uint32_t fg = 0, bg = 0;

  std::uint32_t Convert(std::uint32_t px) const {
    if (convertToMono) return (px & kRgb) == monoKey ? kWhitePx : kBlackPx;
    if (convertToColor) return (px & kRgb) ? bg : fg;
    return px;
  }
};

enum class Mode { Rop, Transparent, Alpha, Mask };

struct Extra {
  std::uint32_t transparentKey = 0;  // RGB of the source colour to skip
  BLENDFUNCTION blend;
  const TSurface* mask = nullptr;
  int maskX = 0, maskY = 0;
  std::uint8_t backRop = 0;
};

inline std::uint32_t Div255(std::uint32_t v) { return (v + 127) / 255; }

std::uint32_t Blend(std::uint32_t s, std::uint32_t d, const BLENDFUNCTION& bf) {
  const std::uint32_t sca = bf.SourceConstantAlpha;
  if (bf.AlphaFormat & AC_SRC_ALPHA) {
    // Premultiplied source: scale all of it by the constant alpha, then over.
    const std::uint32_t sa = Div255((s >> 24) * sca);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const std::uint32_t sc = Div255(((s >> shift) & 0xFF) * sca);
      const std::uint32_t dc = (d >> shift) & 0xFF;
      out |= std::min<std::uint32_t>(255, sc + Div255(dc * (255 - sa))) << shift;
    }
    return out;
  }
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t sc = (shift == 24) ? 255 : (s >> shift) & 0xFF;
    const std::uint32_t dc = (d >> shift) & 0xFF;
    out |= Div255(sc * sca + dc * (255 - sca)) << shift;
  }
  return out;
}

template <class Op>
void RowLoop(std::uint32_t* d, const std::uint32_t* s, int n, Op op) {
  for (int i = 0; i < n; ++i) d[i] = op(s[i], d[i]);
}

// Source pixels already converted and laid out for a run of the
// destination row; combines them with the destination.
void CombineRun(std::uint32_t* d, const std::uint32_t* s, int n, std::uint8_t rop, const Ink* pattern, int y, int x0) {
  switch (rop) {
    case 0xCC: std::memcpy(d, s, static_cast<std::size_t>(n) * 4); return;
    case 0x33: RowLoop(d, s, n, [](std::uint32_t sp, std::uint32_t) { return kBlackPx | ~sp; }); return;
    case 0x88: RowLoop(d, s, n, [](std::uint32_t sp, std::uint32_t dp) { return kBlackPx | (sp & dp); }); return;
    case 0xEE: RowLoop(d, s, n, [](std::uint32_t sp, std::uint32_t dp) { return kBlackPx | sp | dp; }); return;
    case 0x66: RowLoop(d, s, n, [](std::uint32_t sp, std::uint32_t dp) { return kBlackPx | (sp ^ dp); }); return;
    case 0x44: RowLoop(d, s, n, [](std::uint32_t sp, std::uint32_t dp) { return kBlackPx | (sp & ~dp); }); return;
    case 0x11: RowLoop(d, s, n, [](std::uint32_t sp, std::uint32_t dp) { return kBlackPx | ~(sp | dp); }); return;
    case 0xBB: RowLoop(d, s, n, [](std::uint32_t sp, std::uint32_t dp) { return kBlackPx | ~sp | dp; }); return;
    default: break;
  }
  if (pattern && UsesPattern(rop)) {
    if (!pattern->IsPattern()) {
      const std::uint32_t p = pattern->color;
      for (int i = 0; i < n; ++i) d[i] = ApplyRop3(rop, p, s[i], d[i]);
      return;
    }
    const int ph = pattern->ph, pw = pattern->pw;
    const int py = ((y - pattern->oy) % ph + ph) % ph;
    int px = ((x0 - pattern->ox) % pw + pw) % pw;
    const std::uint32_t* prow = pattern->pat.data() + static_cast<std::size_t>(py) * pw;
    for (int i = 0; i < n; ++i) {
      d[i] = ApplyRop3(rop, prow[px], s[i], d[i]);
      if (++px == pw) px = 0;
    }
    return;
  }
  for (int i = 0; i < n; ++i) d[i] = ApplyRop3(rop, 0, s[i], d[i]);
}

// The source pixels [first, last) that fall on destination pixel i; one
// pixel when enlarging.
std::pair<int, int> SourceRange(int i, int dsize, int ssize, bool mirror) {
  int a, b;
  if (ssize <= dsize) {
    a = dsize == ssize ? i : static_cast<int>((2LL * i + 1) * ssize / (2LL * dsize));
    b = a + 1;
  } else {
    a = static_cast<int>(std::int64_t{i} * ssize / dsize);
    b = std::max(a + 1, static_cast<int>((std::int64_t{i} + 1) * ssize / dsize));
  }
  if (mirror) return {ssize - b, ssize - a};
  return {a, b};
}

struct Axis {
  int start = 0;  // first destination (device) or source (device) coordinate
  int size = 0;   // absolute extent
  bool flip = false;
};
// A negative extent runs from `pos` backwards: x = W - 1 with width -W
// mirrors into columns 0 to W - 1.
Axis Normalize(int pos, int ext) {
  if (ext < 0) return Axis{pos + ext + 1, -ext, true};
  return Axis{pos, ext, false};
}

// The destination span of logical [pos, pos + ext) on the device, whose ends
// are d0 and d1: a turned-round axis of the mapping mirrors the picture (the
// span itself stays the pixels between the two device ends), a negative
// extent mirrors it once more.
Axis DeviceAxis(int d0, int d1, int ext) {
  if (d1 - d0 == ext) return Normalize(d0, ext);
  const bool turned = (d1 < d0) != (ext < 0);
  return Axis{std::min(d0, d1), std::abs(d1 - d0), turned != (ext < 0)};
}

// Index of the source pixel for destination index i (nearest neighbour).
inline int SourceIndex(int i, int dsize, int ssize, bool mirror) {
  const int j = dsize == ssize ? i : static_cast<int>((2LL * i + 1) * ssize / (2LL * dsize));
  return mirror ? ssize - 1 - j : j;
}

BOOL Transfer(HDC__* dst, int x, int y, int w, int h, const Source& src, int sx, int sy, int sw, int sh,
              std::uint8_t rop, Mode mode, const Extra& extra) {
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return 1;
  SurfaceAccess access(dst);
  TSurface* ds = access.surf;
  if (!ds || !src.surf) return 1;

  const Axis dx = DeviceAxis(dst->DX(x), dst->DX(x + w), w);
  const Axis dy = DeviceAxis(dst->DY(y), dst->DY(y + h), h);
  const Axis ax = Normalize(src.originX + sx, sw), ay = Normalize(src.originY + sy, sh);
  const bool mirrorX = dx.flip != ax.flip, mirrorY = dy.flip != ay.flip;

  // Copy the source first when it is the destination itself, so that
  // overlapping moves read unchanged pixels.
  TSurface copy;
  const TSurface* ss = src.surf;
  if (ss == ds) {
    copy = *ss;
    ss = &copy;
  }

  // Only the columns and rows inside the clip are worked out.
  const RECT bounds = dst->ClipBounds();
  const int visLeft = std::max(dx.start, bounds.left), visRight = std::min(dx.start + dx.size, bounds.right);
  const int visTop = std::max(dy.start, bounds.top), visBottom = std::min(dy.start + dy.size, bounds.bottom);
  if (visLeft >= visRight || visTop >= visBottom) return 1;
  std::vector<int> cols(static_cast<std::size_t>(dx.size > 0 ? visRight - visLeft : 0));
  for (int x = visLeft; x < visRight; ++x)
    cols[x - visLeft] = ax.start + SourceIndex(x - dx.start, dx.size, ax.size, mirrorX);

  const Ink pattern = UsesPattern(rop) || (mode == Mode::Mask && UsesPattern(extra.backRop))
                          ? BrushInk(dst, dst->s.brush.get(), rop)
                          : Ink{};
  std::vector<std::uint32_t> run(cols.size());
  const std::vector<RECT>& clips = dst->ClipRects();
  // An unscaled, unmirrored copy of colour pixels moves whole runs.
  const bool plainCopy = rop == 0xCC && !src.convertToMono && !src.convertToColor && dx.size == ax.size && !mirrorX;
  // The destination columns whose source columns lie inside the source.
  int plainLo = visRight, plainHi = visLeft;
  if (plainCopy && !cols.empty()) {
    plainLo = visLeft + std::clamp(-cols.front(), 0, visRight - visLeft);
    plainHi = visLeft + std::clamp(ss->width - cols.front(), 0, visRight - visLeft);
  }

  // Shrinking in the AND and OR modes combines every source pixel that
  // falls on a destination pixel, so thin black (or white) lines survive.
  const int stretch = dst->s.stretchMode;
  if (mode == Mode::Rop && (stretch == BLACKONWHITE || stretch == WHITEONBLACK) &&
      (ax.size > dx.size || ay.size > dy.size)) {
    const bool useAnd = stretch == BLACKONWHITE;
    for (int ty = visTop; ty < visBottom; ++ty) {
      const auto [r0, r1] = SourceRange(ty - dy.start, dy.size, ay.size, mirrorY);
      for (const RECT& c : clips) {
        if (ty < c.top || ty >= c.bottom) continue;
        const int a = std::max(visLeft, c.left), e = std::min(visRight, c.right);
        int n = 0, first = -1;
        auto flush = [&] {
          if (n > 0) CombineRun(ds->Row(ty) + first, run.data(), n, rop, &pattern, ty, first);
          n = 0;
          first = -1;
        };
        for (int x = a; x < e; ++x) {
          const auto [c0, c1] = SourceRange(x - dx.start, dx.size, ax.size, mirrorX);
          std::uint32_t acc = useAnd ? 0xFFFFFFFFu : 0;
          bool any = false;
          for (int r = r0; r < r1; ++r) {
            const int yy = ay.start + r;
            if (yy < 0 || yy >= ss->height) continue;
            for (int q = c0; q < c1; ++q) {
              const int xx = ax.start + q;
              if (xx < 0 || xx >= ss->width) continue;
              const std::uint32_t px = src.Convert(ss->Row(yy)[xx]);
              acc = useAnd ? (acc & px) : (acc | px);
              any = true;
            }
          }
          if (!any) {
            flush();
            continue;
          }
          if (first < 0) first = x;
          run[n++] = acc;
        }
        flush();
      }
    }
    return 1;
  }

  for (int ty = visTop; ty < visBottom; ++ty) {
    const int i = ty - dy.start;
    const int syy = ay.start + SourceIndex(i, dy.size, ay.size, mirrorY);
    if (syy < 0 || syy >= ss->height) continue;
    const std::uint32_t* srow = ss->Row(syy);
    for (const RECT& c : clips) {
      if (ty < c.top || ty >= c.bottom) continue;
      const int a = std::max(visLeft, c.left), e = std::min(visRight, c.right);
      if (a >= e) continue;
      if (plainCopy && mode == Mode::Rop) {
        const int from = std::max(a, plainLo), to = std::min(e, plainHi);
        if (from < to)
          std::memcpy(ds->Row(ty) + from, srow + cols[from - visLeft], static_cast<std::size_t>(to - from) * 4);
        continue;
      }
      // Split the run where source columns fall outside the source.
      int k = a;
      while (k < e) {
        while (k < e && (cols[k - visLeft] < 0 || cols[k - visLeft] >= ss->width)) ++k;
        int m = k;
        while (m < e && cols[m - visLeft] >= 0 && cols[m - visLeft] < ss->width) ++m;
        if (m > k) {
          std::uint32_t* drow = ds->Row(ty) + k;
          const int n = m - k;
          switch (mode) {
            case Mode::Rop:
              for (int q = 0; q < n; ++q) run[q] = src.Convert(srow[cols[k + q - visLeft]]);
              CombineRun(drow, run.data(), n, rop, &pattern, ty, k);
              break;
            case Mode::Transparent:
              for (int q = 0; q < n; ++q) {
                const std::uint32_t sp = srow[cols[k + q - visLeft]];
                if ((sp & kRgb) != extra.transparentKey) drow[q] = src.Convert(sp) | kBlackPx;
              }
              break;
            case Mode::Alpha:
              for (int q = 0; q < n; ++q) drow[q] = Blend(srow[cols[k + q - visLeft]], drow[q], extra.blend);
              break;
            case Mode::Mask: {
              const int my = extra.maskY + (syy - ay.start);
              for (int q = 0; q < n; ++q) {
                const int sxx = cols[k + q - visLeft];
                const int mx = extra.maskX + (sxx - ax.start);
                bool fore = true;
                if (extra.mask) {
                  fore = my >= 0 && my < extra.mask->height && mx >= 0 && mx < extra.mask->width &&
                         (extra.mask->Row(my)[mx] & kRgb) != 0;
                }
                std::uint32_t sp = src.Convert(srow[sxx]);
                CombineRun(drow + q, &sp, 1, fore ? rop : extra.backRop, &pattern, ty, k + q);
              }
              break;
            }
          }
        }
        k = m;
      }
    }
  }
  return 1;
}

bool MakeSource(HDC__* dst, HDC__* srcDc, Source& src) {
  src.surf = srcDc->Surface();
  if (!src.surf) return false;
  if (srcDc->kind == HDC__::Kind::Memory && srcDc->s.bitmap) srcDc->s.bitmap->Import();
  src.originX = srcDc->DX(0);
  src.originY = srcDc->DY(0);
  const bool srcMono = srcDc->Mono(), dstMono = dst->Mono();
  if (dstMono && !srcMono) {
    src.convertToMono = true;
    src.monoKey = PixelOfRGB(ResolveColor(srcDc->s.bkColor)) & kRgb;
  } else if (srcMono && !dstMono) {
    src.convertToColor = true;
    src.fg = ColorPixel(dst, dst->s.textColor);
    src.bg = ColorPixel(dst, dst->s.bkColor);
  }
  return true;
}

}  // namespace

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  HDC__* dc = CheckDC(hdc);
  const std::uint8_t r = RopByte(rop);
  if (!dc || UsesSource(r)) return 0;
  SurfaceAccess access(dc);
  if (!access.surf) return 1;
  const Ink ink = UsesPattern(r) ? BrushInk(dc, dc->s.brush.get(), r) : SolidInk(dc, 0, r);
  FillDeviceRect(dc, access.surf, dc->DR(RECT{x, y, x + w, y + h}), ink);
  return 1;
}

BOOL StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop) {
  HDC__* dst = CheckDC(hdst);
  if (!dst) return 0;
  const std::uint8_t r = RopByte(rop);
  if (!UsesSource(r)) return PatBlt(hdst, x, y, w, h, rop);
  HDC__* srcDc = CheckDC(hsrc);
  if (!srcDc) return 0;
  Source src;
  if (!MakeSource(dst, srcDc, src)) return 0;
  return Transfer(dst, x, y, w, h, src, xSrc, ySrc, wSrc, hSrc, r, Mode::Rop, Extra{});
}

BOOL BitBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xSrc, int ySrc, DWORD rop) {
  return StretchBlt(hdst, x, y, w, h, hsrc, xSrc, ySrc, w, h, rop);
}

BOOL MaskBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xSrc, int ySrc, HBITMAP mask, int xMask, int yMask,
             DWORD rop4) {
  if (!mask) return BitBlt(hdst, x, y, w, h, hsrc, xSrc, ySrc, rop4 & 0x00FFFFFFu);
  HDC__* dst = CheckDC(hdst);
  BitmapObject* m = CheckBitmap(mask);
  if (!dst || !m || !m->mono) return 0;
  Source src;
  HDC__* srcDc = CheckDC(hsrc);
  TSurface blank;
  if (srcDc) {
    if (!MakeSource(dst, srcDc, src)) return 0;
  } else {
    // Operations without a source still walk the mask; give them one.
    if (!BitmapSizeOk(std::abs(std::int64_t{w}), std::abs(std::int64_t{h}))) return 0;
    blank.Resize(std::abs(w), std::abs(h), kBlackPx);
    src.surf = &blank;
    xSrc = ySrc = 0;
  }
  Extra extra;
  extra.mask = &m->surf;
  extra.maskX = xMask;
  extra.maskY = yMask;
  extra.backRop = static_cast<std::uint8_t>((rop4 >> 24) & 0xFF);
  return Transfer(dst, x, y, w, h, src, xSrc, ySrc, w, h, RopByte(rop4), Mode::Mask, extra);
}

BOOL TransparentBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xSrc, int ySrc, int wSrc, int hSrc,
                    UINT transparent) {
  HDC__* dst = CheckDC(hdst);
  HDC__* srcDc = CheckDC(hsrc);
  if (!dst || !srcDc || w < 0 || h < 0 || wSrc < 0 || hSrc < 0) return 0;
  Source src;
  if (!MakeSource(dst, srcDc, src)) return 0;
  Extra extra;
  extra.transparentKey = PixelOfRGB(ResolveColor(transparent)) & kRgb;
  return Transfer(dst, x, y, w, h, src, xSrc, ySrc, wSrc, hSrc, 0xCC, Mode::Transparent, extra);
}

BOOL AlphaBlend(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xSrc, int ySrc, int wSrc, int hSrc,
                BLENDFUNCTION blend) {
  HDC__* dst = CheckDC(hdst);
  HDC__* srcDc = CheckDC(hsrc);
  if (!dst || !srcDc || w < 0 || h < 0 || wSrc < 0 || hSrc < 0 || blend.BlendOp != AC_SRC_OVER) return 0;
  Source src;
  if (!MakeSource(dst, srcDc, src)) return 0;
  // The source rectangle must lie inside the source surface.
  const int sx = src.originX + xSrc, sy = src.originY + ySrc;
  if (sx < 0 || sy < 0 || sx + wSrc > src.surf->width || sy + hSrc > src.surf->height) return 0;
  Extra extra;
  extra.blend = blend;
  return Transfer(dst, x, y, w, h, src, xSrc, ySrc, wSrc, hSrc, 0xCC, Mode::Alpha, extra);
}

namespace {
// A DIB decoded into a surface, top row first.
bool DecodeDib(const void* bits, const BITMAPINFO* bmi, UINT usage, DibFormat& f, TSurface& out) {
  if (!bits || !f.From(bmi, usage)) return false;
  out.Resize(f.width, f.height, kBlackPx);
  for (int y = 0; y < f.height; ++y) f.ReadRow(bits, y, out.Row(y));
  return true;
}
}  // namespace

int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  DibFormat f;
  TSurface pic;
  if (!DecodeDib(bits, bmi, usage, f, pic)) return 0;
  // Source coordinates of a bottom-up DIB count from its lower-left corner.
  const int top = f.topDown ? ySrc : f.height - ySrc - hSrc;
  Source src;
  src.surf = &pic;
  if (dc->Mono()) {
    src.convertToMono = true;
    src.monoKey = PixelOfRGB(ResolveColor(dc->s.bkColor)) & kRgb;
  }
  const std::uint8_t r = RopByte(rop);
  if (!Transfer(dc, xDest, yDest, wDest, hDest, src, xSrc, top, wSrc, hSrc, r, Mode::Rop, Extra{})) return 0;
  return std::abs(hSrc);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* bmi, UINT usage) {
  HDC__* dc = CheckDC(hdc);
  DibFormat f;
  if (!dc || !bits || !f.From(bmi, usage)) return 0;
  // The given scans, placed in a picture of the DIB's full height.
  TSurface pic(f.width, f.height, kBlackPx);
  const UINT n = std::min<UINT>(lines, f.height > static_cast<int>(startScan) ? f.height - startScan : 0);
  const auto* in = static_cast<const std::uint8_t*>(bits);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(f.width));
  DibFormat one = f;
  one.height = 1;
  one.topDown = true;
  for (UINT i = 0; i < n; ++i) {
    const int scan = static_cast<int>(startScan + i);
    const int y = f.topDown ? scan : f.height - 1 - scan;
    one.ReadRow(in + static_cast<std::size_t>(i) * f.stride, 0, pic.Row(y));
  }
  const int top = f.topDown ? ySrc : f.height - ySrc - static_cast<int>(h);
  Source src;
  src.surf = &pic;
  Transfer(dc, xDest, yDest, static_cast<int>(w), static_cast<int>(h), src, xSrc, top, static_cast<int>(w),
           static_cast<int>(h), 0xCC, Mode::Rop, Extra{});
  return static_cast<int>(n);
}
