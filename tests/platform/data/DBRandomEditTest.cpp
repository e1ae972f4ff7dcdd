// Seeded random edit runs with a second writer: a dataset inserts, edits,
// deletes, posts, cancels, refreshes, locates, filters, orders and walks,
// while another connection inserts, changes and deletes rows between its
// steps (on SQLite writing dates as sqlite3's julianday() numbers too). A
// shadow model says what the table holds; after every step the table as
// the other connection reads it, the dataset's state and its record are
// compared with the model, and the client program reads the table at the end.
// On local tables the second writer is another program: python-dbf on a
// dBASE table (dbfread reads it), which also packs it, and a pxlib program
// that writes a Paradox table anew for each change, now and then with a
// record moved to the front. SQLite tables whose rows are named by SQLite's
// rowid alone (no key, a text primary key, a unique column) have their rows
// numbered anew by sqlite3 now and then: VACUUM, or the table written anew
// in a random order.
// ORV_RANDOM_EDIT_SEED and ORV_RANDOM_EDIT_STEPS set the seed and the steps
// of a run (a long run: many steps, another seed).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/support/RunCommand.h"
#include "tests/support/Services.h"

using orv::test::TTestDatabase;

namespace {

// A row of the model; D as ISO text ("" for Null), and whether the writer
// stored it as a Julian day number.
struct TModelRow {
  std::string Name;  // "" for Null
  long long N = -1;  // -1 for Null
  std::string D;
  bool DNumber = false;
  bool operator==(const TModelRow& o) const { return Name == o.Name && N == o.N && D == o.D; }
};

const char* const kRandomNames[] = {"Łódź", "łódź", "Zażółć gęślą", "Жуков", "жук", "Ёлка", "Ελλάδα", "ωμέγα",
                                    "東京",  "大阪",  "Meier",        "Ärger", "Straße", "O'Brien", "Ωμέγα 東京"};

// Names in the code pages of the local tables: dBASE in Windows-1250, Paradox in Windows-1251.
const char* const kDbaseNames[] = {"Łódź", "łódź", "Zażółć gęślą", "Źdźbło", "Meier", "Ärger", "Straße", "O'Brien", "Żółw"};
const char* const kParadoxNames[] = {"Жуков", "жук", "Ёлка", "ёж", "Съешь же", "Щука", "Meier", "O'Brien", "Москва"};

// A program that takes a line on its input and answers lines up to "END".
class TCoProcess {
 public:
  explicit TCoProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    FTo = ::fdopen(in[1], "w");
    FFrom = ::fdopen(out[0], "r");
  }
  ~TCoProcess() {
    if (FTo) std::fclose(FTo);
    if (FFrom) std::fclose(FFrom);
    if (FPid > 0) ::waitpid(FPid, nullptr, 0);
  }
  TCoProcess(const TCoProcess&) = delete;
  TCoProcess& operator=(const TCoProcess&) = delete;
  // The lines answered before "END"; false when the program ended or failed.
  bool Ask(const std::string& line, std::vector<std::string>& answer) {
    answer.clear();
    if (!FTo || !FFrom) return false;
    std::fputs((line + "\n").c_str(), FTo);
    std::fflush(FTo);
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, FFrom)) {
      std::string l(buffer);
      if (!l.empty() && l.back() == '\n') l.pop_back();
      if (l == "END") return true;
      if (l.rfind("ERROR ", 0) == 0) {
        answer.push_back(l);
        return false;
      }
      answer.push_back(l);
    }
    return false;
  }

 private:
  pid_t FPid = -1;
  std::FILE* FTo = nullptr;
  std::FILE* FFrom = nullptr;
};

// The second writer of a dBASE table: python-dbf changes it, dbfread reads it.
const char kDbfWriter[] = R"(import sys, ast, datetime, traceback, dbf, dbfread
path = sys.argv[1]
def answer(text):
    sys.stdout.write(text + '\n')
    sys.stdout.flush()
def day(d):
    return None if d is None else datetime.date.fromisoformat(d)
for line in sys.stdin:
    try:
        cmd = ast.literal_eval(line)
        if cmd[0] == 'dump':
            for r in dbfread.DBF(path, char_decode_errors='strict'):
                answer('\t'.join('' if v is None else str(v) for v in r.values()))
        else:
            t = dbf.Table(path)
            t.open(dbf.READ_WRITE)
            try:
                if cmd[0] == 'insert':
                    t.append((cmd[1], cmd[2], cmd[3], day(cmd[4])))
                elif cmd[0] == 'pack':
                    t.pack()
                else:
                    for r in t:
                        if dbf.is_deleted(r) or r.id != cmd[1]:
                            continue
                        if cmd[0] == 'delete':
                            dbf.delete(r)
                        else:
                            with r:
                                setattr(r, cmd[2], day(cmd[3]) if cmd[2] == 'd' else cmd[3])
            finally:
                t.close()
        answer('END')
    except Exception:
        answer('ERROR ' + traceback.format_exc().replace('\n', ' | '))
)";

long long EnvNumber(const char* name, long long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoll(v, nullptr, 10) : fallback;
}

std::string IsoDate(TDateTime date) {
  WORD y, m, d;
  DecodeDate(date, y, m, d);
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", unsigned{y}, unsigned{m}, unsigned{d});
  return buffer;
}

class RandomEditTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "dbase" || GetParam() == "paradox") {
      SetUpLocal();
      return;
    }
    std::string backEnd = GetParam();
    if (const auto dash = backEnd.find('-'); dash != std::string::npos) {
      FRenumbered = backEnd.substr(dash + 1);
      backEnd.resize(dash);
      if (std::system("sqlite3 -version >/dev/null 2>&1") != 0) ORV_SKIP_WITHOUT_TOOL() << "sqlite3 is not installed";
    }
    orv::test::SkipWithoutBackEnd(backEnd);
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(backEnd);
    FTable = FDb->Table("ZUFALL");
    FName = StringToUtf8(FTable);
    FSeed = static_cast<unsigned long long>(EnvNumber("ORV_RANDOM_EDIT_SEED", 20261215));
    FRandom.seed(FSeed);
    // The second writer: a connection of its own to the same database.
    FWriter = std::make_unique<TDatabase>(nullptr);
    FWriter->SetDatabaseName(u"ZUFALLWRITER");
    if (Server()) {
      FWriter->SetDriverName(u"ODBC");
      FWriter->Params()->Add(u"ODBC DSN=" + orv::test::MariaDbConnectionString());
    } else {
      FWriter->SetDriverName(u"SQLITE");
      FWriter->Params()->Add(u"DATABASE NAME=" + Utf8ToString(FDb->File()));
    }
    Write(Server() ? "CREATE TABLE " + FName +
                         " (ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(30), N INT, D DATE) "
                         "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"
                   : "CREATE TABLE " + FName + " (" + SqliteColumns() + ")");
    // Thousands of one-row transactions: the test's file need not reach the disk each time.
    if (!Server()) {
      FDb->Database().Execute(u"PRAGMA synchronous = OFF");
      Write("PRAGMA synchronous = OFF");
    }
    for (int i = 0; i < 12; ++i) WriterInsert();
    FDirty.clear();
  }
  void TearDown() override {
    FTableSet.reset();
    FWriter.reset();
    FLocalDb.reset();
    FDbfWriter.reset();
    if (!FDir.empty()) std::filesystem::remove_all(FDir);
  }

  bool Server() const { return FDb && FDb->IsServer(); }
  // A record named by all its values: another program's change of any of them refuses a write.
  bool ByValues() const { return Local() || FRenumbered == "rowid"; }
  std::string SqliteColumns() const {
    if (FRenumbered == "rowid") return "ID INTEGER, NAME VARCHAR(30), N INTEGER, D DATE";
    if (FRenumbered == "textkey") return "K VARCHAR(12) NOT NULL PRIMARY KEY, ID INTEGER, NAME VARCHAR(30), N INTEGER, D DATE";
    if (FRenumbered == "unique") return "ID INTEGER UNIQUE NOT NULL, NAME VARCHAR(30), N INTEGER, D DATE";
    return "ID INTEGER PRIMARY KEY, NAME VARCHAR(30), N INTEGER, D DATE";
  }
  // sqlite3 numbers the rows anew: VACUUM (after a delete), or the table written anew in a random order.
  void Renumber() {
    const std::string sql =
        Chance(0.5) ? std::string("VACUUM;")
                    : "BEGIN; CREATE TABLE neu (" + SqliteColumns() + "); INSERT INTO neu SELECT * FROM " + FName +
                          " ORDER BY random(); DROP TABLE " + FName + "; ALTER TABLE neu RENAME TO " + FName +
                          "; COMMIT;";
    FLastWrite = sql;
    std::string output;
    ASSERT_TRUE(RunCommand("sqlite3 -cmd '.timeout 5000' '" + FDb->File() + "' \"" + sql + "\"", output)) << output;
    // Each row the dataset read may stand under another number now, and
    // until it reads the table again, a number it holds may name a row it
    // posts since: a walk may show any row twice.
    for (const auto& entry : FModel) FDirty.insert(entry.first);
    FStaleKeys = true;
  }
  bool Local() const { return !FLocal.empty(); }
  bool Paradox() const { return FLocal == "paradox"; }

  // --- local tables and the other program that writes them
  void SetUpLocal() {
    FLocal = GetParam();
    if (!Paradox() && std::system("/usr/bin/python3 -c 'import dbf, dbfread' >/dev/null 2>&1") != 0)
      ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
    FDir = std::filesystem::path(testing::TempDir()) / ("orv_random_" + FLocal + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    FTable = u"zufall";
    FName = "zufall";
    FSeed = static_cast<unsigned long long>(EnvNumber("ORV_RANDOM_EDIT_SEED", 20261215));
    FRandom.seed(FSeed);
    std::string output;
    if (Paradox()) {
      WriteParadoxRows({});
    } else {
      ASSERT_TRUE(RunCommand("cd '" + FDir.string() +
                                 "' && /usr/bin/python3 -W ignore -c \"import dbf; t = dbf.Table('zufall.dbf', "
                                 "'id N(9,0); name C(30); n N(5,0); d D', dbf_type='db3', codepage='cp1250'); "
                                 "t.open(dbf.READ_WRITE); t.close()\"",
                             output))
          << output;
      std::ofstream(FDir / "writer.py") << kDbfWriter;
      FDbfWriter = std::make_unique<TCoProcess>(std::vector<std::string>{
          "/usr/bin/env", "PYTHONIOENCODING=utf-8", "/usr/bin/python3", "-W", "ignore", (FDir / "writer.py").string(),
          (FDir / "zufall.dbf").string()});
    }
    FLocalDb = std::make_unique<TDatabase>(nullptr);
    FLocalDb->SetDatabaseName(u"ZUFALL_LOCAL_" + IntToStr(static_cast<int>(getpid())));
    FLocalDb->SetDriverName(Paradox() ? u"PARADOX" : u"DBASE");
    FLocalDb->Params()->Add(u"PATH=" + Utf8ToString(FDir.string()));
    FLocalDb->Open();
    for (int i = 0; i < 12 && !HasFatalFailure(); ++i) WriterInsert();
    FDirty.clear();
  }
  std::unique_ptr<TTable> OpenLocalTable() {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(FLocalDb->GetDatabaseName());
    t->SetTableName(FTable);
    t->Open();
    return t;
  }
  static std::string PyText(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return q + "'";
  }
  std::string PyValue(const TModelRow& row, int column) const {
    switch (column) {
      case 0: return row.Name.empty() ? "None" : PyText(row.Name);
      case 1: return row.N < 0 ? "None" : std::to_string(row.N);
      default: return row.D.empty() ? "None" : PyText(row.D);
    }
  }
  void AskDbf(const std::string& command, std::vector<std::string>& answer) {
    FLastWrite = command;
    ASSERT_TRUE(FDbfWriter->Ask(command, answer)) << command << ": " << (answer.empty() ? "" : answer.back());
  }
  // The Paradox table as the pxlib program reads it: ID, NAME, N, D per row.
  std::vector<std::vector<std::string>> ReadParadoxRows() {
    std::string output;
    EXPECT_TRUE(RunCommand("'" ORV_PXTABLE "' read '" + (FDir / "zufall.db").string() + "'", output)) << output;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(output);
    std::string line;
    std::getline(lines, line);  // the field names
    while (std::getline(lines, line)) rows.push_back(TabCells(line));
    return rows;
  }
  // A line of the other program's listing: ID, NAME, N, D apart by tabs.
  static std::vector<std::string> TabCells(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      cells.push_back(line.substr(start, tab - start));
    cells.push_back(line.substr(start));
    cells.resize(4);
    return cells;
  }
  // Writes the rows as a new file that replaces the table, as a program that rewrites it does.
  void WriteParadoxRows(const std::vector<std::vector<std::string>>& rows) {
    {
      std::ofstream in(FDir / "rows.txt");
      for (const auto& r : rows) in << r[0] << "\t" << r[1] << "\t" << r[2] << "\t" << r[3] << "\n";
    }
    std::string output;
    ASSERT_TRUE(RunCommand("cd '" + FDir.string() + "' && '" ORV_PXTABLE "' write new.db 1251 0 ID:I:4 NAME:A:30 N:S:2 D:D:4 "
                           "< rows.txt && mv new.db zufall.db",
                           output))
        << output;
  }
  static std::vector<std::string> ParadoxCells(long long id, const TModelRow& row) {
    return {std::to_string(id), row.Name, row.N < 0 ? "" : std::to_string(row.N), row.D};
  }
  // The table as the other program reads it.
  std::map<long long, TModelRow> LocalDump() {
    std::map<long long, TModelRow> stored;
    std::vector<std::vector<std::string>> rows;
    if (Paradox()) {
      rows = ReadParadoxRows();
    } else {
      std::vector<std::string> lines;
      AskDbf("['dump']", lines);
      for (const std::string& line : lines) rows.push_back(TabCells(line));
    }
    for (const auto& r : rows) {
      const long long id = std::stoll(r[0]);
      EXPECT_EQ(stored.count(id), 0u) << "row " << id << " stored twice";
      stored[id] = TModelRow{r[1], r[2].empty() ? -1 : std::stoll(r[2]), r[3], false};
    }
    return stored;
  }
  void LocalInsert(long long id, const TModelRow& row) {
    if (Paradox()) {
      auto rows = ReadParadoxRows();
      const auto cells = ParadoxCells(id, row);
      if (Chance(0.3))
        rows.insert(rows.begin(), cells);
      else
        rows.push_back(cells);
      FLastWrite = "insert " + std::to_string(id);
      WriteParadoxRows(rows);
      return;
    }
    std::vector<std::string> answer;
    AskDbf("['insert', " + std::to_string(id) + ", " + PyValue(row, 0) + ", " + PyValue(row, 1) + ", " + PyValue(row, 2) + "]",
           answer);
  }
  // Changes a column of a row (the whole row where `column` is -1: a delete).
  void LocalChange(long long id, const TModelRow& row, int column) {
    if (Paradox()) {
      auto rows = ReadParadoxRows();
      for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (std::stoll((*it)[0]) != id) continue;
        if (column < 0)
          rows.erase(it);
        else
          *it = ParadoxCells(id, row);
        break;
      }
      FLastWrite = (column < 0 ? "delete " : "change ") + std::to_string(id);
      WriteParadoxRows(rows);
      return;
    }
    const char* names[] = {"name", "n", "d"};
    std::vector<std::string> answer;
    AskDbf(column < 0 ? "['delete', " + std::to_string(id) + "]"
                      : "['update', " + std::to_string(id) + ", '" + names[column] + "', " + PyValue(row, column) + "]",
           answer);
  }
  // A pack of the dBASE table, or the Paradox table written anew with a record moved to the front.
  void LocalRewrite() {
    if (Paradox()) {
      auto rows = ReadParadoxRows();
      if (rows.size() > 1) std::rotate(rows.begin(), rows.begin() + Between(1, static_cast<long long>(rows.size()) - 1), rows.end());
      FLastWrite = "rewrite";
      WriteParadoxRows(rows);
      return;
    }
    std::vector<std::string> answer;
    AskDbf("['pack']", answer);
  }
  void Write(const std::string& sql) {
    FLastWrite = sql;
    FWriter->Execute(Utf8ToString(sql));
  }
  static std::string Quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
  }

  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(FRandom) < p; }
  long long Between(long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(FRandom); }
  std::string RandomName() {
    if (Chance(0.1)) return "";
    if (Local())
      return Paradox() ? kParadoxNames[Between(0, std::size(kParadoxNames) - 1)]
                       : kDbaseNames[Between(0, std::size(kDbaseNames) - 1)];
    return kRandomNames[Between(0, std::size(kRandomNames) - 1)];
  }
  long long RandomN() { return Chance(0.1) ? -1 : Between(0, 99); }
  std::string RandomD() { return Chance(0.15) ? "" : IsoDate(EncodeDate(2000, 1, 1) + Between(-40000, 20000)); }
  long long RandomId() {
    if (FModel.empty()) return 1;
    auto it = FModel.begin();
    std::advance(it, Between(0, static_cast<long long>(FModel.size()) - 1));
    return it->first;
  }

  // --- the second writer
  std::string SqlValue(const TModelRow& row, int column, bool dNumber) const {
    switch (column) {
      case 0: return row.Name.empty() ? "NULL" : Quote(row.Name);
      case 1: return row.N < 0 ? "NULL" : std::to_string(row.N);
      default:
        if (row.D.empty()) return "NULL";
        return dNumber ? "julianday(" + Quote(row.D) + ")" : Quote(row.D);
    }
  }
  void WriterInsert() {
    const long long id = ++FNextId;
    TModelRow row{RandomName(), RandomN(), RandomD(), false};
    if (Local()) {
      LocalInsert(id, row);
      FModel[id] = row;
      FDirty.insert(id);
      return;
    }
    row.DNumber = !Server() && !row.D.empty() && Chance(0.5);
    const bool keyed = FRenumbered == "textkey";
    Write("INSERT INTO " + FName + (keyed ? " (K, ID, NAME, N, D) VALUES ('k" + std::to_string(id) + "', " : " (ID, NAME, N, D) VALUES (") +
          std::to_string(id) + ", " + SqlValue(row, 0, false) + ", " + SqlValue(row, 1, false) + ", " +
          SqlValue(row, 2, row.DNumber) + ")");
    FModel[id] = row;
    FDirty.insert(id);
  }
  // Mostly the dataset's own row or one beside it.
  long long WriterTarget() {
    if (FTableSet && FTableSet->GetState() != dsInsert && !FTableSet->IsEmpty() && Chance(0.6)) {
      const long long id = FTableSet->FieldByName(u"ID")->GetAsLargeInt() + Between(-1, 1);
      if (FModel.count(id)) return id;
    }
    return RandomId();
  }
  void WriterStep() {
    ++FWrites;
    const double r = std::uniform_real_distribution<double>(0, 1)(FRandom);
    if (r < (FModel.size() < 40 ? 0.45 : 0.25) || FModel.size() < 4) {
      WriterInsert();
      return;
    }
    // Another program's pack or rewrite moves records without changing them.
    if (Local() && r > 0.9) {
      LocalRewrite();
      return;
    }
    if (!FRenumbered.empty() && r > 0.93) {
      Renumber();
      return;
    }
    const long long id = WriterTarget();
    if (!FModel.count(id)) return;
    if (r < 0.7) {
      TModelRow& row = FModel[id];
      const int column = static_cast<int>(Between(0, 2));
      TModelRow fresh{RandomName(), RandomN(), RandomD(), false};
      if (Local()) {
        if (column == 0) row.Name = fresh.Name;
        if (column == 1) row.N = fresh.N;
        if (column == 2) row.D = fresh.D;
        LocalChange(id, row, column);
        FDirty.insert(id);
        return;
      }
      const bool number = !Server() && Chance(0.5);
      if (column == 0) row.Name = fresh.Name;
      if (column == 1) row.N = fresh.N;
      if (column == 2) {
        row.D = fresh.D;
        row.DNumber = number && !row.D.empty();
      }
      const char* names[] = {"NAME", "N", "D"};
      Write("UPDATE " + FName + " SET " + names[column] + " = " + SqlValue(row, column, row.DNumber) +
            " WHERE ID = " + std::to_string(id));
    } else {
      if (Local())
        LocalChange(id, FModel[id], -1);
      else
        Write("DELETE FROM " + FName + " WHERE ID = " + std::to_string(id));
      FModel.erase(id);
    }
    FDirty.insert(id);
  }

  // --- comparisons
  // The table as the writer's connection reads it against the model.
  void CheckTable(const std::string& when) {
    if (Local()) {
      std::map<long long, TModelRow> stored = LocalDump();
      ASSERT_EQ(stored.size(), FModel.size()) << when;
      for (const auto& [id, row] : FModel) {
        ASSERT_EQ(stored.count(id), 1u) << when << ": row " << id << " missing";
        const TModelRow& got = stored[id];
        EXPECT_TRUE(got == row) << when << ": row " << id << " holds \"" << got.Name << "\" " << got.N << " " << got.D
                                << ", the model \"" << row.Name << "\" " << row.N << " " << row.D;
      }
      return;
    }
    const String sql = Server() ? u"SELECT ID, NAME, N, D FROM " + FTable + u" ORDER BY ID"
                                : u"SELECT ID, NAME, N, date(D), typeof(D) FROM " + FTable + u" ORDER BY ID";
    auto s = FWriter->Connection()->Prepare(sql);
    std::map<long long, TModelRow> stored;
    while (s->Step()) {
      const TDataValue id = s->Column(0);
      const long long key = id.IsInt() ? id.Int() : StrToInt64(id.Str());
      ASSERT_EQ(stored.count(key), 0u) << when << ": row " << key << " stored twice";
      TModelRow& row = stored[key];
      row.Name = s->Column(1).IsNull() ? "" : StringToUtf8(s->Column(1).Str());
      const TDataValue n = s->Column(2);
      row.N = n.IsNull() ? -1 : n.IsInt() ? n.Int() : StrToInt64(n.Str());
      row.D = s->Column(3).IsNull() ? "" : StringToUtf8(s->Column(3).Str()).substr(0, 10);
      if (!Server()) row.DNumber = s->Column(4).Str() == u"real";
    }
    s.reset();
    ASSERT_EQ(stored.size(), FModel.size()) << when;
    for (const auto& [id, row] : FModel) {
      ASSERT_EQ(stored.count(id), 1u) << when << ": row " << id << " missing";
      const TModelRow& got = stored[id];
      EXPECT_TRUE(got == row) << when << ": row " << id << " holds \"" << got.Name << "\" " << got.N << " " << got.D
                              << ", the model \"" << row.Name << "\" " << row.N << " " << row.D;
      if (!Server() && !row.D.empty()) {
        EXPECT_EQ(got.DNumber, row.DNumber) << when << ": storage of D, row " << id;
      }
    }
  }
  TModelRow Shown(TDataSet& t) const {
    TModelRow row;
    row.Name = StringToUtf8(t.FieldByName(u"NAME")->GetAsString());
    TField* n = t.FieldByName(u"N");
    row.N = n->IsNull() ? -1 : n->GetAsLargeInt();
    TField* d = t.FieldByName(u"D");
    row.D = d->IsNull() ? "" : IsoDate(d->GetAsDateTime());
    return row;
  }
  bool Visible(const TModelRow& row) const { return !FFiltered || row.N >= 50; }
  // The record the dataset stands on: a row of the model unless the writer
  // touched it since the dataset last read the table, and then as the model has it.
  void CheckCurrent(TDataSet& t, const std::string& when) {
    if (t.GetState() != dsBrowse || t.IsEmpty()) return;
    const long long id = t.FieldByName(u"ID")->GetAsLargeInt();
    if (FDirty.count(id)) return;
    ASSERT_EQ(FModel.count(id), 1u) << when << ": the dataset shows row " << id << ", which is not stored";
    const TModelRow shown = Shown(t);
    EXPECT_TRUE(shown == FModel[id]) << when << ": row " << id << " shows \"" << shown.Name << "\" " << shown.N
                                     << " " << shown.D;
  }
  // A walk over all records: each row the model holds once (but those the
  // writer touched, which may or may not show, and show twice where they
  // moved), nothing else, in the order.
  void CheckWalk(TTable& t, const std::string& when) {
    std::vector<long long> seen;
    std::vector<TModelRow> rows;
    for (t.First(); !t.GetEOF(); t.Next()) {
      seen.push_back(t.FieldByName(u"ID")->GetAsLargeInt());
      rows.push_back(Shown(t));
      ASSERT_LE(seen.size(), FModel.size() + FDirty.size()) << when;
    }
    std::set<long long> once;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      const long long id = seen[i];
      // A row the writer moved in the order may show at its old place and at its new one.
      const bool fresh = once.insert(id).second;
      if (FDirty.count(id)) continue;
      ASSERT_TRUE(fresh) << when << ": row " << id << " shown twice, order " << FOrder
                         << (FFiltered ? ", filtered" : "");
      ASSERT_EQ(FModel.count(id), 1u) << when << ": row " << id << " shown, not stored";
      EXPECT_TRUE(rows[i] == FModel[id]) << when << ": row " << id;
      EXPECT_TRUE(Visible(FModel[id])) << when << ": row " << id << " passed the filter";
    }
    std::string list;
    for (long long id : seen) list += " " + std::to_string(id);
    for (const auto& [id, row] : FModel)
      if (!FDirty.count(id) && Visible(row)) {
        EXPECT_EQ(once.count(id), 1u) << when << ": row " << id << " not shown, order " << FOrder
                                      << (FFiltered ? ", filtered" : "") << "; shown:" << list;
      }
    // The order, once the dataset read the rows the writer touched (a row
    // posted among rows that moved since they were read goes where they
    // lead it).
    if (!FDirty.empty()) return;
    std::vector<std::pair<long long, long long>> keys;  // (order value, ID)
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (FDirty.count(seen[i])) continue;
      // (Rows of one N follow the row key, which on a local table is no ID.)
      if (FOrder == "N") keys.emplace_back(rows[i].N, Local() || !FRenumbered.empty() ? 0 : seen[i]);
      // A local table's rows are in the order the files gave them, a table
      // without INTEGER PRIMARY KEY's in the order of SQLite's own numbers.
      else if (FOrder.empty() && !Local() && FRenumbered.empty()) keys.emplace_back(seen[i], seen[i]);
    }
    if (!std::is_sorted(keys.begin(), keys.end())) {
      std::string list;
      for (const auto& [value, id] : keys) list += " " + std::to_string(id) + ":" + std::to_string(value);
      ADD_FAILURE() << when << ": order " << FOrder << (FFiltered ? ", filtered:" : ":") << list;
    }
  }

  // --- the dataset's steps
  void BeginInsert(TTable& t) {
    FPending = TModelRow{RandomName(), RandomN(), RandomD(), false};
    // Now and then the key of a stored row: that post must be refused.
    // (A local table, or one without a key, has no unique key to refuse it.)
    FPendingId = !ByValues() && Chance(0.08) && !FModel.empty() ? RandomId() : ++FNextId;
    Chance(0.5) ? t.Append() : t.Insert();
    t.FieldByName(u"ID")->SetAsLargeInt(FPendingId);
    if (FRenumbered == "textkey") t.FieldByName(u"K")->SetAsString(u"k" + IntToStr(FPendingId));
    Assign(t, 0b111);
    FAssigned = 0b111;
  }
  void BeginEdit(TTable& t) {
    if (t.IsEmpty()) return;
    t.Edit();
    FPendingId = t.FieldByName(u"ID")->GetAsLargeInt();
    FShownAtEdit = Shown(t);
    FPending = FShownAtEdit;
    TModelRow fresh{RandomName(), RandomN(), RandomD(), false};
    FAssigned = static_cast<int>(Between(1, 7));
    if (FAssigned & 1) FPending.Name = fresh.Name;
    if (FAssigned & 2) FPending.N = fresh.N;
    if (FAssigned & 4) FPending.D = fresh.D;
    Assign(t, FAssigned);
  }
  void Assign(TTable& t, int columns) {
    if (columns & 1) {
      if (FPending.Name.empty()) t.FieldByName(u"NAME")->Clear();
      else t.FieldByName(u"NAME")->SetAsString(Utf8ToString(FPending.Name));
    }
    if (columns & 2) {
      if (FPending.N < 0) t.FieldByName(u"N")->Clear();
      else t.FieldByName(u"N")->SetAsLargeInt(FPending.N);
    }
    if (columns & 4) {
      if (FPending.D.empty()) {
        t.FieldByName(u"D")->Clear();
      } else {
        const int y = std::stoi(FPending.D.substr(0, 4)), m = std::stoi(FPending.D.substr(5, 2));
        t.FieldByName(u"D")->SetAsDateTime(EncodeDate(y, m, std::stoi(FPending.D.substr(8, 2))));
      }
    }
  }
  void DoPost(TTable& t, const std::string& when) {
    const bool inserting = t.GetState() == dsInsert;
    bool expected;
    if (inserting) {
      expected = !FModel.count(FPendingId);
    } else {
      // Stored when the row is there and the assigned columns hold what the record showed.
      expected = FModel.count(FPendingId) > 0;
      if (expected) {
        const TModelRow& now = FModel[FPendingId];
        if ((FAssigned & 1) && now.Name != FShownAtEdit.Name) expected = false;
        if ((FAssigned & 2) && now.N != FShownAtEdit.N) expected = false;
        if ((FAssigned & 4) && now.D != FShownAtEdit.D) expected = false;
        // A local record, or one of a table without a key, is named by its
        // values: another program's change of any field refuses the post.
        if (ByValues() && !(now == FShownAtEdit)) expected = false;
      }
    }
    bool stored = true;
    String message;
    try {
      t.Post();
    } catch (const EDatabaseError& e) {
      stored = false;
      message = e.Message();
    }
    ++(stored ? FStored : FRefused);
    ASSERT_EQ(stored, expected) << when << ": post of row " << FPendingId << (inserting ? " (insert)" : " (edit)")
                                << " " << StringToUtf8(message);
    if (!stored) {
      ASSERT_EQ(t.GetState(), inserting ? dsInsert : dsEdit) << when;
      return;
    }
    ASSERT_EQ(t.GetState(), dsBrowse) << when;
    TModelRow& row = FModel[FPendingId];
    if (inserting) {
      row = FPending;
    } else {
      if (FAssigned & 1) row.Name = FPending.Name;
      if (FAssigned & 2) row.N = FPending.N;
      if (FAssigned & 4) {
        row.D = FPending.D;
        row.DNumber = false;
      }
    }
    if (FStaleKeys)
      FDirty.insert(FPendingId);
    else
      FDirty.erase(FPendingId);
    // The dataset stands on the stored row, unless the filter hides it.
    if (Visible(row)) {
      ASSERT_EQ(t.FieldByName(u"ID")->GetAsLargeInt(), FPendingId) << when;
      EXPECT_TRUE(Shown(t) == row) << when << ": the posted record";
    }
  }

  // A step; an error the dataset raised where none was due fails the run, named with the step.
  void Step(TTable& t, int step) {
    const std::string when = "seed " + std::to_string(FSeed) + ", step " + std::to_string(step);
    SCOPED_TRACE(when);
    try {
      Operate(t, when);
    } catch (const EDatabaseError& e) {
      FAIL() << when << ", " << FOperation << ": " << StringToUtf8(e.Message());
    }
  }
  void Operate(TTable& t, const std::string& when) {
    FOperation = "a write of the other connection";
    if (Chance(0.35)) WriterStep();
    if (FTrace) std::fprintf(stderr, "%s: %s\n", when.c_str(), FLastWrite.c_str());
    FLastWrite.clear();
    const double r = std::uniform_real_distribution<double>(0, 1)(FRandom);
    if (t.GetState() != dsBrowse) {
      if (r < 0.6) {
        FOperation = "Post";
        DoPost(t, when);
      } else {
        FOperation = "Cancel";
        t.Cancel();
        ASSERT_EQ(t.GetState(), dsBrowse) << when;
      }
    } else if (r < 0.15) {
      FOperation = "Insert";
      BeginInsert(t);
    } else if (r < 0.32) {
      FOperation = "Edit";
      BeginEdit(t);
    } else if (r < 0.4) {
      FOperation = "Delete";
      if (!t.IsEmpty()) {
        const long long id = t.FieldByName(u"ID")->GetAsLargeInt();
        // A local record, or one of a table without a key, that another
        // program changed or deleted since the dataset read it refuses the
        // delete; where a key names it, one that is gone.
        const bool refused = ByValues() ? !FModel.count(id) || !(FModel[id] == Shown(t))
                                        : !FRenumbered.empty() && !FModel.count(id);
        try {
          t.Delete();
          ASSERT_FALSE(refused) << when << ": delete of row " << id;
          FModel.erase(id);
        } catch (const EDBEngineError& e) {
          ASSERT_TRUE(refused && e.ErrorCode() == EngineErrorRecordChanged)
              << when << ": delete of row " << id << ": " << StringToUtf8(e.Message());
          ++FRefused;
        }
      }
    } else if (r < 0.47) {
      FOperation = "Refresh";
      t.Refresh();
      FDirty.clear();
      FStaleKeys = false;
    } else if (r < 0.6) {
      const long long id = Chance(0.8) ? RandomId() : FNextId + 1;
      FOperation = "Locate " + std::to_string(id);
      const bool found = t.Locate(u"ID", TDataValue(static_cast<Int64>(id)));
      if (!FDirty.count(id)) {
        const bool shown = FModel.count(id) && Visible(FModel[id]);
        ASSERT_EQ(found, shown) << when << ": Locate " << id;
      }
      if (found) {
        ASSERT_EQ(t.FieldByName(u"ID")->GetAsLargeInt(), id) << when;
      }
    } else if (r < 0.65) {
      FFiltered = !FFiltered;
      FOperation = FFiltered ? "filter on" : "filter off";
      t.SetFiltered(FFiltered);
    } else if (r < 0.69) {
      const char* orders[] = {"", "NAME", "N"};
      FOrder = orders[Between(0, 2)];
      FOperation = "order by \"" + FOrder + "\"";
      t.SetIndexFieldNames(Utf8ToString(FOrder));
    } else if (r < 0.8) {
      FOperation = "walk";
      CheckWalk(t, when);
    } else {
      FOperation = "moves";
      // A few steps either way, from an end now and then.
      if (Chance(0.2)) Chance(0.5) ? t.First() : t.Last();
      const long long moves = Between(-4, 4);
      for (long long i = 0; i < std::llabs(moves); ++i) moves > 0 ? t.Next() : t.Prior();
      // The count and the record's number, as controls ask for them.
      const int count = t.GetRecordCount();
      const int recNo = t.GetRecNo();
      if (FDirty.empty()) {
        const auto visible = std::count_if(FModel.begin(), FModel.end(), [this](const auto& e) { return Visible(e.second); });
        EXPECT_EQ(count, visible) << when;
        if (!t.IsEmpty()) {
          EXPECT_TRUE(recNo >= 1 && recNo <= count) << when << ": RecNo " << recNo;
        }
      }
    }
    if (FTrace)
      std::fprintf(stderr, "%s: %s -> %s on %s\n", when.c_str(), FOperation.c_str(),
                   t.GetState() == dsBrowse ? "browse" : "editing",
                   t.IsEmpty() ? "nothing" : std::to_string(t.FieldByName(u"ID")->GetAsLargeInt()).c_str());
    if (HasFatalFailure()) return;
    CheckTable(when);
    if (HasFatalFailure()) return;
    CheckCurrent(t, when + ", after " + FOperation);
  }

  std::unique_ptr<TTestDatabase> FDb;
  std::unique_ptr<TDatabase> FWriter;
  // SQLite's rowid names the rows of the table: "rowid" (no key), "textkey", "unique"; empty where
  // an INTEGER PRIMARY KEY keeps it.
  std::string FRenumbered;
  bool FStaleKeys = false;
  // Local tables: "dbase" or "paradox", their directory, database and the other program.
  std::string FLocal;
  std::filesystem::path FDir;
  std::unique_ptr<TDatabase> FLocalDb;
  std::unique_ptr<TCoProcess> FDbfWriter;
  std::unique_ptr<TTable> FTableSet;
  String FTable;
  std::string FName;
  unsigned long long FSeed = 0;
  std::mt19937_64 FRandom;
  std::map<long long, TModelRow> FModel;
  // Rows the writer touched since the dataset last read the table.
  std::set<long long> FDirty;
  long long FNextId = 0;
  bool FFiltered = false;
  std::string FOrder;
  long long FPendingId = 0;
  TModelRow FPending, FShownAtEdit;
  int FAssigned = 0;
  int FStored = 0, FRefused = 0, FWrites = 0;
  std::string FOperation, FLastWrite;
  // ORV_RANDOM_EDIT_TRACE=1 prints each step.
  bool FTrace = EnvNumber("ORV_RANDOM_EDIT_TRACE", 0) != 0;
};

TEST_P(RandomEditTest, EditsWithASecondWriterMatchTheModel) {
  const int steps = static_cast<int>(EnvNumber("ORV_RANDOM_EDIT_STEPS", Paradox() ? 200 : Local() ? 400 : Server() ? 700 : 2000));
  FTableSet = Local() ? OpenLocalTable() : orv::test::OpenTestTable(FTable);
  TTable& t = *FTableSet;
  t.SetFilter(u"N >= 50");
  for (int step = 1; step <= steps && !HasFatalFailure(); ++step) Step(t, step);
  std::printf("seed %llu, %d steps: %d posts stored, %d refused, %d writes of the second writer, %zu rows\n", FSeed,
              steps, FStored, FRefused, FWrites, FModel.size());
  if (HasFatalFailure()) return;
  if (t.GetState() != dsBrowse) t.Cancel();
  t.Refresh();
  FDirty.clear();
  CheckWalk(t, "the end");
  // The client program reads what the model holds.
  if (Local()) {
    CheckTable("the end");
    return;
  }
  std::string expected;
  for (const auto& [id, row] : FModel)
    expected += (expected.empty() ? "" : "\n") + std::to_string(id) + "\t" + (row.Name.empty() ? "NULL" : row.Name) +
                "\t" + (row.N < 0 ? "NULL" : std::to_string(row.N)) + "\t" + (row.D.empty() ? "NULL" : row.D);
  const std::string d = Server() ? "D" : "date(D)";
  EXPECT_EQ(orv::test::RunClient(*FDb, "SELECT ID, COALESCE(NAME, 'NULL'), COALESCE(N, 'NULL'), COALESCE(" + d +
                                           ", 'NULL') FROM " + FName + " ORDER BY ID;"),
            expected);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RandomEditTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Renumbered, RandomEditTest,
                         ::testing::Values(std::string("sqlite-rowid"), std::string("sqlite-textkey"),
                                           std::string("sqlite-unique")),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(info.param.find('-') + 1);
                         });
INSTANTIATE_TEST_SUITE_P(LocalTables, RandomEditTest, ::testing::Values(std::string("dbase"), std::string("paradox")),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
