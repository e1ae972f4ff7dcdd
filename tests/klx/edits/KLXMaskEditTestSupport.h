// Mask edits on a shown form under German settings, driven through the
// window manager: a key string types its characters, with a few control
// characters standing for keys.
#pragma once
#include <functional>

#include "klx/core/KLXGraph.h"
#include "klx/edits/KLXCustomMaskEdit.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/klx/edits/KLXEditTestSupport.h"

// Keys in a key string.
#define KEY_BACK u"\x08"
#define KEY_DELETE u"\x7f"
#define KEY_LEFT u"\x01"
#define KEY_RIGHT u"\x02"
#define KEY_UP u"\x03"
#define KEY_DOWN u"\x04"
#define KEY_HOME u"\x05"
#define KEY_PASTE u"\x06"

class KLXMaskTest : public KLXEditTest {
 public:
  using Setup = std::function<void(TKLXCustomMaskEdit*)>;

  // An edit of `type` with `text` (unless null), focused, the caret before
  // character `caret` (1-based) with `selLength` characters selected.
  TKLXCustomMaskEdit* Focused(TKLXMaskType type, const char16_t* text, int caret = 1, int selLength = 0,
                              const Setup& setup = nullptr) {
    TForm* form = ShownForm();
    auto* e = PutOn<TKLXCustomMaskEdit>(form, 10, 10, 200, 21);
    e->SetMaskType(type);
    if (setup) setup(e);
    if (text) e->SetText(text);
    e->SetFocus();
    Pump();
    Select(e, caret - 1, caret - 1 + selLength);
    Hook(e);
    return e;
  }
  void Hook(TKLXCustomMaskEdit* e) {
    log.clear();
    validations = keypresses = 0;
    e->OnValidationError = [this](TObject*) { ++validations; };
    e->OnKeyPress = [this](TObject*, Char&) { ++keypresses; };
  }
  // Each key is handled before the next one is pressed.
  void Keys(const char16_t* keys) {
    for (const char16_t* k = keys; *k; ++k) {
      switch (*k) {
        case u'\x08': PressKey(VK_BACK); break;
        case u'\x7f': PressKey(VK_DELETE); break;
        case u'\x01': PressKey(VK_LEFT); break;
        case u'\x02': PressKey(VK_RIGHT); break;
        case u'\x03': PressKey(VK_UP); break;
        case u'\x04': PressKey(VK_DOWN); break;
        case u'\x05': PressKey(VK_HOME); break;
        case u'\x06': WithKey(VK_CONTROL, 'V'); break;
        default: TypeText(String(1, *k));
      }
      Pump();
    }
  }
  TFormatSettingsGuard FGerman{TFormatSettings::German()};
  int validations = 0;
  int keypresses = 0;
};
