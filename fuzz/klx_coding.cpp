// The text codings KLX settings store values in: hexadecimal numbers, the
// keyed coding (the first two bytes give the key) and the six-bit form. The
// rest of the input is the text.
#include "fuzz/FuzzSupport.h"
#include "klx/core/KLXStrings.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const WORD key = static_cast<WORD>(data[0] | data[1] << 8);
  const String text = orv::fuzz::InputText(data + 2, size - 2);
  KLXHexToIntDef(text, 0);
  KLXKeyDecode(text, key);
  try {
    KLXSixBitDecode(text);
  } catch (const Exception&) {
  }
  return 0;
}
