// The string types of the system and the one module through which every
// conversion between UTF-16, UTF-8 and the 8-bit ANSI code page passes.
//
// `String` is UTF-16; routines that count characters count UTF-16 units.
// `AnsiString` holds bytes in the system ANSI code page, Windows-1252. The
// code page round trip is byte-exact: the five bytes Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control characters
// of the same value, as the platform's own conversion does.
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

// ANSI code page (Windows-1252) <-> UTF-16. Characters outside the code page become '?'.
String AnsiToString(std::string_view ansi);
AnsiString StringToAnsi(std::u16string_view s);
// One character of the code page, or -1 when the character has none.
int CharToAnsi(Char c);
Char AnsiToChar(unsigned char b);

// Short-hand for literals in code and tests: S("Straße").
inline String S(std::string_view utf8) { return Utf8ToString(utf8); }
