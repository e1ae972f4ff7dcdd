// The semicolon-separated lexer and parser, and the word splitter.
#include "klx/text/KLXCSVParser.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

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
template <class Text>
size_t ReadQuoted(const Text& p, size_t i, size_t n, String& aText) {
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

// UTF-16LE characters read where they are stored.
struct TLittleEndianChars {
  const unsigned char* Bytes;
  Char operator[](size_t i) const { return static_cast<Char>(Bytes[2 * i] | Bytes[2 * i + 1] << 8); }
};

// Cuts the aCount characters at aText into rows of fields by the lexer's
// rules: each field ends at a separator, which promises a field after it
// (empty at a line end or the end of the data), or at a line end; a run of
// line ends starts a new row.
template <class Text>
void CutRecords(const Text& p, size_t n, TKLXCellStore& aCells) {
  bool newRow = true;
  String quoted;
  size_t i = 0;
  bool fieldDue = false;
  while (i < n || fieldDue) {
    if (i == n || IsLineEndChar(p[i])) {
      if (fieldDue) {
        fieldDue = false;
        if (newRow) aCells.AddRow();
        newRow = false;
        aCells.AddCell(p, i, i);
        continue;
      }
      while (i < n && IsLineEndChar(p[i])) ++i;
      newRow = true;
      continue;
    }
    if (newRow) aCells.AddRow();
    newRow = false;
    if (p[i] == kQuote) {
      i = ReadQuoted(p, i, n, quoted);
      aCells.AddCell(quoted);
    } else {
      const size_t start = i;
      while (i < n && p[i] != kSeparator && !IsLineEndChar(p[i])) ++i;
      aCells.AddCell(p, start, i);
    }
    fieldDue = i < n && p[i] == kSeparator;
    if (fieldDue) ++i;
  }
}

// A copy of a stream's bytes, in pages from the system (KLXCellStore.h).
struct TPagedFree {
  size_t Bytes = 0;
  void operator()(char* aBlock) const noexcept { KLXPagedFree(aBlock, Bytes); }
};
using TStreamCopy = std::unique_ptr<char[], TPagedFree>;

// The rest of the stream from its position, which is moved to the end: the
// bytes of a stream in memory where they are, other streams' read into aCopy
// (not filled first: the read fills it).
std::string_view RestOfStream(TStream* aStream, TStreamCopy& aCopy) {
  const Int64 position = aStream->GetPosition();
  const Int64 rest = aStream->GetSize() - position;
  if (rest <= 0) return {};
  if (auto* memory = dynamic_cast<TCustomMemoryStream*>(aStream); memory && memory->GetMemory()) {
    aStream->SetPosition(position + rest);
    return {static_cast<const char*>(memory->GetMemory()) + position, static_cast<size_t>(rest)};
  }
  const auto size = static_cast<size_t>(rest);
  aCopy = TStreamCopy(static_cast<char*>(KLXPagedAlloc(size, true)), TPagedFree{size});
  constexpr Integer kPiece = 1 << 30;
  size_t got = 0;
  while (got < size) {
    const auto want = static_cast<Integer>(std::min<size_t>(size - got, kPiece));
    const Integer read = aStream->Read(aCopy.get() + got, want);
    if (read <= 0) break;
    got += static_cast<size_t>(read);
  }
  return {aCopy.get(), got};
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
  // UTF-16LE data is cut where it lies; data in other encodings is decoded first.
  TStreamCopy copy;
  const std::string_view bytes = RestOfStream(aStream, copy);
  const size_t at = KLXUtf16LEStart(bytes);
  if (at != std::string_view::npos && (bytes.size() - at) % 2 == 0) {
    const size_t n = (bytes.size() - at) / 2;
    // A field holds at most the characters of the data, and a separator or a
    // line end ends each field but the last.
    TKLXCellStore cells(n, n + 1);
    CutRecords(TLittleEndianChars{reinterpret_cast<const unsigned char*>(bytes.data() + at)}, n, cells);
    table->SetCells(std::move(cells));
  } else {
    const std::u16string data = KLXDecodeText(bytes, TKLXDeclaredCharset::None);
    copy.reset();
    TKLXCellStore cells(data.size(), data.size() + 1);
    CutRecords(data.data(), data.size(), cells);
    table->SetCells(std::move(cells));
  }
  table->Prepare();
  root->ApplyVariables(aGetVariable);
  return root;
}

ORV_UNIT(KLXCSVParser, UnitLevel::KlxText, 20, [] { RegisterTextParser(TKLXCSVParser::StaticClass(), {"CSV"}, false); },
         [] {});
