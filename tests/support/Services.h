// Tests of a service the test run starts (scripts/services.sh: the MariaDB
// and PostgreSQL servers and their ODBC drivers, the SMB server; the loopback HTTP and FTP
// servers of tests/support), or of a tool that scripts/packages.txt installs
// (LibreOffice, sox, ImageMagick, xclip, python3, ...): where the service or
// tool is missing they skip, so a developer's machine without it still runs
// the rest. Under continuous integration (CI=true) the run has installed and
// started everything, and a missing one is a fault of the run: the test fails
// instead, so that the run cannot turn green with these tests left out.
//
//   if (!HaveMariaDb()) ORV_SKIP_WITHOUT_SERVICE() << "no MariaDB test server";
//   if (!HaveSox()) ORV_SKIP_WITHOUT_TOOL() << "sox is not installed";
//
// Like GTEST_SKIP, both return from the current function.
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

// Skips, or fails under CI with the given reason: `what` names the kind of
// thing that is missing.
#define ORV_SKIP_WITHOUT(what)                                                                              \
  return ::testing::internal::AssertHelper(::orv::test::ServicesRequired()                                  \
                                               ? ::testing::TestPartResult::kFatalFailure                   \
                                               : ::testing::TestPartResult::kSkip,                          \
                                           __FILE__, __LINE__,                                              \
                                           ::orv::test::ServicesRequired()                                  \
                                               ? "A " what " that the run provides is missing (CI=true): "  \
                                               : "Skipped: ") = ::testing::Message()
#define ORV_SKIP_WITHOUT_SERVICE() ORV_SKIP_WITHOUT("service")
#define ORV_SKIP_WITHOUT_TOOL() ORV_SKIP_WITHOUT("tool")
