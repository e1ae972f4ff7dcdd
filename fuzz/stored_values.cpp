// Values as another program stored them in a table, read into each field
// type (text that should be a number, a date, a decimal ...), and the same
// text read as a decimal, rounded and compared.
#include <string>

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
  return 0;
}
