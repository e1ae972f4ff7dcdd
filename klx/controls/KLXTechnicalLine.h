// TKLXTechnicalLine: a windowless control that draws one line in one of
// twelve shapes (straight, diagonal, right-angled, quarter ellipse) with
// optional signs at its start and end, a drop shadow, filled signs, and a
// mode in which only the drawn shape takes mouse clicks.
#pragma once
#include <memory>

#include "klx/controls/KLXGraphicControl.h"

enum TKLXTechnicalLineTypes {
  lsStraightLeftToRight, lsStraightTopToBottom, lsTopLeftToBottomRight, lsBottomLeftToTopRight, lsTopLeftEdge,
  lsBottomLeftEdge, lsTopRightEdge, lsBottomRightEdge, lsTopLeftCurve, lsBottomLeftCurve, lsTopRightCurve,
  lsBottomRightCurve
};
enum TKLXLineEndings {
  leNothing, leOpenArrowUp, leOpenArrowDown, leOpenArrowRight, leOpenArrowLeft, leClosedArrowUp, leClosedArrowDown,
  leClosedArrowLeft, leClosedArrowRight, leDiamond, leCircle, leRectangle, leRoundRect, leParallelogramm, leComb,
  leHalfCircleLeft, leHalfCircleRight, leHalfCircleUp, leHalfCircleDown
};
enum TKLXSignPlaces { spEnd, spStart, spBoth, spNoWhere };
template <> PTypeInfo TypeInfoOf<TKLXTechnicalLineTypes>();
template <> PTypeInfo TypeInfoOf<TKLXLineEndings>();
template <> PTypeInfo TypeInfoOf<TKLXSignPlaces>();

class TKLXTechnicalLine : public TKLXGraphicControl {
  ORV_CLASS(TKLXTechnicalLine, TKLXGraphicControl)

 public:
  explicit TKLXTechnicalLine(TComponent* AOwner);
  ~TKLXTechnicalLine() override;

  bool IsBlank() override { return false; }

  TKLXTechnicalLineTypes GetLineType() const { return FTechnicalLineType; }
  // Turns arrow signs to follow the new direction when Arrowed is set.
  void SetLineType(TKLXTechnicalLineTypes Value);
  TKLXLineEndings GetLineEndingsign() const { return FLineEndingsign; }
  void SetLineEndingsign(TKLXLineEndings Value);
  TKLXLineEndings GetLineStartSign() const { return FLineStartSign; }
  void SetLineStartSign(TKLXLineEndings Value);
  TPen* GetLineSettings() const { return FLineSettings.get(); }
  void SetLineSettings(TPen* Value) { FLineSettings->Assign(Value); }
  bool GetArrowed() const { return FArrowed; }
  void SetArrowed(bool Value);
  int GetShadowDepth() const { return FShadowDepth; }
  void SetShadowDepth(int Value);
  int GetSignSize() const { return FSignSize; }
  void SetSignSize(int Value);
  TKLXSignPlaces GetSignPlaces() const { return FSignPlaces; }
  void SetSignPlaces(TKLXSignPlaces Value);
  TColor GetShadowColor() const { return FShadowColor; }
  void SetShadowColor(TColor Value);
  TColor GetFillColor() const { return FFillColor; }
  void SetFillColor(TColor Value);
  bool GetShapeOnly() const { return FShapeOnlyMouse; }
  void SetShapeOnly(bool Value) { FShapeOnlyMouse = Value; }
  bool GetShadowVisible() const { return FShadowVisible; }
  void SetShadowVisible(bool Value);
  // The region of the drawn shape in the parent's client coordinates; nil
  // before the first paint with ShapeOnly.
  HRGN GetShapeRegion() const { return drawnShape; }

 protected:
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  void DrawLine(const TRect& R);

 private:
  void DrawSign(TRect B, TKLXLineEndings V, TPen* shadowPen, int d);
  void DrawFigure(const TRect& R, TKLXLineEndings V);
  void ReleaseShape();

  TKLXTechnicalLineTypes FTechnicalLineType = lsStraightLeftToRight;
  TKLXLineEndings FLineEndingsign = leClosedArrowRight;
  TKLXLineEndings FLineStartSign = leNothing;
  std::unique_ptr<TPen> FLineSettings;
  bool FArrowed = false;
  int FShadowDepth = 6;
  int FSignSize = 40;
  TKLXSignPlaces FSignPlaces = spEnd;
  TColor FShadowColor = clBtnShadow;
  TColor FFillColor = clNone;
  bool FShapeOnlyMouse = false;
  bool FShadowVisible = false;
  HRGN drawnShape = nullptr;
};
