// The KLX core units start in the order the other units rely on.
#include <gtest/gtest.h>

#include <algorithm>

#include "klx/core/KLXClass.h"
#include "klx/core/KLXSysInfo.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

TEST(KLXUnits, StartOrder) {
  const std::vector<std::string> expected = {"KLXWideStrings", "KLXStrings", "KLXSysInfo",       "KLXIniCtrl",
                                             "KLXFiles",       "KLXClass",   "KLXTypes",         "KLXShellMessages",
                                             "KLXShellIdList", "KLXDateTime", "KLXStarter"};
  std::vector<std::string> started;
  for (const std::string& name : StartedUnitNames())
    if (std::find(expected.begin(), expected.end(), name) != expected.end()) started.push_back(name);
  EXPECT_EQ(started, expected);
  // What the start-up prepared.
  EXPECT_NE(KLXApplication(), nullptr);
  EXPECT_TRUE(KLXIsUnicodeOS);
}

}  // namespace
