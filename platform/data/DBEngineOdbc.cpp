// The server back end: a data source of the unixODBC driver manager.
#include "platform/data/DBEngine.h"

std::unique_ptr<TEngineConnection> OpenOdbcConnection(const String& target, const String&, const String&) {
  RaiseEngineError(EngineErrorNotSupported, target);
}

std::vector<String> OdbcDataSourceNames() { return {}; }
