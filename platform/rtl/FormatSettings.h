// The locale values that the conversion and formatting routines read at each
// call: separators, currency, date and time formats, month and day names.
//
// The global `FormatSettings` holds German (Germany) values from the start of
// the run-time unit on; tests switch them with TFormatSettingsGuard.
#pragma once
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

namespace orv::detail {
[[noreturn]] void RaiseNameIndexError(int index);
}

// Names indexed from 1, as the platform indexes months (1 = January) and
// days of the week (1 = Sunday). An index outside 1..N raises ERangeError.
template <int N>
struct TNameArray {
  String Names[N];
  String& operator[](int index) { return Names[Checked(index)]; }
  const String& operator[](int index) const { return Names[Checked(index)]; }
  static constexpr int Count() { return N; }

 private:
  static int Checked(int index) {
    if (index < 1 || index > N) orv::detail::RaiseNameIndexError(index);
    return index - 1;
  }
};

struct TFormatSettings {
  String CurrencyString;
  BYTE CurrencyFormat = 0;  // 0 "€1", 1 "1€", 2 "€ 1", 3 "1 €"
  BYTE NegCurrFormat = 0;   // the platform's 16 negative patterns, 0 "(€1)" ... 15 "(1 €)"
  Char ThousandSeparator = u'.';
  Char DecimalSeparator = u',';
  BYTE CurrencyDecimals = 2;
  Char DateSeparator = u'.';
  Char TimeSeparator = u':';
  Char ListSeparator = u';';
  String ShortDateFormat;
  String LongDateFormat;
  String TimeAMString;
  String TimePMString;
  String ShortTimeFormat;
  String LongTimeFormat;
  TNameArray<12> ShortMonthNames;
  TNameArray<12> LongMonthNames;
  TNameArray<7> ShortDayNames;
  TNameArray<7> LongDayNames;
  // Digit grouping in the platform's notation, sizes from the decimal
  // separator leftwards ("3;0": threes all the way, "3;2;0": a three, then
  // twos), of numbers and of currency amounts; empty where nothing is grouped.
  String Grouping = u"3;0";
  String CurrencyGrouping = u"3;0";
  // Two-digit years fall into the century window of this many years before now.
  WORD TwoDigitYearCenturyWindow = 50;

  // German (Germany), the system's default.
  static TFormatSettings German();
  // English (United States), for tests of other conventions.
  static TFormatSettings EnglishUS();
  // The values of an installed glibc locale ("de_DE.UTF-8"): currency, its
  // patterns and decimals, separators and grouping, the short date and the time formats,
  // the signs and the names. What a glibc locale does not hold (the long date
  // format, the century window) stays as `settings` has it. False, with
  // `settings` unchanged, when the locale is not installed.
  static bool FromLocale(const char* name, TFormatSettings& settings);
};

extern TFormatSettings FormatSettings;

// Replaces the global settings for its lifetime and restores the previous ones.
class TFormatSettingsGuard {
 public:
  explicit TFormatSettingsGuard(const TFormatSettings& settings);
  ~TFormatSettingsGuard();
  TFormatSettingsGuard(const TFormatSettingsGuard&) = delete;
  TFormatSettingsGuard& operator=(const TFormatSettingsGuard&) = delete;

 private:
  TFormatSettings* FSaved;
};
