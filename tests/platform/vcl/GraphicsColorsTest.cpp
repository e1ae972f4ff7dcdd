// Colours: system colour resolution, names and their text form, and the
// colour names that form data uses for TColor properties.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Graphics.h"

// Takes colours through their value, RGB and text forms and checks that these agree. ColorToString
// and StringToColor have to undo each other for the names that are written, while reading also
// accepts aliases, other letter case and plain numbers. The last test reaches the names through
// the type information of TColor.
TEST(GraphicsColors, ColorToRGBResolvesSystemColoursOnly) {
  EXPECT_EQ(ColorToRGB(clBtnFace), static_cast<Integer>(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(ColorToRGB(clMenuBar), static_cast<Integer>(GetSysColor(COLOR_MENUBAR)));
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
  EXPECT_EQ(ColorToRGB(clNone), clNone);
  EXPECT_EQ(ColorToRGB(clDefault), clDefault);
}

TEST(GraphicsColors, TextFormRoundTrips) {
  struct Case {
    TColor color;
    const char16_t* text;
  } cases[] = {
      {clRed, u"clRed"},           {clBtnFace, u"clBtnFace"},   {clNone, u"clNone"},
      {clDefault, u"clDefault"},   {clSilver, u"clSilver"},     {clMoneyGreen, u"clMoneyGreen"},
      {cl3DDkShadow, u"cl3DDkShadow"}, {0x00123456, u"$00123456"}, {ColorOf(0xFF000063), u"$FF000063"},
  };
  // A colour without a name is written as $ and eight hexadecimal digits, so 0xFF000063 becomes
  // $FF000063, high byte included.
  for (const Case& c : cases) {
    EXPECT_EQ(ColorToString(c.color), c.text);
    EXPECT_EQ(StringToColor(c.text), c.color);
  }
}

TEST(GraphicsColors, NamesReadWithoutRegardToCaseAndAliases) {
  EXPECT_EQ(StringToColor(u"CLWINDOWTEXT"), clWindowText);
  EXPECT_EQ(StringToColor(u"clLtGray"), clSilver);
  // Decimal 255 is 0x0000FF, red in the low byte.
  EXPECT_EQ(StringToColor(u"255"), clRed);
  Integer color = 0;
  EXPECT_FALSE(IdentToColor(u"clNoSuchColour", color));
  EXPECT_THROW(StringToColor(u"clNoSuchColour"), EConvertError);
}

TEST(GraphicsColors, ColorValuesListEveryWrittenName) {
  std::vector<String> names;
  GetColorValues([&](const String& s) { names.push_back(s); });
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), u"clBlack");
  for (const String& n : names) {
    Integer c = 0;
    ASSERT_TRUE(IdentToColor(n, c));
    // An alias in the list would fail here, since its colour is written under another name.
    EXPECT_EQ(ColorToString(c), n);
  }
}

TEST(GraphicsColors, ColourPropertiesUseNamesInFormData) {
  Int64 value = 0;
  ASSERT_TRUE(IdentToIntOf(TypeInfoColor(), u"clBtnFace", value));
  EXPECT_EQ(value, clBtnFace);
  String ident;
  ASSERT_TRUE(IntToIdentOf(TypeInfoColor(), clInfoBk, ident));
  EXPECT_EQ(ident, u"clInfoBk");
  EXPECT_FALSE(IntToIdentOf(TypeInfoColor(), 0x123456, ident));
}
