// TKLXCustomGroupBox: a container with a frame and a caption on any of the
// four sides; on the left and right sides the caption is turned by 90 and
// 270 degrees. Children are kept out of the caption's band.
#pragma once
#include <memory>

#include "klx/controls/KLXParentPanel.h"

class TKLX3DCaption;
class TKLXFxCaption;

enum TKLXGroupCaptionAlign {
  gcaTopLeft, gcaTopCenter, gcaTopRight,
  gcaLeftBottom, gcaLeftCenter, gcaLeftTop,
  gcaBottomLeft, gcaBottomCenter, gcaBottomRight,
  gcaRightTop, gcaRightCenter, gcaRightBottom
};
template <> PTypeInfo TypeInfoOf<TKLXGroupCaptionAlign>();

class TKLXCustomGroupBox : public TKLXCustomParentPanel {
  ORV_CLASS(TKLXCustomGroupBox, TKLXCustomParentPanel)

 public:
  explicit TKLXCustomGroupBox(TComponent* AOwner);
  ~TKLXCustomGroupBox() override;

  void ObjectChange(TObject* Sender) override;
  int GetCaptionHeight() const { return FCaptionHeight; }
  // The caption working copy with the rotation of the caption's side.
  TKLXFxCaption* GetCaptionFx() const { return FFontFX.get(); }

  TKLXGroupCaptionAlign GetAlignment() const { return FAlignCaption; }
  void SetAlignment(TKLXGroupCaptionAlign Value);
  int GetCaptionOffset() const { return FCaptionOffSet; }
  void SetCaptionOffset(int Value);
  bool GetShowAccelChar() const { return FAccelChar; }
  void SetShowAccelChar(bool Value);
  TFont* GetCaptionFont() const { return FCaptionFont.get(); }
  void SetCaptionFont(TFont* Value);
  TKLX3DCaption* GetCaptionFont3D() const { return FFont3D.get(); }
  void SetCaptionFont3D(TKLX3DCaption* Value);
  bool GetCaptionParentFont() const { return FCaptionParentFont; }
  void SetCaptionParentFont(bool Value);
  bool GetCtlXPCaptionColor() const { return FCtlXPCaption; }
  void SetCtlXPCaptionColor(bool Value);

 protected:
  void Paint() override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void CreateParams(TCreateParams& Params) override;
  void Dispatch(TMessage& Message) override;
  // The side the caption is on: 0 top, 1 left, 2 bottom, 3 right.
  int CaptionSide() const { return static_cast<int>(FAlignCaption) / 3; }
  // Measures the caption and turns the working copy to its side.
  void CalcCaptionMetrics();

 private:
  void DrawGroupFrame(TCanvas* Canvas, TRect R);

  bool FAccelChar = true;
  TKLXGroupCaptionAlign FAlignCaption = gcaTopLeft;
  int FCaptionOffSet = 8;
  std::unique_ptr<TFont> FCaptionFont;
  bool FCaptionParentFont = true;
  std::unique_ptr<TKLX3DCaption> FFont3D;
  bool FCtlXPCaption = true;
  int FCaptionHeight = 0;
  std::unique_ptr<TKLXFxCaption> FFontFX;
};
