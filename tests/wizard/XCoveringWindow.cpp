/*
 * Each function opens its own connection to the named display, so the X server sees a client
 * separate from any other on that display. One lays a coloured window over the screen and polls a
 * pixel until it shows. Another lists the windows from the properties the window manager keeps on
 * the root and on each client. The last sends the manager a request and polls for the property
 * that answers it. Both polls end with TXWait, and windows and connections made here are released
 * before the function returns.
 */
#include "tests/wizard/XCoveringWindow.h"

#include <chrono>
#include <thread>

#include "tests/support/VirtualDisplay.h"
// Last: its macros would rename parts of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool CoverForAMoment(const std::string& display, int x, int y, int width, int height) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  constexpr unsigned long kMagenta = 0xFF00FF;
  XSetWindowAttributes attributes{};
  // The window manager leaves an override-redirect window alone, so it lands exactly at x, y,
  // without a frame and without the manager's consent to the mapping.
  attributes.override_redirect = True;
  attributes.background_pixel = kMagenta;
  const Window cover =
      XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                    CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(d, cover);
  XSync(d, False);
  bool shown = false;
  for (const TXWait wait; wait.Running() && !shown;) {
    // Reads one root pixel at the cover's centre: x 10 and width 100 give column 60. The point
    // must lie on the screen, or the server answers BadMatch, and no error handler is installed
    // here.
    XImage* image = XGetImage(d, DefaultRootWindow(d), x + width / 2, y + height / 2, 1, 1, AllPlanes, ZPixmap);
    if (image) {
      // The mask drops bits above the 24 colour bits, so 0xFFFF00FF still matches. Magenta also
      // reads the same with red and blue swapped.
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

namespace {

// The 32-bit items of a window property of the given type.
std::vector<unsigned long> LongProperty(Display* d, Window w, const char* name, Atom type) {
  std::vector<unsigned long> items;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A property of another type still returns Success, only with no items, so the actual type and
  // format are checked too. The limit of 1024 counts 32-bit units, here one per item.
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      actual == type && format == 32 && data) {
    // Xlib hands format 32 data over as an array of C longs, 8 bytes each on 64-bit Linux, so it
    // must not be read as 32-bit integers.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

// Returns the title's bytes, or an empty string when there is none. 1024 units of 32 bits allow
// 4096 bytes; a longer title is cut there.
std::string Utf8Title(Display* d, Window w) {
  std::string title;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after, &data) == Success &&
      format == 8 && data)
    title.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return title;
}

// Xlib's default handler ends the process on a protocol error. With this one the failing call just
// reports failure to its caller.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::vector<TXManagedWindow> XManagedWindows(const std::string& display) {
  std::vector<TXManagedWindow> windows;
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return windows;
  // A window may go while it is read.
  XErrorHandler previous = XSetErrorHandler(IgnoreErrors);
  const Window root = DefaultRootWindow(d);
  const std::vector<unsigned long> active = LongProperty(d, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
  // The list is a snapshot. A window gone since then still gets an entry, its unread fields left
  // at their defaults.
  for (unsigned long id : LongProperty(d, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
    TXManagedWindow m;
    m.id = id;
    m.title = Utf8Title(d, id);
    Window owner = 0;
    if (XGetTransientForHint(d, id, &owner)) m.transientFor = owner;
    const std::vector<unsigned long> extents = LongProperty(d, id, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() == 4) {
      // The property holds left, right, top, bottom, so the top is item 2: 4, 4, 24, 4 gives
      // frameLeft 4 and frameTop 24.
      m.frameLeft = static_cast<int>(extents[0]);
      m.frameTop = static_cast<int>(extents[2]);
    }
    XWindowAttributes a{};
    Window child = 0;
    if (XGetWindowAttributes(d, id, &a)) {
      // The position in the attributes is relative to the parent, which may be the manager's
      // frame. Translating the window's own 0, 0 to the root gives its place on the screen.
      XTranslateCoordinates(d, id, root, 0, 0, &m.x, &m.y, &child);
      m.width = a.width;
      m.height = a.height;
    }
    m.focused = !active.empty() && active[0] == id;
    windows.push_back(m);
  }
  // Errors still under way must arrive while IgnoreErrors is installed, so the sync comes before
  // the old handler returns.
  XSync(d, False);
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return windows;
}

bool XWindowManagerCaughtUp(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  const Window root = DefaultRootWindow(d);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  // The probe is never mapped. It selects property changes at creation, before the request goes
  // out, so the answer cannot be missed.
  const Window probe = XCreateWindow(d, root, 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask,
                                     &attributes);
  const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  // The substructure masks deliver the message to the client that manages the root's children. Its
  // events queue in order, so an answer means the earlier ones were taken first.
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(d);
  bool answered = false;
  // The check does not block. It takes the probe's property events one by one and skips those for
  // other atoms.
  for (const TXWait wait; wait.Running() && !answered;) {
    XEvent e;
    while (!answered && XCheckTypedWindowEvent(d, probe, PropertyNotify, &e)) answered = e.xproperty.atom == extents;
    if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
  }
  XDestroyWindow(d, probe);
  XCloseDisplay(d);
  return answered;
}
