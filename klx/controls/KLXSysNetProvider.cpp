// Sizes of network resources in an enumeration buffer.
#include "klx/controls/KLXSysNetProvider.h"

DWORD KLXSysNetResourceSize(const TKLXSysNetResource& resource) {
  // Four DWORDs and four text pointers, then the UTF-16 texts.
  constexpr DWORD record = 4 * sizeof(DWORD) + 4 * sizeof(void*);
  auto text = [](const String& s) { return static_cast<DWORD>((s.size() + 1) * sizeof(char16_t)); };
  return record + text(resource.LocalName) + text(resource.RemoteName) + text(resource.Comment) +
         text(resource.Provider);
}
