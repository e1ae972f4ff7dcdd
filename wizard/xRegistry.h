// Registry routines of the wizard for the 32-bit view of the local machine's
// software keys, where the ODBC data sources live.
#pragma once
#include <optional>

#include "platform/rtl/RtlString.h"

// Writes a string value under HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\<Path>,
// creating the key. Raises ERegistryException when the key cannot be opened
// or the value cannot be written.
void RegWriteWow64String(const String& Path, const String& Name, const String& Value);
// Reads a string value from there; Default when the key or value is missing.
// Nothing is created.
String RegReadWow64String(const String& Path, const String& Name, const String& Default);

// Whether the ODBC driver Driver (its name in ODBCINST.INI) is registered,
// and the library it names (empty when none).
bool OdbcDriverRegistered(const String& Driver);
String OdbcDriverLibrary(const String& Driver);

// Registers the system ODBC data source Alias on the driver Driver (its name
// in ODBCINST.INI) with the database, server and login kind. A failure is
// reported to the user, naming the data source; nothing is raised. Port,
// when given, is written beside Server (a MySQL data source: empty for the
// driver's standard port, so that the port of an earlier data source of
// that name does not stay).
void InsertOdbcDsn(const String& Alias, const String& Driver, const String& Database, const String& Server,
                   bool TrustedConnection, const std::optional<String>& Port = std::nullopt);
