// Edits a local dBASE table through the table engine and exits: the process
// that bench/local_tables.sh times against the same edits made by
// python3-dbf.
//
//   local_table_edit DIR TABLE EDITS    opens the table, then EDITS times
//                                       locates a record by its ID, edits two
//                                       fields and posts; prints the first
//                                       edit's wall and CPU seconds, then
//                                       those of the edits after it, then the
//                                       wall seconds the locates of all edits
//                                       took
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/data/DBTables.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

// The CPU time (user and system) of the process so far, in seconds.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: local_table_edit DIR TABLE EDITS\n");
    return 2;
  }
  StartUnits();
  try {
    TDatabase db(nullptr);
    db.SetDatabaseName(u"BENCH");
    db.SetDriverName(u"DBASE");
    db.Params()->Add(u"PATH=" + Utf8ToString(argv[1]));
    db.Open();
    TTable t(nullptr);
    t.SetDatabaseName(u"BENCH");
    t.SetTableName(Utf8ToString(argv[2]));
    t.Open();
    const int count = t.GetRecordCount();
    const int edits = std::atoi(argv[3]);
    using TClock = std::chrono::steady_clock;
    TClock::duration locating{};
    double firstWall = 0, firstCpu = 0;
    const auto wallStart = TClock::now();
    const double cpuStart = CpuSeconds();
    for (int i = 0; i < edits; ++i) {
      // The records edited lie all over the table, as the peer's do.
      const int id = 1 + static_cast<int>((static_cast<long long>(i) * 7919 + 13) % count);
      const auto start = TClock::now();
      if (!t.Locate(u"ID", TDataValue(static_cast<Int64>(id)))) throw Exception(u"record not found");
      locating += TClock::now() - start;
      t.Edit();
      t.FieldByName(u"NAME")->SetAsString(u"Geändert " + IntToStr(i));
      t.FieldByName(u"AMOUNT")->SetAsFloat(i * 1.25);
      t.Post();
      if (i == 0) {
        firstWall = std::chrono::duration<double>(TClock::now() - wallStart).count();
        firstCpu = CpuSeconds() - cpuStart;
      }
    }
    const double allWall = std::chrono::duration<double>(TClock::now() - wallStart).count();
    const double allCpu = CpuSeconds() - cpuStart;
    std::printf("%.6f %.6f %.6f %.6f %.6f\n", firstWall, firstCpu, allWall - firstWall, allCpu - firstCpu,
                std::chrono::duration<double>(locating).count());
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", StringToUtf8(e.Message()).c_str());
    return 1;
  }
  StopUnits();
  return 0;
}
