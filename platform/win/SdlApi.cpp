// Loads SDL with dlopen on first use and binds the functions SdlApi.h names.
// The table itself is filled here, under the functions' own names.
#define ORV_SDL_NO_MACROS
#include "platform/win/SdlApi.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace orv::sdl {
namespace {

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

struct TLoaded {
  TApi api;
  bool ok = false;
  std::string error;
};

TLoaded& Loaded() {
  static TLoaded loaded;
  static std::once_flag once;
  std::call_once(once, [] {
    // Kept loaded for the rest of the program: SDL's threads and handlers
    // outlive any one window.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      loaded.error = why ? why : kLibrary;
      return;
    }
    bool all = true;
#define ORV_SDL_BIND(name)                                                               \
  loaded.api.name = reinterpret_cast<decltype(loaded.api.name)>(dlsym(library, #name));  \
  if (!loaded.api.name) {                                                                \
    all = false;                                                                         \
    loaded.error = std::string(kLibrary) + " lacks " #name;                              \
  }
    ORV_SDL_FUNCTIONS(ORV_SDL_BIND)
    ORV_SDL_BIND(SDL_GetWindowWMInfo)
#undef ORV_SDL_BIND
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
    std::fprintf(stderr, "SDL used without being loaded: %s\n", loaded.error.c_str());
    std::abort();
  }
  return loaded.api;
}

}  // namespace orv::sdl
