// The driver combo lists the ODBC drivers the driver manager knows, the
// same names `odbcinst -q -d` shows, read anew at each drop-down; a driver
// name set before is kept; loaded from a form it is selection-only.
#include "klx/edits/KLXDBDriverComboBox.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "klx/edits/KLXSBtn.h"
#include "klx/controls/KLXSpeedButton.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Lists.h"
#include "tests/klx/edits/KLXOdbcTestSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/Services.h"

namespace {

std::vector<String> ItemsDBDriverComboBox(TKLXCustomListComboBox* combo) {
  std::vector<String> items;
  for (int i = 0; i < combo->GetItems()->GetCount(); ++i) items.push_back(combo->GetItems()->Get(i));
  return items;
}

class KLXDBDriverComboBox : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    if (!std::getenv("ORV_TEST_ODBCSYSINI") || ::access("/usr/bin/odbcinst", X_OK) != 0)
      ORV_SKIP_WITHOUT_SERVICE() << "no ODBC driver file for the tests";
    klxtest::OdbcFolder();
  }
  // What the driver manager's own tool lists.
  std::vector<String> ToolNames() {
    std::vector<String> names;
    FILE* p = ::popen("/usr/bin/odbcinst -q -d", "r");
    char line[512];
    while (p && std::fgets(line, sizeof line, p)) {
      std::string s(line);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      if (s.size() > 2 && s.front() == '[' && s.back() == ']') names.push_back(Utf8ToString(s.substr(1, s.size() - 2)));
    }
    if (p) ::pclose(p);
    return names;
  }
  void ClickButton(TKLXCustomListComboBox* combo) {
    TKLXSpeedButton* b = combo->GetCustomButtons()->Items(0)->GetBtn();
    Click(b, b->GetWidth() / 2, b->GetHeight() / 2);
    Pump();
  }
};

TEST_F(KLXDBDriverComboBox, ListsTheDriverManagersDriversAtEachDropDown) {
  TForm* form = ShownForm();
  auto* combo = new TKLXDBDriverComboBox(form);
  ReadComponentFromText(u"object cboDriver: TKLXDBDriverComboBox\n"
                        u"  Style = csDropDown\n"
                        u"end\n",
                        combo);
  combo->SetParent(form);
  combo->SetBounds(10, 10, 200, 24);
  int selected = 0;
  combo->OnSelected = [&](TObject*) { ++selected; };
  EXPECT_EQ(combo->GetStyle(), csDropDownList);

  // A name from the settings shows before the list was ever read.
  combo->SetText(u"MySQL ODBC 3.51 Driver");
  EXPECT_EQ(combo->GetText(), u"MySQL ODBC 3.51 Driver");
  EXPECT_TRUE(ItemsDBDriverComboBox(combo).empty());

  const std::vector<String> expected = ToolNames();
  ASSERT_FALSE(expected.empty());
  for (int round = 0; round < 2; ++round) {
    ClickButton(combo);
    ASSERT_TRUE(combo->GetDroppedDown());
    EXPECT_EQ(ItemsDBDriverComboBox(combo), expected) << "drop-down " << round;
    PressKey(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(combo->GetDroppedDown());
  }
  EXPECT_EQ(combo->GetText(), u"MySQL ODBC 3.51 Driver");

  // Choosing the first driver with the keyboard takes it as the text.
  ClickButton(combo);
  PressKey(VK_HOME);
  PressKey(VK_RETURN);
  Pump();
  EXPECT_EQ(combo->GetText(), expected.front());
  EXPECT_EQ(selected, 1);
  delete combo;
}

}  // namespace
