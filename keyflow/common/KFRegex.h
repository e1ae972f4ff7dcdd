// Regular-expression checks of the Keyflow masks, through the optional
// library "KFREGEX.DLL" (libkfregex.so), loaded on first use. Without the
// library every check answers false; the user is told once.
#pragma once
#include "platform/rtl/RtlString.h"

// True when Value matches Pattern as a whole; an empty value matches any
// pattern. False when the library cannot be loaded.
bool kfRegexMatch(const String& pattern, bool ignoreCase, const String& value);
// True when Pattern is a valid expression; false when the library cannot be loaded.
bool kfRegexSyntaxValid(const String& pattern);
// Unloads the library when it was loaded.
void kfFreeRegexLibrary();
