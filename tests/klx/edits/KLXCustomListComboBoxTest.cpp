// The list combo and its drop-down frame, driven by keys and the mouse
// through the window manager: opening and placing the list, the ways it
// closes with acceptance or cancellation, stepping while closed, and the
// list-only style.
#include "klx/edits/KLXCustomListComboBox.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "klx/controls/KLXSpeedButton.h"
#include "klx/edits/KLXSBtn.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"
#include "tests/klx/edits/KLXEditTestSupport.h"

namespace {

// Sets up a focused combo whose events are written to a log by name, so the tests can compare
// which events came and in what order. A second edit control on the same form serves as a target
// for clicks and focus changes.
class KLXListCombo : public KLXEditTest {
 public:
  // A focused combo at (10, 10) of a shown form with `count` items "Item0"..
  TKLXCustomListComboBox* Combo(int count, const String& text = String(), int top = 10) {
    TForm* form = ShownForm();
    other = PutOn<TKLXCustomEdit>(form, 10, 150, 100, 21);
    auto* c = PutOn<TKLXCustomListComboBox>(form, 10, top, 150, 21);
    for (int i = 0; i < count; ++i) c->GetItems()->Add(u"Item" + IntToStr(i));
    c->SetText(text);
    c->SetFocus();
    Pump();
    // The handlers are attached only after the text and the focus are set, so the log starts empty
    // whatever the setup itself raised.
    c->OnSelected = [this](TObject*) { log.push_back("selected"); };
    c->OnDropDownAccept = [this](TObject*) { log.push_back("accept"); };
    c->OnDropDownCancel = [this](TObject*) { log.push_back("cancel"); };
    c->OnBeforeDropDown = [this](TObject*) { log.push_back("before"); };
    c->OnModified = [this](TObject*) { log.push_back("modified"); };
    return c;
  }
  // The drop-down button is the first of the combo's custom buttons; the tests reach it by that
  // position.
  static TKLXSpeedButton* Button(TKLXCustomListComboBox* c) { return c->GetCustomButtons()->Items(0)->GetBtn(); }
  void ClickButton(TKLXCustomListComboBox* c) {
    TKLXSpeedButton* b = Button(c);
    Click(b, b->GetWidth() / 2, b->GetHeight() / 2);
    Pump();
  }
  static HWND ListWnd(TKLXCustomListComboBox* c) { return c->ListBox()->GetHandle(); }
  // The window rectangle is in screen coordinates and includes the border, so it can be compared
  // with ClientToScreen results and used for injected mouse positions.
  static TRect ListRect(TKLXCustomListComboBox* c) {
    RECT r{};
    GetWindowRect(ListWnd(c), &r);
    return r;
  }
  static int LineHeight(TKLXCustomListComboBox* c) {
    // The canvas need not hold the combo's font at this moment, so it is assigned first; otherwise
    // the measured line could differ from the one the list uses.
    c->GetCanvas()->GetFont()->Assign(c->GetFont());
    return c->GetCanvas()->TextHeight(u"Wq");
  }
  TKLXCustomEdit* other = nullptr;
};

// Four ways of opening must give the same window, place and selection, after which a mouse choice
// closes it without the form ever losing the activation.
TEST_F(KLXListCombo, OpensBelowTheComboAsATopmostToolWindowAndKeepsTheFocus) {
  struct Case {
    const char* how;
    std::function<void(KLXListCombo*, TKLXCustomListComboBox*)> open;
  };
  const std::vector<Case> cases = {
      {"button", [](KLXListCombo* t, TKLXCustomListComboBox* c) { t->ClickButton(c); }},
      {"Down", [](KLXListCombo*, TKLXCustomListComboBox*) { PressKey(VK_DOWN); }},
      {"F4", [](KLXListCombo*, TKLXCustomListComboBox*) { PressKey(VK_F4); }},
      {"Open", [](KLXListCombo*, TKLXCustomListComboBox* c) { c->Open(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.how);
    TKLXCustomListComboBox* c = Combo(20, u"Item3");
    TCustomForm* form = GetParentForm(c);
    k.open(this, c);
    Pump();
    ASSERT_TRUE(c->GetDroppedDown());
    const HWND list = ListWnd(c);
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_EQ(GetParent(list), nullptr) << "a window of the desktop";
    // The topmost bit is masked out so the other extended styles can be compared exactly; the next
    // check covers that bit by itself.
    EXPECT_EQ(GetWindowLongPtr(list, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_TOPMOST), LONG_PTR(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE));
    EXPECT_TRUE(GetWindowLongPtr(list, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(GetWindowLongPtr(list, GWL_STYLE) & WS_BORDER);
    // The list starts on the combo's last pixel row, not below it, so the two borders overlap: for
    // a height of 21 that is row 20.
    const TPoint below = c->ClientToScreen(TPoint{0, c->GetHeight() - 1});
    const TRect r = ListRect(c);
    EXPECT_EQ(r.left, below.x);
    EXPECT_EQ(r.top, below.y);
    EXPECT_EQ(r.Width(), c->GetWidth());
    // The drop-down shows at most eight rows, so twenty items give eight lines plus four pixels.
    EXPECT_EQ(r.Height(), 8 * LineHeight(c) + 4) << "eight of twenty rows";
    EXPECT_EQ(c->ListBox()->GetItemIndex(), 3) << "the text's item is selected";
    EXPECT_TRUE(c->Focused());
    // Keys reach the combo only while its form stays active, so the list must not become the
    // active window when it shows.
    EXPECT_EQ(GetActiveWindow(), form->GetHandle());
    // A click into the list does not take the activation either.
    InjectMouseMove(r.left + 5, r.top + 2 + LineHeight(c) / 2);
    Pump();
    EXPECT_EQ(c->ListBox()->GetItemIndex(), 0) << "the list follows the mouse";
    // One and a half lines below the first row's start is the middle of the second row, so the
    // click picks Item1 although hovering had selected Item0.
    MouseClick(r.left + 5, r.top + 2 + LineHeight(c) + LineHeight(c) / 2);
    Pump();
    EXPECT_FALSE(c->GetDroppedDown());
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(c->GetText(), u"Item1");
    EXPECT_EQ(c->GetItemIndex(), 1);
    EXPECT_TRUE(c->Focused());
    EXPECT_EQ(GetActiveWindow(), form->GetHandle());
    // "before" comes from the opening and the other three from the click; the text counts as
    // modified only after the choice was accepted.
    EXPECT_EQ(log, (std::vector<std::string>{"before", "selected", "accept", "modified"}));
    // The forms and the log are emptied at the end of each round because the next case compares
    // the whole log from its own opening.
    FForms.clear();
    log.clear();
  }
}

TEST_F(KLXListCombo, ListHeightFollowsTheItemsAndOpensUpwardsWithoutRoom) {
  struct Case {
    int items;
    int rows;  // -1: one text line
    bool atBottom;
  };
  // Covers the limit of eight rows, a list shorter than that, an empty list that still has the
  // height of one line, and a list without room below.
  for (const Case& k : {Case{20, 8, false}, Case{3, 3, false}, Case{0, -1, false}, Case{5, 5, true}}) {
    SCOPED_TRACE(testing::Message() << k.items << " items, bottom " << k.atBottom);
    TKLXCustomListComboBox* c = Combo(k.items);
    if (k.atBottom) {
      TCustomForm* form = GetParentForm(c);
      // The form takes the lowest 60 pixels of the screen, so five rows do not fit under the combo
      // and the list must open upwards.
      form->SetBounds(100, Screen->GetHeight() - 60, 300, 60);
      Pump();
    }
    c->Open();
    Pump();
    const int line = LineHeight(c);
    const TRect r = ListRect(c);
    // An empty list adds two pixels to its one line, a filled one adds four to its rows. With a
    // 13-pixel line, three items give 43 and no items give 15.
    EXPECT_EQ(r.Height(), k.rows < 0 ? line + 2 : k.rows * line + 4);
    const TPoint top = c->ClientToScreen(TPoint{0, 0});
    // Opening upwards mirrors the overlap, and the exact edge depends on theming: the list ends at
    // the combo's top when themed and one pixel higher when not.
    if (k.atBottom)
      EXPECT_EQ(r.bottom, top.y - 1 + (c->IsThemed() ? 1 : 0)) << "ends above the combo";
    else
      EXPECT_EQ(r.top, top.y + c->GetHeight() - 1);
    // Every row shown can be pointed at and clicked.
    if (k.rows > 0) {
      // Aims at the middle of the last visible row. With twenty items that is row 7, and as the
      // list starts at its first item the click must give Item7.
      const TPoint last{r.left + 10, r.top + 1 + (k.rows - 1) * line + line / 2};
      InjectMouseMove(last.x, last.y);
      MouseClick(last.x, last.y);
      Pump();
      EXPECT_EQ(c->GetText(), u"Item" + IntToStr(k.rows - 1));
    }
    // The empty list has had no click and is still open here, so it is closed explicitly.
    c->Close(false);
    FForms.clear();
  }
}

// Only Enter accepts here. Each other way, by key, mouse, focus or message, must cancel, keep the
// text and raise no selection event.
TEST_F(KLXListCombo, ClosesWithAcceptanceOrCancellation) {
  struct Case {
    const char* how;
    std::function<void(KLXListCombo*, TKLXCustomListComboBox*)> close;
    String text;  // after closing; the start text is "Item2", the list moved to Item3
    std::vector<std::string> events;
  };
  const std::vector<std::string> cancelled{"before", "cancel"};
  const std::vector<Case> cases = {
      {"Enter", [](KLXListCombo*, TKLXCustomListComboBox*) { PressKey(VK_RETURN); }, u"Item3",
       {"before", "selected", "accept", "modified"}},
      {"Escape", [](KLXListCombo*, TKLXCustomListComboBox*) { PressKey(VK_ESCAPE); }, u"Item2", cancelled},
      {"Ctrl+C", [](KLXListCombo*, TKLXCustomListComboBox*) { KLXEditTest::WithKey(VK_CONTROL, 'C'); }, u"Item2",
       cancelled},
      {"button", [](KLXListCombo* t, TKLXCustomListComboBox* c) { t->ClickButton(c); }, u"Item2", cancelled},
      {"edit area", [](KLXListCombo*, TKLXCustomListComboBox* c) { Click(c, 20, 10); }, u"Item2", cancelled},
      {"other control", [](KLXListCombo* t, TKLXCustomListComboBox*) { Click(t->other, 20, 10); }, u"Item2",
       cancelled},
      {"focus moves", [](KLXListCombo* t, TKLXCustomListComboBox*) { t->other->SetFocus(); }, u"Item2", cancelled},
      {"cancel mode", [](KLXListCombo*, TKLXCustomListComboBox* c) { SendMessage(c->GetHandle(), WM_CANCELMODE, 0, 0); },
       u"Item2", cancelled},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.how);
    TKLXCustomListComboBox* c = Combo(5, u"Item2");
    c->Open();
    // Down moves the list from Item2 to Item3, so accepting and cancelling leave different texts
    // and cannot be confused.
    PressKey(VK_DOWN);
    Pump();
    ASSERT_EQ(c->ListBox()->GetItemIndex(), 3);
    EXPECT_EQ(c->GetText(), u"Item2") << "moving in the list leaves the text";
    k.close(this, c);
    Pump();
    EXPECT_FALSE(c->GetDroppedDown());
    EXPECT_FALSE(IsWindowVisible(ListWnd(c)));
    EXPECT_EQ(c->GetText(), k.text);
    EXPECT_EQ(log, k.events);
    // Whatever closed it, the next click on the button opens it again.
    if (c->Focused()) {
      // A press on the button that closes the list suppresses the reopening by that same click.
      // This checks that the suppression does not linger and swallow the next one.
      ClickButton(c);
      EXPECT_TRUE(c->GetDroppedDown());
      c->Close(false);
    }
    FForms.clear();
    log.clear();
  }
}

// The typed text matches no item, so the list opens with nothing selected and Enter has nothing to
// accept: it closes the list and must not replace the text or report a selection.
TEST_F(KLXListCombo, EnterWithNothingChosenKeepsTheTypedText) {
  TKLXCustomListComboBox* c = Combo(3, u"");
  TypeText(u"xyz");
  Pump();
  c->Open();
  Pump();
  ASSERT_EQ(c->ListBox()->GetItemIndex(), -1);
  PressKey(VK_RETURN);
  Pump();
  EXPECT_FALSE(c->GetDroppedDown());
  EXPECT_EQ(c->GetText(), u"xyz");
  EXPECT_EQ(c->GetItemIndex(), -1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "selected"), 0);
}

TEST_F(KLXListCombo, ClosedComboStepsThroughTheItemsWithKeysAndWheel) {
  TKLXCustomListComboBox* c = Combo(3);
  const TPoint at = At(c, 20, 10);
  // The mouse is moved over the combo before each turn so the wheel has it as its target. A delta
  // of -120 is one notch down and moves to the next item.
  auto wheel = [&](int delta) {
    InjectMouseMove(at.x, at.y);
    InjectMouseWheel(delta, at.x, at.y);
    Pump();
  };
  struct Step {
    std::function<void()> act;
    const char16_t* text;
  };
  // The combo starts with no item, so the first notch gives Item0. Of the seven steps the fourth
  // and the last push against an end and change nothing, which leaves the five selections counted
  // below.
  const std::vector<Step> steps = {
      {[&] { wheel(-120); }, u"Item0"}, {[&] { wheel(-120); }, u"Item1"}, {[&] { wheel(-120); }, u"Item2"},
      {[&] { wheel(-120); }, u"Item2"}, {[&] { wheel(120); }, u"Item1"},  {[&] { PressKey(VK_UP); Pump(); }, u"Item0"},
      {[&] { PressKey(VK_UP); Pump(); }, u"Item0"},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].act();
    EXPECT_EQ(c->GetText(), steps[i].text) << "step " << i;
    EXPECT_FALSE(c->GetDroppedDown());
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), "selected"), 5) << "one per step that moved, none at the ends";
}

TEST_F(KLXListCombo, ItemIndexSelectItemAndClear) {
  TKLXCustomListComboBox* c = Combo(3, u"start");
  c->SetItemIndex(2);
  EXPECT_EQ(c->GetText(), u"Item2");
  // Setting the index in code raises the same events as a choice from the list, but no "before",
  // since nothing was opened.
  EXPECT_EQ(log, (std::vector<std::string>{"selected", "accept", "modified"}));
  log.clear();
  // With three items, -2 and 3 lie just outside the range -1 to 2; both are ignored without
  // changing the index or raising an event.
  for (int bad : {-2, 3}) c->SetItemIndex(bad);
  EXPECT_EQ(c->GetItemIndex(), 2);
  EXPECT_TRUE(log.empty());
  c->SelectItem(u"Item0");
  EXPECT_EQ(c->GetText(), u"Item0");
  EXPECT_EQ(c->GetItemIndex(), 0);
  // A text that is not among the items clears the index but leaves the shown text, so the two can
  // differ afterwards.
  c->SelectItem(u"none");
  EXPECT_EQ(c->GetItemIndex(), -1);
  EXPECT_EQ(c->GetText(), u"Item0");
  // Clear takes the items, the index and the text together, unlike the failed selection before it,
  // which kept the text.
  c->Clear();
  EXPECT_EQ(c->GetItems()->GetCount(), 0);
  EXPECT_EQ(c->GetItemIndex(), -1);
  EXPECT_EQ(c->GetText(), u"");
}

TEST_F(KLXListCombo, AllowDropDownAndTheDroppedDownFlag) {
  TKLXCustomListComboBox* c = Combo(3);
  c->SetDroppedDown(true);
  // HandleAllocated is asked first so that the check does not itself create the list's window by
  // reading its handle.
  EXPECT_FALSE(c->ListBox()->HandleAllocated() && IsWindowVisible(ListWnd(c))) << "the flag alone shows nothing";
  c->SetDroppedDown(false);
  bool allow = true;
  // The handler reads the local flag by reference, so each later change of it decides the next
  // click without a new handler.
  c->OnAllowDropDown = [&](TObject*, bool& a) { a = allow; };
  ClickButton(c);
  ASSERT_TRUE(c->GetDroppedDown());
  allow = false;
  // The handler is asked when closing by the button as well as when opening, so a refusal leaves
  // an open list open.
  ClickButton(c);
  EXPECT_TRUE(c->GetDroppedDown()) << "the button cannot close it then";
  allow = true;
  // The press itself cancelled; the click that follows does not reopen.
  ClickButton(c);
  EXPECT_FALSE(c->GetDroppedDown());
  allow = false;
  // The list is closed now, so the same refusal keeps it from opening.
  ClickButton(c);
  EXPECT_FALSE(c->GetDroppedDown());
}

// In the list-only style the text can change only by choosing an item, and the edit area acts like
// the button.
TEST_F(KLXListCombo, ListOnlyStyleTakesNoTypingAndOpensOnAClick) {
  TKLXCustomListComboBox* c = Combo(3, u"Item1");
  c->SetStyle(csDropDownList);
  TypeText(u"x");
  Pump();
  EXPECT_EQ(c->GetText(), u"Item1");
  Click(c, 20, 10);
  Pump();
  ASSERT_TRUE(c->GetDroppedDown()) << "a click anywhere opens a list-only combo";
  // The list opens on the current text, Item1, so one step down and Enter give Item2.
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  Pump();
  EXPECT_FALSE(c->GetDroppedDown());
  EXPECT_EQ(c->GetText(), u"Item2");
  Click(c, 20, 10);
  Pump();
  // Escape after reopening must leave the newly accepted Item2, not go back to the Item1 the test
  // began with.
  PressKey(VK_ESCAPE);
  Pump();
  EXPECT_FALSE(c->GetDroppedDown());
  EXPECT_EQ(c->GetText(), u"Item2");
}

}  // namespace
