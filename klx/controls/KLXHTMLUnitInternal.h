// Helpers the parts of the HTML renderer share.
#pragma once
#include <algorithm>

#include "platform/rtl/RtlString.h"

// Sizes the mark-up gives (images, rules, indents, inputs, controls) are kept
// to what a 16-bit size holds.
inline constexpr int KLXHTMLMaxMarkupSize = 0xFFFF;

inline int KLXHTMLClampSize(int v) { return std::clamp(v, 0, KLXHTMLMaxMarkupSize); }

// An attribute value without its quotes: a leading quote goes, and the last
// character too when it is the same quote.
inline String KLXHTMLStripQuotes(const String& v) {
  if (v.empty() || (v.front() != u'"' && v.front() != u'\'')) return v;
  const char16_t q = v.front();
  String s = v.substr(1);
  if (!s.empty() && s.back() == q) s.pop_back();
  return s;
}
