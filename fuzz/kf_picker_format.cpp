// The date/time picker's display-format cutter: the first byte picks the
// locale (German or English) and the kind of value, the next four a value,
// the rest is the display format. The fields the count promises must be
// found, in order, and no further one.
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "keyflow/edits/kfdatetimepickerformat.h"
#include "platform/rtl/FormatSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  static const TFormatSettings english = TFormatSettings::EnglishUS(), german = TFormatSettings::German();
  TFormatSettingsGuard guard((data[0] & 1) ? english : german);
  const bool dates = (data[0] & 6) != 4;
  const bool times = (data[0] & 6) != 2;
  std::uint32_t raw;
  std::memcpy(&raw, data + 1, 4);
  // A day from 0001-01-01 to 9999-12-31 and a time of day.
  const TDateTime value = -693593.0 + (raw % 3652059u) + (raw >> 20) / 4096.0;
  const String expanded = kfExpandDisplayFormat(orv::fuzz::InputText(data + 5, size - 5));
  const int count = kfCountFormatFields(expanded, dates, times);
  // Each look-up walks the format from its start: the first fields and the
  // last two are checked (in order), which keeps an input's cost linear.
  int last = -1;
  for (int n = 1; n <= count; ++n) {
    if (n > 16 && n < count - 1) n = count - 1;
    const TkfFormatField f = kfLocateFormatField(expanded, n, value, dates, times);
    if (!f.found || f.start < last || f.length < 0) std::abort();
    if (!kfIsFieldLetter(kfFormatTokenLetter(f.token), dates, times)) std::abort();
    last = f.start + f.length;
  }
  if (kfLocateFormatField(expanded, count + 1, value, dates, times).found) std::abort();
  kfFormatHasAmPm(expanded);
  kfFormatHasDate(expanded);
  kfFormatHasTime(expanded);
  return 0;
}
