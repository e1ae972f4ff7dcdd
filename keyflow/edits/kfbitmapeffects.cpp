// The pixel effects of TkfBitmap: colour tables, blending, flips, waves,
// rotation and neighbourhood filters, all on the row table in place.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "keyflow/edits/kfbitmap.h"
#include "platform/rtl/Exceptions.h"

namespace {

constexpr char16_t SAlphaBlendSize[] = u"In Alpha Blend, Blend Bitmap must be same dimensions as Current Bitmap";

// The scatter of Sponge starts from the same seed on every call, so that an
// image and an amount always give the same picture.
constexpr std::uint32_t kSpongeSeed = 0x4B464253;

std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

using TTable = std::array<std::uint8_t, 256>;

// A small linear congruential generator: Next(n) is uniform in 0..n - 1 (0 for n <= 0).
class TSpongeRandom {
 public:
  explicit TSpongeRandom(std::uint32_t Seed) : FSeed(Seed) {}
  int Next(int n) {
    FSeed = FSeed * 0x08088405u + 1u;
    if (n <= 0) return 0;
    return static_cast<int>((static_cast<std::uint64_t>(FSeed) * static_cast<std::uint32_t>(n)) >> 32);
  }

 private:
  std::uint32_t FSeed;
};

// Images from this size on are far larger than the caches.
constexpr std::size_t kLargeImageBytes = std::size_t{8} << 20;

// A second image for the passes that need the whole source intact (Wave,
// Rotate), not initialised: the passes write every pixel. A large one is
// mapped with huge pages, as a fresh mapping would otherwise take a fault
// for every 4 KB page it touches, and those faults cost more than the pass.
class TScratchImage {
 public:
  explicit TScratchImage(std::size_t Pixels) {
    const std::size_t bytes = Pixels * sizeof(TkfColor);
    if (bytes >= kHugeThreshold) {
      FMapSize = bytes + kHugePage;
      void* map = mmap(nullptr, FMapSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (map != MAP_FAILED) {
        FMap = map;
        auto aligned = (reinterpret_cast<std::uintptr_t>(map) + kHugePage - 1) & ~(kHugePage - 1);
        madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
        FData = reinterpret_cast<TkfColor*>(aligned);
        return;
      }
    }
    FHeap.reset(new std::uint8_t[bytes]);
    FData = reinterpret_cast<TkfColor*>(FHeap.get());
  }
  ~TScratchImage() {
    if (FMap) munmap(FMap, FMapSize);
  }
  TScratchImage(const TScratchImage&) = delete;
  TScratchImage& operator=(const TScratchImage&) = delete;
  TkfColor* Data() const { return FData; }

 private:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static constexpr std::size_t kHugeThreshold = kLargeImageBytes;
  std::unique_ptr<std::uint8_t[]> FHeap;
  void* FMap = nullptr;
  std::size_t FMapSize = 0;
  TkfColor* FData = nullptr;
};

constexpr std::size_t kCacheLine = 64;

// Copies an image too large for the caches: the copy goes straight to memory
// instead of first reading every line it replaces.
void CopyPastCache(char* To, const char* From, std::size_t Bytes) {
#if defined(__SSE2__)
  if (Bytes >= 64) {
    const std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(To) & 15)) & 15;
    std::memcpy(To, From, head);
    To += head;
    From += head;
    Bytes -= head;
    for (; Bytes >= 16; Bytes -= 16, To += 16, From += 16)
      _mm_stream_si128(reinterpret_cast<__m128i*>(To), _mm_loadu_si128(reinterpret_cast<const __m128i*>(From)));
  }
#endif
  std::memcpy(To, From, Bytes);
}
// How many rows ahead Wave fetches its next source row.
constexpr int kWaveLookAhead = 3;

// Columns x + offset, limited to the image, for every x.
std::vector<int> ClampedColumns(int Width, int Offset) {
  std::vector<int> cols(static_cast<std::size_t>(Width));
  for (int x = 0; x < Width; ++x) cols[static_cast<std::size_t>(x)] = std::clamp(x + Offset, 0, Width - 1);
  return cols;
}

}  // namespace

// ---- colour tables ----

namespace {
void ApplyTables(PkfPLines Rows, int Width, int Height, const TTable& B, const TTable& G, const TTable& R) {
  for (int y = 0; y < Height; ++y) {
    PkfLine row = Rows[y];
    for (int x = 0; x < Width; ++x) {
      row[x].b = B[row[x].b];
      row[x].g = G[row[x].g];
      row[x].r = R[row[x].r];
    }
  }
}
}  // namespace

void TkfBitmap::Brightness(int Amount) {
  TTable t;
  for (int i = 0; i < 256; ++i) {
    if (Amount > 0)
      t[i] = Clamp(i + static_cast<int>((static_cast<std::uint32_t>((255 - i) * Amount)) >> 8));
    else
      t[i] = Clamp(i - static_cast<int>((static_cast<std::uint32_t>(i * std::abs(Amount))) >> 8));
  }
  ApplyTables(GetPixels(), FWidth, FHeight, t, t, t);
}

void TkfBitmap::Contrast(int Amount) {
  TTable t;
  for (int i = 0; i < 256; ++i) {
    const int d = (std::abs(128 - i) * Amount) / 256;
    t[i] = Clamp(i <= 126 ? i - d : i + d);
  }
  ApplyTables(GetPixels(), FWidth, FHeight, t, t, t);
}

void TkfBitmap::ColorTint(int ra, int ga, int ba) {
  TTable tb, tg, tr;
  for (int i = 0; i < 256; ++i) {
    tb[i] = Clamp(i + ba);
    tg[i] = Clamp(i + ga);
    tr[i] = Clamp(i + ra);
  }
  ApplyTables(GetPixels(), FWidth, FHeight, tb, tg, tr);
}

void TkfBitmap::Invert() {
  TTable t;
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(255 - i);
  ApplyTables(GetPixels(), FWidth, FHeight, t, t, t);
}

void TkfBitmap::Saturation(int Amount) {
  std::array<int, 258> gray3;
  for (int k = 0; k < 258; ++k) gray3[k] = k / 3;
  std::array<std::int16_t, 256> s;
  for (int i = 0; i < 256; ++i)
    s[i] = static_cast<std::int16_t>(static_cast<std::uint32_t>(Amount * i) >> 8);
  for (int y = 0; y < FHeight; ++y) {
    PkfLine row = FRows[static_cast<std::size_t>(y)];
    for (int x = 0; x < FWidth; ++x) {
      TkfColor& p = row[x];
      const int gray = gray3[p.r] + gray3[p.g] + gray3[p.b];
      p.b = Clamp(gray + s[p.b] - s[gray]);
      p.g = Clamp(gray + s[p.g] - s[gray]);
      p.r = Clamp(gray + s[p.r] - s[gray]);
    }
  }
}

void TkfBitmap::Grayscale() {
  for (PkfLine row : FRows)
    for (int x = 0; x < FWidth; ++x) {
      TkfColor& p = row[x];
      const auto gray = static_cast<std::uint8_t>(p.b / 3 + p.g / 3 + p.r / 3);
      p = TkfColor{gray, gray, gray};
    }
}

void TkfBitmap::Colorize(int ra, int ga, int ba) {
  const int hr = Clamp(static_cast<int>(std::trunc(ra * 0.5)));
  const int hg = Clamp(static_cast<int>(std::trunc(ga * 0.5)));
  const int hb = Clamp(static_cast<int>(std::trunc(ba * 0.5)));
  const bool keyed = FTransparentColor != clNone;
  const TkfColor key = keyed ? TransparentKey() : TkfColor{};
  for (PkfLine row : FRows)
    for (int x = 0; x < FWidth; ++x) {
      TkfColor& p = row[x];
      if (keyed && p == key) continue;
      p.b = Clamp(p.b + hb - 128);
      p.g = Clamp(p.g + hg - 128);
      p.r = Clamp(p.r + hr - 128);
    }
}

void TkfBitmap::Mask(const TkfColor& MaskColor) {
  for (PkfLine row : FRows)
    for (int x = 0; x < FWidth; ++x) row[x] = row[x] == MaskColor ? TkfColor{0, 0, 0} : TkfColor{255, 255, 255};
}

void TkfBitmap::ChangeColor(const TkfColor& OldColor, const TkfColor& NewColor) {
  for (PkfLine row : FRows)
    for (int x = 0; x < FWidth; ++x)
      if (row[x] == OldColor) row[x] = NewColor;
}

// ---- blending ----

void TkfBitmap::AlphaBlend(TkfBitmap* Bitmap, int Alpha, bool Stretch) {
  if (!Bitmap || GetEmpty()) return;
  TkfBitmap* source = Bitmap;
  std::unique_ptr<TkfBitmap> stretched;
  if (Bitmap->FWidth != FWidth || Bitmap->FHeight != FHeight) {
    if (!Stretch) throw EInvalidOperation(SAlphaBlendSize);
    stretched = std::make_unique<TkfBitmap>();
    stretched->LoadBlank(FWidth, FHeight);
    const bool transparent = Bitmap->GetTransparent();
    Bitmap->SetTransparent(false);
    try {
      stretched->GetCanvas()->StretchDraw(Rect(0, 0, FWidth, FHeight), Bitmap);
    } catch (...) {
      Bitmap->SetTransparent(transparent);
      throw;
    }
    Bitmap->SetTransparent(transparent);
    stretched->SetTransparent(transparent);
    source = stretched.get();
  }
  // Only the low byte of each step is used: p + step wraps to the blend.
  std::array<std::uint8_t, 511> step;
  for (int j = -255; j <= 255; ++j)
    step[static_cast<std::size_t>(j + 255)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(Alpha * j) >> 8);
  auto blend = [&](std::uint8_t p, std::uint8_t q) {
    return static_cast<std::uint8_t>(p + step[static_cast<std::size_t>(q - p + 255)]);
  };
  const bool keyed = source->GetTransparent();
  const TkfColor key = keyed ? source->FRows[0][0] : TkfColor{};
  for (int y = 0; y < FHeight; ++y) {
    PkfLine row = FRows[static_cast<std::size_t>(y)];
    const PkfLine from = source->FRows[static_cast<std::size_t>(y)];
    for (int x = 0; x < FWidth; ++x) {
      const TkfColor q = from[x];
      if (keyed && q == key) continue;
      row[x].b = blend(row[x].b, q.b);
      row[x].g = blend(row[x].g, q.g);
      row[x].r = blend(row[x].r, q.r);
    }
  }
}

// ---- geometry ----

void TkfBitmap::Flip(bool Horizontal) {
  if (GetEmpty()) return;
  if (Horizontal) {
    for (PkfLine row : FRows) std::reverse(row, row + FWidth);
    return;
  }
  std::vector<TkfColor> buffer(static_cast<std::size_t>(FWidth));
  const std::size_t bytes = buffer.size() * sizeof(TkfColor);
  for (int k = 0; k <= (FHeight - 1) / 2; ++k) {
    PkfLine top = FRows[static_cast<std::size_t>(k)];
    PkfLine bottom = FRows[static_cast<std::size_t>(FHeight - 1 - k)];
    std::memcpy(buffer.data(), top, bytes);
    std::memcpy(top, bottom, bytes);
    std::memcpy(bottom, buffer.data(), bytes);
  }
}

void TkfBitmap::Wave(double XDiv, double YDiv, double RatioVal, bool Wrap) {
  if (XDiv == 0 || YDiv == 0 || GetEmpty()) return;
  const int w = FWidth, h = FHeight;
  // Without Wrap, shifts far beyond the image are all alike: the column or
  // row leaves it. With Wrap they are kept (within 64 bits) for the modulo.
  const double limit = Wrap ? 1e15 : 4.0 * (std::max(w, h) + 1);
  auto shiftOf = [&](double v) {
    return static_cast<std::int64_t>(std::clamp(std::nearbyint(RatioVal * std::sin(v)), -limit, limit));
  };
  std::vector<std::int64_t> rowShift(static_cast<std::size_t>(h));
  std::vector<int> offset(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) rowShift[static_cast<std::size_t>(y)] = shiftOf(y / YDiv);
  // Output row j of column x takes source row offset[x] + j; with Wrap taken
  // mod h, the offset being the column's start, written as the nearer of
  // start and start - h.
  int lowest = 0, highest = 0;
  for (int x = 0; x < w; ++x) {
    std::int64_t start = shiftOf(x / XDiv);
    if (Wrap) {
      // The source row wraps within the image: mod Height (not Height - 1,
      // which skips the last row and divides by zero on a one-row image).
      if (start < 0)
        start = h - 1 - ((-start) % h);
      else if (start >= h)
        start %= h;
      if (start > h / 2) start -= h;
    }
    const int d = static_cast<int>(start);
    offset[static_cast<std::size_t>(x)] = d;
    lowest = x == 0 ? d : std::min(lowest, d);
    highest = x == 0 ? d : std::max(highest, d);
  }
  // Rows are made top to bottom. Source row r is read for the last time by
  // output row r - lowest, so each output row waits in a ring of rows until
  // its own source row is no longer needed, and only then replaces it. With
  // Wrap the last output rows read the first source rows again: those are
  // kept aside before they are replaced.
  const int ringRows = static_cast<int>(std::min<std::int64_t>(h, std::max<std::int64_t>(1, 1 - std::int64_t{lowest})));
  const TScratchImage ring(static_cast<std::size_t>(ringRows) * static_cast<std::size_t>(w));
  const int keptRows = Wrap ? std::clamp(highest, 0, h) : 0;
  std::vector<TkfColor> kept;
  for (int r = 0; r < keptRows; ++r)
    kept.insert(kept.end(), FRows[static_cast<std::size_t>(r)], FRows[static_cast<std::size_t>(r)] + w);
  auto sourceRow = [&](int r) -> const TkfColor* {
    if (r >= h) return kept.data() + static_cast<std::size_t>(r - h) * static_cast<std::size_t>(w);
    return FRows[static_cast<std::size_t>(r < 0 ? r + h : r)];
  };
  auto ringRow = [&](int j) {
    return ring.Data() + static_cast<std::size_t>(j % ringRows) * static_cast<std::size_t>(w);
  };
  auto flush = [&](int j) {
    std::memcpy(FRows[static_cast<std::size_t>(j)], ringRow(j), static_cast<std::size_t>(w) * sizeof(TkfColor));
  };
  const TkfColor white{255, 255, 255};
  const std::size_t rowBytes = static_cast<std::size_t>(w) * sizeof(TkfColor);
  for (int j = 0; j < h; ++j) {
    // Each output row needs one source row the rows before it did not read:
    // that row is asked for a few rows early, so that its loads are not
    // waited for one pixel at a time.
    if (const std::int64_t ahead = std::int64_t{j} + highest + kWaveLookAhead; ahead >= 0 && ahead < h) {
      const auto* p = reinterpret_cast<const char*>(FRows[static_cast<std::size_t>(ahead)]);
      for (std::size_t at = 0; at < rowBytes; at += kCacheLine) __builtin_prefetch(p + at);
    }
    TkfColor* target = ringRow(j);
    const std::int64_t shift = rowShift[static_cast<std::size_t>(j)];
    for (int x = 0; x < w; ++x) {
      const int sr = offset[static_cast<std::size_t>(x)] + j;
      std::int64_t v = x + shift;
      if (Wrap) {
        if (v < 0)
          v = w - 1 - ((-v) % w);
        else if (v >= w)
          v %= w;
      } else if (sr < 0 || sr >= h || v < 0 || v >= w) {
        target[x] = white;
        continue;
      }
      target[x] = sourceRow(sr)[v];
    }
    if (j - ringRows + 1 >= 0) flush(j - ringRows + 1);
  }
  for (int j = std::max(0, h - ringRows + 1); j < h; ++j) flush(j);
}

void TkfBitmap::Rotate(TPoint Center, double Angle) {
  if (GetEmpty()) return;
  const int w = FWidth, h = FHeight;
  const std::int64_t cx = Center.x < 0 ? w / 2 : Center.x;
  const std::int64_t cy = Center.y < 0 ? h / 2 : Center.y;
  const TkfColor fill = FRows[0][0];
  // The picture is read from a copy in huge pages: the turned walk meets a
  // new source row at almost every pixel, and with small pages each of those
  // rows costs a page-table walk as well as the load.
  const TScratchImage copy(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  TkfColor* const source = copy.Data();
  const std::size_t rowBytes = static_cast<std::size_t>(w) * sizeof(TkfColor);
  const bool pastCache = rowBytes * static_cast<std::size_t>(h) >= kLargeImageBytes;
  for (int y = 0; y < h; ++y) {
    auto* to = reinterpret_cast<char*>(source + static_cast<std::size_t>(y) * static_cast<std::size_t>(w));
    const auto* from = reinterpret_cast<const char*>(FRows[static_cast<std::size_t>(y)]);
    if (pastCache)
      CopyPastCache(to, from, rowBytes);
    else
      std::memcpy(to, from, rowBytes);
  }
#if defined(__SSE2__)
  if (pastCache) _mm_sfence();
#endif
  const double theta = -Angle * std::numbers::pi / 180.0;
  const double s = std::sin(theta), k = std::cos(theta);
  // Pixel centres in doubled coordinates, so that the turn is about the
  // centre's corner exactly.
  auto sourceOf = [&](std::int64_t x, std::int64_t y, std::int64_t& sx, std::int64_t& sy) {
    const double u = static_cast<double>(2 * (x - cx) + 1), v = static_cast<double>(2 * (y - cy) + 1);
    sx = cx + (static_cast<std::int64_t>(std::nearbyint(u * k - v * s)) - 1) / 2;
    sy = cy + (static_cast<std::int64_t>(std::nearbyint(u * s + v * k)) - 1) / 2;
  };
  // The target is walked in tiles: the source of a tile is a small turned
  // square, where a whole target row would touch a different source row at
  // almost every pixel. No processor guesses that walk, so while a tile is
  // made the box around the next tile's source is fetched, a few rows of it
  // with each target row.
  constexpr int kTile = 64;
  struct TBox {
    std::int64_t left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
  };
  auto sourceBox = [&](int tx, int ty) {
    TBox b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    for (const int cornerX : {tx, std::min(tx + kTile, w) - 1})
      for (const int cornerY : {ty, std::min(ty + kTile, h) - 1}) {
        std::int64_t sx = 0, sy = 0;
        sourceOf(cornerX, cornerY, sx, sy);
        b.left = std::min(b.left, sx - 1);
        b.right = std::max(b.right, sx + 1);
        b.top = std::min(b.top, sy - 1);
        b.bottom = std::max(b.bottom, sy + 1);
      }
    b.left = std::max<std::int64_t>(b.left, 0);
    b.top = std::max<std::int64_t>(b.top, 0);
    b.right = std::min<std::int64_t>(b.right, w - 1);
    b.bottom = std::min<std::int64_t>(b.bottom, h - 1);
    return b;
  };
  const auto* bytes = reinterpret_cast<const char*>(source);
  for (int ty = 0; ty < h; ty += kTile)
    for (int tx = 0; tx < w; tx += kTile) {
      const bool lastInRow = tx + kTile >= w;
      const TBox next = lastInRow ? (ty + kTile < h ? sourceBox(0, ty + kTile) : TBox{}) : sourceBox(tx + kTile, ty);
      const std::int64_t nextRows = next.right < next.left ? 0 : std::max<std::int64_t>(0, next.bottom - next.top + 1);
      const std::int64_t rowsPerStep = (nextRows + kTile - 1) / kTile;
      std::int64_t fetchRow = next.top;
      for (int y = ty; y < std::min(ty + kTile, h); ++y) {
        for (std::int64_t n = 0; n < rowsPerStep && fetchRow <= next.bottom; ++n, ++fetchRow) {
          const char* row = bytes + static_cast<std::size_t>(fetchRow) * rowBytes;
          const std::size_t from = static_cast<std::size_t>(next.left) * sizeof(TkfColor) & ~(kCacheLine - 1);
          const std::size_t to = static_cast<std::size_t>(next.right + 1) * sizeof(TkfColor);
          for (std::size_t at = from; at < to; at += kCacheLine) __builtin_prefetch(row + at, 0, 2);
        }
        TkfColor* target = FRows[static_cast<std::size_t>(y)];
        const double v = static_cast<double>(2 * (y - cy) + 1);
        for (int x = tx; x < std::min(tx + kTile, w); ++x) {
          const double u = static_cast<double>(2 * (x - cx) + 1);
          const std::int64_t sx = cx + (static_cast<std::int64_t>(std::nearbyint(u * k - v * s)) - 1) / 2;
          const std::int64_t sy = cy + (static_cast<std::int64_t>(std::nearbyint(u * s + v * k)) - 1) / 2;
          target[x] = sx >= 0 && sx < w && sy >= 0 && sy < h ? source[sy * w + sx] : fill;
        }
      }
    }
}

// ---- neighbourhood filters ----
// Blur and Sharpen work in one pass in place: pixels already written in the
// pass are read with their new values.

void TkfBitmap::Blur(int Amount) {
  if (GetEmpty()) return;
  const std::vector<int> plus = ClampedColumns(FWidth, Amount), minus = ClampedColumns(FWidth, -Amount);
  for (int y = 0; y < FHeight; ++y) {
    const PkfLine below = FRows[static_cast<std::size_t>(std::clamp(y + Amount, 0, FHeight - 1))];
    const PkfLine above = FRows[static_cast<std::size_t>(std::clamp(y - Amount, 0, FHeight - 1))];
    PkfLine row = FRows[static_cast<std::size_t>(y)];
    for (int x = 0; x < FWidth; ++x) {
      const TkfColor& a = below[plus[static_cast<std::size_t>(x)]];
      const TkfColor& b = above[plus[static_cast<std::size_t>(x)]];
      const TkfColor& c = below[minus[static_cast<std::size_t>(x)]];
      const TkfColor& d = above[minus[static_cast<std::size_t>(x)]];
      row[x].b = static_cast<std::uint8_t>((a.b + b.b + c.b + d.b) >> 2);
      row[x].g = static_cast<std::uint8_t>((a.g + b.g + c.g + d.g) >> 2);
      row[x].r = static_cast<std::uint8_t>((a.r + b.r + c.r + d.r) >> 2);
    }
  }
}

void TkfBitmap::GaussianBlur(int Amount) {
  for (int a = Amount; a >= 1; --a) Blur(a);
}

void TkfBitmap::Sharpen(int Amount) {
  if (GetEmpty()) return;
  const std::vector<int> plus = ClampedColumns(FWidth, Amount), minus = ClampedColumns(FWidth, -Amount);
  for (int y = 0; y < FHeight; ++y) {
    const PkfLine below = FRows[static_cast<std::size_t>(std::clamp(y + Amount, 0, FHeight - 1))];
    const PkfLine above = FRows[static_cast<std::size_t>(std::clamp(y - Amount, 0, FHeight - 1))];
    PkfLine row = FRows[static_cast<std::size_t>(y)];
    for (int x = 0; x < FWidth; ++x) {
      const int l = minus[static_cast<std::size_t>(x)], r = plus[static_cast<std::size_t>(x)];
      auto channel = [&](std::uint8_t TkfColor::*c) {
        const int others = above[l].*c + above[x].*c + above[r].*c + row[l].*c + row[r].*c + below[l].*c +
                           below[x].*c + below[r].*c;
        return Clamp((256 * (row[x].*c) - 16 * others) / 128);
      };
      const std::uint8_t b = channel(&TkfColor::b), g = channel(&TkfColor::g), rr = channel(&TkfColor::r);
      row[x] = TkfColor{b, g, rr};
    }
  }
}

void TkfBitmap::Emboss() {
  // Each pixel looks at its lower right neighbour; the last two rows look at
  // the last row's second pixel. Smaller images have no such neighbour.
  if (FWidth < 2 || FHeight < 2) return;
  const std::vector<TkfColor> lastRow(FRows.back(), FRows.back() + FWidth);
  auto emboss = [](TkfColor& p, const TkfColor& n) {
    p.b = static_cast<std::uint8_t>((p.b + 255 - n.b) >> 1);
    p.g = static_cast<std::uint8_t>((p.g + 255 - n.g) >> 1);
    p.r = static_cast<std::uint8_t>((p.r + 255 - n.r) >> 1);
  };
  for (int y = 0; y < FHeight; ++y) {
    PkfLine row = FRows[static_cast<std::size_t>(y)];
    for (int x = 0; x < FWidth; ++x) {
      TkfColor n;
      if (y <= FHeight - 3)
        n = FRows[static_cast<std::size_t>(y + 1)][std::min(x + 1, FWidth - 1)];
      else if (y == FHeight - 2)
        n = FRows[static_cast<std::size_t>(FHeight - 1)][1];
      else
        n = lastRow[1];
      emboss(row[x], n);
    }
  }
}

void TkfBitmap::Sponge(int Amount) {
  if (GetEmpty()) return;
  TSpongeRandom random(kSpongeSeed);
  for (int y = 0; y < FHeight; ++y) {
    PkfLine row = FRows[static_cast<std::size_t>(y)];
    for (int x = 0; x < FWidth; ++x) {
      const int a = random.Next(Amount);
      const int dx = a - random.Next(2 * a);
      const int dy = a - random.Next(2 * a);
      row[x] = FRows[static_cast<std::size_t>(std::clamp(y + dy, 0, FHeight - 1))][std::clamp(x + dx, 0, FWidth - 1)];
    }
  }
}
