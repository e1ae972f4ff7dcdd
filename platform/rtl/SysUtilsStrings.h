// String routines: case mapping, comparison, 1-based searching and editing,
// trimming, replacing and quoting. Positions and lengths count UTF-16 units.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/rtl/RtlString.h"

// Case mapping. UpperCase/LowerCase change only 'a'..'z' / 'A'..'Z';
// the Ansi variants also map the accented Latin letters (Latin-1 and Latin
// Extended-A, which holds the other Windows-1252 letters). "ß" stays as it is.
String UpperCase(const String& s);
String LowerCase(const String& s);
String AnsiUpperCase(const String& s);
String AnsiLowerCase(const String& s);
Char AnsiUpperChar(Char c);
Char AnsiLowerChar(Char c);

// Ordinal comparisons: < 0, 0 or > 0. CompareText ignores the case of ASCII letters.
int CompareStr(const String& a, const String& b);
int CompareText(const String& a, const String& b);
bool SameStr(const String& a, const String& b);
bool SameText(const String& a, const String& b);
// Linguistic comparisons (-1, 0 or 1) in the manner of the user locale:
// symbols sort before digits and digits before letters, accented letters
// right after their base letters ("ß" as "ss"), and hyphens and apostrophes
// count only when all else is equal. AnsiCompareStr puts lower case before
// upper case; AnsiCompareText gives 0 only for texts equal but for case.
int AnsiCompareStr(const String& a, const String& b);
int AnsiCompareText(const String& a, const String& b);
// A byte string whose order (as unsigned bytes) is AnsiCompareStr's order of
// the texts (AnsiCompareText's without `caseSensitive`): a sort compares the
// keys instead of collating each pair again.
std::string AnsiCollationKey(const String& s, bool caseSensitive);
// The same appended to `key`.
void AppendAnsiCollationKey(std::string& key, const String& s, bool caseSensitive);
// Leading characters of every text that collates (in either comparison) from
// `low` to `high`, whichever of them is the smaller: each such text begins
// with one of the prefixes, so that a search in code-point order can look at
// those texts alone. At most `limit` prefixes, fewer and shorter when the
// letters of the bounds have many forms (case, accents, ligatures); empty when
// the bounds share no leading letter.
std::vector<String> AnsiCollationPrefixes(const String& low, const String& high, std::size_t limit);
bool AnsiSameStr(const String& a, const String& b);
bool AnsiSameText(const String& a, const String& b);

// Searching and editing, 1-based. Pos gives 0 when not found (also for an
// empty substring); PosEx starts at `offset` and gives 0 for an offset outside
// the string. Copy, Delete and Insert clamp out-of-range positions as the
// platform does: Copy from an index below 1 copies from the start.
int Pos(const String& sub, const String& s);
int PosEx(const String& sub, const String& s, int offset = 1);
String Copy(const String& s, int index, int count);
void Delete(String& s, int index, int count);
void Insert(const String& sub, String& s, int index);
// Last position in `s` of any character of `delimiters`, 0 when none.
int LastDelimiter(const String& delimiters, const String& s);

// Removes characters up to and including ' ' (blanks and control characters).
String Trim(const String& s);
String TrimLeft(const String& s);
String TrimRight(const String& s);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
constexpr TReplaceFlags operator|(TReplaceFlag a, TReplaceFlag b) { return static_cast<unsigned>(a) | b; }
String StringReplace(const String& s, const String& oldPattern, const String& newPattern, TReplaceFlags flags);

// 'text' with inner quotes doubled, and the reverse.
String QuotedStr(const String& s);
String AnsiQuotedStr(const String& s, Char quote);
// Removes the quotes of a quoted text and undoubles inner quotes; a text that
// does not start with `quote` or lacks the closing quote comes back unchanged.
String AnsiDequotedStr(const String& s, Char quote);
String StringOfChar(Char c, int count);
