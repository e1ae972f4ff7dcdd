// Auto-complete of an KLX edit: in-place completion while typing, the pop-up
// worked with keys, the wheel and the mouse while the edit keeps the focus,
// learning new texts, and a container or edit that goes first.
#include "klx/edits/KLXEditAutoComplete.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "klx/core/KLXCont.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/klx/edits/KLXEditTestSupport.h"

namespace {

class KLXEditAutoCompleteTest : public KLXEditTest {
 protected:
  void SetUp() override {
    KLXEditTest::SetUp();
    Fresh();
  }
  // A new container with the cities and a new component on it.
  void Fresh() {
    complete.reset();
    cities = std::make_unique<TKLXStringList>(nullptr);
    AddList({u"Berlin", u"Bern", u"Bonn", u"Aachen"});
    complete = std::make_unique<TKLXEditAutoComplete>(nullptr);
    complete->SetStringList(cities.get());
    complete->SetCaseSensitive(false);
  }
  void TearDown() override {
    complete.reset();
    cities.reset();
    KLXEditTest::TearDown();
  }
  TStrings* AddList(std::initializer_list<const char16_t*> entries) {
    auto* item = static_cast<TKLXStringListItem*>(cities->GetListItem(cities->Add(nullptr)));
    for (const char16_t* e : entries) item->GetItems()->Add(e);
    return item->GetItems();
  }
  TStrings* Entries(int list = 0) {
    return static_cast<TKLXStringListItem*>(cities->GetListItem(list))->GetItems();
  }
  TKLXCustomEdit* Edit() {
    TForm* form = ShownForm();
    auto* e = PutOn<TKLXCustomEdit>(form, 10, 10, 200, 21);
    e->SetAutoComplete(complete.get());
    e->SetFocus();
    Pump();
    return e;
  }
  void Type(const String& text) {
    TypeText(text);
    Pump();
  }
  void Key(int vk) {
    PressKey(vk);
    Pump();
  }
  std::unique_ptr<TKLXStringList> cities;
  std::unique_ptr<TKLXEditAutoComplete> complete;
};

TEST_F(KLXEditAutoCompleteTest, TypingCompletesInPlaceWithTheTailSelected) {
  struct Case {
    const char* typed;
    bool caseSensitive;
    bool exact;
    const char16_t* text;
    const char16_t* selected;
  };
  const Case cases[] = {
      {"be", false, false, u"Berlin", u"rlin"},  // the first entry in list order
      {"bo", false, false, u"Bonn", u"nn"},
      {"be", true, false, u"be", u""},  // compared as typed
      {"bern", false, true, u"bern", u""},  // a whole entry matches: nothing to add
      {"ber", false, true, u"ber", u""},  // no whole entry
      {"x", false, false, u"x", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    complete->SetMode(TKLXAutoCompleteModes{amText});
    complete->SetCaseSensitive(c.caseSensitive);
    complete->SetIsExact(c.exact);
    TKLXCustomEdit* e = Edit();
    Type(Utf8ToString(c.typed));
    EXPECT_EQ(e->GetText(), c.text);
    EXPECT_EQ(e->GetSelText(), c.selected);
    EXPECT_EQ(complete->TypedText(), e->GetText().substr(0, std::string(c.typed).size()));
  }
}

TEST_F(KLXEditAutoCompleteTest, BackspaceClearsTheEditForGood) {
  complete->SetMode(TKLXAutoCompleteModes{amText});
  TKLXCustomEdit* e = Edit();
  Type(u"b");
  ASSERT_EQ(e->GetText(), u"Berlin");
  // The completed tail and the typed character go; an empty text is not completed again.
  Key(VK_BACK);
  EXPECT_EQ(e->GetText(), u"");
  Type(u"bo");
  EXPECT_EQ(e->GetText(), u"Bonn");
}

TEST_F(KLXEditAutoCompleteTest, ThePopupListsTheMatchesAndTheKeysWalkThem) {
  complete->SetMode(TKLXAutoCompleteModes{amPopup});
  std::vector<String> selected;
  complete->OnSelect = [&](TObject*, TKLXBaseEdit*, const String& text) { selected.push_back(text); };
  TKLXCustomEdit* e = Edit();
  Type(u"b");
  TCustomListBox* popup = complete->Popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->GetVisible());
  EXPECT_EQ(popup->GetItems()->GetText(), u"Berlin\r\nBern\r\nBonn\r\n") << "sorted, the other entries left out";
  const TPoint under = e->ClientToScreen(TPoint{0, e->GetHeight()});
  EXPECT_EQ(popup->GetLeft(), under.x);
  EXPECT_EQ(popup->GetTop(), under.y);
  EXPECT_EQ(popup->GetWidth(), e->GetWidth());
  EXPECT_TRUE(e->Focused()) << "the pop-up never takes the focus";

  struct Step {
    int key;
    const char16_t* text;
  };
  // From no selection Down takes the first; neither key goes past an end.
  for (const Step& s : {Step{VK_DOWN, u"Berlin"}, Step{VK_DOWN, u"Bern"}, Step{VK_DOWN, u"Bonn"},
                        Step{VK_DOWN, u"Bonn"}, Step{VK_UP, u"Bern"}}) {
    Key(s.key);
    EXPECT_EQ(e->GetText(), s.text);
    EXPECT_EQ(e->GetSelText(), s.text) << "all selected";
  }
  // Escape brings back exactly what was typed.
  Key(VK_ESCAPE);
  EXPECT_EQ(complete->Popup(), nullptr);
  EXPECT_FALSE(popup->GetVisible());
  EXPECT_EQ(e->GetText(), u"b");

  // Enter takes the selected entry.
  e->SetText(String());
  Type(u"b");
  Key(VK_DOWN);
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_EQ(e->GetText(), u"Bern");
  EXPECT_EQ(selected, std::vector<String>{u"Bern"});
  EXPECT_EQ(complete->Popup(), nullptr);

  // The wheel towards the user goes down the list.
  e->SetText(String());
  Type(u"b");
  const TPoint over = AtEdit(e, 5, 5);
  InjectMouseWheel(-120, over.x, over.y);
  Pump();
  EXPECT_EQ(e->GetText(), u"Berlin");
  // Leaving the edit restores the typed text and closes the pop-up.
  auto* other = PutOn<TEdit>(static_cast<TForm*>(e->GetParent()), 10, 60, 100, 21);
  other->SetFocus();
  Pump();
  EXPECT_EQ(e->GetText(), u"b");
  EXPECT_EQ(complete->Popup(), nullptr);
}

TEST_F(KLXEditAutoCompleteTest, APopupClickTakesTheEntryAndTheRowsAreLimited) {
  complete->SetMode(TKLXAutoCompleteModes{amPopup});
  std::vector<String> selected;
  complete->OnSelect = [&](TObject*, TKLXBaseEdit*, const String& text) { selected.push_back(text); };
  TKLXCustomEdit* e = Edit();
  Type(u"b");
  TCustomListBox* popup = complete->Popup();
  ASSERT_NE(popup, nullptr);
  const int row = popup->GetItemHeight();
  Click(popup, 20, row + row / 2);
  Pump();
  EXPECT_EQ(e->GetText(), u"Bern");
  EXPECT_EQ(selected, std::vector<String>{u"Bern"});
  EXPECT_EQ(complete->Popup(), nullptr);
  EXPECT_TRUE(e->Focused());

  // One match equal to the text closes the pop-up; many show at most 8 rows.
  e->SetText(String());
  Type(u"bon");
  ASSERT_NE(complete->Popup(), nullptr);
  Type(u"n");
  EXPECT_EQ(complete->Popup(), nullptr);
  for (int i = 0; i < 12; ++i) Entries()->Add(u"Bad " + Utf8ToString(std::to_string(i)));
  e->SetText(String());
  Type(u"b");
  ASSERT_NE(complete->Popup(), nullptr);
  EXPECT_EQ(complete->Popup()->GetItems()->GetCount(), 15);
  complete->Popup()->GetCanvas()->SetFont(complete->Popup()->GetFont());
  EXPECT_EQ(complete->Popup()->GetHeight(), complete->Popup()->GetCanvas()->TextHeight(u"Bad 0") * 8 + 5);
}

TEST_F(KLXEditAutoCompleteTest, UnknownTextsAreOfferedAndAddedToTheCurrentList) {
  struct Case {
    const char16_t* text;
    bool enabled;
    bool refuse;
    const char16_t* rename;  // what the handler makes of the text, or nullptr
    int offered;
    const char16_t* added;  // the new last entry, or nullptr
  };
  const Case cases[] = {
      {u"Bremen", true, false, nullptr, 1, u"Bremen"},
      {u"BONN", true, false, nullptr, 0, nullptr},  // known under the case rule
      {u"Köln", true, true, nullptr, 1, nullptr},
      {u"koeln", true, false, u"Köln", 1, u"Köln"},
      {u"Ulm", false, false, nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    Fresh();
    complete->SetEnabled(c.enabled);
    int offered = 0;
    complete->OnAdd = [&](TObject*, TKLXBaseEdit* edit, String& text, bool& add, TKLXAutoCompleteSource& to) {
      ++offered;
      EXPECT_EQ(to, asStringList);
      EXPECT_EQ(edit, nullptr);
      if (c.rename) text = c.rename;
      add = !c.refuse;
    };
    complete->Add(nullptr, c.text);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(Entries()->GetCount(), c.added ? 5 : 4);
    if (c.added) {
      EXPECT_EQ(Entries()->Get(4), c.added);
    }
  }
}

TEST_F(KLXEditAutoCompleteTest, TheListIndexStaysInsideTheContainer) {
  TKLXEditAutoComplete alone(nullptr);
  alone.SetStringListIndex(3);
  EXPECT_EQ(alone.GetStringListIndex(), 0) << "ignored without a container";
  AddList({u"Hamburg"});
  complete->SetStringListIndex(5);
  EXPECT_EQ(complete->GetStringListIndex(), 1);
  complete->SetMode(TKLXAutoCompleteModes{amText});
  EXPECT_EQ(complete->CompleteText(nullptr, u"Ha"), u"Hamburg");
}

TEST_F(KLXEditAutoCompleteTest, AContainerOrEditFreedFirstIsLetGo) {
  complete->SetMode(TKLXAutoCompleteModes{amText, amPopup});
  TKLXCustomEdit* e = Edit();
  Type(u"b");
  ASSERT_NE(complete->Popup(), nullptr);
  cities.reset();
  EXPECT_EQ(complete->GetStringList(), nullptr);
  EXPECT_EQ(complete->CompleteText(nullptr, u"Be"), u"Be");
  complete->Add(nullptr, u"Bremen");

  Type(u"x");
  delete e;
  EXPECT_EQ(complete->Popup(), nullptr);
  complete.reset();
}

}  // namespace
