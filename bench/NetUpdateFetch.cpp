// Downloads one URL into a folder through the updater's transfer, as a
// program of its own, so that the download benchmark can set it against the
// curl tool process for process:
//
//   bench_netupdate_fetch URL FOLDER [PEAKS]
//
// The file takes the name the URL gives it; the temporary file it is written
// to lies in FOLDER as well, so both programs write into the same folder.
// With PEAKS, the peak resident memory of this program and that of the
// transfer program it started (KiB) are written into that file, one line
// "SELF CHILD": the two run at the same time, so their sum is what the
// download takes.
#include <sys/resource.h>

#include <cstdio>

#include "platform/rtl/UnitRegistry.h"
#include "sky/netupdate/NUpdate.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s URL FOLDER [PEAKS]\n", argv[0]);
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
  if (argc == 4) {
    rusage self{}, child{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &child);
    std::FILE* out = std::fopen(argv[3], "w");
    if (!out) return 1;
    std::fprintf(out, "%ld %ld\n", self.ru_maxrss, child.ru_maxrss);
    if (std::fclose(out) != 0) return 1;
  }
  return ok ? 0 : 1;
}
