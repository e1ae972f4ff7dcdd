// The ODBC drivers the driver manager knows (the sections of its driver file
// that name drivers), by the names a connection string or a data source uses.
#pragma once
#include <vector>

#include "platform/rtl/RtlString.h"

// False, with an empty list, when the driver manager cannot be asked.
bool GetOdbcDriverNames(std::vector<String>& Names);
