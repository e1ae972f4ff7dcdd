// Logging off, shutting down and restarting the computer. The session and
// the machine belong to systemd's login manager: logging off ends this
// program's login session (`loginctl terminate-session`), shutting down and
// restarting ask for `systemctl poweroff` or `reboot`. Whether the user may
// is the login manager's decision (polkit), never forced: a request that is
// refused, or that would need a password typed on a terminal, fails.
//
// The commands go through a runner that a program installs at start-up
// (RunSystemCommand, the real one); without one every request fails with
// ERROR_NOT_SUPPORTED, so a test or a tool that never installs it cannot act
// on the machine.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/WinDef.h"

enum : UINT {
  EWX_LOGOFF = 0x00000000,
  EWX_SHUTDOWN = 0x00000001,
  EWX_REBOOT = 0x00000002,
  EWX_FORCE = 0x00000004,
  EWX_POWEROFF = 0x00000008,
};

// Runs a command (argv[0] looked up on the PATH) and answers whether it
// ended with status 0.
using TSystemCommandRunner = std::function<bool(const std::vector<std::string>& argv)>;
void SetSystemCommandRunner(TSystemCommandRunner runner);
// The real runner: starts the program and waits for it.
bool RunSystemCommand(const std::vector<std::string>& argv);

// The command for the flags (EWX_FORCE is not passed on: every program
// is asked to end, as a normal shutdown does); empty when there is none
// (logging off outside a login session, unknown flags).
std::vector<std::string> SessionCommandFor(UINT flags);

// 0 with the last error set when there is no runner, no command for the
// flags, or the command fails.
BOOL ExitWindowsEx(UINT flags, DWORD reason);
// Logs the user off.
inline BOOL ExitWindows(DWORD reserved, UINT reserved2) {
  (void)reserved;
  (void)reserved2;
  return ExitWindowsEx(EWX_LOGOFF, 0);
}
