// What the tests of the data-aware Keyflow edits share: a data source over a
// data set the test fills, another control to move the focus to, and tables
// the sqlite3 client made.
#pragma once
#include <memory>
#include <string>

#include "platform/data/DBTables.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

class KfEditTest : public ControlTest {
 protected:
  void TearDown() override {
    delete FOther;
    FOther = nullptr;
    ControlTest::TearDown();
    FSource.reset();
    FData.reset();
  }
  // Another control to move the focus to.
  TEdit* Other() {
    if (!FOther) {
      FOther = Make<TEdit>();
      FOther->SetBounds(10, 200, 100, 22);
    }
    return FOther;
  }
  // Moves the focus once the keys typed so far have arrived.
  void Focus(TWinControl* c) {
    Pump();
    c->SetFocus();
    Pump();
  }
  // A table the sqlite3 client made on the test database with one row,
  // opened and shown through the data source.
  std::unique_ptr<TTable> ClientTable(orv::test::TTestDatabase& db, const String& name, const std::string& columns,
                                      const std::string& row) {
    db.Database().Close();
    const std::string table = StringToUtf8(name);
    orv::test::RunClient(db, "CREATE TABLE " + table + " (" + columns + "); INSERT INTO " + table + " VALUES (" +
                                 row + ");");
    db.Database().Open();
    auto result = std::make_unique<TTable>(nullptr);
    result->SetDatabaseName(u"TESTDB");
    result->SetTableName(name);
    result->Open();
    FSource->SetDataSet(result.get());
    return result;
  }

  std::unique_ptr<TMemoryDataSet> FData;
  std::unique_ptr<TDataSource> FSource;
  TEdit* FOther = nullptr;
};
