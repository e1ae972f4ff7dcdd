// The X calls the SDL back end makes itself, bound at run time from the X
// library SDL has loaded for its own windows (the platform links no X library
// of its own). Only for the back end's X11 units: the X headers define names
// (None, Status, Window ...) that clash with ours.
#pragma once
#include <X11/Xlib.h>

struct SDL_Window;

namespace orv::detail {

struct TXApi {
  decltype(&::XCreateGC) CreateGC = nullptr;
  decltype(&::XFlush) Flush = nullptr;
  decltype(&::XFree) Free = nullptr;
  decltype(&::XFreeGC) FreeGC = nullptr;
  decltype(&::XGetWindowAttributes) GetWindowAttributes = nullptr;
  decltype(&::XGetWindowProperty) GetWindowProperty = nullptr;
  decltype(&::XInitImage) InitImage = nullptr;
  decltype(&::XInternAtom) InternAtom = nullptr;
  decltype(&::XPutImage) PutImage = nullptr;
  decltype(&::XRaiseWindow) RaiseWindow = nullptr;
  decltype(&::XSetErrorHandler) SetErrorHandler = nullptr;
  decltype(&::XSync) Sync = nullptr;
};

// The bound calls, or nullptr when the X library or one of them is missing.
const TXApi* XApi();

// The X display and window of an SDL window; false when it is no X11 window
// (or the X calls are missing).
bool X11WindowOf(SDL_Window* AWindow, Display*& ADisplay, Window& AX11Window);

}  // namespace orv::detail
