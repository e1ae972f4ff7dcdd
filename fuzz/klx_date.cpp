// The two date texts a KLX date setting reads: ISO 8601
// ("2014-01-15T10:20:30+01:00") and the mail-header form
// ("Wed, 15 Jan 2014 10:20:30 +0100"). A date read is written back as ISO 8601.
#include "fuzz/FuzzSupport.h"
#include "klx/core/KLXDateTime.h"
#include "platform/rtl/Exceptions.h"

namespace {

template <typename Setter>
void ReadDate(const String& text, Setter set) {
  TKLXDateTime date(nullptr);
  try {
    (date.*set)(text);
  } catch (const Exception&) {
    return;
  }
  date.GetDateISO8601();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const String text = orv::fuzz::InputText(data, size);
  ReadDate(text, &TKLXDateTime::SetDateISO8601);
  ReadDate(text, &TKLXDateTime::SetDateRFC822);
  return 0;
}
