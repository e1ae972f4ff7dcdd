// The KLX list box on a shown form: item painting in its states, the
// in-place editor driven by keys and focus changes, deleting, the
// horizontal extent, the long-text hint and the virtual mode.
#include "klx/edits/KLXCustomListBox.h"

#include <functional>

#include "platform/rtl/SysUtilsConvert.h"
#include "tests/klx/edits/KLXEditTestSupport.h"

namespace {

// The pixel value the surfaces hold for a plain RGB colour.
std::uint32_t ArgbCustomListBox(TColor c) {
  // TColor keeps red in the low byte and blue in the third, while the surface keeps them the other
  // way round with alpha on top, so red and blue swap places and green stays. kSel, 0x00FF8000,
  // becomes 0xFF0080FF.
  return 0xFF000000u | (static_cast<std::uint32_t>(c & 0xFF) << 16) | (static_cast<std::uint32_t>(c & 0xFF00)) |
         (static_cast<std::uint32_t>(c >> 16) & 0xFF);
}

// The four colours differ from each other, so a single probed pixel tells which painting branch
// ran.
constexpr TColor kBack = 0x00FFFFFF;
constexpr TColor kSel = 0x00FF8000;
constexpr TColor kDisabled = 0x00C0C0C0;
constexpr TColor kGrid = 0x000000FF;

// Gives the tests a list box with known colours and no border, plus probes that read back its
// items as text or as pixels on the window.
class KLXListBoxTest : public KLXEditTest {
 protected:
  // Asks for a shown form on each call, so a test that loops over cases gets a new list box per
  // round and no selection, option or handler carries over. Messages are pumped before it returns,
  // so the window has settled when the test starts.
  TKLXExtListBox* List(std::initializer_list<const char16_t*> items, int width = 150) {
    TForm* form = ShownForm();
    auto* lb = PutOn<TKLXExtListBox>(form, 10, 10, width, 120);
    // Without a border the client area fills the window, so the client coordinates from ItemRect
    // are also offsets from the window's corner.
    lb->SetBorderStyle(bsNone);
    lb->SetColor(kBack);
    lb->SetSelectedColor(kSel);
    lb->SetDisabledColor(kDisabled);
    lb->SetHorzGridColor(kGrid);
    for (const char16_t* s : items) lb->GetItems()->Add(s);
    Pump();
    return lb;
  }
  // Copies the items in list order, so one comparison checks number, order and content together.
  static std::vector<String> Texts(TCustomListBox* lb) {
    std::vector<String> v;
    for (int i = 0; i < lb->GetItems()->GetCount(); ++i) v.push_back(lb->GetItems()->Get(i));
    return v;
  }
  // A pixel near the right end of item Index (away from the text), and on its last row.
  static std::uint32_t ItemBack(TCustomListBox* lb, int index) {
    // Four rows below the top also stays clear of the item's last row, where a grid line would be
    // drawn.
    const TRect r = lb->ItemRect(index);
    return WindowPixel(lb->GetHandle(), r.right - 3, r.top + 4);
  }
  static std::uint32_t ItemLastRow(TCustomListBox* lb, int index) {
    const TRect r = lb->ItemRect(index);
    // The rectangle's bottom is exclusive, so bottom - 1 is the last row that belongs to the item.
    return WindowPixel(lb->GetHandle(), r.right - 20, r.bottom - 1);
  }
};

// Item 1 is selected in each case and item 0 is not, so the pair shows whether a state changes the
// selection only or the whole list.
TEST_F(KLXListBoxTest, ItemPaintingFollowsState) {
  struct Case {
    const char* what;
    std::function<void(TKLXExtListBox*)> setup;
    std::uint32_t item1, item0;
  } cases[] = {
      {"focused, item 1 selected", [](TKLXExtListBox* lb) { lb->SetFocus(); }, ArgbCustomListBox(kSel), ArgbCustomListBox(kBack)},
      {"unfocused keeps the selection colour", [](TKLXExtListBox*) {}, ArgbCustomListBox(kSel), ArgbCustomListBox(kBack)},
      {"hidden selection while unfocused", [](TKLXExtListBox* lb) { lb->SetHideSelection(true); }, ArgbCustomListBox(kBack),
       ArgbCustomListBox(kBack)},
      {"disabled: all on the disabled colour", [](TKLXExtListBox* lb) { lb->SetEnabled(false); }, ArgbCustomListBox(kDisabled),
       ArgbCustomListBox(kDisabled)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXExtListBox* lb = List({u"one", u"two", u"three"});
    // The selection is made before the setup runs, so focus, HideSelection and the disabled state
    // act on a list that already has a selected item.
    lb->SetItemIndex(1);
    c.setup(lb);
    lb->Repaint();
    Pump();
    EXPECT_EQ(ItemBack(lb, 1), c.item1);
    EXPECT_EQ(ItemBack(lb, 0), c.item0);
  }
}

TEST_F(KLXListBoxTest, GridLinesAndTheEmptyListsRequest) {
  TKLXExtListBox* lb = List({u"one", u"two"});
  lb->SetHorzGridLine(true);
  lb->Repaint();
  Pump();
  EXPECT_EQ(ItemLastRow(lb, 0), ArgbCustomListBox(kGrid));
  // The last item gets a line beneath it too; the lines are not just separators between items.
  EXPECT_EQ(ItemLastRow(lb, 1), ArgbCustomListBox(kGrid));
  // An empty list still draws its first line's grid line (and nothing else).
  lb->GetItems()->Clear();
  lb->Repaint();
  Pump();
  // With no items there is no rectangle to ask for, so the rows come from the item height: the
  // first line ends at height - 1, and five rows below its end the background must be untouched.
  EXPECT_EQ(WindowPixel(lb->GetHandle(), 100, lb->GetItemHeight() - 1), ArgbCustomListBox(kGrid));
  EXPECT_EQ(WindowPixel(lb->GetHandle(), 100, lb->GetItemHeight() + 5), ArgbCustomListBox(kBack));
}

// With no item to carry the focus mark, the list draws it where the first line would be, and
// HideFocus must suppress it there as well.
TEST_F(KLXListBoxTest, FocusMarkOfAnEmptyList) {
  TKLXExtListBox* lb = List({});
  lb->SetBeveledFocus(true);
  // Pure red cannot be confused with the white background, so a matching pixel can only come from
  // the bevel.
  lb->SetBevelFocusShadowColor(0x000000FF);
  lb->SetFocus();
  lb->Repaint();
  Pump();
  // The bevel's dark edges run along the top and the left of the first line.
  EXPECT_EQ(WindowPixel(lb->GetHandle(), 40, 0), ArgbCustomListBox(0x000000FF));
  EXPECT_EQ(WindowPixel(lb->GetHandle(), 0, 8), ArgbCustomListBox(0x000000FF));
  lb->SetHideFocus(true);
  lb->Repaint();
  Pump();
  EXPECT_EQ(WindowPixel(lb->GetHandle(), 40, 0), ArgbCustomListBox(kBack));
}

// Each case is a list of key actions played one at a time. The first must open the editor, the
// last must close it, and the items, the focus and the event counts are compared afterwards.
TEST_F(KLXListBoxTest, EditorKeys) {
  using Keys = std::function<void()>;
  // The lambda copies only the pointer, which stays valid because it is called with string
  // literals.
  const auto type = [](const char16_t* text) { return Keys([=] { TypeText(text); }); };
  struct Case {
    const char* what;
    bool sorted;
    int itemIndex;
    std::vector<Keys> keys;
    std::vector<String> items;
    // The index the editor reports once open. Ctrl+Insert on item 2 gives 3, and F2 without a
    // selection gives -1 because no item exists until the text is accepted.
    int editIndexAfterFirstKey;
    // Expected OnEditChange calls: one per accepted edit, not one per character, so typing "new"
    // and Enter counts 1 and Escape counts 0.
    int changes;
  } cases[] = {
      {"Insert opens an empty item at the selected one",
       false, 2, {[] { PressKey(VK_INSERT); }, type(u"new"), [] { PressKey(VK_RETURN); }},
       {u"a", u"b", u"new", u"c", u"d"}, 2, 1},
      {"Ctrl+Insert opens it after the selected one",
       false, 2, {[] { WithKey(VK_CONTROL, VK_INSERT); }, type(u"new"), [] { PressKey(VK_RETURN); }},
       {u"a", u"b", u"c", u"new", u"d"}, 3, 1},
      {"Escape removes the inserted item",
       false, 2, {[] { PressKey(VK_INSERT); }, type(u"new"), [] { PressKey(VK_ESCAPE); }},
       {u"a", u"b", u"c", u"d"}, 2, 0},
      {"a sorted list appends and files the text on Enter",
       true, 0, {[] { PressKey(VK_INSERT); }, type(u"bb"), [] { PressKey(VK_RETURN); }},
       {u"a", u"b", u"bb", u"c", u"d"}, 0, 1},  // the empty item files first
      {"F2 edits the selected item",
       false, 1, {[] { PressKey(VK_F2); }, [] { PressKey(VK_END); }, type(u"2"), [] { PressKey(VK_RETURN); }},
       {u"a", u"b2", u"c", u"d"}, 1, 1},
      {"F2 without a selection adds the text as a new item",
       false, -1, {[] { PressKey(VK_F2); }, type(u"e"), [] { PressKey(VK_RETURN); }},
       {u"a", u"b", u"c", u"d", u"e"}, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXExtListBox* lb = List({u"a", u"b", u"c", u"d"});
    // Sorting is switched on before the selection is set and before any key, so the inserted empty
    // item is already placed by sort order: it lands at 0, and "bb" moves to index 2 on Enter.
    lb->SetSorted(c.sorted);
    lb->SetEditOptions(TKLXListBoxEditOptions{lboAllowInsert, lboAllowEdit, lboAllowDelete});
    int changes = 0, hides = 0;
    lb->OnEditChange = [&](TObject*, int) { ++changes; };
    lb->OnEditHide = [&](TObject*) { ++hides; };
    lb->SetItemIndex(c.itemIndex);
    lb->SetFocus();
    Pump();
    for (std::size_t k = 0; k < c.keys.size(); ++k) {
      c.keys[k]();
      Pump();
      if (k == 0) {
        // This is an assertion that ends the test, because without an editor the remaining keys
        // would go to the list itself and the later failures would mislead.
        ASSERT_NE(lb->GetEditControl(), nullptr);
        EXPECT_EQ(lb->GetEditIndex(), c.editIndexAfterFirstKey);
      }
    }
    EXPECT_EQ(Texts(lb), c.items);
    EXPECT_EQ(lb->GetEditControl(), nullptr);
    // Accepting and cancelling must both hide the editor exactly once; a second report would mean
    // that the focus change during closing ended it again.
    EXPECT_EQ(hides, 1);
    // After a key ends the editor the focus returns to the list, unlike when the user leaves by
    // clicking elsewhere.
    EXPECT_TRUE(lb->Focused());
    EXPECT_EQ(changes, c.changes);
  }
}

// The editor is ended by a click on another control. Text is then accepted as with Enter, while an
// inserted item that is still empty is removed as with Escape.
TEST_F(KLXListBoxTest, LeavingTheEditorEndsItLikeEnterOrEscape) {
  struct Case {
    const char* what;
    WORD key;
    const char16_t* typed;
    std::vector<String> items;
  } cases[] = {
      {"typed text is kept", VK_INSERT, u"x", {u"x", u"a", u"b"}},
      {"an inserted item left empty goes again", VK_INSERT, u"", {u"a", u"b"}},
      {"an edited item takes the text", VK_F2, u"z", {u"az", u"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXExtListBox* lb = List({u"a", u"b"});
    // The list covers y 10 to 130, so an edit at 150 does not overlap it and can receive the
    // click.
    auto* other = PutOn<TKLXCustomEdit>(lb->GetParent(), 10, 150, 100, 21);
    lb->SetEditOptions(TKLXListBoxEditOptions{lboAllowInsert, lboAllowEdit});
    lb->SetItemIndex(0);
    lb->SetFocus();
    Pump();
    PressKey(c.key);
    // End puts the caret behind the existing text, so typing "z" into "a" gives "az" rather than
    // text placed before or over it.
    if (c.key == VK_F2) PressKey(VK_END);
    TypeText(c.typed);
    Pump();
    ASSERT_NE(lb->GetEditControl(), nullptr);
    Click(other, 5, 5);
    Pump();
    EXPECT_EQ(Texts(lb), c.items);
    EXPECT_EQ(lb->GetEditControl(), nullptr);
    EXPECT_TRUE(other->Focused());  // the focus stays where the user put it
  }
}

// After a deletion the selection stays at the same index, or moves to the new last item if the end
// was deleted. Deleting 4 of five gives 3, deleting 1 of three stays at 1 (now "c"), and deleting
// the only item gives -1. Without a selection Delete removes nothing.
TEST_F(KLXListBoxTest, DeleteKeepsASelection) {
  struct Case {
    std::vector<const char16_t*> items;
    int index;
    std::vector<String> after;
    int indexAfter;
  } cases[] = {
      {{u"a", u"b", u"c", u"d", u"e"}, 4, {u"a", u"b", u"c", u"d"}, 3},
      {{u"a", u"b", u"c"}, 1, {u"a", u"c"}, 1},
      {{u"a"}, 0, {}, -1},
      {{u"a", u"b"}, -1, {u"a", u"b"}, -1},
  };
  for (const Case& c : cases) {
    // List takes an initializer list, which cannot be made from the case's vector, so the items
    // are added to an empty list afterwards.
    TKLXExtListBox* lb = List({});
    for (auto* s : c.items) lb->GetItems()->Add(s);
    lb->SetEditOptions(TKLXListBoxEditOptions{lboAllowDelete});
    lb->SetItemIndex(c.index);
    lb->SetFocus();
    Pump();
    PressKey(VK_DELETE);
    Pump();
    EXPECT_EQ(Texts(lb), c.after);
    EXPECT_EQ(lb->GetItemIndex(), c.indexAfter);
  }
}

// Checks three separate reasons for refusing the editor: no edit options, a handler that cancels,
// and virtual mode. Each step lifts the previous obstacle so that only one is left to act.
TEST_F(KLXListBoxTest, NoEditorWithoutPermissionOrInVirtualMode) {
  TKLXExtListBox* lb = List({u"a"});
  lb->SetItemIndex(0);
  lb->SetFocus();
  Pump();
  // No edit options have been set yet, so this also fixes the default: neither key opens an
  // editor.
  PressKey(VK_INSERT);
  PressKey(VK_F2);
  Pump();
  EXPECT_EQ(lb->GetEditControl(), nullptr);
  lb->SetEditOptions(TKLXListBoxEditOptions{lboAllowInsert});
  lb->OnEditShow = [](TObject*, int, bool& cancel) { cancel = true; };
  PressKey(VK_INSERT);
  Pump();
  EXPECT_EQ(lb->GetEditControl(), nullptr);
  // A cancelled insertion must not leave its empty item behind.
  EXPECT_EQ(Texts(lb), std::vector<String>{u"a"});
  // With the cancelling handler gone and insertion still allowed, virtual mode alone can refuse
  // the next Insert.
  lb->OnEditShow = nullptr;
  lb->SetVirtualMode(true);
  PressKey(VK_INSERT);
  Pump();
  EXPECT_EQ(lb->GetEditControl(), nullptr);
}

// The scroll width is read straight after each change of the items without pumping, so the list
// has to measure as it changes and not at the next paint.
TEST_F(KLXListBoxTest, HorizontalExtentFollowsTheWidestItem) {
  TKLXExtListBox* lb = List({u"short"}, 80);
  lb->SetLargeTextOptions(lbltHorzScrollBar);
  const int narrow = lb->GetScrollWidth();
  EXPECT_GT(narrow, 0);
  lb->GetItems()->Add(u"a much longer item text that needs room");
  const int wide = lb->GetScrollWidth();
  EXPECT_GT(wide, 80);
  // The list's own figure and the extent held by the native control must agree, since the native
  // one governs how far it scrolls.
  EXPECT_EQ(lb->Perform(LB_GETHORIZONTALEXTENT, 0, 0), wide);
  // Scrolling away from 0 first is what gives the later check of the position its meaning.
  lb->MoveHorz(SB_PAGERIGHT);
  EXPECT_GT(lb->GetHorzPos(), 0);
  lb->GetItems()->Delete(1);  // the widest: back to the left and measured again
  EXPECT_EQ(lb->GetScrollWidth(), narrow);
  EXPECT_EQ(lb->GetHorzPos(), 0);
  lb->GetItems()->Clear();
  EXPECT_EQ(lb->GetScrollWidth(), 0);
  // The options exclude each other.
  lb->SetMultiLine(true);
  // Multi-line and the long-text options switch each other off in both directions, so whichever
  // was set last wins.
  EXPECT_EQ(lb->GetLargeTextOptions(), lbltNone);
  lb->SetLargeTextOptions(lbltEndEllipsis);
  EXPECT_FALSE(lb->GetMultiLine());
}

TEST_F(KLXListBoxTest, LongTextHintOnUnselectedItemsOnly) {
  TKLXExtListBox* lb = List({u"fits", u"this text is far too long for the narrow list", u"another text too long for it"},
                            90);
  lb->SetLargeTextOptions(lbltShowHint);
  // Item 2 is too long as well, so only its being selected can explain a missing hint.
  lb->SetItemIndex(2);
  Pump();
  struct Case {
    const char* what;
    int item;
    bool shown;
  } cases[] = {
      {"over a text that fits", 0, false},
      {"over a long text", 1, true},
      {"over the selected item", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TRect r = lb->ItemRect(c.item);
    const TPoint p = At(lb, r.left + 20, r.top + 5);
    InjectMouseMove(p.x, p.y);
    Pump();
    THintWindow* hint = lb->GetHintWindow();
    // The hint window may not exist before a hint has been needed, so null counts as not shown.
    EXPECT_EQ(hint != nullptr && hint->IsHintShown(), c.shown);
    if (c.shown) {
      EXPECT_EQ(hint->GetText(), lb->GetItems()->Get(c.item));
      EXPECT_EQ(hint->GetBoundsRect().top, At(lb, 0, r.top).y);
    }
  }
  // A key hides it.
  const TRect r = lb->ItemRect(1);
  const TPoint p = At(lb, r.left + 20, r.top + 5);
  // The last case left the mouse over item 2 with no hint, so it goes back to item 1 to bring the
  // hint up before the key is pressed.
  InjectMouseMove(p.x, p.y);
  Pump();
  lb->SetFocus();
  PressKey(VK_HOME);
  Pump();
  EXPECT_FALSE(lb->GetHintWindow()->IsHintShown());
}

TEST_F(KLXListBoxTest, MouseAndKeysSelectAndReport) {
  TKLXExtListBox* lb = List({u"a", u"b", u"c"});
  int selects = 0;
  lb->OnSelect = [&](TObject*) { ++selects; };
  const TRect r = lb->ItemRect(1);
  // The click also has to give the list the focus, because the test never sets it and the Down key
  // depends on it.
  Click(lb, r.left + 5, r.top + 5);
  Pump();
  EXPECT_EQ(lb->GetItemIndex(), 1);
  PressKey(VK_DOWN);
  Pump();
  EXPECT_EQ(lb->GetItemIndex(), 2);
  // One report for the click and one for the key, so neither way of selecting reports twice or
  // stays silent.
  EXPECT_EQ(selects, 2);
}

// In virtual mode the list stores a count and no strings; each text comes from OnData when it is
// needed.
TEST_F(KLXListBoxTest, VirtualModeAsksForTexts) {
  TKLXExtListBox* lb = List({});
  lb->SetVirtualMode(true);
  EXPECT_EQ(lb->GetStyle(), lbVirtualOwnerDraw);
  std::vector<int> asked;
  lb->OnData = [&](TWinControl*, int index, String& data) {
    asked.push_back(index);
    data = u"line " + IntToStr(index);
  };
  lb->SetCount(100000);
  lb->SetTopIndex(5000);
  lb->Repaint();
  Pump();
  ASSERT_FALSE(asked.empty());
  // Painting may ask only for lines in view. The box is 120 pixels high, so at 16 pixels a line
  // about eight fit, and requests must stay within 5000 to 5009 out of 100000.
  EXPECT_GE(*std::min_element(asked.begin(), asked.end()), 5000);
  EXPECT_LT(*std::max_element(asked.begin(), asked.end()), 5010);
  String text;
  lb->GetItemText(5001, text);
  EXPECT_EQ(text, u"line 5001");
  lb->SetMultiSelect(true);
  // Indexes start at 0, so 99999 is the last line, far outside the view; selecting it must work
  // without its being shown.
  lb->SetSelected(99999, true);
  EXPECT_EQ(lb->GetSelCount(), 1);
}

TEST_F(KLXListBoxTest, MeasuredItemHeights) {
  const String longText = u"words that wrap over several lines in a narrow list box";
  struct Case {
    const char* what;
    bool autoHeight, multiLine, event;
    // The ranges keep the cases apart: a single measured line may reach 30, so the wrapped text
    // must give at least 31 to prove that it took more than one.
    int minHeight, maxHeight;  // of the long item
  } cases[] = {
      {"fixed", false, false, false, 16, 16},
      {"the event decides", false, false, true, 40, 40},
      {"measured single line: at least the item height", true, false, false, 16, 30},
      {"measured multi-line: grows with the wrapped text", true, true, false, 31, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXExtListBox* lb = List({u"x"}, 100);
    lb->GetItems()->Add(longText);
    // The items are already in the list when the event and the options are set, so switching them
    // on has to measure the existing items again.
    if (c.event) lb->OnMeasureItem = [](TWinControl*, int, int& h) { h = 40; };
    lb->SetMeasureItemEvent(c.event);
    lb->SetMultiLine(c.multiLine);
    lb->SetItemAutoHeight(c.autoHeight);
    // Either source of individual heights, measuring or the event, needs the variable owner-draw
    // style; with neither the list stays at a fixed height.
    EXPECT_EQ(lb->GetStyle(), c.autoHeight || c.event ? lbOwnerDrawVariable : lbOwnerDrawFixed);
    const int h = lb->ItemRect(1).Height();
    EXPECT_GE(h, c.minHeight);
    EXPECT_LE(h, c.maxHeight);
  }
}

// With lines of unequal height the top index cannot be found by dividing the box by one item
// height, so the result is checked from the rectangles.
TEST_F(KLXListBoxTest, EndShowsTheLastLineAtTheBottomWithMeasuredLines) {
  for (const bool multiLine : {false, true}) {
    SCOPED_TRACE(multiLine ? "multi-line" : "single line");
    TKLXExtListBox* lb = List({}, 100);
    lb->GetItems()->BeginUpdate();
    // Every fifth item, starting with 0, is long and the rest are short numbers, so heights are
    // mixed once multi-line is on.
    for (int i = 0; i < 2000; ++i) lb->GetItems()->Add(i % 5 ? IntToStr(i) : u"a line long enough to wrap " + IntToStr(i));
    lb->GetItems()->EndUpdate();
    lb->SetMultiLine(multiLine);
    lb->SetItemAutoHeight(true);
    lb->SetFocus();
    lb->SetItemIndex(0);
    Pump();
    PressKey(VK_END);
    Pump();
    EXPECT_EQ(lb->GetItemIndex(), 1999);
    const TRect client = lb->GetClientRect();
    EXPECT_LE(lb->ItemRect(1999).bottom, client.bottom) << "the last line shows whole";
    // Adds the height of the line just above the view. If the last line ends at 118 in a box of
    // 120 and that line is 16 high, 134 exceeds 120, so no further whole line would fit.
    EXPECT_GT(lb->ItemRect(1999).bottom + lb->ItemRect(lb->GetTopIndex() - 1).Height(), client.bottom)
        << "one line more above would push it out: the box is filled";
  }
}

TEST_F(KLXListBoxTest, ErrorMessagesBecomeItems) {
  TKLXExtListBox* lb = List({});
  IKLXErrorMessageDisplay* target = nullptr;
  ASSERT_EQ(lb->QueryInterface(IKLXErrorMessageDisplay::IID(), reinterpret_cast<void**>(&target)), S_OK);
  // Starts with a text that is not empty, so the check proves that the call overwrites it when
  // there has been no message.
  String last = u"x";
  target->GetLastErrorMessage(last);
  EXPECT_EQ(last, u"");
  // An empty message adds no item, so callers can pass one without leaving a blank line in the
  // list.
  target->SetErrorMessage(u"", 1);
  EXPECT_EQ(lb->GetCount(), 0);
  target->SetErrorMessage(u"bad value", 2);
  target->GetLastErrorMessage(last);
  EXPECT_EQ(last, u"bad value");
}

// The boolean maps onto the theme mode: false gives ttmNone and true gives ttmPlatform.
TEST_F(KLXListBoxTest, OldThemeFlag) {
  TKLXExtListBox* lb = List({});
  lb->SetCtlXP(false);
  EXPECT_EQ(lb->GetThemeMode(), ttmNone);
  lb->SetCtlXP(true);
  EXPECT_EQ(lb->GetThemeMode(), ttmPlatform);
}

}  // namespace
