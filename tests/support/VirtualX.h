// Test helpers for the SDL display back end: a virtual X server on a free
// display, and a scenario run in a child process (SDL and the display
// libraries keep allocations to the end of the process, which the leak
// checker of the test program must not see).
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace orvtest {

inline bool PathExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The program's path in the usual folders, or empty.
inline std::string FindProgram(const char* name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (PathExists(std::string(dir) + name)) return std::string(dir) + name;
  return {};
}

class TVirtualX {
 public:
  ~TVirtualX() { Stop(); }

  // Starts Xvfb on the first free display from `first` on and makes it the
  // DISPLAY; false when there is no Xvfb or it did not come up.
  bool Start(int first, const char* screen) {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) return false;
    for (int n = first; n < first + 100 && FDisplay.empty(); ++n)
      if (!PathExists("/tmp/.X11-unix/X" + std::to_string(n)) && !PathExists("/tmp/.X" + std::to_string(n) + "-lock"))
        FDisplay = ":" + std::to_string(n);
    if (FDisplay.empty()) return false;
    std::string size = screen;
    char* args[] = {const_cast<char*>(xvfb.c_str()), FDisplay.data(), const_cast<char*>("-screen"),
                    const_cast<char*>("0"), size.data(), const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),
                    nullptr};
    if (posix_spawn(&FServer, xvfb.c_str(), nullptr, nullptr, args, environ) != 0) return false;
    const std::string socket = "/tmp/.X11-unix/X" + FDisplay.substr(1);
    for (int waited = 0; !PathExists(socket) && waited < kWaitLimitMs; waited += kWaitStepMs) usleep(kWaitStepMs * 1000);
    setenv("DISPLAY", FDisplay.c_str(), 1);
    return PathExists(socket);
  }

  void Stop() {
    if (FServer <= 0) return;
    kill(FServer, SIGTERM);
    waitpid(FServer, nullptr, 0);
    FServer = 0;
  }

  const std::string& Display() const { return FDisplay; }

  static constexpr int kWaitStepMs = 20;
  static constexpr int kWaitLimitMs = 10000;

 private:
  std::string FDisplay;
  pid_t FServer = 0;
};

// Runs `scenario` in a child process and fails the test when a check failed there.
template <typename F>
void RunInChild(F scenario) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    scenario();
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the scenario failed in the child process (see above)";
}

}  // namespace orvtest
