// TKLXEdit: the edit with embedded buttons as forms place it; it adds no
// behaviour and publishes the properties of the edit and its engine.
#pragma once
#include "klx/edits/KLXCustomEdit.h"

class TKLXEdit : public TKLXCustomEdit {
  ORV_CLASS(TKLXEdit, TKLXCustomEdit)

 public:
  using TKLXCustomEdit::TKLXCustomEdit;
};
