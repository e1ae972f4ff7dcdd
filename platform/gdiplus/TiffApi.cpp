// Loads libtiff with dlopen on first use and binds the functions TiffApi.h
// names.
#define ORV_TIFF_NO_MACROS
#include "platform/gdiplus/TiffApi.h"

#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/SharedLibrary.h"

namespace orv::tiff {
namespace {

constexpr const char* kLibrary = "libtiff.so.6";

const TBoundLibrary<TApi>& Loaded() {
  static const TBoundLibrary<TApi> loaded = OpenBoundLibrary<TApi>(kLibrary, [](TApi& api, auto bind) {
#define ORV_TIFF_BIND(name) bind(api.name, #name);
    ORV_TIFF_FUNCTIONS(ORV_TIFF_BIND)
#undef ORV_TIFF_BIND
  });
  return loaded;
}

}  // namespace

const TApi& Api() {
  const TBoundLibrary<TApi>& loaded = Loaded();
  if (!loaded.ok) throw EInvalidGraphic(u"TIFF: " + Utf8ToString(loaded.error));
  return loaded.api;
}

}  // namespace orv::tiff
