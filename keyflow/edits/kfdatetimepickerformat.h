// The display format of the date/time picker cut into fields: the format
// with its short forms expanded, its tokens (a run of one letter, or an
// AM/PM marker), which of them are fields for a kind of value, and where a
// field lies in the text a value shows. Pure text work on the locale
// settings read at each call; no control is involved.
#pragma once
#include "platform/rtl/Clock.h"
#include "platform/rtl/RtlString.h"

// The letter of a token: A (AM/PM), D (day or weekday), H (hour), M (month),
// N (minutes), S (seconds), Y (year); 0 for a literal.
Char kfFormatTokenLetter(const String& token);

// The format with "c", "dddddd", "ddddd", "tt" and "t" replaced by the
// locale's formats (case-sensitive, in that order, left to right).
String kfExpandDisplayFormat(const String& format);

// Reads the token at the 1-based position `pos` and leaves `pos` on its last
// character. A letter other than a/A gives its lower-case form once per
// character of its run (ignoring case); m or mm two places after an h is
// minutes (n, nn). "am/pm", "ampm" and "a/p" are read as written. A single
// character that is neither gives an empty token.
String kfReadFormatToken(const String& format, int& pos);

// Whether a token of this letter is a field for a value with date parts
// (`dates`) and time parts (`times`).
bool kfIsFieldLetter(Char letter, bool dates, bool times);

int kfCountFormatFields(const String& expanded, bool dates, bool times);
// An a or A anywhere.
bool kfFormatHasAmPm(const String& expanded);
// A day, month or year token.
bool kfFormatHasDate(const String& expanded);
// One of the letters H, N, S, T, C (any case).
bool kfFormatHasTime(const String& format);

struct TkfFormatField {
  bool found = false;
  int start = 0;   // 0-based character offset in the shown text
  int length = 0;  // characters of the field
  String token;
};

// The n-th field (1-based) of the expanded format in the text `value` shows.
TkfFormatField kfLocateFormatField(const String& expanded, int n, TDateTime value, bool dates, bool times);

// A typed year of 0..99 in the window of `epoch` (1950: 49 is 2049, 50 is 1950).
int kfEpochYear(int year, int epoch);
