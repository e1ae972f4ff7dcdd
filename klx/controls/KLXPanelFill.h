// TKLXCustomPanelFill: the parent panel whose buffer is filled by a fill
// object (brush, bitmap, list bitmap, gradient or PNG) and the background
// effect, with a caption drawn over it. TKLXPanelFill publishes it.
#pragma once
#include <memory>

#include "klx/controls/KLXParentPanel.h"
#include "klx/core/KLXGraph.h"

// A panel that draws its face from a fill object and an effect, with a caption on top. Changes to
// the font and fill objects it owns come back through ObjectChange, which uses UpdateBack to
// rebuild the inherited buffer. The GetFace methods choose between an object supplied by the
// parent class and the panel's own.
class TKLXFillObject;
class TKLXFxCaption;

class TKLXCustomPanelFill : public TKLXCustomParentPanel {
  ORV_CLASS(TKLXCustomPanelFill, TKLXCustomParentPanel)

 public:
  explicit TKLXCustomPanelFill(TComponent* AOwner);
  ~TKLXCustomPanelFill() override;

  void UpdateBack(bool Force) override;
  void ObjectChange(TObject* Sender) override;
  bool GetEmpty() override;
  void ImageListChange(TObject* Sender) override;
  TKLX3DCaption* GetFaceFont3D() override;
  TKLXFillObject* GetFaceFillObject() override;
  HPALETTE GetPalette() override;
  virtual void DrawCaption(const TRect& Rect, TKLXAlignment Alignment);

  TKLXAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TKLXAlignment Value);
  TKLXFxCaption* GetFontFX() const { return FFontFx.get(); }
  void SetFontFX(TKLXFxCaption* Value);
  TKLXFillObject* GetFillObject() const { return FFillObject.get(); }
  // Hands Value to the owned object's Assign; the pointer held by the panel does not change.
  void SetFillObject(TKLXFillObject* Value);
  bool GetTransparentBorder() const { return FTransparentBorder; }
  void SetTransparentBorder(bool Value);

 protected:
  void Paint() override;
  void Loaded() override;
  void Resize() override;
  void CreateWnd() override;
  void Dispatch(TMessage& Message) override;

 private:
  TKLXAlignment FAlignment = agCenter;
  std::unique_ptr<TKLXFxCaption> FFontFx;
  std::unique_ptr<TKLXFillObject> FFillObject;
  // Passed on to PaintBevel; it does not affect the buffer.
  bool FTransparentBorder = false;
};

class TKLXPanelFill : public TKLXCustomPanelFill {
  ORV_CLASS(TKLXPanelFill, TKLXCustomPanelFill)

 public:
  explicit TKLXPanelFill(TComponent* AOwner);
};
