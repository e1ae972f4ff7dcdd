// dBASE tables: the header, the field descriptors, the records and the memo
// blocks they point to, read as the local database reads a file; each
// record read is encoded again as a write would. The first two bytes give
// the length of the table's part; the rest is the memo file.
#include "fuzz/FuzzSupport.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t split = std::min<std::size_t>(size - 2, data[0] | data[1] << 8);
  const std::string_view table(reinterpret_cast<const char*>(data) + 2, split);
  const std::string_view memo(reinterpret_cast<const char*>(data) + 2 + split, size - 2 - split);
  TLocalTable parsed;
  try {
    ParseDbf(table, memo, u"fuzz.dbf", parsed);
  } catch (const Exception&) {
    return 0;
  }
  std::uint32_t block = 1;
  for (const auto& row : parsed.Rows) {
    try {
      EncodeDbfRecord(parsed, row.second, [&](const std::string&) { return block++; });
    } catch (const Exception&) {
    }
  }
  return 0;
}
