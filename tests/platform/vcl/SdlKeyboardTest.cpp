// Real keyboards on the SDL back end and a virtual X server: the chords of
// Ctrl and AltGr on real layouts in the edit, memo and rich edit, the keypad
// with and without NumLock, Tab and Shift+Tab round a form with a drop-down
// combo box, menu shortcuts on every layout, and line ends that other X
// programs read from the clipboard, large text pasted from another program,
// and the primary selection both ways.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/rtl/RtlString.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/RichEdit.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/SdlFormSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/KeyChords.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using SdlKeyboard = SdlDisplayTest;

// What another X program reads from the clipboard; the program pumps meanwhile.
std::string ClipboardOfAnotherProgram(TXUser& user) {
  auto read = std::async(std::launch::async,
                         [&] { return RunOnDisplayShell(user.DisplayName(), "xclip -o -selection clipboard"); });
  EXPECT_TRUE(PumpUntil([&] { return read.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
  return read.get();
}

TEST_F(SdlKeyboard, CtrlChordsAreShortcutsAndAltGrChordsTextInTheEditMemoAndRichEdit) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm();
    auto* edit = PutOn<TEdit>(form.get(), 10, 10, 200, 24);
    auto* memo = PutOn<TMemo>(form.get(), 10, 40, 200, 60);
    auto* rich = PutOn<TRichEdit>(form.get(), 10, 110, 200, 60);
    const TChordControl controls[] = {ChordControlOf(edit), ChordControlOf(memo), ChordControlOf(rich)};
    for (const TChordControl& c : controls) {
      ASSERT_TRUE(ClickIntoControl(user, *form, c.control));
      PressChordsInto(user, c);
    }
  });
}

TEST_F(SdlKeyboard, TheKeypadMovesWithNumLockOffAndWritesDigitsWithItOn) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm();
    auto* edit = PutOn<TEdit>(form.get(), 10, 10, 200, 24);
    auto* memo = PutOn<TMemo>(form.get(), 10, 40, 200, 100);
    struct Case {
      TCustomEdit* control;
      const Char* text;
      int caret;
      unsigned long keysym;
      WORD vk;
      const Char* after;
      int caretAfter;
    } const cases[] = {
        {edit, u"abcdef", 3, XK_KP_Home, VK_HOME, u"abcdef", 0},
        {edit, u"abcdef", 3, XK_KP_End, VK_END, u"abcdef", 6},
        {edit, u"abcdef", 3, XK_KP_Left, VK_LEFT, u"abcdef", 2},
        {edit, u"abcdef", 3, XK_KP_Right, VK_RIGHT, u"abcdef", 4},
        {edit, u"abcdef", 3, XK_KP_Delete, VK_DELETE, u"abcef", 3},
        {edit, u"abcdef", 3, XK_KP_Begin, VK_CLEAR, u"abcdef", 3},
        {memo, u"l1\r\nl2\r\nl3", 10, XK_KP_Up, VK_UP, u"l1\r\nl2\r\nl3", 6},
        {memo, u"l1\r\nl2\r\nl3", 2, XK_KP_Down, VK_DOWN, u"l1\r\nl2\r\nl3", 6},
        {memo, u"l1\r\nl2\r\nl3", 10, XK_KP_Page_Up, VK_PRIOR, u"l1\r\nl2\r\nl3", 2},
        {memo, u"l1\r\nl2\r\nl3", 2, XK_KP_Page_Down, VK_NEXT, u"l1\r\nl2\r\nl3", 10},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(StringToUtf8(c.control->ClassName()) + " " + std::to_string(c.keysym));
      if (!c.control->Focused()) {
        ASSERT_TRUE(ClickIntoControl(user, *form, c.control));
      }
      TKeyUpWatch watch(c.control);
      c.control->SetText(c.text);
      c.control->SetSelStart(c.caret);
      watch.Expect(static_cast<WORD>(c.vk));
      user.PressKey(c.keysym);
      ASSERT_TRUE(watch.Wait()) << "the key never came up as the navigation key";
      EXPECT_EQ(c.control->GetText(), c.after);
      EXPECT_EQ(c.control->GetSelStart(), c.caretAfter);
    }
    // With NumLock on, the same keys write their digits.
    ASSERT_TRUE(ClickIntoControl(user, *form, edit));
    TKeyUpWatch watch(edit);
    edit->SetText(u"");
    user.PressKey(XK_Num_Lock);
    for (unsigned long keysym : {XK_KP_7, XK_KP_1, XK_KP_Decimal}) {
      watch.Expect(keysym == XK_KP_Decimal ? static_cast<WORD>(VK_DECIMAL)
                                           : static_cast<WORD>(VK_NUMPAD0 + (keysym - XK_KP_0)));
      user.PressKey(keysym);
      ASSERT_TRUE(watch.Wait());
    }
    user.PressKey(XK_Num_Lock);
    EXPECT_EQ(edit->GetText(), u"71.");
  });
}

TEST_F(SdlKeyboard, TabAndShiftTabGoRoundAFormWithADropDownComboBoxBothWays) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm();
    auto* first = PutOn<TEdit>(form.get(), 10, 10, 200, 24);
    auto* combo = PutOn<TComboBox>(form.get(), 10, 40, 200, 24);
    combo->SetStyle(csDropDown);
    combo->GetItems()->Add(u"MySQL");
    combo->GetItems()->Add(u"PostgreSQL");
    auto* last = PutOn<TEdit>(form.get(), 10, 70, 200, 24);
    ASSERT_TRUE(ClickIntoControl(user, *form, last));
    const auto inCombo = [&] {
      TWinControl* active = form->GetActiveControl();
      return active && (active == combo || combo->ContainsControl(active));
    };
    const std::function<bool()> backward[] = {inCombo, [&] { return first->Focused(); },
                                              [&] { return last->Focused(); }};
    for (const auto& arrived : backward) {
      user.Key(XK_Shift_L, true);
      user.PressKey(XK_Tab);
      user.Key(XK_Shift_L, false);
      EXPECT_TRUE(PumpUntil(arrived)) << "Shift+Tab stopped";
    }
    const std::function<bool()> forward[] = {[&] { return first->Focused(); }, inCombo,
                                             [&] { return last->Focused(); }};
    for (const auto& arrived : forward) {
      user.PressKey(XK_Tab);
      EXPECT_TRUE(PumpUntil(arrived)) << "Tab stopped";
    }
  });
}

TEST_F(SdlKeyboard, AMenuItemsShortcutRunsItByTheKeysLetterOrPlaceOnEveryLayout) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm();
    int opened = 0, cleared = 0;
    auto* mainMenu = new TMainMenu(form.get());
    auto* file = new TMenuItem(form.get());
    file->SetCaption(u"&Datei");
    mainMenu->GetItems()->Add(file);
    auto* open = new TMenuItem(form.get());
    open->SetCaption(u"&Öffnen");
    open->SetShortCut(ShortCut(u'O', TShiftState{ssCtrl}));
    open->OnClick = [&](TObject*) { ++opened; };
    file->Add(open);
    auto* bar = PutOn<TMenuBar>(form.get(), 0, 0, 320, 20);
    bar->SetMenu(mainMenu);
    auto* edit = PutOn<TEdit>(form.get(), 10, 40, 200, 24);
    auto* popup = new TPopupMenu(form.get());
    auto* clear = new TMenuItem(form.get());
    clear->SetCaption(u"&Leeren");
    clear->SetShortCut(ShortCut(VK_F7, TShiftState{}));
    clear->OnClick = [&](TObject*) { ++cleared; };
    popup->GetItems()->Add(clear);
    edit->SetPopupMenu(popup);
    ASSERT_TRUE(ClickIntoControl(user, *form, edit));
    TKeyUpWatch watch(edit);
    struct Case {
      const char* layout;
      bool altGr;
      unsigned long keysym;  // or, when 0, the key of O's place
      WORD vk;
      int opened, cleared;
      const char* text;
    } const cases[] = {
        {"us", false, XK_o, 'O', 1, 0, ""},   {"de", false, XK_o, 'O', 1, 0, ""},
        {"fr", false, XK_o, 'O', 1, 0, ""},   {"ru", false, 0, 'O', 1, 0, ""},
        {"pl", true, XK_o, 'O', 0, 0, "ó"},   {"us", false, XK_F7, VK_F7, 0, 1, ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.vk));
      ASSERT_TRUE(user.SetLayout(c.layout));
      opened = cleared = 0;
      edit->SetText(u"");
      watch.Expect(c.vk);
      const bool ctrl = c.vk == 'O' && !c.altGr;
      if (ctrl) user.Key(XK_Control_L, true);
      if (c.altGr) user.KeyByCode(kKeyRightAlt, true);
      if (c.keysym) {
        user.PressKey(c.keysym);
      } else {
        user.KeyByCode(kKeyO, true);
        user.KeyByCode(kKeyO, false);
      }
      if (c.altGr) user.KeyByCode(kKeyRightAlt, false);
      if (ctrl) user.Key(XK_Control_L, false);
      ASSERT_TRUE(watch.Wait());
      EXPECT_EQ(opened, c.opened);
      EXPECT_EQ(cleared, c.cleared);
      EXPECT_EQ(StringToUtf8(edit->GetText()), c.text);
    }
    ASSERT_TRUE(user.SetLayout("us"));
  });
}

TEST_F(SdlKeyboard, LinesCopiedFromTheMemoAndRichEditReachOtherProgramsWithLfEnds) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm();
    auto* memo = PutOn<TMemo>(form.get(), 10, 10, 200, 80);
    auto* rich = PutOn<TRichEdit>(form.get(), 10, 100, 200, 80);
    for (TWinControl* c : std::initializer_list<TWinControl*>{memo, rich}) {
      SCOPED_TRACE(StringToUtf8(c->ClassName()));
      ASSERT_TRUE(ClickIntoControl(user, *form, c));
      c->SetText(u"eins\r\nzwei\r\ndrei");
      TKeyUpWatch watch(c);
      watch.Expect('C');
      user.Key(XK_Control_L, true);
      user.PressKey(XK_a);
      user.PressKey(XK_c);
      user.Key(XK_Control_L, false);
      ASSERT_TRUE(watch.Wait());
      EXPECT_EQ(ClipboardOfAnotherProgram(user).substr(0, 14), "eins\nzwei\ndrei");
      // Pasted back here, the lines end as the controls' lines do.
      EXPECT_EQ(GetClipboardText().substr(0, 16), u"eins\r\nzwei\r\ndrei");
    }
  });
}

TEST_F(SdlKeyboard, TextOfAnotherProgramIsPastedWholeAtAnySize) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm();
    auto* memo = PutOn<TMemo>(form.get(), 10, 10, 200, 80);
    ASSERT_TRUE(ClickIntoControl(user, *form, memo));
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("orv-large-paste-" + std::to_string(getpid()) + ".txt");
    // Up to where the transfer goes in steps, and well past it.
    for (const std::size_t size : {std::size_t{1000}, std::size_t{3} << 20}) {
      SCOPED_TRACE(size);
      SetClipboardText(u"die alte Kopie");
      std::string line = "Zeile äöü ";
      std::string text;
      while (text.size() < size) text += line + std::to_string(text.size()) + "\n";
      {
        std::ofstream out(file, std::ios::binary);
        out << text;
      }
      // xclip holds the clipboard until the program takes it back.
      RunOnDisplayShell(user.DisplayName(), "xclip -i -selection clipboard < " + file.string() + " >/dev/null 2>&1 &");
      ASSERT_TRUE(PumpUntil([&] { return GetClipboardText() != u"die alte Kopie"; }));
      String expected;
      for (const Char c : Utf8ToString(text)) {
        if (c == u'\n') expected += u'\r';
        expected += c;
      }
      const String pasted = GetClipboardText();
      EXPECT_EQ(pasted.size(), expected.size());
      EXPECT_TRUE(pasted == expected);
    }
    SetClipboardText(u"zurück");
    std::filesystem::remove(file);
  });
}

TEST_F(SdlKeyboard, SelectedTextIsThePrimarySelectionAndAMiddleClickPastesIt) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BorderlessForm();
    auto* from = PutOn<TEdit>(form.get(), 10, 10, 200, 24);
    auto* to = PutOn<TEdit>(form.get(), 10, 50, 200, 24);
    from->SetText(u"Guten Tag");
    ASSERT_TRUE(ClickIntoControl(user, *form, from));
    // Selected with the keyboard: Home, then Shift+End.
    TKeyUpWatch watch(from);
    watch.Expect(VK_END);
    user.PressKey(XK_Home);
    user.Key(XK_Shift_L, true);
    user.PressKey(XK_End);
    user.Key(XK_Shift_L, false);
    ASSERT_TRUE(watch.Wait());
    auto read = std::async(std::launch::async,
                           [&] { return RunOnDisplayShell(user.DisplayName(), "xclip -o -selection primary"); });
    ASSERT_TRUE(PumpUntil([&] { return read.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(read.get(), "Guten Tag");
    // Another program's selection, pasted by the middle button.
    RunOnDisplayShell(user.DisplayName(), "printf 'von dort' | xclip -i -selection primary >/dev/null 2>&1 &");
    ASSERT_TRUE(PumpUntil([&] { return GetPrimarySelectionText() == u"von dort"; }));
    const TPoint at = to->ClientToScreen(TPoint{10, 8});
    user.Click(at.x, at.y, 2);
    EXPECT_TRUE(PumpUntil([&] { return to->GetText() == u"von dort"; }));
    EXPECT_EQ(from->GetText(), u"Guten Tag");
  });
}

// Whether every character of `got` comes in `typed`, in order.
bool IsSubsequenceOf(const std::u16string& got, const std::u16string& typed) {
  std::size_t at = 0;
  for (const char16_t c : got) {
    at = typed.find(c, at);
    if (at == std::u16string::npos) return false;
    ++at;
  }
  return true;
}

// Typing tools type a character that is not on the layout through a spare
// key they give its symbol for the press. A press whose symbol the program
// could not read before the tool changed the key again writes nothing, never
// another character, however fast or slow the tool types; where the tool maps
// a key once for a character and keeps it, every character arrives.
TEST_F(SdlKeyboard, CharactersATypingToolTypesOffTheLayoutArriveAsTypedOrNotAtAll) {
  const std::string xdotool = FindProgram("xdotool");
  if (xdotool.empty()) ORV_SKIP_WITHOUT_TOOL() << "xdotool is not installed";
  RunOnSdlDisplay([&](TXUser& user) {
    auto form = BorderlessForm();
    auto* edit = PutOn<TEdit>(form.get(), 10, 10, 300, 24);
    edit->SetMaxLength(0);
    ASSERT_TRUE(ClickIntoControl(user, *form, edit));
    std::string phrase = "zażółć gęślą jaźń съешь же ещё müde 5€ ";
    std::string many;
    for (int i = 0; i < 10; ++i) many += phrase;
    struct Case {
      const char* how;
      std::string text;
      std::function<void(const std::string&)> type;
      bool every;  // every character arrives, else a part of them in order
    } const cases[] = {
        {"xdotool without delay", many,
         [&](const std::string& t) { RunOnDisplayShell(user.DisplayName(), xdotool + " type --delay 0 '" + t + "'"); },
         false},
        // The tool takes the key's symbol away a quarter of its delay after
        // the press: most characters are read in time, but a busy machine
        // can still miss one, which then writes nothing.
        {"xdotool with a delay between keys", phrase,
         [&](const std::string& t) { RunOnDisplayShell(user.DisplayName(), xdotool + " type --delay 200 '" + t + "'"); },
         false},
        // A key of its own for each character: the display has a score of spare keys.
        {"a key mapped once per character", "żółć ü € съешь", [&](const std::string& t) { user.TypeUnicode(t); },
         true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.how);
      edit->SetText(u"");
      // The tool types while the program takes the keys.
      auto typing = std::async(std::launch::async, [&] { c.type(c.text); });
      ASSERT_TRUE(PumpUntil([&] { return typing.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
      typing.get();
      user.TypeOnKeys("x");
      ASSERT_TRUE(PumpUntil([&] {
        const String text = edit->GetText();
        return !text.empty() && text.back() == u'x';
      }));
      String got = edit->GetText();
      got.pop_back();
      const String typed = Utf8ToString(c.text);
      if (c.every) {
        EXPECT_EQ(StringToUtf8(got), c.text);
      } else {
        EXPECT_TRUE(IsSubsequenceOf(got, typed)) << "a character that was not typed there: " << StringToUtf8(got);
        std::printf("%s: %zu of %zu characters arrived\n", c.how, got.size(), typed.size());
      }
    }
  });
}

}  // namespace
