// Colour arithmetic of the KLX graphics unit: lighten, darken, offset, steps
// between two colours and the hue-lightness-saturation model on 0..252.
#include <algorithm>
#include <cstdint>

#include "klx/core/KLXGraph.h"
#include "klx/core/KLXGraphInternal.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Graphics.h"

using namespace klx::detail;

namespace {

// The hue circle of 252 divides evenly by 6, so thirds and sixths are exact: red lies at 0, yellow
// at 42, green at 84 and blue at 168.
constexpr int kHueThird = KLXHLSMax / 3;        // 84
constexpr int kHueSixth = KLXHLSMax / 6;        // 42
constexpr int kHalfLightness = KLXHLSMax / 2;   // 126
constexpr int kRGBMax = 255;

int Red(TColor c) { return c & 0xFF; }
int Green(TColor c) { return (c >> 8) & 0xFF; }
int Blue(TColor c) { return (c >> 16) & 0xFF; }
// Nothing is masked here, so callers must pass 0..255; a larger value would run into the next
// channel's byte.
TColor MakeColor(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }

template <typename F>
TColor PerChannel(TColor Color, F f) {
  // System colours are resolved first, because their constants hold no channel values to split.
  const TColor c = ColorToRGB(Color);
  return MakeColor(f(Red(c)), f(Green(c)), f(Blue(c)));
}

// Corrects by one turn only, which is enough for a hue byte plus or minus a third. 252 itself
// stays 252.
int WrapHue(int h) {
  if (h < 0) h += KLXHLSMax;
  if (h > KLXHLSMax) h -= KLXHLSMax;
  return h;
}

}  // namespace

// Every channel stays within 0..255, also for percentages above 100 and
// steps outside 0..Steps: a channel never spills into its neighbour.
TColor KLXLightenColor(TColor Color, BYTE Percent) {
  // For channel 200 and 20 percent, a fifth of the remaining 55 is added: 211.
  return PerChannel(Color, [&](int c) { return std::min(kRGBMax, c + MulDiv(kRGBMax - c, Percent, 100)); });
}

TColor KLXDarkenColor(TColor Color, BYTE Percent) {
  const float f = static_cast<float>(Percent) / 100.0f;
  return PerChannel(Color, [&](int c) { return std::max(0, c - Nearest(c * static_cast<double>(f))); });
}

TColor KLXOffsetColor(TColor Color, int DeltaR, int DeltaG, int DeltaB) {
  const TColor c = ColorToRGB(Color);
  return MakeColor(std::clamp(Red(c) + DeltaR, 0, kRGBMax), std::clamp(Green(c) + DeltaG, 0, kRGBMax),
                   std::clamp(Blue(c) + DeltaB, 0, kRGBMax));
}

TColor KLXBlendColorStep(TColor Color1, TColor Color2, int Step, int Steps) {
  const TColor a = ColorToRGB(Color1), b = ColorToRGB(Color2);
  // Zero steps would divide by zero below, so the first colour is returned.
  if (Steps == 0) return a;
  const auto step = [&](int c1, int c2) {
    const double v = static_cast<double>(Step) * (c2 - c1) / Steps + c1;
    // Clamped before the cast, which then drops the fraction: step 1 of 4 from 0 to 255 is 63.75
    // and gives 63.
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(kRGBMax)));
  };
  return MakeColor(step(Red(a), Red(b)), step(Green(a), Green(b)), step(Blue(a), Blue(b)));
}

// Packs hue into the low byte, lightness into the second and saturation into the third. Color must
// already be resolved to RGB.
Integer KLXRGBToHLS(TColor Color) {
  const int r = Red(Color), g = Green(Color), b = Blue(Color);
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const int l = Nearest(((mx + mn) * static_cast<double>(KLXHLSMax) + kRGBMax) / (2 * kRGBMax));
  int h = KLXHLSUndefinedHue, s = 0;
  // Unequal channels also keep the divisors below above zero. A grey skips this and keeps the
  // undefined hue with saturation 0.
  if (mx != mn) {
    const double d = mx - mn, sum = mx + mn;
    if (l <= kHalfLightness)
      s = Nearest((d * KLXHLSMax + sum / 2) / sum);
    else
      s = Nearest((d * KLXHLSMax + (2 * kRGBMax - sum) / 2) / (2 * kRGBMax - sum));
    const auto dist = [&](int c) {
      return static_cast<float>(((mx - c) * static_cast<double>(KLXHLSMax) / 6 + d / 2) / d);
    };
    const float rd = dist(r), gd = dist(g), bd = dist(b);
    if (r == mx)
      h = Nearest(static_cast<double>(bd) - gd);
    else if (g == mx)
      h = Nearest(kHueThird + static_cast<double>(rd) - bd);
    else
      h = Nearest(2 * kHueThird + static_cast<double>(gd) - rd);
    // Magenta has red as its first maximum and comes out as -42, which wraps to 210.
    h = WrapHue(h);
  }
  return h + l * 256 + s * 65536;
}

// The channel rises from N1 to N2 over the first sixth, holds N2 up to the half, falls back until
// two thirds and then stays at N1.
int KLXHueToRGB(int N1, int N2, int Hue) {
  Hue = WrapHue(Hue);
  if (Hue < kHueSixth) return N1 + (Hue * (N2 - N1) + kHueSixth / 2) / kHueSixth;
  if (Hue < kHalfLightness) return N2;
  if (Hue < 2 * kHueThird) return N1 + ((2 * kHueThird - Hue) * (N2 - N1) + kHueSixth / 2) / kHueSixth;
  return N1;
}

TColor KLXHLSToRGB(Integer HLS) {
  const int h = HLS & 0xFF, l = (HLS >> 8) & 0xFF, s = (HLS >> 16) & 0xFF;
  if (s == 0) {
    // Without saturation the hue means nothing: a grey of the lightness.
    const int v = std::min(kRGBMax, l * kRGBMax / KLXHLSMax);
    return MakeColor(v, v, v);
  }
  // m2 is the highest and m1 the lowest channel level, with l midway. Hue 0, lightness 126 and
  // saturation 252 give 252 and 0, hence pure red.
  const int m2 = l <= kHalfLightness ? (l * (KLXHLSMax + s) + kHalfLightness) / KLXHLSMax
                                     : l + s - (l * s + kHalfLightness) / KLXHLSMax;
  const int m1 = 2 * l - m2;
  const auto channel = [&](int hue) {
    return std::clamp((KLXHueToRGB(m1, m2, hue) * kRGBMax + kHalfLightness) / KLXHLSMax, 0, kRGBMax);
  };
  return MakeColor(channel(h + kHueThird), channel(h), channel(h - kHueThird));
}
