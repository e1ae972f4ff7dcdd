#include "klx/text/KLXCellStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KLXTextDrawFixture.h"
#include "KLXTextTestUtils.h"
#include "klx/text/KLXCSVParser.h"
#include "klx/text/KLXTextTable.h"
#include "klx/text/KLXTextWriter.h"
#include "platform/rtl/SysUtilsConvert.h"

namespace {

std::vector<String> Row(const TKLXCellStore& aCells, size_t aRow) {
  std::vector<String> out(aCells.CellCount(aRow));
  for (size_t c = 0; c < out.size(); ++c) aCells.CellText(aRow, c, out[c]);
  return out;
}

// Texts below U+0100 are kept a byte each until the first that is not; the
// texts before it read the same after the switch.
TEST(KLXCellStoreTest, KeepsRowsOfTextsAcrossTheSwitchToWideCharacters) {
  TKLXCellStore cells(4, 2);  // hints smaller than the content
  cells.AddRow();
  cells.AddCell(u"M\u00fcller");
  cells.AddCell(String());
  cells.AddRow();  // a row without cells
  cells.AddRow();
  cells.AddCell(u"x y");
  EXPECT_FALSE(cells.MayNameVariables());
  cells.AddCell(u"\u20ac 5 ~~a");
  cells.AddCell(u"z");
  ASSERT_EQ(cells.RowCount(), 3u);
  EXPECT_EQ(cells.ColumnCount(), 3u);
  EXPECT_EQ(Row(cells, 0), (std::vector<String>{u"M\u00fcller", u""}));
  EXPECT_EQ(Row(cells, 1), std::vector<String>{});
  EXPECT_EQ(Row(cells, 2), (std::vector<String>{u"x y", u"\u20ac 5 ~~a", u"z"}));
  EXPECT_TRUE(cells.MayNameVariables());

  // A cell added before any row opens the first.
  TKLXCellStore loose;
  loose.AddCell(u"a");
  EXPECT_EQ(loose.RowCount(), 1u);
  EXPECT_EQ(Row(loose, 0), std::vector<String>{u"a"});
}

// Every hook with every argument, one line each.
class TFullWriter : public TKLXWriter {
 public:
  using TKLXWriter::TKLXWriter;
  String Out;

  void Line(const String& aText) { Out += aText + u"\n"; }
  static String N(Integer v) { return IntToStr(v); }

  void WriteDocumentStart() override { Line(u"doc"); }
  void WriteDocumentEnd() override { Line(u"/doc"); }
  void WriteOpenTable(Integer w, Integer a, Integer v, Integer s, Integer p, Integer b, TColor c) override {
    Line(u"table " + N(w) + u" " + N(a) + u" " + N(v) + u" " + N(s) + u" " + N(p) + u" " + N(b) + u" " + N(c));
  }
  void WriteCloseTable() override { Line(u"/table"); }
  void WriteOpenTableRow() override { Line(u"row"); }
  void WriteCloseTableRow() override { Line(u"/row"); }
  void WriteOpenTableData(Integer w, Integer h, Integer rs, Integer cs, Integer a, Integer v, TColor c) override {
    Line(u"cell " + N(w) + u" " + N(h) + u" " + N(rs) + u" " + N(cs) + u" " + N(a) + u" " + N(v) + u" " + N(c));
  }
  void WriteCloseTableData() override { Line(u"/cell"); }
  void WriteImage(const String& aSrc, Integer, Integer) override { Line(u"image " + aSrc); }
  void WriteHLine() override { Line(u"hr"); }
  void WriteLineBreak() override { Line(u"br"); }
  void WriteOpenList(Integer) override { Line(u"list"); }
  void WriteCloseList(Integer) override { Line(u"/list"); }
  void WriterListBullet(Integer, Integer) override { Line(u"bullet"); }
  void WriteOpenLink(const String& aHREF) override { Line(u"link " + aHREF); }
  void WriteCloseLink() override { Line(u"/link"); }
  void WriteText(const String& aText, bool aLink, const String& aHREF, const String& aFace, const String& aSize,
                 TColor aColor, TFontStyles, Integer aSub, Integer aStyle, TColor aLight, Integer aLightDepth,
                 TColor aShadow, Integer aShadowDepth) override {
    Line(u"text [" + aText + u"] " + N(aLink) + u" " + aHREF + u" " + aFace + u" " + aSize + u" " + N(aColor) +
         u" " + N(aSub) + u" " + N(aStyle) + u" " + N(aLight) + u" " + N(aLightDepth) + u" " + N(aShadow) + u" " +
         N(aShadowDepth));
  }
  void WriteOpenParagraph() override { Line(u"p"); }
  void WriteCloseParagraph() override { Line(u"/p"); }
  void WriteOpenTree() override { Line(u"tree"); }
  void WriteCloseTree() override { Line(u"/tree"); }
  void WriterOpenTreeItem() override { Line(u"item"); }
  void WriterCloseTreeItem() override { Line(u"/item"); }
  void WriteEmbdControl(const String&, const String&, Integer, Integer) override { Line(u"control"); }
};

String Stored(TKLXBaseText* aRoot) {
  TMemoryStream out;
  TFullWriter writer(&out);
  aRoot->Store(&writer);
  return writer.Out;
}

std::unique_ptr<TKLXParsedTextList> ParseCSV(const std::u16string& aData) {
  TKLXCSVParser parser;
  auto s = Utf16Stream(aData);
  return parser.Parse(s.get(), nullptr, nullptr, nullptr, nullptr);
}

TKLXTable* TableOf(TKLXParsedTextList* aRoot) { return static_cast<TKLXTable*>(aRoot->GetSubItem(0)); }

// A parsed table keeps its cells compact; counting, copying and storing it
// must give what its nodes give, and the nodes made later must be those of
// a table prepared from nodes: padded rows, cells in their grid places.
TEST(KLXCompactTableTest, AnswersStoresAndCopiesAsItsNodes) {
  const std::u16string inputs[] = {
      u"",
      u"a;b;c\r\nd;e",
      u";x  y;\r\n\r\n\"q;\r\n\"\"r\"\"\";~~v\n;",
      u"M\u00fcnchen;1\r\n\u20ac;K\u00f6ln;  ;\r\n",
      u"\r\n\r\n",
  };
  for (const std::u16string& data : inputs) {
    SCOPED_TRACE(Utf8(data));
    auto compact = ParseCSV(data);
    auto nodes = ParseCSV(data);
    TKLXTable* table = TableOf(compact.get());
    TKLXTable* unfolded = TableOf(nodes.get());
    unfolded->GetCount();  // makes the nodes
    EXPECT_EQ(table->GetRowCount(), unfolded->GetRowCount());
    EXPECT_EQ(table->GetColumnCount(), unfolded->GetColumnCount());
    const String stored = Stored(nodes.get());
    EXPECT_EQ(Stored(compact.get()), stored);

    // A copy shares the cells; making its nodes leaves the original as it was.
    std::unique_ptr<TKLXBaseText> copy(compact->Clone());
    EXPECT_EQ(TableText(TableOf(static_cast<TKLXParsedTextList*>(copy.get()))), TableText(unfolded));
    EXPECT_EQ(Stored(copy.get()), stored);
    EXPECT_EQ(Stored(compact.get()), stored);

    for (Integer r = 0; r < table->GetRowCount(); ++r)
      for (Integer c = 0; c < table->GetColumnCount(); ++c) {
        TKLXCell* cell = table->Cell(r, c);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->RowIndex, r);
        EXPECT_EQ(cell->ColumnIndex, c);
        EXPECT_EQ(cell->Parent, static_cast<TKLXParsedTextList*>(table->GetSubItem(r)));
      }
    EXPECT_EQ(TableText(table), TableText(unfolded));
    EXPECT_EQ(Stored(compact.get()), stored);
  }
  // A padding cell holds no paragraph, a field's cell one even when empty.
  auto root = ParseCSV(u"a;\r\nb");
  EXPECT_EQ(TableOf(root.get())->Cell(0, 1)->GetCount(), 1);
  EXPECT_EQ(TableOf(root.get())->Cell(1, 1)->GetCount(), 0);
}

// Words that name variables are resolved whenever ApplyVariables runs:
// during the parse, or later on a tree whose parser leaves them.
TEST(KLXCompactTableTest, VariablesInCompactCellsAreResolved) {
  const TKLXGetVariableEvent value = [](TObject*, const String& name) { return u"=" + name; };
  TKLXCSVParser parser;
  auto s = Utf16Stream(u"~~a b;~~~c\r\nx");
  auto root = parser.Parse(s.get(), nullptr, value, nullptr, nullptr);
  EXPECT_EQ(TableText(TableOf(root.get())), u"=A b;~~~c\nx;\n");

  auto plain = ParseCSV(u"~~a;b");
  EXPECT_EQ(TableText(TableOf(plain.get())), u";b\n");  // no handler: the value is empty

  // The dBase parser leaves "~~" as text; the tree resolves it when asked.
  TKLXCellStore cells;
  cells.AddCell(u"~~v w");
  TKLXParsedTextList later(nullptr);
  auto* table = static_cast<TKLXTable*>(later.AddSubitem(new TKLXTable(&later)));
  table->SetCells(std::move(cells));
  table->Prepare();
  later.ApplyVariables(value);
  EXPECT_EQ(TableText(table), u"=V w\n");
}

// A large table gives back the memory of its compact rows while it makes
// their nodes; the rows still to be made, and a copy that shares them, must
// read as they were stored.
TEST(KLXCompactTableTest, LargeTableReadsWhole) {
  const struct {
    const char* name;
    bool wide;
    bool copied;
  } cases[] = {{"bytes", false, false}, {"wide", true, false}, {"shared with a copy", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int kRows = 20000;  // several release steps, blocks of whole pages
    TKLXCellStore cells(kRows * 64, kRows * 3);
    String expected;
    for (int r = 0; r < kRows; ++r) {
      cells.AddRow();
      const String row = IntToStr(r);
      const String texts[] = {u"row " + row + u" of the table", c.wide && r == 0 ? u"\u20ac" : u"x",
                              row + u"-" + row + u"-" + row};
      for (int i = 0; i < 3; ++i) {
        cells.AddCell(texts[i]);
        expected += (i > 0 ? u";" : u"") + texts[i];
      }
      expected += u"\n";
    }
    TKLXParsedTextList root(nullptr);
    auto* table = static_cast<TKLXTable*>(root.AddSubitem(new TKLXTable(&root)));
    table->SetCells(std::move(cells));
    table->Prepare();
    std::unique_ptr<TKLXBaseText> copy(c.copied ? root.Clone() : nullptr);
    EXPECT_EQ(TableText(table), expected);
    if (copy) {
      EXPECT_EQ(TableText(TableOf(static_cast<TKLXParsedTextList*>(copy.get()))), expected);
    }
  }
}

// Measuring a compact table makes its nodes and measures them.
TEST(KLXCompactTableTest, MeasuresAsItsNodes) {
  TKLXDrawFixture f;
  const std::u16string data = u"alpha;b\r\nc;delta epsilon;f";
  auto compact = ParseCSV(data);
  auto nodes = ParseCSV(data);
  TableOf(nodes.get())->GetCount();
  const TRect area{0, 0, 300, 200};
  const TRect size = f.Measure(*compact, area);
  EXPECT_GT(size.right, 0);
  EXPECT_EQ(size, f.Measure(*nodes, area));
}

}  // namespace
