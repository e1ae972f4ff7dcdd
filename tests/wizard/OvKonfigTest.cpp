// The wizard's program as a user starts it: on a machine without a display it
// says in one line what it needs and ends with a failure status, instead of
// running unseen; on a display, or unseen when asked, it ends cleanly when
// told to by a signal.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "klx/controls/KLXSpeedButton.h"
#include "tests/platform/os/OsTestSupport.h"
#include "tests/support/Services.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/wizard/WizardTestSupport.h"
#include "tests/wizard/XCoveringWindow.h"
#include "wizard/OVKonfMain.h"

extern char** environ;

namespace {

// Generous for a program built with the sanitizers; it ends at once when right.
constexpr int kRunLimitMs = 60000;
constexpr int kStepMs = 20;

struct TRun {
  bool ended = false;
  int status = 0;
  std::string err;
};

// Starts the program with the test's environment minus `unset`, plus `extra`;
// `started` is told its process id once; kills it when it runs past the limit.
TRun StartWizard(const std::vector<std::string>& unset, const std::vector<std::string>& extra,
                 const std::function<void(pid_t)>& started = nullptr) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool drop = false;
    for (const std::string& name : unset) drop = drop || entry.rfind(name + "=", 0) == 0;
    for (const std::string& add : extra) drop = drop || entry.rfind(add.substr(0, add.find('=') + 1), 0) == 0;
    if (!drop) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  TRun run;
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::string program = ORV_BINARY_DIR "/wizard/ovkonfig";
  char* argv[] = {program.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(err[1]);
  if (spawned != 0) {
    close(err[0]);
    return run;
  }
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  if (started) started(child);
  char buffer[512];
  for (int waited = 0; waited < kRunLimitMs && !run.ended; waited += kStepMs) {
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, static_cast<std::size_t>(n));
    run.ended = waitpid(child, &run.status, WNOHANG) == child;
    if (!run.ended) std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  }
  if (!run.ended) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, static_cast<std::size_t>(n));
  close(err[0]);
  return run;
}

TEST(OvKonfig, WithoutADisplayItSaysWhatItNeedsAndEnds) {
  const TempDir temp;
  const std::filesystem::path& machine = temp.Path();
  const std::string machineDir = "ORV_MACHINE_DIR=" + machine.string();
  // The system's bus library keeps memory from a display that failed to open;
  // none of this program's own.
  const std::filesystem::path suppressions = machine / "lsan.supp";
  std::ofstream(suppressions) << "leak:libdbus-1.so\n";
  const std::string leaks = "LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions.string();
  struct Case {
    const char* what;
    std::vector<std::string> unset;
    std::vector<std::string> extra;
  };
  const Case cases[] = {
      {"no display named", {"DISPLAY", "WAYLAND_DISPLAY", "ORV_BACKEND"}, {machineDir}},
      // A display that is named but cannot be opened (a dead forwarding).
      {"a display that is not there",
       {"WAYLAND_DISPLAY", "ORV_BACKEND"},
       {machineDir, leaks, "DISPLAY=/nonexistent/x11-socket:0", "SDL_VIDEODRIVER=x11"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TRun run = StartWizard(c.unset, c.extra);
    ASSERT_TRUE(run.ended) << "the program kept running without a display";
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_NE(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.err.find("needs a graphical display"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ORV_BACKEND=headless"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

// Whether the process has its own handlers for SIGTERM and SIGINT yet.
bool CatchesEndSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const unsigned long long wanted = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & wanted) == wanted;
  return false;
}

// The most the wizard may hold in memory once its first window is shown,
// unseen and on a display.
constexpr long kStartUpLimitKb = 30 * 1024;
constexpr long kStartUpLimitOnDisplayKb = 29 * 1024;

// Whether this build's programs are built as users get them: the sanitizers
// and an unoptimised build take memory of their own, so a bound means nothing there.
const char* UnfairMemoryBuild() {
#if defined(__SANITIZE_ADDRESS__)
  return "built with the sanitizers";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return "built with the sanitizers";
#endif
#endif
#ifndef NDEBUG
  return "a debug build";
#endif
  return nullptr;
}

// Processor ticks the process has used so far; -1 once it is gone.
long long Ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The fields after the command's name, which is in parentheses.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

// Waits (bounded) until the process has used no processor time for a
// second, then reads its resident memory in kB (0 when it could not).
long IdleResidentKb(pid_t pid) {
  long long last = Ticks(pid);
  int quiet = 0;
  for (int waited = 0; waited < kRunLimitMs && quiet < 10 && last >= 0; waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long long now = Ticks(pid);
    quiet = now == last ? quiet + 1 : 0;
    last = now;
  }
  if (quiet < 10) return 0;
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
  return 0;
}

// Starts the wizard as users start it (Unset left out of the environment,
// Env added, its machine and registry in a temporary folder, no update
// server), reads its resident kB once it has come to rest (0 when it did
// not), and ends it.
long RestingResidentKb(const std::vector<std::string>& unset, std::vector<std::string> env, TRun& run) {
  const TempDir temp;
  env.push_back("ORV_MACHINE_DIR=" + (temp.Path() / "m").string());
  env.push_back("ORV_REGISTRY_DIR=" + (temp.Path() / "r").string());
  env.push_back("ORV_WEB_SERVER=http://127.0.0.1:9");
  long rssKb = 0;
  run = StartWizard(unset, env, [&](pid_t child) {
    rssKb = IdleResidentKb(child);
    kill(child, SIGTERM);
  });
  return rssKb;
}

// Started as users start it, the wizard with its main form shown stays
// within its memory bound.
TEST(OvKonfig, StartUpMemoryWithoutADisplayStaysWithinTheBound) {
  if (const char* why = UnfairMemoryBuild()) GTEST_SKIP() << "memory is not measured in " << why;
  TRun run;
  const long rssKb = RestingResidentKb({"DISPLAY", "WAYLAND_DISPLAY"}, {"ORV_BACKEND=headless"}, run);
  ASSERT_TRUE(run.ended) << run.err;
  ASSERT_GT(rssKb, 0) << "the wizard did not come to rest: " << run.err;
  EXPECT_LT(rssKb, kStartUpLimitKb) << "resident kB once shown";
}

// Unseen, as tests and screenshots run it, the wizard ends on the same
// signals the same way.
TEST(OvKonfig, EndSignalsCloseTheWizardWithoutADisplay) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    const TempDir temp;
    bool caught = false;
    const TRun run = StartWizard(
        {"DISPLAY", "WAYLAND_DISPLAY"},
        {"ORV_BACKEND=headless", "ORV_MACHINE_DIR=" + (temp.Path() / "m").string(),
         "ORV_REGISTRY_DIR=" + (temp.Path() / "r").string(), "ORV_WEB_SERVER=http://127.0.0.1:9"},
        [&](pid_t child) {
          for (int waited = 0; waited < kRunLimitMs && !caught; waited += kStepMs) {
            caught = CatchesEndSignals(child);
            if (!caught) std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
          }
          kill(child, signal);
        });
    EXPECT_TRUE(caught) << run.err;
    ASSERT_TRUE(run.ended) << "the program kept running after the signal";
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  }
}

// Answers every request on a loopback port with one control file, and
// counts the answers, on a thread of its own until it goes.
class TControlFileServer {
 public:
  explicit TControlFileServer(std::string control) : FControl(std::move(control)) {
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(FListener, 4) == 0 &&
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~TControlFileServer() {
    FStop = true;
    FThread.join();
    ::close(FListener);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort); }
  int Served() const { return FServed; }

 private:
  void Serve() {
    while (!FStop) {
      pollfd p{FListener, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string request;
      char buffer[1024];
      for (ssize_t n; request.find("\r\n\r\n") == std::string::npos &&
                      (n = ::recv(client, buffer, sizeof buffer, 0)) > 0;)
        request.append(buffer, static_cast<std::size_t>(n));
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(FControl.size()) +
                                 "\r\nConnection: close\r\n\r\n" + FControl;
      const bool sent = ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL) ==
                        static_cast<ssize_t>(answer.size());
      ::close(client);
      if (sent) ++FServed;
    }
  }
  std::string FControl;
  int FListener = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FServed{0};
  std::thread FThread;
};

// Whether the process has `file` open.
bool HasOpen(pid_t pid, const std::filesystem::path& file) {
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(fd.path(), linkError) == file) return true;
  }
  return false;
}

// Whether the process has `file` open, or a process it started (the update
// check looks at local files in a process of its own).
bool ItOrItsWorkerHasOpen(pid_t pid, const std::filesystem::path& file) {
  if (HasOpen(pid, file)) return true;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    int parent = -1;
    if (close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %*c %d", &parent) == 1 &&
        parent == pid && HasOpen(std::stoi(name), file))
      return true;
  }
  return false;
}

// The control file of the update check at start-up names a local file to
// compare with that never ends or takes hours to read: a device, a FIFO
// nobody writes to, a sparse file of a terabyte. Closed meanwhile, the window
// goes and the program ends, successfully.
TEST(OvKonfig, TheWindowClosesDuringAnUpdateCheckOfALocalFileThatNeverEnds) {
  const TempDir temp;
  const std::filesystem::path fifo = temp.Path() / "fifo", huge = temp.Path() / "huge.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  { std::ofstream(huge).put('x'); }
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 40);
  struct Case {
    std::string local;
    const char* keys;
    bool waitForTheReading;  // closed once the program reads the file
  } cases[] = {
      {"/dev/zero", "newchecksum=1", false},
      {"/dev/zero", "newversion=9.0", false},
      {fifo.string(), "newchecksum=1", false},
      {fifo.string(), "newversion=9.0", false},
      {huge.string(), "newchecksum=1", true},
      {huge.string(), "newversion=9.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local + " " + c.keys);
    TControlFileServer server("[update]\r\n" + std::string(c.keys) + "\r\nlocalversion=" + c.local + "\r\n");
    std::filesystem::create_directories(temp.Path() / "t");
    bool caught = false, asked = false, reading = !c.waitForTheReading;
    const TRun run = StartWizard(
        {"DISPLAY", "WAYLAND_DISPLAY"},
        {"ORV_BACKEND=headless", "ORV_MACHINE_DIR=" + (temp.Path() / "m").string(),
         "ORV_REGISTRY_DIR=" + (temp.Path() / "r").string(), "TMPDIR=" + (temp.Path() / "t").string(),
         "ORV_WEB_SERVER=" + server.Url()},
        [&](pid_t child) {
          for (int waited = 0; waited < kRunLimitMs && !(caught && asked && reading); waited += kStepMs) {
            caught = CatchesEndSignals(child);
            asked = server.Served() > 0;
            if (asked && !reading) reading = ItOrItsWorkerHasOpen(child, huge);
            if (!(caught && asked && reading)) std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
          }
          kill(child, SIGTERM);
        });
    EXPECT_TRUE(caught && asked && reading) << "the check did not get to the file: " << run.err;
    ASSERT_TRUE(run.ended) << "the program kept running after its window was closed";
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << "nobody wrote into the FIFO's place";
}

using OvKonfigSdl = SdlDisplayTest;

// The desktop's log-out and Ctrl+C in a terminal end the wizard as its
// close box does: the program ends by itself, successfully, with nothing
// for the sanitizers to report.
TEST_F(OvKonfigSdl, EndSignalsCloseTheWizard) {
  RunOnSdlDisplay([](TXUser& user) {
    for (int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
      const TempDir temp;
      // The system's bus library, which the display library starts, keeps
      // memory to the end; none of this program's own.
      const std::filesystem::path suppressions = temp.Path() / "lsan.supp";
      std::ofstream(suppressions) << "leak:libdbus-1.so\n";
      bool shown = false;
      const TRun run = StartWizard(
          {"ORV_BACKEND", "WAYLAND_DISPLAY"},
          {"DISPLAY=" + user.DisplayName(), "SDL_VIDEODRIVER=x11", "ORV_MACHINE_DIR=" + (temp.Path() / "m").string(),
           "LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions.string(),
           "ORV_REGISTRY_DIR=" + (temp.Path() / "r").string(), "ORV_WEB_SERVER=http://127.0.0.1:9"},
          [&](pid_t child) {
            // The window is up once the middle of the bare black screen
            // changes; a program built with the sanitizers may take a while.
            shown = user.WaitWhilePixel(640, 512, 0x000000);
            kill(child, signal);
          });
      EXPECT_TRUE(shown) << "no window appeared: " << run.err;
      ASSERT_TRUE(run.ended) << "the program kept running after the signal";
      ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
      EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
      EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    }
  });
}

// On a desktop without a session bus the wizard starts none: the bus
// library would run dbus-launch for the display library's input-method
// lookup (a copy of this program and a bus daemon). The stand-in found on the
// search path notes that it was run; the bus library looks in its own folder
// first, where this machine has no dbus-launch.
TEST_F(OvKonfigSdl, StartsNoSessionBusWhereTheDesktopHasNone) {
  if (std::filesystem::exists("/usr/bin/dbus-launch")) GTEST_SKIP() << "the stand-in would not be the one run";
  RunOnSdlDisplay([](TXUser& user) {
    const TempDir temp;
    const std::filesystem::path bin = temp.Path() / "bin", runtime = temp.Path() / "runtime";
    const std::filesystem::path ran = temp.Path() / "dbus-launch-ran";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(runtime);
    std::ofstream(bin / "dbus-launch") << "#!/bin/sh\ntouch '" << ran.string() << "'\nexit 1\n";
    std::filesystem::permissions(bin / "dbus-launch", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    const std::filesystem::path suppressions = temp.Path() / "lsan.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    bool shown = false;
    const TRun run = StartWizard(
        {"ORV_BACKEND", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"},
        {"DISPLAY=" + user.DisplayName(), "SDL_VIDEODRIVER=x11", "PATH=" + bin.string() + ":" + (path ? path : ""),
         "XDG_RUNTIME_DIR=" + runtime.string(), "ORV_MACHINE_DIR=" + (temp.Path() / "m").string(),
         "LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions.string(),
         "ORV_REGISTRY_DIR=" + (temp.Path() / "r").string(), "ORV_WEB_SERVER=http://127.0.0.1:9"},
        [&](pid_t child) {
          shown = user.WaitWhilePixel(640, 512, 0x000000);
          kill(child, SIGTERM);
        });
    EXPECT_TRUE(shown) << "no window appeared: " << run.err;
    ASSERT_TRUE(run.ended) << "the program kept running after the signal";
    EXPECT_FALSE(std::filesystem::exists(ran)) << "dbus-launch was run";
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  });
}

// Where the database page's menu button and its connection test button lie,
// from the corner of the main form's client area, as the program lays the
// form out.
struct TDatabaseTestSpots {
  TPoint menu, test;
};
TDatabaseTestSpots DatabaseTestSpots() {
  const TempDir temp;
  const EnvGuard machine("ORV_MACHINE_DIR", temp.Path() / "m");
  const EnvGuard registry("ORV_REGISTRY_DIR", temp.Path() / "r");
  std::unique_ptr<TOvKonfFrmMain> form(CreateComponent<TOvKonfFrmMain>(nullptr));
  const TPoint corner = form->ClientToScreen(TPoint{0, 0});
  auto spot = [&](TControl* c) {
    const TPoint p = c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2});
    return TPoint{p.x - corner.x, p.y - corner.y};
  };
  return TDatabaseTestSpots{spot(form->btnMenDatenbank), spot(form->btnSQLTextConnection)};
}

// The desktop's log-out while a connection test waits for a server that
// takes the connection and says nothing: the wizard ends at once, as when it
// is idle, instead of after the connection's time-out of a minute.
TEST_F(OvKonfigSdl, EndSignalDuringAConnectionTestEndsTheWizardAtOnce) {
  if (wizard_test::Env("ORV_TEST_ODBCSYSINI").empty()) ORV_SKIP_WITHOUT_SERVICE() << "no ODBC test drivers";
  RunOnSdlDisplay(
      [](TXUser& user) {
        wizard_test::OdbcDir();  // the drivers, for the program too
        const TDatabaseTestSpots spots = DatabaseTestSpots();
        const TPoint menu = spots.menu, test = spots.test;
        wizard_test::TSilentServer server;
        ASSERT_NE(server.Port(), 0);
        const TempDir temp;
        const std::filesystem::path ini = temp.Path() / "m" / "documents" / "Tolmera" / "ORVANE.INI";
        std::filesystem::create_directories(ini.parent_path());
        std::ofstream(ini) << "[Options]\r\nDatabaseDriverName=MSSQL\r\nDatabaseServerName=127.0.0.1,"
                           << server.Port() << "\r\nDatabaseName=DB\r\nDatabaseUser=sa\r\nUseSQLUser=1\r\n";
        const std::filesystem::path suppressions = temp.Path() / "lsan.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\n";
        bool called = false;
        std::chrono::steady_clock::time_point signalled;
        const TRun run = StartWizard(
            {"ORV_BACKEND", "WAYLAND_DISPLAY"},
            {"DISPLAY=" + user.DisplayName(), "SDL_VIDEODRIVER=x11", "ORV_MACHINE_DIR=" + (temp.Path() / "m").string(),
             "LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions.string(),
             "ORV_REGISTRY_DIR=" + (temp.Path() / "r").string(), "ORV_WEB_SERVER=http://127.0.0.1:9"},
            [&](pid_t child) {
              // The user opens the database page and starts the test, again
              // while the window is not up yet or the page not shown, until
              // the server is called (a started test holds back further clicks).
              constexpr int kCallerPollMs = 500;
              for (const TXWait wait; wait.Running() && !called;) {
                for (const TXManagedWindow& w : XManagedWindows(user.DisplayName()))
                  if (w.title == "ORVANE Konfiguration" && w.width > 0) {
                    user.Click(w.x + menu.x, w.y + menu.y);
                    user.Click(w.x + test.x, w.y + test.y);
                  }
                called = server.WaitForCaller(kCallerPollMs);
              }
              signalled = std::chrono::steady_clock::now();
              kill(child, SIGTERM);
            });
        const auto took = std::chrono::steady_clock::now() - signalled;
        ASSERT_TRUE(called) << "the connection test did not call the server: " << run.err;
        ASSERT_TRUE(run.ended) << "the program kept running after the signal";
        // The connection's time-out is a minute; ending at once takes a
        // fraction of a second, a few where the machine is loaded.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 20) << "ended only with the time-out";
        ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
        EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
      },
      TXDesktop::WithWindowManager);
}

// On a display the wizard holds SDL's libraries and its window's picture
// besides; it comes to rest within a bound of its own (the bound only where
// the build is as users get it).
// An X server that answers while SDL does not start (a video driver the
// library lacks): the display is opened beside the start, so this shows only
// once the forms are read, and also where reading them has a message to
// show (a settings file that is a folder). The wizard ends with a clear word
// and does not wait unseen.
TEST_F(OvKonfigSdl, EndsWithAClearWordWhereSdlDoesNotStartOnTheDisplay) {
  RunOnSdlDisplay([](TXUser& user) {
    for (const bool settingsUnreadable : {false, true}) {
      SCOPED_TRACE(settingsUnreadable ? "settings file unreadable" : "settings file readable");
      const TempDir temp;
      const std::filesystem::path machine = temp.Path() / "m";
      if (settingsUnreadable) {
        for (const char* name : {"ORVANE", "ORVANE.INI", "ORVANE.ini"})
          std::filesystem::create_directories(machine / "documents" / "Tolmera" / name);
      }
      const std::filesystem::path suppressions = temp.Path() / "lsan.supp";
      std::ofstream(suppressions) << "leak:libdbus-1.so\n";
      const TRun run = StartWizard(
          {"ORV_BACKEND", "WAYLAND_DISPLAY"},
          {"DISPLAY=" + user.DisplayName(), "SDL_VIDEODRIVER=no-such-driver", "ORV_MACHINE_DIR=" + machine.string(),
           "LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions.string(),
           "ORV_REGISTRY_DIR=" + (temp.Path() / "r").string(), "ORV_WEB_SERVER=http://127.0.0.1:9"});
      ASSERT_TRUE(run.ended) << "the program kept running unseen: " << run.err;
      ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
      EXPECT_NE(WEXITSTATUS(run.status), 0) << run.err;
      EXPECT_TRUE(run.err.find("needs a graphical display") != std::string::npos ||
                  run.err.find("display could not be opened") != std::string::npos)
          << run.err;
      EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    }
  });
}

TEST_F(OvKonfigSdl, StartUpMemoryOnADisplayStaysWithinTheBound) {
  RunOnSdlDisplay([](TXUser& user) {
    TRun run;
    const long rssKb = RestingResidentKb({"ORV_BACKEND", "WAYLAND_DISPLAY"},
                                         {"DISPLAY=" + user.DisplayName(), "SDL_VIDEODRIVER=x11"}, run);
    ASSERT_TRUE(run.ended) << run.err;
    ASSERT_GT(rssKb, 0) << "the wizard did not come to rest: " << run.err;
    if (!UnfairMemoryBuild()) {
      EXPECT_LT(rssKb, kStartUpLimitOnDisplayKb) << "resident kB once shown";
    }
  });
}

}  // namespace
