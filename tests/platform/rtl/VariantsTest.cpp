// Variant values: kinds, conversions and the empty and Null values.
#include "platform/rtl/Variants.h"

#include <gtest/gtest.h>

#include "platform/rtl/FormatSettings.h"

namespace {

// Builds variants from plain values and reads each back as another type, fixing which conversions
// succeed, fall back or throw.
TEST(Variants, KindsAndConversions) {
  // The decimal commas in the 1,5 and 2,5 checks depend on these settings, so the guard must come
  // first.
  TFormatSettingsGuard german(TFormatSettings::German());
  EXPECT_EQ(Variant().VarType(), varEmpty);
  EXPECT_EQ(Variant::Null().VarType(), varNull);
  EXPECT_NE(Variant(), Variant::Null());
  EXPECT_EQ(Variant(u"12").AsInt64(), 12);
  EXPECT_EQ(Variant(u"1,5").AsDouble(), 1.5);
  EXPECT_EQ(Variant(2.5).AsString(), u"2,5");
  EXPECT_EQ(Variant(true).AsString(), u"True");
  EXPECT_TRUE(Variant(u"true").AsBoolean());
  EXPECT_EQ(Variant(3).AsDouble(), 3.0);
  EXPECT_EQ(Variant().AsString(), u"");  // Unassigned reads as empty
  EXPECT_THROW(Variant::Null().AsString(), EVariantError);
  EXPECT_THROW(Variant(u"abc").AsInt64(), EVariantError);
  EXPECT_EQ(Variant(std::vector<Variant>{1, u"x"}).AsArray().size(), 2u);
  EXPECT_EQ(VarToStr(Variant::Null()), u"");
  // Null gives the caller's default, here true, and so does text that is no boolean.
  EXPECT_TRUE(VarToBoolDef(Variant::Null(), true));
  EXPECT_FALSE(VarToBoolDef(Variant(u"abc"), false));
}

}  // namespace
