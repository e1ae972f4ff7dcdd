// The driver combo box.
#include "klx/edits/KLXDBDriverComboBox.h"

#include <vector>

#include "platform/classes/TypInfo.h"
#include "platform/os/OdbcDrivers.h"
#include "platform/rtl/Lists.h"

ORV_COMPONENT_IMPL_PUBLISHED(TKLXDBDriverComboBox, TKLXCustomListComboBox) {
  using C = TKLXDBDriverComboBox;
  p.Enum("Style", &C::GetStyle, &C::SetStyle, csDropDown)
      .Str("Text", &C::GetText, &C::SetText)
      .Event("OnSelected", &C::OnSelected);
}

void TKLXDBDriverComboBox::Loaded() {
  TKLXCustomListComboBox::Loaded();
  SetStyle(csDropDownList);
}

void TKLXDBDriverComboBox::DoBeforeDropDown() {
  TKLXCustomListComboBox::DoBeforeDropDown();
  std::vector<String> names;
  GetOdbcDriverNames(names);
  TStrings* items = GetItems();
  items->BeginUpdate();
  items->Clear();
  for (const String& name : names) items->Add(name);
  items->EndUpdate();
}
