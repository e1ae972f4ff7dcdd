// The one rule by which the bytes of a text file become text.
#pragma once
#include <string_view>

#include "platform/rtl/RtlString.h"

// Whether `bytes` are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// How the bytes of a text file were written, as DecodeTextBytes read them.
enum class TTextBytesEncoding { Ansi, Utf8, Utf8Bom, Utf16LE, Utf16BE };

// The text of a text file's bytes: by its byte-order mark (UTF-8, UTF-16
// little or big endian; the mark is left out), else as UTF-8 where the bytes
// hold a character beyond ASCII and are UTF-8 but for a few bad bytes (no
// more than there are valid sequences of more than one byte; each bad
// sequence reads as U+FFFD, as Utf8ToString reads it), else in the ANSI code page (AnsiCodePage.h). A file
// of ASCII alone reads as `Ansi`, so that a file written back in the form it
// was read stays in the form other programs expect of it.
String DecodeTextBytes(std::string_view bytes, TTextBytesEncoding* found = nullptr);
// The encoding DecodeTextBytes finds for these bytes.
TTextBytesEncoding TextBytesEncodingOf(std::string_view bytes);

// A line of a file whose lines several programs may have written, each in
// its own encoding (an INI file without a byte-order mark): UTF-8 where the
// line is valid UTF-8, else the ANSI code page.
String DecodeTextLineBytes(std::string_view line);
