// The published grid's SelectAll over an SQLite table of 10,000 rows and
// one of 100,000: every record marked, the marks kept sorted in the data
// set's order. Ten times the records should cost about ten times the time
// (the ratio printed at the end; quadratic inserts would make it a hundred).
// UnselectAll runs between the repetitions, outside the timing.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchMain.h"
#include "bench/BenchRatios.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"

namespace {

std::string DatabaseFile(int rows) {
  return (std::filesystem::temp_directory_path() / ("orv-grid-selectall-" + std::to_string(rows) + ".sqlite")).string();
}

// T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20)).
void MakeDatabase(int rows) {
  const std::string file = DatabaseFile(rows);
  if (std::filesystem::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20)); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO T (NAME) VALUES (?)", -1, &insert, nullptr);
  for (int i = 0; i < rows; ++i) {
    const std::string name = "Name " + std::to_string(i);
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void BM_GridSelectAll(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TTable table(nullptr);
  table.SetDatabaseName(Utf8ToString(DatabaseFile(rows)));
  table.SetTableName(u"T");
  table.Open();
  TDataSource source(nullptr);
  source.SetDataSet(&table);
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 500, 420);
  auto* grid = new TkfDBGrid(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 480, 400);
  grid->SetOptions(grid->GetOptions() + TkfDBGridOptions{dgMultiSelect});
  grid->SetDataSource(&source);
  form->Show();
  ProcessMessages();
  for (auto _ : state) {
    grid->SelectAll();
    state.PauseTiming();
    if (grid->GetSelectedList()->GetCount() != rows) state.SkipWithError("not every record was selected");
    grid->UnselectAll();
    ProcessMessages();
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;
  grid->SetDataSource(nullptr);
}
BENCHMARK(BM_GridSelectAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  MakeDatabase(10000);
  MakeDatabase(100000);
  TRatioReporter reporter;
  const auto ratios = [&reporter] {
    reporter.Ratio("SelectAll 100,000 rows / 10,000 rows (goal <= 12)", "BM_GridSelectAll/100000/repeats:5",
                   "BM_GridSelectAll/10000/repeats:5");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  };
  return RunBenchmarks(argc, argv, ratios, &reporter);
}
