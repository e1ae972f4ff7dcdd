// TkfBitmap: the section and its row table, loading, saving, assignment,
// sleeping and drawing. The pixel effects are in kfbitmapeffects.cpp.
#include "keyflow/edits/kfbitmap.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "keyflow/edits/kfchangelink.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"

ORV_CLASS_IMPL(TkfBitmap, TGraphic)

namespace {

// Every section has this depth whatever the source had: three bytes a pixel in the order blue,
// green, red. The source's own depth is only remembered in FPixelFormat.
constexpr int kBitsPerPixel = 24;
// Raster operation "destination and not source".
constexpr DWORD kDSna = 0x00220326;
// Fixed-point scale of the smooth scaler: 15 fractional bits.
constexpr int kFixedShift = 15;
constexpr int kFixedOne = 1 << kFixedShift;

// A platform colour value keeps red in its lowest byte, while the pixels start with blue, so the
// bytes are taken from the top down: RGB(255, 128, 0) is 0x000080FF and becomes the bytes 0, 128,
// 255.
TkfColor ColorOf(TColor Color) {
  const auto rgb = static_cast<std::uint32_t>(ColorToRGB(Color));
  return TkfColor{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                  static_cast<std::uint8_t>(rgb)};
}

// A context standing for the screen, for the platform's pixel conversions.
class TScreenDC {
 public:
  TScreenDC() : FDC(CreateCompatibleDC(nullptr)) {}
  ~TScreenDC() { DeleteDC(FDC); }
  // Not copyable, since two holders would delete the same context.
  TScreenDC(const TScreenDC&) = delete;
  TScreenDC& operator=(const TScreenDC&) = delete;
  operator HDC() const { return FDC; }

 private:
  HDC FDC;
};

int ScreenDepth() {
  TScreenDC dc;
  return GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
}

TPixelFormat FormatOfBitCount(int Bits) {
  switch (Bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: return pfCustom;
  }
}

// The 15-bit format takes 16 bits of storage per pixel. Formats without a fixed depth give 0,
// which SaveIndexed takes to mean that there is no colour table.
int BitCountOfFormat(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit:
    case pfDevice: return 32;
    default: return 0;
  }
}

}  // namespace

TkfBitmap::TkfBitmap() : FCanvas(std::make_unique<TCanvas>()) {}

TkfBitmap::~TkfBitmap() {
  // The links are not owned: only the list is dropped, before the image is taken apart. The canvas
  // goes last because ReleaseImage still detaches the context from it.
  FChangeLinks.clear();
  FreeMemoryImage();
  ReleaseImage();
  if (FPalette) DeleteObject(FPalette);
  FCanvas.reset();
}

// ---- the section ----

bool TkfBitmap::CreateSection() {
  // Needs FWidth and FHeight set to positive values beforehand. FInfo is kept, because it also
  // describes the pixels to GetDIBits and StretchDIBits later. FBits points into memory that
  // belongs to the section and goes with FHandle.
  FInfo = BITMAPINFO{};
  FInfo.bmiHeader.biWidth = FWidth;
  // A negative height makes the section top-down, so the first row in memory is the top row of the
  // picture and row y starts at y * FRowInc.
  FInfo.bmiHeader.biHeight = -FHeight;
  FInfo.bmiHeader.biPlanes = 1;
  FInfo.bmiHeader.biBitCount = kBitsPerPixel;
  FInfo.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  FHandle = CreateDIBSection(nullptr, &FInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
  FBits = static_cast<std::uint8_t*>(bits);
  return FHandle != nullptr;
}

// Second half of building an image, after CreateSection. Loaders that have pixels at hand write
// them in between, because this ends by announcing the change. On failure everything is released
// and the bitmap is empty.
void TkfBitmap::SetupRows() {
  if (!FHandle || !FBits) {
    ReleaseImage();
    return;
  }
  // Rows must take a multiple of four bytes, and 3 * w + w % 4 always does, since 3w + w is 4w: a
  // width of 5 gives 15 + 1 = 16, a width of 6 gives 18 + 2 = 20.
  FGap = FWidth % 4;
  FRowInc = 3 * FWidth + FGap;
  FSize = FRowInc * FHeight;
  FRows.resize(static_cast<std::size_t>(FHeight));
  for (int y = 0; y < FHeight; ++y)
    FRows[static_cast<std::size_t>(y)] = reinterpret_cast<PkfLine>(FBits + static_cast<std::size_t>(y) * FRowInc);
  FDC = CreateCompatibleDC(nullptr);
  if (!FDC) {
    ReleaseImage();
    return;
  }
  // The context's original bitmap is kept so that ReleaseImage can select it back; a bitmap cannot
  // be deleted properly while it is selected.
  FOldBitmap = SelectObject(FDC, FHandle);
  FCanvas->SetHandle(FDC);
  Changed(this);
}

// Can be called at any stage of building, as each handle is tested. The order matters: the canvas
// lets go of the context, the section is deselected, the context is deleted, and only then the
// section. Colors, Patch and the sleeping copy are left alone, so they survive Sleep.
void TkfBitmap::ReleaseImage() {
  FCanvas->SetHandle(nullptr);
  if (FDC) {
    if (FOldBitmap) SelectObject(FDC, FOldBitmap);
    DeleteDC(FDC);
  }
  if (FHandle) DeleteObject(FHandle);
  FDC = nullptr;
  FOldBitmap = nullptr;
  FHandle = nullptr;
  FRows.clear();
  // The mask was made from the pixels being released, so it must not outlive them.
  FMaskBitmap.reset();
  FWidth = FHeight = FGap = FRowInc = FSize = 0;
  FBits = nullptr;
}

void TkfBitmap::Clear() { ReleaseImage(); }

void TkfBitmap::SetSizeInternal(int AWidth, int AHeight) {
  // An unchanged size keeps the picture; any other size replaces it with a blank one.
  if (AWidth != FWidth || AHeight != FHeight) LoadBlank(AWidth, AHeight);
}

void TkfBitmap::LoadBlank(int AWidth, int AHeight) {
  // Comes before the size is set, because releasing resets the size to zero. A size of zero or
  // less therefore leaves an empty bitmap.
  ReleaseImage();
  if (AWidth <= 0 || AHeight <= 0) return;
  FWidth = AWidth;
  FHeight = AHeight;
  if (!CreateSection()) {
    ReleaseImage();
    return;
  }
  SetupRows();
  // Every byte 0xFF is white. This has to follow SetupRows, which computes FSize.
  if (FBits) std::memset(FBits, 0xFF, static_cast<std::size_t>(FSize));
}

void TkfBitmap::Fill(TColor Color) {
  const TkfColor c = ColorOf(Color);
  // Goes row by row over FWidth pixels and so leaves the padding bytes alone; an empty bitmap has
  // no rows and nothing happens.
  for (PkfLine row : FRows) std::fill(row, row + FWidth, c);
}

// Copies the row pointers, not the pixels: writing through them changes this bitmap, and they are
// invalid once the image is released.
TkfPLines TkfBitmap::CopyPixels() const { return FRows; }

// ---- change notification ----

void TkfBitmap::Changed(TObject* Sender) {
  // The flag silences both the inherited notification and the links.
  if (FIgnoreChange) return;
  inherited::Changed(Sender);
  NotifyChangeLinks();
}

void TkfBitmap::NotifyChangeLinks() {
  // A link's handler may unregister links; walk a copy.
  const std::vector<TkfChangeLink*> links = FChangeLinks;
  for (TkfChangeLink* link : links) {
    link->Sender = this;
    link->Change();
  }
}

void TkfBitmap::RegisterChanges(TkfChangeLink* ChangeLink) {
  // A link registered twice is called twice, and UnRegisterChanges removes one registration per
  // call.
  if (ChangeLink) FChangeLinks.push_back(ChangeLink);
}

void TkfBitmap::UnRegisterChanges(TkfChangeLink* ChangeLink) {
  const auto it = std::find(FChangeLinks.begin(), FChangeLinks.end(), ChangeLink);
  if (it != FChangeLinks.end()) FChangeLinks.erase(it);
}

// ---- loading and saving ----

void TkfBitmap::LoadFromBitmap(TBitmap* Bitmap) {
  // Releasing first means that a null or empty source leaves this bitmap empty rather than
  // unchanged.
  ReleaseImage();
  if (!Bitmap || Bitmap->GetEmpty()) return;
  FWidth = Bitmap->GetWidth();
  FHeight = Bitmap->GetHeight();
  if (!CreateSection()) {
    ReleaseImage();
    return;
  }
  {
    TScreenDC screen;
    // A copy, because GetDIBits writes into the header it is given. The header asks for 24 bits
    // and top-down rows, so the platform converts any source depth straight into the section's
    // layout.
    BITMAPINFO info = FInfo;
    GetDIBits(screen, Bitmap->GetHandle(), 0, static_cast<UINT>(FHeight), FBits, &info, DIB_RGB_COLORS);
  }
  SetupRows();
  const TPixelFormat format = Bitmap->GetPixelFormat();
  const int sourceBits = BitCountOfFormat(format);
  // Remembers that the screen shows fewer bits than the source has; BuildPalette then falls back
  // to a halftone palette when there is no colour table.
  Patch[1] = ScreenDepth() < sourceBits;
  FPixelFormat = format == pfCustom ? FormatOfBitCount(sourceBits) : format;
  Colors = {};
  int read = 0;
  if (HPALETTE palette = Bitmap->GetPalette()) {
    std::array<PALETTEENTRY, 256> entries{};
    // The number of entries read may be below 256; the rest of Colors stays black from the reset
    // above. Palette entries start with red and RGBQUAD with blue, hence the reordering.
    read = static_cast<int>(GetPaletteEntries(palette, 0, 256, entries.data()));
    for (int i = 0; i < read; ++i)
      Colors[static_cast<std::size_t>(i)] =
          RGBQUAD{entries[static_cast<std::size_t>(i)].peBlue, entries[static_cast<std::size_t>(i)].peGreen,
                  entries[static_cast<std::size_t>(i)].peRed, 0};
  }
  // From here on this flag stands for "Colors holds the source's table", which both SaveToBitmap
  // and BuildPalette rely on.
  Patch[0] = read > 0;
}

void TkfBitmap::LoadFromGraphic(TGraphic* Graphic) {
  TBitmap bitmap;
  bitmap.Assign(Graphic);
  LoadFromBitmap(&bitmap);
}

// Drawing onto a bitmap of the same size turns the picture into plain pixels. JPEG must not be
// null.
void TkfBitmap::LoadFromJPEG(TGraphic* JPEG) {
  TBitmap bitmap(JPEG->GetWidth(), JPEG->GetHeight());
  bitmap.GetCanvas()->Draw(0, 0, JPEG);
  LoadFromBitmap(&bitmap);
}

void TkfBitmap::LoadFromStream(TStream* Stream) {
  TBitmap bitmap;
  bitmap.LoadFromStream(Stream);
  LoadFromBitmap(&bitmap);
}

void TkfBitmap::SaveToStream(TStream* Stream) {
  TBitmap bitmap;
  SaveToBitmap(&bitmap);
  bitmap.SaveToStream(Stream);
}

// ABits must have the section's own layout, top row first and rows padded as in SetupRows; this is
// what Sleep stores. ASize may differ from the image size: a surplus is ignored, and a shorter
// block fills only the first rows.
void TkfBitmap::LoadFromMemory(const void* ABits, int ASize, const TSize& Dimensions) {
  ReleaseImage();
  if (Dimensions.cx <= 0 || Dimensions.cy <= 0) return;
  FWidth = Dimensions.cx;
  FHeight = Dimensions.cy;
  if (!CreateSection()) {
    ReleaseImage();
    return;
  }
  // Worked out here because FRowInc is not set before SetupRows, and the pixels should be in place
  // before that announces the change. For 5 by 2 pixels it is 16 * 2 = 32 bytes.
  const std::size_t image = static_cast<std::size_t>(3 * FWidth + FWidth % 4) * static_cast<std::size_t>(FHeight);
  if (ABits && ASize > 0) std::memcpy(FBits, ABits, std::min(image, static_cast<std::size_t>(ASize)));
  SetupRows();
}

void TkfBitmap::SaveToBitmap(TBitmap* Bitmap) {
  // A failed indexed save falls through to the ordinary way below.
  if (Patch[0] && !GetEmpty() && SaveIndexed(Bitmap)) return;
  Bitmap->SetPixelFormat(FPixelFormat);
  Bitmap->SetSize(FWidth, FHeight);
  if (GetEmpty()) return;
  // Makes Draw copy the pixels as they are even for a transparent bitmap; otherwise the pixels of
  // the key colour would be missing from the saved picture. It is reset on an exception too, or
  // later drawing would ignore transparency.
  Assigning = true;
  try {
    Bitmap->GetCanvas()->Draw(0, 0, this);
  } catch (...) {
    Assigning = false;
    throw;
  }
  Assigning = false;
}

// A bitmap that came with a colour table goes back with the same table:
// each pixel becomes the index of its colour there (the nearest colour for
// one drawn since), so the picture keeps its colours and its depth.
bool TkfBitmap::SaveIndexed(TBitmap* Bitmap) {
  const int bits = BitCountOfFormat(FPixelFormat);
  if (bits != 1 && bits != 4 && bits != 8) return false;
  const int entries = 1 << bits;
  // BITMAPINFO has room for one colour only, so the header is followed here by a table for the
  // largest case.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = FWidth;
  info.header.biHeight = FHeight;  // bottom-up, as the platform bitmaps keep their rows
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits);
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = static_cast<DWORD>(entries);
  for (int i = 0; i < entries; ++i) info.colors[i] = Colors[static_cast<std::size_t>(i)];
  void* section = nullptr;
  HBITMAP handle = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &section,
                                    nullptr, 0);
  if (!handle || !section) {
    if (handle) DeleteObject(handle);
    return false;
  }
  std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
  const auto key = [](int r, int g, int b) { return static_cast<std::uint32_t>(r << 16 | g << 8 | b); };
  // Runs backwards so that the lowest index wins among equal colours: with black at 0 and again at
  // 250, the entry for 0 is written last.
  for (int i = entries - 1; i >= 0; --i) {
    const RGBQUAD& q = info.colors[i];
    indexOf[key(q.rgbRed, q.rgbGreen, q.rgbBlue)] = static_cast<std::uint8_t>(i);
  }
  // Looks for an exact colour first, then for the smallest squared distance, at most 3 * 255 * 255
  // = 195075. The result is remembered, so each further colour costs one pass over the table,
  // however many pixels have it.
  const auto nearest = [&](const TkfColor& c) {
    const auto found = indexOf.find(key(c.r, c.g, c.b));
    if (found != indexOf.end()) return found->second;
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < entries; ++i) {
      const RGBQUAD& q = info.colors[i];
      const int dr = q.rgbRed - c.r, dg = q.rgbGreen - c.g, db = q.rgbBlue - c.b;
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance) best = i, bestDistance = distance;
    }
    indexOf[key(c.r, c.g, c.b)] = static_cast<std::uint8_t>(best);
    return static_cast<std::uint8_t>(best);
  };
  // Rows are rounded up to whole 32-bit units: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 = 2
  // units, 8 bytes.
  const std::size_t stride = ((static_cast<std::size_t>(FWidth) * bits + 31) / 32) * 4;
  auto* out = static_cast<std::uint8_t*>(section);
  for (int y = 0; y < FHeight; ++y) {
    // This section is bottom-up while FRows runs top-down, so the rows are written in reverse.
    std::uint8_t* row = out + static_cast<std::size_t>(FHeight - 1 - y) * stride;
    // The indices are merged in with OR, which needs zeroed bytes to start from.
    std::memset(row, 0, stride);
    const PkfLine line = FRows[static_cast<std::size_t>(y)];
    for (int x = 0; x < FWidth; ++x) {
      const std::uint8_t index = nearest(line[x]);
      const int bit = x * bits;
      // The leftmost pixel takes the highest bits of a byte. With 4 bits, pixel 2 starts at bit 8
      // and is shifted by 4 into the upper half of byte 1; pixel 3 starts at bit 12 and is shifted
      // by 0 into the lower half.
      row[bit / 8] |= static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
    }
  }
  // The bitmap takes over the handle, so it is not deleted here.
  Bitmap->SetHandle(handle);
  return true;
}

// ---- assignment ----

void TkfBitmap::Assign(const TPersistent* Source) {
  const auto* bitmap = dynamic_cast<const TBitmap*>(Source);
  if (!Source || (bitmap && bitmap->GetEmpty())) {
    ReleaseImage();
    // ReleaseImage sends no notification of its own, so emptying the bitmap is announced here.
    Changed(this);
    return;
  }
  if (bitmap) {
    auto* from = const_cast<TBitmap*>(bitmap);
    FPixelFormat = from->GetPixelFormat();
    LoadFromBitmap(from);
    SetTransparent(from->GetTransparent());
    return;
  }
  const auto* graphic = dynamic_cast<const TGraphic*>(Source);
  // Another TkfBitmap is left to the inherited Assign, which by the platform's convention ends in
  // the source's AssignTo, so the direct copy is written only once.
  if (!graphic || dynamic_cast<const TkfBitmap*>(Source)) {
    inherited::Assign(Source);
    return;
  }
  LoadFromGraphic(const_cast<TGraphic*>(graphic));
}

void TkfBitmap::AssignTo(TPersistent* Dest) const {
  auto* self = const_cast<TkfBitmap*>(this);
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    bitmap->SetPixelFormat(FPixelFormat);
    self->SaveToBitmap(bitmap);
    bitmap->SetTransparent(GetTransparent());
    // Only a colour that was set is passed on; without one the target keeps its own choice of key.
    if (FTransparentColor != clNone) bitmap->SetTransparentColor(FTransparentColor);
    return;
  }
  auto* target = dynamic_cast<TkfBitmap*>(Dest);
  if (!target) {
    inherited::AssignTo(Dest);
    return;
  }
  // Copying onto itself would release the pixels before they are read.
  if (target == this) return;
  if (GetEmpty()) {
    target->ReleaseImage();
    return;
  }
  target->Assigning = true;
  try {
    target->FRespectPalette = FRespectPalette;
    target->FUseHalftonePalette = FUseHalftonePalette;
    target->LoadBlank(FWidth, FHeight);
    // Equal dimensions give equal padding, so the whole block can be copied at once.
    if (target->FBits) std::memcpy(target->FBits, FBits, static_cast<std::size_t>(FSize));
    target->SetTransparent(GetTransparent());
    target->FSmoothStretching = FSmoothStretching;
    target->FTransparentColor = FTransparentColor;
    target->FPixelFormat = FPixelFormat;
    target->Colors = Colors;
    target->Patch = Patch;
  } catch (...) {
    target->Assigning = false;
    throw;
  }
  target->Assigning = false;
  // Announced again at the end: LoadBlank already sent a change, but before the pixels and
  // settings were copied.
  target->Changed(target);
}

// ---- sleeping ----

void TkfBitmap::Sleep() {
  // Trades the section and its context for a plain byte copy. The size is stored with it, because
  // ReleaseImage resets FWidth and FHeight and Wake cannot rebuild the rows without them.
  FreeMemoryImage();
  if (FBits && FSize > 0) {
    FMemoryImage.assign(FBits, FBits + FSize);
    FMemorySize = FSize;
    FMemoryDim = TSize{FWidth, FHeight};
  }
  ReleaseImage();
}

void TkfBitmap::Wake() {
  if (!GetSleeping()) return;
  LoadFromMemory(FMemoryImage.data(), FMemorySize, FMemoryDim);
  // Only after loading, which reads from this very buffer.
  FreeMemoryImage();
}

void TkfBitmap::FreeMemoryImage() {
  FMemoryImage.clear();
  // Clearing a vector keeps its capacity; this asks for the memory itself to be given back.
  FMemoryImage.shrink_to_fit();
  FMemorySize = 0;
  FMemoryDim = TSize{0, 0};
}

void TkfBitmap::Resize(int AWidth, int AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) return;
  // The copy is the source of the scaling, since LoadBlank discards the pixels here. It carries
  // the smooth setting along, so that decides how it draws itself at the new size.
  TkfBitmap copy;
  AssignTo(&copy);
  LoadBlank(AWidth, AHeight);
  if (!GetEmpty() && !copy.GetEmpty()) FCanvas->StretchDraw(Rect(0, 0, FWidth, FHeight), &copy);
}

// ---- palettes ----

void TkfBitmap::SelectDrawPalette(TCanvas* ACanvas, HPALETTE& OldPalette) {
  OldPalette = nullptr;
  // Palettes matter only at 8 bits a pixel or fewer. RestoreDrawPalette repeats this condition,
  // and the two must stay the same so that every selection is undone.
  if (!FDC || GetDeviceCaps(FDC, BITSPIXEL) > 8 || !(FRespectPalette || FUseHalftonePalette)) return;
  if (FRespectPalette) {
    BuildPalette();
  } else if (!FPalette) {
    TScreenDC screen;
    FPalette = CreateHalftonePalette(screen);
  }
  if (!FPalette) return;
  // Selected as a background palette, so the drawing maps to colours already in use where
  // possible.
  OldPalette = SelectPalette(ACanvas->GetHandle(), FPalette, 1);
  RealizePalette(ACanvas->GetHandle());
}

void TkfBitmap::RestoreDrawPalette(TCanvas* ACanvas, HPALETTE OldPalette) {
  if (!FDC || GetDeviceCaps(FDC, BITSPIXEL) > 8 || !(FRespectPalette || FUseHalftonePalette)) return;
  // The old palette goes back before ours is deleted, as a palette should not be deleted while
  // selected. The next drawing builds a new one.
  if (OldPalette) SelectPalette(ACanvas->GetHandle(), OldPalette, 1);
  if (FPalette) DeleteObject(FPalette);
  FPalette = nullptr;
}

void TkfBitmap::BuildPalette() {
  // When neither flag in Patch is set, no palette is built and the drawing goes on without one.
  if (FPalette) return;
  if (Patch[0]) {
    std::vector<std::uint8_t> buffer(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
    log->palVersion = 0x300;
    log->palNumEntries = 256;
    for (std::size_t i = 0; i < 256; ++i)
      log->palPalEntry[i] = PALETTEENTRY{Colors[i].rgbRed, Colors[i].rgbGreen, Colors[i].rgbBlue, 0};
    FPalette = CreatePalette(log);
  } else if (Patch[1]) {
    TScreenDC screen;
    FPalette = CreateHalftonePalette(screen);
  }
}

// ---- drawing ----

TkfColor TkfBitmap::TransparentKey() const {
  if (FTransparentColor != clNone) return ColorOf(FTransparentColor);
  // An empty bitmap has no first pixel to read, so a default colour stands in.
  return FRows.empty() ? TkfColor{} : FRows[0][0];
}

// Built on first use and kept until ReleaseImage. Mask overwrites the pixels it works on, so it is
// given a copy.
TBitmap* TkfBitmap::GetMaskBitmap() {
  if (!FMaskBitmap && !GetEmpty()) {
    TkfBitmap copy;
    AssignTo(&copy);
    copy.Mask(TransparentKey());
    auto mask = std::make_unique<TBitmap>();
    mask->Assign(&copy);
    mask->SetMonochrome(true);
    FMaskBitmap = std::move(mask);
  }
  return FMaskBitmap.get();
}

// Chooses the way to draw: any difference in size goes to a stretching method, which handles
// transparency itself; at equal size the key colour is honoured unless the pixels are being saved.
// SkipPalette is set while TileDraw holds the palette for all its tiles.
void TkfBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
  HPALETTE oldPalette = nullptr;
  if (!SkipPalette) SelectDrawPalette(ACanvas, oldPalette);
  if (Rect.Width() != FWidth || Rect.Height() != FHeight) {
    if (FSmoothStretching)
      SmoothStretchDraw(ACanvas, Rect);
    else
      StretchDraw(ACanvas, Rect);
  } else if (GetTransparent() && !Assigning) {
    TransparentDraw(ACanvas, Rect);
  } else {
    BitBlt(ACanvas->GetHandle(), Rect.left, Rect.top, FWidth, FHeight, FDC, 0, 0, SRCCOPY);
  }
  if (!SkipPalette) RestoreDrawPalette(ACanvas, oldPalette);
}

void TkfBitmap::StretchDraw(TCanvas* ACanvas, const TRect& Rect) {
  if (GetEmpty()) return;
  if (GetTransparent()) {
    TkfBitmap stretched;
    stretched.LoadBlank(Rect.Width(), Rect.Height());
    if (stretched.GetEmpty()) return;
    // This mode drops or repeats pixels without mixing them, so those of the key colour keep their
    // exact value and the mask made from the scaled picture still finds them.
    SetStretchBltMode(stretched.FDC, COLORONCOLOR);
    StretchBlt(stretched.FDC, 0, 0, stretched.FWidth, stretched.FHeight, FDC, 0, 0, FWidth, FHeight, SRCCOPY);
    // The key stays this bitmap's: a set colour, else its top-left pixel's.
    stretched.FTransparentColor = FTransparentColor;
    stretched.TransparentDraw(ACanvas, Rect);
    return;
  }
  HDC dc = ACanvas->GetHandle();
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, Rect.left, Rect.top, Rect.Width(), Rect.Height(), FDC, 0, 0, FWidth, FHeight, SRCCOPY);
}

namespace {

// One target pixel from its four source pixels and their weights. All
// reads come before the writes: the bytes may alias, and reads after a write
// would have to be made again.
inline void Blend(const std::uint8_t* ul, const std::uint8_t* ur, const std::uint8_t* ll, const std::uint8_t* lr,
                  std::uint32_t wUL, std::uint32_t wUR, std::uint32_t wLL, std::uint32_t wLR, std::uint8_t* out) {
  // The four weights add up to 2^15, so a sum is at most 255 * 32768 = 8355840; it fits 32 bits,
  // and the shift brings it back to 0 to 255.
  const std::uint32_t b = ul[0] * wUL + ur[0] * wUR + ll[0] * wLL + lr[0] * wLR;
  const std::uint32_t g = ul[1] * wUL + ur[1] * wUR + ll[1] * wLL + lr[1] * wLR;
  const std::uint32_t r = ul[2] * wUL + ur[2] * wUR + ll[2] * wLL + lr[2] * wLR;
  out[0] = static_cast<std::uint8_t>(b >> kFixedShift);
  out[1] = static_cast<std::uint8_t>(g >> kFixedShift);
  out[2] = static_cast<std::uint8_t>(r >> kFixedShift);
}

#if defined(__SSE2__)
// The same pixel as Blend, with the sum regrouped so that every factor fits
// a signed 16-bit multiply (the weights of the other three pixels are below
// 2^15, and the upper-left one is what remains of 2^15):
//   ul * 2^15 + (ll - ul) * fy + (ur - ul) * f + (lr - ll) * h.
// Reads 8 bytes at ul and at ll, the right neighbours being the next pixels.
// w1 holds (fy, f), w2 (h, 2^14) as 16-bit pairs in every 32-bit lane. The
// result has b, g, r (and a fourth value) in its 32-bit lanes.
inline __m128i BlendNeighbours(const std::uint8_t* ul, const std::uint8_t* ll, __m128i w1, __m128i w2) {
  const __m128i zero = _mm_setzero_si128();
  // Widens the bytes to 16-bit words, so that the differences below, from -255 to 255, keep their
  // sign.
  const __m128i u = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ul)), zero);
  const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ll)), zero);
  const __m128i down = _mm_sub_epi16(v, u);
  // A shift by 6 bytes is three words, which puts the right neighbour's blue, green and red under
  // those of the left pixel.
  const __m128i upperRight = _mm_sub_epi16(_mm_srli_si128(u, 6), u);
  const __m128i lowerRight = _mm_sub_epi16(_mm_srli_si128(v, 6), v);
  const __m128i a = _mm_unpacklo_epi16(down, upperRight);
  // The factor 2^15 does not fit a signed word, so the upper-left pixel is doubled and multiplied
  // by 2^14 instead.
  const __m128i b = _mm_unpacklo_epi16(lowerRight, _mm_add_epi16(u, u));
  return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(a, w1), _mm_madd_epi16(b, w2)), kFixedShift);
}

template <int Lane>
inline __m128i Broadcast(__m128i v) {
  // The multiplication repeats the two-bit lane number four times: lane 2 gives 0xAA, which picks
  // lane 2 for every position.
  return _mm_shuffle_epi32(v, Lane * 0x55);
}

// Two neighbouring target pixels from their weights in lane Lane and Lane + 1.
template <int OutBytes, int Lane>
inline void BlendTwo(const std::uint8_t* upper, const std::uint8_t* lower, const int* left, __m128i w1, __m128i w2,
                     std::uint8_t* out) {
  const __m128i p0 = BlendNeighbours(upper + left[0], lower + left[0], Broadcast<Lane>(w1), Broadcast<Lane>(w2));
  const __m128i p1 =
      BlendNeighbours(upper + left[1], lower + left[1], Broadcast<Lane + 1>(w1), Broadcast<Lane + 1>(w2));
  // Packing twice narrows the two pixels from 32-bit lanes to bytes, four for each pixel with the
  // colour in the first three.
  const __m128i words = _mm_packs_epi32(p0, p1);
  __m128i bytes = _mm_packus_epi16(words, words);
  if constexpr (OutBytes == 4) {
    bytes = _mm_or_si128(bytes, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
  } else {
    const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes));
    const auto second = static_cast<std::uint32_t>(both >> 32);
    // Writes exactly three bytes for each pixel, so nothing goes past the last pixel of a row.
    std::memcpy(out, &both, 3);
    std::memcpy(out + 3, &second, 3);
  }
}
#endif

// The bilinear rows First to Last - 1 of a tw x th target, 3 bytes a pixel,
// or 4 with the fourth byte 0xFF; row First goes to Out.
template <int OutBytes>
void BilinearRows(const TkfPLines& Rows, int Width, int Height, std::uint8_t* Out, int Stride, int tw, int th,
                  int First, int Last) {
  // Dividing by the target size keeps every position at or below the last source pixel: 4 pixels
  // scaled to 8 give a step of 3 * 32768 / 8 = 12288, and column 7 lands at 86016, which is pixel
  // 2 with fraction 20480. The product is formed in 64 bits because it can exceed an int for very
  // wide sources.
  const int xStep = static_cast<int>((static_cast<std::int64_t>(Width - 1) * kFixedOne) / tw);
  const int yStep = static_cast<int>((static_cast<std::int64_t>(Height - 1) * kFixedOne) / th);
  // Per column: the byte offsets of the left source pixel and of the right
  // one (the same pixel at the right edge), and the horizontal fraction.
  std::vector<int> left(static_cast<std::size_t>(tw)), right(static_cast<std::size_t>(tw)),
      frac(static_cast<std::size_t>(tw));
  // Columns before `fast` read their two pixels as 8 bytes from the left one
  // without passing the row's end.
  int fast = 0;
  for (int x = 0; x < tw; ++x) {
    const int sx = x * xStep;
    const int l = sx >> kFixedShift;
    left[static_cast<std::size_t>(x)] = 3 * l;
    right[static_cast<std::size_t>(x)] = 3 * std::min(l + 1, Width - 1);
    frac[static_cast<std::size_t>(x)] = sx & (kFixedOne - 1);
    // Eight bytes from pixel l end within pixel l + 2, which must therefore exist. As l never
    // falls with growing x, the columns that qualify form one run from the left.
    if (l + 3 <= Width) fast = x + 1;
  }
#if defined(__SSE2__)
  // Twice the horizontal fractions, for the 16-bit high-half multiplies:
  // (2 fx * iy) >> 16 is (fx * iy) >> 15.
  std::vector<std::uint16_t> frac2(static_cast<std::size_t>(fast) + 8);
  for (int x = 0; x < fast; ++x) frac2[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(2 * frac[static_cast<std::size_t>(x)]);
#else
  // Without the vector code all columns go through the plain loop.
  fast = 0;
#endif
  for (int y = First; y < Last; ++y) {
    const int sy = y * yStep;
    const int upperRow = sy >> kFixedShift;
    // The last row serves as its own lower neighbour, so a source one row high works too.
    const int lowerRow = std::min(upperRow + 1, Height - 1);
    const auto* upper = reinterpret_cast<const std::uint8_t*>(Rows[static_cast<std::size_t>(upperRow)]);
    const auto* lower = reinterpret_cast<const std::uint8_t*>(Rows[static_cast<std::size_t>(lowerRow)]);
    const std::uint32_t fy = static_cast<std::uint32_t>(sy & (kFixedOne - 1));
    const std::uint32_t iy = kFixedOne - fy;
    std::uint8_t* out = Out + static_cast<std::size_t>(y - First) * static_cast<std::size_t>(Stride);
    int x = 0;
#if defined(__SSE2__)
    const __m128i fyv = _mm_set1_epi16(static_cast<short>(fy));
    // iy is 32768 when fy is 0, which reads as negative in a signed word; it is used only in the
    // unsigned multiply below, where it keeps its value.
    const __m128i iyv = _mm_set1_epi16(static_cast<short>(iy));
    const __m128i half = _mm_set1_epi16(static_cast<short>(kFixedOne / 2));
    // Handles eight columns at a time; what remains, including the columns near the right edge, is
    // left to the plain loop.
    for (; x + 8 <= fast; x += 8) {
      const __m128i fx2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frac2.data() + x));
      const __m128i f = _mm_mulhi_epu16(fx2, iyv), h = _mm_mulhi_epu16(fx2, fyv);
      const __m128i w1lo = _mm_unpacklo_epi16(fyv, f), w1hi = _mm_unpackhi_epi16(fyv, f);
      const __m128i w2lo = _mm_unpacklo_epi16(h, half), w2hi = _mm_unpackhi_epi16(h, half);
      const int* l = left.data() + x;
      std::uint8_t* o = out + OutBytes * x;
      BlendTwo<OutBytes, 0>(upper, lower, l, w1lo, w2lo, o);
      BlendTwo<OutBytes, 2>(upper, lower, l + 2, w1lo, w2lo, o + 2 * OutBytes);
      BlendTwo<OutBytes, 0>(upper, lower, l + 4, w1hi, w2hi, o + 4 * OutBytes);
      BlendTwo<OutBytes, 2>(upper, lower, l + 6, w1hi, w2hi, o + 6 * OutBytes);
    }
#endif
    for (; x < tw; ++x) {
      const std::uint32_t fx = static_cast<std::uint32_t>(frac[static_cast<std::size_t>(x)]);
      // f and h are the right-hand shares of the upper and lower weight. With all fractions one
      // half, fx = fy = iy = 16384, both are 8192 and each of the four pixels weighs a quarter. f
      // never exceeds iy nor h fy, so the differences passed to Blend cannot go below zero.
      const std::uint32_t f = (fx * iy) >> kFixedShift;
      const std::uint32_t h = (fx * fy) >> kFixedShift;
      const int l = left[static_cast<std::size_t>(x)], r = right[static_cast<std::size_t>(x)];
      Blend(upper + l, upper + r, lower + l, lower + r, iy - f, f, fy - h, h, out + OutBytes * x);
      if constexpr (OutBytes == 4) out[4 * x + 3] = 0xFF;
    }
  }
}

}  // namespace

void TkfBitmap::SmoothStretchDraw(TCanvas* ACanvas, const TRect& Rect) {
  const int tw = Rect.Width(), th = Rect.Height();
  // The scaler divides by the target size, so zero must not reach it.
  if (tw <= 0 || th <= 0 || GetEmpty()) return;
  const bool sameSize = tw == FWidth && th == FHeight;
  if (GetTransparent()) {
    TkfBitmap target;
    target.LoadBlank(tw, th);
    if (target.GetEmpty()) return;
    if (sameSize)
      std::memcpy(target.FBits, FBits, static_cast<std::size_t>(FSize));
    else
      BilinearRows<3>(FRows, FWidth, FHeight, target.FBits, target.FRowInc, tw, th, 0, th);
    // The key stays this bitmap's: a set colour, else its top-left pixel's.
    target.FTransparentColor = FTransparentColor;
    target.TransparentDraw(ACanvas, Rect);
    return;
  }
  // Opaque: the scaled rows go to the canvas as they are, without a section
  // of their own.
  BITMAPINFO info = FInfo;
  // At equal size the section's own pixels go out directly, without scaling.
  if (sameSize) {
    StretchDIBits(ACanvas->GetHandle(), Rect.left, Rect.top, tw, th, 0, 0, tw, th, FBits, &info, DIB_RGB_COLORS,
                  SRCCOPY);
    return;
  }
  // Scaled to 32 bits a pixel, which the platform takes over as it is, and
  // drawn in bands of rows: a band's buffer stays in the cache between the
  // scaler writing it and the platform reading it.
  constexpr int kBandRows = 32;
  const int stride = 4 * tw;
  const int bandRows = std::min(th, kBandRows);
  const std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[static_cast<std::size_t>(stride) * bandRows]);
  info.bmiHeader.biWidth = tw;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biSizeImage = 0;
  HDC dc = ACanvas->GetHandle();
  for (int y = 0; y < th; y += bandRows) {
    // The last band may be shorter: 70 rows are drawn as 32, 32 and 6.
    const int n = std::min(bandRows, th - y);
    BilinearRows<4>(FRows, FWidth, FHeight, rows.get(), stride, tw, th, y, y + n);
    // Negative for top-down rows, and set for each band because the last one may differ in height.
    info.bmiHeader.biHeight = -n;
    StretchDIBits(dc, Rect.left, Rect.top + y, tw, n, 0, 0, tw, n, rows.get(), &info, DIB_RGB_COLORS, SRCCOPY);
  }
}

void TkfBitmap::TileDraw(TCanvas* ACanvas, const TRect& ARect) {
  // Also keeps the loops below from stepping by zero, which would never end.
  if (GetEmpty()) return;
  // The palette is selected once around all tiles; without this flag each tile's Draw would select
  // it and then delete it again.
  SkipPalette = true;
  HPALETTE oldPalette = nullptr;
  SelectDrawPalette(ACanvas, oldPalette);
  // A 32 by 32 picture over an area of 100 by 40 from the origin starts tiles at 0, 32, 64 and 96
  // across and at 0 and 32 down; those at the edges reach beyond it.
  for (int y = 0; y < ARect.bottom; y += FHeight)
    for (int x = 0; x < ARect.right; x += FWidth) ACanvas->Draw(x - ARect.left, y - ARect.top, this);
  SkipPalette = false;
  RestoreDrawPalette(ACanvas, oldPalette);
}

// The picture and its mask are read pixel for pixel, so the bitmap must already have the size of
// Rect; the stretching methods scale first and then call this on the result.
void TkfBitmap::TransparentDraw(TCanvas* ACanvas, const TRect& Rect) {
  if (GetEmpty()) return;
  const int w = Rect.Width(), h = Rect.Height();
  if (w <= 0 || h <= 0) return;
  TBitmap* mask = GetMaskBitmap();
  HDC dc = ACanvas->GetHandle();
  // The area under Rect is combined off screen: image, mask, image again.
  TBitmap area(w, h);
  HDC areaDC = area.GetCanvas()->GetHandle();
  // A monochrome mask lands on the colour area as white (1) and black (0).
  SetBkColor(areaDC, RGB(255, 255, 255));
  SetTextColor(areaDC, RGB(0, 0, 0));
  BitBlt(areaDC, 0, 0, w, h, dc, Rect.left, Rect.top, SRCCOPY);
  // Where the mask is 1, the next step clears the area and the last XOR leaves the picture; where
  // it is 0, the two XORs cancel out. With background 0x35 and picture 0x0F the first gives 0x3A;
  // mask 1 then leads to 0 and 0x0F, mask 0 back to 0x35.
  BitBlt(areaDC, 0, 0, w, h, FDC, 0, 0, SRCINVERT);
  BitBlt(areaDC, 0, 0, w, h, mask->GetCanvas()->GetHandle(), 0, 0, kDSna);
  BitBlt(areaDC, 0, 0, w, h, FDC, 0, 0, SRCINVERT);
  // The canvas is written once, with the finished result, so the steps in between are never
  // visible.
  BitBlt(dc, Rect.left, Rect.top, w, h, areaDC, 0, 0, SRCCOPY);
}
