// The exception and the row set of the ADO connection, apart from the
// component so that the ODBC side can use them without the platform's
// window types (the driver manager's headers declare their own).
#pragma once
#include <vector>

#include "platform/rtl/Exceptions.h"

// A failure of the connection or of a command: the message joins the
// driver's diagnostic records; Source names the provider, SQLState is the
// five-character state of the first record (empty when the failure did not
// come from a driver).
class EOleException : public Exception {
 public:
  EOleException(String message, String source, String sqlState = String())
      : Exception(std::move(message)), FSource(std::move(source)), FSQLState(std::move(sqlState)) {}
  const char* ClassName() const noexcept override { return "EOleException"; }
  const String& Source() const noexcept { return FSource; }
  const String& SQLState() const noexcept { return FSQLState; }

 private:
  String FSource;
  String FSQLState;
};

// The rows of a query as text; NULL reads as an empty string.
struct TADORowSet {
  std::vector<String> Fields;
  std::vector<std::vector<String>> Rows;
};
