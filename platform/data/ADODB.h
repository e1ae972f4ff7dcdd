// TADOConnection: a database connection opened from an OLE DB connection
// string. The provider decides how the string reaches a database:
//
//   MSDASQL       the attributes go to the ODBC driver manager with their
//                 keys as given (DSN=... or DRIVER={name};...), so drivers
//                 registered in odbcinst.ini answer;
//   SQLOLEDB      the SQL Server keys are translated for the FreeTDS driver;
//   MSDAORA       no Oracle provider exists on this system: Open fails;
//   anything else fails with "provider not found".
//
// No provider at all (neither the Provider property nor a "Provider=" in the
// string) means MSDASQL, the default OLE DB provider. A "Provider=" in the
// string wins over the property.
//
// Values are quoted for ODBC wherever they need it, so that a ';' inside a
// quoted user, password or server cannot add attributes. Every failure
// raises EOleException with the driver's own message text.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/data/ADODBTypes.h"

enum TConnectMode {
  cmUnknown,
  cmRead,
  cmWrite,
  cmReadWrite,
  cmShareDenyRead,
  cmShareDenyWrite,
  cmShareExclusive,
  cmShareDenyNone,
};

enum TEventStatus { esOK, esErrorsOccured, esCantDeny, esCancel, esUnwantedEvent };

class TADOConnection;
// After every connection attempt: Error is nullptr on success.
using TConnectErrorEvent =
    std::function<void(TADOConnection* Connection, const EOleException* Error, TEventStatus& EventStatus)>;

namespace orv::detail {
class TOdbcConnection;
}

class TADOConnection : public TComponent {
  ORV_CLASS(TADOConnection, TComponent)

 public:
  static constexpr int DefaultConnectionTimeout = 15;  // seconds
  static constexpr int DefaultCommandTimeout = 30;     // seconds

  explicit TADOConnection(TComponent* AOwner);
  // Closes an open connection without calling the disconnect events.
  ~TADOConnection() override;

  // Provider and ConnectionString cannot change while the connection is open.
  const String& GetProvider() const { return FProvider; }
  void SetProvider(const String& value);
  const String& GetConnectionString() const { return FConnectionString; }
  void SetConnectionString(const String& value);
  // Seconds an Open may take; 0 waits without limit.
  int GetConnectionTimeout() const { return FConnectionTimeout; }
  void SetConnectionTimeout(int value) { FConnectionTimeout = value; }
  // Seconds a command may take; 0 waits without limit.
  int GetCommandTimeout() const { return FCommandTimeout; }
  void SetCommandTimeout(int value) { FCommandTimeout = value; }
  // Kept as state: this system shows no login dialog, the string carries the login.
  bool GetLoginPrompt() const { return FLoginPrompt; }
  void SetLoginPrompt(bool value) { FLoginPrompt = value; }
  // Kept as state: the ODBC drivers here have no sharing modes.
  TConnectMode GetMode() const { return FMode; }
  void SetMode(TConnectMode value) { FMode = value; }

  bool GetConnected() const;
  // True opens, False closes; the events fire only when the state changes.
  // A failed open raises and leaves the connection closed.
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // Runs a statement and gives the number of rows it affected (-1 when the
  // driver cannot tell).
  int Execute(const String& CommandText);
  // Runs a query and reads all its rows as text.
  TADORowSet Query(const String& CommandText);

  TNotifyEvent BeforeConnect;
  TNotifyEvent AfterConnect;
  TNotifyEvent BeforeDisconnect;
  TNotifyEvent AfterDisconnect;
  TConnectErrorEvent OnConnectComplete;

  // Opens the connection when form data set Connected.
  void Loaded() override;

 private:
  void DoConnect();
  void DoDisconnect();
  void CheckInactive() const;
  orv::detail::TOdbcConnection& CheckActive() const;

  String FProvider;
  String FConnectionString;
  int FConnectionTimeout = DefaultConnectionTimeout;
  int FCommandTimeout = DefaultCommandTimeout;
  bool FLoginPrompt = true;
  TConnectMode FMode = cmUnknown;
  bool FStreamedConnected = false;
  std::unique_ptr<orv::detail::TOdbcConnection> FConnection;
};
