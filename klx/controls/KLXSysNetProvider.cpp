// Sizes of network resources in an enumeration buffer.
#include "klx/controls/KLXSysNetProvider.h"

// Measures network resources in buffer bytes and deals a prepared list out in pieces that fit the
// caller's buffer, each call resuming at the index the last one left.
DWORD KLXSysNetResourceSize(const TKLXSysNetResource& resource) {
  // Four DWORDs and four text pointers, then the UTF-16 texts.
  constexpr DWORD record = 4 * sizeof(DWORD) + 4 * sizeof(void*);
  auto text = [](const String& s) { return static_cast<DWORD>((s.size() + 1) * sizeof(char16_t)); };
  return record + text(resource.LocalName) + text(resource.RemoteName) + text(resource.Comment) +
         text(resource.Provider);
}

DWORD KLXSysNetDealEntries(const std::vector<TKLXSysNetResource>& All, std::size_t& Next, DWORD& Count,
                           std::vector<TKLXSysNetResource>& Entries, DWORD& BufferSize) {
  const DWORD asked = Count;
  Count = 0;
  if (Next >= All.size()) return KLXNetNoMoreItems;
  DWORD used = 0;
  while (Next < All.size() && Count < asked) {
    const DWORD size = KLXSysNetResourceSize(All[Next]);
    // With 100 bytes and entries of 60 and 50, the first is dealt and the second waits for the
    // next call. An oversized first entry leaves Next unmoved, so a retry finds it again.
    if (used + size > BufferSize) {
      if (Count == 0) {
        BufferSize = size;
        return KLXNetMoreData;
      }
      break;
    }
    used += size;
    Entries.push_back(All[Next]);
    ++Next;
    ++Count;
  }
  return KLXNetNoError;
}
