// QBE queries as SQL. A query's text holds table blocks: a header row of
// the table's name and field names between "|", then example rows. A cell
// marks its field for the answer (Check: sorted, without duplicates;
// CheckPlus: every row; CheckDescending: sorted down), sets conditions on
// it ("<5", "not Berlin", "A..", "blank", several joined by "," all hold,
// by "or" one of them), or holds an example element ("_name") that joins
// the fields it stands in, or names that field's value in a condition. The
// rows of one table are alternatives; the tables' blocks all hold.
#include <algorithm>
#include <map>

#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

bool StartsWith(const String& s, const String& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

[[noreturn]] void QbeError(int line, const String& what) {
  RaiseEngineError(EngineErrorSql, Format(u"QBE-Abfrage, Zeile %d: %s", {line, what}));
}


String QuoteLiteral(const String& text) {
  String out = u"'";
  for (Char c : text) {
    if (c == u'\'') out += u'\'';
    out += c;
  }
  return out + u"'";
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

// "5/1/2024" (month first) and "1.5.2024" as ISO text; empty for anything else.
String DateLiteral(const String& s) {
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
    if (month < 1 || month > 12 || day < 1 || day > 31 || year > 9999) continue;
    return Format(u"%.4d-%.2d-%.2d", {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)});
  }
  return String();
}

struct TCheck {
  String Column;  // qualified
  bool Plus = false;
  bool Descending = false;
};

class TQbeTranslator {
 public:
  TQbeTranslator(const std::function<std::vector<String>(const String&)>& columns,
                 const std::function<String(const String&)>& quote)
      : FColumns(columns), QuoteIdent(quote) {}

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
      const std::vector<String> header = SplitCells(lines[i]);
      if (header.empty() || header[0].empty()) QbeError(static_cast<int>(i) + 1, u"Tabellenname fehlt");
      const int headerLine = static_cast<int>(i) + 1;
      std::vector<std::vector<String>> rows;
      std::vector<int> rowLines;
      while (i + 1 < lines.size() && lines[i + 1].find(u'|') != String::npos) {
        std::vector<String> cells = SplitCells(lines[i + 1]);
        if (!cells.empty() && !cells[0].empty() && !IsTableCommand(cells[0])) break;
        rows.push_back(std::move(cells));
        rowLines.push_back(static_cast<int>(i) + 2);
        ++i;
      }
      AddTable(header, rows, headerLine, rowLines);
    }
    if (!ended) QbeError(static_cast<int>(lines.size()), u"\"EndQuery\" fehlt");
    if (FTables.empty()) QbeError(1, u"keine Tabelle");
    return Build();
  }

 private:
  static bool IsTableCommand(const String& cell) {
    return SameText(cell, u"Check") || SameText(cell, u"CheckPlus") || SameText(cell, u"CheckDescending");
  }

  void AddTable(const std::vector<String>& header, const std::vector<std::vector<String>>& rows, int headerLine,
                const std::vector<int>& rowLines) {
    const String alias = u"t" + IntToStr(static_cast<int>(FTables.size()) + 1);
    // A table named with its alias (":WORK:kunden.db") is the database's own.
    String table = header[0];
    if (table.size() > 1 && table[0] == u':') {
      const std::size_t second = table.find(u':', 1);
      if (second != String::npos) table = table.substr(second + 1);
    }
    if (table.size() >= 2 && table.front() == u'"' && table.back() == u'"') table = table.substr(1, table.size() - 2);
    if (table.empty()) QbeError(headerLine, u"Tabellenname fehlt");
    FTables.push_back(QuoteIdent(table) + u" " + alias);
    std::vector<String> alternatives;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::vector<String>& cells = rows[r];
      std::vector<String> conditions;
      if (!cells.empty() && IsTableCommand(cells[0])) {
        // The whole table in the answer.
        for (const String& column : FColumns(table))
          AddCheck(alias + u"." + QuoteIdent(column), cells[0]);
      }
      for (std::size_t c = 1; c < cells.size(); ++c) {
        if (c >= header.size()) QbeError(rowLines[r], u"mehr Spalten als Felder");
        if (cells[c].empty()) continue;
        ReadCell(cells[c], alias + u"." + QuoteIdent(header[c]), rowLines[r], conditions);
      }
      if (!conditions.empty()) {
        String all;
        for (const String& x : conditions) all += (all.empty() ? u"" : u" AND ") + x;
        alternatives.push_back(all);
      } else {
        alternatives.push_back(String());
      }
    }
    // A row without conditions takes every record: the alternatives then hold nothing.
    if (!alternatives.empty() && std::none_of(alternatives.begin(), alternatives.end(), [](const String& a) { return a.empty(); })) {
      String any;
      for (const String& a : alternatives) any += (any.empty() ? u"(" : u" OR (") + a + u")";
      FWhere.push_back(alternatives.size() > 1 ? u"(" + any + u")" : any);
    }
  }

  void AddCheck(const String& column, const String& word) {
    if (std::any_of(FChecks.begin(), FChecks.end(), [&](const TCheck& c) { return c.Column == column; })) return;
    TCheck check;
    check.Column = column;
    check.Plus = SameText(word, u"CheckPlus");
    check.Descending = SameText(word, u"CheckDescending");
    FChecks.push_back(check);
  }

  // Reads one cell: its check word, then its conditions.
  void ReadCell(const String& cell, const String& column, int line, std::vector<String>& conditions) {
    String rest = cell;
    for (const char16_t* word : {u"CheckDescending", u"CheckPlus", u"CheckGroup", u"Check"}) {
      const String w(word);
      if (rest.size() >= w.size() && SameText(rest.substr(0, w.size()), w) &&
          (rest.size() == w.size() || rest[w.size()] == u' ')) {
        AddCheck(column, SameText(w, u"CheckGroup") ? String(u"Check") : w);
        rest = Trim(rest.substr(w.size()));
        break;
      }
    }
    if (rest.empty()) return;
    // "x or y" alternatives, each of "a, b" conditions that all hold.
    std::vector<String> ors;
    for (const String& alternative : SplitWord(rest, u"or")) {
      std::vector<String> ands;
      for (const String& part : SplitComma(alternative)) {
        const String t = Trim(part);
        if (t.empty()) QbeError(line, u"leere Bedingung in \"" + cell + u"\"");
        ands.push_back(Condition(t, column, line));
      }
      String all;
      for (const String& a : ands) all += (all.empty() ? u"" : u" AND ") + a;
      if (!all.empty()) ors.push_back(ands.size() > 1 ? u"(" + all + u")" : all);
    }
    if (ors.empty()) return;
    String any;
    for (const String& o : ors) any += (any.empty() ? u"" : u" OR ") + o;
    conditions.push_back(ors.size() > 1 ? u"(" + any + u")" : any);
  }

  static std::vector<String> SplitComma(const String& s) {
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

  static std::vector<String> SplitWord(const String& s, const String& word) {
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

  // A value: an example element's field, a number, a date or a text.
  String Value(const String& raw, int line) {
    String v = Trim(raw);
    if (v.empty()) QbeError(line, u"Wert fehlt");
    if (v[0] == u'_') {
      const auto it = FExamples.find(UpperCase(v));
      if (it == FExamples.end()) QbeError(line, u"Beispielelement " + v + u" steht in keinem Feld");
      return it->second;
    }
    if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"') return QuoteLiteral(v.substr(1, v.size() - 2));
    if (SameText(v, u"today")) return u"date('now', 'localtime')";
    if (IsNumber(v)) return v;
    const String date = DateLiteral(v);
    if (!date.empty()) return QuoteLiteral(date);
    return QuoteLiteral(v);
  }

  String Condition(const String& text, const String& column, int line) {
    String t = text;
    if (SameText(t, u"blank")) return column + u" IS NULL";
    bool negate = false;
    if (t.size() > 4 && SameText(t.substr(0, 4), u"not ")) {
      negate = true;
      t = Trim(t.substr(4));
      if (SameText(t, u"blank")) return column + u" IS NOT NULL";
    }
    // An example element alone joins the field with the others it stands in.
    if (t[0] == u'_' && t.find(u' ') == String::npos && t.find_first_of(u"<>=") == String::npos) {
      const String key = UpperCase(t);
      const auto it = FExamples.find(key);
      if (it == FExamples.end()) {
        if (negate) QbeError(line, u"\"not\" vor dem ersten " + t);
        FExamples[key] = column;
        return u"1 = 1";
      }
      return column + (negate ? u" <> " : u" = ") + it->second;
    }
    String op = u"=";
    for (const char16_t* o : {u"<=", u">=", u"<>", u"<", u">", u"="}) {
      const String os(o);
      if (StartsWith(t, os)) {
        op = os;
        t = Trim(t.substr(os.size()));
        break;
      }
    }
    if (t.size() > 5 && SameText(t.substr(0, 5), u"like ")) {
      t = Trim(t.substr(5));
      op = u"LIKE";
    }
    if (t.find(u"..") != String::npos || t.find(u'@') != String::npos || op == u"LIKE") {
      // ".." stands for any characters, "@" for one; matched ignoring case as the engine's own pattern search does.
      String pattern;
      String body = t;
      if (body.size() >= 2 && body.front() == u'"' && body.back() == u'"') body = body.substr(1, body.size() - 2);
      for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == u'.' && i + 1 < body.size() && body[i + 1] == u'.') {
          pattern += u'%';
          ++i;
        } else if (body[i] == u'@') {
          pattern += u'_';
        } else if (body[i] == u'%' || body[i] == u'_' || body[i] == u'\\') {
          pattern += u'\\';
          pattern += body[i];
        } else {
          pattern += body[i];
        }
      }
      return column + (negate ? u" NOT LIKE " : u" LIKE ") + QuoteLiteral(pattern) + u" ESCAPE '\\'";
    }
    const String condition = column + u" " + op + u" " + Value(t, line);
    return negate ? u"NOT (" + condition + u")" : condition;
  }

  String Build() const {
    if (FChecks.empty()) QbeError(1, u"kein Feld ist für die Antwort markiert (Check)");
    const bool plus = std::any_of(FChecks.begin(), FChecks.end(), [](const TCheck& c) { return c.Plus; });
    String sql = plus ? u"SELECT " : u"SELECT DISTINCT ";
    String order;
    for (std::size_t i = 0; i < FChecks.size(); ++i) {
      sql += (i ? u", " : u"") + FChecks[i].Column;
      if (!plus) order += (i ? u", " : u"") + FChecks[i].Column + (FChecks[i].Descending ? u" DESC" : u"");
    }
    sql += u" FROM ";
    for (std::size_t i = 0; i < FTables.size(); ++i) sql += (i ? u", " : u"") + FTables[i];
    if (!FWhere.empty()) {
      sql += u" WHERE ";
      for (std::size_t i = 0; i < FWhere.size(); ++i) sql += (i ? u" AND " : u"") + FWhere[i];
    }
    if (!order.empty()) sql += u" ORDER BY " + order;
    return sql;
  }

  const std::function<std::vector<String>(const String&)>& FColumns;
  const std::function<String(const String&)>& QuoteIdent;
  std::vector<String> FTables;
  std::vector<String> FWhere;
  std::vector<TCheck> FChecks;
  std::map<String, String> FExamples;
};

}  // namespace

String QbeToSql(const String& text, const std::function<std::vector<String>(const String&)>& columns,
                const std::function<String(const String&)>& quoteName) {
  return TQbeTranslator(columns, quoteName).Translate(text);
}
