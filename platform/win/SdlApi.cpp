// Loads SDL with dlopen on first use and binds the functions SdlApi.h names.
// The table itself is filled here, under the functions' own names.
#define ORV_SDL_NO_MACROS
#include "platform/win/SdlApi.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/rtl/SharedLibrary.h"

namespace orv::sdl {
namespace {

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

const TBoundLibrary<TApi>& Loaded() {
  static const TBoundLibrary<TApi> loaded = OpenBoundLibrary<TApi>(kLibrary, [](TApi& api, auto bind) {
#define ORV_SDL_BIND(name) bind(api.name, #name);
    ORV_SDL_FUNCTIONS(ORV_SDL_BIND)
    ORV_SDL_BIND(SDL_GetWindowWMInfo)
#undef ORV_SDL_BIND
  });
  return loaded;
}

}  // namespace

bool Load() { return Loaded().ok; }

const char* Error() { return Loaded().error.c_str(); }

const TApi& Api() {
  const TBoundLibrary<TApi>& loaded = Loaded();
  if (!loaded.ok) {
    std::fprintf(stderr, "SDL used without being loaded: %s\n", loaded.error.c_str());
    std::abort();
  }
  return loaded.api;
}

}  // namespace orv::sdl
