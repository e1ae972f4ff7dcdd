// The character encodings of the text files the parsers read. A file is
// decoded to UTF-16 before its lexer sees it: a byte-order mark (UTF-8,
// UTF-16LE, UTF-16BE) decides and is dropped; without one, bytes with zero
// bytes in at least two odd places (a quarter of them at least, and no fewer
// than in even places) are UTF-16LE as a caller's UTF-16 text, valid
// UTF-8 is UTF-8, then the encoding the file declares is used when it is known, and
// anything else reads as DecodeTextBytes reads a text file (UTF-8 with a few
// bad bytes, else the ANSI code page of the user's language).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/WinDef.h"

class TStream;
class TCustomMemoryStream;

// Where a file may declare its encoding.
enum class TKLXDeclaredCharset : std::uint8_t {
  None,  // nowhere
  Xml,   // the XML declaration's encoding="..."
  Html,  // a meta element's charset=
};

// The bytes decoded by the rules above.
std::u16string KLXDecodeText(std::string_view aBytes, TKLXDeclaredCharset aDeclared);
// Where the rules above read the bytes as UTF-16LE, the offset of the first
// character (after a byte-order mark); std::string_view::npos where they decode
// the bytes otherwise. A reader may then take the characters as they are.
size_t KLXUtf16LEStart(std::string_view aBytes);
// The rest of the stream from its position, decoded.
std::u16string KLXReadText(TStream* aStream, TKLXDeclaredCharset aDeclared);
// A stream of the rest of aStream, decoded, as UTF-16LE from position 0. It
// reads the decoded characters where they were decoded (no copy of a
// document made for the stream).
std::unique_ptr<TCustomMemoryStream> KLXDecodedStream(TStream* aStream, TKLXDeclaredCharset aDeclared);

// Bytes of a named single- or multi-byte encoding (iconv names) as UTF-16;
// false when the encoding is unknown or the bytes are not valid in it.
bool KLXDecodeCharset(std::string_view aBytes, const std::string& aCharset, std::u16string& aText);
// Windows-1252; the five undefined bytes read as the C1 controls of the same value.
std::u16string KLXDecodeWindows1252(std::string_view aBytes);
