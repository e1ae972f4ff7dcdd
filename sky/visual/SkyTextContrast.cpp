// Text colours that can be read on their background: contrast by relative
// luminance, and the shade of a colour that reaches the contrast text needs.
#include "sky/visual/SkyTextContrast.h"

#include <algorithm>
#include <cmath>

namespace {

double Linear(int Channel) {
  const double c = Channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(Integer Rgb) {
  return 0.2126 * Linear(Rgb & 0xFF) + 0.7152 * Linear((Rgb >> 8) & 0xFF) + 0.0722 * Linear((Rgb >> 16) & 0xFF);
}

double ContrastOfRgb(Integer A, Integer B) {
  const double a = Luminance(A), b = Luminance(B);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Each channel moved the share T (0 to 1) of its way to black or to white.
Integer Shifted(Integer Rgb, double T, bool ToWhite) {
  Integer out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int c = (Rgb >> shift) & 0xFF;
    const double moved = ToWhite ? c + (255 - c) * T : c * (1 - T);
    out |= static_cast<Integer>(std::lround(moved)) << shift;
  }
  return out;
}

}  // namespace

double ColorContrast(TColor A, TColor B) { return ContrastOfRgb(ColorToRGB(A), ColorToRGB(B)); }

TColor ReadableTextColor(TColor Text, TColor Background) {
  const Integer text = ColorToRGB(Text), back = ColorToRGB(Background);
  if (ContrastOfRgb(text, back) >= kReadableTextContrast) return Text;
  // Away from the background's side: black always reaches 4.5:1 on a light
  // background, white on a dark one.
  const bool toWhite = Luminance(back) < 0.18;
  double low = 0, high = 1;
  for (int step = 0; step < 20; ++step) {
    const double mid = (low + high) / 2;
    (ContrastOfRgb(Shifted(text, mid, toWhite), back) >= kReadableTextContrast ? high : low) = mid;
  }
  return static_cast<TColor>(Shifted(text, high, toWhite));
}
