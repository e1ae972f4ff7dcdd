// Well-formed documents: the element structure the HTML parser builds
// against the one a reference HTML parser builds. Both are projected onto
// the containers of the text tree (paragraphs, lists and items, tables, rows
// and cells, rules, breaks, pictures) and the words; the projection of the
// reference follows the tolerance rules of the grammar where they differ
// from it: a run of text or inline elements outside a paragraph (directly in
// the body, in a cell) is a paragraph of its own, a list item holds a
// paragraph, inline and division elements add no container, and blank runs
// between blocks are no paragraph.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <cstring>
#include <set>

#include "KLXHTMLTestUtils.h"

namespace {

void AddWords(const std::string& text, std::string& out) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) out += (out.empty() || out.back() == '[' ? "" : " ") + text.substr(start, i - start);
  }
}

// ---- our tree ----

std::string Project(const TKLXBaseText* node) {
  std::string out;
  if (auto* t = dynamic_cast<const TKLXText*>(node)) {
    AddWords(Utf8(t->GetText()), out);
    return out;
  }
  if (dynamic_cast<const TKLXHiddenText*>(node)) return "";
  if (dynamic_cast<const TKLXLine*>(node)) return "HR";
  if (dynamic_cast<const TKLXLineBreak*>(node)) return "BR";
  if (dynamic_cast<const TKLXImage*>(node)) return "IMG";
  auto* list = dynamic_cast<const TKLXParsedTextList*>(node);
  if (!list) return "?";
  std::string inner;
  for (Integer i = 0; i < list->GetCount(); ++i) {
    const std::string child = Project(list->GetSubItem(i));
    if (!child.empty()) inner += (inner.empty() ? "" : " ") + child;
  }
  std::string name;
  if (dynamic_cast<const TKLXParagraph*>(node)) {
    if (inner.empty()) return "";  // a blank run between blocks
    name = "P";
  } else if (auto* l = dynamic_cast<const TKLXParseList*>(node)) {
    name = l->GetListType() == ltOrdered ? "OL" : "UL";
  } else if (dynamic_cast<const TKLXParseListItem*>(node)) {
    name = "LI";
  } else if (dynamic_cast<const TKLXTable*>(node)) {
    name = "TABLE";
  } else if (dynamic_cast<const TKLXTableRow*>(node)) {
    name = "TR";
  } else if (dynamic_cast<const TKLXCell*>(node)) {
    name = "TD";
  } else {
    return inner;
  }
  return name + "[" + inner + "]";
}

// ---- the reference tree ----

const std::set<std::string> kInline = {"b",   "i",      "u", "s",   "strike", "em",  "strong", "tt",
                                       "code", "font",  "a", "sub", "sup",    "big", "small",  "samp",
                                       "kbd", "var",    "cite", "dfn"};
const std::set<std::string> kParagraphs = {"p", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "blockquote"};

bool IsInline(const GumboNode* n) {
  if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE) return true;
  if (n->type != GUMBO_NODE_ELEMENT) return false;
  const std::string tag = gumbo_normalized_tagname(n->v.element.tag);
  return kInline.count(tag) || tag == "br" || tag == "img";
}

std::string Reference(const GumboNode* n);

// Children, with runs of inline content wrapped in paragraphs when asked.
std::string Children(const GumboNode* n, bool wrapRuns) {
  std::string out, run;
  auto flush = [&] {
    if (!run.empty()) out += (out.empty() ? "" : " ") + (wrapRuns ? "P[" + run + "]" : run);
    run.clear();
  };
  const GumboVector& children = n->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    auto* c = static_cast<const GumboNode*>(children.data[i]);
    const std::string part = Reference(c);
    if (part.empty()) continue;
    if (IsInline(c)) {
      run += (run.empty() ? "" : " ") + part;
    } else {
      flush();
      out += (out.empty() ? "" : " ") + part;
    }
  }
  flush();
  return out;
}

std::string Reference(const GumboNode* n) {
  std::string out;
  if (n->type == GUMBO_NODE_TEXT) {
    AddWords(n->v.text.text, out);
    return out;
  }
  if (n->type != GUMBO_NODE_ELEMENT) return "";
  const std::string tag = gumbo_normalized_tagname(n->v.element.tag);
  if (tag == "head") return "";
  if (tag == "br") return "BR";
  if (tag == "hr") return "HR";
  if (tag == "img") return "IMG";
  if (kParagraphs.count(tag)) return "P[" + Children(n, false) + "]";
  if (tag == "ul" || tag == "ol") return (tag == "ul" ? "UL[" : "OL[") + Children(n, false) + "]";
  if (tag == "li") return "LI[P[" + Children(n, false) + "]]";
  if (tag == "table") return "TABLE[" + Children(n, false) + "]";
  if (tag == "tr") return "TR[" + Children(n, false) + "]";
  if (tag == "td" || tag == "th") return "TD[" + Children(n, true) + "]";
  if (tag == "body") return Children(n, true);
  return Children(n, false);  // html, tbody, div, inline elements
}

std::string ReferenceOf(const std::string& html) {
  GumboOutput* output = gumbo_parse(html.c_str());
  const std::string out = Reference(output->root);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return out;
}

std::string OursOf(const std::string& html) {
  TKLXHTMLParser parser;
  auto root = ParseHtml(parser, std::u16string(html.begin(), html.end()));
  return Project(root.get());
}

class HTMLReferenceTest : public testing::TestWithParam<const char*> {};

TEST_P(HTMLReferenceTest, ElementStructureMatches) {
  const std::string html = GetParam();
  EXPECT_EQ(OursOf(html), ReferenceOf(html)) << html;
}

INSTANTIATE_TEST_SUITE_P(
    WellFormed, HTMLReferenceTest,
    testing::Values(
        "<html><head><title>T</title></head><body><p>One two.</p><p>Three.</p></body></html>",
        "<html><body><h1>Head</h1><p>Text with <b>bold</b> and <i>italic <u>words</u></i>.</p></body></html>",
        "<html><body><ul><li>one</li><li>two <em>2</em></li></ul><ol><li>first</li></ol></body></html>",
        "<html><body><table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table></body></html>",
        "<html><body><table><tbody><tr><th>h1</th><th>h2</th></tr><tr><td><p>x</p></td><td>y <b>z</b></td></tr>"
        "</tbody></table></body></html>",
        "<html><body><p>a<br>b<img src=\"x.png\"></p><hr><p>c</p></body></html>",
        "<html><body><div><p>in a division</p></div><p><font color=\"red\">red</font> text</p></body></html>",
        "<html><body><table><tr><td><table><tr><td>inner</td></tr></table></td></tr></table></body></html>",
        "<html><body><pre>pre text</pre><blockquote><p>quoted</p></blockquote></body></html>",
        "<html><body><p>a &amp; b &lt;c&gt; &eacute;t&eacute;</p></body></html>",
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<body>\n<p>spaced</p>\n\n<p>out</p>\n"
        "</body>\n</html>\n"));

}  // namespace
