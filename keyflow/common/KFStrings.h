// Keyflow string and token routines: the small lexers that take apart the
// list entries, filter and SQL texts, field origins and key lists of the
// Keyflow components. Positions are 1-based character indexes; nothing here
// raises on bad input.
#pragma once
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

class TStrings;

// Options of kfScanWord, one byte.
enum TkfScanWordOption : BYTE {
  kfsoSkipBlanks = 1,    // skip blanks and tabs first and store the new start in Pos
  kfsoQuotedToken = 2,   // a token opening with '"' runs to the next '"'
  kfsoStripQuotes = 4,   // drop the quotes of a quoted token
  kfsoBlanksInWord = 8,  // blanks belong to a word
};
using TkfScanWordOptions = BYTE;

// The next item of Text from Pos up to Separator. A one-character separator
// is found as it is; a longer one only as a blank-padded word in any ASCII
// letter case (" AND "). Pos becomes -1 when no separator follows.
String kfNextToken(const String& text, const String& separator, int& pos);
// Clears list and adds the parts of text between one-character separators.
void kfSplitToStrings(const String& text, const String& separator, TStrings* list);
String kfScanWord(const String& text, int& pos, TkfScanWordOptions options, const String& delimiters);
// One token of upper-cased SQL text.
String kfScanSQLToken(const String& text, int& pos);

void kfTrimBlanks(String& s);
void kfTrimLeftSet(String& s, const String& charSet);
void kfTrimRightSet(String& s, const String& charSet);
String kfRemoveChar(const String& s, Char ch);
String kfReplaceChar(const String& s, Char oldCh, Char newCh);
String kfReplaceCharWithStr(const String& s, Char ch, const String& str);
int kfCountChar(const String& s, Char ch);
bool kfHasChar(Char ch, const String& s);
String kfTextAfterChar(const String& s, Char ch);
String kfTextBeforeChar(const String& s, Char ch);
// Equal once both are case-folded (every script, UnicodeCase.h).
bool kfEqualIgnoreCase(const String& a, const String& b);
int kfIndexOfText(const TStrings* strings, const String& text);
// "my" for ".../my.app.exe"; empty when the file name has no dot.
String kfGetFileBaseName(const String& path);
inline int kfMax(int a, int b) { return a > b ? a : b; }
inline int kfMin(int a, int b) { return a < b ? a : b; }
inline int kfClamp(int value, int lower, int upper) { return value < lower ? lower : kfMin(value, upper); }

// ASCII-only upper case, as the token routines compare.
Char kfAsciiUpper(Char c);
bool kfSameTextAscii(const String& a, const String& b);
