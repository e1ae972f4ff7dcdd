// The database alias combo.
#include "klx/edits/KLXDBAliasNamesComboBox.h"

#include "platform/classes/TypInfo.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"

ORV_COMPONENT_IMPL_PUBLISHED(TKLXDBAliasNamesComboBox, TKLXCustomListComboBox) {
  using C = TKLXDBAliasNamesComboBox;
  p.Enum("Style", &C::GetStyle, &C::SetStyle, csDropDown)
      .Str("Text", &C::GetText, &C::SetText)
      .Event("OnSelected", &C::OnSelected);
}

void TKLXDBAliasNamesComboBox::DoBeforeDropDown() {
  TKLXCustomListComboBox::DoBeforeDropDown();
  LoadAliasNames();
}

void TKLXDBAliasNamesComboBox::LoadAliasNames() {
  TStrings* items = GetItems();
  items->Clear();
  if (TSession* session = Session()) session->GetAliasNames(items);
}

void TKLXDBAliasNamesComboBox::Loaded() {
  TKLXCustomListComboBox::Loaded();
  SetStyle(csDropDownList);
}
