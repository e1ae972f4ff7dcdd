// TkfIButton: the speed button in a grid's top-left corner cell. Its width
// sets the width of the indicator column; it never leaves the corner.
#pragma once
#include "platform/vcl/Buttons.h"

class TkfIButton : public TSpeedButton {
  ORV_CLASS(TkfIButton, TSpeedButton)

 public:
  explicit TkfIButton(TComponent* AOwner) : TSpeedButton(AOwner) {}
  void Loaded() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
};
