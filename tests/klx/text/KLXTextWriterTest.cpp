/*
 * Checks what a tree of parsed text sends to a writer, and how the writer's own helpers put
 * characters, line ends and indents into a stream. A recording writer overrides the hooks to note
 * each call but keeps the inherited stream helpers. Store on the root walks the tree and calls the
 * hooks, so the test can compare the order of calls and, apart from that, the bytes that went to
 * the stream without a hook.
 */
#include "klx/text/KLXTextWriter.h"

#include <gtest/gtest.h>

#include "klx/text/KLXParsedText.h"
#include "platform/rtl/Streams.h"

namespace {

// Records each hook as one line; words show their text.
class RecordingWriter : public TKLXWriter {
 public:
  using TKLXWriter::TKLXWriter;
  // Holds the calls in the order they came. Tests can compare only what a hook puts here; table
  // and cell hooks, for instance, drop their sizes and colours.
  std::vector<std::string> calls;

  void WriteDocumentStart() override { calls.push_back("DocStart"); }
  void WriteDocumentEnd() override { calls.push_back("DocEnd"); }
  void WriteOpenTable(Integer, Integer, Integer, Integer, Integer, Integer, TColor) override {
    calls.push_back("Table");
  }
  void WriteCloseTable() override { calls.push_back("/Table"); }
  void WriteOpenTableRow() override { calls.push_back("Row"); }
  void WriteCloseTableRow() override { calls.push_back("/Row"); }
  void WriteOpenTableData(Integer, Integer, Integer, Integer, Integer, Integer, TColor) override {
    calls.push_back("Cell");
  }
  void WriteCloseTableData() override { calls.push_back("/Cell"); }
  // Leaves the source out, so the tests check an image's size but not its address.
  void WriteImage(const String& src, Integer w, Integer h) override {
    calls.push_back("Image " + std::to_string(w) + "x" + std::to_string(h));
  }
  void WriteHLine() override { calls.push_back("HLine"); }
  void WriteLineBreak() override { calls.push_back("Break"); }
  void WriteOpenList(Integer t) override { calls.push_back("List " + std::to_string(t)); }
  void WriteCloseList(Integer t) override { calls.push_back("/List " + std::to_string(t)); }
  void WriterListBullet(Integer t, Integer n) override { calls.push_back("Bullet " + std::to_string(n)); }
  void WriteOpenLink(const String&) override { calls.push_back("Link"); }
  void WriteCloseLink() override { calls.push_back("/Link"); }
  void WriteText(const String& text, bool, const String&, const String&, const String&, TColor, TFontStyles,
                 Integer, Integer, TColor, Integer, TColor, Integer) override {
    // Narrows each UTF-16 unit to a char, which is exact only for ASCII text.
    calls.push_back("Text " + std::string(text.begin(), text.end()));
  }
  void WriteOpenParagraph() override { calls.push_back("P"); }
  void WriteCloseParagraph() override { calls.push_back("/P"); }
  void WriteOpenTree() override { calls.push_back("Tree"); }
  void WriteCloseTree() override { calls.push_back("/Tree"); }
  void WriterOpenTreeItem() override { calls.push_back("Item"); }
  void WriterCloseTreeItem() override { calls.push_back("/Item"); }
  void WriteEmbdControl(const String&, const String&, Integer, Integer) override { calls.push_back("Control"); }
};

// Takes the length from the stream, because UTF-16 text holds zero bytes that would end a C string
// early.
std::string Bytes(TMemoryStream& s) {
  return std::string(static_cast<const char*>(s.GetMemory()), static_cast<size_t>(s.GetSize()));
}

TEST(KLXTextWriterTest, OutputHelpersWriteUtf16WithModeLineEndsAndIndent) {
  TMemoryStream s;
  RecordingWriter w(&s);
  w.Mode = wmUnix;
  w.Writeln(u"ab");
  // Characters are written low byte first, so "ab" and a single line feed make 6 bytes. The length
  // is passed because the literal contains zeros.
  EXPECT_EQ(Bytes(s), std::string("a\0b\0\n\0", 6));

  TMemoryStream s2;
  RecordingWriter w2(&s2);
  w2.Indent();
  w2.Indent();
  w2.Indent();
  w2.RevIndent();
  w2.WriteIndent();
  w2.Writeln();
  // Three steps in and one out leave a depth of 2, written as four spaces, or two per step. With
  // CR and LF, the line end when Mode is left unset, that is 6 characters or 12 bytes.
  EXPECT_EQ(Bytes(s2), std::string(" \0 \0 \0 \0\r\0\n\0", 12));

  // Nothing is compared here: the helpers only have to get through without a stream, and RevIndent
  // without an earlier Indent.
  RecordingWriter nowhere(nullptr);
  nowhere.Writeln(u"ignored");
  nowhere.RevIndent();
  nowhere.WriteIndent();
}

TEST(KLXTextWriterTest, StoreCallsHooksInDocumentOrder) {
  TMemoryStream s;
  RecordingWriter w(&s);
  TKLXParsedTextList root(nullptr);
  auto* para = new TKLXParagraph(&root, u"");
  root.AddSubitem(para);
  para->AddSubitem(new TKLXText(u"a", para));
  para->AddSubitem(new TKLXText(u" ", para));
  para->AddSubitem(new TKLXText(u"b", para));
  para->AddSubitem(new TKLXText(u"", para));
  root.AddSubitem(new TKLXParagraph(&root, u""));  // empty: writes nothing
  auto* list = new TKLXParseList(&root, ltOrdered);
  root.AddSubitem(list);
  // The items have no content, yet each still gets its bullet, numbered from 0.
  list->AddSubitem(new TKLXParseListItem(list));
  list->AddSubitem(new TKLXParseListItem(list));
  // The flag picks the pair of hooks: true gives Tree and /Tree, and the nested false gives Item
  // and /Item.
  auto* tree = new TKLXTree(&root, true);
  root.AddSubitem(tree);
  auto* sub = new TKLXTree(tree, false);
  tree->AddSubitem(sub);
  auto* image = new TKLXImage(sub, u"http://x/y.png", u"10", u"20", u"", nullptr);
  // Makes the image come out between Link and /Link.
  image->Link = true;
  sub->AddSubitem(image);
  sub->AddSubitem(new TKLXLine(sub));
  sub->AddSubitem(new TKLXLineBreak(sub));
  root.AddSubitem(new TKLXHiddenText(&root, u"<!x>"));
  root.Store(&w);
  EXPECT_EQ(w.calls, (std::vector<std::string>{"DocStart", "P", "Text a", "Text b", "/P", "List 1", "Bullet 0",
                                               "Bullet 1", "/List 1", "Tree", "Item", "Link", "Image 10x20",
                                               "/Link", "HLine", "Break", "/Item", "/Tree", "DocEnd"}));
  // The space and the hidden text go straight to the stream.
  EXPECT_EQ(Bytes(s), std::string(" \0<\0!\0x\0>\0", 10));
}

}  // namespace
