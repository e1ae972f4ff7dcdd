// The plain-text lexer and parser.
#include "klx/text/KLXPlainTextParser.h"

#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXTextEncoding.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

TObject* NewPlainTextParser(TObject*) { return new TKLXPlainTextParser; }

constexpr Char kCR = 13;
constexpr Char kLF = 10;
constexpr Char kTab = 9;
constexpr int kTabWidth = 8;

}  // namespace

ORV_CLASS_IMPL(TKLXPlainTextLex, TKLXLex)
ORV_CLASS_IMPL_FACTORY(TKLXPlainTextParser, TKLXParser, NewPlainTextParser)

TKLXToken* TKLXPlainTextLex::GetToken(TStream* aStream) {
  // A call that starts at the end of the data gives the end token on which Parse stops. Past this
  // check at least one character is read, so a text token is never empty.
  if (AtEnd(aStream)) return new TKLXEofToken;
  String s;
  while (!AtEnd(aStream)) {
    const Char c = ReadChar(aStream);
    if (c == kCR || c == kLF) {
      if (!s.empty()) {
        // The line end is put back so that the next call, starting with an empty s, turns it into
        // its own NEWLINE tag.
        UnreadChar(aStream);
        break;
      }
      // CR LF is one line end.
      if (c == kCR && !AtEnd(aStream) && ReadChar(aStream) != kLF) UnreadChar(aStream);
      return new TKLXTagToken(u"NEWLINE");
    }
    if (c == kTab) {
      // A tab does not end the word: "a", a tab, "b" and a space make one token of eleven
      // characters.
      s.append(kTabWidth, u' ');
      continue;
    }
    s += c;
    // The space stays with its word, so "a  b" reads as "a ", " " and "b".
    if (c == u' ') break;
  }
  return new TKLXTextToken(s);
}

std::unique_ptr<TKLXParsedTextList> TKLXPlainTextParser::Parse(TStream* aStream, TKLXGraphicErrorEvent,
                                                               TKLXGetVariableEvent, TKLXEmbdControlEvent,
                                                               TKLXRepeatEvent) {
  auto root = std::make_unique<TKLXParsedTextList>(nullptr);
  // A paragraph exists before the first token, so a leading text has a parent. Empty input gives
  // one empty paragraph, and "a" with a line end gives two, the second empty.
  auto* para = static_cast<TKLXParagraph*>(root->AddSubitem(new TKLXParagraph(root.get(), String())));
  const auto text = KLXDecodedStream(aStream, TKLXDeclaredCharset::None);
  while (true) {
    std::unique_ptr<TKLXToken> token(GetLex()->GetToken(text.get()));
    if (token->TokenType == ttEOF) break;
    if (token->TokenType == ttTAG)
      para = static_cast<TKLXParagraph*>(root->AddSubitem(new TKLXParagraph(root.get(), String())));
    else
      para->AddSubitem(new TKLXText(static_cast<TKLXTextToken*>(token.get())->TokenText, para));
  }
  return root;
}

ORV_UNIT(KLXPlainTextParser, UnitLevel::KlxText, 50,
         [] { RegisterTextParser(TKLXPlainTextParser::StaticClass(), {"TXT"}, true); }, [] {});
