// The semicolon-separated lexer and parser, and the word splitter.
#include "klx/text/KLXCSVParser.h"

#include <algorithm>
#include <bit>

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

// The same test for the parser's loop over the whole data.
bool IsLineEndChar(Char c) { return c == 13 || c == 10; }

}  // namespace

ORV_CLASS_IMPL(TKLXCSVLex, TKLXLex)
ORV_CLASS_IMPL_FACTORY(TKLXCSVParser, TKLXParser, NewCSVParser)

namespace {

// The word splitter over aCount characters at aText.
void SplitWords(TKLXParagraph* aParagraph, const Char* aText, size_t aCount) {
  // Counted first, so the paragraph's list is sized once: a piece starts at
  // every space and at every other character that follows a space or the start.
  Integer pieces = 0;
  for (size_t i = 0; i < aCount; ++i)
    if (aText[i] == u' ' || i == 0 || aText[i - 1] == u' ') ++pieces;
  aParagraph->ReserveSubItems(aParagraph->GetCount() + pieces);
  size_t i = 0;
  while (i < aCount) {
    while (i < aCount && aText[i] == u' ') {
      aParagraph->AddSubitem(new TKLXText(aText + i, 1, aParagraph));
      ++i;
    }
    const size_t start = i;
    while (i < aCount && aText[i] != u' ') ++i;
    if (i > start) aParagraph->AddSubitem(new TKLXText(aText + start, i - start, aParagraph));
  }
}

// The rest of the stream as characters, read in large pieces. An odd last
// byte reads as a character of its own, as ReadChar reads it: its high byte
// stays 0.
std::u16string ReadRest(TStream* aStream) {
  const Int64 rest = aStream->GetSize() - aStream->GetPosition();
  if (rest <= 0) return {};
  std::u16string chars((static_cast<size_t>(rest) + 1) / 2, u'\0');
  auto* bytes = reinterpret_cast<char*>(chars.data());
  constexpr Integer kPiece = 1 << 30;
  size_t got = 0;
  while (got < static_cast<size_t>(rest)) {
    const auto want = static_cast<Integer>(std::min<size_t>(static_cast<size_t>(rest) - got, kPiece));
    const Integer n = aStream->Read(bytes + got, want);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  chars.resize((got + 1) / 2);
  if constexpr (std::endian::native == std::endian::big)
    for (Char& c : chars) c = static_cast<Char>((c >> 8) | (c << 8));
  return chars;
}

}  // namespace

void SplitWordsIntoParagraph(TKLXParagraph* aParagraph, const String& aText) {
  SplitWords(aParagraph, aText.data(), aText.size());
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
  // The data is cut in memory by the lexer's rules: each field ends at a
  // separator, which promises a field after it (empty at a line end or the
  // end of the data), or at a line end; a run of line ends starts a new row.
  const std::u16string data = ReadRest(aStream);
  const Char* p = data.data();
  const size_t n = data.size();
  TKLXTableRow* row = nullptr;
  bool newRow = true;
  Integer lastRowCells = 0;  // rows are usually as long as the one before
  auto addField = [&](size_t aStart, size_t aEnd) {
    if (newRow) {
      if (row) lastRowCells = row->GetCount();
      row = static_cast<TKLXTableRow*>(table->AddSubitem(new TKLXTableRow(table)));
      row->ReserveSubItems(lastRowCells);
      newRow = false;
    }
    auto* cell = static_cast<TKLXCell*>(row->AddSubitem(new TKLXCell(row)));
    auto* para = static_cast<TKLXParagraph*>(cell->AddSubitem(new TKLXParagraph(cell, String())));
    SplitWords(para, p + aStart, aEnd - aStart);
  };
  size_t i = 0;
  bool fieldDue = false;
  while (i < n || fieldDue) {
    if (i == n || IsLineEndChar(p[i])) {
      if (fieldDue) {
        fieldDue = false;
        addField(i, i);
        continue;
      }
      while (i < n && IsLineEndChar(p[i])) ++i;
      newRow = true;
      continue;
    }
    const size_t start = i;
    while (i < n && p[i] != kSeparator && !IsLineEndChar(p[i])) ++i;
    addField(start, i);
    fieldDue = i < n && p[i] == kSeparator;
    if (fieldDue) ++i;
  }
  table->Prepare();
  root->ApplyVariables(aGetVariable);
  return root;
}

ORV_UNIT(KLXCSVParser, UnitLevel::KlxText, 20, [] { RegisterTextParser(TKLXCSVParser::StaticClass(), {"CSV"}, false); },
         [] {});
