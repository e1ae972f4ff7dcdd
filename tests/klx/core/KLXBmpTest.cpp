// Bitmap effects on 24- and 32-bit pictures, their clipping, and rotation.
#include "klx/core/KLXBmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "platform/vcl/Graphics.h"

namespace {

// A picture whose pixel (x, y) has the bytes of `fill(x, y)` (0xAARRGGBB, the
// alpha byte only for 32 bits).
std::unique_ptr<TBitmap> Picture(TPixelFormat format, int w, int h,
                                 const std::function<std::uint32_t(int, int)>& fill) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(format);
  bmp->SetSize(w, h);
  const int bpp = format == pf24bit ? 3 : 4;
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<std::uint8_t*>(bmp->GetScanLine(y));
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = fill(x, y);
      for (int k = 0; k < bpp; ++k) row[x * bpp + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
  }
  return bmp;
}

std::uint32_t At(TBitmap* bmp, int x, int y) {
  const int bpp = bmp->GetPixelFormat() == pf24bit ? 3 : 4;
  const auto* p = static_cast<const std::uint8_t*>(bmp->GetScanLine(y)) + x * bpp;
  std::uint32_t v = 0;
  for (int k = 0; k < bpp; ++k) v |= static_cast<std::uint32_t>(p[k]) << (8 * k);
  return v;
}

// Pixel values that tell their position: row in green, column in blue.
std::uint32_t Position(int x, int y) { return 0x11000000u | (y << 8) | x; }

TEST(KLXBmp, ColourOperationsPerPixel) {
  struct Case {
    const char* name;
    std::function<void(TBitmap*, TBitmap*, const TRect&)> run;
    std::uint32_t in, out;
  };
  auto grey = [](TBitmap* s, TBitmap* t, const TRect& r) { KLXBmpGrayscale(s, r, t, r); };
  auto invert = [](TBitmap* s, TBitmap* t, const TRect& r) { KLXBmpInvertRect(s, r, t, r); };
  auto brighter = [](TBitmap* s, TBitmap* t, const TRect& r) { KLXBmpBrightnessRect(s, r, t, r, 300); };
  auto darker = [](TBitmap* s, TBitmap* t, const TRect& r) { KLXBmpBrightnessRect(s, r, t, r, -300); };
  auto shift = [](TBitmap* s, TBitmap* t, const TRect& r) { KLXBmpBrightnessRect(s, r, t, r, 10); };
  // The fourth byte (0x77) is never written.
  const Case cases[] = {
      {"grey red", grey, 0x77FF0000u, 0x774C4C4Cu},    // 76
      {"grey white", grey, 0x77FFFFFFu, 0x77FEFEFEu},  // 76 + 150 + 28
      {"grey blue", grey, 0x770000FFu, 0x771C1C1Cu},   // 28
      {"invert", invert, 0x77102030u, 0x77EFDFCFu},
      {"brighter", brighter, 0x77102030u, 0x77FFFFFFu},
      {"darker", darker, 0x77102030u, 0x77000000u},
      {"shift", shift, 0x77FA2030u, 0x77FF2A3Au},
  };
  for (const Case& c : cases)
    for (TPixelFormat format : {pf24bit, pf32bit}) {
      SCOPED_TRACE(c.name);
      auto src = Picture(format, 3, 2, [&](int, int) { return c.in; });
      auto dst = Picture(format, 3, 2, [](int, int) { return 0x77000000u; });
      c.run(src.get(), dst.get(), TRect{0, 0, 3, 2});
      const std::uint32_t mask = format == pf24bit ? 0xFFFFFFu : 0xFFFFFFFFu;
      EXPECT_EQ(At(dst.get(), 2, 1), c.out & mask);
      // In place.
      c.run(src.get(), src.get(), TRect{0, 0, 3, 2});
      EXPECT_EQ(At(src.get(), 0, 0), c.out & mask);
    }
}

// Grey of every value of every channel, and of mixed pixels, in rows long
// enough to be worked many pixels at a time and with odd ends: the weights
// are nearest(0.30 r), nearest(0.59 g) and nearest(0.11 b), halves to even;
// the fourth byte of the target stays.
TEST(KLXBmp, GreyOfEveryChannelValue) {
  const auto nearest = [](double v) { return static_cast<std::uint32_t>(std::nearbyint(v)); };
  const auto grey = [&](std::uint32_t p) {
    const std::uint32_t g = nearest(((p >> 16) & 0xFF) * 0.30) + nearest(((p >> 8) & 0xFF) * 0.59) + nearest((p & 0xFF) * 0.11);
    return g * 0x010101u;
  };
  // Row 0..2: one channel through 0..255; row 3: mixed pixels.
  const auto fill = [](int x, int y) -> std::uint32_t {
    const std::uint32_t v = static_cast<std::uint32_t>(x) & 0xFF;
    switch (y) {
      case 0: return 0x5A000000u | (v << 16);
      case 1: return 0x5A000000u | (v << 8);
      case 2: return 0x5A000000u | v;
      default: return 0x5A000000u | ((static_cast<std::uint32_t>(x) * 2654435761u) & 0xFFFFFF);
    }
  };
  for (int width : {256, 263, 280, 7}) {
    SCOPED_TRACE(width);
    auto src = Picture(pf32bit, width, 4, fill);
    auto dst = Picture(pf32bit, width, 4, [](int, int) { return 0xC3000000u; });
    KLXBmpGrayscale(src.get(), TRect{0, 0, width, 4}, dst.get(), TRect{0, 0, 0, 0});
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < width; ++x) ASSERT_EQ(At(dst.get(), x, y), 0xC3000000u | grey(fill(x, y))) << x << "," << y;
    // In place, the same.
    KLXBmpGrayscale(src.get(), TRect{0, 0, width, 4}, src.get(), TRect{0, 0, 0, 0});
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < width; ++x) ASSERT_EQ(At(src.get(), x, y), 0x5A000000u | grey(fill(x, y))) << x << "," << y;
  }
}

TEST(KLXBmp, InvertTwiceGivesTheColoursBack) {
  auto bmp = Picture(pf32bit, 5, 4, Position);
  const TRect all{0, 0, 5, 4};
  KLXBmpInvertRect(bmp.get(), all, bmp.get(), all);
  KLXBmpInvertRect(bmp.get(), all, bmp.get(), all);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(At(bmp.get(), x, y), Position(x, y));
}

TEST(KLXBmp, FlipReversesExactlyTheRowsOfTheRectangle) {
  auto bmp = Picture(pf24bit, 2, 3, Position);
  KLXBmpFlipVertical(bmp.get(), bmp.get());
  for (int y = 0; y < 3; ++y) EXPECT_EQ(At(bmp.get(), 1, y), Position(1, 2 - y) & 0xFFFFFF);

  // Rows 0 to 2 of four, into a separate target at row 1.
  auto src = Picture(pf32bit, 2, 4, Position);
  auto dst = Picture(pf32bit, 2, 4, [](int, int) { return 0u; });
  KLXBmpFlipRectVertical(src.get(), TRect{0, 0, 2, 3}, dst.get(), TRect{0, 1, 0, 0});
  EXPECT_EQ(At(dst.get(), 0, 0), 0u);
  EXPECT_EQ(At(dst.get(), 0, 1), Position(0, 2));
  EXPECT_EQ(At(dst.get(), 0, 2), Position(0, 1));
  EXPECT_EQ(At(dst.get(), 0, 3), Position(0, 0));
}

TEST(KLXBmp, MirrorReversesEachRow) {
  auto even = Picture(pf32bit, 4, 1, Position);
  KLXBmpMirrorRect(even.get(), TRect{0, 0, 4, 1}, even.get(), TRect{0, 0, 0, 0});
  for (int x = 0; x < 4; ++x) EXPECT_EQ(At(even.get(), x, 0), Position(3 - x, 0));

  // An odd row into a separate target: the ends swap and the middle pixel of
  // the target is left as it was.
  auto odd = Picture(pf24bit, 5, 2, Position);
  auto dst = Picture(pf24bit, 5, 2, [](int, int) { return 0x123456u; });
  KLXBmpMirrorRect(odd.get(), TRect{0, 0, 5, 2}, dst.get(), TRect{0, 0, 0, 0});
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(At(dst.get(), x, y), x == 2 ? 0x123456u : Position(4 - x, y) & 0xFFFFFF) << x << "," << y;
}

TEST(KLXBmp, RectanglesAreClippedToBothBitmaps) {
  auto src = Picture(pf32bit, 4, 4, Position);
  auto small = Picture(pf32bit, 2, 2, [](int, int) { return 0u; });
  const TRect outside{-3, -3, 9, 9};
  KLXBmpInvertRect(src.get(), outside, small.get(), TRect{-3, -3, 0, 0});
  EXPECT_EQ(At(small.get(), 1, 1), (Position(1, 1) ^ 0xFFFFFFu) & 0xFFFFFFu);
  KLXBmpGrayscale(src.get(), outside, small.get(), TRect{1, 1, 0, 0});
  KLXBmpBrightnessRect(src.get(), outside, small.get(), TRect{-9, 1, 0, 0}, 5);
  KLXBmpFlipRectVertical(src.get(), outside, small.get(), TRect{-1, -1, 0, 0});
  KLXBmpMirrorRect(src.get(), outside, small.get(), TRect{-1, -1, 0, 0});
  KLXBmpAlphaBlendRect(src.get(), small.get(), outside, TRect{-1, 0, 0, 0}, small.get(), 0.5f, TRect{1, 1, 0, 0});
  EXPECT_EQ(small->GetWidth(), 2);
}

TEST(KLXBmp, OtherFormatsAreCopiedWhole) {
  TBitmap src;
  src.SetPixelFormat(pf8bit);
  src.SetSize(6, 5);
  TBitmap dst;
  KLXBmpGrayscale(&src, TRect{0, 0, 1, 1}, &dst, TRect{0, 0, 0, 0});
  EXPECT_EQ(dst.GetPixelFormat(), pf8bit);
  EXPECT_EQ(dst.GetWidth(), 6);
  EXPECT_EQ(dst.GetHeight(), 5);
}

TEST(KLXBmp, BlendWeighsTheSources) {
  auto s1 = Picture(pf32bit, 2, 2, [](int, int) { return 0x77C86432u; });
  auto s2 = Picture(pf24bit, 2, 2, [](int, int) { return 0x0064C80Au; });
  for (auto [factor, expected] : {std::pair{1.0f, 0x00C86432u}, {0.0f, 0x0064C80Au}, {0.5f, 0x0096961Eu}}) {
    auto t = Picture(pf32bit, 2, 2, [](int, int) { return 0u; });
    KLXBmpAlphaBlendRect(s1.get(), s2.get(), TRect{0, 0, 2, 2}, TRect{0, 0, 2, 2}, t.get(), factor, TRect{0, 0, 2, 2});
    EXPECT_EQ(At(t.get(), 1, 1), expected) << factor;
  }
  TBitmap eight;
  eight.SetPixelFormat(pf8bit);
  eight.SetSize(2, 2);
  try {
    KLXBmpAlphaBlendRect(s1.get(), s2.get(), TRect{0, 0, 2, 2}, TRect{0, 0, 2, 2}, &eight, 1, TRect{0, 0, 2, 2});
    FAIL() << "no error";
  } catch (const EKLXWrongPixelFormat& e) {
    EXPECT_EQ(e.Message(), u"Wrong PixelFormat in Target bitmap!");
  }
  EXPECT_EQ(eight.GetPixelFormat(), pf8bit);
}

TEST(KLXBmp, RotateTurnsCounterClockwise) {
  auto src = Picture(pf32bit, 40, 20, Position);
  TBitmap dst;
  KLXBmpRotate(src.get(), &dst, M_PI / 2);
  ASSERT_EQ(dst.GetWidth(), 20);
  ASSERT_EQ(dst.GetHeight(), 40);
  // The bottom edge ends up at the right, the left edge at the bottom.
  for (int y = 0; y < 40; ++y) EXPECT_EQ(At(&dst, 19, y), Position(39 - y, 19)) << y;
  EXPECT_EQ(At(&dst, 0, 39), Position(0, 0));

  // By 0: an exact copy. Into the source itself: the source is read before it changes.
  KLXBmpRotate(src.get(), &dst, 0);
  ASSERT_EQ(dst.GetWidth(), 40);
  EXPECT_EQ(At(&dst, 7, 3), Position(7, 3));
  KLXBmpRotate(src.get(), src.get(), M_PI);
  EXPECT_EQ(At(src.get(), 0, 0), Position(39, 19));

  // A 1-bit picture comes out as 8 bits; the caller's picture stays 1-bit.
  TBitmap mono;
  mono.SetPixelFormat(pf1bit);
  mono.SetSize(8, 4);
  KLXBmpRotate(&mono, &dst, M_PI / 2);
  EXPECT_EQ(mono.GetPixelFormat(), pf1bit);
  EXPECT_EQ(dst.GetPixelFormat(), pf8bit);
  EXPECT_EQ(dst.GetWidth(), 4);
  EXPECT_EQ(dst.GetHeight(), 8);
}

// An angle that is not a number or is infinite turns nothing: the target is a
// plain copy.
TEST(KLXBmp, RotateByNoNumberCopies) {
  auto src = Picture(pf32bit, 6, 3, Position);
  for (double angle : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(angle);
    TBitmap dst;
    KLXBmpRotate(src.get(), &dst, angle);
    ASSERT_EQ(dst.GetWidth(), 6);
    ASSERT_EQ(dst.GetHeight(), 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(At(&dst, x, y), Position(x, y));
  }
}

// Every target pixel comes from the source pixel its centre maps back to, or
// is the bottom-left pixel where it maps outside; checked against that rule
// written out for a small odd-sized picture.
TEST(KLXBmp, RotateFollowsTheMappingRule) {
  const int w = 7, h = 5;
  auto src = Picture(pf32bit, w, h, Position);
  for (double angle : {M_PI / 2, M_PI, 3 * M_PI / 2, -M_PI / 2, 0.3, -0.7, 2.0}) {
    SCOPED_TRACE(angle);
    TBitmap dst;
    KLXBmpRotate(src.get(), &dst, angle);
    const long double sn = std::sin(static_cast<long double>(angle)), cs = std::cos(static_cast<long double>(angle));
    const int nw = static_cast<int>(std::llabs(std::llrint(static_cast<double>(h * sn))) +
                                    std::llabs(std::llrint(static_cast<double>(w * cs))));
    const int nh = static_cast<int>(std::llabs(std::llrint(static_cast<double>(w * sn))) +
                                    std::llabs(std::llrint(static_cast<double>(h * cs))));
    ASSERT_EQ(dst.GetWidth(), nw);
    ASSERT_EQ(dst.GetHeight(), nh);
    for (int y = 0; y < nh; ++y)
      for (int x = 0; x < nw; ++x) {
        const double dx = 2.0 * x - nw + 1, dy = 2.0 * y - nh + 1;
        const long long sx = (std::llrint(dx * static_cast<double>(cs) - dy * static_cast<double>(sn)) + w - 1) / 2;
        const long long sy = (std::llrint(dx * static_cast<double>(sn) + dy * static_cast<double>(cs)) + h - 1) / 2;
        const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
        const std::uint32_t expected = inside ? Position(static_cast<int>(sx), static_cast<int>(sy)) : Position(0, h - 1);
        ASSERT_EQ(At(&dst, x, y), expected) << x << "," << y;
      }
  }
}

}  // namespace
