// Blobs written through the engine's calls on a record buffer: the bytes put
// at an offset (growing the blob, a gap of zeros), truncated, seen by the
// record's reads at once and by the table only once the record is written
// back; a row another program changed meanwhile is left as that program
// wrote it. Tables are made and read back with the databases' own clients.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/data/DBEngineCalls.h"
#include "platform/data/DBTables.h"
#include "tests/platform/data/ClientTestSupport.h"

using orv::test::HexOf;
using orv::test::TTestDatabase;

namespace {

class EngineBlobWriteTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    orv::test::SkipWithoutBackEnd(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<TTestDatabase>(GetParam());
    FTable = FDb->Table("ANHANG");
    FName = StringToUtf8(FTable);
    const bool server = FDb->IsServer();
    Client("CREATE TABLE " + FName + " (" + (server ? "ID INT NOT NULL PRIMARY KEY" : "ID INTEGER PRIMARY KEY") +
           ", NAME VARCHAR(20), DATA " + (server ? "LONGBLOB" : "BLOB") + ", NOTE TEXT)" +
           (server ? " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4" : "") + ";\n" + "INSERT INTO " + FName +
           " VALUES (1, 'Łódź', X'00010203', 'kurz');\nINSERT INTO " + FName + " VALUES (2, 'Жук', NULL, NULL);");
    FData = std::make_unique<TTable>(nullptr);
    FData->SetDatabaseName(u"TESTDB");
    FData->SetTableName(FTable);
    FData->Open();
    FCursor = FData->GetHandle();
    FDataNo = FData->FieldByName(u"DATA")->GetFieldNo();
    FNoteNo = FData->FieldByName(u"NOTE")->GetFieldNo();
  }

  std::string Client(const std::string& sql) { return orv::test::RunClient(*FDb, sql); }
  std::string Hex(const char* column, int id) {
    const std::string c = column;
    return Client("SELECT CASE WHEN " + c + " IS NULL THEN 'NULL' ELSE HEX(" + c + ") END FROM " + FName +
                  " WHERE ID = " + std::to_string(id) + ";");
  }
  TEngineResult Put(TRecordBuffer& record, int fieldNo, std::uint32_t offset, const std::string& bytes) {
    return EnginePutBlob(FCursor, &record, fieldNo, offset, static_cast<std::uint32_t>(bytes.size()),
                         reinterpret_cast<const BYTE*>(bytes.data()));
  }
  std::string Read(const TRecordBuffer& record, int fieldNo) {
    std::uint32_t size = 0, read = 0;
    EXPECT_EQ(EngineGetBlobSize(FCursor, &record, fieldNo, size), 0);
    std::string bytes(size, '\0');
    EXPECT_EQ(EngineGetBlob(FCursor, &record, fieldNo, 0, size, reinterpret_cast<BYTE*>(bytes.data()), read), 0);
    return bytes.substr(0, read);
  }

  std::unique_ptr<TTestDatabase> FDb;
  String FTable;
  std::string FName;
  std::unique_ptr<TTable> FData;
  TEngineCursor* FCursor = nullptr;
  int FDataNo = 0, FNoteNo = 0;
};

TEST_P(EngineBlobWriteTest, WrittenBytesReachTheRowWhenTheRecordIsWrittenBack) {
  TRecordBuffer first, second;
  FData->First();
  ASSERT_EQ(EngineGetRecord(FCursor, first), 0);
  ASSERT_EQ(EngineOpenBlob(FCursor, &first, FDataNo, false), 0);
  // Overwrites two bytes and grows the blob by two.
  ASSERT_EQ(Put(first, FDataNo, 2, std::string("\xFF\xFE\x00\x80", 4)), 0);
  EXPECT_EQ(HexOf(Read(first, FDataNo)), "0001FFFE0080");
  // A memo's bytes are its text in the ANSI code page.
  ASSERT_EQ(EngineOpenBlob(FCursor, &first, FNoteNo, false), 0);
  ASSERT_EQ(EngineTruncateBlob(FCursor, &first, FNoteNo, 0), 0);
  ASSERT_EQ(Put(first, FNoteNo, 0, "Gr\xFC\xDF" "e"), 0);
  EXPECT_EQ(first.Values[FNoteNo - 1].Str(), u"Grüße");
  ASSERT_EQ(EngineFreeBlob(FCursor, &first, FNoteNo), 0);
  // Nothing reaches the table before the record is written back.
  EXPECT_EQ(Hex("DATA", 1), "00010203");
  ASSERT_EQ(EngineModifyRecord(FCursor, &first), 0);
  EXPECT_EQ(Hex("DATA", 1), "0001FFFE0080");
  EXPECT_EQ(Hex("NOTE", 1), HexOf("Grüße"));
  // The fields not written keep what the table holds.
  EXPECT_EQ(Client("SELECT NAME FROM " + FName + " WHERE ID = 1;"), "Łódź");

  // An empty blob written past its end: the gap reads as zeros.
  FData->Next();
  ASSERT_EQ(EngineGetRecord(FCursor, second), 0);
  ASSERT_EQ(EngineOpenBlob(FCursor, &second, FDataNo, false), 0);
  ASSERT_EQ(Put(second, FDataNo, 3, "\xAB"), 0);
  ASSERT_EQ(EngineModifyRecord(FCursor, &second), 0);
  EXPECT_EQ(Hex("DATA", 2), "000000AB");

  // A blob truncated to nothing is blank.
  FData->First();
  ASSERT_EQ(EngineGetRecord(FCursor, first), 0);
  EXPECT_EQ(HexOf(Read(first, FDataNo)), "0001FFFE0080");
  ASSERT_EQ(EngineOpenBlob(FCursor, &first, FDataNo, false), 0);
  ASSERT_EQ(EngineTruncateBlob(FCursor, &first, FDataNo, 0), 0);
  ASSERT_EQ(EngineModifyRecord(FCursor, &first), 0);
  EXPECT_EQ(Hex("DATA", 1), "NULL");
  // The dataset reads what was written once it reads the row again.
  FData->Refresh();
  FData->Last();
  EXPECT_EQ(FData->FieldByName(u"DATA")->GetAsBytes(), (TBytes{0, 0, 0, 0xAB}));
}

TEST_P(EngineBlobWriteTest, ARowAnotherProgramChangedIsNotOverwritten) {
  TRecordBuffer record;
  FData->First();
  ASSERT_EQ(EngineGetRecord(FCursor, record), 0);
  ASSERT_EQ(EngineOpenBlob(FCursor, &record, FNoteNo, false), 0);
  ASSERT_EQ(Put(record, FNoteNo, 0, "lang"), 0);
  Client("UPDATE " + FName + " SET NOTE = 'Zażółć 😀' WHERE ID = 1;");
  EXPECT_EQ(EngineModifyRecord(FCursor, &record), EngineErrorRecordChanged);
  EXPECT_EQ(Hex("NOTE", 1), HexOf("Zażółć 😀"));
  // A change of a field the record does not write stands in no way.
  FData->Refresh();
  FData->First();
  ASSERT_EQ(EngineGetRecord(FCursor, record), 0);
  ASSERT_EQ(EngineOpenBlob(FCursor, &record, FDataNo, false), 0);
  ASSERT_EQ(Put(record, FDataNo, 0, "\x10"), 0);
  Client("UPDATE " + FName + " SET NAME = 'Ćma' WHERE ID = 1;");
  EXPECT_EQ(EngineModifyRecord(FCursor, &record), 0);
  EXPECT_EQ(Hex("DATA", 1), "10010203");
  EXPECT_EQ(Client("SELECT NAME FROM " + FName + " WHERE ID = 1;"), "Ćma");
}

TEST_P(EngineBlobWriteTest, WritesOutsideAnOpenBlobOrRowAreRefused) {
  TRecordBuffer record;
  FData->First();
  ASSERT_EQ(EngineGetRecord(FCursor, record), 0);
  EXPECT_EQ(Put(record, FDataNo, 0, "x"), EngineErrorBlobNotOpen);
  EXPECT_EQ(EngineTruncateBlob(FCursor, &record, FDataNo, 0), EngineErrorBlobNotOpen);
  EXPECT_EQ(EngineOpenBlob(FCursor, &record, FData->FieldByName(u"NAME")->GetFieldNo(), false),
            EngineErrorInvalidParameter);
  // Closed, the blob takes no more bytes; what it took is still written back.
  ASSERT_EQ(EngineOpenBlob(FCursor, &record, FDataNo, false), 0);
  ASSERT_EQ(Put(record, FDataNo, 4, "\x04"), 0);
  ASSERT_EQ(EngineFreeBlob(FCursor, &record, FDataNo), 0);
  EXPECT_EQ(Put(record, FDataNo, 5, "\x05"), EngineErrorBlobNotOpen);
  // A write that would take the blob past 4 GiB.
  ASSERT_EQ(EngineOpenBlob(FCursor, &record, FDataNo, false), 0);
  EXPECT_EQ(EnginePutBlob(FCursor, &record, FDataNo, 0xFFFFFFFFu, 2, reinterpret_cast<const BYTE*>("ab")),
            EngineErrorInvalidParameter);
  ASSERT_EQ(EngineModifyRecord(FCursor, &record), 0);
  EXPECT_EQ(Hex("DATA", 1), "0001020304");
  // Reading the record again forgets what was begun on it.
  ASSERT_EQ(EngineOpenBlob(FCursor, &record, FDataNo, false), 0);
  ASSERT_EQ(Put(record, FDataNo, 0, "\x77"), 0);
  ASSERT_EQ(EngineGetRecord(FCursor, record), 0);
  EXPECT_EQ(Put(record, FDataNo, 0, "\x77"), EngineErrorBlobNotOpen);
  EXPECT_EQ(EngineModifyRecord(FCursor, &record), 0);
  EXPECT_EQ(Hex("DATA", 1), "0001020304");

  // The record a filter tests belongs to the scan, not to a caller.
  int scanResult = -1;
  hEngineFilter filter = 0;
  ASSERT_EQ(EngineAddFilter(
                FCursor, 0, 1, false, nullptr,
                [&](std::intptr_t, const TRecordBuffer* r) {
                  scanResult = EngineOpenBlob(FCursor, r, FDataNo, false);
                  return 1;
                },
                filter),
            0);
  ASSERT_EQ(EngineActivateFilter(FCursor, filter), 0);
  FData->Refresh();
  EXPECT_EQ(scanResult, EngineErrorNotSupported);
  ASSERT_EQ(EngineDropFilter(FCursor, filter), 0);

  // A query's rows cannot be written.
  hEngineStmt statement = nullptr;
  ASSERT_EQ(EngineQueryAlloc(&FDb->Database(), eqlSQL, statement), 0);
  ASSERT_EQ(EngineQueryPrepare(statement, "SELECT ID, DATA FROM " + FName), 0);
  TFieldDefs defs(nullptr);
  std::unique_ptr<TEngineCursor> query;
  ASSERT_EQ(EngineQueryExecute(statement, defs, query), 0);
  ASSERT_TRUE(query->Next());
  TRecordBuffer row;
  ASSERT_EQ(EngineGetRecord(query.get(), row), 0);
  EXPECT_EQ(EngineOpenBlob(query.get(), &row, 2, false), EngineErrorReadOnly);
  EXPECT_EQ(EngineQueryFree(statement), 0);
  query->ToEof();
  EXPECT_EQ(EngineGetRecord(query.get(), row), EngineErrorNoCurrentRecord);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, EngineBlobWriteTest, ::testing::ValuesIn(orv::test::EngineBackEnds()),
                         [](const auto& info) { return info.param; });

}  // namespace
