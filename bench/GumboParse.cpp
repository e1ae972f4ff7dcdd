// Parses one HTML file with the reference HTML parser (libgumbo) and exits:
// the other side of bench/html_parsers.sh.
//
//   gumbo_html_parse FILE    prints the nodes of the tree
#include <gumbo.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

long CountNodes(const GumboNode* aNode) {
  long n = 1;
  if (aNode->type == GUMBO_NODE_ELEMENT || aNode->type == GUMBO_NODE_DOCUMENT) {
    const GumboVector& children =
        aNode->type == GUMBO_NODE_ELEMENT ? aNode->v.element.children : aNode->v.document.children;
    for (unsigned i = 0; i < children.length; ++i) n += CountNodes(static_cast<const GumboNode*>(children.data[i]));
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, doc.data(), doc.size());
  std::printf("%ld nodes\n", CountNodes(output->document));
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return 0;
}
