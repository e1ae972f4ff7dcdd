// A Keyflow table's text filter: parsed against a table of each field kind
// into the engine's filter buffer, which the engine must then read (a field
// it does not know may be refused, a malformed buffer not) and evaluate on a
// few records.
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "keyflow/common/kffilter.h"
#include "platform/data/DBEngine.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

TMemoryDataSet& Table() {
  static TMemoryDataSet* table = [] {
    auto* t = new TMemoryDataSet(nullptr);
    TFieldDefs& d = t->FieldDefs();
    d.Add(u"NAME", ftString, 20);
    d.Add(u"QTY", ftInteger);
    d.Add(u"S", ftSmallint);
    d.Add(u"PRICE", ftFloat);
    d.Add(u"AMOUNT", ftBCD, 2);
    d.Add(u"BORN", ftDate);
    d.Add(u"AT", ftTime);
    d.Add(u"STAMP", ftDateTime);
    d.Add(u"ACTIVE", ftBoolean);
    d.Add(u"NOTE", ftMemo);
    t->Open();
    // The parser warns of a name that is no field; nobody is there to answer.
    SetModalAnswerer([](const TModalRequest&) { return IDOK; });
    return t;
  }();
  return *table;
}

const std::vector<TRecordBuffer>& Records() {
  static const std::vector<TRecordBuffer> records = [] {
    std::vector<TRecordBuffer> r(2);
    r[0].Values = {TDataValue(u"Meier"), TDataValue(5),        TDataValue(-2),      TDataValue(1.5),
                   TDataValue(20.25),    TDataValue(25720.0),  TDataValue(0.5),     TDataValue(31199.25),
                   TDataValue(true),     TDataValue(u"kurz")};
    r[1].Values.resize(10);
    return r;
  }();
  return records;
}

unsigned Word(const TkfFilterBuffer& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const String text = orv::fuzz::InputText(data, size);
  TkfFilterBuffer buffer;
  try {
    buffer = ParseFilterText(text, &Table());
  } catch (const EConvertError&) {
    return 0;
  }
  if (buffer.empty()) return 0;
  const unsigned nodes = Word(buffer, 4);
  if (buffer.size() < 10 || Word(buffer, 0) != 1 || Word(buffer, 2) != buffer.size() || nodes == 0 ||
      Word(buffer, 6) != 10 || Word(buffer, 8) != 10 + 14 * nodes || Word(buffer, 8) > buffer.size())
    std::abort();
  try {
    const TFilterExpression filter = TFilterExpression::FromBuffer(buffer.data(), buffer.size(), Table().FieldDefs());
    for (const TRecordBuffer& record : Records()) filter.Accepts(record);
  } catch (const EDBEngineError& e) {
    // The buffer the parser wrote must be readable.
    if (e.ErrorCode() == EngineErrorFilterSyntax) std::abort();
  } catch (const Exception&) {
  }
  return 0;
}
