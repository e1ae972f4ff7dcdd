// TKLXGraphicControl: a windowless KLX control with a bevel around its
// client area.
#pragma once
#include <memory>

#include "klx/controls/KLXBaseGraphicControl.h"

class TKLXBevel;

class TKLXGraphicControl : public TKLXBaseGraphicControl {
  ORV_CLASS(TKLXGraphicControl, TKLXBaseGraphicControl)

 public:
  explicit TKLXGraphicControl(TComponent* AOwner);
  ~TKLXGraphicControl() override;

  TKLXBevel* GetBevel() const { return FBevel.get(); }
  // Copies the settings and tells the control that its bevel changed.
  void SetBevel(TKLXBevel* Value);

 protected:
  void Paint() override;
  // The bevel's whole extent, and twice that.
  int BevelExt() const;
  int BevelExt2() const { return 2 * BevelExt(); }

 private:
  std::unique_ptr<TKLXBevel> FBevel;
};
