// Version rules and the system answers of this platform.
#include "klx/core/KLXSysInfo.h"

#include <gtest/gtest.h>

#include "platform/rtl/FormatSettings.h"

namespace {

// Feeds made-up version records to the detector and checks the globals it sets, then asks the
// running system for its version, user name, locale strings and color depth. The detector leaves
// its results in globals, so they describe the latest call and must be read before the next one.
// The locale answers follow the format settings in force, which one test replaces for each row.
TEST(KLXSysInfo, VersionRules) {
  struct Case {
    DWORD platform, major, minor;
    BYTE product;
    // The product type takes part in the choice: version 6.0 gives 7 for product 1 and 8 for
    // product 3, and 6.1 gives 9 and 10.
    int nameIndex;
    bool nt, vista;
  } cases[] = {
      {1, 4, 0, 0, 0, false, false},   {1, 4, 10, 0, 1, false, false},  {1, 4, 90, 0, 2, false, false},
      {2, 4, 0, 1, 3, true, false},    {2, 5, 0, 1, 4, true, false},    {2, 5, 1, 1, 5, true, false},
      {2, 5, 2, 3, 6, true, false},    {2, 6, 0, 1, 7, true, true},     {2, 6, 0, 3, 8, true, true},
      {2, 6, 1, 1, 9, true, true},     {2, 6, 1, 3, 10, true, true},    {2, 6, 3, 1, 11, true, true},
      {2, 6, 2, 2, 12, true, true},    {2, 10, 0, 1, 3, true, true},
  };
  for (const Case& c : cases) {
    TKLXOSVersionInfo info;
    info.platformId = c.platform;
    info.majorVersion = c.major;
    info.minorVersion = c.minor;
    info.productType = c.product;
    DetectWindowsVersion(info);
    EXPECT_EQ(KLXOSNameIndex, c.nameIndex) << c.platform << "." << c.major << "." << c.minor;
    EXPECT_EQ(KLXIsWinNT, c.nt);
    EXPECT_EQ(KLXIsUnicodeOS, c.nt);
    EXPECT_EQ(KLXIsWinVistaUp, c.vista);
  }
  // Without a record the running platform is examined, which replaces what the last row left in
  // the globals.
  DetectWindowsVersion();
  EXPECT_TRUE(KLXIsUnicodeOS);
  EXPECT_TRUE(KLXIsWinVistaUp);
  EXPECT_EQ(KLXOSVersionField(2), KLXPlatformWin32NT);
  // An index outside the record is answered with 0 and raises nothing.
  EXPECT_EQ(KLXOSVersionField(8), 0);
  EXPECT_EQ(KLXOSVersionField(-1), 0);
}

TEST(KLXSysInfo, UserAndLocale) {
  String name;
  KLXGetUserName(name);
  EXPECT_FALSE(name.empty());
  String s;
  KLXGetLocaleInfoStr(15, s);
  EXPECT_EQ(s, u",");
  KLXGetLocaleInfoStr(28, s);
  EXPECT_EQ(s, u"");
  EXPECT_EQ(KLXScreenColorDepth(), 32);
}

TEST(KLXSysInfo, GroupingsFollowTheSettingsInForce) {
  struct Case {
    const char* what;
    // A closing 0 repeats the group before it: "3;0" is threes throughout, a bare "3" groups once
    // and an empty string does not group.
    String numbers, amounts;
  };
  const Case cases[] = {
      {"threes", u"3;0", u"3;0"},
      {"a three, then twos; amounts a single three", u"3;2;0", u"3"},
      {"amounts not grouped", u"3;0", u""},
  };
  for (const Case& c : cases) {
    TFormatSettings fs = TFormatSettings::German();
    fs.Grouping = c.numbers;
    fs.CurrencyGrouping = c.amounts;
    // The guard must exist before the queries, because they read the settings in force at the time
    // of the call.
    TFormatSettingsGuard guard(fs);
    String s;
    KLXGetLocaleInfoStr(16, s);
    EXPECT_EQ(s, c.numbers) << c.what;
    // Numbers and amounts have separate groupings, so the rows that differ would show a mix-up of
    // the two.
    KLXGetLocaleInfoStr(20, s);
    EXPECT_EQ(s, c.amounts) << c.what;
  }
}

}  // namespace
