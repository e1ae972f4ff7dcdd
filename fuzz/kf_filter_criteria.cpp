// Filter dialog criteria: each input line is one criterion (a field, a match
// type, flags and the value text, or "min|max" for a range). Their value
// syntax is taken apart, and the filter text written from them must be
// accepted by the data set's filter evaluator and evaluated on a few
// records. Values a field's type cannot take may raise the conversion error.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "keyflow/grid/kffilterdialog.h"
#include "keyflow/grid/kflocalfilter.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

struct Setup {
  TMemoryDataSet* Table;
  TDataSource* Source;
  TkfFilterDialog* Dialog;
};

Setup& Fixture() {
  static Setup setup = [] {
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
    d.Add(u"WIDE", ftWideString, 40);
    t->Open();
    SetModalAnswerer([](const TModalRequest&) { return IDOK; });
    auto* source = new TDataSource(nullptr);
    source->SetDataSet(t);
    auto* dialog = new TkfFilterDialog(nullptr);
    dialog->SetDataSource(source);
    return Setup{t, source, dialog};
  }();
  return setup;
}

const std::vector<TRecordBuffer>& Records() {
  static const std::vector<TRecordBuffer> records = [] {
    std::vector<TRecordBuffer> r(2);
    r[0].Values = {TDataValue(u"O'Brien"), TDataValue(5),       TDataValue(-2),     TDataValue(1.5),
                   TDataValue(20.25),      TDataValue(25720.0), TDataValue(0.5),    TDataValue(31199.25),
                   TDataValue(true),       TDataValue(u"kurz"), TDataValue(u"Eis 🍦")};
    r[1].Values.resize(11);
    return r;
  }();
  return records;
}

const char16_t* const kFields[] = {u"NAME", u"QTY",   u"S",      u"PRICE", u"AMOUNT", u"BORN",
                                   u"AT",   u"STAMP", u"ACTIVE", u"NOTE",  u"WIDE",   u"GONE"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Setup& s = Fixture();
  TkfFilterDialog& dialog = *s.Dialog;
  const String text = orv::fuzz::InputText(data, size);
  dialog.FieldInfo.clear();
  std::size_t pos = 0;
  int flags = 0;
  while (pos < text.size() && dialog.FieldInfo.size() < 6) {
    std::size_t end = text.find(u'\n', pos);
    if (end == String::npos) end = text.size();
    const String line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.size() < 2) continue;
    TkfFieldInfo& c = dialog.AddFieldInfo();
    c.FieldName = kFields[line[0] % (sizeof kFields / sizeof kFields[0])];
    c.MatchType = static_cast<TkfFilterMatchType>(line[1] % 7);
    c.CaseSensitive = line[1] & 8;
    c.NonMatching = line[1] & 16;
    flags |= line[0] >> 4;
    const String value = line.substr(2);
    if (c.MatchType == fdMatchRange) {
      const std::size_t bar = value.find(u'|');
      c.MinValue = value.substr(0, bar);
      if (bar != String::npos) c.MaxValue = value.substr(bar + 1);
    } else {
      c.FilterValue = value;
    }
    // The value syntax: parts are trimmed and never hold the operator's list kind twice.
    const TkfCriterionOperator op = FindCriterionOperator(c.FilterValue, dialog.FieldOperators);
    if (op.IsOr && op.IsAnd) std::abort();
    for (const String& part : kfCriterionParts(c.FilterValue, op.Operator, dialog.FieldOperators))
      if (!part.empty() && (part.front() == u' ' || part.back() == u' ')) std::abort();
  }
  TkfFilterPropertyOptions& po = dialog.FilterPropertyOptions;
  po.UseLikeOperator = flags & 1;
  po.LikeSupportsUpperKeyword = flags & 2;
  po.UseBracketsAroundFields = !(flags & 4);
  std::vector<String> lines;
  String missing;
  try {
    if (!kfBuildFilterLines(&dialog, lines, missing)) return 0;
  } catch (const EConvertError&) {
    return 0;
  }
  const String filter = kfJoinFilterLines(lines);
  try {
    const TFilterExpression expression = TFilterExpression::Parse(filter, s.Table->FieldDefs());
    for (const TRecordBuffer& record : Records()) expression.Accepts(record);
  } catch (const Exception& e) {
    // Every text written must be one the evaluator takes.
    std::fprintf(stderr, "refused: [%s]: %s\n", StringToUtf8(filter).c_str(), StringToUtf8(e.Message()).c_str());
    std::abort();
  }
  return 0;
}
