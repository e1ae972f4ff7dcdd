// dBase index expressions as an SQLite file's index statement carries them:
// read from the statement's comment and into the fields of a table of each
// field kind.
#include "fuzz/FuzzSupport.h"
#include "platform/data/DBIndexExpression.h"
#include "platform/rtl/Exceptions.h"

namespace {

const TFieldDefs& Defs() {
  static TFieldDefs* defs = [] {
    auto* d = new TFieldDefs(nullptr);
    d->Add(u"NAME", ftString, 20);
    d->Add(u"CITY", ftWideString, 20);
    d->Add(u"QTY", ftInteger);
    d->Add(u"PRICE", ftFloat);
    d->Add(u"BORN", ftDate);
    d->Add(u"ACTIVE", ftBoolean);
    d->Add(u"NOTE", ftMemo);
    return d;
  }();
  return *defs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const String text = orv::fuzz::InputText(data, size);
  for (const String& expression : {text, IndexExpressionOfStatement(text)}) {
    try {
      ParseIndexExpression(expression, Defs());
    } catch (const Exception&) {
    }
  }
  return 0;
}
