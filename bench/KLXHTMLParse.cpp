// Parses one HTML file into the text tree and exits: the process that
// bench/html_parsers.sh times against the reference HTML parser (libgumbo,
// bench/GumboParse.cpp) on the same bytes.
//
//   klx_html_parse FILE    prints the nodes of the tree and the last word
//                          shown (not hidden)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "klx/text/KLXHTMLParser.h"
#include "klx/text/KLXParsedText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

// A list, told by the node's class record as the other side tells its nodes
// by their type field: the walk counts nodes, it does not time run-time
// type look-ups.
const TKLXParsedTextList* AsList(const TKLXBaseText* aNode) {
  return aNode->InheritsFrom(TKLXParsedTextList::StaticClass()) ? static_cast<const TKLXParsedTextList*>(aNode)
                                                                 : nullptr;
}

long CountNodes(const TKLXParsedTextList* aList) {
  long n = 1;
  for (Integer i = 0; i < aList->GetCount(); ++i) {
    const TKLXBaseText* child = aList->GetSubItem(i);
    if (const auto* list = AsList(child))
      n += CountNodes(list);
    else
      ++n;
  }
  return n;
}

// The last word of the tree that is shown; hidden text is no word.
const TKLXText* LastWord(const TKLXParsedTextList* aList) {
  for (Integer i = aList->GetCount() - 1; i >= 0; --i) {
    const TKLXBaseText* child = aList->GetSubItem(i);
    if (const auto* list = AsList(child)) {
      if (const TKLXText* word = LastWord(list)) return word;
    } else if (const auto* word = dynamic_cast<const TKLXText*>(child); word && word->GetText() != u" ") {
      return word;
    }
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  // As a program: the units started, windows off the screen.
  setenv("ORV_BACKEND", "headless", 0);
  StartUnits();
  int status = 0;
  try {
    const std::string path = argv[1];
    TMemoryStream data;
    data.LoadFromFile(String(path.begin(), path.end()));
    TKLXHTMLParser parser;
    auto root = parser.Parse(&data, nullptr, nullptr, nullptr, nullptr);
    const TKLXText* last = LastWord(root.get());
    const String word = last ? last->GetText() : String();
    std::printf("%ld nodes, last word shown: %s\n", CountNodes(root.get()), StringToUtf8(word).c_str());
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    status = 1;
  }
  StopUnits();
  return status;
}
