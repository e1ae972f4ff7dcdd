// What the typing tests type: every printable ASCII character, one at a
// time, and letters of other scripts (Polish, German, Cyrillic, CJK, an emoji
// beyond the 16-bit range). Printable ASCII covers the character codes that
// share their number with a key code: '!' PageUp, '"' PageDown, '#' End,
// '$' Home, '%'...'(' the arrows, '-' Insert, '.' Delete, 'p'...'{' F1...F12.
#pragma once
#include <vector>

#include "platform/rtl/RtlString.h"

inline std::vector<String> TypedCharacters() {
  std::vector<String> typed;
  for (Char c = u' '; c <= u'~'; ++c) typed.push_back(String(1, c));
  for (const char16_t* other : {u"ł", u"ä", u"Ж", u"日", u"😀"}) typed.push_back(other);
  return typed;
}

// All of them in one text.
inline String AllTypedCharacters() {
  String all;
  for (const String& t : TypedCharacters()) all += t;
  return all;
}
