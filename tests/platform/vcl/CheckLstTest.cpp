// The check list box driven by mouse and keys: check marks, disabled items,
// grayed states and states that stay with their items.
#include <gtest/gtest.h>

#include "platform/rtl/Lists.h"
#include "platform/vcl/CheckLst.h"
#include "platform/win/HeadlessDisplay.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

// Drives a check list of three items with injected clicks and keys, then reads back marks,
// selection and the number of OnClickCheck calls. SetUp builds the list and hooks the counter
// before each test; ClickBox and ClickText aim at the two parts of a row that react differently.
class CheckListTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    list = Make<TCheckListBox>();
    list->SetBounds(10, 10, 200, 120);
    for (const char16_t* s : {u"Programm", u"Hilfe", u"Beispiele"}) list->GetItems()->Add(s);
    list->OnClickCheck = [&](TObject*) { ++checks; };
    Pump();
  }
  void ClickBox(int index) {
    const TRect r = list->CheckRect(index);
    Click(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Near the right end of the row, clear of the check box, so the click selects without toggling.
  void ClickText(int index) {
    const TRect r = list->ItemRect(index);
    Click(list, r.right - 20, (r.top + r.bottom) / 2);
  }
  TCheckListBox* list = nullptr;
  int checks = 0;
};

TEST_F(CheckListTest, ClickOnTheBoxTogglesAndClickOnTheTextSelects) {
  ClickBox(1);
  EXPECT_TRUE(list->GetChecked(1));
  EXPECT_EQ(checks, 1);
  ClickText(2);
  EXPECT_FALSE(list->GetChecked(2));
  EXPECT_EQ(list->GetItemIndex(), 2);
  EXPECT_EQ(checks, 1);
  // Space toggles the current item.
  PressKey(VK_SPACE);
  Pump();
  EXPECT_TRUE(list->GetChecked(2));
  PressKey(VK_SPACE);
  Pump();
  EXPECT_FALSE(list->GetChecked(2));
  // One click on a box and two presses of space.
  EXPECT_EQ(checks, 3);
  // Setting a mark by code tells nobody.
  list->SetChecked(0, true);
  EXPECT_EQ(list->GetState(0), cbChecked);
  EXPECT_EQ(checks, 3);
}

TEST_F(CheckListTest, DisabledItemKeepsItsMark) {
  list->SetChecked(0, true);
  list->SetItemEnabled(0, false);
  ClickBox(0);
  EXPECT_TRUE(list->GetChecked(0));
  // The item is made current and the list focused, so that only its disabled state can stop the
  // space key.
  list->SetItemIndex(0);
  list->SetFocus();
  PressKey(VK_SPACE);
  Pump();
  EXPECT_TRUE(list->GetChecked(0));
  EXPECT_EQ(checks, 0);
  // The other items still answer.
  ClickBox(1);
  EXPECT_TRUE(list->GetChecked(1));
}

TEST_F(CheckListTest, GrayedStateComesBetweenUncheckedAndChecked) {
  list->SetAllowGrayed(true);
  // Starting from unchecked, three clicks go once round the cycle.
  const TCheckBoxState expected[] = {cbGrayed, cbChecked, cbUnchecked};
  for (TCheckBoxState state : expected) {
    ClickBox(0);
    EXPECT_EQ(list->GetState(0), state);
  }
  // The comma sets the state before reading it; grayed does not count as checked only if this
  // fails.
  EXPECT_TRUE((list->SetState(1, cbGrayed), list->GetChecked(1)));
}

TEST_F(CheckListTest, StatesStayWithTheirItems) {
  TObject marker;
  list->GetItems()->PutObject(2, &marker);
  list->SetChecked(1, true);
  list->SetItemEnabled(2, false);
  // Every item moves down one: the mark goes from 1 to 2, the disabled state and the object from 2
  // to 3.
  list->GetItems()->Insert(0, u"Neu");
  EXPECT_FALSE(list->GetChecked(0));
  EXPECT_TRUE(list->GetChecked(2));
  EXPECT_FALSE(list->GetItemEnabled(3));
  EXPECT_EQ(list->GetItems()->GetObject(3), &marker);
  // Removes Programm, so the states move back up by one.
  list->GetItems()->Delete(1);
  EXPECT_TRUE(list->GetChecked(1));
  EXPECT_FALSE(list->GetItemEnabled(2));
  list->GetItems()->Clear();
  // Same text as the item checked earlier, yet it starts unchecked: states belong to items, not to
  // texts.
  list->GetItems()->Add(u"Hilfe");
  EXPECT_FALSE(list->GetChecked(0));
  EXPECT_TRUE(list->GetItemEnabled(0));
  EXPECT_THROW(list->GetChecked(5), EStringListError);
}

}  // namespace
