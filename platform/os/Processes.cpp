// Programs started with posix_spawn, their handles and exit codes, the
// platform's command-line quoting rules, and this program's command line.
#include "platform/os/Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "platform/os/FilePlacement.h"
#include "platform/os/StartedWindow.h"
#include "platform/rtl/UnitRegistry.h"

// Starts programs through posix_spawn and keeps each one behind a kernel-object handle whose
// waiting, exit code and termination rest on one non-blocking waitpid. CreateProcess and
// StartProcess both end in Spawn, which checks the program and folder before it starts anything;
// later calls find the object again through ProcessOf. A child whose handle closes too early moves
// to an orphan list that later starts sweep. The command-line functions split and join text by one
// set of backslash rules, and this program's arguments load once under a lock. RunAside forks a
// worker and reads its framed messages from a pipe.
extern char** environ;

namespace orv::detail {
namespace {

// Processes whose handle was closed while they still ran: reaped later so
// that no zombie stays behind.
struct Orphans {
  std::mutex lock;
  std::set<pid_t> pids;
};

Orphans* gOrphans = nullptr;

// Makes the list on the first call. The unit's start below makes that call, so the list is there
// before a process handle can need it in ordinary running.
Orphans& OrphanList() {
  if (!gOrphans) gOrphans = new Orphans;
  return *gOrphans;
}

void ReapOrphans() {
  Orphans& orphans = OrphanList();
  std::lock_guard guard(orphans.lock);
  // With WNOHANG waitpid answers 0 while the child still runs, and only then does the entry stay.
  // Its pid (now collected) and -1 (no longer a child) both drop the entry; erase hands back the
  // next iterator, which keeps the loop valid.
  for (auto it = orphans.pids.begin(); it != orphans.pids.end();) {
    const pid_t r = ::waitpid(*it, nullptr, WNOHANG);
    it = r == 0 ? std::next(it) : orphans.pids.erase(it);
  }
}

// Shutdown makes one last sweep and does not wait for children that still run; these outlive the
// list.
ORV_UNIT(OsProcessReaper, UnitLevel::Os, 20, [] { OrphanList(); }, [] {
  ReapOrphans();
  delete gOrphans;
  gOrphans = nullptr;
});

// One started child. Its status can be collected by waitpid just once, so waiting, exit code and
// termination all ask Reap, which keeps the outcome for later callers.
class TProcessObject final : public TKernelObject {
 public:
  explicit TProcessObject(pid_t pid) : FPid(pid) {
    // The descriptor turns readable when the child ends, which lets Block sleep in poll. Where the
    // system call fails it is -1, and Block falls back to plain sleeping.
    FPidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  }
  ~TProcessObject() override {
    if (FPidFd >= 0) ::close(FPidFd);
    // Closing a handle must not wait for the program: a child still running goes to the orphan
    // list, and its exit code is dropped when it is reaped there.
    if (!Reap()) {
      Orphans& orphans = OrphanList();
      std::lock_guard guard(orphans.lock);
      orphans.pids.insert(FPid);
    }
  }

  bool TrySignal() override { return Reap(); }

  // Sleeps until the child ends or the time is over, without collecting the status; that is left
  // to TrySignal. Without a descriptor the whole time is slept, even if the child ends sooner.
  void Block(DWORD ms) override {
    if (FPidFd >= 0) {
      pollfd pfd{FPidFd, POLLIN, 0};
      ::poll(&pfd, 1, static_cast<int>(ms));
    } else if (ms) {
      ::usleep(ms * 1000);
    }
  }

  // Collects the status if the child has ended and tells whether it has. Once FReaped is set,
  // waitpid is not asked again, because the system may give the pid to another process.
  bool Reap() {
    std::lock_guard guard(FLock);
    if (FReaped) return true;
    int status = 0;
    const pid_t r = ::waitpid(FPid, &status, WNOHANG);
    if (r == FPid) {
      FReaped = true;
      // A normal exit keeps its own code even after Terminate: the child may have finished by
      // itself before the signal reached it.
      if (WIFEXITED(status)) {
        FExitCode = static_cast<DWORD>(WEXITSTATUS(status));
      } else if (WIFSIGNALED(status)) {
        // A crash with SIGSEGV (11) reports 139. After Terminate(3) the death by SIGKILL (9)
        // reports 3, not 137.
        FExitCode = FTerminated ? FTerminateCode : static_cast<DWORD>(128 + WTERMSIG(status));
      }
    } else if (r < 0 && errno == ECHILD) {
      FReaped = true;  // reaped elsewhere: the exit code is lost
      FExitCode = FTerminated ? FTerminateCode : 0;
    }
    return FReaped;
  }

  DWORD ExitCode() {
    // Reap takes FLock itself and the mutex is not recursive, so the lock for reading the code is
    // taken only after Reap has returned.
    if (!Reap()) return STILL_ACTIVE;
    std::lock_guard guard(FLock);
    return FExitCode;
  }

  bool Terminate(UINT code) {
    // A child that has ended by now is collected here and answers false, so its own exit code
    // stands.
    if (Reap()) return false;
    {
      // The code is noted before the signal goes out: another thread may collect the child right
      // after the kill and must find it there.
      std::lock_guard guard(FLock);
      FTerminated = true;
      FTerminateCode = code;
    }
    return ::kill(FPid, SIGKILL) == 0;
  }

  pid_t Pid() const { return FPid; }

 private:
  std::mutex FLock;
  pid_t FPid;
  int FPidFd = -1;
  bool FReaped = false;
  // Matters for a death by signal or a lost status; see Reap.
  bool FTerminated = false;
  UINT FTerminateCode = 0;
  // Holds a result only once FReaped is set; until then ExitCode answers STILL_ACTIVE.
  DWORD FExitCode = 0;
};

// Null when the handle belongs to another kind of object. The shared pointer keeps the object
// alive for the caller's work, even if another thread closes the handle meanwhile.
std::shared_ptr<TProcessObject> ProcessOf(HANDLE handle) {
  return std::dynamic_pointer_cast<TProcessObject>(FindHandle(handle));
}

// Takes the error number that posix_spawn returns (it does not report through errno). Causes
// without a case of their own become access denied.
LONG SpawnError(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_ACCESS_DENIED;
  }
}

// Directories carry the execute bit too, so the test for a regular file is needed. stat follows
// links, so a link to a program counts as one.
bool IsExecutableFile(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// The program as an absolute path, found the way a shell would; the error
// the platform reports when it cannot be run.
LONG ResolveProgram(const std::string& program, std::filesystem::path& resolved) {
  namespace fs = std::filesystem;
  if (program.empty()) return ERROR_FILE_NOT_FOUND;
  if (program.find('/') != std::string::npos) {
    std::error_code ec;
    // Made absolute against this program's current folder, because the child changes into its own
    // folder before the program is run.
    const fs::path p = fs::absolute(program, ec);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
      // The folder decides the error: for /opt/x/run it is file not found when /opt/x exists, and
      // path not found when it does not.
      return fs::is_directory(p.parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    if (!S_ISREG(st.st_mode) || ::access(p.c_str(), X_OK) != 0) return ERROR_ACCESS_DENIED;
    resolved = p;
    return ERROR_SUCCESS;
  }
  const char* pathEnv = std::getenv("PATH");
  const std::string path = pathEnv ? pathEnv : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // An empty entry stands for the current folder: "/bin::/usr/bin" is searched as /bin, "." and
  // /usr/bin. The "<=" lets a colon at the end, or an empty PATH, give such an entry too.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = end > start ? path.substr(start, end - start) : ".";
    const fs::path candidate = fs::path(dir) / program;
    if (IsExecutableFile(candidate)) {
      std::error_code ec;
      resolved = fs::absolute(candidate, ec);
      return ERROR_SUCCESS;
    }
    start = end + 1;
  }
  return ERROR_FILE_NOT_FOUND;
}

HANDLE Spawn(const String& program, const std::vector<String>& argv, const String& directory,
             const std::vector<String>* environment, int showCommand) {
  std::filesystem::path resolved;
  if (const LONG rc = ResolveProgram(StringToUtf8(program), resolved); rc != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(rc));
    return nullptr;
  }
  const std::string dir = StringToUtf8(directory);
  if (!dir.empty()) {
    struct stat st {};
    // Checked beforehand, since posix_spawn would answer a missing folder with the same ENOENT as
    // a missing program.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(static_cast<DWORD>(ERROR_DIRECTORY));
      return nullptr;
    }
  }

  std::vector<std::string> args;
  for (const String& a : argv) args.push_back(StringToUtf8(a));
  // A program expects at least its own name in argv, so an empty list gets the resolved path.
  if (args.empty()) args.push_back(resolved.string());
  std::vector<char*> argp;
  // The pointers are taken once the list is complete: a growing vector moves its strings, and
  // pointers taken earlier would dangle.
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  std::vector<std::string> env;
  std::vector<char*> envp;
  if (environment) {
    for (const String& e : *environment) env.push_back(StringToUtf8(e));
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The change of folder happens in the child alone; this process keeps its current folder, which
  // its other threads share.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Blocked signals and an ignored SIGPIPE would otherwise pass to the new program. It starts with
  // an empty mask and the default SIGPIPE, so writing to a closed pipe ends it as usual.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // Each start that gets this far sweeps the orphans, so ended children do not pile up as zombies
  // in a long run.
  ReapOrphans();
  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, resolved.c_str(), &actions, &attr, argp.data(),
                                environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) {
    SetLastError(static_cast<DWORD>(SpawnError(err)));
    return nullptr;
  }
  ShowStartedWindow(pid, environment ? &env : nullptr, showCommand);
  return AddHandle(std::make_shared<TProcessObject>(pid));
}

bool IsBlank(Char c) { return c == u' ' || c == u'\t'; }

// Parses arguments from `pos` on with the rules for every argument but the first.
void ParseArguments(const String& line, std::size_t pos, std::vector<String>& out) {
  const std::size_t n = line.size();
  for (;;) {
    while (pos < n && IsBlank(line[pos])) ++pos;
    if (pos >= n) return;
    String arg;
    // Quotes may open and close in the middle of an argument: a"b c"d is one argument, ab cd. A
    // lone "" gives an empty argument, and an unclosed quote runs to the end of the line.
    bool quoted = false;
    while (pos < n && (quoted || !IsBlank(line[pos]))) {
      if (line[pos] == u'\\') {
        std::size_t slashes = 0;
        while (pos < n && line[pos] == u'\\') {
          ++slashes;
          ++pos;
        }
        if (pos < n && line[pos] == u'"') {
          // Three backslashes before a quote give one backslash and a literal quote. Four give two
          // backslashes, and the quote then switches grouping.
          arg.append(slashes / 2, u'\\');
          if (slashes % 2) {
            arg += u'"';
            ++pos;
          }
          // with an even count the quote is handled as a quote below
        } else {
          // No quote follows, so the backslashes stand for themselves, as in C:\dir\file.
          arg.append(slashes, u'\\');
        }
        continue;
      }
      if (line[pos] == u'"') {
        // Inside quotes a doubled quote is one literal quote and the quoting goes on: "a""b" gives
        // a"b.
        if (quoted && pos + 1 < n && line[pos + 1] == u'"') {
          arg += u'"';
          pos += 2;
          continue;
        }
        quoted = !quoted;
        ++pos;
        continue;
      }
      arg += line[pos++];
    }
    out.push_back(std::move(arg));
  }
}

std::string ExecutablePath() {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Empty when the link cannot be read, and ParamStr(0) is then empty too.
  return ec ? std::string() : p.string();
}

// Filled once, by main or from the system, and guarded by its lock. args[0] is what ParamStr(1)
// returns.
struct CommandLineState {
  std::mutex lock;
  bool loaded = false;
  std::vector<String> args;  // without the program
};

CommandLineState* gCommandLine = nullptr;

ORV_UNIT(OsCommandLine, UnitLevel::Os, 21, [] {}, [] {
  delete gCommandLine;
  gCommandLine = nullptr;
});

// Created on first use: main may hand over its arguments before the units start.
CommandLineState& CommandLine() {
  if (!gCommandLine) gCommandLine = new CommandLineState;
  return *gCommandLine;
}

// The caller holds the state's lock.
void LoadCommandLine(CommandLineState& state) {
  if (state.loaded) return;
  // Set before reading: if the file cannot be read, the list stays empty and no later call tries
  // again.
  state.loaded = true;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  bool first = true;
  while (start < all.size()) {
    // Each argument ends in a zero byte, so two zeros in a row mean an empty argument: "prog",
    // "-a" and "" come as prog\0-a\0\0 and give "-a" and "".
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (!first) state.args.push_back(Utf8ToString(all.substr(start, end - start)));
    first = false;
    start = end + 1;
  }
}

}  // namespace
}  // namespace orv::detail

using namespace orv::detail;

std::vector<String> CommandLineToArgv(const String& commandLine) {
  std::vector<String> argv;
  const std::size_t n = commandLine.size();
  std::size_t pos = 0;
  String program;
  if (n > 0 && commandLine[0] == u'"') {
    const std::size_t close = commandLine.find(u'"', 1);
    program = commandLine.substr(1, close == String::npos ? String::npos : close - 1);
    // What follows the closing quote directly starts the next argument: "my prog"x y gives my
    // prog, x and y.
    pos = close == String::npos ? n : close + 1;
  } else {
    while (pos < n && !IsBlank(commandLine[pos])) ++pos;
    program = commandLine.substr(0, pos);
  }
  // Only a line without characters gives no arguments. A line that begins with a blank yields an
  // empty program name first.
  if (n == 0) return argv;
  argv.push_back(std::move(program));
  ParseArguments(commandLine, pos, argv);
  return argv;
}

std::vector<String> SplitParameters(const String& parameters) {
  std::vector<String> args;
  ParseArguments(parameters, 0, args);
  return args;
}

String QuoteArgument(const String& argument) {
  // An empty argument needs quotes or it would vanish from the line. Backslashes alone need none,
  // as they are literal unless a quote follows.
  if (!argument.empty() && argument.find_first_of(u" \t\"") == String::npos) return argument;
  String out = u"\"";
  std::size_t slashes = 0;
  for (Char c : argument) {
    if (c == u'\\') {
      ++slashes;
      continue;
    }
    if (c == u'"') {
      // Backslashes are held back until the next character shows their meaning. For a\"b one is
      // pending, so 2*1+1 = 3 are written before the quote, which reads back as one backslash and
      // a literal quote.
      out.append(slashes * 2 + 1, u'\\');
    } else {
      out.append(slashes, u'\\');
    }
    slashes = 0;
    out += c;
  }
  // Undoubled, the last backslash of "a b\" would turn the closing quote into a literal one.
  out.append(slashes * 2, u'\\');  // before the closing quote
  out += u'"';
  return out;
}

String ArgvToCommandLine(const std::vector<String>& argv) {
  String line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i) line += u' ';
    // The program name knows no escapes: only quotes around it.
    if (i == 0) {
      line += argv[0].empty() || argv[0].find_first_of(u" \t") != String::npos ? u"\"" + argv[0] + u"\"" : argv[0];
    } else {
      line += QuoteArgument(argv[i]);
    }
  }
  return line;
}

BOOL CreateProcess(const Char* applicationName, const Char* commandLine, void* processAttributes,
                   void* threadAttributes, BOOL inheritHandles, DWORD creationFlags, const Char* environment,
                   const Char* currentDirectory, const STARTUPINFO* startupInfo, PROCESS_INFORMATION* processInfo) {
  std::vector<String> argv;
  if (commandLine && *commandLine) argv = CommandLineToArgv(commandLine);
  // The application name picks the file to run, while the command line still supplies the
  // arguments, including the name the program sees as its argv[0].
  String program = applicationName ? String(applicationName) : String();
  if (program.empty()) {
    if (argv.empty()) {
      SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
      return 0;
    }
    program = argv[0];
  }
  if (argv.empty()) argv.push_back(program);

  std::vector<String> env;
  if (environment) {
    // Each entry is skipped with its ending zero; an empty string ends the block. A block that is
    // empty from the start gives the child an empty environment, not the inherited one.
    for (const Char* p = environment; *p;) {
      String entry(p);
      p += entry.size() + 1;
      env.push_back(std::move(entry));
    }
  }
  const int show = startupInfo && (startupInfo->dwFlags & STARTF_USESHOWWINDOW) ? startupInfo->wShowWindow
                                                                                  : SW_SHOWNORMAL;
  const HANDLE process = Spawn(program, argv, currentDirectory ? String(currentDirectory) : String(),
                               environment ? &env : nullptr, show);
  if (!process) return 0;
  if (processInfo) {
    processInfo->hProcess = process;
    processInfo->hThread = nullptr;
    processInfo->dwProcessId = GetProcessId(process);
    processInfo->dwThreadId = 0;
  } else {
    // The caller has no way to get at the handle, so it is closed here; the program runs on.
    CloseHandle(process);
  }
  return 1;
}

HANDLE StartProcess(const std::vector<String>& argv, const String& directory, const std::vector<String>* environment,
                    int showCommand) {
  if (argv.empty()) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return nullptr;
  }
  // argv[0] is both the name to look up and the first argument the program sees.
  return Spawn(argv[0], argv, directory, environment, showCommand);
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  const auto object = ProcessOf(process);
  if (!object || !exitCode) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    return 0;
  }
  *exitCode = object->ExitCode();
  return 1;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  const auto object = ProcessOf(process);
  if (!object) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    return 0;
  }
  if (!object->Terminate(exitCode)) {
    SetLastError(static_cast<DWORD>(ERROR_ACCESS_DENIED));  // it has ended already
    return 0;
  }
  return 1;
}

DWORD GetProcessId(HANDLE process) {
  const auto object = ProcessOf(process);
  return object ? static_cast<DWORD>(object->Pid()) : 0;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

// Replaces arguments already loaded from the system, and marks the state as loaded so that a later
// query does not read them again.
void SetCommandLineArgs(int argc, char** argv) {
  CommandLineState& state = CommandLine();
  std::lock_guard guard(state.lock);
  state.loaded = true;
  state.args.clear();
  for (int i = 1; i < argc; ++i) state.args.push_back(Utf8ToString(argv[i] ? argv[i] : ""));
}

int ParamCount() {
  CommandLineState& state = CommandLine();
  std::lock_guard guard(state.lock);
  LoadCommandLine(state);
  return static_cast<int>(state.args.size());
}

String ParamStr(int index) {
  if (index == 0) return Utf8ToString(ExecutablePath());
  CommandLineState& state = CommandLine();
  std::lock_guard guard(state.lock);
  LoadCommandLine(state);
  // Valid numbers run from 1 to the count; others give an empty text, not an error.
  if (index < 0 || index > static_cast<int>(state.args.size())) return String();
  return state.args[static_cast<std::size_t>(index - 1)];
}

namespace orv::detail {

namespace {

// The longest pause between two calls of `Waiting` while the worker sends nothing.
constexpr int kAsideSliceMs = 50;

std::atomic<bool> gAsideInProcess{false};

// Workers given up while they waited: reaped whenever they have ended.
std::mutex gAbandonedLock;
std::vector<pid_t> gAbandoned;

// Takes over a worker that was just killed. It may not have ended yet, so one try is made without
// waiting, and a worker still there is kept for later calls.
void AbandonWorker(pid_t Worker) {
  const std::lock_guard<std::mutex> lock(gAbandonedLock);
  if (::waitpid(Worker, nullptr, WNOHANG) == 0) gAbandoned.push_back(Worker);
}

// Keeps the pids for which waitpid answers 0 (still there) and drops those collected or no longer
// children.
void ReapAbandonedWorkers() {
  const std::lock_guard<std::mutex> lock(gAbandonedLock);
  gAbandoned.erase(std::remove_if(gAbandoned.begin(), gAbandoned.end(),
                                  [](pid_t worker) { return ::waitpid(worker, nullptr, WNOHANG) != 0; }),
                   gAbandoned.end());
}

// The worker keeps none of this program's descriptors but `Keep`: a worker
// left waiting on a mount holds no connection, pipe or device of the program
// (its display, a pipe its caller reads to the end, the mount's own server).
// Its standard streams lead nowhere.
void KeepOnly(std::vector<int> Keep) {
  const int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd)
    if (null >= 0 && null != fd) ::dup2(null, fd);
  std::sort(Keep.begin(), Keep.end());
  // The end mark makes the last round close everything above the highest kept descriptor. With 5
  // and 9 kept, the ranges are 3-4, 6-8 and 10 upwards, which is why the list must be sorted.
  Keep.push_back(INT32_MAX);
  unsigned from = 3;
  for (const int fd : Keep) {
    // Passes over the standard streams and repeated entries, which lie below the start of the next
    // range.
    if (fd < static_cast<int>(from)) continue;
    const unsigned last = fd == INT32_MAX ? ~0U : static_cast<unsigned>(fd) - 1;
    if (from <= last && ::close_range(from, last, 0) != 0) {
      // Without close_range: the descriptors the system lists.
      if (DIR* fds = ::opendir("/proc/self/fd")) {
        // The listing needs its own descriptor until closedir, so that one is left out.
        const int own = ::dirfd(fds);
        while (const dirent* entry = ::readdir(fds)) {
          const int open = std::atoi(entry->d_name);
          if (open >= static_cast<int>(from) && static_cast<unsigned>(open) <= last && open != own) ::close(open);
        }
        ::closedir(fds);
      }
    }
    if (fd == INT32_MAX) break;
    from = static_cast<unsigned>(fd) + 1;
  }
}

}  // namespace

// Answers the former setting, so a caller can put it back afterwards.
bool SetRunAsideInProcess(bool InProcess) { return gAsideInProcess.exchange(InProcess); }

bool RunAside(const std::function<void(const TAsideSend& Send)>& Work,
              const std::function<void(const char* Data, std::size_t Size)>& Received,
              const std::function<bool()>& Waiting, const std::vector<int>& Keep) {
  if (gAsideInProcess) {
    Work([&Received](const void* data, std::size_t size) {
      // Cut and filtered as in the worker: longer messages lose their tail, and empty ones are not
      // delivered.
      const std::size_t length = std::min(size, kAsideMessage);
      if (length > 0) Received(static_cast<const char*>(data), length);
    });
    return true;
  }
  ReapAbandonedWorkers();
  int ends[2];
  // Close-on-exec keeps the pipe out of programs that other threads start meanwhile. A copy of the
  // write end there would hide the worker's end from the reader.
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  const pid_t caller = ::getpid();
  const pid_t worker = ::fork();
  if (worker < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  if (worker == 0) {
    // A worker whose caller has gone has nobody to work for: it ends with it
    // (unless it waits on a mount that never answers; then when that mount
    // does).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The caller may have ended between fork and prctl, and then no death signal would come; a
    // changed parent shows this.
    if (::getppid() != caller) ::_exit(1);
    ::close(ends[0]);
    std::vector<int> keep = Keep;
    keep.push_back(ends[1]);
    KeepOnly(keep);
    // Each message is its length and its bytes, in one write (atomic on a
    // pipe); a length of 0 says the work is done.
    const TAsideSend send = [&ends](const void* data, std::size_t size) {
      char frame[sizeof(std::uint32_t) + kAsideMessage];
      const auto length = static_cast<std::uint32_t>(std::min(size, kAsideMessage));
      std::memcpy(frame, &length, sizeof length);
      std::memcpy(frame + sizeof length, data, length);
      // Length 0 is kept for the end mark, so empty messages are not sent. If the pipe fails,
      // _exit ends the copy without running exit handlers inherited from the caller.
      if (length > 0 && !WriteAll(ends[1], frame, sizeof length + length)) ::_exit(1);
    };
    Work(send);
    const std::uint32_t done = 0;
    WriteAll(ends[1], reinterpret_cast<const char*>(&done), sizeof done);
    ::_exit(0);
  }
  ::close(ends[1]);
  // Nothing here blocks: the worker's messages are read as they come, and
  // `Waiting` is asked between.
  std::vector<char> in;
  // Set by the end mark alone, and the only way to a true answer; `ended` means the pipe closed or
  // failed without it.
  bool done = false;
  bool ended = false;
  for (;;) {
    pollfd p{ends[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, kAsideSliceMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      char buffer[4096];
      const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
      if (n < 0 && errno != EINTR) ended = true;
      if (n == 0) ended = true;
      if (n > 0) in.insert(in.end(), buffer, buffer + n);
      // Messages arrive whole (each was one write of at most PIPE_BUF bytes).
      std::size_t at = 0;
      while (!done && in.size() - at >= sizeof(std::uint32_t)) {
        std::uint32_t length = 0;
        std::memcpy(&length, in.data() + at, sizeof length);
        if (length == 0) {
          done = true;
          break;
        }
        // A read of 4096 bytes can cut a message. Of full frames (4 + 1024 = 1028 bytes) three
        // fit, and the remaining 1012 bytes wait in `in` for the next read.
        if (in.size() - at - sizeof length < length) break;
        Received(in.data() + at + sizeof length, length);
        at += sizeof length + length;
      }
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
      if (done || ended) break;
    }
    // Asked after each pause and each batch of messages, so a busy worker can be given up as well.
    if (!Waiting()) break;
  }
  ::close(ends[0]);
  if (done) {
    // It said so as its last act.
    while (::waitpid(worker, nullptr, 0) < 0 && errno == EINTR) {
    }
  } else {
    ::kill(worker, SIGKILL);
    AbandonWorker(worker);
  }
  return done;
}

}  // namespace orv::detail
