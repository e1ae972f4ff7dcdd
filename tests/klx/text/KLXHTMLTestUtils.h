// A compact text view of the trees the HTML parser builds, for the tests.
#pragma once
#include <memory>
#include <string>

#include "KLXTextTestUtils.h"
#include "klx/text/KLXEmbdControl.h"
#include "klx/text/KLXHTMLParser.h"
#include "klx/text/KLXTextTable.h"

// Lists as NAME(children), words as they are ("_" for a blank), hidden text
// in braces, leaves by kind.
inline std::string HtmlShape(const TKLXBaseText* node) {
  // A blank word prints as "_" because plain spaces already separate siblings in the output, so a
  // blank would otherwise be lost among them.
  if (auto* t = dynamic_cast<const TKLXText*>(node)) return t->GetText() == u" " ? "_" : Utf8(t->GetText());
  if (auto* h = dynamic_cast<const TKLXHiddenText*>(node)) return "{" + Utf8(h->Text) + "}";
  if (dynamic_cast<const TKLXLine*>(node)) return "HR";
  if (dynamic_cast<const TKLXLineBreak*>(node)) return "BR";
  if (auto* img = dynamic_cast<const TKLXImage*>(node)) return "IMG:" + Utf8(img->Src);
  if (auto* c = dynamic_cast<const TKLXEmbdControl*>(node)) return "CTL:" + Utf8(c->GetControlClass());
  // A null node fails every cast above as well as this one, so it prints "?" just like a node of
  // an unlisted kind.
  auto* list = dynamic_cast<const TKLXParsedTextList*>(node);
  if (!list) return "?";
  std::string name;
  // A list that matches no branch keeps an empty name and prints as bare parentheses, which
  // HtmlTree relies on for the root.
  if (auto* p = dynamic_cast<const TKLXParagraph*>(node))
    name = p->GetAlignTxt().empty() ? "P" : "P:" + Utf8(p->GetAlignTxt());
  else if (auto* l = dynamic_cast<const TKLXParseList*>(node))
    name = l->GetListType() == ltOrdered ? "OL" : "UL";
  else if (dynamic_cast<const TKLXParseListItem*>(node))
    name = "LI";
  else if (dynamic_cast<const TKLXTable*>(node))
    name = "TABLE";
  else if (dynamic_cast<const TKLXTableRow*>(node))
    name = "TR";
  else if (dynamic_cast<const TKLXCell*>(node))
    name = "TD";
  else if (auto* tree = dynamic_cast<const TKLXTree*>(node))
    name = tree->GetRoot() ? "TREE" : "ITEM";
  else if (dynamic_cast<const TKLXRepeat*>(node))
    name = "REPEAT";
  // A paragraph without alignment that holds "one", a blank and "two" gives "P(one _ two)"; a list
  // without children gives "NAME()".
  std::string out = name + "(";
  for (Integer i = 0; i < list->GetCount(); ++i) {
    if (i > 0) out += " ";
    out += HtmlShape(list->GetSubItem(i));
  }
  return out + ")";
}

inline std::unique_ptr<TKLXParsedTextList> ParseHtml(TKLXHTMLParser& parser, const std::u16string& html,
                                                    TKLXGetVariableEvent vars = nullptr) {
  // The local owns the stream, which therefore outlives the Parse call and is freed on return,
  // while the caller owns the tree.
  auto s = Utf16Stream(html);
  return parser.Parse(s.get(), nullptr, std::move(vars), nullptr, nullptr);
}

// The shape of a document's tree without the root's own parentheses.
inline std::string HtmlTree(const std::u16string& html) {
  TKLXHTMLParser parser;
  auto root = ParseHtml(parser, html);
  std::string shape = HtmlShape(root.get());
  // Drops the first and last character: "(P(a))" has six, so substr(1, 4) leaves "P(a)", and an
  // empty root "()" gives an empty string.
  return shape.substr(1, shape.size() - 2);
}
