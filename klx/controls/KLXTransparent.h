// TKLXTransparent: how an image is drawn transparent: not at all, by its own
// transparent colour, by a given colour, or with a brush copy.
#pragma once
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXObject.h"
#include "platform/vcl/Graphics.h"

template <> PTypeInfo TypeInfoOf<TKLXTransparentMode>();

class TKLXTransparent : public TKLXObject {
  ORV_CLASS(TKLXTransparent, TKLXObject)

 public:
  explicit TKLXTransparent(TPersistent* AOwner) : TKLXObject(AOwner) {}

  void Assign(const TPersistent* Source) override;

  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  TKLXTransparentMode GetMode() const { return FStyle; }
  void SetMode(TKLXTransparentMode Value);
  // What lies behind shows through.
  bool Transparent() const { return FStyle == tpRestoreBack || FStyle == tpRBTranspColor; }

 private:
  TColor FColor = clBtnFace;
  TKLXTransparentMode FStyle = tpNone;
};
