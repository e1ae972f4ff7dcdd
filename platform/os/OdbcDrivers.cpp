// The installed ODBC drivers.
#include "platform/os/OdbcDrivers.h"

#include <string>

#include "platform/os/OdbcProfile.h"

bool GetOdbcDriverNames(std::vector<String>& Names) {
  Names.clear();
  std::vector<std::string> names;
  if (!orv::detail::odbc::InstalledDrivers(names)) return false;
  // The names arrive as narrow strings and are converted from UTF-8 one by one, in the driver
  // manager's order.
  for (const std::string& name : names) Names.push_back(Utf8ToString(name));
  return true;
}
