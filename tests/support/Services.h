// Tests of a service the test run starts (scripts/services.sh: the MariaDB
// server and its ODBC drivers, the SMB server; the loopback HTTP and FTP
// servers of tests/support): where the service is missing they skip, so a
// developer's machine without it still runs the rest. Under continuous
// integration (CI=true) the run has started every service, and a missing one
// is a fault of the run: the test fails instead, so that the run cannot turn
// green with these tests left out.
//
//   if (!HaveMariaDb()) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
//
// Like GTEST_SKIP, it returns from the current function.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace orv::test {

// True under continuous integration, where every service must be there.
inline bool ServicesRequired() {
  const char* ci = std::getenv("CI");
  if (!ci) return false;
  const std::string value = ci;
  return value == "true" || value == "1" || value == "yes";
}

}  // namespace orv::test

#define ORV_SKIP_WITHOUT_SERVICE()                                                                              \
  return ::testing::internal::AssertHelper(::orv::test::ServicesRequired()                                      \
                                               ? ::testing::TestPartResult::kFatalFailure                       \
                                               : ::testing::TestPartResult::kSkip,                              \
                                           __FILE__, __LINE__,                                                  \
                                           ::orv::test::ServicesRequired()                                      \
                                               ? "A service that the run starts is missing (CI=true): "         \
                                               : "Skipped: ") = ::testing::Message()
