// The semicolon-separated format: one record per line, fields separated by
// ";", parsed into a single table with one cell per field. A field that
// begins with a double quote is quoted: it ends at the closing quote, a
// doubled quote inside stands for one, and separators and line ends inside
// belong to the field.
// Also the word splitter the table-building parsers fill their cells with.
#pragma once
#include "klx/text/KLXTextParser.h"

class TKLXParagraph;

// Appends one text per space and one per run of other characters.
void SplitWordsIntoParagraph(TKLXParagraph* aParagraph, const String& aText);

// Tokens: a text per field, a "NEWLINE" tag per run of line ends, an end token.
// A line that begins or ends with ";" keeps its empty first or last field.
// The stream holds UTF-16LE characters.
class TKLXCSVLex : public TKLXLex {
  ORV_CLASS(TKLXCSVLex, TKLXLex)

 public:
  TKLXToken* GetToken(TStream* aStream) override;

 private:
  bool FFieldDue = false;  // a separator was read; its field follows
};

class TKLXCSVParser : public TKLXParser {
  ORV_CLASS(TKLXCSVParser, TKLXParser)

 public:
  TKLXCSVParser() : TKLXParser(new TKLXCSVLex) {}

  std::unique_ptr<TKLXParsedTextList> Parse(TStream* aStream, TKLXGraphicErrorEvent aGraphicErrorEvent,
                                            TKLXGetVariableEvent aGetVariable,
                                            TKLXEmbdControlEvent aEmbdControlCreated,
                                            TKLXRepeatEvent aRepeatEvent) override;
  TClass GetLexClass() const override { return TKLXCSVLex::StaticClass(); }
};
