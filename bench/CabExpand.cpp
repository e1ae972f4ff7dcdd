// Expands a cabinet into a folder through the updater's extraction, as a
// program of its own, so that the cabinet benchmark can set it against the
// peer tool process for process:
//
//   bench_cab_extract CABINET FOLDER
#include <cstdio>

#include "platform/rtl/UnitRegistry.h"
#include "sky/netupdate/cabfdi.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CABINET FOLDER\n", argv[0]);
    return 2;
  }
  StartUnits();
  const int rc = ExtractCabinet(Utf8ToString(argv[1]), Utf8ToString(argv[2]));
  StopUnits();
  return rc == 0 ? 0 : 1;
}
