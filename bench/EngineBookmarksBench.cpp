// Bookmarks compared during a long walk: every record of a table of 100,000
// rows, walked in the order of an index, is compared with the bookmark of the
// record a given distance before it, as a grid comparing its selected rows
// with the current one does. The keyset grows by a block at a time under the
// walk; each comparison looks both rows up in it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <deque>
#include <filesystem>
#include <string>

#include "bench/BenchMain.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

constexpr int kRows = 100000;

std::string DatabaseFile() {
  return (std::filesystem::temp_directory_path() / "orv-engine-bookmarks-bench.sqlite").string();
}

// T (ID INTEGER PRIMARY KEY, K INTEGER), K descending as the IDs ascend, indexed.
void MakeDatabase() {
  const std::string file = DatabaseFile();
  if (std::filesystem::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  const std::string sql = "CREATE TABLE T (ID INTEGER PRIMARY KEY, K INTEGER);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(kRows) + ") INSERT INTO T SELECT i, " + std::to_string(kRows) +
                          " - i FROM n; CREATE INDEX BYK ON T (K);";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void BM_Engine_CompareBookmarksWalk(benchmark::State& state) {
  const auto distance = static_cast<std::size_t>(state.range(0));
  TTable t(nullptr);
  t.SetDatabaseName(Utf8ToString(DatabaseFile()));
  t.SetTableName(u"T");
  t.SetIndexFieldNames(u"K");
  t.Open();
  for (auto _ : state) {
    std::deque<TBookmark> behind;
    long before = 0;
    for (t.First(); !t.GetEOF(); t.Next()) {
      TBookmark here = t.GetBookmark();
      if (behind.size() == distance) {
        if (t.CompareBookmarks(behind.front(), here) < 0) ++before;
        behind.pop_front();
      }
      behind.push_back(std::move(here));
    }
    benchmark::DoNotOptimize(before);
    if (before != kRows - static_cast<long>(distance)) state.SkipWithError("bookmarks out of order");
  }
  t.Close();
}

BENCHMARK(BM_Engine_CompareBookmarksWalk)->Arg(1000)->Arg(30000)->Iterations(1)->Repetitions(3)->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  MakeDatabase();
  return RunBenchmarks(argc, argv);
}
