// Bitmaps: device-dependent bitmaps (32-bit colour or 1-bit monochrome),
// DIB sections whose pixels the caller reaches through a pointer, and the
// conversions between device-independent pixel layouts and surfaces
// (GetDIBits, SetDIBits, Get/SetBitmapBits).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/gdi/GdiInternal.h"

namespace orv::detail {

namespace {
// Surface pixels are laid out as 0xAARRGGBB, so ORing red, green and blue into this constant gives
// an opaque pixel.
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Position of the lowest set bit: 0x7C00 gives 10. The test on mask itself ends the loop for an
// empty mask, which gives 0.
int Shift(DWORD mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}
// Counts the set bits, which equals the width of the field only when the mask is one contiguous
// run.
int Bits(DWORD mask) {
  int n = 0;
  for (; mask; mask >>= 1) n += static_cast<int>(mask & 1);
  return n;
}
// Takes one colour field out of a packed pixel and widens it to 0..255. Narrow fields are scaled
// with rounding so that full intensity reaches 255: in a 5-bit field 31 becomes 255 and 16 becomes
// (16 * 255 + 15) / 31 = 132. Fields wider than eight bits keep their top eight. An empty mask
// reads as 0, which also keeps the division away from max = 0.
std::uint32_t Channel(std::uint32_t v, DWORD mask) {
  if (!mask) return 0;
  const std::uint32_t raw = (v & mask) >> Shift(mask);
  const int bits = Bits(mask);
  if (bits >= 8) return raw >> (bits - 8);
  const std::uint32_t max = (1u << bits) - 1;
  return (raw * 255 + max / 2) / max;
}
// Counterpart of Channel: puts an 8-bit value into a mask's field. It drops low bits rather than
// rounding, so 132 in a 5-bit field becomes 132 >> 3 = 16, the value Channel started from.
std::uint32_t Pack(std::uint32_t c8, DWORD mask) {
  if (!mask) return 0;
  const int bits = Bits(mask);
  const std::uint32_t v = bits >= 8 ? c8 << (bits - 8) : c8 >> (8 - bits);
  return (v << Shift(mask)) & mask;
}

// The colour of a table nearest to a pixel.
int NearestIndex(const std::vector<std::uint32_t>& colors, std::uint32_t px) {
  // An empty table also ends up with index 0, so callers get no sign that nothing matched.
  int best = 0;
  long bestDist = -1;
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const std::uint32_t c = colors[i];
    // The top byte is ignored, and an exact match ends the search. Otherwise the smallest squared
    // RGB distance wins, and on a tie the lower index stays because the later test is strict.
    if ((c & 0xFFFFFF) == (px & 0xFFFFFF)) return static_cast<int>(i);
    const long dr = long((c >> 16) & 0xFF) - long((px >> 16) & 0xFF);
    const long dg = long((c >> 8) & 0xFF) - long((px >> 8) & 0xFF);
    const long db = long(c & 0xFF) - long(px & 0xFF);
    const long d = dr * dr + dg * dg + db * db;
    if (bestDist < 0 || d < bestDist) {
      bestDist = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// Expands one stored row into f.width surface pixels, so out must have room for the full DIB width
// even if the caller needs fewer.
void DecodeRow(const DibFormat& f, const std::uint8_t* src, std::uint32_t* out) {
  const int w = f.width;
  // A pixel may hold an index past a shortened colour table; it reads as black instead of running
  // off the vector.
  auto table = [&](unsigned i) { return i < f.colors.size() ? f.colors[i] : kBlack; };
  switch (f.bpp) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
      for (int x = 0; x < w; ++x) out[x] = table((src[x >> 3] >> (7 - (x & 7))) & 1);
      break;
    case 4:
      // Even columns sit in the high half of the byte, odd columns in the low half.
      for (int x = 0; x < w; ++x) out[x] = table((src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
      break;
    case 8:
      for (int x = 0; x < w; ++x) out[x] = table(src[x]);
      break;
    case 16:
      for (int x = 0; x < w; ++x) {
        // Built from bytes, low byte first, so the row needs no 16-bit alignment.
        const std::uint32_t v = src[2 * x] | (src[2 * x + 1] << 8);
        out[x] = kBlack | (Channel(v, f.masks[0]) << 16) | (Channel(v, f.masks[1]) << 8) | Channel(v, f.masks[2]);
      }
      break;
    case 24:
      // Bytes are stored blue, green, red.
      for (int x = 0; x < w; ++x)
        out[x] = kBlack | (std::uint32_t(src[3 * x + 2]) << 16) | (std::uint32_t(src[3 * x + 1]) << 8) | src[3 * x];
      break;
    case 32:
      if (f.compression == BI_BITFIELDS) {
        for (int x = 0; x < w; ++x) {
          std::uint32_t v;
          std::memcpy(&v, src + 4 * x, 4);
          out[x] = kBlack | (Channel(v, f.masks[0]) << 16) | (Channel(v, f.masks[1]) << 8) | Channel(v, f.masks[2]);
        }
      } else {
        // Plain 32-bit rows already have the surface layout. The top byte is carried over as it
        // stands, whereas the other branches that build pixels from channels set it to 0xFF.
        std::memcpy(out, src, static_cast<std::size_t>(w) * 4);
      }
      break;
  }
}

// Inverse of DecodeRow: writes f.width surface pixels in the DIB's own layout. Indexed depths lose
// colour, since each pixel becomes the nearest table entry.
void EncodeRow(const DibFormat& f, const std::uint32_t* in, std::uint8_t* dst) {
  const int w = f.width;
  switch (f.bpp) {
    case 1:
    case 4:
    case 8: {
      // The 1-bit and 4-bit cases OR their pixels into the bytes, so the row has to start at zero.
      // This clears the padding as well.
      std::memset(dst, 0, static_cast<std::size_t>(f.stride));
      std::uint32_t lastPx = 0;
      int lastIndex = -1;
      for (int x = 0; x < w; ++x) {
        // Runs of equal pixels reuse the last lookup instead of searching the table again. The
        // negative index forces a search for the first pixel, which could otherwise equal the
        // initial lastPx of 0.
        if (lastIndex < 0 || in[x] != lastPx) {
          lastPx = in[x];
          lastIndex = NearestIndex(f.colors, in[x]);
        }
        const unsigned i = static_cast<unsigned>(lastIndex);
        if (f.bpp == 1)
          dst[x >> 3] |= static_cast<std::uint8_t>((i & 1) << (7 - (x & 7)));
        else if (f.bpp == 4)
          dst[x >> 1] |= static_cast<std::uint8_t>((i & 0xF) << ((x & 1) ? 0 : 4));
        else
          dst[x] = static_cast<std::uint8_t>(i);
      }
      break;
    }
    case 16:
      for (int x = 0; x < w; ++x) {
        const std::uint32_t p = in[x];
        const std::uint32_t v =
            Pack((p >> 16) & 0xFF, f.masks[0]) | Pack((p >> 8) & 0xFF, f.masks[1]) | Pack(p & 0xFF, f.masks[2]);
        dst[2 * x] = static_cast<std::uint8_t>(v);
        dst[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      }
      break;
    case 24:
      for (int x = 0; x < w; ++x) {
        dst[3 * x] = static_cast<std::uint8_t>(in[x]);
        dst[3 * x + 1] = static_cast<std::uint8_t>(in[x] >> 8);
        dst[3 * x + 2] = static_cast<std::uint8_t>(in[x] >> 16);
      }
      break;
    case 32:
      if (f.compression == BI_BITFIELDS) {
        for (int x = 0; x < w; ++x) {
          const std::uint32_t p = in[x];
          const std::uint32_t v =
              Pack((p >> 16) & 0xFF, f.masks[0]) | Pack((p >> 8) & 0xFF, f.masks[1]) | Pack(p & 0xFF, f.masks[2]);
          std::memcpy(dst + 4 * x, &v, 4);
        }
      } else {
        std::memcpy(dst, in, static_cast<std::size_t>(w) * 4);
      }
      break;
  }
}

// The colour table GetDIBits reports for a bit depth.
std::vector<std::uint32_t> DefaultTable(int bpp) {
  std::vector<std::uint32_t> t;
  const PALETTEENTRY* sys = SystemPalette();
  auto px = [](const PALETTEENTRY& e) { return PixelOfRGB(RGB(e.peRed, e.peGreen, e.peBlue)); };
  if (bpp == 1) {
    t = {kBlack, kWhite};
  } else if (bpp == 4) {
    // The sixteen colours of the standard VGA palette.
    const int order[16] = {0, 1, 2, 3, 4, 5, 6, 12, 7, 13, 14, 15, 16, 17, 18, 19};
    // Slots 0 to 6 take the same system entries, slot 7 takes entry 12 and slot 8 takes entry 7;
    // entries 8 to 11 are left out.
    for (int i : order) t.push_back(px(sys[i]));
  } else if (bpp == 8) {
    // The 256 slots are 10 system colours, a 6 x 6 x 6 colour cube (216), 20 black fillers up to
    // slot 246, and the last 10 system colours. Red varies fastest in the cube, so a colour sits
    // at 10 + 36b + 6g + r; pure red (r = 5) is slot 15.
    for (int i = 0; i < 10; ++i) t.push_back(px(sys[i]));
    for (int b = 0; b < 6; ++b)
      for (int g = 0; g < 6; ++g)
        for (int r = 0; r < 6; ++r) t.push_back(PixelOfRGB(RGB(BYTE(r * 51), BYTE(g * 51), BYTE(b * 51))));
    while (t.size() < 246) t.push_back(kBlack);
    for (int i = 10; i < 20; ++i) t.push_back(px(sys[i]));
  }
  return t;
}
}  // namespace

// Checks a caller's header and turns it into the fields the row functions use. All checks come
// before the first assignment, so a refused header leaves the object unchanged.
bool DibFormat::From(const BITMAPINFO* bmi, UINT usage) {
  if (!bmi) return false;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  // INT32_MIN has no positive counterpart in 32 bits, so it must be refused before the height is
  // negated below.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  if (!BitmapSizeOk(h.biWidth, h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight)) return false;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 16 && h.biBitCount != 24 &&
      h.biBitCount != 32)
    return false;
  // Bit masks are accepted only for 16 and 32 bits; run-length and other compressed forms are
  // refused.
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32)))
    return false;
  width = h.biWidth;
  height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  topDown = h.biHeight < 0;
  bpp = h.biBitCount;
  compression = h.biCompression;
  // Rows are padded to a multiple of four bytes: 3 pixels at 24 bits need 9 bytes and take ((72 +
  // 31) / 32) * 4 = 12.
  stride = ((width * bpp + 31) / 32) * 4;
  colors.clear();
  const auto* table = reinterpret_cast<const std::uint8_t*>(bmi) + h.biSize;
  if (bpp <= 8) {
    const UINT max = 1u << bpp;
    // A count of 0 means a full table, and larger counts are cut to what the depth can address: at
    // 4 bits both 0 and 300 give 16. The caller's memory must hold that many entries, as all of
    // them are read.
    const UINT n = h.biClrUsed ? std::min<UINT>(h.biClrUsed, max) : max;
    for (UINT i = 0; i < n; ++i) {
      // Here the table holds 16-bit indexes instead of colours. They are looked up in the system
      // palette, with anything above 19 taken as 19.
      if (usage == DIB_PAL_COLORS) {
        WORD index;
        std::memcpy(&index, table + 2 * i, 2);
        const PALETTEENTRY& e = SystemPalette()[std::min<WORD>(index, 19)];
        colors.push_back(PixelOfRGB(RGB(e.peRed, e.peGreen, e.peBlue)));
      } else {
        RGBQUAD q;
        std::memcpy(&q, table + 4 * i, 4);
        colors.push_back(PixelOfRGB(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue)));
      }
    }
  } else if (compression == BI_BITFIELDS) {
    std::memcpy(masks, table, sizeof(masks));
  } else if (bpp == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else {
    // DecodeRow and EncodeRow don't consult these for plain 24-bit and 32-bit rows, whose byte
    // order is fixed.
    masks[0] = 0xFF0000;
    masks[1] = 0x00FF00;
    masks[2] = 0x0000FF;
  }
  return true;
}

// Maps y, counted from the top of the picture, to its place in memory. In a bottom-up DIB of
// height 10, y = 0 is stored row 9. The caller must keep y within 0..height - 1.
const std::uint8_t* DibFormat::RowPtr(const void* bits, int y) const {
  const int row = topDown ? y : height - 1 - y;
  return static_cast<const std::uint8_t*>(bits) + static_cast<std::size_t>(row) * stride;
}

void DibFormat::ReadRow(const void* bits, int y, std::uint32_t* out) const { DecodeRow(*this, RowPtr(bits, y), out); }

void DibFormat::WriteRow(void* bits, int y, const std::uint32_t* in) const {
  // RowPtr serves reading and writing and so returns a const pointer; bits came in as writable
  // here, which makes the cast legitimate.
  EncodeRow(*this, in, const_cast<std::uint8_t*>(RowPtr(bits, y)));
}

// The address a DIB section's user writes through: the surface itself when the layouts agree,
// otherwise the separate byte buffer. CreateDIBSection hands it out, so that storage must not be
// reallocated during the bitmap's life.
void* BitmapObject::Bits() {
  if (!dib) return nullptr;
  return SharesSurface() ? static_cast<void*>(surf.pixels.data()) : static_cast<void*>(dibBytes.data());
}

// Brings the surface up to date with what was written through the DIB pointer. It has to run
// before the surface is read or partly changed; with shared storage there is nothing to copy.
void BitmapObject::Import() {
  if (!dib || SharesSurface()) return;
  for (int y = 0; y < surf.height; ++y) fmt.ReadRow(dibBytes.data(), y, surf.Row(y));
}

// The other direction, needed after the surface changes so that the DIB pointer shows the result.
// It rewrites every row, so a missing Import beforehand would overwrite the user's own pixels with
// old ones.
void BitmapObject::Export() {
  if (!dib || SharesSurface()) return;
  for (int y = 0; y < surf.height; ++y) fmt.WriteRow(dibBytes.data(), y, surf.Row(y));
}

// Monochrome rows are padded to 16 bits, unlike the 32 bits of a DIB: 17 pixels take 4 bytes.
int BitmapObject::WidthBytes() const {
  if (dib) return fmt.stride;
  if (mono) return ((surf.width + 15) / 16) * 2;
  return surf.width * 4;
}

}  // namespace orv::detail

using namespace orv::detail;

namespace {

// Makes an all-black bitmap of at least 1 x 1, either 1-bit or 32-bit. The caller owns the result
// until it is wrapped in a handle.
BitmapObject* NewBitmap(int w, int h, bool mono) {
  auto* bm = new BitmapObject;
  bm->mono = mono;
  bm->bpp = mono ? 1 : 32;
  bm->surf.Resize(std::max(w, 1), std::max(h, 1), kBlack);
  return bm;
}

// Whether bitmaps made for this context are monochrome: a memory context
// with a monochrome bitmap selected (a new memory context has one).
bool MonoContext(HDC hdc) {
  // A context that CheckDC turns down counts as colour.
  HDC__* dc = CheckDC(hdc);
  return dc && dc->Mono();
}

void MonoRowsFrom(TSurface& surf, const std::uint8_t* bits, int rowBytes) {
  for (int y = 0; y < surf.height; ++y) {
    const std::uint8_t* row = bits + static_cast<std::size_t>(y) * rowBytes;
    // The highest bit is the leftmost pixel, and a set bit means white.
    for (int x = 0; x < surf.width; ++x) surf.Row(y)[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? kWhite : kBlack;
  }
}

void MonoRowsTo(const TSurface& surf, std::uint8_t* bits, int rowBytes) {
  for (int y = 0; y < surf.height; ++y) {
    std::uint8_t* row = bits + static_cast<std::size_t>(y) * rowBytes;
    // Only set bits are written below, so the row and its padding must be cleared first. Any pixel
    // that isn't pure black becomes 1.
    std::memset(row, 0, static_cast<std::size_t>(rowBytes));
    for (int x = 0; x < surf.width; ++x)
      if (surf.Row(y)[x] & 0xFFFFFF) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
  }
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (!BitmapSizeOk(width, height) || planes != 1 || bitsPerPixel == 0 || bitsPerPixel > 32) return nullptr;
  // An empty size still succeeds, with a 1 x 1 monochrome bitmap whatever depth was asked for;
  // bits is not read.
  if (width == 0 || height == 0) return Handle<HBITMAP>(NewBitmap(1, 1, true));
  const bool mono = bitsPerPixel == 1;
  BitmapObject* bm = NewBitmap(width, height, mono);
  if (bits) {
    const auto* b = static_cast<const std::uint8_t*>(bits);
    if (mono) {
      MonoRowsFrom(bm->surf, b, bm->WidthBytes());
    } else if (bitsPerPixel == 32) {
      // Rows come top first without padding, and the top byte of each pixel is kept.
      for (int y = 0; y < height; ++y) std::memcpy(bm->surf.Row(y), b + static_cast<std::size_t>(y) * width * 4, width * 4u);
    } else if (bitsPerPixel == 24) {
      // Rows are padded to 16 bits here, not to the 32 of a DIB: 3 pixels take 9 bytes, rounded up
      // to 10.
      const int rowBytes = ((width * 3 + 1) / 2) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const std::uint8_t* p = b + static_cast<std::size_t>(y) * rowBytes + 3 * x;
          bm->surf.Row(y)[x] = kBlack | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
        }
    }
  }
  return Handle<HBITMAP>(bm);
}

HBITMAP CreateBitmapIndirect(const BITMAP* b) {
  if (!b) return nullptr;
  // bmWidthBytes is not consulted; the rows must be spaced as CreateBitmap expects for the width
  // and depth.
  return CreateBitmap(b->bmWidth, b->bmHeight, b->bmPlanes, b->bmBitsPixel, b->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  if (!CheckDC(hdc) || !BitmapSizeOk(width, height)) return nullptr;
  if (width == 0 || height == 0) return Handle<HBITMAP>(NewBitmap(1, 1, true));
  return Handle<HBITMAP>(NewBitmap(width, height, MonoContext(hdc)));
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section, DWORD offset) {
  // Cleared before any check, so a failed call leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  DibFormat fmt;
  if (!fmt.From(bmi, usage) || section) return nullptr;
  auto* bm = new BitmapObject;
  bm->dib = true;
  bm->fmt = fmt;
  bm->bpp = fmt.bpp;
  bm->surf.Resize(fmt.width, fmt.height, 0);
  if (!bm->SharesSurface()) {
    bm->dibBytes.assign(fmt.ImageSize(), 0);
    // Zero bytes needn't mean black: in an indexed format they select table entry 0. Decoding them
    // once makes the surface agree with the buffer from the start.
    bm->Import();
  }
  if (bits) *bits = bm->Bits();
  return Handle<HBITMAP>(bm);
}

// Size comes from header and colour or monochrome from the context, while bmi describes only the
// initial pixels. If SetDIBits copies nothing, the bitmap is still returned, black.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* bmi,
                       UINT usage) {
  if (!header || header->biHeight == INT32_MIN) return nullptr;
  const int h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  if (!BitmapSizeOk(header->biWidth, h)) return nullptr;
  HBITMAP hbm = Handle<HBITMAP>(NewBitmap(header->biWidth, h, MonoContext(hdc)));
  if ((init & CBM_INIT) && bits && bmi) SetDIBits(hdc, hbm, 0, static_cast<UINT>(h), bits, bmi, usage);
  return hbm;
}

// Works in three ways: without bits and with a zero bit count it only describes the bitmap;
// without bits but with a depth it fills in the header and colour table; with bits it also
// converts the scans. The first two return the bitmap's height, the last the number of scans
// written.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT usage) {
  BitmapObject* bm = CheckBitmap(hbm);
  if (!bm || !bmi) return 0;
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  const int w = bm->surf.width, height = bm->surf.height;
  if (!bits && h.biBitCount == 0) {
    h.biWidth = w;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bm->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(((w * bm->bpp + 31) / 32) * 4 * height);
    h.biClrUsed = 0;
    return height;
  }
  DibFormat f;
  // Only the sign of the caller's height matters, as it picks the row order; the size is replaced
  // by the bitmap's. A height of 0 therefore asks for bottom-up rows.
  const LONG requestedHeight = h.biHeight;
  h.biWidth = w;
  h.biHeight = requestedHeight < 0 ? -height : height;
  // From also reads the caller's colour table, but for indexed depths those colours are replaced
  // just below.
  if (!f.From(bmi, DIB_RGB_COLORS)) return 0;
  if (f.bpp <= 8) {
    // A DIB section of the same depth reports its own colour table.
    f.colors = bm->dib && bm->fmt.bpp == f.bpp && !bm->fmt.colors.empty() ? bm->fmt.colors : DefaultTable(f.bpp);
    auto* table = reinterpret_cast<std::uint8_t*>(bmi) + h.biSize;
    for (std::size_t i = 0; i < f.colors.size(); ++i) {
      const std::uint32_t c = f.colors[i];
      // The low byte of a surface pixel is blue, which is also the first member of RGBQUAD. The
      // caller must have room for the whole table, up to 256 entries at 8 bits.
      const RGBQUAD q{BYTE(c & 0xFF), BYTE((c >> 8) & 0xFF), BYTE((c >> 16) & 0xFF), 0};
      std::memcpy(table + 4 * i, &q, 4);
    }
    h.biClrUsed = 0;
  }
  h.biSizeImage = static_cast<DWORD>(f.ImageSize());
  if (!bits) return height;
  // Besides refusing scans past the end, this keeps the unsigned subtraction below from wrapping.
  if (start >= static_cast<UINT>(height)) return 0;
  const UINT n = std::min(lines, static_cast<UINT>(height) - start);
  bm->Import();
  auto* out = static_cast<std::uint8_t*>(bits);
  for (UINT i = 0; i < n; ++i) {
    const int scan = static_cast<int>(start + i);
    // Scans of a bottom-up DIB count from the bottom: with height 10 and start 2, the first one is
    // y = 7. Output always begins at the start of the buffer, whatever start is.
    const int y = f.topDown ? scan : height - 1 - scan;
    EncodeRow(f, bm->surf.Row(y), out + static_cast<std::size_t>(i) * f.stride);
  }
  return static_cast<int>(n);
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
  BitmapObject* bm = CheckBitmap(hbm);
  DibFormat f;
  if (!bm || !bits || !f.From(bmi, usage)) return 0;
  const int height = bm->surf.height;
  if (start >= static_cast<UINT>(f.height)) return 0;
  const UINT n = std::min(lines, static_cast<UINT>(f.height) - start);
  // Must precede the loop: Export later rewrites the whole DIB buffer, so rows and columns not
  // covered here have to hold its current pixels.
  bm->Import();
  // Sized for the DIB, not the bitmap, because DecodeRow writes the DIB's full width even when
  // only w pixels are used.
  std::vector<std::uint32_t> row(static_cast<std::size_t>(f.width));
  const auto* in = static_cast<const std::uint8_t*>(bits);
  const int w = std::min(f.width, bm->surf.width);
  UINT done = 0;
  for (UINT i = 0; i < n; ++i) {
    const int scan = static_cast<int>(start + i);
    const int y = f.topDown ? scan : f.height - 1 - scan;
    // The DIB may be taller than the bitmap. Its rows line up at the top and the surplus is
    // neither copied nor counted: a bottom-up DIB of height 10 on a bitmap of height 6 skips scans
    // 0 to 3 and returns 6.
    if (y < 0 || y >= height) continue;
    DecodeRow(f, in + static_cast<std::size_t>(i) * f.stride, row.data());
    std::uint32_t* dst = bm->surf.Row(y);
    for (int x = 0; x < w; ++x) dst[x] = bm->mono ? MonoOf(row[x]) : row[x];
    ++done;
  }
  bm->Export();
  return static_cast<int>(done);
}

LONG GetBitmapBits(HBITMAP hbm, LONG size, void* bits) {
  BitmapObject* bm = CheckBitmap(hbm);
  if (!bm || size < 0) return 0;
  bm->Import();
  const int rowBytes = bm->mono ? ((bm->surf.width + 15) / 16) * 2 : bm->surf.width * 4;
  const LONG total = static_cast<LONG>(rowBytes) * bm->surf.height;
  // A null buffer asks for the size in bytes needed for the whole bitmap.
  if (!bits) return total;
  const LONG n = std::min(size, total);
  // The whole image is laid out first, so that size may cut it off anywhere, even in the middle of
  // a row.
  std::vector<std::uint8_t> tmp(static_cast<std::size_t>(total));
  if (bm->mono)
    MonoRowsTo(bm->surf, tmp.data(), rowBytes);
  else
    std::memcpy(tmp.data(), bm->surf.pixels.data(), static_cast<std::size_t>(total));
  std::memcpy(bits, tmp.data(), static_cast<std::size_t>(n));
  return n;
}

LONG SetBitmapBits(HBITMAP hbm, DWORD size, const void* bits) {
  BitmapObject* bm = CheckBitmap(hbm);
  if (!bm || !bits) return 0;
  const int rowBytes = bm->mono ? ((bm->surf.width + 15) / 16) * 2 : bm->surf.width * 4;
  const LONG total = static_cast<LONG>(rowBytes) * bm->surf.height;
  const LONG n = std::min(static_cast<LONG>(size), total);
  bm->Import();
  // Starts from the current pixels and lays the caller's bytes over them, so a short write leaves
  // the rest unchanged. On a 17-pixel-wide monochrome bitmap, 2 bytes replace only the first 16
  // pixels of the top row.
  std::vector<std::uint8_t> tmp(static_cast<std::size_t>(total));
  if (bm->mono)
    MonoRowsTo(bm->surf, tmp.data(), rowBytes);
  else
    std::memcpy(tmp.data(), bm->surf.pixels.data(), static_cast<std::size_t>(total));
  std::memcpy(tmp.data(), bits, static_cast<std::size_t>(n));
  if (bm->mono)
    MonoRowsFrom(bm->surf, tmp.data(), rowBytes);
  else
    std::memcpy(bm->surf.pixels.data(), tmp.data(), static_cast<std::size_t>(total));
  // The user's DIB pointer would otherwise still show the old pixels, and the next Import would
  // bring them back.
  bm->Export();
  return n;
}

BOOL GetBitmapDimensionEx(HBITMAP hbm, SIZE* size) {
  if (!CheckBitmap(hbm) || !size) return 0;
  *size = SIZE{};
  return 1;
}

BOOL GdiFlush() { return 1; }
