// Typing in the KLX list box: the typed prefix in every script and the
// pause that starts a new one, the virtual list's search and objects, and
// items laid out in columns.
#include <functional>
#include <vector>

#include "klx/edits/KLXCustomListBox.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/klx/edits/KLXEditTestSupport.h"

namespace {

class KLXListBoxTypingTest : public KLXEditTest {
 protected:
  TKLXExtListBox* FocusedList(std::initializer_list<const char16_t*> items) {
    TForm* form = ShownForm();
    auto* lb = PutOn<TKLXExtListBox>(form, 10, 10, 150, 120);
    lb->SetBorderStyle(bsNone);
    for (const char16_t* s : items) lb->GetItems()->Add(s);
    lb->SetFocus();
    Pump();
    return lb;
  }
  // Types each character (a pause of `pause` ms on the clock before it) and
  // answers the selected item after each.
  std::vector<int> Type(TCustomListBox* lb, const String& text, int pause = 10) {
    std::vector<int> seen;
    for (Char c : text) {
      FClock.Advance(static_cast<std::uint64_t>(pause));
      if (c == u'\b') PressKey(VK_BACK);
      else InjectChar(c);
      Pump();
      seen.push_back(lb->GetItemIndex());
    }
    return seen;
  }
};

const std::initializer_list<const char16_t*> kNames = {u"Lena",  u"Mayer", u"Müller", u"łoś",
                                                       u"Łódź",  u"Жанна", u"Жуков",  u"Ölund"};

TEST_F(KLXListBoxTypingTest, TypedPrefixSelectsInEveryScript) {
  struct Case {
    const char* what;
    const char16_t* typed;
    bool autoComplete;
    std::vector<int> selected;  // after each character
  } cases[] = {
      {"German prefix", u"Mül", true, {1, 2, 2}},
      {"case folded", u"mÜL", true, {1, 2, 2}},
      {"Polish: ł and Ł are one letter", u"Łó", true, {3, 4}},
      {"Cyrillic", u"Жу", true, {5, 6}},
      {"Cyrillic lower case", u"жу", true, {5, 6}},
      {"an umlaut first", u"ö", true, {7}},
      {"no match keeps the selection", u"Mx", true, {1, 1}},
      {"backspace takes back a character", u"Mx\bü", true, {1, 1, 1, 2}},
      {"without completion: first letters only", u"Mül", false, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXExtListBox* lb = FocusedList(kNames);
    lb->SetAutoComplete(c.autoComplete);
    FClock.Advance(1000);
    EXPECT_EQ(Type(lb, c.typed), c.selected);
    delete lb;
  }
}

TEST_F(KLXListBoxTypingTest, APauseStartsANewPrefix) {
  struct Case {
    const char* what;
    int pause;
    std::vector<int> selected;
  } cases[] = {
      {"typed quickly: one prefix \"ml\", no match", 499, {1, 1}},
      {"after the pause: \"l\" alone", 500, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXExtListBox* lb = FocusedList(kNames);
    FClock.Advance(1000);
    EXPECT_EQ(Type(lb, u"ml", c.pause), c.selected);
    delete lb;
  }
  // The same letter after a pause goes on to the next item with it.
  TKLXExtListBox* lb = FocusedList(kNames);
  EXPECT_EQ(Type(lb, u"mmm", 600), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(lb->GetTypedPrefix(), u"m");
}

TEST_F(KLXListBoxTypingTest, VirtualListAsksOnDataFindAndOnDataObject) {
  TKLXExtListBox* lb = FocusedList({});
  lb->SetVirtualMode(true);
  lb->SetCount(1000);
  std::vector<String> asked;
  lb->OnDataFind = [&](TWinControl* control, const String& text) {
    EXPECT_EQ(control, lb);
    asked.push_back(text);
    return text == u"Mül" ? 700 : text == u"M" ? 500 : -1;
  };
  lb->OnData = [](TWinControl*, int index, String& data) { data = u"Zeile " + IntToStr(index); };
  EXPECT_EQ(Type(lb, u"Mül"), (std::vector<int>{500, 500, 700}));
  EXPECT_EQ(asked, (std::vector<String>{u"M", u"Mü", u"Mül"}));

  // The items read through the list box's events; an object by OnDataObject.
  TObject marker;
  std::vector<int> objectAsked;
  lb->OnDataObject = [&](TWinControl*, int index, TObject*& object) {
    objectAsked.push_back(index);
    object = index == 42 ? &marker : nullptr;
  };
  TStrings* items = lb->GetItems();
  EXPECT_EQ(items->GetCount(), 1000);
  EXPECT_EQ(items->Get(7), u"Zeile 7");
  EXPECT_EQ(items->GetObject(42), &marker);
  EXPECT_EQ(items->GetObject(43), nullptr);
  EXPECT_EQ(objectAsked, (std::vector<int>{42, 43}));
  EXPECT_EQ(items->IndexOf(u"Mül"), 700);
  EXPECT_EQ(SendMessage(lb->GetHandle(), LB_FINDSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(u"M")),
            500);
  // An answer outside the items selects nothing.
  lb->OnDataFind = [](TWinControl*, const String&) { return 5000; };
  FClock.Advance(1000);
  EXPECT_EQ(Type(lb, u"x"), (std::vector<int>{700}));
}

TEST_F(KLXListBoxTypingTest, ColumnsLayOutTopToBottomThenSideways) {
  TForm* form = ShownForm();
  auto* lb = PutOn<TKLXExtListBox>(form, 10, 10, 150, 120);
  lb->SetBorderStyle(bsNone);
  lb->SetItemHeight(16);
  for (int i = 0; i < 10; ++i) lb->GetItems()->Add(u"Eintrag " + IntToStr(i));
  lb->SetColumns(3);
  Pump();
  // 120 / 16: seven lines a column, each column 150 / 3 wide.
  struct Case {
    int index;
    TRect rect;
  } cases[] = {
      {0, TRect{0, 0, 50, 16}},
      {6, TRect{0, 96, 50, 112}},
      {7, TRect{50, 0, 100, 16}},
      {9, TRect{50, 32, 100, 48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(lb->ItemRect(c.index), c.rect);
    const TPoint mid{(c.rect.left + c.rect.right) / 2, (c.rect.top + c.rect.bottom) / 2};
    EXPECT_EQ(lb->ItemAtPos(mid, true), c.index);
  }
  EXPECT_EQ(lb->ItemAtPos(TPoint{110, 5}, true), -1) << "the third column is empty";

  // More columns than fit: a scroll bar below, six lines a column, and the
  // columns move sideways to show the selection.
  for (int i = 10; i < 30; ++i) lb->GetItems()->Add(u"Eintrag " + IntToStr(i));
  lb->SetFocus();
  lb->SetItemIndex(0);
  Pump();
  EXPECT_EQ(lb->ItemRect(6), (TRect{50, 0, 100, 16}));
  PressKey(VK_RIGHT);
  Pump();
  EXPECT_EQ(lb->GetItemIndex(), 6);
  lb->SetItemIndex(20);
  EXPECT_EQ(lb->GetTopIndex(), 6) << "column 3 of 0..4 is the last one shown";
  EXPECT_EQ(lb->ItemRect(20), (TRect{100, 32, 150, 48}));
  PressKey(VK_LEFT);
  Pump();
  EXPECT_EQ(lb->GetItemIndex(), 14);
  // A click on an item in the second column shown.
  const TRect r = lb->ItemRect(13);
  Click(lb, r.left + 5, r.top + 5);
  Pump();
  EXPECT_EQ(lb->GetItemIndex(), 13);
}

}  // namespace
