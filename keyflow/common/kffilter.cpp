// The filter parser: a small lexer, a recursive-descent parser that builds a
// tree of nodes, and a writer that lays the tree out in the engine's filter
// buffer, children before parents, from the last node slot back to the root
// in slot 0.
#include "keyflow/common/kffilter.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "keyflow/common/kfStacks.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Dialogs.h"

namespace {

// Variable stands for every leaf, field names and constants alike; the node's dataType tells them
// apart.
enum TNodeType { Relational, Logical, Arithmetic, Variable };

enum TDataType { dtUnknown, dtString, dtFloat, dtDateTime, dtDate, dtTime, dtBoolean, dtInteger, dtBCD, dtSmallInt };

// The engine's operators and node classes.
enum CANOp : WORD {
  canEQ = 3, canNE = 4, canGT = 5, canLT = 6, canGE = 7, canLE = 8, canAND = 10, canOR = 11,
  canFIELD2 = 13, canCONST2 = 14, canMINUS = 15, canADD = 16, canMUL = 18, canDIV = 19,
};
enum TNodeClass : WORD { nodeBINARY = 2, nodeFIELD = 4, nodeCONST = 5 };

// The engine's field types of constants.
enum TConstType : WORD {
  fldZSTRING = 1, fldDATE = 2, fldBOOL = 4, fldINT16 = 5, fldINT32 = 6, fldFLOAT = 7, fldBCD = 8, fldTIME = 10,
  fldTIMESTAMP = 11,
};

// Five words, filled in at the end of TFilterWriter::Write.
constexpr std::size_t kHeaderSize = 10;
// Two double words, then up to three words: a constant uses all 14 bytes, while binary and field
// nodes leave the last word zero.
constexpr std::size_t kNodeSize = 14;
// Sizes and offsets in the buffer are words.
constexpr std::size_t kMaxBufferSize = 0xFFFF;
// (65535 - 10) / 14 gives 4680 nodes; a tree of that size ends at byte 65530 and leaves 5 bytes
// for literals.
constexpr int kMaxNodes = static_cast<int>((kMaxBufferSize - kHeaderSize) / kNodeSize);
// Parentheses and products nest the parser's routines; deeper input is refused
// rather than run the stack out.
constexpr int kMaxNesting = 256;
// Text constants and names written into the pool, in 8-bit characters.
constexpr std::size_t kMaxLiteralChars = 255;

const String kFieldNotFound = u"Field not found in Table. ";

// A node owns its children, so deleting the root frees the whole tree.
class TNode {
 public:
  TNode(TNodeType a_NodeType, const String& a_nodeOperator, TNode* a_child1, TNode* a_child2)
      : nodeType(a_NodeType), nodeOperator(a_nodeOperator), child1(a_child1), child2(a_child2) {}

  int nodeCount() const {
    return 1 + (child1 ? child1->nodeCount() : 0) + (child2 ? child2->nodeCount() : 0);
  }

  TNodeType nodeType;
  TDataType dataType = dtUnknown;  // for an operand; dtUnknown: a field name
  // The size of the BCD field this operand is compared with, set in MakeNode and used when the
  // constant is converted.
  int bcdSize = 0;
  String nodeOperator;
  // Counted from the start of the node area, not of the buffer. It is set when the node is
  // written, and the parent then copies it.
  int nodeOffset = 0;
  std::unique_ptr<TNode> child1;
  std::unique_ptr<TNode> child2;
};

// ftWord can share dtSmallInt with ftSmallint because the writer keeps just the low 16 bits. A
// type not listed gives dtUnknown, which the writer treats as a field name.
TDataType DataTypeOf(TFieldType type) {
  switch (type) {
    case ftString: return dtString;
    case ftSmallint:
    case ftWord: return dtSmallInt;
    case ftInteger:
    case ftAutoInc: return dtInteger;
    case ftBoolean: return dtBoolean;
    case ftFloat:
    case ftCurrency: return dtFloat;
    case ftBCD: return dtBCD;
    case ftDate: return dtDate;
    case ftTime: return dtTime;
    case ftDateTime: return dtDateTime;
    default: return dtUnknown;
  }
}

// The arithmetic signs count as name characters, so "Net-Price" is one token. Digits cannot start
// a name, which leaves them to the number branch of Token.
bool IsNameStart(Char c) {
  switch (c) {
    case u'!':
    case u'#':
    case u'$':
    case u'*':
    case u'+':
    case u'-':
    case u'/': return true;
    default: return c >= u'?' && c <= 0xFF;
  }
}

// Blanks belong to a name so that a field called "Order No" stays one token; PeekToken cuts the
// blanks that trail it.
bool IsNameChar(Char c) { return IsNameStart(c) || c == u' ' || (c >= u'0' && c <= u'9'); }
bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }
bool IsComparisonChar(Char c) { return c == u'<' || c == u'=' || c == u'>'; }

// The field of the table a name gives, ignoring case.
TField* FindTableField(TDataSet* table, const String& name) {
  if (!table) return nullptr;
  const TFields& fields = table->Fields();
  for (int i = 0; i < fields.Count(); ++i)
    if (AnsiSameText(fields[i]->GetFieldName(), name)) return fields[i];
  return nullptr;
}

Char AsciiUpper(Char c) { return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c; }

// One parse: the input, the grammar's stacks and the tree.
class TFilterParser {
 public:
  TFilterParser(const String& text, TDataSet* table) : FInput(text), FTable(table) {}

  ~TFilterParser() {
    // Nodes of a failed parse are still on the stack.
    while (FNodes.count() > 0) delete static_cast<TNode*>(FNodes.pop());
  }

  // Succeeds only if the grammar used up the whole input and left one node, the root. Ownership of
  // the tree passes to the caller; after a failure the destructor frees what is still stacked.
  std::unique_ptr<TNode> Run() {
    if (!L()) return nullptr;
    SkipBlanks();
    if (FPos < FInput.size()) return nullptr;
    if (FNodes.count() != 1) return nullptr;
    return std::unique_ptr<TNode>(static_cast<TNode*>(FNodes.pop()));
  }

 private:
  // --- lexer

  void SkipBlanks() {
    while (FPos < FInput.size() && (FInput[FPos] == u' ' || FInput[FPos] == u'\t')) ++FPos;
  }

  // Moves past leading blanks but leaves the token itself in the input until AcceptToken takes it.
  // Blanks trimmed from the token's end stay in the input too, and the next peek skips them.
  String PeekToken() {
    SkipBlanks();
    String t = Token();
    while (!t.empty() && t.back() == u' ') t.pop_back();
    return t;
  }

  // The order of the tests matters: keywords come before names, since the letters of AND and OR
  // could start a name as well. An empty result means the end of the input or a character that
  // starts no token, and AcceptToken refuses it.
  String Token() const {
    const std::size_t n = FInput.size();
    if (FPos >= n) return String();
    const Char c = FInput[FPos];
    if (c == u'(' || c == u')') return String(1, c);
    // Two neighbouring comparison characters form one token, whichever they are. "<=" is an
    // operator, while "=<" matches none in R, stays unread and makes Run fail.
    if (IsComparisonChar(c)) return FInput.substr(FPos, FPos + 1 < n && IsComparisonChar(FInput[FPos + 1]) ? 2 : 1);
    // Keywords are looked for only where L expects one. As an operand, ORDERNO must stay a name
    // and not become OR followed by DERNO.
    if (FKeywords) {
      auto startsWith = [&](const char* word) {
        std::size_t i = 0;
        for (; word[i]; ++i)
          if (FPos + i >= n || AsciiUpper(FInput[FPos + i]) != static_cast<Char>(word[i])) return false;
        return true;
      };
      if (startsWith("AND")) return FInput.substr(FPos, 3);
      if (startsWith("OR")) return FInput.substr(FPos, 2);
    }
    if (IsNameStart(c)) {
      std::size_t end = FPos + 1;
      while (end < n && IsNameChar(FInput[end])) ++end;
      return FInput.substr(FPos, end - FPos);
    }
    {
      std::size_t end = FPos;
      if (FInput[end] == u'-') ++end;
      if (end < n && IsDigit(FInput[end])) {
        while (end < n && IsDigit(FInput[end])) ++end;
        // Uses the separator of the format settings, so the number is cut out in the notation
        // StrToFloat reads later: with a comma set, "12,5" is one token.
        if (end < n && FInput[end] == FormatSettings.DecimalSeparator) {
          ++end;
          while (end < n && IsDigit(FInput[end])) ++end;
        }
        return FInput.substr(FPos, end - FPos);
      }
    }
    if (c == u'"') {
      // The quotes stay in the token, and Unquoted removes them when the constant is written.
      // Without a closing quote the token is empty and the parse fails.
      const std::size_t close = FInput.find(u'"', FPos + 1);
      if (close != String::npos) return FInput.substr(FPos, close - FPos + 1);
    }
    return String();
  }

  // Takes the token off the input. A token longer than the parser takes is a fault,
  // not a shorter token with the rest left in the input.
  bool AcceptToken(const String& t) {
    if (t.empty() || FInput.compare(FPos, t.size(), t) != 0) return false;
    if (StringToAnsi(t).size() > static_cast<std::size_t>(kfMaxFilterToken)) return false;
    FPos += t.size();
    FSymbols.push(t);
    return true;
  }

  // --- grammar

  bool Reduce(int n, const String& x) {
    // Replaces the n symbols of a finished rule by the rule's name. After "Price > 5" the stack
    // ends in R, > and E; Reduce(3, "R") pops these and leaves R. Only the number of symbols is
    // checked, not their texts.
    for (int i = 0; i < n; ++i) {
      if (FSymbols.count() == 0) return false;
      FSymbols.pop();
    }
    FSymbols.push(x);
    return true;
  }

  // Turns an operand into a leaf, or joins the two newest nodes under an operator. A leaf on the
  // left must name a field of the table, and the right operand takes that field's type: in "Price
  // > 5" with a float field, 5 becomes dtFloat while Price stays dtUnknown and is written as a
  // field. In "5 < Price" the 5 is looked up as a field, so without a field of that name the user
  // gets the message and the parse fails.
  bool MakeNode(TNodeType type, const String& text) {
    if (++FNodeCount > kMaxNodes) return false;
    if (type == Variable) {
      FNodes.push(new TNode(Variable, text, nullptr, nullptr));
      return true;
    }
    if (FNodes.count() < 2) return false;
    // The right operand was pushed last and comes off first. Holding both in unique_ptr frees them
    // on the early return below, when the parser's destructor can no longer reach them.
    std::unique_ptr<TNode> right(static_cast<TNode*>(FNodes.pop()));
    std::unique_ptr<TNode> left(static_cast<TNode*>(FNodes.pop()));
    if (left->nodeType == Variable) {
      TField* field = FindTableField(FTable, left->nodeOperator);
      if (!field) {
        MessageDlg(left->nodeOperator + u"\r" + kFieldNotFound, mtWarning, TMsgDlgButtons{mbOK});
        return false;
      }
      right->dataType = DataTypeOf(field->GetDataType());
      if (field->GetDataType() == ftBCD) right->bcdSize = field->GetSize();
    }
    FNodes.push(new TNode(type, text, left.release(), right.release()));
    return true;
  }

  // Joins comparisons with AND and OR, which rank equally and group from the left: "A=1 OR B=2 AND
  // C=3" becomes (A=1 OR B=2) AND C=3. Parentheses give another grouping.
  bool L() {
    // Each pair of parentheses passes through L and T and so costs two levels: 127 nested pairs
    // fit into 256 when no product surrounds them. A failing path leaves the count raised, which
    // does no harm because a failure ends the parse.
    if (++FDepth > kMaxNesting) return false;
    if (!R() || !Reduce(1, u"L")) return false;
    for (;;) {
      FKeywords = true;
      const String t = PeekToken();
      FKeywords = false;
      const String upper = UpperCase(t);
      if (upper != u"AND" && upper != u"OR") break;
      if (!AcceptToken(t) || !R() || !Reduce(3, u"L") || !MakeNode(Logical, t)) return false;
    }
    --FDepth;
    return true;
  }

  // Takes at most one comparison. In "A < B < C" the second sign stays unread, so the parse fails.
  // An expression without a comparison passes as it is.
  bool R() {
    if (!E() || !Reduce(1, u"R")) return false;
    const String t = PeekToken();
    if (t != u"<" && t != u"<>" && t != u"<=" && t != u">=" && t != u"=" && t != u">") return true;
    return AcceptToken(t) && E() && Reduce(3, u"R") && MakeNode(Relational, t);
  }

  // The loop joins each new term to the result so far, so (A)-(B)-(C) groups as ((A)-(B))-(C).
  bool E() {
    if (!T() || !Reduce(1, u"E")) return false;
    for (String t = PeekToken(); t == u"+" || t == u"-"; t = PeekToken())
      if (!AcceptToken(t) || !T() || !Reduce(3, u"E") || !MakeNode(Arithmetic, t)) return false;
    return true;
  }

  bool T() {
    if (++FDepth > kMaxNesting) return false;
    if (!P() || !Reduce(1, u"T")) return false;
    for (String t = PeekToken(); t == u"*" || t == u"/"; t = PeekToken())
      if (!AcceptToken(t) || !T() || !Reduce(3, u"T") || !MakeNode(Arithmetic, t)) return false;
    --FDepth;
    return true;
  }

  // A token other than an opening parenthesis becomes a leaf, be it a name, a number or quoted
  // text. At the end of the input the token is empty, so "A =" is refused here. Parentheses add no
  // node; they show only in the shape of the tree.
  bool P() {
    const String t = PeekToken();
    if (t != u"(") return AcceptToken(t) && Reduce(1, u"P") && MakeNode(Variable, t);
    if (!AcceptToken(t) || !L()) return false;
    const String close = PeekToken();
    return close == u")" && AcceptToken(close) && Reduce(3, u"P");
  }

  String FInput;
  std::size_t FPos = 0;
  TDataSet* FTable;
  bool FKeywords = false;
  int FDepth = 0;
  int FNodeCount = 0;
  TStackStr FSymbols;
  // Owns the nodes through plain pointers until MakeNode ties them into a parent or Run hands out
  // the root.
  TStackPtr FNodes;
};

// Lays a tree out in a buffer: the node area sized for the tree, the pool
// growing with the literals written.
class TFilterWriter {
 public:
  // nodeCount must be the exact count of the tree, as slots are handed out downwards from it and
  // the root has to land in slot 0. "A=1 AND B=2" has 7 nodes, so its pool starts at 10 + 7 * 14 =
  // 108. The node area starts zeroed, so fields a node leaves unset read as 0.
  TFilterWriter(std::size_t nodeCount, TDataSet* table)
      : FBuffer(kHeaderSize + kNodeSize * nodeCount, 0), FNodeCount(nodeCount), FNextIndex(nodeCount), FTable(table) {}

  // False when the literals would take the buffer past the size its header can give.
  bool Write(TNode& root) {
    // The nodes go first because the header holds the total size, which is known only once the
    // last literal is in the pool.
    traverse(root);
    if (FBuffer.size() > kMaxBufferSize) return false;
    PutWord(0, 1);
    PutWord(2, FBuffer.size());
    PutWord(4, FNodeCount);
    PutWord(6, kHeaderSize);
    PutWord(8, PoolStart());
    return true;
  }

  TkfFilterBuffer Take() { return std::move(FBuffer); }

 private:
  std::size_t PoolStart() const { return kHeaderSize + kNodeSize * FNodeCount; }
  std::size_t Pool() const { return FBuffer.size() - PoolStart(); }

  // Stores the low byte first and drops whatever exceeds 16 bits.
  void PutWord(std::size_t at, std::size_t v) {
    FBuffer[at] = static_cast<BYTE>(v & 0xFF);
    FBuffer[at + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
  }
  void PutDWord(std::size_t at, std::uint32_t v) {
    PutWord(at, v & 0xFFFF);
    PutWord(at + 2, v >> 16);
  }

  // Appends a literal; answers its offset in the pool. The header's words cap
  // the offsets: past them the whole buffer is refused in Write.
  std::size_t AddLiteral(const void* data, std::size_t size) {
    const std::size_t offset = Pool();
    const BYTE* p = static_cast<const BYTE*>(data);
    FBuffer.insert(FBuffer.end(), p, p + size);
    return offset;
  }
  std::size_t AddText(const String& text) {
    // A longer text is cut to 255 characters; the size passed on includes the closing zero.
    AnsiString s = StringToAnsi(text);
    if (s.size() > kMaxLiteralChars) s.resize(kMaxLiteralChars);
    return AddLiteral(s.c_str(), s.size() + 1);
  }

  std::size_t NextSlot() {
    --FNextIndex;
    return kHeaderSize + kNodeSize * FNextIndex;
  }

  void addBinaryNode(TNode& node, CANOp a_operation) {
    // Both children must be written already, since their offsets are copied here; traverse sees to
    // that.
    const std::size_t at = NextSlot();
    node.nodeOffset = static_cast<int>(kNodeSize * FNextIndex);
    PutDWord(at, nodeBINARY);
    PutDWord(at + 4, a_operation);
    PutWord(at + 8, node.child1->nodeOffset);
    PutWord(at + 10, node.child2->nodeOffset);
  }

  // The field's own number in the table; 0 for a name no field of the table has.
  void addFieldNode(TNode& node) {
    const std::size_t at = NextSlot();
    node.nodeOffset = static_cast<int>(kNodeSize * FNextIndex);
    const TField* field = FindTableField(FTable, node.nodeOperator);
    PutDWord(at, nodeFIELD);
    PutDWord(at + 4, canFIELD2);
    PutWord(at + 8, field ? field->GetFieldNo() : 0);
    PutWord(at + 10, AddText(node.nodeOperator));
  }

  void addConstantNode(TNode& node, TConstType type, const void* value, std::size_t size) {
    // Kept as an index, not a pointer: AddLiteral grows the buffer and may move its storage.
    const std::size_t at = NextSlot();
    node.nodeOffset = static_cast<int>(kNodeSize * FNextIndex);
    PutDWord(at, nodeCONST);
    PutDWord(at + 4, canCONST2);
    PutWord(at + 8, type);
    PutWord(at + 10, size);
    PutWord(at + 12, AddLiteral(value, size));
  }

  // Text of the types that are written unquoted: the quotes of a quoted text
  // go, the trailing blanks of any other.
  static String Unquoted(const String& text) {
    if (!text.empty() && text.front() == u'"') return text.size() >= 2 ? text.substr(1, text.size() - 2) : String();
    String s = text;
    while (!s.empty() && s.back() == u' ') s.pop_back();
    return s;
  }

  // The type comes from the field on the other side of the operator. Numeric texts reach their
  // converters as they stand, whereas text, date, time and boolean constants lose their quotes
  // first.
  void addConstant(TNode& node) {
    const String& text = node.nodeOperator;
    switch (node.dataType) {
      case dtString: {
        AnsiString s = StringToAnsi(Unquoted(text));
        if (s.size() > kMaxLiteralChars) s.resize(kMaxLiteralChars);
        addConstantNode(node, fldZSTRING, s.c_str(), s.size() + 1);
        break;
      }
      case dtFloat: {
        const double v = StrToFloat(text);
        addConstantNode(node, fldFLOAT, &v, sizeof v);
        break;
      }
      case dtBCD: {
        TBcd bcd;
        // A value that does not fit raises an exception, so ParseFilterText then ends by throwing
        // and not by returning an empty buffer.
        if (EngineBcdFromFloat(StrToFloat(text), 32, node.bcdSize, bcd) != 0)
          throw EConvertError(u"'" + text + u"' ist kein gültiger Dezimalwert");
        addConstantNode(node, fldBCD, &bcd, sizeof bcd);
        break;
      }
      case dtInteger: {
        const std::int32_t v = StrToInt(text);
        addConstantNode(node, fldINT32, &v, sizeof v);
        break;
      }
      case dtSmallInt: {
        // The mask lets signed and unsigned fields share one path: -1 is stored as 0xFFFF and
        // 40000 as 0x9C40.
        const std::uint16_t v = static_cast<std::uint16_t>(StrToInt(text) & 0xFFFF);
        addConstantNode(node, fldINT16, &v, sizeof v);
        break;
      }
      case dtDateTime: {
        const String s = Unquoted(text);
        // A blank in the text means that a time follows the date; without one the value is
        // midnight of that day.
        const TDateTime value = s.find(u' ') != String::npos ? StrToDateTime(s) : StrToDate(s);
        const double msecs = TimeStampToMSecs(DateTimeToTimeStamp(value));
        addConstantNode(node, fldTIMESTAMP, &msecs, sizeof msecs);
        break;
      }
      case dtDate: {
        const std::int32_t day = DateTimeToTimeStamp(std::trunc(StrToDate(Unquoted(text)))).Date;
        addConstantNode(node, fldDATE, &day, sizeof day);
        break;
      }
      case dtTime: {
        // Milliseconds since midnight: 10:30 gives 37800000.
        const std::int32_t msecs = DateTimeToTimeStamp(StrToTime(Unquoted(text))).Time;
        addConstantNode(node, fldTIME, &msecs, sizeof msecs);
        break;
      }
      case dtBoolean: {
        const String s = Unquoted(text);
        // Only the first letter counts: "True" and "t" give 0xFFFF, everything else, including an
        // empty text, gives 0.
        const std::uint16_t v = !s.empty() && (s.front() == u'T' || s.front() == u't') ? 0xFFFF : 0;
        addConstantNode(node, fldBOOL, &v, sizeof v);
        break;
      }
      case dtUnknown: addFieldNode(node); break;
    }
  }

  // Writes both children before their parent while the slots run downwards. For "A=1 AND B=2", A
  // takes slot 6, 1 slot 5, the first = slot 4, B slot 3, 2 slot 2, the second = slot 1 and AND
  // slot 0.
  void traverse(TNode& node) {
    if (node.child1) traverse(*node.child1);
    if (node.child2) traverse(*node.child2);
    switch (node.nodeType) {
      // The operator is kept as typed, perhaps "and", so it is compared in upper case.
      case Logical: addBinaryNode(node, UpperCase(node.nodeOperator) == u"AND" ? canAND : canOR); break;
      case Arithmetic: {
        const String& op = node.nodeOperator;
        addBinaryNode(node, op == u"+" ? canADD : op == u"-" ? canMINUS : op == u"*" ? canMUL : canDIV);
        break;
      }
      case Relational: {
        const String& op = node.nodeOperator;
        // R lets through six signs only, so the last case is "<>".
        const CANOp code = op == u"<"    ? canLT
                           : op == u">"  ? canGT
                           : op == u"<=" ? canLE
                           : op == u">=" ? canGE
                           : op == u"="  ? canEQ
                                         : canNE;
        addBinaryNode(node, code);
        break;
      }
      case Variable: addConstant(node); break;
    }
  }

  TkfFilterBuffer FBuffer;
  std::size_t FNodeCount;
  std::size_t FNextIndex;
  TDataSet* FTable;
};

// The cursor reads its keyset again on a refresh, and only then shows a
// changed filter; so every dataset refreshes here, not only indexed tables.
void Resynchronise(TBDEDataSet* table) { table->Refresh(); }

}  // namespace

// An empty buffer means that the text could not be parsed or the result is too large; a successful
// one holds at least the header and one node.
TkfFilterBuffer ParseFilterText(const String& text, TDataSet* table) {
  std::unique_ptr<TNode> root = TFilterParser(text, table).Run();
  if (!root) return {};
  TFilterWriter writer(root->nodeCount(), table);
  if (!writer.Write(*root)) return {};
  return writer.Take();
}

void DropTableFilter(TBDEDataSet* table, hEngineFilter& hFilter) {
  if (!hFilter) return;
  // A cursor closed since has taken its filters with it.
  if (table && table->GetHandle()) {
    EngineDeactivateFilter(table->GetHandle(), hFilter);
    EngineDropFilter(table->GetHandle(), hFilter);
  }
  // Cleared in either case, so a second call does nothing.
  hFilter = 0;
}

bool ApplyTableFilter(const String& text, TBDEDataSet* table, hEngineFilter& hFilter, bool force) {
  if (!table) return false;
  // On a closed table, unless forced, the text is not even parsed: the handle is cleared and the
  // call counts as a success.
  if (!table->GetActive() && !force) {
    hFilter = 0;
    return true;
  }
  if (text.empty()) {
    DropTableFilter(table, hFilter);
    if (table->GetActive()) Resynchronise(table);
    return true;
  }
  const TkfFilterBuffer buffer = ParseFilterText(text, table);
  if (buffer.empty()) return false;
  // The new filter goes on before the old one comes off, so that a refused
  // buffer leaves the table filtered as it was.
  hEngineFilter added = 0;
  if (EngineAddFilter(table->GetHandle(), 0, 1, false, buffer.data(), nullptr, added) != 0) return false;
  DropTableFilter(table, hFilter);
  // The old filter is already gone and hFilter is 0, so a refusal at this point leaves the table
  // unfiltered.
  if (EngineActivateFilter(table->GetHandle(), added) != 0) {
    EngineDropFilter(table->GetHandle(), added);
    return false;
  }
  hFilter = added;
  if (table->GetActive()) Resynchronise(table);
  return true;
}

// Unlike ApplyTableFilter, this removes the old filter first, so a failure leaves none. An empty
// callback just takes the filter off.
bool ApplyFilterCallback(TEngineFilterCallback callback, TBDEDataSet* table, hEngineFilter& hFilter) {
  if (!table) return false;
  DropTableFilter(table, hFilter);
  if (!callback) {
    if (table->GetActive()) Resynchronise(table);
    return true;
  }
  TEngineCursor* cursor = table->GetHandle();
  if (!cursor) return false;
  if (EngineAddFilter(cursor, reinterpret_cast<std::intptr_t>(table), 1, false, nullptr, std::move(callback), hFilter) !=
      0) {
    hFilter = 0;
    return false;
  }
  EngineActivateFilter(cursor, hFilter);
  if (table->GetActive()) Resynchronise(table);
  return true;
}
