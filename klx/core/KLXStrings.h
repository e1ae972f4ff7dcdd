// The small string unit: delimited string parts, joining and splitting,
// trimming, backslash handling, hexadecimal conversion, 8-bit stream helpers,
// the keyed and six-bit codings and the text forms of points and rectangles
// that the settings control stores.
#pragma once
#include <vector>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

class TFont;
class TStream;
class TStringList;

String KLXJoinStrings(const std::vector<String>& items, Char sep);
String KLXJoinIntegers(const std::vector<Integer>& values, Char sep);

// Parts of a delimited text, counted from 0.
String KLXGetStringPart(const String& s, Char delim, int index);
void KLXSetStringPart(String& s, const String& newPart, Char delim, int index);
// Clears `list` and adds every part; an empty `s` or a null list leaves it alone.
void KLXSplitString(const String& s, Char delim, TStringList* list);

int KLXCountChar(const String& s, Char ch);
bool KLXIsBlank(const String& s);
String KLXStringOfChar(int count, Char ch);
// Without leading and trailing characters below 33.
String KLXTrim(const String& s);
String KLXWideTrim(const String& s);
AnsiString KLXAnsiTrim(const AnsiString& s);
String KLXCopyToLastChar(const String& s, Char ch);
// Positions from 1; 0 when absent.
int KLXWideLastCharPos(Char ch, const String& s);
int KLXWideLastPos(const String& subStr, const String& s);
bool KLXSubStrAt(const String& s, int position, const String& subStr);
bool KLXWideStartsWith(const Char* text, const Char* prefix);
void KLXCutString(String& s, int position, int count, String& part);
String KLXAddBackslash(const String& s);
String KLXRemoveBackslash(const String& s);
int KLXAnsiPosEx(const AnsiString& subStr, const AnsiString& s, int offset);

// Writes the bytes of `s` without length or terminator; answers the count written.
Integer KLXWriteAnsiString(const AnsiString& s, TStream* stream);
// Reads up to `count` bytes into `s`; `s` keeps only the bytes delivered.
void KLXReadAnsiString(TStream* stream, Integer count, AnsiString& s);

// "$FF", "-1F", "ff": raises EConvertError for anything else.
Integer KLXHexToInt(const String& s);
Integer KLXHexToIntDef(const String& s, Integer def);

// Keyed coding: each byte of the 8-bit form is XOR'ed with a running key that
// follows the coded bytes.
String KLXKeyEncode(const String& value, WORD key);
String KLXKeyDecode(const String& value, WORD key);
// Six-bit text form: "<length>:" and groups of four characters with codes 48..111.
String KLXSixBitEncode(const String& value);
// Raises EConvertError for a text that is not of that form.
String KLXSixBitDecode(const String& value);

String KLXPointToString(const TPoint& p);
TPoint KLXStringToPoint(const String& s);
String KLXRectToString(const TRect& r);
TRect KLXStringToRect(const String& s);
// True when `s` has the four parts of a rectangle text.
bool KLXIsRectString(const String& s);
// "Arial,10,clRed,1,0,0,0": name, size, colour, bold, italic, underline, strike-out.
String KLXFontToString(const TFont* font);
// A text of fewer than seven parts leaves the font unchanged; the last six
// parts are size, colour and flags, everything before them the name (which
// may hold commas). A flag that is not an integer raises EConvertError.
void KLXStringToFont(const String& s, TFont* font);
