// The ODBC side of the ADO connection: one open connection of the unixODBC
// driver manager, opened within a time limit, and statements run on it.
// Kept apart so that the driver manager's headers stay out of the others.
#pragma once
#include <memory>

#include "platform/rtl/RtlString.h"

struct TADORowSet;

namespace orv::detail {

class TOdbcConnection {
 public:
  // Connects with `odbcString` (SQLDriverConnect, no prompt). Raises
  // EOleException with the driver's messages, or a timeout error when the
  // driver has not answered after `timeoutSeconds` (0: no limit). `source`
  // names the provider in the exception.
  static std::unique_ptr<TOdbcConnection> Connect(const String& odbcString, int timeoutSeconds, const String& source);
  ~TOdbcConnection();
  TOdbcConnection(const TOdbcConnection&) = delete;
  TOdbcConnection& operator=(const TOdbcConnection&) = delete;

  // Rows affected by the statement, -1 when the driver cannot tell.
  long long Execute(const String& sql, int timeoutSeconds);
  TADORowSet Query(const String& sql, int timeoutSeconds);

 private:
  struct THandles;
  explicit TOdbcConnection(std::unique_ptr<THandles> handles, String source);
  std::unique_ptr<THandles> FHandles;
  String FSource;
};

// The ODBC driver for SQL Server: the FreeTDS entry of odbcinst.ini, else the
// path of its library when installed but not registered; empty when absent.
String SqlServerDriver();

}  // namespace orv::detail
