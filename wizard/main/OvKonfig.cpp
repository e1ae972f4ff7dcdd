// Program block of the configuration wizard.
#include <cstdio>

#include "platform/rtl/UnitRegistry.h"

int main(int argc, char** argv) {
  StartUnits();
  std::puts("ORVANE-Konfiguration");
  StopUnits();
  return 0;
}
