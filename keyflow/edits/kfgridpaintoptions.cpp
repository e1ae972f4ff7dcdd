/*
 * Turns the grid's background settings into ready-made bitmaps, so that painting can copy from
 * them instead of blending on the fly. The setters for colours, options, picture and draw style
 * build nothing: they raise InitBlendBitmapsFlag and invalidate the grid. InitBlendBitmaps later
 * does the work in a fixed order: the background is drawn into the shared paint bitmap, then the
 * untinted copy and the tinted ones are taken from it. An image whose conditions do not hold is
 * released, so a null pointer means there is nothing to blend for that area.
 */
#include "keyflow/edits/kfgridpaintoptions.h"

#include <algorithm>

#include "keyflow/edits/kfbitmap.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Grids.h"

ORV_ENUM_TYPEINFO(TkfBackgroundOption, u"coFillDataCells", u"coBlendFixedRow", u"coBlendFixedColumn",
                  u"coBlendActiveRecord", u"coBlendAlternatingRow")
ORV_SET_TYPEINFO(TkfBackgroundOptions, TkfBackgroundOption)
ORV_ENUM_TYPEINFO(TkfBackgroundDrawStyle, u"bdsTile", u"bdsStretch", u"bdsTopLeft", u"bdsCenter")
ORV_ENUM_TYPEINFO(TkfAlternatingRowRegion, u"arrFixedColumns", u"arrDataColumns", u"arrActiveDataColumn")
ORV_SET_TYPEINFO(TkfAlternatingRowRegions, TkfAlternatingRowRegion)

ORV_CLASS_IMPL_PUBLISHED(TkfGridPaintOptions, TPersistent) {
  // The defaults given here equal the initialisers of the fields in the class, and the two have to
  // be changed together.
  p.Int("AlternatingRowColor", &TkfGridPaintOptions::GetAlternatingRowColor,
        &TkfGridPaintOptions::SetAlternatingRowColor, clNone, TypeInfoColor())
      .Int("ActiveRecordColor", &TkfGridPaintOptions::GetActiveRecordColor,
           &TkfGridPaintOptions::SetActiveRecordColor, clNone, TypeInfoColor())
      .Set("BackgroundOptions", &TkfGridPaintOptions::GetBackgroundOptions,
           &TkfGridPaintOptions::SetBackgroundOptions, TkfBackgroundOptions{})
      .Object("BackgroundBitmap", &TkfGridPaintOptions::GetBackgroundBitmap,
              &TkfGridPaintOptions::SetBackgroundBitmap)
      .Enum("BackgroundDrawStyle", &TkfGridPaintOptions::GetBackgroundDrawStyle,
            &TkfGridPaintOptions::SetBackgroundDrawStyle, bdsTile)
      .Set("AlternatingRowRegions", &TkfGridPaintOptions::GetAlternatingRowRegions,
           &TkfGridPaintOptions::SetAlternatingRowRegions, kfAllAlternatingRowRegions)
      .Bool("FastRecordScrolling", &TkfGridPaintOptions::GetFastRecordScrolling,
            &TkfGridPaintOptions::SetFastRecordScrolling, true);
}

namespace {

// The colour depth of the display.
int ScreenColorBits() {
  // A memory device context made from null is compatible with the screen, so its capabilities are
  // those of the display. Depth is bits per pixel times planes, such as 32 * 1 = 32.
  HDC dc = CreateCompatibleDC(nullptr);
  const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  DeleteDC(dc);
  return bits;
}

// Makes Blend (once) a copy of the top-left Width x Height of the paint
// bitmap, tinted toward Color when Tint is set.
void BuildBlend(std::unique_ptr<TkfBitmap>& Blend, TBitmap* Paint, int Width, int Height, bool Tint, TColor Color) {
  if (!Blend) Blend = std::make_unique<TkfBitmap>();
  Blend->SetSizeInternal(Width, Height);
  // A zero width or height, as from a fixed row of no height, leaves nothing to copy or tint; the
  // empty bitmap object remains.
  if (Blend->GetEmpty()) return;
  // The copy is clipped to the paint bitmap's own size, so a larger Blend never reads past its
  // source.
  BitBlt(Blend->GetCanvas()->GetHandle(), 0, 0, std::min(Width, Paint->GetWidth()),
         std::min(Height, Paint->GetHeight()), Paint->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
  if (!Tint) return;
  // ColorToRGB resolves system colours to real ones. Red is in the lowest byte, so 0x00FF8000
  // gives red 0, green 128 and blue 255.
  const auto rgb = static_cast<std::uint32_t>(ColorToRGB(Color));
  Blend->Colorize(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>((rgb >> 16) & 0xFF));
}

}  // namespace

// An Owner that is not a TCustomGrid leaves Grid null: the setters then still store their values,
// but nothing is repainted or built.
TkfGridPaintOptions::TkfGridPaintOptions(TComponent* Owner, TBitmap* APaintBitmap)
    : Grid(dynamic_cast<TCustomGrid*>(Owner)),
      FPaintBitmap(APaintBitmap),
      FBackgroundBitmap(std::make_unique<TPicture>()) {
  FBackgroundBitmap->OnChange = [this](TObject* Sender) { PictureChanged(Sender); };
}

TkfGridPaintOptions::~TkfGridPaintOptions() = default;

// Only marks the images as stale, so several settings changed in a row cost one build at the next
// InitBlendBitmaps.
void TkfGridPaintOptions::Rebuild() {
  InitBlendBitmapsFlag = true;
  if (Grid) Grid->Invalidate();
}

void TkfGridPaintOptions::SetAlternatingRowColor(TColor Value) {
  if (Value == FAlternatingRowColor) return;
  FAlternatingRowColor = Value;
  Rebuild();
}

void TkfGridPaintOptions::SetActiveRecordColor(TColor Value) {
  if (Value == FActiveRecordColor) return;
  FActiveRecordColor = Value;
  Rebuild();
}

void TkfGridPaintOptions::SetBackgroundOptions(TkfBackgroundOptions Value) {
  if (Value == FBackgroundOptions) return;
  FBackgroundOptions = Value;
  if (Grid) Rebuild();
}

// Assign copies the picture's content, so the caller keeps its own object. There is no test for an
// equal value: each assignment asks for a rebuild.
void TkfGridPaintOptions::SetBackgroundBitmap(TPicture* Value) {
  FBackgroundBitmap->Assign(Value);
  if (Grid) Rebuild();
}

void TkfGridPaintOptions::SetBackgroundDrawStyle(TkfBackgroundDrawStyle Value) {
  if (Value == FBackgroundDrawStyle) return;
  FBackgroundDrawStyle = Value;
  Rebuild();
}

void TkfGridPaintOptions::SetAlternatingRowRegions(TkfAlternatingRowRegions Value) {
  if (Value == FAlternatingRowRegions) return;
  FAlternatingRowRegions = Value;
  if (Grid) Grid->Invalidate();
}

TCanvas* TkfGridPaintOptions::GetCanvas() const { return FPaintBitmap ? FPaintBitmap->GetCanvas() : nullptr; }

bool TkfGridPaintOptions::HaveBackgroundForDataCells() const {
  return OrigBitmap && FBackgroundOptions.Contains(coFillDataCells);
}

// Needs a paint bitmap and a picture wider than zero, both checked by InitBlendBitmaps; the tiling
// divides by that width.
void TkfGridPaintOptions::DrawBackground(int Width, int Height) {
  TCanvas* canvas = FPaintBitmap->GetCanvas();
  TGraphic* graphic = FBackgroundBitmap->GetGraphic();
  const int w = FBackgroundBitmap->GetWidth(), h = FBackgroundBitmap->GetHeight();
  switch (FBackgroundDrawStyle) {
    case bdsTile:
      if (h <= 0) break;
      // The bounds are inclusive so that a partial tile covers the remainder: for Width 100 and w
      // 40, i runs from 0 to 2 and tiles start at 0, 40 and 80.
      for (int i = 0; i <= Width / w; ++i)
        for (int j = 0; j <= Height / h; ++j) canvas->Draw(w * i, h * j, graphic);
      break;
    case bdsStretch: canvas->StretchDraw(TRect{0, 0, Width, Height}, graphic); break;
    case bdsTopLeft: canvas->Draw(0, 0, graphic); break;
    // A picture larger than the grid gets a negative offset and is cropped on both sides: (100 -
    // 140) / 2 = -20.
    case bdsCenter: canvas->Draw((Width - w) / 2, (Height - h) / 2, graphic); break;
  }
}

void TkfGridPaintOptions::InitBlendBitmaps(bool ForceInit) {
  if (!ForceInit && !InitBlendBitmapsFlag) return;
  InitBlendBitmapsFlag = false;
  if (!Grid || !FPaintBitmap) return;
  const int width = Grid->GetWidth(), height = Grid->GetHeight();
  FPaintBitmap->SetSize(width, height);
  TCanvas* canvas = FPaintBitmap->GetCanvas();
  // White shows wherever the picture does not reach, as around a small centred one, and the copies
  // taken below include it.
  canvas->GetBrush()->SetColor(clWhite);
  canvas->FillRect(TRect{0, 0, width, height});

  const bool picture = FBackgroundBitmap->GetWidth() > 0;
  if (picture) DrawBackground(width, height);
  // At 256 colours or fewer the work ends with the background drawn; no copies are made for
  // blending.
  if (ScreenColorBits() <= 8) return;

  if (picture) {
    if (!OrigBitmap) OrigBitmap = std::make_unique<TBitmap>();
    // Taken after DrawBackground, so it holds the picture as laid out for the grid's current size,
    // not the picture itself.
    OrigBitmap->Assign(FPaintBitmap);
  } else {
    OrigBitmap.reset();
  }

  if (picture && FActiveRecordColor != clNone && FBackgroundOptions.Contains(coBlendActiveRecord))
    BuildBlend(ActiveRecordBitmap, FPaintBitmap, width, height, true, FActiveRecordColor);
  else
    ActiveRecordBitmap.reset();

  if (picture && FAlternatingRowColor != clNone && !FAlternatingRowRegions.Empty() &&
      FBackgroundOptions.Contains(coBlendAlternatingRow))
    BuildBlend(AlternatingColorBitmap, FPaintBitmap, width, height, true, FAlternatingRowColor);
  else
    AlternatingColorBitmap.reset();

  // Only as tall as row 0. Row1Color is a plain field read at this moment: changing it does not
  // raise the flag, so a new tint shows only after a forced or flagged build.
  if (picture && FBackgroundOptions.Contains(coBlendFixedRow))
    BuildBlend(Row1Bitmap, FPaintBitmap, width, Grid->GetRowHeights(0), true, Row1Color);
  else
    Row1Bitmap.reset();

  // Built at full grid size. With a FixedColor of clNone the column still gets its bitmap, but as
  // an untinted copy of the background.
  if (picture && FBackgroundOptions.Contains(coBlendFixedColumn))
    BuildBlend(Column1Bitmap, FPaintBitmap, width, height, Grid->GetFixedColor() != clNone,
               Column1Color);
  else
    Column1Bitmap.reset();
}
