// Access to the ODBC driver manager's system profile files (odbc.ini with the
// data sources, odbcinst.ini with the drivers) through its installer library.
// Kept apart from the registry's own sources because the library's headers
// define type names of their own. Texts are UTF-8; every call is serialised.
#pragma once
#include <string>
#include <vector>

namespace orv::detail::odbc {

enum class ProfileFile { DataSources, Drivers };

// Section names in file order; false when the library reports a failure.
bool Sections(ProfileFile file, std::vector<std::string>& names);
// Entry names of one section in file order (empty when the section is missing).
bool Keys(ProfileFile file, const std::string& section, std::vector<std::string>& names);
std::string Value(ProfileFile file, const std::string& section, const std::string& key);
// The names of the installed drivers, as the driver manager lists them.
bool InstalledDrivers(std::vector<std::string>& names);
// The folder of the system files. The driver manager reads ODBCSYSINI once per
// process; later changes of the variable do not move the files.
std::string SystemFolder();
// The entries of a data source where the driver manager finds it (the user's
// files, then the system's) as one connection string without the data
// source's name ("DRIVER={MariaDB};SERVER=..."), for a name beyond ASCII,
// which the driver manager's wide connect does not find. Empty when there is
// no such data source.
std::string DataSourceConnectionString(const std::string& name);
// Writes an entry; a null value deletes the entry, a null key the whole section.
bool Write(ProfileFile file, const std::string& section, const char* key, const char* value);

}  // namespace orv::detail::odbc
