// The data grid scrolled by one record at a time with its Down and Up keys
// over an SQLite table of 1,000 rows and one of 1,000,000: 1,000 key presses
// (500 down, 500 up, from the table's middle), each followed by the grid's
// repaint, on the headless display. Both sizes run in one process, with
// repetitions for the spread (run with --benchmark_enable_random_interleaving
// to take them in turn); the time per scroll and the process's
// peak resident memory are reported as counters, so that the two sizes
// compare directly.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchMain.h"
#include "bench/BenchRatios.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kScrolls = 1000;

std::string DatabaseFile(int rows) {
  return (std::filesystem::temp_directory_path() / ("orv-grid-scroll-" + std::to_string(rows) + ".sqlite")).string();
}

// T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), CITY VARCHAR(20)).
void MakeDatabase(int rows) {
  const std::string file = DatabaseFile(rows);
  if (std::filesystem::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), CITY VARCHAR(20)); BEGIN", nullptr,
               nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO T (NAME, CITY) VALUES (?, ?)", -1, &insert, nullptr);
  const char* const cities[] = {"Berlin", "Hamburg", "Köln", "München"};
  for (int i = 0; i < rows; ++i) {
    const std::string name = "Name " + std::to_string(i);
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, cities[i % 4], -1, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void BM_GridScrollByOneRecord(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TTable table(nullptr);
  table.SetDatabaseName(Utf8ToString(DatabaseFile(rows)));
  table.SetTableName(u"T");
  table.Open();
  TDataSource source(nullptr);
  source.SetDataSet(&table);
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 500, 420);
  auto* grid = new TkfCustomDBGrid(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 480, 400);
  grid->SetDataSource(&source);
  form->Show();
  ProcessMessages();
  auto press = [&](WORD key) {
    SendMessage(grid->GetHandle(), WM_KEYDOWN, key, 1);
    ProcessMessages();
  };
  for (auto _ : state) {
    state.PauseTiming();
    table.SetRecNo(rows / 2 - kScrolls / 4);
    ProcessMessages();
    state.ResumeTiming();
    for (int i = 0; i < kScrolls / 2; ++i) press(VK_DOWN);
    for (int i = 0; i < kScrolls / 2; ++i) press(VK_UP);
  }
  if (table.GetRecNo() != rows / 2 - kScrolls / 4) state.SkipWithError("the grid did not come back");
  state.counters["us_per_scroll"] = benchmark::Counter(
      kScrolls * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_MiB"] = PeakResidentMiB();
  grid->SetDataSource(nullptr);
}
BENCHMARK(BM_GridScrollByOneRecord)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  MakeDatabase(1000);
  MakeDatabase(1000000);
  return RunBenchmarks(argc, argv);
}
