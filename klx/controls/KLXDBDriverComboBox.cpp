// The driver combo box.
#include "klx/controls/KLXDBDriverComboBox.h"

#include <vector>

#include "platform/classes/TypInfo.h"
#include "platform/os/OdbcDrivers.h"
#include "platform/rtl/Lists.h"

// Refills its list with the ODBC driver names whenever it opens, and looks the index up again from
// the text after a refill or a text change.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXDBDriverComboBox, TCustomComboBox) {
  p.Event("OnSelected", &TKLXDBDriverComboBox::GetOnSelected, &TKLXDBDriverComboBox::SetOnSelected);
}

TKLXDBDriverComboBox::TKLXDBDriverComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}

void TKLXDBDriverComboBox::Loaded() {
  TCustomComboBox::Loaded();
  // Set after loading, so it overrides a style read from the form.
  SetStyle(csDropDownList);
}

void TKLXDBDriverComboBox::DropDown() {
  // Taken before the base call and the refill, so it holds the text from before a new choice.
  FDropDownText = GetText();
  TCustomComboBox::DropDown();
  std::vector<String> names;
  GetOdbcDriverNames(names);
  TStrings* items = GetItems();
  items->BeginUpdate();
  items->Clear();
  for (const String& name : names) items->Add(name);
  items->EndUpdate();
  // The refill makes the old index meaningless; a text not in the list gives -1.
  FItemIndex = items->IndexOf(GetText());
}

void TKLXDBDriverComboBox::Select() {
  TCustomComboBox::Select();
  if (FOnSelected) FOnSelected(this);
}

void TKLXDBDriverComboBox::CMTextChanged(TMessage& M) {
  if (FStyle != csDropDownList) {
    TCustomComboBox::CMTextChanged(M);
    return;
  }
  // A driver name from the settings stays even before the list was read.
  TCustomControl::CMTextChanged(M);
  FItemIndex = GetItems()->IndexOf(GetText());
  Invalidate();
}
