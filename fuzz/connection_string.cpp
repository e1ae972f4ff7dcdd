// Connection strings as the ADO connection reads them: attributes, quotes and
// braces, the provider's kind, and the ODBC strings made for the driver
// manager. A value put into an ODBC string must come back as itself and
// start no other attribute.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/data/ADODBConnectionString.h"
#include "platform/rtl/Exceptions.h"

using namespace orv::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const String text = orv::fuzz::InputText(data, size);
  TConnectionAttributes attributes;
  try {
    attributes = ParseConnectionString(text);
  } catch (const Exception&) {
    return 0;
  }
  for (const auto& a : attributes) {
    FindAttribute(attributes, a.Key);
    // A value quoted for ODBC reads back unchanged behind a key of its own.
    const TConnectionAttributes again = ParseConnectionString(u"K=" + OdbcValue(a.Value) + u";X=1");
    if (again.size() != 2 || again[0].Value != a.Value) std::abort();
  }
  if (const String* provider = FindAttribute(attributes, u"Provider")) ProviderKindOf(*provider);
  try {
    OdbcStringForOdbcProvider(attributes);
    OdbcStringForSqlServer(attributes, [] { return String(u"FreeTDS"); });
  } catch (const Exception&) {
  }
  return 0;
}
