// A shared library opened with dlopen when first needed, its functions bound
// into a table of pointers. The library stays loaded for the rest of the
// program, as a linked one would: its code may run until the end.
#pragma once
#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace orv {

template <typename TApi>
struct TBoundLibrary {
  TApi api{};
  bool ok = false;
  std::string error;  // why not, when not ok
};

// Opens `library` and fills the table through `bindAll(api, bind)`, where
// `bind(entry, "name")` looks up one function. Not ok when the library does
// not open or lacks a function; the error names the first that failed.
template <typename TApi, typename TBindAll>
TBoundLibrary<TApi> OpenBoundLibrary(const char* library, TBindAll bindAll) {
  TBoundLibrary<TApi> bound;
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    bound.error = why ? why : library;
    return bound;
  }
  bound.ok = true;
  bindAll(bound.api, [&](auto& entry, const char* name) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(handle, name));
    if (!entry && bound.ok) {
      bound.ok = false;
      bound.error.assign(library).append(" lacks ").append(name);
    }
  });
  return bound;
}

}  // namespace orv
