// QBE queries as SQL. A query's text holds table blocks: a header row of
// the table's name and field names between "|", then example rows. A cell
// marks its field for the answer (Check: sorted, without duplicates;
// CheckPlus: every row; CheckDescending: sorted down), sets conditions on
// it ("<5", "not Berlin", "A..", "blank", several joined by "," all hold,
// by "or" one of them), or holds an example element ("_name") that joins
// the fields it stands in, or names that field's value in a condition or
// calculation, wherever in the query the element stands alone. The rows of
// one table are alternatives; the tables' blocks all hold.
//
// "calc <expression> [as Name]" adds a computed answer column; "calc sum"
// (average, count, min, max; "all" or "unique") a summary over the groups
// of the checked fields. A table whose rows start with Insert or Delete, or
// whose cells hold "changeto <value>", makes the query an INSERT ... SELECT,
// a DELETE or an UPDATE of that table; the other tables' rows then select
// the values to insert or the records to delete or change.
//
// Rows that start with Set select a set instead of answer records: their
// conditions and the elements they share, as a subquery. A field's
// "only _p", "no _p", "every _p" or "exactly _p" then compares the values of
// that field in each group of the answer (the records alike in the checked
// fields) with the set's values of _p, and "> average _p" (sum, count, min,
// max) a record's value with a summary of them. "sum > 100" (any summary, any
// comparison) keeps the groups whose summary of the field meets it.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"

namespace {

bool StartsWith(const String& s, const String& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

[[noreturn]] void QbeError(int line, const String& what) {
  RaiseEngineError(EngineErrorSql, Format(u"QBE-Abfrage, Zeile %d: %s", {line, what}));
}



std::vector<String> SplitCells(const String& line) {
  std::vector<String> cells;
  String cell;
  bool quoted = false;
  for (Char c : line) {
    if (c == u'"') quoted = !quoted;
    if (c == u'|' && !quoted) {
      cells.push_back(Trim(cell));
      cell.clear();
    } else {
      cell += c;
    }
  }
  if (!Trim(cell).empty()) cells.push_back(Trim(cell));
  return cells;
}

bool IsNumber(const String& s) {
  if (s.empty()) return false;
  std::size_t i = (s[0] == u'-' || s[0] == u'+') ? 1 : 0;
  bool digit = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= u'0' && s[i] <= u'9') digit = true;
    else if (s[i] == u'.' && !point) point = true;
    else return false;
  }
  return digit;
}

// "5/1/2024" (month first) and "1.5.2024" as ISO text; empty for anything
// else. `shaped` tells whether the text is three numbers joined as a date's
// are, a day that no month has ("31.02.2024") too.
String DateLiteral(const String& s, bool* shaped = nullptr) {
  if (shaped) *shaped = false;
  for (Char sep : {u'/', u'.', u'-'}) {
    const std::size_t a = s.find(sep);
    if (a == String::npos) continue;
    const std::size_t b = s.find(sep, a + 1);
    if (b == String::npos || s.find(sep, b + 1) != String::npos) continue;
    Int64 x, y, z;
    if (!TryStrToInt64(s.substr(0, a), x) || !TryStrToInt64(s.substr(a + 1, b - a - 1), y) ||
        !TryStrToInt64(s.substr(b + 1), z))
      continue;
    Int64 year, month, day;
    if (sep == u'-' && a == 4) year = x, month = y, day = z;
    else if (sep == u'/') month = x, day = y, year = z;
    else day = x, month = y, year = z;
    if (year < 100) year += year < 50 ? 2000 : 1900;
    if (shaped) *shaped = true;
    if (month < 1 || month > 12 || day < 1 || year > 9999) continue;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) continue;
    return Format(u"%.4d-%.2d-%.2d", {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)});
  }
  return String();
}

bool IsElementChar(Char c) {
  return !(c == u' ' || c == u'\t' || c == u'<' || c == u'>' || c == u'=' || c == u',' || c == u'(' || c == u')' ||
           c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'"' || c == u'|');
}

// "_name" alone: an example element.
bool IsExampleElement(const String& t) {
  return t.size() > 1 && t[0] == u'_' && std::all_of(t.begin() + 1, t.end(), IsElementChar);
}

// The word at the start of `s` followed by a blank or the end, ignoring case.
bool StartsWithWord(const String& s, const String& word) {
  return s.size() >= word.size() && SameText(s.substr(0, word.size()), word) &&
         (s.size() == word.size() || s[word.size()] == u' ' || s[word.size()] == u'\t');
}

std::vector<String> SplitComma(const String& s) {
  std::vector<String> parts;
  String part;
  bool quoted = false;
  for (Char c : s) {
    if (c == u'"') quoted = !quoted;
    if (c == u',' && !quoted) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

std::vector<String> SplitWord(const String& s, const String& word) {
  std::vector<String> parts;
  String part;
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'"') quoted = !quoted;
    if (!quoted && s[i] == u' ' && i + word.size() + 1 < s.size() && SameText(s.substr(i + 1, word.size()), word) &&
        s[i + 1 + word.size()] == u' ') {
      parts.push_back(part);
      part.clear();
      i += word.size() + 1;
      continue;
    }
    part += s[i];
  }
  parts.push_back(part);
  return parts;
}

// The check word a cell starts with (empty for none) and the rest of the cell.
String TakeCheckWord(String& rest) {
  for (const char16_t* word : {u"CheckDescending", u"CheckPlus", u"CheckGroup", u"Check"}) {
    if (StartsWithWord(rest, word)) {
      rest = Trim(rest.substr(String(word).size()));
      return SameText(word, u"CheckGroup") ? String(u"Check") : String(word);
    }
  }
  return String();
}

String JoinWith(const std::vector<String>& parts, const String& glue) {
  String out;
  for (const String& p : parts) out += (out.empty() ? u"" : glue) + p;
  return out;
}

// What values a field takes, as far as a query's values are checked against it.
enum class TValueKind { Any, Text, Number, Date, Time, Logical };

TValueKind KindOf(TFieldType type) {
  if (type == ftBoolean) return TValueKind::Logical;
  if (IsNumericFieldType(type)) return TValueKind::Number;
  switch (type) {
    case ftUnknown: return TValueKind::Any;
    case ftDate:
    case ftDateTime:
    case ftTimeStamp: return TValueKind::Date;
    case ftTime: return TValueKind::Time;
    default: return TValueKind::Text;
  }
}

// A logical value as a Boolean field takes it typed: the beginning of
// "true" or "false" in any case. False for any other text.
bool LogicalWord(const String& text, bool& value) {
  for (const bool v : {true, false}) {
    const String word = v ? u"true" : u"false";
    if (!text.empty() && text.size() <= word.size() && SameText(word.substr(0, text.size()), text)) {
      value = v;
      return true;
    }
  }
  return false;
}

// A time of day "h:mm" or "h:mm:ss" as the literal a time column holds
// ("09:30:00"); empty for a text that is no time of day.
String TimeLiteral(const String& text) {
  int parts[3] = {0, 0, 0};
  int count = 0, digits = 0;
  for (const Char c : text) {
    if (c >= u'0' && c <= u'9' && digits < 2) {
      parts[count] = parts[count] * 10 + (c - u'0');
      ++digits;
    } else if (c == u':' && (count == 0 ? digits > 0 : digits == 2) && count < 2) {
      ++count;
      digits = 0;
    } else {
      return String();
    }
  }
  if (count == 0 || digits != 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
    return String();
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", parts[0], parts[1], parts[2]);
  return Utf8ToString(buffer);
}

struct TQbeRow {
  std::vector<String> Cells;
  int Line = 0;
};

struct TQbeBlock {
  String Table;  // as the query names it, without alias prefix or quotes
  String Alias;  // the name its columns are qualified with
  std::vector<String> Header;
  std::vector<TQbeRow> Rows;
  std::vector<TQbeRow> SetRows;  // rows that start with Set: they define the set, not the answer
  int HeaderLine = 0;
  // The values each field of the header takes (by the header's cells).
  std::vector<TValueKind> Kinds;
  // The header stands right below another table's rows, with no blank line
  // between: where it names no table, it is a row's misspelt first word.
  bool Below = false;
};

// A column of the answer: a checked field or a calculation.
struct TAnswer {
  String Expr;
  String Name;  // quoted, empty for a field under its own name
  bool Key = false;  // a checked field: sorted by, grouped by
  bool Plus = false;
  bool Descending = false;
  bool Summary = false;
};

enum class TQbeKind { Select, Insert, Delete, Change };

class TQbeTranslator {
 public:
  explicit TQbeTranslator(const TQbeSql& sql) : FSql(sql) {}

  String Translate(const String& text) {
    std::vector<String> lines;
    String line;
    for (Char c : text) {
      if (c == u'\n') {
        lines.push_back(line);
        line.clear();
      } else if (c != u'\r') {
        line += c;
      }
    }
    lines.push_back(line);
    std::size_t i = 0;
    while (i < lines.size() && Trim(lines[i]).empty()) ++i;
    if (i == lines.size() || !SameText(Trim(lines[i]).substr(0, 5), u"Query")) QbeError(static_cast<int>(i) + 1, u"\"Query\" erwartet");
    ++i;
    bool ended = false;
    bool below = false;
    for (; i < lines.size(); ++i) {
      const String t = Trim(lines[i]);
      if (t.empty()) continue;
      if (SameText(t, u"EndQuery")) {
        ended = true;
        break;
      }
      const String upper = UpperCase(t);
      if (StartsWith(upper, u"ANSWER:") || StartsWith(upper, u"SORT:") || StartsWith(upper, u"FIELDORDER:") ||
          StartsWith(upper, u"OPTIONS:") || StartsWith(upper, u"TYPE:"))
        continue;
      if (t.find(u'|') == String::npos) QbeError(static_cast<int>(i) + 1, u"Tabellenzeile erwartet: " + t);
      // A table block: its header, then the rows below it up to a blank line or the next header.
      TQbeBlock block;
      block.Header = SplitCells(lines[i]);
      block.HeaderLine = static_cast<int>(i) + 1;
      block.Below = below;
      if (block.Header.empty() || block.Header[0].empty()) QbeError(block.HeaderLine, u"Tabellenname fehlt");
      while (i + 1 < lines.size() && lines[i + 1].find(u'|') != String::npos) {
        std::vector<String> cells = SplitCells(lines[i + 1]);
        if (!cells.empty() && !cells[0].empty() && !IsRowCommand(cells[0])) break;
        if (!cells.empty() && IsSetComparisonWord(cells[0]))
          QbeError(static_cast<int>(i) + 2, cells[0] + u" steht in einem Feld vor dem Element einer Menge, nicht am Zeilenanfang");
        const bool set = !cells.empty() && SameText(cells[0], u"Set");
        (set ? block.SetRows : block.Rows).push_back({std::move(cells), static_cast<int>(i) + 2});
        ++i;
      }
      below = i + 1 < lines.size() && lines[i + 1].find(u'|') != String::npos;
      FBlocks.push_back(std::move(block));
    }
    if (!ended) QbeError(static_cast<int>(lines.size()), u"\"EndQuery\" fehlt");
    if (FBlocks.empty()) QbeError(1, u"keine Tabelle");
    FindKind();
    for (std::size_t b = 0; b < FBlocks.size(); ++b) {
      TQbeBlock& block = FBlocks[b];
      String table = block.Header[0];
      // A table named with its alias (":WORK:kunden.db") is the database's own.
      if (table.size() > 1 && table[0] == u':') {
        const std::size_t second = table.find(u':', 1);
        if (second != String::npos) table = table.substr(second + 1);
      }
      if (table.size() >= 2 && table.front() == u'"' && table.back() == u'"') table = table.substr(1, table.size() - 2);
      if (table.empty()) QbeError(block.HeaderLine, u"Tabellenname fehlt");
      // A table by the name the database gives it, whatever its case in the
      // query (a server may match table names by case).
      if (FSql.TableNames) {
        if (!FKnownTables) {
          FKnownTables.emplace();
          try {
            *FKnownTables = FSql.TableNames();
          } catch (const EDatabaseError&) {
          }
        }
        if (std::find(FKnownTables->begin(), FKnownTables->end(), table) == FKnownTables->end())
          for (const String& name : *FKnownTables)
            if (SameText(name, table)) {
              table = name;
              break;
            }
      }
      block.Table = table;
      // Fields by the names the table gives them, whatever their case in the query (a server matches them by case).
      std::vector<TEngineColumn> known;
      try {
        known = FFields(table);
      } catch (const EDatabaseError&) {
        // A table the back end does not know: its statement says so.
      }
      // A row's first word misspelt reads as a table of that name right below the rows.
      if (known.empty() && block.Below)
        QbeError(block.HeaderLine, u"\"" + block.Header[0] +
                                       u"\" ist weder ein Zeilenanfang (Insert, Delete, Set, Check ...) noch eine Tabelle");
      block.Kinds.assign(block.Header.size(), TValueKind::Any);
      for (std::size_t c = 1; c < block.Header.size(); ++c) {
        const auto field = std::find_if(known.begin(), known.end(),
                                        [&](const TEngineColumn& f) { return SameText(f.Name, block.Header[c]); });
        if (field == known.end()) {
          if (!known.empty()) QbeError(block.HeaderLine, u"die Tabelle " + table + u" hat kein Feld " + block.Header[c]);
          continue;
        }
        block.Header[c] = field->Name;
        if (FSql.Fields) {
          int size = 0;
          block.Kinds[c] = KindOf(FieldTypeOfDeclared(field->DeclaredType, field->AutoIncrement, size));
        }
      }
      // The table a statement deletes from or changes is named by itself, so that the other tables' conditions can name it.
      const bool target = static_cast<int>(b) == FTarget;
      block.Alias = target && FKind != TQbeKind::Select ? QuoteIdent(table) : u"t" + IntToStr(static_cast<int>(b) + 1);
      const bool onlySet = block.Rows.empty() && !block.SetRows.empty();
      if ((!target || FKind == TQbeKind::Select) && !onlySet) FTables.push_back(QuoteIdent(table) + u" " + block.Alias);
    }
    DefineExamples();
    DefineSet();
    for (std::size_t b = 0; b < FBlocks.size(); ++b)
      if (static_cast<int>(b) != FTarget || FKind == TQbeKind::Select) AddTable(FBlocks[b], false);
    switch (FKind) {
      case TQbeKind::Select: return BuildSelect();
      case TQbeKind::Insert: return BuildInsert();
      case TQbeKind::Delete: return BuildDelete();
      case TQbeKind::Change: return BuildChange();
    }
    return String();
  }

 private:
  static bool IsCheckWord(const String& cell) {
    return SameText(cell, u"Check") || SameText(cell, u"CheckPlus") || SameText(cell, u"CheckDescending");
  }
  static bool IsSetComparisonWord(const String& cell) {
    for (const char16_t* w : {u"Only", u"No", u"Every", u"Exactly"})
      if (SameText(cell, w)) return true;
    return false;
  }
  static bool IsRowCommand(const String& cell) {
    return IsCheckWord(cell) || SameText(cell, u"Insert") || SameText(cell, u"Delete") || SameText(cell, u"Set") ||
           IsSetComparisonWord(cell);
  }
  static bool IsChangePart(const String& part) { return StartsWithWord(Trim(part), u"changeto"); }
  static bool IsCalcPart(const String& part) { return StartsWithWord(Trim(part), u"calc"); }

  // Whether the query selects, inserts, deletes or changes, and which table block it writes.
  void FindKind() {
    for (std::size_t b = 0; b < FBlocks.size(); ++b) {
      for (const TQbeRow& row : FBlocks[b].Rows) {
        TQbeKind kind = TQbeKind::Select;
        if (!row.Cells.empty() && SameText(row.Cells[0], u"Insert")) kind = TQbeKind::Insert;
        if (!row.Cells.empty() && SameText(row.Cells[0], u"Delete")) kind = TQbeKind::Delete;
        for (std::size_t c = 1; c < row.Cells.size() && kind == TQbeKind::Select; ++c)
          for (const String& part : SplitComma(row.Cells[c]))
            if (IsChangePart(part)) kind = TQbeKind::Change;
        if (kind == TQbeKind::Select) continue;
        if ((FKind != TQbeKind::Select && FKind != kind) || (FTarget >= 0 && FTarget != static_cast<int>(b)))
          QbeError(row.Line, u"eine Abfrage fügt nur in eine Tabelle ein, löscht oder ändert nur in einer");
        FKind = kind;
        FTarget = static_cast<int>(b);
      }
    }
    if (FTarget < 0) return;
    // Insert and Delete stand in every row of their table.
    for (const TQbeRow& row : FBlocks[FTarget].Rows) {
      const bool command = !row.Cells.empty() && (SameText(row.Cells[0], u"Insert") || SameText(row.Cells[0], u"Delete"));
      if ((FKind == TQbeKind::Change) == command)
        QbeError(row.Line, FKind == TQbeKind::Change ? u"\"changeto\" und Insert/Delete in einer Abfrage"
                                                     : u"jede Zeile der Tabelle braucht Insert bzw. Delete");
    }
  }

  // The field an example element stands for: where it first stands alone in
  // a cell (with its check word, or among conditions joined by ","), so that
  // a condition may name an element defined further down.
  void DefineExamples() {
    for (std::size_t b = 0; b < FBlocks.size(); ++b) {
      const TQbeBlock& block = FBlocks[b];
      if (static_cast<int>(b) == FTarget && FKind == TQbeKind::Insert) continue;
      for (const TQbeRow& row : block.Rows) {
        for (std::size_t c = 1; c < row.Cells.size() && c < block.Header.size(); ++c) {
          String rest = row.Cells[c];
          TakeCheckWord(rest);
          if (SplitWord(rest, u"or").size() > 1) continue;
          for (const String& part : SplitComma(rest)) {
            const String t = Trim(part);
            if (IsExampleElement(t)) FExamples.emplace(UpperCase(t), Column(block, c));
          }
        }
      }
    }
  }

  // The Set rows: each names its table once more (s1, s2 ...), joined with the
  // others by the elements they share; their conditions select the set, and
  // an element standing alone in one names the set's values of its field.
  void DefineSet() {
    std::vector<std::pair<const TQbeRow*, TQbeBlock>> rows;
    for (const TQbeBlock& block : FBlocks) {
      for (const TQbeRow& row : block.SetRows) {
        if (FKind != TQbeKind::Select) QbeError(row.Line, u"eine Menge (Set) steht nur in einer Abfrage, die auswählt");
        TQbeBlock named;
        named.Table = block.Table;
        named.Header = block.Header;
        named.Kinds = block.Kinds;
        named.Alias = u"s" + IntToStr(static_cast<int>(rows.size()) + 1);
        FSetTables.push_back(QuoteIdent(named.Table) + u" " + named.Alias);
        rows.emplace_back(&row, std::move(named));
      }
    }
    for (const auto& [row, named] : rows) {
      for (std::size_t c = 1; c < row->Cells.size(); ++c) {
        if (c >= named.Header.size()) QbeError(row->Line, u"mehr Spalten als Felder");
        String rest = row->Cells[c];
        if (!TakeCheckWord(rest).empty()) QbeError(row->Line, u"eine Mengenzeile (Set) gibt nichts aus: " + row->Cells[c]);
        for (const String& part : SplitComma(rest)) {
          const String t = Trim(part);
          if (IsCalcPart(t) || IsChangePart(t))
            QbeError(row->Line, u"eine Mengenzeile (Set) rechnet und ändert nicht: " + row->Cells[c]);
          if (!IsExampleElement(t) || SplitWord(rest, u"or").size() > 1) continue;
          if (FExamples.count(UpperCase(t)))
            QbeError(row->Line, u"das Element " + t + u" steht in einer Menge (Set) und außerhalb");
          FSetExamples.emplace(UpperCase(t), Column(named, c));
        }
      }
    }
    // The rows' conditions, their elements those of the set.
    std::swap(FExamples, FSetExamples);
    FInSet = true;
    for (const auto& [row, named] : rows)
      for (std::size_t c = 1; c < row->Cells.size(); ++c)
        if (!row->Cells[c].empty()) ReadCell(row->Cells[c], named, c, row->Line, FSetWhere);
    FInSet = false;
    std::swap(FExamples, FSetExamples);
  }

  // The set's values of an element's field: "SELECT <what> FROM <the set's tables> WHERE ...".
  String SetSelect(const String& what, const String& setColumn) const {
    String where = setColumn + u" IS NOT NULL";
    for (const String& w : FSetWhere) where += u" AND " + w;
    return u"SELECT " + what + u" FROM " + JoinWith(FSetTables, u", ") + u" WHERE " + where;
  }

  // The set's column of an element that a condition compares with.
  String SetColumn(const String& element, const String& text, int line) const {
    if (FInSet) QbeError(line, u"eine Mengenzeile (Set) vergleicht mit keiner Menge: " + text);
    const auto it = FSetExamples.find(UpperCase(element));
    if (it == FSetExamples.end()) QbeError(line, element + u" ist kein Element einer Menge (Set): " + text);
    return it->second;
  }

  void AddHaving(const String& condition, int line) {
    if (FKind != TQbeKind::Select)
      QbeError(line, u"Mengen und Zusammenfassungen werden nur in einer Abfrage verglichen, die auswählt");
    FHaving.push_back(condition);
  }

  // "only _p", "no _p", "every _p", "exactly _p": the values of the field in
  // each group of the answer against the set's values of _p.
  void SetComparison(const String& word, const String& column, const String& element, const String& text, int line) {
    const String setColumn = SetColumn(element, text, line);
    const String in = column + u" IN (" + SetSelect(setColumn, setColumn) + u")";
    const String only = u"SUM(CASE WHEN " + in + u" THEN 0 ELSE 1 END) = 0";
    const String every =
        u"COUNT(DISTINCT CASE WHEN " + in + u" THEN " + column + u" END) = (" + SetSelect(u"COUNT(DISTINCT " + setColumn + u")", setColumn) + u")";
    if (SameText(word, u"no")) AddHaving(u"SUM(CASE WHEN " + in + u" THEN 1 ELSE 0 END) = 0", line);
    if (SameText(word, u"only") || SameText(word, u"exactly")) AddHaving(only, line);
    if (SameText(word, u"every") || SameText(word, u"exactly")) AddHaving(every, line);
  }

  // "sum", "count unique" ... at the start of `text`: the SQL function over
  // `column` and the rest of the text; empty when the text starts with none.
  static String TakeSummary(String& text, const String& column, int line) {
    struct {
      const char16_t* Word;
      const char16_t* Sql;
    } const summaries[] = {{u"sum", u"SUM"}, {u"average", u"AVG"}, {u"count", u"COUNT"}, {u"min", u"MIN"}, {u"max", u"MAX"}};
    for (const auto& s : summaries) {
      if (!StartsWithWord(text, s.Word)) continue;
      String rest = Trim(text.substr(String(s.Word).size()));
      bool unique = SameText(s.Word, u"count");
      if (StartsWithWord(rest, u"all") || SameText(rest, u"all")) {
        unique = false;
        rest = Trim(rest.substr(3));
      } else if (StartsWithWord(rest, u"unique") || SameText(rest, u"unique")) {
        unique = true;
        rest = Trim(rest.substr(6));
      }
      (void)line;
      text = rest;
      return String(s.Sql) + u"(" + (unique ? u"DISTINCT " : u"") + column + u")";
    }
    return String();
  }

  String Column(const TQbeBlock& block, std::size_t c) const { return block.Alias + u"." + QuoteIdent(block.Header[c]); }

  // Translates a block's rows; answers each row's conditions (empty: every
  // record). Outside the written table the rows' alternatives join the WHERE.
  std::vector<String> AddTable(const TQbeBlock& block, bool target) {
    std::vector<String> alternatives;
    for (const TQbeRow& row : block.Rows) {
      const std::vector<String>& cells = row.Cells;
      std::vector<String> conditions;
      if (!cells.empty() && IsCheckWord(cells[0])) {
        if (FKind != TQbeKind::Select) QbeError(row.Line, NoCheckHere(cells[0]));
        // The whole table in the answer.
        for (const String& column : FColumns(block.Table)) AddCheck(block.Alias + u"." + QuoteIdent(column), cells[0]);
      }
      FRowChanges.clear();
      for (std::size_t c = 1; c < cells.size(); ++c) {
        if (c >= block.Header.size()) QbeError(row.Line, u"mehr Spalten als Felder");
        if (cells[c].empty()) continue;
        ReadCell(cells[c], block, c, row.Line, conditions);
      }
      if (target) FChanges.push_back(FRowChanges);
      alternatives.push_back(JoinWith(conditions, u" AND "));
    }
    // A row without conditions takes every record: the alternatives then hold nothing.
    if (!target && !alternatives.empty() &&
        std::none_of(alternatives.begin(), alternatives.end(), [](const String& a) { return a.empty(); })) {
      String any;
      for (const String& a : alternatives) any += (any.empty() ? u"(" : u" OR (") + a + u")";
      FWhere.push_back(alternatives.size() > 1 ? u"(" + any + u")" : any);
    }
    return alternatives;
  }

  void AddCheck(const String& column, const String& word) {
    if (FKind != TQbeKind::Select) return;
    if (std::any_of(FAnswers.begin(), FAnswers.end(), [&](const TAnswer& a) { return a.Key && a.Expr == column; })) return;
    TAnswer answer;
    answer.Expr = column;
    answer.Key = true;
    answer.Plus = SameText(word, u"CheckPlus");
    answer.Descending = SameText(word, u"CheckDescending");
    FAnswers.push_back(answer);
  }

  // Reads one cell: its check word, its calculations and changes, then its conditions.
  void ReadCell(const String& cell, const TQbeBlock& block, std::size_t c, int line, std::vector<String>& conditions) {
    const String column = Column(block, c);
    const TValueKind kind = c < block.Kinds.size() ? block.Kinds[c] : TValueKind::Any;
    FField = c < block.Header.size() ? block.Header[c] : String();
    String rest = cell;
    const String check = TakeCheckWord(rest);
    // A query that writes answers nothing: a check there would be read as no condition at all.
    if (!check.empty() && FKind != TQbeKind::Select) QbeError(line, NoCheckHere(check));
    if (!check.empty()) AddCheck(column, check);
    if (rest.empty()) return;
    // "calc ..." and "changeto ..." are parts of their own among the ","-joined ones.
    std::vector<String> kept;
    bool special = false;
    bool changed = false;
    for (const String& part : SplitComma(rest)) {
      const String t = Trim(part);
      if (IsCalcPart(t)) {
        AddCalc(Trim(t.substr(4)), column, block.Header[c], line);
        special = true;
      } else if (IsChangePart(t)) {
        if (FKind != TQbeKind::Change)
          QbeError(line, u"\"changeto\" steht nur in einer Abfrage, die ändert, nicht mit Insert oder Delete: " + cell);
        if (changed) QbeError(line, u"zwei Werte (changeto) für ein Feld: " + cell);
        changed = true;
        FRowChanges.emplace_back(QuoteIdent(block.Header[c]), ValueOrExpression(Trim(t.substr(8)), line, kind));
        special = true;
      } else {
        kept.push_back(part);
      }
    }
    if (special) rest = JoinWith(kept, u",");
    if (Trim(rest).empty()) return;
    // "x or y" alternatives, each of "a, b" conditions that all hold; an
    // "or" at either end has nothing on one side.
    {
      const String all = Trim(rest);
      if (SameText(all, u"or") || StartsWithWord(all, u"or") ||
          (all.size() > 3 && SameText(all.substr(all.size() - 3), u" or")))
        QbeError(line, u"leere Alternative (or) in \"" + cell + u"\"");
    }
    std::vector<String> ors;
    const std::size_t having = FHaving.size();
    const std::vector<String> alternatives = SplitWord(rest, u"or");
    for (const String& alternative : alternatives) {
      // "5 or or 6": an alternative of nothing between the two.
      const String whole = Trim(alternative);
      if (whole.empty() || SameText(whole, u"or") || StartsWithWord(whole, u"or"))
        QbeError(line, u"leere Alternative (or) in \"" + cell + u"\"");
      std::vector<String> ands;
      for (const String& part : SplitComma(alternative)) {
        const String t = Trim(part);
        if (t.empty()) QbeError(line, u"leere Bedingung in \"" + cell + u"\"");
        // A comparison of the groups (a set, a summary) holds for the whole answer, not for a record.
        if (String condition = Condition(t, column, line, kind); !condition.empty()) ands.push_back(std::move(condition));
      }
      if (FHaving.size() > having && alternatives.size() > 1)
        QbeError(line, u"ein Vergleich von Mengen oder Zusammenfassungen steht in keiner Alternative (or): " + cell);
      const String all = JoinWith(ands, u" AND ");
      if (!all.empty()) ors.push_back(ands.size() > 1 ? u"(" + all + u")" : all);
    }
    if (ors.empty()) return;
    const String any = JoinWith(ors, u" OR ");
    conditions.push_back(ors.size() > 1 ? u"(" + any + u")" : any);
  }

  // "calc <expression> [as Name]", "calc sum|average|count|min|max [all|unique] [as Name]".
  void AddCalc(const String& text, const String& column, const String& field, int line) {
    if (FKind != TQbeKind::Select) QbeError(line, u"\"calc\" in einer Einfüge-, Lösch- oder Änderungsabfrage");
    String body = text;
    String name;
    const std::vector<String> named = SplitWord(text, u"as");
    if (named.size() > 1) {
      name = Trim(named.back());
      if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') name = name.substr(1, name.size() - 2);
      if (name.empty()) QbeError(line, u"Name nach \"as\" fehlt");
      body = Trim(text.substr(0, text.size() - named.back().size() - 4));
    }
    if (body.empty()) QbeError(line, u"Ausdruck nach \"calc\" fehlt");
    TAnswer answer;
    struct {
      const char16_t* Word;
      const char16_t* Sql;
      const char16_t* Title;
    } const summaries[] = {{u"sum", u"SUM", u"Sum of "},
                           {u"average", u"AVG", u"Average of "},
                           {u"count", u"COUNT", u"Count of "},
                           {u"min", u"MIN", u"Min of "},
                           {u"max", u"MAX", u"Max of "}};
    for (const auto& s : summaries) {
      if (!StartsWithWord(body, s.Word)) continue;
      const String mode = Trim(body.substr(String(s.Word).size()));
      // COUNT counts each value once unless told ALL; the others take every value unless told UNIQUE.
      bool unique = SameText(s.Word, u"count");
      if (SameText(mode, u"all")) unique = false;
      else if (SameText(mode, u"unique")) unique = true;
      else if (!mode.empty()) QbeError(line, u"nach \"" + String(s.Word) + u"\" steht all oder unique, nicht " + mode);
      answer.Expr = String(s.Sql) + u"(" + (unique ? u"DISTINCT " : u"") + column + u")";
      answer.Summary = true;
      if (name.empty()) name = String(s.Title) + field;
      break;
    }
    if (!answer.Summary) {
      answer.Expr = Expression(body, line);
      if (name.empty()) name = field;
    }
    answer.Name = QuoteIdent(name);
    FAnswers.push_back(answer);
  }

  // A value: an example element's field, a number, a date or a text, as
  // the field it is compared with or stored in takes them (`kind`).
  String Value(const String& raw, int line, TValueKind kind) {
    String v = Trim(raw);
    if (v.empty()) QbeError(line, u"Wert fehlt");
    if (v[0] == u'_') return Expression(v, line);
    // A logical field takes "true" or "false", a time field a time of day, quoted or not.
    if (kind == TValueKind::Logical || kind == TValueKind::Time) {
      String text = v;
      if (text.front() == u'"') {
        if (text.size() < 2 || text.back() != u'"') QbeError(line, u"Anführungszeichen nicht geschlossen: " + text);
        text = Trim(text.substr(1, text.size() - 2));
      }
      if (text.front() == u'<' || text.front() == u'>' || text.front() == u'=')
        QbeError(line, u"Bedingung nicht lesbar: " + v);
      bool on = false;
      if (kind == TValueKind::Logical) {
        if (!LogicalWord(text, on)) NotOfKind(v, kind, line);
        return on ? u"TRUE" : u"FALSE";
      }
      const String time = TimeLiteral(text);
      if (time.empty()) NotOfKind(v, kind, line);
      return QuoteLiteral(time);
    }
    if (v.front() == u'"') {
      if (v.size() < 2 || v.back() != u'"') QbeError(line, u"Anführungszeichen nicht geschlossen: " + v);
      const String text = v.substr(1, v.size() - 2);
      // A number field takes the text of a number, a date field that of a date.
      TDateTime at = 0;
      if ((kind == TValueKind::Number && !IsNumber(Trim(text))) ||
          (kind == TValueKind::Date && DateLiteral(Trim(text)).empty() && !IsoTextToDateTime(Trim(text), at)))
        NotOfKind(v, kind, line);
      return QuoteLiteral(text);
    }
    if (v.front() == u'<' || v.front() == u'>' || v.front() == u'=') QbeError(line, u"Bedingung nicht lesbar: " + v);
    if (SameText(v, u"today")) {
      if (kind == TValueKind::Number) NotOfKind(v, kind, line);
      return FSql.Today;
    }
    if (IsNumber(v)) {
      if (kind == TValueKind::Date) NotOfKind(v, kind, line);
      return v;
    }
    bool shaped = false;
    const String date = DateLiteral(v, &shaped);
    if (shaped && kind == TValueKind::Number) NotOfKind(v, kind, line);
    if (!date.empty()) return QuoteLiteral(date);
    if (shaped && kind != TValueKind::Text) QbeError(line, v + u" ist kein gültiges Datum");
    // "today" with more after it is no text: a date is not reckoned with here.
    if (StartsWithWord(v, u"today")) {
      Expression(v, line);
      QbeError(line, u"mit dem Datum von heute wird nicht gerechnet: " + v);
    }
    // Numbers and signs alone are arithmetic, complete or refused ("5 +").
    if (IsArithmetic(v)) {
      if (kind == TValueKind::Date) NotOfKind(v, kind, line);
      return Expression(v, line);
    }
    // A text holds no comparison: "> 5 < 10" is two conditions, which "," joins.
    if (v.find_first_of(u"<>=") != String::npos)
      QbeError(line, u"Bedingung nicht lesbar (Bedingungen verbindet \",\"): " + raw);
    // A date field takes a time of day with its date as ISO text ("2024-05-01 10:30").
    TDateTime at = 0;
    if (kind == TValueKind::Number || (kind == TValueKind::Date && !IsoTextToDateTime(v, at))) NotOfKind(v, kind, line);
    return QuoteLiteral(v);
  }

  [[noreturn]] void NotOfKind(const String& value, TValueKind kind, int line) const {
    const char16_t* what = kind == TValueKind::Number ? u" ist keine Zahl"
                           : kind == TValueKind::Logical ? u" ist kein Wahrheitswert (true, false)"
                           : kind == TValueKind::Time    ? u" ist keine Uhrzeit"
                                                         : u" ist kein Datum";
    QbeError(line, value + what + (FField.empty() ? String(u" (das Feld nimmt nur solche Werte)")
                                                  : u" (das Feld " + FField + u" nimmt nur solche Werte)"));
  }

  // A check word where a query answers nothing.
  static String NoCheckHere(const String& cell) {
    return u"eine Abfrage, die einfügt, löscht oder ändert, gibt nichts aus (" + cell + u")";
  }

  static bool IsArithmetic(const String& text) {
    return std::all_of(text.begin(), text.end(), [](Char c) {
      return (c >= u'0' && c <= u'9') || c == u'.' || c == u' ' || c == u'+' || c == u'-' || c == u'*' || c == u'/' ||
             c == u'(' || c == u')';
    });
  }

  // A value to store: an arithmetic expression over example elements and
  // numbers, or a single value (a text needs no quotes).
  String ValueOrExpression(const String& text, int line, TValueKind kind) {
    if (text.empty()) QbeError(line, u"Wert fehlt");
    const bool element = text[0] == u'_' || text.find(u" _") != String::npos || text.find(u"(_") != String::npos;
    bool shaped = false;
    DateLiteral(text, &shaped);
    const bool arithmetic = !shaped && !IsNumber(text) && IsArithmetic(text);
    if (arithmetic && (kind == TValueKind::Date || kind == TValueKind::Logical || kind == TValueKind::Time))
      NotOfKind(text, kind, line);
    return element || arithmetic ? Expression(text, line) : Value(text, line, kind);
  }

  // Arithmetic over example elements, numbers and quoted texts.
  String Expression(const String& text, int line) {
    String sql;
    int depth = 0;
    bool operand = false;  // the last token was an operand
    for (std::size_t i = 0; i < text.size();) {
      const Char c = text[i];
      if (c == u' ' || c == u'\t') {
        ++i;
        continue;
      }
      if (c == u'_') {
        std::size_t end = i + 1;
        while (end < text.size() && IsElementChar(text[end])) ++end;
        const String element = text.substr(i, end - i);
        if (operand || element.size() < 2) QbeError(line, u"Ausdruck nicht lesbar: " + text);
        const auto it = FExamples.find(UpperCase(element));
        if (it == FExamples.end()) QbeError(line, u"Beispielelement " + element + u" steht in keinem Feld");
        sql += it->second;
        FUsedExample = true;
        operand = true;
        i = end;
      } else if ((c >= u'0' && c <= u'9') || c == u'.') {
        std::size_t end = i;
        while (end < text.size() && ((text[end] >= u'0' && text[end] <= u'9') || text[end] == u'.')) ++end;
        const String number = text.substr(i, end - i);
        if (operand || !IsNumber(number)) QbeError(line, u"Ausdruck nicht lesbar: " + text);
        sql += number;
        operand = true;
        i = end;
      } else if (c == u'"') {
        const std::size_t end = text.find(u'"', i + 1);
        if (operand || end == String::npos) QbeError(line, u"Ausdruck nicht lesbar: " + text);
        sql += QuoteLiteral(text.substr(i + 1, end - i - 1));
        operand = true;
        i = end + 1;
      } else if (c == u'+' || c == u'-' || c == u'*' || c == u'/') {
        if (!operand && c != u'-' && c != u'+') QbeError(line, u"Ausdruck nicht lesbar: " + text);
        sql += String(u" ") + c + u" ";
        operand = false;
        ++i;
      } else if (c == u'(') {
        if (operand) QbeError(line, u"Ausdruck nicht lesbar: " + text);
        sql += c;
        ++depth;
        ++i;
      } else if (c == u')') {
        if (!operand || depth == 0) QbeError(line, u"Ausdruck nicht lesbar: " + text);
        sql += c;
        --depth;
        ++i;
      } else if (StartsWithWord(text.substr(i), u"today") || (text.size() == i + 5 && SameText(text.substr(i), u"today"))) {
        if (operand) QbeError(line, u"Ausdruck nicht lesbar: " + text);
        sql += FSql.Today;
        operand = true;
        i += 5;
      } else {
        QbeError(line, u"Ausdruck nicht lesbar: " + text);
      }
    }
    if (!operand || depth != 0) QbeError(line, u"Ausdruck nicht lesbar: " + text);
    return sql;
  }

  // A condition on a field whose values are of `kind`.
  String Condition(const String& text, const String& column, int line, TValueKind kind) {
    String t = text;
    if (SameText(t, u"blank")) return column + u" IS NULL";
    bool negate = false;
    if (StartsWithWord(t, u"not") || SameText(t, u"not")) {
      negate = true;
      t = Trim(t.substr(3));
      if (SameText(t, u"blank")) return column + u" IS NOT NULL";
      if (t.empty() || StartsWithWord(t, u"not") || SameText(t, u"not"))
        QbeError(line, u"nach \"not\" steht eine Bedingung: " + text);
    }
    // An example element alone joins the field with the others it stands in.
    if (IsExampleElement(t)) {
      const auto it = FExamples.find(UpperCase(t));
      if (it == FExamples.end()) QbeError(line, u"Beispielelement " + t + u" steht in keinem Feld");
      if (it->second == column) return negate ? column + u" <> " + column : String(u"1 = 1");
      return column + (negate ? u" <> " : u" = ") + it->second;
    }
    auto takeOperator = [](String& rest) {
      for (const char16_t* o : {u"<=", u">=", u"<>", u"<", u">", u"="}) {
        const String os(o);
        if (StartsWith(rest, os)) {
          rest = Trim(rest.substr(os.size()));
          return os;
        }
      }
      return String();
    };
    // A summary of the group compared ("sum > 100", "count unique >= 2").
    {
      String rest = t;
      const String summary = TakeSummary(rest, column, line);
      String comparison = summary.empty() ? String() : takeOperator(rest);
      if (!comparison.empty()) {
        if (FInSet) QbeError(line, u"eine Mengenzeile (Set) vergleicht keine Zusammenfassung: " + text);
        // A count, a sum and an average are numbers; the least and the greatest value of the field's kind.
        const bool ofField = StartsWith(summary, u"MIN(") || StartsWith(summary, u"MAX(");
        const String having = summary + u" " + comparison + u" " + Value(rest, line, ofField ? kind : TValueKind::Number);
        AddHaving(negate ? u"NOT (" + having + u")" : having, line);
        return String();
      }
    }
    const String given = takeOperator(t);
    String op = given.empty() ? String(u"=") : given;
    // A set comparison: the group's values of the field against the set's.
    for (const char16_t* w : {u"only", u"no", u"every", u"exactly"}) {
      if (!StartsWithWord(t, w) && !SameText(t, w)) continue;
      if (!IsExampleElement(Trim(t.substr(String(w).size()))))
        QbeError(line, u"nach \"" + String(w) + u"\" steht das Element einer Menge (Set): " + text);
      if (negate || !given.empty()) QbeError(line, u"vor einem Mengenvergleich steht kein Vergleich: " + text);
      SetComparison(w, column, Trim(t.substr(String(w).size())), text, line);
      return String();
    }
    // A comparison with a summary of the set ("> average _p").
    {
      String rest = t;
      const String summary = TakeSummary(rest, u"", line);
      if (!summary.empty()) {
        if (!IsExampleElement(rest))
          QbeError(line, u"nach dem Vergleich steht die Zusammenfassung eines Elements einer Menge (Set): " + text);
        const String setColumn = SetColumn(rest, text, line);
        String what = summary;
        what.insert(what.size() - 1, setColumn);
        const String condition = column + u" " + op + u" (" + SetSelect(what, setColumn) + u")";
        return negate ? u"NOT (" + condition + u")" : condition;
      }
    }
    if (StartsWithWord(t, u"like")) {
      t = Trim(t.substr(4));
      if (t.empty()) QbeError(line, u"nach \"like\" steht ein Muster: " + text);
      if (!given.empty()) QbeError(line, u"vor \"like\" steht kein Vergleich: " + text);
      op = u"LIKE";
    }
    if (t.find(u"..") != String::npos || t.find(u'@') != String::npos || op == u"LIKE") {
      // ".." stands for any characters, "@" for one; matched ignoring case as the engine's own pattern search does.
      String pattern;
      String body = t;
      if (!body.empty() && body.front() == u'"') {
        if (body.size() < 2 || body.back() != u'"') QbeError(line, u"Anführungszeichen nicht geschlossen: " + body);
        body = body.substr(1, body.size() - 2);
      }
      if (!body.empty() && (body.front() == u'<' || body.front() == u'>' || body.front() == u'='))
        QbeError(line, u"Bedingung nicht lesbar: " + text);
      for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == u'.' && i + 1 < body.size() && body[i + 1] == u'.') {
          pattern += u'%';
          ++i;
        } else if (body[i] == u'@') {
          pattern += u'_';
        } else if (body[i] == u'%' || body[i] == u'_' || body[i] == u'!') {
          pattern += u'!';
          pattern += body[i];
        } else {
          pattern += body[i];
        }
      }
      // The pattern in capitals, matched ignoring case in every script; "!"
      // escapes, as a backslash would be read as an escape in a server's literal.
      pattern = UnicodeUpperCase(pattern);
      if (FSql.Like) return FSql.Like(column, pattern, negate);
      return u"UPPER(" + column + (negate ? u") NOT LIKE " : u") LIKE ") + QuoteLiteral(pattern) + u" ESCAPE '!'";
    }
    const String condition = column + u" " + op + u" " + Value(t, line, kind);
    return negate ? u"NOT (" + condition + u")" : condition;
  }

  String From() const { return JoinWith(FTables, u", "); }
  String Where() const { return JoinWith(FWhere, u" AND "); }

  String BuildSelect() const {
    if (FAnswers.empty()) QbeError(1, u"kein Feld ist für die Antwort markiert (Check)");
    const bool plus = std::any_of(FAnswers.begin(), FAnswers.end(), [](const TAnswer& a) { return a.Plus; });
    const bool summary = std::any_of(FAnswers.begin(), FAnswers.end(), [](const TAnswer& a) { return a.Summary; });
    String sql = plus || summary ? u"SELECT " : u"SELECT DISTINCT ";
    std::vector<String> items, groups, order;
    for (const TAnswer& a : FAnswers) {
      items.push_back(a.Name.empty() ? a.Expr : a.Expr + u" AS " + a.Name);
      if (!a.Summary) groups.push_back(a.Expr);
      if (a.Key && !plus) order.push_back(a.Expr + (a.Descending ? u" DESC" : u""));
    }
    sql += JoinWith(items, u", ") + u" FROM " + From();
    if (!FWhere.empty()) sql += u" WHERE " + Where();
    // Summaries are taken, and sets and summaries compared, over the groups of the other answer columns' values.
    if ((summary || !FHaving.empty()) && !groups.empty()) sql += u" GROUP BY " + JoinWith(groups, u", ");
    if (!FHaving.empty()) sql += u" HAVING " + JoinWith(FHaving, u" AND ");
    if (!order.empty()) sql += u" ORDER BY " + JoinWith(order, u", ");
    return sql;
  }

  // INSERT ... SELECT: each Insert row one SELECT of its values, from the other tables where it names their examples.
  String BuildInsert() {
    const TQbeBlock& target = FBlocks[FTarget];
    std::vector<std::map<std::size_t, String>> rows;
    std::vector<bool> fromTables;
    std::vector<bool> used(target.Header.size(), false);
    for (const TQbeRow& row : target.Rows) {
      std::map<std::size_t, String> values;
      FUsedExample = false;
      for (std::size_t c = 1; c < row.Cells.size(); ++c) {
        if (c >= target.Header.size()) QbeError(row.Line, u"mehr Spalten als Felder");
        if (row.Cells[c].empty()) continue;
        // A value as it stands: no check word, condition, calculation or change.
        String rest = row.Cells[c];
        if (!TakeCheckWord(rest).empty()) QbeError(row.Line, NoCheckHere(row.Cells[c]));
        for (const String& part : SplitComma(row.Cells[c]))
          if (IsChangePart(part) || IsCalcPart(part))
            QbeError(row.Line, u"eine Zeile, die einfügt (Insert), rechnet und ändert nicht: " + row.Cells[c]);
        FField = target.Header[c];
        values[c] = ValueOrExpression(row.Cells[c], row.Line, c < target.Kinds.size() ? target.Kinds[c] : TValueKind::Any);
        used[c] = true;
      }
      if (values.empty()) QbeError(row.Line, u"die Zeile fügt nichts ein");
      rows.push_back(std::move(values));
      fromTables.push_back(FUsedExample && !FTables.empty());
    }
    std::vector<String> columns;
    for (std::size_t c = 1; c < target.Header.size(); ++c)
      if (used[c]) columns.push_back(QuoteIdent(target.Header[c]));
    std::vector<String> selects;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::vector<String> values;
      for (std::size_t c = 1; c < target.Header.size(); ++c)
        if (used[c]) values.push_back(rows[r].count(c) ? rows[r].at(c) : String(u"NULL"));
      String select = u"SELECT " + JoinWith(values, u", ");
      if (fromTables[r]) {
        select += u" FROM " + From();
        if (!FWhere.empty()) select += u" WHERE " + Where();
      }
      selects.push_back(select);
    }
    return u"INSERT INTO " + QuoteIdent(target.Table) + u" (" + JoinWith(columns, u", ") + u") " +
           JoinWith(selects, u" UNION ALL ");
  }

  // The written table's rows: one of them holds. Empty when one takes every record.
  static String AnyOf(const std::vector<String>& alternatives) {
    if (std::any_of(alternatives.begin(), alternatives.end(), [](const String& a) { return a.empty(); })) return String();
    if (alternatives.size() == 1) return alternatives[0];
    String any;
    for (const String& a : alternatives) any += (any.empty() ? u"(" : u" OR (") + a + u")";
    return u"(" + any + u")";
  }

  // The WHERE of a DELETE or UPDATE: its own rows' conditions, with the other tables' in EXISTS.
  String WriteWhere(const String& own) const {
    if (FTables.empty()) return own.empty() ? String() : u" WHERE " + own;
    String inner = own;
    for (const String& w : FWhere) inner += (inner.empty() ? u"" : u" AND ") + w;
    return u" WHERE EXISTS (SELECT 1 FROM " + From() + (inner.empty() ? u"" : u" WHERE " + inner) + u")";
  }

  String BuildDelete() {
    const TQbeBlock& target = FBlocks[FTarget];
    const std::vector<String> alternatives = AddTable(target, true);
    return u"DELETE FROM " + target.Alias + WriteWhere(AnyOf(alternatives));
  }

  String BuildChange() {
    const TQbeBlock& target = FBlocks[FTarget];
    const std::vector<String> alternatives = AddTable(target, true);
    if (FTables.size() > 0 && target.Rows.size() > 1)
      QbeError(target.Rows[1].Line, u"eine Änderung über mehrere Tabellen hat nur eine Zeile");
    std::vector<String> sets;
    if (target.Rows.size() == 1) {
      for (const auto& [column, value] : FChanges[0]) {
        String inner = alternatives[0];
        for (const String& w : FWhere) inner += (inner.empty() ? u"" : u" AND ") + w;
        // A value from another table is read where the conditions meet it.
        sets.push_back(column + u" = " +
                       (FTables.empty() ? value
                                        : u"(SELECT " + value + u" FROM " + From() + (inner.empty() ? u"" : u" WHERE " + inner) + u")"));
      }
    } else {
      // Each row changes the records it finds to its own values.
      std::vector<String> columns;
      for (std::size_t r = 0; r < FChanges.size(); ++r)
        if (FChanges[r].empty()) QbeError(target.Rows[r].Line, u"die Zeile ändert nichts (\"changeto\" fehlt)");
      for (const auto& changes : FChanges)
        for (const auto& [column, value] : changes)
          if (std::find(columns.begin(), columns.end(), column) == columns.end()) columns.push_back(column);
      for (const String& column : columns) {
        String cases;
        for (std::size_t r = 0; r < FChanges.size(); ++r)
          for (const auto& [c, value] : FChanges[r])
            if (c == column) cases += u" WHEN " + (alternatives[r].empty() ? String(u"1 = 1") : alternatives[r]) + u" THEN " + value;
        sets.push_back(column + u" = CASE" + cases + u" ELSE " + target.Alias + u"." + column + u" END");
      }
    }
    return u"UPDATE " + target.Alias + u" SET " + JoinWith(sets, u", ") + WriteWhere(AnyOf(alternatives));
  }

  String QuoteIdent(const String& name) const { return FSql.QuoteName(name); }
  std::vector<TEngineColumn> FFields(const String& table) const {
    if (FSql.Fields) return FSql.Fields(table);
    std::vector<TEngineColumn> fields;
    for (String& name : FSql.Columns(table)) {
      fields.emplace_back();
      fields.back().Name = std::move(name);
    }
    return fields;
  }
  std::vector<String> FColumns(const String& table) const {
    std::vector<String> names;
    for (TEngineColumn& f : FFields(table)) names.push_back(std::move(f.Name));
    return names;
  }
  // A text as a literal by the back end's own rule (a server may read backslashes in it).
  String QuoteLiteral(const String& text) const {
    if (FSql.QuoteText) return FSql.QuoteText(text);
    String out = u"'";
    for (Char c : text) {
      if (c == u'\'') out += u'\'';
      out += c;
    }
    return out + u"'";
  }

  const TQbeSql& FSql;
  // The database's tables, asked once when the first table is named.
  std::optional<std::vector<String>> FKnownTables;
  std::vector<TQbeBlock> FBlocks;
  TQbeKind FKind = TQbeKind::Select;
  int FTarget = -1;
  std::vector<String> FTables;
  std::vector<String> FWhere;
  // Conditions on the groups of the answer: sets and summaries compared.
  std::vector<String> FHaving;
  // The set of the Set rows: its tables, its conditions, its elements.
  std::vector<String> FSetTables;
  std::vector<String> FSetWhere;
  std::map<String, String> FSetExamples;
  bool FInSet = false;
  std::vector<TAnswer> FAnswers;
  std::map<String, String> FExamples;
  std::vector<std::pair<String, String>> FRowChanges;
  std::vector<std::vector<std::pair<String, String>>> FChanges;
  bool FUsedExample = false;
  // The field the value being read is for (named where it is refused).
  String FField;
};

}  // namespace

String QbeToSql(const String& text, const TQbeSql& sql) { return TQbeTranslator(sql).Translate(text); }

String QbeToSql(const String& text, const std::function<std::vector<String>(const String&)>& columns,
                const std::function<String(const String&)>& quoteName) {
  TQbeSql sql;
  sql.Columns = columns;
  sql.QuoteName = quoteName;
  return QbeToSql(text, sql);
}

String QbeToSql(const String& text, TEngineConnection& connection) {
  TQbeSql sql;
  sql.Fields = [&connection](const String& table) { return connection.Columns(table); };
  sql.TableNames = [&connection] { return connection.TableNames(); };
  sql.QuoteName = [&connection](const String& name) { return connection.QuoteName(name); };
  sql.QuoteText = [&connection](const String& text) { return connection.QuoteText(text); };
  sql.Like = [&connection](const String& expression, const String& pattern, bool negate) {
    return connection.CaseInsensitiveLikeSql(expression, pattern, negate);
  };
  sql.Today = connection.TodaySql();
  return QbeToSql(text, sql);
}
