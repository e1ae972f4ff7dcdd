// TADOConnection: its properties, the open and close sequence with its
// events, and the choice of the ODBC string by provider.
#include "platform/data/ADODB.h"

#include "platform/classes/TypInfo.h"
#include "platform/data/ADODBConnectionString.h"
#include "platform/data/ADODBOdbc.h"
#include "platform/rtl/SysUtilsStrings.h"

// Opens and closes a database connection whose live state is one owning pointer: FConnection is
// null while closed and set while open. The connection string is split into attributes, a provider
// is picked from them or from the property, and the matching ODBC string goes to
// TOdbcConnection::Connect. Events surround the switch in both directions, and commands go through
// a check that raises while closed. While form data is loading, a wish to connect is only
// remembered and carried out in Loaded.
ORV_ENUM_TYPEINFO(TConnectMode, u"cmUnknown", u"cmRead", u"cmWrite", u"cmReadWrite", u"cmShareDenyRead",
                  u"cmShareDenyWrite", u"cmShareExclusive", u"cmShareDenyNone")

namespace {

constexpr char16_t kDefaultProvider[] = u"MSDASQL";

// The type info is a function-local static, so it is built on first use and the returned pointer
// stays valid afterwards.
PTypeInfo ConnectErrorEventType() {
  static const TTypeInfo info = MakeMethodType("TConnectErrorEvent");
  return &info;
}

}  // namespace

ORV_COMPONENT_IMPL_PUBLISHED(TADOConnection, TComponent) {
  p.Str("ConnectionString", &TADOConnection::GetConnectionString, &TADOConnection::SetConnectionString)
      .Int("CommandTimeout", &TADOConnection::GetCommandTimeout, &TADOConnection::SetCommandTimeout,
           TADOConnection::DefaultCommandTimeout)
      .Bool("Connected", &TADOConnection::GetConnected, &TADOConnection::SetConnected, false)
      .Int("ConnectionTimeout", &TADOConnection::GetConnectionTimeout, &TADOConnection::SetConnectionTimeout,
           TADOConnection::DefaultConnectionTimeout)
      .Bool("LoginPrompt", &TADOConnection::GetLoginPrompt, &TADOConnection::SetLoginPrompt, true)
      .Enum("Mode", &TADOConnection::GetMode, &TADOConnection::SetMode, cmUnknown)
      .Str("Provider", &TADOConnection::GetProvider, &TADOConnection::SetProvider)
      .Event("AfterConnect", &TADOConnection::AfterConnect)
      .Event("AfterDisconnect", &TADOConnection::AfterDisconnect)
      .Event("BeforeConnect", &TADOConnection::BeforeConnect)
      .Event("BeforeDisconnect", &TADOConnection::BeforeDisconnect)
      .Event("OnConnectComplete", &TADOConnection::OnConnectComplete, ConnectErrorEventType());
}

TADOConnection::TADOConnection(TComponent* AOwner) : TComponent(AOwner) {}

// Defined here because the header only forward-declares TOdbcConnection, and unique_ptr needs the
// complete type to delete it.
TADOConnection::~TADOConnection() { FConnection.reset(); }

void TADOConnection::CheckInactive() const {
  if (FConnection)
    throw EOleException(S("Der Vorgang ist bei einer geöffneten Verbindung nicht zulässig."), u"ADODB");
}

orv::detail::TOdbcConnection& TADOConnection::CheckActive() const {
  if (!FConnection)
    throw EOleException(S("Der Vorgang ist bei einer geschlossenen Verbindung nicht zulässig."), u"ADODB");
  return *FConnection;
}

void TADOConnection::SetProvider(const String& value) {
  // The comparison comes before the check, so assigning the same provider again is accepted even
  // while the connection is open.
  if (value == FProvider) return;
  CheckInactive();
  FProvider = value;
}

void TADOConnection::SetConnectionString(const String& value) {
  if (value == FConnectionString) return;
  CheckInactive();
  FConnectionString = value;
}

bool TADOConnection::GetConnected() const { return FConnection != nullptr; }

void TADOConnection::SetConnected(bool value) {
  // Form data sets Connected before the other properties may be read; the
  // connection opens once loading is done.
  if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading)) {
    FStreamedConnected = value;
    return;
  }
  if (value == GetConnected()) return;
  if (value)
    DoConnect();
  else
    DoDisconnect();
}

void TADOConnection::Loaded() {
  inherited::Loaded();
  // SetConnected only stores the flag while the component is reading or loading, so the inherited
  // call has to come first. The flag is cleared before opening, so an open that raises is not
  // tried again by a later Loaded.
  if (FStreamedConnected) {
    FStreamedConnected = false;
    SetConnected(true);
  }
}

void TADOConnection::DoConnect() {
  if (BeforeConnect) BeforeConnect(this);
  // The new connection stays local until Connect has succeeded. If a step raises, FConnection is
  // still null and GetConnected gives false, also inside the OnConnectComplete handler.
  std::unique_ptr<orv::detail::TOdbcConnection> connection;
  try {
    using namespace orv::detail;
    const TConnectionAttributes attributes = ParseConnectionString(FConnectionString);
    const String* inString = FindAttribute(attributes, u"Provider");
    // A blank "Provider=" counts as not given and falls back to the property. With the property at
    // MSDASQL, "Provider=SQLOLEDB.1;Server=db" still takes the SQL Server branch.
    String provider = inString && !Trim(*inString).empty() ? Trim(*inString) : Trim(FProvider);
    if (provider.empty()) provider = kDefaultProvider;
    String odbcString;
    switch (ProviderKindOf(provider)) {
      case TProviderKind::Odbc:
        odbcString = OdbcStringForOdbcProvider(attributes);
        break;
      case TProviderKind::SqlServer:
        odbcString = OdbcStringForSqlServer(attributes, SqlServerDriver);
        break;
      case TProviderKind::Oracle:
        throw EOleException(S("Für Oracle-Datenbanken ist auf diesem System kein Provider installiert (\"") +
                                provider + u"\").",
                            provider);
      case TProviderKind::Unknown:
        throw EOleException(S("Provider nicht gefunden: \"") + provider +
                                S("\". Er ist möglicherweise nicht ordnungsgemäß installiert."),
                            provider);
    }
    connection = TOdbcConnection::Connect(odbcString, FConnectionTimeout, provider);
  } catch (const EOleException& e) {
    TEventStatus status = esErrorsOccured;
    // The handler gets the address of the caught exception, which is valid only during this block;
    // the same exception is then rethrown to the caller of Open.
    if (OnConnectComplete) OnConnectComplete(this, &e, status);
    throw;
  }
  // Stored before the events, so handlers of OnConnectComplete and AfterConnect can already run
  // commands.
  FConnection = std::move(connection);
  TEventStatus status = esOK;
  if (OnConnectComplete) OnConnectComplete(this, nullptr, status);
  if (AfterConnect) AfterConnect(this);
}

void TADOConnection::DoDisconnect() {
  // The connection is still open here, so a handler can run last commands; if it raises, the reset
  // is skipped and the connection stays open.
  if (BeforeDisconnect) BeforeDisconnect(this);
  FConnection.reset();
  if (AfterDisconnect) AfterDisconnect(this);
}

int TADOConnection::Execute(const String& CommandText) {
  // The timeout is read at each call, so a changed CommandTimeout applies from the next command
  // on.
  return static_cast<int>(CheckActive().Execute(CommandText, FCommandTimeout));
}

TADORowSet TADOConnection::Query(const String& CommandText) {
  return CheckActive().Query(CommandText, FCommandTimeout);
}
