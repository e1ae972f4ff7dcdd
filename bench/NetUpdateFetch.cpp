// Downloads one URL into a folder through the updater's transfer, as a
// program of its own, so that the download benchmark can set it against the
// curl tool process for process:
//
//   bench_netupdate_fetch URL FOLDER
//
// The file takes the name the URL gives it; the temporary file it is written
// to lies in FOLDER as well, so both programs write into the same folder.
#include <cstdio>

#include "platform/rtl/UnitRegistry.h"
#include "sky/netupdate/NUpdate.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s URL FOLDER\n", argv[0]);
    return 2;
  }
  StartUnits();
  bool ok = false;
  {
    TNetUpdate nu(nullptr);
    nu.UseWinTempDir = false;
    nu.TempDirectory = Utf8ToString(argv[2]);
    ok = nu.StartConnection() == 0 &&
         nu.URLGetFile(nu.GetHintConnect(), Utf8ToString(argv[1]), Utf8ToString(argv[2]) + u"/", false);
    nu.StopConnection();
  }
  StopUnits();
  return ok ? 0 : 1;
}
