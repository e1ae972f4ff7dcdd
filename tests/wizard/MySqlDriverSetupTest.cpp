// The set-up's registration of the MariaDB ODBC driver under the name the
// MySQL connection test uses, run against a private driver list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "tests/support/Services.h"
#include "tests/wizard/WizardTestSupport.h"

using namespace wizard_test;
namespace fs = std::filesystem;

namespace {

// Needs both the odbcinst tool and the driver library. The library is looked for in the odbc
// folder of each direct entry of /usr/lib, no deeper.
bool HaveMariaDbDriver() {
  if (std::system("command -v odbcinst >/dev/null") != 0) return false;
  for (const fs::directory_entry& dir : fs::directory_iterator("/usr/lib"))
    if (fs::exists(dir.path() / "odbc" / "libmaodbc.so")) return true;
  return false;
}

std::string Lower(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF,
  // which a plain char can hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(MySqlDriverSetup, RegistersTheNameOnceAndNeverReplacesAnEntry) {
  if (!HaveMariaDbDriver()) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB ODBC driver installed";
  const struct {
    const char* name;
    std::string before;
    bool added;
  } cases[] = {
      {"no drivers", "", true},
      {"other drivers", "[FreeTDS]\nDescription=FreeTDS\nDriver=libtdsodbc.so\n", true},
      {"name taken", "[mysql odbc 3.51 driver]\nDriver=/opt/other/libmyodbc.so\n", false},
  };
  const std::string script = std::string(ORV_SOURCE_DIR) + "/scripts/register-mysql-driver.sh";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir odbc;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // script reads it.
    std::ofstream(odbc.Path() / "odbcinst.ini") << c.before;
    // ODBCSYSINI points the script at the temporary folder, which keeps the machine's own driver
    // list out of the test.
    const std::string command = "ODBCSYSINI='" + odbc.Path().string() + "' '" + script + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(std::system(command.c_str()), 0) << "a second run changes nothing";
    const std::string after = ReadFile(odbc.Path() / "odbcinst.ini");
    // Compared in lower case, so an entry added beside one that differs only in case would count
    // as two.
    EXPECT_EQ(Count(Lower(after), "[mysql odbc 3.51 driver]"), 1) << after;
    // The old content must still be the start of the file, so a new entry may only be appended.
    EXPECT_EQ(after.find(c.before), 0u) << "what was there stays: " << after;
    if (c.added) {
      EXPECT_NE(after.find("[MySQL ODBC 3.51 Driver]"), std::string::npos) << after;
      EXPECT_NE(after.find("/odbc/libmaodbc.so\n"), std::string::npos) << after;
    } else {
      // With the name taken, the file must stay the same to the byte.
      EXPECT_EQ(after, c.before);
    }
  }
}

}  // namespace
