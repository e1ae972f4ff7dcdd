// Filter dialog criteria: each input line is one criterion (a field, a match
// type, flags and the value text, or "min|max" for a range). Their value
// syntax is taken apart, and the filter text written from them must be
// accepted by the data set's filter evaluator and evaluated on a few
// records. The WHERE condition written from them for a query must read back
// as one condition, in standard SQL and with a server's backslash escapes:
// no text of a value outside its literal, SQLite preparing it, alone and put
// into a few statements by lines and as one text. Values a field's type
// cannot take may raise the conversion error.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "keyflow/grid/kffilterdialog.h"
#include "keyflow/grid/kflocalfilter.h"
#include "keyflow/grid/kfqueryfilter.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"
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
    // The searchable fields, as columns of the table T.
    dialog->BuildFieldList();
    for (TkfDBFieldInfo& d : dialog->AllFields()) d.TableName = u"T";
    return Setup{t, source, dialog};
  }();
  return setup;
}

sqlite3* Sql() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    if (sqlite3_open(":memory:", &d) != SQLITE_OK ||
        sqlite3_exec(d,
                     "CREATE TABLE T (NAME TEXT, QTY INTEGER, S INTEGER, PRICE REAL, AMOUNT NUMERIC, BORN DATE,"
                     " AT TIME, STAMP DATETIME, ACTIVE BOOLEAN, NOTE TEXT, WIDE TEXT)",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      std::abort();
    return d;
  }();
  return db;
}

[[noreturn]] void Refuse(const char* what, const String& sql) {
  std::fprintf(stderr, "%s: [%s]\n", what, StringToUtf8(sql).c_str());
  std::abort();
}

// SQLite prepares the text as one statement.
void MustPrepare(const String& sql) {
  const std::string text = StringToUtf8(sql);
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(Sql(), text.c_str(), static_cast<int>(text.size()), &statement, &tail) != SQLITE_OK ||
      !statement) {
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(Sql()));
    Refuse("not prepared", sql);
  }
  sqlite3_finalize(statement);
  for (; tail && *tail; ++tail)
    if (*tail != ' ' && *tail != '\n' && *tail != '\t' && *tail != '\r') Refuse("more than one statement", sql);
}

// Outside its literals the condition holds no statement end, no comment and
// no parenthesis that closes more than it opened; every literal is closed.
// `backslashes`: a backslash in a literal escapes the next character.
void MustBeOneCondition(const String& condition, bool backslashes) {
  int depth = 0;
  for (std::size_t i = 0; i < condition.size(); ++i) {
    const Char c = condition[i];
    if (c == u'\'' || c == u'"') {
      std::size_t j = i + 1;
      for (;; ++j) {
        if (j >= condition.size()) Refuse("unclosed literal", condition);
        if (backslashes && c == u'\'' && condition[j] == u'\\') {
          ++j;
          continue;
        }
        if (condition[j] != c) continue;
        if (j + 1 < condition.size() && condition[j + 1] == c) {
          ++j;
          continue;
        }
        break;
      }
      i = j;
      continue;
    }
    const Char next = i + 1 < condition.size() ? condition[i + 1] : Char(0);
    if (c == u';' || (c == u'-' && next == u'-') || (c == u'/' && next == u'*') || (backslashes && c == u'#'))
      Refuse("statement text outside a literal", condition);
    if (c == u'(') ++depth;
    if (c == u')' && --depth < 0) Refuse("unbalanced", condition);
  }
  if (depth != 0) Refuse("unbalanced", condition);
}

String BackslashText(const String& text) {
  return u"'" + StringReplace(StringReplace(text, u"\\", u"\\\\", rfReplaceAll), u"'", u"''", rfReplaceAll) + u"'";
}

// The condition of the criteria, checked as above.
void CheckWhere(TkfFilterDialog& dialog) {
  std::vector<String> lines;
  String missing;
  try {
    if (!kfBuildWhereLines(&dialog, TkfSQLLiterals::Standard(), lines, missing)) return;
  } catch (const EConvertError&) {
    return;
  }
  if (lines.empty()) return;
  TStringList where;
  String condition;
  for (const String& l : lines) {
    where.Add(l);
    condition += l + u"\n";
  }
  MustBeOneCondition(condition, false);
  MustPrepare(u"SELECT 1 FROM T WHERE " + condition);
  MustPrepare(u"SELECT 1 FROM T WHERE NOT (" + condition + u")");
  static const char16_t* const statements[] = {
      u"select * from T",
      u"select NAME from T where QTY = 1 or S = 2 order by NAME",
      u"select NAME, count(*)\nfrom T\ngroup by NAME having count(*) > 1",
      u"select NAME from T union select WIDE from T where 'x where y' = NOTE",
      u"select NAME, (select max(QTY) from T u where u.S = 1 order by 1) m from T -- order\norder by 1",
  };
  for (const char16_t* statement : statements) {
    for (bool asText : {false, true}) {
      TStringList sql;
      sql.SetText(statement);
      if (asText)
        kfInsertWhereAsText(&sql, &where);
      else
        kfInsertWhereByLines(&sql, &where);
      String text;
      for (int i = 0; i < sql.GetCount(); ++i) text += sql.Get(i) + u"\n";
      MustPrepare(text);
    }
  }
  // A server that reads backslash escapes gets the same condition.
  const TkfSQLLiterals server{BackslashText, [](const String& p) {
                                return BackslashText(StringReplace(p, u"\\", u"\\\\", rfReplaceAll));
                              }};
  try {
    if (!kfBuildWhereLines(&dialog, server, lines, missing)) std::abort();
  } catch (const EConvertError&) {
    std::abort();
  }
  condition.clear();
  for (const String& l : lines) condition += l + u"\n";
  MustBeOneCondition(condition, true);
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
  dialog.FieldsInDblQuotes = flags & 8;
  // Any date order for the query; the filter text below keeps the one the
  // data set's evaluator reads.
  dialog.QueryFormatDateMode = static_cast<TkfQueryFormatDateMode>((flags >> 1) % 3);
  CheckWhere(dialog);
  dialog.QueryFormatDateMode = qfdMonthDayYear;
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
