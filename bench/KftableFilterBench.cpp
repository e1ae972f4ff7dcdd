// The Keyflow table's record filter against SQL: a scan of 1,000,000 rows
// keeping those whose QTY is above 900 (one in ten), once through OnFilter
// reading the value with kfFilterField, once as a WHERE clause run by
// sqlite3 on the same file. Both sides read the rows in table order and read
// every field of the rows kept; each pair runs in one process, repetitions
// give the spread.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "keyflow/common/Kftable.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kRepetitions = 5;
constexpr int kLimit = 900;

std::string DatabaseFile() {
  return (std::filesystem::temp_directory_path() / "orv-kftable-filter-bench.sqlite").string();
}

// T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER), QTY = ID mod 1000.
void MakeDatabase() {
  const std::string file = DatabaseFile();
  if (std::filesystem::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER); BEGIN", nullptr, nullptr,
               nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO T (NAME, QTY) VALUES (?, ?)", -1, &insert, nullptr);
  for (int i = 1; i <= kRows; ++i) {
    const std::string name = "N" + std::to_string(i);
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, i % 1000);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void BM_Kftable_OnFilter(benchmark::State& state) {
  TkfTable t(nullptr);
  t.SetDatabaseName(Utf8ToString(DatabaseFile()));
  t.SetTableName(u"T");
  t.Open();
  t.SetOnFilter([](TkfTable* table, bool& accept) { accept = table->kfFilterField(u"QTY")->GetAsInteger() > kLimit; });
  TField* const id = t.FieldByName(u"ID");
  TField* const name = t.FieldByName(u"NAME");
  TField* const qty = t.FieldByName(u"QTY");
  int count = 0;
  for (auto _ : state) {
    t.Refresh();
    count = 0;
    long long sum = 0;
    for (t.First(); !t.GetEOF(); t.Next()) {
      sum += id->GetAsInteger() + qty->GetAsInteger() + static_cast<long long>(name->GetAsString().size());
      ++count;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["rows"] = count;
}

void BM_Sqlite_Where(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabaseFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  int count = 0;
  for (auto _ : state) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, NAME, QTY FROM T WHERE QTY > 900", -1, &s, nullptr);
    count = 0;
    long long sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      sqlite3_column_text(s, 1);
      sum += sqlite3_column_int64(s, 0) + sqlite3_column_int64(s, 2) + sqlite3_column_bytes(s, 1);
      ++count;
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(s);
  }
  state.counters["rows"] = count;
  sqlite3_close(db);
}

BENCHMARK(BM_Kftable_OnFilter)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_Where)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  MakeDatabase();
  StartUnits();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  StopUnits();
  return 0;
}
