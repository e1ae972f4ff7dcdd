// The table engine against the same work done with plain sqlite3 calls, on a
// table of 1,000,000 rows (and one of 1,000 for the paging comparison):
// opening on an index and moving to the last record, paging through 1,000
// screens of 30 rows, 10,000 key searches, applying a filter, and a full scan
// reading every field of a table of six columns. Each pair runs in one
// process, so the ratios compare like with like; repetitions give the spread.
// The scan runs its two sides in turns in every round (BM_ScanPaired) and
// each side alone for its peak memory (BM_ScanAlone, one per process).
// The keyset's memory and the growth of the process's resident memory are
// reported as counters.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRatios.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"

namespace {

constexpr int kScreen = 30;
constexpr int kScreens = 1000;
constexpr int kSearches = 10000;
constexpr int kRepetitions = 5;

std::string DatabaseFile(int rows) {
  return (std::filesystem::temp_directory_path() / ("orv-engine-bench-" + std::to_string(rows) + ".sqlite")).string();
}

// T (ID INTEGER PRIMARY KEY, K INTEGER, NAME VARCHAR(20)), K a permutation of the IDs, indexed.
void MakeDatabase(int rows) {
  const std::string file = DatabaseFile(rows);
  if (std::filesystem::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, K INTEGER, NAME VARCHAR(20)); BEGIN", nullptr, nullptr, nullptr);
  std::vector<int> keys(rows);
  for (int i = 0; i < rows; ++i) keys[i] = i;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO T (K, NAME) VALUES (?, ?)", -1, &insert, nullptr);
  for (int i = 0; i < rows; ++i) {
    const std::string name = "N" + std::to_string(keys[i]);
    sqlite3_bind_int(insert, 1, keys[i]);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT; CREATE INDEX BYK ON T (K)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

std::string ScanFile() {
  return (std::filesystem::temp_directory_path() / "orv-engine-bench-scan.sqlite").string();
}

constexpr int kScanRows = 1000000;

// S (ID INTEGER PRIMARY KEY, K INTEGER, NAME VARCHAR(20), AMOUNT DOUBLE, BORN DATE, CITY VARCHAR(30)),
// the dates as the engine stores them (day numbers).
void MakeScanDatabase() {
  const std::string file = ScanFile();
  if (std::filesystem::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE S (ID INTEGER PRIMARY KEY, K INTEGER, NAME VARCHAR(20), AMOUNT DOUBLE, BORN DATE, "
               "CITY VARCHAR(30)); BEGIN",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO S (K, NAME, AMOUNT, BORN, CITY) VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
  const char* const cities[] = {"Berlin", "Hamburg", "Köln", "München", "Frankfurt am Main"};
  for (int i = 0; i < kScanRows; ++i) {
    const std::string name = "Name " + std::to_string(static_cast<long long>(i) * 7919 % kScanRows);
    sqlite3_bind_int(insert, 1, i * 31 % 1000);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 3, i * 0.25);
    sqlite3_bind_double(insert, 4, 20000 + i % 20000);
    sqlite3_bind_text(insert, 5, cities[i % 5], -1, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The process's resident memory in MiB.
double ResidentMiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::unique_ptr<TTable> OpenTable(int rows) {
  auto t = std::make_unique<TTable>(nullptr);
  t->SetDatabaseName(Utf8ToString(DatabaseFile(rows)));
  t->SetTableName(u"T");
  t->SetIndexName(u"BYK");
  t->Open();
  return t;
}

class TGridLink : public TDataLink {};

// --- open on an index and go to the last record

void BM_Engine_OpenLast(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto t = OpenTable(rows);
    t->Last();
    benchmark::DoNotOptimize(t->Fields()[1]->GetAsInteger());
    state.counters["keyset_MB_per_million"] =
        static_cast<double>(t->GetHandle()->KeysetBytes()) / rows * 1e6 / (1024.0 * 1024.0);
  }
}

void BM_Sqlite_OpenLast(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(DatabaseFile(rows).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, K, NAME FROM T ORDER BY K DESC LIMIT 1", -1, &s, nullptr);
    sqlite3_step(s);
    benchmark::DoNotOptimize(sqlite3_column_int(s, 1));
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
}

// --- page through 1,000 screens of 30 rows, reading every row of each screen

void BM_Engine_Paging(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  auto t = OpenTable(rows);
  TDataSource source(nullptr);
  source.SetDataSet(t.get());
  TGridLink link;
  link.SetBufferCount(kScreen);
  link.SetDataSource(&source);
  const int screens = std::min(kScreens, rows / kScreen - 1);
  for (auto _ : state) {
    t->First();
    for (int s = 0; s < screens; ++s) {
      t->MoveBy(kScreen);
      for (int r = 0; r < link.GetRecordCount(); ++r) {
        link.SetActiveRecord(r);
        benchmark::DoNotOptimize(t->Fields()[2]->GetAsString());
      }
    }
  }
  state.counters["screens"] = screens;
  state.counters["us_per_screen"] = benchmark::Counter(screens, benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
}

// The second argument, when 1, reads the file through a memory map: how much
// of the growth with the table's size is the back end's own.
void BM_Sqlite_Paging(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabaseFile(rows).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (state.range(1) == 1) sqlite3_exec(db, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
  sqlite3_stmt* page = nullptr;
  sqlite3_prepare_v2(db, "SELECT ID, K, NAME FROM T WHERE K > ? ORDER BY K LIMIT 30", -1, &page, nullptr);
  const int screens = std::min(kScreens, rows / kScreen - 1);
  for (auto _ : state) {
    int last = -1;
    for (int s = 0; s <= screens; ++s) {
      sqlite3_bind_int(page, 1, last);
      while (sqlite3_step(page) == SQLITE_ROW) {
        last = sqlite3_column_int(page, 1);
        benchmark::DoNotOptimize(sqlite3_column_text(page, 2));
      }
      sqlite3_reset(page);
    }
  }
  sqlite3_finalize(page);
  sqlite3_close(db);
  state.counters["us_per_screen"] = benchmark::Counter(screens + 1, benchmark::Counter::kIsIterationInvariantRate |
                                                                        benchmark::Counter::kInvert);
}

// --- FindKey 10,000 times

std::vector<int> SearchKeys(int rows) {
  std::vector<int> keys(kSearches);
  std::mt19937 random(11);
  for (int& k : keys) k = static_cast<int>(random() % rows);
  return keys;
}

void BM_Engine_FindKey(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  auto t = OpenTable(rows);
  const std::vector<int> keys = SearchKeys(rows);
  for (auto _ : state)
    for (int k : keys) {
      t->FindKey({TDataValue(k)});
      benchmark::DoNotOptimize(t->Fields()[2]->GetAsString());
    }
}

void BM_Sqlite_FindKey(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabaseFile(rows).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* find = nullptr;
  sqlite3_prepare_v2(db, "SELECT ID, K, NAME FROM T WHERE K = ?", -1, &find, nullptr);
  const std::vector<int> keys = SearchKeys(rows);
  for (auto _ : state)
    for (int k : keys) {
      sqlite3_bind_int(find, 1, k);
      sqlite3_step(find);
      benchmark::DoNotOptimize(sqlite3_column_text(find, 2));
      sqlite3_reset(find);
    }
  sqlite3_finalize(find);
  sqlite3_close(db);
}

// --- a filter: the names that begin with N12, in index order

void BM_Engine_Filter(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  auto t = OpenTable(rows);
  for (auto _ : state) {
    t->SetFilter(u"NAME = 'N12*'");
    t->SetFiltered(true);
    benchmark::DoNotOptimize(t->GetRecordCount());
    t->SetFiltered(false);
    t->SetFilter(u"");
  }
}

void BM_Sqlite_Filter(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabaseFile(rows).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID FROM T WHERE NAME LIKE 'N12%' ORDER BY K", -1, &s, nullptr);
    std::vector<sqlite3_int64> ids;
    while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s, 0));
    benchmark::DoNotOptimize(ids.size());
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
}

// --- a full scan in table order, reading every field of every row

// What one side read: both sides must agree on it.
struct TScanPass {
  long long rows = 0, keys = 0, chars = 0;
  double numbers = 0;
};

TScanPass EngineScan(TTable& t) {
  TScanPass p;
  TField* const id = t.Fields()[0];
  TField* const k = t.Fields()[1];
  TField* const name = t.Fields()[2];
  TField* const amount = t.Fields()[3];
  TField* const born = t.Fields()[4];
  TField* const city = t.Fields()[5];
  for (t.First(); !t.GetEOF(); t.Next()) {
    ++p.rows;
    p.keys += id->GetAsInteger() + k->GetAsInteger();
    p.chars += static_cast<long long>(name->GetAsString().size() + city->GetAsString().size());
    p.numbers += amount->GetAsFloat() + born->GetAsDateTime();
  }
  return p;
}

// The same reads through sqlite3, each text made the String a field gives
// (through the same conversion from UTF-8): everything read must agree.
TScanPass SqliteScan(sqlite3* db) {
  TScanPass p;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT ID, K, NAME, AMOUNT, BORN, CITY FROM S", -1, &s, nullptr);
  const auto text = [s](int column) {
    const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return Utf8ToString(std::string_view(chars, static_cast<std::size_t>(sqlite3_column_bytes(s, column))));
  };
  while (sqlite3_step(s) == SQLITE_ROW) {
    ++p.rows;
    p.keys += sqlite3_column_int64(s, 0) + sqlite3_column_int64(s, 1);
    p.chars += static_cast<long long>(text(2).size() + text(5).size());
    p.numbers += sqlite3_column_double(s, 3) + sqlite3_column_double(s, 4);
  }
  sqlite3_finalize(s);
  return p;
}

std::unique_ptr<TTable> OpenScanTable() {
  auto t = std::make_unique<TTable>(nullptr);
  t->SetDatabaseName(Utf8ToString(ScanFile()));
  t->SetTableName(u"S");
  t->Open();
  return t;
}

// Opened as the engine opens its files: a connection of one thread, no mutex.
sqlite3* OpenScanDatabase() {
  sqlite3* db = nullptr;
  sqlite3_open_v2(ScanFile().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  return db;
}

// Both sides in every round, in turns (ours then sqlite's, then the other
// way round), each opening its table anew; the iteration time is ours, the
// counters the medians of both sides and of the ratio ours / sqlite's with
// its lowest and highest, in wall time and in the thread's processor time
// (on a loaded machine the wall time is mostly waiting for a processor).
void BM_ScanPaired(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto cpuNow = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  };
  std::vector<double> ours, theirs, ratio, cpuRatio;
  int round = 0;
  for (auto _ : state) {
    TScanPass a, b;
    double ta = 0, tb = 0, ca = 0, cb = 0;
    const auto runOurs = [&] {
      const auto t0 = Clock::now();
      const double c0 = cpuNow();
      auto t = OpenScanTable();
      a = EngineScan(*t);
      t.reset();
      ca = cpuNow() - c0;
      ta = std::chrono::duration<double>(Clock::now() - t0).count();
    };
    const auto runTheirs = [&] {
      const auto t0 = Clock::now();
      const double c0 = cpuNow();
      sqlite3* db = OpenScanDatabase();
      b = SqliteScan(db);
      sqlite3_close(db);
      cb = cpuNow() - c0;
      tb = std::chrono::duration<double>(Clock::now() - t0).count();
    };
    if (round++ % 2 == 0) {
      runOurs();
      runTheirs();
    } else {
      runTheirs();
      runOurs();
    }
    if (a.rows != kScanRows || a.rows != b.rows || a.keys != b.keys || a.chars == 0 || a.chars != b.chars ||
        std::abs(a.numbers - b.numbers) > 1e-6 * std::abs(b.numbers)) {
      state.SkipWithError("the two sides read different values");
      break;
    }
    state.SetIterationTime(ta);
    ours.push_back(ta * 1e3);
    theirs.push_back(tb * 1e3);
    ratio.push_back(ta / tb);
    if (cb > 0) cpuRatio.push_back(ca / cb);
  }
  if (ratio.empty()) return;
  state.counters["engine_ms"] = Median(ours);
  state.counters["sqlite_ms"] = Median(theirs);
  ReportRatios(state, "x_sqlite", ratio);
  if (cpuRatio.empty()) return;
  ReportRatios(state, "x_sqlite_cpu", cpuRatio);
}

// One side alone, for the peak memory of a process that runs only that side:
// run each in a process of its own (--benchmark_filter=BM_ScanAlone/0, /1).
// Argument 0 is ours, 1 sqlite's.
void BM_ScanAlone(benchmark::State& state) {
  const double before = ResidentMiB();
  double grown = 0;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      auto t = OpenScanTable();
      benchmark::DoNotOptimize(EngineScan(*t).rows);
      grown = std::max(grown, ResidentMiB() - before);
      state.counters["keyset_MB"] = static_cast<double>(t->GetHandle()->KeysetBytes()) / (1024.0 * 1024.0);
    } else {
      sqlite3* db = OpenScanDatabase();
      benchmark::DoNotOptimize(SqliteScan(db).rows);
      grown = std::max(grown, ResidentMiB() - before);
      sqlite3_close(db);
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["rss_growth_MB"] = grown;
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

#define ORV_ENGINE_BENCH(name, ...) \
  BENCHMARK(name)->__VA_ARGS__->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)

ORV_ENGINE_BENCH(BM_Engine_OpenLast, Arg(1000000));
ORV_ENGINE_BENCH(BM_Sqlite_OpenLast, Arg(1000000));
ORV_ENGINE_BENCH(BM_Engine_Paging, Arg(1000)->Arg(1000000));
ORV_ENGINE_BENCH(BM_Sqlite_Paging, Args({1000, 0})->Args({1000000, 0})->Args({1000, 1})->Args({1000000, 1}));
ORV_ENGINE_BENCH(BM_Engine_FindKey, Arg(1000000));
ORV_ENGINE_BENCH(BM_Sqlite_FindKey, Arg(1000000));
ORV_ENGINE_BENCH(BM_Engine_Filter, Arg(1000000));
ORV_ENGINE_BENCH(BM_Sqlite_Filter, Arg(1000000));
BENCHMARK(BM_ScanPaired)->UseManualTime()->Iterations(2 * kRepetitions + 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanAlone)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  MakeDatabase(1000);
  MakeDatabase(1000000);
  MakeScanDatabase();
  return RunBenchmarks(argc, argv);
}
