// TKLXCustomLabel: a label with a bevel and a rotated or spaced caption
// (TKLXFxCaption). TKLXLabel publishes it.
#pragma once
#include "klx/controls/KLXBaseLabel.h"

// Declares a label that owns two helper objects through unique_ptr, and a derived class that adds
// nothing but the inherited constructors.
class TKLXBevel;
class TKLXFxCaption;

class TKLXCustomLabel : public TKLXBaseLabel {
  ORV_CLASS(TKLXCustomLabel, TKLXBaseLabel)

 public:
  explicit TKLXCustomLabel(TComponent* AOwner);
  // Left undefined here because unique_ptr can delete FBevel and FFontFx just where their classes
  // are complete, and here they are forward declarations.
  ~TKLXCustomLabel() override;

  bool IsBlank() override;
  bool GetStatusBarControl() override { return true; }
  void FontChanged(TObject* Sender) override;
  void CorrectBounds() override;

  TKLXBevel* GetBevel() const { return FBevel.get(); }
  void SetBevel(TKLXBevel* Value);
  TKLXFxCaption* GetFontFX() const { return FFontFx.get(); }
  void SetFontFX(TKLXFxCaption* Value);

 protected:
  void Paint() override;

 private:
  std::unique_ptr<TKLXBevel> FBevel;
  std::unique_ptr<TKLXFxCaption> FFontFx;
};

class TKLXLabel : public TKLXCustomLabel {
  ORV_CLASS(TKLXLabel, TKLXCustomLabel)

 public:
  using TKLXCustomLabel::TKLXCustomLabel;
};
