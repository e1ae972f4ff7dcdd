// The rich edit on the SDL back end and a virtual X server, worked by a real
// keyboard and pointer: typing, selecting by dragging, copying and pasting
// with the keys, and the text and its format arriving in another rich edit.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>

#include "platform/vcl/Forms.h"
#include "platform/vcl/RichEdit.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

class SdlRichEdit : public SdlDisplayTest {};

// One continuous scenario: each stage works on the text, selection or clipboard the one before
// left, so the stages cannot be reordered. Input arrives through the X server, so each result is
// awaited by pumping, and a failed ASSERT ends the run before later stages act on a wrong state.
TEST_F(SdlRichEdit, TypeSelectByDragCopyAndPaste) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 420, 300);
    auto* source = PutOn<TRichEdit>(form.get(), 10, 10, 400, 120);
    auto* target = PutOn<TRichEdit>(form.get(), 10, 150, 400, 120);
    source->GetFont()->SetName(u"Arial");
    source->GetFont()->SetSize(12);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return source->HandleAllocated() && target->HandleAllocated(); }));
    const TPoint p = source->ClientToScreen(TPoint{5, 8});
    user.Click(p.x, p.y);
    ASSERT_TRUE(PumpUntil([&] { return source->Focused(); })) << "the click focused the rich edit";
    user.Type("eins zwei drei");
    ASSERT_TRUE(PumpUntil([&] { return source->GetText() == u"eins zwei drei"; })) << "the keys reached the text";

    // Bold for "zwei", then drag over "zwei drei".
    source->SetSelStart(5);
    // "eins " fills indexes 0 to 4, so start 5 and length 4 cover exactly "zwei".
    source->SetSelLength(4);
    source->GetSelAttributes()->SetStyle(TFontStyles{fsBold});
    POINT from{}, to{};
    // Asked only after the bold is set, since bold can change the glyph widths. Index 5 is the
    // "z"; 14 is the text's length, the place behind the last character.
    SendMessage(source->GetHandle(), EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&from), 5);
    SendMessage(source->GetHandle(), EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&to), 14);
    const TPoint a = source->ClientToScreen(TPoint{from.x + 1, from.y + 5});
    const TPoint b = source->ClientToScreen(TPoint{to.x + 3, to.y + 5});
    user.MoveTo(a.x, a.y);
    user.Button(1, true);
    // A stop halfway gives the control a move with the button held before the end point.
    user.MoveTo((a.x + b.x) / 2, a.y);
    user.MoveTo(b.x, b.y);
    user.Button(1, false);
    ASSERT_TRUE(PumpUntil([&] { return source->GetSelText() == u"zwei drei"; })) << "the drag selected";

    user.Key(XK_Control_L, true);
    user.PressKey(XK_c);
    user.Key(XK_Control_L, false);
    // The copy must have reached the clipboard before the paste in the other control.
    ASSERT_TRUE(PumpUntil([&] { return GetClipboardText() == u"zwei drei"; })) << "Ctrl+C copied";

    const TPoint t = target->ClientToScreen(TPoint{5, 8});
    user.Click(t.x, t.y);
    ASSERT_TRUE(PumpUntil([&] { return target->Focused(); }));
    user.Key(XK_Control_L, true);
    user.PressKey(XK_v);
    user.Key(XK_Control_L, false);
    ASSERT_TRUE(PumpUntil([&] { return target->GetText() == u"zwei drei"; })) << "Ctrl+V pasted";
    // In "zwei drei" these are "we", inside the bold word; start 6 below gives "re", inside the
    // plain one.
    target->SetSelStart(1);
    target->SetSelLength(2);
    EXPECT_TRUE(target->GetSelAttributes()->GetStyle().Contains(fsBold)) << "the format came along";
    target->SetSelStart(6);
    target->SetSelLength(2);
    EXPECT_FALSE(target->GetSelAttributes()->GetStyle().Contains(fsBold));

    // Undo with the keys.
    user.Key(XK_Control_L, true);
    user.PressKey(XK_z);
    user.Key(XK_Control_L, false);
    // The target was empty before the paste, so a single undo has to remove both the bold and the
    // plain part.
    EXPECT_TRUE(PumpUntil([&] { return target->GetText().empty(); })) << "Ctrl+Z took the paste back";
  });
}

}  // namespace

