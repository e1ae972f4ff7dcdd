// Constant tables beside the HTML reader: Roman numerals for ordered lists,
// the markers of the HTML clipboard format with a document-type line, and
// the ISO-2022-JP escape sequences.
#pragma once
#include <array>
#include <string>

// Entry n holds the numeral of n + 1.
extern const std::array<const char16_t*, 20> LowRoman;
extern const std::array<const char16_t*, 20> HighRoman;

extern const char16_t* const StartFragment;
extern const char16_t* const EndFragment;
// The document-type line with its CR LF.
extern const char16_t* const DocType;

// ESC $ @, ESC $ B, ESC ( J, ESC ( B.
extern const std::array<std::string, 4> Iso2022JpEscapes;
