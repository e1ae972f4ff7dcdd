// One LZRW block as KLXLZDecompress expands it: the first two bytes give the
// room for the output (up to a chunk), the rest is the block.
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "klx/core/KLXProcs.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size - 2 > 0xFFFF) return 0;
  const int capacity = (data[0] | data[1] << 8) % (KLXLZChunkSize + 1);
  // The block and the room in blocks of their own exact size, so that any
  // step beyond either is caught.
  const std::vector<std::uint8_t> block(data + 2, data + size);
  std::vector<std::uint8_t> room(static_cast<std::size_t>(capacity));
  try {
    KLXLZDecompress(block.data(), room.data(), static_cast<WORD>(block.size()), capacity);
  } catch (const Exception&) {
  }
  return 0;
}
