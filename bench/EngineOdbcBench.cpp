// The table engine over ODBC against the server's own command-line client,
// as whole processes in pairs: each round runs this program reading through
// a TTable, then `mariadb --quick` reading the same rows, in the same order
// (the table's key), to /dev/null, so both meet the same load of the
// machine. Each side's time is the wall time of its process, start and
// connection included, and its processor time (user and system: what the
// load of the machine changes least); its peak memory is the process's own
// (ru_maxrss). The load of a shared machine varies from round to round: a
// side is shown by the median of its rounds with the lowest and highest,
// the ratio by the median of the ratios of the pairs.
//
//   scan  1,000,000 rows (integers, a decimal, a double, a date, a
//         date-time, texts in Polish and Cyrillic) read forward, every field
//         of every row as text; a third process of the round runs the
//         client over the same rows in the statements a table's forward walk
//         runs on a server (a block of 1, 2, 4 ... rows up to 4,096, each
//         after the last key read): what that walk costs the client itself;
//         a fourth and a fifth run that walk in a plain C program through
//         the same driver (odbc_walk_peer.c), its columns bound in their own
//         types and made text there, then bound as the driver's texts: what
//         the driver itself costs
//   long  a table of one row whose text is 1, 2, 4 or 8 MB, read; then, in
//         a third process of the round, the engine edits the row's integer
//         and posts it (its time from opening to the end of the post)
//
// The server is the one scripts/services.sh starts (ORV_TEST_MYSQL_*,
// ORV_TEST_ODBCSYSINI). Usage: bench_engine_odbc [rounds [largest MB]]
// (default 15 rounds, up to 8 MB; 0 MB: the scan only).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/UnitRegistry.h"

extern char** environ;

namespace {

constexpr int kRows = 1000000;
constexpr char kTable[] = "ORV_ODBC_WALK";
constexpr char kColumns[] = "ID, K, NAME, AMOUNT, RATE, BORN, STAMP, CITY";
constexpr char kLongTable[] = "ORV_ODBC_BENCH_LONG_";
constexpr int kLongMegabytes[] = {1, 2, 4, 8};

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::vector<std::string> ClientArguments(const std::string& sql) {
  return {"mariadb", "--no-defaults", "--quick", "--batch", "--skip-column-names", "--default-character-set=utf8mb4",
          "-h", Env("ORV_TEST_MYSQL_HOST"), "-P", Env("ORV_TEST_MYSQL_PORT"), "-u", Env("ORV_TEST_MYSQL_USER"),
          "-p" + Env("ORV_TEST_MYSQL_PASSWORD"), Env("ORV_TEST_MYSQL_DATABASE"), "-e", sql};
}

struct TRun {
  double Seconds = 0;
  double CpuSeconds = 0;
  double PeakMiB = 0;
  std::string Output;  // the first line the process printed (this program's own figures)
  bool Ok = false;
};

// Runs a process with its output to /dev/null, or to a pipe when `capture`.
TRun Run(std::vector<std::string> args, bool capture) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture && pipe(pipeFds) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  TRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (pipeFds[1] >= 0) close(pipeFds[1]);
  if (rc != 0) return run;
  if (pipeFds[0] >= 0) {
    char buffer[512];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) run.Output.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  run.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

TRun Client(const std::string& sql) { return Run(ClientArguments(sql), false); }

std::string ClientText(const std::string& sql) {
  std::vector<std::string> args = ClientArguments(sql);
  std::string command;
  for (const auto& a : args) command += "'" + a + "' ";
  std::string out;
  if (FILE* p = popen((command + "2>/dev/null").c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, p)) out += line;
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The tables, made once by the client from the server's sequences of numbers.
bool MakeTables() {
  if (ClientText(std::string("SELECT COUNT(*) FROM ") + kTable) != std::to_string(kRows)) {
    const std::string make = "DROP TABLE IF EXISTS " + std::string(kTable) + "; CREATE TABLE " + kTable +
                             " (ID INTEGER PRIMARY KEY, K INTEGER, NAME VARCHAR(40), AMOUNT DECIMAL(15,2), RATE DOUBLE, "
                             "BORN DATE, STAMP DATETIME, CITY VARCHAR(30)) DEFAULT CHARSET=utf8mb4; INSERT INTO " + kTable +
                             " SELECT seq, seq * 31 % 1000, CONCAT(ELT(seq % 4 + 1, 'Zażółć ', 'Съешь ', 'Łódź ', 'Ёжик '), "
                             "seq * 7919 % 1000000), seq * 12.34 - 5000000, seq * 0.25, "
                             "DATE_ADD('1960-01-01', INTERVAL seq % 20000 DAY), "
                             "DATE_ADD('2000-01-01 00:00:00', INTERVAL seq * 37 SECOND), "
                             "ELT(seq % 5 + 1, 'Berlin', 'Gdańsk', 'Köln', 'Москва', 'Frankfurt am Main') "
                             "FROM seq_1_to_" + std::to_string(kRows);
    if (!Client(make).Ok) return false;
  }
  for (int mb : kLongMegabytes) {
    // Text of Polish, Cyrillic, CJK and emoji, 64 bytes a piece.
    const std::string table = kLongTable + std::to_string(mb);
    const long pieces = mb * 1024L * 1024L / 64;
    if (ClientText("SELECT LENGTH(NOTE) FROM " + table) == std::to_string(pieces * 64)) continue;
    const std::string make = "DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                             " (ID INTEGER PRIMARY KEY, QTY INTEGER, NOTE LONGTEXT) DEFAULT CHARSET=utf8mb4; "
                             "INSERT INTO " + table + " VALUES (1, 0, REPEAT('Zażółć gęślą jaźń Съешь 日本語 😀 abcdefghijk', " +
                             std::to_string(pieces) + "));";
    if (!Client(make).Ok) return false;
  }
  return true;
}

String ConnectionString() {
  return Utf8ToString("DRIVER=MariaDB;SERVER=" + Env("ORV_TEST_MYSQL_HOST") + ";PORT=" + Env("ORV_TEST_MYSQL_PORT") +
                      ";DATABASE=" + Env("ORV_TEST_MYSQL_DATABASE") + ";UID=" + Env("ORV_TEST_MYSQL_USER") +
                      ";PWD=" + Env("ORV_TEST_MYSQL_PASSWORD"));
}

std::unique_ptr<TDatabase> OpenDatabase() {
  setenv("ODBCSYSINI", Env("ORV_TEST_ODBCSYSINI").c_str(), 1);
  auto db = std::make_unique<TDatabase>(nullptr);
  db->SetDatabaseName(u"ODBCBENCH");
  db->SetDriverName(u"ODBC");
  db->Params()->Add(u"ODBC DSN=" + ConnectionString());
  db->Open();
  return db;
}

// The engine's side of a round, in this program's child process.
int EngineScan() {
  auto db = OpenDatabase();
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
    ++rows;
  }
  std::printf("rows %d chars %lld\n", rows, sum);
  return rows == kRows ? 0 : 1;
}

// The statements of a table's forward walk over the scan table, one after another.
std::string BlockStatements() {
  std::string sql;
  for (long last = 0, rows = 1; last < kRows; last += rows, rows = std::min(rows * 2, 4096L)) {
    sql += "SELECT " + std::string(kColumns) + " FROM " + kTable;
    if (last > 0) sql += " WHERE ID > " + std::to_string(last);
    sql += " ORDER BY ID LIMIT " + std::to_string(rows) + ";";
  }
  return sql;
}

// Reads the row of the table of `mb` megabytes; with `post`, edits its integer and posts it.
int EngineLong(int mb, bool post) {
  auto db = OpenDatabase();
  TTable t(nullptr);
  t.SetDatabaseName(u"ODBCBENCH");
  t.SetTableName(Utf8ToString(kLongTable + std::to_string(mb)));
  t.Open();
  const std::size_t chars = t.FieldByName(u"NOTE")->GetAsString().size();
  if (post) {
    t.Edit();
    t.FieldByName(u"QTY")->SetAsInteger(t.FieldByName(u"QTY")->GetAsInteger() + 1);
    t.Post();
  }
  std::printf("chars %zu\n", chars);
  return chars > 0 ? 0 : 1;
}

struct TSeries {
  std::vector<double> Seconds, CpuSeconds, PeakMiB;
  void Add(const TRun& r) {
    Seconds.push_back(r.Seconds);
    CpuSeconds.push_back(r.CpuSeconds);
    PeakMiB.push_back(r.PeakMiB);
  }
};

// The median (the mean of the middle two of an even count), lowest and highest.
struct TSpread {
  double Median = 0, Low = 0, High = 0;
};

TSpread Spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
  return r;
}

// Each side's wall and processor time, the ratios of the pairs, and the peak memory.
void Report(const char* what, const TSeries& engine, const TSeries& client, const std::string& side = "engine") {
  const auto line = [](const std::string& name, const TSpread& s, const char* unit) {
    std::printf("  %-12s median %7.3f%s  [%.3f .. %.3f]\n", name.c_str(), s.Median, unit, s.Low, s.High);
  };
  std::printf("%s  (%zu pairs)\n", what, engine.Seconds.size());
  line(side, Spread(engine.Seconds), " s");
  line("client", Spread(client.Seconds), " s");
  line("ratio", Spread(Ratios(engine.Seconds, client.Seconds)), "  ");
  line(side + " cpu", Spread(engine.CpuSeconds), " s");
  line("client cpu", Spread(client.CpuSeconds), " s");
  line("ratio cpu", Spread(Ratios(engine.CpuSeconds, client.CpuSeconds)), "  ");
  line(side + " peak", Spread(engine.PeakMiB), " MiB");
  line("client peak", Spread(client.PeakMiB), " MiB");
  std::printf("  pairs");
  for (std::size_t i = 0; i < engine.Seconds.size(); ++i) std::printf(" %.2f/%.2f", engine.Seconds[i], client.Seconds[i]);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("ORV_BACKEND", "headless", 0);
  if (argc >= 2 && argv[1][0] == '-') {
    StartUnits();
    int rc = 1;
    try {
      const int mb = argc > 2 ? std::atoi(argv[2]) : 1;
      rc = std::strcmp(argv[1], "--scan") == 0 ? EngineScan() : EngineLong(mb, std::strcmp(argv[1], "--post") == 0);
    } catch (const Exception& e) {
      std::fprintf(stderr, "%s\n", StringToUtf8(e.Message()).c_str());
    }
    StopUnits();
    return rc;
  }
  if (Env("ORV_TEST_MYSQL_PORT").empty() || Env("ORV_TEST_ODBCSYSINI").empty()) {
    std::fprintf(stderr, "no MariaDB test server (source scripts/services.sh; orv_services_start)\n");
    return 1;
  }
  const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 15;
  if (!MakeTables()) {
    std::fprintf(stderr, "the tables could not be made\n");
    return 1;
  }
  const std::string self = "/proc/self/exe";
  char path[4096] = {};
  const ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
  const std::string program = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string(argv[0]);

  TSeries scanEngine, scanClient, scanBlocks, scanNative, scanText;
  const std::string blockSql = BlockStatements();
  const std::string connection = StringToUtf8(ConnectionString());
  setenv("ODBCSYSINI", Env("ORV_TEST_ODBCSYSINI").c_str(), 1);
  const auto peer = [&](const char* mode) {
    return Run({ORV_ODBC_PEER, mode, connection, kTable, kColumns, std::to_string(kRows)}, true);
  };
  const std::string scanSql = "SELECT " + std::string(kColumns) + " FROM " + kTable + " ORDER BY ID";
  for (int r = 0; r < rounds; ++r) {
    const TRun e = Run({program, "--scan"}, true);
    const TRun c = Client(scanSql);
    const TRun b = Client(blockSql);
    const TRun n = peer("native");
    const TRun x = peer("text");
    if (!e.Ok || !c.Ok || !b.Ok || !n.Ok || !x.Ok) {
      std::fprintf(stderr, "scan round %d failed: %s\n", r, e.Output.c_str());
      return 1;
    }
    scanEngine.Add(e);
    scanClient.Add(c);
    scanBlocks.Add(b);
    scanNative.Add(n);
    scanText.Add(x);
  }
  Report("scan 1,000,000 rows", scanEngine, scanClient);
  Report("  the client in the walk's blocks", scanBlocks, scanClient, "blocks");
  Report("  C over the driver, own types", scanNative, scanClient, "C native");
  Report("  C over the driver, texts", scanText, scanClient, "C text");

  const int largest = argc >= 3 ? std::atoi(argv[2]) : kLongMegabytes[std::size(kLongMegabytes) - 1];
  for (int mb : kLongMegabytes) {
    if (mb > largest) break;
    TSeries engine, client, post;
    for (int r = 0; r < rounds; ++r) {
      const TRun e = Run({program, "--long", std::to_string(mb)}, true);
      const TRun c = Client(std::string("SELECT NOTE FROM ") + kLongTable + std::to_string(mb));
      const TRun p = Run({program, "--post", std::to_string(mb)}, true);
      if (!e.Ok || !c.Ok || !p.Ok) {
        std::fprintf(stderr, "long text round %d failed: %s %s\n", r, e.Output.c_str(), p.Output.c_str());
        return 1;
      }
      engine.Add(e);
      client.Add(c);
      post.Add(p);
    }
    Report(("long text " + std::to_string(mb) + " MB").c_str(), engine, client);
    Report("  read, edit, post", post, client);
  }
  return 0;
}
