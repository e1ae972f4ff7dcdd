// TkfBitmap: a picture kept as a 24-bit top-down bitmap section whose rows
// are reached through a row table, so that the pixel effects
// (kfbitmapeffects.cpp) and the smooth scaler work on raw memory. It loads
// from and saves to platform bitmaps and streams, draws plain, stretched,
// smoothly stretched, tiled or with a transparent colour, tells change links
// about changes, and can sleep: give up its drawing objects and keep only its
// pixels in plain memory.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/vcl/Graphics.h"

class TkfChangeLink;

// One pixel as it lies in memory.
struct TkfColor {
  std::uint8_t b = 0;
  std::uint8_t g = 0;
  std::uint8_t r = 0;
  friend bool operator==(const TkfColor&, const TkfColor&) = default;
};
static_assert(sizeof(TkfColor) == 3, "pixels are packed three bytes");

// One row of Width pixels, and the table of all rows (row 0 at the top).
using PkfLine = TkfColor*;
using PkfPLines = PkfLine*;
using TkfPLines = std::vector<PkfLine>;

class TkfBitmap : public TGraphic {
  ORV_CLASS(TkfBitmap, TGraphic)

 public:
  TkfBitmap();
  ~TkfBitmap() override;

  void Assign(const TPersistent* Source) override;

  bool GetEmpty() const override { return FHandle == nullptr; }
  int GetWidth() const override { return FWidth; }
  int GetHeight() const override { return FHeight; }
  // A new size starts a white image; the old pixels are lost.
  void SetWidth(int Value) override { SetSizeInternal(Value, FHeight); }
  void SetHeight(int Value) override { SetSizeInternal(FWidth, Value); }
  void SetSize(int AWidth, int AHeight) override { SetSizeInternal(AWidth, AHeight); }

  // The platform's bitmap file format.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;

  // Palette steps: they act on displays of 8 bits per pixel or fewer only.
  // This system's displays are true colour, so in practice they never act.
  virtual void RestoreDrawPalette(TCanvas* ACanvas, HPALETTE OldPalette);
  virtual void SelectDrawPalette(TCanvas* ACanvas, HPALETTE& OldPalette);
  // Gives up the section, its context, the row table and the mask.
  virtual void ReleaseImage();
  // Builds the row table and the context once the section exists.
  virtual void SetupRows();
  virtual void NotifyChangeLinks();
  virtual void BuildPalette();
  virtual void RegisterChanges(TkfChangeLink* ChangeLink);
  virtual void UnRegisterChanges(TkfChangeLink* ChangeLink);
  virtual void Clear();
  virtual void FreeMemoryImage();
  // A white image of that size; a zero side leaves the bitmap empty.
  virtual void LoadBlank(int AWidth, int AHeight);
  virtual void LoadFromBitmap(TBitmap* Bitmap);
  // Any picture that draws itself, through a bitmap of its size.
  virtual void LoadFromJPEG(TGraphic* JPEG);
  virtual void LoadFromGraphic(TGraphic* Graphic);
  // Top-down 24-bit rows of Dimensions' size, rows padded to 4 bytes.
  virtual void LoadFromMemory(const void* ABits, int ASize, const TSize& Dimensions);
  virtual void SaveToBitmap(TBitmap* Bitmap);
  virtual void SetSizeInternal(int AWidth, int AHeight);
  // Scales the image to the new size.
  virtual void Resize(int AWidth, int AHeight);
  virtual void Sleep();
  // Bilinear scaling into Rect.
  virtual void SmoothStretchDraw(TCanvas* ACanvas, const TRect& Rect);
  virtual void StretchDraw(TCanvas* ACanvas, const TRect& Rect);
  // Repeats the image from ARect's origin over the whole of ARect.
  virtual void TileDraw(TCanvas* ACanvas, const TRect& ARect);
  // Draws at Rect's top left, leaving the canvas visible where the image has
  // the transparent colour.
  virtual void TransparentDraw(TCanvas* ACanvas, const TRect& Rect);
  virtual void Wake();

  // ---- effects (kfbitmapeffects.cpp): in place, keeping the size, with no change notification ----
  // Moves each channel toward Bitmap's by Alpha / 256. A bitmap of another
  // size raises EInvalidOperation, unless Stretch scales it first.
  virtual void AlphaBlend(TkfBitmap* Bitmap, int Alpha, bool Stretch);
  virtual void Blur(int Amount);
  virtual void Contrast(int Amount);
  virtual void Emboss();
  virtual void Flip(bool Horizontal);
  virtual void GaussianBlur(int Amount);
  virtual void Grayscale();
  virtual void Invert();
  virtual void Brightness(int Amount);
  virtual void Mask(const TkfColor& MaskColor);
  virtual void ChangeColor(const TkfColor& OldColor, const TkfColor& NewColor);
  virtual void ColorTint(int ra, int ga, int ba);
  virtual void Colorize(int ra, int ga, int ba);
  virtual void Rotate(TPoint Center, double Angle);
  virtual void Saturation(int Amount);
  virtual void Sharpen(int Amount);
  // Scatters pixels; the scatter repeats for the same image and amount.
  virtual void Sponge(int Amount);
  virtual void Wave(double XDiv, double YDiv, double RatioVal, bool Wrap);

  void Fill(TColor Color);
  // A copy of the row table; its entries point into this bitmap's pixels.
  TkfPLines CopyPixels() const;

  void* GetBits() const { return FBits; }
  TCanvas* GetCanvas() const { return FCanvas.get(); }
  HBITMAP GetHandle() const { return FHandle; }
  PkfPLines GetPixels() { return FRows.empty() ? nullptr : FRows.data(); }
  bool GetIgnoreChange() const { return FIgnoreChange; }
  void SetIgnoreChange(bool Value) { FIgnoreChange = Value; }
  // Monochrome, white where the image shows; built on first use.
  TBitmap* GetMaskBitmap();
  bool GetRespectPalette() const { return FRespectPalette; }
  void SetRespectPalette(bool Value) { FRespectPalette = Value; }
  bool GetUseHalftonePalette() const { return FUseHalftonePalette; }
  void SetUseHalftonePalette(bool Value) { FUseHalftonePalette = Value; }
  bool GetSmoothStretching() const { return FSmoothStretching; }
  void SetSmoothStretching(bool Value) { FSmoothStretching = Value; }
  bool GetSleeping() const { return FMemorySize > 0 && !FMemoryImage.empty(); }
  int GetSize() const { return FSize; }
  // clNone: the top-left pixel's colour is the transparent one.
  TColor GetTransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(TColor Value) { FTransparentColor = Value; }
  // Bytes per row, filler included.
  int GetRowInc() const { return FRowInc; }
  TPixelFormat GetPixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value) { FPixelFormat = Value; }

  // [0]: the source bitmap had a colour table (kept in Colors); [1]: it had
  // more colour depth than the display.
  std::array<bool, 2> Patch{};
  std::array<RGBQUAD, 256> Colors{};

 protected:
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  void Changed(TObject* Sender) override;
  void AssignTo(TPersistent* Dest) const override;

  // Copying into another picture: transparency is not applied.
  bool Assigning = false;
  // Tiling selects the palette once for all tiles.
  bool SkipPalette = false;

 private:
  // The colour Mask and the transparent drawing key on.
  TkfColor TransparentKey() const;
  // A section of the current size, its pixels in FBits; false when none could be made.
  bool CreateSection();
  // Saves into Bitmap at the kept depth with the kept colour table; false
  // when the depth has no table or no image could be made.
  bool SaveIndexed(TBitmap* Bitmap);

  bool FSmoothStretching = false;
  TColor FTransparentColor = clNone;
  int FWidth = 0;
  int FHeight = 0;
  int FGap = 0;
  std::unique_ptr<TBitmap> FMaskBitmap;
  int FRowInc = 0;
  int FSize = 0;
  std::uint8_t* FBits = nullptr;
  HBITMAP FHandle = nullptr;
  HDC FDC = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  std::unique_ptr<TCanvas> FCanvas;
  std::vector<std::uint8_t> FMemoryImage;
  int FMemorySize = 0;
  TSize FMemoryDim{0, 0};
  TPixelFormat FPixelFormat = pf24bit;
  HPALETTE FPalette = nullptr;
  bool FRespectPalette = false;
  bool FUseHalftonePalette = false;
  bool FIgnoreChange = false;
  std::vector<TkfChangeLink*> FChangeLinks;
  BITMAPINFO FInfo{};
  TkfPLines FRows;
};
