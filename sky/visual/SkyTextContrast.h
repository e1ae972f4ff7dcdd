// Text colours that can be read on their background.
#pragma once
#include "platform/vcl/Graphics.h"
// The minimum contrast ratio of text against its background (4.5:1).
constexpr double kReadableTextContrast = 4.5;
// The contrast ratio of two colours by their relative luminance (1 to 21).
double ColorContrast(TColor A, TColor B);
// Text in the colour Text on Background, made as much darker (or, on a dark
// background, lighter) as it needs to reach kReadableTextContrast; the
// colour itself when it already does. The hue stays.
TColor ReadableTextColor(TColor Text, TColor Background);
