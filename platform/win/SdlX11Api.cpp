#include "platform/win/SdlX11Api.h"

// Before SdlApi.h, whose macros rename the SDL functions it declares.
#include <SDL_syswm.h>
#include "platform/win/SdlApi.h"

#include <dlfcn.h>

#include "platform/os/XcbApi.h"
#include "platform/win/SdlWindowManager.h"

namespace orv::detail {

namespace {

template <typename F>
bool Bind(void* library, const char* name, F& entry) {
  entry = reinterpret_cast<F>(dlsym(library, name));
  return entry != nullptr;
}

}  // namespace

const TXApi* XApi() {
  static const TXApi* api = []() -> const TXApi* {
    static TXApi a;
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    const bool ok = Bind(library, "XCreateGC", a.CreateGC) && Bind(library, "XFlush", a.Flush) &&
                    Bind(library, "XFree", a.Free) && Bind(library, "XFreeGC", a.FreeGC) &&
                    Bind(library, "XGetWindowAttributes", a.GetWindowAttributes) &&
                    Bind(library, "XGetWindowProperty", a.GetWindowProperty) &&
                    Bind(library, "XInitImage", a.InitImage) && Bind(library, "XInternAtom", a.InternAtom) &&
                    Bind(library, "XPutImage", a.PutImage) && Bind(library, "XRaiseWindow", a.RaiseWindow) &&
                    Bind(library, "XSetErrorHandler", a.SetErrorHandler) && Bind(library, "XSync", a.Sync);
    return ok ? &a : nullptr;
  }();
  return api;
}

// Asked through the X protocol library beneath Xlib: the screens' sizes come
// with the connection's set-up reply, so one round trip and a small library
// answer where Xlib's own opening asks the server for its extensions too.
bool X11ScreenSize(int& AWidth, int& AHeight) {
  const TXcbApi* api = XcbApi();
  if (!api) return false;
  int number = 0;
  xcb_connection_t* x = api->connect(nullptr, &number);
  bool ok = !api->hasError(x);
  if (ok) {
    xcb_screen_iterator_t screen = api->roots(api->setup(x));
    for (int i = 0; i < number && screen.rem > 0; ++i) api->nextScreen(&screen);
    ok = screen.rem > 0;
    if (ok) {
      AWidth = screen.data->width_in_pixels;
      AHeight = screen.data->height_in_pixels;
      ok = AWidth > 0 && AHeight > 0;
    }
  }
  api->disconnect(x);  // also a connection that failed
  return ok;
}

bool X11WindowOf(SDL_Window* AWindow, Display*& ADisplay, Window& AX11Window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!AWindow || !SDL_GetWindowWMInfo(AWindow, &info) || info.subsystem != SDL_SYSWM_X11 || !XApi())
    return false;
  ADisplay = info.info.x11.display;
  AX11Window = info.info.x11.window;
  return ADisplay && AX11Window;
}

}  // namespace orv::detail
