#include "klx/text/KLXHTMLStyle.h"

#include <gtest/gtest.h>

namespace {

TEST(HTMLStyleTest, EmptyStacksGiveTheDefaults) {
  TKLXHTMLStyle style;
  TKLXText word(u"w", nullptr);
  word.FontStyle = {fsBold};
  style.SetStyle(&word);
  EXPECT_EQ(word.FontSize, u"10");
  EXPECT_EQ(word.FontFace, u"");
  EXPECT_EQ(word.FontColor, clDefault);
  EXPECT_EQ(word.FontStyle, TFontStyles{fsBold});  // an empty style leaves the word's own
  EXPECT_FALSE(word.Link);
  EXPECT_EQ(word.TextStyle, tsNormal);
  EXPECT_EQ(word.LightDepth, 1);
  EXPECT_EQ(word.ShadowDepth, 1);
  EXPECT_EQ(word.LightColor, clBtnHighlight);
  EXPECT_EQ(word.ShadowColor, clBtnShadow);
  EXPECT_EQ(word.SubscriptStyle, tssNone);
}

TEST(HTMLStyleTest, FontColourWinsOverTheBaseUnlessItIsTheDefault) {
  TKLXHTMLStyle style;
  TKLXText word(u"w", nullptr);
  style.OpenBaseFontColorArea(clBlue);
  style.OpenFontColorArea(clRed);
  style.SetStyle(&word);
  EXPECT_EQ(word.FontColor, clRed);
  style.OpenFontColorArea(clDefault);
  style.SetStyle(&word);
  EXPECT_EQ(word.FontColor, clBlue);
}

// Words take the size, face and link of their area: a word keeps them
// after the area closes and the next one opens with other values.
TEST(HTMLStyleTest, WordsKeepTheirAreasTextsAfterTheAreaCloses) {
  TKLXHTMLStyle style;
  TKLXText first(u"a", nullptr), second(u"b", nullptr), third(u"c", nullptr);
  style.OpenBaseFontSizeArea(u"12");
  style.OpenFontSizeArea(u"14");
  style.OpenFontFaceArea(u"Arial");
  style.OpenHREFArea(u"one.html");
  style.SetStyle(&first);
  style.CloseFontSizeArea();
  style.CloseFontFaceArea();
  style.CloseHREFArea();
  style.OpenFontSizeArea(u"18");
  style.OpenBaseFontFaceArea(u"Courier");
  style.OpenHREFArea(u"two.html");
  style.SetStyle(&second);
  style.CloseFontSizeArea();
  style.SetStyle(&third);
  EXPECT_EQ(first.FontSize, u"14");
  EXPECT_EQ(first.FontFace, u"Arial");
  EXPECT_EQ(first.HREF, u"one.html");
  EXPECT_EQ(second.FontSize, u"18");
  EXPECT_EQ(second.FontFace, u"Courier");
  EXPECT_EQ(second.HREF, u"two.html");
  EXPECT_EQ(third.FontSize, u"12");  // the base size
}

TEST(HTMLStyleTest, PushedEmptyMarkerReadsAsTheDefault) {
  TKLXHTMLStyle style;
  style.OpenShadowDepthArea(5);
  style.OpenLightColorArea(static_cast<TColor>(TKLXIntegerStack::kEmpty));
  EXPECT_EQ(style.GetLightColor(), clBtnHighlight);
  EXPECT_EQ(style.GetShadowDepth(), 5);
  style.CloseShadowDepthArea();
  style.CloseShadowDepthArea();  // closing an empty stack does nothing
  EXPECT_EQ(style.GetShadowDepth(), 1);
}

TEST(HTMLStyleTest, WritingTheFontStyleReplacesOnlyTheTop) {
  TKLXHTMLStyle style;
  style.OpenFontStyleArea({fsItalic});
  style.SetFontStyle({fsBold});
  style.SetFontStyle({fsUnderline});
  EXPECT_EQ(style.GetFontStyle(), TFontStyles{fsUnderline});
  style.CloseFontStyleArea();
  EXPECT_TRUE(style.GetFontStyle().Empty());
}

TEST(HTMLStyleTest, ClearEmptiesEveryStack) {
  TKLXHTMLStyle style;
  style.OpenFontFaceArea(u"Arial");
  style.OpenBaseFontSizeArea(u"14");
  style.OpenLinkArea();
  style.OpenHREFArea(u"x");
  style.OpenTextStyleArea(tsSunken);
  style.Clear();
  EXPECT_EQ(style.GetFontFace(), u"");
  EXPECT_EQ(style.GetBaseFontSize(), u"10");
  EXPECT_FALSE(style.GetLink());
  EXPECT_EQ(style.GetHREF(), u"");
  EXPECT_EQ(style.GetTextStyle(), tsNormal);
}

}  // namespace
