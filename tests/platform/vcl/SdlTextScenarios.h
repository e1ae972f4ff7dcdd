// What every text control does on the SDL back end and a virtual X server,
// for the tests of each library's controls: with another program's
// clipboard, what that program copied after the control's own copy is
// pasted, and nothing where it has gone, offers only a picture or never
// answers (the form paints meanwhile); the editing keys belong to the
// focused text, not to the menu items on them.
#pragma once
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <span>
#include <string>

#include "platform/rtl/RtlString.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/SdlFormSupport.h"
#include "tests/support/VirtualDisplay.h"

// Presses Ctrl with a key and waits until the control took the key's release:
// all the chord did came before.
class TCtrlChord {
 public:
  explicit TCtrlChord(TWinControl* c) : FWatch(c) {}
  bool Press(TXUser& user, unsigned long keysym, WORD vk) {
    PressOnly(user, keysym, vk);
    return FWatch.Wait();
  }
  // Presses the chord without waiting for it.
  void PressOnly(TXUser& user, unsigned long keysym, WORD vk) {
    FWatch.Expect(vk);
    user.Key(XK_Control_L, true);
    user.PressKey(keysym);
    user.Key(XK_Control_L, false);
  }
  // Whether the release of the key last pressed was taken.
  bool Up() const { return FWatch.Up(); }

 private:
  TKeyUpWatch FWatch;
};

// Another program offering `command`'s clipboard, run in the foreground of a
// shell of its own; its process id.
inline pid_t OfferWithXclip(const std::string& display, const std::string& command) {
  const std::string pid = RunOnDisplayShell(display, command + " >/dev/null 2>&1 & echo $!");
  return static_cast<pid_t>(std::atoi(pid.c_str()));
}

// In each control: "OLD" copied there, then another program copies `offered`
// (UTF-8, no quote in it); Ctrl+V at the end pastes that, not the control's
// own copy. `pasted`, when given, looks at the control after its paste.
inline void PasteAnotherProgramsLaterCopy(TXUser& user, TForm& form, std::span<const TNamedControl> controls,
                                          const std::string& offered,
                                          const std::function<void(const TNamedControl&)>& pasted = nullptr) {
  TXClipboardHolder watch(user.DisplayName());
  ASSERT_TRUE(watch.Connected());
  for (const TNamedControl& c : controls) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ClickIntoControl(user, form, c.control));
    c.control->SetText(u"OLD");
    TCtrlChord chord(c.control);
    ASSERT_TRUE(chord.Press(user, XK_a, 'A'));
    ASSERT_TRUE(chord.Press(user, XK_c, 'C'));
    const unsigned long ours = watch.Owner();
    const pid_t xclip =
        OfferWithXclip(user.DisplayName(), "printf '" + offered + "' | xclip -quiet -i -selection clipboard");
    ASSERT_GT(xclip, 0);
    ASSERT_TRUE(WaitUntil([&] { return watch.Owner() != ours && watch.Owner() != 0; }));
    ASSERT_TRUE(chord.Press(user, XK_End, VK_END));
    ASSERT_TRUE(chord.Press(user, XK_v, 'V'));
    EXPECT_EQ(StringToUtf8(c.control->GetText()), "OLD" + offered);
    kill(xclip, SIGTERM);
    if (pasted) pasted(c);
  }
}

// The control's own copy "OLD" and then another program that takes the
// clipboard and has no text to give: nothing is pasted.
enum class TOtherHolder { Gone, PictureOnly, Silent };

inline void PasteWhenTheHolderHasNoText(TXUser& user, TForm& form, std::span<const TNamedControl> controls) {
  TXClipboardHolder watch(user.DisplayName());
  ASSERT_TRUE(watch.Connected());
  const struct {
    const char* name;
    TOtherHolder holder;
  } holders[] = {{"gone", TOtherHolder::Gone}, {"picture only", TOtherHolder::PictureOnly},
                 {"silent", TOtherHolder::Silent}};
  const std::string png = std::string(::testing::TempDir()) + "orv-paste-picture.png";
  if (FILE* f = std::fopen(png.c_str(), "wb")) {
    std::fputs("\x89PNG\r\n\x1a\n", f);
    std::fclose(f);
  }
  for (const auto& h : holders) {
    for (const TNamedControl& c : controls) {
      SCOPED_TRACE(std::string(h.name) + ", " + c.name);
      ASSERT_TRUE(ClickIntoControl(user, form, c.control));
      c.control->SetText(u"OLD");
      TCtrlChord chord(c.control);
      ASSERT_TRUE(chord.Press(user, XK_a, 'A'));
      ASSERT_TRUE(chord.Press(user, XK_c, 'C'));
      ASSERT_TRUE(chord.Press(user, XK_End, VK_END));
      const unsigned long ours = watch.Owner();
      pid_t xclip = -1;
      if (h.holder == TOtherHolder::Silent) {
        watch.TakeSilently();
      } else if (h.holder == TOtherHolder::PictureOnly) {
        xclip = OfferWithXclip(user.DisplayName(), "xclip -quiet -i -selection clipboard -t image/png < " + png);
      } else {
        xclip = OfferWithXclip(user.DisplayName(), "printf NEW | xclip -quiet -i -selection clipboard");
      }
      ASSERT_TRUE(WaitUntil([&] { return watch.Owner() != ours && watch.Owner() != 0; }));
      if (h.holder == TOtherHolder::Gone) {
        kill(xclip, SIGKILL);
        ASSERT_TRUE(WaitUntil([&] { return watch.Owner() == 0; }));
      }
      if (h.holder != TOtherHolder::Silent) {
        ASSERT_TRUE(chord.Press(user, XK_v, 'V'));
      } else {
        // While the paste waits for the holder, the form is covered and
        // uncovered, and paints itself again before the wait ends.
        const TPoint at = c.control->ClientToScreen(TPoint{0, 0});
        auto painted = std::async(std::launch::async, [&] {
          TXUser person(user.DisplayName());
          if (!watch.WaitForRequest()) return std::string("no request came");
          watch.CoverAndUncover(at.x, at.y, 150, 20);
          if (!WaitUntil([&] { return person.Pixel(at.x + 60, at.y + 10) != 0xFF0000; }))
            return std::string("not painted again");
          return std::string(chord.Up() ? "painted after the paste" : "painted");
        });
        chord.PressOnly(user, XK_v, 'V');
        ASSERT_TRUE(PumpUntil([&] {
          return chord.Up() && painted.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        }));
        EXPECT_EQ(painted.get(), "painted");
        // One wait for the paste, however many forms of the text it asks for.
        ASSERT_TRUE(chord.Press(user, XK_Home, VK_HOME));
        EXPECT_EQ(watch.MoreRequests(), 0);
        ASSERT_TRUE(chord.Press(user, XK_End, VK_END));
      }
      EXPECT_EQ(StringToUtf8(c.control->GetText()), "OLD");
      if (xclip > 0) kill(xclip, SIGTERM);
    }
  }
}

// A menu item on the form's menu, counting its runs in `runs`.
inline TMenuItem* ItemOn(TForm* form, TMenuItem* parent, const char16_t* caption, TShortCut shortCut, int& runs) {
  auto* item = new TMenuItem(form);
  item->SetCaption(caption);
  item->SetShortCut(shortCut);
  item->OnClick = [&runs](TObject*) { ++runs; };
  parent->Add(item);
  return item;
}

// Menu items on the editing keys run only where no text that handles them
// has the focus. Each of `texts` takes Delete, Shift+Del, Shift+Ins and its
// own undo (Ctrl+Z) from "abc" with "b" selected and "Z" on the clipboard;
// with each of `others` focused, each key runs its item and changes no text
// there. The form gets a menu bar at its top.
inline void EditingKeysGoToTheTextBeforeMenuItems(TXUser& user, TForm& form, std::span<const TNamedControl> texts,
                                                 std::span<const TNamedControl> others) {
  auto* menu = new TMainMenu(&form);
  auto* edit1 = new TMenuItem(&form);
  edit1->SetCaption(u"&Bearbeiten");
  menu->GetItems()->Add(edit1);
  int deletes = 0, cuts = 0, pastes = 0, undos = 0;
  ItemOn(&form, edit1, u"&Löschen", ShortCut(VK_DELETE, TShiftState{}), deletes);
  ItemOn(&form, edit1, u"&Ausschneiden", ShortCut(VK_DELETE, TShiftState{ssShift}), cuts);
  ItemOn(&form, edit1, u"&Einfügen", ShortCut(VK_INSERT, TShiftState{ssShift}), pastes);
  ItemOn(&form, edit1, u"&Rückgängig", ShortCut(u'Z', TShiftState{ssCtrl}), undos);
  PutOn<TMenuBar>(&form, 0, 0, form.GetWidth(), 20)->SetMenu(menu);
  form.SetKeyPreview(true);
  TKeyUpWatch up(&form);
  const struct {
    const char* name;
    unsigned long modifier;  // 0: none
    unsigned long keysym;
    WORD vk;
    const char* text;  // what a text makes of "abc"; Ctrl+Z takes back the key before
    int* runs;         // of the item on the key
  } keys[] = {{"Delete", 0, XK_Delete, VK_DELETE, "ac", &deletes},
              {"Shift+Del", XK_Shift_L, XK_Delete, VK_DELETE, "ac", &cuts},
              {"Shift+Ins", XK_Shift_L, XK_Insert, VK_INSERT, "aZc", &pastes},
              {"Ctrl+Z", XK_Control_L, XK_z, 'Z', "abc", &undos}};
  auto press = [&](const auto& k) {
    up.Expect(k.vk);
    if (k.modifier) user.Key(k.modifier, true);
    user.PressKey(k.keysym);
    if (k.modifier) user.Key(k.modifier, false);
    return up.Wait();
  };
  for (const TNamedControl& c : texts) {
    ASSERT_TRUE(ClickIntoControl(user, form, c.control));
    for (const auto& k : keys) {
      SCOPED_TRACE(std::string(c.name) + ", " + k.name);
      // Ctrl+Z works on the text the paste made.
      if (k.runs != &undos) {
        SetClipboardText(u"Z");
        c.control->SetText(u"abc");
        SendMessage(c.control->GetHandle(), EM_SETSEL, 1, 2);
      }
      deletes = cuts = pastes = undos = 0;
      ASSERT_TRUE(press(k));
      EXPECT_EQ(StringToUtf8(c.control->GetText()), k.text);
      EXPECT_EQ(deletes + cuts + pastes + undos, 0);
    }
  }
  // Where no text that handles them has the focus, the items run.
  for (const TNamedControl& other : others) {
    // Given the focus as Tab gives it: a click may do more (open a list).
    other.control->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return other.control->Focused(); }));
    const String before = other.control->GetText();
    for (const auto& k : keys) {
      SCOPED_TRACE(std::string(other.name) + ", " + k.name);
      SetClipboardText(u"Z");
      deletes = cuts = pastes = undos = 0;
      ASSERT_TRUE(press(k));
      EXPECT_EQ(*k.runs, 1);
      EXPECT_EQ(deletes + cuts + pastes + undos, 1);
      EXPECT_EQ(StringToUtf8(other.control->GetText()), StringToUtf8(before));
    }
  }
}
