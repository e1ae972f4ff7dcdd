/*
 * Feeds short XML strings to the lexer and the parser through UTF-16 streams and compares the
 * results, flattened to strings, with what is expected. The parser returns a list whose first
 * child is a tree; there an element's paragraph is followed by a subtree holding its content. One
 * helper prints that tree as indented lines for fixed cases. Another reduces it to depth, kind and
 * name or text, so that it can be matched with xmllint's dump of the same document, read from a
 * temporary file. A separate test nests deeper than the parser's limit.
 */
#include "klx/text/KLXSimpleXMLParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "KLXTextTestUtils.h"
#include "platform/rtl/Lists.h"
#include "tests/support/Services.h"

namespace {

// The outline as lines: two spaces per level, then the paragraph's text.
void OutlineLines(const TKLXParsedTextList* tree, int depth, std::string& out) {
  for (Integer i = 0; i < tree->GetCount(); ++i) {
    const TKLXBaseText* child = tree->GetSubItem(i);
    if (auto* sub = dynamic_cast<const TKLXTree*>(child)) {
      // A subtree prints no line of its own: the start tag it belongs to is the sibling paragraph
      // printed just before it.
      OutlineLines(sub, depth + 1, out);
    } else {
      out += std::string(depth * 2, ' ') + Utf8(NodeText(child)) + "\n";
    }
  }
}

std::string ParseOutline(const std::u16string& xml) {
  TKLXSimpleXMLParser parser;
  auto s = Utf16Stream(xml);
  auto root = parser.Parse(s.get(), nullptr, nullptr, nullptr, nullptr);
  // These checks don't stop the function, so the null test below is still needed; without a tree
  // the result is empty and the caller's comparison fails too.
  EXPECT_EQ(root->GetCount(), 1);
  auto* outline = dynamic_cast<TKLXTree*>(root->GetSubItem(0));
  EXPECT_TRUE(outline && outline->GetRoot());
  std::string out;
  if (outline) OutlineLines(outline, 0, out);
  return out;
}

TEST(KLXSimpleXMLLexTest, TagKindsFollowTheirFirstAndLastCharacters) {
  TKLXSimpleXMLLex lex;
  auto s = Utf16Stream(u"<!-- c --><?xml?></a><b/><c x='1'><>  \t \r\n text \t<![CDATA[<x>]]><");
  std::vector<String> seen;
  while (true) {
    // The caller owns the token, so one is freed per round, the end token included.
    std::unique_ptr<TKLXToken> t(lex.GetToken(s.get()));
    if (t->TokenType == ttEOF) break;
    auto* text = static_cast<TKLXTextToken*>(t.get());
    if (t->TokenType == ttTAG)
      seen.push_back(text->TokenText + u":" + static_cast<TKLXTagToken*>(t.get())->Attributes->GetValues(u"CONTENT"));
    else
      seen.push_back(u"'" + text->TokenText + u"'");
  }
  // Blanks before a text are dropped, but those between it and a CDATA section stay, and both join
  // into one token. The lone "<" at the end yields no token.
  EXPECT_EQ(seen, (std::vector<String>{u"COMMENT:!-- c --", u"TYPE:?xml?", u"CLOSE:/a", u"EMPTY:b/",
                                       u"OPEN:c x='1'", u"OPEN:>", u"'text \t<x>'"}));
}

TEST(KLXSimpleXMLParserTest, MarkupBecomesAnIndentedOutline) {
  // An element with only text takes one line, while one with child elements puts its end tag on a
  // line of its own. Text before the root and elements after it are left out. A CDATA section of
  // one blank counts as no text, so <d> and </d> stand on two lines.
  struct Case {
    std::u16string xml;
    std::string outline;
  } cases[] = {
      {u"<a><b/></a>", "<a>\n  <b/>\n</a>\n"},
      {u"<a>some text</a>", "<a>some text</a>\n"},
      {u"text<?xml v?><!-- c --><r><x>1</x></r><after/>", "<?xml v?>\n<!-- c -->\n<r>\n  <x>1</x>\n</r>\n"},
      {u"<r>\n\t<x>1</x>\n\t<y>\n\t\t<z/>\n\t</y>\n</r>", "<r>\n  <x>1</x>\n  <y>\n    <z/>\n  </y>\n</r>\n"},
      {u"<r>lead<x/>tail</r>", "<r>\n  lead\n  <x/>\n  tail\n</r>\n"},
      {u"<r>\u010Dx y</r>", "<r>\u010Dx y</r>\n"},
      {u"<r><open>", "<r>\n  <open>\n"},
      // A CDATA section is text, as its characters stand; a line break is a
      // blank between words.
      {u"<d><![CDATA[['<Super>Home']]]></d>", "<d>['<Super>Home']</d>\n"},
      {u"<d>a <![CDATA[<b> ]]]>c<![CDATA[]]></d>", "<d>a <b> ]c</d>\n"},
      {u"<d><![CDATA[ ]]></d><e><![CDATA[x]]", "<d>\n</d>\n"},
      {u"<r><![CDATA[x]]", "<r>\n  x]]\n"},
      {u"<r>end of a suite.\nUse it\r\n\t\tlike  this \n and\tthat</r>",
       "<r>end of a suite. Use it like  this and\tthat</r>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseOutline(c.xml), c.outline) << Utf8(c.xml);
}

TEST(KLXSimpleXMLParserTest, DeepNestingStaysWithinTheDepthLimit) {
  std::u16string xml;
  const int depth = 20000;
  for (int i = 0; i < depth; ++i) xml += u"<a>";
  xml += u"<b>x</b>";
  for (int i = 0; i < depth; ++i) xml += u"</a>";
  xml += u"<ignored/>";
  TKLXSimpleXMLParser parser;
  auto s = Utf16Stream(xml);
  auto root = parser.Parse(s.get(), nullptr, nullptr, nullptr, nullptr);
  int levels = 0;
  const TKLXParsedTextList* tree = static_cast<TKLXParsedTextList*>(root->GetSubItem(0));
  while (true) {
    const TKLXParsedTextList* sub = nullptr;
    // Takes the first subtree at this level, which is enough because the input has a single chain
    // of elements.
    for (Integer i = 0; i < tree->GetCount() && !sub; ++i) sub = dynamic_cast<const TKLXTree*>(tree->GetSubItem(i));
    if (!sub) break;
    tree = sub;
    ++levels;
  }
  EXPECT_EQ(levels, kKLXXMLMaxDepth);
  // The deepest level holds the flattened start tags, the leaf and their end tags in order.
  EXPECT_EQ(tree->GetCount(), 2 * (depth - kKLXXMLMaxDepth) + 1);
  // Were the limit 5 and the depth 8, the last level would hold 3 start tags, the leaf at index 3
  // and 3 end tags, 7 nodes in total.
  EXPECT_EQ(NodeText(tree->GetSubItem(depth - kKLXXMLMaxDepth)), u"<b>x</b>");
}

// The elements and non-blank texts of a document with their depths, as
// xmllint's debug dump shows them.
std::string XmllintOutline(const std::string& file) {
  std::string dump;
  // An empty result means that xmllint could not be run; the test asserts against it.
  if (!RunCommand("xmllint --debug '" + file + "' 2>/dev/null", dump)) return {};
  std::istringstream in(dump);
  std::string line, out;
  int textDepth = -1;
  size_t attributeIndent = std::string::npos;  // inside an attribute's subtree
  while (std::getline(in, line)) {
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    // An attribute's value is dumped below it as a text node and would otherwise be taken for
    // element text.
    if (attributeIndent != std::string::npos && indent > attributeIndent) continue;
    attributeIndent = std::string::npos;
    std::string body = line.substr(indent);
    // Bytes beyond ASCII are dumped as #XX.
    for (size_t p = 0; (p = body.find('#', p)) != std::string::npos && p + 2 < body.size() + 0; ++p) {
      // "#C4#8D" becomes the two UTF-8 bytes of U+010D. Only one byte is left at p, so the loop's
      // increment moves on to the next escape.
      if (isxdigit(static_cast<unsigned char>(body[p + 1])) && isxdigit(static_cast<unsigned char>(body[p + 2])))
        body.replace(p, 3, 1, static_cast<char>(std::stoi(body.substr(p + 1, 2), nullptr, 16)));
    }
    // The root element is indented by two blanks under the document line, which gives depth 0;
    // four blanks give 1.
    const int depth = static_cast<int>(indent / 2) - 1;
    if (body.rfind("ATTRIBUTE ", 0) == 0) {
      attributeIndent = indent;
    } else if (body.rfind("ELEMENT ", 0) == 0) {
      out += std::to_string(depth) + " E " + body.substr(8) + "\n";
    } else if (body.rfind("TEXT", 0) == 0) {
      // The text itself follows on a deeper "content=" line, so the depth of the node is kept
      // until then.
      textDepth = depth;
    } else if (body.rfind("content=", 0) == 0 && textDepth >= 0) {
      std::istringstream words(body.substr(8));
      std::string w, text;
      while (words >> w) text += (text.empty() ? "" : " ") + w;
      if (!text.empty()) out += std::to_string(textDepth) + " T " + text + "\n";
      // Without the reset, the content line of a later comment would be reported as text.
      textDepth = -1;
    }
  }
  return out;
}

// The same view of our outline: a paragraph "<name ...>" is an element, a
// leaf paragraph an element with its text one level down.
void OurOutline(const TKLXParsedTextList* tree, int depth, std::string& out) {
  for (Integer i = 0; i < tree->GetCount(); ++i) {
    const TKLXBaseText* child = tree->GetSubItem(i);
    if (auto* sub = dynamic_cast<const TKLXTree*>(child)) {
      OurOutline(sub, depth + 1, out);
      continue;
    }
    const std::string text = Utf8(NodeText(child));
    if (text.empty()) continue;
    // Free text has its runs of blanks reduced to one, as is done with xmllint's content, so line
    // breaks and tabs make no difference.
    if (text[0] != '<') {
      std::istringstream words(text);
      std::string w, norm;
      while (words >> w) norm += (norm.empty() ? "" : " ") + w;
      out += std::to_string(depth) + " T " + norm + "\n";
      continue;
    }
    if (text[1] == '/' || text[1] == '!' || text[1] == '?') continue;
    // The name ends at a blank, a slash or ">": both <item id="1"> and <item/> give "item".
    const size_t nameEnd = text.find_first_of(" />", 1);
    out += std::to_string(depth) + " E " + text.substr(1, nameEnd - 1) + "\n";
    const size_t close = text.find('>');
    const size_t endTag = text.find("</", close);
    // In "<b>x y</b>" close is 2 and endTag 6, so the 3 characters from index 3 are the text. An
    // element with nothing between its tags gets no text line.
    if (endTag != std::string::npos && endTag > close + 1)
      out += std::to_string(depth + 1) + " T " + text.substr(close + 1, endTag - close - 1) + "\n";
  }
}

TEST(KLXSimpleXMLParserTest, OutlineAgreesWithXmllint) {
  if (system("command -v xmllint >/dev/null 2>&1") != 0) ORV_SKIP_WITHOUT_TOOL() << "xmllint is not installed";
  const std::u16string docs[] = {
      u"<?xml version=\"1.0\"?>\n<!-- c -->\n<root a=\"1\">\n\t<b>x y</b>\n\t<c/>\n\t<d>\n\t\t<e>t</e>\n"
      u"\t\tfree text\n\t</d>\n</root>\n",
      u"<list>\r\n  <item id=\"1\"><name>Anna</name><qty>3</qty></item>\r\n"
      u"  <item id=\"2\"><name>Bo\u010D</name><qty>12</qty><note/></item>\r\n</list>\r\n",
      u"<a><b><c><d>deep</d></c></b><e>one</e>two</a>",
  };
  const std::string file = testing::TempDir() + "klx_simple_xml.xml";
  for (const auto& doc : docs) {
    {
      // The inner block closes the stream, so the document is fully written before xmllint opens
      // it.
      std::ofstream f(file, std::ios::binary);
      f << Utf8(doc);
    }
    const std::string expected = XmllintOutline(file);
    ASSERT_FALSE(expected.empty());
    TKLXSimpleXMLParser parser;
    auto s = Utf16Stream(doc);
    auto root = parser.Parse(s.get(), nullptr, nullptr, nullptr, nullptr);
    std::string ours;
    OurOutline(static_cast<TKLXParsedTextList*>(root->GetSubItem(0)), 0, ours);
    EXPECT_EQ(ours, expected) << Utf8(doc);
  }
}

}  // namespace
