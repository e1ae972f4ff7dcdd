// The simple XML format, shown as an outline of its markup: every tag and
// text run becomes a paragraph holding its source text, and the content of an
// element is an indented outline level below its start tag. Tags are not
// interpreted, entities are not decoded, nothing is validated.
#pragma once
#include "klx/text/KLXTextParser.h"

// Tokens: a tag whose TokenText is its kind ("COMMENT", "CLOSE", "TYPE",
// "EMPTY" or "OPEN") and whose one attribute line CONTENT= holds the raw text
// between the angle brackets; a text with its blanks trimmed, its line breaks
// blanks and its CDATA sections the characters they hold; an end token. Text
// runs of blanks alone are skipped.
class TKLXSimpleXMLLex : public TKLXLex {
  ORV_CLASS(TKLXSimpleXMLLex, TKLXLex)

 public:
  TKLXCharSet GetDelimiters() const override;
  TKLXToken* GetToken(TStream* aStream) override;
};

// Outline levels nest at most this deep; start tags deeper down stay on the
// deepest level, so every operation on the tree stays within a bounded depth.
inline constexpr int kKLXXMLMaxDepth = 128;

class TKLXSimpleXMLParser : public TKLXParser {
  ORV_CLASS(TKLXSimpleXMLParser, TKLXParser)

 public:
  TKLXSimpleXMLParser() : TKLXParser(new TKLXSimpleXMLLex) {}

  // The outline of the markup before and of the first top-level element;
  // uses only aGetVariable.
  std::unique_ptr<TKLXParsedTextList> Parse(TStream* aStream, TKLXGraphicErrorEvent aGraphicErrorEvent,
                                            TKLXGetVariableEvent aGetVariable,
                                            TKLXEmbdControlEvent aEmbdControlCreated,
                                            TKLXRepeatEvent aRepeatEvent) override;
  TClass GetLexClass() const override { return TKLXSimpleXMLLex::StaticClass(); }
};
