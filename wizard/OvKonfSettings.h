// Orvane's settings file as the wizard sees it: the keys with their defaults,
// the scrambled database password, the wizard's command line and the command
// line that starts Orvane with a settings file.
#pragma once
#include <vector>

#include "platform/rtl/RtlString.h"

class TCustomIniFile;

// Every setting the wizard shows, in the form the pages show it.
struct TOvKonfSettings {
  String Database = u"ORVANE";
  String DatabaseDriverName = u"MSSQL";
  String DatabaseDriverExactName = u"SQL Server";
  bool UseODBCDriver = true;
  String DatabaseServerName;
  bool UseSQLServerName = true;
  String DatabaseName = u"ORVANE";
  bool UseDatabaseName = true;
  String DatabaseTblPrefix;
  String DatabaseUser;
  String Password;
  bool UseWindowsSecure = false;  // stored inverted, as UseSQLUser
  bool ConnectBeforePrint = true;
  int CRVersion = -1;
  String FormPath = u"\\Formular";
  String ReportsPath = u"\\Report";
  String UpdatePath = u"\\Update";
  String UserPath = u"\\User";
  String ScannerTyp = u"1";
  String ScannerPath;
  // True when the file names no forms folder: the menu page then asks for one.
  bool FormPathMissing = true;

  bool operator==(const TOvKonfSettings&) const = default;
};

// The longest password the scrambling keeps, in bytes of the ANSI code page.
constexpr int kMaxPasswordBytes = 20;

// Reversible byte scrambling of the database password; longer passwords
// give the empty text.
String PassVerschl(const AnsiString& Password);
String PassEntschl(const AnsiString& Scrambled);

// Why Password cannot be stored in the settings file, or empty when it can:
// too long, not in the ANSI code page, scrambling to a byte (NUL, CR, LF)
// that a line of the file cannot hold, or to bytes that read as UTF-8.
// WriteOvKonfSettings stores every password this passes.
String PasswordStoreProblem(const String& Password);

// Reads the file; a missing file or key gives the defaults. ExeDir (with
// trailing delimiter) is the default of the scanner's folder.
TOvKonfSettings ReadOvKonfSettings(const String& IniPath, const String& ExeDir);
// Writes every setting, erases [OpenTables] and sets TestDB to 0, keeping all
// other content. The file is replaced in one step: when anything fails,
// EIniFileException (or Exception for an unstorable password) is raised and
// the old file stays as it was. A password is unstorable too when the bytes
// the file would get do not read back as it. The file keeps its encoding
// (IniFiles.h): values a file of a code page cannot hold go into it in
// UTF-8, and the result is then the note for the user that names the code
// page and those lines ("[LF]" between lines, as ShowMeldung takes it);
// else it is empty. The scrambled password goes into a file of a code page
// as its bytes in that code page.
String WriteOvKonfSettings(const String& IniPath, const TOvKonfSettings& Settings);
// The connection test's note that MySQL answered only to its second form.
void WriteMySqlConnectionVariant(const String& IniPath, int Variant);

// What the wizard's command line asks for.
struct TOvKonfCommandLine {
  String IniFile;  // the settings file, with ".INI" appended
  bool StartOrvane = false;
  int AppStyle = 10;
};
constexpr int kDefaultAppStyle = 10;
constexpr int kInvalidAppStyle = 9;

// Evaluates the arguments (without the program name): "/K<name>" (any case;
// the name without extension, from the fourth character on), "/AS" and
// "/STYLE=<n>". DefaultName is the settings file's name without extension,
// ExeDir the program's folder with trailing delimiter: a name without a
// folder lies there.
TOvKonfCommandLine ParseOvKonfCommandLine(const std::vector<String>& Args, const String& DefaultName,
                                          const String& ExeDir);

// The parameters that start Orvane with the settings file IniPath: /K= and the
// path without its ".INI" extension, in double quotes.
String OrvaneStartParameters(const String& IniPath);
