// The filter evaluator: a small recursive-descent parser for the filter text,
// a reader for the filter buffer, and the tree both make. Comparisons with a
// Null operand are unknown (Null), and "and", "or" and "not" follow SQL's
// three-valued logic; a record passes when the whole is true. "is null" asks for Null.
#include "platform/data/DBFilterExpr.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/data/DBConsts.h"
#include "platform/data/DBEngine.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"

// Builds one expression tree from either a filter text or a binary filter buffer, then evaluates
// it against single records. TParser and TBufferReader both make their nodes through MakeOp,
// MakeConst and MakeField, so Evaluate treats both sources alike. Field names are resolved to
// slots while the tree is built; afterwards only slot numbers count, so records must keep the
// order of the definitions used then. Evaluate recurses from the root and hands Null upwards as
// "unknown", which Accepts finally treats as not passing. The decimal conversions at the end serve
// the buffer's decimal constants through BcdToDouble.
enum TFilterOp {
  foEq, foNe, foLt, foGt, foLe, foGe, foAnd, foOr, foNot, foAdd, foSub, foMul, foDiv, foNeg,
  foIsNull, foLike, foUpper, foLower, foMatch,  // foMatch: = with * wildcards
};

// Kind decides which members count: a field uses Slot and FieldType, a constant uses Value, an
// operator uses Op, Negate and its operands. A is set for every operator, B only for those with
// two operands. Each node owns its operands, so dropping the root frees the tree.
struct TFilterNode {
  enum TKind { nkField, nkConst, nkOp } Kind = nkConst;
  TFilterOp Op = foEq;
  int Slot = -1;
  TFieldType FieldType = ftUnknown;
  TDataValue Value;
  bool Negate = false;  // "not like", "is not null", "<>" with wildcards
  std::unique_ptr<TFilterNode> A, B;
};

namespace {

using TNodePtr = std::unique_ptr<TFilterNode>;

// The parser passes a character position counted from 1, the buffer reader a byte offset counted
// from 0. Callers rely on this not returning: several leave a variable unset on the failing
// branch.
[[noreturn]] void SyntaxError(int position, const String& what) {
  RaiseEngineError(EngineErrorFilterSyntax, Format(u"Position %d: %s", {position, what}));
}

TNodePtr MakeOp(TFilterOp op, TNodePtr a, TNodePtr b = nullptr) {
  auto n = std::make_unique<TFilterNode>();
  n->Kind = TFilterNode::nkOp;
  n->Op = op;
  n->A = std::move(a);
  n->B = std::move(b);
  return n;
}

TNodePtr MakeConst(TDataValue v) {
  // Kind keeps its default nkConst, and a default TDataValue makes the node the constant Null.
  auto n = std::make_unique<TFilterNode>();
  n->Value = std::move(v);
  return n;
}

// The lookup happens here and not per record, so an unknown name fails while the filter is being
// made. The type is kept for TypeConstant and for reading memos in Evaluate.
TNodePtr MakeField(const String& name, const TFieldDefs& defs) {
  const int slot = defs.IndexOf(name);
  if (slot < 0) throw EDatabaseError(Format(SFieldNotFound, {name}));
  auto n = std::make_unique<TFilterNode>();
  n->Kind = TFilterNode::nkField;
  n->Slot = slot;
  n->FieldType = defs[slot].DataType;
  return n;
}

// A date or time written in a filter: m/d/yyyy, yyyy/m/d or d.m.yyyy, with or
// without h:n[:s]; or h:n[:s] alone.
bool ReadDateLiteral(const String& text, TDateTime& result) {
  const std::string s = StringToUtf8(Trim(text));
  int a = 0, b = 0, c = 0, h = 0, n = 0, sec = 0, used = 0;
  TDateTime date = 0, time = 0;
  const char* rest = s.c_str();
  if (std::sscanf(rest, "%d/%d/%d%n", &a, &b, &c, &used) == 3 || std::sscanf(rest, "%d.%d.%d%n", &a, &b, &c, &used) == 3) {
    // A dot before the first blank marks the day-first form. Without a blank, find returns npos,
    // the largest value, so a dot anywhere in a date without a time counts too.
    const bool dotted = s.find('.') != std::string::npos && s.find('.') < s.find(' ');
    int y = c, m = a, d = b;
    // A first number above 31 can only be a year. So 2024/3/5, 5.3.2024 and 3/5/2024 all give
    // y=2024, m=3, d=5.
    if (a > 31) y = a, m = b, d = c;
    else if (dotted) d = a, m = b;
    if (!TryEncodeDate(y, m, d, date)) return false;
    rest += used;
    while (*rest == ' ') ++rest;
    if (!*rest) {
      result = date;
      return true;
    }
  }
  // Without a date, rest still points at the start and date is 0, so "6:00" alone yields 0.25, a
  // pure time of day.
  used = 0;
  const int parts = std::sscanf(rest, "%d:%d:%d%n", &h, &n, &sec, &used);
  if (parts < 2) return false;
  // With only two numbers the scan stops before %n and used stays 0, so a second scan sets it. For
  // "10:30" it becomes 5, the end of the text; for "10:30:x" it is also 5, but a colon stands
  // there and the text is refused.
  if (parts == 2) {
    sec = 0;
    std::sscanf(rest, "%d:%d%n", &h, &n, &used);
  }
  if (rest[used] != '\0' || !TryEncodeTime(h, n, sec, 0, time)) return false;
  result = date + time;
  return true;
}

// Gives a constant compared with a field the field's kind.
void TypeConstant(TFilterNode& constant, const TFilterNode& field, int position) {
  // Only a text constant facing a plain field is converted. Numbers, expressions and fields pass
  // unchanged, which lets ParseComparison call this once for each side without knowing which one
  // is the constant.
  if (constant.Kind != TFilterNode::nkConst || field.Kind != TFilterNode::nkField || !constant.Value.IsString()) return;
  const String& text = constant.Value.Str();
  if (IsDateTimeFieldType(field.FieldType)) {
    TDateTime value;
    if (!ReadDateLiteral(text, value)) SyntaxError(position, u"kein gültiges Datum: '" + text + u"'");
    constant.Value = TDataValue(value);
  } else if (IsNumericFieldType(field.FieldType)) {
    double value;
    TFormatSettings dot = TFormatSettings::EnglishUS();
    // The form with a decimal point goes first, so '1.5' means the same under all regional
    // settings; the default settings are only consulted when that fails.
    if (!TryStrToFloat(text, value, dot) && !TryStrToFloat(text, value))
      SyntaxError(position, u"keine gültige Zahl: '" + text + u"'");
    constant.Value = TDataValue(value);
  } else if (field.FieldType == ftBoolean) {
    bool value;
    if (!TryStrToBool(text, value)) SyntaxError(position, u"kein Wahrheitswert: '" + text + u"'");
    constant.Value = TDataValue(value);
  }
}

// Each Parse method handles one level of precedence and calls the next tighter one: or, and, not,
// comparison, sum, product, sign, primary. An instance holds references to the text and the
// definitions, so both must outlive Run, and FPos is the only reading position.
class TParser {
 public:
  TParser(const String& text, const TFieldDefs& defs) : FText(text), FDefs(defs) {}

  TNodePtr Run() {
    TNodePtr root = ParseOr();
    Skip();
    // The grammar stops at the first thing it cannot continue with, so leftovers must be rejected
    // here. "a < b < c" ends up here, at the second "<", because a comparison does not chain.
    if (FPos < FText.size()) SyntaxError(Position(), u"unerwartetes Zeichen '" + FText.substr(FPos, 1) + u"'");
    return root;
  }

 private:
  int Position() const { return static_cast<int>(FPos) + 1; }
  void Skip() {
    while (FPos < FText.size() && (FText[FPos] == u' ' || FText[FPos] == u'\t' || FText[FPos] == u'\r' || FText[FPos] == u'\n')) ++FPos;
  }
  static bool IsWordChar(Char c) {
    // Everything above 0x7F counts as a letter, so names with umlauts need no brackets. The dot
    // belongs to a word as well, which ReadNumber relies on to refuse "5.".
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.' || c > 0x7F;
  }
  // The next word (letters, digits, "_", "."), not consumed.
  String PeekWord() {
    Skip();
    std::size_t end = FPos;
    while (end < FText.size() && IsWordChar(FText[end])) ++end;
    return FText.substr(FPos, end - FPos);
  }
  bool AcceptWord(const char16_t* word) {
    const String w = PeekWord();
    // The whole word is compared, not a prefix, so a field called Orders is not taken for "or"
    // followed by "ders".
    if (w.empty() || !SameText(w, word)) return false;
    FPos += w.size();
    return true;
  }
  bool Accept(const char16_t* symbol) {
    Skip();
    const std::size_t n = std::char_traits<char16_t>::length(symbol);
    // At the end of the text, compare sees an empty remainder and reports a difference, so no
    // separate check for the end is needed.
    if (FText.compare(FPos, n, symbol) != 0) return false;
    FPos += n;
    return true;
  }
  void Expect(const char16_t* symbol) {
    if (!Accept(symbol)) SyntaxError(Position(), String(u"'") + symbol + u"' erwartet");
  }

  TNodePtr ParseOr() {
    TNodePtr left = ParseAnd();
    while (AcceptWord(u"or")) left = MakeOp(foOr, std::move(left), ParseAnd());
    return left;
  }
  TNodePtr ParseAnd() {
    TNodePtr left = ParseNot();
    while (AcceptWord(u"and")) left = MakeOp(foAnd, std::move(left), ParseNot());
    return left;
  }
  TNodePtr ParseNot() {
    // "not" sits above the comparison, so "not Qty = 5" negates the whole comparison and not just
    // Qty. The recursion allows "not not x".
    if (AcceptWord(u"not")) return MakeOp(foNot, ParseNot());
    return ParseComparison();
  }
  TNodePtr ParseComparison() {
    TNodePtr left = ParseSum();
    Skip();
    // Taken after the blanks, so a constant that TypeConstant cannot read is reported at the
    // operator's position.
    const int at = Position();
    if (AcceptWord(u"is")) {
      const bool negate = AcceptWord(u"not");
      if (!AcceptWord(u"null")) SyntaxError(Position(), u"NULL erwartet");
      TNodePtr n = MakeOp(foIsNull, std::move(left));
      n->Negate = negate;
      return n;
    }
    // "not" is only meaningful here before "like". If "like" does not follow, the position goes
    // back, and "Qty not 5" is then reported by Run at the "not".
    const std::size_t save = FPos;
    const bool negate = AcceptWord(u"not");
    if (AcceptWord(u"like")) {
      TNodePtr n = MakeOp(foLike, std::move(left), ParseSum());
      n->Negate = negate;
      return n;
    }
    FPos = save;
    // Order matters: the two-character operators must be tried before their first characters. With
    // "<" first, "Qty <= 5" would leave "=" where an operand is expected.
    static const struct {
      const char16_t* Text;
      TFilterOp Op;
    } kOps[] = {{u"<>", foNe}, {u"<=", foLe}, {u">=", foGe}, {u"=", foEq}, {u"<", foLt}, {u">", foGt}};
    for (const auto& op : kOps) {
      if (!Accept(op.Text)) continue;
      TNodePtr right = ParseSum();
      // Typing comes before the wildcard test below. A text facing a date, number or boolean field
      // has by then become a value or raised an error, so only genuine texts can turn into
      // foMatch.
      TypeConstant(*right, *left, at);
      TypeConstant(*left, *right, at);
      // 'Sm*' against a text: a match at the start (or end, or anywhere).
      if ((op.Op == foEq || op.Op == foNe) && right->Kind == TFilterNode::nkConst && right->Value.IsString() &&
          (right->Value.Str().find(u'*') != String::npos)) {
        TNodePtr n = MakeOp(foMatch, std::move(left), std::move(right));
        // "<>" with a wildcard is a match whose result is reversed. Evaluate tests for Null before
        // it applies Negate, so a Null name passes neither = 'Sm*' nor <> 'Sm*'.
        n->Negate = op.Op == foNe;
        return n;
      }
      return MakeOp(op.Op, std::move(left), std::move(right));
    }
    // An operand without a comparison is valid, so a boolean field can be a condition by itself;
    // Truth judges it later.
    return left;
  }
  TNodePtr ParseSum() {
    // The loop makes operators of equal rank group from the left: 10 - 3 - 2 becomes (10 - 3) - 2
    // = 5. ParseProduct does the same for * and /.
    TNodePtr left = ParseProduct();
    for (;;) {
      if (Accept(u"+")) left = MakeOp(foAdd, std::move(left), ParseProduct());
      else if (Accept(u"-")) left = MakeOp(foSub, std::move(left), ParseProduct());
      else return left;
    }
  }
  TNodePtr ParseProduct() {
    TNodePtr left = ParseUnary();
    for (;;) {
      if (Accept(u"*")) left = MakeOp(foMul, std::move(left), ParseUnary());
      else if (Accept(u"/")) left = MakeOp(foDiv, std::move(left), ParseUnary());
      else return left;
    }
  }
  TNodePtr ParseUnary() {
    if (Accept(u"-")) return MakeOp(foNeg, ParseUnary());
    return ParsePrimary();
  }
  TNodePtr ParsePrimary() {
    Skip();
    // Parentheses and function arguments come back here through ParseOr, so the count follows
    // their nesting and bounds that recursion at 200 levels. An error leaves FDepth raised, which
    // does no harm because the exception ends the parse.
    if (++FDepth > kMaxDepth) SyntaxError(Position(), u"zu tief geschachtelt");
    TNodePtr n = ParsePrimaryInner();
    --FDepth;
    return n;
  }
  TNodePtr ParsePrimaryInner() {
    if (FPos >= FText.size()) SyntaxError(Position(), u"Operand erwartet");
    const Char c = FText[FPos];
    if (c == u'(') {
      ++FPos;
      TNodePtr n = ParseOr();
      Expect(u")");
      return n;
    }
    if (c == u'\'') return MakeConst(TDataValue(ReadQuoted(u'\'')));
    if (c == u'[') {
      const int at = Position();
      // The name runs to the next "]" and is used exactly as written, blanks included. Brackets
      // are also the way to name a field that is called like a keyword or contains blanks.
      const std::size_t end = FText.find(u']', FPos);
      if (end == String::npos) SyntaxError(at, u"']' fehlt");
      const String name = FText.substr(FPos + 1, end - FPos - 1);
      FPos = end + 1;
      return MakeField(name, FDefs);
    }
    if (c == u'"') return MakeField(ReadQuoted(u'"'), FDefs);
    // Digits are tested before words, because PeekWord would accept them too and a number would
    // then be looked up as a field.
    if ((c >= u'0' && c <= u'9')) return ReadNumber();
    const String word = PeekWord();
    if (word.empty()) SyntaxError(Position(), u"Operand erwartet");
    const int at = Position();
    FPos += word.size();
    // These three words are constants wherever an operand may stand, so a field with such a name
    // has to be written in brackets or double quotes.
    if (SameText(word, u"null")) return MakeConst(TDataValue());
    if (SameText(word, u"true")) return MakeConst(TDataValue(true));
    if (SameText(word, u"false")) return MakeConst(TDataValue(false));
    Skip();
    // A bare word followed by "(" must be a known function; it is never retried as a field. The
    // error points at the word through at, since FPos has already moved on.
    if (FPos < FText.size() && FText[FPos] == u'(') {
      TFilterOp op;
      if (SameText(word, u"upper")) op = foUpper;
      else if (SameText(word, u"lower")) op = foLower;
      else SyntaxError(at, u"unbekannte Funktion '" + word + u"'");
      ++FPos;
      TNodePtr arg = ParseOr();
      Expect(u")");
      return MakeOp(op, std::move(arg));
    }
    return MakeField(word, FDefs);
  }
  String ReadQuoted(Char quote) {
    const int at = Position();
    String value;
    ++FPos;
    for (;;) {
      if (FPos >= FText.size()) SyntaxError(at, u"Zeichenkette nicht abgeschlossen");
      const Char c = FText[FPos++];
      if (c != quote) {
        value += c;
        continue;
      }
      // A doubled quote stands for one quote inside the text: 'O''Neil' gives O'Neil. The same
      // rule serves field names in double quotes.
      if (FPos < FText.size() && FText[FPos] == quote) {
        value += quote;
        ++FPos;
        continue;
      }
      return value;
    }
  }
  TNodePtr ReadNumber() {
    const std::size_t start = FPos;
    while (FPos < FText.size() && FText[FPos] >= u'0' && FText[FPos] <= u'9') ++FPos;
    bool real = false;
    // A point is taken only if a digit follows it. In "5." it is left over, and the word-character
    // test below refuses it, as it does the letter in "5kg".
    if (FPos + 1 < FText.size() && FText[FPos] == u'.' && FText[FPos + 1] >= u'0' && FText[FPos + 1] <= u'9') {
      real = true;
      ++FPos;
      while (FPos < FText.size() && FText[FPos] >= u'0' && FText[FPos] <= u'9') ++FPos;
    }
    if (FPos < FText.size() && IsWordChar(FText[FPos]))
      SyntaxError(static_cast<int>(FPos) + 1, u"keine gültige Zahl");
    const String digits = FText.substr(start, FPos - start);
    if (!real) {
      Int64 v;
      // Digits too large for Int64, such as 9223372036854775808, fall through and become a float
      // instead of an error.
      if (TryStrToInt64(digits, v)) return MakeConst(TDataValue(v));
    }
    TFormatSettings dot = TFormatSettings::EnglishUS();
    double d = 0;
    TryStrToFloat(digits, d, dot);
    return MakeConst(TDataValue(d));
  }

  static constexpr int kMaxDepth = 200;
  const String& FText;
  const TFieldDefs& FDefs;
  std::size_t FPos = 0;
  int FDepth = 0;
};

// --- evaluation

bool Truth(const TDataValue& v) { return !v.IsNull() && v.IsNumber() && v.ToFloat() != 0; }

int Compare(const TDataValue& a, const TDataValue& b) {
  // Two texts go through the engine's own text comparison; every other pairing is left to
  // CompareDataValues.
  if (a.IsString() && b.IsString()) return EngineCompareText(a.Str(), b.Str(), false);
  return CompareDataValues(a, b);
}

String AsText(const TDataValue& v) {
  if (v.IsString()) return v.Str();
  if (v.IsInt()) return IntToStr(v.Int());
  if (v.IsFloat()) return FloatToStr(v.Float());
  if (v.IsBool()) return v.Bool() ? u"True" : u"False";
  if (v.IsDecimal()) return v.DecimalText();
  return String();
}

// Whether the pattern piece matches the text at `at`; `one` (when not 0)
// stands for any one character.
bool PieceAt(const String& s, std::size_t at, const String& piece, Char one) {
  // The length test comes first, so the loop never reads past the text.
  if (at + piece.size() > s.size()) return false;
  for (std::size_t k = 0; k < piece.size(); ++k)
    if (piece[k] != s[at + k] && piece[k] != one) return false;
  return true;
}

// A pattern where `run` stands for any run of characters and `one` (when not
// 0) for one. The pieces between the runs are found from left to right, each
// at its first place after the one before: that place never fails where a
// later one would succeed, so there is no backtracking and the time grows
// with the text's length times the pattern's, whatever the text.
bool MatchPattern(const String& s, const String& p, Char run, Char one) {
  std::vector<String> pieces;
  String piece;
  for (Char c : p) {
    if (c == run) {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  pieces.push_back(piece);
  // Without a run the pattern has one piece, which must cover the whole text, so the lengths have
  // to agree.
  if (pieces.size() == 1) return s.size() == p.size() && PieceAt(s, 0, p, one);
  const String& head = pieces.front();
  const String& tail = pieces.back();
  // Head and tail may not overlap: 'ab*ba' must not match "aba", where 2 + 2 characters exceed 3.
  if (head.size() + tail.size() > s.size()) return false;
  if (!PieceAt(s, 0, head, one) || !PieceAt(s, s.size() - tail.size(), tail, one)) return false;
  // The middle pieces may use only the stretch between head and tail. For 'a*b*d' against "abcbd"
  // that is 1 to 4; "b" is found at 1 and the search would go on from 2. For 'Sm*' the tail is
  // empty and there is no middle piece, so the head alone decides.
  std::size_t at = head.size();
  const std::size_t end = s.size() - tail.size();
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    const String& middle = pieces[i];
    // Two runs side by side leave an empty piece, which adds no condition.
    if (middle.empty()) continue;
    while (at + middle.size() <= end && !PieceAt(s, at, middle, one)) ++at;
    if (at + middle.size() > end) return false;
    at += middle.size();
  }
  return true;
}

// SQL LIKE: % any run, _ one character.
bool Like(const String& s, const String& pattern) { return MatchPattern(s, pattern, u'%', u'_'); }

// 'Sm*', '*th', '*mi*': * stands for any run of characters.
bool Wildcard(const String& s, const String& pattern) { return MatchPattern(s, pattern, u'*', 0); }

bool IsMemoType(TFieldType t) { return t == ftMemo || t == ftFmtMemo || t == ftOraClob || t == ftWideMemo; }

// A memo's value as text, the way its field reads it.
TDataValue MemoText(const TDataValue& v, TFieldType type) {
  if (!v.IsBytes()) return v;
  const TBytes& b = v.Bytes();
  if (type == ftWideMemo) {
    String text;
    // Two bytes make one character, low byte first; an odd byte at the end is ignored.
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) text.push_back(static_cast<Char>(b[i] | (b[i + 1] << 8)));
    return TDataValue(text);
  }
  return TDataValue(AnsiToString(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
}

// SQL's three-valued logic: Null is "unknown".
TDataValue Unknown() { return TDataValue(); }

TDataValue Evaluate(const TFilterNode& n, const TRecordBuffer& record) {
  switch (n.Kind) {
    case TFilterNode::nkConst: return n.Value;
    case TFilterNode::nkField: {
      // A record with fewer values than definitions reads as Null in the missing slots instead of
      // being indexed out of range.
      if (n.Slot >= static_cast<int>(record.Values.size())) return TDataValue();
      const TDataValue& v = record.Values[n.Slot];
      return IsMemoType(n.FieldType) ? MemoText(v, n.FieldType) : v;
    }
    case TFilterNode::nkOp: break;
  }
  // Operators with one operand must return from this switch, because the code after it
  // dereferences B. "and" and "or" are here too, as they may be decided although one side is Null.
  switch (n.Op) {
    case foAnd: {
      // False wins over unknown, unknown over true.
      const TDataValue a = Evaluate(*n.A, record);
      // A false left side settles the result and the right side is not evaluated. Null and false
      // gives false, Null and true stays Null.
      if (!a.IsNull() && !Truth(a)) return TDataValue(false);
      const TDataValue b = Evaluate(*n.B, record);
      if (!b.IsNull() && !Truth(b)) return TDataValue(false);
      return a.IsNull() || b.IsNull() ? Unknown() : TDataValue(true);
    }
    case foOr: {
      const TDataValue a = Evaluate(*n.A, record);
      if (Truth(a)) return TDataValue(true);
      const TDataValue b = Evaluate(*n.B, record);
      if (Truth(b)) return TDataValue(true);
      return a.IsNull() || b.IsNull() ? Unknown() : TDataValue(false);
    }
    case foNot: {
      const TDataValue a = Evaluate(*n.A, record);
      // Unknown stays unknown when negated, so "not (Qty >= 5)" does not let a record with a Null
      // Qty pass.
      return a.IsNull() ? Unknown() : TDataValue(!Truth(a));
    }
    // The one operator that turns Null into a definite answer. With Negate set, a Null operand
    // gives true != true, which is false.
    case foIsNull: return TDataValue(Evaluate(*n.A, record).IsNull() != n.Negate);
    case foUpper:
    case foLower: {
      const TDataValue v = Evaluate(*n.A, record);
      if (v.IsNull()) return v;
      return TDataValue(n.Op == foUpper ? UnicodeUpperCase(AsText(v)) : UnicodeLowerCase(AsText(v)));
    }
    case foNeg: {
      const TDataValue v = Evaluate(*n.A, record);
      if (v.IsNull()) return v;
      // INT64_MIN has no positive counterpart in 64 bits and negating it would overflow, so it is
      // negated as a float.
      return v.IsInt() && v.Int() != INT64_MIN ? TDataValue(-v.Int()) : TDataValue(-v.ToFloat());
    }
    default: break;
  }
  const TDataValue a = Evaluate(*n.A, record);
  const TDataValue b = Evaluate(*n.B, record);
  // A comparison with Null is unknown, and so is arithmetic with it.
  if (a.IsNull() || b.IsNull()) return Unknown();
  switch (n.Op) {
    case foEq: return TDataValue(Compare(a, b) == 0);
    case foNe: return TDataValue(Compare(a, b) != 0);
    case foLt: return TDataValue(Compare(a, b) < 0);
    case foGt: return TDataValue(Compare(a, b) > 0);
    case foLe: return TDataValue(Compare(a, b) <= 0);
    case foGe: return TDataValue(Compare(a, b) >= 0);
    case foMatch: return TDataValue(Wildcard(AsText(a), AsText(b)) != n.Negate);
    case foLike: return TDataValue(Like(AsText(a), AsText(b)) != n.Negate);
    // Integers that would overflow are computed as floats.
    case foAdd: {
      // One text operand is enough to make + a concatenation: 'A' + 5 gives "A5".
      if (a.IsString() || b.IsString()) return TDataValue(AsText(a) + AsText(b));
      Int64 r;
      if (a.IsInt() && b.IsInt() && !__builtin_add_overflow(a.Int(), b.Int(), &r)) return TDataValue(r);
      return TDataValue(a.ToFloat() + b.ToFloat());
    }
    case foSub: {
      Int64 r;
      if (a.IsInt() && b.IsInt() && !__builtin_sub_overflow(a.Int(), b.Int(), &r)) return TDataValue(r);
      return TDataValue(a.ToFloat() - b.ToFloat());
    }
    case foMul: {
      Int64 r;
      if (a.IsInt() && b.IsInt() && !__builtin_mul_overflow(a.Int(), b.Int(), &r)) return TDataValue(r);
      return TDataValue(a.ToFloat() * b.ToFloat());
    }
    case foDiv:
      // Dividing by zero gives Null, so a comparison built on it is unknown and raises no error.
      // Division is done in floats even for integers: 7 / 2 is 3.5.
      if (b.ToFloat() == 0) return TDataValue();
      return TDataValue(a.ToFloat() / b.ToFloat());
    default: return TDataValue();
  }
}

// --- the filter buffer

constexpr std::size_t kHeaderSize = 10;
// A node is a 4-byte class, a 4-byte operator and three 2-byte words at offsets 8, 10 and 12,
// whose meaning depends on the class.
constexpr std::size_t kNodeSize = 14;
enum : unsigned { kClassBinary = 2, kClassField = 4, kClassConst = 5 };
enum : unsigned { kOpField = 13, kOpConst = 14 };
enum : unsigned {
  kTypeZString = 1, kTypeDate = 2, kTypeBoolean = 4, kTypeInt16 = 5, kTypeInt32 = 6, kTypeFloat = 7, kTypeBcd = 8,
  kTypeTime = 10, kTypeTimeStamp = 11,
};

// Walks the buffer recursively from the node at offset 0. Node references are relative to the node
// area and literal references to the pool, and both are checked before the bytes are read. Run
// must come first, since it sets the bounds the other methods use.
class TBufferReader {
 public:
  TBufferReader(const BYTE* data, std::size_t length, const TFieldDefs& defs)
      : FData(data), FLength(length), FDefs(defs) {}

  TNodePtr Run() {
    if (!FData || FLength < kHeaderSize) Fail(0, u"Filterpuffer zu kurz");
    // The header is five 16-bit words. The node area must end before the pool begins: three nodes
    // starting at 10 end at 10 + 3 * 14 = 52, so the pool may start at 52 or later.
    const unsigned version = Word(0), size = Word(2), count = Word(4), nodes = Word(6), pool = Word(8);
    if (version != 1) Fail(0, u"unbekannte Version");
    if (size > FLength || size < kHeaderSize) Fail(2, u"Größe passt nicht zum Puffer");
    if (count == 0 || nodes < kHeaderSize || nodes + count * kNodeSize > pool || pool > size)
      Fail(4, u"Knotenbereich liegt außerhalb des Puffers");
    // From here on the declared size is the limit for literals, not the length passed in, so bytes
    // after it are ignored.
    FSize = size;
    FCount = count;
    FNodes = nodes;
    FPool = pool;
    return Node(0, 0);
  }

 private:
  [[noreturn]] static void Fail(std::size_t offset, const String& what) {
    SyntaxError(static_cast<int>(offset), what);
  }
  unsigned Word(std::size_t at) const {
    if (at + 2 > FLength) Fail(at, u"Puffer zu kurz");
    // Put together byte by byte, low byte first, so neither alignment nor the machine's byte order
    // matters.
    return FData[at] | (FData[at + 1] << 8);
  }
  std::uint32_t DWord(std::size_t at) const { return Word(at) | (static_cast<std::uint32_t>(Word(at + 2)) << 16); }
  const BYTE* Literal(unsigned offset, std::size_t size, std::size_t at) const {
    if (FPool + offset + size > FSize) Fail(at, u"Literal liegt außerhalb des Puffers");
    return FData + FPool + offset;
  }
  String LiteralText(unsigned offset, std::size_t at) const {
    const BYTE* start = Literal(offset, 1, at);
    // Literal has ensured at least one byte, and the search for the closing zero stops at the
    // declared size.
    const BYTE* end = static_cast<const BYTE*>(std::memchr(start, 0, FSize - (start - FData)));
    if (!end) Fail(at, u"Text ohne Ende");
    return AnsiToString(std::string_view(reinterpret_cast<const char*>(start), end - start));
  }

  TNodePtr Node(unsigned offset, int depth) {
    const std::size_t at = FNodes + offset;
    // A reference must hit the start of a node: with three nodes only 0, 14 and 28 are valid.
    if (offset % kNodeSize != 0 || offset / kNodeSize >= FCount) Fail(at, u"ungültiger Knotenverweis");
    // Every node is visited at most once on a path; a cycle runs out of nodes.
    if (depth > static_cast<int>(FCount)) Fail(at, u"Knoten verweisen im Kreis");
    const std::uint32_t nodeClass = DWord(at), op = DWord(at + 4);
    switch (nodeClass) {
      case kClassBinary: {
        TFilterOp fop;
        switch (op) {
          case 3: fop = foEq; break;
          case 4: fop = foNe; break;
          case 5: fop = foGt; break;
          case 6: fop = foLt; break;
          case 7: fop = foGe; break;
          case 8: fop = foLe; break;
          case 10: fop = foAnd; break;
          case 11: fop = foOr; break;
          case 15: fop = foSub; break;
          case 16: fop = foAdd; break;
          case 18: fop = foMul; break;
          case 19: fop = foDiv; break;
          default: RaiseEngineError(EngineErrorNotSupported, Format(u"Filteroperator %d an Position %d", {static_cast<int>(op), static_cast<int>(at)}));
        }
        // Constants in the buffer carry their own type, so TypeConstant is not needed here.
        TNodePtr a = Node(Word(at + 8), depth + 1);
        TNodePtr b = Node(Word(at + 10), depth + 1);
        return MakeOp(fop, std::move(a), std::move(b));
      }
      case kClassField: {
        if (op != kOpField) Fail(at, u"Feldknoten mit falschem Operator");
        return MakeField(LiteralText(Word(at + 10), at), FDefs);
      }
      case kClassConst: {
        if (op != kOpConst) Fail(at, u"Konstante mit falschem Operator");
        return MakeConst(Constant(Word(at + 8), Word(at + 10), Word(at + 12), at));
      }
      default:
        RaiseEngineError(EngineErrorNotSupported, Format(u"Filterknoten der Klasse %d an Position %d", {static_cast<int>(nodeClass), static_cast<int>(at)}));
    }
  }

  TDataValue Constant(unsigned type, unsigned size, unsigned offset, std::size_t at) const {
    // The size stated in the node must cover the type, and the bytes must lie in the pool. Callers
    // copy with memcpy because a literal may be unaligned.
    auto need = [&](unsigned n) {
      if (size < n) Fail(at, u"Konstante zu kurz");
      return Literal(offset, n, at);
    };
    switch (type) {
      case kTypeZString: return TDataValue(LiteralText(offset, at));
      case kTypeFloat:
      case kTypeTimeStamp: {
        double d;
        std::memcpy(&d, need(8), 8);
        if (type == kTypeFloat) return TDataValue(d);
        // Refused before the conversion, which would otherwise have to handle infinities and
        // values out of range.
        if (!std::isfinite(d) || d < 0 || d > 1e15) Fail(at, u"ungültiger Zeitstempel");
        return TDataValue(TimeStampToDateTime(MSecsToTimeStamp(d)));
      }
      case kTypeInt32:
      case kTypeDate:
      case kTypeTime: {
        std::int32_t v;
        std::memcpy(&v, need(4), 4);
        if (type == kTypeInt32) return TDataValue(static_cast<Int64>(v));
        // Milliseconds become a fraction of a day: 21600000 of 86400000 gives 0.25, six in the
        // morning.
        if (type == kTypeTime) return TDataValue(static_cast<double>(v) / MSecsPerDay);
        if (v <= 0 || v > 3652059) Fail(at, u"ungültiges Datum");
        // The buffer counts days from another origin than TDateTime; DateDelta is the distance
        // between the two.
        return TDataValue(static_cast<double>(v - DateDelta));
      }
      case kTypeInt16: {
        std::int16_t v;
        std::memcpy(&v, need(2), 2);
        return TDataValue(static_cast<Int64>(v));
      }
      case kTypeBoolean: {
        std::uint16_t v;
        std::memcpy(&v, need(2), 2);
        return TDataValue(v != 0);
      }
      case kTypeBcd: {
        TBcd bcd;
        std::memcpy(&bcd, need(sizeof bcd), sizeof bcd);
        double d;
        if (!BcdToDouble(bcd, d)) Fail(at, u"ungültige Dezimalzahl");
        return TDataValue(d);
      }
      default:
        RaiseEngineError(EngineErrorNotSupported, Format(u"Konstantentyp %d an Position %d", {static_cast<int>(type), static_cast<int>(at)}));
    }
  }

  const BYTE* FData;
  std::size_t FLength;
  const TFieldDefs& FDefs;
  std::size_t FSize = 0, FCount = 0, FNodes = 0, FPool = 0;
};

}  // namespace

// These are defined here and not in the header, because unique_ptr needs the complete TFilterNode
// to destroy it and the header only declares that type.
TFilterExpression::TFilterExpression() = default;
TFilterExpression::TFilterExpression(TFilterExpression&&) noexcept = default;
TFilterExpression& TFilterExpression::operator=(TFilterExpression&&) noexcept = default;
TFilterExpression::~TFilterExpression() = default;

TFilterExpression TFilterExpression::Parse(const String& text, const TFieldDefs& defs) {
  TFilterExpression e;
  // A blank text leaves the tree empty, and Accepts then passes every record.
  if (Trim(text).empty()) return e;
  e.FRoot = TParser(text, defs).Run();
  return e;
}

TFilterExpression TFilterExpression::FromBuffer(const BYTE* data, std::size_t length, const TFieldDefs& defs) {
  TFilterExpression e;
  e.FRoot = TBufferReader(data, length, defs).Run();
  return e;
}

bool TFilterExpression::Accepts(const TRecordBuffer& record) const {
  return !FRoot || Truth(Evaluate(*FRoot, record));
}

std::vector<int> TFilterExpression::Slots() const {
  std::vector<int> slots;
  std::vector<const TFilterNode*> pending;
  if (FRoot) pending.push_back(FRoot.get());
  // An explicit stack replaces recursion; the order of the visits does not matter, as the slots
  // are sorted afterwards. Sorting has to precede unique, which removes only neighbouring
  // duplicates.
  while (!pending.empty()) {
    const TFilterNode* n = pending.back();
    pending.pop_back();
    if (n->Kind == TFilterNode::nkField && n->Slot >= 0) slots.push_back(n->Slot);
    if (n->A) pending.push_back(n->A.get());
    if (n->B) pending.push_back(n->B.get());
  }
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  return slots;
}

// --- decimals

bool DoubleToBcd(double value, int precision, int places, TBcd& bcd) {
  // The digits are ORed into Fraction below, so it must start as zeros.
  bcd = {};
  if (precision < 1 || precision > 64 || places < 0 || places > precision || !std::isfinite(value)) return false;
  const bool negative = value < 0;
  const double scaled = std::round(std::fabs(value) * std::pow(10.0, places));
  if (scaled >= std::pow(10.0, precision)) return false;
  // The digits of the scaled value exactly as the double holds it (past 2^53
  // dividing by ten step by step would lose them), `precision` of them, right-aligned.
  char text[80];
  std::snprintf(text, sizeof text, "%.0f", scaled);
  const std::size_t length = std::strlen(text);
  // Large powers of ten are not exact in a double, so the digits are counted again; a longer text
  // would make precision - length wrap around.
  if (length > static_cast<std::size_t>(precision)) return false;
  const std::string digits = std::string(precision - length, '0') + text;
  bcd.Precision = static_cast<BYTE>(precision);
  // A value that rounds to zero gets no sign: -0.001 with two places is stored as plain 0.
  bcd.SignSpecialPlaces = static_cast<BYTE>((negative && scaled != 0 ? 0x80 : 0) | places);
  for (int i = 0; i < precision; ++i) {
    const BYTE d = static_cast<BYTE>(digits[i] - '0');
    // Even digits go into the high nibble. -12.5 with precision 5 and 2 places scales to 1250, is
    // padded to "01250" and stored as 01 25 00 with 0x82 as the sign byte.
    bcd.Fraction[i / 2] |= i % 2 == 0 ? static_cast<BYTE>(d << 4) : d;
  }
  return true;
}

bool BcdToDouble(const TBcd& bcd, double& value) {
  const int precision = bcd.Precision, places = bcd.SignSpecialPlaces & 0x3F;
  if (precision < 1 || precision > 64 || places > precision) return false;
  double v = 0;
  for (int i = 0; i < precision; ++i) {
    const int d = i % 2 == 0 ? bcd.Fraction[i / 2] >> 4 : bcd.Fraction[i / 2] & 0x0F;
    // A nibble above 9 is no decimal digit. As with the other failures, value is left untouched.
    if (d > 9) return false;
    v = v * 10 + d;
  }
  // The digits are gathered as a whole number and scaled once: 01 25 00 with precision 5 gives
  // 1250, and two places make it 12.5.
  v /= std::pow(10.0, places);
  value = (bcd.SignSpecialPlaces & 0x80) ? -v : v;
  return true;
}
