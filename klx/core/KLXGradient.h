// Gradients: the settings object TKLXGradient, which turns two colours (or a
// list of colours) into colour bands, and the routines that build the bands,
// their palette, and paint them into a rectangle in one of ten shapes.
#pragma once
#include <cstdint>

#include "klx/core/KLXGraph.h"
#include "klx/core/KLXObject.h"
#include "platform/rtl/WinDef.h"
#include "platform/vcl/Graphics.h"

class TList;

template <> PTypeInfo TypeInfoOf<TKLXGradientStyle>();

// Colours kept in a TList.
inline TColor KLXListColor(const TList* list, Integer index);
void KLXAddListColor(TList* list, TColor color);

// Empties Dest and copies Source's items into it; nothing when either is nil.
void KLXCopyList(const TList* source, TList* dest);
// Appends the steps from Color1 to Color2 to List: Count colours with Clear
// (List emptied first), else Count - 1 colours without repeating Color1.
void KLXBuildGradientColors(TColor color1, TColor color2, WORD count, TList* list, bool clear);
// A logical palette with one entry per colour of List; 0 for nil or an empty
// list. The caller owns it.
HPALETTE KLXCreateGradientPalette(const TList* list);
// Paints the bands of Colors into Rect by Style. Of the image drawing flags it
// reads KLXDrawClip, KLXDrawOffscreen and KLXDrawRealizePalette. The shapes
// are clipped to Rect; with KLXDrawClip also to Rect moved by (low word, high
// word) of Pos.
void KLXFillGradient(TCanvas* canvas, const TRect& rect, TKLXGradientStyle style, const TList* colors,
                     HPALETTE palette, WORD flags, Integer pos);

class TKLXGradient : public TKLXObject {
  ORV_CLASS(TKLXGradient, TKLXObject)

 public:
  explicit TKLXGradient(TPersistent* owner);
  ~TKLXGradient() override;

  void Assign(const TPersistent* source) override;
  void DefineProperties(TFiler* filer) override;
  void Change() override;
  String GetSetStr() const override;

  // Rebuilds ColorList and, with PaletteRealize, Palette.
  void InitPalette();
  // Deletes the palette and empties ColorList.
  void ClearPalette();
  void PaintGradient(TCanvas* canvas, const TRect& rect);
  // With PaletteRealize, selects and realizes Palette in the canvas.
  void SetRealPalette(TCanvas* canvas);

  TColor GetColor() const { return FColor; }
  void SetColor(TColor value);
  TKLXColorCount GetColorCount() const { return FColorCount; }
  void SetColorCount(TKLXColorCount value);
  TColor GetEndColor() const { return FEndColor; }
  void SetEndColor(TColor value);
  bool GetPaletteRealize() const { return FPaletteRealize; }
  void SetPaletteRealize(bool value);
  TKLXGradientStyle GetStyle() const { return FStyle; }
  void SetStyle(TKLXGradientStyle value);
  bool GetTwoColors() const { return FTwoColors; }
  void SetTwoColors(bool value);

  HPALETTE GetPalette() const { return FPalette; }
  // The computed bands, first band first.
  TList* GetColorList() const { return FColorList; }
  // The colour list of colour-list mode; the setter copies and announces nothing.
  TList* GetColors() const { return FColors; }
  void SetColors(const TList* value);

 private:
  void ReadColors(TReader* reader);
  void WriteColors(TWriter* writer);

  TKLXColorCount FColorCount = 16;
  TColor FColor = clBlue;
  TList* FColorList = nullptr;
  TColor FEndColor = clBlack;
  bool FPaletteRealize = false;
  HPALETTE FPalette = nullptr;
  TKLXGradientStyle FStyle = gstVertical;
  TList* FColors = nullptr;
  bool FTwoColors = true;
};

inline TColor KLXListColor(const TList* list, Integer index) {
  return static_cast<TColor>(reinterpret_cast<std::intptr_t>(list->Get(index)));
}
