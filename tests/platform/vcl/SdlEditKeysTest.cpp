// Keys of the edit, memo and rich edit on the SDL back end and a virtual X
// server, with a menu on the form: AltGr letters are text and never a
// Ctrl+Alt shortcut, the editing keys belong to the focused text and not to
// menu items, Tab and its chords go round the form where they should, and
// the rich edit offers its selection and pastes the primary selection.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "platform/rtl/RtlString.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/RichEdit.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/SdlFormSupport.h"
#include "tests/platform/vcl/SdlTextScenarios.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/KeyChords.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using SdlEditKeys = SdlDisplayTest;

constexpr unsigned kKeyE = 26;  // the key of E's place

TEST_F(SdlEditKeys, AltGrLettersAreTextAndNeverACtrlAltShortcut) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm(320, 300);
    auto* menu = new TMainMenu(form.get());
    auto* edit1 = new TMenuItem(form.get());
    edit1->SetCaption(u"&Bearbeiten");
    menu->GetItems()->Add(edit1);
    int runs = 0;
    ItemOn(form.get(), edit1, u"&Euro", ShortCut(u'E', TShiftState{ssCtrl, ssAlt}), runs);
    PutOn<TMenuBar>(form.get(), 0, 0, 320, 20)->SetMenu(menu);
    form->SetKeyPreview(true);
    TKeyUpWatch up(form.get());
    const auto controls = TextControlsOn(form.get());
    const struct {
      const char* layout;
      bool altGr;  // else left Ctrl and left Alt
      const char* text;
      int runs;
    } cases[] = {{"pl", true, "ę", 0}, {"de", true, "€", 0}, {"pl", false, "", 1}, {"us", false, "", 1}};
    for (const auto& c : controls) {
      ASSERT_TRUE(ClickIntoControl(user, *form, c.control));
      for (const auto& k : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + k.layout + (k.altGr ? " AltGr" : " Ctrl+Alt"));
        ASSERT_TRUE(user.SetLayout(k.layout));
        c.control->SetText(u"");
        runs = 0;
        up.Expect('E');
        if (k.altGr) {
          user.KeyByCode(kKeyRightAlt, true);
        } else {
          user.Key(XK_Control_L, true);
          user.Key(XK_Alt_L, true);
        }
        user.KeyByCode(kKeyE, true);
        user.KeyByCode(kKeyE, false);
        if (k.altGr) {
          user.KeyByCode(kKeyRightAlt, false);
        } else {
          user.Key(XK_Alt_L, false);
          user.Key(XK_Control_L, false);
        }
        ASSERT_TRUE(up.Wait());
        EXPECT_EQ(StringToUtf8(c.control->GetText()), k.text);
        EXPECT_EQ(runs, k.runs);
      }
    }
    ASSERT_TRUE(user.SetLayout("us"));
  });
}

TEST_F(SdlEditKeys, TheFocusedTextTakesItsEditingKeysBeforeMenuItems) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm(320, 300);
    auto* button = PutOn<TButton>(form.get(), 220, 30, 80, 24);
    const auto controls = TextControlsOn(form.get());
    const TNamedControl others[] = {{"button", button}};
    EditingKeysGoToTheTextBeforeMenuItems(user, *form, controls, others);
  });
}

// Tab alone stays in a memo or rich edit that wants tabs and leaves one
// that does not; Shift+Tab and Ctrl+Tab, with or without Shift, always leave.
TEST_F(SdlEditKeys, TabAndItsChordsLeaveTheMemoAndRichEditWhereTheyShould) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm(320, 300);
    auto* before = PutOn<TEdit>(form.get(), 10, 10, 200, 24);
    auto* memo = PutOn<TMemo>(form.get(), 10, 40, 200, 60);
    auto* rich = PutOn<TRichEdit>(form.get(), 10, 110, 200, 60);
    auto* after = PutOn<TEdit>(form.get(), 10, 180, 200, 24);
    // Memo and rich edit stand between the two edits, one at a time.
    const struct {
      const char* name;
      TWinControl* control;
      std::function<void(bool)> wantTabs;
    } controls[] = {{"memo", memo, [memo](bool w) { memo->SetWantTabs(w); }},
                    {"rich edit", rich, [rich](bool w) { rich->SetWantTabs(w); }}};
    form->SetKeyPreview(true);
    TKeyUpWatch up(form.get());
    const struct {
      const char* name;
      bool shift, ctrl;
      bool wantTabs;
      int moves;  // 1 to the next control, -1 to the one before, 0 stays (and types a tab)
    } cases[] = {{"Tab", false, false, true, 0},           {"Tab", false, false, false, 1},
                 {"Shift+Tab", true, false, true, -1},     {"Shift+Tab", true, false, false, -1},
                 {"Ctrl+Tab", false, true, true, 1},       {"Ctrl+Tab", false, true, false, 1},
                 {"Ctrl+Shift+Tab", true, true, true, -1}, {"Ctrl+Shift+Tab", true, true, false, -1}};
    for (const auto& c : controls) {
      memo->SetTabStop(c.control == memo);
      rich->SetTabStop(c.control == rich);
      for (const auto& k : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + k.name + (k.wantTabs ? ", wants tabs" : ""));
        c.wantTabs(k.wantTabs);
        c.control->SetText(u"");
        ASSERT_TRUE(ClickIntoControl(user, *form, c.control));
        up.Expect(VK_TAB);
        if (k.ctrl) user.Key(XK_Control_L, true);
        if (k.shift) user.Key(XK_Shift_L, true);
        user.PressKey(XK_Tab);
        if (k.shift) user.Key(XK_Shift_L, false);
        if (k.ctrl) user.Key(XK_Control_L, false);
        ASSERT_TRUE(up.Wait());
        TWinControl* expected = k.moves > 0 ? after : k.moves < 0 ? before : c.control;
        EXPECT_TRUE(expected->Focused());
        EXPECT_EQ(StringToUtf8(c.control->GetText()), k.moves == 0 ? "\t" : "");
      }
    }
  });
}

TEST_F(SdlEditKeys, TheRichEditOffersItsSelectionAndPastesThePrimarySelection) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm(320, 300);
    auto* rich = PutOn<TRichEdit>(form.get(), 10, 10, 250, 60);
    rich->SetText(u"Grüße aus Łódź");
    ASSERT_TRUE(ClickIntoControl(user, *form, rich));
    form->SetKeyPreview(true);
    TKeyUpWatch up(form.get());
    up.Expect(VK_END);
    user.PressKey(XK_Home);
    user.Key(XK_Shift_L, true);
    user.PressKey(XK_End);
    user.Key(XK_Shift_L, false);
    ASSERT_TRUE(up.Wait());
    auto read = std::async(std::launch::async, [&] { return RunOnDisplayShell(user.DisplayName(), "xclip -o -selection primary"); });
    ASSERT_TRUE(PumpUntil([&] { return read.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(read.get(), "Grüße aus Łódź");
    RunOnDisplayShell(user.DisplayName(), "printf 'von dort ✓' | xclip -i -selection primary >/dev/null 2>&1 &");
    ASSERT_TRUE(PumpUntil([&] { return GetPrimarySelectionText() == Utf8ToString("von dort ✓"); }));
    rich->SetText(u"");
    const TPoint at = rich->ClientToScreen(TPoint{20, 10});
    user.Click(at.x, at.y, 2);
    EXPECT_TRUE(PumpUntil([&] { return rich->GetText() == Utf8ToString("von dort ✓"); }));
  });
}

}  // namespace
