// The Keyflow tree view worked by mouse and keys through the window
// manager: check boxes and radio buttons, multiple selection with Ctrl and
// Shift, the 3-D expand button, double clicks, link nodes, label editing by
// mouse and the hint for cut-off texts, with the events in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "keyflow/edits/kftreeview.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Messages.h"
#include "tests/klx/edits/KLXPythonSupport.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"
#include "tests/support/Eventually.h"

namespace {

// Turns the control's String into UTF-8, so that node texts can be compared with plain literals
// and gtest can print them when a check fails.
std::string U8Treeviewinput(const String& s) { return StringToUtf8(s); }
// A null node becomes "nil", so an event over empty space still gives a log entry, such as
// "mouseup nil", instead of reading through a null pointer.
std::string Name(TkfTreeNode* n) { return n ? U8Treeviewinput(n->GetText()) : std::string("nil"); }

// Shows what the control keeps to itself: the key its key handling leaves and the hint.
class ProbeTreeTreeviewinput : public TkfTreeView {
 public:
  explicit ProbeTreeTreeviewinput(TComponent* AOwner) : TkfTreeView(AOwner) {}
  // Holds what the last KeyDown left behind and stays as it is until the next key arrives. Zero
  // means the control took the key, anything else that the key is passed on.
  WORD keyLeft = 0;
  // Ask for it again after each step and keep no copy: the pointer is null while no hint is shown.
  THintWindow* Hint() const { return HintWindow; }

 protected:
  // The base class must run first. Key is passed by reference, and its value after that call tells
  // whether the tree consumed it.
  void KeyDown(WORD& Key, TShiftState Shift) override {
    TkfTreeView::KeyDown(Key, Shift);
    keyLeft = Key;
  }
};

// Fixture with one tree in a test window. Input goes in through the helpers of ControlTest, and
// the tests compare the tree's state or the recorded events afterwards.
class KfTreeViewMouse : public ControlTest {
 protected:
  // The base SetUp comes before Make. The final Pump handles the messages caused by creating and
  // placing the tree, so a test begins with a settled control.
  void SetUp() override {
    ControlTest::SetUp();
    tree = Make<ProbeTreeTreeviewinput>();
    tree->SetBounds(10, 10, 300, 250);
    Pump();
  }
  TkfTreeNodes* Items() { return tree->GetItems(); }
  // Without a parent the node goes in as a root, so a test's calls give the order of the roots
  // from top to bottom; with one it becomes a child of that node.
  TkfTreeNode* Add(const char* text, TkfTreeNode* parent = nullptr) {
    return parent ? Items()->AddChild(parent, S(text)) : Items()->Add(nullptr, S(text));
  }
  // Installs handlers that append one line per event to the log. Call it after the nodes are
  // prepared, or the preparation may add entries and break the tests that compare the whole log.
  // The handler for changing leaves its bool argument alone and so vetoes nothing.
  void Record() {
    tree->OnChanging = [this](TObject*, TkfTreeNode* n, bool&) { log.push_back("changing " + Name(n)); };
    tree->OnChange = [this](TObject*, TkfTreeNode* n) { log.push_back("change " + Name(n)); };
    tree->OnExpanded = [this](TObject*, TkfTreeNode* n) { log.push_back("expanded " + Name(n)); };
    tree->OnCollapsed = [this](TObject*, TkfTreeNode* n) { log.push_back("collapsed " + Name(n)); };
    tree->OnToggleCheckbox = [this](TObject*, TkfTreeNode* n) { log.push_back("toggle " + Name(n)); };
    // A press that carries ssDouble is logged as "mousedown2", which keeps the second press of a
    // double click apart from a single one.
    tree->OnMouseDown = [this](TObject*, TkfTreeNode* n, TMouseButton, TShiftState s, int, int) {
      log.push_back(std::string(s.Contains(ssDouble) ? "mousedown2 " : "mousedown ") + Name(n));
    };
    tree->OnMouseUp = [this](TObject*, TkfTreeNode* n, TMouseButton, TShiftState, int, int) {
      log.push_back("mouseup " + Name(n));
    };
    tree->OnDblClick = [this](TObject*, TkfTreeNode* n, TMouseButton, TShiftState, int, int) {
      log.push_back("dblclick " + Name(n));
    };
  }
  // Middle of the node's text in client coordinates: a text from x 40 to 60 gives 50. Passing true
  // to DisplayRect limits the rectangle to the text, while Part passes false for the whole row.
  TPoint Label(TkfTreeNode* n) {
    const TRect r = n->DisplayRect(true);
    return TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The first point of the node's row that hit-tests as `part`.
  TPoint Part(TkfTreeNode* n, TkfHitTest part) {
    // Pending paints have to be done before the scan, because painting can give a node its check
    // box and so change what the row hit-tests as.
    Pump();
    const TRect r = n->DisplayRect(false);
    const int y = (r.top + r.bottom) / 2;
    // Walks the row from the left edge. The point returned lies two pixels beyond the first hit,
    // so that a click does not land on the very border of the part.
    for (int x = 0; x < r.right; ++x)
      if (tree->GetHitTestInfoAt(x, y).Contains(part)) return TPoint{x + 2, y};
    // ADD_FAILURE is used because gtest's ASSERT macros cannot return from a function that has a
    // value. The test is marked as failed but runs on with the point 0, 0.
    ADD_FAILURE() << "no such part in the row of " << Name(n);
    return TPoint{0, 0};
  }
  // Holds the modifier down around the whole click and lets it go again, so that the next plain
  // Click is not taken for a Ctrl or Shift click.
  void ClickWith(int vk, const TPoint& p) {
    InjectKey(vk, true);
    Click(tree, p.x, p.y);
    InjectKey(vk, false);
    Pump();
  }
  // Joins the names in the order of the selection list, which is the order of selecting and not
  // that of the tree: choosing b and then a gives "ba".
  std::string MultiSelected() {
    std::string out;
    for (int i = 0; i < tree->GetMultiSelectListCount(); ++i) out += Name(tree->GetMultiSelectNode(i));
    return out;
  }
  // Changes one option in a copy of the set and hands the whole set back through the setter, so
  // that the other options survive and the control learns of the change.
  void SetOption(TkfTreeViewOption o, bool on) {
    TkfTreeViewOptions options = tree->GetOptions();
    if (on) options.Include(o);
    else options.Exclude(o);
    tree->SetOptions(options);
  }
  ProbeTreeTreeviewinput* tree = nullptr;
  std::vector<std::string> log;
};

// ---- check boxes and radio buttons -----------------------------------------------------------

TEST_F(KfTreeViewMouse, ClickOnACheckBoxFiresItsEventsInOrder) {
  Add("a");
  TkfTreeNode* b = Add("b");
  b->SetCheckboxType(kftvctCheckbox);
  Record();
  // Part only scans and injects nothing, so calling it twice adds no entries to the log.
  Click(tree, Part(b, kfhtOnStateIcon).x, Part(b, kfhtOnStateIcon).y);
  EXPECT_TRUE(b->GetChecked());
  // The click moves the selection first, then reports the press, then toggles the box, and all of
  // that comes before the release is reported.
  EXPECT_EQ(log, (std::vector<std::string>{"changing b", "change b", "mousedown b", "toggle b", "mouseup b"}));
}

// Runs each kind of node through three presses, by mouse or by space bar, and compares the state
// after every press. One node is enough, since the cases differ only in kind, options and input.
TEST_F(KfTreeViewMouse, CheckStatesFollowClicksAndSpace) {
  struct Case {
    const char* name;
    TkfTreeViewCheckboxType kind;
    bool threeState, readOnly, bySpace;
    // Checked and grayed after each of three presses: "c" checked, "g" grayed, "-" neither.
    std::vector<std::string> states;
  };
  // With three states the presses go from checked to checked and grayed to neither, and with two
  // they alternate. A radio button stays checked however often it is pressed, and a read-only tree
  // never leaves "-".
  const std::vector<Case> cases = {
      {"check box", kftvctCheckbox, false, false, false, {"c", "-", "c"}},
      {"three states", kftvctCheckbox, true, false, false, {"c", "cg", "-"}},
      {"three states by space", kftvctCheckbox, true, false, true, {"c", "cg", "-"}},
      {"radio", kftvctRadioGroup, false, false, false, {"c", "c", "c"}},
      {"plain node by space", kftvctNone, false, false, true, {"c", "-", "c"}},
      {"read-only", kftvctCheckbox, false, true, false, {"-", "-", "-"}},
      {"read-only by space", kftvctCheckbox, false, true, true, {"-", "-", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Items()->Clear();
    TkfTreeNode* n = Add("n");
    n->SetCheckboxType(c.kind);
    // Both settings are written in every case, also when false, so that no case inherits them from
    // the one before.
    SetOption(kftvo3StateCheckbox, c.threeState);
    tree->SetReadOnly(c.readOnly);
    // The space bar acts on the selected node and needs the focus on the tree; the mouse cases get
    // the same start so that the two can be compared.
    n->SetSelected(true);
    tree->SetFocus();
    Pump();
    int toggles = 0;
    tree->OnToggleCheckbox = [&](TObject*, TkfTreeNode*) { ++toggles; };
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
      if (c.bySpace) {
        PressKey(VK_SPACE);
        Pump();
        EXPECT_EQ(tree->keyLeft, 0) << "space is the control's, read-only or not";
      } else {
        const TPoint p = Part(n, kfhtOnStateIcon);
        Click(tree, p.x, p.y);
      }
      // Builds the code from both flags: checked and grayed gives "cg", checked alone "c", and
      // neither gives "-", so the string is never empty.
      seen.push_back(std::string(n->GetChecked() ? "c" : "") + (n->GetGrayed() ? "g" : "") +
                     (!n->GetChecked() && !n->GetGrayed() ? "-" : ""));
    }
    EXPECT_EQ(seen, c.states);
    if (c.readOnly) {
      EXPECT_EQ(toggles, 0);
    }
  }
}

TEST_F(KfTreeViewMouse, ARadioClickChecksOneOfItsGroup) {
  TkfTreeNode* a = Add("a");
  TkfTreeNode* b = Add("b");
  // Both nodes are roots and so siblings, which makes them one radio group.
  for (TkfTreeNode* n : {a, b}) n->SetCheckboxType(kftvctRadioGroup);
  a->SetChecked(true);
  // Grays b beforehand, so that the click has to clear the gray as well as move the check from a
  // to b.
  b->SetGrayed(true);
  Record();
  const TPoint p = Part(b, kfhtOnStateIcon);
  Click(tree, p.x, p.y);
  EXPECT_FALSE(a->GetChecked());
  EXPECT_TRUE(b->GetChecked());
  EXPECT_FALSE(b->GetGrayed());
  EXPECT_FALSE(a->GetGrayed()) << "the group's grey goes with it";
}

// ---- multiple selection -----------------------------------------------------------------------

TEST_F(KfTreeViewMouse, ClickCtrlAndShiftSelectRootsOfTheChosenLevel) {
  TkfTreeNode* a = Add("a");
  TkfTreeNode* a1 = Add("1", a);
  for (const char* t : {"b", "c", "d", "e"}) Add(t);
  // Node 1 must be visible, as it is clicked further down.
  a->Expand(false);
  auto* multi = tree->GetMultiSelectAttributes();
  // With the check boxes off, selecting shows in the list alone, and Space has no box to toggle,
  // which the last part of this test depends on.
  multi->SetMultiSelectCheckbox(false);
  multi->SetEnabled(true);
  Pump();
  // Looks the node up by its text and measures it anew on each call, so no stale position is used.
  auto at = [&](const char* t) { return Label(Items()->FindNode(S(t), false)); };

  // A plain click selects b and sets the anchor. Shift on d then fills the range b to d, Ctrl on c
  // takes c out, and Ctrl on e appends e, which gives "bde".
  Click(tree, at("b").x, at("b").y);
  EXPECT_EQ(MultiSelected(), "b");
  ClickWith(VK_SHIFT, at("d"));
  EXPECT_EQ(MultiSelected(), "bcd");
  // The ordinary selection goes along with the click, apart from the list of multi-selected nodes.
  EXPECT_EQ(Name(tree->GetSelected()), "d");
  ClickWith(VK_CONTROL, at("c"));
  EXPECT_EQ(MultiSelected(), "bd");
  ClickWith(VK_CONTROL, at("e"));
  EXPECT_EQ(MultiSelected(), "bde");
  // The anchor is still b: a Shift-click below another parent changes nothing.
  ClickWith(VK_SHIFT, Label(a1));
  EXPECT_EQ(MultiSelected(), "bde");
  // A child is on no multi-select level: it leaves the roots as they are.
  Click(tree, Label(a1).x, Label(a1).y);
  EXPECT_EQ(MultiSelected(), "bde");
  // On a root of the chosen level a plain click replaces the whole list, here three nodes by one.
  Click(tree, at("c").x, at("c").y);
  EXPECT_EQ(MultiSelected(), "c");
  EXPECT_TRUE(Items()->FindNode(u"c", false)->GetMultiSelected());
  EXPECT_FALSE(Items()->FindNode(u"b", false)->GetMultiSelected());

  // Without AutoUnselect a plain click only moves the anchor.
  multi->SetAutoUnselect(false);
  Click(tree, at("e").x, at("e").y);
  EXPECT_EQ(MultiSelected(), "c");
  // The range now runs upwards from the anchor e to c. Since c is already in the list it is not
  // added twice, and d and e follow it.
  ClickWith(VK_SHIFT, at("c"));
  EXPECT_EQ(MultiSelected(), "cde") << "the range from the anchor, added to what was selected";

  // Without check boxes, Ctrl+Space toggles the selected node and plain Space leaves it.
  tree->SetFocus();
  // Makes b the ordinary selection only; it enters the list with Ctrl+Space, at the end, hence
  // "cdeb".
  Items()->FindNode(u"b", false)->SetSelected(true);
  InjectKey(VK_CONTROL, true);
  PressKey(VK_SPACE);
  InjectKey(VK_CONTROL, false);
  Pump();
  EXPECT_EQ(MultiSelected(), "cdeb");
  PressKey(VK_SPACE);
  Pump();
  EXPECT_EQ(MultiSelected(), "cdeb");
  EXPECT_NE(tree->keyLeft, 0) << "the key is left to the window";
}

TEST_F(KfTreeViewMouse, MultiSelectionCheckBoxesFollowTheSelection) {
  TkfTreeNode* a = Add("a");
  TkfTreeNode* a1 = Add("1", a);
  TkfTreeNode* b = Add("b");
  TkfTreeNode* c = Add("c");
  // Node c has a box of its own kind, to set against b, whose box comes from multiple selection
  // alone.
  c->SetCheckboxType(kftvctCheckbox);
  a->Expand(false);
  tree->GetMultiSelectAttributes()->SetEnabled(true);
  Pump();
  // State index 1 stands for a box and -1 for none. The child is not on the multi-select level and
  // therefore gets none.
  EXPECT_EQ(b->GetStateIndex(), 1) << "painting gives a multi-select node its check box";
  EXPECT_EQ(a1->GetStateIndex(), -1);

  Click(tree, Label(b).x, Label(b).y);
  EXPECT_TRUE(b->GetChecked());
  EXPECT_EQ(MultiSelected(), "b");
  // A click on a check box selects by checking.
  const TPoint box = Part(a, kfhtOnStateIcon);
  // Unlike a click on a label, a click on the box adds to the selection: b stays and a follows it.
  Click(tree, box.x, box.y);
  EXPECT_TRUE(a->GetChecked());
  EXPECT_EQ(MultiSelected(), "ba");
  // Space toggles the check box, and with it the selection.
  a->SetSelected(true);
  tree->SetFocus();
  PressKey(VK_SPACE);
  Pump();
  EXPECT_EQ(MultiSelected(), "b");

  // Switched off, the multi-select check boxes go; a check-box kind keeps its own.
  tree->GetMultiSelectAttributes()->SetEnabled(false);
  EXPECT_EQ(b->GetStateIndex(), -1);
  EXPECT_EQ(c->GetStateIndex(), 1);
}

TEST_F(KfTreeViewMouse, MultiSelectAttributesAssignThroughTheirSetters) {
  TkfTreeNode* a = Add("a");
  Add("1", a);
  tree->GetMultiSelectAttributes()->SetEnabled(true);
  Pump();
  // Node a is a root, at level 0, so it can be selected until the level changes to 1 below.
  a->SetMultiSelected(true);
  EXPECT_EQ(MultiSelected(), "a");
  // Attributes that belong to no tree; they only carry values for Assign.
  TkfTVMultiSelectAttributes other(nullptr);
  other.SetEnabled(true);
  other.SetMultiSelectLevel(1);
  other.SetAutoUnselect(false);
  // Going from level 0 to 1 through the setter must also clean up the node that was selected: it
  // loses its check and its box along with its place in the list.
  tree->GetMultiSelectAttributes()->Assign(&other);
  EXPECT_EQ(tree->GetMultiSelectAttributes()->GetMultiSelectLevel(), 1);
  EXPECT_TRUE(tree->GetMultiSelectAttributes()->GetAutoUnselect()) << "not copied";
  EXPECT_EQ(MultiSelected(), "") << "a new level starts an empty selection";
  EXPECT_FALSE(a->GetChecked());
  EXPECT_EQ(a->GetStateIndex(), -1);
}

// Each setter below rearranges the multi-select boxes. One node is at level 0 and the other at
// level 1, so the final level covers one and leaves out the other, and neither may lose its box or
// its check.
TEST_F(KfTreeViewMouse, CheckBoxKindsKeepTheirBoxesWhenMultiSelectionChanges) {
  TkfTreeNode* own = Add("own");
  own->SetCheckboxType(kftvctCheckbox);
  own->SetChecked(true);
  // A radio node unchecks its siblings, whatever their kind: it gets a parent of its own.
  TkfTreeNode* radio = Add("radio", Add("group"));
  radio->SetCheckboxType(kftvctRadioGroup);
  radio->SetChecked(true);
  auto* multi = tree->GetMultiSelectAttributes();
  multi->SetMultiSelectCheckbox(false);
  multi->SetMultiSelectLevel(-1);
  multi->SetMultiSelectCheckbox(true);
  multi->SetMultiSelectLevel(1);
  for (TkfTreeNode* n : {own, radio}) {
    SCOPED_TRACE(Name(n));
    // The index is 1 although both nodes are checked: it tells that there is a box, while
    // GetChecked tells its state.
    EXPECT_EQ(n->GetStateIndex(), 1);
    EXPECT_TRUE(n->GetChecked());
  }
}

// ---- buttons and double clicks ---------------------------------------------------------------

TEST_F(KfTreeViewMouse, ThreeDButtonActsOnlyWhenReleasedOverIt) {
  SetOption(kftvoExpandButtons3D, true);
  TkfTreeNode* a = Add("a");
  Add("1", a);
  Add("b");
  Record();
  // The Inject calls take screen coordinates, whereas Click takes client coordinates of the
  // control.
  const TPoint button = tree->ClientToScreen(Part(a, kfhtOnButton));
  // Pressed, moved off and released elsewhere: nothing.
  InjectMouseMove(button.x, button.y);
  InjectMouseButton(TMouseButtonId::Left, true, button.x, button.y);
  InjectMouseMove(button.x + 60, button.y + 40);
  InjectMouseButton(TMouseButtonId::Left, false, button.x + 60, button.y + 40);
  Pump();
  // Moves the clock on so that the next press counts as a single click and not as the second half
  // of a double click.
  FClock.Advance(1000);
  EXPECT_FALSE(a->GetExpanded());
  // The release still reaches the control, where the pointer is.
  EXPECT_EQ(log, std::vector<std::string>{"mouseup nil"});
  // The mouse capture has to end even when the button did not act, or later mouse input would
  // still go to the tree.
  EXPECT_EQ(GetCapture(), nullptr);
  // Pressed and released over it: open, then closed; the selection stays.
  for (const char* expect : {"expanded a", "collapsed a"}) {
    log.clear();
    InjectMouseMove(button.x, button.y);
    InjectMouseButton(TMouseButtonId::Left, true, button.x, button.y);
    InjectMouseButton(TMouseButtonId::Left, false, button.x, button.y);
    Pump();
    FClock.Advance(1000);
    // The whole log is compared, so a "changing" or "change" entry would fail here; that is how
    // the selection is shown to stay.
    EXPECT_EQ(log, (std::vector<std::string>{expect, "mouseup a"}));
  }
}

// Paints the pushed button and lets it go: the release is sent from the paint
// that shows the press, so the press is seen on the screen before it ends.
class PushProbe : public TkfTreeView {
 public:
  explicit PushProbe(TComponent* AOwner) : TkfTreeView(AOwner) {}
  // Screen position for the release. It must be set before the press, since DrawNode uses it
  // during the paint that follows.
  TPoint release{};
  // The first flag also stops a second release from being sent when the node is painted pushed
  // again.
  bool pushedSeen = false, shifted = false;

 protected:
  // The base class draws first, because the check reads pixels back from the canvas.
  void DrawNode(TkfTreeNode* Node, const TRect& Rect, TkfItemStates State) override {
    TkfTreeView::DrawNode(Node, Rect, State);
    if (!Down || MouseNode != Node || pushedSeen) return;
    pushedSeen = true;
    // The minus of an open node, or the plus's bar, moves one pixel right and down.
    const TRect text = Node->DisplayRect(true);
    const TRect column{text.left - FIndent, text.top, text.left, text.bottom};
    const int x = column.left + 1 + std::min(column.Height() / 4 + 2, 6);
    // Computes the left end of the bar as it lies when not pushed. For a column 16 high, x is left
    // + 1 + 6 and y is top + 8; for 18 high, half is 9 and its odd pixel moves y to top + 10.
    const int half = column.Height() / 2, y = column.top + half + (half % 2);
    // Two pixels are needed: black one to the right and below shows the bar at its new place, and
    // no black to the left of the old start rules out a longer line.
    shifted = GetCanvas()->GetPixel(x + 1, y + 1) == clBlack && GetCanvas()->GetPixel(x - 1, y) != clBlack;
    InjectMouseButton(TMouseButtonId::Left, false, release.x, release.y);
  }
};

TEST_F(KfTreeViewMouse, ThreeDButtonIsDrawnPushedWhilePressed) {
  auto* probe = Make<PushProbe>();
  probe->SetBounds(10, 10, 300, 250);
  TkfTreeViewOptions options = probe->GetOptions();
  options.Include(kftvoExpandButtons3D);
  probe->SetOptions(options);
  TkfTreeNode* a = probe->GetItems()->Add(nullptr, u"a");
  probe->GetItems()->AddChild(a, u"1");
  // Both trees have the same bounds, so the fixture's own must be hidden for the other to be seen
  // and to get the mouse.
  tree->SetVisible(false);
  Pump();
  const TRect text = a->DisplayRect(true);
  const int y = (text.top + text.bottom) / 2;
  // Scans for the button by hand, because Part works on the fixture's tree only.
  int x = 0;
  while (x < text.left && !probe->GetHitTestInfoAt(x, y).Contains(kfhtOnButton)) ++x;
  ASSERT_LT(x, text.left);
  const TPoint at = probe->ClientToScreen(TPoint{x + 2, y});
  probe->release = at;
  InjectMouseMove(at.x, at.y);
  InjectMouseButton(TMouseButtonId::Left, true, at.x, at.y);
  // This one Pump covers press, pushed paint and release, as the release is injected from within
  // the paint.
  Pump();
  EXPECT_TRUE(probe->pushedSeen);
  EXPECT_TRUE(probe->shifted);
  EXPECT_TRUE(a->GetExpanded());
}

TEST_F(KfTreeViewMouse, DoubleClickExpandsOnlyWithItsOption) {
  TkfTreeNode* a = Add("a");
  Add("1", a);
  Record();
  SetOption(kftvoExpandOnDblClk, false);
  const TPoint p = Label(a);
  DblClick(tree, p.x, p.y);
  EXPECT_FALSE(a->GetExpanded());
  // Searches the log instead of comparing it whole, since the presses and releases of a double
  // click are logged too. The event comes with the option on or off; only the expanding depends on
  // it.
  EXPECT_NE(std::find(log.begin(), log.end(), "dblclick a"), log.end());
  SetOption(kftvoExpandOnDblClk, true);
  log.clear();
  DblClick(tree, p.x, p.y);
  EXPECT_TRUE(a->GetExpanded());
  EXPECT_NE(std::find(log.begin(), log.end(), "dblclick a"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "expanded a"), log.end());
}

TEST_F(KfTreeViewMouse, ClickOnTheSelectedLabelEditsIt) {
  SetOption(kftvoEditText, true);
  TkfTreeNode* a = Add("old");
  Pump();
  Record();
  // At this event the node still has its old text and the new one is in s, hence "edited old
  // older".
  tree->OnEdited = [this](TObject*, TkfTreeNode* n, String& s) { log.push_back("edited " + Name(n) + " " + U8Treeviewinput(s)); };
  const TPoint p = Label(a);
  Click(tree, p.x, p.y);
  // The first click selects the node; the second falls on a label already selected and asks for
  // editing. The editor opens only after some time, so the clock is moved on before looking for
  // it.
  Click(tree, p.x, p.y);
  FClock.Advance(1000);
  Pump();
  ASSERT_TRUE(tree->IsEditing());
  // End puts the caret behind the text and drops any marking, so the typed letters are appended:
  // "old" becomes "older".
  PressKey(VK_END);
  TypeText(u"er");
  PressKey(VK_RETURN);
  Pump();
  EXPECT_EQ(log.back(), "edited old older");
  EXPECT_EQ(U8Treeviewinput(a->GetText()), "older");
}

// ---- dragging ---------------------------------------------------------------------------------

TEST_F(KfTreeViewMouse, DraggedNodeIsDroppedOnTheNodeUnderThePointer) {
  tree->SetDragMode(dmAutomatic);
  tree->RecreateWnd();
  TkfTreeNode* a = Add("a");
  Add("b");
  TkfTreeNode* c = Add("c");
  Pump();
  Record();
  log.clear();
  bool image = false;
  // The drag images exist only during the drag, so they are looked at here and found to be null
  // again after the drop.
  tree->OnStartDrag = [&](TObject*, TDragObject*&) {
    image = tree->GetDragImages() != nullptr;
    log.push_back("start " + Name(tree->GetSelected()));
  };
  tree->OnDragOver = [this](TObject*, TObject* source, int, int, TDragState state, bool& accept) {
    // Indexed by TDragState, so the names must stay in the order of its values.
    static const char* names[] = {"enter", "leave", "move"};
    log.push_back(std::string("over ") + names[state] + " " + Name(tree->GetDropTarget()));
    // Accepts only a drag from this tree, and not over the dragged node itself, which is the
    // selected one.
    accept = source == tree && tree->GetDropTarget() != tree->GetSelected();
  };
  tree->OnDragDrop = [this](TObject*, TObject*, int, int) {
    log.push_back("drop " + Name(tree->GetDropTarget()));
    tree->GetSelected()->MoveTo(tree->GetDropTarget(), kfnaInsertAfter);
  };
  tree->OnEndDrag = [this](TObject*, TObject* target, int, int) {
    log.push_back(target ? "end on tree" : "end nowhere");
  };
  const TPoint from = tree->ClientToScreen(Label(a)), to = tree->ClientToScreen(Label(c));
  InjectMouseMove(from.x, from.y);
  InjectMouseButton(TMouseButtonId::Left, true, from.x, from.y);
  // Moves far enough from the press to begin the drag; the next move brings the pointer over c.
  InjectMouseMove(from.x + 12, from.y + 12);
  InjectMouseMove(to.x, to.y);
  InjectMouseButton(TMouseButtonId::Left, false, to.x, to.y);
  Pump();
  EXPECT_TRUE(image);
  // No "mouseup" entry appears, because the release ends the drag instead. Moving a behind c turns
  // a, b, c into b, c, a.
  EXPECT_EQ(log, (std::vector<std::string>{"changing a", "change a", "mousedown a", "start a", "over enter c",
                                           "drop c", "end on tree"}));
  EXPECT_EQ(Name(Items()->GetFirstNode()), "b");
  EXPECT_EQ(Name(Items()->GetFirstNode()->GetNextSibling()), "c");
  EXPECT_EQ(Name(Items()->GetFirstNode()->GetNextSibling()->GetNextSibling()), "a");
  EXPECT_EQ(tree->GetDropTarget(), nullptr);
  EXPECT_EQ(tree->GetDragImages(), nullptr);

  // Refused over its own node, and ended by Escape: no drop.
  FClock.Advance(1000);
  log.clear();
  const TPoint b = tree->ClientToScreen(Label(Items()->GetFirstNode()));
  InjectMouseMove(b.x, b.y);
  InjectMouseButton(TMouseButtonId::Left, true, b.x, b.y);
  InjectMouseMove(b.x + 12, b.y + 12);
  InjectMouseMove(b.x + 2, b.y);
  // Escape comes while the button is still down, so the drag is over before the release and the
  // release cannot drop.
  InjectKey(VK_ESCAPE, true);
  InjectKey(VK_ESCAPE, false);
  InjectMouseButton(TMouseButtonId::Left, false, b.x, b.y);
  Pump();
  // The search counts entries that begin with "drop", so the "over" entries do not matter.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("drop", 0) == 0; }), 0);
  EXPECT_NE(std::find(log.begin(), log.end(), "end nowhere"), log.end());
  EXPECT_EQ(Name(Items()->GetFirstNode()), "b");
}

TEST_F(KfTreeViewMouse, DraggedNodeIsDroppedOntoAListBox) {
  tree->SetDragMode(dmAutomatic);
  tree->RecreateWnd();
  auto* list = Make<TListBox>();
  // The tree ends at x 310, so the list box stands beside it without overlap.
  list->SetBounds(320, 10, 70, 200);
  list->GetItems()->Add(u"first");
  TkfTreeNode* a = Add("a");
  Add("b");
  Pump();
  std::vector<std::string> events;
  // Starts as a real node, so that null at the end proves both that the handler ran and that the
  // tree had let go of its drop target.
  TkfTreeNode* overList = a;
  list->OnDragOver = [&](TObject*, TObject* source, int, int, TDragState state, bool& accept) {
    static const char* names[] = {"enter", "leave", "move"};
    events.push_back(std::string("list ") + names[state]);
    overList = tree->GetDropTarget();
    accept = source == tree && tree->GetDragImages() != nullptr;
  };
  list->OnDragDrop = [&](TObject*, TObject*, int, int) {
    events.push_back("list drop");
    // Only the text is copied, which is why the tree still has the node afterwards.
    list->GetItems()->Add(tree->GetSelected()->GetText());
  };
  tree->OnEndDrag = [&](TObject*, TObject* target, int, int) {
    events.push_back(target == list ? "end on list" : "end elsewhere");
  };
  const TPoint from = tree->ClientToScreen(Label(a)), to = list->ClientToScreen(TPoint{20, 50});
  InjectMouseMove(from.x, from.y);
  InjectMouseButton(TMouseButtonId::Left, true, from.x, from.y);
  InjectMouseMove(from.x + 12, from.y + 12);
  // Two moves over the list are needed: the first gives "list enter" and the second "list move".
  InjectMouseMove(to.x - 10, to.y);
  InjectMouseMove(to.x, to.y);
  InjectMouseButton(TMouseButtonId::Left, false, to.x, to.y);
  Pump();
  EXPECT_EQ(events, (std::vector<std::string>{"list enter", "list move", "list drop", "end on list"}));
  EXPECT_EQ(overList, nullptr) << "the tree's drop target goes when the pointer leaves it";
  ASSERT_EQ(list->GetItems()->GetCount(), 2);
  EXPECT_EQ(U8Treeviewinput(list->GetItems()->Get(1)), "a");
  EXPECT_EQ(Name(Items()->GetFirstNode()), "a") << "the tree keeps its node";
  EXPECT_EQ(tree->GetDragImages(), nullptr);
  EXPECT_FALSE(tree->Dragging());
}

// ---- links ------------------------------------------------------------------------------------

TEST_F(KfTreeViewMouse, ReleasingOnALinkOpensItsTarget) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs going on at the same time out of each other's
  // directory.
  const fs::path dir = fs::temp_directory_path() / ("kftreelink" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path marker = dir / "opened";
  const fs::path program = dir / "open-me";
  {
    // The stream lives in a block of its own, so the script is written out and closed before it is
    // started.
    std::ofstream out(program);
    // When run, the script creates the marker file, and its existence shows that the link was
    // opened.
    out << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  }
  // The owner needs the right to execute, or the script could not be started.
  fs::permissions(program, fs::perms::owner_all);
  SetOption(kftvoAutoURL, true);
  TkfTreeNode* plain = Add("plain");
  TkfTreeNode* link = Add("link");
  link->SetStringData(S(program.string().c_str()));
  Pump();
  Click(tree, Label(plain).x, Label(plain).y);
  Click(tree, Label(link).x, Label(link).y);
  bool opened = false;
  // The script runs as a process of its own and may finish after the click has returned, so the
  // marker is waited for.
  opened = Eventually([&] { return fs::exists(marker); });
  EXPECT_TRUE(opened);
  fs::remove_all(dir);
}

// ---- hint -------------------------------------------------------------------------------------

TEST_F(KfTreeViewMouse, CutOffTextsShowAHintThatGoesAfterSeventeenTicks) {
  TkfTreeNode* shortNode = Add("short");
  TkfTreeNode* longNode = Add("a node text far too long for the two hundred and ninety pixels of this tree");
  Add("third");
  Pump();
  // Moves the pointer without pressing and pumps, so the tree has handled the move before the hint
  // is checked.
  auto moveTo = [&](TkfTreeNode* n) {
    const TPoint p = tree->ClientToScreen(Label(n));
    InjectMouseMove(p.x, p.y);
    Pump();
  };
  moveTo(shortNode);
  EXPECT_EQ(tree->Hint(), nullptr) << "the text fits";
  moveTo(longNode);
  // ASSERT stops the test here, because the lines below read through the pointer.
  ASSERT_NE(tree->Hint(), nullptr);
  EXPECT_TRUE(IsWindowVisible(tree->Hint()->GetHandle()));
  EXPECT_EQ(tree->Hint()->GetParent(), nullptr) << "a top-level window";
  EXPECT_EQ(U8Treeviewinput(tree->Hint()->GetText()), U8Treeviewinput(longNode->GetText()));
  RECT r;
  GetWindowRect(tree->Hint()->GetHandle(), &r);
  const TRect text = longNode->DisplayRect(true);
  EXPECT_EQ((TPoint{r.left, r.top}), tree->ClientToScreen(TPoint{text.left - 1, text.top - 2}));
  // The hint is wider than the room between the start of the text and the tree's right edge, so it
  // shows more than the cut-off row can.
  EXPECT_GT(r.right - r.left, tree->GetClientWidth() - text.left);
  Pump();
  EXPECT_EQ(WindowPixel(tree->Hint()->GetHandle(), 1, 1), Argb(clInfoBk)) << "the hint paints its background";
  // Each step advances 250 and pumps, so that every tick is handled by itself. After 16 steps, at
  // 4000, the hint must still be there; the seventeenth, at 4250, removes it.
  for (int tick = 0; tick < 16; ++tick) {
    FClock.Advance(250);
    Pump();
  }
  EXPECT_NE(tree->Hint(), nullptr) << "after 16 ticks";
  FClock.Advance(250);
  Pump();
  EXPECT_EQ(tree->Hint(), nullptr) << "after 17 ticks";

  // Shown again on another visit, and gone once the pointer leaves the control.
  moveTo(shortNode);
  moveTo(longNode);
  ASSERT_NE(tree->Hint(), nullptr);
  const TPoint outside = tree->ClientToScreen(TPoint{-40, -5});
  InjectMouseMove(outside.x, outside.y);
  // A single tick is enough once the pointer is outside; the seventeen are not waited for.
  FClock.Advance(250);
  Pump();
  EXPECT_EQ(tree->Hint(), nullptr);
}

}  // namespace
