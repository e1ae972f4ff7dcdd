// The chords of Ctrl and AltGr on real layouts, pressed on the X server's
// keys and read back from a text control: AltGr letters are text (Polish ą,
// German „, French æ), never Ctrl shortcuts; Ctrl shortcuts work by the
// key's place on every layout and type nothing (Russian ф for Ctrl+A).
// One table for every text control; each control's test gives the ways to
// set and read its text and selection.
#pragma once
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <functional>
#include <string>

#include "platform/rtl/RtlString.h"
#include "platform/vcl/Controls.h"
#include "platform/win/WinUser.h"
#include "tests/support/VirtualDisplay.h"

// A text control as the chords' table works it.
struct TChordControl {
  TWinControl* control = nullptr;
  // Sets the text and selects Length characters from Start (0-based).
  std::function<void(const String& text, int start, int length)> set;
  std::function<String()> text;
  std::function<int()> selLength;
};

// A control with SetText, SetSelStart, SetSelLength, GetText and
// GetSelLength, as the chords' table works it.
template <typename TControl>
TChordControl ChordControlOf(TControl* c) {
  return TChordControl{c,
                       [c](const String& t, int start, int length) {
                         c->SetText(t);
                         c->SetSelStart(start);
                         c->SetSelLength(length);
                       },
                       [c] { return c->GetText(); }, [c] { return c->GetSelLength(); }};
}

// Evdev key codes of the places of the letters (the X server's keyboard):
// the key where a US keyboard has the letter, whatever the layout writes there.
constexpr unsigned kKeyQ = 24, kKeyY = 29, kKeyO = 32, kKeyA = 38, kKeyZ = 52, kKeyX = 53, kKeyC = 54, kKeyV = 55;
constexpr unsigned kKeyRightAlt = 108;  // AltGr on the layouts that have it

enum class TChordHeld { AltGr, Ctrl };

struct TChordCase {
  const char* layout;
  TChordHeld held;
  unsigned long keysym;  // the key of this symbol on the layout, or ...
  unsigned keycode;      // ... this key (by place), when keysym is 0
  WORD vk;               // the virtual key the program makes of it
  const char* text;      // the text after the chord (UTF-8); "abc" with "bc" selected before
  int selLength;         // the selection after it, -1: not looked at
  const char* clipboard;  // the clipboard's text after it; "CLIP" before
};

// Every case starts from "abc" with "bc" selected and "CLIP" on the clipboard.
inline const TChordCase kChordCases[] = {
    // AltGr letters are text: they replace the selection.
    {"pl", TChordHeld::AltGr, XK_a, 0, 'A', "aą", 0, "CLIP"},
    {"pl", TChordHeld::AltGr, XK_z, 0, 'Z', "aż", 0, "CLIP"},
    {"pl", TChordHeld::AltGr, XK_c, 0, 'C', "ać", 0, "CLIP"},
    {"pl", TChordHeld::AltGr, XK_x, 0, 'X', "aź", 0, "CLIP"},
    {"de", TChordHeld::AltGr, XK_v, 0, 'V', "a„", 0, "CLIP"},
    {"fr", TChordHeld::AltGr, XK_a, 0, 'A', "aæ", 0, "CLIP"},
    // Ctrl shortcuts by the key's place, typing nothing, on any layout.
    {"ru", TChordHeld::Ctrl, 0, kKeyA, 'A', "abc", 3, "CLIP"},
    {"ru", TChordHeld::Ctrl, 0, kKeyV, 'V', "aCLIP", 0, "CLIP"},
    {"ru", TChordHeld::Ctrl, 0, kKeyC, 'C', "abc", 2, "bc"},
    {"ru", TChordHeld::Ctrl, 0, kKeyX, 'X', "a", 0, "bc"},
    {"ru", TChordHeld::Ctrl, 0, kKeyQ, 'Q', "abc", 2, "CLIP"},
    {"pl", TChordHeld::Ctrl, XK_a, 0, 'A', "abc", 3, "CLIP"},
    {"de", TChordHeld::Ctrl, XK_v, 0, 'V', "aCLIP", 0, "CLIP"},
    {"fr", TChordHeld::Ctrl, XK_x, 0, 'X', "a", 0, "bc"},
};

// A French user's password with AltGr's letter: "mdp", AltGr+A (æ) and "1"
// (a shifted key there), typed on the keys of the French layout, which the
// caller has set.
inline const String kFrenchPassword = u"mdp\u00E61";
inline void TypeFrenchPassword(TXUser& user) {
  user.TypeOnKeys("mdp");
  user.KeyByCode(kKeyRightAlt, true);
  user.PressKey(XK_a);
  user.KeyByCode(kKeyRightAlt, false);
  user.TypeOnKeys("1");
}

// Presses each chord of the table on the real keys and reads the control
// back. The control must have the keyboard. Leaves the US layout set.
inline void PressChordsInto(TXUser& user, const TChordControl& c) {
  WORD want = 0;
  bool up = false;
  // A key's release comes after the text its press wrote: the chord is
  // taken once its key came up.
  c.control->OnKeyUp = [&](TObject*, WORD& Key, TShiftState) {
    if (Key == want) up = true;
  };
  const char* layout = "";
  for (const TChordCase& k : kChordCases) {
    SCOPED_TRACE(std::string(k.layout) + (k.held == TChordHeld::AltGr ? " AltGr+" : " Ctrl+") +
                 static_cast<char>(k.vk) + " in " + StringToUtf8(c.control->ClassName()));
    if (std::string(layout) != k.layout) {
      ASSERT_TRUE(user.SetLayout(k.layout));
      layout = k.layout;
    }
    c.set(u"abc", 1, 2);
    SetClipboardText(u"CLIP");
    want = k.vk;
    up = false;
    if (k.held == TChordHeld::AltGr) user.KeyByCode(kKeyRightAlt, true);
    else user.Key(XK_Control_L, true);
    if (k.keysym) user.PressKey(k.keysym);
    else {
      user.KeyByCode(k.keycode, true);
      user.KeyByCode(k.keycode, false);
    }
    if (k.held == TChordHeld::AltGr) user.KeyByCode(kKeyRightAlt, false);
    else user.Key(XK_Control_L, false);
    EXPECT_TRUE(PumpUntil([&] { return up; })) << "the key never came up";
    EXPECT_EQ(StringToUtf8(c.text()), k.text);
    if (k.selLength >= 0) {
      EXPECT_EQ(c.selLength(), k.selLength);
    }
    EXPECT_EQ(StringToUtf8(GetClipboardText()), k.clipboard);
  }
  c.control->OnKeyUp = nullptr;
  ASSERT_TRUE(user.SetLayout("us"));
}
