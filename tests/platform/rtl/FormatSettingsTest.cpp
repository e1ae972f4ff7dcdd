// The global settings start German, a guard switches and restores them.
#include "platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"

namespace {

TEST(FormatSettings, GermanAfterStartAndRestoredByTheGuard) {
  EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
  EXPECT_EQ(FormatSettings.ShortDateFormat, u"dd.MM.yyyy");
  EXPECT_EQ(FormatSettings.LongMonthNames[3], S("März"));
  EXPECT_EQ(FormatSettings.LongDayNames[1], u"Sonntag");
  {
    TFormatSettingsGuard guard(TFormatSettings::EnglishUS());
    EXPECT_EQ(FormatSettings.DecimalSeparator, u'.');
    FormatSettings.DateSeparator = u'-';  // changes inside the guard are undone too
  }
  EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
  EXPECT_EQ(FormatSettings.DateSeparator, u'.');
}

TEST(FormatSettings, NameIndexesOutsideTheRangeRaise) {
  const TFormatSettings fs = TFormatSettings::German();
  EXPECT_EQ(fs.ShortMonthNames[12], u"Dez");
  EXPECT_THROW(fs.ShortMonthNames[0], ERangeError);
  EXPECT_THROW(fs.ShortDayNames[8], ERangeError);
}

}  // namespace
