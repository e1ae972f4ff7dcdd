/*
 * Turns the criteria of a filter dialog into an SQL condition, puts it into the query's statement
 * and runs it. ApplyQueryFilter leads: LiteralsOf finds out how the back end writes values,
 * kfBuildWhereLines writes the condition, and ApplyWhereClause places it with the help of the
 * tokens from SqlTokens. The condition is complete before the statement is touched, so an unknown
 * field leaves the query as it was. OrigSQL keeps the unfiltered statement, so a new filter
 * replaces the last one. If running fails, the former statement and clause are put back and the
 * error goes on to the caller.
 */
#include "keyflow/grid/kfqueryfilter.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "keyflow/common/KFStrings.h"
#include "keyflow/grid/kffilterdialog.h"
#include "keyflow/grid/kflocalfilter.h"
#include "platform/data/DBEngine.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Dialogs.h"

// fdByQueryModify is carried out by this unit.
ORV_UNIT(kfqueryfilter, UnitLevel::KeyflowGrid, 31, [] { kfRegisterApplyQueryFilter(ApplyQueryFilter); },
         [] { kfRegisterApplyQueryFilter(nullptr); });

namespace {

// ---- The condition

bool IsNumberType(TFieldType t) {
  // Counting as a number means three things further on: no upper-case function, no LIKE, and an
  // empty value read as NULL. Booleans and auto-increment fields are treated that way too.
  switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftLargeint:
    case ftBoolean: case ftAutoInc: case ftFMTBcd: return true;
    default: return false;
  }
}
bool IsTextType(TFieldType t) { return t == ftString || t == ftFixedChar || t == ftWideString; }
// Compared with LIKE even for an exact match.
bool IsMemoType(TFieldType t) {
  return t == ftBlob || t == ftMemo || t == ftOraBlob || t == ftOraClob || t == ftWideMemo;
}

// A name that SQL reads as an identifier without quotes.
bool IsPlainName(const String& name) {
  if (name.empty()) return false;
  for (Char c : name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
          c == u'$' || c > 0x7F))
      return false;
  return true;
}

// A quote inside the name is doubled, so that it does not end the name early: a"b becomes "a""b".
String DoubleQuoted(const String& name) { return u"\"" + StringReplace(name, u"\"", u"\"\"", rfReplaceAll) + u"\""; }

struct TColumn {
  String Plain;  // the column as a value
  String Upper;  // the column inside the upper-case function
};

// Gives the column in both forms. For table Orders and field Order No, the plain form is
// Orders."Order No", as the blank forces quotes; the other wraps the column in the function that
// GetSQLUpperFunction names.
TColumn ColumnOf(TkfFilterDialog* dialog, const TkfDBFieldInfo& d) {
  const String& name = d.PhysicalFieldName;
  const String field =
      dialog->FieldsInDblQuotes || !IsPlainName(name) ? DoubleQuoted(name) : name;
  TColumn c;
  if (d.TableName.empty()) {
    c.Plain = field;
    c.Upper = field;
  } else {
    const String& t = d.TableName;
    c.Plain = (t.find(u'.') != String::npos ? DoubleQuoted(t) : t) + u"." + field;
    c.Upper = t + u"." + field;
  }
  c.Upper = GetSQLUpperFunction(dialog) + u"(" + c.Upper + u")";
  return c;
}

// A NUL character ends an SQL text where a back end reads it: no literal holds one.
const String& NoNul(const String& value) {
  // Thrown while the condition is being built, so the filter fails before the statement or the
  // data set has been changed.
  if (value.find(Char(0)) != String::npos) throw EConvertError(u"Das Zeichen #0 kann in keinem SQL-Wert stehen");
  return value;
}

void EncodeValue(TkfFilterDialog* dialog, TFieldType type, const String& name, String& value) {
  // The program's handler may change the value in place. It runs before the literal is written, so
  // what it returns is still quoted like any other value.
  if (dialog->OnEncodeValue) dialog->OnEncodeValue(type, name, value);
}

// The date, time or date-time literal of a text in the dialog's date order.
String DateLiteral(TkfFilterDialog* dialog, TFieldType type, const String& text, const String& fieldName) {
  if (type == ftDate) return EncodeSQLDate(dialog, text, fieldName);
  if (type == ftTime) return EncodeSQLTime(dialog, text, fieldName);
  return EncodeSQLDateTime(dialog, text, fieldName);
}

bool StoredDates(const TkfFilterDialog* dialog, const TkfSQLLiterals& literals) {
  // Values can follow the stored form only when the literals know one and no program handler
  // writes the dates; a handler takes precedence.
  return literals.Date && !dialog->OnEncodeDateTime;
}

// The literal of a date, time or date-time text: as the back end keeps the
// column's values where it can say, else in the dialog's date order (or as
// the program's handler writes it).
String DateValueLiteral(TkfFilterDialog* dialog, const TkfDBFieldInfo& d, const TkfSQLLiterals& literals,
                        const String& text) {
  const TFieldType type = d.FieldType;
  if (StoredDates(dialog, literals)) {
    // The text is parsed into a date value first and raises a conversion error if it is none. Time
    // columns are read as a time alone.
    const TDateTime value = type == ftTime ? StrToTime(text) : StrToDateTime(text);
    return literals.Date(value, type, d.SourceTableName, d.PhysicalFieldName);
  }
  return literals.Text(NoNul(DateLiteral(dialog, type, text, d.LogicalFieldName)));
}

// The term of a value criterion: "(" parts ")".
String ValueTerm(TkfFilterDialog* dialog, const TkfFieldInfo& c, const TkfDBFieldInfo& d, const TColumn& col,
                 const TkfSQLLiterals& literals) {
  const TFieldType type = d.FieldType;
  const TkfCriterionOperator op = FindCriterionOperator(c.FilterValue, dialog->FieldOperators);
  String value = c.FilterValue;
  String column = col.Plain;
  // To ignore case, column and value are both put in upper case; changing just one of them would
  // lose matches. Numbers and dates have no case and keep the plain column.
  if (!c.CaseSensitive && !IsNumberType(type) && !IsDateTimeFieldType(type)) {
    column = col.Upper;
    value = UnicodeUpperCase(value);
  }
  const String joiner = op.IsOr ? u" or " : u" and ";
  String term;
  for (String part : kfCriterionParts(value, op.Operator, dialog->FieldOperators)) {
    String piece;
    // An empty text part is not taken as NULL; it goes on to the text comparison below.
    if (kfEqualIgnoreCase(part, dialog->FieldOperators.GetNullChar()) ||
        (part.empty() && (IsNumberType(type) || IsDateTimeFieldType(type)))) {
      // An empty number, date or time is none.
      piece = column + u" is NULL";
    } else if (IsNumberType(type)) {
      EncodeValue(dialog, type, d.LogicalFieldName, part);
      piece = column + u"=" + kfNumberLiteral(part, type);
    } else if (IsDateTimeFieldType(type)) {
      EncodeValue(dialog, type, d.LogicalFieldName, part);
      piece = (type == ftDate ? u"" : u"   ") + column + u"=" + DateValueLiteral(dialog, d, literals, part);
    } else {
      // The wildcard is added before the handler sees the part, so the handler gets the full
      // pattern.
      if (c.MatchType == fdMatchStart) part += u"%";
      if (c.MatchType == fdMatchAny) part = u"%" + part + u"%";
      if (c.MatchType == fdMatchEnd) part = u"%" + part;
      EncodeValue(dialog, type, d.LogicalFieldName, part);
      const bool equal = c.MatchType == fdMatchExact && !IsMemoType(type);
      piece = column + (equal ? u"=" + literals.Text(NoNul(part)) : u" like " + literals.Pattern(NoNul(part)));
    }
    if (!term.empty()) term += joiner;
    term += piece;
  }
  // The parentheses hold parts joined by or together, so that an "and" or "not" put in front by
  // kfBuildWhereLines applies to all of them.
  return u"(" + term + u")";
}

// The lines of a range criterion: one or two bounds joined by " and".
std::vector<String> RangeLines(TkfFilterDialog* dialog, const TkfFieldInfo& c, const TkfDBFieldInfo& d,
                               const TColumn& col, const TkfSQLLiterals& literals) {
  const TFieldType type = d.FieldType;
  std::vector<String> lines;
  // Memo and blob columns have no range comparison. They give no lines, and the caller then passes
  // over the criterion.
  if (!IsTextType(type) && !IsDateTimeFieldType(type) && !IsNumberType(type)) return lines;
  String lower = c.MinValue, upper = c.MaxValue;
  String lowerOp = c.MinExclusive ? u" > " : u" >= ";
  String upperOp = c.MaxExclusive ? u" < " : u" <= ";
  bool hasUpper = !c.MaxValue.empty();
  const bool storedDates = StoredDates(dialog, literals);
  if (IsTextType(type)) {
    if (hasUpper && !c.MaxExclusive) {
      // Every text that starts with the upper bound is inside the range.
      upper = kfNextPrefix(c.MaxValue);
      upperOp = u" < ";
      hasUpper = !upper.empty();
    }
  } else if (IsDateTimeFieldType(type)) {
    if (hasUpper && type != ftDate && type != ftTime && !c.MaxExclusive && !kfHasTimePart(c.MaxValue)) {
      // A day without time takes in the whole day.
      upper = DateTimeToStr(StrToDateTime(c.MaxValue) + 1);
      upperOp = u" < ";
    }
    // Dates in the dialog's order are written here, and the literal step below merely quotes them.
    // Dates in the stored form stay as text until that step parses them, so they must not be
    // converted here.
    if (!storedDates) {
      if (!c.MinValue.empty()) lower = DateLiteral(dialog, type, lower, d.LogicalFieldName);
      if (hasUpper) upper = DateLiteral(dialog, type, upper, d.LogicalFieldName);
    }
  }
  if (!c.MinValue.empty()) EncodeValue(dialog, type, d.PhysicalFieldName, lower);
  if (hasUpper) EncodeValue(dialog, type, d.PhysicalFieldName, upper);
  // Picks how a bound is written: numbers without text quotes, stored dates through the back end,
  // the rest as quoted text.
  auto literal = [&](const String& v) {
    if (IsNumberType(type)) return kfNumberLiteral(v, type);
    if (IsDateTimeFieldType(type) && storedDates) return DateValueLiteral(dialog, d, literals, v);
    return literals.Text(NoNul(v));
  };
  // A range from 10 to 20 gives three lines: the lower comparison, " and", and the upper
  // comparison. With one bound there is one line and no joiner.
  if (!c.MinValue.empty()) lines.push_back(u"   " + col.Plain + lowerOp + literal(lower));
  if (hasUpper) {
    if (!lines.empty()) lines.push_back(u" and");
    lines.push_back(u"   " + col.Plain + upperOp + literal(upper));
  }
  return lines;
}

// ---- Where the condition goes

struct TSqlToken {
  // Upper case lets keywords be compared directly. Start and End are positions in the untouched
  // text, End being one past the last character, so insertions can use them as they are.
  String Text;  // upper case
  std::size_t Start = 0, End = 0;
  int Depth = 0;  // parentheses around the token; a parenthesis counts outside itself
};

// The dot belongs to a word, so Orders.Group is a single token and is not taken for the keyword
// GROUP.
bool IsWordChar(Char c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'$' ||
         c == u'.' || c == u'_' || c > 0x7F;
}

// The tokens of an SQL text: words, quoted names and texts (a doubled quote
// stays inside), and single characters; comments and white space are
// skipped. An unclosed quote or comment runs to the end.
std::vector<TSqlToken> SqlTokens(const String& text) {
  std::vector<TSqlToken> tokens;
  const std::size_t n = text.size();
  std::size_t i = 0;
  int depth = 0;
  while (i < n) {
    const Char c = text[i];
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      ++i;
      continue;
    }
    if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
      const std::size_t end = text.find(u'\n', i);
      // The position stays on the line break, which the next round skips as white space.
      i = end == String::npos ? n : end;
      continue;
    }
    if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
      const std::size_t end = text.find(u"*/", i + 2);
      i = end == String::npos ? n : end + 2;
      continue;
    }
    TSqlToken t;
    t.Start = i;
    if (c == u'\'' || c == u'"' || c == u'`') {
      std::size_t j = i + 1;
      for (;;) {
        j = text.find(c, j);
        if (j == String::npos) {
          j = n;
          break;
        }
        // Two quotes in a row stand for one inside the text, so the search goes on after them:
        // 'O''Brien' is a single token.
        if (j + 1 < n && text[j + 1] == c) {
          j += 2;
          continue;
        }
        ++j;
        break;
      }
      i = j;
    } else if (IsWordChar(c)) {
      while (i < n && IsWordChar(text[i])) ++i;
    } else {
      ++i;
    }
    t.End = i;
    t.Text = UpperCase(text.substr(t.Start, t.End - t.Start));
    // The depth falls before a closing parenthesis is recorded and rises after an opening one, so
    // both carry the depth outside them. In a ( b ) c the depths are 0, 0, 1, 0, 0.
    if (c == u')') --depth;
    t.Depth = depth;
    if (c == u'(') ++depth;
    tokens.push_back(std::move(t));
  }
  return tokens;
}

String JoinLines(const TStrings* lines) {
  String text;
  for (int i = 0; i < lines->GetCount(); ++i) {
    if (i) text += u'\n';
    text += lines->Get(i);
  }
  return text;
}

// The reverse of JoinLines. An empty text still gives one empty line, and a line break at the end
// gives an empty last line.
void SetLines(TStrings* lines, const String& text) {
  lines->Clear();
  std::size_t pos = 0;
  for (;;) {
    const std::size_t end = text.find(u'\n', pos);
    lines->Add(text.substr(pos, end == String::npos ? String::npos : end - pos));
    if (end == String::npos) break;
    pos = end + 1;
  }
}

bool IsOneOf(const String& token, std::initializer_list<const char16_t*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char16_t* w) { return token == w; });
}

// The words that can follow the FROM part, and so mark where a new WHERE goes or where an existing
// condition ends. The semicolon keeps the condition inside the statement.
bool IsClauseKeyword(const String& t) {
  return IsOneOf(t, {u"WHERE", u"GROUP", u"HAVING", u"UNION", u"INTERSECT", u"EXCEPT", u"PLAN", u"ORDER", u"FOR",
                     u"LIMIT", u";"});
}
bool IsSetOperator(const String& t) { return IsOneOf(t, {u"UNION", u"INTERSECT", u"EXCEPT", u";"}); }

struct TInsertion {
  std::size_t Pos;
  String Text;
};

String ApplyInsertions(String text, std::vector<TInsertion> insertions) {
  // Works from the back of the text to the front, because an insertion shifts what comes after it.
  // With positions 10 and 20, the text at 20 goes in first and 10 is still right.
  std::stable_sort(insertions.begin(), insertions.end(),
                   [](const TInsertion& a, const TInsertion& b) { return a.Pos > b.Pos; });
  for (const TInsertion& in : insertions) text.insert(in.Pos, in.Text);
  return text;
}

// ---- Applying

// The literals of the query's back end; `opened` gets a database opened for it.
TkfSQLLiterals LiteralsOf(TDataSet* ds, TDatabase*& opened) {
  opened = nullptr;
  auto* db = dynamic_cast<TDBDataSet*>(ds);
  TEngineConnection* connection = nullptr;
  if (db) {
    // An open database is used as it is. Otherwise the session opens the one the data set names,
    // and `opened` hands it to the caller, who has to close it.
    if (db->Database() && db->Database()->Connection()) {
      connection = db->Database()->Connection();
    } else if (TSession* session = db->DBSession()) {
      opened = session->OpenDatabase(db->GetDatabaseName());
      connection = opened->Connection();
    }
  }
  // A data set of another kind, or one without a session, gets standard SQL quoting and no stored
  // form for dates.
  if (!connection) return TkfSQLLiterals::Standard();
  // The functions keep a bare pointer to the connection, so the literals must not be used once the
  // database is closed. In ApplyQueryFilter the closing object is declared first and therefore
  // goes last.
  TkfSQLLiterals literals{[connection](const String& text) { return connection->QuoteText(text); },
                          [connection](const String& pattern) { return connection->QuoteLikePattern(pattern); }};
  literals.Date = [connection](TDateTime value, TFieldType type, const String& table, const String& column) {
    // A column's values keep one form: a value it holds shows which.
    TDataValue sample;
    // The sample lets a date be written as the column already holds it, for instance as text or as
    // a number. Without names, or when reading fails, the sample stays empty.
    if (!table.empty() && !column.empty()) {
      try {
        sample = connection->StoredFormSample(table, column);
      } catch (const Exception&) {
        // No sample: the back end's own form.
      }
    }
    const TDataValue stored = connection->ToStoredLike(TDataValue(value), type, sample);
    if (stored.IsString()) return connection->QuoteText(NoNul(stored.Str()));
    // Seventeen significant digits are enough for a double to read back as the same value, so an
    // exact comparison can still match. The number stands without quotes.
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", stored.ToFloat());
    return Utf8ToString(number);
  };
  return literals;
}

// Closes a database opened only to learn how the query writes literals.
struct TOpenedDatabase {
  TDataSet* DataSet;
  TDatabase* Database = nullptr;
  // Runs on each way out of ApplyQueryFilter. A null Database means that none was opened here, and
  // a connection that was already in use stays open.
  ~TOpenedDatabase() {
    if (!Database) return;
    if (auto* db = dynamic_cast<TDBDataSet*>(DataSet); db && db->DBSession()) db->DBSession()->CloseDatabase(Database);
  }
};

// The flag is true just while the data set opens or closes, and an exception resets it too. It
// goes back to false, not to its former value, so these calls must not be nested.
void SetActive(TkfFilterDialog* dialog, TDataSet* ds, bool active) {
  dialog->SkipClearFieldInfo = true;
  try {
    ds->SetActive(active);
  } catch (...) {
    dialog->SkipClearFieldInfo = false;
    throw;
  }
  dialog->SkipClearFieldInfo = false;
}

}  // namespace

TkfSQLLiterals TkfSQLLiterals::Standard() {
  // Doubles the quotes inside a value, so O'Brien becomes 'O''Brien'. Date stays unset, which
  // makes StoredDates false and sends dates through the dialog's own order.
  auto text = [](const String& t) { return u"'" + StringReplace(t, u"'", u"''", rfReplaceAll) + u"'"; };
  return {text, text};
}

// Writes the criteria as lines joined by and. An unknown field returns false with its name in
// `missing` and no lines, so a caller cannot run half a condition. True with no lines means that
// there is nothing to filter.
bool kfBuildWhereLines(TkfFilterDialog* dialog, const TkfSQLLiterals& literals, std::vector<String>& lines,
                       String& missing) {
  lines.clear();
  for (TkfFieldInfo& c : dialog->FieldInfo) {
    const bool value = c.MatchType == fdMatchStart || c.MatchType == fdMatchAny || c.MatchType == fdMatchExact ||
                       c.MatchType == fdMatchEnd;
    if (!value && c.MatchType != fdMatchRange) continue;
    // The criterion is a reference into the dialog's list, so a name filled in here stays there
    // after the call.
    if (c.FieldName.empty()) c.FieldName = c.DisplayLabel;
    const TkfDBFieldInfo* d = dialog->GetDBInfoForField(c.FieldName);
    if (!d) {
      missing = c.FieldName;
      lines.clear();
      return false;
    }
    const TColumn col = ColumnOf(dialog, *d);
    std::vector<String> term;
    bool negate = false;
    if (value) {
      term.push_back(ValueTerm(dialog, c, *d, col, literals));
      negate = c.NonMatching;
    } else {
      term = RangeLines(dialog, c, *d, col, literals);
    }
    // A range without bounds adds neither a term nor a joiner.
    if (term.empty()) continue;
    // The joiner depends on whether a term came before and on the negation of this one. A negated
    // first term gives "  not" and its parentheses; a range after it adds " and" and its bounds.
    // Ranges are not negated.
    if (!lines.empty())
      lines.push_back(negate ? u"  and not" : u" and");
    else if (negate)
      lines.push_back(u"  not");
    lines.insert(lines.end(), term.begin(), term.end());
  }
  return true;
}

// Adds the condition to the first top-level clause of the statement and leaves keywords in
// subqueries alone, as these stand deeper. In a UNION just the first SELECT gets it;
// kfInsertWhereAsText serves each one.
void kfInsertWhereByLines(TStrings* sql, const TStrings* where) {
  if (sql->GetCount() == 0 || where->GetCount() == 0) return;
  String text = JoinLines(sql);
  const String condition = JoinLines(where);
  const std::vector<TSqlToken> tokens = SqlTokens(text);
  std::size_t k = 0;
  while (k < tokens.size() && !(tokens[k].Depth == 0 && IsClauseKeyword(tokens[k].Text))) ++k;
  // With no clause keyword at all the statement ends after its FROM part, and the condition goes
  // at the end.
  if (k == tokens.size()) {
    SetLines(sql, text + u"\nWhere\n" + condition);
    return;
  }
  if (tokens[k].Text != u"WHERE") {
    // The condition goes on lines of its own before the keyword's line,
    // which keeps what stood before the keyword on a line of its own.
    const std::size_t s = tokens[k].Start;
    const std::size_t newline = s == 0 ? String::npos : text.rfind(u'\n', s - 1);
    const std::size_t lineStart = newline == String::npos ? 0 : newline + 1;
    // For "select * from T order by Name" on one line, head is "select * from T". The result is
    // that line, Where, the condition, and "order by Name" on a line of its own.
    String head = text.substr(lineStart, s - lineStart);
    kfTrimBlanks(head);
    const String block = u"Where\n" + condition + u"\n";
    text.replace(lineStart, s - lineStart, head.empty() ? block : head + u"\n" + block);
    SetLines(sql, text);
    return;
  }
  // An existing condition runs to the next clause keyword; it is wrapped so
  // that an OR in it binds before the new condition.
  std::size_t e = k + 1;
  while (e < tokens.size() && !(tokens[e].Depth == 0 && IsClauseKeyword(tokens[e].Text))) ++e;
  std::vector<TInsertion> insertions;
  std::size_t at = tokens[k].End;
  String before;
  // For "where a=1 or b=2" the result is "where (a=1 or b=2)", then "And (", the condition and
  // ")". Without the first pair the new condition would bind to b=2 alone.
  if (e > k + 1) {
    insertions.push_back({tokens[k + 1].Start, u"("});
    at = tokens[e - 1].End;
    before = u")";
  }
  std::size_t lineEnd = text.find(u'\n', at);
  if (lineEnd == String::npos) lineEnd = text.size();
  String rest = text.substr(at, lineEnd - at);
  kfTrimBlanks(rest);
  String block = before + u"\nAnd (\n" + condition + u"\n)";
  // Blanks up to the line's end are dropped. Anything else there, such as an ORDER BY or a
  // comment, moves to a line after the block. The erased part lies behind the first insertion, so
  // that position still holds.
  if (rest.empty())
    text.erase(at, lineEnd - at);
  else
    block += u"\n";
  insertions.push_back({at, block});
  SetLines(sql, ApplyInsertions(text, insertions));
}

// Adds the condition to each SELECT of a set operation, since a UNION filtered on one side would
// still return the other side's rows. Positions are collected for the whole text first and applied
// together at the end.
void kfInsertWhereAsText(TStrings* sql, const TStrings* where) {
  if (sql->GetCount() == 0 || where->GetCount() == 0) return;
  const String text = JoinLines(sql);
  const String condition = JoinLines(where);
  const std::vector<TSqlToken> tokens = SqlTokens(text);
  std::vector<TInsertion> insertions;
  std::size_t b = 0;
  while (b < tokens.size()) {
    // A block: one SELECT of a set operation, up to the operator.
    std::size_t end = b;
    while (end < tokens.size() && !(tokens[end].Depth == 0 && IsSetOperator(tokens[end].Text))) ++end;
    // Its SELECT: the outermost one (a WITH clause's queries stand deeper).
    std::size_t s = end;
    // For "with x as (select 1) select * from x" the inner SELECT has depth 1 and the last one
    // depth 0, so the last is taken. At equal depth the first one wins.
    for (std::size_t i = b; i < end; ++i)
      if (tokens[i].Text == u"SELECT" && (s == end || tokens[i].Depth < tokens[s].Depth)) s = i;
    if (s < end) {
      const int depth = tokens[s].Depth;
      // Both start at the block's end, which stands for "not found": w for the WHERE, stop for the
      // token that ends the condition.
      std::size_t w = end, stop = end;
      for (std::size_t i = s + 1; i < end; ++i) {
        if (tokens[i].Depth < depth) {  // the parenthesis that closes this SELECT
          stop = i;
          break;
        }
        // Deeper tokens belong to subqueries, whose WHERE and ORDER BY must not be taken for those
        // of this SELECT.
        if (tokens[i].Depth != depth) continue;
        if (tokens[i].Text == u"WHERE" && w == end) w = i;
        if (IsOneOf(tokens[i].Text, {u"GROUP", u"HAVING", u"WINDOW", u"ORDER", u"LIMIT", u"FOR"})) {
          stop = i;
          break;
        }
      }
      if (w < end && stop > w + 1) {
        // "where a=1 or b=2 order by c" becomes "where (a=1 or b=2) AND (condition) order by c".
        insertions.push_back({tokens[w + 1].Start, u"("});
        insertions.push_back({tokens[stop - 1].End, u") AND (" + condition + u")"});
      } else if (w == end) {
        // Without a WHERE the new one goes in front of the token that ends this SELECT: a later
        // clause, a closing parenthesis or the set operator. If nothing follows, it goes after the
        // last token.
        const std::size_t at = stop < tokens.size() ? tokens[stop].Start : tokens[stop - 1].End;
        const bool blank = at > 0 && (text[at - 1] == u' ' || text[at - 1] == u'\n' || text[at - 1] == u'\t');
        // A blank is added only if none stands there already, and a line break keeps the condition
        // apart from the word that follows.
        insertions.push_back({at, (blank ? u"" : u" ") + String(u"WHERE ") + condition +
                                      (stop < tokens.size() ? u"\n" : u"")});
      }
    }
    // Steps over the operator. An ALL after UNION then opens the next block and does no harm, as
    // the search there looks for SELECT.
    b = end + 1;
  }
  SetLines(sql, ApplyInsertions(text, insertions));
}

void TkfFilterDialog::ApplyWhereClause(TStrings* whereClause) {
  TStringList sql;
  // An empty clause leaves the statement as it is, which is how a filter without criteria shows
  // all records again.
  if (!whereClause || whereClause->GetCount() == 0 || !ReadSQLText(&sql) || sql.GetCount() == 0) return;
  // Writing the SQL remakes the parameters: their values are put back.
  TDataSet* ds = GetFilterDataSet(nullptr);
  auto* query = dynamic_cast<TQuery*>(ds);
  TParams params;
  if (query) params.Assign(query->Params());
  // The switch matters for set operations: one way filters each SELECT, the other just the first.
  if (Patch[3].AsBoolean())
    kfInsertWhereAsText(&sql, whereClause);
  else
    kfInsertWhereByLines(&sql, whereClause);
  SetSQLText(&sql);
  if (query) query->Params().AssignValues(params);
}

bool ApplyQueryFilter(TkfFilterDialog* dialog, bool executeQuery, TStrings* returnWhereClause) {
  TDataSet* ds = dialog->GetFilterDataSet(nullptr);
  if (!ds) return false;
  // The condition first: nothing is touched when it cannot be written.
  TOpenedDatabase opened{ds};
  const TkfSQLLiterals literals = LiteralsOf(ds, opened.Database);
  std::vector<String> lines;
  String missing;
  if (!kfBuildWhereLines(dialog, literals, lines, missing)) {
    MessageDlg(u"TkfFilterDialog: Field not found (" + missing + u")", mtWarning, TMsgDlgButtons{mbOK});
    return false;
  }
  TStringList where;
  for (const String& l : lines) where.Add(l);
  if (returnWhereClause) returnWhereClause->Assign(&where);
  TStringList previousWhere;
  previousWhere.Assign(dialog->SQLWhereClause());
  dialog->SQLWhereClause()->Assign(&where);
  // Without execution only the dialog's clause has changed; the statement and the data set are as
  // before.
  if (!executeQuery) return true;

  // Everything the failure branch needs is saved before the first change: the statement with its
  // earlier filter, whether the data set was open, and the unfiltered statement.
  TStringList previous;
  const bool hasSQL = dialog->ReadSQLText(&previous);
  const bool wasActive = ds->GetActive();
  TStringList origBefore;
  origBefore.Assign(dialog->OrigSQL());
  if (!dialog->Patch[4].AsBoolean()) SetActive(dialog, ds, false);
  if (hasSQL) {
    // The first filter saves the current statement as the unfiltered one. Later filters start from
    // that copy, so a filter on Name followed by one on Price leaves Price alone in force.
    if (dialog->OrigSQL()->GetCount() > 0)
      dialog->SetSQLText(dialog->OrigSQL());
    else
      dialog->OrigSQL()->Assign(&previous);
  }
  try {
    dialog->ApplyWhereClause(&where);
    // The handler sees the finished statement just before it runs and can still change the query.
    if (dialog->OnExecuteSQL) dialog->OnExecuteSQL(dialog->Form, ds);
    SetActive(dialog, ds, true);
  } catch (const Exception&) {
    // Read before anything is put back, so the message shows the statement that failed.
    TStringList failed;
    if (!dialog->ReadSQLText(&failed)) failed.Assign(&previous);
    // One line of the message for each line of the statement.
    String message = u"Unable to Execute SQL:";
    for (int i = 0; i < failed.GetCount(); ++i) message += u"\n" + failed.Get(i);
    MessageDlg(message, mtWarning, TMsgDlgButtons{mbOK});
    // Back to the statement that ran before.
    try {
      SetActive(dialog, ds, false);
      if (hasSQL) dialog->SetSQLText(&previous);
      dialog->OrigSQL()->Assign(&origBefore);
      dialog->SQLWhereClause()->Assign(&previousWhere);
      // Opened again only if it was open before the filter.
      if (wasActive) SetActive(dialog, ds, true);
    } catch (const Exception&) {
      // The first error is the one to report.
    }
    // The inner handler has finished by now, so this passes on the first error even if putting
    // things back failed as well.
    throw;
  }
  return true;
}
