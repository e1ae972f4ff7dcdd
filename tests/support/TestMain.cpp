// Main of every test program: starts the registered units as a program does,
// runs the tests, and stops the units in reverse order.
#include <gtest/gtest.h>

#include "platform/rtl/UnitRegistry.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  StartUnits();
  const int result = RUN_ALL_TESTS();
  StopUnits();
  return result;
}
