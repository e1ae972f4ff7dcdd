// The Keyflow combo box driven by keys and the mouse through the headless
// display: what its items show and store, how the list is filled (history
// and recent group), where the list opens, what typing finds, what a close
// writes into the field of an in-memory dataset and of an SQLite table made
// by the sqlite3 client, and the drop-down mouse hook that a closing or
// destroyed control must not take from another's open list.
#include "keyflow/edits/kfdbcombobox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "keyflow/edits/kfdropdownhook.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/data/DBFields.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Forms.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/edits/KfEditTestSupport.h"
#include "tests/keyflow/edits/KfGridStandIn.h"
#include "tests/platform/os/OsTestSupport.h"

namespace {

// Reads the popup's own list, not the combo's Items, so it returns what the last fill put there,
// top to bottom. Before ApplyList or a first opening it says nothing about the items.
std::vector<String> Rows(TkfDBCustomComboBox* combo) {
  std::vector<String> rows;
  TStrings* items = combo->GetListbox()->GetItems();
  for (int i = 0; i < items->GetCount(); ++i) rows.push_back(items->Get(i));
  return rows;
}

// Every test starts with one stored record whose CODE is "Y", but its combos are bound to it only
// when the test calls Bind. Tests that loop over cases delete each combo before the next one, so
// no two of them share the form, the focus or the record.
class KfComboBoxTest : public KfEditTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    FData = std::make_unique<TMemoryDataSet>(nullptr);
    // The field has to be defined before Open, since the dataset takes its columns from the
    // definitions. Append and Post then leave it browsing on a stored record, so a later change of
    // state shows that a control began an edit.
    FData->FieldDefs().Add(u"CODE", ftString, 20);
    FData->Open();
    FData->Append();
    FData->FieldByName(u"CODE")->SetAsString(u"Y");
    FData->Post();
    FSource = std::make_unique<TDataSource>(nullptr);
    FSource->SetDataSet(FData.get());
  }
  TkfDBComboBox* NewCombo(std::initializer_list<const char16_t*> items, int left = 10, int top = 10) {
    auto* combo = Make<TkfDBComboBox>();
    combo->SetBounds(left, top, 150, 22);
    for (const char16_t* item : items) combo->GetItems()->Add(item);
    // A control made in code is not streamed, so nothing else here tells it that loading is over.
    // The call comes after the items are in, as it would after reading a form.
    static_cast<TComponent*>(combo)->Loaded();
    Pump();
    return combo;
  }
  void Bind(TkfDBComboBox* combo) {
    // Binding is left to a separate step so that a test can set the mapping and the style first.
    // The field's value is then turned into text under the final settings.
    combo->SetDataSource(FSource.get());
    combo->SetDataField(u"CODE");
    Pump();
  }
  String Field() { return FData->FieldByName(u"CODE")->GetAsString(); }
  // Keys: letters and digits are typed; names press a key.
  void Keys(const std::vector<std::string>& keys) {
    // A word outside the table is typed letter by letter, so a misspelt key name becomes text
    // instead of failing. "Tab" moves the focus to another control without pressing the key, which
    // tests leaving the combo; a test of the Tab key itself has to call PressKey. "Wait" presses
    // nothing and only moves the test clock on by 2000.
    for (const std::string& k : keys) {
      if (k == "F4") PressKey(VK_F4);
      else if (k == "Down") PressKey(VK_DOWN);
      else if (k == "Up") PressKey(VK_UP);
      else if (k == "PgDn") PressKey(VK_NEXT);
      else if (k == "Enter") PressKey(VK_RETURN);
      else if (k == "Esc") PressKey(VK_ESCAPE);
      else if (k == "Back") PressKey(VK_BACK);
      else if (k == "Del") PressKey(VK_DELETE);
      else if (k == "Tab") Focus(Other());
      else if (k == "Wait") FClock.Advance(2000);
      else TypeText(Utf8ToString(k));
      // Messages are handled after each key, so the next key meets the list, text and focus that
      // the last one left.
      Pump();
    }
  }
};

// ---- items, values and the list

TEST_F(KfComboBoxTest, MappedItemsShowTheDisplayAndStoreTheValue) {
  struct Case {
    const char* name;
    const char16_t* value;
    const char16_t* text;
    int itemIndex;
  } cases[] = {
      {"a value of an item shows its display text", u"N", u"No", 1},
      {"the first item", u"Y", u"Yes", 0},
      {"a value of no item shows nothing", u"X", u"", -1},
  };
  TkfDBComboBox* combo = NewCombo({u"Yes\tY", u"No\tN"});
  combo->SetMapList(true);
  // One combo serves all the cases, so each value replaces the one before. "X" comes last, after
  // "Y", so that a text or index left over from "Yes" would be caught.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    combo->SetValue(c.value);
    EXPECT_EQ(combo->GetText(), c.text);
    EXPECT_EQ(combo->GetItemIndex(), c.itemIndex);
    // A value that no item has is not kept: "X" reads back as an empty string, while "N" and "Y"
    // read back as they were set.
    EXPECT_EQ(combo->GetValue(), String(c.value) == u"X" ? String() : String(c.value));
  }
  // The pairs both ways: display matched ignoring case, value exactly.
  EXPECT_EQ(combo->GetComboValue(u"no"), u"N");
  // With mapped items a text outside the list has no value at all, in contrast to the unmapped
  // lookup below, which hands the text back.
  EXPECT_EQ(combo->GetComboValue(u"maybe"), u"");
  EXPECT_EQ(combo->GetComboDisplay(u"n"), u"");
  combo->SetMapList(false);
  combo->SetTwoColumnDisplay(true);
  EXPECT_EQ(combo->GetComboValue(u"maybe"), u"maybe") << "no item: the text itself";
  // With both options off the text is its own value: "No" stays "No", although the item "No\tN"
  // pairs it with "N".
  combo->SetTwoColumnDisplay(false);
  EXPECT_EQ(combo->GetComboValue(u"No"), u"No");
}

TEST_F(KfComboBoxTest, ListRowsFromItemsAndHistory) {
  // Without mapping a row shows the part after the tab, so "A\tB" gives "B". "C" has no tab and
  // "D\t" has nothing behind it, so both fall back to the part in front.
  struct Case {
    const char* name;
    std::vector<const char16_t*> items;
    bool mapList, sorted, history, mru;
    std::vector<String> rows;
  } cases[] = {
      {"value part, else the item", {u"A\tB", u"C", u"D\t"}, false, false, false, false, {u"B", u"C", u"D"}},
      {"display part with mapped items", {u"A\tB", u"C\tD"}, true, false, false, false, {u"A", u"C"}},
      {"history merged in", {u"b", u"a"}, false, true, true, false, {u"a", u"b", u"x", u"y", u"z"}},
      {"recent group on top, newest first, then all sorted",
       {u"b", u"a"}, false, true, true, true, {u"z", u"y", u"a", u"b", u"x", u"y", u"z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkfDBComboBox* combo = Make<TkfDBComboBox>();
    combo->SetSorted(c.sorted);
    for (const char16_t* item : c.items) combo->GetItems()->Add(item);
    combo->SetMapList(c.mapList);
    TkfHistoryList* history = combo->GetHistoryList();
    history->SetEnabled(c.history);
    history->SetMRUEnabled(c.mru);
    // Three entries against a limit of two: the history keeps its newest entry last, so "z" and
    // "y" form the group. They are copies, and both turn up again in the sorted part below, which
    // makes seven rows from five texts.
    history->SetMRUMaxSize(2);
    for (const char16_t* entry : {u"x", u"y", u"z"}) history->GetList()->Add(entry);
    // Fills the popup's list without opening it, so the rows can be checked with no focus, hook or
    // window position involved.
    combo->ApplyList();
    EXPECT_EQ(Rows(combo), c.rows);
    // The group counts only while both the history and the recent group are enabled; a limit of 2
    // alone gives 0.
    EXPECT_EQ(history->EffectiveMRUCount(), c.history && c.mru ? 2 : 0);
    delete combo;
  }
}

TEST_F(KfComboBoxTest, AddingHistoryEntries) {
  TkfDBComboBox* combo = NewCombo({});
  TStrings* history = combo->GetHistoryList()->GetList();
  combo->AddItem(u" \t ", true);
  EXPECT_EQ(history->GetCount(), 0) << "blanks add nothing";
  // Trailing blanks are cut before the lookup, so "a  " and the later "a" are one entry. The list
  // goes from a, to a b, to b a, and the count stays at 2.
  combo->AddItem(u"a  ", true);
  combo->AddItem(u"b", true);
  combo->AddItem(u"a", true);
  ASSERT_EQ(history->GetCount(), 2);
  EXPECT_EQ(history->Get(0), u"b");
  EXPECT_EQ(history->Get(1), u"a") << "an existing entry becomes the newest";
  std::vector<String> asked;
  // The handler can refuse an entry by clearing accept. "no" is asked about and kept out, while
  // "b" is already in the history and moves without a question.
  combo->OnAddHistoryItem = [&](TkfDBCustomComboBox*, const String& v, bool& accept) {
    asked.push_back(v);
    accept = v != u"no";
  };
  combo->AddItem(u"no", true);
  combo->AddItem(u"b", true);
  EXPECT_EQ(asked, std::vector<String>{u"no"}) << "asked only about new entries";
  EXPECT_EQ(history->IndexOf(u"no"), -1);
  combo->DeleteItem(u"b", true);
  EXPECT_EQ(history->IndexOf(u"b"), -1);
}

// A history kept in an INI file: an entry deleted while the list is open
// leaves the list at once and does not come back from the file.
TEST_F(KfComboBoxTest, DeletingAHistoryEntryFromAnOpenList) {
  TempDir dir;
  TkfDBComboBox* combo = NewCombo({u"a"});
  TkfHistoryList* history = combo->GetHistoryList();
  history->SetEnabled(true);
  history->SetFileName(Utf8ToString((dir.Path() / "history.ini").string()));
  history->SetSection(u"Orte");
  for (const char16_t* entry : {u"x", u"y"}) history->GetList()->Add(entry);
  // The file now holds both x and y. If the deletion below changed only the list in memory, the
  // next opening could load x again.
  history->Save();
  combo->SetFocus();
  // Nothing is selected when the list opens, so the first Down goes to "a" and the second to "x",
  // the row that is deleted next.
  Keys({"F4", "Down", "Down"});
  ASSERT_TRUE(combo->GetDroppedDown());
  EXPECT_EQ(Rows(combo), (std::vector<String>{u"a", u"x", u"y"}));
  combo->DeleteItem(u"x", true);
  EXPECT_EQ(Rows(combo), (std::vector<String>{u"a", u"y"}));
  EXPECT_EQ(combo->GetListbox()->GetItemIndex(), -1) << "the deleted row was the selected one";
  // Closing and opening again makes the combo fill its list anew, which is when a stale entry
  // would return.
  Keys({"Esc", "F4"});
  EXPECT_EQ(Rows(combo), (std::vector<String>{u"a", u"y"})) << "not loaded back from the file";
  Keys({"Esc"});
}

// The rows as drawn: the line under the recent group, across the list.
TEST_F(KfComboBoxTest, TheRecentGroupIsSetOffByALine) {
  for (bool mru : {true, false}) {
    SCOPED_TRACE(mru ? "recent group" : "no group");
    TkfDBComboBox* combo = NewCombo({u"a", u"b", u"c"});
    combo->SetItemHeight(16);
    TkfHistoryList* history = combo->GetHistoryList();
    history->SetEnabled(true);
    history->SetMRUEnabled(mru);
    history->SetMRUMaxSize(2);
    for (const char16_t* entry : {u"x", u"y"}) history->GetList()->Add(entry);
    combo->SetFocus();
    Keys({"F4"});
    TkfPopupListbox* list = combo->GetListbox();
    HWND wnd = list->GetHandle();
    // Paints the list at once, so the pixels read below belong to these rows and not to an earlier
    // state of the window.
    UpdateWindow(wnd);
    const int width = list->GetClientWidth();
    const std::uint32_t shadow = Argb(clBtnShadow);
    int lineRows = 0;
    // A pixel row counts as the line only if it has the shadow colour near both edges. Looking at
    // one side alone could take a stray pixel of a letter or frame for the line.
    for (int y = 0; y < list->GetHeight(); ++y)
      if (WindowPixel(wnd, 3, y) == shadow && WindowPixel(wnd, width - 3, y) == shadow) ++lineRows;
    EXPECT_EQ(lineRows > 0, mru);
    Keys({"Esc"});
    delete combo;
    Pump();
  }
}

// With two columns a row shows its value beside the display text, from
// Column1Width on.
TEST_F(KfComboBoxTest, TwoColumnsShowTheValueBesideTheText) {
  for (bool twoColumns : {true, false}) {
    SCOPED_TRACE(twoColumns ? "two columns" : "one column");
    TkfDBComboBox* combo = NewCombo({u"A\tWWWW", u"B\tWWWW"});
    combo->SetMapList(true);
    combo->SetTwoColumnDisplay(twoColumns);
    combo->SetColumn1Width(60);
    combo->SetDropDownWidth(200);
    combo->SetItemHeight(16);
    Focus(combo);
    Keys({"F4"});
    TkfPopupListbox* list = combo->GetListbox();
    ASSERT_EQ(list->GetWidth(), 200);
    HWND wnd = list->GetHandle();
    UpdateWindow(wnd);
    const std::uint32_t back = Argb(list->GetColor());
    int ink = 0;
    // The scan stays inside the first row, which is 16 high, and starts at x 62, just past the
    // first column's 60. The display text is the single letter "A" at the left, so any pixel here
    // that is not background comes from the value "WWWW". It stops at 190 to keep clear of the
    // right edge of the 200 wide list.
    for (int y = 1; y < 15; ++y)
      for (int x = 62; x < 190; ++x)
        if (WindowPixel(wnd, x, y) != back) ++ink;
    EXPECT_EQ(ink > 0, twoColumns);
    Keys({"Esc"});
    delete combo;
    Pump();
  }
}

TEST_F(KfComboBoxTest, SimpleStyleHidesTheButton) {
  TkfDBComboBox* combo = NewCombo({u"a"});
  // The style drives the button both ways: csSimple hides it, and going to csDropDownList below
  // brings it back without a call to SetShowButton.
  combo->SetStyle(csSimple);
  EXPECT_FALSE(combo->GetShowButton());
  combo->SetDroppedDown(true);
  EXPECT_FALSE(combo->GetDroppedDown()) << "a simple combo has no list";
  combo->SetStyle(csDropDownList);
  EXPECT_TRUE(combo->GetShowButton());
}

// The edit's own painting (unfocused, frames, grid copies) asks the button's
// width and the text's right edge through the edit's virtual functions.
TEST_F(KfComboBoxTest, TheTextAreaEndsBeforeTheButton) {
  TkfDBComboBox* combo = NewCombo({u"a"});
  // The calls go through the base class on purpose. If the combo's versions did not override the
  // edit's, these would answer for a plain edit and the text could run under the button.
  TkfDBCustomEdit* edit = combo;
  const int buttonLeft = combo->GetButtonControl()->GetLeft();
  EXPECT_EQ(edit->ButtonWidth(), combo->GetButtonControl()->GetWidth());
  EXPECT_EQ(edit->TextRightEdge(), buttonLeft - 1);
  // Without the Keyflow frame the text area is the client area less the button.
  EXPECT_EQ(edit->GetTextClientRect().right, edit->GetClientWidth() - combo->GetButtonControl()->GetWidth());
}

// ---- dropping down

TEST_F(KfComboBoxTest, WhereAndHowHighTheListOpens) {
  const int screenW = GetSystemMetrics(SM_CXSCREEN);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  // Heights are rows times 13 plus 4 for the frame: 3 * 13 + 4 = 43, and ten items stop at eight
  // rows, 8 * 13 + 4 = 108. Beyond that the list has to scroll.
  struct Case {
    const char* name;
    int items;
    int formLeft, formTop;  // -1: against the right or bottom edge
    int dropDownWidth;
    int height;
    bool above, rightAligned;
  } cases[] = {
      {"ten items show eight rows", 10, 100, 100, 0, 8 * 13 + 4, false, false},
      {"three items", 3, 100, 100, 0, 43, false, false},
      {"near the bottom it opens upward", 10, 100, -1, 0, 108, true, false},
      {"near the right edge its right edge is the control's", 3, -1, 100, 300, 43, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The form is 190 by 58. With its top at work.bottom - 60 fewer than 60 pixels are left below
    // the control, too few for a list 108 high. With its left at screenW - 200 a list 300 wide
    // that began at the control's left edge would run off the screen.
    FForm->SetBounds(c.formLeft < 0 ? screenW - 200 : c.formLeft, c.formTop < 0 ? work.bottom - 60 : c.formTop, 190,
                     58);
    Pump();
    TkfDBComboBox* combo = NewCombo({}, 10, 10);
    for (int i = 0; i < c.items; ++i) combo->GetItems()->Add(String(u"item ") + IntToStr(i));
    combo->SetItemHeight(13);
    combo->SetDropDownWidth(c.dropDownWidth);
    combo->SetDroppedDown(true);
    Pump();
    ASSERT_TRUE(combo->GetDroppedDown());
    RECT list{}, control{};
    GetWindowRect(combo->GetListbox()->GetHandle(), &list);
    GetWindowRect(combo->GetHandle(), &control);
    EXPECT_EQ(list.bottom - list.top, c.height);
    // A list that opens downward overlaps the control's bottom edge by one pixel, so the two
    // borders fall on one line. Upward it ends exactly at the control's top, without overlap.
    if (c.above) EXPECT_EQ(list.bottom, control.top);
    else EXPECT_EQ(list.top, control.bottom - 1);
    if (c.rightAligned) EXPECT_EQ(list.right, control.right - 1);
    else EXPECT_EQ(list.left, control.left);
    EXPECT_TRUE(combo->Focused()) << "the control keeps the focus";
    EXPECT_NE(GetFocus(), combo->GetListbox()->GetHandle());
    delete combo;
    Pump();
  }
}

TEST_F(KfComboBoxTest, DisabledListStillRunsTheEvent) {
  TkfDBComboBox* combo = NewCombo({u"a", u"b"});
  int events = 0;
  combo->OnDropDown = [&](TObject*) { ++events; };
  // The event runs once even though no list follows, so a handler can show something of its own.
  // The mouse hook must stay out too, as no close-up would come to remove it.
  combo->SetDisableDropDownList(true);
  combo->SetFocus();
  Keys({"F4"});
  EXPECT_EQ(events, 1);
  EXPECT_FALSE(combo->GetDroppedDown());
  EXPECT_FALSE(kfDropDownHook::Installed());
}

// ---- keys

TEST_F(KfComboBoxTest, KeysOnABoundCombo) {
  // The events column tells the two ways of changing the text apart: Down, Up or a letter on a
  // closed list steps through the items with no close-up event, while an open list reports one,
  // with 1 for accept and 0 for Escape. In the first case "no" stays as typed because no list was
  // open, yet "N" is stored. With AutoDropDown the "n" opens the list, and leaving replaces it
  // with the row's "No".
  struct Case {
    const char* name;
    TComboBoxStyle style;
    bool mapList, matchText;
    const char16_t* start;  // the field's value
    std::vector<std::string> keys;
    const char16_t* text;
    const char16_t* field;
    std::vector<std::string> events;
    bool autoDropDown = false, allowClear = false;
  } cases[] = {
      {"typed display text stores its value", csDropDown, true, false, u"Y", {"no", "Tab"}, u"no", u"N", {}},
      {"Down on a closed list takes the next item", csDropDownList, true, false, u"Y", {"Down", "Tab"}, u"No",
       u"N", {}},
      {"Up before the first item changes nothing", csDropDownList, true, false, u"Y", {"Up", "Tab"}, u"Yes",
       u"Y", {}},
      {"the text follows the list; Enter accepts", csDropDown, false, false, u"Yes", {"F4", "Down", "Enter", "Tab"},
       u"No", u"No", {"close 1"}},
      {"Escape closes without accepting", csDropDown, false, false, u"Yes", {"F4", "Esc", "Tab"}, u"Yes", u"Yes",
       {"close 0"}},
      {"paging to the end", csDropDownList, false, false, u"Yes", {"F4", "PgDn", "Enter", "Tab"}, u"Maybe",
       u"Maybe", {"close 1"}},
      {"leaving closes with accept", csDropDown, false, false, u"Yes", {"F4", "Down", "Tab"}, u"No", u"No",
       {"close 1"}},
      {"a first letter picks the next row", csDropDownList, false, false, u"Yes", {"m", "Tab"}, u"Maybe", u"Maybe",
       {}},
      {"typing opens the list, leaving takes the row found", csDropDown, false, false, u"Yes", {"n", "Tab"}, u"No",
       u"No", {"close 1"}, true},
      {"Delete clears a list-only combo", csDropDownList, false, false, u"Yes", {"Del", "Tab"}, u"", u"", {}, false,
       true},
      {"Delete leaves it without AllowClearKey", csDropDownList, false, false, u"Yes", {"Del", "Tab"}, u"Yes",
       u"Yes", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is shared by all cases, so each one first stores its own starting value over what
    // the last case left.
    FData->Edit();
    FData->FieldByName(u"CODE")->SetAsString(c.start);
    FData->Post();
    TkfDBComboBox* combo =
        c.mapList ? NewCombo({u"Yes\tY", u"No\tN", u"Maybe\tM"}) : NewCombo({u"Yes", u"No", u"Maybe"});
    combo->SetMapList(c.mapList);
    combo->SetStyle(c.style);
    combo->SetShowMatchText(c.matchText);
    combo->SetAutoDropDown(c.autoDropDown);
    combo->SetAllowClearKey(c.allowClear);
    // Bound last, once mapping and style are set, so that "Y" shows as "Yes" from the start where
    // the items are mapped.
    Bind(combo);
    std::vector<std::string> events;
    combo->OnCloseUp = [&](TkfDBComboBox*, bool accept) { events.push_back(accept ? "close 1" : "close 0"); };
    combo->SetFocus();
    Pump();
    Keys(c.keys);
    // Leaving the combo writes into the edited record but does not post it. Cases that change
    // nothing, such as Escape or Up on the first item, leave the dataset browsing, and there is
    // nothing to post.
    if (FData->GetState() != dsBrowse) FData->Post();
    EXPECT_EQ(combo->GetText(), c.text);
    EXPECT_EQ(Field(), c.field);
    EXPECT_EQ(events, c.events);
    EXPECT_FALSE(kfDropDownHook::Installed());
    // The close-up handler holds a reference to this round's events, so the combo has to go before
    // they do.
    delete combo;
    Pump();
  }
}

TEST_F(KfComboBoxTest, MatchTextCompletesToTheRow) {
  // The selection covers the letters the user has not typed: "a" gives "Apple" with "pple"
  // selected, start 1 and length 4. After a, p, r the text is "Apricot" with 3 typed and 4
  // selected. In the last case "x" replaces the selected "pple", which leaves "Ax" with the caret
  // at 2; its capital A comes from the row that had matched.
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    const char16_t* text;
    int selStart, selLength;
    int itemIndex;
    TComboBoxStyle style = csDropDownList;
  } cases[] = {
      {"a shows Apple with the completed letters selected", {"a"}, u"Apple", 1, 4, 0},
      {"p, r go on to Apricot", {"a", "p", "r"}, u"Apricot", 3, 4, 1},
      {"a key that continues no row is ignored", {"a", "x"}, u"Apple", 1, 4, 0},
      {"a text that matches no row leaves no row current", {"a", "x"}, u"Ax", 2, 0, -1, csDropDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkfDBComboBox* combo = NewCombo({u"Apple", u"Apricot", u"Banana"});
    combo->SetStyle(c.style);
    combo->SetShowMatchText(true);
    combo->SetFocus();
    Pump();
    Keys(c.keys);
    EXPECT_EQ(combo->GetText(), c.text);
    EXPECT_EQ(combo->GetSelStart(), c.selStart);
    EXPECT_EQ(combo->GetSelLength(), c.selLength);
    EXPECT_EQ(combo->GetItemIndex(), c.itemIndex);
    delete combo;
    Pump();
  }
}

// Letters of every script complete the text in either case, and a text that
// continues no row leaves none current.
TEST_F(KfComboBoxTest, MatchTextFoldsEveryScript) {
  // The first matching row wins: "мОс" fits both Москва and Мост and takes index 1, and the "т"
  // then moves on to index 2. In "Мосх" the capital is the one from the row matched before, while
  // the last letter stays as typed.
  struct Case {
    std::vector<std::string> keys;
    const char* text;
    int itemIndex;
  } cases[] = {
      {{"м", "О", "с"}, "Москва", 1},
      {{"м", "о", "с", "т"}, "Мост", 2},
      {{"м", "о", "с", "х"}, "Мосх", -1},
      {{"Ł", "ó"}, "Łódź", 3},
      {{"σ", "ο"}, "ΣΟΦΊΑ", 4},
      {{"東"}, "東京", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TkfDBComboBox* combo = NewCombo({u"Минск", u"Москва", u"Мост", u"Łódź", u"ΣΟΦΊΑ", u"東京"});
    combo->SetStyle(csDropDown);
    combo->SetShowMatchText(true);
    combo->SetFocus();
    Pump();
    Keys(c.keys);
    EXPECT_EQ(StringToUtf8(combo->GetText()), c.text);
    EXPECT_EQ(combo->GetItemIndex(), c.itemIndex);
    delete combo;
    Pump();
  }
}

TEST_F(KfComboBoxTest, OwnerDrawTypeAheadPausesStartAgain) {
  // The letters typed so far form one search text. "b", "z" makes "bz", which fits no row, so even
  // the Bar found by the "b" is dropped and Enter has nothing to accept. After a wait of 2000 the
  // "z" stands alone and finds Zap.
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    const char16_t* picked;
  } cases[] = {
      {"keys close together extend the search", {"F4", "b", "a", "z", "Enter"}, u"Baz"},
      {"a pause starts a new search", {"F4", "b", "Wait", "z", "Enter"}, u"Zap"},
      {"b, z continues no row: nothing is chosen", {"F4", "b", "z", "Enter"}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkfDBComboBox* combo = NewCombo({u"Bar", u"Baz", u"Zap"});
    combo->SetStyle(csOwnerDrawFixed);
    int drawn = 0;
    // The handler paints nothing and only counts its calls. The combo is deleted before drawn goes
    // out of scope, because the handler refers to it.
    combo->OnDrawItem = [&](TWinControl*, int, TRect, TOwnerDrawState) { ++drawn; };
    combo->SetFocus();
    Pump();
    Keys(c.keys);
    EXPECT_EQ(combo->GetText(), c.picked);
    EXPECT_GT(drawn, 0) << "the rows are the handler's to draw";
    delete combo;
    Pump();
  }
}

TEST_F(KfComboBoxTest, DownOnAClosedUnboundListMovesThroughTheItems) {
  TkfDBComboBox* combo = NewCombo({u"a", u"b"});
  combo->SetStyle(csDropDownList);
  combo->SetFocus();
  // With no item current, the first Down goes to the first row and does not skip it.
  Keys({"Down"});
  EXPECT_EQ(combo->GetText(), u"a");
  Keys({"Down"});
  EXPECT_EQ(combo->GetText(), u"b");
}

TEST_F(KfComboBoxTest, EscapeOnAnUnboundComboTakesBackTextAndItem) {
  TkfDBComboBox* combo = NewCombo({u"a", u"b"});
  combo->SetValue(u"b");
  combo->SetFocus();
  // Up steps from "b" to "a" and changes both text and index. There is no field to read the old
  // value from, so Escape must bring back both from what the combo itself remembers.
  Keys({"Up"});
  ASSERT_EQ(combo->GetText(), u"a");
  ASSERT_EQ(combo->GetItemIndex(), 0);
  Keys({"Esc"});
  EXPECT_EQ(combo->GetText(), u"b");
  EXPECT_EQ(combo->GetItemIndex(), 1);
}

// Enter, Escape and Tab close an open list; the form's default and cancel
// buttons never see them.
TEST_F(KfComboBoxTest, KeysThatCloseTheListStayWithTheCombo) {
  auto* ok = Make<TButton>();
  ok->SetBounds(220, 10, 80, 25);
  ok->SetDefault(true);
  auto* cancel = Make<TButton>();
  cancel->SetBounds(220, 40, 80, 25);
  cancel->SetCancel(true);
  int clicks = 0;
  // Both buttons share one counter, since either of them answering a key meant for the list would
  // be wrong.
  ok->OnClick = [&](TObject*) { ++clicks; };
  cancel->OnClick = [&](TObject*) { ++clicks; };
  struct Case {
    const char* name;
    WORD key;
    const char16_t* text;
    const char* closed;
  } cases[] = {
      {"Enter accepts the row", VK_RETURN, u"b", "close 1"},
      {"Escape keeps the text", VK_ESCAPE, u"a", "close 0"},
      {"Tab accepts the row", VK_TAB, u"b", "close 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clicks = 0;
    TkfDBComboBox* combo = NewCombo({u"a", u"b"});
    combo->SetValue(u"a");
    // Starts empty in each round, so a close-up event that never came cannot pass for the previous
    // round's result.
    std::string closed;
    combo->OnCloseUp = [&](TkfDBComboBox*, bool accept) { closed = accept ? "close 1" : "close 0"; };
    Focus(combo);
    Keys({"F4", "Down"});
    ASSERT_TRUE(combo->GetDroppedDown());
    // Pressed directly, because "Tab" in Keys would only move the focus. Enter would otherwise
    // reach the default button, Escape the cancel button, and Tab would go on to the next control.
    PressKey(c.key);
    Pump();
    EXPECT_FALSE(combo->GetDroppedDown());
    EXPECT_EQ(combo->GetText(), c.text);
    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(clicks, 0);
    delete combo;
    Pump();
  }
}

TEST_F(KfComboBoxTest, UpAndDownInsideAGrid) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    const char16_t* text;
    std::vector<WORD> gridKeys;
  } cases[] = {
      {"Down on a closed list goes to the grid", {"Down"}, u"b", {VK_DOWN}},
      {"Up on a closed list goes to the grid", {"Up"}, u"b", {VK_UP}},
      {"an open list keeps Down for itself", {"F4", "Down", "Enter"}, u"c", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This grid records the keys that reach it, which is how the test sees who got each key.
    auto* grid = Make<TkfDBGrid>();
    grid->SetBounds(0, 0, 300, 100);
    TkfDBComboBox* combo = NewCombo({u"a", u"b", u"c"});
    // NewCombo puts the combo on the form, so it is moved onto the grid before it gets the focus.
    // The combo treats Up and Down differently when a grid is its parent.
    combo->SetParent(grid);
    combo->SetValue(u"b");
    Focus(combo);
    Keys(c.keys);
    EXPECT_EQ(combo->GetText(), c.text);
    // In the last case the record must be empty: neither the Down that goes from "b" to "c" nor
    // the F4 and Enter around it may reach the grid.
    EXPECT_EQ(grid->Keys, c.gridKeys);
    // In the VCL a parent frees the controls placed on it, so the combo goes first. The other way
    // round, its pointer would already be stale.
    delete combo;
    delete grid;
    Pump();
  }
}

// A typed key puts a field shown in its display form back into its edit
// form; the caret and the selection stay where the user put them.
TEST_F(KfComboBoxTest, TypingIntoADisplayFormKeepsTheSelection) {
  // Positions count in the edit form "1234,5". A caret at 2 gives "12" + "9" + "34,5", and a
  // selection of 2 from 1 replaces "23", giving "1" + "9" + "4,5".
  struct Case {
    const char* name;
    int selStart, selLength;
    const char16_t* text;
  } cases[] = {
      {"the caret in the middle", 2, 0, u"12934,5"},
      {"a selection", 1, 2, u"194,5"},
  };
  // The dataset and its source are declared outside the loop and so outlive each combo bound to
  // them.
  TMemoryDataSet data(nullptr);
  data.FieldDefs().Add(u"AMOUNT", ftFloat);
  data.Open();
  data.Append();
  data.FieldByName(u"AMOUNT")->SetAsFloat(1234.5);
  data.Post();
  static_cast<TNumericField*>(data.FieldByName(u"AMOUNT"))->SetDisplayFormat(u"#,##0.00");
  TDataSource source(nullptr);
  source.SetDataSet(&data);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkfDBComboBox* combo = NewCombo({});
    combo->SetDataSource(&source);
    combo->SetDataField(u"AMOUNT");
    Focus(combo);
    // Taking the focus must not start an edit by itself. Only while the dataset is still browsing
    // does the text have its display form, which the typed key then has to change back.
    ASSERT_EQ(data.GetState(), dsBrowse);
    combo->SetSelStart(c.selStart);
    combo->SetSelLength(c.selLength);
    Keys({"9"});
    EXPECT_EQ(combo->GetText(), c.text);
    // Drops the change so that the next case starts from 1234.5 again, browsing and in the display
    // form.
    data.Cancel();
    delete combo;
    Pump();
  }
}

TEST_F(KfComboBoxTest, PublishedPropertiesReadBack) {
  // Reading a form back creates its components by class name, and that works only for registered
  // classes.
  RegisterClass(TkfDBComboBox::StaticClass());
  std::unique_ptr<TForm> root(CreateComponent<TForm>(nullptr));
  static_cast<TComponent*>(root.get())->SetName(u"ComboForm");
  auto* combo = CreateComponent<TkfDBComboBox>(root.get());
  static_cast<TComponent*>(combo)->SetName(u"Combo1");
  combo->SetParent(root.get());
  for (const char16_t* item : {u"a", u"b", u"c"}) combo->GetItems()->Add(item);
  combo->SetItemIndex(2);
  combo->SetShowButton(false);
  combo->SetButtonStyle(cbsEllipsis);
  TkfHistoryList history;
  history.SetEnabled(true);
  history.SetMRUEnabled(true);
  history.SetMRUMaxSize(3);
  history.SetMaxSize(5);
  history.GetList()->Add(u"x");
  // Assigning copies the settings and entries into the combo's own history. The local object stays
  // separate, and the combo's history still names the combo as its owner.
  combo->SetHistoryList(&history);
  EXPECT_EQ(combo->GetHistoryList()->GetList()->GetCount(), 1) << "the entries come along";
  EXPECT_EQ(combo->GetHistoryList()->Owner, combo) << "the owner stays";
  const String form = ComponentToText(root.get());
  // The old combo goes before the text is read, so the name Combo1 is free and FindComponent can
  // only find the one made from the text.
  delete combo;

  ReadComponentFromText(form, root.get());
  auto* back = dynamic_cast<TkfDBComboBox*>(root->FindComponent(u"Combo1"));
  ASSERT_NE(back, nullptr) << StringToUtf8(form);
  // Index 2 can hold only if the three items are there when it takes effect, and the text "c" has
  // to follow from it.
  EXPECT_EQ(back->GetItemIndex(), 2) << StringToUtf8(form);
  EXPECT_EQ(back->GetText(), u"c");
  EXPECT_FALSE(back->GetShowButton());
  EXPECT_EQ(back->GetButtonStyle(), cbsEllipsis);
  TkfHistoryList* read = back->GetHistoryList();
  EXPECT_TRUE(read->GetEnabled());
  EXPECT_TRUE(read->GetMRUEnabled());
  EXPECT_EQ(read->GetMRUMaxSize(), 3);
  EXPECT_EQ(read->GetMaxSize(), 5);
}

// A list-only combo takes no pasted text; with match text, cut and clear
// only with AllowClearKey.
TEST_F(KfComboBoxTest, ClipboardOnAListOnlyCombo) {
  struct Case {
    const char* name;
    TComboBoxStyle style;
    bool matchText, allowClear;
    UINT message;
    const char16_t* text;
  } cases[] = {
      {"paste into a typed combo", csDropDown, false, false, WM_PASTE, u"xyz"},
      {"paste into a list-only combo is ignored", csDropDownList, false, false, WM_PASTE, u"a"},
      {"paste with match text is ignored", csDropDownList, true, true, WM_PASTE, u"a"},
      {"cut with match text is ignored", csDropDownList, true, false, WM_CUT, u"a"},
      {"clear with match text is ignored", csDropDownList, true, false, WM_CLEAR, u"a"},
      {"clear with match text and AllowClearKey", csDropDownList, true, true, WM_CLEAR, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkfDBComboBox* combo = NewCombo({u"a", u"b"});
    combo->SetStyle(c.style);
    combo->SetShowMatchText(c.matchText);
    combo->SetAllowClearKey(c.allowClear);
    combo->SetValue(u"a");
    Focus(combo);
    // With everything selected each message has its full effect if it is let through: a paste
    // leaves "xyz" and a cut or clear leaves nothing. An unchanged "a" therefore means that the
    // combo ignored it.
    combo->SelectAll();
    // Set anew for each case, since a cut that went through would replace the clipboard's text.
    SetClipboardText(u"xyz");
    combo->Perform(c.message, 0, 0);
    Pump();
    EXPECT_EQ(combo->GetText(), c.text);
    delete combo;
    Pump();
  }
}

// ---- mouse and the hook

TEST_F(KfComboBoxTest, ClicksOnTheListAndBesideIt) {
  TkfDBComboBox* combo = NewCombo({u"one", u"two", u"three"});
  combo->SetItemHeight(14);
  combo->SetFocus();
  Pump();
  // A click on the button opens the list; a click on a row picks it.
  Click(combo->GetButton(), 4, 4);
  ASSERT_TRUE(combo->GetDroppedDown());
  EXPECT_TRUE(kfDropDownHook::Installed());
  // With rows 14 high the second one starts at 14, so 14 + 7 hits its middle and picks "two".
  Click(combo->GetListbox(), 10, 14 + 7);
  EXPECT_FALSE(combo->GetDroppedDown());
  EXPECT_EQ(combo->GetText(), u"two");
  EXPECT_FALSE(kfDropDownHook::Installed()) << "removed at close-up";
  // A click on the form beside the list closes it with accept.
  Keys({"F4", "Down"});
  ASSERT_TRUE(combo->GetDroppedDown());
  // The point lies clear of both the combo and its open list. The row reached with Down, "three",
  // is taken as if Enter had been pressed, and the focus stays where it was.
  Click(FForm, 300, 250);
  EXPECT_FALSE(combo->GetDroppedDown());
  EXPECT_EQ(combo->GetText(), u"three");
  EXPECT_TRUE(combo->Focused());
}

TEST_F(KfComboBoxTest, AnotherControlGoingNeverTakesTheHookFromAnOpenList) {
  TkfDBComboBox* open = NewCombo({u"one", u"two"});
  TkfDBComboBox* other = NewCombo({u"x"}, 10, 40);
  open->SetFocus();
  Keys({"F4", "Down"});
  ASSERT_TRUE(open->GetDroppedDown());
  // This combo never opened its list, so neither closing nor deleting it may lower the count that
  // the other one holds. Otherwise the click below would no longer close the open list.
  other->CloseUp(true);
  delete other;
  EXPECT_TRUE(kfDropDownHook::Installed());
  EXPECT_EQ(kfDropDownHook::Count(), 1);
  Click(FForm, 300, 250);
  EXPECT_FALSE(open->GetDroppedDown()) << "the hook still closes the open list";
  EXPECT_FALSE(kfDropDownHook::Installed());
  // Destroying a control with its list open takes its own count.
  Keys({"F4"});
  ASSERT_TRUE(kfDropDownHook::Installed());
  // No close-up comes before this delete, so the destructor has to give the hook back itself;
  // otherwise it would stay installed for a control that is gone.
  delete open;
  EXPECT_FALSE(kfDropDownHook::Installed());
}

TEST(KfDropDownHook, CountsEachOwnerOnce) {
  // The owners serve only as identities here, so made-up addresses will do; no object stands
  // behind them and nothing may read through them.
  const TObject* a = reinterpret_cast<const TObject*>(0x10);
  const TObject* b = reinterpret_cast<const TObject*>(0x20);
  kfDropDownHook::Close(a);
  EXPECT_FALSE(kfDropDownHook::Installed()) << "closing what is not open does nothing";
  kfDropDownHook::Open(a, nullptr);
  // A second Open by the same owner adds nothing: after a, a, b the count is 2. Closing b leaves 1
  // and closing a leaves 0, so one Close per owner is enough. The count is shared by the whole
  // program and has to end at 0 for the tests that follow.
  kfDropDownHook::Open(a, nullptr);
  kfDropDownHook::Open(b, nullptr);
  EXPECT_EQ(kfDropDownHook::Count(), 2);
  kfDropDownHook::Close(b);
  EXPECT_TRUE(kfDropDownHook::Installed());
  kfDropDownHook::Close(a);
  EXPECT_FALSE(kfDropDownHook::Installed());
}

// ---- tables

TEST_F(KfComboBoxTest, SQLiteTable) {
  orv::test::TTestDatabase db("sqlite");
  const String name = db.Table("ANSWERS");
  const auto table = ClientTable(db, name, "ID INTEGER PRIMARY KEY, CODE VARCHAR(5)", "1, 'Y'");
  TkfDBComboBox* combo = NewCombo({u"Ja\tY", u"Nein\tN", u"Vielleicht 🤔\tV"});
  combo->SetMapList(true);
  combo->SetStyle(csDropDownList);
  Bind(combo);
  EXPECT_EQ(combo->GetText(), u"Ja");
  combo->SetFocus();
  // From "Ja" two steps down reach the third row. Enter accepts it and leaving the combo writes
  // its value, so the table gets "V" and not the text with the emoji.
  Keys({"F4", "Down", "Down", "Enter", "Tab"});
  EXPECT_EQ(combo->GetText(), u"Vielleicht 🤔");
  // Needs the edit that the combo began when it wrote its value; posting sends the record to the
  // table.
  table->Post();
  delete combo;
  // The source lets go of the table before it is closed, and table and database are closed before
  // the client runs. The client then reads what really reached the file, not what this connection
  // still holds.
  FSource->SetDataSet(nullptr);
  table->Close();
  db.Database().Close();
  EXPECT_EQ(orv::test::RunClient(db, "SELECT CODE FROM " + StringToUtf8(name) + ";"), "V");
  // Puts the connection back into the open state it had before the client ran.
  db.Database().Open();
}

}  // namespace
