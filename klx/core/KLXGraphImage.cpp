// The image drawing engine of the KLX graphics unit: one routine that places
// a source area plainly, centred, stretched or tiled, opaque or transparent,
// and the small routines around it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "klx/core/KLXDrawHelpers.h"
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXGraphInternal.h"
#include "klx/core/KLXProcs.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"

using namespace klx::detail;

namespace {

// Restores a canvas's colours and copy mode when a drawing ends.
class TMaskColors {
 public:
  explicit TMaskColors(TCanvas* Canvas) : FCanvas(Canvas), FDC(Canvas->GetHandle()), FCopyMode(Canvas->GetCopyMode()) {
    // Monochrome masks become black where they are 0 and white where 1.
    FBk = SetBkColor(FDC, RGB(255, 255, 255));
    FText = SetTextColor(FDC, RGB(0, 0, 0));
  }
  ~TMaskColors() {
    SetBkColor(FDC, FBk);
    SetTextColor(FDC, FText);
    FCanvas->SetCopyMode(FCopyMode);
  }
  TMaskColors(const TMaskColors&) = delete;
  TMaskColors& operator=(const TMaskColors&) = delete;

 private:
  TCanvas* FCanvas;
  HDC FDC;
  TCopyMode FCopyMode;
  COLORREF FBk = 0, FText = 0;
};

// Draws Src of the image through Src of the mask into Area: the mask is
// ANDed in, then the image (black where the mask is white) ORed over it.
void DrawThroughMask(TCanvas* Canvas, const TRect& Area, TCanvas* Mask, TCanvas* Image, const TRect& Src) {
  TMaskColors colors(Canvas);
  Canvas->SetCopyMode(cmSrcAnd);
  Canvas->CopyRect(Area, Mask, Src);
  Canvas->SetCopyMode(cmSrcPaint);
  Canvas->CopyRect(Area, Image, Src);
}

// One drawing operation of the engine, applied once or per tile.
struct TDrawStep {
  TCanvas* Canvas;
  TCanvas* SrcCanvas;
  TBitmap* BrushBitmap;  // brush copy
  TCanvas* MaskCanvas;   // given or made mask
  TCanvas* ImageCanvas;  // image for the mask
  TColor BrushColor;

  // Area on the destination; Src on the source.
  void operator()(const TRect& Area, const TRect& Src, const TRect& MaskSrc) const {
    if (BrushBitmap) {
      Canvas->GetBrush()->SetColor(BrushColor);
      Canvas->BrushCopy(Area, BrushBitmap, Src, BrushBitmap->GetTransparentColor());
    } else if (MaskCanvas) {
      DrawThroughMask(Canvas, Area, MaskCanvas, ImageCanvas, MaskSrc);
    } else if (SrcCanvas) {
      Canvas->CopyRect(Area, SrcCanvas, Src);
    }
  }
};

// The most columns of a block of tiles, and the most pixels it holds.
constexpr int kTileBlockWidth = 2048;
constexpr int kTileBlockPixels = 1 << 22;

// Blocks of repeated tiles made for one drawing, freed with it.
class TKLXTileBlocks {
 public:
  TKLXTileBlocks() = default;
  TKLXTileBlocks(const TKLXTileBlocks&) = delete;
  TKLXTileBlocks& operator=(const TKLXTileBlocks&) = delete;
  ~TKLXTileBlocks() {
    for (auto& c : FCanvases) c->SetHandle(nullptr);
  }

  // A picture of kx x ky copies of the area `src` of a canvas, on a canvas
  // of its own. A two-colour source becomes `text` where it is 0 and `back`
  // where it is 1, as in a copy onto a target with these colours.
  TCanvas* Make(TCanvas* source, const TRect& src, int kx, int ky, COLORREF text, COLORREF back) {
    const int w = src.Width(), h = src.Height(), bw = kx * w, bh = ky * h;
    auto block = std::make_unique<TKLXSectionBuffer>(bw, bh);
    if (!block->Valid()) return nullptr;
    HDC dc = block->DC();
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    BitBlt(dc, 0, 0, w, h, source->GetHandle(), src.left, src.top, SRCCOPY);
    // The tile repeated along its rows by doubling, then the rows downwards.
    for (int y = 0; y < h; ++y) {
      std::uint32_t* row = block->Row(y);
      for (int done = w; done < bw; done *= 2)
        std::memcpy(row + done, row, sizeof(std::uint32_t) * static_cast<std::size_t>(std::min(done, bw - done)));
    }
    for (int y = h; y < bh; ++y) std::memcpy(block->Row(y), block->Row(y - h), sizeof(std::uint32_t) * bw);
    auto canvas = std::make_unique<TCanvas>();
    canvas->SetHandle(dc);
    FBlocks.push_back(std::move(block));
    FCanvases.push_back(std::move(canvas));
    return FCanvases.back().get();
  }

  // The same as a bitmap, for the platform's brush copy.
  TBitmap* MakeBitmap(TCanvas* source, const TRect& src, int kx, int ky, COLORREF text, COLORREF back) {
    TCanvas* block = Make(source, src, kx, ky, text, back);
    if (block == nullptr) return nullptr;
    const int bw = kx * src.Width(), bh = ky * src.Height();
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(bw, bh);
    BitBlt(bitmap->GetCanvas()->GetHandle(), 0, 0, bw, bh, block->GetHandle(), 0, 0, SRCCOPY);
    FBitmaps.push_back(std::move(bitmap));
    return FBitmaps.back().get();
  }

 private:
  std::vector<std::unique_ptr<TKLXSectionBuffer>> FBlocks;
  std::vector<std::unique_ptr<TCanvas>> FCanvases;
  std::vector<std::unique_ptr<TBitmap>> FBitmaps;
};

}  // namespace

void KLXDrawCanvasRectExt(TCanvas* Canvas, const TRect& DestRect, TCanvas* SrcCanvas, TRect& OutRect,
                          TPersistent* MaskOrBitmap, HPALETTE Palette, TColor TransColor, WORD Flags,
                          const TRect& SrcRect) {
  OutRect = TRect{};
  if (Canvas == nullptr || RectIsEmpty(DestRect)) return;
  const int sW = SrcRect.Width(), sH = SrcRect.Height();
  const int dW = DestRect.Width(), dH = DestRect.Height();
  const bool centre = Flags & KLXDrawCenter, stretch = Flags & KLXDrawStretch, tile = Flags & KLXDrawTile;
  int x = DestRect.left, y = DestRect.top, w = sW, h = sH;
  bool areaSet = false;
  if (centre) {
    x = DestRect.left + (dW - sW) / 2;
    y = DestRect.top + (dH - sH) / 2;
    areaSet = true;
  }
  if (stretch) {
    SetStretchBltMode(Canvas->GetHandle(), COLORONCOLOR);
    x = DestRect.left, y = DestRect.top, w = dW, h = dH;
    areaSet = true;
    const bool keepH = Flags & KLXDrawKeepHeight, keepW = Flags & KLXDrawKeepWidth;
    // A source without width or height has no aspect ratio to keep: nothing is drawn.
    if ((keepH || keepW) && (sW == 0 || sH == 0)) return;
    if (keepH && keepW) {
      TRect fit;
      KLXScaleRectInto(SrcRect, DestRect, fit);
      w = fit.Width(), h = fit.Height();
    } else if (keepW) {
      h = Nearest(static_cast<double>(dW) / sW * sH);
    } else if (keepH) {
      w = Nearest(static_cast<double>(dH) / sH * sW);
      h = dH;
    }
  }
  if (!centre && !stretch && !tile) x = DestRect.left, y = DestRect.top, w = sW, h = sH;
  const bool tiling = tile;
  if ((tile && !areaSet) || w <= 0 || h <= 0)
    OutRect = DestRect;
  else
    OutRect = Bounds(x, y, w, h);

  TDrawStep step{Canvas, SrcCanvas, nullptr, nullptr, nullptr, TransColor};
  std::unique_ptr<TBitmap> madeMask, madeImage;
  TRect maskSrc = SrcRect;
  if (Flags & KLXDrawBrushCopy) {
    step.BrushBitmap = dynamic_cast<TBitmap*>(MaskOrBitmap);
    if (step.BrushBitmap == nullptr) return;
  } else if ((Flags & KLXDrawGivenMask) && dynamic_cast<TCanvas*>(MaskOrBitmap)) {
    step.MaskCanvas = static_cast<TCanvas*>(MaskOrBitmap);
    step.ImageCanvas = SrcCanvas;
  } else if ((Flags & KLXDrawTransColor) && SrcCanvas && sW > 0 && sH > 0) {
    madeMask = std::make_unique<TBitmap>();
    madeImage = std::make_unique<TBitmap>();
    if (Palette) madeImage->SetPalette(Palette);
    KLXSplitCanvasMask(SrcCanvas, SrcRect, madeMask.get(), madeImage.get(), TransColor);
    step.MaskCanvas = madeMask->GetCanvas();
    step.ImageCanvas = madeImage->GetCanvas();
    maskSrc = TRect{0, 0, sW, sH};
  }

  if (!tiling) {
    if (w > 0 && h > 0) step(Bounds(x, y, w, h), SrcRect, maskSrc);
    return;
  }
  if (sW <= 0 || sH <= 0) return;
  // Tiles from the destination's top-left; the last row and column are cut
  // at the destination's edges instead of painting beyond them. Only the
  // tiles in the canvas's clip are drawn.
  TRect area = DestRect;
  RECT box{};
  if (GetClipBox(Canvas->GetHandle(), &box) != ERROR) area = Intersect(DestRect, box);
  if (RectIsEmpty(area)) return;
  const int c0 = (area.left - DestRect.left) / sW, c1 = (area.right - 1 - DestRect.left) / sW;
  const int r0 = (area.top - DestRect.top) / sH, r1 = (area.bottom - 1 - DestRect.top) / sH;
  // Small tiles are first repeated into a block of whole tiles, which is
  // then drawn once per block: a row of blocks instead of a call per tile.
  const int kx = std::clamp(kTileBlockWidth / sW, 1, c1 - c0 + 1);
  const int ky = std::clamp(kTileBlockPixels / (kx * sW) / sH, 1, r1 - r0 + 1);
  TKLXTileBlocks blocks;
  if (kx > 1 || ky > 1) {
    HDC dc = Canvas->GetHandle();
    const COLORREF text = GetTextColor(dc), back = GetBkColor(dc);
    TDrawStep made = step;
    if (step.BrushBitmap) {
      made.BrushBitmap = blocks.MakeBitmap(step.BrushBitmap->GetCanvas(), SrcRect, kx, ky, text, back);
      if (!made.BrushBitmap) return;
      made.BrushBitmap->SetTransparentColor(step.BrushBitmap->GetTransparentColor());
    } else if (step.MaskCanvas && step.ImageCanvas) {
      // The mask and its image are read at the same place, and drawn with
      // black text on white.
      made.MaskCanvas = blocks.Make(step.MaskCanvas, maskSrc, kx, ky, RGB(0, 0, 0), RGB(255, 255, 255));
      made.ImageCanvas = blocks.Make(step.ImageCanvas, maskSrc, kx, ky, RGB(0, 0, 0), RGB(255, 255, 255));
      if (!made.MaskCanvas || !made.ImageCanvas) return;
    } else if (step.SrcCanvas) {
      made.SrcCanvas = blocks.Make(step.SrcCanvas, SrcRect, kx, ky, text, back);
      if (!made.SrcCanvas) return;
    }
    const int bw = kx * sW, bh = ky * sH;
    for (int r = r0; r <= r1; r += ky)
      for (int c = c0; c <= c1; c += kx) {
        const TRect block = Bounds(DestRect.left + c * sW, DestRect.top + r * sH, bw, bh);
        const TRect part = Intersect(block, DestRect);
        if (RectIsEmpty(part)) continue;
        const TRect src = Bounds(part.left - block.left, part.top - block.top, part.Width(), part.Height());
        made(part, src, src);
      }
    return;
  }
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      const TRect tileRect = Bounds(DestRect.left + c * sW, DestRect.top + r * sH, sW, sH);
      const TRect part = Intersect(tileRect, DestRect);
      if (RectIsEmpty(part)) continue;
      const int pw = part.Width(), ph = part.Height();
      step(part, Bounds(SrcRect.left, SrcRect.top, pw, ph), Bounds(maskSrc.left, maskSrc.top, pw, ph));
    }
  }
}

namespace {
// Whether a bitmap is drawn at all: a bitmap canvas whose pen stands at x = -1 is marked as not to be drawn.
bool Drawable(TBitmap* Bitmap) { return Bitmap && Bitmap->GetCanvas()->GetPenPos().x != -1; }

bool RealizesPalette(WORD Flags) {
  if (!(Flags & KLXDrawRealizePalette)) return false;
  TKLXApplication* app = KLXApplication();
  if (app && app->GetOptions().Contains(aoAutoRealizePalette)) {
    HDC screen = GetDC(nullptr);
    const int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    if (bits <= 8) return false;
  }
  return true;
}
}  // namespace

void KLXDrawBitmapExt(TCanvas* Canvas, const TRect& DestRect, TBitmap* Bitmap, TRect& OutRect, TColor TransColor,
                      WORD Flags) {
  OutRect = TRect{};
  if (!Drawable(Bitmap)) return;
  const bool realize = RealizesPalette(Flags);
  HPALETTE palette = nullptr;
  if (realize && Bitmap->GetPalette()) {
    palette = Bitmap->GetPalette();
    SelectPalette(Canvas->GetHandle(), palette, true);
    RealizePalette(Canvas->GetHandle());
  }
  const TRect src{0, 0, Bitmap->GetWidth(), Bitmap->GetHeight()};
  if (Flags & KLXDrawBrushCopy)
    KLXDrawCanvasRectExt(Canvas, DestRect, nullptr, OutRect, Bitmap, nullptr, TransColor, Flags, src);
  else
    KLXDrawCanvasRectExt(Canvas, DestRect, Bitmap->GetCanvas(), OutRect, nullptr, palette, TransColor, Flags, src);
}

void KLXClipDrawBitmap(TCanvas* Canvas, const TRect& DestRect, TBitmap* Bitmap, TColor TransColor, Integer Pos,
                       WORD Flags) {
  if (!Drawable(Bitmap)) return;
  if (RealizesPalette(Flags) && Bitmap->GetPalette()) {
    SelectPalette(Canvas->GetHandle(), Bitmap->GetPalette(), true);
    RealizePalette(Canvas->GetHandle());
  }
  const TRect src{0, 0, Bitmap->GetWidth(), Bitmap->GetHeight()};
  if (Flags & KLXDrawBrushCopy)
    KLXClipDrawCanvas(Canvas, DestRect, nullptr, Bitmap, TransColor, Pos, Flags, src);
  else
    KLXClipDrawCanvas(Canvas, DestRect, Bitmap->GetCanvas(), nullptr, TransColor, Pos, Flags, src);
}

void KLXClipDrawCanvas(TCanvas* Canvas, const TRect& DestRect, TCanvas* SrcCanvas, TPersistent* MaskOrBitmap,
                       TColor TransColor, Integer Pos, WORD Flags, const TRect& SrcRect) {
  TRect out;
  if (!(Flags & KLXDrawClip)) {
    KLXDrawCanvasRectExt(Canvas, DestRect, SrcCanvas, out, MaskOrBitmap, nullptr, TransColor, Flags, SrcRect);
    return;
  }
  // Clip regions are in device units: the packed position moves the
  // destination to where the canvas's origin lies on the device.
  TRect clip = DestRect;
  if (Pos != 0) {
    const int dx = static_cast<int>(static_cast<std::uint32_t>(Pos) & 0xFFFF);
    const int dy = static_cast<int>((static_cast<std::uint32_t>(Pos) >> 16) & 0xFFFF);
    clip = Offset(clip, dx, dy);
  }
  HDC dc = Canvas->GetHandle();
  HRGN region = CreateRectRgnIndirect(&clip);
  SelectClipRgn(dc, region);
  try {
    KLXDrawCanvasRectExt(Canvas, DestRect, SrcCanvas, out, MaskOrBitmap, nullptr, TransColor, Flags, SrcRect);
  } catch (...) {
    if (DeleteObject(region)) SelectClipRgn(dc, nullptr);
    throw;
  }
  if (DeleteObject(region)) SelectClipRgn(dc, nullptr);
}

void KLXDrawTransparentBitmap(HDC DC, TBitmap* Bitmap, int X, int Y, const TRect& SrcRect, TColor TransColor) {
  if (DC == nullptr || Bitmap == nullptr || RectIsEmpty(SrcRect)) return;
  // The blit leaves out the pixels of the transparent colour and leaves the bitmap as it was.
  TransparentBlt(DC, X, Y, SrcRect.Width(), SrcRect.Height(), Bitmap->GetCanvas()->GetHandle(), SrcRect.left,
                 SrcRect.top, SrcRect.Width(), SrcRect.Height(), static_cast<UINT>(ColorToRGB(TransColor) & 0xFFFFFF));
}

void KLXSplitCanvasMask(TCanvas* SrcCanvas, const TRect& SrcRect, TBitmap* Mask, TBitmap* Image, TColor MaskColor) {
  if (Mask == nullptr || Image == nullptr || SrcCanvas == nullptr) return;
  const int w = SrcRect.Width(), h = SrcRect.Height();
  Image->SetSize(w, h);
  BitBlt(Image->GetCanvas()->GetHandle(), 0, 0, w, h, SrcCanvas->GetHandle(), SrcRect.left, SrcRect.top, SRCCOPY);
  Mask->SetMonochrome(false);
  Mask->SetSize(w, h);
  Mask->GetCanvas()->CopyRect(TRect{0, 0, w, h}, SrcCanvas, SrcRect);
  Mask->Mask(ColorToRGB(MaskColor));
  Mask->SetHandle(Mask->ReleaseMaskHandle());
  // The masked pixels become black in the image.
  HDC imageDc = Image->GetCanvas()->GetHandle();
  const COLORREF bk = SetBkColor(imageDc, RGB(0, 0, 0));
  const COLORREF text = SetTextColor(imageDc, RGB(255, 255, 255));
  BitBlt(imageDc, 0, 0, w, h, Mask->GetCanvas()->GetHandle(), 0, 0, SRCAND);
  SetBkColor(imageDc, bk);
  SetTextColor(imageDc, text);
}

void KLXSplitBitmapMask(TBitmap* Source, TBitmap* Mask, TBitmap* Image, TColor MaskColor) {
  if (Source == nullptr) return;
  KLXSplitCanvasMask(Source->GetCanvas(), TRect{0, 0, Source->GetWidth(), Source->GetHeight()}, Mask, Image,
                     MaskColor);
}

void KLXDrawDisabledBitmap(TBitmap* Target, TBitmap* Source, int X, int Y) {
  if (Target == nullptr || Source == nullptr) return;
  // The black pixels of the glyph make the embossed shape: the monochrome
  // copy is 1 where the glyph is black.
  TBitmap mono;
  mono.Assign(Source);
  mono.GetCanvas()->GetBrush()->SetColor(clBlack);
  mono.SetMonochrome(true);
  TCanvas* canvas = Target->GetCanvas();
  canvas->GetBrush()->SetColor(Source->GetTransparentColor());
  canvas->FillRect(TRect{0, 0, Target->GetWidth(), Target->GetHeight()});
  // Brush where the mono copy is 1, target kept where it is 0.
  constexpr DWORD kBrushWhereSet = 0x00E20746;
  const int w = mono.GetWidth(), h = mono.GetHeight();
  HDC monoDc = mono.GetCanvas()->GetHandle();
  const auto emboss = [&](int x, int y, TColor brush) {
    // Selecting the brush resets the background colour, so the colours follow it.
    canvas->GetBrush()->SetColor(brush);
    HDC dc = canvas->GetHandle();
    const COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
    const COLORREF bk = SetBkColor(dc, RGB(255, 255, 255));
    BitBlt(dc, x, y, w, h, monoDc, 0, 0, kBrushWhereSet);
    SetTextColor(dc, text);
    SetBkColor(dc, bk);
  };
  emboss(X + 1, Y + 1, clBtnHighlight);
  emboss(X, Y, clBtnShadow);
}

void KLXCreateEtchedBitmap(TBitmap* Target, TBitmap* Source) {
  if (Target == nullptr || Source == nullptr) return;
  Target->Assign(Source);
  if (Source->GetEmpty()) return;
  TCanvas* src = Source->GetCanvas();
  TCanvas* dst = Target->GetCanvas();
  const int w = Source->GetWidth(), h = Source->GetHeight();
  const TColor key = ColorToRGB(src->GetPixel(0, 0));
  const auto brightness = [](TColor c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF); };
  long long sum = 0, count = 0;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      const TColor c = src->GetPixel(x, y);
      if (c == key) continue;
      sum += brightness(c);
      ++count;
    }
  const int offset = count > 0 ? -Nearest(200.0 - static_cast<double>(sum) / static_cast<double>(count)) : 0;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      const TColor c = src->GetPixel(x, y);
      if (c == key) continue;
      const int v = brightness(c);
      TColor tone = clBlack;
      if (v > offset + 550)
        tone = clWhite;
      else if (v > offset + 250)
        tone = clBtnHighlight;
      else if (v > offset + 50)
        tone = clBtnShadow;
      dst->SetPixel(x, y, ColorToRGB(tone));
    }
}

void KLXPrepareBitmap(TBitmap* Bitmap, const TRect& Rect, TColor Color) {
  if (Bitmap == nullptr || RectIsEmpty(Rect)) return;
  Bitmap->SetSize(Rect.Width(), Rect.Height());
  if (Color == clNone) return;
  TCanvas* canvas = Bitmap->GetCanvas();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(Color);
  canvas->FillRect(TRect{0, 0, Rect.Width(), Rect.Height()});
}

namespace {

// Whether the bitmap selected into a context carries an alpha channel: a
// 32-bit image whose fourth bytes are not all 0.
bool SourceCarriesAlpha(HDC SrcDC, const TKLXSectionBuffer& Copy) {
  BITMAP info{};
  HGDIOBJ bitmap = GetCurrentObject(SrcDC, OBJ_BITMAP);
  if (bitmap == nullptr || GetObject(bitmap, sizeof(info), &info) == 0 || info.bmBitsPixel != 32) return false;
  const std::uint32_t* p = Copy.Bits();
  return std::any_of(p, p + Copy.Count(), [](std::uint32_t px) { return (px >> 24) != 0; });
}

}  // namespace

void KLXAlphaBlendDC(HDC DestDC, const TRect& DestRect, HDC SrcDC, const TRect& SrcRect, BYTE Alpha,
                     bool ConstantAlpha) {
  const int w = DestRect.Width(), h = DestRect.Height();
  if (DestDC == nullptr || SrcDC == nullptr || w <= 0 || h <= 0 || RectIsEmpty(SrcRect)) return;
  TKLXSectionBuffer a(w, h), b(w, h);
  if (!a.Valid() || !b.Valid()) return;
  if (SrcRect.Width() == w && SrcRect.Height() == h) {
    BitBlt(a.DC(), 0, 0, w, h, SrcDC, SrcRect.left, SrcRect.top, SRCCOPY);
  } else {
    SetStretchBltMode(a.DC(), COLORONCOLOR);
    StretchBlt(a.DC(), 0, 0, w, h, SrcDC, SrcRect.left, SrcRect.top, SrcRect.Width(), SrcRect.Height(), SRCCOPY);
  }
  BitBlt(b.DC(), 0, 0, w, h, DestDC, DestRect.left, DestRect.top, SRCCOPY);
  const bool perPixel = !ConstantAlpha && SourceCarriesAlpha(SrcDC, a);
  std::uint32_t* src = a.Bits();
  const std::uint32_t* dst = b.Bits();
  for (std::size_t i = 0; i < a.Count(); ++i) {
    const unsigned alpha = ConstantAlpha ? Alpha : perPixel ? (src[i] >> 24) : 255u;
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const unsigned s = (src[i] >> shift) & 0xFF, d = (dst[i] >> shift) & 0xFF;
      // Weights that add up to 255, rounded: alpha 255 gives the source, 0 the destination.
      const unsigned c = (alpha * s + (255 - alpha) * d + 127) / 255;
      out |= c << shift;
    }
    src[i] = out;
  }
  BitBlt(DestDC, DestRect.left, DestRect.top, w, h, a.DC(), 0, 0, SRCCOPY);
}
