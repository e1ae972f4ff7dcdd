// Identifier comparison shared by the sources of this folder: names of
// components, classes and properties compare without regard to ASCII case.
#pragma once
#include <string_view>

#include "platform/rtl/RtlString.h"

namespace orv::detail {

inline char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

inline bool SameIdent(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

inline String LowerIdent(std::u16string_view a) {
  String s(a);
  for (auto& c : s) c = AsciiLower(c);
  return s;
}

// Latin text for messages built from 8-bit literals.
inline String Text(std::string_view utf8) { return Utf8ToString(utf8); }

}  // namespace orv::detail
