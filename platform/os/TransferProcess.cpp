/*
 * Runs a helper program for transfers and exchanges messages with it over a socket pair. Start
 * launches it and sends the request; Next then hands out its messages one by one from a buffer
 * that reads fill. The socket, the process id and the buffer marks are shared by these methods.
 * When the connection breaks, Ended collects the exit status and puts the reason into FFailure,
 * while Stop kills the program and leaves that text alone.
 */
#include "platform/os/TransferProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/rtl/Clock.h"

extern char** environ;

namespace orv::transfer {
namespace {

constexpr char kProgramName[] = "orv-transfer";
constexpr char kProgramVariable[] = "ORV_TRANSFER_PROGRAM";
// The least room a read gets; a larger message makes the buffer grow to its size.
constexpr std::size_t kReadBlock = 64 * 1024;
// Longest single wait for the program; a time-out is checked between waits.
constexpr int kPollSliceMs = 100;

}  // namespace

std::string TransferProgram() {
  // The variable takes precedence when it is not empty; otherwise the program is expected beside
  // the running executable.
  if (const char* named = std::getenv(kProgramVariable); named && *named) return named;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / kProgramName).string();
}

bool TTransferProcess::Start(const TRequest& request) {
  // One object holds one program, so an earlier one is killed and its unread bytes dropped first.
  Stop();
  FFailure.clear();
  const std::string program = TransferProgram();
  int pair[2];
  // Both ends close on exec; the copy that dup2 makes at kSocketFd does not, so it is the end the
  // new program keeps.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    FFailure = std::string("no socket for the transfer program: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], kSocketFd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  // A child inherits the signal mask of the thread that starts it; the empty set keeps signals
  // blocked here from staying blocked there.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  // This side's copy of the program's end is closed by now. If it stayed open, reads would not see
  // the end of the stream when the program exits.
  if (rc != 0) {
    ::close(pair[0]);
    FFailure = "The transfer program " + program + " cannot be started: " + std::strerror(rc);
    return false;
  }
  FPid = pid;
  FSocket = pair[0];
  // Ended clears up after a failed send and records how the program finished.
  if (!Send(TMessage::Request, Encode(request))) {
    Ended();
    return false;
  }
  return true;
}

bool TTransferProcess::Send(TMessage type, std::string_view payload, int fd) {
  return FSocket >= 0 && SendMessage(FSocket, type, payload, fd);
}

// The payload is a view into FIn and holds only until the next call, which may move or resize the
// buffer. A `timeoutMs` of 0 waits without limit.
TTransferProcess::TWait TTransferProcess::Next(unsigned timeoutMs, TMessage& type, std::string_view& payload,
                                               TTimeBase base) {
  // Time-outs of transfers run on the platform clock (which tests may drive),
  // in slices of real time; the program's own start is timed in real time.
  auto now = [base]() -> std::uint64_t {
    if (base == TTimeBase::Platform) return GetClock().GetTickCount64();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  };
  std::uint64_t since = now();
  for (;;) {
    // The unread bytes lie between FStart and FEnd. Buffered messages are handed out before the
    // socket is looked at, so those that arrived before a break are not lost.
    if (FEnd - FStart >= kMessageHead) {
      std::uint32_t length = 0;
      GetMessageHead(FIn.data() + FStart, type, length);
      if (FEnd - FStart >= kMessageHead + length) {
        payload = std::string_view(FIn.data() + FStart + kMessageHead, length);
        FStart += kMessageHead + length;
        return TWait::Message;
      }
      // Room for the whole message.
      if (FIn.size() - FStart < kMessageHead + length) {
        // Moving the unread part to the front first may make room without growing the buffer.
        if (FStart > 0) {
          std::memmove(FIn.data(), FIn.data() + FStart, FEnd - FStart);
          FEnd -= FStart;
          FStart = 0;
        }
        if (FIn.size() < kMessageHead + length) FIn.resize(kMessageHead + length);
      }
    }
    if (FSocket < 0) return TWait::Gone;
    if (FStart == FEnd) FStart = FEnd = 0;
    if (FIn.size() < kReadBlock) FIn.resize(kReadBlock);
    // With less than 16 KiB free at the end, the unread bytes move to the front so that the next
    // read is not a tiny one.
    if (FIn.size() - FEnd < kReadBlock / 4 && FStart > 0) {
      std::memmove(FIn.data(), FIn.data() + FStart, FEnd - FStart);
      FEnd -= FStart;
      FStart = 0;
    }
    int wait = -1;
    if (timeoutMs > 0) {
      const std::uint64_t waited = now() - since;
      if (waited >= timeoutMs) return TWait::TimedOut;
      // With 250 ms allowed and 180 already waited, this polls for 70 ms; with 0 waited it polls
      // for 100.
      wait = static_cast<int>(std::min<std::uint64_t>(kPollSliceMs, timeoutMs - waited));
    }
    pollfd p{FSocket, POLLIN, 0};
    const int ready = ::poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;
    const ssize_t n = ::read(FSocket, FIn.data() + FEnd, FIn.size() - FEnd);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the other end was closed, a negative result a failed read; both end the connection.
    if (n <= 0) {
      Ended();
      if (FEnd - FStart < kMessageHead) return TWait::Gone;
      continue;
    }
    FEnd += static_cast<std::size_t>(n);
    // Any data restarts the time-out, so it limits the silence between reads and not the whole
    // transfer.
    since = now();
  }
}

// The program closed its end: it has ended or is about to.
void TTransferProcess::Ended() {
  // The socket is closed before the wait below, so the program does not go on waiting for this
  // side.
  if (FSocket >= 0) ::close(FSocket);
  FSocket = -1;
  if (FPid <= 0) return;
  int status = 0;
  pid_t reaped;
  do reaped = ::waitpid(FPid, &status, 0);
  while (reaped < 0 && errno == EINTR);
  // Forgetting the id once it is reaped keeps Stop from signalling another process that was given
  // the same number.
  FPid = -1;
  if (reaped <= 0) return;
  if (WIFSIGNALED(status))
    FFailure = "The transfer program ended by signal " + std::to_string(WTERMSIG(status)) + " before the transfer did";
  else
    FFailure = "The transfer program ended with code " + std::to_string(WEXITSTATUS(status)) +
               " before the transfer did";
}

void TTransferProcess::Stop() {
  if (FSocket >= 0) ::close(FSocket);
  FSocket = -1;
  if (FPid > 0) {
    ::kill(FPid, SIGKILL);
    // SIGKILL cannot be caught, so the wait ends soon; without it the dead program would remain as
    // a zombie.
    while (::waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  FPid = -1;
  FStart = FEnd = 0;
}

}  // namespace orv::transfer
