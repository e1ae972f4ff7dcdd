// The simple XML lexer and the outline parser.
//
// Elements are walked with an explicit stack of open levels rather than by
// recursion, so deeply nested input cannot exhaust the call stack.
#include "klx/text/KLXSimpleXMLParser.h"

#include <string_view>
#include <vector>

#include "klx/text/KLXCSVParser.h"
#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXTextEncoding.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

TObject* NewSimpleXMLParser(TObject*) { return new TKLXSimpleXMLParser; }

constexpr Char kCR = 13;
constexpr Char kLF = 10;
constexpr Char kTagOpen = u'<';
constexpr Char kTagClose = u'>';
constexpr const char16_t* kContent = u"CONTENT";

bool IsSkippedBlank(Char c) { return c == kCR || c == kLF || c == u' '; }

String TagKind(const String& raw) {
  if (!raw.empty()) {
    if (raw.front() == u'!') return u"COMMENT";
    if (raw.front() == u'/') return u"CLOSE";
    if (raw.front() == u'?') return u"TYPE";
    if (raw.back() == u'/') return u"EMPTY";
  }
  return u"OPEN";
}

// Leading and trailing characters up to 32 removed.
String TrimControls(const String& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= 32) ++b;
  while (e > b && s[e - 1] <= 32) --e;
  return s.substr(b, e - b);
}

String ContentOf(const TKLXToken* token) {
  return static_cast<const TKLXTagToken*>(token)->Attributes->GetValues(kContent);
}

bool IsTagOfKind(const TKLXToken* token, const char16_t* kind) {
  return token->TokenType == ttTAG && SameText(static_cast<const TKLXTagToken*>(token)->TokenText, kind);
}

void AddParagraph(TKLXParsedTextList* parent, const String& text) {
  auto* para = static_cast<TKLXParagraph*>(parent->AddSubitem(new TKLXParagraph(parent, String())));
  SplitWordsIntoParagraph(para, text);
}

String TagText(const String& content) { return String(1, kTagOpen) + content + kTagClose; }

bool EndsWith(const String& s, std::u16string_view tail) {
  return s.size() >= tail.size() && std::u16string_view(s).substr(s.size() - tail.size()) == tail;
}

// The rest of a markup item after "<" and its first character, up to its
// closing ">": a comment ends at "-->", a CDATA section at "]]>", a
// processing instruction at "?>", a declaration after its bracketed
// internal subset, and a tag at the first ">" outside quoted values.
void ReadMarkup(TStream* aStream, String& raw) {
  std::u16string_view end;
  bool inSubset = false;
  Char quote = 0;
  while (!TKLXLex::AtEnd(aStream)) {
    const Char c = TKLXLex::ReadChar(aStream);
    if (end.empty() && raw.size() <= 8) {
      if (raw == u"!--") end = u"--";
      if (raw == u"![CDATA[") end = u"]]";
    }
    if (raw[0] == u'?') end = u"?";
    if (!end.empty()) inSubset = false;
    if (c == kTagClose && !quote && !inSubset && (end.empty() || EndsWith(raw, end))) return;
    if (end.empty() && raw[0] != u'!' && (c == u'"' || c == u'\'')) {
      quote = quote == 0 ? c : (quote == c ? 0 : quote);
    } else if (end.empty() && raw[0] == u'!') {
      if (c == u'[') inSubset = true;
      if (c == u']') inSubset = false;
    }
    raw += c;
  }
}

// The characters of a text run. A line break is a blank between the words
// on either side of it: the blanks that end the line and those that indent
// the next one go with it.
struct TTextRun {
  String Text;
  bool LineBreak = false;
  void Add(Char c) {
    if (c == kCR || c == kLF) {
      while (!Text.empty() && (Text.back() == u' ' || Text.back() == u'\t')) Text.pop_back();
      LineBreak = true;
    } else if (LineBreak && (c == u' ' || c == u'\t')) {
      // indentation of the line after a break
    } else {
      if (LineBreak && !Text.empty()) Text += u' ';
      LineBreak = false;
      Text += c;
    }
  }
};

// The rest of a CDATA section's opening after its "<".
constexpr std::u16string_view kCDataOpen = u"![CDATA[";

// The stream, just after a "<", goes on with the rest of a CDATA section's
// opening; the position stays.
bool AtCDataStart(TStream* aStream) {
  const Int64 start = aStream->GetPosition();
  bool match = true;
  for (size_t i = 0; match && i < kCDataOpen.size(); ++i)
    match = !TKLXLex::AtEnd(aStream) && TKLXLex::ReadChar(aStream) == kCDataOpen[i];
  aStream->Seek(start, soFromBeginning);
  return match;
}

// The content of a CDATA section whose opening was read, up to its "]]>"
// (to the end of the data when there is none), added to aText.
void ReadCData(TStream* aStream, TTextRun& aText) {
  int brackets = 0;  // "]" read just before
  while (!TKLXLex::AtEnd(aStream)) {
    const Char c = TKLXLex::ReadChar(aStream);
    if (c == kTagClose && brackets >= 2) return;
    if (c == u']') {
      // Held back until it is known not to close the section.
      if (++brackets > 2) {
        aText.Add(u']');
        brackets = 2;
      }
      continue;
    }
    for (; brackets > 0; --brackets) aText.Add(u']');
    aText.Add(c);
  }
  for (; brackets > 0; --brackets) aText.Add(u']');
}

}  // namespace

ORV_CLASS_IMPL(TKLXSimpleXMLLex, TKLXLex)
ORV_CLASS_IMPL_FACTORY(TKLXSimpleXMLParser, TKLXParser, NewSimpleXMLParser)

TKLXCharSet TKLXSimpleXMLLex::GetDelimiters() const {
  TKLXCharSet s = GetSpaces();
  s.set('<');
  s.set('>');
  return s;
}

TKLXToken* TKLXSimpleXMLLex::GetToken(TStream* aStream) {
  while (true) {
    Char c = 0;
    bool found = false;
    while (!found && !AtEnd(aStream)) {
      c = ReadChar(aStream);
      found = !IsSkippedBlank(c);
    }
    if (!found) return new TKLXEofToken;

    if (c == kTagOpen && !AtCDataStart(aStream)) {
      if (AtEnd(aStream)) return new TKLXEofToken;
      String raw(1, ReadChar(aStream));
      if (raw[0] != kTagClose) ReadMarkup(aStream, raw);
      auto* tag = new TKLXTagToken(TagKind(raw));
      tag->Attributes->Add(String(kContent) + u"=" + raw);
      return tag;
    }

    // Text up to the next tag; a CDATA section is text, its content as it
    // stands.
    TTextRun text;
    while (true) {
      if (c == kTagOpen) {
        if (!AtCDataStart(aStream)) {
          UnreadChar(aStream);
          break;
        }
        for (size_t i = 0; i < kCDataOpen.size(); ++i) ReadChar(aStream);
        ReadCData(aStream, text);
      } else {
        text.Add(c);
      }
      if (AtEnd(aStream)) break;
      c = ReadChar(aStream);
    }
    String t = TrimControls(text.Text);
    if (!t.empty()) return new TKLXTextToken(std::move(t));
    // A run of blanks between tags is no text.
  }
}

std::unique_ptr<TKLXParsedTextList> TKLXSimpleXMLParser::Parse(TStream* aStream, TKLXGraphicErrorEvent,
                                                               TKLXGetVariableEvent aGetVariable,
                                                               TKLXEmbdControlEvent, TKLXRepeatEvent) {
  auto root = std::make_unique<TKLXParsedTextList>(nullptr);
  auto* outline = static_cast<TKLXTree*>(root->AddSubitem(new TKLXTree(root.get(), true)));
  TKLXLex* lex = GetLex();
  const auto text = KLXDecodedStream(aStream, TKLXDeclaredCharset::Xml);
  auto next = [&] { return std::unique_ptr<TKLXToken>(lex->GetToken(text.get())); };

  struct Level {
    TKLXParsedTextList* parent;
    TKLXTree* sub;
  };
  std::vector<Level> levels;
  Integer flattened = 0;  // start tags kept on the deepest level, still open
  std::unique_ptr<TKLXToken> cur;

  // Opens an element whose start tag was just read. A leaf (start tag, text,
  // end tag) becomes one paragraph with its end tag consumed. Otherwise a
  // level is opened, or, at the depth limit, the start tag stays on the
  // parent's level; then cur holds the next token to handle.
  enum class Opened { Leaf, Level, Flat };
  auto openElement = [&](TKLXParsedTextList* parent, const String& content, bool mayNest) {
    String t;
    cur = next();
    if (cur->TokenType == ttTEXT) {
      t = static_cast<TKLXTextToken*>(cur.get())->TokenText;
      cur = next();
      if (IsTagOfKind(cur.get(), u"CLOSE")) {
        AddParagraph(parent, TagText(content) + t + TagText(ContentOf(cur.get())));
        return Opened::Leaf;
      }
    }
    AddParagraph(parent, TagText(content));
    if (!mayNest) {
      if (!t.empty()) AddParagraph(parent, t);
      ++flattened;
      return Opened::Flat;
    }
    auto* sub = static_cast<TKLXTree*>(parent->AddSubitem(new TKLXTree(parent, false)));
    if (!t.empty()) AddParagraph(sub, t);
    levels.push_back({parent, sub});
    return Opened::Level;
  };

  for (cur = next(); cur->TokenType != ttEOF; cur = next()) {
    if (cur->TokenType != ttTAG) continue;
    if (IsTagOfKind(cur.get(), u"OPEN")) {
      if (openElement(outline, ContentOf(cur.get()), true) == Opened::Leaf) cur = next();
      break;
    }
    AddParagraph(outline, TagText(ContentOf(cur.get())));
  }

  while (!levels.empty() && cur->TokenType != ttEOF) {
    const Level level = levels.back();
    if (cur->TokenType == ttTEXT) {
      AddParagraph(level.sub, static_cast<TKLXTextToken*>(cur.get())->TokenText);
    } else if (IsTagOfKind(cur.get(), u"OPEN")) {
      const bool mayNest = levels.size() < static_cast<size_t>(kKLXXMLMaxDepth);
      if (openElement(level.sub, ContentOf(cur.get()), mayNest) != Opened::Leaf) continue;
    } else if (IsTagOfKind(cur.get(), u"EMPTY")) {
      AddParagraph(level.sub, TagText(ContentOf(cur.get())));
    } else if (IsTagOfKind(cur.get(), u"CLOSE")) {
      if (flattened > 0) {
        AddParagraph(level.sub, TagText(ContentOf(cur.get())));
        --flattened;
      } else {
        AddParagraph(level.parent, TagText(ContentOf(cur.get())));
        levels.pop_back();
      }
    }
    cur = next();
  }

  root->ApplyVariables(aGetVariable);
  return root;
}

ORV_UNIT(KLXSimpleXMLParser, UnitLevel::KlxText, 40,
         [] { RegisterTextParser(TKLXSimpleXMLParser::StaticClass(), {"XML"}, false); }, [] {});
