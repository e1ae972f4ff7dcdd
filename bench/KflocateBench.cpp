// The Keyflow record search against SQL: a search for a text anywhere in a
// name, ignoring case, over 1,000,000 rows of an SQLite table whose one
// matching row is near the end; once through kfLocateRecord on the engine's
// table (reading the records forward), once as
//   SELECT rowid FROM T WHERE NAME LIKE '%...%' LIMIT 1
// through the sqlite3 C API on the same file: sqlite3's LIKE ignores the case
// of ASCII letters itself, the fastest form it has for this answer (the needle
// is ASCII; an upper() around the column would only slow sqlite's side). Both sides run in turns in one
// process, the same number of times, and must find the same row.
// BM_OursAlone and BM_SqliteAlone run one side each, for the peak memory of
// a process that runs only that side (run them one per process).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "keyflow/common/Kflocate.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kTarget = 999937;
constexpr int kRounds = 11;
// Stored in upper case in the target's name; searched for in lower case.
constexpr char kNeedle[] = "qx7z";

std::string DatabaseFile() {
  return (std::filesystem::temp_directory_path() / "orv-kflocate-bench.sqlite").string();
}

// T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), QTY INTEGER); names like
// "Kunde 123 Müller", mixed case, with an umlaut; the target's holds "QX7Z".
void MakeDatabase() {
  const std::string file = DatabaseFile();
  if (std::filesystem::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), QTY INTEGER); BEGIN", nullptr, nullptr,
               nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO T (ID, NAME, QTY) VALUES (?, ?, ?)", -1, &insert, nullptr);
  static const char* const kSurnames[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner"};
  for (int i = 1; i <= kRows; ++i) {
    std::string name = "Kunde " + std::to_string(i) + " " + kSurnames[i % 7];
    if (i == kTarget) name = "Kunde " + std::to_string(i) + " QX7Z Becker";
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, i % 1000);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

std::unique_ptr<TTable> OpenTable() {
  auto t = std::make_unique<TTable>(nullptr);
  t->SetDatabaseName(Utf8ToString(DatabaseFile()));
  t->SetTableName(u"T");
  t->Open();
  return t;
}

// Ours: from the first record, as the locate dialog's First button runs it.
long long OursFind(TTable& t) {
  t.First();
  if (!kfLocateRecord(true, &t, u"NAME", Utf8ToString(kNeedle), mtPartialMatchAny, false, false)) return 0;
  return t.FieldByName(u"ID")->GetAsInteger();
}

long long SqliteFind(sqlite3* db) {
  const std::string sql = std::string("SELECT rowid FROM T WHERE NAME LIKE '%") + kNeedle + "%' LIMIT 1";
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
  long long id = 0;
  if (sqlite3_step(s) == SQLITE_ROW) id = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  return id;
}

// Both sides in every iteration, in turns (A B, then B A); the iteration
// time is ours, the counters the medians of both sides and of the ratio
// ours / sqlite's with its lowest and highest.
void BM_LocatePaired(benchmark::State& state) {
  auto t = OpenTable();
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  using Clock = std::chrono::steady_clock;
  std::vector<double> ours, theirs, ratio;
  int round = 0;
  for (auto _ : state) {
    long long a = 0, b = 0;
    double ta = 0, tb = 0;
    const auto runOurs = [&] {
      const auto t0 = Clock::now();
      a = OursFind(*t);
      ta = std::chrono::duration<double>(Clock::now() - t0).count();
    };
    const auto runTheirs = [&] {
      const auto t0 = Clock::now();
      b = SqliteFind(db);
      tb = std::chrono::duration<double>(Clock::now() - t0).count();
    };
    if (round++ % 2 == 0) {
      runOurs();
      runTheirs();
    } else {
      runTheirs();
      runOurs();
    }
    if (a != kTarget || b != kTarget) {
      state.SkipWithError("the two sides found different rows");
      break;
    }
    state.SetIterationTime(ta);
    ours.push_back(ta * 1e3);
    theirs.push_back(tb * 1e3);
    ratio.push_back(ta / tb);
  }
  sqlite3_close(db);
  if (ratio.empty()) return;
  state.counters["kflocate_ms"] = Median(ours);
  state.counters["sqlite_ms"] = Median(theirs);
  ReportRatios(state, "x_sqlite", ratio);
}
BENCHMARK(BM_LocatePaired)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);

void BM_OursAlone(benchmark::State& state) {
  auto t = OpenTable();
  for (auto _ : state)
    if (OursFind(*t) != kTarget) state.SkipWithError("not found");
}
BENCHMARK(BM_OursAlone)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SqliteAlone(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : state)
    if (SqliteFind(db) != kTarget) state.SkipWithError("not found");
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteAlone)->Iterations(3)->Unit(benchmark::kMillisecond);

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
