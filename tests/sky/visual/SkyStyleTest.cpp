// Named styles and colour tones.
#include "sky/visual/SkyStyle.h"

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

TEST(SkyStyle, UserInterfaceFont) {
  EXPECT_EQ(DefaultUIFontNameFor(true), u"Segoe UI");
  EXPECT_EQ(DefaultUIFontNameFor(false), u"Tahoma");
  EXPECT_EQ(GetDefaultUIFontName(), u"Segoe UI");
}

}  // namespace
