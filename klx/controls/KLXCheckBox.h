// TKLXCheckBox: the published KLX check box.
#pragma once
#include "klx/controls/KLXCustomCheckBox.h"

class TKLXCheckBox : public TKLXCustomCheckBox {
  ORV_CLASS(TKLXCheckBox, TKLXCustomCheckBox)

 public:
  using TKLXCustomCheckBox::TKLXCustomCheckBox;
};
