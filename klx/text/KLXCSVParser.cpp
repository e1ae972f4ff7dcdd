// The semicolon-separated lexer and parser, and the word splitter.
#include "klx/text/KLXCSVParser.h"

#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXTextTable.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

TObject* NewCSVParser(TObject*) { return new TKLXCSVParser; }

constexpr Char kSeparator = u';';

const TKLXCharSet& LineEnds() {
  static const TKLXCharSet set = [] {
    TKLXCharSet s;
    s.set(13);
    s.set(10);
    return s;
  }();
  return set;
}

bool IsLineEnd(Char c) { return KLXWideCharInSet(c, LineEnds()); }

}  // namespace

ORV_CLASS_IMPL(TKLXCSVLex, TKLXLex)
ORV_CLASS_IMPL_FACTORY(TKLXCSVParser, TKLXParser, NewCSVParser)

void SplitWordsIntoParagraph(TKLXParagraph* aParagraph, const String& aText) {
  // Counted first, so the paragraph's list is sized once: a piece starts at
  // every space and at every other character that follows a space or the start.
  const size_t n = aText.size();
  Integer pieces = 0;
  for (size_t i = 0; i < n; ++i)
    if (aText[i] == u' ' || i == 0 || aText[i - 1] == u' ') ++pieces;
  aParagraph->ReserveSubItems(aParagraph->GetCount() + pieces);
  size_t i = 0;
  while (i < n) {
    while (i < n && aText[i] == u' ') {
      aParagraph->AddSubitem(new TKLXText(String(1, u' '), aParagraph));
      ++i;
    }
    const size_t start = i;
    while (i < n && aText[i] != u' ') ++i;
    if (i > start) aParagraph->AddSubitem(new TKLXText(aText.substr(start, i - start), aParagraph));
  }
}

TKLXToken* TKLXCSVLex::GetToken(TStream* aStream) {
  // A separator stands before a field, even when the data or the line ends
  // right after it.
  const bool fieldDue = FFieldDue;
  FFieldDue = false;
  if (AtEnd(aStream)) return fieldDue ? new TKLXTextToken(String()) : static_cast<TKLXToken*>(new TKLXEofToken);
  Char c = ReadChar(aStream);
  if (IsLineEnd(c)) {
    if (fieldDue) {
      UnreadChar(aStream);
      return new TKLXTextToken(String());
    }
    while (!AtEnd(aStream)) {
      if (!IsLineEnd(ReadChar(aStream))) {
        UnreadChar(aStream);
        break;
      }
    }
    return new TKLXTagToken(u"NEWLINE");
  }
  String s;
  while (true) {
    if (c == kSeparator) {
      FFieldDue = true;
      break;
    }
    if (IsLineEnd(c)) {
      UnreadChar(aStream);
      break;
    }
    s += c;
    if (AtEnd(aStream)) break;
    c = ReadChar(aStream);
  }
  return new TKLXTextToken(s);
}

std::unique_ptr<TKLXParsedTextList> TKLXCSVParser::Parse(TStream* aStream, TKLXGraphicErrorEvent,
                                                         TKLXGetVariableEvent aGetVariable, TKLXEmbdControlEvent,
                                                         TKLXRepeatEvent) {
  auto root = std::make_unique<TKLXParsedTextList>(nullptr);
  auto* table = static_cast<TKLXTable*>(root->AddSubitem(new TKLXTable(root.get())));
  TKLXTableRow* row = nullptr;
  bool newRow = true;
  Integer lastRowCells = 0;  // rows are usually as long as the one before
  while (true) {
    std::unique_ptr<TKLXToken> token(GetLex()->GetToken(aStream));
    if (token->TokenType == ttEOF) break;
    if (token->TokenType == ttTAG) {
      newRow = true;
      continue;
    }
    if (newRow) {
      if (row) lastRowCells = row->GetCount();
      row = static_cast<TKLXTableRow*>(table->AddSubitem(new TKLXTableRow(table)));
      row->ReserveSubItems(lastRowCells);
      newRow = false;
    }
    auto* cell = static_cast<TKLXCell*>(row->AddSubitem(new TKLXCell(row)));
    auto* para = static_cast<TKLXParagraph*>(cell->AddSubitem(new TKLXParagraph(cell, String())));
    SplitWordsIntoParagraph(para, static_cast<TKLXTextToken*>(token.get())->TokenText);
  }
  table->Prepare();
  root->ApplyVariables(aGetVariable);
  return root;
}

ORV_UNIT(KLXCSVParser, UnitLevel::KlxText, 20, [] { RegisterTextParser(TKLXCSVParser::StaticClass(), {"CSV"}, false); },
         [] {});
