// A zlib stream as KLXZDecompressBuf expands it, with the output unbounded
// as its callers leave it.
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "klx/core/KLXProcs.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> output;
  try {
    KLXZDecompressBuf(data, static_cast<Integer>(size), output);
  } catch (const Exception&) {
  }
  return 0;
}
