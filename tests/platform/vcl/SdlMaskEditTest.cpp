// The masked edit on the SDL back end and a virtual X server, typed into by
// real keyboard input: the mask takes what fits, steps over its literals and
// refuses the rest.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>

#include "platform/vcl/Forms.h"
#include "platform/vcl/MaskEdit.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

class SdlMaskEdit : public SdlDisplayTest {};

TEST_F(SdlMaskEdit, RealKeysFillTheMask) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 320, 200);
    auto* edit = PutOn<TMaskEdit>(form.get(), 20, 20, 200, 24);
    edit->SetEditMask(u"!00/00/0000;1;_");
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return edit->HandleAllocated() && edit->GetVisible(); }));
    const TPoint p = edit->ClientToScreen(TPoint{4, edit->GetHeight() / 2});
    user.Click(p.x, p.y);
    ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); })) << "the click focused the edit";
    edit->SetSelStart(0);
    // A letter does not fit a digit; the separators are stepped over.
    user.Type("24x12");
    ASSERT_TRUE(PumpUntil([&] { return edit->GetEditText() == u"24.12.____"; })) << "the keys reached the mask";
    user.PressKey(XK_BackSpace);
    EXPECT_TRUE(PumpUntil([&] { return edit->GetEditText() == u"24.1_.____"; })) << "Backspace clears";
    user.Type("22024");
    EXPECT_TRUE(PumpUntil([&] { return edit->GetEditText() == u"24.12.2024"; }));
    EXPECT_NO_THROW(edit->ValidateEdit());
  });
}

}  // namespace

