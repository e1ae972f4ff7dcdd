// The edit under the mouse and an input method: clicks in the halves of a
// character, drag selection, the selection timer beyond the edge, double
// and triple clicks with the clock advanced, moving a selection by drag and
// drop, and a committed composition as one insertion.
#include "tests/klx/edits/KLXEditTestSupport.h"

namespace {

using KLXEditInput = KLXEditTest;

// XOf gives the x of a zero-based gap between characters, while GetCurrentChar counts from one.
// Gaps 1 and 2 enclose the second W, so two pixels left of its middle the caret goes before it
// (2), and two pixels right of it behind it (3). Clicks outside the text end at the nearest end: 5
// behind four characters, 1 in front.
TEST_F(KLXEditInput, ClickPlacesTheCaret) {
  TKLXCustomEdit* e = FocusedEdit(u"WWWW");
  const int mid = (XOf(e, 1) + XOf(e, 2)) / 2;
  struct Case {
    const char* what;
    int x;
    int caret;
  } cases[] = {
      {"left half of the second character", mid - 2, 2},
      {"right half of the second character", mid + 2, 3},
      {"right of the text", XOf(e, 4) + 30, 5},
      {"left of the text", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClickEdit(e, c.x, 10);
    FClock.Advance(1000);  // no double click
    Pump();
    EXPECT_EQ(e->GetCurrentChar(), c.caret);
    EXPECT_EQ(e->GetSelLength(), 0);
  }
}

TEST_F(KLXEditInput, DragSelects) {
  TKLXCustomEdit* e = FocusedEdit(u"abcdef");
  // The extra pixel puts the mouse just inside the character behind the gap, in its left half, so
  // the gap itself is the nearest one. From gap 1 to gap 4 lie b, c and d, which is start 2 and
  // length 3.
  const TPoint from = AtEdit(e, XOf(e, 1) + 1, 10), to = AtEdit(e, XOf(e, 4) + 1, 10);
  InjectMouseMove(from.x, from.y);
  InjectMouseButton(TMouseButtonId::Left, true, from.x, from.y);
  InjectMouseMove(to.x, to.y);
  InjectMouseButton(TMouseButtonId::Left, false, to.x, to.y);
  Pump();
  EXPECT_EQ(e->GetSelStart(), 2);
  EXPECT_EQ(e->GetSelLength(), 3);
  EXPECT_EQ(e->GetSelText(), u"bcd");
}

TEST_F(KLXEditInput, HeldBeyondTheEdgeScrollsEveryTick) {
  TKLXCustomEdit* e = FocusedEdit(String(60, u'x'), 80);
  Select(e, 0, 0);
  // The edit is 80 wide, so x = 120 lies 40 pixels beyond its right edge, and sixty characters
  // leave plenty of hidden text to scroll through.
  const TPoint in = AtEdit(e, 0, 10), out = AtEdit(e, 120, 10);
  InjectMouseMove(in.x, in.y);
  InjectMouseButton(TMouseButtonId::Left, true, in.x, in.y);
  InjectMouseMove(out.x, out.y);
  Pump();
  // Taken after the move has been handled, so that the loop measures what the timer does with the
  // mouse standing still.
  int caret = e->GetCurrentChar(), hidden = e->GetHiddenLeft();
  for (int tick = 0; tick < 3; ++tick) {
    // Each advance must be long enough for at least one tick, since both the caret and the hidden
    // part have to grow in every round.
    FClock.Advance(200);
    Pump();
    EXPECT_GT(e->GetCurrentChar(), caret);
    EXPECT_GT(e->GetHiddenLeft(), hidden);
    caret = e->GetCurrentChar();
    hidden = e->GetHiddenLeft();
  }
  InjectMouseButton(TMouseButtonId::Left, false, out.x, out.y);
  Pump();
  FClock.Advance(400);
  Pump();
  EXPECT_EQ(e->GetCurrentChar(), caret);  // the timer is gone
  EXPECT_EQ(e->GetSelStart(), 1);
  // The anchor stays before the first character. The caret counts from one, so the selection is
  // one shorter than its number.
  EXPECT_EQ(e->GetSelLength(), caret - 1);
}

TEST_F(KLXEditInput, DoubleAndTripleClicks) {
  struct Case {
    const char* what;
    std::vector<int> gaps;  // clock advance before the second and third click
    int selStart, selLength;
  } cases[] = {
      {"double click selects the word", {0}, 5, 3},
      {"triple click selects all", {0, 0}, 1, 13},
      {"a slow third click starts a new series", {0, 2000}, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomEdit* e = FocusedEdit(u"one two three");
    // Keeps the first click of this case from being counted with the last clicks of the case
    // before.
    FClock.Advance(5000);
    // This is the left half of the w in "two", at gap 5. A single click there puts the caret at 6,
    // which is what the slow third click leaves, with the word selection gone. The word itself
    // starts at 5 and is 3 long, and the whole text is 13.
    const int x = XOf(e, 5) + 1;
    ClickEdit(e, x, 10);
    for (int gap : c.gaps) {
      FClock.Advance(gap);
      ClickEdit(e, x, 10);
    }
    Pump();
    EXPECT_EQ(e->GetSelStart(), c.selStart);
    EXPECT_EQ(e->GetSelLength(), c.selLength);
  }
}

// A move is a removal and an insertion, counted as two undo steps. In the overwrite case "ab"
// leaves " cd", and the drop gap 4 of the old text becomes gap 2 of the new one, giving " cabd"
// with the d still there. A drop inside the selection changes nothing and leaves no undo step, but
// still ends the selection.
TEST_F(KLXEditInput, DragMovesTheSelection) {
  struct Case {
    const char* what;
    int dropIndex;  // zero-based gap the selection is dropped on
    bool overwrite;
    String text;
    int undoSteps;
  } cases[] = {
      {"to the end", 5, false, u" cdab", 2},
      {"inside itself", 1, false, u"ab cd", 0},
      // The moved text is inserted, never written over what is there.
      {"in overwrite mode", 4, true, u" cabd", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomEdit* e = FocusedEdit(u"ab cd");
    Select(e, 0, 2);
    if (c.overwrite) KLXApplication()->SetEditMode(TKLXEditModes{});
    const TPoint from = AtEdit(e, XOf(e, 1) + 1, 10), to = AtEdit(e, XOf(e, c.dropIndex) + 1, 10);
    InjectMouseMove(from.x, from.y);
    InjectMouseButton(TMouseButtonId::Left, true, from.x, from.y);
    // Handled before the mouse moves, to show that pressing on the selection is enough to bring
    // the drag cursor.
    Pump();
    EXPECT_EQ(Screen->GetCursor(), crDrag);
    InjectMouseMove(to.x, to.y);
    InjectMouseButton(TMouseButtonId::Left, false, to.x, to.y);
    Pump();
    EXPECT_EQ(e->GetText(), c.text);
    EXPECT_EQ(e->UndoCount(), c.undoSteps);
    EXPECT_EQ(e->GetSelLength(), 0);
    EXPECT_NE(Screen->GetCursor(), crDrag);
    // The mode belongs to the application, not to the edit, so it would otherwise carry over into
    // the next case. The clock then moves on so that the next press is no double click.
    KLXApplication()->SetEditMode(TKLXEditModes{emInsert});
    FClock.Advance(2000);
  }
}

TEST_F(KLXEditInput, CommittedCompositionIsOneInsertion) {
  TKLXCustomEdit* e = FocusedEdit(u"ab");
  Select(e, 2, 2);
  InjectComposition(u"n");
  InjectComposition(u"ni");
  Pump();
  EXPECT_EQ(e->GetText(), u"ab");  // nothing while composing
  InjectCompositionResult(u"\u4f60\u597d");
  Pump();
  // Both characters arrive as one step: one undo entry and one change event, with the caret at 5
  // behind four characters. Typed one by one they would make two steps.
  EXPECT_EQ(e->GetText(), u"ab\u4f60\u597d");
  EXPECT_EQ(e->UndoCount(), 1);
  EXPECT_EQ(e->GetCurrentChar(), 5);
  EXPECT_EQ(std::count(log.begin(), log.end(), "change"), 1);
  e->Undo();
  EXPECT_EQ(e->GetText(), u"ab");
}

TEST_F(KLXEditInput, CompositionOnReadOnlyFallsToCharacters) {
  TKLXCustomEdit* e = FocusedEdit(u"ab");
  e->SetReadOnly(true);
  // Whichever way the committed text reaches the edit, read-only has to hold.
  InjectCompositionResult(u"xy");
  Pump();
  EXPECT_EQ(e->GetText(), u"ab");
}

TEST_F(KLXEditInput, FocusAndSelection) {
  TKLXCustomEdit* e = FocusedEdit(u"abc");
  TForm* form = static_cast<TForm*>(e->GetParent());
  auto* other = PutOn<TKLXCustomEdit>(form, 10, 40, 100, 21);
  Select(e, 0, 2);
  // The back buffer exists while the edit has the focus and is gone once another control takes it.
  EXPECT_NE(e->BackBuffer(), nullptr);
  other->SetFocus();
  Pump();
  EXPECT_EQ(e->BackBuffer(), nullptr);
  EXPECT_EQ(e->GetSelLength(), 2);  // kept, only hidden
  // AutoSelect selects all on entry.
  e->SetAutoSelect(true);
  // Empties the selection while the edit is without focus, so the length of 3 afterwards can come
  // only from entering it.
  Select(e, 1, 1);
  e->SetFocus();
  Pump();
  EXPECT_EQ(e->GetSelLength(), 3);
}

TEST_F(KLXEditInput, TabOnEnterMovesOn) {
  TKLXCustomEdit* e = FocusedEdit(u"abc");
  TForm* form = static_cast<TForm*>(e->GetParent());
  auto* next = PutOn<TKLXCustomEdit>(form, 10, 40, 100, 21);
  e->SetTabOnEnter(true);
  PressKey(VK_RETURN);
  Pump();
  EXPECT_TRUE(next->Focused());
}

}  // namespace

namespace {

// The clipboard starts with a mark, which tells the two removals apart: "Cut" replaces it with the
// removed a, "Delete" leaves it. Two steps up from no item reach "Delete", one above "Select all".
TEST_F(KLXEditInput, ContextMenu) {
  struct Case {
    const char* what;
    int selFrom, selTo;
    bool suppress, handled;
    std::vector<int> keys;  // in the menu
    String text;
    int selLength;
    String clipboard;
  } cases[] = {
      // Up from no item lands on the last: "Select all".
      {"select all", 1, 1, false, false, {VK_UP, VK_RETURN}, u"abc", 3, u"-"},
      // Down lands on the first enabled item: "Undo" has nothing to undo, "Cut" comes next.
      {"cut", 0, 1, false, false, {VK_DOWN, VK_RETURN}, u"bc", 0, u"a"},
      {"delete", 0, 1, false, false, {VK_UP, VK_UP, VK_RETURN}, u"bc", 0, u"-"},
      {"suppressed", 1, 1, true, false, {VK_UP, VK_RETURN}, u"abc", 0, u"-"},
      {"handled by the event", 1, 1, false, true, {VK_UP, VK_RETURN}, u"abc", 0, u"-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomEdit* e = FocusedEdit(u"abc");
    SetClipboardText(u"-");
    if (c.suppress) {
      TKLXEditOptions o = e->GetOptions();
      o.Include(eoSuppressDefaultMenu);
      e->SetOptions(o);
    }
    bool asked = false;
    // The event is raised in every case, even when the option suppresses the default menu. Setting
    // handled is a second way to keep the menu away; Up and Return then change neither the text
    // nor the selection.
    e->OnContextPopup = [&](TObject*, TPoint, bool& handled) {
      asked = true;
      handled = c.handled;
    };
    Select(e, c.selFrom, c.selTo);
    // The right click must keep the selection, or "Cut" and "Delete" would have nothing to work
    // on.
    ClickEdit(e, 20, 8, TMouseButtonId::Right);
    for (int k : c.keys) PressKey(k);
    Pump();
    EXPECT_TRUE(asked);
    EXPECT_EQ(e->GetText(), c.text);
    EXPECT_EQ(e->GetSelLength(), c.selLength);
    EXPECT_EQ(GetClipboardText(), c.clipboard);
  }
}

}  // namespace
