// The engine's cursor: an ordered keyset of row keys. The back end gives the
// rows (in order when it sorts like the engine, else they are sorted here);
// range and filters are applied here, so both back ends show the same rows
// in the same order.
#include "platform/data/DBEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/data/DBConsts.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"

// Helpers between the database back ends and the fields: error texts, a wait hook for long work,
// text comparison, and the mapping of column types and values. FieldTypeOfDeclared turns a
// column's declared type into a field type, and EngineValueToField uses such a type to read what
// is stored; FieldValueToEngine goes the other way, and StoredLikeValue writes a date in the form
// a column already uses. Reading does not raise on a value that doesn't fit its type but passes it
// on as unread text. The wait hook is the one piece of lasting state, kept per thread. An unknown
// error code has an empty text.
String EngineErrorText(int code) {
  switch (code) {
    case EngineErrorNone: return u"Erfolgreich";
    case EngineErrorNotSupported: return u"Diese Funktion wird vom Datenbankkern nicht unterstützt";
    case EngineErrorNotADatabase: return u"Die Datei ist keine Datenbank";
    case EngineErrorTableNotFound: return u"Tabelle nicht gefunden";
    case EngineErrorAliasNotFound: return u"Alias nicht gefunden";
    case EngineErrorFilterSyntax: return u"Der Filterausdruck ist fehlerhaft";
    case EngineErrorKeyViolation: return u"Schlüsselverletzung";
    case EngineErrorConnectionLost: return u"Die Verbindung zur Datenbank ist unterbrochen";
    case EngineErrorSql: return u"Fehler in der SQL-Anweisung";
    case EngineErrorInvalidHandle: return u"Ungültiges Handle";
    case EngineErrorEndOfBlob: return u"Ende des Blobs erreicht";
    case EngineErrorNoCurrentRecord: return u"Kein aktueller Datensatz";
    case EngineErrorQbeUnavailable: return u"QBE-Abfragen sind nicht verfügbar";
    case EngineErrorInvalidParameter: return u"Ungültiger Parameter";
    case EngineErrorRecordChanged: return u"Der Datensatz wurde von einem anderen Benutzer geändert oder gelöscht";
    case EngineErrorReadOnly: return u"Die Tabelle kann nur gelesen werden";
    case EngineErrorBlobNotOpen: return u"Das Blob ist nicht zum Schreiben geöffnet";
    case EngineErrorCancelled: return u"Der Vorgang wurde abgebrochen";
    case EngineErrorLocked: return u"Die Tabelle ist von einem anderen Programm gesperrt";
    default: return String();
  }
}

// Pairs other case forms of a letter with the capital they belong to, so "AB" gives (a, A) and (b,
// B). Going down, up and down again also finds forms that a single step would miss. Forms longer
// than one unit are left out, and a form already listed keeps its first capital, so a repeated
// letter adds nothing.
std::vector<std::pair<String, String>> CaseFormsOf(const String& capitals) {
  std::vector<std::pair<String, String>> forms;
  for (Char c : capitals) {
    const String capital(1, c);
    const String lower = UnicodeLowerCase(capital);
    for (const String& form : {lower, UnicodeUpperCase(lower), UnicodeLowerCase(UnicodeUpperCase(lower))}) {
      if (form.size() != 1 || form == capital) continue;
      if (std::none_of(forms.begin(), forms.end(), [&](const auto& known) { return known.first == form; }))
        forms.emplace_back(form, capital);
    }
  }
  return forms;
}

// Does not return. The exception carries the code as well as the text, so a handler can test the
// code; a detail "x" for EngineErrorSql reads "Fehler in der SQL-Anweisung: x".
void RaiseEngineError(int code, const String& detail) {
  String text = EngineErrorText(code);
  if (!detail.empty()) text += u": " + detail;
  throw EDBEngineError(code, text);
}

namespace {
// Set is when the hook was installed and Last is when it last finished; both are needed, one for
// the first delay and one for the pace after it. Running is true while the hook is being called.
struct TWaitHookState {
  TEngineWaitHook Hook;
  std::chrono::steady_clock::time_point Set, Last;
  bool Running = false;
};
// Being thread-local, the state needs no lock, and a hook set on one thread is not called for work
// done on another.
TWaitHookState& WaitHookState() {
  thread_local TWaitHookState state;
  return state;
}
// The hook runs once the work has taken longer than a user waits without
// noticing, then often enough for a window to paint smoothly and to answer
// a key at once.
constexpr std::chrono::milliseconds kWaitHookAfter{100};
constexpr std::chrono::milliseconds kWaitHookEvery{10};
}  // namespace

// Hands back the previous hook so that the caller can put it back when its work is done. Both
// times start afresh here, so putting a hook back also starts its waiting time again.
TEngineWaitHook SetEngineWaitHook(TEngineWaitHook hook) {
  TWaitHookState& state = WaitHookState();
  TEngineWaitHook before = std::move(state.Hook);
  state.Hook = std::move(hook);
  state.Set = state.Last = std::chrono::steady_clock::now();
  return before;
}

// True means the running work should stop. With a hook set at 0 ms, a call at 60 ms does nothing
// and one at 100 ms runs it; if the hook finishes at 105 ms, it runs again at 115 ms at the
// earliest. The work has to call this often, as nothing else triggers the hook.
bool EngineWaitHookCancels() {
  TWaitHookState& state = WaitHookState();
  if (!state.Hook || state.Running) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - state.Set < kWaitHookAfter || now - state.Last < kWaitHookEvery) return false;
  // A hook that itself starts engine work on this thread gets back here; the flag makes that inner
  // call return false instead of running the hook inside itself.
  state.Running = true;
  bool cancel = false;
  try {
    cancel = state.Hook();
  } catch (...) {
    // An exception does not pass through the engine's work but counts as a wish to cancel, and the
    // flag is still cleared below.
    cancel = true;
  }
  state.Running = false;
  // Read again after the call, so that the time the hook itself took does not eat up the pause
  // before the next one.
  state.Last = std::chrono::steady_clock::now();
  return cancel;
}

// Brings the result down to -1, 0 or 1, so callers may compare it with these values directly.
int EngineCompareText(const String& a, const String& b, bool caseInsensitive) {
  const int c = caseInsensitive ? AnsiCompareText(a, b) : AnsiCompareStr(a, b);
  return (c > 0) - (c < 0);
}

// Compares unit by unit by weight. Units that differ but weigh the same, as case forms may under
// nocase, count as equal and the search goes on. If no weight differs, the shorter text comes
// first: "ab" before "abc".
int SqliteCompareText(const String& a, const String& b, bool nocase) {
  auto weight = [nocase](Char c) { return SqliteTextWeight(c, nocase); };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) {
      const unsigned x = weight(a[i]), y = weight(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Steps the statement to its end; rows it may give are dropped.
void TEngineConnection::Execute(const String& sql) {
  auto statement = Prepare(sql);
  while (statement->Step()) {
  }
}

TDataValue TEngineConnection::ToStored(const TDataValue& value, TFieldType type) const {
  return FieldValueToEngine(value, type);
}

// A quote inside the name is doubled so that it does not end the name early: a"b becomes "a""b".
String TEngineConnection::QuoteName(const String& name) const {
  return u"\"" + StringReplace(name, u"\"", u"\"\"", rfReplaceAll) + u"\"";
}

String TEngineConnection::QuoteText(const String& text) const {
  return QuotedStr(text);
}

// --- types

namespace {
// The number in parentheses of a declared type ("VARCHAR(20)" -> 20), or 0.
int DeclaredSize(const String& upper, int which = 0) {
  const auto open = upper.find(u'(');
  if (open == String::npos) return 0;
  String inner = upper.substr(open + 1);
  inner = inner.substr(0, inner.find(u')'));
  const auto comma = inner.find(u',');
  // For "DECIMAL(10,2)" the first number is 10 and the second 2. With no comma the second is empty
  // and so reads as 0 below, like anything else that is not a number.
  if (which == 1) inner = comma == String::npos ? String() : inner.substr(comma + 1);
  else if (comma != String::npos) inner = inner.substr(0, comma);
  return StrToIntDef(Trim(inner), 0);
}

bool StartsWith(const String& s, const char16_t* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

// The first match wins, so the order of the tests matters. The size is the length for text and
// byte types and the number of decimals for DECIMAL; for the other known types it stays 0. An
// auto-increment column is settled by the flag, whatever its declared text says.
TFieldType FieldTypeOfDeclared(const String& declared, bool autoIncrement, int& size) {
  const String t = UpperCase(Trim(declared));
  size = 0;
  if (autoIncrement) return ftAutoInc;
  if (StartsWith(t, u"VARCHAR") || StartsWith(t, u"CHAR") || StartsWith(t, u"NVARCHAR") ||
      StartsWith(t, u"NCHAR") || StartsWith(t, u"CHARACTER")) {
    size = DeclaredSize(t);
    if (size <= 0) size = 255;
    return StartsWith(t, u"N") ? ftWideString : ftString;
  }
  if (StartsWith(t, u"SMALLINT") || StartsWith(t, u"TINYINT")) return ftSmallint;
  if (StartsWith(t, u"WORD")) return ftWord;
  if (StartsWith(t, u"BIGINT") || StartsWith(t, u"LARGEINT")) return ftLargeint;
  if (StartsWith(t, u"INT") || StartsWith(t, u"MEDIUMINT")) return ftInteger;
  if (StartsWith(t, u"BOOL") || StartsWith(t, u"BIT")) return ftBoolean;
  if (StartsWith(t, u"MONEY") || StartsWith(t, u"CURRENCY")) return ftCurrency;
  if (StartsWith(t, u"DECIMAL") || StartsWith(t, u"NUMERIC")) {
    // The field's size is the scale, not the precision: DECIMAL(10,2) gives 2 and DECIMAL(10)
    // gives 0. DeclaredPrecision reads the first number.
    size = DeclaredSize(t, 1);
    return ftBCD;
  }
  if (StartsWith(t, u"REAL") || StartsWith(t, u"FLOAT") || StartsWith(t, u"DOUBLE")) return ftFloat;
  // DATETIME has to be tested before DATE, and TIMESTAMP before TIME, because the shorter word is
  // a prefix of the longer one and would take it.
  if (StartsWith(t, u"DATETIME") || StartsWith(t, u"TIMESTAMP")) return ftDateTime;
  if (StartsWith(t, u"DATE")) return ftDate;
  if (StartsWith(t, u"TIME")) return ftTime;
  if (StartsWith(t, u"WIDEMEMO") || StartsWith(t, u"NTEXT")) return ftWideMemo;
  // TEXT is looked for anywhere in the name, so that TINYTEXT and LONGTEXT are memos too. NTEXT
  // contains it as well and must be caught by the line above.
  if (StartsWith(t, u"MEMO") || t.find(u"TEXT") != String::npos || StartsWith(t, u"CLOB")) return ftMemo;
  if (StartsWith(t, u"GRAPHIC")) return ftGraphic;
  if (StartsWith(t, u"VARBINARY") || StartsWith(t, u"VARBYTES")) {
    size = DeclaredSize(t);
    return ftVarBytes;
  }
  if (StartsWith(t, u"BINARY") || StartsWith(t, u"BYTES")) {
    size = DeclaredSize(t);
    return ftBytes;
  }
  if (t.find(u"BLOB") != String::npos) return ftBlob;
  // SQLite's untyped columns and anything unknown read as text.
  size = 255;
  return ftString;
}

// Gives 10 for DECIMAL(10,2), and 0 for other types or when no number is declared.
int DeclaredPrecision(const String& declared) {
  const String t = UpperCase(Trim(declared));
  if (!StartsWith(t, u"DECIMAL") && !StartsWith(t, u"NUMERIC")) return 0;
  return DeclaredSize(t);
}

// The counterpart of FieldTypeOfDeclared, though not every type comes back as it was: a
// ftFixedChar becomes VARCHAR and then reads as ftString. ftAutoInc is declared as plain INTEGER,
// so the auto-increment flag has to be supplied separately when it is read back. A text field
// without a size gets 20 characters.
String DeclaredTypeOfField(const TFieldDef& def) {
  switch (def.DataType) {
    case ftString:
    case ftFixedChar: return u"VARCHAR(" + IntToStr(def.Size > 0 ? def.Size : 20) + u")";
    case ftWideString:
    case ftFixedWideChar: return u"NVARCHAR(" + IntToStr(def.Size > 0 ? def.Size : 20) + u")";
    case ftSmallint: return u"SMALLINT";
    case ftWord: return u"WORD";
    case ftInteger: return u"INTEGER";
    case ftAutoInc: return u"INTEGER";
    case ftLargeint: return u"BIGINT";
    case ftBoolean: return u"BOOLEAN";
    case ftFloat: return u"DOUBLE";
    case ftCurrency: return u"MONEY";
    case ftBCD:
    case ftFMTBcd: return u"DECIMAL(32," + IntToStr(def.Size) + u")";
    case ftDate: return u"DATE";
    case ftTime: return u"TIME";
    case ftDateTime:
    case ftTimeStamp: return u"DATETIME";
    case ftBytes: return u"BINARY(" + IntToStr(def.Size) + u")";
    case ftVarBytes: return u"VARBINARY(" + IntToStr(def.Size) + u")";
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob: return u"MEMO";
    case ftWideMemo: return u"WIDEMEMO";
    case ftGraphic: return u"GRAPHIC";
    default: return u"BLOB";
  }
}

namespace {
// The stored value as text, for the error its typed reading raises.
String StoredText(const TDataValue& value) {
  if (value.IsString()) return value.Str();
  if (value.IsInt()) return IntToStr(value.Int());
  if (value.IsFloat()) return FloatToStr(value.Float());
  if (value.IsDecimal()) return value.DecimalText();
  if (value.IsBytes()) return Utf8ToString(std::string_view(reinterpret_cast<const char*>(value.Bytes().data()), value.Bytes().size()));
  return String();
}

// Numbers kept as text use a point whatever the user's own settings are. The thousands separator
// is switched off so that a comma is not taken for grouping.
TFormatSettings DotSettings() {
  TFormatSettings dot = TFormatSettings::EnglishUS();
  dot.ThousandSeparator = u'\0';
  return dot;
}

// Reads from `least` to `most` digits at `p`; false when fewer stand there.
bool ReadDigits(const std::string& s, std::size_t& p, int least, int most, int& value) {
  // The position moves past the digits read even when the result is false, so a caller that wants
  // to try another reading must start again from its own position. Reading stops at `most` digits:
  // "2024" with a limit of 2 gives 20 and leaves "24".
  value = 0;
  int count = 0;
  while (count < most && p < s.size() && s[p] >= '0' && s[p] <= '9') {
    value = value * 10 + (s[p++] - '0');
    ++count;
  }
  return count >= least;
}

// A zone after a time: "Z", "+hh:nn", "-hhnn" or "+hh".
bool IsZone(const std::string& zone) {
  if (zone == "Z" || zone == "z") return true;
  if (zone.empty() || (zone[0] != '+' && zone[0] != '-')) return false;
  std::size_t p = 1;
  int h, n = 0;
  if (!ReadDigits(zone, p, 2, 2, h) || h > 23) return false;
  if (p < zone.size() && zone[p] == ':') ++p;
  if (p < zone.size() && (!ReadDigits(zone, p, 2, 2, n) || n > 59)) return false;
  // The whole text has to be used up: "+0100" is a zone, but "+01000" leaves a digit over and is
  // refused.
  return p == zone.size();
}

// The fraction of a second its digits after the point stand for.
double IsoFraction(std::string_view digits) {
  // Expects digits and does not check them. "25" adds 2 * 0.1 and 5 * 0.01 and gives 0.25; an
  // empty text gives 0.
  double fraction = 0, scale = 0.1;
  for (char c : digits) {
    fraction += (c - '0') * scale;
    scale /= 10;
  }
  return fraction;
}

// The seconds of a time of day; a leap second reads as the second before it.
bool IsoSeconds(int h, int n, int sec, double fraction, double& seconds) {
  // Second 60 is allowed and then cut to 59, so 23:59:60 gives 86399 and not the 86400 that would
  // be the next day. Hour 24 is refused.
  if (h > 23 || n > 59 || sec > 60) return false;
  seconds = h * 3600.0 + n * 60.0 + std::min(sec, 59) + fraction;
  return true;
}

// "hh:nn", "hh:nn:ss" or "hh:nn:ss.fff..." from `p`, then an optional zone,
// up to the end of the text.
bool ReadIsoTime(const std::string& s, std::size_t p, double& seconds, TIsoDateForm& form) {
  int h, n, sec = 0;
  if (!ReadDigits(s, p, 1, 2, h) || p >= s.size() || s[p++] != ':' || !ReadDigits(s, p, 1, 2, n)) return false;
  form.Time = true;
  double fraction = 0;
  if (p < s.size() && s[p] == ':') {
    ++p;
    if (!ReadDigits(s, p, 1, 2, sec)) return false;
    form.Seconds = true;
    if (p < s.size() && s[p] == '.') {
      const std::size_t from = ++p;
      while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
      if (p == from) return false;
      fraction = IsoFraction(std::string_view(s).substr(from, p - from));
      // The number of digits is kept so that DateTimeToIsoText can write a fraction of the same
      // length.
      form.FractionDigits = static_cast<int>(p - from);
    }
  }
  // The zone is kept as written: the time reads as the clock showed it there.
  if (p < s.size()) {
    if (!IsZone(s.substr(p))) return false;
    form.Zone = Utf8ToString(s.substr(p));
  }
  return IsoSeconds(h, n, sec, fraction, seconds);
}

// A date and the seconds of its time of day as one value.
TDateTime IsoDateTime(TDateTime date, double seconds) {
  // In a TDateTime before day 0 the time part counts away from zero: day -1 at 06:00 is -1.25, not
  // -0.75. The time therefore takes the sign of the date.
  return date + std::copysign(seconds / 86400.0, date >= 0 ? 1.0 : -1.0);
}
}  // namespace

// For a back end that has the parts already split; the same rules apply as for text, including the
// leap second. The result is left alone when false is returned.
bool IsoPartsToDateTime(int year, int month, int day, int hour, int minute, int second, std::string_view fraction,
                        TDateTime& result) {
  TDateTime date;
  double seconds = 0;
  if (year < 1 || !TryEncodeDate(year, month, day, date) || !IsoSeconds(hour, minute, second, IsoFraction(fraction), seconds))
    return false;
  result = IsoDateTime(date, seconds);
  return true;
}

// Tries a date with an optional time, then a time alone, then a day number. A text that starts
// with up to four digits and a hyphen is settled as a date: if the rest does not fit, the other
// readings are not tried. The result and the form are written on success alone.
bool IsoTextToDateTime(const String& text, TDateTime& result, TIsoDateForm* formOut) {
  // Trimmed as Trim does, without a copy of its own: a scan reads a date
  // column's text row after row.
  std::u16string_view trimmed(text);
  while (!trimmed.empty() && trimmed.front() <= u' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() <= u' ') trimmed.remove_suffix(1);
  const std::string s = StringToUtf8(trimmed);
  TIsoDateForm form;
  std::size_t p = 0;
  int y, m, d;
  if (ReadDigits(s, p, 1, 4, y) && p < s.size() && s[p] == '-') {
    ++p;
    TDateTime date;
    if (!ReadDigits(s, p, 1, 2, m) || p >= s.size() || s[p++] != '-' || !ReadDigits(s, p, 1, 2, d) || y < 1 ||
        !TryEncodeDate(y, m, d, date))
      return false;
    form.Date = true;
    double seconds = 0;
    if (p < s.size()) {
      if (s[p] != ' ' && s[p] != 'T' && s[p] != 't') return false;
      // A small "t" is noted as "T", so text written in this form later has the capital.
      form.Separator = s[p] == ' ' ? u' ' : u'T';
      if (!ReadIsoTime(s, p + 1, seconds, form)) return false;
    }
    result = IsoDateTime(date, seconds);
    if (formOut) *formOut = form;
    return true;
  }
  // Starts again at 0, because the try for a date may have moved the position: in "11:30" it has
  // already read the 11.
  if (double seconds = 0; ReadIsoTime(s, 0, seconds, form)) {
    // A time of day stays within its day: a fraction of a second too fine
    // for a double (23:59:59.9999999999999) would otherwise be the next
    // day's midnight.
    result = std::min(seconds / 86400.0, std::nextafter(1.0, 0.0));
    if (formOut) *formOut = form;
    return true;
  }
  // A day number kept as text.
  double days = 0;
  if (TryStrToFloat(text, days, DotSettings()) && StoredDayNumberIsDate(days)) {
    result = StoredDayNumberToDateTime(days);
    // A day number has no written date form to copy, so a fresh form goes out; StoredLikeValue
    // then leaves its value a number.
    if (formOut) *formOut = TIsoDateForm{};
    return true;
  }
  return false;
}

String DateTimeToIsoText(TDateTime value, const TIsoDateForm& form) {
  // The time of day rounded to the last unit the form shows (a minute, a
  // second, a digit of its fraction: the value's own rounding never turns
  // 11:30 into 11:29); a time that rounds up to midnight is the next day's.
  double day = std::trunc(value);
  // The whole part is cut toward zero and the time taken as a magnitude, which undoes IsoDateTime:
  // -1.25 is day -1 and 06:00. Whole microseconds keep the steps below free of floating-point
  // error.
  long long micros = std::llround(std::fabs(value - day) * 86400e6);
  if (form.Time) {
    long long unit = form.Seconds ? 1000000 : 60000000;
    for (int i = 0; i < form.FractionDigits && unit > 1; ++i) unit /= 10;
    // Rounds half up to the unit. For a form showing minutes, 11:29:59.9999 is 41399999900
    // microseconds; adding 30000000 and dividing by 60000000 gives 690 whole minutes, which is
    // 11:30.
    micros = (micros + unit / 2) / unit * unit;
  }
  if (micros >= 86400LL * 1000000) {
    if (form.Date) {
      micros -= 86400LL * 1000000;
      day += value >= 0 ? 1 : -1;
    } else {
      // Without a date there is no day to carry into, so the time stays at the last microsecond
      // and shows as 23:59:59 instead of 24:00:00.
      micros = 86400LL * 1000000 - 1;
    }
  }
  char buffer[64];
  std::string text;
  if (form.Date) {
    WORD y, m, d;
    DecodeDate(day, y, m, d);
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", unsigned{y}, unsigned{m}, unsigned{d});
    text = buffer;
  }
  if (form.Time) {
    if (form.Date) text += static_cast<char>(form.Separator);
    const long long seconds = micros / 1000000;
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", seconds / 3600, seconds / 60 % 60);
    text += buffer;
    if (form.Seconds) {
      std::snprintf(buffer, sizeof buffer, ":%02lld", seconds % 60);
      text += buffer;
      if (form.FractionDigits > 0) {
        std::snprintf(buffer, sizeof buffer, "%06lld", micros % 1000000);
        std::string digits = buffer;
        // Cuts or pads the six digits to the form's length: 250000 microseconds read "25" with two
        // digits and "25000000" with eight. Cutting is enough, as the rounding was done above.
        digits.resize(static_cast<std::size_t>(form.FractionDigits), '0');
        text += "." + digits;
      }
    }
  }
  return Utf8ToString(text) + form.Zone;
}

// Makes a date value comparable with what a column holds, using one stored value as the sample.
// Text compares properly only in the same form, so the number is written the way the sample is,
// with its separator and zone. Values that are not dates or not numbers, and samples whose form is
// not recognised, leave the value as it is.
TDataValue StoredLikeValue(const TDataValue& value, TFieldType type, const TDataValue& stored) {
  const bool dateType = IsDateTimeFieldType(type);
  TDateTime ignored;
  TIsoDateForm form;
  if (!dateType || !value.IsNumber()) return value;
  // A column of Julian day numbers compares with one.
  if (stored.IsNumber() && stored.ToFloat() >= kJulianDayOfYearOne) return TDataValue(value.ToFloat() + 2415018.5);
  if (!stored.IsString() || !IsoTextToDateTime(stored.Str(), ignored, &form) || (!form.Date && !form.Time))
    return value;
  // The form grows where the value holds more than it shows: a time of day,
  // seconds, their fraction (to the millisecond, the precision of the
  // values, so that the rounding of a date far from today adds no digits).
  const double v = value.ToFloat();
  // The remainder turns a time that rounds up to a full day into 0. For 45292.5 this is 43200000,
  // so a sample showing just a date gains a time, but no seconds since whole minutes are enough.
  const long long ms = std::llround(std::fabs(v - std::trunc(v)) * 86400e3) % (86400LL * 1000);
  if (!form.Date && std::trunc(v) != 0) form.Date = true;
  if (form.Date && !form.Time && ms != 0) form.Time = true;
  if (form.Time && !form.Seconds && ms % 60000 != 0) form.Seconds = true;
  if (form.Seconds) {
    // The digits the fraction needs.
    int digits = 3;
    // Drops trailing zeros: 250 ms needs two digits, 7 ms needs three and 0 ms none. The line
    // below never goes under the number of digits the sample has.
    for (long long f = ms % 1000; digits > 0 && f % 10 == 0; f /= 10) --digits;
    form.FractionDigits = std::max(form.FractionDigits, digits);
  }
  return TDataValue(DateTimeToIsoText(v, form));
}

// Null stays null whatever the type. A value that does not fit the type comes back through
// TDataValue::Unread with its stored text, so one bad value does not stop the reading of a row.
TDataValue EngineValueToField(const TDataValue& value, TFieldType type) {
  if (value.IsNull()) return value;
  switch (type) {
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
      if (value.IsInt()) return value;
      if (value.IsString()) {
        Int64 n;
        if (TryStrToInt64(Trim(value.Str()), n)) return TDataValue(n);
        double d;
        // Whole numbers written with a fraction are accepted: "12.0" gives 12, while "12.5" stays
        // unread. The limit lies just under the largest Int64 (about 9.22e18), because casting a
        // larger double would be undefined. The plain integer reading comes first, since a double
        // cannot hold every large integer exactly.
        if (TryStrToFloat(Trim(value.Str()), d, DotSettings()) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
          return TDataValue(static_cast<Int64>(d));
        return TDataValue::Unread(value.Str());
      }
      if (value.IsFloat()) {
        const double d = value.Float();
        if (d == std::trunc(d) && std::fabs(d) < 9.2e18) return TDataValue(static_cast<Int64>(d));
        return TDataValue::Unread(StoredText(value));
      }
      if (value.IsBool()) return TDataValue(static_cast<Int64>(value.Bool() ? 1 : 0));
      return TDataValue::Unread(StoredText(value));
    case ftBoolean:
      if (value.IsString()) {
        const String t = Trim(value.Str());
        Int64 n;
        if (SameText(t, u"true")) return TDataValue(true);
        if (SameText(t, u"false")) return TDataValue(false);
        // Any number other than 0 is true, so "2" is too; other words than true and false stay
        // unread.
        if (TryStrToInt64(t, n)) return TDataValue(n != 0);
        return TDataValue::Unread(value.Str());
      }
      if (value.IsBytes()) return TDataValue::Unread(StoredText(value));
      return TDataValue(value.ToFloat() != 0);
    case ftFloat:
    case ftCurrency:
      if (value.IsString()) {
        double d = 0;
        if (!TryStrToFloat(Trim(value.Str()), d, DotSettings())) return TDataValue::Unread(value.Str());
        return TDataValue(d);
      }
      if (value.IsBytes()) return TDataValue::Unread(StoredText(value));
      return TDataValue(value.ToFloat());
    case ftBCD:
    case ftFMTBcd: {
      // Held exactly: a server's decimal text as it is, a file's number as the decimal it stands for.
      if (value.IsDecimal()) return value;
      if (value.IsInt()) return TDataValue::Decimal(IntToStr(value.Int()));
      if (value.IsFloat()) return TDataValue::Decimal(DecimalFromFloat(value.Float()));
      if (value.IsBool()) return TDataValue::Decimal(value.Bool() ? u"1" : u"0");
      String canonical;
      if (value.IsString() && DecimalFromText(Trim(value.Str()), u'.', canonical)) return TDataValue::Decimal(canonical);
      return TDataValue::Unread(StoredText(value));
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
      if (value.IsBytes()) return TDataValue::Unread(StoredText(value));
      if (!value.IsString()) {
        if (!StoredDayNumberIsDate(value.ToFloat())) return TDataValue::Unread(StoredText(value));
        return TDataValue(StoredDayNumberToDateTime(value.ToFloat()));
      }
      TDateTime result = 0;
      if (!IsoTextToDateTime(value.Str(), result)) return TDataValue::Unread(value.Str());
      return TDataValue(result);
    }
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
      // The text as the database keeps it; a memo field holds Unicode text.
      return value.IsString() || value.IsBytes() ? value : TDataValue(StoredText(value));
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
      if (value.IsString()) {
        // Text found in a binary column is given as its UTF-8 bytes.
        const std::string s = StringToUtf8(value.Str());
        return TDataValue(TBytes(s.begin(), s.end()));
      }
      return value;
    default:
      if (value.IsString()) return value;
      if (value.IsInt()) return TDataValue(IntToStr(value.Int()));
      if (value.IsFloat()) return TDataValue(FloatToStr(value.Float()));
      if (value.IsBytes()) return TDataValue(Utf8ToString(std::string_view(reinterpret_cast<const char*>(value.Bytes().data()), value.Bytes().size())));
      if (value.IsDecimal()) return TDataValue(value.DecimalText());
      return value;
  }
}

// Booleans are stored as 1 and 0, which EngineValueToField reads back as true and false. Bytes
// meant for a memo are decoded as ANSI text first, so that the column holds text and not a blob.
// Other values pass unchanged, dates as their numbers.
TDataValue FieldValueToEngine(const TDataValue& value, TFieldType type) {
  if (value.IsNull()) return TDataValue();
  if (value.IsBool()) return TDataValue(static_cast<Int64>(value.Bool() ? 1 : 0));
  if (value.IsBytes() && (type == ftMemo || type == ftFmtMemo || type == ftOraClob)) {
    const TBytes& b = value.Bytes();
    return TDataValue(AnsiToString(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
  }
  return value;
}

// Skips blanks, line ends and opening parentheses, then compares without regard to case, so
// "(select 1)" starts with SELECT. The unit after the word must not continue it: "SELECTED" and
// "SELECT_1" do not match, while a text that ends right after the word does.
bool SqlStartsWithWord(const String& sql, const char16_t* word) {
  std::size_t i = 0;
  while (i < sql.size() && (sql[i] == u' ' || sql[i] == u'\t' || sql[i] == u'\r' || sql[i] == u'\n' || sql[i] == u'(')) ++i;
  const String w(word);
  const auto wordChar = [](Char c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
  };
  return sql.size() >= i + w.size() && SameText(sql.substr(i, w.size()), w) &&
         (sql.size() == i + w.size() || !wordChar(sql[i + w.size()]));
}
