// The German and US settings and the run-time unit that installs the German
// ones as the global settings.
#include "platform/rtl/FormatSettings.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/UnitRegistry.h"

// Empty names until the unit below fills it at start-up. (Not constinit:
// clang cannot evaluate the standard library's string constructor here.)
TFormatSettings FormatSettings{};

void orv::detail::RaiseNameIndexError(int index) { throw ERangeError(Format(SListIndexError, {index})); }

namespace {

template <int N>
TNameArray<N> Names(const char* const (&utf8)[N]) {
  TNameArray<N> result;
  for (int i = 0; i < N; ++i) result.Names[i] = S(utf8[i]);
  return result;
}

}  // namespace

TFormatSettings TFormatSettings::German() {
  TFormatSettings fs;
  fs.CurrencyString = S("€");
  fs.CurrencyFormat = 3;
  fs.NegCurrFormat = 8;
  fs.ThousandSeparator = u'.';
  fs.DecimalSeparator = u',';
  fs.CurrencyDecimals = 2;
  fs.DateSeparator = u'.';
  fs.TimeSeparator = u':';
  fs.ListSeparator = u';';
  fs.ShortDateFormat = u"dd.MM.yyyy";
  fs.LongDateFormat = u"dddd, d. MMMM yyyy";
  fs.TimeAMString = u"";
  fs.TimePMString = u"";
  fs.ShortTimeFormat = u"hh:nn";
  fs.LongTimeFormat = u"hh:nn:ss";
  fs.ShortMonthNames = Names({"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"});
  fs.LongMonthNames = Names({"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
                             "Oktober", "November", "Dezember"});
  fs.ShortDayNames = Names({"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"});
  fs.LongDayNames = Names({"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"});
  fs.TwoDigitYearCenturyWindow = 50;
  return fs;
}

TFormatSettings TFormatSettings::EnglishUS() {
  TFormatSettings fs;
  fs.CurrencyString = u"$";
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 0;
  fs.ThousandSeparator = u',';
  fs.DecimalSeparator = u'.';
  fs.CurrencyDecimals = 2;
  fs.DateSeparator = u'/';
  fs.TimeSeparator = u':';
  fs.ListSeparator = u',';
  fs.ShortDateFormat = u"M/d/yyyy";
  fs.LongDateFormat = u"dddd, MMMM d, yyyy";
  fs.TimeAMString = u"AM";
  fs.TimePMString = u"PM";
  fs.ShortTimeFormat = u"h:mm AMPM";
  fs.LongTimeFormat = u"h:mm:ss AMPM";
  fs.ShortMonthNames = Names({"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"});
  fs.LongMonthNames = Names({"January", "February", "March", "April", "May", "June", "July", "August", "September",
                             "October", "November", "December"});
  fs.ShortDayNames = Names({"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"});
  fs.LongDayNames = Names({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
  fs.TwoDigitYearCenturyWindow = 50;
  return fs;
}

TFormatSettingsGuard::TFormatSettingsGuard(const TFormatSettings& settings)
    : FSaved(new TFormatSettings(FormatSettings)) {
  FormatSettings = settings;
}

TFormatSettingsGuard::~TFormatSettingsGuard() {
  FormatSettings = *FSaved;
  delete FSaved;
}

ORV_UNIT(FormatSettings, UnitLevel::Rtl, 0, [] { FormatSettings = TFormatSettings::German(); }, [] {});
