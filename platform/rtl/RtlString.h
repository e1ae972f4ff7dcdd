// The string types of the system and the one module through which every
// conversion between UTF-16, UTF-8 and the 8-bit ANSI code page passes.
//
// `String` is UTF-16; routines that count characters count UTF-16 units.
// `AnsiString` holds bytes in the ANSI code page of the user's language
// (AnsiCodePage.h; Windows-1252 where nothing says otherwise). In the
// single-byte code pages the round trip is byte-exact: a byte the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D of Windows-1252) maps to the
// C1 control character of the same value, as the platform's own conversion
// does. The double-byte code pages (932, 936, 949, 950) convert whole texts.
#pragma once
#include <string>
#include <string_view>

using Char = char16_t;
using String = std::u16string;
using AnsiString = std::string;
using RawByteString = std::string;
using UTF8String = std::string;

// UTF-8 <-> UTF-16. Malformed UTF-8 sequences and unpaired surrogates become U+FFFD.
String Utf8ToString(std::string_view utf8);
// The same into `out`, whose room is reused.
void Utf8ToStringInto(std::string_view utf8, String& out);
std::string StringToUtf8(std::u16string_view s);

// ANSI code page <-> UTF-16. Characters outside the code page become '?'.
String AnsiToString(std::string_view ansi);
AnsiString StringToAnsi(std::u16string_view s);
// One character of the code page, or -1 when the character has none (or
// needs two bytes).
int CharToAnsi(Char c);
Char AnsiToChar(unsigned char b);

// Short-hand for literals in code and tests: S("Straße").
inline String S(std::string_view utf8) { return Utf8ToString(utf8); }
