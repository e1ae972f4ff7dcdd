// Writes that replace a table's file, on a disk too full for the new file
// (a small tmpfs, filled): a Paradox post without and with memos, a dBASE
// pack. Each is refused with a write error, and the table's files stay
// byte for byte as they were; once there is room the same write succeeds,
// as pxlib or dbfread read it. dBASE statements of many records, written in
// place, at every free size up to the room they need: all or nothing. An
// SQLite file in WAL mode opened on a full disk is reported as that.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DBEngineCalls.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/DataTestSupport.h"
#include "tests/support/RunCommand.h"
#include "tests/support/Services.h"

namespace {

namespace fs = std::filesystem;

std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class LocalFullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = fs::path(testing::TempDir()) / ("orv_fulldisk_" + std::to_string(getpid()));
    fs::create_directories(FDir);
    std::string output;
    if (!RunCommand("mount -t tmpfs -o size=4m orvfull '" + FDir.string() + "'", output)) {
      fs::remove_all(FDir);
      ORV_SKIP_WITHOUT_TOOL() << "a small tmpfs cannot be mounted (root is needed): " << output;
    }
    FMounted = true;
  }
  void TearDown() override {
    FOpen.Close();
    std::string output;
    if (FMounted) RunCommand("umount '" + FDir.string() + "'", output);
    fs::remove_all(FDir);
  }
  // Fills the disk, then frees `room` bytes.
  void Fill(std::size_t room) {
    const std::string filler = (FDir / "filler").string();
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string chunk(65536, 'x');
    std::size_t size = 0;
    for (ssize_t n; (n = ::write(fd, chunk.data(), chunk.size())) > 0;) size += static_cast<std::size_t>(n);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size > room ? size - room : 0)), 0);
    ::close(fd);
  }
  void Unfill() { fs::remove(FDir / "filler"); }
  TTable& Open(const String& table) { return FOpen.Open(FDir.string(), u"STANDARD", table); }
  std::string Run(const std::string& command) {
    std::string output;
    EXPECT_TRUE(RunCommand(command, output)) << output;
    return output;
  }
  std::string Pxlib(const std::string& table) { return Run("'" ORV_PXTABLE "' read '" + (FDir / table).string() + "'"); }
  std::string Python(const std::string& script) {
    std::ofstream(FDir / "script.py") << script;
    std::string output;
    EXPECT_TRUE(RunCommand("cd '" + FDir.string() + "' && /usr/bin/python3 -W ignore script.py", output)) << output;
    fs::remove(FDir / "script.py");
    return output;
  }
  // The message of the error the work raised; empty when it raised none.
  static std::string Refusal(const std::function<void()>& work) {
    try {
      work();
    } catch (const Exception& e) {
      return StringToUtf8(e.Message());
    }
    return std::string();
  }
  // No file of the table's but those it had.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(FDir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path FDir;
  bool FMounted = false;
  orv::test::TOpenLocalTable FOpen;
};

TEST_F(LocalFullDiskTest, AWriteThatReplacesATableFileIsRefusedWithTheOldFilesUntouched) {
  // 3,000 records, about 80 KB in either kind of file.
  std::string rows;
  for (int i = 1; i <= 3000; ++i) rows += std::to_string(i) + "\tKunde " + std::to_string(i) + "\tMemo " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 50), 'm') + "\n";
  std::ofstream(FDir / "rows.txt") << rows;
  const std::string pxRows = "'" ORV_PXTABLE "' write '%s' 1252 0 ID:I:4 NAME:A:20%s < '" + (FDir / "rows.txt").string() + "'";
  auto pxWrite = [&](const std::string& file, const std::string& memo) {
    char command[1024];
    std::snprintf(command, sizeof command, pxRows.c_str(), (FDir / file).string().c_str(), memo.c_str());
    Run(command);
  };
  pxWrite("plain.db", "");
  pxWrite("memos.db", " MEMO:M:20");
  if (std::system("/usr/bin/python3 -c 'import dbf, dbfread' >/dev/null 2>&1") != 0)
    ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  Python("import dbf\n"
         "t = dbf.Table('kunden.dbf', 'id N(9,0); name C(20); memo M', dbf_type='db3', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\n"
         "for i in range(1, 3001): t.append((i, 'Kunde %d' % i, 'Memo %d' % i))\n"
         "dbf.delete(t[0])\n"
         "t.close()\n");
  const std::string dbfRead =
      "import dbfread\nfor r in dbfread.DBF('kunden.dbf'): print(r['ID'], r['NAME'], r['MEMO'])\n";
  // A longer memo takes new blocks in the memo file: 1 MB of them.
  const String longMemo = Utf8ToString(std::string(1 << 20, 'L'));
  auto post = [](const String& field, const String& value) {
    return [field, value](TTable& t) {
      t.Edit();
      t.FieldByName(field)->SetAsString(value);
      t.Post();
    };
  };
  const struct {
    const char* Name;
    const char* Table;
    std::vector<const char*> Files;
    std::size_t Room;  // free on the disk when the work starts
    std::function<void(TTable&)> Work;
  } cases[] = {
      {"Paradox post", "plain.db", {"plain.db"}, 16384, post(u"NAME", u"Geändert")},
      // The new table does not fit; then it does, but the new memo's blocks do not.
      {"Paradox post of a memo", "memos.db", {"memos.db", "memos.mb"}, 16384,
       post(u"MEMO", u"Ein neuer Memotext, länger als sein Anfang")},
      {"Paradox post of a long memo", "memos.db", {"memos.db", "memos.mb"}, 262144, post(u"MEMO", longMemo)},
      {"dBASE pack", "kunden.dbf", {"kunden.dbf", "kunden.dbt"}, 16384,
       [this](TTable& t) {
         t.Close();
         FOpen.Db->Connection()->Pack(u"kunden.dbf");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool paradox = std::string(c.Table).find(".db") == std::string(c.Table).size() - 3;
    const std::string before = paradox ? Pxlib(c.Table) : Python(dbfRead);
    std::vector<std::string> bytes;
    for (const char* file : c.Files) bytes.push_back(FileBytes(FDir / file));
    const std::vector<std::string> files = Files();
    TTable& t = Open(Utf8ToString(c.Table));
    Fill(c.Room);
    const std::string refusal = Refusal([&] { c.Work(t); });
    EXPECT_NE(refusal.find("Schreibfehler"), std::string::npos) << refusal;
    FOpen.Close();
    Unfill();
    for (std::size_t k = 0; k < c.Files.size(); ++k)
      EXPECT_TRUE(FileBytes(FDir / c.Files[k]) == bytes[k]) << c.Files[k] << " changed";
    EXPECT_EQ(Files(), files);
    EXPECT_TRUE((paradox ? Pxlib(c.Table) : Python(dbfRead)) == before) << "the table reads otherwise";
    // With room, the same work is done: a Paradox post changes what pxlib
    // reads, a pack the file, not what dbfread reads.
    c.Work(Open(Utf8ToString(c.Table)));
    FOpen.Close();
    EXPECT_FALSE(FileBytes(FDir / c.Table) == bytes[0]);
    EXPECT_EQ((paradox ? Pxlib(c.Table) : Python(dbfRead)) == before, !paradox);
    EXPECT_EQ(Files(), files);
  }
}

// A statement that changes, deletes or adds 300 records of a dBASE table
// (without memos, with memos in a .dbt or an .fpt file), by SQL and by QBE,
// on a disk with from no room at all up to the room it needs, a page more
// each time: it is refused with a write error and every file is byte for
// byte as it was, or every record changed, as dbfread reads it. No file is
// left beside the table.
TEST_F(LocalFullDiskTest, AStatementOfManyRecordsOnAFullDiskStoresAllOrNothing) {
  if (std::system("/usr/bin/python3 -c 'import dbf, dbfread' >/dev/null 2>&1") != 0)
    ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  Python("import dbf\n"
         "for name, kind, memo in (('plain', 'db3', ''), ('dbt', 'db3', '; memo M'), ('fpt', 'vfp', '; memo M')):\n"
         "    t = dbf.Table(name + '.dbf', 'id N(6,0); name C(20); qty N(6,0)' + memo, dbf_type=kind, codepage='cp1252')\n"
         "    t.open(dbf.READ_WRITE)\n"
         "    for i in range(1, 301): t.append((i, 'Kunde %d' % i, i % 50) + (('Memo %d' % i,) if memo else ()))\n"
         "    t.close()\n");
  // Each record as dbfread reads it.
  const auto read = [this](const std::string& table) {
    return Python("import dbfread\n"
                  "for r in dbfread.DBF('" + table + ".dbf'): print(r['ID'], r['QTY'], r.get('MEMO'))\n");
  };
  const auto lines = [](int from, int to, const std::function<std::string(int)>& line) {
    std::string text;
    for (int id = from; id <= to; ++id) text += line(id) + "\n";
    return text;
  };
  const std::string memo(600, 'm');
  const struct {
    const char* Name;
    const char* Table;
    std::vector<const char*> Files;
    bool Qbe;
    std::string Statement;
    std::string Changed;  // dbfread's reading once it is stored
  } cases[] = {
      {"UPDATE", "plain", {"plain.dbf"}, false, "UPDATE plain SET QTY = QTY + 1",
       lines(1, 300, [](int id) { return std::to_string(id) + " " + std::to_string(id % 50 + 1) + " None"; })},
      {"DELETE", "plain", {"plain.dbf"}, false, "DELETE FROM plain WHERE ID > 0", ""},
      {"INSERT ... SELECT", "plain", {"plain.dbf"}, false, "INSERT INTO plain SELECT ID + 300, NAME, QTY FROM plain",
       lines(1, 600, [](int id) { return std::to_string(id) + " " + std::to_string((id > 300 ? id - 300 : id) % 50) + " None"; })},
      {"QBE changeto", "plain", {"plain.dbf"}, true, "Query\r\nplain | ID | QTY |\r\n | > 0 | changeto 7 |\r\nEndQuery",
       lines(1, 300, [](int id) { return std::to_string(id) + " 7 None"; })},
      {"UPDATE of .dbt memos", "dbt", {"dbt.dbf", "dbt.dbt"}, false,
       "UPDATE dbt SET QTY = QTY + 1, MEMO = MEMO || ' " + memo + "'",
       lines(1, 300, [&](int id) { return std::to_string(id) + " " + std::to_string(id % 50 + 1) + " Memo " + std::to_string(id) + " " + memo; })},
      {"UPDATE of .fpt memos", "fpt", {"fpt.dbf", "fpt.fpt"}, false,
       "UPDATE fpt SET QTY = QTY + 1, MEMO = MEMO || ' " + memo + "'",
       lines(1, 300, [&](int id) { return std::to_string(id) + " " + std::to_string(id % 50 + 1) + " Memo " + std::to_string(id) + " " + memo; })},
  };
  // The table's files, the header's date blanked (a statement dates it with its day).
  const auto bytesOf = [this](const std::vector<const char*>& files) {
    std::vector<std::string> bytes;
    for (const char* f : files) bytes.push_back(FileBytes(FDir / f));
    if (bytes[0].size() > 3) bytes[0][1] = bytes[0][2] = bytes[0][3] = '\0';
    return bytes;
  };
  const auto run = [this](const std::string& table, bool qbe, const std::string& statement) {
    TTable& t = Open(Utf8ToString(table + ".dbf"));
    t.Close();
    if (!qbe) {
      TQuery q(nullptr);
      q.SetDatabaseName(FOpen.Db->GetDatabaseName());
      q.SQL()->SetText(Utf8ToString(statement));
      q.ExecSQL();
      return;
    }
    hEngineStmt query = nullptr;
    ASSERT_EQ(EngineQueryAlloc(FOpen.Db.get(), eqlQBE, query), EngineErrorNone);
    TEngineResult result = EngineQueryPrepare(query, statement);
    std::unique_ptr<TEngineCursor> cursor;
    if (result == EngineErrorNone) {
      TFieldDefs defs(nullptr);
      result = EngineQueryExecute(query, defs, cursor);
    }
    cursor.reset();
    EngineQueryFree(query);
    if (result != EngineErrorNone) EngineRaiseResult(result);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> made;
    for (const char* f : c.Files) made.push_back(FileBytes(FDir / f));
    const std::vector<std::string> before = bytesOf(c.Files);
    const auto remake = [&] {
      for (std::size_t k = 0; k < c.Files.size(); ++k) std::ofstream(FDir / c.Files[k], std::ios::binary) << made[k];
    };
    const std::vector<std::string> files = Files();
    // The statement with room: what it stores.
    run(c.Table, c.Qbe, c.Statement);
    FOpen.Close();
    EXPECT_EQ(read(c.Table), c.Changed);
    const std::vector<std::string> after = bytesOf(c.Files);
    EXPECT_EQ(Files(), files);
    int refused = 0;
    for (std::size_t room = 0;; room += 4096) {
      SCOPED_TRACE("room " + std::to_string(room));
      remake();
      Fill(room);
      const std::string refusal = Refusal([&] { run(c.Table, c.Qbe, c.Statement); });
      FOpen.Close();
      Unfill();
      const std::vector<std::string> now = bytesOf(c.Files);
      EXPECT_EQ(Files(), files);
      if (!refusal.empty()) {
        ++refused;
        EXPECT_NE(refusal.find("Schreibfehler"), std::string::npos) << refusal;
        EXPECT_TRUE(now == before) << "a file changed";
        if (HasFailure()) break;
        continue;
      }
      EXPECT_TRUE(now == after) << "stored otherwise";
      break;
    }
    EXPECT_GE(refused, 2);
    // As the table was made, for the next statement.
    remake();
  }
}

// An SQLite file in WAL mode needs room for its shared-memory file when it
// is opened: on a full disk it is whole, and the open says the disk is full
// rather than that the file is no database. With room it opens and reads.
TEST_F(LocalFullDiskTest, AnSqliteFileInWalModeOnAFullDiskIsReportedAsAFullDisk) {
  if (std::system("sqlite3 -version >/dev/null 2>&1") != 0) ORV_SKIP_WITHOUT_TOOL() << "sqlite3 is not installed";
  const std::string file = (FDir / "wal.sqlite").string();
  Run("sqlite3 '" + file + "' \"PRAGMA journal_mode = WAL; CREATE TABLE t (a); INSERT INTO t VALUES (1), (2);\"");
  ASSERT_FALSE(fs::exists(file + "-shm"));
  auto count = [&] {
    TDatabase db(nullptr);
    db.SetDatabaseName(Utf8ToString(file));
    db.Open();
    auto s = db.Connection()->Prepare(u"SELECT count(*) FROM t");
    return s->Step() ? s->Column(0).Int() : Int64{-1};
  };
  Fill(0);
  const std::string refusal = Refusal([&] { count(); });
  EXPECT_NE(refusal.find(std::strerror(ENOSPC)), std::string::npos) << refusal;
  EXPECT_EQ(refusal.find("keine Datenbank"), std::string::npos) << refusal;
  Unfill();
  EXPECT_EQ(count(), 2);
  EXPECT_NE(Run("sqlite3 '" + file + "' 'PRAGMA integrity_check; SELECT count(*) FROM t'").find("ok\n2"),
            std::string::npos);
}

}  // namespace
