// The German and US settings and the run-time unit that installs the German
// ones as the global settings.
#include "platform/rtl/FormatSettings.h"

#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/UnitRegistry.h"

// Empty names until the unit below fills it at start-up. (Not constinit:
// clang cannot evaluate the standard library's string constructor here.)
TFormatSettings FormatSettings{};

void orv::detail::RaiseNameIndexError(int index) { throw ERangeError(Format(SListIndexError, {index})); }

namespace {

// N comes from the list itself, so a list with a name missing yields a different array type. Names
// is filled from 0 here, while FromLocale goes through the index operator, which it uses from 1.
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
  // Pattern 3 writes the symbol after the number with a blank, "1 €"; pattern 8 is its negative,
  // "-1 €".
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
  // Sunday comes first, matching DayOfWeek, where 1 is Sunday.
  fs.ShortDayNames = Names({"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"});
  fs.LongDayNames = Names({"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"});
  fs.TwoDigitYearCenturyWindow = 50;
  return fs;
}

TFormatSettings TFormatSettings::EnglishUS() {
  TFormatSettings fs;
  fs.CurrencyString = u"$";
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 1;  // "-$1", as the C library's en_US writes it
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
  // mm means minutes here only because it follows h; elsewhere it is the month. AMPM switches the
  // hour to the 12-hour clock.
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

namespace {

// A glibc date or time format ("%d.%m.%Y", "%I:%M:%S %p") in the run-time
// library's letters ("dd.MM.yyyy", "hh:nn:ss AMPM").
String FromStrftime(const std::string& f, locale_t loc, int depth = 0) {
  String r;
  for (size_t i = 0; i < f.size(); ++i) {
    // Ordinary characters are copied, and so is a lone % at the very end, which has no conversion
    // letter after it.
    if (f[i] != '%' || i + 1 == f.size()) {
      r += Utf8ToString(f.substr(i, 1));
      continue;
    }
    char c = f[++i];
    // Flags and widths of the conversion ("%-d", "%Ey") are not kept.
    while ((c == '-' || c == '_' || c == '0' || c == '^' || c == '#' || c == 'E' || c == 'O') && i + 1 < f.size())
      c = f[++i];
    switch (c) {
      case 'd': r += u"dd"; break;
      case 'e': r += u"d"; break;
      case 'm': r += u"MM"; break;
      case 'b': case 'h': r += u"MMM"; break;
      case 'B': r += u"MMMM"; break;
      case 'a': r += u"ddd"; break;
      case 'A': r += u"dddd"; break;
      case 'Y': r += u"yyyy"; break;
      case 'y': r += u"yy"; break;
      case 'H': case 'I': r += u"hh"; break;
      case 'k': case 'l': r += u"h"; break;
      // Minutes become nn rather than mm, which would be read as the month wherever no hour
      // precedes it.
      case 'M': r += u"nn"; break;
      case 'S': r += u"ss"; break;
      case 'p': case 'P': r += u"AMPM"; break;
      case 'T': r += u"hh:nn:ss"; break;
      case 'R': r += u"hh:nn"; break;
      case 'D': r += u"MM/dd/yy"; break;
      case 'F': r += u"yyyy-MM-dd"; break;
      case 'r':
        // The locale's own 12-hour format is expanded one level deep. A %r inside that format is
        // dropped, which keeps a self-referring one from recursing without end.
        if (depth == 0) r += FromStrftime(nl_langinfo_l(T_FMT_AMPM, loc), loc, depth + 1);
        break;
      case '%': r += u'%'; break;
      // Conversions without a counterpart, such as a time zone, add nothing.
      default: break;
    }
  }
  return r;
}

// The platform's negative currency pattern (0 "(€1)" ... 15 "(1 €)") for where
// the locale puts symbol, blank and sign.
BYTE NegativeCurrencyPattern(bool symbolFirst, bool blank, int signPosition) {
  // By sign position 0 (parentheses), 1 (before all), 2 (after all),
  // 3 (before the symbol), 4 (after the symbol).
  static constexpr BYTE kSymbolFirst[2][5] = {{0, 1, 3, 1, 2}, {14, 9, 11, 9, 12}};
  // Rows are chosen by blank, columns by sign position: symbol last with a blank and the sign
  // before all gives kSymbolLast[1][1] = 8, "-1 €", the value German() sets.
  static constexpr BYTE kSymbolLast[2][5] = {{4, 5, 7, 6, 7}, {15, 8, 10, 13, 10}};
  // Positions outside 0 to 4 would index past the tables, so they count as 1, the sign before
  // everything.
  const int pos = signPosition >= 0 && signPosition <= 4 ? signPosition : 1;
  return symbolFirst ? kSymbolFirst[blank][pos] : kSymbolLast[blank][pos];
}

// The C library's grouping (sizes from the right, the last repeating unless
// CHAR_MAX ends the list) in the platform's notation.
String GroupingOf(const char* sizes) {
  std::vector<int> groups;
  bool repeat = true;
  for (const char* p = sizes ? sizes : ""; *p; ++p) {
    // CHAR_MAX means no further grouping, so the sizes read so far apply once and the trailing
    // ";0" is left out.
    if (*p == CHAR_MAX || *p < 0) {
      repeat = false;
      break;
    }
    groups.push_back(*p);
  }
  // A null or empty list, or one that starts with CHAR_MAX, gives an empty string: no grouping.
  if (groups.empty()) return String();
  // Threes then threes again, repeating, are threes repeating.
  while (repeat && groups.size() > 1 && groups[groups.size() - 1] == groups[groups.size() - 2]) groups.pop_back();
  String r;
  for (std::size_t i = 0; i < groups.size(); ++i) r += (i ? u";" : u"") + AnsiToString(std::to_string(groups[i]));
  // The closing 0 marks the last size as repeating: sizes 3, 3 shrink to "3;0", sizes 3, 2 give
  // "3;2;0", and 3 followed by CHAR_MAX gives just "3".
  if (repeat) r += u";0";
  return r;
}

}  // namespace

bool TFormatSettings::FromLocale(const char* name, TFormatSettings& settings) {
  // An unknown or uninstalled locale name ends here with false, and settings stays as it was.
  locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (!loc) return false;
  // Starting from the caller's values matters for what the locale does not supply below:
  // LongDateFormat, ListSeparator and TwoDigitYearCenturyWindow are carried over.
  TFormatSettings fs = settings;
  // localeconv takes no locale argument and reports the calling thread's current one, so the
  // thread is switched to loc for a moment. Everything needed from lc must be copied before the
  // previous locale is restored, as later calls may overwrite that storage.
  const locale_t previous = uselocale(loc);
  const lconv* lc = localeconv();
  const auto first = [](const char* utf8, Char fallback) {
    const String s = Utf8ToString(utf8 ? utf8 : "");
    return s.empty() ? fallback : s[0];
  };
  fs.CurrencyString = Utf8ToString(lc->currency_symbol);
  const bool pFirst = lc->p_cs_precedes == 1, nFirst = lc->n_cs_precedes == 1;
  const bool pBlank = lc->p_sep_by_space >= 1 && lc->p_sep_by_space != CHAR_MAX;
  const bool nBlank = lc->n_sep_by_space >= 1 && lc->n_sep_by_space != CHAR_MAX;
  // Adds 1 for a symbol after the number and 2 for a blank between them, so "1 €" gives 3. An
  // unspecified position, CHAR_MAX, counts as after.
  fs.CurrencyFormat = static_cast<BYTE>((pFirst ? 0 : 1) + (pBlank ? 2 : 0));
  fs.NegCurrFormat = NegativeCurrencyPattern(nFirst, nBlank, lc->n_sign_posn == CHAR_MAX ? 1 : lc->n_sign_posn);
  fs.CurrencyDecimals = lc->frac_digits == CHAR_MAX ? 2 : static_cast<BYTE>(lc->frac_digits);
  fs.DecimalSeparator = first(lc->decimal_point, u'.');
  // Without a separator for plain numbers the monetary one is taken, and after that a comma.
  fs.ThousandSeparator = first(lc->thousands_sep, first(lc->mon_thousands_sep, u','));
  fs.Grouping = GroupingOf(lc->grouping);
  fs.CurrencyGrouping = GroupingOf(lc->mon_grouping);
  uselocale(previous);

  fs.ShortDateFormat = FromStrftime(nl_langinfo_l(D_FMT, loc), loc);
  // The first character that is not a format letter is the separator: "dd.MM.yyyy" gives a full
  // stop. If none is found, the caller's DateSeparator remains.
  for (Char c : fs.ShortDateFormat)
    if (c != u'd' && c != u'M' && c != u'y') {
      fs.DateSeparator = c;
      break;
    }
  std::string time = nl_langinfo_l(T_FMT, loc);
  // Some locales define only a 12-hour time format.
  if (time.empty()) time = nl_langinfo_l(T_FMT_AMPM, loc);
  fs.LongTimeFormat = FromStrftime(time, loc);
  // The cut below needs TimeSeparator directly before ss: "hh:nn:ss AMPM" becomes "hh:nn AMPM".
  // Without that match both formats stay equal.
  fs.ShortTimeFormat = fs.LongTimeFormat;
  // Blanks and the letters of AMPM are skipped too, so a marker at the front is not taken for the
  // separator.
  for (Char c : fs.LongTimeFormat)
    if (c != u'h' && c != u'n' && c != u's' && c != u' ' && c != u'A' && c != u'M' && c != u'P') {
      fs.TimeSeparator = c;
      break;
    }
  // The short time format is the long one without its seconds.
  if (const size_t at = fs.ShortTimeFormat.find(String(1, fs.TimeSeparator) + u"ss"); at != String::npos)
    fs.ShortTimeFormat.erase(at, 3);
  fs.TimeAMString = Utf8ToString(nl_langinfo_l(AM_STR, loc));
  fs.TimePMString = Utf8ToString(nl_langinfo_l(PM_STR, loc));
  // The name arrays are indexed from 1 while the locale items are counted from 0, hence i + 1.
  for (int i = 0; i < 12; ++i) {
    fs.ShortMonthNames[i + 1] = Utf8ToString(nl_langinfo_l(static_cast<nl_item>(ABMON_1 + i), loc));
    fs.LongMonthNames[i + 1] = Utf8ToString(nl_langinfo_l(static_cast<nl_item>(MON_1 + i), loc));
  }
  // DAY_1 and ABDAY_1 are Sunday, so index 1 agrees with DayOfWeek.
  for (int i = 0; i < 7; ++i) {
    fs.ShortDayNames[i + 1] = Utf8ToString(nl_langinfo_l(static_cast<nl_item>(ABDAY_1 + i), loc));
    fs.LongDayNames[i + 1] = Utf8ToString(nl_langinfo_l(static_cast<nl_item>(DAY_1 + i), loc));
  }
  // The strings returned by nl_langinfo_l belong to loc, so this must follow the last conversion.
  freelocale(loc);
  // The caller's record is written only once everything has been read, never half filled.
  settings = fs;
  return true;
}

// Copies the global settings before replacing them. FormatSettings is shared by the whole program,
// so the replacement is seen outside the guard's own scope and thread as well.
TFormatSettingsGuard::TFormatSettingsGuard(const TFormatSettings& settings)
    : FSaved(new TFormatSettings(FormatSettings)) {
  FormatSettings = settings;
}

// Puts back the entire saved record, which also undoes changes made to FormatSettings while the
// guard lived. Nested guards must end in reverse order, or an older copy is overwritten by a newer
// one.
TFormatSettingsGuard::~TFormatSettingsGuard() {
  FormatSettings = *FSaved;
  delete FSaved;
}

// Assigns the whole record, so values set in FormatSettings before this unit runs are lost.
ORV_UNIT(FormatSettings, UnitLevel::Rtl, 0, [] { FormatSettings = TFormatSettings::German(); }, [] {});
