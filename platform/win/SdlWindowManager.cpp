// The X11 side of SdlWindowManager.h. Kept apart from the back end itself:
// the X headers define names (None, Status, Window ...) that clash with ours.
#include "platform/win/SdlWindowManager.h"

// Before SdlApi.h, whose macros rename the SDL functions it declares.
#include <SDL_syswm.h>
#include "platform/win/SdlApi.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

// The few X calls made here, bound from the X library SDL has loaded for its
// own window (the platform links no X library of its own).
struct TXApi {
  decltype(&::XFree) Free = nullptr;
  decltype(&::XGetWindowProperty) GetWindowProperty = nullptr;
  decltype(&::XInternAtom) InternAtom = nullptr;
  decltype(&::XSetErrorHandler) SetErrorHandler = nullptr;
  decltype(&::XSync) Sync = nullptr;
};

template <typename F>
bool Bind(void* library, const char* name, F& entry) {
  entry = reinterpret_cast<F>(dlsym(library, name));
  return entry != nullptr;
}

const TXApi* XApi() {
  static const TXApi* api = [] () -> const TXApi* {
    static TXApi a;
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    const bool ok = Bind(library, "XFree", a.Free) && Bind(library, "XGetWindowProperty", a.GetWindowProperty) &&
                    Bind(library, "XInternAtom", a.InternAtom) &&
                    Bind(library, "XSetErrorHandler", a.SetErrorHandler) && Bind(library, "XSync", a.Sync);
    return ok ? &a : nullptr;
  }();
  return api;
}

// Properties are read from windows that may be gone; their errors are expected.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The handler the back end keeps for the whole program: it says once which
// request failed and goes on.
int ReportXError(Display*, XErrorEvent* e) {
  static bool told = false;
  if (!told) {
    told = true;
    std::fprintf(stderr, "X error %d on request %d (resource 0x%lx) ignored\n", static_cast<int>(e->error_code),
                 static_cast<int>(e->request_code), static_cast<unsigned long>(e->resourceid));
  }
  return 0;
}

#define XFree XApi()->Free
#define XGetWindowProperty XApi()->GetWindowProperty
#define XInternAtom XApi()->InternAtom
#define XSetErrorHandler XApi()->SetErrorHandler
#define XSync XApi()->Sync

// The first Window value of a window property, or None.
Window WindowProperty(Display* x, Window w, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window result = None;
  if (XGetWindowProperty(x, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data)
    result = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return result;
}

bool SupportsAtom(Display* x, Window root, Atom supported, Atom wanted) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  // At most 4,096 entries: managers announce a few hundred.
  if (XGetWindowProperty(x, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_ATOM && format == 32 && data) {
    const auto* atoms = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
  }
  if (data) XFree(data);
  return found;
}

}  // namespace

namespace orv::detail {

bool DesktopMovesAndSizesWindows(SDL_Window* AWindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!AWindow || !SDL_GetWindowWMInfo(AWindow, &info) || info.subsystem != SDL_SYSWM_X11 || !XApi()) return false;
  Display* x = info.info.x11.display;
  const Window root = DefaultRootWindow(x);
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
  const Atom supported = XInternAtom(x, "_NET_SUPPORTED", True);
  const Atom moveResize = XInternAtom(x, "_NET_WM_MOVERESIZE", True);
  if (check == None || supported == None || moveResize == None) return false;
  XSync(x, False);
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  // The manager's own window names itself: a stale announcement names a
  // window that is gone or says nothing.
  const Window manager = WindowProperty(x, root, check);
  const bool alive = manager != None && WindowProperty(x, manager, check) == manager;
  XSync(x, False);
  XSetErrorHandler(previous);
  return alive && SupportsAtom(x, root, supported, moveResize);
}

void KeepRunningOnXErrors() {
  if (XApi()) XSetErrorHandler(ReportXError);
}

}  // namespace orv::detail
