// The edit engine driven as a user drives it: typing and deleting in insert
// and overwrite mode, the MaxLength limit, selecting with Shift and arrows,
// undo and redo, the clipboard, search and replace, and the edit messages.
#include "klx/edits/KLXBaseEdit.h"

#include "klx/controls/KLXSimpleLabel.h"

#include "platform/vcl/Dialogs.h"
#include "tests/klx/edits/KLXEditTestSupport.h"

namespace {

using KLXBaseEdit = KLXEditTest;

// One row of the typing test: the state to set up, the action, and the state expected afterwards.
// The selection goes in counted from zero, but the caret comes out counted from one, so a caret
// behind "abc" is 4.
struct EditCase {
  const char* what;
  String start;
  int selFrom, selTo;  // zero-based, as EM_SETSEL takes them
  // Zero stands for no limit: the rows with 0 take any text typed into them.
  int maxLength;
  bool overwrite;
  // Runs once text, limit, selection and mode are in place.
  std::function<void()> act;
  String text;
  int caret;
  int selLength;
  int undoSteps;
  bool modified;
};

TEST_F(KLXBaseEdit, TypingAndDeleting) {
  // These helpers return the action instead of performing it, because the table is built before
  // there is an edit with the focus. The captured pointer refers to a string literal, which lives
  // as long as the program.
  const auto type = [](const char16_t* s) { return [s] { TypeText(s); }; };
  const auto key = [](int vk) { return [vk] { PressKey(vk); }; };
  // Shift stays down over all the presses, so they extend one selection from one anchor.
  const auto shifted = [](int vk, int times) {
    return [vk, times] {
      InjectKey(VK_SHIFT, true);
      for (int i = 0; i < times; ++i) PressKey(vk);
      InjectKey(VK_SHIFT, false);
    };
  };
  // Each typed character is an undo step of its own, so "abc" counts three, while typing over a
  // selection is one step for removal and insertion together. In the row with limit 4, x takes the
  // place of the selected a and fills the text again, so y is refused: "xbcd" with one step.
  // Overwriting a CR LF pair takes both units for one character. Keys that find nothing to remove
  // leave no step and do not set Modified.
  const EditCase cases[] = {
      {"type into empty", u"", 0, 0, 0, false, type(u"abc"), u"abc", 4, 0, 3, true},
      {"type in the middle", u"ad", 1, 1, 0, false, type(u"bc"), u"abcd", 4, 0, 2, true},
      {"type over a selection", u"abcd", 1, 3, 0, false, type(u"X"), u"aXd", 3, 0, 1, true},
      // An insertion MaxLength refuses changes nothing at all.
      {"full at MaxLength", u"abc", 1, 1, 3, false, type(u"x"), u"abc", 2, 0, 0, false},
      {"selection kept when the insertion does not fit", u"abcd", 0, 1, 4, false, type(u"xy"), u"xbcd", 2, 0, 1,
       true},
      {"overwrite replaces", u"abc", 1, 1, 0, true, type(u"X"), u"aXc", 3, 0, 1, true},
      {"overwrite a CR LF pair", u"a\r\nb", 1, 1, 0, true, type(u"X"), u"aXb", 3, 0, 1, true},
      {"overwrite at the end appends", u"ab", 2, 2, 0, true, type(u"c"), u"abc", 4, 0, 1, true},
      {"backspace at the start", u"abc", 0, 0, 0, false, key(VK_BACK), u"abc", 1, 0, 0, false},
      {"backspace", u"abc", 2, 2, 0, false, key(VK_BACK), u"ac", 2, 0, 1, true},
      {"backspace a selection", u"abcd", 1, 3, 0, false, key(VK_BACK), u"ad", 2, 0, 1, true},
      {"delete", u"abc", 0, 0, 0, false, key(VK_DELETE), u"bc", 1, 0, 1, true},
      {"delete on empty", u"", 0, 0, 0, false, key(VK_DELETE), u"", 1, 0, 0, false},
      {"shift+right selects", u"abcd", 1, 1, 0, false, shifted(VK_RIGHT, 2), u"abcd", 4, 2, 0, false},
      {"shift+left shrinks from the right end", u"abcd", 0, 0, 0, false,
       [] {
         // The anchor stays at 0. Three steps right and one left put the caret behind the second
         // character: position 3 and length 2.
         InjectKey(VK_SHIFT, true);
         PressKey(VK_RIGHT);
         PressKey(VK_RIGHT);
         PressKey(VK_RIGHT);
         PressKey(VK_LEFT);
         InjectKey(VK_SHIFT, false);
       },
       u"abcd", 3, 2, 0, false},
      {"shift+right past an anchor at the right flips", u"abcd", 2, 2, 0, false,
       [] {
         // The anchor is at 2. One step left selects b, the next empties the selection again, and
         // the third selects c on the other side, with the caret at 4.
         InjectKey(VK_SHIFT, true);
         PressKey(VK_LEFT);
         PressKey(VK_RIGHT);
         PressKey(VK_RIGHT);
         InjectKey(VK_SHIFT, false);
       },
       u"abcd", 4, 1, 0, false},
      {"ctrl+left goes a word back", u"one two", 7, 7, 0, false, [] { WithKey(VK_CONTROL, VK_LEFT); }, u"one two",
       4, 0, 0, false},
      {"home and end", u"abc", 1, 1, 0, false,
       [] {
         // End first takes the caret away to 4, so the final 1 is the work of Home.
         PressKey(VK_END);
         PressKey(VK_HOME);
       },
       u"abc", 1, 0, 0, false},
      {"escape drops the selection", u"abc", 0, 2, 0, false, key(VK_ESCAPE), u"abc", 1, 0, 0, false},
      {"ctrl+a", u"abc", 1, 1, 0, false, [] { WithKey(VK_CONTROL, 'A'); }, u"abc", 4, 3, 0, false},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomEdit* e = FocusedEdit(c.start);
    e->SetMaxLength(c.maxLength);
    Select(e, c.selFrom, c.selTo);
    // An empty set of modes means overwriting; emInsert in the set means inserting.
    if (c.overwrite) KLXApplication()->SetEditMode(TKLXEditModes{});
    c.act();
    Pump();
    // The mode is shared through the application, so the next row would otherwise start in
    // overwrite mode. It changes back only after Pump has let the edit handle the keys.
    KLXApplication()->SetEditMode(TKLXEditModes{emInsert});
    EXPECT_EQ(e->GetText(), c.text);
    EXPECT_EQ(e->GetCurrentChar(), c.caret);
    EXPECT_EQ(e->GetSelLength(), c.selLength);
    EXPECT_EQ(e->UndoCount(), c.undoSteps);
    // The flag must agree with the number of steps, also where a refused key has left none.
    EXPECT_EQ(e->GetCanUndo(), c.undoSteps > 0);
    EXPECT_EQ(e->GetModified(), c.modified);
  }
}

TEST_F(KLXBaseEdit, EventsOfOneTypedCharacter) {
  TKLXCustomEdit* e = FocusedEdit(u"ab");
  Select(e, 2, 2);
  // Drops what the preparation has logged, so that the comparison sees nothing but the typed
  // character. It checks the order as well: the key events enclose the changes, and the change is
  // reported before the cursor.
  log.clear();
  TypeText(u"c");
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"keydown", "keypress", "modified", "at3", "change", "cursor", "keyup"}));
  log.clear();
  TypeText(u"d");
  Pump();
  // Modified is reported once, when it changes.
  EXPECT_EQ(log, (std::vector<std::string>{"keydown", "keypress", "at4", "change", "cursor", "keyup"}));
}

// Setting the text from code is no user edit: it leaves no undo step and does not set Modified,
// though MaxLength still applies.
TEST_F(KLXBaseEdit, SetTextKeepsUndoAndModifiedAlone) {
  TKLXCustomEdit* e = FocusedEdit(u"abc");
  e->SetText(u"abc");
  // Setting the text it already has must raise no event at all.
  EXPECT_TRUE(log.empty());
  e->SetMaxLength(4);
  e->SetText(u"abcdef");
  EXPECT_EQ(e->GetText(), u"abcd");
  EXPECT_FALSE(e->GetModified());
  EXPECT_EQ(e->UndoCount(), 0);
  EXPECT_EQ(e->GetCurrentChar(), 1);
  // The limit ends inside a character of two units: it is left out whole.
  e->SetMaxLength(3);
  // The emoji would take units 3 and 4. Cutting at 3 would leave half a pair, so the result is one
  // unit shorter than the limit allows.
  e->SetText(u"ab😀c");
  EXPECT_EQ(e->GetText(), u"ab");
}

// The steps build on one another, so their order matters. An undo moves one step over to redo and
// a redo moves it back, which keeps the sum at 3. Typing x after an undo ends that: the undo count
// goes from 2 to 3, and the step waiting for redo is lost.
TEST_F(KLXBaseEdit, UndoAndRedo) {
  struct Step {
    const char* what;
    std::function<void(TKLXCustomEdit*)> act;
    String text;
    int undo, redo;
  } steps[] = {
      {"type", [](TKLXCustomEdit*) { TypeText(u"abc"); }, u"abc", 3, 0},
      {"undo", [](TKLXCustomEdit* e) { e->Undo(); }, u"ab", 2, 1},
      {"undo by ctrl-less message", [](TKLXCustomEdit* e) { SendMessage(e->GetHandle(), EM_UNDO, 0, 0); }, u"a", 1,
       2},
      {"redo", [](TKLXCustomEdit* e) { e->Redo(); }, u"ab", 2, 1},
      {"redo", [](TKLXCustomEdit* e) { e->Redo(); }, u"abc", 3, 0},
      {"undo", [](TKLXCustomEdit* e) { e->Undo(); }, u"ab", 2, 1},
      {"typing empties redo", [](TKLXCustomEdit*) { TypeText(u"x"); }, u"abx", 3, 0},
      {"undo all", [](TKLXCustomEdit* e) { while (e->GetCanUndo()) e->Undo(); }, u"", 0, 3},
      {"undo on empty stack", [](TKLXCustomEdit* e) { e->Undo(); }, u"", 0, 3},
  };
  TKLXCustomEdit* e = FocusedEdit(u"");
  // Nothing to undo yet.
  EXPECT_EQ(SendMessage(e->GetHandle(), EM_CANUNDO, 0, 0), 0);
  // The same edit goes through all the steps, so the first failure can bring others after it.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act(e);
    Pump();
    EXPECT_EQ(e->GetText(), s.text);
    EXPECT_EQ(e->UndoCount(), s.undo);
    EXPECT_EQ(e->RedoCount(), s.redo);
  }
}

// One Undo has to bring back the full starting text, so what was removed must be kept in the same
// step as what was typed. For the CR LF row that means both units, although a single X replaced
// them. Redo must then lead to the same result as the typing.
TEST_F(KLXBaseEdit, UndoBringsBackWhatWasRemoved) {
  struct Case {
    const char* what;
    String start;
    int selFrom, selTo;
    bool overwrite;
    const char16_t* typed;
    String after;
  } cases[] = {
      {"overwritten character", u"abc", 1, 1, true, u"X", u"aXc"},
      {"overwritten CR LF", u"a\r\nb", 1, 1, true, u"X", u"aXb"},
      {"replaced selection", u"abcd", 1, 3, false, u"X", u"aXd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomEdit* e = FocusedEdit(c.start);
    Select(e, c.selFrom, c.selTo);
    if (c.overwrite) KLXApplication()->SetEditMode(TKLXEditModes{});
    TypeText(c.typed);
    Pump();
    // Set back before Undo and Redo, so these run in insert mode even for a step made in overwrite
    // mode.
    KLXApplication()->SetEditMode(TKLXEditModes{emInsert});
    EXPECT_EQ(e->GetText(), c.after);
    e->Undo();
    EXPECT_EQ(e->GetText(), c.start);
    e->Redo();
    EXPECT_EQ(e->GetText(), c.after);
  }
}

// The key is pressed in one edit and takes effect in another, because the mode is kept for the
// application. In the second edit Q then replaces x.
TEST_F(KLXBaseEdit, InsertKeyTogglesEveryEdit) {
  TKLXCustomEdit* a = FocusedEdit(u"abc");
  TForm* form = static_cast<TForm*>(a->GetParent());
  auto* b = PutOn<TKLXCustomEdit>(form, 10, 40, 200, 21);
  b->SetText(u"xyz");
  PressKey(VK_INSERT);
  Pump();
  b->SetFocus();
  Pump();
  Select(b, 0, 0);
  TypeText(u"Q");
  Pump();
  EXPECT_EQ(b->GetText(), u"Qyz");
  // The second press brings inserting back, so R goes in between Q and y. It also leaves the
  // shared mode as it was before the test.
  PressKey(VK_INSERT);
  Pump();
  TypeText(u"R");
  Pump();
  EXPECT_EQ(b->GetText(), u"QRyz");
}

// Ctrl+Insert, Shift+Insert and Shift+Delete must do the same as Ctrl+C, Ctrl+V and Ctrl+X. A
// read-only edit refuses a paste, but a cut there still copies and leaves the text alone.
TEST_F(KLXBaseEdit, Clipboard) {
  struct Case {
    const char* what;
    String start;
    int selFrom, selTo;
    bool readOnly;
    String clipboardBefore;
    std::function<void()> act;
    String text;
    String clipboard;
  } cases[] = {
      {"ctrl+c", u"hello", 1, 3, false, u"", [] { WithKey(VK_CONTROL, 'C'); }, u"hello", u"el"},
      {"ctrl+x", u"hello", 1, 3, false, u"", [] { WithKey(VK_CONTROL, 'X'); }, u"hlo", u"el"},
      {"ctrl+v", u"hello", 5, 5, false, u" you", [] { WithKey(VK_CONTROL, 'V'); }, u"hello you", u" you"},
      {"shift+insert", u"ab", 1, 1, false, u"X", [] { WithKey(VK_SHIFT, VK_INSERT); }, u"aXb", u"X"},
      {"ctrl+insert", u"ab", 0, 1, false, u"", [] { WithKey(VK_CONTROL, VK_INSERT); }, u"ab", u"a"},
      {"shift+delete cuts", u"abc", 0, 1, false, u"", [] { WithKey(VK_SHIFT, VK_DELETE); }, u"bc", u"a"},
      {"paste on read-only", u"ab", 1, 1, true, u"X", [] { WithKey(VK_CONTROL, 'V'); }, u"ab", u"X"},
      {"cut on read-only copies", u"abc", 0, 2, true, u"", [] { WithKey(VK_CONTROL, 'X'); }, u"abc", u"ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomEdit* e = FocusedEdit(c.start);
    e->SetReadOnly(c.readOnly);
    // Set for every row, so that nothing copied by an earlier one can pass for the result of this
    // one.
    SetClipboardText(c.clipboardBefore);
    Select(e, c.selFrom, c.selTo);
    c.act();
    Pump();
    EXPECT_EQ(e->GetText(), c.text);
    EXPECT_EQ(GetClipboardText(), c.clipboard);
  }
}

TEST_F(KLXBaseEdit, PasteIsOneStepAndNeverOverwrites) {
  TKLXCustomEdit* e = FocusedEdit(u"abc");
  Select(e, 1, 1);
  SetClipboardText(u"XY");
  // Typing XY in this mode would replace b and c, one step for each character. The paste must push
  // them aside instead and count as one step.
  KLXApplication()->SetEditMode(TKLXEditModes{});
  WithKey(VK_CONTROL, 'V');
  Pump();
  EXPECT_EQ(e->GetText(), u"aXYbc");
  EXPECT_EQ(e->UndoCount(), 1);
  e->Undo();
  EXPECT_EQ(e->GetText(), u"abc");
}

// A search that reaches the end without a hit asks whether to start again, even if it began at the
// top; an empty text is not worth the question. After a yes the whole text is searched once more,
// and if that finds nothing either, the search ends without asking again.
TEST_F(KLXBaseEdit, Search) {
  struct Case {
    const char* what;
    String text;
    int caret;  // zero-based
    String find;
    TKLXSearchStart from;
    bool caseSensitive, wholeWords;
    TKLXSearchDirection dir;
    // Any other value is both the answer to give and the sign that exactly one question must come.
    int restartAnswer;  // 0: no question expected
    bool found;
    // One-based position of the hit, and 0 when there is none.
    int at;
  } cases[] = {
      {"down from the top", u"one two one", 0, u"one", stTop, false, false, sdDown, 0, true, 1},
      {"the last word, no restart question", u"one two", 0, u"two", stTop, false, false, sdDown, 0, true, 5},
      {"down past the last hit, restart", u"one two one", 11, u"one", stCursor, false, false, sdDown, IDYES, true,
       1},
      {"down past the last hit, no restart", u"one two", 7, u"one", stCursor, false, false, sdDown, IDNO, false, 0},
      {"case sensitive", u"One one", 0, u"one", stTop, true, false, sdDown, 0, true, 5},
      {"up from the bottom", u"ab ab", 0, u"ab", stBottom, false, false, sdUp, 0, true, 4},
      {"whole word followed by one letter", u"ab abc", 0, u"abc", stTop, false, true, sdDown, 0, true, 4},
      {"whole word not counted inside", u"abcd", 0, u"abc", stTop, false, true, sdDown, IDNO, false, 0},
      {"empty text", u"", 0, u"a", stTop, false, false, sdDown, 0, false, 0},
      // One pass over the whole text after the restart: no question again.
      {"no hit anywhere, restart", u"abcd", 2, u"xy", stCursor, false, false, sdDown, IDYES, false, 0},
      {"no hit anywhere, restart upwards", u"abcd", 2, u"xy", stCursor, false, false, sdUp, IDYES, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomEdit* e = FocusedEdit(c.text);
    // Matters for the rows that start at the cursor: caret 11 stands behind the last character of
    // "one two one", so nothing is left to find without a restart.
    Select(e, c.caret, c.caret);
    int questions = 0;
    SetModalAnswerer([&](const TModalRequest& r) {
      ++questions;
      EXPECT_EQ(r.Caption, u"Search");
      return c.restartAnswer;
    });
    EXPECT_EQ(e->Search(c.find, c.from, c.caseSensitive, c.wholeWords, c.dir), c.found);
    SetModalAnswerer(nullptr);
    EXPECT_EQ(questions, c.restartAnswer ? 1 : 0);
    EXPECT_EQ(e->FoundAtPos(), c.at);
    if (c.found) {
      EXPECT_EQ(e->GetSelStart(), c.at);
      // Compares the length alone, because a search that ignores case may select text written
      // differently from the pattern. With equal lengths the selection is compared with itself;
      // otherwise it is compared with the pattern and fails.
      EXPECT_EQ(e->GetSelText(), c.find.size() == e->GetSelText().size() ? e->GetSelText() : c.find);
    }
  }
}

// The text has two hits, at 1 and 5. The result is true as soon as one of them has been replaced,
// so yes followed by no still counts as success. No passes over one hit and goes on to the next,
// while cancel ends the search at the first question. In the last row the call itself asks for a
// single replacement, and the answer "All" is what carries it on to the second hit.
TEST_F(KLXBaseEdit, SearchAndReplaceAnswers) {
  struct Case {
    const char* what;
    bool ask, all;
    std::vector<int> answers;
    String text;
    bool result;
  } cases[] = {
      {"without asking, all", false, true, {}, u"x b x b", true},
      {"without asking, first", false, false, {}, u"x b a b", true},
      {"asked, every answer no", true, true, {mrNo, mrNo}, u"a b a b", false},
      {"asked, yes then no", true, true, {mrYes, mrNo}, u"x b a b", true},
      {"asked, cancel", true, true, {mrCancel}, u"a b a b", false},
      // "All" replaces the hit it was given on, and goes on asking.
      {"asked, all", true, false, {mrAll, mrYes}, u"x b x b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomEdit* e = FocusedEdit(u"a b a b");
    // Switched off so that the listed answers all go to the questions about the hits, and none to
    // one about starting again.
    e->SetAskForLoop(false);
    size_t asked = 0;
    // asked moves on with each listed answer handed out, so the check at the end shows that the
    // search has used the whole list.
    SetModalAnswerer([&](const TModalRequest&) { return asked < c.answers.size() ? c.answers[asked++] : mrNo; });
    EXPECT_EQ(e->SearchAndReplace(u"a", u"x", stTop, false, false, sdDown, c.ask, c.all), c.result);
    SetModalAnswerer(nullptr);
    EXPECT_EQ(e->GetText(), c.text);
    EXPECT_EQ(asked, c.answers.size());
  }
}

// Going to a word in either direction stops at the end of "one", position 4, and not at the start
// of "two", which is 5. The methods that select leave the caret where it was: in the first row it
// stays at 6, inside the selection that runs from 5 to 7.
TEST_F(KLXBaseEdit, Words) {
  struct Case {
    const char* what;
    String text;
    int caret;  // one-based
    std::function<void(TKLXCustomEdit*)> act;
    int selStart, selLength, caretAfter;
  } cases[] = {
      {"select current word", u"one two three", 6, [](TKLXCustomEdit* e) { e->SelectCurrentWord(); }, 5, 3, 6},
      {"caret before a delimiter takes the left word", u"one two", 4,
       [](TKLXCustomEdit* e) { e->SelectCurrentWord(); }, 1, 3, 4},
      {"next word", u"one two", 1, [](TKLXCustomEdit* e) { e->GotoNextWord(); }, 4, 0, 4},
      {"previous word", u"one two", 8, [](TKLXCustomEdit* e) { e->GotoPrevWord(); }, 4, 0, 4},
      {"left word at the end", u"one two", 8, [](TKLXCustomEdit* e) { e->SelectLeftWord(); }, 5, 3, 8},
      {"right word", u"one two", 1, [](TKLXCustomEdit* e) { e->SelectRightWord(); }, 1, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomEdit* e = FocusedEdit(c.text);
    // Select counts from zero and the table from one.
    Select(e, c.caret - 1, c.caret - 1);
    c.act(e);
    EXPECT_EQ(e->GetSelStart(), c.selStart);
    EXPECT_EQ(e->GetSelLength(), c.selLength);
    EXPECT_EQ(e->GetCurrentChar(), c.caretAfter);
  }
  // Two blanks in a row and a blank at the end must not count as further words.
  TKLXCustomEdit* e = FocusedEdit(u"one  two three ");
  EXPECT_EQ(e->CountWords(), 3);
  // The last word counts without a delimiter behind it.
  EXPECT_EQ(FocusedEdit(u"one")->CountWords(), 1);
}

// The messages count from zero with an exclusive end, the edit's own methods from one. So 2 to 5
// covers c, d and e and is reported as start 3 and length 3.
TEST_F(KLXBaseEdit, EditMessages) {
  TKLXCustomEdit* e = FocusedEdit(u"abcdefg");
  const HWND h = e->GetHandle();
  struct Case {
    const char* what;
    WPARAM from;
    LPARAM to;
    int selStart, selLength;
  } sels[] = {
      {"third to fifth", 2, 5, 3, 3},
      {"reversed ends", 5, 2, 3, 3},
      {"end past the text", 4, 100, 5, 3},
      {"-1 as end", 4, static_cast<LPARAM>(-1), 5, 3},
      {"all", 0, static_cast<LPARAM>(-1), 1, 7},
      {"-1 as start drops the selection", static_cast<WPARAM>(-1), 0, 8, 0},
  };
  // All rows act on the same edit, one after the other. Ends in reverse order are swapped, and an
  // end of 100 is cut to the length of 7, so a selection from 4 on has 3 characters. The last row
  // comes right after everything was selected and leaves an empty selection behind the last
  // character, at 8.
  for (const Case& c : sels) {
    SCOPED_TRACE(c.what);
    SendMessage(h, EM_SETSEL, c.from, c.to);
    EXPECT_EQ(e->GetSelStart(), c.selStart);
    EXPECT_EQ(e->GetSelLength(), c.selLength);
  }
  SendMessage(h, EM_SETSEL, 2, 5);
  DWORD a = 0, b = 0;
  // The message reports the selection in two ways at once: through both pointers, and packed in
  // the result with the start in the low word and the end in the high word.
  const LRESULT r = SendMessage(h, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 2u);
  EXPECT_EQ(b, 5u);
  EXPECT_EQ(r, MAKELONG(2, 5));
  // The first parameter says whether the replacement can be undone. XY takes the place of the
  // three selected characters, so six remain.
  SendMessage(h, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(u"XY"));
  EXPECT_EQ(e->GetText(), u"abXYfg");
  EXPECT_EQ(SendMessage(h, EM_CANUNDO, 0, 0), 1);
  // With 0 the replacement is not merely left out of the undo list: the earlier step is gone as
  // well, since it would no longer fit the text.
  SendMessage(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"Z"));
  EXPECT_EQ(SendMessage(h, EM_CANUNDO, 0, 0), 0);
  EXPECT_EQ(SendMessage(h, WM_GETTEXTLENGTH, 0, 0), 7);
  EXPECT_EQ(SendMessage(h, EM_LINELENGTH, 0, 0), 7);
  EXPECT_EQ(SendMessage(h, EM_GETLINECOUNT, 0, 0), 1);
  // The buffer's first word says how much it holds.
  Char buf[8] = {};
  buf[0] = 3;
  // Three characters are copied although the text has seven. The buffer was zeroed at the start,
  // so a 0 in the fourth place shows that nothing was written past the limit.
  EXPECT_EQ(SendMessage(h, EM_GETLINE, 0, reinterpret_cast<LPARAM>(buf)), 3);
  EXPECT_EQ(String(buf, 3), u"abX");
  EXPECT_EQ(buf[3], 0);
  SendMessage(h, EM_LIMITTEXT, 9, 0);
  EXPECT_EQ(SendMessage(h, EM_GETLIMITTEXT, 0, 0), 9);
  EXPECT_EQ(SendMessage(h, EM_SETREADONLY, 1, 0), 1);
  EXPECT_TRUE(e->GetReadOnly());
  SendMessage(h, EM_SETMODIFY, 0, 0);
  EXPECT_EQ(SendMessage(h, EM_GETMODIFY, 0, 0), 0);
  SendMessage(h, EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_FALSE(e->GetCanUndo());
}

TEST_F(KLXBaseEdit, Validation) {
  // Accepts up to three characters and answers anything longer with level 2.
  class TValidator : public TKLXValidationEntity {
   public:
    using TKLXValidationEntity::TKLXValidationEntity;
    int Validate(IKLXValidatedControl* c, bool) override {
      const int level = c->GetValidationText().size() > 3 ? 2 : 0;
      // Called for level 0 as well, since that is how the edit learns that an earlier error is
      // over.
      c->RespondToError(level);
      return level;
    }
    String GetMessage(IKLXValidatedControl*, int) override { return String(); }
  };
  TKLXCustomEdit* e = FocusedEdit(u"ab");
  auto* v = new TValidator(e->GetOwner());
  e->SetValidator(v);
  std::vector<int> errors;
  e->OnValidationError = [&](TObject*, int level) { errors.push_back(level); };
  Select(e, 2, 2);
  TypeText(u"cd");
  Pump();
  // Three characters are still accepted, so the one entry comes from the fourth, and level 0 is
  // not reported as an error.
  EXPECT_EQ(errors, std::vector<int>{2});
  EXPECT_TRUE(e->GetErrorIndication());
  // Back to three characters, which must take the error indication away again.
  PressKey(VK_BACK);
  Pump();
  EXPECT_FALSE(e->GetErrorIndication());
  // Deleted while the edit still refers to it: the edit must drop its pointer, or its next
  // validation would use a destroyed object.
  delete v;
  EXPECT_EQ(e->GetValidator(), nullptr);
}

// The expected places follow from an edit at 10, 10 that is 200 wide and 21 high, with a gap of 3
// to the label. Above, a label 13 high starts at 10 - 13 - 3 = -6; below, at 10 + 21 + 3 = 34.
// With sync on, the label also takes over the width of the edit.
TEST_F(KLXBaseEdit, BoundLabelFollowsTheEdit) {
  TKLXCustomEdit* e = FocusedEdit(u"");
  e->SetupEditLabel();
  TKLXEditBoundLabel* l = e->GetEditLabel();
  // Otherwise the label could fit itself to its text and lose the 50 by 13 that the expected
  // places are worked out from.
  l->SetAutoSize(false);
  l->SetBounds(0, 0, 50, 13);
  struct Case {
    TLabelPosition pos;
    bool sync;
    TRect r;
  } cases[] = {
      {lpAbove, false, Bounds(10, 10 - 13 - 3, 50, 13)},
      {lpBelow, false, Bounds(10, 10 + 21 + 3, 50, 13)},
      {lpLeft, false, Bounds(10 - 50 - 3, 10, 50, 13)},
      {lpRight, false, Bounds(10 + 200 + 3, 10, 50, 13)},
      {lpAbove, true, Bounds(10, 10 - 13 - 3, 200, 13)},
  };
  for (const Case& c : cases) {
    // Moves the label away and restores its size, so that each row has to place it anew. Sync is
    // off meanwhile and is set last.
    l->SetBounds(0, 0, 50, 13);
    e->SetLabelSync(false);
    e->SetLabelPosition(c.pos);
    e->SetLabelSync(c.sync);
    EXPECT_EQ(l->GetBoundsRect(), c.r) << c.pos;
  }
  // A label given a new size is placed again.
  e->SetLabelSync(false);
  e->SetLabelPosition(lpLeft);
  // On the left the label's right edge is what stays fixed: 30 more in width move its left edge
  // from -43 to -73, and the gap remains 3.
  l->SetWidth(80);
  EXPECT_EQ(l->GetBoundsRect(), Bounds(10 - 80 - 3, 10, 80, 13));
  // The label must not stay behind alone when the edit is hidden.
  e->SetVisible(false);
  EXPECT_FALSE(l->GetVisible());
}

}  // namespace
