// The semicolon-separated lexer and parser, and the word splitter.
#include "klx/text/KLXCSVParser.h"

#include <algorithm>
#include <bit>

#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXTextEncoding.h"
#include "klx/text/KLXTextTable.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

TObject* NewCSVParser(TObject*) { return new TKLXCSVParser; }

constexpr Char kSeparator = u';';
constexpr Char kQuote = u'"';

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

// A quoted field at p[i] (its opening quote): the text up to the closing
// quote, a doubled quote standing for one, separators and line ends inside
// being text. What follows the closing quote up to the field's end is text
// too. Answers the position after the field.
size_t ReadQuoted(const Char* p, size_t i, size_t n, String& aText) {
  aText.clear();
  ++i;
  while (i < n) {
    if (p[i] == kQuote) {
      if (i + 1 < n && p[i + 1] == kQuote) {
        aText += kQuote;
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    aText += p[i++];
  }
  while (i < n && p[i] != kSeparator && !IsLineEndChar(p[i])) aText += p[i++];
  return i;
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
  // A separator or a line end ends the field; the line end is left for the
  // next token, the separator promises a field after it.
  const auto endsField = [&](Char ch) {
    if (ch == kSeparator) {
      FFieldDue = true;
      return true;
    }
    if (IsLineEnd(ch)) {
      UnreadChar(aStream);
      return true;
    }
    return false;
  };
  if (c == kQuote) {
    // A quoted field: separators, line ends and doubled quotes inside.
    bool open = true;
    while (!AtEnd(aStream)) {
      c = ReadChar(aStream);
      if (open && c == kQuote) {
        if (AtEnd(aStream)) break;
        c = ReadChar(aStream);
        open = c == kQuote;  // a doubled quote stands for one
      }
      if (!open && endsField(c)) break;
      s += c;
    }
    return new TKLXTextToken(s);
  }
  while (!endsField(c)) {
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
  const std::u16string data = KLXReadText(aStream, TKLXDeclaredCharset::None);
  const Char* p = data.data();
  const size_t n = data.size();
  TKLXTableRow* row = nullptr;
  bool newRow = true;
  Integer lastRowCells = 0;  // rows are usually as long as the one before
  auto addCell = [&] {
    if (newRow) {
      if (row) lastRowCells = row->GetCount();
      row = static_cast<TKLXTableRow*>(table->AddSubitem(new TKLXTableRow(table)));
      row->ReserveSubItems(lastRowCells);
      newRow = false;
    }
    auto* cell = static_cast<TKLXCell*>(row->AddSubitem(new TKLXCell(row)));
    return static_cast<TKLXParagraph*>(cell->AddSubitem(new TKLXParagraph(cell, String())));
  };
  auto addField = [&](size_t aStart, size_t aEnd) { SplitWords(addCell(), p + aStart, aEnd - aStart); };
  auto addText = [&](const String& aText) { SplitWords(addCell(), aText.data(), aText.size()); };
  String quoted;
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
    if (p[i] == kQuote) {
      i = ReadQuoted(p, i, n, quoted);
      addText(quoted);
    } else {
      const size_t start = i;
      while (i < n && p[i] != kSeparator && !IsLineEndChar(p[i])) ++i;
      addField(start, i);
    }
    fieldDue = i < n && p[i] == kSeparator;
    if (fieldDue) ++i;
  }
  table->Prepare();
  root->ApplyVariables(aGetVariable);
  return root;
}

ORV_UNIT(KLXCSVParser, UnitLevel::KlxText, 20, [] { RegisterTextParser(TKLXCSVParser::StaticClass(), {"CSV"}, false); },
         [] {});
