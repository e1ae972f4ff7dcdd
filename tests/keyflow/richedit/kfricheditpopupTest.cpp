// The rich edit's own popup menu as it opens: the items its options and the
// read-only state show, the separators between groups, what is enabled and
// checked for the selection, what the style items do, and the embedded-object
// commands, which are not available here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyflow/richedit/kfrichedit.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Menus.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"

namespace {

// Checks the rich edit's popup menu without opening it on screen: the tests call the menu's popup
// handler directly and then read the items it leaves visible, enabled or checked. Each test first
// sets the options, the read-only state and the selection, then calls Shown, then looks at the
// items or clicks them. Read-only controls come from a subclass that overrides the getter, so no
// data source or property is involved. The last test calls the object commands directly and
// catches their message boxes instead.
class TReadOnlyEdit : public TkfCustomRichEdit {
 public:
  explicit TReadOnlyEdit(TComponent* owner) : TkfCustomRichEdit(owner) {}
  bool GetReadOnly() override { return true; }
};

class KfRichEditPopupTest : public KfRichEditTestBase {
 protected:
  // Opens the menu's items for the control as a right click would, without showing them.
  static std::string Shown(TkfCustomRichEdit* edit) {
    TPopupMenu* menu = edit->GetPopupMenu();
    // The handler must run before the items are read, since it fits them to the control's present
    // options and selection.
    menu->OnPopup(menu);
    std::string shown;
    TMenuItem* items = menu->GetItems();
    for (int i = 0; i < items->Count(); ++i) {
      TMenuItem* item = items->Items(i);
      if (!item->GetVisible()) continue;
      if (!shown.empty()) shown += "|";
      // A separator's caption is "-", so it appears in the result like an item. Bold with Font
      // gives "B&old|-|&Font", and a stray separator at either end would fail the comparison.
      shown += StringToUtf8(item->GetCaption());
    }
    return shown;
  }
};

TEST_F(KfRichEditPopupTest, OptionsAndReadOnlyChooseTheItemsAndSeparators) {
  using O = TkfRichEditPopupOption;
  struct Case {
    const char* name;
    TkfRichEditPopupOptions options;
    bool spellHandler;
    bool readOnly;
    const char* shown;
  };
  // With read-only set, the first item reads View instead of Edit, and the style, Replace and
  // spelling items go. Cut and Paste still show.
  const Case cases[] = {
      {"default", kfDefaultPopupOptions(), false, false,
       "&Edit|-|Cu&t|&Copy|&Paste|-|&Font|&Bullet Style|P&aragraph|&Tabs|-|Fin&d|&Replace"},
      {"default with a spell checker", kfDefaultPopupOptions(), true, false,
       "&Edit|-|Cu&t|&Copy|&Paste|-|&Font|&Bullet Style|P&aragraph|&Tabs|-|Fin&d|&Replace|Check &Spelling"},
      {"read-only", kfDefaultPopupOptions(), true, true, "&View|-|Cu&t|&Copy|&Paste|-|Fin&d"},
      {"styles only", TkfRichEditPopupOptions{O::rpoPopupBold, O::rpoPopupItalic, O::rpoPopupUnderline}, false,
       false, "B&old|&Italic|&Underline"},
      {"styles and font", TkfRichEditPopupOptions{O::rpoPopupBold, O::rpoPopupFont}, false, false, "B&old|-|&Font"},
      {"clipboard and styles", TkfRichEditPopupOptions{O::rpoPopupCopy, O::rpoPopupUnderline}, false, false,
       "&Copy|-|&Underline"},
      {"edit alone", TkfRichEditPopupOptions{O::rpoPopupEdit}, false, false, "&Edit"},
      // Embedded objects are not available: their item never shows.
      {"insert object", TkfRichEditPopupOptions{O::rpoPopupFind, O::rpoPopupInsertObject}, false, false, "Fin&d"},
  };
  for (const Case& c : cases) {
    TkfCustomRichEdit* edit = c.readOnly ? Make<TReadOnlyEdit>() : Make<TkfCustomRichEdit>();
    edit->SetPopupOptions(c.options);
    // An empty handler is enough to bring up the spelling item, but not on a read-only control.
    if (c.spellHandler) edit->OnSpellCheck = [](TObject*) {};
    EXPECT_EQ(Shown(edit), c.shown) << c.name;
    // The control's options are those it had.
    EXPECT_TRUE(edit->GetPopupOptions() == c.options) << c.name;
  }
}

TEST_F(KfRichEditPopupTest, ClipboardItemsFollowTheSelectionAndReadOnly) {
  struct Case {
    bool readOnly;
    bool selection;
    bool cut, copy;
  };
  const Case cases[] = {
      {false, true, true, true},
      {false, false, false, false},
      {true, true, false, true},
  };
  for (const Case& c : cases) {
    TkfCustomRichEdit* edit = c.readOnly ? Make<TReadOnlyEdit>() : Make<TkfCustomRichEdit>();
    edit->GetLines()->SetText(u"Hallo Welt");
    // The range 0 to 5 selects "Hallo", while 0 to 0 leaves only a caret.
    SelectRange(edit, 0, c.selection ? 5 : 0);
    Shown(edit);
    EXPECT_EQ(edit->PopupCut->GetEnabled(), c.cut) << c.readOnly << c.selection;
    EXPECT_EQ(edit->PopupCopy->GetEnabled(), c.copy) << c.readOnly << c.selection;
    // The editable cases make no claim about Paste.
    if (c.readOnly) {
      EXPECT_FALSE(edit->PopupPaste->GetEnabled());
    }
  }
}

TEST_F(KfRichEditPopupTest, StyleItemsShowAndToggleTheSelectionsStyle) {
  auto* edit = Make<TkfCustomRichEdit>();
  edit->SetPopupOptions(TkfRichEditPopupOptions{rpoPopupBold, rpoPopupItalic, rpoPopupBullet});
  LoadRtf(edit, "{\\rtf1 {\\i kursiv} fett}");
  // The text is "kursiv fett", so 0 to 6 is the italic word and 7 to 11 the plain one, with the
  // end not included.
  SelectRange(edit, 7, 11);
  Shown(edit);
  EXPECT_FALSE(edit->PopupBold->GetChecked());
  edit->PopupBold->Click();
  EXPECT_TRUE(edit->PopupBold->GetChecked());
  SelectRange(edit, 7, 11);
  EXPECT_TRUE(edit->GetSelAttributes()->GetStyle().Contains(fsBold));

  // Bold over a mixed selection keeps each part's italics.
  SelectRange(edit, 0, 11);
  Shown(edit);
  // Only "fett" is bold by now, so the selection is mixed in both styles. The click then sets bold
  // on all of it rather than clearing it.
  edit->PopupBold->Click();
  SelectRange(edit, 0, 6);
  EXPECT_EQ(edit->GetSelAttributes()->GetStyle(), (TFontStyles{fsBold, fsItalic}));
  SelectRange(edit, 7, 11);
  EXPECT_EQ(edit->GetSelAttributes()->GetStyle(), TFontStyles{fsBold});
  Shown(edit);
  EXPECT_TRUE(edit->PopupBold->GetChecked());
  EXPECT_FALSE(edit->PopupItalic->GetChecked());
  // The selection is now bold throughout, so the same click takes bold off.
  edit->PopupBold->Click();
  EXPECT_TRUE(edit->GetSelAttributes()->GetStyle().Contains(fsBold) == false);

  Shown(edit);
  EXPECT_FALSE(edit->PopupBullet->GetChecked());
  // "fett" is still selected, but the bullet belongs to the whole paragraph, so it is read from
  // the paragraph attributes.
  edit->PopupBullet->Click();
  EXPECT_EQ(edit->GetParagraph()->GetNumbering(), nsBullet);
  Shown(edit);
  EXPECT_TRUE(edit->PopupBullet->GetChecked());
}

TEST_F(KfRichEditPopupTest, ObjectCommandsSayObjectsAreNotAvailable) {
  auto* edit = Make<TkfCustomRichEdit>();
  std::vector<String> messages;
  // Answers each message box with OK so that the commands return, and keeps the text for the
  // checks below.
  SetModalAnswerer([&](const TModalRequest& r) {
    messages.push_back(r.Text);
    return mrOk;
  });
  EXPECT_FALSE(edit->InsertObjectDialog());
  EXPECT_FALSE(edit->ObjectPropertiesDialog());
  // One message for each refused command. This has to stop the test on failure because the next
  // line indexes the list.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find(u"not available"), String::npos);
  EXPECT_EQ(edit->GetSelectionType(), TkfRichSelectionType{});
}

}  // namespace
