// The filter dialog's local filtering against the same condition as a
// WHERE clause run by SQLite, on a table of 1,000,000 rows:
//   - BM_LocalScan: the criteria "NAME starts with b", "PRICE from 10 to 50"
//     and "NOTE contains gelb" applied to a TTable by the record handler,
//     against SELECT ... WHERE NAME LIKE 'b%' AND PRICE BETWEEN 10 AND 50
//     AND NOTE LIKE '%gelb%' (goal: at most 3 times SQLite's time);
//   - BM_IndexRange: "NAME starts with Ba" (case-sensitive) through the
//     index range of a TkfTable on its NAME index, against NAME GLOB 'Ba*',
//     which SQLite answers from its index on NAME (goal: at most 2 times).
// Both sides run in turns in one process (A B, then B A), each applying the
// criteria afresh and reading every kept row's fields; the sums of what
// they read must agree. Counters: the medians of both sides, of
// the ratio ours / SQLite's with its lowest and highest, and each side's
// largest growth of resident memory above what the process held before it ran.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "keyflow/common/Kftable.h"
#include "keyflow/grid/kffilterdialog.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kRounds = 7;

std::string DatabaseFile() {
  return (std::filesystem::temp_directory_path() / "orv-kf-query-filter-bench.sqlite").string();
}

// T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), PRICE FLOAT, NOTE TEXT) with
// an index on NAME. Names start with one of 26 capitals and 26 small
// letters; prices run through 0.00 to 99.99; a fifth of the notes hold "gelb".
void MakeDatabase() {
  const std::string file = DatabaseFile();
  if (std::filesystem::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), PRICE FLOAT, NOTE TEXT); BEGIN", nullptr,
               nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO T (NAME, PRICE, NOTE) VALUES (?, ?, ?)", -1, &insert, nullptr);
  static const char* const colours[] = {"rot", "gelb", "blau", "grün", "weiß"};
  unsigned h = 12345;
  for (int i = 1; i <= kRows; ++i) {
    h = h * 1103515245u + 12345u;
    const unsigned r = h >> 8;
    std::string name(1, static_cast<char>('A' + r % 26));
    name += static_cast<char>('a' + (r / 26) % 26);
    name += std::to_string(i);
    const std::string note = "Eine Notiz, " + std::string(colours[(r / 676) % 5]) + " wie der Himmel " + std::to_string(i);
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 2, static_cast<double>((r / 3380) % 10000) / 100.0);
    sqlite3_bind_text(insert, 3, note.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT; CREATE INDEX BYNAME ON T (NAME)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// What one side read: the kept rows in table order, each row's fields.
struct TPass {
  long long rows = 0, idSum = 0, priceCents = 0, textChars = 0;
  bool operator==(const TPass&) const = default;
};

TPass ReadRows(TDataSet& t, bool note) {
  TPass p;
  TField* id = t.FieldByName(u"ID");
  TField* name = t.FieldByName(u"NAME");
  TField* price = t.FieldByName(u"PRICE");
  TField* memo = t.FieldByName(u"NOTE");
  for (t.First(); !t.GetEOF(); t.Next()) {
    ++p.rows;
    p.idSum += id->GetAsInteger();
    p.priceCents += static_cast<long long>(price->GetAsFloat() * 100.0 + 0.5);
    p.textChars += static_cast<long long>(name->GetAsString().size());
    if (note) p.textChars += static_cast<long long>(memo->GetAsString().size());
  }
  return p;
}

TPass SqlitePass(sqlite3* db, const char* where, bool note) {
  TPass p;
  sqlite3_stmt* s = nullptr;
  const std::string sql = std::string("SELECT ID, NAME, PRICE, NOTE FROM T WHERE ") + where;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    ++p.rows;
    p.idSum += sqlite3_column_int64(s, 0);
    p.priceCents += static_cast<long long>(sqlite3_column_double(s, 2) * 100.0 + 0.5);
    // Texts as UTF-16, the form our side reads them in.
    p.textChars += sqlite3_column_bytes16(s, 1) / 2;
    if (note) p.textChars += sqlite3_column_bytes16(s, 3) / 2;
  }
  sqlite3_finalize(s);
  return p;
}

// Resident memory: the peak is set back to the current size before a side
// runs, so that each side's peak is its own.
long ReadStatusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs both sides `kRounds` times in turns and reports as described above.
void Paired(benchmark::State& state, const std::function<TPass()>& ours, const std::function<TPass()>& theirs) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> tOurs, tTheirs, ratio, mOurs, mTheirs;
  int round = 0;
  for (auto _ : state) {
    TPass a, b;
    double ta = 0, tb = 0;
    auto run = [](const std::function<TPass()>& side, TPass& pass, double& seconds, std::vector<double>& peaks) {
      ResetPeak();
      const long before = ReadStatusKiB("VmRSS:");
      const auto t0 = Clock::now();
      pass = side();
      seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      peaks.push_back(static_cast<double>(ReadStatusKiB("VmHWM:") - before) / 1024.0);
    };
    if (round++ % 2 == 0) {
      run(ours, a, ta, mOurs);
      run(theirs, b, tb, mTheirs);
    } else {
      run(theirs, b, tb, mTheirs);
      run(ours, a, ta, mOurs);
    }
    if (!(a == b) || a.rows == 0) {
      std::fprintf(stderr, "ours %lld rows, sqlite %lld rows\n", a.rows, b.rows);
      state.SkipWithError("the two sides kept different rows");
      break;
    }
    state.SetIterationTime(ta);
    tOurs.push_back(ta * 1e3);
    tTheirs.push_back(tb * 1e3);
    ratio.push_back(ta / tb);
    state.counters["rows"] = static_cast<double>(a.rows);
  }
  if (ratio.empty()) return;
  state.counters["ours_ms"] = Median(tOurs);
  state.counters["sqlite_ms"] = Median(tTheirs);
  ReportRatios(state, "x_sqlite", ratio);
  // Freed memory stays resident, so a side grows the process only the first
  // time it needs more: the largest growth is its peak.
  state.counters["ours_peak_MiB"] = *std::max_element(mOurs.begin(), mOurs.end());
  state.counters["sqlite_peak_MiB"] = *std::max_element(mTheirs.begin(), mTheirs.end());
}

TkfFieldInfo& Criterion(TkfFilterDialog& d, const char16_t* field, TkfFilterMatchType type, const String& value) {
  TkfFieldInfo& c = d.AddFieldInfo();
  c.FieldName = c.DisplayLabel = field;
  c.MatchType = type;
  c.FilterValue = value;
  return c;
}

void BM_LocalScan(benchmark::State& state) {
  TTable t(nullptr);
  t.SetDatabaseName(Utf8ToString(DatabaseFile()));
  t.SetTableName(u"T");
  t.Open();
  TDataSource source(nullptr);
  source.SetDataSet(&t);
  TkfFilterDialog dialog(nullptr);
  dialog.SetDataSource(&source);
  dialog.ShowDialog = false;
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  Paired(
      state,
      [&] {
        dialog.FieldInfo.clear();
        Criterion(dialog, u"NAME", fdMatchStart, u"b");
        TkfFieldInfo& price = Criterion(dialog, u"PRICE", fdMatchRange, String());
        price.MinValue = u"10";
        price.MaxValue = u"50";
        Criterion(dialog, u"NOTE", fdMatchAny, u"gelb");
        if (!dialog.Execute()) return TPass();
        return ReadRows(t, true);
      },
      [&] { return SqlitePass(db, "NAME LIKE 'b%' AND PRICE BETWEEN 10 AND 50 AND NOTE LIKE '%gelb%'", true); });
  dialog.SetDataSource(nullptr);
  sqlite3_close(db);
}
BENCHMARK(BM_LocalScan)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);

void BM_IndexRange(benchmark::State& state) {
  TkfTable t(nullptr);
  t.SetDatabaseName(Utf8ToString(DatabaseFile()));
  t.SetTableName(u"T");
  t.SetIndexName(u"BYNAME");
  t.Open();
  TDataSource source(nullptr);
  source.SetDataSet(&t);
  TkfFilterDialog dialog(nullptr);
  dialog.SetDataSource(&source);
  dialog.ShowDialog = false;
  dialog.FilterOptimization = fdUseActiveIndex;
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  Paired(
      state,
      [&] {
        dialog.FieldInfo.clear();
        Criterion(dialog, u"NAME", fdMatchStart, u"Ba").CaseSensitive = true;
        if (!dialog.Execute() || !dialog.FRangeApplied) return TPass();
        return ReadRows(t, false);
      },
      [&] { return SqlitePass(db, "NAME GLOB 'Ba*'", false); });
  dialog.SetDataSource(nullptr);
  sqlite3_close(db);
}
BENCHMARK(BM_IndexRange)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  MakeDatabase();
  StartUnits();
  SetModalAnswerer([](const TModalRequest& r) {
    std::fprintf(stderr, "message: %s\n", StringToUtf8(r.Text).c_str());
    return IDOK;
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetModalAnswerer(nullptr);
  StopUnits();
  return 0;
}
