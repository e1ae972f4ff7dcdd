// The database alias combo.
#include "klx/edits/KLXDBAliasNamesComboBox.h"

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/UnitRegistry.h"

// Fills a list combo with the alias names of the database session whenever DoBeforeDropDown runs,
// and turns it into a pure selection list once the form has loaded.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXDBAliasNamesComboBox, TKLXCustomListComboBox) {
  using C = TKLXDBAliasNamesComboBox;
  p.Enum("Style", &C::GetStyle, &C::SetStyle, csDropDown)
      .Str("Text", &C::GetText, &C::SetText)
      .Event("OnSelected", &C::OnSelected);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXDBAliasNamesComboBoxClass, UnitLevel::KlxEdits, 5,
         [] { RegisterClass(TKLXDBAliasNamesComboBox::StaticClass()); },
         [] { UnRegisterClass(TKLXDBAliasNamesComboBox::StaticClass()); });

void TKLXDBAliasNamesComboBox::DoBeforeDropDown() {
  TKLXCustomListComboBox::DoBeforeDropDown();
  LoadAliasNames();
}

void TKLXDBAliasNamesComboBox::LoadAliasNames() {
  TStrings* items = GetItems();
  // Cleared before the session is asked, so that without a session the list is empty instead of
  // showing old names.
  items->Clear();
  if (TSession* session = Session()) session->GetAliasNames(items);
}

void TKLXDBAliasNamesComboBox::Loaded() {
  TKLXCustomListComboBox::Loaded();
  // Set after the inherited step, so it replaces a Style that the form data brought in.
  SetStyle(csDropDownList);
}
