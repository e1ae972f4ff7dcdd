// The Keyflow combo box on the SDL back end and a virtual X server, worked by
// a real pointer and keyboard: the list opens at the control without taking
// the focus, a click on a row picks it, a click elsewhere closes the list;
// with a menu whose items sit on the editing keys, a combo whose text can be
// edited takes Delete, Shift+Del, Shift+Ins and Ctrl+Z itself, and the items
// run where no text that handles them has the focus (a combo whose list
// alone chooses its text, a button).
#include <gtest/gtest.h>

#include <memory>

#include "keyflow/edits/kfdbcombobox.h"
#include "keyflow/edits/kfdropdownhook.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/SdlFormSupport.h"
#include "tests/platform/vcl/SdlTextScenarios.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using ComboBoxSdl = SdlDisplayTest;

std::uint32_t RgbDbcomboboxSdl(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

TEST_F(ComboBoxSdl, ListOpensAtTheControlAndAnswersThePointer) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 420, 320);
    form->SetColor(clBlue);
    auto* combo = new TkfDBComboBox(form.get());
    combo->SetParent(form.get());
    combo->SetBounds(20, 20, 150, 22);
    combo->SetColor(clYellow);
    combo->SetItemHeight(16);
    for (const char16_t* item : {u"one", u"two", u"three"}) combo->GetItems()->Add(item);
    form->Show();
    combo->SetFocus();
    const TPoint corner = combo->ClientToScreen(TPoint{0, 0});
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(corner.x + 4, corner.y + 4) == RgbDbcomboboxSdl(clYellow); }))
        << "the combo appears";
    HWND focus = GetFocus();
    ASSERT_EQ(focus, combo->GetHandle());

    // The button opens the list under the control, in the control's colour.
    TkfComboButton* button = combo->GetButton();
    const TPoint b = button->ClientToScreen(TPoint{button->GetWidth() / 2, button->GetHeight() / 2});
    user.Click(b.x, b.y);
    ASSERT_TRUE(PumpUntil([&] { return combo->GetDroppedDown(); })) << "the button opens the list";
    RECT list{}, control{};
    GetWindowRect(combo->GetListbox()->GetHandle(), &list);
    GetWindowRect(combo->GetHandle(), &control);
    EXPECT_EQ(list.left, control.left);
    EXPECT_EQ(list.top, control.bottom - 1);
    EXPECT_EQ(list.bottom - list.top, 3 * 16 + 4);
    // A spot right of the text of the second row, clear of its letters.
    const int rowX = list.left + 100, rowY = list.top + 2 + 16 + 8;
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(rowX, rowY) == RgbDbcomboboxSdl(clYellow); }))
        << "the list shows on the screen";
    EXPECT_EQ(GetFocus(), focus) << "the list never takes the focus";

    // A click on the second row picks it and closes the list.
    user.Click(rowX, rowY);
    EXPECT_TRUE(PumpUntil([&] { return !combo->GetDroppedDown(); })) << "the row's click closes the list";
    EXPECT_EQ(combo->GetText(), u"two");
    EXPECT_EQ(GetFocus(), focus);

    // Opened again (the second row now selected), a click on the form beside it closes it.
    user.Click(b.x, b.y);
    ASSERT_TRUE(PumpUntil([&] { return combo->GetDroppedDown(); }));
    const int firstY = list.top + 2 + 8;
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(rowX, firstY) == RgbDbcomboboxSdl(clYellow); }));
    user.Click(form->GetLeft() + 400, form->GetTop() + 300);
    EXPECT_TRUE(PumpUntil([&] { return !combo->GetDroppedDown(); })) << "a click elsewhere closes the list";
    EXPECT_FALSE(kfDropDownHook::Installed());
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(rowX, firstY) == RgbDbcomboboxSdl(clBlue); })) << "the list is gone";
    EXPECT_EQ(combo->GetText(), u"two");
  });
}

TEST_F(ComboBoxSdl, AnEditableComboTakesItsEditingKeysBeforeMenuItems) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm(320, 300);
    auto* combo = PutOn<TkfDBComboBox>(form.get(), 10, 30, 200, 24);
    auto* list = PutOn<TkfDBComboBox>(form.get(), 10, 70, 200, 24);
    list->SetStyle(csDropDownList);
    for (TkfDBComboBox* c : {combo, list}) {
      c->GetItems()->Add(u"abc");
      c->GetItems()->Add(u"Łódź");
    }
    list->SetItemIndex(1);
    auto* button = PutOn<TButton>(form.get(), 220, 30, 80, 24);
    const TNamedControl texts[] = {{"combo box", combo}};
    const TNamedControl others[] = {{"drop-down list", list}, {"button", button}};
    EditingKeysGoToTheTextBeforeMenuItems(user, *form, texts, others);
  });
}

}  // namespace
