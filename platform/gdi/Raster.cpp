// The span painter every primitive ends in: raster operations from their
// truth tables, the ink of pens and brushes (solid, hatched, pattern), colour
// resolution for colour and monochrome surfaces, and clipped span and
// rectangle fills.
#include <algorithm>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gdi/GdiInternal.h"

namespace orv::detail {

namespace {
constexpr int kHatchSize = 8;
constexpr std::uint32_t kRgbMask = 0x00FFFFFFu;

// 8x8 hatch masks, one byte per row, bit 7 = leftmost pixel.
const std::uint8_t* HatchRows(int hatch) {
  static const std::uint8_t rows[6][kHatchSize] = {
      {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},  // HS_HORIZONTAL
      {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // HS_VERTICAL
      {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL
      {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL
      {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},  // HS_CROSS
      {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
  };
  return rows[std::clamp(hatch, 0, 5)];
}

inline int Mod(int a, int m) {
  const int r = a % m;
  return r < 0 ? r + m : r;
}
}  // namespace

std::uint8_t Rop3OfRop2(int rop2) {
  // A binary operation's table is indexed by pen * 2 + destination.
  const int table = std::clamp<int>(rop2, R2_BLACK, R2_WHITE) - 1;
  std::uint8_t rop = 0;
  for (int i = 0; i < 8; ++i) {
    const int p = (i >> 2) & 1, d = i & 1;
    if (table & (1 << (p * 2 + d))) rop |= static_cast<std::uint8_t>(1 << i);
  }
  return rop;
}

std::uint32_t ApplyRop3(std::uint8_t rop, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  std::uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(rop & (1 << i))) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return kOpaque | (r & kRgbMask);
}

COLORREF ResolveColor(COLORREF c) {
  if ((c & 0xFF000000u) == 0x01000000u) {  // PALETTEINDEX: the default palette's entry
    const PALETTEENTRY& e = SystemPalette()[std::min<UINT>(c & 0xFFFF, 19)];
    return RGB(e.peRed, e.peGreen, e.peBlue);
  }
  return c & kRgbMask;
}

std::uint32_t ColorPixel(HDC__* dc, COLORREF c) {
  const std::uint32_t px = PixelOfRGB(ResolveColor(c));
  return dc && dc->Mono() ? MonoOf(px) : px;
}

Ink SolidInk(HDC__* dc, COLORREF c, std::uint8_t rop) {
  Ink ink;
  ink.rop = rop;
  ink.color = ColorPixel(dc, c);
  return ink;
}

Ink PenInk(HDC__* dc, std::uint8_t rop) {
  PenObject* pen = dc->s.pen.get();
  if (!pen || pen->Kind() == PS_NULL) {
    Ink none;
    none.none = true;
    return none;
  }
  return SolidInk(dc, pen->dcPen ? dc->s.dcPenColor : pen->color, rop);
}

Ink BrushInk(HDC__* dc, BrushObject* brush, std::uint8_t rop) {
  Ink ink;
  ink.rop = rop;
  if (!brush || brush->style == BS_NULL) {
    ink.none = true;
    return ink;
  }
  if (brush->style == BS_SOLID) {
    ink.color = ColorPixel(dc, brush->dcBrush ? dc->s.dcBrushColor : brush->color);
    return ink;
  }
  ink.ox = dc->s.brushOrg.x;
  ink.oy = dc->s.brushOrg.y;
  if (brush->style == BS_HATCHED) {
    const std::uint8_t* rows = HatchRows(brush->hatch);
    const std::uint32_t fg = ColorPixel(dc, brush->color), bg = ColorPixel(dc, dc->s.bkColor);
    const bool transparent = dc->s.bkMode == TRANSPARENT;
    ink.pw = ink.ph = kHatchSize;
    ink.pat.resize(kHatchSize * kHatchSize);
    if (transparent) ink.patMask.resize(kHatchSize * kHatchSize);
    for (int y = 0; y < kHatchSize; ++y)
      for (int x = 0; x < kHatchSize; ++x) {
        const bool on = rows[y] & (0x80 >> x);
        ink.pat[y * kHatchSize + x] = on ? fg : bg;
        if (transparent) ink.patMask[y * kHatchSize + x] = on ? 1 : 0;
      }
    return ink;
  }
  // Pattern brushes; a monochrome pattern shows its 0 pixels in the text
  // colour and its 1 pixels in the background colour of the context.
  ink.pw = brush->patW;
  ink.ph = brush->patH;
  ink.pat = brush->pattern;
  if (brush->patMono) {
    const std::uint32_t fg = ColorPixel(dc, dc->s.textColor), bg = ColorPixel(dc, dc->s.bkColor);
    for (std::uint32_t& p : ink.pat) p = (p & kRgbMask) ? bg : fg;
  } else {
    for (std::uint32_t& p : ink.pat) p = dc->Mono() ? MonoOf(p) : (p | kOpaque);
  }
  return ink;
}

namespace {
#if defined(__x86_64__)
// Eight pixels a store.
__attribute__((target("avx2"))) void FillPixelsWide(std::uint32_t* p, int n, std::uint32_t c) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(c));
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i + 8), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i + 16), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i + 24), v);
  }
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), v);
  if (i < n) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + n - 8), v);
}
// `rows` rows of n pixels, `stride` pixels apart, sixteen pixels a store on
// processors that have the registers for it (the fills of a repaint then
// write as fast as the C library's memset does); the loop over the rows is
// in here too, so that a rectangle costs one call rather than one a row.
__attribute__((target("avx512f"))) void FillRows512(std::uint32_t* p, std::size_t stride, int rows, int n,
                                                     std::uint32_t c) {
  const __m512i v = _mm512_set1_epi32(static_cast<int>(c));
  const __mmask16 tail = static_cast<__mmask16>((1u << (n % 16)) - 1);
  for (int y = 0; y < rows; ++y, p += stride) {
    int i = 0;
    for (; i + 64 <= n; i += 64) {
      _mm512_storeu_si512(p + i, v);
      _mm512_storeu_si512(p + i + 16, v);
      _mm512_storeu_si512(p + i + 32, v);
      _mm512_storeu_si512(p + i + 48, v);
    }
    for (; i + 16 <= n; i += 16) _mm512_storeu_si512(p + i, v);
    if (tail) _mm512_mask_storeu_epi32(p + i, tail, v);
  }
}
enum class TWideStores { None, Avx2, Avx512 };
// Decided once, before the first fill of any thread.
const TWideStores kWideStores = [] {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return TWideStores::Avx512;
  if (__builtin_cpu_supports("avx2")) return TWideStores::Avx2;
  return TWideStores::None;
}();
#endif

// n pixels of one colour. Most of a repaint is such runs (backgrounds, box
// interiors): they are written sixteen to sixty-four bytes at a time where
// the processor has the registers for it, instead of a pixel a store.
inline void FillPixels(std::uint32_t* p, int n, std::uint32_t c) {
#if defined(__x86_64__)
  if (n >= 16 && kWideStores == TWideStores::Avx512) {
    FillRows512(p, 0, 1, n, c);
    return;
  }
  if (n >= 32 && kWideStores == TWideStores::Avx2) {
    FillPixelsWide(p, n, c);
    return;
  }
#endif
#if defined(__SSE2__)
  if (n >= 8) {
    const __m128i v = _mm_set1_epi32(static_cast<int>(c));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 4), v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 8), v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 12), v);
    }
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
    // The last few pixels as one store ending at the run's end.
    if (i < n) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 4), v);
    return;
  }
#endif
  std::fill_n(p, n, c);
}

// The one colour a plain ink writes whatever lies beneath, if it is one.
bool SolidColorOf(const Ink& ink, std::uint32_t& color) {
  if (ink.none || ink.IsPattern()) return false;
  switch (ink.rop) {
    case 0xF0: color = ink.color; return true;
    case 0x00: color = kOpaque; return true;
    case 0xFF: color = 0xFFFFFFFFu; return true;
    default: return false;
  }
}
}  // namespace

void PaintRowRun(std::uint32_t* row, int y, int x0, int x1, const Ink& ink) {
  if (ink.none || x1 <= x0) return;
  std::uint32_t* p = row + x0;
  const int n = x1 - x0;
  if (!ink.IsPattern()) {
    const std::uint32_t c = ink.color;
    switch (ink.rop) {
      case 0xF0: FillPixels(p, n, c); return;
      case 0x00: FillPixels(p, n, kOpaque); return;
      case 0xFF: FillPixels(p, n, 0xFFFFFFFFu); return;
      case 0xAA: return;
      case 0x55:
        for (int i = 0; i < n; ++i) p[i] = kOpaque | ~p[i];
        return;
      case 0x5A:
        for (int i = 0; i < n; ++i) p[i] = kOpaque | ((p[i] ^ c) & kRgbMask);
        return;
      default:
        for (int i = 0; i < n; ++i) p[i] = ApplyRop3(ink.rop, c, 0, p[i]);
        return;
    }
  }
  const int py = Mod(y - ink.oy, ink.ph);
  const std::uint32_t* prow = ink.pat.data() + static_cast<std::size_t>(py) * ink.pw;
  const std::uint8_t* mrow = ink.patMask.empty() ? nullptr : ink.patMask.data() + static_cast<std::size_t>(py) * ink.pw;
  int px = Mod(x0 - ink.ox, ink.pw);
  for (int i = 0; i < n; ++i) {
    if (!mrow || mrow[px]) p[i] = ink.rop == 0xF0 ? prow[px] : ApplyRop3(ink.rop, prow[px], 0, p[i]);
    if (++px == ink.pw) px = 0;
  }
}

void FillSpan(HDC__* dc, TSurface* s, int y, int x0, int x1, const Ink& ink) {
  if (ink.none || x1 <= x0 || !s) return;
  const RECT& b = dc->ClipBounds();
  if (y < b.top || y >= b.bottom || x1 <= b.left || x0 >= b.right) return;
  std::uint32_t* row = s->Row(y);
  const std::vector<RECT>& rects = dc->ClipRects();
  if (rects.size() == 1) {
    PaintRowRun(row, y, std::max(x0, b.left), std::min(x1, b.right), ink);
    return;
  }
  for (const RECT& r : rects) {
    if (r.top > y) break;
    if (y >= r.bottom) continue;
    const int a = std::max(x0, r.left), e = std::min(x1, r.right);
    if (a < e) PaintRowRun(row, y, a, e, ink);
  }
}

void FillDeviceRect(HDC__* dc, TSurface* s, RECT r, const Ink& ink) {
  if (ink.none || !s) return;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  std::uint32_t solid = 0;
  const bool plain = SolidColorOf(ink, solid);
  for (const RECT& c : dc->ClipRects()) {
    const int l = std::max(r.left, c.left), t = std::max(r.top, c.top);
    const int rr = std::min(r.right, c.right), bb = std::min(r.bottom, c.bottom);
    if (l >= rr) continue;
    if (plain) {
#if defined(__x86_64__)
      if (kWideStores == TWideStores::Avx512) {
        if (t < bb) FillRows512(s->Row(t) + l, static_cast<std::size_t>(s->width), bb - t, rr - l, solid);
        continue;
      }
#endif
      for (int y = t; y < bb; ++y) FillPixels(s->Row(y) + l, rr - l, solid);
    } else {
      for (int y = t; y < bb; ++y) PaintRowRun(s->Row(y), y, l, rr, ink);
    }
  }
}

void FillRegionDevice(HDC__* dc, TSurface* s, const Region& rgn, const Ink& ink) {
  for (const RECT& r : rgn.Rects()) FillDeviceRect(dc, s, r, ink);
}

// ---- access to DIB section pixels ------------------------------------------------------
SurfaceAccess::SurfaceAccess(HDC__* dc, bool write) : write_(write) {
  surf = dc->Surface();
  if (dc->kind == HDC__::Kind::Memory && dc->s.bitmap && dc->s.bitmap->dib && !dc->s.bitmap->SharesSurface()) {
    bm_ = dc->s.bitmap.get();
    bm_->Import();
  }
}

SurfaceAccess::~SurfaceAccess() {
  if (bm_ && write_) bm_->Export();
}

// The DIB section of a memory context whose bytes are not its surface's.
static BitmapObject* SeparateDib(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || dc->kind != HDC__::Kind::Memory || !dc->s.bitmap || !dc->s.bitmap->dib || dc->s.bitmap->SharesSurface())
    return nullptr;
  return dc->s.bitmap.get();
}

}  // namespace orv::detail

TSurface* BeginDCSurfaceAccess(HDC hdc) {
  if (orv::detail::BitmapObject* bm = orv::detail::SeparateDib(hdc)) bm->Import();
  return GetDCSurface(hdc);
}

void EndDCSurfaceAccess(HDC hdc) {
  if (orv::detail::BitmapObject* bm = orv::detail::SeparateDib(hdc)) bm->Export();
}
