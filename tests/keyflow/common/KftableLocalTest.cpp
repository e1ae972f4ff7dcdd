// TkfTable on a local database: packing a dBASE table written by Python's
// dbf package, a Paradox table's validity check used as the picture a post
// is checked against, and a QBE query over Paradox tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "keyflow/common/Kftable.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/Lists.h"
#include "tests/support/RunCommand.h"
#include "tests/support/Services.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own directory and a STANDARD database named KFLOCAL whose PATH points there,
// so a TkfTable reaches the files through that database name alone. Tables are written into the
// directory by outside tools before the engine opens them. Where a test changes a table, it closes
// it and has an outside tool read the file back, or reads the values through the database's
// connection.
class KftableLocalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs apart; a directory left behind under the
    // same name is cleared before use.
    FDir = fs::path(testing::TempDir()) / ("orv_kflocal_" + std::to_string(getpid()) + "_" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    FDb = std::make_unique<TDatabase>(nullptr);
    FDb->SetDatabaseName(u"KFLOCAL");
    FDb->SetDriverName(u"STANDARD");
    FDb->Params()->Add(u"PATH=" + Utf8ToString(FDir.string()));
  }
  void TearDown() override {
    // The database goes first, so its connection is gone before the files under it are removed.
    FDb.reset();
    fs::remove_all(FDir);
  }
  // The rows serve as printf's format inside single quotes: \t and \n become tabs and line ends
  // there, and a percent sign or a quote in the data would break the command. The fields stay
  // unquoted so that the shell splits them into one argument per field. A failed ASSERT leaves
  // only this helper, not the calling test.
  void Paradox(const std::string& name, const std::string& rows, const std::string& fields) {
    std::string output;
    ASSERT_TRUE(RunCommand("printf '" + rows + "' | '" ORV_PXTABLE "' write '" + (FDir / name).string() + "' 1252 0 " + fields,
                         output))
        << output;
  }
  fs::path FDir;
  std::unique_ptr<TDatabase> FDb;
};

TEST_F(KftableLocalTest, PackRemovesTheDeletedRecordsOfADBaseTable) {
  if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
    ORV_SKIP_WITHOUT_TOOL() << "python3-dbf is not installed";
  std::string output;
  ASSERT_TRUE(RunCommand("cd '" + FDir.string() + "' && /usr/bin/python3 -c \"import dbf\n"
                       "t = dbf.Table('teile.dbf', 'name C(10)', dbf_type='db3')\nt.open(dbf.READ_WRITE)\n"
                       "for n in ('a', 'b', 'c'): t.append((n,))\nt.close()\"",
                       output))
      << output;
  TkfTable t(nullptr);
  t.SetDatabaseName(u"KFLOCAL");
  t.SetTableName(u"teile.dbf");
  t.Open();
  // Moves from a to b, so the middle record is the one deleted and a and c must survive.
  t.Next();
  t.Delete();
  // Starts filled, so the later check for an empty text proves that Pack set it.
  String status = u"x";
  EXPECT_TRUE(t.Pack(status)) << StringToUtf8(status);
  EXPECT_EQ(status, u"");
  EXPECT_TRUE(t.GetActive());
  EXPECT_EQ(t.GetRecordCount(), 2);
  t.Close();
  ASSERT_TRUE(RunCommand("cd '" + FDir.string() + "' && /usr/bin/python3 -c \"import dbf\n"
                       "t = dbf.Table('teile.dbf')\nt.open()\nprint(len(t), [r.name.strip() for r in t])\"",
                       output));
  EXPECT_EQ(output, "2 ['a', 'c']\n");
}

TEST_F(KftableLocalTest, PackRewritesAParadoxTable) {
  Paradox("teile.db", "a\\t1\\nb\\t2\\nc\\t3\\n", "NAME:A:10 QTY:S:2");
  TkfTable t(nullptr);
  t.SetDatabaseName(u"KFLOCAL");
  t.SetTableName(u"teile.db");
  t.Open();
  // The table stands on its first record after Open, so a goes and b and c remain.
  t.Delete();
  String status = u"x";
  EXPECT_TRUE(t.Pack(status)) << StringToUtf8(status);
  EXPECT_EQ(status, u"");
  EXPECT_TRUE(t.GetActive());
  EXPECT_EQ(t.GetRecordCount(), 2);
  t.Close();
  std::string output;
  ASSERT_TRUE(RunCommand("'" ORV_PXTABLE "' read '" + (FDir / "teile.db").string() + "'", output));
  EXPECT_EQ(output, "NAME\tQTY\nb\t2\nc\t3\n");
}

TEST_F(KftableLocalTest, AParadoxValidityCheckIsThePictureAPostMeets) {
  Paradox("teile.db", "Schraube\\t123\\n", "NAME:A:10 QTY:S:2");
  TParadoxCheck qty;
  // Fields count from 1 here: 2 is QTY, as the picture lookups below confirm.
  qty.FieldNo = 2;
  qty.Picture = u"###";
  // The file takes the table's base name and must exist before Open. The temporary stream closes
  // at the end of the statement, which puts the bytes on disk.
  std::ofstream(FDir / "teile.VAL", std::ios::binary) << BuildParadoxVal({qty}, 2, 1252);
  TkfTable t(nullptr);
  t.SetDatabaseName(u"KFLOCAL");
  t.SetTableName(u"teile.db");
  t.Open();
  EXPECT_EQ(t.GetDBPicture(u"QTY"), u"###");
  EXPECT_EQ(t.GetDBPicture(u"NAME"), u"");
  t.Edit();
  // The picture wants three digits, so 5 is refused and 456 passes. The refused post leaves the
  // table in edit state, which is why no second Edit is needed.
  t.FieldByName(u"QTY")->SetAsInteger(5);
  EXPECT_THROW(t.Post(), EDatabaseError);
  t.FieldByName(u"QTY")->SetAsInteger(456);
  t.Post();
  t.Close();
  std::string output;
  ASSERT_TRUE(RunCommand("'" ORV_PXTABLE "' read '" + (FDir / "teile.db").string() + "'", output));
  EXPECT_EQ(output, "NAME\tQTY\nSchraube\t456\n");
}

TEST_F(KftableLocalTest, AQbeQueryRunsOverParadoxTables) {
  Paradox("kunden.db", "1\\tAdler\\n2\\tBauer\\n3\\tZander\\n", "NR:I:4 NAME:A:20");
  Paradox("orders.db", "3\\t7\\n1\\t10\\n1\\t2\\n", "KNR:I:4 AMOUNT:N:8");
  TkfTable t(nullptr);
  t.SetDatabaseName(u"KFLOCAL");
  TStringList query;
  for (const char16_t* line : {u"Query", u"", u"kunden.db | NR | NAME            |", u"          | _k | CheckDescending |",
                               u"", u"orders.db | KNR | AMOUNT |", u"          | _k  | >= 5   |", u"", u"EndQuery"})
    query.Add(line);
  t.SetQuery(&query);
  t.Open();
  std::vector<String> names;
  for (t.First(); !t.GetEOF(); t.Next()) names.push_back(t.FieldByName(u"NAME")->GetAsString());
  // The shared example _k joins NR to KNR. Orders of at least 5 are 3/7 and 1/10; 1/2 drops out
  // and Bauer has no order. CheckDescending then puts Zander before Adler.
  EXPECT_EQ(names, (std::vector<String>{u"Zander", u"Adler"}));
}

// A query that writes answers with the records it changed; one the files
// refuse raises its refusal, and the connection goes on showing what the
// files hold: a QBE change and an SQL UPDATE with a number too wide for its
// field, a delete on a table that can only be read.
TEST_F(KftableLocalTest, AWriteQueryAnswersWhatItDidOrItsRefusal) {
  if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
    ORV_SKIP_WITHOUT_TOOL() << "python3-dbf is not installed";
  std::string output;
  ASSERT_TRUE(RunCommand("cd '" + FDir.string() + "' && /usr/bin/python3 -c \"import dbf\n"
                         "t = dbf.Table('kunden.dbf', 'nr N(4,0); menge N(6,0)', dbf_type='db3')\nt.open(dbf.READ_WRITE)\n"
                         "for n, m in ((1, 5), (3, 7), (3, 8), (5, 9)): t.append((n, m))\nt.close()\"",
                         output))
      << output;
  Paradox("teile.db", "1\\t4\\n5\\t6\\n", "NR:I:4 QTY:S:2");
  // Runs one statement on a fresh table and turns either outcome into text: name=value; for each
  // field of the first record, or the refusal behind a fixed prefix.
  auto run = [&](std::initializer_list<const char16_t*> lines) {
    TkfTable t(nullptr);
    t.SetDatabaseName(u"KFLOCAL");
    TStringList query;
    for (const char16_t* line : lines) query.Add(line);
    t.SetQuery(&query);
    std::string answer;
    try {
      t.Open();
      for (int i = 0; i < t.FieldCount(); ++i)
        answer += StringToUtf8(t.Fields()[i]->GetFieldName() + u"=" + t.Fields()[i]->GetAsString()) + ";";
    } catch (const EDatabaseError& e) {
      answer = "refused: " + StringToUtf8(e.Message());
    }
    return answer;
  };
  // Reads through the database's own connection, so it shows what that connection holds rather
  // than the file. Each value is cut at the decimal point, 5.000000 giving "5 ".
  auto menge = [&] {
    std::string values;
    auto s = FDb->Connection()->Prepare(u"SELECT MENGE FROM kunden ORDER BY NR, MENGE");
    while (s->Step()) values += std::to_string(s->Column(0).ToFloat()).substr(0, std::to_string(s->Column(0).ToFloat()).find('.')) + " ";
    return values;
  };
  FDb->Open();
  // Taken before any write, to compare with the file after both refusals.
  const std::string bytes = [&] {
    std::ifstream in(FDir / "kunden.dbf", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  // Eight digits do not fit N(6,0). Two records have NR 3, and neither may keep the new value.
  const std::string refused = run({u"Query", u"", u"kunden.dbf | NR | MENGE |", u" | 3 | changeto 12345678 |", u"", u"EndQuery"});
  EXPECT_EQ(refused.rfind("refused: ", 0), 0u) << refused;
  EXPECT_EQ(menge(), "5 7 8 9 ");
  EXPECT_EQ(run({u"UPDATE kunden SET MENGE = 12345678 WHERE NR = 3"}).rfind("refused: ", 0), 0u);
  EXPECT_EQ(menge(), "5 7 8 9 ");
  {
    std::ifstream in(FDir / "kunden.dbf", std::ios::binary);
    // Compares with EXPECT_TRUE so that a failure does not print the binary contents.
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) == bytes);
  }
  // Writes that are stored answer the records they changed.
  EXPECT_EQ(run({u"Query", u"", u"kunden.dbf | NR | MENGE |", u" | 3 | changeto 70 |", u"", u"EndQuery"}), "Datensätze=2;");
  EXPECT_EQ(run({u"UPDATE teile SET QTY = 9 WHERE NR = 5"}), "Datensätze=1;");
  // Matching no record is no refusal: the answer is a count of zero.
  EXPECT_EQ(run({u"DELETE FROM kunden WHERE NR = 99"}), "Datensätze=0;");
  // Both NR 3 records, 7 and 8, now hold 70; the 9 stays last because NR sorts before MENGE.
  EXPECT_EQ(menge(), "5 70 70 9 ");
}

}  // namespace
