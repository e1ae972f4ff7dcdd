// The alias combo lists the database engine's aliases and the data sources
// of the driver manager's odbc.ini, read anew at each drop-down.
#include "klx/edits/KLXDBAliasNamesComboBox.h"

#include "klx/controls/KLXSpeedButton.h"
#include "klx/edits/KLXSBtn.h"
#include "platform/classes/Filer.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"
#include "tests/klx/edits/KLXOdbcTestSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

std::vector<String> Items(TKLXCustomListComboBox* combo) {
  std::vector<String> items;
  for (int i = 0; i < combo->GetItems()->GetCount(); ++i) items.push_back(combo->GetItems()->Get(i));
  return items;
}

using KLXDBAliasNamesComboBox = VclTest;

TEST_F(KLXDBAliasNamesComboBox, ListsTheDataSourcesOfEachDropDown) {
  klxtest::WriteOdbcIni("[Kunden]\nDriver=Test\n\n[Lager]\nDriver=Test\n");
  TForm* form = ShownForm();
  auto* combo = new TKLXDBAliasNamesComboBox(form);
  ReadComponentFromText(u"object cboAlias: TKLXDBAliasNamesComboBox\n"
                        u"  CustomButtonWidth = 50\n"
                        u"end\n",
                        combo);
  combo->SetParent(form);
  combo->SetBounds(10, 10, 200, 21);
  EXPECT_EQ(combo->GetStyle(), csDropDownList);
  EXPECT_EQ(combo->GetCustomButtonWidth(), 50);
  std::vector<String> log;
  combo->OnBeforeDropDown = [&](TObject*) { log.push_back(u"before:" + String(combo->GetItems()->GetCount() ? u"filled" : u"empty")); };
  combo->OnSelected = [&](TObject*) { log.push_back(u"selected:" + combo->GetText()); };

  // Nothing is listed before the first drop-down.
  combo->SelectItem(u"Kunden");
  EXPECT_EQ(combo->GetText(), u"");
  EXPECT_EQ(combo->GetItemIndex(), -1);

  combo->SetFocus();
  combo->Open();
  ASSERT_TRUE(combo->GetDroppedDown());
  EXPECT_EQ(Items(combo), (std::vector<String>{u"Kunden", u"Lager"}));
  PressKey(VK_DOWN);
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  Pump();
  EXPECT_EQ(combo->GetText(), u"Lager");
  EXPECT_EQ(combo->GetItemIndex(), 1);

  // A data source added while the program runs shows at the next drop-down,
  // after the engine's own aliases.
  klxtest::WriteOdbcIni("[Kunden]\nDriver=Test\n\n[Lager]\nDriver=Test\n\n[Archiv]\nDriver=Test\n");
  Session()->AddStandardAlias(u"Intern", u"/tmp/klx-alias-test.sqlite");
  combo->Open();
  EXPECT_EQ(Items(combo), (std::vector<String>{u"Intern", u"Kunden", u"Lager", u"Archiv"}));
  PressKey(VK_ESCAPE);
  Pump();
  Session()->DeleteAlias(u"Intern");
  EXPECT_EQ(combo->GetText(), u"Lager");
  EXPECT_EQ(log, (std::vector<String>{u"before:empty", u"selected:Lager", u"before:filled"}));
  delete combo;
}

}  // namespace
