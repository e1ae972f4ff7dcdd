// The records file of a local database's mirror image, as a connection
// finds a table's entries in it: the first byte gives the length of the
// table's name (up to 15), the name follows, the rest is the file after its
// head. Each entry found is read whole.
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "platform/data/DBLocalFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t length = std::min<std::size_t>(size - 1, data[0] & 15);
  const std::string_view name(reinterpret_cast<const char*>(data) + 1, length);
  // Copied, so that a read past the file's end is caught by the address sanitizer.
  const std::string file(reinterpret_cast<const char*>(data) + 1 + length, size - 1 - length);
  for (const std::size_t entrySize : {std::size_t{32}, std::size_t{1}}) {
    std::size_t first = 0;
    std::uint64_t count = 0;
    if (!FindImageRecords(file, data[0] >> 4, name, entrySize, first, count)) continue;
    unsigned char sum = 0;
    for (std::uint64_t i = 0; i < count * entrySize; ++i) sum ^= static_cast<unsigned char>(file[first + i]);
    volatile unsigned char kept = sum;
    (void)kept;
  }
  return 0;
}
