// TKLXDBAliasNamesComboBox: a selection-only list combo whose list holds the
// alias names of the database engine's default session (its own aliases and
// the driver manager's ODBC data sources), read anew at every drop-down.
#pragma once
#include "klx/edits/KLXCustomListComboBox.h"

class TKLXDBAliasNamesComboBox : public TKLXCustomListComboBox {
  ORV_CLASS(TKLXDBAliasNamesComboBox, TKLXCustomListComboBox)

 public:
  using TKLXCustomListComboBox::TKLXCustomListComboBox;

 protected:
  void DoBeforeDropDown() override;
  void Loaded() override;

 private:
  void LoadAliasNames();
};
