// Reading OLE DB connection strings and writing the ODBC strings made of them.
#include "platform/data/ADODBConnectionString.h"

#include <algorithm>
#include <iterator>

#include "platform/data/ADODBTypes.h"
#include "platform/os/OdbcProfile.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace orv::detail {

namespace {

// Turns an OLE DB connection string into a list of key and value attributes and writes ODBC
// strings from that list. TParser does the reading; the two OdbcStringFor functions either pass
// the attributes on under their own keys or translate the SQL Server ones, both quoting values
// through OdbcValue. WithDataSourceEntries works on a finished ODBC string instead, splitting it
// again to replace a non-ASCII DSN by the entries of that data source. Keys are compared with
// SameText, so their case does not matter.
constexpr char16_t kProviderKey[] = u"Provider";
constexpr char16_t kParserSource[] = u"ADODB";

bool IsBlank(Char c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

String TrimBlanks(std::u16string_view s) {
  size_t first = 0;
  size_t last = s.size();
  while (first < last && IsBlank(s[first])) ++first;
  while (last > first && IsBlank(s[last - 1])) --last;
  return String(s.substr(first, last - first));
}

// The position is 1-based, as a user counts characters; the string itself is
// left out of the message because it may hold a password.
[[noreturn]] void RaiseMalformed(size_t position) {
  throw EOleException(S("Die Verbindungszeichenfolge entspricht nicht dem OLE-DB-Format (Zeichen ") +
                          IntToStr(static_cast<long long>(position + 1)) + u").",
                      kParserSource);
}

// A single pass over the text: FPos is shared by the reading methods, and each one leaves it where
// the next has to start. The text is only viewed, so it must outlive the parser.
class TParser {
 public:
  explicit TParser(std::u16string_view text) : FText(text) {}

  TConnectionAttributes Parse() {
    TConnectionAttributes result;
    // Blanks and extra semicolons between attributes are skipped, so ";;" adds nothing and an
    // empty text gives an empty list.
    for (;;) {
      while (FPos < FText.size() && (IsBlank(FText[FPos]) || FText[FPos] == u';')) ++FPos;
      if (FPos >= FText.size()) break;
      String key = ReadKey();
      String value = ReadValue();
      Store(result, std::move(key), std::move(value));
    }
    return result;
  }

 private:
  // Reads up to the first single '=' and steps past it. A doubled '=' belongs to the key: "a==b=c"
  // gives the key "a=b" and the value "c".
  String ReadKey() {
    const size_t start = FPos;
    String key;
    for (;;) {
      if (FPos >= FText.size() || FText[FPos] == u';') RaiseMalformed(FPos);  // a key without '='
      if (FText[FPos] == u'=') {
        if (FPos + 1 < FText.size() && FText[FPos + 1] == u'=') {
          key += u'=';
          FPos += 2;
          continue;
        }
        ++FPos;
        break;
      }
      key += FText[FPos++];
    }
    key = TrimBlanks(key);
    // "=x" has no key; the error names the place where the key should have begun, here character
    // 1.
    if (key.empty()) RaiseMalformed(start);
    return key;
  }

  // An opening quote or brace counts only as the first character after blanks. A bare value runs
  // to the next ';' and may contain '=', so "Server=a=b" gives "a=b".
  String ReadValue() {
    while (FPos < FText.size() && IsBlank(FText[FPos])) ++FPos;
    if (FPos >= FText.size()) return String();
    const Char first = FText[FPos];
    if (first == u'"' || first == u'\'') return ReadEnclosed(first, first);
    if (first == u'{') return ReadEnclosed(u'{', u'}');
    const size_t start = FPos;
    while (FPos < FText.size() && FText[FPos] != u';') ++FPos;
    return TrimBlanks(FText.substr(start, FPos - start));
  }

  // A value between `open` and `close`; a doubled `close` stands for itself.
  String ReadEnclosed(Char open, Char close) {
    const size_t start = FPos++;
    String value;
    for (;;) {
      // A missing end is reported at the opening character, since the rest of the text has been
      // consumed by then.
      if (FPos >= FText.size()) RaiseMalformed(start);
      const Char c = FText[FPos++];
      if (c != close) {
        value += c;
        continue;
      }
      // In "a""b" with its outer quotes, the doubled quote yields a"b. The check must come before
      // the value is ended, or the first of the pair would close it.
      if (FPos < FText.size() && FText[FPos] == close) {
        value += close;
        ++FPos;
        continue;
      }
      break;
    }
    while (FPos < FText.size() && IsBlank(FText[FPos])) ++FPos;
    // Only blanks may stand between the closing character and ';'. The value itself is returned
    // untrimmed, so blanks inside the quotes are kept.
    if (FPos < FText.size() && FText[FPos] != u';') RaiseMalformed(FPos);
    return value;
  }

  // Keeps one entry per key: "UID=a;uid=b" leaves a single attribute, spelled UID, with the value
  // b.
  static void Store(TConnectionAttributes& attributes, String key, String value) {
    for (TConnectionAttribute& a : attributes)
      if (SameText(a.Key, key)) {
        a.Value = std::move(value);
        return;
      }
    attributes.push_back({std::move(key), std::move(value)});
  }

  std::u16string_view FText;
  size_t FPos = 0;
};

bool NeedsBraces(const String& value) {
  if (value.empty()) return false;
  // Blanks at either end are part of the value here, and braces keep them from being taken as
  // padding.
  if (IsBlank(value.front()) || IsBlank(value.back())) return true;
  return value.find_first_of(u";={}") != String::npos;
}

bool IsOneOf(const String& key, std::initializer_list<const char16_t*> names) {
  for (const char16_t* name : names)
    if (SameText(key, name)) return true;
  return false;
}

// ODBC keys cannot be quoted, so a key with a separator in it cannot be passed on.
void AppendOdbcAttribute(String& out, const String& key, const String& value) {
  // The parser can produce such a key: "a==b=1" has the key "a=b", which would read as key a if
  // written out bare.
  if (key.find_first_of(u";={}") != String::npos)
    throw EOleException(S("Ungültiger Schlüssel in der Verbindungszeichenfolge: \"") + key + u"\".",
                        kParserSource);
  out += key;
  out += u'=';
  out += OdbcValue(value);
  out += u';';
}

// True for the values that switch Windows authentication on.
bool AsksForIntegratedSecurity(const TConnectionAttributes& attributes) {
  if (const String* v = FindAttribute(attributes, u"Integrated Security"))
    if (IsOneOf(Trim(*v), {u"SSPI", u"true", u"yes"})) return true;
  // Looked at even when the first key is present with another value, so "Integrated
  // Security=no;Trusted_Connection=yes" still gives true.
  if (const String* v = FindAttribute(attributes, u"Trusted_Connection"))
    if (IsOneOf(Trim(*v), {u"yes", u"true"})) return true;
  return false;
}

// SQL Server's "host,port": the host and the port's digits (1 to 65535);
// false for a server without a port.
bool SplitSqlServerPort(const String& server, String& host, String& port) {
  // "db1,1433" gives db1 and 1433. The last comma is taken, and one in first place means there is
  // no host. The outputs may be partly filled when the result is false, so callers use them only
  // on true.
  const size_t comma = server.rfind(u',');
  if (comma == String::npos || comma == 0) return false;
  const String digits = Trim(server.substr(comma + 1));
  // Five digits at most keep StrToInt within 99999, and the range check then rejects numbers such
  // as 70000.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of(u"0123456789") != String::npos) return false;
  const int value = StrToInt(digits);
  if (value < 1 || value > 65535) return false;
  host = Trim(server.substr(0, comma));
  // Brackets around an IPv6 address are dropped, so "[::1],1433" gives the host ::1.
  if (host.size() > 2 && host.front() == u'[' && host.back() == u']') host = host.substr(1, host.size() - 2);
  port = digits;
  return !host.empty();
}

// One attribute of an ODBC connection string, as written: the key and the
// value with its braces, if any.
struct TOdbcAttributeText {
  std::u16string_view Key;
  std::u16string_view Value;
};

// The attributes of an ODBC string: KEY=value or KEY={value, ';' and "}}" inside}.
std::vector<TOdbcAttributeText> SplitOdbcAttributes(std::u16string_view s) {
  // The entries are views into s, so the string must outlive the list. "DSN=a;PWD={x;}}y}" gives
  // two entries, the second with the value {x;}}y} still in braces.
  std::vector<TOdbcAttributeText> attributes;
  size_t pos = 0;
  while (pos < s.size()) {
    if (s[pos] == u';' || s[pos] == u' ') {
      ++pos;
      continue;
    }
    const size_t equals = s.find(u'=', pos);
    // A remainder without '=' is no attribute and is dropped.
    if (equals == std::u16string_view::npos) break;
    const size_t valueStart = equals + 1;
    size_t end = valueStart;
    if (end < s.size() && s[end] == u'{') {
      for (++end; end < s.size(); ++end) {
        if (s[end] != u'}') continue;
        if (end + 1 < s.size() && s[end + 1] == u'}') {
          ++end;
          continue;
        }
        ++end;
        break;
      }
    }
    // The search starts behind the closing brace, so a ';' inside braces does not end the value.
    // Without a further ';' the value reaches the end of the string.
    end = std::min(s.find(u';', end), s.size());
    attributes.push_back({s.substr(pos, equals - pos), s.substr(valueStart, end - valueStart)});
    pos = end;
  }
  return attributes;
}

// A value as written, without its braces.
String OdbcAttributeValue(std::u16string_view text) {
  if (text.size() < 2 || text.front() != u'{' || text.back() != u'}') return String(text);
  String value;
  // The bounds leave out the outer braces, so the final one is not taken as half of a pair: {a}}b}
  // becomes a}b.
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    value += text[i];
    if (text[i] == u'}' && i + 2 < text.size() && text[i + 1] == u'}') ++i;
  }
  return value;
}

}  // namespace

TConnectionAttributes ParseConnectionString(std::u16string_view text) { return TParser(text).Parse(); }

// The result points into the list and is valid only while the list is unchanged. Null means the
// key is absent; a key with an empty value gives a pointer to an empty string.
const String* FindAttribute(const TConnectionAttributes& attributes, std::u16string_view key) {
  for (const TConnectionAttribute& a : attributes)
    if (SameText(a.Key, String(key))) return &a.Value;
  return nullptr;
}

// Each '}' is doubled inside the braces: a;b} becomes {a;b}}}. An empty value is written bare.
String OdbcValue(const String& value) {
  if (!NeedsBraces(value)) return value;
  String out = u"{";
  for (Char c : value) {
    out += c;
    if (c == u'}') out += u'}';
  }
  out += u'}';
  return out;
}

TProviderKind ProviderKindOf(const String& provider) {
  String name = Trim(provider);
  if (name.empty()) return TProviderKind::Odbc;
  // "SQLOLEDB.1": the version suffix does not change the provider.
  const size_t dot = name.find(u'.');
  if (dot != String::npos) {
    // Only a suffix made purely of digits is cut off; "SQLOLEDB.x" keeps its full name and ends as
    // Unknown.
    const String suffix = name.substr(dot + 1);
    if (!suffix.empty() && suffix.find_first_not_of(u"0123456789") == String::npos) name.resize(dot);
  }
  if (SameText(name, u"MSDASQL")) return TProviderKind::Odbc;
  if (SameText(name, u"SQLOLEDB")) return TProviderKind::SqlServer;
  if (SameText(name, u"MSDAORA")) return TProviderKind::Oracle;
  return TProviderKind::Unknown;
}

String OdbcStringForOdbcProvider(const TConnectionAttributes& attributes) {
  String out;
  // Provider has already been used to choose this path and means nothing to the ODBC side, so it
  // is left out; the others keep their order.
  for (const TConnectionAttribute& a : attributes)
    if (!SameText(a.Key, kProviderKey)) AppendOdbcAttribute(out, a.Key, a.Value);
  return out;
}

String OdbcStringForSqlServer(const TConnectionAttributes& attributes, const std::function<String()>& findDriver) {
  if (AsksForIntegratedSecurity(attributes))
    throw EOleException(S("Integrierte Windows-Anmeldung (Integrated Security=SSPI) ist auf diesem System nicht "
                          "verfügbar. Bitte mit Benutzername und Kennwort des SQL-Servers anmelden."),
                        u"SQLOLEDB");
  // Asked for only after the login check, so a request for Windows authentication is reported even
  // where no driver is installed.
  const String driver = findDriver();
  if (driver.empty())
    throw EOleException(S("Für den SQL-Server ist auf diesem System kein ODBC-Treiber (FreeTDS) installiert."),
                        u"SQLOLEDB");
  // The SQL Server keys and their ODBC names; the others (Persist Security
  // Info, Current Language, ...) have no counterpart the driver needs.
  struct TKeyMap {
    const char16_t* oleDbKeys[2];
    const char16_t* odbcKey;
  };
  static constexpr TKeyMap kKeys[] = {
      {{u"Server", u"Data Source"}, u"SERVER"},
      {{u"database", u"Initial Catalog"}, u"DATABASE"},
      {{u"User ID", u"UID"}, u"UID"},
      {{u"Password", u"PWD"}, u"PWD"},
  };
  // Two names of one key: the one given last counts, as for a repeated key.
  String values[std::size(kKeys)];
  // Tells an empty value from a missing key: "Password=" is written as an empty PWD, while an
  // absent password leaves PWD out.
  bool given[std::size(kKeys)] = {};
  for (const TConnectionAttribute& a : attributes)
    for (size_t i = 0; i < std::size(kKeys); ++i)
      if (IsOneOf(a.Key, {kKeys[i].oleDbKeys[0], kKeys[i].oleDbKeys[1]})) {
        values[i] = a.Value;
        given[i] = true;
      }
  String out;
  AppendOdbcAttribute(out, u"DRIVER", driver);
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    if (!given[i]) continue;
    // The driver takes the port of "host,port" as an attribute of its own;
    // in the server's name it would look for a host of that name.
    String host, port;
    // Index 0 is the SERVER row, so that row must stay first in kKeys. "db1,1433" is written as
    // SERVER=db1;PORT=1433; while a server without a valid port goes out unchanged below.
    if (i == 0 && SplitSqlServerPort(values[i], host, port)) {
      AppendOdbcAttribute(out, u"SERVER", host);
      AppendOdbcAttribute(out, u"PORT", port);
      continue;
    }
    AppendOdbcAttribute(out, kKeys[i].odbcKey, values[i]);
  }
  return out;
}

// With DSN=Büro;UID=x and the entries DRIVER=FreeTDS;UID=y, the result is DRIVER=FreeTDS;UID=x:
// the DSN goes, and what the string itself gives wins over the data source.
String WithDataSourceEntries(const String& odbcString) {
  const std::vector<TOdbcAttributeText> attributes = SplitOdbcAttributes(odbcString);
  const auto dsn = std::find_if(attributes.begin(), attributes.end(),
                                [](const TOdbcAttributeText& a) { return SameText(Trim(String(a.Key)), u"DSN"); });
  if (dsn == attributes.end()) return odbcString;
  const String name = OdbcAttributeValue(Trim(String(dsn->Value)));
  // An ASCII name needs no replacement and leaves the string as it is, as does a data source for
  // which no entries come back.
  if (std::none_of(name.begin(), name.end(), [](Char c) { return c >= 0x80; })) return odbcString;
  const String entries = Utf8ToString(orv::detail::odbc::DataSourceConnectionString(StringToUtf8(name)));
  if (entries.empty()) return odbcString;
  auto given = [&](std::u16string_view key) {
    return std::any_of(attributes.begin(), attributes.end(),
                       [&](const TOdbcAttributeText& a) { return SameText(Trim(String(a.Key)), Trim(String(key))); });
  };
  String result;
  // Values are appended as they were written, braces included, so they must not be quoted a second
  // time.
  auto append = [&result](std::u16string_view key, std::u16string_view value) {
    if (!result.empty()) result += u';';
    result.append(key).append(u"=").append(value);
  };
  for (const TOdbcAttributeText& a : SplitOdbcAttributes(entries))
    if (!given(a.Key)) append(a.Key, a.Value);
  for (const TOdbcAttributeText& a : attributes)
    if (&a != &*dsn) append(a.Key, a.Value);
  return result;
}

}  // namespace orv::detail
