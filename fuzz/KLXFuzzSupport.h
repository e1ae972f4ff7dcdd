// Shared by the KLX list targets: the list kinds as the list files number
// them, the bytes of a memory stream, and a check that fails the input.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "klx/core/KLXCont.h"
#include "klx/core/KLXImageList.h"
#include "platform/rtl/Streams.h"

namespace orv::fuzz {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Contents(TMemoryStream& stream) {
  const auto* p = static_cast<const std::uint8_t*>(stream.GetMemory());
  return Bytes(p, p + stream.GetSize());
}

// Fails the input with a message when `ok` is false.
inline void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

// A new, ownerless item of the class the lists of `kind` hold.
inline std::unique_ptr<TKLXListItem> NewListItem(BYTE kind) {
  switch (kind) {
    case KLXImageListKind: return std::make_unique<TKLXImageListItem>(nullptr);
    case KLXBitmapListKind: return std::make_unique<TKLXBitmapListItem>(nullptr);
    case KLXWaveListKind: return std::make_unique<TKLXWaveListItem>(nullptr);
    default: return std::make_unique<TKLXStringListItem>(nullptr);
  }
}

}  // namespace orv::fuzz
