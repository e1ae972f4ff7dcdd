// Local databases: dBASE tables written by Python's dbf package and read
// back by dbfread, Paradox tables written and read by a pxlib program, QBE
// queries, validity checks and damaged files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/data/DBEngineCalls.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "tests/platform/data/DataTestSupport.h"
#include "tests/support/RunCommand.h"
#include "tests/support/Services.h"
#include "tests/support/UserLocale.h"

namespace {

namespace fs = std::filesystem;

bool PythonDbfAvailable() {
  return std::system("/usr/bin/python3 -c 'import dbf, dbfread' >/dev/null 2>&1") == 0;
}

class LocalTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = orv::test::FreshTestFolder("orv_local");
  }
  void TearDown() override {
    FDb.reset();
    fs::remove_all(FDir);
    if (!FCache.empty()) {
      if (FSavedCache) ::setenv("XDG_CACHE_HOME", FSavedCacheValue.c_str(), 1);
      else ::unsetenv("XDG_CACHE_HOME");
      fs::remove_all(FCache);
    }
  }
  // The user's cache (where the engine keeps its images of large tables) in a folder of the test's own.
  void UseOwnCache() {
    FCache = FDir.string() + "_cache";
    fs::remove_all(FCache);
    const char* saved = std::getenv("XDG_CACHE_HOME");
    FSavedCache = saved != nullptr;
    FSavedCacheValue = saved ? saved : "";
    ::setenv("XDG_CACHE_HOME", FCache.c_str(), 1);
  }
  // The extensions of the files in that cache, sorted.
  std::vector<std::string> CacheFiles() {
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(FCache, ec))
      if (e.is_regular_file()) names.push_back(e.path().extension().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // When the image in that cache was written: a connection that reads a table again writes it anew.
  std::int64_t ImageWritten() {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(FCache, ec))
      if (e.path().extension() == ".db") return e.last_write_time().time_since_epoch().count();
    return 0;
  }
  // Python that sets a file's times a second back after a write, so that the
  // engine trusts its stamp at once (as it does after its own writes) and keeps an image.
  static std::string Settle(const std::string& file) {
    return "import os, time\nos.utime('" + file + "', (time.time() - 1, time.time() - 1))\n";
  }
  std::string Python(const std::string& script) {
    const std::string file = (FDir / "script.py").string();
    std::ofstream(file) << script;
    std::string output;
    EXPECT_TRUE(RunCommand("cd '" + FDir.string() + "' && /usr/bin/python3 -W ignore '" + file + "'", output)) << output;
    return output;
  }
  TDatabase& Db(const String& driver = u"STANDARD") {
    FDb = std::make_unique<TDatabase>(nullptr);
    FDb->SetDatabaseName(u"LOCALDB_" + IntToStr(static_cast<int>(getpid())));
    FDb->SetDriverName(driver);
    FDb->Params()->Add(u"PATH=" + Utf8ToString(FDir.string()));
    FDb->Open();
    return *FDb;
  }
  std::unique_ptr<TTable> Table(const String& name) {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(FDb->GetDatabaseName());
    t->SetTableName(name);
    t->Open();
    return t;
  }
  // Writes `bytes` into a dBASE table's record `recno` (from 1) at `offset`
  // (0 is its deletion mark), in place, as another program writes it.
  static void WriteIntoRecord(const std::string& file, int recno, int offset, const std::string& bytes) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char head[12] = {};
    f.read(reinterpret_cast<char*>(head), sizeof head);
    f.seekp(head[8] + head[9] * 256 + (recno - 1) * (head[10] + head[11] * 256) + offset);
    f << bytes;
  }
  // dbfread's view of a table: one line per record, fields joined by "|".
  std::string DbfRead(const std::string& file, const std::string& encoding = "") {
    return Python("import dbfread\nfor r in dbfread.DBF('" + file + "'" +
                  (encoding.empty() ? "" : ", encoding='" + encoding + "'") +
                  ", char_decode_errors='strict'):\n"
                  "    print('|'.join('' if v is None else str(v) for v in r.values()))\n");
  }
  fs::path FDir;
  std::unique_ptr<TDatabase> FDb;
  fs::path FCache;
  bool FSavedCache = false;
  std::string FSavedCacheValue;
};

// A table of Polish, German and Cyrillic texts in the code pages that hold them.
struct TCodePageCase {
  const char* CodePage;
  const char* Text;
  const char* Memo;
};

TEST_F(LocalTablesTest, DBaseTablesOfPythonsDbfOpenEditAppendDeleteAndPack) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  const TCodePageCase cases[] = {
      {"cp1250", "Zażółć gęślą jaźń", "Łódź – Kraków"},
      {"cp1252", "Straße Größe", "Äpfel über Öl"},
      {"cp866", "Съешь же ещё", "Москва"},
      {"cp852", "Źdźbło", "Żółw"},
  };
  for (const TCodePageCase& c : cases) {
    SCOPED_TRACE(c.CodePage);
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    Python(std::string("import dbf, datetime\n") +
           "t = dbf.Table('kunden.dbf', 'name C(30); qty N(5,0); price N(9,2); ok L; day D; note M', "
           "dbf_type='db3', codepage='" + c.CodePage + "')\n"
           "t.open(dbf.READ_WRITE)\n"
           "t.append(('" + c.Text + "', 5, 1.25, True, datetime.date(2024, 5, 1), '" + c.Memo + "'))\n"
           "t.append(('Zweiter', 7, None, False, None, None))\n"
           "t.append(('Dritter', 9, 3.5, None, datetime.date(1999, 12, 31), 'x'))\n"
           "t.close()\n");
    Db();
    auto t = Table(u"kunden.dbf");
    ASSERT_EQ(t->GetRecordCount(), 3);
    EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), Utf8ToString(c.Text));
    EXPECT_EQ(t->FieldByName(u"QTY")->GetAsInteger(), 5);
    EXPECT_DOUBLE_EQ(t->FieldByName(u"PRICE")->GetAsFloat(), 1.25);
    EXPECT_TRUE(t->FieldByName(u"OK")->GetAsBoolean());
    EXPECT_EQ(t->FieldByName(u"DAY")->GetAsDateTime(), EncodeDate(2024, 5, 1));
    EXPECT_EQ(t->FieldByName(u"NOTE")->GetAsString(), Utf8ToString(c.Memo));
    t->Next();
    EXPECT_TRUE(t->FieldByName(u"PRICE")->IsNull());
    EXPECT_TRUE(t->FieldByName(u"DAY")->IsNull());

    // Edit the first, append one, delete the second.
    t->First();
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(Utf8ToString(c.Memo));
    t->FieldByName(u"NOTE")->SetAsString(Utf8ToString(c.Text) + u" neu");
    t->Post();
    t->Append();
    t->FieldByName(u"NAME")->SetAsString(Utf8ToString(c.Text));
    t->FieldByName(u"QTY")->SetAsInteger(42);
    t->FieldByName(u"DAY")->SetAsDateTime(EncodeDate(2026, 2, 28));
    t->Post();
    t->First();
    t->Next();
    t->Delete();
    t->Close();
    const std::string encoding = c.CodePage;
    EXPECT_EQ(DbfRead((FDir / "kunden.dbf").string()),
              std::string(c.Memo) + "|5|1.25|True|2024-05-01|" + c.Text + " neu\n" +
                  "Dritter|9|3.5||1999-12-31|x\n" + c.Text + "|42|||2026-02-28|\n");
    // The deleted record is still in the file until the table is packed.
    EXPECT_NE(Python("import dbf\nt = dbf.Table('kunden.dbf')\nt.open()\nprint(len(t))\n"), "3\n");
    ASSERT_EQ(EngineErrorNone, EnginePackTable(FDb.get(), u"kunden.dbf", true));
    EXPECT_EQ(Python("import dbf\nt = dbf.Table('kunden.dbf')\nt.open()\nprint(len(t), sum(1 for r in t if dbf.is_deleted(r)))\n"),
              "3 0\n");
    EXPECT_EQ(DbfRead((FDir / "kunden.dbf").string()),
              std::string(c.Memo) + "|5|1.25|True|2024-05-01|" + c.Text + " neu\n" +
                  "Dritter|9|3.5||1999-12-31|x\n" + c.Text + "|42|||2026-02-28|\n");
    FDb.reset();
  }
}

// A table without a code-page mark, as older programs leave it, is in the
// ANSI code page of the user's language: read, edited and appended to so,
// and dbfread reads what was written in that code page.
TEST_F(LocalTablesTest, DBaseTablesWithoutAMarkAreInTheUsersCodePage) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  const struct {
    const char* locale;
    const char* codePage;
    const char* text;
  } cases[] = {
      {"ru_RU.UTF-8", "cp1251", "Жук"},
      {"pl_PL.UTF-8", "cp1250", "Łódź"},
      {"de_DE.UTF-8", "cp1252", "Größe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    fs::remove(FDir / "plain.dbf");
    Python(std::string("import dbf\n") +
           "t = dbf.Table('plain.dbf', 'name C(20)', dbf_type='db3', codepage='" + c.codePage + "')\n"
           "t.open(dbf.READ_WRITE)\nt.append(('" + c.text + "',))\nt.close()\n"
           "with open('plain.dbf', 'r+b') as f:\n    f.seek(29)\n    f.write(b'\\0')\n");
    Db();
    {
      TUserLocale user(c.locale);
      auto t = Table(u"plain.dbf");
      EXPECT_EQ(StringToUtf8(t->FieldByName(u"NAME")->GetAsString()), c.text);
      t->Edit();
      t->FieldByName(u"NAME")->SetAsString(Utf8ToString(std::string(c.text) + " 2"));
      t->Post();
      t->Append();
      t->FieldByName(u"NAME")->SetAsString(Utf8ToString(c.text));
      t->Post();
      t->Close();
    }
    FDb.reset();
    EXPECT_EQ(DbfRead((FDir / "plain.dbf").string(), c.codePage), std::string(c.text) + " 2\n" + c.text + "\n");
  }
}

// Tables of the dialect that keeps its memos in .fpt files (ten-digit and
// binary block numbers), written by Python's dbf package: the engine reads
// the memos, writes new ones (longer than a block, and empty), and packs;
// dbfread and dbf read what it wrote.
TEST_F(LocalTablesTest, FptMemosAreReadWrittenAndPacked) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  const struct {
    const char* Type;
    const char* CodePage;
    const char* Text;
    const char* Memo;
  } cases[] = {{"fp", "cp1250", "Zażółć gęślą", "Łódź – Kraków"}, {"vfp", "cp1251", "Съешь же ещё", "Москва"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    FDb.reset();
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    Python(std::string("import dbf\n") + "t = dbf.Table('notes.dbf', 'name C(20); qty N(5,0); note M', dbf_type='" + c.Type +
           "', codepage='" + c.CodePage + "')\nt.open(dbf.READ_WRITE)\n"
           "t.append(('" + c.Text + "', 1, '" + c.Memo + "'))\n"
           "t.append(('b', 2, ''))\n"
           "t.append(('c', 3, '" + c.Memo + "' * 20))\n"
           "t.close()\n");
    Db(u"DBASE");
    auto t = Table(u"notes");
    ASSERT_EQ(t->GetRecordCount(), 3);
    EXPECT_EQ(t->FieldByName(u"NOTE")->GetAsString(), Utf8ToString(c.Memo));
    t->Last();
    std::string repeated;
    for (int i = 0; i < 20; ++i) repeated += c.Memo;
    EXPECT_EQ(t->FieldByName(u"NOTE")->GetAsString(), Utf8ToString(repeated));
    // A longer memo, a memo emptied, a new record; then the second deleted.
    std::string longer;
    for (int i = 0; i < 50; ++i) longer += c.Text;
    t->First();
    t->Edit();
    t->FieldByName(u"NOTE")->SetAsString(Utf8ToString(longer));
    t->Post();
    t->Last();
    t->Edit();
    t->FieldByName(u"NOTE")->Clear();
    t->Post();
    t->Append();
    t->FieldByName(u"NAME")->SetAsString(u"d");
    t->FieldByName(u"QTY")->SetAsInteger(4);
    t->FieldByName(u"NOTE")->SetAsString(Utf8ToString(c.Text));
    t->Post();
    t->First();
    t->Next();
    t->Delete();
    t->Close();
    const std::string expected = std::string(c.Text) + "|1|" + longer + "\nc|3|\nd|4|" + c.Text + "\n";
    EXPECT_EQ(DbfRead((FDir / "notes.dbf").string()), expected);
    ASSERT_EQ(EngineErrorNone, EnginePackTable(FDb.get(), u"notes", true));
    EXPECT_EQ(DbfRead((FDir / "notes.dbf").string()), expected);
    EXPECT_EQ(Python("import dbf\nt = dbf.Table('notes.dbf')\nt.open()\nfor r in t: print(r.note.strip() == '' and '-' or r.note[:5])\n"),
              StringToUtf8(Utf8ToString(longer).substr(0, 5)) + "\n-\n" + StringToUtf8(Utf8ToString(c.Text).substr(0, 5)) + "\n");
    // The memo file is the table's: a table whose .fpt is gone is refused.
    FDb.reset();
    fs::remove(FDir / "notes.fpt");
    Db(u"DBASE");
    EXPECT_THROW(Table(u"notes"), EDBEngineError);
  }
}

// Another process's lock on a table file (python's fcntl.lockf, as programs
// sharing these files take one): an exclusive one refuses reading and
// writing, a shared one writing; nothing is stored, and once it is released
// the same write succeeds.
// A lock another program holds for long refuses the work after a wait, one
// it holds for a moment is waited for.
TEST_F(LocalTablesTest, AnotherProgramsLockRefusesTheWorkUntilReleased) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  std::string output;
  ASSERT_TRUE(RunCommand("printf '1\\tAdler\\n' | '" ORV_PXTABLE "' write '" + (FDir / "p.db").string() +
                           "' 1252 0 NR:I:4 NAME:A:20",
                       output))
      << output;
  Python("import dbf\nt = dbf.Table('d.dbf', 'nr N(4,0); name C(20)', dbf_type='db3', codepage='cp1250')\n"
         "t.open(dbf.READ_WRITE)\nt.append((1, 'Adler'))\nt.close()\n");
  auto bytes = [&](const char* file) {
    std::ifstream in(FDir / file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const fs::path locked = FDir / "locked", release = FDir / "release";
  // Holds the lock until told to let go, or for `moment` seconds; "locked" exists while it holds it.
  auto hold = [&](const char* file, bool exclusive, double moment = 0) {
    std::ofstream(FDir / "hold.py") << "import fcntl, os, time\n"
                                       "f = open('" << file << "', 'r+b')\n"
                                       "fcntl.lockf(f, fcntl." << (exclusive ? "LOCK_EX" : "LOCK_SH") << ")\n"
                                       "open('locked', 'w').close()\n"
                                       "end = time.time() + " << (moment > 0 ? moment : 1e9) << "\n"
                                       "while not os.path.exists('release') and os.path.exists('hold.py') and time.time() < end:\n"
                                       "    time.sleep(0.01)\n"
                                       "fcntl.lockf(f, fcntl.LOCK_UN)\n"
                                       "for n in ('release', 'locked'):\n    if os.path.exists(n): os.remove(n)\n";
    ASSERT_EQ(std::system(("cd '" + FDir.string() + "' && /usr/bin/python3 hold.py &").c_str()), 0);
    while (!fs::exists(locked)) usleep(10000);
  };
  auto letGo = [&] {
    std::ofstream(release).close();
    while (fs::exists(locked)) usleep(10000);
  };
  for (const char* file : {"d.dbf", "p.db"}) {
    SCOPED_TRACE(file);
    FDb.reset();
    // An exclusive lock: the table is not read.
    hold(file, true);
    Db();
    try {
      Table(Utf8ToString(file));
      ADD_FAILURE() << "read past the lock";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), EngineErrorLocked);
      EXPECT_NE(e.Message().find(u"gesperrt"), String::npos);
    }
    letGo();
    auto t = Table(Utf8ToString(file));
    // A shared lock: the table is read, a change is refused and not kept.
    for (bool exclusive : {false, true}) {
      const std::string unchanged = bytes(file);
      hold(file, exclusive);
      t->Edit();
      t->FieldByName(u"NAME")->SetAsString(u"Bauer");
      try {
        t->Post();
        ADD_FAILURE() << "written past the lock";
      } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), EngineErrorLocked) << StringToUtf8(e.Message());
      }
      // Nothing was stored, and nothing of the edit is lost: it is posted once the lock is let go.
      EXPECT_EQ(t->GetState(), dsEdit);
      EXPECT_TRUE(bytes(file) == unchanged);
      letGo();
      t->Post();
      EXPECT_NE(bytes(file).find("Bauer"), std::string::npos);
      t->Edit();
      t->FieldByName(u"NAME")->SetAsString(u"Adler");
      t->Post();
    }
    // A lock held for a moment is waited for.
    hold(file, true, 0.2);
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(u"Kurz");
    EXPECT_NO_THROW(t->Post());
    while (fs::exists(locked)) usleep(10000);
    EXPECT_NE(bytes(file).find("Kurz"), std::string::npos);
    t->Refresh();
    EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), u"Kurz");
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(u"Bauer");
    t->Post();
    t->Close();
    FDb.reset();
    Db();
    EXPECT_EQ(Table(Utf8ToString(file))->FieldByName(u"NAME")->GetAsString(), u"Bauer");
  }
}

// A table that fails to open ends the read transaction its database began
// for it: the database writes next, and another program writes to the file.
TEST_F(LocalTablesTest, AFailedOpenEndsItsReads) {
  if (std::system("sqlite3 -version >/dev/null 2>&1") != 0) ORV_SKIP_WITHOUT_TOOL() << "sqlite3 is not installed";
  const std::string file = (FDir / "f.sqlite").string();
  std::string output;
  ASSERT_TRUE(RunCommand("sqlite3 '" + file + "' 'CREATE TABLE T (N TEXT)'", output)) << output;
  TDatabase db(nullptr);
  db.SetDatabaseName(u"FAILEDOPEN_" + IntToStr(static_cast<int>(getpid())));
  db.SetDriverName(u"SQLITE");
  db.Params()->Add(u"DATABASE NAME=" + Utf8ToString(file));
  db.Open();
  TTable t(nullptr);
  t.SetDatabaseName(db.GetDatabaseName());
  t.SetTableName(u"MISSING");
  EXPECT_THROW(t.Open(), EDBEngineError);
  EXPECT_TRUE(RunCommand("sqlite3 -cmd '.timeout 0' '" + file + "' \"INSERT INTO T VALUES ('other')\"", output)) << output;
  EXPECT_EQ(db.Execute(u"INSERT INTO T VALUES ('own')"), 1);
  ASSERT_TRUE(RunCommand("sqlite3 '" + file + "' 'SELECT N FROM T ORDER BY N'", output)) << output;
  EXPECT_EQ(output, "other\nown\n");
}

// A Paradox table with a memo field, made by a pxlib program: the engine
// reads the memos, writes them (short ones kept in the record, long ones in
// the .mb file, emptied ones blank) in a memo file of whole 4 KB blocks, and
// the program reads what it wrote (its warning that the copy it reads from
// is not whole blocks goes to stderr).
TEST_F(LocalTablesTest, ParadoxMemosAreReadAndWritten) {
  const std::string tool = ORV_PXTABLE;
  const std::string shortMemo = "Москва", longMemo = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "Съешь же ещё ";
    return s;
  }();
  std::string output;
  ASSERT_TRUE(RunCommand("printf '1\\t" + shortMemo + "\\n2\\t" + longMemo + "\\n3\\t\\n' | '" + tool + "' write '" +
                           (FDir / "m.db").string() + "' 1251 0 NR:I:4 NOTE:M:20",
                       output))
      << output;
  Db(u"PARADOX");
  auto t = Table(u"m");
  ASSERT_EQ(t->GetRecordCount(), 3);
  EXPECT_EQ(t->FieldByName(u"NOTE")->GetAsString(), Utf8ToString(shortMemo));
  t->Next();
  EXPECT_EQ(t->FieldByName(u"NOTE")->GetAsString(), Utf8ToString(longMemo));
  t->Edit();
  t->FieldByName(u"NOTE")->SetAsString(Utf8ToString(longMemo + "!"));
  t->Post();
  t->First();
  t->Edit();
  t->FieldByName(u"NOTE")->Clear();
  t->Post();
  t->Append();
  t->FieldByName(u"NR")->SetAsInteger(4);
  t->FieldByName(u"NOTE")->SetAsString(Utf8ToString(shortMemo + " " + shortMemo + " " + shortMemo));
  t->Post();
  t->Close();
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + (FDir / "m.db").string() + "' 2>/dev/null | cat", output)) << output;
  EXPECT_EQ(output, "NR\tNOTE\n1\t\n2\t" + longMemo + "!\n3\t\n4\t" + shortMemo + " " + shortMemo + " " + shortMemo + "\n");
  EXPECT_EQ(fs::file_size(FDir / "m.mb") % 4096, 0u);
  // A character the table's code page lacks stores nothing.
  const std::string before = output;
  t = Table(u"m");
  t->Edit();
  t->FieldByName(u"NOTE")->SetAsString(S("Łódź"));
  EXPECT_THROW(t->Post(), EDatabaseError);
  t->Cancel();
  t->Close();
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + (FDir / "m.db").string() + "' 2>/dev/null | cat", output)) << output;
  EXPECT_EQ(output, before);
}

// A BMP picture of w by h pixels of 24 bits, its pixels a pattern.
std::string PxBmp(int w, int h) {
  const int row = (w * 3 + 3) / 4 * 4;
  std::string bmp(54 + static_cast<std::size_t>(row * h), '\0');
  const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) bmp[at + static_cast<std::size_t>(k)] = static_cast<char>(value >> (8 * k) & 0xFF);
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, static_cast<std::uint32_t>(bmp.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(w), 4);
  put(22, static_cast<std::uint32_t>(h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (std::size_t i = 54; i < bmp.size(); ++i) bmp[i] = static_cast<char>(i * 7 % 251);
  return bmp;
}

std::string PxHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += digits[static_cast<std::uint8_t>(c) >> 4];
    out += digits[static_cast<std::uint8_t>(c) & 15];
  }
  return out;
}

TBytes PxBytes(const std::string& s) { return TBytes(s.begin(), s.end()); }

// Formatted memos and graphics of a Paradox table pxlib made: the engine
// writes pictures and formatted memos that pxlib's readers read back (the
// pictures through its reader of graphics), reads them again after another
// program wrote the table anew with its records in another order, and keeps
// a formatted memo's bytes (its formatting after the text) while its text is
// unchanged.
TEST_F(LocalTablesTest, ParadoxGraphicsAndFormattedMemosAreWritten) {
  const std::string tool = ORV_PXTABLE;
  struct {
    const char* CodePage;
    const char* Short;
    const char* Long;
  } cases[] = {
      {"1250", "Zażółć gęślą jaźń", "Pchnąć w tę łódź jeża lub ośm skrzyń fig. "},
      {"1251", "Съешь же ещё", "Эх, чужак, общий съём цен шляп — вдрызг! "},
  };
  const std::string small = PxBmp(2, 2), large = PxBmp(64, 40);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.CodePage);
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    const std::string file = (FDir / "bilder.db").string();
    std::string longMemo;
    for (int i = 0; i < 40; ++i) longMemo += c.Long;
    std::string output;
    ASSERT_TRUE(RunCommand("printf '1\\t" + std::string(c.Short) + "\\\\0FORMAT\\t\\n2\\t\\t\\n' | '" + tool + "' write '" +
                               file + "' " + c.CodePage + " 0 NR:I:4 NOTE:F:20 PIC:G:10",
                           output))
        << output;
    Db(u"PARADOX");
    auto t = Table(u"bilder");
    ASSERT_EQ(t->GetRecordCount(), 2);
    EXPECT_EQ(t->FieldByName(u"NOTE")->GetAsString(), Utf8ToString(c.Short));
    EXPECT_TRUE(t->FieldByName(u"PIC")->IsNull());
    t->Edit();
    t->FieldByName(u"PIC")->SetAsBytes(PxBytes(small));
    t->Post();
    t->Next();
    t->Edit();
    t->FieldByName(u"NOTE")->SetAsString(Utf8ToString(longMemo));
    t->FieldByName(u"PIC")->SetAsBytes(PxBytes(large));
    t->Post();
    t->Append();
    t->FieldByName(u"NR")->SetAsInteger(3);
    t->FieldByName(u"NOTE")->SetAsString(Utf8ToString(c.Short));
    t->FieldByName(u"PIC")->SetAsBytes(PxBytes(large));
    t->Post();
    t->Close();
    const std::string smallHex = std::to_string(small.size()) + ":" + PxHex(small);
    const std::string largeHex = std::to_string(large.size()) + ":" + PxHex(large);
    const std::string first = std::string("1\t") + c.Short + "\\0FORMAT\t" + smallHex + "\n";
    const std::string second = "2\t" + longMemo + "\t" + largeHex + "\n";
    const std::string third = std::string("3\t") + c.Short + "\t" + largeHex + "\n";
    ASSERT_TRUE(RunCommand("'" + tool + "' read '" + file + "' 2>/dev/null | cat", output)) << output;
    EXPECT_EQ(output, "NR\tNOTE\tPIC\n" + first + second + third);
    EXPECT_EQ(fs::file_size(FDir / "bilder.mb") % 4096, 0u);

    // Another program writes the table anew, its records the other way round.
    ASSERT_TRUE(RunCommand("'" + tool + "' copy '" + file + "' '" + (FDir / "neu.db").string() + "' && mv '" +
                               (FDir / "neu.db").string() + "' '" + file + "'",
                           output))
        << output;
    t = Table(u"bilder");
    ASSERT_EQ(t->GetRecordCount(), 3);
    const struct {
      int Nr;
      std::string Note, Picture;
    } rows[] = {{1, c.Short, small}, {2, longMemo, large}, {3, c.Short, large}};
    for (const auto& r : rows) {
      ASSERT_TRUE(t->Locate(u"NR", TDataValue(static_cast<Int64>(r.Nr))));
      EXPECT_EQ(t->FieldByName(u"NOTE")->GetAsString(), Utf8ToString(r.Note));
      EXPECT_EQ(t->FieldByName(u"PIC")->GetAsBytes(), PxBytes(r.Picture));
    }
    // A change of another field writes the table again: the memos and pictures stay as they were.
    ASSERT_TRUE(t->Locate(u"NR", TDataValue(static_cast<Int64>(1))));
    t->Edit();
    t->FieldByName(u"NR")->SetAsInteger(10);
    t->Post();
    ASSERT_TRUE(RunCommand("'" + tool + "' read '" + file + "' 2>/dev/null | cat", output)) << output;
    EXPECT_EQ(output, "NR\tNOTE\tPIC\n" + third + second + "10" + first.substr(1));
    // A formatted memo's new text is written without the old text's formatting.
    t->Edit();
    t->FieldByName(u"NOTE")->SetAsString(Utf8ToString(c.Long));
    t->Post();
    t->Close();
    ASSERT_TRUE(RunCommand("'" + tool + "' read '" + file + "' 2>/dev/null | cat", output)) << output;
    EXPECT_EQ(output, "NR\tNOTE\tPIC\n" + third + second + "10\t" + c.Long + "\t" + smallHex + "\n");
  }
}

// Each memo edit puts its memo into new blocks after the end of the memo
// file, where the old table names none; a pack writes the memos anew from
// the memo file's first block on and cuts the file after them. pxlib then
// reads every memo, a formatted memo's formatting and a graphic with it, and
// the next edit goes on from there.
TEST_F(LocalTablesTest, APackOfAParadoxTableReclaimsTheMemoBlocksOfEarlierEdits) {
  const std::string tool = ORV_PXTABLE;
  const std::string file = (FDir / "notizen.db").string();
  const std::string mb = (FDir / "notizen.mb").string();
  std::string memo;
  for (int i = 0; i < 20; ++i) memo += "Pchnąć w tę łódź jeża lub ośm skrzyń fig. ";
  std::string output;
  ASSERT_TRUE(RunCommand("printf '1\\tKurz\\\\0FORMAT\\t" + memo + "\\t\\n2\\t\\t\\t\\n' | '" + tool + "' write '" + file +
                             "' 1250 0 NR:I:4 NOTE:F:20 MEMO:M:20 PIC:G:10",
                         output))
      << output;
  const std::string picture = PxBmp(8, 8);
  Db(u"PARADOX");
  auto t = Table(u"notizen");
  t->Edit();
  t->FieldByName(u"PIC")->SetAsBytes(PxBytes(picture));
  t->Post();
  t->Next();
  for (int i = 0; i < 40; ++i) {
    t->Edit();
    t->FieldByName(u"MEMO")->SetAsString(Utf8ToString(memo + std::to_string(i)));
    t->Post();
  }
  t->Close();
  const std::uintmax_t edited = fs::file_size(mb);
  EXPECT_GT(edited, 40u * 4096);
  const std::string rows = "NR\tNOTE\tMEMO\tPIC\n1\tKurz\\0FORMAT\t" + memo + "\t" + std::to_string(picture.size()) + ":" +
                           PxHex(picture) + "\n2\t\t" + memo + "39\t\n";
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + file + "' 2>/dev/null | cat", output)) << output;
  ASSERT_EQ(output, rows);

  ASSERT_EQ(EnginePackTable(FDb.get(), u"notizen.db", true), EngineErrorNone);
  // The two memos and the picture, and the memo file's header: a few blocks.
  EXPECT_LE(fs::file_size(mb), 6u * 4096);
  EXPECT_EQ(fs::file_size(mb) % 4096, 0u);
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + file + "' 2>/dev/null | cat", output)) << output;
  EXPECT_EQ(output, rows);
  t = Table(u"notizen");
  EXPECT_EQ(t->FieldByName(u"NOTE")->GetAsString(), u"Kurz");
  EXPECT_EQ(t->FieldByName(u"PIC")->GetAsBytes(), PxBytes(picture));
  t->Next();
  EXPECT_EQ(t->FieldByName(u"MEMO")->GetAsString(), Utf8ToString(memo + "39"));
  t->Edit();
  t->FieldByName(u"MEMO")->SetAsString(u"Neu");
  t->Post();
  t->Close();
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + file + "' 2>/dev/null | cat", output)) << output;
  EXPECT_EQ(output, rows.substr(0, rows.find("\n2\t")) + "\n2\t\tNeu\t\n");
}

// A table protected by a password, encrypted by pxlib: the engine reads it
// with the key its header holds and writes it encrypted with that key.
// Damaged copies (a chain of blocks that runs in a circle, where pxlib walks
// for ever; another key; a wrong count of records) are refused. A protected
// table's memos are read; a write of such a table with memo fields is
// refused, as pxlib would write its memo file unencrypted.
TEST_F(LocalTablesTest, ProtectedParadoxTablesAreReadAndWrittenEncrypted) {
  const std::string tool = ORV_PXTABLE;
  const std::string file = (FDir / "geheim.db").string();
  {
    std::ofstream rows(FDir / "rows.txt");
    for (int i = 1; i <= 200; ++i) rows << "Имя " << i << "\t" << i << "\n";
  }
  std::string output;
  ASSERT_TRUE(RunCommand("'" + tool + "' write '" + file + "' 1251 0 password=geheim NAME:A:20 QTY:S:2 < '" +
                             (FDir / "rows.txt").string() + "'",
                         output))
      << output;
  const auto bytesOf = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string written = bytesOf(file);
  ASSERT_EQ(written.substr(0x25, 4), std::string("\0\xFF\0\xFF", 4));
  const std::string key = written.substr(0x5C, 4);
  ASSERT_NE(key, std::string(4, '\0'));
  Db(u"PARADOX");
  auto t = Table(u"geheim");
  ASSERT_EQ(t->GetRecordCount(), 200);
  TEngineCursorProperties properties;
  ASSERT_EQ(EngineGetCursorProperties(t->GetHandle(), properties), EngineErrorNone);
  EXPECT_TRUE(properties.Protected);
  EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), S("Имя 1"));
  t->Delete();
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(S("Ёжик"));
  t->Post();
  t->Append();
  t->FieldByName(u"NAME")->SetAsString(S("Новый"));
  t->FieldByName(u"QTY")->SetAsInteger(201);
  t->Post();
  t->Close();
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + file + "'", output)) << output;
  EXPECT_EQ(output.substr(0, output.find("Имя 4\t")), "NAME\tQTY\nЁжик\t2\nИмя 3\t3\n");
  EXPECT_NE(output.find("\nИмя 200\t200\nНовый\t201\n"), std::string::npos) << output;
  const std::string after = bytesOf(file);
  EXPECT_EQ(after.substr(0x5C, 4), key);
  // Still encrypted: the new name's bytes in code page 1251 appear nowhere.
  EXPECT_EQ(after.find("\xCD\xEE\xE2\xFB\xE9"), std::string::npos);

  // Damaged copies.
  fs::copy_file(file, FDir / "kreis.db");
  ASSERT_TRUE(RunCommand("'" + tool + "' loop '" + (FDir / "kreis.db").string() + "'", output)) << output;
  std::string otherKey = after, wrongCount = after;
  otherKey[0x5C] = static_cast<char>(otherKey[0x5C] ^ 0x5A);
  wrongCount[6] = static_cast<char>(wrongCount[6] + 1);
  std::ofstream(FDir / "schluessel.db", std::ios::binary) << otherKey;
  std::ofstream(FDir / "zahl.db", std::ios::binary) << wrongCount;
  for (const char16_t* name : {u"kreis", u"schluessel", u"zahl"}) {
    SCOPED_TRACE(StringToUtf8(name));
    TTable damaged(nullptr);
    damaged.SetDatabaseName(FDb->GetDatabaseName());
    damaged.SetTableName(name);
    try {
      damaged.Open();
      ADD_FAILURE() << "opened";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), EngineErrorNotADatabase) << StringToUtf8(e.Message());
    }
  }

  // A protected table with memo fields (its memo blocks encrypted with the
  // key, which pxlib decrypts as it reads them) is read, and not written.
  const std::string memo = (FDir / "memo.db").string();
  std::string longMemo;
  for (int i = 0; i < 30; ++i) longMemo += "Съешь же ещё этих мягких французских булок. ";
  ASSERT_TRUE(RunCommand("printf 'Лось\\t" + longMemo + "\\nЁж\\tКоротко\\n' | '" + tool + "' write '" + memo +
                             "' 1251 0 NAME:A:20 NOTE:M:20 && '" + tool + "' encrypt '" + memo + "' 5a17c3e9",
                         output))
      << output;
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + memo + "' 2>/dev/null | cat", output)) << output;
  ASSERT_EQ(output, "NAME\tNOTE\nЛось\t" + longMemo + "\nЁж\tКоротко\n");
  const std::string before = bytesOf(memo);
  EXPECT_EQ(before.find("\xCB\xEE\xF1\xFC"), std::string::npos);
  EXPECT_EQ(bytesOf(FDir / "memo.mb").find("\xD1\xFA\xE5\xF8\xFC"), std::string::npos);
  t = Table(u"memo");
  EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), S("Лось"));
  EXPECT_EQ(t->FieldByName(u"NOTE")->GetAsString(), Utf8ToString(longMemo));
  t->Next();
  EXPECT_EQ(t->FieldByName(u"NOTE")->GetAsString(), S("Коротко"));
  t->First();
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(S("Ёж"));
  EXPECT_THROW(t->Post(), EDatabaseError);
  t->Cancel();
  t->Close();
  EXPECT_EQ(bytesOf(memo), before);
}

// A local database makes and removes no tables: CreateTable and DeleteTable
// are refused and leave the directory as it was.
TEST_F(LocalTablesTest, LocalTablesAreNeitherCreatedNorDeleted) {
  std::string output;
  ASSERT_TRUE(RunCommand("printf 'a\\t1\\n' | '" ORV_PXTABLE "' write '" + (FDir / "da.db").string() + "' 1252 0 N:A:10 Q:S:2",
                         output))
      << output;
  const auto refused = [](const std::function<void()>& call) {
    try {
      call();
      ADD_FAILURE() << "done";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), EngineErrorNotSupported) << StringToUtf8(e.Message());
    }
  };
  for (const char16_t* driver : {u"PARADOX", u"STANDARD"}) {
    SCOPED_TRACE(StringToUtf8(driver));
    Db(driver);
    TTable made(nullptr);
    made.SetDatabaseName(FDb->GetDatabaseName());
    made.SetTableName(u"neu.dbf");
    made.FieldDefs().Add(u"NAME", ftString, 20);
    refused([&] { made.CreateTable(); });
    TTable gone(nullptr);
    gone.SetDatabaseName(FDb->GetDatabaseName());
    gone.SetTableName(u"da.db");
    refused([&] { gone.DeleteTable(); });
    FDb.reset();
  }
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(FDir)) files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"da.db"});
}

TEST_F(LocalTablesTest, ATextTheCodePageLacksOrATooLongValueStoresNothing) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  Python("import dbf\nt = dbf.Table('t.dbf', 'name C(5); qty N(3,0)', dbf_type='db3', codepage='cp1251')\n"
         "t.open(dbf.READ_WRITE)\nt.append(('abc', 1))\nt.close()\n");
  const std::string before = Python("print(open('t.dbf','rb').read().hex())\n");
  Db(u"DBASE");
  auto t = Table(u"t");
  struct {
    const char16_t* Field;
    String Value;
  } refused[] = {{u"NAME", S("Łódź")}, {u"QTY", u"1234"}};
  for (const auto& r : refused) {
    t->Edit();
    t->FieldByName(r.Field)->SetAsString(r.Value);
    EXPECT_THROW(t->Post(), EDatabaseError);
    t->Cancel();
  }
  t->Close();
  EXPECT_EQ(Python("print(open('t.dbf','rb').read().hex())\n"), before);
}

TEST_F(LocalTablesTest, ChangesOfAnotherProgramShowAfterTheNextWrite) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  Python("import dbf\nt = dbf.Table('t.dbf', 'name C(10)', dbf_type='db3')\nt.open(dbf.READ_WRITE)\n"
         "t.append(('a',))\nt.close()\n");
  Db();
  auto t = Table(u"t.dbf");
  Python("import dbf\nt = dbf.Table('t.dbf')\nt.open(dbf.READ_WRITE)\nt.append(('b',))\nt.close()\n");
  t->Append();
  t->FieldByName(u"NAME")->SetAsString(u"c");
  t->Post();
  t->Refresh();
  EXPECT_EQ(t->GetRecordCount(), 3);
  t->Close();
  EXPECT_EQ(DbfRead((FDir / "t.dbf").string()), "a\nb\nc\n");
  // A statement outside a transaction reaches the file as it ends.
  EXPECT_EQ(FDb->Execute(u"UPDATE \"t.dbf\" SET NAME = 'z' WHERE NAME = 'b'"), 1);
  EXPECT_EQ(FDb->Execute(u"DELETE FROM t WHERE NAME = 'a'"), 1);
  EXPECT_EQ(DbfRead((FDir / "t.dbf").string()), "z\nc\n");
}

// A post that follows another program's write within a tick of the file
// system's clock (the table read again just before it, its stamp not yet to
// be trusted) sets the file's time back as any post does: the next
// statement reads the table once more and trusts what it reads, instead of
// every following edit reading the whole table again. The other program's
// change and the engine's both show and stay in the file.
TEST_F(LocalTablesTest, APostRightAfterAnotherProgramsWriteSetsTheTimeBack) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  const std::string file = (FDir / "t.dbf").string();
  Python("import dbf\nt = dbf.Table('t.dbf', 'name C(10); qty N(5,0)', dbf_type='db3')\nt.open(dbf.READ_WRITE)\n"
         "for r in (('a', 1), ('b', 2), ('c', 3)):\n    t.append(r)\nt.close()\n");
  Db(u"DBASE");
  auto t = Table(u"t");
  const auto nanoseconds = [](const struct timespec& ts) { return ts.tv_sec * 1000000000LL + ts.tv_nsec; };
  const auto now = [&] {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return nanoseconds(ts);
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    WriteIntoRecord(file, 1, 1, "x" + std::to_string(round));
    ASSERT_TRUE(t->Locate(u"QTY", TDataValue(Int64{2})));
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(u"y" + IntToStr(round));
    t->Post();
    const std::int64_t posted = now();
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_LE(nanoseconds(st.st_mtim), posted - 100'000'000LL);
  }
  t->Refresh();
  ASSERT_TRUE(t->Locate(u"QTY", TDataValue(Int64{1})));
  EXPECT_EQ(StringToUtf8(t->FieldByName(u"NAME")->GetAsString()), "x2");
  t->Close();
  EXPECT_EQ(DbfRead(file), "x2|1\ny2|2\nc|3\n");
}

// Right after another program's write (the table's stamp not to be
// trusted yet) each statement reads the file again, and the rows stand as
// they are only where it holds the bytes they were read from, with the
// engine's own posts since: a change of another program in place shows
// whatever its times, before and after a post of the engine.
TEST_F(LocalTablesTest, RightAfterAnotherProgramsWriteEachStatementSeesItsChangesInPlace) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  const std::string file = (FDir / "t.dbf").string();
  Python("import dbf\nt = dbf.Table('t.dbf', 'name C(10); qty N(5,0)', dbf_type='db3')\nt.open(dbf.READ_WRITE)\n"
         "for r in (('a', 1), ('b', 2), ('c', 3)):\n    t.append(r)\nt.close()\n");
  struct stat written {};
  ASSERT_EQ(::stat(file.c_str(), &written), 0);
  Db(u"DBASE");
  auto t = Table(u"t");
  const auto name = [&](Int64 qty) {
    EXPECT_TRUE(t->Locate(u"QTY", TDataValue(qty)));
    return StringToUtf8(t->FieldByName(u"NAME")->GetAsString());
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The first record changed in place, the file's modification time as the other program first left it.
    WriteIntoRecord(file, 1, 1, "x" + std::to_string(round));
    const struct timespec times[2] = {{0, UTIME_OMIT}, written.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    t->Refresh();
    EXPECT_EQ(name(1), "x" + std::to_string(round));
    EXPECT_EQ(name(3), round == 0 ? "c" : "z" + std::to_string(round - 1));
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(u"z" + IntToStr(round));
    t->Post();
    EXPECT_EQ(name(2), "b");
  }
  t->Refresh();
  EXPECT_EQ(name(1), "x2");
  EXPECT_EQ(name(3), "z2");
  t->Close();
  EXPECT_EQ(DbfRead(file), "x2|1\nb|2\nz2|3\n");
}

// Another program writes a record in place while a transaction holds an
// edit of it: the commit stores the edit only where the record still reads
// as it did, whatever bytes it now holds for those values.
TEST_F(LocalTablesTest, ACommitChecksTheRecordAsTheFileHoldsItThen) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  const std::string file = (FDir / "t.dbf").string();
  struct {
    const char* What;
    int Offset;           // in the first record
    const char* Bytes;    // written there by the other program
    bool Stored;          // the edit is stored
    const char* Records;  // as dbfread reads them after the commit
  } const cases[] = {
      {"another value", 1, "x", false, "x|1\nb|2\n"},
      {"the same value in other bytes", 11, "00001", true, "a|5\nb|2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    FDb.reset();
    fs::remove(file);
    Python("import dbf\nt = dbf.Table('t.dbf', 'name C(10); qty N(5,0)', dbf_type='db3')\nt.open(dbf.READ_WRITE)\n"
           "for r in (('a', 1), ('b', 2)):\n    t.append(r)\nt.close()\n");
    TEngineConnection& connection = *Db(u"DBASE").Connection();
    connection.Begin();
    EXPECT_EQ(FDb->Execute(u"UPDATE t SET QTY = 5 WHERE NAME = 'a'"), 1);
    WriteIntoRecord(file, 1, c.Offset, c.Bytes);
    if (c.Stored) {
      connection.Commit();
    } else {
      try {
        connection.Commit();
        ADD_FAILURE() << "stored over the other program's change";
      } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), EngineErrorRecordChanged);
      }
    }
    EXPECT_EQ(DbfRead(file), c.Records);
  }
}

// A search by a field's value goes through an index of the mirror: it
// finds the records as this program's and another's edits left them, the
// first of equal ones in the table's order, and the table shows no index of
// its own for it.
TEST_F(LocalTablesTest, SearchesByAValueFollowTheEditsAndShowNoIndex) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  Python("import dbf\nt = dbf.Table('s.dbf', 'nr N(5,0); name C(10)', dbf_type='db3', codepage='cp1250')\n"
         "t.open(dbf.READ_WRITE)\nfor r in ((1, 'Łódź'), (2, 'a'), (3, 'Łódź')):\n    t.append(r)\nt.close()\n");
  Db();
  auto t = Table(u"s.dbf");
  t->IndexDefs().Update();
  EXPECT_EQ(t->IndexDefs().Count(), 0);
  auto at = [&](const char16_t* field, const TDataValue& value) {
    return t->Locate(field, value) ? t->FieldByName(u"NR")->GetAsInteger() : 0;
  };
  EXPECT_EQ(at(u"NAME", TDataValue(u"Łódź")), 1);
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(u"b");
  t->Post();
  EXPECT_EQ(at(u"NAME", TDataValue(u"Łódź")), 3);
  EXPECT_EQ(at(u"NAME", TDataValue(u"b")), 1);
  EXPECT_EQ(at(u"NR", TDataValue(static_cast<Int64>(2))), 2);
  Python("import dbf\nt = dbf.Table('s.dbf')\nt.open(dbf.READ_WRITE)\n"
         "with t[1] as r:\n    r.name = 'Łódź'\nt.append((4, 'b'))\nt.close()\n");
  t->Refresh();
  EXPECT_EQ(at(u"NAME", TDataValue(u"Łódź")), 2);
  EXPECT_EQ(at(u"NR", TDataValue(static_cast<Int64>(4))), 4);
  EXPECT_EQ(at(u"NAME", TDataValue(u"a")), 0);
}

TEST_F(LocalTablesTest, DamagedFilesGiveAClearError) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  Python("import dbf\nt = dbf.Table('t.dbf', 'name C(10)', dbf_type='db3')\nt.open(dbf.READ_WRITE)\n"
         "for i in range(20): t.append(('x%d' % i,))\nt.close()\n");
  const std::uintmax_t size = fs::file_size(FDir / "t.dbf");
  struct {
    const char* Name;
    std::uintmax_t Size;
  } cuts[] = {{"cut.dbf", size / 2}, {"head.dbf", 20}, {"empty.dbf", 0}};
  for (const auto& c : cuts) {
    fs::copy_file(FDir / "t.dbf", FDir / c.Name);
    fs::resize_file(FDir / c.Name, c.Size);
  }
  std::ofstream(FDir / "noise.db") << std::string(4096, 'x');
  std::string output;
  ASSERT_TRUE(RunCommand("printf 'a\\t1\\n' | '" ORV_PXTABLE "' write '" + (FDir / "px.db").string() + "' 1252 0 N:A:10 Q:S:2",
                       output))
      << output;
  fs::copy_file(FDir / "px.db", FDir / "pxcut.db");
  fs::resize_file(FDir / "pxcut.db", fs::file_size(FDir / "px.db") - 100);
  Db();
  for (const char16_t* name : {u"cut.dbf", u"head.dbf", u"empty.dbf", u"noise.db", u"pxcut.db", u"missing.dbf"}) {
    SCOPED_TRACE(StringToUtf8(name));
    TTable t(nullptr);
    t.SetDatabaseName(FDb->GetDatabaseName());
    t.SetTableName(name);
    try {
      t.Open();
      ADD_FAILURE() << "opened";
    } catch (const EDBEngineError& e) {
      EXPECT_TRUE(e.ErrorCode() == EngineErrorNotADatabase || e.ErrorCode() == EngineErrorTableNotFound)
          << StringToUtf8(e.Message());
    }
  }
}

TEST_F(LocalTablesTest, ParadoxTablesOfPxlibOpenEditAndPack) {
  const std::string tool = ORV_PXTABLE;
  std::string output;
  const std::string file = (FDir / "teile.db").string();
  ASSERT_TRUE(RunCommand("printf 'Schraube M4\\t10\\t0.25\\t1\\t2024-05-01\\nŁożysko\\t3\\t12.5\\t0\\t\\nКлюч\\t7\\t\\t1\\t1999-12-31\\n' | '" +
                           tool + "' write '" + file + "' 1250 0 NAME:A:20 QTY:S:2 PRICE:N:8 OK:L:1 DAY:D:4",
                       output))
      << output;
  // The Cyrillic row is not in code page 1250: the writer left it as pxlib got it; only the first two count.
  Db(u"PARADOX");
  auto t = Table(u"teile");
  ASSERT_GE(t->GetRecordCount(), 2);
  EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), u"Schraube M4");
  EXPECT_EQ(t->FieldByName(u"QTY")->GetAsInteger(), 10);
  EXPECT_DOUBLE_EQ(t->FieldByName(u"PRICE")->GetAsFloat(), 0.25);
  EXPECT_TRUE(t->FieldByName(u"OK")->GetAsBoolean());
  EXPECT_EQ(t->FieldByName(u"DAY")->GetAsDateTime(), EncodeDate(2024, 5, 1));
  t->Next();
  EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), S("Łożysko"));
  EXPECT_TRUE(t->FieldByName(u"DAY")->IsNull());
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(S("Łożysko kulkowe"));
  t->Post();
  t->Append();
  t->FieldByName(u"NAME")->SetAsString(S("Źródło"));
  t->FieldByName(u"QTY")->SetAsInteger(1);
  t->Post();
  t->First();
  t->Delete();
  t->Close();
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + file + "'", output)) << output;
  EXPECT_EQ(output.substr(0, output.find('\n')), "NAME\tQTY\tPRICE\tOK\tDAY");
  EXPECT_NE(output.find("Łożysko kulkowe\t3\t12.5\t0\t\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Źródło\t1\t\t\t\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("Schraube"), std::string::npos) << output;
  ASSERT_EQ(EnginePackTable(FDb.get(), u"teile.db", true), EngineErrorNone);
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + file + "'", output)) << output;
  EXPECT_NE(output.find("Źródło"), std::string::npos) << output;
}

TEST_F(LocalTablesTest, AKeyedParadoxTableKeepsItsKeyOrderAndItsPrimaryIndex) {
  const std::string tool = ORV_PXTABLE;
  std::string output;
  const std::string file = (FDir / "k.db").string();
  const std::string index = (FDir / "k.PX").string();
  ASSERT_TRUE(RunCommand("printf 'Bauer\\t2\\nMeier\\t3\\n' | '" + tool + "' write '" + file + "' 1252 1 NAME:A:10 QTY:S:2 && '" +
                           tool + "' index '" + file + "' '" + index + "'",
                       output))
      << output;
  const auto before = fs::last_write_time(index);
  Db();
  auto t = Table(u"k.db");
  t->Append();
  t->FieldByName(u"NAME")->SetAsString(u"Adler");
  t->FieldByName(u"QTY")->SetAsInteger(1);
  t->Post();
  t->Close();
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + file + "'", output)) << output;
  EXPECT_EQ(output, "NAME\tQTY\nAdler\t1\nBauer\t2\nMeier\t3\n");
  ASSERT_TRUE(fs::exists(index));
  EXPECT_NE(fs::last_write_time(index), before);
  EXPECT_TRUE(RunCommand("'" + tool + "' checkindex '" + index + "'", output)) << output;
}

TEST_F(LocalTablesTest, ValidityChecksGiveThePicturesOfTheirFields) {
  const std::string tool = ORV_PXTABLE;
  std::string output;
  ASSERT_TRUE(RunCommand("printf 'a\\t1\\n' | '" + tool + "' write '" + (FDir / "p.db").string() +
                           "' 1252 0 CODE:A:10 QTY:S:2",
                       output))
      << output;
  TParadoxCheck code;
  code.FieldNo = 1;
  code.Picture = u"&&-###";
  code.Required = true;
  TParadoxCheck qty;
  qty.FieldNo = 2;
  qty.Minimum = u"1";
  qty.Maximum = u"99";
  std::ofstream(FDir / "p.VAL", std::ios::binary) << BuildParadoxVal({code, qty}, 2, 1252);
  Db();
  std::vector<TEngineValidityCheck> checks;
  ASSERT_EQ(EngineGetValidityChecks(FDb.get(), u"p.db", checks), EngineErrorNone);
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].FieldName, u"CODE");
  EXPECT_EQ(checks[0].Picture, u"&&-###");
  EXPECT_TRUE(checks[0].Required);
  EXPECT_EQ(checks[1].FieldName, u"QTY");
  EXPECT_EQ(checks[1].Maximum, u"99");
  // A damaged check file is an error, not an empty list.
  std::ofstream(FDir / "p.VAL", std::ios::binary) << std::string("\x09\x00\x00", 3);
  EXPECT_EQ(EngineGetValidityChecks(FDb.get(), u"p.db", checks), EngineErrorNotADatabase);
}

TEST_F(LocalTablesTest, QbeQueriesRunAsSql) {
  const std::string tool = ORV_PXTABLE;
  std::string output;
  ASSERT_TRUE(RunCommand("printf '1\\tAdler\\tBerlin\\n2\\tBauer\\tHamburg\\n3\\tZander\\tBerlin\\n' | '" + tool +
                           "' write '" + (FDir / "kunden.db").string() + "' 1252 0 NR:I:4 NAME:A:20 CITY:A:20",
                       output))
      << output;
  ASSERT_TRUE(RunCommand("printf '1\\t10\\n1\\t5\\n3\\t7\\n' | '" + tool + "' write '" + (FDir / "orders.db").string() +
                           "' 1252 0 KNR:I:4 AMOUNT:N:8",
                       output))
      << output;
  Db();
  struct {
    const char* Qbe;
    std::vector<String> Rows;  // first column of each answer row
  } cases[] = {
      {"Query\r\n\r\nkunden.db | NAME  | CITY   |\r\n          | Check | Berlin |\r\n\r\nEndQuery", {u"Adler", u"Zander"}},
      {"Query\r\nkunden.db | NAME            | CITY |\r\n          | CheckDescending | not Berlin, H.. |\r\nEndQuery", {u"Bauer"}},
      {"Query\r\n:WORK:kunden.db | NAME  | CITY    |\r\n          | Check | Hamburg |\r\n          | Check | blank   |\r\nEndQuery", {u"Bauer"}},
      {"Query\r\nkunden | NR | NAME | CITY |\r\nCheck | <= 2 | | |\r\nEndQuery", {u"1", u"2"}},
      {"Query\r\nkunden.db | NR     | NAME  |\r\n          | _k     | Check |\r\n\r\n"
       "orders.db | KNR | AMOUNT    |\r\n          | _k  | CheckPlus >6 |\r\nEndQuery",
       {u"Adler", u"Zander"}},
      // SQL names a table by its file's name or by its own.
      {"SELECT NAME FROM \"kunden.db\" k, orders o WHERE k.NR = o.KNR AND o.AMOUNT < 6", {u"Adler"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Qbe);
    const bool sql = std::string_view(c.Qbe).substr(0, 6) == "SELECT";
    hEngineStmt statement = nullptr;
    ASSERT_EQ(EngineQueryAlloc(FDb.get(), sql ? eqlSQL : eqlQBE, statement), EngineErrorNone);
    if (!sql) {
      EXPECT_EQ(EngineSetStatementProperty(statement, kEngineQbeLiveAnswer, 1), EngineErrorNone);
    }
    ASSERT_EQ(EngineQueryPrepare(statement, c.Qbe), EngineErrorNone);
    TFieldDefs defs(nullptr);
    std::unique_ptr<TEngineCursor> cursor;
    ASSERT_EQ(EngineQueryExecute(statement, defs, cursor), EngineErrorNone);
    std::vector<String> rows;
    std::vector<TDataValue> row;
    while (cursor->Next() && cursor->ReadCurrent(row)) rows.push_back(row[0].IsString() ? row[0].Str() : IntToStr(row[0].Int()));
    EXPECT_EQ(rows, c.Rows);
    EngineQueryFree(statement);
  }
  hEngineStmt statement = nullptr;
  ASSERT_EQ(EngineQueryAlloc(FDb.get(), eqlQBE, statement), EngineErrorNone);
  EXPECT_EQ(EngineQueryPrepare(statement, "Query\r\nkunden.db | NAME |\r\n | Check |\r\n"), EngineErrorSql);
  EngineQueryFree(statement);
}

// The answer of a query or an SQL statement through the engine, a row a line with its
// values joined by "|" as the sqlite3 client prints them; the lines sorted.
std::vector<std::string> EngineAnswer(TDatabase& db, const std::string& text, bool qbe) {
  hEngineStmt statement = nullptr;
  EXPECT_EQ(EngineQueryAlloc(&db, qbe ? eqlQBE : eqlSQL, statement), EngineErrorNone);
  std::vector<std::string> lines;
  const TEngineResult prepared = EngineQueryPrepare(statement, StringToAnsi(Utf8ToString(text)));
  EXPECT_EQ(prepared, EngineErrorNone) << text;
  TFieldDefs defs(nullptr);
  std::unique_ptr<TEngineCursor> cursor;
  if (prepared == EngineErrorNone) {
    EXPECT_EQ(EngineQueryExecute(statement, defs, cursor), EngineErrorNone) << text;
  }
  EngineQueryFree(statement);
  std::vector<TDataValue> row;
  while (cursor && cursor->Next() && cursor->ReadCurrent(row)) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const TDataValue& v = row[i];
      std::string value;
      if (v.IsString()) value = StringToUtf8(v.Str());
      else if (v.IsInt() || v.IsBool()) value = std::to_string(v.Int());
      else if (v.IsFloat()) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, v.Float() == static_cast<double>(static_cast<long long>(v.Float())) ? "%.1f" : "%.15g",
                      v.Float());
        value = buffer;
      }
      line += (i ? "|" : "") + value;
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// QBE's calculations, summaries, examples named before their row, and its
// insert, delete and change queries give what sqlite3 gives for the same
// query written in SQL by hand: on a dBASE table in cp1250 and a Paradox
// table in cp1251 (read back from the files), and on an SQLite database.
// A query's own text is 8-bit (Windows-1252): it names Polish and Cyrillic
// values through patterns.
TEST_F(LocalTablesTest, QbeCalculationsAndWritesAgreeWithHandWrittenSql) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  if (std::system("sqlite3 -version >/dev/null 2>&1") != 0) ORV_SKIP_WITHOUT_TOOL() << "sqlite3 is not installed";
  const std::string customers[][3] = {
      {"1", "Łukasz Żak", "Kraków"}, {"2", "Zofia Ćwik", "Łódź"}, {"3", "Jan Ślusarz", "Kraków"}, {"4", "Ewa Nowak", "Gdańsk"}};
  const std::string orders[][3] = {{"1", "10", "счёт"}, {"1", "5", "пробный"}, {"3", "7", "заказ"}, {"2", "20", "счёт"}, {"3", "7", "повтор"}};
  std::string refSql = "CREATE TABLE kunden (NR INTEGER, NAME TEXT, CITY TEXT); CREATE TABLE orders (KNR INTEGER, AMOUNT INTEGER, NOTE TEXT);";
  std::string py = "import dbf\nt = dbf.Table('kunden.dbf', 'nr N(4,0); name C(30); city C(20)', dbf_type='db3', codepage='cp1250')\n"
                   "t.open(dbf.READ_WRITE)\n";
  std::string px;
  for (const auto& c : customers) {
    refSql += "INSERT INTO kunden VALUES (" + c[0] + ", '" + c[1] + "', '" + c[2] + "');";
    py += "t.append((" + c[0] + ", '" + c[1] + "', '" + c[2] + "'))\n";
  }
  py += "t.close()\n";
  for (const auto& o : orders) {
    refSql += "INSERT INTO orders VALUES (" + o[0] + ", " + o[1] + ", '" + o[2] + "');";
    px += o[0] + "\\t" + o[1] + "\\t" + o[2] + "\\n";
  }
  const fs::path sqliteDir = FDir / "sqlite";
  const std::string ref = (sqliteDir / "ref.sqlite").string(), engine = (sqliteDir / "engine.sqlite").string();
  auto sqlite3 = [](const std::string& file, const std::string& sql) {
    std::string output;
    EXPECT_TRUE(RunCommand("sqlite3 '" + file + "' \"" + sql + "\"", output)) << output;
    return output;
  };
  // The tables as they were before each case.
  auto reset = [&] {
    FDb.reset();
    for (const char* f : {"kunden.dbf", "orders.db", "orders.px", "orders.PX"}) fs::remove(FDir / f);
    fs::remove_all(sqliteDir);
    fs::create_directories(sqliteDir);
    Python(py);
    std::string output;
    ASSERT_TRUE(RunCommand("printf '" + px + "' | '" ORV_PXTABLE "' write '" + (FDir / "orders.db").string() +
                             "' 1251 0 KNR:I:4 AMOUNT:I:4 NOTE:A:20",
                         output))
        << output;
    sqlite3(ref, refSql);
    sqlite3(engine, refSql);
  };
  struct {
    const char* Qbe;
    const char* Sql;    // the same query by hand
    const char* Check;  // for a query that writes: what the table holds then
  } cases[] = {
      // A calculation with its own name, over a join; Check drops the answer's duplicates.
      {"Query\r\nkunden.dbf | NR | NAME |\r\n | _k | Check |\r\n\r\norders.db | KNR | AMOUNT |\r\n | _k | _a, calc _a * 2 + 1 as Doppelt |\r\nEndQuery",
       "SELECT DISTINCT k.NAME, o.AMOUNT * 2 + 1 FROM kunden k, orders o WHERE k.NR = o.KNR", nullptr},
      // Summaries over the groups of the checked fields.
      {"Query\r\nkunden | NR | CITY |\r\n | _k | Check |\r\n\r\norders | KNR | AMOUNT |\r\n | _k | calc sum |\r\nEndQuery",
       "SELECT k.CITY, SUM(o.AMOUNT) FROM kunden k, orders o WHERE k.NR = o.KNR GROUP BY k.CITY", nullptr},
      // COUNT counts a value once unless told all; the others take every value unless told unique.
      {"Query\r\norders | KNR | AMOUNT | NOTE |\r\n | Check | calc count | calc count all as Anzahl |\r\nEndQuery",
       "SELECT KNR, COUNT(DISTINCT AMOUNT), COUNT(NOTE) FROM orders GROUP BY KNR", nullptr},
      {"Query\r\norders | AMOUNT | NOTE |\r\n | calc average, calc max as Größte, calc sum unique | calc min |\r\nEndQuery",
       "SELECT AVG(AMOUNT), MAX(AMOUNT), SUM(DISTINCT AMOUNT), MIN(NOTE) FROM orders", nullptr},
      {"Query\r\norders | KNR | AMOUNT | NOTE |\r\n | Check | calc average unique | @@@@ or @@@@@ |\r\nEndQuery",
       "SELECT KNR, AVG(DISTINCT AMOUNT) FROM orders WHERE NOTE IN ('счёт', 'заказ') GROUP BY KNR", nullptr},
      // An example element named in a condition before the row that defines it.
      {"Query\r\nkunden | NR | NAME |\r\n | < _n | Check |\r\n\r\norders | KNR | AMOUNT |\r\n | _n | 20 |\r\nEndQuery",
       "SELECT DISTINCT k.NAME FROM kunden k, orders o WHERE k.NR < o.KNR AND o.AMOUNT = 20", nullptr},
      {"Query\r\norders | KNR | AMOUNT |\r\n | CheckPlus | > _m |\r\n\r\norders | KNR | AMOUNT |\r\n | 3 | _m |\r\nEndQuery",
       "SELECT o.KNR FROM orders o, orders p WHERE o.AMOUNT > p.AMOUNT AND p.KNR = 3", nullptr},
      // Insert: values from the rows the other tables select, and constant rows.
      {"Query\r\norders | KNR | AMOUNT | NOTE |\r\n | _k | _a | @@@@ |\r\n\r\nkunden | NR | NAME | CITY |\r\nInsert | _a + _k | \"Nowy klient\" | Kraków |\r\nEndQuery",
       "INSERT INTO kunden (NR, NAME, CITY) SELECT AMOUNT + KNR, 'Nowy klient', 'Kraków' FROM orders WHERE NOTE = 'счёт'",
       "SELECT NR, NAME, CITY FROM kunden"},
      {"Query\r\norders | KNR | AMOUNT | NOTE |\r\nInsert | 9 | 1 | nowy |\r\nInsert | 9 | | \"drugi, jeszcze\" |\r\nEndQuery",
       "INSERT INTO orders VALUES (9, 1, 'nowy'), (9, NULL, 'drugi, jeszcze')", "SELECT KNR, AMOUNT, NOTE FROM orders"},
      // Delete the records another table's rows join.
      {"Query\r\nkunden | NR | CITY |\r\n | _k | Kraków |\r\n\r\norders | KNR | AMOUNT |\r\nDelete | _k | < 8 |\r\nEndQuery",
       "DELETE FROM orders WHERE AMOUNT < 8 AND KNR IN (SELECT NR FROM kunden WHERE CITY = 'Kraków')",
       "SELECT KNR, AMOUNT, NOTE FROM orders"},
      {"Query\r\nkunden | CITY |\r\nDelete | @ód@ |\r\nDelete | Gda.. |\r\nEndQuery",
       "DELETE FROM kunden WHERE CITY IN ('Łódź', 'Gdańsk')", "SELECT NR, NAME, CITY FROM kunden"},
      // Change: to a value computed from the record, per row, or from another table.
      {"Query\r\norders | AMOUNT | NOTE |\r\n | _a, changeto _a * 3 | @@@@ |\r\nEndQuery",
       "UPDATE orders SET AMOUNT = AMOUNT * 3 WHERE NOTE = 'счёт'", "SELECT KNR, AMOUNT, NOTE FROM orders"},
      {"Query\r\nkunden | CITY |\r\n | Kraków, changeto Bytów |\r\n | @ód@, changeto \"Kraków\" |\r\nEndQuery",
       "UPDATE kunden SET CITY = CASE CITY WHEN 'Kraków' THEN 'Bytów' WHEN 'Łódź' THEN 'Kraków' ELSE CITY END",
       "SELECT NR, NAME, CITY FROM kunden"},
      {"Query\r\nkunden | NR | NAME |\r\n | _k, changeto _a + 100 | |\r\n\r\norders | KNR | AMOUNT |\r\n | _k | _a, > 15 |\r\nEndQuery",
       "UPDATE kunden SET NR = (SELECT AMOUNT + 100 FROM orders WHERE KNR = kunden.NR AND AMOUNT > 15) "
       "WHERE EXISTS (SELECT 1 FROM orders WHERE KNR = kunden.NR AND AMOUNT > 15)",
       "SELECT NR, NAME, CITY FROM kunden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Qbe);
    reset();
    const std::vector<std::string> expected =
        SortedLines(c.Check ? sqlite3(ref, std::string(c.Sql) + ";" + c.Check) : sqlite3(ref, c.Sql));
    ASSERT_FALSE(expected.empty());
    // The local tables, read again from their files for a write.
    Db();
    std::vector<std::string> local = EngineAnswer(*FDb, c.Qbe, true);
    if (c.Check) {
      EXPECT_TRUE(local.empty());
      FDb.reset();
      Db();
      local = EngineAnswer(*FDb, c.Check, false);
    }
    EXPECT_EQ(local, expected);
    // The SQLite database, read by sqlite3 after a write.
    TDatabase db(nullptr);
    db.SetDatabaseName(Utf8ToString(engine));
    db.Open();
    // The database names its tables without the files' extensions.
    std::string qbe = c.Qbe;
    for (const char* ext : {".dbf ", ".db "})
      for (std::size_t at; (at = qbe.find(ext)) != std::string::npos;) qbe.erase(at, std::strlen(ext) - 1);
    std::vector<std::string> answer = EngineAnswer(db, qbe, true);
    db.Close();
    if (c.Check) answer = SortedLines(sqlite3(engine, c.Check));
    EXPECT_EQ(answer, expected);
  }
}

// A query the translation cannot read is refused with its line, and nothing is stored.
TEST_F(LocalTablesTest, QbeErrorsNameTheirLine) {
  struct {
    const char* Qbe;
    int Line;
  } cases[] = {
      {"Query\r\nt | A | B |\r\n | Check | calc avg |\r\nEndQuery", 3},
      {"Query\r\nt | A | B |\r\n | Check | calc count some |\r\nEndQuery", 3},
      {"Query\r\nt | A | B |\r\n | Check | calc _x * 2 |\r\nEndQuery", 3},
      {"Query\r\nt | A | B |\r\n | Check | > sum |\r\nEndQuery", 3},
      {"Query\r\nt | A | B |\r\n | _p | |\r\n\r\nu | A | B |\r\n | Check | every _p |\r\nEndQuery", 6},
      {"Query\r\nt | A | B |\r\n | Check | calc (_a * 2 |\r\n | _a | |\r\nEndQuery", 3},
      {"Query\r\nt | A |\r\n | _a |\r\n\r\nu | A |\r\nSet | _a |\r\nEndQuery", 6},
      {"Query\r\nt | A |\r\nInsert | 1 |\r\n\r\nu | A |\r\nDelete | 2 |\r\nEndQuery", 6},
      {"Query\r\nt | A |\r\nDelete | 1 |\r\n | 2 |\r\nEndQuery", 4},
      {"Query\r\nt | A | B |\r\nDelete | 1 | calc sum |\r\nEndQuery", 3},
      {"Query\r\nt | A |\r\nInsert | _z |\r\nEndQuery", 3},
      {"Query\r\nt | A |\r\n | 1, changeto 2 |\r\n | 3 |\r\nEndQuery", 4},
      {"Query\r\nt | A |\r\n | _k, changeto 2 |\r\n | _k, changeto 3 |\r\n\r\nu | A |\r\n | _k |\r\nEndQuery", 4},
      // Sets: defined by Set rows, compared in a field, in a query that selects.
      {"Query\r\nt | A |\r\nSet | _p |\r\n\r\nu | A | B |\r\nOnly | _p | |\r\nEndQuery", 6},
      {"Query\r\nt | A |\r\nSet | Check |\r\nEndQuery", 3},
      {"Query\r\nt | A |\r\nSet | _p |\r\n\r\nu | A |\r\n | Check, every _p or 5 |\r\nEndQuery", 6},
      {"Query\r\nt | A |\r\nSet | _p |\r\n\r\nu | A |\r\nDelete | no _p |\r\nEndQuery", 3},
      {"Query\r\nt | A |\r\nSet | _p, > every _p |\r\nEndQuery", 3},
      {"Query\r\nt | A | B |\r\n | Check | sum > |\r\nEndQuery", 3},
      // Nonsense is not read as a text to compare with.
      {"Query\r\nt | A | B |\r\n | Check | 1 |\r\n | Check | >< 5 |\r\nEndQuery", 4},
      {"Query\r\nt | A | B |\r\n | Check | <>= 5 |\r\nEndQuery", 3},
      {"Query\r\nt | A | B |\r\n | Check | \"abc |\r\nEndQuery", 3},
      {"Query\r\nt | A | B |\r\n | Check | < \"ab.. |\r\nEndQuery", 3},
      {"Query\r\nt | A | B |\r\n | Check | \"ab.. |\r\nEndQuery", 3},
      {"Query\r\nt | A | B |\r\n | Check | 1 |\r\n | Check | 5 or |\r\nEndQuery", 4},
      {"Query\r\nt | A | B |\r\n | Check | or 5 |\r\nEndQuery", 3},
      {"Query\r\nt | A | B |\r\n | Check | 5 + |\r\nEndQuery", 3},
      {"Query\r\nt | A | B |\r\n | Check | > today + |\r\nEndQuery", 3},
      {"Query\r\nt | A | B |\r\n | Check | today - 7 |\r\nEndQuery", 3},
      // A field the table does not have is named in its header's line.
      {"Query\r\n\r\nt | A | C |\r\n | Check | 1 |\r\nEndQuery", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Qbe);
    try {
      QbeToSql(Utf8ToString(c.Qbe), [](const String&) { return std::vector<String>{u"A", u"B"}; },
               [](const String& name) { return u"\"" + name + u"\""; });
      ADD_FAILURE() << "not refused";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), EngineErrorSql);
      EXPECT_NE(e.Message().find(u"Zeile " + IntToStr(c.Line) + u":"), String::npos) << StringToUtf8(e.Message());
    }
  }
}

TEST_F(LocalTablesTest, SessionsTakeTheLocalDrivers) {
  TSession session(nullptr);
  session.SetSessionName(u"LOCALS");
  for (const char16_t* driver : {u"STANDARD", u"PARADOX", u"DBASE"}) {
    TStringList params;
    params.Add(u"PATH=" + Utf8ToString(FDir.string()));
    EXPECT_NO_THROW(session.AddAlias(String(u"L_") + driver, driver, &params));
    EXPECT_EQ(session.GetAliasDriverName(String(u"L_") + driver), driver);
  }
  std::string output;
  ASSERT_TRUE(RunCommand("printf 'a\\n' | '" ORV_PXTABLE "' write '" + (FDir / "p.db").string() + "' 1252 0 N:A:10", output))
      << output;
  // A table through an alias, and through a database name that is the directory itself.
  struct {
    const char16_t* Session;
    String Database;
    bool Found;
  } opens[] = {{u"LOCALS", u"L_PARADOX", true}, {u"LOCALS", u"L_STANDARD", true}, {u"LOCALS", u"L_DBASE", false},
               {u"", Utf8ToString(FDir.string()), true}};
  for (const auto& o : opens) {
    SCOPED_TRACE(StringToUtf8(o.Database));
    TTable t(nullptr);
    t.SetSessionName(o.Session);
    t.SetDatabaseName(o.Database);
    t.SetTableName(u"p");
    if (o.Found) {
      t.Open();
      EXPECT_EQ(t.FieldByName(u"N")->GetAsString(), u"a");
    } else {
      EXPECT_THROW(t.Open(), EDBEngineError);
    }
  }
}

}  // namespace

// --- tables another program changes between the engine's steps

namespace {

// Six records A..F of a table in a code page, and the texts of a test's other records.
struct TSixCase {
  const char* CodePage;
  const char* Names[6];
  const char* New[3];
  const char* Renamed;  // A's new name
  const char* Edited;   // D's new name
};

const TSixCase kSixCases[] = {
    {"cp1250", {"Ala", "Bożena", "Czesław", "Dąb", "Ewa", "Łucja"}, {"Nowy1", "Żółw2", "Nowy3"}, "Alicja", "Dąbek"},
    {"cp1251", {"Аня", "Борис", "Ёжик", "Дуб", "Ева", "Жора"}, {"Новый1", "Щука2", "Новый3"}, "Анна", "Дубок"},
};

std::string MakeSix(const TSixCase& c) {
  std::string rows;
  for (int i = 0; i < 6; ++i) rows += std::string(i ? ", " : "") + "('" + c.Names[i] + "', " + std::to_string(i + 1) + ")";
  return std::string("import dbf\n") + "t = dbf.Table('six.dbf', 'name C(20); qty N(5,0); note M', dbf_type='db3', codepage='" +
         c.CodePage + "')\n" + "t.open(dbf.READ_WRITE)\nfor n, q in (" + rows + "):\n    t.append((n, q, n + ' memo'))\nt.close()\n";
}

// A python-dbf script on six.dbf: `body` runs with the table open for writing as `t`.
std::string OnSix(const std::string& body) {
  return "import dbf\nt = dbf.Table('six.dbf')\nt.open(dbf.READ_WRITE)\n" + body + "t.close()\n";
}

// The python-dbf lines that change the record named `name`.
std::string WhereName(const std::string& name, const std::string& action) {
  return "for r in t:\n    if r.name.strip() == '" + name + "':\n        " + action + "\n";
}


// A record is named by its values: another program's rename, delete and
// pack move no edit or delete of the engine onto another record, and a
// record another program changed refuses the engine's change.
TEST_F(LocalTablesTest, EditsAndDeletesFindTheirRecordAfterAnotherProgramsChanges) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  const std::string file = (FDir / "six.dbf").string();
  for (const TSixCase& c : kSixCases) {
    SCOPED_TRACE(c.CodePage);
    FDb.reset();
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    const std::string a = c.Names[0], b = c.Names[1], cc = c.Names[2], d = c.Names[3];
    const std::string n1 = c.New[0], n2 = c.New[1], n3 = c.New[2];
    const std::string renamed = c.Renamed, edited = c.Edited;
    auto line = [](const std::string& name, int qty, const std::string& memo) {
      return name + "|" + std::to_string(qty) + "|" + memo + "\n";
    };
    // Deleted records the file still holds, then the engine's appended ones and another program's rename.
    Python(MakeSix(c));
    Python(OnSix("for r in t:\n    if r.qty >= 5: dbf.delete(r)\n"));
    Db(u"DBASE");
    auto t = Table(u"six");
    for (const char* name : c.New) {
      t->Append();
      t->FieldByName(u"NAME")->SetAsString(S(name));
      t->FieldByName(u"QTY")->SetAsInteger(10);
      t->Post();
    }
    Python(OnSix(WhereName(a, "with r: r.name = '" + renamed + "'")));
    ASSERT_TRUE(t->Locate(u"NAME", TDataValue(S(n3.c_str()))));
    t->Edit();
    t->FieldByName(u"QTY")->SetAsInteger(33);
    t->Post();
    const std::string head = line(renamed, 1, a + " memo") + line(b, 2, b + " memo") + line(cc, 3, cc + " memo");
    EXPECT_EQ(DbfRead(file), head + line(d, 4, d + " memo") + line(n1, 10, "") + line(n2, 10, "") + line(n3, 33, ""));
    t->Delete();
    EXPECT_EQ(DbfRead(file), head + line(d, 4, d + " memo") + line(n1, 10, "") + line(n2, 10, ""));

    // A pack while the engine stands on D: its edit and its delete reach D.
    ASSERT_TRUE(t->Locate(u"NAME", TDataValue(S(d.c_str()))));
    Python(OnSix(WhereName(b, "dbf.delete(r)") + "t.pack()\n"));
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(S(edited.c_str()));
    t->Post();
    EXPECT_EQ(DbfRead(file), line(renamed, 1, a + " memo") + line(cc, 3, cc + " memo") + line(edited, 4, d + " memo") +
                                 line(n1, 10, "") + line(n2, 10, ""));
    Python(OnSix(WhereName(renamed, "dbf.delete(r)") + "t.pack()\n"));
    t->Delete();
    EXPECT_EQ(DbfRead(file), line(cc, 3, cc + " memo") + line(n1, 10, "") + line(n2, 10, ""));

    // The last record deleted by another program: a record the engine adds
    // then takes no number a dataset standing on the deleted one still holds.
    auto other = Table(u"six");
    ASSERT_TRUE(t->Locate(u"NAME", TDataValue(S(n2.c_str()))));
    Python(OnSix(WhereName(n2, "dbf.delete(r)")));
    other->Append();
    other->FieldByName(u"NAME")->SetAsString(S(n3.c_str()));
    other->Post();
    EXPECT_THROW(t->Delete(), EDBEngineError);
    EXPECT_EQ(DbfRead(file), line(cc, 3, cc + " memo") + line(n1, 10, "") + n3 + "||\n");
    other->Delete();
    other.reset();

    // A record another program changed (or deleted) refuses the change; nothing is stored.
    const std::string others[] = {WhereName(cc, "with r: r.qty = 99"), WhereName(cc, "dbf.delete(r)") + "t.pack()\n"};
    for (const std::string& other : others) {
      SCOPED_TRACE(other);
      t->Refresh();
      ASSERT_TRUE(t->Locate(u"NAME", TDataValue(S(cc.c_str()))));
      Python(OnSix(other));
      const std::string before = DbfRead(file);
      t->Edit();
      t->FieldByName(u"NAME")->SetAsString(S(edited.c_str()));
      try {
        t->Post();
        ADD_FAILURE() << "stored";
      } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), EngineErrorRecordChanged) << StringToUtf8(e.Message());
      }
      EXPECT_EQ(t->GetState(), dsEdit);
      t->Cancel();
      EXPECT_EQ(DbfRead(file), before);
    }
  }
}

// A Paradox table another program wrote anew with a record in front: the
// engine's edit reaches the record it shows, and the other's record stays.
TEST_F(LocalTablesTest, ParadoxEditsFindTheirRecordAfterAnotherProgramRewroteTheTable) {
  const std::string tool = ORV_PXTABLE;
  const std::string file = (FDir / "k.db").string();
  const std::string fields = " 1250 0 NAME:A:20 QTY:S:2";
  std::string output;
  ASSERT_TRUE(RunCommand("printf 'Bąk\\t1\\nCeler\\t2\\nDorn\\t3\\n' | '" + tool + "' write '" + file + "'" + fields, output))
      << output;
  Db(u"PARADOX");
  auto t = Table(u"k");
  ASSERT_TRUE(t->Locate(u"NAME", TDataValue(u"Dorn")));
  ASSERT_TRUE(RunCommand("printf 'Źdźbło\\t0\\nBąk\\t1\\nCeler\\t2\\nDorn\\t3\\n' | '" + tool + "' write '" +
                             (FDir / "new.db").string() + "'" + fields + " && mv '" + (FDir / "new.db").string() + "' '" +
                             file + "'",
                         output))
      << output;
  t->Edit();
  t->FieldByName(u"QTY")->SetAsInteger(30);
  t->Post();
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + file + "'", output)) << output;
  EXPECT_EQ(output, "NAME\tQTY\nŹdźbło\t0\nBąk\t1\nCeler\t2\nDorn\t30\n");
  // Another rewrite between the engine's steps: its delete reaches Dorn, the new record stays.
  ASSERT_TRUE(RunCommand("printf 'Źdźbło\\t0\\nBąk\\t1\\nCeler\\t2\\nDorn\\t30\\nŻuraw\\t5\\n' | '" + tool + "' write '" +
                             (FDir / "new.db").string() + "'" + fields + " && mv '" + (FDir / "new.db").string() + "' '" +
                             file + "'",
                         output))
      << output;
  t->Delete();
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + file + "'", output)) << output;
  EXPECT_EQ(output, "NAME\tQTY\nŹdźbło\t0\nBąk\t1\nCeler\t2\nŻuraw\t5\n");
}

// --- large tables and their image in the user's cache
//
// A table of 30,000 records (above the size whose image the engine keeps)
// takes a while to write, read and compare on a loaded machine: each suite
// here is a test program run (a ctest entry) of its own.
class LocalImageTest : public LocalTablesTest {
 protected:
  void SetUp() override {
    LocalTablesTest::SetUp();
    if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
    UseOwnCache();
  }
  // big.dbf of `count` records (ID, NAME "Name <ID>") as python-dbf writes them, its times set back.
  void MakeBig(int count = 30000) {
    Python("import dbf\nt = dbf.Table('big.dbf', 'ID N(9,0); NAME C(20)', dbf_type='db3', codepage='cp1252')\n"
           "t.open(dbf.READ_WRITE)\nfor i in range(1, " + std::to_string(count + 1) +
           "): t.append((i, 'Name %d' % i))\nt.close()\n" + Settle("big.dbf"));
  }
  // big.dbf made and read by a connection, which writes its image.
  void ImageOfBig() {
    MakeBig();
    Db(u"DBASE");
    ASSERT_EQ(OurNames().size(), TheirNames().size());
    FDb.reset();
  }
  // The records of big, "ID|NAME" a line by ID: as a query of the engine reads them, and as dbfread does.
  std::string OurNames() {
    TQuery q(nullptr);
    q.SetDatabaseName(FDb->GetDatabaseName());
    q.SQL()->SetText(u"SELECT ID, NAME FROM big ORDER BY ID");
    q.Open();
    std::string rows;
    for (; !q.GetEOF(); q.Next())
      rows += StringToUtf8(q.Fields()[0]->GetAsString() + u"|" + q.Fields()[1]->GetAsString()) + "\n";
    return rows;
  }
  std::string TheirNames() {
    return Python("import dbfread\nrows = list(dbfread.DBF('big.dbf', encoding='cp1252', char_decode_errors='strict'))\n"
                  "rows.sort(key=lambda r: r['ID'])\nfor r in rows: print('%d|%s' % (r['ID'], r['NAME']))\n");
  }
  // The first line where two texts of lines differ; empty where they are the same.
  static std::string FirstDifference(const std::string& ours, const std::string& theirs) {
    if (ours == theirs) return std::string();
    std::size_t at = 0;
    while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
    at = ours.rfind('\n', at) == std::string::npos ? 0 : ours.rfind('\n', at) + 1;
    return "ours " + ours.substr(at, 60) + "\ntheirs " + theirs.substr(at, 60);
  }
  // The cache's files and when each was last written.
  std::map<std::string, std::int64_t> CacheWritten() {
    std::map<std::string, std::int64_t> written;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(FCache, ec))
      if (e.is_regular_file()) written[e.path().extension().string()] = e.last_write_time().time_since_epoch().count();
    return written;
  }
  // The cache's file of that extension.
  fs::path CacheFile(const std::string& extension) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(FCache, ec))
      if (e.path().extension() == extension) return e.path();
    return fs::path();
  }
};
class LocalImageChangesTest : public LocalImageTest {};
class LocalImageDamageTest : public LocalImageTest {};
class LocalImageStampTest : public LocalImageTest {};

// A large table's rows are kept as an image in the user's cache between
// connections. The next connection starts from it, writes through it to
// the right records, and sees every change another program makes, before
// it starts and between two statements; nothing goes into the tables'
// directory.
TEST_F(LocalImageTest, ALargeTablesMirrorImageServesTheNextConnectionAndYieldsToChanges) {
  const std::string settle = Settle("big.dbf");
  Python("import dbf\nt = dbf.Table('big.dbf', 'ID N(9,0); NAME C(20)', dbf_type='db3', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\nfor i in range(1, 30001): t.append((i, 'Name %d' % i))\nt.close()\n" + settle);
  // Another program's change of record `id`, as dbf writes it.
  const auto rename = [&](int id, const char* name) {
    Python("import dbf\nt = dbf.Table('big.dbf')\nt.open(dbf.READ_WRITE)\nr = t[" + std::to_string(id - 1) +
           "]\nwith r: r.name = '" + name + "'\nt.close()\n" + settle);
  };
  const auto nameOf = [&](int id) {
    TQuery q(nullptr);
    q.SetDatabaseName(FDb->GetDatabaseName());
    q.SQL()->SetText(u"SELECT NAME FROM big WHERE ID = " + IntToStr(id));
    q.Open();
    const std::string name = q.GetEOF() ? "(none)" : StringToUtf8(q.Fields()[0]->GetAsString());
    q.Close();
    return name;
  };
  const auto edit = [&](int id, const String& name) {
    auto t = Table(u"big");
    ASSERT_TRUE(t->Locate(u"ID", TDataValue(static_cast<Int64>(id))));
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(name);
    t->Post();
  };
  Db(u"DBASE");
  EXPECT_EQ(nameOf(17), "Name 17");
  FDb.reset();
  EXPECT_EQ(CacheFiles(), (std::vector<std::string>{".db", ".records"}));
  const auto written = ImageWritten();

  // From the image (the table not read again): a read, and a write that reaches the right record.
  Db(u"DBASE");
  EXPECT_EQ(nameOf(29999), "Name 29999");
  EXPECT_EQ(ImageWritten(), written);
  edit(500, S("Müller"));
  FDb.reset();
  EXPECT_EQ(Python("import dbfread\nrows = list(dbfread.DBF('big.dbf', encoding='cp1252'))\n"
                   "print(len(rows), rows[499]['NAME'], rows[500]['NAME'])\n"),
            "30000 Müller Name 501\n");

  // Another program's change while no connection was open, and between two statements of one.
  rename(1000, "Andere 1000");
  Db(u"DBASE");
  EXPECT_EQ(nameOf(1000), "Andere 1000");
  EXPECT_EQ(nameOf(500), "Müller");
  FDb.reset();
  Db(u"DBASE");
  EXPECT_EQ(nameOf(2000), "Name 2000");
  rename(2000, "Andere 2000");
  EXPECT_EQ(nameOf(2000), "Andere 2000");
  edit(3000, u"Dritte");
  FDb.reset();
  EXPECT_EQ(Python("import dbfread\nrows = list(dbfread.DBF('big.dbf', encoding='cp1252'))\n"
                   "print(len(rows), rows[1999]['NAME'], rows[2999]['NAME'], rows[999]['NAME'])\n"),
            "30000 Andere 2000 Dritte Andere 1000\n");

  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(FDir)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"big.dbf", "script.py"}));
}

// Another program's changes of a large table, one after another: each
// query answers as dbfread reads the file, whether the connection was open
// across the change or started from the image. A change of a few records
// is written beside the image, which stays as it was; a damaged record of
// the changes is not trusted.
TEST_F(LocalImageChangesTest, ALargeTableAnotherProgramChangedAnswersAsDbfreadReadsIt) {
  const std::string open = "import dbf, os, struct\nt = dbf.Table('big.dbf')\nt.open(dbf.READ_WRITE)\n";
  Python("import dbf\nt = dbf.Table('big.dbf', 'ID N(9,0); NAME C(20); SINCE D', dbf_type='db3', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\nfor i in range(1, 30001): t.append((i, 'Name %d' % i, None))\nt.close()\n" +
         Settle("big.dbf"));
  const auto ours = [&] {
    TQuery q(nullptr);
    q.SetDatabaseName(FDb->GetDatabaseName());
    q.SQL()->SetText(u"SELECT ID, NAME, SINCE FROM big ORDER BY ID, NAME");
    q.Open();
    std::string rows;
    for (; !q.GetEOF(); q.Next())
      rows += StringToUtf8(q.Fields()[0]->GetAsString() + u"|" + q.Fields()[1]->GetAsString() + u"|" +
                           (q.Fields()[2]->IsNull() ? String() : FormatDateTime(u"yyyy-mm-dd", q.Fields()[2]->GetAsDateTime()))) +
              "\n";
    return rows;
  };
  const std::string theirs =
      "import dbfread\nrows = list(dbfread.DBF('big.dbf', encoding='cp1252', char_decode_errors='strict'))\n"
      "rows.sort(key=lambda r: (r['ID'], r['NAME']))\n"
      "for r in rows: print('%d|%s|%s' % (r['ID'], r['NAME'], r['SINCE'].isoformat() if r['SINCE'] else ''))\n";
  // Empty where ours and dbfread's read the same; else the first line that differs.
  const auto same = [&](const std::string& ourRows) { return FirstDifference(ourRows, Python(theirs)); };
  struct TChange {
    const char* What;
    std::string Script;
    bool Open;  // made while a connection is open, between two of its queries
  };
  const TChange changes[] = {
      {"three records edited", "for i in (0, 14999, 29999):\n    r = t[i]\n    with r: r.name = 'Größe %d' % i\n", false},
      {"a date set", "r = t[7]\nwith r: r.since = dbf.Date(2024, 2, 29)\n", true},
      {"records appended", "for i in range(30001, 30051): t.append((i, 'Neu %d' % i, None))\n", false},
      {"records deleted", "dbf.delete(t[10])\ndbf.delete(t[20000])\n", true},
      {"a record made equal to the next", "r = t[100]\nwith r: r.id = t[101].id; r.name = t[101].name\n", false},
      // Packed in place, the records after a deleted one moved up (as python-dbf packs, which takes a minute here).
      {"packed",
       "t.close()\nd = open('big.dbf', 'rb').read()\nn, h, n2 = struct.unpack_from('<IHH', d, 4)\n"
       "live = [d[h + i * n2:h + (i + 1) * n2] for i in range(n)]\nlive = [r for r in live if r[:1] != b'*']\n"
       "d = bytearray(d[:h]) + b''.join(live) + b'\\x1a'\nstruct.pack_into('<I', d, 4, len(live))\n"
       "f = open('big.dbf', 'r+b')\nf.write(d)\nf.truncate()\nf.close()\nt.open(dbf.READ_WRITE)\n",
       true},
      // Written anew in another order: the first two records swapped, as a sort would leave them.
      {"two records swapped",
       "t.close()\nd = bytearray(open('big.dbf', 'rb').read())\nh, n = struct.unpack_from('<HH', d, 8)\n"
       "d[h:h + 2 * n] = d[h + n:h + 2 * n] + d[h:h + n]\nopen('new.dbf', 'wb').write(d)\nos.replace('new.dbf', 'big.dbf')\n"
       "t.open(dbf.READ_WRITE)\n",
       false},
  };
  Db(u"DBASE");
  ASSERT_EQ(same(ours()), "");
  FDb.reset();
  const auto written = ImageWritten();
  for (const TChange& c : changes) {
    if (!c.Open) FDb.reset();
    Python(open + c.Script + "t.close()\n" + Settle("big.dbf"));
    if (!c.Open) Db(u"DBASE");
    EXPECT_EQ(same(ours()), "") << c.What;
    if (&c == &changes[0]) {
      FDb.reset();
      EXPECT_EQ(CacheFiles(), (std::vector<std::string>{".db", ".delta", ".records"}));
      EXPECT_EQ(ImageWritten(), written);
      Db(u"DBASE");
      EXPECT_EQ(same(ours()), "") << "from the image and its changes";
    }
  }
  const auto rename = [&](const char* name) {
    FDb.reset();
    Python(open + "r = t[3]\nwith r: r.name = '" + name + "'\nt.close()\n" + Settle("big.dbf"));
    Db(u"DBASE");
    return ours();
  };
  EXPECT_EQ(same(rename("Vor dem Schaden")), "");
  FDb.reset();
  ASSERT_EQ(CacheFiles(), (std::vector<std::string>{".db", ".delta", ".records"}));
  for (const auto& e : fs::recursive_directory_iterator(FCache))
    if (e.path().extension() == ".delta")
      std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << "SQLite format 3 and then nothing";
  EXPECT_EQ(same(rename("Nach dem Schaden")), "") << "a damaged record of the changes";
}

// Another program writes a large table anew (a new file renamed over it),
// a thousand records changed and two swapped: the connections after,
// started from the image and then from the image and its delta, write
// each edit to its own record, also the same record twice and a record
// the other program changed or moved.
TEST_F(LocalImageChangesTest, EditsAfterAnotherProgramRewroteALargeTableReachTheirRecords) {
  ImageOfBig();
  // A search by ID first, so that the image holds its index: the sessions
  // below then leave their edits in the delta rather than writing the image anew.
  Db(u"DBASE");
  ASSERT_TRUE(Table(u"big")->Locate(u"ID", TDataValue(Int64{1})));
  FDb.reset();
  Python("import os, struct\nd = bytearray(open('big.dbf', 'rb').read())\nh, n = struct.unpack_from('<HH', d, 8)\n"
         "for i in range(30, 30001, 30): d[h + (i - 1) * n + 10:h + i * n] = b'Anders %-13d' % i\n"
         "d[h + n:h + 3 * n] = d[h + 2 * n:h + 3 * n] + d[h + n:h + 2 * n]\n"
         "open('new.dbf', 'wb').write(d)\nos.replace('new.dbf', 'big.dbf')\n" + Settle("big.dbf"));
  const std::string names = "import dbfread\nrows = {r['ID']: r['NAME'] for r in dbfread.DBF('big.dbf', encoding='cp1252')}\n"
                            "print(' '.join(rows[i] for i in (2, 3, 30, 60, 15001)))\n";
  struct TEdit {
    Int64 Id;
    const char16_t* Name;
  };
  const struct {
    const char* What;
    std::vector<TEdit> Edits;
    const char* Names;  // of IDs 2, 3, 30, 60 and 15001 then
  } sessions[] = {
      {"from the image", {{2, u"Zwei"}, {30, u"Eins"}, {15001, u"Drei"}, {30, u"Vier"}}, "Zwei Name 3 Vier Anders 60 Drei\n"},
      {"from the image and its delta", {{3, u"Sechs"}, {60, u"Fünf"}, {30, u"Sieben"}},
       "Zwei Sechs Sieben Fünf Drei\n"},
  };
  for (const auto& session : sessions) {
    SCOPED_TRACE(session.What);
    Db(u"DBASE");
    auto t = Table(u"big");
    for (const TEdit& e : session.Edits) {
      ASSERT_TRUE(t->Locate(u"ID", TDataValue(e.Id)));
      t->Edit();
      t->FieldByName(u"NAME")->SetAsString(e.Name);
      t->Post();
    }
    t.reset();
    EXPECT_EQ(Python(names), session.Names);
    EXPECT_EQ(FirstDifference(OurNames(), TheirNames()), "");
    FDb.reset();
    EXPECT_EQ(CacheFiles(), (std::vector<std::string>{".db", ".delta", ".records"}));
  }
}

// The image's files as a failing disk or a write cut short leaves them: an
// image, records or delta that does not read as written is not used. The
// table is read from its file, every record as dbfread reads it, without
// an error; an edit reaches its own record; and the cache written anew
// then serves the next connection, which writes nothing.
TEST_F(LocalImageDamageTest, ADamagedImageRecordsOrDeltaIsNotUsed) {
  ImageOfBig();
  // A record another program changed: the connection after writes it to the image's delta.
  Python("import dbf\nt = dbf.Table('big.dbf')\nt.open(dbf.READ_WRITE)\nr = t[999]\nwith r: r.name = 'Andere 1000'\n"
         "t.close()\n" + Settle("big.dbf"));
  Db(u"DBASE");
  const std::string theirs = TheirNames();
  ASSERT_EQ(FirstDifference(OurNames(), theirs), "");
  FDb.reset();
  ASSERT_EQ(CacheFiles(), (std::vector<std::string>{".db", ".delta", ".records"}));
  const fs::path kept = FDir.string() + "_kept";
  fs::remove_all(kept);
  fs::create_directories(kept);
  std::map<std::string, fs::path> files;
  for (const char* extension : {".db", ".delta", ".records"}) {
    files[extension] = CacheFile(extension);
    fs::copy_file(files[extension], kept / extension);
  }

  // Python on the cache file `p`; `b` its bytes.
  const std::string read = "p = sys.argv[1]\nb = bytearray(open(p, 'rb').read())\n";
  const std::string write = "open(p, 'wb').write(b)\n";
  struct TDamage {
    const char* What;
    const char* File;
    std::string Script;
    bool Edit;  // an edit of record 15001 follows the first query
  };
  const TDamage damages[] = {
      {"a value of the image changed", ".db",
       read + "assert b.count(b'Name 20000') >= 1\nb = b.replace(b'Name 20000', b'Name 2X000')\n" + write, false},
      {"a page of the image overwritten", ".db", read + "at = len(b) // 2 // 4096 * 4096\nb[at:at + 16] = b'\\xff' * 16\n" + write,
       false},
      {"the image cut short", ".db", read + "b = b[:len(b) // 2]\n" + write, false},
      {"a value of the delta changed", ".delta",
       read + "assert b.count(b'Andere 1000') == 1\nb = b.replace(b'Andere 1000', b'Andere 1X00')\n" + write, false},
      {"the delta's token a text", ".delta",
       "import sqlite3\nc = sqlite3.connect(sys.argv[1])\nc.execute('UPDATE \"orv/delta\" SET token = \\'x\\'')\n"
       "c.commit()\nc.close()\n",
       false},
      {"the delta cut short", ".delta", read + "b = b[:len(b) // 2]\n" + write, false},
      {"the records cut short", ".records", read + "b = b[:len(b) // 2]\n" + write, false},
      // The number of the record the 15,001st entry stands for, one lower.
      {"a record number of the records changed", ".records", read + "b[32 + 4 + 3 + 8 + 32 * 15000 + 8] ^= 1\n" + write, true},
  };
  for (const TDamage& d : damages) {
    SCOPED_TRACE(d.What);
    for (const auto& [extension, file] : files) fs::copy_file(kept / extension, file, fs::copy_options::overwrite_existing);
    std::ofstream(FDir / "damage.py") << "import sys\n" << d.Script;
    std::string output;
    ASSERT_TRUE(RunCommand("/usr/bin/python3 '" + (FDir / "damage.py").string() + "' '" + files[d.File].string() + "'",
                           output))
        << output;
    Db(u"DBASE");
    EXPECT_EQ(FirstDifference(OurNames(), theirs), "");
    if (d.Edit) {
      auto t = Table(u"big");
      ASSERT_TRUE(t->Locate(u"ID", TDataValue(Int64{15001})));
      t->Edit();
      t->FieldByName(u"NAME")->SetAsString(u"Bearbeitet");
      t->Post();
      t.reset();
      FDb.reset();
      EXPECT_EQ(Python("import dbfread\nrows = list(dbfread.DBF('big.dbf', encoding='cp1252'))\n"
                       "print(rows[14999]['NAME'], rows[15000]['NAME'], rows[15001]['NAME'])\n"),
                "Name 15000 Bearbeitet Name 15002\n");
      continue;
    }
    FDb.reset();
    const auto written = CacheWritten();
    Db(u"DBASE");
    EXPECT_EQ(FirstDifference(OurNames(), theirs), "") << "from the cache written anew";
    FDb.reset();
    EXPECT_EQ(CacheWritten(), written) << "the cache written anew is as the table";
  }
  fs::remove_all(kept);
}

// The cache is shared with other processes of the user. Image and records
// cut short in place while a connection has them neither stop the
// connection nor change what it reads and writes; a cache file that is a
// FIFO is passed over (opening it would wait for a writer for ever); and
// the files that writes of processes killed meanwhile left are gone once the
// next connection starts, while those of a process that runs are kept.
TEST_F(LocalImageDamageTest, CacheFilesOtherProcessesSpoilNeitherStallNorStopAConnection) {
  ImageOfBig();
  const std::string theirs = TheirNames();
  const fs::path image = CacheFile(".db"), records = CacheFile(".records");
  ASSERT_FALSE(image.empty());
  ASSERT_FALSE(records.empty());
  const auto edit = [&](Int64 id, const String& name) {
    auto t = Table(u"big");
    ASSERT_TRUE(t->Locate(u"ID", TDataValue(id)));
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(name);
    t->Post();
  };
  const std::string dbfreadOf15001 =
      "import dbfread\nprint(list(dbfread.DBF('big.dbf', encoding='cp1252'))[15000]['NAME'])\n";

  for (const std::uintmax_t size : {std::uintmax_t{0}, fs::file_size(image) / 3}) {
    SCOPED_TRACE("cut to " + std::to_string(size));
    Db(u"DBASE");
    fs::resize_file(image, size);
    fs::resize_file(records, std::min<std::uintmax_t>(size, fs::file_size(records)));
    EXPECT_EQ(FirstDifference(OurNames(), theirs), "");
    edit(15001, u"Name 15001 neu");
    EXPECT_EQ(Python(dbfreadOf15001), "Name 15001 neu\n");
    edit(15001, u"Name 15001");
    FDb.reset();
    // The next connection reads the table from its file and writes the
    // image anew; or, where the first wrote it anew with the search index
    // its first search made, starts from it and the delta of the edits since.
    Db(u"DBASE");
    EXPECT_EQ(FirstDifference(OurNames(), theirs), "");
    FDb.reset();
    const std::vector<std::string> files = CacheFiles();
    ASSERT_TRUE(files == (std::vector<std::string>{".db", ".records"}) ||
                files == (std::vector<std::string>{".db", ".delta", ".records"}))
        << ::testing::PrintToString(files);
  }

  for (const fs::path& file : {records, image}) {
    SCOPED_TRACE(file.extension().string() + " a FIFO");
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    Db(u"DBASE");
    EXPECT_EQ(FirstDifference(OurNames(), theirs), "");
    FDb.reset();
    EXPECT_TRUE(fs::is_regular_file(file)) << "the image written anew";
  }

  // A process that is gone, and this one, which runs.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string gone = std::to_string(child), runs = std::to_string(::getpid());
  const fs::path folder = image.parent_path();
  const std::string stem = image.stem().string();
  const std::vector<std::string> left = {stem + ".db.new" + gone, stem + ".db.new" + gone + "-journal",
                                         stem + ".records.new" + gone, stem + ".delta.new" + gone};
  const std::vector<std::string> writing = {stem + ".db.new" + runs, stem + ".db.new" + runs + "-journal"};
  for (const auto& name : left) std::ofstream(folder / name) << "partial";
  for (const auto& name : writing) std::ofstream(folder / name) << "partial";
  Db(u"DBASE");
  for (const auto& name : left) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const auto& name : writing) EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_EQ(FirstDifference(OurNames(), theirs), "");
  FDb.reset();
  for (const auto& name : writing) fs::remove(folder / name);
}

// A table of the image replaced by a much smaller one: the first connection
// after reads the table from its file, as with an empty cache, and drops the
// image, whose rows are mostly of records that went; the next reads the
// table from its file too, and writes no cache for so small a table.
TEST_F(LocalImageTest, AnImageOfATableReplacedByASmallOneIsDropped) {
  ImageOfBig();
  Python("import dbf, os\nt = dbf.Table('small.dbf', 'ID N(9,0); NAME C(20)', dbf_type='db3', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\nfor i in range(1, 101): t.append((i, 'Klein %d' % i))\nt.close()\n"
         "os.replace('small.dbf', 'big.dbf')\n" + Settle("big.dbf"));
  const std::string theirs = TheirNames();
  Db(u"DBASE");
  EXPECT_EQ(FirstDifference(OurNames(), theirs), "");
  FDb.reset();
  EXPECT_EQ(CacheFiles(), std::vector<std::string>());
  Db(u"DBASE");
  EXPECT_EQ(FirstDifference(OurNames(), theirs), "");
  FDb.reset();
  EXPECT_EQ(CacheFiles(), std::vector<std::string>());
}

// Another program writes a record in place and sets the file's times back:
// size and modification time are as before, the change time is not. An open
// table's Refresh, a connection starting from the image and another process
// starting from it see the change; so does Refresh after a memo rewritten
// in place, its memo file's times set back.
TEST_F(LocalImageStampTest, AChangeThatKeepsSizeAndTimeIsSeen) {
  MakeBig();
  // Python that writes `bytes` at `offset` of `file` in place and sets its times back as they were.
  const auto inPlace = [&](const std::string& file, const std::string& offset, const std::string& bytes) {
    Python("import os, struct\np = '" + file + "'\ns = os.stat(p)\nd = open(p, 'rb').read()\n"
           "h, n = struct.unpack_from('<HH', d, 8)\nf = open(p, 'r+b')\nf.seek(" + offset + ")\nf.write(" + bytes +
           ")\nf.close()\nos.utime(p, ns=(s.st_atime_ns, s.st_mtime_ns))\n"
           "assert os.stat(p).st_mtime_ns == s.st_mtime_ns and os.stat(p).st_size == s.st_size\n");
  };
  // Record `id`'s name written in place.
  const auto rename = [&](int id, const std::string& name) {
    inPlace("big.dbf", "h + " + std::to_string(id - 1) + " * n + 10", "b'" + name + "'.ljust(20)");
  };
  const auto nameOf = [&](int id) {
    auto t = Table(u"big");
    EXPECT_TRUE(t->Locate(u"ID", TDataValue(static_cast<Int64>(id))));
    return StringToUtf8(t->FieldByName(u"NAME")->GetAsString());
  };
  Db(u"DBASE");
  auto t = Table(u"big");
  ASSERT_TRUE(t->Locate(u"ID", TDataValue(Int64{5})));
  EXPECT_EQ(StringToUtf8(t->FieldByName(u"NAME")->GetAsString()), "Name 5");
  rename(5, "Neu 5");
  t->Refresh();
  ASSERT_TRUE(t->Locate(u"ID", TDataValue(Int64{5})));
  EXPECT_EQ(StringToUtf8(t->FieldByName(u"NAME")->GetAsString()), "Neu 5") << "Refresh";
  t.reset();
  FDb.reset();

  rename(6, "Neu 6");
  Db(u"DBASE");
  EXPECT_EQ(nameOf(6), "Neu 6") << "a connection starting from the image";
  FDb.reset();

  rename(7, "Neu 7");
  std::string output;
  ASSERT_TRUE(RunCommand("XDG_CACHE_HOME='" + FCache.string() + "' '" ORV_LOCALWRITER "' query '" + FDir.string() +
                             "' 'SELECT ID, NAME FROM big WHERE ID BETWEEN 5 AND 7 ORDER BY ID'",
                         output))
      << output;
  EXPECT_EQ(output, "5|Neu 5\n6|Neu 6\n7|Neu 7\n") << "another process starting from the image";

  // A memo rewritten in place, the memo file's times set back.
  Python(MakeSix(kSixCases[0]) + Settle("six.dbf") + Settle("six.dbt"));
  Db(u"DBASE");
  auto six = Table(u"six");
  EXPECT_EQ(StringToUtf8(six->FieldByName(u"NOTE")->GetAsString()), "Ala memo");
  inPlace("six.dbt", "d.index(b'Ala memo')", "b'Ola'");
  six->Refresh();
  six->First();
  EXPECT_EQ(StringToUtf8(six->FieldByName(u"NOTE")->GetAsString()), "Ola memo");
}

TEST_F(LocalTablesTest, StatementsAndRefreshReadWhatAnotherProgramWrote) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  const std::string file = (FDir / "six.dbf").string();
  Python(MakeSix(kSixCases[0]));
  Db(u"DBASE");
  auto t = Table(u"six");
  ASSERT_EQ(t->GetRecordCount(), 6);
  Python(OnSix(WhereName("Ala", "with r: r.name = 'Alina'") + "t.append(('Żaneta', 7, None))\n"));
  EXPECT_EQ(FDb->Execute(u"UPDATE six SET QTY = QTY + 100 WHERE QTY <= 2 OR QTY = 7"), 3);
  EXPECT_EQ(DbfRead(file), "Alina|101|Ala memo\nBożena|102|Bożena memo\nCzesław|3|Czesław memo\nDąb|4|Dąb memo\n"
                           "Ewa|5|Ewa memo\nŁucja|6|Łucja memo\nŻaneta|107|\n");
  // A pack and a rename show in a query and on Refresh without a write of the engine.
  Python(OnSix("for r in t:\n    if r.qty > 100: dbf.delete(r)\n    elif r.name.strip() == 'Ewa':\n"
               "        with r: r.name = 'Ewelina'\nt.pack()\n"));
  TQuery q(nullptr);
  q.SetDatabaseName(FDb->GetDatabaseName());
  q.SQL()->SetText(u"SELECT NAME FROM six ORDER BY QTY");
  q.Open();
  std::string names;
  for (; !q.GetEOF(); q.Next()) names += StringToUtf8(q.FieldByName(u"NAME")->GetAsString()) + " ";
  EXPECT_EQ(names, "Czesław Dąb Ewelina Łucja ");
  q.Close();
  t->Refresh();
  EXPECT_EQ(t->GetRecordCount(), 4);
  EXPECT_TRUE(t->Locate(u"NAME", TDataValue(S("Ewelina"))));

  // On a Paradox table the other program's new record stays through the engine's statement.
  const std::string tool = ORV_PXTABLE;
  const std::string px = (FDir / "p.db").string();
  std::string output;
  ASSERT_TRUE(RunCommand("printf 'Лось\\t1\\nЁж\\t2\\n' | '" + tool + "' write '" + px + "' 1251 0 NAME:A:20 QTY:S:2", output))
      << output;
  EXPECT_EQ(FDb->Execute(u"UPDATE \"p.db\" SET QTY = 5 WHERE QTY = 1"), 1);
  ASSERT_TRUE(RunCommand("printf 'Кот\\t1\\nЛось\\t5\\nЁж\\t2\\n' | '" + tool + "' write '" + (FDir / "n.db").string() +
                             "' 1251 0 NAME:A:20 QTY:S:2 && mv '" + (FDir / "n.db").string() + "' '" + px + "'",
                         output))
      << output;
  EXPECT_EQ(FDb->Execute(u"UPDATE \"p.db\" SET QTY = QTY * 10 WHERE QTY >= 2"), 2);
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + px + "'", output)) << output;
  EXPECT_EQ(output, "NAME\tQTY\nКот\t1\nЛось\t50\nЁж\t20\n");
}

// Another program rewrites a memo in place (the table's file untouched):
// Refresh shows it, and an edit of its record made before is refused
// rather than stored over it.
TEST_F(LocalTablesTest, AMemoRewrittenInPlaceShowsOnRefreshAndStopsAnEditOfItsRecord) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  Python(MakeSix(kSixCases[0]));
  std::string output;
  const std::string px = (FDir / "p.db").string();
  ASSERT_TRUE(RunCommand("printf '1\\tAnfang des Memos, das bis zum Ende reicht\\n' | '" ORV_PXTABLE "' write '" + px +
                             "' 1252 0 NR:I:4 NOTE:M:15",
                         output))
      << output;
  // The bytes of the memo file changed where they stand.
  auto patch = [&](const char* memoFile, const char* from, const char* to) {
    Python(std::string("p = '") + memoFile + "'\nb = open(p, 'rb').read()\nassert b.count(b'" + from +
           "') == 1\nopen(p, 'r+b').write(b.replace(b'" + from + "', b'" + to + "'))\n");
  };
  struct TCase {
    const char *Table, *MemoFile, *From, *To, *Memo;
  } cases[] = {{"six.dbf", "six.dbt", "Ala memo", "Ola memo", "Ola memo"},
               {"p.db", "p.mb", "Ende", "Ziel", "Anfang des Memos, das bis zum Ziel reicht"}};
  Db();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Table);
    auto t = Table(Utf8ToString(c.Table));
    const std::string table = (FDir / c.Table).string();
    const auto tableTime = fs::last_write_time(table);
    patch(c.MemoFile, c.From, c.To);
    ASSERT_EQ(fs::last_write_time(table), tableTime);
    t->Edit();
    t->FieldByName(u"NOTE")->SetAsString(u"Überschrieben");
    try {
      t->Post();
      ADD_FAILURE() << "written over the other program's memo";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), EngineErrorRecordChanged) << StringToUtf8(e.Message());
    }
    t->Cancel();
    t->Refresh();
    std::string memos;
    for (t->First(); !t->GetEOF(); t->Next()) memos += StringToUtf8(t->FieldByName(u"NOTE")->GetAsString()) + "|";
    EXPECT_NE(memos.find(std::string(c.Memo) + "|"), std::string::npos) << memos;
  }
  EXPECT_EQ(DbfRead("six.dbf").substr(0, 14), "Ala|1|Ola memo");
  ASSERT_TRUE(RunCommand("'" ORV_PXTABLE "' read '" + px + "'", output)) << output;
  EXPECT_NE(output.find("Ziel reicht"), std::string::npos) << output;
}

// An empty memo is no memo: the engine writes none (no block), another
// program a block that holds no text. Both read as Null, so the engine's
// edit of a record whose empty memo another program wrote the other way
// meanwhile finds the record as it was, and is stored.
TEST_F(LocalTablesTest, AnEmptyMemoOfAnotherProgramIsNoMemo) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  Python(MakeSix(kSixCases[0]));
  Db(u"DBASE");
  auto t = Table(u"six");
  t->Edit();
  t->FieldByName(u"NOTE")->SetAsString(u"");
  t->Post();
  // Ala's memo field names a new block that ends where it starts, as another program writes an empty memo.
  Python("import struct\nm = bytearray(open('six.dbt', 'rb').read())\nfree = struct.unpack_from('<I', m, 0)[0]\n"
         "m[free * 512:] = bytes(max(0, free * 512 - len(m))) + b'\\x1a\\x1a' + bytes(510)\nstruct.pack_into('<I', m, 0, free + 1)\n"
         "open('six.dbt', 'wb').write(m)\nd = bytearray(open('six.dbf', 'rb').read())\n"
         "h, n = struct.unpack_from('<HH', d, 8)\nassert d[h + 26:h + 36] == b' ' * 10\n"
         "d[h + 26:h + 36] = str(free).rjust(10).encode()\nopen('six.dbf', 'wb').write(d)\n");
  t->Edit();
  t->FieldByName(u"QTY")->SetAsInteger(11);
  t->Post();
  EXPECT_TRUE(t->FieldByName(u"NOTE")->IsNull());
  t->Refresh();
  EXPECT_TRUE(t->FieldByName(u"NOTE")->IsNull());
  EXPECT_EQ(DbfRead("six.dbf").substr(0, 8), "Ala|11|\n");
}

// Numbers of more digits than a float holds, written by another program,
// keep their digits when other fields of the record change and on a pack;
// a memo that did not change keeps its block.
TEST_F(LocalTablesTest, UnchangedFieldsKeepTheirBytesAndMemosTheirBlocks) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  const std::string file = (FDir / "n.dbf").string();
  Python("import dbf\n"
         "t = dbf.Table('n.dbf', 'name C(20); big N(19,0); exact N(19,9); qty N(5,0); note M', dbf_type='db3', "
         "codepage='cp1251')\n"
         "t.open(dbf.READ_WRITE)\n"
         "t.append(('Жук', 0, 0, 1, 'Съешь же ещё этих мягких французских булок'))\n"
         "t.append(('Ёж', 0, 0, 2, 'вторая'))\n"
         "t.close()\n"
         // python-dbf writes these through floats: the digits go in as another program puts them.
         "data = bytearray(open('n.dbf', 'rb').read())\n"
         "head = data[8] | data[9] << 8\n"
         "size = data[10] | data[11] << 8\n"
         "for r in range(2):\n"
         "    at = head + r * size\n"
         "    data[at + 21:at + 40] = b'1234567890123456790'\n"
         "    data[at + 40:at + 59] = b'123456789.123456781'\n"
         "open('n.dbf', 'wb').write(bytes(data))\n");
  // The numbers' text as the file holds it, and the memos.
  const std::string raw =
      "import dbfread\n"
      "class Raw(dbfread.FieldParser):\n"
      "    def parseN(self, field, data): return data.decode().strip()\n"
      "for r in dbfread.DBF('n.dbf', parserclass=Raw):\n"
      "    print('|'.join(str(v) for v in r.values()))\n";
  ASSERT_EQ(Python(raw), "Жук|1234567890123456790|123456789.123456781|1|Съешь же ещё этих мягких французских булок\n"
                         "Ёж|1234567890123456790|123456789.123456781|2|вторая\n");
  const auto memoSize = fs::file_size(FDir / "n.dbt");
  Db(u"DBASE");
  auto t = Table(u"n");
  for (int i = 0; i < 100; ++i) {
    t->Edit();
    t->FieldByName(u"QTY")->SetAsInteger(100 + i);
    t->Post();
  }
  t->Next();
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(u"Ёжик");
  t->Post();
  EXPECT_EQ(fs::file_size(FDir / "n.dbt"), memoSize);
  EXPECT_EQ(Python(raw), "Жук|1234567890123456790|123456789.123456781|199|Съешь же ещё этих мягких французских булок\n"
                         "Ёжик|1234567890123456790|123456789.123456781|2|вторая\n");
  // A changed memo takes a new block.
  t->Edit();
  t->FieldByName(u"NOTE")->SetAsString(u"третья");
  t->Post();
  EXPECT_GT(fs::file_size(FDir / "n.dbt"), memoSize);
  ASSERT_EQ(EnginePackTable(FDb.get(), u"n", true), EngineErrorNone);
  EXPECT_EQ(Python(raw), "Жук|1234567890123456790|123456789.123456781|199|Съешь же ещё этих мягких французских булок\n"
                         "Ёжик|1234567890123456790|123456789.123456781|2|третья\n");
}

// Tables of the other dialect (integers, currency, date and time, doubles,
// and fields that may be Null, flagged in its hidden field): read, edited
// and appended to, then read back by dbfread and python-dbf. python-dbf
// numbers the null flags by field, the dialect by the fields that may be
// Null: the table's nullable fields lead, where both agree.
TEST_F(LocalTablesTest, TablesOfTheOtherDialectKeepTheirTypesAndNullFlags) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  Python("import dbf, datetime, decimal\n"
         "t = dbf.Table('v.dbf', 'name C(20) null; note M null; nr I; geld Y; zeit T; wert B', dbf_type='vfp', "
         "codepage='cp1250')\n"
         "t.open(dbf.READ_WRITE)\n"
         "t.append(('Łódź', 'memo żółw', 7, decimal.Decimal('12.3456'), datetime.datetime(2024, 5, 1, 12, 30, 15), 2.5))\n"
         "t.append((dbf.Null, dbf.Null, -3, decimal.Decimal('-0.5'), None, -1e100))\n"
         "t.close()\n");
  const std::string read =
      "import dbf, dbfread\n"
      "for r in dbfread.DBF('v.dbf', char_decode_errors='strict'):\n"
      "    print('|'.join('' if v is None else str(v) for k, v in r.items() if k != '_NULLFLAGS'))\n"
      "t = dbf.Table('v.dbf')\nt.open()\n"
      "for r in t:\n    print(' '.join('-' if v is dbf.Null else '+' for v in r))\n";
  Db(u"DBASE");
  auto t = Table(u"v");
  ASSERT_EQ(t->GetRecordCount(), 2);
  EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), S("Łódź"));
  EXPECT_EQ(t->FieldByName(u"NOTE")->GetAsString(), S("memo żółw"));
  EXPECT_EQ(t->FieldByName(u"NR")->GetAsInteger(), 7);
  EXPECT_DOUBLE_EQ(t->FieldByName(u"GELD")->GetAsFloat(), 12.3456);
  EXPECT_EQ(t->FieldByName(u"ZEIT")->GetAsDateTime(), EncodeDate(2024, 5, 1) + EncodeTime(12, 30, 15, 0));
  EXPECT_DOUBLE_EQ(t->FieldByName(u"WERT")->GetAsFloat(), 2.5);
  EXPECT_EQ(t->FindField(u"_NULLFLAGS"), nullptr);
  t->Edit();
  t->FieldByName(u"NAME")->Clear();
  t->FieldByName(u"NR")->SetAsInteger(2147483647);
  t->FieldByName(u"GELD")->SetAsFloat(99.9999);
  t->Post();
  t->Next();
  EXPECT_TRUE(t->FieldByName(u"NAME")->IsNull());
  EXPECT_TRUE(t->FieldByName(u"NOTE")->IsNull());
  EXPECT_EQ(t->FieldByName(u"NR")->GetAsInteger(), -3);
  EXPECT_DOUBLE_EQ(t->FieldByName(u"GELD")->GetAsFloat(), -0.5);
  EXPECT_TRUE(t->FieldByName(u"ZEIT")->IsNull());
  EXPECT_DOUBLE_EQ(t->FieldByName(u"WERT")->GetAsFloat(), -1e100);
  t->Edit();
  t->FieldByName(u"NAME")->SetAsString(S("Żółć"));
  t->FieldByName(u"ZEIT")->SetAsDateTime(EncodeDate(2026, 2, 28) + EncodeTime(23, 59, 58, 0));
  t->Post();
  t->Append();
  t->FieldByName(u"NAME")->SetAsString(S("Świątek"));
  t->FieldByName(u"NOTE")->SetAsString(S("Łąka"));
  t->FieldByName(u"NR")->SetAsInteger(-2147483647 - 1);
  t->FieldByName(u"GELD")->SetAsFloat(0.0001);
  t->FieldByName(u"ZEIT")->SetAsDateTime(EncodeDate(1999, 12, 31));
  t->FieldByName(u"WERT")->SetAsFloat(0.125);
  t->Post();
  // A value the field cannot hold stores nothing.
  t->Edit();
  EXPECT_THROW(
      {
        t->FieldByName(u"NR")->SetAsLargeInt(10000000000LL);
        t->Post();
      },
      EDatabaseError);
  t->Cancel();
  t->Close();
  const std::string expected = "|memo żółw|2147483647|99.9999|2024-05-01 12:30:15|2.5\n"
                          "Żółć||-3|-0.5|2026-02-28 23:59:58|-1e+100\n"
                          "Świątek|Łąka|-2147483648|0.0001|1999-12-31 00:00:00|0.125\n"
                          "- + + + + +\n"
                          "+ - + + + +\n"
                          "+ + + + + +\n";
  EXPECT_EQ(Python(read), expected);
  ASSERT_EQ(EnginePackTable(FDb.get(), u"v", true), EngineErrorNone);
  EXPECT_EQ(Python(read), expected);
}

// dBASE numbers of more digits than a float holds (and Paradox BCD numbers) are read, shown, taken
// and stored with every digit. python-dbf writes them through floats: the
// engine reads the digits it wrote; dbfread reads the engine's as decimals.
TEST_F(LocalTablesTest, LongNumbersKeepEveryDigit) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  Python("import dbf, decimal\n"
         "t = dbf.Table('n.dbf', 'name C(20); big N(19,0); exact N(19,9)', dbf_type='db3', codepage='cp1251')\n"
         "t.open(dbf.READ_WRITE)\n"
         "t.append(('Жук', decimal.Decimal('9876543210987654321'), decimal.Decimal('123456789.123456781')))\n"
         "t.append(('Ёж', 12, decimal.Decimal('-0.5')))\n"
         "t.close()\n");
  const std::string decimals =
      "import dbfread, decimal\n"
      "class Exact(dbfread.FieldParser):\n"
      "    def parseN(self, field, data):\n"
      "        t = data.decode().strip()\n"
      "        return decimal.Decimal(t) if t else None\n"
      "for r in dbfread.DBF('n.dbf', parserclass=Exact):\n"
      "    print('|'.join(format(v, 'f') if isinstance(v, decimal.Decimal) else v for v in r.values()))\n";
  ASSERT_EQ(Python(decimals), "Жук|9876543210987655168|123456789.123456776\nЁж|12|-0.500000000\n");
  const Char point = FormatSettings.DecimalSeparator;
  Db(u"DBASE");
  auto t = Table(u"n");
  EXPECT_EQ(t->FieldByName(u"BIG")->GetAsString(), u"9876543210987655168");
  EXPECT_EQ(t->FieldByName(u"EXACT")->GetAsString(), DecimalWithSeparator(u"123456789.123456776", point));
  t->Edit();
  t->FieldByName(u"BIG")->SetAsString(u"9876543210987654321");
  t->FieldByName(u"EXACT")->SetAsString(DecimalWithSeparator(u"-12345678.123456789", point));
  t->Post();
  t->Next();
  t->Edit();
  t->FieldByName(u"BIG")->SetAsString(u"-999999999999999999");
  t->Post();
  t->Append();
  t->FieldByName(u"NAME")->SetAsString(S("Щука"));
  t->FieldByName(u"BIG")->SetAsString(u"1000000000000000001");
  t->FieldByName(u"EXACT")->SetAsString(DecimalWithSeparator(u"0.000000001", point));
  t->Post();
  const std::string stored = "Жук|9876543210987654321|-12345678.123456789\nЁж|-999999999999999999|-0.500000000\n"
                             "Щука|1000000000000000001|0.000000001\n";
  EXPECT_EQ(Python(decimals), stored);
  // A value the field cannot hold (a sign too many, a digit too many before the point) stores nothing.
  ASSERT_TRUE(t->Locate(u"BIG", TDataValue::Decimal(u"9876543210987654321")));
  t->Edit();
  t->FieldByName(u"BIG")->SetAsString(u"-9876543210987654321");
  EXPECT_THROW(t->Post(), EDatabaseError);
  EXPECT_EQ(t->GetState(), dsEdit);
  EXPECT_THROW(t->FieldByName(u"EXACT")->SetAsString(u"1234567890"), EDatabaseError);
  t->Cancel();
  EXPECT_EQ(Python(decimals), stored);
  // Read again from the file, the values show every digit.
  t->Close();
  t->Open();
  EXPECT_EQ(t->FieldByName(u"BIG")->GetAsString(), u"9876543210987654321");
  EXPECT_EQ(t->FieldByName(u"BIG")->GetDisplayText(), u"9876543210987654321");
  EXPECT_EQ(t->FieldByName(u"EXACT")->GetDisplayText(), DecimalWithSeparator(u"-12345678.123456789", point));
  t.reset();

  // A Paradox BCD number of pxlib: every digit read, kept while another
  // field of its record changes, and written.
  const std::string tool = ORV_PXTABLE;
  const std::string px = (FDir / "bcd.db").string();
  std::string output;
  ASSERT_TRUE(RunCommand("printf 'Ärger\\t12345678901234567890.123456\\nÖl\\t-0.5\\nÜbel\\t\\n' | '" + tool + "' write '" +
                             px + "' 1252 0 NAME:A:20 NUM:#:17:6",
                         output))
      << output;
  Db(u"PARADOX");
  auto p = Table(u"bcd");
  EXPECT_EQ(p->FieldByName(u"NUM")->GetAsString(), DecimalWithSeparator(u"12345678901234567890.123456", point));
  p->Next();
  p->Edit();
  p->FieldByName(u"NAME")->SetAsString(S("Öle"));
  p->Post();
  p->Next();
  p->Edit();
  p->FieldByName(u"NUM")->SetAsString(DecimalWithSeparator(u"-98765432109876543210.000001", point));
  p->Post();
  p->Edit();
  EXPECT_THROW(p->FieldByName(u"NUM")->SetAsString(u"123456789012345678901234567"), EDatabaseError);
  p->Cancel();
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + px + "'", output)) << output;
  EXPECT_EQ(output, "NAME\tNUM\nÄrger\t12345678901234567890.123456\nÖle\t-0.500000\nÜbel\t-98765432109876543210.000001\n");
}

// The names and numbers of the records of an unindexed dBASE table or an
// unkeyed Paradox table, in the engine's order and as another program reads them.
std::string EngineRows(TTable& t) {
  std::string rows;
  t.Refresh();
  for (t.First(); !t.GetEOF(); t.Next())
    rows += StringToUtf8(t.FieldByName(u"NAME")->GetAsString()) + "|" + StringToUtf8(t.FieldByName(u"QTY")->GetAsString()) + "\n";
  return rows;
}

// Two equal records: another program changes the first, and the engine's
// edit or delete of the second, which it shows, reaches the second. Records
// another program changed keep their place in the engine's order.
TEST_F(LocalTablesTest, EqualRecordsKeepTheirOwnRowsAndChangedRecordsTheirPlace) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  const std::string tool = ORV_PXTABLE;
  const std::string px = (FDir / "tw.db").string(), pxNew = (FDir / "new.db").string();
  std::string output;
  // The table as the other program writes it: pxlib's whole new file, or python-dbf's change in place.
  auto other = [&](bool paradox, const std::string& pxRows, const std::string& dbfChange) {
    if (!paradox) {
      Python("import dbf\nt = dbf.Table('tw.dbf')\nt.open(dbf.READ_WRITE)\n" + dbfChange + "t.close()\n");
      return;
    }
    ASSERT_TRUE(RunCommand("printf '" + pxRows + "' | '" + tool + "' write '" + pxNew + "' 1250 0 NAME:A:20 QTY:S:2 && mv '" +
                               pxNew + "' '" + px + "'",
                           output))
        << output;
  };
  // A new table of these names and numbers, open in the engine.
  auto make = [&](bool paradox, const std::vector<std::pair<std::string, int>>& rows) {
    FDb.reset();
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    std::string pxRows, appends;
    for (const auto& [name, qty] : rows) {
      pxRows += name + "\\t" + std::to_string(qty) + "\\n";
      appends += "t.append(('" + name + "', " + std::to_string(qty) + "))\n";
    }
    if (!paradox)
      Python("import dbf\nt = dbf.Table('tw.dbf', 'name C(20); qty N(5,0)', dbf_type='db3', codepage='cp1250')\n"
             "t.open(dbf.READ_WRITE)\nt.close()\n");
    other(paradox, pxRows, appends);
    Db(paradox ? u"PARADOX" : u"DBASE");
    return Table(u"tw");
  };
  // The file's records as the other program reads them.
  auto file = [&](bool paradox) {
    if (!paradox) return DbfRead((FDir / "tw.dbf").string());
    EXPECT_TRUE(RunCommand("'" + tool + "' read '" + px + "'", output)) << output;
    std::string rows = output.substr(output.find('\n') + 1);
    std::replace(rows.begin(), rows.end(), '\t', '|');
    return rows;
  };
  for (const bool paradox : {false, true}) {
    for (const bool remove : {false, true}) {
      SCOPED_TRACE(std::string(paradox ? "Paradox" : "dBASE") + (remove ? " delete" : " edit"));
      auto t = make(paradox, {{"Łoś", 1}, {"Łoś", 1}, {"Żuk", 3}});
      t->Next();
      other(paradox, "Łoś\\t7\\nŁoś\\t1\\nŻuk\\t3\\n", "with t[0] as r: r.qty = 7\n");
      if (remove) {
        t->Delete();
      } else {
        t->Edit();
        t->FieldByName(u"QTY")->SetAsInteger(2);
        t->Post();
      }
      const std::string expected = std::string("Łoś|7\n") + (remove ? "" : "Łoś|2\n") + "Żuk|3\n";
      EXPECT_EQ(file(paradox), expected);
      EXPECT_EQ(EngineRows(*t), expected);
    }
  }

  // Another program changes records between the engine's steps: the engine
  // shows them where the file holds them.
  for (const bool paradox : {false, true}) {
    SCOPED_TRACE(paradox ? "Paradox" : "dBASE");
    auto t = make(paradox, {{"Ąb", 1}, {"Ćma", 2}, {"Ęra", 3}, {"Ńo", 4}});
    other(paradox, "Ąb\\t1\\nĆma\\t20\\nĘra\\t3\\nŃo\\t4\\n", "with t[1] as r: r.qty = 20\n");
    EXPECT_EQ(EngineRows(*t), file(paradox));
    ASSERT_TRUE(t->Locate(u"NAME", TDataValue(S("Ęra"))));
    other(paradox, "Ąb\\t10\\nĆma\\t20\\nĘra\\t3\\nŃo\\t40\\n", "with t[0] as r: r.qty = 10\nwith t[3] as r: r.qty = 40\n");
    t->Edit();
    t->FieldByName(u"QTY")->SetAsInteger(30);
    t->Post();
    other(paradox, "Ąb\\t11\\nĆma\\t21\\nĘra\\t30\\nŃo\\t40\\nÓsma\\t5\\n",
          "with t[1] as r: r.qty = 21\nt.append(('Ósma', 5))\nwith t[0] as r: r.qty = 11\n");
    EXPECT_EQ(file(paradox), "Ąb|11\nĆma|21\nĘra|30\nŃo|40\nÓsma|5\n");
    EXPECT_EQ(EngineRows(*t), file(paradox));
    // The same record changed again and again keeps its place.
    for (int i = 0; i < 5; ++i) {
      const std::string q = std::to_string(100 + i);
      other(paradox, "Ąb\\t11\\nĆma\\t" + q + "\\nĘra\\t30\\nŃo\\t40\\nÓsma\\t5\\n", "with t[1] as r: r.qty = " + q + "\n");
      ASSERT_EQ(EngineRows(*t), file(paradox));
    }
  }
}

// Fields of types the engine does not write (pictures and OLE objects of
// python-dbf's tables, the binary numbers and stamps of the newer dBASE
// tables written byte by byte, a Paradox OLE object of pxlib) read as their
// bytes and keep them: the other program still reads them after the
// engine's edit of another field, its new record and its pack.
TEST_F(LocalTablesTest, FieldsTheEngineDoesNotWriteKeepTheirBytes) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  Python("import dbf\n"
         "t = dbf.Table('g.dbf', 'name C(20); pic P; gen G; note M', dbf_type='vfp', codepage='cp1250')\n"
         "t.open(dbf.READ_WRITE)\n"
         "t.append(('Łódź', b'\\x89PNG\\x00\\x1a\\xffbild', b'OLE\\x00\\x01', 'żółw'))\n"
         "t.append(('Kraków', None, b'\\x02', None))\n"
         "t.close()\n");
  const std::string readBack =
      "import dbf\nt = dbf.Table('g.dbf')\nt.open()\n"
      "for r in t:\n    print(r.name.strip(), r.pic, r.gen, r.note)\n";
  Db(u"DBASE");
  {
    auto t = Table(u"g");
    TField* pic = t->FieldByName(u"PIC");
    EXPECT_TRUE(pic->GetReadOnly());
    EXPECT_EQ(pic->GetAsBytes(), PxBytes(std::string("\x89PNG\0\x1a\xff" "bild", 11)));
    EXPECT_EQ(t->FieldByName(u"GEN")->GetAsBytes(), PxBytes(std::string("OLE\0\x01", 5)));
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(S("Gdańsk"));
    t->FieldByName(u"NOTE")->SetAsString(S("żółw i jeż"));
    t->Post();
    t->Append();
    t->FieldByName(u"NAME")->SetAsString(S("Nowy"));
    t->Post();
    // A statement that would change such a field stores nothing.
    EXPECT_THROW(FDb->Execute(u"UPDATE g SET GEN = NULL"), EDatabaseError);
  }
  const std::string expected = "Gdańsk b'\\x89PNG\\x00\\x1a\\xffbild' b'OLE\\x00\\x01' żółw i jeż\n"
                               "Kraków b'' b'\\x02' \nNowy b'' b'' \n";
  EXPECT_EQ(Python(readBack), expected);
  ASSERT_EQ(EnginePackTable(FDb.get(), u"g", true), EngineErrorNone);
  EXPECT_EQ(Python(readBack), expected);

  // A table of the newer dBASE format: a timestamp, a double, an
  // auto-increment and an integer, each big-endian with its sign bit turned.
  const std::string level7 =
      "import struct\n"
      "def i(v): return struct.pack('>I', (v + 0x80000000) & 0xFFFFFFFF)\n"
      "def d(v):\n"
      "    b = bytearray(struct.pack('>d', v))\n"
      "    if v >= 0: b[0] ^= 0x80\n"
      "    else: b = bytearray(x ^ 0xFF for x in b)\n"
      "    return bytes(b)\n"
      "fields = [('NAME', b'C', 20), ('STAMP', b'@', 8), ('VALUE', b'O', 8), ('NR', b'+', 4), ('COUNT', b'I', 4)]\n"
      "rows = [('Müller', 2460432.5 * 86400000, -2.5, 1, -7), ('Straße', 2451545 * 86400000 + 3600000, 1e100, 2, 123456)]\n"
      "size = 1 + sum(f[2] for f in fields)\n"
      "head = bytearray(68)\n"
      "head[0] = 4\n"
      "head[1:4] = bytes([124, 5, 1])\n"
      "head[4:8] = struct.pack('<I', len(rows))\n"
      "head[8:10] = struct.pack('<H', 68 + 48 * len(fields) + 1)\n"
      "head[10:12] = struct.pack('<H', size)\n"
      "head[29] = 0x57\n"
      "head[32:40] = b'DBWINUS0'\n"
      "for name, kind, length in fields:\n"
      "    f = bytearray(48)\n"
      "    f[0:len(name)] = name.encode()\n"
      "    f[32:33] = kind\n"
      "    f[33] = length\n"
      "    head += f\n"
      "head += b'\\r'\n"
      "for name, stamp, value, nr, count in rows:\n"
      "    head += b' ' + name.encode('cp1252').ljust(20) + d(stamp) + d(value) + i(nr) + i(count)\n"
      "open('seven.dbf', 'wb').write(bytes(head + b'\\x1a'))\n";
  const std::string read7 =
      "import struct\n"
      "def i(b): return struct.unpack('>I', b)[0] - 0x80000000\n"
      "def d(b):\n"
      "    b = bytearray(b)\n"
      "    if b[0] & 0x80: b[0] ^= 0x80\n"
      "    else: b = bytearray(x ^ 0xFF for x in b)\n"
      "    return struct.unpack('>d', bytes(b))[0]\n"
      "data = open('seven.dbf', 'rb').read()\n"
      "count, head, size = struct.unpack('<IHH', data[4:12])\n"
      "for r in range(count):\n"
      "    rec = data[head + r * size:head + (r + 1) * size]\n"
      "    if rec[0:1] == b'*': continue\n"
      "    print(rec[1:21].decode('cp1252').strip(), '|', rec[21:45].hex())\n";
  Python(level7);
  const std::string before = Python(read7);
  {
    auto t = Table(u"seven");
    ASSERT_EQ(t->GetRecordCount(), 2);
    EXPECT_EQ(t->FieldByName(u"NAME")->GetAsString(), S("Müller"));
    EXPECT_TRUE(t->FieldByName(u"STAMP")->GetReadOnly());
    EXPECT_EQ(t->FieldByName(u"COUNT")->GetAsBytes().size(), 4u);
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(S("Jørgensen"));
    t->Post();
    t->Next();
    t->Delete();
  }
  std::string after = before;
  after.replace(0, std::string("Müller").size(), "Jørgensen");
  after = after.substr(0, after.find('\n') + 1);
  EXPECT_EQ(Python(read7), after);

  // A Paradox OLE object.
  const std::string tool = ORV_PXTABLE;
  const std::string px = (FDir / "ole.db").string();
  std::string output;
  ASSERT_TRUE(RunCommand("printf 'Ärger\\t0102ff00\\nÖl\\t\\n' | '" + tool + "' write '" + px + "' 1252 0 NAME:A:20 OBJ:O:20",
                         output))
      << output;
  {
    Db(u"PARADOX");
    auto t = Table(u"ole");
    EXPECT_TRUE(t->FieldByName(u"OBJ")->GetReadOnly());
    EXPECT_EQ(t->FieldByName(u"OBJ")->GetAsBytes(), PxBytes(std::string("\x01\x02\xff\x00", 4)));
    t->Edit();
    t->FieldByName(u"NAME")->SetAsString(S("Äpfel"));
    t->Post();
  }
  // (pxlib's note on the memo file before the rows.)
  ASSERT_TRUE(RunCommand("'" + tool + "' read '" + px + "'", output)) << output;
  EXPECT_EQ(output.substr(output.find("NAME\t")), "NAME\tOBJ\nÄpfel\t0102ff00\nÖl\t\n");
}

// Between two posts another program puts a new file in the table's place
// (written beside it and renamed over it, or packed by another connection),
// or appends to it: the next posts reach the file the name names now, with
// the other's change kept (a record appended after the other's), and the
// file that was replaced is not written.
TEST_F(LocalTablesTest, PostsReachTheFileThatReplacedTheTable) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  const std::string file = (FDir / "k.dbf").string(), old = (FDir / "old.dbf").string();
  // The file dated a while ago, so that the engine trusts its stamp at once
  // (and its writes find the file as its last one left it).
  auto dateBack = [&] {
    Python("import os, time\nst = os.stat('k.dbf')\nos.utime('k.dbf', ns=(st.st_atime_ns, time.time_ns() - 10**9))\n");
  };
  struct TCase {
    const char* Name;
    std::function<void()> Other;
    const char* After;  // the table as dbfread reads it after the engine's next post
  };
  const TCase cases[] = {
      {"renamed over",
       [&] {
         Python("import dbf, os, shutil\nshutil.copy('k.dbf', 'k_new.dbf')\nt = dbf.Table('k_new.dbf')\n"
                "t.open(dbf.READ_WRITE)\nwith t[1] as r:\n    r.name = 'Żbik'\nt.close()\nos.replace('k_new.dbf', 'k.dbf')\n");
       },
       "5|Łoś\n2|Żbik\n3|Ćma\n6|Wilk\n"},
      {"packed by another connection",
       [&] {
         TDatabase other(nullptr);
         other.SetDatabaseName(u"LOCALDB_OTHER_" + IntToStr(static_cast<int>(getpid())));
         other.SetDriverName(u"DBASE");
         other.Params()->Add(u"PATH=" + Utf8ToString(FDir.string()));
         other.Open();
         EXPECT_EQ(other.Execute(u"DELETE FROM k WHERE NR = 3"), 1);
         ASSERT_EQ(EngineErrorNone, EnginePackTable(&other, u"k.dbf", true));
       },
       "5|Łoś\n2|Żubr\n6|Wilk\n"},
      {"appended to", [&] { Python("import dbf\nt = dbf.Table('k.dbf')\nt.open(dbf.READ_WRITE)\nt.append((4, 'Ryś'))\nt.close()\n"); },
       "5|Łoś\n2|Żubr\n3|Ćma\n4|Ryś\n6|Wilk\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FDb.reset();
    fs::remove(file);
    fs::remove(old);
    Python("import dbf\nt = dbf.Table('k.dbf', 'nr N(3,0); name C(10)', dbf_type='db3', codepage='cp1250')\n"
           "t.open(dbf.READ_WRITE)\nfor r in ((1, 'Łoś'), (2, 'Żubr'), (3, 'Ćma')):\n    t.append(r)\nt.close()\n");
    dateBack();
    Db(u"DBASE");
    auto t = Table(u"k");
    // Two posts: the second finds the file as the first left it.
    for (const int nr : {7, 2}) {
      t->Edit();
      t->FieldByName(u"NR")->SetAsInteger(nr);
      t->Post();
    }
    // The file as it was, under another name: a write to it shows there.
    fs::create_hard_link(file, old);
    c.Other();
    dateBack();
    const std::string replaced = DbfRead(old, "cp1250");
    ASSERT_TRUE(t->Locate(u"NAME", TDataValue(u"Łoś")));
    t->Edit();
    t->FieldByName(u"NR")->SetAsInteger(5);
    t->Post();
    t->Append();
    t->FieldByName(u"NR")->SetAsInteger(6);
    t->FieldByName(u"NAME")->SetAsString(u"Wilk");
    t->Post();
    EXPECT_EQ(DbfRead(file, "cp1250"), c.After);
    if (fs::equivalent(file, old)) continue;
    EXPECT_EQ(DbfRead(old, "cp1250"), replaced);
  }
}

// A connection that writes many tables keeps only a few of their files open.
TEST_F(LocalTablesTest, WritesToManyTablesKeepFewFilesOpen) {
  if (!PythonDbfAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3-dbf and python3-dbfread are not installed";
  Python("import dbf\nt = dbf.Table('t0.dbf', 'nr N(3,0)', dbf_type='db3')\nt.open(dbf.READ_WRITE)\nt.append((1,))\nt.close()\n");
  constexpr int kTables = 100;
  for (int i = 1; i < kTables; ++i) fs::copy_file(FDir / "t0.dbf", FDir / ("t" + std::to_string(i) + ".dbf"));
  auto openFiles = [] {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) n += entry.is_symlink() ? 1 : 0;
    return n;
  };
  Db(u"DBASE");
  const std::size_t before = openFiles();
  for (int i = 0; i < kTables; ++i) EXPECT_EQ(FDb->Execute(u"UPDATE t" + IntToStr(i) + u" SET NR = 2"), 1);
  EXPECT_LT(openFiles(), before + 40);
  for (int i = 0; i < kTables; i += 33) EXPECT_EQ(DbfRead((FDir / ("t" + std::to_string(i) + ".dbf")).string()), "2\n");
}

}  // namespace
