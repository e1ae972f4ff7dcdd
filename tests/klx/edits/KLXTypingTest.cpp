// Typing into each kind of KLX edit through the window manager, as a user
// types (key strokes and their characters; characters without a key where no
// key of the keyboard makes them): every printable character is text of the
// edit, none is taken for the key of the same number.
#include <gtest/gtest.h>

#include <functional>

#include "klx/edits/KLXCustomListComboBox.h"
#include "klx/edits/KLXEdit.h"
#include "platform/win/HeadlessDisplay.h"
#include "tests/klx/edits/KLXEditTestSupport.h"
#include "tests/support/TypedCharacters.h"

namespace {

using KLXTyping = KLXEditTest;

TEST_F(KLXTyping, EveryCharacterTypedIsTheTextOfTheEdit) {
  struct Kind {
    const char* name;
    std::function<TKLXCustomEdit*(TForm*)> make;
  } const kinds[] = {
      {"edit", [](TForm* form) -> TKLXCustomEdit* { return PutOn<TKLXCustomEdit>(form, 10, 10, 400, 21); }},
      {"edit with buttons", [](TForm* form) -> TKLXCustomEdit* { return PutOn<TKLXEdit>(form, 10, 10, 400, 21); }},
      {"mask edit (free text)",
       [](TForm* form) -> TKLXCustomEdit* {
         auto* e = PutOn<TKLXCustomMaskEdit>(form, 10, 10, 400, 21);
         e->SetMaskType(meNone);
         return e;
       }},
      {"list combo",
       [](TForm* form) -> TKLXCustomEdit* {
         auto* e = PutOn<TKLXCustomListComboBox>(form, 10, 10, 400, 21);
         e->GetItems()->Add(u"№ 1");
         return e;
       }},
  };
  TForm* form = ShownForm();
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    TKLXCustomEdit* e = kind.make(form);
    e->SetFocus();
    Pump();
    for (const String& t : TypedCharacters()) {
      SCOPED_TRACE(StringToUtf8(t));
      e->SelectAll();
      TypeText(t + u"q");
      Pump();
      EXPECT_EQ(StringToUtf8(e->GetText()), StringToUtf8(t + u"q"));
      EXPECT_TRUE(e->Focused());
    }
    e->SelectAll();
    TypeText(AllTypedCharacters());
    Pump();
    EXPECT_EQ(StringToUtf8(e->GetText()), StringToUtf8(AllTypedCharacters()));
    delete e;
  }
}

}  // namespace
