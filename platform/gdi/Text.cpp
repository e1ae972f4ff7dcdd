// Text output and measurement with the selected font: TextOut, ExtTextOut
// (opaque and clipped rectangles, explicit spacing), TabbedTextOut, extents,
// metrics, character widths, text alignment and character extra spacing.
// Glyphs are blended in the text colour; rotated fonts run along their
// escapement.
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/gdi/Fonts.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/TextRun.h"

using namespace orv::detail;

namespace {

// The character that begins at text[i]: a surrogate pair as one character
// (aUnits 2), any other unit as itself (aUnits 1).
char32_t CharAt(const char16_t* text, int i, int count, int& aUnits) {
  const char32_t ch = text[i];
  if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
    aUnits = 2;
    return 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  aUnits = 1;
  return ch;
}

}  // namespace

namespace orv::detail {

RealFont* DcFont(HDC__* dc) {
  FontObject* f = dc->s.font.get();
  if (!f) f = static_cast<FontObject*>(StockObject(SYSTEM_FONT));
  if (!f->real) f->real = RealizeFont(f->lf);
  return f->real.get();
}

// Advances of each UTF-16 unit (the second half of a pair advances 0), with
// the context's character extra spacing.
std::vector<int> Advances(HDC__* dc, RealFont* font, const char16_t* text, int count) {
  std::vector<int> adv(static_cast<std::size_t>(std::max(count, 0)), 0);
  for (int i = 0, units = 1; i < count; i += units) adv[i] = font->Advance(CharAt(text, i, count, units)) + dc->s.charExtra;
  return adv;
}

int TextWidth(HDC__* dc, const char16_t* text, int count) {
  // The sum of Advances, without making them.
  RealFont* font = DcFont(dc);
  int w = 0;
  for (int i = 0, units = 1; i < count; i += units) w += font->Advance(CharAt(text, i, count, units)) + dc->s.charExtra;
  return w;
}

}  // namespace orv::detail

namespace {

// The colour over the pixel at coverage a of 255, each channel rounded to the
// nearest: (c * a + d * (255 - a) + 127) / 255. Red and blue are worked
// together in the two halves of one word (neither half passes 16 bits), then
// green; t / 255 is (t + (t >> 8) + 1) >> 8 for every t that occurs here.
inline std::uint32_t BlendPixel(std::uint32_t d, std::uint32_t c, unsigned a) {
  if (a == 255) return c;
  const unsigned ia = 255 - a;
  std::uint32_t rb = (c & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia + 0x007F007Fu;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu) + 0x00010001u) >> 8) & 0x00FF00FFu;
  std::uint32_t g = ((c >> 8) & 0xFFu) * a + ((d >> 8) & 0xFFu) * ia + 0x7Fu;
  g = (g + (g >> 8) + 1) >> 8;
  return kOpaque | rb | (g << 8);
}

#if defined(__x86_64__)
// Eight pixels a step in one register, each channel in 16 bits (the sums of
// BlendPixel again), the last few pixels of a row by masked loads and stores
// (a glyph's row is mostly shorter than eight): pixels without coverage are
// not written. All rows of a glyph in one call, so that the rows overlap in
// the processor instead of each waiting for the one before.
__attribute__((target("avx512f,avx512vl,avx512bw"))) void BlendRows512(std::uint32_t* row, std::size_t stride,
                                                                        const std::uint8_t* cov, std::size_t covStride,
                                                                        int rows, int n, std::uint32_t color) {
  const __m512i c16 = _mm512_cvtepu8_epi16(_mm256_set1_epi32(static_cast<int>(color)));
  const __m512i k255 = _mm512_set1_epi16(255), k127 = _mm512_set1_epi16(127), k1 = _mm512_set1_epi16(1);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
  // Word j of the result is coverage j / 4: each pixel's in its four channels.
  const __m512i spread = _mm512_set_epi16(7, 7, 7, 7, 6, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1,
                                          1, 1, 0, 0, 0, 0);
  for (int y = 0; y < rows; ++y, row += stride, cov += covStride) {
    for (int i = 0; i < n; i += 8) {
      const int left = n - i;
      const __mmask16 k = left >= 8 ? static_cast<__mmask16>(0xFF) : static_cast<__mmask16>((1u << left) - 1);
      const __m128i a8 = _mm_maskz_loadu_epi8(k, cov + i);
      const __mmask8 covered = static_cast<__mmask8>(_mm_test_epi8_mask(a8, a8));
      if (!covered) continue;
      const __m256i d = _mm256_maskz_loadu_epi32(covered, row + i);
      const __m512i a16 = _mm512_permutexvar_epi16(spread, _mm512_castsi128_si512(_mm_cvtepu8_epi16(a8)));
      const __m512i d16 = _mm512_cvtepu8_epi16(d);
      __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(c16, a16), _mm512_mullo_epi16(d16, _mm512_sub_epi16(k255, a16)));
      t = _mm512_add_epi16(t, k127);
      t = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(t, _mm512_srli_epi16(t, 8)), k1), 8);
      // The zero-masked narrowing, every lane kept: gcc 12 warns of the plain
      // form's undefined filler in its own header.
      const __m256i mixed = _mm256_or_si256(_mm512_maskz_cvtepi16_epi8(~__mmask32{0}, t), opaque);
      _mm256_mask_storeu_epi32(row + i, covered, mixed);
    }
  }
}
const bool kBlend512 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
}();
#endif

void DrawGlyph(TSurface* s, const std::vector<RECT>& clips, const Glyph& g, int ox, int oy, std::uint32_t color,
               bool mono) {
  if (g.width <= 0 || g.height <= 0) return;
  const int gx = ox + g.left, gy = oy - g.top;
  for (const RECT& c : clips) {
    const int x0 = std::max(gx, c.left), x1 = std::min(gx + g.width, c.right);
    const int y0 = std::max(gy, c.top), y1 = std::min(gy + g.height, c.bottom);
    if (x0 >= x1 || y0 >= y1) continue;
    std::uint32_t* row = s->Row(y0) + x0;
    const std::uint8_t* cov = g.coverage.data() + static_cast<std::size_t>(y0 - gy) * g.width + (x0 - gx);
    const int n = x1 - x0;
    if (!mono) {
      BlendCoverageRows(row, static_cast<std::size_t>(s->width), cov, static_cast<std::size_t>(g.width), y1 - y0, n,
                        color);
      continue;
    }
    for (int y = y0; y < y1; ++y, row += s->width, cov += g.width)
      for (int i = 0; i < n; ++i)
        if (cov[i] >= 128) row[i] = color;
  }
}

}  // namespace

namespace orv::detail {

namespace {
void BlendRowNarrow(std::uint32_t* row, const std::uint8_t* cov, int n, std::uint32_t color) {
  int i = 0;
#if defined(__SSE2__)
  // Four pixels a step, each channel in 16 bits: the same sums as
  // BlendPixel (none passes 65407), and pixels without coverage kept as
  // they are, alpha and all.
  if (n >= 4 && (color & kOpaque) == kOpaque) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
    const __m128i k255 = _mm_set1_epi16(255), k127 = _mm_set1_epi16(127), k1 = _mm_set1_epi16(1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
    const auto blend = [&](__m128i d16, __m128i a16) {
      __m128i t = _mm_add_epi16(_mm_mullo_epi16(c16, a16), _mm_mullo_epi16(d16, _mm_sub_epi16(k255, a16)));
      t = _mm_add_epi16(t, k127);
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), k1), 8);
    };
    // The four pixels from `at` with coverages a4 (one byte each).
    const auto step = [&](int at, std::uint32_t a4) {
      __m128i a = _mm_cvtsi32_si128(static_cast<int>(a4));
      a = _mm_unpacklo_epi8(a, a);
      a = _mm_unpacklo_epi16(a, a);  // each pixel's coverage in its four bytes
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
      const __m128i lo = blend(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(a, zero));
      const __m128i hi = blend(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(a, zero));
      const __m128i mixed = _mm_or_si128(_mm_packus_epi16(lo, hi), opaque);
      const __m128i bare = _mm_cmpeq_epi32(a, zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + at),
                       _mm_or_si128(_mm_and_si128(bare, d), _mm_andnot_si128(bare, mixed)));
    };
    std::uint32_t a4;
    for (; i + 4 <= n; i += 4) {
      std::memcpy(&a4, cov + i, 4);
      if (a4 != 0) step(i, a4);
    }
    // The last one to three pixels go one at a time below: four read
    // from where the step before has just written would wait for that
    // write to finish.
  }
#endif
  for (; i < n; ++i)
    if (const unsigned a = cov[i]) row[i] = BlendPixel(row[i], color, a);
}
}  // namespace

void BlendCoverageRows(std::uint32_t* row, std::size_t stride, const std::uint8_t* cov, std::size_t covStride, int rows,
                       int n, std::uint32_t color, bool wide) {
#if defined(__x86_64__)
  if (wide && kBlend512 && (color & kOpaque) == kOpaque) {
    BlendRows512(row, stride, cov, covStride, rows, n, color);
    return;
  }
#endif
  for (int y = 0; y < rows; ++y, row += stride, cov += covStride) BlendRowNarrow(row, cov, n, color);
}

}  // namespace orv::detail

namespace {

std::vector<RECT> ClipsWithin(HDC__* dc, const RECT* deviceClip) {
  std::vector<RECT> out;
  for (const RECT& c : dc->ClipRects()) {
    RECT r = c;
    if (deviceClip) {
      r.left = std::max(r.left, deviceClip->left);
      r.top = std::max(r.top, deviceClip->top);
      r.right = std::min(r.right, deviceClip->right);
      r.bottom = std::min(r.bottom, deviceClip->bottom);
    }
    if (r.left < r.right && r.top < r.bottom) out.push_back(r);
  }
  return out;
}

void FillClipped(HDC__* dc, TSurface* s, const std::vector<RECT>& clips, RECT r, std::uint32_t color) {
  for (const RECT& c : clips) {
    const int l = std::max(r.left, c.left), t = std::max(r.top, c.top);
    const int rr = std::min(r.right, c.right), b = std::min(r.bottom, c.bottom);
    for (int y = t; y < b; ++y) std::fill(s->Row(y) + std::max(l, 0), s->Row(y) + std::max(rr, l), color);
  }
}

}  // namespace

namespace {

// ExtTextOutW, also giving the extent GetTextExtentPoint32W reports for the
// text (the sum of its advances, the font's height) where `extent` is given.
BOOL DrawTextRun(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const int* dx,
                 SIZE* extent) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || (count > 0 && !text)) return 0;
  const int n = static_cast<int>(count);
  RealFont* font = DcFont(dc);
  const TEXTMETRICW& tm = font->Metrics();
  const UINT align = dc->s.textAlign;
  if (align & TA_UPDATECP) {
    x = dc->s.curPos.x;
    y = dc->s.curPos.y;
  }
  // The advances go into a buffer the thread keeps: text is drawn a line at
  // a time, over and over, and needs no new one each time.
  thread_local std::vector<int> advances;
  std::vector<int>& adv = advances;
  adv.assign(static_cast<std::size_t>(std::max(n, 0)), 0);
  for (int i = 0, units = 1; i < n; i += units) adv[i] = font->Advance(CharAt(text, i, n, units)) + dc->s.charExtra;
  if (extent) {
    extent->cx = 0;
    for (int a : adv) extent->cx += a;
    extent->cy = tm.tmHeight;
  }
  if (dx)
    for (int i = 0; i < n; ++i) adv[i] = dx[i];
  int width = 0;
  for (int a : adv) width += a;

  if (dc->inPath) {
    AddTextOutlineToPath(dc, x, y, text, n);
    return 1;
  }

  // Reference point to the left end of the baseline, along the escapement.
  // (Upright text, nearly all there is, needs no sine and cosine.)
  const bool turned = font->Rotated();
  const double angle = turned ? font->EscapementRadians() : 0.0;
  const double ca = turned ? std::cos(angle) : 1.0, sa = turned ? std::sin(angle) : 0.0;
  double shift = 0;
  switch (align & TA_CENTER) {
    case TA_CENTER: shift = -width / 2; break;
    case TA_RIGHT: shift = -width; break;
    default: break;
  }
  // With a turned-round x axis the glyphs still read left to right; the
  // text keeps its logical place (from x on for TA_LEFT), so on the device
  // it ends at the reference point.
  if (dc->MirroredX() && (align & TA_CENTER) != TA_CENTER) shift = -width - shift;
  double down = tm.tmAscent;  // from the reference point to the baseline, perpendicular
  if ((align & TA_BASELINE) == TA_BASELINE)
    down = 0;
  else if (align & TA_BOTTOM)
    down = -tm.tmDescent;
  const double bx = dc->DX(x) + shift * ca + down * sa;
  const double by = dc->DY(y) - shift * sa + down * ca;
  if (align & TA_UPDATECP) {
    // The current position moves to the far end of the text.
    const int endShift = (align & TA_CENTER) == TA_CENTER ? 0 : ((align & TA_CENTER) == TA_RIGHT ? -width : width);
    dc->s.curPos.x += static_cast<int>(std::lround(endShift * ca));
    dc->s.curPos.y -= static_cast<int>(std::lround(endShift * sa));
  }

  SurfaceAccess access(dc);
  TSurface* s = access.surf;
  if (!s) return 1;
  RECT devRc{};
  if (rc) {
    devRc = dc->DR(*rc);
    if (devRc.left > devRc.right) std::swap(devRc.left, devRc.right);
    if (devRc.top > devRc.bottom) std::swap(devRc.top, devRc.bottom);
  }
  // The context's own clip as it is, unless the text is clipped further.
  std::vector<RECT> clippedFurther;
  if (rc && (options & ETO_CLIPPED)) clippedFurther = ClipsWithin(dc, &devRc);
  const std::vector<RECT>& clips = rc && (options & ETO_CLIPPED) ? clippedFurther : dc->ClipRects();
  const std::uint32_t bk = ColorPixel(dc, dc->s.bkColor);
  if (rc && (options & ETO_OPAQUE)) FillClipped(dc, s, ClipsWithin(dc, &devRc), devRc, bk);
  if (n == 0) return 1;
  const int ibx = static_cast<int>(std::lround(bx)), iby = static_cast<int>(std::lround(by));
  if (dc->s.bkMode == OPAQUE) {
    if (!font->Rotated()) {
      FillClipped(dc, s, clips, RECT{ibx, iby - tm.tmAscent, ibx + width, iby + tm.tmDescent}, bk);
    } else {
      // The text cell turned with the text: u along the baseline, v downwards.
      auto corner = [&](double u, double v) {
        return POINT{static_cast<LONG>(std::lround(bx + u * ca + v * sa)), static_cast<LONG>(std::lround(by - u * sa + v * ca))};
      };
      const std::vector<POINT> cell{corner(0, -tm.tmAscent), corner(width, -tm.tmAscent), corner(width, tm.tmDescent),
                                    corner(0, tm.tmDescent)};
      for (const Region::Span& sp : PolygonSpans({cell}, WINDING, dc->ClipBounds().top, dc->ClipBounds().bottom))
        FillClipped(dc, s, clips, RECT{sp.x0, sp.y, sp.x1, sp.y + 1}, bk);
    }
  }

  const std::uint32_t color = ColorPixel(dc, dc->s.textColor);
  const bool mono = dc->Mono() || !font->AntiAliased();
  const bool printed = RecordPrintText(dc, font, ibx, iby, text, n, adv, color,
                                       rc && (options & ETO_CLIPPED) ? &devRc : nullptr);
  if (!font->Rotated()) {
    int penX = ibx;
    for (int i = 0; i < n && !printed; ++i) {
      char32_t ch = text[i];
      if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < n) ch = 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      if (!(ch >= 0xDC00 && ch < 0xE000)) DrawGlyph(s, clips, font->GlyphOf(ch), penX, iby, color, mono);
      penX += adv[i];
    }
    if (font->Underline())
      FillClipped(dc, s, clips,
                  RECT{ibx, iby + font->UnderlinePos(), ibx + width, iby + font->UnderlinePos() + font->UnderlineThickness()},
                  color);
    if (font->StrikeOut())
      FillClipped(dc, s, clips,
                  RECT{ibx, iby - font->StrikePos(), ibx + width, iby - font->StrikePos() + font->UnderlineThickness()},
                  color);
    return 1;
  }
  // Rotated: advance along the escapement in sub-pixel steps.
  double penX = bx, penY = by;
  for (int i = 0; i < n; ++i) {
    const Glyph& g = font->GlyphOf(text[i]);
    DrawGlyph(s, clips, g, static_cast<int>(std::lround(penX)), static_cast<int>(std::lround(penY)), color, mono);
    if (dx) {
      penX += dx[i] * ca;
      penY -= dx[i] * sa;
    } else {
      penX += g.advX26 / 64.0 + dc->s.charExtra * ca;
      penY -= g.advY26 / 64.0 + dc->s.charExtra * sa;
    }
  }
  return 1;
}

}  // namespace

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const int* dx) {
  return DrawTextRun(hdc, x, y, options, rc, text, count, dx, nullptr);
}

BOOL TextOutMeasured(HDC hdc, int x, int y, UINT options, LPCWSTR text, UINT count, SIZE* extent) {
  if (extent) *extent = SIZE{};
  return DrawTextRun(hdc, x, y, options, nullptr, text, count, nullptr, extent);
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  if (count < 0) return 0;
  return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

namespace {
// Widths of tab-expanded text; draws it when `draw` is set.
LONG Tabbed(HDC hdc, int x, int y, LPCWSTR text, int count, int tabCount, const int* tabStops, int tabOrigin, bool draw) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || count < 0 || (count > 0 && !text)) return 0;
  RealFont* font = DcFont(dc);
  const int defaultTab = 8 * font->Metrics().tmAveCharWidth;
  auto nextStop = [&](int pos) {
    // pos is relative to tabOrigin
    if (tabCount <= 0 || !tabStops) return (pos / defaultTab + 1) * defaultTab;
    if (tabCount == 1) {
      const int step = std::max(1, std::abs(tabStops[0]));
      return (pos / step + 1) * step;
    }
    for (int i = 0; i < tabCount; ++i)
      if (std::abs(tabStops[i]) > pos) return std::abs(tabStops[i]);
    return pos + font->Metrics().tmAveCharWidth;
  };
  int pos = x;
  int start = 0;
  for (int i = 0; i <= count; ++i) {
    if (i == count || text[i] == u'\t') {
      const int len = i - start;
      if (draw && len > 0) {
        const UINT saved = dc->s.textAlign;
        dc->s.textAlign = saved & ~(TA_UPDATECP | TA_CENTER);
        ExtTextOutW(hdc, pos, y, 0, nullptr, text + start, static_cast<UINT>(len), nullptr);
        dc->s.textAlign = saved;
      }
      pos += TextWidth(dc, text + start, len);
      if (i < count) pos = tabOrigin + nextStop(pos - tabOrigin);
      start = i + 1;
    }
  }
  return static_cast<LONG>(MAKELONG(static_cast<WORD>(pos - x), static_cast<WORD>(font->Metrics().tmHeight)));
}
}  // namespace

LONG TabbedTextOutW(HDC hdc, int x, int y, LPCWSTR text, int count, int tabCount, const int* tabStops, int tabOrigin) {
  return Tabbed(hdc, x, y, text, count, tabCount, tabStops, tabOrigin, true);
}

DWORD GetTabbedTextExtentW(HDC hdc, LPCWSTR text, int count, int tabCount, const int* tabStops) {
  return static_cast<DWORD>(Tabbed(hdc, 0, 0, text, count, tabCount, tabStops, 0, false));
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !size || count < 0 || (count > 0 && !text)) return 0;
  size->cx = TextWidth(dc, text, count);
  size->cy = DcFont(dc)->Metrics().tmHeight;
  return 1;
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx, SIZE* size) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || count < 0 || (count > 0 && !text)) return 0;
  RealFont* font = DcFont(dc);
  // The advances of Advances, summed as they come.
  const int extra = dc->s.charExtra;
  int total = 0, fits = 0;
  bool stopped = false;
  for (int i = 0, units = 1; i < count; i += units) {
    total += font->Advance(CharAt(text, i, count, units)) + extra;
    // The second half of a pair advances 0.
    const int last = i + units - 1;
    if (dx) {
      dx[i] = total;
      dx[last] = total;
    }
    if (!stopped && total <= maxExtent)
      fits = last + 1;
    else
      stopped = true;
  }
  if (fit) *fit = fits;
  if (size) *size = SIZE{total, font->Metrics().tmHeight};
  return 1;
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !tm) return 0;
  *tm = DcFont(dc)->Metrics();
  return 1;
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, int* widths) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !widths || last < first) return 0;
  RealFont* font = DcFont(dc);
  for (UINT c = first; c <= last; ++c) widths[c - first] = font->Advance(c);
  return 1;
}

BOOL GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* abc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !abc || last < first) return 0;
  RealFont* font = DcFont(dc);
  for (UINT c = first; c <= last; ++c) {
    const Glyph& g = font->GlyphOf(c);
    ABC& out = abc[c - first];
    if (g.width == 0) {
      out = ABC{0, static_cast<UINT>(g.advance), 0};
      continue;
    }
    out.abcA = g.left;
    out.abcB = static_cast<UINT>(g.width);
    out.abcC = g.advance - g.left - g.width;
  }
  return 1;
}

int GetTextFaceW(HDC hdc, int count, LPWSTR name) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  FontObject* f = dc->s.font.get();
  std::u16string face(f->lf.lfFaceName, std::find(f->lf.lfFaceName, f->lf.lfFaceName + LF_FACESIZE, u'\0'));
  if (!name) return static_cast<int>(face.size()) + 1;
  if (count <= 0) return 0;
  const int n = std::min<int>(count - 1, static_cast<int>(face.size()));
  std::copy_n(face.begin(), n, name);
  name[n] = 0;
  return n;
}

namespace orv::detail {
void AddTextOutlineToPath(HDC__* dc, int x, int y, const char16_t* text, int count) {
  RealFont* font = DcFont(dc);
  const TEXTMETRICW& tm = font->Metrics();
  const std::vector<int> adv = Advances(dc, font, text, count);
  int width = 0;
  for (int a : adv) width += a;
  const UINT align = dc->s.textAlign;
  double px = dc->DX(x);
  if ((align & TA_CENTER) == TA_CENTER)
    px -= width / 2;
  else if (((align & TA_CENTER) == TA_RIGHT) != dc->MirroredX())
    px -= width;
  double base = dc->DY(y) + tm.tmAscent;
  if ((align & TA_BASELINE) == TA_BASELINE)
    base = dc->DY(y);
  else if (align & TA_BOTTOM)
    base = dc->DY(y) - tm.tmDescent;
  for (int i = 0; i < count; ++i) {
    for (const auto& poly : font->Outline(text[i])) {
      std::vector<POINT> pts;
      for (const auto& [gx, gy] : poly)
        pts.push_back(POINT{static_cast<LONG>(std::lround(px + gx)), static_cast<LONG>(std::lround(base + gy))});
      if (pts.size() > 2) PathAddFigure(dc, std::move(pts), true);
    }
    px += adv[i];
  }
}
}  // namespace orv::detail
