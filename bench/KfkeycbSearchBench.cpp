// The incremental search edit against SQL: the time per typed character
// over 1,000,000 rows of an SQLite Keyflow table ordered by a
// case-insensitive name index, the edit searching for each prefix of a few
// typed names as its delay timer would; once through the edit (FindValue),
// once as one prepared statement through the sqlite3 C API on the same file:
//   SELECT ID FROM T WHERE NAME >= ? COLLATE NOCASE ORDER BY NAME COLLATE NOCASE LIMIT 1
// Both sides run in turns in one process, each character the same number of
// times, and must reach the same row.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "keyflow/common/Kftable.h"
#include "keyflow/lookup/Kfkeycb.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kRounds = 5;
// What the user types, a character at a time.
const char* const kTyped[] = {"Schneider 0042", "müller 5", "Zimmermann 99", "Öz"};

std::string DatabaseFile() {
  return (std::filesystem::temp_directory_path() / "orv-kfkeycb-bench.sqlite").string();
}

// T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), CITY VARCHAR(30)) with the
// index BYNAME (NAME COLLATE NOCASE); names "<surname> <number>".
void MakeDatabase() {
  const std::string file = DatabaseFile();
  if (std::filesystem::exists(file)) return;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), CITY VARCHAR(30)); BEGIN", nullptr,
               nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO T (ID, NAME, CITY) VALUES (?, ?, ?)", -1, &insert, nullptr);
  static const char* const kSurnames[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber",  "Meyer",
                                          "Wagner", "Becker",  "Schulz",    "Hoffmann", "Öztürk", "Zimmermann"};
  static const char* const kCities[] = {"Berlin", "Hamburg", "München", "Köln"};
  unsigned seed = 12345;
  for (int i = 1; i <= kRows; ++i) {
    seed = seed * 1103515245u + 12345u;
    char number[16];
    std::snprintf(number, sizeof number, "%06u", (seed >> 8) % 1000000);
    const std::string name = std::string(kSurnames[(seed >> 4) % 12]) + " " + number;
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, kCities[i % 4], -1, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT; CREATE INDEX BYNAME ON T (NAME COLLATE NOCASE)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

std::vector<std::string> Prefixes() {
  std::vector<std::string> prefixes;
  for (const char* typed : kTyped) {
    const String text = Utf8ToString(typed);
    for (size_t n = 1; n <= text.size(); ++n) prefixes.push_back(StringToUtf8(text.substr(0, n)));
  }
  return prefixes;
}

// Both sides for every prefix in every round, in turns (A B, then B A); the
// counters are the medians per character of both sides and of the ratio
// ours / sqlite's per character, with its lowest and highest.
void BM_SearchPerCharacterPaired(benchmark::State& state) {
  auto table = std::make_unique<TkfTable>(nullptr);
  table->SetDatabaseName(Utf8ToString(DatabaseFile()));
  table->SetTableName(u"T");
  table->SetIndexName(u"BYNAME");
  table->Open();
  TDataSource source(nullptr);
  source.SetDataSet(table.get());
  TkfIncrementalSearch edit(nullptr);
  edit.SetDataSource(&source);
  bool found = false;
  edit.OnAfterSearch = [&](TkfIncrementalSearch*, bool match) { found = match; };

  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* seek = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT ID FROM T WHERE NAME >= ? COLLATE NOCASE ORDER BY NAME COLLATE NOCASE LIMIT 1", -1,
                     &seek, nullptr);

  const std::vector<std::string> prefixes = Prefixes();
  using Clock = std::chrono::steady_clock;
  std::vector<double> ours, theirs, ratio;
  int turn = 0;
  for (auto _ : state) {
    double roundTime = 0;
    for (const std::string& prefix : prefixes) {
      long long a = 0, b = 0;
      double ta = 0, tb = 0;
      const auto runOurs = [&] {
        const auto t0 = Clock::now();
        edit.SetText(Utf8ToString(prefix));
        edit.FindValue();
        ta = std::chrono::duration<double>(Clock::now() - t0).count();
        a = found ? table->FieldByName(u"ID")->GetAsInteger() : 0;
      };
      const auto runTheirs = [&] {
        const auto t0 = Clock::now();
        sqlite3_reset(seek);
        sqlite3_bind_text(seek, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
        b = sqlite3_step(seek) == SQLITE_ROW ? sqlite3_column_int64(seek, 0) : 0;
        tb = std::chrono::duration<double>(Clock::now() - t0).count();
      };
      if (turn++ % 2 == 0) {
        runOurs();
        runTheirs();
      } else {
        runTheirs();
        runOurs();
      }
      // The seek lands on the nearest name; a name not begun by the prefix is no match.
      if (a != 0 && a != b) {
        state.SkipWithError(("the two sides reached different rows for " + prefix).c_str());
        break;
      }
      roundTime += ta;
      ours.push_back(ta * 1e6);
      theirs.push_back(tb * 1e6);
      ratio.push_back(ta / tb);
    }
    state.SetIterationTime(roundTime / static_cast<double>(prefixes.size()));
  }
  sqlite3_finalize(seek);
  sqlite3_close(db);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  };
  if (ratio.empty()) return;
  state.counters["search_us_per_char"] = median(ours);
  state.counters["sqlite_us_per_char"] = median(theirs);
  state.counters["x_sqlite_median"] = median(ratio);
  state.counters["x_sqlite_min"] = *std::min_element(ratio.begin(), ratio.end());
  state.counters["x_sqlite_max"] = *std::max_element(ratio.begin(), ratio.end());
}
BENCHMARK(BM_SearchPerCharacterPaired)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMicrosecond);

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
