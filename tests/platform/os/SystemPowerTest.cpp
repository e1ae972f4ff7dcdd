// Session and power requests: the command each one hands to the runner, the
// runner's answer as the call's result, and no command at all without a
// runner. Nothing here runs a command.
#include "platform/os/SystemPower.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/os/WinError.h"

namespace {

using Command = std::vector<std::string>;

// Records the commands and answers as told; restores "no runner" afterwards.
struct RecordingRunner {
  std::vector<Command> seen;
  bool answer = true;
  RecordingRunner() {
    SetSystemCommandRunner([this](const Command& argv) {
      seen.push_back(argv);
      return answer;
    });
  }
  ~RecordingRunner() { SetSystemCommandRunner(nullptr); }
};

// Sets or clears XDG_SESSION_ID for a test and puts it back.
struct SessionId {
  std::optional<std::string> saved;
  explicit SessionId(const char* value) {
    if (const char* v = getenv("XDG_SESSION_ID")) saved = v;
    if (value) setenv("XDG_SESSION_ID", value, 1);
    else unsetenv("XDG_SESSION_ID");
  }
  ~SessionId() {
    if (saved) setenv("XDG_SESSION_ID", saved->c_str(), 1);
    else unsetenv("XDG_SESSION_ID");
  }
};

}  // namespace

TEST(SystemPower, EachRequestHandsTheLoginManagerItsCommand) {
  const SessionId session("c7");
  struct Case {
    const char* what;
    UINT flags;
    Command expected;  // empty: refused without running anything
  };
  const Command poweroff{"systemctl", "--no-ask-password", "poweroff"};
  const Command reboot{"systemctl", "--no-ask-password", "reboot"};
  const Case cases[] = {
      {"log off", EWX_LOGOFF, {"loginctl", "--no-ask-password", "terminate-session", "c7"}},
      {"shut down", EWX_SHUTDOWN, poweroff},
      {"shut down, forced: no force passed on", EWX_SHUTDOWN | EWX_FORCE, poweroff},
      {"power off", EWX_POWEROFF, poweroff},
      {"restart", EWX_REBOOT, reboot},
      {"restart, forced", EWX_REBOOT | EWX_FORCE, reboot},
      {"restart wins over shut down", EWX_REBOOT | EWX_SHUTDOWN, reboot},
      {"an unknown flag", EWX_SHUTDOWN | 0x40, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingRunner runner;
    SetLastError(0);
    EXPECT_EQ(ExitWindowsEx(c.flags, 0) != 0, !c.expected.empty());
    if (c.expected.empty()) {
      EXPECT_TRUE(runner.seen.empty());
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    } else {
      ASSERT_EQ(runner.seen.size(), 1u);
      EXPECT_EQ(runner.seen[0], c.expected);
    }
  }
}

TEST(SystemPower, RefusalsAndMissingPiecesFail) {
  {
    // The login manager says no (polkit, another user logged in).
    const SessionId session("4");
    RecordingRunner runner;
    runner.answer = false;
    EXPECT_EQ(ExitWindowsEx(EWX_REBOOT, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ExitWindows(0, 0), 0);
    EXPECT_EQ(runner.seen.size(), 2u);
  }
  {
    // Outside a login session there is nothing to log off.
    const SessionId none(nullptr);
    RecordingRunner runner;
    EXPECT_EQ(ExitWindows(0, 0), 0);
    EXPECT_TRUE(runner.seen.empty());
  }
  // No runner installed (as in every test program): nothing runs.
  SetSystemCommandRunner(nullptr);
  EXPECT_EQ(ExitWindowsEx(EWX_SHUTDOWN, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(SystemPower, TheRealRunnerAnswersByTheExitStatus) {
  // Harmless programs stand in for the login manager's tools.
  EXPECT_TRUE(RunSystemCommand({"true"}));
  EXPECT_FALSE(RunSystemCommand({"false"}));
  EXPECT_FALSE(RunSystemCommand({"sh", "-c", "kill -TERM $$"}));
  EXPECT_FALSE(RunSystemCommand({"/nonexistent/orv-no-such-program"}));
  EXPECT_FALSE(RunSystemCommand({}));
}
