// Connection strings of the ADO connection: reading an OLE DB string into
// its attributes, and writing the ODBC string the driver manager receives.
#pragma once
#include <functional>
#include <vector>

#include "platform/rtl/RtlString.h"

namespace orv::detail {

struct TConnectionAttribute {
  String Key;    // as written, without surrounding blanks
  String Value;  // without quotes
};
using TConnectionAttributes = std::vector<TConnectionAttribute>;

// Reads an OLE DB connection string: attributes separated by ';', keys
// case-insensitive ("==" stands for a '=' inside a key), values plain (blanks
// around them dropped), quoted with "..." or '...' (the quote doubled inside)
// or in ODBC braces {...} ("}}" inside). A key given twice keeps its first
// place and its last value. Raises EOleException for a malformed string.
TConnectionAttributes ParseConnectionString(std::u16string_view text);

// The value of `key` (case-insensitive), or nullptr.
const String* FindAttribute(const TConnectionAttributes& attributes, std::u16string_view key);

// A value as it can stand in an ODBC connection string: in braces (with '}'
// doubled) when it holds ';', '=', '{', '}' or blanks at either end, so that
// nothing inside it can start another attribute.
String OdbcValue(const String& value);

// The driver manager's wide connect narrows a data source's name character
// by character, so a name beyond ASCII (written to odbc.ini as UTF-8) is not
// found. An ODBC string whose DSN is such a name comes back with the DSN
// attribute replaced by the data source's own entries, the attributes the
// string gives itself keeping their values; any other string as it is.
String WithDataSourceEntries(const String& odbcString);

enum class TProviderKind { Odbc, SqlServer, Oracle, Unknown };

// The family of a provider name, with or without its version suffix
// ("SQLOLEDB", "SQLOLEDB.1"). An empty name is the default provider, ODBC.
TProviderKind ProviderKindOf(const String& provider);

// The ODBC string for MSDASQL: every attribute but Provider, as given.
String OdbcStringForOdbcProvider(const TConnectionAttributes& attributes);

// The ODBC string for the SQL Server provider on the driver `findDriver`
// gives (a driver name from odbcinst.ini or the path of the driver library;
// empty when none is installed). Raises EOleException for integrated
// (Windows) security, which no login here serves, and when there is no driver.
String OdbcStringForSqlServer(const TConnectionAttributes& attributes, const std::function<String()>& findDriver);

}  // namespace orv::detail
