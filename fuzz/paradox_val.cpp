// A Paradox table's validity checks (.VAL), for a table of as many fields as
// the first byte says; the rest is the file.
#include "fuzz/FuzzSupport.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    ParseParadoxVal(file, data[0], data[0] % 2 ? 1250 : 1252, u"fuzz.val");
  } catch (const Exception&) {
  }
  return 0;
}
