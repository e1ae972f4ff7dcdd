// Documents as the parsed-text engine reads them: the parser of one format
// (chosen at build time, one fuzz target per format) turns the bytes into a
// tree, which is then copied, stored through a writer and freed. Variables
// resolve to short texts, so repeat blocks and references take the same
// paths as in a program. The semicolon-separated parser's table is also
// checked against the tokens of its lexer, through what it stores and, for
// tables of a modest size, through the nodes of its copy. Every text format is decoded
// first (byte-order marks, UTF-8, a declared encoding, Windows-1252, or
// UTF-16 text), so the inputs reach the decoder too.
#include <algorithm>
#include <type_traits>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "klx/text/KLXCSVParser.h"
#include "klx/text/KLXDBFParser.h"
#include "klx/text/KLXHTMLParser.h"
#include "klx/text/KLXNodePool.h"
#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXPlainTextParser.h"
#include "klx/text/KLXSimpleXMLParser.h"
#include "klx/text/KLXTextTable.h"
#include "klx/text/KLXTextEncoding.h"
#include "klx/text/KLXTextWriter.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

#ifndef ORV_FUZZ_PARSER
#error "ORV_FUZZ_PARSER names the parser class under test"
#endif

namespace {

// Writes every hook as a short text.
class TFuzzWriter : public TKLXWriter {
 public:
  using TKLXWriter::TKLXWriter;
  void WriteDocumentStart() override { Writeln(u"doc"); }
  void WriteDocumentEnd() override { Writeln(u"/doc"); }
  void WriteOpenTable(Integer, Integer, Integer, Integer, Integer, Integer, TColor) override { Indent(); }
  void WriteCloseTable() override { RevIndent(); }
  void WriteOpenTableRow() override { WriteIndent(); }
  void WriteCloseTableRow() override { Writeln(); }
  void WriteOpenTableData(Integer, Integer, Integer, Integer, Integer, Integer, TColor) override { Write(u"|"); }
  void WriteCloseTableData() override {}
  void WriteImage(const String& aSrc, Integer, Integer) override { Write(aSrc); }
  void WriteHLine() override { Writeln(u"--"); }
  void WriteLineBreak() override { Writeln(); }
  void WriteOpenList(Integer) override { Indent(); }
  void WriteCloseList(Integer) override { RevIndent(); }
  void WriterListBullet(Integer, Integer) override { Write(u"*"); }
  void WriteOpenLink(const String& aHREF) override { Write(aHREF); }
  void WriteCloseLink() override {}
  void WriteText(const String& aText, bool, const String&, const String&, const String&, TColor, TFontStyles,
                 Integer, Integer, TColor, Integer, TColor, Integer) override {
    Write(aText);
  }
  void WriteOpenParagraph() override { WriteIndent(); }
  void WriteCloseParagraph() override { Writeln(); }
  void WriteOpenTree() override { Indent(); }
  void WriteCloseTree() override { RevIndent(); }
  void WriterOpenTreeItem() override { Indent(); }
  void WriterCloseTreeItem() override { RevIndent(); }
  void WriteEmbdControl(const String&, const String&, Integer, Integer) override {}
};

// Takes what the writer writes and keeps none of it: the writing is what is
// under test, not a growing buffer.
class TDiscardStream : public TStream {
 public:
  Integer Read(void*, Integer) override { return 0; }
  Integer Write(const void*, Integer count) override { return count; }
  Int64 Seek(Int64, WORD) override { return 0; }
};

String ResolveForFuzz(TObject*, const String& aName) { return aName.substr(0, 3); }

// The cells of a table as text: one line per row, cells separated by ";".
String TableText(TKLXParsedTextList* aTable) {
  String out;
  for (Integer r = 0; r < aTable->GetCount(); ++r) {
    auto* row = static_cast<TKLXParsedTextList*>(aTable->GetSubItem(r));
    for (Integer c = 0; c < row->GetCount(); ++c) {
      if (c) out += u";";
      auto* cell = static_cast<TKLXParsedTextList*>(row->GetSubItem(c));
      if (cell->GetCount() == 0) continue;  // a cell that pads the row
      auto* para = static_cast<TKLXParsedTextList*>(cell->GetSubItem(0));
      for (Integer w = 0; w < para->GetCount(); ++w) out += static_cast<TKLXText*>(para->GetSubItem(w))->GetText();
    }
    out += u"\n";
  }
  return out;
}

// Writes a stored table as TableText shows it (a word of spaces writes
// itself as one space, which is what the splitter makes of each).
class TTableTextWriter : public TFuzzWriter {
 public:
  using TFuzzWriter::TFuzzWriter;
  void WriteDocumentStart() override {}
  void WriteDocumentEnd() override {}
  void WriteOpenTable(Integer, Integer, Integer, Integer, Integer, Integer, TColor) override {}
  void WriteCloseTable() override {}
  void WriteOpenTableRow() override { FFirstCell = true; }
  void WriteCloseTableRow() override { Write(u"\n"); }
  void WriteOpenTableData(Integer, Integer, Integer, Integer, Integer, Integer, TColor) override {
    if (!FFirstCell) Write(u";");
    FFirstCell = false;
  }
  void WriteOpenParagraph() override {}
  void WriteCloseParagraph() override {}

 private:
  bool FFirstCell = true;
};

// Keeps what is written, growing as a string grows (a memory stream grows
// by a fixed step, which a table of many cells makes quadratic).
class TStringSink : public TStream {
 public:
  std::string Bytes;
  Integer Read(void*, Integer) override { return 0; }
  Integer Write(const void* buffer, Integer count) override {
    Bytes.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    return count;
  }
  Int64 Seek(Int64, WORD) override { return static_cast<Int64>(Bytes.size()); }
};

String StoredTableText(TKLXBaseText* aRoot) {
  TStringSink out;
  TTableTextWriter writer(&out);
  aRoot->Store(&writer);
  const auto* p = reinterpret_cast<const unsigned char*>(out.Bytes.data());
  String text(out.Bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<Char>(p[2 * i] | p[2 * i + 1] << 8);
  return text;
}

// Tables up to this many grid cells are also checked through their nodes;
// larger ones (ragged rows make many) through what they store, which asks
// for no nodes.
constexpr size_t kNodeCheckCells = 4096;

// The grid cells of the table a table parser's tree holds.
[[maybe_unused]] size_t GridCells(TKLXBaseText* aRoot) {
  auto* table = static_cast<TKLXTable*>(static_cast<TKLXParsedTextList*>(aRoot)->GetSubItem(0));
  return static_cast<size_t>(table->GetRowCount()) * static_cast<size_t>(table->GetColumnCount());
}

// The semicolon-separated parser decodes its data and cuts it in one pass
// of its own: the table must be the one its lexer's tokens give on the
// decoded characters (quoted fields included), with the words that name
// variables resolved.
[[maybe_unused]] void CheckCSVAgainstTokens(const std::uint8_t* data, std::size_t size, TKLXParsedTextList* root,
                           TKLXBaseText* copy) {
  orv::fuzz::TInputStream input(data, size);
  const auto decoded = KLXDecodedStream(&input, TKLXDeclaredCharset::None);
  TCustomMemoryStream& whole = *decoded;
  TKLXCSVLex lex;
  std::vector<String> fields;
  std::vector<size_t> rowStarts;  // the first field of each row
  bool newRow = true;
  while (true) {
    std::unique_ptr<TKLXToken> t(lex.GetToken(&whole));
    if (t->TokenType == ttEOF) break;
    if (t->TokenType == ttTAG) {
      newRow = true;
      continue;
    }
    if (newRow) rowStarts.push_back(fields.size());
    newRow = false;
    // Words (runs without spaces) that begin with "~~" are variables.
    const String& field = static_cast<TKLXTextToken*>(t.get())->TokenText;
    String text;
    for (size_t i = 0; i < field.size();) {
      size_t end = field[i] == u' ' ? i + 1 : field.find(u' ', i);
      if (end == String::npos) end = field.size();
      const String piece = field.substr(i, end - i);
      text += IsVariableRef(piece) ? ResolveVariable(nullptr, piece, ResolveForFuzz) : piece;
      i = end;
    }
    fields.push_back(std::move(text));
  }
  rowStarts.push_back(fields.size());
  const size_t rows = rowStarts.size() - 1;
  size_t columns = 0;
  for (size_t r = 0; r < rows; ++r) columns = std::max(columns, rowStarts[r + 1] - rowStarts[r]);
  // Rows are padded with empty cells to the longest.
  String expected;
  for (size_t r = 0; r < rows; ++r) {
    for (size_t f = rowStarts[r]; f < rowStarts[r + 1]; ++f) {
      if (f > rowStarts[r]) expected += u';';
      expected += fields[f];
    }
    expected.append(columns - (rowStarts[r + 1] - rowStarts[r]), u';');
    expected += u'\n';
  }
  if (StoredTableText(root) != expected) __builtin_trap();
  if (rows * columns <= kNodeCheckCells &&
      TableText(static_cast<TKLXParsedTextList*>(static_cast<TKLXParsedTextList*>(copy)->GetSubItem(0))) != expected)
    __builtin_trap();
}

// Repeat blocks write out no more tokens than the input has characters, and
// the fixed part of a grammar check's attempts is four per character: what
// an input costs grows with its size, not with the counts it names or with
// a part meant for whole documents, which an input that cannot match spends
// in each of its checks.
template <class TParser>
void BoundRepeats(TParser& aParser, std::size_t aSize) {
  if constexpr (std::is_base_of_v<TKLXExtParser, TParser>) {
    aParser.RepeatTokenLimit = std::min<Integer>(kKLXRepeatTokenLimit, static_cast<Integer>(aSize / 2) + 1);
    aParser.AttemptBase = std::min<long long>(kKLXAttemptBase, 2 * static_cast<long long>(aSize));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::fuzz::TInputStream input(data, size);
  // One parser for every input, as a program reading many documents keeps
  // one: its grammar is built and compiled once, and each parse starts
  // afresh.
  static ORV_FUZZ_PARSER parser;
  BoundRepeats(parser, size);
  // Nodes come from the node pool, which the leak check does not read: every
  // block a parse takes is given back once its trees are freed, also when
  // the parse is refused.
  struct TPoolBalance {
    const std::size_t Live = KLXPoolLiveBlocks();
    ~TPoolBalance() {
      if (KLXPoolLiveBlocks() != Live) __builtin_trap();
    }
  } balance;
  std::unique_ptr<TKLXParsedTextList> root;
  try {
    root = parser.Parse(&input, nullptr, ResolveForFuzz, nullptr, nullptr);
  } catch (const Exception&) {
    return 0;  // a damaged table is refused with a message
  }
  std::unique_ptr<TKLXBaseText> copy(root->Clone());
  if constexpr (std::is_same_v<ORV_FUZZ_PARSER, TKLXCSVParser>)
    CheckCSVAgainstTokens(data, size, root.get(), copy.get());
  if constexpr (std::is_same_v<ORV_FUZZ_PARSER, TKLXDBFParser>) {
    // The nodes of a modest table store what its compact cells store.
    if (GridCells(root.get()) <= kNodeCheckCells) {
      const String stored = StoredTableText(root.get());
      // Asking for the rows makes the nodes.
      static_cast<TKLXTable*>(static_cast<TKLXParsedTextList*>(copy.get())->GetSubItem(0))->GetCount();
      if (StoredTableText(copy.get()) != stored) __builtin_trap();
    }
  }
  TDiscardStream out;
  TFuzzWriter writer(&out);
  if constexpr (std::is_same_v<ORV_FUZZ_PARSER, TKLXCSVParser>) {
    // The check has stored the original; the copy, with the nodes it made
    // there, is stored here.
    if (GridCells(root.get()) <= kNodeCheckCells) copy->Store(&writer);
  } else {
    root->Store(&writer);
  }
  return 0;
}
