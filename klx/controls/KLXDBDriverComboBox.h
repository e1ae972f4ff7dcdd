// TKLXDBDriverComboBox: a selection-only combo box whose list offers the
// ODBC drivers the driver manager knows, read anew at every drop-down. Its
// text is used as a driver name; a text set by code that is not in the list
// is kept and shown.
#pragma once
#include "platform/vcl/StdCtrls.h"

class TKLXDBDriverComboBox : public TCustomComboBox {
  ORV_CLASS(TKLXDBDriverComboBox, TCustomComboBox)

 public:
  explicit TKLXDBDriverComboBox(TComponent* AOwner);

  const String& GetDropDownText() const { return FDropDownText; }
  const TNotifyEvent& GetOnSelected() const { return FOnSelected; }
  void SetOnSelected(TNotifyEvent Value) { FOnSelected = std::move(Value); }

 protected:
  void Loaded() override;
  void DropDown() override;
  void Select() override;
  void CMTextChanged(TMessage& M) override;

 private:
  // The text when the list was last opened.
  String FDropDownText;
  TNotifyEvent FOnSelected;
};
