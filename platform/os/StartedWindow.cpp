// The watch for a started program's first window and the requests to the
// window manager that show it minimized or maximized. The X protocol library
// (libxcb, beneath every X program's Xlib) is opened with dlopen at the first
// such start: a program that starts nothing so, or runs without a display,
// maps none of it. Its errors come back with each reply, so the watch needs
// no process-wide error handler that would meet the display back end's.
#include "platform/os/StartedWindow.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/os/ShowCommands.h"
#include "platform/os/XcbApi.h"
#include "platform/rtl/UnitRegistry.h"

namespace orv::detail {
namespace {

enum class TStartedShow { Leave, Minimize, Maximize };

// Minimized and maximized are asked of the window manager. A start without
// activation asks nothing: the watch does not raise or focus the window, and
// whether a new window takes the focus is the manager's rule. Normal,
// restored and default starts leave the window as its program shows it.
TStartedShow ShowOf(int showCommand) {
  switch (showCommand) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: return TStartedShow::Minimize;
    case SW_SHOWMAXIMIZED: return TStartedShow::Maximize;
    default: return TStartedShow::Leave;
  }
}


// The parent of a process, 0 when it is gone. The name in the status line
// may hold blanks and parentheses: the fields after it follow the last ')'.
pid_t ParentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  long parent = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2) return 0;
  return static_cast<pid_t>(parent);
}

// Whether `pid` is the started process or a process it started (a launcher's
// program). A program whose launcher has ended is the init process's child
// and no longer found so.
bool StartedBy(pid_t pid, pid_t started) {
  for (int depth = 0; pid > 1 && depth < 64; ++depth) {
    if (pid == started) return true;
    pid = ParentOf(pid);
  }
  return false;
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

// One watch on its own connection to the display.
class TWindowWatch {
 public:
  TWindowWatch(const TXcbApi& x, xcb_connection_t* c, pid_t pid, TStartedShow show)
      : X(x), C(c), FPid(pid), FShow(show), FHost(HostName()) {}

  // Runs until the window is shown as asked, the process ends (`pidFd`
  // readable), `stopFd` is written or the time is up.
  void Run(int screen, int pidFd, int stopFd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartedWindowWaitMs);
    if (!Prepare(screen)) return;
    bool look = true;
    for (;;) {
      if (look && FindAndShow()) return;
      look = false;
      // Events read with the replies wait in the library, not on the socket.
      while (xcb_generic_event_t* event = X.pollForEvent(C)) {
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == FClientList)
          look = true;
        std::free(event);
      }
      if (X.hasError(C)) return;
      if (look) continue;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      pollfd fds[3] = {{X.fileDescriptor(C), POLLIN, 0}, {stopFd, POLLIN, 0}, {pidFd, POLLIN, 0}};
      const int count = pidFd >= 0 ? 3 : 2;
      if (::poll(fds, count, static_cast<int>(left.count())) < 0 && errno != EINTR) return;
      if (fds[1].revents || (count == 3 && fds[2].revents)) return;
    }
  }

 private:
  // The atoms and the root window; the window manager's list of its
  // windows is watched from here on. False without a manager that keeps
  // that list: no other would honour the requests either.
  bool Prepare(int screenNumber) {
    static constexpr const char* kNames[] = {"_NET_SUPPORTED",  "_NET_CLIENT_LIST",
                                             "_NET_WM_PID",     "WM_CHANGE_STATE",
                                             "_NET_WM_STATE",   "_NET_WM_STATE_MAXIMIZED_VERT",
                                             "_NET_WM_STATE_MAXIMIZED_HORZ"};
    xcb_intern_atom_cookie_t cookies[std::size(kNames)];
    for (std::size_t i = 0; i < std::size(kNames); ++i)
      cookies[i] = X.internAtom(C, 0, static_cast<std::uint16_t>(std::strlen(kNames[i])), kNames[i]);
    xcb_atom_t atoms[std::size(kNames)] = {};
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (xcb_intern_atom_reply_t* reply = X.internAtomReply(C, cookies[i], nullptr)) {
        atoms[i] = reply->atom;
        std::free(reply);
      }
    }
    for (const xcb_atom_t atom : atoms)
      if (atom == XCB_ATOM_NONE) return false;
    FClientList = atoms[1];
    FPidAtom = atoms[2];
    FChangeState = atoms[3];
    FWmState = atoms[4];
    FMaximizedVert = atoms[5];
    FMaximizedHorz = atoms[6];

    // The root of the screen the display's name points at.
    xcb_screen_iterator_t screen = X.roots(X.setup(C));
    for (int i = 0; i < screenNumber && screen.rem > 0; ++i) X.nextScreen(&screen);
    if (screen.rem <= 0) return false;
    FRoot = screen.data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    X.changeWindowAttributes(C, FRoot, XCB_CW_EVENT_MASK, &mask);

    bool listed = false;
    for (const std::uint32_t atom : Cardinals(FRoot, atoms[0], XCB_ATOM_ATOM, 1024))
      listed = listed || atom == FClientList;
    return listed;
  }

  // A property of 32-bit values, empty when the window or the property is not there.
  std::vector<std::uint32_t> Cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                       std::uint32_t most) {
    std::vector<std::uint32_t> values;
    xcb_get_property_reply_t* reply =
        X.getPropertyReply(C, X.getProperty(C, 0, window, property, type, 0, most), nullptr);
    if (!reply) return values;
    if (reply->format == 32) {
      const auto* data = static_cast<const std::uint32_t*>(X.propertyValue(reply));
      values.assign(data, data + X.propertyValueLength(reply) / 4);
    }
    std::free(reply);
    return values;
  }

  std::string Text(xcb_window_t window, xcb_atom_t property) {
    std::string text;
    xcb_get_property_reply_t* reply =
        X.getPropertyReply(C, X.getProperty(C, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (!reply) return text;
    if (reply->format == 8) text.assign(static_cast<const char*>(X.propertyValue(reply)), X.propertyValueLength(reply));
    std::free(reply);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }

  // The process a window names, 0 when it names none (yet).
  pid_t ProcessOf(xcb_window_t window) {
    const std::vector<std::uint32_t> pid = Cardinals(window, FPidAtom, XCB_ATOM_CARDINAL, 1);
    return pid.empty() || pid[0] > static_cast<std::uint32_t>(INT32_MAX) ? 0 : static_cast<pid_t>(pid[0]);
  }

  // A window of the started program: its process is the started one or one
  // it started, on this machine (a window names its machine; a process
  // number of another machine means another process).
  bool BelongsToStart(xcb_window_t window, pid_t pid) {
    const std::string machine = Text(window, XCB_ATOM_WM_CLIENT_MACHINE);
    if (!machine.empty() && !FHost.empty() && machine != FHost) return false;
    return StartedBy(pid, FPid);
  }

  // Looks at the windows the manager took on since the last look; the
  // first of the started program's gets the show state. True once asked.
  // A window that names no process yet is looked at again next time.
  bool FindAndShow() {
    for (const std::uint32_t window : Cardinals(FRoot, FClientList, XCB_ATOM_WINDOW, 65536)) {
      if (FSeen.count(window)) continue;
      const pid_t pid = ProcessOf(window);
      if (pid == 0) continue;
      FSeen.insert(window);
      if (!BelongsToStart(window, pid)) continue;
      Show(window);
      return true;
    }
    return false;
  }

  // The requests every client may send the manager about a top-level window:
  // a change to the iconic state, and an addition to the window's states
  // from a normal program.
  void Show(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    if (FShow == TStartedShow::Minimize) {
      message.type = FChangeState;
      message.data.data32[0] = 3;  // IconicState
    } else {
      message.type = FWmState;
      message.data.data32[0] = 1;  // add
      message.data.data32[1] = FMaximizedVert;
      message.data.data32[2] = FMaximizedHorz;
      message.data.data32[3] = 1;  // asked by a program, not a pager
    }
    X.sendEvent(C, 0, FRoot, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&message));
    // A round trip: the server has taken the request before the connection closes.
    (void)Cardinals(FRoot, FClientList, XCB_ATOM_WINDOW, 1);
  }

  const TXcbApi& X;
  xcb_connection_t* C;
  pid_t FPid;
  TStartedShow FShow;
  std::string FHost;
  xcb_window_t FRoot = 0;
  xcb_atom_t FClientList = 0, FPidAtom = 0, FChangeState = 0, FWmState = 0, FMaximizedVert = 0, FMaximizedHorz = 0;
  std::set<xcb_window_t> FSeen;
};

void RunWatch(const std::string& display, pid_t pid, int pidFd, TStartedShow show, int stopFd) {
  const TXcbApi* x = XcbApi();
  if (!x) return;
  int screen = 0;
  xcb_connection_t* c = x->connect(display.c_str(), &screen);
  if (!x->hasError(c)) TWindowWatch(*x, c, pid, show).Run(screen, pidFd, stopFd);
  x->disconnect(c);  // also a connection that failed
}

// The running watches, each joined when it has ended (at the next start) or
// when the units stop, which ends every watch at once.
struct TWatch {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> ended;
};

struct TWatches {
  int stopFd = -1;  // written once when the units stop
  std::list<TWatch> running;
};

std::mutex gWatchesLock;
TWatches* gWatches = nullptr;  // under gWatchesLock

void JoinEnded(TWatches& watches) {
  for (auto it = watches.running.begin(); it != watches.running.end();) {
    if (!it->ended->load()) {
      ++it;
      continue;
    }
    it->thread.join();
    it = watches.running.erase(it);
  }
}

ORV_UNIT(OsStartedWindows, UnitLevel::Os, 22, [] {}, [] {
  TWatches* watches = nullptr;
  {
    std::lock_guard guard(gWatchesLock);
    std::swap(watches, gWatches);
  }
  if (!watches) return;
  const std::uint64_t one = 1;
  if (::write(watches->stopFd, &one, sizeof one) < 0) {
    // cannot be: the counter is far from full
  }
  for (TWatch& watch : watches->running) watch.thread.join();
  ::close(watches->stopFd);
  delete watches;
});

std::string DisplayOf(const std::vector<std::string>* environment) {
  if (!environment) {
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
  }
  for (const std::string& entry : *environment)
    if (entry.rfind("DISPLAY=", 0) == 0) return entry.substr(8);
  return std::string();
}

}  // namespace

void ShowStartedWindow(pid_t pid, const std::vector<std::string>* environment, int showCommand) {
  const TStartedShow show = ShowOf(showCommand);
  if (show == TStartedShow::Leave) return;
  const char* backend = std::getenv("ORV_BACKEND");
  if (backend && std::strcmp(backend, "headless") == 0) return;
  const std::string display = DisplayOf(environment);
  if (display.empty()) return;
  // Opened now, while the process cannot have been reaped: its number
  // cannot name another process yet.
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

  std::lock_guard guard(gWatchesLock);
  if (!gWatches) {
    gWatches = new TWatches;
    gWatches->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  TWatches& watches = *gWatches;
  JoinEnded(watches);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([display, pid, pidFd, show, stopFd = watches.stopFd, ended] {
      RunWatch(display, pid, pidFd, show, stopFd);
      if (pidFd >= 0) ::close(pidFd);
      ended->store(true);
    });
    watches.running.push_back(TWatch{std::move(thread), std::move(ended)});
  } catch (const std::system_error&) {
    // No thread to be had: the program starts, shown as it shows itself.
    if (pidFd >= 0) ::close(pidFd);
  }
}

}  // namespace orv::detail
