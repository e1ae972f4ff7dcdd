// Loads libtiff with dlopen on first use and binds the functions TiffApi.h
// names.
#define ORV_TIFF_NO_MACROS
#include "platform/gdiplus/TiffApi.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtlString.h"

namespace orv::tiff {
namespace {

constexpr const char* kLibrary = "libtiff.so.6";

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
#define ORV_TIFF_BIND(name)                                                              \
  loaded.api.name = reinterpret_cast<decltype(loaded.api.name)>(dlsym(library, #name)); \
  if (!loaded.api.name && all) {                                                         \
    all = false;                                                                         \
    loaded.error = std::string(kLibrary) + " lacks " #name;                              \
  }
    ORV_TIFF_FUNCTIONS(ORV_TIFF_BIND)
#undef ORV_TIFF_BIND
    loaded.ok = all;
  });
  return loaded;
}

}  // namespace

const TApi& Api() {
  const TLoaded& loaded = Loaded();
  if (!loaded.ok) throw EInvalidGraphic(u"TIFF: " + Utf8ToString(loaded.error));
  return loaded.api;
}

}  // namespace orv::tiff
