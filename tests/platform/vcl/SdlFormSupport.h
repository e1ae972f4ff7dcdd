// Helpers of the control tests on the SDL back end and a virtual X server: a
// borderless form, a click that gives a control the keyboard, a wait for a
// key's release, a shell command run on the display, and the edit, memo and
// rich edit one below the other.
#pragma once
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/RichEdit.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

// A borderless form at (100, 100).
inline std::unique_ptr<TForm> BorderlessForm(int width = 320, int height = 240) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 100, width, height);
  return form;
}

// Shows the form and clicks into the control as a user does; false unless
// the control then has the focus.
inline bool ClickIntoControl(TXUser& user, TForm& form, TWinControl* c) {
  form.Show();
  if (!PumpUntil([&] { return form.GetVisible(); })) return false;
  const TPoint at = c->ClientToScreen(TPoint{10, 8});
  user.FocusWindowAt(at.x, at.y);
  user.Click(at.x, at.y);
  return PumpUntil([&] { return c->Focused(); });
}

// Waits until the control took the release of the key `vk`: everything its
// press made came before. On a form with KeyPreview, the keys of all its
// controls.
class TKeyUpWatch {
 public:
  explicit TKeyUpWatch(TWinControl* c) : FControl(c) {
    c->OnKeyUp = [this](TObject*, WORD& Key, TShiftState) {
      if (Key == FWanted) FUp = true;
    };
  }
  ~TKeyUpWatch() { FControl->OnKeyUp = nullptr; }
  TKeyUpWatch(const TKeyUpWatch&) = delete;
  TKeyUpWatch& operator=(const TKeyUpWatch&) = delete;
  void Expect(WORD vk) {
    FWanted = vk;
    FUp = false;
  }
  bool Wait() { return PumpUntil([this] { return FUp.load(); }); }
  // Whether the release came (read from any thread).
  bool Up() const { return FUp; }

 private:
  TWinControl* FControl;
  WORD FWanted = 0;
  std::atomic<bool> FUp{false};
};

struct TNamedControl {
  const char* name;
  TWinControl* control;
};

// An edit at (10, 30), a memo and a rich edit below it, on the form.
inline std::array<TNamedControl, 3> TextControlsOn(TForm* form) {
  return {TNamedControl{"edit", PutOn<TEdit>(form, 10, 30, 200, 24)},
          TNamedControl{"memo", PutOn<TMemo>(form, 10, 60, 200, 60)},
          TNamedControl{"rich edit", PutOn<TRichEdit>(form, 10, 130, 200, 60)}};
}
