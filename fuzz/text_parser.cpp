// Documents as the parsed-text engine reads them: the parser of one format
// (chosen at build time, one fuzz target per format) turns the bytes into a
// tree, which is then copied, stored through a writer and freed. Variables
// resolve to short texts, so repeat blocks and references take the same
// paths as in a program.
#include "fuzz/FuzzSupport.h"
#include "klx/text/KLXCSVParser.h"
#include "klx/text/KLXDBFParser.h"
#include "klx/text/KLXHTMLParser.h"
#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXPlainTextParser.h"
#include "klx/text/KLXSimpleXMLParser.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::fuzz::TInputStream input(data, size);
  ORV_FUZZ_PARSER parser;
  std::unique_ptr<TKLXParsedTextList> root;
  try {
    root = parser.Parse(&input, nullptr, [](TObject*, const String& name) { return name.substr(0, 3); }, nullptr,
                        nullptr);
  } catch (const Exception&) {
    return 0;  // a damaged table is refused with a message
  }
  std::unique_ptr<TKLXBaseText> copy(root->Clone());
  TMemoryStream out;
  TFuzzWriter writer(&out);
  root->Store(&writer);
  return 0;
}
