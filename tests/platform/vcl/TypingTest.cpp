// Typing into each kind of standard control that holds text, through the
// window manager as a user types (key strokes and their characters;
// characters without a key where no key of the keyboard makes them): every
// printable character is text, none is taken for the key of the same number
// ('!' PageUp, '"' PageDown, '-' Insert, '.' Delete, 'p' F1).
#include <gtest/gtest.h>

#include <functional>

#include "platform/vcl/Grids.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/RichEdit.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/TypedCharacters.h"

namespace {

using Typing = VclTest;

TEST_F(Typing, EveryCharacterTypedIsTheTextOfTheControl) {
  struct Kind {
    const char* name;
    std::function<TWinControl*(TForm*)> make;
    std::function<String(TWinControl*)> text;
  };
  auto windowText = [](TWinControl* c) {
    const int length = GetWindowTextLength(c->GetHandle());
    String text(static_cast<std::size_t>(length) + 1, u'\0');
    GetWindowText(c->GetHandle(), text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
  };
  const Kind kinds[] = {
      {"edit", [](TForm* f) -> TWinControl* { return PutOn<TEdit>(f, 10, 10, 280, 22); }, windowText},
      {"memo", [](TForm* f) -> TWinControl* { return PutOn<TMemo>(f, 10, 10, 280, 80); }, windowText},
      {"mask edit", [](TForm* f) -> TWinControl* { return PutOn<TMaskEdit>(f, 10, 10, 280, 22); }, windowText},
      {"combo box",
       [](TForm* f) -> TWinControl* {
         auto* combo = PutOn<TComboBox>(f, 10, 10, 280, 22);
         combo->GetItems()->Add(u"№ 1");
         return combo;
       },
       [](TWinControl* c) { return static_cast<TComboBox*>(c)->GetText(); }},
      {"rich edit", [](TForm* f) -> TWinControl* { return PutOn<TRichEdit>(f, 10, 10, 280, 80); }, windowText},
  };
  TForm* form = ShownForm();
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    TWinControl* control = kind.make(form);
    control->SetFocus();
    Pump();
    for (const String& t : TypedCharacters()) {
      SCOPED_TRACE(StringToUtf8(t));
      control->SetText(String());
      Pump();
      TypeText(t + u"q");
      Pump();
      EXPECT_EQ(StringToUtf8(kind.text(control)), StringToUtf8(t + u"q"));
    }
    control->SetText(String());
    TypeText(AllTypedCharacters());
    Pump();
    EXPECT_EQ(StringToUtf8(kind.text(control)), StringToUtf8(AllTypedCharacters()));
    delete control;
  }
}

// A string grid's cells: the first character opens the editor, the rest
// follow it, and the current cell stays where it was.
TEST_F(Typing, EveryCharacterTypedIntoAGridCellIsItsText) {
  TForm* form = ShownForm();
  auto* grid = PutOn<TStringGrid>(form, 0, 0, 300, 200);
  grid->SetOptions(grid->GetOptions().Include(goEditing));
  grid->SetFocus();
  Pump();
  for (const String& t : TypedCharacters()) {
    SCOPED_TRACE(StringToUtf8(t));
    grid->SetCol(1);
    grid->SetRow(2);
    TypeText(t + u"q");
    PressKey(VK_RETURN);
    Pump();
    EXPECT_EQ(grid->GetCol(), 1);
    EXPECT_EQ(grid->GetRow(), 2);
    EXPECT_EQ(StringToUtf8(grid->GetCells(1, 2)), StringToUtf8(t + u"q"));
  }
}

}  // namespace
