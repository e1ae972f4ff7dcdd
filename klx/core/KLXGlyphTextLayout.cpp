// TKLXGlyphTextLayout and the stock glyphs.
#include "klx/core/KLXGlyphTextLayout.h"

#include <cstdint>

#include "klx/core/KLXGraphInternal.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"

using klx::detail::StoreChanged;

// Implements the settings that place a text beside its glyph, and builds the stock glyph bitmaps.
// The setters pass their value through StoreChanged and call Change when it reports true, while
// Assign copies the settings together and notifies once. The stock pictures come from a character
// strip that is painted whole into the caller's bitmap and then cut down to one cell; the close
// button is drawn by the platform instead.
ORV_CLASS_IMPL_PUBLISHED_AS(TKLXGlyphTextLayout, TKLXObject, &orv::detail::ConstructKLXObject<TKLXGlyphTextLayout>) {
  // Spacing has no fixed default here, because its default belongs to the instance;
  // IsSpacingStored compares against it when form data is written.
  p.Enum("AlignText2Glyph", &TKLXGlyphTextLayout::GetAlignText2Glyph, &TKLXGlyphTextLayout::SetAlignText2Glyph,
         taRight)
      .Int("OffsetX", &TKLXGlyphTextLayout::GetOffsetX, &TKLXGlyphTextLayout::SetOffsetX, 0)
      .Int("OffsetY", &TKLXGlyphTextLayout::GetOffsetY, &TKLXGlyphTextLayout::SetOffsetY, 0)
      .Int("Spacing", &TKLXGlyphTextLayout::GetSpacing, &TKLXGlyphTextLayout::SetSpacing)
      .Stored(&TKLXGlyphTextLayout::IsSpacingStored)
      .Enum("Alignment", &TKLXGlyphTextLayout::GetAlignment, &TKLXGlyphTextLayout::SetAlignment);
}

TKLXGlyphTextLayout::TKLXGlyphTextLayout(TPersistent* AOwner) : TKLXObject(AOwner) {}

void TKLXGlyphTextLayout::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TKLXGlyphTextLayout*>(Source);
  // A null source or one of another class ends up here too, and the base class decides what to do
  // with it.
  if (source == nullptr) {
    TKLXObject::Assign(Source);
    return;
  }
  if (source == this) return;
  // The fields are written directly, not through the setters, so listeners get a single Change
  // after all five are in place. FDefaultSpacing is not copied: a target with default 2 that
  // receives spacing 4 will store it, whatever the source's default was.
  FAlignment = source->FAlignment;
  FAlignText2Glyph = source->FAlignText2Glyph;
  FOffsetX = source->FOffsetX;
  FOffsetY = source->FOffsetY;
  FSpacing = source->FSpacing;
  Change();
}

void TKLXGlyphTextLayout::SetAlignText2Glyph(TKLXTextArrange Value) {
  if (StoreChanged(FAlignText2Glyph, Value)) Change();
}

void TKLXGlyphTextLayout::SetOffset(int Index, Integer Value) {
  // Any index other than 0 selects the vertical offset.
  Integer& offset = Index == 0 ? FOffsetX : FOffsetY;
  if (StoreChanged(offset, Value)) Change();
}

void TKLXGlyphTextLayout::SetSpacing(Integer Value) {
  if (StoreChanged(FSpacing, Value)) Change();
}

void TKLXGlyphTextLayout::SetAlignment(TKLXAlignment Value) {
  if (StoreChanged(FAlignment, Value)) Change();
}

// ---- stock glyphs ----

namespace {

// The strip, one character per pixel: ellipsis, file, folder, calculator,
// calendar, search, colour and font. "." is the transparent background.
const char* const kGlyphStrip[KLXStdGlyphHeight] = {
    "..............kkkkkkk...................kkkkkkkkkk..kkkkkkkkkkkkk...kkkk................................",
    "..............kwwwwwkk..................kssssssssk..krrrrrrrrrrrk..kwwwwk......kkkkk.kkkkk.......k......",
    "..............kwwwwwkwk....kkkk.........kswwwwwwsk..krrrrrrrrrrrk.kwwwwwwk.....krrrk.klllk......kkk.....",
    "..............kwwwwwkwwk..kyyyyk........kswwwwwwsk..kkkkkkkkkkkkk.kwwwwwwk.....krrrk.klllk......kkk.....",
    "..............kwwwwwkkkkk.kyyyykkkkkkk..kssssssssk..kwwwwwwwwwwwk.kwwwwwwk.....krrrk.klllk.....kk.kk....",
    "..............kwwwwwwwwwk.kyyyyyyyyyyk..kskskskssk..kwkwkwkwkwkwk.kwwwwwwk.....kkkkk.kkkkk.....kk.kk....",
    "..............kwwwwwwwwwk.kyyyyyyyyyyk..kssssssssk..kwwwwwwwwwwwk..kwwwwk.....................kk...kk...",
    "..............kwwwwwwwwwk.kyyyyyyyyyyk..kskskskssk..kwkwkwkwkwkwk...kkkkkk.....kkkkk.kkkkk....kkkkkkk...",
    "..............kwwwwwwwwwk.kyyyyyyyyyyk..kssssssssk..kwwwwwwwwwwwk........kk....kbbbk.kyyyk...kk.....kk..",
    "..k...k...k...kwwwwwwwwwk.kyyyyyyyyyyk..kskskskssk..kwkwkwkwkwkwk.........kk...kbbbk.kyyyk...kk.....kk..",
    "..k...k...k...kwwwwwwwwwk.kyyyyyyyyyyk..kssssssssk..kwwwwwwwwwwwk..........kk..kbbbk.kyyyk..kk.......kk.",
    "..............kwwwwwwwwwk.kkkkkkkkkkkk..kskskskssk..kwkwkwkwrwkwk...........kk.kkkkk.kkkkk.kkkk.....kkkk",
    "..............kkkkkkkkkkk...............kssssssssk..kwwwwwwwwwwwk.......................................",
    "........................................kkkkkkkkkk..kkkkkkkkkkkkk.......................................",
};

TColor StripColor(char c) {
  switch (c) {
    case 'k': return clBlack;
    case 'w': return clWhite;
    case 's': return clSilver;
    case 'y': return clYellow;
    case 'r': return clRed;
    case 'l': return clLime;
    case 'b': return clBlue;
    // Every character without a case, the dot included, becomes olive, so olive serves as the
    // background and cannot be used within a picture.
    default: return clOlive;
  }
}

// The strip as a 16-colour bitmap. Its pixels are written into the rows of
// the 32-bit picture (blue in the lowest byte) at once: a canvas's pixel
// calls would each take the whole picture out and back, and every folder
// edit a form holds loads the strip as it is made.
void LoadGlyphStrip(TBitmap* Bitmap) {
  // This is 13 * 8 = 104 columns, and each string of the strip must hold at least that many
  // characters, because the loop below indexes them without looking for the end.
  const int width = KLXStdGlyphWidth * KLXStdGlyphCount;
  // The format is set before any row is fetched, since the loop writes each pixel as one 32-bit
  // value.
  Bitmap->SetPixelFormat(pf32bit);
  Bitmap->SetSize(width, KLXStdGlyphHeight);
  for (int y = 0; y < KLXStdGlyphHeight; ++y) {
    auto* row = static_cast<std::uint32_t*>(Bitmap->GetScanLine(y));
    for (int x = 0; x < width; ++x) {
      const auto rgb = static_cast<std::uint32_t>(ColorToRGB(StripColor(kGlyphStrip[y][x])));
      // ColorToRGB gives red in the lowest byte, while the row wants blue there, so the outer two
      // bytes change places and green stays. Red 0x0000FF becomes 0xFF0000, and yellow 0x00FFFF
      // becomes 0xFFFF00.
      row[x] = (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
    }
  }
  // The reduction comes last, because rows of a 4-bit picture pack two pixels to a byte and could
  // not take the writes above.
  Bitmap->SetPixelFormat(pf4bit);
}

}  // namespace

void KLXLoadStdGlyph(TBitmap* Bitmap, BYTE Index) {
  if (Bitmap == nullptr) return;
  LoadGlyphStrip(Bitmap);
  // Cell 1 already stands at the left edge. Any other cell is copied there within the same bitmap:
  // index 3 moves columns 26 to 38 onto 0 to 12. Source and target cannot overlap, as cell 2
  // starts at column 13.
  if (Index != 1) {
    const TRect cell{(Index - 1) * KLXStdGlyphWidth, 0, Index * KLXStdGlyphWidth, KLXStdGlyphHeight};
    Bitmap->GetCanvas()->CopyRect(TRect{0, 0, KLXStdGlyphWidth, KLXStdGlyphHeight}, Bitmap->GetCanvas(), cell);
  }
  // Cutting the width drops the other cells, so it must follow the copy. The height is already
  // that of one cell.
  Bitmap->SetWidth(KLXStdGlyphWidth);
}

void KLXCreateCloseGlyph(TBitmap* Bitmap) {
  constexpr int kWidth = 14, kHeight = 13;
  Bitmap->SetSize(kWidth, kHeight);
  // The frame is one pixel larger than the bitmap on each side, running from -1 to 15 across and
  // -1 to 14 down, so the outermost pixels of the control fall outside and are clipped away.
  RECT r{-1, -1, kWidth + 1, kHeight + 1};
  DrawFrameControl(Bitmap->GetCanvas()->GetHandle(), &r, DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_FLAT);
  Bitmap->SetTransparent(true);
}
