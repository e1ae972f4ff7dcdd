// The radio group: the grid its buttons are laid out in, ItemIndex and its
// limits, the events of clicks and of code, automatic height, keys handed
// to the group and the way the focus leaves it.
#include "klx/controls/KLXRadioGroup.h"

#include "klx/controls/KLXRadioGroupButton.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "tests/klx/controls/KLXInputTestSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

using KLXRadioGroup = VclTest;

TKLXRadioGroup* Group(TWinControl* parent, int items, int x = 10, int y = 10, int w = 404, int h = 172) {
  auto* g = PutOn<TKLXRadioGroup>(parent, x, y, w, h);
  for (int i = 0; i < items; ++i) g->GetItems()->Add(u"Version " + String(1, static_cast<Char>(u'1' + i)));
  return g;
}

TEST_F(KLXRadioGroup, ButtonsFillColumnsTopToBottom) {
  TForm* form = ShownForm();
  struct Case {
    int items;
    int columns;
    // Expected bounds of some of the buttons.
    std::vector<std::pair<int, TRect>> buttons;
  } cases[] = {
      // One column on 404 x 172 without caption: the bevel takes 2 on each
      // side, the area 1 more; 404 - 2*2 - 2 - 4 (item offset), minus 1.
      {6, 1, {{0, TRect{2 + 1 + 4, 5, 2 + 1 + 4 + 393, 5 + 27}}, {5, TRect{7, 5 + 5 * 27, 7 + 393, 5 + 6 * 27}}}},
      // Seven in three columns: three rows; index 3 starts the second
      // column, index 6 stands alone in the third.
      {7, 3, {{3, TRect{7 + 130, 3 + 1 + (54 % 3) / 2, 7 + 2 * 130, 4 + 54}}, {6, TRect{7 + 260, 4, 7 + 390, 4 + 54}}}},
  };
  for (const Case& c : cases) {
    TKLXRadioGroup* g = Group(form, c.items);
    g->SetColumns(c.columns);
    ASSERT_EQ(static_cast<int>(g->Buttons().size()), c.items);
    for (const auto& [index, bounds] : c.buttons)
      EXPECT_EQ(g->Buttons()[static_cast<std::size_t>(index)]->GetBoundsRect(), bounds)
          << c.items << " items, button " << index;
    delete g;
  }
}

TEST_F(KLXRadioGroup, ItemIndexIsClampedAndRaisesNoEvents) {
  TForm* form = ShownForm();
  TKLXRadioGroup* g = Group(form, 6);
  std::vector<std::string> log;
  g->OnClick = [&](TObject*) { log.push_back("click"); };
  g->SetOnChange([&](TObject*, int i) { log.push_back("change" + std::to_string(i)); });
  struct Step {
    int set;
    int expected;
  } steps[] = {{2, 2}, {10, 5}, {-5, -1}, {0, 0}};
  for (const Step& s : steps) {
    g->SetItemIndex(s.set);
    EXPECT_EQ(g->GetItemIndex(), s.expected) << s.set;
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(g->Buttons()[static_cast<std::size_t>(i)]->GetChecked(), i == s.expected) << s.set << " " << i;
  }
  EXPECT_TRUE(log.empty());

  // A click on another button: OnClick, then OnChange with its index.
  Pump();
  Click(g->Buttons()[3], 5, 8);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"click", "change3"}));
  EXPECT_EQ(g->GetItemIndex(), 3);
  // Clicking the current one again raises nothing.
  log.clear();
  Click(g->Buttons()[3], 5, 8);
  Pump();
  EXPECT_TRUE(log.empty());

  // Inside an update bracket a click raises OnClick only; the end of the
  // bracket reports a change of no particular button.
  log.clear();
  g->BeginUpdate();
  Click(g->Buttons()[1], 5, 8);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"click"}));
  g->EndUpdate(true);
  EXPECT_EQ(log, (std::vector<std::string>{"click", "change-1"}));

  // Fewer items: the current item moves to the last one left.
  g->SetItemIndex(5);
  g->GetItems()->Delete(5);
  g->GetItems()->Delete(4);
  EXPECT_EQ(g->GetItemIndex(), 3);
  EXPECT_TRUE(g->Buttons()[3]->GetChecked());
}

TEST_F(KLXRadioGroup, ReadOnlyGroupKeepsItsItem) {
  TForm* form = ShownForm();
  TKLXRadioGroup* g = Group(form, 3);
  g->SetItemIndex(0);
  g->SetReadOnly(true);
  Pump();
  Click(g->Buttons()[2], 5, 8);
  Pump();
  EXPECT_EQ(g->GetItemIndex(), 0);
  EXPECT_FALSE(g->Buttons()[2]->GetChecked());
}

TEST_F(KLXRadioGroup, ColumnsAndAutoSize) {
  TForm* form = ShownForm();
  TKLXRadioGroup* g = Group(form, 4, 10, 10, 200, 150);
  g->SetColumns(0);
  EXPECT_EQ(g->GetColumns(), 1);
  g->SetColumns(40);
  EXPECT_EQ(g->GetColumns(), 32);
  g->SetColumns(1);
  g->SetAutoSize(true);
  EXPECT_EQ(g->GetHeight(), 150);  // rows share the height: nothing to fit
  g->SetItemHeight(20);
  g->AdjustSize();
  const int e = g->GetBevelExtent();
  EXPECT_EQ(g->GetHeight(), 2 * e + 4 * 21);
  EXPECT_EQ(g->GetWidth(), 200);
}

TEST_F(KLXRadioGroup, KeysReachTheGroupAndShiftTabLeavesIt) {
  TForm* form = ShownForm();
  auto* before = PutOn<TBox>(form, 10, 10, 40, 20);
  before->SetTabOrder(0);
  TKLXRadioGroup* g = Group(form, 3, 60, 10, 200, 100);
  g->SetTabStop(true);
  g->SetTabOrder(1);
  auto* after = PutOn<TBox>(form, 270, 10, 20, 20);
  after->SetTabOrder(2);
  std::vector<WORD> keys;
  g->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { keys.push_back(key); };
  g->SetItemIndex(1);
  before->SetFocus();
  Pump();

  // Tab: into the group, where the current button takes the focus.
  PressKey(VK_TAB);
  Pump();
  EXPECT_TRUE(g->Buttons()[1]->Focused());
  PressKey('X');
  Pump();
  EXPECT_NE(std::find(keys.begin(), keys.end(), WORD('X')), keys.end());
  // Shift+Tab: out to the control before the group.
  InjectKey(VK_SHIFT, true);
  PressKey(VK_TAB);
  InjectKey(VK_SHIFT, false);
  Pump();
  EXPECT_TRUE(before->Focused());
  EXPECT_FALSE(after->Focused());
}

TEST_F(KLXRadioGroup, AcceleratorAndRemovingTheFocusedButton) {
  TForm* form = ShownForm();
  auto* outside = PutOn<TBox>(form, 250, 150, 20, 20);
  TKLXRadioGroup* g = Group(form, 4, 10, 10, 200, 120);
  g->SetCaption(u"&Crystal Reports");
  g->SetItemIndex(2);
  outside->SetFocus();
  Pump();
  // The accelerator takes the focus to the current item.
  AltKey('C');
  Pump();
  EXPECT_TRUE(g->Buttons()[2]->Focused());
  // Without a current item it goes to the first button (which checks it).
  outside->SetFocus();
  g->SetItemIndex(-1);
  AltKey('C');
  Pump();
  Pump();
  EXPECT_TRUE(g->Buttons()[0]->Focused());
  EXPECT_EQ(g->GetItemIndex(), 0);

  // The focused last button goes with its item; the focus stays in the group.
  g->Buttons()[3]->SetFocus();
  Pump();
  EXPECT_EQ(g->GetItemIndex(), 3);
  g->GetItems()->Delete(3);
  Pump();
  ASSERT_EQ(g->Buttons().size(), 3u);
  EXPECT_EQ(g->GetItemIndex(), 2);
  EXPECT_TRUE(g->Buttons()[2]->Focused());
}

// Form data as the wizard stores it: the current item is read before the
// items exist and checked once they do.
TEST_F(KLXRadioGroup, ReadsItsItemsAndCurrentItemFromFormData) {
  const std::string text =
      "object rgrpCRVersion: TKLXRadioGroup\n"
      "  Left = 10\n  Top = 10\n  Width = 300\n  Height = 120\n"
      "  ItemIndex = 3\n"
      "  Columns = 2\n"
      "  MultiLine = False\n"
      "  Items.Strings = (\n    'Version 8'\n    'Version 9'\n    'Version 10'\n    'Version 11'\n"
      "    'Version 12'\n    'Version 13')\n"
      "end\n";
  TMemoryStream source, binary;
  source.Write(text.data(), static_cast<int>(text.size()));
  source.SetPosition(0);
  ObjectTextToBinary(&source, &binary);
  binary.SetPosition(0);
  TForm* form = ShownForm();
  auto* g = new TKLXRadioGroup(form);
  g->SetParent(form);
  ReadComponentFromStream(&binary, g);
  ASSERT_EQ(g->Buttons().size(), 6u);
  EXPECT_EQ(g->GetItemIndex(), 3);
  EXPECT_EQ(g->GetColumns(), 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(g->Buttons()[static_cast<std::size_t>(i)]->GetChecked(), i == 3) << i;
  EXPECT_EQ(g->Buttons()[4]->GetCaption(), u"Version 12");
  EXPECT_FALSE(g->Buttons()[4]->GetMultiLine());
  // Two columns of three.
  EXPECT_EQ(g->Buttons()[3]->GetTop(), g->Buttons()[0]->GetTop());
  EXPECT_GT(g->Buttons()[3]->GetLeft(), g->Buttons()[2]->GetLeft());
}

}  // namespace
