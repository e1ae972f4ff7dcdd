// The plain-text format: one paragraph per line, one text per word with its
// trailing space. CR LF, CR and LF all end a line.
#pragma once
#include "klx/text/KLXTextParser.h"

// Tokens: a text per word (with its one trailing space) or single space, a
// "NEWLINE" tag per line end, an end token. A tab reads as eight spaces.
class TKLXPlainTextLex : public TKLXLex {
  ORV_CLASS(TKLXPlainTextLex, TKLXLex)

 public:
  TKLXToken* GetToken(TStream* aStream) override;
};

class TKLXPlainTextParser : public TKLXParser {
  ORV_CLASS(TKLXPlainTextParser, TKLXParser)

 public:
  TKLXPlainTextParser() : TKLXParser(new TKLXPlainTextLex) {}

  // Uses none of the events.
  std::unique_ptr<TKLXParsedTextList> Parse(TStream* aStream, TKLXGraphicErrorEvent aGraphicErrorEvent,
                                            TKLXGetVariableEvent aGetVariable,
                                            TKLXEmbdControlEvent aEmbdControlCreated,
                                            TKLXRepeatEvent aRepeatEvent) override;
  TClass GetLexClass() const override { return TKLXPlainTextLex::StaticClass(); }
};
