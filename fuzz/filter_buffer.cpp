// The engine's filter buffer as a component hands it to the engine: read
// against a table of each field kind and evaluated on a few records.
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/rtl/Exceptions.h"

namespace {

TFieldDefs& Defs() {
  static TFieldDefs* defs = [] {
    auto* d = new TFieldDefs(nullptr);
    d->Add(u"A", ftString, 20);
    d->Add(u"B", ftInteger);
    d->Add(u"C", ftFloat);
    d->Add(u"D", ftDate);
    d->Add(u"E", ftBoolean);
    return d;
  }();
  return *defs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TRecordBuffer record;
  record.Values = {TDataValue(u"x"), TDataValue(5), TDataValue(1.5), TDataValue(25720.0), TDataValue(true)};
  TRecordBuffer empty;
  empty.Values.resize(5);
  try {
    const TFilterExpression filter = TFilterExpression::FromBuffer(data, size, Defs());
    filter.Accepts(record);
    filter.Accepts(empty);
  } catch (const Exception&) {
  }
  return 0;
}
