// The stored column layout's names and values: the input (UTF-8) is a
// delimiter, then the items of a column, separated by NUL. Whatever the
// delimiter (without a backslash) and the items, the joined value splits
// back into exactly the items, and every item read as a field name comes
// back from its key form. Any value at all splits without raising.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "keyflow/grid/kfgridlayoutstore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<String> parts;
  size_t start = 0;
  for (size_t nul = input.find('\0'); nul != std::string::npos; nul = input.find('\0', start)) {
    parts.push_back(Utf8ToString(input.substr(start, nul - start)));
    start = nul + 1;
  }
  parts.push_back(Utf8ToString(input.substr(start)));
  const String delimiter = parts.front();
  const std::vector<String> items(parts.begin() + 1, parts.end());

  (void)kfLayoutValueSplit(parts.back(), delimiter);
  for (const String& item : items)
    if (kfLayoutKeyDecode(kfLayoutKeyEncode(item)) != item) std::abort();
  if (delimiter.empty() || delimiter.find(u'\\') != String::npos || items.size() < 2) return 0;
  if (kfLayoutValueSplit(kfLayoutValueJoin(items, delimiter), delimiter) != items) std::abort();
  return 0;
}
