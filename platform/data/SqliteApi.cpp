// Loads SQLite with dlopen on first use and binds the functions SqliteApi.h
// names.
#define ORV_SQLITE_NO_MACROS
#include "platform/data/SqliteApi.h"

#include <string>

#include "platform/data/DBFields.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/SharedLibrary.h"

namespace orv::sqlite {
namespace {

constexpr const char* kLibrary = "libsqlite3.so.0";

const TBoundLibrary<TApi>& Loaded() {
  static const TBoundLibrary<TApi> loaded = OpenBoundLibrary<TApi>(kLibrary, [](TApi& api, auto bind) {
#define ORV_SQLITE_BIND(name) bind(api.name, #name);
    ORV_SQLITE_FUNCTIONS(ORV_SQLITE_BIND)
#undef ORV_SQLITE_BIND
  });
  return loaded;
}

}  // namespace

namespace detail {

std::atomic<const TApi*> gLoadedApi{nullptr};

const TApi& LoadApi() {
  const TBoundLibrary<TApi>& loaded = Loaded();
  if (!loaded.ok) throw EDatabaseError(u"SQLite: " + Utf8ToString(loaded.error));
  // SQLite counts the memory it takes, under a lock of the whole process, at
  // each of the dozens of allocations a statement makes; nothing here reads
  // those counts. (Once SQLite has started, as another library of the
  // process may have started it, the setting is refused and the counts stay.)
  static const bool uncounted = loaded.api.sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)uncounted;
  gLoadedApi.store(&loaded.api, std::memory_order_release);
  return loaded.api;
}

}  // namespace detail

}  // namespace orv::sqlite
