// The wizard's start until its first picture is on its window, against
// xmessage's, process against process on a private Xvfb: each side is
// started directly (no shell) and timed from its start until the X server
// has drawn the whole of its first top-level window after mapping it (the
// server's own damage reports on that window, which cover what the program
// drew there; the map alone shows an empty frame). The processor time it
// used until then (its own, its reaped children's and that of children still
// running, such as a transfer program) and its peak resident memory are read
// from /proc at that moment. The time to the map is printed beside it. The
// sides take turns (A B, then B A); a first pair warms the page cache and is
// not counted.
//
//   bench_wizard_start [PAIRS [WIZARD [REFERENCE ARGS...]]]
//
// (default 15 pairs, the wizard of this build, xmessage; the build's
// sdl_window_floor as REFERENCE: a bare SDL2 window of the wizard's size
// filled once, the least an SDL program's first picture costs).
//
// The wizard runs on the SDL back end with private machine and registry
// folders and its update server on a closed loopback port. Prints every
// pair, then minimum, median and maximum of both sides' wall time, processor
// time and peak memory, and of the ratios wizard / reference.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/extensions/damageproto.h>
// Xlib's own min and max would stand for the standard library's.
#undef min
#undef max
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProcessRun.h"

namespace fs = std::filesystem;
using namespace orv::bench;

namespace {

constexpr int kDefaultPairs = 15;
constexpr int kShownTimeoutMs = 60000;
// Runs whose picture may have come before it was watched are done again, up to this many times.
constexpr int kTries = 5;

// The fields after the name in /proc/<pid>/stat (state first).
std::vector<std::string> StatFields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> f;
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 > text.size()) return f;
  std::istringstream fields(text.substr(close + 2));
  for (std::string s; fields >> s;) f.push_back(s);
  return f;
}

// Processor seconds of a running process, all its threads (also ended ones),
// to the nanosecond; with those of the children it has reaped (in clock
// ticks, as the kernel keeps them).
double CpuOf(pid_t pid) {
  double t = 0;
  clockid_t clock;
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &ts) == 0)
    t = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  const std::vector<std::string> f = StatFields(pid);
  // cutime and cstime are fields 16 and 17 of the file, 13 and 14 here.
  if (f.size() > 14) t += (std::stod(f[13]) + std::stod(f[14])) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return t;
}

pid_t ParentOf(pid_t pid) {
  const std::vector<std::string> f = StatFields(pid);
  return f.size() > 1 ? static_cast<pid_t>(std::atoi(f[1].c_str())) : -1;
}

// The process's processor time with that of its children, running or ended.
double TreeCpu(pid_t pid) {
  double total = CpuOf(pid);
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const pid_t p = static_cast<pid_t>(std::atoi(e->d_name));
      if (p > 0 && p != pid && ParentOf(p) == pid) total += CpuOf(p);
    }
    closedir(d);
  }
  return total;
}

double PeakMiBOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// A private X server that picks a free display number itself.
class TXvfb {
 public:
  TXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    std::size_t got = 0;
    while (got < sizeof buffer - 1) {
      const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
      if (n <= 0 || std::memchr(buffer, '\n', got + static_cast<std::size_t>(n))) {
        if (n > 0) got += static_cast<std::size_t>(n);
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    if (got > 0) FName = ":" + std::string(buffer, std::strcspn(buffer, "\n"));
  }
  ~TXvfb() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  const std::string& Name() const { return FName; }

 private:
  pid_t FPid = -1;
  std::string FName;
};

// The server's damage reports, asked for by hand: a report of what a
// program drew on a window, by the request's own words.
class TDamage {
 public:
  // False where the server has no such reports.
  bool Start(Display* x) {
    FX = x;
    int error = 0;
    if (!XQueryExtension(x, "DAMAGE", &FOpcode, &FEvent, &error)) return false;
    XESetWireToEvent(x, FEvent + XDamageNotify, &TDamage::FromWire);
    // The server takes no other request of the extension before this one.
    Display* dpy = x;  // the name the request macros use
    LockDisplay(dpy);
    xDamageQueryVersionReq* q = nullptr;
    GetReq(DamageQueryVersion, q);
    q->reqType = static_cast<CARD8>(FOpcode);
    q->damageReqType = X_DamageQueryVersion;
    q->majorVersion = 1;
    q->minorVersion = 1;
    xDamageQueryVersionReply reply{};
    const Status ok = _XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xTrue);
    UnlockDisplay(dpy);
    SyncHandle();
    return ok != 0;
  }

  // Each drawing on Window from now on is reported as a rectangle.
  void Watch(Window window) {
    Display* dpy = FX;  // the name the request macros use
    LockDisplay(dpy);
    xDamageCreateReq* c = nullptr;
    GetReq(DamageCreate, c);
    c->reqType = static_cast<CARD8>(FOpcode);
    c->damageReqType = X_DamageCreate;
    c->damage = static_cast<CARD32>(XAllocID(dpy));
    c->drawable = static_cast<CARD32>(window);
    c->level = XDamageReportRawRectangles;
    UnlockDisplay(dpy);
    SyncHandle();
  }

  struct TReport {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window drawable;
    int x, y, width, height;
  };
  static_assert(sizeof(TReport) <= sizeof(XEvent));

  // The report an event is, or nullptr.
  const TReport* Of(const XEvent& e) const {
    return e.type == FEvent + XDamageNotify ? reinterpret_cast<const TReport*>(&e) : nullptr;
  }

 private:
  static Bool FromWire(Display* x, XEvent* to, xEvent* wire) {
    const auto* w = reinterpret_cast<const xDamageNotifyEvent*>(wire);
    auto* r = reinterpret_cast<TReport*>(to);
    r->type = w->type & 0x7F;
    r->serial = _XSetLastRequestRead(x, reinterpret_cast<xGenericReply*>(wire));
    r->send_event = (w->type & 0x80) != 0;
    r->display = x;
    r->drawable = w->drawable;
    r->x = w->area.x;
    r->y = w->area.y;
    r->width = w->area.width;
    r->height = w->area.height;
    return True;
  }

  Display* FX = nullptr;
  int FOpcode = 0;
  int FEvent = 0;
};

// What of a window the program drew since it was mapped.
struct TDrawn {
  int Width = 0, Height = 0;
  bool Mapped = false;
  std::vector<bool> Pixels;
  long Count = 0;

  void Add(int x, int y, int w, int h) {
    for (int row = std::max(0, y); row < std::min(Height, y + h); ++row)
      for (int col = std::max(0, x); col < std::min(Width, x + w); ++col) {
        std::vector<bool>::reference pixel = Pixels[static_cast<std::size_t>(row) * Width + col];
        if (!pixel) {
          pixel = true;
          ++Count;
        }
      }
  }
  bool Whole() const { return Mapped && Count == static_cast<long>(Width) * Height; }
};

struct TStart {
  double Seconds = -1;  // -1: no picture came; -2: it may have come before it was watched
  double MappedSeconds = -1;
  double CpuSeconds = 0;
  double PeakMiB = 0;
};

// A map of Window already in the queue.
Bool LookForMap(Display*, XEvent* queued, XPointer arg) {
  auto* look = reinterpret_cast<std::pair<Window, bool>*>(arg);
  if (queued->type == MapNotify && queued->xmap.window == look->first) look->second = true;
  return False;  // looks at the queue, takes nothing from it
}

// Starts `args` with `env` and waits until the first top-level window that
// is not an override-redirect one (a menu, a hint) is mapped and drawn
// whole; then measures and ends the program.
TStart StartUntilShown(Display* x, TDamage& damage, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  while (XPending(x)) {
    XEvent stale;
    XNextEvent(x, &stale);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  TStart result;
  const auto start = std::chrono::steady_clock::now();
  const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  std::map<Window, TDrawn> windows;
  bool shown = false;
  while (!shown && result.Seconds != -2) {
    if (since() * 1000 > kShownTimeoutMs) break;
    if (!XPending(x)) {
      pollfd p{ConnectionNumber(x), POLLIN, 0};
      poll(&p, 1, 100);
      continue;
    }
    XEvent e;
    XNextEvent(x, &e);
    if (e.type == CreateNotify && !e.xcreatewindow.override_redirect) {
      const Window w = e.xcreatewindow.window;
      damage.Watch(w);
      XSync(x, False);
      // A window mapped before its reports were asked for may have been
      // drawn unseen: the run does not count.
      std::pair<Window, bool> look{w, false};
      XEvent ignored;
      XCheckIfEvent(x, &ignored, &LookForMap, reinterpret_cast<XPointer>(&look));
      if (look.second) result.Seconds = -2;
      TDrawn& d = windows[w];
      d.Width = e.xcreatewindow.width;
      d.Height = e.xcreatewindow.height;
      d.Pixels.assign(static_cast<std::size_t>(d.Width) * d.Height, false);
    } else if (e.type == ConfigureNotify && windows.count(e.xconfigure.window)) {
      TDrawn& d = windows[e.xconfigure.window];
      if (d.Width != e.xconfigure.width || d.Height != e.xconfigure.height) {
        // Drawn anew in the new size.
        d.Width = e.xconfigure.width;
        d.Height = e.xconfigure.height;
        d.Pixels.assign(static_cast<std::size_t>(d.Width) * d.Height, false);
        d.Count = 0;
      }
    } else if (e.type == MapNotify && windows.count(e.xmap.window)) {
      windows[e.xmap.window].Mapped = true;
      if (result.MappedSeconds < 0) result.MappedSeconds = since();
    } else if (const TDamage::TReport* r = damage.Of(e)) {
      const auto found = windows.find(r->drawable);
      if (found != windows.end() && found->second.Mapped) {
        found->second.Add(r->x, r->y, r->width, r->height);
        shown = found->second.Whole();
      }
    }
  }
  if (shown) {
    result.Seconds = since();
    result.CpuSeconds = TreeCpu(pid);
    result.PeakMiB = PeakMiBOf(pid);
  }
  kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultPairs;
  TXvfb server;
  if (server.Name().empty()) {
    std::fprintf(stderr, "Xvfb could not be started\n");
    return 1;
  }
  Display* x = nullptr;
  for (int i = 0; i < 100 && !x; ++i) {
    x = XOpenDisplay(server.Name().c_str());
    if (!x) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!x) {
    std::fprintf(stderr, "%s could not be opened\n", server.Name().c_str());
    return 1;
  }
  TDamage damage;
  if (!damage.Start(x)) {
    std::fprintf(stderr, "%s reports no drawing (DAMAGE)\n", server.Name().c_str());
    XCloseDisplay(x);
    return 1;
  }
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, False);

  const fs::path dir = fs::temp_directory_path() / ("orv-bench-start-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The environment of this program with the display and the wizard's
  // private folders; no other back end or display may be chosen from it.
  std::vector<std::string> env;
  const auto chosenHere = [](const std::string& v) {
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "ORV_BACKEND=", "ORV_MACHINE_DIR=", "ORV_REGISTRY_DIR=",
                             "ORV_WEB_SERVER=", "ORV_EXIT_AFTER_MS=", "SDL_VIDEODRIVER="})
      if (v.rfind(name, 0) == 0) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!chosenHere(*e)) env.emplace_back(*e);
  env.push_back("DISPLAY=" + server.Name());
  env.push_back("ORV_BACKEND=sdl");
  env.push_back("ORV_MACHINE_DIR=" + (dir / "machine").string());
  env.push_back("ORV_REGISTRY_DIR=" + (dir / "registry").string());
  env.push_back("ORV_WEB_SERVER=http://127.0.0.1:9");

  const std::vector<std::string> wizard{argc > 2 ? argv[2] : ORV_WIZARD_PROGRAM};
  std::vector<std::string> reference{"/usr/bin/xmessage", "ORVANE-Konfiguration"};
  if (argc > 3) reference.assign(argv + 3, argv + argc);
  const std::string name = fs::path(reference[0]).filename().string();
  const char* ref = name.c_str();
  std::vector<double> wa, wb, wr, pa, pb, ca, cb, cr, ma, mb;
  int result = 0;
  const auto run = [&](const std::vector<std::string>& args) {
    TStart s;
    for (int t = 0; t < kTries && (t == 0 || s.Seconds == -2); ++t) s = StartUntilShown(x, damage, args, env);
    return s;
  };
  std::printf("pair  wizard (s)  %s (s)  wall ratio  wizard cpu  %s cpu  cpu ratio  wizard MiB  %s MiB  mapped (s)\n",
              ref, ref, ref);
  for (int i = 0; i <= pairs; ++i) {
    TStart a, b;
    if (i % 2 == 0) {
      a = run(wizard);
      b = run(reference);
    } else {
      b = run(reference);
      a = run(wizard);
    }
    if (a.Seconds < 0 || b.Seconds < 0) {
      std::fprintf(stderr, "%s drew no window\n", a.Seconds < 0 ? "the wizard" : ref);
      result = 1;
      break;
    }
    if (i == 0) continue;  // warm-up
    wa.push_back(a.Seconds);
    wb.push_back(b.Seconds);
    wr.push_back(a.Seconds / b.Seconds);
    pa.push_back(a.MappedSeconds);
    pb.push_back(b.MappedSeconds);
    ca.push_back(a.CpuSeconds);
    cb.push_back(b.CpuSeconds);
    cr.push_back(a.CpuSeconds / b.CpuSeconds);
    ma.push_back(a.PeakMiB);
    mb.push_back(b.PeakMiB);
    std::printf("%4d  %10.3f  %12.3f  %10.2f  %10.3f  %12.3f  %9.2f  %10.1f  %12.1f  %.3f / %.3f\n", i, a.Seconds,
                b.Seconds, wr.back(), a.CpuSeconds, b.CpuSeconds, cr.back(), a.PeakMiB, b.PeakMiB, a.MappedSeconds,
                b.MappedSeconds);
  }
  if (result == 0) {
    const auto row = [](const std::string& what, const std::vector<double>& v, const char* format) {
      const TSpread s = SpreadOf(v);
      std::printf("%-32s", what.c_str());
      std::printf(format, s.Min);
      std::printf(format, s.Median);
      std::printf(format, s.Max);
      std::printf("\n");
    };
    std::printf("\n%d pairs                                min     median        max\n", pairs);
    row("wizard (s)", wa, " %10.3f");
    row(name + " (s)", wb, " %10.3f");
    row("wall wizard / " + name, wr, " %10.2f");
    row("wizard mapped (s)", pa, " %10.3f");
    row(name + " mapped (s)", pb, " %10.3f");
    row("wizard cpu (s)", ca, " %10.3f");
    row(name + " cpu (s)", cb, " %10.3f");
    row("cpu wizard / " + name, cr, " %10.2f");
    row("wizard peak (MiB)", ma, " %10.1f");
    row(name + " peak (MiB)", mb, " %10.1f");
  }
  XCloseDisplay(x);
  fs::remove_all(dir);
  return result;
}
