// A focused KLX edit on a shown form, driven by keys, characters and the
// mouse through the window manager.
#pragma once
#include <string>
#include <vector>

#include "klx/core/KLXClass.h"
#include "klx/edits/KLXCustomEdit.h"
#include "klx/edits/KLXEditAutoComplete.h"
#include "tests/platform/vcl/VclTestSupport.h"

class KLXEditTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    KLXApplication()->SetEditMode(TKLXEditModes{emInsert});
  }
  void TearDown() override {
    KLXApplication()->SetEditMode(TKLXEditModes{emInsert});
    VclTest::TearDown();
  }
  // An edit with `text`, focused, its events logged.
  TKLXCustomEdit* FocusedEdit(const String& text, int width = 200) {
    TForm* form = ShownForm();
    auto* e = PutOn<TKLXCustomEdit>(form, 10, 10, width, 21);
    e->SetText(text);
    e->SetFocus();
    Pump();
    log.clear();
    e->OnChange = [this](TObject*) { log.push_back("change"); };
    e->OnModified = [this](TObject*) { log.push_back("modified"); };
    e->OnCursorPosChanged = [this](TObject*) { log.push_back("cursor"); };
    e->OnTextChangedAt = [this](TObject*, int at) { log.push_back("at" + std::to_string(at)); };
    e->OnKeyDown = [this](TObject*, WORD&, TShiftState) { log.push_back("keydown"); };
    e->OnKeyPress = [this](TObject*, Char&) { log.push_back("keypress"); };
    e->OnKeyUp = [this](TObject*, WORD&, TShiftState) { log.push_back("keyup"); };
    return e;
  }
  static void Select(TKLXCustomEdit* e, int from, int to) { SendMessage(e->GetHandle(), EM_SETSEL, from, to); }
  static void WithKey(int modifier, int vk) {
    InjectKey(modifier, true);
    PressKey(vk);
    InjectKey(modifier, false);
  }
  // The client x of the gap before zero-based character `index`.
  static int XOf(TKLXCustomEdit* e, int index) {
    POINT p{};
    SendMessage(e->GetHandle(), EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), index);
    return p.x;
  }
  // Screen point of a point of the edit's window client area (inside the
  // window's border, which the control's own origin leaves out).
  static TPoint AtEdit(TKLXCustomEdit* e, int x, int y) {
    POINT p{x, y};
    ::ClientToScreen(e->GetHandle(), &p);
    return p;
  }
  static void ClickEdit(TKLXCustomEdit* e, int x, int y, TMouseButtonId button = TMouseButtonId::Left) {
    const TPoint p = AtEdit(e, x, y);
    MouseClick(p.x, p.y, button);
  }
  std::vector<std::string> log;
};
