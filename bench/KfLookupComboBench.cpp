// The lookup combo over a Keyflow table on SQLite of 1,000 rows and one of
// 1,000,000, on the headless display: five characters typed into the edit
// (each one searched at once through the table's name index and completed),
// then the drop-down opened on the found record and painted, and closed
// again. The names spread over the same range at both sizes, so the typed
// text narrows to one record at 1,000 rows and to 100 at 1,000,000.
//
// A user's combo works on a table that is already open: both tables are
// opened, and searched and dropped down once, before the timed rounds; that
// first time (open, first search, first drop-down) is reported on its own.
// Each round then types and opens once at each size, the two in turns
// (small first, then large first), timed by the wall clock and by the
// thread's processor time (on a loaded machine the wall time is mostly
// waiting for a processor). The counters are the medians per size, the
// median ratio large / small with its lowest and highest, and the process's
// peak resident memory after the small side alone and after both: the cost
// should not grow with the table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRatios.h"
#include "keyflow/common/Kftable.h"
#include "keyflow/lookup/kfdblook.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kSmall = 1000;
constexpr int kLarge = 1000000;
constexpr int kRounds = 40;

std::string DatabaseFile(int rows) {
  return (std::filesystem::temp_directory_path() / ("orv-lookup-combo-" + std::to_string(rows) + ".sqlite"))
      .string();
}

// CUST (ID, NAME) with names "0000000" to "9999999" in steps of 10,000,000 / rows, in a scrambled order.
void MakeDatabase(int rows) {
  const std::string file = DatabaseFile(rows);
  if (std::filesystem::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE CUST (ID INTEGER NOT NULL, NAME VARCHAR(20)); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO CUST (ID, NAME) VALUES (?, ?)", -1, &insert, nullptr);
  const long long step = 10000000LL / rows;
  for (int i = 0; i < rows; ++i) {
    const long long n = (static_cast<long long>(i) * 7919) % rows;
    char name[16];
    std::snprintf(name, sizeof name, "%07lld", n * step);
    sqlite3_bind_int(insert, 1, i + 1);
    sqlite3_bind_text(insert, 2, name, -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT; CREATE UNIQUE INDEX BYID ON CUST (ID); CREATE INDEX BYNAME ON CUST (NAME);", nullptr,
               nullptr, nullptr);
  sqlite3_close(db);
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}


// A table of one size with its combo on a form of its own.
struct TSide {
  explicit TSide(int rows) : Rows(rows), Table(nullptr) {}

  void Open() {
    Table.SetName(u"CUSTTABLE");
    Table.SetDatabaseName(Utf8ToString(DatabaseFile(Rows)));
    Table.SetTableName(u"CUST");
    Table.Open();
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    Combo = new TkfDBCustomLookupCombo(Form.get());
    Combo->SetParent(Form.get());
    Combo->SetBounds(10, 10, 200, 22);
    Combo->GetSelected()->Add(u"NAME\t20\tName");
    Combo->SetLookupTable(&Table);
    Combo->SetLookupField(u"ID");
    Combo->SetShowMatchText(true);
    Form->Show();
    Combo->SetFocus();
    ProcessMessages();
  }

  // Types the five characters and opens the drop-down (the timed part);
  // false when the record was not found.
  bool TypeAndOpen() {
    const HWND edit = Combo->GetHandle();
    for (char16_t c : std::u16string(u"50000")) {
      SendMessage(edit, WM_KEYDOWN, c, 1);
      SendMessage(edit, WM_CHAR, c, 1);
      SendMessage(edit, WM_KEYUP, c, 1);
    }
    Combo->DropDown();
    UpdateWindow(Combo->GetGrid()->GetHandle());
    return Combo->GetText().rfind(u"50000", 0) == 0 && Combo->GetInList();
  }

  void Close() {
    Combo->CloseUp(false);
    Combo->SetText(String());
    ProcessMessages();
  }

  // The wall and processor seconds of one type-and-open.
  bool Measure(double& wall, double& cpu) {
    Combo->SetFocus();
    ProcessMessages();
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadSeconds();
    const bool found = TypeAndOpen();
    cpu = ThreadSeconds() - c0;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Close();
    return found;
  }

  int Rows;
  TkfTable Table;
  std::unique_ptr<TForm> Form;
  TkfDBCustomLookupCombo* Combo = nullptr;
};

void BM_TypeAndDropDownPaired(benchmark::State& state) {
  MakeDatabase(kSmall);
  MakeDatabase(kLarge);
  TSide small(kSmall), large(kLarge);
  // The one-time part: open, first search, first drop-down.
  double firstSmall = 0, firstLarge = 0;
  const auto first = [](TSide& side, double& wall) {
    const auto t0 = std::chrono::steady_clock::now();
    side.Open();
    const bool found = side.TypeAndOpen();
    side.Close();
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return found;
  };
  if (!first(small, firstSmall)) state.SkipWithError("no record found at 1,000 rows");
  const double peakSmall = PeakResidentMiB();
  if (!first(large, firstLarge)) state.SkipWithError("no record found at 1,000,000 rows");
  std::vector<double> wallSmall, wallLarge, cpuSmall, cpuLarge, ratio, cpuRatio;
  int turn = 0;
  for (auto _ : state) {
    double ws = 0, wl = 0, cs = 0, cl = 0;
    bool found;
    if (turn++ % 2 == 0)
      found = small.Measure(ws, cs) && large.Measure(wl, cl);
    else
      found = large.Measure(wl, cl) && small.Measure(ws, cs);
    if (!found) {
      state.SkipWithError("no record found");
      break;
    }
    state.SetIterationTime(ws + wl);
    wallSmall.push_back(ws * 1e3);
    wallLarge.push_back(wl * 1e3);
    cpuSmall.push_back(cs * 1e3);
    cpuLarge.push_back(cl * 1e3);
    ratio.push_back(wl / ws);
    cpuRatio.push_back(cl / cs);
  }
  if (ratio.empty()) return;
  state.counters["first_ms_1k"] = firstSmall * 1e3;
  state.counters["first_ms_1M"] = firstLarge * 1e3;
  state.counters["ms_1k"] = Median(wallSmall);
  state.counters["ms_1M"] = Median(wallLarge);
  state.counters["cpu_ms_1k"] = Median(cpuSmall);
  state.counters["cpu_ms_1M"] = Median(cpuLarge);
  ReportRatios(state, "x", ratio);
  ReportRatios(state, "cpu_x", cpuRatio);
  state.counters["peak_MiB_1k"] = peakSmall;
  state.counters["peak_MiB_both"] = PeakResidentMiB();
}
BENCHMARK(BM_TypeAndDropDownPaired)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
