// The Keyflow table's record filter against SQL: a scan of 1,000,000 rows
// keeping those whose QTY is above 900 (one in ten), once through OnFilter
// reading the value with kfFilterField, once as a WHERE clause run by
// sqlite3 on the same file. Both sides run in turns in one process, the
// same number of times, and read every kept row's fields (ID, NAME, QTY) in
// table order; the sums of what they read must agree. The process's peak
// resident memory is reported after the run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "keyflow/common/Kftable.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kRounds = 11;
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

// One side's pass: the kept rows in table order, each row's three fields
// read (the text copied), summed so that nothing is skipped.
struct TPass {
  long long rows = 0, idSum = 0, qtySum = 0, nameChars = 0;
};

TPass KftablePass(TkfTable& t) {
  TPass p;
  t.Refresh();
  TField* id = t.FieldByName(u"ID");
  TField* name = t.FieldByName(u"NAME");
  TField* qty = t.FieldByName(u"QTY");
  for (t.First(); !t.GetEOF(); t.Next()) {
    ++p.rows;
    p.idSum += id->GetAsInteger();
    p.nameChars += static_cast<long long>(name->GetAsString().size());
    p.qtySum += qty->GetAsInteger();
  }
  return p;
}

TPass SqlitePass(sqlite3* db) {
  TPass p;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT ID, NAME, QTY FROM T WHERE QTY > 900", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    ++p.rows;
    p.idSum += sqlite3_column_int64(s, 0);
    const unsigned char* text = sqlite3_column_text(s, 1);
    const std::string copy(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
    p.nameChars += static_cast<long long>(copy.size());
    p.qtySum += sqlite3_column_int64(s, 2);
  }
  sqlite3_finalize(s);
  return p;
}

// Both sides in every iteration, in turns (A B, then B A), on the same rows;
// the iteration time is ours, the counters the medians of both sides and of
// the ratio ours / sqlite's with its lowest and highest, in wall time and in
// the thread's processor time (which a loaded machine does not blur).
void BM_FilterPaired(benchmark::State& state) {
  TkfTable t(nullptr);
  t.SetDatabaseName(Utf8ToString(DatabaseFile()));
  t.SetTableName(u"T");
  t.Open();
  t.SetOnFilter([](TkfTable* table, bool& accept) { accept = table->kfFilterField(u"QTY")->GetAsInteger() > kLimit; });
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabaseFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  using Clock = std::chrono::steady_clock;
  const auto cpuNow = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  };
  std::vector<double> ours, theirs, ratio, cpuRatio;
  int round = 0;
  for (auto _ : state) {
    TPass a, b;
    double ta = 0, tb = 0, ca = 0, cb = 0;
    const auto runOurs = [&] {
      const auto t0 = Clock::now();
      const double c0 = cpuNow();
      a = KftablePass(t);
      ca = cpuNow() - c0;
      ta = std::chrono::duration<double>(Clock::now() - t0).count();
    };
    const auto runTheirs = [&] {
      const auto t0 = Clock::now();
      const double c0 = cpuNow();
      b = SqlitePass(db);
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
    if (a.rows != b.rows || a.idSum != b.idSum || a.qtySum != b.qtySum || a.nameChars != b.nameChars) {
      state.SkipWithError("the two sides kept different rows");
      break;
    }
    state.SetIterationTime(ta);
    ours.push_back(ta * 1e3);
    theirs.push_back(tb * 1e3);
    ratio.push_back(ta / tb);
    if (cb > 0) cpuRatio.push_back(ca / cb);
    state.counters["rows"] = static_cast<double>(a.rows);
  }
  sqlite3_close(db);
  if (ratio.empty()) return;
  // Both sides ran in this process: the rows our side holds show here.
  state.counters["peak_MiB"] = PeakResidentMiB();
  state.counters["kftable_ms"] = Median(ours);
  state.counters["sqlite_ms"] = Median(theirs);
  ReportRatios(state, "x_sqlite", ratio);
  if (cpuRatio.empty()) return;
  ReportRatios(state, "x_sqlite_cpu", cpuRatio);
}

BENCHMARK(BM_FilterPaired)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);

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
