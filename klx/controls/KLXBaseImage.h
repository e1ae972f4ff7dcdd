// TKLXBaseImage: the bevelled windowless control that places an image by a
// style (as it is, centred, stretched, tiled or kept in proportion).
#pragma once
#include "klx/controls/KLXGraphicControl.h"
#include "klx/core/KLXGraph.h"

template <> PTypeInfo TypeInfoOf<TKLXBitmapStyle>();

class TKLXBaseImage : public TKLXGraphicControl {
  ORV_CLASS(TKLXBaseImage, TKLXGraphicControl)

 public:
  explicit TKLXBaseImage(TComponent* AOwner);

  // Sizes the control to the image; true when the size changed.
  virtual bool AdjustImageSize() { return false; }

  bool GetQuickDraw() const { return FQuickDraw; }
  void SetQuickDraw(bool Value);
  TKLXBitmapStyle GetStyle() const { return FStyle; }
  void SetStyle(TKLXBitmapStyle Value);

 private:
  bool FQuickDraw = true;
  TKLXBitmapStyle FStyle = sbNone;
};
