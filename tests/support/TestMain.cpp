// Main of every test program: starts the registered units as a program does,
// runs the tests, and stops the units in reverse order.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/rtl/UnitRegistry.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Internet transfers run in the build's transfer program, which lies
  // beside the wizard rather than beside the test programs.
  setenv("ORV_TRANSFER_PROGRAM", ORV_TRANSFER_PROGRAM, 0);
  StartUnits();
  const int result = RUN_ALL_TESTS();
  StopUnits();
  return result;
}
