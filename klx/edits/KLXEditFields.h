// Moving between the fields of a formatted text (a date or a time in a mask
// edit). A format `F` tells where field number n lies through
// GetPatInfo(n, Text, start, end, type) and which field holds a position
// through GetPattern(Current, Text); positions are 1-based.
#pragma once
#include "platform/rtl/RtlString.h"

namespace klx::fields {
// The field that holds `Current`, found among the first `maxFields`; -1 when
// it lies before a field or beyond them. Positions before `first` or past the
// text's end give 0.
template <typename F>
int FieldAt(const F& f, int Current, const String& Text, int first, int maxFields) {
  if (Current < first || Current > static_cast<int>(Text.size()) + 1) return 0;
  for (int n = 1; n <= maxFields; ++n) {
    int s, e, t;
    f.GetPatInfo(n, Text, s, e, t);
    if (Current < s) return -1;
    if (Current <= e) return n;
  }
  return -1;
}

// The start of the field after the current one; of the current one when no
// field follows.
template <typename F>
int NextStart(const F& f, int Current, const String& Text) {
  const int n = f.GetPattern(Current, Text);
  int s, e, t;
  f.GetPatInfo(n + 1, Text, s, e, t);
  if (t == 0) f.GetPatInfo(n, Text, s, e, t);
  return s;
}

// The start of the field before the current one; 1 from the first field.
template <typename F>
int PrevStart(const F& f, int Current, const String& Text) {
  const int n = f.GetPattern(Current, Text);
  if (n < 2) return 1;
  int s, e, t;
  f.GetPatInfo(n - 1, Text, s, e, t);
  return s;
}

// The length of the current field; 0 outside any field.
template <typename F>
int Length(const F& f, int Current, const String& Text) {
  const int n = f.GetPattern(Current, Text);
  if (n <= 0) return 0;
  int s, e, t;
  f.GetPatInfo(n, Text, s, e, t);
  return e - s;
}

template <typename F>
int Start(const F& f, int Current, const String& Text) {
  int s, e, t;
  f.GetPatInfo(f.GetPattern(Current, Text), Text, s, e, t);
  return s;
}

template <typename F>
int Type(const F& f, int Current, const String& Text) {
  int s, e, t;
  f.GetPatInfo(f.GetPattern(Current, Text), Text, s, e, t);
  return t;
}
}  // namespace klx::fields
