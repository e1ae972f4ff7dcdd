// Appearance objects of the KLX controls: the frame (TKLXBevel), a fill or
// image blended over a bitmap (TKLXAlphaObject) and the chain of bitmap
// effects applied to a control's background (TKLXBitmapEffectObject).
#pragma once
#include <cstdint>
#include <memory>

#include "klx/core/KLXGraph.h"
#include "klx/core/KLXObject.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"

class TKLXFillObject;
class TFiler;

template <> PTypeInfo TypeInfoOf<TKLXBevelStyle>();
template <> PTypeInfo TypeInfoOf<TKLXBevelMode>();
template <> PTypeInfo TypeInfoOf<TKLXBorderStyle>();
template <> PTypeInfo TypeInfoOf<TKLXEdgeStyle>();
template <> PTypeInfo TypeInfoOf<TKLXFrameSide>();
template <> PTypeInfo TypeInfoOf<TKLXFrameSides>();

using TKLXBrightness = std::int16_t;  // -255..255

class TKLXBevel : public TKLXObject {
  ORV_CLASS(TKLXBevel, TKLXObject)

 public:
  explicit TKLXBevel(TPersistent* AOwner);

  void Assign(const TPersistent* Source) override;
  // Recomputes the extents, then reports.
  void Change() override;
  String GetSetStr() const override;

  // ControlRect without the frame.
  TRect ClientRect(const TRect& ControlRect) const;
  // Paints the frame into aRect; the answer is the rectangle inside it.
  virtual TRect PaintBevel(TCanvas* aCanvas, const TRect& aRect, bool Transparent);

  TKLXBevelStyle GetStyleInner() const { return FBevelStyleInner; }
  void SetStyleInner(TKLXBevelStyle Value);
  TKLXBevelStyle GetStyleOuter() const { return FBevelStyleOuter; }
  void SetStyleOuter(TKLXBevelStyle Value);
  TKLXBevelWidth GetWidthInner() const { return FBevelWidthInner; }
  void SetWidthInner(TKLXBevelWidth Value);
  TKLXBevelWidth GetWidthOuter() const { return FBevelWidthOuter; }
  void SetWidthOuter(TKLXBevelWidth Value);
  TColor GetBorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor Value) { SetColor(0, Value); }
  TColor GetLightColor() const { return FLightColor; }
  void SetLightColor(TColor Value) { SetColor(1, Value); }
  TColor GetShadowColor() const { return FShadowColor; }
  void SetShadowColor(TColor Value) { SetColor(2, Value); }
  TKLXBorderWidth GetBorderInnerWidth() const { return FBorderSpace; }
  void SetBorderInnerWidth(TKLXBorderWidth Value);
  TKLXBorderWidth GetBorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(TKLXBorderWidth Value);
  TKLXFrameSides GetBorderSides() const { return FBorderSides; }
  void SetBorderSides(TKLXFrameSides Value);
  TKLXEdgeStyle GetEdgeStyle() const { return FEdgeStyle; }
  void SetEdgeStyle(TKLXEdgeStyle Value);
  TKLXBevelMode GetMode() const { return FMode; }
  void SetMode(TKLXBevelMode Value);
  // The mode the owning control starts its bevel in: form data stores Mode
  // only when it differs from it.
  void SetDefaultMode(TKLXBevelMode Value) {
    FDefaultMode = Value;
    SetMode(Value);
  }
  bool IsModeStored() const { return FMode != FDefaultMode; }
  TKLXBorderStyle GetStandardStyle() const { return FStyle; }
  // Reported only in standard mode.
  void SetStandardStyle(TKLXBorderStyle Value);
  bool GetSupportWindowsMode() const { return FSupport; }
  void SetSupportWindowsMode(bool Value);
  int GetBevelExtend() const { return FExt; }
  int GetBevelExtendRight() const { return FExtr; }
  // True while the change of a Mode write is reported.
  bool GetModeChanging() const { return FModeChanging; }

 private:
  void SetColor(int Index, TColor Value);
  int Extent() const;
  bool IsShadow() const { return FMode == bmCustom && FBevelStyleOuter == TKLXBevelStyle::bvShadow; }
  // N one-pixel frames in BorderColor unless Transparent; R shrinks by N.
  void DrawBand(TCanvas* aCanvas, TRect& R, int N, bool Transparent) const;
  void PaintEdge(TCanvas* aCanvas, TRect& R, bool Transparent) const;

  TKLXBevelStyle FBevelStyleInner = TKLXBevelStyle::bvNone;
  TKLXBevelStyle FBevelStyleOuter = TKLXBevelStyle::bvNone;
  TKLXBevelWidth FBevelWidthInner = 1;
  TKLXBevelWidth FBevelWidthOuter = 1;
  TColor FBorderColor = clBtnFace;
  TKLXBorderWidth FBorderSpace = 0;
  TKLXBorderWidth FBorderWidth = 0;
  TKLXFrameSides FBorderSides{fsBottom, fsLeft, fsRight, fsTop};
  TKLXEdgeStyle FEdgeStyle = etEtched;
  int FExt = 0;
  int FExtr = 0;
  TColor FLightColor = clBtnHighlight;
  TKLXBevelMode FMode = bmCustom;
  TKLXBevelMode FDefaultMode = bmCustom;
  TColor FShadowColor = clBtnShadow;
  TKLXBorderStyle FStyle = lsSingleLowered;
  bool FSupport = false;
  bool FModeChanging = false;
};

class TKLXAlphaObject : public TKLXObject {
  ORV_CLASS(TKLXAlphaObject, TKLXObject)

 public:
  explicit TKLXAlphaObject(TPersistent* AOwner);
  ~TKLXAlphaObject() override;

  // Copies the settings and the image-list reference; the copy is linked to
  // and watches that list like one set through SetImageList.
  void Assign(const TPersistent* Source) override;
  String GetSetStr() const override;

  bool Enabled() const;
  HPALETTE GetPalette() const;
  // Blends the fill over the whole of Target with Strength.
  void AlphaBlend(TBitmap* Target);
  // ControlsRect of OriginalBack, blended, and its Src area drawn on Target
  // at DestinationRect.
  void ControlBlend(TBitmap* OriginalBack, const TRect& ControlsRect, const TRect& DestinationRect, TCanvas* Target,
                    const TRect& Src);
  void UpdateFillBitmap();

  TCustomImageList* GetImageList() const { return FImageList; }
  void SetImageList(TCustomImageList* Value);
  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value) { SetIndex(0, Value); }
  int GetListIndex() const { return FListIndex; }
  void SetListIndex(int Value) { SetIndex(1, Value); }
  double GetStrength() const { return FStrength; }
  void SetStrength(double Value);
  TKLXFillObject* GetFillObject() const { return FFillObject.get(); }
  void SetFillObject(TKLXFillObject* Value);

  void DefineProperties(TFiler* Filer) override;

 private:
  class TWatcher;
  void SetIndex(int Index, int Value);
  bool IsImageEmpty() const;
  // Links to and watches Value, leaving the old list.
  void LinkImageList(TCustomImageList* Value);
  void ImageListGone();

  TCustomImageList* FImageList = nullptr;
  double FStrength = 0.6;
  int FImageIndex = 0;
  int FListIndex = 0;
  std::unique_ptr<TKLXFillObject> FFillObject;
  std::unique_ptr<TChangeLink> FChangeLink;
  std::unique_ptr<TWatcher> FWatcher;
};

class TKLXBitmapEffectObject : public TKLXObject {
  ORV_CLASS(TKLXBitmapEffectObject, TKLXObject)

 public:
  explicit TKLXBitmapEffectObject(TPersistent* AOwner);
  ~TKLXBitmapEffectObject() override;

  void Assign(const TPersistent* Source) override;
  // Clears BufferValid, then reports.
  void Change() override;
  String GetSetStr() const override;
  bool Enabled() const;
  // The buffer is processed again at the next drawing.
  void DestroyBuffer() { FBufferValid = false; }

  void Draw(TBitmap* target);
  void DrawCopy(TBitmap* source, TBitmap* target);
  void DrawCopyFromRect(TBitmap* source, const TRect& sourceRect, TBitmap* target);
  void DrawCopyRect(TBitmap* source, const TRect& sourceRect, TBitmap* target, const TPoint& targetPt);
  void DrawCutRect(TBitmap* source, const TRect& sourceRect, TBitmap* target, const TRect& targetRect);
  void DrawCutRect2(TBitmap* source, const TRect& sourceRect, TBitmap* target, const TRect& targetRect);

  TKLXAlphaObject* GetAlphaBlend() const { return FAlphaObject.get(); }
  void SetAlphaBlend(TKLXAlphaObject* Value) { FAlphaObject->Assign(Value); }
  bool GetBufferValid() const { return FBufferValid; }
  TBitmap* GetBufferBitmap() const { return FBitmap.get(); }
  bool GetFlag(int Index) const;
  void SetFlag(int Index, bool Value);
  bool GetFlipVertical() const { return FFlipVert; }
  void SetFlipVertical(bool Value) { SetFlag(0, Value); }
  bool GetFlipHorizontal() const { return FFlipHoriz; }
  void SetFlipHorizontal(bool Value) { SetFlag(1, Value); }
  bool GetGrayScale() const { return FGrayScale; }
  void SetGrayScale(bool Value) { SetFlag(2, Value); }
  bool GetInvert() const { return FInvert; }
  void SetInvert(bool Value) { SetFlag(3, Value); }
  bool GetBuffered() const { return FBuffered; }
  void SetBuffered(bool Value) { SetFlag(4, Value); }
  bool GetMonochrome() const { return FMonochrome; }
  void SetMonochrome(bool Value) { SetFlag(5, Value); }
  TKLXBrightness GetBrightness() const { return FBrightness; }
  void SetBrightness(TKLXBrightness Value);

 private:
  // Step 1 of every drawing: the buffer when it holds the result.
  bool DrawBuffer(TBitmap* target);
  void FillBuffer(TBitmap* target);

  std::unique_ptr<TKLXAlphaObject> FAlphaObject;
  bool FBufferValid = false;
  bool FInvert = false;
  bool FBuffered = false;
  bool FGrayScale = false;
  bool FFlipVert = false;
  bool FMonochrome = false;
  bool FFlipHoriz = false;
  std::unique_ptr<TBitmap> FBitmap;
  TKLXBrightness FBrightness = 0;
};
