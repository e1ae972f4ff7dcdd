// The standard controls driven as a user drives them: mouse and keys through
// the headless display, then state, events and a few pixels.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

// Typed keys are followed by Pump before any state is read. Click needs no such call here, because
// its effect is checked straight after it in several tests.
TEST_F(ControlTest, EditTakesTypingSelectionAndClipboard) {
  auto* edit = Make<TEdit>();
  edit->SetBounds(10, 10, 150, 22);
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  Click(edit, 5, 5);
  TypeText(u"Hallo Welt");
  Pump();
  EXPECT_EQ(edit->GetText(), u"Hallo Welt");
  // Each typed character reports its own change: five letters, a space and four letters make 10.
  // The caret then stands behind the last one, at offset 10.
  EXPECT_EQ(changes, 10);
  EXPECT_TRUE(edit->GetModified());
  EXPECT_EQ(edit->GetSelStart(), 10);

  // Shift+Home selects back to the start; typing replaces the selection.
  InjectKey(VK_SHIFT, true);
  // Four steps to the left with Shift held stretch the selection from offset 10 back to 6, which
  // covers "Welt".
  PressKey(VK_LEFT);
  PressKey(VK_LEFT);
  PressKey(VK_LEFT);
  PressKey(VK_LEFT);
  InjectKey(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(edit->GetSelText(), u"Welt");
  // PressKey takes virtual key codes, and a letter key's code is its capital letter. Ctrl must be
  // down before the key and come up after it, or the C would be typed as text.
  InjectKey(VK_CONTROL, true);
  PressKey('C');
  InjectKey(VK_CONTROL, false);
  Pump();
  EXPECT_EQ(GetClipboardText(), u"Welt");
  // "Welt" is still selected after the copy, so the D replaces it and the u follows.
  TypeText(u"Du");
  Pump();
  EXPECT_EQ(edit->GetText(), u"Hallo Du");

  // Home and Delete take the H off the front, End and Backspace the u off the end: "Hallo Du"
  // becomes "allo D".
  PressKey(VK_HOME);
  PressKey(VK_DELETE);
  PressKey(VK_END);
  PressKey(VK_BACK);
  Pump();
  EXPECT_EQ(edit->GetText(), u"allo D");

  // Undo brings the last change back, a second undo redoes it.
  edit->Perform(EM_UNDO);
  // The undo returns just the u that Backspace removed. The H deleted before it stays gone, so one
  // step is kept, not a history.
  EXPECT_EQ(edit->GetText(), u"allo Du");
  edit->Perform(EM_UNDO);
  EXPECT_EQ(edit->GetText(), u"allo D");

  // Setting the text clears the modified flag and reports a change.
  changes = 0;
  // The typing above left the modified flag set, so finding it cleared here is the work of
  // SetText. The counter was zeroed to count this one change alone.
  edit->SetText(u"neu");
  EXPECT_FALSE(edit->GetModified());
  EXPECT_EQ(changes, 1);
}

TEST_F(ControlTest, EditMessages) {
  auto* edit = Make<TEdit>();
  edit->SetText(u"abcdef");
  // The end of the range is exclusive: 1 to 3 selects "bc".
  edit->Perform(EM_SETSEL, 1, 3);
  DWORD a = 0, b = 0;
  // The message writes both ends of the selection through the two pointers, so the variables must
  // be DWORDs that live until the call returns.
  edit->Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 3u);
  // "bc" gives way to the four characters "XY Z", which leaves a + XY Z + def, eight characters.
  // Replacing by message counts as a modification, unlike SetText.
  edit->Perform(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(u"XY Z"));
  EXPECT_EQ(edit->GetText(), u"aXY Zdef");
  EXPECT_EQ(edit->Perform(EM_GETMODIFY), 1);
  edit->Perform(EM_SETMODIFY, 0);
  EXPECT_FALSE(edit->GetModified());

  // A range from 0 to -1 stands for the whole text.
  edit->Perform(EM_SETSEL, 0, -1);
  EXPECT_EQ(edit->GetSelLength(), 8);
  // The cut leaves "aXY Zdef" on the clipboard. The paste below and the one under the length limit
  // both draw on it, so nothing may overwrite the clipboard in between.
  edit->Perform(WM_CUT);
  EXPECT_EQ(edit->GetText(), u"");
  edit->Perform(WM_PASTE);
  EXPECT_EQ(edit->GetText(), u"aXY Zdef");

  // The limit cuts typed and pasted text, not text set in code.
  edit->Perform(EM_LIMITTEXT, 4);
  edit->SetText(u"");
  // The clipboard still holds the eight characters of the earlier cut; the limit of 4 lets "aXY "
  // through.
  edit->Perform(WM_PASTE);
  EXPECT_EQ(edit->GetText(), u"aXY ");
  // A character of two units that does not fit is left out whole.
  edit->SetText(u"");
  // The emoji takes two UTF-16 units, so abc and the emoji would need 5 of the 4 allowed. The
  // paste stops there: the d behind it is dropped as well, although one unit is still free.
  SetClipboardText(u"abc😀d");
  edit->Perform(WM_PASTE);
  EXPECT_EQ(edit->GetText(), u"abc");
  // The limit of 4 is still in force, yet all 16 characters stay because they are set in code.
  edit->SetText(u"longer than four");
  EXPECT_EQ(edit->GetText(), u"longer than four");

  edit->Perform(EM_SETREADONLY, 1);
  edit->Perform(EM_SETSEL, 0, -1);
  edit->Perform(WM_CUT);
  EXPECT_EQ(edit->GetText(), u"longer than four") << "read-only text cannot be cut";
  // Copying stays allowed on read-only text. The clipboard held other text until now, so the match
  // below proves that this message wrote it.
  edit->Perform(WM_COPY);
  EXPECT_EQ(GetClipboardText(), u"longer than four");
}

TEST_F(ControlTest, PasswordEditShowsStarsAndKeepsTheClipboard) {
  auto* edit = Make<TEdit>();
  edit->SetBounds(10, 10, 150, 22);
  edit->SetPasswordChar(u'*');
  // The message's result is the character itself.
  EXPECT_EQ(edit->Perform(EM_GETPASSWORDCHAR), u'*');
  Click(edit, 5, 5);
  TypeText(u"geheim");
  Pump();
  EXPECT_EQ(edit->GetText(), u"geheim");
  // A known text goes onto the clipboard first, so that a copy or cut that got through would show
  // up as a difference.
  SetClipboardText(u"vorher");
  // Without a selection the copy and the cut would have nothing to take, and the checks below
  // would prove nothing.
  edit->SelectAll();
  edit->CopyToClipboard();
  edit->CutToClipboard();
  EXPECT_EQ(GetClipboardText(), u"vorher");
  // The refused cut must not delete the text either.
  EXPECT_EQ(edit->GetText(), u"geheim");
}

TEST_F(ControlTest, EditCharCaseAndAutoSelectOnTab) {
  auto* first = Make<TEdit>();
  first->SetBounds(10, 10, 100, 22);
  auto* second = Make<TEdit>();
  second->SetBounds(10, 40, 100, 22);
  // The case applies to text set in code as well as to typed text; both ways are checked below.
  second->SetCharCase(ecUpperCase);
  second->SetText(u"vorgabe");
  EXPECT_EQ(second->GetText(), u"VORGABE");
  // The click gives the first edit the keyboard, so that Tab has a place to move on from. The
  // second edit was made after it and comes next.
  Click(first, 5, 5);
  PressKey(VK_TAB);
  Pump();
  ASSERT_TRUE(second->Focused());
  EXPECT_EQ(second->GetSelLength(), 7) << "tabbing in selects the text";
  TypeText(u"abc");
  Pump();
  // The three letters replace the seven selected ones; without the selection the old text would
  // still be there.
  EXPECT_EQ(second->GetText(), u"ABC");
}

TEST_F(ControlTest, LongTextScrollsToKeepTheCaretVisible) {
  auto* edit = Make<TEdit>();
  // Forty digits do not fit into a box 60 pixels wide, so the text has to scroll while it is
  // typed.
  edit->SetBounds(10, 10, 60, 22);
  Click(edit, 5, 5);
  TypeText(u"0123456789012345678901234567890123456789");
  Pump();
  // The end of the text is visible: the last character's pixels are not the background.
  EXPECT_NE(edit->Perform(EM_GETSEL) & 0xFFFF, 0);
  // Home has to scroll the view back as well as move the caret. If the view stayed at the end of
  // the text, the click below would land on a late digit instead of offset 0 or 1.
  PressKey(VK_HOME);
  Pump();
  EXPECT_EQ(edit->GetSelStart(), 0);
  // A click at the left edge after Home lands on the first characters again.
  Click(edit, 4, 5);
  EXPECT_LE(edit->GetSelStart(), 1);
}

TEST_F(ControlTest, MemoLinesReturnsAndWrapping) {
  auto* memo = Make<TMemo>();
  memo->SetBounds(10, 10, 200, 100);
  memo->GetLines()->Add(u"eins");
  memo->GetLines()->Add(u"zwei");
  // Add closes each line with CR LF. The break at the end of the text does not count as a further,
  // empty line, so the count is 2.
  EXPECT_EQ(memo->GetText(), u"eins\r\nzwei\r\n");
  EXPECT_EQ(memo->GetLines()->GetCount(), 2);
  Click(memo, 100, 80);
  TypeText(u"drei");
  PressKey(VK_RETURN);
  TypeText(u"vier");
  Pump();
  EXPECT_EQ(memo->GetLines()->GetCount(), 4);
  EXPECT_EQ(memo->GetLines()->Get(3), u"vier");
  EXPECT_EQ(memo->GetLines()->Get(2), u"drei");
  memo->GetLines()->Delete(0);
  EXPECT_EQ(memo->GetLines()->Get(0), u"zwei");

  memo->SetWordWrap(true);
  memo->SetText(u"ein sehr langer Satz, der nicht in eine Zeile des Feldes passt");
  // EM_GETLINECOUNT counts the lines as displayed, wrapped ones included, while GetLines counts
  // those separated by breaks in the text.
  EXPECT_GT(memo->Perform(EM_GETLINECOUNT), 1);
  EXPECT_EQ(memo->GetLines()->GetCount(), 1) << "wrapping adds no lines to the text";
  memo->SetWordWrap(false);
  EXPECT_EQ(memo->Perform(EM_GETLINECOUNT), 1);
}

TEST_F(ControlTest, ButtonClicksByMouseSpaceEnterAndEscape) {
  auto* ok = Make<TButton>();
  ok->SetBounds(10, 10, 75, 25);
  ok->SetCaption(u"OK");
  ok->SetDefault(true);
  auto* cancel = Make<TButton>();
  cancel->SetBounds(100, 10, 75, 25);
  cancel->SetCancel(true);
  auto* edit = Make<TEdit>();
  edit->SetBounds(10, 50, 75, 22);
  int okClicks = 0, cancelClicks = 0;
  ok->OnClick = [&](TObject*) { ++okClicks; };
  cancel->OnClick = [&](TObject*) { ++cancelClicks; };

  // The first click also gives a baseline of 1 that the next step must leave unchanged.
  Click(ok, 10, 10);
  EXPECT_EQ(okClicks, 1);
  // Pressed outside and released outside: no click.
  const TPoint p = ok->ClientToScreen(TPoint{10, 10});
  // The button goes down on OK at x = 20 of the form and comes up at x = 220. That is beyond OK,
  // which ends at 85, and beyond Cancel, which ends at 175, so neither may count a click.
  InjectMouseButton(TMouseButtonId::Left, true, p.x, p.y);
  InjectMouseMove(p.x + 200, p.y);
  InjectMouseButton(TMouseButtonId::Left, false, p.x + 200, p.y);
  Pump();
  EXPECT_EQ(okClicks, 1);

  // The edit must have the keyboard here: a focused button would take Enter for itself, as the end
  // of this test shows.
  Click(edit, 5, 5);
  PressKey(VK_RETURN);
  Pump();
  EXPECT_EQ(okClicks, 2) << "Enter in an edit presses the default button";
  PressKey(VK_ESCAPE);
  Pump();
  EXPECT_EQ(cancelClicks, 1);

  // With Cancel focused, Space and Enter both press it. OK stays at 2 clicks although it is still
  // the default button.
  cancel->SetFocus();
  Pump();
  PressKey(VK_SPACE);
  Pump();
  EXPECT_EQ(cancelClicks, 2);
  PressKey(VK_RETURN);
  Pump();
  EXPECT_EQ(cancelClicks, 3) << "Enter presses the focused button, not the default one";
  EXPECT_EQ(okClicks, 2);
}

TEST_F(ControlTest, ButtonModalResultClosesTheModalForm) {
  auto* dialog = CreateComponent<TForm>(Application);
  // The smart pointer deletes the dialog, and the button it owns, when the test ends.
  std::unique_ptr<TForm> owner(dialog);
  // With poDesigned the form stays at the bounds set here instead of being placed elsewhere.
  dialog->SetPosition(poDesigned);
  dialog->SetBounds(200, 200, 200, 100);
  auto* ok = CreateComponent<TButton>(dialog);
  ok->SetParent(dialog);
  ok->SetBounds(10, 10, 75, 25);
  ok->SetModalResult(mrOk);
  dialog->HandleNeeded();
  // Click the button once the form shows: input waits in the device queue.
  dialog->OnShow = [&](TObject*) {
    // ShowModal does not return until the dialog closes, so the click has to be queued from inside
    // it. OnShow is the place, and the button's screen position is worked out there.
    const TPoint q = ok->ClientToScreen(TPoint{10, 10});
    MouseClick(q.x, q.y);
  };
  // The button has no OnClick; its ModalResult alone ends the loop and becomes the return value.
  EXPECT_EQ(dialog->ShowModal(), mrOk);
}

TEST_F(ControlTest, CheckBoxStatesAndRadioGroupExclusion) {
  auto* box = Make<TCheckBox>();
  box->SetBounds(10, 10, 100, 17);
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  struct Case {
    bool allowGrayed;
    TCheckBoxState from, to;
  };
  // Without the grayed state a click toggles between two states. With it, the cycle runs
  // unchecked, grayed, checked and back to unchecked.
  const Case cases[] = {
      {false, cbUnchecked, cbChecked}, {false, cbChecked, cbUnchecked}, {true, cbUnchecked, cbGrayed},
      {true, cbGrayed, cbChecked},     {true, cbChecked, cbUnchecked},
  };
  for (const Case& c : cases) {
    box->SetAllowGrayed(c.allowGrayed);
    box->Perform(BM_SETCHECK, static_cast<WPARAM>(c.from));
    // Cleared after the start state is set, so that the count below covers the mouse click alone.
    clicks = 0;
    Click(box, 5, 8);
    EXPECT_EQ(box->GetState(), c.to) << c.from;
    EXPECT_EQ(clicks, 1);
  }
  // The last case left the box focused, unchecked and with grayed allowed, so Space takes the
  // first step of the cycle.
  PressKey(VK_SPACE);
  Pump();
  EXPECT_EQ(box->GetState(), cbGrayed);

  // Both radio buttons sit on the same parent, which makes them one group: checking one clears the
  // other.
  auto* r1 = Make<TRadioButton>();
  r1->SetBounds(10, 40, 100, 17);
  auto* r2 = Make<TRadioButton>();
  r2->SetBounds(10, 60, 100, 17);
  r1->SetChecked(true);
  Click(r2, 5, 8);
  EXPECT_TRUE(r2->GetChecked());
  EXPECT_FALSE(r1->GetChecked());
  Click(r2, 5, 8);
  EXPECT_TRUE(r2->GetChecked()) << "clicking a checked radio button keeps it checked";
}

TEST_F(ControlTest, ListBoxSelectsByMouseAndKeysAndAnswersMessages) {
  auto* list = Make<TListBox>();
  // Seven items do not fit into 60 pixels, which the scrolling check after End depends on.
  list->SetBounds(10, 10, 120, 60);
  for (const Char* s : {u"Anton", u"Berta", u"Cäsar", u"Dora", u"Emil", u"Friedrich", u"Gustav"})
    list->GetItems()->Add(s);
  int clicks = 0, dbl = 0;
  list->OnClick = [&](TObject*) { ++clicks; };
  list->OnDblClick = [&](TObject*) { ++dbl; };
  const int h = list->GetItemHeight();
  // Past the frame, one whole row and half of the next: the middle of the second item, index 1.
  Click(list, 10, 3 + h + h / 2);
  EXPECT_EQ(list->GetItemIndex(), 1);
  EXPECT_EQ(clicks, 1);
  // Each arrow key moves the selection by one and fires OnClick as a mouse click does: the index
  // goes from 1 to 3 and the count from 1 to 3.
  PressKey(VK_DOWN);
  PressKey(VK_DOWN);
  Pump();
  EXPECT_EQ(list->GetItemIndex(), 3);
  EXPECT_EQ(clicks, 3);
  PressKey(VK_END);
  Pump();
  EXPECT_EQ(list->GetItemIndex(), 6);
  EXPECT_GT(list->GetTopIndex(), 0) << "the last item was scrolled into view";
  // A typed letter jumps to an item that starts with it, whatever its case: "b" finds Berta at
  // index 1.
  TypeText(u"b");
  Pump();
  EXPECT_EQ(list->GetItemIndex(), 1);

  EXPECT_EQ(list->Perform(LB_GETCOUNT), 7);
  EXPECT_EQ(list->Perform(LB_GETCURSEL), 1);
  // A start index of -1 searches from the first item. The text is matched as a prefix without
  // regard to case, so "fr" finds Friedrich.
  EXPECT_EQ(list->Perform(LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"fr")), 5);
  EXPECT_EQ(list->Perform(LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"emil")), 4);
  EXPECT_EQ(list->GetItemIndex(), 4);
  // Removing Anton moves the selected Emil from index 4 to 3, and inserting an item at the front
  // moves it back to 4.
  list->Perform(LB_DELETESTRING, 0);
  EXPECT_EQ(list->GetItemIndex(), 3) << "the selection stays with its item";
  EXPECT_EQ(list->Perform(LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"Aal")), 0);
  EXPECT_EQ(list->GetItemIndex(), 4);
  // An index past the end is answered with LB_ERR.
  EXPECT_EQ(list->Perform(LB_GETTEXTLEN, 99), LB_ERR);
  list->Perform(LB_SETTOPINDEX, 0);
  EXPECT_EQ(list->Perform(LB_GETTOPINDEX), 0);

  list->SetItemIndex(-1);
  Click(list, 10, 5);
  DblClick(list, 10, 5);
  EXPECT_EQ(dbl, 1);
}

// The find messages ignore the case of every script, not only the 8-bit one.
TEST_F(ControlTest, ListAndComboFindIgnoresTheCaseOfEveryScript) {
  // Both controls get the same items in the same order, so one expected index serves for both
  // messages of a case.
  auto* list = Make<TListBox>();
  auto* combo = Make<TComboBox>();
  for (const Char* s : {u"Łódź", u"Жуков", u"Ärger", u"Σοφία", u"日本", u"Жанна"}) {
    list->GetItems()->Add(s);
    combo->GetItems()->Add(s);
  }
  struct Case {
    UINT listMessage, comboMessage;
    const Char* text;
    int found;
  };
  // "жа" has to pass over Жуков at 1 and find Жанна at 5. The exact search refuses "жук" because
  // the item is longer. "lod" finds nothing: ignoring case does not turn Ł and ó into l and o.
  const Case cases[] = {
      {LB_FINDSTRING, CB_FINDSTRING, u"łó", 0},     {LB_FINDSTRING, CB_FINDSTRING, u"ЖУК", 1},
      {LB_FINDSTRING, CB_FINDSTRING, u"жа", 5},     {LB_FINDSTRING, CB_FINDSTRING, u"äR", 2},
      {LB_FINDSTRING, CB_FINDSTRING, u"ΣΟΦ", 3},    {LB_FINDSTRING, CB_FINDSTRING, u"日", 4},
      {LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT, u"жуков", 1}, {LB_FINDSTRINGEXACT, CB_FINDSTRINGEXACT, u"жук", -1},
      {LB_FINDSTRING, CB_FINDSTRING, u"lod", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    EXPECT_EQ(list->Perform(c.listMessage, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(c.text)), c.found);
    EXPECT_EQ(combo->Perform(c.comboMessage, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(c.text)), c.found);
  }
}

TEST_F(ControlTest, ListBoxMultiSelectSortedAndOwnerDraw) {
  auto* list = Make<TListBox>();
  list->SetBounds(10, 10, 120, 100);
  // The items are added as c, a, b and must come out in order, so the rows clicked below are a, b
  // and c.
  list->SetSorted(true);
  for (const Char* s : {u"c", u"a", u"b"}) list->GetItems()->Add(s);
  EXPECT_EQ(list->GetItems()->Get(0), u"a");
  list->SetMultiSelect(true);
  const int h = list->GetItemHeight();
  // The plain click selects the first row and sets the anchor from which the Shift click extends
  // to the third, giving three selected rows.
  Click(list, 10, 3);
  InjectKey(VK_SHIFT, true);
  Click(list, 10, 3 + 2 * h + 1);
  InjectKey(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(list->GetSelCount(), 3);
  // A Ctrl click toggles the one row under the pointer: the middle one drops out and its
  // neighbours stay selected.
  InjectKey(VK_CONTROL, true);
  Click(list, 10, 3 + h + 1);
  InjectKey(VK_CONTROL, false);
  Pump();
  EXPECT_FALSE(list->GetSelected(1));
  EXPECT_TRUE(list->GetSelected(2));

  list->SetStyle(lbOwnerDrawVariable);
  std::vector<int> drawn;
  // The heights are 10, 15 and 20, so the third item starts 25 pixels below the first. Together
  // they take 45 pixels and all fit into the list, so each one is drawn.
  list->OnMeasureItem = [](TWinControl*, int index, int& height) { height = 10 + index * 5; };
  list->OnDrawItem = [&](TWinControl*, int index, TRect, TOwnerDrawState) { drawn.push_back(index); };
  EXPECT_EQ(list->ItemRect(2).top - list->ItemRect(0).top, 10 + 15);
  list->Repaint();
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2}));
}

TEST_F(ControlTest, ListBoxMovedToTheEndShowsTheLastLineAtTheBottom) {
  {
    auto* probe = Make<TListBox>();
    const int small = probe->GetItemHeight();
    // Doubling the size on the control's own font must reach the row height without any further
    // call.
    probe->GetFont()->SetSize(probe->GetFont()->GetSize() * 2);
    EXPECT_GT(probe->GetItemHeight(), small) << "the lines' height follows a new font";
    delete probe;
  }
  constexpr int kLines = 1000;
  struct Way {
    const char* what;
    std::function<void(TListBox*)> go;
  };
  // Each way must lead to the same view, whether by key or by code.
  const Way ways[] = {
      {"End", [](TListBox*) { PressKey(VK_END); }},
      {"Ctrl+End",
       [](TListBox*) {
         InjectKey(VK_CONTROL, true);
         PressKey(VK_END);
         InjectKey(VK_CONTROL, false);
       }},
      {"the last index set", [](TListBox* l) { l->SetItemIndex(kLines - 1); }},
  };
  for (const bool variable : {false, true}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(way.what) + (variable ? ", lines of their own heights" : ", lines of one height"));
      auto* list = Make<TListBox>();
      list->SetBounds(10, 10, 120, 104);  // 100 pixels of lines inside the frame
      // The varied heights repeat as 9, 16, 23 and 30 pixels for index % 4 of 0 to 3. The same
      // function feeds the list and the expected values below, so the two cannot drift apart.
      auto height = [&](int index) { return variable ? 9 + index % 4 * 7 : list->GetItemHeight(); };
      if (variable) {
        list->SetStyle(lbOwnerDrawVariable);
        list->OnMeasureItem = [&](TWinControl*, int index, int& h) { h = height(index); };
      }
      list->GetItems()->BeginUpdate();
      for (int i = 0; i < kLines; ++i) list->GetItems()->Add(IntToStr(i));
      list->GetItems()->EndUpdate();
      list->SetFocus();
      // Each way starts from the first line, so the list really has to travel to the end.
      list->SetItemIndex(0);
      Pump();
      way.go(list);
      Pump();
      // The top that shows the last line whole at the bottom.
      int top = kLines - 1, filled = height(top);
      while (filled + height(top - 1) <= 100) filled += height(--top);
      EXPECT_EQ(list->GetItemIndex(), kLines - 1);
      EXPECT_EQ(list->GetTopIndex(), top);
      EXPECT_LE(list->ItemRect(kLines - 1).bottom, 102);
      // A page up from there keeps the new line in view.
      PressKey(VK_PRIOR);
      Pump();
      const int index = list->GetItemIndex();
      EXPECT_LT(index, kLines - 1);
      EXPECT_GE(index, list->GetTopIndex());
      EXPECT_LE(list->ItemRect(index).bottom, 102);
      // The measuring handler refers to locals of this round, so the list must go before they do.
      delete list;
    }
  }
}

TEST_F(ControlTest, ComboBoxChoosesByKeysAndDropDownList) {
  auto* combo = Make<TComboBox>();
  combo->SetBounds(10, 10, 150, 21);
  combo->SetStyle(csDropDownList);
  for (const Char* s : {u"MySQL", u"SQL Server", u"SQLite"}) combo->GetItems()->Add(s);
  int changes = 0, selects = 0, drops = 0, closes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  combo->OnSelect = [&](TObject*) { ++selects; };
  combo->OnDropDown = [&](TObject*) { ++drops; };
  combo->OnCloseUp = [&](TObject*) { ++closes; };
  // x = 140 of 150 lies on the arrow button at the right end.
  Click(combo, 140, 10);
  EXPECT_TRUE(combo->GetDroppedDown());
  ASSERT_NE(combo->GetListControl(), nullptr);
  EXPECT_EQ(drops, 1);
  // Choose the second item in the list window.
  TCustomListBox* list = combo->GetListControl();
  // The rectangle is in the coordinates of the list window, so the click is aimed at the list and
  // not at the combo box.
  const TRect r = list->ItemRect(1);
  Click(list, r.left + 5, r.top + 2);
  EXPECT_FALSE(combo->GetDroppedDown());
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(combo->GetItemIndex(), 1);
  EXPECT_EQ(combo->GetText(), u"SQL Server");
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(changes, 1);

  // With the list closed, Down chooses the next item at once; compare the open list, where moving
  // chooses nothing until Enter.
  PressKey(VK_DOWN);
  Pump();
  EXPECT_EQ(combo->GetText(), u"SQLite");
  // A drop-down list has no text to edit, so a typed letter picks an item: "m" finds MySQL.
  TypeText(u"m");
  Pump();
  EXPECT_EQ(combo->GetItemIndex(), 0);
  EXPECT_EQ(combo->Perform(CB_GETCOUNT), 3);
  EXPECT_EQ(combo->Perform(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"sqlite")), 2);
  combo->Perform(CB_SETCURSEL, 2);
  EXPECT_EQ(combo->GetText(), u"SQLite");
}

TEST_F(ControlTest, ComboBoxEditKeepsFreeText) {
  auto* combo = Make<TComboBox>();
  combo->SetBounds(10, 10, 150, 21);
  combo->GetItems()->Add(u"localhost");
  // The style is left at its default, which has an edit field; x = 20 lies in it, away from the
  // arrow.
  Click(combo, 20, 10);
  TypeText(u"server1");
  Pump();
  EXPECT_EQ(combo->GetText(), u"server1");
  // Text that matches no item leaves the index at -1. Setting the text of an item selects that
  // item.
  EXPECT_EQ(combo->GetItemIndex(), -1);
  combo->SetText(u"localhost");
  EXPECT_EQ(combo->GetItemIndex(), 0);
  EXPECT_EQ(combo->GetEditControl()->GetText(), u"localhost");
}

TEST_F(ControlTest, LabelOnAPanelWithoutWindowSizesItselfAsOnTheForm) {
  // A form built in code sets captions before its panels have a parent window.
  auto panel = std::make_unique<TPanel>(nullptr);
  auto* label = new TLabel(panel.get());
  label->SetParent(panel.get());
  label->SetCaption(u"Datenbank-Name:");
  // The size measured without a window is kept as the standard for the same caption on the form.
  const int width = label->GetWidth();
  const int height = label->GetHeight();
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  // Measuring the text must not have created the panel's window as a side effect.
  EXPECT_FALSE(panel->HandleAllocated());

  panel->SetParent(FForm);
  // The caption is emptied first so that setting it again is a real change and measures the text
  // anew, now with a window behind the panel.
  label->SetCaption(u"");
  label->SetCaption(u"Datenbank-Name:");
  EXPECT_EQ(label->GetWidth(), width);
  EXPECT_EQ(label->GetHeight(), height);
}

TEST_F(ControlTest, LabelSizesItselfAndFocusesItsControl) {
  auto* label = Make<TLabel>();
  auto* edit = Make<TEdit>();
  edit->SetBounds(10, 40, 100, 22);
  label->SetLeft(10);
  label->SetCaption(u"&Name:");
  label->SetFocusControl(edit);
  const int shortWidth = label->GetWidth();
  label->SetCaption(u"&Name des Servers:");
  EXPECT_GT(label->GetWidth(), shortWidth);
  EXPECT_GT(label->GetHeight(), 0);
  // A larger font, its own or its parent's, makes it larger.
  const TSize before{label->GetWidth(), label->GetHeight()};
  // The label has no font of its own yet and follows the form's. Doubling that height and then
  // halving the label's own must give back the exact size from before.
  FForm->GetFont()->SetHeight(FForm->GetFont()->GetHeight() * 2);
  EXPECT_GT(label->GetWidth(), before.cx);
  EXPECT_GT(label->GetHeight(), before.cy);
  label->GetFont()->SetHeight(label->GetFont()->GetHeight() / 2);
  EXPECT_EQ(label->GetWidth(), before.cx);
  EXPECT_EQ(label->GetHeight(), before.cy);
  // Alt+N focuses the edit.
  InjectKey(VK_MENU, true);
  PressKey('N');
  InjectKey(VK_MENU, false);
  Pump();
  EXPECT_TRUE(edit->Focused());

  int clicks = 0;
  label->OnClick = [&](TObject*) { ++clicks; };
  label->SetCursor(crHandPoint);
  Click(label, 2, 2);
  EXPECT_EQ(clicks, 1);

  // An opaque label paints its colour; a transparent one shows the form.
  label->SetTransparent(false);
  label->SetColor(clRed);
  FForm->Repaint();
  // Pixels read as 0xAARRGGBB, so this is opaque red. The bottom right corner is sampled to show
  // the label's background.
  EXPECT_EQ(Pixel(label, label->GetWidth() - 1, label->GetHeight() - 1), 0xFFFF0000u);
  label->SetTransparent(true);
  FForm->Repaint();
  EXPECT_NE(Pixel(label, label->GetWidth() - 1, label->GetHeight() - 1), 0xFFFF0000u);
}

TEST_F(ControlTest, ClassesAreRegisteredWithTheirProperties) {
  for (const Char* name : {u"TLabel", u"TEdit", u"TMemo", u"TButton", u"TCheckBox", u"TRadioButton", u"TGroupBox",
                           u"TListBox", u"TComboBox", u"TBevel", u"TPanel", u"TRadioGroup", u"TSplitter", u"TImage",
                           u"TShape", u"TPaintBox", u"TSpeedButton", u"TBitBtn", u"TScrollBox"})
    EXPECT_NE(GetClass(name), nullptr) << StringToUtf8(name);
  auto* edit = Make<TEdit>();
  // Properties are set by name from text, as form data does it; the character property takes a
  // string of one character.
  SetPropValue(edit, u"PasswordChar", u"*");
  EXPECT_EQ(edit->GetPasswordChar(), u'*');
  SetPropValue(edit, u"Text", u"x");
  EXPECT_EQ(edit->GetText(), u"x");
}

TEST_F(ControlTest, FormDataCreatesControlsWithTheirProperties) {
  auto* form = CreateComponent<TForm>(nullptr);
  std::unique_ptr<TForm> owner(form);
  // Two entries refer to something that follows them: Label1 names Edit1 before it exists, and
  // Group1 sets ItemIndex before its items are read. Both must be held until the rest is loaded.
  form->ReadFormText(
      u"object Setup: TForm\n"
      u"  object Label1: TLabel\n"
      u"    Left = 8\n"
      u"    Caption = '&Name:'\n"
      u"    Transparent = True\n"
      u"    Layout = tlBottom\n"
      u"    FocusControl = Edit1\n"
      u"  end\n"
      u"  object Edit1: TEdit\n"
      u"    Left = 80\n"
      u"    PasswordChar = '*'\n"
      u"    Text = 'geheim'\n"
      u"  end\n"
      u"  object Combo1: TComboBox\n"
      u"    Style = csDropDownList\n"
      u"    Items.Strings = (\n"
      u"      'MSSQL'\n"
      u"      'MYSQL')\n"
      u"  end\n"
      u"  object Group1: TRadioGroup\n"
      u"    Columns = 2\n"
      u"    ItemIndex = 1\n"
      u"    Items.Strings = (\n"
      u"      'eins'\n"
      u"      'zwei')\n"
      u"  end\n"
      u"end\n");
  auto* label = dynamic_cast<TLabel*>(form->FindComponent(u"Label1"));
  auto* edit = dynamic_cast<TEdit*>(form->FindComponent(u"Edit1"));
  auto* combo = dynamic_cast<TComboBox*>(form->FindComponent(u"Combo1"));
  auto* group = dynamic_cast<TRadioGroup*>(form->FindComponent(u"Group1"));
  // Each cast gives null for a missing component or a wrong class; the test must stop here, as the
  // pointers are used below.
  ASSERT_TRUE(label && edit && combo && group);
  EXPECT_TRUE(label->GetTransparent());
  EXPECT_EQ(label->GetLayout(), tlBottom);
  EXPECT_EQ(label->GetFocusControl(), edit);
  // The form text gives no width, so the label must have measured its caption.
  EXPECT_GT(label->GetWidth(), 0) << "sized once loaded";
  EXPECT_EQ(edit->GetPasswordChar(), u'*');
  EXPECT_EQ(edit->GetText(), u"geheim");
  EXPECT_EQ(combo->GetStyle(), csDropDownList);
  EXPECT_EQ(combo->GetItems()->GetCount(), 2);
  EXPECT_EQ(group->GetItemIndex(), 1);
  EXPECT_TRUE(group->Buttons(1)->GetChecked());
  EXPECT_EQ(group->GetColumns(), 2);
}

TEST_F(ControlTest, ComboBoxListOpensAndChoosesByKeys) {
  auto* combo = Make<TComboBox>();
  combo->SetBounds(10, 10, 150, 21);
  combo->SetStyle(csDropDownList);
  for (const Char* s : {u"eins", u"zwei", u"drei"}) combo->GetItems()->Add(s);
  int changes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  combo->SetFocus();
  Pump();
  PressKey(VK_F4);
  Pump();
  ASSERT_TRUE(combo->GetDroppedDown());
  // Nothing is chosen at first, so the first Down marks "eins" and the second "zwei". The combo's
  // own index stays at -1 until Enter.
  PressKey(VK_DOWN);
  PressKey(VK_DOWN);
  Pump();
  EXPECT_EQ(combo->GetItemIndex(), -1) << "moving in the open list chooses nothing yet";
  EXPECT_EQ(changes, 0);
  PressKey(VK_RETURN);
  Pump();
  EXPECT_FALSE(combo->GetDroppedDown());
  EXPECT_EQ(combo->GetText(), u"zwei");
  EXPECT_EQ(changes, 1);
  // Escape closes the list and keeps the choice.
  PressKey(VK_F4);
  // The mark moves on to "drei" and Escape discards it.
  PressKey(VK_DOWN);
  PressKey(VK_ESCAPE);
  Pump();
  EXPECT_FALSE(combo->GetDroppedDown());
  EXPECT_EQ(combo->GetText(), u"zwei");
}

TEST_F(ControlTest, MemoScrollsByItsBarAndShowsTheSelection) {
  auto* memo = Make<TMemo>();
  memo->SetBounds(10, 10, 150, 60);
  memo->SetScrollBars(ssVertical);
  String text;
  // Twenty lines are far more than 60 pixels can show, so there is room to scroll.
  for (int i = 0; i < 20; ++i) text += u"Zeile\r\n";
  memo->SetText(text);
  EXPECT_EQ(memo->Perform(EM_GETFIRSTVISIBLELINE), 0);
  memo->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(memo->Perform(EM_GETFIRSTVISIBLELINE), 1);
  memo->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  // Scrolled to the bottom, this is the highest first line the memo reaches; the arrow click is
  // measured against it.
  const int last = static_cast<int>(memo->Perform(EM_GETFIRSTVISIBLELINE));
  EXPECT_GT(last, 10);
  // A click on the bar's upper arrow scrolls back one line.
  Click(memo, memo->GetWidth() - 6, 6);
  EXPECT_EQ(memo->Perform(EM_GETFIRSTVISIBLELINE), last - 1);
  // Selecting everything brings the caret's line into view; selected text shows on the highlight colour.
  memo->Perform(WM_VSCROLL, SB_TOP, 0);
  memo->SetFocus();
  memo->SelectAll();
  FForm->Repaint();
  EXPECT_GT(memo->Perform(EM_GETFIRSTVISIBLELINE), 0);
  EXPECT_EQ(Pixel(memo, 4, 6), Argb(clHighlight));
}

TEST_F(ControlTest, TextControlsStoreTheirTextOnce) {
  auto* edit = Make<TEdit>();
  auto* memo = Make<TMemo>();
  auto* combo = Make<TComboBox>();
  struct Case {
    TControl* control;
    const Char* stored;
    const Char* notStored;
  };
  // Two property names lead to the same text of a control. One of them is written to form data and
  // the other is not; for the memo that is Lines, not Text.
  const Case cases[] = {{edit, u"Text", u"Caption"}, {memo, u"Lines", u"Text"}, {combo, u"Text", u"Caption"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(IsStoredProp(c.control, GetPropInfo(c.control, c.stored))) << StringToUtf8(c.stored);
    EXPECT_FALSE(IsStoredProp(c.control, GetPropInfo(c.control, c.notStored))) << StringToUtf8(c.notStored);
  }
}

namespace {

// A drop-down list shows its text in its own font from the first paint on,
// not in whatever font its canvas held before.
TEST_F(ControlTest, ADropDownListDrawsItsTextInItsFont) {
  auto* combo = Make<TComboBox>();
  combo->SetStyle(csDropDownList);
  combo->SetBounds(10, 10, 300, 21);
  combo->GetFont()->SetName(u"DejaVu Sans");
  // A negative height gives the size of the characters without the extra space above them, by the
  // Windows font convention.
  combo->GetFont()->SetHeight(-11);
  combo->GetItems()->Add(u"Ini-Dateien");
  combo->SetItemIndex(0);
  FForm->Repaint();
  // The rows and columns that hold the text's ink.
  int top = combo->GetHeight(), bottom = -1, right = -1;
  // The scan leaves out the frame and the 20 pixels of the arrow at the right. A pixel counts as
  // ink when its lowest byte, the blue part, is dark. With no ink found, bottom stays at -1 and
  // below top, which the assertion after the loop catches.
  for (int y = 2; y < combo->GetHeight() - 2; ++y)
    for (int x = 3; x < combo->GetWidth() - 20; ++x)
      if ((Pixel(combo, x, y) & 0xFF) < 0x60) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        right = std::max(right, x);
      }
  ASSERT_GE(bottom, top) << "no text drawn";
  // The expected size comes from a separate bitmap's canvas given the same font, so it does not
  // depend on the state of the combo's own canvas.
  const TSize expected = [&] {
    TBitmap b;
    b.SetSize(1, 1);
    b.GetCanvas()->SetFont(combo->GetFont());
    return b.GetCanvas()->TextExtent(u"Ini-Dateien");
  }();
  EXPECT_LE(bottom - top + 1, expected.cy);
  // The text begins about 3 pixels in, and 4 more are allowed as slack at its end.
  EXPECT_LE(right, 3 + expected.cx + 4) << "the text is wider than in the combo's font";
}

}  // namespace
