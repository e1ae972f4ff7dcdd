// TKLXDBDriverComboBox: a selection-only list combo whose list offers the
// ODBC drivers the driver manager knows, read anew at every drop-down. Its
// text is used as a driver name; a text set by code that is not in the list
// is kept and shown.
#pragma once
#include "klx/edits/KLXCustomListComboBox.h"

class TKLXDBDriverComboBox : public TKLXCustomListComboBox {
  ORV_CLASS(TKLXDBDriverComboBox, TKLXCustomListComboBox)

 public:
  using TKLXCustomListComboBox::TKLXCustomListComboBox;

 protected:
  void Loaded() override;
  void DoBeforeDropDown() override;
};
