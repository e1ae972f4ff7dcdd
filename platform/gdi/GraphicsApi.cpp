// Loads pixman and cairo with dlopen on first use and binds the functions
// GraphicsApi.h names. The tables themselves are filled here, under the
// functions' own names.
#define ORV_GRAPHICS_NO_MACROS
#include "platform/gdi/GraphicsApi.h"

#include <cstdio>
#include <cstdlib>

#include "platform/rtl/SharedLibrary.h"

namespace orv::graphics {
namespace {

// Opens `library` and binds every entry of `table` through `bindAll`; ends
// the program when either fails (nothing is drawn without them).
template <typename TTable, typename TBindAll>
TTable Load(const char* library, TBindAll bindAll) {
  const TBoundLibrary<TTable> bound = OpenBoundLibrary<TTable>(library, bindAll);
  if (!bound.ok) {
    std::fprintf(stderr, "%s could not be loaded: %s\n", library, bound.error.c_str());
    std::abort();
  }
  return bound.api;
}

}  // namespace

std::atomic<const TPixmanApi*> gPixmanLoaded{nullptr};

const TPixmanApi& LoadPixman() {
  // Made once, by the first caller of any thread.
  static const TPixmanApi api = Load<TPixmanApi>("libpixman-1.so.0", [](TPixmanApi& t, auto bind) {
#define ORV_GRAPHICS_BIND(name) bind(t.name, #name);
    ORV_PIXMAN_FUNCTIONS(ORV_GRAPHICS_BIND)
  });
  gPixmanLoaded.store(&api, std::memory_order_release);
  return api;
}

const TCairoApi& Cairo() {
  static const TCairoApi api = Load<TCairoApi>("libcairo.so.2", [](TCairoApi& t, auto bind) {
    ORV_CAIRO_FUNCTIONS(ORV_GRAPHICS_BIND)
#undef ORV_GRAPHICS_BIND
  });
  return api;
}

}  // namespace orv::graphics
