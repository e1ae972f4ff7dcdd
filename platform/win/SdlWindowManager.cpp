// The X11 side of SdlWindowManager.h. Kept apart from the back end itself:
// the X headers define names (None, Status, Window ...) that clash with ours.
#include "platform/win/SdlWindowManager.h"

#include <X11/Xatom.h>

#include "platform/win/SdlX11Api.h"

#include <cstdio>
#include <cstring>

namespace {

using orv::detail::XApi;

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
  Display* x = nullptr;
  Window window = 0;
  if (!X11WindowOf(AWindow, x, window)) return false;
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

bool RaiseUnmanagedWindow(SDL_Window* AWindow) {
  Display* x = nullptr;
  Window window = 0;
  if (!X11WindowOf(AWindow, x, window)) return false;
  XApi()->RaiseWindow(x, window);
  XApi()->Flush(x);
  return true;
}

}  // namespace orv::detail
