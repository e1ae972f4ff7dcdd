#include "tests/support/VirtualDisplay.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Clock.h"
#include "platform/win/DisplayBackend.h"
#include "platform/win/WinUser.h"

namespace {

// A scenario runs as long as it makes progress, however long a busy machine
// makes it take (the longest, every wizard page in every style, takes half a
// minute alone in the sanitizer build and seven on a machine with four times
// as many busy processes as cores). It is stopped when it has stalled: in a
// whole period, it and its X server together used less of the processor than
// a window or modal loop spends waiting for input that never comes.
constexpr int kStallPeriodMs = 120000;
constexpr long kStallCpuMs = kStallPeriodMs / 50;
// A scenario still running after this long (longer than the slowest one
// takes on a busy machine) is busy without getting anywhere: the threads'
// stacks are printed once, while the test's time limit may still end it.
constexpr auto kTellStacksAfter = std::chrono::minutes(10);

// Processor time a process has used so far, user and system (0 once it is gone).
long CpuMs(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return 0;
  char line[1024] = {};
  const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  // The fields after the command name, which may hold blanks and parentheses.
  const char* rest = std::strrchr(line, ')');
  if (n == 0 || !rest) return 0;
  unsigned long user = 0, system = 0;
  if (std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2) return 0;
  return static_cast<long>((user + system) * 1000 / static_cast<unsigned long>(sysconf(_SC_CLK_TCK)));
}

// Prints where every thread of a process is, when a debugger is installed.
void PrintStacks(pid_t pid) {
  const std::string gdb = FindProgram("gdb");
  if (gdb.empty()) return;
  const std::string command = gdb + " -batch -nx -p " + std::to_string(pid) +
                              " -ex 'thread apply all bt 16' 2>/dev/null | grep -E '^(#|Thread)' | cut -c1-240";
  std::fflush(nullptr);
  (void)!std::system(command.c_str());
  std::fflush(nullptr);
}

// Says why a scenario is looked at, the processor time it and the X server
// used, and where the scenario's threads are.
void TellStacks(const char* why, pid_t child, pid_t server) {
  std::printf("%s; processor time: scenario %ld ms, X server %ld ms\n", why, CpuMs(child), CpuMs(server));
  PrintStacks(child);
}

// The descriptor on which the server tells its display number.
constexpr int kDisplayFd = 3;

template <typename F>
bool WaitFor(F done) {
  for (const TXWait wait; wait.Running();) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
  }
  return done();
}

// Asks a helper process (X server, window manager) to end and waits for it;
// one that has not ended within the wait limit is told about and killed.
void EndProcess(pid_t pid, const char* what) {
  kill(pid, SIGTERM);
  if (WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; })) return;
  std::printf("the %s did not end when asked to (processor time %ld ms); it is killed\n", what, CpuMs(pid));
  PrintStacks(pid);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A virtual X server for one test; stopped when the object goes, and by the
// system when the test program dies.
class TXvfb {
 public:
  TXvfb() {
    const std::string path = XvfbPath();
    int fds[2];
    if (path.empty() || pipe2(fds, O_CLOEXEC) != 0) return;
    std::fflush(nullptr);
    FServer = fork();
    if (FServer == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(fds[1], kDisplayFd);
      // Its notes on display numbers taken by other tests' servers are noise here.
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      const std::string fd = std::to_string(kDisplayFd);
      execl(path.c_str(), path.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-br",
            "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (FServer < 0) {
      close(fds[0]);
      return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, kXWaitLimitMs) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) FName = ":" + number;
  }

  ~TXvfb() {
    if (FServer > 0) EndProcess(FServer, "virtual X server");
  }

  // ":n", empty when the server did not start.
  const std::string& Name() const { return FName; }
  pid_t Pid() const { return FServer; }

 private:
  pid_t FServer = -1;
  std::string FName;
};

// A desktop window manager on a virtual server; stopped when the object goes.
class TXWindowManager {
 public:
  explicit TXWindowManager(const std::string& display) {
    const std::string path = WindowManagerPath();
    if (path.empty()) return;
    std::fflush(nullptr);
    FProcess = fork();
    if (FProcess == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      setenv("DISPLAY", display.c_str(), 1);
      execl(path.c_str(), path.c_str(), "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (FProcess < 0) return;
    // Running once it names its own window on the root window.
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return;
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    FRunning = WaitFor([&] {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      const bool announced = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type,
                                                &format, &count, &after, &data) == Success &&
                             count == 1;
      if (data) XFree(data);
      return announced;
    }) && ManagesWindows(x);
    XCloseDisplay(x);
  }

  ~TXWindowManager() {
    if (FProcess > 0) EndProcess(FProcess, "window manager");
  }

  bool Running() const { return FRunning; }

 private:
  // A manager announces itself early in its start and only then settles; a
  // window mapped in between may never be shown (its map request is lost,
  // and the program waits for ever for its window to appear). Ready once a
  // window of our own has been mapped through it, asked again now and then.
  static bool ManagesWindows(Display* x) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = StructureNotifyMask;
    const Window probe = XCreateWindow(x, DefaultRootWindow(x), 0, 0, 8, 8, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWEventMask, &attributes);
    bool mapped = false;
    for (const TXWait wait; wait.Running() && !mapped;) {
      XMapWindow(x, probe);
      XSync(x, False);
      for (const TXWait ask(500); ask.Running() && !mapped;) {
        XEvent e;
        while (!mapped && XCheckTypedWindowEvent(x, probe, MapNotify, &e)) mapped = true;
        if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
      }
    }
    XDestroyWindow(x, probe);
    XSync(x, False);
    return mapped;
  }

  pid_t FProcess = -1;
  bool FRunning = false;
};

}  // namespace

std::string FindProgram(const char* name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    const std::string path = std::string(dir) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// ---------------------------------------------------------------- the user

TXUser::TXUser(const std::string& display) : FName(display), FX(XOpenDisplay(display.c_str())) {}

TXUser::~TXUser() {
  if (FX) XCloseDisplay(FX);
}

void TXUser::MoveTo(int x, int y) {
  XTestFakeMotionEvent(FX, -1, x, y, CurrentTime);
  XSync(FX, False);
}

TXUser::TPosition TXUser::PointerAt() {
  Window root = None, child = None;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(FX, DefaultRootWindow(FX), &root, &child, &x, &y, &wx, &wy, &mask);
  return TPosition{x, y};
}

void TXUser::Click(int x, int y, int button) {
  MoveTo(x, y);
  XTestFakeButtonEvent(FX, static_cast<unsigned>(button), True, CurrentTime);
  XTestFakeButtonEvent(FX, static_cast<unsigned>(button), False, CurrentTime);
  XSync(FX, False);
}

void TXUser::Button(int button, bool down) {
  XTestFakeButtonEvent(FX, static_cast<unsigned>(button), down ? True : False, CurrentTime);
  XSync(FX, False);
}

void TXUser::PressKey(unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(FX, keysym);
  XTestFakeKeyEvent(FX, code, True, CurrentTime);
  XTestFakeKeyEvent(FX, code, False, CurrentTime);
  XSync(FX, False);
}

void TXUser::Key(unsigned long keysym, bool down) {
  XTestFakeKeyEvent(FX, XKeysymToKeycode(FX, keysym), down ? True : False, CurrentTime);
  XSync(FX, False);
}

unsigned long TXUser::ProgramWindowAt(int x, int y) {
  // A window manager puts each program's window into a frame of its own and
  // gives the keyboard to the program's window, the one it marked with
  // WM_STATE, never to the frame: a program whose window sees the focus move
  // up to the frame takes it as lost and deactivates the window. Without a
  // window manager the program's window is the root's child itself.
  const Window root = DefaultRootWindow(FX);
  const Atom state = XInternAtom(FX, "WM_STATE", True);
  Window top = None;
  int cx, cy;
  for (Window at = root, child = None; XTranslateCoordinates(FX, root, at, x, y, &cx, &cy, &child) && child != None;
       at = child) {
    if (top == None) top = child;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool marked =
        state != None &&
        XGetWindowProperty(FX, child, state, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data) ==
            Success &&
        type != None;
    if (data) XFree(data);
    if (marked) return child;
  }
  return top;
}

void TXUser::FocusWindowAt(int x, int y) {
  const Window program = ProgramWindowAt(x, y);
  if (program == None) return;
  XSetInputFocus(FX, program, RevertToPointerRoot, CurrentTime);
  XSync(FX, False);
}

bool TXUser::WaitForFocusAt(int x, int y) {
  return WaitFor([&] {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(FX, &focus, &revert);
    return focus != None && focus == ProgramWindowAt(x, y);
  });
}

void TXUser::CloseWindowAt(int x, int y) {
  const Window program = ProgramWindowAt(x, y);
  if (program == None) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = program;
  e.xclient.message_type = XInternAtom(FX, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(FX, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(FX, program, False, NoEventMask, &e);
  XSync(FX, False);
}

void TXUser::Type(const std::string& text) {
  // These characters' key symbols are their codes, on keys without shift.
  for (char c : text) PressKey(static_cast<unsigned char>(c));
}

void TXUser::TypeOnKeys(const std::string& ascii) {
  const KeyCode shift = XKeysymToKeycode(FX, XK_Shift_L);
  for (const char c : ascii) {
    const auto symbol = static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(FX, symbol);
    if (!code) continue;
    const bool shifted = XkbKeycodeToKeysym(FX, code, 0, 0) != symbol;
    if (shifted) XTestFakeKeyEvent(FX, shift, True, CurrentTime);
    XTestFakeKeyEvent(FX, code, True, CurrentTime);
    XTestFakeKeyEvent(FX, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(FX, shift, False, CurrentTime);
  }
  XSync(FX, False);
}

namespace {

// Key symbols of characters beyond Latin-1 are their code plus 0x1000000.
KeySym SymbolOf(char32_t c) { return c < 0x100 ? static_cast<KeySym>(c) : static_cast<KeySym>(0x1000000 + c); }

std::vector<char32_t> Characters(const std::string& utf8) {
  std::vector<char32_t> result;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    result.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return result;
}

}  // namespace

int TXUser::SpareKey() {
  int first = 0, last = 0, perKey = 0;
  XDisplayKeycodes(FX, &first, &last);
  KeySym* map = XGetKeyboardMapping(FX, static_cast<KeyCode>(first), last - first + 1, &perKey);
  if (!map) return 0;
  int spare = 0;
  for (int code = last; code >= first && !spare; --code) {
    bool empty = true;
    for (int i = 0; i < perKey; ++i)
      if (map[(code - first) * perKey + i] != NoSymbol) empty = false;
    if (empty) spare = code;
  }
  XFree(map);
  return spare;
}

void TXUser::TypeCharacter(char32_t c) {
  auto known = FCharacterKeys.find(c);
  if (known == FCharacterKeys.end()) {
    const int spare = SpareKey();
    if (!spare) return;
    KeySym symbol = SymbolOf(c);
    XChangeKeyboardMapping(FX, spare, 1, &symbol, 1);
    XSync(FX, False);
    known = FCharacterKeys.emplace(c, spare).first;
  }
  XTestFakeKeyEvent(FX, static_cast<unsigned>(known->second), True, CurrentTime);
  XTestFakeKeyEvent(FX, static_cast<unsigned>(known->second), False, CurrentTime);
  XSync(FX, False);
}

void TXUser::TypeUnicode(const std::string& utf8) {
  for (char32_t c : Characters(utf8)) TypeCharacter(c);
}

void TXUser::TypeThroughOneSpareKey(const std::string& utf8, const std::function<void()>& mapped) {
  const int spare = SpareKey();
  if (!spare) return;
  for (char32_t c : Characters(utf8)) {
    KeySym symbol = SymbolOf(c);
    XChangeKeyboardMapping(FX, spare, 1, &symbol, 1);
    XSync(FX, False);
    if (mapped) mapped();
    // The server may make a letter's key give its small form without Shift
    // (Z as z, Z): then Shift is held for it, as typing tools do.
    int perKey = 0;
    KeySym* now = XGetKeyboardMapping(FX, static_cast<::KeyCode>(spare), 1, &perKey);
    const bool shift = now && perKey > 1 && now[0] != symbol && now[1] == symbol;
    if (now) XFree(now);
    const ::KeyCode shiftKey = XKeysymToKeycode(FX, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(FX, shiftKey, True, CurrentTime);
    XTestFakeKeyEvent(FX, static_cast<unsigned>(spare), True, CurrentTime);
    XTestFakeKeyEvent(FX, static_cast<unsigned>(spare), False, CurrentTime);
    if (shift) XTestFakeKeyEvent(FX, shiftKey, False, CurrentTime);
    symbol = NoSymbol;
    XChangeKeyboardMapping(FX, spare, 1, &symbol, 1);
    XSync(FX, False);
  }
}

void TXUser::TypeSymbolsOnKeysLeftMapped(const std::vector<unsigned long>& symbols,
                                         const std::function<void()>& mapped) {
  for (const unsigned long symbol : symbols) {
    const int spare = SpareKey();
    if (!spare) return;
    KeySym both[2] = {symbol, symbol};
    XChangeKeyboardMapping(FX, spare, 2, both, 1);
    XSync(FX, False);
    if (mapped) mapped();
    XTestFakeKeyEvent(FX, static_cast<unsigned>(spare), True, CurrentTime);
    XTestFakeKeyEvent(FX, static_cast<unsigned>(spare), False, CurrentTime);
    XSync(FX, False);
  }
}

void TXUser::KeyByCode(unsigned code, bool down) {
  XTestFakeKeyEvent(FX, code, down ? True : False, CurrentTime);
  XSync(FX, False);
}

bool TXUser::SetLayout(const std::string& layout) {
  const std::string program = FindProgram("setxkbmap");
  if (program.empty()) return false;
  XSync(FX, False);
  const std::string command = program + " -display " + FName + " " + layout + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  // The keys' symbols as the layout has them, for the user's own lookups.
  XSync(FX, False);
  XEvent e;
  while (XCheckTypedEvent(FX, MappingNotify, &e)) XRefreshKeyboardMapping(&e.xmapping);
  return true;
}

std::uint32_t TXUser::Pixel(int x, int y) {
  XImage* img = XGetImage(FX, DefaultRootWindow(FX), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0;
  const auto p = static_cast<std::uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFFu;
  XDestroyImage(img);
  return p;
}

std::vector<std::uint32_t> TXUser::Grab(int x, int y, int width, int height) {
  std::vector<std::uint32_t> pixels;
  XImage* img = XGetImage(FX, DefaultRootWindow(FX), x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!img) return pixels;
  pixels.reserve(static_cast<std::size_t>(width) * height);
  // The usual 32-bit pixels are read row by row; XGetPixel is slow for whole screens.
  const bool direct = img->bits_per_pixel == 32 && img->byte_order == LSBFirst;
  for (int row = 0; row < height; ++row) {
    const char* bytes = img->data + static_cast<std::ptrdiff_t>(row) * img->bytes_per_line;
    const auto* line = reinterpret_cast<const std::uint32_t*>(bytes);
    for (int col = 0; col < width; ++col)
      pixels.push_back((direct ? line[col] : static_cast<std::uint32_t>(XGetPixel(img, col, row))) & 0xFFFFFFu);
  }
  XDestroyImage(img);
  return pixels;
}

TXCursorImage TXUser::CursorImage() {
  TXCursorImage result;
  int event, error;
  if (!XFixesQueryExtension(FX, &event, &error)) return result;
  XFixesCursorImage* img = XFixesGetCursorImage(FX);
  if (!img) return result;
  result.width = img->width;
  result.height = img->height;
  result.hotX = img->xhot;
  result.hotY = img->yhot;
  // Each pixel is 32 bits of ARGB in an unsigned long.
  for (int i = 0; i < img->width * img->height; ++i)
    result.pixels.push_back(static_cast<std::uint32_t>(img->pixels[i] & 0xFFFFFFFFu));
  XFree(img);
  return result;
}

bool TXUser::WaitForPixel(int x, int y, std::uint32_t rgb) {
  return WaitFor([&] { return Pixel(x, y) == rgb; });
}

bool TXUser::WaitWhilePixel(int x, int y, std::uint32_t rgb) {
  return WaitFor([&] { return Pixel(x, y) != rgb; });
}

int TXUser::ShownWindows() {
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  int shown = 0;
  // Held still while it is counted: a window destroyed between the list and
  // the look at it would be an X error, which ends the program.
  XGrabServer(FX);
  if (XQueryTree(FX, DefaultRootWindow(FX), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(FX, children[i], &attributes) && attributes.map_state == IsViewable &&
          attributes.c_class == InputOutput)
        ++shown;
    }
    if (children) XFree(children);
  }
  XUngrabServer(FX);
  XSync(FX, False);
  return shown;
}

bool TXUser::WaitForShownWindows(int count) {
  return WaitFor([&] { return ShownWindows() == count; });
}

// ---------------------------------------------------------------- grabs

TXClipboardHolder::TXClipboardHolder(const std::string& display) : FX(XOpenDisplay(display.c_str())) {
  if (!FX) return;
  FClipboard = XInternAtom(FX, "CLIPBOARD", False);
  FWindow = XCreateSimpleWindow(FX, DefaultRootWindow(FX), 0, 0, 1, 1, 0, 0, 0);
}

TXClipboardHolder::~TXClipboardHolder() {
  if (FX) XCloseDisplay(FX);
}

unsigned long TXClipboardHolder::Owner() { return XGetSelectionOwner(FX, FClipboard); }

void TXClipboardHolder::TakeSilently() {
  XSetSelectionOwner(FX, FClipboard, FWindow, CurrentTime);
  XSync(FX, False);
}

bool TXClipboardHolder::WaitForRequest() {
  for (const TXWait wait; wait.Running();) {
    while (XPending(FX)) {
      XEvent e;
      XNextEvent(FX, &e);
      if (e.type == SelectionRequest) return true;
    }
    pollfd fd{ConnectionNumber(FX), POLLIN, 0};
    poll(&fd, 1, kXWaitStepMs);
  }
  return false;
}

int TXClipboardHolder::SendInPieces(const std::string& text, std::size_t piece, std::uint32_t announced,
                                    const std::atomic<bool>& stop, int gapMs, std::atomic<int>* pieces) {
  const Atom targets = XInternAtom(FX, "TARGETS", False);
  const Atom utf8 = XInternAtom(FX, "UTF8_STRING", False);
  const Atom incr = XInternAtom(FX, "INCR", False);
  using TSteady = std::chrono::steady_clock;
  struct TSend {
    Window requestor = None;
    Atom property = None;
    std::size_t sent = 0;
    bool ended = false;  // the empty piece is out
    bool due = false;    // the requestor took the last piece: the next one goes at `at`
    TSteady::time_point at;
  };
  std::vector<TSend> sends;
  int whole = 0;
  for (;;) {
    // Once told to stop, the events already on their way are still taken:
    // the requestor's deletion of the last piece came before its paste
    // ended, so after a round trip it is here.
    const bool last = stop;
    if (last) XSync(FX, False);
    while (XPending(FX)) {
      XEvent e;
      XNextEvent(FX, &e);
      if (e.type == SelectionRequest) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent notify{};
        notify.xselection.type = SelectionNotify;
        notify.xselection.requestor = r.requestor;
        notify.xselection.selection = r.selection;
        notify.xselection.target = r.target;
        notify.xselection.time = r.time;
        notify.xselection.property = r.property;
        if (r.target == targets) {
          // Xlib takes the items of format 32 as longs.
          const long list[] = {static_cast<long>(targets), static_cast<long>(utf8)};
          XChangeProperty(FX, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(list), 2);
        } else if (r.target == utf8) {
          XSelectInput(FX, r.requestor, PropertyChangeMask);
          const long size = announced;
          XChangeProperty(FX, r.requestor, r.property, incr, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&size), 1);
          std::erase_if(sends, [&](const TSend& s) { return s.requestor == r.requestor && s.property == r.property; });
          sends.push_back(TSend{r.requestor, r.property});
        } else {
          notify.xselection.property = None;
        }
        XSendEvent(FX, r.requestor, False, NoEventMask, &notify);
        XFlush(FX);
      } else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
        for (auto it = sends.begin(); it != sends.end(); ++it) {
          if (it->requestor != e.xproperty.window || it->property != e.xproperty.atom) continue;
          if (it->ended) {
            ++whole;
            sends.erase(it);
            break;
          }
          it->due = true;
          it->at = TSteady::now() + std::chrono::milliseconds(gapMs);
          break;
        }
      }
    }
    int wait = kXWaitStepMs;
    for (TSend& s : sends) {
      if (!s.due) continue;
      const auto now = TSteady::now();
      if (now < s.at) {
        wait = std::min<int>(wait, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(s.at - now).count()) + 1);
        continue;
      }
      const std::size_t n = std::min(piece, text.size() - s.sent);
      XChangeProperty(FX, s.requestor, s.property, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data() + s.sent), static_cast<int>(n));
      XFlush(FX);
      s.sent += n;
      s.ended = n == 0;
      s.due = false;
      if (pieces && n > 0) ++*pieces;
    }
    if (last) break;
    pollfd fd{ConnectionNumber(FX), POLLIN, 0};
    poll(&fd, 1, wait);
  }
  return whole;
}

int TXClipboardHolder::MoreRequests() {
  XSync(FX, False);
  int n = 0;
  while (XPending(FX)) {
    XEvent e;
    XNextEvent(FX, &e);
    if (e.type == SelectionRequest) ++n;
  }
  return n;
}

void TXClipboardHolder::CoverAndUncover(int x, int y, int width, int height) {
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0xFF0000;
  const Window cover =
      XCreateWindow(FX, DefaultRootWindow(FX), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                    CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(FX, cover);
  XSync(FX, False);
  XClearWindow(FX, cover);
  XSync(FX, False);
  XDestroyWindow(FX, cover);
  XSync(FX, False);
}

TXPointerGrabWatch::TXPointerGrabWatch(const std::string& display) : FX(XOpenDisplay(display.c_str())) {
  if (!FX) return;
  Window under = DefaultRootWindow(FX), root = None, child = None;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  while (XQueryPointer(FX, under, &root, &child, &rootX, &rootY, &x, &y, &mask) && child != None) under = child;
  XSelectInput(FX, under, LeaveWindowMask);
  XSync(FX, False);
}

TXPointerGrabWatch::~TXPointerGrabWatch() {
  if (FX) XCloseDisplay(FX);
}

bool TXPointerGrabWatch::Grabbed() {
  while (FX && XPending(FX) > 0) {
    XEvent e;
    XNextEvent(FX, &e);
    if (e.type == LeaveNotify && e.xcrossing.mode == NotifyGrab) FGrabbed = true;
  }
  return FGrabbed;
}

// ---------------------------------------------------------------- running

namespace {

// Serves the thread's messages (the paints among them) and waits until the
// display server has taken the pictures they presented: before that, a look
// at the screen from another connection may still see the earlier picture.
void ServeAndShow() {
  ProcessMessages();
  DisplayBackend().Sync();
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done) {
  for (const TXWait wait; wait.Running();) {
    ServeAndShow();
    if (done()) return true;
    DisplayBackend().WaitEvents(kXWaitStepMs);
  }
  ServeAndShow();
  return done();
}

bool WaitUntil(const std::function<bool()>& done) { return WaitFor(done); }

bool PumpUntilPointerTaken(TXUser& user) {
  const TXUser::TPosition at = user.PointerAt();
  const POINT mark{at.x + 1, at.y};
  user.MoveTo(mark.x, mark.y);
  return PumpUntil([&] {
    POINT now{};
    return GetCursorPos(&now) && now.x == mark.x && now.y == mark.y;
  });
}

void RunOnSdlDisplay(const std::function<void(TXUser& user)>& scenario, TXDesktop desktop) {
  TXvfb server;
  ASSERT_FALSE(server.Name().empty()) << "the virtual X server did not start";
  std::unique_ptr<TXWindowManager> manager;
  if (desktop == TXDesktop::WithWindowManager) {
    manager = std::make_unique<TXWindowManager>(server.Name());
    ASSERT_TRUE(manager->Running()) << "the window manager did not start on " << server.Name();
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test's debugger may look at a scenario that goes on too long.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    // Failures are told as they happen, so that a child killed for taking
    // too long still says what went wrong first.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The X server and the SDL event loop run on the wall clock.
    TSystemClock wallClock;
    TClockGuard clock(wallClock);
    setenv("DISPLAY", server.Name().c_str(), 1);
    TXUser user(server.Name());
    auto sdl = CreateSdlBackend();
    if (!user.Connected() || !sdl) {
      ADD_FAILURE() << "SDL or the test's own connection could not open " << server.Name();
    } else {
      SetDisplayBackend(std::move(sdl));
      scenario(user);
    }
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  bool ended = false;
  bool stalled = false;
  long used = CpuMs(child) + CpuMs(server.Pid());
  const auto tellStacksAt = std::chrono::steady_clock::now() + kTellStacksAfter;
  bool told = false;
  while (!ended && !stalled) {
    for (const TXWait period(kStallPeriodMs); period.Running() && !ended;) {
      ended = waitpid(child, &status, WNOHANG) == child;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
      if (!ended && !told && std::chrono::steady_clock::now() >= tellStacksAt) {
        told = true;
        TellStacks("the scenario has run for ten minutes", child, server.Pid());
      }
    }
    const long now = CpuMs(child) + CpuMs(server.Pid());
    stalled = !ended && now - used < kStallCpuMs;
    used = now;
  }
  if (!ended) {
    TellStacks("the scenario stalled", child, server.Pid());
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the scenario stalled (a window or a modal loop waited for input that never came)";
    return;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the scenario failed in the child process (see above)";
}
