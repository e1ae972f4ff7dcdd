// Clipboard text through the SDL display back end on a virtual X server: what
// KLXClipboardSetText puts there another X program reads, and the other way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "klx/core/KLXGraph.h"
#include "platform/win/DisplayBackend.h"
#include "platform/win/WinUser.h"

#include "tests/support/VirtualDisplay.h"
#include "tests/support/Services.h"

namespace {

constexpr int kStepMs = kXWaitStepMs;
constexpr int kLimitMs = kXWaitLimitMs;

// Lets the back end serve the X server's requests for a while.
void Pump() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  usleep(kStepMs * 1000);
}

// Runs a program with `input` on its standard input; returns its pid and the
// read end of its standard output.
pid_t Spawn(const std::vector<std::string>& args, const std::string& input, int& out) {
  int in[2], res[2];
  if (pipe(in) != 0 || pipe(res) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, res[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, res[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(res[1]);
  if (!input.empty() && write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) pid = -1;
  close(in[1]);
  fcntl(res[0], F_SETFL, O_NONBLOCK);
  out = res[0];
  return pid;
}

class KLXClipboardSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    FXclip = FindProgram("xclip");
    if (XvfbPath().empty() || FXclip.empty()) ORV_SKIP_WITHOUT_TOOL() << "Xvfb or xclip is not installed";
  }

  // What xclip reads from the clipboard while the back end serves it.
  std::string ReadWithXclip() {
    int out = -1;
    const pid_t pid = Spawn({FXclip, "-selection", "clipboard", "-o"}, "", out);
    std::string text;
    int status = 0;
    for (const TXWait wait(kLimitMs); pid > 0 && wait.Running();) {
      Pump();
      char buf[256];
      for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
      if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    char buf[256];
    for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(out);
    return text;
  }

  void Scenario();

  std::string FXclip;
};

void KLXClipboardSdl::Scenario() {
  for (const char* utf8 : {"Plain text", "Grüße aus Köln", "Ωμέγα ✓ 東京"}) {
    KLXClipboardSetText(Utf8ToString(utf8));
    EXPECT_EQ(ReadWithXclip(), utf8);
  }
  // Text another program owns.
  int out = -1;
  const std::string offered = "Переменная ✓";
  const pid_t owner = Spawn({FXclip, "-selection", "clipboard", "-i", "-quiet"}, offered, out);
  ASSERT_GT(owner, 0);
  String text;
  for (const TXWait wait(kLimitMs); wait.Running() && text != Utf8ToString(offered);) {
    Pump();
    KLXClipboardGetText(text);
  }
  EXPECT_EQ(text, Utf8ToString(offered));
  kill(owner, SIGTERM);
  waitpid(owner, nullptr, 0);
  close(out);
}

TEST_F(KLXClipboardSdl, TextReachesOtherProgramsAndBack) {
  RunOnSdlDisplay([this](TXUser&) { Scenario(); });
}

}  // namespace
