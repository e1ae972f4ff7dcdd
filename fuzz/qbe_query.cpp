// QBE query texts translated to SQL, over tables of three fields.
#include "fuzz/FuzzSupport.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const String text = orv::fuzz::InputText(data, size);
  try {
    QbeToSql(
        text, [](const String&) { return std::vector<String>{u"NR", u"NAME", u"CITY"}; },
        [](const String& name) { return u"\"" + name + u"\""; });
  } catch (const Exception&) {
  }
  return 0;
}
