// Datasets for the data-access tests: an in-memory table with a few columns,
// filled row by row; a table of a local database, open.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/data/DBTables.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace orv::test {

// An empty folder of the running test's own, below the test temp folder:
// "<prefix>_<process>_<test name>".
inline std::filesystem::path FreshTestFolder(const std::string& prefix) {
  const std::filesystem::path dir =
      std::filesystem::path(testing::TempDir()) /
      (prefix + "_" + std::to_string(getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Appends a record whose fields take the values in field order.
inline void AddRow(TDataSet& ds, const std::vector<TDataValue>& values) {
  ds.Append();
  for (std::size_t i = 0; i < values.size(); ++i) ds.Fields()[static_cast<int>(i)]->SetValue(values[i]);
  ds.Post();
}

// ID integer (required), NAME string(20), CITY string(20), AMOUNT float.
inline std::unique_ptr<TMemoryDataSet> MakePeople(const std::vector<std::vector<TDataValue>>& rows) {
  auto ds = std::make_unique<TMemoryDataSet>(nullptr);
  ds->FieldDefs().Add(u"ID", ftInteger, 0, true);
  ds->FieldDefs().Add(u"NAME", ftString, 20);
  ds->FieldDefs().Add(u"CITY", ftString, 20);
  ds->FieldDefs().Add(u"AMOUNT", ftFloat);
  ds->Open();
  for (const auto& row : rows) AddRow(*ds, row);
  ds->First();
  return ds;
}

// Records 1..n with ID = n and NAME = "N<n>".
inline std::unique_ptr<TMemoryDataSet> MakeNumbered(int n) {
  std::vector<std::vector<TDataValue>> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({i, u"N" + IntToStr(i)});
  return MakePeople(rows);
}

inline int CurrentId(const TDataSet& ds) { return ds.FieldByName(u"ID")->GetAsInteger(); }

// A database of the local tables in a folder (`driver` "PARADOX", "DBASE"
// or "STANDARD") and one of its tables, open; closed in reverse order.
struct TOpenLocalTable {
  std::unique_ptr<TDatabase> Db;
  std::unique_ptr<TTable> Table;
  TTable& Open(const std::string& folder, const String& driver, const String& name) {
    Table.reset();
    Db = std::make_unique<TDatabase>(nullptr);
    Db->SetDatabaseName(u"LOCAL_" + IntToStr(static_cast<int>(::getpid())));
    Db->SetDriverName(driver);
    Db->Params()->Add(u"PATH=" + Utf8ToString(folder));
    Db->Open();
    Table = std::make_unique<TTable>(nullptr);
    Table->SetDatabaseName(Db->GetDatabaseName());
    Table->SetTableName(name);
    Table->Open();
    return *Table;
  }
  void Close() {
    Table.reset();
    Db.reset();
  }
  ~TOpenLocalTable() { Close(); }
};

}  // namespace orv::test
