// The driver combo box.
#include "klx/edits/KLXDBDriverComboBox.h"

#include <vector>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/os/OdbcDrivers.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/UnitRegistry.h"

// Fills a list combo with the ODBC driver names whenever DoBeforeDropDown runs, and turns it into
// a pure selection list once the form has loaded.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXDBDriverComboBox, TKLXCustomListComboBox) {
  using C = TKLXDBDriverComboBox;
  p.Enum("Style", &C::GetStyle, &C::SetStyle, csDropDown)
      .Str("Text", &C::GetText, &C::SetText)
      .Event("OnSelected", &C::OnSelected);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXDBDriverComboBoxClass, UnitLevel::KlxEdits, 5, [] { RegisterClass(TKLXDBDriverComboBox::StaticClass()); },
         [] { UnRegisterClass(TKLXDBDriverComboBox::StaticClass()); });

void TKLXDBDriverComboBox::Loaded() {
  TKLXCustomListComboBox::Loaded();
  // Comes after the inherited step, so a Style read from the form data does not last.
  SetStyle(csDropDownList);
}

void TKLXDBDriverComboBox::DoBeforeDropDown() {
  TKLXCustomListComboBox::DoBeforeDropDown();
  std::vector<String> names;
  GetOdbcDriverNames(names);
  TStrings* items = GetItems();
  // The names are already gathered here, so the update lock covers just the refill; BeginUpdate
  // and EndUpdate must stay paired.
  items->BeginUpdate();
  items->Clear();
  for (const String& name : names) items->Add(name);
  items->EndUpdate();
}
