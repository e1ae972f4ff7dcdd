// The keyword tables of the style-sheet reader and the messages of the GIF
// decoder of the HTML support (index = the keyword's or error's number).
#pragma once
#include <array>

extern const std::array<const char16_t*, 13> ShortHandWords;
// Not in the order of the style unit's border styles.
extern const std::array<const char16_t*, 9> BorderStyleKeywords;
extern const std::array<const char16_t*, 16> FontKeywords;
extern const std::array<const char16_t*, 28> GifErrorMessages;
