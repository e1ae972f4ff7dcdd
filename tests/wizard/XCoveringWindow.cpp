#include "tests/wizard/XCoveringWindow.h"

#ifdef ORV_HAVE_XTEST
#include <chrono>
#include <thread>

#include "tests/support/VirtualDisplay.h"
// Last: its macros would rename parts of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool CoverForAMoment(const std::string& display, int x, int y, int width, int height) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  constexpr unsigned long kMagenta = 0xFF00FF;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = kMagenta;
  const Window cover =
      XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                    CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(d, cover);
  XSync(d, False);
  bool shown = false;
  for (const TXWait wait; wait.Running() && !shown;) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x + width / 2, y + height / 2, 1, 1, AllPlanes, ZPixmap);
    if (image) {
      shown = (XGetPixel(image, 0, 0) & 0xFFFFFF) == kMagenta;
      XDestroyImage(image);
    }
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
  }
  XDestroyWindow(d, cover);
  XSync(d, False);
  XCloseDisplay(d);
  return shown;
}
#endif
