// Local tables written by a process that is killed amid its writes: Paradox
// Local tables written by a process that is killed amid its writes: Paradox
// posts and packs and dBASE packs, which replace the table (a post's new
// memos in new blocks of the memo file), dBASE memo writes in place, and
// dBASE statements of many records. Whenever the writer dies, pxlib and
// dbfread read every record with its own memo, before the next open and
// after it, and the same records as the engine; the keyed Paradox table's
// primary index names its blocks as pxlib reads them, and a statement is
// undone whole at the next open. ORV_LOCAL_KILLS sets the kills of each
// kind, ORV_LOCAL_STATEMENT_RECORDS the records of the table a statement is
// killed amid.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/DBLocalJournal.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/DataTestSupport.h"
#include "tests/platform/data/tools/LocalWriterMemo.h"
#include "tests/support/RunCommand.h"
#include "tests/support/Services.h"

namespace {

namespace fs = std::filesystem;

struct TCrashRow {
  long long Id = 0, N = 0;
  std::string Memo;
  bool operator==(const TCrashRow& o) const { return Id == o.Id && N == o.N && Memo == o.Memo; }
};

// Empty when every record holds its own memo; else what is wrong.
std::string CrashRowsWrong(const std::vector<TCrashRow>& rows) {
  if (rows.empty()) return "no records";
  for (const TCrashRow& r : rows)
    if (r.Memo != LocalWriterMemoText(r.Id, r.N))
      return "record " + std::to_string(r.Id) + " (step " + std::to_string(r.N) + ") holds the memo \"" +
             r.Memo.substr(0, 40) + "\"";
  return std::string();
}

// The records' IDs and steps, and a digest of their memos.
std::string CrashRowsText(const std::vector<TCrashRow>& rows) {
  std::string text;
  for (const TCrashRow& r : rows)
    text += std::to_string(r.Id) + "/" + std::to_string(r.N) + ":" + std::to_string(std::hash<std::string>()(r.Memo) % 1000) + " ";
  return text;
}

// A dBASE table written here, as other programs write one: `count` records
// of ID N(7,0), NAME C(12) and QTY N(6,0), QTY being ID % 50.
std::string ManyRecordsTable(int count) {
  const struct {
    const char* Name;
    char Type;
    int Length;
  } fields[] = {{"ID", 'N', 7}, {"NAME", 'C', 12}, {"QTY", 'N', 6}};
  const int recordLength = 1 + 7 + 12 + 6;
  const int headerLength = 32 + 32 * 3 + 1;
  std::string file(static_cast<std::size_t>(headerLength), '\0');
  const auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  file[0] = 0x03;
  file[1] = 124, file[2] = 1, file[3] = 2;
  put(4, static_cast<std::uint32_t>(count), 4);
  put(8, headerLength, 2);
  put(10, recordLength, 2);
  file[29] = 0x03;
  for (std::size_t f = 0; f < 3; ++f) {
    const std::size_t at = 32 + 32 * f;
    std::memcpy(&file[at], fields[f].Name, std::strlen(fields[f].Name));
    file[at + 11] = fields[f].Type;
    file[at + 16] = static_cast<char>(fields[f].Length);
  }
  file[static_cast<std::size_t>(headerLength) - 1] = 0x0D;
  file.reserve(file.size() + static_cast<std::size_t>(count) * recordLength + 1);
  char record[64];
  for (int id = 1; id <= count; ++id) {
    std::snprintf(record, sizeof record, " %7d%-12s%6d", id, ("Kunde " + std::to_string(id)).c_str(), id % 50);
    file.append(record, static_cast<std::size_t>(recordLength));
  }
  return file + '\x1A';
}

std::string CrashFileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void PutCrashFileBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// A table file with the date its header holds blanked: a statement dates
// the header with the day it runs on.
std::string Undated(std::string bytes) {
  if (bytes.size() > 3) bytes[1] = bytes[2] = bytes[3] = '\0';
  return bytes;
}

class LocalCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import dbf, dbfread' >/dev/null 2>&1") != 0)
      ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
    FDir = orv::test::FreshTestFolder("orv_crash");
  }
  void TearDown() override { fs::remove_all(FDir); }

  // A table of five records with memos: "kunden.db" (keyed by ID, with its
  // primary index "kunden.px") through pxlib, "kunden.dbf" through python3-dbf.
  void MakeTable(bool paradox) {
    std::string output;
    if (paradox) {
      std::string rows;
      for (int id = 1; id <= 5; ++id) rows += std::to_string(id) + "\t0\t" + LocalWriterMemoText(id, 0) + "\n";
      std::ofstream(FDir / "rows.txt") << rows;
      ASSERT_TRUE(RunCommand("cd '" + FDir.string() + "' && '" ORV_PXTABLE "' write kunden.db 1250 1 ID:I:4 N:I:4 MEMO:M:20 < rows.txt"
                             " && '" ORV_PXTABLE "' index kunden.db kunden.px",
                             output))
          << output;
      return;
    }
    std::ofstream(FDir / "make.py") << "import dbf, sys\n"
                                       "sys.path.insert(0, '.')\n"
                                       "t = dbf.Table('kunden.dbf', 'id N(9,0); n N(9,0); memo M', dbf_type='db3', "
                                       "codepage='cp1250')\n"
                                       "t.open(dbf.READ_WRITE)\n"
                                       "def text(i, n):\n"
                                       "    part = 'Memo %d/%d żółć ' % (i, n)\n"
                                       "    s = ''\n"
                                       "    while len(s.encode('utf-8')) < 20 + (i * 131 + n * 977) % 1500: s += part\n"
                                       "    return s\n"
                                       "for i in range(1, 6): t.append((i, 0, text(i, 0)))\n"
                                       "t.close()\n";
    ASSERT_TRUE(RunCommand("cd '" + FDir.string() + "' && /usr/bin/python3 -W ignore make.py", output)) << output;
  }

  std::string File(bool paradox) const { return (FDir / (paradox ? "kunden.db" : "kunden.dbf")).string(); }

  // The records as pxlib or dbfread reads them; false (with the reader's words) when it cannot.
  bool ForeignRows(bool paradox, std::vector<TCrashRow>& rows, std::string& output) {
    rows.clear();
    bool ok;
    if (paradox) {
      ok = RunCommand("'" ORV_PXTABLE "' read '" + File(true) + "'", output);
    } else {
      std::ofstream(FDir / "read.py") << "import dbfread\n"
                                         "for r in dbfread.DBF('kunden.dbf', char_decode_errors='strict'):\n"
                                         "    print('%d\\t%d\\t%s' % (r['ID'], r['N'], r['MEMO'].replace('\\n', ' ')))\n";
      ok = RunCommand("cd '" + FDir.string() + "' && /usr/bin/python3 -W ignore read.py", output);
    }
    if (!ok) return false;
    std::istringstream in(output);
    std::string line;
    // pxlib's warnings, then (in pxtable's output) the field names.
    if (paradox)
      while (std::getline(in, line) && line != "ID\tN\tMEMO") {
      }
    while (std::getline(in, line)) {
      std::istringstream cells(line);
      std::string id, n, memo;
      std::getline(cells, id, '\t');
      std::getline(cells, n, '\t');
      std::getline(cells, memo);
      rows.push_back({std::atoll(id.c_str()), std::atoll(n.c_str()), memo});
    }
    return true;
  }

  // The records as the engine reads them, through a database opened anew.
  std::vector<TCrashRow> EngineRows(bool paradox) {
    TDatabase db(nullptr);
    db.SetDatabaseName(u"CRASHDB");
    db.SetDriverName(u"STANDARD");
    db.Params()->Add(u"PATH=" + Utf8ToString(FDir.string()));
    db.Open();
    TTable t(nullptr);
    t.SetDatabaseName(u"CRASHDB");
    t.SetTableName(paradox ? u"kunden.db" : u"kunden.dbf");
    t.Open();
    std::vector<TCrashRow> rows;
    for (t.First(); !t.GetEOF(); t.Next())
      rows.push_back({t.FieldByName(u"ID")->GetAsInteger(), t.FieldByName(u"N")->GetAsInteger(),
                      StringToUtf8(t.FieldByName(u"MEMO")->GetAsString())});
    return rows;
  }

  // The files a write leaves while it replaces the table's files.
  bool WriteLeftHalfway(bool paradox) const {
    const std::string table = File(paradox);
    return fs::exists(table + ".orvdone") || fs::exists(table + ".orvnew");
  }

  // Opens the table through the engine and checks that it, pxlib or dbfread
  // agree on records that each hold their own memo, and that no write is left.
  void CheckAfterOpen(bool paradox, const std::string& when) {
    SCOPED_TRACE(when);
    const std::vector<TCrashRow> engine = EngineRows(paradox);
    EXPECT_EQ(CrashRowsWrong(engine), "");
    EXPECT_FALSE(WriteLeftHalfway(paradox));
    std::vector<TCrashRow> foreign;
    std::string output;
    ASSERT_TRUE(ForeignRows(paradox, foreign, output)) << output;
    EXPECT_EQ(CrashRowsWrong(foreign), "") << output.substr(0, 400);
    EXPECT_EQ(CrashRowsText(foreign), CrashRowsText(engine));
    if (paradox) {
      EXPECT_TRUE(RunCommand("cd '" + FDir.string() + "' && '" ORV_PXTABLE "' checkindex kunden.px kunden.db", output))
          << "the primary index: " << output;
    }
  }

  // Starts the writer; `lines` reads its output.
  pid_t StartWriter(const std::vector<std::string>& args, std::FILE*& lines) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::vector<char*> argv{const_cast<char*>(ORV_LOCALWRITER)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    lines = ::fdopen(out[0], "r");
    return pid;
  }

  // Kills the writer at random moments of its work, again and again; after
  // each kill, pxlib or dbfread read whole records, and the table opens as a whole.
  void KillLoop(bool paradox, const std::string& work) {
    MakeTable(paradox);
    const char* env = std::getenv("ORV_LOCAL_KILLS");
    const int kills = env ? std::atoi(env) : 15;
    std::mt19937 random(20261216);
    for (int kill = 0; kill < kills; ++kill) {
      SCOPED_TRACE("kill " + std::to_string(kill));
      std::FILE* lines = nullptr;
      const pid_t pid = StartWriter({work, FDir.string(), paradox ? "kunden.db" : "kunden.dbf"}, lines);
      ASSERT_GT(pid, 0);
      // Amid the writes: after a step or two, then a moment into the next.
      const int steps = 1 + static_cast<int>(random() % 2);
      char buffer[256];
      int seen = 0;
      while (seen < steps && std::fgets(buffer, sizeof buffer, lines))
        if (std::string(buffer).rfind("step ", 0) == 0) ++seen;
      ::usleep(static_cast<useconds_t>(random() % 15000));
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      std::fclose(lines);
      ASSERT_EQ(seen, steps) << "the writer ended before it was killed";
      std::vector<TCrashRow> foreign;
      std::string output;
      ASSERT_TRUE(ForeignRows(paradox, foreign, output)) << output;
      EXPECT_EQ(CrashRowsWrong(foreign), "") << output.substr(0, 400);
      CheckAfterOpen(paradox, "after the kill");
      if (HasFailure()) return;
    }
  }

  fs::path FDir;
};

TEST_F(LocalCrashTest, KilledParadoxPostsLeaveWholeRecordsAndMemos) { KillLoop(true, "post"); }
TEST_F(LocalCrashTest, KilledDBaseMemoWritesLeaveWholeRecordsAndMemos) { KillLoop(false, "post"); }
TEST_F(LocalCrashTest, KilledDBasePacksLeaveWholeRecordsAndMemos) { KillLoop(false, "pack"); }
// A Paradox pack writes its memos anew twice (after the memo file's end,
// then from its first block on, and cuts the file): a kill in either step.
TEST_F(LocalCrashTest, KilledParadoxPacksLeaveWholeRecordsAndMemos) { KillLoop(true, "pack"); }

// The writer dies just before its new table takes the old one's place (a
// post's new memos in the memo file already, its primary index in place):
// pxlib and dbfread still read the table as it was, and so does the next
// open, which removes the new file and makes the index again for the table
// in place; where another program changed the table meanwhile, its change
// stays. New files a writer left before they were whole go too, and the
// index in place stays one of the table.
TEST_F(LocalCrashTest, AWriteKilledBeforeItsTableIsInPlaceIsUndoneAndNeverFinishedOverAnotherProgramsChange) {
  for (const bool paradox : {true, false}) {
    for (const bool other : {false, true}) {
      SCOPED_TRACE(std::string(paradox ? "Paradox post" : "dBASE pack") + (other ? ", then another program's change" : ""));
      fs::remove_all(FDir);
      fs::create_directories(FDir);
      MakeTable(paradox);
      std::FILE* lines = nullptr;
      const pid_t pid =
          StartWriter({"die", FDir.string(), paradox ? "kunden.db" : "kunden.dbf", paradox ? "post" : "pack"}, lines);
      ASSERT_GT(pid, 0);
      int status = 0;
      ::waitpid(pid, &status, 0);
      std::fclose(lines);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
      ASSERT_TRUE(fs::exists(File(paradox) + ".orvnew"));
      std::vector<TCrashRow> before;
      std::string output;
      ASSERT_TRUE(ForeignRows(paradox, before, output)) << output;
      EXPECT_EQ(CrashRowsWrong(before), "") << output.substr(0, 400);
      // The killed post's record still holds the step before it.
      if (paradox) {
        EXPECT_EQ(CrashRowsText(before).find("2/1:"), std::string::npos) << CrashRowsText(before);
      }
      if (other) {
        // Another program gives the third record step 99, and its memo.
        if (paradox) {
          std::string rows;
          for (const TCrashRow& r : before)
            rows += std::to_string(r.Id) + "\t" + std::to_string(r.Id == 3 ? 99 : r.N) + "\t" +
                    LocalWriterMemoText(r.Id, r.Id == 3 ? 99 : r.N) + "\n";
          std::ofstream(FDir / "rows.txt") << rows;
          ASSERT_TRUE(RunCommand("cd '" + FDir.string() + "' && '" ORV_PXTABLE "' write other.db 1250 1 ID:I:4 N:I:4 MEMO:M:20 < rows.txt"
                                 " && '" ORV_PXTABLE "' index other.db other.px"
                                 " && mv other.mb kunden.mb && mv other.px kunden.px && mv other.db kunden.db",
                                 output))
              << output;
        } else {
          std::ofstream(FDir / "change.py") << "import dbf\n"
                                               "def text(i, n):\n"
                                               "    part = 'Memo %d/%d żółć ' % (i, n)\n"
                                               "    s = ''\n"
                                               "    while len(s.encode('utf-8')) < 20 + (i * 131 + n * 977) % 1500: s += part\n"
                                               "    return s\n"
                                               "t = dbf.Table('kunden.dbf')\n"
                                               "t.open(dbf.READ_WRITE)\n"
                                               "for r in t:\n"
                                               "    if r.id == 3 and not dbf.is_deleted(r):\n"
                                               "        with r: r.n = 99; r.memo = text(3, 99)\n"
                                               "t.close()\n";
          ASSERT_TRUE(RunCommand("cd '" + FDir.string() + "' && /usr/bin/python3 -W ignore change.py", output)) << output;
        }
        ASSERT_TRUE(ForeignRows(paradox, before, output)) << output;
      }
      CheckAfterOpen(paradox, "undone");
      const std::vector<TCrashRow> rows = EngineRows(paradox);
      EXPECT_EQ(CrashRowsText(rows), CrashRowsText(before));
      if (other) {
        const auto third = std::find_if(rows.begin(), rows.end(), [](const TCrashRow& r) { return r.Id == 3; });
        ASSERT_NE(third, rows.end());
        EXPECT_EQ(third->N, 99);
      }
      // New files of a writer that died before they were whole.
      const std::string memo = (FDir / (paradox ? "kunden.mb" : "kunden.dbt")).string();
      std::ofstream(File(paradox) + ".orvnew") << "half a table";
      std::ofstream(memo + ".orvnew") << "half a memo file";
      CheckAfterOpen(paradox, "new files removed");
      EXPECT_FALSE(fs::exists(memo + ".orvnew"));
      EXPECT_EQ(CrashRowsText(EngineRows(paradox)), CrashRowsText(rows));
    }
  }
}

// A statement of many records (20,000 without memos, or as many as
// ORV_LOCAL_STATEMENT_RECORDS says; 2,000 that change their memos in a .dbt
// file), killed amid its writes: by itself at each
// stage of its write (the journal on the disk, the first piece written, half
// of them, all before the journal goes) and at a random piece by the test.
// At the next open every file is byte for byte as before the statement or
// as the whole statement leaves it, which dbfread reads as every record
// changed; no journal is left. An open killed while it undoes a statement
// leaves it to the next.
TEST_F(LocalCrashTest, AKilledStatementOfManyRecordsIsTakenBackWholeAtTheNextOpen) {
  const char* env = std::getenv("ORV_LOCAL_KILLS");
  const int randomKills = env ? std::atoi(env) : 3;
  const char* size = std::getenv("ORV_LOCAL_STATEMENT_RECORDS");
  const int records = size ? std::atoi(size) : 20000;
  const std::string recordsChanged = std::to_string(records) + " changed";
  const struct {
    const char* Name;
    std::vector<const char*> Files;
    std::function<void()> Make;
    const char* Sql;
    int Records;
    // dbfread's summary once every record changed.
    const char* Changed;
  } cases[] = {
      {"records", {"kunden.dbf"}, [&] { PutCrashFileBytes(FDir / "kunden.dbf", ManyRecordsTable(records)); },
       "UPDATE kunden SET QTY = QTY + 1", records, recordsChanged.c_str()},
      {"2,000 memos",
       {"kunden.dbf", "kunden.dbt"},
       [this] {
         std::ofstream(FDir / "make.py") << "import dbf\n"
                                            "t = dbf.Table('kunden.dbf', 'id N(7,0); name C(12); qty N(6,0); memo M', "
                                            "dbf_type='db3', codepage='cp1252')\n"
                                            "t.open(dbf.READ_WRITE)\n"
                                            "for i in range(1, 2001): t.append((i, 'Kunde %d' % i, i % 50, 'Memo %d' % i))\n"
                                            "t.close()\n";
         std::string output;
         ASSERT_TRUE(RunCommand("cd '" + FDir.string() + "' && /usr/bin/python3 -W ignore make.py", output)) << output;
       },
       "UPDATE kunden SET QTY = QTY + 1, MEMO = 'Neu ' || MEMO", 2000, "2000 changed"},
  };
  // Whether every record of the table changed, as dbfread reads it.
  const auto summary = [this] {
    std::ofstream(FDir / "read.py") << "import dbfread\n"
                                       "n = c = 0\n"
                                       "for r in dbfread.DBF('kunden.dbf'):\n"
                                       "    n += 1\n"
                                       "    m = r.get('MEMO')\n"
                                       "    c += r['QTY'] == r['ID'] % 50 + 1 and (m is None or m == 'Neu Memo %d' % r['ID'])\n"
                                       "print(n if c == n else -1, 'changed')\n";
    std::string output;
    EXPECT_TRUE(RunCommand("cd '" + FDir.string() + "' && /usr/bin/python3 -W ignore read.py", output)) << output;
    return output.substr(0, output.find('\n'));
  };
  // Runs the statement in a writer killed at the `n`th stage `stage` (none
  // for ""; "random": the test kills it after a random piece); answers its output.
  std::mt19937 random(20260501);
  const auto run = [&](const std::string& sql, const std::string& stage, int n, bool& killed) {
    std::FILE* lines = nullptr;
    std::vector<std::string> args{"sql", FDir.string(), sql};
    if (!stage.empty() && stage != "random") args.insert(args.end(), {stage, std::to_string(n)});
    const pid_t pid = StartWriter(args, lines);
    std::string output;
    char buffer[256];
    int pieces = 0;
    while (std::fgets(buffer, sizeof buffer, lines)) {
      output += buffer;
      if (stage == "random" && std::string(buffer) == "stage write\n" && ++pieces == n) ::kill(pid, SIGKILL);
    }
    std::fclose(lines);
    int status = 0;
    ::waitpid(pid, &status, 0);
    killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << output;
    return output;
  };
  const std::string journal = DbfJournalOf((FDir / "kunden.dbf").string());
  const auto opened = [this] {
    TDatabase db(nullptr);
    db.SetDatabaseName(u"CRASHDB");
    db.SetDriverName(u"STANDARD");
    db.Params()->Add(u"PATH=" + Utf8ToString(FDir.string()));
    db.Open();
    TQuery q(nullptr);
    q.SetDatabaseName(u"CRASHDB");
    q.SQL()->SetText(u"SELECT COUNT(*) FROM kunden");
    q.Open();
    return q.Fields()[0]->GetAsInteger();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    c.Make();
    std::vector<std::string> before, after;
    for (const char* f : c.Files) before.push_back(Undated(CrashFileBytes(FDir / f)));
    // The whole statement: its pieces, and what it leaves.
    bool killed = false;
    const std::string output = run(c.Sql, "", 0, killed);
    int pieces = 0;
    for (std::size_t at = 0; (at = output.find("stage write\n", at)) != std::string::npos; ++at) ++pieces;
    ASSERT_GE(pieces, 4) << output;
    EXPECT_EQ(summary(), c.Changed);
    for (const char* f : c.Files) after.push_back(Undated(CrashFileBytes(FDir / f)));
    const auto restore = [&] {
      PutCrashFileBytes(FDir / c.Files[0], before[0]);
      for (std::size_t k = 1; k < c.Files.size(); ++k) PutCrashFileBytes(FDir / c.Files[k], before[k]);
    };
    struct TKill {
      std::string Stage;
      int N;
    };
    std::vector<TKill> kills{{"journal", 1}, {"write", 1}, {"write", pieces / 2}, {"write", pieces}, {"synced", 1}};
    for (int k = 0; k < randomKills; ++k) kills.push_back({"random", 1 + static_cast<int>(random() % static_cast<unsigned>(pieces))});
    int undone = 0;
    for (const TKill& kill : kills) {
      SCOPED_TRACE(kill.Stage + " " + std::to_string(kill.N));
      restore();
      run(c.Sql, kill.Stage, kill.N, killed);
      if (kill.Stage != "random") {
        ASSERT_TRUE(killed);
        ASSERT_TRUE(fs::exists(journal));
      }
      if (killed && kill.Stage == "write" && kill.N == pieces / 2) {
        // An open killed amid its undoing.
        run("UPDATE kunden SET QTY = 0 WHERE ID = 0", "undo", 1, killed);
        EXPECT_TRUE(killed);
        EXPECT_TRUE(fs::exists(journal));
      }
      const bool left = fs::exists(journal);
      EXPECT_EQ(opened(), c.Records);
      EXPECT_FALSE(fs::exists(journal));
      std::vector<std::string> now;
      for (const char* f : c.Files) now.push_back(Undated(CrashFileBytes(FDir / f)));
      EXPECT_TRUE(now == before || now == after) << "neither as before the statement nor as after it";
      undone += left && now == before;
    }
    EXPECT_GE(undone, 5);
  }
}

}  // namespace

namespace {

// A statement killed amid its writes, then another program writes the
// table before the next open: where it wrote over a record the statement
// changes, the journal does not match the files and the next open leaves them
// as that program left them; where it wrote a record the statement leaves
// alone, the statement is undone around its change.
TEST_F(LocalCrashTest, AJournalIsPutBackOnlyOverTheStatementsOwnWrites) {
  const std::string table = (FDir / "kunden.dbf").string();
  const std::string made = ManyRecordsTable(20000);
  // A record's NAME as another program writes it in place.
  const auto poke = [&](int recno) {
    std::fstream file(table, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(129 + static_cast<std::streamoff>(recno - 1) * 26 + 8);
    file.write("Anders", 6);
  };
  const struct {
    const char* Name;
    int Record;
    bool Undone;
  } cases[] = {{"a record the statement changes", 15000, false}, {"a record the statement left alone", 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PutCrashFileBytes(table, made);
    std::FILE* lines = nullptr;
    const pid_t pid = StartWriter({"sql", FDir.string(), "UPDATE kunden SET QTY = QTY + 1 WHERE ID > 10", "write", "3"}, lines);
    ASSERT_GT(pid, 0);
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, lines)) {
    }
    std::fclose(lines);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    ASSERT_TRUE(fs::exists(DbfJournalOf(table)));
    poke(c.Record);
    std::string expected = CrashFileBytes(table);
    if (c.Undone) {
      expected = made;
      expected.replace(129 + static_cast<std::size_t>(c.Record - 1) * 26 + 8, 6, "Anders");
    }
    TDatabase db(nullptr);
    db.SetDatabaseName(u"CRASHDB");
    db.SetDriverName(u"STANDARD");
    db.Params()->Add(u"PATH=" + Utf8ToString(FDir.string()));
    db.Open();
    TQuery q(nullptr);
    q.SetDatabaseName(u"CRASHDB");
    q.SQL()->SetText(u"SELECT NAME FROM kunden WHERE ID = " + IntToStr(c.Record));
    q.Open();
    EXPECT_EQ(StringToUtf8(q.Fields()[0]->GetAsString()), "Anders" + std::to_string(c.Record));
    EXPECT_FALSE(fs::exists(DbfJournalOf(table)));
    EXPECT_TRUE(Undated(CrashFileBytes(table)) == Undated(expected)) << "the files are not as expected";
  }
}

}  // namespace
