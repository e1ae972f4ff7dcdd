// TKLXFillObject: a control's face fill. It adds to the fill source a brush,
// the placement of an untiled bitmap, options and an alpha level, and fills a
// rectangle of a canvas.
#pragma once
#include "klx/core/KLXShapeFill.h"
#include "platform/classes/SetOf.h"

enum TKLXFillOption { foFillInner, foQuickDraw, foGrUseBitmap };
using TKLXFillOptions = SetOf<TKLXFillOption>;
template <> PTypeInfo TypeInfoOf<TKLXFillOption>();
template <> PTypeInfo TypeInfoOf<TKLXFillOptions>();

class TKLXFillObject : public TKLXShapeFill {
  ORV_CLASS(TKLXFillObject, TKLXShapeFill)

 public:
  explicit TKLXFillObject(TPersistent* owner);
  ~TKLXFillObject() override;

  void Assign(const TPersistent* source) override;

  TKLXAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TKLXAlignment value);
  Integer GetOffsetX() const { return FOffsetX; }
  void SetOffsetX(Integer value);
  Integer GetOffsetY() const { return FOffsetY; }
  void SetOffsetY(Integer value);
  TBrush* GetBrush() const { return FBrush.get(); }
  void SetBrush(TBrush* value) { FBrush->Assign(value); }
  TKLXFillOptions GetOptions() const { return FOptions; }
  void SetOptions(TKLXFillOptions value);
  BYTE GetAlphaLevel() const { return FAlphaLevel; }
  // Stored without a change notification.
  void SetAlphaLevel(BYTE value) { FAlphaLevel = value; }
  // Whether what lies behind the fill shows through it.
  bool GetTransparent() const;

  // Fills aRect by the style; orgC is the colour behind the fill. True when
  // the style filled something.
  bool FillCanvas(TCanvas* aCanvas, const TRect& aRect, TColor orgC);
  // FillCanvas clipped to aRect (moved by the packed position pos), inside
  // the canvas's own clip.
  bool ClipFill(TCanvas* aCanvas, const TRect& aRect, TColor orgC, Integer pos);

 private:
  // Notifies a change when the placement settings show.
  void PlacementChanged();
  bool FillBitmap(TCanvas* target, const TRect& rect, TColor orgC);
  void FillInner(TCanvas* target, const TRect& rect, TColor orgC);

  TKLXAlignment FAlignment = agTopLeft;
  Integer FOffsetX = 0;
  Integer FOffsetY = 0;
  std::unique_ptr<TBrush> FBrush;
  TKLXFillOptions FOptions{foFillInner, foGrUseBitmap};
  BYTE FAlphaLevel = 255;
};
