// Filter texts as a dataset reads them (Filter with Filtered): parsed against
// a table of each field kind and evaluated on a few records; and the text as
// a query's SQL, whose parameters are found outside quotes.
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Exceptions.h"

namespace {

TFieldDefs& Defs() {
  static TFieldDefs* defs = [] {
    auto* d = new TFieldDefs(nullptr);
    d->Add(u"NAME", ftString, 20);
    d->Add(u"QTY", ftInteger);
    d->Add(u"PRICE", ftFloat);
    d->Add(u"BORN", ftDate);
    d->Add(u"ACTIVE", ftBoolean);
    d->Add(u"NOTE", ftMemo);
    return d;
  }();
  return *defs;
}

const std::vector<TRecordBuffer>& Records() {
  static const std::vector<TRecordBuffer> records = [] {
    std::vector<TRecordBuffer> r(3);
    r[0].Values = {TDataValue(u"Meier"), TDataValue(5), TDataValue(1.5), TDataValue(25720.0), TDataValue(true),
                   TDataValue(u"kurz")};
    r[1].Values = {TDataValue(u""), TDataValue(0), TDataValue(-0.0), TDataValue(), TDataValue(false), TDataValue()};
    r[2].Values.resize(6);
    return r;
  }();
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const String text = orv::fuzz::InputText(data, size);
  try {
    const TFilterExpression filter = TFilterExpression::Parse(text, Defs());
    for (const TRecordBuffer& record : Records()) filter.Accepts(record);
  } catch (const Exception&) {
  }
  std::vector<String> order;
  TParams::ParseSQL(text, order);
  return 0;
}
