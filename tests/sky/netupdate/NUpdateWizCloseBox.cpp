// The close box of a window on an X display, clicked as a window manager
// passes that click on: the window gets WM_DELETE_WINDOW.
#include <string>

#include <X11/Xlib.h>

bool ClickCloseBox(const std::string& display, const std::string& title) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(x, "WM_DELETE_WINDOW", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  bool sent = false;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !sent; ++i) {
      char* name = nullptr;
      if (XFetchName(x, children[i], &name) && name && title == name) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = children[i];
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(deleteWindow);
        e.xclient.data.l[1] = CurrentTime;
        sent = XSendEvent(x, children[i], False, NoEventMask, &e) != 0;
      }
      if (name) XFree(name);
    }
    if (children) XFree(children);
  }
  XSync(x, False);
  XCloseDisplay(x);
  return sent;
}
