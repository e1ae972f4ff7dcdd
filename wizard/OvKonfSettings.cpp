// Orvane's settings file: keys, defaults, password scrambling, the wizard's
// command line and Orvane's.
#include "wizard/OvKonfSettings.h"

#include <memory>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/TextBytes.h"

namespace {

const String kOptions = u"Options";
const String kPath = u"Path";
const String kScanner = u"Scanner";
const String kOpenTables = u"OpenTables";

constexpr const char* kPasswordNotStorable =
    "Das Passwort enthält Zeichen, die verschlüsselt nicht in der INI-Datei gespeichert werden können. "
    "Bitte wählen Sie ein anderes Passwort.";

constexpr const char* kBeyondCodePage =
    "Die INI-Datei ist in der Codepage [S] gespeichert, die diese Werte nicht darstellen kann:[LF][LF][S][LF][LF]"
    "Sie wurden in UTF-8 gespeichert. Das Programm, das die INI-Datei sonst liest, kann sie möglicherweise nicht "
    "richtig lesen!";

// Scrambling adds this to each byte besides the length and the position.
constexpr int kScrambleOffset = 10;

AnsiString Scramble(const AnsiString& Bytes, int Sign) {
  const int n = static_cast<int>(Bytes.size());
  if (n > kMaxPasswordBytes) return AnsiString();
  AnsiString result = Bytes;
  for (int p = 1; p <= n; ++p) {
    const int b = static_cast<unsigned char>(Bytes[p - 1]);
    result[p - 1] = static_cast<char>((b + Sign * (n + p + kScrambleOffset)) & 0xFF);
  }
  return result;
}

// The folder part of a settings name given on the command line: Linux paths
// use '/', names written for the other platform '\'.
bool HasFolder(const String& Name) { return Name.find_first_of(u"/\\") != String::npos; }

const String kIniExtension = u".INI";
const String kIniSwitch = u"/K";
const String kStartSwitch = u"/AS";
const String kStyleSwitch = u"/STYLE";
// "/K" is followed by one character ('=' or ':') before the name.
constexpr int kIniNameStart = 4;
constexpr int kIniNameMaxLength = 255;
constexpr int kStyleValueStart = 8;
constexpr int kStyleValueLength = 10;

}  // namespace

String PassVerschl(const AnsiString& Password) { return AnsiToString(Scramble(Password, +1)); }

String PassEntschl(const AnsiString& Scrambled) { return AnsiToString(Scramble(Scrambled, -1)); }

String PasswordStoreProblem(const String& Password) {
  for (Char c : Password)
    if (CharToAnsi(c) < 0)
      return S("Das Passwort enthält Zeichen, die in der INI-Datei nicht gespeichert werden können.");
  const AnsiString bytes = StringToAnsi(Password);
  if (static_cast<int>(bytes.size()) > kMaxPasswordBytes)
    return S("Das Passwort ist zu lang: In der INI-Datei können höchstens 20 Zeichen gespeichert werden.");
  const String scrambled = PassVerschl(bytes);
  // The scrambled text must come back byte for byte and stay on its line;
  // and its bytes, which Orvane reads in the code page, must not read as
  // UTF-8, as a line of the file that is valid UTF-8 does.
  const AnsiString stored = StringToAnsi(scrambled);
  if (scrambled.find_first_of(String(u"\r\n\0", 3)) != String::npos || stored.size() != bytes.size() ||
      PassEntschl(stored) != Password || DecodeTextLineBytes(stored) != scrambled)
    return S(kPasswordNotStorable);
  return String();
}

namespace {

// The scrambled password is bytes, which Orvane reads from the file in its
// code page: in a file of a code page they are the line's bytes in it, and
// a file in UTF-8 holds their characters in the ANSI code page.
template <typename Ini>
String ReadPassword(const Ini& ini) {
  const String stored = ini.ReadString(kOptions, u"DPW", String());
  const int codePage = ini.GetCodePage();
  return PassEntschl(codePage ? StringToCodePage(stored, codePage) : StringToAnsi(stored));
}

String StoredPassword(const TMemIniFile& ini, const String& Password) {
  const AnsiString scrambled = StringToAnsi(PassVerschl(StringToAnsi(Password)));
  const int codePage = ini.GetCodePage();
  return codePage ? CodePageToString(scrambled, codePage) : AnsiToString(scrambled);
}

// The password as ReadOvKonfSettings finds it in these file bytes.
String PasswordReadBack(const std::string& FileBytes) {
  TMemIniFile ini{String()};
  ini.SetFileBytes(FileBytes);
  return ReadPassword(ini);
}

}  // namespace

TOvKonfSettings ReadOvKonfSettings(const String& IniPath, const String& ExeDir) {
  TOvKonfSettings s;
  const auto ini = std::make_unique<TIniFile>(IniPath);
  s.Database = ini->ReadString(kOptions, u"Database", s.Database);
  s.DatabaseDriverName = ini->ReadString(kOptions, u"DatabaseDriverName", s.DatabaseDriverName);
  s.DatabaseDriverExactName = ini->ReadString(kOptions, u"DatabaseDriverExactName", s.DatabaseDriverExactName);
  s.UseODBCDriver = ini->ReadBool(kOptions, u"UseODBCDriver", true);
  s.DatabaseServerName = ini->ReadString(kOptions, u"DatabaseServerName", String());
  s.UseSQLServerName = ini->ReadBool(kOptions, u"UseSQLServerName", true);
  s.DatabaseName = ini->ReadString(kOptions, u"DatabaseName", s.DatabaseName);
  s.UseDatabaseName = ini->ReadBool(kOptions, u"UseDatabaseName", true);
  s.DatabaseTblPrefix = ini->ReadString(kOptions, u"DatabaseTblPrefix", String());
  s.DatabaseUser = ini->ReadString(kOptions, u"DatabaseUser", String());
  s.Password = ReadPassword(*ini);
  if (s.Password.empty()) s.Password = ini->ReadString(kOptions, u"DatabasePW", String());
  s.UseWindowsSecure = !ini->ReadBool(kOptions, u"UseSQLUser", true);
  s.ConnectBeforePrint = ini->ReadBool(kOptions, u"ConnectBeforePrint", true);
  s.FormPathMissing = ini->ReadString(kPath, u"Form", String()).empty();
  s.FormPath = ini->ReadString(kPath, u"Form", s.FormPath);
  s.ReportsPath = ini->ReadString(kPath, u"Reports", s.ReportsPath);
  s.UpdatePath = ini->ReadString(kPath, u"Update", s.UpdatePath);
  s.UserPath = ini->ReadString(kPath, u"User", s.UserPath);
  s.ScannerTyp = ini->ReadString(kScanner, u"Typ", s.ScannerTyp);
  s.ScannerPath = ini->ReadString(kScanner, u"Path", ExeDir + u"ORVANE");
  s.CRVersion = ini->ReadInteger(kOptions, u"CRVersion", -1);
  return s;
}

String WriteOvKonfSettings(const String& IniPath, const TOvKonfSettings& s) {
  // A password the file cannot hold would be lost on the next reading: it is
  // refused before anything is written.
  const String problem = PasswordStoreProblem(s.Password);
  if (!problem.empty()) throw Exception(problem);

  // All changes go to the file in one replacement, so a failure on the way
  // leaves the previous file whole.
  const auto ini = std::make_unique<TMemIniFile>(IniPath);
  ini->WriteString(kOptions, u"Database", s.Database);
  ini->WriteString(kOptions, u"DatabaseDriverName", s.DatabaseDriverName);
  ini->WriteString(kOptions, u"DatabaseDriverExactName", s.DatabaseDriverExactName);
  ini->WriteBool(kOptions, u"UseODBCDriver", s.UseODBCDriver);
  ini->WriteString(kOptions, u"DatabaseServerName", s.DatabaseServerName);
  ini->WriteBool(kOptions, u"UseSQLServerName", s.UseSQLServerName);
  ini->WriteString(kOptions, u"DatabaseName", s.DatabaseName);
  ini->WriteBool(kOptions, u"UseDatabaseName", s.UseDatabaseName);
  ini->WriteString(kOptions, u"DatabaseTblPrefix", s.DatabaseTblPrefix);
  ini->WriteString(kOptions, u"DatabaseUser", s.DatabaseUser);
  ini->WriteString(kOptions, u"DPW", StoredPassword(*ini, s.Password));
  ini->WriteBool(kOptions, u"UseSQLUser", !s.UseWindowsSecure);
  ini->WriteBool(kOptions, u"ConnectBeforePrint", s.ConnectBeforePrint);
  ini->WriteString(kPath, u"Update", s.UpdatePath);
  ini->WriteString(kPath, u"Form", s.FormPath);
  ini->WriteString(kPath, u"Reports", s.ReportsPath);
  ini->WriteString(kPath, u"User", s.UserPath);
  ini->WriteString(kScanner, u"Typ", s.ScannerTyp);
  ini->WriteString(kScanner, u"Path", s.ScannerPath);
  ini->WriteInteger(kOptions, u"CRVersion", s.CRVersion);
  ini->EraseSection(kOpenTables);
  ini->WriteBool(kOptions, u"TestDB", false);
  // The scrambled password is arbitrary bytes: it must read back from the
  // very bytes the file gets (PasswordStoreProblem has made sure it does).
  if (PasswordReadBack(ini->GetFileBytes()) != s.Password) throw Exception(S(kPasswordNotStorable));
  TStringList beyond;
  ini->ReadLinesBeyondCodePage(&beyond);
  ini->UpdateFile();
  if (beyond.GetCount() == 0) return String();
  String lines;
  for (Integer i = 0; i < beyond.GetCount(); ++i) lines += (i > 0 ? u"[LF]" : u"") + beyond.Get(i);
  String note = S(kBeyondCodePage);
  note.replace(note.find(u"[S]"), 3, Utf8ToString(AnsiCodePageCharset(ini->GetCodePage())));
  note.replace(note.find(u"[S]"), 3, lines);
  return note;
}

void WriteMySqlConnectionVariant(const String& IniPath, int Variant) {
  const auto ini = std::make_unique<TIniFile>(IniPath);
  ini->WriteInteger(kOptions, u"MySQLConncetionVariante", Variant);
}

TOvKonfCommandLine ParseOvKonfCommandLine(const std::vector<String>& Args, const String& DefaultName,
                                          const String& ExeDir) {
  TOvKonfCommandLine result;
  String name = DefaultName;
  for (const String& arg : Args) {
    const String upper = UpperCase(arg);
    if (Pos(kIniSwitch, upper) == 1) {
      name = Copy(arg, kIniNameStart, kIniNameMaxLength);
      // A settings path may well contain "/as" on this system: the start
      // switch is only ever a parameter of its own.
      continue;
    }
    if (upper == kStartSwitch) result.StartOrvane = true;
    if (Pos(kStyleSwitch, upper) == 1) {
      int style = 0;
      result.AppStyle = TryStrToInt(Copy(arg, kStyleValueStart, kStyleValueLength), style) ? style : kInvalidAppStyle;
    }
  }
  result.IniFile = (HasFolder(name) ? name : ExeDir + name) + kIniExtension;
  return result;
}

String OrvaneStartParameters(const String& IniPath) {
  String path = IniPath;
  // Only the extension that the wizard appended goes; a folder named
  // "x.ini" in the path stays as it is.
  if (path.size() >= kIniExtension.size() &&
      SameText(path.substr(path.size() - kIniExtension.size()), kIniExtension))
    path.resize(path.size() - kIniExtension.size());
  return u"/K=\"" + path + u"\"";
}
