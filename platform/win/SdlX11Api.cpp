#include "platform/win/SdlX11Api.h"

// Before SdlApi.h, whose macros rename the SDL functions it declares.
#include <SDL_syswm.h>
#include "platform/win/SdlApi.h"

#include <dlfcn.h>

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

bool X11ScreenSize(int& AWidth, int& AHeight) {
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  decltype(&::XOpenDisplay) open = nullptr;
  decltype(&::XCloseDisplay) close = nullptr;
  decltype(&::XDefaultScreen) screen = nullptr;
  decltype(&::XDisplayWidth) width = nullptr;
  decltype(&::XDisplayHeight) height = nullptr;
  bool ok = Bind(library, "XOpenDisplay", open) && Bind(library, "XCloseDisplay", close) &&
            Bind(library, "XDefaultScreen", screen) && Bind(library, "XDisplayWidth", width) &&
            Bind(library, "XDisplayHeight", height);
  Display* x = ok ? open(nullptr) : nullptr;
  ok = x != nullptr;
  if (ok) {
    const int number = screen(x);
    AWidth = width(x, number);
    AHeight = height(x, number);
    close(x);
    ok = AWidth > 0 && AHeight > 0;
  }
  dlclose(library);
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
