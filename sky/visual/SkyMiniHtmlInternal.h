// Pieces of the mini-HTML language shared by the language routines and the
// layout engine: text preparation, tag recognition and attribute reading.
#pragma once
#include <string_view>

#include "platform/rtl/RtlString.h"
#include "platform/vcl/Graphics.h"

namespace skyhtml {

// Entities replaced once before layout ("&amp;" becomes "&&", the prefix
// form of one ampersand), then "<#...>" tags expanded, then carriage
// returns turned into "<BR>".
String PrepareText(const String& Text);
// "&nbsp;", "&lt;" and "&gt;" inside one text segment.
String ReplaceSegmentEntities(String Segment);

// 'a'..'z' as 'A'..'Z'; nothing else changes.
inline Char UpperAscii(Char c) { return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c; }
inline bool IsAsciiLetter(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Whether the "<" at Pos opens a tag: a letter, or "/" and a letter, follows
// it, and a ">" comes later (LastGt is the position of the text's last ">").
// Any other "<" is text.
inline bool IsTagStart(std::u16string_view Text, std::size_t Pos, std::size_t LastGt) {
  if (LastGt == std::u16string_view::npos || LastGt <= Pos || Pos + 1 >= Text.size()) return false;
  const Char next = Text[Pos + 1];
  if (IsAsciiLetter(next)) return true;
  return next == u'/' && Pos + 2 < Text.size() && IsAsciiLetter(Text[Pos + 2]);
}

// The first "<" at or after From that opens a tag; npos when none.
inline std::size_t FindTagStart(std::u16string_view Text, std::size_t From, std::size_t LastGt) {
  std::size_t at = Text.find(u'<', From);
  while (at != std::u16string_view::npos && !IsTagStart(Text, at, LastGt)) at = Text.find(u'<', at + 1);
  return at;
}

// Leading decimal digits after optional blanks and sign; 0 without digits.
int ParseInt(std::u16string_view Text);

// Attribute reading on the upper-cased tag text. The value of Name is the
// text between the quotes of `Name="..."`; an attribute without quotes, or
// one that is absent, has an empty value.
bool HasAttr(std::u16string_view Upper, std::u16string_view Name);
String AttrValue(std::u16string_view Tag, std::u16string_view Upper, std::u16string_view Name);
// SIZE=n with or without an opening quote.
int SizeAttr(std::u16string_view Upper);
// The quoted number after the "=" that follows the first letter Letter (either
// case) from the tag's third character on: `<OF x="40">`. Valid is false when
// the value is not a plain integer.
int LetterAttr(std::u16string_view Upper, Char Letter, bool* Valid = nullptr);

// Where "IDX:" (any case) stands in an image source; npos when absent.
std::size_t FindIdxPrefix(const String& Source);

// A colour value: "#RRGGBB", or a colour name in any case. Empty gives Empty.
TColor ColorValue(const String& Value, TColor Empty);

// Point sizes of SIZE=1..5; any other number is the size itself.
int FontSizeOf(int Size);

}  // namespace skyhtml
