// The one rule by which the bytes of a text file become text.
#pragma once
#include <cstddef>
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
// sequence reads as U+FFFD, as Utf8ToString reads it), else in the ANSI code
// page (AnsiCodePage.h). Beside bad bytes, a valid sequence of two bytes that
// decodes outside the scripts of the ANSI code page counts half: code-page
// text makes one by chance beside a bad byte ("ВСЁ" in Windows-1251 holds
// D1 A8, which is U+0468), seldom more. A file of ASCII alone reads as
// `Ansi`, so that a file written back in the form it was read stays in the
// form other programs expect of it.
String DecodeTextBytes(std::string_view bytes, TTextBytesEncoding* found = nullptr);
// The encoding DecodeTextBytes finds for these bytes.
TTextBytesEncoding TextBytesEncodingOf(std::string_view bytes);
// Whether bytes without a byte-order mark read as UTF-8 by the rule of
// DecodeTextBytes: a character beyond ASCII, and UTF-8 but for a few bad bytes.
bool LooksLikeUtf8(std::string_view bytes);

// A line of a file whose lines several programs may have written, each in
// its own encoding (an INI file without a byte-order mark): UTF-8 where the
// line is valid UTF-8, else the code page `codePage` (AnsiCodePage.h), by
// default the ANSI code page.
String DecodeTextLineBytes(std::string_view line, int codePage = 0);

// The code page 8-bit text reads best in: of the ANSI code page and the
// single-byte code pages of the languages (874, 1250 to 1258), the one in
// which the words beyond ASCII read as words of a language: letters of one
// script, of one alphabet (the Latin words of a file mostly of one), with
// plain capitals (Łódź, ΑΘΗΝΑ, Москва), rather than letters mixed with signs
// or with those of other scripts or alphabets (Ìîñêâà, £ukasz, Gyõr beside
// tûz). Text that reads so in the ANSI code page stays in it: another must
// read better by two words at least. Words that read as none in every code
// page (a scrambled password) count in none, and lines that are valid UTF-8
// take no part.
int TextCodePageOf(std::string_view bytes);

namespace orv::detail {
// The length of the valid UTF-8 sequence of more than one byte at `i`
// (shortest form, no surrogate, at most U+10FFFF); 0 when there is none, and
// then `bad` is the length of the part that reads as one U+FFFD: the longest
// start of a valid sequence there, or the single byte.
std::size_t Utf8SequenceAt(std::string_view in, std::size_t i, std::size_t* bad = nullptr);
}  // namespace orv::detail
