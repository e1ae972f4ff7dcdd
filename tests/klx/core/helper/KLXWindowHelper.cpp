// A small X program the starter's display tests start: it shows one
// top-level window titled by its first argument, naming its process and
// machine on it as desktop programs do, and runs until it is ended or its
// display goes. With "--launcher" as the second argument it is a launcher:
// the window belongs to a child process it starts, and it waits for that.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const std::string title = argc > 1 ? argv[1] : "window";
  if (argc > 2 && std::strcmp(argv[2], "--launcher") == 0) {
    const pid_t child = fork();
    if (child < 0) return 3;
    if (child > 0) {
      int status = 0;
      waitpid(child, &status, 0);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
  }
  // Ends with the process that started it (a test, or the launcher above).
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  Display* x = XOpenDisplay(nullptr);
  if (!x) return 2;
  const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 40, 40, 240, 160, 0, 0, 0xFFFFFF);
  XStoreName(x, window, title.c_str());
  const long pid = getpid();
  XChangeProperty(x, window, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  XChangeProperty(x, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
  XSelectInput(x, window, StructureNotifyMask);
  XMapWindow(x, window);
  for (;;) {
    XEvent e;
    XNextEvent(x, &e);  // ends the program when the display goes
  }
}
