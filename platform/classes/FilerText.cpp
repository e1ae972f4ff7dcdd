// The text form of form data ("object Form1: TForm1 ... end") and its
// conversion to and from the binary form, so that forms can be described
// as text and read through the same reader.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/classes/Components.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Idents.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

using orv::detail::SameIdent;

namespace {

// Converts form data from text to binary and back, and wraps both directions for single
// components. Towards binary, a lexer holds one current token; a converter inspects it, writes the
// matching bytes through TWriter and advances. Each converter method starts on its first token and
// leaves the lexer on the one after its last. Towards text, a second converter peeks at the next
// value type in TReader, consumes the value and appends lines to one string. The two directions
// depend on each other: what the second spells, the first has to be able to parse.
constexpr int kIndentStep = 2;
// 32 bytes give 64 hex digits on a line. The parser skips line breaks between digits, so the width
// affects layout and not data.
constexpr int kBinaryBytesPerLine = 32;
// Objects and values count together: an integer property of the outermost object sits at depth 2.
// The limit turns runaway recursion into a parser error that names the line.
constexpr int kMaxTextNesting = 512;
constexpr char kOutOfRange[] = "Gleitkommazahl außerhalb des gültigen Bereichs";

bool IsAlpha(Char c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }

// A name the parser reads back as one symbol: a letter or '_', then letters,
// digits, '_' and '.'.
bool IsSymbolText(std::u16string_view s) {
  // Has to agree with the symbol branch of TTextParser::Next. If the two accept different
  // characters, names written by TBinaryToText may no longer parse.
  if (s.empty() || !IsAlpha(s[0])) return false;
  for (Char c : s)
    if (!IsAlpha(c) && !IsDigit(c) && c != u'.') return false;
  return true;
}

// Words that open or close an object or an item where a property name may stand.
bool IsKeyword(std::u16string_view s) {
  for (std::u16string_view word : {u"object", u"inherited", u"inline", u"end"})
    if (SameIdent(s, word)) return true;
  return false;
}

// ---- Text to binary ----

enum class TToken { Eof, Symbol, String, Integer, Float, Char };

// Splits the text into tokens and holds one of them, the current one. FPos already stands behind
// that token, which lets RawHexBlock take over the raw characters following a "{".
class TTextParser {
 public:
  // Loads the first token at once, so the caller can look at Kind straight away. Malformed text at
  // the very start therefore raises from the constructor.
  explicit TTextParser(String text) : FText(std::move(text)) { Next(); }

  TToken Kind() const { return FKind; }
  const String& Value() const { return FValue; }
  // This and the two numeric accessors keep the value of an earlier token when the current one is
  // of another kind, so check Kind first.
  Char CharValue() const { return FChar; }
  Int64 IntValue() const { return FInt; }
  double FloatValue() const { return FFloat; }
  // Is 0 when no type letter followed the number; Next resets it for each token.
  Char FloatSuffix() const { return FSuffix; }

  bool IsChar(Char c) const { return FKind == TToken::Char && FChar == c; }
  bool IsSymbol(std::u16string_view s) const { return FKind == TToken::Symbol && SameIdent(FValue, s); }

  // The line is that of the current token, because line breaks after a token are counted only when
  // the next one is fetched.
  [[noreturn]] void Error(std::string_view what) const {
    throw EParserError(orv::detail::Text(what) + u" in Zeile " + orv::detail::Text(std::to_string(FLine)));
  }
  void ExpectChar(Char c) {
    if (!IsChar(c)) Error(std::string("'") + static_cast<char>(c) + "' erwartet");
    Next();
  }
  String ExpectSymbol() {
    if (FKind != TToken::Symbol) Error("Bezeichner erwartet");
    // Copied before advancing, because Next clears FValue.
    String s = FValue;
    Next();
    return s;
  }

  // After a "{" token: the hex digits up to "}" (blanks and line breaks
  // allowed between them), then the token after the "}".
  std::vector<BYTE> RawHexBlock() {
    std::vector<BYTE> bytes;
    // Holds the first digit of a pair, or -1 between pairs. For "4A" it keeps 4, then 4 * 16 + 10
    // = 74 is stored and it returns to -1.
    int high = -1;
    for (;;) {
      SkipBlanks();
      if (FPos >= FText.size()) Error("'}' erwartet");
      const Char c = FText[FPos++];
      if (c == u'}') break;
      const int v = HexValue(c);
      if (v < 0) Error("Ungültige Binärdaten");
      if (high < 0) {
        high = v;
      } else {
        bytes.push_back(static_cast<BYTE>(high * 16 + v));
        high = -1;
      }
    }
    // A digit is left without its partner, so the block had an odd number of digits.
    if (high >= 0) Error("Ungültige Binärdaten");
    Next();
    return bytes;
  }

  void Next() {
    SkipBlanks();
    // Cleared before the end-of-text test, so that an Eof token carries no leftover text or suffix
    // either.
    FValue.clear();
    FSuffix = 0;
    if (FPos >= FText.size()) {
      FKind = TToken::Eof;
      return;
    }
    const Char c = FText[FPos];
    if (IsAlpha(c)) {
      // Dots belong to the symbol, so a qualified name such as Font.Size arrives as one token.
      const std::size_t start = FPos;
      while (FPos < FText.size() && (IsAlpha(FText[FPos]) || IsDigit(FText[FPos]) || FText[FPos] == u'.')) ++FPos;
      FValue = FText.substr(start, FPos - start);
      FKind = TToken::Symbol;
    } else if (c == u'\'' || c == u'#') {
      ReadStringToken();
    } else if (IsDigit(c) || c == u'$' || (c == u'-' && FPos + 1 < FText.size() && (IsDigit(FText[FPos + 1]) || FText[FPos + 1] == u'$'))) {
      // A minus sign counts as part of the number only if a digit or "$" follows directly: "-5" is
      // one token, while "- 5" is a character token and then an integer.
      ReadNumber();
    } else {
      FKind = TToken::Char;
      FChar = c;
      ++FPos;
    }
  }

 private:
  static int HexValue(Char c) {
    if (IsDigit(c)) return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  void SkipBlanks() {
    // Every character up to the space counts as blank, tabs and control characters included. Line
    // feeds alone raise the line number, so a CR LF pair counts once.
    while (FPos < FText.size() && FText[FPos] <= u' ') {
      if (FText[FPos] == u'\n') ++FLine;
      ++FPos;
    }
  }

  // Joins directly adjacent quoted pieces and character codes into one token: 'a'#10'b' gives
  // three characters. A blank ends the token, which is what separates two strings standing one
  // after the other in a list.
  void ReadStringToken() {
    FKind = TToken::String;
    for (;;) {
      if (FPos < FText.size() && FText[FPos] == u'\'') {
        ++FPos;
        for (;;) {
          // A quoted piece has to close on its own line, so a forgotten quote is reported where it
          // happened and does not swallow the following lines.
          if (FPos >= FText.size() || FText[FPos] == u'\n' || FText[FPos] == u'\r') Error("Ungültige Zeichenkette");
          if (FText[FPos] == u'\'') {
            // Two quotes in a row stand for one quote in the value: 'It''s' reads as It's.
            if (FPos + 1 < FText.size() && FText[FPos + 1] == u'\'') {
              FValue += u'\'';
              FPos += 2;
              continue;
            }
            ++FPos;
            break;
          }
          FValue += FText[FPos++];
        }
      } else if (FPos < FText.size() && FText[FPos] == u'#') {
        ++FPos;
        std::uint32_t code = 0;
        bool hex = false;
        if (FPos < FText.size() && FText[FPos] == u'$') {
          hex = true;
          ++FPos;
        }
        const std::size_t start = FPos;
        while (FPos < FText.size() && (hex ? HexValue(FText[FPos]) >= 0 : IsDigit(FText[FPos]))) {
          // For #$41 the code goes from 4 to 4 * 16 + 1 = 65, the letter A; #65 gives the same in
          // decimal.
          code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(hex ? HexValue(FText[FPos]) : FText[FPos] - u'0');
          // Tested after every digit, so the code stays small enough that the multiplication above
          // cannot overflow, however many digits follow.
          if (code > 0xFFFF) Error("Ungültiger Zeichencode");
          ++FPos;
        }
        if (FPos == start) Error("Ungültiger Zeichencode");
        FValue += static_cast<Char>(code);
      } else {
        return;
      }
    }
  }

  // Reads "$" numbers as hexadecimal integers. For the rest it gathers the characters loosely and
  // lets from_chars judge them: "1.2.3" is collected whole and then refused, because from_chars
  // stops before the second point.
  void ReadNumber() {
    const std::size_t start = FPos;
    bool negative = false;
    if (FText[FPos] == u'-') {
      negative = true;
      ++FPos;
    }
    if (FPos < FText.size() && FText[FPos] == u'$') {
      ++FPos;
      std::uint64_t v = 0;
      const std::size_t digits = FPos;
      while (FPos < FText.size() && HexValue(FText[FPos]) >= 0) {
        // With one of the top four bits set, another digit would push it out of the 64 bits.
        // Sixteen significant digits are therefore the most that pass.
        if (v >> 60) Error("Zahl zu groß");
        v = v * 16 + static_cast<std::uint64_t>(HexValue(FText[FPos++]));
      }
      if (FPos == digits) Error("Ungültige Zahl");
      FKind = TToken::Integer;
      FInt = negative ? -static_cast<Int64>(v) : static_cast<Int64>(v);
      return;
    }
    bool isFloat = false;
    while (FPos < FText.size()) {
      const Char c = FText[FPos];
      if (IsDigit(c)) {
        ++FPos;
      } else if (c == u'.' || c == u'e' || c == u'E') {
        isFloat = true;
        ++FPos;
        // A sign inside a number is accepted directly after the exponent letter, as in 1e-5;
        // anywhere else it ends the number.
        if ((c == u'e' || c == u'E') && FPos < FText.size() && (FText[FPos] == u'+' || FText[FPos] == u'-')) ++FPos;
      } else {
        break;
      }
    }
    std::string ascii;
    // The scan let through nothing but ASCII characters, so the narrowing loses nothing.
    for (std::size_t i = start; i < FPos; ++i) ascii += static_cast<char>(FText[i]);
    if (isFloat) {
      const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), FFloat);
      // The error code covers values a double cannot hold; the pointer test makes sure that the
      // whole text was used.
      if (ec != std::errc() || ptr != ascii.data() + ascii.size()) Error("Ungültige Gleitkommazahl");
      FKind = TToken::Float;
      // The type letter has to touch the number, and it is looked for after floats only. "5.0s" is
      // one token, but "5s" is the integer 5 followed by a symbol.
      if (FPos < FText.size()) {
        const Char s = FText[FPos];
        if (s == u's' || s == u'S' || s == u'c' || s == u'C' || s == u'd' || s == u'D') {
          FSuffix = orv::detail::AsciiLower(s);
          ++FPos;
        }
      }
    } else {
      const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), FInt);
      if (ec != std::errc() || ptr != ascii.data() + ascii.size()) Error("Ungültige Zahl");
      FKind = TToken::Integer;
    }
  }

  String FText;
  std::size_t FPos = 0;
  int FLine = 1;
  TToken FKind = TToken::Eof;
  String FValue;
  Char FChar = 0;
  Int64 FInt = 0;
  double FFloat = 0;
  Char FSuffix = 0;
};

// Recursive descent over the tokens, writing while it parses. What was written before an error
// stays in the output stream.
class TTextToBinary {
 public:
  TTextToBinary(TTextParser& parser, TWriter& writer) : P(parser), W(writer) {}

  void Convert() {
    W.WriteSignature();
    ConvertObject();
    if (P.Kind() != TToken::Eof) P.Error("Text nach dem Ende des Objekts");
  }

 private:
  // Counts one level for the lifetime of a ConvertObject or ConvertValue call, so the depth drops
  // again on every early return.
  struct TNest {
    explicit TNest(TTextToBinary& c) : C(c) {
      if (++C.FDepth > kMaxTextNesting) C.P.Error("Zu tief verschachtelt");
    }
    ~TNest() { --C.FDepth; }
    TTextToBinary& C;
  };

  bool AtObjectStart() const { return P.IsSymbol(u"object") || P.IsSymbol(u"inherited") || P.IsSymbol(u"inline"); }

  // Writes prefix, class name, name, properties, end mark, children, end mark. The text has to
  // keep the same order: once a nested object has begun, a further property is refused because an
  // object is expected.
  void ConvertObject() {
    TNest nest(*this);
    TFilerFlags flags;
    if (P.IsSymbol(u"inherited"))
      flags.Include(ffInherited);
    else if (P.IsSymbol(u"inline"))
      flags.Include(ffInline);
    else if (!P.IsSymbol(u"object"))
      P.Error("'object' erwartet");
    P.Next();
    String name = P.ExpectSymbol();
    String className;
    if (P.IsChar(u':')) {
      P.Next();
      className = P.ExpectSymbol();
    } else {
      // A lone symbol is the class of an unnamed object: "object TPanel" stores TPanel as the
      // class and an empty name.
      className = name;
      name.clear();
    }
    int position = 0;
    if (P.IsChar(u'[')) {
      P.Next();
      if (P.Kind() != TToken::Integer) P.Error("Zahl erwartet");
      position = static_cast<int>(P.IntValue());
      P.Next();
      P.ExpectChar(u']');
      // This flag is what makes WritePrefix store the position; without it the number is not
      // written.
      flags.Include(ffChildPos);
    }
    W.WritePrefix(flags, position);
    W.WriteStr(className);
    W.WriteStr(name);
    while (!P.IsSymbol(u"end") && !AtObjectStart()) ConvertProperty();
    // Closes the properties; the second end mark closes the children. Both are needed even for
    // empty lists, because the reader expects each in turn.
    W.WriteListEnd();
    while (!P.IsSymbol(u"end")) ConvertObject();
    W.WriteListEnd();
    P.Next();
  }

  void ConvertProperty() {
    // Both loops that call this run until they see "end", so running out of text is reported as
    // the missing "end" and not as a missing name.
    if (P.Kind() == TToken::Eof) P.Error("'end' erwartet");
    const String name = P.ExpectSymbol();
    W.WriteStr(name);
    P.ExpectChar(u'=');
    ConvertValue();
  }

  // Simple values are finished in the first switch. A Char token falls through to the second,
  // which picks the structure by its opening bracket.
  void ConvertValue() {
    TNest nest(*this);
    switch (P.Kind()) {
      case TToken::Integer:
        W.WriteInteger(P.IntValue());
        P.Next();
        return;
      case TToken::Float:
        switch (P.FloatSuffix()) {
          case u's':
            // Checked first because converting a double beyond the range of float is undefined;
            // 1e39s is refused here.
            if (!(std::fabs(P.FloatValue()) <= std::numeric_limits<float>::max())) P.Error(kOutOfRange);
            W.WriteSingle(static_cast<float>(P.FloatValue()));
            break;
          case u'c':
            // WriteCurrency makes the same test, but its error could not name the line.
            if (!CurrencyInRange(P.FloatValue())) P.Error(kOutOfRange);
            W.WriteCurrency(P.FloatValue());
            break;
          case u'd':
            W.WriteDate(P.FloatValue());
            break;
          default:
            W.WriteFloat(P.FloatValue());
        }
        P.Next();
        return;
      case TToken::String: {
        String s = P.Value();
        P.Next();
        // A plus sign joins string tokens, so a long string can be spread over several lines and
        // is still stored as one value.
        while (P.IsChar(u'+')) {
          P.Next();
          if (P.Kind() != TToken::String) P.Error("Zeichenkette erwartet");
          s += P.Value();
          P.Next();
        }
        W.WriteString(s);
        return;
      }
      case TToken::Symbol:
        // WriteIdent turns True, False, nil and Null into their own value types, so they need no
        // case here.
        W.WriteIdent(P.Value());
        P.Next();
        return;
      case TToken::Char:
        break;
      case TToken::Eof:
        P.Error("Wert erwartet");
    }
    switch (P.CharValue()) {
      case u'[':
        P.Next();
        W.WriteValue(vaSet);
        // Skips the name loop for "[]", which would otherwise demand a name. The empty string
        // written further down ends the set in either case.
        if (!P.IsChar(u']'))
          for (;;) {
            W.WriteStr(P.ExpectSymbol());
            if (P.IsChar(u']')) break;
            P.ExpectChar(u',');
          }
        P.Next();
        W.WriteStr(String());
        return;
      case u'(':
        P.Next();
        // Items follow each other without commas. If the text ends before the ")", ConvertValue
        // raises on the Eof token, so the loop cannot run on.
        W.WriteListBegin();
        while (!P.IsChar(u')')) ConvertValue();
        P.Next();
        W.WriteListEnd();
        return;
      case u'{':
        ConvertBinary();
        return;
      case u'<':
        P.Next();
        W.WriteValue(vaCollection);
        while (!P.IsChar(u'>')) {
          if (!P.IsSymbol(u"item")) P.Error("'item' erwartet");
          P.Next();
          if (P.IsChar(u'[')) {
            P.Next();
            if (P.Kind() != TToken::Integer) P.Error("Zahl erwartet");
            // The index in brackets is optional and goes in front of the item's list, where a
            // reader recognises it by its integer type.
            W.WriteInteger(P.IntValue());
            P.Next();
            P.ExpectChar(u']');
          }
          // Each item is a list of properties with its own end mark, separate from the one that
          // closes the collection.
          W.WriteListBegin();
          while (!P.IsSymbol(u"end")) ConvertProperty();
          P.Next();
          W.WriteListEnd();
        }
        P.Next();
        W.WriteListEnd();
        return;
      default:
        P.Error("Ungültiger Wert");
    }
  }

  void ConvertBinary() {
    const std::vector<BYTE> bytes = P.RawHexBlock();
    W.WriteBinary(bytes.data(), static_cast<Integer>(bytes.size()));
  }

  TTextParser& P;
  TWriter& W;
  int FDepth = 0;
};

// ---- Binary to text ----

class TBinaryToText {
 public:
  TBinaryToText(TReader& reader, String& out) : R(reader), Out(out) {}

  void Convert() {
    R.ReadSignature();
    ConvertObject(0);
  }

 private:
  void Line(int indent, const String& text) {
    Out.append(static_cast<std::size_t>(indent), u' ');
    Out += text;
    Out += u"\r\n";
  }

  // Puts printable ASCII in quotes and writes other characters as decimal codes, so the result is
  // pure ASCII: an "a", a line feed and a "b" become 'a'#10'b'. The pieces touch, so the parser
  // joins them again.
  static String Quoted(const String& s) {
    // The loop would produce nothing at all for an empty string, and the parser needs the pair of
    // quotes to see a value.
    if (s.empty()) return u"''";
    String out;
    bool open = false;
    for (Char c : s) {
      if (c >= u' ' && c < 0x7F) {
        if (!open) out += u'\'';
        open = true;
        if (c == u'\'') out += u'\'';
        out += c;
      } else {
        if (open) out += u'\'';
        open = false;
        out += u'#' + orv::detail::Text(std::to_string(static_cast<unsigned>(c)));
      }
    }
    if (open) out += u'\'';
    return out;
  }

  // The text form has no spelling for infinity or an undefined value.
  static String FloatText(double v) {
    if (!std::isfinite(v)) throw EWriteError(u"Gleitkommawert ist als Text nicht darstellbar");
    char buf[64];
    // Without a format argument to_chars gives the shortest digits that read back as the same
    // double.
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, ec == std::errc() ? ptr : buf);
    // Keeps the value a float for the parser: 5 becomes "5.0". As a bare "5" it would come back as
    // an integer, and a type letter after it would not be recognised.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return orv::detail::Text(s);
  }

  // `name` as it is written; raises when the parser would not read it back.
  static const String& Name(const String& name, bool property = false) {
    // Keywords are refused for property names only, since a property called "end" would close the
    // object. In an object header the parser takes any symbol as a name.
    if (!IsSymbolText(name) || (property && IsKeyword(name)))
      throw EWriteError(u"Name ist als Text nicht darstellbar: '" + name + u"'");
    return name;
  }

  void ConvertObject(int indent) {
    TFilerFlags flags;
    int position = 0;
    R.ReadPrefix(flags, position);
    const String className = Name(R.ReadStr());
    const String name = R.ReadStr();
    // An empty name is allowed and means an unnamed object; the header then shows the class alone.
    if (!name.empty()) Name(name);
    String header = flags.Contains(ffInherited) ? u"inherited " : flags.Contains(ffInline) ? u"inline " : u"object ";
    header += name.empty() ? className : name + u": " + className;
    if (flags.Contains(ffChildPos)) header += u" [" + orv::detail::Text(std::to_string(position)) + u"]";
    Line(indent, header);
    while (!R.EndOfList()) ConvertProperty(indent + kIndentStep);
    R.ReadListEnd();
    while (!R.EndOfList()) ConvertObject(indent + kIndentStep);
    R.ReadListEnd();
    Line(indent, u"end");
  }

  void ConvertProperty(int indent) {
    const String name = Name(R.ReadStr(), true);
    String text = name + u" = ";
    ConvertValue(indent, text);
  }

  // Appends the value to `text`; values of several lines flush `text` first.
  void ConvertValue(int indent, String& text) {
    // Peeks without consuming, because ConvertItem reads the type byte again for simple values.
    switch (R.NextValue()) {
      case vaList: {
        R.ReadValue();
        if (R.EndOfList()) {
          R.ReadListEnd();
          Line(indent, text + u"()");
          return;
        }
        Line(indent, text + u"(");
        String item;
        while (!R.EndOfList()) {
          // An item is held back until it is known whether another follows, so that the ")" can
          // join the last one: 1 and 2 give the lines "1" and "2)". After a nested structure the
          // item is empty and the ")" stands alone.
          if (!item.empty()) Line(indent + kIndentStep, item);
          item.clear();
          ConvertItem(indent + kIndentStep, item);
        }
        R.ReadListEnd();
        Line(indent + kIndentStep, item + u")");
        return;
      }
      case vaCollection: {
        R.ReadValue();
        if (R.EndOfList()) {
          R.ReadListEnd();
          Line(indent, text + u"<>");
          return;
        }
        Line(indent, text + u"<");
        for (;;) {
          String header = u"item";
          // The index is optional; any other type byte is left in place for ReadListBegin to
          // check.
          const TValueType t = R.NextValue();
          if (t == vaInt8 || t == vaInt16 || t == vaInt32)
            header += u" [" + orv::detail::Text(std::to_string(R.ReadInteger())) + u"]";
          Line(indent + kIndentStep, header);
          R.ReadListBegin();
          while (!R.EndOfList()) ConvertProperty(indent + 2 * kIndentStep);
          R.ReadListEnd();
          // Looks ahead after each item, because the last one closes the collection on the same
          // line with "end>".
          if (R.EndOfList()) {
            R.ReadListEnd();
            Line(indent + kIndentStep, u"end>");
            return;
          }
          Line(indent + kIndentStep, u"end");
        }
      }
      case vaBinary: {
        const std::vector<BYTE> data = R.ReadBinary();
        Line(indent, text + u"{");
        static const char* kHex = "0123456789ABCDEF";
        // The second condition lets empty data through once, so that the closing brace still gets
        // written.
        for (std::size_t i = 0; i < data.size() || i == 0; i += kBinaryBytesPerLine) {
          String hex;
          for (std::size_t j = i; j < data.size() && j < i + kBinaryBytesPerLine; ++j) {
            hex += static_cast<Char>(kHex[data[j] >> 4]);
            hex += static_cast<Char>(kHex[data[j] & 15]);
          }
          // True on the last line: 33 bytes give one line of 32 without the brace and a second
          // line with one byte and the brace.
          if (i + kBinaryBytesPerLine >= data.size()) hex += u'}';
          Line(indent + kIndentStep, hex);
          if (data.empty()) break;
        }
        return;
      }
      default: {
        String item;
        ConvertItem(indent, item);
        Line(indent, text + item);
      }
    }
  }

  // A value that fits on one line, or a nested list / collection / binary.
  void ConvertItem(int indent, String& text) {
    const TValueType t = R.NextValue();
    switch (t) {
      case vaList:
      case vaCollection:
      case vaBinary: {
        // Nested structure inside a list: write it on its own lines.
        if (!text.empty()) Line(indent, text);
        text.clear();
        String empty;
        // With an empty prefix the structure starts with its bare bracket. There is no endless
        // recursion between the two methods, because ConvertValue handles these three types
        // itself.
        ConvertValue(indent, empty);
        // The caller closes the list after the last item; nothing is left to append.
        text.clear();
        return;
      }
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        // The stored width is not kept in the text; WriteInteger picks the smallest fitting one on
        // the way back.
        text += orv::detail::Text(std::to_string(R.ReadInt64()));
        return;
      case vaExtended:
      case vaDouble:
        // Both types are written without a letter, so a stored double returns from the text as an
        // extended value.
        text += FloatText(R.ReadFloat());
        return;
      case vaSingle:
        // The letter restores the stored type when the text is parsed. The digits are those of the
        // widened double, so 0.1 appears as 0.10000000149011612s and reads back exactly.
        text += FloatText(R.ReadFloat()) + u"s";
        return;
      case vaCurrency:
        text += FloatText(R.ReadFloat()) + u"c";
        return;
      case vaDate:
        text += FloatText(R.ReadFloat()) + u"d";
        return;
      case vaString:
      case vaLString:
      case vaWString:
      case vaUTF8String:
        text += Quoted(R.ReadString());
        return;
      case vaIdent:
      case vaFalse:
      case vaTrue:
      case vaNil:
      case vaNull:
        // ReadIdent spells out the constants, and WriteIdent maps the same words back to their
        // value types.
        text += Name(R.ReadIdent());
        return;
      case vaSet: {
        R.ReadValue();
        text += u'[';
        bool first = true;
        for (;;) {
          const String name = R.ReadStr();
          if (name.empty()) break;
          if (!first) text += u", ";
          first = false;
          text += Name(name);
        }
        text += u']';
        return;
      }
    }
  }

  TReader& R;
  String& Out;
};

// Drops a UTF-8 byte order mark, then tries UTF-8. A replacement character counts as a sign of
// another encoding only if the bytes do not themselves contain the encoded U+FFFD.
String DecodeText(const std::string& bytes) {
  std::string_view body(bytes);
  if (body.size() >= 3 && static_cast<BYTE>(body[0]) == 0xEF && static_cast<BYTE>(body[1]) == 0xBB &&
      static_cast<BYTE>(body[2]) == 0xBF)
    body.remove_prefix(3);
  String text = Utf8ToString(body);
  // Not valid UTF-8 (a replacement character the bytes did not spell): the ANSI code page.
  if (text.find(u'\uFFFD') != String::npos && body.find("\xEF\xBF\xBD") == std::string_view::npos)
    return AnsiToString(body);
  return text;
}

std::string ReadAll(TStream* input) {
  // Takes the rest from the current position, so callers have to rewind a stream they have just
  // written.
  const Int64 size = input->GetSize() - input->GetPosition();
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (!bytes.empty()) input->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  return bytes;
}

}  // namespace

// Output is filled while the text is being parsed, so discard it if this raises.
void ObjectTextToBinary(TStream* Input, TStream* Output) {
  TTextParser parser(DecodeText(ReadAll(Input)));
  TWriter writer(Output);
  TTextToBinary(parser, writer).Convert();
}

// Collects the whole text in memory first, so a reading error leaves Output without partial text.
void ObjectBinaryToText(TStream* Input, TStream* Output) {
  TReader reader(Input);
  String text;
  TBinaryToText(reader, text).Convert();
  const std::string utf8 = StringToUtf8(text);
  if (!utf8.empty()) Output->WriteBuffer(utf8.data(), static_cast<Integer>(utf8.size()));
}

TComponent* ReadComponentFromText(std::u16string_view Text, TComponent* Instance) {
  TMemoryStream text, binary;
  const std::string utf8 = StringToUtf8(Text);
  if (!utf8.empty()) text.WriteBuffer(utf8.data(), static_cast<Integer>(utf8.size()));
  // Without rewinding, ReadAll would find nothing left and the parser would miss the "object" at
  // the start. The binary stream is rewound below for the same reason.
  text.SetPosition(0);
  ObjectTextToBinary(&text, &binary);
  binary.SetPosition(0);
  return ReadComponentFromStream(&binary, Instance);
}

String ComponentToText(TComponent* Instance) {
  TMemoryStream binary, text;
  // Goes through the binary form, so the text shows what the component's writer stores.
  WriteComponentToStream(&binary, Instance);
  binary.SetPosition(0);
  ObjectBinaryToText(&binary, &text);
  const std::string bytes = [&] {
    text.SetPosition(0);
    return ReadAll(&text);
  }();
  return Utf8ToString(bytes);
}
