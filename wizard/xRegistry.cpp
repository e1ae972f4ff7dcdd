// Registry routines of the wizard for the local machine's 32-bit software keys.
#include "wizard/xRegistry.h"

#include <memory>

#include "platform/os/Registry.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtlString.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/WinUser.h"

namespace {

const String kWow64SoftwareKey = u"\\SOFTWARE\\Wow6432Node\\";

}  // namespace

void RegWriteWow64String(const String& Path, const String& Name, const String& Value) {
  auto reg = std::make_unique<TRegistry>();
  reg->SetRootKey(HKEY_LOCAL_MACHINE);
  const String key = kWow64SoftwareKey + Path;
  // Writing into whatever key happens to be current would put the value in
  // the wrong place: a key that cannot be opened is an error.
  if (!reg->OpenKey(key, true))
    throw ERegistryException(u"Der Registrierungsschlüssel \"HKEY_LOCAL_MACHINE" + key +
                             u"\" kann nicht geöffnet werden.");
  reg->WriteString(Name, Value);
}

String RegReadWow64String(const String& Path, const String& Name, const String& Default) {
  auto reg = std::make_unique<TRegistry>(KEY_READ);
  reg->SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg->OpenKeyReadOnly(kWow64SoftwareKey + Path)) return Default;
  if (!reg->ValueExists(Name)) return String();
  return reg->ReadString(Name);
}

namespace {

const String kOdbcIni = u"ODBC\\ODBC.INI\\";
const String kOdbcInstIni = u"ODBC\\ODBCINST.INI\\";
const String kDataSources = u"ODBC Data Sources\\";

}  // namespace

bool OdbcDriverRegistered(const String& Driver) {
  if (Driver.empty() || Driver.find(u'\\') != String::npos) return false;
  auto reg = std::make_unique<TRegistry>(KEY_READ);
  reg->SetRootKey(HKEY_LOCAL_MACHINE);
  return reg->KeyExists(kWow64SoftwareKey + kOdbcInstIni + Driver);
}

String OdbcDriverLibrary(const String& Driver) { return RegReadWow64String(kOdbcInstIni + Driver, u"Driver", String()); }

void InsertOdbcDsn(const String& Alias, const String& Driver, const String& Database, const String& Server,
                   bool TrustedConnection, const std::optional<String>& Port) {
  try {
    // An empty name or one with a key delimiter would put the values beside
    // every data source or below another one.
    if (Alias.empty()) throw Exception(u"Der Name der Datenquelle ist leer.");
    if (Alias.find(u'\\') != String::npos || Driver.find(u'\\') != String::npos)
      throw Exception(S("Namen von Datenquelle und Treiber dürfen keinen \"\\\" enthalten."));
    RegWriteWow64String(kOdbcIni + kDataSources, Alias, Driver);
    RegWriteWow64String(kOdbcIni + Alias, u"Database", Database);
    RegWriteWow64String(kOdbcIni + Alias, u"Driver", OdbcDriverLibrary(Driver));
    RegWriteWow64String(kOdbcIni + Alias, u"Server", Server);
    if (Port) RegWriteWow64String(kOdbcIni + Alias, u"Port", *Port);
    RegWriteWow64String(kOdbcIni + Alias, u"Trusted_Connection", TrustedConnection ? u"Yes" : u"No");
  } catch (const Exception& e) {
    MessageBeep(MB_ICONQUESTION);
    MessageDlg(u"Der ODBC-Datenquellen-Alias \"" + Alias + u"\" konnte nicht eingefügt werden!\r" + e.Message(),
               mtWarning, TMsgDlgButtons{mbOK});
  }
}
