// The shared parts of the rich edit tests.
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"

#include <gtest/gtest.h>

#include "platform/win/HeadlessDisplay.h"

// Turns a key script into input, character by character: plain characters are typed as text, a
// braced name presses one key, and a modifier sign before a brace holds that modifier around a
// recursive call.
ORV_COMPONENT_IMPL(TkfDBGrid, TCustomGrid)

void Play(const String& script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    const Char c = script[i];
    // A sign not directly before a brace is typed as itself: in ^+{A} only Shift is held.
    if ((c == u'^' || c == u'!' || c == u'+') && i + 1 < script.size() && script[i + 1] == u'{') {
      const int modifier = c == u'^' ? VK_CONTROL : c == u'!' ? VK_MENU : VK_SHIFT;
      InjectKey(modifier, true);
      const std::size_t end = script.find(u'}', i);
      // For ^{A}, end is 3 and the substring {A} keeps its braces, so the inner call reads a key
      // name.
      Play(script.substr(i + 1, end - i));
      InjectKey(modifier, false);
      i = end;
      continue;
    }
    if (c != u'{') {
      TypeText(String(1, c));
      continue;
    }
    const std::size_t end = script.find(u'}', i);
    const String name = script.substr(i + 1, end - i - 1);
    i = end;
    static const struct {
      const char16_t* name;
      int vk;
    } keys[] = {{u"BS", VK_BACK},    {u"DEL", VK_DELETE}, {u"ESC", VK_ESCAPE}, {u"ENTER", VK_RETURN},
                {u"TAB", VK_TAB},    {u"LEFT", VK_LEFT},  {u"RIGHT", VK_RIGHT}, {u"UP", VK_UP},
                {u"DOWN", VK_DOWN},  {u"HOME", VK_HOME},  {u"END", VK_END},     {u"PGUP", VK_PRIOR},
                {u"PGDN", VK_NEXT},  {u"INS", VK_INSERT}, {u"A", 'A'},          {u"V", 'V'},
                {u"X", 'X'}};
    bool found = false;
    for (const auto& k : keys)
      if (name == k.name) {
        PressKey(k.vk);
        found = true;
      }
    // Non-fatal, so the script plays on and a held modifier is still released.
    if (!found) ADD_FAILURE() << "unknown key in script";
  }
}
