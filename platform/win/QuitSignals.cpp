// SIGTERM and SIGINT as requests to end the program, on every back end.
//
// The handler may do next to nothing: it posts a semaphore. A watcher thread
// waits on it and hands the request to the GUI thread, whose message loop
// runs it as any other queued call (InjectQuitRequest).
#include "platform/win/QuitSignals.h"

#include <semaphore.h>
#include <signal.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/rtl/Exceptions.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/Threads.h"

namespace {

sem_t gSignalled;

void NoteQuitSignal(int) {
  const int saved = errno;
  sem_post(&gSignalled);
  errno = saved;
}

void WatchQuitSignals() {
  for (;;) {
    if (sem_wait(&gSignalled) != 0) continue;  // interrupted
    try {
      TThread::Queue(nullptr, [] { InjectQuitRequest(); });
    } catch (const Exception&) {
      // The program is closing, or its window manager is not up yet: the
      // call waits in the queue for the first message loop, if any.
    }
  }
}

}  // namespace

void CatchQuitSignals() {
  static std::once_flag started;
  std::call_once(started, [] {
    sem_init(&gSignalled, 0, 0);
    std::thread(WatchQuitSignals).detach();
  });
  struct sigaction action {};
  action.sa_handler = NoteQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}
