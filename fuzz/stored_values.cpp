// Values as another program stored them in a table, read into each field
// type (text that should be a number, a date, a decimal ...), and the same
// text read as a decimal, rounded and compared; a date or time as ISO text
// written back in its own form reads as the same value and form. The bytes
// read as a server's plain decimal text give the canonical text the general
// reader gives, which reads back as itself.
#include <cmath>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/data/DBEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const String text = orv::fuzz::InputText(data, size);
  const TDataValue stored(text);
  for (TFieldType type : {ftString, ftSmallint, ftInteger, ftLargeint, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
                          ftTime, ftDateTime, ftMemo, ftBlob}) {
    const TDataValue read = EngineValueToField(stored, type);
    if (read.IsDecimal()) {
      CompareDataValues(read, TDataValue(1.5));
      read.ToFloat();
    }
  }
  TDateTime when = 0;
  TIsoDateForm form;
  if (IsoTextToDateTime(text, when, &form) && (form.Date || form.Time)) {
    const String written = DateTimeToIsoText(when, form);
    TDateTime again = 0;
    TIsoDateForm formAgain;
    if (!IsoTextToDateTime(written, again, &formAgain) || formAgain.Date != form.Date || formAgain.Time != form.Time ||
        formAgain.Seconds != form.Seconds || formAgain.Zone != form.Zone ||
        std::fabs(again - when) > 1e-10 + std::fabs(when) * 1e-15)
      __builtin_trap();
    StoredLikeValue(TDataValue(when + 0.25), ftDateTime, stored);
  }
  String canonical;
  if (DecimalFromText(text, u'.', canonical)) {
    String again;
    // A canonical text reads back as itself.
    if (!DecimalFromText(canonical, u'.', again) || again != canonical) __builtin_trap();
    for (int places : {0, 2, 4}) {
      const String rounded = RoundDecimal(canonical, places);
      if (!DecimalFromText(rounded, u'.', again) || again != rounded) __builtin_trap();
    }
    CompareDecimals(canonical, u"-12.5");
    DecimalSignificantDigits(canonical);
    DecimalIntegerDigits(canonical);
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  String plain = u"left over";
  if (DecimalFromPlainText(bytes, plain)) {
    String general, again;
    if (!DecimalFromText(Utf8ToString(bytes), u'.', general) || general != plain) __builtin_trap();
    if (!DecimalFromPlainText(StringToUtf8(plain), again) || again != plain) __builtin_trap();
  }
  return 0;
}
