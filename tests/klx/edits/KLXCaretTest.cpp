// The edit's caret over the thread caret: its own blink rate leaves the
// shared one alone, CanEnable keeps it hidden, and a new shape shows at the
// next focus.
#include "klx/edits/KLXCaret.h"

#include "tests/klx/edits/KLXEditTestSupport.h"

namespace {

using KLXCaret = KLXEditTest;

// Whether the caret's pixels are inverted at its place, `dx` to its right.
bool CaretShownAt(TKLXCustomEdit* e, int dx) {
  POINT p{};
  if (!GetCaretPos(&p)) return false;
  return WindowPixel(e->GetHandle(), p.x + dx, p.y + 3) == 0xFF000000u;
}

TEST_F(KLXCaret, OwnBlinkRate) {
  const UINT shared = GetCaretBlinkTime();
  TForm* form = ShownForm();
  auto* e = PutOn<TKLXCustomEdit>(form, 10, 10, 150, 21);
  auto* other = PutOn<TKLXCustomEdit>(form, 10, 40, 150, 21);
  e->GetCaret()->SetBlinkRate(static_cast<WORD>(shared + 170));
  e->SetFocus();
  Pump();
  EXPECT_EQ(GetCaretOwnBlinkTime(), shared + 170);
  EXPECT_EQ(GetCaretBlinkTime(), shared);
  other->SetFocus();
  Pump();
  EXPECT_EQ(GetCaretOwnBlinkTime(), other->GetCaret()->GetBlinkRate());
  EXPECT_EQ(GetCaretBlinkTime(), shared);
}

TEST_F(KLXCaret, CanEnableAndShapes) {
  TKLXCustomEdit* e = FocusedEdit(u"");
  EXPECT_TRUE(e->GetCaret()->GetEnabled());
  EXPECT_TRUE(CaretShownAt(e, 0));
  EXPECT_FALSE(CaretShownAt(e, 3));  // a line
  // A new shape waits for the next focus.
  e->GetCaret()->SetStyle(csBlock);
  e->GetCaret()->SetWidth(5);
  e->GetCaret()->SetHeight(8);
  Pump();
  EXPECT_FALSE(CaretShownAt(e, 3));
  TForm* form = static_cast<TForm*>(e->GetParent());
  auto* other = PutOn<TKLXCustomEdit>(form, 10, 40, 100, 21);
  other->SetFocus();
  Pump();
  e->SetFocus();
  Pump();
  EXPECT_TRUE(CaretShownAt(e, 3));

  TKLXCustomEdit* hidden = PutOn<TKLXCustomEdit>(form, 10, 70, 100, 21);
  hidden->GetCaret()->SetCanEnable(false);
  hidden->SetFocus();
  Pump();
  EXPECT_FALSE(hidden->GetCaret()->GetEnabled());
  EXPECT_FALSE(CaretShownAt(hidden, 0));
  TypeText(u"ok");  // the edit works without its caret
  Pump();
  EXPECT_EQ(hidden->GetText(), u"ok");
}

}  // namespace
