// Currency settings: amounts written with the German patterns and rounded
// to the decimals, typed amounts read back, the settings taken from the
// locale, and the patterns of glibc's de_DE and en_US locales compared with
// what strfmon writes for the same amounts.
#include "klx/edits/KLXCurrencySettings.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <monetary.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/support/Services.h"

namespace {

// Amounts are integers in ten-thousandths, so 1234.5 is held as 12345000.
constexpr Int64 kScale = 10000;

class KLXCurrencySettingsTest : public ::testing::Test {
 protected:
  // Installs the German settings before a test body runs and keeps them for the fixture's
  // lifetime. The currency objects are created in the bodies and therefore pick them up.
  TFormatSettingsGuard FGerman{TFormatSettings::German()};
};

// In the patterns, ¤ marks the place of the symbol and 1,1 the place of the number. With the
// delimiters checked here, 1,1 ¤ turns 12345000 into 1.234,50 €.
TEST_F(KLXCurrencySettingsTest, GermanDefaults) {
  TKLXCurrencySettings c(nullptr);
  EXPECT_EQ(c.GetSymbol(), u"€");
  EXPECT_EQ(c.GetPositiveFormatStr(), u"1,1 ¤");
  EXPECT_EQ(c.GetNegativeFormatStr(), u"-1,1 ¤");
  EXPECT_EQ(c.GetDigits(), 2);
  EXPECT_EQ(c.GetGroupDelim(), u'.');
  EXPECT_EQ(c.GetFractionDelim(), u',');
  EXPECT_EQ(c.GetGroupSize(), 3);
}

TEST_F(KLXCurrencySettingsTest, WritesAmounts) {
  TKLXCurrencySettings c(nullptr);
  struct Case {
    Int64 cur;
    // Needed for zero, which has no sign of its own: with the flag set it is written as -0,00 €. A
    // negative amount shows its minus without it.
    bool minus;
    const char16_t* text;
  } cases[] = {
      {12345000, false, u"1.234,50 €"},
      {-12345000, false, u"-1.234,50 €"},
      {0, false, u"0,00 €"},
      {0, true, u"-0,00 €"},
      {1234567890000, false, u"123.456.789,00 €"},
      // Decimals beyond Digits are rounded, never cut.
      {12390, false, u"1,24 €"},
      {12350, false, u"1,24 €"},
      {12349, false, u"1,23 €"},
      {-10050, false, u"-1,01 €"},
      {9999, false, u"1,00 €"},
  };
  // Halves are rounded away from zero: 12350 is 1.2350 and gives 1,24, while -10050 is -1.0050 and
  // gives -1,01. In 9999 the rounding carries into the whole part and gives 1,00.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cur);
    EXPECT_EQ(c.toStr(k.cur, k.minus), String(k.text));
  }
  c.SetDigits(0);
  EXPECT_EQ(c.toStr(15000), u"2 €");
  // The stored amount has only four decimals, so a fifth digit is filled with zero: 12345 is
  // 1.2345 and is written as 1,23450.
  c.SetDigits(5);
  EXPECT_EQ(c.toStr(12345), u"1,23450 €");
}

// Each minus flips the sign, so two cancel out and three count as one. Empty text, letters, a
// second decimal delimiter and a number too large all give 0. Reading keeps four decimals whatever
// Digits says, and 0,12345 is rounded up to 1235.
TEST_F(KLXCurrencySettingsTest, ReadsAmounts) {
  TKLXCurrencySettings c(nullptr);
  struct Case {
    const char16_t* text;
    Int64 cur;
  } cases[] = {
      {u"1.234,50 €", 12345000}, {u"-1.234,50 €", -12345000}, {u"--5", 50000}, {u"---5", -50000},
      {u"", 0},                  {u"abc", 0},                 {u"1,2,3", 0},   {u"0,12345", 1235},
      {u"99999999999999999999", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(StringToUtf8(k.text));
    EXPECT_EQ(c.toCur(k.text), k.cur);
  }
  // Positions count from one, and the argument's sign picks the pattern. The minus moves the first
  // digit to 2; a leading symbol and space move it to 3.
  EXPECT_EQ(c.firstDigitPos(1), 1);
  EXPECT_EQ(c.firstDigitPos(-1), 2);
  c.SetPositiveFormatStr(u"¤ 1,1");
  EXPECT_EQ(c.firstDigitPos(1), 3);
}

// A negative pattern in parentheses marks negative amounts by its signature,
// whatever the delimiters are.
TEST_F(KLXCurrencySettingsTest, ParenthesesMarkNegativeAmounts) {
  TFormatSettings parenthesised = TFormatSettings::EnglishUS();
  // Format 0 is the parenthesised one. The guard must be in place before the currency object is
  // created, and it covers the fixture's German settings until the test ends.
  parenthesised.NegCurrFormat = 0;
  TFormatSettingsGuard us(parenthesised);
  TKLXCurrencySettings c(nullptr);
  ASSERT_EQ(c.GetNegativeFormatStr(), u"(¤1,1)");
  EXPECT_EQ(c.toStr(-12345000), u"($1,234.50)");
  EXPECT_TRUE(c.IsNegative(u"($1,234.50)"));
  EXPECT_FALSE(c.IsNegative(u"$1,234.50"));
  EXPECT_EQ(c.toCur(u"($1,234.50)"), -12345000);
  EXPECT_EQ(c.toCur(u"$1,234.50"), 12345000);
}

TEST_F(KLXCurrencySettingsTest, UserSettingsAndAssign) {
  TKLXCurrencySettings c(nullptr), d(nullptr);
  int changes = 0;
  c.SetOnChange([&](TObject*) { ++changes; });
  c.SetSystemDefaults(cmUser);
  c.SetSymbol(u"EUR");
  c.SetPositiveFormatStr(u"¤ 1,1");
  c.SetPositiveFormatStr(u"¤ 1,1");
  // The symbol and the pattern count once each. Setting the same pattern again must not notify.
  EXPECT_EQ(changes, 2);
  c.LoadDefaults();  // a user setting lasts until the mode goes back to system
  c.SetSymbol(u"EUR");
  c.SetPositiveFormatStr(u"¤ 1,1");
  d.Assign(&c);
  // Assign copies the mode along with the values. Without it, the copy would not keep the user's
  // symbol and pattern as its own.
  EXPECT_EQ(d.GetSystemDefaults(), cmUser);
  EXPECT_EQ(d.toStr(12345000), u"EUR 1.234,50");
  // Going back to the system mode discards the copied user values and takes the locale's symbol
  // and pattern again.
  d.SetSystemDefaults(cmSystem);
  EXPECT_EQ(d.toStr(12345000), u"1.234,50 €");
  TPersistent other;
  EXPECT_THROW(c.Assign(&other), EConvertError);
}

// The settings of glibc's locales write amounts as strfmon does.
TEST(KLXCurrencyLocales, AgreeWithStrfmon) {
  for (const char* name : {"de_DE.UTF-8", "en_US.UTF-8"}) {
    SCOPED_TRACE(name);
    TFormatSettings fs = TFormatSettings::German();
    locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    // Both lookups must succeed: strfmon needs the C locale and the currency object needs the
    // settings read from it. The handle from newlocale belongs to the test, so it is also freed
    // before skipping.
    if (!loc || !TFormatSettings::FromLocale(name, fs)) {
      if (loc) freelocale(loc);
      ORV_SKIP_WITHOUT_TOOL() << name << " is not generated (scripts/generate-locales.sh)";
    }
    TFormatSettingsGuard guard(fs);
    TKLXCurrencySettings c(nullptr);
    for (double amount : {1234.5, -1234.5}) {
      char buf[64];
      ASSERT_GT(strfmon_l(buf, sizeof buf, loc, "%n", amount), 0);
      // 1234.5 times 10000 is exactly 12345000 in a double, so the cast loses nothing. An amount
      // with no exact binary form could be cut one unit short here.
      EXPECT_EQ(StringToUtf8(c.toStr(static_cast<Int64>(amount * kScale))), buf) << amount;
      EXPECT_EQ(c.toCur(Utf8ToString(buf)), static_cast<Int64>(amount * kScale)) << amount;
    }
    freelocale(loc);
  }
}

TEST(KLXCurrencyLocales, GermanLocaleMatchesTheDefaultSettings) {
  // Starts from the English settings so that a field FromLocale fails to fill in shows up as a
  // difference from the German ones.
  TFormatSettings fs = TFormatSettings::EnglishUS();
  if (!TFormatSettings::FromLocale("de_DE.UTF-8", fs)) ORV_SKIP_WITHOUT_TOOL() << "de_DE.UTF-8 is not generated";
  const TFormatSettings de = TFormatSettings::German();
  EXPECT_EQ(fs.CurrencyString, de.CurrencyString);
  EXPECT_EQ(fs.CurrencyFormat, de.CurrencyFormat);
  EXPECT_EQ(fs.NegCurrFormat, de.NegCurrFormat);
  EXPECT_EQ(fs.DecimalSeparator, de.DecimalSeparator);
  EXPECT_EQ(fs.ThousandSeparator, de.ThousandSeparator);
  EXPECT_EQ(fs.DateSeparator, de.DateSeparator);
  EXPECT_EQ(fs.ShortDateFormat, de.ShortDateFormat);
  EXPECT_EQ(fs.LongTimeFormat, de.LongTimeFormat);
  EXPECT_EQ(fs.ShortTimeFormat, de.ShortTimeFormat);
  EXPECT_EQ(fs.LongMonthNames[3], de.LongMonthNames[3]);
  EXPECT_EQ(fs.LongDayNames[1], de.LongDayNames[1]);
  EXPECT_FALSE(TFormatSettings::FromLocale("xx_NOWHERE.UTF-8", fs));
}

}  // namespace
