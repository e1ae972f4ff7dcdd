// The global settings start German, a guard switches and restores them.
#include "platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Number, date and currency conventions are checked in the global settings, in the two built-in
// sets and in sets read from the C library's locales. The global object is shared by the
// conversion functions, so a test changes it through a guard, which puts the whole set back at the
// end of its scope.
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

TEST(FormatSettings, TheBuiltInSettingsWriteAmountsAsTheCLibrarysLocalesDo) {
  struct Case {
    const char* locale;
    TFormatSettings builtIn;
    String minusOne;
  };
  // The formatted text is checked on every machine; the comparison with the C library's locale
  // runs only where that locale is installed.
  const Case cases[] = {
      {"en_US.UTF-8", TFormatSettings::EnglishUS(), u"-$1.00"},
      {"de_DE.UTF-8", TFormatSettings::German(), S("-1,00 €")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStrF(-1, ffCurrency, 15, 2, c.builtIn), c.minusOne) << c.locale;
    TFormatSettings fromLocale = c.builtIn;
    if (!TFormatSettings::FromLocale(c.locale, fromLocale)) continue;  // not generated on this machine
    EXPECT_EQ(fromLocale.CurrencyString, c.builtIn.CurrencyString) << c.locale;
    EXPECT_EQ(fromLocale.CurrencyFormat, c.builtIn.CurrencyFormat) << c.locale;
    EXPECT_EQ(fromLocale.NegCurrFormat, c.builtIn.NegCurrFormat) << c.locale;
    EXPECT_EQ(fromLocale.Grouping, c.builtIn.Grouping) << c.locale;
    EXPECT_EQ(fromLocale.CurrencyGrouping, c.builtIn.CurrencyGrouping) << c.locale;
  }
  // A locale that groups nothing.
  TFormatSettings plain = TFormatSettings::German();
  // The C standard requires the "C" locale, so unlike the named ones above it may be asserted.
  ASSERT_TRUE(TFormatSettings::FromLocale("C", plain));
  EXPECT_EQ(plain.Grouping, u"");
  EXPECT_EQ(plain.CurrencyGrouping, u"");
}

// The name lists count from 1 as the calendar does, months to 12 and days to 7. Index 0 and the
// index after the last raise an error instead of reading beside the list.
TEST(FormatSettings, NameIndexesOutsideTheRangeRaise) {
  const TFormatSettings fs = TFormatSettings::German();
  EXPECT_EQ(fs.ShortMonthNames[12], u"Dez");
  EXPECT_THROW(fs.ShortMonthNames[0], ERangeError);
  EXPECT_THROW(fs.ShortDayNames[8], ERangeError);
}

}  // namespace
