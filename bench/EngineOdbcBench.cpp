// The table engine over ODBC against the server's own command-line client:
// 1,000,000 rows of a MariaDB table read forward, every field of every row,
// once through a TTable, once by `mariadb --quick` writing them to
// /dev/null. Both in one process (the client as a child), repetitions give
// the spread; the growth of the resident memory while reading is reported
// beside the time (the client's own peak for the client).
//
// The server is the one scripts/services.sh starts (ORV_TEST_MYSQL_*,
// ORV_TEST_ODBCSYSINI); without it the benchmarks report an error.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"

extern char** environ;

namespace {

constexpr int kRows = 1000000;
constexpr int kRepetitions = 5;
constexpr char kTable[] = "ORV_ODBC_BENCH";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool HaveServer() { return !Env("ORV_TEST_MYSQL_PORT").empty() && !Env("ORV_TEST_ODBCSYSINI").empty(); }

std::vector<std::string> ClientArguments(const std::string& sql) {
  return {"mariadb",
          "--no-defaults",
          "--quick",
          "--batch",
          "--skip-column-names",
          "-h",
          Env("ORV_TEST_MYSQL_HOST"),
          "-P",
          Env("ORV_TEST_MYSQL_PORT"),
          "-u",
          Env("ORV_TEST_MYSQL_USER"),
          "-p" + Env("ORV_TEST_MYSQL_PASSWORD"),
          Env("ORV_TEST_MYSQL_DATABASE"),
          "-e",
          sql};
}

// Runs the client with its output to /dev/null; answers its exit status and peak memory in MiB.
int RunClient(const std::string& sql, double& peakMiB) {
  std::vector<std::string> args = ClientArguments(sql);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "mariadb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The table, made once by the client from the server's sequence of numbers.
bool MakeTable() {
  double peak = 0;
  const std::string count = "SELECT COUNT(*) FROM " + std::string(kTable);
  std::vector<std::string> args = ClientArguments(count);
  std::string command;
  for (const auto& a : args) command += "'" + a + "' ";
  if (FILE* p = popen((command + "2>/dev/null").c_str(), "r")) {
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    if (read && std::atoi(line) == kRows) return true;
  }
  const std::string make = "DROP TABLE IF EXISTS " + std::string(kTable) + "; CREATE TABLE " + kTable +
                           " (ID INTEGER PRIMARY KEY, K INTEGER, NAME VARCHAR(20), AMOUNT DOUBLE, BORN DATE, "
                           "CITY VARCHAR(30)); INSERT INTO " + kTable +
                           " SELECT seq, seq * 31 % 1000, CONCAT('Name ', seq * 7919 % 1000000), seq * 0.25, "
                           "DATE_ADD('1960-01-01', INTERVAL seq % 20000 DAY), "
                           "ELT(seq % 5 + 1, 'Berlin', 'Hamburg', 'Köln', 'München', 'Frankfurt am Main') "
                           "FROM seq_1_to_" + std::to_string(kRows);
  return RunClient(make, peak) == 0;
}

double ResidentMiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_Engine_OdbcScan(benchmark::State& state) {
  if (!HaveServer() || !MakeTable()) {
    state.SkipWithError("no MariaDB test server");
    return;
  }
  setenv("ODBCSYSINI", Env("ORV_TEST_ODBCSYSINI").c_str(), 1);
  const String dsn = Utf8ToString("DRIVER=MariaDB;SERVER=" + Env("ORV_TEST_MYSQL_HOST") + ";PORT=" +
                                  Env("ORV_TEST_MYSQL_PORT") + ";DATABASE=" + Env("ORV_TEST_MYSQL_DATABASE") +
                                  ";UID=" + Env("ORV_TEST_MYSQL_USER") + ";PWD=" + Env("ORV_TEST_MYSQL_PASSWORD"));
  const double before = ResidentMiB();
  double grown = 0;
  for (auto _ : state) {
    TDatabase db(nullptr);
    db.SetDatabaseName(u"ODBCBENCH");
    db.SetDriverName(u"ODBC");
    db.Params()->Add(u"ODBC DSN=" + dsn);
    db.Open();
    TTable t(nullptr);
    t.SetDatabaseName(u"ODBCBENCH");
    t.SetTableName(Utf8ToString(kTable));
    t.Open();
    std::vector<TField*> fields;
    for (int i = 0; i < t.Fields().Count(); ++i) fields.push_back(t.Fields()[i]);
    long long sum = 0;
    int rows = 0;
    for (t.First(); !t.GetEOF(); t.Next()) {
      for (TField* f : fields) sum += static_cast<long long>(f->GetAsString().size());
      if (++rows % 100000 == 0) grown = std::max(grown, ResidentMiB() - before);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = rows;
  }
  state.counters["rss_growth_MB"] = grown;
}

void BM_Client_Quick(benchmark::State& state) {
  if (!HaveServer() || !MakeTable()) {
    state.SkipWithError("no MariaDB test server");
    return;
  }
  double peak = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (RunClient("SELECT ID, K, NAME, AMOUNT, BORN, CITY FROM " + std::string(kTable), peak) != 0) {
      state.SkipWithError("the client failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["client_peak_MB"] = peak;
}

BENCHMARK(BM_Engine_OdbcScan)->Repetitions(kRepetitions)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Client_Quick)->Repetitions(kRepetitions)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
