// A printer's PPD file as the printer list reads it for page margins. The
// first byte chooses the page size looked up (low bits) and landscape (bit 7);
// the rest is the file. Margins that are found are finite and not negative.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/gdi/PpdPageArea.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* const kPageSizes[] = {"A4", "Letter", "A4Small", "Legal", "EnvDL", "B5", "A3", "A5"};
  const std::string_view page = kPageSizes[data[0] & 7];
  const bool landscape = (data[0] & 0x80) != 0;
  const std::string_view ppd(reinterpret_cast<const char*>(data + 1), size - 1);
  TPageMargins m;
  if (!ReadPpdMargins(ppd, page, landscape, m)) {
    if (m.left != 0 || m.top != 0 || m.right != 0 || m.bottom != 0) std::abort();
    return 0;
  }
  for (double v : {m.left, m.top, m.right, m.bottom})
    if (!std::isfinite(v) || v < 0) std::abort();
  return 0;
}
