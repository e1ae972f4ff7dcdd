// Case folding for every comparison that ignores case: the letters of every
// script (Unicode's simple case folding, taken from ICU), one character for
// one, so that a position in the folded text is the same position in the
// original. "Ł" folds to "ł", "Ж" to "ж", "Σ" and "ς" to "σ"; "ß" stays one
// letter (it is no "ss" here).
#pragma once
#include "platform/rtl/RtlString.h"

// The folded code point; a code point without case comes back unchanged.
char32_t FoldCodePoint(char32_t c);
// One UTF-16 unit folded, for loops that fold as they read; the halves of a
// surrogate pair come back unchanged (FoldCase folds their character).
Char FoldChar(Char c);
// The text folded; surrogate pairs fold as their character.
String FoldCase(const String& s);
void FoldCaseInPlace(String& s);
// The text in upper (lower) case by Unicode's simple mappings, one character
// for one ("ж" to "Ж", "ς" to "Σ"; "ß" stays), as the filters' Upper() and
// Lower() and a query's upper-case comparison map it.
String UnicodeUpperCase(const String& s);
String UnicodeLowerCase(const String& s);
// Whether the two texts are equal once folded.
bool SameFolded(const String& a, const String& b);
// Whether `text` begins with `prefix` once both are folded.
bool StartsWithFolded(const String& text, const String& prefix);
// Whether the character has a case form that the 8-bit case mapping
// (AnsiLowerChar, AnsiUpperChar: Latin-1 and Latin Extended-A) does not
// reach: a Cyrillic, Greek or other letter with case. An order that ignores
// case only by that mapping keeps such a letter's forms apart.
bool HasCaseBeyondLatin(char32_t c);
