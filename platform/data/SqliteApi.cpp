// Loads SQLite with dlopen on first use and binds the functions SqliteApi.h
// names.
#define ORV_SQLITE_NO_MACROS
#include "platform/data/SqliteApi.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/data/DBFields.h"
#include "platform/rtl/RtlString.h"

namespace orv::sqlite {
namespace {

constexpr const char* kLibrary = "libsqlite3.so.0";

struct TLoaded {
  TApi api;
  bool ok = false;
  std::string error;
};

const TLoaded& Loaded() {
  static TLoaded loaded;
  static std::once_flag once;
  std::call_once(once, [] {
    // Kept loaded for the rest of the program, as a linked library would be.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      loaded.error = why ? why : kLibrary;
      return;
    }
    bool all = true;
#define ORV_SQLITE_BIND(name)                                                            \
  loaded.api.name = reinterpret_cast<decltype(loaded.api.name)>(dlsym(library, #name)); \
  if (!loaded.api.name && all) {                                                         \
    all = false;                                                                         \
    loaded.error = std::string(kLibrary) + " lacks " #name;                              \
  }
    ORV_SQLITE_FUNCTIONS(ORV_SQLITE_BIND)
#undef ORV_SQLITE_BIND
    loaded.ok = all;
  });
  return loaded;
}

}  // namespace

const TApi& Api() {
  const TLoaded& loaded = Loaded();
  if (!loaded.ok) throw EDatabaseError(u"SQLite: " + Utf8ToString(loaded.error));
  return loaded.api;
}

}  // namespace orv::sqlite
