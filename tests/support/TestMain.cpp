// Main of every test program: starts the registered units as a program does,
// runs the tests, and stops the units in reverse order.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/rtl/UnitRegistry.h"

namespace {

// A folder of this process's own for the tests' temporary files: the two
// builds' runs of one test program go side by side, and files of fixed names
// in a shared folder would be written by both at once.
std::string MakeProcessTempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/orv-test-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  setenv("TEST_TMPDIR", pattern.c_str(), 1);
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::string tempDir = MakeProcessTempDir();
  // Internet transfers run in the build's transfer program, which lies
  // beside the wizard rather than beside the test programs.
  setenv("ORV_TRANSFER_PROGRAM", ORV_TRANSFER_PROGRAM, 0);
  StartUnits();
  const int result = RUN_ALL_TESTS();
  StopUnits();
  if (!tempDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(tempDir, ignored);
  }
  return result;
}
