// Session and power requests handed to systemd's tools.
#include "platform/os/SystemPower.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/WinError.h"

extern char** environ;

namespace {

constexpr UINT kActionMask = EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF;

// Created at the first call and never deleted, so the runner can still be used while other static
// objects are destroyed at exit. It starts empty, which ExitWindowsEx tests for.
TSystemCommandRunner& Runner() {
  static auto* runner = new TSystemCommandRunner;
  return *runner;
}

}  // namespace

void SetSystemCommandRunner(TSystemCommandRunner runner) { Runner() = std::move(runner); }

bool RunSystemCommand(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  // The pointers borrow the strings of `argv`, which outlive the call; the list must end in a null
  // pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  // A command killed by a signal counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> SessionCommandFor(UINT flags) {
  const UINT action = flags & ~static_cast<UINT>(EWX_FORCE);
  // A single unknown bit refuses the whole request.
  if (action & ~kActionMask) return {};
  // A password asked for on a terminal would stop the program with no one to see it.
  if (action & EWX_REBOOT) return {"systemctl", "--no-ask-password", "reboot"};
  // Restarting was tested first, so EWX_SHUTDOWN with EWX_REBOOT restarts. No action bit at all
  // means logging off, handled below.
  if (action & (EWX_SHUTDOWN | EWX_POWEROFF)) return {"systemctl", "--no-ask-password", "poweroff"};
  const char* session = std::getenv("XDG_SESSION_ID");
  if (!session || !*session) return {};
  return {"loginctl", "--no-ask-password", "terminate-session", session};
}

BOOL ExitWindowsEx(UINT flags, DWORD reason) {
  (void)reason;  // the login manager keeps no reason
  const std::vector<std::string> command = SessionCommandFor(flags);
  if (command.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!Runner()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // The runner answers only yes or no, so every failure is reported as a refusal.
  if (!Runner()(command)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  return 1;
}
