// A server table walked forward through many blocks of the largest size,
// which are read ahead while the walk goes through the rows before them:
// every row in order with every value exact (texts in Polish, Cyrillic, CJK
// and emoji, decimals of more digits than a double holds, microseconds,
// Nulls), and what the walk's own connection changed ahead of it meanwhile
// (an update, a delete, also in a transaction not yet committed) seen when
// the walk gets there.
#include <gtest/gtest.h>

#include <string>

#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::TTestDatabase;

namespace {

constexpr int kAheadRows = 30000;

// The statements that make the table of `kAheadRows` rows in each server's SQL.
std::string MakeAheadTable(const std::string& backEnd, const std::string& name) {
  const std::string rows = std::to_string(kAheadRows);
  if (backEnd == "postgres")
    return "CREATE TABLE " + name +
           " (ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(60), EXACT NUMERIC(30,10), BORN DATE, STAMP TIMESTAMP(6), "
           "RATE DOUBLE PRECISION);\nINSERT INTO " + name +
           " SELECT seq, CASE WHEN seq % 11 = 0 THEN NULL ELSE 'Łódź ' || seq || ' Жёлтый 日本 😀' END, "
           "CASE WHEN seq % 13 = 0 THEN NULL ELSE ((CASE WHEN seq % 2 = 1 THEN '-' ELSE '' END) || seq || "
           "'9876543210.0123456789')::numeric END, DATE '2000-01-01' + seq, "
           "TIMESTAMP '1969-12-31 23:59:59.000001' + seq * 999 * INTERVAL '1 microsecond', "
           "CASE WHEN seq % 17 = 0 THEN NULL ELSE seq * 0.25 END FROM generate_series(1, " + rows + ") AS seq;";
  return "CREATE TABLE " + name +
         " (ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(60), EXACT DECIMAL(30,10), BORN DATE, STAMP DATETIME(6), "
         "RATE DOUBLE) DEFAULT CHARSET=utf8mb4;\nINSERT INTO " + name +
         " SELECT seq, IF(seq % 11 = 0, NULL, CONCAT('Łódź ', seq, ' Жёлтый 日本 😀')), "
         "IF(seq % 13 = 0, NULL, CONCAT(IF(seq % 2, '-', ''), seq, '9876543210.0123456789')), "
         "DATE_ADD('2000-01-01', INTERVAL seq DAY), "
         "DATE_ADD('1969-12-31 23:59:59.000001', INTERVAL seq * 999 MICROSECOND), "
         "IF(seq % 17 = 0, NULL, seq * 0.25) FROM seq_1_to_" + rows + ";";
}

class ReadAheadTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FTable = FDb->Table("ahead");
    FName = StringToUtf8(FTable);
    orv::test::RunClient(*FDb, MakeAheadTable(GetParam(), FName));
  }

  std::unique_ptr<TTestDatabase> FDb;
  String FTable;
  std::string FName;
};

// The values the client stored in row `id`, compared with the table's current row.
void ExpectAheadRow(TTable& t, int id, const std::string& name) {
  const auto field = [&](const char16_t* n) { return t.FieldByName(n); };
  ASSERT_EQ(field(u"ID")->GetAsInteger(), id);
  EXPECT_EQ(field(u"NAME")->IsNull(), id % 11 == 0) << id;
  if (id % 11) {
    EXPECT_EQ(StringToUtf8(field(u"NAME")->GetAsString()), name) << id;
  }
  EXPECT_EQ(field(u"EXACT")->IsNull(), id % 13 == 0) << id;
  if (id % 13) {
    EXPECT_EQ(field(u"EXACT")->GetValue(),
              TDataValue::Decimal(Utf8ToString((id % 2 ? "-" : "") + std::to_string(id) + "9876543210.0123456789")))
        << id;
  }
  EXPECT_EQ(field(u"BORN")->GetAsDateTime(), EncodeDate(2000, 1, 1) + id) << id;
  const long micros = 1 + id * 999L;
  EXPECT_NEAR(field(u"STAMP")->GetAsDateTime(),
              EncodeDate(1969, 12, 31) + (86399 + micros / 1000000 + (micros % 1000000) / 1e6) / 86400.0, 0.5 / 86400e6)
      << id;
  EXPECT_EQ(field(u"RATE")->IsNull(), id % 17 == 0) << id;
  if (id % 17) {
    EXPECT_EQ(field(u"RATE")->GetAsFloat(), id * 0.25) << id;
  }
}

TEST_P(ReadAheadTest, ALongWalkReadsEveryRowExactlyAndSeesItsConnectionsChangesAhead) {
  // Changed through the walk's own connection while the blocks after row
  // 10000 are read ahead: one row of the next block, one far ahead, and one
  // deleted; the second time in a transaction still open, whose changes no
  // other connection sees.
  constexpr int kChangedNear = 13000, kChangedFar = 20000, kDeleted = 20001;
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "each change on its own");
    TEngineConnection& connection = *FDb->Database().Connection();
    const String changed = inTransaction ? u"Noch offen Ωμέγα 🦊" : u"Geändert Ωμέγα 🦊";
    auto t = orv::test::OpenTestTable(FTable);
    int id = 0;
    for (t->First(); !t->GetEOF(); t->Next()) {
      if (++id == kDeleted) ++id;
      const bool isChanged = id == kChangedNear || id == kChangedFar;
      ExpectAheadRow(*t, id, isChanged ? StringToUtf8(changed) : "Łódź " + std::to_string(id) + " Жёлтый 日本 😀");
      if (id == 10000) {
        if (inTransaction) connection.Begin();
        const String table = connection.QuoteName(FTable);
        for (int n : {kChangedNear, kChangedFar})
          connection.Execute(u"UPDATE " + table + u" SET NAME = '" + changed + u"' WHERE ID = " + IntToStr(n));
        if (!inTransaction) connection.Execute(u"DELETE FROM " + table + u" WHERE ID = " + IntToStr(kDeleted));
      }
      if (HasFailure()) break;
    }
    if (inTransaction) connection.Rollback();
    EXPECT_EQ(id, kAheadRows);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ReadAheadTest, ::testing::Values("mariadb", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
