// Buttons with glyphs: TSpeedButton (a windowless tool button that can stay
// down, alone or in a group) and TBitBtn (a push button with a kind that
// brings caption, result and picture).
#pragma once
#include <memory>

#include "platform/vcl/StdCtrls.h"

class TBitmap;

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };
enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };
using TNumGlyphs = int;

template <> PTypeInfo TypeInfoOf<TButtonLayout>();
template <> PTypeInfo TypeInfoOf<TBitBtnKind>();

namespace orv::detail {
// Places a glyph of GlyphSize and a caption of TextSize in Client: Margin is the
// distance of the pair from the edge on the glyph's side (-1 centres the pair),
// Spacing the gap between them (-1 centres the caption in the space left).
void LayoutGlyphAndCaption(const TRect& Client, const TSize& GlyphSize, const TSize& TextSize, TButtonLayout Layout,
                           int Margin, int Spacing, TPoint& GlyphPos, TRect& TextRect);
// Draws image Index of a glyph strip of NumGlyphs images; the bottom-left pixel's colour is transparent.
void DrawGlyph(TCanvas* Canvas, TBitmap* Glyph, int NumGlyphs, int Index, const TPoint& Pos);
}  // namespace orv::detail

class TSpeedButton : public TGraphicControl {
  ORV_CLASS(TSpeedButton, TGraphicControl)

 public:
  explicit TSpeedButton(TComponent* AOwner);
  ~TSpeedButton() override;

  int GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  bool GetDown() const { return FDown; }
  void SetDown(bool Value);
  bool GetAllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool Value);
  TBitmap* GetGlyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value);
  TNumGlyphs GetNumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(TNumGlyphs Value);
  TButtonLayout GetLayout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  int GetMargin() const { return FMargin; }
  void SetMargin(int Value);
  int GetSpacing() const { return FSpacing; }
  void SetSpacing(int Value);
  TButtonState GetState() const { return FState; }
  void Click() override;

 protected:
  void Dispatch(TMessage& M) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  void UpdateExclusive();
  void CMButtonPressed(TMessage& M);

  int FGroupIndex = 0;
  bool FDown = false;
  bool FAllowAllUp = false;
  bool FFlat = false;
  bool FMouseInControl = false;
  bool FDragging = false;
  std::unique_ptr<TBitmap> FGlyph;
  TNumGlyphs FNumGlyphs = 1;
  TButtonLayout FLayout = blGlyphLeft;
  int FMargin = -1;
  int FSpacing = 4;
  TButtonState FState = bsUp;
};

class TBitBtn : public TButton {
  ORV_CLASS(TBitBtn, TButton)

 public:
  explicit TBitBtn(TComponent* AOwner);
  ~TBitBtn() override;

  TBitBtnKind GetKind() const { return FKind; }
  void SetKind(TBitBtnKind Value);
  TBitmap* GetGlyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value);
  TNumGlyphs GetNumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(TNumGlyphs Value);
  TButtonLayout GetLayout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  int GetMargin() const { return FMargin; }
  void SetMargin(int Value);
  int GetSpacing() const { return FSpacing; }
  void SetSpacing(int Value);
  void Click() override;

 protected:
  void DrawFace(TCanvas* Canvas, const TRect& Face, bool Pressed) override;

 private:
  TBitBtnKind FKind = bkCustom;
  std::unique_ptr<TBitmap> FGlyph;
  TNumGlyphs FNumGlyphs = 1;
  TButtonLayout FLayout = blGlyphLeft;
  int FMargin = -1;
  int FSpacing = 4;
};
