// Colour arithmetic, frame lines, bevels, borders, arrows and button frames.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "klx/core/KLXGraph.h"
#include "klx/core/KLXThemes.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

namespace {

// Packs the three values as the KLX routines take them: hue in the low byte, lightness in the
// second, saturation in the third. Each must stay within 0..255 or it carries into its neighbour;
// the tests use a scale that ends at 252.
Integer HLS(int h, int l, int s) { return h + l * 256 + s * 65536; }
// GetPixel reports a plain RGB value, so a system colour such as clBtnFace has to be resolved
// before it can be compared with a pixel.
TColor Sys(TColor c) { return ColorToRGB(c); }
// The colour with another lightness, hue and saturation kept.
TColor Shade(TColor c, int lightness) { return KLXHLSToRGB((KLXRGBToHLS(c) & 0xFF00FF) | (lightness << 8)); }

// The caller owns the bitmap, and a TCanvas or HDC taken from it is good only as long as the
// bitmap lives. The background must differ from the colours a test looks for, which is why some
// tests ask for clFuchsia.
std::unique_ptr<TBitmap> Canvas(int w, int h, TColor color = clWhite) {
  auto bmp = std::make_unique<TBitmap>(w, h);
  bmp->GetCanvas()->GetBrush()->SetColor(color);
  bmp->GetCanvas()->FillRect(TRect{0, 0, w, h});
  return bmp;
}

// The pixels of a row, as "x" where the colour is found and "." elsewhere.
std::string Row(TBitmap& bmp, int y, int x0, int x1, TColor color) {
  // x1 is exclusive, so the string has x1 - x0 characters. The match is exact: a system colour has
  // to go through Sys first, or no pixel is found.
  std::string s;
  for (int x = x0; x < x1; ++x) s += bmp.GetCanvas()->GetPixel(x, y) == color ? 'x' : '.';
  return s;
}

// Checks both directions of the conversion on the 0..252 scale. A third of the hue circle is 84,
// which puts red at 0, lime at 84 and blue at 168.
TEST(KLXColors, HueLightnessSaturation) {
  struct Case {
    TColor rgb;
    Integer hls;
  };
  // White, black and grey have no hue of their own; they are expected to report 168 with
  // saturation 0.
  const Case cases[] = {
      {clWhite, HLS(168, 252, 0)}, {clBlack, HLS(168, 0, 0)}, {clRed, HLS(0, 126, 252)},
      {clLime, HLS(84, 126, 252)}, {clBlue, HLS(168, 126, 252)}, {clGray, HLS(168, 127, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KLXRGBToHLS(c.rgb), c.hls) << std::hex << c.rgb;
    // The way back is checked for the other five colours; for clGray the test pins just the HLS
    // value.
    if (c.rgb != clGray) {
      EXPECT_EQ(KLXHLSToRGB(c.hls), c.rgb) << std::hex << c.rgb;
    }
  }
  // A grey stays grey whatever its hue says.
  EXPECT_EQ(KLXHLSToRGB(HLS(0, 126, 0)), 0x7F7F7F);
  // Full lightness gives white even with a hue of 200, since saturation 0 makes the hue
  // irrelevant.
  EXPECT_EQ(KLXHLSToRGB(HLS(200, 252, 0)), clWhite);
  // One sixth of the circle is 42, and over that stretch the channel climbs from the first value
  // to the second. 21 is halfway, so 0 + 252 * 21 / 42 = 126.
  EXPECT_EQ(KLXHueToRGB(0, 252, 21), 126);
  // 100 lies between 42 and 126, the flat part of the curve, where the channel has the second
  // value in full.
  EXPECT_EQ(KLXHueToRGB(0, 252, 252 + 100), 252);  // wrapped to 100
}

TEST(KLXColors, LightenDarkenOffsetBlend) {
  // Half of 255 is 127.5, cut to 127 = 0x7F. Lightening black by the same 50 percent ends one
  // higher, at 128 = 0x80.
  EXPECT_EQ(KLXDarkenColor(clWhite, 50), 0x7F7F7F);
  EXPECT_EQ(KLXDarkenColor(clBlack, 50), clBlack);
  EXPECT_EQ(KLXLightenColor(clBlack, 50), 0x808080);
  EXPECT_EQ(KLXLightenColor(clWhite, 30), clWhite);
  // Colours are stored as blue, green, red from the high byte down. Red 32 + 10 = 42 = 0x2A, green
  // 240 + 30 is held at 255, and blue 16 - 40 is held at 0.
  EXPECT_EQ(KLXOffsetColor(0x10F020, 10, 30, -40), 0x00FF2A);
  EXPECT_EQ(KLXBlendColorStep(clBlack, clWhite, 0, 10), clBlack);
  EXPECT_EQ(KLXBlendColorStep(clBlack, clWhite, 10, 10), clWhite);
  // One step of three from 255 towards 0 leaves 255 - 85 = 170 = 0xAA in each channel.
  EXPECT_EQ(KLXBlendColorStep(clWhite, clBlack, 1, 3), 0xAAAAAA);
  // With zero steps there is nothing to divide by, and the first colour is expected back.
  EXPECT_EQ(KLXBlendColorStep(clRed, clBlue, 5, 0), clRed);
}

// Percentages above 100 and steps outside 0..Steps keep every channel in
// 0..255 instead of carrying into the next channel.
TEST(KLXColors, ChannelsStayInTheirByte) {
  // The results are computed while the table is filled. For step -1 of 10, red is 48 - 16 = 32 =
  // 0x20, green 32 - 19.2 = 12.8 is cut to 12 = 0x0C, and blue 16 - 22.4 stops at 0. For step 12
  // of 10, red is 48 + 192 = 240 = 0xF0, while green and blue pass 255 and stop there.
  struct Case {
    const char* what;
    TColor result, expected;
  } cases[] = {
      {"lighten black by 200", KLXLightenColor(clBlack, 200), clWhite},
      {"lighten a colour by 255", KLXLightenColor(0x102030, 255), clWhite},
      {"lighten by 100", KLXLightenColor(0x102030, 100), clWhite},
      {"darken by 200", KLXDarkenColor(0x102030, 200), clBlack},
      {"step before the first", KLXBlendColorStep(0x102030, 0xF0E0D0, -1, 10), 0x000C20},
      {"far before the first", KLXBlendColorStep(0x102030, 0xF0E0D0, -10, 1), clBlack},
      {"step past the last", KLXBlendColorStep(0x102030, 0xF0E0D0, 12, 10), 0xFFFFF0},
      {"negative step count", KLXBlendColorStep(0xF0E0D0, 0x102030, 5, -1), 0xFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(KLXFrames, FillsAndFrameLines) {
  auto bmp = Canvas(10, 10);
  HDC dc = bmp->GetCanvas()->GetHandle();
  // Negative sizes extend left and up from the start point: x 5 with width -2 covers columns 3 and
  // 4, y 5 with height -3 covers rows 2 to 4. The start pixel itself stays unpainted.
  KLXFillSolidRect(dc, 5, 5, -2, -3, clRed);
  EXPECT_EQ(bmp->GetCanvas()->GetPixel(3, 2), clRed);
  EXPECT_EQ(bmp->GetCanvas()->GetPixel(4, 4), clRed);
  EXPECT_EQ(bmp->GetCanvas()->GetPixel(5, 5), clWhite);

  auto frame = Canvas(6, 4);
  dc = frame->GetCanvas()->GetHandle();
  KLXDrawFrameLines(dc, 0, 0, 6, 4, clRed, clBlue, KLXSideAll);
  EXPECT_EQ(Row(*frame, 0, 0, 6, clRed), "xxxxx.");
  EXPECT_EQ(Row(*frame, 0, 0, 6, clBlue), ".....x");
  EXPECT_EQ(Row(*frame, 3, 0, 6, clBlue), "xxxxxx");
  EXPECT_EQ(Row(*frame, 2, 0, 6, clRed), "x.....");
  auto top = Canvas(6, 4);
  // With the top side alone no right line claims the corner, so the red line runs the full width
  // of 6.
  KLXDrawFrameLines(top->GetCanvas()->GetHandle(), 0, 0, 6, 4, clRed, clBlue, KLXSideTop);
  EXPECT_EQ(Row(*top, 0, 0, 6, clRed), "xxxxxx");
  EXPECT_EQ(Row(*top, 3, 0, 6, clBlue), "......");
}

TEST(KLXFrames, ColorFrame3D) {
  struct Case {
    TColor base;
    bool raised, sunken;
    TColor outerTL, outerBR, innerTL, innerBR;
  };
  // Button face and black bases take their edges from the system colours, while another base gets
  // shades of itself. For lightness 111 these are 148, which is 4/3 of it, 56, about half, and 74,
  // which is 2/3.
  const Case cases[] = {
      {clBtnFace, true, false, Sys(clBtnHighlight), Sys(cl3DDkShadow), Sys(clBtnFace), Sys(clBtnShadow)},
      {clBtnFace, false, true, Sys(clBtnShadow), Sys(clBtnHighlight), Sys(cl3DDkShadow), Sys(clBtnFace)},
      {clBlack, true, false, Sys(clBtnHighlight), Sys(cl3DDkShadow), clBlack, Sys(clBtnShadow)},
      // A colour of lightness 111: shades of 148, 56 and 74 with its hue and saturation.
      {0x1010D0, true, false, Shade(0x1010D0, 148), Shade(0x1010D0, 56), 0x1010D0, Shade(0x1010D0, 74)},
  };
  for (const Case& c : cases) {
    auto bmp = Canvas(8, 8);
    KLXDrawColorFrame3D(bmp->GetCanvas()->GetHandle(), TRect{0, 0, 8, 8}, c.raised, c.sunken, c.base, false,
                        KLXSideAll);
    TCanvas* cv = bmp->GetCanvas();
    // Row 3 is clear of the corners, so x 0 and 1 show the outer and inner left lines, x 7 and 6
    // the right ones. Pixel (3, 3) shows that the inside is not filled.
    EXPECT_EQ(cv->GetPixel(0, 3), c.outerTL) << std::hex << c.base;
    EXPECT_EQ(cv->GetPixel(7, 3), c.outerBR) << std::hex << c.base;
    EXPECT_EQ(cv->GetPixel(1, 3), c.innerTL) << std::hex << c.base;
    EXPECT_EQ(cv->GetPixel(6, 3), c.innerBR) << std::hex << c.base;
    EXPECT_EQ(cv->GetPixel(3, 3), clWhite);
  }
}

TEST(KLXFrames, Bevels) {
  struct Case {
    TKLXBevelStyle style;
    int width;
    bool result;
    TRect after;
    TPoint light, shadow;  // a pixel of each colour (or -1)
  };
  // Right and bottom are exclusive, so the outermost pixels of the bevel are 2 and 17.
  const TRect r{2, 2, 18, 18};
  // Raised and lowered bevels shrink the rectangle by the width, the two frame styles by the width
  // plus one: bvFrameLowered of width 2 goes from 2 to 5. bvFlat returns false and leaves the
  // rectangle alone although it does draw, so false does not mean that nothing was painted.
  const Case cases[] = {
      {TKLXBevelStyle::bvRaised, 0, false, r, {-1, -1}, {-1, -1}},
      {TKLXBevelStyle::bvNone, 2, false, r, {-1, -1}, {-1, -1}},
      {TKLXBevelStyle::bvShadow, 2, false, r, {-1, -1}, {-1, -1}},
      {TKLXBevelStyle::bvSpace, 2, false, r, {-1, -1}, {-1, -1}},
      {TKLXBevelStyle::bvFlat, 2, false, r, {-1, -1}, {2, 2}},
      {TKLXBevelStyle::bvRaised, 1, true, {3, 3, 17, 17}, {2, 2}, {17, 17}},
      {TKLXBevelStyle::bvLowered, 1, true, {3, 3, 17, 17}, {17, 17}, {2, 2}},
      {TKLXBevelStyle::bvRaised, 3, true, {5, 5, 15, 15}, {3, 3}, {16, 16}},
      {TKLXBevelStyle::bvFrameRaised, 1, true, {4, 4, 16, 16}, {2, 2}, {17, 17}},
      {TKLXBevelStyle::bvFrameLowered, 2, true, {5, 5, 15, 15}, {17, 17}, {2, 2}},
  };
  for (const Case& c : cases) {
    auto bmp = Canvas(20, 20);
    // The call changes the rectangle it is given, so each case works on a fresh copy.
    TRect rect = r;
    EXPECT_EQ(KLXDrawBevel(bmp->GetCanvas(), rect, c.style, clLime, clBlue, c.width), c.result) << int(c.style);
    EXPECT_EQ(rect, c.after) << int(c.style) << " width " << c.width;
    if (c.light.x >= 0) {
      EXPECT_EQ(bmp->GetCanvas()->GetPixel(c.light.x, c.light.y), clLime) << int(c.style);
    }
    if (c.shadow.x >= 0) {
      EXPECT_EQ(bmp->GetCanvas()->GetPixel(c.shadow.x, c.shadow.y), clBlue) << int(c.style);
    }
    EXPECT_EQ(bmp->GetCanvas()->GetPixel(10, 10), clWhite) << int(c.style);
  }
  // TKLXBevelStyle::bvNormal is black on both sides.
  auto bmp = Canvas(20, 20);
  TRect rect = r;
  KLXDrawBevel(bmp->GetCanvas(), rect, TKLXBevelStyle::bvNormal, clLime, clBlue, 1);
  EXPECT_EQ(bmp->GetCanvas()->GetPixel(2, 2), clBlack);
  EXPECT_EQ(bmp->GetCanvas()->GetPixel(17, 17), clBlack);
}

TEST(KLXFrames, ShadowBevel) {
  auto bmp = Canvas(20, 20);
  TRect rect{0, 0, 20, 20};
  // The shadow is 3 wide and the frame 2. Left and top move in by the frame alone, to 2; right and
  // bottom by both, 20 - 3 - 2 = 15. The shadow starts below the top edge and right of the left
  // one, which leaves two corners in the third colour.
  EXPECT_TRUE(KLXDrawShadowBevel(bmp->GetCanvas(), rect, clRed, clGray, clLime, 3, 2, false));
  EXPECT_EQ(rect, (TRect{2, 2, 15, 15}));
  TCanvas* c = bmp->GetCanvas();
  EXPECT_EQ(c->GetPixel(18, 10), clGray);  // shadow on the right
  EXPECT_EQ(c->GetPixel(10, 18), clGray);  // and below
  EXPECT_EQ(c->GetPixel(18, 1), clLime);   // corners
  EXPECT_EQ(c->GetPixel(1, 18), clLime);
  EXPECT_EQ(c->GetPixel(0, 0), clRed);     // two frames
  EXPECT_EQ(c->GetPixel(1, 1), clRed);
  EXPECT_EQ(c->GetPixel(2, 2), clWhite);
}

TEST(KLXFrames, BorderStyles) {
  struct Case {
    TKLXBorderStyle style;
    int width;
    TRect after;
  };
  const TRect r{0, 0, 20, 20};
  // The width that KLXBorderStyleWidth reports is not the inset on every side. lsSingle has width
  // 1 but leaves right and bottom alone, and the two spb styles take 1 on one pair of sides and 2
  // on the other. A caller needs the returned rectangle to place its content.
  const Case cases[] = {
      {lsNone, 0, {0, 0, 20, 20}},         {lsSingle, 1, {1, 1, 20, 20}},
      {lsLowered, 2, {2, 2, 18, 18}},      {lsRaised, 2, {2, 2, 18, 18}},
      {lsRaisedspb, 2, {1, 1, 18, 18}},    {lsLoweredspb, 2, {2, 2, 19, 19}},
      {lsRaisedExt, 2, {2, 2, 18, 18}},    {lsLoweredExt, 2, {2, 2, 18, 18}},
      {lsFrameInset, 2, {2, 2, 18, 18}},   {lsFrameOffset, 2, {2, 2, 18, 18}},
      {lsWindowBorder, 2, {2, 2, 18, 18}}, {lsSingleRaised, 1, {1, 1, 19, 19}},
      {lsSingleLowered, 1, {1, 1, 19, 19}}, {lsDoubleRaised, 2, {2, 2, 18, 18}},
      {lsDoubleLowered, 2, {2, 2, 18, 18}},
  };
  for (const Case& c : cases) {
    auto bmp = Canvas(20, 20, clFuchsia);
    TRect rect = r;
    // The result is true even for lsNone, which leaves the rectangle as it was.
    EXPECT_TRUE(KLXDrawBorderStyle(bmp->GetCanvas(), rect, c.style, 0));
    EXPECT_EQ(rect, c.after) << c.style;
    EXPECT_EQ(KLXBorderStyleWidth(c.style), c.width) << c.style;
    EXPECT_EQ(bmp->GetCanvas()->GetPixel(10, 10), clFuchsia) << c.style;
    // Every border but the window border starts at the left edge.
    if (c.style != lsNone && c.style != lsWindowBorder) {
      EXPECT_NE(bmp->GetCanvas()->GetPixel(0, 10), clFuchsia) << c.style;
    }
  }
  EXPECT_EQ(KLXCtlBorderWidth(true, bsSingle, false), 2);
  EXPECT_EQ(KLXCtlBorderWidth(true, bsSingle, true), 1);
  EXPECT_EQ(KLXCtlBorderWidth(false, bsSingle, false), 1);
  EXPECT_EQ(KLXCtlBorderWidth(true, bsNone, false), 0);
}

// Without a canvas the drawing routines return without drawing.
TEST(KLXFrames, NoCanvasDrawsNothing) {
  TRect r{0, 0, 20, 20};
  // The results differ without a canvas: the bevel says false, the other two say true. The
  // rectangle keeps its size in all three, so true is no sign that room was taken for a border.
  EXPECT_FALSE(KLXDrawBevel(nullptr, r, TKLXBevelStyle::bvRaised, clWhite, clGray, 2));
  EXPECT_TRUE(KLXDrawBorderStyle(nullptr, r, lsRaised, 0));
  EXPECT_TRUE(KLXDrawShadowBevel(nullptr, r, clBlack, clGray, clWhite, 3, 1, false));
  EXPECT_EQ(r, (TRect{0, 0, 20, 20}));
  KLXDrawArrow(nullptr, 0, 0, false, true, clBlack, 5);
  KLXDrawSmallArrow(nullptr, 0, r, false, clBlack);
}

TEST(KLXArrows, DropDownArrow) {
  auto bmp = Canvas(20, 20);
  // Size 3 is the number of rows, whose widths are 5, 3 and 1 pixels.
  KLXDrawArrow(bmp->GetCanvas(), 2, 2, true, true, clRed, 3);
  EXPECT_EQ(Row(*bmp, 2, 0, 10, clRed), "..xxxxx...");
  EXPECT_EQ(Row(*bmp, 3, 0, 10, clRed), "...xxx....");
  EXPECT_EQ(Row(*bmp, 4, 0, 10, clRed), "....x.....");
  EXPECT_EQ(Row(*bmp, 5, 0, 10, clRed), "..........");
  auto up = Canvas(20, 20);
  // At the same position the upward arrow lies one pixel further left: its tip is in column 3,
  // that of the downward arrow in column 4.
  KLXDrawArrow(up->GetCanvas(), 2, 2, true, false, clRed, 3);
  EXPECT_EQ(Row(*up, 2, 0, 10, clRed), "...x......");
  EXPECT_EQ(Row(*up, 4, 0, 10, clRed), ".xxxxx....");
  auto disabled = Canvas(20, 20, clFuchsia);
  // A disabled arrow is drawn twice, the light copy one pixel right and down. Row 5 is below the
  // grey arrow, so it shows the tip of the light copy alone, at 4 + 1 = 5.
  KLXDrawArrow(disabled->GetCanvas(), 2, 2, false, true, clRed, 3);
  EXPECT_EQ(Row(*disabled, 2, 0, 10, Sys(clGrayText)), "..xxxxx...");
  EXPECT_EQ(Row(*disabled, 5, 0, 10, Sys(clHighlightText)), ".....x....");
  for (int size : {1, 16}) {
    auto none = Canvas(40, 40);
    KLXDrawArrow(none->GetCanvas(), 2, 2, true, true, clRed, size);
    EXPECT_EQ(Row(*none, 2, 0, 40, clRed), std::string(40, '.'));
  }
}

TEST(KLXArrows, SmallArrows) {
  struct Case {
    int direction;
    TRect rect;
    std::vector<std::string> rows;  // rows of the rectangle, "x" = arrow colour
  };
  // The directions are 0 left, 1 up, 2 right and 3 down. An arrow 4 deep needs a base of 7 pixels.
  const Case cases[] = {
      {3, {0, 0, 7, 4}, {"xxxxxxx", ".xxxxx.", "..xxx..", "...x..."}},
      {1, {0, 0, 7, 4}, {"...x...", "..xxx..", ".xxxxx.", "xxxxxxx"}},
      {0, {0, 0, 4, 7}, {"...x", "..xx", ".xxx", "xxxx", ".xxx", "..xx", "...x"}},
      {2, {0, 0, 4, 7}, {"x...", "xx..", "xxx.", "xxxx", "xxx.", "xx..", "x..."}},
      {3, {0, 0, 5, 4}, {".....", ".....", ".....", "....."}},  // too narrow
  };
  for (const Case& c : cases) {
    auto bmp = Canvas(10, 10);
    KLXDrawSmallArrow(bmp->GetCanvas(), c.direction, c.rect, true, clRed);
    for (std::size_t y = 0; y < c.rows.size(); ++y)
      EXPECT_EQ(Row(*bmp, static_cast<int>(y), 0, c.rect.right, clRed), c.rows[y]) << c.direction << " row " << y;
  }
  auto disabled = Canvas(10, 10, clFuchsia);
  KLXDrawSmallArrow(disabled->GetCanvas(), 3, TRect{0, 0, 7, 4}, false, clRed);
  EXPECT_EQ(Row(*disabled, 0, 0, 8, Sys(clBtnShadow)), "xxxxxxx.");
  // The light copy is moved by one pixel here too, so its tip lands in row 4, just outside the
  // rectangle of height 4. A caller has to allow for that extra pixel.
  EXPECT_EQ(Row(*disabled, 4, 0, 8, Sys(clBtnHighlight)), "....x...");
}

TEST(KLXButtonFrames, StyleQueries) {
  EXPECT_TRUE(KLXIsHotButtonStyle(ubsOfficeTransp));
  EXPECT_FALSE(KLXIsHotButtonStyle(ubsWin40));
  EXPECT_TRUE(KLXIsFlatButtonStyle(ubsExplorerColored));
  EXPECT_FALSE(KLXIsFlatButtonStyle(ubsIntegrated));
  // This border is not the whole inset: the next test expects the content of a raised ubsWin31
  // button 4 pixels in.
  EXPECT_EQ(KLXButtonStyleBorder(ubsWin31, TKLXButtonState::bsUp), 3);
  EXPECT_EQ(KLXButtonStyleBorder(ubsIntegrated, TKLXButtonState::bsUp), 2);
  EXPECT_EQ(KLXButtonStyleBorder(ubsCombo, TKLXButtonState::bsUp), 1);
}

TEST(KLXButtonFrames, ClassicFramesLeaveTheContentRectangle) {
  struct Case {
    TKLXUserButtonStyle style;
    TKLXButtonState state;
    WORD flags;
    TRect content;
  };
  const TRect r{0, 0, 30, 20};
  // A pressed or set button keeps its content size and moves it by one pixel: {3, 3, 27, 17}
  // becomes {4, 4, 28, 18}, both 24 x 14. The default and focus flags instead take one more pixel
  // from each side.
  const Case cases[] = {
      {ubsWin40, TKLXButtonState::bsUp, 0, {3, 3, 27, 17}},
      {ubsWin40, TKLXButtonState::bsDown, 0, {4, 4, 28, 18}},
      {ubsWin40, TKLXButtonState::bsUp, KLXBtnDefault, {4, 4, 26, 16}},
      {ubsWin31, TKLXButtonState::bsUp, 0, {4, 4, 26, 16}},
      {ubsFlat, TKLXButtonState::bsUp, 0, {3, 3, 27, 17}},
      {ubsWin40Ext, TKLXButtonState::bsOptionSet, 0, {4, 4, 28, 18}},
      {ubsWin40, TKLXButtonState::bsUp, KLXBtnFocused, {4, 4, 26, 16}},
  };
  for (const Case& c : cases) {
    auto bmp = Canvas(30, 20);
    TRect rect = r;
    EXPECT_TRUE(KLXDrawButtonFrame(bmp->GetCanvas(), false, ttmPlatform, clBtnFace, c.flags | KLXBtnThemed, c.state,
                                   c.style, rect));
    EXPECT_EQ(rect, c.content) << c.style;
  }
  // A raised classic frame: light at the top-left, dark at the bottom-right, face inside.
  auto bmp = Canvas(30, 20);
  TRect rect = r;
  KLXDrawStdButtonFrame(bmp->GetCanvas(), false, rect, clBtnFace, 0, TKLXButtonState::bsUp, ubsWin40);
  EXPECT_EQ(bmp->GetCanvas()->GetPixel(29, 19), Sys(cl3DDkShadow));
  EXPECT_EQ(bmp->GetCanvas()->GetPixel(15, 10), Sys(clBtnFace));
  // Option set: the face is the application's pattern of the colour.
  auto set = Canvas(30, 20);
  rect = r;
  KLXDrawStdButtonFrame(set->GetCanvas(), false, rect, clRed, 0, TKLXButtonState::bsOptionSet, ubsWin40);
  // Two neighbouring pixels of the face differ, which a solid fill could not give.
  EXPECT_NE(set->GetCanvas()->GetPixel(10, 10), set->GetCanvas()->GetPixel(11, 10));
}

TEST(KLXButtonFrames, OfficeLook) {
  struct Case {
    TKLXUserButtonStyle style;
    TKLXButtonState state;
    bool hot;
    TColor fill;   // at the centre
    TColor frame;  // at the corner
    TRect content;
  };
  // A button that is up and not hot has no frame: ubsOfficeTransp leaves the canvas white,
  // ubsOffice fills with the given colour. Being hot, pressed or set brings the frame colour, and
  // pressed or set also moves the content by one pixel.
  const Case cases[] = {
      {ubsOfficeTransp, TKLXButtonState::bsUp, false, clWhite, clWhite, {3, 3, 27, 17}},
      {ubsOffice, TKLXButtonState::bsUp, false, clYellow, clYellow, {3, 3, 27, 17}},
      {ubsOffice, TKLXButtonState::bsUp, true, 0xEFD3C6, 0xC66931, {3, 3, 27, 17}},
      {ubsOffice, TKLXButtonState::bsOptionSet, true, 0xE0A88D, 0xC66931, {4, 4, 28, 18}},
      {ubsOfficeTransp, TKLXButtonState::bsDown, false, 0xF7DFD6, 0xC66931, {4, 4, 28, 18}},
  };
  for (const Case& c : cases) {
    auto bmp = Canvas(30, 20);
    TRect rect{0, 0, 30, 20};
    // The Office look returns false here, where the classic and themed frames return true, yet it
    // has painted and set the content rectangle.
    EXPECT_FALSE(KLXDrawButtonFrame(bmp->GetCanvas(), c.hot, ttmNone, clYellow, 0, c.state, c.style, rect));
    EXPECT_EQ(rect, c.content) << c.style;
    EXPECT_EQ(bmp->GetCanvas()->GetPixel(15, 10), c.fill) << c.style << " " << int(c.state);
    EXPECT_EQ(bmp->GetCanvas()->GetPixel(0, 0), c.frame) << c.style << " " << int(c.state);
  }
}

// A renderer that records the details it was asked to draw.
class TFrameRenderer : public TKLXThemeRenderer {
 public:
  bool GetEnabled() override { return Enabled; }
  void SetEnabled(bool Value) override { Enabled = Value; }
  String GetThemeRendererName() const override { return u"Frames"; }
  // Reports success without loading anything.
  bool ActivateDefaultTheme(const String&, bool) override { return true; }
  // The three overloads paint nothing. Each turns its own enumeration into TThemedElementDetails,
  // so that buttons, combo boxes and tool bars can be compared in one list.
  void DrawElement(HDC, TThemedButton d, const TRect& R, const TRect*) override { Seen(GetElementDetails(d), R); }
  void DrawElement(HDC, TThemedComboBox d, const TRect& R, const TRect*) override { Seen(GetElementDetails(d), R); }
  void DrawElement(HDC, TThemedToolBar d, const TRect& R, const TRect*) override { Seen(GetElementDetails(d), R); }
  void Seen(const TThemedElementDetails& d, const TRect& R) {
    // Both lists grow together, so the same index in each belongs to the same draw call.
    Details.push_back(d);
    Rects.push_back(R);
  }
  bool Enabled = true;
  std::vector<TThemedElementDetails> Details;
  std::vector<TRect> Rects;
};

TEST(KLXButtonFrames, ThemedFramesThroughARenderer) {
  static TFrameRenderer renderer;  // outlives the theme service's use of it
  // The static object keeps its state between runs in one process, and the end of this test leaves
  // it disabled.
  renderer.Enabled = true;
  GetThemeServices()->RegisterThemeRenderer(&renderer);
  // The renderer is selected by the name it returns from GetThemeRendererName, so the two strings
  // must match.
  GetThemeServices()->SelectThemeRenderer(u"Frames");
  struct Case {
    TKLXUserButtonStyle style;
    TKLXButtonState state;
    WORD flags;
    TThemedElementDetails details;
  };
  // Hot wins over default when both flags are set, and a disabled pressed button looks the same as
  // a disabled one. With the split flag the drop-down part is chosen by a further flag.
  const Case cases[] = {
      {ubsWin40, TKLXButtonState::bsUp, 0, GetElementDetails(tbPushButtonNormal)},
      {ubsWin40, TKLXButtonState::bsUp, KLXBtnDefault, GetElementDetails(tbPushButtonDefaulted)},
      {ubsWin40, TKLXButtonState::bsUp, KLXBtnHot | KLXBtnDefault, GetElementDetails(tbPushButtonHot)},
      {ubsWin40, TKLXButtonState::bsDisabledDown, 0, GetElementDetails(tbPushButtonDisabled)},
      {ubsCombo, TKLXButtonState::bsDown, 0, GetElementDetails(tcDropDownButtonPressed)},
      {ubsFlat, TKLXButtonState::bsOptionSet, 0, GetElementDetails(ttbButtonChecked)},
      {ubsFlat, TKLXButtonState::bsOptionSet, KLXBtnHot, GetElementDetails(ttbButtonCheckedHot)},
      {ubsFlat, TKLXButtonState::bsUp, KLXBtnSplit, GetElementDetails(ttbSplitButtonNormal)},
      {ubsFlat, TKLXButtonState::bsDropDownOpen, KLXBtnSplit | KLXBtnDropDownPart, GetElementDetails(ttbSplitButtonDropDownPressed)},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that the size check counts the draw calls of this case alone.
    renderer.Details.clear();
    renderer.Rects.clear();
    auto bmp = Canvas(30, 20);
    TRect rect{0, 0, 30, 20};
    // The hot argument stays false; the hot look comes from KLXBtnHot in the flags.
    EXPECT_TRUE(KLXDrawButtonFrame(bmp->GetCanvas(), false, ttmNative, clBtnFace, c.flags | KLXBtnThemed, c.state,
                                   c.style, rect));
    // Stops the test before the first element of an empty list is read.
    ASSERT_EQ(renderer.Details.size(), 1u);
    EXPECT_EQ(renderer.Details[0], c.details) << c.style << " " << int(c.state);
    const bool push = c.style == ubsWin40;
    // A push button is drawn one pixel beyond the rectangle on each side, so its content starts at
    // 2 rather than 3, which is still 3 pixels from the drawn edge. Unlike the classic frames, a
    // pressed or set themed button does not move its content.
    EXPECT_EQ(renderer.Rects[0], (push ? TRect{-1, -1, 31, 21} : TRect{0, 0, 30, 20}));
    EXPECT_EQ(rect, (push ? TRect{2, 2, 28, 18} : TRect{3, 3, 27, 17}));
  }
  // The renderer stays registered with the theme service, so it is switched off for whatever runs
  // next.
  renderer.Enabled = false;
}

}  // namespace
