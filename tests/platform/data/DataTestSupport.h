// Datasets for the data-access tests: an in-memory table with a few columns,
// filled row by row.
#pragma once
#include <memory>
#include <vector>

#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/SysUtilsConvert.h"

namespace orv::test {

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

}  // namespace orv::test
