// Typed date, time and number text: the first byte picks the locale
// (German or English), the rest is the text an edit holds. Every scanning
// routine and the caret helpers run over it.
#include <algorithm>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "keyflow/common/KFDateScan.h"
#include "platform/rtl/FormatSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  TFormatSettingsGuard guard((data[0] & 1) ? TFormatSettings::EnglishUS() : TFormatSettings::German());
  const String text = orv::fuzz::InputText(data + 1, size - 1);
  TDateTime value = 0;
  const bool wholeDate = IsValidDateText(text);
  if (wholeDate && !kfScanDateText(text, value)) std::abort();
  IsValidTimeText(text);
  IsValidDateTimeText(text);
  kfScanDateTextEpoch(text, value, 1900 + data[0]);
  kfDateTimeTextToValue(text);
  kfDateTextToValue(text);
  kfTimeTextToValue(text);
  kfIsValidIntegerText(text);
  kfIsValidFloatText(text);
  double number = 0;
  kfDisplayTextToFloat(text, number, u"#,##0.00;(#,##0.00)");
  // The caret helpers rescan from the start: a bounded sweep keeps each run short.
  const int limit = std::min(static_cast<int>(text.size()) + 2, 300);
  for (int caret = 0; caret <= limit; ++caret) {
    kfDateTimePartAtCaret(caret, text, (data[0] & 2) != 0);
    kfTimePartAtCaret(caret, text);
  }
  for (int part = kfdtpDay; part <= kfdtpAMPM; ++part) {
    int start = 0, length = 0;
    kfDateTimePartRange(static_cast<TkfDateTimePart>(part), text, (data[0] & 2) != 0, start, length);
    if (start < 0 || length < 0 || start + length > static_cast<int>(text.size())) std::abort();
  }
  return 0;
}
