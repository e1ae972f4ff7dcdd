// Named styles and colour tones.
#include "sky/visual/SkyStyle.h"
#include "sky/visual/SkyTextContrast.h"

#include <gtest/gtest.h>

#include "platform/classes/TypInfo.h"

namespace {

TEST(SkyStyle, NamedStylesInTheirOrder) {
  EXPECT_EQ(static_cast<int>(tsCustom), 8);
  EXPECT_EQ(GetEnumName(TypeInfoOf<TSKYStyle>(), 0), u"tsOffice2003Blue");
  EXPECT_EQ(GetEnumName(TypeInfoOf<TSKYStyle>(), 16), u"tsWindows8");
  EXPECT_EQ(GetEnumName(TypeInfoOf<TSKYStyle>(), 19), u"tsOffice2013Gray");
}

TEST(SkyStyle, EmptinessLooksAtTheBackgroundOnly) {
  TColorTones tones;
  InitEmptyColorTones(tones);
  EXPECT_TRUE(IsEmptyColorTones(tones));
  tones.Selected = {clRed, clRed, clWhite};
  EXPECT_TRUE(IsEmptyColorTones(tones));
  tones.Background.TextColor = clBlack;
  EXPECT_FALSE(IsEmptyColorTones(tones));
}

TEST(SkyStyle, DefaultTonesAreTheSystemColours) {
  TColorTones tones;
  InitDefaultColorTones(tones);
  EXPECT_FALSE(IsEmptyColorTones(tones));
  EXPECT_EQ(tones.Background, (TColorTone{clWindow, clHighlight, clWindowText}));
  EXPECT_EQ(tones.Foreground, (TColorTone{clSilver, clSilver, clBlack}));
  EXPECT_EQ(tones.Selected, (TColorTone{clHighlight, clHighlight, clHighlightText}));
  EXPECT_EQ(tones.Hover, (TColorTone{clGray, clGray, clWhite}));
  EXPECT_EQ(tones.Disabled, (TColorTone{clWindow, clSilver, clSilver}));
}

// Text too faint for its background is darkened (lightened on a dark one)
// just enough to be read; text that already reads keeps its colour.
TEST(SkyStyle, ReadableTextColourReachesTheTextContrast) {
  struct TCase {
    TColor text, background;
    bool kept;
  };
  const TCase cases[] = {
      {clGray, clWhite, false},             // 3.9:1
      {TColor(0x00C0FF), clWhite, false},   // orange
      {TColor(0x767676), clWhite, true},    // 4.54:1 already
      {clBlack, clWhite, true},
      {clGray, clBlack, false},             // 5.3:1 on black reads
      {TColor(0x404040), clBlack, false},   // too dark on black: lighter
      {clWhite, clWhite, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.text << " on " << c.background);
    const TColor readable = ReadableTextColor(c.text, c.background);
    EXPECT_GE(ColorContrast(readable, c.background), kReadableTextContrast);
    if (c.kept || ColorContrast(c.text, c.background) >= kReadableTextContrast) {
      EXPECT_EQ(readable, c.text);
      continue;
    }
    // Only as far as needed: not black or white unless the text was.
    EXPECT_LT(ColorContrast(readable, c.background), kReadableTextContrast + 0.3);
  }
  // The grey heading stays grey, a shade darker.
  const Integer grey = ColorToRGB(ReadableTextColor(clGray, clWhite));
  EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
  EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
  EXPECT_LT(grey & 0xFF, 0x80);
  EXPECT_GE(grey & 0xFF, 0x70);
}

TEST(SkyStyle, UserInterfaceFont) {
  EXPECT_EQ(DefaultUIFontNameFor(true), u"Segoe UI");
  EXPECT_EQ(DefaultUIFontNameFor(false), u"Tahoma");
  EXPECT_EQ(GetDefaultUIFontName(), u"Segoe UI");
}

}  // namespace
