// TKLXRadioGroup: the published KLX radio group.
#pragma once
#include "klx/controls/KLXCustomRadioGroup.h"

class TKLXRadioGroup : public TKLXCustomRadioGroup {
  ORV_CLASS(TKLXRadioGroup, TKLXCustomRadioGroup)

 public:
  using TKLXCustomRadioGroup::TKLXCustomRadioGroup;
};
