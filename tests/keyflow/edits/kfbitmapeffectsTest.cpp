// The Keyflow bitmap's pixel effects on small pictures, with the expected
// pixels worked out from each effect's rule; both flips and Invert are also
// compared with ImageMagick's -flip, -flop and -negate.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "keyflow/edits/kfbitmap.h"
#include "platform/rtl/Exceptions.h"
#include "tests/keyflow/edits/KfBitmapTestSupport.h"
#include "tests/support/ImageTools.h"

using namespace kfbitmap_test;

namespace {

// Px takes red, green and blue in that order, so kRed and kBlue each have a single non-zero
// channel.
const TkfColor kBlack = Px(0, 0, 0), kWhite = Px(255, 255, 255), kRed = Px(255, 0, 0), kBlue = Px(0, 0, 255);

// Seven channel values, rotated through red, green and blue so that each
// channel meets each value.
constexpr int kValues[7] = {0, 10, 100, 127, 128, 200, 255};
// The offsets 1 and 2 give pixel 0 the channels (0, 10, 100) and pixel 6 the channels (255, 0,
// 10). An effect that swaps channels, or applies one channel's table to another, therefore gives a
// different row.
Picture ValueRow() {
  std::vector<TkfColor> row;
  for (int i = 0; i < 7; ++i) row.push_back(Px(kValues[i], kValues[(i + 1) % 7], kValues[(i + 2) % 7]));
  return {row};
}
// The same row after a table per channel (the table lists the results for kValues).
Picture MappedRow(const std::array<int, 7>& r, const std::array<int, 7>& g, const std::array<int, 7>& b) {
  std::vector<TkfColor> row;
  // The rotation has to stay the same as in ValueRow. Pixel 6 was built from kValues[6],
  // kValues[0] and kValues[1], so its results are r[6], g[0] and b[1].
  for (int i = 0; i < 7; ++i) row.push_back(Px(r[i], g[(i + 1) % 7], b[(i + 2) % 7]));
  return {row};
}

TEST(kfBitmapEffects, ColourTablesMapEveryChannel) {
  using T = std::array<int, 7>;
  // Must list the same numbers as kValues in the same order, because it stands for an effect that
  // changes nothing.
  const T same{0, 10, 100, 127, 128, 200, 255};
  // The empty braces set all seven entries to zero.
  const T white{255, 255, 255, 255, 255, 255, 255}, black{};
  struct Case {
    const char* what;
    // Brightness moves a channel toward 255 for positive amounts and toward 0 for negative ones,
    // by amount/256 of the distance left. For 100, the value 100 gains 155 * 100 / 256 = 60 and
    // becomes 160; for -100 it loses 39 and becomes 61. An amount of 256 or -256 covers the whole
    // distance, hence all white or all black.
    std::function<void(TkfBitmap&)> effect;
    // Contrast scales the distance from 128 and drops the fraction: at 100, the value 200 gains 72
    // * 100 / 256 = 28 and becomes 228, while 10 would fall below zero and stays at 0. ColorTint
    // adds one amount per channel and clamps, so +30 turns 255 into 255, -20 turns 10 into 0, and
    // +300 makes every blue 255.
    T r, g, b;
  } cases[] = {
      {"Brightness 0", [](TkfBitmap& b) { b.Brightness(0); }, same, same, same},
      {"Brightness 100", [](TkfBitmap& b) { b.Brightness(100); }, T{99, 105, 160, 177, 177, 221, 255},
       T{99, 105, 160, 177, 177, 221, 255}, T{99, 105, 160, 177, 177, 221, 255}},
      {"Brightness -100", [](TkfBitmap& b) { b.Brightness(-100); }, T{0, 7, 61, 78, 78, 122, 156},
       T{0, 7, 61, 78, 78, 122, 156}, T{0, 7, 61, 78, 78, 122, 156}},
      {"Brightness 256", [](TkfBitmap& b) { b.Brightness(256); }, white, white, white},
      {"Brightness -256", [](TkfBitmap& b) { b.Brightness(-256); }, black, black, black},
      {"Contrast 0", [](TkfBitmap& b) { b.Contrast(0); }, same, same, same},
      {"Contrast 100", [](TkfBitmap& b) { b.Contrast(100); }, T{0, 0, 90, 127, 128, 228, 255},
       T{0, 0, 90, 127, 128, 228, 255}, T{0, 0, 90, 127, 128, 228, 255}},
      {"Contrast -100", [](TkfBitmap& b) { b.Contrast(-100); }, T{50, 56, 110, 127, 128, 172, 206},
       T{50, 56, 110, 127, 128, 172, 206}, T{50, 56, 110, 127, 128, 172, 206}},
      {"ColorTint", [](TkfBitmap& b) { b.ColorTint(30, -20, 300); }, T{30, 40, 130, 157, 158, 230, 255},
       T{0, 0, 80, 107, 108, 180, 235}, white},
      {"Invert", [](TkfBitmap& b) { b.Invert(); }, T{255, 245, 155, 128, 127, 55, 0},
       T{255, 245, 155, 128, 127, 55, 0}, T{255, 245, 155, 128, 127, 55, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh bitmap for each case keeps the effects from adding up.
    TkfBitmap b;
    Load(b, ValueRow());
    c.effect(b);
    EXPECT_EQ(Read(b), MappedRow(c.r, c.g, c.b));
  }
}

TEST(kfBitmapEffects, PixelRulesMixTheChannels) {
  // The pixels cover three unequal channels, a neutral white that saturation must not shift, a
  // colour with channels at both limits, and a dark one that shows rounding.
  const Picture input{{Px(200, 100, 40), kWhite, Px(0, 128, 255), Px(10, 20, 30)}};
  struct Case {
    const char* what;
    // The grey level is the sum of the channels' thirds, each cut to a whole number: (200, 100,
    // 40) gives 66 + 33 + 13 = 112. Saturation 128 goes halfway from there to the original, so red
    // becomes (200 + 112) / 2 = 156. Amounts above 256 move away from grey and are clamped;
    // negative ones pass to the other side of grey, which is why -100 takes red down to 77.
    std::function<void(TkfBitmap&)> effect;
    // Colorize adds (amount - 256) / 2 to a channel and clamps: 100 subtracts 78, so red 200
    // becomes 122, and 300 adds 22, so green 100 becomes 122. The amount -50 acts as 0 and
    // subtracts 128, which leaves 127 of a blue 255; the unlimited formula would subtract 153 and
    // leave 102.
    Picture expected;
  } cases[] = {
      {"Saturation 256", [](TkfBitmap& b) { b.Saturation(256); }, input},
      {"Saturation 0", [](TkfBitmap& b) { b.Saturation(0); },
       {{Px(112, 112, 112), kWhite, Px(127, 127, 127), Px(19, 19, 19)}}},
      {"Saturation 128", [](TkfBitmap& b) { b.Saturation(128); },
       {{Px(156, 106, 76), kWhite, Px(64, 128, 191), Px(15, 20, 25)}}},
      {"Saturation 400", [](TkfBitmap& b) { b.Saturation(400); },
       {{Px(249, 93, 0), kWhite, Px(0, 129, 255), Px(5, 21, 36)}}},
      {"Saturation -100", [](TkfBitmap& b) { b.Saturation(-100); },
       {{Px(77, 116, 140), kWhite, Px(177, 127, 77), Px(23, 19, 15)}}},
      {"Grayscale", [](TkfBitmap& b) { b.Grayscale(); },
       {{Px(112, 112, 112), kWhite, Px(127, 127, 127), Px(19, 19, 19)}}},
      {"Colorize 256", [](TkfBitmap& b) { b.Colorize(256, 256, 256); }, input},
      {"Colorize", [](TkfBitmap& b) { b.Colorize(100, 300, -50); },
       {{Px(122, 122, 0), Px(177, 255, 127), Px(0, 150, 127), Px(0, 42, 0)}}},
      {"Colorize keeps the transparent colour",
       [](TkfBitmap& b) {
         // White would otherwise become (177, 255, 127), as in the case before; here it has to
         // come through untouched.
         b.SetTransparentColor(clWhite);
         b.Colorize(100, 300, -50);
       },
       {{Px(122, 122, 0), kWhite, Px(0, 150, 127), Px(0, 42, 0)}}},
      {"Mask", [](TkfBitmap& b) { b.Mask(Px(0, 128, 255)); }, {{kWhite, kWhite, kBlack, kWhite}}},
      {"ChangeColor", [](TkfBitmap& b) { b.ChangeColor(kWhite, kRed); }, {{input[0][0], kRed, input[0][2], input[0][3]}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TkfBitmap b;
    Load(b, input);
    c.effect(b);
    EXPECT_EQ(Read(b), c.expected);
  }
  // With each pixel matching, the mask must be black throughout, on the second row as well as the
  // first.
  TkfBitmap b;
  Load(b, {{kBlue, kBlue}, {kBlue, kBlue}});
  b.Mask(kBlue);
  EXPECT_EQ(Read(b), (Picture{{kBlack, kBlack}, {kBlack, kBlack}}));
}

TEST(kfBitmapEffects, AlphaBlendMovesTowardTheSource) {
  const Picture target{{Px(200, 100, 40), kWhite, Px(0, 128, 255), Px(10, 20, 30)}};
  const Picture source{{kBlack, Px(10, 200, 100), Px(255, 0, 128), Px(30, 20, 10)}};
  struct Case {
    // Alpha runs from 0 to 256, and the target moves alpha/256 of the way to the source. At 64,
    // red goes from 200 toward 0 by a quarter and ends at 150; at 256 the result is the source
    // itself.
    int alpha;
    Picture expected;
  } cases[] = {
      {0, target},
      {64, {{Px(150, 75, 30), Px(193, 241, 216), Px(63, 96, 223), Px(15, 20, 25)}}},
      {128, {{Px(100, 50, 20), Px(132, 227, 177), Px(127, 64, 191), Px(20, 20, 20)}}},
      {256, source},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    TkfBitmap b, s;
    Load(b, target);
    Load(s, source);
    b.AlphaBlend(&s, c.alpha, false);
    EXPECT_EQ(Read(b), c.expected);
  }

  // A transparent source leaves the target where it has its top-left colour.
  TkfBitmap b, s;
  Load(b, target);
  // Black stands at x = 0, the key position, and again at x = 2, so the test shows that the key is
  // matched by colour and not by place.
  Load(s, {{kBlack, Px(10, 200, 100), kBlack, Px(30, 20, 10)}});
  s.SetTransparent(true);
  b.AlphaBlend(&s, 256, false);
  EXPECT_EQ(Read(b), (Picture{{target[0][0], Px(10, 200, 100), target[0][2], Px(30, 20, 10)}}));

  // Another size: refused as it is, scaled with Stretch.
  TkfBitmap small;
  Load(small, {{kRed, kBlue}});
  Load(b, target);
  // Three things are checked for the refusal: that it throws, that the message is exact, and,
  // after the catch, that no target pixel was changed before the throw.
  try {
    b.AlphaBlend(&small, 128, false);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), u"In Alpha Blend, Blend Bitmap must be same dimensions as Current Bitmap");
  }
  EXPECT_EQ(Read(b), target);
  // The 2 by 1 picture stretches to red, red, blue, blue over the four target pixels. At full
  // alpha the two blue ones replace the target and the two red ones are skipped.
  small.SetTransparent(true);
  b.AlphaBlend(&small, 256, true);
  // The stretched copy keys on its own top-left colour (red): only blue lands.
  EXPECT_EQ(Read(b), (Picture{{target[0][0], target[0][1], kBlue, kBlue}}));
  // Blending with Stretch must leave the caller's source bitmap with its own transparency setting.
  EXPECT_TRUE(small.GetTransparent());
}

// A descendant's AlphaBlend is the one that runs, as for every other effect.
TEST(kfBitmapEffects, AlphaBlendIsReplaceableLikeTheOtherEffects) {
  struct Counting : TkfBitmap {
    int blends = 0;
    // The override keyword makes this fail to compile if the base method stops being virtual or
    // changes its parameters.
    void AlphaBlend(TkfBitmap*, int, bool) override { ++blends; }
  } counting;
  // The call goes through a base reference, so the counter rises only by virtual dispatch. The
  // null source does no harm because the override ignores its arguments.
  TkfBitmap& plain = counting;
  plain.AlphaBlend(nullptr, 0, false);
  EXPECT_EQ(counting.blends, 1);
}

TEST(kfBitmapEffects, FlipsAndInvertMatchImageMagick) {
  orv::test::ScratchDir dir;
  bool ok = false;
  // The fixed seed gives the same plasma picture on repeated runs. Both sides are odd, so a flip
  // has a middle row or column that must stay in place.
  orv::test::RunTool(std::string(orv::test::kConvert) + " -seed 7 -size 7x5 plasma:fractal -type TrueColor BMP3:'" +
                         dir / "src.bmp" + "'",
                     &ok);
  ASSERT_TRUE(ok);
  struct Case {
    // In ImageMagick, -flip reverses the order of the rows and -flop mirrors each row, so
    // Flip(false) is the vertical flip and Flip(true) the horizontal one.
    const char* option;
    std::function<void(TkfBitmap&)> effect;
  } cases[] = {
      {"-flip", [](TkfBitmap& b) { b.Flip(false); }},
      {"-flop", [](TkfBitmap& b) { b.Flip(true); }},
      {"-negate", [](TkfBitmap& b) { b.Invert(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    TkfBitmap b;
    // Reloading the source for each case makes both programs start from the same file.
    b.LoadFromFile(Utf8ToString(dir / "src.bmp"));
    ASSERT_EQ(b.GetWidth(), 7);
    c.effect(b);
    b.SaveToFile(Utf8ToString(dir / "ours.bmp"));
    orv::test::RunTool(std::string(orv::test::kConvert) + " '" + dir / "src.bmp" + "' " + c.option + " BMP3:'" +
                       dir / "theirs.bmp" + "'");
    // The AE metric counts differing pixels. compare prints it on standard error, hence the
    // redirection, and null: discards the difference picture.
    const std::string ae = orv::test::RunTool("/usr/bin/compare -metric AE '" + dir / "ours.bmp" + "' '" +
                                              dir / "theirs.bmp" + "' null: 2>&1");
    // A count that begins with 0 is zero. Empty output, as from a tool that did not run, gives an
    // empty string here and fails too.
    EXPECT_EQ(ae.substr(0, 1), "0") << ae;
  }
}

TEST(kfBitmapEffects, FlipsTwiceRestoreTheImage) {
  // Even and odd sides are both covered, along with a single pixel, where a flip has nothing to
  // swap.
  for (const auto& [w, h] : {std::pair{5, 4}, std::pair{4, 3}, std::pair{1, 1}}) {
    for (bool horizontal : {false, true}) {
      TkfBitmap b;
      Load(b, Ramp(w, h));
      b.Flip(horizontal);
      // Without this check a Flip that did nothing would pass; the 1 by 1 picture is left out
      // because it cannot change.
      if (w > 1 || h > 1) {
        EXPECT_NE(Read(b), Ramp(w, h));
      }
      b.Flip(horizontal);
      EXPECT_EQ(Read(b), Ramp(w, h));
    }
  }
}

// Only the red channel varies in these pictures.
Picture Reds(const std::vector<std::vector<int>>& rows) {
  Picture p;
  for (const auto& row : rows) {
    p.emplace_back();
    for (int v : row) p.back().push_back(Px(v, 0, 0));
  }
  return p;
}

TEST(kfBitmapEffects, NeighbourhoodFiltersReadWhatTheyHaveAlreadyWritten) {
  // In the Blur case a neighbour beyond the edge is replaced by the edge pixel. So x = 0 gives (0
  // + 0 + 100 + 100) / 4 = 50, and x = 2 uses the new 125 on its left: (125 + 125 + 200 + 200) / 4
  // = 162, fraction dropped.
  struct Case {
    const char* what;
    std::function<void(TkfBitmap&)> effect;
    // Emboss yields (pixel - neighbour) / 2 + 127 for each channel. The first pixel gives (10 -
    // 50) / 2 + 127 = 107 and the last (90 - 80) / 2 + 127 = 132; green and blue are zero
    // throughout and become 127.
    Picture input, expected;
  } cases[] = {
      // x=1 averages the new value at x=0: (200 + 200 + 50 + 50) / 4.
      {"Blur", [](TkfBitmap& b) { b.Blur(1); }, Reds({{0, 100, 200}}), Reds({{50, 125, 162}})},
      {"Sharpen", [](TkfBitmap& b) { b.Sharpen(1); }, Reds({{100, 100, 100}, {100, 200, 100}, {100, 100, 100}}),
       Reds({{87, 90, 90}, {92, 255, 84}, {82, 88, 87}})},
      {"Sharpen of an even picture", [](TkfBitmap& b) { b.Sharpen(2); }, Reds({{70, 70}, {70, 70}}),
       Reds({{70, 70}, {70, 70}})},
      // Lower right neighbours; the last two rows use the last row's second pixel.
      {"Emboss", [](TkfBitmap& b) { b.Emboss(); }, Reds({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}),
       Picture{{Px(107, 127, 127), Px(107, 127, 127), Px(112, 127, 127)},
               {Px(107, 127, 127), Px(112, 127, 127), Px(117, 127, 127)},
               {Px(122, 127, 127), Px(127, 127, 127), Px(132, 127, 127)}}},
      {"Emboss of one column", [](TkfBitmap& b) { b.Emboss(); }, Reds({{10}, {20}}), Reds({{10}, {20}})},
      {"GaussianBlur 0", [](TkfBitmap& b) { b.GaussianBlur(0); }, Reds({{0, 100, 200}}), Reds({{0, 100, 200}})},
      {"Sponge 1 moves nothing", [](TkfBitmap& b) { b.Sponge(1); }, Ramp(4, 3), Ramp(4, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TkfBitmap b;
    Load(b, c.input);
    c.effect(b);
    EXPECT_EQ(Read(b), c.expected);
  }

  TkfBitmap gauss, steps;
  Load(gauss, Ramp(9, 7));
  Load(steps, Ramp(9, 7));
  // GaussianBlur(n) is expected to equal Blur run with n, n - 1 and so on down to 1, each pass
  // working on the result of the one before.
  gauss.GaussianBlur(3);
  for (int a : {3, 2, 1}) steps.Blur(a);
  EXPECT_EQ(Read(gauss), Read(steps));
  // Rules out that the two agree merely because neither changed the picture.
  EXPECT_NE(Read(gauss), Ramp(9, 7));

  // The scatter repeats for the same picture and amount.
  TkfBitmap first, second;
  Load(first, Ramp(12, 9));
  Load(second, Ramp(12, 9));
  first.Sponge(3);
  second.Sponge(3);
  // Shows that an amount of 3 does move pixels, so the equality below is not that of two untouched
  // pictures.
  EXPECT_NE(Read(first), Ramp(12, 9));
  EXPECT_EQ(Read(first), Read(second));
}

TEST(kfBitmapEffects, WaveShiftsColumnsAndRowsAndWrapsWithinTheImage) {
  const Picture src = Ramp(3, 3);
  const TkfColor w = kWhite;
  // Takes x before y, while a Picture is indexed by row first.
  auto at = [&](int x, int y) { return src[y][x]; };
  struct Case {
    const char* what;
    // A divisor of 1e9 keeps the sine so close to zero that its shifts round to 0. Setting one
    // divisor that high switches off that direction and lets a case test the other alone.
    double xDiv, yDiv, ratio;
    bool wrap;
    Picture input, expected;
  } cases[] = {
      {"no ratio", 1, 1, 0, true, src, src},
      {"zero divisor", 0, 1, 5, false, src, src},
      // Column starts round(5 sin x): 0, 4, 5; wrapped mod 3 to 0, 1, 2.
      {"column starts past the end, wrapped", 1, 1e9, 5, true, src,
       {{at(0, 0), at(1, 1), at(2, 2)}, {at(0, 1), at(1, 2), at(2, 0)}, {at(0, 2), at(1, 0), at(2, 1)}}},
      {"column starts past the end", 1, 1e9, 5, false, src,
       {{at(0, 0), w, w}, {at(0, 1), w, w}, {at(0, 2), w, w}}},
      // Column starts -4 and -5 become 3 - 1 - (4 mod 3) = 1 and 3 - 1 - (5 mod 3) = 0.
      {"column starts before the start, wrapped", 1, 1e9, -5, true, src,
       {{at(0, 0), at(1, 1), at(2, 0)}, {at(0, 1), at(1, 2), at(2, 1)}, {at(0, 2), at(1, 0), at(2, 2)}}},
      // Row shifts round(sin y): 0, 1, 1.
      {"row shifts", 1e9, 1, 1, false, src,
       {{at(0, 0), at(1, 0), at(2, 0)}, {at(1, 1), at(2, 1), w}, {at(1, 2), at(2, 2), w}}},
      {"row shifts, wrapped", 1e9, 1, 1, true, src,
       {{at(0, 0), at(1, 0), at(2, 0)}, {at(1, 1), at(2, 1), at(0, 1)}, {at(1, 2), at(2, 2), at(0, 2)}}},
      // One row: every start wraps to row 0 (no division by zero).
      {"one row, wrapped", 1, 1e9, 5, true, Ramp(4, 1), Ramp(4, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TkfBitmap b;
    Load(b, c.input);
    b.Wave(c.xDiv, c.yDiv, c.ratio, c.wrap);
    EXPECT_EQ(Read(b), c.expected);
  }
}

// The wave as a walk down each output column, rule by rule, for pictures of
// many shapes and waves of many sizes.
Picture WaveByColumns(const Picture& src, double xDiv, double yDiv, double ratio, bool wrap) {
  const int h = static_cast<int>(src.size()), w = static_cast<int>(src[0].size());
  // Starting from white means that pixels skipped by an unwrapped wave keep the background colour.
  Picture out(static_cast<std::size_t>(h), std::vector<TkfColor>(static_cast<std::size_t>(w), kWhite));
  std::vector<int> s(static_cast<std::size_t>(h));
  // The sideways shift depends on the output row alone, so it is worked out once per row and
  // shared by all columns.
  for (int y = 0; y < h; ++y) s[y] = static_cast<int>(std::nearbyint(ratio * std::sin(y / yDiv)));
  for (int x = 0; x < w; ++x) {
    int row = static_cast<int>(std::nearbyint(ratio * std::sin(x / xDiv)));
    // This is not a plain modulo: with h = 3, a start of -3 gives 3 - 1 - 0 = 2, where a modulo
    // would give 0. The same form is used for v below, and the expected pictures above depend on
    // it.
    if (wrap && row < 0) row = h - 1 - ((-row) % h);
    if (wrap && row >= h) row %= h;
    for (int j = 0; j < h; ++j, ++row) {
      if (wrap && row == h) row = 0;
      // The source row only grows, so once past the end nothing more can land in this column. A
      // negative row is different: it is skipped further down, because later steps may bring it
      // into the picture.
      if (!wrap && row >= h) break;
      int v = x + s[j];
      if (wrap) {
        if (v < 0) v = w - 1 - ((-v) % w);
        if (v >= w) v %= w;
      } else if (row < 0 || v < 0 || v >= w) {
        continue;
      }
      out[j][x] = src[row][v];
    }
  }
  return out;
}

TEST(kfBitmapEffects, WaveOfAnyShapeMatchesTheColumnWalk) {
  // The ratios reach 60 while the longest side is 40, so starts and shifts can pass the picture by
  // more than its full size in either direction, and the single row and column sizes meet them
  // too.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{2, 5}, std::pair{17, 11}, std::pair{40, 3}, std::pair{9, 30}})
    for (double ratio : {1.0, -3.0, 7.0, 25.0, -60.0})
      for (const auto& [xDiv, yDiv] : {std::pair{1.0, 2.0}, std::pair{3.5, -1.5}, std::pair{0.3, 7.0}})
        for (bool wrap : {false, true}) {
          SCOPED_TRACE(::testing::Message() << w << "x" << h << " ratio " << ratio << " div " << xDiv << "/" << yDiv
                                            << (wrap ? " wrap" : ""));
          TkfBitmap b;
          Load(b, Ramp(w, h));
          b.Wave(xDiv, yDiv, ratio, wrap);
          ASSERT_EQ(Read(b), WaveByColumns(Ramp(w, h), xDiv, yDiv, ratio, wrap));
        }
}

TEST(kfBitmapEffects, RotateTurnsAboutTheCentre) {
  // An angle of 0 must return the picture unchanged whatever the centre. A negative coordinate
  // stands for the middle.
  for (const TPoint& centre : {TPoint{-1, -1}, TPoint{0, 0}, TPoint{2, 1}}) {
    TkfBitmap b;
    Load(b, Ramp(5, 4));
    b.Rotate(centre, 0);
    EXPECT_EQ(Read(b), Ramp(5, 4));
  }
  const Picture src = Ramp(4, 2);
  TkfBitmap b;
  Load(b, src);
  // For 4 by 2 the middle is (2, 1), and target (0, 0) takes source (3, 1), the opposite corner.
  b.Rotate(TPoint{-1, -1}, 180);
  EXPECT_EQ(Read(b), (Picture{{src[1][3], src[1][2], src[1][1], src[1][0]}, {src[0][3], src[0][2], src[0][1], src[0][0]}}));

  // A picture of more than 8 MB turns in a second image of mapped memory,
  // walked in tiles; half turns about the middle of an even picture are exact.
  TkfBitmap large;
  Load(large, Ramp(1800, 1702));
  large.Rotate(TPoint{-1, -1}, 180);
  EXPECT_EQ(large.GetPixels()[0][0], Ramp(1800, 1702)[1701][1799]);
  // In a half turn, column 64 of the last row comes from column 1799 - 64 = 1735 of the first row.
  EXPECT_EQ(large.GetPixels()[1701][64], Ramp(1800, 1702)[0][1735]);
  large.Rotate(TPoint{-1, -1}, 180);
  EXPECT_EQ(Read(large), Ramp(1800, 1702));

  // Any angle, pixel by pixel as the rule turns pixel centres, on pictures
  // whose sides are no multiple of the tiles, small and past the caches.
  struct Case {
    int w, h;
    // Each coordinate is taken on its own: TPoint{2000, -1} puts the centre right of a picture
    // 1799 wide but at its middle height, 851.
    TPoint centre;
    double angle;
  };
  for (const Case& c : {Case{131, 67, TPoint{10, 5}, -75}, Case{1800, 1702, TPoint{-1, -1}, 30},
                        Case{1799, 1703, TPoint{2000, -1}, 212.5}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " by " << c.angle);
    const Picture from = Ramp(c.w, c.h);
    TkfBitmap turned;
    Load(turned, from);
    turned.Rotate(c.centre, c.angle);
    const std::int64_t cx = c.centre.x < 0 ? c.w / 2 : c.centre.x, cy = c.centre.y < 0 ? c.h / 2 : c.centre.y;
    // The sign is reversed because the loop goes from each target pixel back to its source.
    const double theta = -c.angle * std::numbers::pi / 180.0;
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        // Pixel centres lie at half steps, so offsets are doubled to stay whole: the pixel at the
        // centre has u = 1 and the one to its left u = -1.
        const double u = 2.0 * static_cast<double>(x - cx) + 1, v = 2.0 * static_cast<double>(y - cy) + 1;
        // Rounds in doubled units, then converts back. The integer division cuts toward zero, so a
        // rounded 0 gives (0 - 1) / 2 = 0 and not -1; a shift or a floor would pick another pixel
        // there.
        const std::int64_t sx = cx + (static_cast<std::int64_t>(std::nearbyint(u * std::cos(theta) - v * std::sin(theta))) - 1) / 2;
        const std::int64_t sy = cy + (static_cast<std::int64_t>(std::nearbyint(u * std::sin(theta) + v * std::cos(theta))) - 1) / 2;
        // Targets whose source lies outside the picture take the original top-left colour.
        const TkfColor want = sx >= 0 && sx < c.w && sy >= 0 && sy < c.h ? from[sy][sx] : from[0][0];
        // Counts every mismatch but reports only the first three, since a wrong rule could fail on
        // about three million pixels.
        if (!(turned.GetPixels()[y][x] == want) && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << ", " << y;
      }
    EXPECT_EQ(wrong, 0);
  }

  // A quarter turn about (1, 1): target (x, y) takes source (y, 1 - x); the
  // column that has no source keeps the top-left colour.
  const Picture sq = Ramp(3, 3);
  Load(b, sq);
  b.Rotate(TPoint{1, 1}, 90);
  // Target (0, 0) takes source (0, 1), which is sq[1][0]. For x = 2 the source row would be 1 - 2
  // = -1, so the whole right column is sq[0][0].
  EXPECT_EQ(Read(b), (Picture{{sq[1][0], sq[0][0], sq[0][0]}, {sq[1][1], sq[0][1], sq[0][0]}, {sq[1][2], sq[0][2], sq[0][0]}}));
}

}  // namespace
