// The lookup list grid over a Keyflow table on SQLite of 1,000 rows and one
// of 1,000,000, ordered by a case-insensitive name index the sqlite3 client
// made: 20 rows of three columns, scrolled by one record at a time (500 down
// and 500 up, from a quarter into the table), each followed by the list's
// repaint, on the headless display. Both sizes run in one process;
// the time per scrolled row, the rows shown and the process's peak resident
// memory are counters, and the ratio of the two sizes is printed at the end:
// the cost per row should not grow with the table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchMain.h"
#include "bench/BenchRatios.h"
#include "keyflow/common/Kftable.h"
#include "keyflow/lookup/kfdblook.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kScrolls = 1000;
constexpr int kShownRows = 20;

std::string DatabaseFile(int rows) {
  return (std::filesystem::temp_directory_path() / ("orv-lookup-list-" + std::to_string(rows) + ".sqlite")).string();
}

// L (NAME, CITY, CODE) with the index BYNAME (NAME COLLATE NOCASE); the
// names spread over the same range at both sizes, a few with umlauts.
void MakeDatabase(int rows) {
  const std::string file = DatabaseFile(rows);
  if (std::filesystem::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE L (NAME VARCHAR(30), CITY VARCHAR(20), CODE VARCHAR(8)); BEGIN", nullptr, nullptr,
               nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO L (NAME, CITY, CODE) VALUES (?, ?, ?)", -1, &insert, nullptr);
  static const char* const kSurnames[] = {"Becker", "Fischer", "Müller", "Schmidt", "Weber", "Öztürk"};
  static const char* const kCities[] = {"Berlin", "Hamburg", "München", "Köln"};
  const long long step = 10000000LL / rows;
  for (int i = 0; i < rows; ++i) {
    const long long n = (static_cast<long long>(i) * 7919) % rows * step;
    std::string number = std::to_string(n);
    number.insert(0, number.size() < 7 ? 7 - number.size() : 0, '0');
    const std::string name = std::string(kSurnames[i % 6]) + " " + number;
    const std::string code = "C" + std::to_string(n % 100000);
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, kCities[i % 4], -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT; CREATE INDEX BYNAME ON L (NAME COLLATE NOCASE);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void BM_LookupListScroll(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  MakeDatabase(rows);
  TkfTable table(nullptr);
  table.SetDatabaseName(Utf8ToString(DatabaseFile(rows)));
  table.SetTableName(u"L");
  table.SetIndexName(u"BYNAME");
  table.Open();
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 400, 600);
  auto* list = new TkfDBLookupList(form.get());
  list->SetParent(form.get());
  list->SetLookupTable(&table);
  list->SetLookupField(u"NAME");
  form->Show();
  ProcessMessages();
  // The rows' height is known once the list has its window.
  list->SetBounds(0, 0, 380, (list->GetDefaultRowHeight() + 1) * kShownRows + 4);
  ProcessMessages();
  // The table moves a record, the list follows and repaints.
  auto move = [&](int by) {
    table.MoveBy(by);
    UpdateWindow(list->GetHandle());
  };
  String start;
  for (auto _ : state) {
    state.PauseTiming();
    table.FindNearest({TDataValue(String(u"Fischer 5"))});
    start = table.FieldByName(u"NAME")->GetAsString();
    ProcessMessages();
    state.ResumeTiming();
    for (int i = 0; i < kScrolls / 2; ++i) move(1);
    for (int i = 0; i < kScrolls / 2; ++i) move(-1);
  }
  if (table.FieldByName(u"NAME")->GetAsString() != start) state.SkipWithError("the list did not come back");
  state.counters["us_per_row"] = benchmark::Counter(
      kScrolls * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["rows_shown"] = list->GetVisibleRowCount();
  state.counters["columns"] = list->GetColCount();
  state.counters["peak_MiB"] = PeakResidentMiB();
}
BENCHMARK(BM_LookupListScroll)->Arg(1000)->Arg(1000000)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TRatioReporter reporter;
  const auto ratio = [&reporter] {
    reporter.Ratio("scroll one row: 1,000,000 / 1,000 lookup rows", "BM_LookupListScroll/1000000/repeats:5",
                   "BM_LookupListScroll/1000/repeats:5");
    reporter.Ratio("cpu scroll one row: 1,000,000 / 1,000 lookup rows", "cpu BM_LookupListScroll/1000000/repeats:5",
                   "cpu BM_LookupListScroll/1000/repeats:5");
  };
  return RunBenchmarks(argc, argv, ratio, &reporter);
}
