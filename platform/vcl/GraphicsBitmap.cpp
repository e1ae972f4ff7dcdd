// TBitmap: the bitmap picture over a bitmap handle, its canvas, pixel
// formats and conversions, scan lines, transparency and masks, and BMP
// streams.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Print.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/MetafilePlayer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysConst.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/GraphicsInternal.h"

namespace {

constexpr char16_t SScanLine[] = u"Zeilenindex der Bitmap außerhalb des gültigen Bereichs";
constexpr char16_t SInvalidPixelFormat[] = u"Ungültiges Pixelformat";
constexpr char16_t SOutOfResources[] = u"Zu wenig Systemressourcen";
constexpr std::uint32_t kWhitePixel = 0xFFFFFFFFu;
constexpr std::size_t kBmpFileHeaderSize = 14;
// The largest picture a bitmap takes on (a gigabyte of 32-bit pixels).
constexpr Int64 kMaxPixels = Int64{1} << 28;

// A header with room for the largest colour table (or the three masks).
struct DibInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
  // Works because colors directly follows the header, just as bmiColors does in BITMAPINFO. A
  // field added between the two would shift the colour table that GDI reads and writes.
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// The sixteen colours of 4-bit bitmaps, and for 8 bits the same followed by
// a 6x6x6 colour cube and a grey ramp.
std::vector<std::uint32_t> DefaultPalette(int bpp) {
  // Entries are 0xRRGGBB without alpha; the loop below adds the opaque alpha byte.
  static const std::uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                        0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                        0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  std::vector<std::uint32_t> p;
  if (bpp == 1) {
    // Index 0 is black and index 1 is white. SaveToStream relies on that order when it writes a
    // monochrome device bitmap.
    p = {0xFF000000u, 0xFFFFFFFFu};
  } else if (bpp == 4 || bpp == 8) {
    for (std::uint32_t c : vga) p.push_back(0xFF000000u | c);
    if (bpp == 8) {
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b)
            p.push_back(0xFF000000u | (std::uint32_t(r * 51) << 16) | (std::uint32_t(g * 51) << 8) | (b * 51));
      // The 16 fixed colours and the 216 of the cube fill 232 entries, so 24 greys remain: 8, 18,
      // 28 and so on up to 238.
      for (int i = 0; p.size() < 256; ++i) {
        const std::uint32_t v = static_cast<std::uint32_t>(8 + i * 10);
        p.push_back(0xFF000000u | (v << 16) | (v << 8) | v);
      }
    }
  }
  return p;
}

// The sign of h is passed on as it is: a positive height describes bottom-up rows, a negative one
// top-down rows. Without bitfields, 16 bits stay BI_RGB, which GDI reads as 5-5-5. The palette
// matters only up to 8 bits, and entries beyond 2^bpp are dropped.
DibInfo MakeInfo(int w, int h, int bpp, bool bitfields, const std::vector<std::uint32_t>& palette) {
  DibInfo info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = w;
  info.header.biHeight = h;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bpp);
  info.header.biCompression = BI_RGB;
  if (bpp <= 8) {
    const std::size_t n = std::min<std::size_t>(palette.size(), std::size_t{1} << bpp);
    info.header.biClrUsed = static_cast<DWORD>(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t c = palette[i];
      // RGBQUAD starts with blue, which is the low byte of the 0xAARRGGBB entry. The alpha byte is
      // not carried over.
      info.colors[i] = RGBQUAD{BYTE(c & 0xFF), BYTE((c >> 8) & 0xFF), BYTE((c >> 16) & 0xFF), 0};
    }
  } else if (bpp == 16 && bitfields) {
    info.header.biCompression = BI_BITFIELDS;
    // For BI_BITFIELDS the red, green and blue masks stand where the colour table would begin,
    // here as 5-6-5.
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(info.colors, masks, sizeof masks);
  }
  return info;
}

// Rows are padded to whole 32-bit words. A 24-bit row of 5 pixels has 120 bits; (120 + 31) / 32 is
// 4 words, so 16 bytes.
int StrideOf(int w, int bpp) { return ((w * bpp + 31) / 32) * 4; }

// Takes one byte per pixel, top row first, and packs it into the rows of a DIB. indices must hold
// w * h entries, as nothing here checks its size. ReadIndices is the exact inverse.
void WriteIndices(std::uint8_t* bits, int stride, int w, int h, int bpp, bool topDown,
                  const std::vector<std::uint8_t>& indices) {
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = bits + static_cast<std::size_t>(topDown ? y : h - 1 - y) * stride;
    // The 4-bit and 1-bit cases below OR pixels into shared bytes, so the row has to start at
    // zero. It also gives the padding bytes a defined value.
    std::memset(row, 0, static_cast<std::size_t>(stride));
    for (int x = 0; x < w; ++x) {
      // The leftmost pixel sits in the highest bits. Pixel 5 goes into the low half of byte 2 at 4
      // bits, and into bit 2 of byte 0 at 1 bit.
      const std::uint8_t v = indices[static_cast<std::size_t>(y) * w + x];
      if (bpp == 8)
        row[x] = v;
      else if (bpp == 4)
        row[x >> 1] |= static_cast<std::uint8_t>((v & 0xF) << ((x & 1) ? 0 : 4));
      else
        row[x >> 3] |= static_cast<std::uint8_t>((v & 1) << (7 - (x & 7)));
    }
  }
}

std::vector<std::uint8_t> ReadIndices(const std::uint8_t* bits, int stride, int w, int h, int bpp, bool topDown) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // With topDown false the picture's first row is the last one in memory, so the result is top
    // row first for either layout.
    const std::uint8_t* row = bits + static_cast<std::size_t>(topDown ? y : h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      std::uint8_t v;
      if (bpp == 8)
        v = row[x];
      else if (bpp == 4)
        v = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
      else
        v = (row[x >> 3] >> (7 - (x & 7))) & 1;
      out[static_cast<std::size_t>(y) * w + x] = v;
    }
  }
  return out;
}

// Tells NewImage how to store a pixel format. The 15-bit and 16-bit formats both take 16 bits and
// differ only in bitfields; dib is false just for pfDevice.
struct FormatBits {
  int bpp;
  bool dib;
  bool bitfields;
};

FormatBits BitsOf(TPixelFormat f) {
  switch (f) {
    case pf1bit: return {1, true, false};
    case pf4bit: return {4, true, false};
    case pf8bit: return {8, true, false};
    case pf15bit: return {16, true, false};
    case pf16bit: return {16, true, true};
    case pf24bit: return {24, true, false};
    case pf32bit: return {32, true, false};
    case pfDevice: return {32, false, false};
    // pfCustom ends here too: it can be reported for a foreign handle but not asked for. Callers
    // ask for the bits before they change the bitmap, so the throw leaves the picture as it was.
    default: throw EInvalidGraphic(SInvalidPixelFormat);
  }
}

std::uint32_t PixelOfQuad(const RGBQUAD& q) {
  return 0xFF000000u | (std::uint32_t(q.rgbRed) << 16) | (std::uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}

// A TColor keeps red in its low byte while surface pixels keep blue there, so the two are swapped:
// 0x0000FF, pure red, becomes 0xFFFF0000.
std::uint32_t PixelOfColor(TColor c) {
  const auto rgb = static_cast<std::uint32_t>(ColorToRGB(c));
  return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

}  // namespace

// The canvas of a bitmap: a memory context with the bitmap selected, made
// when drawing first needs it and given up whenever the image is replaced.
class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : FBitmap(bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }

  void FreeContext() {
    HDC dc = RawHandle();
    if (!dc) return;
    // The canvas lets go of the handle before the context is deleted, so it never holds a dead
    // one.
    SetHandle(nullptr);
    // GDI does not delete a bitmap that is still selected into a context. Putting the old one back
    // here is what lets FreeHandles delete the image afterwards.
    if (FOldBitmap) SelectObject(dc, FOldBitmap);
    FOldBitmap = nullptr;
    DeleteDC(dc);
  }

 protected:
  void CreateHandle() override {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) throw EOutOfResources(SOutOfResources);
    // A bitmap without an image has no handle. The context then keeps the small default bitmap it
    // was created with, and FOldBitmap stays null.
    HBITMAP bm = FBitmap->GetHandle();
    if (bm) {
      FOldBitmap = SelectObject(dc, bm);
      // Selecting fails, for example, when the bitmap is already selected into another context,
      // since GDI allows one at a time.
      if (!FOldBitmap) {
        DeleteDC(dc);
        throw EInvalidGraphicOperation(SInvalidBitmap);
      }
    }
    SetHandle(dc);
  }

 private:
  // Not owned: the bitmap holds this canvas in FCanvas and destroys it in its own destructor.
  TBitmap* FBitmap;
  HGDIOBJ FOldBitmap = nullptr;
};

ORV_ENUM_TYPEINFO(TPixelFormat, u"pfDevice", u"pf1bit", u"pf4bit", u"pf8bit", u"pf15bit", u"pf16bit", u"pf24bit",
                  u"pf32bit", u"pfCustom")
ORV_ENUM_TYPEINFO(TTransparentMode, u"tmAuto", u"tmFixed")

ORV_CLASS_IMPL_PUBLISHED_AS(TBitmap, TGraphic, [](TObject*) -> TObject* { return new TBitmap; }) {
  p.Bool("Transparent", &TBitmap::GetTransparent, &TBitmap::SetTransparent, false)
      .Int("TransparentColor", &TBitmap::GetTransparentColor, &TBitmap::SetTransparentColor, clDefault,
           TypeInfoColor())
      .Stored(false)
      .Enum("TransparentMode", &TBitmap::GetTransparentMode, &TBitmap::SetTransparentMode, tmAuto)
      .Enum("PixelFormat", &TBitmap::GetPixelFormat, &TBitmap::SetPixelFormat, pfDevice)
      .Stored(false);
}

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int AWidth, int AHeight) { SetSize(AWidth, AHeight); }

TBitmap::~TBitmap() {
  // The canvas goes first, as its destructor deselects the image; only then can FreeHandles delete
  // it.
  FCanvas.reset();
  FreeHandles();
}

void TBitmap::FreeContext() {
  if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->FreeContext();
}

// Drops the GDI objects but leaves size, depth and FPalette for the caller to set. A caller that
// wants to keep the image handle alive clears FHandle first, as SetHandle and ReleaseHandle do.
void TBitmap::FreeHandles() {
  FreeContext();
  if (FHandle) DeleteObject(FHandle);
  if (FMaskHandle) DeleteObject(FMaskHandle);
  if (FPaletteHandle) DeleteObject(FPaletteHandle);
  FHandle = FMaskHandle = nullptr;
  FPaletteHandle = nullptr;
  FBits = nullptr;
}

void TBitmap::Changed(TObject* Sender) {
  // The mask is derived from the pixels and the transparent colour, so a change to either makes it
  // stale. GetMaskHandle builds a new one on demand.
  if (FMaskHandle) {
    DeleteObject(FMaskHandle);
    FMaskHandle = nullptr;
  }
  inherited::Changed(Sender);
}

// The canvas object, with its brush and font, outlives a replaced image; only its context is
// dropped. That is why NewImage and SetSize can take the fill colour from the brush. Drawing
// reports back through OnChange, so Changed runs for it as well.
TCanvas* TBitmap::GetCanvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TBitmapCanvas>(this);
    FCanvas->OnChange = [this](TObject*) { Changed(this); };
  }
  return FCanvas.get();
}

void TBitmap::Dormant() { FreeContext(); }

// ---- the image ----

void TBitmap::NewImage(int AWidth, int AHeight, int Bpp, bool Dib, const TSurface* Pixels,
                       const std::vector<std::uint32_t>* Palette, const std::vector<std::uint8_t>* Indices) {
  // The new image is finished before the old one is freed, so a failed allocation leaves the old
  // handle in place. Indices win over Pixels for palette images. Callers set FBitfields beforehand
  // and call Changed themselves where the picture is altered.
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  // Multiplied in 64 bits so that large sides cannot overflow. 16384 by 16384 is exactly the limit
  // and still passes.
  if (static_cast<Int64>(AWidth) * AHeight > kMaxPixels) throw EOutOfResources(SOutOfResources);
  HBITMAP handle = nullptr;
  void* bits = nullptr;
  std::vector<std::uint32_t> palette;
  // Only palette DIBs carry a palette. A missing or empty one is replaced by the default colours
  // for the depth, and in all other cases FPalette ends up empty.
  if (Dib && Bpp <= 8) palette = Palette && !Palette->empty() ? *Palette : DefaultPalette(Bpp);
  const bool bitfields = Dib && Bpp == 16 && FBitfields;
  if (AWidth > 0 && AHeight > 0) {
    if (Dib) {
      // The positive height makes a bottom-up section. GetScanLine and the ReadIndices calls on
      // FBits count on that layout.
      const DibInfo info = MakeInfo(AWidth, AHeight, Bpp, bitfields, palette);
      handle = CreateDIBSection(nullptr, info.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    } else {
      // Device bitmaps come in two depths only, 1 bit or 32 bits.
      handle = CreateBitmap(AWidth, AHeight, 1, Bpp == 1 ? 1 : 32, nullptr);
    }
    if (!handle) throw EOutOfResources(SOutOfResources);
    // Writing the indices directly keeps each palette entry exact. Going through 32-bit pixels
    // would make GDI match colours again, and two entries of equal colour could not be told apart.
    if (Indices && bits && Bpp <= 8) {
      WriteIndices(static_cast<std::uint8_t*>(bits), StrideOf(AWidth, Bpp), AWidth, AHeight, Bpp, false, *Indices);
    } else if (Pixels) {
      // Old pixels keep their place; what they do not cover gets the canvas's
      // brush. Only the covered rows go through the pixel conversion.
      const int w = std::min(AWidth, Pixels->width), h = std::min(AHeight, Pixels->height);
      if (w > 0 && h > 0) {
        // The header keeps the source's full width so that its row length matches the surface,
        // while the height is cut to the covered rows. From 100x80 to 60x90 it says 100 by -80;
        // GDI clips the 40 extra columns, and the strip below, rows 80 to 89, is filled
        // afterwards.
        DibInfo info = MakeInfo(Pixels->width, -h, 32, false, {});
        SetDIBits(nullptr, handle, 0, static_cast<UINT>(h), Pixels->pixels.data(), info.Info(), DIB_RGB_COLORS);
      }
      if (w < AWidth || h < AHeight) {
        // White is used as long as no canvas has been asked for; asking only for its brush does
        // not create a context.
        const COLORREF fill = FCanvas ? static_cast<COLORREF>(ColorToRGB(FCanvas->GetBrush()->GetColor())) & 0xFFFFFF
                                      : RGB(255, 255, 255);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ oldBitmap = SelectObject(dc, handle);
        HBRUSH brush = CreateSolidBrush(fill);
        // The two strips do not overlap: the right one spans the covered rows, the lower one the
        // full width. If the old picture was empty, h is 0 and the lower strip is the whole image.
        const RECT right{w, 0, AWidth, h}, below{0, h, AWidth, AHeight};
        if (w < AWidth && h > 0) FillRect(dc, &right, brush);
        if (h < AHeight) FillRect(dc, &below, brush);
        DeleteObject(brush);
        SelectObject(dc, oldBitmap);
        DeleteDC(dc);
      }
    }
  }
  // Also releases the canvas's context, so the next drawing selects the new handle. It has to come
  // before FHandle is overwritten, or the old bitmap would leak.
  FreeHandles();
  FHandle = handle;
  FBits = bits;
  // A size with a zero side has no image, but each side is kept: a width
  // given before the height is not lost.
  FWidth = AWidth;
  FHeight = AHeight;
  FBpp = Bpp;
  FDib = Dib;
  FStride = Dib ? StrideOf(AWidth, Bpp) : 0;
  FPalette = std::move(palette);
}

// Built on first use and cached until FreeHandles deletes it, so the bitmap stays the owner.
// Bitmaps without a palette give null.
HPALETTE TBitmap::GetPalette() const {
  if (FPaletteHandle || !FDib || FBpp > 8 || FPalette.empty()) return FPaletteHandle;
  // LOGPALETTE already contains one entry, so the buffer has room for one more than needed.
  std::vector<std::uint8_t> buffer(sizeof(LOGPALETTE) + FPalette.size() * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
  log->palVersion = 0x300;
  log->palNumEntries = static_cast<WORD>(FPalette.size());
  PALETTEENTRY* entries = log->palPalEntry;
  for (std::size_t i = 0; i < FPalette.size(); ++i)
    entries[i] = PALETTEENTRY{static_cast<BYTE>(FPalette[i] >> 16), static_cast<BYTE>(FPalette[i] >> 8),
                                       static_cast<BYTE>(FPalette[i]), 0};
  FPaletteHandle = CreatePalette(log);
  return FPaletteHandle;
}

// Returns the picture as 32-bit pixels, top row first, whatever the depth of the handle. It is the
// common intermediate form for conversions, copies and saving. A bitmap without an image gives an
// empty surface.
TSurface TBitmap::ToSurface() {
  TSurface s;
  if (GetEmpty() || !FHandle) return s;
  s.Resize(FWidth, FHeight, 0);
  // The negative height makes GDI deliver the rows top-down, and 32-bit rows need no padding, so
  // the result fits the surface directly.
  DibInfo info = MakeInfo(FWidth, -FHeight, 32, false, {});
  GetDIBits(nullptr, FHandle, 0, static_cast<UINT>(FHeight), s.pixels.data(), info.Info(), DIB_RGB_COLORS);
  return s;
}

void TBitmap::FromSurface(const TSurface& Surface, TPixelFormat Format) {
  const FormatBits f = BitsOf(Format);
  FBitfields = f.bitfields;
  NewImage(Surface.width, Surface.height, f.bpp, f.dib, &Surface);
  Changed(this);
}

void TBitmap::SetSize(int AWidth, int AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  // An unchanged size returns without calling Changed.
  if (AWidth == FWidth && AHeight == FHeight) return;
  const TSurface old = ToSurface();
  // An old image without pixels takes the other branch, where a palette bitmap gets the default
  // palette and is filled with the brush colour.
  if (FDib && FBpp <= 8 && !old.pixels.empty()) {
    // Palette images keep their exact entries where the old image reaches.
    std::vector<std::uint8_t> oldIdx = ReadIndices(static_cast<const std::uint8_t*>(FBits), FStride, FWidth,
                                                   FHeight, FBpp, false);
    std::vector<std::uint8_t> idx(static_cast<std::size_t>(AWidth) * AHeight, 0);
    const std::uint32_t fill = FCanvas ? PixelOfColor(FCanvas->GetBrush()->GetColor()) : kWhitePixel;
    std::uint8_t fillIndex = 0;
    // Looks for the fill colour by exact match; the last equal entry wins and index 0 is used when
    // none matches. With the default 1-bit palette, white gives index 1.
    for (std::size_t i = 0; i < FPalette.size(); ++i)
      if ((FPalette[i] & 0xFFFFFF) == (fill & 0xFFFFFF)) fillIndex = static_cast<std::uint8_t>(i);
    for (int y = 0; y < AHeight; ++y)
      for (int x = 0; x < AWidth; ++x)
        idx[static_cast<std::size_t>(y) * AWidth + x] =
            x < FWidth && y < FHeight ? oldIdx[static_cast<std::size_t>(y) * FWidth + x] : fillIndex;
    const std::vector<std::uint32_t> palette = FPalette;
    NewImage(AWidth, AHeight, FBpp, FDib, nullptr, &palette, &idx);
  } else {
    NewImage(AWidth, AHeight, FBpp, FDib, &old);
  }
  Changed(this);
}

HBITMAP TBitmap::GetHandle() { return FHandle; }

void TBitmap::SetHandle(HBITMAP Value) {
  // Setting the current handle again must do nothing, because FreeHandles below would delete the
  // very bitmap being set.
  if (Value == FHandle) return;
  // From here on the bitmap owns Value and the former handle is gone.
  FreeHandles();
  FWidth = FHeight = 0;
  FHandle = Value;
  if (Value) {
    // GetObject fills the whole structure only for a DIB section; for a device bitmap it fills
    // just the leading dsBm part. The dsBmih and dsBitfields members may therefore be read only
    // once FDib is known to be true.
    DIBSECTION ds;
    const int n = GetObjectW(Value, sizeof ds, &ds);
    if (n == 0) {
      // Not a bitmap, so it is not kept; otherwise a later FreeHandles would try to delete it.
      FHandle = nullptr;
      throw EInvalidGraphic(SInvalidBitmap);
    }
    FWidth = ds.dsBm.bmWidth;
    FHeight = ds.dsBm.bmHeight < 0 ? -ds.dsBm.bmHeight : ds.dsBm.bmHeight;
    FBpp = ds.dsBm.bmBitsPixel;
    FDib = ds.dsBm.bmBits != nullptr;
    FBits = ds.dsBm.bmBits;
    FStride = FDib ? StrideOf(FWidth, FBpp) : 0;
    FPalette.clear();
    FBitfields = false;
    if (FDib) {
      // Only a green mask of 0x07E0, six bits wide, counts as pf16bit. Other 16-bit sections are
      // reported as pf15bit.
      FBitfields = FBpp == 16 && ds.dsBmih.biCompression == BI_BITFIELDS && ds.dsBitfields[1] == 0x07E0;
      if (ds.dsBmih.biHeight < 0) {
        // Scan lines here run bottom-up; a top-down section is copied into that layout.
        const TSurface pixels = ToSurface();
        DibInfo info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biBitCount = static_cast<WORD>(FBpp);
        // Without a bits buffer and with a non-zero bit count, GetDIBits fills in the header and
        // colour table but copies no pixels.
        if (FBpp <= 8) GetDIBits(nullptr, Value, 0, 0, nullptr, info.Info(), DIB_RGB_COLORS);
        std::vector<std::uint32_t> palette;
        for (int i = 0; FBpp <= 8 && i < (1 << FBpp); ++i) {
          const RGBQUAD& q = info.colors[i];
          palette.push_back(PixelOfQuad(q));
        }
        std::vector<std::uint8_t> idx;
        // Read with topDown true, as these are still the foreign section's bits. NewImage writes
        // the same indices back bottom-up.
        if (FBpp <= 8) idx = ReadIndices(static_cast<const std::uint8_t*>(FBits), FStride, FWidth, FHeight, FBpp, true);
        FHandle = nullptr;  // NewImage frees only what it owns
        NewImage(FWidth, FHeight, FBpp, true, &pixels, FBpp <= 8 ? &palette : nullptr, FBpp <= 8 ? &idx : nullptr);
        DeleteObject(Value);
      } else if (FBpp <= 8) {
        // A bottom-up palette section is adopted as it stands; only its colours have to be fetched
        // into FPalette.
        DibInfo info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = FWidth;
        info.header.biHeight = FHeight;
        info.header.biPlanes = 1;
        info.header.biBitCount = static_cast<WORD>(FBpp);
        GetDIBits(nullptr, Value, 0, 0, nullptr, info.Info(), DIB_RGB_COLORS);
        for (int i = 0; i < (1 << FBpp); ++i) {
          const RGBQUAD& q = info.colors[i];
          FPalette.push_back(PixelOfQuad(q));
        }
      }
    } else if (FBpp != 1) {
      // A colour device bitmap of any depth is treated as 32-bit, which GetPixelFormat reports as
      // pfDevice. Its pixels are reached through ToSurface and never through FBits.
      FBpp = 32;
    }
  }
  Changed(this);
}

HBITMAP TBitmap::ReleaseHandle() {
  if (!FHandle) return nullptr;
  // The caller takes the handle; the bitmap keeps its picture in a new one.
  const TSurface pixels = ToSurface();
  std::vector<std::uint8_t> idx;
  if (FDib && FBpp <= 8)
    idx = ReadIndices(static_cast<const std::uint8_t*>(FBits), FStride, FWidth, FHeight, FBpp, false);
  // Deselects the handle, so the caller can select it into a context of its own or delete it.
  FreeContext();
  HBITMAP h = FHandle;
  // Cleared so that the FreeHandles call inside NewImage does not delete what the caller is about
  // to receive. Changed is not called, as the picture stays the same.
  FHandle = nullptr;
  const std::vector<std::uint32_t> palette = FPalette;
  NewImage(FWidth, FHeight, FBpp, FDib, &pixels, &palette, idx.empty() ? nullptr : &idx);
  return h;
}

void TBitmap::SetHandleType(TBitmapHandleType Value) {
  if (Value == GetHandleType()) return;
  const TSurface pixels = ToSurface();
  // Switching the type keeps only the monochrome depth; all others become 32 bits. An 8-bit DIB
  // turned into a device bitmap therefore loses its palette, and turning it back gives a 32-bit
  // DIB.
  const int bpp = FBpp == 1 ? 1 : 32;
  FBitfields = false;
  NewImage(FWidth, FHeight, bpp, Value == bmDIB, &pixels);
  Changed(this);
}

TPixelFormat TBitmap::GetPixelFormat() const {
  if (!FDib) return FBpp == 1 ? pf1bit : pfDevice;
  switch (FBpp) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16: return FBitfields ? pf16bit : pf15bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: return pfCustom;
  }
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  // A monochrome device bitmap also reports pf1bit. Asking for pf1bit on it must still go on,
  // since the format stands for a 1-bit DIB here.
  if (Value == GetPixelFormat() && (Value != pf1bit || FDib)) return;
  const FormatBits f = BitsOf(Value);
  const TSurface pixels = ToSurface();
  FBitfields = f.bitfields;
  // No palette is passed, so a change to a palette format maps the pixels to the default colours.
  NewImage(FWidth, FHeight, f.bpp, f.dib, &pixels);
  Changed(this);
}

void TBitmap::SetMonochrome(bool Value) {
  if (Value == GetMonochrome()) return;
  FBitfields = false;
  // Going back to colour needs no colour matching, and an empty bitmap has no pixels to copy, so
  // NewImage does both.
  if (!Value || GetEmpty()) {
    const TSurface pixels = ToSurface();
    NewImage(FWidth, FHeight, Value ? 1 : 32, false, &pixels);
    Changed(this);
    return;
  }
  // As a colour-to-monochrome copy does: pixels of the background colour
  // (the canvas's brush colour) become white, all others black.
  HBITMAP mono = CreateBitmap(FWidth, FHeight, 1, 1, nullptr);
  if (!mono) throw EOutOfResources(SOutOfResources);
  TCanvas* canvas = GetCanvas();
  HDC src = canvas->GetHandle();
  // The background colour of the source context decides which pixels become white. With a white
  // brush, pure white stays white and even a very light grey turns black.
  const COLORREF oldBk = SetBkColor(src, static_cast<COLORREF>(ColorToRGB(canvas->GetBrush()->GetColor())) & 0xFFFFFF);
  HDC dst = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dst, mono);
  BitBlt(dst, 0, 0, FWidth, FHeight, src, 0, 0, SRCCOPY);
  // The new bitmap must leave this context before the canvas can select it later.
  SelectObject(dst, old);
  DeleteDC(dst);
  SetBkColor(src, oldBk);
  const int w = FWidth, h = FHeight;
  // Only now may the old image go: until the copy was done, it was the one selected into src.
  FreeHandles();
  FHandle = mono;
  FWidth = w;
  FHeight = h;
  FBpp = 1;
  FDib = false;
  FStride = 0;
  FPalette.clear();
  Changed(this);
}

void* TBitmap::GetScanLine(int Row) {
  // Only a DIB has bits in memory. The conversion replaces the handle and calls Changed, so a
  // handle or context fetched earlier is no longer valid.
  if (!FDib) SetHandleType(bmDIB);
  // FBits is null for an empty bitmap, so each row is refused there.
  if (Row < 0 || Row >= FHeight || !FBits) throw EInvalidGraphicOperation(SScanLine);
  // Rows lie bottom-up. With height 10 and a stride of 16, row 0 is at offset 144 and row 9 at
  // offset 0, so the next row down is one stride lower in memory. The pointer holds until the
  // image is replaced.
  return static_cast<std::uint8_t*>(FBits) + static_cast<std::size_t>(FHeight - 1 - Row) * FStride;
}

// ---- transparency and masks ----

TColor TBitmap::GetTransparentColor() {
  // An explicit colour wins. Otherwise the colour is found anew at each call: white for monochrome
  // pictures, else the bottom-left pixel, so it follows the picture as it changes.
  if (FTransparentColor != clDefault) return FTransparentColor;
  if (GetEmpty()) return clDefault;
  if (GetMonochrome()) return clWhite;
  return GetCanvas()->GetPixel(0, FHeight - 1);
}

void TBitmap::SetTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  // Keeps colour and mode in step: clDefault means tmAuto, any other colour means tmFixed.
  FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
  if (Value == FTransparentMode) return;
  // The mode is changed only through the colour. tmFixed pins the colour that the automatic rule
  // gives at this moment. For an empty bitmap that is still clDefault, so the mode remains tmAuto.
  if (Value == tmAuto)
    SetTransparentColor(clDefault);
  else
    SetTransparentColor(GetTransparentColor());
}

void TBitmap::SetAlphaFormat(TAlphaFormat Value) {
  if (Value == FAlphaFormat) return;
  FAlphaFormat = Value;
  Changed(this);
}

// Builds a 1-bit mask in which transparent pixels are white and all others black. It always
// replaces the current mask, and an empty bitmap ends up with none.
void TBitmap::Mask(TColor TransparentColor) {
  if (FMaskHandle) DeleteObject(FMaskHandle);
  FMaskHandle = nullptr;
  if (GetEmpty()) return;
  HBITMAP mask = CreateBitmap(FWidth, FHeight, 1, 1, nullptr);
  if (!mask) throw EOutOfResources(SOutOfResources);
  HDC src = GetCanvas()->GetHandle();
  HDC dst = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dst, mask);
  // A colour-to-monochrome copy turns pixels of the background colour white.
  const COLORREF oldBk = SetBkColor(src, static_cast<COLORREF>(ColorToRGB(TransparentColor)) & 0xFFFFFF);
  BitBlt(dst, 0, 0, FWidth, FHeight, src, 0, 0, SRCCOPY);
  SetBkColor(src, oldBk);
  // The mask leaves the temporary context before it is handed out, so users can select it into
  // their own.
  SelectObject(dst, old);
  DeleteDC(dst);
  FMaskHandle = mask;
}

HBITMAP TBitmap::GetMaskHandle() {
  // Built only when asked for and kept until Changed drops it. The bitmap remains the owner;
  // ReleaseMaskHandle is the way to take it over.
  if (!FMaskHandle && !GetEmpty()) Mask(GetTransparentColor());
  return FMaskHandle;
}

void TBitmap::SetMaskHandle(HBITMAP Value) {
  if (Value == FMaskHandle) return;
  if (FMaskHandle) DeleteObject(FMaskHandle);
  // The bitmap now owns the mask. Changed is not called, because it would delete the mask just
  // set.
  FMaskHandle = Value;
}

HBITMAP TBitmap::ReleaseMaskHandle() {
  HBITMAP h = GetMaskHandle();
  // The caller now has to delete the handle. The next request builds a fresh mask from the pixels.
  FMaskHandle = nullptr;
  return h;
}

// ---- drawing ----

void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
  // Three ways to draw are tried in order: per-pixel alpha, then a transparent colour, then a
  // plain stretch. Alpha therefore takes precedence over Transparent, and only the plain stretch
  // heeds the canvas's copy mode.
  if (GetEmpty() || !ACanvas) return;
  HDC dst = ACanvas->GetHandle();
  HDC src = GetCanvas()->GetHandle();
  if (FDib && FBpp == 32 && FAlphaFormat != afIgnored) {
    // The 255 applies no overall fading, so only the pixels' own alpha counts. AC_SRC_ALPHA
    // expects colours already multiplied by alpha, which is why other alpha formats go through
    // DrawAlphaSurface.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (FAlphaFormat == afPremultiplied) {
      AlphaBlend(dst, Rect.left, Rect.top, Rect.Width(), Rect.Height(), src, 0, 0, FWidth, FHeight, blend);
      return;
    }
    orv::detail::DrawAlphaSurface(ACanvas, Rect, ToSurface());
    return;
  }
  if (GetTransparent()) {
    TransparentBlt(dst, Rect.left, Rect.top, Rect.Width(), Rect.Height(), src, 0, 0, FWidth, FHeight,
                   static_cast<UINT>(ColorToRGB(GetTransparentColor())) & 0xFFFFFF);
    return;
  }
  // When shrinking, COLORONCOLOR drops rows and columns instead of combining them, so no black and
  // white noise appears in colour pictures. The canvas's own mode is put back at the end.
  const int oldMode = SetStretchBltMode(dst, COLORONCOLOR);
  COLORREF oldText = 0, oldBk = 0;
  if (GetMonochrome()) {
    // Monochrome pictures draw black and white, whatever the canvas's colours.
    oldText = SetTextColor(dst, 0x000000);
    oldBk = SetBkColor(dst, 0xFFFFFF);
  }
  StretchBlt(dst, Rect.left, Rect.top, Rect.Width(), Rect.Height(), src, 0, 0, FWidth, FHeight,
             static_cast<DWORD>(ACanvas->GetCopyMode()));
  if (GetMonochrome()) {
    SetTextColor(dst, oldText);
    SetBkColor(dst, oldBk);
  }
  SetStretchBltMode(dst, oldMode);
}

// ---- copying ----

void TBitmap::Assign(const TPersistent* Source) {
  if (!Source) {
    // Empties the picture but keeps its depth and whether it is a DIB, so a size set later gives
    // the same kind of bitmap.
    NewImage(0, 0, FBpp, FDib, nullptr);
    Changed(this);
    return;
  }
  const auto* src = dynamic_cast<const TBitmap*>(Source);
  if (!src) {
    inherited::Assign(Source);
    return;
  }
  if (src == this) return;
  // ToSurface is not const, but it only reads the source.
  auto* from = const_cast<TBitmap*>(src);
  const TSurface pixels = from->ToSurface();
  std::vector<std::uint8_t> idx;
  // For palette images the indices are copied along with the palette, so the copy matches entry by
  // entry and not merely by colour.
  if (src->FDib && src->FBpp <= 8 && src->FBits)
    idx = ReadIndices(static_cast<const std::uint8_t*>(src->FBits), src->FStride, src->FWidth, src->FHeight,
                      src->FBpp, false);
  const std::vector<std::uint32_t> palette = src->FPalette;
  FBitfields = src->FBitfields;
  // The copy gets a handle of its own; nothing is shared with the source. The pixels serve when
  // there are no indices.
  NewImage(src->FWidth, src->FHeight, src->FBpp, src->FDib, &pixels, &palette, idx.empty() ? nullptr : &idx);
  // Set directly and not through the setters, which would call Changed while the copy is half
  // done.
  FTransparentColor = src->FTransparentColor;
  FTransparentMode = src->FTransparentMode;
  FAlphaFormat = src->FAlphaFormat;
  SetTransparent(src->GetTransparent());
  Changed(this);
}

// ---- streams ----

void TBitmap::LoadFromStream(TStream* Stream) {
  const Int64 avail = Stream->GetSize() - Stream->GetPosition();
  // No data means an empty picture and no error. It matches SaveToStream, which writes nothing for
  // an empty bitmap.
  if (avail <= 0) {
    NewImage(0, 0, FBpp, FDib, nullptr);
    Changed(this);
    return;
  }
  if (avail < static_cast<Int64>(kBmpFileHeaderSize)) throw EInvalidGraphic(SInvalidBitmap);
  std::vector<std::uint8_t> bytes(kBmpFileHeaderSize);
  Stream->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  if (bytes[0] != 'B' || bytes[1] != 'M') throw EInvalidGraphic(SInvalidBitmap);
  // The decoder's rule: the size the header names, unless it is wrong.
  const auto size = static_cast<Int64>(BmpFileSize(bytes.data(), static_cast<std::size_t>(avail)));
  bytes.resize(static_cast<std::size_t>(size));
  Stream->ReadBuffer(bytes.data() + kBmpFileHeaderSize, static_cast<Integer>(size - kBmpFileHeaderSize));
  const TDecodedImage image = DecodeBmp(bytes.data(), bytes.size());
  const int w = image.surface.width, h = image.surface.height;
  FBitfields = false;
  // WriteIndices reads w * h entries unchecked, so the count is tested here. If it does not fit,
  // the decoded 32-bit pixels are used instead.
  if (image.bitsPerPixel <= 8 && !image.palette.empty() && image.indices.size() == static_cast<std::size_t>(w) * h) {
    // Depths are rounded up to one a DIB section supports: 2 bits per pixel become 4.
    const int bpp = image.bitsPerPixel <= 1 ? 1 : image.bitsPerPixel <= 4 ? 4 : 8;
    NewImage(w, h, bpp, true, nullptr, &image.palette, &image.indices);
  } else {
    // With FBitfields false a 16-bit file becomes pf15bit. Depths other than 16 and 24 load as 32
    // bits.
    const int bpp = image.bitsPerPixel == 16 ? 16 : image.bitsPerPixel == 24 ? 24 : 32;
    NewImage(w, h, bpp, true, &image.surface);
  }
  Changed(this);
}

void TBitmap::SaveToStream(TStream* Stream) {
  if (GetEmpty()) return;
  const TSurface pixels = ToSurface();
  std::vector<std::uint8_t> bytes;
  if (FBpp <= 8) {
    std::vector<std::uint32_t> palette = FPalette;
    std::vector<std::uint8_t> idx;
    if (FDib) {
      idx = ReadIndices(static_cast<const std::uint8_t*>(FBits), FStride, FWidth, FHeight, FBpp, false);
    } else {
      // A monochrome device bitmap has no palette of its own. It is written with black as 0 and
      // white as 1, and any pixel that is not pure black counts as 1.
      palette = DefaultPalette(1);
      idx.reserve(pixels.pixels.size());
      for (std::uint32_t p : pixels.pixels) idx.push_back((p & 0xFFFFFF) ? 1 : 0);
    }
    bytes = EncodeBmp(pixels, FBpp, palette, idx);
  } else {
    bytes = EncodeBmp(pixels, FDib ? FBpp : 32);
  }
  Stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

// Form data holds the size of the BMP data first, then the data.
void TBitmap::ReadData(TStream* Stream) {
  std::int32_t size = 0;
  Stream->ReadBuffer(&size, sizeof size);
  // A negative size, or one beyond the end of the stream, is refused before anything is copied.
  if (size < 0 || size > Stream->GetSize() - Stream->GetPosition()) throw EInvalidGraphic(SInvalidBitmap);
  // The loader sees a stream of exactly the announced length, so it cannot read into the form data
  // behind it. Size 0 leaves the stream empty, which LoadFromStream turns into an empty picture.
  TMemoryStream data;
  if (size > 0) data.CopyFrom(Stream, size);
  data.SetPosition(0);
  LoadFromStream(&data);
}

void TBitmap::WriteData(TStream* Stream) {
  // The size precedes the data but is known only after saving, hence the stream in between. An
  // empty bitmap is written as a size of 0 alone.
  TMemoryStream data;
  SaveToStream(&data);
  const auto size = static_cast<std::int32_t>(data.GetSize());
  Stream->WriteBuffer(&size, sizeof size);
  if (size > 0) Stream->WriteBuffer(data.GetMemory(), size);
}

// ---- device-independent bits of a handle ----

namespace {

// Gives the DIB depth that can hold the bitmap, rounded up, so 15 bits become 16. A result of 0
// means no valid handle, and w and h are then left untouched.
int DibDepthOf(HBITMAP Bitmap, int& w, int& h) {
  BITMAP bm;
  if (!Bitmap || GetObjectW(Bitmap, sizeof bm, &bm) == 0) return 0;
  w = bm.bmWidth;
  h = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  const int bpp = bm.bmBitsPixel;
  return bpp <= 1 ? 1 : bpp <= 4 ? 4 : bpp <= 8 ? 8 : bpp <= 16 ? 16 : bpp <= 24 ? 24 : 32;
}

}  // namespace

void GetDIBSizes(HBITMAP Bitmap, DWORD& InfoHeaderSize, DWORD& ImageSize) {
  int w = 0, h = 0;
  const int bpp = DibDepthOf(Bitmap, w, h);
  if (bpp == 0) throw EInvalidGraphic(SInvalidBitmap);
  // Palette depths always count the full colour table. A 10x10 bitmap at 8 bits needs 40 + 256 * 4
  // = 1064 bytes of header and 12 * 10 = 120 bytes of image.
  InfoHeaderSize = static_cast<DWORD>(sizeof(BITMAPINFOHEADER) + (bpp <= 8 ? (1u << bpp) * sizeof(RGBQUAD) : 0));
  ImageSize = static_cast<DWORD>(StrideOf(w, bpp)) * static_cast<DWORD>(h);
}

// Both buffers must have at least the sizes GetDIBSizes gives for the same bitmap. The rows come
// out bottom-up, and true means that all of them were copied.
bool GetDIB(HBITMAP Bitmap, HPALETTE, void* BitmapInfo, void* Bits) {
  int w = 0, h = 0;
  const int bpp = DibDepthOf(Bitmap, w, h);
  if (bpp == 0 || !BitmapInfo || !Bits) return false;
  DWORD infoSize = 0, imageSize = 0;
  GetDIBSizes(Bitmap, infoSize, imageSize);
  std::memset(BitmapInfo, 0, infoSize);
  auto* info = static_cast<BITMAPINFO*>(BitmapInfo);
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = w;
  info->bmiHeader.biHeight = h;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = static_cast<WORD>(bpp);
  info->bmiHeader.biCompression = BI_RGB;
  const int lines = GetDIBits(nullptr, Bitmap, 0, static_cast<UINT>(h), Bits, info, DIB_RGB_COLORS);
  // Zero stands for the full colour table of the depth, which is what infoSize made room for.
  info->bmiHeader.biClrUsed = 0;
  info->bmiHeader.biSizeImage = imageSize;
  return lines == h;
}

// ---- TMetafile ----

ORV_CLASS_IMPL_FACTORY(TMetafile, TGraphic, [](TObject*) -> TObject* { return new TMetafile; })

namespace {
const char16_t* const kNoMetafile = u"Die Datei ist keine gültige Metadatei";
}  // namespace

void TMetafile::LoadFromStream(TStream* Stream) {
  const Int64 start = Stream->GetPosition();
  std::vector<std::uint8_t> data = orv::detail::ReadRest(Stream);
  const orv::TMetafileFrame info = orv::ReadMetafileFrame(data.data(), data.size());
  if (info.kind == orv::TMetafileKind::None) {
    // The stream has been read to its end by now; on failure it goes back to where the caller had
    // it.
    Stream->SetPosition(start);
    throw EInvalidGraphic(kNoMetafile);
  }
  // What follows the picture in the stream stays there, when the header says
  // where the picture ends.
  auto le32 = [&](std::size_t at) -> std::uint64_t {
    // Reads past the end give 0 instead of failing. The top byte is widened before the shift, as
    // 0x80 or more shifted by 24 in an int would turn negative.
    return at + 4 <= data.size() ? data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
                                       (std::uint64_t{data[at + 3]} << 24)
                                 : 0;
  };
  std::uint64_t length = 0;
  if (info.kind == orv::TMetafileKind::Enhanced) {
    length = le32(48);
  } else {
    // With the leading key, 22 bytes come before the header proper. Its length field counts 16-bit
    // words, hence the doubling: a count of 100 gives 22 + 200 = 222 bytes.
    const std::size_t at = le32(0) == 0x9AC6CDD7u ? 22 : 0;
    length = at + le32(at + 6) * 2;
  }
  if (length < data.size()) {
    // The length in the header is not taken on trust: the shortened data must still read as the
    // same kind with the same frame. Otherwise everything read is kept.
    const orv::TMetafileFrame cut = orv::ReadMetafileFrame(data.data(), static_cast<std::size_t>(length));
    if (cut.kind == info.kind && std::memcmp(&cut.frame, &info.frame, sizeof(RECT)) == 0)
      data.resize(static_cast<std::size_t>(length));
  }
  Stream->SetPosition(start + static_cast<Int64>(data.size()));
  // Must come before the new values are stored, since it empties FData and zeroes the size.
  Clear();
  FData = std::move(data);
  FMMWidth = info.frame.right - info.frame.left;
  FMMHeight = info.frame.bottom - info.frame.top;
  Changed(this);
}

void TMetafile::Assign(const TPersistent* Source) {
  if (!Source) {
    Clear();
    Changed(this);
    return;
  }
  const auto* other = dynamic_cast<const TMetafile*>(Source);
  if (!other) {
    TGraphic::Assign(Source);
    return;
  }
  if (other == this) return;
  // Original file data is copied as it is. FHandle is not, because GetHandle can record a new one
  // from the data.
  if (!other->FData.empty()) {
    Clear();
    FData = other->FData;
    FMMWidth = other->FMMWidth;
    FMMHeight = other->FMMHeight;
    Changed(this);
    return;
  }
  // The source has only a recorded handle, which the two objects cannot share, as each deletes its
  // own. It is saved as a stream and loaded back, so the copy holds file data.
  TMemoryStream saved;
  const_cast<TMetafile*>(other)->SaveToStream(&saved);
  if (saved.GetSize() == 0) {
    Clear();
    FMMWidth = other->FMMWidth;
    FMMHeight = other->FMMHeight;
    Changed(this);
    return;
  }
  saved.SetPosition(0);
  LoadFromStream(&saved);
}

HENHMETAFILE TMetafile::GetHandle() const {
  // A loaded metafile has data but no handle at first. The recording is made on the first request
  // and cached; Clear deletes it. Null is returned if there is nothing to play or the recording
  // cannot be made.
  if (FHandle || FData.empty()) return FHandle;
  // A recording is pixels: a poster-sized picture is only played, never recorded.
  if (static_cast<std::int64_t>(GetWidth()) * GetHeight() > (std::int64_t{1} << 24)) return nullptr;
  const RECT frame{0, 0, FMMWidth, FMMHeight};
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  if (!dc) return nullptr;
  const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
  orv::PlayMetafile(dc, FData.data(), FData.size(), RECT{0, 0, w, h});
  FHandle = CloseEnhMetaFile(dc);
  return FHandle;
}

namespace {
void Put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  // Lowest byte first, whatever the byte order of the machine: 108 is written as 6C 00 00 00.
  for (int i = 0; i < 4; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace

void TMetafile::SaveToStream(TStream* Stream) {
  // Loaded data goes out byte for byte, so loading and saving does not alter a metafile.
  if (!FData.empty()) {
    Stream->WriteBuffer(FData.data(), static_cast<Int64>(FData.size()));
    return;
  }
  if (!FHandle) return;
  // The recorded picture as its pixels at the recording's resolution: a
  // header, one stretched bitmap and the end.
  ENHMETAHEADER header;
  if (!GetEnhMetaFileHeader(FHandle, sizeof header, &header)) return;
  const int w = header.szlDevice.cx, h = header.szlDevice.cy;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib) throw EOutOfResources(u"Die Metadatei ist zu groß zum Speichern");
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  const RECT all{0, 0, w, h};
  PlayEnhMetaFile(dc, FHandle, &all);
  // GDI may batch its drawing, so it has to finish before the bits are read directly below.
  GdiFlush();
  const std::uint32_t stride = static_cast<std::uint32_t>(w) * 4, image = stride * static_cast<std::uint32_t>(h);
  const RECT& f = header.rclFrame;
  // The frame is in hundredths of a millimetre, so times 10 gives micrometres: 21000 becomes
  // 210000, and dividing by 1000 for the header gives 210 mm.
  const std::uint32_t umX = static_cast<std::uint32_t>(f.right - f.left) * 10,
                      umY = static_cast<std::uint32_t>(f.bottom - f.top) * 10;
  std::vector<std::uint8_t> o;
  o.reserve(108 + 120 + image + 20);
  // 108 bytes of file header, 80 of the bitmap record plus 40 of its bitmap header, the pixels,
  // and 20 for the end record. At 100x50 that is 248 + 20000 = 20248. A value added to or removed
  // from the lists below must be matched here.
  const std::uint32_t total = 108 + 120 + image + 20;
  // The bounds include their last pixel, hence w - 1 and h - 1.
  for (std::uint32_t v : {1u, 108u, 0u, 0u, static_cast<std::uint32_t>(w - 1), static_cast<std::uint32_t>(h - 1)})
    Put32(o, v);
  for (LONG v : {f.left, f.top, f.right, f.bottom}) Put32(o, static_cast<std::uint32_t>(v));
  for (std::uint32_t v : {0x464D4520u, 0x10000u, total, 3u, 1u, 0u, 0u, 0u, static_cast<std::uint32_t>(w),
                          static_cast<std::uint32_t>(h), std::max(1u, umX / 1000), std::max(1u, umY / 1000), 0u, 0u,
                          0u, umX, umY})
    Put32(o, v);
  // 80 and 120 are offsets from the start of the record, to the bitmap header and to the pixels;
  // 40 and image are their lengths.
  for (std::uint32_t v : {81u, 120u + image, 0u, 0u, static_cast<std::uint32_t>(w - 1),
                          static_cast<std::uint32_t>(h - 1), 0u, 0u, 0u, 0u, static_cast<std::uint32_t>(w),
                          static_cast<std::uint32_t>(h), 80u, 40u, 120u, image, 0u,
                          static_cast<std::uint32_t>(SRCCOPY), static_cast<std::uint32_t>(w),
                          static_cast<std::uint32_t>(h)})
    Put32(o, v);
  // A bottom-up bitmap, as readers of the format expect.
  for (std::uint32_t v : {40u, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 1u | (32u << 16), 0u,
                          image, 0u, 0u, 0u, 0u})
    Put32(o, v);
  const auto* px = static_cast<const std::uint8_t*>(bits);
  // The section was made top-down with the height -h, while the header just written has a positive
  // height, so the rows go out in reverse.
  for (int y = h - 1; y >= 0; --y) {
    const std::uint8_t* row = px + static_cast<std::size_t>(y) * stride;
    for (std::uint32_t x = 0; x < stride; x += 4) {
      // Blue, green and red are kept; the fourth byte has no meaning in this format and is written
      // as 0.
      o.insert(o.end(), row + x, row + x + 3);
      o.push_back(0);
    }
  }
  for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) Put32(o, v);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
  Stream->WriteBuffer(o.data(), static_cast<Int64>(o.size()));
}

namespace {
constexpr double kHundredthsMmPerInch = 2540.0;
int ScreenPixelsOf(int hundredthsMm) {
  // Rounds to the nearest pixel. At 96 pixels per inch, 100 pixels become 2646 hundredths of a
  // millimetre, and 2646 becomes 100 again, so whole pixel sizes survive the way there and back.
  return static_cast<int>(std::lround(hundredthsMm * DefaultPixelsPerInch / kHundredthsMmPerInch));
}
int HundredthsMmOf(int screenPixels) {
  return static_cast<int>(std::lround(screenPixels * kHundredthsMmPerInch / DefaultPixelsPerInch));
}
}  // namespace

TMetafile::~TMetafile() { Clear(); }

// Does not call Changed, because callers fill in new contents first and report once.
void TMetafile::Clear() {
  if (FHandle) DeleteEnhMetaFile(FHandle);
  FHandle = nullptr;
  FData.clear();
  FMMWidth = FMMHeight = 0;
}

void TMetafile::SetHandle(HENHMETAFILE Value) {
  if (Value == FHandle) return;
  Clear();
  // The metafile owns the handle from here on. FData is empty after Clear, so Draw and
  // SaveToStream now work from the handle.
  FHandle = Value;
  ENHMETAHEADER header;
  if (FHandle && GetEnhMetaFileHeader(FHandle, sizeof header, &header)) {
    FMMWidth = header.rclFrame.right - header.rclFrame.left;
    FMMHeight = header.rclFrame.bottom - header.rclFrame.top;
  }
  Changed(this);
}

int TMetafile::GetMMWidth() const { return FMMWidth; }
int TMetafile::GetMMHeight() const { return FMMHeight; }
int TMetafile::GetWidth() const { return ScreenPixelsOf(FMMWidth); }
int TMetafile::GetHeight() const { return ScreenPixelsOf(FMMHeight); }
// Only the stated size changes; the stored picture is not touched.
void TMetafile::SetWidth(int Value) { FMMWidth = HundredthsMmOf(Value); }
void TMetafile::SetHeight(int Value) { FMMHeight = HundredthsMmOf(Value); }

void TMetafile::Draw(TCanvas* ACanvas, const TRect& Rect) {
  const RECT rc{Rect.left, Rect.top, Rect.right, Rect.bottom};
  if (!FData.empty()) {
    // Played at the size asked, sharp at any scale.
    orv::PlayMetafile(ACanvas->GetHandle(), FData.data(), FData.size(), rc);
    return;
  }
  if (!FHandle) return;
  PlayEnhMetaFile(ACanvas->GetHandle(), FHandle, &rc);
}

ORV_CLASS_IMPL(TMetafileCanvas, TCanvas)

TMetafileCanvas::TMetafileCanvas(TMetafile* AMetafile, HDC ReferenceDevice) : FMetafile(AMetafile) {
  RECT frame{0, 0, AMetafile->GetMMWidth(), AMetafile->GetMMHeight()};
  // The frame counts only if both sides are set. Without one, GDI takes the frame from what is
  // actually drawn.
  const bool sized = frame.right > 0 && frame.bottom > 0;
  HDC dc = CreateEnhMetaFileW(ReferenceDevice, nullptr, sized ? &frame : nullptr, nullptr);
  if (!dc) throw EOutOfResources(u"Die Metadatei konnte nicht angelegt werden");
  // Font heights must be reckoned at the resolution of the recording device, not that of the
  // screen.
  GetFont()->SetPixelsPerInch(GetDeviceCaps(dc, LOGPIXELSY));
  SetHandle(dc);
}

TMetafileCanvas::~TMetafileCanvas() {
  HDC dc = RawHandle();
  // The canvas gives up the handle before CloseEnhMetaFile ends the context. The recording reaches
  // the metafile only here, so the canvas has to be destroyed before the picture is used, and the
  // metafile must outlive it.
  SetHandle(nullptr);
  if (HENHMETAFILE mf = CloseEnhMetaFile(dc)) FMetafile->SetHandle(mf);
}

namespace orv::detail {

void DrawAlphaSurface(TCanvas* Canvas, const TRect& Rect, const TSurface& Pixels) {
  if (Pixels.width <= 0 || Pixels.height <= 0) return;
  // Works on a copy, as the caller's pixels are to keep their plain colours.
  TSurface premultiplied = Pixels;
  for (std::uint32_t& p : premultiplied.pixels) {
    const std::uint32_t a = p >> 24;
    // Multiplies with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha 255 leaves
    // a colour unchanged and alpha 0 makes it 0.
    auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    p = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
  }
  // The source context belongs to this temporary bitmap, so it is valid only until the function
  // returns.
  TBitmap copy;
  copy.FromSurface(premultiplied, pf32bit);
  HDC src = copy.GetCanvas()->GetHandle();
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(Canvas->GetHandle(), Rect.left, Rect.top, Rect.Width(), Rect.Height(), src, 0, 0, Pixels.width,
             Pixels.height, blend);
}

// An empty surface counts as opaque.
bool HasTranslucentPixels(const TSurface& Pixels) {
  for (std::uint32_t p : Pixels.pixels)
    if ((p >> 24) != 0xFF) return true;
  return false;
}

std::vector<std::uint8_t> ReadRest(TStream* Stream) {
  // A position at or beyond the end gives an empty result. Otherwise the stream is left at its
  // end, so a caller that needs less has to set the position back itself.
  const Int64 avail = Stream->GetSize() - Stream->GetPosition();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<Int64>(avail, 0)));
  if (!bytes.empty()) Stream->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  return bytes;
}

}  // namespace orv::detail
