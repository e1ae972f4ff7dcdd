// The bitmap effects. Rows are reached through the bitmap's scan lines; the
// inner loops step through bytes and use tables built once per call.
#include "klx/core/KLXBmp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Graphics.h"

namespace {

// Nearest integer, halves to the even neighbour (the default rounding mode).
inline long Nearest(double v) { return std::lrint(v); }

std::uint8_t* Row(TBitmap* bmp, int y) { return static_cast<std::uint8_t*>(bmp->GetScanLine(y)); }

// The part of a rows x cols block at (sx, sy) of one bitmap and (dx, dy) of
// another that lies inside both.
struct TBlock {
  int sx, sy, dx, dy, cols, rows;
  bool Empty() const { return cols <= 0 || rows <= 0; }
};

void ClipAxis(int& s, int& d, int& n, int sLimit, int dLimit) {
  if (s < 0) d -= s, n += s, s = 0;
  if (d < 0) s -= d, n += d, d = 0;
  n = std::min({n, sLimit - s, dLimit - d});
}

TBlock Clip(const TRect& src, TBitmap* source, const TRect& dest, TBitmap* target) {
  TBlock b{src.left, src.top, dest.left, dest.top, src.right - src.left, src.bottom - src.top};
  ClipAxis(b.sx, b.dx, b.cols, source->GetWidth(), target->GetWidth());
  ClipAxis(b.sy, b.dy, b.rows, source->GetHeight(), target->GetHeight());
  return b;
}

// The common start of the rectangle routines: answers the bytes per pixel,
// or 0 after copying a source of another format to the target.
int Prepare(TBitmap* source, TBitmap* target) {
  int bpp = 0;
  if (!KLXBmpBytesPerPixel(source, bpp)) {
    if (target != source) target->Assign(source);
    return 0;
  }
  if (target->GetPixelFormat() != source->GetPixelFormat()) target->SetPixelFormat(source->GetPixelFormat());
  return bpp;
}

// Calls `op(src, dst, columns, bytesPerPixel)` for each row of the block.
template <class RowOp>
void ForEachRow(TBitmap* source, const TRect& srcRect, TBitmap* target, const TRect& destRect, RowOp op) {
  const int bpp = Prepare(source, target);
  if (!bpp) return;
  const TBlock b = Clip(srcRect, source, destRect, target);
  if (b.Empty()) return;
  // Rows are taken in the order they lie in memory, which streams faster; a
  // block moved within one bitmap is taken top down as the rows come.
  const bool ascending =
      b.rows < 2 || (source == target && (b.sy != b.dy || b.sx != b.dx)) || Row(source, b.sy) < Row(source, b.sy + 1);
  for (int k = 0; k < b.rows; ++k) {
    const int r = ascending ? k : b.rows - 1 - k;
    op(Row(source, b.sy + r) + b.sx * bpp, Row(target, b.dy + r) + b.dx * bpp, b.cols, bpp);
  }
}

// Applies `op(src, dst)` to the colour bytes (blue, green, red) of every pixel of a block.
template <class Op>
void ForEachPixel(TBitmap* source, const TRect& srcRect, TBitmap* target, const TRect& destRect, Op op) {
  ForEachRow(source, srcRect, target, destRect, [&](const std::uint8_t* s, std::uint8_t* d, int cols, int bpp) {
    for (int c = 0; c < cols; ++c, s += bpp, d += bpp) op(s, d);
  });
}

}  // namespace

bool KLXBmpBytesPerPixel(TBitmap* bitmap, int& bytesPerPixel) {
  switch (bitmap ? bitmap->GetPixelFormat() : pfDevice) {
    case pf24bit:
      bytesPerPixel = 3;
      break;
    case pf32bit:
      bytesPerPixel = 4;
      break;
    default:
      bytesPerPixel = 0;
  }
  return bytesPerPixel != 0;
}

bool KLXBmpCheckPixelFormat(TBitmap* bitmap, const String& role) {
  int bpp = 0;
  if (!KLXBmpBytesPerPixel(bitmap, bpp)) throw EKLXWrongPixelFormat(u"Wrong PixelFormat in " + role + u" bitmap!");
  return true;
}

namespace {

// The grey of 32-bit pixels, many at a time. The weight tables hold
// nearest(i x 0.30), nearest(i x 0.59) and nearest(i x 0.11), halves to the
// even neighbour. As i x 30 / 100 and so on are exact in integers, each
// entry is also t / 100 rounded that way, for t = i x 30 (59, 11):
// floor((t + 49 + (floor(t / 100) & 1)) / 100). With t below 43690,
// floor(t / 100) is (t x 5243) >> 19, which 16-bit lanes work out as the
// high half of t x 5243 shifted by 3. The tests hold the lanes against the
// tables for every channel value.
#if defined(__x86_64__) || defined(__i386__)
#define KLX_GREY_SIMD 1

__m128i WeighedSse2(__m128i v, __m128i weight) {
  const __m128i magic = _mm_set1_epi16(5243), one = _mm_set1_epi16(1), c49 = _mm_set1_epi16(49);
  const __m128i t = _mm_mullo_epi16(v, weight);
  const __m128i d = _mm_srli_epi16(_mm_mulhi_epu16(t, magic), 3);
  const __m128i x = _mm_add_epi16(_mm_add_epi16(t, c49), _mm_and_si128(d, one));
  return _mm_srli_epi16(_mm_mulhi_epu16(x, magic), 3);
}

// Eight pixels from `s` to `d`; the fourth byte of `d` stays.
void Grey8Sse2(const std::uint8_t* s, std::uint8_t* d) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
  const __m128i b = _mm_packs_epi32(_mm_and_si128(p0, byte), _mm_and_si128(p1, byte));
  const __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), byte), _mm_and_si128(_mm_srli_epi32(p1, 8), byte));
  const __m128i r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), byte), _mm_and_si128(_mm_srli_epi32(p1, 16), byte));
  const __m128i grey = _mm_add_epi16(_mm_add_epi16(WeighedSse2(r, _mm_set1_epi16(30)), WeighedSse2(g, _mm_set1_epi16(59))),
                                     WeighedSse2(b, _mm_set1_epi16(11)));
  const __m128i zero = _mm_setzero_si128(), alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const auto spread = [](__m128i v) { return _mm_or_si128(v, _mm_or_si128(_mm_slli_epi32(v, 8), _mm_slli_epi32(v, 16))); };
  auto* out = reinterpret_cast<__m128i*>(d);
  const __m128i o0 = _mm_and_si128(_mm_loadu_si128(out), alpha), o1 = _mm_and_si128(_mm_loadu_si128(out + 1), alpha);
  _mm_storeu_si128(out, _mm_or_si128(o0, spread(_mm_unpacklo_epi16(grey, zero))));
  _mm_storeu_si128(out + 1, _mm_or_si128(o1, spread(_mm_unpackhi_epi16(grey, zero))));
}

__attribute__((target("avx2"))) inline __m256i WeighedAvx2(__m256i v, __m256i weight) {
  const __m256i magic = _mm256_set1_epi16(5243), one = _mm256_set1_epi16(1), c49 = _mm256_set1_epi16(49);
  const __m256i t = _mm256_mullo_epi16(v, weight);
  const __m256i d = _mm256_srli_epi16(_mm256_mulhi_epu16(t, magic), 3);
  const __m256i x = _mm256_add_epi16(_mm256_add_epi16(t, c49), _mm256_and_si256(d, one));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, magic), 3);
}

// Sixteen pixels; packing and unpacking work within 128-bit halves, so the
// pixels come back in their order.
__attribute__((target("avx2"))) void Grey16Avx2(const std::uint8_t* s, std::uint8_t* d) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
  const __m256i b = _mm256_packs_epi32(_mm256_and_si256(p0, byte), _mm256_and_si256(p1, byte));
  const __m256i g =
      _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(p0, 8), byte), _mm256_and_si256(_mm256_srli_epi32(p1, 8), byte));
  const __m256i r = _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(p0, 16), byte),
                                       _mm256_and_si256(_mm256_srli_epi32(p1, 16), byte));
  const __m256i grey =
      _mm256_add_epi16(_mm256_add_epi16(WeighedAvx2(r, _mm256_set1_epi16(30)), WeighedAvx2(g, _mm256_set1_epi16(59))),
                       WeighedAvx2(b, _mm256_set1_epi16(11)));
  const __m256i zero = _mm256_setzero_si256(), alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  auto* out = reinterpret_cast<__m256i*>(d);
  const __m256i o0 = _mm256_and_si256(_mm256_loadu_si256(out), alpha);
  const __m256i o1 = _mm256_and_si256(_mm256_loadu_si256(out + 1), alpha);
  const __m256i g0 = _mm256_unpacklo_epi16(grey, zero), g1 = _mm256_unpackhi_epi16(grey, zero);
  _mm256_storeu_si256(out, _mm256_or_si256(o0, _mm256_or_si256(g0, _mm256_or_si256(_mm256_slli_epi32(g0, 8),
                                                                                    _mm256_slli_epi32(g0, 16)))));
  _mm256_storeu_si256(out + 1, _mm256_or_si256(o1, _mm256_or_si256(g1, _mm256_or_si256(_mm256_slli_epi32(g1, 8),
                                                                                        _mm256_slli_epi32(g1, 16)))));
}

__attribute__((target("avx2"))) int GreyRowAvx2(const std::uint8_t* s, std::uint8_t* d, int cols) {
  int c = 0;
  for (; c + 16 <= cols; c += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(s + 4 * c + 1024), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(d + 4 * c + 1024), _MM_HINT_T0);
    Grey16Avx2(s + 4 * c, d + 4 * c);
  }
  return c;
}

// The pixels of a 32-bit row done many at a time; answers how many.
int GreyRowWide(const std::uint8_t* s, std::uint8_t* d, int cols) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  int c = avx2 ? GreyRowAvx2(s, d, cols) : 0;
  for (; c + 8 <= cols; c += 8) Grey8Sse2(s + 4 * c, d + 4 * c);
  return c;
}
#endif

}  // namespace

void KLXBmpGrayscale(TBitmap* source, const TRect& srcRect, TBitmap* target, const TRect& destRect) {
  // The weights of red, green and blue, each already spread over the three
  // colour bytes: the sum of three entries is the grey pixel.
  std::uint32_t w30[256], w59[256], w11[256];
  constexpr std::uint32_t kSpread = 0x010101;
  for (int i = 0; i < 256; ++i) {
    w30[i] = static_cast<std::uint32_t>(Nearest(i * 0.30)) * kSpread;
    w59[i] = static_cast<std::uint32_t>(Nearest(i * 0.59)) * kSpread;
    w11[i] = static_cast<std::uint32_t>(Nearest(i * 0.11)) * kSpread;
  }
  ForEachRow(source, srcRect, target, destRect, [&](const std::uint8_t* s, std::uint8_t* d, int cols, int bpp) {
    if (bpp == 4) {
      int c = 0;
#ifdef KLX_GREY_SIMD
      // In place the pixels are read before they are written; a target that
      // overlaps the source otherwise goes pixel by pixel.
      if (s == d || s + 4 * static_cast<std::size_t>(cols) <= d || d + 4 * static_cast<std::size_t>(cols) <= s)
        c = GreyRowWide(s, d, cols);
      s += 4 * c;
      d += 4 * c;
#endif
      // Whole pixels at a time; the fourth byte of the target stays.
      for (; c < cols; ++c, s += 4, d += 4) {
        std::uint32_t v, old;
        std::memcpy(&v, s, 4);
        std::memcpy(&old, d, 4);
        const std::uint32_t g = w30[(v >> 16) & 0xFF] + w59[(v >> 8) & 0xFF] + w11[v & 0xFF];
        const std::uint32_t out = (old & 0xFF000000u) | g;
        std::memcpy(d, &out, 4);
      }
      return;
    }
    for (int c = 0; c < cols; ++c, s += bpp, d += bpp) d[0] = d[1] = d[2] = static_cast<std::uint8_t>(w30[s[2]] + w59[s[1]] + w11[s[0]]);
  });
}

void KLXBmpInvertRect(TBitmap* source, const TRect& srcRect, TBitmap* target, const TRect& destRect) {
  ForEachPixel(source, srcRect, target, destRect, [](const std::uint8_t* s, std::uint8_t* d) {
    d[0] = static_cast<std::uint8_t>(255 - s[0]);
    d[1] = static_cast<std::uint8_t>(255 - s[1]);
    d[2] = static_cast<std::uint8_t>(255 - s[2]);
  });
}

void KLXBmpBrightnessRect(TBitmap* source, const TRect& srcRect, TBitmap* target, const TRect& destRect,
                          std::int16_t delta) {
  std::uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(std::clamp(i + delta, 0, 255));
  ForEachPixel(source, srcRect, target, destRect, [&](const std::uint8_t* s, std::uint8_t* d) {
    d[0] = table[s[0]];
    d[1] = table[s[1]];
    d[2] = table[s[2]];
  });
}

void KLXBmpFlipRectVertical(TBitmap* source, const TRect& srcRect, TBitmap* target, const TRect& destRect) {
  const int bpp = Prepare(source, target);
  if (!bpp) return;
  const int rows = srcRect.bottom - srcRect.top;
  // Columns only; the rows are checked one by one because they are paired from both ends.
  TBlock b{srcRect.left, 0, destRect.left, 0, srcRect.right - srcRect.left, 1};
  ClipAxis(b.sx, b.dx, b.cols, source->GetWidth(), target->GetWidth());
  if (b.cols <= 0 || rows <= 0) return;
  const std::size_t len = static_cast<std::size_t>(b.cols) * bpp;
  std::vector<std::uint8_t> upper(len), lower(len);
  auto inSource = [&](int y) { return y >= 0 && y < source->GetHeight(); };
  auto inTarget = [&](int y) { return y >= 0 && y < target->GetHeight(); };
  // Both rows of a pair are read before either is written, so the flip works in place.
  for (int c = 0; c < (rows + 1) / 2; ++c) {
    const int top = srcRect.top + c, bottom = srcRect.bottom - 1 - c;
    const bool hasTop = inSource(top), hasBottom = inSource(bottom);
    if (hasTop) std::memcpy(upper.data(), Row(source, top) + b.sx * bpp, len);
    if (hasBottom) std::memcpy(lower.data(), Row(source, bottom) + b.sx * bpp, len);
    const int toBottom = destRect.top + rows - 1 - c, toTop = destRect.top + c;
    if (hasTop && inTarget(toBottom)) std::memcpy(Row(target, toBottom) + b.dx * bpp, upper.data(), len);
    if (hasBottom && inTarget(toTop)) std::memcpy(Row(target, toTop) + b.dx * bpp, lower.data(), len);
  }
}

void KLXBmpFlipVertical(TBitmap* source, TBitmap* target) {
  KLXBmpFlipRectVertical(source, TRect{0, 0, source->GetWidth(), source->GetHeight()}, target, TRect{0, 0, 0, 0});
}

void KLXBmpMirrorRect(TBitmap* source, const TRect& srcRect, TBitmap* target, const TRect& destRect) {
  const int bpp = Prepare(source, target);
  if (!bpp) return;
  const int w = srcRect.right - srcRect.left;
  // Rows only; the columns are placed one by one because they are reversed.
  TBlock b{0, srcRect.top, 0, destRect.top, 1, srcRect.bottom - srcRect.top};
  ClipAxis(b.sy, b.dy, b.rows, source->GetHeight(), target->GetHeight());
  if (w <= 0 || b.rows <= 0) return;
  const int x0 = std::max(srcRect.left, 0), x1 = std::min(srcRect.right, source->GetWidth());
  if (x0 >= x1) return;
  const int tw = target->GetWidth();
  // The middle column of an odd width has no partner: it is left as the
  // target has it (in place, it stays where it is).
  const int middle = w % 2 != 0 ? srcRect.left + w / 2 : INT_MIN;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(x1 - x0) * bpp);
  for (int r = 0; r < b.rows; ++r) {
    std::memcpy(buffer.data(), Row(source, b.sy + r) + x0 * bpp, buffer.size());
    std::uint8_t* d = Row(target, b.dy + r);
    for (int x = x0; x < x1; ++x) {
      if (x == middle) continue;
      const int to = destRect.left + w - 1 - (x - srcRect.left);
      if (to >= 0 && to < tw) std::memcpy(d + to * bpp, buffer.data() + (x - x0) * bpp, bpp);
    }
  }
}

void KLXBmpAlphaBlendRect(TBitmap* source1, TBitmap* source2, const TRect& rect1, const TRect& rect2,
                          TBitmap* target, float factor, const TRect& targetRect) {
  KLXBmpCheckPixelFormat(source1, u"Source 1");
  KLXBmpCheckPixelFormat(source2, u"Source 2");
  KLXBmpCheckPixelFormat(target, u"Target");
  if (target->GetPixelFormat() != source1->GetPixelFormat()) target->SetPixelFormat(source1->GetPixelFormat());
  int b1 = 0, b2 = 0;
  KLXBmpBytesPerPixel(source1, b1);
  KLXBmpBytesPerPixel(source2, b2);
  const int bt = b1;
  int table[511];
  for (int d = -255; d <= 255; ++d) table[d + 255] = static_cast<int>(Nearest(d * static_cast<double>(factor)));
  // The block clipped to all three bitmaps.
  TBlock a = Clip(rect1, source1, targetRect, target);
  const int shiftX = a.sx - rect1.left, shiftY = a.sy - rect1.top;
  TBlock b{rect2.left + shiftX, rect2.top + shiftY, a.dx, a.dy, a.cols, a.rows};
  const int s2x = b.sx, s2y = b.sy;
  ClipAxis(b.sx, b.dx, b.cols, source2->GetWidth(), target->GetWidth());
  ClipAxis(b.sy, b.dy, b.rows, source2->GetHeight(), target->GetHeight());
  a.sx += b.sx - s2x;
  a.sy += b.sy - s2y;
  if (b.Empty()) return;
  for (int r = 0; r < b.rows; ++r) {
    const std::uint8_t* p1 = Row(source1, a.sy + r) + a.sx * b1;
    const std::uint8_t* p2 = Row(source2, b.sy + r) + b.sx * b2;
    std::uint8_t* d = Row(target, b.dy + r) + b.dx * bt;
    for (int c = 0; c < b.cols; ++c, p1 += b1, p2 += b2, d += bt)
      for (int k = 0; k < 3; ++k) d[k] = static_cast<std::uint8_t>(table[p1[k] - p2[k] + 255] + p2[k]);
  }
}

// ---- rotation ------------------------------------------------------------------------------

namespace {

// Bytes per pixel for the rotation: 0 for 1 and 4 bits (handled as 8 bits),
// -1 for a format it cannot handle.
int RotationBytes(TBitmap* bmp) {
  switch (bmp->GetPixelFormat()) {
    case pf1bit:
    case pf4bit:
      return 0;
    case pf8bit:
      return 1;
    case pf15bit:
    case pf16bit:
      return 2;
    case pf24bit:
      return 3;
    case pf32bit:
      return 4;
    case pfDevice: {
      HDC dc = CreateCompatibleDC(nullptr);
      const int bits = GetDeviceCaps(dc, BITSPIXEL);
      DeleteDC(dc);
      return bits > 0 && bits % 8 == 0 ? bits / 8 : -1;
    }
    default:
      return -1;
  }
}

// Target pixel (x, y) takes source pixel (sx, sy), where (sx, sy) is the
// pixel centre the target centre maps back to; pixels that map outside the
// source take the background pixel. The target is walked in tiles so that
// the source columns a turned tile reads stay in the cache. A turn by a
// multiple of a right angle maps whole pixels onto whole pixels; it is done
// in integers, which give the same pixels as the rounded products.
template <int P>
void RotatePixels(TBitmap* source, TBitmap* target, double sn, double cs) {
  const int w = source->GetWidth(), h = source->GetHeight();
  const int nw = target->GetWidth(), nh = target->GetHeight();
  std::vector<const std::uint8_t*> src(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) src[y] = Row(source, y);
  std::vector<std::uint8_t*> dst(static_cast<std::size_t>(nh));
  for (int y = 0; y < nh; ++y) dst[y] = Row(target, y);
  std::uint8_t background[4] = {};
  std::memcpy(background, src[h - 1], P);
  const long kc = Nearest(cs), ks = Nearest(sn);
  // The products stray from whole numbers by less than this over the whole picture.
  const double stray = (std::fabs(cs - kc) + std::fabs(sn - ks)) * (static_cast<double>(nw) + nh);
  const bool rightAngle = stray < 0.25;
  auto put = [&](std::uint8_t* d, long long sx, long long sy) {
    const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
    std::memcpy(d, inside ? src[sy] + sx * P : background, P);
  };
  // Narrow tiles: a quarter turn reads one source row per target column.
  constexpr int kTileW = 16, kTileH = 128;
  for (int ty = 0; ty < nh; ty += kTileH) {
    const int yEnd = std::min(ty + kTileH, nh);
    for (int tx = 0; tx < nw; tx += kTileW) {
      const int xEnd = std::min(tx + kTileW, nw);
      for (int y = ty; y < yEnd; ++y) {
        std::uint8_t* d = dst[y];
        const long dyi = 2L * y - nh + 1;
        if (rightAngle && kc == 0) {
          // A quarter turn: the source column is the same along the row.
          const long long sx = (-ks * dyi + w - 1) / 2;
          if (sx < 0 || sx >= w) {
            for (int x = tx; x < xEnd; ++x) std::memcpy(d + x * P, background, P);
            continue;
          }
          const std::size_t column = static_cast<std::size_t>(sx) * P;
          for (int x = tx; x < xEnd; ++x) {
            const long long sy = (ks * (2L * x - nw + 1) + h - 1) / 2;
            std::memcpy(d + x * P, sy >= 0 && sy < h ? src[sy] + column : background, P);
          }
          continue;
        }
        if (rightAngle) {
          // A half turn or none: the source row is the same along the row.
          const long long sy = (kc * dyi + h - 1) / 2;
          const std::uint8_t* line = sy >= 0 && sy < h ? src[sy] : nullptr;
          for (int x = tx; x < xEnd; ++x) {
            const long long sx = (kc * (2L * x - nw + 1) + w - 1) / 2;
            std::memcpy(d + x * P, line && sx >= 0 && sx < w ? line + sx * P : background, P);
          }
          continue;
        }
        const double dy = static_cast<double>(dyi);
        const double ySin = dy * sn, yCos = dy * cs;
        for (int x = tx; x < xEnd; ++x) {
          const double dx = 2.0 * x - nw + 1;
          put(d + x * P, (static_cast<long long>(Nearest(dx * cs - ySin)) + w - 1) / 2,
              (static_cast<long long>(Nearest(dx * sn + yCos)) + h - 1) / 2);
        }
      }
    }
  }
}

}  // namespace

void KLXBmpRotate(TBitmap* source, TBitmap* target, double angle) {
  if (!source || !target) return;
  // An angle that is no number, or infinite, has no direction: no turn.
  if (!std::isfinite(angle)) angle = 0;
  const int bytes = RotationBytes(source);
  if (bytes < 0) return;
  // The caller's picture stays as it is: a 1- or 4-bit picture is widened on
  // a copy, and a picture turned into itself is read from a copy.
  TBitmap copy;
  TBitmap* from = source;
  if (bytes == 0 || source == target) {
    copy.Assign(source);
    if (bytes == 0) copy.SetPixelFormat(pf8bit);
    from = &copy;
  }
  const int p = bytes == 0 ? 1 : bytes;
  const int w = from->GetWidth(), h = from->GetHeight();
  const long double sn = std::sin(static_cast<long double>(angle)), cs = std::cos(static_cast<long double>(angle));
  const int nw = static_cast<int>(std::labs(Nearest(static_cast<double>(h * sn))) + std::labs(Nearest(static_cast<double>(w * cs))));
  const int nh = static_cast<int>(std::labs(Nearest(static_cast<double>(w * sn))) + std::labs(Nearest(static_cast<double>(h * cs))));
  // A turn that moves no pixel leaves a plain copy.
  if (w <= 0 || h <= 0 || std::fabs(angle) * std::max(w, h) <= 1 || nw <= 0 || nh <= 0) {
    target->Assign(from);
    return;
  }
  if (from->GetPixelFormat() == pf8bit) {
    // The colour table comes along.
    target->Assign(from);
  } else if (target->GetPixelFormat() == from->GetPixelFormat() && target->GetWidth() == nw &&
             target->GetHeight() == nh) {
    // A target of the right size and format is written over as it is.
  } else {
    target->SetSize(0, 0);
    target->SetPixelFormat(from->GetPixelFormat());
  }
  target->SetSize(nw, nh);
  const double s = static_cast<double>(sn), c = static_cast<double>(cs);
  switch (p) {
    case 1:
      RotatePixels<1>(from, target, s, c);
      break;
    case 2:
      RotatePixels<2>(from, target, s, c);
      break;
    case 3:
      RotatePixels<3>(from, target, s, c);
      break;
    default:
      RotatePixels<4>(from, target, s, c);
      break;
  }
}
