// Loads pixman and cairo with dlopen on first use and binds the functions
// GraphicsApi.h names. The tables themselves are filled here, under the
// functions' own names.
#define ORV_GRAPHICS_NO_MACROS
#include "platform/gdi/GraphicsApi.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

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

cairo_font_face_t* CairoFaceFor(const std::string& family, bool bold, bool italic) {
  static std::mutex lock;
  static auto* faces = new std::map<std::string, cairo_font_face_t*>;
  const std::string key = family + (bold ? "|b" : "|") + (italic ? "i" : "");
  std::lock_guard<std::mutex> guard(lock);
  if (auto it = faces->find(key); it != faces->end()) return it->second;
  FcPattern* pattern = FcPatternCreate();
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  cairo_font_face_t* face = Cairo().cairo_ft_font_face_create_for_pattern(match ? match : pattern);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  (*faces)[key] = face;
  return face;
}

}  // namespace orv::graphics
