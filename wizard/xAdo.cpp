// Opening the wizard's database connection for MSSQL, MYSQL and ORACLE.
#include "wizard/xAdo.h"

#include "platform/data/ADODB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"
#include "wizard/OvKonfSettings.h"
#include "wizard/xBusyWait.h"
#include "wizard/xMessages.h"
#include "wizard/xRegistry.h"

namespace {

const String kTrustedLogin = u"Integrated Security=SSPI;User ID=\"\";";
const String kMySqlDriver = u"MySQL ODBC 3.51 Driver";
constexpr int kMySqlOption = 3;
const String kConnectProblem = u"Problem beim Verbinden mit dem SQL-Server \"[S]\"![LF][LF]";
const String kAttributeCharacters = u";={}";

// A value of an OLE DB string: plain when nothing in it can end the value,
// else in double quotes with inner ones doubled.
String OleDbValue(const String& Value) {
  const bool plain = Value.find_first_of(u";=\"'{}") == String::npos &&
                     (Value.empty() || (Value.front() != u' ' && Value.back() != u' '));
  if (plain) return Value;
  String quoted = u"\"";
  for (Char c : Value) {
    quoted += c;
    if (c == u'"') quoted += c;
  }
  return quoted + u"\"";
}

// A value of an ODBC string: plain, or in braces with '}' doubled.
String OdbcValue(const String& Value) {
  const bool plain = Value.find_first_of(u";={}\"'") == String::npos &&
                     (Value.empty() || (Value.front() != u' ' && Value.back() != u' '));
  if (plain) return Value;
  String braced = u"{";
  for (Char c : Value) {
    braced += c;
    if (c == u'}') braced += c;
  }
  return braced + u"}";
}

// The cursor shows the hourglass while the object lives.
class THourGlass {
 public:
  THourGlass() {
    if (Screen) Screen->SetCursor(crHourGlass);
  }
  ~THourGlass() {
    if (Screen) Screen->SetCursor(crDefault);
  }
  THourGlass(const THourGlass&) = delete;
  THourGlass& operator=(const THourGlass&) = delete;
};

// A server that accepts and then says nothing keeps the open waiting up to
// the connection's time-out: the windows keep painting meanwhile. The program
// asked to end meanwhile raises EAbort, which every caller lets pass.
void OpenConnection(TADOConnection* Connection) {
  RunWhileWindowsPaint([Connection] { Connection->Open(); });
}

void OpenMssql(TADOConnection* Connection, bool UseSqlLogin, const String& User, const String& Password,
               const String& Database, const String& Server) {
  const String text = MssqlConnectionString(UseSqlLogin, User, Password, Database, Server);
  if (Database.empty())
    MessageDlg(u"Der Datenbank-Name fehlt! Er muss in der Datenbank-Konfiguration eingetragen werden!", mtWarning,
               TMsgDlgButtons{mbOK});
  if (Server.empty())
    MessageDlg(u"Der Server-Name fehlt! Er muss in der Datenbank-Konfiguration eingetragen werden!", mtWarning,
               TMsgDlgButtons{mbOK});
  try {
    Connection->Close();
    Connection->SetProvider(u"SQLOLEDB");
    Connection->SetConnectionString(text);
    OpenConnection(Connection);
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& e) {
    // The driver's own words say what went wrong, as for the other types.
    ShowMeldung(kConnectProblem + u"\r\n\r\n" + e.Message(), {Server}, mtWarning, TMsgDlgButtons{mbOK});
  } catch (...) {
    ShowMeldung(kConnectProblem, {Server}, mtWarning, TMsgDlgButtons{mbOK});
  }
}

// Why the MySQL driver cannot be used, or empty. Without it the driver
// manager would answer in its own words; the user is told which driver is
// missing.
String MySqlDriverProblem() {
  const String driver = u"Der ODBC-Treiber \"" + kMySqlDriver + u"\"";
  if (!OdbcDriverRegistered(kMySqlDriver)) return driver + u" ist auf diesem Rechner nicht eingerichtet.";
  const String library = OdbcDriverLibrary(kMySqlDriver);
  // A bare library name is left to the loader's search path.
  if (!library.empty() && library[0] == PathDelim && !FileExists(library))
    return driver + u" ist eingerichtet, aber seine Bibliothek \"" + library + u"\" fehlt.";
  return String();
}

void OpenMysql(TADOConnection* Connection, const String& IniPath, bool UseSqlLogin, const String& User,
               const String& Password, const String& Database, const String& Server, int Variant) {
  // A connection left open by an earlier test of another type would
  // otherwise answer for this one.
  Connection->Close();
  bool variant0Failed = false;
  if (Variant == 0) {
    try {
      Connection->SetProvider(u"MSDASQL");
      Connection->SetConnectionString(MysqlConnectionString(0, UseSqlLogin, User, Password, Database, Server));
      OpenConnection(Connection);
    } catch (const EAbort&) {
      throw;
    } catch (const Exception&) {
      variant0Failed = true;
      Variant = 1;
    }
  }
  if (Variant != 1) return;
  String failure = MySqlDriverProblem();
  bool failed = !failure.empty();
  if (!failed) {
    try {
      Connection->SetConnectionString(MysqlConnectionString(1, UseSqlLogin, User, Password, Database, Server));
      Connection->SetProvider(u"MSDASQL");
      OpenConnection(Connection);
    } catch (const EAbort&) {
      throw;
    } catch (const Exception& e) {
      failed = true;
      failure = e.Message();
    }
  }
  if (failed) {
    MessageBeep(MB_ICONQUESTION);
    ShowMeldung(kConnectProblem + u"\r\n\r\n" + failure, {Server}, mtWarning, TMsgDlgButtons{mbOK});
    return;
  }
  if (!variant0Failed) return;
  try {
    WriteMySqlConnectionVariant(IniPath, 1);
  } catch (const Exception& e) {
    // The connection itself stands; only the note in the settings file is
    // missing, and that is what the user is told.
    ShowMeldung(S("Die Verbindungsart konnte nicht in der INI-Datei vermerkt werden:[LF][LF]") + e.Message(), {},
                mtWarning, TMsgDlgButtons{mbOK});
  }
}

void OpenOracle(TADOConnection* Connection, bool UseSqlLogin, const String& User, const String& Password,
                const String& Server) {
  try {
    Connection->Close();
    Connection->SetProvider(u"MSDAORA.1");
    Connection->SetConnectionString(OracleConnectionString(UseSqlLogin, User, Password, Server));
    OpenConnection(Connection);
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& e) {
    ShowMeldung(kConnectProblem + u"\r\n\r\n" + e.Message(), {Server}, mtWarning, TMsgDlgButtons{mbOK});
  }
}

}  // namespace

String MssqlConnectionString(bool UseSqlLogin, const String& User, const String& Password, const String& Database,
                             const String& Server) {
  String s = u"Provider=SQLOLEDB.1;Persist Security Info=True;Current Language=German;";
  if (!UseSqlLogin)
    s += kTrustedLogin;
  else if (!User.empty())
    s += u"User ID=" + OleDbValue(User) + u";Password=" + OleDbValue(Password) + u";";
  if (!Database.empty()) s += u"database=" + OleDbValue(Database) + u";";
  if (!Server.empty()) {
    // SQL Server names its port after a comma; "host:port" would be taken
    // as a host name.
    String host, port;
    SplitServerPort(Server, host, port);
    s += u"Server=" + OleDbValue(port.empty() ? Server : host + u"," + port) + u";";
  }
  return s;
}

String MysqlConnectionString(int Variant, bool UseSqlLogin, const String& User, const String& Password,
                             const String& Database, const String& Server) {
  if (Variant == 0) {
    String s = u"Provider=MSDASQL;";
    if (UseSqlLogin && !User.empty())
      s += u"User=" + OleDbValue(User) + u";Password=" + OleDbValue(Password) + u";";
    return s;
  }
  String s = u"DRIVER={" + kMySqlDriver + u"};";
  String host, port;
  SplitServerPort(Server, host, port);
  if (!host.empty()) s += u"SERVER=" + OdbcValue(host) + u";";
  if (!port.empty()) s += u"PORT=" + port + u";";
  if (!Database.empty()) s += u"DATABASE=" + OdbcValue(Database) + u";";
  if (!User.empty()) s += u"USER=" + OdbcValue(User) + u";PASSWORD=" + OdbcValue(Password) + u";";
  return s + u"OPTION=" + String(1, static_cast<Char>(u'0' + kMySqlOption)) + u";";
}

void SplitServerPort(const String& Server, String& Host, String& Port) {
  Host = Server;
  Port.clear();
  const std::size_t at = Server.find_last_of(u":,");
  if (at == String::npos || at == 0) return;
  const String digits = Server.substr(at + 1);
  if (digits.empty() || digits.size() > 5) return;
  long value = 0;
  for (Char c : digits) {
    if (c < u'0' || c > u'9') return;
    value = value * 10 + (c - u'0');
  }
  if (value < 1 || value > 65535) return;
  String host = Server.substr(0, at);
  if (host.size() > 2 && host.front() == u'[' && host.back() == u']') {
    host = host.substr(1, host.size() - 2);
  } else if (Server[at] == u':' && host.find(u':') != String::npos) {
    // A bare IPv6 address: its last group is no port.
    return;
  }
  Host = host;
  Port = digits;
}

String OracleConnectionString(bool UseSqlLogin, const String& User, const String& Password, const String& Server) {
  // Oracle's easy-connect form names the port after a colon.
  String host, port;
  SplitServerPort(Server, host, port);
  const String source = port.empty() ? Server : host + u":" + port;
  String s = u"Provider=MSDAORA.1; Data Source=" + OleDbValue(source) + u";";
  if (!UseSqlLogin)
    s += kTrustedLogin;
  else if (!User.empty())
    s += u"User ID=" + OleDbValue(User) + u";Password=" + OleDbValue(Password) + u";";
  return s;
}

void AdoConnect(TADOConnection* Connection, const String& IniPath, const String& DbType, bool UseSqlLogin,
                const String& User, const String& Password, const String& Database, const String& Server,
                int Variant) {
  THourGlass hourGlass;
  // No host name holds these; some drivers split their server attribute at
  // ';' even inside quotes, so such a name could reach another server.
  if (Server.find_first_of(kAttributeCharacters) != String::npos) {
    Connection->Close();
    MessageBeep(MB_ICONQUESTION);
    ShowMeldung(kConnectProblem + S("Der Server-Name darf die Zeichen ; = { } nicht enthalten."), {Server}, mtWarning,
                TMsgDlgButtons{mbOK});
    return;
  }
  if (DbType == u"MSSQL")
    OpenMssql(Connection, UseSqlLogin, User, Password, Database, Server);
  else if (DbType == u"MYSQL")
    OpenMysql(Connection, IniPath, UseSqlLogin, User, Password, Database, Server, Variant);
  else if (DbType == u"ORACLE")
    OpenOracle(Connection, UseSqlLogin, User, Password, Server);
  else
    // No type, nothing tested: a connection of an earlier test must not
    // count as this one's success.
    Connection->Close();
}
