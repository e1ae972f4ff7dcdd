// Loads libcurl with dlopen on first use and binds the functions CurlApi.h
// names. The table itself is filled here, under the functions' own names.
#define ORV_CURL_NO_MACROS
#include "platform/os/CurlApi.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <type_traits>

namespace orv::curl {
namespace {

constexpr const char* kLibrary = "libcurl.so.4";

struct TLoaded {
  TApi api;
  void (*cleanup)() = nullptr;
  bool ok = false;
  std::string error;
};

std::once_flag gOnce;
bool gStarted = false;

TLoaded& Loaded() {
  static TLoaded loaded;
  std::call_once(gOnce, [] {
    gStarted = true;
    // Kept loaded for the rest of the program: the TLS libraries it brings
    // register handlers of their own that must not outlive their code.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      loaded.error = why ? why : kLibrary;
      return;
    }
    bool all = true;
    auto bind = [&](auto& entry, const char* name) {
      entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(library, name));
      if (!entry) {
        all = false;
        loaded.error = std::string(kLibrary) + " lacks " + name;
      }
    };
#define ORV_CURL_BIND(name) bind(loaded.api.name, #name);
    ORV_CURL_FUNCTIONS(ORV_CURL_BIND)
#undef ORV_CURL_BIND
    decltype(&::curl_global_init) init = nullptr;
    bind(init, "curl_global_init");
    bind(loaded.cleanup, "curl_global_cleanup");
    if (all && init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      all = false;
      loaded.error = std::string(kLibrary) + ": its start failed";
    }
    loaded.ok = all;
  });
  return loaded;
}

}  // namespace

bool Load() { return Loaded().ok; }

const char* Error() { return Loaded().error.c_str(); }

const TApi& Api() {
  TLoaded& loaded = Loaded();
  if (!loaded.ok) {
    std::fprintf(stderr, "libcurl used without being loaded: %s\n", loaded.error.c_str());
    std::abort();
  }
  return loaded.api;
}

void Unload() {
  if (!gStarted) return;
  TLoaded& loaded = Loaded();
  if (loaded.ok && loaded.cleanup) loaded.cleanup();
  loaded.cleanup = nullptr;
}

}  // namespace orv::curl
