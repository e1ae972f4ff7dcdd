// TKLXGraphicControl: the windowless KLX control with a bevel frame.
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
  // Copies the settings and tells the control its bevel changed.
  void SetBevel(TKLXBevel* Value);
  // The frame's total width on one side, and on both.
  int BevelExt() const;
  int BevelExt2() const { return 2 * BevelExt(); }

 protected:
  void Paint() override;

 private:
  std::unique_ptr<TKLXBevel> FBevel;
};
