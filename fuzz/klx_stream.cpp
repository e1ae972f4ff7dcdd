// The chunked compressed-stream format KLX stores compressed data in: the
// first byte picks the chunk kind (LZRW blocks or zlib streams), the rest is
// the stream as KLXDecompressStream reads it.
#include "fuzz/FuzzSupport.h"
#include "klx/core/KLXProcs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const BYTE mode = data[0] & 1;
  orv::fuzz::TInputStream input(data + 1, size - 1);
  TMemoryStream output;
  try {
    KLXDecompressStream(&input, &output, mode);
  } catch (const Exception&) {
  }
  return 0;
}
