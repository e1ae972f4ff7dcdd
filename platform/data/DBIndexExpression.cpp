// dBase index expressions read into the fields they order by.
#include "platform/data/DBIndexExpression.h"

#include "platform/data/DBEngine.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

// Reads a dBase index expression into the list of fields it sorts by, and stores and recovers its
// text in an SQL comment. ParseIndexExpression runs a TExpressionReader, whose Expression, Term
// and Field methods call each other over a one-token lookahead and append to a shared list of
// parts. Whatever does not amount to ordering by fields throws TRefused, which is turned into one
// "not supported" error. The two comment functions depend on the same opening and closing marks.
constexpr int kMaxDepth = 32;
constexpr char16_t kCommentStart[] = u"/* dBase index expression: ";

// An expression the reader cannot take.
struct TRefused {};

// Only Character terms may be joined with "+"; the other kinds must stand alone or be converted by
// DTOS or STR.
enum class TKind { Character, Date, Number, Other };

bool IsDelimiter(Char c) { return c == u'(' || c == u')' || c == u'+' || c == u','; }
bool IsDelimiterOrEnd(const String& token) { return token.empty() || (token.size() == 1 && IsDelimiter(token[0])); }
bool IsBlank(Char c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

TKind KindOf(TFieldType type) {
  if (IsNumericFieldType(type)) return TKind::Number;
  switch (type) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar: return TKind::Character;
    case ftDate:
    case ftDateTime:
    case ftTimeStamp: return TKind::Date;
    case ftBoolean:
    case ftTime: return TKind::Other;
    default: throw TRefused();  // memos, blobs and the rest order nothing
  }
}

class TExpressionReader {
 public:
  TExpressionReader(const String& text, const TFieldDefs& defs) : FText(text), FDefs(defs) {}

  std::vector<TIndexExpressionPart> Read() {
    std::vector<TIndexExpressionPart> parts;
    Expression(parts, 0);
    // Expression stops at the first token it cannot use, so a surplus ")" or a second name is
    // refused here.
    if (!Token().empty()) throw TRefused();
    if (parts.empty()) throw TRefused();
    return parts;
  }

 private:
  // Concatenated terms; a term that is no character text stands alone.
  TKind Expression(std::vector<TIndexExpressionPart>& parts, int depth) {
    if (depth > kMaxDepth) throw TRefused();
    int terms = 0;
    TKind kind = TKind::Other;
    for (;;) {
      kind = Term(parts, depth);
      ++terms;
      if (Peek() != u"+") break;
      Token();
      // A "+" between numbers adds them, and the order of a sum is not the order of its fields, so
      // QTY+PRICE is refused while LASTNAME+DTOS(HIRED) gives two parts. This checks the terms
      // before a "+"; the last one is checked after the loop.
      if (kind != TKind::Character) throw TRefused();
    }
    if (terms > 1 && kind != TKind::Character) throw TRefused();
    return terms > 1 ? TKind::Character : kind;
  }

  TKind Term(std::vector<TIndexExpressionPart>& parts, int depth) {
    const String name = Token();
    if (IsDelimiterOrEnd(name)) {
      if (name != u"(") throw TRefused();
      const TKind kind = Expression(parts, depth + 1);
      Expect(u")");
      return kind;
    }
    // A name is a function only if "(" follows; otherwise it must be a field.
    if (Peek() != u"(") return Field(name, parts);
    Token();
    const String function = UpperCase(name);
    TKind kind;
    if (function == u"UPPER") {
      const std::size_t first = parts.size();
      if (Expression(parts, depth + 1) != TKind::Character) throw TRefused();
      // Only parts added inside the parentheses are marked: UPPER(A+B)+C ignores case for A and B
      // but not for C.
      for (std::size_t i = first; i < parts.size(); ++i) parts[i].CaseInsensitive = true;
      kind = TKind::Character;
    } else if (function == u"DTOS") {
      if (Field(Token(), parts) != TKind::Date) throw TRefused();
      kind = TKind::Character;
    } else if (function == u"STR") {
      if (Field(Token(), parts) != TKind::Number) throw TRefused();
      // The width and the places.
      for (int i = 0; i < 2 && Peek() == u","; ++i) {
        Token();
        const String digits = Token();
        if (digits.empty() || digits.size() > 3) throw TRefused();
        for (Char c : digits)
          if (c < u'0' || c > u'9') throw TRefused();
      }
      kind = TKind::Character;
    } else {
      throw TRefused();
    }
    Expect(u")");
    return kind;
  }

  TKind Field(const String& name, std::vector<TIndexExpressionPart>& parts) {
    if (IsDelimiterOrEnd(name)) throw TRefused();
    const TFieldDef* def = FDefs.Find(name);
    if (!def) throw TRefused();
    // The spelling of the definition is stored, not that of the expression.
    parts.push_back({def->Name, false});
    return KindOf(def->DataType);
  }

  void Expect(const char16_t* token) {
    if (Token() != token) throw TRefused();
  }
  String Peek() {
    // Reads a token and puts the position back, so looking ahead consumes nothing.
    const std::size_t at = FAt;
    String token = Token();
    FAt = at;
    return token;
  }
  // A delimiter, or a run of other characters; empty at the end.
  String Token() {
    while (FAt < FText.size() && IsBlank(FText[FAt])) ++FAt;
    if (FAt >= FText.size()) return String();
    if (IsDelimiter(FText[FAt])) return String(1, FText[FAt++]);
    const std::size_t start = FAt;
    while (FAt < FText.size() && !IsBlank(FText[FAt]) && !IsDelimiter(FText[FAt])) ++FAt;
    return FText.substr(start, FAt - start);
  }

  const String& FText;
  const TFieldDefs& FDefs;
  std::size_t FAt = 0;
};

}  // namespace

std::vector<TIndexExpressionPart> ParseIndexExpression(const String& expression, const TFieldDefs& defs) {
  // The expression goes into a comment of the index's statement: it cannot end it.
  if (expression.find(u"*/") == String::npos) {
    try {
      return TExpressionReader(expression, defs).Read();
    } catch (const TRefused&) {
    }
  }
  RaiseEngineError(EngineErrorNotSupported, u"Ausdrucksindex " + expression);
}

String IndexExpressionComment(const String& expression) { return kCommentStart + expression + u" */"; }

String IndexExpressionOfStatement(const String& sql) {
  // The search runs from the end, so the last such comment in the statement counts. An empty
  // result means there is none, or that it is not closed.
  const std::size_t start = sql.rfind(kCommentStart);
  if (start == String::npos) return String();
  const std::size_t from = start + std::char_traits<char16_t>::length(kCommentStart);
  const std::size_t end = sql.find(u" */", from);
  if (end == String::npos) return String();
  return sql.substr(from, end - from);
}
