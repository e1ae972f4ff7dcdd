// What the export tests share: a grid over a table of awkward values
// (quotes, delimiters, line breaks, markup characters, umlauts and
// non-Latin text, NULLs, date-times and currency amounts), its export
// settings, and the bytes an export writes.
#pragma once
#include <fstream>
#include <iterator>
#include <string>

#include "keyflow/grid/kfexport.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/RtlString.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"

class KfExportTest : public KfGridTest {
 protected:
  void SetUp() override {
    KfGridTest::SetUp();
    FData->FieldDefs().Add(u"NAME", ftString, 400);
    FData->FieldDefs().Add(u"QTY", ftInteger);
    FData->FieldDefs().Add(u"PRICE", ftFloat);
    FData->FieldDefs().Add(u"AMOUNT", ftCurrency);
    FData->FieldDefs().Add(u"STAMP", ftDateTime);
    FData->FieldDefs().Add(u"DAY", ftDate);
    FData->Open();
  }
  void TearDown() override {
    FOptions.reset();
    KfGridTest::TearDown();
  }

  struct TRowValues {
    const char* Name;  // nullptr: NULL
    bool HasQty;
    int Qty;
    bool HasPrice;
    double Price;
    bool HasAmount;
    double Amount;
    double Stamp;  // 0: NULL
    double Day;    // 0: NULL
  };

  void AddRow(const TRowValues& v) {
    FData->Append();
    if (v.Name) FData->FieldByName(u"NAME")->SetAsString(S(v.Name));
    if (v.HasQty) FData->FieldByName(u"QTY")->SetAsInteger(v.Qty);
    if (v.HasPrice) FData->FieldByName(u"PRICE")->SetAsFloat(v.Price);
    if (v.HasAmount) FData->FieldByName(u"AMOUNT")->SetAsFloat(v.Amount);
    if (v.Stamp != 0) FData->FieldByName(u"STAMP")->SetAsDateTime(v.Stamp);
    if (v.Day != 0) FData->FieldByName(u"DAY")->SetAsDateTime(v.Day);
    FData->Post();
  }

  static double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
  }

  // The awkward table.
  void FillAwkward() {
    AddRow({"He said \"hi\", ok; fine", true, 1234, true, 1234.5, true, 99.95, At(2014, 1, 15, 10, 30, 15, 250),
            At(2014, 1, 15)});
    AddRow({"line1\r\nline2", true, -7, true, 0.125, true, -1234.56, 0, 0});
    AddRow({"<b>&amp; \"x\" </b>", false, 0, false, 0, false, 0, At(1999, 12, 31, 23, 59, 59), At(2000, 2, 29)});
    AddRow({"Grüße ÄÖÜß € Ωμέγα мир 漢字", true, 0, true, 0.001, true, 0, At(2020, 6, 1, 9, 5, 3), 0});
    AddRow({nullptr, true, 42, true, -2.5, true, 1000000, 0, At(1970, 1, 1)});
    AddRow({"TRUE", true, 1, true, 1e10, true, 0.01, 0, 0});
    AddRow({"12abc", true, 2, true, 3, true, 3, 0, 0});
    FData->First();
  }

  // A grid over the table and export settings owned by it.
  TProbeDBGrid* NewExportGrid() {
    TProbeDBGrid* grid = NewGrid();
    grid->SetDataSource(FSource.get());
    Pump();
    FOptions = std::make_unique<TkfExportOptions>(grid);
    return grid;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::unique_ptr<TkfExportOptions> FOptions;
};
