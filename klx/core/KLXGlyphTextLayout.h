// TKLXGlyphTextLayout: where the text stands beside a glyph, how far apart they
// are, where the pair sits in its area and by how much it is shifted; and the
// two stock glyph bitmaps.
#pragma once
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXObject.h"

class TKLXGlyphTextLayout : public TKLXObject {
  ORV_CLASS(TKLXGlyphTextLayout, TKLXObject)

 public:
  explicit TKLXGlyphTextLayout(TPersistent* AOwner);

  void Assign(const TPersistent* Source) override;

  TKLXTextArrange GetAlignText2Glyph() const { return FAlignText2Glyph; }
  void SetAlignText2Glyph(TKLXTextArrange Value);
  Integer GetOffsetX() const { return FOffsetX; }
  void SetOffsetX(Integer Value) { SetOffset(0, Value); }
  Integer GetOffsetY() const { return FOffsetY; }
  void SetOffsetY(Integer Value) { SetOffset(1, Value); }
  // Index 0 OffsetX, 1 OffsetY.
  void SetOffset(int Index, Integer Value);
  Integer GetSpacing() const { return FSpacing; }
  void SetSpacing(Integer Value);
  // The spacing the owning control starts with: form data stores Spacing
  // only when it differs from it.
  void SetDefaultSpacing(Integer Value) {
    FDefaultSpacing = Value;
    SetSpacing(Value);
  }
  bool IsSpacingStored() const { return FSpacing != FDefaultSpacing; }
  TKLXAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TKLXAlignment Value);

 protected:
  TKLXTextArrange FAlignText2Glyph = taRight;
  Integer FOffsetX = 0;
  Integer FOffsetY = 0;
  Integer FSpacing = 2;
  Integer FDefaultSpacing = 2;
  TKLXAlignment FAlignment = agTopLeft;
};

// The stock glyph strip: eight cells of 13 x 14 pixels, cell n the picture of
// the glyph kind with ordinal n.
inline constexpr int KLXStdGlyphWidth = 13;
inline constexpr int KLXStdGlyphHeight = 14;
inline constexpr int KLXStdGlyphCount = 8;
// Leaves cell Index (1..8) of the strip in Bitmap; nothing for a nil bitmap.
void KLXLoadStdGlyph(TBitmap* Bitmap, BYTE Index);
// A 14 x 13 flat close button, transparent.
void KLXCreateCloseGlyph(TBitmap* Bitmap);
