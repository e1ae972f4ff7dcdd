// The wide-character unit: Unicode case mapping through the case-folding
// table, null-terminated UTF-16 string helpers for the text-drawing code,
// character classes, character sets, and the conversion of input-method text.
#pragma once
#include <bitset>
#include <cstdint>

#include "platform/rtl/RtlString.h"

// A set of 8-bit characters, 32 bytes.
using TKLXCharSet = std::bitset<256>;

// One record of the case-folding table.
struct TKLXCaseFoldRecord {
  std::uint8_t status;  // KLXCaseCommon, KLXCaseSimple, KLXCaseFull or KLXCaseTurkic
  Char code;            // the upper-case (source) code point
  Char fold[3];         // the folded form; unused places are 0
};

inline constexpr std::uint8_t KLXCaseCommon = 1;
inline constexpr std::uint8_t KLXCaseSimple = 2;
inline constexpr std::uint8_t KLXCaseFull = 4;
inline constexpr std::uint8_t KLXCaseTurkic = 8;
// The mask the case mapping looks up with: common, simple and Turkic records.
inline constexpr std::uint8_t KLXCaseMapMask = KLXCaseCommon | KLXCaseSimple | KLXCaseTurkic;

// The table, sorted by code; records are numbered from 1.
const TKLXCaseFoldRecord* KLXCaseFoldTable();
int KLXCaseFoldCount();

// Directions of the case index.
enum class TKLXCaseIndexKey { Code, Fold };
// Number (from 1) of the first record whose key in `direction` is `ch` and whose
// status shares a bit with `mask`; 0 when there is none. The index of a
// direction is built on its first lookup.
std::uint32_t KLXCaseTableLookup(TKLXCaseIndexKey direction, std::uint8_t mask, Char ch);

Char KLXWideMapCase(Char ch, bool toUpper);
Char KLXWideUpCase(Char ch);

// Null-terminated wide strings.
int KLXWideStrLen(const Char* str);
const Char* KLXWideStrEnd(const Char* str);
const Char* KLXWideStrScan(const Char* str, Char ch);
const Char* KLXWideStrRScan(const Char* str, Char ch);
Char* KLXWideStrCopy(Char* dest, const Char* source);
Char* KLXWideStrLCopy(Char* dest, const Char* source, int maxLen);
Char* KLXWideStrCat(Char* dest, const Char* source);
void KLXWideFillChar(Char* buffer, int count, Char ch);

// This system always runs the wide-character paths.
bool KLXIsNTPlatform();
// Converts input-method text through the keyboard's code page (the system
// ANSI code page here).
void KLXKeyboardCPToWide(const String& s, String& w);

bool KLXIsCharAlpha(Char ch);
bool KLXIsCharAlphaNumeric(Char ch);
bool KLXIsCharUpper(Char ch);
bool KLXIsCharLower(Char ch);

bool KLXCharInSet(Char ch, const TKLXCharSet& charSet);
bool KLXWideCharInSet(Char ch, const TKLXCharSet& charSet);
